/*
 * Adds a locator line, a marked sample range and mouse editing to the waveform view. Qt's press,
 * move and release events all end in HandleMouse, which uses dragMode_ to remember what is being
 * dragged and moves it through the setters. The setters clamp to the sample count, keep start at
 * or below stop, repaint just the touched columns, update the scroll bar and then call the OnMove
 * handlers. The OnMouseMove handlers are called from HandleMouse alone, so a listener can tell
 * user drags from changes made by code.
 */
#include "audio/forms/WaveEditControl.h"

#include <QCursor>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>

#include "foundation/InputState.h"
#include "ui/ScrollZoomBereichBar.h"

namespace {

// A QPointer turns null when its control is destroyed, so DraggedControl does not return a
// dangling pointer.
QPointer<TWaveEditControl> gDraggedControl;

}  // namespace

TWaveEditControl* TWaveEditControl::DraggedControl() { return gDraggedControl.data(); }

void TWaveEditControl::BeginFileDrag() {
  inDragOperation_ = true;
  gDraggedControl = this;
}

void TWaveEditControl::EndFileDrag() {
  inDragOperation_ = false;
  if (gDraggedControl == this) gDraggedControl = nullptr;
}

void TWaveEditControl::StartFileDrag() {
  if (GetDateiName().empty()) return;
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(QString::fromStdString(GetDateiName()))});
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  BeginFileDrag();
  // exec returns only when the drag is over; until EndFileDrag clears the flag, HandleMouse
  // ignores mouse events that reach this control.
  drag->exec(Qt::LinkAction | Qt::CopyAction, Qt::LinkAction);
  EndFileDrag();
}

TWaveEditControl::TWaveEditControl(QWidget* owner, TGlobalWaveDateiManager* manager)
    : TWaveViewControl(owner, manager) {
  setMouseTracking(true);
}

TWaveEditControl::~TWaveEditControl() {
  OnMousemoveLocator = nullptr;
  OnMouseMoveLocatorRightClick = nullptr;
  OnMoveLocator = nullptr;
  OnMouseMoveMarkedSampleStart = nullptr;
  OnMouseMoveMarkedSampleStop = nullptr;
  OnMoveMarkedSampleStart = nullptr;
  OnMoveMarkedSampleStop = nullptr;
}

void TWaveEditControl::InvalidateLocatorStrip(int x) {
  if (x < -2 || x > ClientWidth() + 1) return;
  const QRect r = ClientColumnsRect(x - 1, x + 2);
  if (!r.isEmpty()) update(r);
}

// Takes the columns in either order and adds one on each side, so the edges of the changed stretch
// are repainted too.
void TWaveEditControl::InvalidateBetweenColumns(int a, int b) {
  if (a > b) std::swap(a, b);
  if (b < -1 || a > ClientWidth() + 1) return;
  const QRect r = ClientColumnsRect(a - 1, b + 1);
  if (!r.isEmpty()) update(r);
}

void TWaveEditControl::SetLocator(int64_t value) {
  value = std::clamp<int64_t>(value, 0, GetSampleCount());
  if (value == locator_) return;
  locator_ = value;
  if (!hideLocator_) {
    const int x = SampleToPixel(value);
    // lastLocatorX_ is the column of the last paint, not of the last call. When zoomed out many
    // samples share a column, and a move within it repaints nothing, though the bar and
    // OnMoveLocator still hear of it.
    if (x != lastLocatorX_) {
      InvalidateLocatorStrip(lastLocatorX_);
      InvalidateLocatorStrip(x);
    }
  }
  UpdateScrollZoomBar();
  if (OnMoveLocator) OnMoveLocator(this);
}

void TWaveEditControl::SetMarkedSampleStart(int64_t value) {
  value = std::clamp<int64_t>(value, 0, GetSampleCount());
  if (value == markedStart_) return;
  // Pushes the stop ahead to keep the order: with 100 to 200, a start of 300 gives 300 to 300.
  // OnMoveMarkedSampleStop runs while the start is still 100.
  if (markedStop_ < value) SetMarkedSampleStop(value);
  const int oldX = SampleToPixel(markedStart_);
  markedStart_ = value;
  InvalidateBetweenColumns(oldX, SampleToPixel(value));
  UpdateScrollZoomBar();
  if (OnMoveMarkedSampleStart) OnMoveMarkedSampleStart(this);
}

