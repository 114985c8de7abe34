// The main loop driven with a master tick the test moves: the 20 ms gate, the playback rules
// at the ends of the marked area and of the project, the slower duties in their order and the
// hand-over poll.
#include <gtest/gtest.h>

#include <QTimer>

#include "MainWindowTestSupport.h"
#include "platform/NamedEvent.h"
#include "renderer/KEL_Bitmap_Class.h"

namespace mainwindowtest {
namespace {

// Drives the main loop by hand: Pass lets the given milliseconds go by and runs one pass, so
// positions can be worked out exactly, at 10,000 units to the millisecond. While playing, the
// engine moves by rate times elapsed time; the pass then brings the locator along and applies the
// rules at the ends of the marked area and of the project. The fixture gives its tests a visible
// window, an open project and a started engine.
class MainWindowIdleTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    window_->show();
    control_ = OpenTestProject();
    Start();
    engine_->ProjectBlock.Playbackrate_Min = -2.0;  // backward playback allowed
  }
  TMehrSpurControl* control_ = nullptr;
};

TEST_F(MainWindowIdleTest, APassRunsAtMostEveryTwentyMillisecondsAndRearmsTheTimer) {
  EXPECT_EQ(window_->Timer_IdleUpdate()->interval(), 50);
  // Playing, the engine moves on at every tick; the pass brings the locator along.
  PlayFrom(5 * kSecond, 1.0f);
  Pass(20);
  const int64_t first = control_->GetLocator();
  EXPECT_EQ(first, 5 * kSecond + 20 * 10000);
  // The pass is refused and the locator waits although the engine plays on. The refusal does not
  // restart the wait: 10 ms more make 20, and the locator catches up from 5.02 s to 5.04 s.
  Pass(10);
  EXPECT_EQ(control_->GetLocator(), first) << "10 ms after the last pass";
  EXPECT_TRUE(window_->Timer_IdleUpdate()->isActive());
  Pass(10);
  EXPECT_EQ(control_->GetLocator(), first + 20 * 10000);

  // A pass entered while one runs only re-arms the timer.
  const int32_t published = PublishedIdleTick.load();
  // Set by hand to imitate re-entry. The 100 ms would satisfy the gate, so this flag is what holds
  // the pass back.
  IdlePassRunning = true;
  Pass(100);
  IdlePassRunning = false;
  EXPECT_EQ(control_->GetLocator(), first + 20 * 10000);
  EXPECT_EQ(PublishedIdleTick.load(), published);
  EXPECT_TRUE(window_->Timer_IdleUpdate()->isActive());
  Pass(20);
  EXPECT_EQ(static_cast<uint32_t>(PublishedIdleTick.load()), gClock);
}

// One row is one pass of playback. Where no rule steps in, expected is from + rate * stepMs, for
// example 9 s + 1500 ms = 10.5 s.
struct TRuleCase {
  const char* name;
  uint8_t playMode;
  int64_t areaStart, areaEnd;
  int64_t from;
  float rate;
  uint32_t stepMs;
  bool continuePlayback;
  int64_t expected;  // the position after the pass
  bool jumped;
};

// A jump lands exactly on the edge and drops the overshoot: looping forward, 9 s + 1.5 s passes
// the end at 10 s and goes to 2 s, not 2.5 s. Excluding backward, 11 s - 1.5 s = 9.5 s falls into
// the area and goes to its start. Equal start and end count as no area.
TEST_F(MainWindowIdleTest, LoopAndExcludeCrossingsAtTheEndsOfTheMarkedArea) {
  const TRuleCase cases[] = {
      {"loop forward over the end", 1, 2 * kSecond, 10 * kSecond, 9 * kSecond, 1.0f, 1500, false, 2 * kSecond, true},
      {"loop forward inside", 1, 2 * kSecond, 10 * kSecond, 5 * kSecond, 1.0f, 1000, false, 6 * kSecond, false},
      {"loop with continue once", 1, 2 * kSecond, 10 * kSecond, 9 * kSecond, 1.0f, 1500, true, 10500 * 10000LL, false},
      {"loop backward over the start", 1, 2 * kSecond, 10 * kSecond, 3 * kSecond, -1.0f, 1500, false, 10 * kSecond,
       true},
      {"exclude forward into the area", 2, 2 * kSecond, 10 * kSecond, 1 * kSecond, 1.0f, 1500, false, 10 * kSecond,
       true},
      {"exclude backward over the end", 2, 2 * kSecond, 10 * kSecond, 11 * kSecond, -1.0f, 1500, false, 2 * kSecond,
       true},
      {"empty area", 1, 10 * kSecond, 10 * kSecond, 9 * kSecond, 1.0f, 1500, false, 10500 * 10000LL, false},
      {"normal mode", 0, 2 * kSecond, 10 * kSecond, 9 * kSecond, 1.0f, 1500, false, 10500 * 10000LL, false},
  };
  for (const TRuleCase& c : cases) {
    window_->SetPlayMode(c.playMode);
    control_->SetAreaStart(c.areaStart);
    control_->SetAreaStop(c.areaEnd);
    controlManager_->ignoreNextJumpPoint = c.continuePlayback;
    PlayFrom(c.from, c.rate);
    Pass(c.stepMs);
    EXPECT_EQ(engine_->GetPosition(), c.expected) << c.name;
    // A jump pauses the engine, which plays on 500 ms later.
    EXPECT_EQ(engine_->TransportState(), c.jumped ? 2 : 3) << c.name;
    // A pending start tick tells a jump's pause, which ends by itself, from a lasting one.
    EXPECT_EQ(engine_->PendingStartTick() != 0, c.jumped) << c.name;
    if (c.playMode != 0 && c.areaStart != c.areaEnd) {
      EXPECT_FALSE(controlManager_->ignoreNextJumpPoint) << c.name << ": a crossing clears the flag";
    }
  }
}

