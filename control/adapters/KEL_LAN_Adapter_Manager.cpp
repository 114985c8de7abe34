/*
 * Keeps the adapters and their presets, and turns the text a box sends into timecode or a command.
 * ExecuteInput adds each text to the device's PendingInput, offers that to ParseTimecodeLine
 * first, and runs the command of a matching input only when no timecode was taken. Devices refer
 * to presets that the manager owns, so a preset is freed only after the devices have let go of it.
 * FindOrCreatePreset reuses, renames or adds a preset, and SetName carries a new name to the
 * devices that use it.
 */
#include "control/adapters/KEL_LAN_Adapter_Manager.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "control/adapters/KEL_LAN_Adapter_Device.h"
#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "project/GlobalMedia_Manager.h"
#include "project/TimecodeChase.h"

TKEL_LAN_Adapter_Manager* LANAdapterManager = nullptr;

// ---------------------------------------------------------------------------------------
// Inputs preset

TKEL_LAN_Adapter_InputsPreset::TKEL_LAN_Adapter_InputsPreset(TKEL_LAN_Adapter_Manager& manager, const std::string& name)
    : TKEL_RemoteCommand_InputsPreset(name, &NetAdapterPresetsPath, Extension), manager_(manager) {}

TKEL_LAN_Adapter_InputsPreset::~TKEL_LAN_Adapter_InputsPreset() { SaveToFile(); }

void TKEL_LAN_Adapter_InputsPreset::SetName(const std::string& name) {
  TKEL_RemoteCommand_InputsPreset::SetName(name);
  for (int32_t i = 0; i < manager_.GetDeviceCount(); ++i) {
    TKEL_LAN_Adapter_Device* device = manager_.GetDevice(i);
    // The device can be null here: SetAdapterCount adds an empty slot before it makes the device,
    // which may name a preset while it is made.
    if (device && device->Preset() == this) device->SetInputPresetNameOnly(Name());
  }
}

// With format "HH:HH" the text "12:3A" gives the digits 123A, so value becomes 0x123A = 4666.
// Characters beyond the format's length are dropped. value is left untouched when the result is
// false.
bool TKEL_LAN_Adapter_InputsPreset::ParseFreeTimecodeDigits(const std::string& text, const std::string& format,
                                                            int64_t& value) {
  std::string digits;
  for (size_t i = 0; i < text.size(); ++i)
    if (format.empty() || (i < format.size() && format[i] == 'H')) digits.push_back(text[i]);
  // Sixteen hexadecimal digits fill 64 bits; more cannot be a time.
  if (digits.empty() || digits.size() > 16) return false;
  // Collected unsigned, since a sixteenth digit may reach the top bit; FFFFFFFFFFFFFFFF comes out
  // as -1.
  uint64_t raw = 0;
  for (char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    raw = raw << 4 | uint64_t(d);
  }
  value = int64_t(raw);
  return true;
}

// Free timecode is tried before the two MIDI markers. A base string or marker counts only once a
// line feed follows it; until then taken stays false and the text can be completed by the next
// part.
bool TKEL_LAN_Adapter_InputsPreset::ParseTimecodeLine(TKEL_LAN_Adapter_Device& device, std::string& text, bool& taken) {
  taken = false;
  TTimecodeChase* chase = manager_.Chase();
  const std::string& base = device.FreeTimeCodeBaseString;
  if (device.EnableFreeTimecodeReading && !base.empty()) {
    const size_t at = text.find(base);
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      taken = true;
      // The digits end at the line end.
      const size_t from = at + base.size();
      const size_t lf = text.find('\n', from);
      const std::string tail = text.substr(from, std::min(lf - from, MaxTimecodeChars));
      int64_t value = 0;
      if (!ParseFreeTimecodeDigits(tail, device.FreeTimeCodeFormatString, value)) return false;
      device.LastFreeTimecode = value;
      return chase && chase->ChaseFreeTimecode(device, false, value);
    }
  }
  for (const char* marker : {":mtc=", ":mtc-mmc="}) {
    const size_t at = text.find(marker);
    if (at == std::string::npos || text.find('\n', at) == std::string::npos) continue;
    taken = true;
    // The fifth character tells the markers apart: '=' in ":mtc=", '-' in ":mtc-mmc=".
    const bool full = marker[4] == '-';
    std::string clock = text.substr(at + std::char_traits<char>::length(marker), MaxTimecodeChars);
    // Emptied before the checks, so timecode that is ignored or cannot be read does not stay in
    // the pending text. clock already holds its copy.
    text.clear();
    if (!device.EnableTimecodeReading()) {
      device.TimecodeStatus = "timecode ignored...";
      return false;
    }
    // "01:02:03:04\r\n" is reduced to "01:02:03:04" before it is converted.
    std::replace(clock.begin(), clock.end(), '\r', ' ');
    std::replace(clock.begin(), clock.end(), '\n', ' ');
    while (!clock.empty() && clock.back() == ' ') clock.pop_back();
    bool ok = false;
    const int64_t time = TGlobalMediaManager::StrToTime(clock, false, &ok);
    if (!ok) return false;
    return chase && chase->ChaseMidiTimecode(device, full, time);
  }
  device.TimecodeStatus = "no timecode...";
  return false;
}

