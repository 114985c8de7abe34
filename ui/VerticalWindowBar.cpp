/*
 * Turns mouse input on the bar into a new top and height for the attached window, and draws the
 * slider from that window's geometry. Presses and moves meet in HandleMouse, which either scrolls
 * at once or parks an edge drag as a pending zoom step. The pending step is carried out by the
 * poll timer or by the release of the left button, both through FinishSettleWait and ZoomStep.
 * Changes leave through SetWindowTop and SetWindowHeight, where owner callbacks can take the place
 * of the direct move or resize. Those callbacks may free the window, so window_ is tested again
 * after them.
 */
#include "ui/VerticalWindowBar.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"
#include "ui/ScrollZoomBar.h"

namespace {

// Keeps the window hidden while its top and height change, and gives its visibility back.
class THiddenWhileChanging {
 public:
  explicit THiddenWhileChanging(QWidget* window) : window_(window) {
    // A window that was not visible is left alone, so the destructor does not show it by mistake.
    if (window_ && window_->isVisible()) {
      wasVisible_ = true;
      window_->hide();
    }
  }
  ~THiddenWhileChanging() {
    if (window_ && wasVisible_) window_->show();
  }

 private:
  // Guarded because the window may be freed by a callback before the destructor runs.
  QPointer<QWidget> window_;
  bool wasVisible_ = false;
};

}  // namespace

TVerticalWindowBar::TVerticalWindowBar(QWidget* owner)
    : QWidget(owner), colorBalken_(ProgramAccentColor.load()) {
  setFixedWidth(kWidth);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setContextMenuPolicy(Qt::PreventContextMenu);  // the right button scrolls
  // Moves without a button are needed for the split cursor over the edges and for OnGetHintText.
  setMouseTracking(true);
  settleTimer_ = new QTimer(this);
  settleTimer_->setInterval(static_cast<int>(kSettlePollMS));
  // The timer is started when a zoom step begins to wait and stopped with it, so it does not run
  // while the bar is idle.
  connect(settleTimer_, &QTimer::timeout, this, [this] { SettleWaitTick(GetMasterTickMS()); });
}

void TVerticalWindowBar::SetControlWindow(QWidget* window) {
  window_ = window;
  update();
}

void TVerticalWindowBar::SetColorBalken(TColor color) {
  if (color == colorBalken_) return;
  colorBalken_ = color;
  update();
}

// ---- Window ----

void TVerticalWindowBar::SetWindowTop(int value) {
  if (!window_) return;
  value = std::min(value, 0);
  if (OnChangeTop) OnChangeTop(value);
  else window_->move(window_->x(), value);
  // Tested again because OnChangeTop may have freed the window. The immediate repaint lets the
  // picture keep up with a drag.
  if (window_) window_->repaint();
}

void TVerticalWindowBar::SetWindowHeight(int value) {
  value = std::max(value, 1);
  // Listeners hear of the height before it is applied, and also when no window is attached.
  if (OnWindowHeightChanged) OnWindowHeightChanged(this, value);
  if (OnChangeHeight) OnChangeHeight(value);
  else if (window_) window_->resize(window_->width(), value);
}

int64_t TVerticalWindowBar::Scale() const {
  if (!window_) return 10000;
  // A viewport of 300 beside a window of 1200 gives 2500, a quarter visible. A window shorter than
  // the viewport gives more than 10000.
  return RoundToInt64(static_cast<long double>(Viewport()) / std::max(1, window_->height()) * 10000);
}

TVerticalWindowBar::TSliderRect TVerticalWindowBar::SliderRect() const {
  const int viewport = Viewport();
  TSliderRect r;
  r.Right = width();
  r.Bottom = viewport;
  if (window_) {
    const long double scale = static_cast<long double>(Scale());
    const int top = window_->y();
    // With viewport 300, window height 1200 and top -600 the scale is 2500, so the slider runs
    // from 600 x 0.25 = 150 to 900 x 0.25 = 225.
    r.Top = std::max(0, RoundToInt32(-top * scale / 10000));
    r.Bottom = std::min(viewport, RoundToInt32((viewport - top) * scale / 10000));
  }
  // During an edge drag the window still has its old height, so the edge is taken from the mouse
  // instead of the window.
  if (dragMode_ == dmTopEdge) r.Top = lastMouse_.y();
  if (dragMode_ == dmBottomEdge) r.Bottom = lastMouse_.y();
  return r;
}

