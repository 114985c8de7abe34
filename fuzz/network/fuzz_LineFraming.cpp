// Feeds arbitrary bytes to the line framing as a run of reads (the first byte of each
// chunk gives its length) and as datagrams: no crash, no line longer than the limit, and
// what is kept between reads stays within the limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "network/LineFraming.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TLineFramer framer;
  size_t i = 0;
  while (i < size) {
    const size_t length = std::min<size_t>(size - i, size_t(data[i]) * 97 + 1);
    const std::string_view read(reinterpret_cast<const char*>(data) + i, length);
    i += length;
    for (const auto& text : framer.Feed(read).Texts)
      if (text.size() > TLineFramer::MaxLineBytes) __builtin_trap();
    if (framer.PendingBytes() > TLineFramer::MaxLineBytes) __builtin_trap();
    for (const auto& text : TLineFramer::SplitDatagram(read).Texts)
      if (text.empty() || text.find_first_of("\r\n") != std::string_view::npos) __builtin_trap();
  }
  for (const auto& text : framer.Flush().Texts)
    if (text.size() > TLineFramer::MaxLineBytes) __builtin_trap();
  return 0;
}
