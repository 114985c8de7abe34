#include "audio/WaveMixer_LastBit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Program_Log.h"

namespace {

constexpr int32_t kRate = 44100;

// Encodes frames of silence and gives back the lowest bits of one channel.
std::vector<int> Bits(TLastBitEncoder& encoder, int32_t frames, int channel, int16_t fill = 0) {
  std::vector<int16_t> buffer(size_t(frames) * 2, fill);
  encoder.Encode(buffer.data(), frames, kRate);
  std::vector<int> bits;
  for (int32_t i = 0; i < frames; ++i) bits.push_back(buffer[size_t(2 * i + channel)] & 1);
  return bits;
}

std::vector<int> Frame(uint8_t byte, uint8_t port) {
  std::vector<int> bits = {1, port & 1, 0, 0, 0};
  int ones = 0;
  for (int b = 7; b >= 0; --b) {
    bits.push_back((byte >> b) & 1);
    ones += (byte >> b) & 1;
  }
  bits.push_back(ones & 1);
  bits.push_back(1);
  return bits;
}

struct TLogCapture {
  TLogCapture() {
    previous = SetLogLineSink([this](const std::string& line, bool) {
      std::lock_guard<std::mutex> guard(lock);
      lines.push_back(line);
    });
  }
  ~TLogCapture() { SetLogLineSink(previous); }
  int Count(const std::string& part) {
    std::lock_guard<std::mutex> guard(lock);
    int n = 0;
    for (const std::string& l : lines) n += l.find(part) != std::string::npos;
    return n;
  }
  TLogLineSink previous;
  std::mutex lock;
  std::vector<std::string> lines;
};

class LastBitTest : public ::testing::Test {
 protected:
  LastBitTest() {
    encoder.SetEnabled(true);
    encoder.Reset(0, false);
  }
  TLastBitEncoder encoder;
};

TEST_F(LastBitTest, OneByteOnEachChannel) {
  const uint8_t a5 = 0xA5;
  encoder.Queue(1, 0, 0, &a5, 1);
  std::vector<int16_t> buffer(2 * 20, 0);
  encoder.Encode(buffer.data(), 20, kRate);
  std::vector<int> left, right;
  for (int i = 0; i < 20; ++i) left.push_back(buffer[size_t(2 * i)] & 1), right.push_back(buffer[size_t(2 * i + 1)] & 1);
  EXPECT_EQ(left, (std::vector<int>{1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(right, std::vector<int>(20, 0));

  encoder.Reset(0, false);
  encoder.Queue(2, 0, 0, &a5, 1);
  EXPECT_EQ(Bits(encoder, 15, 1), Frame(0xA5, 2));
  EXPECT_EQ(Frame(0xA5, 2)[1], 0);
}

TEST_F(LastBitTest, LeftOnlyKeepsTheRightChannelAsMixedAndNeverSendsItsPorts) {
  encoder.Reset(0, true);
  const uint8_t byte = 0xFF;
  encoder.Queue(3, 0, 0, &byte, 1);
  EXPECT_EQ(Bits(encoder, 15, 1, 1), std::vector<int>(15, 1)) << "the mixed lowest bits stay";
  EXPECT_EQ(Bits(encoder, 15, 1, 0), std::vector<int>(15, 0));
  encoder.Queue(0, 0, 0, &byte, 1);
  EXPECT_EQ(Bits(encoder, 15, 0), Frame(0xFF, 0));
}

TEST_F(LastBitTest, DataDueLaterWaitsForItsTime) {
  const uint8_t byte = 0x80;
  encoder.Queue(0, 0, 100000, &byte, 1);  // 10 ms
  const std::vector<int> bits = Bits(encoder, 500, 0);
  const auto first = std::find(bits.begin(), bits.end(), 1) - bits.begin();
  EXPECT_NEAR(double(first), 441.0, 1.0);
  EXPECT_NEAR(encoder.EncoderTime(), 500 * 1e7 / kRate, 1e-3);
}

TEST_F(LastBitTest, ALocateNeverResendsAnEntryHalfSent) {
  const uint8_t bytes[2] = {0xFF, 0xFF};
  encoder.Queue(0, 0, 0, bytes, 2);
  Bits(encoder, 20, 0);  // one byte and a third
  encoder.Reset(0, false);
  EXPECT_EQ(Bits(encoder, 60, 0), std::vector<int>(60, 0));
  // Switched off, nothing more is queued.
  encoder.SetEnabled(false);
  encoder.Queue(0, 0, 0, bytes, 2);
  EXPECT_EQ(Bits(encoder, 30, 0), std::vector<int>(30, 0));
}

TEST_F(LastBitTest, AFullQueueDropsTheNewBytesWithOneLogLinePerLocate) {
  TLogCapture log;
  const uint8_t byte = 0x01;
  for (int i = 0; i < 900; ++i) encoder.Queue(0, 0, 0, &byte, 1);
  EXPECT_EQ(log.Count("Last-bit queue full"), 1);
  // 800 entries wait; the oldest are the ones sent.
  const std::vector<int> bits = Bits(encoder, 15 * 801, 0);
  EXPECT_EQ(std::vector<int>(bits.begin(), bits.begin() + 15), Frame(0x01, 0));
  EXPECT_EQ(std::vector<int>(bits.begin() + 15 * 799, bits.begin() + 15 * 800), Frame(0x01, 0));
  EXPECT_EQ(std::vector<int>(bits.begin() + 15 * 800, bits.end()), std::vector<int>(15, 0));
  encoder.Reset(0, false);
  for (int i = 0; i < 900; ++i) encoder.Queue(0, 0, 0, &byte, 1);
  EXPECT_EQ(log.Count("Last-bit queue full"), 2);
}

TEST_F(LastBitTest, AHundredBytesInOneCallGoOutInOrder) {
  std::vector<uint8_t> bytes(100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 3);
  encoder.Queue(1, 0, 0, bytes.data(), int32_t(bytes.size()));
  const std::vector<int> bits = Bits(encoder, 1500 + 15, 0);
  for (size_t i = 0; i < bytes.size(); ++i)
    ASSERT_EQ(std::vector<int>(bits.begin() + long(15 * i), bits.begin() + long(15 * (i + 1))), Frame(bytes[i], 1)) << i;
  EXPECT_EQ(std::vector<int>(bits.end() - 15, bits.end()), std::vector<int>(15, 0));
}

// What a return may need is kept for as long as the players' buffers hold: half-second regions
// with twenty entries each never fill the queue over a minute.
TEST_F(LastBitTest, TheEntriesKeptForAReturnStayWithinWhatTheBuffersHold) {
  TLogCapture log;
  encoder.SetKeepFrames(3 * kRate / 2);
  std::vector<int16_t> region(size_t(kRate / 2) * 2);
  int starts = 0;
  for (int r = 0; r < 120; ++r) {
    for (int e = 0; e < 20; ++e) {
      const uint8_t byte = uint8_t(e);
      encoder.Queue(0, 0, int64_t(r) * 5000000 + int64_t(e) * 250000, &byte, 1);
    }
    std::fill(region.begin(), region.end(), int16_t(0));
    encoder.Encode(region.data(), kRate / 2, kRate);
    for (int32_t i = 0; i < kRate / 2; ++i) starts += region[size_t(2 * i)] & 1 && (i == 0 || !(region[size_t(2 * i - 2)] & 1));
  }
  EXPECT_EQ(log.Count("Last-bit queue full"), 0);
  EXPECT_GE(starts, 120 * 20) << "every byte went out";
}

// One writer thread and one reader: every byte arrives once, in order.
TEST(LastBitThreads, OneWriterOneReaderLoseNothingWhileTheQueueHasRoom) {
  TLastBitEncoder encoder;
  encoder.SetEnabled(true);
  encoder.Reset(0, true);
  constexpr int kBytes = 600;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < kBytes; ++i) {
      const uint8_t b = uint8_t(i);
      encoder.Queue(0, 0, 0, &b, 1);
    }
    done.store(true);
  });
  std::vector<int> bits;
  for (int32_t drain = 0; drain < kBytes * 15 + 150; drain += done.load() ? 150 : 0) {
    const std::vector<int> more = Bits(encoder, 150, 0);
    bits.insert(bits.end(), more.begin(), more.end());
  }
  writer.join();
  std::vector<int> sent = bits;
  sent.erase(sent.begin(), std::find(sent.begin(), sent.end(), 1));
  // Decode the bytes from the start bits, skipping gaps of zeros.
  std::vector<int> decoded;
  for (size_t i = 0; i + 15 <= sent.size();) {
    if (sent[i] == 0) {
      ++i;
      continue;
    }
    int value = 0;
    for (int b = 0; b < 8; ++b) value = value << 1 | sent[i + 5 + size_t(b)];
    decoded.push_back(value);
    i += 15;
  }
  ASSERT_EQ(decoded.size(), size_t(kBytes));
  for (int i = 0; i < kBytes; ++i) EXPECT_EQ(decoded[size_t(i)], i & 0xFF);
}

}  // namespace
