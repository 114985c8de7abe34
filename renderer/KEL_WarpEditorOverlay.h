#pragma once
// The warp editor's view drawn with GL into the bound target (an editor panel's): the
// output square as the warp view shows it and the unwarped one, the highlighted soft edge,
// the head's picture on the mesh, the overlay (the head's visible area and the inner points'
// rectangles, drawn in the picture's pixels and laid on the mesh, so warped like it), the
// mesh as a wireframe, the tangent lines, and the grips, each a 16-pixel picture tinted by
// its part's state.
//
// Threads: the editor's thread, inside the panel's BeginScene and EndSceneAndPresent
// (device lock held). The GL names belong to that thread's context; Free deletes them.
#include <cstdint>
#include <vector>

#include "output/softedge/KEL_SoftedgeMaskConfiguration.h"
#include "output/warp/KEL_WarpConfiguration.h"
#include "renderer/KEL_HeadLayout.h"
#include "renderer/KEL_WarpMeshes.h"

class TKEL_WarpEditorOverlay {
 public:
  TKEL_WarpEditorOverlay() = default;
  ~TKEL_WarpEditorOverlay() = default;
  TKEL_WarpEditorOverlay(const TKEL_WarpEditorOverlay&) = delete;
  TKEL_WarpEditorOverlay& operator=(const TKEL_WarpEditorOverlay&) = delete;

  // False when GL refused the program or a buffer.
  bool Draw(TKEL_WarpConfiguration& w, const TKEL_Viewport& viewport, const TKEL_WarpEditorContent& content = {});
  // The mask view: its square, the curve as a strip of 1001 vertices in the line brightness,
  // the tangent lines and the grips of the ring points.
  bool DrawMask(TKEL_SoftedgeMaskConfiguration& mask, const TKEL_Viewport& viewport);
  // Vertices of the last mask curve drawn.
  int32_t LastCurveVertices() const { return lastCurveVertices_; }
  // Every GL name, in the context that made them.
  void Free();
  // Program, buffers, vertex array, grip textures, samplers and the overlay target held.
  int32_t LiveNames() const;

 private:
  bool Ensure();
  void Begin();
  void End();
  void RingGrips(const TKEL_WarpTransforms& t, const TKEL_Viewport& vp, const TKEL_PointConfiguration& c);
  void Grip(const TKEL_WarpTransforms& t, const TKEL_Viewport& vp, const TKEL_Vector3f& at, float scale,
            uint32_t argb, int shape);
  void Lines(const std::vector<float>& xyz, uint32_t mode, const float* rgba, const float* matrix);
  bool EnsureOverlayTarget(uint32_t width, uint32_t height);
  void DrawOverlayTarget(const TKEL_WarpConfiguration& w, const TKEL_Viewport& vp, const TKEL_WarpEditorContent& content);
  // The mesh uploaded last, drawn with the texture (0: untextured) in the colour.
  void DrawMesh(uint32_t texture, int mode, const float* rgba, const float* matrix, bool wireframe,
                bool nearest = false);

  uint32_t program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0, meshVbo_ = 0;
  uint32_t grips_[3] = {};  // square, round, cross
  uint32_t samplers_[2] = {};  // linear, nearest; clamped
  uint32_t overlayTexture_ = 0, overlayFramebuffer_ = 0, overlayWidth_ = 0, overlayHeight_ = 0;
  std::vector<float> overlayDrawn_;  // what the overlay target holds: redrawn when it changes
  int32_t meshIndices_ = 0;
  int32_t uMatrix_ = -1, uColour_ = -1, uTextured_ = -1;
  int32_t lastCurveVertices_ = 0;
};
