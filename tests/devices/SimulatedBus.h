#pragma once
// The far side of the Z-LNK ports: the devices of a simulated bus on pseudo-terminals. It
// takes what reached each port's far side, stamps it with the test clock, finds frames by
// bit 0 of the stream (never by read boundaries) and decodes them per port and address.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "AnsweringAdapters.h"
#include "DeviceTestSupport.h"
#include "devices/ZLNK_Definitions.h"

namespace devtest {

struct TBusFrame {
  int64_t Tick;
  int32_t Block;
  uint8_t Bytes[3];
  int32_t AddressOnPort() const { return (Bytes[0] >> 3) & 15; }
  int32_t Group() const { return (Bytes[0] >> 1) & 3; }
};

// "1050 A3 19 1E D0 brightness 1000"
inline std::string DescribeFrame(const TBusFrame& f) {
  char text[96];
  std::snprintf(text, sizeof text, "%lld %c%d %02X %02X %02X", (long long)f.Tick, char('A' + f.Block),
                f.AddressOnPort(), f.Bytes[0], f.Bytes[1], f.Bytes[2]);
  std::string meaning;
  const int32_t v = ZLNKFrameValue(f.Bytes);
  switch (f.Group()) {
    case zgValue: meaning = (f.Bytes[1] & 16) ? " level " + std::to_string(v) : " value " + std::to_string(v); break;
    case zgSwitch: meaning = " switch " + std::to_string(f.Bytes[1] / 4) + ((f.Bytes[1] & 2) ? " on" : " off"); break;
    case zgCommand:
      meaning = (f.Bytes[1] & 0x80) ? " relays " + std::to_string((f.Bytes[1] >> 1) & 15)
                                    : " command " + std::to_string(f.Bytes[1] / 4);
      break;
    default: meaning = " request"; break;
  }
  return text + meaning;
}

class TSimulatedBus {
 public:
  // blocks: address block -> COM number, each mapped to a pseudo-terminal of the fixture.
  TSimulatedBus(TSerialTestBase& fixture, std::map<int32_t, int32_t> blocks) : fixture_(fixture), blocks_(std::move(blocks)) {}

  // Takes in what every far side has received by now, stamped with tick.
  void Collect(int64_t tick) {
    for (const auto& [block, com] : blocks_) {
      if (fixture_.HasPort(com)) fixture_.PortOf(com).WaitIdle(platform::TSerialDirection::Write, 2000);
      const int fd = fixture_.Pty(com).FarSide();
      if (fd < 0) continue;
      for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
        uint8_t buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) Take(block, tick, buffer[i]);
      }
    }
  }
  void Clear() {
    frames_.clear();
    bytesPerTick_.clear();
    for (auto& [block, s] : streams_) s.clear();
  }
  const std::vector<TBusFrame>& Frames() const { return frames_; }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const TBusFrame& f : frames_) lines.push_back(DescribeFrame(f));
    return lines;
  }
  // Bytes each block received at each tick (frames and everything else).
  const std::map<std::pair<int32_t, int64_t>, int32_t>& BytesPerTick() const { return bytesPerTick_; }

 private:
  void Take(int32_t block, int64_t tick, uint8_t byte) {
    ++bytesPerTick_[{block, tick}];
    std::vector<uint8_t>& s = streams_[block];
    if (byte & 1) s.clear();  // a start byte begins a frame; a broken one before it is dropped
    if (s.empty() && !(byte & 1)) return;  // bytes outside frames (the poll pattern)
    s.push_back(byte);
    if (s.size() == 3) {
      frames_.push_back({tick, block, {s[0], s[1], s[2]}});
      s.clear();
    }
  }

  TSerialTestBase& fixture_;
  std::map<int32_t, int32_t> blocks_;
  std::map<int32_t, std::vector<uint8_t>> streams_;
  std::vector<TBusFrame> frames_;
  std::map<std::pair<int32_t, int64_t>, int32_t> bytesPerTick_;
};

}  // namespace devtest
