// The main window with the control track's units: its control-track actions and keys, the
// commander in the "Windows" menu, the demo show opening with its control track, the
// commander's list rebuilt whenever a cue changes, and the scroll-zoom bar a jump to zero
// moves.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <filesystem>

#include "ControlFormsTestSupport.h"
#include "control/forms/Form_Comments.h"
#include "editor/MainWindowTestSupport.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "project/MehrSpur_Projekt.h"
#include "project/SearchPath_Manager.h"
#include "ui/FileNotFound_DLG.h"
#include "ui/ScrollZoomBereichBar.h"

namespace mainwindowtest {
namespace {

namespace fs = std::filesystem;

class MainWindowControlTrackTest : public MainWindowTest {
 protected:
  void SetUp() override {
    // The track unit starts before the main window, as in the program.
    InitUnit_Control_SpurControl();
    InitUnit_ControlCommandEditor_DLG();
    MainWindowTest::SetUp();
    RegisterCommandClasses({&TControlCommand::ClassDescriptor()});
    RegisterTrackClass(&TControlSpurControl::ClassDescriptor());
    StartProjectServices();
    PendingWindowArrangement = 0;
    commander_ = std::make_unique<TFormComments>();
    SetProgramWindow(TProgramWindowRole::Comments, commander_.get());
    MainWindowList = {window_.get(), commander_.get()};
  }
  void AddOutputManagers(TEngineOutputManagers& managers) override {
    managers.Control = std::make_unique<TControlManager>();
  }
  void TearDown() override {
    window_.reset();
    SetProgramWindow(TProgramWindowRole::Comments, nullptr);
    commander_.reset();
    MainWindowList.clear();
    StopProjectServices();
    MainWindowTest::TearDown();
    FinalizeUnit_ControlCommandEditor_DLG();
    FinalizeUnit_Control_SpurControl();
  }
  static bool MenuHolds(QMenu* menu, QAction* action) { return menu && action && menu->actions().contains(action); }

  std::unique_ptr<TFormComments> commander_;
};

TEST_F(MainWindowControlTrackTest, TheControlTrackActionsAndTheCommanderAreInTheMenus) {
  QAction* insert = window_->Action("Action_EditMode_InsertControlCommands");
  QAction* activate = window_->Action("Action_ShortCut_ActivateControlCenter");
  ASSERT_NE(insert, nullptr);
  ASSERT_NE(activate, nullptr);
  EXPECT_TRUE(MenuHolds(window_->Menu("MI_Edit_Commands_Insert"), insert));
  EXPECT_TRUE(MenuHolds(window_->Menu("MI_Main_Windows"), activate));
  EXPECT_EQ(activate->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F6));

  window_->BuildWindowsMenu();
  QAction* entry = nullptr;
  for (QAction* a : window_->Menu("MI_Main_Windows")->actions())
    if (a->text() == " - Tool: Control-track commander") entry = a;
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->menu(), nullptr);
  QAction* show = entry->menu()->actions().value(0);
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show->text(), "Activate / Show [Control-track commander]");
  EXPECT_EQ(show->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F6));

  commander_->hide();
  activate->trigger();
  EXPECT_TRUE(commander_->isVisible());
}

TEST_F(MainWindowControlTrackTest, TheDemoShowOpensWithItsControlTrackAndCueChangesRebuildTheCommander) {
  const fs::path demo = controlformstest::DemoShowCopy(env_.Dir("data"));
  ASSERT_NE(window_->OpenProject(demo.string()), nullptr);
  TMehrSpurControl* control = window_->ActiveMehrSpurControl();
  ASSERT_NE(control, nullptr);
  ASSERT_EQ(control->GetTrackCount(), 1);
  EXPECT_NE(dynamic_cast<TControlSpurControl*>(control->GetTrack(0)), nullptr);
  EXPECT_TRUE(commander_->ListInvalid()) << "a project sheet that becomes active rebuilds the list";

  commander_->show();
  commander_->IdleUpdate(nullptr, gClock + 1000);
  EXPECT_FALSE(commander_->ListInvalid());
  EXPECT_EQ(commander_->Model()->rowCount(), 5);

  // A changed cue repaints its area, and the commander follows.
  TMehrSpurProjekt* project = window_->ProjectOf(control);
  TCommandList* list = project->Store().GetCommandList(&TControlCommand::ClassDescriptor(), 0, false);
  ASSERT_NE(list, nullptr);
  list->At(1)->SetComment("Changed");
  list->At(1)->InvalidateArea();
  EXPECT_TRUE(commander_->ListInvalid());

  // The control manager's jumps to zero move the timeline's scroll-zoom bar.
  auto* timeline = dynamic_cast<IControlTimeline*>(engine_->ActiveControl());
  ASSERT_NE(timeline, nullptr);
  control->SetViewLengthAndStart(20 * kSecond, 60 * kSecond);
  timeline->SetScrollZoomBarPosition(0);
  EXPECT_EQ(control->GetScrollZoomBar()->GetPosition(), 0);
  QApplication::processEvents();  // the bar's events fire from the event loop
  EXPECT_EQ(control->GetViewStart(), 0);
}

TEST_F(MainWindowControlTrackTest, TheDemoShowPausesAtItsPauseCueAndJumpsBackByID) {
  const fs::path demo = controlformstest::DemoShowCopy(env_.Dir("data"));
  window_->show();
  ASSERT_NE(window_->OpenProject(demo.string()), nullptr);
  Start();
  // "Welcome pause" at 20 s.
  PlayFrom(19 * kSecond);
  Pass(1500);
  EXPECT_EQ(engine_->TransportState(), 2);
  EXPECT_EQ(engine_->GetPosition(), 20 * kSecond);
  // At 1:40 "Back to the second act" goes to ID 3 (1:00) and plays on from there.
  PlayFrom(99 * kSecond);
  Pass(1500);
  EXPECT_EQ(engine_->GetPosition(), 60 * kSecond);
  EXPECT_NE(engine_->TransportState(), 3);
  Pass(20);
  Pass(600);
  EXPECT_EQ(engine_->TransportState(), 3) << "the restart request starts playback again";
}

}  // namespace
}  // namespace mainwindowtest
