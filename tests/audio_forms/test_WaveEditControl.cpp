// The waveform view and edit controls on the offscreen platform: conversions, the window's
// limits, the peak cache under pixel scrolling, and the mouse through the input helper.
#include "audio/forms/WaveEditControl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMenu>
#include <climits>
#include <memory>

#include "audio/AudioTestSupport.h"
#include "ui/ScrollZoomBereichBar.h"
#include "ui/ScrollZoomTestSupport.h"

namespace {

using namespace audiotest;

// Tests the waveform view and the edit control on real wave files written to a temporary folder.
// MakeView and MakeEdit show a control with a client area of 1000 by 200 pixels, load a file into
// it and return a reference, while the fixture keeps ownership. The round width makes results easy
// to work out: a window of 1000 samples is one sample a pixel. Mouse tests send their input
// through the base fixture's Press, MoveTo and Release, in client coordinates.
constexpr int kWidth = 1000;
constexpr int kHeight = 200;

// Holds at most one view and one edit control. Resetting or remaking one ends the reference
// returned earlier.
class WaveControlTest : public ScrollZoomInputTest {
 protected:
  void SetUp() override {
    ScrollZoomInputTest::SetUp();
    // Set by hand, so that the tests do not depend on the platform activating a window.
    ApplicationIsActive = true;
  }
  void TearDown() override {
    // The controls go before the base fixture is taken down and before the folder with their
    // files, which lasts as long as the fixture object.
    view.reset();
    edit.reset();
    ScrollZoomInputTest::TearDown();
  }
  std::string MakeFile(const std::string& name, int32_t frames, int channels, bool silent = false) {
    TWaveContent w;
    w.channels = uint16_t(channels);
    // Samples are interleaved, so the silent buffer holds frames times channels zeros.
    w.samples = silent ? std::vector<int16_t>(size_t(frames) * channels, 0) : Sine(frames, channels, 441, 44100, 30000);
    return WriteWave(folder.File(name), w).string();
  }
  template <class T>
  void Place(T& control, int width = kWidth, int height = kHeight) {
    // The 2 extra pixels are the frame, one on each side, so width and height are those of the
    // client area.
    control.setGeometry(100, 100, width + 2, height + 2);
    control.show();
    QApplication::processEvents();
  }
  TWaveViewControl& MakeView(int32_t frames, int channels = 2) {
    view = std::make_unique<TWaveViewControl>();
    Place(*view);
    view->SetDateiName(MakeFile("view.wav", frames, channels));
    QApplication::processEvents();
    return *view;
  }
  TWaveEditControl& MakeEdit(int32_t frames, int channels = 2) {
    edit = std::make_unique<TWaveEditControl>();
    Place(*edit);
    edit->SetDateiName(MakeFile("edit.wav", frames, channels));
    QApplication::processEvents();
    return *edit;
  }

