#include "renderer/forms/KEL_D3D_RendererOutputWindow.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

TKEL_D3D_RendererOutputWindow::TKEL_D3D_RendererOutputWindow(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NativeWindow);
  setAttribute(Qt::WA_PaintOnScreen);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_OpaquePaintEvent);
  handle_ = static_cast<uint64_t>(winId());
  width_ = width();
  height_ = height();
}

int32_t TKEL_D3D_RendererOutputWindow::MonitorIndex() {
  const QList<QScreen*> screens = QGuiApplication::screens();
  const int32_t index = static_cast<int32_t>(screens.indexOf(screen()));
  return index < 0 ? 0 : index;
}

uint64_t TKEL_D3D_RendererOutputWindow::NativeWindow() {
  // A window id is an X11 window only on the xcb platform.
  return QGuiApplication::platformName() == QLatin1String("xcb") ? handle_.load() : 0;
}

void TKEL_D3D_RendererOutputWindow::MakeFullscreenAt(int32_t monitor) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return;
  QScreen* target = screens.value(monitor, screens.first());
  const Qt::WindowFlags wanted = windowFlags() | Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
  if (windowFlags() != wanted) {
    // In place: a re-made native window would leave the device's surface on a window
    // that is gone.
    overrideWindowFlags(wanted);
    if (QWindow* native = windowHandle()) native->setFlags(wanted);
  }
  setGeometry(target->geometry());
  show();
  raise();
}

bool TKEL_D3D_RendererOutputWindow::event(QEvent* event) {
  // A changed id (new flags re-make the window) makes the renderer re-initialise.
  if (event->type() == QEvent::WinIdChange) handle_ = static_cast<uint64_t>(internalWinId());
  return QWidget::event(event);
}

void TKEL_D3D_RendererOutputWindow::resizeEvent(QResizeEvent* event) {
  width_ = event->size().width();
  height_ = event->size().height();
  QWidget::resizeEvent(event);
}
