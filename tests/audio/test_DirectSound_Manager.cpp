// The streaming wave players on the paced null and WAV-file devices, with the devices'
// clock in the test's hand: every period plays once, and the players refill in between.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "audio/AudioTestSupport.h"
#include "audio/DirectSound_Manager.h"
#include "audio/SoundTestClock.h"
#include "foundation/Program_Log.h"

namespace audiotest {
namespace {

using namespace std::chrono_literals;

// Device ids as the manager numbers them when UseSoundCards is false; with sound cards on, the
// tests look the id up instead.
constexpr int32_t kNull = 0;
constexpr int32_t kWav = 1;

// Frame n carries n: the low 15 bits left, the rest right.
inline int64_t Decode(int16_t left, int16_t right) { return int64_t(uint16_t(left)) | int64_t(right) << 15; }

// Expects a plain 44-byte header with the data size at offset 40. A shorter file gives no samples,
// so the caller's check of the count fails instead of a read past the end.
std::vector<int16_t> ReadWavSamples(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples;
  if (bytes.size() < 44) return samples;
  const uint32_t data = Get32(bytes, 40);
  EXPECT_EQ(data, bytes.size() - 44) << "the header counts what the file holds";
  for (size_t at = 44; at + 1 < bytes.size(); at += 2)
    samples.push_back(int16_t(uint16_t(uint8_t(bytes[at])) | uint16_t(uint8_t(bytes[at + 1])) << 8));
  return samples;
}

// Runs one stream player on devices driven by the manual clock. The fill function numbers the
// frames it hands out, so a test can read the WAV file back and see a lost, doubled or swapped
// frame.
class SoundPlayerTest : public ::testing::Test {
 protected:
  // Call it before MakePlayer to choose another file or real sound cards; MakePlayer opens the
  // defaults when there is no manager yet.
  void Open(fs::path wavFile = {}, bool soundCards = false) {
    wav = wavFile.empty() ? folder.File("capture.wav") : wavFile;
    platform::TSoundDeviceOptions options;
    options.UseSoundCards = soundCards;
    options.Clock = clock;
    options.WavFile = wav;
    manager = std::make_unique<TDirectSoundManager>(options);
  }
  TDirectSoundStreamPlayer& MakePlayer(int32_t device, int32_t blockMs = 50, int32_t blocks = 3) {
    if (!manager) Open();
    player = std::make_unique<TDirectSoundStreamPlayer>(*manager, 0, "WavePlayer0_ForWaveMixer");
    player->SetFillFunction([this](void* buffer, int32_t bytes, bool, bool, bool firstPart) {
      // A new start counts from 0 again; frameBase is added on top, so a test can let a second run
      // carry on the numbering of the first.
      if (firstPart) nextFrame = 0;
      auto* out = static_cast<int16_t*>(buffer);
      for (int32_t i = 0; i < bytes / 4; ++i, ++nextFrame) {
        if (sine) {
          out[2 * i] = out[2 * i + 1] = int16_t(std::lround(16000 * std::sin(2 * M_PI * 441.0 * double(nextFrame) / 44100)));
        } else {
          // Splits the frame number over both channels, as Decode expects: frame 40000 becomes
          // left 7232 and right 1, and 7232 + 32768 is 40000 again.
          out[2 * i] = int16_t((nextFrame + frameBase) & 0x7FFF);
          out[2 * i + 1] = int16_t((nextFrame + frameBase) >> 15);
        }
      }
      // Counted once the block is written and before the stall loop, so a held fill has already
      // delivered its data to the buffer but has not yet returned.
      fills++;
      while (stall.load()) std::this_thread::yield();
      return true;
    });
    // The count goes in before the length, because the length that is accepted depends on it: the
    // settings test expects 2 blocks of 50 ms to become 75 ms each.
    player->SetBlockNumber(blocks);
    player->SetBlockSizeMS(blockMs);
    player->SetDevice(device);
    return *player;
  }
  // Plays periods of 10 ms, the player refilling after each.
  void Step(int periods) {
    // Waiting for Idle after each period lets the refill finish before time moves on; without it
    // the clock could outrun the ring and cause underruns. A failed ASSERT here leaves Step only,
    // and the calling test runs on.
    for (int i = 0; i < periods; ++i) {
      ASSERT_TRUE(clock->Advance(10ms));
      ASSERT_TRUE(WaitUntil([&] { return player->Idle(); }));
    }
  }
  void TearDown() override {
    // The player holds on to the manager, so it goes first. Both go here and not with the members,
    // because the fill function uses counters declared after the player, which would be destroyed
    // before it.
    player.reset();
    manager.reset();
  }

