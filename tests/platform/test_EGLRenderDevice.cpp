// The GL device on Mesa's software renderer, headless. One device (and so one share
// group) serves every case.
#include <gtest/gtest.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <thread>

#include "platform/RenderDevice.h"

namespace {

class EGLRenderDevice : public ::testing::Test {
 protected:
  // Runs once for the suite. The raw pointer takes over ownership from the unique_ptr, and
  // TearDownTestSuite deletes it. The target is half the back buffer in each direction, so
  // presenting the whole buffer has to scale it.
  static void SetUpTestSuite() {
    device_ = platform::CreateEGLRenderDevice().release();
    platform::TDeviceParams params;
    params.BackBufferWidth = 64;
    params.BackBufferHeight = 32;
    params.TargetWidth = 32;
    params.TargetHeight = 16;
    params.DepthFormat = GL_DEPTH24_STENCIL8;
    ASSERT_EQ(device_->Create(params, 1), platform::TDeviceResult::Ok);
  }
  static void TearDownTestSuite() {
    delete device_;
    device_ = nullptr;
  }
  static platform::IRenderDevice* device_;
};
platform::IRenderDevice* EGLRenderDevice::device_ = nullptr;

// The string carries the version on success and is also printed as the message when the probe
// fails.
TEST_F(EGLRenderDevice, ProbeFindsACoreContext) {
  std::string version;
  ASSERT_TRUE(platform::ProbeOpenGL33Core(version)) << version;
  EXPECT_NE(version.find("Core"), std::string::npos) << version;
}

TEST_F(EGLRenderDevice, PresentShowsThePartOfTheBackBufferInTheTarget) {
  ASSERT_TRUE(device_->BeginFrame(1.0f, 0.0f, 0.0f, 1.0f));
  ASSERT_EQ(device_->Present({0, 0, 64, 32}), platform::TDeviceResult::Ok);
  std::vector<uint8_t> pixels;
  int32_t w = 0, h = 0;
  // Read on another thread's context of the group, as a consumer of the frame would.
  std::thread reader([&] {
    ASSERT_TRUE(device_->ReadTarget(pixels, w, h));
    // A context can be current on one thread at a time, so the reader gives its context up before
    // it ends.
    device_->ReleaseCurrent();
  });
  // The reader writes pixels, w and h by reference, so they may be looked at only after the join.
  reader.join();
  ASSERT_EQ(w, 32);
  ASSERT_EQ(h, 16);
  EXPECT_EQ(pixels[0], 255);
  EXPECT_EQ(pixels[1], 0);
  // Byte (16 * 32 - 1) * 4 = 2044 is the red value of the last of 512 pixels. Together with pixel
  // 0 it shows that the red reaches both ends of the target.
  EXPECT_EQ(pixels[(16 * 32 - 1) * 4 + 0], 255);
  int32_t scanLine = -1;
  EXPECT_FALSE(device_->GetRasterStatus(scanLine));
}

TEST_F(EGLRenderDevice, ATextureFilledOnOneThreadIsSeenAfterItsFence) {
  std::vector<uint8_t> texels(8 * 8 * 4, 0);
  // Each texel becomes 0, 200, 0, 0. Alpha stays 0 as well, so the comparison below also shows
  // that the bytes come back unchanged.
  for (size_t i = 0; i < texels.size(); i += 4) texels[i + 1] = 200;
  platform::TGLName name;
  platform::TGLFence fence;
  std::thread loader([&] {
    name = device_->CreateTexture(8, 8, texels.data());
    // Inserted after the upload on the same context, so a passed fence means that the upload is
    // done. Without it another context of the share group could read the texture too early.
    fence = device_->InsertFence();
    device_->ReleaseCurrent();
  });
  loader.join();
  ASSERT_NE(name.Name, 0u);
  ASSERT_TRUE(device_->WaitFence(fence, 1000));
  std::vector<uint8_t> back;
  ASSERT_TRUE(device_->ReadTexture(name, back));
  EXPECT_EQ(back, texels);
  EXPECT_TRUE(device_->DeleteTexture(name));
}

// GL may hand out the same number again after a device is released and created anew. The
// generation, the second argument of Create, tells the two apart: a name from generation 5 is
// refused by a device in generation 6.
TEST_F(EGLRenderDevice, ANameOfAnEarlierGenerationIsNeitherUsedNorDeleted) {
  auto second = platform::CreateEGLRenderDevice();
  platform::TDeviceParams params;
  params.BackBufferWidth = params.BackBufferHeight = 8;
  ASSERT_EQ(second->Create(params, 5), platform::TDeviceResult::Ok);
  std::vector<uint8_t> texels(4 * 4 * 4, 7);
  const platform::TGLName old = second->CreateTexture(4, 4, texels.data());
  ASSERT_EQ(old.Generation, 5);
  second->Release();
  ASSERT_EQ(second->Create(params, 6), platform::TDeviceResult::Ok);
  const platform::TGLName fresh = second->CreateTexture(4, 4, texels.data());
  std::vector<uint8_t> back;
  EXPECT_FALSE(second->ReadTexture(old, back));
  // The refused delete must also leave the new texture alone, even if both have the same number;
  // the read of fresh below shows it.
  EXPECT_FALSE(second->DeleteTexture(old));
  EXPECT_TRUE(second->ReadTexture(fresh, back));
  EXPECT_TRUE(second->DeleteTexture(fresh));
  second->Release();
}

TEST_F(EGLRenderDevice, DepthFormatsAreTriedOnAFramebuffer) {
  EXPECT_TRUE(device_->CheckDepthFormat(GL_DEPTH_COMPONENT16));
  EXPECT_TRUE(device_->CheckDepthFormat(GL_DEPTH24_STENCIL8));
  // A colour format and zero are no depth formats and must be refused.
  EXPECT_FALSE(device_->CheckDepthFormat(GL_RGBA8));
  EXPECT_FALSE(device_->CheckDepthFormat(0));
  EXPECT_GE(device_->MaxSamples(), 1);
  EXPECT_GE(device_->MaxTextureSize(), 2048);
}

}  // namespace

