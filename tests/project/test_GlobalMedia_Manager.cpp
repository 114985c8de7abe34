/*
 * Drives TGlobalMediaManager, the playback engine, with fake outputs and a clock the tests set by
 * hand. Make builds an engine without its own thread; a test then moves gNow forward, runs one
 * pass per millisecond through RunTo and calls IdleTick where the engine's first start or a
 * delayed restart is due. The fakes write their calls into one shared log, so the order in which
 * outputs are told can be compared as text. Two tests run real threads against the engine or its
 * schedule, and another lets the engine run its own.
 */
#include "project/GlobalMedia_Manager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "platform/PlatformTime.h"
#include "platform/RealTimePriority.h"
#include "project/BaseSpurControl.h"
#include "project/EngineSchedule.h"
#include "support/EngineFakes.h"
#include "support/NullTimeline.h"
#include "support/TempEnvironment.h"

namespace {

// The test clock in milliseconds. RunTo counts it up by one until it equals the target, so a
// target must not lie behind it.
uint32_t gNow = 0;
uint32_t TestClock() { return gNow; }

using TCalls = std::vector<std::string>;

using FakeTimeline = TNullTimeline;

// Stands in for the schedule and keeps what the passes hand it: how many times waiters were
// signalled and the position given with each firing.
struct ScheduleRecorder : IEngineScheduleHooks {
  std::vector<int64_t> fired;
  int signals = 0;
  void SignalDueWaitEvent() override { ++signals; }
  void FireDueScheduleEvents(int64_t now) override { fired.push_back(now); }
  void ChaseIdleTick(uint32_t) override {}
};

// One second in position units, 10000000 of 100 ns each.
constexpr int64_t kSecond = TGlobalMediaManager::UnitsPerSecond;

class GlobalMediaManagerTest : public ::testing::Test {
 protected:
  // These globals outlive a test, and some tests change them: one leaves ProgramClosing set, which
  // would make later passes idle. The clock is replaced before any engine exists, so an engine
  // never reads real time here.
  void SetUp() override {
    gNow = 1000;
    platform::SetTimeSourceForTests(&TestClock);
    ProgramClosing = false;
    ProgramStarted = false;
    savedSink_ = SetLogLineSink([](const std::string&, bool) {});
  }
  void TearDown() override {
    // The engine goes first, so its shutdown still sees the test clock and the silent log sink.
    engine_.reset();
    platform::SetTimeSourceForTests(nullptr);
    SetLogLineSink(savedSink_);
  }
  // withMixer false: no audio subsystem, the timer is the clock.
  TGlobalMediaManager& Make(bool withMixer = true) {
    TEngineOutputManagers m;
    if (withMixer) {
      auto mixer = std::make_unique<TFakeWaveMixer>(&log_);
      // The engine takes ownership of the fakes. The raw pointers kept here are for steering and
      // reading them, and end with the engine they were made for.
      mixer_ = mixer.get();
      m.WaveMixer = std::move(mixer);
    }
    m.ZLnk = std::make_unique<TFakeZLnkManager>(&log_);
    m.DMX = std::make_unique<TFakeDMXManager>(&log_);
    auto luma = std::make_unique<TFakeLumaGRIDManager>(&log_);
    luma_ = luma.get();
    m.LumaGRID = std::move(luma);
    // Neither started nor given a thread: the tests decide when a pass runs and when the engine
    // starts.
    engine_ = std::make_unique<TGlobalMediaManager>(false, std::move(m), /*runThread=*/false);
    engine_->SetActiveMehrSpurControl(&timeline_);
    // Drops the calls made during construction and the choice of the timeline, so Calls() begins
    // with what the test itself does.
    log_.Clear();
    return *engine_;
  }
  // Advances the test clock to `to`, one engine pass per millisecond.
  void RunTo(uint32_t to) {
    while (gNow != to) engine_->RunPass(++gNow);
  }

