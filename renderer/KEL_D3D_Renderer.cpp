/*
 * Drives the renderer's frame loop and the locks, events and requests other threads steer it with.
 * Each RenderLoopPass waits for its turn, draws under the scene and device locks, hands over or
 * presents the frame, updates the statistics, and plans and sleeps until the next start. Other
 * threads hold the loop by LockRendering or SetRenderLoopActive, and Kick cuts its waits short.
 * Failures found on the way become a ForceReInit request, and later passes stay out of drawing
 * until the renderer is ready again. Ticks are wrapping 32-bit milliseconds, so they are compared
 * by RendererTickReached.
 */
#include "renderer/KEL_D3D_Renderer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "platform/RealTimePriority.h"
#include "project/GlobalMedia_Manager.h"
#include "project/TimeSheduleEvent.h"
#include "renderer/KEL_D3D_Image_Draw.h"
#include "renderer/KEL_D3D_ObjectLoader.h"
#include "renderer/KEL_FrameCapture.h"
#include "renderer/KEL_D3D_TexturesToFree.h"
#include "renderer/KEL_D3D_Upload.h"
#include "renderer/KEL_ReservedResources.h"
#include "renderer/effects/KEL_RendererEffects.h"
#include "platform/ThreadName.h"

std::atomic<TKEL_D3D_Renderer*> GRenderer{nullptr};
std::atomic<bool> TKEL_D3D_Renderer::GInitializeRunning{false};
std::atomic<bool> TKEL_D3D_Renderer::GResetRunning{false};
std::atomic<bool> TKEL_D3D_Renderer::GIdleActionRunning{false};

namespace {

constexpr uint32_t kSceneLockMs = 10000;
constexpr uint32_t kLoopDeviceLockMs = 1000;
constexpr uint32_t kMarkNeedsInitLockMs = 10000;
constexpr uint32_t kNotDrawnSleepMs = 2000;
constexpr uint32_t kNextFrameWaitMs = 5000;
constexpr uint32_t kVideoSlotMs = 70;
constexpr int32_t kPriorityLower = 2;
constexpr int32_t kPriorityNormal = 3;


// The later of two ticks (wrap-safe).

// What the log shows for the device's result codes.
std::string ResultText(platform::TDeviceResult r) { return platform::DeviceResultText(r); }

}  // namespace

void LogRendererMessage(const std::string& text) { WriteLogLine(text, true, "MOX realtime-RENDERER"); }

// ---------------------------------------------------------------------------------------
// Unit helpers

int32_t GetTextureSizeValue(int32_t i) { return i >= 0 && i <= 13 ? (1 << i) : 0; }

// Gives the smallest n with 2^n at or above v, and 0 for v of 1 or less: 5 gives 3, since 4 is too
// small and 8 is enough, while 8 gives 3 exactly.
int32_t Log2Ceil(int64_t v) {
  int32_t n = 0;
  while (v > 1 && (int64_t{1} << n) < v) ++n;
  return n;
}

int32_t GetDefaultRenderSleepTimeAlways() { return -1; }

std::string FormatWarpHeadName(int32_t n) { return "Warp H" + std::to_string(n); }

// Moves value to a neighbouring multiple of the step, and by a whole step when it already is a
// multiple. With index 8 and an uncompressed format the step is 254: 600 goes up to 762 or down to
// 508, and 508 itself goes to 762 or 254. An upward move that would pass max gives 65535 instead,
// and a downward one never ends below 1.
void AlignTextureSizeValue(int32_t index, uint8_t kind, bool compressed, bool up, int32_t max, int32_t& value) {
  if (!up && value > max) value = max;
  int32_t step = GetTextureSizeValue(index) - 2;
  if (TKEL_D3D_Renderer* renderer = GRenderer.load()) {
    const uint32_t format = renderer->GetTextureFormat(kind, compressed);
    if (format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
        format == D3DFMT_DXT5)
      step = GetTextureSizeValue(index) - 8;
  }
  // Small or out-of-range indices give a step of zero or less (index 1 gives 2 - 2 = 0), which the
  // remainder below could not divide by.
  step = std::max(step, 4);
  const int32_t r = value - value % step;
  if (up && r + step > max) {
    value = 65535;
    return;
  }
  if (r < value)
    value = up ? r + step : r;
  else
    value = up ? r + step : r - step;
  value = std::clamp(value, 1, 65535);
}

// ---------------------------------------------------------------------------------------
// Displays and the default device

TRendererEnvironment DefaultRendererEnvironment() {
  TRendererEnvironment environment;
  environment.CreateDevice = [] { return platform::CreateEGLRenderDevice(); };
  environment.EnumerateAdapters = [] {
    std::vector<TKEL_DirectX_AdapterDescription> adapters;
    std::string version;
    platform::ProbeOpenGL33Core(version);
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const QList<QScreen*> screens = app ? QGuiApplication::screens() : QList<QScreen*>();
    for (int i = 0; i < screens.size(); ++i) {
      TKEL_DirectX_AdapterDescription a;
      a.Index = i;
      a.Monitor = i;
      a.DeviceName = screens[i]->name().toStdString();
      a.Description = (screens[i]->manufacturer() + " " + screens[i]->model()).trimmed().toStdString();
      a.DriverName = version;
      // Qt gives the size in device-independent pixels; the ratio turns it into real ones, so 1280
      // x 720 at 1.5 is listed as 1920 x 1080.
      const QSize size = screens[i]->size() * screens[i]->devicePixelRatio();
      a.CurrentMode = {size.width(), size.height(), static_cast<int32_t>(std::lround(screens[i]->refreshRate())),
                       D3DFMT_X8R8G8B8};
      a.Modes.clear();
      adapters.push_back(a);
    }
    // Without a GUI application or a screen, one made-up adapter stands in, so the list is never
    // empty.
    if (adapters.empty()) {
      TKEL_DirectX_AdapterDescription a;
      a.DeviceName = "Headless";
      a.Description = "Offscreen output";
      a.DriverName = version;
      a.CurrentMode = {1920, 1080, 60, D3DFMT_X8R8G8B8};
      adapters.push_back(a);
    }
    return adapters;
  };
  return environment;
}

// ---------------------------------------------------------------------------------------
// Threads

TKEL_D3D_RenderTimerThread::TKEL_D3D_RenderTimerThread(TKEL_D3D_Renderer& renderer)
    : FWakeEvent(std::make_unique<TWaitableEvent>()), FRenderer(renderer) {
  // Set before the thread starts, because its first pass already compares the wanted priority with
  // this value.
  renderer.FRenderThreadPriority = kPriorityNormal;
  thread_ = std::thread([this] { platform::NameThisThread("render loop"); Execute(); });
}

