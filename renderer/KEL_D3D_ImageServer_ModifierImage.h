#pragma once
// The render object of a modifier device: keeps the pixel data of the device's picture
// open while a modifier samples it. The loader opens and closes it through the load
// protocol; no GPU resource is made.
//
// Threads: SetBitmap and ClearContent on the render thread (device evaluation) under
// ValuesLock; LoadObject and Unload on the loader thread, holding ContentMutex.
#include <atomic>
#include <functional>

#include "renderer/KEL_D3D_Object.h"

class TKEL_Bitmap;

// What the modifier device keeps for its server: the flag the server sets after every
// load and unload.
struct TKEL_ModifierDeviceData {
  std::atomic<bool> ModifierImageChanged{false};
};

class TKEL_D3D_ImageServer_ModifierImage : public TKEL_D3D_Object {
 public:
  TKEL_D3D_ImageServer_ModifierImage(TKEL_D3D_Renderer* renderer, int32_t id, TKEL_ModifierDeviceData* deviceData);
  ~TKEL_D3D_ImageServer_ModifierImage() override;

  // The picture the device wants (none: nothing). The same picture while the show plays
  // changes nothing; otherwise a load is asked for unless noRequest.
  bool SetBitmap(TKEL_Bitmap* bitmap, bool noRequest, int64_t priority);
  bool HasPendingChanges() override;
  void ClearContent() override;
  bool LoadObject() override;
  void Unload() override;
  bool PrepareDraw() override { return false; }

  TKEL_Bitmap* WantedBitmap() const { return FWantedBitmap.load(); }
  TKEL_Bitmap* LoadedBitmap() const { return FLoadedBitmap.load(); }
  // Whether the show plays (the engine's transport state 3); tests set their own.
  std::function<bool()> ShowPlaying;

 private:
  void PublishContent();
  TKEL_ModifierDeviceData* const FDeviceData;
  std::atomic<TKEL_Bitmap*> FWantedBitmap{nullptr}, FLoadedBitmap{nullptr};
  bool FAccessHeld = false;  // loader thread, under ContentMutex
};
