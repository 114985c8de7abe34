/*
 * Swallows mouse events for a short while through an event filter on the application object. Start
 * notes the time and installs the filter, eventFilter drops events of the chosen kind until the
 * time is up, and the first event after that takes the filter off again. The free functions share
 * one purge object.
 */
#include "foundation/MouseMessagePurge.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>

#include "platform/PlatformTime.h"

namespace {

// A child of the application object, which deletes it; the pointer then turns null by itself and
// DroppingMouseMessages answers false.
QPointer<TMouseMessagePurge> gProgramMousePurge;

bool PurgeOnUserInterfaceThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace

TMouseMessagePurge::TMouseMessagePurge(TKind kind, QObject* parent) : QObject(parent), kind_(kind) {}

TMouseMessagePurge::~TMouseMessagePurge() { Stop(); }

void TMouseMessagePurge::Start() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  startedAt_ = platform::TimeGetTimeMS();
  // A Start during a running purge only moves the start time, the filter is already in place.
  if (!active_) app->installEventFilter(this);
  active_ = true;
}

bool TMouseMessagePurge::Dropping() const {
  // The bound still belongs to the purge: started at 1000, an event at 1010 is dropped and one at
  // 1011 passes.
  return active_ && platform::TimeGetTimeMS() - startedAt_ <= kPurgeMS;
}

bool TMouseMessagePurge::eventFilter(QObject*, QEvent* event) {
  if (!Dropping()) {
    Stop();
    return false;
  }
  switch (event->type()) {
    case QEvent::MouseMove: return kind_ != TKind::Wheel;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      if (kind_ == TKind::Wheel) return false;
      return kind_ == TKind::AllMouse || static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
    case QEvent::Wheel: return kind_ == TKind::AllMouse || kind_ == TKind::Wheel;
    default: return false;
  }
}

void TMouseMessagePurge::Stop() {
  if (active_)
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  active_ = false;
}

namespace {
void StartProgramPurge(TMouseMessagePurge::TKind kind) {
  if (!PurgeOnUserInterfaceThread()) return;
  if (!gProgramMousePurge) gProgramMousePurge = new TMouseMessagePurge(kind, QCoreApplication::instance());
  // A running wider purge is not narrowed.
  if (gProgramMousePurge->Dropping() && kind == TMouseMessagePurge::TKind::Wheel) return;
  gProgramMousePurge->Start(kind);
}
}  // namespace

void DropPendingMouseMessages() { StartProgramPurge(TMouseMessagePurge::TKind::AllMouse); }
void DropPendingWheelMessages() { StartProgramPurge(TMouseMessagePurge::TKind::Wheel); }

bool DroppingMouseMessages() { return gProgramMousePurge && gProgramMousePurge->Dropping(); }
