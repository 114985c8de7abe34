#include "control/Control_Manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "platform/PlatformTime.h"
#include "project/CommandTestSupport.h"
#include "project/GlobalMedia_Manager.h"
#include "presentation/LumaGRID_Manager.h"
#include "presentation/LumaGRID_ManagerOptions.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "support/LumaGRIDTestEnvironment.h"
#include "support/EngineFakes.h"
#include "support/NullTimeline.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"
#include "RemoteCommandsTestSupport.h"


namespace {

using remotetest::gNow;

// Records each dot-command text with the jump origin it met.
struct TRecordingRemote : IControlRemoteCommands {
  int64_t jumpOrigin = -1;
  bool networkExpected = false;
  std::vector<std::pair<std::string, int64_t>> executed;
  bool ExecuteCommandString(const std::string& text, bool asOneCommand, bool blockIfPlaying,
                            const TCommandOrigin& origin) override {
    EXPECT_EQ(origin.IsNetwork(), networkExpected);
    EXPECT_FALSE(asOneCommand);
    EXPECT_FALSE(blockIfPlaying);
    executed.emplace_back(text, jumpOrigin);
    return true;
  }
  void SetJumpOriginPosition(int64_t position) override { jumpOrigin = position; }
};

class ControlManagerTest : public remotetest::ControlShowTest {
 protected:
  void SetUp() override {
    ControlShowTest::SetUp();
    MakeShow();
  }

  // A new show, stopped at 0, with no resume asked and an empty log.
  void MakeShow() {
    ControlShowTest::MakeShow();
    ResumePlaybackRequest = false;
    log.clear();
  }

  TControlCommand* Cue(int64_t start, uint8_t action, const std::string& id = "", const std::string& gotoID = "") {
    auto* c = NewCommand<TControlCommand>(store.get());
    c->SetAddress(0);
    c->SetStartTime(start);
    c->SetAction(action);
    c->SetID(id);
    c->SetGotoID(gotoID);
    c->GetCommandList();
    return c;
  }

