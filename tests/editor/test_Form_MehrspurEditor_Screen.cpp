// The main window's 3D output actions: there with the 3D output's manager, not before;
// the dialogs still to come and the 3D track's insert modes stay away.
#include <gtest/gtest.h>

#include <QAction>

#include "MainWindowTestSupport.h"
#include "support/EngineFakes.h"

namespace mainwindowtest {

bool ActionInScreenWindow(TFormMehrspurEditor& window, const char* name) {
  QAction* action = window.Action(name);
  return action && window.actions().contains(action);
}

class MainWindowScreenTest : public MainWindowTest {
 protected:
  void AddOutputManagers(TEngineOutputManagers& managers) override {
    managers.LumaGRID = std::make_unique<TFakeLumaGRIDManager>();
  }
};

TEST_F(MainWindowTest, TheOutputsActionsWaitForItsManager) {
  for (const char* name : {"Action_lumaGRID_Fullscreen", "Action_ToggleFullscreen", "Action_ScreenOnly",
                           "Action_SpeedINC_AV_LoopePlayer"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ActionInScreenWindow(*window_, name));
  }
}

TEST_F(MainWindowScreenTest, TheOutputsActionsComeWithItsManagerExceptTheLaterDialogs) {
  const struct {
    const char* name;
    bool available;
  } cases[] = {
      {"Action_lumaGRID_Fullscreen", true},
      {"Action_ToggleFullscreen", true},
      {"Action_lumaGRID_ReInitialize", true},
      {"Action_ScreenOnly", true},
      {"Action_Screen_FreezeScreenBegin", true},
      {"Action_Multihead_HeadsToShow", true},
      {"Action_INC_RasterEventAtRelativePositionFactor", true},
      {"Action_ShortCut_ActivateLumaGRIDOutputwindow", true},
      {"Action_SpeedINC_AV_LoopePlayer", true},  // the loop players' rate keys
      {"Action_SpeedDEC_AV_LoopePlayer", true},
      {"Action_lumaGRID_Settings", false},
      {"Action_lumaGRID_Managepresets", false},
      {"Action_Screen_GlobalWarp_Edit", false},
      {"Action_EditMode_lumaGRID_InsertSingleCommand", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ActionInScreenWindow(*window_, c.name), c.available);
  }
}

}  // namespace mainwindowtest
