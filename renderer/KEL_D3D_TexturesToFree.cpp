/*
 * Supplies GL textures within a byte budget and keeps released ones for reuse. CreateTexture tries
 * the reserved pool, then the cache, then the device; FreeTexture sends a texture to the pool,
 * into the cache or to deletion. When a creation fails, the purge event wakes the worker, which
 * empties the cache and answers through FAllFreedEvent, and the creation is tried once more.
 * known_ remembers how a device texture was made, which gives the cache key on release and the
 * bytes to take off used_. Where both locks are held, cacheLock_ is taken before knownLock_.
 */
#include "renderer/KEL_D3D_TexturesToFree.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>

#include "renderer/KEL_D3D_ObjectLoader.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_Renderer_Types.h"
#include "platform/ThreadName.h"

namespace {
uint64_t KnownKey(const platform::TGLName& n) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(n.Generation)) << 32) | n.Name;
}
constexpr uint32_t kPurgeWaitMs = 5000;
}  // namespace

TKEL_D3D_TexturesToFreeThread::TKEL_D3D_TexturesToFreeThread(TKEL_D3D_Renderer& renderer) : renderer_(renderer) {
  thread_ = std::thread([this] { platform::NameThisThread("textures free"); Execute(); });
}

TKEL_D3D_TexturesToFreeThread::~TKEL_D3D_TexturesToFreeThread() {
  // Set before the event, so that the woken thread finds the flag and leaves its loop; the join
  // then waits for a deletion still under way.
  stop_ = true;
  FPurgeEvent.Set();
  if (thread_.joinable()) thread_.join();
}

// Both sides must build the key from the same values: CreateTexture passes the usage and level
// count it has already adjusted, and FreeTexture reads those back from known_. A difference in one
// field, even the pool, makes another key.
std::string TKEL_D3D_TexturesToFreeThread::MakeTextureKey(const D3DSURFACE_DESC& d, int32_t levels) {
  char key[160];
  std::snprintf(key, sizeof key, "%ux%u[F%uT%d U%u P%d MT%d MQ%u MIP%d]", d.Width, d.Height, d.Format, d.Type, d.Usage,
                d.Pool, d.MultiSampleType, d.MultiSampleQuality, levels);
  return key;
}

// The chain is cut where the shorter side reaches one texel: 512 x 64 with 10 levels asked gives 7
// (64, 32, 16, 8, 4, 2, 1). A count of 0 survives with D3DUSAGE_AUTOGENMIPMAP alone, and
// CreateTexture then passes over the reserved pool.
int32_t TKEL_D3D_TexturesToFreeThread::TextureLevels(const D3DSURFACE_DESC& d, int32_t levels) {
  // GL makes mip chains of every format it holds.
  if (levels < 0) levels = 0;
  if (levels == 0 && !(d.Usage & D3DUSAGE_AUTOGENMIPMAP)) levels = 1;
  if (levels <= 1) return levels;
  int32_t n = 1;
  for (uint32_t m = std::min(d.Width, d.Height); m > 1; m /= 2) ++n;
  return std::min(levels, n);
}

// Adds up the levels with each side at least 1: 4 x 2 texels of 4 bytes with 3 levels are 32 + 8 +
// 4 = 44 bytes. Charging and returning both use this sum, so it must depend on nothing but its
// arguments.
uint64_t TKEL_D3D_TexturesToFreeThread::Bytes(const D3DSURFACE_DESC& d, int32_t levels) {
  const uint64_t bpp = static_cast<uint64_t>(std::max(GetD3DFormatBytesPerPixel(d.Format), 1));
  uint64_t total = 0;
  uint64_t w = d.Width, h = d.Height;
  for (int32_t l = 0; l < std::max(levels, 1) && (w > 0 || h > 0); ++l) {
    total += bpp * std::max<uint64_t>(w, 1) * std::max<uint64_t>(h, 1);
    w /= 2;
    h /= 2;
  }
  return total;
}

// Widened to 64 bits before multiplying: 1920 x 1080 with 4 bytes and 4 samples is 33177600 bytes.
// Zero or negative values count as 1.
uint64_t TKEL_D3D_TexturesToFreeThread::SurfaceBytes(uint32_t format, int32_t width, int32_t height, int32_t samples) {
  const uint64_t bpp = static_cast<uint64_t>(std::max(GetD3DFormatBytesPerPixel(format), 1));
  return bpp * static_cast<uint64_t>(std::max(width, 1)) * static_cast<uint64_t>(std::max(height, 1)) *
         static_cast<uint64_t>(std::max(samples, 1));
}

