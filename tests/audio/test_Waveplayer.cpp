// The wave editor's player and recorder on the null and WAV-file devices: the devices'
// clock and the master tick are in the test's hand, stream ends arrive as queued calls.
#include "audio/Waveplayer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "audio/AudioTestSupport.h"
#include "audio/DirectSound_Manager.h"
#include "audio/SoundTestClock.h"
#include "audio/WaveRecorder.h"
#include "platform/PlatformTime.h"

namespace audiotest {
namespace {

using namespace std::chrono_literals;
using platform::WAVE_MAPPER;

// Process-wide, so the value carries over from one test to the next; tests compare differences and
// don't rely on the starting 100000.
std::atomic<uint32_t> gStreamTick{100000};
std::atomic<uint32_t> gStreamTickStep{0};
// Returns the tick as it was before the step is added. With step 0 time stands still. With step
// 50, successive reads give 100000, 100050, 100100, so a loop that polls the tick reaches its
// time-out without real waiting.
uint32_t StreamTestTick() { return gStreamTick.fetch_add(gStreamTickStep.load()); }

class WaveStreamTest : public ::testing::Test {
 protected:
  // Queued stream ends need an application object to be delivered. One is created only if the
  // process has none yet. Qt keeps references to argc and argv, so they are static like the
  // application itself.
  static void SetUpTestSuite() {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "tests_audio";
      static char* argv[] = {name, nullptr};
      static QCoreApplication app(argc, argv);
    }
  }
  // The time source goes in before the manager and the data threads exist, so they see test time
  // from their first reading. The step is reset here because an earlier test may have left it
  // running.
  void SetUp() override {
    platform::SetTimeSourceForTests(&StreamTestTick);
    gStreamTickStep.store(0);
    input = folder.File("input.wav");
    platform::TSoundDeviceOptions options;
    // Without sound cards the device numbers are fixed: 0 is the null device and 1 the WAV file,
    // for output and input alike. The tests rely on these numbers.
    options.UseSoundCards = false;
    options.Clock = clock;
    options.WavFile = folder.File("output.wav");
    options.WavInputFile = input;
    manager = std::make_unique<TDirectSoundManager>(options);
    TWaveplayer::StartDataThread();
    TWaveRecorder::StartDataThread();
  }
  // Player and recorder go first, while their data threads and the manager still exist. The real
  // time source comes back last, when nothing built on the test tick is left.
  void TearDown() override {
    player.reset();
    recorder.reset();
    TWaveplayer::StopDataThread();
    TWaveRecorder::StopDataThread();
    manager.reset();
    platform::SetTimeSourceForTests(nullptr);
  }
  // A data thread that doesn't exist counts as idle, so waiting also ends when the threads have
  // been stopped.
  static bool DataThreadsIdle() {
    return (!TWaveplayer::DataThread() || TWaveplayer::DataThread()->Idle()) &&
           (!TWaveRecorder::DataThread() || TWaveRecorder::DataThread()->Idle());
  }
  // Plays periods of 10 ms; the outputs and the data threads catch up after each.
  void Step(int periods) {
    // A failed assertion here leaves Step only; the calling test runs on, already marked as
    // failed.
    for (int i = 0; i < periods; ++i) {
      ASSERT_TRUE(clock->Advance(10ms));
      ASSERT_TRUE(WaitUntil([] { return platform::WaveOutputsSettled() && DataThreadsIdle(); }));
    }
    // Queued stream ends are delivered here, once after all periods and not after each one. After
    // Step(20) an end from the second period is therefore handled only when 200 ms have been
    // played.
    QCoreApplication::processEvents();
  }
  // A player whose owner hands out frames counting from 1 until frames run out.
  TWaveplayer& MakePlayer(uint32_t device, int64_t frames) {
    // May be called repeatedly in one test: the previous player is destroyed, but nextFrame, fills
    // and stops go on counting.
    player = std::make_unique<TWaveplayer>();
    // Set before Open because the block setters work only on a closed stream. 100 ms at 44100 Hz,
    // stereo, 16 bits is 4410 frames or 17640 bytes, the figures the tests calculate with.
    player->SetBlockSizeMS(100);
    player->Open(device, 2, 44100);
    framesLeft = frames;
    player->FillWaveDataBlockProc = [this](TWaveplayer*, void* data, int32_t size, int32_t& samples, int32_t& bytes,
                                           bool& loop) {
      // Four bytes make a stereo frame. With fewer frames left than fit, the block is short; with
      // none left, samples and bytes become 0, which is the answer that ends a stream.
      const int32_t n = int32_t(std::min<int64_t>(size / 4, framesLeft.load()));
      auto* s = static_cast<int16_t*>(data);
      for (int32_t i = 0; i < n; ++i, ++nextFrame) {
        // The frame number is split over both channels: the low 15 bits left, the rest right.
        // Frame 40000 becomes 7232 and 1. Counting starts at 1, so no frame is zero in both
        // channels and silence can be told from data.
        s[2 * i] = int16_t(nextFrame & 0x7FFF);
        s[2 * i + 1] = int16_t(nextFrame >> 15);
      }
      framesLeft -= n;
      samples = n;
      bytes = n * 4;
      // The exchange clears the request, so just one block per request is marked as looping.
      loop = loopNext.exchange(false);
      ++fills;
    };
    player->OnStopPlaying = [this] { ++stops; };
    return *player;
  }

