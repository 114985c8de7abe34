/*
 * Tracks media objects by id, deletes the released ones and lets graph builds through one at a
 * time. InitializeStreamingMediaUnit creates the single manager, and FinalizeStreamingMediaUnit
 * destroys it, which sweeps the registry a last time. In between, Register enters an object,
 * SetDeletionsPending arms the next sweep and FreeReleasedMediaObjects does the deleting. A
 * recursive lock covers the registry and the pending flag, since destructors call back during a
 * sweep.
 */
#include "media/KEL_StreamingMEDIA_Manager.h"

#include "media/KEL_CaptureFormats.h"

#include <chrono>
#include <memory>

#include "foundation/FileTypes.h"
#include "foundation/Globale_Definitionen.h"

#include "media/KEL_MediaDecodeGraph.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"

namespace {
std::atomic<uint64_t> gNextRegistryID{1};
std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> gManager;
}  // namespace

namespace {
std::function<uint32_t()> gGateTick;
uint32_t GateTick() { return gGateTick ? gGateTick() : GetMasterTickMS(); }
}  // namespace

void TGraphBuildGate::SetTickSourceForTests(std::function<uint32_t()> tick) { gGateTick = std::move(tick); }

bool TGraphBuildGate::Wait(uint32_t timeoutMs) {
  const uint32_t start = GateTick();
  std::unique_lock guard(lock_);
  ++waiting_;
  // Short waits, so that the time-out follows the tick rather than the wall clock.
  while (!signalled_) {
    // Unsigned subtraction stays right when the tick wraps: from 0xFFFFFFF0 to 0x10 gives 0x20, or
    // 32 ms. A time-out of 0 still takes an open gate, as this test runs only while it is closed.
    if (uint32_t(GateTick() - start) >= timeoutMs) {
      --waiting_;
      return false;
    }
    set_.wait_for(guard, std::chrono::milliseconds(5));
  }
  --waiting_;
  signalled_ = false;
  return true;
}

int32_t TGraphBuildGate::Waiting() {
  std::lock_guard guard(lock_);
  return waiting_;
}

void TGraphBuildGate::Set() {
  {
    std::lock_guard guard(lock_);
    // A flag, not a count: two calls before anyone waits let a single waiter through.
    signalled_ = true;
  }
  set_.notify_one();
}

TGlobal_streamingMEDIAObjectsManager* GetStreamingMediaObjectsManager() { return gManager.get(); }
void InitializeStreamingMediaUnit() {
  if (!gManager) gManager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>();
  EmptyMediaStreamInfos();
}
// reset() nulls gManager before the destructor runs, so during that last sweep
// GetStreamingMediaObjectsManager already returns null.
void FinalizeStreamingMediaUnit() { gManager.reset(); }

std::string MediaOpenDialogFilter() {
  std::string all, lines;
  for (const TFileTypeDescr& type : StreamingMediaFileTypes) {
    // A group header has no extension: a bare "*" would offer every file.
    if (type.Extension.empty()) continue;
    // With .avi and .wmv this builds "*.avi;*.wmv".
    all += (all.empty() ? "*" : ";*") + type.Extension;
    if (type.Flags & ftfMedia) lines += "|" + type.Description + "|*" + type.Extension;
  }
  return "streamingMEDIA files (*.avi, *.wmv ...)|" + all + lines;
}

TGlobal_streamingMEDIAObjectsManager::TGlobal_streamingMEDIAObjectsManager() {
  OpenDialog.Filter = MediaOpenDialogFilter();
  // The kept decoder graph is not built here; its setting is kept as it was read.
  KeptGraphFileName = ReadGlobalString("Global Settings", "KeepOpenedDivX6FileName", "");
}
TGlobal_streamingMEDIAObjectsManager::~TGlobal_streamingMEDIAObjectsManager() { FreeReleasedMediaObjects(true); }

uint64_t TGlobal_streamingMEDIAObjectsManager::Register(TKEL_StreamingMediaDataObject* object) {
  // fetch_add returns the old value, so the first id is 1. The counter lives outside the manager,
  // so a manager created later continues the numbering.
  const uint64_t id = gNextRegistryID.fetch_add(1);
  std::lock_guard guard(RegistryLock);
  ObjectRegistry[id] = object;
  return id;
}

void TGlobal_streamingMEDIAObjectsManager::Unregister(uint64_t id) {
  std::lock_guard guard(RegistryLock);
  ObjectRegistry.erase(id);
}

bool TGlobal_streamingMEDIAObjectsManager::IsMediaObjectUnregistered(uint64_t id) {
  std::lock_guard guard(RegistryLock);
  return ObjectRegistry.find(id) == ObjectRegistry.end();
}

int32_t TGlobal_streamingMEDIAObjectsManager::GetRegisteredCount() {
  std::lock_guard guard(RegistryLock);
  return int32_t(ObjectRegistry.size());
}

void TGlobal_streamingMEDIAObjectsManager::SetDeletionsPending() {
  std::lock_guard guard(RegistryLock);
  DeletionsPending = true;
}

bool TGlobal_streamingMEDIAObjectsManager::GetDeletionsPending() {
  std::lock_guard guard(RegistryLock);
  return DeletionsPending;
}

void TGlobal_streamingMEDIAObjectsManager::FreeReleasedMediaObjects(bool all) {
  std::lock_guard guard(RegistryLock);
  if (!all && !DeletionsPending) return;
  // Cleared before the deleting, so a request made by a destructor during the sweep survives for
  // the next one.
  DeletionsPending = false;
  // From the last entry back; each freed object unregisters itself (re-entering the lock).
  auto it = ObjectRegistry.end();
  while (it != ObjectRegistry.begin()) {
    --it;
    TKEL_StreamingMediaDataObject* object = it->second;
    const uint64_t id = it->first;
    if (!all && !object->IsReleased()) continue;
    // A player's own copy is its player's to free, also when all objects go.
    if (object->GetOwnerPlayer()) continue;
    delete object;
    ObjectRegistry.erase(id);  // in case the object could not unregister itself
    // The deletion may have invalidated the iterator, so the place is found again by the saved id.
    // With ids 3, 5 and 8, once 5 is gone lower_bound(5) is 8, and the next --it reaches 3.
    it = ObjectRegistry.lower_bound(id);
  }
}

void TGlobal_streamingMEDIAObjectsManager::ReleaseGraph(IKEL_MediaGraph* graph,
                                                        TKEL_streamingMEDIA_Player_BaseClass* player) {
  if (!graph) return;
  graph->Close();
  if (!player) graph->SetSink(nullptr);
  RestoreFloatingPointEnvironment();
}

void TGlobal_streamingMEDIAObjectsManager::SaveSettings() {
  WriteGlobalString("Global Settings", "KeepOpenedDivX6FileName", KeptGraphFileName);
  SaveUnusedCodecs();
}

bool TGlobal_streamingMEDIAObjectsManager::VideoInputDevicesChanged() {
  try {
    const int32_t count = int32_t(ListVideoInputDevices().size());
    std::lock_guard<std::recursive_mutex> lock(FilterLock);
    // The stored count starts at -1, so the first successful call reports a change even without
    // devices. Only the number is compared: one device swapped for another counts as no change.
    const bool changed = count != videoInputDeviceCount_;
    videoInputDeviceCount_ = count;
    return changed;
  } catch (...) {
    return false;
  }
}
