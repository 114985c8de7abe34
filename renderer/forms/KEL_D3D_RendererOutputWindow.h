#pragma once
// A window the renderer presents into through an EGL window surface (X11 only; on other
// platforms it is an output control without a surface and the device stays headless).
// Qt paints nothing into it. Fullscreen output is this window without a border, top-most,
// at the bounds of the adapter's screen.
//
// Threads: made and placed on the user-interface thread; its handle and client size are
// kept in atomics, since the render loop asks for them too.
#include <QWidget>
#include <atomic>

#include "renderer/KEL_D3D_Renderer_Peers.h"

class TKEL_D3D_RendererOutputWindow : public QWidget, public IRendererOutputWindow {
 public:
  explicit TKEL_D3D_RendererOutputWindow(QWidget* parent = nullptr);

  uint64_t WindowHandle() override { return handle_.load(); }
  int32_t ClientWidth() override { return width_.load(); }
  int32_t ClientHeight() override { return height_.load(); }
  int32_t MonitorIndex() override;
  bool IsVisible() override { return isVisible(); }
  bool IsMinimized() override { return isMinimized(); }
  void MakeVisible() override { show(); }
  uint64_t NativeWindow() override;
  void MakeFullscreenAt(int32_t monitor) override;

  QPaintEngine* paintEngine() const override { return nullptr; }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent*) override {}

 private:
  std::atomic<uint64_t> handle_{0};
  std::atomic<int32_t> width_{0}, height_{0};
};
