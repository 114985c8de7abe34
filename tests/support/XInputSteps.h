#pragma once
// Input on a real X server for the window tests run under xvfb-run: xdotool is the user.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>

// Handles events until done() holds; false when the time ran out first.
template <typename F>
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

// One X input step, then its events handled (X compresses moves that queue up).
inline bool XDoTool(const QStringList& arguments) {
  const bool ok = QProcess::execute("xdotool", arguments) == 0;
  WaitFor([] { return false; }, 60);
  return ok;
}
