#pragma once
// The far side of the DMX port: a simulated DMX interface on a pseudo-terminal. It takes
// what reached the far side, stamps each byte with the test's master tick, and finds the
// frames by their header text in the stream (never by read boundaries).
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "DeviceTestSupport.h"
#include "devices/DMX_Manager.h"

namespace devtest {

struct TDMXFrame {
  uint32_t Tick;  // when the interface had the frame's last byte
  std::array<uint8_t, DMXFrameLength> Bytes;
  uint8_t Channel(int32_t address) const { return Bytes[size_t(DMXFrameHeaderLength + address)]; }
};

class TSimulatedDMXInterface {
 public:
  explicit TSimulatedDMXInterface(TPty& pty) : pty_(pty) {}

  // Takes in what the far side has received by now, stamped with tick.
  void Collect(uint32_t tick) {
    const int fd = pty_.FarSide();
    if (fd < 0) return;
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
      uint8_t buffer[509];  // an odd size, so frames straddle reads
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) Take(tick, buffer[i]);
    }
  }
  const std::vector<TDMXFrame>& Frames() const { return frames_; }
  void Clear() { frames_.clear(); }
  // Bytes that belonged to no frame.
  size_t StrayBytes() const { return stray_; }

 private:
  void Take(uint32_t tick, uint8_t byte) {
    static constexpr char kHeader[] = "MOX-DMX-Block[";
    constexpr size_t kHeaderText = sizeof kHeader - 1;
    stream_.push_back(byte);
    // Drop what cannot start a frame: the longest prefix of the header kept.
    while (!stream_.empty()) {
      const size_t n = std::min(stream_.size(), kHeaderText);
      if (std::memcmp(stream_.data(), kHeader, n) == 0) break;
      stream_.erase(stream_.begin());
      ++stray_;
    }
    if (stream_.size() == size_t(DMXFrameLength)) {
      TDMXFrame frame{tick, {}};
      std::copy(stream_.begin(), stream_.end(), frame.Bytes.begin());
      frames_.push_back(frame);
      stream_.clear();
    }
  }

  TPty& pty_;
  std::vector<uint8_t> stream_;
  std::vector<TDMXFrame> frames_;
  size_t stray_ = 0;
};

}  // namespace devtest
