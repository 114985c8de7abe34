/*
 * Draws one image object for the head being rendered. Draw takes the object's lock, picks the
 * stage textures and the effect, records the states again if something changed, applies them and
 * runs the effect's passes, with the object's geometry as pass 0. Vertices stay in CPU memory and
 * are streamed by TKEL_ImageDrawPipeline through one buffer, so Bind has to come before
 * DrawTriangles. Fixed-function values sit in a TKEL_FixedFunctionState on the caller's stack,
 * which the effect is given by address and told about when it changes in mid-pass. Framebuffers
 * and vertex arrays belong to a single GL context, so both are tracked by context. The warm-up
 * functions repeat the same state setup on a tiny offscreen target to get programs compiled early.
 */
#include "renderer/KEL_D3D_Image_Draw.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "renderer/KEL_D3D_Image.h"
#include "renderer/KEL_D3D_Image_Effect.h"
#include "renderer/KEL_D3D_Image_Modifiers.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/effects/KEL_RendererEffects.h"
#include "renderer/KEL_HeadCamera.h"
#include "renderer/KEL_SurfaceFont.h"
#include "renderer/effects/KEL_EffectCompiler.h"
#include "renderer/effects/KEL_GLEffect.h"
#include "renderer/effects/KEL_ShaderRendering_Effect.h"

namespace {

// Stride of the stream. The attribute offsets in SetImageVertexLayout (0, 12, 24, 32, 40) are
// written out by hand, so a change to the vertex struct has to be made there too.
constexpr GLsizei kVertexBytes = sizeof(TKEL_D3D_Vertex);

// Flattens row by row: element (r, c) lands at 4 * r + c. Vectors are rows here (see
// ProcessVertex), so a translation, held in row 3, ends up at indices 12 to 14.
void CopyMatrix16(float (&out)[16], const TMatrix4& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[4 * r + c] = m[static_cast<size_t>(r)][static_cast<size_t>(c)];
}

// Combines two Direct3D filter settings into GL's one. MinFilter 3 with MipFilter 2 gives
// GL_LINEAR_MIPMAP_LINEAR, MinFilter 1 with MipFilter 1 gives GL_NEAREST_MIPMAP_NEAREST, and
// without mips the MipFilter is ignored.
GLint MinFilterOf(const TKEL_ObjectSamplerState& s, bool hasMips) {
  const bool linear = s.MinFilter >= 2;  // LINEAR and ANISOTROPIC
  if (!hasMips || s.MipFilter == 0) return linear ? GL_LINEAR : GL_NEAREST;
  if (s.MipFilter == 1) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

// A single-level texture under a mip filter would be incomplete on GL (black); Direct3D
// samples its one level.
bool TextureHasMips(GLuint texture) {
  if (!texture) return false;
  // The level query works on the bound texture, so this replaces whatever the active unit held and
  // leaves it replaced. Callers bind the unit's real texture afterwards or have just bound this
  // same one.
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint width = 0;
  // Level 1 reports a width of 0 when it was never specified, which is the whole test; deeper
  // levels are not looked at.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &width);
  return width > 0;
}

// Leaves the stage's unit active, which later calls such as TextureHasMips work on. Texture 0 is a
// valid request to empty the unit and returns true; false means a nonzero name that GL no longer
// knows, and Draw answers that with a reload.
bool BindStageTexture(int stage, GLuint texture) {
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
  if (texture && !glIsTexture(texture)) {
    glBindTexture(GL_TEXTURE_2D, 0);
    return false;
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  return true;
}

// A grid's tiles as the layers of one array, on the unit the stages' programs take it from.
bool BindTileLayers(GLuint texture) {
  // The array has a unit of its own because a plain 2D sampler and an array sampler in one program
  // may not read from the same unit.
  glActiveTexture(GL_TEXTURE0 + kFixedFunctionLayersUnit);
  const bool ok = !texture || glIsTexture(texture);
  glBindTexture(GL_TEXTURE_2D_ARRAY, ok ? texture : 0);
  // Goes back to unit 0, unlike BindStageTexture, so that plain 2D binds that follow do not land
  // on the layers' unit.
  glActiveTexture(GL_TEXTURE0);
  return ok;
}

// Turns the recorded Direct3D-style states into GL state. The blend and depth functions are set
// even while their tests are off, so nothing depends on what the object before left behind.
void ApplyPipelineStates(const TKEL_ObjectStateBlock& b) {
  b.AlphaBlendEnable ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
  glBlendFunc(BlendFactor(static_cast<long>(b.SourceBlend)), BlendFactor(static_cast<long>(b.DestBlend)));
  b.ZEnable ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
  glDepthFunc(CompareFunc(static_cast<long>(b.ZFunc)));
  glDepthMask(b.ZWriteEnable ? GL_TRUE : GL_FALSE);
  // A FillMode outside these three keeps the polygon mode that is already set; Draw puts it back
  // to fill when the object is done.
  if (b.FillMode == kFillPoint) glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
  if (b.FillMode == kFillWireframe) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  if (b.FillMode == kFillSolid) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  // Both faces are drawn whatever the winding of the triangles.
  glDisable(GL_CULL_FACE);
}

// Works on the framebuffer currently bound. A renderbuffer of 0 means a target without depth.
void AttachDepth(GLuint renderbuffer) {
  if (!renderbuffer) return;
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  GLint stencil = 0;
  // The attachment point follows the format: a buffer with stencil bits goes on the combined point
  // so that its stencil part is attached as well, a pure depth buffer on the depth point.
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_STENCIL_SIZE, &stencil);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, stencil > 0 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                            GL_RENDERBUFFER, renderbuffer);
}

// Rewrites the sampler's parameters in full, because one sampler object serves a stage for one
// image after another and would otherwise carry over the previous image's values.
void SetSamplerParameters(GLuint so, const TKEL_ObjectSamplerState& s, bool hasMips, bool anisotropic) {
  glSamplerParameteri(so, GL_TEXTURE_MIN_FILTER, MinFilterOf(s, hasMips));
  glSamplerParameteri(so, GL_TEXTURE_MAG_FILTER, s.MagFilter >= 2 ? GL_LINEAR : GL_NEAREST);
  glSamplerParameterf(so, GL_TEXTURE_LOD_BIAS, s.MipLODBias);
  glSamplerParameteri(so, GL_TEXTURE_WRAP_S, AddressMode(static_cast<long>(s.AddressU)));
  glSamplerParameteri(so, GL_TEXTURE_WRAP_T, AddressMode(static_cast<long>(s.AddressV)));
  // Texels outside a border-addressed texture read as transparent black.
  const float border[4] = {0, 0, 0, 0};
  glSamplerParameterfv(so, GL_TEXTURE_BORDER_COLOR, border);
  // The parameter is an invalid enum without anisotropy support, hence the flag. Filter value 3
  // asks for anisotropy; the other values put it back to 1, and the lower bound of 1 is needed
  // because GL rejects smaller values.
  if (anisotropic)
    glSamplerParameterf(so, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                        s.MinFilter == 3 || s.MagFilter == 3 ? static_cast<float>(std::max(1, s.MaxAnisotropy)) : 1.0f);
}

// Device addresses run from 0 to 299. Addresses from the status are checked with this before they
// go to env.Devices.
bool IsValidAddress(int32_t address) { return address >= 0 && address <= 299; }

// The head pass's framebuffer and viewport while an object draws into a render target;
// put back when the draw ends.
struct TRedirect {
  // Stays false until Begin has run, so the destructor leaves the head's framebuffer and viewport
  // alone for an object that draws straight to the head.
  bool Active = false;
  GLint Framebuffer = 0;
  GLint Viewport[4] = {0, 0, 0, 0};
  void Begin(GLuint framebuffer, int32_t width, int32_t height) {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &Framebuffer);
    glGetIntegerv(GL_VIEWPORT, Viewport);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    Active = true;
  }
  // Restoring in the destructor covers the early returns of Draw that come after the redirection,
  // for instance when the object's effect has no usable technique.
  ~TRedirect() {
    if (!Active) return;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(Framebuffer));
    glViewport(Viewport[0], Viewport[1], Viewport[2], Viewport[3]);
  }
};

// A point through world, view and projection: screen z and rhw, as the processed
// vertices of the depth-sorted mode give them.
void ProcessVertex(const TKEL_D3D_Vertex& v, const TMatrix4 (&m)[3], float& z, float& rhw) {
  // The point goes in with w = 1 as a row vector, so row 3 of each matrix adds its translation.
  // The matrices are applied in array order: world, view, projection.
  std::array<float, 4> p{v.x, v.y, v.z, 1};
  for (const TMatrix4& t : m) {
    std::array<float, 4> q{};
    for (size_t c = 0; c < 4; ++c) q[c] = p[0] * t[0][c] + p[1] * t[1][c] + p[2] * t[2][c] + p[3] * t[3][c];
    p = q;
  }
  // A w of 0 gives rhw 0 and so z 0, which the caller's test for z > 0 drops, instead of a
  // division by zero. A clip-space z of 3 with w 4 gives rhw 0.25 and z 0.75.
  rhw = p[3] != 0 ? 1 / p[3] : 0;
  z = p[2] * rhw;
}

// Indexed triangles as the stream takes them: a triangle with an index past the
// vertices is left out on its own.
void AppendIndexedTriangles(const std::vector<TKEL_D3D_Vertex>& vertices, const std::vector<uint32_t>& indices,
                            uint64_t first, uint64_t count, std::vector<TKEL_D3D_Vertex>& out) {
  // The range is cut to the indices that exist, so a subset reaching past the end yields the
  // triangles before it.
  const uint64_t end = std::min<uint64_t>(first + count, indices.size());
  // Only whole triangles are taken: 7 indices give two triangles and the seventh is dropped.
  for (uint64_t i = first; i + 3 <= end; i += 3) {
    const uint32_t* t = &indices[i];
    if (std::max({t[0], t[1], t[2]}) >= vertices.size()) continue;
    for (int j = 0; j < 3; ++j) out.push_back(vertices[t[j]]);
  }
}

