#pragma once
// One warp: the closed outline of a head's picture (four corners with line points between
// them, cubic segments), inner points that push parts of the picture, and the output's
// keystone, zoom, stretch and pan. Screen warps and soft-edge mask warps differ only in
// their file type. Only the warp manager creates them, one per file name.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "output/warp/KEL_PointConfiguration.h"

class TKEL_WarpConfiguration;
class TKEL_WarpConfiguration_Manager;

// One vertex of a warp mesh: position, an unused normal and six texture sets (the head's
// picture, up to four soft-edge masks, the overlay layer).
struct TKEL_WarpVertex {
  TKEL_Vector3f Position;
  TKEL_Vector3f Normal;
  float Tex[6][2] = {};
};
static_assert(sizeof(TKEL_WarpVertex) == 72);

// The renderer's one-pixel border around a warped back buffer, which output meshes make
// up for.
struct TKEL_WarpOutputBorder {
  int32_t Border = 0;
  int32_t BackbufferWidth = 1, BackbufferHeight = 1;
};

// What the soft-edge coordinates of one head are made from: the back-buffer size W x H,
// the head's output size, and per edge (1 left .. 4 bottom) its pixel band, its ramp
// limits and its mask warp.
struct TKEL_SoftedgeBand {
  bool Active = false;
  float Start = 0, End = 0;  // left/right: x of the band's first and third quad vertex; top/bottom: y of first and second
  float Hi = 0, Lo = 1;  // the ramp at the inner boundary (Hi) and at the head's edge (Lo)
  const TKEL_WarpConfiguration* MaskWarp = nullptr;
};
struct TKEL_SoftedgeCoordInputs {
  int32_t Width = 1, Height = 1;
  int32_t HeadWidth = 1, HeadHeight = 1;
  TKEL_SoftedgeBand Edges[5];
};

inline constexpr const char* kWarpFileExt = ".MOX_Warp";
inline constexpr const char* kMaskWarpFileExt = ".MOX_Softedge_warp";
inline constexpr int32_t kMaxWarpGridResolution = 1024;

enum TKEL_WarpCorner : uint8_t { wcTopLeft = 0, wcTopRight = 1, wcBottomRight = 2, wcBottomLeft = 3 };
inline constexpr uint8_t kWarpLinePointType = 4;
inline constexpr uint8_t kWarpInnerPointType = 5;

class TKEL_WarpConfiguration : public TKEL_PointConfiguration {
 public:
  TKEL_WarpConfiguration(TKEL_WarpConfiguration_Manager* manager, uint8_t isMaskWarp,
                         const std::filesystem::path& fileName);
  ~TKEL_WarpConfiguration() override;

  TKEL_WarpConfiguration_Manager* Manager() const { return manager_; }
  uint8_t IsMaskWarp() const { return isMaskWarp_; }
  const char* FileTypeExtension() const { return isMaskWarp_ ? kMaskWarpFileExt : kWarpFileExt; }
  const char* FileTypeDescription() const;

  void ResetPoints() override;
  // A new inner point at a screen-space point, appended to the inner points.
  TKEL_WarpPoint* AddInnerPoint(float x, float y) { return AddInnerPointAt(x, y); }
  TKEL_WarpPoint& GetTopLeft() { return ring_.Anchor(wcTopLeft); }
  TKEL_WarpPoint& GetTopRight() { return ring_.Anchor(wcTopRight); }
  TKEL_WarpPoint& GetBottomRight() { return ring_.Anchor(wcBottomRight); }
  TKEL_WarpPoint& GetBottomLeft() { return ring_.Anchor(wcBottomLeft); }
  TKEL_WarpPoint* GetFirstInnerPoint();

  // Marks everything stale and lets the renderer free what it prepared for this warp.
  void FreeDeviceData();
  // The warp editor dialog on this warp; edgeType 0 a screen warp, 1..4 the mask warp of
  // the left, right, top or bottom soft edge. True when closed with "Exit".
  bool ShowEditor(std::string& warpName, int32_t head, uint8_t edgeType, bool captureContent,
                  const std::function<void()>& onWarpChanged);

