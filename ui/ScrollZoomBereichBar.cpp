/*
 * Adds a marked area, a locator and a time ruler to the scroll and zoom bar, all measured in the
 * base bar's value unit. The area and locator setters clamp, store, request a repaint, push the
 * state into an attached wave view and only then fire their event. A mouse move goes through the
 * base handler first and moves the locator only when the drag mode is then dmLocator, scrolling
 * the view when the locator nears an edge. Painting works the same way: the base draws first, then
 * the strips, the ticks, the area bracket and the locator go on top.
 */
#include "ui/ScrollZoomBereichBar.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"

TScrollZoomBereichBar::TScrollZoomBereichBar(QWidget* owner) : TScrollZoomBar(owner) {
  // The height must be set before the strips, because their heights are clamped to the bar's
  // height less 8: at the base height of 20 the ruler's 13 would be cut to 12.
  setFixedHeight(33);
  resize(100, 33);
  SetHoehe_Overview(2);
  SetHoehe_ZeitLeiste(13);
  SetSampleRate(44100);
  showHints_ = true;
  // The ruler's labels fit into its 11 pixels.
  QFont small = font();
  small.setPixelSize(10);
  setFont(small);
}

// ---- Area and locator ----

void TScrollZoomBereichBar::SetAreaStart(int64_t value) {
  value = std::clamp(value, GetMin(), GetMax());
  if (value == areaStart_) return;
  const int64_t old = areaStart_;
  areaStart_ = value;
  // The new start is stored before the stop is pushed along, so the nested setter finds the ends
  // in order and does not call back. With an area of 10..20, a start of 50 reports the stop's
  // change from 20 to 50 first, then the start's from 10 to 50.
  if (areaStop_ < value) SetAreaStop(value);
  update();
  UpdateWaveView();
  if (OnAreaStartChanged) OnAreaStartChanged(this, old, areaStart_);
}

void TScrollZoomBereichBar::SetAreaStop(int64_t value) {
  value = std::clamp(value, GetMin(), GetMax());
  if (value == areaStop_) return;
  const int64_t old = areaStop_;
  areaStop_ = value;
  if (areaStart_ > value) SetAreaStart(value);
  update();
  UpdateWaveView();
  if (OnAreaStopChanged) OnAreaStopChanged(this, old, areaStop_);
}

void TScrollZoomBereichBar::SetLocator(int64_t value) {
  value = std::clamp(value, GetMin(), GetMax());
  if (value == locator_) return;
  const int64_t old = locator_;
  locator_ = value;
  // Only the overview strip and the ruler show the locator.
  const QRect contents = contentsRect();
  const int stripsTop = ClientHeight() - GetHoehe_Overview() - GetHoehe_ZeitLeiste();
  // stripsTop is in client coordinates while update() takes widget coordinates, hence the offset
  // by the contents rectangle.
  update(QRect(contents.left(), contents.top() + stripsTop, contents.width(),
               std::max(0, contents.height() - stripsTop)));
  UpdateWaveView();
  if (OnLocatorChanged) OnLocatorChanged(this, old, locator_);
}

void TScrollZoomBereichBar::SetColorBereich(TColor color) {
  colorBereich_ = color;
  update();
}

void TScrollZoomBereichBar::SetColorLocator(TColor color) {
  colorLocator_ = color;
  update();
}

void TScrollZoomBereichBar::SetColorHintergrund(TColor color) {
  colorHintergrund_ = color;
  update();
}

// ---- Wave view ----

IScrollZoomWaveEdit* TScrollZoomBereichBar::WaveEdit() const {
  // The edit interface derives virtually from the view interface, so a static_cast cannot go down
  // to it. The result is null without a view or with one that has no marks.
  return dynamic_cast<IScrollZoomWaveEdit*>(WaveView());
}

void TScrollZoomBereichBar::SetWaveViewControl(QWidget* control) {
  QWidget* before = GetWaveViewControl();
  TScrollZoomBar::SetWaveViewControl(control);
  // An unchanged control keeps the current marks. For a new one the base call has already taken
  // its range, which the clamps below rely on; direct assignment keeps the events silent.
  if (GetWaveViewControl() == before) return;
  if (IScrollZoomWaveEdit* edit = WaveEdit()) {
    areaStart_ = std::clamp(edit->GetMarkedSampleStart(), GetMin(), GetMax());
    // The lower bound is the start just taken, so the area cannot be inverted: marks of 500 and
    // 200 become 500..500.
    areaStop_ = std::clamp(edit->GetMarkedSampleStop(), areaStart_, GetMax());
    locator_ = std::clamp(edit->GetLocator(), GetMin(), GetMax());
  }
}