  TAudioTestFolder folder;
  std::unique_ptr<TWaveViewControl> view;
  std::unique_ptr<TWaveEditControl> edit;
};

TEST_F(WaveControlTest, WindowLimitsFollowTheFile) {
  TWaveViewControl& v = MakeView(100000);
  EXPECT_EQ(v.GetSampleBereich(), 100000);
  EXPECT_EQ(v.GetSamplePos_links(), 0);
  v.SetSampleBereich(1000);
  v.SetSamplePos_links(200000);
  // The left edge stops where the window still ends inside the file: 100000 - 1000 = 99000.
  EXPECT_EQ(v.GetSamplePos_links(), 99000);
  v.SetSampleBereich(INT_MAX);
  EXPECT_EQ(v.GetSampleBereich(), 100000);
  // Widening to the whole file also has to pull the left edge back from 99000.
  EXPECT_EQ(v.GetSamplePos_links(), 0);
  v.SetSampleBereich(3);
  EXPECT_EQ(v.GetSampleBereich(), 10);

  // Shorter than the smallest window: the window starts before the file.
  view.reset();
  TWaveViewControl& s = MakeView(5);
  EXPECT_EQ(s.GetSampleBereich(), 10);
  s.SetSamplePos_links(0);
  // 5 samples in a window of 10 put the left edge at 5 - 10 = -5, whatever position is asked for.
  // Sample 0 then lies 5/10 of the way across, at pixel 500, and pixel 1000 is -5 + 10 = 5.
  EXPECT_EQ(s.GetSamplePos_links(), -5);
  EXPECT_EQ(s.SampleToPixel(0), kWidth / 2);
  EXPECT_EQ(s.PixelToSample(kWidth), 5);
  EXPECT_FALSE(s.grab().isNull());
}

TEST_F(WaveControlTest, SamplesMapToPixelsWithinTheirLimits) {
  TWaveViewControl& v = MakeView(100000);
  v.SetSampleBereich(10000);
  v.SetSamplePos_links(50000);
  struct TCase {
    int64_t sample;
    int pixel;
  };
  // 10000 samples on 1000 pixels are 10 a pixel, so 55000 lies at 5000 / 10 = 500. 49999 is a
  // tenth of a pixel left of the edge and still gives 0; anything clearly left gives -1, and far
  // to the right the result stops at 32767.
  for (const TCase& c : {TCase{50000, 0}, TCase{55000, 500}, TCase{60000, 1000}, TCase{49999, 0}, TCase{40000, -1},
                         TCase{INT_MAX, 32767}, TCase{-1000000, -1}}) {
    EXPECT_EQ(v.SampleToPixel(c.sample), c.pixel) << c.sample;
  }
  EXPECT_EQ(v.PixelToSample(0), 50000);
  EXPECT_EQ(v.PixelToSample(250), 52500);
}

TEST_F(WaveControlTest, ZoomFitsTheTrackAndTheDisplay) {
  TWaveViewControl& v = MakeView(44100);
  EXPECT_EQ(v.GetVerticalZoomMode(), Fit_to_Track);
  // The zoom is in sample units a pixel, with a quarter of the height for the full amplitude:
  // 32767 / 50 = 655. At a client height of 100 it is 32767 / 25 = 1310.
  EXPECT_EQ(v.GetVerticalZoom(), 32767 / (kHeight / 4));
  v.resize(kWidth + 2, 102);
  EXPECT_EQ(v.GetVerticalZoom(), 32767 / 25);
  v.resize(kWidth + 2, 3);  // client height 1: taken as 4
  EXPECT_EQ(v.GetVerticalZoom(), 32767 / 1);
  v.SetVerticalZoom(0);
  EXPECT_EQ(v.GetVerticalZoom(), 1);
  v.SetVerticalZoom(100000);
  EXPECT_EQ(v.GetVerticalZoom(), 32767);

  view.reset();
  view = std::make_unique<TWaveViewControl>();
  Place(*view);
  view->SetDateiName(MakeFile("silent.wav", 44100, 1, true));
  QApplication::processEvents();
  (void)view->grab();
  // A silent file has no peak to scale by, so the zoom ends at its lower limit of 1.
  view->SetVerticalZoom(view->FitToDisplayZoom());
  EXPECT_EQ(view->GetVerticalZoom(), 1);
}

TEST_F(WaveControlTest, PixelScrollingMovesTheCacheAndAsksOnlyTheUncoveredStrip) {
  TWaveViewControl& v = MakeView(441000);
  v.SetSampleBereich(44100);
  v.SetSamplePos_links(100000);
  (void)v.grab();
  QApplication::processEvents();

  // The grab before this has filled the cache, so the difference counts only the columns asked for
  // by the scroll.
  int64_t asked = v.PeakColumnsAsked();
  EXPECT_EQ(v.ScrollByPixels(3), 3);
  QApplication::processEvents();
  EXPECT_EQ(v.PeakColumnsAsked() - asked, 3);

  asked = v.PeakColumnsAsked();
  EXPECT_EQ(v.ScrollByPixels(-3), -3);
  QApplication::processEvents();
  EXPECT_EQ(v.PeakColumnsAsked() - asked, 3);

  asked = v.PeakColumnsAsked();
  // A step wider than the view leaves no column to reuse, so at least the full 1000 are asked for
  // again.
  EXPECT_EQ(v.ScrollByPixels(kWidth + 10), kWidth + 10);
  QApplication::processEvents();
  EXPECT_GE(v.PeakColumnsAsked() - asked, kWidth);
}

TEST_F(WaveControlTest, PixelScrollingDoesNotDrift) {
  TWaveViewControl& v = MakeView(4410000);
  v.SetSampleBereich(44099);  // 44.099 samples a pixel: each step keeps a fraction
  v.SetSamplePos_links(1000000);
  const int64_t start = v.GetExactLeftEdge();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(v.ScrollByPixels(1), 1);
  // The exact edge counts ten-thousandths of a sample: 44.099 * 10000 = 440990 a step. After 1000
  // steps that is 44099 whole samples, where steps rounded to 44 would end 99 samples short.
  EXPECT_EQ(v.GetExactLeftEdge(), start + 1000 * 440990);
  EXPECT_EQ(v.GetSamplePos_links(), 1000000 + 44099);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(v.ScrollByPixels(-1), -1);
  EXPECT_EQ(v.GetExactLeftEdge(), start);
  EXPECT_EQ(v.GetSamplePos_links(), 1000000);
}

TEST_F(WaveControlTest, ZeroWidthMapsEverythingToPixelZeroAndDoesNotScroll) {
  TWaveViewControl& v = MakeView(100000);
  v.resize(2, kHeight + 2);
  // A width of 2 is all frame, which leaves no client pixels to divide by.
  ASSERT_EQ(v.ClientWidth(), 0);
  EXPECT_EQ(v.SampleToPixel(50000), 0);
  EXPECT_EQ(v.PixelToSample(10), v.GetSamplePos_links());
  EXPECT_EQ(v.ScrollByPixels(5), 0);
  v.InvalidateSampleRange(0, INT_MAX);
  EXPECT_FALSE(v.grab().isNull());
}

TEST_F(WaveControlTest, MarkedColumnsLeftOfTheClipKeepTheSampleColour) {
  TWaveEditControl& e = MakeEdit(441000);
  // The locator is hidden so that its line cannot add a colour to the columns examined.
  e.SetHide_Locator(true);
  e.SetSampleBereich(44100);
  e.SetMarkedSampleStart(0);
  // At 44.1 samples a pixel the range covers pixels 0 to 500, so column 100 is marked and column
  // 700 is not.
  e.SetMarkedSampleStop(22050);
  const auto columnColours = [&](int x) {
    const QImage image = e.grab().toImage();
    std::set<QRgb> colours;
    // The offsets of 1 skip the frame, and forcing the alpha makes the pixels comparable with the
    // two constants.
    for (int y = 1; y <= kHeight; ++y) colours.insert(image.pixel(x + 1, y) | 0xFF000000u);
    return colours;
  };
  const QRgb aqua = 0xFF00FFFF;
  const QRgb yellow = 0xFFFFFF00;
  EXPECT_TRUE(columnColours(100).count(aqua));
  EXPECT_FALSE(columnColours(700).count(aqua));
  // The whole range now lies left of the window. Column 100 must lose the mark although it had it
  // before the scroll.
  e.SetSamplePos_links(100000);
  EXPECT_FALSE(columnColours(100).count(aqua));
  EXPECT_TRUE(columnColours(100).count(yellow));
}

// ---- The edit control's mouse ----

TEST_F(WaveControlTest, RightPressStartsARangeThatSwapsToItsEndPastIt) {
  TWaveEditControl& e = MakeEdit(100000);
  e.SetSampleBereich(1000);  // one sample a pixel
  Press(e, {300, 50}, Qt::RightButton);
  EXPECT_EQ(e.GetDragMode(), TWaveEditControl::dmRangeStart);
  EXPECT_EQ(e.GetMarkedSampleStart(), 300);
  EXPECT_EQ(e.GetMarkedSampleStop(), 300);
  // This move passes the one-sample range and only changes the drag from its start to its end; the
  // next one moves the end to 450.
  MoveTo(e, {400, 50}, Qt::RightButton);
  EXPECT_EQ(e.GetDragMode(), TWaveEditControl::dmRangeEnd);
  MoveTo(e, {450, 50}, Qt::RightButton);
  EXPECT_EQ(e.GetMarkedSampleStart(), 300);
  EXPECT_EQ(e.GetMarkedSampleStop(), 450);
  Release(e, {450, 50}, Qt::RightButton);
  EXPECT_EQ(e.GetDragMode(), TWaveEditControl::dmNone);
}

TEST_F(WaveControlTest, LeftClickMovesTheLocatorCtrlClickStartsARange) {
  TWaveEditControl& e = MakeEdit(100000);
  e.SetSampleBereich(1000);
  int moved = 0;
  e.OnMousemoveLocator = [&](TWaveViewControl*) { ++moved; };
  Press(e, {200, 50}, Qt::LeftButton);
  Release(e, {200, 50}, Qt::LeftButton);
  EXPECT_EQ(e.GetLocator(), 200);
  EXPECT_FALSE(e.HasMarkedRange());
  // Press and release together report a single move of the locator.
  EXPECT_EQ(moved, 1);

  Press(e, {600, 50}, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(e.GetDragMode(), TWaveEditControl::dmRangeStart);
  // The first move past the one-sample range only swaps to its end.
  MoveTo(e, {650, 50}, Qt::LeftButton, Qt::ControlModifier);
  MoveTo(e, {700, 50}, Qt::LeftButton, Qt::ControlModifier);
  Release(e, {700, 50}, Qt::LeftButton);
  EXPECT_EQ(e.GetMarkedSampleStart(), 600);
  EXPECT_EQ(e.GetMarkedSampleStop(), 700);
}

TEST_F(WaveControlTest, NewRangeModeShowsTheMarkCursorAndTheNextClickStartsARange) {
  TWaveEditControl& e = MakeEdit(100000);
  e.SetSampleBereich(1000);
  e.SetNewRangeMode(true);
  MoveTo(e, {500, 50}, Qt::NoButton);
  EXPECT_EQ(e.cursor().shape(), Qt::CrossCursor);
  Press(e, {500, 50}, Qt::LeftButton);
  // The mode lasts for one range: the press uses it up.
  EXPECT_FALSE(e.GetNewRangeMode());
  MoveTo(e, {520, 50}, Qt::LeftButton);
  MoveTo(e, {550, 50}, Qt::LeftButton);
  Release(e, {550, 50}, Qt::LeftButton);
  EXPECT_EQ(e.GetMarkedSampleStart(), 500);
  EXPECT_EQ(e.GetMarkedSampleStop(), 550);
}

TEST_F(WaveControlTest, DraggingTheLocatorToTheRightEdgeScrollsToTheFileEnd) {
  TWaveEditControl& e = MakeEdit(20000);
  e.SetSampleBereich(1000);
  QCursor::setPos(e.mapToGlobal(QPoint(101, 51)));
  // Lifts the cursor override, because this test follows the real cursor position while the view
  // scrolls.
  SetCursorPosForTests(std::nullopt);
  Press(e, {100, 50}, Qt::LeftButton);
  // The limit of 200 rounds turns a view that stops scrolling into a failed check below instead of
  // an endless loop.
  for (int i = 0; i < 200 && e.GetSamplePos_links() + e.GetSampleBereich() < e.GetSampleCount(); ++i) {
    // The cursor is put back near the right edge in each round, since the control may have moved
    // it; it must still be inside the client area after the move.
    QCursor::setPos(e.mapToGlobal(QPoint(991, 51)));
    MoveTo(e, {990, 50}, Qt::LeftButton);
    const QPoint c = CursorInClient(e);
    ASSERT_GE(c.x(), 0);
    ASSERT_LT(c.x(), kWidth);
  }
  EXPECT_EQ(e.GetSamplePos_links() + e.GetSampleBereich(), e.GetSampleCount());
  Release(e, CursorInClient(e), Qt::LeftButton);
  // The last window covers samples 19000 to 20000, and the locator has to be in it.
  EXPECT_GT(e.GetLocator(), 19000);
}

TEST_F(WaveControlTest, RightReleaseOpensThePopupOnlyWithoutARangeOrDrag) {
  TWaveEditControl& e = MakeEdit(100000);
  e.SetSampleBereich(1000);
  QMenu menu;
  menu.addAction("x");
  e.SetPopupMenu(&menu);
  Press(e, {300, 50}, Qt::RightButton);
  Release(e, {300, 50}, Qt::RightButton);
  EXPECT_TRUE(menu.isVisible());
  menu.hide();

  Press(e, {300, 50}, Qt::RightButton);
  MoveTo(e, {400, 50}, Qt::RightButton);
  // A second move is needed, as the first only swaps to the range's end and would leave nothing
  // marked.
  MoveTo(e, {500, 50}, Qt::RightButton);
  Release(e, {500, 50}, Qt::RightButton);
  EXPECT_TRUE(e.HasMarkedRange());
  EXPECT_FALSE(menu.isVisible());
}

TEST_F(WaveControlTest, SettersKeepTheRangeOrderedAndTheFactorLimited) {
  TWaveEditControl& e = MakeEdit(100000);
  std::vector<std::string> log;
  e.OnMoveMarkedSampleStart = [&](TWaveViewControl*) { log.push_back("start"); };
  e.OnMoveMarkedSampleStop = [&](TWaveViewControl*) { log.push_back("stop"); };
  e.SetMarkedSampleStop(500);
  e.SetMarkedSampleStart(800);
  EXPECT_EQ(e.GetMarkedSampleStop(), 800);
  // The first entry comes from setting the stop to 500. A start of 800 then pushes the stop to 800
  // and reports it before the start itself, so a handler never sees a start beyond the stop.
  EXPECT_EQ(log, (std::vector<std::string>{"stop", "stop", "start"}));
  e.SetMarkedSampleStop(200000);
  EXPECT_EQ(e.GetMarkedSampleStop(), 100000);
  e.SetLocator(-5);
  EXPECT_EQ(e.GetLocator(), 0);
  // The factor is held between 0.01 and 0.49; a value in between passes unchanged.
  for (const auto& [in, out] : {std::pair{0.0, 0.01}, {0.7, 0.49}, {0.2, 0.2}}) {
    e.SetScrollFaktor(in);
    EXPECT_DOUBLE_EQ(e.GetScrollFaktor(), out);
  }
}

TEST_F(WaveControlTest, ALinkedRangeBarFollowsLocatorRangeAndWindow) {
  TWaveEditControl& e = MakeEdit(100000);
  TScrollZoomBereichBar bar;
  // Bar and control each get to know the other before any value is set, so every setter below has
  // to reach the bar.
  bar.SetWaveViewControl(&e);
  e.SetScrollZoomBar(&bar);
  e.SetSampleBereich(5000);
  e.SetSamplePos_links(1000);
  e.SetLocator(3000);
  e.SetMarkedSampleStart(2000);
  e.SetMarkedSampleStop(4000);
  EXPECT_EQ(bar.GetMax(), 100000);
  EXPECT_EQ(bar.GetBereich(), 5000);
  EXPECT_EQ(bar.GetPosition(), 1000);
  EXPECT_EQ(bar.GetLocator(), 3000);
  EXPECT_EQ(bar.GetAreaStart(), 2000);
  EXPECT_EQ(bar.GetAreaStop(), 4000);
}

TEST_F(WaveControlTest, DeleteMarkedRangeShortensTheFileAndCollapsesTheRange) {
  TWaveEditControl& e = MakeEdit(10000);
  e.SetMarkedSampleStart(1000);
  e.SetMarkedSampleStop(2000);
  e.DeleteMarkedRange();
  // Only a shorter file is asked for, not an exact count of 9000.
  EXPECT_LT(e.GetSampleCount(), 10000);
  EXPECT_FALSE(e.HasMarkedRange());
  // The locator goes to where the removed part began.
  EXPECT_EQ(e.GetLocator(), 1000);
  // The window showed all 10000 samples before, so it has to shrink with the file.
  EXPECT_LE(e.GetSamplePos_links() + e.GetSampleBereich(), e.GetSampleCount());
}

}  // namespace
