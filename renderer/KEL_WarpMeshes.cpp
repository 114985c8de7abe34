/*
 * Turns a warp's settings into matrices and GL buffers and draws a head's picture through them. A
 * frame calls Prepare and hands the record it returns to Draw on the same thread. Prepare finds or
 * makes the record and compares its stored versions with the warp's, so unchanged warps cost no
 * upload. The transform functions feed the record, and ProjectWarpPoint repeats Draw's matrix
 * product on the CPU. Forgotten warps wait in a queue until Prepare or FreeAll runs.
 */
#include "renderer/KEL_WarpMeshes.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>

#include "platform/RenderDevice.h"

namespace {

constexpr float kWarpDegree = std::numbers::pi_v<float> / 180;
constexpr float kWarpFieldOfView = 0.4886921905584123f;  // 28 degrees
constexpr float kWarpNear = 0.1f, kWarpFar = 100.0f;

const char* const kWarpVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 tex0;
layout(location = 2) in vec2 tex1;
layout(location = 3) in vec2 tex2;
layout(location = 4) in vec2 tex3;
layout(location = 5) in vec2 tex4;
layout(location = 6) in vec2 tex5;
uniform mat4 worldViewProjection;  // row vectors, uploaded as they are
uniform vec2 pixel;                // one pixel of the viewport in clip units / 2
out vec2 t0, t1, t2, t3, t4, t5;
void main() {
  vec4 p = worldViewProjection * vec4(position, 1.0);
  // Direct3D pixel centres, rows counted down from the top as the targets keep them, and
  // depth 0..1 turned into GL's -1..1.
  gl_Position = vec4(p.x + p.w * pixel.x, -p.y + p.w * pixel.y, 2.0 * p.z - p.w, p.w);
  t0 = tex0; t1 = tex1; t2 = tex2; t3 = tex3; t4 = tex4; t5 = tex5;
})";

// Each ramp multiplies all four channels, so where two ramps of 0.5 overlap, 0.25 remains. The
// overlay is mixed in after the ramps and touches only the colour: the ramps do not dim it, and
// the alpha stays as they left it.
const char* const kWarpFragment = R"(#version 330 core
uniform sampler2D picture;
uniform sampler2D mask0, mask1, mask2, mask3;
uniform sampler2D overlay;
uniform int maskBits;  // the stages with a ramp
uniform int useOverlay;
in vec2 t0, t1, t2, t3, t4, t5;
out vec4 result;
void main() {
  // The head's picture, opaque; each ramp lays its opacity of black over it.
  vec4 c = vec4(texture(picture, t0).rgb, 1.0);
  if ((maskBits & 1) != 0) c *= vec4(1.0) - texture(mask0, t1);
  if ((maskBits & 2) != 0) c *= vec4(1.0) - texture(mask1, t2);
  if ((maskBits & 4) != 0) c *= vec4(1.0) - texture(mask2, t3);
  if ((maskBits & 8) != 0) c *= vec4(1.0) - texture(mask3, t4);
  if (useOverlay != 0) {
    // The layer is cleared to transparent black, so adding it signed would darken the
    // whole head; it lies over the picture by its opacity, as over an unwarped head.
    vec4 o = texture(overlay, t5);
    c.rgb = o.rgb * o.a + c.rgb * (1.0 - o.a);
  }
  result = c;
})";

// Texture 0 unbinds the unit and returns early, since the parameters would otherwise go to GL's
// default texture. The filter and wrap modes are stored in the texture object itself and outlast
// the draw.
void BindLinearClamped(GLenum unit, uint32_t texture) {
  glActiveTexture(unit);
  glBindTexture(GL_TEXTURE_2D, texture);
  if (!texture) return;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// R acts before M: M := R x M.
void Before(TMatrix4& m, const TMatrix4& r) { MatrixMultiply(m, m, r); }

}  // namespace

