// The media control player on the WAV-file output, its clock in the test's hand: what
// reaches the file is the source's sound from the position played.
#include "platform/MciPlayer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "audio/SoundTestClock.h"
#include "platform/SoundDevices.h"
#include "platform/WaveAudio.h"
#include "support/CueImage.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;
using namespace std::chrono_literals;

// Values run from 1 to 30000: they fit 16 bits and are never 0, so a zero in the output can only
// be silence. Channel and position both show: frame 0 gives 1 and 2, frame 1 gives 8 and 9.
int16_t SampleAt(int64_t frame, int channel) { return int16_t(1 + (frame * 7 + channel) % 30000); }

// Three tracks at 0, 500 and 1200 ms of a 1500 ms medium; a door.
class TRampSource : public IMciSource {
 public:
  explicit TRampSource(bool* tray) : tray_(tray) {}
  int64_t LengthMs() override { return 1500; }
  std::vector<int64_t> TrackStartsMs() override { return {0, 500, 1200}; }
  bool Seek(int64_t frame) override {
    at_ = frame;
    return true;
  }
  int32_t Read(int16_t* frames, int32_t count) override {
    const int64_t end = LengthMs() * SampleRate / 1000;
    // Cut off at the end of the medium: 1500 ms are 66150 frames at 44100 Hz. After a seek beyond
    // that n is negative, the loop does nothing and the result is raised to 0.
    const int32_t n = int32_t(std::min<int64_t>(count, end - at_));
    for (int32_t i = 0; i < n; ++i, ++at_) {
      frames[2 * i] = SampleAt(at_, 0);
      frames[2 * i + 1] = SampleAt(at_, 1);
    }
    return std::max(n, 0);
  }
  bool TrayOpen() override { return *tray_; }
  bool SetTray(bool open) override {
    *tray_ = open;
    return true;
  }

 private:
  // Points at the fixture's flag, so the door's state does not depend on the life of one source.
  bool* tray_;
  int64_t at_ = 0;
};

class MciPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder.
    root = fs::temp_directory_path() / ("mci_player_" + std::to_string(::getpid()));
    fs::create_directories(root);
    device = std::make_unique<TWavFileSoundDevice>(root / "out.wav", clock);
    // The list takes a plain pointer while the fixture keeps ownership, so TearDown has to empty
    // it before it destroys the device.
    SetWaveDevices({device.get()}, {});
    RegisterMciSource(TMciDeviceType::CDAudio, [this](const std::string& name) -> std::unique_ptr<IMciSource> {
      // Null makes Open fail, which the first test uses with the name "nothing".
      if (name != "disc") return nullptr;
      return std::make_unique<TRampSource>(&tray);
    });
  }
  void TearDown() override {
    // From user to used: the player lets go of its output first, then the device list, then the
    // device, and last the folder holding its file.
    player.Close();
    SetWaveDevices({}, {});
    device.reset();
    fs::remove_all(root);
  }
  // Each period moves the clock by 10 ms and waits until the outputs have caught up, so 30 periods
  // are 300 ms of sound however fast the machine is.
  void Step(int periods) {
    for (int i = 0; i < periods; ++i) {
      ASSERT_TRUE(clock->Advance(10ms));
      ASSERT_TRUE(audiotest::WaitUntil([] { return WaveOutputsSettled(); }));
    }
  }
  std::vector<int16_t> Written() {
    std::ifstream in(root / "out.wav", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> s;
    // Skips the 44-byte WAV header and joins two bytes into one sample, low byte first.
    for (size_t at = 44; at + 1 < bytes.size(); at += 2) s.push_back(int16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8));
    return s;
  }

  fs::path root;
  std::shared_ptr<audiotest::TManualSoundClock> clock = std::make_shared<audiotest::TManualSoundClock>();
  std::unique_ptr<TWavFileSoundDevice> device;
  TMciPlayer player;
  bool tray = false;
};

