// Warped and blended heads on Mesa's software renderer: the soft-edge ramps laid over the
// overlapping edges, a reset warp that changes nothing, picture points that land where the
// warp's maths puts them, and a device reset that frees every mesh and ramp.
#include <epoxy/gl.h>

#include <cmath>
#include <functional>
#include <utility>

#include "RendererTestSupport.h"
#include "output/OutputFakes.h"
#include "support/TempEnvironment.h"

namespace renderer_test {
namespace {

using TWarpPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;

struct TWarpMarker {
  float u, v;  // texture point of the head's picture
};

class WarpDrawing : public RendererFixture {
 protected:
  void SetUp() override {
    RendererFixture::SetUp();
    TRendererEnvironment env = FakeEnvironment();
    env.CreateDevice = [] { return platform::CreateEGLRenderDevice(); };
    MakeRenderer(std::move(env));
    window_.Width = 320;
    window_.Height = 90;
    renderer_->OnDrawObjects = [this](void*) { DrawPicture(); };
  }

  // The scene: white, a gradient, or black with red markers at texture points.
  void DrawPicture() {
    const THeadLayout& layout = renderer_->HeadLayout();
    const TKEL_Viewport vp = layout.HeadViewports[static_cast<size_t>(renderer_->CurrentViewportIndex)];
    auto fill = [](int32_t x, int32_t y, int32_t w, int32_t h, float r, float g, float b) {
      glScissor(x, y, w, h);
      glClearColor(r, g, b, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    };
    const int32_t X = static_cast<int32_t>(vp.X), Y = static_cast<int32_t>(vp.Y);
    const int32_t W = static_cast<int32_t>(vp.Width), H = static_cast<int32_t>(vp.Height);
    if (picture_ == 0) fill(X, Y, W, H, 1, 1, 1);
    if (picture_ == 1) {
      // Red across, green down, each over most of its range.
      for (int32_t x = 0; x < W; ++x) fill(X + x, Y, 1, H, 0.1f + 0.8f * x / W, 0, 0);
      glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE);
      for (int32_t y = 0; y < H; ++y) fill(X, Y + y, W, 1, 0, 0.1f + 0.8f * y / H, 0);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    if (picture_ == 2) {
      fill(X, Y, W, H, 0, 0, 0);
      // A 2 x 2 block centred on the texel point of each marker.
      const int32_t b = layout.HeadTextureBorder;
      const int32_t tw = W + 2 * b, th = H + 2 * b;
      for (const TWarpMarker& m : markers_) {
        const int32_t px = static_cast<int32_t>(std::lround(m.u * tw)) - b - 1;
        const int32_t py = static_cast<int32_t>(std::lround(m.v * th)) - b - 1;
        fill(X + px, Y + py, 2, 2, 1, 0, 0);
      }
    }
    glScissor(X, Y, W, H);
  }

  void TwoHeadsSixteenNine(bool warped, double correction = 0) {
    auto& presets = renderer_->FPresetManager;
    int32_t index = -1;
    ASSERT_TRUE(presets.FindPreset("MOX 2-heads: Softedge Automatic", index));
    SelectEditedPreset([&](TWarpPreset& p) {
      p.Assign(presets.GetPreset(index), true, false);
      p.Aspectratio_Screen = 16.0 / 9.0;
      p.SoftedgeCorrectionOffset = correction;
      for (auto& head : p.Heads) {
        head.WARP_Enabled = warped;
        head.WARP_Name = "flat";
      }
    });
    renderer_->FD3DMultihead = true;
    renderer_->FWindowedMultihead = true;
    // Head textures either way: the warp needs them, and the two frames compare alike.
    renderer_->FBackbufferTextureEnabled = true;
  }

  void Run() {
    ASSERT_TRUE(renderer_->Renderer_Initialize());
    ASSERT_TRUE(FirstFrameDone());
    Frames(2);
  }

  std::vector<uint8_t> Frame(int32_t& w, int32_t& h) {
    std::vector<uint8_t> rgba;
    EXPECT_TRUE(renderer_->ReadPresentedFrame(rgba, w, h));
    return rgba;
  }

  // Colour channels of two frames more than 2 levels apart; worst: the largest difference.
  static int FarChannels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int& worst) {
    int far = 0;
    worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      if (i % 4 == 3) continue;
      const int d = std::abs(int(a[i]) - int(b[i]));
      worst = std::max(worst, d);
      far += d > 2;
    }
    return far;
  }

