// The main window's 3D output actions: there with the 3D output's manager, not before;
// the 3D track's insert modes go with the track instead.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <functional>

#include "MainWindowTestSupport.h"
#include "editor/GlobalSettings_DLG.h"
#include "support/EngineFakes.h"

namespace mainwindowtest {

// Both conditions matter: the action has to exist, and it has to be attached to the window, since
// Qt delivers a shortcut only for an action that some widget holds. An unknown name gives false
// instead of a crash.
bool ActionInScreenWindow(TFormMehrspurEditor& window, const char* name) {
  QAction* action = window.Action(name);
  return action && window.actions().contains(action);
}

// Differs from MainWindowTest only by the added output manager. Tests on the plain fixture
// therefore show the window without the output, and tests on this one show what the manager
// brings.
class MainWindowScreenTest : public MainWindowTest {
 protected:
  // Fills in a fake for the one manager that matters here and leaves the other members as they
  // were passed.
  void AddOutputManagers(TEngineOutputManagers& managers) override {
    managers.LumaGRID = std::make_unique<TFakeLumaGRIDManager>();
  }
};

TEST_F(MainWindowTest, TheOutputsActionsWaitForItsManager) {
  // These four names appear again in the next test's table as available, so the pair of tests
  // shows that the manager alone makes the difference.
  for (const char* name : {"Action_lumaGRID_Fullscreen", "Action_ToggleFullscreen", "Action_ScreenOnly",
                           "Action_SpeedINC_AV_LoopePlayer"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ActionInScreenWindow(*window_, name));
  }
}

TEST_F(MainWindowScreenTest, TheOutputsActionsComeWithItsManagerAndTheTracksInsertsWithTheTrack) {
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
      {"Action_lumaGRID_Settings", true},
      {"Action_lumaGRID_Managepresets", true},
      {"Action_Screen_GlobalWarp_Edit", true},
      {"Action_EditMode_lumaGRID_InsertSingleCommand", false},
  };
  // The last entry expects false although the manager is there: this test opens no project and
  // adds no track, and the insert mode depends on the track.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ActionInScreenWindow(*window_, c.name), c.available);
  }
}

TEST_F(MainWindowTest, NoScreenMenuOrScreenToolbarsWithoutTheOutput) {
  EXPECT_EQ(window_->Menu("MI_Main_lumaGRID"), nullptr);
  // The toolbar's widgets and the menu's own items are looked up as well, because a missing menu
  // alone would not show that they were never made.
  EXPECT_EQ(window_->findChild<QWidget*>("MouseUpDownEdit_BlackScreen_FadeTime"), nullptr);
  EXPECT_EQ(window_->Action("MI_lumaGRID_ToggleBlackScreen"), nullptr);
}

