// Feeds arbitrary bytes, as a run of reads (the first byte of each gives its length), into
// a client entry's receive loop on the MOX-NET server: no crash, and what is kept between
// reads stays under the cap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "network/moxnet/MOX_LAN_Protocol.h"
#include "network/moxnet/MOX_LAN_Server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string buffer;
  size_t i = 0;
  while (i < size) {
    const size_t length = std::min<size_t>(size - i, size_t(data[i]) * 61 + 1);
    buffer.append(reinterpret_cast<const char*>(data) + i, length);
    i += length;
    if (buffer.size() > TMOXLANServer::MaxReceiveText) buffer.clear();
    moxnet::RunReceiveLoop(buffer, moxnet::kClientToServerMessages, [](const std::string& name, const std::string& payload) {
      if (name.empty() || payload.find(moxnet::kTerminator) != std::string::npos) __builtin_trap();
      (void)moxnet::CleanPeerText(payload);
    });
    if (buffer.size() > TMOXLANServer::MaxReceiveText) __builtin_trap();
  }
  return 0;
}
