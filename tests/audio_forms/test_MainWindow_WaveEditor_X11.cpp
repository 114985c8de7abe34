// F7 from the main window on a real X server (ORVEL_TEST_X11=1 xvfb-run -a): the key sent as
// X input by xdotool brings the wave editor up, and again hides it while it is in front.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>

#include "audio/forms/Form_WaveEditor.h"
#include "editor/MainWindowTestSupport.h"

namespace mainwindowtest {
namespace {

template <class F>
bool WaitFor(F done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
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
  ASSERT_TRUE(WaitFor([&] { return window_->isActiveWindow(); }, 5000));
  ASSERT_EQ(QProcess::execute("xdotool", {"key", "F7"}), 0);
  EXPECT_TRUE(WaitFor([&] { return editor.isVisible() && editor.isActiveWindow(); }, 5000));
  ASSERT_EQ(QProcess::execute("xdotool", {"key", "F7"}), 0);
  EXPECT_TRUE(WaitFor([&] { return !editor.isVisible(); }, 5000)) << "in front: F7 hides it";
  SetProgramWindow(TProgramWindowRole::WaveEditor, nullptr);
}

}  // namespace
}  // namespace mainwindowtest
