// The preview panel's read-back mode on Mesa: a panel without an X11 window gets its frame
// as an image, top row first, and the device lock is free between frames.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/RenderDevice.h"
#include "renderer/KEL_ExtraWindowedSwapChain.h"
#include "support/MesaRendererSupport.h"
#include "support/TempEnvironment.h"

namespace {

TEST(ExtraWindowedSwapChain, APanelWithoutAWindowIsReadBack) {
  std::string version;
  if (!platform::ProbeOpenGL33Core(version)) GTEST_SKIP() << "no OpenGL 3.3 core context";
  TTempEnvironment env;
  TFixedOutputWindow output(64, 48), panel(40, 30);
  TKEL_D3D_Renderer renderer(MesaRendererEnvironment(64, 48));
  renderer.SetOutputControl(&output);
  ASSERT_TRUE(renderer.Renderer_Initialize());
  {
    TKEL_ExtraWindowedSwapChain chain(renderer, panel);
    EXPECT_TRUE(chain.ReadBackImage().empty());
    platform::IRenderDevice* device = nullptr;
    ASSERT_TRUE(chain.BeginScene(device, true));
    ASSERT_NE(device, nullptr);
    // Green in the framebuffer's first ten rows: the picture's top.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 40, 10);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_TRUE(chain.EndSceneAndPresent());
    ASSERT_EQ(chain.ReadBackWidth(), 40);
    ASSERT_EQ(chain.ReadBackHeight(), 30);
    const std::vector<uint8_t>& image = chain.ReadBackImage();
    auto pixel = [&](int x, int y) { return &image[static_cast<size_t>((y * 40 + x) * 4)]; };
    EXPECT_EQ(pixel(5, 2)[1], 255);
    EXPECT_EQ(pixel(5, 2)[0], 0);
    EXPECT_EQ(pixel(5, 25)[1], 0) << "cleared to black below";
    bool free = false;
    std::thread other([&] {
      free = renderer.LockDevice(0);
      if (free) renderer.UnlockDevice();
    });
    other.join();
    EXPECT_TRUE(free);
  }
  renderer.Renderer_Reset(true, true, false);
}

}  // namespace
