// The layout of a preset's heads: the worked values and edge cases as one table, then the
// rules that are not numbers (modes, updates, received presets).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "OutputFakes.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"

namespace {

using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;
using TManager = TKEL_MultiAdapterPresentationConfiguration_Preset_Manager;
// The ratio of one head in nearly every case below. A row of n such heads has a combined ratio of
// n * 4/3, which is why 8/3 turns up for two heads and why a screen of 8:3 fits two heads without
// overlap.
constexpr double kRecalcAR43 = 4.0 / 3.0;

class PresetRecalculate : public ::testing::Test {
 protected:
  void SetUp() override {
    renderer_.screenAspect = 16.0 / 9.0;
    manager_ = std::make_unique<TManager>(&renderer_);
  }
  // A preset of this manager with the given layout inputs, recalculated once.
  std::unique_ptr<TPreset> Make(int32_t heads, int32_t lines, uint8_t mode, double screen, float aox = 1,
                                float aoy = 0) {
    auto p = std::make_unique<TPreset>(manager_.get());
    // The update is opened before the first setter and closed after the last input is in place, so
    // the layout is computed once from a complete set of inputs and not from a half-filled preset.
    p->BeginEndUpdate(true);
    p->SetHeadCount(heads);
    p->NumLines = lines;
    p->Mode = mode;
    p->Aspectratio_Head = kRecalcAR43;
    p->Aspectratio_Screen = screen;
    p->AutoOffset_ViewPlanePositionX = aox;
    p->AutoOffset_ViewPlanePositionY = aoy;
    p->DrawSoftedgeMasks = true;
    // The renderer gets the same ratio as the preset, so the result does not depend on which of
    // the two the layout reads. It has to be set before the update closes, because that call
    // recalculates.
    renderer_.screenAspect = screen;
    p->BeginEndUpdate(false);
    return p;
  }

