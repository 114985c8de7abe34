// The renderer's heads: the head layout, the head render-target textures, one render
// pass per head with its output passes (frozen picture, soft edges, black screen, head
// frames, composition of the head texture), the black and freeze switches and the
// fullscreen brightness.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "platform/PlatformTime.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_D3D_ObjectLoader.h"

namespace {

// One bit for each fall-back already taken, kept together in FHeadTextureFallbacks. As powers of
// two they can be combined and tested one by one: with the first two taken the field holds 3.
constexpr int32_t kFallbackWideFormat = 1, kFallbackMultisampling = 2, kFallbackBackbufferTexture = 4,
                  kFallbackNoHeadTextures = 8;

// The creation loop in InitBackbufferTextures gives up these four formats first when a head
// texture cannot be made.
bool IsWideFormat(uint32_t f) {
  return f == D3DFMT_A2B10G10R10 || f == D3DFMT_A2R10G10B10 || f == D3DFMT_A16B16G16R16 ||
         f == D3DFMT_A16B16G16R16F;
}

// An unsupported format and a depth format both become GL_RGBA8, so there is a colour format to
// ask for whatever the setting holds.
uint32_t RenderTargetGLFormat(uint32_t format) {
  const TGLFormat gl = GetGLFormat(format);
  return gl.Supported && !gl.IsDepth ? gl.InternalFormat : GL_RGBA8;
}

const char* const kFreezeModeNames[kFreezeModeNameCount] = {"Wait while busy", "Immediate", "Manually",
                                                            "Constant (Default)"};

}  // namespace

// An index outside 0 to kFreezeModeNameCount - 1 yields an empty string instead of reading past
// the table, so an unchecked mode may be passed.
const char* GetFreezeModeName(int32_t mode) {
  return mode >= 0 && mode < kFreezeModeNameCount ? kFreezeModeNames[mode] : "";
}

// ---------------------------------------------------------------------------------------
// Layout and head textures

bool TKEL_D3D_Renderer::SwitchHeadTexturesLive() {
  // A multisampled device, or one that has given up head textures, cannot change over while
  // running. False leaves both flags untouched.
  if (!IsReady() || FUsedMultisampleType != 0 || (FHeadTextureFallbacks.load() & kFallbackNoHeadTextures)) return false;
  // The change itself is made in UpdateHeadLayout. This flag is set before the dirty flag, so the
  // layout run started by that flag finds the switch waiting.
  FHeadTexturesSwitchPending = true;
  FLayoutDirty = true;
  return true;
}

