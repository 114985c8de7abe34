#pragma once
// One of the 64 devices on the Z-LNK bus: a slide projector or an adapter. It holds its
// settings, its current output values, what was last sent to it and, per command code,
// whether a value changed since the last direct update and since the last show buffer.
// At a show time it works its values out from its track's commands.
//
// Threads: the evaluations and the flags are used inside the bus manager's lock (the
// prepare thread or the user-interface thread); the command lists are read inside the
// store's shared access.
#include <array>
#include <cstdint>
#include <string>

#include "devices/ZLNK_Definitions.h"
#include "project/Custom_Device.h"

class TCommandListmanager;
class TCustomCommand;

// What a device asks of its manager.
class IZLNKDeviceOwner {
 public:
  virtual ~IZLNKDeviceOwner() = default;
  virtual TCommandListmanager* ActiveStore() = 0;  // nullptr without an active project
  virtual bool ShowPlaying() = 0;
};

using TZLNKCodeSet = uint16_t;  // bit n: code n
inline constexpr TZLNKCodeSet ZLNKCodeBit(int32_t code) { return TZLNKCodeSet(1u << code); }
inline constexpr TZLNKCodeSet ZLNKDefaultUpdateCodes =
    ZLNKCodeBit(zcSlidePosition) | ZLNKCodeBit(zcShutter) | ZLNKCodeBit(zcBrightness);

struct TZLNKDeviceSettings {
  int32_t Brightness = 0;     // per mille
  int32_t SlidePosition = 0;  // 255: a new tray
  bool Shutter = false;
  std::array<bool, 4> Relays{};
  uint8_t DeviceClass = zdcProjector;
  int32_t AfterglowTimeMS = 800;
  int32_t TRansportTimeMS = 1000;
  int32_t TRansportTimeRandomMS = 100;
  int32_t Output = 100;  // percent
  int32_t TraySize = 80;
  bool RandomAccess = true;
  bool RoundTray = true;
  bool AutoFocus = false;
  bool HighLight = false;
  bool AutoShutter = false;
  bool BlockKeys = false;
  bool BlockFocus = false;
  bool Standby = false;
  int32_t SerialValue = -1;
  int32_t IRValue = 0;
  std::array<std::string, 64> IRCommandDescriptions{};
  TZLNKCodeSet UpdateParameterList = ZLNKDefaultUpdateCodes;
  bool operator==(const TZLNKDeviceSettings&) const = default;
};

class TZLNKDevice : public TCustom_Device {
 public:
  static constexpr int32_t IRCommandCount = 64;

  TZLNKDevice(IZLNKDeviceOwner* owner, int32_t index);

  std::string ClassName() const override { return "TZLNKDevice"; }
  void SetEnabled(bool on) override;
  void SaveToSection(TSectionItemDatei& sectionFile) override;
  void LoadFromSection(TSectionItemDatei& sectionFile) override;

  // ---- Values (each sets Changed and the flags of its code when it changes) ----
  void SetStandby(bool on);
  void SetBrightness(int32_t level);
  void SetSlidePosition(int32_t position);
  void SetShutter(bool closed);
  void SetRelays(const std::array<bool, 4>& relays);
  void SetAutoFocus(bool on);
  void SetHighLight(bool on);
  void SetAutoShutter(bool on);
  void SetBlockKeys(bool on);
  void SetBlockFocus(bool on);

  // ---- Settings ----
  void SetDeviceClass(uint8_t deviceClass);
  void SetOutput(int32_t percent);
  void SetAfterglowTimeMS(int32_t ms);
  void SetTransportTimeMS(int32_t ms);
  void SetTransportTimeRandomMS(int32_t ms);
  void SetTraySize(int32_t slides);
  void SetRandomAccess(bool on);
  void SetRoundTray(bool on);
  void SetUpdateParameterList(TZLNKCodeSet codes);
  std::string GetIRCommandDescription(int32_t n) const;
  void SetIRCommandDescription(int32_t n, const std::string& text);
  void ApplySettings(const TZLNKDeviceSettings& record);
  const TZLNKDeviceSettings& Settings() const { return settings_; }
  void MarkAllChanged();
  int32_t GetCodeValue(int32_t code) const;
  bool InUpdateList(int32_t code) const { return (settings_.UpdateParameterList & ZLNKCodeBit(code)) != 0; }

