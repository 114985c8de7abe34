// The output's settings as the global settings dialog changes them: the option the program
// saves at its end and the renderer's value, together.
#include <algorithm>
#include <thread>

#include "presentation/LumaGRID_Manager.h"

// The option and the renderer must change together: an option set alone would be saved at program
// end but not reach the running output. The index is passed on unchecked, and setting the same
// index again still calls the renderer.
void TLumaGRIDManager::SetDirect3DDeviceIndex(int32_t index) {
  options_.Direct3DDeviceIndex = index;
  renderer_->SetDirect3DDeviceIndex(index);
}

// The renderer takes this one through a plain field, so the assignment itself triggers no renderer
// code.
void TLumaGRIDManager::SetAutoSelectAdapterInWindowedMode(bool on) {
  options_.AutoSelectAdapterInWindowedMode = on;
  renderer_->FAutoSelectAdapterInWindowedMode = on;
}

void TLumaGRIDManager::SetVSync(bool on) {
  options_.VSync = on;
  renderer_->SetVSync(on);
}

void TLumaGRIDManager::SetChangeFullscreenRefreshRate(bool on) {
  options_.ChangeFullscreenRefreshRate = on;
  renderer_->SetChangeFullscreenRefreshRate(on);
}

void TLumaGRIDManager::SetFullscreenModeRefreshRate(int32_t hz) {
  options_.FullscreenModeRefreshRate = hz;
  renderer_->SetFullscreenModeRefreshRate(hz);
}

void TLumaGRIDManager::SetClipOutputToDevice(bool on) {
  options_.ClipOutputToDevice = on;
  renderer_->SetClipOutputToDevice(on);
}

void TLumaGRIDManager::SetTripleBuffering(bool on) {
  options_.TripleBuffering = on;
  renderer_->SetTripleBuffering(on);
}

void TLumaGRIDManager::SetBigBackbuffer(bool on) {
  options_.UseFullDesktopSizedBackbuffer = on;
  renderer_->SetBigBackbuffer(on);
}

void TLumaGRIDManager::SetDisableDriverManagementEx(bool on) {
  options_.UseDisableDriverManagementEx = on;
  renderer_->SetDisableDriverManagementEx(on);
}

void TLumaGRIDManager::SetUseDirect3DEx(bool on) {
  options_.UseDirect3DEx = on;
  renderer_->SetUseDirect3DEx(on);
}

// The cast keeps the 32 bits of the format code; a code above 0x7FFFFFFF would be stored as a
// negative number, while the renderer receives the unsigned value.
void TLumaGRIDManager::SetFullscreenModeFormat(uint32_t format) {
  options_.FullscreenModeFormat = int32_t(format);
  renderer_->SetFullscreenModeFormat(format);
}

void TLumaGRIDManager::SetZBufferFormat(uint32_t format) {
  options_.ZBufferFormat = int32_t(format);
  renderer_->FDepthFormat = format;
}

// Works in the opposite direction to the other setters: the renderer is set first, then its own
// fields are read back. The saved options therefore hold what the renderer kept, even where that
// differs from the arguments. Storing the arguments directly would lose this.
void TLumaGRIDManager::SetMultisampling(int32_t type, int32_t quality) {
  renderer_->SetMultisamplingType(type);
  renderer_->SetMultisamplingQuality(quality);
  options_.MultisamplingType = renderer_->FMultisampleType;
  options_.MultisamplingQuality = renderer_->FMultisampleQuality;
}

