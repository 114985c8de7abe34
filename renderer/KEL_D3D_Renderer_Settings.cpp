// The renderer's setters (clamps, re-initialisation reasons, layout marks), its queries
// and texts, and the unit's start.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/UserDialogs.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/effects/KEL_RendererEffects.h"

// Shared last step of the device setters. Their callers have already returned on an equal value
// and pass true for changed, so needsReinit decides: when it is false the new value just stays in
// its field and no re-initialisation is asked for.
void TKEL_D3D_Renderer::DeviceSetting(bool changed, bool needsReinit, const char* reason) {
  if (changed && needsReinit) ForceReInit(reason);
}

// Condition is pasted in as an expression, so it is evaluated on each call, after the field has
// been stored. Setting the value already held returns before that and can't cause a
// re-initialisation.
#define RENDERER_DEVICE_SETTING(Name, Field, Type, Condition, Reason) \
  void TKEL_D3D_Renderer::Name(Type value) {                          \
    if (Field == value) return;                                       \
    Field = value;                                                    \
    DeviceSetting(true, Condition, Reason);                           \
  }

// The four fullscreen mode values force a re-initialisation only while FFullscreen is set; changed
// in windowed mode, they are just stored. Further down, SetBigBackbuffer tests FFullscreenActive
// where SetClipOutputToDevice tests FFullscreen. These are separate flags: SetFullscreen writes
// the second at once and doesn't touch the first.
RENDERER_DEVICE_SETTING(SetFullscreenModeWidth, FFullscreenWidth, int32_t, FIsInitialized && FFullscreen,
                        "Changed used fullscreen width")
RENDERER_DEVICE_SETTING(SetFullscreenModeHeight, FFullscreenHeight, int32_t, FIsInitialized && FFullscreen,
                        "Changed used fullscreen height")
RENDERER_DEVICE_SETTING(SetFullscreenModeFormat, FFullscreenFormat, uint32_t, FIsInitialized && FFullscreen,
                        "Changed fullscreen mode/format")
RENDERER_DEVICE_SETTING(SetFullscreenModeRefreshRate, FFullscreenRefreshRate, int32_t, FIsInitialized && FFullscreen,
                        "Changed used refreshrate")
RENDERER_DEVICE_SETTING(SetChangeFullscreenRefreshRate, FChangeFullscreenRefreshRate, bool, FIsInitialized,
                        "Changed fullscreen refresh rate")
RENDERER_DEVICE_SETTING(SetTripleBuffering, FTripleBuffering, bool, FIsInitialized, "Changed triple buffering mode")
RENDERER_DEVICE_SETTING(SetBigBackbuffer, FBigBackbuffer, bool, FIsInitialized && !FFullscreenActive,
                        "Changed full sized backbuffer mode")
RENDERER_DEVICE_SETTING(SetClipOutputToDevice, FClipOutputToDevice, bool, FIsInitialized && !FFullscreen,
                        "Changed device clipping mode")
RENDERER_DEVICE_SETTING(SetDisableDriverManagementEx, FDisableDriverManagementEx, bool, FIsInitialized,
                        "Changed driver managementEx")
RENDERER_DEVICE_SETTING(SetForceSoftwareVertexProcessing, FForceSoftwareVertexProcessing, bool, FIsInitialized,
                        "Changed vertex processing mode")
RENDERER_DEVICE_SETTING(SetTexFmtRGB, FTexFmtRGB, uint32_t, FIsInitialized, "Changed main RGB-texture format")
RENDERER_DEVICE_SETTING(SetTexFmtARGB, FTexFmtARGB, uint32_t, FIsInitialized, "Changed main ARGB-texture format")
RENDERER_DEVICE_SETTING(SetTexFmtRGBCompressed, FTexFmtRGBCompressed, uint32_t, FIsInitialized,
                        "Changed main RGB-compressed-texture format")
RENDERER_DEVICE_SETTING(SetTexFmtARGBCompressed, FTexFmtARGBCompressed, uint32_t, FIsInitialized,
                        "Changed main ARGB-compressed-texture format")
RENDERER_DEVICE_SETTING(SetTexFmtBump, FTexFmtBump, uint32_t, FIsInitialized, "Changed main Bump-mapping format")
RENDERER_DEVICE_SETTING(SetTexFmtBumpLuminance, FTexFmtBumpLuminance, uint32_t, FIsInitialized,
                        "Changed main Bump-mapping-luminance format")
