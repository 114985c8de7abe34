#pragma once
// Synthetic mouse input for the scroll and zoom bars: the buttons and modifiers of each event
// are also what the input helper reports, the master tick is the test's, and the program is
// the active one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "foundation/Globale_Definitionen.h"
#include "platform/PlatformTime.h"
#include "foundation/InputState.h"
#include "ui/ScrollZoomBar.h"

// The bar's pixel-to-time scale.
constexpr int64_t K = TScrollZoomBar::K;

inline uint32_t gScrollZoomTestTick = 100000;
inline uint32_t ScrollZoomTestTick() { return gScrollZoomTestTick; }

class ScrollZoomInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedActive_ = ApplicationIsActive.load();
    savedTimeFormat_ = TimeFormat.load();
    ApplicationIsActive = true;
    gScrollZoomTestTick = 100000;
    platform::SetTimeSourceForTests(&ScrollZoomTestTick);
    SetMouseButtonsForTests(Qt::NoButton);
    SetKeyboardModifiersForTests(Qt::NoModifier);
    SetCursorPosForTests(std::nullopt);
  }
  void TearDown() override {
    platform::SetTimeSourceForTests(nullptr);
    SetMouseButtonsForTests(std::nullopt);
    SetKeyboardModifiersForTests(std::nullopt);
    SetCursorPosForTests(std::nullopt);
    ApplicationIsActive = savedActive_;
    TimeFormat = savedTimeFormat_;
  }

  // One mouse event at a point of the widget's client area (inside its frame); held are the
  // buttons down after the event.
  static void Send(QWidget& widget, QEvent::Type type, QPoint client, Qt::MouseButton button,
                   Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    SetMouseButtonsForTests(held);
    SetKeyboardModifiersForTests(modifiers);
    const QPoint pos = client + widget.contentsRect().topLeft();
    QMouseEvent e(type, QPointF(pos), QPointF(widget.mapToGlobal(pos)), button, held, modifiers);
    QApplication::sendEvent(&widget, &e);
    // Deliver what a cursor jump caused, as a desktop would.
    QApplication::processEvents();
  }
  static void Press(QWidget& w, QPoint client, Qt::MouseButton button,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Send(w, QEvent::MouseButtonPress, client, button, button, modifiers);
  }
  static void MoveTo(QWidget& w, QPoint client, Qt::MouseButtons held,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Send(w, QEvent::MouseMove, client, Qt::NoButton, held, modifiers);
  }
  static void Release(QWidget& w, QPoint client, Qt::MouseButton button) {
    Send(w, QEvent::MouseButtonRelease, client, button, Qt::NoButton);
  }
  // The mouse cursor in the widget's client coordinates.
  static QPoint CursorInClient(const QWidget& w) {
    return w.mapFromGlobal(QCursor::pos()) - w.contentsRect().topLeft();
  }

  bool savedActive_ = false;
  uint8_t savedTimeFormat_ = 1;
};
