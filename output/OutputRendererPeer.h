#pragma once
// What the presets, warps and masks ask of the renderer that draws them. The renderer
// implements it; without one (editors' working copies, tests) the managers keep to their
// data and lock nothing but their own.
#include <cstdint>
#include <string>

class IKEL_OutputRendererPeer {
 public:
  virtual ~IKEL_OutputRendererPeer() = default;

  // The device lock, re-entrant for its holder; the first lock of the lock order.
  // timeOutMs 0xFFFFFFFF waits without limit.
  virtual bool LockDevice(uint32_t timeOutMs) = 0;
  virtual void UnlockDevice() = 0;

  // Initialised, no re-initialisation pending, a device there.
  virtual bool IsReady() const = 0;
  virtual bool IsReInitPending() const = 0;
  virtual void ForceReInit(const std::string& reason) = 0;
  // The render loop rebuilds its heads from the effective preset at its next frame.
  virtual void SetHeadSettingsChanged() = 0;
  // Whether the back-buffer post-processing path is needed now (a warp on any head among
  // the reasons), and whether the device was created with it.
  virtual bool NeedsBackbufferPath() const = 0;
  virtual bool DeviceHasBackbufferPath() const = 0;
  // Takes the path up or drops it at the next frame on the device it has, where that device
  // serves both ways; false when only a new device can.
  virtual bool SwitchBackbufferPathLive() { return false; }
  virtual bool IsMultiheadActive() const = 0;

  // Layout inputs: whether the engine exists to take a project from, whether a project is
  // open, its screen aspect ratio (0.01..100) and its expand-view setting.
  virtual bool HasGlobalMediaManager() const = 0;
  virtual bool IsProjectOpen() const = 0;
  virtual double GetScreenAspectRatio() const = 0;
  virtual bool GetExpandView() const = 0;

  // A linear, clamped texture of the device from top-down RGBA rows, made under the device
  // lock; 0 when there is no device.
  virtual uint32_t CreateMaskTexture(const uint8_t* rgbaTopDown, int32_t width, int32_t height) {
    (void)rgbaTopDown, (void)width, (void)height;
    return 0;
  }
  // What the renderer prepared for the warp of that serial is no longer wanted.
  virtual void FreeWarpDeviceData(uint64_t serial) { (void)serial; }
  // A GL texture freed by the textures-to-free thread after delayMs; 0 is ignored.
  virtual void FreeTextureDeferred(uint32_t& texture, uint32_t delayMs) = 0;

  virtual void LogRendererMessage(const std::string& text) = 0;
};

// Holds the device lock of a peer for a scope; no peer: nothing to hold, and Held() is true.
class TKEL_DeviceLockGuard {
 public:
  TKEL_DeviceLockGuard(IKEL_OutputRendererPeer* peer, uint32_t timeOutMs)
      : peer_(peer), held_(!peer || peer->LockDevice(timeOutMs)) {}
  ~TKEL_DeviceLockGuard() {
    if (peer_ && held_) peer_->UnlockDevice();
  }
  TKEL_DeviceLockGuard(const TKEL_DeviceLockGuard&) = delete;
  TKEL_DeviceLockGuard& operator=(const TKEL_DeviceLockGuard&) = delete;
  bool Held() const { return held_; }

 private:
  IKEL_OutputRendererPeer* peer_;
  bool held_;
};

inline constexpr uint32_t kDeviceLockTimeOutMs = 10000;
inline constexpr uint32_t kDeviceLockNoTimeOut = 0xFFFFFFFFu;
inline constexpr uint32_t kQuestionTimeOutMs = 20000;
