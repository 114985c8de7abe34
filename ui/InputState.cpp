/*
 * Answers where the cursor is and which buttons and modifiers are held, taking a value set through
 * the test setters first and asking Qt when none is set.
 */
#include "ui/InputState.h"

#include <QCursor>
#include <QGuiApplication>

#include "foundation/Globale_Definitionen.h"

namespace {
std::optional<QPoint> gCursorPos;
std::optional<Qt::MouseButtons> gMouseButtons;
std::optional<Qt::KeyboardModifiers> gModifiers;
}  // namespace

QPoint CurrentCursorPos() { return gCursorPos ? *gCursorPos : QCursor::pos(); }

Qt::MouseButtons CurrentMouseButtons() {
  return gMouseButtons ? *gMouseButtons : QGuiApplication::mouseButtons();
}

Qt::KeyboardModifiers CurrentKeyboardModifiers() {
  return gModifiers ? *gModifiers : QGuiApplication::queryKeyboardModifiers();
}

// With the application inactive this answers false whatever button is held, also for a button
// state set by a test.
bool IsMouseButtonDownIfActive(Qt::MouseButton button) {
  return ApplicationIsActive.load() && (CurrentMouseButtons() & button);
}

void SetCursorPosForTests(std::optional<QPoint> pos) { gCursorPos = pos; }
void SetMouseButtonsForTests(std::optional<Qt::MouseButtons> buttons) { gMouseButtons = buttons; }
void SetKeyboardModifiersForTests(std::optional<Qt::KeyboardModifiers> modifiers) {
  gModifiers = modifiers;
}
