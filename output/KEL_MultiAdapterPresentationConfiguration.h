#pragma once
// The multi-head preset manager, the warp and the soft-edge managers as the renderer owns
// them. Until the multi-head configuration arrives they hold one preset in memory: its
// heads, their aspect and soft-edge values and camera offsets, no warps and no preset
// file. A soft-edge mask is a linear ramp the renderer makes itself.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// One head (projector) of a preset.
struct TKEL_SingleAdapterPresentationConfiguration {
  int32_t ID = 0;
  std::string Description;
  int32_t ViewportAdjustment = 0;  // anchor 1..8 in the low 7 bits; else centred
  bool BlackHead = false;
  bool Identify = false;
  bool WARP_Enabled = false;
  std::string WARP_Name;
  // Effective soft-edge areas: 0 centre, 1 left, 2 right, 3 top, 4 bottom.
  bool SoftedgeActive[5] = {false, false, false, false, false};
  double SoftedgeCorrection_Left = 0, SoftedgeCorrection_Right = 0, SoftedgeCorrection_Top = 0,
         SoftedgeCorrection_Bottom = 0, SoftedgeCorrection_Center = 0;
  double SoftedgeManualOffset_Left = 0, SoftedgeManualOffset_Right = 0, SoftedgeManualOffset_Top = 0,
         SoftedgeManualOffset_Bottom = 0;
  // Camera offsets of the head (degrees for directions and the angle).
  double Offset_ViewPlanePositionX = 0, Offset_ViewPlanePositionY = 0;
  double Offset_ViewZoomX = 1, Offset_ViewZoomY = 1;
  double Offset_CamDirectionX = 0, Offset_CamDirectionY = 0, Offset_CamDirectionZ = 0;
  double Offset_CamPositionX = 0, Offset_CamPositionY = 0, Offset_CamPositionZ = 0;
  double Offset_CamViewingAngle = 0;
};

class TKEL_MultiAdapterPresentationConfiguration_Preset {
 public:
  TKEL_MultiAdapterPresentationConfiguration_Preset() : Heads(1) {}
  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }
  // Recomputes the derived layout of the heads; the stand-in has nothing to derive.
  void Recalculate() { ++RecalculateCount; }
  int32_t AdaptersCount() const { return static_cast<int32_t>(Heads.size()); }
  // Null for an index out of range.
  TKEL_SingleAdapterPresentationConfiguration* GetHead(int32_t index) {
    return index >= 0 && index < AdaptersCount() ? &Heads[static_cast<size_t>(index)] : nullptr;
  }
  const TKEL_SingleAdapterPresentationConfiguration* GetHead(int32_t index) const {
    return index >= 0 && index < AdaptersCount() ? &Heads[static_cast<size_t>(index)] : nullptr;
  }
  bool GetHeadSoftedgeActive(int32_t head, int32_t edge) const {
    const auto* h = GetHead(head);
    return h && edge >= 0 && edge < 5 && h->SoftedgeActive[edge];
  }
  int32_t GetHeadViewportAdjustment(int32_t head) const {
    const auto* h = GetHead(head);
    return h ? (h->ViewportAdjustment & 0x7F) : 0;
  }
  std::string GetHeadDescription(int32_t head) const {
    const auto* h = GetHead(head);
    return h ? h->Description : std::string();
  }
  std::string GetHeadDescriptionBracketed(int32_t head) const {
    const std::string d = GetHeadDescription(head);
    return d.empty() ? std::string() : " (" + d + ")";
  }

  std::vector<TKEL_SingleAdapterPresentationConfiguration> Heads;
  std::string Name = "Single head";
  int32_t NumLines = 1;
  double Aspectratio_Head = 4.0 / 3.0;
  double Aspectratio_Screen = 4.0 / 3.0;
  double Aspectratio_CorrectionFactor = 1.0;
  double ZoomFactor = 1.0;
  bool ExpandView = false;
  bool DrawSoftedgeMasks = false;
  float SoftedgeOverlappingX = 0, SoftedgeOverlappingY = 0;
  double SoftedgeCorrectionOffset = 0.0, SoftedgeCorrectionOffsetY = 0.0;
  int32_t SoftedgeCorrectionOffsetCenterBrightness = 0;
  bool Enable_UserPerHeadZoomFactor = false;
  double UserPerHeadZoomFactorX = 1, UserPerHeadZoomFactorY = 1;
  bool Enable_UserViewportPositionOffset = false;
  double UserViewportPositionOffsetX = 0, UserViewportPositionOffsetY = 0;
  bool Enable_UserViewportZoomFactor = false;
  double UserViewportZoomFactorX = 1, UserViewportZoomFactorY = 1;

  void SetSoftedgeCorrectionOffsetEdges(double value) { SoftedgeCorrectionOffset = value; }
  void SetSoftedgeCorrectionOffsetCenterBrightness(int32_t value) {
    SoftedgeCorrectionOffsetCenterBrightness = value;
  }
  std::string GetName() const { return Name; }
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
