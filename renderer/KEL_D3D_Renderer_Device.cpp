// Device initialisation and reset, the idle action, and the display modes and formats.
#include <algorithm>
#include <cstdlib>

#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_D3D_ObjectLoader.h"
#include "renderer/KEL_D3D_TexturesToFree.h"
#include "renderer/KEL_ReservedResources.h"
#include "renderer/effects/KEL_RendererEffects.h"

namespace {

// Length of the start-up phase after a successful initialisation. IdleAction does not end a freeze
// whose stand time is over before this has passed.
constexpr uint32_t kStartupPhaseMs = 3000;
// Wait after a failed initialisation before IdleAction tries again, so a lasting failure does not
// turn every idle call into another attempt.
constexpr uint32_t kFailedInitHoldOffMs = 5000;


// Formats the modes are listed for, in order.
const uint32_t kModeFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_X8B8G8R8,  D3DFMT_A8R8G8B8,    D3DFMT_A2R10G10B10,
                                 D3DFMT_A2B10G10R10, D3DFMT_R8G8B8, D3DFMT_R5G6B5,      D3DFMT_A1R5G5B5,
                                 D3DFMT_X1R5G5B5, D3DFMT_A16B16G16R16, D3DFMT_A16B16G16R16F};

// Zero stands for "no format", so an unset request or an unset fallback entry drops out here
// before GetGLFormat is asked.
bool Usable(uint32_t format) { return format != 0 && GetGLFormat(format).Supported; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Modes and formats

void TKEL_D3D_Renderer::EnumerateAdapterModes(TKEL_DirectX_AdapterDescription& adapter, uint32_t format) {
  // Each display reports its current mode; the list keeps one entry per size and format
  // (the first refresh rate reported for a size).
  std::vector<D3DDISPLAYMODE> reported = adapter.Modes;
  // The format's entries are taken out and appended again from the copy, so a repeated call adds
  // no duplicates and leaves other formats alone. Called for each of kModeFormats in turn, this
  // also leaves each of those formats as one unbroken run, which ChooseFullscreenFormatAndMode
  // relies on.
  adapter.Modes.erase(std::remove_if(adapter.Modes.begin(), adapter.Modes.end(),
                                     [&](const D3DDISPLAYMODE& m) { return m.Format == format; }),
                      adapter.Modes.end());
  // An adapter that reported no modes still gets one entry, its current mode, under that mode's
  // own format.
  if (reported.empty() && format == adapter.CurrentMode.Format) reported.push_back(adapter.CurrentMode);
  const D3DDISPLAYMODE* previous = nullptr;
  std::vector<D3DDISPLAYMODE> listed;
  for (const D3DDISPLAYMODE& mode : reported) {
    if (mode.Format != format) continue;
    // Collected before the size check, so a rate is recorded even when its mode is not listed:
    // 1920x1080 at 60 and then at 50 gives one mode but both texts.
    FModeTexts.insert(std::to_string(mode.RefreshRate) + "Hz");
    // Compares with the last listed mode alone, so equal sizes collapse when they are reported
    // next to each other. The pointer into the vector is renewed right after each push_back,
    // because growth may move the elements.
    if (!previous || previous->Width != mode.Width || previous->Height != mode.Height) {
      listed.push_back(mode);
      previous = &listed.back();
    }
  }
  adapter.Modes.insert(adapter.Modes.end(), listed.begin(), listed.end());
}

// Returns true when a mode of the wanted format was newly chosen. False covers three cases: no
// valid adapter, the current index already matching exactly, and no mode in that format, where the
// first mode is taken instead.
bool TKEL_D3D_Renderer::SelectNearestDisplayMode() {
  if (FUsedAdapterIndex < 0 || FUsedAdapterIndex >= static_cast<int32_t>(FAdapters.size())) return false;
  const auto& modes = FAdapters[FUsedAdapterIndex].Modes;
  if (FFullscreenModeIndex >= 0 && FFullscreenModeIndex < static_cast<int32_t>(modes.size())) {
    const D3DDISPLAYMODE& m = modes[FFullscreenModeIndex];
    if (m.Width == FFullscreenWidth && m.Height == FFullscreenHeight && m.Format == FFullscreenFormat) return false;
  }
  int32_t chosen = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(modes.size()); ++i) {
    if (modes[i].Format != FFullscreenFormat) continue;
    // A candidate must be at least as near in both width and height, and a tie goes to the later
    // one. For a wanted 1920x1080 with 1280x720, 1600x900 and 1920x1200 listed, the differences
    // are 640/360, 320/180 and 0/120, so each replaces the one before and 1920x1200 wins.
    if (chosen < 0 || (std::abs(modes[i].Width - FFullscreenWidth) <= std::abs(modes[chosen].Width - FFullscreenWidth) &&
                       std::abs(modes[i].Height - FFullscreenHeight) <= std::abs(modes[chosen].Height - FFullscreenHeight)))
      chosen = i;
  }
  // With no match the index becomes 0 rather than -1, so it stays usable as a position. The mode's
  // size and format are then copied back, keeping the three fields in step with the index; an
  // empty list leaves them untouched.
  FFullscreenModeIndex = std::max(chosen, 0);
  if (!modes.empty()) {
    FFullscreenWidth = modes[FFullscreenModeIndex].Width;
    FFullscreenHeight = modes[FFullscreenModeIndex].Height;
    FFullscreenFormat = modes[FFullscreenModeIndex].Format;
  }
  return chosen >= 0;
}