// ---- Painting ----

void TVerticalWindowBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width();
  const int viewport = Viewport();
  const TSliderRect s = SliderRect();
  const QColor face = TColorToQColor(clBtnFace);
  // The two face areas and the slider together cover the bar, which the opaque paint attribute
  // requires.
  FillRectLTRB(painter, 0, 0, w, s.Top, face);
  FillRectLTRB(painter, 0, s.Bottom, w, viewport, face);
  FillRectLTRB(painter, 0, s.Top, w, s.Bottom,
               SliderColorForState(TColorToQColor(colorBalken_), hotState_, palette()));
  const int right = w - 1;
  const int bottom = s.Bottom - 1;
  const QColor white = TColorToQColor(kSZColorWhite);
  const QColor grey = TColorToQColor(kSZColorGray);
  DrawLineLTRB(painter, 0, bottom, 0, s.Top, white);
  DrawLineLTRB(painter, 0, s.Top, right, s.Top, white);
  DrawLineLTRB(painter, right, s.Top, right, bottom, grey);
  DrawLineLTRB(painter, right, bottom, 0, bottom, grey);
  if (OnOwnPainting) OnOwnPainting(this, painter);
}

// ---- Hover ----

void TVerticalWindowBar::SetHotState(uint8_t state) {
  if (state == hotState_) return;
  hotState_ = state;
  update();
}

void TVerticalWindowBar::UpdateHotState() {
  SetHotState(HoverState(isEnabled(), captured_, rect().contains(mapFromGlobal(CurrentCursorPos()))));
}

// ---- Mouse ----

void TVerticalWindowBar::mousePressEvent(QMouseEvent* event) {
  event->accept();
  const Qt::MouseButton button = event->button();
  if (button != Qt::LeftButton && button != Qt::RightButton) return;
  HandleMouse(event->position().toPoint(), button == Qt::LeftButton, true);
  captured_ = true;
}

void TVerticalWindowBar::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  const Qt::MouseButton button = event->button();
  if (button != Qt::LeftButton && button != Qt::RightButton) return;
  // A release ends a waiting zoom step at once; the step is still done.
  if (settlePending_ && button == Qt::LeftButton) FinishSettleWait();
  // Cleared after the pending step; from here SliderRect shows the window's real geometry again.
  dragMode_ = dmNone;
  captured_ = false;
  update();
}

void TVerticalWindowBar::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (jumpTarget_) {
    const bool echo = event->globalPosition().toPoint() == *jumpTarget_;
    // The expectation ends with the first move that arrives, whether or not it is the echo, so
    // later real moves are not swallowed.
    jumpTarget_.reset();
    if (echo) return;
  }
  HandleMouse(event->position().toPoint(), false, false);
}

void TVerticalWindowBar::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  // Unlike a release, this drops a waiting zoom step without doing it, since the window is about
  // to be fitted anyway.
  StopSettleWait();
  dragMode_ = dmNone;
  if (!window_) return;
  {
    THiddenWhileChanging hidden(window_);
    SetWindowTop(0);
    SetWindowHeight(Viewport());
  }
  repaint();
}

void TVerticalWindowBar::PutCursorAtY(int y) {
  const QPoint current = CurrentCursorPos();
  const QPoint target(current.x(), mapToGlobal(QPoint(0, y)).y());
  // A jump to the same spot brings no move event, so none may be expected.
  if (target == current) return;
  QCursor::setPos(target);
  jumpTarget_ = target;
}