TKEL_D3D_RenderTimerThread::~TKEL_D3D_RenderTimerThread() {
  FStopRequested = true;
  Kick();
  if (thread_.joinable()) thread_.join();
}

// The flag is raised before the event, so a wait that the event ends finds it set. The flag also
// stays up until the loop clears it, which lets a kick that arrives between two waits cut the next
// one short.
void TKEL_D3D_RenderTimerThread::Kick() {
  FKick = true;
  FWakeEvent->Set();
}

void TKEL_D3D_RenderTimerThread::Execute() {
  SetParkedSlotForThisThread(&FParkedUntil);
  if (SyncThreadAccessManager) SyncThreadAccessManager->RegisterCurrentThread();
  bool autoVideoSync = false;
  uint32_t minWindowEnd = 0, maxWindowEnd = 0;
  while (!FStopRequested.load()) {
    try {
      FRenderer.RenderLoopPass(*this, FWakeEvent.get(), autoVideoSync, minWindowEnd, maxWindowEnd);
    } catch (const std::exception& e) {
      LogRendererMessage(std::string("TKEL_D3D_RenderTimerThread.Execute exception: ") + e.what());
    }
    FPassCount.fetch_add(1);
  }
  // An ended loop can no longer answer LockRendering, which waits without a time-out, so it
  // reports its pause on the way out.
  if (!FRenderer.FRenderAllowedEvent.IsSet()) FPausedEvent.Set();
  // A GL context is current on one thread at a time, and only that thread can let it go; it has to
  // happen here before the thread ends.
  if (platform::IRenderDevice* device = FRenderer.FDevice.get()) device->ReleaseCurrent();
  FLoopLeft = true;
  SetParkedSlotForThisThread(nullptr);
}

// ---------------------------------------------------------------------------------------
// Construction

TKEL_D3D_Renderer::TKEL_D3D_Renderer(TRendererEnvironment environment)
    : FEnvironment(std::move(environment)), FCreatorThread(std::this_thread::get_id()) {
  SetVideoFPSLimiterFPS(30);
  FEffects = std::make_unique<TKEL_RendererEffects>([this] { return FDeviceReady.load(); });
  FImageDrawEnvironment = std::make_unique<TKEL_ImageDrawEnvironment>();
  // Both callbacks look up the ready device when they are called, so the pool can be built before
  // any device exists and follows a device made anew later.
  FReservedResources = std::make_unique<TKELReservedResourcePool>(
      [this](const D3DSURFACE_DESC& d) {
        platform::IRenderDevice* device = FDeviceReady.load();
        return device ? device->CreateTexture(static_cast<int32_t>(d.Width), static_cast<int32_t>(d.Height), nullptr)
                      : platform::TGLName{};
      },
      [this](const platform::TGLName& name) {
        if (platform::IRenderDevice* device = FDeviceReady.load()) device->DeleteTexture(name);
      });
  FRenderTimerThread = std::make_unique<TKEL_D3D_RenderTimerThread>(*this);
  FObjectLoaderThread = std::make_unique<TKEL_D3D_ObjectLoaderThread>(*this);
  FTexturesToFreeThread = std::make_unique<TKEL_D3D_TexturesToFreeThread>(*this);
  FUploader = std::make_unique<TKEL_TextureUploader>(TKEL_TextureUploader::TEnvironment{
      [this] { return IsReady(); }, [this] { LockDevice(kRendererInfinite); }, [this] { UnlockDevice(); },
      [this] { WaitForRenderLoopIdle(100); }});
  SetRenderFPSLimit(30);
  BackgroundColor[3] = 1.0f;
  // From here on a selection looks up the effective preset's warps and masks.
  FPresetManager.SetConfigurationManagers(&FWarpManager, &FSoftedgeManager);
  // Published last, so code that finds the renderer through this pointer meets its parts already
  // built.
  GRenderer = this;
}

TKEL_D3D_Renderer::~TKEL_D3D_Renderer() {
  SetRenderHelperThreadCount(0);
  Renderer_Reset(true, true, false);
  if (VideoObjects) VideoObjects->CloseAllVideos();
  // Resetting the render loop and the object loader joins their threads. The device is released
  // only after that, since the render loop still calls ReleaseCurrent on it as it ends.
  FRenderTimerThread.reset();
  FObjectLoaderThread.reset();
  FTexturesToFreeThread.reset();
  FReservedResources->ReleaseReservedResources(true);
  FEffects->DeviceReleasing();
  if (FDevice) FDevice->Release();
  FDevice.reset();
  GRenderer = nullptr;
}

// ---------------------------------------------------------------------------------------
// Re-initialisation requests

bool TKEL_D3D_Renderer::ForceReInit(const std::string& reason) {
  // A request already recorded or waiting covers this one: the caller gets false, and the new
  // reason is not logged.
  if (FNeedsInit.load() || FReinitPending.load()) return false;
  const bool recorded = [&] {
    if (!LockDevice(kMarkNeedsInitLockMs)) return false;
    // Waits at least 500 ms from now before the new initialisation, and keeps a later tick that is
    // already set. The device lock covers this read and write together with the flag.
    FReinitNotBefore = RendererLaterTick(FReinitNotBefore.load(), GetMasterTickMS() + 500);
    FNeedsInit = true;
    UnlockDevice();
    return true;
  }();
  LogRendererMessage("Force Re-Init (" + reason + ")");
  if (!recorded) {
    // The device lock was held for 10 s elsewhere: the request must not be lost, so the
    // next idle action records it.
    FReinitPending = true;
    LogRendererMessage("Force Re-Init kept for the next idle action (device lock busy)");
  }
  return true;
}

// The quiet relative of ForceReInit: it logs nothing, and a request that cannot get the device
// lock within 10 s is not kept for later. Passing false does nothing, so the flag cannot be
// cleared through here.
void TKEL_D3D_Renderer::MarkNeedsInit(bool flag) {
  if (!flag || FNeedsInit.load()) return;
  if (!LockDevice(kMarkNeedsInitLockMs)) return;
  FReinitNotBefore = RendererLaterTick(FReinitNotBefore.load(), GetMasterTickMS() + 500);
  FNeedsInit = true;
  UnlockDevice();
}

TKEL_ShaderRendering_Effect_Manager& TKEL_D3D_Renderer::EffectManager() { return FEffects->Manager(); }

