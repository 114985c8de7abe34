#pragma once
// The borderless window of one head in fullscreen multi-head output. Its mouse clicks are
// the operator's controls on a screen without a main window: a left click ends the free
// camera, a double click leaves fullscreen output, a right click while the primary button
// is held toggles play and pause.
#include <QMouseEvent>

#include "ui/Form_MOX.h"

class TKEL_D3D_Renderer;

class TKEL_D3D_RendererMultiheadFullscreenHelperWindow : public TFormMOX {
 public:
  explicit TKEL_D3D_RendererMultiheadFullscreenHelperWindow(TKEL_D3D_Renderer* renderer, QWidget* owner = nullptr);
  bool LeftButtonDown() const { return leftButtonDown_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  TKEL_D3D_Renderer* renderer_;
  bool leftButtonDown_ = false;
};