bool TKEL_D3D_TexturesToFreeThread::TakeSurfaceBytes(uint64_t bytes) {
  auto take = [&] {
    uint64_t used = used_.load();
    // A failed exchange reloads used, so the budget is tested again with the other thread's bytes
    // included.
    while (used + bytes <= budget_.load())
      if (used_.compare_exchange_weak(used, used + bytes)) return true;
    return false;
  };
  if (take()) return true;
  // As a texture beyond the budget: the cache is purged and the surface tried once more.
  FAllFreedEvent.Reset();
  // The answer event is reset before this: a signal left from an earlier purge would end the wait
  // at once, and a later reset could wipe out the new one. The wait lasts 5 seconds at most, and
  // the second try decides either way.
  FPurgeEvent.Set();
  FAllFreedEvent.WaitFor(kPurgeWaitMs);
  return take();
}

void TKEL_D3D_TexturesToFreeThread::GiveSurfaceBytes(uint64_t bytes) { used_ -= bytes; }

uint64_t TKEL_D3D_TexturesToFreeThread::FreeTextureMemory() const {
  const uint64_t used = used_.load(), budget = budget_.load();
  // SetBudget can lower the budget below what is in use; the unsigned difference would then wrap
  // to a huge number.
  return used < budget ? budget - used : 0;
}

bool TKEL_D3D_TexturesToFreeThread::CreateOnDevice(platform::TGLName& texture, const D3DSURFACE_DESC& d,
                                                   int32_t levels) {
  platform::IRenderDevice* device = renderer_.GetDevice();
  if (!device) return false;
  const uint64_t bytes = Bytes(d, levels);
  if (used_.load() + bytes > budget_.load()) return false;  // beyond the budget: as out of video memory
  renderer_.WaitForRenderLoopIdle(100);
  // Made in this thread's own context without the device lock: a large texture's storage
  // takes a software rasterizer hundreds of milliseconds, which the loop must not wait for.
  const platform::TGLName made =
      device->CreateTexture(static_cast<int32_t>(d.Width), static_cast<int32_t>(d.Height), nullptr);
  if (made.Name && levels > 1 && device->DrawsWithGL()) {
    // The further levels of the chain, filled by the uploads; the texture is complete
    // with them alone.
    glBindTexture(GL_TEXTURE_2D, made.Name);
    for (int32_t l = 1; l < levels; ++l)
      glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, static_cast<GLsizei>(std::max(1u, d.Width >> l)),
                   static_cast<GLsizei>(std::max(1u, d.Height >> l)), 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, nullptr);
    // With 3 levels the highest index is 2; GL's default maximum would make it expect a chain down
    // to 1 x 1.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  if (!made.Name) return false;
  used_ += bytes;
  ++DeviceCreates;
  std::lock_guard g(knownLock_);
  known_[KnownKey(made)] = {made, d, levels};
  texture = made;
  return true;
}

void TKEL_D3D_TexturesToFreeThread::DeleteOnDevice(const platform::TGLName& texture) {
  {
    // Takes off what was charged, from the same description and level count. A name that is not in
    // known_ changes nothing.
    std::lock_guard g(knownLock_);
    auto it = known_.find(KnownKey(texture));
    if (it != known_.end()) {
      used_ -= Bytes(it->second.Description, it->second.Levels);
      known_.erase(it);
    }
  }
  platform::IRenderDevice* device = renderer_.DeviceForRelease();
  // A name of an earlier device is dropped unused: deleting it would hit the new device.
  if (!device || !device->IsCurrentName(texture)) return;
  renderer_.WaitForRenderLoopIdle(100);
  renderer_.LockDevice(kRendererInfinite);
  device->DeleteTexture(texture);
  renderer_.UnlockDevice();
  ++DeviceDeletes;
}

