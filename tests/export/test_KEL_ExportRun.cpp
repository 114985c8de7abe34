// The export run over a mixer of a real store of wave commands (a tone on address 0) and a
// scripted renderer whose frame k carries k, read back through FFmpeg: every technique, the
// WAVE export's samples, last-bit bytes, the overwrite question, a killed run, an
// incomplete mix, a refused delivery and the remote commands refused while it runs.
#include "export/KEL_ExportRun.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include <csignal>
#include <cstring>
#include <mutex>

#include "audio/Trackbounce.h"
#include "audio/WaveMixerTestSupport.h"
#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"
#include "foundation/MouseMessagePurge.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "platform/PlatformTime.h"
#include "support/CapturedDialogs.h"
#include "support/QueueingZLnkSide.h"
#include "tests/export/ExportClips.h"
#include "tests/export/PrivateMount.h"

// Every fsync of this program, recorded by the file or folder it syncs.
namespace {
std::mutex syncLock;
std::vector<std::string> syncedPaths;
}  // namespace

extern "C" int fsync(int fd) {
  char path[4096];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
  if (n > 0) {
    std::lock_guard<std::mutex> guard(syncLock);
    syncedPaths.emplace_back(path, size_t(n));
  }
  return int(::syscall(SYS_fsync, fd));
}

namespace {

using namespace audiotest;
using namespace exportclips;

constexpr int64_t kSecond = 10000000;

// The renderer in frame-exact mode: each trigger draws the show at its position; the
// capture draws the frame's number.
class TScriptedHost : public IKEL_ExportRunHost {
 public:
  void SetFrameExactMode(bool on) override { frameExact += on ? 1 : -1; }
  void SetPresentEnabled(bool) override {}
  int64_t RenderedFrameCount() override { return drawn; }
  int64_t RenderedFrameTime() override { return drawnTime; }
  bool WaitForRenderedFrame(uint32_t) override {
    if (!frameDone) return false;
    frameDone = false;
    return true;
  }
  void ResetFrameDoneEvent() override { frameDone = false; }
  void TriggerNextFrame() override {
    if (neverDraws) return;
    ++drawn;
    drawnTime = position;
    frameDone = true;
  }
  void GetFrameSize(int32_t& w, int32_t& h) override { w = 160, h = 120; }
  bool CaptureFrame(uint32_t, std::vector<uint8_t>& bits, int32_t& pitch) override {
    const int k = int(std::llround(double(drawnTime - areaFrom) * fps / kSecond));
    bits = DrawFrame(k, 160, 120, pitch);
    return true;
  }
  void SetShowPosition(int64_t p) override { position = p; }
  void SetAudioOutputEnabled(bool on) override { audioOutput = on; }
  void SetScreenSaverInhibited(bool on) override { screenSaverHeld += on ? 1 : -1; }
  void ProcessMessagesAndIdle() override {
    if (onPump) onPump();
  }
  void SetStatusText(const std::string& text) override { status = text; }
  void AppendStatusText(const std::string& text) override { status += text; }
  void ShowProgress(int32_t kind, int32_t value) override { (kind == 1 ? audioBar : videoBar) = value; }
  bool ChooseVideoCompression(TKEL_AVICompressOptions&) override { return chooseVideo; }
  bool ChooseAudioFormat(const TKEL_WaveFormatEx&, TKEL_WaveFormatEx&) override { return chooseAudio; }

  // The renderer draws the show's first frame when frame-exact mode starts.
  void Start() {
    drawn = 0;
    drawnTime = position;
    frameDone = true;
  }
  int frameExact = 0, screenSaverHeld = 0;
  int64_t drawn = -1, drawnTime = -1, position = 0, areaFrom = 0;
  bool frameDone = false, neverDraws = false, audioOutput = true;
  bool chooseVideo = true, chooseAudio = true;
  double fps = 25;
  std::string status;
  int32_t audioBar = -1, videoBar = -1;
  std::function<void()> onPump;
};

void ExpectSameSamples(const std::vector<int16_t>& got, const std::vector<int16_t>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  const auto diff = std::mismatch(got.begin(), got.end(), expected.begin());
  EXPECT_TRUE(diff.first == got.end()) << "first difference at sample " << (diff.first - got.begin());
}

class ExportRunTest : public ::testing::Test {
 protected:
  ExportRunTest() {
    TWaveContent tone;
    tone.samples = Tone(0, 44100 * 3);
    f.Reference(0, f.File("tone.wav", tone), 0, 3 * kSecond);
    run.Tick = [this] { return f.tick.load(); };
    run.Sleep = [](uint32_t) {};
    run.EscapePressed = [] { return false; };
    previousDialogs = SetUserDialogs(&dialogs);
  }
  ~ExportRunTest() override { SetUserDialogs(previousDialogs); }

