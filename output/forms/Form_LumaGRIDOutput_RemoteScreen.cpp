/*
 * Passes remote screen commands on to two targets: the 3D output manager, with its renderer, and
 * the output window. Content, freeze, black and fullscreen commands go to the manager or renderer;
 * hiding, sizing, placing and on-top commands go straight to the window. The window pointer clears
 * itself when the window is destroyed, but the manager pointer does not, so the manager must
 * outlive this object.
 */
#include "output/forms/Form_LumaGRIDOutput_RemoteScreen.h"

#include "output/forms/Form_LumaGRIDOutput.h"
#include "presentation/LumaGRID_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"

TLumaGRIDOutputRemoteScreen::TLumaGRIDOutputRemoteScreen(TLumaGRIDManager* output, TFormLumaGRIDOutput* window)
    : output_(output), window_(window) {}

void TLumaGRIDOutputRemoteScreen::SetIDText(const std::string& text) {
  if (output_) output_->Renderer().SetIDText(text);
}
void TLumaGRIDOutputRemoteScreen::GlobalFreezeScreen() {
  if (output_) output_->GlobalFreezeScreen();
}
void TLumaGRIDOutputRemoteScreen::SetNextBlackScreenFadeDuration(int32_t ms) {
  if (output_) output_->SetNextBlackScreenFadeDuration(ms);
}
void TLumaGRIDOutputRemoteScreen::SetBlackScreen(bool on) {
  if (output_) output_->Renderer().SetBlackScreen(on);
}
void TLumaGRIDOutputRemoteScreen::ToggleBlackScreen() {
  if (output_) output_->ToggleBlackScreen();
}
// Without an output the answer is false, the same as for a disabled screen.
bool TLumaGRIDOutputRemoteScreen::ScreenEnabled() { return output_ && output_->ScreenEnabled(); }
void TLumaGRIDOutputRemoteScreen::SetScreenEnabled(bool enabled) {
  if (output_) output_->SetScreenEnabled(enabled);
}
bool TLumaGRIDOutputRemoteScreen::Fullscreen() { return output_ && output_->FullScreen(); }
void TLumaGRIDOutputRemoteScreen::SetFullscreen(bool fullscreen) {
  if (output_) output_->SetFullscreen(fullscreen);
}
void TLumaGRIDOutputRemoteScreen::SetNoBordersIfWindowed(bool noBorders) {
  // The window's periodic update gives it the border the option asks.
  if (output_) output_->SetNoBordersIfWindowed(noBorders);
}
void TLumaGRIDOutputRemoteScreen::SetOutputWindowHidden(bool hidden) {
  if (!window_) return;
  // The user's choice is recorded before the visibility changes, so handlers run by the show or
  // hide already find it.
  window_->SetHiddenByUser(hidden);
  window_->setVisible(!hidden);
}
void TLumaGRIDOutputRemoteScreen::MaximizeOutputWindow() {
  if (window_) window_->showMaximized();
}
void TLumaGRIDOutputRemoteScreen::MinimizeOutputWindow() {
  // Maximized is dropped while Minimized is set, so RestoreOutputWindow, which clears just
  // Minimized, brings back a window that is no longer maximized.
  if (window_) window_->setWindowState((window_->windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
}
void TLumaGRIDOutputRemoteScreen::RestoreOutputWindow() {
  if (!window_) return;
  if (window_->isMinimized()) window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
  window_->show();
}
bool TLumaGRIDOutputRemoteScreen::ScreenInfos() { return output_ && output_->Renderer().InfoOverlayEnabled.load(); }
void TLumaGRIDOutputRemoteScreen::SetScreenInfos(bool on) {
  if (output_) output_->Renderer().InfoOverlayEnabled = on;
}
bool TLumaGRIDOutputRemoteScreen::SetFullscreenModeFromDescription(const std::string& description) {
  return output_ && output_->Renderer().SetFullscreenModeFromDescription(description);
}
void TLumaGRIDOutputRemoteScreen::SetOutputWindowTopmostPosition(int32_t x, int32_t y) {
  // The current size is kept: moving a 1920x1080 window to 100, 50 asks for that corner with
  // 1920x1080.
  if (window_) window_->PlaceTopmost(QRect(QPoint(x, y), window_->Bounds().size()));
}
void TLumaGRIDOutputRemoteScreen::SetOutputWindowTopmostSize(int32_t width, int32_t height) {
  if (window_) window_->PlaceTopmost(QRect(window_->Bounds().topLeft(), QSize(width, height)));
}
void TLumaGRIDOutputRemoteScreen::SetScreenOnTop(bool onTop) {
  if (window_) window_->SetScreenOnTop(onTop);
}
