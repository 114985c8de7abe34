#pragma once
// Base of every output device of the show (3D output, DMX, Z-LNK devices): a number, a
// name, enabled and selected states, change flags the outputs poll, and a section of its
// own. Every device registers with the one device manager.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TSectionItemDatei;
class TGlobalDevice_Manager;
class TCustom_Device;

struct TDevice_CustomSettings {
  std::string Name;
  bool Enabled = false;
};

// Starts every new device and is the default when writing.
extern TDevice_CustomSettings DefaultDeviceCustomSettings;

using TDeviceNotifyEvent = std::function<void(TCustom_Device& sender)>;

class TCustom_Device {
 public:
  TCustom_Device(int32_t deviceNumber, TDeviceNotifyEvent onSelectedChange,
                 TGlobalDevice_Manager* manager = nullptr);
  virtual ~TCustom_Device();
  TCustom_Device(const TCustom_Device&) = delete;
  TCustom_Device& operator=(const TCustom_Device&) = delete;

  // The class's own name ("TCustom_Device", "TDMXDevice", ...); names the section.
  virtual std::string ClassName() const { return "TCustom_Device"; }

  virtual void SetEnabled(bool value);
  virtual void SetSelected(bool value);
  virtual std::string GetSectionName() const;
  virtual void Reset(bool keepSettings);
  virtual void SaveToSection(TSectionItemDatei& sectionFile);
  virtual void LoadFromSection(TSectionItemDatei& sectionFile);

  void SetName(const std::string& name);
  void SetCustomSettings(const TDevice_CustomSettings& settings);

  const TDevice_CustomSettings& CustomSettings() const { return customSettings_; }
  const std::string& Name() const { return customSettings_.Name; }
  bool Enabled() const { return customSettings_.Enabled; }
  bool Selected() const { return selected_; }
  int32_t DeviceNumber() const { return deviceNumber_; }
  TGlobalDevice_Manager* Manager() const { return manager_; }

  // Set by every setter; the outputs read and clear them from their own threads.
  std::atomic<bool> Changed{false};
  std::atomic<bool> SettingsChanged{false};
  std::atomic<bool> DeviceChanged{false};  // set by the device kinds
  std::atomic<bool> OutputChanged{false};  // set by the engine when an output update ends

 private:
  TDeviceNotifyEvent onSelectedChange_;
  TGlobalDevice_Manager* manager_;
  TDevice_CustomSettings customSettings_;
  bool selected_ = false;
  int32_t deviceNumber_;
};

// Base of the settings objects that devices carry.
class TCustomDynamicSettingsClass {
 public:
  virtual ~TCustomDynamicSettingsClass() = default;
  virtual void Apply() = 0;
  virtual void Assign(const TCustomDynamicSettingsClass& source) = 0;
};

class TGlobalDevice_Manager {
 public:
  void Add(TCustom_Device* device);
  void Remove(TCustom_Device* device);
  int32_t Count() const;
  TCustom_Device* GetDevice(int32_t index) const;
  // 1: the device becomes current; 0: current is cleared when it is this device.
  void SetDeviceSelected(TCustom_Device* device, uint8_t selected);
  void ResetAll(bool keepSettings);
  // Changed, SettingsChanged and DeviceChanged of every device cleared in one pass; a flag
  // that is clear is only read, so an idle show writes nothing.
  void ClearChangeFlags();
  TCustom_Device* CurrentDevice() const { return currentDevice_.load(); }

 private:
  mutable std::recursive_mutex lock_;
  std::vector<TCustom_Device*> devices_;
  std::atomic<TCustom_Device*> currentDevice_{nullptr};
};

extern std::unique_ptr<TGlobalDevice_Manager> GlobalDevice_Manager;

void InitUnit_Custom_Device();
void FinalizeUnit_Custom_Device();