RENDERER_DEVICE_SETTING(SetTexFmtRenderTargets, FTexFmtRenderTargets, uint32_t, FIsInitialized,
                        "Changed main Rendertarget-texture format")
RENDERER_DEVICE_SETTING(SetBackbufferTextureFormat, FBackbufferTextureFormat, uint32_t, FIsInitialized,
                        "Changed backbuffer texture format")
#undef RENDERER_DEVICE_SETTING

void TKEL_D3D_Renderer::SetDirect3DDeviceIndex(int32_t index) {
  // Both indices must match before the call is skipped. If -1 (autoselect) was requested and
  // adapter 0 is in use, asking for 0 still goes through, because the request itself changes.
  if (FRequestedAdapterIndex == index && FUsedAdapterIndex == index) return;
  // Storing -1 also makes the used index -1, and GetDisplayMode returns false for as long as it
  // stays negative.
  FRequestedAdapterIndex = FUsedAdapterIndex = index;
  DeviceSetting(true, FIsInitialized, "Changed used adapter (index)");
}

void TKEL_D3D_Renderer::SetVSync(bool on) {
  if (FVSync.load() == on) return;
  FVSync = on;
  DeviceSetting(true, FIsInitialized, "Changed vsync mode");
}

// Looks the type up in FMultisampleTypes, whose entries pair a type with its highest quality. Type
// 0 is barred from matching, so it takes the same path as an unlisted type: multisampling off,
// with type, quality and maximum all 0.
void TKEL_D3D_Renderer::SetMultisamplingType(int32_t type) {
  const int32_t oldType = FMultisampleType, oldQuality = FMultisampleQuality;
  auto it = std::find_if(FMultisampleTypes.begin(), FMultisampleTypes.end(),
                         [&](const auto& e) { return e.first == type && type != 0; });
  if (it != FMultisampleTypes.end()) {
    FMultisampleType = type;
    FMultisampleMaxQuality = it->second;
    // The quality is carried over to the new type but limited to its maximum: 5 becomes 2 where
    // the maximum is 2, while 1 stays 1.
    FMultisampleQuality = std::min(FMultisampleQuality, FMultisampleMaxQuality);
  } else {
    FMultisampleType = FMultisampleMaxQuality = FMultisampleQuality = 0;
  }
  // Compares with the values saved on entry, so choosing the same type again normally costs
  // nothing. A negative old quality is the exception and re-initialises even when nothing differs:
  // min(-1, 3) leaves -1 in place.
  if (IsReady() && (FMultisampleType != oldType || FMultisampleQuality != oldQuality || oldQuality < 0))
    ForceReInit("Changed used multisampling type");
}

void TKEL_D3D_Renderer::SetMultisamplingQuality(int32_t quality) {
  if (quality == FMultisampleQuality) return;
  // Only the upper end is limited, by the maximum of the current type. Set the type first: with
  // type 0 the maximum is 0, so a request for 4 is stored as 0.
  FMultisampleQuality = std::min(quality, FMultisampleMaxQuality);
  if (IsReady()) ForceReInit("Changed used multisampling quality");
}

void TKEL_D3D_Renderer::SetUseDirect3DEx(bool on) {
  // The GL device always behaves as the extended device; the switch is stored only.
  FUseDirect3DEx = on;
}

// One of the three reasons is enough. The setters below compare this result with UseHeadTextures
// to decide whether the device has to be set up again.
bool TKEL_D3D_Renderer::NeedsHeadTextures() const {
  return FBackbufferTextureEnabled || FWarpManager.IsWarpEnabled(-1) || FMultisampleType != 0;
}

void TKEL_D3D_Renderer::SetBackbufferTextureEnabled(bool on) {
  if (FBackbufferTextureEnabled == on) return;
  FBackbufferTextureEnabled = on;
  // Compares the overall need, not the switch. With multisampling on, the need is true either way,
  // so turning the switch off causes no re-initialisation if head textures are already in use.
  if (NeedsHeadTextures() != UseHeadTextures)
    ForceReInit("Changed backbuffer postprocessing mode");
}

