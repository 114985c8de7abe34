// A generated clip through the media control player's file source: exact frames after a
// seek, and played into the WAV-file output from the seek point.
#include "media/MediaFile_MciSource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "audio/SoundTestClock.h"
#include "platform/SoundDevices.h"
#include "platform/WaveAudio.h"
#include "tests/media/MediaClips.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class MediaFileMciSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("mci_file_" + std::to_string(::getpid()));
    fs::create_directories(root);
    TClipContent content;
    content.video = false;
    // Each frame holds its own number, low 16 bits, so a sample tells which position it came from.
    content.counting = true;
    content.audioSeconds = 2;
    MakeClip(root / "count.wav", content);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(MediaFileMciSourceTest, DeliversTheFramesFromASeekPoint) {
  EXPECT_EQ(OpenMediaFileMciSource((root / "missing.wav").string()), nullptr);
  EXPECT_EQ(OpenMediaFileMciSource(""), nullptr);
  auto source = OpenMediaFileMciSource((root / "count.wav").string());
  ASSERT_NE(source, nullptr);
  EXPECT_NEAR(double(source->LengthMs()), 2000.0, 30.0);
  EXPECT_EQ(source->TrackStartsMs(), std::vector<int64_t>{0});
  for (int64_t from : {int64_t(50000), int64_t(1234), int64_t(0)}) {
    SCOPED_TRACE(from);
    ASSERT_TRUE(source->Seek(from));
    std::vector<int16_t> frames(2 * 3000);
    ASSERT_EQ(source->Read(frames.data(), 3000), 3000);
    int wrong = 0;
    // Read counts frames of two interleaved values; only the first of each pair is checked.
    // Numbers wrap in 16 bits: frame 50000 reads as -15536.
    for (int i = 0; i < 3000; ++i) wrong += frames[size_t(2 * i)] != int16_t(uint16_t(from + i));
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(MediaFileMciSourceTest, PlaysIntoTheWavFileOutput) {
  auto clock = std::make_shared<audiotest::TManualSoundClock>();
  platform::TWavFileSoundDevice device(root / "out.wav", clock);
  // The device is a local handed over by address, so the list is emptied again before it goes.
  platform::SetWaveDevices({&device}, {});
  RegisterMediaFileMciSource();
  {
    platform::TMciPlayer player;
    player.FileName = (root / "count.wav").string();
    ASSERT_TRUE(player.Open());
    player.Seek(1000);
    player.Play();
    // 20 steps of 10 ms move the position from 1000 to 1200 ms. Waiting for the outputs after each
    // step keeps the clock from running ahead of them.
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(clock->Advance(10ms));
      ASSERT_TRUE(audiotest::WaitUntil([] { return platform::WaveOutputsSettled(); }));
    }
    EXPECT_NEAR(double(player.Position()), 1200.0, 20.0);
    player.Close();
  }
  platform::SetWaveDevices({}, {});
  device.Close();
  std::ifstream in(root / "out.wav", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> left;
  // Skips the 44 byte header and takes the first of the two little-endian 16 bit values in each 4
  // byte frame; at + 3 leaves out a cut last frame.
  for (size_t at = 44; at + 3 < bytes.size(); at += 4) left.push_back(int16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8));
  size_t first = 0;
  while (first < left.size() && left[first] == 0) ++first;
  ASSERT_GE(left.size() - first, size_t(4410));
  int wrong = 0;
  // The seek to 1000 ms is frame 44100 at 44100 Hz. It is stored as -21436, not 0, so skipping the
  // leading silence cannot swallow it.
  for (size_t i = 0; i < 4410; ++i) wrong += left[first + i] != int16_t(uint16_t(44100 + i));
  EXPECT_EQ(wrong, 0);
}

}  // namespace
