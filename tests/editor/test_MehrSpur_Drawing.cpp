// What the timeline draws, checked in its pixels at a fixed zoom, and the locator following
// a moving play position in each scroll mode.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "editor/TimelineFixture.h"
#include "platform/PlatformTime.h"
#include "project/GlobalMedia_Manager.h"

using namespace timelinetest;

namespace {

uint32_t gNow = 1000;
uint32_t TestClock() { return gNow; }

class TFakeEditorWindow : public IMehrSpurEditorWindow {
 public:
  int32_t GetScrollMode() override { return scrollMode; }
  bool IsGridOff() override { return gridOff; }
  void UpdateTimeDisplay(TMehrSpurControl*) override { ++timeDisplays; }
  int32_t scrollMode = 0;
  bool gridOff = false;
  int timeDisplays = 0;
};

const QColor kMagenta(255, 0, 255);
const QColor kCyan(0, 255, 255);
const QColor kLime(0, 255, 0);

class MehrSpurDrawingTest : public TimelineTest {
 protected:
  void SetUp() override {
    TimelineTest::SetUp();
    SetMehrSpurEditorWindow(&window_);
    gNow = 1000;
    platform::SetTimeSourceForTests(&TestClock);
    engine_ = std::make_unique<TGlobalMediaManager>(false, TEngineOutputManagers{}, /*runThread=*/false);
    GlobalMediaManager.store(engine_.get());
    Show();
    first_ = AddTestTrack();
    second_ = AddTestTrack();
    Settle();
    control_->SetMax(100 * kSecond);
    control_->SetViewLengthAndStart(10 * kSecond, 0);
    control_->SetLocator(7 * kSecond);
    Settle();  // the tracks show the view before play starts
  }
  void TearDown() override {
    GlobalMediaManager.store(nullptr);
    engine_.reset();
    TimelineTest::TearDown();
  }
  // Starts playing from the locator with the timer as the clock.
  void Play(int64_t from) {
    engine_->SetActiveMehrSpurControl(control_);
    engine_->RunPass(gNow);
    engine_->SetPosition(from);
    engine_->SetTransportState(3);
    ASSERT_EQ(engine_->TransportState(), 3);
    control_->SetLocator(engine_->GetPosition());
  }
  // One idle pass later: the engine ran ms passes, the timeline takes its position.
  void Advance(uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) engine_->RunPass(++gNow);
    control_->SetLocator(engine_->GetPosition());
  }

  TFakeEditorWindow window_;
  std::unique_ptr<TGlobalMediaManager> engine_;
  TTestSpurControl* first_ = nullptr;
  TTestSpurControl* second_ = nullptr;
};

