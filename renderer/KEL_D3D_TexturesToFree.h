#pragma once
// The textures-to-free thread and the texture reuse cache: a texture let go is kept under
// the key of its description instead of being deleted, a texture asked for is taken from
// there when one of the same description waits, and the thread deletes cached textures
// one at a time between frames while a purge is asked for.
//
// GL seldom refuses a texture, so a budget of texture memory stands in for video memory:
// a creation beyond it counts as failed and runs the purge and retry.
//
// Threads: FreeTexture and CreateTexture run on the caller's thread (loader, render
// thread, user interface, video players); they hold the cache lock only for list changes
// and never while they wait for the device lock.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/RenderDevice.h"
#include "renderer/KEL_D3D_Renderer_Sync.h"
#include "renderer/KEL_ReservedResources.h"

class TKEL_D3D_Renderer;

struct TKEL_TextureToFreeListElement {
  platform::TGLName Texture;
  D3DSURFACE_DESC Description;
  int32_t Levels = 1;
};

class TKEL_D3D_TexturesToFreeThread {
 public:
  static constexpr uint64_t kDefaultBudgetBytes = uint64_t{1} << 30;

  explicit TKEL_D3D_TexturesToFreeThread(TKEL_D3D_Renderer& renderer);
  ~TKEL_D3D_TexturesToFreeThread();

  // "512x256[F21T3 U0 P1 MT0 MQ0 MIP1]"
  static std::string MakeTextureKey(const D3DSURFACE_DESC& d, int32_t levels);

  // Takes over the caller's texture; the name is empty afterwards in every case.
  void FreeTexture(platform::TGLName& texture);
  // A texture of the description from the reserved pool, the cache or the device; true
  // when texture holds one.
  bool CreateTexture(platform::TGLName& texture, D3DSURFACE_DESC description, int32_t levels, bool tryReserved);
  // Deletes every cached texture now, on the caller's thread.
  void ReleaseAllCached();

  int32_t PendingCount() const { return pendingCount_.load(); }
  void SetBudget(uint64_t bytes) { budget_ = bytes; }
  uint64_t FreeTextureMemory() const;
  // Device creations and deletions made here (tests and the statistics).
  std::atomic<int32_t> DeviceCreates{0}, DeviceDeletes{0};

  TRendererEvent FPurgeEvent{false};
  TRendererEvent FAllFreedEvent{false};

 private:
  void Execute();
  bool CreateOnDevice(platform::TGLName& texture, const D3DSURFACE_DESC& d, int32_t levels);
  void DeleteOnDevice(const platform::TGLName& texture);
  static uint64_t Bytes(const D3DSURFACE_DESC& d, int32_t levels);

  TKEL_D3D_Renderer& renderer_;
  std::atomic<bool> stop_{false};
  std::mutex cacheLock_;
  std::multimap<std::string, TKEL_TextureToFreeListElement> cache_;
  std::atomic<int32_t> pendingCount_{0};
  // What every texture made here was made as, by name (GL keeps no description).
  std::mutex knownLock_;
  std::unordered_map<uint32_t, TKEL_TextureToFreeListElement> known_;
  std::atomic<uint64_t> budget_{kDefaultBudgetBytes};
  std::atomic<uint64_t> used_{0};
  std::thread thread_;
};
