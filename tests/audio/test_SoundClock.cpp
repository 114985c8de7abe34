// The show on the audio clock: the engine, the mixer and the streaming players on the
// paced devices, one test clock driving the master tick and the devices together.
#include <gtest/gtest.h>

#include <map>

#include "audio/AudioTestSupport.h"
#include "audio/DirectSound_Manager.h"
#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/SoundTestClock.h"
#include "audio/Trackbounce.h"
#include "audio/WaveDatei.h"
#include "audio/WaveMixer.h"
#include "audio/Wave_Command.h"
#include "foundation/Program_Log.h"
#include "platform/PlatformTime.h"
#include "project/CommandTestSupport.h"
#include "project/GlobalMedia_Manager.h"
#include "support/EngineFakes.h"
#include "support/NullTimeline.h"

namespace audiotest {
namespace {

using namespace std::chrono_literals;
// Show times count units of 100 ns, so a second is 10,000,000 and a millisecond 10,000.
constexpr int64_t kSecond = 10000000;
constexpr int64_t kMs = 10000;

// The one master tick, read by the mixer and by the platform time source. It is atomic because a
// test moves it on while other threads may read it.
std::atomic<uint32_t> gTick{1000};
uint32_t TestTick() { return gTick.load(); }

// Runs the engine without its thread, so a test decides when each pass happens. Make builds the
// show and hands the sound manager and mixer to the engine; RunMs then moves clocks, tick and
// engine on in a fixed order.
class SoundClockTest : public ::testing::Test {
 protected:
  // The globals are set afresh here because they outlive a single test and would carry over its
  // tick and flags.
  void SetUp() override {
    gTick = 1000;
    ProgramClosing = false;
    ProgramStarted = false;
    platform::SetTimeSourceForTests(&TestTick);
    savedSink_ = SetLogLineSink([](const std::string&, bool) {});
    RegisterCommandClasses({&TWaveReferenceCommand::ClassDescriptor(), &TWaveVolumeCommand::ClassDescriptor()});
    GlobalWaveDateiManager = std::make_unique<TGlobalWaveDateiManager>();
  }
  void TearDown() override {
    // The order matters: the engine owns the mixer, which reads the store through a callback, so
    // it goes before the store. The wave manager goes after both. From here on sound_ and mixer_
    // point at nothing.
    engine.reset();
    store.reset();
    GlobalWaveDateiManager.reset();
    UnregisterCommandClasses();
    platform::SetTimeSourceForTests(nullptr);
    SetLogLineSink(savedSink_);
  }
  // A minute of a steady tone on address 0; players as the settings say.
  void Make(std::array<int32_t, WaveMixerPlayerCount> devices, bool secondAddressOnB = false,
            const std::function<void(int32_t frame, int16_t& left, int16_t& right)>& sample = {}) {
    TWaveContent tone;
    // 70 seconds, so that the longest run, 60 seconds, does not reach the end. The sign changes
    // every 50 frames, which makes a period of 100 frames, or 441 Hz.
    for (int i = 0; i < 44100 * 70; ++i) {
      int16_t l = int16_t(8000 * ((i / 50) % 2 ? 1 : -1)), r = l;
      // The callback gets both channels by reference and may replace the tone frame by frame.
      if (sample) sample(i, l, r);
      tone.samples.push_back(l);
      tone.samples.push_back(r);
    }
    const std::string file = WriteWave(folder.File("tone.wav"), tone).string();
    // Both commands play the same file from time 0, so two players can be compared frame by frame.
    for (int32_t a = 0; a < (secondAddressOnB ? 2 : 1); ++a) {
      auto* c = NewCommand<TWaveReferenceCommand>(store.get());
      c->SetAddress(a);
      c->SetStartTime(0);
      c->SetWaveFile(file);
      c->SetDuration(70 * kSecond);
      c->GetCommandList();
    }
    platform::TSoundDeviceOptions options;
    options.UseSoundCards = false;
    // The clocks are separate so that one device can run faster than the other. The tests use
    // index 0 for the null device on clockA and index 1 for the WAV file output on clockB.
    options.Clock = clockA;
    options.FileClock = clockB;
    options.WavFile = folder.File("capture.wav");
    auto sound = std::make_unique<TDirectSoundManager>(options);
    // The raw pointer stays good after the move below, since moving a unique_ptr changes the owner
    // and not the object.
    sound_ = sound.get();
    auto mixer = std::make_unique<TWaveMixer>(sound.get(), [] { return gTick.load(); }, [this] { return store.get(); });
    mixer_ = mixer.get();
    // Starting from the current settings keeps the values of the fields that are not set here.
    TWaveMixerSettings settings = mixer->CurrentSettings();
    settings.PlayerDevices = devices;
    settings.MasterGain = 1024;
    for (auto& t : settings.Tracks) t.Muted = false;
    // Address 0 goes to player 0 and address 1 to player 1, so with a second address each player
    // has its own command to play.
    settings.Tracks[0].WavePlayerNr = 0;
    settings.Tracks[1].WavePlayerNr = 1;
    mixer->ApplySettings(settings);
    TEngineOutputManagers m;
    m.DirectSound = std::move(sound);
    m.WaveMixer = std::move(mixer);
    engine = std::make_unique<TGlobalMediaManager>(false, std::move(m), /*runThread=*/false);
    engine->SetActiveMehrSpurControl(&timeline);
    // This has to wait until the engine exists, because the callback reads the engine's state.
    mixer_->SetEngineStateSource([this] { return engine->TransportState(); });
    engine->IdleTick(gTick);  // starts the engine, without its thread
    engine->RunPass(gTick);
  }
  // The cast is unchecked and relies on the mixer having made streaming players.
  TDirectSoundStreamPlayer& Player(int32_t p) { return *static_cast<TDirectSoundStreamPlayer*>(mixer_->GetWavePlayer(p)); }
  bool PlayersIdle() {
    for (int32_t p = 0; p < WaveMixerPlayerCount; ++p)
      if (!Player(p).Idle()) return false;
    return true;
  }
  // One millisecond: the devices' clocks, the engine pass, and every 20 ms the main
  // loop's idle tick.
  // clockB runs fast by the factor.
  void RunMs(int ms, double fastB = 1.0) {
    for (int i = 0; i < ms; ++i) {
      // A failed ASSERT leaves RunMs but not the test that called it, which goes on with its next
      // line.
      ASSERT_TRUE(clockA->Advance(1ms));
      bAhead_ += 1000000.0 * fastB;
      // A clock step takes whole nanoseconds, so the fraction cut off here stays in bAhead_ for
      // the next round. At a factor of 1.003 a step is about 1,003,000 ns, and rounding cannot add
      // up over a long run.
      const auto step = std::chrono::nanoseconds(int64_t(bAhead_));
      bAhead_ -= double(step.count());
      ASSERT_TRUE(clockB->Advance(step));
      // The players must have dealt with the new device time before the engine pass; otherwise the
      // position it reads would depend on thread timing.
      ASSERT_TRUE(WaitUntil([&] { return PlayersIdle(); }));
      engine->RunPass(++gTick);
      // The tick starts at 1000, so the first idle tick of a run comes at 1020.
      if (gTick % 20 == 0) engine->IdleTick(gTick);
      // Called after the pass, so a test's hook sees the position which that pass has stored.
      onMs();
    }
  }