namespace {

// Tilts the surface about one of its edges instead of its middle. A Warp_KeyStoneY of 10 puts the
// pivot at x = 0.5 and turns by -10 degrees, so with the other angles at 0 the edge x = 0.5 stays
// where it is. The matrix is built back to front: the last factor added is the first to act on a
// point.
void KeystoneWorld(const TKEL_WarpConfiguration& w, TMatrix4& world) {
  const float vx = w.Warp_KeyStoneY > 0 ? 0.5f : w.Warp_KeyStoneY < 0 ? -0.5f : 0.0f;
  const float vy = w.Warp_KeyStoneX > 0 ? -0.5f : w.Warp_KeyStoneX < 0 ? 0.5f : 0.0f;
  TMatrix4 r;
  MatrixTranslation(world, vx, vy, 0);
  if (w.Warp_KeyStoneY != 0) {
    MatrixRotationY(r, -w.Warp_KeyStoneY * kWarpDegree);
    Before(world, r);
  }
  if (w.Warp_KeyStoneX != 0) {
    MatrixRotationX(r, -w.Warp_KeyStoneX * kWarpDegree);
    Before(world, r);
  }
  // Moves the pivot to the origin ahead of the tilts; the translation the matrix started with
  // moves it back after them.
  if (vx != 0 || vy != 0) {
    MatrixTranslation(r, -vx, -vy, 0);
    Before(world, r);
  }
  // Added last, so it acts first: the turn about Z is around the surface's own origin, whatever
  // pivot the tilts use.
  if (w.Warp_KeyStoneZ != 0) {
    MatrixRotationZ(r, w.Warp_KeyStoneZ * kWarpDegree);
    Before(world, r);
  }
}

// Callers give X before Y, but the call below passes Y before X for both pairs. All are floats, so
// a mix-up would compile without complaint.
void WarpProjection(TMatrix4& out, float zoomX, float zoomY, float shiftX, float shiftY) {
  MatrixPerspectiveFovOffCenter(out, shiftY, shiftX, zoomY, zoomX, 1, kWarpFieldOfView, kWarpFar, kWarpNear);
}

}  // namespace

void ComputeWarpOutputTransforms(const TKEL_WarpConfiguration& w, TKEL_WarpTransforms& out) {
  KeystoneWorld(w, out.World);
  MatrixLookAtWithRoll(out.View, {0, -0.0f, -2.005f}, {0, -0.0f, 0}, {0, 1, 0}, 0);
  float zoomX, zoomY;
  // Stretch only ever enlarges the zoom value of one axis: zoom 1 with stretch 0.2 gives 1.2 by 1,
  // with stretch -0.2 it gives 1 by 1.2.
  if (w.Warp_Stretch >= 0) {
    zoomX = w.Warp_Zoom + w.Warp_Stretch;
    zoomY = w.Warp_Zoom;
  } else {
    zoomX = w.Warp_Zoom;
    zoomY = w.Warp_Zoom - w.Warp_Stretch;
  }
  // The pan is multiplied by its axis's zoom, so it is measured on the surface and grows with the
  // picture.
  WarpProjection(out.Projection, zoomX, zoomY, w.Warp_PanX * zoomX, w.Warp_PanY * zoomY);
}

