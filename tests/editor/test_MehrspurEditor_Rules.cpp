/*
 * Checks the editor's rules as plain functions, with values in and results out and no window
 * involved. The playback tests cover jumps at an area's edges and the stop at the end of the
 * project; the view and layout tests cover zooming, stored window and toolbar positions and the
 * sharing of pixels. The rest deals with text: the project history, the file dialog filters and
 * the sheet caption. Where a rule carries state between calls, as the sizer's round robin and the
 * history list do, the caller owns it and the order of the calls within the test matters.
 */
#include "editor/MehrspurEditor_Rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/FileTypes.h"

namespace {

// One unit is therefore 100 ns, and a 32-bit value would overflow after less than eight minutes.
constexpr int64_t S = 10000000;  // one second of show time

// prev and cur are two successive playback positions; target is compared only in rows where
// crossed is true.
struct TCrossingCase {
  const char* name;
  uint8_t mode;
  int64_t prev, cur, areaStart, areaEnd;
  float rate;
  bool crossed;
  int64_t target;
};

TEST(MehrspurEditorRulesTest, AreaCrossingTable) {
  // A crossing needs the edge to lie between the two positions in the direction of the rate, and
  // reaching the edge exactly counts. Loop mode jumps from the edge being left to the opposite
  // one, so 9 s to 11 s over an end at 10 s goes to 2 s. Exclude mode jumps from the edge being
  // entered to the far one, so 1 s to 3 s goes to 10 s. A rate of zero, or a move against the
  // rate, crosses nothing.
  const TCrossingCase cases[] = {
      {"loop forward reaches the end", pmLoopArea, 9 * S, 10 * S, 2 * S, 10 * S, 1.0f, true, 2 * S},
      {"loop forward crosses the end", pmLoopArea, 9 * S, 11 * S, 2 * S, 10 * S, 1.0f, true, 2 * S},
      {"loop forward inside the area", pmLoopArea, 5 * S, 6 * S, 2 * S, 10 * S, 1.0f, false, 0},
      {"loop forward after the area", pmLoopArea, 11 * S, 12 * S, 2 * S, 10 * S, 1.0f, false, 0},
      {"loop backward crosses the start", pmLoopArea, 3 * S, 1 * S, 2 * S, 10 * S, -1.0f, true, 10 * S},
      {"loop backward inside", pmLoopArea, 5 * S, 4 * S, 2 * S, 10 * S, -1.0f, false, 0},
      {"loop rate zero", pmLoopArea, 9 * S, 11 * S, 2 * S, 10 * S, 0.0f, false, 0},
      {"loop rate forward but position back", pmLoopArea, 11 * S, 9 * S, 2 * S, 10 * S, 1.0f, false, 0},
      {"exclude forward enters", pmExcludeArea, 1 * S, 3 * S, 2 * S, 10 * S, 1.0f, true, 10 * S},
      {"exclude forward at the start", pmExcludeArea, 1 * S, 2 * S, 2 * S, 10 * S, 1.0f, true, 10 * S},
      {"exclude backward enters at the end", pmExcludeArea, 11 * S, 9 * S, 2 * S, 10 * S, -1.0f, true, 2 * S},
      {"exclude backward before the area", pmExcludeArea, 1 * S, 0, 2 * S, 10 * S, -1.0f, false, 0},
      {"empty area", pmLoopArea, 9 * S, 11 * S, 10 * S, 10 * S, 1.0f, false, 0},
      {"normal mode", pmNormal, 9 * S, 11 * S, 2 * S, 10 * S, 1.0f, false, 0},
      // Show times beyond 32 bits compare as 64-bit values.
      {"large times", pmLoopArea, 0x100000000LL * 99, 0x100000000LL * 101, 1, 0x100000000LL * 100, 1.0f, true, 1},
  };
  for (const TCrossingCase& c : cases) {
    const TAreaCrossing r = FindAreaCrossing(c.mode, c.prev, c.cur, c.areaStart, c.areaEnd, c.rate);
    EXPECT_EQ(r.Crossed, c.crossed) << c.name;
    if (c.crossed) {
      EXPECT_EQ(r.Target, c.target) << c.name;
    }
  }
}

TEST(MehrspurEditorRulesTest, EndOfProject) {
  // Forward, the end itself already counts as reached; backward, the limit is position 0.
  EXPECT_TRUE(EndOfProjectReached(60 * S, 60 * S, 1.0f, false));
  EXPECT_FALSE(EndOfProjectReached(59 * S, 60 * S, 1.0f, false));
  EXPECT_TRUE(EndOfProjectReached(0, 60 * S, -1.0f, false));
  EXPECT_FALSE(EndOfProjectReached(0, 60 * S, -1.0f, true)) << "an accepted client does not stop at 0";
  // At rate zero nothing is reached, even with the position 10 s past the end.
  EXPECT_FALSE(EndOfProjectReached(70 * S, 60 * S, 0.0f, false));
}

TEST(MehrspurEditorRulesTest, ZoomAnchors) {
  // The anchor keeps its relative place in the view: new start = anchor - fraction * new width.
  // The view here runs from 10 s to 30 s and shrinks to 10 s. Each case copies this base and adds
  // one candidate, so it shows that anchor alone and not which of several would win.
  TZoomAnchorInput base;
  base.ViewStart = 10 * S;
  base.Width = 20 * S;
  base.NewWidth = 10 * S;
  base.Locator = 100 * S;  // outside the view

  // Nothing to anchor at: the middle stays.
  EXPECT_EQ(ComputeZoomViewStart(base), 15 * S);

  TZoomAnchorInput mouse = base;
  mouse.MouseOverTrack = true;
  mouse.MouseTime = 14 * S;  // 20 % into the view
  // 14 s - 0.2 * 10 s = 12 s.
  EXPECT_EQ(ComputeZoomViewStart(mouse), 12 * S);

  TZoomAnchorInput highlighted = base;
  highlighted.HasHighlighted = true;
  highlighted.HighlightedStart = 20 * S;
  highlighted.HighlightedDuration = 4 * S;  // its middle 22 s, 60 % into the view
  EXPECT_EQ(ComputeZoomViewStart(highlighted), 16 * S);
  highlighted.HighlightedDuration = 40 * S;  // not wholly in the view: not the anchor
  EXPECT_EQ(ComputeZoomViewStart(highlighted), 15 * S);

  TZoomAnchorInput locator = base;
  // The view's end counts as inside. At fraction 1.0 the new view ends at the locator: 30 s - 10 s
  // = 20 s.
  locator.Locator = 30 * S;  // the view's end
  EXPECT_EQ(ComputeZoomViewStart(locator), 20 * S);

  TZoomAnchorInput area = base;
  // The area's start is outside the view, so its end serves as the anchor: 25 s - 7.5 s = 17.5 s.
  area.AreaStart = 5 * S;  // before the view
  area.AreaEnd = 25 * S;   // 75 % into the view
  EXPECT_EQ(ComputeZoomViewStart(area), static_cast<int64_t>(25 * S - 10 * S * 0.75));
  area.AreaStart = 12 * S;  // the start wins when it is in the view
  // 12 s is 10 % into the view, so the new start lies 1 s before it.
  EXPECT_EQ(ComputeZoomViewStart(area), 12 * S - S);
}

TEST(MehrspurEditorRulesTest, ArrangementFractionsRoundTrip) {
  // Left 0.5, right edge 1.0 on a 1920-pixel work area from 0: 960 to 1920.
  EXPECT_EQ(FractionToPosition(0.5, 0, 1920), 960);
  EXPECT_EQ(FractionToPosition(1.0, 0, 1920), 1920);
  // Saved on one work area, restored proportionally on another.
  const double left = PositionToFraction(1000 + 384, 1000, 1920);
  EXPECT_DOUBLE_EQ(left, 0.2);
  // The same 0.2 on a 1280-pixel area is pixel 256; the origin of the old area no longer plays a
  // part.
  EXPECT_EQ(FractionToPosition(left, 0, 1280), 256);
  // Work areas may start at negative coordinates, as on a screen to the left of the main one.
  for (int32_t start : {0, -1280, 1920}) {
    for (int32_t position = start; position <= start + 1920; position += 77) {
      const double f = PositionToFraction(position, start, 1920);
      // Most of these fractions have no exact binary form, so the way back must round; cutting off
      // could lose a pixel each time a layout is saved and restored.
      EXPECT_EQ(FractionToPosition(f, start, 1920), position);
    }
  }
  // A work area of no size counts as one pixel.
  EXPECT_DOUBLE_EQ(PositionToFraction(5, 0, 0), 5.0);
}

TEST(MehrspurEditorRulesTest, ToolbarPositionTags) {
  // One 32-bit tag carries the left and top positions in 12 bits each and leaves the top byte to
  // other data, which packing preserves.
  const int32_t tag = PackToolbarPosition(0, 300, 56);
  EXPECT_TRUE(ToolbarTagHoldsPosition(tag));
  EXPECT_EQ(ToolbarTagLeft(tag), 300);
  EXPECT_EQ(ToolbarTagTop(tag), 56);
  EXPECT_EQ(ToolbarTagHighByte(PackToolbarPosition(0x12000000, 1, 2)), 0x12);
  // Beyond the 12-bit fields the position is kept at the limit.
  EXPECT_EQ(ToolbarTagLeft(PackToolbarPosition(0, 5000, 0)), 4095);
  // A tag of 0 means that no position was stored, which differs from a stored position.
  EXPECT_FALSE(ToolbarTagHoldsPosition(0));
}

TEST(MehrspurEditorRulesTest, SizerShareOut) {
  std::vector<int32_t> widths = {100, 100, 100};
  // The caller keeps this counter between calls, so that leftover pixels do not always fall on the
  // same column.
  int32_t roundRobin = 0;
  // 7 over three columns is 2 each; the remaining pixel goes to the first column, and the next
  // call carries on at the second.
  DistributeSizerDelta(widths, 7, roundRobin);
  EXPECT_EQ(widths, (std::vector<int32_t>{103, 102, 102}));
  DistributeSizerDelta(widths, -2, roundRobin);  // below one share: one pixel each, round robin
  EXPECT_EQ(widths, (std::vector<int32_t>{103, 101, 101}));
  std::vector<int32_t> none;
  // With no columns there is nothing to divide by, and the call leaves the list empty.
  DistributeSizerDelta(none, 5, roundRobin);
  EXPECT_TRUE(none.empty());
}

TEST(MehrspurEditorRulesTest, InfoPanelLayout) {
  const auto layout = InfoPanelLayout(100, 3);
  // An ASSERT, because the lines below index into the result.
  ASSERT_EQ(layout.size(), 3u);
  // Each pair is a left edge and a width. One pixel stays free between neighbours: 33 + 1 + 32 + 1
  // + 33 = 100, so the last panel ends exactly at the full width.
  EXPECT_EQ(layout[0], (std::pair<int32_t, int32_t>{0, 33}));
  EXPECT_EQ(layout[1], (std::pair<int32_t, int32_t>{34, 32}));
  EXPECT_EQ(layout[2], (std::pair<int32_t, int32_t>{67, 33}));
  EXPECT_TRUE(InfoPanelLayout(100, 0).empty());
}

// A background of one row must not divide by zero.
TEST(MehrspurEditorRulesTest, GradientRowsIncludingASingleRow) {
  EXPECT_DOUBLE_EQ(ControlBarGradientPosition(0, 1), 0.0);
  // No rows at all must give a number too, as 0 / 0 would be NaN.
  EXPECT_FALSE(std::isnan(ControlBarGradientPosition(0, 0)));
  for (int row = 0; row < 30; ++row) {
    const double t = ControlBarGradientPosition(row, 30);
    // The background uses only the first half of the gradient, so the position stays within 0 to
    // 0.5.
    EXPECT_GE(t, 0.0);
    EXPECT_LE(t, 0.5);
  }
}

TEST(MehrspurEditorRulesTest, ProjectHistoryKeepsTenNewestOnceEach) {
  std::vector<std::string> history;
  // The newest entry is at the back. The eleventh pushes out the oldest, number 0, at the front.
  for (int i = 0; i < 11; ++i) AddToProjectHistoryList(history, "/p/" + std::to_string(i) + ".MOX_Project_ORVEL");
  ASSERT_EQ(history.size(), 10u);
  EXPECT_EQ(history.front(), "/p/1.MOX_Project_ORVEL");
  // Paths are compared without regard to case, so this replaces the existing entry 5: the count
  // stays at 10 and the new spelling moves to the back.
  AddToProjectHistoryList(history, "/P/5.mox_project_orvel");
  EXPECT_EQ(history.size(), 10u);
  EXPECT_EQ(history.back(), "/P/5.mox_project_orvel");
  // Captions count from the newest, size - index: the last of ten is 1 and the first is 10. Only
  // the file name is shown, not the folder.
  EXPECT_EQ(ProjectHistoryCaption(history, history.size() - 1), "1   5.mox_project_orvel");
  EXPECT_EQ(ProjectHistoryCaption(history, 0), "10   1.MOX_Project_ORVEL");
}

TEST(MehrspurEditorRulesTest, FiltersAndTheChosenExtension) {
  TFileTypeDescr a;
  a.Extension = ".MOX_Project_ORVEL";
  a.Description = "ORVEL server project";
  TFileTypeDescr b;
  b.Extension = ".mp";
  b.Description = "Old project";
  // The caption passed in ends with the separator because the joined patterns of all types follow
  // it directly; after that comes one caption and pattern pair per type.
  const std::string filter = BuildFileTypeFilter("Compatible Project (*.MOX_Project...)|", {&a, &b});
  EXPECT_EQ(filter,
            "Compatible Project (*.MOX_Project...)|*.MOX_Project_ORVEL;*.mp|ORVEL server project|*.MOX_Project_ORVEL|"
            "Old project|*.mp");
  EXPECT_EQ(FilterToDialogFilter(filter),
            "Compatible Project (*.MOX_Project...) (*.MOX_Project_ORVEL *.mp);;ORVEL server project "
            "(*.MOX_Project_ORVEL);;Old project (*.mp)");
  // The filter index starts at 1, and entry 1 is the combined one. An extension that the chosen
  // entry already contains is kept, otherwise the entry's own replaces it.
  EXPECT_EQ(ApplyChosenFilterExtension("/s/show.mp", filter, 1), "/s/show.mp");
  EXPECT_EQ(ApplyChosenFilterExtension("/s/show.mp", filter, 2), "/s/show.MOX_Project_ORVEL");
  EXPECT_EQ(ApplyChosenFilterExtension("/s/show.txt", filter, 3), "/s/show.mp");
  // There are only three entries, so index 9 matches none and the name stays as it is.
  EXPECT_EQ(ApplyChosenFilterExtension("/s/show.txt", filter, 9), "/s/show.txt");
}

TEST(MehrspurEditorRulesTest, SheetCaptionExtension) {
  // The text starts with a space so that it can be appended straight to a sheet's name.
  EXPECT_EQ(SheetCaptionExtension(44100, false, false), " (44100 Hz)");
  EXPECT_EQ(SheetCaptionExtension(48000, true, true), " (48000 Hz) ReadOnly! Modified!");
}

}  // namespace