  // Declared before the manager that holds a pointer to it. Members are destroyed in reverse
  // order, so the renderer outlives the manager.
  TFakeOutputRenderer renderer_;
  std::unique_ptr<TManager> manager_;
};

// One row of the layout table: the inputs, then the expected results. An optional left as {} is
// not checked, so a row states only what it is about. The positions are x and y pairs in head
// order, and the After fields are the preset's own offsets once the layout has overwritten them.
struct TLayoutCase {
  const char* name;
  int32_t heads, lines;
  uint8_t mode;
  double screen;
  float aox, aoy;
  std::vector<std::pair<double, double>> positions;  // empty: not checked
  std::optional<double> zoom, rar, aoxAfter, aoyAfter, cf;
};

TEST_F(PresetRecalculate, LayoutTable) {
  // Two 4:3 heads on 16:9 have a zoom of (16/9) / (4/3) = 4/3, so each covers 3/4 of the screen's
  // width. Their centres then lie 1/8 of the screen either side of the middle, which is 1/6 of a
  // head width. The distance between them, 1/3, is the expected AOX.
  const double t = 1.0 / 6.0;
  // In the grid rows with AOX 1.5, two columns span 2.5 head widths, or 10/3 head heights. At 8:3
  // that leaves a height of 1.25 heads, so AOY becomes 0.25 and the two lines sit at -0.125 and
  // 0.125. With AOX 1 the span is two heads, the height exactly one, and AOY 0. Columns are
  // rounded up: three heads on two lines make two columns.
  const std::vector<TLayoutCase> cases = {
      {"two heads 16:9", 2, 1, 1, 16.0 / 9.0, 1, 0, {{-t, 0}, {t, 0}}, 4.0 / 3.0, 8.0 / 3.0, 1.0 / 3.0, 0, 1.0},
      {"two heads 8:3", 2, 1, 1, 8.0 / 3.0, 1, 0, {{-0.5, 0}, {0.5, 0}}, 2.0, 8.0 / 3.0, 1, 0, 1.0},
      {"two heads 4:1 corrects", 2, 1, 1, 4.0, 1, 0, {{-0.5, 0}, {0.5, 0}}, 3.0, 8.0 / 3.0, 1, 0, 1.5},
      {"two heads 16:9 inverse", 2, 1, 2, 16.0 / 9.0, 1, 0, {{t, 0}, {-t, 0}}, 4.0 / 3.0, 8.0 / 3.0, {}, {}, {}},
      {"two heads on two lines are a row", 2, 2, 1, 8.0 / 3.0, 1, 0, {{-0.5, 0}, {0.5, 0}}, {}, 8.0 / 3.0, {}, {}, {}},
      {"three heads on two lines are a grid", 3, 2, 1, 8.0 / 3.0, 1, 0, {}, {}, 2 * kRecalcAR43 / 2, {}, {}, {}},
      {"four heads grid AOX 1", 4, 2, 1, 8.0 / 3.0, 1, 0, {{-0.5, 0}, {0.5, 0}, {-0.5, 0}, {0.5, 0}}, {}, {}, 1, 0, {}},
      {"four heads grid AOX 1.5", 4, 2, 1, 8.0 / 3.0, 1.5f, 0, {{-0.75, -0.125}, {0.75, -0.125}, {-0.75, 0.125}, {0.75, 0.125}},
       {}, {}, 1.5, 0.25, {}},
      {"four heads grid inverse mirrors columns only", 4, 2, 2, 8.0 / 3.0, 1.5f, 0,
       {{0.75, -0.125}, {-0.75, -0.125}, {0.75, 0.125}, {-0.75, 0.125}}, {}, {}, 1.5, 0.25, {}},
      {"six heads three lines 4:3", 6, 3, 1, kRecalcAR43, 1, 0, {}, {}, 2 * kRecalcAR43 / 3, 1, {}, {}},
      {"one column of two heads", 2, 1, 1, 2.0 / 3.0, 1, 0, {{0, -0.5}, {0, 0.5}}, 1.0, kRecalcAR43 / 2, {}, 1, {}},
      {"one column inverse", 2, 1, 2, 2.0 / 3.0, 1, 0, {{0, 0.5}, {0, -0.5}}, 1.0, {}, {}, {}, {}},
      {"one head 16:9", 1, 1, 1, 16.0 / 9.0, 1, 0, {{0, 0}}, 4.0 / 3.0, kRecalcAR43, 0, {}, 4.0 / 3.0},
  };
  for (const TLayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = Make(c.heads, c.lines, c.mode, c.screen, c.aox, c.aoy);
    // Fatal, because the loop below indexes Heads by the expected positions and would read past
    // the end if heads were missing.
    ASSERT_EQ(p->AdaptersCount(), c.heads);
    for (size_t i = 0; i < c.positions.size(); ++i) {
      EXPECT_NEAR(p->Heads[i].Offset_ViewPlanePositionX, c.positions[i].first, 1e-6) << "head " << i;
      EXPECT_NEAR(p->Heads[i].Offset_ViewPlanePositionY, c.positions[i].second, 1e-6) << "head " << i;
    }
    if (c.zoom)
      for (const auto& h : p->Heads) {
        EXPECT_NEAR(h.Offset_ViewZoomX, *c.zoom, 1e-6);
        EXPECT_NEAR(h.Offset_ViewZoomY, *c.zoom, 1e-6);
      }
    // The ratios are held to 1e-9, finer than a float32 can store 4/3 or 8/3, while positions,
    // zooms and offsets are float32 fields and get 1e-6.
    if (c.rar) {
      EXPECT_NEAR(p->ResultingAspectRatio, *c.rar, 1e-9);
    }
    if (c.aoxAfter) {
      EXPECT_NEAR(p->AutoOffset_ViewPlanePositionX, *c.aoxAfter, 1e-6);
    }
    if (c.aoyAfter) {
      EXPECT_NEAR(p->AutoOffset_ViewPlanePositionY, *c.aoyAfter, 1e-6);
    }
    if (c.cf) {
      EXPECT_NEAR(p->Aspectratio_CorrectionFactor, *c.cf, 1e-9);
    }
  }
}

// AOX is a float32 field: what Recalculate stores is the rounded third, and the head
// positions are computed from it.
TEST_F(PresetRecalculate, AutoOffsetsAreRoundedToFloat32) {
  auto p = Make(2, 1, 1, 16.0 / 9.0);
  // Compared exactly: a third kept as a double differs from the rounded one by about 1e-8, which
  // the table's tolerance of 1e-6 would let pass.
  EXPECT_EQ(p->AutoOffset_ViewPlanePositionX, static_cast<float>(1.0 / 3.0));
  EXPECT_EQ(p->Heads[1].Offset_ViewPlanePositionX,
            static_cast<float>(static_cast<float>(1.0 / 3.0) - 1.0 / 6.0));
}

// The head ratio is held to 0.01 to 100 and the screen ratio to 0.01 to 100000. Each row pushes
// one of them out of its range and leaves the other at 4:3, which must come through unchanged.
TEST_F(PresetRecalculate, AspectRatiosAreClamped) {
  struct TClamp {
    double head, screen, headAfter, screenAfter;
  } cases[] = {{0, kRecalcAR43, 0.01, kRecalcAR43},
               {250, kRecalcAR43, 100, kRecalcAR43},
               {kRecalcAR43, 0, kRecalcAR43, 0.01},
               {kRecalcAR43, 1e6, kRecalcAR43, 100000}};
  for (const TClamp& c : cases) {
    TPreset p(manager_.get());
    p.Mode = 3;  // no positions: the clamps alone
    p.Aspectratio_Head = c.head;
    p.Aspectratio_Screen = c.screen;
    p.Recalculate();
    EXPECT_DOUBLE_EQ(p.Aspectratio_Head, c.headAfter);
    EXPECT_DOUBLE_EQ(p.Aspectratio_Screen, c.screenAfter);
  }
}

TEST_F(PresetRecalculate, SoftEdgesOfARowAndAHardEdge) {
  auto soft = Make(2, 1, 1, 16.0 / 9.0);
  // The overlap is what the distance between neighbours leaves of a head: 1 - 1/3 = 2/3.
  EXPECT_NEAR(soft->SoftedgeOverlappingX, 2.0 / 3.0, 1e-6);
  // Index 0 is the flag for the head as a whole, 1 the edge towards a left neighbour and 2 the
  // edge towards a right one. Head 0 stands left, so only its edge 2 blends, and head 1 mirrors it
  // with edge 1.
  const bool head0[5] = {true, false, true, false, false}, head1[5] = {true, true, false, false, false};
  for (int e = 0; e < 5; ++e) {
    EXPECT_EQ(soft->Heads[0].SoftedgeActive[e], head0[e]) << e;
    EXPECT_EQ(soft->Heads[1].SoftedgeActive[e], head1[e]) << e;
  }
  auto inverse = Make(2, 1, 2, 16.0 / 9.0);
  // Mode 2 swaps the places of the heads, so the soft edge has to move with them: head 0 now
  // stands on the right and blends at its left edge.
  EXPECT_TRUE(inverse->Heads[0].SoftedgeActive[1]);
  EXPECT_TRUE(inverse->Heads[1].SoftedgeActive[2]);
  auto hard = Make(2, 1, 1, 8.0 / 3.0);
  // At 8:3 the heads sit a full width apart, 1 - 1 = 0, and with nothing to blend even flag 0
  // stays off.
  EXPECT_EQ(hard->SoftedgeOverlappingX, 0.0f);
  for (const auto& h : hard->Heads)
    for (bool a : h.SoftedgeActive) EXPECT_FALSE(a);
}

// The operator's areas count only where the overlap lies strictly between 0 and 1.
TEST_F(PresetRecalculate, ManualAreasNeedAnOverlapInsideTheHead) {
  // Both ends of the range are tried along with a value inside it, since 0 and 1 themselves must
  // already switch the edges off.
  for (float overlap : {0.0f, 1.0f, 0.25f}) {
    TPreset p(nullptr);
    p.DrawSoftedgeMasks = true;
    p.Automatic_SoftedgeMaskCalculation = false;
    p.SoftedgeOverlappingX = p.SoftedgeOverlappingY = overlap;
    auto& h = p.Heads[0];
    h.Resulting_SoftedgeArea_Center = h.Resulting_SoftedgeArea_Left = h.Resulting_SoftedgeArea_Top = true;
    p.Recalculate();
    const bool inside = overlap == 0.25f;
    // The centre area does not depend on the overlap and is on in all three rounds.
    EXPECT_TRUE(h.SoftedgeActive[0]);
    EXPECT_EQ(h.SoftedgeActive[1], inside) << overlap;
    EXPECT_EQ(h.SoftedgeActive[3], inside) << overlap;
    // The right area was never asked for, so it must stay off even with a usable overlap.
    EXPECT_FALSE(h.SoftedgeActive[2]);
  }
}

TEST_F(PresetRecalculate, ManualModeKeepsTheOperatorsLayout) {
  auto p = std::make_unique<TPreset>(manager_.get());
  p->BeginEndUpdate(true);
  p->SetHeadCount(5);
  p->NumLines = 2;
  p->Mode = 0;
  p->Aspectratio_Head = kRecalcAR43;
  for (int i = 0; i < 5; ++i) {
    p->Heads[static_cast<size_t>(i)].Offset_ViewPlanePositionX = 0.1f * static_cast<float>(i);
    p->Heads[static_cast<size_t>(i)].Offset_ViewZoomX = 2.0f;
  }
  p->BeginEndUpdate(false);
  // Mode 0 also clears the automatic switches, so that no later step can overwrite what the
  // operator placed.
  EXPECT_FALSE(p->FitAspectRatioCF);
  EXPECT_FALSE(p->Fit_Automatic_ViewPlanePosition);
  EXPECT_FALSE(p->Automatic_SoftedgeMaskCalculation);
  // The combined ratio is still computed in manual mode: five heads on two lines need three
  // columns, so 3 * (4/3) / 2 = 2.
  EXPECT_NEAR(p->ResultingAspectRatio, 3 * kRecalcAR43 / 2, 1e-12);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(p->Heads[static_cast<size_t>(i)].Offset_ViewPlanePositionX, 0.1f * static_cast<float>(i));
    EXPECT_FLOAT_EQ(p->Heads[static_cast<size_t>(i)].Offset_ViewZoomX, 2.0f);
  }
}