void TKEL_D3D_Renderer::UnloadAllObjects() {
  FObjectLoaderThread->UnloadAllObjects();
  FTexturesToFreeThread->ReleaseAllCached();
  FUploader->UploadedTiles = 0;
  FUploader->UploadedBytes = 0;
}
bool TKEL_D3D_Renderer::CreateTextureDeferred(platform::TGLName& texture, const D3DSURFACE_DESC& description,
                                              int32_t levels, bool tryReserved) {
  return FTexturesToFreeThread->CreateTexture(texture, description, levels, tryReserved);
}
void TKEL_D3D_Renderer::FreeTextureDeferred(platform::TGLName& texture) { FTexturesToFreeThread->FreeTexture(texture); }
void TKEL_D3D_Renderer::SuspendObjectLoader(bool on) { FObjectLoaderThread->SuspendObjectLoader(on); }
bool TKEL_D3D_Renderer::IsObjectLoaderSuspended() const { return FObjectLoaderThread->IsObjectLoaderSuspended(); }

void TKEL_D3D_Renderer::SetReservedResources(TKELReservedTextureOrSurfaceList* list) {
  FReservedResources->SetReservedResources(list, CurrentReservedFormats());
}

bool TKEL_D3D_Renderer::IsReady() const { return FIsInitialized.load() && !FNeedsInit.load() && FDeviceReady.load(); }

platform::IRenderDevice* TKEL_D3D_Renderer::GetDevice() const { return IsReady() ? FDeviceReady.load() : nullptr; }

bool TKEL_D3D_Renderer::IsUserInterfaceThread() const {
  QCoreApplication* app = QCoreApplication::instance();
  // With a Qt application its own thread decides; without one, the thread that constructed the
  // renderer counts as the user interface thread.
  if (app) return QThread::currentThread() == app->thread();
  return std::this_thread::get_id() == FCreatorThread;
}

// ---------------------------------------------------------------------------------------
// Locking rendering

void TKEL_D3D_Renderer::LockRendering() {
  // Stays held when this function returns; UnlockRendering gives it back. Both calls must
  // therefore come from the same thread, and a nested call depends on the lock being recursive.
  FRenderLock.lock();
  // Only the outermost lock resets the events. A nested one finds both loops already paused, and
  // its waits below return at once.
  if (FRenderLockCount.fetch_add(1) == 0) {
    FRenderAllowedEvent.Reset();
    FRenderTimerThread->FPausedEvent.Reset();
    FObjectLoaderThread->FPausedEvent.Reset();
  }
  // The wakes follow the resets: a loop that reported its pause just before its event was reset
  // has lost that report, and being woken makes it pass again and report anew.
  FObjectLoaderThread->Wake();
  FRenderTimerThread->Kick();
  // Neither wait has a time-out, so a call from the render loop or the loader itself would wait
  // for its own pause and never return.
  FObjectLoaderThread->FPausedEvent.WaitFor(kRendererInfinite);
  FRenderTimerThread->FPausedEvent.WaitFor(kRendererInfinite);
}

void TKEL_D3D_Renderer::UnlockRendering() {
  FRenderLock.lock();
  // fetch_sub gives the count before the change, so 1 means the outermost lock has just gone.
  if (FRenderLockCount.fetch_sub(1) == 1) FRenderAllowedEvent.Set();
  FObjectLoaderThread->Wake();
  // Released twice: once for the lock taken at the top of this function and once for the one
  // LockRendering left held.
  FRenderLock.unlock();
  FRenderLock.unlock();
}

// ---------------------------------------------------------------------------------------
// Render loop services

void TKEL_D3D_Renderer::SetRenderLoopActive(bool on) {
  if (!FRenderTimerThread || IsRenderLoopActive() == on) return;
  TKEL_D3D_RenderTimerThread& thread = *FRenderTimerThread;
  if (on) {
    thread.FRunEvent.Set();
    thread.Kick();
    return;
  }
  // Reset before the run event goes down; the other way round, the loop could report its stop
  // first and have the report wiped, and the wait below would run its full 10 s.
  thread.FStoppedEvent.Reset();
  thread.FRunEvent.Reset();
  thread.Kick();
  thread.FStoppedEvent.WaitFor(10000);
}

bool TKEL_D3D_Renderer::IsRenderLoopActive() const { return FRenderTimerThread && FRenderTimerThread->FRunEvent.IsSet(); }

// True means there is no drawing to wait for: either the loop is idle, or it is in a state where
// waiting makes no sense, such as a reset, a lock of rendering or frame-exact mode. False comes
// only from the time-out.
bool TKEL_D3D_Renderer::WaitForRenderLoopIdle(uint32_t ms) {
  if (!FIsInitialized || FNeedsInit || GInitializeRunning || GResetRunning || ProgramClosing || !FDeviceReady ||
      IsFrameExactMode() || !FRenderAllowedEvent.IsSet())
    return true;
  return FRenderLoopIdleEvent.WaitFor(ms);
}

bool TKEL_D3D_Renderer::WaitForRenderedFrame(uint32_t ms, bool stopLoop) {
  if (!FIsInitialized || FNeedsInit || !IsReady() || !FRenderAllowedEvent.IsSet()) return false;
  if (!FFrameDoneEvent.WaitFor(ms)) return false;
  // Takes the hand-over, so the same frame is not reported a second time to the next caller.
  FFrameDoneEvent.Reset();
  if (stopLoop) SetRenderLoopActive(false);
  return true;
}

void TKEL_D3D_Renderer::SetFrameExactMode(bool on) {
  // Calls are counted, so nested users can each switch the mode on and off; only the first on and
  // the last off touch the events.
  if (on) {
    // A frame handed over before the mode began is none of its frames.
    if (FFrameExactCount.fetch_add(1) == 0) FFrameDoneEvent.Reset();
    return;
  }
  if (FFrameExactCount.fetch_sub(1) == 1) {
    // The loop's wait for a trigger nobody gives any more ends now: the output goes on at
    // once, and a run started next does not take the frame of the last one.
    FNextFrameEvent.Set();
    if (FRenderTimerThread) FRenderTimerThread->Kick();
  }
}

void TKEL_D3D_Renderer::SetPresentEnabled(bool on) {
  if (on)
    FPresentEnabledEvent.Set();
  else
    FPresentEnabledEvent.Reset();
}