void TKEL_D3D_Renderer::SetD3DMultihead(bool on) {
  if (FD3DMultihead == on) return;
  FD3DMultihead = on;
  // A changed switch always marks the layout and raises the preset change count, while the
  // re-initialisation below depends only on whether the need for head textures differs from
  // UseHeadTextures.
  FLayoutDirty = true;
  FPresetManager.IncChangeCount();
  if (NeedsHeadTextures() != UseHeadTextures) ForceReInit("Changed D3D-multihead mode");
}

void TKEL_D3D_Renderer::SetUseShaders(bool on) {
  // Without the device lock the call gives up silently: the switch keeps its old value and nothing
  // is unloaded. A caller that must know has to read the switch back.
  if (!LockDevice(1000)) return;
  // Has to be taken before the store below, otherwise the comparison would always be equal and the
  // objects would never reload. The effects are told the value even when it is unchanged.
  const bool changed = on != FUseShaders;
  FUseShaders = on;
  FEffects->ApplyUseShaders(on);
  UnlockDevice();
  // Every object loads again, so that it records its drawing state anew.
  if (changed) UnloadAllObjects();
}

void TKEL_D3D_Renderer::SetAspectRatioScreen(double ratio) {
  // Limiting comes before the comparison, so asking for 500 twice stores 100 once and the second
  // call does nothing.
  ratio = std::clamp(ratio, 0.01, 100.0);
  if (ratio == FAspectRatioScreen) return;
  FAspectRatioScreen = ratio;
  SetLayoutDirty();
  // The server is optional and may be null. It is told only of the screen ratio; a changed project
  // ratio below just marks the layout.
  if (MoxNetServer) MoxNetServer->NotifyMultiheadConfigChanged();
}

void TKEL_D3D_Renderer::SetAspectRatioProject(double ratio) {
  ratio = std::clamp(ratio, 0.01, 100.0);
  if (ratio == FAspectRatioProject) return;
  FAspectRatioProject = ratio;
  SetLayoutDirty();
}

void TKEL_D3D_Renderer::SetStretchOutputToScreen(bool on) {
  if (FStretchOutputToScreen == on) return;
  FStretchOutputToScreen = on;
  SetLayoutDirty();
}

void TKEL_D3D_Renderer::SetExpandView(bool on) {
  if (FExpandView == on) return;
  FExpandView = on;
  // Unlike the other layout switches here, this one also has the current preset recalculated,
  // after the new value is stored and before the layout is marked. Other presets are not touched
  // here.
  FPresetManager.CurrentPreset().Recalculate();
  SetLayoutDirty();
}

void TKEL_D3D_Renderer::SetAutoCalcAspectRatio(bool on) {
  if (FAutoCalcAspectRatio == on) return;
  FAutoCalcAspectRatio = on;
  SetLayoutDirty();
}

// Needs no re-initialisation, only a new layout and a raised preset change count.
// IsMultiheadActive uses this switch together with FD3DMultihead, and in fullscreen its result is
// the same whether this is on or off.
void TKEL_D3D_Renderer::SetWindowedMultihead(bool on) {
  if (FWindowedMultihead == on) return;
  FWindowedMultihead = on;
  FPresetManager.IncChangeCount();
  FLayoutDirty = true;
}

// The value lives in the current preset, not in the renderer, so after a change of preset the
// matching getter reports the other preset's value. An equal value leaves preset and layout alone.
void TKEL_D3D_Renderer::SetSoftedgeCorrectionOffsetEdges(double value) {
  auto& preset = FPresetManager.CurrentPreset();
  if (value != preset.SoftedgeCorrectionOffset) {
    preset.SetSoftedgeCorrectionOffsetEdges(value);
    SetLayoutDirty();
  }
}

void TKEL_D3D_Renderer::SetSoftedgeCorrectionOffsetCenterBrightness(int32_t value) {
  // Limited before the comparison, so 300 on a preset that already holds 255 changes nothing. The
  // edge offset above is passed on without limits.
  value = std::clamp(value, 0, 255);
  auto& preset = FPresetManager.CurrentPreset();
  if (value != preset.SoftedgeCorrectionOffsetCenterBrightness) {
    preset.SetSoftedgeCorrectionOffsetCenterBrightness(value);
    SetLayoutDirty();
  }
}

double TKEL_D3D_Renderer::GetSoftedgeCorrectionOffsetEdges() {
  return FPresetManager.CurrentPreset().SoftedgeCorrectionOffset;
}

