// The show on the audio clock: the engine, the mixer and the streaming players on the
// paced devices, one test clock driving the master tick and the devices together.
#include <gtest/gtest.h>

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
constexpr int64_t kSecond = 10000000;
constexpr int64_t kMs = 10000;

std::atomic<uint32_t> gTick{1000};
uint32_t TestTick() { return gTick.load(); }

class SoundClockTest : public ::testing::Test {
 protected:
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
    engine.reset();
    store.reset();
    GlobalWaveDateiManager.reset();
    UnregisterCommandClasses();
    platform::SetTimeSourceForTests(nullptr);
    SetLogLineSink(savedSink_);
  }
  // A minute of a steady tone on address 0; players as the settings say.
  void Make(std::array<int32_t, WaveMixerPlayerCount> devices, bool secondAddressOnB = false) {
    TWaveContent tone;
    for (int i = 0; i < 44100 * 70; ++i) {
      const int16_t s = int16_t(8000 * ((i / 50) % 2 ? 1 : -1));
      tone.samples.push_back(s);
      tone.samples.push_back(s);
    }
    const std::string file = WriteWave(folder.File("tone.wav"), tone).string();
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
    options.Clock = clockA;
    options.FileClock = clockB;
    options.WavFile = folder.File("capture.wav");
    auto sound = std::make_unique<TDirectSoundManager>(options);
    sound_ = sound.get();
    auto mixer = std::make_unique<TWaveMixer>(sound.get(), [] { return gTick.load(); }, [this] { return store.get(); });
    mixer_ = mixer.get();
    TWaveMixerSettings settings = mixer->CurrentSettings();
    settings.PlayerDevices = devices;
    for (auto& t : settings.Tracks) t.Muted = false;
    settings.Tracks[0].WavePlayerNr = 0;
    settings.Tracks[1].WavePlayerNr = 1;
    mixer->ApplySettings(settings);
    TEngineOutputManagers m;
    m.DirectSound = std::move(sound);
    m.WaveMixer = std::move(mixer);
    engine = std::make_unique<TGlobalMediaManager>(false, std::move(m), /*runThread=*/false);
    engine->SetActiveMehrSpurControl(&timeline);
    mixer_->SetEngineStateSource([this] { return engine->TransportState(); });
    engine->IdleTick(gTick);  // starts the engine, without its thread
    engine->RunPass(gTick);
  }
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
      ASSERT_TRUE(clockA->Advance(1ms));
      bAhead_ += 1000000.0 * fastB;
      const auto step = std::chrono::nanoseconds(int64_t(bAhead_));
      bAhead_ -= double(step.count());
      ASSERT_TRUE(clockB->Advance(step));
      ASSERT_TRUE(WaitUntil([&] { return PlayersIdle(); }));
      engine->RunPass(++gTick);
      if (gTick % 20 == 0) engine->IdleTick(gTick);
      onMs();
    }
  }

  TAudioTestFolder folder;
  TSyncThreadAccessManager access;
  cmdtest::TFakeHost host;
  std::unique_ptr<TCommandListmanager> store = std::make_unique<TCommandListmanager>(&host, &access);
  TNullTimeline timeline;
  std::shared_ptr<TManualSoundClock> clockA = std::make_shared<TManualSoundClock>();
  std::shared_ptr<TManualSoundClock> clockB = std::make_shared<TManualSoundClock>();
  std::unique_ptr<TGlobalMediaManager> engine;
  TDirectSoundManager* sound_ = nullptr;
  TWaveMixer* mixer_ = nullptr;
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
    backwards += now < last;
    last = now;
    const int64_t played = mixer_->SamplesToRefTime(Player(0).PlayedFrames());
    worst = std::max(worst, std::abs(now - played));
  };
  RunMs(10000);
  EXPECT_EQ(backwards, 0);
  EXPECT_LE(worst, 10 * kMs + 1 * kMs) << "within a device period and a millisecond";
  EXPECT_NEAR(double(engine->GetPosition()), double(10 * kSecond), double(11 * kMs));
  EXPECT_EQ(Player(0).UnderrunCount(), 0);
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
  RunMs(60000, 1.003);
  EXPECT_LE(worst, 1000);
  EXPECT_GT(Player(1).PlayedFrames(), 59 * 44100);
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
  ASSERT_EQ(played.size(), size_t(441000) * 2);

  TTrackbounceToWave bounce(*mixer_, engine.get());
  bounce.Settle = {};
  const fs::path exported = folder.File("export.wav");
  ASSERT_EQ(bounce.Run({exported, TTrackbounceMethod::NewFile, 0, 10 * kSecond}), TTrackbounceResult::Done);
  EXPECT_TRUE(played == frames(exported));
}

// Before the wave editor plays or records on a device, a paused show that holds a player
// on that device stops; one on another device plays on.
TEST_F(SoundClockTest, APausedShowStopsWhenTheEditorTakesAShowPlayersDevice) {
  Make({0, -1, -1, -1});
  engine->SetTransportState(TransportPause);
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