void TKEL_D3D_Renderer::ChooseFullscreenFormatAndMode() {
  FFullscreenFormats.clear();
  if (FUsedAdapterIndex < 0 || FUsedAdapterIndex >= static_cast<int32_t>(FAdapters.size())) return;
  const TKEL_DirectX_AdapterDescription& adapter = FAdapters[FUsedAdapterIndex];
  // Comparing with the last entry is enough to list a format once, because EnumerateAdapterModes
  // keeps each format's modes together.
  for (const D3DDISPLAYMODE& m : adapter.Modes)
    if (FFullscreenFormats.empty() || FFullscreenFormats.back() != m.Format) FFullscreenFormats.push_back(m.Format);
  if (!FFullscreenFormats.empty() &&
      std::find(FFullscreenFormats.begin(), FFullscreenFormats.end(), FFullscreenFormat) == FFullscreenFormats.end())
    FFullscreenFormat = FFullscreenFormats.front();
  // A zero width or height means no size was set. The desktop's mode is then taken whole, and its
  // format replaces the one settled just above.
  if (FFullscreenWidth == 0 || FFullscreenHeight == 0) {
    FFullscreenWidth = adapter.CurrentMode.Width;
    FFullscreenHeight = adapter.CurrentMode.Height;
    FFullscreenFormat = adapter.CurrentMode.Format;
  }
  SelectNearestDisplayMode();
}

// Needs FDevice to exist, since every format is checked against it; without it the list stays
// empty and D16 is the result.
void TKEL_D3D_Renderer::ChooseDepthFormat() {
  FDepthFormats.clear();
  for (uint32_t f : {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24FS8, D3DFMT_D16})
    if (FDevice && FDevice->CheckDepthFormat(GetGLFormat(f).InternalFormat)) FDepthFormats.push_back(f);
  const bool listed = std::find(FDepthFormats.begin(), FDepthFormats.end(), FDepthFormat) != FDepthFormats.end();
  // D16 is treated as a last resort: even when it is supported and was requested, a better format
  // replaces it. With D24S8 and D16 available, a D16 request ends as D24S8.
  if (!listed || FDepthFormat == 0 || FDepthFormat == D3DFMT_D16) {
    if (FDepthFormats.empty()) {
      FDepthFormat = D3DFMT_D16;
    } else {
      // The preference is D32, then D24X8, then D24S8. If none of these is listed, the first
      // supported entry stays, so D24FS8 still goes before D16.
      uint32_t pick = FDepthFormats.front();
      for (uint32_t f : FDepthFormats) {
        if (f == D3DFMT_D32) pick = f;
        else if (f == D3DFMT_D24X8 && pick != D3DFMT_D32) pick = f;
        else if (f == D3DFMT_D24S8 && pick != D3DFMT_D32 && pick != D3DFMT_D24X8) pick = f;
      }
      FDepthFormat = pick;
    }
  }
}

