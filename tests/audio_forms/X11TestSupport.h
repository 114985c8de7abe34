#pragma once
// Real X input in tests: the events are handled until a condition holds or a time-out,
// as the server sends them when it does.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

namespace x11test {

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

}  // namespace x11test
