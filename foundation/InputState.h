#pragma once
// The one place any layer asks for the mouse position, the mouse buttons, the modifier
// keys and whether a key is held. Tests set the answers so that code reached from QTest scripts on the offscreen
// platform sees the state it would see on a desktop.
#include <QPoint>
#include <Qt>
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

// Fixed answers for tests; std::nullopt returns to the real state.
void SetCursorPosForTests(std::optional<QPoint> pos);
void SetMouseButtonsForTests(std::optional<Qt::MouseButtons> buttons);
void SetKeyboardModifiersForTests(std::optional<Qt::KeyboardModifiers> modifiers);
// Keys held down, instead of the tracked state.
void SetKeysDownForTests(std::optional<std::set<int>> keys);
