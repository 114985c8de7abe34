/*
 * Checks that one TakeRendererPass call carries the renderer's edit highlight, frame start tick
 * and hooks into the environment the image drawing reads, here for a renderer that has no device.
 */
#include <gtest/gtest.h>

#include "renderer/KEL_D3D_Image_Draw.h"
#include "tests/renderer/RendererTestSupport.h"

namespace renderer_test {
namespace {

class ImageDrawEnvironment : public RendererFixture {};

// What the image drawing takes from the renderer's pass.
TEST_F(ImageDrawEnvironment, TheRenderersPassReachesTheDrawing) {
  MakeRenderer(FakeEnvironment());
  TKEL_ImageDrawEnvironment env;
  // The same env is taken twice, so a value left over from the first turn would fail the second.
  for (bool highlight : {true, false}) {
    renderer_->FEditHighlight = highlight;
    renderer_->FFrameStartTick = highlight ? 1234 : 99;
    TakeRendererPass(env, *renderer_);
    EXPECT_EQ(env.EditHighlight, highlight);
    EXPECT_EQ(env.FrameStartTick, highlight ? 1234u : 99u);
  }
  EXPECT_FALSE(env.Ready) << "no device yet";
  EXPECT_FALSE(env.MultiheadActive);
  EXPECT_EQ(env.HeadCount, 1);
  EXPECT_EQ(env.BuiltInEffect, nullptr) << "UseShaders is off";
  EXPECT_TRUE(env.HelperRunner);
  EXPECT_TRUE(env.SetupCamera);
}

}  // namespace
}  // namespace renderer_test