// Text that matches nothing stays in PendingInput, so an input that arrives in two parts can still
// match as a whole; an empty text drops what was collected.
bool TKEL_LAN_Adapter_InputsPreset::ExecuteInput(TKEL_LAN_Adapter_Device& device, const std::string& text) {
  TKEL_RemoteCommands_Manager* commands = manager_.RemoteCommands();
  if (!commands) return false;
  if (text.empty()) {
    device.PendingInput.clear();
    return false;
  }
  // These two answers are dropped before they reach PendingInput, where they would split an input
  // still being collected.
  if (SameTextLocked(text, "Meridon:OK?\n") || SameTextLocked(text, "MOX_LAN_Adapter:OK")) return false;
  device.PendingInput += text;
  bool taken = false;
  const bool chased = ParseTimecodeLine(device, device.PendingInput, taken);
  if (taken) return chased;
  TKEL_RemoteCommand_Input* input = MatchInput(device.PendingInput);
  if (!input) return false;
  bool repeatable = false;
  // The operator set this preset up on this machine: its command runs as local text.
  commands->ExecuteCommandString(input->OutputCommand, &repeatable, false, commands->BlockCommandsIfPlaying(),
                                 TCommandOrigin::Local());
  // A repeatable command leaves LastInputString empty; any other stores the text that triggered
  // it, copied before PendingInput is cleared.
  device.LastInputString = repeatable ? std::string() : device.PendingInput;
  device.PendingInput.clear();
  return true;
}

// ---------------------------------------------------------------------------------------
// Manager

TKEL_LAN_Adapter_Manager::TKEL_LAN_Adapter_Manager(TSocketTickSource tick)
    : tick_(tick ? std::move(tick) : TSocketTickSource([] { return GetMasterTickMS(); })) {}

TKEL_LAN_Adapter_Manager::~TKEL_LAN_Adapter_Manager() {
  // Written while the devices still exist, as the count would be 0 afterwards. A manager that
  // holds neither presets nor devices leaves the stored count alone.
  if (!presets_.empty() || !devices_.empty()) WriteGlobalInteger(SettingsSection, "AdapterCount", GetDeviceCount());
  while (!devices_.empty()) devices_.pop_back();
  while (!presets_.empty()) presets_.erase(presets_.begin());
}

// The preset comes first so that FindOrCreatePreset has an unused one to rename for the first
// device.
void TKEL_LAN_Adapter_Manager::Start() {
  if (presets_.empty()) AddPreset();
  SetAdapterCount(ReadGlobalInteger(SettingsSection, "AdapterCount", 1));
}

TKEL_RemoteCommands_Manager* TKEL_LAN_Adapter_Manager::RemoteCommands() const {
  return commands_ ? commands_ : RemoteCommandsManager;
}

// Counted by index, as a device added during a tick would invalidate an iterator.
void TKEL_LAN_Adapter_Manager::Tick(uint32_t now) {
  for (size_t i = 0; i < devices_.size(); ++i) devices_[i]->Tick(now);
}

TKEL_LAN_Adapter_Device* TKEL_LAN_Adapter_Manager::GetDevice(int32_t index) const {
  return index >= 0 && index < GetDeviceCount() ? devices_[size_t(index)].get() : nullptr;
}

// A negative count is taken as 0. Devices are removed from the end, so the others keep their
// index.
void TKEL_LAN_Adapter_Manager::SetAdapterCount(int32_t count) {
  count = std::max(count, 0);
  while (GetDeviceCount() > count) devices_.pop_back();
  while (GetDeviceCount() < count) {
    // The device reads its settings, and so may look for its preset, while it is made.
    devices_.push_back(nullptr);
    // The empty slot is already counted, so the numbers start at 1: the second device gets 2.
    devices_.back() = std::make_unique<TKEL_LAN_Adapter_Device>(*this, GetDeviceCount());
  }
}

