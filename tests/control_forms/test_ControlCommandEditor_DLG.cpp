// The control-command editor: registered for the control commands, it shows a cue's values,
// applies each parameter to the selected cues when its "all selected" box is ticked (one
// undo step), shows the goto group for the jump and execute actions, steps a freeze time up
// from -1 to 0, and fills an execute text from the command chooser.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include "ControlFormsTestSupport.h"

using namespace controlformstest;

namespace {

// Each test gets the full track fixture and works on the dialog directly, through its public
// widgets and value fields. Every test opens its dialog with Open(); one left open at the end is
// deleted by the base TearDown().
class ControlCommandEditorTest : public ControlTrackTest {
 protected:
  // The chooser a test installs captures that test's local variables by reference, and those are
  // gone by now. It is therefore cleared first, before the base class deletes an open dialog and
  // finalizes the editor units.
  void TearDown() override {
    SetControlCommandChooser(nullptr);
    ControlTrackTest::TearDown();
  }
  // Looks the editor up from the cue, so the registration is exercised as well. The cast yields
  // nullptr when no dialog opened or it is of another class, which is why callers assert the
  // result before using it.
  TForm_ControlCommandEditor* Open(TControlCommand* cue) {
    FindCommandEditor(cue)->EditCommand(cue);
    return dynamic_cast<TForm_ControlCommandEditor*>(OpenCommandEditorDialog());
  }
};

TEST_F(ControlCommandEditorTest, OpensOnACueWithItsValues) {
  ASSERT_EQ(FindCommandEditor(Cue(0, caNoAction)), ControlCommandEditor);
  // The cue made at 0 in the line above is number 0 of the list, so this one, two seconds later,
  // is number 1. The window title below shows that number.
  TControlCommand* cue = Cue(2 * kSecond, caGotoIDAndPause, "Back", "12");
  cue->SetGotoID("3");
  cue->SetOnJumpHereExecuteCommand(".START");
  cue->SetFreezeScreenEnabledMode(fsOn);
  cue->SetFreezeScreenFadeDurationMS(1500);
  TForm_ControlCommandEditor* dialog = Open(cue);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Edit [Control-command #1 at address 0]");
  EXPECT_EQ(dialog->PageControl_Editor->tabText(dialog->PageControl_Editor->currentIndex()), "Action");
  EXPECT_EQ(dialog->RadioGroup_ActionButtons->checkedId(), caGotoIDAndPause);
  EXPECT_EQ(dialog->RadioGroup_ActionButtons->button(caExecuteCommand)->text(), "Execute command");
  EXPECT_EQ(dialog->Edit_ID->text(), "12");
  EXPECT_EQ(dialog->Edit_GotoID->text(), "3");
  EXPECT_EQ(dialog->Edit_OnJumpHereExecuteCommand->text(), ".START");
  // The test never sets this value or the stand time further down: both checks show what a new cue
  // starts with.
  EXPECT_TRUE(dialog->CheckBox_OnContinue_SyncToVideoEnd->isChecked());
  EXPECT_EQ(dialog->ComboBox_FreezeScreen_Enabled->currentText(), "ON");
  EXPECT_EQ(dialog->ComboBox_FreezeScreen_Enabled->toolTip(), "ON (always enable)");
  EXPECT_EQ(dialog->SpinEdit_FreezeScreen_FadeTime->value(), 1500);
  EXPECT_EQ(dialog->SpinEdit_FreezeScreen_StandTime->value(), -1);
  EXPECT_EQ(dialog->ComboBox_FreezeScreen_Mode->count(), 3);
  EXPECT_EQ(dialog->ComboBox_FreezeScreen_Mode->itemText(2), "Manually");
  // isHidden() reports only the group's own state, whereas isVisible() would also depend on its
  // parents being shown.
  EXPECT_FALSE(dialog->GroupBox_GotoID->isHidden());
  EXPECT_EQ(dialog->GroupBox_GotoID->title(), "Destination ID");
}

TEST_F(ControlCommandEditorTest, TheGotoGroupFollowsTheAction) {
  TForm_ControlCommandEditor* dialog = Open(Cue(1 * kSecond, caPause));
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->GroupBox_GotoID->isHidden());
  // click() emits the clicked signal as a user's press does; setChecked() would not.
  dialog->RadioGroup_ActionButtons->button(caExecuteCommand)->click();
  EXPECT_EQ(dialog->Action, caExecuteCommand);
  EXPECT_FALSE(dialog->GroupBox_GotoID->isHidden());
  EXPECT_EQ(dialog->GroupBox_GotoID->title(), "Command");
  EXPECT_EQ(dialog->GroupBox_GotoID->toolTip(), "Enter a command or select one by double-clicking...");
  dialog->RadioGroup_ActionButtons->button(caGotoIDAndStart)->click();
  EXPECT_EQ(dialog->GroupBox_GotoID->title(), "Destination ID");
  dialog->RadioGroup_ActionButtons->button(caStop)->click();
  EXPECT_TRUE(dialog->GroupBox_GotoID->isHidden());
}

TEST_F(ControlCommandEditorTest, AParameterTickedForAllSelectedGoesToEverySelectedCueAsOneStep) {
  TControlCommand* a = Cue(1 * kSecond, caPause);
  TControlCommand* b = Cue(2 * kSecond, caStop);
  TControlCommand* c = Cue(3 * kSecond, caNoAction);
  // The third cue stays out of the selection as the control: its fade time must keep the initial
  // -1.
  Select({a, b});
  TForm_ControlCommandEditor* dialog = Open(a);
  ASSERT_NE(dialog, nullptr);
  dialog->CheckBox_AutoUpdate->setChecked(false);
  // setChecked() emits no clicked signal, so the handler is called by hand. With automatic update
  // off, the edits below are left to the explicit ApplyToProject().
  dialog->CheckBox_AutoUpdateClick();
  dialog->FreezeScreenFadeDurationMS = 2000;
  dialog->CheckBox_Selected_FadeTime->setChecked(true);
  dialog->ID = "9";  // only the edited cue: its box is not ticked
  const int32_t before = UndoCount();
  ASSERT_TRUE(ControlCommandEditor->ApplyToProject());
  EXPECT_EQ(a->GetFreezeScreenFadeDurationMS(), 2000);
  EXPECT_EQ(b->GetFreezeScreenFadeDurationMS(), 2000);
  EXPECT_EQ(c->GetFreezeScreenFadeDurationMS(), -1) << "not selected";
  EXPECT_EQ(a->GetID(), "9");
  EXPECT_EQ(b->GetID(), "");
  EXPECT_EQ(b->GetAction(), caStop);
  // One undo step is two entries, the state before and the state after. Three values changed here
  // (two fade times and one ID), yet the count grows by 2, not by 6.
  EXPECT_EQ(UndoCount(), before + 2);
  // A text that differs only in case is no change.
  a->SetID("nine");
  // Both selected cues already hold 2000 from the first apply, so the ID is the only value left
  // that could count as a change.
  dialog->ID = "NINE";
  EXPECT_FALSE(ControlCommandEditor->ApplyToProject());
  EXPECT_EQ(a->GetID(), "nine");
}

TEST_F(ControlCommandEditorTest, AFreezeTimeSteppedUpFromTheGlobalValueBecomesZero) {
  TForm_ControlCommandEditor* dialog = Open(Cue(1 * kSecond, caPause));
  ASSERT_NE(dialog, nullptr);
  QSpinBox* fade = dialog->SpinEdit_FreezeScreen_FadeTime;
  ASSERT_EQ(fade->value(), -1);
  EXPECT_EQ(fade->minimum(), -1);
  EXPECT_EQ(fade->maximum(), 60000);
  // A plain step of 500 from -1 would land on 499. The box goes to 0 first, so the next step gives
  // a round 500.
  fade->stepUp();
  EXPECT_EQ(fade->value(), 0);
  EXPECT_EQ(dialog->FreezeScreenFadeDurationMS, 0);
  fade->stepUp();
  EXPECT_EQ(fade->value(), 500);
  EXPECT_EQ(dialog->FreezeScreenFadeDurationMS, 500);
  dialog->SpinEdit_FreezeScreen_StandTime->stepUp();
  EXPECT_EQ(dialog->FreezeScreenTimeOutMS, 0);
}

TEST_F(ControlCommandEditorTest, TheCommandChooserFillsAndExtendsTheExecuteText) {
  std::vector<std::string> choices = {".START", ".STOP"};
  // Hands out the choices in order and removes each one. Once the list is empty it returns false,
  // which stands for a chooser closed without a choice.
  SetControlCommandChooser([&](std::string& command) {
    if (choices.empty()) return false;
    command = choices.front();
    choices.erase(choices.begin());
    return true;
  });
  TForm_ControlCommandEditor* dialog = Open(Cue(1 * kSecond, caPause));
  ASSERT_NE(dialog, nullptr);
  // For a jump the goto ID is typed, not chosen.
  dialog->Edit_GotoIDDblClick(dialog->Edit_GotoID);
  EXPECT_EQ(dialog->Edit_GotoID->text(), "");
  // Both choices are still there, so the chooser was not even asked, rather than asked and its
  // answer dropped.
  EXPECT_EQ(choices.size(), 2u);
  dialog->RadioGroup_ActionButtons->button(caExecuteCommand)->click();
  dialog->Edit_GotoIDDblClick(dialog->Edit_GotoID);
  EXPECT_EQ(dialog->Edit_GotoID->text(), ".START");
  EXPECT_EQ(dialog->GotoID, ".START");
  dialog->Edit_GotoIDDblClick(dialog->Edit_GotoID);
  // A further choice is appended after a space instead of replacing the text: ".START" and ".STOP"
  // give ".START .STOP".
  EXPECT_EQ(dialog->Edit_GotoID->text(), ".START .STOP");
  // Nothing chosen: the text stays.
  dialog->Edit_GotoIDDblClick(dialog->Edit_OnJumpHereExecuteCommand);
  EXPECT_EQ(dialog->Edit_OnJumpHereExecuteCommand->text(), "");
}

TEST_F(ControlCommandEditorTest, TheActionPageIsRememberedForTheNextDialog) {
  TForm_ControlCommandEditor* dialog = Open(Cue(1 * kSecond, caPause));
  ASSERT_NE(dialog, nullptr);
  dialog->PageControl_Action->setCurrentIndex(2);
  delete dialog;
  // ControlCommandEditor holds the page number, not the dialog, so it can still be read after the
  // dialog is deleted and is there for the next one, even on another cue.
  EXPECT_EQ(ControlCommandEditor->ActionPage(), 2);
  dialog = Open(Cue(2 * kSecond, caPause));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->PageControl_Action->currentIndex(), 2);
}

}  // namespace
