// The operator drives the show from the main window, on the offscreen platform with the
// master tick under the test's control: play moves the locator with the engine's clock, a
// stop just after a locate stops, the toggles share one guard, the position steps land on
// their grid, the time format cycles, the sliders act only on mouse changes; the jumps, the
// speed and the volumes with a wave mixer and the control track's runtime.
#include <gtest/gtest.h>

#include <QComboBox>

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QMenu>
#include <functional>
#include <string_view>
#include <algorithm>

#include "MainWindowTestSupport.h"
#include "editor/GlobalSettings_DLG.h"
#include "control/Control_Command.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"
#include "ui/SchiebeRegler_Component.h"

namespace mainwindowtest {
namespace {



// Drives the transport through the window's actions and slots and reads the outcome from the
// engine. Time moves only when a test calls Pass or changes gClock, so the guards and delays can
// be checked to the millisecond. States 1, 2 and 3 are stopped, paused and playing.
class TransportTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ApplicationIsActive = true;
    timeFormat_ = TimeFormat.load();
    // The time display tests rely on this start value, and the double-click test counts its cycle
    // from 1.
    TimeFormat = 1;
    window_->show();
    control_ = OpenTestProject();
    control_->SetMax(600 * kSecond);
    Start();
  }
  void TearDown() override {
    // Simulated keys and buttons are global. An empty value holds no state at all, unlike
    // NoModifier or NoButton, so nothing simulated here reaches the next test.
    SetKeyboardModifiersForTests(std::nullopt);
    SetMouseButtonsForTests(std::nullopt);
    TimeFormat = timeFormat_;
    MainWindowTest::TearDown();
  }
  // QAction::trigger does nothing on a disabled action, so that case is reported by name here
  // instead of surfacing as a puzzling failure later. A failed ASSERT leaves only this helper; the
  // calling test runs on.
  void Trigger(const char* name) {
    QAction* action = window_->Action(name);
    ASSERT_NE(action, nullptr) << name;
    ASSERT_TRUE(action->isEnabled()) << name;
    action->trigger();
  }
  // Stopped, the locate taken by a pass.
  void StopAt(int64_t position) {
    // The order matters. A restart still pending would set the show playing again, and a locate
    // made while playing pauses and schedules a new restart, so the pending one is cancelled and
    // the transport stopped before the position is set.
    engine_->CancelPrerollJump();
    engine_->SetTransportState(1);
    engine_->SetPosition(position);
    Pass(60);  // beyond the position steps' guard
  }

  TMehrSpurControl* control_ = nullptr;
  uint8_t timeFormat_ = 1;
};

TEST_F(TransportTest, PlayMovesTheLocatorWithTheEnginesClock) {
  Trigger("Action_Playback_Start");
  ASSERT_EQ(engine_->TransportState(), 3);
  // Ten passes of 100 ms add up to exactly 1000 ms on the master tick, so the position can be
  // compared for equality.
  for (int i = 0; i < 10; ++i) Pass(100);
  EXPECT_EQ(engine_->GetPosition(), 1000 * kMs) << "the engine's clock is the master tick";
  EXPECT_EQ(control_->GetLocator(), engine_->GetPosition());
  EXPECT_EQ(window_->MouseUpDownEdit_ZeitAnzeige->text().toStdString(), TGlobalMediaManager::TimeToStr(1000 * kMs));
  // Gives the periodic refresh time to update the buttons. The show is still playing, so these 250
  // ms also count towards the position.
  Pass(250);
  EXPECT_TRUE(window_->Action("Action_Playback_Start")->isChecked());
  Trigger("Action_Playback_Pause");
  // The position was 1000 ms plus the 250 ms of the pass before the pause; these 500 ms must add
  // nothing.
  Pass(500);
  EXPECT_EQ(control_->GetLocator(), 1250 * kMs) << "paused, the locator stays";
  Pass(250);
  EXPECT_TRUE(window_->Action("Action_Playback_Pause")->isChecked());
}