// 3D text laid out in glyph units: each character's mesh with its matrix in the object
// (the pen position, then the scale that gives the text an extent of 1). The visit
// returns false to stop.
template <class TVisit>
void ForEachTextMesh(const TKEL_TextMeshes& meshes, const std::string& text, TVisit&& visit) {
  // Measured in glyph units: lines of cell increments, VerticalPadding high each.
  float width = 0, line = 0;
  // The text is walked twice: first to measure it, as centring needs the width and the line count,
  // then to place the glyphs. Both walks skip characters without a mesh, so the measured width
  // fits what is drawn.
  int32_t lines = 1;
  for (const char ch : text) {
    if (ch == '\n') {
      width = std::max(width, line);
      line = 0;
      ++lines;
    } else if (const TKEL_GlyphMesh* g = meshes.Glyph(static_cast<unsigned char>(ch))) {
      line += g->Metrics.CellIncX;
    }
  }
  // The last line has no newline behind it, so its width is taken into account here.
  width = std::max(width, line);
  const float padding = meshes.VerticalPadding;
  // The larger side is scaled to 1. A longest line of 1.2 on two lines with padding 1.0 gives an
  // extent of 2, so the scale is 0.5 and the first pen x is -0.6.
  const float extent = std::max(width, lines * padding);
  // Nothing measurable, such as an empty text with no padding, would otherwise divide by zero
  // below.
  if (extent <= 0) return;
  TMatrix4 scale, move, local;
  MatrixScaling(scale, 1 / extent, 1 / extent, 1 / extent);
  const float x0 = -width / 2;
  // Centres the block of lines vertically and moves the pen to the glyph origin. Two lines with
  // padding 1 and GlyphOriginY 0.2 start at 0.5 - 0.1 = 0.4, and the next line is at -0.6.
  float x = x0, y = (lines * padding - padding) / 2 - (padding - (1 - meshes.GlyphOriginY)) / 2;
  for (const char ch : text) {
    if (ch == '\n') {
      x = x0;
      y -= padding;
      continue;
    }
    const TKEL_GlyphMesh* g = meshes.Glyph(static_cast<unsigned char>(ch));
    if (!g) continue;
    MatrixTranslation(move, x, y, 0);
    // The pen offset is in glyph units, so it has to shrink together with the mesh; applied after
    // the scale it would spread the characters too far apart.
    MatrixMultiply(local, scale, move);
    x += g->Metrics.CellIncX;
    if (!visit(*g, local)) return;
  }
}

}  // namespace

// ---- TKEL_ImageDrawPipeline ----

TKEL_ImageDrawPipeline::TKEL_ImageDrawPipeline() = default;

// Needs a current context that shares objects with the one used in Create: the buffer, texture and
// samplers are shared objects, while a vertex array can be deleted only in the context that made
// it.
TKEL_ImageDrawPipeline::~TKEL_ImageDrawPipeline() {
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (white_) glDeleteTextures(1, &white_);
  // The other contexts' arrays go with their contexts.
  void* const context = eglGetCurrentContext();
  for (auto& [owner, vao] : vaos_)
    if (owner == context) glDeleteVertexArrays(1, &vao);
  if (samplers_[0]) glDeleteSamplers(static_cast<GLsizei>(samplers_.size()), samplers_.data());
}

// Builds the effect used when an image has none. Its single pass is empty, so what it draws is
// decided by the TKEL_FixedFunctionState set on it before Begin.
std::unique_ptr<TKEL_GLEffect> CreateStagesEffect(std::string& messages) {
  TKEL_EffectTranslation t;
  if (!TranslateEffect("technique FixedFunction { pass P0 { } }\n", "fixedfunction.fx", 0, t, messages)) return nullptr;
  std::unique_ptr<TKEL_GLEffect> effect = TKEL_GLEffect::Create(std::move(t), messages);
  // Selects the technique once here, so users of the effect can go straight to Begin. Null is
  // returned if creating the effect or selecting the technique fails.
  if (!effect || !effect->SetTechnique(effect->GetTechnique(0))) return nullptr;
  return effect;
}

// Needs a current GL context. False comes back when the built-in effect does not translate or
// compile, with the reason in messages, or when no vertex array could be made.
bool TKEL_ImageDrawPipeline::Create(std::string& messages) {
  fixed_ = CreateStagesEffect(messages);
  if (!fixed_) return false;
  glGenBuffers(1, &vbo_);
  glGenSamplers(static_cast<GLsizei>(samplers_.size()), samplers_.data());
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // Reserves the stream without contents; DrawTriangles fills it piece by piece.
  glBufferData(GL_ARRAY_BUFFER, kStreamVertices * kVertexBytes, nullptr, GL_STREAM_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Stands in where a mesh or a text has no texture: multiplying by white leaves the lit colour as
  // it is.
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glBindTexture(GL_TEXTURE_2D, 0);
  // Makes the vertex array for this context now. Other contexts get theirs on their first Bind.
  return VertexArrayOfCurrentContext() != 0;
}

namespace {

// The image vertex's attributes in the bound vertex array, from the bound buffer.
void SetImageVertexLayout() {
  // The pointer calls store the buffer bound to GL_ARRAY_BUFFER at that moment, so both the vertex
  // array and the buffer must be bound beforehand.
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kVertexBytes, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, kVertexBytes, reinterpret_cast<void*>(12));
  // The three pairs of texture coordinates go to attributes 2 to 4, at bytes 24, 32 and 40.
  for (GLuint i = 0; i < 3; ++i) {
    glEnableVertexAttribArray(2 + i);
    glVertexAttribPointer(2 + i, 2, GL_FLOAT, GL_FALSE, kVertexBytes, reinterpret_cast<void*>(24 + 8 * i));
  }
}

// A small offscreen target and one triangle in the image vertex layout, for draws that
// are only there to make the driver compile; all of it is deleted with it.
struct TWarmUpTarget {
  static constexpr GLsizei kSide = 4;
  GLuint Colour = 0, Depth = 0, Framebuffer = 0, Buffer = 0, Array = 0;
  bool Complete = false;
  // Leaves its framebuffer, buffer, vertex array and viewport bound, so a caller can issue
  // glDrawArrays right away. A depthFormat of 0 makes a target without depth, and samples 0 a
  // plain single-sampled one.
  TWarmUpTarget(GLenum colourFormat, GLenum depthFormat, GLsizei samples) {
    glGenRenderbuffers(1, &Colour);
    glBindRenderbuffer(GL_RENDERBUFFER, Colour);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, colourFormat, kSide, kSide);
    glGenFramebuffers(1, &Framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, Colour);
    if (depthFormat) {
      glGenRenderbuffers(1, &Depth);
      glBindRenderbuffer(GL_RENDERBUFFER, Depth);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depthFormat, kSide, kSide);
      AttachDepth(Depth);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    TKEL_D3D_Vertex triangle[3]{};
    // The corners are (0, 0), (1, 0) and (0, 1); the remaining fields stay zero.
    triangle[1].x = 1;
    triangle[2].y = 1;
    glGenBuffers(1, &Buffer);
    glBindBuffer(GL_ARRAY_BUFFER, Buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    glGenVertexArrays(1, &Array);
    glBindVertexArray(Array);
    SetImageVertexLayout();
    // Checked after the attachments are in place. Callers have to look at it, since drawing into
    // an incomplete framebuffer only raises an error.
    Complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glViewport(0, 0, kSide, kSide);
  }
  ~TWarmUpTarget() {
    glFinish();  // the compile happens here, on this thread
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteVertexArrays(1, &Array);
    glDeleteBuffers(1, &Buffer);
    glDeleteFramebuffers(1, &Framebuffer);
    const GLuint buffers[2] = {Colour, Depth};
    // Depth is still 0 for a target without depth; GL ignores that name.
    glDeleteRenderbuffers(2, buffers);
    // The loader's context goes on with its uploads and clears in plain states.
    glUseProgram(0);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glActiveTexture(GL_TEXTURE0);
    // A cube sampler refuses a plain texture: that error is this draw's alone.
    while (glGetError() != GL_NO_ERROR) {
    }
  }
};

}  // namespace

// Draws one triangle with each pass of each technique that can be begun, so that the driver builds
// the programs before a frame needs them. Binds its own target and leaves plain states behind, so
// it is not meant for the middle of a frame.
void WarmUpEffectPrograms(TKEL_GLEffect& effect) {
  // A target as the frame's (colour with depth and stencil), a mip-mapped texture as the
  // objects'.
  TWarmUpTarget target(GL_RGBA8, GL_DEPTH24_STENCIL8, 0);
  if (!target.Complete) return;
  constexpr GLsizei kSide = TWarmUpTarget::kSide;
  // Sized for the largest level; the smaller ones read only the beginning of it.
  const std::vector<uint8_t> white(kSide * kSide * 4, 255);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The levels go down to 1x1 (4, 2, 1), since a chain that stops earlier is incomplete under a
  // mip filter.
  for (GLint level = 0, side = kSide; side >= 1; ++level, side /= 2)
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  // The handles are counted up until a null one ends the list. The same texture is offered to each
  // parameter, whatever its type.
  for (uint32_t j = 0;; ++j) {
    const TKEL_GLEffect::THandle parameter = effect.GetParameter(j);
    if (!parameter) break;
    effect.SetTexture(effect.GetParameterName(parameter), texture);
  }
  for (uint32_t t = 0;; ++t) {
    const TKEL_GLEffect::THandle technique = effect.GetTechnique(t);
    if (!technique) break;
    uint32_t passes = 0;
    // A technique that cannot be set or begun is skipped; the others are still warmed up.
    if (!effect.SetTechnique(technique) || !effect.Begin(passes, 0)) continue;
    for (uint32_t p = 0; p < passes; ++p) {
      // EndPass belongs to a successful BeginPass, so a pass that fails to begin is left without
      // it.
      if (!effect.BeginPass(p)) continue;
      glDrawArrays(GL_TRIANGLES, 0, 3);
      effect.EndPass();
    }
    effect.End();
  }
  // Takes the texture out of the parameters before it is deleted, so the effect does not go on
  // holding the name of a dead texture.
  for (uint32_t j = 0;; ++j) {
    const TKEL_GLEffect::THandle parameter = effect.GetParameter(j);
    if (!parameter) break;
    effect.SetTexture(effect.GetParameterName(parameter), 0);
  }
  glDeleteTextures(1, &texture);
}

