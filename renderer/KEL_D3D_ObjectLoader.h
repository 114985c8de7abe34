#pragma once
// The object loader thread: brings every registered render object to the state its
// device wants, outside the render loop. Unwanted objects are unloaded at once, wanted
// ones loaded one per pass, the smallest load priority (the earliest command) first. It
// unloads everything on request (UnloadAllObjects) and while suspended, and parks while
// rendering is locked.
//
// Threads: objects register from any thread; the list's lock is held while a pass scans
// the list, not while it loads or unloads an object (a load can take a second, and the
// render thread registers the objects of commands that come into force). An object that
// goes away while the loader works on it waits until the loader has left it. Loader control
// (UnloadAllObjects, SuspendObjectLoader) runs on any thread but the loader's own and is
// serialised by its control lock. Every wait counts on the master tick.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/KEL_Locks.h"
#include "renderer/KEL_D3D_Renderer_Sync.h"

class TKEL_D3D_Renderer;
class TKEL_D3D_Object;

class TKEL_D3D_ObjectLoaderThread {
 public:
  // Loader modes.
  static constexpr int32_t kModeNormal = 0, kModeUnloadAll = 1, kModeSuspended = 2;

  explicit TKEL_D3D_ObjectLoaderThread(TKEL_D3D_Renderer& renderer);
  ~TKEL_D3D_ObjectLoaderThread();

  // Wakes the loader's wait and cuts its current sleep short.
  void Wake();
  void RegisterObject(TKEL_D3D_Object* object);
  void UnregisterObject(TKEL_D3D_Object* object);
  int ObjectCount();

  // Loader control (the renderer's operations of these names forward here).
  void UnloadAllObjects();
  void SuspendObjectLoader(bool on);
  bool IsObjectLoaderSuspended() const { return FLoaderMode.load() != kModeNormal; }
  bool IsLoadingObjects(uint32_t timeoutMs);

  TRendererEvent FWakeEvent{false};
  TRendererEvent FPausedEvent{false};
  TRendererEvent FIdleEvent{true};
  TRendererEvent FNothingToLoadEvent{true};
  TRendererEvent FAllUnloadedEvent{true};
  std::atomic<int32_t> FPendingCount{0};
  std::atomic<bool> FStopRequested{false};
  std::atomic<bool> FLoopLeft{true};
  std::atomic<int32_t> FLoaderMode{kModeNormal};
  std::atomic<int32_t> FLoaderThreadPriority{3};
  std::atomic<int32_t> FLoadedObjectCount{0};  // the renderer's loaded-object counter
  std::atomic<uint32_t> FPassCount{0};         // passes done (tests wait on it)

 private:
  void Execute();
  void Pass();
  void IdleWithoutEngine();
  void UnloadPass();
  bool LoadOne(TKEL_D3D_Object& object);
  // LoadOne outside the list's lock, for an object still registered; false when it is not
  // (or its load failed).
  bool LoadRegistered(TKEL_D3D_Object* object);
  void AdjustLoaderPriority();
  bool HeldUp() const;
  void WaitForRenderingAllowed(uint32_t ms);

  TKEL_D3D_Renderer& FRenderer;
  TCriticalSectionWithSection objectsLock_;
  std::vector<TKEL_D3D_Object*> objects_;
  std::vector<TKEL_D3D_Object*> candidates_;
  TKEL_D3D_Object* working_ = nullptr;  // the object LoadRegistered works on (under objectsLock_)
  std::condition_variable_any workDone_;
  std::mutex FLoaderControlLock;
  int32_t FLoaderSuspendCount = 0;
  std::atomic<bool> kick_{false};
  std::thread thread_;
};
