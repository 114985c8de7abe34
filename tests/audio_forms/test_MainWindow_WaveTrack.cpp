// The main window with the wave track's unit: the wave track's actions, its insert modes in
// "Insert commands" and the WAVE export are there; the wave editor is not yet. The right click
// that selects a wave command and opens its popup offers what the tool bar offers then.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <filesystem>

#include "audio/AudioTestSupport.h"
#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/Wave_Command.h"
#include "audio/forms/Wave_SpurControl.h"
#include "editor/MainWindowTestSupport.h"
#include "foundation/InputState.h"
#include "project/CustomCommand.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "project/MehrSpur_Projekt.h"
#include "support/CommandEdits.h"

namespace mainwindowtest {
namespace {

// Runs the complete main window with the wave track unit registered and checks what the user can
// reach from it. The fixture starts the unit, the base window and engine, the command classes, the
// wave file manager and the project services in that order, because each test needs them all
// before a project is opened. One test looks actions up by name in menus and in the window's own
// list. The other opens a copied project, places two wave commands and right-clicks them with
// synthesized events, for which Send also sets the polled button and cursor state that TearDown
// lifts again.
class MainWindowWaveTrackTest : public MainWindowTest {
 protected:
  void SetUp() override {
    // The track unit starts before the main window, as in the program.
    InitUnit_Wave_SpurControl();
    MainWindowTest::SetUp();
    RegisterCommandClasses({&TWaveReferenceCommand::ClassDescriptor(), &TWaveVolumeCommand::ClassDescriptor()});
    GlobalWaveDateiManager = std::make_unique<TGlobalWaveDateiManager>();
    StartProjectServices();
    // The clipboard file lies in the test's own config directory, so a cut or copy leaves nothing
    // outside it.
    SetClipboardFileName((env_.Dir("config") / "Clipboard.MOX_Macro").string());
  }
  void TearDown() override {
    SetMouseButtonsForTests(std::nullopt);
    SetCursorPosForTests(std::nullopt);
    for (QMenu* menu : {WaveReferenceCommandPopupMenu(), WaveVolumeCommandPopupMenu()}) menu->hide();
    // The engine must let go of the control before the window goes. engine_ can be null when the
    // base SetUp stopped early.
    if (engine_) engine_->SetActiveMehrSpurControl(nullptr);
    // The window is destroyed while the project services and the wave file manager still exist, as
    // its tracks and commands may use them up to the end.
    window_.reset();
    StopProjectServices();
    ClearClipboardFileName();
    MainWindowTest::TearDown();
    GlobalWaveDateiManager.reset();
    FinalizeUnit_Wave_SpurControl();
  }
  // A null menu or action gives false, so a name that is not found fails the expectation instead
  // of crashing.
  static bool MenuHolds(QMenu* menu, QAction* action) { return menu && action && menu->actions().contains(action); }
  void Send(QWidget* widget, QEvent::Type type, QPoint point, Qt::MouseButton button, Qt::MouseButtons held) {
    // held is the state after the event: a press passes its own button, a release passes none.
    // Setting it and the cursor first keeps code that polls the mouse in step with code that reads
    // the event.
    SetMouseButtonsForTests(held);
    const QPoint global = widget->mapToGlobal(point);
    SetCursorPosForTests(global);
    QMouseEvent event(type, QPointF(point), QPointF(global), button, held, {});
    QApplication::sendEvent(widget, &event);
  }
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

TEST_F(MainWindowWaveTrackTest, TheRightClickThatSelectsACommandOffersCutCopyAndDelete) {
  const std::filesystem::path shows = env_.Dir("data") / "shows";
  std::filesystem::create_directories(shows);
  const std::string show = (shows / "show_a.MOX_Project_ORVEL").string();
  // The fixture is opened from a copy, so nothing the test does can reach the original.
  std::filesystem::copy_file(std::filesystem::path(ORVEL_FIXTURES_DIR) / "mainwindow" / "show_a.MOX_Project_ORVEL", show);
  MainWindowList.push_back(window_.get());
  window_->show();
  ASSERT_NE(GlobalMehrspurProjektDateiManager->OpenProject(show, false, false, false), nullptr);
  TMehrSpurControl* control = window_->ActiveMehrSpurControl();
  ASSERT_NE(window_->ProjectOf(control), nullptr);
  Start();
  window_->Action_EditMode_UnLockExecute();  // a project opens locked
  auto* track = static_cast<TWaveSpurControl*>(
      control->AddTrackOfClass(-1, &TWaveSpurControl::ClassDescriptor(), false, false));
  ASSERT_NE(track, nullptr);
  track->SetAddress(0);
  track->GetTrackPanel()->SetRowHeight(100);
  control->SetEditMode(EditModeEditing);
  TCommandListmanager& store = *control->Store();
  audiotest::TWaveContent tone;
  tone.rate = 8000;
  // 12 s at 8000 frames a second, longer than the 10 s the reference plays.
  tone.samples = audiotest::Sine(12 * 8000, 2, 441, 8000, 20000);
  const std::string file = audiotest::WriteWave(env_.Dir("wave") / "tone.wav", tone).string();
  auto* reference = PlaceCommand<TWaveReferenceCommand>(&store, 0, 0, 0);
  reference->SetWaveFile(file);
  reference->SetDuration(10 * kSecond);
  // The point stands at 20 s, well past the reference's end at 10 s, so neither box can be hit in
  // place of the other.
  auto* point = PlaceCommand<TWaveVolumeCommand>(&store, 0, 20 * kSecond, 0);
  QCoreApplication::processEvents();
  const struct {
    TWaveCommand* command;
    QMenu* menu;
  } cases[] = {{reference, WaveReferenceCommandPopupMenu()}, {point, WaveVolumeCommandPopupMenu()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.menu->objectName().toStdString());
    store.DeselectAll();
    Pass(250);  // the tool bar shows the empty selection
    // Delete has to start disabled in each round, otherwise the check after the click could pass
    // on the state left by the round before.
    ASSERT_FALSE(window_->Action("Action_Edit_Delete")->isEnabled());
    // A point of the command's box.
    TRect box;
    // The reference is aimed at 40 pixels inside its box, the point at the very pixel of its start
    // time. The row is then found by going down until HitTest agrees.
    const int32_t x = track->TimeToPixel(true, c.command->StartTime()) + (c.command == reference ? 40 : 0);
    int32_t y = 0;
    while (y < track->height() && !c.command->HitTest(*track, TPoint{x, y}, box)) ++y;
    ASSERT_LT(y, track->height());
    const QPoint at(x, y);
    Send(track, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    Send(track, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    Send(track, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    ASSERT_TRUE(c.menu->isVisible());
    EXPECT_TRUE(c.command->IsSelected());
    // No time has passed since the click, so a popup that only copied the tool bar's last state
    // would still show Delete disabled here.
    for (QAction* entry : c.menu->actions())
      if (entry->text() == "Cut" || entry->text() == "Copy" || entry->text() == "Delete")
        EXPECT_TRUE(entry->isEnabled()) << entry->text().toStdString();
    c.menu->hide();
    Pass(250);
    EXPECT_TRUE(window_->Action("Action_Edit_Delete")->isEnabled()) << "the tool bar agrees";
  }
}

}  // namespace
}  // namespace mainwindowtest