TEST_F(MainWindowIdleTest, ALoopJumpScrollsTheViewToTheAreaAndPlaysOn) {
  window_->SetPlayMode(1);
  window_->SetScrollMode(1);
  // Length first, then start: the view shows 20 s to 30 s, and the jump target at 12 s lies
  // outside it. The view is then centred on the target: 12 s - 10 s / 2 = 7 s.
  control_->SetViewLengthAndStart(10 * kSecond, 20 * kSecond);
  control_->SetAreaStart(12 * kSecond);
  control_->SetAreaStop(25 * kSecond);
  PlayFrom(24 * kSecond, 1.0f);
  Pass(1500);
  EXPECT_EQ(engine_->GetPosition(), 12 * kSecond);
  EXPECT_EQ(control_->GetViewStart(), 7 * kSecond);
  Pass(600);  // the engine's restart after the locate
  EXPECT_EQ(engine_->TransportState(), 3);
}

TEST_F(MainWindowIdleTest, TheEndOfTheProjectPausesOrWrapsInLoopMode) {
  // An empty area leaves only the project's own ends to act: 59 s + 1.5 s = 60.5 s is held at 60
  // s.
  control_->SetAreaStart(0);
  control_->SetAreaStop(0);
  window_->SetPlayMode(0);
  PlayFrom(59 * kSecond, 1.0f);
  Pass(1500);
  EXPECT_EQ(engine_->TransportState(), 2);
  EXPECT_EQ(engine_->GetPosition(), 60 * kSecond) << "left at the project's end";

  window_->SetPlayMode(1);
  PlayFrom(59 * kSecond, 1.0f);
  Pass(1500);
  EXPECT_EQ(engine_->GetPosition(), 0);
  EXPECT_EQ(control_->GetViewStart(), 0);
  Pass(600);
  EXPECT_EQ(engine_->TransportState(), 3) << "loop mode plays on from 0";

  // Backward at 0 in normal mode pauses there.
  window_->SetPlayMode(0);
  PlayFrom(1 * kSecond, -1.0f);
  Pass(1500);
  EXPECT_EQ(engine_->TransportState(), 2);
  EXPECT_EQ(engine_->GetPosition(), 0);
}

TEST_F(MainWindowIdleTest, AnIncomingTimecodeSuspendsTheRules) {
  window_->SetPlayMode(1);
  control_->SetAreaStart(2 * kSecond);
  control_->SetAreaStop(10 * kSecond);
  // The figures are those of the first loop case, which jumps to 2 s; with the sync on, playback
  // runs through the area's end.
  peers_.timecodeSync = true;
  PlayFrom(9 * kSecond, 1.0f);
  Pass(1500);
  EXPECT_EQ(engine_->GetPosition(), 10500 * 10000LL);
  EXPECT_EQ(engine_->TransportState(), 3);
}

TEST_F(MainWindowIdleTest, APendingResumeStartsPlaybackAtTheNextPass) {
  engine_->SetTransportState(1);
  ResumePlaybackRequest = true;
  Pass(20);
  EXPECT_EQ(engine_->TransportState(), 3);
  // The request is used up by the pass that serves it.
  EXPECT_FALSE(ResumePlaybackRequest.load());
}

