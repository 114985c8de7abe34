#pragma once
// The renderer's device: OpenGL 3.3 core on EGL, or a fake that tests and benchmarks
// drive. One device at a time per renderer; every GL name it hands out carries the
// device generation it was made under, so a name from an earlier device is never used
// or deleted by a later one. Each thread that touches the device makes its own context
// current (all contexts of a device share one group).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Outcome of a device call, as the render loop tells them apart.
enum class TDeviceResult : int32_t {
  Ok = 0,
  Occluded = 1,      // presented nowhere (no visible target); a success
  ModeChanged = 2,   // the target changed its format; a success that needs a new device
  DeviceLost = -1,   // the context was reset; a new device is needed
  Failed = -2,
};
inline bool Succeeded(TDeviceResult r) { return static_cast<int32_t>(r) >= 0; }
// The text the log shows for a result; the same text for the same code.
const char* DeviceResultText(TDeviceResult r);

struct TDeviceRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
};

struct TDeviceParams {
  int32_t BackBufferWidth = 0;   // the framebuffer the frame is drawn into
  int32_t BackBufferHeight = 0;
  int32_t TargetWidth = 0;       // the window surface (headless: the read-back target)
  int32_t TargetHeight = 0;
  bool VSync = false;            // swap interval 1, else 0
  int32_t Samples = 0;           // multisampling of the back buffer; 0 = none
  uint32_t DepthFormat = 0;      // GL internal format of the depth buffer; 0 = none
  // The X11 window Present shows the target in (an EGL window surface); 0 = headless.
  uint64_t NativeWindow = 0;
  // Further swap chains: one back buffer of the back buffer's size each, presented into
  // its own X11 window (0 = presented nowhere). Chain 0 is the back buffer above.
  std::vector<uint64_t> SwapChainWindows;
};

// A GL object name and the device generation it belongs to.
struct TGLName {
  uint32_t Name = 0;
  int32_t Generation = 0;
};

// A fence in the command stream of one context that other contexts wait on.
struct TGLFence {
  void* Sync = nullptr;
  int32_t Generation = 0;
};

class IRenderDevice {
 public:
  virtual ~IRenderDevice() = default;

  // Creates the contexts and framebuffers; the generation is the caller's init count.
  virtual TDeviceResult Create(const TDeviceParams& params, int32_t generation) = 0;
  // Releases every context and name; names of this generation become stale.
  virtual void Release() = 0;
  virtual bool IsCreated() const = 0;
  virtual int32_t Generation() const = 0;
  virtual const TDeviceParams& Params() const = 0;

  // The calling thread's context of the share group, made current (created on first use).
  virtual bool MakeCurrent() = 0;
  // Drops the calling thread's context (a worker that ends).
  virtual void ReleaseCurrent() = 0;

