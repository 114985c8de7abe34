#include "devices/ZLnk_WaveMixerLink.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "ZLnkTestSupport.h"
#include "audio/DirectSound_Manager.h"
#include "audio/WaveMixer.h"

using namespace devtest;

namespace {

constexpr int32_t kRate = 44100;

struct TChunk {
  int32_t Port;
  int64_t Time;
  std::vector<uint8_t> Bytes;
  bool operator==(const TChunk&) const = default;
};

// Notes every chunk the bus hands over, then passes it on to the real mixer's queues.
class TRecordingEncoder : public IZLnkLastBitEncoder {
 public:
  explicit TRecordingEncoder(IZLnkLastBitEncoder& next) : next_(next) {}
  bool LastBitEncodingActive() override { return next_.LastBitEncodingActive(); }
  void QueueLastBitData(int32_t port, int32_t channel, int64_t time, const uint8_t* bytes, int32_t count) override {
    {
      std::lock_guard lock(m);
      chunks.push_back({port, time, std::vector<uint8_t>(bytes, bytes + count)});
    }
    next_.QueueLastBitData(port, channel, time, bytes, count);
  }
  std::mutex m;
  std::vector<TChunk> chunks;

 private:
  IZLnkLastBitEncoder& next_;
};

// The bytes in the lowest bits of one channel: 15 frames each (start bit, port bit, three
// address bits, the byte from its top bit, parity, stop bit); bytes that follow each other
// without a gap form one chunk, stamped with the show time of its first frame.
std::vector<TChunk> DecodeChannel(const std::vector<int16_t>& frames, int channel, int64_t startTime) {
  std::vector<TChunk> chunks;
  const size_t count = frames.size() / 2;
  size_t chunkEnd = SIZE_MAX;
  for (size_t f = 0; f + 15 <= count;) {
    auto bit = [&](size_t i) { return frames[2 * (f + i) + size_t(channel)] & 1; };
    if (!bit(0)) {
      ++f;
      continue;
    }
    uint8_t byte = 0;
    int ones = 0;
    for (size_t i = 5; i <= 12; ++i) {
      byte = uint8_t(byte << 1 | bit(i));
      ones += bit(i);
    }
    EXPECT_EQ(bit(13), ones & 1) << "parity at frame " << f;
    EXPECT_EQ(bit(14), 1) << "stop bit at frame " << f;
    if (chunkEnd != f) {
      const int64_t time = int64_t(f) * ShowTimePerSecond / kRate + startTime;
      chunks.push_back({bit(1), time, {}});
    }
    chunks.back().Bytes.push_back(byte);
    f += 15;
    chunkEnd = f;
  }
  return chunks;
}

// Same ports and bytes; each chunk starts within a frame of its time.
void ExpectSameChunks(const std::vector<TChunk>& decoded, const std::vector<TChunk>& expected) {
  ASSERT_EQ(decoded.size(), expected.size());
  for (size_t i = 0; i < decoded.size(); ++i) {
    EXPECT_EQ(decoded[i].Port, expected[i].Port) << i;
    EXPECT_EQ(decoded[i].Bytes, expected[i].Bytes) << i;
    EXPECT_NEAR(double(decoded[i].Time), double(expected[i].Time), double(ShowTimePerSecond) / kRate + 1) << i;
  }
}

class ZLnkWaveMixerLink : public TZLnkTestBase {
 protected:
  void SetUp() override {
    TZLnkTestBase::SetUp();
    MapCOM(1);
    MapCOM(3);
    mixer_ = std::make_unique<TWaveMixer>(&sound_, [] { return 1000u; }, [this] { return store_.get(); });
    link_ = std::make_unique<TZLnkWaveMixerLink>(*manager_, *mixer_);
  }
  void TearDown() override {
    if (manager_) {
      manager_->SetSchedulerState(ssStopped);
      manager_->SetLastBitEncoder(nullptr);
    }
    link_.reset();
    mixer_.reset();
    TZLnkTestBase::TearDown();
  }
  // Mixes player A from the mixer's position in blocks of 50 ms.
  std::vector<int16_t> MixPlayerA(int32_t frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    for (int32_t done = 0; done < frames;) {
      const int32_t n = std::min(2205, frames - done);
      int32_t written = 0, count = 0;
      mixer_->MixBlock(mixer_->GetWavePlayer(0), out.data() + size_t(done) * 2, n * 4, false, false, done == 0,
                       written, count);
      done += n;
    }
    return out;
  }

