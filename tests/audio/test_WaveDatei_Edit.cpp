/*
 * Checks the edits of a wave file (delete, insert, cut, silence, paste, mix, fade, normalise) by
 * comparing the frames and often the raw bytes with an expected result worked out in the test.
 * Each test writes small files, opens them through the manager, runs an edit and looks again after
 * closing. Failure is forced from outside: a hook refuses writable opens, a function reports how
 * much disk is free, and a child process is killed at a chosen progress position. The progress
 * display, the hook and the disk function are process-wide, so the fixture puts them back after
 * each test.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>

#include "audio/AudioTestSupport.h"
#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveDatei.h"
#include "foundation/ProgressDisplay.h"
#include "foundation/Program_Log.h"
#include "platform/DiskSpace.h"
#include "platform/RiffFile.h"

using namespace audiotest;

namespace {

// Bundles the fields of a test file; the samples are interleaved, so their count should be a
// multiple of the channels. The last argument is raw chunk bytes to stand behind the data chunk.
TWaveContent Wave(std::vector<int16_t> samples, int channels = 2, uint32_t rate = 44100, std::string after = {}) {
  TWaveContent w;
  w.channels = uint16_t(channels);
  w.rate = rate;
  w.samples = std::move(samples);
  w.chunksAfterData = std::move(after);
  return w;
}

// Keeps what an edit reports so that a test can read it afterwards. Assigning {} empties it in
// place, and the pointer registered in SetUp stays valid.
class TRecordingProgress : public IProgressDisplay {
 public:
  void Begin(const std::string& caption, int64_t maximum) override {
    captions.push_back(caption);
    maxima.push_back(maximum);
  }
  void SetTexts(const std::string& first, const std::string& second) override {
    // Both texts go into one string with a bar between them, so a test can match the first text
    // exactly by looking for it followed by the bar.
    lines.push_back(first + "|" + second);
  }
  void SetPosition(int64_t position) override { last = position; }
  void End() override { ++ends; }
  // Never asks for a stop, so the edits in these tests are not cancelled by the display.
  bool StopRequested() override { return false; }
  std::vector<std::string> captions, lines;
  std::vector<int64_t> maxima;
  int64_t last = -1;
  int ends = 0;
};

class WaveEditTest : public ::testing::Test {
 protected:
  TAudioTestFolder folder;
  TGlobalWaveDateiManager manager;
  TRecordingProgress progress;
  IProgressDisplay* previous = nullptr;

  void SetUp() override { previous = SetProgressDisplay(&progress); }
  // Runs after a failed ASSERT too, so a fault set by one test cannot reach the next. The display
  // has to be put back because the registered object is a member of this fixture and ends with it.
  void TearDown() override {
    SetProgressDisplay(previous);
    platform::SetAvailableDiskBytesForTests({});
    platform::RiffFileOpenFaultHook = nullptr;
  }
  TWaveDatei* OpenFile(const fs::path& file) {
    auto* w = static_cast<TWaveDatei*>(manager.CreateItem());
    w->Open(file.string());
    return w;
  }
  // Reads the whole file as the object sees it. The result shrinks to the frames really read, so a
  // failed or short read cannot pass as a file full of zeros.
  static std::vector<int16_t> All(TWaveDatei& w) {
    std::vector<int16_t> out(size_t(w.GetSampleCount()) * w.GetChannels());
    const int32_t got = w.ReadFrames(0, w.GetSampleCount(), int32_t(out.size() * 2), out.data());
    out.resize(size_t(got) * w.GetChannels());
    return out;
  }
  // Frames from..to-1 of interleaved samples.
  static std::vector<int16_t> Frames(const std::vector<int16_t>& s, int channels, int32_t from, int32_t to) {
    return {s.begin() + ptrdiff_t(from) * channels, s.begin() + ptrdiff_t(to) * channels};
  }
  static std::vector<int16_t> Join(std::initializer_list<std::vector<int16_t>> parts) {
    std::vector<int16_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  // The first channel rises from the base and the other falls: base 20000 in stereo gives 20000,
  // 20000, then 20001, 19999. Swapped channels or shifted frames therefore show up.
  static std::vector<int16_t> Filled(int32_t frames, int channels, int16_t base) {
    std::vector<int16_t> s;
    for (int32_t i = 0; i < frames; ++i)
      for (int c = 0; c < channels; ++c) s.push_back(int16_t(base + i * (c == 0 ? 1 : -1)));
    return s;
  }
};

// The cases of the edits on a 1,000-frame ramp, with a 50-frame file to put in.
TEST_F(WaveEditTest, EditsMoveCopyAndScaleTheFramesAsTheyShould) {
  constexpr int32_t N = 1000;
  constexpr int32_t M = 50;
  // One edit together with what it must return, leave in the file and show as progress. Edits that
  // answer with a bool give 1 here; inserts and pastes give the number of frames put in.
  struct TCase {
    const char* name;
    std::function<int64_t(TWaveDatei&, const std::string& other, const std::string& clip)> edit;
    int64_t result;
    // The frames the file then holds, from the ramp r and the other file o.
    std::function<std::vector<int16_t>(const std::vector<int16_t>& r, const std::vector<int16_t>& o, int ch)> expected;
    const char* caption;
    const char* firstLine;  // "@" stands for this file, "%" for the other
  };
  // Works out the expected samples independently of the edit. The factor is per mille and belongs
  // to a frame, so both channels of a frame get the same one. With the fade, frame 250 has factor
  // 750: 250 x 750 / 1000 = 187.5, rounded to 188, and -188 on the right.
  const auto scaled = [](const std::vector<int16_t>& r, int ch, const std::function<int32_t(int32_t)>& factor) {
    std::vector<int16_t> out = r;
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = int16_t(std::clamp<long>(std::lround(double(out[i]) * factor(int32_t(i / size_t(ch))) / 1000.0), -32767,
                                        32767));
    return out;
  };
  const std::vector<TCase> cases = {
      {"delete 100..199", [](TWaveDatei& w, auto&, auto&) { return int64_t(w.DeleteRange(100, 200)); }, 1,
       [](auto& r, auto&, int ch) { return Join({Frames(r, ch, 0, 100), Frames(r, ch, 200, N)}); },
       "Deleting wave-data...", "File: @"},
      {"insert at 10", [](TWaveDatei& w, auto& o, auto&) { return int64_t(w.InsertFile(10, o)); }, M,
       [](auto& r, auto& o, int ch) { return Join({Frames(r, ch, 0, 10), o, Frames(r, ch, 10, N)}); },
       "Inserting wave-data...", "from file: %"},
      {"insert at 0", [](TWaveDatei& w, auto& o, auto&) { return int64_t(w.InsertFile(0, o)); }, M,
       [](auto& r, auto& o, int) { return Join({o, r}); }, "Inserting wave-data...", "from file: %"},
      {"insert reaching past the end", [](TWaveDatei& w, auto& o, auto&) { return int64_t(w.InsertFile(980, o)); }, M,
       [](auto& r, auto& o, int ch) { return Join({Frames(r, ch, 0, 980), o, Frames(r, ch, 980, N)}); },
       "Inserting wave-data...", "from file: %"},
      {"insert at the end appends", [](TWaveDatei& w, auto& o, auto&) { return int64_t(w.InsertFile(N, o)); }, M,
       [](auto& r, auto& o, int) { return Join({r, o}); }, "Inserting wave-data...", "from file: %"},
      {"insert beyond the end appends", [](TWaveDatei& w, auto& o, auto&) { return int64_t(w.InsertFile(N + 50, o)); },
       M, [](auto& r, auto& o, int) { return Join({r, o}); }, "Inserting wave-data...", "from file: %"},
      {"cut 100..199", [](TWaveDatei& w, auto&, auto& c) { return int64_t(w.CutRangeToFile(100, 200, c)); }, 1,
       [](auto& r, auto&, int ch) { return Join({Frames(r, ch, 0, 100), Frames(r, ch, 200, N)}); },
       "Copying wave-data...", "File: @"},
      {"silence 10..19", [](TWaveDatei& w, auto&, auto&) { return int64_t(w.SilenceRange(10, 20)); }, 1,
       [](auto& r, auto&, int ch) {
         // The silence is as long as the range it replaces, 10 frames, so the file keeps its
         // length.
         return Join({Frames(r, ch, 0, 10), std::vector<int16_t>(size_t(10 * ch), 0), Frames(r, ch, 20, N)});
       },
       "Making silence...", "File: @"},
      {"paste over the end grows", [](TWaveDatei& w, auto& o, auto&) { return int64_t(w.PasteOverwrite(990, o)); }, M,
       [](auto& r, auto& o, int ch) { return Join({Frames(r, ch, 0, 990), o}); }, "Merging wave-data...",
       "from file: %"},
      {"fade 1000 to 0", [](TWaveDatei& w, auto&, auto&) { return int64_t(w.Fade(0, N, 1000, 0)); }, 1,
       [&](auto& r, auto&, int ch) { return scaled(r, ch, [](int32_t i) { return 1000 - i; }); }, "Fading wave-data...",
       "From 100.000000 to: 0.000000 percent."},
      {"normalise by 1500 per mille",
       [](TWaveDatei& w, auto&, auto&) {
         // With the flag false the 1500 is the factor itself in per mille, so 999 becomes 1498.5
         // and is rounded to 1499. With true the number is a target peak, from which a factor is
         // computed.
         int32_t peak = -1;
         return int64_t(w.Normalize(0, N, 1500, false, peak));
       },
       1, [&](auto& r, auto&, int ch) { return scaled(r, ch, [](int32_t) { return 1500; }); },
       "Normalizing wave-data...", "to: 150.000000 percent."},
  };
  for (const int channels : {1, 2}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (channels == 1 ? " mono" : " stereo"));
      const std::vector<int16_t> ramp = Ramp(N, channels);
      // Values around 20000 lie far from the ramp's 0 to 999, so a frame from the wrong file is
      // easy to tell.
      const std::vector<int16_t> other = Filled(M, channels, 20000);
      const fs::path file = WriteWave(folder.File("edit.wav"), Wave(ramp, uint16_t(channels)));
      const fs::path otherFile = WriteWave(folder.File("other.wav"), Wave(other, uint16_t(channels)));
      const std::string clip = folder.File("clip.wav").string();
      // Removes the clipboard of an earlier case, so that a cut cannot pass on an old file.
      fs::remove(clip);
      // Emptied before the open, so progress shown while opening counts in the pairing check as
      // well.
      progress = {};
      TWaveDatei* w = OpenFile(file);
      ASSERT_TRUE(w->IsOpen());
      EXPECT_EQ(c.edit(*w, otherFile.string(), clip), c.result);
      const std::vector<int16_t> want = c.expected(ramp, other, channels);
      EXPECT_EQ(All(*w), want);
      EXPECT_EQ(progress.ends, int(progress.captions.size())) << "every progress shown is hidden";
      // Searches for the caption instead of comparing the whole list, since an edit may show more
      // than one progress.
      EXPECT_NE(std::find(progress.captions.begin(), progress.captions.end(), c.caption), progress.captions.end());
      std::string first = c.firstLine;
      // The placeholders are filled in here because the paths are known only at run time. They
      // stand at the end of the text, so replacing the last character is enough.
      if (first.ends_with("@")) first = first.substr(0, first.size() - 1) + file.string();
      if (first.ends_with("%")) first = first.substr(0, first.size() - 1) + otherFile.string();
      EXPECT_TRUE(std::any_of(progress.lines.begin(), progress.lines.end(),
                              [&](const std::string& l) { return l.starts_with(first + "|"); }))
          << first;
      w->Close();
      // Closed and read again, the file holds exactly these frames.
      EXPECT_EQ(fs::file_size(file), 44 + want.size() * 2);
      TWaveDatei* again = OpenFile(file);
      EXPECT_EQ(All(*again), want);
      // The clipboard must hold the frames that the cut took out, frames 100 to 199 of the
      // untouched ramp.
      if (std::string(c.name) == "cut 100..199") {
        TWaveDatei* clipFile = OpenFile(clip);
        EXPECT_EQ(All(*clipFile), Frames(ramp, channels, 100, 200)) << "the clipboard holds the cut frames";
        clipFile->Close();
      }
      again->Close();
      w->Close();
    }
  }
}

TEST_F(WaveEditTest, ProgressNamesTheFileAndTheRange) {
  const fs::path file = WriteWave(folder.File("p.wav"), Wave(Ramp(1000, 2)));
  TWaveDatei* w = OpenFile(file);
  progress = {};
  ASSERT_TRUE(w->DeleteRange(100, 200));
  ASSERT_EQ(progress.captions.size(), 1u);
  // A delete moves the frames behind the range forward, and progress counts those: 1000 - 200 =
  // 800. The 100 deleted frames do not count.
  EXPECT_EQ(progress.maxima[0], 800) << "the frames after the range";
  EXPECT_EQ(progress.lines[0], "File: " + file.string() + "|Deleting area from: " + w->FormatFramePosition(100) +
                                   " to: " + w->FormatFramePosition(200));
  // The last position equals the maximum, so the display ends full.
  EXPECT_EQ(progress.last, 800);
  progress = {};
  ASSERT_TRUE(w->Fade(0, 100, 1000, 500));
  // Factors are given per mille but shown as percent: 500 appears as 50.000000.
  EXPECT_EQ(progress.lines[0], "From 100.000000 to: 50.000000 percent.|From " + w->FormatFramePosition(0) + " to " +
                                   w->FormatFramePosition(100) + ".");
  w->Close();
}

TEST_F(WaveEditTest, MixAndNormaliseSaturateChannelByChannel) {
  // Mix: 30,000 + 10,000 and the negatives; a frame past this file's end stays the other's.
  WriteWave(folder.File("mine.wav"), Wave({30000, -30000, 5, 6}));
  WriteWave(folder.File("add.wav"), Wave({10000, -10000, 1, 1, 7, 8}));
  TWaveDatei* w = OpenFile(folder.File("mine.wav"));
  // The result is the length of the other file, 3 frames, although only 2 of them meet frames of
  // this one. The first frame would be 40000 and -40000 and is held at +-32767; the second gives 5
  // + 1 and 6 + 1.
  EXPECT_EQ(w->PasteMix(0, folder.File("add.wav").string()), 3);
  EXPECT_EQ(All(*w), (std::vector<int16_t>{32767, -32767, 6, 7, 7, 8}));

  // Normalising to 32767 with a peak of 16,384 gives 2000 per mille (the doubled peaks
  // held at +-32767); the peak frame is the first that holds it.
  WriteWave(folder.File("norm.wav"), Wave({100, 200, 16384, 5, 3, -16384}));
  TWaveDatei* n = OpenFile(folder.File("norm.wav"));
  int32_t peakFrame = -1;
  progress = {};
  ASSERT_TRUE(n->Normalize(0, 3, 32767, true, peakFrame));
  // Frame 1 holds 16384 and frame 2 holds -16384. The magnitudes are equal, so the earlier frame
  // is the one reported.
  EXPECT_EQ(peakFrame, 1);
  EXPECT_EQ(All(*n), (std::vector<int16_t>{200, 400, 32767, 10, 6, -32767}));
  // One line belongs to the search for the peak and one to the scaling. With a factor given
  // directly there is nothing to search for.
  ASSERT_EQ(progress.lines.size(), 2u);
  EXPECT_EQ(progress.lines[0].substr(0, progress.lines[0].find('|')),
            "to max-value of 32767. Searching maximum to calculate factor...");
  EXPECT_EQ(progress.lines[1].substr(0, progress.lines[1].find('|')), "to: 200.000000 percent.");
  // Only the right channel would clip: it is held, the left one scaled.
  WriteWave(folder.File("right.wav"), Wave({100, 20000}));
  TWaveDatei* r = OpenFile(folder.File("right.wav"));
  ASSERT_TRUE(r->Normalize(0, 1, 2000, false, peakFrame));
  EXPECT_EQ(All(*r), (std::vector<int16_t>{200, 32767}));
  WriteWave(folder.File("min.wav"), Wave({-32768, 3}, 1));
  TWaveDatei* m = OpenFile(folder.File("min.wav"));
  // A factor of 1000 leaves values as they are, yet -32768 still becomes -32767: the limit is
  // symmetric and applies whatever the factor.
  ASSERT_TRUE(m->Normalize(0, 2, 1000, false, peakFrame));
  EXPECT_EQ(All(*m), (std::vector<int16_t>{-32767, 3}));
  // Halves round away from zero: 5 x 1100 / 1000 = 5.5 and -5.5.
  WriteWave(folder.File("half.wav"), Wave({5, -5}, 1));
  TWaveDatei* h = OpenFile(folder.File("half.wav"));
  ASSERT_TRUE(h->Normalize(0, 2, 1100, false, peakFrame));
  EXPECT_EQ(All(*h), (std::vector<int16_t>{6, -6}));
  for (TWaveDatei* f : {w, n, r, m, h}) f->Close();
}

TEST_F(WaveEditTest, AnInsertOfAnotherFormatIsRefusedWithABox) {
  WriteWave(folder.File("a.wav"), Wave(Ramp(100, 2)));
  // Same channel count, but half the sample rate, so the rate alone causes the refusal.
  WriteWave(folder.File("b.wav"), Wave(Ramp(10, 2), 2, 22050));
  const std::string before = ReadAll(folder.File("a.wav"));
  TWaveDatei* w = OpenFile(folder.File("a.wav"));
  // Both calls refuse with 0, but only the insert shows a box, which is why one message is
  // expected after the two calls.
  EXPECT_EQ(w->InsertFile(10, folder.File("b.wav").string()), 0);
  EXPECT_EQ(w->PasteOverwrite(10, folder.File("b.wav").string()), 0);
  w->Close();
  EXPECT_TRUE(ReadAll(folder.File("a.wav")) == before);
  ASSERT_EQ(folder.dialogs.messages.size(), 1u) << "paste over refuses silently";
  EXPECT_EQ(folder.dialogs.messages[0], "Error inserting wave-data|Number of channels or samplerate is different");
  w->Close();
}

// A write-protected file and a disk without room for the added frames refuse each edit
// up front: the file stays byte for byte as it was.
TEST_F(WaveEditTest, AnEditThatCannotCompleteIsRefusedAndChangesNothing) {
  // The flag marks edits that lengthen the file; only those are run against the full disk.
  struct TEdit {
    const char* name;
    std::function<int64_t(TWaveDatei&, const std::string&, const std::string&)> run;
    bool addsFrames;
  };
  const std::vector<TEdit> edits = {
      {"delete", [](TWaveDatei& w, auto&, auto&) { return int64_t(w.DeleteRange(10, 500)); }, false},
      {"cut", [](TWaveDatei& w, auto&, auto& c) { return int64_t(w.CutRangeToFile(10, 500, c)); }, false},
      {"silence", [](TWaveDatei& w, auto&, auto&) { return int64_t(w.SilenceRange(10, 500)); }, false},
      {"insert", [](TWaveDatei& w, auto& o, auto&) { return int64_t(w.InsertFile(10, o)); }, true},
      {"paste over the end", [](TWaveDatei& w, auto& o, auto&) { return int64_t(w.PasteOverwrite(990, o)); }, true},
      {"mix over the end", [](TWaveDatei& w, auto& o, auto&) { return int64_t(w.PasteMix(990, o)); }, true},
      {"fade", [](TWaveDatei& w, auto&, auto&) { return int64_t(w.Fade(0, 1000, 0, 1000)); }, false},
      {"normalise",
       [](TWaveDatei& w, auto&, auto&) {
         int32_t p = 0;
         return int64_t(w.Normalize(0, 1000, 32767, true, p));
       },
       false},
  };
  const fs::path file = WriteWave(folder.File("guarded.wav"), Wave(Ramp(1000, 2)));
  const fs::path other = WriteWave(folder.File("other.wav"), Wave(Ramp(300, 2)));
  const std::string clip = folder.File("clip.wav").string();
  // The file is written once, before the loops. Each refused edit must leave it untouched, as the
  // next round starts from the same file.
  const std::string before = ReadAll(file);
  for (const bool readOnly : {true, false}) {
    for (const TEdit& e : edits) {
      if (!readOnly && !e.addsFrames) continue;
      SCOPED_TRACE(std::string(e.name) + (readOnly ? " on a read-only file" : " on a full disk"));
      folder.dialogs.messages.clear();
      const std::string guarded = file.string();
      if (readOnly)
        platform::RiffFileOpenFaultHook = [guarded](const fs::path& p, int flags) {
          // Fails any open of this one path that asks for write access, as a read-only file system
          // would. The mask drops other open flags before the comparison. Other paths, the
          // clipboard among them, open normally, so a cut could create its clip if it did not
          // check first.
          return p.string() == guarded && (flags & O_ACCMODE) != O_RDONLY ? EROFS : 0;
        };
      TWaveDatei* w = OpenFile(file);
      // The disk holds 100 more frames: not the 300 an insert or paste adds.
      if (!readOnly) platform::SetAvailableDiskBytesForTests([](const fs::path&) { return int64_t(100 * 4); });
      // The insert would add 300 frames, and the paste and the mix at 990 would add 990 + 300 -
      // 1000 = 290. Either is more than the 400 bytes, or 100 frames, reported as free.
      EXPECT_EQ(e.run(*w, other.string(), clip), 0);
      ASSERT_EQ(folder.dialogs.messages.size(), 1u);
      // 24 is the length of the title with its bar. The text behind it is left open, since it may
      // differ with the cause.
      EXPECT_EQ(folder.dialogs.messages[0].substr(0, 24), "Error editing wave-data|");
      w->Close();
      // A second Close on a closed object must change nothing; the byte comparison below covers it
      // too.
      w->Close();
      // Both faults are lifted before the next round, which opens the file again and sets the one
      // it needs.
      platform::SetAvailableDiskBytesForTests({});
      platform::RiffFileOpenFaultHook = nullptr;
      EXPECT_TRUE(ReadAll(file) == before);
      EXPECT_FALSE(fs::exists(clip)) << "a refused cut leaves the clipboard alone";
    }
  }
}

TEST_F(WaveEditTest, AnInsertWhoseDiskFillsMidwayReportsFailureAndPutsTheFileBack) {
  const fs::path file = WriteWave(folder.File("f.wav"), Wave(Ramp(1000, 2)));
  const fs::path other = WriteWave(folder.File("o.wav"), Wave(Ramp(600, 2)));
  const std::string original = ReadAll(file);
  TWaveDatei* w = OpenFile(file);
  // Room for the check, then the disk fills after a few writes.
  auto calls = std::make_shared<std::atomic<int>>(0);
  // The first four questions about free space get 1 GiB, the later ones 0, so the check up front
  // passes and the insert runs dry while it works. The counter is shared because the function
  // object may be copied, and copies with their own counters would start again at zero.
  platform::SetAvailableDiskBytesForTests([calls](const fs::path&) {
    return calls->fetch_add(1) < 4 ? int64_t(1) << 30 : int64_t(0);
  });
  std::vector<std::string> lines;
  // The sink refers to a local vector, so the earlier one is put back straight after the edit.
  const TLogLineSink saved = SetLogLineSink([&](const std::string& line, bool) { lines.push_back(line); });
  EXPECT_EQ(w->InsertFile(10, other.string()), 0);
  SetLogLineSink(saved);
  platform::SetAvailableDiskBytesForTests({});
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("stopped at a failed read or write") != std::string::npos;
  })) << "the failure is logged";
  // The same object is looked at before it is closed: its frame count and frames must match the
  // restored file, not the half-finished insert.
  EXPECT_EQ(w->GetSampleCount(), 1000);
  EXPECT_TRUE(All(*w) == Ramp(1000, 2)) << "the frames are as before the insert";
  w->Close();
  EXPECT_TRUE(ReadAll(file) == original) << "and so is the file, byte for byte";
  // The journal stands beside the sound file under its full name plus this ending. It must be gone
  // once the file has been put back.
  EXPECT_FALSE(fs::exists(file.string() + ".journal"));
  w->Close();
}

TEST_F(WaveEditTest, AListChunkAfterTheDataSurvivesADeleteAndAnInsert) {
  const std::string list = Chunk("LIST", std::string("INFOINAM") + std::string("\x06\0\0\0", 4) + "Title" + '\0');
  const fs::path file = WriteWave(folder.File("l.wav"), Wave(Ramp(1000, 2), 2, 44100, list));
  const fs::path other = WriteWave(folder.File("o.wav"), Wave(Filled(50, 2, 100)));
  TWaveDatei* w = OpenFile(file);
  ASSERT_TRUE(w->DeleteRange(100, 200));
  // 1000 - 100 = 900 frames after the delete, and 950 after the insert. The chunk therefore moves
  // forward first and then back.
  EXPECT_EQ(w->GetSampleCount(), 900);
  EXPECT_EQ(w->InsertFile(10, other.string()), 50);
  w->Close();
  const std::string bytes = ReadAll(file);
  // Stops here if the file is too short; otherwise the subtraction below would wrap round to a
  // huge offset.
  ASSERT_GE(bytes.size(), list.size());
  EXPECT_EQ(bytes.substr(bytes.size() - list.size()), list) << "the chunk moved with the frames";
  EXPECT_EQ(Get32(bytes, 4), bytes.size() - 8) << "the RIFF size counts the whole file";
  EXPECT_EQ(Get32(bytes, 40), 950u * 4) << "the data chunk holds the frames";
  TWaveDatei* again = OpenFile(file);
  EXPECT_EQ(again->GetSampleCount(), 950);
  again->Close();
  w->Close();
}

// Ends the process when the edit reports the position: an edit killed at that point.
class TKillAtPosition : public IProgressDisplay {
 public:
  explicit TKillAtPosition(int64_t at) : at_(at) {}
  void Begin(const std::string&, int64_t) override {}
  void SetTexts(const std::string&, const std::string&) override {}
  void SetPosition(int64_t position) override {
    // SIGKILL cannot be caught, so no destructor, Close or flush runs after it. Reports may come
    // in steps, hence the comparison with at least the wanted position instead of exactly it.
    if (position >= at_) ::raise(SIGKILL);
  }
  void End() override {}
  bool StopRequested() override { return false; }

 private:
  int64_t at_;
};

TEST_F(WaveEditTest, AnEditKilledAtAnyPointLeavesTheOldFileOrTheNew) {
  const std::string list = Chunk("LIST", std::string("INFOINAM") + std::string("\x06\0\0\0", 4) + "Title" + '\0');
  const std::vector<int16_t> old = Ramp(20000, 2);
  const fs::path other = WriteWave(folder.File("other.wav"), Wave(Filled(3000, 2, 500)));
  // The positions are the frames each edit reports: 20000 - 15000 for the delete, the frames
  // behind frame 100 plus the 3000 new ones for the insert, 3000 for the paste, and 16000 - 4000
  // for the fade.
  struct TCase {
    const char* name;
    int64_t positions;  // the progress maximum
    std::function<bool(TWaveDatei&)> edit;
  } cases[] = {
      {"delete", 5000, [](TWaveDatei& w) { return w.DeleteRange(1000, 15000); }},
      {"insert", 20000 + 3000 - 100, [&](TWaveDatei& w) { return w.InsertFile(100, other.string()) == 3000; }},
      {"paste past the end", 3000, [&](TWaveDatei& w) { return w.PasteOverwrite(18500, other.string()) == 3000; }},
      {"fade", 12000, [](TWaveDatei& w) { return w.Fade(4000, 16000, 1000, 0); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path reference = WriteWave(folder.File("new.wav"), Wave(old, 2, 44100, list));
    TWaveDatei* done = OpenFile(reference);
    // The edit first runs undisturbed in this process, which gives the frames and bytes that the
    // unkilled child has to reproduce.
    ASSERT_TRUE(c.edit(*done));
    const std::vector<int16_t> edited = All(*done);
    done->Close();
    const std::string editedBytes = ReadAll(reference);
    // Kills at the first report, at a third, at two thirds and at the last position; for the
    // delete these are 1, 1666, 3333 and 5000. The -1 stands for a run that is not killed.
    for (const int64_t killAt : {int64_t(1), c.positions / 3, c.positions * 2 / 3, c.positions, int64_t(-1)}) {
      SCOPED_TRACE(killAt);
      // Written afresh in each round, so a kill always meets the unedited file.
      const fs::path file = WriteWave(folder.File("show.wav"), Wave(old, 2, 44100, list));
      const std::string oldBytes = ReadAll(file);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // No edit reports a position as high as INT64_MAX, so with it the child runs to its end.
        TKillAtPosition killer(killAt < 0 ? INT64_MAX : killAt);
        SetProgressDisplay(&killer);
        // The child works with an object of its own, without the manager it inherited, and ends by
        // _exit, so it does not run the parent's exit handlers or go on with the remaining tests.
        TWaveDatei w(nullptr);
        w.Open(file.string());
        const bool ok = c.edit(w);
        w.Close();
        ::_exit(ok ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      if (killAt < 0) {
        // Needs a normal exit with status 0; a crash or an edit that reports failure would
        // otherwise look like a finished child.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "killed midway";
      }
      // The next open finds the file whole: as before the edit, or as after it.
      TWaveDatei* w = OpenFile(file);
      // Opening is what repairs the file, so the frames are read first and the raw bytes compared
      // after the close.
      const std::vector<int16_t> now = All(*w);
      w->Close();
      EXPECT_FALSE(fs::exists(file.string() + ".journal"));
      if (killAt < 0) {
        EXPECT_TRUE(now == edited) << "the edit landed";
        EXPECT_TRUE(ReadAll(file) == editedBytes);
      } else {
        // This holds for a kill at the last position too. An edit must therefore keep what it
        // needs for going back until after it has made its final report.
        EXPECT_TRUE(now == old) << "the file is as before the edit, frame for frame";
        EXPECT_TRUE(ReadAll(file) == oldBytes) << "and byte for byte, its chunks too";
      }
    }
  }
  // Killed while its journal was being written: the edit had not begun.
  const fs::path file = WriteWave(folder.File("show.wav"), Wave(old, 2, 44100, list));
  const std::string before = ReadAll(file);
  // A journal of just these eight characters has no content to restore from. The temporary stream
  // is closed at the end of the statement, so the bytes are in the file before the open looks for
  // them.
  std::ofstream(file.string() + ".journal", std::ios::binary) << "ORVWJNL1";
  TWaveDatei* w = OpenFile(file);
  EXPECT_TRUE(All(*w) == old);
  w->Close();
  EXPECT_FALSE(fs::exists(file.string() + ".journal"));
  EXPECT_TRUE(ReadAll(file) == before);
}

TEST_F(WaveEditTest, ACopyGivesAClipboardOfTheCopiedFramesOnly) {
  // The clipboard path is the same in all rounds and is not removed between them. The 50 frames
  // after the 100 show that a shorter copy leaves no rest of a longer one.
  for (const int32_t frames : {100, 50, 300}) {
    SCOPED_TRACE(frames);
    const fs::path file = WriteWave(folder.File("c.wav"), Wave(Ramp(1000, 2)));
    const std::string clip = folder.File("clip.wav").string();
    TWaveDatei* w = OpenFile(file);
    // The end is exclusive: 10 to 10 + frames gives exactly that many frames.
    ASSERT_TRUE(w->CopyRangeToFile(10, 10 + frames, clip));
    TWaveDatei* c = OpenFile(clip);
    EXPECT_EQ(c->GetSampleCount(), frames);
    EXPECT_EQ(All(*c), Frames(Ramp(1000, 2), 2, 10, 10 + frames));
    // The clipboard is closed here before the insert below reads it by name.
    c->Close();
    // Pasting the clipboard back inserts exactly the copied frames.
    EXPECT_EQ(w->InsertFile(0, clip), frames);
    EXPECT_EQ(w->GetSampleCount(), 1000 + frames);
    w->Close();
  }
}

}  // namespace
