#pragma once
// One soft-edge mask: the opacity of a black overlay across a blend zone as one curve from
// the first end point (inner side, transparent) to the last (outer edge, black), with
// inner points. Only the mask manager creates them, one per file name.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "output/warp/KEL_PointConfiguration.h"

class TKEL_SoftedgeMaskConfiguration_Manager;

inline constexpr const char* kSoftedgeMaskFileExt = ".MOX_Softedge_mask";
inline constexpr float kSoftedgeMaskFileVersion = 1.0f;
inline constexpr int32_t kMaskRampRows = 1024, kMaskRampWidth = 2;
inline constexpr uint8_t kMaskFirstPointType = 0, kMaskLastPointType = 1, kMaskCurvePointType = 2,
                         kMaskInnerPointType = 3;

class TKEL_SoftedgeMaskConfiguration : public TKEL_PointConfiguration {
 public:
  TKEL_SoftedgeMaskConfiguration(TKEL_SoftedgeMaskConfiguration_Manager* manager,
                                 const std::filesystem::path& fileName);
  ~TKEL_SoftedgeMaskConfiguration() override;

  TKEL_SoftedgeMaskConfiguration_Manager* Manager() const { return manager_; }
  void Clear();
  TKEL_SoftedgeMaskPoint& GetFirstPoint() { return ring_.Anchor(kMaskFirstPointType); }
  TKEL_SoftedgeMaskPoint& GetLastPoint() { return ring_.Anchor(kMaskLastPointType); }
  TKEL_SoftedgeMaskPoint* AddAdditionalPoint(float x, float y) { return AddInnerPointAt(x, y); }
  // Every edit: the view (or the geometry) is stale and the ramp texture is handed to the
  // renderer to free, so the next use builds it again.
  void Changed(bool recalcGeometry);
  // Nothing of a device is held beyond the ramp texture.
  void FreeEditorResources() { Changed(true); }
  // The mask editor dialog on this mask for edge 1..4 of a head; true when closed with
  // "Exit". maskName follows the mask switched to.
  bool EditMask(std::string& maskName, int32_t headIndex, const std::function<void()>& onMaskChanged, int32_t edge);

  void SetMeshtype(uint8_t v);

  // The curve at parameter s (0 inner side .. 1 outer side), walking from startPoint.
  TKEL_Vector3f GetPointAt(const TKEL_SoftedgeMaskPoint& startPoint, double s) const;
  TKEL_Vector3f EvaluateCurve(double s) const { return GetPointAt(ring_.Anchor(kMaskFirstPointType), s); }
  // One ordering pass, then the tangent rules and handles.
  void PrepareTangents();
  void SortPoints();
  // The sampled parameter nearest to target; false when no sample came below `best`.
  bool FindCurveParameter(const TKEL_Vector3f& target, double& parameter, double& best) const;
  // The point after which a curve point at target goes; none when the curve is farther.
  TKEL_SoftedgeMaskPoint* FindInsertPosition(const TKEL_Vector3f& target, double maxDistance = 100);
  // The opacity byte of each of the ramp's rows, row 0 the inner boundary.
  void BuildRamp(uint8_t (&rows)[kMaskRampRows]) const;
  // The ramp texture, made on first use under the device lock and kept until Changed; 0
  // without a device.
  uint32_t GetMaskTexture();
  void SetViewZoom(float v) { SetView(ViewZoom, v); }
  void SetViewPanX(float v) { SetView(ViewPanX, v); }
  void SetViewPanY(float v) { SetView(ViewPanY, v); }
  void SetViewEnabled(bool v) { SetView(ViewEnabled, v); }

  uint8_t Meshtype = 1;
  uint32_t MaskTexture = 0;
  float ViewZoom = 1, ViewPanX = 0, ViewPanY = 0;
  bool ViewEnabled = true;
  bool MoveInnerPointCompletely = false;
  bool CaptureContentRequested = false;
  TKEL_EditorMaterial LineMaterial{{0, 0, 0, 0}, {0.8f, 0.8f, 0.8f, 0}};
  TKEL_EditorMaterial ContentMaterial{{0, 0, 0, 0}, {0.8f, 0.8f, 0.8f, 0}};

 protected:
  TKind Kind() const override;
  std::filesystem::path Folder() const override;
  void ResetPoints() override { Clear(); }
  void WriteGlobals(TKELIniFile& ini) override;
  void ReadGlobals(const TKELIniFile& ini) override;
  void Push(const std::filesystem::path& file) override;
  void PointsChanged() override { Changed(true); }

 private:
  template <typename T>
  void SetView(T& field, T v) {
    if (field == v) return;
    field = v;
    Changed(false);
  }

  TKEL_SoftedgeMaskConfiguration_Manager* manager_;
};