TEST_F(MainWindowIdleTest, TheSlowDutiesRunInTheirOrderAndTheHandOverPollWaitsItsTurn) {
  // The first pass held a 500 ms block: the sampling thread started, the poll was armed.
  EXPECT_TRUE(window_->CPUInfosThreadRunning());
  EXPECT_EQ(window_->OpenFilesPollInterval(), 100u);
  EXPECT_NE(IndexOf("TCPU_Infos_Thread.Create... DONE"), std::string::npos);

  Events().clear();
  peers_.remoteCommands = true;
  int marker = 0;
  window_->QueueBitmapForMainThread(&marker);
  window_->QueueBitmapForMainThread(&marker);  // queued once
  EXPECT_EQ(window_->QueuedBitmapCount(), 1u);
  PendingWindowArrangement = 1;
  CreateGlobalRegistryManager();
  GlobalRegistryManager->PostFileToOpen(".START");
  GetOpenFilesEvent()->Set();
  // 200 ms and then 300 ms add up to the 500 ms after which the slow duties run; the first step
  // shows that the refresh does not come early.
  Pass(200);
  EXPECT_EQ(IndexOf("RefreshQueuedBitmap"), std::string::npos) << "not before 500 ms";
  Pass(300);
  const size_t bitmap = IndexOf("peer: RefreshQueuedBitmap");
  const size_t save = IndexOf("MOX windowmanager: Saving window positions(-1)...");
  const size_t hold = IndexOf("peer: HoldRenderingUntil");
  const size_t poll = IndexOf("peer: ExecuteCommandString .START");
  // npos is the largest size_t, so a missing line would pass as the later one in EXPECT_LT; each
  // must be found first.
  ASSERT_NE(bitmap, std::string::npos);
  ASSERT_NE(save, std::string::npos);
  ASSERT_NE(hold, std::string::npos);
  ASSERT_NE(poll, std::string::npos);
  EXPECT_LT(bitmap, save);
  EXPECT_LT(save, hold);
  EXPECT_LT(hold, poll);
  EXPECT_EQ(window_->QueuedBitmapCount(), 0u);
  EXPECT_EQ(PendingWindowArrangement.load(), 0);
  EXPECT_FALSE(GetOpenFilesEvent()->IsSet());
  EXPECT_EQ(window_->OpenFilesPollInterval(), 10u);
}

TEST_F(MainWindowIdleTest, AQueuedBitmapFreedBeforeTheDutyIsNeverRefreshed) {
  auto bitmap = std::make_unique<TKEL_Bitmap>();
  window_->QueueBitmapForMainThread(bitmap.get());
  ASSERT_EQ(window_->QueuedBitmapCount(), 1u);
  // No other call comes before the count is read, so destroying the bitmap must itself take it out
  // of the queue, which would otherwise keep a dangling address.
  bitmap.reset();
  EXPECT_EQ(window_->QueuedBitmapCount(), 0u);
  Events().clear();
  for (int i = 0; i < 3; ++i) Pass(500);
  EXPECT_EQ(IndexOf("RefreshQueuedBitmap"), std::string::npos);
}

TEST_F(MainWindowIdleTest, TheHandOverWaitsUntilTheOutputsReportReady) {
  peers_.remoteCommands = true;
  peers_.outputsReady = false;
  CreateGlobalRegistryManager();
  GlobalRegistryManager->PostFileToOpen(".STOP");
  GetOpenFilesEvent()->Set();
  // Two seconds go by and the posted text stays waiting: it is executed later without being posted
  // or signalled again.
  for (int i = 0; i < 4; ++i) Pass(500);
  EXPECT_EQ(IndexOf("ExecuteCommandString"), std::string::npos);
  peers_.outputsReady = true;
  Pass(500);
  Pass(500);
  EXPECT_NE(IndexOf("peer: ExecuteCommandString .STOP"), std::string::npos);
}

TEST_F(MainWindowIdleTest, ZoomKeepsTheLocatorInPlace) {
  control_->SetViewLengthAndStart(20 * kSecond, 10 * kSecond);
  control_->SetLocator(15 * kSecond);  // a quarter into the view
  // The locator keeps its share of the view: a quarter of 10 s is 2.5 s, so the view starts at 15
  // s - 2.5 s = 12.5 s.
  window_->ZoomTo(false, 10 * kSecond);
  EXPECT_EQ(control_->GetViewLength(), 10 * kSecond);
  EXPECT_EQ(control_->GetViewStart(), 12500 * 10000LL);
  // With the locator outside and no area, the middle stays.
  control_->SetLocator(50 * kSecond);
  // The view runs from 12.5 s to 22.5 s with its middle at 17.5 s; half of the new 4 s before that
  // is 15.5 s.
  window_->ZoomTo(false, 4 * kSecond);
  EXPECT_EQ(control_->GetViewStart(), 15500 * 10000LL);
}

// The plain fixture has not started the engine yet.
TEST_F(MainWindowTest, UntilTheExplorerIsSetUpAPassDoesNothingElse) {
  // The test does not set this back: one InitializeExplorer call is enough for the next pass to go
  // on.
  peers_.explorerReady = false;
  Pass(50);
  EXPECT_NE(IndexOf("peer: InitializeExplorer"), std::string::npos);
  EXPECT_FALSE(engine_->EngineStarted());
  Pass(50);
  EXPECT_TRUE(engine_->EngineStarted()) << "the engine starts on the first full pass";
}

TEST_F(MainWindowIdleTest, AHeldZoomButtonRepeatsEveryHundredMilliseconds) {
  int clicks = 0;
  window_->SetMouseRepeatAction([&clicks] { ++clicks; });
  SetMouseButtonsForTests(Qt::LeftButton);
  Pass(100);
  EXPECT_EQ(clicks, 1);
  // The wait runs from the last click: 50 ms do nothing, 50 ms more bring the second.
  Pass(50);
  EXPECT_EQ(clicks, 1);
  Pass(50);
  EXPECT_EQ(clicks, 2);
  // The pass after the release also drops the action, so the lambda with its reference to the
  // local counter does not outlive this test.
  SetMouseButtonsForTests(Qt::NoButton);
  Pass(100);
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(window_->MouseRepeatAction());
}

}  // namespace
}  // namespace mainwindowtest