int32_t TKEL_D3D_Renderer::GetSoftedgeCorrectionOffsetCenterBrightness() {
  return FPresetManager.CurrentPreset().SoftedgeCorrectionOffsetCenterBrightness;
}

void TKEL_D3D_Renderer::SetRenderFPSLimit(int32_t fps) {
  // The lower limit also keeps the division below away from zero.
  fps = std::clamp(fps, 10, 200);
  FRenderFPSLimit = fps;
  // Whole-number division cuts the period down: 60 gives 16 ms, 200 gives 5 ms and 10 gives 100
  // ms. The limit can therefore sit slightly above the requested rate.
  FFramePeriodLimitMS = 1000 / fps;
}

void TKEL_D3D_Renderer::SetRenderFPSLimitEnabled(bool on) { FRenderFPSLimitEnable = on; }

// Limited from below only; larger factors are taken as they are.
void TKEL_D3D_Renderer::SetRasterEventAtFactor(float factor) { FRasterEventAtFactor = std::max(factor, -0.02f); }

void TKEL_D3D_Renderer::SetVideoFPSLimiterEnabled(bool on) { FVideoFPSLimiterEnabled = on; }

void TKEL_D3D_Renderer::SetVideoFPSLimiterFPS(int32_t fps) {
  // Zero and negative rates become 1, giving a period of 1000 ms instead of a division by zero.
  if (fps <= 0) fps = 1;
  FVideoFPSLimiterFPS = fps;
  // Rounded to the nearest millisecond, unlike the render limit: 60 gives 17 ms here but 16 ms
  // there, and 30 gives 33 ms.
  FVideoFPSPeriodMS = static_cast<int32_t>(std::lround(1000.0 / fps));
}

// Out-of-range values are pulled to the nearest limit, not refused, here and in the two setters
// that follow.
void TKEL_D3D_Renderer::SetVideoAutoSyncNumVideos(int32_t n) { FVideoAutoSyncNumVideos = std::clamp(n, 0, 10); }
void TKEL_D3D_Renderer::SetVideoAutoSyncRenderTime(int32_t ms) { FVideoAutoSyncRenderTime = std::clamp(ms, 0, 100); }
void TKEL_D3D_Renderer::SetVideoAutoSyncCPUUsagePercent(int32_t percent) {
  FVideoAutoSyncCPUUsagePercent = std::clamp(percent, 0, 100);
}

// Only records the wish; the window and the device are not touched here. The value is stored
// before the pending flag, so code acting on the flag finds the new mode. Setters that test
// FFullscreen follow the new value at once, even while the switch is still pending.
void TKEL_D3D_Renderer::SetFullscreen(bool on) {
  if (FFullscreen.load() == on) return;
  FFullscreen = on;
  FFullscreenPending = true;
}

void TKEL_D3D_Renderer::SetIndependentBackbufferMode(bool on) {
  if (FIndependentBackbuffer == on) return;
  FIndependentBackbuffer = on;
  // CheckBackbufferSize picks the wanted size by the mode just stored, so a switch that leads to
  // the same size costs nothing.
  if (FIsInitialized) CheckBackbufferSize();
}

// Width and height are checked one by one. With the independent mode on, changing both makes the
// first check see the new width with the old height. With the mode off, the stored number plays no
// part in the check.
void TKEL_D3D_Renderer::SetIndependentBackbufferWidth(int32_t w) {
  FIndependentBackbufferWidth = w;
  if (FIsInitialized) CheckBackbufferSize();
}

void TKEL_D3D_Renderer::SetIndependentBackbufferHeight(int32_t h) {
  FIndependentBackbufferHeight = h;
  if (FIsInitialized) CheckBackbufferSize();
}

void TKEL_D3D_Renderer::SetRenderSleepTimeMaxWFG(int32_t ms) { FRenderSleepTimeMaxWFG = std::clamp(ms, -50, 50); }

void TKEL_D3D_Renderer::SetRenderPriority(int32_t priority) { FRenderPriority = std::max(priority, 3); }

