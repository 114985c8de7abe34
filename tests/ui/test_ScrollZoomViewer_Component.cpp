/*
 * Shows the viewer with a data panel that records its repaints, and checks where a value set on
 * the panel ends up: in pixel coordinates and in the part of the panel that is painted again. Most
 * numbers rest on an axis of 1000 values on 1000 pixels, where a value's distance from Position is
 * also its x. The repaint tests let pending paints finish, clear the record, make one change and
 * compare what was painted. The last test creates a panel outside a viewer, which brings up a
 * message and leaves its values at 0.
 */
#include "ui/ScrollZoomViewer_Component.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "ScrollZoomTestSupport.h"
#include "foundation/UserDialogs.h"

namespace {

// Records the part of every paint.
class TRecordingPanel : public TScrollZoomViewerPanel {
 public:
  using TScrollZoomViewerPanel::TScrollZoomViewerPanel;
  std::vector<QRect> painted;

 protected:
  // Replaces the inherited overlay without calling it, so a paint leaves just its clip here.
  void PaintOverlay(QPainter&, const QRect& clip) override { painted.push_back(clip); }
};

void Settle() {
  // Handling one event can post others, such as a paint after a layout, so several rounds are run.
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

class ScrollZoomViewerTest : public ScrollZoomInputTest {
 protected:
  void SetUp() override {
    ScrollZoomInputTest::SetUp();
    viewer = std::make_unique<TScrollZoomViewerComponent>();
    viewer->setGeometry(100, 100, 1100, 300);  // room for a 1000 pixel panel
    // The panel belongs to its Qt parent, so the fixture keeps a plain pointer and does not delete
    // it.
    panel = new TRecordingPanel(viewer.get());
    viewer->SetDataPanel(panel);
    viewer->show();
    Settle();
  }
  void TearDown() override {
    viewer.reset();
    ScrollZoomInputTest::TearDown();
  }
  // The panel 1000 wide showing Bereich values from Position.
  void Axis(int64_t max, int64_t bereich, int64_t position) {
    panel->resize(1000, 200);
    // Max, Bereich, Position is the order in which the clamps allow each value: Position may be at
    // most Max - Bereich.
    panel->SetMax(max);
    panel->SetBereich(bereich);
    panel->SetPosition(position);
    Settle();
    // Forgets the paints of the setup, so a test finds just those of its own change.
    panel->painted.clear();
  }
  std::unique_ptr<TScrollZoomViewerComponent> viewer;
  TRecordingPanel* panel = nullptr;
};

TEST_F(ScrollZoomViewerTest, DataPanelFillsTheContentWidthAndTheBarZoomsItsHeight) {
  QWidget* content = viewer->ContentPanel();
  EXPECT_EQ(viewer->Bar()->height(), TScrollZoomViewerComponent::kTopPanelHeight);
  EXPECT_EQ(viewer->Bar()->GetColorBereich(), TScrollZoomViewerComponent::kColorBereich);
  EXPECT_EQ(viewer->VerticalBar()->width(), TVerticalWindowBar::kWidth);
  EXPECT_EQ(viewer->VerticalBar()->GetControlWindow(), panel);
  EXPECT_EQ(panel->parentWidget(), content);
  EXPECT_EQ(panel->pos(), QPoint(0, 0));
  EXPECT_EQ(panel->width(), content->width());
  // The vertical bar fits the panel to its viewport.
  EXPECT_EQ(panel->height(), viewer->VerticalBar()->height());

  viewer->resize(1200, 300);
  // The new width reaches the panel through layout events, while SetWindowHeight below takes
  // effect at once.
  Settle();
  EXPECT_EQ(panel->width(), content->width());
  viewer->VerticalBar()->SetWindowHeight(900);
  EXPECT_EQ(panel->height(), 900);

  viewer->SetSampleRate(48000);
  EXPECT_EQ(viewer->Bar()->GetSampleRate(), 48000);
  EXPECT_EQ(viewer->GetSampleRate(), 48000);
  viewer->SetDataPanel(nullptr);
  EXPECT_EQ(viewer->VerticalBar()->GetControlWindow(), nullptr);
}

TEST_F(ScrollZoomViewerTest, MapsValuesWithAllTheirBitsAndFractionsOfTheHeight) {
  const int64_t base = int64_t{1} << 40;
  Axis(TScrollZoomBar::K, 1000, base);
  // The low 32 bits of base + 250 would be 250, far left of the view.
  EXPECT_EQ(panel->XOfValue(base + 250), 250);
  EXPECT_EQ(panel->XOfValue(base + 1000), 1000);
  EXPECT_EQ(panel->XOfValue(base + 5000), 2000);  // clamped to twice the width
  EXPECT_EQ(panel->XOfValue(0), -1000);
  EXPECT_EQ(panel->XOfValue(INT64_MAX), 2000);
  EXPECT_EQ(panel->ValueAtX(500), base + 500);
  EXPECT_EQ(panel->ValueAtX(0), base);

  EXPECT_EQ(panel->YOfFraction(1.0), 0);
  EXPECT_EQ(panel->YOfFraction(0.0), 200);
  // Fractions count upwards from the bottom edge: 200 x (1 - 0.25) = 150.
  EXPECT_EQ(panel->YOfFraction(0.25), 150);
  EXPECT_DOUBLE_EQ(panel->FractionAtY(50), 0.75);
  // An empty panel has no scale to divide by, so both conversions answer 0.
  panel->resize(0, 0);
  EXPECT_EQ(panel->ValueAtX(10), 0);
  EXPECT_EQ(panel->FractionAtY(10), 0.0);
}

TEST_F(ScrollZoomViewerTest, LocatorRepaintsASixAndATwoPixelColumn) {
  Axis(100000, 1000, 0);
  panel->SetLocator(200);
  Settle();
  panel->painted.clear();
  panel->SetLocator(700);
  EXPECT_EQ(panel->GetLocator(), 700);
  // The old line at 200 is cleared by columns 197..202 and the new one drawn in 699..700. No
  // events are processed before this check, so both paints happen inside SetLocator.
  EXPECT_EQ(panel->painted, (std::vector<QRect>{QRect(197, 0, 6, 200), QRect(699, 0, 2, 200)}));
  panel->painted.clear();
  panel->SetLocator(700);
  EXPECT_TRUE(panel->painted.empty());
}

TEST_F(ScrollZoomViewerTest, PositionScrollsThePixelsAndOnlyTheUncoveredStripRepaints) {
  Axis(100000, 1000, 0);
  // 100 values are 100 pixels here: the picture shifts left by that much and uncovers 900..999.
  panel->SetPosition(100);
  Settle();
  ASSERT_FALSE(panel->painted.empty());
  QRegion painted;
  for (const QRect& r : panel->painted) painted += r;
  // Regions are compared because one area may be painted in several rectangles.
  EXPECT_EQ(painted, QRegion(900, 0, 100, 200));

  panel->painted.clear();
  // A new Bereich changes the scale, so shifted pixels are of no use and the whole panel is
  // painted.
  panel->SetBereich(2000);
  Settle();
  painted = QRegion();
  for (const QRect& r : panel->painted) painted += r;
  EXPECT_EQ(painted, QRegion(panel->rect()));
}

TEST_F(ScrollZoomViewerTest, AreaChangesInvalidateTheStripBetweenOldAndNew) {
  Axis(100000, 1000, 0);
  panel->SetAreaStop(500);
  Settle();
  QRegion painted;
  for (const QRect& r : panel->painted) painted += r;
  // The strip runs from the old stop at 0 to the new one at 500 and 3 pixels beyond.
  EXPECT_EQ(painted, QRegion(0, 0, 503, 200));
  panel->painted.clear();
  panel->SetAreaStart(300);
  Settle();
  painted = QRegion();
  for (const QRect& r : panel->painted) painted += r;
  EXPECT_EQ(painted, QRegion(0, 0, 303, 200));
  EXPECT_EQ(panel->GetAreaStart(), 300);
  EXPECT_EQ(panel->GetAreaStop(), 500);
}

class TRecordingDialogs : public IUserDialogs {
 public:
  int MessageBoxWithTimeOut(const std::string& text, const std::string& caption, uint32_t timeOutMs,
                            uint32_t) override {
    // Answers at once instead of waiting for a user, and keeps the timeout in the text so that it
    // is compared too.
    texts.push_back(caption + ": " + text + " (" + std::to_string(timeOutMs) + ")");
    return IDOK;
  }
  int ExecuteDialogWithTimeOut(const std::string&, const std::string&, uint32_t, bool, bool) override {
    return IDOK;
  }
  std::vector<std::string> texts;
};

TEST(ScrollZoomViewerPanelOwner, AnotherOwnerIsToldAndThePanelWorksWithoutABar) {
  TRecordingDialogs dialogs;
  IUserDialogs* previous = SetUserDialogs(&dialogs);
  QWidget owner;
  auto* panel = new TScrollZoomViewerPanel(&owner);
  // The message comes from the constructor, so the previous dialogs can return right after it;
  // dialogs is a local and must not stay installed.
  SetUserDialogs(previous);
  EXPECT_EQ(dialogs.texts, std::vector<std::string>{
                               "ScrollZoomViewerComponent Create failed: Owner of TScrollZoomViewerPanel "
                               "must be of type TScrollZoomViewerComponent (20000)"});
  EXPECT_EQ(panel->Viewer(), nullptr);
  panel->SetPosition(50);
  panel->SetLocator(10);
  panel->SetAreaStart(5);
  // With no viewer there is no bar to hold the values, so the setters above have no effect.
  EXPECT_EQ(panel->GetPosition(), 0);
  EXPECT_EQ(panel->GetBereich(), 0);
  EXPECT_EQ(panel->XOfValue(123), 0);
}

}  // namespace