TEST_F(MehrSpurDrawingTest, RowsHeadersAndCommandBoxesLieWhereTheMappingSays) {
  project_->Add(0, 2 * kSecond, kSecond);                      // on the first track
  TTestBoxCommand* selected = project_->Add(1, 5 * kSecond, kSecond / 2);  // on the second
  project_->Store().SelectCommand(selected);
  second_->SetTrackSelected(true);
  control_->InvalidateTracks(false, false);
  Settle();
  const QImage image = Grab();
  ASSERT_EQ(first_->width(), 830);
  ASSERT_EQ(first_->height(), 50);

  // Rows one below the other, the tracks right of the headers and the splitter.
  EXPECT_EQ(first_->mapTo(control_, QPoint(0, 0)), QPoint(control_->GetHeaderWidth() + 3, 33));
  EXPECT_EQ(second_->mapTo(control_, QPoint(0, 0)), QPoint(control_->GetHeaderWidth() + 3, 33 + 50));

  // The box of 2 s .. 3 s: its top edge (magenta) exactly from pixel 166 to 248.
  const int32_t x1 = first_->TimeToPixel(false, 2 * kSecond);
  const int32_t x2 = first_->TimeToPixel(false, 3 * kSecond);
  EXPECT_EQ(x1, 166);
  EXPECT_EQ(x2, 249);
  EXPECT_NE(TrackPixel(image, first_, x1 - 1, 0), kMagenta);
  EXPECT_EQ(TrackPixel(image, first_, x1, 0), kMagenta);
  EXPECT_EQ(TrackPixel(image, first_, x2 - 1, 0), kMagenta);
  EXPECT_NE(TrackPixel(image, first_, x2, 0), kMagenta);
  // Nothing of it on the other track.
  EXPECT_NE(TrackPixel(image, second_, x1 + 10, 0), kMagenta);

  // The selected command on the second track in the selected look (cyan edge).
  const int32_t s1 = second_->TimeToPixel(false, 5 * kSecond);
  const int32_t s2 = second_->TimeToPixel(false, 5 * kSecond + kSecond / 2);
  EXPECT_NE(TrackPixel(image, second_, s1 - 1, 0), kCyan);
  EXPECT_EQ(TrackPixel(image, second_, s1, 0), kCyan);
  EXPECT_EQ(TrackPixel(image, second_, s2 - 1, 0), kCyan);
  EXPECT_NE(TrackPixel(image, second_, s2, 0), kCyan);

  // The body below the edges differs from the background beside it.
  EXPECT_NE(TrackPixel(image, first_, x1 + 5, 25), TrackPixel(image, first_, x1 - 5, 25));

  // The locator line at its pixel over the whole height.
  const int32_t lx = first_->TimeToPixel(false, 7 * kSecond);
  EXPECT_EQ(TrackPixel(image, first_, lx, 25), kLime);
  EXPECT_EQ(TrackPixel(image, second_, lx, 10), kLime);
  EXPECT_NE(TrackPixel(image, first_, lx + 1, 25), kLime);

  // The selected track's header in the selected look, the other in the normal look.
  THeaderPanel* header = second_->GetHeaderPanel();
  const QPoint h = header->mapTo(control_, QPoint(header->width() - 10, 0));
  EXPECT_EQ(image.pixelColor(h), kCyan);
  THeaderPanel* other = first_->GetHeaderPanel();
  EXPECT_NE(image.pixelColor(other->mapTo(control_, QPoint(other->width() - 10, 0))), kCyan);
}

TEST_F(MehrSpurDrawingTest, MarkedAreaDrawsItsLinesAndBandOnlyWhenNotEmpty) {
  control_->SetAreaStop(4 * kSecond);
  control_->SetAreaStart(4 * kSecond);
  Settle();
  QImage image = Grab();
  const int32_t xs = first_->TimeToPixel(false, 4 * kSecond);
  EXPECT_NE(TrackPixel(image, first_, xs, 25), kMagenta);  // an empty area: no lines
  control_->SetAreaStop(6 * kSecond);
  Settle();
  image = Grab();
  const int32_t xe = first_->TimeToPixel(false, 6 * kSecond);
  EXPECT_EQ(TrackPixel(image, first_, xs, 25), kMagenta);
  EXPECT_EQ(TrackPixel(image, first_, xe, 25), kMagenta);
  // The band inside the area has the alternate look, outside the normal one.
  EXPECT_EQ(TrackPixel(image, first_, (xs + xe) / 2, 0), kMagenta);
  EXPECT_NE(TrackPixel(image, first_, xe + 20, 0), kMagenta);
}

TEST_F(MehrSpurDrawingTest, GridIsDrawnOnlyWithLinesAtLeastFivePixelsApart) {
  auto columnAt = [&](double gridLength, int64_t viewLength) {
    engine_->ProjectBlock.Grid_Length = gridLength;
    control_->SetViewLengthAndStart(viewLength, 0);
    control_->InvalidateTracks(false, false);
    Settle();
    return TrackPixel(Grab(), first_, first_->TimeToPixel(false, 1 * kSecond), 25);
  };
  control_->SetMax(1000 * kSecond);
  const QColor plain = columnAt(0.0, 10 * kSecond);
  EXPECT_NE(columnAt(double(kSecond), 10 * kSecond), plain);  // 83 pixels apart
  window_.gridOff = true;
  EXPECT_EQ(columnAt(double(kSecond), 10 * kSecond), plain);
  window_.gridOff = false;
  // 0.25 s per pixel with a 1 s grid: lines 4 pixels apart, none drawn.
  const QColor wide = columnAt(0.0, 830 * kSecond / 4);
  EXPECT_EQ(columnAt(double(kSecond), 830 * kSecond / 4), wide);
  // 0.1 s per pixel: drawn.
  const QColor narrow = columnAt(0.0, 83 * kSecond);
  EXPECT_NE(columnAt(double(kSecond), 83 * kSecond), narrow);
  // A grid length of 0, below 0 or not a number draws no grid and divides by nothing.
  for (double length : {0.0, -5.0, std::nan("")}) EXPECT_EQ(columnAt(length, 10 * kSecond), plain);
  EXPECT_NEAR(control_->GetTimePerPixel(), 10.0 * kSecond / 830, 1e-6);
}