// Takes the first two runs of digits as width and height and a third, if present, as the refresh
// rate: "1920x1080@60Hz" gives 1920, 1080 and 60. Any other digits count too, so the text must
// carry no index prefix: "3: 1920x1080" would read 3 as the width.
bool TKEL_D3D_Renderer::SetFullscreenModeFromDescription(const std::string& text) {
  try {
    size_t pos = 0;
    // The numbers are read as 64-bit values and limited, so a long run of digits neither
    // wraps nor throws.
    auto next = [&](int64_t& value) {
      while (pos < text.size() && !std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
      if (pos >= text.size()) return false;
      value = 0;
      while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        // Limiting at every digit keeps the next product small, at most 10000009, and the result
        // fits the 32-bit setters.
        value = std::min<int64_t>(value * 10 + (text[pos] - '0'), 1000000);
        ++pos;
      }
      return true;
    };
    int64_t width = 0, height = 0, refresh = 0;
    // Both numbers are read before anything is stored, so a text with fewer than two leaves the
    // settings as they were.
    if (!next(width) || !next(height)) return false;
    SetFullscreenModeWidth(static_cast<int32_t>(width));
    SetFullscreenModeHeight(static_cast<int32_t>(height));
    SelectNearestDisplayMode();
    // The rate is optional. Without a third number this step is skipped and the call still
    // succeeds. It comes after the mode selection, so a rate named in the text is written last.
    if (next(refresh)) SetFullscreenModeRefreshRate(static_cast<int32_t>(refresh));
    return true;
  } catch (const std::exception& e) {
    LogRendererMessage(std::string("SetFullscreenModeFromDescription exception: ") + e.what());
    return false;
  }
}

void TKEL_D3D_Renderer::SelectFullscreenModeFromList(int32_t index) {
  D3DDISPLAYMODE mode;
  if (!GetDisplayMode(index, mode)) return;
  // Only the size is compared. An entry of the same size that differs in format or rate leaves
  // everything unchanged, including FFullscreenModeIndex.
  if (mode.Width == FFullscreenWidth && mode.Height == FFullscreenHeight) return;
  // Written straight to the fields, because going through the two setters could force a
  // re-initialisation for each, the first with a new width and the old height.
  FFullscreenWidth = mode.Width;
  FFullscreenHeight = mode.Height;
  FFullscreenModeIndex = index;
  if (FIsInitialized && FFullscreen) ForceReInit("Apply fullscreen from Indexlist failed");
}

// ---------------------------------------------------------------------------------------
// Queries

bool TKEL_D3D_Renderer::IsMultiheadActive() const { return FD3DMultihead && (FFullscreen || FWindowedMultihead); }

// Answers from the FEff fields, not from the FTexFmt values the setters store. The two bump kinds
// ignore the compressed flag, and any kind not listed is treated as RGB.
uint32_t TKEL_D3D_Renderer::GetTextureFormat(uint8_t kind, bool compressed) const {
  switch (kind) {
    case 10: return FEffBump;
    case 11: return FEffBumpLuminance;
    case 12: return compressed ? FEffARGBCompressed : FEffARGB;
    default: return compressed ? FEffRGBCompressed : FEffRGB;
  }
}

// Returns true when the wanted size differs from FBackbufferRect, whichever way it is then
// handled. The rectangle isn't updated here, so calls repeat that answer until it is.
bool TKEL_D3D_Renderer::CheckBackbufferSize() {
  int32_t wantW, wantH;
  const char* reason;
  if (FIndependentBackbuffer) {
    wantW = FIndependentBackbufferWidth;
    wantH = FIndependentBackbufferHeight;
    reason = "Check for ReInit or adjust (independant backbuffer mode)";
  } else {
    // Without an output window the current size is its own target, so the check finds no
    // difference and returns false.
    wantW = FOutputControl ? FOutputControl->ClientWidth() : FBackbufferRect.Width();
    wantH = FOutputControl ? FOutputControl->ClientHeight() : FBackbufferRect.Height();
    reason = "Check for ReInit or adjust (backbuffersize changed)";
  }
  if (wantW == FBackbufferRect.Width() && wantH == FBackbufferRect.Height()) return false;
  // A big back buffer in windowed mode can absorb a new size that fits inside it. With a 1920x1080
  // buffer, a window growing from 800x600 to 1024x768 needs only a new layout, while 2000x768
  // exceeds the width and forces a re-initialisation.
  if (!FBigBackbuffer || FFullscreenActive || wantW > FCurrentPresentParams.BackBufferWidth ||
      wantH > FCurrentPresentParams.BackBufferHeight)
    ForceReInit(reason);
  else
    FLayoutDirty = true;
  return true;
}

