#pragma once
// The multi-head preset manager, the warp and the soft-edge managers as the renderer owns
// them. Until the multi-head configuration arrives they describe one head: no warp, no
// soft edges, no preset file.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class TKEL_MultiAdapterPresentationConfiguration_Preset {
 public:
  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }
  // Recomputes the derived layout of the heads; one head has nothing to derive.
  void Recalculate() { ++RecalculateCount; }
  int32_t AdaptersCount() const { return 1; }
  bool DrawSoftedgeMasks = false;
  double SoftedgeCorrectionOffset = 0.0;
  int32_t SoftedgeCorrectionOffsetCenterBrightness = 0;
  void SetSoftedgeCorrectionOffsetEdges(double value) { SoftedgeCorrectionOffset = value; }
  void SetSoftedgeCorrectionOffsetCenterBrightness(int32_t value) {
    SoftedgeCorrectionOffsetCenterBrightness = value;
  }
  std::string GetName() const { return "Single head"; }
  int32_t RecalculateCount = 0;

 private:
  std::recursive_mutex lock_;
};

class TKEL_MultiAdapterPresentationConfiguration_Preset_Manager {
 public:
  TKEL_MultiAdapterPresentationConfiguration_Preset& CurrentPreset() { return preset_; }
  void IncChangeCount() { changeCount_.fetch_add(1); }
  int32_t ChangeCount() const { return changeCount_.load(); }
  std::string GetCurrentPresetFileName() const { return {}; }
  void FreeDeviceResources() {}

 private:
  TKEL_MultiAdapterPresentationConfiguration_Preset preset_;
  std::atomic<int32_t> changeCount_{0};
};

class TKEL_WarpConfiguration_Manager {
 public:
  // head < 0: any head.
  bool IsWarpEnabled(int32_t /*head*/) const { return false; }
  void FreeDeviceResources() {}
};

class TKEL_SoftedgeMaskConfiguration_Manager {
 public:
  // The names of the edges, 1-based as the mask head names use them.
  static const char* EdgeName(int32_t edge);
  void FreeDeviceResources() {}
};
