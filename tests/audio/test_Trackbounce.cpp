// The WAVE export over a real store of wave commands on generated files: new, overwrite
// and append, repeated mixes, last-bit bytes, a cancelled run and a write the disk refuses.
#include "audio/Trackbounce.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "audio/WaveDatei.h"
#include "audio/WaveMixerTestSupport.h"
#include "support/QueueingZLnkSide.h"

namespace audiotest {
namespace {

// The check for an open file does not end the helper, so a file that fails to open is reported
// here by name and the caller's own comparison follows.
std::vector<int16_t> Frames(const fs::path& file) {
  TWaveDatei wave(nullptr);
  wave.Open(file.string());
  EXPECT_TRUE(wave.IsOpen()) << file;
  std::vector<int16_t> s(size_t(wave.GetSampleCount()) * wave.GetChannels());
  if (!s.empty()) wave.ReadFrames(0, wave.GetSampleCount(), int32_t(s.size() * 2), s.data());
  return s;
}

// A file that cannot be read gives an empty string, so two missing files would compare as equal.
std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every test starts from the same small show, the bounce object working straight on the fixture's
// mixer with no engine. Most tests compare the exported frames with what the same mixer gives
// directly, or the destination's bytes before and after a run.
class TrackbounceTest : public ::testing::Test {
 protected:
  TrackbounceTest() {
    // A ramp on address 0 from 0 s and a constant on address 1 from 2 s.
    TWaveContent ramp;
    ramp.samples = Ramp(44100 * 4, 2);
    f.Reference(0, f.File("ramp.wav", ramp), 0, Sec(4));
    // Plays from 2 s to 5 s at 1000 left and -1000 right. An area from 1 s to 3 s therefore holds
    // one second of the ramp alone and one second with both.
    f.Reference(1, f.ConstantFile("dc.wav", 3, 1000, -1000), Sec(2), Sec(3));
    bounce.Settle = {};
  }
  // The show mixed straight, as the players would, over the area.
  std::vector<int16_t> Straight(int64_t from, int64_t to) {
    // Moves the mixer's position and does not put it back.
    f.mixer->SetPosition(from);
    // Each end is converted on its own before subtracting, so the length matches the frames at
    // which the area really starts and ends.
    return f.Mix(int32_t(f.mixer->RefTimeToSamples(to) - f.mixer->RefTimeToSamples(from)), 25000);
  }

