#pragma once
// An editor's preview panel drawn with the renderer's device while the renderer keeps
// drawing the show. BeginScene takes the device lock (no time-out) and binds the panel's
// target; the editor draws with GL; EndSceneAndPresent shows it in the panel and lets the
// lock go. The target is made by the first BeginScene and made anew when the panel's size
// or the renderer's device changes (cleared once then).
//
// A panel without an X11 window (the offscreen platform, tests) gets the read-back mode:
// EndSceneAndPresent reads the frame back into an image (top row first) that the panel
// shows instead.
//
// Threads: the editor's (user-interface) thread; the render loop waits on the device lock
// meanwhile. GL keeps framebuffer state per context, so the render thread's is untouched.
#include <cstdint>
#include <vector>

class TKEL_D3D_Renderer;
class IRendererOutputWindow;
namespace platform {
class IRenderDevice;
}

class TKEL_ExtraWindowedSwapChain {
 public:
  TKEL_ExtraWindowedSwapChain(TKEL_D3D_Renderer& renderer, IRendererOutputWindow& panel)
      : renderer_(renderer), panel_(panel) {}
  ~TKEL_ExtraWindowedSwapChain();
  TKEL_ExtraWindowedSwapChain(const TKEL_ExtraWindowedSwapChain&) = delete;
  TKEL_ExtraWindowedSwapChain& operator=(const TKEL_ExtraWindowedSwapChain&) = delete;

  // The renderer's device while it is ready (for the editor's own resources).
  platform::IRenderDevice* GetDevice() const;
  bool BeginScene(platform::IRenderDevice*& device, bool clear);
  bool EndSceneAndPresent();
  bool InScene() const { return inScene_; }
  // The read-back mode's last frame, RGBA rows from the top; empty before the first.
  const std::vector<uint8_t>& ReadBackImage() const { return readBack_; }
  int32_t ReadBackWidth() const { return readBackWidth_; }
  int32_t ReadBackHeight() const { return readBackHeight_; }

 private:
  void ReleaseTarget();

  TKEL_D3D_Renderer& renderer_;
  IRendererOutputWindow& panel_;
  platform::IRenderDevice* sceneDevice_ = nullptr;
  platform::IRenderDevice* targetDevice_ = nullptr;
  int32_t target_ = 0, targetGeneration_ = 0, width_ = 0, height_ = 0;
  bool inScene_ = false;
  bool readBackMode_ = false;
  std::vector<uint8_t> readBack_;
  int32_t readBackWidth_ = 0, readBackHeight_ = 0;
};