void TKEL_D3D_Renderer::ChooseMultisampling() {
  // The first entry, type 0, means no multisampling and is present whatever the device offers.
  // Further types are sample counts: a maximum of 8 adds 2 to 8, and a requested 16 then falls
  // back to 0.
  FMultisampleTypes.assign(1, {0, 0});
  const int32_t maxSamples = FDevice ? FDevice->MaxSamples() : 0;
  // GL has no non-maskable type and one quality level per sample count.
  for (int32_t type = 2; type <= 16 && type <= maxSamples; ++type) {
    FMultisampleTypes.push_back({type, 0});
    if (type == FMultisampleType) {
      FMultisampleMaxQuality = 0;
      FMultisampleQuality = std::min(FMultisampleQuality, 0);
    }
  }
  const bool listed = std::any_of(FMultisampleTypes.begin(), FMultisampleTypes.end(),
                                  [&](const auto& e) { return e.first == FMultisampleType; });
  if (!listed) FMultisampleType = FMultisampleMaxQuality = FMultisampleQuality = 0;
  // After a failed initialisation the device is made without multisampling while the requested
  // type is kept, so it applies again once the failure flag is cleared.
  FUsedMultisampleType = FMultisampleDisabledAfterFailure ? 0 : FMultisampleType;
  FUsedMultisampleQuality = FMultisampleDisabledAfterFailure ? 0 : FMultisampleQuality;
}

// Returns the usable formats of one texture kind in order of preference, as ChooseTextureFormats
// falls back on the first. Kinds 2 to 5 end in FEffARGB or FEffRGB, so their result depends on
// those having been chosen already.
std::vector<uint32_t> TKEL_D3D_Renderer::GetTextureFormatCandidates(int32_t index) const {
  std::vector<uint32_t> list;
  switch (index) {
    case 0: list = {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_X8B8G8R8, D3DFMT_R5G6B5, D3DFMT_YUY2, D3DFMT_UYVY}; break;
    case 1:
      list = {D3DFMT_A8R8G8B8, D3DFMT_A8B8G8R8, D3DFMT_A2R10G10B10, D3DFMT_A2B10G10R10, D3DFMT_A4R4G4B4,
              D3DFMT_A1R5G5B5};
      break;
    case 2: list = {D3DFMT_V8U8, FEffARGB}; break;
    case 3: list = {D3DFMT_X8L8V8U8, D3DFMT_L6V5U5, FEffARGB}; break;
    case 4: list = {D3DFMT_DXT1, FEffRGB}; break;
    case 5: list = {D3DFMT_DXT5, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT2, FEffARGB}; break;
    default:
      list = {FFullscreenFormat, D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F, D3DFMT_A2R10G10B10, D3DFMT_A2B10G10R10,
              D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_X8B8G8R8, D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5, D3DFMT_X4R4G4B4};
      break;
  }
  std::vector<uint32_t> usable;
  // Duplicates arise when a fallback or FFullscreenFormat repeats a fixed entry; the first
  // position is kept.
  for (uint32_t f : list)
    if (Usable(f) && std::find(usable.begin(), usable.end(), f) == usable.end()) usable.push_back(f);
  return usable;
}

void TKEL_D3D_Renderer::ChooseTextureFormats() {
  // The plain kinds first: the compressed and bump lists fall back on them.
  const auto pick = [this](int32_t index, uint32_t requested) {
    // A request is honoured if it is among the candidates, otherwise the most preferred one is
    // taken. Zero comes back when the kind has no usable format.
    const std::vector<uint32_t> candidates = GetTextureFormatCandidates(index);
    if (std::find(candidates.begin(), candidates.end(), requested) != candidates.end()) return requested;
    return candidates.empty() ? 0u : candidates.front();
  };
  FEffRenderTargets = pick(6, FTexFmtRenderTargets);
  FEffRGB = pick(0, FTexFmtRGB);
  FEffARGB = pick(1, FTexFmtARGB);
  FEffRGBCompressed = pick(4, FTexFmtRGBCompressed);
  FEffARGBCompressed = pick(5, FTexFmtARGBCompressed);
  FEffBump = pick(2, FTexFmtBump);
  FEffBumpLuminance = pick(3, FTexFmtBumpLuminance);
  // This tests the request itself, not the result picked above. If it is not usable, the
  // fullscreen format is taken, so that must be settled before this method runs.
  FBackbufferTextureFormat = Usable(FTexFmtRenderTargets) ? FTexFmtRenderTargets : FFullscreenFormat;
}

// ---------------------------------------------------------------------------------------
// Initialisation and reset