// Gathers sizes, aspects and the preset into one input record, lets ComputeHeadLayout fill FLayout
// from it and then brings the textures into line. The device lock is held throughout, because the
// passes read both. A std::exception is logged and goes no further, so the unlock at the end is
// reached then too.
void TKEL_D3D_Renderer::UpdateHeadLayout(bool checkReInit) {
  FDeviceMutex.Lock(kRendererInfinite);
  // Cleared before the work, so a change arriving during the calculation marks the layout dirty
  // again and is not lost.
  FLayoutDirty = false;
  try {
    // The exchange takes the request once. Multisampling is tested again because the device may
    // have changed since the request; in that case the request is dropped.
    if (FHeadTexturesSwitchPending.exchange(false) && FUsedMultisampleType == 0) UseHeadTextures = NeedsHeadTextures();
    auto& preset = FPresetManager.EffectivePreset();
    THeadLayoutInput in;
    // In a window the sizes are read from the control anew. An independent size counts only when
    // both its sides are above zero. A client area of 0 x 0 still gives a back-buffer rectangle of
    // 1 x 1.
    if (FOutputControl && !FFullscreen && FBigBackbuffer) {
      FClientWidth = FOutputControl->ClientWidth();
      FClientHeight = FOutputControl->ClientHeight();
      if (FIndependentBackbuffer && FIndependentBackbufferWidth > 0 && FIndependentBackbufferHeight > 0)
        FBackbufferRect = {0, 0, FIndependentBackbufferWidth, FIndependentBackbufferHeight};
      else
        FBackbufferRect = {0, 0, std::max(1, FClientWidth.load()), std::max(1, FClientHeight.load())};
    }
    in.BackbufferWidth = FBackbufferRect.Width();
    in.BackbufferHeight = FBackbufferRect.Height();
    in.ClientWidth = FClientWidth;
    in.ClientHeight = FClientHeight;
    in.Fullscreen = FFullscreen;
    in.WindowMaximized = false;
    in.MultiheadActive = IsMultiheadActive();
    in.SwapChainCount = FSwapChainCount;
    in.ScreenAspect = FAspectRatioScreen;
    in.ProjectAspect = FAspectRatioProject;
    in.AutoCalcAspectRatio = FAutoCalcAspectRatio;
    in.ExpandView = FExpandView;
    in.StretchOutputToScreen = FStretchOutputToScreen;
    in.UseHeadTextures = UseHeadTextures;
    in.Preset = &preset;
    in.IsWarpEnabled = [this](int32_t head) { return FWarpManager.IsWarpEnabled(head); };
    in.WriteLogLine = [](const std::string& line) { WriteLogLine(line, true, "MOX realtime-RENDERER"); };
    preset.Lock();
    // Comes before ComputeHeadLayout, which reads the preset values that this step adjusts.
    if (in.MultiheadActive) preset.Recalculate();
    ComputeHeadLayout(in, FLayout);
    preset.Unlock();
    // The recalculation decides which edges blend: their masks are looked up anew.
    if (in.MultiheadActive) FPresetManager.ResolveHeadConfigurations();
    // The soft-edge coordinates of the warped heads follow the new layout.
    for (int32_t h = 0; h < std::max(1, FLayout.HeadTargetCount) && h < kMaxPresetHeads; ++h)
      if (TKEL_WarpConfiguration* warp = FWarpManager.GetFrameWarp(h)) warp->Invalidate(false);
    // Has to come last: the texture sizes are derived from the head areas just computed.
    InitBackbufferTextures(checkReInit);
  } catch (const std::exception& e) {
    LogRendererMessage(std::string("UpdateHeadLayout exception: ") + e.what());
  }
  FDeviceMutex.Unlock();
}

// Setting the made-for sizes to zero, along with emptying the records, defeats the early return in
// InitBackbufferTextures, so the next layout run makes the textures again.
void TKEL_D3D_Renderer::ReleaseHeadResources() {
  for (auto& r : Backbuffer_RenderTargetTexture) FOutput.ReleaseTarget(r.Target);
  Backbuffer_RenderTargetTexture.clear();
  FOutput.ReleaseTarget(FBackbuffer_RenderTargetTextureData.Target);
  FOutput.ReleaseTarget(FBackbuffer_RenderTargetTextureLayer2.Target);
  FOutput.ReleaseTarget(FMultisampledBackbuffer);
  FBackbuffer_RenderTargetTextureData = {};
  FBackbuffer_RenderTargetTextureLayer2 = {};
  FHeadTexturesMadeForWidth = FHeadTexturesMadeForHeight = 0;
  ReleaseFreezeTextures();
}

void TKEL_D3D_Renderer::ReleaseFreezeTextures() {
  for (auto& t : FreezeTextures) FOutput.ReleaseTarget(t);
  FreezeTextures.clear();
  FFreezeTextureCount = 0;
}

