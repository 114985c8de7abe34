// The main window with the 3D tracks' unit: the track's menu entry and its three inserts are
// offered while the object track class can make tracks, the inserts under "Insert
// commands"; the output's dialogs stay hidden.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "editor/MainWindowTestSupport.h"
#include "presentation/forms/LumaGRID_SpurControl.h"

namespace mainwindowtest {
namespace {

class MainWindowLumaGRIDTrackTest : public MainWindowTest {
 protected:
  void SetUp() override {
    InitUnit_LumaGRID_SpurControl();  // before the main window, as in the program
    MainWindowTest::SetUp();
  }
  void TearDown() override {
    window_.reset();
    MainWindowTest::TearDown();
    FinalizeUnit_LumaGRID_SpurControl();
  }
};

TEST_F(MainWindowLumaGRIDTrackTest, TheTracksMenuEntryAndItsInsertsAreOfferedAndTheDialogsStayHidden) {
  // An action that is there takes its keys in the window.
  const auto offered = [&](const char* name) {
    QAction* action = window_->Action(name);
    return action && window_->actions().contains(action);
  };
  EXPECT_TRUE(offered("Action_Commands_lumaGRIDtrack"));
  EXPECT_FALSE(offered("Action_lumaGRID_Settings"));
  QAction* track = window_->Action("Action_Commands_lumaGRIDtrack");
  ASSERT_NE(track, nullptr);
  EXPECT_TRUE(window_->Menu("MI_Edit_Commands_Insert")->actions().contains(track));
  ASSERT_NE(track->menu(), nullptr);
  const char* const inserts[] = {"Action_EditMode_lumaGRID_InsertSingleCommand",
                                 "Action_EditMode_lumaGRID_InsertGroupOfCommands",
                                 "Action_EditMode_lumaGRID_InsertCompleteStatusOfCommands"};
  for (const char* name : inserts) {
    EXPECT_TRUE(offered(name)) << name;
    EXPECT_TRUE(track->menu()->actions().contains(window_->Action(name))) << name;
  }
}

TEST_F(MainWindowLumaGRIDTrackTest, EachInsertActionTogglesItsEditMode) {
  TMehrSpurControl* control = OpenTestProject();
  const struct {
    const char* name;
    int32_t mode;
  } cases[] = {{"Action_EditMode_lumaGRID_InsertSingleCommand", 19},
               {"Action_EditMode_lumaGRID_InsertGroupOfCommands", 20},
               {"Action_EditMode_lumaGRID_InsertCompleteStatusOfCommands", 21}};
  for (const auto& c : cases) {
    control->SetEditMode(1);
    window_->Action(c.name)->trigger();
    EXPECT_EQ(control->GetEditMode(), c.mode) << c.name;
    window_->Action(c.name)->trigger();
    EXPECT_NE(control->GetEditMode(), c.mode) << c.name << " toggles back";
  }
}

}  // namespace
}  // namespace mainwindowtest