  TKEL_ExportRunSettings Settings(TKEL_ExportTechnique t, const std::string& name) {
    TKEL_ExportRunSettings s;
    s.Writer.Technique = t;
    s.Writer.FileName = f.folder.File(name).string();
    s.Writer.FramesPerSecond = 25;
    s.Writer.SourceFormat = 20;
    s.Writer.IncludeVideo = t != TKEL_ExportTechnique::WMA && t != TKEL_ExportTechnique::MP3 && t != TKEL_ExportTechnique::WAV;
    s.Writer.VideoAllowed = s.Writer.IncludeVideo;
    s.AreaFrom = 0;
    s.AreaTo = 2 * kSecond;
    return s;
  }
  TKEL_ExportRunResult Run(const TKEL_ExportRunSettings& s, TKEL_ExportRun* other = nullptr) {
    host.areaFrom = s.AreaFrom;
    host.position = s.AreaFrom;
    host.Start();
    return (other ? *other : run).Run(s);
  }
  // What the WAVE export writes of that area.
  std::vector<int16_t> WaveExport(int64_t from, int64_t to) {
    TTrackbounceToWave bounce(*f.mixer, nullptr);
    bounce.Settle = {};
    const fs::path out = f.folder.File("bounce.wav");
    EXPECT_EQ(bounce.Run({out, TTrackbounceMethod::NewFile, from, to}), TTrackbounceResult::Done);
    return ReadBack(out.string()).Audio;
  }

  // The size of every block and frame handed to the source, into blockSizes.
  void RecordBlocks() {
    run.Deliver = [this, deliver = run.Deliver](TKEL_lumaGRIDStreamingSourceFilter& source, const uint8_t* buffer,
                                                int32_t size, bool video, int32_t pitch) {
      blockSizes.push_back(size);
      return deliver(source, buffer, size, video, pitch);
    };
  }

