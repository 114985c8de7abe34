// Files handed to the main window, the "Windows" menu, the mirrored pop-ups and the keys the
// window's router takes itself.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <filesystem>

#include "MainWindowTestSupport.h"
#include "platform/NamedEvent.h"
#include "support/TestFiles.h"

namespace mainwindowtest {
namespace {

namespace fs = std::filesystem;

// Hands the main window what reaches it from outside: dropped paths, posted texts, menu choices
// and key events. What the window asked of its peers is read back from the event log, where
// IndexOf gives npos for a line that was not written; other tests look at the widgets or at the
// engine's transport state. Steps inside a test build on each other, since log, clock and window
// state carry over between calls.
class MainWindowFilesTest : public MainWindowTest {
 protected:
  // The content is the same single letter whatever the extension, so a file differs from the
  // others by its name alone.
  fs::path File(const std::string& name) {
    const fs::path path = env_.Dir("data") / name;
    WriteAll(path, "x");
    return path;
  }
};

TEST_F(MainWindowFilesTest, OnlyListsOfProjectsWavesAndCurvesAreOpened) {
  const std::string wave = File("a.wav").string();
  // The upper-case extension must be accepted like a lower-case one.
  const std::string curve = File("b.CRV").string();
  const std::string picture = File("c.jpg").string();
  // A wave and a curve: each opens in its editor.
  window_->FilesDropped({wave, curve}, QPoint(10, 10));
  EXPECT_NE(IndexOf("peer: OpenWaveFile " + wave), std::string::npos);
  EXPECT_NE(IndexOf("peer: OpenCurve " + curve), std::string::npos);
  // A picture among them: nothing opens (the list goes to the track under the point).
  Events().clear();
  // The earlier drop already logged OpenWaveFile for a.wav, hence the emptied log: a hit now could
  // only come from this drop. One picture is enough to hold back the wave beside it.
  window_->FilesDropped({wave, picture}, QPoint(10, 10));
  EXPECT_EQ(IndexOf("peer: OpenWaveFile"), std::string::npos);

  EXPECT_TRUE(window_->IsOpenableFile(wave));
  EXPECT_TRUE(window_->IsOpenableFile(curve));
  EXPECT_FALSE(window_->IsOpenableFile(picture));
  // This name would qualify by its extension, but no such file was written, so existence counts
  // too.
  EXPECT_FALSE(window_->IsOpenableFile((env_.Dir("data") / "gone.wav").string()));
}

TEST_F(MainWindowFilesTest, HandedOverTextsGoToTheRemoteCommandsOrAreLogged) {
  Start();
  CreateGlobalRegistryManager();
  GlobalRegistryManager->PostFileToOpen(".START");
  GetOpenFilesEvent()->Set();
  window_->CheckFilesToOpen();
  EXPECT_NE(IndexOf("File to open: .START"), std::string::npos) << "no remote-commands manager yet";
  // The check resets the event, so each later batch needs its own Set.
  EXPECT_FALSE(GetOpenFilesEvent()->IsSet());

  peers_.remoteCommands = true;
  GlobalRegistryManager->PostFileToOpen(".STOP");
  GlobalRegistryManager->PostFileToOpen("/shows/x.MOX_Project_ORVEL");
  // One Set covers both texts; a single check takes them in the order of posting.
  GetOpenFilesEvent()->Set();
  window_->CheckFilesToOpen();
  EXPECT_LT(IndexOf("peer: ExecuteCommandString .STOP"), IndexOf("peer: ExecuteCommandString /shows/x.MOX_Project_ORVEL"));
  // Without the event set, nothing is taken.
  GlobalRegistryManager->PostFileToOpen(".PAUSE");
  window_->CheckFilesToOpen();
  // Searching for the bare text rules out both the executed and the merely logged form.
  EXPECT_EQ(IndexOf(".PAUSE"), std::string::npos);
}

TEST_F(MainWindowFilesTest, TheWindowsMenuListsTheProgramWindows) {
  TRecordingWindow* tool = AddWindow("FormNotes", 5);
  MainWindowList.push_back(window_.get());
  window_->BuildWindowsMenu();
  QMenu* windows = window_->Menu("MI_Main_Windows");
  // Fatal on purpose: the lines below index entries 0 and 1, which a shorter menu would not have.
  ASSERT_GE(windows->actions().size(), 2);
  QAction* first = windows->actions()[0];
  ASSERT_NE(first->menu(), nullptr);
  EXPECT_EQ(first->text().toStdString(), "FormNotes");
  EXPECT_EQ(first->menu()->actions()[0]->text().toStdString(), "Activate / Show [FormNotes]");
  EXPECT_EQ(first->menu()->actions()[1]->text().toStdString(), "Hide [FormNotes]");
  EXPECT_EQ(windows->actions()[1]->text().toStdString(), "ORVEL server");
  // Built again, the built entries are replaced, the designed ones stay.
  const int count = static_cast<int>(windows->actions().size());
  window_->BuildWindowsMenu();
  EXPECT_EQ(static_cast<int>(windows->actions().size()), count);

  first->menu()->actions()[0]->trigger();
  EXPECT_TRUE(tool->isVisible());
  // HiddenByUser is kept apart from visibility: the first entry leaves it false, Hide sets it.
  EXPECT_FALSE(tool->HiddenByUser());
  first->menu()->actions()[1]->trigger();
  EXPECT_FALSE(tool->isVisible());
  EXPECT_TRUE(tool->HiddenByUser());
}

TEST_F(MainWindowFilesTest, PopupsMirrorTheirMainMenuBranchOnce) {
  QMenu* popup = window_->Menu("PopupMenu_Tracks_ZoomFunctions");
  QMenu* branch = window_->Menu("MI_Tracks_Zoom");
  TFormMehrspurEditor::CopyMenuItemsAsActions(popup, branch, true);
  int items = 0;
  for (QAction* a : branch->actions())
    if (!a->isSeparator()) ++items;
  int copied = 0;
  for (QAction* a : popup->actions())
    if (!a->isSeparator()) ++copied;
  EXPECT_EQ(copied, items);
  // The popup holds the very same QAction, so enabled and checked state follow the main menu
  // without any syncing.
  EXPECT_EQ(popup->actions()[0], window_->Action("Action_View_Zoom_In")) << "bound to the same action";
  TFormMehrspurEditor::CopyMenuItemsAsActions(popup, branch, true);
  int again = 0;
  for (QAction* a : popup->actions())
    if (!a->isSeparator()) ++again;
  EXPECT_EQ(again, items);

  // A branch with a submenu is flattened between separators.
  QMenu flat;
  TFormMehrspurEditor::CopyMenuItemsAsActions(&flat, window_->Menu("MI_Main_Playback"), false);
  bool hasSubmenu = false;
  for (QAction* a : flat.actions()) hasSubmenu |= a->menu() != nullptr;
  EXPECT_FALSE(hasSubmenu);
  // An empty menu would pass the submenu check as well; finding this action shows that entries did
  // arrive.
  EXPECT_TRUE(flat.actions().contains(window_->Action("Action_Playback_Playmode_Looparea")));
}

// An output window that only counts what the main window asks of it.
class TEscapeOutputWindow : public QWidget, public IMOXOutputWindow {
 public:
  QWidget* OutputWindowWidget() override { return this; }
  bool IsOutputFullScreen() override { return fullScreen; }
  bool IsOutputFullScreenOrSwitching() override { return fullScreen; }
  // Leaves fullScreen set; the test itself ends full screen when it needs to.
  void EscapeFullscreen() override { ++escapes; }
  void UpdateMouseCursorHiding(bool) override {}
  QRect MoveRectOffFullscreenMonitors(const QRect& rect) override { return rect; }
  bool fullScreen = false;
  int escapes = 0;
};

TEST_F(MainWindowFilesTest, EscapeLeavesTheOutputsFullScreenThenItsMaximisedWindow) {
  window_->show();
  TEscapeOutputWindow output;
  SetMOXOutputWindow(&output);
  // Declared after output and so destroyed before it: the global pointer is cleared while the
  // window still exists, also when the ASSERT below returns early.
  struct TUninstall {
    ~TUninstall() { SetMOXOutputWindow(nullptr); }
  } uninstall;
  // Each press must be reported as handled, even the one that leaves the output window as it was.
  const auto escape = [this] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(window_->ApplicationEventsMessage(window_.get(), &press));
  };
  output.showMaximized();
  output.fullScreen = true;
  escape();
  EXPECT_EQ(output.escapes, 1) << "full screen ends first";
  EXPECT_TRUE(output.isMaximized()) << "and nothing else";

