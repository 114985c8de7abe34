#pragma once
// The GL side of the warps: one mesh record per render context, head and purpose, holding
// the warp's 72-byte vertices and 32-bit indices in buffers uploaded at a rebuild (a view
// rebuild rewrites only the soft-edge coordinates), and the one program that draws a head's
// picture through it with up to four soft-edge ramps and the overlay layer.
//
// Threads: the records are used under the device lock, each in the context of the thread
// that made it (its vertex array lives there); the buffers are shared by the device's
// contexts.
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "output/warp/KEL_WarpConfiguration.h"
#include "renderer/KEL_HeadLayout.h"
#include "renderer/KEL_Renderer_Types.h"

struct TKEL_WarpTransforms {
  TMatrix4 World = IdentityMatrix, View = IdentityMatrix, Projection = IdentityMatrix;
};
// The output transforms of a warp: keystone world, the fixed view, zoom, stretch and pan.
void ComputeWarpOutputTransforms(const TKEL_WarpConfiguration& w, TKEL_WarpTransforms& out);
// The editor's transforms: the output's world only while the warp view is previewed, and
// the editor's zoom and pan. Keeps the zooms away from 0 (stored in the warp). The mouse
// correction and projection shift serve the mapping of the editor's mouse positions.
struct TKEL_WarpEditorTransforms : TKEL_WarpTransforms {
  TMatrix4 BaseProjection = IdentityMatrix;
  float MouseCorrection[2] = {}, ProjectionShift[2] = {};
};
void ComputeWarpEditorTransforms(TKEL_WarpConfiguration& w, TKEL_WarpEditorTransforms& out);
// A surface point through the transforms, as pixels of a viewport (Direct3D pixel centres,
// rows counted down from its top).
void ProjectWarpPoint(const TKEL_WarpTransforms& t, const TKEL_Vector3f& p, const TKEL_Viewport& vp, float& x,
                      float& y);

struct TKEL_WarpMeshRecord {
  uint64_t Configuration = 0;
  int32_t Head = -1;
  bool ForEditor = false;
  std::thread::id Thread;
  int32_t Generation = -1;
  uint32_t GeometryVersion = 0, ViewVersion = 0;
  bool HasSoftedge = false;
  uint32_t VertexArray = 0, VertexBuffer = 0, IndexBuffer = 0;
  int32_t IndexCount = 0;
  std::vector<TKEL_WarpVertex> Vertices;
  TKEL_WarpTransforms Transforms;
  TKEL_WarpEditorTransforms Editor;  // editor records
  bool UseDepthBuffer = false;
  // What was uploaded: whole meshes, and soft-edge coordinates alone.
  int32_t Uploads = 0, SoftedgeUploads = 0;
  // The last Prepare rebuilt the whole mesh.
  bool Rebuilt = false;
};

struct TKEL_WarpDrawInputs {
  uint32_t Picture = 0;
  uint32_t Masks[4] = {};  // in the order of the vertices' soft-edge sets
  int32_t MaskCount = 0;
  uint32_t Overlay = 0;  // 0: none this frame
  TKEL_Viewport Viewport;
};

// What the warp editor lays on its mesh: a picture (0: none) and, when the renderer has a
// layout, the head's visible area as its viewport VR inside its area OR of a W x H back buffer.
struct TKEL_WarpEditorContent {
  uint32_t Picture = 0;
  bool HasArea = false;
  TKEL_Viewport HeadViewport, HeadArea;
  int32_t BackbufferWidth = 1, BackbufferHeight = 1;
};

class TKEL_WarpMeshes {
 public:
  TKEL_WarpMeshes() = default;
  TKEL_WarpMeshes(const TKEL_WarpMeshes&) = delete;
  TKEL_WarpMeshes& operator=(const TKEL_WarpMeshes&) = delete;

  // The record of (warp, head, purpose) in the calling thread's context of device
  // `generation`, rebuilt where the warp marked it stale; softedge null: no soft-edge
  // sets. None when GL refused.
  TKEL_WarpMeshRecord* Prepare(TKEL_WarpConfiguration& warp, int32_t head, bool forEditor, int32_t generation,
                               const TKEL_WarpOutputBorder& border, const TKEL_SoftedgeCoordInputs* softedge);
  bool Draw(const TKEL_WarpMeshRecord& record, const TKEL_WarpDrawInputs& in);
  // A warp that is gone: its records go at the next Prepare or FreeAll.
  void Forget(uint64_t configuration);
  // Every record and the program; their names are deleted when a context of the device is
  // current, else they die with it.
  void FreeAll(bool contextCurrent);

  size_t RecordCount() const { return records_.size(); }
  // A record of any thread's context; none when there is none.
  const TKEL_WarpMeshRecord* Find(uint64_t configuration, int32_t head, bool forEditor) const;
  // GL names held: buffers, vertex arrays and the program.
  int32_t LiveNames() const { return liveNames_; }

 private:
  bool EnsureProgram(int32_t generation);
  void Release(TKEL_WarpMeshRecord& record);
  void DropForgotten();

  std::vector<std::unique_ptr<TKEL_WarpMeshRecord>> records_;
  std::vector<uint64_t> forgotten_;
  uint32_t program_ = 0;
  int32_t programGeneration_ = -1;
  std::thread::id programThread_;
  int32_t uMatrix_ = -1, uPixel_ = -1, uMaskCount_ = -1, uOverlay_ = -1;
  int32_t liveNames_ = 0;
};