  TMixerFixture f;
  TScriptedHost host;
  std::vector<int32_t> blockSizes;
  TKEL_ExportRun run{*f.mixer, host};
  TCapturedDialogs dialogs;
  IUserDialogs* previousDialogs = nullptr;
};

struct TRunCase {
  const char* Name;
  TKEL_ExportTechnique Technique;
  const char* File;
  const char* VideoCodec;
  const char* Encoder;  // MPG's video encoder and muxer
  bool Lossless;
};

class ExportRunTechniqueTest : public ExportRunTest, public ::testing::WithParamInterface<TRunCase> {};

// 2 s at 25 fps: 51 frames, frame k showing k, and 2 s of the show's audio.
TEST_P(ExportRunTechniqueTest, TwoSecondsGiveFiftyOneFramesAndTheAudio) {
  const TRunCase& c = GetParam();
  TKEL_ExportRunSettings s = Settings(c.Technique, c.File);
  if (*c.Encoder) {
    s.Writer.VideoEncoderObject = ObjectOf(TKEL_FilterCategoryKind::VideoCompressor, EncoderCLSID(c.Encoder));
    s.Writer.VideoEncoderName = c.Encoder;
    s.Writer.AudioEncoderObject = ObjectOf(TKEL_FilterCategoryKind::AudioCompressor, EncoderCLSID("mp2"));
    s.Writer.AudioEncoderName = "mp2";
    s.Writer.MuxerObject = ObjectOf(TKEL_FilterCategoryKind::LegacyFilter, MuxerCLSID("vob"));
  }
  ASSERT_EQ(Run(s), TKEL_ExportRunResult::Finished) << host.status;
  EXPECT_EQ(run.FramesDelivered(), 51);
  EXPECT_EQ(host.frameExact, 0);
  EXPECT_EQ(host.screenSaverHeld, 0) << "the screen saver given back";
  EXPECT_TRUE(host.audioOutput);
  EXPECT_EQ(host.position, 0) << "the show back at the area's start";
  EXPECT_NE(host.status.find("\r\n\r\n FINISHED OK"), std::string::npos);
  EXPECT_FALSE(fs::exists(TKEL_ExportRun::TemporaryName(s.Writer.FileName)));
  const TReadBack r = ReadBack(s.Writer.FileName);
  ASSERT_TRUE(r.Opened);
  EXPECT_EQ(r.VideoCodec, c.VideoCodec);
  EXPECT_EQ(r.Frames, 51);
  for (int k = 0; k < r.Frames; ++k) EXPECT_EQ(r.Codes[size_t(k)], k) << "frame " << k;
  if (c.Lossless) {
    const std::vector<int16_t> area = WaveExport(0, 2 * kSecond);
    ExpectSameSamples(r.Audio, area);
  } else {
    EXPECT_NEAR(double(r.AudioSamples), 88200.0, 4096.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Export, ExportRunTechniqueTest,
    ::testing::Values(TRunCase{"AVI10", TKEL_ExportTechnique::AVI10, "r10.avi", "rawvideo", "", true},
                      TRunCase{"AVI20", TKEL_ExportTechnique::AVI20, "r20.avi", "rawvideo", "", true},
                      TRunCase{"MPG", TKEL_ExportTechnique::MPG, "r.mpg", "mpeg2video", "mpeg2video", false},
                      TRunCase{"WMV", TKEL_ExportTechnique::WMV, "r.wmv", "wmv2", "", false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ExportRunTest, AudioFilesHoldTheWaveExportOfTheArea) {
  const std::vector<int16_t> area = WaveExport(kSecond / 2, 2 * kSecond + kSecond / 2);
  TKEL_ExportRunSettings wav = Settings(TKEL_ExportTechnique::WAV, "a.wav");
  wav.AreaFrom = kSecond / 2;
  wav.AreaTo = 2 * kSecond + kSecond / 2;
  RecordBlocks();
  ASSERT_EQ(Run(wav), TKEL_ExportRunResult::Finished) << host.status;
  ExpectSameSamples(ReadBack(wav.Writer.FileName).Audio, area);
  ASSERT_FALSE(blockSizes.empty());
  EXPECT_EQ(blockSizes.front(), 16932) << "96 ms at 44100 Hz: 16934 bytes down to a whole frame";
  for (auto [technique, name, encoder] : {std::tuple{TKEL_ExportTechnique::WMA, "a.wma", ""},
                                          std::tuple{TKEL_ExportTechnique::MP3, "a.mp3", "libmp3lame"}}) {
    SCOPED_TRACE(name);
    TKEL_ExportRunSettings s = wav;
    s.Writer.Technique = technique;
    s.Writer.FileName = f.folder.File(name).string();
    if (*encoder) {
      s.Writer.AudioEncoderObject = ObjectOf(TKEL_FilterCategoryKind::AudioCompressor, EncoderCLSID(encoder));
      s.Writer.AudioEncoderName = encoder;
    }
    run.GraphWriter().ResetFilterGraph();
    ASSERT_EQ(Run(s), TKEL_ExportRunResult::Finished) << host.status;
    const TReadBack r = ReadBack(s.Writer.FileName);
    EXPECT_NEAR(double(r.AudioSamples), 88200.0, 4096.0);
    EXPECT_LT(BestLagRms(r.Audio, area), 600.0);
  }
}

// The export and the WAVE export sync their new file under its temporary name, rename it and
// then sync the folder: after a power loss the file is the old one or the whole new one.
TEST_F(ExportRunTest, TheNewFileAndItsFolderAreSyncedAroundTheRename) {
  const fs::path folder = fs::canonical(f.folder.Dir("a"));
  auto syncs = [] {
    std::lock_guard<std::mutex> guard(syncLock);
    return std::exchange(syncedPaths, {});
  };
  auto expectSyncedAround = [&](const std::vector<std::string>& synced, const fs::path& file, const fs::path& temporary) {
    const auto tmp = std::find(synced.begin(), synced.end(), (folder / temporary.filename()).string());
    ASSERT_NE(tmp, synced.end()) << "the temporary before its rename";
    EXPECT_NE(std::find(tmp + 1, synced.end(), folder.string()), synced.end()) << "the folder after it";
    EXPECT_TRUE(fs::exists(file));
  };
  syncs();
  TKEL_ExportRunSettings s = Settings(TKEL_ExportTechnique::WAV, "synced.wav");
  ASSERT_EQ(Run(s), TKEL_ExportRunResult::Finished) << host.status;
  expectSyncedAround(syncs(), s.Writer.FileName, TKEL_ExportRun::TemporaryName(s.Writer.FileName));
  TTrackbounceToWave bounce(*f.mixer, nullptr);
  bounce.Settle = {};
  const fs::path out = f.folder.File("bounce.wav");
  ASSERT_EQ(bounce.Run({out, TTrackbounceMethod::NewFile, 0, kSecond}), TTrackbounceResult::Done);
  expectSyncedAround(syncs(), out, TTrackbounceToWave::TemporaryName(out));
}

TEST_F(ExportRunTest, LastBitBytesDecodeFromTheLowBitsInTime) {
  TQueueingZLnkSide side(*f.mixer);
  side.bytes = {{kSecond / 2, 0, 5, 0xA5}, {kSecond + kSecond / 4, 1, 2, 0x3C}};
  f.mixer->SetZLnkSide(&side);
  TKEL_ExportRunSettings s = Settings(TKEL_ExportTechnique::WAV, "lbe.wav");
  s.LastBitEncoding = true;
  f.mixer->SetAddressPlayer(3, 2);
  ASSERT_EQ(Run(s), TKEL_ExportRunResult::Finished) << host.status;
  f.mixer->SetZLnkSide(nullptr);
  EXPECT_EQ(side.resends, 1);
  EXPECT_FALSE(f.mixer->GetEncodeToLastBit()) << "the live switch as it was";
  EXPECT_EQ(f.mixer->GetAddressPlayer(3), 2) << "the live routing as it was";
  ExpectLastBitBytes(ReadBack(s.Writer.FileName).Audio, {{22050, 0, 5, 0xA5}, {55125, 1, 2, 0x3C}});
}

// The overwrite question: Yes replaces the file; No and a time-out keep it.
TEST_F(ExportRunTest, TheOverwriteQuestionKeepsTheFileUnlessAnsweredYes) {
  TKEL_ExportRunSettings s = Settings(TKEL_ExportTechnique::WAV, "old.wav");
  const struct {
    int Answer;
    bool Replaced;
  } cases[] = {{IDTIMEOUT, false}, {IDNO, false}, {IDYES, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Answer);
    { std::ofstream(s.Writer.FileName, std::ios::binary) << "old"; }
    dialogs.messages.clear();
    dialogs.messageAnswer = c.Answer;
    const TKEL_ExportRunResult result = Run(s);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "Warning...|File:\r\n" + s.Writer.FileName + "\r\nalready exists, overwrite?");
    EXPECT_TRUE(dialogs.lastFlags & MB_DEFBUTTON2) << "No is the default";
    EXPECT_EQ(result, c.Replaced ? TKEL_ExportRunResult::Finished : TKEL_ExportRunResult::EndedEarly);
    EXPECT_EQ(fs::file_size(s.Writer.FileName) > 3, c.Replaced);
    EXPECT_EQ(host.frameExact, 0);
    EXPECT_EQ(host.screenSaverHeld, 0);
  }
}

// A run killed midway, and one whose writer cannot be built: the old file stays whole.
TEST_F(ExportRunTest, AKilledOrFailedRunLeavesTheOldFileWhole) {
  TKEL_ExportRunSettings s = Settings(TKEL_ExportTechnique::AVI20, "keep.avi");
  { std::ofstream(s.Writer.FileName, std::ios::binary) << "old"; }
  dialogs.messageAnswer = IDYES;
  run.AfterFrame = [](int32_t frame) {
    if (frame == 25) ::raise(SIGKILL);
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Run(s);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "killed midway";
  EXPECT_EQ(fs::file_size(s.Writer.FileName), 3u);
  fs::remove(TKEL_ExportRun::TemporaryName(s.Writer.FileName));
  run.AfterFrame = {};
  // "MP3" without an encoder fails at its audio stream.
  TKEL_ExportRunSettings mp3 = Settings(TKEL_ExportTechnique::MP3, "keep.mp3");
  { std::ofstream(mp3.Writer.FileName, std::ios::binary) << "old"; }
  EXPECT_EQ(Run(mp3), TKEL_ExportRunResult::Failed);
  EXPECT_NE(host.status.find("-> break, please retry with different settings..."), std::string::npos);
  EXPECT_EQ(fs::file_size(mp3.Writer.FileName), 3u);
  EXPECT_FALSE(fs::exists(TKEL_ExportRun::TemporaryName(mp3.Writer.FileName)));
}

// A disk that fills up and a read-only folder, for the wave file, the graph's AVI and AVI
// 1.0: the run fails naming the system's reason and the file, the old file stays byte for
// byte and no temporary is left.
TEST_F(ExportRunTest, AFailedWriteKeepsTheOldFileAndNamesTheCause) {
  const struct {
    TKEL_ExportTechnique Technique;
    const char* File;
  } techniques[] = {{TKEL_ExportTechnique::WAV, "full.wav"},
                    {TKEL_ExportTechnique::AVI20, "full.avi"},
                    {TKEL_ExportTechnique::AVI10, "full10.avi"}};
  const struct {
    const char* Name;
    long Size;  // 0: read-only
    bool OldFile;
    const char* Reason;
  } disks[] = {{"full disk", 48 * 1024, true, "No space left on device"},
               {"read-only folder", 0, false, "Read-only file system"}};
  dialogs.messageAnswer = IDYES;
  int n = 0;
  for (const auto& d : disks)
    for (const auto& t : techniques) {
      SCOPED_TRACE(std::string(d.Name) + " " + t.File);
      const fs::path folder = f.folder.Dir(("disk" + std::to_string(n++)).c_str());
      const std::string old = "the old file's bytes";
      TPrivateMount mount(folder, d.Size);
      if (mount.Path().empty()) GTEST_SKIP() << "no private mount namespace here";
      TKEL_ExportRunSettings s = Settings(t.Technique, t.File);
      s.Writer.FileName = (mount.Path() / t.File).string();
      if (d.OldFile) std::ofstream(s.Writer.FileName, std::ios::binary) << old;
      dialogs.messages.clear();
      EXPECT_EQ(Run(s), TKEL_ExportRunResult::Failed) << host.status;
      EXPECT_NE(host.status.find(d.Reason), std::string::npos) << host.status;
      // The file, or its temporary where the writer could not open it.
      EXPECT_NE(host.status.find((mount.Path() / fs::path(t.File).stem()).string() + "."), std::string::npos)
          << host.status;
      EXPECT_EQ(host.status.find("User-break!"), std::string::npos) << host.status;
      EXPECT_EQ(host.status.find("FINISHED OK"), std::string::npos) << host.status;
      if (d.OldFile) {
        std::ifstream in(s.Writer.FileName, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
        EXPECT_EQ(dialogs.messages.size(), 1u) << "the overwrite question only";
      } else {
        EXPECT_FALSE(fs::exists(s.Writer.FileName));
      }
      EXPECT_FALSE(fs::exists(TKEL_ExportRun::TemporaryName(s.Writer.FileName)));
      EXPECT_NE(host.audioBar, 1000);
    }
}

// Any run's start removes the temporaries killed runs of earlier processes left in its
// folder: named as a run names them and not written within the last minute; a newer one may
// be another instance's run and stays, as do other files.
TEST_F(ExportRunTest, ARunsStartRemovesTheTemporariesOfKilledRuns) {
  const fs::path folder = f.folder.Dir("a");
  const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const struct {
    const char* Name;
    bool Old, Stays;
  } files[] = {{"killed.exporting.avi", true, false}, {"killed.exporting.wav", true, false},
               {"a.b.exporting.mp3", true, false},    {"running.exporting.wmv", false, true},
               {".exporting.avi", true, true},        {"killed.exporting.txt", true, true},
               {"killed.avi", true, true},            {"killed.exportingavi", true, true}};
  for (const auto& file : files) {
    std::ofstream(folder / file.Name) << "x";
    if (file.Old) fs::last_write_time(folder / file.Name, anHourAgo);
  }
  ASSERT_EQ(Run(Settings(TKEL_ExportTechnique::WAV, "new.wav")), TKEL_ExportRunResult::Finished) << host.status;
  for (const auto& file : files) EXPECT_EQ(fs::exists(folder / file.Name), file.Stays) << file.Name;
}

TEST_F(ExportRunTest, AnIncompleteMixIsMixedAgainOverItsOwnStretch) {
  const std::vector<int16_t> area = WaveExport(0, 2 * kSecond);
  const auto mix = run.Mix;
  int calls = 0;
  run.Mix = [&](uint8_t* buffer, int32_t bytes, bool first, int32_t& produced) {
    const bool complete = mix(buffer, bytes, first, produced);
    return complete && ++calls % 3 == 0;  // two incomplete tries before each complete one
  };
  TKEL_ExportRunSettings s = Settings(TKEL_ExportTechnique::WAV, "retry.wav");
  ASSERT_EQ(Run(s), TKEL_ExportRunResult::Finished) << host.status;
  ExpectSameSamples(ReadBack(s.Writer.FileName).Audio, area);  // gapless, of the area's length
}

// A failed audio delivery asks whether to break: No mixes the block's span again for the
// next try (the file has no gap), Yes breaks the run.
TEST_F(ExportRunTest, AFailedAudioDeliveryAsksAndRetriesItsSpan) {
  const std::vector<int16_t> area = WaveExport(0, 2 * kSecond);
  const auto deliver = run.Deliver;
  int blocks = 0;
  run.Deliver = [&](TKEL_lumaGRIDStreamingSourceFilter& source, const uint8_t* buffer, int32_t size, bool video,
                    int32_t pitch) {
    if (!video && ++blocks == 3) return HRESULT(VFW_E_TIMEOUT);
    return deliver(source, buffer, size, video, pitch);
  };
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    blocks = 0;
    dialogs.messages.clear();
    dialogs.messageAnswer = answer;
    TKEL_ExportRunSettings s = Settings(TKEL_ExportTechnique::WAV, answer == IDNO ? "again.wav" : "broken.wav");
    const TKEL_ExportRunResult result = Run(s);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].rfind("Do you want to cancel the trackbouncing?|Deliver audio-data failed: ", 0), 0u)
        << dialogs.messages[0];
    if (answer == IDNO) {
      EXPECT_EQ(result, TKEL_ExportRunResult::Finished);
      ExpectSameSamples(ReadBack(s.Writer.FileName).Audio, area);
    } else {
      EXPECT_EQ(result, TKEL_ExportRunResult::UserBreak);
      EXPECT_NE(host.status.find("User-break!"), std::string::npos);
      // The part kept is a whole wave file: its sizes are those of the bytes it holds.
      std::ifstream in(s.Writer.FileName, std::ios::binary);
      const std::string b(std::istreambuf_iterator<char>(in), {});
      ASSERT_GT(b.size(), 46u);
      auto u32 = [&](size_t at) { return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
                                         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24; };
      const size_t data = 20 + u32(16);  // after the format chunk
      ASSERT_EQ(b.substr(0, 4) + b.substr(data, 4), "RIFFdata");
      EXPECT_EQ(u32(4), b.size() - 8);
      EXPECT_EQ(u32(data + 4), b.size() - data - 8) << "the data chunk's length";
    }
  }
}

// The 30 s wait repeats until ESC is answered Yes: "User-break!", both bars at 0.
TEST_F(ExportRunTest, EscapeDuringTheFrameWaitAsksOnceAndBreaks) {
  host.neverDraws = true;
  int pumps = 0;
  bool esc = false;
  run.EscapePressed = [&] { return esc; };
  host.onPump = [&] {
    f.tick += 1000;
    if (++pumps == 70) esc = true;  // after two frame waits of 30 s
  };
  dialogs.messageAnswer = IDYES;
  TKEL_ExportRunSettings s = Settings(TKEL_ExportTechnique::AVI20, "esc.avi");
  host.Start();
  host.frameDone = false;
  host.drawn = -1;
  host.position = 0;
  EXPECT_EQ(run.Run(s), TKEL_ExportRunResult::UserBreak);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0], "ESC pressed|Do you want to cancel the trackbouncing?");
  EXPECT_NE(host.status.find("\r\n\r\n User-break!"), std::string::npos);
  EXPECT_EQ(host.audioBar, 0);
  EXPECT_EQ(host.videoBar, 0);
  EXPECT_EQ(host.position, 0);
}

// ESC as the program reads it (the key tracker's events): a press let go before the run is
// dropped by the run's first read; a short press during the frame wait asks once, and a
// held key asks again.
TEST_F(ExportRunTest, EscapeCountsFromTheRunsStartAndAsksOncePerPress) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name};
  QCoreApplication app(argc, argv);
  InstallKeyStateTracker();
  const bool wasActive = ApplicationIsActive.exchange(true);
  QObject window;
  const auto key = [&window](QEvent::Type type) {
    QKeyEvent event(type, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
  };
  TKEL_ExportRun keys(*f.mixer, host);
  keys.Tick = run.Tick;
  keys.Sleep = run.Sleep;
  dialogs.messageAnswer = IDYES;
  key(QEvent::KeyPress);
  key(QEvent::KeyRelease);
  EXPECT_EQ(Run(Settings(TKEL_ExportTechnique::WAV, "before.wav"), &keys), TKEL_ExportRunResult::Finished);
  EXPECT_TRUE(dialogs.messages.empty()) << "the earlier press is not a break";

  host.neverDraws = true;
  int pumps = 0;
  host.onPump = [&] {
    f.tick += 1000;
    if (++pumps == 5) {
      dialogs.messageAnswer = IDNO;
      key(QEvent::KeyPress);
      key(QEvent::KeyRelease);
    } else if (pumps == 40) {
      dialogs.messageAnswer = IDYES;
      key(QEvent::KeyPress);  // held
    }
  };
  TKEL_ExportRunSettings s = Settings(TKEL_ExportTechnique::AVI20, "during.avi");
  host.Start();
  host.frameDone = false;
  host.drawn = -1;
  EXPECT_EQ(keys.Run(s), TKEL_ExportRunResult::UserBreak);
  key(QEvent::KeyRelease);
  host.onPump = {};
  ApplicationIsActive = wasActive;
  const std::vector<std::string> asked(2, "ESC pressed|Do you want to cancel the trackbouncing?");
  EXPECT_EQ(dialogs.messages, asked);
}