bool TKEL_D3D_Renderer::Renderer_Initialize() {
  // A call during another initialisation or a reset is refused, not queued. Renderer_Reset does
  // not test GInitializeRunning, which lets this method call it below while that flag is set.
  if (GInitializeRunning.load() || GResetRunning.load()) return false;
  FInitCount.fetch_add(1);
  GInitializeRunning = true;
  UseHeadTextures = NeedsHeadTextures();
  bool repeat = true;
  bool success = false;
  std::string header;
  while (repeat) {
    repeat = false;
    header = std::string("Renderer_Initialize:") + (FEnumerationMode ? " IsEnumerationMode " : "") +
             (FFullscreen ? (FD3DMultihead ? " Fullscreen-multihead... " : " Fullscreen... ") : " Windowed... ");
    LogRendererMessage(header);
    // A device still in place is taken down first. With all three arguments false the FDevice
    // object survives, so it is used again below instead of being created anew.
    if (FDevice && FDevice->IsCreated()) Renderer_Reset(false, false, false);
    const bool active = Application ? Application->ApplicationActive() : true;
    if (FFullscreen && active && IsKeyDown(Qt::Key_Escape)) {
      LogRendererMessage("Renderer_Initialize: ESC pressed -> Fallback from fullscreen to windowed mode...");
      FFullscreen = false;
    }
    LockRendering();
    try {
      if (!FDevice && FEnvironment.CreateDevice) FDevice = FEnvironment.CreateDevice();
      if (!FDevice) throw EDirectX("Failed to create Direct3D main object");
      FAdapters = FEnvironment.EnumerateAdapters ? FEnvironment.EnumerateAdapters()
                                                 : std::vector<TKEL_DirectX_AdapterDescription>{};
      for (TKEL_DirectX_AdapterDescription& adapter : FAdapters) {
        FModeTexts.clear();
        FModeTexts.insert("unchanged (Dektop: " + std::to_string(adapter.CurrentMode.RefreshRate) + "Hz)");
        for (uint32_t format : kModeFormats) EnumerateAdapterModes(adapter, format);
      }
      if (FAdapters.empty()) {
        LogRendererMessage("Renderer_Initialize: Used_Adapter = nil");
        throw EDirectX("Used_Adapter = nil");
      }
      int32_t index = FRequestedAdapterIndex;
      // The adapter showing the output window takes precedence over the requested one. FFullscreen
      // is not consulted here, so this holds in fullscreen as well.
      if (FAutoSelectAdapterInWindowedMode && !FEnumerationMode && FOutputControl) {
        const int32_t monitor = FOutputControl->MonitorIndex();
        for (const auto& a : FAdapters)
          if (a.Monitor == monitor) {
            index = a.Index;
            break;
          }
      }
      // An index out of range falls back to the first adapter. The index is used as a position in
      // FAdapters, so each adapter's Index must equal its place in the list.
      if (index < 0 || index >= static_cast<int32_t>(FAdapters.size())) index = 0;
      FUsedAdapterIndex = index;
      if (FAutoSelectAdapterInWindowedMode && !FEnumerationMode) FRequestedAdapterIndex = index;
      FDesktopMode = FAdapters[index].CurrentMode;
      // At 60 Hz the period is about 16.7 ms. An unknown rate of 0 would divide by zero, so the
      // former period is kept.
      if (FDesktopMode.RefreshRate > 0) FRefreshPeriodMS = 1000.0f / static_cast<float>(FDesktopMode.RefreshRate);
      // The order matters: the mode choice needs FUsedAdapterIndex, and the texture formats need
      // the FFullscreenFormat it settles.
      ChooseFullscreenFormatAndMode();
      ChooseDepthFormat();
      ChooseMultisampling();
      ChooseTextureFormats();
      FHeadCountAtInit = 1;

      // Done before the client size is read below, so that the size is that of the window after
      // the change.
      if (FFullscreen && FOutputControl) FOutputControl->MakeFullscreenAt(FAdapters[index].Monitor);
      platform::TDeviceParams params;
      const int32_t clientW = FOutputControl ? FOutputControl->ClientWidth() : FDesktopMode.Width;
      const int32_t clientH = FOutputControl ? FOutputControl->ClientHeight() : FDesktopMode.Height;
      const bool independent =
          FIndependentBackbuffer && FIndependentBackbufferWidth > 0 && FIndependentBackbufferHeight > 0;
      // The back buffer is what is drawn into, the target what is shown. In fullscreen an
      // independent back buffer of 3840x1080 on a 1920x1080 mode gives a target of half the width,
      // and CaptureHeads then works with sx = 0.5.
      if (FFullscreen) {
        params.BackBufferWidth = independent ? FIndependentBackbufferWidth : FFullscreenWidth;
        params.BackBufferHeight = independent ? FIndependentBackbufferHeight : FFullscreenHeight;
        FBackbufferRect = {0, 0, params.BackBufferWidth, params.BackBufferHeight};
        params.TargetWidth = FFullscreenWidth;
        params.TargetHeight = FFullscreenHeight;
      } else {
        // At least one pixel, because a window's client area can be empty.
        const int32_t w = std::max(1, independent ? FIndependentBackbufferWidth : clientW);
        const int32_t h = std::max(1, independent ? FIndependentBackbufferHeight : clientH);
        FBackbufferRect = {0, 0, w, h};
        // The big back buffer is never smaller than the desktop, and FBackbufferRect marks the
        // part in use. A window of 800x600 on a 1920x1080 desktop gets a 1920x1080 buffer; growing
        // to 1000x700 then costs a new layout in IdleAction, not a new device.
        params.BackBufferWidth = FBigBackbuffer ? std::max(w, FDesktopMode.Width) : w;
        params.BackBufferHeight = FBigBackbuffer ? std::max(h, FDesktopMode.Height) : h;
        params.TargetWidth = std::max(1, clientW);
        params.TargetHeight = std::max(1, clientH);
      }
      params.VSync = FVSync;
      params.NativeWindow = FOutputControl ? FOutputControl->NativeWindow() : 0;
      params.Samples = UseHeadTextures ? 0 : FUsedMultisampleType;
      params.DepthFormat = GetGLFormat(FDepthFormat).InternalFormat;
      // Enumeration wants just the adapter, mode and format lists filled above, so it counts as
      // success without a device being created.
      if (FEnumerationMode) {
        success = true;
      } else {
        // The head windows come first: each is the window of a further swap chain.
        CreateHelperWindows();
        // The order of the windows is kept, because HeadWindowsChanged later compares them
        // position by position.
        for (int32_t i = 0; HeadWindows && i < HeadWindows->HeadWindowCount(); ++i)
          params.SwapChainWindows.push_back(HeadWindows->NativeWindow(i));
        const platform::TDeviceResult result = FDevice->Create(params, FInitCount.load());
        LogRendererMessage("Renderer_Initialize: CreateDeviceEx: " + std::string(platform::DeviceResultText(result)));
        if (!platform::Succeeded(result)) {
          // The throw leads to the common failure path below, which releases everything and
          // chooses the fallback.
          ForceReInit("Renderer_Initialize: Error (Device = nil) " + std::string(platform::DeviceResultText(result)));
          throw EDirectX("no device");
        }
        // Recorded only once the device exists: IdleAction measures window size and head windows
        // against these values to decide whether a new device is needed.
        FCurrentPresentParams = params;
        FFramePresented = false;
        FSwapChainCount = FDevice->SwapChainCount();
        FSwapChainIndex = 0;
        FPresentWaitMS = -1;
        FWindowHandle = FOutputControl ? FOutputControl->WindowHandle() : 0;
        FMonitorHandle = FOutputControl ? FOutputControl->MonitorIndex() : FAdapters[index].Monitor;
        FClientWidth = clientW;
        FClientHeight = clientH;
        FIsInitialized = true;
        FNeedsInit = false;
        FDeviceLost = false;
        FFullscreenActive = FFullscreen.load();
        FDeviceReady = FDevice.get();
        // What the driver tells of its memory, else the default, stands in for video memory.
        const uint64_t reported = FDevice->ReportedTextureMemory();
        FTexturesToFreeThread->SetBudget(reported ? reported : TKEL_D3D_TexturesToFreeThread::kDefaultBudgetBytes);
        FAvailableTextureMem = FTexturesToFreeThread->FreeTextureMemory();
        FEffects->DeviceCreated(FUseShaders);
        FReservedResources->CreateReservedResources();
        success = true;
      }
    } catch (const std::exception& e) {
      LogRendererMessage(std::string("Renderer_Initialize: Exception: ") + e.what());
      success = false;
    }
    if (!success && !FEnumerationMode) {
      LogRendererMessage("Renderer_Initialize: FAILED -> Reset with unloading D3D-library...");
      // Runs with the rendering lock still held, and Renderer_Reset takes that lock itself, so the
      // lock has to allow nesting on one thread. The full release drops FDevice, and the next
      // attempt starts with a new object.
      Renderer_Reset(true, true, true);
      // One concession per failure. Fullscreen with 4 samples first loses multisampling; if the
      // next attempt fails too, FUsedMultisampleType is 0 and fullscreen is given up, so the third
      // attempt is windowed.
      if (FUsedMultisampleType != 0 && !FMultisampleDisabledAfterFailure) {
        FMultisampleDisabledAfterFailure = true;
      } else if (FFullscreen) {
        FFullscreen = false;
        if (LumaGRID) LumaGRID->SetFullscreen(false);
      }
      ForceReInit("Renderer_Initialize: FAILED -> Retry");
      // Assigned after Renderer_Reset, so the full 5000 ms replace the shorter hold-off that a
      // reset may have set.
      FReinitNotBefore = GetMasterTickMS() + kFailedInitHoldOffMs;
    }
    UnlockRendering();
  }
  if (success && !FEnumerationMode) {
    // The fallback lasts until one initialisation succeeds; the one after that tries the requested
    // multisampling again.
    FMultisampleDisabledAfterFailure = false;
    FIsInitialized = true;
    FNeedsInit = false;
    // After the flag above: a fall-back the head textures record holds for the next device.
    UpdateHeadLayout(false);
    MakeSurfaceFont();
    FGamma.MarkPending();
    if (ShowOutputOutlineAfterInit.load()) OutputOutlineUntilTick = GetMasterTickMS() + 3000;
    if (LumaGRID) LumaGRID->ReloadAllObjects();
    FLoadingDelayUntil = static_cast<int32_t>(GetMasterTickMS() + 500);
    FVideoSlotExpiry = 0;
    FStartupUntil = GetMasterTickMS() + kStartupPhaseMs;
    // Renderer_Reset stopped the loop; it starts again only after the layout and the font are in
    // place.
    SetRenderLoopActive(true);
    FObjectLoaderThread->Wake();
    if (LumaGRID) LumaGRID->GlobalFreezeScreen();
    if (FFullscreenPending) {
      // IdleAction initialises in display state 0 or 4, or while a project loads. State 2
      // therefore holds back a further initialisation until the application moves on.
      FFullscreenPending = false;
      if (Application) Application->SetDisplayChangeState(2);
    }
  }
  LogRendererMessage(header + (success ? "S_OK" : "E_UNEXPECTED"));
  GInitializeRunning = false;
  // Success alone can also mean a finished enumeration, so a caller gets true only if there is a
  // device to draw with.
  return success && FDeviceReady.load() != nullptr;
}

