/*
 * Turns mouse drags into an integer within a range and paints it as a bar or wedge. Drags, double
 * clicks and moved limits all set the value through SetValue, which clamps, schedules a repaint,
 * refreshes the hint and then calls OnValueChanged. The derived sliders hook into that path
 * through UpdateHint, PaintBar and ClampValue and leave the mouse handling to the base. A drag
 * lasts while dragging_ is set, with anchor_ as the zero point of relative steps, and
 * inMouseHandler_ turns away mouse events that arrive inside another handler.
 */
#include "ui/SchiebeRegler_Component.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "foundation/VolumeText.h"
#include "foundation/InputState.h"

namespace {

int ClampToInt(double v) {
  // std::clamp lets NaN through, and casting NaN to int is undefined, so it is caught first.
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

int ClampToInt(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// Nearest, halfway to even.
int RoundToInt(double v) { return ClampToInt(std::nearbyint(v)); }

}  // namespace

// ---- TSchiebeRegler ----

TSchiebeRegler::TSchiebeRegler(QWidget* parent)
    : QWidget(parent), balkenColor_(ProgramAccentColor.load()) {
  // The accent colour is copied into balkenColor_ once, at construction; TBalanceRegler::PaintBar
  // reads ProgramAccentColor afresh at each paint instead.
  setCursor(Qt::SizeHorCursor);
  setContextMenuPolicy(Qt::PreventContextMenu);  // the right button drags
  // Moves without a button must arrive too: they end a drag whose release went elsewhere.
  setMouseTracking(true);
  setBackgroundRole(QPalette::Button);
}

// Compares after clamping, so a request beyond a limit already reached raises no event. With the
// default range 0..100 the start value -1 lies outside, so even a first SetValue(0) counts as a
// change.
void TSchiebeRegler::SetValue(int value) {
  const int limited = std::clamp(value, minValue_, maxValue_);
  if (limited == value_) return;
  value_ = limited;
  update();
  UpdateHint();
  if (OnValueChanged) OnValueChanged(this, dragging_);
}

void TSchiebeRegler::SetValueSilent(int value) {
  TValueChangedEvent event = std::move(OnValueChanged);
  // A moved-from std::function is in an unspecified state, so it is emptied explicitly before
  // SetValue tests it.
  OnValueChanged = nullptr;
  SetValue(value);
  // A handler installed while SetValue ran is kept; otherwise the saved one returns.
  if (!OnValueChanged) OnValueChanged = std::move(event);
}

void TSchiebeRegler::ClampValue() {
  const int limited = std::clamp(value_, minValue_, maxValue_);
  if (limited != value_) SetValue(limited);
}

void TSchiebeRegler::UpdateHint() {}

// Keeps minValue_ below maxValue_, which the divisions by the range rely on. From 0..100,
// SetMinValue(150) gives 150..151 and then lifts the value to 150.
void TSchiebeRegler::SetMinValue(int value) {
  if (value == minValue_) return;
  value = std::min(value, INT_MAX - 1);  // room for the maximum above it
  if (maxValue_ <= value) maxValue_ = value + 1;
  // Both limits must be stored before ClampValue runs, because the override in TBalanceRegler
  // calls these setters again.
  minValue_ = value;
  update();
  ClampValue();
}

void TSchiebeRegler::SetMaxValue(int value) {
  if (value == maxValue_) return;
  value = std::max(value, INT_MIN + 1);
  if (minValue_ >= value) minValue_ = value - 1;
  maxValue_ = value;
  update();
  ClampValue();
}

void TSchiebeRegler::SetVertical(bool vertical) {
  vertical_ = vertical;
  setCursor(vertical ? Qt::SizeVerCursor : Qt::SizeHorCursor);
  update();
}

void TSchiebeRegler::SetBalkenColor(TColor color) {
  if (color == balkenColor_) return;
  balkenColor_ = color;
  update();
}

void TSchiebeRegler::SetTransparent(bool transparent) {
  transparent_ = transparent;
  update();
}

int TSchiebeRegler::ClientLength() const { return vertical_ ? height() : width(); }

// Converts to double before subtracting, so a range wider than int cannot overflow. At width 200
// and range 0..100 the value 25 lies at 50; at height 200 in vertical mode it lies at 150. The
// maximum gives width() itself, one past the last pixel.
int TSchiebeRegler::ValueToPosition(int value) const {
  const double range = static_cast<double>(maxValue_) - minValue_;
  const int along = RoundToInt(ClientLength() * ((static_cast<double>(value) - minValue_) / range));
  return vertical_ ? height() - along : along;
}

// Points outside the widget give values outside the range: at width 200 and range 0..100, x = 50
// gives 25 and x = -10 gives -5. SetValue does the limiting. An empty widget divides by 1 instead
// of 0.
int TSchiebeRegler::PositionToValue(QPoint point) const {
  const double fraction = vertical_ ? 1.0 - static_cast<double>(point.y()) / std::max(1, height())
                                    : static_cast<double>(point.x()) / std::max(1, width());
  const double range = static_cast<double>(maxValue_) - minValue_;
  return ClampToInt(std::nearbyint(fraction * range) + minValue_);
}

QRect TSchiebeRegler::BarArea() const { return rect().adjusted(1, 1, -1, -1); }

// Measured inside the frame, unlike ValueToPosition. The clamp gives the unset value -1 a length
// of 0, and the inner max keeps the clamp bounds in order when the widget is too small for an
// area.
int TSchiebeRegler::BarLength(int value) const {
  const QRect area = BarArea();
  const int length = vertical_ ? area.height() : area.width();
  const double range = static_cast<double>(maxValue_) - minValue_;
  return std::clamp(RoundToInt((static_cast<double>(value) - minValue_) / range * length), 0,
                    std::max(0, length));
}

QRect TSchiebeRegler::BarRect(const QRect& area, int length) const {
  // QRect::bottom() is the last row inside, hence the + 1: with rows 1..98 and length 30 the bar
  // covers 69..98.
  if (vertical_) return QRect(area.left(), area.bottom() - length + 1, area.width(), length);
  return QRect(area.left(), area.top(), length, area.height());
}

QColor TSchiebeRegler::ToQColor(TColor color) {
  return QColor::fromRgb(static_cast<QRgb>(ColorToRGB(color)) | 0xFF000000u);
}

void TSchiebeRegler::PutCursorOnValue(int across) {
  // The anchor keeps the unclamped position while the cursor is held inside the widget. At the
  // maximum they differ by one pixel, which the division by kRelativeStepPixels truncates to 0
  // steps.
  anchor_ = ValueToPosition(value_);
  const int along = anchor_;
  QPoint local = vertical_ ? QPoint(across, along) : QPoint(along, across);
  local.setX(std::clamp(local.x(), 0, std::max(0, width() - 1)));
  local.setY(std::clamp(local.y(), 0, std::max(0, height() - 1)));
  const QPoint global = mapToGlobal(local);
  if (CurrentCursorPos() != global) QCursor::setPos(global);
}

// A press changes no value: it moves the cursor to where the current value lies, so an absolute
// drag starts without a jump. It is ignored while a drag runs or some widget holds the mouse grab.
void TSchiebeRegler::mousePressEvent(QMouseEvent* event) {
  if (inMouseHandler_) return;
  inMouseHandler_ = true;
  const Qt::MouseButton button = event->button();
  if ((button == Qt::LeftButton || button == Qt::RightButton) && !dragging_ &&
      !QWidget::mouseGrabber()) {
    event->accept();
    dragging_ = true;
    const QPoint pos = event->position().toPoint();
    PutCursorOnValue(vertical_ ? pos.x() : pos.y());
  }
  inMouseHandler_ = false;
}

void TSchiebeRegler::mouseMoveEvent(QMouseEvent* event) {
  if (inMouseHandler_ || !dragging_) return;
  inMouseHandler_ = true;
  // The current button state decides here, not the event, so a drag whose release never arrived
  // ends at the next move.
  const Qt::MouseButtons buttons = CurrentMouseButtons();
  if (!(buttons & (Qt::LeftButton | Qt::RightButton))) {
    dragging_ = false;
    inMouseHandler_ = false;
    return;
  }
  const QPoint pos = event->position().toPoint();
  if (absoluteMode_) {
    SetValue(PositionToValue(pos));
  } else {
    // Division truncates towards zero, so 1 or 2 pixels give no step. The anchor then stays put
    // and slow movement adds up until 3 pixels are reached.
    const int steps = vertical_ ? (anchor_ - pos.y()) / kRelativeStepPixels
                                : (pos.x() - anchor_) / kRelativeStepPixels;
    if (steps != 0) {
      const int increment = (buttons & Qt::LeftButton) ? increment_L_ : increment_R_;
      // Works in 64 bits so that neither product nor sum overflows. Seven pixels to the right with
      // the left button and increment 10 are 2 steps, so +20; with both buttons held the left
      // increment counts.
      SetValue(ClampToInt(static_cast<int64_t>(value_) + static_cast<int64_t>(steps) * increment));
      // Re-anchors at the new value, which drops the pixels left over from the division.
      PutCursorOnValue(vertical_ ? pos.x() : pos.y());
    }
  }
  update();
  inMouseHandler_ = false;
}

void TSchiebeRegler::mouseReleaseEvent(QMouseEvent* event) {
  if (inMouseHandler_) return;
  const Qt::MouseButton button = event->button();
  // With both buttons down, releasing one leaves the drag running.
  if ((button == Qt::LeftButton || button == Qt::RightButton) && dragging_ &&
      !(CurrentMouseButtons() & (Qt::LeftButton | Qt::RightButton))) {
    dragging_ = false;
    event->accept();
  }
}

void TSchiebeRegler::mouseDoubleClickEvent(QMouseEvent* event) {
  if (inMouseHandler_) return;
  const bool wasDragging = dragging_;
  dragging_ = true;  // reported as a change by mouse
  SetValue(standardValue_);
  // Must be restored before the press is passed on, since mousePressEvent starts a drag only when
  // dragging_ is false.
  dragging_ = wasDragging;
  mousePressEvent(event);  // the second press of the double click
}

void TSchiebeRegler::PaintBar(QPainter& p, const QRect& area) {
  const QRect bar = BarRect(area, BarLength(value_));
  if (bar.isEmpty()) return;
  p.fillRect(bar, ToQColor(balkenColor_));
  // A shaded edge needs at least 2 pixels each way; a thinner bar stays flat.
  if (bar.width() >= 2 && bar.height() >= 2) qDrawShadePanel(&p, bar, palette(), false, 1);
}

void TSchiebeRegler::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect area = BarArea();
  // The virtual PaintBar draws on top of this fill, so an override need not clear the area.
  if (!transparent_) p.fillRect(area, palette().color(QPalette::Button));
  PaintBar(p, area);
  // The sunken frame comes last, over everything.
  const QRect r = rect();
  p.setPen(palette().color(QPalette::Dark));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(palette().color(QPalette::Light));
  p.drawLine(r.topRight(), r.bottomRight());
  p.drawLine(r.bottomLeft(), r.bottomRight());
}

// ---- TVolumeRegler ----

TVolumeRegler::TVolumeRegler(QWidget* parent) : TSchiebeRegler(parent) { hintPrefix_ = "Volume"; }

void TVolumeRegler::UpdateHint() {
  const double percent = static_cast<double>(GetValue()) / kReferenceValue * 100.0;
  const std::string text = VolumeToDBText(PercentToVolume1024(percent));
  setToolTip(QString::fromStdString(hintPrefix_ + ": " + text));
}

void TVolumeRegler::PaintBar(QPainter& p, const QRect& area) {
  TSchiebeRegler::PaintBar(p, area);
  const int standard = BarLength(GetStandardValue());
  const int length = BarLength(GetValue());
  const QColor red(Qt::red);
  // Compares pixel lengths, so a value just above the standard that rounds to the same length gets
  // no red part.
  if (length > standard) {
    // Above the standard level the bar turns red.
    const QRect full = BarRect(area, length);
    // For a standard length of 0 this rectangle is empty and its right() is left() - 1, so the red
    // part still starts at the area's left edge.
    const QRect base = BarRect(area, standard);
    p.fillRect(GetVertical() ? QRect(full.left(), full.top(), full.width(), length - standard)
                             : QRect(base.right() + 1, full.top(), length - standard, full.height()),
               red);
  } else if (GetValue() == GetStandardValue()) {
    // Exactly at the standard value a red line marks the last pixel row or column of the bar.
    p.setPen(red);
    if (GetVertical()) {
      const int y = area.bottom() - standard + 1;
      p.drawLine(area.left(), y, area.right(), y);
    } else {
      const int x = area.left() + standard - 1;
      p.drawLine(x, area.top(), x, area.bottom());
    }
  }
}

// ---- TBalanceRegler ----

TBalanceRegler::TBalanceRegler(QWidget* parent) : TSchiebeRegler(parent) {
  hintPrefix_ = "Balance";
}

// The setters called here re-enter ClampValue, and the nested call finds its limit in order, so
// this ends. From -1..100, SetMaxValue(-5) passes through -6..-5 and settles at -6..1; the value
// is clamped only once the range is repaired.
void TBalanceRegler::ClampValue() {
  // The range always holds both sides of 0.
  if (GetMinValue() > -1) SetMinValue(-1);
  if (GetMaxValue() < 1) SetMaxValue(1);
  TSchiebeRegler::ClampValue();
}

// With range -50..50 the value 20 gives left = 100 * (1 - 20/50) = 60 and right = 100, shown as
// "Balance 60:100".
void TBalanceRegler::GetLevels(int& left, int& right) const {
  left = 100;
  right = 100;
  const double v = GetValue();
  if (v < 0)
    right = RoundToInt(100.0 * (1.0 - v / GetMinValue()));
  else if (v > 0)
    left = RoundToInt(100.0 * (1.0 - v / GetMaxValue()));
}

void TBalanceRegler::UpdateHint() {
  int left = 0;
  int right = 0;
  GetLevels(left, right);
  char levels[32];
  std::snprintf(levels, sizeof levels, " %d:%d", left, right);
  setToolTip(QString::fromStdString(hintPrefix_ + levels));
}

// Replaces the base bar by a wedge with its tip at 0 and its broad end at the value. With range
// -50..50 and an area 200 wide starting at x = 1, the value 25 puts the tip at 101 and the broad
// end at 151.
void TBalanceRegler::PaintBar(QPainter& p, const QRect& area) {
  const int zero = BarLength(0);
  const int value = BarLength(GetValue());
  QPolygon wedge;
  QPoint zeroA;
  QPoint zeroB;
  if (GetVertical()) {
    const int yZero = area.bottom() - zero;
    const int yValue = area.bottom() - value;
    wedge << QPoint(area.center().x(), yZero) << QPoint(area.left(), yValue)
          << QPoint(area.right(), yValue);
    zeroA = QPoint(area.left(), yZero);
    zeroB = QPoint(area.right(), yZero);
  } else {
    const int xZero = area.left() + zero;
    const int xValue = area.left() + value;
    wedge << QPoint(xZero, area.center().y()) << QPoint(xValue, area.top())
          << QPoint(xValue, area.bottom());
    zeroA = QPoint(xZero, area.top());
    zeroB = QPoint(xZero, area.bottom());
  }
  if (value != zero) {
    const QColor accent = ToQColor(ProgramAccentColor.load());
    p.setPen(accent);
    p.setBrush(accent);
    p.drawPolygon(wedge);
    p.setBrush(Qt::NoBrush);
  }
  // Drawn last so that the zero line stays visible over the wedge; at value 0 it is all there is.
  p.setPen(Qt::gray);
  p.drawLine(zeroA, zeroB);
}

// ---- TBrightnessRegler ----

TBrightnessRegler::TBrightnessRegler(QWidget* parent) : TSchiebeRegler(parent) {
  hintPrefix_ = "Brightness:";
  // Both limits equal the base defaults, so the setters return at once and the value stays at -1
  // until it is set.
  SetMinValue(0);
  SetMaxValue(100);
}

// The limit affects the painting only; the value may go beyond it.
void TBrightnessRegler::SetOutputLimit(int percent) {
  percent = std::clamp(percent, 0, 100);
  if (percent == outputLimit_) return;
  outputLimit_ = percent;
  update();
}

void TBrightnessRegler::SetOutputLimitColor(TColor color) {
  if (color == outputLimitColor_) return;
  outputLimitColor_ = color;
  update();
}

void TBrightnessRegler::UpdateHint() {
  char text[32];
  std::snprintf(text, sizeof text, " %d%%", GetValue());
  setToolTip(QString::fromStdString(hintPrefix_ + text));
}

void TBrightnessRegler::PaintBar(QPainter& p, const QRect& area) {
  const int length = GetVertical() ? area.height() : area.width();
  // A limit of 80 on an area 200 wide marks the last 40 pixels. At the initial limit of 0 the
  // whole area is marked.
  const int limit = RoundToInt(outputLimit_ / 100.0 * length);
  const QRect beyond = GetVertical()
                           ? QRect(area.left(), area.top(), area.width(), length - limit)
                           : QRect(area.left() + limit, area.top(), length - limit, area.height());
  if (!beyond.isEmpty()) p.fillRect(beyond, ToQColor(outputLimitColor_));
  // The bar comes after the marking and covers it where the value exceeds the limit.
  TSchiebeRegler::PaintBar(p, area);
}