bool TKEL_D3D_Renderer::ClaimVideoTimingSlot(uint32_t& ticket, float smoothedPeriod, float period) {
  std::lock_guard<std::mutex> guard(FVideoTimingLock);
  const uint32_t expiry = FVideoSlotExpiry.load();
  // The ticket is the expiry tick a player was given at its last claim, so a matching value shows
  // the holder renewing its slot. A slot at 0 or past its expiry is free to anyone.
  const bool heldByOther = expiry != 0 && expiry != ticket && !RendererTickReached(GetMasterTickMS(), expiry);
  if (heldByOther) {
    // A held slot goes only to a clearly faster video, and the margins keep two nearly equal ones
    // from taking it from each other in turn. With 40 ms held, a player whose period and smoothed
    // period are both 33.3 ms takes it over.
    const bool faster = (smoothedPeriod < FVideoFramePeriodMS.load() - 0.01f && period < FVideoFramePeriodMS.load() - 0.01f) ||
                        period < FVideoFramePeriodSmoothedMS.load() - 1.0f;
    if (!faster) return false;
  }
  FVideoFramePeriodMS = period;
  FVideoFramePeriodSmoothedMS = smoothedPeriod;
  // The claim lasts 70 ms: made at tick 5000 it runs to 5070, and a renewal at 5040 moves it to
  // 5110. A player that stops claiming loses the slot by itself.
  ticket = GetMasterTickMS() + kVideoSlotMs;
  FVideoSlotExpiry = ticket;
  return true;
}

void TKEL_D3D_Renderer::HoldRenderingUntil(uint32_t tick) { FLoadingDelayUntil = static_cast<int32_t>(tick); }

bool TKEL_D3D_Renderer::ReadPresentedFrame(std::vector<uint8_t>& rgba, int32_t& width, int32_t& height,
                                           int32_t swapChain) {
  platform::IRenderDevice* device = FDeviceReady.load();
  return device && device->ReadSwapChain(swapChain, rgba, width, height);
}

bool TKEL_D3D_Renderer::ReadDrawnFrame(std::vector<uint8_t>& rgba, int32_t& width, int32_t& height) {
  platform::IRenderDevice* device = FDeviceReady.load();
  if (!device || !device->MakeCurrent()) return false;
  {
    std::lock_guard<std::mutex> guard(FDrawnFenceLock);
    // The fence was set behind the frame's drawing before the frame was handed over, so waiting
    // for it ensures the pixels read below are finished. After a second without an answer the read
    // is given up.
    if (FDrawnFence.Sync && !device->WaitFence(FDrawnFence, 1000)) return false;
  }
  const platform::TDeviceRect drawn = FBackbufferRect;
  if (!device->ReadBackbuffer(rgba, width, height)) return false;
  // A big back buffer is larger than the frame drawn into its top left: only that area.
  const int32_t w = std::clamp(drawn.Width(), 0, width), h = std::clamp(drawn.Height(), 0, height);
  // An empty area, one that does not begin at the top left, or one that fills the buffer is
  // returned uncut, with the buffer's full size.
  if (drawn.Left != 0 || drawn.Top != 0 || w <= 0 || h <= 0 || (w == width && h == height)) return true;
  // Closes the rows up in place. With 1280 of 1920 pixels drawn, row 1 moves from byte 7680 to
  // byte 5120; source and target overlap there, hence memmove. Row 0 is already in place, and
  // going downwards never overwrites a row that still has to move.
  for (int32_t y = 1; y < h; ++y)
    std::memmove(&rgba[size_t(y) * size_t(w) * 4], &rgba[size_t(y) * size_t(width) * 4], size_t(w) * 4);
  rgba.resize(size_t(w) * size_t(h) * 4);
  width = w;
  height = h;
  return true;
}

// ---------------------------------------------------------------------------------------
// The render loop

void TKEL_D3D_Renderer::AdjustRenderPriority(TKEL_D3D_RenderTimerThread& thread) {
  int32_t wanted = kPriorityLower;
  const bool closing = ProgramClosing.load();
  if (closing || !IsReady()) {
    // Keeps a loop that has nothing to draw from spinning; a kick ends the sleep early.
    SleepTicks(100, &thread.FKick);
  } else if (!IsFrameExactMode()) {
    TGlobalMediaManager* engine = GlobalMediaManager.load();
    if (engine && engine->TransportState() == 3) wanted = FRenderPriority.load();
  }
  // Compared with the value asked for last, not with what the system granted, so a refused request
  // is not repeated in every pass.
  if (wanted == FRenderThreadPriority.load()) return;
  FRenderThreadPriority = wanted;
  // Only raising is possible without privileges; a lowered loop keeps its normal priority.
  if (wanted >= 5) RequestRealTimePriority(wanted >= 6 ? TRealTimeLevel::Highest : TRealTimeLevel::High);
}

bool TKEL_D3D_Renderer::WaitUntilTick(TKEL_D3D_RenderTimerThread& thread, uint32_t tick, int32_t timeoutMs,
                                      TWaitableEvent* wakeEvent) {
  // A kick that is still pending calls the wait off before it starts, and the caller goes on
  // without its tick.
  if (thread.FKick.load()) return false;
  // Shows until when the loop sleeps, through the slot Execute registered for this thread; -1
  // below marks it as running again.
  thread.FParkedUntil = tick;
  bool result;
  if (TGlobalMediaManager* engine = GlobalMediaManager.load()) {
    result = engine->WaitUntilTick(tick, timeoutMs, wakeEvent);
  } else {
    // No engine (start-up and shut-down): the master tick alone.
    const uint32_t start = GetMasterTickMS();
    // Polls each millisecond until the tick, the time-out or a kick; the result then tells whether
    // the tick itself was reached.
    while (!RendererTickReached(GetMasterTickMS(), tick) && !RendererTickReached(GetMasterTickMS(), start + timeoutMs) && !thread.FKick)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    result = RendererTickReached(GetMasterTickMS(), tick);
  }
  thread.FParkedUntil = -1;
  return result;
}

bool TKEL_D3D_Renderer::DrawingPossible() const {
  if (!IsReady()) return false;
  // Without an output control the handle counts as 0. A handle that differs from the one the
  // device was made for means the window has changed, and nothing is drawn into it.
  const uint64_t handle = FOutputControl ? FOutputControl->WindowHandle() : 0;
  // The GL device behaves as the extended device: it draws also while another program
  // is active.
  return handle == FWindowHandle.load();
}