void TKEL_D3D_Renderer::CreateHelperWindows() {
  // Fullscreen multi-head over more than one screen (the screens are one adapter group):
  // every screen but the used adapter's gets its head window. The heads are those drawn:
  // the effective preset's, which may show fewer heads than the edited one.
  const int32_t heads = FPresetManager.EffectivePreset().AdaptersCount();
  const int32_t group = static_cast<int32_t>(FAdapters.size());
  // Each screen needs at least one head: 3 adapters with 2 heads get no helper windows, while 2
  // adapters with 4 heads get one, for the screen that is not the used adapter's.
  if (!HeadWindows || !FFullscreen || !FD3DMultihead || heads < 2 || group < 2 || heads < group) return;
  // Both lists are filled in the same pass, so entry k of the rates belongs to head window k.
  std::vector<int32_t> monitors, rates;
  for (const TKEL_DirectX_AdapterDescription& a : FAdapters)
    if (a.Index != FUsedAdapterIndex) {
      monitors.push_back(a.Monitor);
      rates.push_back(static_cast<int32_t>(a.CurrentMode.RefreshRate));
    }
  HeadWindows->CreateHeadWindows(monitors);
  // Each further swap chain shows its screen's current mode.
  for (int32_t k = 0; k < HeadWindows->HeadWindowCount() && k < static_cast<int32_t>(rates.size()); ++k)
    HeadWindows->SetRefreshRate(k, rates[static_cast<size_t>(k)]);
}