  // The opacity the ramp texture gives at ramp coordinate t (linear between row centres).
  static double Opacity(const uint8_t (&rows)[kMaskRampRows], double t) {
    const double r = std::clamp(t * kMaskRampRows - 0.5, 0.0, kMaskRampRows - 1.0);
    const int32_t r0 = static_cast<int32_t>(std::floor(r));
    const int32_t r1 = std::min(r0 + 1, kMaskRampRows - 1);
    return (rows[r0] + (rows[r1] - rows[r0]) * (r - r0)) / 255.0;
  }

  TTempEnvironment environment_;
  TPresetFolders folders_{environment_.Root()};
  int picture_ = 0;
  std::vector<TWarpMarker> markers_;
};

TEST_F(WarpDrawing, OverlappingEdgesDarkenByTheRampAndAddUpToWhite) {
  TwoHeadsSixteenNine(false);
  Run();
  int32_t w = 0, h = 0;
  const auto rgba = Frame(w, h);
  ASSERT_EQ(w, 320);
  const THeadLayout& layout = renderer_->HeadLayout();
  TKEL_SoftedgeMaskConfiguration* mask = renderer_->FSoftedgeManager.GetHeadMask(0, seRight);
  ASSERT_NE(mask, nullptr);
  uint8_t rows[kMaskRampRows];
  mask->BuildRamp(rows);
  const int32_t y = 45;
  auto red = [&](int32_t x) { return static_cast<int>(rgba[(static_cast<size_t>(y) * w + x) * 4]); };
  // Head 0's right band: the ramp coordinate runs from its start at the inner x to its end
  // at the outer x (pixel centres on integers).
  const TKEL_Quad& band = layout.HeadSoftedgeGeometry[0][seRight];
  const double x0 = band[0].x, x1 = band[2].x, v0 = band[0].v, v1 = band[2].v;
  ASSERT_GT(x1 - x0, 10);
  int checked = 0;
  for (int32_t x = static_cast<int32_t>(std::ceil(x0)); x <= static_cast<int32_t>(x1) && x < 160; ++x) {
    const double t = v0 + (v1 - v0) * (x - x0) / (x1 - x0);
    EXPECT_NEAR(red(x), 255 * (1 - Opacity(rows, t)), 2) << x;
    ++checked;
  }
  EXPECT_GT(checked, 10);
  // Outside the bands the picture is untouched; in the overlap each picture point is shown
  // by both heads, whose light adds up to the picture's.
  EXPECT_EQ(red(50), 255);
  EXPECT_EQ(red(270), 255);
  const TKEL_Quad& left = layout.HeadSoftedgeGeometry[1][seLeft];
  const int32_t width0 = static_cast<int32_t>(std::lround(x1 - x0));
  ASSERT_NEAR(left[2].x - left[0].x, x1 - x0, 1.0);
  for (int32_t i = 1; i < width0; i += 3) {
    const int32_t a = static_cast<int32_t>(std::lround(x0)) + i;
    const int32_t b = static_cast<int32_t>(std::lround(left[0].x)) + i;
    EXPECT_NEAR(red(a) + red(b), 255, 3) << i;
  }
}

TEST_F(WarpDrawing, EdgeCorrectionMovesTheRampAlongTheBand) {
  struct {
    double correction;
    double blackFrom, untouchedTo;  // fractions of the band from its inner boundary
  } const cases[] = {{0.5, 0.7, -1}, {-0.5, 2, 0.3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.correction);
    TwoHeadsSixteenNine(false, c.correction);
    Run();
    ASSERT_EQ(renderer_->HeadLayout().HeadSoftedgeEnd[0][seRight], c.correction > 0 ? 1 + c.correction : 1.0);
    int32_t w = 0, h = 0;
    const auto rgba = Frame(w, h);
    const TKEL_Quad& band = renderer_->HeadLayout().HeadSoftedgeGeometry[0][seRight];
    const double x0 = band[0].x, x1 = band[2].x;
    int blacks = 0, untouched = 0;
    for (int32_t x = static_cast<int32_t>(std::ceil(x0)); x < static_cast<int32_t>(x1) && x < 160; ++x) {
      const double f = (x - x0) / (x1 - x0);
      const int red = rgba[(45u * w + x) * 4];
      if (f > c.blackFrom) blacks += red == 0 ? 1 : -1000;
      if (f < c.untouchedTo) untouched += red == 255 ? 1 : -1000;
    }
    EXPECT_GT(blacks + untouched, 10);
  }
}

TEST_F(WarpDrawing, ResetWarpShowsThePictureAsWithoutWarp) {
  picture_ = 1;
  TwoHeadsSixteenNine(false);
  Run();
  int32_t w = 0, h = 0;
  const auto plain = Frame(w, h);
  ASSERT_FALSE(renderer_->FWarpManager.IsWarpEnabled(-1));
  TwoHeadsSixteenNine(true);
  ASSERT_TRUE(renderer_->FWarpManager.IsWarpEnabled(0));
  Run();
  ASSERT_NE(renderer_->HeadFrameConfigurations(0).Warp, nullptr);
  ASSERT_GE(renderer_->FWarpMeshes.RecordCount(), 2u);
  const auto warped = Frame(w, h);
  ASSERT_EQ(warped.size(), plain.size());
  int worst = 0;
  EXPECT_EQ(FarChannels(plain, warped, worst), 0) << "largest difference " << worst;
}

// The overlay layer lies over a warped head by its own opacity: where it holds nothing the
// picture shows unchanged.
TEST_F(WarpDrawing, OverlayLayerOverAWarpedHeadKeepsThePicture) {
  TwoHeadsSixteenNine(true);
  renderer_->InfoOverlayEnabled = true;
  Run();
  int32_t w = 0, h = 0;
  const auto rgba = Frame(w, h);
  auto at = [&](int32_t x, int32_t y) { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; };
  for (const auto& [x, y] : {std::pair{60, 70}, std::pair{270, 70}})
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(x, y)[c], 255, 2) << x << ", " << y;
  // The info block's outlined text is there, in the first head's picture.
  int dark = 0;
  for (int32_t y = 3; y < 30; ++y)
    for (int32_t x = 42; x < 140; ++x) dark += at(x, y)[0] < 60;
  EXPECT_GT(dark, 20);
}

