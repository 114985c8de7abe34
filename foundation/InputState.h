#pragma once
// The one place any layer asks for the mouse position, the mouse buttons, the modifier
// keys and whether a key is held. Tests set the answers so that code reached from QTest scripts on the offscreen
// platform sees the state it would see on a desktop.
#include <QPoint>
#include <Qt>
#include <functional>
#include <optional>
#include <set>

// Global screen position of the mouse cursor.
QPoint CurrentCursorPos();
// Mouse buttons held down now.
Qt::MouseButtons CurrentMouseButtons();
// Shift, Ctrl, Alt and Meta held down now.
Qt::KeyboardModifiers CurrentKeyboardModifiers();

// The button's state while the application is the active one (ApplicationIsActive), else
// up, as the window code wants it: a drag in another program never counts.
bool IsMouseButtonDownIfActive(Qt::MouseButton button);

// True while the key (a Qt::Key value) is held down in one of the program's windows. The
// state comes from the application-wide key tracker, which the program installs at start.
bool IsKeyDown(int key);
void InstallKeyStateTracker();
// The key as loops that poll it read it: held, or pressed since the last read, while the
// application is the active one, else false. A read forgets the press, so one read before
// a loop drops a press made earlier.
bool GetAsyncKeyStateIfActive(int key);

// Fixed answers for tests; std::nullopt returns to the real state.
void SetCursorPosForTests(std::optional<QPoint> pos);
void SetMouseButtonsForTests(std::optional<Qt::MouseButtons> buttons);
void SetKeyboardModifiersForTests(std::optional<Qt::KeyboardModifiers> modifiers);
// Keys held down, instead of the tracked state.
void SetKeysDownForTests(std::optional<std::set<int>> keys);
// Back to the state of a program just started: no key or button tracked as held, no
// queued input being dropped and no test answers (each test of a program starts so).
void ResetInputStateForTests();

// ---- While an exchange holds the user-interface thread ----
// Read the X server's live state (no event reaches the program meanwhile); offscreen the
// tests' answers. After a check the input queued meanwhile is dropped until the window
// layer's next idle pass calls EndQueuedInputDrop.
// Forgets which keys and buttons were down: only presses after this count.
void ResetAsyncKeyStates();
// A key or mouse button went down since the last reset.
bool CheckAnyKeyPressed();
// The pointer moved or a key or button went down since BeginInputWatch: an input message
// would be waiting (it stays queued). The window layer installs the watch; without one
// nothing waits.
class IInputMessageWatch {
 public:
  virtual ~IInputMessageWatch() = default;
  virtual void Begin() = 0;
  virtual bool Waiting() = 0;
};
IInputMessageWatch* SetInputMessageWatch(IInputMessageWatch* watch);
// The watch of the program's main window: on X11 the server's live pointer and keys,
// offscreen the tests' cursor position and key answers.
class TLiveInputMessageWatch : public IInputMessageWatch {
 public:
  void Begin() override;
  bool Waiting() override;

 private:
  QPoint pointer_;
};
void BeginInputWatch();
bool InputMessageWaiting();
// The X server's answers: the pointer (root coordinates) and buttons, the keys held.
struct TLiveInputState {
  QPoint Pointer;
  bool AnyButton = false;
  std::set<int> KeyCodes;
};
bool QueryLiveInputState(TLiveInputState& state);
// Escape held now, for loops that hold the user-interface thread: the tests' keys, else the
// tracked state, else the X server's keymap.
bool IsEscapeHeldLive();
void EndQueuedInputDrop();
bool DroppingQueuedInput();
// Offscreen: called for each CheckAnyKeyPressed; an empty function returns to the X server.
void SetAnyKeyPressedForTests(std::function<bool()> answer);
