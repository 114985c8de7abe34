#pragma once
// The one streaming-media objects manager: the registry of living media objects, the
// freeing of released ones, and (with the graph layer) the component lists and blacklist.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class TKEL_StreamingMediaDataObject;

class TGlobal_streamingMEDIAObjectsManager {
 public:
  TGlobal_streamingMEDIAObjectsManager();
  ~TGlobal_streamingMEDIAObjectsManager();  // frees every registered object

  // Registry ids are handed out once and never reused, so a freed object's id stays
  // unregistered even when a new object takes its address.
  uint64_t Register(TKEL_StreamingMediaDataObject* object);
  void Unregister(uint64_t id);
  bool IsMediaObjectUnregistered(uint64_t id);
  int32_t GetRegisteredCount();
  void SetDeletionsPending();
  bool GetDeletionsPending();
  // All: every object; otherwise, only when deletions are pending, the released ones.
  void FreeReleasedMediaObjects(bool all);

 private:
  std::recursive_mutex RegistryLock;
  std::map<uint64_t, TKEL_StreamingMediaDataObject*> ObjectRegistry;
  bool DeletionsPending = false;
};

// The process-wide instance (null until the unit is initialised).
TGlobal_streamingMEDIAObjectsManager* GetStreamingMediaObjectsManager();
void InitializeStreamingMediaUnit();
void FinalizeStreamingMediaUnit();
