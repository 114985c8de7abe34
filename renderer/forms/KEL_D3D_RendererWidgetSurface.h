#pragma once
// The renderer's view of a native widget it presents into through an EGL window surface
// (X11 only; on other platforms the widget is an output control without a surface and
// the device stays headless). The widget keeps painting nothing; this object follows its
// window id and client size through an event filter.
//
// Threads: made on the user-interface thread; the handle and the client size are kept in
// atomics, since the render loop asks for them too.
#include <QObject>
#include <atomic>

#include "renderer/KEL_D3D_Renderer_Peers.h"

class QWidget;

class TKEL_D3D_RendererWidgetSurface : public QObject, public IRendererOutputWindow {
 public:
  // Makes the widget a native window Qt does not paint or erase.
  explicit TKEL_D3D_RendererWidgetSurface(QWidget& widget);

  uint64_t WindowHandle() override { return handle_.load(); }
  int32_t ClientWidth() override { return width_.load(); }
  int32_t ClientHeight() override { return height_.load(); }
  int32_t MonitorIndex() override;
  bool IsVisible() override;
  bool IsMinimized() override;
  void MakeVisible() override;
  uint64_t NativeWindow() override;
  void MakeFullscreenAt(int32_t monitor) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& widget_;
  std::atomic<uint64_t> handle_{0};
  std::atomic<int32_t> width_{0}, height_{0};
};

// Fullscreen output: the window borderless and top-most at the bounds of that monitor.
void MakeWindowFullscreenAt(QWidget& window, int32_t monitor);

// New flags for a top-level widget, applied to its native window in place: Qt's own
// setWindowFlags re-makes (and hides) the window, and a new window id would leave the
// device's surface on a window that is gone.
void SetWindowFlagsInPlace(QWidget& widget, Qt::WindowFlags flags);