TEST_F(MehrSpurDrawingTest, ScalerRangesAreShadedWhileTheScalerRuns) {
  auto column = [&](int64_t time) { return TrackPixel(Grab(), first_, first_->TimeToPixel(false, time), 25); };
  const QColor plain = column(3 * kSecond);
  TCommandListmanager& store = project_->Store();
  store.BeginScaling(0, false);
  store.SetScalerRange(false, nullptr, 2 * kSecond, 4 * kSecond, 2 * kSecond, 6 * kSecond);
  control_->InvalidateTracks(false, false);
  Settle();
  const QColor both = column(3 * kSecond);  // source and target
  const QColor target = column(5 * kSecond);
  EXPECT_NE(both, plain);
  EXPECT_NE(target, plain);
  EXPECT_NE(both, target);
  EXPECT_EQ(column(8 * kSecond), plain);
  // A range wholly left of the view fills nothing.
  control_->SetViewStart(20 * kSecond);
  control_->InvalidateTracks(false, false);
  Settle();
  EXPECT_EQ(TrackPixel(Grab(), first_, 0, 25), TrackPixel(Grab(), first_, 50, 25));
  store.EndScaling();
}

TEST_F(MehrSpurDrawingTest, LocatorFollowsWithoutScrolling) {
  window_.scrollMode = 0;
  Play(0);
  for (int i = 0; i < 200; ++i) {
    Advance(100);
    EXPECT_EQ(control_->GetViewStart(), 0);
    if (control_->GetLocator() < 10 * kSecond) {
      Settle();
      EXPECT_EQ(first_->GetLocatorX(), first_->TimeToPixel(false, control_->GetLocator()));
      EXPECT_EQ(second_->GetLocatorX(), second_->TimeToPixel(false, control_->GetLocator()));
    }
  }
  EXPECT_EQ(control_->GetLocator(), 20 * kSecond);
  EXPECT_GT(window_.timeDisplays, 0);
}

TEST_F(MehrSpurDrawingTest, PageScrollingJumpsAPageWhenTheLocatorPassesTheMargin) {
  window_.scrollMode = 1;
  Play(0);
  int jumps = 0;
  int64_t lastStart = control_->GetViewStart();
  for (int i = 0; i < 300; ++i) {
    Advance(100);
    const int64_t start = control_->GetViewStart();
    const int64_t locator = control_->GetLocator();
    if (start != lastStart) {
      ++jumps;
      EXPECT_EQ(start, locator - kSecond);  // the locator lands a margin right of the left edge
      lastStart = start;
    }
    EXPECT_GE(locator, start);
    EXPECT_LE(locator, start + 9 * kSecond);
  }
  EXPECT_EQ(control_->GetLocator(), 30 * kSecond);
  EXPECT_EQ(jumps, 3);  // at 9.1 s, 17.2 s and 25.3 s
  Settle();
  const QImage image = Grab();
  const int32_t lx = first_->TimeToPixel(false, control_->GetLocator());
  EXPECT_EQ(first_->GetLocatorX(), lx);
  EXPECT_EQ(TrackPixel(image, first_, lx, 25), kLime);
  EXPECT_EQ(TrackPixel(image, second_, lx, 25), kLime);
}