// Builds the program variant that an image with these states will need. It has to follow the state
// setup of RecordStatesIfChanged and ApplyDrawStates: a difference in what selects a variant would
// warm up a program that the real draw does not use.
void WarmUpImageDraw(const TKEL_ImageWarmUpDraw& d, TKEL_GLEffect& effect) {
  // A colour format of 0 falls back to GL_RGBA8, and a sample count of 1 counts as no
  // multisampling.
  TWarmUpTarget target(d.ColourFormat ? d.ColourFormat : GL_RGBA8, d.DepthFormat, d.Samples > 1 ? d.Samples : 0);
  if (!target.Complete) return;
  // The states as the drawing records them (no lights or fog: those are values of the
  // programs, not of their variants).
  const TKEL_DeviceParameterCaps caps = GLDeviceParameterCaps();
  TLumaGRID_ObjectDrawStatus st = d.Status;
  TKEL_ObjectStateInputs in;
  in.World = &IdentityMatrix;
  // Stage 0 is reported as textured even when its texture is 0, just as the real recording does.
  in.StageHasTexture = {true, d.Textures[1] != 0, d.Textures[2] != 0};
  in.MaxSimultaneousTextures = caps.MaxSimultaneousTextures;
  in.MaxAnisotropy = caps.MaxAnisotropy;
  in.ShaderCoordinates = d.ShaderCoordinates;
  TKEL_D3DMaterial material;
  TKEL_ObjectStateBlock block;
  RecordObjectStates(st, in, material, block);
  TKEL_FixedFunctionState ff = block.Fixed;
  ff.Stage0Layers = d.Layered;
  // At least 1, the same lower bound that ApplyDrawStates uses.
  ff.TileTriangles = std::max(1, d.TileTriangles);
  ApplyPipelineStates(block);
  // The stage textures and samplers bound as ApplyDrawStates and the geometry bind them.
  std::array<GLuint, 3> samplers{};
  glGenSamplers(3, samplers.data());
  for (int s = 0; s < block.StagesSet; ++s) {
    const size_t i = static_cast<size_t>(s);
    const bool layers = s == 0 && d.Layered;
    // The number of levels of a layered texture comes from the caller, because TextureHasMips
    // binds its argument as a plain 2D texture.
    const bool mips = layers ? d.ArrayLevels > 1 : TextureHasMips(d.Textures[i]);
    BindStageTexture(s, layers ? 0 : d.Textures[i]);
    SetSamplerParameters(samplers[i], block.Samplers[i], mips, caps.MaxAnisotropy > 1);
    glBindSampler(static_cast<GLuint>(s), samplers[i]);
  }
  if (d.Layered) {
    BindTileLayers(d.Textures[0]);
    // The layers are read on their own unit but filtered as stage 0 is, so that unit gets stage
    // 0's sampler too.
    glBindSampler(kFixedFunctionLayersUnit, samplers[0]);
  }
  for (int s = block.StagesSet; s < 3; ++s) BindStageTexture(s, 0);
  // Pass 0 through the pass's program, then through the one made for this state.
  effect.SetFixedFunctionState(&ff);
  for (const auto made : {TKEL_GLEffect::TStatePrograms::None, TKEL_GLEffect::TStatePrograms::AtOnce}) {
    effect.SetStatePrograms(made);
    uint32_t passes = 0;
    // Leaves the loop instead of returning, so the state pointer, bindings and samplers below are
    // still cleaned up.
    if (!effect.Begin(passes, 0)) break;
    if (passes > 0 && effect.BeginPass(0)) {
      // Stage 0's texture goes on after the pass's own textures, as the geometry binds it.
      if (!d.Layered) BindStageTexture(0, d.Textures[0]);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      effect.EndPass();
    }
    effect.End();
  }
  // ff lives on this stack frame, so the effect has to let go of it before the function returns.
  effect.SetFixedFunctionState(nullptr);
  // Counting down makes unit 0 the active one at the end.
  for (int s = 2; s >= 0; --s) {
    BindStageTexture(s, 0);
    glBindSampler(static_cast<GLuint>(s), 0);
  }
  if (d.Layered) {
    BindTileLayers(0);
    glBindSampler(kFixedFunctionLayersUnit, 0);
  }
  glDeleteSamplers(3, samplers.data());
}

// Vertex arrays are not shared between contexts, the buffer is. The first call in a context makes
// an array there, later calls find it by its context pointer. 0 is returned only if GL gave no
// name.
uint32_t TKEL_ImageDrawPipeline::VertexArrayOfCurrentContext() {
  void* const context = eglGetCurrentContext();
  for (const auto& [owner, vao] : vaos_)
    if (owner == context) return vao;
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  vaos_.emplace_back(context, vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // The new array takes its layout and the stream buffer in one go; from then on binding the array
  // brings both back for drawing.
  glBindVertexArray(vao);
  SetImageVertexLayout();
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return vao;
}

// The buffer is bound on its own as well: GL_ARRAY_BUFFER is not part of the vertex array's state,
// and DrawTriangles maps whatever is bound there.
void TKEL_ImageDrawPipeline::Bind() {
  glBindVertexArray(VertexArrayOfCurrentContext());
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
}

// A bound sampler object overrides the filter and wrap settings of the texture on its unit, so one
// left behind would change later drawing by other code.
void TKEL_ImageDrawPipeline::Unbind() {
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  for (GLuint i = 0; i < samplers_.size(); ++i) glBindSampler(i, 0);
  glBindSampler(kFixedFunctionLayersUnit, 0);
}

// Puts a stage's sampler on a second unit without copying it, so a later SetSampler for the stage
// changes both.
void TKEL_ImageDrawPipeline::ShareSampler(int stage, int unit) {
  glBindSampler(static_cast<GLuint>(unit), samplers_[static_cast<size_t>(stage)]);
}

// The stage is both the index of the sampler and its texture unit. Stage 3 is used too, for the
// result of pass 0.
void TKEL_ImageDrawPipeline::SetSampler(int stage, const TKEL_ObjectSamplerState& s, bool hasMips,
                                        bool anisotropic) {
  const GLuint so = samplers_[static_cast<size_t>(stage)];
  SetSamplerParameters(so, s, hasMips, anisotropic);
  glBindSampler(static_cast<GLuint>(stage), so);
}

// Streams the vertices through the buffer in chunks with one draw call for each. Needs Bind first,
// and leaves startVertex_ behind the last chunk, so the next call goes on from there. A count of 0
// draws nothing.
void TKEL_ImageDrawPipeline::DrawTriangles(const TKEL_D3D_Vertex* vertices, int32_t count, uint32_t mode,
                                           const TChunkStart& chunkStart) {
  int32_t done = 0;
  while (done < count) {
    // Longer input is cut at kStreamVertices, so triangles stay whole across chunks as long as
    // that is a multiple of 3. A line strip has to fit into one chunk, as it would be broken
    // between two.
    const int32_t chunk = std::min(count - done, kStreamVertices);
    // A chunk has to lie in one piece: if it does not fit behind the last one, the stream starts
    // over at 0 and the rest of the buffer stays unused.
    if (startVertex_ + chunk > kStreamVertices) startVertex_ = 0;
    // Unsynchronized writing is sound here because the range behind startVertex_ has not been
    // handed to the GPU since the buffer was last orphaned. Writing below startVertex_ without
    // orphaning would overwrite vertices of draws still under way.
    GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    if (startVertex_ == 0) {
      // The GPU may still read the old contents: orphan the buffer instead of waiting.
      glBufferData(GL_ARRAY_BUFFER, kStreamVertices * kVertexBytes, nullptr, GL_STREAM_DRAW);
      ++restarts_;
      access |= GL_MAP_INVALIDATE_BUFFER_BIT;
    }
    void* p = glMapBufferRange(GL_ARRAY_BUFFER, startVertex_ * kVertexBytes, chunk * kVertexBytes, access);
    if (p) {
      std::memcpy(p, vertices + done, static_cast<size_t>(chunk) * kVertexBytes);
      glUnmapBuffer(GL_ARRAY_BUFFER);
    }
    // Runs after the upload and before the draw call, so values that depend on the chunk's place
    // can be set. It gets the chunk's first vertex in the stream and the number of vertices
    // already drawn.
    if (chunkStart) chunkStart(startVertex_, done);
    glDrawArrays(mode, startVertex_, chunk);
    startVertex_ += chunk;
    done += chunk;
  }
}

// Draws a quad over the whole viewport. The corners are in clip space already, so the matrices in
// force have to be identity. u and v are the far ends of the texture range: (1, 1) shows the full
// texture, (0.5, 1) its left half.
void TKEL_ImageDrawPipeline::DrawViewportQuad(float u, float v) {
  // The same coordinates go into the three sets, so it does not matter which one a pass reads.
  auto corner = [](float x, float y, float s, float t) { return TKEL_D3D_Vertex{x, y, 0, 0, 0, -1, s, t, s, t, s, t}; };
  const TKEL_D3D_Vertex quad[6] = {corner(-1, 1, 0, 0), corner(1, 1, u, 0), corner(-1, -1, 0, v),
                                   corner(1, 1, u, 0),  corner(1, -1, u, v), corner(-1, -1, 0, v)};
  // The object may have been drawn as points or wireframe, which would leave just the outline of
  // the quad.
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  DrawTriangles(quad, 6, GL_TRIANGLES);
}

// Mixes a texture into a framebuffer so that the result is texture * (1 - blur) + old contents *
// blur; a blur of 0 is a plain copy. With blur 0.75, an old value of 200 and a new one of 100 give
// 175.
void TKEL_ImageDrawPipeline::BlendTextureIntoFramebuffer(uint32_t framebuffer, int32_t width, int32_t height,
                                                         float blur, uint32_t texture) {
  GLint bound = 0, viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  // Depth and blend states are not put back at the end, just the framebuffer and viewport. In Draw
  // this comes before ApplyDrawStates, which sets them for the object.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  if (blur > 0) {
    glEnable(GL_BLEND);
    // The constant alpha carries the blur factor, so the alpha of the texture does not affect the
    // mix.
    glBlendColor(0, 0, 0, blur);
    glBlendFunc(GL_ONE_MINUS_CONSTANT_ALPHA, GL_CONSTANT_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  TKEL_FixedFunctionState ff;
  ff.Stages[0].ColorOp = ff.Stages[0].AlphaOp = 1;  // SELECTARG1: the texture as it is
  ff.TextureSet[0] = true;
  BindStageTexture(0, texture);
  SetSampler(0, TKEL_ObjectSamplerState{}, false, false);
  Bind();
  fixed_->SetFixedFunctionState(&ff);
  uint32_t passes = 0;
  if (fixed_->Begin(passes, 0)) {
    if (fixed_->BeginPass(0)) {
      DrawViewportQuad(1, 1);
      fixed_->EndPass();
    }
    fixed_->End();
  }
  // ff is a local variable, so its address must not stay with the effect.
  fixed_->SetFixedFunctionState(nullptr);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(bound));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

// Copies what drawing needs to know about the current head into the environment. It is a snapshot,
// to be taken again for each head; only the camera values are refreshed later, through
// env.SetupCamera.
void TakeRendererPass(TKEL_ImageDrawEnvironment& env, TKEL_D3D_Renderer& r) {
  env.Ready = r.IsReady();
  env.MultiheadActive = r.IsMultiheadActive();
  // Without multihead output the current head counts as the left eye.
  env.CurrentHeadIsRightEye = env.MultiheadActive && r.FPresetManager.EffectivePreset().GetHeadStereoRightEye(r.CurrentHead);
  env.HeadIndex = r.CurrentHead;
  env.HeadCount = std::max(1, r.HeadLayout().HeadTargetCount);
  env.EditHighlight = r.FEditHighlight;
  env.ForcedVisibleObjectID = r.GetForcedVisibleObjectID();
  env.FrameStartTick = r.FFrameStartTick;
  env.BuiltInEffect = r.Effects().FixedFunctionEffect();
  // Reads the renderer's matrices and ambient into env. It holds references, and a copy of it is
  // stored in env.SetupCamera, so env must stay where it is and the renderer must outlive it.
  auto camera = [&env, &r] {
    env.View = r.CurrentView();
    env.Projection = r.CurrentProjection();
    const uint32_t a = r.CurrentAmbient();
    // The packed colour has alpha in its top byte, then red, green and blue: 0x80FF4000 becomes
    // red 1.0, green 0.251, blue 0 and alpha 0.502.
    env.SceneAmbient = {((a >> 16) & 0xFF) / 255.0f, ((a >> 8) & 0xFF) / 255.0f, (a & 0xFF) / 255.0f,
                        ((a >> 24) & 0xFF) / 255.0f};
  };
  camera();
  // Setting up an object's own camera changes the renderer's matrices, so they are read back at
  // once; otherwise the object would be drawn with the view of the one before.
  env.SetupCamera = [camera, &r](uint8_t eye, TKEL_Camera& cam, bool override_, double aspect) {
    r.SetupCamera(eye, cam, override_, 1.0, 1.0, aspect);
    camera();
  };
  // A runner that the caller has already set is kept.
  if (!env.HelperRunner) env.HelperRunner = RendererHelperRunner(&r);
}

// Asks the current context, so one must be current. MaxAnisotropy 1 stands for no support and
// later keeps SetSamplerParameters from touching the anisotropy parameter.
TKEL_DeviceParameterCaps GLDeviceParameterCaps() {
  TKEL_DeviceParameterCaps caps;
  GLint units = 0;
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
  caps.MaxSimultaneousTextures = units;
  // Anisotropic filtering became part of core GL in 4.6, where the extension string may be absent.
  if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") || epoxy_gl_version() >= 46) {
    GLfloat maxAniso = 1;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAniso);
    caps.MaxAnisotropy = static_cast<int32_t>(maxAniso);
  } else {
    caps.TextureFilterCaps &= ~(0x400u | 0x04000000u);  // no anisotropic minification or magnification
    caps.MaxAnisotropy = 1;
  }
  return caps;
}

