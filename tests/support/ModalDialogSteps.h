#pragma once
// The user at the modal dialogs a window test opens: a step waits in the dialog's own event
// loop until a dialog of its class is the active modal window, then acts on it as the
// keyboard and the mouse would. A guard closes whatever modal window is left, so that a
// dialog the test did not expect fails the test instead of holding it.
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <functional>

// act runs once, on the first active modal window that is a T.
template <class T>
void WhenModalShows(std::function<void(T&)> act) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
    auto* modal = dynamic_cast<T*>(QApplication::activeModalWidget());
    if (!modal) return;
    timer->stop();
    timer->deleteLater();
    act(*modal);
  });
  timer->start();
}

// Rejects every modal window still open after ms of the event loop; ends with the scope.
class TModalGuard {
 public:
  explicit TModalGuard(int ms = 3000) : timer_(new QTimer(qApp)) {
    timer_->setInterval(ms);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
      while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ++Closed;
        dialog->reject();
      }
    });
    timer_->start();
  }
  ~TModalGuard() { delete timer_; }
  TModalGuard(const TModalGuard&) = delete;
  TModalGuard& operator=(const TModalGuard&) = delete;
  int Closed = 0;

 private:
  QTimer* timer_;
};

// One key pressed and released on the widget, with the text it types.
inline void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(widget, &release);
}

// Types the text key by key.
inline void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) PressKey(widget, c.toUpper().unicode(), {}, QString(c));
}
