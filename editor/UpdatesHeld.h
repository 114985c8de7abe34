#pragma once
// Scope guards of the timeline: repaints held back while a layout changes, and the
// re-entry flags of its handlers.
#include <QWidget>

// Holds back the repaints of a widget while its layout changes, and gives them back at the
// end of the scope, also after an exception.

class TUpdatesHeld {
 public:
  explicit TUpdatesHeld(QWidget* widget) : widget_(widget), was_(widget && widget->updatesEnabled()) {
    if (was_) widget_->setUpdatesEnabled(false);
  }
  ~TUpdatesHeld() {
    if (was_) widget_->setUpdatesEnabled(true);
  }
  TUpdatesHeld(const TUpdatesHeld&) = delete;
  TUpdatesHeld& operator=(const TUpdatesHeld&) = delete;

 private:
  QWidget* widget_;
  bool was_;
};

// Sets a re-entry flag for the scope and clears it when the scope ends, also on an exception.
struct TReentryGuard {
  explicit TReentryGuard(bool& flag) : Flag(flag) { Flag = true; }
  ~TReentryGuard() { Flag = false; }
  TReentryGuard(const TReentryGuard&) = delete;
  TReentryGuard& operator=(const TReentryGuard&) = delete;
  bool& Flag;
};
