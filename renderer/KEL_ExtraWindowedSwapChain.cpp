/*
 * Draws into a panel's own target with the renderer's shared device. A BeginScene that returns
 * true keeps the device lock, and EndSceneAndPresent must follow to release it; after false the
 * lock is not held. The target outlives the scene and is reused while device, generation and panel
 * size stay the same.
 */
#include "renderer/KEL_ExtraWindowedSwapChain.h"

#include <epoxy/gl.h>

#include "renderer/KEL_D3D_Renderer.h"

TKEL_ExtraWindowedSwapChain::~TKEL_ExtraWindowedSwapChain() {
  // An open scene still holds the device lock; ending it lets the lock go.
  if (inScene_) EndSceneAndPresent();
  if (target_ != 0 && renderer_.LockDevice(1000)) {
    ReleaseTarget();
    renderer_.UnlockDevice();
  }
}

platform::IRenderDevice* TKEL_ExtraWindowedSwapChain::GetDevice() const { return renderer_.GetDevice(); }

// Called with the device lock held. The pointer is compared with the current device before
// Generation() is called on it, because a replaced device may no longer exist.
void TKEL_ExtraWindowedSwapChain::ReleaseTarget() {
  // A target of an earlier device went with it.
  if (target_ != 0 && targetDevice_ == renderer_.GetDevice() && targetDevice_->Generation() == targetGeneration_)
    targetDevice_->ReleaseExtraTarget(target_);
  target_ = 0;
  targetDevice_ = nullptr;
}

bool TKEL_ExtraWindowedSwapChain::BeginScene(platform::IRenderDevice*& device, bool clear) {
  device = nullptr;
  // 1.
  if (!renderer_.GetDevice()) {
    target_ = 0;
    targetDevice_ = nullptr;
    inScene_ = false;
    return false;
  }
  // 2.
  renderer_.LockDevice(kRendererInfinite);
  sceneDevice_ = nullptr;
  // Asked again under the lock: the device may have changed since the first check.
  platform::IRenderDevice* current = renderer_.GetDevice();
  // 3.
  const int32_t w = panel_.ClientWidth(), h = panel_.ClientHeight();
  const bool kept = target_ != 0 && current && targetDevice_ == current &&
                    current->Generation() == targetGeneration_ && w == width_ && h == height_;
  if (!kept) ReleaseTarget();
  // 5.
  bool fresh = false;
  if (target_ == 0 && current) {
    readBackMode_ = panel_.NativeWindow() == 0;
    target_ = current->CreateExtraTarget(panel_.NativeWindow(), w, h);
    if (target_ != 0) {
      targetDevice_ = current;
      targetGeneration_ = current->Generation();
      width_ = w;
      height_ = h;
      fresh = true;
    }
  }
  // 7., 8.
  if (target_ == 0 || !current->BeginExtraTarget(target_, clear || fresh)) {
    inScene_ = false;
    renderer_.UnlockDevice();
    return false;
  }
  device = sceneDevice_ = current;
  inScene_ = true;
  return true;
}

bool TKEL_ExtraWindowedSwapChain::EndSceneAndPresent() {
  if (!inScene_ || !sceneDevice_ || target_ == 0) return false;
  bool shown = false;
  if (readBackMode_) {
    // Rows as the back buffer's: the framebuffer's first row is the picture's top.
    readBack_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, readBack_.data());
    shown = glGetError() == GL_NO_ERROR;
    // Kept apart from width_ and height_, which a later BeginScene can change while the image
    // still has the old size.
    readBackWidth_ = width_;
    readBackHeight_ = height_;
  } else {
    shown = platform::Succeeded(sceneDevice_->PresentExtraTarget(target_));
  }
  sceneDevice_ = nullptr;
  inScene_ = false;
  renderer_.UnlockDevice();
  return shown;
}