  TAudioTestFolder folder;
  std::shared_ptr<TManualSoundClock> clock = std::make_shared<TManualSoundClock>();
  fs::path wav;
  std::unique_ptr<TDirectSoundManager> manager;
  std::unique_ptr<TDirectSoundStreamPlayer> player;
  std::atomic<int64_t> nextFrame{0};
  std::atomic<int> fills{0};
  std::atomic<bool> stall{false};
  bool sine = false;
  int64_t frameBase = 0;
};

TEST_F(SoundPlayerTest, PausePrefillsThenPlayRefillsPerBlockAndTheFileHoldsEveryFrameInOrder) {
  TDirectSoundStreamPlayer& p = MakePlayer(kWav);
  p.SetState(wpsPaused);
  ASSERT_EQ(p.GetState(), wpsPaused);
  // 50 ms are 2205 frames of 4 bytes, so 8820 bytes a block and 26460 for the three.
  EXPECT_EQ(p.BytesWritten(), 3 * 8820) << "a pre-fill fills every block";
  Step(10);
  EXPECT_EQ(p.PlayedFrames(), 0) << "paused plays nothing";
  p.SetState(wpsPlaying);
  Step(100);
  EXPECT_EQ(p.PlayedFrames(), 44100);
  EXPECT_EQ(p.UnderrunCount(), 0);
  EXPECT_GT(p.MinBytesAheadSinceTransport(), 0);
  // The 176400 bytes played plus two blocks: at most one of the three blocks may still wait for
  // its refill.
  EXPECT_GE(p.BytesWritten(), 44100 * 4 + 2 * 8820) << "the ring stays filled ahead";
  p.SetState(wpsStopped);
  EXPECT_EQ(p.PlayedFrames(), 0) << "stop rewinds";
  // The devices are released before the file is read, so that the header and the samples are
  // complete.
  manager->ReleaseDevices();

  const std::vector<int16_t> s = ReadWavSamples(wav);
  ASSERT_EQ(s.size(), size_t(44100 * 2)) << "silence while paused is left out";
  int64_t wrong = 0;
  // Mismatches are summed and checked once, so a shift by one frame gives one failure and not
  // 44100.
  for (size_t f = 0; f < s.size() / 2; ++f) wrong += Decode(s[2 * f], s[2 * f + 1]) != int64_t(f);
  EXPECT_EQ(wrong, 0);
}

// The manager closes idle devices and opens them again on the next play, and once more
// while the program ends: the WAV file keeps every run before the reopening.
TEST_F(SoundPlayerTest, TheWavFileKeepsWhatPlayedBeforeTheDevicesWereReleased) {
  TDirectSoundStreamPlayer& p = MakePlayer(kWav);
  p.SetState(wpsPlaying);
  Step(50);
  p.SetState(wpsStopped);
  manager->ReleaseDevices();
  // The first run played 50 periods of 441 frames, 22050 in all, so the second run carries on from
  // there and the whole file can be checked as one sequence.
  frameBase = 22050;
  p.SetState(wpsPlaying);
  Step(50);
  p.SetState(wpsStopped);
  manager->ReleaseDevices();
  ASSERT_TRUE(manager->IsDeviceReady(kWav));  // opened with nothing played
  manager->ReleaseDevices();

  const std::vector<int16_t> s = ReadWavSamples(wav);
  ASSERT_EQ(s.size(), size_t(2 * 44100));
  int64_t wrong = 0;
  for (size_t f = 0; f < s.size() / 2; ++f) wrong += Decode(s[2 * f], s[2 * f + 1]) != int64_t(f);
  EXPECT_EQ(wrong, 0);
}

TEST_F(SoundPlayerTest, StalledFillingCountsUnderrunsAndPlaysOnAfterwards) {
  TDirectSoundStreamPlayer& p = MakePlayer(kNull);
  p.SetState(wpsPlaying);
  // Set after play has begun, so a fill made during the start is not held up.
  stall = true;
  // Advances the clock directly, since Step would wait for a player that cannot become idle while
  // its fill is held.
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(clock->Advance(10ms));  // 300 ms against a 150 ms ring
  stall = false;
  ASSERT_TRUE(WaitUntil([&] { return p.Idle(); }));
  EXPECT_GT(p.UnderrunCount(), 0);
  EXPECT_EQ(p.PlayedFrames(), 30 * 441) << "the device plays on whatever the ring holds";
  Step(10);
  EXPECT_EQ(p.PlayedFrames(), 40 * 441);
}

TEST_F(SoundPlayerTest, SettingsRatesAndStatusTexts) {
  TDirectSoundStreamPlayer& p = MakePlayer(kNull, 50, 2);
  EXPECT_EQ(p.GetBlockSizeMS(), 75) << "2 blocks of 50 ms are less than 150 ms";
  // 75 ms are 3307.5 frames; the half is dropped, and 3307 * 4 is 13228.
  EXPECT_EQ(p.GetBlockSize(), 13228) << "whole frames of 75 ms";
  EXPECT_EQ(p.SetBlockNumber(30), 20);
  EXPECT_EQ(p.SetBlockSizeMS(-5), 0);
  // With 20 blocks even 10 ms each would make a 200 ms ring, so the 50 ms here is a lower limit of
  // its own, apart from the 150 ms for the ring.
  EXPECT_EQ(p.SetBlockSizeMS(10), 50);
  EXPECT_EQ(p.SetSampleRate(8000), 11025);

  p.SetSampleRate(44100);
  float rate = 3.0f;
  // 3 * 44100 is 132300, above the limit of 100000. The rate is passed by reference and comes back
  // as the one really used, 100000 / 44100.
  EXPECT_EQ(p.FrequencyForRate(rate), 100000);
  EXPECT_NEAR(rate, 2.2676f, 1e-4);
  rate = -1.0f;
  // Backward play keeps its sign in rate, while the frequency is the plain amount.
  EXPECT_EQ(p.FrequencyForRate(rate), 44100);
  EXPECT_EQ(rate, -1.0f);
  rate = 0.001f;
  // 0.001 * 44100 is about 44, so the lower limit of 1000 applies and rate is raised to match.
  EXPECT_EQ(p.FrequencyForRate(rate), 1000);
  EXPECT_NEAR(rate, 1000.0f / 44100, 1e-6);

  const struct {
    int32_t device;
    const char* text;
  } cases[] = {{5, " 5: not existing (No sound-driver with ID: 5)"},
               {-1, "-1: OFF"},
               {kNull, " 0: Null output"},
               {kWav, " 1: WAV file output"}};
  for (const auto& c : cases) {
    p.SetDevice(c.device);
    EXPECT_EQ(p.StatusText(), c.text);
  }
}

TEST_F(SoundPlayerTest, AUsedPlayerOnAnOffDevicePlaysOnTheNullDevice) {
  TDirectSoundStreamPlayer& p = MakePlayer(-1);
  EXPECT_FALSE(p.HasBuffer()) << "an unused player on no device holds no buffer";
  p.SetState(wpsPlaying);
  EXPECT_EQ(p.GetState(), wpsPlaying);
  // The chosen device and the playing one differ here: the status text still shows -1 while the
  // null device does the timing.
  EXPECT_EQ(p.PlayingDevice(), kNull);
  EXPECT_EQ(p.StatusText(), "-1: OFF");
  Step(10);
  EXPECT_EQ(p.PlayedFrames(), 4410) << "its frames still time the show";
}

TEST_F(SoundPlayerTest, ADeviceThatFailsMidShowHandsThePlayerToTheNullDevice) {
  // On Linux /dev/full can be opened, but writes to it fail for lack of space, so the device
  // starts well and breaks only when it writes.
  Open("/dev/full");
  TDirectSoundStreamPlayer& p = MakePlayer(kWav);
  p.SetState(wpsPlaying);
  ASSERT_EQ(p.PlayingDevice(), kWav);
  ASSERT_TRUE(clock->Advance(10ms));
  // Both conditions are needed: the player could be idle before the change of device has happened.
  ASSERT_TRUE(WaitUntil([&] { return p.PlayingDevice() == kNull && p.Idle(); }));
  EXPECT_EQ(p.GetState(), wpsPlaying);
  // Counting starts after the change, because the frames played up to then are not what this test
  // fixes.
  const int64_t before = p.PlayedFrames();
  Step(10);
  EXPECT_EQ(p.PlayedFrames() - before, 4410);
}

TEST_F(SoundPlayerTest, DevicesCloseAfterFiveSecondsStoppedAndOpenOnTheNextStart) {
  TDirectSoundStreamPlayer& p = MakePlayer(kNull);
  bool engineStopped = true;
  manager->SetIdleConditions([&] { return engineStopped; }, [] { return false; });
  p.SetState(wpsPaused);
  ASSERT_TRUE(manager->DevicesOpen());
  // IdleTick takes the time in ms as an argument, so the five seconds pass without waiting. This
  // check finds a paused player and so counts as the last busy one.
  manager->IdleTick(1000);
  EXPECT_TRUE(manager->DevicesOpen()) << "a paused player keeps them";
  p.SetState(wpsStopped);
  manager->IdleTick(1200);
  // 4999 ms after the busy check at 1000, one short of the limit.
  manager->IdleTick(5999);
  EXPECT_TRUE(manager->DevicesOpen()) << "5 s after the last busy check";
  // Over 5 s have passed since 1000, but the last check was only 201 ms ago, so this call does
  // nothing. At 6499 the 500 ms are up and the devices close.
  manager->IdleTick(6200);
  EXPECT_TRUE(manager->DevicesOpen()) << "checked at most every 500 ms";
  manager->IdleTick(6499);
  EXPECT_FALSE(manager->DevicesOpen());
  EXPECT_FALSE(p.HasBuffer());
  p.SetState(wpsPlaying);
  EXPECT_TRUE(manager->DevicesOpen());
  EXPECT_TRUE(p.HasBuffer());
}

TEST_F(SoundPlayerTest, AtRateOneAndAHalfTheDevicePlaysOneAndAHalfRingFramesPerFrameAtHigherPitch) {
  // A plain bool that the fill function reads, so it is set before the player exists.
  sine = true;
  TDirectSoundStreamPlayer& p = MakePlayer(kWav);
  p.SetRate(1.5f);
  p.SetState(wpsPlaying);
  Step(100);
  // 1.5 * 44100 ring frames in one second of device time.
  EXPECT_NEAR(double(p.PlayedFrames()), 66150.0, 64.0);
  p.SetState(wpsStopped);
  manager->ReleaseDevices();
  const std::vector<int16_t> s = ReadWavSamples(wav);
  ASSERT_EQ(s.size(), size_t(44100 * 2)) << "the device plays at its own rate";
  int rising = 0;
  // Counts upward zero crossings on the left channel, one per sine period, and skips the first
  // 2000 frames to leave out the start. The expected pitch is 441 * 1.5 = 661.5 Hz; one crossing
  // more or less shifts the result by about 1 Hz, well inside the tolerance.
  for (size_t f = 2000; f < s.size() / 2; ++f) rising += s[2 * (f - 1)] < 0 && s[2 * f] >= 0;
  const double hz = rising * 44100.0 / double(s.size() / 2 - 2000);
  EXPECT_NEAR(hz, 661.5, 3.0);
}

// PortAudio on a private ALSA setup whose default output writes to a file. That output
// takes frames as fast as it is fed, so the test checks the frames of the pre-filled
// ring: they reach the file in order, after the silence from before play.
TEST_F(SoundPlayerTest, PortAudioPlaysTheRingThroughTheCallback) {
  const fs::path config = folder.File("asound.conf");
  const fs::path raw = folder.File("portaudio.raw");
  {
    // The inner block closes the stream, so the configuration is on disk before ALSA reads it.
    std::ofstream out(config);
    out << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" << raw.string() << "\"\n  format \"raw\"\n}\n";
  }
  // Both variables have to be set before Open brings up the sound cards. The private file comes
  // after the system one, so its default, marked with "!", replaces the earlier definition.
  setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + config.string()).c_str(), 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
  Open({}, /*soundCards=*/true);
  int32_t device = -1;
  for (int32_t d = 0; d < manager->DeviceCount() && device < 0; ++d) {
    TDirectSoundDeviceDescr descr;
    manager->GetDeviceDescr(d, descr);
    if (descr.Description == "default") device = d;
  }
  if (device < 0) GTEST_SKIP() << "PortAudio lists no ALSA default output here";
  frameBase = 1;  // frame 0 would look like silence
  // Three blocks of 500 ms, 66150 frames, all filled during the pause and so ready before the
  // callback asks for them.
  TDirectSoundStreamPlayer& p = MakePlayer(device, 500, 3);
  ASSERT_EQ(p.PlayingDevice(), device);
  p.SetState(wpsPaused);
  p.SetState(wpsPlaying);
  ASSERT_TRUE(WaitUntil([&] { return p.PlayedFrames() >= 3 * 22050; }));
  p.SetState(wpsStopped);
  // Player and manager are gone before the file is read, so the output is no longer being written.
  player.reset();
  manager.reset();