// ---- TKEL_D3D_Image::Draw ----

namespace {

// Whether the object draws for the eye of the head being drawn.
bool EyeSelected(const TKEL_ImageDrawEnvironment& env, const TLumaGRID_ObjectDrawStatus& st) {
  // Selections 0 and 3 draw for both eyes, 1 and 4 for the left, 2 and 5 for the right; other
  // values do not draw at all. Without multihead the eye is the left one, so 2 and 5 are not drawn
  // then.
  const bool rightEye = env.MultiheadActive && env.CurrentHeadIsRightEye;
  switch (st.EyeSelection) {
    case 0: case 3: break;
    case 1: case 4: if (rightEye) return false; break;
    case 2: case 5: if (!rightEye) return false; break;
    default: return false;
  }
  return true;
}

// The own render-target stages start the next frame from the clear colour.
void ClearOwnStageTargets(const TKEL_D3D_ImageFramebuffers& fbs, const TLumaGRID_ObjectDrawStatus& st) {
  // Clears where the redirected objects will draw: the multisampled framebuffer if the stage has
  // one, since the plain one is just its resolve target and is overwritten by the next blit.
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  for (size_t i = 0; i < 3; ++i) {
    if (!fbs.TargetFramebuffer[i]) continue;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbs.TargetMSFramebuffer[i] ? fbs.TargetMSFramebuffer[i] : fbs.TargetFramebuffer[i]);
    const auto& c = st.RendertargetClearColor;
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(bound));
}

}  // namespace

// Shared content: its image must hold the same tiles; the content is let go when not.
bool TKEL_D3D_Image::SharedContentMatches(const TKEL_D3D_ImageValues& loaded) {
  const TKEL_D3D_ImageContent& content = Content;
  // 4. Shared content: its image must hold the same tiles.
  if (TKEL_D3D_Image* source = loaded.SourceImage) {
    const TKEL_D3D_ImageContent& sc = source->Content;
    // The first tile's texture name is compared as well as the counts: a source that was loaded
    // again has new textures, and the names held here may then be gone.
    if (!source->Published || !source->Loaded || sc.TileTextures() != content.TileTextures() ||
        sc.TileTextures() == 0 || sc.Tiles[0].Name != content.Tiles[0].Name || sc.QuadsPerTile != content.QuadsPerTile) {
      // The values are copied first because ClearContent may reset them; they are put back so that
      // the object still knows what it was loaded with.
      TKEL_D3D_ImageValues keep = loaded;
      ClearContent();
      SetLoadedValues(keep);
      return false;
    }
  }
  return true;
}

// The textures of the three stages, with what the redirected objects drew last frame.
std::array<uint32_t, 3> TKEL_D3D_Image::StageTextures(TKEL_ImageDrawPipeline& pipe, const TLumaGRID_ObjectDrawStatus& st) {
  // Needs MakeFramebuffers to have run for this context. The first draw of a frame gathers what
  // was drawn into the stage targets, and later draws of the same frame show the copy made then.
  TKEL_D3D_ImageDrawState& ds = DrawState;
  const TKEL_D3D_ImageContent& content = Content;
  const TKEL_D3D_ImageFramebuffers& fbs = ds.Framebuffers;
  // 5. Stage textures.
  std::array<GLuint, 3> tex{content.Tiles.empty() ? 0u : content.Tiles[0].Name, content.StageTexture[1].Name,
                            content.StageTexture[2].Name};
  for (size_t i = 0; i < 3; ++i) {
    // A stage without a framebuffer is not a render target and keeps its loaded texture.
    if (!fbs.TargetFramebuffer[i]) continue;
    const TKEL_ImageStageTarget& stageTarget = content.StageTargets[i];
    if (ds.FirstDrawOfFrame) {
      // What the redirected objects drew last frame; the later heads take a copy, as the
      // target is cleared below.
      const int32_t w = static_cast<int32_t>(stageTarget.TargetDesc.Width);
      const int32_t h = static_cast<int32_t>(stageTarget.TargetDesc.Height);
      if (fbs.TargetMSFramebuffer[i]) {
        GLint draw = 0, read = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbs.TargetMSFramebuffer[i]);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbs.TargetFramebuffer[i]);
        // Resolves the multisampled picture into the texture that can be sampled. Both rectangles
        // have the same size, which GL requires for a multisample resolve.
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
      }
      // A copy is worth making only if another head still follows in this frame, since it is read
      // by later draws alone.
      const bool copy = fbs.TargetFramebuffer2[i] && !ds.LastHeadOfFrame;
      if (fbs.MotionBlurFramebuffer[i]) {
        // The motion-blur texture keeps the blur factor's share of what it showed.
        pipe.BlendTextureIntoFramebuffer(fbs.MotionBlurFramebuffer[i], w, h, st.MotionBlurFactor, tex[i]);
        // The copy is taken after the blend, from the motion-blur texture, so that the later heads
        // show the same blurred picture as the first.
        if (copy) pipe.BlendTextureIntoFramebuffer(fbs.TargetFramebuffer2[i], w, h, 0, stageTarget.MotionBlurTexture.Name);
        tex[i] = stageTarget.MotionBlurTexture.Name;
      } else if (copy) {
        pipe.BlendTextureIntoFramebuffer(fbs.TargetFramebuffer2[i], w, h, 0, tex[i]);
      }
    } else if (stageTarget.TargetTexture2.Name) {
      // Past the first draw the stage's own texture has been cleared for the next frame, so the
      // copy is shown instead.
      tex[i] = stageTarget.TargetTexture2.Name;
    }
  }
  return tex;
}

// The object's own effect and technique, else the built-in effect; false when not drawn in this pass.
bool TKEL_D3D_Image::SelectEffect(TKEL_ImageDrawEnvironment& env, const TKEL_D3D_ImageValues& loaded,
                                  std::shared_ptr<TKEL_GLEffect>& own, TKEL_GLEffect*& effect) {
  // On success effect may still be null, if there is no built-in effect either; Draw then falls
  // back to the pipeline's fixed-function effect.
  TKEL_D3D_ImageDrawState& ds = DrawState;
  const TKEL_D3D_ImageContent& content = Content;
  // 10. Effect selection: the object's own effect, else the built-in one.
  if (loaded.ShaderRendering && content.Effect) {
    // The shared pointer is handed to Draw, which keeps the effect alive to the end of the draw
    // even if the content lets go of it meanwhile.
    own = content.Effect->GetD3DXEffect();
    if (!own) return false;
    const int32_t generation = content.Effect->LoadGeneration;
    // Technique and parameter block are handles into one compile of the effect. After a new load
    // they are dropped and looked up or recorded afresh.
    if (generation != ds.EffectGeneration) {
      ds.EffectGeneration = generation;
      ds.Technique = 0;
      if (ds.ParameterBlock) own->DeleteParameterBlock(ds.ParameterBlock);
      ds.ParameterBlock = 0;
    }
    // The lookup by name is done once and then cached until the effect is loaded again.
    if (!ds.Technique) ds.Technique = content.Effect->GetTechniqueByName(loaded.ShaderTechniqueToUse);
    if (!ds.Technique || !own->SetTechnique(ds.Technique)) return false;  // not drawn in this pass
    effect = own.get();
  } else {
    effect = env.BuiltInEffect;
  }
  return true;
}

// The state block and the effect's parameter block, recorded again when anything they hold changed.
void TKEL_D3D_Image::RecordStatesIfChanged(TKEL_ImageDrawEnvironment& env, TLumaGRID_ObjectDrawStatus& st,
                                           const TKEL_D3D_ImageValues& loaded, const TMatrix4& world,
                                           const std::array<uint32_t, 3>& tex, TKEL_GLEffect* effect, bool builtIn) {
  // Recording is the costly part of a draw, so the state block is kept from draw to draw. What
  // differs from head to head, such as the matrices, is not relied on here but written anew in
  // ApplyDrawStates.
  TKEL_D3D_ImageDrawState& ds = DrawState;
  const TKEL_D3D_ImageContent& content = Content;
  // 12. Recording.
  bool record = !ds.StateBlock.Recorded;
  auto nonZero = [](const std::array<float, 4>& c) { return c[0] != 0 || c[1] != 0 || c[2] != 0 || c[3] != 0; };
  const TKEL_D3DMaterial& m = Drawer.Material;
  if (ContentChanged && (nonZero(m.Diffuse) || nonZero(m.Ambient) || nonZero(m.Specular) || nonZero(m.Emissive)))
    record = true;
  // Status changes are looked at on the first draw of a frame only; the other heads reuse what
  // that draw recorded.
  if (ds.FirstDrawOfFrame) {
    if (st.StatusChanged || st.SetParametersChanged) record = true;
    // The scene device and the connected object influence the recorded states too, so a change in
    // one of them counts although this object's own status is unchanged.
    for (int32_t other : {st.SceneDeviceAddress, st.ConnectedObjectAddress})
      if (other != ID && IsValidAddress(other) && env.Devices && env.Devices->ObjectStatusChanged(other)) record = true;
  }
  // A light may hang on another object and move with it, so that object's changes count as well.
  // The light count is held to 0..8, the number of addresses walked.
  if (!record && env.Devices)
    for (int32_t i = 0; i < std::clamp<int32_t>(st.LightCount, 0, 8); ++i) {
      TKEL_LightDeviceStatus* light = IsValidAddress(st.LightAddresses[static_cast<size_t>(i)])
                                          ? env.Devices->GetLightDevice(st.LightAddresses[static_cast<size_t>(i)])
                                          : nullptr;
      if (light && light->Enabled && IsValidAddress(light->AttachedToObject) &&
          env.Devices->ObjectStatusChanged(light->AttachedToObject))
        record = true;
    }
  if (record) {
    TKEL_ObjectStateInputs in;
    in.World = &world;
    in.AlphaOffset = Drawer.AlphaOffset;
    in.AlphaOffsetRest = Drawer.AlphaOffsetRest;
    in.Devices = env.Devices;
    in.StageHasTexture = {true, tex[1] != 0, tex[2] != 0};
    in.MaxSimultaneousTextures = env.Caps.MaxSimultaneousTextures;
    in.MaxAnisotropy = env.Caps.MaxAnisotropy;
    // True for an object with its own shader, and also whenever a built-in effect is there.
    in.ShaderCoordinates = loaded.ShaderRendering != 0 || env.BuiltInEffect;
    in.StageMatrices = &Drawer.StageMatrices;
    RecordObjectStates(st, in, Drawer.Material, ds.StateBlock);
    // Kept outside the block so that Draw knows how many stages to unbind at the end.
    ds.StagesSet = ds.StateBlock.StagesSet;
    if (effect) {
      TKEL_EffectBlockInputs block;
      block.Status = &st;
      block.Material = &Drawer.Material;
      block.States = &ds.StateBlock;
      block.Content = &content;
      block.StageMatrices = &Drawer.StageMatrices;
      block.BuiltIn = builtIn;
      // The previous handle goes in and the returned one replaces it; the old value must not be
      // used after this.
      ds.ParameterBlock = RecordEffectParameterBlock(*effect, ds.ParameterBlock, block);
    }
    // The lighting figures are added in this branch, so they count objects whose states were
    // recorded, not each lit draw.
    if (ds.StateBlock.LightCount > 0) {
      env.Statistics.LitTriangles += content.DrawnTriangles(loaded.SurfaceFont_Text);
      env.Statistics.MaxLights = std::max(env.Statistics.MaxLights, ds.StateBlock.LightCount);
    }
  }
}