void TScrollZoomBereichBar::UpdateWaveView() {
  TScrollZoomBar::UpdateWaveView();
  IScrollZoomWaveEdit* edit = WaveEdit();
  if (!GetAktualisiere_WaveView() || !edit) return;
  edit->SetAktualisiere_ScrollZoom(false);
  edit->SetLocator(locator_);
  edit->SetMarkedSampleStart(areaStart_);
  edit->SetMarkedSampleStop(areaStop_);
  edit->SetAktualisiere_ScrollZoom(true);
}

// ---- Mouse ----

void TScrollZoomBereichBar::HandleMouseMove(QPoint pos) {
  TScrollZoomBar::HandleMouseMove(pos);
  if (!GetActive() || dragMode_ != dmLocator) return;
  const int w = std::max(1, ClientWidth());
  const int64_t position = GetPosition();
  const int64_t bereich = GetBereich();
  // The message's own x, not the one limited by the travel limit.
  SetLocator(RoundToInt64(static_cast<long double>(pos.x()) / w * bereich + position));
  // Example with width 500, Position 2000 and Bereich 1000: the locator may move freely in
  // 2100..2900. At x 25 it becomes 2050, so the view scrolls to 1950 and the cursor goes to x 50,
  // which again maps to 2050. Left at x 25, the next move would read 2000 and scroll on by itself.
  const long double tenth = static_cast<long double>(GetBereich()) / 10;
  if (locator_ < GetPosition() + tenth) {
    const int64_t old = GetPosition();
    SetPosition(RoundToInt64(locator_ - tenth));
    if (GetPosition() != old) SetCursorX(w / 10);
  } else if (locator_ > GetPosition() + GetBereich() - tenth) {
    // At the end of the range SetPosition clamps and nothing scrolls; the cursor then stays where
    // it is, so the locator can reach the last value.
    const int64_t old = GetPosition();
    SetPosition(RoundToInt64(locator_ - (GetBereich() - tenth)));
    if (GetPosition() != old) SetCursorX(w - w / 10);
  }
  if (OnMausChangedLocator) OnMausChangedLocator(this);
}

// ---- Ruler ----

int64_t TScrollZoomBereichBar::CutToOneSignificantDigit(int64_t value) {
  if (value < 10) return value;
  // The loop divides value instead of comparing it with unit * 10, so unit never exceeds value and
  // cannot overflow.
  int64_t unit = 1;
  while (value / unit >= 10) unit *= 10;
  return value / unit * unit;
}

int64_t TScrollZoomBereichBar::RulerTickStep(int64_t bereich, int clientWidth, int32_t sampleRate,
                                             int timeFormat) {
  const int w = std::max(1, clientWidth);
  // Saturates before the cast, since converting an out-of-range floating value to an integer is
  // undefined.
  const long double perSpacing =
      std::trunc(static_cast<long double>(kTickSpacingPixels) / w * bereich);
  int64_t s0;
  if (perSpacing >= 9223372036854775807.0L) s0 = std::numeric_limits<int64_t>::max();
  else if (perSpacing <= -9223372036854775808.0L) s0 = std::numeric_limits<int64_t>::min();
  else s0 = static_cast<int64_t>(perSpacing);
  int64_t step;
  if (timeFormat == 1) {
    // Example: 441000 values on 600 pixels at rate 44100 give 110250 values per spacing, which is
    // 2500 ms, cut to 2000 ms, so the step is 88200.
    const int64_t rate = std::max<int32_t>(1, sampleRate);
    // 128 bits: a narrow bar over a long range would overflow the millisecond product.
    const int64_t ms = CutToOneSignificantDigit(ClampToInt64(static_cast<__int128>(s0) * 1000 / rate));
    step = ClampToInt64(static_cast<__int128>(ms) * rate / 1000);
    // Deep zoom cuts the milliseconds to 0; the step then becomes 44 at rate 44100.
    step = std::max(step, rate / 1000);
  } else {
    step = CutToOneSignificantDigit(s0);
  }
  // PaintBar divides by the step and advances its tick loop by it, so 0 must not get out, as it
  // would for rates below 1000.
  return std::max<int64_t>(step, 1);
}

