#pragma once
// One LAN input adapter box: a TCP connection that carries newline-ended text lines. The
// box reports its inputs (digital ports, infrared, MIDI, DMX scans, RS-232, its scheduler);
// known input strings run their preset's dot-commands, MIDI and free timecode are chased by
// the engine, and the show position can be sent back as MIDI timecode. A keep-alive every
// 10 s finds a box that went away. Owned and ticked by TKEL_LAN_Adapter_Manager; user-interface
// thread only (socket events and the tick arrive there).
#include <cstdint>
#include <functional>
#include <string>

#include "network/SimpleTCP.h"
#include "project/TimecodeChase.h"

class TKEL_LAN_Adapter_Manager;
class TKEL_LAN_Adapter_InputsPreset;

class TKEL_LAN_Adapter_Device : public ITimecodeAdapter {
 public:
  static constexpr const char* SettingsSectionPrefix = "MOX_LAN_Adapter_Settings";
  static constexpr const char* Greeting = "8Pin-Input-Server to Meridon-Client\n";
  static constexpr size_t GreetingBytes = 36;
  static constexpr uint32_t GreetingWaitMS = 100;
  static constexpr uint32_t KeepAliveIntervalMS = 10000;
  static constexpr uint32_t KeepAliveAnswerMS = 5000;
  static constexpr uint32_t RepeatWindowMS = 500;
  static constexpr uint32_t TimecodeSendIntervalMS = 100;
  // The box's factory address.
  static constexpr const char* DefaultHost = "192.168.1.250";
  static constexpr uint16_t DefaultPort = 5000;

  TKEL_LAN_Adapter_Device(TKEL_LAN_Adapter_Manager& manager, int32_t adapterNumber);
  ~TKEL_LAN_Adapter_Device() override;
  TKEL_LAN_Adapter_Device(const TKEL_LAN_Adapter_Device&) = delete;
  TKEL_LAN_Adapter_Device& operator=(const TKEL_LAN_Adapter_Device&) = delete;

  void Tick(uint32_t now);
  void Connect();
  bool IsConnected() const { return client_.Connected(); }
  // An explicit connect's greeting has not been judged yet.
  bool GreetingPending() const { return greetingPending_ || (checkGreeting_ && client_.ConnectRequested()); }
  bool Active() const { return active_; }
  void SetActive(bool active);
  const std::string& Host() const { return client_.Host(); }
  uint16_t Port() const { return client_.Port(); }
  void SetHost(const std::string& host);
  // A text that is not a port number keeps the current port.
  void SetPort(const std::string& text);
  // The bytes sent (0 when inactive or not connected).
  int32_t SendText(const std::string& text);
  int32_t SendRaw(const std::string& bytes);

  // One received line with its LF; true when a handler took it.
  bool ProcessLine(const std::string& line);
  // Bytes as they came from the connection.
  void ReceiveData(const std::string& data);

  void LoadSettings();
  void SaveSettings();
  std::string SettingsSection() const;

  TKEL_LAN_Adapter_Manager& Manager() const { return manager_; }
  TKEL_LAN_Adapter_InputsPreset* Preset() const { return preset_; }
  void SetInputPresetByName(const std::string& name);
  // The manager frees a preset: the device lets go of it.
  void ForgetPreset() { preset_ = nullptr; }
  const std::string& InputPresetName() const { return inputPresetName_; }
  void SetInputPresetNameOnly(const std::string& name) { inputPresetName_ = name; }

