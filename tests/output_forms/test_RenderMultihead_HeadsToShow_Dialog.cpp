// The heads-to-show dialog on the offscreen platform, run through the preset manager.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>

#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"
#include "output/OutputFakes.h"
#include "output/forms/RenderMultihead_HeadsToShow_Dialog.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "support/TempEnvironment.h"

namespace {

using TManager = TKEL_MultiAdapterPresentationConfiguration_Preset_Manager;

// Runs action on the dialog once it is shown modally; the action ends it.
void WhenHeadsDialogShown(std::function<void(TForm_RenderMultihead_HeadsToShow&)> action) {
  // A zero-delay timer fires only when an event loop runs, so this must be called before
  // ShowHeadsToShowDialog, whose modal loop then delivers it. The lambda holds a copy of the
  // action, since the parameter is gone by then.
  QTimer::singleShot(0, [action] {
    // With no such dialog open the cast gives null and the action is left out, which the server
    // preview test relies on.
    if (auto* form = qobject_cast<TForm_RenderMultihead_HeadsToShow*>(QApplication::activeModalWidget()))
      action(*form);
  });
}

// The dialog's unit sets up the program's folders and settings: here in folders of the
// test's own, and taken down again, so no run leaves a current preset for the next.
class HeadsToShowDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Asked before the unit's set-up, so that TearDown finalizes the definitions only when they
    // were not already there before this test.
    ownsDefinitions_ = !IsGlobaleDefinitionenSetUp();
    InitUnit_RenderMultihead_HeadsToShow_Dialog();
    // Ten pixels below the top edge, so a dialog placed around the cursor could end up above the
    // screen; the first test checks its y.
    SetCursorPosForTests(QPoint(300, 10));
    TKEL_MultiAdapterPresentationConfiguration_Preset four;
    four.Name = "Four";
    four.SetHeadCount(4);
    manager_.SelectPreset(&four);
  }
  void TearDown() override {
    FinalizeUnit_RenderMultihead_HeadsToShow_Dialog();
    if (ownsDefinitions_) FinalizeGlobaleDefinitionen();
  }

  // The order matters: folders_ is built from env_.Root(), and manager_, declared last, is
  // destroyed first.
  TTempEnvironment env_;
  TPresetFolders folders_{env_.Root()};
  bool ownsDefinitions_ = false;
  TManager manager_;
};

TEST_F(HeadsToShowDialog, ZeroShowsTheWholePreset) {
  manager_.SetHeadsToShowCount(2);
  ASSERT_EQ(manager_.EffectivePreset().AdaptersCount(), 2);
  // Taken after the count was set to 2, so only the dialog's own change can raise it.
  const int32_t changes = manager_.ChangeCount();
  WhenHeadsDialogShown([](TForm_RenderMultihead_HeadsToShow& form) {
    EXPECT_EQ(form.Rows.size(), 2u);
    EXPECT_GE(form.y(), 0);  // never above the screen
    form.SpinEdit_NumberOfHeads->setValue(0);
    form.Button_OK->click();
  });
  EXPECT_TRUE(manager_.ShowHeadsToShowDialog());
  // Zero stands for no limit: the four-head preset gives 4 adapters again, where a count of 2 gave
  // 2.
  EXPECT_EQ(manager_.HeadsToShowCount(), 0);
  EXPECT_EQ(manager_.EffectivePreset().AdaptersCount(), 4);
  EXPECT_EQ(manager_.HeadsToShowText(), "All");
  EXPECT_GT(manager_.ChangeCount(), changes);
}

TEST_F(HeadsToShowDialog, NewRowsProposeTheirOwnNumber) {
  manager_.SetHeadsToShowCount(2);
  manager_.SetHeadToShow(0, 3);
  manager_.SetHeadToShow(1, 1);
  WhenHeadsDialogShown([](TForm_RenderMultihead_HeadsToShow& form) {
    form.SpinEdit_NumberOfHeads->setValue(4);
    ASSERT_EQ(form.Rows.size(), 4u);
    // Going from 2 to 4 keeps the rows already there (3 and 1) and adds rows 2 and 3 with their
    // own index. Head 3 is now assigned twice, which the dialog allows.
    EXPECT_EQ(form.Rows[0]->AssignedHead(), 3);
    EXPECT_EQ(form.Rows[1]->AssignedHead(), 1);
    EXPECT_EQ(form.Rows[2]->AssignedHead(), 2);
    EXPECT_EQ(form.Rows[3]->AssignedHead(), 3);
    EXPECT_EQ(form.Rows[2]->title(), "Client-head [2]");
    form.Rows[3]->SpinEdit_AssignedHead->setValue(0);
    form.Button_OK->click();
  });
  EXPECT_TRUE(manager_.ShowHeadsToShowDialog());
  EXPECT_EQ(manager_.HeadsToShowText(), "3,1,2,0");
}

TEST_F(HeadsToShowDialog, ClosingWithoutOkChangesNothing) {
  manager_.SetHeadsToShowCount(1);
  WhenHeadsDialogShown([](TForm_RenderMultihead_HeadsToShow& form) {
    form.SpinEdit_NumberOfHeads->setValue(3);
    form.reject();
  });
  EXPECT_FALSE(manager_.ShowHeadsToShowDialog());
  EXPECT_EQ(manager_.HeadsToShowCount(), 1);
}

TEST_F(HeadsToShowDialog, NotOpenedOnAServerPreview) {
  manager_.EffectivePreset().ServerClientPreview = true;
  bool shown = false;
  WhenHeadsDialogShown([&shown](TForm_RenderMultihead_HeadsToShow& form) {
    shown = true;
    form.reject();
  });
  EXPECT_FALSE(manager_.ShowHeadsToShowDialog());
  // The timer is still pending because no dialog ran a loop. It is delivered here, while the
  // captured flag still exists.
  QApplication::processEvents();
  EXPECT_FALSE(shown);
  manager_.EffectivePreset().ServerClientPreview = false;
}

}  // namespace
