#pragma once
// The list of multi-head presets (twelve built-in ones and the preset files), the current
// preset the operator edits and the effective preset the renderer draws: the current one,
// or the current one reduced to the heads this machine shows.
//
// Lock order: the renderer's device lock, then the manager's lock, then a preset's lock.
// The render thread reads the effective preset under the device lock; IsHeadInList and
// IsAnyHeadInList read a copy of its head numbers taken when it was built: no lock, no
// allocation.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"

class IKEL_OutputRendererPeer;
class TKEL_SoftedgeMaskConfiguration_Manager;
class TKEL_WarpConfiguration_Manager;

class TKEL_MultiAdapterPresentationConfiguration_Preset_Manager {
 public:
  using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;

  // An empty name gives "Current".
  explicit TKEL_MultiAdapterPresentationConfiguration_Preset_Manager(IKEL_OutputRendererPeer* renderer = nullptr,
                                                                     bool drivesOutput = true,
                                                                     const std::string& name = "Current");
  ~TKEL_MultiAdapterPresentationConfiguration_Preset_Manager();
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager(const TKEL_MultiAdapterPresentationConfiguration_Preset_Manager&) =
      delete;
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager& operator=(
      const TKEL_MultiAdapterPresentationConfiguration_Preset_Manager&) = delete;

  void Lock() const { lock_.lock(); }
  void Unlock() const { lock_.unlock(); }
  const std::string& Name() const { return name_; }
  IKEL_OutputRendererPeer* Renderer() const { return renderer_; }
  bool DrivesOutput() const { return drivesOutput_; }
  // How long an operation waits for the device lock before it gives up and changes
  // nothing (tests shorten it).
  void SetDeviceLockTimeOut(uint32_t ms) { deviceLockTimeOutMs_ = ms; }

  int32_t GetPresetCount() const;
  TPreset* GetPreset(int32_t index) const;
  bool FindPreset(const std::string& name, int32_t& index) const;
  bool LoadPresetFromFile(const std::filesystem::path& fileName);
  void MigratePresetFiles();
  void CreateDefaultPresets();
  // Empty while the program has no presets folder: then no preset file is read or written.
  std::filesystem::path GetCurrentPresetFileName() const;
  bool LoadCurrentPreset(const std::filesystem::path& fileName);
  void SelectPreset(const TPreset* preset);
  // The current preset is no built-in preset and no server preview any more (device lock,
  // then the manager's, as SelectPreset).
  void ClearCurrentPresetMarks();
  void SaveCurrentPreset(bool force, bool alsoAsCurrentFile, bool alsoUnderOwnName);
  void DeletePreset(const std::string& name);

  // Runs the heads-to-show dialog, which the window layer installs.
  bool ShowHeadsToShowDialog();
  static void SetHeadsToShowDialog(std::function<bool(TKEL_MultiAdapterPresentationConfiguration_Preset_Manager&)> run);

  void SetHeadsToShowCount(int32_t n);
  void SetHeadToShow(int32_t index, int32_t head);
  int32_t GetHeadToShow(int32_t index) const;
  int32_t HeadsToShowCount() const { return headsToShowCount_.load(); }
  std::string HeadsToShowText() const;

  void IncChangeCount() { changeCount_.fetch_add(1); }
  int32_t ChangeCount() const { return changeCount_.load(); }

  bool IsAnyHeadInList(std::span<const int32_t> list) const;
  bool IsHeadInList(int32_t head, std::span<const int32_t> list) const;

  TPreset& CurrentPreset() { return *current_; }
  const TPreset& CurrentPreset() const { return *current_; }
  TPreset& EffectivePreset() { return *effective_; }
  const TPreset& EffectivePreset() const { return *effective_; }
  // Whether SelectPreset ran with a preset since the list was last rebuilt or the manager made.
  bool HasSelectedPreset() const { return presetSelected_; }

  // Nothing of the device is held here yet.
  void FreeDeviceResources() {}
  // The managers that look up the effective preset's warps and masks after a selection.
  void SetConfigurationManagers(TKEL_WarpConfiguration_Manager* warps, TKEL_SoftedgeMaskConfiguration_Manager* masks);
  // The renderer and its warps and masks are going: nothing of them is reached any more.
  void DetachRenderer();
  TKEL_WarpConfiguration_Manager* WarpManager() const { return warps_; }
  TKEL_SoftedgeMaskConfiguration_Manager* SoftedgeMaskManager() const { return masks_; }

  // After the effective preset's edges were recalculated (the renderer's layout): the
  // warps and soft-edge masks of its heads are looked up again for the edges now active.
  void ResolveHeadConfigurations();

 private:
  void AddDefaultPresets();
  // Steps 4 to 6 of a selection: the effective preset from the current one.
  void BuildEffectivePreset(bool fromOtherPreset);
  void BuildEffectiveHeads(bool fromOtherPreset);
  void ResolveConfigurations();

  IKEL_OutputRendererPeer* renderer_;
  TKEL_WarpConfiguration_Manager* warps_ = nullptr;
  TKEL_SoftedgeMaskConfiguration_Manager* masks_ = nullptr;
  bool drivesOutput_;
  uint32_t deviceLockTimeOutMs_;
  std::string name_;
  mutable std::recursive_mutex lock_;
  std::vector<std::unique_ptr<TPreset>> presets_;
  std::unique_ptr<TPreset> current_;
  std::unique_ptr<TPreset> effective_;
  // The selected preset is not owned and may be freed by its owner: only the fact of a
  // selection is kept, and a heads-to-show change rebuilds from the current preset.
  bool presetSelected_ = false;
  std::string headsToShowText_ = "All";
  std::atomic<int32_t> changeCount_{1};
  std::atomic<int32_t> headsToShowCount_{0};
  std::vector<int32_t> headToShow_;
  // The effective preset's head numbers, for the head-list checks.
  std::atomic<int32_t> effectiveHeadCount_{0};
  std::array<std::atomic<int32_t>, kMaxPresetHeads> effectiveHeadIndex_{};
};
