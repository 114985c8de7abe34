#include "renderer/effects/KEL_RendererEffects.h"

#include <epoxy/egl.h>

#include "foundation/UserDialogs.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/effects/KEL_FixedFunctionEffect.h"

namespace {
constexpr uint32_t kShaderBoxTimeOutMs = 20000;
}

TKEL_RendererEffects::TKEL_RendererEffects(TDeviceSource device)
    : device_(std::move(device)), manager_(std::make_unique<TKEL_ShaderRendering_Effect_Manager>(this)) {}

TKEL_RendererEffects::~TKEL_RendererEffects() {
  // Effects still loaded here would free GL programs without a context; the renderer's
  // release has unloaded them, so only the bookkeeping goes.
  if (!HasDevice()) (void)fixedFunction_.release();
  fixedFunction_.reset();
  manager_.reset();
}

bool TKEL_RendererEffects::HasDevice() {
  platform::IRenderDevice* device = device_ ? device_() : nullptr;
  // A device without GL (the tests' fake) compiles nothing.
  return device && device->IsCreated() && device->MakeCurrent() && eglGetCurrentContext() != EGL_NO_CONTEXT;
}

void TKEL_RendererEffects::LogRendererMessage(const std::string& text) { ::LogRendererMessage(text); }

void TKEL_RendererEffects::DeviceCreated(bool useShaders) {
  manager_->LoadAll();
  manager_->ResetDeviceAll();
  ApplyUseShaders(useShaders);
}

void TKEL_RendererEffects::DeviceReleasing() {
  hasFixedFunction_ = false;
  if (!HasDevice()) {
    // Nothing was compiled without GL, so nothing holds a name of it.
    manager_->UnloadAll();
    (void)fixedFunction_.release();
    return;
  }
  manager_->LostDeviceAll();
  manager_->UnloadAll();
  fixedFunction_.reset();
}

void TKEL_RendererEffects::ApplyUseShaders(bool on) {
  if (!on) {
    if (fixedFunction_ && HasDevice()) fixedFunction_.reset();
    hasFixedFunction_ = fixedFunction_ != nullptr;
    return;
  }
  // Without a device the next device creation makes it.
  if (fixedFunction_ || !HasDevice()) return;
  std::string caption, text;
  fixedFunction_ = CreateFixedFunctionEffect(caption, text);
  hasFixedFunction_ = fixedFunction_ != nullptr;
  if (!fixedFunction_) {
    ::LogRendererMessage(caption + ": " + text);
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut(text, caption, kShaderBoxTimeOutMs, MB_OK | MB_ICONERROR);
  }
}

void TKEL_RendererStoreHooks::ReloadAllEffects() {
  if (TKEL_D3D_Renderer* renderer = GRenderer.load()) renderer->EffectManager().LoadAll();
}
