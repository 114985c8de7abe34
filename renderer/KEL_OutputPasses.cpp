/*
 * Fills, draws into, copies and reads back GL render targets through one shader pair that takes
 * vertices in pixels. A frame starts with BeginFrame, which notes the back buffer and makes sure
 * the program, vertex objects and framebuffers exist in the calling context. Bind then picks the
 * destination, SetViewport limits it, and Clear, Draw and Resolve work on it until EndPass returns
 * to the back buffer. boundTarget_ ties these calls together: a null pointer means the back
 * buffer, and the size given to the shader comes from it. The resource methods keep apart from
 * that state by using a temporary framebuffer or none, but those with one leave framebuffer 0
 * bound, so a pass must call Bind again after them.
 */
#include "renderer/KEL_OutputPasses.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "platform/RenderDevice.h"

namespace {

// Because of the half-pixel shift, a quad that covers a whole 640-pixel row runs from x = -0.5 to
// 639.5: -0.5 maps to -1 and 639.5 to +1. Vertex x = 0 falls on the centre of the first pixel.
const char* const kVertex = R"(#version 330 core
layout(location = 0) in vec4 position;  // x, y in pixels; z, rhw unused
layout(location = 1) in vec4 diffuse;
layout(location = 2) in vec2 texcoord;
uniform vec2 target;
out vec4 color;
out vec2 uv;
void main() {
  // A D3D pixel centre lies on integer coordinates, a GL one half a pixel further. Rows
  // stay as Direct3D keeps them, the top row first in memory; presenting turns them upright.
  vec2 p = (position.xy + 0.5) / target;
  gl_Position = vec4(p.x * 2.0 - 1.0, p.y * 2.0 - 1.0, 0.0, 1.0);
  color = diffuse;
  uv = texcoord;
})";

// The alpha test looks at the combined alpha, after alphaOp, so a transparent texel is dropped
// under modulate but kept under diffuse if the vertex alpha is above zero.
const char* const kFragment = R"(#version 330 core
uniform sampler2D picture;
uniform int useTexture;
uniform int colorOp;  // 0 modulate, 1 diffuse, 2 texture
uniform int alphaOp;
uniform int alphaTest;
in vec4 color;
in vec2 uv;
out vec4 result;
void main() {
  vec4 t = useTexture != 0 ? texture(picture, uv) : vec4(1.0);
  vec3 c = colorOp == 0 ? color.rgb * t.rgb : (colorOp == 1 ? color.rgb : t.rgb);
  float a = alphaOp == 0 ? color.a * t.a : (alphaOp == 1 ? color.a : t.a);
  if (alphaTest != 0 && a <= 0.0) discard;
  result = vec4(c, a);
})";

// The numbers must agree with the colorOp and alphaOp comparisons in kFragment, where whatever is
// neither 0 nor 1 selects the texture.
int StageOp(TStageOp op) { return op == TStageOp::Modulate ? 0 : op == TStageOp::Diffuse ? 1 : 2; }

// Reorders to the r, g, b, a order GL expects: 0x80FF0000 gives {1, 0, 0, 0.502}. The colour is
// not multiplied by its alpha.
void UnpackARGB(uint32_t argb, float out[4]) {
  out[0] = ((argb >> 16) & 0xFF) / 255.0f;
  out[1] = ((argb >> 8) & 0xFF) / 255.0f;
  out[2] = (argb & 0xFF) / 255.0f;
  out[3] = ((argb >> 24) & 0xFF) / 255.0f;
}

// Works on the framebuffer bound to GL_FRAMEBUFFER at the time, so the caller binds first. A
// multisampled colour buffer takes precedence over the texture.
void Attach(const TKEL_RenderTarget& t, bool withDepth) {
  if (t.ColorBuffer)
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.ColorBuffer);
  else
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.Texture, 0);
  // fbo_ is reused for one target after another. Detaching both depth and stencil first keeps a
  // former target's buffers from staying attached, for example its stencil when the next target
  // has depth alone.
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  if (withDepth && t.Depth)
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, t.DepthHasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, t.Depth);
}

}  // namespace

// Makes no GL calls, so it can run when no context is current. Targets and textures belong to the
// callers, who release them through ReleaseTarget and DeleteTexture.
TKEL_OutputPassesGL::~TKEL_OutputPassesGL() = default;