// Marks the loop idle and waits for its turn; false when this pass ends here.
bool TKEL_D3D_Renderer::WaitForRenderTurn(TKEL_D3D_RenderTimerThread& thread) {
  std::atomic<bool>& kick = thread.FKick;
  // 1.
  FRenderLoopIdleEvent.Set();
  AdjustRenderPriority(thread);
  // 2.
  const bool run = thread.FRunEvent.WaitFor(1000, &kick);
  const bool allowed = FRenderAllowedEvent.IsSet();
  // Covers a stopped loop, locked rendering and the thread's end. The stop is reported in all
  // three cases, the pause only when rendering is locked, because LockRendering relies on it
  // meaning just that.
  if (!run || !allowed || thread.FStopRequested) {
    // Cleared before the events are set: whoever waits for them kicks after this point.
    kick = false;
    FRenderLoopIdleEvent.Set();
    thread.FStoppedEvent.Set();
    if (!allowed) thread.FPausedEvent.Set();
    // Up to half a second of rest, so a held loop costs next to nothing; Kick wakes it at once
    // when it is wanted again.
    SleepTicks(500, &kick);
    return false;
  }
  // 3.
  thread.FPausedEvent.Reset();
  // Allowed to run but without a usable device: the pass ends as idle and reports neither a stop
  // nor a pause.
  if (ProgramClosing.load() || !IsReady()) {
    FRenderLoopIdleEvent.Set();
    SleepTicks(500, &kick);
    return false;
  }
  return true;
}

// Starts the frame's clock; true in frame-exact mode.
bool TKEL_D3D_Renderer::BeginLoopFrame(TKEL_D3D_RenderTimerThread& thread) {
  // 4.
  ClearKickKeepingStop(thread.FKick, thread.FStopRequested);
  // From here until the loop next reaches a wait, WaitForRenderLoopIdle holds its callers back,
  // which keeps the loader's work out of the drawing.
  FRenderLoopIdleEvent.Reset();
  thread.FLoopLeft = false;
  FPrevFrameStartTick = FFrameStartTick.load();
  FFrameStartTick = GetMasterTickMS();
  FVideoFramesReady = false;
  return IsFrameExactMode();
}

// Draws the frame under the scene and device locks.
void TKEL_D3D_Renderer::DrawLoopFrame(TKEL_D3D_RenderTimerThread& thread, bool frameExact, bool& drawn,
                                      bool& lockTimedOut) {
  std::atomic<bool>& kick = thread.FKick;
  // 5.
  const bool possible = DrawingPossible();
  // When drawing is not possible, drawn and lockTimedOut both stay false, and HandleUndrawnFrame
  // then looks for the cause.
  if (possible) {
    if (FLayoutDirty.load()) UpdateHeadLayout(true);
    FDrawStartTick = GetMasterTickMS();
    FPrevShowTime = FShowTime.load();
    const int64_t showTime = LumaGRID ? LumaGRID->GetShowTime() : 0;
    FShowTime = showTime;
    // The show time counts 10,000 units to the millisecond: 25,000,000 becomes 2500.
    FShowTimeMS = showTime / 10000;
    FObjectsNotReadyCount = 0;
    // 6.
    if (!LockScene(kSceneLockMs)) {
      lockTimedOut = true;
    } else {
      // Declared outside the try block, so that after an exception the code below still knows
      // whether the device lock has to be given back.
      bool deviceHeld = false;
      try {
        if (OnPreFrame) OnPreFrame(&thread);
        // A frame-exact frame counts as ready only when no object is reported as not ready and the
        // videos have their frames for exactly this show time. Otherwise it is still drawn, but
        // PresentLoopFrame does not present it.
        if (frameExact && !FNeedsInit) {
          if (VideoObjects && FRegisteredVideoPlayers.load() > 0) VideoObjects->PrepareAllFrames(10, true);
          if (FObjectsNotReadyCount.load() == 0 && (!VideoObjects || VideoObjects->AreFramesReadyAt(FShowTime)))
            FVideoFramesReady = true;
          else
            SleepTicks(10, &kick);
          if (VideoObjects) VideoObjects->ResetFrameEvents();
        } else if (VideoObjects && FRegisteredVideoPlayers.load() > 0 && !frameExact) {
          // The frames due by this frame's show time, taken after it was read: prepared
          // only after the frame before, a slow loop would show them a loop late.
          VideoObjects->PrepareAllFrames(0, false);
        }
        // Taken after the scene lock and after the video preparation, so the device is not held by
        // the loop while frames are being prepared.
        deviceHeld = LockDevice(kLoopDeviceLockMs);
        if (!deviceHeld) {
          lockTimedOut = true;
        } else {
          // Checked again under the lock, because the device may have been marked for a new
          // initialisation while the loop waited for it.
          if (FIsInitialized && !FNeedsInit && FDeviceReady.load()) {
            if (!RenderFrame()) ForceReInit("RenderScene failed");
          } else {
            ForceReInit("Renderer not initialized or error");
          }
          // Set even when RenderFrame failed: the pass then skips the long sleep for undrawn
          // frames, and the IsReady checks in RenderLoopPass keep the failed frame from being
          // presented.
          drawn = true;
        }
      } catch (const std::exception& e) {
        // The frame stays undrawn after an exception, but the post-frame hook and both unlocks
        // below still run.
        LogRendererMessage(std::string("TKEL_D3D_RenderTimerThread.Execute exception: ") + e.what());
      }
      // 7.
      if (OnPostFrame) OnPostFrame(&thread);
      // Released after the hook and in reverse order, so OnPostFrame still runs under the scene
      // lock and, when it was obtained, the device lock.
      if (deviceHeld) UnlockDevice();
      UnlockScene();
    }
  }
}

// False when the frame drawn was the freeze's capture frame.
bool TKEL_D3D_Renderer::TakeCaptureFrame(bool drawn) {
  // 8. The capture frame is not presented: the output keeps its last picture, and the
  // frozen one follows in the next frame.
  bool presentable = true;
  if (drawn && FCaptureFrameDrawn) {
    FCaptureFrameDrawn = false;
    FFreeze.FreezeCapturePending = false;
    // The stand time runs from the start of the captured frame, not from the moment this line is
    // reached.
    FFreeze.FreezeStandEndTick = FFrameStartTick.load() + static_cast<uint32_t>(FFreeze.FreezeStandTimeMs.load());
    presentable = false;
    // Set last, so a thread waiting for the capture finds the freeze fields already up to date.
    FFreezeCapturedEvent.Set();
  }
  return presentable;
}