// An audio encoder of our own that passes its samples on and whose output configurations
// carry the block alignments given (no FFmpeg encoder of ours offers one above 1).
class TAlignedEncoder : public TKEL_BaseFilter {
  class TIn : public TKEL_Pin {
   public:
    TIn(TAlignedEncoder* f) : TKEL_Pin(f, "In", TKEL_PinDirection::Input), f_(f) {}
    HRESULT CheckMediaType(const TKEL_MediaType& t) override {
      return t.Majortype == MEDIATYPE_Audio && t.Formattype == FORMAT_WaveFormatEx ? S_OK : S_FALSE;
    }
    HRESULT Receive(TKEL_MediaSample& sample) override {
      TKEL_SampleRef out;
      HRESULT hr = f_->Out()->GetDeliveryBuffer(out);
      if (Failed(hr)) return hr;
      std::memcpy(out->GetPointer(), sample.GetPointer(), size_t(sample.GetActualDataLength()));
      out->SetActualDataLength(sample.GetActualDataLength());
      int64_t start = 0, stop = 0;
      if (sample.GetTime(start, stop)) out->SetTime(start, stop);
      return f_->Out()->DeliverDownstream(*out);
    }
    HRESULT EndOfStream() override { return f_->Out()->DeliverEndOfStream(); }