// Whatever the scroll mode moves, the tracks show what a fresh paint of them gives.
TEST_F(MehrSpurDrawingTest, WhileThePlaybackScrollsTheTracksShowWhatTheStoreHolds) {
  for (int64_t t = 0; t < 40 * kSecond; t += kSecond / 3) project_->Add(0, t, kSecond / 5);
  control_->InvalidateTracks(false, false);
  for (int32_t mode : {1, 2}) {
    window_.scrollMode = mode;
    control_->SetViewLengthAndStart(10 * kSecond, 0);
    Settle();
    Play(0);
    for (int i = 0; i < 250; ++i) {
      Advance(100);
      Settle();
      for (TTestSpurControl* track : {first_, second_}) {
        const std::vector<int> stale = DifferingColumns(OnScreen(track), FreshPaint(track));
        ASSERT_TRUE(stale.empty()) << "mode " << mode << " at " << control_->GetLocator() << ": " << stale.size()
                                   << " columns stale from x " << stale[0];
      }
    }
    engine_->SetTransportState(1);
  }
}

TEST_F(MehrSpurDrawingTest, PageScrollingNeverMovesTheViewWithinTheProjectsFirstMargin) {
  window_.scrollMode = 1;
  control_->SetViewStart(5 * kSecond);
  Play(0);
  for (int i = 0; i < 9; ++i) {
    Advance(100);
    EXPECT_EQ(control_->GetViewStart(), 5 * kSecond) << control_->GetLocator();
  }
}

TEST_F(MehrSpurDrawingTest, SoftScrollingMovesTheViewWithTheLocator) {
  window_.scrollMode = 2;
  Play(0);
  bool following = false;
  for (int i = 0; i < 300; ++i) {
    Advance(100);
    const int64_t start = control_->GetViewStart();
    const int64_t locator = control_->GetLocator();
    if (!following) following = start != 0;
    if (!following) {
      EXPECT_LE(locator, 9 * kSecond);
    } else {
      // Once it follows, the locator stays one margin right of the view's left edge.
      EXPECT_EQ(locator - start, kSecond) << locator;
    }
    if (i % 50 == 0) Settle();  // the tracks scroll their pixels in between
  }
  EXPECT_TRUE(following);
  Settle();
  const QImage image = Grab();
  const int32_t lx = first_->TimeToPixel(false, control_->GetLocator());
  EXPECT_EQ(lx, 83);
  EXPECT_EQ(TrackPixel(image, first_, lx, 25), kLime);
  EXPECT_EQ(TrackPixel(image, second_, lx, 25), kLime);
}

TEST_F(MehrSpurDrawingTest, WhileStoppedNoScrollModeMovesTheView) {
  for (int32_t mode : {1, 2}) {
    window_.scrollMode = mode;
    control_->SetViewStart(0);
    control_->SetLocator(9500 * ShowTimePerMillisecond);
    control_->SetLocator(50 * kSecond);
    EXPECT_EQ(control_->GetViewStart(), 0) << mode;
  }
}

TEST_F(MehrSpurDrawingTest, ScrollingByAWholeWidthRepaintsInsteadOfMovingPixels) {
  Settle();
  const int32_t before = first_->PaintCount();
  control_->SetViewStart(5 * kSecond);  // half the view: pixels move, a strip repaints
  control_->GetScrollZoomBar()->RepaintNow();
  first_->ScrollByView();
  EXPECT_EQ(first_->GetViewStartCopy(), 5 * kSecond);
  EXPECT_FALSE(first_->ScrollIsPending());
  control_->SetViewStart(50 * kSecond);
  control_->GetScrollZoomBar()->RepaintNow();
  Settle();
  EXPECT_GT(first_->PaintCount(), before);
  EXPECT_EQ(first_->GetViewStartCopy(), 50 * kSecond);
  // After either, what is on screen is what a full paint gives.
  project_->Add(0, 52 * kSecond, kSecond);
  control_->InvalidateTracks(false, false);
  Settle();
  const QImage image = Grab();
  EXPECT_EQ(TrackPixel(image, first_, first_->TimeToPixel(false, 52 * kSecond), 0), kMagenta);
}

}  // namespace