  // One pass of the main window's idle loop after ms engine passes: while playing, the
  // span the position moved over goes to the control manager.
  bool IdlePass(uint32_t ms = 20) {
    const int64_t last = engine->GetPosition();
    for (uint32_t i = 0; i < ms; ++i) engine->RunPass(++gNow);
    if (engine->TransportState() != 3) return false;
    return control->ProcessCrossedCommands(last, engine->GetPosition());
  }
  // Plays from position until a control command acts (at most limitMs).
  bool PlayUntilACueActs(int64_t from, uint32_t limitMs = 10000) {
    engine->SetPosition(from);
    engine->SetTransportState(3);
    for (uint32_t t = 0; t < limitMs; t += 20)
      if (IdlePass()) return true;
    return false;
  }
  int CountLog(const std::string& part) const {
    int n = 0;
    for (const std::string& line : log) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

};

TEST_F(ControlManagerTest, APauseCueStopsTheShowExactlyAtItsStart) {
  const int64_t start = 12345678;  // between two idle passes and two engine milliseconds
  Cue(start, caPause);
  ResumePlaybackRequest = true;
  ASSERT_TRUE(PlayUntilACueActs(0));
  EXPECT_EQ(engine->TransportState(), 2);
  EXPECT_EQ(engine->GetPosition(), start);
  EXPECT_EQ(timeline->locator, start);
  EXPECT_FALSE(ResumePlaybackRequest);
  EXPECT_EQ(engine->PendingStartTick(), 0u) << "a locate while paused schedules no restart";
  for (int i = 0; i < 30; ++i) engine->RunPass(++gNow);
  EXPECT_EQ(engine->GetPosition(), start);
}

TEST_F(ControlManagerTest, OfTwoCuesPassedInOneIdlePassOnlyTheLaterActs) {
  Cue(Sec(1), caPause);
  Cue(Sec(1) + Ms(10), caStop);
  engine->SetPosition(Sec(1) - Ms(10));
  engine->SetTransportState(3);
  ASSERT_TRUE(IdlePass(30));
  EXPECT_EQ(engine->TransportState(), 1) << "the stop cue acted, the pause cue was passed over";
  EXPECT_EQ(engine->GetPosition(), Sec(1) + Ms(10));
  engine->SetTransportState(3);
  EXPECT_FALSE(IdlePass()) << "the earlier cue lies behind the position now";
}

TEST_F(ControlManagerTest, AGotoIDCueJumpsToTheNearerOfTwoCuesWithThatID) {
  struct TCase {
    const char* name;
    int64_t gotoAt;
    uint8_t action;
    int64_t expected;
    uint8_t state;
    bool resume;
    bool runsOnJumpText;  // only while not stopped
  } cases[] = {
      {"later one nearer", Sec(5), caGotoIDAndPause, Sec(7), 2, false, true},
      {"earlier one nearer", Sec(3), caGotoIDAndPause, Sec(1), 2, false, true},
      {"and stop", Sec(5), caGotoIDAndStop, Sec(7), 1, false, false},
      {"and start", Sec(5), caGotoIDAndStart, Sec(7), 1, true, false},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.name);
    MakeShow();
    TControlCommand* early = Cue(Sec(1), caNoAction, "12");
    TControlCommand* late = Cue(Sec(7), caNoAction, "12");
    for (TControlCommand* c : {early, late}) {
      c->SetOnJumpHereExecuteCommand(".START");
      c->SetOnContinue_SyncToVideoEnd(false);
    }
    TControlCommand* jump = Cue(t.gotoAt, t.action, "", "12");
    jump->SetOnGotoFrom_SyncToVideoEnd(true);
    ASSERT_TRUE(PlayUntilACueActs(t.gotoAt - Ms(100)));
    EXPECT_EQ(engine->GetPosition(), t.expected);
    EXPECT_EQ(engine->TransportState(), t.state);
    EXPECT_EQ(ResumePlaybackRequest.load(), t.resume);
    EXPECT_TRUE(control->TargetFound());
    EXPECT_EQ(control->TargetCommand()->StartTime(), t.expected);
    EXPECT_FALSE(engine->SyncStartToVideoEnd) << "the target's option, set by the jump's completion";
    EXPECT_TRUE(engine->SyncJumpToVideoEnd) << "kept from the passed cue";
    EXPECT_EQ(CountLog("not executed \".START\""), t.runsOnJumpText ? 1 : 0);
  }
}

TEST_F(ControlManagerTest, AGotoToAMissingIDMovesNothingButCountsAsActed) {
  Cue(Sec(1), caGotoIDAndPause, "", "99");
  ASSERT_TRUE(PlayUntilACueActs(0));
  EXPECT_EQ(engine->TransportState(), 3);
  EXPECT_FALSE(control->TargetFound());
}

TEST_F(ControlManagerTest, BackwardsAStopCueStopsAndARateOfZeroNeverActs) {
  engine->ProjectBlock.Playbackrate_Min = -2.0;
  Cue(Sec(3), caStop);
  Cue(Sec(6), caPause);  // behind the position, never passed
  engine->SetPlaybackRate(-1.0f);
  ASSERT_TRUE(PlayUntilACueActs(Sec(5)));
  EXPECT_EQ(engine->TransportState(), 1);
  EXPECT_EQ(engine->GetPosition(), Sec(3));

  engine->SetPlaybackRate(0.0f);
  engine->SetTransportState(3);
  EXPECT_FALSE(control->ProcessCrossedCommands(Sec(2), Sec(4)));
  EXPECT_FALSE(control->ProcessCrossedCommands(Sec(4), Sec(2)));
  EXPECT_FALSE(control->ProcessCrossedCommands(Sec(5), Sec(7)));
  EXPECT_EQ(engine->TransportState(), 3);
}

TEST_F(ControlManagerTest, ContinueOnPassesOnePauseCue) {
  TControlCommand* first = Cue(Sec(1), caPause);
  first->SetOnContinue_SyncToVideoEnd(false);
  Cue(Sec(2), caPause);
  engine->SyncStartToVideoEnd = true;
  control->SetIgnoreNextJumpPoint(true);
  engine->SetTransportState(3);
  for (int pass = 0; pass < 100 && engine->GetPosition() < Sec(1) + Ms(20); ++pass) EXPECT_FALSE(IdlePass());
  EXPECT_FALSE(control->GetIgnoreNextJumpPoint()) << "cleared by the cue it let pass";
  EXPECT_FALSE(engine->SyncStartToVideoEnd) << "the passed cue's options still apply";
  EXPECT_EQ(engine->TransportState(), 3);
  ASSERT_TRUE(PlayUntilACueActs(engine->GetPosition()));
  EXPECT_EQ(engine->GetPosition(), Sec(2));
  EXPECT_EQ(engine->TransportState(), 2);
}

TEST_F(ControlManagerTest, GotoZeroCues) {
  struct TCase {
    uint8_t action;
    uint8_t state;
    bool resume;
  } cases[] = {
      {caGotoZeroAndPause, 2, false},
      {caGotoZeroAndStop, 1, false},
      {caGotoZeroAndStart, 1, true},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(int(t.action));
    MakeShow();
    Cue(Sec(2), t.action);
    ASSERT_TRUE(PlayUntilACueActs(Sec(1)));
    EXPECT_EQ(engine->GetPosition(), 0);
    EXPECT_EQ(engine->TransportState(), t.state);
    EXPECT_EQ(ResumePlaybackRequest.load(), t.resume);
    EXPECT_EQ(timeline->scrollPositions, std::vector<int64_t>{0});
  }
}

TEST_F(ControlManagerTest, CuesPauseAndStopThroughTheMainWindowsTransport) {
  struct TRecordingTransport : IControlTransport {
    std::vector<std::string> calls;
    TGlobalMediaManager* engine = nullptr;
    void PausePlaying() override {
      calls.push_back("pause");
      engine->SetTransportState(2);
    }
    void StopPlaying() override {
      calls.push_back("stop");
      engine->SetTransportState(1);
    }
  };
  struct TCase {
    uint8_t action;
    std::vector<std::string> calls;
  } cases[] = {
      {caPause, {"pause"}},
      {caStop, {"stop"}},
      {caGotoZeroAndPause, {"stop", "pause"}},
      {caGotoIDAndStop, {"stop"}},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(int(t.action));
    MakeShow();
    TRecordingTransport transport;
    transport.engine = engine.get();
    SetControlTransport(&transport);
    Cue(Sec(1), caNoAction, "7");
    Cue(Sec(3), t.action, "", "7");
    const bool acted = PlayUntilACueActs(Sec(2));
    SetControlTransport(nullptr);
    ASSERT_TRUE(acted);
    EXPECT_EQ(transport.calls, t.calls);
  }
}

TEST_F(ControlManagerTest, AnExecuteCueRunsItsTextWithItsStartAsJumpOrigin) {
  TRecordingRemote remote;
  control->SetRemoteCommands(&remote);
  Cue(Sec(1), caExecuteCommand, "", ".GOTO_CONTROLCOMMAND_PREV .STOP");
  ASSERT_TRUE(PlayUntilACueActs(0));
  ASSERT_EQ(remote.executed.size(), 1u);
  EXPECT_EQ(remote.executed[0].first, ".GOTO_CONTROLCOMMAND_PREV .STOP");
  EXPECT_EQ(remote.executed[0].second, Sec(1));
  EXPECT_EQ(remote.jumpOrigin, -1);
  EXPECT_EQ(engine->TransportState(), 3) << "the text decides; the cue itself does not stop";
  control->SetRemoteCommands(nullptr);
}

TEST_F(ControlManagerTest, ADownloadedProjectsCueTextsRunAsNetworkText) {
  TRecordingRemote remote;
  remote.networkExpected = true;
  control->SetRemoteCommands(&remote);
  control->IsNetworkProject = [] { return true; };
  Cue(Sec(1), caExecuteCommand, "", ".SYS_EXECUTE=run.exe");
  ASSERT_TRUE(PlayUntilACueActs(0));
  ASSERT_EQ(remote.executed.size(), 1u);
  control->IsNetworkProject = nullptr;
  control->SetRemoteCommands(nullptr);
}

TEST_F(ControlManagerTest, FreezeScreenTableAgainstTheStandIn) {
  auto& freeze = dynamic_cast<TControlFreezeScreenStandIn&>(control->FreezeScreenOutput());
  TControlCommand* c = Cue(Sec(1), caNoAction);
  c->SetFreezeScreenMode(1);
  c->SetFreezeScreenTimeOutMS(3000);
  c->SetFreezeScreenFadeDurationMS(500);
  for (uint8_t mode = 0; mode <= fsOff; ++mode) {
    for (const bool globalOption : {false, true}) {
      for (uint8_t action = 0; action < ControlActionCount; ++action) {
        SCOPED_TRACE("mode " + std::to_string(mode) + " global " + std::to_string(globalOption) + " action " +
                     std::to_string(action));
        const bool jumps = action >= caGotoZeroAndPause && action <= caGotoIDAndStart;
        const bool expected = mode == fsOn || (mode == fsAuto && jumps) || (mode == fsGlobal && globalOption && jumps);
        freeze.GlobalFreezeScreenOption = globalOption;
        c->SetFreezeScreenEnabledMode(mode);
        c->SetAction(action);
        log.clear();
        control->ProcessCrossedCommands(Ms(500), Ms(1500));
        EXPECT_EQ(CountLog("No 3D output: no freeze-screen (mode 1, stand time 3000 ms, fade time 500 ms, enable mode " +
                           std::to_string(mode) + ")"),
                  expected ? 1 : 0);
      }
    }
  }
}

TEST_F(ControlManagerTest, NothingActsWhileDisabledOnAnAcceptedClientOrWithoutCommands) {
  EXPECT_FALSE(control->ProcessCrossedCommands(0, Sec(1))) << "no control commands";
  Cue(Ms(500), caPause);
  control->SetEnabled(false);
  EXPECT_FALSE(control->ProcessCrossedCommands(0, Sec(1)));
  control->SetEnabled(true);
  TFakeMoxNetServer client;  // an accepted client
  client.configuredClient = client.acceptedClient = true;
  engine->SetMoxNetServer(&client);
  EXPECT_FALSE(control->ProcessCrossedCommands(0, Sec(1)));
  engine->SetMoxNetServer(nullptr);
  engine->SetTransportState(3);
  EXPECT_TRUE(control->ProcessCrossedCommands(0, Sec(1)));
  EXPECT_EQ(engine->TransportState(), 2);
}

TEST_F(ControlManagerTest, Finders) {
  TControlCommand* a = Cue(Sec(1), caNoAction, "7");
  TControlCommand* b = Cue(Sec(2), caNoAction, "intro");
  TControlCommand* c = Cue(Sec(3), caNoAction, "8");
  TControlCommand* d = Cue(Sec(5), caNoAction, "7");
  a->SetComment("first");
  c->SetComment("third");
  engine->SetPosition(Sec(3));  // equally far from both "7"
  struct TCase {
    const char* name;
    std::function<int64_t()> find;
    int64_t expected;
    TControlCommand* target;  // nullptr: not found
  } cases[] = {
      {"by ID, nearest, the earlier on a tie", [&] { return control->FindCommandByID("7"); }, Sec(1), a},
      {"by ID ignores case", [&] { return control->FindCommandByID("INTRO"); }, Sec(2), b},
      {"by ID, no match", [&] { return control->FindCommandByID("9"); }, Sec(3), nullptr},
      {"by ID, empty", [&] { return control->FindCommandByID(""); }, Sec(3), nullptr},
      {"by number", [&] { return control->FindCommandByNumber(1); }, Sec(2), b},
      {"by number past the end", [&] { return control->FindCommandByNumber(40); }, Sec(5), d},
      {"by negative number", [&] { return control->FindCommandByNumber(-1); }, Sec(3), nullptr},
      {"next from before the first", [&] { return control->FindNextCommand(0); }, Sec(1), a},
      {"next from a start", [&] { return control->FindNextCommand(Sec(2)); }, Sec(3), c},
      {"next at the last keeps the position", [&] { return control->FindNextCommand(Sec(6)); }, Sec(6), d},
      {"previous inside a cue", [&] { return control->FindPreviousCommand(Sec(2) + 1); }, Sec(2), b},
      {"previous at a start", [&] { return control->FindPreviousCommand(Sec(2)); }, Sec(1), a},
      {"previous at the first start", [&] { return control->FindPreviousCommand(Sec(1)); }, Sec(1), a},
      {"previous before the first", [&] { return control->FindPreviousCommand(Ms(10)); }, Ms(10), nullptr},
      {"next ID", [&] { return control->FindNextCommandByID(Sec(1)); }, Sec(3), c},
      {"next ID before the first", [&] { return control->FindNextCommandByID(0); }, Sec(1), a},
      {"next ID from a word ID", [&] { return control->FindNextCommandByID(Sec(2)); }, Sec(2), nullptr},
      {"previous ID skips a word ID", [&] { return control->FindPreviousCommandByID(Sec(2) + 1); }, Sec(3), nullptr},
      {"previous ID", [&] { return control->FindPreviousCommandByID(Sec(4)); }, Sec(1), a},
  };
  // "previous ID skips a word ID": from "intro" back to "7", whose predecessor 6 is missing.
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.find(), t.expected);
    EXPECT_EQ(control->TargetFound(), t.target != nullptr);
    EXPECT_EQ(control->TargetCommand(), t.target);
  }
  EXPECT_EQ(control->FindCommandAtOrBefore(false, Ms(500)), nullptr);
  EXPECT_EQ(control->FindCommandAtOrBefore(true, Ms(500)), a);
  EXPECT_EQ(control->FindCommandAtOrBefore(false, Sec(4)), c);
  EXPECT_EQ(control->GetCommentAtPosition(Sec(4)), "third");
  EXPECT_EQ(control->GetCommentAtPosition(Sec(2)), "");
  EXPECT_EQ(control->GetCommentAtPosition(Ms(500)), "");
}