   private:
    TAlignedEncoder* f_;
  };
  class TOut : public TKEL_Pin, public IKEL_StreamConfig {
   public:
    TOut(TAlignedEncoder* f) : TKEL_Pin(f, "Out", TKEL_PinDirection::Output), f_(f) {}
    const TKEL_MediaType& In() const { return f_->GetPin(0)->ConnectionMediaType(); }
    HRESULT CheckMediaType(const TKEL_MediaType& t) override {
      return f_->GetPin(0)->ConnectedTo() && t.Subtype == In().Subtype ? S_OK : S_FALSE;
    }
    HRESULT GetMediaType(int32_t position, TKEL_MediaType& t) override {
      if (position != 0 || !f_->GetPin(0)->ConnectedTo()) return VFW_S_NO_MORE_ITEMS;
      t = In();
      return S_OK;
    }
    HRESULT DecideBufferSize(TKEL_MemAllocator& a, TKEL_AllocatorProperties& r) override {
      r.cBuffers = std::max(r.cBuffers, 2);
      r.cbBuffer = std::max(r.cbBuffer, 1 << 18);
      TKEL_AllocatorProperties actual;
      return a.SetProperties(r, actual);
    }
    HRESULT SetFormat(const TKEL_MediaType&) override { return S_OK; }
    HRESULT GetFormat(TKEL_MediaType& t) override {
      t = In();
      return S_OK;
    }
    int32_t GetNumberOfCapabilities() override { return int32_t(f_->Aligns.size()); }
    HRESULT GetStreamCaps(int32_t index, TKEL_MediaType& t, TKEL_StreamCaps& caps) override {
      if (index < 0 || index >= GetNumberOfCapabilities()) return S_FALSE;
      t = MakeWaveMediaType(MEDIASUBTYPE_PCM, {1, 2, 44100, 176400, uint16_t(f_->Aligns[size_t(index)]), 16, 0});
      caps.MinSampleRate = caps.MaxSampleRate = 44100;
      caps.Channels = 2;
      return S_OK;
    }