void ComputeWarpEditorTransforms(TKEL_WarpConfiguration& w, TKEL_WarpEditorTransforms& out) {
  const bool warpView = w.PreviewWarpView, editorView = w.PreviewEditorView;
  out.World = IdentityMatrix;
  if (warpView) KeystoneWorld(w, out.World);
  // Zooms of 0 would collapse the view.
  if (warpView) {
    // Zero counts as positive: 0 and 0.05 become 0.1, while -0.05 becomes -0.1, so a mirrored
    // picture stays mirrored. This has to run before z is read below, where it also serves as a
    // divisor.
    if (w.Warp_Zoom >= 0 && w.Warp_Zoom < 0.1f) w.Warp_Zoom = 0.1f;
    if (w.Warp_Zoom > -0.1f && w.Warp_Zoom < 0) w.Warp_Zoom = -0.1f;
  }
  if (editorView) {
    if (w.ViewZoom >= 0 && w.ViewZoom < 0.0001f) w.ViewZoom = 0.0001f;
    if (w.ViewZoom > -0.0001f && w.ViewZoom < 0) w.ViewZoom = -0.0001f;
  }
  MatrixLookAtWithRoll(out.View, {0.0001f, -0.0001f, -2.005f}, {0.0001f, -0.0001f, 0}, {0, 1, 0}, 0);
  const float ez = w.ViewZoom, z = w.Warp_Zoom, st = w.Warp_Stretch;
  if (editorView)
    WarpProjection(out.BaseProjection, 0.9f * ez, 0.9f * ez, w.ViewPanX * 0.9f * ez, w.ViewPanY * 0.9f * ez);
  else
    WarpProjection(out.BaseProjection, 0.9f, 0.9f, 0, 0);
  float zx = 0.9f, zy = 0.9f, px = 0, py = 0, cx = 0, cy = 0;
  // The zooms multiply, but the editor's pan is scaled by the editor's zoom alone. With z 1, st
  // 0.5, ez 2, Warp_PanX 0.1 and ViewPanX 0.2, zx is 2.7, px is 0.63 and cx is 0.2333, which is px
  // / zx. The correction equals shift over zoom in the other branches too; keep that when changing
  // one.
  if (warpView && editorView) {
    if (st >= 0) {
      zx = 0.9f * (z + st) * ez;
      zy = 0.9f * z * ez;
      px = 0.9f * ((z + st) * w.Warp_PanX * ez + ez * w.ViewPanX);
      py = 0.9f * (w.Warp_PanY * z * ez + ez * w.ViewPanY);
      cx = w.ViewPanX / (z + st) + w.Warp_PanX;
      cy = w.ViewPanY / z + w.Warp_PanY;
    } else {
      zx = 0.9f * z * ez;
      zy = 0.9f * (z - st) * ez;
      px = 0.9f * (w.Warp_PanX * z * ez + ez * w.ViewPanX);
      py = 0.9f * ((z - st) * w.Warp_PanY * ez + ez * w.ViewPanY);
      cx = w.ViewPanX / z + w.Warp_PanX;
      cy = w.ViewPanY / (z - st) + w.Warp_PanY;
    }
  } else if (warpView) {
    zx = st < 0 ? 0.9f * z : 0.9f * (z + st);
    zy = st < 0 ? 0.9f * (z - st) : 0.9f * z;
    px = w.Warp_PanX * zx;
    py = w.Warp_PanY * zy;
    cx = w.Warp_PanX;
    cy = w.Warp_PanY;
  } else if (editorView) {
    zx = zy = 0.9f * ez;
    px = w.ViewPanX * zx;
    py = w.ViewPanY * zy;
    cx = w.ViewPanX;
    cy = w.ViewPanY;
  }
  WarpProjection(out.Projection, zx, zy, px, py);
  out.MouseCorrection[0] = cx;
  out.MouseCorrection[1] = cy;
  out.ProjectionShift[0] = px;
  out.ProjectionShift[1] = py;
}

void ProjectWarpPoint(const TKEL_WarpTransforms& t, const TKEL_Vector3f& p, const TKEL_Viewport& vp, float& x,
                      float& y) {
  // MatrixMultiply's last operand acts first on a point: world, then view, then projection, the
  // same order as in Draw.
  TMatrix4 wv, wvp;
  MatrixMultiply(wv, t.View, t.World);
  MatrixMultiply(wvp, t.Projection, wv);
  float c[4];
  for (int j = 0; j < 4; ++j) c[j] = p.x * wvp[0][j] + p.y * wvp[1][j] + p.z * wvp[2][j] + wvp[3][j];
  // A w of 0 is replaced by 1 to avoid the division by zero. Nothing is clipped, so a point
  // outside the view yields pixels outside the viewport.
  const float w = c[3] != 0 ? c[3] : 1.0f;
  x = vp.X + (c[0] / w + 1) / 2 * vp.Width;
  // Y is flipped because rows count down: 1 in clip space lands on vp.Y, -1 on vp.Y + vp.Height.
  y = vp.Y + (1 - c[1] / w) / 2 * vp.Height;
}

