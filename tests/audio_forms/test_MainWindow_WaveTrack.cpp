// The main window with the wave track's unit: the wave track's actions, its insert modes in
// "Insert commands" and the WAVE export are there; the wave editor is not yet.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "audio/forms/Wave_SpurControl.h"
#include "editor/MainWindowTestSupport.h"

namespace mainwindowtest {
namespace {

class MainWindowWaveTrackTest : public MainWindowTest {
 protected:
  void SetUp() override {
    // The track unit starts before the main window, as in the program.
    InitUnit_Wave_SpurControl();
    MainWindowTest::SetUp();
  }
  void TearDown() override {
    window_.reset();
    MainWindowTest::TearDown();
    FinalizeUnit_Wave_SpurControl();
  }
  static bool MenuHolds(QMenu* menu, QAction* action) { return menu && action && menu->actions().contains(action); }
};

TEST_F(MainWindowWaveTrackTest, TheWaveTrackActionsAreThereButNotTheWaveEditor) {
  QMenu* insert = window_->Menu("MI_Edit_Commands_Insert");
  for (const char* name : {"Action_EditMode_Wave_InsertSample", "Action_EditMode_Wave_InsertVolumePoints"}) {
    EXPECT_TRUE(MenuHolds(insert, window_->Action(name))) << name;
    EXPECT_TRUE(window_->actions().contains(window_->Action(name))) << name;
  }
  EXPECT_TRUE(MenuHolds(window_->Menu("MI_Project_Export"), window_->Action("Action_Project_Export_WavetracksAsWaveFile")));
  EXPECT_TRUE(window_->actions().contains(window_->Action("Action_Commands_WaveTrack")));
  EXPECT_FALSE(window_->actions().contains(window_->Action("Action_ShortCut_ActivateWaveEditor")));
}

}  // namespace
}  // namespace mainwindowtest