// Mode 3 and a preset without a renderer keep positions and RAR, yet still get their
// soft-edge flags and automatic steps (with one column).
TEST_F(PresetRecalculate, WithoutLayoutStepTheLaterStepsStillRun) {
  for (bool withManager : {true, false}) {
    SCOPED_TRACE(withManager);
    TPreset p(withManager ? manager_.get() : nullptr);
    p.BeginEndUpdate(true);
    p.SetHeadCount(3);
    // Two ways to miss the layout step: mode 3 with a renderer at hand, or mode 1, which would lay
    // the heads out but has no manager to ask.
    p.Mode = withManager ? 3 : 1;
    p.NumLines = 1;
    p.DrawSoftedgeMasks = true;
    p.AutoOffset_ViewPlanePositionX = 0.75f;
    p.Heads[1].Offset_ViewPlanePositionX = 0.75f;
    p.Automatic_Zoom = true;
    p.AutoOffset_ZoomX = 0.5f;
    // A marker value: it survives only if nothing computes the ratio.
    p.ResultingAspectRatio = 7;
    p.BeginEndUpdate(false);
    EXPECT_EQ(p.ResultingAspectRatio, 7);
    EXPECT_FLOAT_EQ(p.Heads[1].Offset_ViewPlanePositionX, 0.75f);
    // The overlap still comes from AOX, 1 - 0.75 = 0.25. The middle head therefore blends on both
    // sides and the outer two only towards it.
    EXPECT_FLOAT_EQ(p.SoftedgeOverlappingX, 0.25f);
    EXPECT_TRUE(p.Heads[0].SoftedgeActive[2]);
    EXPECT_TRUE(p.Heads[1].SoftedgeActive[1] && p.Heads[1].SoftedgeActive[2]);
    EXPECT_TRUE(p.Heads[2].SoftedgeActive[1]);
    EXPECT_FLOAT_EQ(p.Heads[2].Offset_ViewZoomX, 2.0f);
  }
}

