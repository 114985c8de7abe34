// The edit modes from the main window: the insert toggles, the actual-edit-mode action, the
// edit lock without and with a password, the insert key over the tracks of each kind, the grid
// cycle, the single mode that follows SHIFT, the new-values mode and the tool-window lock.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include "MainWindowTestSupport.h"
#include "editor/SubTracks_SpurControl.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/InputState.h"
#include "ui/MOXDialogWithTimeOut.h"

namespace mainwindowtest {
namespace {

using timelinetest::TTestColourCommand;
using timelinetest::TTestSpurControl;

// A colour command with four picker values (red, green, blue and alpha).
class TFourValueColourCommand : public TTestColourCommand {
 public:
  using TTestColourCommand::TTestColourCommand;
  // The count is the upper end of the picker-mode cycle: with 4 the modes run 0 to 4 and then
  // wrap, where the cycle without a focused command stops at 3.
  int32_t GetPickerValueCount() const override { return 4; }
};

// A track the insert key takes for a DMX track (by its class name).
class TDMXLikeTrack : public TTestSpurControl {
 public:
  using TTestSpurControl::TTestSpurControl;
  // The descriptor is a function-local static, so every call returns the same object and its
  // address can be handed to AddTrackOfClass. The name string makes the difference to the insert
  // key; the parent descriptor ties the class to the plain test track, and the two templates build
  // this type instead of the base.
  static const TTestSpurControl::TClass& ClassDescriptor() {
    static const TTestSpurControl::TClass d("TDMXSpurControl", &TTestSpurControl::ClassDescriptor(),
                                            &CreateSpurControlInRow<TDMXLikeTrack>,
                                            &AppendSpurControlTo<TDMXLikeTrack>);
    return d;
  }
  // Must return the same descriptor that AddTrackOfClass receives. Without this override the
  // finished track would report the class of its base.
  const TSpurControlClass& SpurClass() const override { return ClassDescriptor(); }
};

class ModesTest : public MainWindowTest {
 protected:
  // The password hook is in place before the window is shown, so no lock or unlock can open a real
  // question. Both tracks exist before Start, and the cursor is moved away last, once the events
  // of showing the window are done.
  void SetUp() override {
    MainWindowTest::SetUp();
    // The hook reads passwordEntry and passwordAnswer at the moment of the question, so a test can
    // change them between two calls. A false answer stands for a cancelled question, whatever the
    // entry holds.
    SetEditPasswordQueryHook([this](const std::string& caption, const std::string&, std::string& entry) {
      questions.push_back(caption);
      entry = passwordEntry;
      return passwordAnswer;
    });
    window_->resize(900, 600);
    window_->show();
    control_ = OpenTestProject();
    plain_ = control_->AddTrackOfClass(-1, &TTestSpurControl::ClassDescriptor(), false, false);
    dmx_ = control_->AddTrackOfClass(-1, &TDMXLikeTrack::ClassDescriptor(), false, false);
    Start();
    QApplication::processEvents();
    MouseOff();
  }
  void TearDown() override {
    // The hook captures this fixture, so it has to go before the fixture does.
    SetEditPasswordQueryHook(nullptr);
    // These conditions belong to the class and not to one control, so they would outlive the
    // window and decide which modes the next test can enter.
    for (uint8_t mode : {4, 5, 8}) TMehrSpurControl::SetEditModeCondition(mode, nullptr);
    MainWindowTest::TearDown();
  }
  void MouseOff() { SetCursorPosForTests(QPoint(-5000, -5000)); }
  // The centre is mapped to global coordinates, so the track must already be laid out in a shown
  // window; SetUp sees to that.
  void MouseOver(TCustomSpurControl* track) { SetCursorPosForTests(track->mapToGlobal(track->rect().center())); }
  uint8_t Mode() { return static_cast<uint8_t>(control_->GetEditMode()); }