TEST_F(TransportTest, AStopWithinHalfASecondOfALocateStops) {
  Trigger("Action_Playback_Start");
  Pass(100);
  engine_->SetPosition(5 * kSecond);  // playing: the engine pauses and restarts 500 ms later
  ASSERT_EQ(engine_->TransportState(), 2);
  ASSERT_NE(engine_->PendingStartTick(), 0u);
  // Only 200 of the 500 ms are over, so the restart is still pending when the stop arrives.
  Pass(200);
  Trigger("Action_Playback_Stop");
  EXPECT_EQ(engine_->TransportState(), 1);
  EXPECT_EQ(engine_->PendingStartTick(), 0u);
  // A restart that survived the stop would come 300 ms into this second.
  for (int i = 0; i < 10; ++i) Pass(100);
  EXPECT_EQ(engine_->TransportState(), 1) << "no restart follows";
  EXPECT_EQ(engine_->GetPosition(), 5 * kSecond);
}

// Closing the playing sheet within the restart after a locate: the sheet that becomes
// active must not start 500 ms later.
TEST_F(TransportTest, ClosingTheSheetWithinHalfASecondOfALocateStops) {
  // A second project is opened so that another sheet is left to become active when the playing one
  // is closed.
  OpenTestProject("/shows/Second.MOX_Project_ORVEL");
  Trigger("Action_Playback_Start");
  Pass(100);
  engine_->SetPosition(5 * kSecond);
  ASSERT_NE(engine_->PendingStartTick(), 0u);
  ASSERT_TRUE(window_->CloseActiveSheet());
  // The pending start is held by the engine and not by the sheet, so closing the sheet has to
  // clear it there.
  EXPECT_EQ(engine_->PendingStartTick(), 0u);
  for (int i = 0; i < 10; ++i) Pass(100);
  EXPECT_EQ(engine_->TransportState(), 1) << "no restart follows";
}

TEST_F(TransportTest, TheTwoTogglesShareOneGuardOf200ms) {
  window_->StartPause();
  EXPECT_EQ(engine_->TransportState(), 3);
  Pass(150);
  window_->StartPause();
  EXPECT_EQ(engine_->TransportState(), 3) << "150 ms after the last toggle";
  window_->StopPause();
  EXPECT_EQ(engine_->TransportState(), 3) << "the stop toggle shares the guard";
  Pass(100);
  // The guard runs from the last accepted toggle. Had the two refused calls at 150 ms renewed it,
  // only 100 ms would have passed and this call would be refused too.
  window_->StartPause();
  EXPECT_EQ(engine_->TransportState(), 2) << "250 ms after the first";
  Pass(250);
  window_->StopPause();
  EXPECT_EQ(engine_->TransportState(), 1) << "paused -> stop";
  Pass(250);
  window_->StopPause();
  EXPECT_EQ(engine_->TransportState(), 2) << "stopped -> pause";
}

TEST_F(TransportTest, PositionStepsByTheKeysHeld) {
  struct TCase {
    Qt::KeyboardModifiers keys;
    bool next;
    int64_t from, expected;
  };
  // Without keys the step counts from the full second below: 1500 ms falls to 1000 ms, then one
  // second on gives 2000 and one back gives 0. CTRL does the same with 100 ms, so 10750 becomes
  // 10800. SHIFT moves by 1 ms, and CTRL with SHIFT by 60 s, both from the exact position.
  const TCase cases[] = {
      {Qt::NoModifier, true, 1500 * kMs, 2000 * kMs},
      {Qt::NoModifier, false, 1500 * kMs, 0},
      {Qt::NoModifier, false, 0, 0},  // -1 s, which the engine takes as 0
      {Qt::ControlModifier | Qt::ShiftModifier, true, 10700 * kMs, 70700 * kMs},
      {Qt::ControlModifier, true, 10750 * kMs, 10800 * kMs},
      {Qt::ShiftModifier, false, 10750 * kMs, 10749 * kMs},
  };
  for (const TCase& c : cases) {
    StopAt(c.from);
    SetKeyboardModifiersForTests(c.keys);
    Trigger(c.next ? "Action_ShortCut_GlobalPosition_Next" : "Action_ShortCut_GlobalPosition_Prev");
    EXPECT_EQ(engine_->GetPosition(), c.expected) << c.from << (c.next ? " next" : " prev");
  }
  SetKeyboardModifiersForTests(Qt::NoModifier);

  // A held key repeats at most every 50 ms.
  StopAt(0);
  window_->GlobalPosition_Next();
  // Called on the same tick as the step before, so it is dropped and the position stays at 1 s.
  window_->GlobalPosition_Next();
  EXPECT_EQ(engine_->GetPosition(), 1 * kSecond);
  // The clock is moved directly, without a pass. At 49 ms the step is still refused and at 50 ms
  // it is taken, counted from the last accepted step and not from the refused one.
  gClock += 49;
  window_->GlobalPosition_Next();
  EXPECT_EQ(engine_->GetPosition(), 1 * kSecond);
  gClock += 1;
  window_->GlobalPosition_Next();
  EXPECT_EQ(engine_->GetPosition(), 2 * kSecond);
}

