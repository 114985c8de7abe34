// A head's soft-edge mask and mask warp: looked up by name on first use and kept in the
// head; a selection looks up those of the effective preset's soft edges.
#include <gtest/gtest.h>

#include <string>

#include "OutputFakes.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration_Manager.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"
#include "support/TempEnvironment.h"

namespace {

using TLookupPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;

class PresetLookups : public ::testing::Test {
 protected:
  PresetLookups() : folders_(env_.Root()), presets_(&renderer_), warps_(&renderer_, &presets_), masks_(&renderer_, &presets_) {
    presets_.SetConfigurationManagers(&warps_, &masks_);
  }
  // "MOX 2-heads: Softedge Automatic" on a 16:9 project: head 0 soft on the right, head 1
  // on the left.
  void SelectTwoSoftHeads(bool rightMaskWarp) {
    renderer_.screenAspect = 16.0 / 9.0;
    TLookupPreset p(&presets_);
    p.Assign(presets_.GetPreset(1), true, false);
    p.Heads[0].SoftedgeMaskWarp_Enabled[2] = rightMaskWarp;
    p.Heads[0].SoftedgeMaskWarp_Name[2].clear();
    presets_.SelectPreset(&p);
  }

  TTempEnvironment env_;
  TPresetFolders folders_;
  TFakeOutputRenderer renderer_;
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager presets_;
  TKEL_WarpConfiguration_Manager warps_;
  TKEL_SoftedgeMaskConfiguration_Manager masks_;
};

TEST_F(PresetLookups, AMaskIsLookedUpOnceByItsNameOrTheDefault) {
  TLookupPreset p(&presets_);
  p.SetHeadCount(2);
  p.Heads[1].SoftedgeMask_Name[3] = "Gamma";
  p.Heads[0].SoftedgeMask_Name[1].clear();
  TKEL_SoftedgeMaskConfiguration* gamma = p.GetHeadSoftedgeMask(1, 3);
  ASSERT_NE(gamma, nullptr);
  EXPECT_EQ(gamma, masks_.GetMaskConfiguration("Gamma"));
  EXPECT_EQ(p.Heads[1].SoftedgeMaskConfig[3], gamma);
  TKEL_SoftedgeMaskConfiguration* byDefault = p.GetHeadSoftedgeMask(0, 1);
  EXPECT_EQ(byDefault, masks_.GetMaskConfiguration("Default"));
  EXPECT_EQ(p.Heads[0].SoftedgeMask_Name[1], "Default");
  // Kept: a renamed edge answers what it found first until its preset is loaded again.
  p.Heads[1].SoftedgeMask_Name[3] = "Other";
  EXPECT_EQ(p.GetHeadSoftedgeMask(1, 3), gamma);
  for (const auto& [head, edge] : {std::pair{2, 1}, {-1, 1}, {0, 0}, {0, 5}})
    EXPECT_EQ(p.GetHeadSoftedgeMask(head, edge), nullptr) << head << " " << edge;
  TLookupPreset alone;
  EXPECT_EQ(alone.GetHeadSoftedgeMask(0, 1), nullptr);
}

TEST_F(PresetLookups, AMaskWarpOnlyWhereItIsOnUnderItsNameOrTheHeadsOwn) {
  TLookupPreset p(&presets_);
  p.SetHeadCount(2);
  p.Heads[1].SoftedgeMaskWarp_Name[2].clear();
  EXPECT_EQ(p.GetHeadSoftedgeMaskWarp(1, 2), nullptr);
  EXPECT_TRUE(p.Heads[1].SoftedgeMaskWarp_Name[2].empty()) << "an edge without mask warp is left as it is";
  p.Heads[1].SoftedgeMaskWarp_Enabled[2] = true;
  TKEL_WarpConfiguration* own = p.GetHeadSoftedgeMaskWarp(1, 2);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(p.Heads[1].SoftedgeMaskWarp_Name[2], "Mask H1_Right");
  EXPECT_EQ(own, warps_.GetMaskWarpConfiguration("Mask H1_Right"));
  EXPECT_EQ(p.GetHeadSoftedgeMaskWarp(1, 2), own);
  p.Heads[0].SoftedgeMaskWarp_Enabled[4] = true;
  p.Heads[0].SoftedgeMaskWarp_Name[4] = "Dome edge";
  EXPECT_EQ(p.GetHeadSoftedgeMaskWarp(0, 4), warps_.GetMaskWarpConfiguration("Dome edge"));
}

// The frame asks only for what is kept: the selection looked the soft edges up.
TEST_F(PresetLookups, ASelectionLooksUpTheSoftEdgesOfTheEffectivePreset) {
  SelectTwoSoftHeads(true);
  const TLookupPreset& e = presets_.EffectivePreset();
  ASSERT_EQ(e.AdaptersCount(), 2);
  EXPECT_NE(e.Heads[0].SoftedgeMaskWarpConfig[2], nullptr);
  EXPECT_EQ(e.Heads[0].SoftedgeMaskWarpConfig[2], warps_.GetMaskWarpConfiguration("Mask H0_Right"));
  EXPECT_EQ(e.Heads[1].SoftedgeMaskWarpConfig[1], nullptr) << "its mask warp is off";
  EXPECT_EQ(e.Heads[0].SoftedgeMaskConfig[2], masks_.GetHeadMask(0, 2));
  EXPECT_NE(e.Heads[1].SoftedgeMaskConfig[1], nullptr);
  SelectTwoSoftHeads(false);
  EXPECT_EQ(presets_.EffectivePreset().Heads[0].SoftedgeMaskWarpConfig[2], nullptr);
}

}  // namespace
