/*
 * Holds one DMX value and computes it from the commands on the track with the device's number. The
 * output thread calls EvaluateAt, which stores the result in an atomic that the user interface
 * reads. Setters raise Changed or SettingsChanged so that the display knows when to refresh. The
 * format fields are saved to and loaded from a section named after the current number.
 */
#include "devices/DMX_Device.h"

#include <cmath>

#include "devices/DMX_Command.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_Definitionen.h"
#include "project/CommandList_Manager.h"
#include "project/FadeEvaluation.h"

TDMXDevice::TDMXDevice(int32_t number, TDeviceNotifyEvent onSelectedChange, TGlobalDevice_Manager* owner)
    : TCustom_Device(number, std::move(onSelectedChange), owner), number_(number) {
  Changed = true;
  SettingsChanged = true;
}

void TDMXDevice::SetNumber(int32_t number) {
  number_ = number;
  Changed = true;
}

void TDMXDevice::SetEnabled(bool enabled) {
  TCustom_Device::SetEnabled(enabled);
  if (enabled && Name().empty()) SetName("DMX-device " + std::to_string(Number()));
  SettingsChanged = true;
}

// A nonzero byte in bits 16..23 means signed, and PackedValueFormat gives it back as 1: 0x00FF0200
// is read as size 2, signed, and returned as 0x00010200.
void TDMXDevice::SetValueFormat(uint32_t packed) {
  deviceClass_ = uint8_t(packed & 0xFF);
  valueByteSize_ = uint8_t((packed >> 8) & 0xFF);
  valueSigned_ = ((packed >> 16) & 0xFF) != 0;
  Changed = true;
  SettingsChanged = true;
}

uint32_t TDMXDevice::PackedValueFormat() const {
  return uint32_t(DeviceClass()) | (uint32_t(ValueByteSize()) << 8) | (uint32_t(ValueSigned() ? 1 : 0) << 16);
}

void TDMXDevice::SetDeviceClass(uint8_t value) {
  if (deviceClass_.exchange(value) != value) SettingsChanged = true;
}

// Comparing with the exchanged old value raises the flag only on a real change, so passes that
// repeat a value cause no refresh.
void TDMXDevice::SetValue(int32_t value) {
  if (value_.exchange(value) != value) Changed = true;
}

int32_t TDMXDevice::EvaluateAt(TCommandListmanager* store, int64_t position) {
  if (!Enabled()) {
    SetValue(0);
    return 0;
  }
  if (!store) return Value();
  // The access must last until the evaluation is done, since the list and its commands are read
  // under it. If it is refused, the last value stands.
  TCommandStoreAccess access(store, false);
  if (!access) return Value();
  TCommandList* list = store->GetCommandList(&TDMXFadeValueCommand::ClassDescriptor(), Number(), false);
  // The evaluation starts from the last value, which therefore stays where no command applies.
  float current = float(Value());
  const float defaults[1] = {0.0f};
  bool changed = false;
  EvaluateFadeValuesAtTime(list, &current, defaults, position, 1, changed, nullptr);
  if (changed) {
    // 126.5 becomes 126 and 127.5 becomes 128.
    const int32_t rounded = RoundToInt32(current);  // ties to even
    if (rounded != Value()) {
      SetValue(rounded);
      SettingsChanged = true;
    }
  }
  return Value();
}

void TDMXDevice::SaveToSection(TSectionItemDatei& sectionFile) {
  TCustom_Device::SaveToSection(sectionFile);
  const std::string section = GetSectionName();
  sectionFile.WriteInt64IfNotDefault(section, "DeviceClass", DeviceClass(), DMXDefaultDeviceClass);
  sectionFile.WriteInt64IfNotDefault(section, "ValueByteSize", ValueByteSize(), DMXDefaultValueByteSize);
  sectionFile.WriteBoolIfNotDefault(section, "ValueSigned", ValueSigned(), DMXDefaultValueSigned);
}

void TDMXDevice::LoadFromSection(TSectionItemDatei& sectionFile) {
  TCustom_Device::LoadFromSection(sectionFile);
  const std::string section = GetSectionName();
  // Bytes in the file are taken modulo 256, as the byte fields hold them.
  deviceClass_ = uint8_t(sectionFile.ReadInt64(section, "DeviceClass", DeviceClass()));
  // A stored 258 is held as 2, and -1 as 255.
  valueByteSize_ = uint8_t(sectionFile.ReadInt64(section, "ValueByteSize", ValueByteSize()));
  valueSigned_ = sectionFile.ReadBool(section, "ValueSigned", ValueSigned());
  SettingsChanged = true;
}