bool TKEL_WarpMeshes::EnsureProgram(int32_t generation) {
  if (program_ && programGeneration_ == generation) return true;
  // A program of an older device died with its contexts.
  if (program_ && programGeneration_ != generation) {
    program_ = 0;
    --liveNames_;
  }
  const GLuint program = platform::LinkGLProgram(kWarpVertex, kWarpFragment);
  if (!program) return false;
  program_ = program;
  ++liveNames_;
  programGeneration_ = generation;
  uMatrix_ = glGetUniformLocation(program, "worldViewProjection");
  uPixel_ = glGetUniformLocation(program, "pixel");
  uMaskCount_ = glGetUniformLocation(program, "maskBits");
  uOverlay_ = glGetUniformLocation(program, "useOverlay");
  glUseProgram(program);
  const char* samplers[] = {"picture", "mask0", "mask1", "mask2", "mask3", "overlay"};
  // Sampler i reads texture unit i, the layout Draw binds to: picture 0, ramps 1 to 4, overlay 5.
  // The program keeps these values, so they are set once per link, while it is in use.
  for (int i = 0; i < 6; ++i) glUniform1i(glGetUniformLocation(program, samplers[i]), i);
  glUseProgram(0);
  return true;
}

void TKEL_WarpMeshes::Release(TKEL_WarpMeshRecord& r) {
  // Arrays of another thread's context cannot be reached from here; they go with it.
  if (r.VertexArray && r.Thread == std::this_thread::get_id()) glDeleteVertexArrays(1, &r.VertexArray);
  if (r.VertexBuffer) glDeleteBuffers(1, &r.VertexBuffer);
  if (r.IndexBuffer) glDeleteBuffers(1, &r.IndexBuffer);
  // The count also drops for a vertex array left to its own thread's context. Names that are
  // already 0 count nothing, so releasing an empty record changes nothing.
  liveNames_ -= (r.VertexArray ? 1 : 0) + (r.VertexBuffer ? 1 : 0) + (r.IndexBuffer ? 1 : 0);
  r.VertexArray = r.VertexBuffer = r.IndexBuffer = 0;
  r.IndexCount = 0;
}

// Unlike Prepare, this does not fold negative heads into -1, so a search for head -2 finds
// nothing.
const TKEL_WarpMeshRecord* TKEL_WarpMeshes::Find(uint64_t configuration, int32_t head, bool forEditor) const {
  for (const auto& r : records_)
    if (r->Configuration == configuration && r->Head == head && r->ForEditor == forEditor) return r.get();
  return nullptr;
}

// Makes no GL call; the names are deleted later, from Prepare or FreeAll.
void TKEL_WarpMeshes::Forget(uint64_t configuration) { forgotten_.push_back(configuration); }

void TKEL_WarpMeshes::DropForgotten() {
  if (forgotten_.empty()) return;
  std::erase_if(records_, [&](const std::unique_ptr<TKEL_WarpMeshRecord>& r) {
    if (std::find(forgotten_.begin(), forgotten_.end(), r->Configuration) == forgotten_.end()) return false;
    // The record has no destructor that frees GL names, so they must be released before it is
    // erased.
    Release(*r);
    return true;
  });
  forgotten_.clear();
}

void TKEL_WarpMeshes::FreeAll(bool contextCurrent) {
  if (contextCurrent) {
    for (auto& r : records_) Release(*r);
    if (program_) glDeleteProgram(program_);
  }
  records_.clear();
  forgotten_.clear();
  program_ = 0;
  programGeneration_ = -1;
  // Whatever a dead context held went with it.
  liveNames_ = 0;
}