// A frame not drawn: logged, or the device made anew; false when this pass ends here.
bool TKEL_D3D_Renderer::HandleUndrawnFrame(TKEL_D3D_RenderTimerThread& thread, bool drawn, bool lockTimedOut) {
  std::atomic<bool>& kick = thread.FKick;
  // 9.
  if (!drawn) {
    if (lockTimedOut) {
      // A lock held elsewhere costs this frame only; the loop goes on at its next frame
      // period, without the long sleep and without a new device.
      if (!FLockTimeoutLogged) LogRendererMessage("Renderthread: Scene or device lock timed out, frames skipped");
      FLockTimeoutLogged = true;
    } else {
      const uint64_t handle = FOutputControl ? FOutputControl->WindowHandle() : 0;
      if (handle != FWindowHandle.load())
        ForceReInit("Renderthread: Wrong window handle");
      else if (!IsReady())
        ForceReInit("Renderthread: Device not ready");
      else
        LogRendererMessage(std::string("Renderthread: CheckDeviceState = ") +
                           (FDeviceLost ? "D3DERR_DEVICELOST" : "S_OK"));
      // Leaves time for the new device and keeps the log from filling with the same message at
      // frame rate; a kick ends the pause.
      SleepTicks(kNotDrawnSleepMs, &kick);
      return false;
    }
  } else {
    FLockTimeoutLogged = false;
  }
  return true;
}

// Hands the frame over in frame-exact mode, then presents it in its slot.
void TKEL_D3D_Renderer::PresentLoopFrame(TKEL_D3D_RenderTimerThread& thread, TWaitableEvent* wake, bool frameExact,
                                         bool autoVideoSync) {
  std::atomic<bool>& kick = thread.FKick;
  // 11.
  if (frameExact && IsReady() && (FVideoFramesReady || FFrameRequested)) {
    if (platform::IRenderDevice* drawn = GetDevice()) {
      std::lock_guard<std::mutex> guard(FDrawnFenceLock);
      if (FDrawnFence.Sync) drawn->WaitFence(FDrawnFence, 0);  // the last one, never read: freed
      FDrawnFence = drawn->InsertFence();
    }
    // Reset before the frame is announced: a reader that is quick to answer would otherwise have
    // its trigger wiped, and the loop would wait the full 5 s.
    FNextFrameEvent.Reset();
    FFrameDoneEvent.Set();
    FNextFrameEvent.WaitFor(kNextFrameWaitMs, &kick);
  }
  // The offer ends here whether or not anybody took the frame, so a late reader does not get the
  // announcement of a frame already passed.
  if (frameExact) FFrameDoneEvent.Reset();
  // 12.
  platform::IRenderDevice* device = GetDevice();
  // In frame-exact mode a frame that was handed over only on request, with its videos not ready,
  // is left out of the output.
  if (device && FPresentEnabledEvent.IsSet() && (!frameExact || FVideoFramesReady)) {
    const float refresh = FRefreshPeriodMS.load();
    if (FRenderSleepTimeMaxWFG.load() > -50 && !frameExact) {
      FRenderLoopIdleEvent.Set();
      platform::TGLFence fence = device->InsertFence();
      // What remains of the refresh period after drawing, shifted by the setting and never below
      // 0. With 16 ms of refresh, a setting of -4 and 7 ms since the frame's start, 5 ms are left
      // to wait for the GPU.
      const int32_t budget = std::max<int32_t>(
          0, static_cast<int32_t>(refresh) + FRenderSleepTimeMaxWFG.load() -
                 static_cast<int32_t>(FRenderEndTick.load() - FFrameStartTick.load()));
      device->WaitFence(fence, static_cast<uint32_t>(budget));
    }
    WaitForPresentSlot(thread, wake, device, refresh, frameExact, autoVideoSync);
    PresentBackbuffer(device);
  }
}

// Waits for the present slot: the video's frame period or the raster's next interval.
void TKEL_D3D_Renderer::WaitForPresentSlot(TKEL_D3D_RenderTimerThread& thread, TWaitableEvent* wake,
                                           platform::IRenderDevice* device, float refresh, bool frameExact,
                                           bool autoVideoSync) {
  FVideoSyncPresent = false;
  bool rasterWait = false;
  float cap = static_cast<float>(FMaxVideoSyncPeriodMS.load());
  const float videoPeriod = FVideoFramePeriodMS.load();
  bool videoBranch = false;
  if (FRasterEventAtFactor.load() > -0.015f && autoVideoSync && !frameExact && FVideoSlotExpiry.load() != 0 &&
      videoPeriod > 1.0f && videoPeriod <= static_cast<float>(FMaxVideoSyncPeriodMS.load())) {
    videoBranch = true;
    FRenderLoopIdleEvent.Set();
    // Tests whether the video period is close to a whole number of refreshes. At 20 ms refresh a
    // 40 ms video gives 2.0 and is timed by its own period; at 16.67 ms it gives 2.4, and 0.4 is
    // beyond the 0.05 allowed. A ratio of 2.97 counts as 0.03 away.
    const float ratio = videoPeriod / refresh;
    float frac = ratio - std::trunc(ratio);
    if (frac > 0.5f) frac = 1 - frac;
    if (frac <= 0.05f) {
      FVideoSyncPresent = true;
      FPresentIntervalHysteresis = 0;
      FPresentIntervals = ratio;
      // One video period after the last present, less the scan offset measured then: last present
      // 1000, period 40 and offset 3 give 1000 + 40 + 1 - 3 = 1038.
      FNextWakeTick = static_cast<int64_t>(std::trunc(static_cast<float>(FLastPresentTick.load()) + videoPeriod +
                                                      1.0f - static_cast<float>(FScanOffsetMS.load())));
      WaitUntilTick(thread, static_cast<uint32_t>(FNextWakeTick.load()), static_cast<int32_t>(videoPeriod + 10.0f),
                    wake);
    } else if (FSyncToRasterStatus) {
      rasterWait = true;
      // The raster intervals chosen below may then not last longer than one video frame.
      cap = videoPeriod;
    }
  } else if (FSyncToRasterStatus) {
    rasterWait = true;
  } else {
    FScanOffsetMS = 0;
    FPresentIntervals = 1.0f;
    FMultiIntervalPresent = false;
  }
  if (rasterWait) {
    FRenderLoopIdleEvent.Set();
    const int32_t since = static_cast<int32_t>(GetMasterTickMS() - FLastPresentTick.load());
    // Refresh intervals needed since the last present, at least 1. With a 16.67 ms refresh and no
    // offset, 10 ms gives 1 and 20 ms gives 2. The loop below then lowers the number until it fits
    // the cap: 3 intervals are 50 ms, so a 40 ms cap leaves 2.
    int32_t n = static_cast<int32_t>(std::trunc((since + FSyncToRasterStatusOffset.load() - 1) / refresh)) + 1;
    while (n > 1 && n * refresh > cap) --n;
    // Counts how many passes in a row asked for more intervals (positive) or fewer (negative). A
    // change of direction first brings it back to 0, so single outliers do not change the output's
    // rhythm.
    int32_t h = FPresentIntervalHysteresis.load();
    float p = FPresentIntervals.load();
    if (n > p)
      h = h < 0 ? 0 : h + 1;
    else if (n < p)
      h = h > 0 ? 0 : h - 1;
    else
      h = 0;
    // Slowing down is quick and speeding up is slow. From a count of 0, the third pass in a row
    // that needs more intervals raises p, while going down from 2 intervals takes 60 / 2 = 30
    // passes.
    if ((h > 2 && p < n) || (h <= -(60 / p) && p > n)) {
      p = static_cast<float>(n);
      h = 0;
    }
    FPresentIntervalHysteresis = h;
    FPresentIntervals = p;
    FNextWakeTick = static_cast<int64_t>(std::trunc(refresh * p + static_cast<float>(FLastPresentTick.load()) +
                                                    1.0f - static_cast<float>(FScanOffsetMS.load())));
    WaitUntilTick(thread, static_cast<uint32_t>(FNextWakeTick.load()),
                  static_cast<int32_t>(std::trunc((refresh + 5.0f) * p)), wake);
  }
  if (videoBranch || rasterWait) {
    FPresentWaitMS = static_cast<int32_t>(GetMasterTickMS() - FRenderEndTick.load());
    int32_t scanLine = 0;
    if (device->GetRasterStatus(scanLine)) {
      FScanOffsetMS = static_cast<int32_t>(scanLine / static_cast<float>(std::max(1, FDesktopMode.Height)) * refresh);
      FMultiIntervalPresent = videoBranch ? FPresentIntervals.load() > 1.5f : true;
    } else {
      FScanOffsetMS = 0;
      FMultiIntervalPresent = false;
    }
  }
}