TEST_F(MciPlayerTest, PlaysTheSourceFromTheSeekPointIntoDeviceZero) {
  player.DeviceType = TMciDeviceType::CDAudio;
  player.FileName = "nothing";
  EXPECT_FALSE(player.Open());
  EXPECT_EQ(player.Mode(), TMciMode::NotReady);
  player.FileName = "disc";
  ASSERT_TRUE(player.Open());
  EXPECT_EQ(player.Mode(), TMciMode::Stopped);
  EXPECT_EQ(player.Length(), 1500);
  ASSERT_EQ(player.Tracks(), 3);
  EXPECT_EQ(player.TrackPosition(3), 1200);
  EXPECT_EQ(player.TrackPosition(4), 0);

  player.Seek(1000);
  EXPECT_EQ(player.Position(), 1000);
  player.Play();
  EXPECT_EQ(player.Mode(), TMciMode::Playing);
  Step(30);
  // 1000 ms plus 30 periods of 10 ms. The tolerance of 20 ms is two periods.
  EXPECT_NEAR(double(player.Position()), 1300.0, 20.0);
  player.Pause();
  Step(5);
  EXPECT_EQ(player.Mode(), TMciMode::Paused);
  const int64_t paused = player.Position();
  EXPECT_NEAR(double(paused), 1300.0, 20.0);
  player.Play();
  // About 200 ms are left and 300 ms are stepped, so the player must stop by itself and stay at
  // 1500.
  Step(30);  // past the end
  EXPECT_EQ(player.Mode(), TMciMode::Stopped);
  EXPECT_EQ(player.Position(), 1500);

  // Every frame from 1000 ms to the end, once and in order.
  const std::vector<int16_t> s = Written();
  size_t first = 0;
  while (first < s.size() && s[first] == 0) ++first;
  // 1000 ms are 44100 frames; the end is at 66150, so 22050 frames are expected.
  const int64_t from = 44100;
  const int64_t frames = 1500 * 441 / 10 - from;
  ASSERT_GE(int64_t(s.size() - first), frames * 2);
  int64_t wrong = 0, at = int64_t(first);
  // Follows the source frame by frame. Zeros are skipped in steps of 2, which keeps left and right
  // in place, so the pause may be of any length but no sound may be lost, repeated or reordered.
  for (int64_t f = 0; f < frames; ++f) {
    while (at < int64_t(s.size()) && s[size_t(at)] == 0) at += 2;  // the pause
    if (at + 1 >= int64_t(s.size())) break;
    wrong += s[size_t(at)] != SampleAt(from + f, 0) || s[size_t(at + 1)] != SampleAt(from + f, 1);
    at += 2;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(MciPlayerTest, AnOpenDoorStopsAndReportsOpen) {
  player.DeviceType = TMciDeviceType::CDAudio;
  player.FileName = "disc";
  ASSERT_TRUE(player.Open());
  player.Play();
  Step(3);
  player.Eject();
  EXPECT_EQ(player.Mode(), TMciMode::Open);
  player.Play();  // no medium to play
  EXPECT_EQ(player.Mode(), TMciMode::Open);
  // Closing the door leads to Stopped, not back to Playing, and the position reached before the
  // eject is not reset to 0.
  player.CloseDoor();
  EXPECT_EQ(player.Mode(), TMciMode::Stopped);
  EXPECT_GT(player.Position(), 0);
}

// A BIN/CUE image of three tracks at 0, 180000 and 400000 ms, 600000 ms in all, through
// libcdio's image driver; only the stretch played holds sound (the rest is a hole).
TEST_F(MciPlayerTest, PlaysAnAudioCDImageFromTheSeekPoint) {
  // In sectors, 75 per second: 190000 ms is sector 14250, and 30 sectors are 400 ms, twice what is
  // played. Each sector holds 588 stereo frames.
  constexpr int64_t kFrom = 190000 * 75 / 1000, kFilled = 30;
  const fs::path cue = testsupport::WriteThreeTrackCueImage(root);
  std::vector<int16_t> sound(size_t(kFilled) * 588 * 2);
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = int16_t(1 + (i * 13) % 30000);
  {
    // Opened for reading and writing, because output alone would empty the image file.
    std::fstream bin(root / "disc.bin", std::ios::binary | std::ios::in | std::ios::out);
    bin.seekp(kFrom * testsupport::kCueSectorBytes);
    bin.write(reinterpret_cast<const char*>(sound.data()), std::streamsize(sound.size() * 2));
  }

  // SetUp's factory answers only to "disc", so the cue path needs the real source for this device
  // type.
  RegisterCDAudioMciSource();
  player.DeviceType = TMciDeviceType::CDAudio;
  player.FileName = cue.string();
  ASSERT_TRUE(player.Open());
  EXPECT_EQ(player.Length(), 600000);
  ASSERT_EQ(player.Tracks(), 3);
  EXPECT_EQ(player.TrackPosition(1), 0);
  EXPECT_EQ(player.TrackPosition(2), 180000);
  EXPECT_EQ(player.TrackPosition(3), 400000);
  EXPECT_EQ(player.Mode(), TMciMode::Stopped);  // an image's door is closed
  player.Seek(190000);
  player.Play();
  Step(20);
  player.Stop();
  EXPECT_NEAR(double(player.Position()), 190200.0, 20.0);
  const std::vector<int16_t> s = Written();
  size_t first = 0;
  while (first < s.size() && s[first] == 0) ++first;
  // 20 periods are 200 ms, or 8820 frames of two samples.
  ASSERT_GE(s.size() - first, size_t(8820 * 2));
  EXPECT_TRUE(std::equal(sound.begin(), sound.begin() + 8820 * 2, s.begin() + int64_t(first)));
}

}  // namespace
