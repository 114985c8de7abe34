#pragma once
// Three keys on the status lines of a parallel port as a remote control of the transport:
// the port's status register is sampled every 100 ms, each key's edges become press, hold
// and release events, and each key runs the command the operator gave it. The window of the
// same name shows this state; both run on the user-interface thread.
#include <cstdint>
#include <string>

class IParallelPortIO;

// What the keys drive: the main window's transport actions and the engine's position.
class IRemoteControlTransport {
 public:
  virtual ~IRemoteControlTransport() = default;
  virtual void StartPause() = 0;
  virtual void StartPlaying() = 0;
  virtual void StopPlaying() = 0;
  virtual void PausePlaying() = 0;
  virtual uint8_t TransportState() const = 0;  // 1 stop, 2 pause, 3 play
  virtual int64_t GetPosition() const = 0;
  virtual void SetPosition(int64_t position) = 0;
  // -1 when there is no control command after (before) the position.
  virtual int64_t FindNextCommand(int64_t position) = 0;
  virtual int64_t FindPreviousCommand(int64_t position) = 0;
  // The active sheet's locator follows the position and the view scrolls to it.
  virtual void FollowPosition() = 0;
  virtual bool ProgramBusyOrClosing() const = 0;
};

class TRemoteControlLPT {
 public:
  static constexpr const char* SettingsSection = "RemoteControl-LPT";
  static constexpr int32_t PortCount = 4;
  static constexpr int32_t CommandCount = 10;
  static constexpr uint32_t UpdateIntervalMS = 250;
  static constexpr uint32_t PollIntervalMS = 100;
  static const char* const PortNames[PortCount];
  static const uint16_t PortBases[PortCount];
  static const char* const CommandNames[CommandCount];

  enum TKind { Pressed = 1, Held = 2, Released = 3 };

  TRemoteControlLPT(IParallelPortIO& port, IRemoteControlTransport& transport);

  // ---- Settings (defaults: Start / Stop, Stop, Pause; off; no port) ----
  int32_t KeyCommand[3] = {0, 3, 4};
  bool On = false;
  int32_t PortIndex() const { return portIndex_; }
  // The port list's change: 0 is "OFF "; a running driver gets all data lines high.
  void SelectPort(int32_t index);
  void LoadSettings();
  void SaveSettings() const;

  // The periodic update (every 250 ms from the idle loop); true when the status text changed.
  bool IdleUpdate(uint32_t now);
  // Polling runs exactly while on and a port is selected.
  bool PollingEnabled() const { return On && portIndex_ > 0; }
  // One 100 ms sample of the status register.
  void Poll();
  void HandleKeyEvent(int32_t key, TKind kind);

  // "Running...", "Error..." or "Off...".
  std::string StatusText() const;
  bool KeyDown(int32_t index) const { return keyDown_[index]; }
  uint8_t LastStatus() const { return lastStatus_; }
  bool DriverRunning() const;

 private:
  IParallelPortIO& port_;
  IRemoteControlTransport& transport_;
  int32_t portIndex_ = 0;
  uint8_t lastStatus_ = 0;
  bool keyDown_[3] = {false, false, false};
  bool appliedOn_ = false;
  bool firstUpdate_ = true;
  uint32_t gate_ = 0;
  bool shownRunning_ = false;
  bool shownOn_ = false;
};