TEST_F(TransportTest, AStepScrollsTheViewOnlyWhenThePositionLeavesItsMargins) {
  window_->SetScrollMode(1);
  // The view covers 0 to 10 s, and its margins are one second at either end.
  control_->SetViewLengthAndStart(10 * kSecond, 0);
  StopAt(2 * kSecond);
  window_->GlobalPosition_Next();
  EXPECT_EQ(control_->GetViewStart(), 0) << "3 s lies inside 1 s .. 9 s";
  StopAt(8 * kSecond);
  // 9 s lies exactly on the margin, which already counts as leaving it. Centring gives 9 s less
  // half the view of 10 s, so the view starts at 4 s.
  window_->GlobalPosition_Next();
  EXPECT_EQ(engine_->GetPosition(), 9 * kSecond);
  EXPECT_EQ(control_->GetViewStart(), 4 * kSecond) << "centred on 9 s";
  // In mode 0 the view stays put even though 31 s is far outside its 4 s to 14 s.
  window_->SetScrollMode(0);
  StopAt(30 * kSecond);
  window_->GlobalPosition_Next();
  EXPECT_EQ(control_->GetViewStart(), 4 * kSecond) << "no scrolling";
}

TEST_F(TransportTest, AFreeCameraTakesTheStepsWhileTheMouseIsDown) {
  class TCameraPeers : public TRecordingPeers {
   public:
    bool IsActualCameraFree() override { return true; }
  } peers;
  SetMehrspurEditorPeers(&peers);
  StopAt(0);
  // A free camera alone is not enough, the button must be down as well: with it released below,
  // the step moves the locator again. That call comes on the same tick, so the step given to the
  // camera did not start the 50 ms guard.
  SetMouseButtonsForTests(Qt::LeftButton);
  window_->GlobalPosition_Next();
  EXPECT_EQ(engine_->GetPosition(), 0);
  SetMouseButtonsForTests(Qt::NoButton);
  window_->GlobalPosition_Next();
  EXPECT_EQ(engine_->GetPosition(), 1 * kSecond);
  // The peers object is local to this test, so the window must be given the fixture's own one
  // before it goes out of scope.
  SetMehrspurEditorPeers(&peers_);
}

TEST_F(TransportTest, ADoubleClickOnATimeDisplayCyclesTheTimeFormat) {
  control_->SetAreaStop(2 * kSecond);
  TMouseUpDownEdit* field = window_->Edit_Anzeige_AreaEnd;
  const auto doubleClick = [&] {
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(3, 3), field->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The event is handled before sendEvent returns, so the new format and the rewritten text are
    // checked without a pass.
    QApplication::sendEvent(field, &event);
  };
  doubleClick();
  EXPECT_EQ(TimeFormat.load(), 2);
  EXPECT_EQ(field->text().trimmed().toStdString(), TGlobalMediaManager::TimeToStr(2 * kSecond));
  EXPECT_NE(field->text().toStdString().find("ms"), std::string::npos);
  doubleClick();
  EXPECT_EQ(TimeFormat.load(), 0);
  doubleClick();
  EXPECT_EQ(TimeFormat.load(), 1) << "2 wraps to 0, 0 goes on to 1";
}

