// The wave editor's transport on the null and WAV-file devices with the test's clock: the
// three play modes, position tracking, recording into a file, and the view touched only
// on the thread that runs the test.
#include "audio/WaveEditorStream.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "audio/AudioTestSupport.h"
#include "audio/DirectSound_Manager.h"
#include "audio/SoundTestClock.h"
#include "audio/WaveStreamTestSupport.h"
#include "audio/WaveDatei.h"
#include "platform/PlatformTime.h"

namespace audiotest {
namespace {

using namespace std::chrono_literals;

std::atomic<uint32_t> gEditorTick{100000};
uint32_t EditorTestTick() { return gEditorTick.load(); }

// A view of 1000 pixels; every call checks that it comes from the test's thread.
class TFakeEditorView : public IWaveEditorView {
 public:
  int64_t locator = 0, start = 0, stop = 0, first = 0, count = 1000, fileFrames = 0;
  int scrolls = 0, invalidations = 0, countSets = 0;
  int64_t invalidFrom = INT64_MAX, invalidTo = INT64_MIN;
  std::thread::id owner = std::this_thread::get_id();
  std::atomic<int> foreignCalls{0};

  void Check() const {
    if (std::this_thread::get_id() != owner) ++const_cast<TFakeEditorView*>(this)->foreignCalls;
  }
  int64_t ViewLocator() const override { return Check(), locator; }
  void SetViewLocator(int64_t s) override { Check(), locator = std::clamp<int64_t>(s, 0, fileFrames); }
  int64_t ViewMarkedStart() const override { return Check(), start; }
  int64_t ViewMarkedStop() const override { return Check(), stop; }
  int64_t ViewFirstSample() const override { return Check(), first; }
  void SetViewFirstSample(int64_t s) override { Check(), first = std::max<int64_t>(0, s); }
  int64_t ViewSampleCount() const override { return Check(), count; }
  void SetViewSampleCount(int64_t n) override { Check(), count = n, ++countSets; }
  int ViewPixelOf(int64_t s) const override {
    Check();
    return int(std::clamp<int64_t>((s - first) * 1000 / std::max<int64_t>(count, 1), -1, 32767));
  }
  int ViewWidth() const override { return Check(), 1000; }
  int32_t ViewScrollAndSetLocator(int32_t pixels, int64_t sample) override {
    Check();
    ++scrolls;
    first += int64_t(pixels) * count / 1000;
    locator = sample;
    return pixels;
  }
  void ViewInvalidateSamples(int64_t from, int64_t to) override {
    Check();
    ++invalidations;
    invalidFrom = std::min(invalidFrom, from);
    invalidTo = std::max(invalidTo, to);
  }
  void ViewRepaintPending() override { Check(); }
};

class WaveEditorStreamTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "tests_audio";
      static char* argv[] = {name, nullptr};
      static QCoreApplication app(argc, argv);
    }
  }
  void SetUp() override {
    platform::SetTimeSourceForTests(&EditorTestTick);
    input = folder.File("input.wav");
    devices = std::make_unique<TWaveStreamDevices>(clock, folder.File("output.wav"), input);
  }
  void TearDown() override {
    EXPECT_EQ(view.foreignCalls.load(), 0) << "the view was touched off the user-interface thread";
    stream.reset();
    file.reset();
    devices.reset();
    platform::SetTimeSourceForTests(nullptr);
  }
  // Periods of 10 ms, each followed by the editor's refresh.
  void Step(int periods) {
    for (int i = 0; i < periods; ++i) {
      ASSERT_TRUE(devices->PlayPeriod());
      QCoreApplication::processEvents();
      stream->TrackPosition();
    }
  }
  // A stereo file whose frame i holds (i, -i) in 16 bits.
  void Open(int32_t frames, uint32_t rate = 44100) {
    TWaveContent w;
    w.rate = rate;
    w.samples = Ramp(frames, 2);
    const std::string name = WriteWave(folder.File("edit.wav"), w).string();
    file = std::make_unique<TWaveDatei>(nullptr);
    file->Open(name);
    ASSERT_TRUE(file->IsOpen());
    view.fileFrames = frames;
    view.count = frames;
    stream = std::make_unique<TWaveEditorStream>();
    stream->Player().SetBlockSizeMS(100);  // 4410 frames
    stream->Player().SetDevID(1);
    stream->Recorder().SetDevID(1);
    stream->ShowLevels = [this](int32_t l, int32_t r) {
      view.Check();
      lastLevel = std::max(l, r);
    };
    stream->SetActive(&view, file.get());
    stream->OpenStreamForActiveFile();
  }
  // The left channel of frames handed out by one feed of a block of frames.
  std::vector<int16_t> Feed(int32_t frames, bool* loop = nullptr) {
    std::vector<int16_t> buffer(size_t(frames) * 2, int16_t(-1));
    int32_t samples = 0, bytes = 0;
    bool loopen = false;
    stream->FeedPlayback(&stream->Player(), buffer.data(), frames * 4, samples, bytes, loopen);
    if (loop) *loop = loopen;
    std::vector<int16_t> left;
    for (int32_t i = 0; i < samples; ++i) left.push_back(buffer[size_t(i) * 2]);
    return left;
  }

  TAudioTestFolder folder;
  fs::path input;
  std::shared_ptr<TManualSoundClock> clock = std::make_shared<TManualSoundClock>();
  std::unique_ptr<TWaveStreamDevices> devices;
  std::unique_ptr<TWaveDatei> file;
  std::unique_ptr<TWaveEditorStream> stream;
  TFakeEditorView view;
  int32_t lastLevel = 0;
};

