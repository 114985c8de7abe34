// Texture reuse through the textures-to-free thread on the fake device; the master tick
// is injected and pumped so that the thread's waits pass quickly.
#include "renderer/KEL_D3D_TexturesToFree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "renderer/KEL_Renderer_Types.h"
#include "renderer/RendererTestSupport.h"

namespace renderer_test {
namespace {

// The tests create and free textures through the renderer and read the cache's counters to tell a
// reused texture from one the device had to make. A texture is reused only for a request with the
// same description, so the descriptions built here differ in just the size, usage or pool a test
// is about. The cache works with a thread that waits on the master tick, so the fixture keeps a
// pump thread raising gTick for as long as the renderer lives.
D3DSURFACE_DESC Desc(uint32_t w, uint32_t h, uint32_t usage = 0, int32_t pool = D3DPOOL_MANAGED) {
  D3DSURFACE_DESC d;
  d.Format = D3DFMT_A8R8G8B8;
  d.Type = D3DRTYPE_TEXTURE;
  d.Usage = usage;
  d.Pool = pool;
  d.Width = w;
  d.Height = h;
  return d;
}

class TexturesToFree : public RendererFixture {
 protected:
  void SetUp() override {
    RendererFixture::SetUp();
    MakeRenderer(FakeEnvironment());
    // Started before the initialisation, so that waits on the tick can already end during it.
    pump_ = std::thread([this] {
      while (!stopPump_) {
        gTick++;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    });
    ASSERT_TRUE(renderer_->Renderer_Initialize());
  }
  void TearDown() override {
    // The renderer goes first, while the pump still ticks, because waits during its shutdown need
    // the tick to move. Only then is the pump stopped and joined; destroying a joinable
    // std::thread would end the process.
    renderer_.reset();
    stopPump_ = true;
    pump_.join();
    RendererFixture::TearDown();
  }
  TKEL_D3D_TexturesToFreeThread& Cache() { return renderer_->TexturesToFree(); }
  std::atomic<bool> stopPump_{false};
  std::thread pump_;
};

TEST(TextureKey, AsTheCacheListsIt) {
  // F21 is D3DFMT_A8R8G8B8, T3 a texture and P1 the managed pool. The level count is no part of
  // the description and comes from the second argument.
  EXPECT_EQ(TKEL_D3D_TexturesToFreeThread::MakeTextureKey(Desc(512, 256), 1), "512x256[F21T3 U0 P1 MT0 MQ0 MIP1]");
}

TEST_F(TexturesToFree, AFreedTextureIsTheNextOfItsDescriptionWithoutADeviceCall) {
  platform::TGLName a;
  ASSERT_TRUE(renderer_->CreateTextureDeferred(a, Desc(256, 128), 1, false));
  // Copied first, because freeing clears the caller's name to 0.
  const platform::TGLName first = a;
  renderer_->FreeTextureDeferred(a);
  EXPECT_EQ(a.Name, 0u);
  EXPECT_EQ(Cache().PendingCount(), 1);
  platform::TGLName other;
  // Same number of pixels with the sides swapped: width and height must match separately.
  ASSERT_TRUE(renderer_->CreateTextureDeferred(other, Desc(128, 256), 1, false));
  EXPECT_NE(other.Name, first.Name);
  platform::TGLName again;
  ASSERT_TRUE(renderer_->CreateTextureDeferred(again, Desc(256, 128), 1, false));
  EXPECT_EQ(again.Name, first.Name);
  // Three requests, two device calls: the third took the cached name.
  EXPECT_EQ(Cache().DeviceCreates, 2);
  EXPECT_EQ(Cache().PendingCount(), 0);
  // A full chain's key counts its levels and makes it dynamic.
  platform::TGLName mips;
  // For 256x128 the 99 levels are listed as 8 and the usage becomes dynamic, so the request below
  // has to name both to match.
  ASSERT_TRUE(renderer_->CreateTextureDeferred(mips, Desc(256, 128), 99, false));
  const platform::TGLName mipsName = mips;
  renderer_->FreeTextureDeferred(mips);
  platform::TGLName mipsAgain;
  ASSERT_TRUE(renderer_->CreateTextureDeferred(mipsAgain, Desc(256, 128, D3DUSAGE_DYNAMIC), 8, false));
  EXPECT_EQ(mipsAgain.Name, mipsName.Name);
  EXPECT_EQ(Cache().DeviceCreates, 3);
}

// A frame holding the device does not hold up a creation: the texture is made in the
// caller's own context (a large one takes a software rasterizer hundreds of milliseconds).
TEST_F(TexturesToFree, ACreationDoesNotWaitForTheDeviceLock) {
  std::atomic<bool> held{false}, release{false}, gaveUp{false};
  std::thread frame([&] {
    // The lock is held by a second thread, so a creation that needed it would really have to wait.
    renderer_->LockDevice(kRendererInfinite);
    held = true;
    // Given up after 2 s, so that a creation waiting for the lock fails instead of hanging.
    for (int i = 0; i < 2000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // True only if the loop ran out before release was set, that is, if the creation did not
    // finish while the lock was held.
    gaveUp = !release;
    renderer_->UnlockDevice();
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  platform::TGLName t;
  EXPECT_TRUE(renderer_->CreateTextureDeferred(t, Desc(64, 64), 1, false));
  release = true;
  frame.join();
  EXPECT_FALSE(gaveUp);
  renderer_->FreeTextureDeferred(t);
}

TEST_F(TexturesToFree, WhatIsNotCachedGoesAtOnce) {
  // A system-memory texture.
  platform::TGLName t;
  ASSERT_TRUE(renderer_->CreateTextureDeferred(t, Desc(64, 64, 0, D3DPOOL_SYSTEMMEM), 1, false));
  renderer_->FreeTextureDeferred(t);
  EXPECT_EQ(Cache().PendingCount(), 0);
  EXPECT_EQ(Cache().DeviceDeletes, 1);
  // Caching off.
  renderer_->SetUseTextureCaching(false);
  // The same variable can be used again, since freeing reset it. The delete counter runs on, so 2
  // below includes the system-memory texture.
  ASSERT_TRUE(renderer_->CreateTextureDeferred(t, Desc(64, 64), 1, false));
  renderer_->FreeTextureDeferred(t);
  EXPECT_EQ(Cache().PendingCount(), 0);
  EXPECT_EQ(Cache().DeviceDeletes, 2);
}

TEST_F(TexturesToFree, AReservedRenderTargetReturnsToItsPool) {
  TKELReservedTextureOrSurfaceList list;
  TKELReservedTextureOrSurfaceListItem* item = list.Add();
  item->Number = 1;
  item->Size = 1024;
  item->FormatType = 1;
  renderer_->SetReservedResources(&list);
  // The fixture initialised before the list was set; this second initialisation creates the
  // reserved target.
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_EQ(renderer_->ReservedResources().AvailableCount(), 1);
  // Taken from the item itself, so that the request matches the reserved target in every field.
  const D3DSURFACE_DESC d = list.GetItem(0)->SurfaceDescription;
  platform::TGLName t;
  ASSERT_TRUE(renderer_->CreateTextureDeferred(t, d, 1, true));
  EXPECT_EQ(renderer_->ReservedResources().AvailableCount(), 0);
  // The pool served the request, so the cache made no device call.
  EXPECT_EQ(Cache().DeviceCreates, 0);
  renderer_->FreeTextureDeferred(t);
  EXPECT_EQ(renderer_->ReservedResources().AvailableCount(), 1);
  EXPECT_EQ(Cache().PendingCount(), 0);
}

TEST_F(TexturesToFree, ACreationBeyondTheBudgetPurgesTheCacheAndSucceeds) {
  const uint64_t oneTexture = 256ull * 256 * 4;
  // One texture is 262144 bytes and the budget 393216, so one fits and a second does not.
  Cache().SetBudget(oneTexture + oneTexture / 2);
  platform::TGLName a;
  ASSERT_TRUE(renderer_->CreateTextureDeferred(a, Desc(256, 256), 1, false));
  renderer_->FreeTextureDeferred(a);
  // A cached texture still counts against the budget: 131072 bytes remain after the free.
  EXPECT_EQ(Cache().FreeTextureMemory(), oneTexture / 2);
  platform::TGLName b;
  // The other pool gives another key, so the cached texture cannot serve this request and has to
  // be deleted to make room.
  ASSERT_TRUE(renderer_->CreateTextureDeferred(b, Desc(256, 256, 0, D3DPOOL_DEFAULT), 1, false));
  EXPECT_EQ(Cache().PendingCount(), 0);
  EXPECT_EQ(Cache().DeviceDeletes, 1);
  EXPECT_EQ(Cache().DeviceCreates, 2);
  // Nothing cached to purge: refused after the retry.
  platform::TGLName c;
  // b is still in use, so a purge frees nothing and the name stays 0.
  EXPECT_FALSE(renderer_->CreateTextureDeferred(c, Desc(256, 256, 0, D3DPOOL_DEFAULT), 1, false));
  EXPECT_EQ(c.Name, 0u);
}

TEST_F(TexturesToFree, CachedNamesOfAnEarlierDeviceAreNeverHandedOut) {
  platform::TGLName a;
  ASSERT_TRUE(renderer_->CreateTextureDeferred(a, Desc(32, 32), 1, false));
  renderer_->FreeTextureDeferred(a);
  // A new device: the reset empties the cache; a name freed after it is dropped.
  platform::TGLName b;
  // Kept across the initialisation below, so that its free reaches the cache when its device is
  // already gone.
  ASSERT_TRUE(renderer_->CreateTextureDeferred(b, Desc(16, 16), 1, false));
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  EXPECT_EQ(Cache().PendingCount(), 0);
  renderer_->FreeTextureDeferred(b);
  EXPECT_EQ(Cache().PendingCount(), 0);
  platform::TGLName c;
  ASSERT_TRUE(renderer_->CreateTextureDeferred(c, Desc(32, 32), 1, false));
  EXPECT_TRUE(renderer_->GetDevice()->IsCurrentName(c));
}

}  // namespace
}  // namespace renderer_test