// The index follows the order of LumaGRIDTextureFormatKeys. An index outside 0 to 6 returns before
// either side changes, so option and renderer cannot drift apart.
void TLumaGRIDManager::SetTextureFormat(int32_t index, uint32_t format) {
  if (index < 0 || index >= int32_t(options_.TextureFormats.size())) return;
  options_.TextureFormats[size_t(index)] = int32_t(format);
  TKEL_D3D_Renderer& r = *renderer_;
  switch (index) {
    case 0: r.SetTexFmtRGB(format); break;
    case 1: r.SetTexFmtARGB(format); break;
    case 2: r.SetTexFmtBump(format); break;
    case 3: r.SetTexFmtBumpLuminance(format); break;
    case 4: r.SetTexFmtRGBCompressed(format); break;
    case 5: r.SetTexFmtARGBCompressed(format); break;
    // After the range check above only index 6, the render targets, can arrive here.
    default: r.SetTexFmtRenderTargets(format); break;
  }
}

// One switch drives two settings. On gives a raster event factor of 0, off gives -1, and both
// options are stored along with the renderer's values so that a restart finds the same pair.
void TLumaGRIDManager::SetSyncToRasterStatus(bool on) {
  options_.SyncToRasterStatus = on;
  options_.RasterEventAtFactor = on ? 0 : -1;
  renderer_->SetSyncToRasterStatus(on);
  renderer_->SetRasterEventAtFactor(float(options_.RasterEventAtFactor));
}

void TLumaGRIDManager::SetSyncToRasterStatusOffset(int32_t ms) {
  options_.SyncToRasterStatusOffset = ms;
  renderer_->FSyncToRasterStatusOffset = ms;
}

void TLumaGRIDManager::SetRenderSleepTimeMaxWFG(int32_t ms) {
  options_.RenderSleepTimeMaxWFG = ms;
  renderer_->SetRenderSleepTimeMaxWFG(ms);
}

void TLumaGRIDManager::SetForceSoftwareVertexProcessing(bool on) {
  options_.ForceSoftwareVertexProcessing = on;
  renderer_->SetForceSoftwareVertexProcessing(on);
}

void TLumaGRIDManager::SetUseTextureCaching(bool on) {
  options_.UseTextureCaching = on;
  renderer_->SetUseTextureCaching(on);
}

// Limits the priority to the scale 0 to 6 before storing it, so 9 becomes 6 and -3 becomes 0. The
// renderer receives the limited value from the option, not the argument.
void TLumaGRIDManager::SetRenderPriority(int32_t priority) {
  options_.RenderPriority = std::clamp(priority, 0, 6);
  renderer_->SetRenderPriority(options_.RenderPriority);
}

void TLumaGRIDManager::SetObjectLoaderPriority(int32_t priority) {
  options_.ObjectLoaderPriority = std::clamp(priority, 0, 6);
  renderer_->SetObjectLoaderPriority(options_.ObjectLoaderPriority);
}

// The standard library may return 0 when the number of hardware threads is unknown; the lower
// bound of 1 keeps callers from getting a count of zero.
int32_t TLumaGRIDManager::GetProcessorCount() { return int32_t(std::max(1u, std::thread::hardware_concurrency())); }

void TLumaGRIDManager::SetHideMouseInFullscreen(bool on) {
  options_.HideMouseInFullscreen = on;
  renderer_->SetHideMouseInFullscreen(on);
}

void TLumaGRIDManager::SetShowMultiheadBordersInWindowedMode(bool on) {
  options_.ShowMultiheadBordersInWindowedMode = on;
  renderer_->ShowMultiheadBordersInWindowedMode = on;
}

// The option's name differs from the renderer's: this default duration is what the renderer uses
// as its black screen fade time.
void TLumaGRIDManager::SetBlendOutDurationDefault(int32_t ms) {
  options_.BlendOutDurationDefault = ms;
  renderer_->SetBlackScreenFadeDuration(ms);
}

void TLumaGRIDManager::SetRenderFPSLimitEnabled(bool on) {
  options_.RenderFPSLimitEnable = on;
  renderer_->SetRenderFPSLimitEnabled(on);
}

void TLumaGRIDManager::SetRenderFPSLimit(int32_t fps) {
  options_.RenderFPSLimit = fps;
  renderer_->SetRenderFPSLimit(fps);
}
