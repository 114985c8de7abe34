/*
 * Compares the calling thread with the one the QCoreApplication object lives in.
 */
#include "foundation/UserInterfaceThread.h"

#include <QCoreApplication>
#include <QThread>

bool OnUserInterfaceThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}