  TAudioTestFolder folder;
  fs::path input;
  std::shared_ptr<TManualSoundClock> clock = std::make_shared<TManualSoundClock>();
  std::unique_ptr<TDirectSoundManager> manager;
  std::unique_ptr<TWaveplayer> player;
  std::unique_ptr<TWaveRecorder> recorder;
  std::atomic<int64_t> framesLeft{0};
  int64_t nextFrame = 1;
  std::atomic<bool> loopNext{false};
  std::atomic<int> fills{0};
  int stops = 0;
};

TEST_F(WaveStreamTest, BlockSettersFollowTheirRulesOnlyWhileClosed) {
  struct TCase {
    const char* name;
    bool recorder;
    std::function<void(TWaveStreamObject&)> set;
    int32_t blocks, size, ms;
  };
  // The sizes follow from 176.4 bytes per ms and a limit of 1 MiB (1048576 bytes) for all blocks
  // together. 500 ms gives 88200 bytes; 20 blocks leave 1048576 / 20 = 52428 bytes each, which
  // reads back as 297 ms. Three blocks allow 349525 bytes or 1981 ms. In byte mode the
  // milliseconds read 0.
  const std::vector<TCase> cases = {
      {"player defaults", false, [](TWaveStreamObject&) {}, 3, 88200, 500},
      {"recorder defaults", true, [](TWaveStreamObject&) {}, 20, 44100, 100},
      {"20 player blocks pass 1 MiB", false, [](TWaveStreamObject& o) { o.SetBlockAnzahl(20); }, 20, 52428, 297},
      {"player blocks clamped", false, [](TWaveStreamObject& o) { o.SetBlockAnzahl(1); }, 3, 88200, 500},
      {"recorder blocks clamped", true, [](TWaveStreamObject& o) { o.SetBlockAnzahl(31); }, 30, 34952, 198},
      {"player 0 ms gives 50", false, [](TWaveStreamObject& o) { o.SetBlockSizeMS(0); }, 3, 8820, 50},
      {"player below 0 is byte mode", false, [](TWaveStreamObject& o) { o.SetBlockSizeMS(-1); }, 3, 4800, 0},
      {"recorder 0 is byte mode", true, [](TWaveStreamObject& o) { o.SetBlockSizeMS(0); }, 20, 4800, 0},
      {"recorder 1 ms gives 50", true, [](TWaveStreamObject& o) { o.SetBlockSizeMS(1); }, 20, 8820, 50},
      {"player ms capped", false, [](TWaveStreamObject& o) { o.SetBlockSizeMS(9000); }, 3, 349525, 1981},
      {"recorder ms capped", true, [](TWaveStreamObject& o) { o.SetBlockSizeMS(900); }, 20, 52428, 297},
      {"bytes ignored in ms mode", false, [](TWaveStreamObject& o) { o.SetBlockSize(10000); }, 3, 88200, 500},
      {"bytes in byte mode", true,
       [](TWaveStreamObject& o) {
         // Byte mode has to come first, since SetBlockSize is ignored while milliseconds are in
         // force. With 20 blocks the shared 1 MiB limit decides the result.
         o.SetBlockSizeMS(0);
         o.SetBlockSize(250000);
       },
       20, 52428, 0},
      {"recorder byte sizes clamped", true,
       [](TWaveStreamObject& o) {
         // With only three blocks the 1 MiB limit would allow 349525 bytes, so the recorder's own
         // limit of 192000 bytes per block shows here.
         o.SetBlockSizeMS(0);
         o.SetBlockAnzahl(3);
         o.SetBlockSize(250000);
       },
       3, 192000, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TWaveStreamObject> o;
    if (c.recorder)
      o = std::make_unique<TWaveRecorder>();
    else
      o = std::make_unique<TWaveplayer>();
    c.set(*o);
    EXPECT_EQ(o->GetBlockAnzahl(), c.blocks);
    EXPECT_EQ(o->GetBlockSize(), c.size);
    EXPECT_EQ(o->GetBlockSizeMS(), c.ms);
  }
  // Not closed: nothing changes.
  TWaveplayer& p = MakePlayer(0, 1 << 30);
  // Pausing takes the player out of msClosed, the state the setters require. The three calls below
  // use values that would be accepted on a closed player, so a change would be visible.
  p.SetStatus(msPaused);
  ASSERT_EQ(p.GetStatus(), msPaused);
  p.SetBlockAnzahl(10);
  p.SetBlockSizeMS(50);
  p.SetBlockSize(9000);
  EXPECT_EQ(p.GetBlockAnzahl(), 3);
  EXPECT_EQ(p.GetBlockSize(), 17640);
  EXPECT_EQ(p.GetBlockSizeMS(), 100);
  // Open keeps the byte size of the format the milliseconds were set for.
  p.SetStatus(msClosed);
  // 100 ms of mono at 22050 Hz would be 4410 bytes; the size stays at the 17640 bytes calculated
  // for stereo at 44100 Hz.
  EXPECT_TRUE(p.Open(0, 1, 22050));
  EXPECT_EQ(p.GetBlockSize(), 17640);
  EXPECT_FALSE(p.Open(0, 3, 22050));
  EXPECT_FALSE(p.Open(0, 2, 100001));
}

TEST_F(WaveStreamTest, DescriptionsNameTheDeviceOrSayWhyThereIsNone) {
  struct TCase {
    bool recorder;
    uint32_t device;
    bool opens;
    const char* text;
  } cases[] = {
      {false, 1, true, "device 1: WAV file output"},
      {true, 1, true, "device 1: WAV file input"},
      {false, WAVE_MAPPER, true, "device -1: Default device (Null output)"},
      {true, 2, false, "no device 2: illegal ID"},
      {false, TWaveplayer::UnusedDevice, true, "no device assigned."},
      {true, TWaveplayer::UnusedDevice, false, "no device 4294967294: illegal ID"},
  };
  // The same reserved number gives different results: the player accepts UnusedDevice as "no
  // device", while the recorder treats it as an ordinary number, 4294967294, and refuses it.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<TWaveStreamObject> o;
    if (c.recorder)
      o = std::make_unique<TWaveRecorder>();
    else
      o = std::make_unique<TWaveplayer>();
    EXPECT_EQ(o->Open(c.device, 2, 44100), c.opens);
    EXPECT_EQ(o->GetDeviceDescription(), c.text);
  }
  // An unused player takes every status and makes no sound.
  TWaveplayer unused;
  unused.Open(TWaveplayer::UnusedDevice, 2, 44100);
  EXPECT_EQ(unused.GetDeviceCaps().ProductName, "waveplayer unused");
  unused.SetStatus(msPlaying);
  EXPECT_EQ(unused.GetStatus(), msPlaying);
  EXPECT_EQ(platform::WaveHandlesOpen(), 0);
  unused.SetStatus(msStopped);
}

TEST_F(WaveStreamTest, AnOwnerAnsweringNothingEndsEachStreamWithOneStopEvent) {
  // With no frames at all, each of the three blocks filled at the start gets an empty answer, so
  // three ends could be reported for one stream.
  TWaveplayer& p = MakePlayer(0, 0);
  for (int stream = 1; stream <= 2; ++stream) {
    p.SetStatus(msPlaying);
    EXPECT_EQ(p.GetStatus(), msPlaying);
    QCoreApplication::processEvents();
    // Gives a surplus stop event time to arrive before the count is checked. The second pass shows
    // that the next stream reports its own end again.
    Step(2);
    EXPECT_EQ(stops, stream) << "three primed blocks found the queue empty, one event";
    p.SetStatus(msStopped);
  }
}

TEST_F(WaveStreamTest, AStaleStreamEndDoesNotStopTheNextStream) {
  TWaveplayer& p = MakePlayer(0, 0);
  p.SetStatus(msPlaying);  // ends at once: its end is queued
  // No events are processed between the first start and the second, so the first stream's end is
  // still in the queue when the new stream is already playing.
  p.SetStatus(msStopped);
  framesLeft = 1 << 30;
  p.SetStatus(msPlaying);
  QCoreApplication::processEvents();
  Step(5);
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(p.GetStatus(), msPlaying);
  EXPECT_GT(p.GetPosition(), 0u);
}

TEST_F(WaveStreamTest, APlayedStreamDrainsAndALoopRepeatsUntilTheStopBreaksIt) {
  // 13330 frames: three full blocks and a fourth with 100 frames, about 302 ms in all. The 450 ms
  // stepped below are enough to drain them.
  TWaveplayer& p = MakePlayer(1, 3 * 4410 + 100);
  p.SetStatus(msPlaying);
  EXPECT_EQ(p.QueuedBlocks(), 3);
  EXPECT_EQ(p.MinQueuedBlocks(), 3);
  Step(45);
  EXPECT_EQ(stops, 1);
  // Read before the stop. The position counts the frames handed out, so the unused rest of the
  // short fourth block adds nothing.
  EXPECT_EQ(p.GetPosition(), uint32_t(3 * 4410 + 100));
  p.SetStatus(msStopped);

  framesLeft = 1 << 30;
  // Must be set before the start, because SetStatus fills the first blocks itself; the first of
  // them then takes the loop mark.
  loopNext = true;
  p.SetStatus(msPlaying);
  EXPECT_TRUE(p.IsLooping());
  Step(30);
  EXPECT_EQ(p.QueuedBlocks(), 3) << "the looping block keeps the queue from moving";
  p.SetStatus(msStopped);
  EXPECT_EQ(p.GetStatus(), msStopped);
  // A stop keeps the device open, so one handle remains; closing is left to the close timer or to
  // a new format, as below.
  EXPECT_EQ(platform::WaveOutHandlesOn(manager->GetDevice(1)), 1);
  // Another format closes the device, also while it streams.
  p.SetStatus(msPlaying);
  Step(2);
  EXPECT_TRUE(p.Open(1, 1, 22050));
  EXPECT_EQ(p.GetStatus(), msClosed);
  EXPECT_EQ(platform::WaveOutHandlesOn(manager->GetDevice(1)), 0);
}

TEST_F(WaveStreamTest, TheCloseTimerClosesHalfASecondAfterAStopUnlessStreamingAgain) {
  struct TCase {
    const char* name;
    TMediaStatus between;  // asked 100 ms after the stop
    TMediaStatus after;
  } cases[] = {{"stopped", msStopped, msClosed}, {"paused again", msPaused, msPaused}, {"played again", msPlaying, msPlaying}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TWaveplayer& p = MakePlayer(0, 1 << 30);
    p.SetStatus(msPlaying);
    p.SetStatus(msStopped);
    EXPECT_TRUE(p.CloseTimerActive());
    // The steps add up to the limit: 100 + 399 = 499 ms must not close the player yet, and one
    // more makes exactly 500, which must. The test calls the timer's tick itself, so no real time
    // passes.
    gStreamTick += 100;
    if (c.between != msStopped) p.SetStatus(c.between);
    gStreamTick += 399;
    p.CloseTimerTick();
    EXPECT_NE(p.GetStatus(), msClosed) << "not before 500 ms";
    gStreamTick += 1;
    p.CloseTimerTick();
    EXPECT_EQ(p.GetStatus(), c.after);
    p.SetStatus(msClosed);
  }
}

TEST_F(WaveStreamTest, ADeviceThatKeepsItsBlocksEndsBothStopWaitsAfterOneSecond) {
  // Without data threads no returned block is taken back: every header stays done.
  TWaveplayer::StopDataThread();
  TWaveRecorder::StopDataThread();
  TWaveplayer& p = MakePlayer(0, 1 << 30);
  recorder = std::make_unique<TWaveRecorder>();
  recorder->SetBlockSizeMS(0);
  recorder->SetBlockAnzahl(3);
  ASSERT_TRUE(recorder->Open(0, 2, 44100));
  p.SetStatus(msPlaying);
  recorder->SetStatus(msRecording);
  ASSERT_EQ(recorder->GetStatus(), msRecording);
  for (TWaveStreamObject* o : std::initializer_list<TWaveStreamObject*>{&p, recorder.get()}) {
    // From here each reading of the tick moves it by 50 ms, so a wait of one second ends after
    // about 20 readings although no block comes back.
    gStreamTickStep = 50;
    const uint32_t start = gStreamTick.load();
    if (o == &p)
      p.SetStatus(msStopped);
    else
      recorder->SetStatus(msStopped);
    gStreamTickStep = 0;
    EXPECT_EQ(o->GetStatus(), msStopped);
    // The test's own load() doesn't move the tick, so the difference comes from the readings made
    // during the stop. The 200 ms margin above allows a few extra readings.
    EXPECT_GE(gStreamTick.load() - start, TWaveStreamObject::StopWaitMs);
    EXPECT_LT(gStreamTick.load() - start, TWaveStreamObject::StopWaitMs + 200);
  }
}

TEST_F(WaveStreamTest, TheRecordersFlushesAreTheInputsFramesAndPausedBlocksGoElsewhereUncounted) {
  std::vector<int16_t> file;
  // Left counts up from 1 and right is its negative, so each frame is unique and non-zero; a lost,
  // repeated or swapped block would show in the comparison.
  for (int32_t i = 0; i < 6000; ++i) {
    file.push_back(int16_t(i + 1));
    file.push_back(int16_t(-(i + 1)));
  }
  // The manager already knows this path from SetUp; the file itself only has to exist before the
  // recorder opens device 1.
  WriteWave(input, [&] {
    TWaveContent w;
    w.samples = file;
    return w;
  }());
  recorder = std::make_unique<TWaveRecorder>();
  // Switches to byte mode first, otherwise the 4800 bytes set below would be ignored.
  recorder->SetBlockSizeMS(0);
  recorder->SetBlockAnzahl(5);
  recorder->SetBlockSize(4800);  // 1200 frames
  ASSERT_TRUE(recorder->Open(1, 2, 44100));
  std::vector<int16_t> flushed, paused;
  recorder->FlushWaveDataBlockProc = [&](TWaveRecorder*, void* data, int32_t& size) {
    const auto* s = static_cast<const int16_t*>(data);
    // The size is in bytes, two per sample. Leaving it unchanged keeps the stream going; setting
    // it to 0 would end it.
    flushed.insert(flushed.end(), s, s + size / 2);
  };
  recorder->PausedWaveDataBlockProc = [&](TWaveRecorder*, void* data, int32_t& size) {
    const auto* s = static_cast<const int16_t*>(data);
    paused.insert(paused.end(), s, s + size / 2);
  };
  int stopped = 0;
  recorder->OnStopRecording = [&] { ++stopped; };
  recorder->SetStatus(msPaused);
  EXPECT_EQ(recorder->QueuedBlocks(), 5);
  Step(6);  // 2646 frames: two paused blocks
  EXPECT_EQ(paused.size(), 2u * 2400);
  EXPECT_EQ(recorder->QueuedBlocks(), 5) << "paused blocks are not counted";
  recorder->SetStatus(msRecording);
  // Another 8820 frames, 11466 together with the paused part. That is more than the 6000 in the
  // file, so the recording runs on into silence.
  Step(20);
  recorder->SetStatus(msStopped);
  // Joining the paused and the flushed blocks shows that the change from paused to recording loses
  // and repeats no frame.
  std::vector<int16_t> all = paused;
  all.insert(all.end(), flushed.begin(), flushed.end());
  ASSERT_GE(all.size(), file.size());
  EXPECT_TRUE(std::equal(file.begin(), file.end(), all.begin())) << "whole and in order";
  EXPECT_TRUE(std::all_of(all.begin() + ptrdiff_t(file.size()), all.end(), [](int16_t v) { return v == 0; }));
  EXPECT_EQ(stopped, 0);
}

TEST_F(WaveStreamTest, ARecorderOwnerAnsweringNothingEndsTheStreamOnce) {
  recorder = std::make_unique<TWaveRecorder>();
  recorder->SetBlockSizeMS(0);
  recorder->SetBlockAnzahl(3);
  ASSERT_TRUE(recorder->Open(0, 2, 44100));
  recorder->FlushWaveDataBlockProc = [](TWaveRecorder*, void*, int32_t& size) { size = 0; };
  int stopped = 0;
  // The stop event runs under the state lock and may change the status itself.
  recorder->OnStopRecording = [&] {
    ++stopped;
    recorder->SetStatus(msStopped);
  };
  recorder->SetStatus(msRecording);
  // 8820 frames fill seven blocks of 1200, so the owner has several chances to answer with
  // nothing, yet only one stop event may come.
  Step(20);
  EXPECT_EQ(stopped, 1);
  EXPECT_EQ(recorder->GetStatus(), msStopped);
}

// The owner's loop: each stream end starts the next stream from the stop event.
TEST_F(WaveStreamTest, AStopEventThatRestartsPlaysOneStreamPerEnd) {
  TWaveplayer& p = MakePlayer(0, 2 * 4410);
  p.OnStopPlaying = [&] {
    ++stops;
    p.SetStatus(msStopped);
    if (stops < 3) {
      // Refilled before the start, because SetStatus asks for the first blocks at once and would
      // otherwise find no frames.
      framesLeft = 2 * 4410;
      p.SetStatus(msPlaying);
    }
  };
  p.SetStatus(msPlaying);
  // Events are delivered at the end of each Step, so a restart happens at most every 100 ms. The
  // bound of 12 keeps the test finite if an end fails to arrive.
  for (int i = 0; i < 12 && stops < 3; ++i) Step(10);
  EXPECT_EQ(stops, 3);
  // At the start three blocks are asked for: two full, one empty. Each of the two full ones is
  // asked for again after playing and gets nothing, which makes five calls per stream and 15 in
  // all.
  EXPECT_EQ(fills.load(), 3 * (2 + 3)) << "each stream: two blocks of frames, then three answers of none";
}

// The editor stops a paused show before it takes a device a show player holds.
TEST_F(WaveStreamTest, OnlyADeviceAShowPlayerHoldsCountsAsHeld) {
  TDirectSoundStreamPlayer show(*manager, 0, "WavePlayer0_ForWaveMixer");
  show.SetFillFunction([](void* buffer, int32_t bytes, bool, bool, bool) {
    std::memset(buffer, 0, size_t(bytes));
    return true;
  });
  show.SetDevice(0);
  // Paused is enough to hold the device; the player needn't be sounding.
  show.SetState(wpsPaused);
  ASSERT_TRUE(show.HasBuffer());
  ASSERT_EQ(show.PlayingDevice(), 0);
  EXPECT_TRUE(manager->HoldsPlayer(0));
  EXPECT_TRUE(manager->HoldsPlayer(-1));
  EXPECT_FALSE(manager->HoldsPlayer(1));
  show.SetState(wpsStopped);
  // The device counts as free once the player is stopped and its buffer released, and is asked
  // about only after both.
  show.ReleaseBuffer();
  EXPECT_FALSE(manager->HoldsPlayer(0));
}

// PortAudio on a private ALSA setup whose default device writes what it plays to one file
// and captures from another. That device takes and gives frames as fast as asked, so the
// player's primed blocks and the recorder's first blocks are what arrive whole and in order.
TEST_F(WaveStreamTest, PortAudioPlaysAndRecordsThroughTheDefaultAlsaDevice) {
  const fs::path config = folder.File("asound.conf");
  const fs::path played = folder.File("played.raw");
  const fs::path capture = folder.File("capture.raw");
  std::vector<int16_t> source;
  for (int32_t i = 0; i < 20000; ++i) {
    source.push_back(int16_t((i + 1) & 0x7FFF));
    source.push_back(int16_t((i + 1) >> 15));
  }
  // The temporary stream closes at the end of the statement, so the capture file is complete
  // before ALSA opens it.
  std::ofstream(capture, std::ios::binary).write(reinterpret_cast<const char*>(source.data()),
                                                 std::streamsize(source.size() * 2));
  {
    std::ofstream out(config);
    out << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" << played.string() << "\"\n  infile \""
        << capture.string() << "\"\n  format \"raw\"\n}\n";
  }
  // Must be set before the new manager is built, so that PortAudio finds the private default
  // device. The system's own configuration is read first, and the "!" in the private file replaces
  // its default.
  setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + config.string()).c_str(), 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
  platform::TSoundDeviceOptions options;
  options.Clock = clock;
  // Destroys the old manager before the new one is built; the assignment alone would let both
  // exist for a moment.
  manager.reset();
  manager = std::make_unique<TDirectSoundManager>(options);
  const auto find = [](bool output) {
    for (uint32_t d = 0; d < (output ? platform::WaveOutGetNumDevs() : platform::WaveInGetNumDevs()); ++d) {
      platform::TWaveCaps caps;
      // A non-zero result means the capabilities couldn't be read, so that device is passed over.
      // WAVE_MAPPER serves as the "not found" answer.
      if (output ? platform::WaveOutGetDevCaps(d, caps) : platform::WaveInGetDevCaps(d, caps)) continue;
      if (caps.ProductName == "default") return d;
    }
    return WAVE_MAPPER;
  };
  const uint32_t out = find(true);
  const uint32_t in = find(false);
  if (out == WAVE_MAPPER || in == WAVE_MAPPER) GTEST_SKIP() << "PortAudio lists no ALSA default device here";

