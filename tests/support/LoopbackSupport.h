#pragma once
// Waiting for a loopback peer: the event loop runs until the condition holds or the peer
// failed to answer within a generous bound (a fault, not a timing).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdint>
#include <functional>

inline bool WaitFor(const std::function<bool()>& done, int boundMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > boundMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

// A master tick that the test moves.
struct TFakeTick {
  uint32_t Now = 100000;
  std::function<uint32_t()> Source() {
    return [this] { return Now; };
  }
};