   private:
    TAlignedEncoder* f_;
  };

 public:
  TAlignedEncoder(const TGUID& clsid, std::vector<int> aligns) : TKEL_BaseFilter("Aligned encoder", clsid), Aligns(std::move(aligns)) {
    AddPin(std::make_unique<TIn>(this));
    AddPin(std::make_unique<TOut>(this));
  }
  TKEL_Pin* Out() const { return GetPin(1); }
  std::vector<int> Aligns;
};

// The chosen audio configuration's alignment above 1 sets the block size (in whole frames of
// the mixer's); at 1 the mixer's own counts. 96 ms at 44100 Hz are 16934 bytes.
TEST_F(ExportRunTest, BlocksFollowTheAudioConfigurationsAlignment) {
  const TGUID clsid = GUIDFromText("{65656565-4444-5555-6666-777777777777}");
  RegisterOwnFilterFactory({"Aligned encoder", clsid, 0x200000, [clsid] {
                              return std::shared_ptr<TKEL_BaseFilter>(std::make_shared<TAlignedEncoder>(clsid, std::vector<int>{1, 4096, 10}));
                            }});
  const std::vector<int16_t> area = WaveExport(0, kSecond);
  RecordBlocks();
  const struct {
    int32_t Config, Block;
  } cases[] = {{0, 16932}, {1, 16384}, {2, 16920}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Config);
    TKEL_ExportRunSettings s = Settings(TKEL_ExportTechnique::WAV, "aligned" + std::to_string(c.Config) + ".wav");
    s.Writer.AudioEncoderObject = ObjectOf(TKEL_FilterCategoryKind::LegacyFilter, clsid);
    s.Writer.AudioEncoderName = "Aligned encoder";
    s.Writer.AudioStreamConfigCount = 4;  // "- None -" and the three
    s.Writer.AudioStreamConfigObject = c.Config;
    s.AreaTo = kSecond;
    blockSizes.clear();
    ASSERT_EQ(Run(s), TKEL_ExportRunResult::Finished) << host.status;
    ASSERT_GT(blockSizes.size(), 2u);
    EXPECT_EQ(blockSizes.front(), c.Block);
    EXPECT_EQ(run.GraphWriter().AudioConfigBlockAlign(), 0) << "freed at the end";
    ExpectSameSamples(ReadBack(s.Writer.FileName).Audio, area);
  }
  UnregisterOwnFilterFactory(clsid);
}