// Presents the back buffer, captures the heads when due and answers the result.
void TKEL_D3D_Renderer::PresentBackbuffer(platform::IRenderDevice* device) {
  // Taken before the call, so time spent blocked inside Present counts as part of the interval
  // that follows; PlanNextWake measures that blocking from this tick.
  FLastPresentTick = GetMasterTickMS();
  const platform::TDeviceResult result = device->Present(FBackbufferRect);
  FPresentResult = static_cast<int32_t>(result);
  if (platform::Succeeded(result)) FFramePresented = true;
  if (TKEL_FrameCapture* capture = FFrameCapture.load();
      capture && platform::Succeeded(result) && capture->Due(FShowTimeMS.load()))
    CaptureHeads(*device, *capture);
  if (result == platform::TDeviceResult::DeviceLost) {
    FDeviceLost = true;
    ForceReInit("Renderthread: PresentEx error: D3DERR_DEVICELOST (Device lost)");
  } else if (!platform::Succeeded(result)) {
    // A failure always asks for a new device. Results that count as success are acted on only when
    // they differ from the last one, so a steady state is neither logged nor answered in each
    // frame.
    ForceReInit("Renderthread: PresentEx error:" + ResultText(result));
  } else if (FPresentResult.load() != FLastPresentResult.load()) {
    if (result == platform::TDeviceResult::ModeChanged)
      ForceReInit("Renderthread: PresentEx Result: S_PRESENT_MODE_CHANGED");
    else
      LogRendererMessage("Renderthread: PresentEx Result: " + ResultText(result));
  }
  FLastPresentResult = FPresentResult.load();
}

// Frame times, rates and the automatic video sync after a presented frame.
void TKEL_D3D_Renderer::UpdateLoopStatistics(bool& autoVideoSync, uint32_t& minWindowEnd, uint32_t& maxWindowEnd) {
  // 13.
  FFrameEndTick = GetMasterTickMS();
  FFrameCount.fetch_add(1);
  FRenderTimeMS = std::max<double>(1, static_cast<int32_t>(FRenderEndTick.load() - FDrawStartTick.load()));
  // A running average in which the newest frame weighs one eleventh: an average of 10 and a frame
  // of 21 give (100 + 21) / 11 = 11. The loop time and the frame interval are smoothed the same
  // way.
  FAvgRenderTimeMS = (10 * FAvgRenderTimeMS.load() + FRenderTimeMS.load()) / 11;
  FLoopTimeMS = std::max<double>(1, static_cast<int32_t>(FFrameEndTick.load() - FFrameStartTick.load()));
  FAvgLoopTimeMS = (10 * FAvgLoopTimeMS.load() + FLoopTimeMS.load()) / 11;
  const int32_t players = FRegisteredVideoPlayers.load();
  if (players <= 0) {
    autoVideoSync = false;
  } else {
    // Slow drawing, many videos or a low minimum rate switch the video sync on, and each such
    // frame extends it by 2 s. It therefore stays on for a while after the load has dropped and
    // does not flicker at the limit.
    if (FAvgRenderTimeMS.load() > FVideoAutoSyncRenderTime.load() || players >= FVideoAutoSyncNumVideos.load() ||
        FMinFPS.load() < 10) {
      autoVideoSync = true;
      FVideoSyncUntil = FRenderEndTick.load() + 2000;
    }
    autoVideoSync = autoVideoSync && !RendererTickReached(FFrameEndTick.load(), FVideoSyncUntil.load());
  }
  // At least 1, because the frame rate below divides by it when two frames end on the same tick.
  const int32_t interval = std::max<int32_t>(1, static_cast<int32_t>(FRenderEndTick.load() - FPrevRenderEndTick.load()));
  FFrameIntervalMS = interval;
  FAvgFrameIntervalMS = (10 * FAvgFrameIntervalMS.load() + interval) / 11;
  FCurrentFPS = 1000.0f / interval;
  FAvgFPS = FAvgFrameIntervalMS.load() > 0 ? 1000.0f / FAvgFrameIntervalMS.load() : 0;
  // A slower frame replaces the minimum at once. Without one, the value lapses after 2 s and the
  // current rate takes its place, so an old dip does not stay on show; the maximum works the same
  // way.
  if (FCurrentFPS.load() < FMinFPS.load() || RendererTickReached(FRenderEndTick.load(), minWindowEnd)) {
    FMinFPS = FCurrentFPS.load();
    minWindowEnd = FRenderEndTick.load() + 2000;
  }
  if (FCurrentFPS.load() > FMaxFPS.load() || RendererTickReached(FRenderEndTick.load(), maxWindowEnd)) {
    FMaxFPS = FCurrentFPS.load();
    maxWindowEnd = FRenderEndTick.load() + 2000;
  }
}

