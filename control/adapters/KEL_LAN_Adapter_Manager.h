#pragma once
// The program's LAN input adapters and their inputs presets. A preset maps the input strings
// a box sends to dot-commands; it has the command input presets' layout and matching, in a
// folder of its own, and it also hands timecode lines to the engine's chase. The manager
// ticks every device from the main window's idle loop. User-interface thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/remote/KEL_RemoteCommand_InputsPreset.h"
#include "network/SimpleTCP.h"

class ITimecodeChaseEngine;
class TKEL_LAN_Adapter_Device;
class TKEL_LAN_Adapter_Manager;
class TKEL_RemoteCommands_Manager;
class TTimecodeChase;

using TKEL_LAN_Adapter_Input = TKEL_RemoteCommand_Input;

class TKEL_LAN_Adapter_InputsPreset : public TKEL_RemoteCommand_InputsPreset {
 public:
  static constexpr const char* Extension = ".MOX_LANAdapterInputPreset";
  static constexpr size_t MaxTimecodeChars = 100;

  TKEL_LAN_Adapter_InputsPreset(TKEL_LAN_Adapter_Manager& manager, const std::string& name);
  // Saves the preset to its file.
  ~TKEL_LAN_Adapter_InputsPreset() override;

  // Also the "InputPresetName" of every device that uses this preset.
  void SetName(const std::string& name) override;

  // Offers a received line: collected in the device's pending text, chased when it is
  // timecode, else matched against the inputs. True when a command ran or a timecode was chased.
  bool ExecuteInput(TKEL_LAN_Adapter_Device& device, const std::string& text);
  // Timecode in the pending text; taken is set when the text held timecode (the result is then
  // the chase's answer).
  bool ParseTimecodeLine(TKEL_LAN_Adapter_Device& device, std::string& text, bool& taken);

  // Free timecode digits: the characters at the format's 'H' positions (all without a format)
  // read as hexadecimal; false for no digits, a non-digit or more than 16 digits.
  static bool ParseFreeTimecodeDigits(const std::string& text, const std::string& format, int64_t& value);

 private:
  TKEL_LAN_Adapter_Manager& manager_;
};

class TKEL_LAN_Adapter_Manager {
 public:
  static constexpr const char* SettingsSection = "MOX_LAN_Adapter_Settings";
  static constexpr const char* LogSource = "MOX-NET Adapter";

  explicit TKEL_LAN_Adapter_Manager(TSocketTickSource tick = {});
  // Writes "AdapterCount", frees the devices from the last (each writes its settings), then
  // the presets (each saves its file).
  ~TKEL_LAN_Adapter_Manager();
  TKEL_LAN_Adapter_Manager(const TKEL_LAN_Adapter_Manager&) = delete;
  TKEL_LAN_Adapter_Manager& operator=(const TKEL_LAN_Adapter_Manager&) = delete;

  // One empty preset, then "AdapterCount" devices (each reads its settings and connects
  // when active).
  void Start();
  void Tick(uint32_t now);

  // The engine the devices chase and report; nullptr: no timecode.
  void SetEngine(ITimecodeChaseEngine* engine, TTimecodeChase* chase) {
    engine_ = engine;
    chase_ = chase;
  }
  ITimecodeChaseEngine* Engine() const { return engine_; }
  TTimecodeChase* Chase() const { return chase_; }
  // nullptr: the program's.
  void SetRemoteCommands(TKEL_RemoteCommands_Manager* commands) { commands_ = commands; }
  TKEL_RemoteCommands_Manager* RemoteCommands() const;
  const TSocketTickSource& TickSource() const { return tick_; }
  // Opens the input editor for a device's input; true when confirmed.
  std::function<bool(TKEL_LAN_Adapter_Device&, TKEL_LAN_Adapter_Input&)> InputEditor;

  int32_t GetDeviceCount() const { return int32_t(devices_.size()); }
  TKEL_LAN_Adapter_Device* GetDevice(int32_t index) const;
  void SetAdapterCount(int32_t count);

  int32_t GetPresetCount() const { return int32_t(presets_.size()); }
  TKEL_LAN_Adapter_InputsPreset* GetPreset(int32_t index) const;
  TKEL_LAN_Adapter_InputsPreset* AddPreset();
  // The preset of that name; without one, the first preset when no device uses it is
  // renamed, else a new one is made. Loaded from its file when there is one.
  // forDevice: the device that asks, whose own preset may be renamed.
  TKEL_LAN_Adapter_InputsPreset* FindOrCreatePreset(const std::string& name,
                                                    const TKEL_LAN_Adapter_Device* forDevice = nullptr);
  bool DeletePreset(const std::string& name);
  bool EditInput(TKEL_LAN_Adapter_Device& device, TKEL_LAN_Adapter_Input& input);
  // Whether a device other than except uses the preset.
  bool PresetInUse(const TKEL_LAN_Adapter_InputsPreset* preset, const TKEL_LAN_Adapter_Device* except) const;

 private:
  TSocketTickSource tick_;
  ITimecodeChaseEngine* engine_ = nullptr;
  TTimecodeChase* chase_ = nullptr;
  TKEL_RemoteCommands_Manager* commands_ = nullptr;
  std::vector<std::unique_ptr<TKEL_LAN_Adapter_Device>> devices_;
  std::vector<std::unique_ptr<TKEL_LAN_Adapter_InputsPreset>> presets_;
};

extern TKEL_LAN_Adapter_Manager* LANAdapterManager;
void InitUnit_KEL_LAN_Adapter_Manager();
void FinalizeUnit_KEL_LAN_Adapter_Manager();