bool TKEL_D3D_Renderer::GetDisplayMode(int32_t index, D3DDISPLAYMODE& mode) const {
  // Cleared first, so a caller that ignores a false result sees an empty mode and not stale
  // values.
  mode = {};
  if (FUsedAdapterIndex < 0 || FUsedAdapterIndex >= static_cast<int32_t>(FAdapters.size())) return false;
  const auto& modes = FAdapters[FUsedAdapterIndex].Modes;
  if (index < 0 || index >= static_cast<int32_t>(modes.size())) return false;
  mode = modes[index];
  return true;
}

// An index outside the list gives 0 instead of an error; GetDepthStencilFormat does the same.
uint32_t TKEL_D3D_Renderer::GetFullscreenFormat(int32_t index) const {
  return index >= 0 && index < static_cast<int32_t>(FFullscreenFormats.size()) ? FFullscreenFormats[index] : 0;
}

uint32_t TKEL_D3D_Renderer::GetDepthStencilFormat(int32_t index) const {
  return index >= 0 && index < static_cast<int32_t>(FDepthFormats.size()) ? FDepthFormats[index] : 0;
}

// Reads the list that SetMultisamplingType searches, so a type returned here is accepted there
// unless it is 0 or the list has changed. Both outputs are 0 on failure.
bool TKEL_D3D_Renderer::GetMultisamplingTypeEntry(int32_t index, int32_t& type, int32_t& maxQuality) const {
  type = maxQuality = 0;
  if (index < 0 || index >= static_cast<int32_t>(FMultisampleTypes.size())) return false;
  type = FMultisampleTypes[index].first;
  maxQuality = FMultisampleTypes[index].second;
  return true;
}

std::string TKEL_D3D_Renderer::GetAdapterText(int32_t index) const {
  // -1 is a valid choice here and must be answered before the list is indexed.
  if (index < -1 || index >= static_cast<int32_t>(FAdapters.size())) return "Invalid index";
  if (index == -1) return "Autoselect device";
  const TKEL_DirectX_AdapterDescription& a = FAdapters[index];
  return std::to_string(index) + ": " + a.DeviceName + "  [Heads: " + std::to_string(a.NumberOfAdaptersInGroup) +
         ", Master: " + std::to_string(a.MasterAdapterOrdinal) + ", Group-ID: " + std::to_string(a.AdapterOrdinalInGroup) +
         "]  " + a.Description + "  (" + a.DriverName + ")";
}

std::string TKEL_D3D_Renderer::GetFullscreenModeText(int32_t index, bool withIndex, bool withFormat, bool withRefresh,
                                                     int32_t head) const {
  // Stands in when no valid adapter is in use: every list index is then invalid, but -1, the
  // desktop mode, still yields a text.
  const std::vector<D3DDISPLAYMODE> empty;
  const auto& modes = FUsedAdapterIndex >= 0 && FUsedAdapterIndex < static_cast<int32_t>(FAdapters.size())
                          ? FAdapters[FUsedAdapterIndex].Modes
                          : empty;
  if (index < -1 || index >= static_cast<int32_t>(modes.size())) return "Invalid index";
  std::string text;
  if (index == -1) {
    text = std::to_string(FDesktopMode.Width) + "x" + std::to_string(FDesktopMode.Height);
    if (withFormat) text += " " + GetD3DFormatName(FDesktopMode.Format);
    // Head windows exist only for the further heads and count from 0, so head 1 reads window 0.
    // Head 0, a missing window or an unrecorded rate gives 0 and falls through to the general
    // rates below.
    const int32_t headRate =
        HeadWindows && head > 0 && head - 1 < HeadWindows->HeadWindowCount() ? HeadWindows->RefreshRate(head - 1) : 0;
    if (withRefresh) {
      if (headRate > 0) {
        text += "@" + std::to_string(headRate) + "Hz";
      } else if (FFullscreenRefreshRate != 0) {
        text += "@" + std::to_string(FFullscreenRefreshRate) + "Hz";
        // The arrow appears only when the set rate and the desktop's differ: 60 set on a 59 Hz
        // desktop gives "@60Hz -> 59Hz", while equal rates give just "@60Hz".
        if (FDesktopMode.RefreshRate != FFullscreenRefreshRate)
          text += " -> " + std::to_string(FDesktopMode.RefreshRate) + "Hz";
      } else {
        text += "@" + std::to_string(FDesktopMode.RefreshRate) + "Hz";
      }
    }
    return text;
  }
  const D3DDISPLAYMODE& m = modes[index];
  if (withIndex) text = std::to_string(index) + ": ";
  text += std::to_string(m.Width) + "x" + std::to_string(m.Height);
  if (withFormat) text += " " + GetD3DFormatName(m.Format);
  // The rate shown is the set one, or the desktop's when none is set, not the one in the listed
  // mode. Entries differing only in rate therefore read alike unless the index is included.
  if (withRefresh)
    text += "@" + std::to_string(FFullscreenRefreshRate != 0 ? FFullscreenRefreshRate : FDesktopMode.RefreshRate) + "Hz";
  return text;
}

