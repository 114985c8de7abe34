/*
 * Puts decoded YUV pictures, or pictures stored earlier as RGBA textures, into a rectangle of a
 * destination texture. UploadFrame, StoreFrame and DrawStored take the optional device lock and
 * end in Draw, which checks its input, saves the GL state, gets its objects through Prepare and
 * picks a path. A frame that fully replaces a rectangle of its own size goes through CopyConverted
 * on the CPU; other frames go up as three planes for a shader to convert. GL names are valid for
 * one device generation: a destination with another one makes Draw forget them before new ones are
 * made.
 */
#include "media/KEL_VideoTextureUpload.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/RenderDevice.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

// One triangle that covers the whole viewport, made from gl_VertexID alone, so no vertex buffer is
// needed. Vertices 0, 1 and 2 land at (-1, -1), (3, -1) and (-1, 3); what lies outside the
// viewport is clipped away.
constexpr const char* kUploadVertex = R"(#version 330 core
void main() {
  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// What both drawing programs take: the destination rectangle's origin and size, the weight.
constexpr const char* kFragmentHead = R"(
uniform vec2 origin;
uniform vec2 size;
uniform float weight;
out vec4 color;
)";

// Limited-range BT.601, the decoders' YUV; row 0 of the planes is the top row, as it is of
// the destination (the renderer keeps the top row first).
constexpr const char* kUploadFragment = R"(
uniform sampler2D planeY;
uniform sampler2D planeU;
uniform sampler2D planeV;
void main() {
#ifdef EXACT
  // 1:1: every pixel its own luma sample, the chroma of its 2x2 block; no filtering.
  ivec2 p = ivec2(gl_FragCoord.xy - origin);
  vec3 yuv = vec3(texelFetch(planeY, p, 0).r, texelFetch(planeU, p / 2, 0).r, texelFetch(planeV, p / 2, 0).r);
#else
  vec2 uv = (gl_FragCoord.xy - origin) / size;
  vec3 yuv = vec3(texture(planeY, uv).r, texture(planeU, uv).r, texture(planeV, uv).r);
#endif
  float y = 1.164383 * (yuv.x - 0.062745);
  float u = yuv.y - 0.501961;
  float v = yuv.z - 0.501961;
  vec3 rgb = vec3(y + 1.596027 * v, y - 0.391762 * u - 0.812968 * v, y + 2.017232 * u);
  color = vec4(clamp(rgb, 0.0, 1.0), 1.0) * weight;
}
)";

// A stored picture (already RGB) drawn weighted.
constexpr const char* kStoredFragment = R"(
uniform sampler2D picture;
void main() {
#ifdef EXACT
  color = texelFetch(picture, ivec2(gl_FragCoord.xy - origin), 0) * weight;
#else
  color = texture(picture, (gl_FragCoord.xy - origin) / size) * weight;
#endif
}
)";

