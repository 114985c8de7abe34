// The head layout of a built-in preset, as the preset manager makes it effective.
#include <gtest/gtest.h>

#include "output/OutputFakes.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "renderer/KEL_HeadLayout.h"

namespace {

bool StripDrawn(const TKEL_Quad& q) { return q[0].x != q[2].x && q[0].y != q[1].y; }

// No current-preset file and a 16:9 project: two heads, side by side, that meet in one
// soft-edge strip each (the right one of head 0, the left one of head 1).
TEST(HeadLayoutPresets, SoftedgeAutomaticOnASixteenNineProject) {
  TFakeOutputRenderer peer;
  peer.screenAspect = 16.0 / 9.0;
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager manager(&peer);
  const auto& preset = manager.EffectivePreset();
  ASSERT_EQ(preset.GetName(), "MOX 2-heads: Softedge Automatic");
  EXPECT_NEAR(preset.Heads[0].Offset_ViewPlanePositionX, -1.0 / 6.0, 1e-6);
  EXPECT_NEAR(preset.Heads[1].Offset_ViewPlanePositionX, 1.0 / 6.0, 1e-6);
  EXPECT_NEAR(preset.Heads[1].Offset_ViewZoomX, 4.0 / 3.0, 1e-6);

  THeadLayoutInput in;
  in.BackbufferWidth = in.ClientWidth = 2048;
  in.BackbufferHeight = in.ClientHeight = 768;
  in.MultiheadActive = true;
  in.Fullscreen = true;
  in.Preset = &preset;
  THeadLayout layout;
  ComputeHeadLayout(in, layout);
  ASSERT_EQ(layout.HeadTargetCount, 2);
  EXPECT_EQ(layout.HeadColumns, 2);
  const auto& geo = layout.HeadSoftedgeGeometry;
  EXPECT_TRUE(StripDrawn(geo[0][seRight]));
  EXPECT_TRUE(StripDrawn(geo[1][seLeft]));
  for (int32_t e : {seLeft, seTop, seBottom}) EXPECT_FALSE(StripDrawn(geo[0][e])) << e;
  for (int32_t e : {seRight, seTop, seBottom}) EXPECT_FALSE(StripDrawn(geo[1][e])) << e;
}

}  // namespace
