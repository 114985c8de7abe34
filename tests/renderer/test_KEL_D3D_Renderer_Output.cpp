// The renderer as the presets, warps and masks see it: their device lock, the layout of
// the effective preset, head-settings changes and forced re-initialisations, and the warp
// and masks asked for each head of each frame.
#include <atomic>
#include <thread>

#include "RendererTestSupport.h"
#include "output/OutputFakes.h"
#include "support/TempEnvironment.h"

namespace renderer_test {
namespace {

using TOutputPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;

class RendererOutput : public RendererFixture {
 protected:
  void MakeOn(TRendererEnvironment env) {
    MakeRenderer(std::move(env));
    window_.Width = 320;
    window_.Height = 90;
    renderer_->FD3DMultihead = true;
    renderer_->FWindowedMultihead = true;
  }
  void SelectBuiltIn(const std::string& name) {
    auto& presets = renderer_->FPresetManager;
    int32_t index = -1;
    ASSERT_TRUE(presets.FindPreset(name, index));
    presets.SelectPreset(presets.GetPreset(index));
  }
  // The built-in automatic soft-edge preset for two heads on a 16:9 screen (no project is
  // open here, so the preset's own screen aspect counts).
  void SelectTwoHeadsSixteenNine() {
    auto& presets = renderer_->FPresetManager;
    int32_t index = -1;
    ASSERT_TRUE(presets.FindPreset("MOX 2-heads: Softedge Automatic", index));
    SelectEditedPreset([&](TOutputPreset& p) {
      p.Assign(presets.GetPreset(index), true, false);
      p.Aspectratio_Screen = 16.0 / 9.0;
    });
  }
  int32_t LaidOutHeads() {
    renderer_->LockDevice(kRendererInfinite);
    const int32_t n = renderer_->HeadLayout().HeadTargetCount;
    renderer_->UnlockDevice();
    return n;
  }