  // Binds the back buffer and clears it. The back buffer, like every render target,
  // holds the top row first in memory, as Direct3D counts rows.
  virtual bool BeginFrame(float r, float g, float b, float a) = 0;
  // The back buffers of the device: 1 + the further swap chains it was created with.
  virtual int32_t SwapChainCount() const { return 1; }
  // Binds the back buffer of swap chain `index` (0 = the one BeginFrame binds), cleared
  // when asked; false when there is no such chain.
  virtual bool BeginSwapChain(int32_t index, bool clear, float r, float g, float b, float a) {
    return index == 0 && clear && BeginFrame(r, g, b, a);
  }
  // Copies the source part of the back buffer into the target (scaled to its size); every
  // further swap chain shows the same part of its back buffer in its window.
  virtual TDeviceResult Present(const TDeviceRect& source) = 0;
  // The scan line of the target; GL has none, so this fails and the loop takes its
  // failure branch.
  virtual bool GetRasterStatus(int32_t& scanLine) = 0;
  // The last presented picture, rows top-down, 4 bytes per pixel (RGBA).
  virtual bool ReadTarget(std::vector<uint8_t>& rgba, int32_t& width, int32_t& height) = 0;
  // The back buffer as drawn (before Present), rows top-down, RGBA, at the back buffer's
  // size, in the calling thread's context; the drawing thread must have finished it.
  virtual bool ReadBackbuffer(std::vector<uint8_t>& /*rgba*/, int32_t& /*width*/, int32_t& /*height*/) { return false; }
  // What swap chain `index` showed at the last Present, as ReadTarget gives it for chain 0
  // (the target's size, through the ramp), also for a chain without a window. Under the
  // device lock, before the next frame draws.
  virtual bool ReadSwapChain(int32_t index, std::vector<uint8_t>& rgba, int32_t& width, int32_t& height) {
    return index == 0 && ReadTarget(rgba, width, height);
  }
  // The device draws with OpenGL in the calling thread's context after MakeCurrent (the
  // renderer then issues its own GL calls); false for devices that draw nothing.
  virtual bool DrawsWithGL() const { return false; }
  // A correction table that Present applies to what the target shows (not to the back
  // buffer): 3 x 256 values (red, green, blue), 0..65535; null = none. Any thread.
  virtual void SetGammaRamp(const uint16_t* /*ramp768*/) {}
  // Whether a depth buffer of that GL internal format works (tried on a framebuffer).
  virtual bool CheckDepthFormat(uint32_t glFormat) = 0;
  virtual int32_t MaxSamples() = 0;
  virtual int32_t MaxTextureSize() = 0;
  // The memory for textures the driver reports, in bytes; 0 when it reports none.
  virtual uint64_t ReportedTextureMemory() { return 0; }

  // Textures shared by the group. A name of another generation is refused. Any thread may
  // make one in its own context while another draws.
  virtual TGLName CreateTexture(int32_t width, int32_t height, const uint8_t* rgba) = 0;
  virtual bool DeleteTexture(const TGLName& name) = 0;
  virtual bool IsCurrentName(const TGLName& name) const { return name.Name != 0 && name.Generation == Generation(); }
  // Reads a texture back (RGBA) in the calling thread's context.
  virtual bool ReadTexture(const TGLName& name, std::vector<uint8_t>& rgba) = 0;
  // Extra targets: a window beside the output that the device also draws into (an
  // editor's preview panel). Created on any thread holding the device; drawn and presented
  // by one thread at a time. Ids above 0; 0 = failed (also on devices without windows).
  virtual int32_t CreateExtraTarget(uint64_t /*nativeWindow*/, int32_t /*width*/, int32_t /*height*/) { return 0; }
  virtual void ReleaseExtraTarget(int32_t /*id*/) {}
  // Binds the target's framebuffer (rows as the back buffer's) in the calling thread's
  // context and sets its viewport; clear fills it with opaque black.
  virtual bool BeginExtraTarget(int32_t /*id*/, bool /*clear*/) { return false; }
  // Shows the target in its window.
  virtual TDeviceResult PresentExtraTarget(int32_t /*id*/) { return TDeviceResult::Failed; }

  virtual TGLFence InsertFence() = 0;
  // True when the fence was passed within timeoutMs; the fence is freed either way.
  virtual bool WaitFence(TGLFence& fence, uint32_t timeoutMs) = 0;
};

// The OpenGL 3.3 core device on EGL: Mesa's surfaceless platform (headless; the target is
// a framebuffer the tests read back), or the X11 platform when a window is given, whose
// surface then shows the target as well.
std::unique_ptr<IRenderDevice> CreateEGLRenderDevice();

// True when an OpenGL 3.3 core context can be made; version receives the GL version text
// (or the reason of the failure).
bool ProbeOpenGL33Core(std::string& version);

// A program of one vertex and one fragment shader in the current context; 0 when either
// does not compile or the two do not link.
uint32_t LinkGLProgram(const char* vertexSource, const char* fragmentSource);

}  // namespace platform