TEST_F(MainWindowScreenTest, TheScreenMenuHoldsTheOutputsItemsWithTheirKeysAndChecks) {
  QMenu* screen = window_->Menu("MI_Main_lumaGRID");
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->title(), "Screen");
  EXPECT_TRUE(window_->MainMenu->actions().contains(screen->menuAction()));
  QStringList entries;
  // Walks the menu and its submenus to any depth. It is a std::function because the lambda has to
  // call itself by name.
  const std::function<void(QMenu*)> collect = [&](QMenu* menu) {
    for (QAction* a : menu->actions()) {
      // Actions without an object name, such as plain separators, are left out. A submenu's own
      // action is listed too when it has a name.
      if (!a->objectName().isEmpty()) entries << a->objectName();
      if (a->menu()) collect(a->menu());
    }
  };
  collect(screen);
  const struct {
    const char* name;
    bool inMenu;
    QKeySequence key;
    bool checkable;
  } cases[] = {
      {"MI_lumaGRID_ToggleBlackScreen", true, {}, true},
      {"MI_lumaGRID_ReloadObjects", true, QKeySequence(Qt::Key_R), false},
      {"MI_lumaGRID_Maximized", true, {}, true},
      {"MI_lumaGRID_StretchToScreen", true, {}, true},
      {"MI_lumaGRID_SoftedgeMasks_DefaultBrightness", true, QKeySequence(Qt::SHIFT | Qt::Key_Return), false},
      {"MI_lumaGRID_Softedge_Nonoverlappedareadarker", true,
       QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::KeypadModifier | Qt::Key_Minus), false},
      {"Action_lumaGRID_Fullscreen", true, QKeySequence(Qt::Key_F), true},
      {"Action_ToggleFullscreen", false, QKeySequence(Qt::ALT | Qt::Key_Return), false},
      {"Action_lumaGRID_ActualCamera_EnabledSyncronizedToProject", true, QKeySequence(Qt::Key_End), true},
      {"Action_lumaGRID_StayonTop", true, QKeySequence(Qt::CTRL | Qt::Key_O), true},
      {"Action_Screen_FreezeScreenBegin", true, QKeySequence(Qt::CTRL | Qt::Key_F), true},
      {"Action_ScreenOnly", true, QKeySequence(Qt::CTRL | Qt::Key_F4), true},
      {"Action_lumaGRID_Settings", true, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Action_ToggleFullscreen is the one entry expected outside the menu; its key and its
    // existence are still checked. An empty key in the table means that the action must have no
    // shortcut at all.
    EXPECT_EQ(entries.contains(c.name), c.inMenu);
    QAction* a = window_->Action(c.name);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->shortcut(), c.key);
    EXPECT_EQ(a->isCheckable(), c.checkable);
  }
  // The black/freeze toolbar: the two toggles, each with its fade time and level.
  QToolBar* blackFreeze = window_->Toolbar("ToolBar_lumaGRID_BlackFreezeScreen");
  ASSERT_NE(blackFreeze, nullptr);
  QStringList parts;
  for (QAction* a : blackFreeze->actions()) {
    QWidget* w = blackFreeze->widgetForAction(a);
    // A button that the toolbar made for an action is listed by the action's name, a widget placed
    // in the bar by its own name, and an item without a widget by its action again. So the toggle
    // yields Action_lumaGRID_Toggle_BlackScreen and the edit beside it
    // MouseUpDownEdit_BlackScreen_FadeTime.
    parts << (qobject_cast<QToolButton*>(w) ? a->objectName() : w ? w->objectName() : a->objectName());
  }
  // The list is compared as a whole, so the order in the bar and the absence of further items are
  // checked too.
  EXPECT_EQ(parts, QStringList({"Action_lumaGRID_Toggle_BlackScreen", "MouseUpDownEdit_BlackScreen_FadeTime",
                                "ProgressBar_BlackScreen", "Action_lumaGRID_Toggle_FreezeScreen",
                                "MouseUpDownEdit_FreezeScreen_FadeTime", "ProgressBar_FreezeScreen"}));
  EXPECT_EQ(window_->MouseUpDownEdit_BlackScreen_FadeTime->text(), "2000");
  EXPECT_NE(window_->ToolButton_Screen_Fullscreen, nullptr);
}

}  // namespace mainwindowtest

namespace mainwindowtest {

TEST_F(MainWindowTest, TheGlobalSettingsOpenFromTheProjectMenuAndTheStandbyButtonOnTheirPages) {
  TGlobalSettingsDLG launcher;
  // The global points to a local object, so it has to be cleared before this test returns.
  GlobalSettingsDLG = &launcher;
  std::vector<std::string> pages;
  // Has to be called before the step that opens the form. The timer fires in the event loop that
  // runs while the form is open, notes the page shown and presses Cancel, which lets the opening
  // call return.
  const auto answer = [&] {
    QTimer::singleShot(0, [&] {
      TForm_GlobalSettingsDLG& form = *launcher.Form();
      pages.push_back(form.PageControl_GlobalSettings->currentWidget()->objectName().toStdString());
      form.Button_CANCEL->click();
    });
  };
  answer();
  ASSERT_TRUE(window_->Action("Action_Project_GlobalSettings")->isEnabled());
  window_->Action("Action_Project_GlobalSettings")->trigger();
  // The tool bar's stand-by button, as the Z-LNK unit's tool bar makes it.
  QToolButton standby;
  standby.setObjectName("ToolButton_Modes_ZLNK_AutomaticStandby");
  // The main window sees the button's events first, so the clicks sent below reach its filter
  // without a real toolbar.
  standby.installEventFilter(window_.get());
  // One answer is armed for the two clicks together, as only the right click is expected to open
  // the form.
  answer();
  QMouseEvent left(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&standby, &left);  // a left click toggles stand-by only
  QMouseEvent right(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::RightButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&standby, &right);
  GlobalSettingsDLG = nullptr;
  // Two entries, one from the menu and one from the right click, each on its own page; a form
  // opened by the left click would upset this list.
  EXPECT_EQ(pages, (std::vector<std::string>{"TabSheet_FileAssociations", "TabSheet_ZLNKSettings"}));
}

}  // namespace mainwindowtest
