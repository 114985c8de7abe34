#include "media/KEL_StreamingMEDIA_Manager.h"

#include <memory>

#include "media/KEL_StreamingMEDIA_BaseClasses.h"

namespace {
std::atomic<uint64_t> gNextRegistryID{1};
std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> gManager;
}  // namespace

TGlobal_streamingMEDIAObjectsManager* GetStreamingMediaObjectsManager() { return gManager.get(); }
void InitializeStreamingMediaUnit() {
  if (!gManager) gManager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>();
  EmptyMediaStreamInfos();
}
void FinalizeStreamingMediaUnit() { gManager.reset(); }

TGlobal_streamingMEDIAObjectsManager::TGlobal_streamingMEDIAObjectsManager() = default;
TGlobal_streamingMEDIAObjectsManager::~TGlobal_streamingMEDIAObjectsManager() { FreeReleasedMediaObjects(true); }

uint64_t TGlobal_streamingMEDIAObjectsManager::Register(TKEL_StreamingMediaDataObject* object) {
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
  DeletionsPending = false;
  // From the last entry back; each freed object unregisters itself (re-entering the lock).
  auto it = ObjectRegistry.end();
  while (it != ObjectRegistry.begin()) {
    --it;
    TKEL_StreamingMediaDataObject* object = it->second;
    const uint64_t id = it->first;
    if (!all && !object->IsReleased()) continue;
    delete object;
    ObjectRegistry.erase(id);  // in case the object could not unregister itself
    it = ObjectRegistry.lower_bound(id);
  }
}
