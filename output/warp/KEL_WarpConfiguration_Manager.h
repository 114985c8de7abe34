#pragma once
// The warps the renderer knows: one shared configuration per file name (screen warps and
// soft-edge mask warps apart), the names found in the warp folder, and the global warp of
// the single output.
//
// Lists grow, and configurations are read, only under the renderer's device lock. The
// render thread's questions (IsWarpEnabled, GetFrameWarp) read what ResolveHeads found
// when the preset was selected: no file, no allocation.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"
#include "output/warp/KEL_WarpConfiguration.h"

class IKEL_OutputRendererPeer;
class TKEL_MultiAdapterPresentationConfiguration_Preset_Manager;

inline constexpr float kWarpFileVersion = 1.02f;
inline constexpr const char* kDefaultWarpName = "user warp";

class TKEL_WarpConfiguration_Manager {
 public:
  explicit TKEL_WarpConfiguration_Manager(IKEL_OutputRendererPeer* renderer = nullptr,
                                          TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* presets = nullptr);
  ~TKEL_WarpConfiguration_Manager();
  TKEL_WarpConfiguration_Manager(const TKEL_WarpConfiguration_Manager&) = delete;
  TKEL_WarpConfiguration_Manager& operator=(const TKEL_WarpConfiguration_Manager&) = delete;

  IKEL_OutputRendererPeer* Renderer() const { return renderer_; }

  // Empty -> "user warp"; the kind's extension; a missing folder -> the warp folder.
  static bool CompleteFileName(std::filesystem::path& name, bool maskWarp);
  TKEL_WarpConfiguration* GetWarpConfiguration(const std::string& name);
  TKEL_WarpConfiguration* GetMaskWarpConfiguration(const std::string& name);

  void RescanWarpFiles();
  void RescanMaskWarpFiles();
  void FillWarpNames(std::vector<std::string>* strings, bool rescan, bool clearFirst);
  void FillMaskWarpNames(std::vector<std::string>* strings, bool rescan, bool clearFirst);
  static std::string ExtractName(const std::string& fileName, bool maskWarp);
  std::string GetWarpName(int32_t index) const;
  std::string GetMaskWarpName(int32_t index) const;
  int32_t GetWarpNameCount() const { return static_cast<int32_t>(warpNames_.size()); }

  void IncChangeCount() { changeCount_.fetch_add(1); }
  int32_t ChangeCount() const { return changeCount_.load(); }

  void FreeDeviceResources();
  void FreeAllConfigurations();

  void SetGlobalWarpEnabled(bool value);
  void SetGlobalWarpName(const std::string& name);
  bool GlobalWarpEnabled() const { return globalWarpEnabled_.load(); }
  std::string GlobalWarpName() const;

  void SetEditedWarpName(const std::string& name);
  const std::string& EditedWarpName() const { return editedWarpName_; }
  void InvalidateEditedWarp(TKEL_WarpConfiguration* configuration);

  // head < 0: any head. Single output: the global warp switch.
  bool IsWarpEnabled(int32_t head) const;
  // The warp the frame of a head is drawn through: the head's (multi-head) or the global
  // one; none when not warped.
  TKEL_WarpConfiguration* GetFrameWarp(int32_t head) const;
  // A warp or mask warp file arrived: the heads that use it take its name and it is read.
  bool ReloadWarpFile(const std::string& fileName);
  // Looks up the warps of the effective preset's heads and the global warp (the preset
  // manager calls it after every selection, under the device lock).
  void ResolveHeads();

 private:
  using TConfigurations = std::map<std::string, std::unique_ptr<TKEL_WarpConfiguration>>;
  TKEL_WarpConfiguration* Get(const std::string& name, bool maskWarp);
  void Rescan(std::vector<std::string>& names, bool maskWarp);
  void ResolveGlobal();

  IKEL_OutputRendererPeer* renderer_;
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* presets_;
  std::vector<std::string> warpNames_, maskWarpNames_;
  TConfigurations warps_, maskWarps_;
  std::atomic<bool> globalWarpEnabled_{false};
  std::string globalWarpName_ = kDefaultWarpName;
  std::atomic<int32_t> changeCount_{1};
  std::string editedWarpName_;
  TKEL_WarpConfiguration* editedWarp_ = nullptr;
  std::array<TKEL_WarpConfiguration*, kMaxPresetHeads> headWarps_{};
  TKEL_WarpConfiguration* globalWarp_ = nullptr;
};