TKEL_LAN_Adapter_InputsPreset* TKEL_LAN_Adapter_Manager::GetPreset(int32_t index) const {
  return index >= 0 && index < GetPresetCount() ? presets_[size_t(index)].get() : nullptr;
}

TKEL_LAN_Adapter_InputsPreset* TKEL_LAN_Adapter_Manager::AddPreset() {
  presets_.push_back(std::make_unique<TKEL_LAN_Adapter_InputsPreset>(*this, ""));
  return presets_.back().get();
}

bool TKEL_LAN_Adapter_Manager::PresetInUse(const TKEL_LAN_Adapter_InputsPreset* preset,
                                           const TKEL_LAN_Adapter_Device* except) const {
  for (const auto& device : devices_)
    if (device && device.get() != except && device->Preset() == preset) return true;
  return false;
}

// An empty name stands for UnnamedName. Example: the first preset is used by device 1 only. If
// device 1 asks for an unknown name, that preset is renamed; if device 2 asks, a new preset is
// added.
TKEL_LAN_Adapter_InputsPreset* TKEL_LAN_Adapter_Manager::FindOrCreatePreset(const std::string& name,
                                                                           const TKEL_LAN_Adapter_Device* forDevice) {
  const std::string wanted = name.empty() ? TKEL_RemoteCommand_InputsPreset::UnnamedName : name;
  TKEL_LAN_Adapter_InputsPreset* found = nullptr;
  for (const auto& preset : presets_)
    if (SameTextLocked(preset->Name(), wanted)) {
      found = preset.get();
      break;
    }
  if (!found) {
    // Renaming a preset another device uses would change that device's inputs.
    if (presets_.empty() || PresetInUse(presets_.front().get(), forDevice))
      found = AddPreset();
    else
      found = presets_.front().get();
    found->SetName(wanted);
  }
  // A preset that was already in the list is read from its file again too.
  found->LoadFromFile();
  return found;
}

// The file name is taken while the preset still exists, and the file is removed only after the
// erase, because the save done by the erase would write it anew.
bool TKEL_LAN_Adapter_Manager::DeletePreset(const std::string& name) {
  auto it = std::find_if(presets_.begin(), presets_.end(),
                         [&](const auto& preset) { return SameTextLocked(preset->Name(), name); });
  if (it == presets_.end()) return false;
  TKEL_LAN_Adapter_InputsPreset* preset = it->get();
  const std::filesystem::path file = preset->FileName();
  std::vector<TKEL_LAN_Adapter_Device*> users;
  for (const auto& device : devices_)
    if (device->Preset() == preset) {
      // Forgotten before the erase, so no device is left pointing to a freed preset.
      device->ForgetPreset();
      users.push_back(device.get());
    }
  presets_.erase(it);  // saves it
  // An error from the removal is ignored, and the result stays true.
  std::error_code ec;
  std::filesystem::remove(file, ec);
  // Done last, when a search by name can no longer find or rename the deleted preset.
  for (TKEL_LAN_Adapter_Device* device : users) device->SetInputPresetByName("");
  return true;
}

// Without an editor set, the edit counts as not confirmed.
bool TKEL_LAN_Adapter_Manager::EditInput(TKEL_LAN_Adapter_Device& device, TKEL_LAN_Adapter_Input& input) {
  return InputEditor && InputEditor(device, input);
}

// ---------------------------------------------------------------------------------------

void InitUnit_KEL_LAN_Adapter_Manager() {
  if (!StartupManager_InitUnit("MOX_LAN_Adapter_Manager")) return;
  // Further program instances get no manager, so LANAdapterManager stays null there.
  if (!IsFirstApplicationInstance() || LANAdapterManager) return;
  LANAdapterManager = new TKEL_LAN_Adapter_Manager();
  LANAdapterManager->Start();
}

// The delete runs the saving steps of the destructors; in an instance without a manager the
// pointer is null and nothing happens.
void FinalizeUnit_KEL_LAN_Adapter_Manager() {
  delete LANAdapterManager;
  LANAdapterManager = nullptr;
  StartupManager_FinalizeUnit("MOX_LAN_Adapter_Manager");
}