// 6. The object that this one draws into (its render-target stage), or nullptr.
TKEL_D3D_Image* TKEL_D3D_Image::RedirectTarget(TKEL_ImageDrawEnvironment& env, const TLumaGRID_ObjectDrawStatus& st) {
  // Checks the address and the stage (0 to 2) together. Draw indexes the target's framebuffers
  // with the level and can do so because a non-null result means that it is in range.
  const int32_t level = st.Rendertarget_TextureLevel;
  return st.Rendertarget_RelativeDevice != 0 && IsValidAddress(st.RendertargetDeviceAddress) && level >= 0 && level <= 2 &&
                 env.Devices
             ? env.Devices->GetObjectImage(st.RendertargetDeviceAddress)
             : nullptr;
}

// 13. The recorded states, the fixed-function values of this draw, and the stage textures
// with their samplers; false when a stage texture was lost.
bool TKEL_D3D_Image::ApplyDrawStates(TKEL_ImageDrawEnvironment& env, const TMatrix4& world,
                                     const std::array<uint32_t, 3>& tex, TKEL_FixedFunctionState& ff) {
  // Has to follow RecordStatesIfChanged, whose block it applies. Leaves the pipeline bound for the
  // geometry.
  TKEL_ImageDrawPipeline& pipe = *env.Pipeline;
  const TKEL_D3D_ImageContent& content = Content;
  const bool layered = content.TileArray.Exists();
  const TKEL_ObjectStateBlock& block = DrawState.StateBlock;
  // Starts from a copy of the recorded values and overwrites what belongs to this draw: the block
  // may come from an earlier frame or from another eye, with other matrices.
  ff = block.Fixed;
  CopyMatrix16(ff.World, world);
  CopyMatrix16(ff.View, env.View);
  CopyMatrix16(ff.Projection, env.Projection);
  std::copy(env.SceneAmbient.begin(), env.SceneAmbient.end(), ff.GlobalAmbient);
  ff.Stage0Layers = layered;
  ff.TileTriangles = std::max(1, content.TrianglesPerTile);
  pipe.Bind();
  ApplyPipelineStates(block);
  const bool anisotropic = env.Caps.MaxAnisotropy > 1;
  bool texturesOk = true;
  for (int s = 0; s < block.StagesSet; ++s) {
    // Stage 0 is left out, because its texture changes within one object, by tile or mesh subset,
    // and is bound by the geometry. The sampler is set here for all stages in use.
    if (s >= 1) {
      if (!BindStageTexture(s, tex[static_cast<size_t>(s)])) texturesOk = false;
      else env.Statistics.Textures++;
    }
    const bool mips = s == 0 && layered ? content.TileArray.Levels > 1 : TextureHasMips(tex[static_cast<size_t>(s)]);
    pipe.SetSampler(s, block.Samplers[static_cast<size_t>(s)], mips, anisotropic);
  }
  if (layered) pipe.ShareSampler(0, kFixedFunctionLayersUnit);
  // Empties the stages that this object does not use, so a texture of the object before is not
  // left on them.
  for (int s = block.StagesSet; s < 3; ++s) BindStageTexture(s, 0);
  return texturesOk;
}

// 14. The object's geometry: depth-sorted, a model's subsets, a text, or the grid tile by
// tile (every tile in one draw with layered tiles); false when a texture or the geometry
// is gone with the device.
bool TKEL_D3D_Image::DrawObjectGeometry(TKEL_ImageDrawEnvironment& env, const TLumaGRID_ObjectDrawStatus& st,
                                        const TKEL_D3D_ImageValues& loaded, const TMatrix4& world, uint32_t stage0,
                                        TKEL_GLEffect& chosen, TKEL_GLEffect* effect,
                                        const TKEL_EffectCommonValues& common, TKEL_FixedFunctionState& ff) {
  // Runs inside an open pass 0. Sorted drawing is chosen before the layout is looked at, so it
  // applies to grids, models and texts alike.
  TKEL_ImageDrawPipeline& pipe = *env.Pipeline;
  const TKEL_D3D_ImageContent& content = Content;
  if (st.DrawMethod == 1) return DrawSortedTriangles(env, world, stage0, loaded.SurfaceFont_Text, chosen, ff);
  if (loaded.LayoutType == 1) return DrawMeshSubsets(env, stage0, true);
  if (loaded.LayoutType == 2) {
    if (content.TextMeshes) DrawTextMeshes(env, loaded.SurfaceFont_Text, chosen, effect, common, ff, stage0, true);
    else DrawGlyphText(env, loaded.SurfaceFont_Text, true);
    return true;
  }
  // An unknown layout draws nothing and counts as success, as a reload would not change it.
  if (loaded.LayoutType != 0) return true;
  const std::vector<TKEL_D3D_Vertex>& vertices = content.Grid.Vertices;
  if (content.TileArray.Exists()) {
    // Every tile in one draw (one a chunk of the stream), each triangle on its layer.
    if (!BindTileLayers(stage0)) return false;
    // Worked out in 64 bits because tiles times vertices can exceed 32, then held to the vertices
    // that exist.
    const int64_t total =
        std::min<int64_t>(int64_t(content.TileTextures()) * content.VerticesPerTile, int64_t(vertices.size()));
    // Each chunk begins elsewhere in the stream, so the values that lead from a vertex to its tile
    // are set again before its draw call. A chunk that starts after 30000 vertices has 10000 as
    // its first triangle.
    pipe.DrawTriangles(vertices.data(), static_cast<int32_t>(total), GL_TRIANGLES, [&](int32_t start, int32_t done) {
      ff.TileBaseVertex = start;
      ff.TileFirstTriangle = done / 3;
      chosen.UpdateFixedFunctionState();
    });
    return true;
  }
  for (int32_t t = 0; t < content.TileTextures(); ++t) {
    // A texture lost with the device: the loader builds them again.
    if (!BindStageTexture(0, t == 0 ? stage0 : content.Tiles[static_cast<size_t>(t)].Name)) return false;
    // Tiles lie one behind the other in the grid: with 2 triangles a tile, tile 3 begins at vertex
    // 18. If the grid ends early, the count below becomes zero or negative and the tile is
    // skipped.
    const int64_t first = int64_t(t) * content.TrianglesPerTile * 3;
    const int64_t count = std::min<int64_t>(content.VerticesPerTile, int64_t(vertices.size()) - first);
    if (count > 0) pipe.DrawTriangles(vertices.data() + first, static_cast<int32_t>(count), GL_TRIANGLES);
  }
  return true;
}

// 15. The effect's passes around the geometry: pass 0 draws the object, the later ones
// quads in clip space over the pass targets. False when the content must be loaded anew.
bool TKEL_D3D_Image::RunDrawPasses(TKEL_ImageDrawEnvironment& env, TKEL_GLEffect& chosen, TKEL_GLEffect* effect,
                                   bool builtIn, const TKEL_EffectCommonValues& common,
                                   std::function<void()> drawObject) {
  TKEL_ImageDrawPipeline& pipe = *env.Pipeline;
  const TKEL_D3D_ImageContent& content = Content;
  const TKEL_ObjectStateBlock& block = DrawState.StateBlock;
  const bool anisotropic = env.Caps.MaxAnisotropy > 1;
  TKEL_EffectPassChain chain;
  // Pass targets belong to an object's own effect; the built-in and fixed-function effects draw
  // straight to the current framebuffer.
  chain.UsePassTargets = effect && !builtIn;
  chain.DrawObject = std::move(drawObject);
  // Later passes draw DrawViewportQuad's clip-space corners, so they get identity matrices; with
  // the object's own the quad would be moved off the viewport.
  chain.BeforePass = [&](uint32_t p) {
    TKEL_EffectCommonValues quad = common;
    quad.World = quad.View = quad.Projection = IdentityMatrix;
    SetCommonEffectParameters(effect, p == 0 ? common : quad);
  };
  chain.DrawViewportQuad = [&](float u, float v) { pipe.DrawViewportQuad(u, v); };
  chain.PassTextureSampler = [&] {
    // Pass 0's result on stage 3 is filtered as stage 0 is.
    const TKEL_ObjectSamplerState& stage0 = block.Samplers[0];
    TKEL_ObjectSamplerState s3;
    s3.MinFilter = stage0.MinFilter;
    s3.MagFilter = stage0.MagFilter;
    s3.MipFilter = stage0.MipFilter;
    s3.MaxAnisotropy = stage0.MaxAnisotropy;
    pipe.SetSampler(3, s3, TextureHasMips(content.PassTargets[0].Name), anisotropic);
  };
  RunEffectPasses(chosen, content, DrawState.Framebuffers, chain);
  // The flag is raised while RunEffectPasses runs, so it can be read only afterwards.
  return !chain.ReloadNeeded;
}

