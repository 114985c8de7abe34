/*
 * Renders through OpenGL 3.3 core on EGL, with or without windows. A process-wide root context
 * ties together one context per calling thread, so renderbuffers, textures and fences are shared
 * while each thread keeps framebuffers of its own. A frame is drawn into a multisampled or plain
 * back buffer, copied upright into a target, through the gamma ramp if one is set, and from there
 * into the window. Further swap chains and extra targets go straight from their own buffers to
 * their windows. Create must succeed before drawing; the capability probes work without it.
 */
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "platform/RenderDevice.h"

namespace platform {

const char* DeviceResultText(TDeviceResult r) {
  switch (r) {
    case TDeviceResult::Ok: return "S_OK";
    case TDeviceResult::Occluded: return "S_PRESENT_OCCLUDED";
    case TDeviceResult::ModeChanged: return "S_PRESENT_MODE_CHANGED";
    case TDeviceResult::DeviceLost: return "D3DERR_DEVICELOST (Device lost)";
    case TDeviceResult::Failed: return "E_FAIL (Unspecified error)";
  }
  // Reached by a value outside the enumeration; the switch has no default, so a compiler can warn
  // about a missing case.
  return "unknown";
}

namespace {

// One display and one root context for the process: every device's contexts share with
// the root, so setting up EGL (slow on llvmpipe) happens once.
struct TEGLProcess {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext root = EGL_NO_CONTEXT;
  // A text here means the display is unusable for devices; Create, the probes and
  // ProbeOpenGL33Core all test it first.
  std::string error;
  std::string version;
};

// Used for the root and for the thread contexts alike, so that both ask for the same version and
// profile.
const EGLint kContextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3,
                                  EGL_CONTEXT_MINOR_VERSION, 3,
                                  EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                  EGL_NONE};

// Makes the root context on an initialised display and reads its version.
void MakeRoot(TEGLProcess& p) {
  eglBindAPI(EGL_OPENGL_API);
  // Created without a config, so that the contexts are not tied to one framebuffer format and can
  // later be bound to a window surface whose config was picked by the window.
  p.root = eglCreateContext(p.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, kContextAttribs);
  if (p.root == EGL_NO_CONTEXT) {
    p.error = "no OpenGL 3.3 core context";
    return;
  }
  // The version strings need a current context, but no surface: nothing is drawn here.
  eglMakeCurrent(p.display, EGL_NO_SURFACE, EGL_NO_SURFACE, p.root);
  const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  p.version = std::string(text ? text : "?") + " (" + (renderer ? renderer : "?") + ")";
  // epoxy gives the version as major * 10 + minor, so 3.3 is 33 and 4.5 is 45.
  if (epoxy_gl_version() < 33) p.error = "OpenGL " + p.version + " is older than 3.3";
  // The root is let go again, so it stays free of any thread; it serves as the share partner for
  // the contexts made later.
  eglMakeCurrent(p.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// Opens a display and its root context. The result is never null: a failure is told through its
// error text. The object is not freed, since the callers keep it for the life of the process.
TEGLProcess* OpenDisplay(EGLenum platform, const char* extension) {
  auto* p = new TEGLProcess;
  // Asked without a display, this looks at the client extensions, which must name the platform
  // before a display of it can be requested.
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, extension)) {
    p->error = std::string("EGL without ") + extension;
    return p;
  }
  p->display = eglGetPlatformDisplayEXT(platform, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (p->display == EGL_NO_DISPLAY || !eglInitialize(p->display, &major, &minor)) {
    p->error = "eglInitialize failed";
    // ReleaseLocked takes a missing display as the sign that there is nothing to free.
    p->display = EGL_NO_DISPLAY;
    return p;
  }
  MakeRoot(*p);
  return p;
}

// Headless: Mesa's surfaceless platform.
TEGLProcess& EGLProcess() {
  // A local static is initialised once, even when threads race for it. A failure is therefore kept
  // too and not tried again.
  static TEGLProcess* process = OpenDisplay(EGL_PLATFORM_SURFACELESS_MESA, "EGL_MESA_platform_surfaceless");
  return *process;
}

// Window surfaces: the X server of $DISPLAY (a window id is valid on any connection to it).
TEGLProcess& X11EGLProcess() {
  // Opened on the first device that has a window, so a headless process needs no X server.
  static TEGLProcess* process = OpenDisplay(EGL_PLATFORM_X11_KHR, "EGL_KHR_platform_x11");
  return *process;
}

// The objects a context owns itself (framebuffers are not shared between contexts).
struct TThreadContext {
  EGLContext context = EGL_NO_CONTEXT;
  GLuint backFbo = 0;
  GLuint targetFbo = 0;
  // Used by CheckDepthFormat and ReadTexture, which attach their own object and detach it again.
  GLuint scratchFbo = 0;
  // The corrected present: the back buffer is resolved into a texture that one small
  // program draws into the target through the ramp (made on the first corrected present).
  GLuint rampProgram = 0, rampVao = 0, rampTexture = 0, resolvedTexture = 0, resolvedFbo = 0;
  int32_t resolvedWidth = 0, resolvedHeight = 0;
  // Starts below any version the device can hold, so the first corrected present uploads the ramp.
  int32_t rampVersion = -1;
  GLuint extraFbo = 0;  // an extra target's framebuffer (made on first use)
  // Entry i belongs to chains_[i] of the device, which is swap chain i + 1 to the callers.
  std::vector<GLuint> chainFbos;  // the further swap chains' back buffers
};

// A further swap chain: a back buffer like the first one, shown in its own window.
struct TSwapChain {
  GLuint color = 0, depth = 0;
  // Stays empty for a chain without a window; such a chain can be drawn and read back, but Present
  // skips it.
  EGLSurface surface = EGL_NO_SURFACE;
};

// A single-sampled colour buffer without depth, optionally shown in a window of its own.
struct TExtraTarget {
  EGLSurface surface = EGL_NO_SURFACE;
  GLuint color = 0;
  int32_t width = 0, height = 0;
};

// Builds a full-screen strip from the vertex number alone, without a vertex buffer: 0 to 3 give
// (-1,-1), (1,-1), (-1,1) and (1,1). The texture coordinates follow as 0 to 1.
const char* const kRampVertex = R"(#version 330 core
out vec2 uv;
void main() {
  vec2 p = vec2(float((gl_VertexID & 1) * 2 - 1), float((gl_VertexID & 2) - 1));
  uv = p * 0.5 + 0.5;
  gl_Position = vec4(p, 0.0, 1.0);
})";

// Each channel looks up its own column of the 256 x 1 ramp. Adding 0.5 before the cut to an
// integer rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128. texelFetch reads exactly that
// entry, without filtering, and alpha passes unchanged.
const char* const kRampFragment = R"(#version 330 core
uniform sampler2D picture;
uniform sampler2D ramp;
in vec2 uv;
out vec4 color;
void main() {
  vec4 c = texture(picture, uv);
  ivec3 i = ivec3(clamp(c.rgb * 255.0 + 0.5, 0.0, 255.0));
  color = vec4(texelFetch(ramp, ivec2(i.r, 0), 0).r, texelFetch(ramp, ivec2(i.g, 0), 0).g,
               texelFetch(ramp, ivec2(i.b, 0), 0).b, c.a);
})";