// Makes the head textures fit the layout, or leaves them when they already do. One turn of the
// loop tries the whole set. If a head texture fails, one demand is given up, in the order wide
// format, multisampling, back-buffer texture, head textures altogether. The format step tries
// again at once; the next two ask for a re-initialisation and leave.
void TKEL_D3D_Renderer::InitBackbufferTextures(bool checkReInit) {
  platform::IRenderDevice* device = FDevice.get();
  FGLDraws = device && device->IsCreated() && device->DrawsWithGL() && device->MakeCurrent();
  // 1.
  THeadTextureCaps caps;
  // A device that reports less than 16 counts as 16, so the size calculation is not handed a zero
  // limit.
  if (device) caps.MaxTextureWidth = caps.MaxTextureHeight = std::max(16, device->MaxTextureSize());
  // All head textures share one size, taken from head 0. Without any head the back-buffer viewport
  // takes its place.
  const TKEL_Viewport& first = FLayout.HeadAreas.empty() ? FLayout.BackbufferViewport : FLayout.HeadAreas[0];
  ComputeHeadTextureSize(first.Width, first.Height, FLayout.HeadTextureBorder, caps, FHeadTextureWidth,
                         FHeadTextureHeight);
  // 3.
  if (checkReInit && NeedsHeadTextures() != UseHeadTextures) ForceReInit("Init backbuffertexture");
  // 4.
  if (!UseHeadTextures || (FHeadTextureFallbacks.load() & kFallbackNoHeadTextures)) return;
  // A preset with 0 adapters still gets one texture, and more than 100 are cut to 100.
  const int32_t count = IsMultiheadActive() ? std::clamp(FPresetManager.EffectivePreset().AdaptersCount(), 1, 100) : 1;
  const TKEL_Viewport& htv = FLayout.HeadTextureViewport;
  // Size, viewport and number must all match for the textures to stay. Going from 2 heads to 3 of
  // the same size fails the last test and makes the set anew.
  if (FBackbuffer_RenderTargetTextureData.Target.Exists() &&
      FBackbuffer_RenderTargetTextureData.Target.Width == FHeadTextureWidth &&
      FBackbuffer_RenderTargetTextureData.Target.Height == FHeadTextureHeight && htv.Width == FHeadTexturesMadeForWidth &&
      htv.Height == FHeadTexturesMadeForHeight && HeadTextureCount() == count) {
    for (auto& r : Backbuffer_RenderTargetTexture) r.QuadReady = false;  // the viewports may have moved
    return;
  }
  // The placeholder records below are for devices that draw nothing. A GL device whose context
  // could not be made current keeps what it has.
  if (!FGLDraws && device && device->DrawsWithGL()) return;
  // An optional hook can make a creation count as failed: an index from 0 stands for that head's
  // texture, -1 for the set as a whole.
  auto fails = [&](int32_t index) { return FEnvironment.FailHeadTexture && FEnvironment.FailHeadTexture(index); };
  auto make = [&](TKEL_RenderTarget& t, uint32_t format, int32_t samples, bool depth) {
    if (!FGLDraws) {
      // A device that draws nothing: the records stand for the textures.
      t.Texture = 1;
      t.Width = FHeadTextureWidth;
      t.Height = FHeadTextureHeight;
      t.Depth = depth ? 1 : 0;
      return true;
    }
    return FOutput.CreateTarget(t, FHeadTextureWidth, FHeadTextureHeight, format, samples, depth,
                                GetGLFormat(FDepthFormat).InternalFormat);
  };
  // Without GL the name 1 in a record is no GL texture, so the record is emptied but nothing is
  // released.
  auto drop = [&](TKEL_RenderTarget& t) {
    if (FGLDraws) FOutput.ReleaseTarget(t);
    t = {};
  };
  // 5.
  for (;;) {
    // b. The multisampled back buffer (scene with depth) when multisampling is used.
    drop(FMultisampledBackbuffer);
    // A multisampled target that cannot be made is dropped without a fall-back: RenderScene then
    // finds it missing and draws into a plain texture.
    if (FUsedMultisampleType > 0 && !make(FMultisampledBackbuffer, GL_RGBA8, FUsedMultisampleType, true))
      drop(FMultisampledBackbuffer);
    // c., d.
    drop(FBackbuffer_RenderTargetTextureData.Target);
    FBackbuffer_RenderTargetTextureData.QuadReady = false;
    // A failure of either shared texture throws out of the method. The fall-backs further down
    // answer failed head textures only.
    if (!make(FBackbuffer_RenderTargetTextureData.Target, GL_RGBA8, 0, true))
      throw EDirectX("CreateTexture(FBackbuffer_RenderTargetTextureData.RenderTargetTexture) failed ");
    drop(FBackbuffer_RenderTargetTextureLayer2.Target);
    if (!make(FBackbuffer_RenderTargetTextureLayer2.Target, GL_RGBA8, 0, false))
      throw EDirectX("CreateTexture(FBackbuffer_RenderTargetTextureLayer2) failed ");
    // e., f.
    bool failed = false;
    // Surplus targets are released before the resize, which would destroy their records and lose
    // the GL names. Going from 4 heads to 2 drops indexes 2 and 3.
    for (size_t i = static_cast<size_t>(count); i < Backbuffer_RenderTargetTexture.size(); ++i)
      drop(Backbuffer_RenderTargetTexture[i].Target);
    Backbuffer_RenderTargetTexture.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count && !failed; ++i) {
      auto& r = Backbuffer_RenderTargetTexture[static_cast<size_t>(i)];
      drop(r.Target);
      r.QuadReady = false;
      // The head textures carry the depth surface of their passes.
      if (fails(i) || !make(r.Target, RenderTargetGLFormat(FBackbufferTextureFormat), 0, true)) failed = true;
    }
    FHeadTexturesMadeForWidth = htv.Width;
    FHeadTexturesMadeForHeight = htv.Height;
    if (!failed && fails(-1)) failed = true;
    if (!failed) {
      // A complete set clears the bits, so a later failure may go through the steps again.
      FHeadTextureFallbacks = 0;
      break;
    }
    LogRendererMessage("InitBackbufferTextures: head textures failed");
    for (auto& r : Backbuffer_RenderTargetTexture) drop(r.Target);
    Backbuffer_RenderTargetTexture.clear();
    // g. Each fall-back once. The next device is made by the idle action on the
    // user-interface thread, never from here: the layout holds the device lock and may
    // run on the render thread, which a reset waits for.
    const int32_t taken = FHeadTextureFallbacks.load();
    // The bit ends the retries when the fullscreen format is wide as well: the second failure then
    // moves on to the next step.
    if (IsWideFormat(FBackbufferTextureFormat) && !(taken & kFallbackWideFormat)) {
      FHeadTextureFallbacks = taken | kFallbackWideFormat;
      FBackbufferTextureFormat = FFullscreenFormat;
      LogRendererMessage("InitBackbufferTextures: back-buffer texture format falls back to " +
                         GetD3DFormatName(FFullscreenFormat));
      continue;
    }
    // If the attempt after the re-initialisation fails with this bit still set, the chain goes on
    // to give up the back-buffer texture.
    if (FUsedMultisampleType != 0 && !(taken & kFallbackMultisampling)) {
      FHeadTextureFallbacks = taken | kFallbackMultisampling;
      FMultisampleDisabledAfterFailure = true;
      ForceReInit("Init backbuffer data error");
    } else if (FBackbufferTextureEnabled && !(taken & kFallbackBackbufferTexture)) {
      FHeadTextureFallbacks = taken | kFallbackBackbufferTexture;
      FBackbufferTextureEnabled = false;
      ForceReInit("Init backbuffer data error");
    } else {
      // Nothing left to give up: this device draws without head textures.
      FHeadTextureFallbacks = taken | kFallbackNoHeadTextures;
      LogRendererMessage("InitBackbufferTextures: drawing without head textures");
    }
    drop(FBackbuffer_RenderTargetTextureData.Target);
    drop(FBackbuffer_RenderTargetTextureLayer2.Target);
    drop(FMultisampledBackbuffer);
    break;
  }
  if (FGLDraws) glFinish();  // the render thread's context uses them next
}