void TKEL_D3D_Image::Draw() {
  TKEL_D3D_ImageDrawState& ds = DrawState;
  TKEL_ImageDrawEnvironment* const envp = Drawer.DrawEnvironment;
  TLumaGRID_ObjectDrawStatus* const stp = Drawer.DrawStatus;
  // Set first, so that each early return below reports the object as not drawn.
  ds.LastDrawn = false;
  // 1. Gate: a load in progress never stalls the frame.
  if (!envp || !stp || !envp->Pipeline || !Published || !Loaded || LoadedGeneration != RequestedGeneration ||
      !ds.FramePrepared || !Lock(0))
    return;
  TKEL_ImageDrawEnvironment& env = *envp;
  TLumaGRID_ObjectDrawStatus& st = *stp;
  TKEL_ImageDrawPipeline& pipe = *env.Pipeline;
  // Asks the loader for the content again and counts it. The current draw goes on to its clean-up
  // instead of stopping here.
  auto ForceReload = [this] {
    ++DrawState.ForcedReloads;
    RequestLoad(true, 0);
  };
  // The lock is the last condition of the gate above, so it is held from here on, and this guard
  // gives it back on every return. The flags are tested once more below because they may have
  // changed before the lock was taken.
  struct TUnlock {
    TKEL_D3D_Image* image;
    ~TUnlock() { image->Unlock(); }
  } unlock{this};
  // 2.
  if (!env.Ready || !Loaded || !Published || !Wanted) return;
  // 3. Eye selection.
  if (!EyeSelected(env, st)) return;
  // A snapshot of what the content was loaded with, used for the whole draw, so a newer request
  // cannot mix with the old content.
  const TKEL_D3D_ImageValues loaded = LoadedValues();
  const TKEL_D3D_ImageContent& content = Content;
  const TKEL_D3D_ImageFramebuffers& fbs = ds.Framebuffers;
  const bool layered = content.TileArray.Exists();
  if (!SharedContentMatches(loaded)) return;
  // Must come before StageTextures, which reads and writes these framebuffers.
  MakeFramebuffers();
  std::array<GLuint, 3> tex = StageTextures(pipe, st);
  // 6. Redirection into another object's render-target stage, once a frame. The target's
  // content and framebuffers change under its own lock (its load or unload): held while
  // this object draws into them; not drawn in this pass while it is loading.
  TRedirect redirect;
  double aspect = 1.0;
  struct TTargetHold {
    TKEL_D3D_Image* Held = nullptr;
    ~TTargetHold() {
      if (Held) Held->Unlock();
    }
  } targetHold;
  TKEL_D3D_Image* target = RedirectTarget(env, st);
  if (target) {
    // Does not wait for the target: if its loader holds the lock, this object is left out of the
    // pass and the frame goes on.
    if (!target->Lock(0)) return;
    targetHold.Held = target;
    // The target may not have been drawn in this context yet, so its framebuffers are made or
    // renewed here.
    target->MakeFramebuffers();
  }
  const size_t level = static_cast<size_t>(st.Rendertarget_TextureLevel);
  if (target && target->DrawState.Framebuffers.TargetFramebuffer[level]) {
    // Only the first draw of the frame fills the target.
    if (!ds.FirstDrawOfFrame) return;
    const TKEL_D3D_ImageFramebuffers& tf = target->DrawState.Framebuffers;
    const D3DSURFACE_DESC& desc = target->Content.StageTargets[level].TargetDesc;
    const int32_t w = static_cast<int32_t>(desc.Width), h = static_cast<int32_t>(desc.Height);
    // With multisampling the object goes into the multisampled surface; the target resolves it
    // into its texture in StageTextures on its next first draw.
    redirect.Begin(tf.TargetMSFramebuffer[level] ? tf.TargetMSFramebuffer[level] : tf.TargetFramebuffer[level], w, h);
    // The camera needs the shape of the target rather than that of the head: 512 by 256 gives 2.0.
    aspect = h > 0 ? double(w) / h : 1.0;
  }
  // 7. Depth clear.
  if (st.ZBufferClearBefore) {
    // glClear obeys the depth mask, which an earlier object may have turned off; the clear would
    // then do nothing.
    glDepthMask(GL_TRUE);
    glClearDepth(st.ZBufferClearValue);
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  // 8. Statistics.
  env.Statistics.Objects++;
  env.Statistics.Triangles += content.DrawnTriangles(loaded.SurfaceFont_Text);
  env.Statistics.Textures += content.TileTextures();
  // 9. World and camera.
  const TMatrix4& world = Drawer.Status ? Drawer.Status->World : IdentityMatrix;
  // Runs before the common values are filled in, because it replaces env.View, env.Projection and
  // the ambient for this object's scene.
  if (env.SetupCamera && env.Devices && IsValidAddress(st.SceneDeviceAddress))
    if (TKEL_Camera* camera = env.Devices->GetSceneCamera(st.SceneDeviceAddress))
      env.SetupCamera(st.EyeSelection, *camera, redirect.Active, aspect);
  std::shared_ptr<TKEL_GLEffect> own;
  TKEL_GLEffect* effect = nullptr;
  if (!SelectEffect(env, loaded, own, effect)) return;
  const bool builtIn = effect && effect == env.BuiltInEffect;
  // 11.
  TKEL_EffectCommonValues common;
  common.World = world;
  common.View = env.View;
  common.Projection = env.Projection;
  // A nonzero setting of the object overrides the environment: 1 turns the curvilinear projection
  // on, other nonzero values turn it off, and 0 follows env.
  common.CurvilinearProjection = loaded.Reserved != 0 ? loaded.Reserved == 1 : env.CurvilinearProjection;
  common.CameraPosition = env.CameraPosition;
  SetCommonEffectParameters(effect, common);
  RecordStatesIfChanged(env, st, loaded, world, tex, effect, builtIn);
  // 13. Apply.
  TKEL_FixedFunctionState ff;
  // Done after recording and before the passes, so that the effect is handed a complete ff.
  const bool texturesOk = ApplyDrawStates(env, world, tex, ff);
  TKEL_GLEffect& chosen = effect ? *effect : *pipe.FixedFunction();
  // ff is a local that the geometry changes between draw calls. The function does not return
  // between here and the reset at its end, so the address does not outlive the variable.
  chosen.SetFixedFunctionState(&ff);
  if (effect && ds.ParameterBlock) effect->ApplyParameterBlock(ds.ParameterBlock);
  ds.LastDrawn = texturesOk;
  // 14.-15. Geometry, as pass 0 of the effect's passes.
  bool geometryOk = true;
  // With a stage texture lost nothing is drawn, but the clean-up below still runs and a reload is
  // requested.
  if (texturesOk) {
    const bool passesOk = RunDrawPasses(env, chosen, effect, builtIn, common, [&] {
      if (!DrawObjectGeometry(env, st, loaded, world, tex[0], chosen, effect, common, ff)) geometryOk = false;
    });
    if (!passesOk) ForceReload();
  }
  if (!geometryOk) {
    ForceReload();
    ds.LastDrawn = false;
  }
  if (!texturesOk) ForceReload();
  // The stage targets have been read by now, so they are emptied for what the redirected objects
  // draw next.
  if (ds.FirstDrawOfFrame && st.DrawMethod != 1) ClearOwnStageTargets(fbs, st);
  // 16.
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  // Counts down so that unit 0 is active afterwards.
  for (int s = ds.StagesSet - 1; s >= 0; --s) BindStageTexture(s, 0);
  if (layered) BindTileLayers(0);
  ds.FirstDrawOfFrame = false;
  // 17. Editor highlight.
  DrawHighlight(env, st);
  // 18.
  chosen.SetFixedFunctionState(nullptr);
  // Comes after the highlight, which still draws from the pipeline's vertex array and buffer.
  pipe.Unbind();
  glActiveTexture(GL_TEXTURE0);
  // Stays set until a draw has succeeded, so changed content that could not be drawn yet is still
  // seen as changed next time.
  if (ds.LastDrawn) ContentChanged = false;
}

namespace {

// A framebuffer over a texture or a renderbuffer, with a depth surface; 0 when GL finds
// it incomplete.
GLuint MakeFramebuffer(GLuint texture, GLuint colourRenderbuffer, GLuint depth) {
  // With neither a texture nor a renderbuffer there is nothing to attach, and 0 is returned
  // without touching the bindings. Otherwise the framebuffer binding is changed and the caller has
  // to restore it.
  if (!texture && !colourRenderbuffer) return 0;
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  if (texture) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  else glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourRenderbuffer);
  AttachDepth(depth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    // Deleting a bound framebuffer also sets the binding back to 0, so nothing refers to the
    // incomplete one.
    glDeleteFramebuffers(1, &fb);
    fb = 0;
  }
  return fb;
}

}  // namespace

// Collects the names for deletion. Stages without a target hold 0, and those entries are taken
// out, so the list is empty if nothing was made.
std::vector<uint32_t> TKEL_D3D_ImageFramebuffers::Names() const {
  std::vector<uint32_t> names(PassFramebuffers.begin(), PassFramebuffers.end());
  for (size_t i = 0; i < 3; ++i)
    names.insert(names.end(), {TargetFramebuffer[i], TargetFramebuffer2[i], TargetMSFramebuffer[i], MotionBlurFramebuffer[i]});
  names.push_back(PassMSFramebuffer);
  std::erase(names, 0u);
  return names;
}

// For framebuffers that cannot be deleted here because another context may own them: their names
// are handed on together with the context and generation they were made in, and forgotten on this
// side.
void TKEL_D3D_Image::LetFramebuffersGo() {
  TKEL_D3D_ImageFramebuffers& f = DrawState.Framebuffers;
  if (Renderer) Renderer->FreeFramebuffersDeferred(f.Names(), f.Context, f.Generation);
  f = {};
}

// Brings the framebuffers in line with the content and the current context. Cheap when nothing
// changed, so it is called on each draw, for this object and for a redirection target.
void TKEL_D3D_Image::MakeFramebuffers() {
  TKEL_D3D_ImageFramebuffers& f = DrawState.Framebuffers;
  const TKEL_D3D_ImageContent& c = Content;
  void* const context = eglGetCurrentContext();
  const platform::IRenderDevice* device = Renderer ? Renderer->DeviceForRelease() : nullptr;
  // The generation is compared beside the context pointer, since a context made after a device was
  // lost could have the address of the old one.
  const int32_t generation = device ? device->Generation() : 0;
  const uint32_t serial = c.ContentSerial.load();
  // The serial tells whether the content is the one the framebuffers were made for. If it is and
  // no context is noted, nothing has been built and nothing is needed.
  if (f.ContentSerial == serial && (!f.Context || (f.Context == context && f.Generation == generation))) return;
  // Framebuffers are not shared between contexts: those of another one are deleted there.
  if (f.Context == context && f.Generation == generation) {
    // Same context, older content: the names are valid here, so they are deleted directly.
    const std::vector<GLuint> names = f.Names();
    if (!names.empty()) glDeleteFramebuffers(static_cast<GLsizei>(names.size()), names.data());
    f = {};
  } else {
    LetFramebuffersGo();
  }
  f.ContentSerial = serial;
  f.Context = context;
  f.Generation = generation;
  // MakeFramebuffer changes the binding, and this runs in the middle of a head's pass, so the
  // binding is saved and put back at the end.
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  const TKEL_D3D_ImageValues loaded = LoadedValues();
  for (size_t i = 0; i < 3; ++i) {
    const TKEL_ImageStageTarget& t = c.StageTargets[i];
    // The picture of stage 0 is the first tile; stages 1 and 2 have a texture of their own.
    const GLuint plain = i == 0 ? (c.Tiles.empty() ? 0u : c.Tiles[0].Name) : c.StageTexture[i].Name;
    if (!loaded.Rendertarget[i] || !plain || t.TargetDesc.Width == 0) continue;
    const bool multisampled = t.TargetMSSurface.Exists();
    // With multisampling the depth surface goes to the multisampled framebuffer; its sample count
    // would not match the plain texture and would make this one incomplete.
    f.TargetFramebuffer[i] = MakeFramebuffer(plain, 0, multisampled ? 0 : t.DepthSurface.Renderbuffer);
    f.TargetFramebuffer2[i] = MakeFramebuffer(t.TargetTexture2.Name, 0, 0);
    if (multisampled) f.TargetMSFramebuffer[i] = MakeFramebuffer(0, t.TargetMSSurface.Renderbuffer, t.DepthSurface.Renderbuffer);
    f.MotionBlurFramebuffer[i] = MakeFramebuffer(t.MotionBlurTexture.Name, 0, 0);
  }
  // Pass 0 renders into the multisampled surface where there is one, and only it needs
  // the depth surface then (its samples match).
  for (const TKEL_ImageSurface& s : c.PassSurfaces)
    if (s.Exists() && s.Samples > 0) f.PassMSFramebuffer = MakeFramebuffer(0, s.Renderbuffer, c.PassDepthSurface.Renderbuffer);
  // These get the depth surface only if there is no multisampled framebuffer for pass 0, for the
  // same reason of matching sample counts.
  for (const platform::TGLName& t : c.PassTargets)
    if (t.Name)
      if (const GLuint fb = MakeFramebuffer(t.Name, 0, f.PassMSFramebuffer ? 0 : c.PassDepthSurface.Renderbuffer))
        f.PassFramebuffers.push_back(fb);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
}