// The state the upload changes, as the renderer left it.
struct TSavedGLState {
  GLint drawFbo = 0, readFbo = 0, program = 0, vao = 0, active = 0, unpack = 0, alignment = 4, rowLength = 0;
  GLint viewport[4] = {0, 0, 0, 0};
  // The 2D bindings of units 0 to 2, the units the three planes take.
  GLint bound[3] = {0, 0, 0};
  GLboolean blend = GL_FALSE, depth = GL_FALSE, scissor = GL_FALSE, cull = GL_FALSE, stencil = GL_FALSE;
  GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  GLint blendSrc = GL_ONE, blendDst = GL_ZERO, blendSrcAlpha = GL_ONE, blendDstAlpha = GL_ZERO;
  GLint blendEquation = GL_FUNC_ADD, blendEquationAlpha = GL_FUNC_ADD;
  GLfloat clear[4] = {0, 0, 0, 0};
  TSavedGLState() {
    const std::pair<GLenum, GLint*> values[] = {
        {GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo}, {GL_READ_FRAMEBUFFER_BINDING, &readFbo},
        {GL_CURRENT_PROGRAM, &program},          {GL_VERTEX_ARRAY_BINDING, &vao},
        {GL_ACTIVE_TEXTURE, &active},            {GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack},
        {GL_UNPACK_ALIGNMENT, &alignment},       {GL_UNPACK_ROW_LENGTH, &rowLength},
        {GL_VIEWPORT, viewport},                 {GL_BLEND_SRC_RGB, &blendSrc},
        {GL_BLEND_DST_RGB, &blendDst},           {GL_BLEND_SRC_ALPHA, &blendSrcAlpha},
        {GL_BLEND_DST_ALPHA, &blendDstAlpha},    {GL_BLEND_EQUATION_RGB, &blendEquation},
        {GL_BLEND_EQUATION_ALPHA, &blendEquationAlpha},
    };
    for (const auto& [name, value] : values) glGetIntegerv(name, value);
    // Reading a unit's binding means making that unit active, so the renderer's active unit has to
    // be read before this loop, as the table above does.
    for (int i = 0; i < 3; ++i) {
      glActiveTexture(GLenum(GL_TEXTURE0 + i));
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound[i]);
    }
    blend = glIsEnabled(GL_BLEND);
    depth = glIsEnabled(GL_DEPTH_TEST);
    scissor = glIsEnabled(GL_SCISSOR_TEST);
    cull = glIsEnabled(GL_CULL_FACE);
    stencil = glIsEnabled(GL_STENCIL_TEST);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  }
  // Runs on each way out of Draw once the object exists, so the early returns there need no
  // clean-up of their own. A further state changed by the drawing code has to be added both to the
  // constructor and here.
  ~TSavedGLState() {
    auto enable = [](GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); };
    enable(GL_BLEND, blend);
    enable(GL_DEPTH_TEST, depth);
    enable(GL_SCISSOR_TEST, scissor);
    enable(GL_CULL_FACE, cull);
    enable(GL_STENCIL_TEST, stencil);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    glBlendFuncSeparate(GLenum(blendSrc), GLenum(blendDst), GLenum(blendSrcAlpha), GLenum(blendDstAlpha));
    glBlendEquationSeparate(GLenum(blendEquation), GLenum(blendEquationAlpha));
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    for (int i = 0; i < 3; ++i) {
      glActiveTexture(GLenum(GL_TEXTURE0 + i));
      glBindTexture(GL_TEXTURE_2D, GLuint(bound[i]));
    }
    // Comes after the loop, which leaves unit 2 active.
    glActiveTexture(GLenum(active));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(unpack));
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glBindVertexArray(GLuint(vao));
    glUseProgram(GLuint(program));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFbo));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo));
  }
};

}  // namespace

TKEL_VideoTextureUploader::~TKEL_VideoTextureUploader() {
  // The converters are plain CPU memory and are freed whether or not a context is current.
  for (auto& [size, context] : rgba_) sws_freeContext(context);
  // Without a current context the objects went with it.
  if (!programs_[0].Name || eglGetCurrentContext() == EGL_NO_CONTEXT) return;
  for (TProgram& p : programs_) glDeleteProgram(p.Name);
  // Only the current context's containers can be deleted; the others go with their contexts.
  if (const auto it = containers_.find(eglGetCurrentContext()); it != containers_.end()) {
    glDeleteVertexArrays(1, &it->second.Vao);
    glDeleteFramebuffers(1, &it->second.Fbo);
  }
  glDeleteBuffers(1, &pbo_);
  glDeleteTextures(3, planes_);
  for (auto& [key, stored] : stored_) glDeleteTextures(1, &stored.Name);
}

// Names are zeroed, not deleted: in a new context the same numbers could belong to other objects.
// The zeros make the next Prepare build everything again, and the zero plane size makes Draw
// allocate the plane textures again. The converters in rgba_ stay, as they hold no GL objects, and
// generation_ is left for the caller to set.
void TKEL_VideoTextureUploader::Forget() {
  for (TProgram& p : programs_) p = TProgram{};
  containers_.clear();
  vao_ = fbo_ = pbo_ = 0;
  planes_[0] = planes_[1] = planes_[2] = 0;
  planeWidth_ = planeHeight_ = 0;
  stored_.clear();
}

bool TKEL_VideoTextureUploader::Prepare() {
  if (!programs_[0].Name && !PrepareShared()) return false;
  // Vertex arrays and framebuffers belong to the context that made them (programs, buffers
  // and textures are shared): each thread that draws has its own.
  TContainers& c = containers_[eglGetCurrentContext()];
  if (!c.Vao) {
    glGenVertexArrays(1, &c.Vao);
    glGenFramebuffers(1, &c.Fbo);
  }
  // These two are right only for the context current during this call, so Draw calls Prepare each
  // time before it uses them.
  vao_ = c.Vao;
  fbo_ = c.Fbo;
  return true;
}