  // Declared before the bounce object, which takes a reference to its mixer.
  TMixerFixture f;
  TTrackbounceToWave bounce{*f.mixer, nullptr};
};

TEST_F(TrackbounceTest, NewOverwriteAndAppendWriteTheAreaWhereTheMethodSays) {
  const std::vector<int16_t> area = Straight(Sec(1), Sec(3));
  const fs::path out = f.folder.File("out.wav");
  ASSERT_EQ(bounce.Run({out, TTrackbounceMethod::NewFile, Sec(1), Sec(3)}), TTrackbounceResult::Done);
  EXPECT_EQ(Frames(out), area);
  // The name used while writing must be free again once the run is done.
  EXPECT_FALSE(fs::exists(TTrackbounceToWave::TemporaryName(out)));

  // Overwrite from the area's start of a 5 s file; its other frames stay.
  const fs::path existing = f.folder.File("existing.wav");
  f.ConstantFile("existing.wav", 5, 7, -7);
  ASSERT_TRUE(bounce.OffersMethod(existing, TTrackbounceMethod::Overwrite, Sec(1)));
  ASSERT_EQ(bounce.Run({existing, TTrackbounceMethod::Overwrite, Sec(1), Sec(3)}), TTrackbounceResult::Done);
  std::vector<int16_t> expected(size_t(5 * 44100) * 2);
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = i % 2 ? -7 : 7;
  // The area starts at 1 s, which is frame 44,100 and so sample 88,200 in the interleaved data. It
  // covers two seconds, leaving one second before it and two after it at 7 and -7.
  std::copy(area.begin(), area.end(), expected.begin() + 44100 * 2);
  EXPECT_EQ(Frames(existing), expected);

  // Append to a 1 s file.
  const fs::path shorter = f.folder.File("short.wav");
  f.ConstantFile("short.wav", 1, 5, 5);
  // The file is 1 s long and the area would begin at 2 s, beyond its end.
  EXPECT_FALSE(bounce.OffersMethod(shorter, TTrackbounceMethod::Overwrite, Sec(2))) << "too short to overwrite";
  ASSERT_EQ(bounce.Run({shorter, TTrackbounceMethod::Append, Sec(1), Sec(3)}), TTrackbounceResult::Done);
  const std::vector<int16_t> appended = Frames(shorter);
  // One second that was there plus the two exported make three. The area goes to the end of the
  // file, whatever its own start time in the show.
  ASSERT_EQ(appended.size(), size_t(3 * 44100) * 2);
  EXPECT_EQ(std::vector<int16_t>(appended.begin() + 44100 * 2, appended.end()), area);
}

TEST_F(TrackbounceTest, AnExportLeavesTheDestinationWithACurrentWaveformAndNothingElse) {
  // The cache a fresh open computes from a file's samples.
  const auto freshCache = [&](const fs::path& file) {
    const fs::path copy = f.folder.Dir("fresh") / "copy.wav";
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    // The wave object lives only for this statement, so its cache is read after the object is
    // gone.
    TWaveDatei(nullptr).Open(copy.string());
    return Bytes(fs::path(copy).replace_extension(".WIF"));
  };
  const fs::path listed = f.folder.File("listed.wav");
  const fs::path unlisted = f.folder.File("unlisted.wav");
  f.ConstantFile("listed.wav", 5, 7, -7);
  f.ConstantFile("unlisted.wav", 5, 7, -7);
  // Created through the manager and kept open during the export, so this object has to learn of
  // the new samples. The other file is known only by the cache left beside it.
  auto* open = static_cast<TWaveDatei*>(GlobalWaveDateiManager->CreateItem());
  open->Open(listed.string());
  TWaveDatei(nullptr).Open(unlisted.string());  // leaves its cache beside it
  for (const fs::path& file : {listed, unlisted}) {
    SCOPED_TRACE(file.filename().string());
    ASSERT_EQ(bounce.Run({file, TTrackbounceMethod::Overwrite, Sec(1), Sec(3)}), TTrackbounceResult::Done);
    if (file == listed) {
      int32_t peakL = 0, peakR = 0;
      open->GetRangePeak(peakL, peakR, 3 * 44100, 2 * 44100);
      // The file held 7 and -7 before, so a peak above 1000 can come only from the exported audio.
      EXPECT_GT(peakL, 1000) << "the listed file shows the audio, not the silence it had";
    }
    TWaveDatei(nullptr).Open(file.string());
    EXPECT_TRUE(Bytes(fs::path(file).replace_extension(".WIF")) == freshCache(file)) << "the cache is current";
  }
  // Looks both beside the destinations and in the program's temporary folder for leftover working
  // files.
  for (const fs::path& folder : {f.folder.Dir("a"), fs::path(TempPath)})
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_EQ(entry.path().string().find("bouncing"), std::string::npos) << entry.path();
}

TEST_F(TrackbounceTest, FilesThatCannotTakeTheAreaOnlyAllowANewFile) {
  const struct {
    const char* name;
    int channels;
    uint32_t rate;
  } cases[] = {{"mono.wav", 1, 44100}, {"rate.wav", 2, 48000}};
  for (const auto& c : cases) {
    const fs::path file = f.folder.File(c.name);
    // At 3 s each file is long enough for the area, so it is the channel count or the sample rate
    // alone that rules it out.
    f.ConstantFile(c.name, 3, 1, 1, c.channels, c.rate);
    EXPECT_FALSE(bounce.OffersMethod(file, TTrackbounceMethod::Append, 0)) << c.name;
    EXPECT_FALSE(bounce.OffersMethod(file, TTrackbounceMethod::Overwrite, 0)) << c.name;
    // Run must refuse by itself too, for a caller that has not asked OffersMethod first.
    EXPECT_EQ(bounce.Run({file, TTrackbounceMethod::Append, 0, Sec(1)}), TTrackbounceResult::WrongFormat);
  }
  EXPECT_EQ(bounce.Run({f.folder.File("x.mp3"), TTrackbounceMethod::NewFile, 0, Sec(1)}),
            TTrackbounceResult::NotAWaveName);
}

TEST_F(TrackbounceTest, AnIncompleteMixIsMixedAgainOverItsOwnStretch) {
  const std::vector<int16_t> area = Straight(0, Sec(3));
  // Keeps the original mixing step, which the replacement below still calls for the real samples.
  const auto mix = bounce.Mix;
  int calls = 0;
  bounce.Mix = [&](int16_t* buffer, int32_t frames, bool firstPart) {
    const bool complete = mix(buffer, frames, firstPart);
    // The counter moves only when the real mix is complete: calls 1 and 2 report failure and call
    // 3 success. Each stretch is thus mixed three times, and a retry that went on from where the
    // last one ended would leave a gap.
    return complete && ++calls % 3 == 0;  // two incomplete tries before each complete one
  };
  const fs::path out = f.folder.File("repeated.wav");
  ASSERT_EQ(bounce.Run({out, TTrackbounceMethod::NewFile, 0, Sec(3)}), TTrackbounceResult::Done);
  EXPECT_EQ(Frames(out), area) << "gapless, of the area's length";
}

TEST_F(TrackbounceTest, LastBitBytesDecodeFromTheLowBitsAtTheirTimes) {
  TQueueingZLnkSide side(*f.mixer);
  // The times 0.5 s and 2 s are frames 22,050 and 88,200 at 44,100 Hz, where the bytes are looked
  // for below.
  side.bytes = {{Sec(0.5), 0, 5, 0xA5}, {Sec(2), 1, 2, 0x3C}};
  f.mixer->SetZLnkSide(&side);
  const fs::path out = f.folder.File("lbe.wav");
  ASSERT_EQ(bounce.Run({out, TTrackbounceMethod::NewFile, 0, Sec(3), true}), TTrackbounceResult::Done);
  // The side is a local object that dies before the fixture's mixer, so it is detached first.
  f.mixer->SetZLnkSide(nullptr);
  EXPECT_EQ(side.resends, 1);
  const std::vector<int16_t> s = Frames(out);
  ExpectLastBitBytes(s, {{22050, 0, 5, 0xA5}, {88200, 1, 2, 0x3C}});
}

TEST_F(TrackbounceTest, ACancelLeavesTheDestinationAndRestoresRoutingLastBitAndPosition) {
  const fs::path existing = f.folder.File("keep.wav");
  f.ConstantFile("keep.wav", 4, 3, 3);
  const std::string before = Bytes(existing);
  // These values are set on purpose so that each can be checked afterwards: address 3 on player 2,
  // last-bit encoding off although the run asks for it, and a position of 7 s, outside the
  // exported area.
  f.mixer->SetAddressPlayer(3, 2);
  f.mixer->SetEncodeToLastBit(false);
  f.mixer->SetPosition(Sec(7));
  int steps = 0;
  // The first call returns true and the second false, so the run is cancelled when it is already
  // under way.
  bounce.Progress = [&](int64_t, int64_t) { return ++steps < 2; };
  EXPECT_EQ(bounce.Run({existing, TTrackbounceMethod::Overwrite, 0, Sec(3), true}), TTrackbounceResult::Cancelled);
  EXPECT_EQ(Bytes(existing), before);
  EXPECT_FALSE(fs::exists(TTrackbounceToWave::TemporaryName(existing)));
  EXPECT_EQ(f.mixer->GetAddressPlayer(3), 2);
  EXPECT_EQ(f.mixer->GetAddressPlayer(0), 0);
  EXPECT_FALSE(f.mixer->GetEncodeToLastBit());
  EXPECT_EQ(f.mixer->GetPosition(), Sec(7));
}

// The process may write no file beyond a size while it lives: writes past it fail as on
// a full disk.
class TTrackbounceFileSizeLimit {
 public:
  explicit TTrackbounceFileSizeLimit(rlim_t bytes) {
    // Must come before the limit is set: by default this signal ends the process, but when it is
    // ignored the write just fails with an error.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without special rights.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TTrackbounceFileSizeLimit() {
    // Undone in reverse order, so the signal is still ignored for as long as the low limit holds.
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST_F(TrackbounceTest, AWriteTheDiskRefusesFailsAndLeavesTheDestinationAndTheMixer) {
  const fs::path existing = f.folder.File("full.wav");
  f.ConstantFile("full.wav", 4, 5, -5);  // 705,644 bytes
  const std::string before = Bytes(existing);
  f.mixer->SetAddressPlayer(3, 2);
  f.mixer->SetPosition(Sec(7));
  // Declared outside the block so that the limit, which holds for the whole process, is lifted
  // before the checks run.
  TTrackbounceResult result;
  {
    // The copy fits; the appended 3 s do not.
    TTrackbounceFileSizeLimit limit(1000000);
    // Three seconds of 16-bit stereo are 529,200 bytes, which would bring the file to 1,234,844.
    // The limit of 1,000,000 is therefore hit during the append and not during the copy.
    result = bounce.Run({existing, TTrackbounceMethod::Append, 0, Sec(3)});
  }
  EXPECT_EQ(result, TTrackbounceResult::WriteFailed);
  EXPECT_EQ(Bytes(existing), before);
  EXPECT_FALSE(fs::exists(TTrackbounceToWave::TemporaryName(existing)));
  EXPECT_EQ(f.mixer->GetAddressPlayer(3), 2);
  EXPECT_EQ(f.mixer->GetPosition(), Sec(7));
  // Without the limit the same export goes through.
  EXPECT_EQ(bounce.Run({existing, TTrackbounceMethod::Append, 0, Sec(3)}), TTrackbounceResult::Done);
  // The 4 s that were there plus the 3 s appended give 7 s, so nothing of the failed run was left
  // in the file.
  EXPECT_EQ(Frames(existing).size(), size_t(7 * 44100 * 2));
}

}  // namespace
}  // namespace audiotest
