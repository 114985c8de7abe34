#pragma once
// A window the renderer presents into through an EGL window surface (X11 only; on other
// platforms it is an output control without a surface and the device stays headless).
// Qt paints nothing into it. Fullscreen output is this window without a border, top-most,
// at the bounds of the adapter's screen.
#include <QWidget>

#include "renderer/forms/KEL_D3D_RendererWidgetSurface.h"

class TKEL_D3D_RendererOutputWindow : public QWidget, public IRendererOutputWindow {
 public:
  explicit TKEL_D3D_RendererOutputWindow(QWidget* parent = nullptr) : QWidget(parent), surface_(*this) {}

  uint64_t WindowHandle() override { return surface_.WindowHandle(); }
  int32_t ClientWidth() override { return surface_.ClientWidth(); }
  int32_t ClientHeight() override { return surface_.ClientHeight(); }
  int32_t MonitorIndex() override { return surface_.MonitorIndex(); }
  bool IsVisible() override { return isVisible(); }
  bool IsMinimized() override { return isMinimized(); }
  void MakeVisible() override { show(); }
  uint64_t NativeWindow() override { return surface_.NativeWindow(); }
  void MakeFullscreenAt(int32_t monitor) override { surface_.MakeFullscreenAt(monitor); }

  QPaintEngine* paintEngine() const override { return nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override {}

 private:
  TKEL_D3D_RendererWidgetSurface surface_;
};