TEST_F(ControlManagerTest, AJumpCompletedAfterItsTargetWasDeletedRunsNothing) {
  TControlCommand* target = Cue(Sec(4), caNoAction, "5");
  target->SetOnJumpHereExecuteCommand(".START");
  engine->SetTransportState(2);
  control->FindCommandByID("5");
  ASSERT_EQ(control->TargetCommand(), target);
  {
    TCommandStoreAccess edit(store.get(), true);
    target->Delete();
  }  // the store frees it when the exclusive access ends
  EXPECT_EQ(control->TargetCommand(), nullptr);
  log.clear();
  EXPECT_FALSE(control->CompleteJumpToTarget());
  engine->ControlManager()->CompleteJump();  // as the engine's deferred jump does
  EXPECT_EQ(CountLog("not executed"), 0);
}

TEST_F(ControlManagerTest, EnabledIsAProjectSetting) {
  TControlManager fresh;
  EXPECT_FALSE(fresh.GetEnabled());
  WriteAll(env.Root() / "none.txt", "[Other]\r\nKey=1\r\n");
  TSectionItemDatei none;
  none.SetFileName(env.Root() / "none.txt");
  ASSERT_TRUE(none.OpenForReading());
  fresh.LoadSettings(none);
  EXPECT_TRUE(fresh.GetEnabled()) << "a project without the key enables the track";

  fresh.SetEnabled(false);
  TSectionItemDatei out;
  out.SetFileName(env.Root() / "out.txt");
  ASSERT_TRUE(out.OpenForWriting());
  fresh.SaveSettings(out);
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(ReadAll(env.Root() / "out.txt"), "[ControlSettings]\r\nEnabled=0\r\n");
}

}  // namespace

