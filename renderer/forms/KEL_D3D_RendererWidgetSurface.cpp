/*
 * Makes a widget a native window for the device to present into and keeps its id and size current.
 * The constructor reads the first values, and eventFilter then follows changes, so the getters for
 * them need no call into the widget. Going fullscreen alters the flags in place to keep the window
 * id.
 */
#include "renderer/forms/KEL_D3D_RendererWidgetSurface.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

TKEL_D3D_RendererWidgetSurface::TKEL_D3D_RendererWidgetSurface(QWidget& widget) : widget_(widget) {
  widget.setAttribute(Qt::WA_NativeWindow);
  widget.setAttribute(Qt::WA_PaintOnScreen);
  widget.setAttribute(Qt::WA_NoSystemBackground);
  widget.setAttribute(Qt::WA_OpaquePaintEvent);
  // winId() creates the native window if there is none yet, so the attributes are set before it.
  handle_ = static_cast<uint64_t>(widget.winId());
  width_ = widget.width();
  height_ = widget.height();
  widget.installEventFilter(this);
}

int32_t TKEL_D3D_RendererWidgetSurface::MonitorIndex() {
  const QList<QScreen*> screens = QGuiApplication::screens();
  const int32_t index = static_cast<int32_t>(screens.indexOf(widget_.screen()));
  return index < 0 ? 0 : index;
}

bool TKEL_D3D_RendererWidgetSurface::IsVisible() { return widget_.isVisible(); }
bool TKEL_D3D_RendererWidgetSurface::IsMinimized() { return widget_.isMinimized(); }
void TKEL_D3D_RendererWidgetSurface::MakeVisible() { widget_.show(); }

uint64_t TKEL_D3D_RendererWidgetSurface::NativeWindow() {
  // A window id is an X11 window only on the xcb platform.
  return QGuiApplication::platformName() == QLatin1String("xcb") ? handle_.load() : 0;
}

void TKEL_D3D_RendererWidgetSurface::MakeFullscreenAt(int32_t monitor) { MakeWindowFullscreenAt(widget_, monitor); }

void MakeWindowFullscreenAt(QWidget& window, int32_t monitor) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return;
  QScreen* target = screens.value(monitor, screens.first());
  SetWindowFlagsInPlace(window, window.windowFlags() | Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  window.setGeometry(target->geometry());
  window.show();
  window.raise();
}

// The result is false throughout, so the widget still handles its own events. internalWinId() does
// not create a window, so 0 is stored while there is none.
bool TKEL_D3D_RendererWidgetSurface::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &widget_) {
    // A changed id (a re-made window) makes the renderer re-initialise.
    if (event->type() == QEvent::WinIdChange) handle_ = static_cast<uint64_t>(widget_.internalWinId());
    if (event->type() == QEvent::Resize) {
      width_ = widget_.width();
      height_ = widget_.height();
    }
  }
  return false;
}

void SetWindowFlagsInPlace(QWidget& widget, Qt::WindowFlags flags) {
  if (widget.windowFlags() == flags) return;
  // This changes just the widget's own record of the flags, so an existing native window is told
  // separately. Before one exists, windowHandle() is null and that step falls away.
  widget.overrideWindowFlags(flags);
  if (QWindow* native = widget.windowHandle()) native->setFlags(flags);
}