void TVerticalWindowBar::HandleMouse(QPoint pos, bool leftPress, bool press) {
  // Repaints and callbacks below can lead back into this handler. Each return path after this
  // point has to clear the flag, or the bar stops reacting to the mouse.
  if (inMouseHandler_) return;
  inMouseHandler_ = true;
  const uint32_t now = GetMasterTickMS();

  if (settlePending_) {
    // While a zoom step waits, the newest move only moves the edge and restarts the wait.
    if (!press) {
      // SliderRect reads the dragged edge from here, so the repaint shows it under the mouse.
      lastMouse_ = pos;
      settleDeadline_ = now + kSettleMS;
      repaint();
    }
    inMouseHandler_ = false;
    return;
  }
  // A deadline already behind is moved 2000 ms ahead, so an edge drag further down finds it still
  // to come and waits.
  if (TickPassed(now, settleDeadline_)) settleDeadline_ = now + kSettleMS;

  const Qt::MouseButtons buttons = CurrentMouseButtons();
  const bool leftDown = buttons & Qt::LeftButton;
  const bool rightDown = buttons & Qt::RightButton;
  const int y = pos.y();

  // Sideways moves change nothing. A right press at an unchanged y may be skipped because right
  // scrolling works from lastMouse_, not from grabOffset_.
  if (window_ && (leftPress || y != lastMouse_.y())) {
    repaint();
    const int viewport = Viewport();
    const double h = std::max(1, window_->height());
    const double top = window_->y();
    const double scale = static_cast<double>(std::max<int64_t>(1, Scale()));
    // Kept in members because ZoomStep may run later from the timer. With viewport 300, height
    // 1200 and top -600 the fractions are 0.5 and 0.75, the slider positions 150 and 225.
    topFraction_ = -top / h;
    bottomFraction_ = (viewport - top) / h;
    sliderTopPos_ = -top * scale / 10000;
    sliderBottomPos_ = (viewport - top) * scale / 10000;

    const TSliderRect s = SliderRect();
    int t = s.Top;
    int b = s.Bottom;
    // Each edge has a grab zone of five pixels, and the widening keeps a gap for scrolling between
    // them. A slider from 100 to 103 is treated as 97 to 106.
    while (b - t < 8) {
      --t;
      ++b;
    }
    if (OnGetHintText) OnGetHintText(this, y);

    // Once an edge is grabbed it stays chosen wherever the mouse goes, and during a scroll drag
    // neither edge can be picked up.
    const uint8_t edge = ((dragMode_ == dmNone && t - 2 <= y && y <= t + 2) || dragMode_ == dmTopEdge)
                             ? dmTopEdge
                         : ((dragMode_ == dmNone && b - 2 <= y && y <= b + 2) || dragMode_ == dmBottomEdge)
                             ? dmBottomEdge
                             : dmNone;
    if (edge != dmNone) {
      setCursor(Qt::SplitVCursor);
      if (leftDown) {
        if (leftPress) {
          dragMode_ = edge;
        } else if (!TickReached(now, settleDeadline_)) {
          // The expensive resize waits until the mouse rests or the button is released.
          settlePending_ = true;
          settleMode_ = edge;
          lastMouse_ = pos;
          settleTimer_->start();
          repaint();
          // Returning here keeps the deadline as it stands; the timer does the step then, unless
          // further moves push it back.
          inMouseHandler_ = false;
          return;
        } else {
          ZoomStep(edge, y);
        }
      }
    } else if (dragMode_ == dmNone || dragMode_ == dmScroll) {
      setCursor(Qt::ArrowCursor);
      if (press && (leftDown || rightDown)) {
        dragMode_ = dmScroll;
        // On a slider from 150 to 225, a press at 160 keeps offset 10. A press outside takes half
        // the length, 37, so the slider centres on the mouse.
        grabOffset_ = (s.Top <= y && y <= s.Bottom) ? y - s.Top : (s.Bottom - s.Top) / 2;
      }
      const int lowest = viewport - window_->height();
      if (leftDown) {
        double newTop = -(y - grabOffset_) / scale * 10000;
        // The limit 0 is applied last, so a window shorter than the viewport, whose lowest is
        // positive, ends at the top.
        newTop = std::min(std::max(newTop, static_cast<double>(lowest)), 0.0);
        SetWindowTop(RoundToInt32(newTop));
        repaint();
      } else if (rightDown) {
        // Moving the mouse 5 pixels down moves the window 5 pixels up.
        double newTop = static_cast<double>(lastMouse_.y()) + window_->y() - y;
        newTop = std::min(std::max(newTop, static_cast<double>(lowest)), 0.0);
        SetWindowTop(RoundToInt32(newTop));
        repaint();
        // The cursor goes back to the slider's middle: the next move is again relative to it.
        const TSliderRect after = SliderRect();
        pos.setY(after.Top + (after.Bottom - after.Top) / 2);
        PutCursorAtY(pos.y());
      }
    }
  }
  lastMouse_ = pos;
  settleDeadline_ = now + kSettleResetMS;
  inMouseHandler_ = false;
}

