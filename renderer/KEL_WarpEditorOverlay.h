#pragma once
// The warp editor's view drawn with GL into the bound target (an editor panel's): the
// output square as the warp view shows it and the unwarped one, the highlighted soft edge,
// the mesh as a wireframe, the tangent lines, and the grips, each a 16-pixel picture tinted
// by its part's state.
//
// Threads: the editor's thread, inside the panel's BeginScene and EndSceneAndPresent
// (device lock held). The GL names belong to that thread's context; Free deletes them.
#include <cstdint>
#include <vector>

#include "output/warp/KEL_WarpConfiguration.h"
#include "renderer/KEL_HeadLayout.h"

class TKEL_WarpEditorOverlay {
 public:
  TKEL_WarpEditorOverlay() = default;
  ~TKEL_WarpEditorOverlay() = default;
  TKEL_WarpEditorOverlay(const TKEL_WarpEditorOverlay&) = delete;
  TKEL_WarpEditorOverlay& operator=(const TKEL_WarpEditorOverlay&) = delete;

  // False when GL refused the program or a buffer.
  bool Draw(TKEL_WarpConfiguration& w, const TKEL_Viewport& viewport);
  // Every GL name, in the context that made them.
  void Free();
  // Program, buffers, vertex array and grip textures held.
  int32_t LiveNames() const;

 private:
  bool Ensure();
  void Lines(const std::vector<float>& xyz, uint32_t mode, const float* rgba, const float* matrix);

  uint32_t program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0;
  uint32_t grips_[3] = {};  // square, round, cross
  int32_t uMatrix_ = -1, uColour_ = -1, uTextured_ = -1;
};