// Compares the present head windows with those handed to the device at its creation. A missing
// HeadWindows counts as zero windows. Renderer_Reset frees the windows but leaves the record, so
// the answer means something only while the renderer is ready, as IdleAction checks.
bool TKEL_D3D_Renderer::HeadWindowsChanged() const {
  const std::vector<uint64_t>& recorded = FCurrentPresentParams.SwapChainWindows;
  const int32_t count = HeadWindows ? HeadWindows->HeadWindowCount() : 0;
  if (count != static_cast<int32_t>(recorded.size())) return true;
  for (int32_t i = 0; i < count; ++i)
    if (HeadWindows->NativeWindow(i) != recorded[static_cast<size_t>(i)]) return true;
  return false;
}

void TKEL_D3D_Renderer::ReleaseHelperWindows() {
  if (!HeadWindows || HeadWindows->HeadWindowCount() == 0) return;
  LogRendererMessage("Releasing Multihead helper windows...");
  HeadWindows->FreeHeadWindows();
  LogRendererMessage("Releasing Multihead helper windows... DONE");
}

void TKEL_D3D_Renderer::Renderer_Reset(bool releaseDevice, bool releaseObject, bool unloadLibrary) {
  // The exchange tests and sets in one step, so two threads cannot both enter. The second returns
  // at once, possibly before the first has finished.
  if (GResetRunning.exchange(true)) return;
  const std::string header = std::string("Renderer_Reset (") + (FEnumerationMode ? " IsEnumerationMode " : "") +
                             (releaseDevice ? " Release3DDevice " : "") + (releaseObject ? " Release3DObject " : "") +
                             (unloadLibrary ? " UnloadD3DLibrary " : "") + (FIsInitialized ? " IsInitialized " : "") +
                             ")... ";
  LogRendererMessage(header);
  // Remembered before the flag is cleared, as the hold-off at the end depends on it.
  const bool wasInitialized = FIsInitialized.load();
  // The flag and the render loop go off before anything is released, so that no new frame is
  // started on resources about to vanish.
  FIsInitialized = false;
  SetRenderLoopActive(false);
  FLoadingDelayUntil = -1;
  UnloadAllObjects();
  ReleaseHelperWindows();
  LockRendering();
  FPresetManager.FreeDeviceResources();
  FWarpManager.FreeDeviceResources();
  FSoftedgeManager.FreeDeviceResources();
  // The GL device keeps nothing worth resetting in place: its framebuffers are made anew
  // at every initialisation, so the device is always released here.
  FReservedResources->ReleaseReservedResources(false);
  FTexturesToFreeThread->ReleaseAllCached();
  FEffects->DeviceReleasing();
  FDeviceReady = nullptr;
  // GL objects can be deleted only while their context is current. If it cannot be made current,
  // the records are still dropped below, without GL deletes.
  const bool glCurrent = FDevice && FDevice->IsCreated() && FDevice->DrawsWithGL() && FDevice->MakeCurrent();
  FWarpMeshes.FreeAll(glCurrent);
  ReleaseImageDrawing(glCurrent);
  if (glCurrent) {
    ReleaseHeadResources();
    if (FFont) FFont->DeleteDeviceObjects(&FOutput);
  }
  if (FFont) FFont->DeleteDeviceObjects(nullptr);
  // These records name objects of the device being released and must not outlive it. The made-for
  // size of 0 matches no real output, so the head textures count as not yet made.
  Backbuffer_RenderTargetTexture.clear();
  FBackbuffer_RenderTargetTextureData = {};
  FBackbuffer_RenderTargetTextureLayer2 = {};
  FMultisampledBackbuffer = {};
  FreezeTextures.clear();
  FFreezeTextureCount = 0;
  FHeadTexturesMadeForWidth = FHeadTexturesMadeForHeight = 0;
  FLayout.HeadTargetCount = FLayout.HeadColumns = FLayout.HeadRows = 0;
  // A freeze cannot survive its textures. The event is set so that a thread waiting for the freeze
  // capture is not left waiting for a frame that will not come.
  FFreeze.FreezeActive = false;
  FFreeze.FreezeCapturePending = false;
  FFreezeCapturedEvent.Set();
  // Comes after the deletions above, which still need the device's context.
  if (FDevice) FDevice->Release();
  // Either flag drops the object itself. The releaseDevice argument affects just the log text,
  // since the device is released in any case.
  if (releaseObject || unloadLibrary) FDevice.reset();
  UnlockRendering();
  FIsInitialized = false;
  FFullscreenActive = false;
  // Taking down a running renderer delays the next initialisation by 1000 ms. A reset with nothing
  // initialised leaves the hold-off as it was.
  if (wasInitialized) FReinitNotBefore = RendererLaterTick(FReinitNotBefore.load(), GetMasterTickMS() + 1000);
  LogRendererMessage(header + "DONE");
  GResetRunning = false;
}