// ---------------------------------------------------------------------------------------
// Black and freeze switches, brightness

void TKEL_D3D_Renderer::SetBlackScreen(bool on) {
  // Setting the present state again sends nothing to the clients and does not count as a switch.
  if (on == FBlack.BlackScreenOn.load()) return;
  if (!ProgramClosing.load() && MoxNetServer) MoxNetServer->SendBlackScreenMode(on, FBlack.AnnouncedDuration());
  FBlack.BlackScreenOn = on;
  FBlack.BlackScreenSwitched = true;
}

// Makes one texture per head, starts the freeze and waits up to a second for the capture.
// FreezeCapturePending makes RenderScene draw the next frame into these textures. While a freeze
// is already active its times and alpha stay as they are, and the mode is still taken over.
void TKEL_D3D_Renderer::ActivateFreezeScreen(int32_t standMs, int32_t fadeMs, int32_t mode) {
  // Done before any early return, so even a call that gets no further withdraws a release asked
  // for earlier.
  FFreeze.FreezeReleaseRequested = false;
  FFreeze.FreezeStandOver = false;
  if (IsFrameExactMode()) return;
  if (MoxNetServer) MoxNetServer->SendFreezeScreenBegin(standMs, fadeMs);
  platform::IRenderDevice* device = GetDevice();
  if (!device) return;
  bool captureRequested = false;
  if (!LockDevice(1000)) return;
  bool ok = true;
  try {
    const int32_t heads = std::max(1, FLayout.HeadTargetCount);
    if (static_cast<int32_t>(FreezeTextures.size()) != heads) {
      ReleaseFreezeTextures();
      FreezeTextures.resize(static_cast<size_t>(heads));
      for (auto& t : FreezeTextures) {
        if (FGLDraws) {
          device->MakeCurrent();
          // The frozen picture is what the display shows: its format, no multisampling.
          if (!FOutput.CreateTarget(t, FHeadTextureWidth, FHeadTextureHeight, RenderTargetGLFormat(FFullscreenFormat),
                                    0, true, GetGLFormat(FDepthFormat).InternalFormat))
            ok = false;
        } else {
          t.Texture = 1;
          t.Width = FHeadTextureWidth;
          t.Height = FHeadTextureHeight;
        }
      }
      if (FGLDraws) glFinish();
      FFreezeTextureCount = static_cast<int32_t>(FreezeTextures.size());
    }
    if (ok && !FFreeze.FreezeActive.load()) {
      // Reset before the capture is requested, so a signal left over from an earlier freeze cannot
      // end the wait below too soon.
      FFreezeCapturedEvent.Reset();
      FFreeze.FreezeStandTimeMs = standMs;
      FFreeze.FreezeFadeTimeMs = fadeMs;
      // With a frame start at tick 5000 and 2000 ms of standing, the end is tick 7000.
      FFreeze.FreezeStandEndTick = FFrameStartTick.load() + static_cast<uint32_t>(standMs);
      FFreeze.FreezeAlpha = 1.0f;
      FFreeze.FreezeActive = true;
      FFreeze.FreezeCapturePending = true;
      captureRequested = true;
    }
    if (ok) FFreeze.FreezeMode = mode;
  } catch (const std::exception& e) {
    LogRendererMessage(std::string("ActivateFreezeScreen exception: ") + e.what());
    ok = false;
  }
  // A failure undoes the whole freeze, so no pass draws from a set that is only partly made.
  if (!ok) {
    FFreeze.FreezeCapturePending = false;
    FFreeze.FreezeActive = false;
    ReleaseFreezeTextures();
  }
  UnlockDevice();
  // The wait comes after the unlock: the render thread needs the device for the capture and could
  // not start while this thread held it.
  if (captureRequested) FFreezeCapturedEvent.WaitFor(1000);
}