// Draws far triangles before near ones, so that blending over them comes out right. The corners
// are transformed on the CPU for the order alone; what is streamed are the untransformed vertices.
bool TKEL_D3D_Image::DrawSortedTriangles(TKEL_ImageDrawEnvironment& env, const TMatrix4& world, uint32_t stage0,
                                         const std::string& text, TKEL_GLEffect& pass, TKEL_FixedFunctionState& ff) {
  TKEL_D3D_ImageDrawState& ds = DrawState;
  const TKEL_D3D_ImageContent& content = Content;
  const std::vector<TKEL_D3D_Vertex>& vertices = content.Grid.Vertices;
  // A model's or a text's triangles are sorted as the grid's are, each under its texture.
  std::vector<TKEL_D3D_Vertex>& objectVertices = ds.SortedObjectVertices;
  std::vector<uint32_t>& objectTextures = ds.SortedObjectTextures;
  // Done first, because the count and the corners below depend on what it fills in. The vectors
  // live in DrawState, so their memory is reused.
  CollectObjectTriangles(env, text, stage0, objectVertices, objectTextures);
  // A model or a text draws its own triangles alone, as in the triangle lists: a stage-0
  // picture's grid is not drawn with it.
  const int32_t gridCount = LoadedValues().LayoutType == 0 ? content.GridTriangles() : 0;
  const int32_t count = gridCount + static_cast<int32_t>(objectTextures.size());
  // One numbering covers both sources, the grid's triangles first. With 10 grid triangles, index
  // 12 is object triangle 2, at vertices 6 to 8.
  auto corners = [&](int32_t t) {
    return t < gridCount ? &vertices[static_cast<size_t>(3 * t)] : &objectVertices[static_cast<size_t>(3 * (t - gridCount))];
  };
  const TMatrix4 transforms[3] = {world, env.View, env.Projection};
  ds.TrianglesSorted.resize(static_cast<size_t>(count));
  for (int32_t t = 0; t < count; ++t) {
    TKEL_SortedTriangle& r = ds.TrianglesSorted[static_cast<size_t>(t)];
    r.Index = t;
    r.Visible = true;
    r.Depth = 0;
    const TKEL_D3D_Vertex* v = corners(t);
    for (int k = 0; k < 3; ++k) {
      float z = 0, rhw = 0;
      ProcessVertex(v[k], transforms, z, rhw);
      // One corner with z at or below 0 is enough to drop the whole triangle; nothing is clipped
      // here.
      r.Visible = r.Visible && z > 0;
      // The depth is the largest rhw, which belongs to the nearest corner: w values of 4, 5 and 10
      // give 0.25.
      r.Depth = k == 0 ? rhw : std::max(r.Depth, rhw);
    }
  }
  std::sort(ds.TrianglesSorted.begin(), ds.TrianglesSorted.end(),
            [](const TKEL_SortedTriangle& a, const TKEL_SortedTriangle& b) {
              // A small rhw is far away, so ascending order runs from back to front. Equal depths
              // fall back to the index, as std::sort does not keep their order and they could
              // otherwise change places from frame to frame.
              return a.Depth < b.Depth || (a.Depth == b.Depth && a.Index < b.Index);
            });
  // Runs of triangles under one texture go out together, in the sorted order; a grid's
  // tiles in layers, in runs of one tile.
  const int32_t perTile = std::max(content.TrianglesPerTile, 1);
  const bool layered = content.TileArray.Exists();
  GLuint bound = 0;
  int32_t boundTile = -1;
  // Tells the first triangle apart, since bound starts as 0 and 0 may also be the texture of the
  // first run.
  bool any = false;
  // A run of one tile's triangles begins at the tile's first triangle.
  const TKEL_ImageDrawPipeline::TChunkStart onLayers = [&](int32_t start, int32_t done) {
    ff.TileBaseVertex = start;
    // boundTile * perTile is the tile's first triangle in the grid: tile 3 with 2 triangles a tile
    // gives 6. The run holds triangles of this tile alone, so done / 3 stays within it.
    ff.TileFirstTriangle = boundTile * perTile + done / 3;
    pass.UpdateFixedFunctionState();
  };
  auto flush = [&] {
    if (!ds.SortedBatch.empty())
      env.Pipeline->DrawTriangles(ds.SortedBatch.data(), static_cast<int32_t>(ds.SortedBatch.size()), GL_TRIANGLES,
                                  layered ? onLayers : TKEL_ImageDrawPipeline::TChunkStart{});
    ds.SortedBatch.clear();
  };
  for (const TKEL_SortedTriangle& r : ds.TrianglesSorted) {
    if (!r.Visible) continue;
    GLuint texture = 0;
    int32_t tile = -1;
    if (r.Index < gridCount) {
      // Triangles beyond the last full tile count as part of the last one.
      tile = std::min(r.Index / perTile, content.TileTextures() - 1);
      texture = tile <= 0 ? stage0 : content.Tiles[static_cast<size_t>(tile)].Name;
    } else {
      texture = objectTextures[static_cast<size_t>(r.Index - gridCount)];
    }
    const bool newTexture = !any || texture != bound;
    if (newTexture || (layered && tile != boundTile)) {
      // The collected run goes out under the old texture and the old boundTile, which onLayers
      // reads, so it has to be flushed before either is changed.
      flush();
      boundTile = tile;
      if (newTexture && !(layered ? BindTileLayers(texture) : BindStageTexture(0, texture))) return false;
      bound = texture;
      any = true;
    }
    const TKEL_D3D_Vertex* v = corners(r.Index);
    ds.SortedBatch.insert(ds.SortedBatch.end(), v, v + 3);
  }
  // The last run has no change of texture behind it to send it out.
  flush();
  env.Statistics.SortedTriangles += count;
  return true;
}

void TKEL_D3D_Image::CollectObjectTriangles(TKEL_ImageDrawEnvironment& env, const std::string& text, uint32_t stage0,
                                            std::vector<TKEL_D3D_Vertex>& out, std::vector<uint32_t>& textures) {
  const TKEL_D3D_ImageContent& content = Content;
  out.clear();
  textures.clear();
  const GLuint white = env.Pipeline->WhiteTexture();
  // Labels the triangles added since the last call: the list grows to one entry a triangle, and
  // the new entries get this texture. With 30 vertices and 6 entries, 4 are added.
  auto added = [&](GLuint texture) { textures.resize(out.size() / 3, texture); };
  if (const TKEL_XMesh* mesh = content.Mesh.get()) {
    const std::vector<TKEL_D3D_Vertex>& meshVertices = MeshVertices();
    for (const TKEL_XMeshSubset& subset : mesh->Subsets) {
      const size_t k = static_cast<size_t>(subset.Material);
      GLuint texture = stage0;
      // A stage-0 texture of the object takes precedence; the material's own is used without one,
      // and white if that is missing too.
      if (!texture && k < content.MaterialTextures.size()) texture = content.MaterialTextures[k].Name;
      AppendIndexedTriangles(meshVertices, mesh->Indices, subset.FirstIndex, subset.IndexCount, out);
      added(texture ? texture : white);
    }
  }
  if (const TKEL_TextMeshes* meshes = content.TextMeshes.get()) {
    // The glyph's matrix is worked into the vertices here, because sorted triangles of different
    // glyphs share a draw call and hence one world matrix. DrawTextMeshes sets a matrix for each
    // glyph instead.
    ForEachTextMesh(*meshes, text, [&](const TKEL_GlyphMesh& g, const TMatrix4& local) {
      const size_t first = out.size();
      AppendIndexedTriangles(g.Vertices, g.Indices, 0, g.Indices.size(), out);
      // The local matrix scales evenly: the normals keep their directions.
      for (size_t i = first; i < out.size(); ++i) {
        TVector3 p{out[i].x, out[i].y, out[i].z};
        TransformVector3(p, p, local);
        out[i].x = p.x, out[i].y = p.y, out[i].z = p.z;
      }
      return true;
    });
    added(stage0 ? stage0 : white);
  } else if (content.Font && content.FontTexture.Name) {
    std::vector<TKEL_D3D_Vertex>& quads = DrawState.MeshBatch;
    // If the font cannot build the text, no triangles are added and the text is simply absent.
    if (content.Font->BuildObjectText(text, TKEL_SurfaceFont::dtCenterX | TKEL_SurfaceFont::dtCenterY, quads) == S_OK) {
      out.insert(out.end(), quads.begin(), quads.end());
      added(content.FontTexture.Name);
    }
  }
}

// Draws a model one material at a time. False means that the mesh is missing or a texture is gone,
// which Draw answers with a reload. The highlight passes withTextures as false and then leaves the
// texture bindings alone.
bool TKEL_D3D_Image::DrawMeshSubsets(TKEL_ImageDrawEnvironment& env, uint32_t stage0, bool withTextures) {
  const TKEL_D3D_ImageContent& content = Content;
  if (!content.Mesh) return false;
  const TKEL_XMesh& mesh = *content.Mesh;
  std::vector<TKEL_D3D_Vertex>& batch = DrawState.MeshBatch;
  for (const TKEL_XMeshSubset& subset : mesh.Subsets) {
    if (withTextures) {
      const size_t k = static_cast<size_t>(subset.Material);
      GLuint texture = stage0;
      if (!texture && k < content.MaterialTextures.size()) texture = content.MaterialTextures[k].Name;
      if (!BindStageTexture(0, texture ? texture : env.Pipeline->WhiteTexture())) return false;
    }
    batch.clear();
    // The stream draws without an index buffer, so the triangles are written out in full; an empty
    // subset is skipped.
    AppendIndexedTriangles(MeshVertices(), mesh.Indices, subset.FirstIndex, subset.IndexCount, batch);
    if (!batch.empty()) env.Pipeline->DrawTriangles(batch.data(), static_cast<int32_t>(batch.size()), GL_TRIANGLES);
  }
  return true;
}