TEST_F(WarpDrawing, ViewChangeRewritesOnlyTheSoftedgeCoordinates) {
  TwoHeadsSixteenNine(true);
  Run();
  platform::IRenderDevice* device = renderer_->GetDevice();
  ASSERT_NE(device, nullptr);
  auto uploaded = [&](const TKEL_WarpMeshRecord& rec) {
    std::vector<TKEL_WarpVertex> v(rec.Vertices.size());
    EXPECT_TRUE(device->MakeCurrent());
    glBindBuffer(GL_ARRAY_BUFFER, rec.VertexBuffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(v.size() * sizeof(TKEL_WarpVertex)), v.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return v;
  };
  renderer_->LockDevice(kRendererInfinite);
  TKEL_WarpConfiguration* warp = renderer_->HeadFrameConfigurations(0).Warp;
  ASSERT_NE(warp, nullptr);
  const TKEL_WarpMeshRecord* rec = renderer_->FWarpMeshes.Find(warp->Serial(), 0, false);
  ASSERT_NE(rec, nullptr);
  const int32_t uploads = rec->Uploads, softedgeUploads = rec->SoftedgeUploads;
  const auto before = uploaded(*rec);
  ASSERT_EQ(before.size(), 41u * 41u);
  // The corner moves, but only a view value says so.
  warp->GetTopLeft().Position = {-0.4f, 0.45f, 0};
  warp->SetWarpPanX(0.01f);
  renderer_->UnlockDevice();
  Frames(1);
  renderer_->LockDevice(kRendererInfinite);
  EXPECT_EQ(rec->Uploads, uploads);
  EXPECT_GT(rec->SoftedgeUploads, softedgeUploads);
  const auto after = uploaded(*rec);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); i += 7) {
    EXPECT_EQ(after[i].Position.x, before[i].Position.x) << i;
    EXPECT_EQ(after[i].Position.y, before[i].Position.y) << i;
    EXPECT_EQ(after[i].Tex[1][1], rec->Vertices[i].Tex[1][1]) << i;
  }
  // A surface change rebuilds the whole mesh from the moved corner.
  warp->Invalidate(true);
  renderer_->UnlockDevice();
  Frames(1);
  renderer_->LockDevice(kRendererInfinite);
  EXPECT_EQ(rec->Uploads, uploads + 1);
  const TKEL_WarpVertex corner = uploaded(*rec)[0];
  EXPECT_NEAR(corner.Position.x, -0.4f, 0.02f);  // the one-pixel border makes up the rest
  EXPECT_NEAR(corner.Position.y, 0.45f, 0.02f);
  renderer_->UnlockDevice();
}