  // The frames the WAV-file output wrote.
  std::vector<int16_t> Captured() {
    // The devices are released before the file is opened for reading. Playback on them is over
    // after that, so callers stop the transport first.
    sound_->ReleaseDevices();
    TWaveDatei wave(nullptr);
    wave.Open(folder.File("capture.wav").string());
    std::vector<int16_t> s(size_t(wave.GetSampleCount()) * 2);
    if (!s.empty()) wave.ReadFrames(0, wave.GetSampleCount(), int32_t(s.size() * 2), s.data());
    return s;
  }

  TAudioTestFolder folder;
  TSyncThreadAccessManager access;
  cmdtest::TFakeHost host;
  // Takes the addresses of host and access, which are therefore declared above it and outlive it.
  std::unique_ptr<TCommandListmanager> store = std::make_unique<TCommandListmanager>(&host, &access);
  TNullTimeline timeline;
  std::shared_ptr<TManualSoundClock> clockA = std::make_shared<TManualSoundClock>();
  std::shared_ptr<TManualSoundClock> clockB = std::make_shared<TManualSoundClock>();
  std::unique_ptr<TGlobalMediaManager> engine;
  TDirectSoundManager* sound_ = nullptr;
  TWaveMixer* mixer_ = nullptr;
  // Empty by default, so RunMs can call it without a check. A hook that captures a test's locals
  // must not run after that test's body.
  std::function<void()> onMs = [] {};
  double bAhead_ = 0;
  TLogLineSink savedSink_;
};

TEST_F(SoundClockTest, ThePositionFollowsThePlayedFramesAndNeverStepsBack) {
  Make({0, -1, -1, -1});
  engine->SetTransportState(TransportPlay);
  ASSERT_EQ(engine->TransportState(), TransportPlay);
  ASSERT_EQ(Player(0).GetState(), wpsPlaying);
  int64_t last = engine->GetPosition();
  int64_t worst = 0, backwards = 0;
  onMs = [&] {
    const int64_t now = engine->GetPosition();
    // The comparison adds 1 for each step back and 0 otherwise.
    backwards += now < last;
    last = now;
    // Converts the frames the player has put out into show time, the measure the engine's position
    // is held against.
    const int64_t played = mixer_->SamplesToRefTime(Player(0).PlayedFrames());
    worst = std::max(worst, std::abs(now - played));
  };
  RunMs(10000);
  EXPECT_EQ(backwards, 0);
  EXPECT_LE(worst, 10 * kMs + 1 * kMs) << "within a device period and a millisecond";
  EXPECT_NEAR(double(engine->GetPosition()), double(10 * kSecond), double(11 * kMs));
  EXPECT_EQ(Player(0).UnderrunCount(), 0);
}

TEST_F(SoundClockTest, OnTheNullDeviceThePositionRunsStraightBetweenItsPeriods) {
  Make({0, -1, -1, -1});
  engine->SetTransportState(TransportPlay);
  // The first 100 ms pass unmeasured, so the start of playback does not count towards the widest
  // or narrowest step.
  RunMs(100);
  int64_t last = engine->GetPosition(), widest = 0, narrowest = INT64_MAX;
  onMs = [&] {
    const int64_t now = engine->GetPosition();
    widest = std::max(widest, now - last);
    narrowest = std::min(narrowest, now - last);
    last = now;
  };
  RunMs(3000);
  // One millisecond of show time per millisecond, give or take a frame; not 0.9 ms steps
  // with a catch-up at each of the device's 10 ms periods.
  EXPECT_LE(widest, kMs + 300);
  // One frame at 44,100 Hz lasts about 227 units, so 300 lets a step be off by one frame. A step
  // of 0.9 ms is 9,000 units and would fall below the limit of 9,700.
  EXPECT_GE(narrowest, kMs - 300);
}

TEST_F(SoundClockTest, ThePositionReadNowRunsOnBetweenEnginePasses) {
  Make({0, -1, -1, -1});
  engine->SetTransportState(TransportPlay);
  // 1003 ms ends between two of the device's 10 ms periods, where a position taken from whole
  // periods would lag.
  RunMs(1003);
  const int64_t atPass = engine->GetPosition();
  EXPECT_NEAR(double(engine->GetPositionNow()), double(atPass), 300);
  // Four milliseconds on the device's clock and no engine pass: what a status sent now
  // carries has moved on with the output.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(clockA->Advance(1ms));
  // The stored position changes with an engine pass and must stand still here, while the one read
  // now follows the device's clock.
  EXPECT_EQ(engine->GetPosition(), atPass);
  EXPECT_NEAR(double(engine->GetPositionNow() - atPass), double(4 * kMs), 300);
  engine->SetTransportState(TransportPause);
  EXPECT_EQ(engine->GetPositionNow(), engine->GetPosition()) << "not playing: the stored position";
}

TEST_F(SoundClockTest, PlayerAOnNoDeviceStillRunsTheClock) {
  Make({-1, -1, -1, -1});
  engine->SetTransportState(TransportPlay);
  RunMs(2000);
  EXPECT_EQ(Player(0).PlayingDevice(), sound_->NullDeviceIndex());
  EXPECT_NEAR(double(engine->GetPosition()), double(2 * kSecond), double(11 * kMs));
}

TEST_F(SoundClockTest, ALocateDuringPlayResumesHalfASecondLater) {
  Make({0, -1, -1, -1});
  engine->SetTransportState(TransportPlay);
  RunMs(1000);
  engine->SetPosition(20 * kSecond);
  EXPECT_EQ(Player(0).GetState(), wpsStopped);
  // 490 ms after the locate the mixer must still be stopped, and 30 ms later, at 520 ms, it must
  // play. The two checks put the restart between these times.
  RunMs(490);
  EXPECT_EQ(mixer_->GetTransportState(), wpsStopped) << "still waiting for the restart";
  RunMs(30);
  EXPECT_EQ(mixer_->GetTransportState(), wpsPlaying);
  EXPECT_EQ(Player(0).GetState(), wpsPlaying);
  const int64_t resumed = engine->GetPosition();
  RunMs(1000);
  EXPECT_GE(resumed, 20 * kSecond);
  EXPECT_NEAR(double(engine->GetPosition() - resumed), double(kSecond), double(11 * kMs));
}

TEST_F(SoundClockTest, TwoPlayersOneFastByAThirdOfAPercentKeepTogether) {
  Make({0, 1, -1, -1}, /*secondAddressOnB=*/true);
  engine->SetTransportState(TransportPlay);
  ASSERT_EQ(Player(1).GetState(), wpsPlaying);
  int64_t worst = 0;
  onMs = [&] { worst = std::max(worst, std::abs(Player(1).PlayedFrames() - Player(0).PlayedFrames())); };
  // Left alone, a clock 0.3 percent fast would be 0.18 s ahead after 60 s, which is about 7,900
  // frames. The limit of 1,000 holds only if the players are kept together on the way.
  RunMs(60000, 1.003);
  EXPECT_LE(worst, 1000);
  // Guards against a pass in which both players merely stood still together.
  EXPECT_GT(Player(1).PlayedFrames(), 59 * 44100);
}

TEST_F(SoundClockTest, PlayAfterAPauseGoesOnFromTheLastFrameHeard) {
  // Each frame names itself: left 1..30000, right the thirty-thousands, never 0.
  Make({1, -1, -1, -1}, false, [](int32_t i, int16_t& l, int16_t& r) {
    // Frame 30000 becomes left 1 and right 2, and is read back below as (2 - 1) * 30000 + 1 - 1 =
    // 30000. The 70 s file has 3,087,000 frames, so right ends at 103 and both values fit 16 bits.
    l = int16_t(i % 30000 + 1);
    r = int16_t(i / 30000 + 1);
  });
  engine->SetTransportState(TransportPlay);
  RunMs(1506);  // between two updates of the device's position
  engine->SetTransportState(TransportPause);
  RunMs(300);
  engine->SetTransportState(TransportPlay);
  RunMs(1500);
  engine->SetTransportState(TransportStop);
  const std::vector<int16_t> played = Captured();
  int64_t previous = -1, heard = 0, gaps = 0, repeats = 0;
  for (size_t k = 0; k + 1 < played.size(); k += 2) {
    if (played[k] == 0) continue;  // the pause's silence
    const int64_t frame = int64_t(played[k + 1] - 1) * 30000 + played[k] - 1;
    // A frame number more than one above the last means sound was skipped, and one not above it
    // means sound came twice. The first frame has nothing to compare with.
    if (previous >= 0 && frame > previous + 1) ++gaps;
    if (previous >= 0 && frame <= previous) ++repeats;
    previous = frame;
    ++heard;
  }
  EXPECT_EQ(gaps, 0) << "no frame skipped at the resume";
  EXPECT_EQ(repeats, 0) << "none heard twice";
  // The two stretches add up to 3,006 ms, about 132,565 frames, which lies within the 882 frames
  // allowed around 132,300.
  EXPECT_NEAR(double(heard), 3.0 * 44100, 44100 * 0.02);
}

TEST_F(SoundClockTest, AStartFromStopSendsLastBitBytesAndMetersTheSoundAtTheirShowTimes) {
  // Silence for two seconds, then a steady level.
  Make({1, -1, -1, -1}, false, [](int32_t i, int16_t& l, int16_t& r) { l = r = int16_t(i < 2 * 44100 ? 0 : 10000); });
  mixer_->SetEncodeToLastBit(true);
  const uint8_t byte = 0xA5;
  mixer_->QueueLastBitData(0, 0, 2 * kSecond / 10, &byte, 1);
  std::map<int, int32_t> meter;  // ms after the start -> left peak
  int ms = 0;
  onMs = [&] {
    int32_t left = 0, right = 0;
    mixer_->GetPeakLevels(left, right);
    // The peak is fetched every millisecond but kept at each full 100 ms, the times looked up
    // below.
    if (++ms % 100 == 0) meter[ms] = left;
  };
  engine->SetTransportState(TransportPlay);
  RunMs(3500);
  engine->SetTransportState(TransportStop);
  // A lookup of a time not recorded would also give 0, so it is the two checks for 10000 that
  // prove the meter was being filled.
  EXPECT_EQ(meter[1000], 0);
  EXPECT_EQ(meter[1900], 0);
  EXPECT_EQ(meter[2200], 10000) << "the meter shows the sound now playing, not that of 1.5 s before";
  EXPECT_EQ(meter[3400], 10000);

  const std::vector<int16_t> played = Captured();
  std::string bits;
  // Looks at the left channel alone. The show's samples are 0 or 10000, both even, so a low bit of
  // 1 can come only from the encoded byte.
  for (size_t k = 0; k < played.size(); k += 2) bits += char('0' + (played[k] & 1));
  const size_t start = bits.find('1');
  // 0.2 s at 44,100 Hz is frame 8,820, and one frame either way is allowed.
  EXPECT_NEAR(double(start), 8820, 1) << "the byte starts at 0.2 s";
  EXPECT_EQ(bits.substr(start, 15), "100001010010101");
  EXPECT_EQ(bits.find('1', start + 15), std::string::npos) << "and goes out once";
}

TEST_F(SoundClockTest, TenSecondsPlayedOnTheWavFileOutputEqualTheirExport) {
  Make({1, -1, -1, -1});
  engine->SetTransportState(TransportPlay);
  RunMs(10000);
  engine->SetTransportState(TransportStop);
  sound_->ReleaseDevices();
  const auto frames = [](const fs::path& file) {
    TWaveDatei wave(nullptr);
    wave.Open(file.string());
    std::vector<int16_t> s(size_t(wave.GetSampleCount()) * 2);
    if (!s.empty()) wave.ReadFrames(0, wave.GetSampleCount(), int32_t(s.size() * 2), s.data());
    return s;
  };
  const std::vector<int16_t> played = frames(folder.File("capture.wav"));
  // Ten seconds are exactly 441,000 frames of two samples. The length is checked first, so a short
  // capture shows up as such.
  ASSERT_EQ(played.size(), size_t(441000) * 2);

  TTrackbounceToWave bounce(*mixer_, engine.get());
  bounce.Settle = {};
  const fs::path exported = folder.File("export.wav");
  ASSERT_EQ(bounce.Run({exported, TTrackbounceMethod::NewFile, 0, 10 * kSecond}), TTrackbounceResult::Done);
  // Compared inside EXPECT_TRUE, so a failure does not print the samples.
  EXPECT_TRUE(played == frames(exported));
}

// Before the wave editor plays or records on a device, a paused show that holds a player
// on that device stops; one on another device plays on.
TEST_F(SoundClockTest, APausedShowStopsWhenTheEditorTakesAShowPlayersDevice) {
  Make({0, -1, -1, -1});
  engine->SetTransportState(TransportPause);
  // 40 ms take in two idle ticks, so the pause has passed through the main loop as well before the
  // state is checked.
  RunMs(40);
  ASSERT_EQ(engine->TransportState(), TransportPause);
  engine->StopIfSoundPlayerBusy(1);
  RunMs(2);
  EXPECT_EQ(engine->TransportState(), TransportPause) << "the WAV file output holds no show player";
  engine->StopIfSoundPlayerBusy(0);
  RunMs(2);
  EXPECT_EQ(engine->TransportState(), TransportStop);
}

}  // namespace
}  // namespace audiotest