// ---------------------------------------------------------------------------------------
// Idle action

void TKEL_D3D_Renderer::IdleAction(void* /*sender*/) {
  // Drives recovery in steps: a recorded request first resets the renderer, and a later idle call
  // initialises it once the hold-off is over. It stays out while either is already running, when
  // the program closes and during enumeration.
  if (GIdleActionRunning.load() || GResetRunning.load() || GInitializeRunning.load() || ProgramClosing.load() ||
      FEnumerationMode.load())
    return;
  GIdleActionRunning = true;
  const uint32_t idleTick = GetMasterTickMS();
  // A request that missed the device lock is recorded now, without waiting on this thread.
  if (FReinitPending.load() && LockDevice(0)) {
    // FNeedsInit is set before the pending flag is cleared, both under the device lock, so the
    // request is always visible in one of the two.
    FReinitNotBefore = RendererLaterTick(FReinitNotBefore.load(), idleTick + 500);
    FNeedsInit = true;
    FReinitPending = false;
    UnlockDevice();
    LogRendererMessage("IdleAction: pending Force Re-Init recorded");
  }
  // Taking and clearing the request in one step keeps one made during the reload for the next idle
  // call. Without LumaGRID it stays set.
  if (LumaGRID && FMediaRefreshRequested.exchange(false)) LumaGRID->ReloadAllObjects();
  // A freeze whose stand time the frames found over ends here, after the start-up phase.
  if (IsReady() && FFreeze.FreezeActive.load() && !FFreeze.FreezeReleaseRequested.load() &&
      FFreeze.FreezeStandOver.load() && RendererTickReached(idleTick, FStartupUntil.load())) {
    // Cleared first, so one elapsed stand time releases the freeze once.
    FFreeze.FreezeStandOver = false;
    ReleaseFreezeScreen(FFreeze.FreezeFadeTimeMs.load(), fmStandThenFade);
  }
  if (FNeedsInit && FIsInitialized && FDevice) {
    LogRendererMessage("IdleAction: NeedsTo_Initialize->Call Renderer_Reset ...");
    // FNeedsInit stays set and the method returns; with FIsInitialized now false, later calls pass
    // this block and reach the initialisation below.
    Renderer_Reset(true, false, false);
    GIdleActionRunning = false;
    return;
  }
  if (RendererTickReached(idleTick, FReinitNotBefore.load())) {
    // A held button may mean the window is being dragged or resized. Waiting for its release
    // avoids a new device for every step of the drag.
    const bool primaryHeld = IsMouseButtonDownIfActive(Qt::LeftButton);
    if (IsReady() && FOutputControl) {
      // With the big back buffer the size is followed even while the button is held, since a
      // change that fits costs only a new layout.
      if (!FNeedsInit && !FFullscreen && FOutputControl->WindowHandle() == FWindowHandle.load() &&
          !FIndependentBackbuffer && !(!FBigBackbuffer && primaryHeld)) {
        const int32_t w = FOutputControl->ClientWidth(), h = FOutputControl->ClientHeight();
        if (w != FClientWidth || h != FClientHeight) {
          if (FBigBackbuffer && w <= FCurrentPresentParams.BackBufferWidth && h <= FCurrentPresentParams.BackBufferHeight)
            FLayoutDirty = true;
          else
            ForceReInit("IdleAction: Windowsize changed");
        }
        // FNeedsInit is tested again because the size check just above may have requested a new
        // device already.
        if (!FNeedsInit && FAutoSelectAdapterInWindowedMode && FOutputControl->MonitorIndex() != FMonitorHandle)
          ForceReInit("IdleAction: Monitor (handle) changed");
      }
    }
    // A head window made anew has another window: its swap chain would present into the old.
    if (IsReady() && !FNeedsInit && HeadWindowsChanged()) ForceReInit("IdleAction: Head window handle changed");
    // If a condition below is not met, FNeedsInit stays set and the next idle call tries again.
    // Fullscreen also needs the application to be active.
    if (FNeedsInit) {
      const bool enabled = !LumaGRID || LumaGRID->OutputEnabled();
      const bool active = !Application || Application->ApplicationActive();
      const bool appMinimized = Application && Application->ApplicationMinimized();
      const bool windowMinimized = FOutputControl && FOutputControl->IsMinimized();
      const bool visible = !FOutputControl || FOutputControl->IsVisible();
      const uint8_t displayState = Application ? Application->DisplayChangeState() : 0;
      TGlobalMediaManager* engine = GlobalMediaManager.load();
      const bool loading = engine && engine->ProjectLoading.load();
      if (enabled && (FFullscreen ? active : !windowMinimized) &&
          (displayState == 0 || displayState == 4 || loading) && !primaryHeld && visible && !appMinimized &&
          !windowMinimized) {
        // The window is shown before Renderer_Initialize reads its client size and handle.
        if (FOutputControl) FOutputControl->MakeVisible();
        Renderer_Initialize();
      }
    }
  }
  GIdleActionRunning = false;
}