void TWaveEditControl::SetMarkedSampleStop(int64_t value) {
  value = std::clamp<int64_t>(value, 0, GetSampleCount());
  if (value == markedStop_) return;
  // The mirror case: with 100 to 200, a stop of 50 first pulls the start to 50. The two setters do
  // not recurse further, since the inner call finds the order already kept.
  if (value < markedStart_) SetMarkedSampleStart(value);
  const int oldX = SampleToPixel(markedStop_);
  markedStop_ = value;
  InvalidateBetweenColumns(oldX, SampleToPixel(value));
  UpdateScrollZoomBar();
  if (OnMoveMarkedSampleStop) OnMoveMarkedSampleStop(this);
}

void TWaveEditControl::SetColorLocator(TColor color) {
  colorLocator_ = color;
  update();
}

void TWaveEditControl::SetColorBereich(TColor color) {
  colorBereich_ = color;
  update();
}

void TWaveEditControl::SetColorMarkedSample(TColor color) {
  colorMarkedSample_ = color;
  update();
}

// Staying below one half keeps the two autoscroll zones apart: at 0.49 a width of 1000 gives zones
// ending at 490 and 510.
void TWaveEditControl::SetScrollFaktor(double value) { scrollFaktor_ = std::clamp(value, 0.01, 0.49); }

void TWaveEditControl::SetHide_Locator(bool hide) {
  if (hide == hideLocator_) return;
  hideLocator_ = hide;
  InvalidateLocatorStrip(lastLocatorX_);
  InvalidateLocatorStrip(SampleToPixel(locator_));
}

void TWaveEditControl::SetNewRangeMode(bool on) {
  newRangeMode_ = on;
  if (dragMode_ == dmNone) setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
}

void TWaveEditControl::UpdateScrollZoomBar() {
  TWaveViewControl::UpdateScrollZoomBar();
  auto* bar = qobject_cast<TScrollZoomBereichBar*>(GetScrollZoomBar());
  if (!bar) return;
  // The old setting is put back instead of plain true, so a caller that had switched it off finds
  // it still off.
  const bool saved = bar->GetAktualisiere_WaveView();
  bar->SetAktualisiere_WaveView(false);
  bar->SetLocator(locator_);
  bar->SetAreaStart(markedStart_);
  bar->SetAreaStop(markedStop_);
  bar->SetAktualisiere_WaveView(saved);
}

int32_t TWaveEditControl::ScrollByPixels(int32_t pixels) {
  const bool saved = hideLocator_;
  const int oldX = lastLocatorX_;
  // Hiding and showing again invalidate the line's columns before and after the scroll, so no copy
  // of it stays behind in the moved picture.
  SetHide_Locator(true);
  const int32_t d = TWaveViewControl::ScrollByPixels(pixels);
  SetHide_Locator(saved);
  // The strip where the old line was scrolled to, in case it was painted before the hide.
  if (d != 0) InvalidateLocatorStrip(oldX - d);
  return d;
}

// Hides the locator across both steps. The inner ScrollByPixels restores the state it found, which
// is hidden, so the line returns only after SetLocator has placed it.
int32_t TWaveEditControl::ScrollAndSetLocator(int32_t pixels, int64_t sample) {
  const bool saved = hideLocator_;
  SetHide_Locator(true);
  const int32_t d = ScrollByPixels(pixels);
  SetLocator(sample);
  SetHide_Locator(saved);
  return d;
}

void TWaveEditControl::DeleteMarkedRange() {
  WaveDatei()->DeleteRange(int32_t(markedStart_), int32_t(markedStop_));
  // The marks still span the deleted samples; moving the stop onto the start leaves no range, and
  // the locator goes to the joint.
  SetMarkedSampleStop(markedStart_);
  SetLocator(markedStart_);
  SetSampleBereich(GetSampleBereich() + 1);
  update();
}

void TWaveEditControl::SilenceMarkedRange() {
  WaveDatei()->SilenceRange(int32_t(markedStart_), int32_t(markedStop_));
  InvalidateSampleRange(0, INT_MAX);
  update();
}