  TTempEnvironment environment_;
  TPresetFolders folders_{environment_.Root()};
};

TEST_F(RendererOutput, ManagersAskTheRendererAndLockItsDevice) {
  MakeOn(FakeEnvironment());
  IKEL_OutputRendererPeer* peer = &renderer_->FOutputPeer;
  EXPECT_EQ(renderer_->FPresetManager.Renderer(), peer);
  EXPECT_EQ(renderer_->FWarpManager.Renderer(), peer);
  EXPECT_EQ(renderer_->FSoftedgeManager.Renderer(), peer);
  EXPECT_TRUE(peer->HasGlobalMediaManager());
  EXPECT_FALSE(peer->IsProjectOpen());
  renderer_->SetAspectRatioScreen(16.0 / 9.0);
  EXPECT_DOUBLE_EQ(peer->GetScreenAspectRatio(), 16.0 / 9.0);

  // A selection goes through the renderer's device lock: while another thread holds it
  // the selection waits, and after its time-out (on the master tick) changes nothing.
  const int32_t before = renderer_->FPresetManager.EffectivePreset().AdaptersCount();
  ASSERT_NE(before, 3);
  ASSERT_TRUE(renderer_->LockDevice(0));
  std::atomic<bool> returned{false};
  std::thread ui([&] {
    SelectBuiltIn("MOX 3-heads: Softedge Automatic");
    returned = true;
  });
  for (int i = 0; i < 100000 && !returned.load(); ++i) {
    gTick += 100;
    std::this_thread::yield();
  }
  ui.join();
  EXPECT_EQ(renderer_->FPresetManager.EffectivePreset().AdaptersCount(), before);
  renderer_->UnlockDevice();
  SelectBuiltIn("MOX 3-heads: Softedge Automatic");
  EXPECT_EQ(renderer_->FPresetManager.EffectivePreset().AdaptersCount(), 3);
}

// The loop lays out the effective preset again after a selection or a heads-to-show
// change: the heads this machine shows, not those the operator edits.
TEST_F(RendererOutput, SelectionsAndHeadsToShowReachTheNextFramesLayout) {
  MakeOn(FakeEnvironment());
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_TRUE(FirstFrameDone());
  SelectBuiltIn("MOX 3-heads: Softedge Automatic");
  EXPECT_TRUE(renderer_->LayoutDirty());
  Frames(2);
  EXPECT_EQ(LaidOutHeads(), 3);

  auto& presets = renderer_->FPresetManager;
  presets.SetHeadsToShowCount(1);
  presets.SetHeadToShow(0, 2);
  Frames(2);
  EXPECT_EQ(presets.CurrentPreset().AdaptersCount(), 3);
  EXPECT_EQ(presets.EffectivePreset().AdaptersCount(), 1);
  EXPECT_EQ(LaidOutHeads(), 1);
}

// With the engine there the layout step runs on the effective preset: a 16:9 screen spreads the two heads of the
// automatic soft-edge preset to -1/6 and +1/6 with zoom 4/3, overlapping in one strip each.
TEST_F(RendererOutput, LayoutStepOfTheEffectivePresetOnASixteenNineScreen) {
  MakeOn(FakeEnvironment());
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_TRUE(FirstFrameDone());
  SelectTwoHeadsSixteenNine();
  Frames(2);
  renderer_->LockDevice(kRendererInfinite);
  const TOutputPreset& e = renderer_->FPresetManager.EffectivePreset();
  ASSERT_EQ(e.AdaptersCount(), 2);
  EXPECT_NEAR(e.Heads[0].Offset_ViewPlanePositionX, -1.0 / 6.0, 1e-6);
  EXPECT_NEAR(e.Heads[1].Offset_ViewPlanePositionX, 1.0 / 6.0, 1e-6);
  EXPECT_NEAR(e.Heads[1].Offset_ViewZoomX, 4.0 / 3.0, 1e-6);
  EXPECT_TRUE(e.GetHeadSoftedgeActive(0, seRight));
  EXPECT_TRUE(e.GetHeadSoftedgeActive(1, seLeft));
  EXPECT_FALSE(e.GetHeadSoftedgeActive(0, seLeft));
  EXPECT_EQ(renderer_->HeadLayout().HeadTargetCount, 2);
  renderer_->UnlockDevice();
}

// The global warp of a single output needs the back-buffer path. Without multisampling the
// device serves both ways: switching warp on or off keeps the device and its frames, the
// path follows at the next frame, and each frame then asks for the warp.
TEST_F(RendererOutput, GlobalWarpSwitchesTheBackbufferPathWithoutANewDevice) {
  MakeRenderer(FakeEnvironment());
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_TRUE(FirstFrameDone());
  EXPECT_FALSE(renderer_->UseHeadTextures.load());
  EXPECT_EQ(renderer_->HeadFrameConfigurations(0).Warp, nullptr);
  const int32_t inits = renderer_->InitCount();

  renderer_->FWarpManager.SetGlobalWarpEnabled(true);
  EXPECT_FALSE(renderer_->NeedsInit());
  EXPECT_EQ(log_.Count("Force Re-Init (Changed by global warp)"), 0);
  Frames(2);
  EXPECT_TRUE(renderer_->UseHeadTextures.load());
  EXPECT_EQ(renderer_->InitCount(), inits) << "no new device";
  renderer_->LockDevice(kRendererInfinite);
  EXPECT_NE(renderer_->HeadFrameConfigurations(0).Warp, nullptr);
  EXPECT_EQ(renderer_->HeadFrameConfigurations(0).Warp, renderer_->FWarpManager.GetFrameWarp(0));
  renderer_->UnlockDevice();

  renderer_->FWarpManager.SetGlobalWarpEnabled(false);
  Frames(2);
  EXPECT_FALSE(renderer_->UseHeadTextures.load());
  EXPECT_FALSE(renderer_->NeedsInit());
  EXPECT_EQ(renderer_->InitCount(), inits);
  EXPECT_EQ(log_.Count("Force Re-Init (Changed by global warp)"), 0);
}

// With multisampling the device itself differs: the switch still asks for a new one.
TEST_F(RendererOutput, GlobalWarpOnAMultisampledDeviceAsksForANewOne) {
  MakeRenderer(FakeEnvironment());
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_TRUE(FirstFrameDone());
  renderer_->FUsedMultisampleType = 4;
  renderer_->FWarpManager.SetGlobalWarpEnabled(true);
  EXPECT_TRUE(renderer_->NeedsInit());
  EXPECT_EQ(log_.Count("Force Re-Init (Changed by global warp)"), 1);
  renderer_->FUsedMultisampleType = 0;
}

// On Mesa: every head of every frame asks for its masks, the overlapping edges get the
// configuration the mask manager resolved, the others none.
TEST_F(RendererOutput, EachHeadAsksForTheMasksOfItsActiveEdgesOnMesa) {
  TRendererEnvironment env = FakeEnvironment();
  env.CreateDevice = [] { return platform::CreateEGLRenderDevice(); };
  MakeOn(std::move(env));
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_TRUE(FirstFrameDone());
  SelectTwoHeadsSixteenNine();
  Frames(2);
  renderer_->LockDevice(kRendererInfinite);
  auto& masks = renderer_->FSoftedgeManager;
  const auto& head0 = renderer_->HeadFrameConfigurations(0);
  const auto& head1 = renderer_->HeadFrameConfigurations(1);
  ASSERT_NE(head0.Masks[seRight], nullptr);
  EXPECT_EQ(head0.Masks[seRight], masks.GetHeadMask(0, seRight));
  ASSERT_NE(head1.Masks[seLeft], nullptr);
  EXPECT_EQ(head1.Masks[seLeft], masks.GetHeadMask(1, seLeft));
  for (int32_t e : {seLeft, seTop, seBottom}) EXPECT_EQ(head0.Masks[static_cast<size_t>(e)], nullptr) << e;
  for (int32_t e : {seRight, seTop, seBottom}) EXPECT_EQ(head1.Masks[static_cast<size_t>(e)], nullptr) << e;
  EXPECT_EQ(head0.Warp, nullptr);
  renderer_->UnlockDevice();
}

}  // namespace
}  // namespace renderer_test