  // The surface. t and (u, v) in texture space, 0..1; results in screen space.
  TKEL_Vector3f EvaluateEdge(const TKEL_WarpPoint& startCorner, float t) const;
  TKEL_Vector3f GetWarpedPosition(const TKEL_WarpPoint* excludedInnerPoint, float u, float v) const;
  void ComputeVertex(TKEL_WarpVertex& vertex, bool forEditor, const TKEL_WarpPoint* excludedInnerPoint, float v,
                     float u, const TKEL_WarpOutputBorder& border) const;
  // Texture sets 1.. for the active edges, in the order left, right, top, bottom.
  void ComputeSoftedgeTexCoords(const TKEL_SoftedgeCoordInputs& in, TKEL_WarpVertex& vertex, float v, float u) const;
  // Orders the line points, applies the tangent rules and places the editor's handles.
  void UpdateControlVectors(const TKEL_WarpOutputBorder& border = {});
  void SortEdges();
  void SortEdge(TKEL_WarpPoint& startCorner);
  // The mesh of (X + 1)(Y + 1) vertices in rows from the top-left and 2XY triangles.
  void BuildMesh(std::vector<TKEL_WarpVertex>& vertices, std::vector<uint32_t>& indices, bool forEditor,
                 const TKEL_WarpOutputBorder& border) const;
  void FillSoftedgeTexCoords(std::vector<TKEL_WarpVertex>& vertices, const TKEL_SoftedgeCoordInputs& in) const;

  void SetMeshtype(uint8_t v);
  // 1..1024: a mesh of more would overflow its vertex count.
  void SetGridResolutionX(int32_t v);
  void SetGridResolutionY(int32_t v);
  void SetUseDepthBuffer(bool v) { UseDepthBuffer = v; }
  void SetViewZoom(float v) { SetPartial(ViewZoom, v); }
  void SetViewPanX(float v) { SetPartial(ViewPanX, v); }
  void SetViewPanY(float v) { SetPartial(ViewPanY, v); }
  void SetWarpZoom(float v) { SetPartial(Warp_Zoom, v); }
  void SetWarpStretch(float v) { SetPartial(Warp_Stretch, v); }
  void SetWarpPanX(float v) { SetPartial(Warp_PanX, v); }
  void SetWarpPanY(float v) { SetPartial(Warp_PanY, v); }
  void SetKeyStoneX(float v) { SetPartial(Warp_KeyStoneX, v); }
  void SetKeyStoneY(float v) { SetPartial(Warp_KeyStoneY, v); }
  void SetKeyStoneZ(float v) { SetPartial(Warp_KeyStoneZ, v); }
  void SetPreviewEditorView(bool v) { SetPartial(PreviewEditorView, v); }
  void SetPreviewWarpView(bool v) { SetPartial(PreviewWarpView, v); }

  int32_t GridResolutionX = 40, GridResolutionY = 40;
  uint8_t Meshtype = 0;
  bool UseDepthBuffer = false;
  float ViewZoom = 1, ViewPanX = 0, ViewPanY = 0;
  float Warp_Zoom = 1, Warp_Stretch = 0, Warp_PanX = 0, Warp_PanY = 0;
  float Warp_KeyStoneX = 0, Warp_KeyStoneY = 0, Warp_KeyStoneZ = 0;
  bool PreviewWarpView = true, PreviewEditorView = true;
  bool MoveInnerPointCompletely = false;
  bool CaptureContentRequested = false;
  uint8_t HighlightedEdge = 0;
  TKEL_EditorMaterial GridMaterial{{0, 0, 0, 0}, {0.1f, 0.1f, 0.1f, 0}};
  TKEL_EditorMaterial ContentMaterial{{0, 0, 0, 0}, {0.8f, 0.8f, 0.8f, 0}};

 protected:
  TKind Kind() const override;
  std::filesystem::path Folder() const override;
  void WriteGlobals(TKELIniFile& ini) override;
  void ReadGlobals(const TKELIniFile& ini) override;
  void Push(const std::filesystem::path& file) override;

 private:
  template <typename T>
  void SetPartial(T& field, T v) {
    if (field == v) return;
    field = v;
    Invalidate(false);
  }

  TKEL_WarpConfiguration_Manager* manager_;
  uint8_t isMaskWarp_;
};
