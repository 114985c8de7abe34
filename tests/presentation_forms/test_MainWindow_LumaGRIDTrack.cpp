// The main window with the 3D tracks' unit: the track's menu entry is offered while the
// object track class can make tracks; the inserts and the output's actions stay hidden.
#include <gtest/gtest.h>

#include <QAction>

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

TEST_F(MainWindowLumaGRIDTrackTest, TheTracksMenuEntryIsOfferedAndTheRestStaysHidden) {
  // An action that is there takes its keys in the window.
  const auto offered = [&](const char* name) {
    QAction* action = window_->Action(name);
    return action && window_->actions().contains(action);
  };
  EXPECT_TRUE(offered("Action_Commands_lumaGRIDtrack"));
  for (const char* hidden : {"Action_EditMode_lumaGRID_InsertSingleCommand", "Action_EditMode_lumaGRID_InsertGroupOfCommands",
                             "Action_EditMode_lumaGRID_InsertCompleteStatusOfCommands", "Action_lumaGRID_Settings"})
    EXPECT_FALSE(offered(hidden)) << hidden;
}

}  // namespace
}  // namespace mainwindowtest