  TWaveplayer& p = MakePlayer(out, 3 * 1200);
  // MakePlayer has set 100 ms blocks. The player must be closed for the change to bytes, and 3 *
  // 1200 frames then fill exactly the three blocks queued at the start.
  p.SetStatus(msClosed);
  p.SetBlockSizeMS(-1);  // bytes: 4800, 1200 frames a block
  ASSERT_TRUE(p.Open(out, 2, 44100));
  p.SetStatus(msPlaying);
  ASSERT_EQ(p.GetStatus(), msPlaying);
  // The manual clock doesn't drive this device, so the test polls real events instead of using
  // Step.
  ASSERT_TRUE(WaitUntil([&] {
    QCoreApplication::processEvents();
    return stops == 1;
  })) << "the stream drained";
  p.SetStatus(msClosed);

  recorder = std::make_unique<TWaveRecorder>();
  ASSERT_TRUE(recorder->Open(in, 2, 44100));
  // The flushes come from another thread while the test checks the size, so both sides take this
  // lock.
  std::mutex lock;
  std::vector<int16_t> recorded;
  recorder->FlushWaveDataBlockProc = [&](TWaveRecorder*, void* data, int32_t& size) {
    std::lock_guard<std::mutex> guard(lock);
    const auto* s = static_cast<const int16_t*>(data);
    recorded.insert(recorded.end(), s, s + size / 2);
  };
  recorder->SetStatus(msRecording);
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> guard(lock);
    return recorded.size() >= source.size();
  }));
  // After closing, no more flushes arrive, and the code below reads the recording without the
  // lock.
  recorder->SetStatus(msClosed);
  // Everything holding the ALSA device is released before the played file is read, so that its
  // contents are complete.
  player.reset();
  recorder.reset();
  manager.reset();

  std::ifstream file(played, std::ios::binary);
  std::vector<int16_t> s;
  for (int16_t v; file.read(reinterpret_cast<char*>(&v), 2);) s.push_back(v);
  // Counts in samples, two per frame. Leading silence is skipped; this can't swallow data, because
  // the first real frame is 1 and 0.
  size_t first = 0;
  while (first + 1 < s.size() && s[first] == 0 && s[first + 1] == 0) first += 2;
  // 3600 frames are the three blocks of 1200, that is 7200 samples.
  ASSERT_GE(s.size() - first, size_t(2 * 3600));
  EXPECT_TRUE(std::equal(source.begin(), source.begin() + 2 * 3600, s.begin() + ptrdiff_t(first)))
      << "the primed blocks played whole and in order";
  size_t start = 0;
  while (start + 1 < recorded.size() && recorded[start] == 0 && recorded[start + 1] == 0) start += 2;
  ASSERT_GE(recorded.size() - start, size_t(2 * 3600));
  EXPECT_TRUE(std::equal(source.begin(), source.begin() + 2 * 3600, recorded.begin() + ptrdiff_t(start)))
      << "the captured frames arrive whole and in order";
}

}  // namespace
}  // namespace audiotest
