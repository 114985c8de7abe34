#pragma once
// A Z-LNK bus side for offline mixes: it queues its bytes for the mixer's last bit once its
// output reaches their time, 50 ms a buffer, and counts the resends.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/WaveMixer.h"

// Queues bytes for the last bit as a Z-LNK bus would, once its output reaches their time.
class TQueueingZLnkSide : public IWaveMixerZLnkSide {
 public:
  struct TByte {
    int64_t Time;
    uint8_t Port, Address, Value;
  };
  explicit TQueueingZLnkSide(TWaveMixer& mixer) : mixer_(mixer) {}
  int32_t GetPort(int32_t block) override { return block < 2 ? 1 : 0; }
  void SetPositionMS(int64_t position) override { position_ = position; }
  int64_t GetPositionMS() override { return position_; }
  void PrepareOutputBuffer(int64_t) override {
    const int64_t next = position_ + 500000;  // 50 ms per buffer
    for (const TByte& b : bytes)
      if (b.Time >= position_ && b.Time < next) mixer_.QueueLastBitData(b.Port, b.Address, b.Time, &b.Value, 1);
    position_ = next;
  }
  void ResendAllDeviceStates() override { ++resends; }
  std::vector<TByte> bytes;
  int resends = 0;

 private:
  TWaveMixer& mixer_;
  int64_t position_ = 0;
};

// The bytes in the low bits of the left channel (interleaved stereo frames): nothing before
// the first byte's frame, and at each frame a start bit, the port bit, address bits 2..0
// and the byte from its top bit.
struct TLastBitByte {
  int64_t Frame;
  int Port, Address, Value;
};
inline void ExpectLastBitBytes(const std::vector<int16_t>& s, const std::vector<TLastBitByte>& expected) {
  const auto bit = [&](int64_t frame) { return size_t(frame) * 2 < s.size() ? s[size_t(frame) * 2] & 1 : -1; };
  int64_t firstOne = -1;
  for (int64_t i = 0; i < int64_t(s.size() / 2) && firstOne < 0; ++i)
    if (bit(i) == 1) firstOne = i;
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(firstOne, expected.front().Frame) << "nothing before the first byte's time";
  for (const TLastBitByte& b : expected) {
    const int64_t at = b.Frame;
    EXPECT_EQ(bit(at), 1) << "start bit at frame " << at;
    EXPECT_EQ(bit(at + 1), b.Port) << at;
    EXPECT_EQ(bit(at + 2) << 2 | bit(at + 3) << 1 | bit(at + 4), b.Address) << at;
    int value = 0;
    for (int i = 0; i < 8; ++i) value = value << 1 | bit(at + 5 + i);
    EXPECT_EQ(value, b.Value) << at;
  }
}
