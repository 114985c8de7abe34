#include "audio/WaveMixer.h"

#include <gtest/gtest.h>

#include <thread>

#include "audio/WaveMixerTestSupport.h"
#include "foundation/Datei_SectionItem.h"

using namespace audiotest;

namespace {

class WaveMixerTest : public ::testing::Test, public TMixerFixture {
 protected:
  void Play() {
    mixer->SetTransportState(wpsPlaying);
    ASSERT_EQ(mixer->GetTransportState(), wpsPlaying);
  }
};

TEST_F(WaveMixerTest, ConstructionDefaultsAndTheMissingOwner) {
  EXPECT_EQ(mixer->GetSampleRate(), 44100);
  EXPECT_EQ(mixer->GetBlockNumber(), 3);
  EXPECT_EQ(Player(0).Name(), "WavePlayer0_ForWaveMixer");
  EXPECT_EQ(mixer->GetPlayerDevice(0), 0);
  EXPECT_EQ(mixer->GetPlayerDevice(3), -1);
  EXPECT_EQ(mixer->GetWavePlayer(4), nullptr);
  EXPECT_EQ(mixer->GetAddressName(8), "Wave-track");
  EXPECT_TRUE(mixer->IsAddressMuted(-1));
  EXPECT_FALSE(mixer->IsAddressSelected(9));
  mixer->SetAddressSelected(2, true);
  EXPECT_TRUE(mixer->IsAddressSelected(2));
  // Clamps of the setters.
  mixer->SetMasterGain(5000);
  EXPECT_EQ(mixer->GetMasterGain(), 3072);
  mixer->SetMainVolume(-3);
  EXPECT_EQ(mixer->GetMainVolume(), 0);
  mixer->SetAddressPlayer(0, 7);
  EXPECT_EQ(mixer->GetAddressPlayer(0), 3);
  mixer->SetPlayerDevice(9, -5);
  EXPECT_EQ(mixer->GetPlayerDevice(3), -1);

  TWaveMixer orphan(nullptr);
  EXPECT_EQ(folder.dialogs.messages.back(),
            "TWaveMixer init error|Owner of TWaveMixer must be of Type TDirectSoundManager");
  EXPECT_EQ(orphan.GetWavePlayer(0), nullptr);
  orphan.SetTransportState(wpsPlaying);
  EXPECT_EQ(orphan.GetClockPosition(), 0);
}

TEST_F(WaveMixerTest, AStartFailsWhenAPlayerCannotPause) {
  mixer->SetAddressPlayer(1, 1);
  Player(1).refusePause = true;
  mixer->SetTransportState(wpsPlaying);
  EXPECT_EQ(mixer->GetTransportState(), wpsStopped);
  EXPECT_EQ(Player(0).state, wpsStopped);
  EXPECT_EQ(Player(1).state, wpsStopped);
  Player(1).refusePause = false;
  Play();
  EXPECT_EQ(Player(0).state, wpsPlaying);
  EXPECT_EQ(Player(1).state, wpsPlaying);
  EXPECT_EQ(Player(2).state, wpsStopped) << "unused players stay";
}

TEST_F(WaveMixerTest, ALocateStopsAndTheEngineStateReturnsHalfASecondLater) {
  uint8_t engineState = wpsPlaying;
  mixer->SetEngineStateSource([&] { return engineState; });
  mixer->SetPosition(0);
  EXPECT_EQ(mixer->RestartDueTick(), 0u) << "a locate to where it stands does nothing";
  Play();
  tick = 5000;
  mixer->SetPosition(Sec(3));
  EXPECT_EQ(mixer->GetTransportState(), wpsStopped);
  EXPECT_EQ(mixer->GetPosition(), Sec(3));
  EXPECT_EQ(mixer->RestartDueTick(), 5500u);
  mixer->IdleTick(5499);
  EXPECT_EQ(mixer->GetTransportState(), wpsStopped);
  mixer->IdleTick(5500);
  EXPECT_EQ(mixer->GetTransportState(), wpsPlaying);
  EXPECT_EQ(mixer->RestartDueTick(), 0u);
  // Under the engine's timer clock the restart stops the mixer.
  engineState = wpsStopped;
  mixer->SetPosition(Sec(4));
  mixer->IdleTick(tick + 600);
  EXPECT_EQ(mixer->GetTransportState(), wpsStopped);
}

TEST_F(WaveMixerTest, TheClockStepsBetweenCursorUpdatesAndNeverGoesBack) {
  Play();
  const int64_t a = mixer->GetClockPosition();
  const int64_t b = mixer->GetClockPosition();
  EXPECT_EQ(b - a, 9000);
  Player(0).playedFrames = 44100;
  const int64_t c = mixer->GetClockPosition();
  EXPECT_EQ(c, Sec(1));
  Player(0).playedFrames = 100;  // a cursor that reads low
  EXPECT_EQ(mixer->GetClockPosition(), c + 9000);
  // Stopping while playing re-locates to the mix position.
  const int64_t at = mixer->GetPosition();
  mixer->SetTransportState(wpsStopped);
  EXPECT_EQ(mixer->GetPosition(), at);
  EXPECT_NE(mixer->RestartDueTick(), 0u);
  EXPECT_EQ(mixer->GetClockPosition(), at) << "stopped, the clock stands";
}

TEST_F(WaveMixerTest, DriftingPlayersAreSteeredByTheirDistance) {
  mixer->SetAddressPlayer(1, 1);
  Play();
  struct {
    int64_t ahead;
    float wantRate;
  } cases[] = {{150, 1.0f / 1.005f}, {25000, 1.0f / 1.1f}, {-150, 1.005f}, {-5000, 1.01f}, {50, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ahead);
    Player(1).playedFrames = Player(0).playedFrames + c.ahead;
    mixer->IdleTick(tick);
    mixer->IdleTick(tick);  // the previous drift must point the same way
    EXPECT_NEAR(Player(1).rate, c.wantRate, 1e-6);
    EXPECT_EQ(mixer->GetDrift(1), c.ahead);
  }
}

TEST_F(WaveMixerTest, StatisticsTextShowsErrorsBytesTimesAndDrift) {
  mixer->SetAddressPlayer(1, 2);
  Player(0).underruns = 2;
  Player(2).underruns = 1;
  Player(0).bytesAhead = 1234567;
  Player(2).bytesAhead = 88200;
  Player(0).minBytesAhead = 4410;
  Player(2).minBytesAhead = 9000;
  Play();
  Player(2).playedFrames = 441;
  mixer->IdleTick(tick);
  EXPECT_EQ(mixer->GetStatisticsText(), "Errors: 3, Bytes: 88.200/4.410, Mix-time: 0/0/500 ms  A-C-diff: 10.000ms ");
}

TEST_F(WaveMixerTest, TheSectionRoundTripsWithItsClamps) {
  const fs::path file = folder.File("mixer.ini");
  WriteAll(file,
           "[WaveMixer]\r\nSampleRate=96000\r\nBlockSize=100\r\nBlockSizeMS=10\r\nBlockNumber=50\r\nMainVolume=-4\r\n"
           "EncodeToLastBitEnabled=1\r\nAddress3_Name=Drums\r\nAddress3_WavePlayerNr=9\r\nAddress3_Volume=5000\r\n"
           "Address3_Balance=-300\r\nAddress3_Muted=1\r\nDevIDForWavePlayerNr1=-7\r\n");
  TSectionItemDatei in;
  in.SetFileName(file);
  ASSERT_TRUE(in.OpenForReading());
  mixer->LoadSettings(in);
  EXPECT_EQ(mixer->GetSampleRate(), 48000);
  EXPECT_EQ(mixer->GetBlockSize(), 4800);
  EXPECT_EQ(mixer->GetBlockSizeMS(), 50);
  EXPECT_EQ(mixer->GetBlockNumber(), 20);
  EXPECT_EQ(mixer->GetMasterGain(), 0);
  EXPECT_TRUE(mixer->GetEncodeToLastBit());
  EXPECT_EQ(mixer->GetAddressName(3), "Drums");
  EXPECT_EQ(mixer->GetAddressPlayer(3), 3);
  EXPECT_EQ(mixer->GetAddressVolume(3), 2048);
  EXPECT_EQ(mixer->GetAddressBalance(3), -100);
  EXPECT_TRUE(mixer->IsAddressMuted(3));
  EXPECT_FALSE(mixer->IsAddressMuted(4)) << "missing keys take the section's defaults";
  EXPECT_EQ(mixer->GetPlayerDevice(1), -1);
  EXPECT_EQ(Player(1).configureCount, 1);
  EXPECT_TRUE(Player(1).enabled) << "re-enabled after reading";

  TSectionItemDatei out;
  out.SetFileName(folder.File("out.ini"));
  ASSERT_TRUE(out.OpenForWriting());
  mixer->SaveSettings(out);
  ASSERT_TRUE(out.Close());
  TSectionItemDatei again;
  again.SetFileName(folder.File("out.ini"));
  ASSERT_TRUE(again.OpenForReading());
  TDirectSoundManager sound2;
  TWaveMixer other(&sound2, [] { return 0u; }, [] { return nullptr; });
  other.LoadSettings(again);
  EXPECT_EQ(other.CurrentSettings(), mixer->CurrentSettings());
  // And as the project snapshot's named values.
  TWaveMixer third(&sound2, [] { return 0u; }, [] { return nullptr; });
  third.ApplySettings(mixer->GetSettings());
  TWaveMixerSettings want = mixer->CurrentSettings();
  want.BlockSize = 44100;  // the byte size is applied only when the block length is 0
  EXPECT_EQ(third.CurrentSettings(), want);

  // Negative block lengths let the byte size govern; 3.07 files knew no "no device".
  WriteAll(file, "[WaveMixer]\r\nBlockSizeMS=-5\r\nDevIDForWavePlayerNr1=-1\r\n");
  TSectionItemDatei old;
  old.SetFileName(file);
  ASSERT_TRUE(old.OpenForReading());
  old.Version = 3.07L;
  mixer->LoadSettings(old);
  EXPECT_EQ(mixer->GetBlockSizeMS(), 0);
  EXPECT_EQ(mixer->GetPlayerDevice(1), 0);
}

TEST_F(WaveMixerTest, SettingsWhilePlayingKeepTheBufferLayout) {
  Play();
  TWaveMixerSettings s = mixer->CurrentSettings();
  s.SampleRate = 22050;
  s.MasterGain = 2000;
  s.Tracks[5].Volume = 100;
  mixer->ApplySettings(s);
  EXPECT_EQ(mixer->GetSampleRate(), 44100);
  EXPECT_EQ(mixer->GetMasterGain(), 2000);
  EXPECT_EQ(mixer->GetAddressVolume(5), 100);
}

// The look-ahead's walk of the load commands, as the 3D presentation will give it.
struct TBlockingWalk : IWaveMixerLoadObjectWalk {
  void PrepareReaders(TCommandListmanager&, int64_t start, int64_t end, uint32_t) override {
    inside.store(true);
    window = end - start;
    while (!release.load()) std::this_thread::yield();
    calls.fetch_add(1);
    inside.store(false);
  }
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  std::atomic<int> calls{0};
  int64_t window = 0;
};

TEST_F(WaveMixerTest, DestructionWaitsForTheLookAheadPass) {
  TBlockingWalk walk;
  mixer->SetLoadObjectWalk(&walk);
  mixer->TriggerLookAhead();
  while (!walk.inside.load()) std::this_thread::yield();
  std::thread release([&] {
    while (!walk.release.exchange(true)) std::this_thread::yield();
  });
  mixer.reset();
  EXPECT_FALSE(walk.inside.load()) << "the pass ended before the mixer was freed";
  EXPECT_EQ(walk.calls.load(), 1);
  EXPECT_EQ(walk.window, Sec(30));
  release.join();
}

// The players' threads mix while the engine locates and the main thread reads levels.
TEST_F(WaveMixerTest, MixerThreadsLocateAndMixTogether) {
  Reference(0, ConstantFile("t.wav", 5, 1000, -1000), 0, Sec(5));
  mixer->SetAddressPlayer(1, -1);
  Play();
  std::atomic<bool> stop{false};
  std::vector<std::thread> players;
  for (int p = 0; p < 2; ++p)
    players.emplace_back([&, p] {
      std::vector<int16_t> block(2 * 4410);
      int32_t written = 0, count = 0;
      bool first = true;
      while (!stop.load()) {
        mixer->MixBlock(mixer->GetWavePlayer(p), block.data(), int32_t(block.size() * 2), false, false, first, written,
                        count);
        first = false;
      }
    });
  for (int i = 0; i < 50; ++i) {
    mixer->SetPosition(Sec(i % 4) + i);
    mixer->SetTransportState(wpsPlaying);
    int32_t l = 0, r = 0;
    mixer->GetPeakLevels(l, r);
    mixer->GetClockPosition();
    mixer->SetAddressVolume(0, 500 + i);
    mixer->QueueLastBitData(0, 0, 0, reinterpret_cast<const uint8_t*>("ab"), 2);
  }
  stop.store(true);
  for (std::thread& t : players) t.join();
  SUCCEED();
}

}  // namespace