void TVerticalWindowBar::ZoomStep(uint8_t mode, int y) {
  if (!window_) return;
  const double viewport = Viewport();
  double newHeight;
  {
    THiddenWhileChanging hidden(window_);
    if (mode == dmTopEdge) {
      double extent = sliderBottomPos_ - y;
      // With viewport 300 and the slider from 150 to 225, the top edge dragged to 165 leaves 60,
      // so the height becomes 300 x 300 / 60 = 1500 and the top 300 - 1500 x 0.75 = -825. The
      // lower limit 1 prevents a division by zero or a negative height.
      extent = std::max(std::min(extent, sliderBottomPos_), 1.0);
      newHeight = std::min(viewport * (viewport / extent), static_cast<double>(kMaxWindowHeight));
      SetWindowHeight(RoundToInt32(newHeight));
      // The part at the viewport's bottom edge stays in place.
      if (window_) SetWindowTop(RoundToInt32(viewport - window_->height() * bottomFraction_));
    } else {
      double extent = y - sliderTopPos_;
      // The edge cannot pass the end of the bar. From slider top 150, y 250 gives 100, so height
      // 900 and top -450.
      extent = std::min(std::max(extent, 1.0), viewport - sliderTopPos_);
      newHeight = std::min(viewport * viewport / extent, static_cast<double>(kMaxWindowHeight));
      SetWindowHeight(RoundToInt32(newHeight));
      // The part at the viewport's top edge stays in place.
      if (window_) SetWindowTop(RoundToInt32(-window_->height() * topFraction_));
    }
  }
  repaint();
}

void TVerticalWindowBar::SettleWaitTick(uint32_t nowMs) {
  if (!settlePending_ || !TickReached(nowMs, settleDeadline_)) return;
  FinishSettleWait();
}

void TVerticalWindowBar::StopSettleWait() {
  settlePending_ = false;
  settleTimer_->stop();
}

void TVerticalWindowBar::FinishSettleWait() {
  const uint8_t mode = settleMode_;
  // Ended before the zoom, so a tick arriving during the step finds nothing pending.
  StopSettleWait();
  ZoomStep(mode, lastMouse_.y());
  settleDeadline_ = GetMasterTickMS() + kSettleResetMS;
}

// ---- Resize ----

void TVerticalWindowBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!window_) return;
  // A window without height goes to the top.
  SetWindowTop(window_->height() > 0 ? window_->y() : 0);
  if (!window_) return;
  // While the adjust flag is set, each resize of the bar fits the window again and so ends a zoom.
  // Without it, a window that has become shorter than the viewport is still enlarged.
  if (window_->contentsRect().height() < Viewport() || adjustHeightIfResized_)
    SetWindowHeight(Viewport());
  // A zoomed window fitted back to the viewport would otherwise keep its old top and lie
  // outside the viewport.
  if (window_ && window_->y() < Viewport() - window_->height())
    SetWindowTop(std::min(0, Viewport() - window_->height()));
}