// The dialog reads an encoder's configurations with the source connected to it; a run that
// does not use that encoder (video left out) still starts its graph.
TEST_F(ExportRunTest, AnEncoderReadForItsConfigurationsAndNotUsedLeavesTheGraph) {
  TKEL_ExportRunSettings s = Settings(TKEL_ExportTechnique::AVI20, "unused.avi");
  s.Writer.VideoEncoderObject = ObjectOf(TKEL_FilterCategoryKind::VideoCompressor, EncoderCLSID("mpeg2video"));
  ASSERT_EQ(run.GraphWriter().AddEncoderWithSource(s.Writer, false), S_OK);
  s.Writer.IncludeVideo = false;
  s.AreaTo = kSecond;
  EXPECT_EQ(Run(s), TKEL_ExportRunResult::Finished) << host.status;
}

// During a run, rows that would steer or free the show are refused from any origin.
TEST_F(ExportRunTest, RemoteCommandsThatSteerTheShowAreRefusedWhileItRuns) {
  TKEL_RemoteCommands_Manager remote;
  std::vector<std::pair<std::string, bool>> taken;
  run.AfterFrame = [&](int32_t frame) {
    if (frame != 10) return;
    for (const char* text : {".STOP", ".CLOSEPROJECT_ALL", ".BLACKSCREEN_ON", ".SCREENINFOS_ON"})
      taken.emplace_back(text, remote.ExecuteCommandString(text, nullptr, false, false,
                                                           TCommandOrigin::Network("127.0.0.1:5000")));
  };
  TKEL_ExportRunSettings s = Settings(TKEL_ExportTechnique::AVI20, "remote.avi");
  ASSERT_EQ(Run(s), TKEL_ExportRunResult::Finished);
  const std::vector<std::pair<std::string, bool>> expected = {
      {".STOP", false}, {".CLOSEPROJECT_ALL", false}, {".BLACKSCREEN_ON", false}, {".SCREENINFOS_ON", true}};
  EXPECT_EQ(taken, expected);
  EXPECT_EQ(ReadBack(s.Writer.FileName).Frames, 51) << "the file is complete";
  EXPECT_FALSE(TKEL_RemoteCommands_Manager::ExportRunning());
}