void TScrollZoomBereichBar::PaintBar(QPainter& painter, const QRect& clip) {
  TScrollZoomBar::PaintBar(painter, clip);

  const int h = std::max(1, ClientHeight());
  const int w = std::max(1, ClientWidth());
  const int64_t position = GetPosition();
  const int64_t bereich = GetBereich();
  const QColor white = TColorToQColor(kSZColorWhite);
  const QColor grey = TColorToQColor(kSZColorGray);
  const QColor black = TColorToQColor(kSZColorBlack);
  const QColor background = TColorToQColor(colorHintergrund_);
  const QColor area = TColorToQColor(colorBereich_);
  const QColor locatorColor = TColorToQColor(colorLocator_);

  // With a client height of 31 and the default strips, the white line is row 16, the overview rows
  // 17 and 18, the grey line row 19 and the ruler rows 20 to 30.
  topOverview_ = h - GetHoehe_Overview() - GetHoehe_ZeitLeiste();
  topZeitLeiste_ = h - GetHoehe_ZeitLeiste() + 1;
  DrawLineLTRB(painter, 0, topOverview_, w, topOverview_, white);
  const int stripTop = topOverview_ + 1;

  // Overview of the whole range.
  const bool hasArea = areaStart_ != areaStop_;
  if (hasArea) {
    const int a = ValueToBarPixel(areaStart_);
    int b = ValueToBarPixel(areaStop_);
    // A short area in a long range can fall on a single pixel; it still gets one pixel of width.
    if (b == a) b = a + 1;
    FillRectLTRB(painter, 0, stripTop, a, topZeitLeiste_, background);
    FillRectLTRB(painter, b, stripTop, w, topZeitLeiste_, background);
    FillRectLTRB(painter, a, stripTop, b, topZeitLeiste_, area);
  } else {
    FillRectLTRB(painter, 0, stripTop, w, topZeitLeiste_, background);
  }
  if (GetMin() <= locator_ && locator_ <= GetMax()) {
    const int g = ValueToBarPixel(locator_);
    FillRectLTRB(painter, g - 1, stripTop, g + 2, topZeitLeiste_, hasArea ? area : background);
    FrameRectLTRB(painter, g - 1, stripTop, g + 2, topZeitLeiste_, locatorColor);
    DrawLineLTRB(painter, g + 2, stripTop, g + 2, topZeitLeiste_, black);
  }

  DrawLineLTRB(painter, 0, topZeitLeiste_, w, topZeitLeiste_, grey);
  // Steps past the grey line, so the getter reports the ruler's first free row. The value is
  // recomputed above in each paint and does not add up.
  ++topZeitLeiste_;
  FillRectLTRB(painter, 0, topZeitLeiste_, w, h, TColorToQColor(clBtnFace));

  // Ticks of the visible part.
  const int format = TimeFormat.load();
  if (format == 1 && GetSampleRate() < 1) SetSampleRate(1);
  const int32_t rate = GetSampleRate();
  const int64_t step = RulerTickStep(bereich, w, rate, format);
  IScrollZoomWaveView* view = WaveView();
  // The view's exact edge keeps the fraction of a sample, so 12345678 means 1234.5678. Ticks,
  // bracket and locator share this origin and therefore stay aligned with each other.
  const long double origin =
      view ? static_cast<long double>(view->GetExactLeftEdge()) / 10000 : static_cast<long double>(position);
  const QFontMetrics metrics = painter.fontMetrics();
  painter.setPen(palette().color(QPalette::WindowText));
  // Starts at the last multiple of step at or before position: 2500 with step 1000 starts at 2000.
  // That tick may lie left of the bar, but the end of its label can still reach into view.
  for (int64_t t = position - position % step; t < position + bereich; t += step) {
    const int x = RoundToInt32((t - origin) / bereich * w);
    DrawLineLTRB(painter, x, topZeitLeiste_ + 1, x, h, white);
    const QString label = QString::fromStdString(FormatSamplePosition(rate, format, false, t));
    painter.drawText(QPoint(x + 1, topZeitLeiste_ + metrics.ascent() - 1), label);
  }

  // The marked area as a bracket over the ruler.
  if (hasArea && areaStart_ < origin + bereich && areaStop_ > origin) {
    // An end outside the view is clamped just off the client area (-1, or w and beyond), so its
    // leg is not seen while the top line runs to the edge.
    const int xs = std::clamp(RoundToInt32((areaStart_ - origin) / bereich * w), -1, w);
    const int xe = std::clamp(RoundToInt32((areaStop_ - origin) / bereich * w), 0, w + 1);
    DrawLineLTRB(painter, xs, topZeitLeiste_ + 1, xs, h, area);
    DrawLineLTRB(painter, xs, topZeitLeiste_, xe, topZeitLeiste_, area);
    DrawLineLTRB(painter, xe, topZeitLeiste_, xe, h, area);
  }

  if (position <= locator_ && locator_ <= position + bereich) {
    const int x = RoundToInt32((locator_ - origin) / bereich * w);
    DrawLineLTRB(painter, x, topZeitLeiste_ - 1, x, h, locatorColor);
  }

  if (OnOwnPainting) OnOwnPainting(this, painter, clip);
}