bool TKEL_VideoTextureUploader::PrepareShared() {
  // Bit 0 of k picks the 1:1 variant and bit 1 the stored picture: 0 converts planes scaled, 1
  // converts them at 1:1, 2 draws a stored picture scaled, 3 draws it at 1:1. Draw computes the
  // same index, so the two must change together.
  for (int k = 0; k < 4; ++k) {
    const bool exact = k & 1, stored = k & 2;
    // GLSL wants #version before anything else, and the define has to precede the code that tests
    // it, so the pieces are joined in this order.
    const std::string fragment = std::string("#version 330 core\n") + (exact ? "#define EXACT\n" : "") +
                                 kFragmentHead + (stored ? kStoredFragment : kUploadFragment);
    TProgram& p = programs_[k];
    p.Name = platform::LinkGLProgram(kUploadVertex, fragment.c_str());
    if (!p.Name) return false;
    glUseProgram(p.Name);
    // A sampler uniform holds a texture unit number and keeps it for the life of the program, so
    // setting it once is enough. glUniform1i acts on the program in use, hence the glUseProgram
    // before it; the state saved by Draw brings the renderer's program back.
    glUniform1i(glGetUniformLocation(p.Name, stored ? "picture" : "planeY"), 0);
    if (!stored) {
      glUniform1i(glGetUniformLocation(p.Name, "planeU"), 1);
      glUniform1i(glGetUniformLocation(p.Name, "planeV"), 2);
    }
    p.Origin = glGetUniformLocation(p.Name, "origin");
    p.Size = glGetUniformLocation(p.Name, "size");
    p.Weight = glGetUniformLocation(p.Name, "weight");
  }
  glGenBuffers(1, &pbo_);
  glGenTextures(3, planes_);
  return true;
}

// Each function is tested before it is called, so empty ones simply turn the locking off. The
// replacement itself takes no lock and belongs before the first draw or between draws.
void TKEL_VideoTextureUploader::SetDeviceLock(std::function<void()> lock, std::function<void()> unlock) {
  lock_ = std::move(lock);
  unlock_ = std::move(unlock);
}

bool TKEL_VideoTextureUploader::UploadFrame(const TKEL_VideoFrameBuffer& frame,
                                            const TKEL_VideoDestination& destination, const TKEL_VideoDraw& draw) {
  if (lock_) lock_();
  // Draw returns from several places, so its result is held until the unlock has run.
  const bool done = Draw(&frame, nullptr, destination, draw);
  if (unlock_) unlock_();
  return done;
}