  TMehrSpurControl* control_ = nullptr;
  TCustomSpurControl* plain_ = nullptr;
  TCustomSpurControl* dmx_ = nullptr;
  std::vector<std::string> questions;
  bool passwordAnswer = false;
  std::string passwordEntry;
};

TEST_F(ModesTest, InsertTogglesReturnToNormalEditingAndAreRemembered) {
  window_->Action("Action_EditMode_ZLNK_InsertFlashCommands")->trigger();
  EXPECT_EQ(Mode(), 11);
  // The repeat action now points to the insert toggle used last. Leaving the mode and choosing the
  // rectangle must both keep this target.
  EXPECT_EQ(window_->DoLastTarget("Action_Edit_Commands_Insert_DoLastInsert"),
            window_->Action("Action_EditMode_ZLNK_InsertFlashCommands"));
  window_->SetEditMode_ZLNK_InsertFlashCommands();
  EXPECT_EQ(Mode(), 1) << "a second press returns to normal editing";
  window_->SetEditMode_RectangleSelect();
  EXPECT_EQ(Mode(), 3);
  EXPECT_EQ(window_->DoLastTarget("Action_Edit_Commands_Insert_DoLastInsert"),
            window_->Action("Action_EditMode_ZLNK_InsertFlashCommands"))
      << "the rectangle is not remembered";
  window_->SetEditMode_MarkArea();
  EXPECT_EQ(Mode(), 2);

  // Busy: only the control commands and the rectangle switch.
  SetProgramBusy(true);
  // The mode stays at 2 from the marked area, which shows that the DMX toggle was refused; the
  // control commands below still get through to 18.
  window_->SetEditMode_InsertDMXCommand_Single();
  EXPECT_EQ(Mode(), 2);
  window_->SetEditMode_InsertControlCommands();
  EXPECT_EQ(Mode(), 18);
  SetProgramBusy(false);

  // Locked: no toggle changes the mode.
  window_->Action_EditMode_LockExecute();
  // An assertion, because the three calls that follow prove nothing unless the lock is really on.
  ASSERT_EQ(Mode(), 0);
  window_->SetEditMode_ZLNK_InsertFadeCommands();
  window_->SetEditMode_InsertControlCommands();
  window_->SetEditMode_RectangleSelect();
  EXPECT_EQ(Mode(), 0);
}

TEST_F(ModesTest, TheActualEditModeActionSwitchesBetweenLockAndTheRememberedMode) {
  // With 1 remembered at the start, the first trigger has no insert mode to go to and locks
  // instead.
  ASSERT_EQ(window_->LastEditMode(), 1);
  QAction* actual = window_->Action("Action_Modes_ActualEditMode");
  actual->trigger();
  EXPECT_EQ(Mode(), 0) << "right after start it locks";
  EXPECT_TRUE(questions.empty()) << "without asking for a password";
  Pass(250);  // the refresh records the locked mode
  actual->trigger();
  EXPECT_EQ(Mode(), 1);
  // The action decides from the mode that the refresh recorded, not just from the current one, so
  // time has to pass between two triggers.
  Pass(250);
  actual->trigger();
  EXPECT_EQ(Mode(), 0);
  Pass(250);
  actual->trigger();
  EXPECT_EQ(Mode(), 1);

  // Shutter commands are mode 13. Once recorded, the action swaps 13 and 1 instead of 0 and 1: 13,
  // then 1, then 13 again.
  window_->SetEditMode_ZLNK_InsertShutterCommands();
  Pass(250);
  actual->trigger();
  EXPECT_EQ(Mode(), 1) << "in the remembered insert mode: back to normal editing";
  Pass(250);
  actual->trigger();
  EXPECT_EQ(Mode(), 13) << "and to the insert mode again";

  // A click on the button itself only drops its menu down.
  auto* button = window_->findChild<QToolButton*>("ToolButton_ActualEditMode");
  ASSERT_NE(button, nullptr);
  if (button->isVisible()) {
    // The cursor position marks the call as a click on the button: with the mouse over it the
    // handler leaves mode 13 alone. The check runs only when the button is visible, since its
    // position is needed.
    SetCursorPosForTests(button->mapToGlobal(button->rect().center()));
    window_->Activate_LastEditMode();
    EXPECT_EQ(Mode(), 13);
  }
}

TEST_F(ModesTest, TheLockWithoutPasswordAndTheLockThatAsksForOne) {
  // The project holds a digest, never the plain text. A password is set beforehand so that the
  // plain lock can be seen to clear it.
  project_->password = EditPasswordDigest("secret");
  window_->Action_EditMode_LockExecute();
  EXPECT_EQ(Mode(), 0);
  EXPECT_TRUE(questions.empty()) << "locks without asking";
  EXPECT_EQ(project_->password, "") << "and the project has no password afterwards";
  window_->Action_EditMode_UnLockExecute();
  EXPECT_EQ(Mode(), 1) << "no password: no question";
  EXPECT_TRUE(questions.empty());

  passwordAnswer = false;
  window_->Action_EditMode_LockChangingPasswordExecute();
  // The list has not been cleared since the test began, so one entry also proves that the earlier
  // lock and unlock asked nothing.
  EXPECT_EQ(questions, std::vector<std::string>{"Lock editing with a password?"});
  EXPECT_EQ(Mode(), 1) << "cancelled";
  passwordAnswer = true;
  passwordEntry = "pw";
  window_->Action_EditMode_LockChangingPasswordExecute();
  EXPECT_EQ(Mode(), 0);
  // The stored value is a digest, so it is checked through EditPasswordMatches and not compared
  // with "pw".
  EXPECT_TRUE(EditPasswordMatches("pw", project_->password));
  // passwordAnswer is still true here, so the unlock fails because of the entry and not because of
  // a cancelled question.
  passwordEntry = "wrong";
  window_->Action_EditMode_UnLockExecute();
  EXPECT_EQ(Mode(), 0) << "the wrong password keeps the lock";
  passwordEntry = "pw";
  window_->Action_EditMode_UnLockExecute();
  EXPECT_EQ(Mode(), 1);
}

TEST_F(ModesTest, TheInsertKeyCyclesThroughTheModesOfTheTrackUnderTheMouse) {
  QAction* insert = window_->Action("Action_ToggleToNextInsertCommandsMode");
  MouseOver(dmx_);
  TCustomSpurControl* under = nullptr;
  // Confirms the hit test first; otherwise a wrong cursor position would look like a wrong mode
  // cycle.
  ASSERT_TRUE(control_->GetTrackUnderMouse(under));
  ASSERT_EQ(under, dmx_);
  std::vector<int> modes;
  // Over a DMX track only mode 22 is on offer, so the key alternates between it and normal
  // editing, and the loop ends in mode 1.
  for (int i = 0; i < 4; ++i) {
    insert->trigger();
    modes.push_back(Mode());
  }
  EXPECT_EQ(modes, (std::vector<int>{22, 1, 22, 1})) << "over a DMX track";

  // Over no track every insert mode of every kind; the one refused here (8) is passed.
  MouseOff();
  modes.clear();
  // The walk starts from mode 1, where the loop above ended. Modes 6, 7 and 9 to 22 make 16
  // presses, and the 17th returns to 1.
  for (int i = 0; i < 17; ++i) {
    insert->trigger();
    modes.push_back(Mode());
  }
  EXPECT_EQ(modes, (std::vector<int>{6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 1}));

  // From normal editing over a plain track the key walks on; over a DMX track in mode 1
  // with a remembered DMX mode it returns there.
  window_->SetEditMode_InsertDMXCommand_Single();
  Pass(250);  // the refresh records the mode
  // Calling the toggle again leaves mode 22, but the refresh has already recorded it. That gives
  // the state needed here: current mode 1, remembered mode 22.
  window_->SetEditMode_InsertDMXCommand_Single();
  ASSERT_EQ(Mode(), 1);
  ASSERT_EQ(window_->LastEditMode(), 22);
  MouseOver(dmx_);
  insert->trigger();
  EXPECT_EQ(Mode(), 22);

  window_->Action_EditMode_LockExecute();
  insert->trigger();
  EXPECT_EQ(Mode(), 0) << "locked: nothing";
}

TEST_F(ModesTest, TheGridCycleAndItsChoices) {
  QAction* off = window_->Action("Action_Modes_Grid_Off");
  QAction* show = window_->Action("Action_Modes_Grid_ShowOnly");
  QAction* on = window_->Action("Action_Modes_Grid_ON");
  QAction* cycle = window_->Action("Action_ShortCut_Modes_Grid_SwapGridMode");
  ASSERT_TRUE(off->isChecked());
  // The cycle runs from off to show only, to on, and back to off; snapping is checked at the on
  // step.
  cycle->trigger();
  EXPECT_TRUE(show->isChecked());
  cycle->trigger();
  EXPECT_TRUE(on->isChecked());
  EXPECT_TRUE(window_->IsGridSnapActive());
  cycle->trigger();
  EXPECT_TRUE(off->isChecked());
  EXPECT_TRUE(window_->IsGridOff());
  // setChecked emits no triggered signal, so the mark is cleared without running the action's
  // handler. This reaches the state with no choice checked, which the cycle must also leave.
  off->setChecked(false);
  ASSERT_FALSE(off->isChecked() || show->isChecked() || on->isChecked());
  cycle->trigger();
  EXPECT_TRUE(off->isChecked()) << "none checked goes to OFF";
  on->trigger();
  EXPECT_TRUE(on->isChecked());
  EXPECT_FALSE(off->isChecked());
}

TEST_F(ModesTest, SingleModeFollowsShiftFromTheNextCallOn) {
  QAction* single = window_->Action("Action_Modes_SingleMode");
  ASSERT_FALSE(single->isChecked());
  SetKeyboardModifiersForTests(Qt::ShiftModifier);
  // Every call of IsSingleModeActive also moves the state on: the first call under SHIFT still
  // answers false and the second answers true. Adding, removing or reordering calls here changes
  // the result.
  EXPECT_FALSE(window_->IsSingleModeActive());
  EXPECT_TRUE(window_->IsSingleModeActive());
  SetKeyboardModifiersForTests(Qt::NoModifier);
  // Letting go takes effect in the same call, unlike pressing.
  EXPECT_FALSE(window_->IsSingleModeActive()) << "released: off again";
  single->trigger();
  EXPECT_TRUE(window_->IsSingleModeActive());
  EXPECT_TRUE(window_->IsSingleModeActive()) << "switched on without SHIFT it stays";
}

TEST_F(ModesTest, TheEditParametersModeCyclesOverThePickerValuesOfTheFocusedCommand) {
  // The picker mode is reached through free functions and not through the window, so the test sets
  // its own start value and puts 0 back at the end.
  SetFadeValuesPickerMode(0);
  QAction* cycle = window_->Action("Action_ShortCut_Modes_Toggle_EditparametersMode");
  // Triggers the cycle the given number of times and notes the mode after each step. It goes on
  // from the current mode, so the start value must be set before a walk.
  const auto walk = [&](int steps) {
    std::vector<int> modes;
    for (int i = 0; i < steps; ++i) {
      cycle->trigger();
      modes.push_back(GetFadeValuesPickerMode());
    }
    return modes;
  };
  EXPECT_EQ(walk(5), (std::vector<int>{1, 2, 3, 0, 1})) << "without a focused command: 0 .. 3";
  SetFadeValuesPickerMode(0);
  // The focused command is looked up in the project's store. Its four picker values add mode 4
  // before the wrap: 1, 2, 3, 4, 0.
  project_->Store().SetFocusedCommand(project_->Add<TFourValueColourCommand>(0, kSecond, kSecond));
  EXPECT_EQ(walk(5), (std::vector<int>{1, 2, 3, 4, 0})) << "four picker values: 0 .. 4";
  window_->Action("Action_EditParametersMode_ZBlue")->trigger();
  EXPECT_EQ(GetFadeValuesPickerMode(), 3);
  // The mode changes at once, but the check mark is expected only after the refresh.
  Pass(250);
  EXPECT_TRUE(window_->Action("Action_EditParametersMode_ZBlue")->isChecked());
  SetFadeValuesPickerMode(0);
}

TEST_F(ModesTest, NewValuesModeCyclesAndTheToolsLockAsksBeforeUnlocking) {
  QAction* cycle = window_->Action("Action_ShortCut_Modes_Toggle_InsertValuesMode");
  std::vector<int> modes;
  for (int i = 0; i < 3; ++i) {
    cycle->trigger();
    modes.push_back(window_->InsertValuesMode());
  }
  // The cycle starts at 0 and has three modes, so the third press is back at the start.
  EXPECT_EQ(modes, (std::vector<int>{1, 2, 0}));
  window_->Action("Action_Modes_InsertValuesMode_PrevCommand")->trigger();
  EXPECT_EQ(window_->InsertValuesMode(), 2);
  Pass(250);
  EXPECT_TRUE(window_->Action("Action_Modes_InsertValuesMode_PrevCommand")->isChecked());

  window_->Action("Action_Global_Tools_Lock")->trigger();
  EXPECT_TRUE(ToolsWindowsLocked.load());
  dialogs_.messageAnswer = IDCANCEL;
  window_->Action_Global_Tools_UnLockExecute();
  EXPECT_TRUE(ToolsWindowsLocked.load());
  // Exactly one message so far: locking asked nothing, and only the unlock did.
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0],
            "Unlock tools windows|Do you really want to unlock tools windows?\r\nThis allows editing/changing all "
            "those settings...");
  EXPECT_EQ(dialogs_.lastTimeOutMs, 20000u);
  EXPECT_EQ(dialogs_.lastFlags, MB_OKCANCEL | MB_DEFBUTTON2) << "Cancel is the default";
  dialogs_.messageAnswer = IDOK;
  window_->Action_Global_Tools_UnLockExecute();
  EXPECT_FALSE(ToolsWindowsLocked.load());
  // The enabled states of the lock pair follow the flag with the refresh, not with the click.
  Pass(250);
  EXPECT_TRUE(window_->Action("Action_Global_Tools_Lock")->isEnabled());
  EXPECT_FALSE(window_->Action("Action_Global_Tools_UnLock")->isEnabled());

  // Compared with the value found before, because the test is about the switch and not about which
  // state the window starts in.
  const bool presenter = window_->PresenterMode();
  window_->Action("Action_Mode_Presenter")->trigger();
  EXPECT_NE(window_->PresenterMode(), presenter);
}

}  // namespace
}  // namespace mainwindowtest