// Does not fade by itself: it stores the values that the per-frame Advance in RenderScene works
// from. The stand time runs afresh from the current frame start. A second call during a release is
// still sent to the clients but changes nothing here.
void TKEL_D3D_Renderer::ReleaseFreezeScreen(int32_t fadeMs, int32_t mode) {
  if (MoxNetServer) MoxNetServer->SendFreezeScreenEnd(fadeMs);
  if (!LockDevice(1000)) return;
  if (!FFreeze.FreezeReleaseRequested.load()) {
    FFreeze.FreezeStandOver = false;
    FFreeze.FreezeFadeTimeMs = fadeMs;
    FFreeze.FreezeMode = mode;
    FFreeze.FreezeStandEndTick = FFrameStartTick.load() + static_cast<uint32_t>(FFreeze.FreezeStandTimeMs.load());
    FFreeze.FreezeReleaseRequested = true;
  }
  UnlockDevice();
}

// Each part begins with a space, so the text can be appended as it is: both states give " BS FS",
// neither gives an empty string.
std::string TKEL_D3D_Renderer::GetScreenStateText() const {
  std::string text;
  if (FBlack.BlackScreenOn.load()) text += " BS";
  if (IsFreezeScreenShown()) text += " FS";
  return text;
}

// Asks the sources in turn and stops at the first one that is busy. The time-out goes to the
// object loader alone.
bool TKEL_D3D_Renderer::IsLoadingObjects(uint32_t timeoutMs) {
  // The loader, the start-up delay and the clients' screens.
  if (FObjectLoaderThread && FObjectLoaderThread->IsLoadingObjects(timeoutMs)) return true;
  // 0 and -1 both mean that no start-up delay is running; other values are the tick at which it
  // ends.
  const int32_t delay = FLoadingDelayUntil.load();
  bool loading = delay != 0 && delay != -1 && !RendererTickReached(GetMasterTickMS(), static_cast<uint32_t>(delay));
  if (!loading && MoxNetServer) loading = MoxNetServer->IsAnyClientScreenBusy();
  if (!loading && VideoObjects) loading = VideoObjects->AnyPlayerLoading();
  return loading;
}