// The tick the next frame starts at; returns the video frames' prepare budget.
int32_t TKEL_D3D_Renderer::PlanNextWake(bool frameExact, bool presentable, bool autoVideoSync) {
  // 14. (After a capture frame the next one follows at once.)
  FNextWakeTick = -1;
  int32_t prepareBudget = 0;
  if (!frameExact && presentable) {
    const uint32_t start = FFrameStartTick.load();
    bool applied = false;
    if (autoVideoSync) {
      const uint32_t expiry = FVideoSlotExpiry.load();
      // Frees the slot of a player that stopped renewing it, so the loop does not go on following
      // a video that has ended.
      if (expiry != 0 && RendererTickReached(GetMasterTickMS(), expiry)) FVideoSlotExpiry = 0;
      const float period = FVideoFramePeriodMS.load();
      if (FVideoSlotExpiry.load() != 0 && period > 1.0f && period <= 45.0f) {
        prepareBudget = 45;
        // With multi-interval presents the loop wakes early and leaves the rest to the present
        // slot: a 40 ms video at 16.67 ms refresh starts its next frame 27 ms after this one.
        // Otherwise it starts 1 ms before the period is over, after 39 ms.
        const double offset = FMultiIntervalPresent ? period - 0.8 * FRefreshPeriodMS.load() : period - 1.0;
        FNextWakeTick = static_cast<int64_t>(start) + std::llround(offset);
        applied = true;
      } else if (FVideoFPSLimiterEnabled && RendererTickReached(GetMasterTickMS(), FStartupUntil.load())) {
        FNextWakeTick = static_cast<int64_t>(start) + FVideoFPSPeriodMS.load() - 1;
        applied = true;
      }
    }
    // Reached also with the video sync on, when neither a live slot nor the video limiter gave a
    // tick; the start-up and general limits then decide.
    if (!applied) {
      if (!RendererTickReached(GetMasterTickMS(), FStartupUntil.load())) {
        FNextWakeTick = static_cast<int64_t>(start) + FStartupFramePeriodMS.load() - 1;
      } else if (FRenderFPSLimitEnable) {
        int64_t tick = static_cast<int64_t>(start) + FFramePeriodLimitMS.load() - 1;
        // Leaves at least 10 ms from now under VSync. With a 33 ms limit and a start at 1000 the
        // plan is 1032; if it is already 1028, the wake moves to 1038. The signed difference keeps
        // the test right across a tick wrap.
        if (FVSync && static_cast<int32_t>(static_cast<uint32_t>(tick) - (GetMasterTickMS() + 10)) < 0) tick = GetMasterTickMS() + 10;
        FNextWakeTick = tick;
      } else if (FVSync && !FMultiIntervalPresent) {
        // The longer the present blocked, the later the next frame starts, by up to 3 ms. A block
        // of 6 ms gives k = 2, and with a 16.67 ms refresh the wake comes 18 ms after this frame's
        // start, so less time is lost inside the next present.
        const int32_t k = std::clamp<int32_t>(static_cast<int32_t>(FFrameEndTick.load() - FLastPresentTick.load() - 2) / 2, 0, 3);
        FNextWakeTick = static_cast<int64_t>(start) + std::llround(FRefreshPeriodMS.load() - 0.5 + k);
      }
    }
  }
  return prepareBudget;
}

// Prepares the video frames and sleeps until the next frame.
void TKEL_D3D_Renderer::FinishLoopPass(TKEL_D3D_RenderTimerThread& thread, TWaitableEvent* wake, bool frameExact,
                                       int32_t prepareBudget) {
  std::atomic<bool>& kick = thread.FKick;
  // 15.
  FRenderLoopIdleEvent.Set();
  const int32_t always = LumaGRID ? LumaGRID->RenderSleepTimeAlways() : -1;
  if (always >= 0) SleepTicks(static_cast<uint32_t>(always), &kick);
  if (VideoObjects && FRegisteredVideoPlayers.load() > 0 && !frameExact) {
    // Read again after the frame, since time has passed; the videos are prepared for the time now
    // and not for the frame just shown.
    if (LumaGRID) FShowTime = LumaGRID->GetShowTime();
    VideoObjects->PrepareAllFrames(prepareBudget, false);
  }
  // The wait ends after 1 s even if the planned tick lies further off, so the loop soon passes its
  // checks for a stop, a lock or a reset again.
  if (FNextWakeTick.load() > -1) WaitUntilTick(thread, static_cast<uint32_t>(FNextWakeTick.load()), 1000, wake);
  FLoopEndTick = GetMasterTickMS();
}

void TKEL_D3D_Renderer::RenderLoopPass(TKEL_D3D_RenderTimerThread& thread, TWaitableEvent* wake, bool& autoVideoSync,
                                       uint32_t& minWindowEnd, uint32_t& maxWindowEnd) {
  // A refused turn has already slept inside WaitForRenderTurn, so returning at once does not make
  // Execute spin.
  if (!WaitForRenderTurn(thread)) return;
  const bool frameExact = BeginLoopFrame(thread);
  bool drawn = false;
  bool lockTimedOut = false;
  DrawLoopFrame(thread, frameExact, drawn, lockTimedOut);
  const bool presentable = TakeCaptureFrame(drawn);
  if (!HandleUndrawnFrame(thread, drawn, lockTimedOut)) return;
  // Readiness is asked again because a failed RenderFrame marks the renderer for a new
  // initialisation although drawn is true; such a frame must not move the render times.
  if (drawn && IsReady()) {
    // 10.
    FPrevRenderEndTick = FRenderEndTick.load();
    FRenderEndTick = GetMasterTickMS();
  }
  if (drawn && IsReady() && presentable) {
    PresentLoopFrame(thread, wake, frameExact, autoVideoSync);
    UpdateLoopStatistics(autoVideoSync, minWindowEnd, maxWindowEnd);
  }
  // Also reached by a frame skipped over a busy lock, so the loop keeps its pace and tries again
  // one frame period later.
  const int32_t prepareBudget = PlanNextWake(frameExact, presentable, autoVideoSync);
  FinishLoopPass(thread, wake, frameExact, prepareBudget);
}