bool TKEL_VideoTextureUploader::StoreFrame(const TKEL_VideoFrameBuffer& frame, int32_t key, int32_t generation) {
  if (frame.Width <= 0 || frame.Height <= 0) return false;
  if (lock_) lock_();
  // The generation is brought up to date before the texture is made. If Draw met the new
  // generation first, its Forget would clear stored_ and with it the entry prepared here.
  if (generation != generation_) {
    Forget();
    generation_ = generation;
  }
  // A new key gets an entry of zeros. A known key whose picture changes size keeps its texture
  // name and only gets new storage.
  TStored& stored = stored_[key];
  if (!stored.Name || stored.Width != frame.Width || stored.Height != frame.Height) {
    // The state saved in Draw starts later and would take the texture bound here for the
    // renderer's own, so this binding is saved and put back by hand.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (!stored.Name) glGenTextures(1, &stored.Name);
    glBindTexture(GL_TEXTURE_2D, stored.Name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, frame.Width, frame.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    stored.Width = frame.Width;
    stored.Height = frame.Height;
  }
  // The stored texture is itself the destination of this draw, so the conversion from YUV happens
  // once and later calls of DrawStored only sample RGB.
  const bool done = Draw(&frame, nullptr, {platform::TGLName{stored.Name, generation}, false, false}, TKEL_VideoDraw{});
  if (unlock_) unlock_();
  return done;
}

bool TKEL_VideoTextureUploader::DrawStored(int32_t key, const TKEL_VideoDestination& destination,
                                           const TKEL_VideoDraw& draw) {
  if (lock_) lock_();
  const auto it = stored_.find(key);
  // The generation is compared before Draw is called: on a mismatch Draw would clear stored_ while
  // still holding a pointer to one of its entries.
  const bool done = destination.Texture.Generation == generation_ && it != stored_.end() &&
                    Draw(nullptr, &it->second, destination, draw);
  if (unlock_) unlock_();
  return done;
}

void TKEL_VideoTextureUploader::FreeStored(int32_t key) {
  const auto it = stored_.find(key);
  if (it == stored_.end()) return;
  if (lock_) lock_();
  if (eglGetCurrentContext() != EGL_NO_CONTEXT) glDeleteTextures(1, &it->second.Name);
  stored_.erase(it);
  if (unlock_) unlock_();
}

bool TKEL_VideoTextureUploader::Draw(const TKEL_VideoFrameBuffer* frame, const TStored* stored,
                                     const TKEL_VideoDestination& destination, const TKEL_VideoDraw& draw) {
  const platform::TGLName& texture = destination.Texture;
  // Callers pass exactly one of frame and stored; stored is read only when frame is null.
  const int32_t width = frame ? frame->Width : stored->Width, height = frame ? frame->Height : stored->Height;
  if (!texture.Name || width <= 0 || height <= 0) return false;
  // Both upload paths read pitch times height bytes of each plane, so a shorter plane is refused
  // before GL is touched. The product is taken in size_t so that it cannot overflow an int.
  if (frame)
    for (int p = 0; p < 3; ++p)
      if (frame->Planes[p].size() < size_t(frame->Pitch(p)) * size_t(frame->PlaneHeight(p))) return false;
  if (texture.Generation != generation_) {
    Forget();  // a new device: the old objects went with its contexts
    generation_ = texture.Generation;
  }
  // Has to exist before Prepare, which may change the program in use, and before the first texture
  // is bound below.
  TSavedGLState saved;
  if (!Prepare()) return false;
  GLint destWidth = 0, destHeight = 0;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture.Name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &destWidth);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &destHeight);
  if (destWidth <= 0 || destHeight <= 0) return false;
  const TRect rect = VideoDestRect(destination, TRect{0, 0, width, height}, destWidth, destHeight);
  const GLint w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
  if (w <= 0 || h <= 0) return false;
  // Alpha is clamped to 0..1 and rounded to steps of 1/255: 0.5 gives 127.5 and so 128, 0.001
  // gives 0, and 0.999 already gives 255.
  const int weight = int(std::lround(std::clamp(draw.Alpha, 0.0, 1.0) * 255.0));
  // An opaque draw of no weight replaces the old picture with nothing, so it becomes a clear of
  // the whole destination. A zero weight without Opaque or Clear would add nothing and counts as
  // done.
  const bool clear = draw.Clear || (weight == 0 && draw.Opaque);
  if (weight == 0 && !clear) return true;
  // 1:1 samples by point, anything scaled linearly.
  const bool exact = w == width && h == height;
  const GLint filter = exact ? GL_NEAREST : GL_LINEAR;

  // A weight of 255 is not enough by itself: an alpha of 0.999 rounds to it too, and unless the
  // draw is opaque such a frame must be added to what is there, which a plain copy cannot do.
  if (frame && exact && weight == 255 && (draw.Opaque || draw.Alpha >= 1.0)) {
    // Replaced whole at its size: no shading, and a clear beneath it would be covered.
    if (clear && (w != destWidth || h != destHeight)) {
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.Name, 0);
      const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
      if (complete) {
        // The colour is read as 0xAARRGGBB: 0x80FF0000 clears to red 1.0, green and blue 0 and
        // alpha 128/255.
        const uint32_t c = draw.ClearColor;
        // glClear obeys the scissor box and the colour mask but not the viewport, so these two are
        // enough here.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f,
                     float(c >> 24) / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
      }
      // The framebuffer outlives this call, and a texture left attached to it would be kept alive
      // after its owner deletes it.
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
      if (!complete) return false;
    }
    return CopyConverted(*frame, texture.Name, rect.Left, rect.Top);
  }
  if (weight > 0 && stored) {
    glBindTexture(GL_TEXTURE_2D, stored->Name);
    // Set on each draw, because one stored picture may be drawn scaled and then unscaled. The
    // first draw needs it as well: the default minifying filter of a new texture expects mipmaps,
    // and this one has none.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  } else if (weight > 0) {
    // The planes through one pixel buffer, orphaned each frame so the driver need not wait.
    size_t offsets[3], total = 0;
    for (int p = 0; p < 3; ++p) {
      // The planes lie one after another: planes of 8, 2 and 2 bytes start at 0, 8 and 10.
      offsets[p] = total;
      total += frame->Planes[p].size();
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo_);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(total), nullptr, GL_STREAM_DRAW);
    for (int p = 0; p < 3; ++p)
      glBufferSubData(GL_PIXEL_UNPACK_BUFFER, GLintptr(offsets[p]), GLsizeiptr(frame->Planes[p].size()),
                      frame->Planes[p].data());
    // The rows hold one byte a sample and may have any length. With an alignment of 4, GL would
    // take a row of 5 bytes to be 8 bytes long and skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const bool resize = planeWidth_ != width || planeHeight_ != height;
    for (int p = 0; p < 3; ++p) {
      glActiveTexture(GLenum(GL_TEXTURE0 + p));
      glBindTexture(GL_TEXTURE_2D, planes_[p]);
      if (resize) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, frame->Pitch(p), frame->PlaneHeight(p), 0, GL_RED, GL_UNSIGNED_BYTE,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      }
      // The chroma planes are half size: sampled linearly even at 1:1.
      const GLint f = p == 0 ? filter : GL_LINEAR;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
      // While a pixel buffer is bound, the last argument is a byte offset into that buffer and not
      // an address.
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame->Pitch(p), frame->PlaneHeight(p), GL_RED, GL_UNSIGNED_BYTE,
                      reinterpret_cast<const void*>(offsets[p]));
    }
    planeWidth_ = width;
    planeHeight_ = height;
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  }

  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.Name, 0);
  const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    // Left on by the renderer, these tests and the culling could drop part of the triangle or all
    // of it.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (clear) {
      const uint32_t c = draw.ClearColor;
      glClearColor(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f,
                   float(c >> 24) / 255.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    if (weight > 0) {
      // Opaque: the frame times its weight replaces the rectangle; else it is added.
      if (draw.Opaque || draw.Alpha >= 1.0) {
        glDisable(GL_BLEND);
      } else {
        glEnable(GL_BLEND);
        // The shader has already multiplied the colour by its weight, so both factors are one. Two
        // pictures at alpha 0.25 and 0.75 get the weights 64 and 191, which add up to the full
        // 255.
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ONE);
      }
      glViewport(rect.Left, rect.Top, w, h);
      const TProgram& program = programs_[(stored ? 2 : 0) + (exact ? 1 : 0)];
      glUseProgram(program.Name);
      // The shader subtracts the origin from gl_FragCoord: with Left at 100 the first pixel's
      // centre is 100.5, which leaves 0.5. That truncates to texel 0 at 1:1, and divided by a
      // width of 200 it samples at 0.0025.
      glUniform2f(program.Origin, float(rect.Left), float(rect.Top));
      glUniform2f(program.Size, float(w), float(h));
      glUniform1f(program.Weight, float(weight) / 255.0f);
      // A core profile context refuses to draw without a bound vertex array, even though the
      // shader reads no attributes.
      glBindVertexArray(vao_);
      glDrawArrays(GL_TRIANGLES, 0, 3);
    }
  }
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  return complete;
}