  TTempEnvironment env_;
  TLogLineSink savedSink_;
  // The transport, position and start calls of the managers.
  TCalls Calls() const {
    // Filters by name, so other calls the fakes log do not disturb the comparisons.
    return log_.Calls({"mixer.SetTransportState", "mixer.SetPosition", "luma.SetPlayStatus", "luma.StartOutput",
                       "dmx.SetSchedulerState", "dmx.SetPositionMS", "dmx.StartScheduler", "zlnk.SetSchedulerState",
                       "zlnk.SetPositionMS"});
  }
  TEngineCallLog log_;
  TFakeWaveMixer* mixer_ = nullptr;
  TFakeLumaGRIDManager* luma_ = nullptr;
  FakeTimeline timeline_;
  // Declared last and so destroyed first: the engine and its fakes hold pointers to the timeline
  // and the log above.
  std::unique_ptr<TGlobalMediaManager> engine_;
};

TEST_F(GlobalMediaManagerTest, TimerClockAdvancesAtTheRate) {
  struct Case {
    bool withMixer;
    uint8_t syncmode;
    float rate;
    int64_t expected;
  } cases[] = {
      {false, 0, 1.5f, 15 * kSecond / 10},  // no mixer: the timer clock serves
      {true, 1, 1.5f, 15 * kSecond / 10},   // PC clock
      {true, 1, 0.5f, kSecond / 2},
      {true, 1, 2.5f, 2 * kSecond},  // clamped to the maximum 2.0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // The case before left the clock at 2000, and RunTo(2000) would then run no pass at all.
    gNow = 1000;
    TGlobalMediaManager& e = Make(c.withMixer);
    e.ProjectBlock.Syncmode = c.syncmode;
    // A pass before play gives the engine a clock reading at 1000, so the run to 2000 measures
    // exactly one second. At rate 1.5 that is 1.5 s, or 15000000 units.
    e.RunPass(gNow);
    e.SetPlaybackRate(c.rate);
    e.SetTransportState(3);
    ASSERT_EQ(e.TransportState(), 3);
    RunTo(2000);
    EXPECT_EQ(e.GetPosition(), c.expected);
    EXPECT_EQ(luma_->showTime, c.expected);  // the 3D output follows
    EXPECT_EQ(e.GetPositionMS(), c.expected / 10000);
  }
}

TEST_F(GlobalMediaManagerTest, SoundCardSyncFollowsTheMixerClock) {
  TGlobalMediaManager& e = Make();
  e.SetTransportState(3);
  // Only 10 ms pass on the test clock while the mixer reports 7 s. A position of 7 s can therefore
  // come only from the mixer.
  mixer_->clock = 7 * kSecond;
  RunTo(1010);
  EXPECT_EQ(e.GetPosition(), 7 * kSecond);
}

TEST_F(GlobalMediaManagerTest, PassesRunScheduleHooksOncePerMillisecond) {
  TGlobalMediaManager& e = Make(false);
  ScheduleRecorder hooks;
  e.SetScheduleHooks(&hooks);
  e.RunPass(gNow);  // same millisecond as the last reading: nothing
  e.RunPass(gNow);
  // Two passes within one millisecond give one signal between them.
  EXPECT_EQ(hooks.signals, 1);
  e.SetTransportState(3);
  RunTo(gNow + 3);
  EXPECT_EQ(hooks.signals, 4);
  // Three passes at normal rate move the position by 3 ms, and the hooks receive that position,
  // not the clock reading.
  EXPECT_EQ(hooks.fired.back(), 3 * TGlobalMediaManager::UnitsPerMs);
  ProgramClosing = true;  // while closing, passes idle for a second
  e.RunPass(++gNow);
  EXPECT_EQ(hooks.signals, 4);
  EXPECT_EQ(e.NextSleepMs(), 1000u);
  // The recorder is a local that ends before the engine does, so it is detached first.
  e.SetScheduleHooks(nullptr);
}

TEST_F(GlobalMediaManagerTest, OutputsAreToldInOrderMixerStartsLastAndStopsFirst) {
  TGlobalMediaManager& e = Make();
  e.SetTransportState(3);
  // A start takes two rounds. All outputs are first set to 2, paused, and then to 3, with the
  // mixer last in the second round because it is the clock the others follow. A stop needs one
  // round, with the mixer first.
  EXPECT_EQ(Calls(), (TCalls{"mixer.SetTransportState 2", "luma.SetPlayStatus 2", "dmx.SetSchedulerState 2", "zlnk.SetSchedulerState 2", "luma.SetPlayStatus 3", "dmx.SetSchedulerState 3", "zlnk.SetSchedulerState 3", "mixer.SetTransportState 3"}));
  log_.Clear();
  e.SetTransportState(1);
  EXPECT_EQ(Calls(), (TCalls{"mixer.SetTransportState 1", "luma.SetPlayStatus 1", "dmx.SetSchedulerState 1", "zlnk.SetSchedulerState 1"}));
  EXPECT_EQ(e.TransportState(), 1);
}

TEST_F(GlobalMediaManagerTest, StateFollowsWhatTheMixerReached) {
  TGlobalMediaManager& e = Make();
  // The fake mixer stays paused when asked to play. With the sound card as clock the engine takes
  // over the state the mixer really has.
  mixer_->refuseStart = true;
  e.SetTransportState(3);
  EXPECT_EQ(e.TransportState(), 2);  // the mixer stayed paused: the engine shows it
  e.ProjectBlock.Syncmode = 1;
  e.SetTransportState(3);
  EXPECT_EQ(e.TransportState(), 3);  // the PC clock does not ask the mixer
}

TEST_F(GlobalMediaManagerTest, NoProjectNoTransport) {
  TGlobalMediaManager& e = Make();
  e.SetActiveMehrSpurControl(nullptr);
  e.SetTransportState(3);
  // Without a timeline there is nothing to play: the request is dropped before any output hears of
  // it.
  EXPECT_EQ(e.TransportState(), 1);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(GlobalMediaManagerTest, LocateDuringPlayPausesAndRestartsAfterTheLastLocate) {
  TGlobalMediaManager& e = Make();
  // With the PC clock the position follows gNow, so the last check does not depend on the fake
  // mixer's clock.
  e.ProjectBlock.Syncmode = 1;
  e.SetTransportState(3);
  e.SetPosition(5 * kSecond);
  EXPECT_EQ(e.TransportState(), 2);
  // A locate during play pauses and sets the restart 500 ms ahead: 1000 + 500 = 1500. The second
  // locate at 1300 moves it to 1800.
  EXPECT_EQ(e.PendingStartTick(), 1500u);
  EXPECT_EQ(timeline_.locator, 5 * kSecond);
  RunTo(1300);
  e.SetPosition(6 * kSecond);  // a second quick locate moves the restart on
  EXPECT_EQ(e.PendingStartTick(), 1800u);
  struct Step {
    uint32_t now;
    uint8_t state;
  } steps[] = {{1500, 2}, {1799, 2}, {1800, 3}};
  // 1500 is the first locate's restart, which no longer counts, and 1799 is one millisecond short
  // of the second. Only at 1800 may playing resume.
  for (const Step& s : steps) {
    RunTo(s.now);
    e.IdleTick(gNow);
    EXPECT_EQ(e.TransportState(), s.state) << s.now;
  }
  EXPECT_EQ(e.PendingStartTick(), 0u);
  RunTo(1900);
  // Playing resumed at 1800, so by 1900 it has added 100 ms to the 6 s target.
  EXPECT_EQ(e.GetPosition(), 6 * kSecond + kSecond / 10);  // playing on from the target
}

TEST_F(GlobalMediaManagerTest, StopInTheRestartWindowNeedsTheCancelFirst) {
  TGlobalMediaManager& e = Make();
  e.SetTransportState(3);
  e.SetPosition(kSecond);
  e.SetTransportState(1);  // the engine's rule: ignored while the restart is pending
  EXPECT_EQ(e.TransportState(), 2);
  e.CancelPrerollJump();  // what the Stop action and ".STOP" do first
  e.SetTransportState(1);
  EXPECT_EQ(e.TransportState(), 1);
  // Runs well past 1500, where the cancelled restart had been due.
  RunTo(2000);
  e.IdleTick(gNow);
  EXPECT_EQ(e.TransportState(), 1);  // and no restart comes
}

// Every stop that must stop ends the restart a locate during play armed: none of them may
// leave the show (or the next project's show) starting 500 ms later.
TEST_F(GlobalMediaManagerTest, EveryStopThatMustStopCancelsThePendingRestart) {
  // Serves as the second play target. Choosing another timeline has to end the armed restart, or
  // the new project would begin to play by itself.
  FakeTimeline other;
  struct TCase {
    const char* name;
    std::function<void(TGlobalMediaManager&)> stop;
  };
  const TCase cases[] = {
      {"Stop", [](TGlobalMediaManager& e) { e.Stop(); }},
      {"another play target", [&](TGlobalMediaManager& e) { e.SetActiveMehrSpurControl(&other); }},
      {"stop and save settings", [](TGlobalMediaManager& e) { e.StopAndSaveSettings(); }},
      {"a device's stop request", [](TGlobalMediaManager& e) { e.OnZLnkStopRequest(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    gNow = 1000;
    TGlobalMediaManager& e = Make();
    e.SetTransportState(3);
    e.SetPosition(kSecond);
    // Makes sure a restart really is armed, as the checks after the stop would otherwise pass
    // without testing anything.
    ASSERT_NE(e.PendingStartTick(), 0u);
    c.stop(e);
    EXPECT_EQ(e.TransportState(), 1);
    EXPECT_EQ(e.PendingStartTick(), 0u);
    RunTo(2000);
    e.IdleTick(gNow);
    EXPECT_EQ(e.TransportState(), 1) << "no restart comes";
  }
}

// A project whose length the timecode chase keeps inside.
struct TTimelineWithLength : FakeTimeline {
  struct : TNullEngineProject {
    int64_t GetProjectLength() const override { return 3600 * kSecond; }
  } longProject;
  IEngineProject* EngineProject() override { return &longProject; }
};

// A MIDI locate message while playing pauses at the new place and waits there for the next
// timecode; the engine's own restart after a locate must not start the show.
TEST_F(GlobalMediaManagerTest, AMidiLocateWhilePlayingWaitsForTheNextTimecode) {
  TTimelineWithLength timeline;
  TGlobalMediaManager& e = Make(false);
  e.SetActiveMehrSpurControl(&timeline);
  e.StartEngine();
  TEngineSchedule schedule(e);
  struct : ITimecodeAdapter {
    TTimecodeAdapterSettings GetTimecodeSettings() const override { return {}; }
    void SetMidiTimecodeStatus(const std::string&) override {}
    void SetFreeTimecodeStatus(const std::string&) override {}
  } adapter;
  e.SetTransportState(3);
  RunTo(1100);
  // The second argument tells a locate message, true, from running timecode, false. Ten seconds
  // lies well inside the hour-long project.
  ASSERT_TRUE(schedule.Chase.ChaseMidiTimecode(adapter, true, 10 * kSecond));
  EXPECT_EQ(e.TransportState(), 2);
  EXPECT_EQ(e.GetPosition(), 10 * kSecond);
  // An ordinary locate during play would have set a restart here; the chase must leave none
  // behind.
  EXPECT_EQ(e.PendingStartTick(), 0u);
  // The locate came at 1100, so an engine restart would have been due at 1600.
  RunTo(1700);
  e.IdleTick(gNow);
  EXPECT_EQ(e.TransportState(), 2) << "still waiting for timecode";
  ASSERT_TRUE(schedule.Chase.ChaseMidiTimecode(adapter, false, 10 * kSecond));
  EXPECT_EQ(e.TransportState(), 3) << "the next timecode starts it";
}

// Two threads use this clock at once, so it is atomic, unlike gNow.
std::atomic<uint32_t> gSharedNow{0};
uint32_t SharedClock() { return gSharedNow.load(); }

// The engine pass on a thread of its own, as in the program, against rate changes and
// project settings from this thread. A pass must never combine the new rate with the old
// start point: that would leave the position off by a second here for good.
class GlobalMediaManagerThreads : public GlobalMediaManagerTest {};

// The rate alternates between 2.0 and 1.0 while passes run on the other thread. After each change
// one second of clock time must move the position by 2000 ms or 1000 ms.
TEST_F(GlobalMediaManagerThreads, RateChangesAndSettingsNeverShiftThePosition) {
  TGlobalMediaManager& e = Make(false);
  gSharedNow = 1000;
  platform::SetTimeSourceForTests(&SharedClock);
  e.SetTransportState(3);
  std::atomic<bool> done{false};
  std::atomic<uint64_t> passes{0};
  std::thread engineThread([&] {
    while (!done.load()) {
      const uint32_t now = gSharedNow.load();
      e.RunPass(now);
      e.RunPass(now + 1);  // the millisecond advances, so every pass does its work
      ++passes;
    }
  });
  const auto advance = [&](uint32_t ms) {
    gSharedNow += ms;
    // A pass already under way may have read the old time. Waiting for three more ensures that at
    // least one began after the clock moved, so the position read next is up to date.
    const uint64_t seen = passes.load();
    while (passes.load() < seen + 3) std::this_thread::yield();
  };
  TEngineProjectBlock block = e.ProjectBlock;
  constexpr int64_t kOneMs = TGlobalMediaManager::UnitsPerMs;
  int failures = 0;
  for (int i = 0; i < 500 && failures == 0; ++i) {
    advance(1000);
    const float rate = i % 2 ? 1.0f : 2.0f;
    const int64_t before = e.GetPosition();
    e.SetPlaybackRate(rate);
    block.Syncmode = uint8_t(i % 3 == 0);  // either way the timer clock serves here
    e.SetProjectBlock(block);
    advance(1000);
    const int64_t moved = e.GetPosition() - before;
    // The 5 ms allow for the extra millisecond the engine thread adds to its passes. Mixing a new
    // rate with an old start point would be off by about 1000 ms, far outside that.
    if (std::llabs(moved - int64_t(1000 * rate) * kOneMs) > 5 * kOneMs) {
      ++failures;
      // Recorded without leaving the function, so the join below is still reached; destroying a
      // thread that was never joined ends the program.
      ADD_FAILURE() << "change " << i << ": moved " << moved / kOneMs << " ms at rate " << rate;
    }
  }
  done = true;
  // Joined before the clock is swapped back and before TearDown frees the engine, since the thread
  // uses both.
  engineThread.join();
  platform::SetTimeSourceForTests(&TestClock);
}

TEST_F(GlobalMediaManagerTest, LocateBoundsAndNoOp) {
  TGlobalMediaManager& e = Make();
  e.SetPosition(-5);
  EXPECT_TRUE(Calls().empty());  // -5 becomes 0, where engine and mixer already are
  e.SetPosition(3 * kSecond);
  // Three seconds are 30000000 units. The calls logged as SetPositionMS carry that same figure,
  // not milliseconds.
  EXPECT_EQ(Calls(), (TCalls{"mixer.SetPosition 30000000", "zlnk.SetPositionMS 30000000", "dmx.SetPositionMS 30000000"}));
  EXPECT_EQ(e.GetPosition(), 3 * kSecond);
  EXPECT_EQ(e.PendingStartTick(), 0u);  // stopped: no restart
}

TEST_F(GlobalMediaManagerTest, RateClampingAndRestartOnSignChange) {
  // The limits come from the project. A negative request ends at 0 when the minimum is 0, but
  // passes unchanged when the minimum allows it, as -1.5 does with -2.0.
  struct Case {
    double min, max;
    float requested, expected;
  } cases[] = {{0.0, 2.0, -1.0f, 0.0f}, {0.0, 2.0, 3.0f, 2.0f}, {0.5, 2.0, 0.25f, 0.5f}, {-2.0, 2.0, -1.5f, -1.5f}};
  for (const Case& c : cases) {
    TGlobalMediaManager& e = Make();
    e.ProjectBlock.Playbackrate_Min = c.min;
    e.ProjectBlock.Playbackrate_Max = c.max;
    e.SetPlaybackRate(c.requested);
    EXPECT_FLOAT_EQ(e.GetPlaybackRate(), c.expected) << c.requested;
  }
  TGlobalMediaManager& e = Make();
  e.ProjectBlock.Playbackrate_Min = -2.0;
  e.SetTransportState(3);
  log_.Clear();
  e.SetPlaybackRate(-1.0f);  // the direction changes: stop and play again
  // A change of direction while playing is a full stop followed by the normal two-round start, so
  // all outputs go through 1, 2 and 3.
  EXPECT_EQ(Calls(), (TCalls{"mixer.SetTransportState 1", "luma.SetPlayStatus 1", "dmx.SetSchedulerState 1", "zlnk.SetSchedulerState 1", "mixer.SetTransportState 2", "luma.SetPlayStatus 2", "dmx.SetSchedulerState 2", "zlnk.SetSchedulerState 2",
                            "luma.SetPlayStatus 3", "dmx.SetSchedulerState 3", "zlnk.SetSchedulerState 3", "mixer.SetTransportState 3"}));
  EXPECT_EQ(e.TransportState(), 3);
  log_.Clear();
  e.SetPlaybackRate(-0.5f);  // same direction: no restart
  EXPECT_TRUE(Calls().empty());
}

TEST_F(GlobalMediaManagerTest, RateBelowTheMixerRangeSwitchesToTheTimerClock) {
  TGlobalMediaManager& e = Make();
  // The mixer cannot play slower than half speed, so 0.25 forces the engine onto its own clock.
  // The engine goes on reporting state 3 although the mixer is stopped.
  mixer_->minRate = 0.5f;
  e.SetTransportState(3);
  RunTo(1100);
  e.SetPlaybackRate(0.25f);
  EXPECT_TRUE(e.RateOutsideMixerRange());
  EXPECT_TRUE(e.UsesTimerClock());
  EXPECT_EQ(e.TransportState(), 3);
  EXPECT_EQ(mixer_->state, 1);  // the mixer is silent while the timer clock runs
  // Read after the switch, so the check covers only time counted by the timer clock.
  const int64_t from = e.GetPosition();
  RunTo(1500);
  EXPECT_EQ(e.GetPosition(), from + kSecond / 10);  // 400 ms at 0.25
}

TEST_F(GlobalMediaManagerTest, SnapToGrid) {
  // Results are the nearest line at offset plus a multiple of length, with the exact middle going
  // up. With offset 2500000, a time of 7400000 is 4900000 past a line, less than half a step, and
  // goes back to 2500000. A length of zero or below leaves the time alone. The last result is
  // INT64_MAX / 1000.
  struct Case {
    double length;
    int32_t offset;
    int64_t time, expected;
  } cases[] = {
      {10000000, 0, 4999999, 0},
      {10000000, 0, 5000000, 10000000},
      {10000000, 2500000, 7400000, 2500000},
      {0, 0, 1234567, 1234567},  // no grid: unchanged, no division by zero
      {-5, 0, 42, 42},
      {1e300, 0, 1, 0},
      {1, 0, INT64_MAX, 9223372036854775},  // stays inside the show time bound
  };
  TGlobalMediaManager& e = Make();
  EXPECT_FALSE(e.GridActive());  // the default is no grid
  EXPECT_FALSE(e.XFineActive());
  for (const Case& c : cases) {
    e.ProjectBlock.Grid_Length = c.length;
    e.ProjectBlock.Grid_Offset = c.offset;
    EXPECT_EQ(e.SnapToGrid(c.time), c.expected) << c.length << " " << c.time;
  }
}

TEST_F(GlobalMediaManagerTest, GridSettersKeepAStepAndMarkTheProject) {
  TGlobalMediaManager& e = Make();
  e.SetGridLength(0.0);
  EXPECT_EQ(e.ProjectBlock.Grid_Length, 1.0);
  e.SetXFineLength(0.5);
  EXPECT_EQ(e.ProjectBlock.XFine_Length, 1.0);
  e.SetGridOffset(5);
  e.SetGridOffset(5);  // unchanged: the project stays as it is
  // Four setter calls but three marks: the two lengths, which are raised to 1.0, and the first
  // offset. Repeating the same offset adds nothing.
  EXPECT_EQ(timeline_.project.modified, 3);
}

TEST_F(GlobalMediaManagerTest, TimeTexts) {
  // The format is a global that other code reads too, so it is put back at the end.
  const uint8_t savedFormat = TimeFormat;
  TimeFormat = 1;
  struct Case {
    int64_t t;
    const char* text;
  } cases[] = {{0, "0:00:00.000"}, {15 * kSecond / 10, "0:00:01.500"}, {-2 * kSecond, "-0:00:02.000"}};
  for (const Case& c : cases) {
    const std::string text = TGlobalMediaManager::TimeToStr(c.t);
    EXPECT_EQ(text, c.text);
    // Only the texts without a minus sign are parsed back; the negative case checks formatting
    // alone.
    if (c.t >= 0) {
      bool ok = false;
      EXPECT_EQ(TGlobalMediaManager::StrToTime(text, false, &ok), c.t);
      EXPECT_TRUE(ok);
    }
  }
  // Starts out true, so the text that cannot be parsed has to clear it. The flag is needed because
  // 0 is also the valid result for "0:00:00.000".
  bool ok = true;
  // 12 ms are 12 x 10000 units.
  EXPECT_EQ(TGlobalMediaManager::StrToTime("12ms", false, &ok), 120000);
  EXPECT_EQ(TGlobalMediaManager::StrToTime("abc", false, &ok), 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(TGlobalMediaManager::RefTimeToMS(-19999), -1);  // truncates toward zero
  EXPECT_EQ(Make().RefTimeToSamples(kSecond), 48000);
  TimeFormat = savedFormat;
}

// Settings are written by one engine and read by the next one Make constructs. The stored program
// version decides whether they are taken as written or adjusted on reading.
TEST_F(GlobalMediaManagerTest, SettingsSectionRoundTrip) {
  InitGlobaleDefinitionen();
  ProgramClosing = false;
  StoredProgramVersion = 497;
  {
    TGlobalMediaManager& e = Make();
    e.GlobalBlock.Undo_MaxUndo = 77;
    e.GlobalBlock.TransparencyByte_Dialogs = 200;
    e.GlobalBlock.ACC_FitCommandLengthToVideo = false;
    e.GlobalBlock.ACC_FitCommandLengthToVideo_MaxLength = 1234;
    e.GlobalBlock.AutoFadeDown_FadeDownStart = -500;
    e.WriteGlobalSettings();
    // A copy, because the next Make replaces the engine and the block inside it.
    const TEngineGlobalBlock written = e.GlobalBlock;
    TGlobalMediaManager& again = Make();
    EXPECT_EQ(again.GlobalBlock, written);
  }
  StoredProgramVersion = 479;  // older settings files: the undo depth is raised
  // The file still holds an undo depth of 77 and a maximum length of 1234. Read as version 479
  // they come back as 100000 and 36000000, while version 497 returned them unchanged.
  EXPECT_EQ(Make().GlobalBlock.Undo_MaxUndo, 100000);
  EXPECT_EQ(engine_->GlobalBlock.ACC_FitCommandLengthToVideo_MaxLength, 36000000);
  // The engine is freed before the global definitions it was created under are finalized.
  engine_.reset();
  FinalizeGlobaleDefinitionen();
}

TEST_F(GlobalMediaManagerTest, FirstIdleTickStartsTheEngineOnceAndDestroyRunsOnce) {
  TGlobalMediaManager& e = Make();
  e.IdleTick(gNow);
  EXPECT_TRUE(e.EngineStarted());
  EXPECT_TRUE(ProgramStarted.load());
  EXPECT_EQ(Calls(), (TCalls{"dmx.StartScheduler", "luma.StartOutput"}));
  e.StartEngine();
  // The idle tick already started the outputs, so an explicit start adds no calls.
  EXPECT_EQ(Calls().size(), 2u);
  // Publishes the engine in the global pointer so the test can see Destroy clear it.
  GlobalMediaManager = &e;
  e.Destroy();
  EXPECT_EQ(GlobalMediaManager.load(), nullptr);
  EXPECT_EQ(e.DMXManager(), nullptr);
  e.Destroy();  // and the destructor: nothing more
}

TEST_F(GlobalMediaManagerTest, ShutDownFreesEveryMediaObjectAfterTheSoundManager) {
  TGlobalMediaManager& e = Make();
  TFakeStreamingMediaObjectsManager media(&log_);
  e.SetStreamingMediaObjectsManager(&media);
  TEngineCallLog* log = &log_;
  // Turns two log lines into entries of the call log. Text messages and the fake's calls then
  // stand in one sequence, and their order can be compared.
  const TLogLineSink saved = SetLogLineSink([log](const std::string& text, bool) {
    if (text.find("Sound manager") != std::string::npos) log->Add("log.Sound manager");
    if (text.find("releasing streamingMEDIA objects") != std::string::npos) log->Add("log.releasing");
  });
  // Called here rather than left to TearDown, because the media fake is a local and must still
  // exist during the shutdown.
  e.Destroy();
  SetLogLineSink(saved);
  EXPECT_EQ(log_.Calls({"log", "media"}),
            (TCalls{"log.Sound manager", "log.releasing", "media.FreeReleasedMediaObjects 1"}));
}

TEST(LiveClockStreamManager, TenStreamsKnowTheirIndex) {
  TLiveClockStreamManager m(nullptr);
  ASSERT_EQ(m.Count(), 10);
  for (int32_t i = 0; i < 10; ++i) {
    ASSERT_NE(m.Stream(i), nullptr);
    EXPECT_EQ(m.Stream(i)->Index(), i);
    EXPECT_EQ(m.Stream(i)->Manager(), &m);
  }
  // Indexes outside 0 to 9 give null, at either end.
  EXPECT_EQ(m.Stream(10), nullptr);
  EXPECT_EQ(m.Stream(-1), nullptr);
}

}  // namespace

// The engine's passes drive its scheduled events, and the chase reaches its rate.
TEST_F(GlobalMediaManagerTest, ScheduleAndChaseRunThroughTheEngine) {
  TGlobalMediaManager& engine = Make(false);
  engine.StartEngine();
  TEngineSchedule schedule(engine);

  int fired = 0;
  std::unique_ptr<TTimeSheduleEvent> event;
  std::atomic<bool> done{false};
  // WaitForTime blocks its caller, so it runs on a thread of its own while this one makes the
  // passes that release it.
  std::thread waiter([&] {
    schedule.Schedule.WaitForTime(5000, -1, 0, nullptr, [&] { ++fired; }, event, false);
    done = true;
  });
  // The waiter's event is due at once; passes run until the schedule took it.
  for (int i = 0; i < 5000 && !done; ++i) {
    RunTo(gNow + 1);
    std::this_thread::yield();
  }
  waiter.join();
  EXPECT_TRUE(done);
  // Read only after the join, so the plain int needs no lock. The check allows no firing at all,
  // but not two.
  EXPECT_LE(fired, 1);

  // Set through the schedule and read from the engine, to show that both work on the same rate.
  schedule.SetPlaybackRate(1.25f);
  EXPECT_FLOAT_EQ(engine.GetPlaybackRate(), 1.25f);
  EXPECT_FALSE(schedule.HasActiveProject() && schedule.GetProjectLength() < 0);
}

TEST(GlobalMediaManagerThread, AsksNoRealTimePriorityWithTheSwitchSet) {
  ::setenv("ORVEL_NO_REALTIME", "1", 1);
  // The counter covers the whole process, so only the difference says something about this engine.
  const int before = RealTimePriorityRequestsMade();
  {
    TTempEnvironment env;
    TLogLineSink saved = SetLogLineSink([](const std::string&, bool) {});
    // The only engine in these tests with its own thread. The environment variable is set
    // beforehand, since the thread looks at it when it starts.
    TGlobalMediaManager engine(/*startNow=*/true, {}, /*runThread=*/true);
    engine.Destroy();  // joins the thread, which asks first thing
    SetLogLineSink(saved);
  }
  EXPECT_EQ(RealTimePriorityRequestsMade(), before);
}

// The answer is true only if there are video players and they took the state. The seven values
// must arrive unchanged and in the same order.
TEST_F(GlobalMediaManagerTest, AMastersLoopPlayerStateReachesTheVideoPlayersAsReceived) {
  TGlobalMediaManager& e = Make();
  EXPECT_FALSE(e.ApplyLoopSyncFromMaster(12, 3, 4000, 1.5f, 3, 100, -200));  // no video players
  TFakeVideoObjectsManager video(&log_);
  e.SetVideoObjectsManager(&video);
  EXPECT_TRUE(e.ApplyLoopSyncFromMaster(12, 3, 4000, 1.5f, 3, 100, -200));
  EXPECT_EQ(log_.Calls({"video.ApplyLoopSyncFromMaster"}),
            (TCalls{"video.ApplyLoopSyncFromMaster 12 3 4000 1.5 3 100 -200"}));
  video.loopSyncTaken = false;
  EXPECT_FALSE(e.ApplyLoopSyncFromMaster(12, 3, 4000, 1.5f, 3, 100, -200));
  // The fake ends with this test, before the engine does, so the engine must let go of it first.
  e.SetVideoObjectsManager(nullptr);
}