namespace {

// The colour at the middle of the bound framebuffer.
std::array<uint8_t, 4> ChainPixel() {
  // Pixel (8, 4) is the middle of the 16 x 8 back buffers used below. It reads whatever
  // framebuffer is bound, so a Begin call has to come first.
  std::array<uint8_t, 4> p{};
  glReadPixels(8, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  return p;
}

// Further swap chains without windows: back buffers of their own, on every thread's
// context, cleared only when asked, presented nowhere.
TEST(EGLRenderDeviceSwapChains, EveryChainIsABackBufferOfItsOwnOnEveryContext) {
  auto device = platform::CreateEGLRenderDevice();
  platform::TDeviceParams params;
  params.BackBufferWidth = 16;
  params.BackBufferHeight = 8;
  params.DepthFormat = GL_DEPTH24_STENCIL8;
  // Two further chains with no window. With the device's own back buffer as chain 0 that makes
  // three, so valid indexes are 0 to 2.
  params.SwapChainWindows = {0, 0};
  ASSERT_EQ(device->Create(params, 7), platform::TDeviceResult::Ok);
  EXPECT_EQ(device->SwapChainCount(), 3);
  // Cleared in the order 2, 1, 0, each in its own colour, so chains sharing one buffer would show
  // the last colour, red.
  ASSERT_TRUE(device->BeginSwapChain(2, true, 0.0f, 1.0f, 0.0f, 1.0f));
  ASSERT_TRUE(device->BeginSwapChain(1, true, 0.0f, 0.0f, 1.0f, 1.0f));
  ASSERT_TRUE(device->BeginFrame(1.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_FALSE(device->BeginSwapChain(3, true, 0, 0, 0, 1));
  EXPECT_FALSE(device->BeginSwapChain(-1, true, 0, 0, 0, 1));
  ASSERT_TRUE(device->BeginSwapChain(2, false, 0, 0, 0, 1));  // kept: still green
  EXPECT_EQ(ChainPixel(), (std::array<uint8_t, 4>{0, 255, 0, 255}));
  EXPECT_EQ(device->Present({0, 0, 16, 8}), platform::TDeviceResult::Ok);
  // Waits until the drawing is complete, so the worker's context further down finds finished
  // contents.
  glFinish();
  // Without windows each chain is still read back as presented.
  for (const auto& [chain, colour] : {std::pair{0, std::array<uint8_t, 4>{255, 0, 0, 255}},
                                      {1, std::array<uint8_t, 4>{0, 0, 255, 255}},
                                      {2, std::array<uint8_t, 4>{0, 255, 0, 255}}}) {
    std::vector<uint8_t> shown;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(device->ReadSwapChain(chain, shown, w, h)) << chain;
    ASSERT_EQ(shown.size(), 16u * 8u * 4u);
    // Offset (4 * 16 + 8) * 4 = 288 is row 4, column 8, the same middle pixel ChainPixel reads.
    EXPECT_TRUE(std::equal(colour.begin(), colour.end(), shown.begin() + (4 * 16 + 8) * 4)) << chain;
  }
  std::vector<uint8_t> none;
  int32_t nw = 0, nh = 0;
  EXPECT_FALSE(device->ReadSwapChain(3, none, nw, nh));
  // Starts as all zeros, so a failed BeginSwapChain in the worker shows up as a mismatch with
  // blue.
  std::array<uint8_t, 4> other{};
  std::thread worker([&] {
    // Framebuffer objects are not shared between GL contexts, but the chain's contents must be.
    // Passing false leaves out the clear, so the blue drawn on the main thread has to appear here.
    if (device->BeginSwapChain(1, false, 0, 0, 0, 1)) other = ChainPixel();
    device->ReleaseCurrent();
  });
  worker.join();
  EXPECT_EQ(other, (std::array<uint8_t, 4>{0, 0, 255, 255}));
  device->Release();
  EXPECT_EQ(device->SwapChainCount(), 1);
}

}  // namespace
