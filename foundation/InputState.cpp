#include "foundation/InputState.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <mutex>
#include <QGuiApplication>

#include "foundation/Globale_Definitionen.h"

namespace {
std::optional<QPoint> gCursorPos;
std::optional<Qt::MouseButtons> gMouseButtons;
std::optional<Qt::KeyboardModifiers> gModifiers;
std::optional<std::set<int>> gKeysForTests;

// Keys are read from worker threads too (the renderer's and the client's key checks).
std::mutex gKeysMutex;
std::set<int> gKeysDown;

class TKeyStateTracker : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat()) {
          std::lock_guard lock(gKeysMutex);
          if (event->type() == QEvent::KeyPress)
            gKeysDown.insert(key->key());
          else
            gKeysDown.erase(key->key());
        }
        break;
      }
      case QEvent::ApplicationDeactivate: {
        // Releases made in another program never reach us.
        std::lock_guard lock(gKeysMutex);
        gKeysDown.clear();
        break;
      }
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }
};
}  // namespace

QPoint CurrentCursorPos() { return gCursorPos ? *gCursorPos : QCursor::pos(); }

Qt::MouseButtons CurrentMouseButtons() {
  return gMouseButtons ? *gMouseButtons : QGuiApplication::mouseButtons();
}

Qt::KeyboardModifiers CurrentKeyboardModifiers() {
  return gModifiers ? *gModifiers : QGuiApplication::queryKeyboardModifiers();
}

bool IsMouseButtonDownIfActive(Qt::MouseButton button) {
  return ApplicationIsActive.load() && (CurrentMouseButtons() & button);
}

bool IsKeyDown(int key) {
  if (gKeysForTests) return gKeysForTests->count(key) > 0;
  std::lock_guard lock(gKeysMutex);
  return gKeysDown.count(key) > 0;
}

void InstallKeyStateTracker() {
  static QPointer<TKeyStateTracker> tracker;
  auto* app = QCoreApplication::instance();
  if (!app || tracker) return;
  tracker = new TKeyStateTracker;
  tracker->setParent(app);
  app->installEventFilter(tracker);
}

void SetKeysDownForTests(std::optional<std::set<int>> keys) { gKeysForTests = std::move(keys); }

void SetCursorPosForTests(std::optional<QPoint> pos) { gCursorPos = pos; }
void SetMouseButtonsForTests(std::optional<Qt::MouseButtons> buttons) { gMouseButtons = buttons; }
void SetKeyboardModifiersForTests(std::optional<Qt::KeyboardModifiers> modifiers) {
  gModifiers = modifiers;
}
