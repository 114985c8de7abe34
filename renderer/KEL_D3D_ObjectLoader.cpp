#include "renderer/KEL_D3D_ObjectLoader.h"

#include <algorithm>

#include "foundation/Globale_Definitionen.h"
#include "platform/PlatformTime.h"
#include "platform/RealTimePriority.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/KEL_D3D_Object.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "platform/ThreadName.h"

namespace {
constexpr uint32_t kSuspendWaitMs = 10000;
}  // namespace

TKEL_D3D_ObjectLoaderThread::TKEL_D3D_ObjectLoaderThread(TKEL_D3D_Renderer& renderer) : FRenderer(renderer) {
  FLoopLeft = false;
  thread_ = std::thread([this] { platform::NameThisThread("object loader"); Execute(); });
}

TKEL_D3D_ObjectLoaderThread::~TKEL_D3D_ObjectLoaderThread() {
  FStopRequested = true;
  Wake();
  if (thread_.joinable()) thread_.join();
}

void TKEL_D3D_ObjectLoaderThread::Wake() {
  kick_ = true;
  FWakeEvent.Set();
}

void TKEL_D3D_ObjectLoaderThread::RegisterObject(TKEL_D3D_Object* object) {
  std::lock_guard g(objectsLock_);
  objects_.push_back(object);
}

void TKEL_D3D_ObjectLoaderThread::UnregisterObject(TKEL_D3D_Object* object) {
  std::unique_lock g(objectsLock_);
  objects_.erase(std::remove(objects_.begin(), objects_.end(), object), objects_.end());
  candidates_.erase(std::remove(candidates_.begin(), candidates_.end(), object), candidates_.end());
  // The loader itself may let an object go from within its load.
  if (std::this_thread::get_id() != thread_.get_id()) workDone_.wait(g, [&] { return working_ != object; });
}

bool TKEL_D3D_ObjectLoaderThread::LoadRegistered(TKEL_D3D_Object* object) {
  {
    std::lock_guard g(objectsLock_);
    if (std::find(objects_.begin(), objects_.end(), object) == objects_.end()) return false;
    working_ = object;
  }
  struct TLeave {
    TKEL_D3D_ObjectLoaderThread& loader;
    ~TLeave() {
      {
        std::lock_guard g(loader.objectsLock_);
        loader.working_ = nullptr;
      }
      loader.workDone_.notify_all();
    }
  } leave{*this};
  return LoadOne(*object);
}

int TKEL_D3D_ObjectLoaderThread::ObjectCount() {
  std::lock_guard g(objectsLock_);
  return static_cast<int>(objects_.size());
}

void TKEL_D3D_ObjectLoaderThread::AdjustLoaderPriority() {
  if (ProgramClosing.load()) return;
  int32_t wanted = 3;
  if (FRenderer.IsFrameExactMode()) {
    wanted = 5;
  } else if (TGlobalMediaManager* engine = GlobalMediaManager.load()) {
    const uint8_t state = engine->TransportState();
    if (state == 2 || state == 3) wanted = FRenderer.GetObjectLoaderPriority();
  }
  if (wanted == FLoaderThreadPriority.load()) return;
  FLoaderThreadPriority = wanted;
  // Only raising is possible without privileges.
  if (wanted >= 5) RequestRealTimePriority(wanted >= 6 ? TRealTimeLevel::Highest : TRealTimeLevel::High);
}

bool TKEL_D3D_ObjectLoaderThread::HeldUp() const {
  return FLoaderMode.load() != kModeNormal || !FRenderer.RenderingAllowed() || !FRenderer.IsReady() ||
         FRenderer.FLoadingDelayUntil.load() != 0 || FStopRequested.load();
}

void TKEL_D3D_ObjectLoaderThread::WaitForRenderingAllowed(uint32_t ms) {
  const uint32_t start = GetMasterTickMS();
  while (!FRenderer.RenderingAllowed() && !RendererTickReached(GetMasterTickMS(), start + ms) && !kick_ && !FStopRequested)
    SleepTicks(1, &kick_);
}

bool TKEL_D3D_ObjectLoaderThread::LoadOne(TKEL_D3D_Object& object) {
  if (!FRenderer.IsInitialized() || FRenderer.NeedsInit() || !FRenderer.RenderingAllowed()) return false;
  AdjustLoaderPriority();
  FRenderer.WaitForRenderLoopIdle(100);
  const bool done = object.LoadObject();
  if (done) --FPendingCount;
  return done;
}

