#include "renderer/KEL_D3D_ImageServer_ModifierImage.h"

#include <mutex>

#include "foundation/Globale_Definitionen.h"
#include "platform/PlatformTime.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/KEL_Bitmap_Class.h"

TKEL_D3D_ImageServer_ModifierImage::TKEL_D3D_ImageServer_ModifierImage(TKEL_D3D_Renderer* renderer, int32_t id,
                                                                       TKEL_ModifierDeviceData* deviceData)
    : TKEL_D3D_Object(renderer, id), FDeviceData(deviceData) {
  ShowPlaying = [] {
    TGlobalMediaManager* engine = GlobalMediaManager.load();
    return engine && engine->TransportState() == 3;
  };
}

TKEL_D3D_ImageServer_ModifierImage::~TKEL_D3D_ImageServer_ModifierImage() {
  LeaveLoader();
  Unload();
}

bool TKEL_D3D_ImageServer_ModifierImage::SetBitmap(TKEL_Bitmap* bitmap, bool noRequest, int64_t priority) {
  {
    std::lock_guard<TCriticalSectionWithSection> lock(ValuesLock);
    // Outside playback the same picture loads again, which takes up one prepared anew.
    if (bitmap == FWantedBitmap && ShowPlaying && ShowPlaying()) return true;
    LoadPriority = priority;
    ValuesChangedTick = GetMasterTickMS();
    FWantedBitmap = bitmap;
    Wanted = bitmap != nullptr;
    RequestedGeneration = LoadedGeneration + 1;
  }
  if (!noRequest) RequestLoad(false, priority);
  return true;
}

bool TKEL_D3D_ImageServer_ModifierImage::HasPendingChanges() {
  std::lock_guard<TCriticalSectionWithSection> lock(ValuesLock);
  return LoadedGeneration != RequestedGeneration || FWantedBitmap != FLoadedBitmap;
}

void TKEL_D3D_ImageServer_ModifierImage::ClearContent() {
  TKEL_D3D_Object::ClearContent();
  SetBitmap(nullptr, false, 0);
}

void TKEL_D3D_ImageServer_ModifierImage::PublishContent() {
  if (FDeviceData) FDeviceData->ModifierImageChanged = true;
  Published = true;
}

bool TKEL_D3D_ImageServer_ModifierImage::LoadObject() {
  // 1., 2.
  Published = false;
  if (!Lock(10000)) return false;
  Published = false;
  bool result = false;
  if (FLoadedBitmap == FWantedBitmap) {
    // 3.
    std::lock_guard<TCriticalSectionWithSection> lock(ValuesLock);
    LoadedGeneration = RequestedGeneration.load();
    result = true;
  } else {
    // 4.
    Unload();
    Published = false;
    {
      std::lock_guard<TCriticalSectionWithSection> lock(ValuesLock);
      FLoadedBitmap = FWantedBitmap.load();
      LoadedGeneration = RequestedGeneration.load();
    }
    if (TKEL_Bitmap* bitmap = FLoadedBitmap) FAccessHeld = result = !ProgramClosing && bitmap->EnterImageAccess(0);
  }
  // 5., 6. A picture that cannot be opened, or was taken away meanwhile, is closed again
  // and the request counts as served.
  result = result && LoadedGeneration == RequestedGeneration;
  if (!result || ProgramClosing) {
    if (FLoadedBitmap) {
      Unload();
      result = true;
    }
  } else {
    // With no picture wanted there is nothing loaded: the loader would take it up again.
    Loaded = FLoadedBitmap.load() != nullptr;
  }
  // 7.
  PublishContent();
  Unlock();
  return result;
}

void TKEL_D3D_ImageServer_ModifierImage::Unload() {
  TKEL_D3D_Object::Unload();
  Published = false;
  if (!Lock(10000)) return;
  // Only an access that was opened is closed: the picture counts its users.
  if (TKEL_Bitmap* bitmap = FLoadedBitmap.exchange(nullptr); bitmap && FAccessHeld) bitmap->LeaveImageAccess();
  FAccessHeld = false;
  Loaded = false;
  PublishContent();
  Unlock();
}