// The depth switch takes effect at the next frame without a rebuild; the depth surface is
// cleared to 1.0 first, so a flat warp shows as without it.
TEST_F(WarpDrawing, TheDepthSwitchTakesEffectAtTheNextFrameAndKeepsAFlatPicture) {
  picture_ = 1;
  TwoHeadsSixteenNine(true);
  Run();
  int32_t w = 0, h = 0;
  const auto plain = Frame(w, h);
  renderer_->LockDevice(kRendererInfinite);
  TKEL_WarpConfiguration* warp = renderer_->HeadFrameConfigurations(0).Warp;
  ASSERT_NE(warp, nullptr);
  const TKEL_WarpMeshRecord* rec = renderer_->FWarpMeshes.Find(warp->Serial(), 0, false);
  ASSERT_NE(rec, nullptr);
  const int32_t uploads = rec->Uploads;
  EXPECT_FALSE(rec->UseDepthBuffer);
  warp->SetUseDepthBuffer(true);
  renderer_->UnlockDevice();
  Frames(2);
  renderer_->LockDevice(kRendererInfinite);
  EXPECT_TRUE(rec->UseDepthBuffer);
  EXPECT_EQ(rec->Uploads, uploads) << "no rebuild for the switch";
  renderer_->UnlockDevice();
  const auto deep = Frame(w, h);
  ASSERT_EQ(deep.size(), plain.size());
  int worst = 0;
  EXPECT_EQ(FarChannels(plain, deep, worst), 0) << "largest difference " << worst;
}

TEST_F(WarpDrawing, AnOutputMeshRebuildClearsTheWholeTargetForTenFrames) {
  TwoHeadsSixteenNine(true);
  Run();
  Frames(10);
  EXPECT_EQ(renderer_->FFullClearFrameCount.load(), 0);
  renderer_->LockDevice(kRendererInfinite);
  ASSERT_NE(renderer_->HeadFrameConfigurations(0).Warp, nullptr);
  renderer_->HeadFrameConfigurations(0).Warp->Invalidate(true);
  renderer_->UnlockDevice();
  Frames(1);
  EXPECT_EQ(renderer_->FFullClearFrameCount.load(), TKEL_D3D_Renderer::kFullClearFramesAfterMeshRebuild);
  Frames(3);
  EXPECT_EQ(renderer_->FFullClearFrameCount.load(), TKEL_D3D_Renderer::kFullClearFramesAfterMeshRebuild - 3);
  renderer_->LockDevice(kRendererInfinite);
  renderer_->HeadFrameConfigurations(0).Warp->SetWarpPanX(0.01f);  // a view change rebuilds nothing
  renderer_->UnlockDevice();
  Frames(1);
  EXPECT_EQ(renderer_->FFullClearFrameCount.load(), TKEL_D3D_Renderer::kFullClearFramesAfterMeshRebuild - 4);
}