void TKEL_D3D_ObjectLoaderThread::UnloadPass() {
  FWakeEvent.Reset();
  bool unloaded = false;
  {
    std::lock_guard g(objectsLock_);
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) {
      TKEL_D3D_Object& o = **it;
      const bool wasLoaded = o.Loaded;
      o.Unload();
      if (wasLoaded && !ProgramClosing.load()) o.LoadedGeneration = o.RequestedGeneration - 1;
      unloaded = unloaded || wasLoaded;
    }
  }
  const bool allowed = FRenderer.RenderingAllowed();
  // Nothing of the device is touched from here on: a lock of rendering may go on.
  if (!allowed) FPausedEvent.Set();
  // The pause lets released textures go before anything loads again; with nothing
  // unloaded, or while closing (nothing loads again, and the requester may be waiting on
  // a tick that stands still), there is nothing to wait for.
  if (unloaded && !ProgramClosing.load()) SleepTicks(100, &kick_);
  FLoadedObjectCount = 0;
  FIdleEvent.Set();
  FAllUnloadedEvent.Set();
  if (!FRenderer.RenderingAllowed()) {
    FPausedEvent.Set();
    WaitForRenderingAllowed(1000);
  } else {
    FWakeEvent.WaitFor(1000, &kick_);
  }
  FNothingToLoadEvent.Set();
}

void TKEL_D3D_ObjectLoaderThread::Pass() {
  ClearKickKeepingStop(kick_, FStopRequested);
  // 3. Held up.
  if (HeldUp()) {
    FNothingToLoadEvent.Reset();
    // Only a pass that unloaded ends an unload-all request (a request that came while
    // the pass waited out a delay would otherwise be dropped without any unload); also
    // after an exception. A running loading delay then waits another second, and the
    // idle event tells the requester that the mode is back.
    const bool unloads = !(FLoaderMode.load() == kModeNormal && FRenderer.IsReady());
    auto finish = [this, unloads] {
      int32_t mode = kModeUnloadAll;
      if (!unloads || !FLoaderMode.compare_exchange_strong(mode, kModeNormal)) return;
      if (FRenderer.FLoadingDelayUntil.load() > 0) FRenderer.FLoadingDelayUntil = static_cast<int32_t>(GetMasterTickMS() + 1000);
      FIdleEvent.Set();
    };
    try {
      if (!unloads) {
        int32_t delay = FRenderer.FLoadingDelayUntil.load();
        if (!ProgramClosing.load() && delay > 0 && RendererTickReached(GetMasterTickMS(), static_cast<uint32_t>(delay)))
          FRenderer.FLoadingDelayUntil.compare_exchange_strong(delay, 0);
        if (!FRenderer.RenderingAllowed()) {
          FPausedEvent.Set();
          WaitForRenderingAllowed(100);
        }
        SleepTicks(100, &kick_);
      } else {
        UnloadPass();
      }
    } catch (...) {
      finish();
      throw;
    }
    finish();
    return;
  }

  // 4. Normal pass.
  AdjustLoaderPriority();
  FIdleEvent.Reset();
  FPausedEvent.Reset();
  // The scan under the list's lock; the loads and unloads after it, without.
  std::vector<TKEL_D3D_Object*> unwanted, candidates;
  bool work = false, anyLoaded = false, reachedEnd = true;
  {
    std::lock_guard g(objectsLock_);
    candidates_.clear();
    for (size_t i = 0; i < objects_.size(); ++i) {
      if (!FRenderer.RenderingAllowed() || !FRenderer.IsReady() || FLoaderMode.load() != kModeNormal ||
          FRenderer.FLoadingDelayUntil.load() != 0) {
        reachedEnd = false;
        break;
      }
      TKEL_D3D_Object* o = objects_[i];
      anyLoaded = anyLoaded || o->Loaded;
      if (!o->NeedsLoad()) continue;
      FNothingToLoadEvent.Reset();
      work = true;
      (o->Wanted ? candidates_ : unwanted).push_back(o);
    }
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [](const TKEL_D3D_Object* a, const TKEL_D3D_Object* b) { return LoadsBefore(*a, *b); });
    candidates = candidates_;
    candidates_.clear();
  }
  for (TKEL_D3D_Object* o : unwanted) {
    if (FPendingCount.load() == 0) FPendingCount = 1;
    LoadRegistered(o);
  }
  // 5.
  if (reachedEnd) anyLoaded ? FAllUnloadedEvent.Reset() : FAllUnloadedEvent.Set();
  // 6.
  FPendingCount = static_cast<int32_t>(candidates.size());
  if (!candidates.empty()) {
    for (TKEL_D3D_Object* o : candidates)
      if (LoadRegistered(o)) break;
  } else if (work) {
    FPendingCount = 1;
    FWakeEvent.Set();
  } else {
    if (FLoaderMode.load() == kModeNormal) {
      FWakeEvent.Reset();
      FIdleEvent.Set();
    }
    FNothingToLoadEvent.Set();
  }
}

