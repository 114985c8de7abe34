#pragma once
// What the renderer asks of the layers above it: the 3D presentation manager (frame
// callbacks, show time, output switches), the video players, the MOX-NET server, the
// application (active, display-change state) and the output window. The program fills
// them; tests plug in recording fakes. Null members count as "not there".
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The 3D presentation manager, as far as the renderer calls it.
class IRendererLumaGRID {
 public:
  virtual ~IRendererLumaGRID() = default;
  virtual int64_t GetShowTime() = 0;          // render thread, each frame (100 ns)
  virtual bool OutputEnabled() = 0;           // the output's Enabled switch
  virtual int32_t RenderSleepTimeAlways() = 0;  // ms; -1 = none
  virtual void SetFullscreen(bool on) = 0;    // user-interface thread
  virtual void ReloadAllObjects() = 0;
  virtual void GlobalFreezeScreen() = 0;
  // The 3D show's play status: 1 stopped, 2 paused, 3 playing.
  virtual uint8_t GetPlayStatus() { return 1; }
  // The scene device's free camera (the head windows switch it off).
  virtual void SetFreeCamera(bool /*on*/) {}
};

// The fullscreen head windows: made by the forms layer, one per further head of a
// fullscreen multi-head output (black, borderless, top-most, each at the bounds of its
// monitor); the device presents a swap chain of its own into each. User-interface thread.
class IRendererHeadWindows {
 public:
  virtual ~IRendererHeadWindows() = default;
  virtual void CreateHeadWindows(const std::vector<int32_t>& monitors) = 0;
  virtual void FreeHeadWindows() = 0;
  virtual int32_t HeadWindowCount() const = 0;
  // The X11 window a swap chain presents into; 0 = none (the chain is shown nowhere).
  virtual uint64_t NativeWindow(int32_t /*index*/) const { return 0; }
  // The refresh rate (Hz) of the screen a head window shows, recorded by the
  // initialisation for the mode texts; 0 = none recorded.
  virtual void SetRefreshRate(int32_t /*index*/, int32_t /*hz*/) {}
  virtual int32_t RefreshRate(int32_t /*index*/) const { return 0; }
};

class IKEL_MediaDataObject;
namespace platform {
struct TGLName;
}

// A player that renders a media object's video into an image's texture (none: its audio
// alone plays).
class IKEL_VideoOnTexturePlayer {
 public:
  virtual ~IKEL_VideoOnTexturePlayer() = default;
  virtual void SetDestinationTexture(const platform::TGLName& texture, bool clipToVideo) = 0;
  // The player's own copy of the media object it plays, and its replacement.
  virtual IKEL_MediaDataObject* MediaDataObject() = 0;
  virtual void SetMediaDataObject(IKEL_MediaDataObject* media) = 0;
  virtual void Wake() = 0;
};

// The player of a loop or playlist media object: two video players over its textures.
class IKEL_LoopAndPlaylistPlayer {
 public:
  virtual ~IKEL_LoopAndPlaylistPlayer() = default;
  virtual bool AddDestinationTexture(const platform::TGLName& texture, bool clipToVideo) = 0;
};

// The video players' manager.
class IRendererVideoObjects {
 public:
  virtual ~IRendererVideoObjects() = default;
  virtual bool PrepareAllFrames(int32_t budgetMs, bool force) = 0;
  virtual bool AreFramesReadyAt(int64_t showTime) = 0;
  virtual void ResetFrameEvents() = 0;
  virtual void CloseAllVideos() = 0;
  // A video is still getting to its frames: part of the renderer's loading test.
  virtual bool AnyPlayerLoading() { return false; }
  // The players of image objects (loader thread); none while the manager has none free.
  virtual IKEL_VideoOnTexturePlayer* AcquirePlayer(IKEL_MediaDataObject* /*media*/,
                                                   const platform::TGLName& /*texture*/, bool /*clipToVideo*/,
                                                   int32_t /*ownerID*/) {
    return nullptr;
  }
  virtual IKEL_LoopAndPlaylistPlayer* AcquireLoopPlayer(IKEL_MediaDataObject* /*media*/,
                                                        const platform::TGLName& /*texture*/, bool /*clipToVideo*/,
                                                        int32_t /*ownerID*/) {
    return nullptr;
  }
  virtual void ReleasePlayer(IKEL_VideoOnTexturePlayer* /*player*/) {}
  virtual void ReleaseLoopPlayer(IKEL_LoopAndPlaylistPlayer* /*player*/) {}
};

// The MOX-NET server window. The screen switches, busy clients and the preview mode do
// nothing until the server is there.
class IRendererMoxNetServer {
 public:
  virtual ~IRendererMoxNetServer() = default;
  virtual void NotifyMultiheadConfigChanged() = 0;
  virtual void SendBlackScreenMode(bool /*on*/, int32_t /*fadeMs*/) {}
  virtual void SendFreezeScreenBegin(int32_t /*standMs*/, int32_t /*fadeMs*/) {}
  virtual void SendFreezeScreenEnd(int32_t /*fadeMs*/) {}
  virtual bool IsAnyClientScreenBusy() const { return false; }
  virtual bool IsLocalScreenPreviewMode() const { return false; }
};

// The application and its main window.
class IRendererApplication {
 public:
  virtual ~IRendererApplication() = default;
  virtual bool ApplicationActive() = 0;
  virtual bool ApplicationMinimized() = 0;
  // The main window's display-change state (0 and 4 let a re-initialisation run).
  virtual uint8_t DisplayChangeState() = 0;
  virtual void SetDisplayChangeState(uint8_t state) = 0;
  // The multi-track editor's lines over the output: its two locator lines and the
  // deadlines (master tick) of its speed and volume lines; none without an editor.
  virtual std::string GetStatusTextForOverlay() { return {}; }
  virtual uint32_t SpeedOverlayUntilTick() { return 0; }
  virtual uint32_t VolumeOverlayUntilTick() { return 0; }
};

// The output window: its native handle (any id that changes when the window is re-made),
// its client size and monitor.
class IRendererOutputWindow {
 public:
  virtual ~IRendererOutputWindow() = default;
  virtual uint64_t WindowHandle() = 0;
  virtual int32_t ClientWidth() = 0;
  virtual int32_t ClientHeight() = 0;
  virtual int32_t MonitorIndex() = 0;
  virtual bool IsVisible() = 0;
  virtual bool IsMinimized() = 0;
  virtual void MakeVisible() = 0;
  // The X11 window the output is shown in through a window surface; 0 = none (headless).
  virtual uint64_t NativeWindow() { return 0; }
  // Fullscreen output: borderless and top-most at the bounds of that monitor.
  virtual void MakeFullscreenAt(int32_t /*monitor*/) {}
};
