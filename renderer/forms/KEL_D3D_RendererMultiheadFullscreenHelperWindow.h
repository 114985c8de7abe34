#pragma once
// The borderless window of one head in fullscreen multi-head output. Its mouse clicks are
// the operator's controls on a screen without a main window: a left click ends the free
// camera, a double click leaves fullscreen output, a right click while the primary button
// is held toggles play and pause.
#include <QMouseEvent>
#include <memory>
#include <vector>

#include "renderer/KEL_D3D_Renderer_Peers.h"
#include "ui/Form_MOX.h"

class TKEL_D3D_Renderer;

class TKEL_D3D_RendererMultiheadFullscreenHelperWindow : public TFormMOX {
 public:
  explicit TKEL_D3D_RendererMultiheadFullscreenHelperWindow(TKEL_D3D_Renderer* renderer, QWidget* owner = nullptr);
  bool LeftButtonDown() const { return leftButtonDown_; }
  // On X11 the window is a swap chain's surface: the device draws it, Qt paints nothing.
  void MakeSurfaceWindow();
  bool IsSurfaceWindow() const { return surface_; }
  // The refresh rate of the screen it shows (Hz), as the initialisation recorded it.
  int32_t RefreshRate = 0;
  QPaintEngine* paintEngine() const override { return surface_ ? nullptr : TFormMOX::paintEngine(); }

 protected:
  // A surface window is shown by the device; until the first frame the X server would
  // show what lies beneath, so it is made black through the device.
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  TKEL_D3D_Renderer* renderer_;
  bool leftButtonDown_ = false;
  bool surface_ = false;
};

// The renderer's head windows: one helper window per further screen of fullscreen
// multi-head output, black, stay-on-top, at the bounds of its screen (a monitor that is
// not there takes the first screen). On X11 each shows a further swap chain of the device.
class TKEL_D3D_RendererHeadWindows : public IRendererHeadWindows {
 public:
  explicit TKEL_D3D_RendererHeadWindows(TKEL_D3D_Renderer* renderer) : renderer_(renderer) {}
  void CreateHeadWindows(const std::vector<int32_t>& monitors) override;
  void FreeHeadWindows() override { windows_.clear(); }
  int32_t HeadWindowCount() const override { return static_cast<int32_t>(windows_.size()); }
  uint64_t NativeWindow(int32_t index) const override;
  void SetRefreshRate(int32_t index, int32_t hz) override {
    if (index >= 0 && index < HeadWindowCount()) Window(index)->RefreshRate = hz;
  }
  int32_t RefreshRate(int32_t index) const override {
    return index >= 0 && index < HeadWindowCount() ? Window(index)->RefreshRate : 0;
  }
  TKEL_D3D_RendererMultiheadFullscreenHelperWindow* Window(int32_t i) const {
    return windows_[static_cast<size_t>(i)].get();
  }

 private:
  TKEL_D3D_Renderer* renderer_;
  std::vector<std::unique_ptr<TKEL_D3D_RendererMultiheadFullscreenHelperWindow>> windows_;
};