void TKEL_D3D_ObjectLoaderThread::IdleWithoutEngine() {
  // Before the program has started, and once its engine is gone, nothing loads; but a
  // lock of rendering and an unload-all (every reset, the renderer's destruction) wait for
  // the loader without a time-out, so both are still answered.
  ClearKickKeepingStop(kick_, FStopRequested);
  if (FLoaderMode.load() != kModeNormal) {
    Pass();
  } else if (!FRenderer.RenderingAllowed()) {
    FPausedEvent.Set();
    WaitForRenderingAllowed(100);
  } else {
    SleepTicks(100, &kick_);
  }
}

void TKEL_D3D_ObjectLoaderThread::Execute() {
  while (!FStopRequested.load()) {
    try {
      AdjustLoaderPriority();
      if (ProgramClosing.load() && !GlobalMediaManager.load()) {
        IdleWithoutEngine();
      } else {
        FWakeEvent.WaitFor(1000, &FStopRequested);
        if (FStopRequested.load()) break;
        Pass();
      }
    } catch (const std::exception& e) {
      LogRendererMessage(std::string("TKEL_D3D_ObjectLoaderThread.Execute exception: ") + e.what());
      SleepTicks(100, &FStopRequested);
    }
    ++FPassCount;
  }
  // A loader that has ended never holds up a lock of rendering.
  FPausedEvent.Set();
  FLoopLeft = true;
}

// ---- Loader control ----

void TKEL_D3D_ObjectLoaderThread::UnloadAllObjects() {
  if (FRenderer.FEnumerationMode.load()) return;
  {
    std::lock_guard g(FLoaderControlLock);
    if (FLoaderMode.load() > kModeUnloadAll) {
      FIdleEvent.Reset();
      Wake();
      FIdleEvent.WaitFor(kSuspendWaitMs);
    } else {
      FLoaderMode.exchange(kModeUnloadAll);
      while (FLoaderMode.load() != kModeNormal && !FLoopLeft.load()) {
        // Reset before the wake and look at the mode again: the other way round, the
        // loader's signal between the two is lost and both sides wait for the other.
        FIdleEvent.Reset();
        if (FLoaderMode.load() == kModeNormal) break;
        Wake();
        FIdleEvent.WaitFor(1000);
      }
      // A loader that has gone does no more passes.
      FLoaderMode.exchange(kModeNormal);
    }
  }
  if (FRenderer.VideoObjects) FRenderer.VideoObjects->CloseAllVideos();
  FLoadedObjectCount = 0;
}

void TKEL_D3D_ObjectLoaderThread::SuspendObjectLoader(bool on) {
  std::lock_guard g(FLoaderControlLock);
  if (on) {
    if (FLoaderSuspendCount++ != 0) return;
    FLoaderMode.exchange(kModeSuspended);
    if (FRenderer.IsInitialized() && std::this_thread::get_id() != thread_.get_id() &&
        FRenderer.FRenderLockCount.load() == 0 && !FAllUnloadedEvent.IsSet()) {
      Wake();
      FAllUnloadedEvent.WaitFor(kSuspendWaitMs);
    }
  } else {
    if (FLoaderSuspendCount == 0) return;
    if (--FLoaderSuspendCount != 0) return;
    FLoaderMode.exchange(kModeNormal);
    Wake();
  }
}

bool TKEL_D3D_ObjectLoaderThread::IsLoadingObjects(uint32_t timeoutMs) {
  bool loading = FRenderer.FLoadingDelayUntil.load() != 0 || !FNothingToLoadEvent.IsSet();
  if (loading && timeoutMs > 0) {
    Wake();
    loading = !FNothingToLoadEvent.WaitFor(timeoutMs) || FRenderer.FLoadingDelayUntil.load() != 0;
  }
  return loading;
}
