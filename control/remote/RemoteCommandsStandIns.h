#pragma once
// The peers the manager uses until the program installs the real ones: each logs what it
// was asked and answers as an idle subsystem would. The screen's stand-in hands what the
// engine's 3D output interface offers (freeze, screen enabled) to that output when the
// engine has one. The system peer is real: it starts programs and asks for power-off.
#include <functional>
#include <string>

#include "control/remote/RemoteCommandsPeers.h"

class TRemoteMainWindowStandIn : public IRemoteMainWindow {
 public:
  void Activate() override;
  void CloseActiveSheet() override;
  void CloseAllSheets() override;
  void RequestUpdateFiles() override;
  void GlobalPositionPrev() override;
  void GlobalPositionNext() override;
  void SetPlayMode(int32_t mode) override;
  void PlaybackVolumeDecrement() override;
  void PlaybackVolumeIncrement() override;
  void SystemVolumeDown() override;
  void SystemVolumeUp() override;
  void SetScreenOnly(bool screenOnly) override;
  void CloseProgram() override;
  bool OpenProject(const std::string& fileName) override;
  bool OpenWaveFile(const std::string& fileName) override;
  bool OpenCurve(const std::string& fileName) override;
};

class TRemoteScreenStandIn : public IRemoteScreen {
 public:
  void SetIDText(const std::string& text) override;
  void GlobalFreezeScreen() override;
  void SetNextBlackScreenFadeDuration(int32_t milliseconds) override;
  void SetBlackScreen(bool on) override;
  void ToggleBlackScreen() override;
  bool ScreenEnabled() override;
  void SetScreenEnabled(bool enabled) override;
  bool Fullscreen() override { return fullscreen_; }
  void SetFullscreen(bool fullscreen) override;
  void SetNoBordersIfWindowed(bool noBorders) override;
  void SetOutputWindowHidden(bool hidden) override;
  void MaximizeOutputWindow() override;
  void MinimizeOutputWindow() override;
  void RestoreOutputWindow() override;
  bool ScreenInfos() override { return screenInfos_; }
  void SetScreenInfos(bool on) override;
  bool SetFullscreenModeFromDescription(const std::string& description) override;
  void SetOutputWindowTopmostPosition(int32_t x, int32_t y) override;
  void SetOutputWindowTopmostSize(int32_t width, int32_t height) override;
  void SetScreenOnTop(bool onTop) override;

 private:
  bool fullscreen_ = false;
  bool screenInfos_ = false;
};

class TRemoteTCPIPStandIn : public IRemoteTCPIP {
 public:
  void ClientSendData(const std::string& text) override;
  void ServerSendData(const std::string& text) override;
};

class TRemoteLaterPeersStandIn : public IRemoteLaterPeers {
 public:
  void SendLANAdapterText(const std::string& text) override;
  void AddFileToSyncList(const std::string& fileName) override;
  void SendSystemPowerOff() override;
};

class TRemoteSystem : public IRemoteSystem {
 public:
  std::string StartProgram(const std::string& program, const std::string& arguments, int32_t showState) override;
  bool PowerOff() override;
  // Tests put a fake in place of the machine's power-off.
  std::function<bool()> PowerOffHook;
};