  // ---- Timecode settings; the setters clamp ----
  bool EnableTimecodeReading() const { return enableTimecodeReading_; }
  bool EnableTimecodeSending() const { return enableTimecodeSending_; }
  // Reading and sending exclude each other.
  void SetEnableTimecodeReading(bool on);
  void SetEnableTimecodeSending(bool on);
  bool EnableTimecodeSendingFullMessage = true;
  int32_t TimeCodePrerollTime() const { return preroll_; }
  int32_t TimeCodeTolerancyTime() const { return tolerancy_; }
  int32_t TimeCodeOffsetTime() const { return offset_; }
  int32_t TimeCodeSendOffsetTime() const { return sendOffset_; }
  void SetTimeCodePrerollTime(int32_t ms);
  void SetTimeCodeTolerancyTime(int32_t ms);
  void SetTimeCodeOffsetTime(int32_t ms);
  void SetTimeCodeSendOffsetTime(int32_t ms);

  bool EnableFreeTimecodeReading = false;
  std::string FreeTimeCodeBaseString;
  std::string FreeTimeCodeFormatString;
  int64_t FreeTimeCodePreOffset = 0;
  int64_t FreeTimeCodeOffset = 0;
  float FreeTimeCodeMultiplicator = 0.0f;
  int32_t FreeTimeCodeAbsorbabilityValue = 1;
  bool FreeTimecode_PreOffset_Hexadecimal = false;

  // ---- State ----
  int32_t AdapterNumber;
  int32_t AdapterAddress = -1;
  std::string AdapterName;
  bool EditingInputs = false;
  bool TickEnabled = true;
  bool ConnectionLost = false;
  uint32_t LastTick = 0;
  uint32_t NextKeepAlive = 0;
  uint32_t KeepAliveDeadline = 0;  // 0: no answer outstanding
  uint32_t LastInputExpiry = 0;
  std::string LastInputString;
  std::string PendingInput;
  std::string TimecodeStatus;
  std::string FreeTimecodeStatus;
  bool MtcOutputEnabled = false;
  int64_t LastSentPosition = -1;
  uint32_t NextTimecodeSend = 0;
  int64_t LastFreeTimecode = 0;
  // Framed lines over the length limit, dropped.
  size_t DroppedLines = 0;

  // ITimecodeAdapter
  TTimecodeAdapterSettings GetTimecodeSettings() const override;
  void SetMidiTimecodeStatus(const std::string& text) override { TimecodeStatus = text; }
  void SetFreeTimecodeStatus(const std::string& text) override { FreeTimecodeStatus = text; }

  // ---- Events for the panel ----
  std::function<void(TKEL_LAN_Adapter_Device&)> OnConnected;
  std::function<void(TKEL_LAN_Adapter_Device&)> OnDisconnected;
  std::function<void(TKEL_LAN_Adapter_Device&, const std::string& line)> OnLineNotTaken;
  std::function<void(TKEL_LAN_Adapter_Device&, const std::string& text)> OnTextSent;
  std::function<void(TKEL_LAN_Adapter_Device&, const std::string& message, int32_t code)> OnSocketError;
  std::function<void(TKEL_LAN_Adapter_Device&)> OnPresetChanged;
  // The device is being freed: a panel showing it lets go.
  std::function<void(TKEL_LAN_Adapter_Device&)> OnDestroying;

  TSimpleTCPClient& Client() { return client_; }

 private:
  bool OfferToPreset(const std::string& line);
  void ReleaseIfZero(const std::string& line);
  void TickTimecode(uint32_t now);
  std::string ClockText(int64_t position) const;
  void HandleConnected();
  void CheckGreeting();

  TKEL_LAN_Adapter_Manager& manager_;
  TSimpleTCPClient client_;
  TKEL_LAN_Adapter_InputsPreset* preset_ = nullptr;
  bool active_ = false;
  std::string inputPresetName_;
  bool enableTimecodeReading_ = false;
  bool enableTimecodeSending_ = false;
  int32_t preroll_ = 0;
  int32_t tolerancy_ = 500;
  int32_t offset_ = 0;
  int32_t sendOffset_ = 0;
  // An explicit connect checks the greeting: the first bytes wait here until it is judged.
  bool checkGreeting_ = false;
  bool greetingPending_ = false;
  uint32_t greetingDeadline_ = 0;
  std::string greetingBytes_;
};