  output.fullScreen = false;
  window_->activateWindow();
  // Activation arrives through events, so they are processed before the next key, whose effect
  // depends on the active window.
  QApplication::processEvents();
  escape();
  EXPECT_TRUE(output.isMaximized()) << "a maximised output window that is not active stays";
  output.activateWindow();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), &output);
  escape();
  EXPECT_FALSE(output.isMaximized());
  EXPECT_EQ(output.escapes, 1) << "windowed output has no full screen to leave";
}

TEST_F(MainWindowFilesTest, PresenterKeysToggleOnceWhileHeld) {
  window_->show();
  OpenTestProject();
  Start();
  window_->SetPresenterMode(true);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  window_->ApplicationEventsMessage(window_.get(), &press);
  EXPECT_EQ(engine_->TransportState(), 3);
  gClock += 300;
  QKeyEvent held(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), /*autorep=*/true);
  window_->ApplicationEventsMessage(window_.get(), &held);
  EXPECT_EQ(engine_->TransportState(), 3) << "a held key repeats nothing";
  // F5 comes at the same tick as the ignored repeat and still toggles 3 to 2, so the repeat left
  // nothing behind that blocks a fresh press.
  QKeyEvent again(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  window_->ApplicationEventsMessage(window_.get(), &again);
  EXPECT_EQ(engine_->TransportState(), 2);

  // The media keys: play/pause with SHIFT pauses, with CTRL starts, plain toggles.
  gClock += 300;
  // Playback is paused (2) on entry, so each key has to cause a real change: 2 to 3, 3 to 2, then
  // 2 to 1 for stop.
  window_->HandleApplicationCommandKey(Qt::Key_MediaTogglePlayPause, Qt::ControlModifier);
  EXPECT_EQ(engine_->TransportState(), 3);
  window_->HandleApplicationCommandKey(Qt::Key_MediaTogglePlayPause, Qt::ShiftModifier);
  EXPECT_EQ(engine_->TransportState(), 2);
  window_->HandleApplicationCommandKey(Qt::Key_MediaStop, Qt::NoModifier);
  EXPECT_EQ(engine_->TransportState(), 1);
}

}  // namespace
}  // namespace mainwindowtest
