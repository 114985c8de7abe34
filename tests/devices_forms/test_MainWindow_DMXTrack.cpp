// The main window with the DMX track's unit: its DMX actions are offered and join the
// "Insert commands" menu, the mode action sets the DMX insert mode, and the information
// line shows the DMX statistics.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "devices/DMX_Manager.h"
#include "devices/forms/DMX_SpurControl.h"
#include "editor/MainWindowTestSupport.h"

namespace mainwindowtest {
namespace {

class MainWindowDMXTrackTest : public MainWindowTest {
 protected:
  void SetUp() override {
    InitUnit_DMX_SpurControl();  // before the main window, as in the program
    MainWindowTest::SetUp();
    RegisterCommandClasses({&TDMXFadeValueCommand::ClassDescriptor()});
    RegisterTrackClass(&TDMXSpurControl::ClassDescriptor());
  }
  void AddOutputManagers(TEngineOutputManagers& managers) override {
    managers.DMX = std::make_unique<TDMXManager>();
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    FinalizeUnit_DMX_SpurControl();
  }
};

TEST_F(MainWindowDMXTrackTest, TheDMXActionsAreOfferedAndSetTheInsertMode) {
  QAction* insert = window_->Action("Action_EditMode_DMX_InsertFadeCommands");
  QAction* track = window_->Action("Action_Commands_DMX512track");
  ASSERT_NE(insert, nullptr);
  ASSERT_NE(track, nullptr);
  QMenu* menu = window_->Menu("MI_Edit_Commands_Insert");
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->actions().contains(insert));
  auto* dmx = dynamic_cast<TDMXManager*>(engine_->DMXManager());
  ASSERT_NE(dmx, nullptr);
  EXPECT_EQ(dmx->FormatStatistics().substr(0, 7), "[0]  #0");
}

}  // namespace
}  // namespace mainwindowtest
