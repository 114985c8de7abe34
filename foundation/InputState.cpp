#include "foundation/InputState.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <mutex>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>

#include "foundation/Globale_Definitionen.h"

namespace {
std::optional<QPoint> gCursorPos;
std::optional<Qt::MouseButtons> gMouseButtons;
std::optional<Qt::KeyboardModifiers> gModifiers;
std::optional<std::set<int>> gKeysForTests;

// Keys are read from worker threads too (the renderer's and the client's key checks).
std::mutex gKeysMutex;
std::set<int> gKeysDown;
std::set<int> gKeysPressed;  // since their last GetAsyncKeyStateIfActive

// The live checks of a blocked user-interface thread.
std::set<int> gKeysAtReset;
bool gButtonAtReset = false;
std::function<bool()> gAnyKeyForTests;
std::atomic<bool> gDroppingInput{false};
IInputMessageWatch* gInputWatch = nullptr;

bool IsInputEvent(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
      return true;
    default:
      return false;
  }
}

class TKeyStateTracker : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // What the user did while an exchange held the thread was its answer, not a command.
    if (gDroppingInput.load() && IsInputEvent(event->type())) return true;
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat()) {
          std::lock_guard lock(gKeysMutex);
          if (event->type() == QEvent::KeyPress) {
            gKeysDown.insert(key->key());
            gKeysPressed.insert(key->key());
          } else
            gKeysDown.erase(key->key());
        }
        break;
      }
      case QEvent::ApplicationDeactivate: {
        // Releases made in another program never reach us.
        std::lock_guard lock(gKeysMutex);
        gKeysDown.clear();
        gKeysPressed.clear();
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

bool GetAsyncKeyStateIfActive(int key) {
  bool pressed = false;
  {
    std::lock_guard lock(gKeysMutex);
    pressed = gKeysPressed.erase(key) > 0;
  }
  return ApplicationIsActive.load() && (pressed || IsKeyDown(key));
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

void ResetInputStateForTests() {
  {
    std::lock_guard lock(gKeysMutex);
    gKeysDown.clear();
    gKeysPressed.clear();
  }
  gKeysForTests.reset();
  gCursorPos.reset();
  gMouseButtons.reset();
  gModifiers.reset();
  gKeysAtReset.clear();
  gButtonAtReset = false;
  gAnyKeyForTests = nullptr;
  gDroppingInput = false;
}

void SetCursorPosForTests(std::optional<QPoint> pos) { gCursorPos = pos; }
void SetMouseButtonsForTests(std::optional<Qt::MouseButtons> buttons) { gMouseButtons = buttons; }
void SetKeyboardModifiersForTests(std::optional<Qt::KeyboardModifiers> modifiers) {
  gModifiers = modifiers;
}

// ---------------------------------------------------------------------------------------
// Live state while the user-interface thread is held

namespace {
xcb_connection_t* X11Connection() {
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}
}  // namespace

bool QueryLiveInputState(TLiveInputState& state) {
  xcb_connection_t* c = X11Connection();
  if (!c) return false;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return false;
  xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
  xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
  const bool ok = pointer && keymap;
  if (ok) {
    state.Pointer = QPoint(pointer->root_x, pointer->root_y);
    state.AnyButton = (pointer->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 |
                                        XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5)) != 0;
    state.KeyCodes.clear();
    for (int i = 0; i < 32; ++i)
      for (int b = 0; b < 8; ++b)
        if (keymap->keys[i] & (1 << b)) state.KeyCodes.insert(i * 8 + b);
  }
  std::free(pointer);
  std::free(keymap);
  return ok;
}

bool IsEscapeHeldLive() {
  if (gKeysForTests) return gKeysForTests->count(Qt::Key_Escape) > 0;
  if (IsKeyDown(Qt::Key_Escape)) return true;
  xcb_connection_t* c = X11Connection();
  TLiveInputState live;
  if (!c || !QueryLiveInputState(live) || live.KeyCodes.empty()) return false;
  // The key codes that carry the Escape key symbol on this server's keyboard map.
  constexpr uint32_t kEscapeKeysym = 0xff1b;
  const xcb_setup_t* setup = xcb_get_setup(c);
  const uint8_t first = setup->min_keycode;
  const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
  xcb_get_keyboard_mapping_reply_t* map =
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr);
  if (!map) return false;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  const int perCode = map->keysyms_per_keycode;
  bool held = false;
  for (int code : live.KeyCodes) {
    if (code < first || code >= first + count) continue;
    for (int k = 0; k < perCode && !held; ++k) held = syms[(code - first) * perCode + k] == kEscapeKeysym;
  }
  std::free(map);
  return held;
}

void ResetAsyncKeyStates() {
  TLiveInputState live;
  if (QueryLiveInputState(live)) {
    gKeysAtReset = live.KeyCodes;
    gButtonAtReset = live.AnyButton;
  } else {
    gKeysAtReset.clear();
    gButtonAtReset = false;
  }
}

namespace {
bool AnyKeyPressedSinceReset() {
  if (gAnyKeyForTests) return gAnyKeyForTests();
  TLiveInputState live;
  if (!QueryLiveInputState(live)) return false;
  // A key held since the reset counts once it was let go and pressed again.
  std::set<int> held;
  bool pressed = false;
  for (int key : live.KeyCodes)
    if (gKeysAtReset.count(key))
      held.insert(key);
    else
      pressed = true;
  gKeysAtReset = std::move(held);
  if (live.AnyButton && !gButtonAtReset) pressed = true;
  gButtonAtReset = live.AnyButton;
  return pressed;
}
}  // namespace

bool CheckAnyKeyPressed() {
  gDroppingInput = true;
  return AnyKeyPressedSinceReset();
}

void EndQueuedInputDrop() { gDroppingInput = false; }
bool DroppingQueuedInput() { return gDroppingInput.load(); }
void SetAnyKeyPressedForTests(std::function<bool()> answer) { gAnyKeyForTests = std::move(answer); }

IInputMessageWatch* SetInputMessageWatch(IInputMessageWatch* watch) {
  IInputMessageWatch* previous = gInputWatch;
  gInputWatch = watch;
  return previous;
}
void TLiveInputMessageWatch::Begin() {
  ResetAsyncKeyStates();
  TLiveInputState live;
  pointer_ = QueryLiveInputState(live) ? live.Pointer : CurrentCursorPos();
}

bool TLiveInputMessageWatch::Waiting() {
  TLiveInputState live;
  const QPoint now = QueryLiveInputState(live) ? live.Pointer : CurrentCursorPos();
  // What interrupted the scan stays queued for the window it was meant for.
  return now != pointer_ || AnyKeyPressedSinceReset();
}

void BeginInputWatch() {
  if (gInputWatch) gInputWatch->Begin();
}
bool InputMessageWaiting() { return gInputWatch && gInputWatch->Waiting(); }