  // ---- What was sent (from the frames about to be written) ----
  void SetLastSentBrightness(int32_t percent);
  void SetLastSentSlidePosition(int32_t position);
  void SetLastSentShutter(bool closed);
  void SetLastSentStandby(bool on);
  void SetLastSentRelays(const std::array<bool, 4>& relays);
  void SetLastSentSerialValue(int32_t value);
  void SetLastSentIRCommand(int32_t n);
  bool GetLastSentRelay(int32_t i) const { return i >= 0 && i < 4 && lastSentRelays_[size_t(i)]; }
  int32_t LastSentBrightness() const { return lastSentBrightness_; }
  int32_t LastSentSlidePosition() const { return lastSentSlidePosition_; }
  bool LastSentShutter() const { return lastSentShutter_; }
  bool LastSentStandby() const { return lastSentStandby_; }
  int32_t LastSentSerialValue() const { return lastSentSerialValue_; }
  int32_t LastSentIRCommand() const { return lastSentIRCommand_; }
  const std::string& LastSentSerialText() const { return lastSentSerialText_; }
  const std::string& LastSentIRText() const { return lastSentIRText_; }
  void ClearDisplayTexts();

  // ---- Show time ----
  int32_t BrightnessAt(int64_t time);
  int32_t SlidePositionAt(int64_t time);
  bool StandbyAt(int64_t time);
  bool ShutterAt(int64_t time);
  std::array<bool, 4> RelaysAt(int64_t time);
  int32_t SerialAt(int64_t time);
  int32_t IRAt(int64_t time);
  int32_t TransportDuration(int32_t from, int32_t to) const;
  void RecomputeTransportCommands();
  void RecomputeRelayStates();
  void RecomputeIfFlagged();
  bool NextRefreshCode(int32_t& code);

  // ---- Flags ----
  std::array<bool, ZLNKCodeCount> UpdateChanged{};
  std::array<bool, ZLNKCodeCount> ShowChanged{};
  bool TransportStatesChanged = false;
  bool RelayStatesChanged = false;
  bool ResendAll = false;
  bool TransportTimeChanged = false;
  int32_t RefreshCountdown = 0;
  uint8_t RefreshIndex = 3;
  // The last RS-232 and infrared commands handled (not owned).
  const TCustomCommand* LastSerialCommand = nullptr;
  const TCustomCommand* LastIRCommand = nullptr;
  // The RS-232 stream in progress: one value per output buffer.
  bool SerialStreaming = false;
  int32_t SerialStreamPosition = 0;
  uint8_t SerialSequence = 0;
  // Scan results.
  std::string StatusText;
  bool NoResponse = false, MotorError = false, StandbyOn = false, LowLamp = false, HighLightOn = false,
       Lamp1Defect = false, Lamp2Defect = false;

 private:
  void Flag(int32_t code);
  template <class T>
  void SetValue(T& field, T value, int32_t code);

  IZLNKDeviceOwner* owner_;
  TZLNKDeviceSettings settings_;
  int32_t lastSentBrightness_ = 0;
  int32_t lastSentSlidePosition_ = 0;
  bool lastSentShutter_ = false;
  bool lastSentStandby_ = false;
  std::array<bool, 4> lastSentRelays_{};
  int32_t lastSentSerialValue_ = -1;
  int32_t lastSentIRCommand_ = 0;
  std::string lastSentSerialText_;
  std::string lastSentIRText_;
};