TKEL_WarpMeshRecord* TKEL_WarpMeshes::Prepare(TKEL_WarpConfiguration& warp, int32_t head, bool forEditor,
                                              int32_t generation, const TKEL_WarpOutputBorder& border,
                                              const TKEL_SoftedgeCoordInputs* softedge) {
  DropForgotten();
  const auto self = std::this_thread::get_id();
  // All negative heads share one record.
  if (head < 0) head = -1;
  TKEL_WarpMeshRecord* rec = nullptr;
  for (auto& r : records_)
    if (r->Configuration == warp.Serial() && r->Head == head && r->ForEditor == forEditor && r->Thread == self) {
      rec = r.get();
      break;
    }
  if (!rec) {
    records_.push_back(std::make_unique<TKEL_WarpMeshRecord>());
    rec = records_.back().get();
    rec->Configuration = warp.Serial();
    rec->Head = head;
    rec->ForEditor = forEditor;
    rec->Thread = self;
  }
  // A record of an older device holds names that died with it.
  if (rec->Generation != generation) {
    rec->VertexArray = rec->VertexBuffer = rec->IndexBuffer = 0;
    rec->GeometryVersion = 0;
    rec->Generation = generation;
  }
  // The buffer test also catches new records, those of an older device and those released after an
  // error, whatever the version numbers say.
  const bool rebuilt = rec->GeometryVersion != warp.GeometryVersion() || !rec->VertexBuffer;
  const bool viewStale = rec->ViewVersion != warp.ViewVersion();
  rec->Rebuilt = rebuilt;
  // Takes off an error flag left by earlier GL work, which would otherwise fail the check at the
  // end.
  glGetError();
  if (rebuilt) {
    Release(*rec);
    warp.UpdateControlVectors(border);
    std::vector<uint32_t> indices;
    warp.BuildMesh(rec->Vertices, indices, forEditor, border);
    glGenVertexArrays(1, &rec->VertexArray);
    glGenBuffers(1, &rec->VertexBuffer);
    glGenBuffers(1, &rec->IndexBuffer);
    liveNames_ += 3;
    glBindVertexArray(rec->VertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, rec->VertexBuffer);
    // Has to follow BuildMesh, which fills the vertices, and precede the upload, so that the
    // buffer receives both together.
    if (softedge) warp.FillSoftedgeTexCoords(rec->Vertices, *softedge);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(rec->Vertices.size() * sizeof(TKEL_WarpVertex)),
                 rec->Vertices.data(), GL_STATIC_DRAW);
    // The vertex array records this binding, so it must be bound here and be unbound before the
    // index buffer is.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, rec->IndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TKEL_WarpVertex), nullptr);
    for (int k = 0; k < 6; ++k) {
      glEnableVertexAttribArray(static_cast<GLuint>(1 + k));
      glVertexAttribPointer(static_cast<GLuint>(1 + k), 2, GL_FLOAT, GL_FALSE, sizeof(TKEL_WarpVertex),
                            reinterpret_cast<const void*>(offsetof(TKEL_WarpVertex, Tex) + k * 2 * sizeof(float)));
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    rec->IndexCount = static_cast<int32_t>(indices.size());
    rec->GeometryVersion = warp.GeometryVersion();
    rec->HasSoftedge = softedge != nullptr;
    ++rec->Uploads;
  } else if (viewStale && softedge) {
    // Only the soft-edge sets change: written into the buffer in place.
    warp.FillSoftedgeTexCoords(rec->Vertices, *softedge);
    glBindBuffer(GL_ARRAY_BUFFER, rec->VertexBuffer);
    auto* mapped = static_cast<uint8_t*>(glMapBufferRange(
        GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(rec->Vertices.size() * sizeof(TKEL_WarpVertex)), GL_MAP_WRITE_BIT));
    if (mapped) {
      // Skips Tex[0]; the 8 floats copied per vertex are Tex[1] to Tex[4], the four ramps' sets.
      // Positions, Tex[0] and Tex[5] keep their uploaded values, since the mapping does not
      // invalidate the buffer.
      constexpr size_t at = offsetof(TKEL_WarpVertex, Tex) + 2 * sizeof(float);
      for (size_t i = 0; i < rec->Vertices.size(); ++i)
        std::memcpy(mapped + i * sizeof(TKEL_WarpVertex) + at, &rec->Vertices[i].Tex[1][0], 8 * sizeof(float));
      glUnmapBuffer(GL_ARRAY_BUFFER);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    rec->HasSoftedge = true;
    ++rec->SoftedgeUploads;
  }
  // Zoom, pan and keystone live in matrices, so a view change without soft edges recomputes these
  // and uploads nothing.
  if (rebuilt || viewStale) {
    ComputeWarpOutputTransforms(warp, rec->Transforms);
    if (forEditor) ComputeWarpEditorTransforms(warp, rec->Editor);
    rec->ViewVersion = warp.ViewVersion();
  }
  // The switch marks nothing stale: it is read at every frame.
  rec->UseDepthBuffer = warp.UseDepthBuffer;
  if (glGetError() != GL_NO_ERROR) {
    // The record stays in the list with no names and version 0, so the next Prepare tries a full
    // rebuild. A failed mapping above raises a GL error and ends here as well.
    Release(*rec);
    rec->GeometryVersion = 0;
    return nullptr;
  }
  return rec;
}

bool TKEL_WarpMeshes::Draw(const TKEL_WarpMeshRecord& r, const TKEL_WarpDrawInputs& in) {
  // Vertex arrays are not shared between contexts, hence the thread check.
  if (!r.VertexArray || r.Thread != std::this_thread::get_id() || !EnsureProgram(r.Generation)) return false;
  GLint saved[4];
  glGetIntegerv(GL_VIEWPORT, saved);
  glViewport(static_cast<GLint>(in.Viewport.X), static_cast<GLint>(in.Viewport.Y),
             static_cast<GLsizei>(in.Viewport.Width), static_cast<GLsizei>(in.Viewport.Height));
  glDisable(GL_CULL_FACE);
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // Colours arrive already multiplied by their alpha. A ramp value of 0.25 in all channels leaves
  // 0.75 of the picture and lets 0.25 of the target through.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  if (r.UseDepthBuffer) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  TMatrix4 wv, wvp;
  // Uses the output transforms for editor records too; their Editor matrices are not read here.
  MatrixMultiply(wv, r.Transforms.View, r.Transforms.World);
  MatrixMultiply(wvp, r.Transforms.Projection, wv);
  glUseProgram(program_);
  // Untransposed on purpose: GL reads the rows as columns, so matrix times vector in the shader
  // equals the row vector times this matrix.
  glUniformMatrix4fv(uMatrix_, 1, GL_FALSE, &wvp[0][0]);
  glUniform2f(uPixel_, 1.0f / std::max(1u, in.Viewport.Width), 1.0f / std::max(1u, in.Viewport.Height));
  const int32_t masks = r.HasSoftedge ? std::clamp(in.MaskCount, 0, 4) : 0;
  int32_t bits = 0;
  // A missing ramp leaves a gap without shifting the others: masks 7, 0, 9 with a count of 3 give
  // bits 5, stages 0 and 2.
  for (int k = 0; k < masks; ++k) bits |= in.Masks[k] ? 1 << k : 0;
  glUniform1i(uMaskCount_, bits);
  glUniform1i(uOverlay_, in.Overlay ? 1 : 0);
  BindLinearClamped(GL_TEXTURE0, in.Picture);
  for (int k = 0; k < 4; ++k) BindLinearClamped(GL_TEXTURE1 + static_cast<GLenum>(k), k < masks ? in.Masks[k] : 0);
  BindLinearClamped(GL_TEXTURE5, in.Overlay);
  glBindVertexArray(r.VertexArray);
  glDrawElements(GL_TRIANGLES, r.IndexCount, GL_UNSIGNED_INT, nullptr);
  glBindVertexArray(0);
  // Counts down so that unit 0 is the active one afterwards.
  for (int k = 5; k >= 0; --k) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(k));
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glUseProgram(0);
  glDisable(GL_DEPTH_TEST);
  glViewport(saved[0], saved[1], saved[2], saved[3]);
  return glGetError() == GL_NO_ERROR;
}