// The sampler units set here, 0 for the picture and 1 for the ramp, must match the units
// PresentCorrected binds. Returns 0 when the program does not link.
GLuint LinkRampProgram() {
  const GLuint program = LinkGLProgram(kRampVertex, kRampFragment);
  if (!program) return 0;
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "picture"), 0);
  glUniform1i(glGetUniformLocation(program, "ramp"), 1);
  glUseProgram(0);
  return program;
}

class TEGLRenderDevice final : public IRenderDevice {
 public:
  ~TEGLRenderDevice() override { Release(); }

  // Builds the back buffer, the target, the window surfaces and the further chains, then the
  // calling thread's framebuffers. Any failure takes down what was built and returns Failed.
  TDeviceResult Create(const TDeviceParams& params, int32_t generation) override {
    // Must run while egl_ still names the old display: probes may have made contexts on the
    // surfaceless one, and they have to be destroyed there before the device moves to X11. It
    // takes lock_ itself, so it cannot stand below the guard.
    Release();
    // A window surface needs the window's display: every context of the device lives there.
    const bool windows = params.NativeWindow != 0 ||
                         std::any_of(params.SwapChainWindows.begin(), params.SwapChainWindows.end(),
                                     [](uint64_t w) { return w != 0; });
    TEGLProcess& egl = windows ? X11EGLProcess() : EGLProcess();
    if (!egl.error.empty()) return TDeviceResult::Failed;
    std::lock_guard<std::mutex> guard(lock_);
    egl_ = &egl;
    params_ = params;
    // A target size of zero or less means the size of the back buffer.
    if (params_.TargetWidth <= 0) params_.TargetWidth = params_.BackBufferWidth;
    if (params_.TargetHeight <= 0) params_.TargetHeight = params_.BackBufferHeight;
    generation_ = generation;
    // backColor_ is still 0 here, so a new context gets its framebuffers without attachments;
    // BindFramebuffers fills them in once the storage exists.
    TThreadContext* ctx = CurrentLocked();
    if (!ctx) return TDeviceResult::Failed;
    glGenRenderbuffers(1, &backColor_);
    glBindRenderbuffer(GL_RENDERBUFFER, backColor_);
    // With 0 samples this gives ordinary single-sampled storage, so one call serves both cases.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, params_.Samples, GL_RGBA8, params_.BackBufferWidth,
                                     params_.BackBufferHeight);
    if (params_.DepthFormat != 0) {
      glGenRenderbuffers(1, &backDepth_);
      glBindRenderbuffer(GL_RENDERBUFFER, backDepth_);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, params_.Samples, params_.DepthFormat,
                                       params_.BackBufferWidth, params_.BackBufferHeight);
    }
    glGenRenderbuffers(1, &targetColor_);
    glBindRenderbuffer(GL_RENDERBUFFER, targetColor_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, params_.TargetWidth, params_.TargetHeight);
    // A missing surface is only noted; the work goes on, and the check below the loop decides.
    bool surfaces = params_.NativeWindow == 0 || CreateWindowSurface();
    for (uint64_t window : params_.SwapChainWindows) {
      TSwapChain chain;
      glGenRenderbuffers(1, &chain.color);
      glBindRenderbuffer(GL_RENDERBUFFER, chain.color);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, params_.Samples, GL_RGBA8, params_.BackBufferWidth,
                                       params_.BackBufferHeight);
      if (params_.DepthFormat != 0) {
        glGenRenderbuffers(1, &chain.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, chain.depth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, params_.Samples, params_.DepthFormat,
                                         params_.BackBufferWidth, params_.BackBufferHeight);
      }
      if (window != 0) {
        chain.surface = WindowSurfaceFor(window);
        surfaces = surfaces && chain.surface != EGL_NO_SURFACE;
      }
      // Pushed even when its surface failed, so that ReleaseLocked finds the names to delete.
      chains_.push_back(chain);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // One error check covers the allocations above, since GL keeps an error until it is asked for.
    created_ = glGetError() == GL_NO_ERROR && surfaces && BindFramebuffers(*ctx);
    if (!created_) {
      // Release would lock the mutex a second time; the guard is still held here.
      ReleaseLocked();
      return TDeviceResult::Failed;
    }
    glFinish();  // other contexts see complete storage
    return TDeviceResult::Ok;
  }

  void Release() override {
    std::lock_guard<std::mutex> guard(lock_);
    ReleaseLocked();
  }

  bool CreateWindowSurface() {
    surface_ = WindowSurfaceFor(params_.NativeWindow);
    return surface_ != EGL_NO_SURFACE;
  }

  // A surface of the first config the window takes (its visual decides).
  EGLSurface WindowSurfaceFor(uint64_t nativeWindow) {
    TEGLProcess& egl = Egl();
    const EGLint attribs[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                              EGL_RED_SIZE,      8,             EGL_GREEN_SIZE,      8,
                              EGL_BLUE_SIZE,     8,             EGL_NONE};
    EGLint count = 0;
    std::array<EGLConfig, 64> configs{};
    if (!eglChooseConfig(egl.display, attribs, configs.data(), static_cast<EGLint>(configs.size()), &count))
      return EGL_NO_SURFACE;
    // On X11 the EXT call wants a pointer to the window id, not the id itself, so the value needs
    // a variable of the type Window has.
    unsigned long window = static_cast<unsigned long>(nativeWindow);
    EGLSurface surface = EGL_NO_SURFACE;
    for (EGLint i = 0; i < count && surface == EGL_NO_SURFACE; ++i)
      surface = eglCreatePlatformWindowSurfaceEXT(egl.display, configs[static_cast<size_t>(i)], &window, nullptr);
    return surface;
  }

  // Frees the device's objects and can be called repeatedly or on a half-built device. The caller
  // holds lock_. The order matters: GL names go while a context is current, then the contexts,
  // then the remaining surfaces.
  void ReleaseLocked() {
    TEGLProcess& egl = Egl();
    if (egl.display == EGL_NO_DISPLAY) return;
    if (surface_ != EGL_NO_SURFACE) {
      // A surface still current would live on after eglDestroySurface, so it is unbound first.
      eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroySurface(egl.display, surface_);
      surface_ = EGL_NO_SURFACE;
    }
    if (!contexts_.empty()) {
      // Renderbuffers and fences belong to the share group, which the root keeps alive, so
      // destroying the thread contexts would not free them. They have to be deleted by name, from
      // a current context.
      if (CurrentLocked()) {
        for (auto& [id, extra] : extras_) {
          glDeleteRenderbuffers(1, &extra.color);
          if (extra.surface != EGL_NO_SURFACE) eglDestroySurface(egl.display, extra.surface);
        }
        extras_.clear();
        for (TSwapChain& chain : chains_) {
          // A chain without depth has 0 here, which GL ignores when deleting.
          GLuint names[] = {chain.color, chain.depth};
          glDeleteRenderbuffers(2, names);
        }
        GLuint names[] = {backColor_, backDepth_, targetColor_};
        glDeleteRenderbuffers(3, names);
        // lock_ is already held: where both locks are needed, lock_ comes first and presentLock_
        // second.
        std::lock_guard<std::mutex> present(presentLock_);
        if (presented_) glDeleteSync(presented_);
        presented_ = nullptr;
      }
      eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      // A context current on another thread goes when that thread lets go of it.
      for (auto& [id, ctx] : contexts_) eglDestroyContext(egl.display, ctx.context);
      contexts_.clear();
    }
    for (TSwapChain& chain : chains_)
      if (chain.surface != EGL_NO_SURFACE) eglDestroySurface(egl.display, chain.surface);
    chains_.clear();
    extras_.clear();  // their names and surfaces went with the contexts
    // CurrentLocked reads a zero backColor_ as no storage yet, and then leaves new framebuffers
    // empty.
    backColor_ = backDepth_ = targetColor_ = 0;
    created_ = false;
  }

  bool IsCreated() const override { return created_; }
  int32_t Generation() const override { return generation_; }
  const TDeviceParams& Params() const override { return params_; }

  bool MakeCurrent() override {
    std::lock_guard<std::mutex> guard(lock_);
    return created_ && CurrentLocked() != nullptr;
  }

  // Destroys the calling thread's context together with its framebuffers and its ramp program's
  // vertex array. A later MakeCurrent on the thread builds a new one. A thread that ends without
  // this call leaves its entry in contexts_ until the device is released.
  void ReleaseCurrent() override {
    std::lock_guard<std::mutex> guard(lock_);
    TEGLProcess& egl = Egl();
    auto it = contexts_.find(std::this_thread::get_id());
    if (it == contexts_.end()) return;
    eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(egl.display, it->second.context);
    contexts_.erase(it);
  }

  bool BeginFrame(float r, float g, float b, float a) override { return BeginSwapChain(0, true, r, g, b, a); }

  // Without a device the first chain is still counted, so the answer is never 0.
  int32_t SwapChainCount() const override { return created_ ? 1 + static_cast<int32_t>(chains_.size()) : 1; }

  // Binds a chain's back buffer for drawing over its whole size. Index 0 is the first back buffer
  // and index i is chains_[i - 1]; with two further chains 0, 1 and 2 are valid. False without a
  // device, for a bad index or on a GL error.
  bool BeginSwapChain(int32_t index, bool clear, float r, float g, float b, float a) override {
    TThreadContext* ctx = Current();
    if (!ctx || index < 0 || index > static_cast<int32_t>(ctx->chainFbos.size())) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, index == 0 ? ctx->backFbo : ctx->chainFbos[static_cast<size_t>(index - 1)]);
    glViewport(0, 0, params_.BackBufferWidth, params_.BackBufferHeight);
    if (clear) {
      glDisable(GL_SCISSOR_TEST);  // a pass of the chain before may have left its own
      glClearColor(r, g, b, a);
      glClearDepth(1.0);
      // The first chain's depth buffer speaks for the others too: Create gives them depth under
      // the same condition.
      glClear(GL_COLOR_BUFFER_BIT | (backDepth_ ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
    }
    return glGetError() == GL_NO_ERROR;
  }

  // Copies the source part of the back buffer into the target, sets a fence for readers on other
  // threads, then shows the further chains and last the first one. Without a window the frame ends
  // in the target, where ReadTarget finds it.
  TDeviceResult Present(const TDeviceRect& source) override {
    TThreadContext* ctx = Current();
    if (!ctx) return TDeviceResult::Failed;
    // ReadSwapChain repeats the copy of a further chain later and needs the same rectangle.
    presentedSource_ = source;
    // Asked before drawing, so that a GPU reset is reported as a lost device and not as a plain
    // failure.
    if (glGetGraphicsResetStatus && glGetGraphicsResetStatus() != GL_NO_ERROR) return TDeviceResult::DeviceLost;
    // Everything drawn into the back buffer and the render targets keeps Direct3D's rows,
    // the top row first in memory (the shaders turn clip y round); a window shows its
    // first row at the bottom, so the copy turns the picture upright.
    const bool corrected =
        PresentCorrected(*ctx, ctx->backFbo, source, ctx->targetFbo, params_.TargetWidth, params_.TargetHeight);
    if (!corrected) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, ctx->backFbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ctx->targetFbo);
      // The destination runs from TargetHeight down to 0, which turns the rows: with 480 lines,
      // row 0 of the back buffer lands in row 479 of the target.
      glBlitFramebuffer(source.Left, source.Top, source.Right, source.Bottom, 0, params_.TargetHeight,
                        params_.TargetWidth, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    if (glGetError() != GL_NO_ERROR) return TDeviceResult::Failed;
    GLsync sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Sends the fence to the GPU; a context waiting on an unsent one could wait without end.
    glFlush();
    {
      std::lock_guard<std::mutex> guard(presentLock_);
      // ReadTarget holds the same lock while it uses the fence, so it cannot be deleted between
      // its look and its wait.
      if (presented_) glDeleteSync(presented_);
      presented_ = sync;
    }
    // The further chains first, without waiting for the vertical blank: the first chain's
    // swap alone paces the frame.
    for (size_t i = 0; i < chains_.size(); ++i) {
      if (chains_[i].surface == EGL_NO_SURFACE) continue;
      const TDeviceResult shown = ShowChain(*ctx, i, source);
      if (!Succeeded(shown)) return shown;
    }
    // The target counts as presented when there is no window to show it in.
    return surface_ != EGL_NO_SURFACE ? ShowInWindow(*ctx) : TDeviceResult::Ok;
  }

  // The source part of a further chain's back buffer into its window, upright, through the
  // ramp as the first chain's target.
  TDeviceResult ShowChain(TThreadContext& ctx, size_t index, const TDeviceRect& source) {
    TEGLProcess& egl = Egl();
    EGLSurface surface = chains_[index].surface;
    if (!eglMakeCurrent(egl.display, surface, surface, ctx.context)) return TDeviceResult::Failed;
    // The interval belongs to the surface bound at the moment, so it is set after eglMakeCurrent.
    eglSwapInterval(egl.display, 0);
    EGLint w = 0, h = 0;
    eglQuerySurface(egl.display, surface, EGL_WIDTH, &w);
    eglQuerySurface(egl.display, surface, EGL_HEIGHT, &h);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);  // of the window, as ShowInWindow
    const GLuint fbo = ctx.chainFbos[index];
    // Framebuffer 0 is the window while its surface is current, so the corrected picture is drawn
    // straight into it.
    if (!PresentCorrected(ctx, fbo, source, 0, w, h)) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glBlitFramebuffer(source.Left, source.Top, source.Right, source.Bottom, 0, h, w, 0, GL_COLOR_BUFFER_BIT,
                        GL_LINEAR);
    }
    const bool swapped = glGetError() == GL_NO_ERROR && eglSwapBuffers(egl.display, surface);
    // Read before the next EGL call, which would overwrite the code. After a GL error without a
    // swap this yields no context loss, and the result is Failed.
    const EGLint error = swapped ? EGL_SUCCESS : eglGetError();
    // Back to no surface, so that another thread can bind this one.
    eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx.context);
    if (swapped) return TDeviceResult::Ok;
    return error == EGL_CONTEXT_LOST ? TDeviceResult::DeviceLost : TDeviceResult::Failed;
  }

  // The target into the window and swapped. The surface is bound only meanwhile: a surface
  // is current on one thread at a time, and any thread holding the device lock may present.
  TDeviceResult ShowInWindow(TThreadContext& ctx) {
    TEGLProcess& egl = Egl();
    if (!eglMakeCurrent(egl.display, surface_, surface_, ctx.context)) return TDeviceResult::Failed;
    eglSwapInterval(egl.display, params_.VSync ? 1 : 0);
    EGLint w = 0, h = 0;
    eglQuerySurface(egl.display, surface_, EGL_WIDTH, &w);
    eglQuerySurface(egl.display, surface_, EGL_HEIGHT, &h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, ctx.targetFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // A context first made current without a surface draws to no buffer of the window.
    glDrawBuffer(GL_BACK);
    // Not turned and not corrected: Present already did both on the way into the target. The blit
    // only scales it to the window.
    glBlitFramebuffer(0, 0, params_.TargetWidth, params_.TargetHeight, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    const bool swapped = eglSwapBuffers(egl.display, surface_);
    const EGLint error = swapped ? EGL_SUCCESS : eglGetError();
    eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx.context);
    if (swapped) return TDeviceResult::Ok;
    return error == EGL_CONTEXT_LOST ? TDeviceResult::DeviceLost : TDeviceResult::Failed;
  }

  bool DrawsWithGL() const override { return true; }

  // Takes 256 values for red, then 256 for green, then 256 for blue; null switches the correction
  // off. Nothing is sent to GL here, so no context is needed: each context compares the version
  // and uploads the ramp at its next corrected present.
  void SetGammaRamp(const uint16_t* ramp768) override {
    std::lock_guard<std::mutex> guard(rampLock_);
    rampOn_ = ramp768 != nullptr;
    if (ramp768) std::copy(ramp768, ramp768 + 768, ramp_.begin());
    ++rampVersion_;
  }

  // Resolves the source rectangle of a back buffer into a texture and draws it through the
  // ramp into a w x h framebuffer; false when no ramp is set (the plain blit then presents).
  bool PresentCorrected(TThreadContext& ctx, GLuint readFbo, const TDeviceRect& source, GLuint drawFbo, int32_t w,
                        int32_t h) {
    // A copy taken under the lock lets the GL work below run without holding it.
    std::array<uint16_t, 768> ramp;
    int32_t version = 0;
    {
      std::lock_guard<std::mutex> guard(rampLock_);
      if (!rampOn_) return false;
      ramp = ramp_;
      version = rampVersion_;
    }
    if (!ctx.rampProgram) {
      ctx.rampProgram = LinkRampProgram();
      // A program that does not link also falls back to the plain blit, so the picture appears
      // uncorrected.
      if (!ctx.rampProgram) return false;
      glGenVertexArrays(1, &ctx.rampVao);
      glGenTextures(1, &ctx.rampTexture);
      glGenTextures(1, &ctx.resolvedTexture);
      glGenFramebuffers(1, &ctx.resolvedFbo);
    }
    if (ctx.rampVersion != version) {
      std::array<uint16_t, 768> rgb;
      for (int32_t i = 0; i < 256; ++i)
        for (int32_t c = 0; c < 3; ++c) rgb[static_cast<size_t>(i * 3 + c)] = ramp[static_cast<size_t>(c * 256 + i)];
      glBindTexture(GL_TEXTURE_2D, ctx.rampTexture);
      // The default filter expects mipmaps, without which the texture would be incomplete and read
      // as black.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
      // 16 bits a channel keep the ramp's full steps; 8 would round them before the final write.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16, 256, 1, 0, GL_RGB, GL_UNSIGNED_SHORT, rgb.data());
      ctx.rampVersion = version;
    }
    // One texture serves the target and the further chains of this context, so it is made anew
    // whenever the size differs from the last one used.
    if (ctx.resolvedWidth != w || ctx.resolvedHeight != h) {
      glBindTexture(GL_TEXTURE_2D, ctx.resolvedTexture);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glBindFramebuffer(GL_FRAMEBUFFER, ctx.resolvedFbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, ctx.resolvedTexture, 0);
      ctx.resolvedWidth = w;
      ctx.resolvedHeight = h;
    }
    // Turned upright on the way, as the plain present does.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ctx.resolvedFbo);
    glBlitFramebuffer(source.Left, source.Top, source.Right, source.Bottom, 0, h, w, 0, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    // Binds for reading as well as drawing, so callers must bind their read framebuffer again.
    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo);
    glViewport(0, 0, w, h);
    // Whatever the scene left switched on would blend, clip or depth-test the copy. These states
    // are not restored, so later drawing has to set its own.
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glUseProgram(ctx.rampProgram);
    // A core profile refuses to draw without a vertex array, even when no attribute is read.
    glBindVertexArray(ctx.rampVao);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, ctx.rampTexture);
    // Unit 0 comes last, so it is the active unit afterwards, as code that binds textures without
    // choosing a unit expects.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, ctx.resolvedTexture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
  }

  // Returns an id from 1 upwards, or 0 on a missing device, a size of zero or less, or a window
  // that takes no surface. Ids count on through the life of the object, so a released one is not
  // given to another target.
  int32_t CreateExtraTarget(uint64_t nativeWindow, int32_t width, int32_t height) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!created_ || !CurrentLocked() || width <= 0 || height <= 0) return 0;
    TExtraTarget extra;
    extra.width = width;
    extra.height = height;
    if (nativeWindow != 0) {
      extra.surface = WindowSurfaceFor(nativeWindow);
      if (extra.surface == EGL_NO_SURFACE) return 0;
    }
    glGenRenderbuffers(1, &extra.color);
    glBindRenderbuffer(GL_RENDERBUFFER, extra.color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFinish();  // another thread's context may draw into it next
    const int32_t id = ++lastExtraId_;
    extras_[id] = extra;
    return id;
  }

  // An unknown id is ignored, so a second release does no harm. The window's surface goes with the
  // colour buffer.
  void ReleaseExtraTarget(int32_t id) override {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = extras_.find(id);
    if (it == extras_.end() || !CurrentLocked()) return;
    glDeleteRenderbuffers(1, &it->second.color);
    if (it->second.surface != EGL_NO_SURFACE) eglDestroySurface(Egl().display, it->second.surface);
    extras_.erase(it);
  }

  // Each thread's context has one framebuffer for the extra targets, and this call attaches the
  // wanted one to it. Drawing and PresentExtraTarget must therefore follow before the same thread
  // begins another target.
  bool BeginExtraTarget(int32_t id, bool clear) override {
    TThreadContext* ctx = Current();
    // A copy, because the map may change on another thread once FindExtra lets go of the lock.
    TExtraTarget extra;
    if (!ctx || !FindExtra(id, extra)) return false;
    if (!ctx->extraFbo) glGenFramebuffers(1, &ctx->extraFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, ctx->extraFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, extra.color);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    glViewport(0, 0, extra.width, extra.height);
    if (clear) {
      glDisable(GL_SCISSOR_TEST);
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    return glGetError() == GL_NO_ERROR;
  }

  // Reads what the last BeginExtraTarget on this thread attached; the id supplies just the surface
  // and size. It fails if no target was begun in this context.
  TDeviceResult PresentExtraTarget(int32_t id) override {
    TThreadContext* ctx = Current();
    TExtraTarget extra;
    if (!ctx || !ctx->extraFbo || !FindExtra(id, extra)) return TDeviceResult::Failed;
    // Without a window the drawing is still sent to the GPU, and Occluded tells the caller that
    // nothing was shown.
    if (extra.surface == EGL_NO_SURFACE) {
      glFlush();
      return TDeviceResult::Occluded;
    }
    TEGLProcess& egl = Egl();
    if (!eglMakeCurrent(egl.display, extra.surface, extra.surface, ctx->context)) return TDeviceResult::Failed;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, ctx->extraFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    // Upright, as the output's present turns it.
    glBlitFramebuffer(0, 0, extra.width, extra.height, 0, extra.height, extra.width, 0, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    const bool swapped = eglSwapBuffers(egl.display, extra.surface);
    const EGLint error = swapped ? EGL_SUCCESS : eglGetError();
    eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx->context);
    if (swapped) return TDeviceResult::Ok;
    return error == EGL_CONTEXT_LOST ? TDeviceResult::DeviceLost : TDeviceResult::Failed;
  }

  bool FindExtra(int32_t id, TExtraTarget& extra) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = extras_.find(id);
    if (it == extras_.end()) return false;
    extra = it->second;
    return true;
  }

  // Gives no scan line: the position is set to 0 and the answer is false.
  bool GetRasterStatus(int32_t& scanLine) override {
    scanLine = 0;
    return false;
  }

  // Reads the presented picture as RGBA, top row first. Present may have run in another thread's
  // context, so this one first waits for its fence.
  bool ReadTarget(std::vector<uint8_t>& rgba, int32_t& width, int32_t& height) override {
    TThreadContext* ctx = Current();
    if (!ctx) return false;
    {
      std::lock_guard<std::mutex> guard(presentLock_);
      // The GPU does the waiting before it runs the read that follows; this call itself returns at
      // once.
      if (presented_) glWaitSync(presented_, 0, GL_TIMEOUT_IGNORED);
    }
    width = params_.TargetWidth;
    height = params_.TargetHeight;
    rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, ctx->targetFbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // glReadPixels starts at the bottom row of the upright target, so the rows are swapped to put
    // the top first.
    FlipRows(rgba, width, height);
    return glGetError() == GL_NO_ERROR;
  }

  // A plain RGBA target of that size, bound for drawing (the caller deletes both names).
  static void MakeScratchTarget(int32_t width, int32_t height, GLuint& color, GLuint& fbo) {
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  }

  // Reads the first chain as drawn, before the ramp and before any scaling. No rows are flipped:
  // the back buffer already holds the top row first.
  bool ReadBackbuffer(std::vector<uint8_t>& rgba, int32_t& width, int32_t& height) override {
    TThreadContext* ctx = Current();
    if (!ctx || !backColor_) return false;
    width = params_.BackBufferWidth;
    height = params_.BackBufferHeight;
    rgba.resize(static_cast<size_t>(width) * height * 4);
    GLuint fbo = ctx->backFbo, color = 0, resolved = 0;
    if (params_.Samples > 0) {
      // A multisampled buffer is resolved into a plain one first.
      MakeScratchTarget(width, height, color, resolved);
      // MakeScratchTarget left its framebuffer bound for both uses; only the reading side goes
      // back to the back buffer, and the scratch stays the destination.
      glBindFramebuffer(GL_READ_FRAMEBUFFER, ctx->backFbo);
      glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      fbo = resolved;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const bool ok = glGetError() == GL_NO_ERROR;
    // Both names stay 0 without multisampling, and then nothing was made to delete.
    if (resolved) glDeleteFramebuffers(1, &resolved);
    if (color) glDeleteRenderbuffers(1, &color);
    return ok;
  }

  // Index 0 reads the target, a higher index the further chain of that number at the target size.
  // Drawing into such a chain after Present would change the answer, since no separate copy of the
  // shown frame is kept.
  bool ReadSwapChain(int32_t index, std::vector<uint8_t>& rgba, int32_t& width, int32_t& height) override {
    if (index == 0) return ReadTarget(rgba, width, height);
    TThreadContext* ctx = Current();
    if (!ctx || index < 0 || index > static_cast<int32_t>(ctx->chainFbos.size())) return false;
    width = params_.TargetWidth;
    height = params_.TargetHeight;
    // The chain's back buffer still holds the frame presented; it goes through the same
    // copy as into a window, here into a scratch target.
    GLuint color = 0, fbo = 0;
    MakeScratchTarget(width, height, color, fbo);
    const GLuint chain = ctx->chainFbos[static_cast<size_t>(index - 1)];
    const TDeviceRect& s = presentedSource_;
    if (!PresentCorrected(*ctx, chain, s, fbo, width, height)) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, chain);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
      glBlitFramebuffer(s.Left, s.Top, s.Right, s.Bottom, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    // Bound again, because either way of copying left another framebuffer or none certain for
    // reading.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    FlipRows(rgba, width, height);
    const bool read = glGetError() == GL_NO_ERROR;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &color);
    return read;
  }

  // The three probes also run before Create: the initialisation asks them first.
  TThreadContext* Probe() {
    std::lock_guard<std::mutex> guard(lock_);
    // Without this test a context would be asked of a display that did not open or whose OpenGL is
    // too old.
    if (!Egl().error.empty()) return nullptr;
    return CurrentLocked();
  }

  // Tries the format on a real 16 x 16 framebuffer with colour, since a driver may accept the
  // storage and still refuse the combination. Format 0 means no depth and gives false.
  bool CheckDepthFormat(uint32_t glFormat) override {
    TThreadContext* ctx = Probe();
    if (!ctx || glFormat == 0) return false;
    GLuint depth = 0, color = 0;
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, glFormat, 16, 16);
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 16, 16);
    glBindFramebuffer(GL_FRAMEBUFFER, ctx->scratchFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    const GLenum attachment = HasStencil(glFormat) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, depth);
    const bool ok = glGetError() == GL_NO_ERROR &&
                    glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Detached before deletion, so that the scratch framebuffer is empty for its next user.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &depth);
    glDeleteRenderbuffers(1, &color);
    // Clears an error still pending, which would otherwise make the caller's next check fail.
    glGetError();
    return ok;
  }

  int32_t MaxSamples() override {
    if (!Probe()) return 0;
    GLint samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    return samples;
  }

  int32_t MaxTextureSize() override {
    if (!Probe()) return 0;
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
  }

  uint64_t ReportedTextureMemory() override {
    if (!Probe()) return 0;
    // Drivers with memory of their own tell it through one of two extensions (in KB);
    // a software rasterizer tells nothing.
    GLint kb[4] = {0, 0, 0, 0};
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info"))
      glGetIntegerv(GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX, kb);
    else if (epoxy_has_gl_extension("GL_ATI_meminfo"))
      glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, kb);
    // Empties the error queue, so that a refused query leaves nothing for later checks.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Widened before multiplying: 8388608 KB become 8589934592 bytes, too many for 32 bits. 0
    // means unknown.
    return kb[0] > 0 ? static_cast<uint64_t>(kb[0]) * 1024 : 0;
  }

  // The texture is visible to the device's other contexts through the share group. The name
  // carries the generation of the device that made it. Null pixels leave the storage allocated
  // with undefined content.
  TGLName CreateTexture(int32_t width, int32_t height, const uint8_t* rgba) override {
    if (!Current()) return {};
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // No mipmaps are made, and the default filter would need them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Current has released lock_ by now; taking the guard any earlier would lock it twice.
    std::lock_guard<std::mutex> guard(lock_);
    textureSizes_[name] = {width, height};
    return {name, generation_};
  }

  bool DeleteTexture(const TGLName& name) override {
    if (!IsCurrentName(name) || !Current()) return false;
    glDeleteTextures(1, &name.Name);
    std::lock_guard<std::mutex> guard(lock_);
    textureSizes_.erase(name.Name);
    return true;
  }

  // Gives the rows in the order they were uploaded, without a flip. The size comes from the table
  // CreateTexture fills, so a name missing there is refused.
  bool ReadTexture(const TGLName& name, std::vector<uint8_t>& rgba) override {
    if (!IsCurrentName(name)) return false;
    TThreadContext* ctx = Current();
    if (!ctx) return false;
    std::pair<int32_t, int32_t> size;
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto it = textureSizes_.find(name.Name);
      if (it == textureSizes_.end()) return false;
      size = it->second;
    }
    rgba.assign(static_cast<size_t>(size.first) * size.second * 4, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, ctx->scratchFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name.Name, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.first, size.second, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    return glGetError() == GL_NO_ERROR;
  }

  TGLFence InsertFence() override {
    if (!Current()) return {};
    GLsync sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();  // a fence another context waits on must reach the queue
    return {sync, generation_};
  }

  // Waits at most timeoutMs and uses the fence up, whatever the result: after a timeout a second
  // call returns false at once. A fence from another generation is refused and left as it is.
  bool WaitFence(TGLFence& fence, uint32_t timeoutMs) override {
    if (!fence.Sync || fence.Generation != generation_ || !Current()) return false;
    auto sync = static_cast<GLsync>(fence.Sync);
    const GLenum result = glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT,
                                           static_cast<GLuint64>(timeoutMs) * 1000000u);
    glDeleteSync(sync);
    fence.Sync = nullptr;
    return result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED;
  }

 private:
  // These two formats hold depth and stencil in one buffer, which must go to the combined
  // attachment point.
  static bool HasStencil(uint32_t glFormat) {
    return glFormat == GL_DEPTH24_STENCIL8 || glFormat == GL_DEPTH32F_STENCIL8;
  }

  // Swaps rows pairwise in place. With 5 rows, 0 changes with 4 and 1 with 3, and row 2 stays.
  static void FlipRows(std::vector<uint8_t>& rgba, int32_t width, int32_t height) {
    const size_t row = static_cast<size_t>(width) * 4;
    for (int32_t y = 0; y < height / 2; ++y)
      std::swap_ranges(rgba.begin() + y * row, rgba.begin() + (y + 1) * row, rgba.begin() + (height - 1 - y) * row);
  }

  // The entry for drawing and reading: null before Create and after Release. Unlike CurrentLocked
  // it takes lock_ itself, so it must not be called with the lock held.
  TThreadContext* Current() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!created_) return nullptr;
    return CurrentLocked();
  }

  // The calling thread's context, made current; created (with its framebuffers) on first use.
  TThreadContext* CurrentLocked() {
    TEGLProcess& egl = Egl();
    auto it = contexts_.find(std::this_thread::get_id());
    if (it == contexts_.end()) {
      TThreadContext ctx;
      eglBindAPI(EGL_OPENGL_API);  // the bound API is per thread
      // Sharing with the root is what makes the device's renderbuffers, textures and fences usable
      // in this context.
      ctx.context = eglCreateContext(egl.display, EGL_NO_CONFIG_KHR, egl.root, kContextAttribs);
      if (ctx.context == EGL_NO_CONTEXT) return nullptr;
      it = contexts_.emplace(std::this_thread::get_id(), ctx).first;
      eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx.context);
      glGenFramebuffers(1, &it->second.backFbo);
      glGenFramebuffers(1, &it->second.targetFbo);
      glGenFramebuffers(1, &it->second.scratchFbo);
      // A thread joining after Create gets the existing buffers attached here; during Create there
      // are none yet.
      if (backColor_ && !BindFramebuffers(it->second)) return nullptr;
      return &it->second;
    }
    // Rebinding costs a flush, so it is skipped when the context is already current.
    if (eglGetCurrentContext() != it->second.context)
      eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, it->second.context);
    return &it->second;
  }

  // Attaches the shared renderbuffers to this context's own framebuffers and tells whether each
  // one is complete.
  bool BindFramebuffers(TThreadContext& ctx) {
    glBindFramebuffer(GL_FRAMEBUFFER, ctx.backFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, backColor_);
    if (backDepth_)
      glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                HasStencil(params_.DepthFormat) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                GL_RENDERBUFFER, backDepth_);
    const bool back = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, ctx.targetFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, targetColor_);
    bool target = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    const GLenum depthAttachment = HasStencil(params_.DepthFormat) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    // Starts after the chains that already have a framebuffer, so a repeated call adds no
    // duplicates.
    for (size_t i = ctx.chainFbos.size(); i < chains_.size(); ++i) {
      GLuint fbo = 0;
      glGenFramebuffers(1, &fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, chains_[i].color);
      if (chains_[i].depth) glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttachment, GL_RENDERBUFFER, chains_[i].depth);
      target = target && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
      ctx.chainFbos.push_back(fbo);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return back && target;
  }

  // The device's display: surfaceless until a window surface is asked for.
  TEGLProcess& Egl() { return egl_ ? *egl_ : EGLProcess(); }

  // Guards the maps and the making and release of contexts. It is not recursive: functions ending
  // in Locked expect it held, while Current, Probe and FindExtra take it.
  std::mutex lock_;
  TEGLProcess* egl_ = nullptr;
  EGLSurface surface_ = EGL_NO_SURFACE;
  std::vector<TSwapChain> chains_;
  TDeviceRect presentedSource_;  // the back buffers' part the last Present showed
  std::map<int32_t, TExtraTarget> extras_;
  int32_t lastExtraId_ = 0;
  // One context per thread, because a context can be current on one thread at a time.
  std::map<std::thread::id, TThreadContext> contexts_;
  // Width and height by texture name, kept for ReadTexture.
  std::map<GLuint, std::pair<int32_t, int32_t>> textureSizes_;
  TDeviceParams params_;
  int32_t generation_ = 0;
  bool created_ = false;
  GLuint backColor_ = 0, backDepth_ = 0, targetColor_ = 0;
  std::mutex presentLock_;
  // Marks the end of the last Present's drawing; replaced at each Present and deleted on release.
  GLsync presented_ = nullptr;
  std::mutex rampLock_;
  bool rampOn_ = false;
  std::array<uint16_t, 768> ramp_{};
  // Goes up at each SetGammaRamp, which is how the contexts notice that their ramp texture is out
  // of date.
  int32_t rampVersion_ = 0;
};

}  // namespace

std::unique_ptr<IRenderDevice> CreateEGLRenderDevice() { return std::make_unique<TEGLRenderDevice>(); }

// Needs a current context and returns 0 on failure. Compile results are not checked one by one,
// since a shader that did not compile makes the link fail too.
uint32_t LinkGLProgram(const char* vertexSource, const char* fragmentSource) {
  auto compile = [](GLenum type, const char* text) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
  };
  const GLuint vs = compile(GL_VERTEX_SHADER, vertexSource), fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // The program still holds the shaders, so they are only marked here and go when it is deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// Tests the surfaceless display, not the X11 one. The text receives the version and renderer on
// success and the reason on failure.
bool ProbeOpenGL33Core(std::string& version) {
  TEGLProcess& egl = EGLProcess();
  version = egl.error.empty() ? egl.version : egl.error;
  return egl.error.empty();
}

}  // namespace platform
