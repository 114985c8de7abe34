/*
 * Keeps the state devices have in common and a list of them that does not own them. A device joins
 * its manager's list in the constructor and leaves it in the destructor. Setters store a value and
 * raise flags, which ClearChangeFlags lowers for the whole list. InitUnit_Custom_Device has to run
 * before devices that rely on the global manager are built.
 */
#include "project/Custom_Device.h"

#include <algorithm>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Global_StartupManager.h"

TDevice_CustomSettings DefaultDeviceCustomSettings;
std::unique_ptr<TGlobalDevice_Manager> GlobalDevice_Manager;

// A null manager means the global one; if that is null too, the device stays unregistered. Both
// flags start true, so the first poll sees a change.
TCustom_Device::TCustom_Device(int32_t deviceNumber, TDeviceNotifyEvent onSelectedChange,
                               TGlobalDevice_Manager* manager)
    : onSelectedChange_(std::move(onSelectedChange)),
      manager_(manager ? manager : GlobalDevice_Manager.get()),
      customSettings_(DefaultDeviceCustomSettings),
      deviceNumber_(deviceNumber) {
  Changed = true;
  SettingsChanged = true;
  if (manager_) manager_->Add(this);
}

TCustom_Device::~TCustom_Device() {
  if (manager_) manager_->Remove(this);
}

void TCustom_Device::SetEnabled(bool value) {
  customSettings_.Enabled = value;
  SettingsChanged = true;
  Changed = true;
}

void TCustom_Device::SetSelected(bool value) {
  if (selected_ == value) return;
  selected_ = value;
  SettingsChanged = true;
  Changed = true;
  // The manager is updated before the callback, so the handler already sees its new state.
  if (manager_) manager_->SetDeviceSelected(this, value ? 1 : 0);
  if (onSelectedChange_) onSelectedChange_(*this);
}

std::string TCustom_Device::GetSectionName() const {
  const std::string name = ClassName();
  // Drops the first letter of the class name: "TDMXDevice" with number 3 gives "DMXDevice_3". The
  // empty check is needed because substr(1) throws on an empty string.
  return (name.empty() ? name : name.substr(1)) + "_" + std::to_string(deviceNumber_);
}

void TCustom_Device::Reset(bool) {}

void TCustom_Device::SaveToSection(TSectionItemDatei& sectionFile) {
  const std::string section = GetSectionName();
  sectionFile.WriteStringIfNotDefault(section, "Name", customSettings_.Name,
                                      DefaultDeviceCustomSettings.Name);
  sectionFile.WriteBoolIfNotDefault(section, "Enabled", customSettings_.Enabled,
                                    DefaultDeviceCustomSettings.Enabled);
}

void TCustom_Device::LoadFromSection(TSectionItemDatei& sectionFile) {
  const std::string section = GetSectionName();
  SetName(sectionFile.ReadString(section, "Name", customSettings_.Name));
  // Goes through the virtual setter, so a derived class's override sees the loaded value too.
  SetEnabled(sectionFile.ReadBool(section, "Enabled", customSettings_.Enabled));
  SettingsChanged = true;
}

void TCustom_Device::SetName(const std::string& name) {
  customSettings_.Name = name;
  SettingsChanged = true;
}

void TCustom_Device::SetCustomSettings(const TDevice_CustomSettings& settings) {
  customSettings_ = settings;
  Changed = true;
  SettingsChanged = true;
}

void TGlobalDevice_Manager::Add(TCustom_Device* device) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  devices_.push_back(device);
}

void TGlobalDevice_Manager::Remove(TCustom_Device* device) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
  // A freed device must not stay current.
  TCustom_Device* expected = device;
  currentDevice_.compare_exchange_strong(expected, nullptr);
}

int32_t TGlobalDevice_Manager::Count() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return static_cast<int32_t>(devices_.size());
}

TCustom_Device* TGlobalDevice_Manager::GetDevice(int32_t index) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Bounds are checked under the same lock as the read, so the list cannot shrink between them.
  if (index < 0 || index >= static_cast<int32_t>(devices_.size())) return nullptr;
  return devices_[static_cast<size_t>(index)];
}

void TGlobalDevice_Manager::SetDeviceSelected(TCustom_Device* device, uint8_t selected) {
  if (selected == 1) {
    currentDevice_ = device;
  } else if (selected == 0) {
    // Deselecting A after B was selected leaves B current, as the exchange succeeds only while A
    // is stored.
    TCustom_Device* expected = device;
    currentDevice_.compare_exchange_strong(expected, nullptr);
  }
}

void TGlobalDevice_Manager::ClearChangeFlags() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // OutputChanged is left alone.
  for (TCustom_Device* device : devices_)
    for (std::atomic<bool>* flag : {&device->Changed, &device->SettingsChanged, &device->DeviceChanged})
      if (flag->load(std::memory_order_relaxed)) flag->store(false);
}

void TGlobalDevice_Manager::ResetAll(bool keepSettings) {
  // Takes the lock per lookup, not during Reset; the null past the last index ends the loop.
  for (int32_t i = 0;; ++i) {
    TCustom_Device* device = GetDevice(i);
    if (!device) break;
    device->Reset(keepSettings);
  }
}

void InitUnit_Custom_Device() {
  DefaultDeviceCustomSettings = TDevice_CustomSettings{};
  if (StartupManager_InitUnit("Custom_Device")) GlobalDevice_Manager = std::make_unique<TGlobalDevice_Manager>();
}

void FinalizeUnit_Custom_Device() {
  // Devices keep a raw pointer to the manager and call it when destroyed, so they must be gone by
  // now.
  if (IsFirstApplicationInstance()) GlobalDevice_Manager.reset();
  StartupManager_FinalizeUnit("Custom_Device");
}