void TWaveEditControl::PaintContent(QPainter& painter, const QRect& clip) {
  const int w = ClientWidth();
  const int h = ClientHeight();
  const QColor base = TColorToQColor(GetColor());
  if (!HasMarkedRange()) {
    painter.fillRect(clip, base);
  } else {
    const int s = SampleToPixel(markedStart_);
    int e = SampleToPixel(markedStop_);
    // A range narrower than one column still gets one, or it would be invisible when zoomed out.
    if (e == s) e = s + 1;
    FillRectLTRB(painter, 0, 0, s, h, base);
    FillRectLTRB(painter, s, 0, e, h, TColorToQColor(colorBereich_));
    FillRectLTRB(painter, e, 0, w + 1, h, base);
  }
  PaintWaveform(painter, clip);
  if (!hideLocator_) {
    const int x = SampleToPixel(locator_);
    // Kept even when the line lies outside the view, because SetLocator and SetHide_Locator
    // compare with or invalidate this column.
    lastLocatorX_ = x;
    if (x >= 0 && x <= w) DrawLineLTRB(painter, x, 0, x, h, TColorToQColor(colorLocator_));
  }
}

void TWaveEditControl::mousePressEvent(QMouseEvent* event) {
  event->accept();
  HandleMouse(QEvent::MouseButtonPress, event->position().toPoint() - contentsRect().topLeft(), event->button());
}

void TWaveEditControl::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  HandleMouse(QEvent::MouseButtonRelease, event->position().toPoint() - contentsRect().topLeft(), event->button());
}

void TWaveEditControl::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  // Setting the cursor in MoveCursorToColumn makes Qt report a move as well. One at exactly the
  // target is dropped; another position means the user moved on and is handled. Either way the
  // target is used up.
  if (jumpTarget_) {
    const bool echo = *jumpTarget_ == event->globalPosition().toPoint();
    jumpTarget_.reset();
    if (echo) return;
  }
  HandleMouse(QEvent::MouseMove, event->position().toPoint() - contentsRect().topLeft(), Qt::NoButton);
}

void TWaveEditControl::MoveCursorToColumn(int x) {
  const QPoint current = CurrentCursorPos();
  const QPoint target(mapToGlobal(contentsRect().topLeft() + QPoint(x, 0)).x(), current.y());
  // Without a real move no echo is to be expected, so no target may be left waiting.
  if (target == current) return;
  QCursor::setPos(target);
  jumpTarget_ = target;
}

// Scrolls when the cursor is in an edge zone and samples remain on that side, then puts the cursor
// back by the distance scrolled. With a width of 1000, a factor of 0.1 and x at 950, the target is
// 900: a scroll of 50 leaves x at 900, over the same sample. If the view could scroll only 20, x
// becomes 930.
void TWaveEditControl::AutoScrollStep(int& x) {
  const int w = ClientWidth();
  const int zone = int(std::nearbyint(w * scrollFaktor_));
  const int cx = mapFromGlobal(CurrentCursorPos()).x() - contentsRect().left();
  std::optional<int> target;
  if (cx < zone && GetSamplePos_links() > 0) {
    target = zone;
  } else if (cx > w - zone && GetSamplePos_links() + GetSampleBereich() < GetSampleCount()) {
    target = w - zone;
  }
  if (!target) return;
  const int32_t d = ScrollByPixels(x - *target);
  if (d == 0) return;
  x -= d;
  MoveCursorToColumn(x);
}

