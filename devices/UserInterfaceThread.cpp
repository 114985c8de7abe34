/*
 * Compares the calling thread with the one a test has named or, without one, with the thread the
 * Qt application object lives in; without an application the answer is false.
 */
#include "devices/UserInterfaceThread.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <mutex>

namespace {
std::mutex gLock;
std::thread::id gTestThread;
}  // namespace

bool IsUserInterfaceThread() {
  {
    std::lock_guard lock(gLock);
    if (gTestThread != std::thread::id()) return std::this_thread::get_id() == gTestThread;
  }
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void SetUserInterfaceThreadForTests(std::thread::id id) {
  std::lock_guard lock(gLock);
  gTestThread = id;
}
