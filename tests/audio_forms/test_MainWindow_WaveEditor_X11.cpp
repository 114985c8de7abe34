// The wave editor among the main window's windows: listed and docked as a tool window, and
// F7 on a real X server (ORVEL_TEST_X11=1 xvfb-run -a) sent as X input by xdotool bringing
// it up, and again hiding it while it is in front.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>

#include "audio/forms/Form_WaveEditor.h"
#include "audio_forms/X11TestSupport.h"
#include "editor/MainWindowTestSupport.h"
#include "ui/Form_Tools.h"

namespace mainwindowtest {
namespace {

using x11test::WaitFor;

// Checks how the main window and the wave editor work together: through the Windows menu, which
// lists the editor and docks it into the tools container, and through the F7 key on a real X
// server. The windows find one another through global roles and a global window list, which hold
// plain pointers to objects local to the tests. So the windows are registered before they are used
// and taken out again before they go out of scope.
TEST_F(MainWindowTest, TheWaveEditorIsListedAndDockedAsAToolWindow) {
  peers_.waveEditor = true;
  window_ = std::make_unique<TFormMehrspurEditor>();
  TFormWaveEditor editor;
  TFormMOXToolsContainer container;
  SetProgramWindow(TProgramWindowRole::WaveEditor, &editor);
  SetProgramWindow(TProgramWindowRole::ToolsContainer, &container);
  MainWindowList = {window_.get(), &editor, &container};
  // The menu is built from the registered windows, so the roles and the list must be filled before
  // this call.
  window_->BuildWindowsMenu();
  QMenu* windows = window_->Menu("MI_Main_Windows");
  QMenu* entry = nullptr;
  for (QAction* a : windows->actions())
    if (a->text() == " - Tool: WAVE-Editor") entry = a->menu();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->actions()[0]->shortcut(), QKeySequence(Qt::Key_F7));
  QAction* dock = nullptr;
  for (QAction* a : entry->actions())
    if (a->text() == "Dock [WAVE-Editor] to Tools") dock = a;
  ASSERT_NE(dock, nullptr);
  dock->trigger();
  EXPECT_NE(container.SheetOf(&editor), nullptr);
  // The container is destroyed before the editor, and a Qt parent deletes its children. The editor
  // lives on the stack, so it must be out of the container by then.
  container.UndockWindow(&editor);
  MainWindowList.clear();
  SetProgramWindow(TProgramWindowRole::ToolsContainer, nullptr);
  SetProgramWindow(TProgramWindowRole::WaveEditor, nullptr);
}

TEST_F(MainWindowTest, F7OnX11BringsUpTheWaveEditor) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs an X server: ORVEL_TEST_X11=1 xvfb-run -a build/bin/tests_audio_forms";
  if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "needs xdotool";
  peers_.waveEditor = true;
  window_ = std::make_unique<TFormMehrspurEditor>();
  TFormWaveEditor editor;
  SetProgramWindow(TProgramWindowRole::WaveEditor, &editor);
  window_->setGeometry(40, 40, 800, 500);
  window_->show();
  window_->activateWindow();
  // X sends key input to the focused window, so F7 has to wait until the main window is active.
  ASSERT_TRUE(WaitFor([&] { return window_->isActiveWindow(); }, 5000));
  ASSERT_EQ(QProcess::execute("xdotool", {"key", "F7"}), 0);
  // Visible alone is not enough: the editor must also be active, because the second F7 goes to the
  // window in front and hides it in that state.
  EXPECT_TRUE(WaitFor([&] { return editor.isVisible() && editor.isActiveWindow(); }, 5000));
  ASSERT_EQ(QProcess::execute("xdotool", {"key", "F7"}), 0);
  EXPECT_TRUE(WaitFor([&] { return !editor.isVisible(); }, 5000)) << "in front: F7 hides it";
  SetProgramWindow(TProgramWindowRole::WaveEditor, nullptr);
}

}  // namespace
}  // namespace mainwindowtest