TEST_F(PresetRecalculate, UpdatesRecalculateOnceAtTheEnd) {
  TPreset p(manager_.get());
  p.Mode = 1;
  p.BeginEndUpdate(true);
  // Cleared inside the open update, so the check below shows that the setters mark the preset as
  // changed even while the recalculation is held back.
  p.Changed = false;
  p.SetHeadCount(2);
  p.SetAspectratioScreen(16.0 / 9.0);
  EXPECT_TRUE(p.Changed);
  // Still at its starting place: the new head count has not been laid out yet.
  EXPECT_EQ(p.Heads[1].Offset_ViewPlanePositionX, 0.0f);
  renderer_.screenAspect = 16.0 / 9.0;
  p.BeginEndUpdate(false);
  EXPECT_NEAR(p.Heads[1].Offset_ViewPlanePositionX, 1.0 / 6.0, 1e-6);
}

TEST_F(PresetRecalculate, ReceivedPresetKeepsWhatWasSent) {
  TPreset p(manager_.get());
  p.SetHeadCount(2);
  p.Mode = 1;
  p.ReceivedFromServer = true;
  p.Heads[1].Offset_ViewPlanePositionX = 0.3f;
  p.Heads[1].SoftedgeActive[1] = true;
  p.Changed = true;
  p.Recalculate();
  EXPECT_FLOAT_EQ(p.Heads[1].Offset_ViewPlanePositionX, 0.3f);
  EXPECT_TRUE(p.Heads[1].SoftedgeActive[1]);
  // Recalculate still clears the flag and works out the combined ratio for a received preset; only
  // the positions and soft-edge flags are left as sent.
  EXPECT_FALSE(p.Changed);
  EXPECT_NEAR(p.ResultingAspectRatio, 2 * kRecalcAR43, 1e-12);
}

