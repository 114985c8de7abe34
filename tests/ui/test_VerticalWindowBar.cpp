/*
 * Sends mouse events to a TVerticalWindowBar and checks how it scrolls and zooms the window beside
 * it. Each test starts from the fixture's geometry and compares the window's top and height with
 * the slider the bar derives from them. A press picks a drag mode; a scroll moves the window at
 * once, while an edge's zoom reaches it after a wait or on release. That wait is timed by
 * gScrollZoomTestTick, so a test sets the tick before the move it times.
 */
#include "ui/VerticalWindowBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <memory>
#include <vector>

#include "ScrollZoomTestSupport.h"

namespace {

using TRect = TVerticalWindowBar::TSliderRect;

// A 100 pixel high viewport: the bar beside a window of 400 pixels scrolled down by 100, so
// that the slider covers 25..50 (scale 2500).
class VerticalWindowBarTest : public ScrollZoomInputTest {
 protected:
  void SetUp() override {
    ScrollZoomInputTest::SetUp();
    host = std::make_unique<QWidget>();
    host->setGeometry(100, 100, 300, 100);
    window = new QWidget(host.get());
    window->setGeometry(0, 0, 280, 400);
    bar = new TVerticalWindowBar(host.get());
    bar->setGeometry(283, 0, 17, 100);
    host->show();
    QCursor::setPos(bar->mapToGlobal(QPoint(8, 60)));
    QApplication::processEvents();
    bar->SetControlWindow(window);
    window->move(0, -100);
  }
  // The host owns window and bar as child widgets, so resetting it deletes both and leaves the raw
  // pointers stale.
  void TearDown() override {
    host.reset();
    ScrollZoomInputTest::TearDown();
  }
  void Window(int top, int height) {
    EXPECT_EQ(window->y(), top);
    EXPECT_EQ(window->height(), height);
  }
  std::unique_ptr<QWidget> host;
  QWidget* window = nullptr;
  TVerticalWindowBar* bar = nullptr;
};

TEST_F(VerticalWindowBarTest, SliderShowsTheVisiblePartAndADoubleClickFitsTheWindow) {
  EXPECT_EQ(bar->width(), 17);
  // 100 visible of 400 pixels is a quarter, 2500 of 10000. The slider runs from 100 x 100 / 400 =
  // 25 to 200 x 100 / 400 = 50; the rect's last number is a bottom, not a height.
  EXPECT_EQ(bar->Scale(), 2500);
  EXPECT_EQ(bar->SliderRect(), (TRect{0, 25, 17, 50}));
  Send(*bar, QEvent::MouseButtonDblClick, {8, 30}, Qt::LeftButton, Qt::LeftButton);
  Window(0, 100);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(bar->SliderRect(), (TRect{0, 0, 17, 100}));

  TVerticalWindowBar alone;
  alone.resize(17, 80);
  EXPECT_EQ(alone.Scale(), 10000);
  EXPECT_EQ(alone.SliderRect(), (TRect{0, 0, 17, 80}));
}

TEST_F(VerticalWindowBarTest, LeftButtonScrollsAbsolutelyWithinTheWindow) {
  MoveTo(*bar, {8, 30}, Qt::NoButton);
  Press(*bar, {8, 30}, Qt::LeftButton);
  EXPECT_EQ(bar->GetDragMode(), TVerticalWindowBar::dmScroll);
  EXPECT_TRUE(bar->HasCapture());
  Window(-100, 400);  // grabbed on the slider: nothing moves yet
  // One bar pixel stands for 400 / 100 = 4 window pixels, so 10 down takes the top from -100 to
  // -140. At 95 it would be -360, but it stops at 100 - 400 = -300.
  MoveTo(*bar, {8, 40}, Qt::LeftButton);
  Window(-140, 400);
  MoveTo(*bar, {8, 95}, Qt::LeftButton);
  Window(-300, 400);  // the window's bottom stops at the viewport's
  Release(*bar, {8, 95}, Qt::LeftButton);
  EXPECT_EQ(bar->GetDragMode(), TVerticalWindowBar::dmNone);
  EXPECT_FALSE(bar->HasCapture());

  // Beside the slider the press centres the slider on the mouse.
  MoveTo(*bar, {8, 10}, Qt::NoButton);
  Press(*bar, {8, 10}, Qt::LeftButton);
  // A slider 25 high centred on 10 would begin above the bar, so it stops at 0.
  Window(0, 400);
}

TEST_F(VerticalWindowBarTest, RightButtonScrollsOnePixelPerMousePixelAndKeepsTheCursorOnTheSlider) {
  MoveTo(*bar, {8, 35}, Qt::NoButton);
  Press(*bar, {8, 35}, Qt::RightButton);
  MoveTo(*bar, {8, 36}, Qt::RightButton);
  Window(-101, 400);
  EXPECT_EQ(CursorInClient(*bar).y(), 37);  // the middle of the slider 25..50
  // The last move left the cursor at 37, so 40 counts as 3 pixels, not as 4 from 36.
  MoveTo(*bar, {8, 40}, Qt::RightButton);
  Window(-104, 400);
  Release(*bar, {8, 40}, Qt::RightButton);
}

TEST_F(VerticalWindowBarTest, TopEdgeZoomWaitsUntilTheMouseRests) {
  MoveTo(*bar, {8, 25}, Qt::NoButton);
  Press(*bar, {8, 25}, Qt::LeftButton);
  EXPECT_EQ(bar->GetDragMode(), TVerticalWindowBar::dmTopEdge);
  EXPECT_EQ(bar->GetSettleDeadline(), 100000u + TVerticalWindowBar::kSettleResetMS);

  gScrollZoomTestTick = 100050;
  MoveTo(*bar, {8, 15}, Qt::LeftButton);
  EXPECT_TRUE(bar->IsSettleWaitPending());
  EXPECT_EQ(bar->SliderRect().Top, 15);  // the edge follows at once
  Window(-100, 400);
  bar->SettleWaitTick(100100);
  EXPECT_TRUE(bar->IsSettleWaitPending());

  // Moving on restarts the wait.
  gScrollZoomTestTick = 100150;
  MoveTo(*bar, {8, 10}, Qt::LeftButton);
  // Counted from the move at 100050 the wait would have ended at 102050; the move at 100150 puts
  // the end off to 102150.
  bar->SettleWaitTick(102149);
  EXPECT_TRUE(bar->IsSettleWaitPending());
  Window(-100, 400);
  bar->SettleWaitTick(102150);
  EXPECT_FALSE(bar->IsSettleWaitPending());
  // 100 x 100 / 40: the part at the viewport's bottom edge stays where it was.
  Window(-25, 250);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(bar->GetDragMode(), TVerticalWindowBar::dmTopEdge);
  Release(*bar, {8, 10}, Qt::LeftButton);
  // The viewport's bottom lay at 200 of 400, half the window, and half of 250 is 125, hence the
  // top of 100 - 125 = -25. The slider covers 25 x 100 / 250 = 10 to 125 x 100 / 250 = 50, just
  // where the drag left it.
  EXPECT_EQ(bar->SliderRect(), (TRect{0, 10, 17, 50}));
}

TEST_F(VerticalWindowBarTest, BottomEdgeZoomKeepsTheTopAndAReleaseEndsTheWait) {
  MoveTo(*bar, {8, 50}, Qt::NoButton);
  Press(*bar, {8, 50}, Qt::LeftButton);
  EXPECT_EQ(bar->GetDragMode(), TVerticalWindowBar::dmBottomEdge);
  gScrollZoomTestTick = 100100;
  MoveTo(*bar, {8, 75}, Qt::LeftButton);
  EXPECT_TRUE(bar->IsSettleWaitPending());
  // The release applies the pending zoom without a SettleWaitTick. The slider is 75 - 25 = 50
  // high, so the height is 100 x 100 / 50 = 200, and the top stays a quarter down the window, at
  // 50 of 200.
  Release(*bar, {8, 75}, Qt::LeftButton);
  EXPECT_FALSE(bar->IsSettleWaitPending());
  EXPECT_EQ(bar->GetDragMode(), TVerticalWindowBar::dmNone);
  Window(-50, 200);
  EXPECT_EQ(bar->SliderRect(), (TRect{0, 25, 17, 75}));
}

TEST_F(VerticalWindowBarTest, ExtremeZoomGivesTheViewportSquaredAtMost32767) {
  MoveTo(*bar, {8, 25}, Qt::NoButton);
  Press(*bar, {8, 25}, Qt::LeftButton);
  gScrollZoomTestTick = 100010;
  MoveTo(*bar, {8, 80}, Qt::LeftButton);  // below the slider's bottom
  Release(*bar, {8, 80}, Qt::LeftButton);
  // The edge stops 1 pixel short of the other one, giving 100 x 100 / 1 = 10000. Half of that lies
  // above the viewport's bottom: 100 - 5000 = -4900.
  Window(-4900, 10000);

  bar->setGeometry(283, 0, 17, 200);  // the window fits the new viewport
  QApplication::processEvents();
  Window(0, 200);
  MoveTo(*bar, {8, 1}, Qt::NoButton);
  Press(*bar, {8, 1}, Qt::LeftButton);
  gScrollZoomTestTick = 100020;
  MoveTo(*bar, {8, 199}, Qt::LeftButton);
  Release(*bar, {8, 199}, Qt::LeftButton);
  // A 1 pixel slider on a viewport of 200 would ask for 200 x 200 = 40000, so the limit decides.
  EXPECT_EQ(window->height(), TVerticalWindowBar::kMaxWindowHeight);
}

TEST_F(VerticalWindowBarTest, ResizeFitsTheWindowOnlyWhenAskedOrWhenItIsShorter) {
  bar->SetAdjustControlWindowHeightIfResized(false);
  bar->setGeometry(283, 0, 17, 120);
  QApplication::processEvents();
  Window(-100, 400);  // the zoom survives

  // 80 is less than the new viewport of 110, so the window is stretched to it even with adjusting
  // off.
  window->resize(280, 80);
  bar->setGeometry(283, 0, 17, 110);
  QApplication::processEvents();
  EXPECT_EQ(window->height(), 110);

  bar->SetAdjustControlWindowHeightIfResized(true);
  window->setGeometry(0, -100, 280, 400);
  bar->setGeometry(283, 0, 17, 100);
  QApplication::processEvents();
  EXPECT_EQ(window->height(), 100);
}

TEST_F(VerticalWindowBarTest, OwnerHandlersReplaceMovingAndSizingAndClampsHold) {
  std::vector<int> tops, heights, told;
  bar->SetWindowTop(20);
  Window(0, 400);
  bar->SetWindowHeight(-5);
  Window(0, 1);

  bar->OnChangeTop = [&tops](int v) { tops.push_back(v); };
  bar->OnChangeHeight = [&heights](int v) { heights.push_back(v); };
  bar->OnWindowHeightChanged = [&told](TVerticalWindowBar*, int v) { told.push_back(v); };
  // With the handlers set the bar passes the values on and leaves the window at 0 and 1.
  bar->SetWindowTop(-30);
  bar->SetWindowHeight(300);
  EXPECT_EQ(tops, std::vector<int>{-30});
  EXPECT_EQ(heights, std::vector<int>{300});
  EXPECT_EQ(told, std::vector<int>{300});
  Window(0, 1);

  bar->SetControlWindow(nullptr);
  bar->SetWindowTop(-10);
  EXPECT_EQ(tops.size(), 1u);
}

TEST_F(VerticalWindowBarTest, HotStateAndTheOwnersHintAndPaintHooks) {
  std::vector<int> hintYs;
  int paints = 0;
  bar->OnGetHintText = [&hintYs](TVerticalWindowBar*, int y) { hintYs.push_back(y); };
  bar->OnOwnPainting = [&paints](TVerticalWindowBar*, QPainter&) { ++paints; };
  MoveTo(*bar, {8, 33}, Qt::NoButton);
  MoveTo(*bar, {8, 33}, Qt::NoButton);  // same y: not handled again
  EXPECT_EQ(hintYs, std::vector<int>{33});
  EXPECT_GT(paints, 0);

  SetCursorPosForTests(bar->mapToGlobal(QPoint(8, 33)));
  bar->UpdateHotState();
  EXPECT_EQ(bar->GetHotState(), TVerticalWindowBar::hsHot);
  SetMouseButtonsForTests(Qt::LeftButton);
  bar->UpdateHotState();
  EXPECT_EQ(bar->GetHotState(), TVerticalWindowBar::hsPressed);
  SetMouseButtonsForTests(Qt::NoButton);
  SetCursorPosForTests(bar->mapToGlobal(QPoint(40, 33)));
  bar->UpdateHotState();
  EXPECT_EQ(bar->GetHotState(), TVerticalWindowBar::hsNormal);
  bar->setEnabled(false);
  bar->UpdateHotState();
  EXPECT_EQ(bar->GetHotState(), TVerticalWindowBar::hsDisabled);
}

}  // namespace
