/*
 * Checks what this bar adds to the zoom bar: an area, a locator, two strips below the slider and
 * the spacing of the ruler's ticks. Setters are followed through their callbacks, painting through
 * recorded clip rectangles and the pixels of a grabbed image, dragging through synthetic mouse
 * events. The two strips have different scales: the overview maps the whole range onto the width
 * and the ruler just the current view, so one value usually has two x positions. Attached to a
 * fake wave editor, the bar takes over its locator and marks and writes changes back.
 */
#include "ui/ScrollZoomBereichBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "ScrollZoomTestSupport.h"

namespace {


// Records the part of every paint.
class TRecordingBereichBar : public TScrollZoomBereichBar {
 public:
  using TScrollZoomBereichBar::TScrollZoomBereichBar;
  std::vector<QRect> clips;

 protected:
  void PaintBar(QPainter& painter, const QRect& clip) override {
    // The clip is stored before the inherited painting runs, so the bar still draws as usual while
    // a test sees which part was repainted.
    clips.push_back(clip);
    TScrollZoomBereichBar::PaintBar(painter, clip);
  }
};

// A shown bar whose client area is 1000 x 31 pixels.
class ScrollZoomBereichBarTest : public ScrollZoomInputTest {
 protected:
  void SetUp() override {
    ScrollZoomInputTest::SetUp();
    bar = std::make_unique<TRecordingBereichBar>();
    // The frame takes two pixels each way, so the default height of 33 leaves 31 for the client
    // area.
    bar->setGeometry(100, 100, 1002, 33);
    bar->show();
    QCursor::setPos(bar->mapToGlobal(QPoint(500, 6)));
    QApplication::processEvents();
    ASSERT_EQ(bar->ClientWidth(), 1000);
    ASSERT_EQ(bar->ClientHeight(), 31);
  }
  void TearDown() override {
    bar.reset();
    ScrollZoomInputTest::TearDown();
  }
  std::unique_ptr<TRecordingBereichBar> bar;
};

TEST(ScrollZoomBereichBarDefaults, StartWithTheLocatorOutsideTheRange) {
  TScrollZoomBereichBar bar;
  EXPECT_EQ(bar.height(), 33);
  EXPECT_EQ(bar.GetHoehe_Overview(), 2);
  EXPECT_EQ(bar.GetHoehe_ZeitLeiste(), 13);
  EXPECT_EQ(bar.GetSampleRate(), 44100);
  // -1 lies below Min. SetLocator clamps to the range, so it cannot bring this value back:
  // SetLocator(-1) in the next test gives 0.
  EXPECT_EQ(bar.GetLocator(), -1);
  EXPECT_EQ(bar.GetAreaStart(), 0);
  EXPECT_EQ(bar.GetAreaStop(), 0);
}

TEST_F(ScrollZoomBereichBarTest, AreaEndsPushEachOtherAndReportTheirOwnChangeFirst) {
  std::vector<std::string> log;
  auto record = [&log](const char* name) {
    return [&log, name](TScrollZoomBar*, int64_t from, int64_t to) {
      log.push_back(std::string(name) + " " + std::to_string(from) + ">" + std::to_string(to));
    };
  };
  bar->OnAreaStartChanged = record("start");
  bar->OnAreaStopChanged = record("stop");
  bar->OnLocatorChanged = record("locator");
  bar->SetMax(1000);

  bar->SetAreaStop(300);
  // 500 lies beyond the stop at 300, so the stop is pushed to 500 and reported first, then the
  // start. In none of the reported steps does the start lie beyond the stop.
  bar->SetAreaStart(500);
  EXPECT_EQ(log, (std::vector<std::string>{"stop 0>300", "stop 300>500", "start 0>500"}));
  bar->SetAreaStart(200);
  // The same in the other direction: the start at 200 is pulled down to 100, which leaves an empty
  // area.
  bar->SetAreaStop(100);
  EXPECT_EQ(bar->GetAreaStart(), 100);
  EXPECT_EQ(bar->GetAreaStop(), 100);

  log.clear();
  // Targets outside 0..1000 are clamped before they are compared and reported, so 5000 appears in
  // the log as 1000.
  bar->SetAreaStop(5000);
  bar->SetAreaStart(-5);
  bar->SetLocator(-1);
  bar->SetLocator(2000);
  EXPECT_EQ(log, (std::vector<std::string>{"stop 100>1000", "start 100>0", "locator -1>0",
                                           "locator 0>1000"}));
  // The locator is already at 1000, so no fifth entry follows.
  bar->SetLocator(1000);
  EXPECT_EQ(log.size(), 4u);
}

TEST_F(ScrollZoomBereichBarTest, LocatorRepaintsOnlyTheTwoLowerStrips) {
  bar->SetMax(1000);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  // The paints caused by showing the bar and by SetMax have to be over and forgotten, or they
  // would be counted with the one looked for.
  bar->clips.clear();
  bar->SetLocator(500);
  QApplication::processEvents();
  ASSERT_EQ(bar->clips.size(), 1u);
  // Rows 0..15 hold the slider, which does not depend on the locator; 16 + 15 = 31 reaches the
  // bottom of the client area.
  EXPECT_EQ(bar->clips[0], QRect(0, 16, 1000, 15));
}

TEST(ScrollZoomBereichBarRuler, TickStepIsOneSignificantDigitOfTheValuesPer150Pixels) {
  // In formats 0 and 2 the step is bereich x 150 / width with the digits after the first set to
  // zero, and at least 1. Format 1 makes the cut in milliseconds and converts back: 152410 values
  // at 44100 per second are 3456 ms, cut to 3000 ms, which are 3 x 44100 = 132300 values.
  struct Case {
    int64_t bereich;
    int width;
    int32_t rate;
    int format;
    int64_t step;
  } cases[] = {
      {3456, 150, 44100, 0, 3000},
      {9, 150, 44100, 0, 9},
      {3456, 150, 44100, 2, 3000},
      {1, 1000, 44100, 0, 1},                   // less than one value per 150 pixels
      {264600, 150, 44100, 1, 264600},           // 6 s of samples
      {152410, 150, 44100, 1, 132300},           // 3456 ms cut to 3000 ms
      {1, 100, 20, 1, 1},                        // one value at 20 values per second
      {1, 1000, 10000000, 1, 10000},             // at least one millisecond
      {3456, 150, 0, 1, 3000},                   // a rate of 0 counts as 1
      {K, 1, 1, 1, 9000000000000000},            // no overflow on a one-pixel bar
      {K, 1, 44100, 0, 1000000000000000000},
  };
  // The expected 9000000000000000 for K at a rate of 1 is 9 x 10^18 ms, the largest step with one
  // significant digit that a signed 64-bit number holds.
  for (const Case& c : cases) {
    EXPECT_EQ(TScrollZoomBereichBar::RulerTickStep(c.bereich, c.width, c.rate, c.format), c.step)
        << c.bereich << " " << c.width << " " << c.rate << " " << c.format;
  }
}

TEST_F(ScrollZoomBereichBarTest, PaintsAreaLocatorAndTicksWhereTheMappingSays) {
  TimeFormat = 0;
  bar->SetMax(10000);
  // The overview has 10000 / 1000 = 10 values per pixel and the ruler 5000 / 1000 = 5. The area
  // 1000..3000 thus appears at 100..300 and at 200..600, the locator 2000 at 200 and at 400.
  bar->SetBereichAndPosition(5000, 0);
  bar->SetAreaStart(1000);
  bar->SetAreaStop(3000);
  bar->SetLocator(2000);
  // Magenta is the same colour with red and blue swapped, so the byte order of the value does not
  // matter here.
  bar->SetColorBereich(0xFF00FF);
  bar->OnOwnPainting = [](TScrollZoomBereichBar*, QPainter& canvas, const QRect&) {
    canvas.fillRect(QRect(990, 0, 10, 3), Qt::red);
  };
  const QImage image = bar->grab().toImage();
  // The grabbed image includes the one-pixel frame, hence the + 1 in both directions.
  auto at = [&image](int x, int y) { return QColor(image.pixel(x + 1, y + 1)); };  // client pixel
  const QColor magenta(255, 0, 255), black(0, 0, 0), white(255, 255, 255);
  const QColor teal(0, 128, 128), grey(128, 128, 128);
  const QColor face = TColorToQColor(clBtnFace);

  // The overview's two coloured rows are 17 and 18, between a white row 16 and a grey row 19, so
  // the ruler starts at 20.
  EXPECT_EQ(bar->GetTop_Overview(), 16);
  EXPECT_EQ(bar->GetTop_ZeitLeiste(), 20);
  // Slider strip: the slider covers 0..500.
  EXPECT_EQ(at(20, 8), TColorToQColor(bar->GetColorBalken()));
  EXPECT_EQ(at(700, 5), face);
  // Overview: area 100..300, the locator at 200 with a black line behind it.
  EXPECT_EQ(at(500, 16), white);
  EXPECT_EQ(at(50, 17), black);
  EXPECT_EQ(at(150, 17), magenta);
  EXPECT_EQ(at(200, 18), teal);
  EXPECT_EQ(at(202, 17), black);
  EXPECT_EQ(at(250, 18), magenta);
  EXPECT_EQ(at(350, 17), black);
  EXPECT_EQ(at(500, 19), grey);
  // Ruler: a tick every 700 values (140 pixels), the area bracket 200..600, the locator at 400.
  EXPECT_EQ(at(140, 30), white);
  // 5000 x 150 / 1000 = 750 is cut to 700 values, or 140 pixels. Pixel 420 is therefore the third
  // tick, and 100 lies between two.
  EXPECT_EQ(at(420, 30), white);
  EXPECT_EQ(at(100, 30), face);
  EXPECT_EQ(at(200, 25), magenta);
  EXPECT_EQ(at(600, 25), magenta);
  EXPECT_EQ(at(300, 20), magenta);
  EXPECT_EQ(at(400, 25), teal);
  EXPECT_EQ(at(400, 19), teal);
  // The owner's drawing comes last.
  EXPECT_EQ(at(995, 1), QColor(Qt::red));
}

TEST_F(ScrollZoomBereichBarTest, LocatorDragNearAnEdgeScrollsAndKeepsATenthOfTheView) {
  bar->SetMax(100000);
  bar->SetBereichAndPosition(10000, 0);
  bar->RepaintNow();
  int mouseChanges = 0;
  bar->OnMausChangedLocator = [&mouseChanges](TScrollZoomBar*) { ++mouseChanges; };

  MoveTo(*bar, {300, 25}, Qt::NoButton);
  EXPECT_EQ(bar->GetHint(), "Move locator...");
  Press(*bar, {300, 25}, Qt::LeftButton);
  EXPECT_EQ(bar->GetDragMode(), TScrollZoomBar::dmLocator);
  EXPECT_EQ(bar->GetHint(), "Moving locator...");
  EXPECT_EQ(bar->GetLocator(), 3000);
  EXPECT_EQ(mouseChanges, 1);
  // The drag goes in steps of 200 pixels, below the quarter of the bar, 250, that limits the
  // travel of one move.
  MoveTo(*bar, {500, 25}, Qt::LeftButton);
  MoveTo(*bar, {700, 25}, Qt::LeftButton);
  EXPECT_EQ(bar->GetLocator(), 7000);
  EXPECT_EQ(bar->GetPosition(), 0);

  // Within a tenth of the right edge: the view follows, the cursor goes back to 9/10.
  MoveTo(*bar, {950, 25}, Qt::LeftButton);
  EXPECT_EQ(bar->GetLocator(), 9500);
  // The locator has to sit at 9/10 of the view: 9500 - 9000 = 500.
  EXPECT_EQ(bar->GetPosition(), 500);
  EXPECT_EQ(CursorInClient(*bar).x(), 900);
  // Left: the locator takes the mouse's own x although the travel is limited.
  MoveTo(*bar, {50, 25}, Qt::LeftButton);
  // The view still starts at 500, so x = 50 means 500 + 50 x 10 = 1000. A tenth of the view, 1000
  // values, has to stay left of the locator, which puts Position at 0 and the cursor at pixel 100.
  EXPECT_EQ(bar->GetLocator(), 1000);
  EXPECT_EQ(bar->GetPosition(), 0);
  EXPECT_EQ(CursorInClient(*bar).x(), 100);
  // The press and the four moves count once each.
  EXPECT_EQ(mouseChanges, 5);
  Release(*bar, {100, 25}, Qt::LeftButton);
  EXPECT_EQ(bar->GetDragMode(), TScrollZoomBar::dmNone);

  // The right button on the ruler does nothing.
  Press(*bar, {600, 25}, Qt::RightButton);
  MoveTo(*bar, {650, 25}, Qt::RightButton);
  EXPECT_EQ(bar->GetDragMode(), TScrollZoomBar::dmNone);
  EXPECT_EQ(bar->GetLocator(), 1000);
  EXPECT_EQ(mouseChanges, 5);
}

// A waveform view with marks over 100000 samples.
class TFakeWaveEdit : public QWidget, public IScrollZoomWaveEdit {
 public:
  int64_t GetSampleCount() const override { return 100000; }
  int64_t GetSamplePos_links() const override { return pos; }
  int64_t GetSampleBereich() const override { return bereich; }
  int64_t GetExactLeftEdge() const override { return pos * 10000; }
  bool GetAktualisiere_ScrollZoom() const override { return update; }
  void SetAktualisiere_ScrollZoom(bool u) override { update = u; }
  void SetSamplePos_links(int64_t v) override { pos = v; }
  void SetSampleBereich(int64_t v) override { bereich = v; }
  // Reports the whole distance as scrolled but leaves pos alone.
  int32_t ScrollByPixels(int32_t pixels) override { return pixels; }
  int64_t GetLocator() const override { return locator; }
  int64_t GetMarkedSampleStart() const override { return markStart; }
  int64_t GetMarkedSampleStop() const override { return markStop; }
  void SetLocator(int64_t v) override {
    locatorPushedWithUpdate.push_back(update);
    locator = v;
  }
  void SetMarkedSampleStart(int64_t v) override { markStart = v; }
  void SetMarkedSampleStop(int64_t v) override { markStop = v; }
  int64_t pos = 0, bereich = 50000, locator = 1234, markStart = 100, markStop = 900;
  bool update = true;
  std::vector<bool> locatorPushedWithUpdate;
};

TEST_F(ScrollZoomBereichBarTest, WaveEditViewSharesItsLocatorAndMarks) {
  TFakeWaveEdit edit;
  bar->SetWaveViewControl(&edit);
  // Attaching replaces the bar's own locator and area by the editor's values.
  EXPECT_EQ(bar->GetLocator(), 1234);
  EXPECT_EQ(bar->GetAreaStart(), 100);
  EXPECT_EQ(bar->GetAreaStop(), 900);
  bar->SetLocator(4000);
  bar->SetAreaStop(7000);
  EXPECT_EQ(edit.locator, 4000);
  EXPECT_EQ(edit.markStop, 7000);
  // The flag is off during the first write and on again afterwards, as with the position of a
  // plain wave view.
  EXPECT_EQ(edit.locatorPushedWithUpdate.front(), false);
  EXPECT_TRUE(edit.update);
  // edit is a local and dies before the fixture's bar, so it is detached while both exist.
  bar->SetWaveViewControl(nullptr);
}

}  // namespace