void TKEL_D3D_Renderer::ShowBlackBeforeFirstFrame() {
  if (FFramePresented.load() || !IsReady()) return;
  // The loop holding the device is about to present its frame: no wait here.
  if (!LockDevice(0)) return;
  platform::IRenderDevice* device = FDeviceReady.load();
  // FFramePresented is tested again under the lock, as the loop may have presented a frame since
  // the first test.
  if (device && !FFramePresented.load() && device->MakeCurrent()) {
    for (int32_t i = 0; i < device->SwapChainCount(); ++i) device->BeginSwapChain(i, true, 0, 0, 0, 1);
    device->Present(FBackbufferRect);
  }
  UnlockDevice();
}

void TKEL_D3D_Renderer::SetFullscreenBrightness(int32_t brightness) { FGamma.SetBrightness(brightness); }

void TKEL_D3D_Renderer::ApplyGammaRamp() {
  std::array<uint16_t, 768> ramp;
  if (!FGamma.TakePending(ramp)) return;
  platform::IRenderDevice* device = FDeviceReady.load();
  if (!device) return;
  // At 255 the device gets null in place of a ramp. Otherwise it gets 768 entries, 256 for each
  // colour channel.
  device->SetGammaRamp(FGamma.Brightness() == 255 ? nullptr : ramp.data());
}

// ---------------------------------------------------------------------------------------
// Head camera and free camera

void TKEL_D3D_Renderer::SetupCamera(uint8_t eyeSelection, TKEL_Camera& camera, bool override_, double scaleX,
                                    double scaleY, double aspect) {
  if (!FIsInitialized) return;
  // Only a pointer is kept, so the camera must outlive its use in this pass. RenderScene clears it
  // when the next pass begins.
  FCurrentCamera = &camera;
  THeadCameraPass pass;
  pass.MultiheadActive = IsMultiheadActive();
  pass.HeadIndex = CurrentHead;
  pass.Preset = &FPresetManager.EffectivePreset();
  // Indexed by viewport and not by head, as the two differ when RenderScene sends a capture to
  // viewport 0. An index beyond the table takes the back-buffer aspect.
  pass.Aspect = static_cast<size_t>(CurrentViewportIndex) < FLayout.HeadAspects.size()
                    ? FLayout.HeadAspects[static_cast<size_t>(CurrentViewportIndex)]
                    : FLayout.BackbufferAspect;
  pass.ViewZoom = FLayout.ViewZoom;
  ComputeCameraMatrices(pass, eyeSelection, camera, override_, scaleX, scaleY, aspect);
  FCurrentView = camera.View;
  FCurrentProjection = camera.Projection;
  // Alpha is element 3 of the ambient colour but comes first in the packed value.
  FCurrentAmbient = MakeColorARGB(camera.Ambient[3], camera.Ambient[0], camera.Ambient[1], camera.Ambient[2]);
}

// This method and the three below take the same lock, so a step never meets a motion that is half
// changed.
void TKEL_D3D_Renderer::StartFreeCameraMotion(int32_t channel, int32_t accelerationMs, float targetSpeed,
                                              float maxSpeed, int32_t decelerationMs, int32_t durationMs) {
  std::lock_guard<std::mutex> guard(FFreeCameraLock);
  FFreeCameraMotion.Start(channel, accelerationMs, targetSpeed, maxSpeed, decelerationMs, durationMs);
}

void TKEL_D3D_Renderer::SetFreeCameraMotionSpeed(int32_t channel, float targetSpeed) {
  std::lock_guard<std::mutex> guard(FFreeCameraLock);
  FFreeCameraMotion.SetSpeed(channel, targetSpeed);
}

void TKEL_D3D_Renderer::ResetFreeCameraMotion() {
  std::lock_guard<std::mutex> guard(FFreeCameraLock);
  FFreeCameraMotion.Reset();
}

float TKEL_D3D_Renderer::StepFreeCameraMotion(int32_t channel, int32_t ms) {
  std::lock_guard<std::mutex> guard(FFreeCameraLock);
  return FFreeCameraMotion.Step(channel, ms);
}
