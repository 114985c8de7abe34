#pragma once
// Holds back the repaints of a widget while its layout changes, and gives them back at the
// end of the scope, also after an exception.
#include <QWidget>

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