TEST_F(WarpDrawing, DeviceResetFreesEveryMeshAndRamp) {
  TwoHeadsSixteenNine(true);
  Run();
  auto& masks = renderer_->FSoftedgeManager;
  renderer_->LockDevice(kRendererInfinite);
  EXPECT_GE(renderer_->FWarpMeshes.RecordCount(), 2u);
  EXPECT_GE(renderer_->FWarpMeshes.LiveNames(), 7);  // two meshes of three names, the program
  EXPECT_NE(masks.GetHeadMask(0, seRight)->MaskTexture, 0u);
  EXPECT_NE(masks.GetHeadMask(1, seLeft)->MaskTexture, 0u);
  renderer_->UnlockDevice();
  renderer_->Renderer_Reset(true, false, false);
  EXPECT_EQ(renderer_->FWarpMeshes.RecordCount(), 0u);
  EXPECT_EQ(renderer_->FWarpMeshes.LiveNames(), 0);
  EXPECT_EQ(masks.GetHeadMask(0, seRight)->MaskTexture, 0u);
  EXPECT_EQ(masks.GetHeadMask(1, seLeft)->MaskTexture, 0u);
  // The next device makes them again.
  Run();
  EXPECT_GE(renderer_->FWarpMeshes.RecordCount(), 2u);
  EXPECT_NE(masks.GetHeadMask(0, seRight)->MaskTexture, 0u);
}

// Single output through the global warp: red markers at picture points land where the
// warp's maths puts them.
// Warp switched on while the output runs: the device goes on, and the next frames are
// warped, never blank.
TEST_F(WarpDrawing, AWarpSwitchedOnWhileRunningWarpsTheNextFramesOnTheSameDevice) {
  window_.Width = 200;
  window_.Height = 150;
  picture_ = 1;
  Run();
  ASSERT_FALSE(renderer_->UseHeadTextures.load());
  const int32_t inits = renderer_->InitCount();
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> before = Frame(w, h);
  renderer_->LockDevice(kRendererInfinite);
  TKEL_WarpConfiguration* warp = renderer_->FWarpManager.GetWarpConfiguration(renderer_->FWarpManager.GlobalWarpName());
  if (warp) {
    warp->SetKeyStoneX(9);
    warp->SetWarpZoom(0.85f);
  }
  renderer_->UnlockDevice();
  ASSERT_NE(warp, nullptr);
  renderer_->FWarpManager.SetGlobalWarpEnabled(true);
  Frames(3);
  EXPECT_EQ(renderer_->InitCount(), inits) << "no new device";
  EXPECT_TRUE(renderer_->UseHeadTextures.load());
  EXPECT_EQ(renderer_->HeadFrameConfigurations(0).Warp, warp);
  const std::vector<uint8_t> after = Frame(w, h);
  int worst = 0;
  EXPECT_GT(FarChannels(before, after, worst), 100) << "the frame is warped";
  size_t lit = 0;
  for (size_t i = 0; i + 3 < after.size(); i += 4) lit += after[i] > 20;
  EXPECT_GT(lit, after.size() / 4 / 2) << "the picture is still there";
}

