#pragma once
// The 3D output's window as far as its manager sees it, for tests and samples that query
// the devices without a real window.
#include <QRect>
#include <cstdint>

#include "presentation/LumaGRID_OutputWindow.h"
#include "renderer/KEL_D3D_Renderer_Peers.h"

class TLumaGRIDTestOutputWindow : public ILumaGRIDOutputWindow, public IRendererOutputWindow {
 public:
  explicit TLumaGRIDTestOutputWindow(int32_t width = 800, int32_t height = 450) : width_(width), height_(height) {}
  IRendererOutputWindow& RendererWindow() override { return *this; }
  void RunPeriodicUpdate() override {}
  void BeforeFullscreenSwitch() override {}
  void EnterFullscreen() override {}
  void LeaveFullscreen() override {}
  void FullscreenFailed() override {}
  QRect WindowBounds() override { return {0, 0, width_, height_}; }
  void RestoreMinimized() override {}
  void OutputGone() override {}
  uint64_t WindowHandle() override { return 1; }
  int32_t ClientWidth() override { return width_; }
  int32_t ClientHeight() override { return height_; }
  int32_t MonitorIndex() override { return 0; }
  bool IsVisible() override { return true; }
  bool IsMinimized() override { return false; }
  void MakeVisible() override {}

 private:
  int32_t width_, height_;
};
