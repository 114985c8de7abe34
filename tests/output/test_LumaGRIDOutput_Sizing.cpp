#include "output/LumaGRIDOutput_Sizing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

// Readable rectangles in the failure messages.
void PrintTo(const QRect& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

namespace {

constexpr double kSizing16by9 = 16.0 / 9.0;
constexpr int kSizingBorderW = 16, kSizingBorderH = 39;
const QRect kSizingWork(0, 0, 1920, 1040);

QSize ClientOf(const QRect& r) { return {r.width() - kSizingBorderW, r.height() - kSizingBorderH}; }

struct TSizingCase {
  const char* name;
  QRect proposed;
  TOutputSizingEdges edges;
  QPoint cursor;
  QRect work;
  QRect expected;
};

TEST(OutputSizing, TheDraggedEdgeGivesTheClientTheOutputsAspect) {
  const TSizingCase cases[] = {
      // An 800 x 450 client dragged to 960 wide by its right edge becomes 960 x 540.
      {"right edge", {100, 100, 960 + 16, 450 + 39}, {.Right = true}, {1075, 500}, kSizingWork,
       {100, 100, 976, 579}},
      // The bottom edge dragged to 540 high makes the width follow, to the cursor's side.
      {"bottom edge", {100, 100, 800 + 16, 540 + 39}, {.Bottom = true}, {800, 678}, kSizingWork,
       {100, 100, 976, 579}},
      {"bottom edge, cursor left of the middle", {300, 100, 800 + 16, 540 + 39}, {.Bottom = true}, {350, 678},
       kSizingWork, {300 - 160, 100, 976, 579}},
      // Dragging the left edge with the cursor above the middle grows the window upwards.
      {"left edge, cursor high", {100, 300, 960 + 16, 450 + 39}, {.Left = true}, {100, 310}, kSizingWork,
       {100, 300 - 90, 976, 579}},
      // A monitor too low: the height is the work area's, the width follows it.
      {"too low", {0, 0, 1600 + 16, 450 + 39}, {.Right = true}, {1600, 200}, {0, 0, 1920, 600},
       {0, 0, int(std::lround(kSizing16by9 * (600 - 39) + 16)), 600}},
      // A monitor too narrow for the width a top edge asks for.
      {"too narrow", {0, 0, 800, 1000 + 39}, {.Top = true}, {700, 0}, {0, 0, 1000, 1040},
       {0, 1039 - int(std::lround((1000 - 16) / kSizing16by9 + 39)), 1000,
        int(std::lround((1000 - 16) / kSizing16by9 + 39))}},
  };
  for (const TSizingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect got = AspectSizingRect(c.proposed, c.work, c.edges, c.cursor, kSizing16by9, kSizingBorderW,
                                       kSizingBorderH);
    EXPECT_EQ(got, c.expected);
    EXPECT_TRUE(c.work.contains(got));
  }
  EXPECT_EQ(ClientOf(AspectSizingRect(cases[0].proposed, kSizingWork, cases[0].edges, cases[0].cursor, kSizing16by9,
                                      kSizingBorderW, kSizingBorderH)),
            QSize(960, 540));
}

TEST(OutputSizing, AnAspectThatIsNotFiniteAndPositiveCountsAsOne) {
  const double bad[] = {0.0, -1.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  for (double aspect : bad) {
    SCOPED_TRACE(aspect);
    EXPECT_EQ(SafeOutputAspect(aspect), 1.0);
    const QRect got = AspectSizingRect({0, 0, 500 + 16, 300 + 39}, kSizingWork, {.Right = true}, {500, 300}, aspect,
                                       kSizingBorderW, kSizingBorderH);
    EXPECT_EQ(ClientOf(got), QSize(500, 500));
    EXPECT_EQ(AspectCorrectedBounds({0, 0, 516, 339}, {500, 300}, 1040, aspect, kSizingBorderW, kSizingBorderH),
              QRect(0, 0, 516, 539));
  }
  EXPECT_EQ(SafeOutputAspect(kSizing16by9), kSizing16by9);
}

TEST(OutputSizing, ThePeriodicCorrectionLetsTheHeightFollowTheWidth) {
  // Within one pixel nothing moves.
  EXPECT_EQ(AspectCorrectedBounds({10, 20, 816, 490}, {800, 451}, 1040, kSizing16by9, 16, 39), QRect(10, 20, 816, 490));
  EXPECT_EQ(AspectCorrectedBounds({10, 20, 816, 539}, {800, 500}, 1040, kSizing16by9, 16, 39), QRect(10, 20, 816, 489));
  // Limited to the work area's height; then the width follows that height.
  EXPECT_EQ(AspectCorrectedBounds({0, 0, 1916, 539}, {1900, 500}, 700, kSizing16by9, 16, 39),
            QRect(0, 0, int(std::lround(kSizing16by9 * 700)), 700));
}

TEST(OutputSizing, OwnEdgeResizingKeepsTheAspectAndStaysInTheFitRectangle) {
  const QRect fit(0, 0, 1920, 1080);
  // The right edge moved by 160: the height follows, growing downwards (cursor low).
  EXPECT_EQ(EdgeResizedBounds({100, 100, 800, 450}, {.Right = true}, {160, 0}, {1059, 500}, true, kSizing16by9, fit),
            QRect(100, 100, 960, 540));
  // Without aspect keeping only the edge moves.
  EXPECT_EQ(EdgeResizedBounds({100, 100, 800, 450}, {.Right = true}, {160, 0}, {1059, 500}, false, kSizing16by9, fit),
            QRect(100, 100, 960, 450));
  // The bottom edge moved with the cursor left of the middle: the width grows to the left.
  EXPECT_EQ(EdgeResizedBounds({400, 100, 800, 450}, {.Bottom = true}, {0, 90}, {420, 640}, true, kSizing16by9, fit),
            QRect(240, 100, 960, 540));
  // A rectangle pushed past the monitor is shifted back, not resized.
  EXPECT_EQ(EdgeResizedBounds({1000, 600, 800, 450}, {.Right = true}, {160, 0}, {1959, 1000}, true, kSizing16by9, fit),
            QRect(960, 540, 960, 540));
}

TEST(OutputSizing, AResizeFromOutsideTellsTheDraggedEdges) {
  const QRect before(100, 100, 800, 450);
  const struct {
    const char* name;
    QRect after;
    bool left, right, top, bottom;
  } cases[] = {
      {"right edge", {100, 100, 900, 450}, false, true, false, false},
      {"left edge", {50, 100, 850, 450}, true, false, false, false},
      {"bottom edge", {100, 100, 800, 500}, false, false, false, true},
      {"top-left corner", {90, 80, 810, 470}, true, false, true, false},
      {"a move", {300, 200, 800, 450}, false, false, false, false},
      {"both sides at once", {90, 100, 830, 450}, false, false, false, false},
  };
  for (const auto& c : cases) {
    const TOutputSizingEdges e = ResizedEdges(before, c.after);
    EXPECT_EQ(e.Left, c.left) << c.name;
    EXPECT_EQ(e.Right, c.right) << c.name;
    EXPECT_EQ(e.Top, c.top) << c.name;
    EXPECT_EQ(e.Bottom, c.bottom) << c.name;
  }
}

}  // namespace
