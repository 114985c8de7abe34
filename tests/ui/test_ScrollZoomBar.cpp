/*
 * Drives the zoom bar through its setters and through synthetic mouse events, then checks the
 * values, modes, hints and cursor it ends up with. The mouse tests share a fixture whose bar is
 * 1000 client pixels wide, so the expected numbers follow from simple scales: a range of 10000
 * gives 10 values per bar pixel. They set the range and view first, then send press, move and
 * release; a drag counts from the last mouse position, so the moves inside one test build on each
 * other. The last test puts a fake waveform view behind the bar and follows the values in both
 * directions.
 */
#include "ui/ScrollZoomBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScrollZoomTestSupport.h"

namespace {


// A shown bar whose client area is 1000 pixels wide.
class ScrollZoomBarTest : public ScrollZoomInputTest {
 protected:
  void SetUp() override {
    ScrollZoomInputTest::SetUp();
    bar = std::make_unique<TScrollZoomBar>();
    // The frame takes two pixels of the width, so 1002 leave the 1000 client pixels that the
    // expected numbers rest on. The ASSERT below keeps a test from running on any other width.
    bar->setGeometry(100, 100, 1002, 20);
    bar->show();
    // The cursor rests on the bar, so the moves of its jumps come back to the bar.
    QCursor::setPos(bar->mapToGlobal(QPoint(500, 6)));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();  // the first paint's events too
    ASSERT_EQ(bar->ClientWidth(), 1000);
  }
  void TearDown() override {
    bar.reset();
    ScrollZoomInputTest::TearDown();
  }
  void Range(int64_t max, int64_t bereich, int64_t position) {
    // Max comes first because the view is clamped to the range in force: on a new bar, whose Max
    // is 100, a Bereich of 1000 would shrink to 100. RepaintNow then delivers the pending change
    // reports before the test goes on.
    bar->SetMax(max);
    bar->SetBereichAndPosition(bereich, position);
    bar->RepaintNow();
  }
  void View(int64_t position, int64_t bereich) {
    EXPECT_EQ(bar->GetPosition(), position);
    EXPECT_EQ(bar->GetBereich(), bereich);
  }
  std::unique_ptr<TScrollZoomBar> bar;
};

// ---- Setters ----

TEST(ScrollZoomBarSetters, KeepTheRangeAndViewInvariants) {
  // Each row starts from a new bar with the range 0..100 wholly in view. The results keep Max at
  // least Min + 1, Max - Min at most K, Bereich within 1..Max - Min and Position within Min..Max -
  // Bereich. Input outside is moved to the nearest allowed value, not refused: SetMin(500) gives
  // Min 99, which pushes Position to 99 and leaves a Bereich of 1.
  struct Case {
    const char* what;
    std::function<void(TScrollZoomBar&)> act;
    int64_t min, max, position, bereich;
  } cases[] = {
      {"initial", [](TScrollZoomBar&) {}, 0, 100, 0, 100},
      {"Max far above K", [](TScrollZoomBar& b) { b.SetMax(1000000000000000000); }, 0, K, 0, 100},
      {"Max below Min + 1", [](TScrollZoomBar& b) { b.SetMax(-5); }, 0, 1, 0, 1},
      {"Min above Max - 1", [](TScrollZoomBar& b) { b.SetMin(500); }, 99, 100, 99, 1},
      {"Min far below", [](TScrollZoomBar& b) { b.SetMin(-2 * K); }, 100 - K, 100, 0, 100},
      {"Bereich 0", [](TScrollZoomBar& b) { b.SetBereich(0); }, 0, 100, 0, 1},
      {"Bereich above the range", [](TScrollZoomBar& b) { b.SetBereich(1000); }, 0, 100, 0, 100},
      {"Position beyond Max - Bereich",
       [](TScrollZoomBar& b) { b.SetBereichAndPosition(30, 90); }, 0, 100, 70, 30},
      {"Position below Min", [](TScrollZoomBar& b) { b.SetBereichAndPosition(30, -5); }, 0, 100, 0, 30},
      {"Max shrinks under the view",
       [](TScrollZoomBar& b) {
         // The view 50..90 no longer fits below 60, so it slides left with its length kept:
         // Position = 60 - 40 = 20.
         b.SetBereichAndPosition(40, 50);
         b.SetMax(60);
       },
       0, 60, 20, 40},
      {"Max shrinks under Bereich",
       [](TScrollZoomBar& b) {
         // Sliding is not enough here: 80 values do not fit into 50, so Bereich is cut to 50 and
         // Position drops to 0.
         b.SetBereichAndPosition(80, 20);
         b.SetMax(50);
       },
       0, 50, 0, 50},
      {"K long range at the far end",
       [](TScrollZoomBar& b) {
         b.SetMax(K);
         b.SetBereichAndPosition(1000, K);
       },
       0, K, K - 1000, 1000},
  };
  for (const Case& c : cases) {
    TScrollZoomBar bar;
    c.act(bar);
    EXPECT_EQ(bar.GetMin(), c.min) << c.what;
    EXPECT_EQ(bar.GetMax(), c.max) << c.what;
    EXPECT_EQ(bar.GetPosition(), c.position) << c.what;
    EXPECT_EQ(bar.GetBereich(), c.bereich) << c.what;
  }
}

// Min and Max report inside the setter, while Position and Bereich wait for a paint, which is why
// the log is still empty after the three setters below. Bereich is then reported before Position,
// although Position was set first.
TEST_F(ScrollZoomBarTest, MinAndMaxReportAtOnceTheViewAfterThePaintOnceInOrder) {
  std::vector<std::string> log;
  auto record = [&log](const char* name) {
    // name is captured as a pointer, so record needs text that outlives the callbacks, such as the
    // literals used here.
    return [&log, name](TScrollZoomBar*, int64_t from, int64_t to) {
      log.push_back(std::string(name) + " " + std::to_string(from) + ">" + std::to_string(to));
    };
  };
  bar->OnMinChanged = record("min");
  bar->OnMaxChanged = record("max");
  bar->OnBereichChanged = record("bereich");
  bar->OnPositionChanged = record("position");
  bar->OnUpdateEvent = [&log](TScrollZoomBar*) { log.push_back("update"); };

  // This also makes room for the moves below: with Max and Bereich both at 100, Position could
  // only be 0.
  bar->SetMax(1000);
  EXPECT_EQ(log, std::vector<std::string>{"max 100>1000"});
  log.clear();

  // Two position changes before a paint give one event from the value before the second.
  bar->SetPosition(10);
  bar->SetPosition(20);
  bar->SetBereich(50);
  EXPECT_TRUE(log.empty());
  for (int i = 0; i < 3; ++i) QApplication::processEvents();  // paint, then the events
  EXPECT_EQ(log, (std::vector<std::string>{"bereich 100>50", "position 10>20", "update"}));

  // Unchanged values report nothing; RepaintNow fires at once.
  log.clear();
  bar->SetPosition(20);
  bar->RepaintNow();
  EXPECT_TRUE(log.empty());
  bar->SetPosition(30);
  bar->RepaintNow();
  EXPECT_EQ(log, (std::vector<std::string>{"position 20>30", "update"}));
}

TEST_F(ScrollZoomBarTest, SliderTextIsThePercentageOrTheTimeOfTheVisibleLength) {
  bar->SetBereich(25);
  EXPECT_EQ(bar->GetSliderText(), "25.0%");

  TimeFormat = 1;
  bar->SetSampleRate(1000);
  // Max has to rise before Bereich, or 61500 would be cut to 100. At 1000 samples per second 61500
  // samples are 61.5 seconds, hence 0:01:01.500.
  bar->SetMax(10000000);
  bar->SetBereich(61500);
  EXPECT_EQ(bar->GetSliderText(), "0:01:01.500");
  // A change of the program's time format rebuilds the text at the next paint.
  TimeFormat = 0;
  bar->RepaintNow();
  EXPECT_EQ(bar->GetSliderText(), "00.061.500");
}

// ---- Mapping ----

TEST_F(ScrollZoomBarTest, MapsValuesToPixelsHalfwayToEvenWithinTheClamps) {
  // The bar shows 2000 values at 2 per pixel, the view 500..1500 at one per pixel. Value 502
  // therefore lies at bar pixel 502 / 2 = 251 and at view pixel 502 - 500 = 2.
  Range(2000, 1000, 500);
  // Bar pixels are clamped to one bar width beyond either end, -1000..2000, so -5000 gives -1000
  // instead of -2500. View pixels are clamped to the view itself, 0..1000.
  struct Case {
    int64_t value;
    int bar, view;
  } cases[] = {
      {0, 0, 0},          {250, 125, 0},     {500, 250, 0},      {502, 251, 2},
      {1000, 500, 500},   {1500, 750, 1000}, {1502, 751, 1000},  {2000, 1000, 1000},
      {-5000, -1000, 0},  {10000, 2000, 1000}, {K, 2000, 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bar->ValueToBarPixel(c.value), c.bar) << c.value;
    EXPECT_EQ(bar->ValueToViewPixel(c.value), c.view) << c.value;
  }
  EXPECT_EQ(bar->BarPixelToValue(1), 2);
  EXPECT_EQ(bar->BarPixelToValue(500), 1000);
  // The way back is not clamped to the range: 3 pixels left of the bar give -6 although Min is 0.
  EXPECT_EQ(bar->BarPixelToValue(-3), -6);

  // The full 64-bit range maps without loss at its ends.
  Range(K, K / 4, K / 2);
  EXPECT_EQ(bar->ValueToBarPixel(K), 1000);
  EXPECT_EQ(bar->ValueToBarPixel(K / 2), 500);
  EXPECT_EQ(bar->BarPixelToValue(1000), K);
  EXPECT_EQ(bar->ValueToViewPixel(K / 2 + K / 8), 500);
}

TEST_F(ScrollZoomBarTest, SliderIsAtLeastFourPixelsWideAndEndsAtTheRightEdge) {
  // 1000 of 1000000 values would be a single pixel, so the slider is widened to the right, from
  // 500 to 504.
  Range(1000000, 1000, 500000);
  EXPECT_EQ(bar->SliderRect(), (TScrollZoomBar::TSliderRect{500, 0, 504, 17}));
  // Widened to the right from pixel 999 the slider would leave the bar, so it is moved back until
  // it ends at 1000.
  Range(1000000, 1000, 999000);
  EXPECT_EQ(bar->SliderRect(), (TScrollZoomBar::TSliderRect{996, 0, 1000, 17}));
  Range(1000, 250, 250);
  EXPECT_EQ(bar->SliderRect(), (TScrollZoomBar::TSliderRect{250, 0, 500, 17}));
}

// ---- Hover ----

TEST_F(ScrollZoomBarTest, HoverNamesTheZoneUnderTheMouseWithoutStartingADrag) {
  // The pixels just inside the slider's ends, 201 and 599, belong to the zoom zones; the middle of
  // the slider and the bar on both sides of it mean scrolling.
  Range(10000, 4000, 2000);  // slider 200..600
  const std::string scroll = "Scroll...\r\n  (Left: absolut mode)\r\n  (Right: relative mode)";
  struct Case {
    int x;
    std::string hint;
  } cases[] = {
      {100, scroll},
      {201, "Zoom position...\r\n  (Left: absolut mode)\r\n  (Right: relative mode)"},
      {400, scroll},
      {599, "Zoom area...\r\n  (Left: absolut mode)\r\n  (Right: relative mode)"},
      {700, scroll},
  };
  for (const Case& c : cases) {
    MoveTo(*bar, {c.x, 5}, Qt::NoButton);
    EXPECT_EQ(bar->GetHint(), c.hint) << c.x;
    EXPECT_EQ(bar->GetDragMode(), TScrollZoomBar::dmNone);
    EXPECT_FALSE(bar->IsDragging());
  }
}

TEST_F(ScrollZoomBarTest, HotStateFollowsTheCursorTheButtonsAndTheCapture) {
  Range(10000, 4000, 2000);
  const QPoint inside = bar->mapToGlobal(QPoint(300, 5));
  // The widget is 20 pixels high, so y = 40 lies below it.
  const QPoint outside = bar->mapToGlobal(QPoint(300, 40));
  SetCursorPosForTests(outside);
  bar->UpdateHotState();
  EXPECT_EQ(bar->GetHotState(), TScrollZoomBar::hsNormal);
  SetCursorPosForTests(inside);
  bar->UpdateHotState();
  EXPECT_EQ(bar->GetHotState(), TScrollZoomBar::hsHot);
  SetMouseButtonsForTests(Qt::RightButton);
  bar->UpdateHotState();
  EXPECT_EQ(bar->GetHotState(), TScrollZoomBar::hsPressed);
  // A drag keeps it pressed wherever the cursor goes.
  Press(*bar, {400, 5}, Qt::LeftButton);
  SetCursorPosForTests(outside);
  bar->UpdateHotState();
  EXPECT_EQ(bar->GetHotState(), TScrollZoomBar::hsPressed);
  SetMouseButtonsForTests(Qt::NoButton);
  Release(*bar, {400, 5}, Qt::LeftButton);
  bar->UpdateHotState();
  EXPECT_EQ(bar->GetHotState(), TScrollZoomBar::hsNormal);
  bar->setEnabled(false);
  bar->UpdateHotState();
  EXPECT_EQ(bar->GetHotState(), TScrollZoomBar::hsDisabled);
}

// ---- Scrolling ----

TEST_F(ScrollZoomBarTest, LeftButtonBesideTheSliderCentresItAndScrollsPixelForPixel) {
  // One bar pixel is 10 values. The press at 500 means value 5000, and centring takes off half of
  // Bereich: 5000 - 500 = 4500.
  Range(10000, 1000, 0);  // slider 0..100
  Press(*bar, {500, 5}, Qt::LeftButton);
  EXPECT_EQ(bar->GetDragMode(), TScrollZoomBar::dmScrollAbsolute);
  EXPECT_EQ(bar->GetHint(), "Scrolling absolute...");
  EXPECT_TRUE(bar->IsDragging());
  EXPECT_TRUE(bar->HasCapture());
  View(4500, 1000);

  // From here on the distance travelled counts: 20 pixels x 10 values add 200.
  MoveTo(*bar, {520, 5}, Qt::LeftButton);
  View(4700, 1000);
  MoveTo(*bar, {530, 5}, Qt::LeftButton);
  View(4800, 1000);

  // One move never travels further than a quarter of the bar: the cursor is pulled back.
  MoveTo(*bar, {900, 5}, Qt::LeftButton);
  // The mouse went 370 pixels from 530, but only 1000 / 4 = 250 count: 4800 + 250 x 10 = 7300. The
  // cursor is put at 530 + 250 = 780 to match, so the next move starts from the right place.
  View(7300, 1000);
  EXPECT_EQ(CursorInClient(*bar).x(), 780);

  Release(*bar, {780, 5}, Qt::LeftButton);
  EXPECT_EQ(bar->GetDragMode(), TScrollZoomBar::dmNone);
  EXPECT_FALSE(bar->IsDragging());
  EXPECT_FALSE(bar->HasCapture());
  MoveTo(*bar, {100, 5}, Qt::NoButton);
  View(7300, 1000);
}

TEST_F(ScrollZoomBarTest, RightButtonScrollsOnePixelOfTheViewPerMousePixelAndKeepsTheCursor) {
  Range(10000, 4000, 2000);  // 4 values per pixel, slider 200..600
  Press(*bar, {400, 5}, Qt::RightButton);
  EXPECT_EQ(bar->GetDragMode(), TScrollZoomBar::dmScrollRelative);
  // 10 pixels x 4 values give 2040, but the slider itself moves just 4 pixels, to 204. The cursor
  // therefore goes back from 410 to 404, again 200 pixels into the slider. The next move counts
  // from there: 405 - 404 = 1 pixel, or 4 values.
  MoveTo(*bar, {410, 5}, Qt::RightButton);
  View(2040, 4000);
  EXPECT_EQ(CursorInClient(*bar).x(), 404);  // back on the grabbed point of the slider
  MoveTo(*bar, {405, 5}, Qt::RightButton);
  View(2044, 4000);

  // Beside the slider the cursor jumps to the slider's middle first.
  Release(*bar, {405, 5}, Qt::RightButton);
  Press(*bar, {900, 5}, Qt::RightButton);
  EXPECT_EQ(bar->GetDragMode(), TScrollZoomBar::dmScrollRelative);
  // The slider starts at 2044 / 10, rounded to 204, and is 400 wide, which puts its middle at 404.
  // The press alone does not scroll.
  EXPECT_EQ(CursorInClient(*bar).x(), 404);
  View(2044, 4000);
}

TEST_F(ScrollZoomBarTest, DoubleClickShowsTheWholeRange) {
  Range(10000, 1000, 3000);
  Send(*bar, QEvent::MouseButtonDblClick, {350, 5}, Qt::LeftButton, Qt::LeftButton);
  View(0, 10000);
}

// ---- Zooming ----

TEST_F(ScrollZoomBarTest, LeftEndSwitchesToFineZoomBelowAFifthAndBackAboveIt) {
  Range(10000, 2500, 0);  // slider 0..250
  Press(*bar, {3, 5}, Qt::LeftButton);
  EXPECT_EQ(bar->GetDragMode(), TScrollZoomBar::dmZoomLeftAbsolute);
  EXPECT_EQ(bar->GetHint(), "Zooming position absolute...");
  // The absolute drag puts the left end at the mouse's own value, 53 x 10 = 530, and leaves 2500 -
  // 530 = 1970 values. That is below a fifth of the range, 2000, so the next move ends in the fine
  // mode and changes no value.
  MoveTo(*bar, {53, 5}, Qt::LeftButton);  // the right end stays
  View(530, 1970);
  MoveTo(*bar, {63, 5}, Qt::LeftButton);
  EXPECT_EQ(bar->GetDragMode(), TScrollZoomBar::dmZoomLeftRelative);
  View(530, 1970);

  // Fine: nearest(1970 / 1000) = 2 values per mouse pixel, the cursor waits left of the
  // slider.
  MoveTo(*bar, {73, 5}, Qt::LeftButton);
  View(550, 1950);
  // The new left edge is at pixel 550 / 10 = 55, and the cursor waits 2 pixels beside it.
  EXPECT_EQ(CursorInClient(*bar).x(), 53);
  EXPECT_EQ(bar->GetDragMode(), TScrollZoomBar::dmZoomLeftRelative);
  // 30 pixels left of the waiting cursor, at 2 values each, take off 60: 550 - 60 = 490. Bereich
  // grows to 2010, above the fifth, and the coarse mode returns with the same move.
  MoveTo(*bar, {23, 5}, Qt::LeftButton);
  View(490, 2010);
  EXPECT_EQ(bar->GetDragMode(), TScrollZoomBar::dmZoomLeftAbsolute);
}

TEST_F(ScrollZoomBarTest, RightButtonKeepsTheFineZoomAtAnyWidth) {
  // 2500 of 10000 is above the fifth, where the left button zooms coarsely, so the relative mode
  // comes from the right button alone.
  Range(10000, 2500, 0);
  Press(*bar, {3, 5}, Qt::RightButton);
  EXPECT_EQ(bar->GetDragMode(), TScrollZoomBar::dmZoomLeftRelative);
  MoveTo(*bar, {13, 5}, Qt::RightButton);  // nearest(2.5) = 2 values per pixel, halfway to even
  View(20, 2480);
  MoveTo(*bar, {-50, 5}, Qt::RightButton);
  EXPECT_EQ(bar->GetDragMode(), TScrollZoomBar::dmZoomLeftRelative);
}

TEST_F(ScrollZoomBarTest, RightEndZoomsTheLengthAndCtrlMovesTheOtherEndOpposite) {
  Range(10000, 4000, 2000);  // slider 200..600
  Press(*bar, {599, 5}, Qt::LeftButton);
  EXPECT_EQ(bar->GetDragMode(), TScrollZoomBar::dmZoomRightAbsolute);
  // The right end goes to 579 x 10 = 5790, leaving 3790 values. That is 210 less, not 200, because
  // the slider was grabbed at 599 but ended at 600.
  MoveTo(*bar, {579, 5}, Qt::LeftButton);
  View(2000, 3790);
  Release(*bar, {579, 5}, Qt::LeftButton);

  Range(10000, 4000, 2000);
  Press(*bar, {599, 5}, Qt::LeftButton, Qt::ControlModifier);
  MoveTo(*bar, {579, 5}, Qt::LeftButton, Qt::ControlModifier);
  View(2210, 3580);  // both ends 210 inwards
  Release(*bar, {579, 5}, Qt::LeftButton);

  Range(10000, 4000, 2000);
  Press(*bar, {201, 5}, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(bar->GetDragMode(), TScrollZoomBar::dmZoomLeftAbsolute);
  MoveTo(*bar, {221, 5}, Qt::LeftButton, Qt::ControlModifier);
  View(2210, 3580);
}

TEST_F(ScrollZoomBarTest, RightEndFineZoomStepsByTheValuesOfOnePixel) {
  Range(10000, 4000, 2000);
  Press(*bar, {599, 5}, Qt::RightButton);
  EXPECT_EQ(bar->GetDragMode(), TScrollZoomBar::dmZoomRightRelative);
  EXPECT_EQ(bar->GetHint(), "Zooming area relative...");
  MoveTo(*bar, {589, 5}, Qt::RightButton);  // 10 pixels x 4 values
  View(2000, 3960);
  EXPECT_EQ(CursorInClient(*bar).x(), 598);  // 2 pixels right of the new right edge
  Release(*bar, {598, 5}, Qt::RightButton);

  Range(10000, 4000, 2000);
  Press(*bar, {599, 5}, Qt::RightButton, Qt::ControlModifier);
  MoveTo(*bar, {589, 5}, Qt::RightButton, Qt::ControlModifier);
  // Ctrl takes the same 40 values from both ends, so the length loses 80.
  View(2040, 3920);
}

TEST_F(ScrollZoomBarTest, InactiveBarIgnoresTheMouse) {
  Range(10000, 1000, 0);
  bar->SetActive(false);
  Press(*bar, {500, 5}, Qt::LeftButton);
  EXPECT_FALSE(bar->IsDragging());
  View(0, 1000);
}

// ---- Wave view ----

// A waveform view of 100000 samples, 1000 pixels wide.
class TFakeWaveView : public QWidget, public IScrollZoomWaveView {
 public:
  int64_t GetSampleCount() const override { return count; }
  int64_t GetSamplePos_links() const override { return pos; }
  int64_t GetSampleBereich() const override { return bereich; }
  int64_t GetExactLeftEdge() const override { return pos * 10000; }
  bool GetAktualisiere_ScrollZoom() const override { return update; }
  void SetAktualisiere_ScrollZoom(bool u) override { update = u; }
  void SetSamplePos_links(int64_t v) override {
    // Keeps the flag's state at the moment of the write, so the test can tell whether the bar had
    // switched it off before.
    pushedWithUpdate.push_back(update);
    pos = v;
  }
  void SetSampleBereich(int64_t v) override { bereich = v; }
  int32_t ScrollByPixels(int32_t pixels) override {
    scrolled.push_back(pixels);
    // One pixel stands for bereich / 1000 values, as the view is 1000 pixels wide; with 10000 that
    // is 10.
    pos += pixels * (bereich / 1000);
    return pixels;
  }
  int64_t count = 100000, pos = 2000, bereich = 10000;
  bool update = true;
  std::vector<bool> pushedWithUpdate;
  std::vector<int32_t> scrolled;
};

TEST_F(ScrollZoomBarTest, AttachedWaveViewSharesTheViewWithoutEchoAndDetachesWhenFreed) {
  int events = 0;
  bar->OnPositionChanged = [&events](TScrollZoomBar*, int64_t, int64_t) { ++events; };
  bar->OnBereichChanged = [&events](TScrollZoomBar*, int64_t, int64_t) { ++events; };
  auto view = std::make_unique<TFakeWaveView>();

  // The plain widget is a child of the bar, which deletes it.
  bar->SetWaveViewControl(new QWidget(bar.get()));  // not a wave view: ignored
  EXPECT_EQ(bar->GetWaveViewControl(), nullptr);
  bar->SetWaveViewControl(view.get());
  bar->RepaintNow();
  EXPECT_EQ(bar->GetWaveViewControl(), view.get());
  // Attaching replaces the bar's range and view by those of the wave view. The new values differ
  // from the old ones, yet neither Position nor Bereich is reported, even after the repaint.
  EXPECT_EQ(bar->GetMax(), 100000);
  View(2000, 10000);
  EXPECT_EQ(events, 0);

  bar->SetPosition(5000);
  EXPECT_EQ(view->pos, 5000);
  // The single write came with the flag off, and the flag is on again afterwards; this keeps the
  // view from echoing the value back.
  EXPECT_EQ(view->pushedWithUpdate, std::vector<bool>{false});
  EXPECT_TRUE(view->update);

  // Relative scrolling goes through the view, which answers in view pixels.
  Press(*bar, {100, 5}, Qt::RightButton);
  // The slider covers 50..150, so the press at 100 grabs it. The 10 pixels reach the view's
  // ScrollByPixels, which adds 10 x 10 values, and the bar takes over 5100.
  MoveTo(*bar, {110, 5}, Qt::RightButton);
  EXPECT_EQ(view->scrolled, std::vector<int32_t>{10});
  View(5100, 10000);
  Release(*bar, {104, 5}, Qt::RightButton);

  // The bar must drop its pointer when the view dies, or the SetPosition below would write to a
  // deleted object. It keeps its last values and goes on alone, so Bereich is still 10000.
  view.reset();
  EXPECT_EQ(bar->GetWaveViewControl(), nullptr);
  bar->SetPosition(100);
  View(100, 10000);
}

}  // namespace