TEST_F(WarpDrawing, PicturePointsLandWhereTheWarpPutsThem) {
  window_.Width = 200;
  window_.Height = 150;
  picture_ = 2;
  markers_ = {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.1f, 0.9f}, {0.9f, 0.9f}, {0.5f, 0.5f}, {0.5f, 0.04f}};
  renderer_->FWarpManager.SetGlobalWarpEnabled(true);
  struct TCase {
    const char* name;
    std::function<void(TKEL_WarpConfiguration&)> shape;
  } const cases[] = {
      {"keystone", [](TKEL_WarpConfiguration& w) {
         w.SetKeyStoneX(9);
         w.SetKeyStoneY(-6);
         w.SetKeyStoneZ(4);
         w.SetWarpZoom(0.85f);
         w.SetWarpPanX(0.04f);
       }},
      {"line and inner point", [](TKEL_WarpConfiguration& w) {
         TKEL_WarpPoint& p = w.Points().InsertAfter(w.GetTopLeft(), kWarpLinePointType);
         p.SourceFactor = 0.5f;
         p.Position = {0.05f, 0.58f, 0};
         p.CVPrev = p.CVNext = {1, 0, 0};
         TKEL_WarpPoint& q = w.Points().AppendInner(kWarpInnerPointType);
         q.CalcType = 1;
         q.SourcePosition = {0.5f, 0.5f, 0};
         q.Position = {0.56f, 0.45f, 0};
         q.LeftAncor = q.TopAncor = 0.2f;
         q.RightAncor = q.BottomAncor = 0.8f;
         w.Invalidate(true);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    renderer_->LockDevice(kRendererInfinite);
    TKEL_WarpConfiguration* warp = renderer_->FWarpManager.GetWarpConfiguration(renderer_->FWarpManager.GlobalWarpName());
    ASSERT_NE(warp, nullptr);
    warp->ResetPoints();
    c.shape(*warp);
    renderer_->UnlockDevice();
    Run();
    ASSERT_EQ(renderer_->HeadFrameConfigurations(0).Warp, warp);
    int32_t w = 0, h = 0;
    const auto rgba = Frame(w, h);
    const THeadLayout& layout = renderer_->HeadLayout();
    const TKEL_Viewport vp = layout.HeadAreasUnfitted[0];
    const int32_t b = layout.HeadTextureBorder;
    const int32_t tw = static_cast<int32_t>(layout.HeadViewports[0].Width) + 2 * b;
    const int32_t th = static_cast<int32_t>(layout.HeadViewports[0].Height) + 2 * b;
    TKEL_WarpTransforms t;
    ComputeWarpOutputTransforms(*warp, t);
    float moved = 0;  // the warp really moves them
    for (const TWarpMarker& m : markers_) {
      const float u = std::round(m.u * tw) / tw, v = std::round(m.v * th) / th;
      TKEL_WarpVertex vx;
      warp->ComputeVertex(vx, false, nullptr, v, u, {b, static_cast<int32_t>(vp.Width), static_cast<int32_t>(vp.Height)});
      float ex = 0, ey = 0;
      ProjectWarpPoint(t, vx.Position, vp, ex, ey);
      moved = std::max(moved, std::fabs(ex - (vp.X + u * vp.Width)) + std::fabs(ey - (vp.Y + v * vp.Height)));
      double sum = 0, sx = 0, sy = 0;
      for (int32_t y = std::max(0, int32_t(ey) - 6); y <= std::min(h - 1, int32_t(ey) + 6); ++y)
        for (int32_t x = std::max(0, int32_t(ex) - 6); x <= std::min(w - 1, int32_t(ex) + 6); ++x) {
          const double r = rgba[(static_cast<size_t>(y) * w + x) * 4];
          sum += r;
          sx += r * x;
          sy += r * y;
        }
      ASSERT_GT(sum, 100) << "no marker near " << ex << ", " << ey;
      EXPECT_NEAR(sx / sum, ex, 1.0) << m.u << ", " << m.v;
      EXPECT_NEAR(sy / sum, ey, 1.0) << m.u << ", " << m.v;
    }
    EXPECT_GT(moved, 4.0f);
  }
}

}  // namespace
}  // namespace renderer_test