namespace {

// The program's wiring: the control track's cues freeze the 3D output's picture.
class ControlFreezeToOutputTest : public ControlManagerTest {
 protected:
  void SetUp() override {
    ControlManagerTest::SetUp();
    ownsDefinitions = !IsGlobaleDefinitionenSetUp();
    if (ownsDefinitions) InitGlobaleDefinitionen();
    WriteGlobalBool(LumaGRIDManagerSection, "GlobalFreezeScreenEnabled", false);
    output = std::make_unique<TLumaGRIDManager>(LumaGRIDTestEnvironment());
    control->SetFreezeScreen(&output->FreezeScreenOutput());
    output->SetScreenEnabled(true);
    ASSERT_TRUE(output->ScreenEnabled());
    ASSERT_FALSE(output->FreezeScreenOutput().GlobalFreezeScreenEnabled());
  }
  void TearDown() override {
    if (control) control->SetFreezeScreen(nullptr);
    if (output) output->SetScreenEnabled(false);
    output.reset();
    if (ownsDefinitions) FinalizeGlobaleDefinitionen();
    ControlManagerTest::TearDown();
  }
  bool ownsDefinitions = false;
  std::unique_ptr<TLumaGRIDManager> output;
};

TEST_F(ControlFreezeToOutputTest, ACuesFreezeReachesTheOutputsRenderer) {
  TControlCommand* c = Cue(Sec(1), caNoAction);
  c->SetFreezeScreenMode(1);
  c->SetFreezeScreenTimeOutMS(3000);
  c->SetFreezeScreenFadeDurationMS(500);
  struct {
    uint8_t enableMode, action;
    bool freezes;
  } const cases[] = {
      {fsOn, caNoAction, true},
      {fsAuto, caNoAction, false},
      {fsOff, caNoAction, false},
      {fsGlobal, caGotoZeroAndPause, false},  // the output's global option is off
      {fsAuto, caGotoZeroAndPause, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE("enable mode " + std::to_string(k.enableMode) + " action " + std::to_string(k.action));
    TKEL_FreezeScreen& freeze = output->Renderer().FFreeze;
    freeze.FreezeActive = false;
    freeze.FreezeCapturePending = false;
    freeze.FreezeStandTimeMs = 0;
    c->SetFreezeScreenEnabledMode(k.enableMode);
    c->SetAction(k.action);
    control->ProcessCrossedCommands(Ms(500), Ms(1500));
    EXPECT_EQ(freeze.FreezeActive.load() || freeze.FreezeCapturePending.load(), k.freezes);
    if (k.freezes) {
      EXPECT_EQ(freeze.FreezeStandTimeMs.load(), 3000);
      EXPECT_EQ(freeze.FreezeFadeTimeMs.load(), 500);
      EXPECT_EQ(freeze.FreezeMode.load(), fmStandThenFade);
    }
  }
}

}  // namespace
