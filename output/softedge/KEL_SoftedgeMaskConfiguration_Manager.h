#pragma once
// The soft-edge masks the renderer knows: one shared configuration per file name, the
// names found in the mask folder, and the mask of each edge of each head shown.
//
// The list grows, and masks are read, only under the renderer's device lock. GetHeadMask
// is the render thread's question: it reads what ResolveHeads found when the preset was
// selected (no file, no allocation).
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration.h"

class IKEL_OutputRendererPeer;
class TKEL_MultiAdapterPresentationConfiguration_Preset_Manager;

inline constexpr const char* kDefaultMaskName = "Default";

class TKEL_SoftedgeMaskConfiguration_Manager {
 public:
  explicit TKEL_SoftedgeMaskConfiguration_Manager(
      IKEL_OutputRendererPeer* renderer = nullptr, TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* presets = nullptr);
  ~TKEL_SoftedgeMaskConfiguration_Manager();
  TKEL_SoftedgeMaskConfiguration_Manager(const TKEL_SoftedgeMaskConfiguration_Manager&) = delete;
  TKEL_SoftedgeMaskConfiguration_Manager& operator=(const TKEL_SoftedgeMaskConfiguration_Manager&) = delete;

  IKEL_OutputRendererPeer* Renderer() const { return renderer_; }
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* Presets() const { return presets_; }
  // The names of the edges, as the mask head names use them.
  static const char* EdgeName(int32_t edge) { return ::EdgeName(edge); }

  static bool CompleteFileName(std::filesystem::path& name);
  TKEL_SoftedgeMaskConfiguration* GetMaskConfiguration(const std::string& name);
  // Edge 1 left .. 4 bottom of head `head` of the effective preset; none when not resolved.
  TKEL_SoftedgeMaskConfiguration* GetHeadMask(int32_t head, int32_t edge) const;
  void ResolveHeads();

  void RescanMaskFiles();
  void FillMaskNames(std::vector<std::string>* strings, bool rescan, bool clearFirst);
  static std::string ExtractName(const std::string& fileName);
  std::string GetMaskName(int32_t index) const;
  void IncChangeCount() { changeCount_.fetch_add(1); }
  int32_t ChangeCount() const { return changeCount_.load(); }
  void FreeDeviceResources();
  void FreeAllConfigurations();
  bool ReloadMaskFile(const std::string& fileName);

 private:
  IKEL_OutputRendererPeer* renderer_;
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* presets_;
  std::vector<std::string> maskNames_;
  std::map<std::string, std::unique_ptr<TKEL_SoftedgeMaskConfiguration>> configurations_;
  std::atomic<int32_t> changeCount_{1};
  std::array<std::array<TKEL_SoftedgeMaskConfiguration*, kEdgeCount>, kMaxPresetHeads> headMasks_{};
};
