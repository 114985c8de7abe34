#pragma once
// The screen rows of the dot-commands on the 3D output and the output window "Screen".
// Either may be missing (no 3D output, no window yet): a row then changes nothing.
// User-interface thread only.
#include <QPointer>

#include "control/remote/RemoteCommandsPeers.h"

class TFormLumaGRIDOutput;
class TLumaGRIDManager;

class TLumaGRIDOutputRemoteScreen : public IRemoteScreen {
 public:
  TLumaGRIDOutputRemoteScreen(TLumaGRIDManager* output, TFormLumaGRIDOutput* window);

  void SetIDText(const std::string& text) override;
  void GlobalFreezeScreen() override;
  void SetNextBlackScreenFadeDuration(int32_t milliseconds) override;
  void SetBlackScreen(bool on) override;
  void ToggleBlackScreen() override;
  bool ScreenEnabled() override;
  void SetScreenEnabled(bool enabled) override;
  bool Fullscreen() override;
  void SetFullscreen(bool fullscreen) override;
  void SetNoBordersIfWindowed(bool noBorders) override;
  void SetOutputWindowHidden(bool hidden) override;
  void MaximizeOutputWindow() override;
  void MinimizeOutputWindow() override;
  void RestoreOutputWindow() override;
  bool ScreenInfos() override;
  void SetScreenInfos(bool on) override;
  bool SetFullscreenModeFromDescription(const std::string& description) override;
  void SetOutputWindowTopmostPosition(int32_t x, int32_t y) override;
  void SetOutputWindowTopmostSize(int32_t width, int32_t height) override;
  void SetScreenOnTop(bool onTop) override;

 private:
  TLumaGRIDManager* output_;
  QPointer<TFormLumaGRIDOutput> window_;
};
