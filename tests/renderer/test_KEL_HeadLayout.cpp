/*
 * Checks the rectangles, texts and vertices that ComputeHeadLayout derives from the window size
 * and a multihead preset, and the size and filter chosen for head textures. A layout test fills an
 * input, often with a pointer to a preset, and reads the resulting THeadLayout. Without a preset
 * the window holds a single 4:3 head. A head area of 1024 x 768 is exactly 4:3, so it needs no
 * bars.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "renderer/KEL_HeadLayout.h"

namespace {

using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;

std::unique_ptr<TPreset> MakePreset(int32_t heads, int32_t lines, double headAspect) {
  auto ptr = std::make_unique<TPreset>();
  TPreset& p = *ptr;
  p.Heads.resize(static_cast<size_t>(heads));
  p.NumLines = lines;
  p.Aspectratio_Head = headAspect;
  p.Aspectratio_Screen = headAspect * heads;
  return ptr;
}

// The input keeps only the address of p, so the preset must outlive each ComputeHeadLayout call
// made with this input.
THeadLayoutInput MultiInput(const TKEL_MultiAdapterPresentationConfiguration_Preset& p, int32_t w, int32_t h) {
  THeadLayoutInput in;
  in.BackbufferWidth = in.ClientWidth = w;
  in.BackbufferHeight = in.ClientHeight = h;
  in.MultiheadActive = true;
  in.Fullscreen = true;
  in.Preset = &p;
  return in;
}

struct TArea {
  uint32_t X, Y, W, H;
};

struct TArrangementCase {
  const char* name;
  int32_t heads, lines, swapChains, width, height;
  bool fullscreen;
  int32_t columns, rows;
  std::vector<TArea> areas;
};

// Strips and grids, with one and two swap chains.
TEST(HeadLayout, HeadsAreArrangedInStripsAndGrids) {
  // Width and height are those of one swap chain. Four heads in a row on two chains of 2048 put
  // two heads of 1024 on each, and X starts again at 0 on the second. Five heads in two lines need
  // three columns, 3072 / 3 = 1024.
  const TArrangementCase cases[] = {
      {"three in a row", 3, 1, 1, 3072, 768, true, 3, 1, {{0, 0, 1024, 768}, {1024, 0, 1024, 768}, {2048, 0, 1024, 768}}},
      {"four in two lines, window", 4, 2, 1, 2048, 1536, false, 2, 2,
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}, {0, 768, 1024, 768}, {1024, 768, 1024, 768}}},
      {"five in two lines, no empty row", 5, 2, 1, 3072, 1536, false, 3, 2,
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}, {2048, 0, 1024, 768}, {0, 768, 1024, 768}, {1024, 768, 1024, 768}}},
      {"four in a row on two swap chains", 4, 1, 2, 2048, 768, true, 4, 1,
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}, {0, 0, 1024, 768}, {1024, 0, 1024, 768}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto preset = MakePreset(c.heads, c.lines, 4.0 / 3.0);
    THeadLayoutInput in = MultiInput(*preset, c.width, c.height);
    in.Fullscreen = c.fullscreen;
    in.SwapChainCount = c.swapChains;
    std::vector<std::string> log;
    in.WriteLogLine = [&](const std::string& line) { log.push_back(line); };
    THeadLayout l;
    ComputeHeadLayout(in, l);
    EXPECT_EQ(l.HeadTargetCount, c.heads);
    EXPECT_EQ(l.HeadColumns, c.columns);
    EXPECT_EQ(l.HeadRows, c.rows);
    ASSERT_EQ(l.HeadAreas.size(), c.areas.size());
    for (size_t i = 0; i < c.areas.size(); ++i) {
      EXPECT_EQ(l.HeadAreas[i].X, c.areas[i].X) << i;
      EXPECT_EQ(l.HeadAreas[i].Y, c.areas[i].Y) << i;
      EXPECT_EQ(l.HeadAreas[i].Width, c.areas[i].W) << i;
      EXPECT_EQ(l.HeadAreas[i].Height, c.areas[i].H) << i;
    }
    EXPECT_EQ(log.size(), c.areas.size());
    EXPECT_FALSE(l.Letterboxed);
    EXPECT_EQ(l.HeadLabels[0], "  Head: 1.3333:1");
  }
}

TEST(HeadLayout, NarrowHeadIsPillarBoxedCentredOrAnchored) {
  THeadLayoutInput single;
  single.BackbufferWidth = single.ClientWidth = 1920;
  single.BackbufferHeight = single.ClientHeight = 1080;
  THeadLayout l;
  ComputeHeadLayout(single, l);
  EXPECT_TRUE(l.Letterboxed);
  // The head is 1080 x 4/3 = 1440 pixels wide, and the 480 left over are split evenly: 480 / 2 =
  // 240.
  EXPECT_EQ(l.HeadViewports[0].X, 240u);
  EXPECT_EQ(l.HeadViewports[0].Width, 1440u);
  EXPECT_EQ(l.HeadViewports[0].Height, 1080u);
  EXPECT_EQ(l.AspectText, "Screen: 1.3333:1  Dev: 1.7778:1");

  auto preset = MakePreset(1, 1, 4.0 / 3.0);
  preset->Heads[0].ViewportAdjustment = 4 | 0x80;  // the high bit is no part of the anchor
  THeadLayoutInput anchored = MultiInput(*preset, 1920, 1080);
  // l still holds the centred result, so the call must overwrite it: anchor 4 moves the head from
  // X 240 to the left border.
  ComputeHeadLayout(anchored, l);
  EXPECT_TRUE(l.Letterboxed);
  EXPECT_EQ(l.HeadViewports[0].X, 0u);
  EXPECT_EQ(l.HeadViewports[0].Width, 1440u);
}

TEST(HeadLayout, MatchingAspectGivesOneValueText) {
  THeadLayoutInput in;
  in.BackbufferWidth = in.ClientWidth = 1024;
  in.BackbufferHeight = in.ClientHeight = 768;
  THeadLayout l;
  ComputeHeadLayout(in, l);
  EXPECT_EQ(l.AspectText, "1.3333:1");
  EXPECT_FALSE(l.Letterboxed);
  EXPECT_DOUBLE_EQ(l.ViewZoom, 1.0);
  EXPECT_EQ(l.HeadLabels[0], "");
}

TEST(HeadLayout, OutlineAndFillQuadCorners) {
  THeadLayoutInput in;
  in.BackbufferWidth = in.ClientWidth = 1024;
  in.BackbufferHeight = in.ClientHeight = 768;
  THeadLayout l;
  ComputeHeadLayout(in, l);
  const auto& o = l.HeadOutlines[0];
  // The outline runs along the outermost pixels inside the head, hence 1023 and 767, and its fifth
  // point repeats the first to close the line.
  const float outline[5][2] = {{0, 767}, {0, 0}, {1023, 0}, {1023, 767}, {0, 767}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(o[i].x, outline[i][0]) << i;
    EXPECT_FLOAT_EQ(o[i].y, outline[i][1]) << i;
    EXPECT_EQ(o[i].Diffuse, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(o[i].rhw, 0.5f);
  }
  const auto& f = l.HeadFillQuads[0];
  // The corners come in triangle-strip order: left bottom, left top, right bottom, right top. The
  // quad starts one pixel outside the head at the left and top.
  const float quad[4][2] = {{-1, 768}, {-1, -1}, {1024, 768}, {1024, -1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(f[i].x, quad[i][0]) << i;
    EXPECT_FLOAT_EQ(f[i].y, quad[i][1]) << i;
  }
  EXPECT_FLOAT_EQ(l.OutputOutline[2].x, 1023);
}

std::unique_ptr<TPreset> SoftedgePreset(float overlapX) {
  auto p = MakePreset(1, 1, 4.0 / 3.0);
  p->DrawSoftedgeMasks = true;
  p->SoftedgeOverlappingX = overlapX;
  p->Heads[0].SoftedgeActive[seRight] = true;
  return p;
}

TEST(HeadLayout, SoftedgeCentreEndsWhereTheRightStripBegins) {
  auto preset = SoftedgePreset(0.1f);
  THeadLayout l;
  ComputeHeadLayout(MultiInput(*preset, 1024, 768), l);
  const auto& c = l.HeadSoftedgeGeometry[0][seCenter];
  EXPECT_FLOAT_EQ(c[0].x, 0);  // left edge inactive: the centre reaches the viewport
  // Corners 2 and 3 are the right side. 1024 - 102.3 = 921.7, where 102.3 is a tenth of 1023, not
  // of 1024. The right strip must begin at the same x, or a gap would show.
  EXPECT_NEAR(c[2].x, 921.7, 1e-3);
  EXPECT_NEAR(c[3].x, 921.7, 1e-3);
  EXPECT_FLOAT_EQ(c[1].y, 0);
  EXPECT_FLOAT_EQ(c[0].y, 768);
  EXPECT_EQ(c[0].Diffuse, 0u);  // centre not active: transparent
  const auto& right = l.HeadSoftedgeGeometry[0][seRight];
  EXPECT_NEAR(right[0].x, 921.7, 1e-3);
  EXPECT_FLOAT_EQ(right[2].x, 1024);
  EXPECT_EQ(right[0].Diffuse, 0xFF000000u);
  EXPECT_FLOAT_EQ(right[0].v, 0);  // start at the inner border
  EXPECT_FLOAT_EQ(right[2].v, 1);  // end at the outer border
  const auto& line = l.HeadSoftedgeGuideLines[0][seRight];
  EXPECT_NEAR(line[0].x, 921.7, 1e-3);
  EXPECT_FLOAT_EQ(line[0].y, 766);
  EXPECT_EQ(line[0].Diffuse, 0xFFFFFFFFu);
}

TEST(HeadLayout, CorrectionGivesMaskCoordinates) {
  for (double w : {-0.2, 0.2}) {
    auto preset = SoftedgePreset(0.1f);
    preset->Heads[0].SoftedgeCorrection_Left = w;
    THeadLayout l;
    ComputeHeadLayout(MultiInput(*preset, 1024, 768), l);
    // A negative correction moves the start below 0 and keeps the end at 1; a positive one keeps
    // the start and moves the end to 1.2. The left edge is inactive in this preset, yet its
    // coordinates are still computed.
    EXPECT_NEAR(l.HeadSoftedgeStart[0][seLeft], w < 0 ? -0.2 : 0.0, 1e-12);
    EXPECT_NEAR(l.HeadSoftedgeEnd[0][seLeft], w < 0 ? 1.0 : 1.2, 1e-12);
  }
}

TEST(HeadLayout, OverlapsWiderThanTheHeadCollapseTheCentre) {
  // With 0.7 on both sides the centre would run backwards, from about 0.7 to 0.3 of the width. Its
  // four corners must then fall on one point, so that the quad covers nothing.
  auto preset = SoftedgePreset(0.7f);
  preset->Heads[0].SoftedgeActive[seLeft] = true;
  THeadLayout l;
  ComputeHeadLayout(MultiInput(*preset, 1024, 768), l);
  const auto& c = l.HeadSoftedgeGeometry[0][seCenter];
  for (int i = 1; i < 4; ++i) {
    EXPECT_FLOAT_EQ(c[i].x, c[0].x);
    EXPECT_FLOAT_EQ(c[i].y, c[0].y);
  }
}

TEST(HeadLayout, FlatWindowKeepsOnePixel) {
  for (auto [w, h] : {std::pair{0, 768}, std::pair{1024, 0}, std::pair{0, 0}}) {
    // Three heads share a width or height of 0, where an aspect quotient could become infinite or
    // NaN.
    auto preset = MakePreset(3, 1, 4.0 / 3.0);
    THeadLayoutInput in = MultiInput(*preset, w, h);
    in.ClientWidth = w;
    in.ClientHeight = h;
    in.UseHeadTextures = true;
    THeadLayout l;
    ComputeHeadLayout(in, l);
    for (const auto& vp : l.HeadViewports) {
      EXPECT_GE(vp.Width, 1u);
      EXPECT_GE(vp.Height, 1u);
    }
    EXPECT_TRUE(std::isfinite(l.ViewZoom));
    EXPECT_TRUE(std::isfinite(l.HeadAspects[0]));
  }
}

TEST(HeadLayout, HeadTexturesPutEveryHeadAtHeadZeroWithABorder) {
  auto preset = MakePreset(3, 1, 4.0 / 3.0);
  THeadLayoutInput in = MultiInput(*preset, 3072, 768);
  in.UseHeadTextures = true;
  THeadLayout l;
  ComputeHeadLayout(in, l);
  EXPECT_EQ(l.HeadTextureBorder, 1);
  // The border lies on both sides: 1024 + 2 x 1 = 1026 and 768 + 2 x 1 = 770. The heads do not
  // start at 0, 1024 and 2048 here but all at 1, just inside the border.
  EXPECT_EQ(l.HeadTextureViewport.Width, 1026u);
  EXPECT_EQ(l.HeadTextureViewport.Height, 770u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(l.HeadViewports[i].X, 1u);
    EXPECT_EQ(l.HeadViewports[i].Y, 1u);
  }
  EXPECT_FLOAT_EQ(l.HeadFillQuads[2][1].x, 0);  // 1 - 1: the fill quad follows its head
}

TEST(HeadTextures, SizeFollowsTheDeviceCaps) {
  // The wanted size is 1024 x 768 plus a border of 1 on each side, 1026 x 770. The first flag
  // rounds each side up to a power of two, the second cancels that, and the third makes the
  // texture square with the larger side, 2048. The last row shows the two limits cutting the size
  // down to 1024 x 512.
  struct {
    THeadTextureCaps caps;
    int32_t w, h;
  } cases[] = {
      {{}, 1026, 770},
      {{true, false, false, 8192, 8192}, 2048, 1024},
      {{true, true, false, 8192, 8192}, 1026, 770},
      {{true, false, true, 8192, 8192}, 2048, 2048},
      {{false, false, false, 1024, 512}, 1024, 512},
  };
  for (const auto& c : cases) {
    int32_t w = 0, h = 0;
    ComputeHeadTextureSize(1024, 768, 1, c.caps, w, h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
  EXPECT_EQ(ChooseStretchFilter(1024, 768, 1024, 768), TStretchFilter::None);
  EXPECT_EQ(ChooseStretchFilter(1026, 770, 1024, 768), TStretchFilter::Linear);
  EXPECT_EQ(ChooseStretchFilter(512, 768, 1024, 768), TStretchFilter::Linear);
}

}  // namespace