// What the output shows by default on a 16:9 project: two heads side by side that meet
// in a soft edge.
TEST_F(PresetRecalculate, SoftedgeAutomaticOnASixteenNineProject) {
  TFakeOutputRenderer r;
  r.screenAspect = 16.0 / 9.0;
  TManager m(&r);
  const TPreset& e = m.EffectivePreset();
  // Fatal and first, so that another default preset is reported by name and not as a series of
  // wrong positions.
  ASSERT_EQ(e.GetName(), "MOX 2-heads: Softedge Automatic");
  ASSERT_EQ(e.AdaptersCount(), 2);
  EXPECT_NEAR(e.Heads[0].Offset_ViewPlanePositionX, -1.0 / 6.0, 1e-6);
  EXPECT_NEAR(e.Heads[1].Offset_ViewPlanePositionX, 1.0 / 6.0, 1e-6);
  EXPECT_NEAR(e.Heads[0].Offset_ViewZoomX, 4.0 / 3.0, 1e-6);
  EXPECT_TRUE(e.GetHeadSoftedgeActive(0, 2));
  EXPECT_FALSE(e.GetHeadSoftedgeActive(0, 1));
  EXPECT_TRUE(e.GetHeadSoftedgeActive(1, 1));
  EXPECT_FALSE(e.GetHeadSoftedgeActive(1, 2));
}

}  // namespace