// Converts the frame into the mapped pixel buffer and lets GL copy it to (x, y) of the texture. It
// leaves the unpack settings and the binding of unit 0 changed and counts on the state saved by
// Draw to restore them.
bool TKEL_VideoTextureUploader::CopyConverted(const TKEL_VideoFrameBuffer& frame, uint32_t texture, int32_t x,
                                              int32_t y) {
  const int32_t width = frame.Width, height = frame.Height;
  constexpr size_t kKeptSizes = 8;
  // At most eight converters are kept. A ninth size frees all eight and starts again; a size that
  // is already known never does.
  if (rgba_.size() >= kKeptSizes && !rgba_.count({width, height})) {
    // A show of many sizes over time: the sizes of its early clips go.
    for (auto& [size, context] : rgba_) sws_freeContext(context);
    rgba_.clear();
  }
  SwsContext*& rgba = rgba_[{width, height}];
  if (!rgba) {
    // Limited-range BT.601 as the shader converts; each pixel the chroma of its block.
    rgba = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr,
                          nullptr, nullptr);
    if (!rgba) {
      // The lookup above has made an empty entry; it is removed so that a failed size does not
      // take up one of the eight places.
      rgba_.erase({width, height});
      return false;
    }
  }
  // Four bytes a pixel with no padding: 1920 by 1080 takes 8294400 bytes.
  const size_t bytes = size_t(width) * size_t(height) * 4;
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo_);
  // A fresh store each frame: the copy of the frame before need not be waited for.
  glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_DRAW);
  auto* mapped = static_cast<uint8_t*>(
      glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, GLsizeiptr(bytes), GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
  if (!mapped) {
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    return false;
  }
  const uint8_t* planes[4] = {frame.Planes[0].data(), frame.Planes[1].data(), frame.Planes[2].data(), nullptr};
  const int pitches[4] = {frame.Pitch(0), frame.Pitch(1), frame.Pitch(2), 0};
  uint8_t* out[4] = {mapped, nullptr, nullptr, nullptr};
  const int outPitch[4] = {width * 4, 0, 0, 0};
  const bool converted = sws_scale(rgba, planes, pitches, 0, height, out, outPitch) == height;
  // GL cannot read from a buffer that is still mapped, so this comes before the copy and runs even
  // if the conversion failed. GL_FALSE means the contents were lost while mapped; the texture is
  // then left as it was.
  const bool unmapped = glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER) == GL_TRUE;
  if (converted && unmapped) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The null pointer is offset 0 of the bound pixel buffer.
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  return converted && unmapped;
}