void TKEL_D3D_TexturesToFreeThread::FreeTexture(platform::TGLName& texture) {
  if (!texture.Name) return;
  const platform::TGLName name = texture;
  texture = {};
  TKEL_TextureToFreeListElement element;
  bool known = false;
  {
    std::lock_guard g(knownLock_);
    auto it = known_.find(KnownKey(name));
    if (it != known_.end()) {
      element = it->second;
      known = true;
    }
  }
  platform::TGLName offered = name;
  if (!known) {
    // Not made here: a reserved resource goes back to its pool, anything else goes now.
    if (!renderer_.ReservedResources().ReturnReservedTexture(offered, false)) DeleteOnDevice(name);
    return;
  }
  // Of an earlier device: forgotten, never cached.
  platform::IRenderDevice* device = renderer_.DeviceForRelease();
  if (!device || !device->IsCurrentName(name)) {
    DeleteOnDevice(name);
    return;
  }
  // 1.
  if (!renderer_.FUseTextureCaching ||
      renderer_.ObjectLoader().FLoaderMode.load() == TKEL_D3D_ObjectLoaderThread::kModeUnloadAll) {
    DeleteOnDevice(name);
    return;
  }
  // 3.
  const D3DSURFACE_DESC& d = element.Description;
  if (d.Pool == D3DPOOL_SYSTEMMEM || d.Pool == D3DPOOL_SCRATCH) {
    DeleteOnDevice(name);
    return;
  }
  // 4.
  if (d.Width > 511 && (d.Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC)) &&
      renderer_.ReservedResources().ReturnReservedTexture(offered, false))
    return;
  // 5.
  std::lock_guard g(cacheLock_);
  // A cached texture keeps its entry in known_ and its bytes in used_, since the device still
  // holds its storage.
  cache_.emplace(MakeTextureKey(d, element.Levels), element);
  pendingCount_ = static_cast<int32_t>(cache_.size());
}

bool TKEL_D3D_TexturesToFreeThread::CreateTexture(platform::TGLName& texture, D3DSURFACE_DESC d, int32_t levels,
                                                  bool tryReserved) {
  texture = {};
  if (!renderer_.IsReady()) return false;
  // 1., 2.
  levels = TextureLevels(d, levels);
  const int32_t keyLevels = std::max(levels, 1);
  // A chain gets this usage whatever was asked, so requests that differ in usage alone share
  // cached chains.
  if (keyLevels > 1) d.Usage = D3DUSAGE_DYNAMIC;
  // 3.
  if (tryReserved && levels == 1 && (d.Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC)))
    texture = renderer_.ReservedResources().TakeReservedTexture(d);
  // 4.
  if (!texture.Name) {
    platform::IRenderDevice* device = renderer_.GetDevice();
    std::lock_guard g(cacheLock_);
    const std::string key = MakeTextureKey(d, keyLevels);
    // Entries are removed as they are looked at, so two callers cannot receive the same one.
    for (auto it = cache_.find(key); it != cache_.end() && it->first == key;) {
      const platform::TGLName hit = it->second.Texture;
      it = cache_.erase(it);
      if (device && device->IsCurrentName(hit)) {
        texture = hit;
        break;
      }
      // Of an earlier device: forgotten, never handed out.
      std::lock_guard k(knownLock_);
      known_.erase(KnownKey(hit));
    }
    pendingCount_ = static_cast<int32_t>(cache_.size());
  }
  // 5.
  if (!texture.Name && !CreateOnDevice(texture, d, keyLevels)) {
    FAllFreedEvent.Reset();
    FPurgeEvent.Set();
    FAllFreedEvent.WaitFor(kPurgeWaitMs);
    CreateOnDevice(texture, d, keyLevels);
  }
  return texture.Name != 0;
}

// Entries leave the cache under its lock but are deleted after it is released, because
// DeleteOnDevice waits without limit for the device lock. The purge request is withdrawn on each
// turn, so that the worker does not empty the cache alongside.
void TKEL_D3D_TexturesToFreeThread::ReleaseAllCached() {
  for (;;) {
    TKEL_TextureToFreeListElement e;
    {
      std::lock_guard g(cacheLock_);
      FPurgeEvent.Reset();
      if (cache_.empty()) break;
      e = cache_.begin()->second;
      cache_.erase(cache_.begin());
      pendingCount_ = static_cast<int32_t>(cache_.size());
    }
    DeleteOnDevice(e.Texture);
  }
}

void TKEL_D3D_TexturesToFreeThread::Execute() {
  while (!stop_.load()) {
    if (!FPurgeEvent.WaitFor(1000, &stop_) || stop_.load()) continue;
    TKEL_TextureToFreeListElement e;
    bool taken = false;
    {
      std::lock_guard g(cacheLock_);
      // The request stands until the cache is empty: with three cached textures the loop deletes
      // one per turn, and the fourth turn ends the request and wakes the waiting creators.
      if (cache_.empty()) {
        FPurgeEvent.Reset();
        FAllFreedEvent.Set();
      } else {
        e = cache_.begin()->second;
        cache_.erase(cache_.begin());
        taken = true;
      }
      pendingCount_ = static_cast<int32_t>(cache_.size());
    }
    if (taken) DeleteOnDevice(e.Texture);
  }
}