// Expects an open pass 0 and opens it anew for each glyph, so the caller's EndPass closes the one
// for the last glyph. effect may be null, as it is for the highlight; then ff alone carries the
// matrix.
void TKEL_D3D_Image::DrawTextMeshes(TKEL_ImageDrawEnvironment& env, const std::string& text, TKEL_GLEffect& pass,
                                    TKEL_GLEffect* effect, const TKEL_EffectCommonValues& common, TKEL_FixedFunctionState& ff,
                                    uint32_t stage0, bool withTextures) {
  const TKEL_TextMeshes* meshes = Content.TextMeshes.get();
  if (!meshes) return;
  TKEL_EffectCommonValues values = common;
  const TMatrix4 world = common.World;
  if (withTextures) BindStageTexture(0, stage0 ? stage0 : env.Pipeline->WhiteTexture());
  std::vector<TKEL_D3D_Vertex>& batch = DrawState.MeshBatch;
  ForEachTextMesh(*meshes, text, [&](const TKEL_GlyphMesh& g, const TMatrix4& local) {
    batch.clear();
    AppendIndexedTriangles(g.Vertices, g.Indices, 0, g.Indices.size(), batch);
    if (batch.empty()) return true;
    TMatrix4 m;
    // The glyph's place in the text is applied first, then the object's world matrix.
    MatrixMultiply(m, world, local);
    CopyMatrix16(ff.World, m);
    values.World = m;
    SetCommonEffectParameters(effect, values);
    // The world matrix is picked up when a pass begins, so the open pass is closed and begun again
    // after the change.
    pass.EndPass();
    if (!pass.BeginPass(0)) return false;
    env.Pipeline->DrawTriangles(batch.data(), static_cast<int32_t>(batch.size()), GL_TRIANGLES);
    return true;
  });
  // Puts the object's own matrix back, since later drawing with the same ff and effect should not
  // inherit that of the last glyph.
  CopyMatrix16(ff.World, world);
  SetCommonEffectParameters(effect, common);
}

// Draws a text as flat quads from the font's texture, in a single batch. That texture takes the
// place of the stage-0 one, as the letter shapes are in it. Without a font, texture or quads
// nothing is drawn.
void TKEL_D3D_Image::DrawGlyphText(TKEL_ImageDrawEnvironment& env, const std::string& text, bool withTextures) {
  const TKEL_D3D_ImageContent& content = Content;
  std::vector<TKEL_D3D_Vertex>& batch = DrawState.MeshBatch;
  if (!content.Font || !content.FontTexture.Name ||
      content.Font->BuildObjectText(text, TKEL_SurfaceFont::dtCenterX | TKEL_SurfaceFont::dtCenterY, batch) != S_OK ||
      batch.empty())
    return;
  if (withTextures) BindStageTexture(0, content.FontTexture.Name);
  env.Pipeline->DrawTriangles(batch.data(), static_cast<int32_t>(batch.size()), GL_TRIANGLES);
}

void TKEL_D3D_Image::DrawHighlight(TKEL_ImageDrawEnvironment& env, TLumaGRID_ObjectDrawStatus& st) {
  if (!env.EditHighlight) return;
  // Without devices this is -1, which matches no light below.
  const int32_t selectedLight = env.Devices ? env.Devices->SelectedLightAddress() : -1;
  bool highlightedLight = false;
  for (int32_t i = 0; i < std::clamp<int32_t>(st.LightCount, 0, 8); ++i)
    if (selectedLight >= 0 && st.LightAddresses[static_cast<size_t>(i)] == selectedLight) highlightedLight = true;
  TKEL_LightDeviceStatus* const light = highlightedLight ? env.Devices->GetLightDevice(selectedLight) : nullptr;
  // Continues for an object that is highlighted itself, is the one forced visible, or is lit by
  // the selected light.
  if (!highlightedLight && !st.Highlighted && env.ForcedVisibleObjectID != ID) return;
  const bool actual = env.Devices && env.Devices->ActualObjectAddress() == ID;
  float g = 0.75f, alpha = 0.25f;
  // The object being edited pulses: the sine is moved into 0..1 and repeats after about 3142 ticks
  // (2 pi times 500). Others keep the steady values.
  if (actual) g = alpha = static_cast<float>((std::sin(env.FrameStartTick / 500.0) + 1) * 0.5);

  TKEL_FixedFunctionState ff;
  const TMatrix4& world = Drawer.Status ? Drawer.Status->World : IdentityMatrix;
  CopyMatrix16(ff.World, world);
  CopyMatrix16(ff.View, env.View);
  CopyMatrix16(ff.Projection, env.Projection);
  ff.Lighting = true;  // every light off: the colour is the material's ambient under the ambient
  ff.FogEnable = false;
  ff.AlphaTestEnable = false;
  ff.Stages[0].ColorOp = 0;  // DISABLE: the diffuse colour
  ff.Stages[0].ColorArg1 = 0;
  ff.Stages[0].AlphaOp = 1;  // SELECTARG1 (the diffuse alpha)
  ff.Stages[0].AlphaArg1 = 0;
  ff.Stages[1].ColorOp = 0;
  // The highlight's colours stay in Drawer.Material after the call; RecordStatesIfChanged looks at
  // that material when the content has changed.
  Drawer.Material = TKEL_D3DMaterial{};
  Drawer.Material.Ambient = Drawer.Material.Diffuse = {g, g, g, alpha};
  for (int i = 0; i < 4; ++i) {
    ff.MaterialAmbient[i] = ff.MaterialDiffuse[i] = Drawer.Material.Ambient[static_cast<size_t>(i)];
    ff.MaterialSpecular[i] = ff.MaterialEmissive[i] = 0;
  }
  ff.MaterialPower = 0;
  // Rounded to the steps of an 8-bit colour: 0.75 * 255 = 191.25 becomes 191 / 255, about 0.749.
  const float ambient = std::round(g * 255) / 255;
  ff.GlobalAmbient[0] = ff.GlobalAmbient[1] = ff.GlobalAmbient[2] = ff.GlobalAmbient[3] = ambient;

  TKEL_ImageDrawPipeline& pipe = *env.Pipeline;
  glEnable(GL_BLEND);
  // The colour is added in full and the background is reduced by the alpha: at 0.25 three quarters
  // of it remain.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // Without the depth test the wireframe also shows through objects in front of it.
  glDisable(GL_DEPTH_TEST);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  TKEL_GLEffect& effect = *pipe.FixedFunction();
  effect.SetFixedFunctionState(&ff);
  uint32_t passes = 0;
  if (!effect.Begin(passes, 0)) return;
  if (effect.BeginPass(0)) {
    const std::vector<TKEL_D3D_Vertex>& vertices = Content.Grid.Vertices;
    const uint8_t layout = LoadedValues().LayoutType;
    // The tiles go out in one call, as no texture is needed.
    if (layout == 0 && !vertices.empty())
      pipe.DrawTriangles(vertices.data(), static_cast<int32_t>(vertices.size()), GL_TRIANGLES);
    if (layout == 1) DrawMeshSubsets(env, 0, false);
    if (layout == 2) {
      TKEL_EffectCommonValues common;
      common.World = world;
      if (Content.TextMeshes) DrawTextMeshes(env, LoadedValues().SurfaceFont_Text, effect, nullptr, common, ff, 0, false);
      else DrawGlyphText(env, LoadedValues().SurfaceFont_Text, false);
    }
    effect.EndPass();
  }
  // 5., 6. The object's axes, and the line to its highlighted light, in the frame of its
  // parent: the colour is the ambient light on a white vertex colour.
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  // The axes belong to the object being edited, but are also drawn when the selected light shines
  // on this object.
  if (light || (env.Devices && env.Devices->ActualObjectAddress() == ID)) {
    if (Drawer.Status) CopyMatrix16(ff.World, Drawer.Status->Intermediate[1]);
    std::fill(std::begin(ff.MaterialAmbient), std::end(ff.MaterialAmbient), 1.0f);
    // A pass is begun for each line, because the colour is read from ff when it begins. The alpha
    // of 0 given by the callers makes the blend add the line to the picture without darkening it.
    auto lines = [&](std::array<float, 4> colour, const std::vector<TKEL_D3D_Vertex>& vertices) {
      std::copy(colour.begin(), colour.end(), ff.GlobalAmbient);
      std::copy(colour.begin(), colour.end(), ff.MaterialDiffuse);
      Drawer.Material.Ambient = Drawer.Material.Diffuse = colour;
      if (!effect.BeginPass(0)) return;
      pipe.DrawTriangles(vertices.data(), static_cast<int32_t>(vertices.size()), GL_LINE_STRIP);
      effect.EndPass();
    };
    // Axis 0 is red, 1 green and 2 blue.
    for (int a = 0; a < 3; ++a)
      lines({a == 0 ? 1.0f : 0, a == 1 ? 1.0f : 0, a == 2 ? 1.0f : 0, 0}, AxisLineTable(a));
    if (light) {
      // Works on a copy. The position of an attached light is relative to its object and is taken
      // through that object's world matrix; an unattached one is used as it is.
      TVector3 p = light->LightPosition;
      if (IsValidAddress(light->AttachedToObject))
        if (const TMatrix4* w = env.Devices->GetObjectWorld(light->AttachedToObject)) TransformVector3(p, p, *w);
      std::vector<TKEL_D3D_Vertex>& line = DrawState.LightLine;
      // 101 points make 100 equal steps from the origin to the light: point 25 lies a quarter of
      // the way along.
      line.assign(101, TKEL_D3D_Vertex{});
      for (size_t k = 0; k < line.size(); ++k) {
        const float f = static_cast<float>(k) / 100;
        line[k].x = p.x * f, line[k].y = p.y * f, line[k].z = p.z * f;
      }
      lines({0.4f, 0.4f, 0.4f, 0}, line);
    }
  }
  effect.End();
}

// The tables are built once, on the first call, and stay for the life of the program, so the
// returned reference can be kept. An axis outside 0..2 is clamped to the nearest one.
const std::vector<TKEL_D3D_Vertex>& AxisLineTable(int axis) {
  // 501 vertices along one axis: fine steps from -9.92 to 9.92, reaching out to 100.
  static const std::array<std::vector<TKEL_D3D_Vertex>, 3> tables = [] {
    std::array<std::vector<TKEL_D3D_Vertex>, 3> out;
    for (int k = 0; k < 3; ++k) {
      out[static_cast<size_t>(k)].assign(501, TKEL_D3D_Vertex{});
      // Reaches y and z by counting on from x, which relies on the three being floats that lie
      // next to each other in the vertex.
      auto coordinate = [&](size_t i) -> float& { return (&out[static_cast<size_t>(k)][i].x)[k]; };
      // Index 250 is the origin, 2 is -9.92 and 498 is 9.92. The two outermost points at each end
      // are then overwritten with 50 and 100.
      for (size_t i = 0; i <= 500; ++i) coordinate(i) = static_cast<float>(i) * 0.04f - 10;
      coordinate(0) = -100, coordinate(1) = -50, coordinate(499) = 50, coordinate(500) = 100;
    }
    return out;
  }();
  return tables[static_cast<size_t>(std::clamp(axis, 0, 2))];
}
