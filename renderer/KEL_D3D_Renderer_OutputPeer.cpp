// The renderer as its presets, warps and masks see it.
#include "foundation/Globale_Definitionen.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_D3D_TexturesToFree.h"

using TPeer = TKEL_D3D_Renderer_OutputPeer;

bool TPeer::LockDevice(uint32_t timeOutMs) { return r_.LockDevice(timeOutMs); }
void TPeer::UnlockDevice() { r_.UnlockDevice(); }
bool TPeer::IsReady() const { return r_.IsReady(); }
bool TPeer::IsReInitPending() const { return r_.NeedsInit() || r_.ReinitRequestPending(); }
void TPeer::ForceReInit(const std::string& reason) { r_.ForceReInit(reason); }
// The loop lays the heads out again before its next frame; before the first
// initialisation there is nothing to lay out, the initialisation does it.
void TPeer::SetHeadSettingsChanged() { r_.SetLayoutDirty(); }
bool TPeer::NeedsBackbufferPath() const { return r_.NeedsHeadTextures(); }
bool TPeer::DeviceHasBackbufferPath() const { return r_.UseHeadTextures.load(); }
bool TPeer::SwitchBackbufferPathLive() { return r_.SwitchHeadTexturesLive(); }
bool TPeer::IsMultiheadActive() const { return r_.IsMultiheadActive(); }
bool TPeer::HasGlobalMediaManager() const { return GlobalMediaManager.load() != nullptr; }

bool TPeer::IsProjectOpen() const {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine && engine->ActiveProject();
}

double TPeer::GetScreenAspectRatio() const { return r_.FAspectRatioScreen; }
bool TPeer::GetExpandView() const { return r_.FExpandView; }

void TPeer::FreeTextureDeferred(uint32_t& texture, uint32_t /*delayMs*/) {
  if (!texture) return;
  platform::IRenderDevice* device = r_.DeviceForRelease();
  platform::TGLName name{texture, device ? device->Generation() : 0};
  texture = 0;
  // The textures-to-free thread is gone only while the renderer is freed, after its device.
  if (r_.FTexturesToFreeThread) r_.FTexturesToFreeThread->FreeTexture(name);
}

uint32_t TPeer::CreateMaskTexture(const uint8_t* rgba, int32_t width, int32_t height) {
  platform::IRenderDevice* device = r_.FDeviceReady.load();
  if (!device || !device->MakeCurrent()) return 0;
  // A device that draws nothing still names its textures, so that they are counted and freed.
  if (!device->DrawsWithGL()) return device->CreateTexture(width, height, rgba).Name;
  return r_.FOutput.CreateTexture(width, height, rgba);
}

void TPeer::FreeWarpDeviceData(uint64_t serial) {
  TKEL_DeviceLockGuard device(this, kDeviceLockNoTimeOut);
  r_.FWarpMeshes.Forget(serial);
}

void TPeer::LogRendererMessage(const std::string& text) { ::LogRendererMessage(text); }