TEST_F(WaveEditorStreamTest, TheFeedReadsEachModesFrames) {
  Open(20000);
  view.start = 1000;
  view.stop = 1500;
  struct TCase {
    const char* name;
    uint8_t mode;
    int64_t from;
    int32_t block;
    std::vector<int16_t> firstFrames;
    size_t count;
    bool loop;
  };
  const std::vector<TCase> cases = {
      {"normal", TWaveEditorStream::pmNormal, 0, 4410, {0, 1, 2}, 4410, false},
      {"normal at the end", TWaveEditorStream::pmNormal, 19000, 4410, {int16_t(19000)}, 1000, false},
      {"loop: up to the range start", TWaveEditorStream::pmLoop, 0, 4410, {0, 1}, 1000, false},
      {"loop: the range fits a block", TWaveEditorStream::pmLoop, 1000, 4410, {1000, 1001}, 500, true},
      {"loop: a range longer than the block", TWaveEditorStream::pmLoop, 1000, 200, {1000}, 200, false},
      {"exclude at the range start skips it", TWaveEditorStream::pmExclude, 1000, 4410, {1501, 1502}, 4410, false},
      {"exclude before the range", TWaveEditorStream::pmExclude, 900, 200, {900}, 200, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    stream->SetPlayMode(c.mode);
    stream->SetActive(&view, file.get());
    stream->SetStartPositions(c.from);
    bool loop = false;
    const std::vector<int16_t> left = Feed(c.block, &loop);
    ASSERT_EQ(left.size(), c.count);
    EXPECT_TRUE(std::equal(c.firstFrames.begin(), c.firstFrames.end(), left.begin()));
    EXPECT_EQ(loop, c.loop);
  }
  // Exclude skips E + 1 - S samples.
  stream->SetPlayMode(TWaveEditorStream::pmExclude);
  stream->SetStartPositions(990);
  const std::vector<int16_t> left = Feed(20);
  EXPECT_EQ(left[9], 999);
  EXPECT_EQ(left[10], 1501);
  EXPECT_EQ(stream->GetBufferPos(), 1511);
}

TEST_F(WaveEditorStreamTest, NormalPlaybackShowsThePlayedFramesAndEndsWithTheLocatorAtZero) {
  Open(10000);
  stream->Start();
  bool sawMiddle = false;
  for (int i = 0; i < 100 && stream->Player().GetStatus() == msPlaying; ++i) {
    Step(1);
    if (stream->Player().GetStatus() != msPlaying) break;
    EXPECT_EQ(view.locator, std::min<int64_t>(stream->Player().GetPosition(), 10000));
    sawMiddle = sawMiddle || (view.locator > 0 && view.locator < 10000);
  }
  EXPECT_TRUE(sawMiddle);
  EXPECT_NE(stream->Player().GetStatus(), msPlaying);
  EXPECT_EQ(view.locator, 0);
}

TEST_F(WaveEditorStreamTest, ALoopLongerThanABlockRestartsAtTheRangeStart) {
  Open(44100);
  view.start = 1000;
  view.stop = 10000;
  view.locator = 1000;
  stream->SetPlayMode(TWaveEditorStream::pmLoop);
  stream->Start();
  int wraps = 0;
  int64_t last = 1000;
  for (int i = 0; i < 100; ++i) {
    Step(1);
    ASSERT_GE(view.locator, 1000);
    ASSERT_LE(view.locator, 10000);
    if (view.locator < last) ++wraps;
    last = view.locator;
  }
  EXPECT_GE(wraps, 2) << "a second is more than four passes of 9000 frames";
  EXPECT_EQ(stream->Player().GetStatus(), msPlaying);
}

TEST_F(WaveEditorStreamTest, AShortLoopRepeatsOneBlockWrapsTheShownPositionAndRestartsOnARangeChange) {
  Open(44100);
  view.start = 1000;
  view.stop = 2000;
  view.locator = 1000;
  stream->SetPlayMode(TWaveEditorStream::pmLoop);
  stream->Start();
  EXPECT_TRUE(stream->Player().IsLooping());
  for (int i = 0; i < 30; ++i) {
    Step(1);
    ASSERT_GE(view.locator, 1000);
    ASSERT_LT(view.locator, 2000);
  }
  const uint32_t before = stream->Player().StreamNumber();
  view.stop = 3000;
  stream->RestartLoopIfPlaying();
  EXPECT_EQ(stream->Player().GetStatus(), msPlaying);
  EXPECT_NE(stream->Player().StreamNumber(), before) << "a new stream";
  // The device counted every repeat: past the range end, so the range start again.
  EXPECT_EQ(stream->GetPlayStartPos(), 1000);
  EXPECT_TRUE(stream->Player().IsLooping());
  Step(5);
  EXPECT_GE(view.locator, 1000);
  EXPECT_LT(view.locator, 3000);
}

TEST_F(WaveEditorStreamTest, ExcludeFromTheRangeStartSkipsItAtOnce) {
  Open(44100);
  view.start = 1000;
  view.stop = 30000;
  view.locator = 1000;
  stream->SetPlayMode(TWaveEditorStream::pmExclude);
  stream->Start();
  Step(2);
  EXPECT_GT(view.locator, 30000);
  EXPECT_EQ(view.locator, int64_t(stream->Player().GetPosition()) + stream->GetPlayStartPos());
}

TEST_F(WaveEditorStreamTest, TheLocatorJumpsWhileDraggedAndStepsByMilliseconds) {
  Open(44100, 48000);
  stream->Start();
  Step(3);
  view.locator = 20000;
  stream->RestartPlaybackAtLocator();
  EXPECT_EQ(stream->GetPlayStartPos(), 20000);
  EXPECT_EQ(stream->Player().GetStatus(), msPlaying);
  Step(1);
  EXPECT_GT(view.locator, 20000);

  view.fileFrames = INT32_MAX;
  stream->Stop(false);
  view.locator = 0;
  stream->MoveLocatorByMS(60000);
  EXPECT_EQ(view.locator, 60 * 48000);
}

TEST_F(WaveEditorStreamTest, ARecordingAtTheEndAppendsTheInputAndScrollsAfterASecond) {
  constexpr int32_t inputFrames = 66150;  // 1.5 s
  TWaveContent in;
  for (int32_t i = 0; i < inputFrames; ++i) {
    in.samples.push_back(int16_t(i % 30000 + 1));
    in.samples.push_back(int16_t(-(i % 30000 + 1)));
  }
  WriteWave(input, in);
  Open(1000);
  view.locator = 1000;
  stream->SetScrollMode(TWaveEditorStream::smSoft);
  stream->SetRecordMode(true);
  stream->Start();
  ASSERT_EQ(stream->Recorder().GetStatus(), msRecording);
  bool waited = false;
  int64_t lengthAtFirstScroll = -1;
  for (int i = 0; i < 170; ++i) {
    Step(1);
    waited = waited || stream->RecordScrollWaiting();
    if (view.scrolls > 0 && lengthAtFirstScroll < 0) lengthAtFirstScroll = file->GetLengthMS();
  }
  stream->Stop(true);
  EXPECT_TRUE(waited);
  EXPECT_GE(lengthAtFirstScroll, 1000);
  EXPECT_EQ(view.countSets, 1) << "the whole file is shown once";
  EXPECT_GT(view.scrolls, 10);
  EXPECT_GT(view.invalidations, 0);
  EXPECT_EQ(view.invalidFrom, 1000);

  ASSERT_GE(file->GetSampleCount(), 1000 + inputFrames);
  std::vector<int16_t> got(size_t(inputFrames + 1000) * 2);
  ASSERT_EQ(file->ReadFrames(1000, inputFrames + 1000, int32_t(got.size() * 2), got.data()),
            std::min<int32_t>(inputFrames + 1000, file->GetSampleCount() - 1000));
  EXPECT_TRUE(std::equal(in.samples.begin(), in.samples.end(), got.begin())) << "the input's frames, in order";
  EXPECT_TRUE(std::all_of(got.begin() + ptrdiff_t(in.samples.size()),
                          got.begin() + ptrdiff_t(std::min<size_t>(got.size(), (file->GetSampleCount() - 1000) * 2)),
                          [](int16_t v) { return v == 0; }));
  std::vector<int16_t> head(2000);
  file->ReadFrames(0, 1000, 4000, head.data());
  EXPECT_EQ(head[2 * 999], 999) << "the old frames stay";
}

}  // namespace
}  // namespace audiotest