void TWaveEditControl::HandleMouse(QEvent::Type type, QPoint client, Qt::MouseButton button) {
  // Handlers called below may lead back in here; the second flag keeps such a nested event from
  // changing dragMode_ halfway through.
  if (inDragOperation_ || inMouseHandler_) return;
  inMouseHandler_ = true;
  const Qt::MouseButtons buttons = CurrentMouseButtons();
  const Qt::KeyboardModifiers modifiers = CurrentKeyboardModifiers();
  const bool left = buttons & Qt::LeftButton;
  const bool right = buttons & Qt::RightButton;
  const bool ctrl = modifiers & Qt::ControlModifier;
  int x = client.x();

  if (dragMode_ == dmNone) {
    bool grabbable = false;
    if (!HasMarkedRange()) {
      if (right) {
        const int64_t v = PixelToSample(x);
        SetMarkedSampleStart(v);
        SetMarkedSampleStop(v);
        dragMode_ = dmRangeStart;
      }
    } else {
      const int s = SampleToPixel(markedStart_);
      const int e = SampleToPixel(markedStop_);
      // The grab zones lie mostly outside the range: edges at 100 and 200 are caught from 97 to
      // 100 and from 199 to 203. The start is tested first and wins where they overlap. The cursor
      // snaps to the edge so that grabbing does not shift it.
      if (x >= s - 3 && x <= s) {
        grabbable = true;
        if (left || right) {
          MoveCursorToColumn(s);
          x = s;
          dragMode_ = dmRangeStart;
        }
      } else if (x >= e - 1 && x <= e + 3) {
        grabbable = true;
        if (left || right) {
          MoveCursorToColumn(e);
          x = e;
          dragMode_ = dmRangeEnd;
        }
      }
    }
    if (dragMode_ == dmNone && !grabbable && std::abs(x - SampleToPixel(locator_)) <= 2) {
      grabbable = true;
      if (left) dragMode_ = dmLocator;
    }
    // A left press away from the edges also takes the locator, so it jumps to the click.
    if (dragMode_ == dmNone && left) dragMode_ = dmLocator;
    if (grabbable || dragMode_ != dmNone) {
      setCursor(Qt::SizeHorCursor);
    } else {
      // The mark-area cursor, as the timeline shows it.
      setCursor(newRangeMode_ ? Qt::CrossCursor : Qt::ArrowCursor);
    }
  }

  const bool anyKey = left || right || (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) ||
                      (buttons & Qt::MiddleButton);
  if (anyKey && dragMode_ == dmLocator) {
    SetLocator(PixelToSample(x));
    AutoScrollStep(x);
    const bool onlyLeft = buttons == Qt::LeftButton && !ctrl;
    if (type == QEvent::MouseMove || (type == QEvent::MouseButtonPress && button == Qt::LeftButton && onlyLeft)) {
      if (OnMousemoveLocator) OnMousemoveLocator(this);
    }
    // Ctrl or the mark-area mode turns the locator drag into a new, empty range at x. The mode is
    // cleared, so it serves for one range.
    if ((left && ctrl) || newRangeMode_) {
      newRangeMode_ = false;
      const int64_t v = PixelToSample(x);
      SetMarkedSampleStart(v);
      SetMarkedSampleStop(v);
      dragMode_ = dmRangeStart;
      update();
    } else if (left && type == QEvent::MouseButtonPress && button == Qt::RightButton) {
      if (OnMouseMoveLocatorRightClick) OnMouseMoveLocatorRightClick(this);
    }
  } else if (anyKey && dragMode_ == dmRangeEnd) {
    const int64_t v = PixelToSample(x);
    // Dragging the end past the start collapses the range there and swaps roles; the next event
    // moves the start on to the left. The dmRangeStart branch does the same the other way round.
    if (v < markedStart_) {
      SetMarkedSampleStop(markedStart_);
      dragMode_ = dmRangeStart;
    } else {
      SetMarkedSampleStop(v);
    }
    AutoScrollStep(x);
    if (OnMouseMoveMarkedSampleStop) OnMouseMoveMarkedSampleStop(this);
  } else if (anyKey && dragMode_ == dmRangeStart) {
    const int64_t v = PixelToSample(x);
    if (v > markedStop_) {
      SetMarkedSampleStart(markedStop_);
      dragMode_ = dmRangeEnd;
    } else {
      SetMarkedSampleStart(v);
    }
    AutoScrollStep(x);
    if (OnMouseMoveMarkedSampleStart) OnMouseMoveMarkedSampleStart(this);
  }

  // A right click without a range has already entered dmRangeStart with an empty one. If no range
  // was drawn by the release, it counts as a click and opens the menu.
  if (type == QEvent::MouseButtonRelease && button == Qt::RightButton && !left &&
      (dragMode_ == dmNone || !HasMarkedRange()) && popupMenu_) {
    popupMenu_->popup(CurrentCursorPos());
  }
  // The drag lasts until both buttons are up, so releasing one of two held buttons does not end
  // it.
  if (!left && !right && dragMode_ != dmNone) {
    setCursor(Qt::ArrowCursor);
    dragMode_ = dmNone;
  }
  inMouseHandler_ = false;
}