TEST_F(ExportRunTest, AnEmptyAreaEndsSilentlyAtItsStart) {
  TKEL_ExportRunSettings s = Settings(TKEL_ExportTechnique::AVI20, "empty.avi");
  s.AreaFrom = s.AreaTo = kSecond;
  EXPECT_EQ(Run(s), TKEL_ExportRunResult::EndedEarly);
  EXPECT_FALSE(fs::exists(s.Writer.FileName));
  EXPECT_EQ(host.position, kSecond);
  EXPECT_TRUE(dialogs.messages.empty());
}

// Every end drops the mouse messages queued meanwhile (the shortest end: an empty area).
TEST_F(ExportRunTest, TheEndDropsPendingMouseMessages) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name};
  QCoreApplication app(argc, argv);
  platform::SetTimeSourceForTests([]() -> uint32_t { return 5000; });
  TKEL_ExportRunSettings s = Settings(TKEL_ExportTechnique::AVI20, "empty.avi");
  s.AreaFrom = s.AreaTo = kSecond;
  EXPECT_FALSE(DroppingMouseMessages());
  EXPECT_EQ(Run(s), TKEL_ExportRunResult::EndedEarly);
  EXPECT_TRUE(DroppingMouseMessages());
  platform::SetTimeSourceForTests(nullptr);
}

TEST_F(ExportRunTest, CancelledChoosersEndTheAVI10Run) {
  TKEL_ExportRunSettings s = Settings(TKEL_ExportTechnique::AVI10, "choose.avi");
  host.chooseVideo = false;
  EXPECT_EQ(Run(s), TKEL_ExportRunResult::Failed);
  host.chooseVideo = true;
  host.chooseAudio = false;
  EXPECT_EQ(Run(s), TKEL_ExportRunResult::Failed);
  EXPECT_EQ(host.status, "acmFormatChoose failed");
  EXPECT_FALSE(fs::exists(s.Writer.FileName));
}

}  // namespace
