/*
 * Covers further screens with black borderless windows and turns mouse clicks on them into
 * renderer and transport commands. CreateHeadWindows builds the set; on xcb it makes each window a
 * device surface before showing it, and NativeWindow then gives the id to present into. A left
 * press is only recorded in leftButtonDown_, and its action follows on release.
 */
#include "renderer/forms/KEL_D3D_RendererMultiheadFullscreenHelperWindow.h"

#include <QGuiApplication>
#include <QScreen>

#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"

TKEL_D3D_RendererMultiheadFullscreenHelperWindow::TKEL_D3D_RendererMultiheadFullscreenHelperWindow(
    TKEL_D3D_Renderer* renderer, QWidget* owner)
    : TFormMOX(owner, "KEL_D3D_RendererMultiheadFullscreenHelperWindow"), renderer_(renderer) {
  setWindowFlag(Qt::FramelessWindowHint, true);
  SetFullMonitor(true);
  SetKeepOnFullscreenMonitor(true);
}

void TKEL_D3D_RendererMultiheadFullscreenHelperWindow::MakeSurfaceWindow() {
  setAttribute(Qt::WA_NativeWindow);
  setAttribute(Qt::WA_PaintOnScreen);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Takes back the black fill set by CreateHeadWindows, so Qt does not fill over the device's
  // picture.
  setAutoFillBackground(false);
  surface_ = true;
}

void TKEL_D3D_RendererMultiheadFullscreenHelperWindow::paintEvent(QPaintEvent* event) {
  if (!surface_) {
    TFormMOX::paintEvent(event);
    return;
  }
  if (renderer_) renderer_->ShowBlackBeforeFirstFrame();
}

void TKEL_D3D_RendererMultiheadFullscreenHelperWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    leftButtonDown_ = true;
    event->accept();
    return;
  }
  // In the sequence left down, right down, right up, left up, the flag is cleared here, so the
  // last release does not also end the free camera.
  if (event->button() == Qt::RightButton && IsMouseButtonDownIfActive(Qt::LeftButton)) leftButtonDown_ = false;
  TFormMOX::mousePressEvent(event);
}

void TKEL_D3D_RendererMultiheadFullscreenHelperWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (leftButtonDown_) {
      leftButtonDown_ = false;
      setCursor(Qt::BlankCursor);
      if (renderer_) {
        renderer_->ResetFreeCameraMotion();
        if (renderer_->LumaGRID) renderer_->LumaGRID->SetFreeCamera(false);
      }
    }
    setToolTip({});
    event->accept();
    return;
  }
  if (event->button() == Qt::RightButton && IsMouseButtonDownIfActive(Qt::LeftButton)) {
    // State 3 becomes 2 and any other state becomes 3. The pointer is loaded once, so the null
    // test and both calls use the same one.
    if (TGlobalMediaManager* engine = GlobalMediaManager.load())
      engine->SetTransportState(engine->TransportState() != 3 ? 3 : 2);
    event->accept();
    return;
  }
  TFormMOX::mouseReleaseEvent(event);
}

// Qt sends press, release, double click, release: the first release has already ended the free
// camera, and the last one finds leftButtonDown_ false.
void TKEL_D3D_RendererMultiheadFullscreenHelperWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (renderer_ && renderer_->LumaGRID) renderer_->LumaGRID->SetFullscreen(false);
    event->accept();
    return;
  }
  TFormMOX::mouseDoubleClickEvent(event);
}

void TKEL_D3D_RendererHeadWindows::CreateHeadWindows(const std::vector<int32_t>& monitors) {
  FreeHeadWindows();
  const QList<QScreen*> screens = QGuiApplication::screens();
  for (int32_t monitor : monitors) {
    auto window = std::make_unique<TKEL_D3D_RendererMultiheadFullscreenHelperWindow>(renderer_);
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette black = window->palette();
    black.setColor(QPalette::Window, Qt::black);
    window->setPalette(black);
    window->setAutoFillBackground(true);
    // A window id is an X11 window only on the xcb platform.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) window->MakeSurfaceWindow();
    // With two screens, monitors {1, 5} put window 0 on screen 1 and window 1 on screen 0.
    if (!screens.isEmpty()) window->setGeometry(screens.value(monitor, screens.first())->geometry());
    window->show();
    windows_.push_back(std::move(window));
  }
}

uint64_t TKEL_D3D_RendererHeadWindows::NativeWindow(int32_t index) const {
  // The index is a position in the monitors list, not a screen number. 0 means there is no such
  // window or it is not a surface.
  if (index < 0 || index >= HeadWindowCount() || !windows_[static_cast<size_t>(index)]->IsSurfaceWindow()) return 0;
  return static_cast<uint64_t>(windows_[static_cast<size_t>(index)]->winId());
}
