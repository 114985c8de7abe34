#pragma once
// What the dot-commands ask of the windows and of the subsystems around them. The manager
// holds one of each (not owned); until the program installs the real one, a stand-in logs
// what it was asked and answers as an idle subsystem would. User-interface thread only.
#include <cstdint>
#include <string>

// The main window's actions.
class IRemoteMainWindow {
 public:
  virtual ~IRemoteMainWindow() = default;
  virtual void Activate() = 0;
  virtual void CloseActiveSheet() = 0;
  virtual void CloseAllSheets() = 0;
  virtual void RequestUpdateFiles() = 0;
  virtual void GlobalPositionPrev() = 0;
  virtual void GlobalPositionNext() = 0;
  virtual void SetPlayMode(int32_t mode) = 0;  // 0 normal, 1 loop the marked area
  virtual void PlaybackVolumeDecrement() = 0;
  virtual void PlaybackVolumeIncrement() = 0;
  virtual void SystemVolumeDown() = 0;
  virtual void SystemVolumeUp() = 0;
  // Every window but the output window hidden (true) or shown again.
  virtual void SetScreenOnly(bool screenOnly) = 0;
  // The ordinary shut-down, with its questions.
  virtual void CloseProgram() = 0;
  // False when the file could not be opened.
  virtual bool OpenProject(const std::string& fileName) = 0;
  virtual bool OpenWaveFile(const std::string& fileName) = 0;
  virtual bool OpenCurve(const std::string& fileName) = 0;
};

// The 3D output, its renderer and the output window.
class IRemoteScreen {
 public:
  virtual ~IRemoteScreen() = default;
  virtual void SetIDText(const std::string& text) = 0;  // the pending ID string on screen
  virtual void GlobalFreezeScreen() = 0;
  virtual void SetNextBlackScreenFadeDuration(int32_t milliseconds) = 0;
  virtual void SetBlackScreen(bool on) = 0;
  virtual void ToggleBlackScreen() = 0;
  virtual bool ScreenEnabled() = 0;
  virtual void SetScreenEnabled(bool enabled) = 0;
  virtual bool Fullscreen() = 0;
  virtual void SetFullscreen(bool fullscreen) = 0;
  virtual void SetNoBordersIfWindowed(bool noBorders) = 0;
  virtual void SetOutputWindowHidden(bool hidden) = 0;
  virtual void MaximizeOutputWindow() = 0;
  virtual void MinimizeOutputWindow() = 0;
  virtual void RestoreOutputWindow() = 0;  // from minimized to normal, then visible
  virtual bool ScreenInfos() = 0;
  virtual void SetScreenInfos(bool on) = 0;
  // Stored only for now: the mode applies when the renderer takes a full screen.
  virtual bool SetFullscreenModeFromDescription(const std::string& description) = 0;
  virtual void SetOutputWindowTopmostPosition(int32_t x, int32_t y) = 0;
  virtual void SetOutputWindowTopmostSize(int32_t width, int32_t height) = 0;
  virtual void SetScreenOnTop(bool onTop) = 0;
};

// The TCP/IP command server and client.
class IRemoteTCPIP {
 public:
  virtual ~IRemoteTCPIP() = default;
  virtual void ClientSendData(const std::string& text) = 0;
  virtual void ServerSendData(const std::string& text) = 0;
};

// The LAN adapters and the MOX-NET server.
class IRemoteLaterPeers {
 public:
  virtual ~IRemoteLaterPeers() = default;
  // To the first LAN adapter when it is active.
  virtual void SendLANAdapterText(const std::string& text) = 0;
  // The MOX-NET clients with media sync get the file.
  virtual void AddFileToSyncList(const std::string& fileName) = 0;
  // The MOX-NET clients power off.
  virtual void SendSystemPowerOff() = 0;
};

// This machine: programs and documents, and the power.
class IRemoteSystem {
 public:
  virtual ~IRemoteSystem() = default;
  // Starts the program (arguments split as a command line, no shell) or opens the document
  // or address with the desktop's handler; the result text ("OK" or the error's text).
  virtual std::string StartProgram(const std::string& program, const std::string& arguments, int32_t showState) = 0;
  // Asks the system to power off; false when it refused.
  virtual bool PowerOff() = 0;
};