// ---------------------------------------------------------------------------------------
// Unit

bool CheckDirectX9Installed(std::string& boxText) {
  std::string version;
  // The actual test is for an OpenGL 3.3 core context, although the message speaks of DirectX. The
  // version in the message is whatever the probe filled in; on success boxText is left untouched.
  if (platform::ProbeOpenGL33Core(version)) return true;
  boxText = "Please install DirectX9.0c (or newer...)\r\n(Detected DirectX Version: " + version + ")";
  return false;
}

// FinalizeUnit_KEL_D3D_Renderer passes the same name, so the two strings have to be changed
// together.
void InitUnit_KEL_D3D_Renderer() { StartupManager_InitUnit("MOX_D3D_Renderer"); }

// Returns normally only if the probe succeeds. Otherwise it closes the startup window, if a
// callback was given, shows the message and throws EProgramHalt, so nothing after the call runs
// unless that exception is caught.
void CheckRendererPlatformOrHalt(const std::function<void()>& closeStartupWindow) {
  std::string boxText;
  if (CheckDirectX9Installed(boxText)) return;
  if (closeStartupWindow) closeStartupWindow();
  TMOXDialogWithTimeOut::MessageBoxWithTimeOut(boxText, "Error: Missing or wrong DirectX-version!", 20000, MB_OK);
  throw EProgramHalt(boxText);
}

void FinalizeUnit_KEL_D3D_Renderer() { StartupManager_FinalizeUnit("MOX_D3D_Renderer"); }

namespace {
// Both lengths are in milliseconds, matching the outputs of GetVideoMultibufferEnginePreset.
struct TKEL_D3D_MultibufferPreset {
  const char* Name;
  int64_t BufferTotalLength;
  int64_t BufferStepOffset;
};
// A row's position is its preset index, and the names are listed in the same order. Inserting or
// moving a row changes what an existing index selects.
constexpr TKEL_D3D_MultibufferPreset kMultibufferPresets[] = {
    {"100ms, Vorwards only [RAM < 1GB])", 100, 40},
    {"300ms, Vorwards only [RAM < 1GB])", 300, 100},
    {"600ms, Vorwards only [RAM < 1GB])", 600, 200},
    {"1s, very slow backwards [RAM <= 1GB])", 1000, 333},
    {"4s, slow backwards [RAM >= 1GB])", 4000, 1500},
    {"9s, backwards [RAM >= 2GB])", 9000, 3000},
    {"12s, faster backwards [RAM > 2GB])", 12000, 4000},
    {"20s, full backwards [RAM > 2GB])", 20000, 10000},
    {"60s, full+ backwards [RAM > 3GB]", 60000, 20000},
};
}  // namespace

void TKEL_D3D_Renderer::GetVideoMultibufferEnginePreset(int32_t index, int64_t& totalMs, int64_t& stepMs) {
  // An invalid index leaves both outputs unchanged, so the caller should fill them beforehand.
  // Index 3, for instance, gives 1000 and 333.
  if (index < 0 || index >= int32_t(std::size(kMultibufferPresets))) return;
  totalMs = kMultibufferPresets[index].BufferTotalLength;
  stepMs = kMultibufferPresets[index].BufferStepOffset;
}

// Appends to the list without clearing it; the position of a name equals its preset index only if
// the list was empty.
void TKEL_D3D_Renderer::ListVideoMultibufferEnginePresets(std::vector<std::string>& names) {
  for (const TKEL_D3D_MultibufferPreset& preset : kMultibufferPresets) names.emplace_back(preset.Name);
}
