#pragma once
// The settings of a project that live in the engine and its output managers while the
// project is active: fetched from them, applied back when the project becomes active, and
// kept in the project file.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "project/Custom_Device.h"
#include "project/GlobalMedia_Manager.h"

class TSectionItemDatei;
class TBaseCustomMehrSpurControl;

// A manager's settings record. Its fields belong to the manager; the snapshot only copies,
// compares and hands it on, so it is kept as the manager's named values.
using TManagerSettingsRecord = std::map<std::string, std::string>;

// A record's key of an indexed field ("Address3").
inline std::string RecordKey(const char* name, int32_t index) { return name + std::to_string(index); }

// A whole number from the record into v; v keeps its value when the key is missing or
// holds no number.
template <class T>
void ReadRecordValue(const TManagerSettingsRecord& record, const std::string& key, T& v) {
  auto it = record.find(key);
  if (it == record.end()) return;
  char* end = nullptr;
  const long long n = std::strtoll(it->second.c_str(), &end, 10);
  if (end == it->second.c_str()) return;
  if constexpr (std::is_same_v<T, bool>)
    v = n != 0;
  else
    v = T(n);
}

inline constexpr int LumaGRIDDeviceKindCount = 5;
inline constexpr int LumaGRIDDevicesPerKind = 300;

struct TLumaGRIDDeviceKindSettings {
  std::array<TDevice_CustomSettings, LumaGRIDDevicesPerKind> Devices{};
  std::array<int32_t, LumaGRIDDevicesPerKind> Values{};
};

// The 3D output's settings.
struct TLumaGRIDManagerSettings {
  uint8_t Flags = 0;
  TDevice_CustomSettings GlobalDevice;
  TManagerSettingsRecord GlobalDeviceSettings;  // the global device's own settings object
  // The global device's reserved-resources list, as its keys (empty: none given).
  TManagerSettingsRecord ReservedResources;
  std::array<TLumaGRIDDeviceKindSettings, LumaGRIDDeviceKindCount> Kinds{};
};

bool SameDeviceCustomSettings(const TDevice_CustomSettings& a, const TDevice_CustomSettings& b);
bool SameLumaGRIDSettings(const TLumaGRIDManagerSettings& a, const TLumaGRIDManagerSettings& b);
bool SameEngineProjectBlock(const TEngineProjectBlock& a, const TEngineProjectBlock& b);

// What the audio mixer, the ZLNK and the DMX manager offer the snapshot beside their engine
// interfaces; the snapshot finds it on the manager the engine owns.
class IProjectSettingsManager {
 public:
  virtual ~IProjectSettingsManager() = default;
  virtual TManagerSettingsRecord GetSettings() = 0;
  virtual void ApplySettings(const TManagerSettingsRecord& settings) = 0;
  // The manager's own sections of the project file.
  virtual void SaveToProject(TSectionItemDatei& file) = 0;
  virtual void LoadFromProject(TSectionItemDatei& file) = 0;
  // After a project load has read its commands: a warning LoadFromProject kept for then (a
  // missing port matters only to a show with commands on that output).
  virtual void ProjectCommandsRead(TCommandListmanager& /*store*/) {}
};

// ... of the control runtime.
class IControlProjectSettings {
 public:
  virtual ~IControlProjectSettings() = default;
  virtual bool GetEnabled() = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SaveSettings(TSectionItemDatei& file) = 0;
  virtual void LoadSettings(TSectionItemDatei& file) = 0;
};

// ... of the 3D output.
class ILumaGRIDProjectSettings {
 public:
  virtual ~ILumaGRIDProjectSettings() = default;
  virtual void GetSettings(TLumaGRIDManagerSettings& settings) = 0;
  virtual void SetSettings(const TLumaGRIDManagerSettings& settings) = 0;
  virtual void SaveToProjectFile(TSectionItemDatei& file) = 0;
  virtual void LoadFromProjectFile(TSectionItemDatei& file) = 0;
  virtual bool FullScreen() = 0;
  // Outside full screen: the current multi-head preset recomputes its layout and the
  // output window runs its periodic update.
  virtual void RecalculateOutputLayout() = 0;
};

// The multi-track control that owns a snapshot, with its project.
class IProjektSettingsOwner {
 public:
  virtual ~IProjektSettingsOwner() = default;
  virtual TBaseCustomMehrSpurControl* SettingsControl() = 0;
  virtual int64_t GetProjectLength() = 0;
  virtual void SetProjectLength(int64_t length) = 0;
  virtual bool ProjectModified() = 0;
  virtual void SetProjectModified(bool modified) = 0;
  // The project file's type while it loads (0..12; 1..10 are the lumaGRID types).
  virtual int32_t ProjectFileType() = 0;
};

class TCustomProjektSettingsClass {
 public:
  explicit TCustomProjektSettingsClass(IProjektSettingsOwner* owner) : Owner(owner) {}
  virtual ~TCustomProjektSettingsClass() = default;
  virtual std::unique_ptr<TCustomProjektSettingsClass> Create(IProjektSettingsOwner* owner) const = 0;
  virtual void FetchFromEngine() = 0;
  virtual void ApplyToEngine() = 0;
  virtual void SaveToSection(TSectionItemDatei& file) = 0;
  virtual void LoadFromSection(TSectionItemDatei& file) = 0;

  IProjektSettingsOwner* Owner;
};

class TProjektSettingsClass : public TCustomProjektSettingsClass {
 public:
  static constexpr const char* SectionName = "GlobalMediaManager";

  explicit TProjektSettingsClass(IProjektSettingsOwner* owner = nullptr);
  std::unique_ptr<TCustomProjektSettingsClass> Create(IProjektSettingsOwner* owner) const override;
  void FetchFromEngine() override;
  void ApplyToEngine() override;
  void SaveToSection(TSectionItemDatei& file) override;
  void LoadFromSection(TSectionItemDatei& file) override;

  void Assign(const TProjektSettingsClass& source);
  void AssignLumaGRIDSettings(const TLumaGRIDManagerSettings& source);
  bool Differs(const TProjektSettingsClass* other) const;

  int64_t Length = 0;
  TLumaGRIDManagerSettings LumaGRIDSettings;
  TManagerSettingsRecord WaveMixerSettings;  // the mixer's TWaveMixerSettings as named values
  TManagerSettingsRecord ZLNKManagerSettings;  // the bus manager's record as named values
  TManagerSettingsRecord DMXManagerSettings;  // the DMX manager's named values
  bool ControlEnabled = false;
  TEngineProjectBlock EngineBlock;
};