TEST_F(TransportTest, TheSpeedSliderActsOnlyOnAChangeByTheMouse) {
  // The slider now stands at 1500 while the rate is still 1.0. The two handler calls below
  // therefore differ only in the mouse button.
  window_->SchiebeRegler_Speed->SetValue(1500);  // program code
  EXPECT_FLOAT_EQ(engine_->GetPlaybackRate(), 1.0f);
  window_->SchiebeRegler_SpeedValueChanged(true);  // a keyboard path: no button down
  EXPECT_FLOAT_EQ(engine_->GetPlaybackRate(), 1.0f);
  SetMouseButtonsForTests(Qt::LeftButton);
  // The slider counts in thousandths of the rate, so 1500 sets 1.5. The same scale turns 0.5 into
  // 500 in the refresh, and the maximum of 2000 means a rate of 2.0.
  window_->SchiebeRegler_SpeedValueChanged(true);
  EXPECT_FLOAT_EQ(engine_->GetPlaybackRate(), 1.5f);
  EXPECT_EQ(window_->Label_Speed->text().toStdString().rfind("Speed: 1.5", 0), 0u) << window_->Label_Speed->text().toStdString();
  SetMouseButtonsForTests(Qt::NoButton);

  // The periodic refresh shows the rate and its range; a pending start shows its countdown.
  engine_->SetPlaybackRate(0.5f);
  Pass(250);
  EXPECT_EQ(window_->SchiebeRegler_Speed->GetValue(), 500);
  EXPECT_EQ(window_->SchiebeRegler_Speed->GetMaxValue(), 2000);
  engine_->SetTransportState(3);
  // A locate while playing leaves a start pending for 500 ms. After the pass of 250 ms it is still
  // pending, so the label shows the countdown instead of the speed.
  engine_->SetPosition(3 * kSecond);
  Pass(250);
  EXPECT_EQ(window_->Label_Speed->text().toStdString().rfind("Start in ", 0), 0u) << window_->Label_Speed->text().toStdString();
}

TEST_F(TransportTest, PlayModesAboveTwoTakeTheExcludeLook) {
  window_->Action("Action_Playback_Playmode_Looparea")->trigger();
  EXPECT_EQ(window_->PlayMode(), 1);
  EXPECT_EQ(window_->Action("Action_Playback_Playmode")->toolTip(),
            window_->Action("Action_Playback_Playmode_Looparea")->toolTip());
  // A mode above 2 must still leave the button with a valid look: the exclude entry is checked and
  // lends the button its tooltip.
  window_->SetPlayMode(7);
  EXPECT_TRUE(window_->Action("Action_Playback_Playmode_Excludearea")->isChecked());
  EXPECT_EQ(window_->Action("Action_Playback_Playmode")->toolTip(),
            window_->Action("Action_Playback_Playmode_Excludearea")->toolTip());
}