  std::ifstream in(raw, std::ios::binary);
  std::vector<int16_t> s;
  for (int16_t v; in.read(reinterpret_cast<char*>(&v), 2);) s.push_back(v);
  size_t first = 0;
  while (first + 1 < s.size() && s[first] == 0 && s[first + 1] == 0) first += 2;
  const size_t ring = 3 * 22050;
  // More frames may follow the ring, as the output takes them faster than real time; only the
  // pre-filled part is compared.
  ASSERT_GE(s.size() - first, ring * 2) << "the callback played the whole pre-filled ring";
  int64_t wrong = 0;
  // The + 1 matches frameBase, as the first frame of the ring carries 1.
  for (size_t f = 0; f < ring; ++f) wrong += Decode(s[first + 2 * f], s[first + 2 * f + 1]) != int64_t(f) + 1;
  EXPECT_EQ(wrong, 0);
}

}  // namespace
// A stop or play that does not take effect is given up after 10 s on the retry clock (here
// the test's, 400 ms a reading), logged once, and reported as failed.
TEST_F(SoundPlayerTest, ARetryGivesUpAfterTenSecondsLogsAndReportsFailure) {
  TDirectSoundStreamPlayer& p = MakePlayer(kNull);
  std::atomic<uint64_t> now{5000};
  // The retry clock is static and the lambda refers to a local variable, so it has to be taken out
  // again before the test returns. For the same reason the checks in between use EXPECT, which
  // does not leave the test early.
  TDirectSoundStreamPlayer::SetRetryClock([&] { return now.fetch_add(400); });
  // The log sink may be called from a thread other than the test's, so lines is guarded on writing
  // and on counting.
  std::mutex linesLock;
  std::vector<std::string> lines;
  const TLogLineSink saved = SetLogLineSink([&](const std::string& line, bool) {
    std::lock_guard lock(linesLock);
    lines.push_back(line);
  });
  const auto given = [&](const char* what) {
    std::lock_guard lock(linesLock);
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(std::string(what) + " did not take effect within 10 s") != std::string::npos;
    });
  };
  int asked = 0;
  // The condition is never true, as asked only grows from 0. The start reads 5000, and the 25th
  // reading after it is 15000, exactly 10 s later.
  EXPECT_FALSE(p.Retry("play", [&] { return ++asked < 0; }));
  // Readings at 400 ms steps: 10 s are reached at the 25th after the start.
  EXPECT_EQ(asked, 25);
  EXPECT_EQ(given("play"), 1);
  // One that takes effect on the third try within the limit.
  asked = 0;
  EXPECT_TRUE(p.Retry("stop", [&] { return ++asked == 3; }));
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(given("stop"), 0);
  // The sink writes to local variables too, so the former one is put back before they go.
  SetLogLineSink(saved);
  TDirectSoundStreamPlayer::SetRetryClock({});
}

}  // namespace