// Returns true with complete, cleared storage, or false with t reset to its empty state, so the
// caller never holds half a target. Sizes below 1 are raised to 1, and a zero format picks the
// default: GL_RGBA8 for colour, GL_DEPTH24_STENCIL8 for depth.
bool TKEL_OutputPassesGL::CreateTarget(TKEL_RenderTarget& t, int32_t width, int32_t height, uint32_t glFormat,
                                       int32_t samples, bool depth, uint32_t depthFormat) {
  // Frees what t already holds, so a resize can pass the same struct again. t must therefore be
  // initialised, since its names are deleted here.
  ReleaseTarget(t);
  // Takes an error left behind by earlier calls, so that it is not blamed on this target at the
  // end.
  glGetError();
  t.Width = std::max(1, width);
  t.Height = std::max(1, height);
  t.Samples = samples;
  t.Format = glFormat ? glFormat : GL_RGBA8;
  if (samples > 0) {
    glGenRenderbuffers(1, &t.ColorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, t.ColorBuffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, t.Format, t.Width, t.Height);
  } else {
    glGenTextures(1, &t.Texture);
    glBindTexture(GL_TEXTURE_2D, t.Texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Allocates storage without data; the format and type arguments still have to be valid
    // although the pointer is null.
    glTexImage2D(GL_TEXTURE_2D, 0, t.Format, t.Width, t.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  if (depth) {
    const GLenum df = depthFormat ? depthFormat : GL_DEPTH24_STENCIL8;
    // Attach reads this to choose the attachment point; a depth-only format on the combined
    // depth-stencil point would make the framebuffer incomplete.
    t.DepthHasStencil = df == GL_DEPTH24_STENCIL8 || df == GL_DEPTH32F_STENCIL8;
    glGenRenderbuffers(1, &t.Depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.Depth);
    // Takes the same sample count as the colour, because attachments with differing counts are
    // incomplete. With samples 0 this is ordinary single-sampled storage.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, df, t.Width, t.Height);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  // The first clear checks the framebuffer too.
  GLuint fbo = 0;
  // Framebuffer objects are not shared between contexts, while textures and renderbuffers can be.
  // A temporary one lets this run on a thread other than the render thread.
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  Attach(t, depth);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    // glClear obeys the scissor box, so one left on by SetViewport would leave part of the new
    // target undefined.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | (depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  const bool ok = complete && glGetError() == GL_NO_ERROR;
  glFlush();  // the render thread's context sees complete storage
  if (!ok) ReleaseTarget(t);
  return ok;
}

// Deletes what exists and resets the struct, so a second call does nothing. The struct's address
// may still be in boundTarget_; do not release a target in the middle of its pass.
void TKEL_OutputPassesGL::ReleaseTarget(TKEL_RenderTarget& t) {
  if (t.Texture) glDeleteTextures(1, &t.Texture);
  if (t.ColorBuffer) glDeleteRenderbuffers(1, &t.ColorBuffer);
  if (t.Depth) glDeleteRenderbuffers(1, &t.Depth);
  t = TKEL_RenderTarget{};
}

// Reads width * height * 4 bytes; the cast to size_t comes first so the product is not formed in
// 32 bits. The first input row becomes the row at v = 0. The caller owns the returned name.
uint32_t TKEL_OutputPassesGL::CreateTexture(int32_t width, int32_t height, const uint8_t* rgba) {
  std::vector<uint8_t> rows(rgba, rgba + static_cast<size_t>(width) * height * 4);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  glFlush();
  return name;
}

void TKEL_OutputPassesGL::DeleteTexture(uint32_t& texture) {
  if (texture) glDeleteTextures(1, &texture);
  texture = 0;
}

// Clears the full area whatever pass state is set, with depth going to 1.0, the far end. A target
// without storage is ignored.
void TKEL_OutputPassesGL::ClearTarget(const TKEL_RenderTarget& t, uint32_t argb) {
  if (!t.Exists()) return;
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  Attach(t, t.Depth != 0);
  float c[4];
  UnpackARGB(argb, c);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(c[0], c[1], c[2], c[3]);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | (t.Depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
}

// Needs a colour texture: a multisampled target returns false with rgba untouched and has to go
// through Resolve into a textured one first. Otherwise rgba is resized to Width * Height * 4
// bytes, starting with the row at y = 0.
bool TKEL_OutputPassesGL::ReadTarget(const TKEL_RenderTarget& t, std::vector<uint8_t>& rgba) {
  if (!t.Texture) return false;
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.Texture, 0);
  rgba.assign(static_cast<size_t>(t.Width) * t.Height * 4, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, t.Width, t.Height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  return glGetError() == GL_NO_ERROR;
}

void TKEL_OutputPassesGL::ForgetContextObjects() {
  // The names died with the old device's contexts; nothing to delete.
  program_ = vao_ = vbo_ = fbo_ = readFbo_ = 0;
}

// Does its work once per context; a non-zero program_ marks it as done. If linking fails program_
// stays 0, so the next BeginFrame tries again and Draw returns at once meanwhile.
bool TKEL_OutputPassesGL::EnsureContextObjects() {
  if (program_) return true;
  const GLuint program = platform::LinkGLProgram(kVertex, kFragment);
  if (!program) return false;
  program_ = program;
  uTarget_ = glGetUniformLocation(program, "target");
  uUseTexture_ = glGetUniformLocation(program, "useTexture");
  uColorOp_ = glGetUniformLocation(program, "colorOp");
  uAlphaOp_ = glGetUniformLocation(program, "alphaOp");
  uAlphaTest_ = glGetUniformLocation(program, "alphaTest");
  glUseProgram(program);
  // The sampler reads texture unit 0, the unit Draw binds to. A uniform can only be set while its
  // program is in use.
  glUniform1i(glGetUniformLocation(program, "picture"), 0);
  glUseProgram(0);
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(TKEL_OverlayVertex), nullptr);
  glEnableVertexAttribArray(1);
  // The colour is a 32-bit ARGB value, which lies in memory as B, G, R, A on a little-endian
  // machine. GL_BGRA puts the channels back in order, and GL_TRUE scales 0..255 to 0..1.
  glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TKEL_OverlayVertex),
                        reinterpret_cast<const void*>(offsetof(TKEL_OverlayVertex, Diffuse)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(TKEL_OverlayVertex),
                        reinterpret_cast<const void*>(offsetof(TKEL_OverlayVertex, u)));
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glGenFramebuffers(1, &fbo_);
  glGenFramebuffers(1, &readFbo_);
  return glGetError() == GL_NO_ERROR;
}

// Must run before the other render-thread calls of a frame. False means the drawing objects could
// not be made.
bool TKEL_OutputPassesGL::BeginFrame(int32_t generation, int32_t backbufferWidth, int32_t backbufferHeight) {
  // The objects belong to one thread's context of one device.
  if (generation != generation_ || thread_ != std::this_thread::get_id()) {
    ForgetContextObjects();
    generation_ = generation;
    thread_ = std::this_thread::get_id();
  }
  GLint bound = 0;
  // The back buffer need not be framebuffer 0, so the name the device has bound is read and used
  // for later returns to it.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  backFbo_ = static_cast<uint32_t>(bound);
  backWidth_ = std::max(1, backbufferWidth);
  backHeight_ = std::max(1, backbufferHeight);
  boundTarget_ = nullptr;
  return EnsureContextObjects();
}

int32_t TKEL_OutputPassesGL::TargetHeight() const { return boundTarget_ ? boundTarget_->Height : backHeight_; }

// Keeps the pointer, not a copy, so target must stay alive and in place until another Bind,
// Resolve, EndPass or BeginFrame replaces it. The scissor box is left as it was. False reports an
// incomplete framebuffer.
bool TKEL_OutputPassesGL::Bind(const TKEL_RenderTarget* target, bool withDepth) {
  boundTarget_ = target;
  if (!target) {
    glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
    glViewport(0, 0, backWidth_, backHeight_);
    return true;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  Attach(*target, withDepth);
  glViewport(0, 0, target->Width, target->Height);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Sets the scissor box and leaves the GL viewport at the whole target. Vertex coordinates thus
// still count from the target's corner, not from vp's, and what falls outside vp is cut off,
// clears included.
void TKEL_OutputPassesGL::SetViewport(const TKEL_Viewport& vp) {
  viewport_ = vp;
  glEnable(GL_SCISSOR_TEST);
  glScissor(static_cast<GLint>(vp.X), static_cast<GLint>(vp.Y),
            static_cast<GLsizei>(vp.Width), static_cast<GLsizei>(vp.Height));
}

void TKEL_OutputPassesGL::Clear(uint32_t argb, bool depth, float z) {
  float c[4];
  UnpackARGB(argb, c);
  ClearRGBA(c, depth, z);
}

void TKEL_OutputPassesGL::ClearRGBA(const float rgba[4], bool depth, float z) {
  glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
  glClearDepth(z);
  // glClear skips the depth buffer while depth writes are masked off.
  glDepthMask(GL_TRUE);
  // The back buffer is taken to have depth; a target is asked.
  const bool hasDepth = boundTarget_ ? boundTarget_->Depth != 0 : true;
  glClear(GL_COLOR_BUFFER_BIT | (depth && hasDepth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
}

// count is the number of vertices, not of primitives: 4 vertices as a triangle strip give 2
// triangles. The state this needs is set on every call, so draws do not depend on their order
// except for what they blend over.
void TKEL_OutputPassesGL::Draw(TPrimitive primitive, const TKEL_OverlayVertex* vertices, int32_t count,
                               const TOverlayState& s) {
  if (!program_ || count <= 0) return;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  switch (s.Blend) {
    case TOverlayBlend::Off: glDisable(GL_BLEND); break;
    case TOverlayBlend::Over:
      glEnable(GL_BLEND);
      // Expects colours already multiplied by their alpha; AlphaOver below does that
      // multiplication itself.
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case TOverlayBlend::AlphaOver:
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case TOverlayBlend::Factor:
      glEnable(GL_BLEND);
      glBlendColor(s.BlendFactor, s.BlendFactor, s.BlendFactor, s.BlendFactor);
      // Mixes by a constant instead of alpha: result = source * (1 - f) + destination * f. With
      // BlendFactor 0.25, three quarters come from the new picture.
      glBlendFunc(GL_ONE_MINUS_CONSTANT_COLOR, GL_CONSTANT_COLOR);
      break;
  }
  glBlendEquation(GL_FUNC_ADD);
  glUseProgram(program_);
  glUniform2f(uTarget_, static_cast<float>(boundTarget_ ? boundTarget_->Width : backWidth_),
              static_cast<float>(TargetHeight()));
  glUniform1i(uUseTexture_, s.Texture ? 1 : 0);
  glUniform1i(uColorOp_, StageOp(s.Color));
  glUniform1i(uAlphaOp_, StageOp(s.Alpha));
  glUniform1i(uAlphaTest_, s.AlphaTestGreaterZero ? 1 : 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, s.Texture);
  if (s.Texture) {
    // The filter is stored in the texture object, not in the program, so it is set again for each
    // textured draw.
    const GLint filter = s.Linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  }
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // Replaces the buffer's whole store, so the driver need not wait for an earlier draw still
  // reading the old one.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(TKEL_OverlayVertex)), vertices,
               GL_STREAM_DRAW);
  GLenum mode = GL_TRIANGLE_STRIP;
  int32_t n = count;
  switch (primitive) {
    case TPrimitive::TriangleStrip: mode = GL_TRIANGLE_STRIP; break;
    case TPrimitive::LineStrip: mode = GL_LINE_STRIP; break;
    case TPrimitive::LineList: mode = GL_LINES; break;
    case TPrimitive::TriangleList: mode = GL_TRIANGLES; break;
  }
  glDrawArrays(mode, 0, n);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}

// Null stands for the back buffer on either side. Source and destination rectangles are equal in
// size, as GL demands when a multisampled buffer is blitted. Afterwards dest is the bound target,
// but the viewport is still that of the last Bind.
bool TKEL_OutputPassesGL::Resolve(const TKEL_RenderTarget* source, const TKEL_RenderTarget* dest, int32_t width,
                                  int32_t height) {
  auto bindAs = [&](GLenum which, const TKEL_RenderTarget* t, GLuint fbo) {
    if (!t) {
      glBindFramebuffer(which, backFbo_);
      return;
    }
    glBindFramebuffer(which, fbo);
    if (t->ColorBuffer)
      glFramebufferRenderbuffer(which, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t->ColorBuffer);
    else
      glFramebufferTexture2D(which, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->Texture, 0);
    // A depth buffer left from an earlier Bind could have another sample count and make the
    // framebuffer incomplete for the copy.
    glFramebufferRenderbuffer(which, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  };
  glGetError();
  // The scissor box also cuts blits.
  glDisable(GL_SCISSOR_TEST);
  bindAs(GL_READ_FRAMEBUFFER, source, readFbo_);
  bindAs(GL_DRAW_FRAMEBUFFER, dest, fbo_);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  const bool ok = glGetError() == GL_NO_ERROR;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  boundTarget_ = dest;
  glBindFramebuffer(GL_FRAMEBUFFER, dest ? fbo_ : backFbo_);
  return ok;
}

// Turns off the scissor test and blending, which would otherwise reach into whatever the context
// draws next, and puts back the back buffer with its full viewport.
void TKEL_OutputPassesGL::EndPass() {
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  Bind(nullptr, false);
}