// A click on the face of a mode button opens its mode list; the entry picked there is the mode.
TEST_F(TransportTest, AClickOnAModeButtonOpensItsListAndThePickedEntryIsTheMode) {
  const struct {
    const char* button;
    const char* entry;
    std::function<int()> mode;
  } cases[] = {
      {"ToolButton_PlayMode", "Action_Playback_Playmode_Looparea", [this] { return int(window_->PlayMode()); }},
      {"ToolButton_ScrollMode", "Action_Playback_ScrollMode_Softscrolling",
       [this] { return int(window_->ScrollMode()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    auto* button = window_->findChild<QToolButton*>(c.button);
    ASSERT_NE(button, nullptr);
    QAction* entry = window_->Action(c.entry);
    bool opened = false;
    // The list runs its own loop: pick the entry from inside it.
    QTimer::singleShot(0, window_.get(), [&] {
      // The timer is set before the click because the click does not return while the list is
      // open; this code runs inside the list's own loop.
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      opened = menu && menu == button->menu();
      if (opened && menu->actions().contains(entry)) {
        // Making the entry active and sending RETURN picks it as a keyboard user would, so the
        // menu closes and triggers the action itself.
        menu->setActiveAction(entry);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
      }
      // Closes whatever popup is still open, even if the wrong one appeared or the entry was
      // missing; otherwise its loop would not end and the test would hang.
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    const QPointF at(4, button->height() / 2);
    LeftClickAt(button, at);
    // If the click opened no list, the timer has not fired yet. It runs here, while the local
    // variables it refers to still exist.
    QApplication::processEvents();
    EXPECT_TRUE(opened);
    // The loop area entry gives mode 1. The name of the scroll entry contains "Soft", which adds
    // one and gives mode 2.
    EXPECT_EQ(c.mode(), 1 + (std::string_view(c.entry).find("Soft") != std::string_view::npos));
  }
}

TEST_F(TransportTest, ContinuePlaybackOnOffAndToggle) {
  Trigger("Action_Playback_Continue_ON");
  EXPECT_TRUE(controlManager_->ignoreNextJumpPoint);
  Trigger("Action_Playback_Continue_OFF");
  EXPECT_FALSE(controlManager_->ignoreNextJumpPoint);
  Trigger("Action_Playback_Continue_Toggle");
  EXPECT_TRUE(controlManager_->ignoreNextJumpPoint);
  window_->Action_Playback_Continue_ToggleExecute();
  EXPECT_FALSE(controlManager_->ignoreNextJumpPoint);
}

// ---- With a wave mixer and the control track's runtime ----

class TOutputPeers : public TRecordingPeers {
 public:
  // The ID is really stored, unlike a mere record of calls, because the window builds it digit by
  // digit from what it reads back.
  std::string GetIDString() override { return id; }
  void SetIDString(const std::string& value) override { id = value; }
  bool IsPlayStatusDisplayOn() override { return true; }
  // The changes are summed, so a test sees the net effect of several steps.
  void ChangeLoopPlayersRate(double delta) override { loopRate += delta; }
  std::string id;
  double loopRate = 0;
};

// Adds a fake wave mixer and a control manager to the transport fixture, and three cues on the
// control track. Tests using the mixer or the cues belong here.
class TransportWithOutputsTest : public TransportTest {
 protected:
  void AddOutputManagers(TEngineOutputManagers& managers) override {
    managers.WaveMixer = std::make_unique<TFakeWaveMixer>();
    managers.Control = std::make_unique<TControlManager>();
  }
  void SetUp() override {
    TransportTest::SetUp();
    SetMehrspurEditorPeers(&outputPeers_);
    // ID 7 is given twice, at 5 s and at 20 s, so that a jump to an ID has to choose between two
    // cues.
    for (const auto& [start, id] : {std::pair{5 * kSecond, "7"}, std::pair{12 * kSecond, "8"},
                                    std::pair{20 * kSecond, "7"}}) {
      auto* cue = project_->Add<TControlCommand>(TControlManager::TrackAddress, start, 0);
      cue->SetID(id);
    }
  }
  void TearDown() override {
    // The window gets the base fixture's peers back before the base class takes it down.
    SetMehrspurEditorPeers(&peers_);
    TransportTest::TearDown();
  }

  TOutputPeers outputPeers_;
};

TEST_F(TransportWithOutputsTest, TheVolumeSliderIsTheMasterGainAndTheComboShowsTheMixersStatistics) {
  auto* mixer = dynamic_cast<TFakeWaveMixer*>(engine_->WaveMixer());
  ASSERT_NE(mixer, nullptr);
  mixer->statisticsText = "Errors: 2, Bytes: 1.000/500, Mix-time: 1/3/500 ms";
  // 150 on the slider gives a gain of 1536, which is 1.5 times 1024. The main volume is a separate
  // value and must not follow.
  control_->GetVolumeSlider()->SetValue(150);
  EXPECT_EQ(mixer->GetMasterGain(), 1536);
  EXPECT_EQ(mixer->GetMainVolume(), 100) << "the players' output volume stays";
  window_->show();
  window_->UpdateInformationsCombo();
  bool found = false;
  for (int i = 0; i < window_->ComboBox_Informations->count(); ++i)
    found |= window_->ComboBox_Informations->itemText(i) ==
             "Wavemixer: Errors: 2, Bytes: 1.000/500, Mix-time: 1/3/500 ms";
  EXPECT_TRUE(found);
}

TEST_F(TransportWithOutputsTest, JumpsToMarksAndControlCommands) {
  StopAt(8 * kSecond);
  Trigger("Action_Goto_NextControlCommand");
  EXPECT_EQ(engine_->GetPosition(), 12 * kSecond);
  // Standing exactly on the cue at 12 s, the jump goes on to the next one at 20 s and does not
  // find the same cue again.
  Trigger("Action_Goto_NextControlCommand");
  EXPECT_EQ(engine_->GetPosition(), 20 * kSecond);
  Trigger("Action_Goto_PrevControlCommand");
  EXPECT_EQ(engine_->GetPosition(), 12 * kSecond);
  Trigger("Action_Goto_0");
  EXPECT_EQ(engine_->GetPosition(), 0);

  // The digits build the pending ID; RETURN jumps to the nearest cue with it and clears it.
  StopAt(18 * kSecond);
  Trigger("Action_ID_Add_7");
  EXPECT_EQ(outputPeers_.id, "7");
  // From 18 s the cue at 20 s is 2 s away and the one at 5 s is 13 s away.
  Trigger("Action_Goto_ID");
  EXPECT_EQ(engine_->GetPosition(), 20 * kSecond) << "the nearer of the two cues with ID 7";
  EXPECT_EQ(outputPeers_.id, "");
  Trigger("Action_ID_Add_4");
  Trigger("Action_ID_Add_2");
  EXPECT_EQ(outputPeers_.id, "42");
  // With no matching cue the position stays, but the pending ID is cleared all the same, so the
  // next digits start afresh.
  Trigger("Action_Goto_ID");
  EXPECT_EQ(engine_->GetPosition(), 20 * kSecond) << "no cue has ID 42";
  EXPECT_EQ(outputPeers_.id, "");

  // The area's ends only with an area.
  control_->SetAreaStart(3 * kSecond);
  // Start and stop are equal, so there is no area and the jump leaves the position at 20 s.
  control_->SetAreaStop(3 * kSecond);
  window_->Action_Goto_AreaStartExecute();
  EXPECT_EQ(engine_->GetPosition(), 20 * kSecond);
  control_->SetAreaStop(9 * kSecond);
  window_->Action_Goto_AreaStartExecute();
  EXPECT_EQ(engine_->GetPosition(), 3 * kSecond);
  window_->Action_Goto_AreaEndExecute();
  EXPECT_EQ(engine_->GetPosition(), 9 * kSecond);
}

TEST_F(TransportWithOutputsTest, SpeedStepsAndTheOverlay) {
  engine_->ProjectBlock.Playbackrate_Min = -2.0;
  Trigger("Action_Speed_Faster");
  EXPECT_FLOAT_EQ(engine_->GetPlaybackRate(), 1.01f);
  // Triggering does not move the test's clock, so the end of the overlay can be compared exactly.
  EXPECT_EQ(window_->SpeedOverlayUntilTick(), gClock + 1000) << "the play-status display shows it";
  // CTRL makes the step ten times finer, 0.001 instead of 0.01.
  SetKeyboardModifiersForTests(Qt::ControlModifier);
  Trigger("Action_Speed_Faster");
  EXPECT_FLOAT_EQ(engine_->GetPlaybackRate(), 1.011f);
  Trigger("Action_Speed_Slower");
  EXPECT_FLOAT_EQ(engine_->GetPlaybackRate(), 1.01f);
  SetKeyboardModifiersForTests(Qt::NoModifier);
  Trigger("Action_Speed_ResetToOne");
  EXPECT_FLOAT_EQ(engine_->GetPlaybackRate(), 1.0f);
  // A full step would give 2.009, so the result shows the limit at work and not just the sum.
  engine_->SetPlaybackRate(1.999f);
  Trigger("Action_Speed_Faster");
  EXPECT_FLOAT_EQ(engine_->GetPlaybackRate(), 2.0f) << "the engine keeps the project's maximum";
  // Two steps up and one down leave one step of 0.1.
  window_->Speed_LoopPlayers(true);
  window_->Speed_LoopPlayers(true);
  window_->Speed_LoopPlayers(false);
  EXPECT_DOUBLE_EQ(outputPeers_.loopRate, 0.1);
}

TEST_F(TransportWithOutputsTest, PlaybackVolumeStepsToggleAndTheirTexts) {
  Trigger("Action_PlaybackVolumeUP");
  EXPECT_EQ(engine_->GetPlaybackVolume(), 100) << "at most 100";
  Trigger("Action_PlaybackVolumeDOWN");
  EXPECT_EQ(engine_->GetPlaybackVolume(), 99);
  EXPECT_EQ(window_->Label_PlaybackVolume->text().toStdString(), "Volume: 99%");
  window_->SystemVolumeDecrement();  // the remote command ".VOLUME_DEC"
  EXPECT_EQ(engine_->GetPlaybackVolume(), 98);
  // At 98 the double click goes back to full volume; only at 100 does it mute, as the real event
  // below shows.
  window_->Label_PlaybackVolumeDblClick();
  EXPECT_EQ(engine_->GetPlaybackVolume(), 100);
  QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
  QApplication::sendEvent(window_->Label_PlaybackVolume, &doubleClick);
  EXPECT_EQ(engine_->GetPlaybackVolume(), 0) << "at 100 the double click mutes";
  EXPECT_EQ(window_->VolumeOverlayUntilTick(), gClock + 1000);
  std::string overlay;
  // Only the start of the text is compared, since the system volume that follows depends on the
  // machine.
  window_->GetStatusTextForOverlay(overlay);
  EXPECT_EQ(overlay.rfind("Volume: 0%\r\nSys-Vol: ", 0), 0u) << overlay;
  EXPECT_EQ(window_->SchiebeRegler_PlaybackVolume->GetValue(), 0);

  // A drag on the slider sets the volume; the refresh writing the slider does not.
  SetMouseButtonsForTests(Qt::LeftButton);
  // The silent setter moves the slider without running the handler, so the call below is what sets
  // the volume to 40.
  window_->SchiebeRegler_PlaybackVolume->SetValueSilent(40);
  window_->SchiebeRegler_PlaybackVolumeValueChanged(true);
  EXPECT_EQ(engine_->GetPlaybackVolume(), 40);
  SetMouseButtonsForTests(Qt::NoButton);
  window_->SchiebeRegler_PlaybackVolume->SetValue(70);
  EXPECT_EQ(engine_->GetPlaybackVolume(), 40);
}

TEST_F(TransportTest, APlayingShowPausesWhileTheGlobalSettingsAreOpenAndPlaysOnAfter) {
  TGlobalSettingsDLG launcher;
  GlobalSettingsDLG = &launcher;
  engine_->SetTransportState(3);
  Pass(20);
  ASSERT_EQ(engine_->TransportState(), 3);
  // Stays 0 if the dialog never opens, and the check for state 2 then fails.
  uint8_t whileOpen = 0;
  // Queued before the action is triggered, because the action does not return until the dialog is
  // closed. The code runs inside the dialog's loop, notes the state and cancels.
  QTimer::singleShot(0, [&] {
    whileOpen = engine_->TransportState();
    launcher.Form()->Button_CANCEL->click();
  });
  Trigger("Action_Project_GlobalSettings");
  // The global points at a local object, so it is cleared before that object goes out of scope.
  GlobalSettingsDLG = nullptr;
  EXPECT_EQ(whileOpen, 2);
  EXPECT_EQ(engine_->TransportState(), 3);
  StopAt(0);
}

}  // namespace
}  // namespace mainwindowtest