  TDirectSoundManager sound_{[](const std::string& name) { return std::make_unique<TScriptedWavePlayer>(name); }};
  std::unique_ptr<TWaveMixer> mixer_;
  std::unique_ptr<TZLnkWaveMixerLink> link_;
};

TEST_F(ZLnkWaveMixerLink, APlayedShowRidesInTheAudioOfPlayerAWithItsTimesAndNoneReachesThePorts) {
  LoadShow();
  bus_.Collect(0);
  bus_.Clear();
  mixer_->SetEncodeToLastBit(true);
  // A locate: both channels carry data, since block C has a port.
  mixer_->SetPosition(ShowTimePerSecond);
  mixer_->SetPosition(0);
  TRecordingEncoder recorder(*link_);
  manager_->SetLastBitEncoder(&recorder);
  Play();
  for (int tick = 0; tick < 5; ++tick) Step();
  EXPECT_TRUE(bus_.Frames().empty());

  std::vector<TChunk> left, right;
  {
    std::lock_guard lock(recorder.m);
    ASSERT_EQ(recorder.chunks.size(), size_t(4 * (10 + 6)));
    for (const TChunk& c : recorder.chunks) {
      if (c.Bytes.empty()) continue;
      EXPECT_EQ(c.Time % 500000, 0);
      (c.Port < 2 ? left : right).push_back({c.Port & 1, c.Time, c.Bytes});
    }
  }
  ASSERT_FALSE(left.empty());
  ASSERT_FALSE(right.empty());
  // The first buffer starts with the slide position of A0, as on the ports.
  EXPECT_EQ(std::vector<uint8_t>(left[0].Bytes.begin(), left[0].Bytes.begin() + 3), (std::vector<uint8_t>{0x01, 0, 0}));

  // 0.8 s of audio: every chunk of those buffers, each in the frame its time falls on.
  const std::vector<int16_t> audio = MixPlayerA(kRate * 8 / 10);
  auto due = [](std::vector<TChunk> v) {
    std::erase_if(v, [](const TChunk& c) { return c.Time >= 8 * ShowTimePerSecond / 10; });
    return v;
  };
  ExpectSameChunks(DecodeChannel(audio, 0, 0), due(left));
  ExpectSameChunks(DecodeChannel(audio, 1, 0), due(right));
}

TEST_F(ZLnkWaveMixerLink, TheMixerAsksTheBlocksPortsAndAnOfflineMixPreparesBeyondItsPosition) {
  LoadShow();
  EXPECT_EQ(link_->GetPort(0), 1);
  EXPECT_EQ(link_->GetPort(1), 0);
  EXPECT_EQ(link_->GetPort(2), 3);
  EXPECT_EQ(link_->GetPort(3), 0);
  EXPECT_EQ(&mixer_->ZLnkSide(), static_cast<IWaveMixerZLnkSide*>(link_.get()));
  EXPECT_FALSE(link_->LastBitEncodingActive());
  mixer_->SetEncodeToLastBit(true);
  EXPECT_TRUE(link_->LastBitEncodingActive());

  // As the WAVE export drives it: position, every state again, buffers up to a time.
  TRecordingEncoder recorder(*link_);
  manager_->SetLastBitEncoder(&recorder);
  bus_.Collect(0);
  bus_.Clear();
  link_->SetPositionMS(2 * ShowTimePerSecond + 1);
  EXPECT_EQ(link_->GetPositionMS(), 2 * ShowTimePerSecond);
  link_->ResendAllDeviceStates();
  link_->PrepareOutputBuffer(2 * ShowTimePerSecond + 1200000);
  EXPECT_EQ(link_->GetPositionMS(), 2 * ShowTimePerSecond + 1500000);
  std::lock_guard lock(recorder.m);
  ASSERT_EQ(recorder.chunks.size(), size_t(4 * 3));
  for (size_t i = 0; i < recorder.chunks.size(); ++i)
    EXPECT_EQ(recorder.chunks[i].Time, 2 * ShowTimePerSecond + int64_t(i / 4) * 500000);
  EXPECT_FALSE(recorder.chunks[0].Bytes.empty());  // every state again
  bus_.Collect(1);
  EXPECT_TRUE(bus_.Frames().empty());
}

TEST_F(ZLnkWaveMixerLink, TheProgramsManagerKeepsTheLinkAndTheMixerForgetsItWithTheManager) {
  LoadShow();
  manager_->SetLastBitEncoder(nullptr);
  link_.reset();
  ConnectZLnkToWaveMixer(*manager_, *mixer_);
  EXPECT_EQ(mixer_->ZLnkSide().GetPort(2), 3);
  manager_.reset();
  EXPECT_EQ(mixer_->ZLnkSide().GetPort(0), 0);  // the null side again
  mixer_->ZLnkSide().PrepareOutputBuffer(ShowTimePerSecond);
}

}  // namespace
