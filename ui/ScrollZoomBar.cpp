/*
 * Shows a section of a range (position_ and bereich_ within min_..max_) as a slider that scrolls
 * when dragged in the middle and zooms when dragged at its edges. Mouse events meet in
 * HandleMouseMove, which picks a drag mode from the spot under the cursor and then turns each
 * movement into SetPosition and SetBereich calls. Those setters clamp, push the section to a
 * linked wave view and set pending flags; the matching events fire later from FirePendingEvents,
 * outside painting. With a wave view linked, scroll drags go through the view and its result is
 * read back.
 */
#include "ui/ScrollZoomBar.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/InputState.h"

namespace {

constexpr const char* kScrollHint = "Scroll...\r\n  (Left: absolut mode)\r\n  (Right: relative mode)";
constexpr const char* kZoomPositionHint =
    "Zoom position...\r\n  (Left: absolut mode)\r\n  (Right: relative mode)";
constexpr const char* kZoomAreaHint =
    "Zoom area...\r\n  (Left: absolut mode)\r\n  (Right: relative mode)";

// A sum overflows only when both operands have the same sign, so the sign of b tells which end was
// passed.
int64_t SatAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<int64_t>::max()
                                                     : std::numeric_limits<int64_t>::min();
  return r;
}

// Subtracting a negative number can only overflow upwards, a positive one only downwards.
int64_t SatSub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? std::numeric_limits<int64_t>::max()
                                                     : std::numeric_limits<int64_t>::min();
  return r;
}

int64_t SatMul(int64_t a, int64_t b) {
  int64_t r;
  // Operands of different sign overflow towards the minimum, equal signs towards the maximum.
  if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min()
                                                                  : std::numeric_limits<int64_t>::max();
  return r;
}

}  // namespace

// ---- Shared helpers ----

uint8_t HoverState(bool enabled, bool captured, bool inside) {
  // The order decides: disabled wins over everything, and a captured slider stays hot or pressed
  // while the mouse is outside.
  if (!enabled) return hsDisabled;
  if (!captured && !inside) return hsNormal;
  if (IsMouseButtonDownIfActive(Qt::LeftButton) || IsMouseButtonDownIfActive(Qt::RightButton)) return hsPressed;
  return hsHot;
}

QColor SliderColorForState(QColor color, uint8_t state, const QPalette& palette) {
  switch (state) {
    // The disabled state ignores the given colour and takes the palette's button colour.
    case hsDisabled: return palette.color(QPalette::Disabled, QPalette::Button);
    case hsHot: return color.lighter(120);
    case hsPressed: return color.darker(120);
    default: return color;
  }
}

QColor TColorToQColor(TColor color) {
  return QColor::fromRgb(static_cast<QRgb>(ColorToRGB(color)) | 0xFF000000u);
}

// Right and bottom are exclusive, as in the other LTRB helpers: 0, 0, 4, 1 fills four pixels. An
// empty or reversed rectangle draws nothing.
void FillRectLTRB(QPainter& painter, int left, int top, int right, int bottom, const QColor& color) {
  if (right <= left || bottom <= top) return;
  painter.fillRect(QRect(left, top, right - left, bottom - top), color);
}

// Draws the start point but not the end point, in either direction: x = 5 from y = 10 to y = 0
// fills rows 1..10. Slanted lines and lines of length 0 draw nothing. The bevel in PaintBar counts
// on this for its corners.
void DrawLineLTRB(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& color) {
  if (x1 == x2) {
    if (y2 > y1) FillRectLTRB(painter, x1, y1, x1 + 1, y2, color);
    else if (y2 < y1) FillRectLTRB(painter, x1, y2 + 1, x1 + 1, y1 + 1, color);
  } else if (y1 == y2) {
    if (x2 > x1) FillRectLTRB(painter, x1, y1, x2, y1 + 1, color);
    else FillRectLTRB(painter, x2 + 1, y1, x1 + 1, y1 + 1, color);
  }
}

void FrameRectLTRB(QPainter& painter, int left, int top, int right, int bottom, const QColor& color) {
  if (right <= left || bottom <= top) return;
  FillRectLTRB(painter, left, top, right, top + 1, color);
  FillRectLTRB(painter, left, bottom - 1, right, bottom, color);
  FillRectLTRB(painter, left, top, left + 1, bottom, color);
  FillRectLTRB(painter, right - 1, top, right, bottom, color);
}

// ---- TScrollZoomBar ----

TScrollZoomBar::TScrollZoomBar(QWidget* owner)
    : QFrame(owner), colorBalken_(ProgramAccentColor.load()) {
  // The frame takes part of the widget, so sizes and mouse points are converted to the area inside
  // it by ClientWidth, ClientHeight and ToClient.
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setFixedHeight(20);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Painted completely by the bar: no erasing underneath.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setContextMenuPolicy(Qt::PreventContextMenu);  // the right button drags
  // Moves without a button set the cursor and the hint, and end a drag.
  setMouseTracking(true);
}

// The connected lambda writes to members of this class, and the automatic disconnect comes only in
// the QObject destructor, after those members are gone.
TScrollZoomBar::~TScrollZoomBar() { QObject::disconnect(waveViewLink_); }

int TScrollZoomBar::ClientWidth() const { return contentsRect().width(); }
int TScrollZoomBar::ClientHeight() const { return contentsRect().height(); }

QPoint TScrollZoomBar::ToClient(QPoint widgetPos) const {
  return widgetPos - contentsRect().topLeft();
}

IScrollZoomWaveView* TScrollZoomBar::WaveView() const {
  // waveView_ is handed out only while waveViewWidget_ is set; callers take null as "no view
  // linked".
  return waveViewWidget_ ? waveView_ : nullptr;
}

// ---- Setters ----

void TScrollZoomBar::SetMin(int64_t value) {
  value = std::clamp(value, -K, K);
  // The range stays at least 1 wide, since the pixel conversions divide by max_ - min_.
  if (value > max_ - 1) value = max_ - 1;
  if (value < max_ - K) value = max_ - K;
  if (value == min_) return;
  const int64_t old = min_;
  min_ = value;
  // Position and section are set again so that both fit the new range.
  SetPosition(position_);
  SetBereich(bereich_);
  update();
  UpdateWaveView();
  // Reports min_ as it stands after UpdateWaveView, which resets the range to 0..sample count when
  // a view is linked and updating is on.
  if (OnMinChanged) OnMinChanged(this, old, min_);
}

void TScrollZoomBar::SetMax(int64_t value) {
  value = std::clamp(value, -K, K);
  if (value < min_ + 1) value = min_ + 1;
  if (value > min_ + K) value = min_ + K;
  if (value == max_) return;
  const int64_t old = max_;
  max_ = value;
  SetPosition(position_);
  SetBereich(bereich_);
  update();
  UpdateWaveView();
  if (OnMaxChanged) OnMaxChanged(this, old, max_);
}

void TScrollZoomBar::SetPosition(int64_t value) {
  // The upper limit is applied first so that min_ wins if the section is longer than the range.
  if (value > max_ - bereich_) value = max_ - bereich_;
  if (value < min_) value = min_;
  if (value == position_) return;
  // Only the latest step is remembered: going from 0 to 10 and then to 30 before the events fire
  // reports 10 as the old position.
  oldPosition_ = position_;
  position_ = value;
  update();
  updatePending_ = true;
  UpdateWaveView();
  positionPending_ = true;
}

// Holds the section to 1..max_ - min_. A changed TimeFormat also takes the full path, because the
// slider text must be rebuilt; OnBereichChanged then reports equal old and new values.
void TScrollZoomBar::SetBereich(int64_t value) {
  if (value > max_ - min_) value = max_ - min_;
  if (value < 1) value = 1;
  const int format = TimeFormat.load();
  if (value != bereich_ || format != sliderTextFormat_) {
    sliderTextFormat_ = format;
    oldBereich_ = bereich_;
    bereich_ = value;
    BuildSliderText();
    update();
    updatePending_ = true;
    UpdateWaveView();
    bereichPending_ = true;
  }
  // A longer section can push the end past max_: in 0..100 at position 80, a section of 50 moves
  // the position back to 50.
  SetPosition(position_);
}

void TScrollZoomBar::SetBereichAndPosition(int64_t bereich, int64_t position) {
  // The section goes first because it limits the position. In 0..100 showing everything, setting
  // position 80 before section 10 would be clamped to 0.
  SetBereich(bereich);
  SetPosition(position);
}

void TScrollZoomBar::BuildSliderText() {
  if (sampleRate_ != 0) {
    sliderText_ = FormatSamplePosition(sampleRate_, sliderTextFormat_, false, bereich_);
  } else {
    char text[64];
    // Without a sample rate the text is the share of the range: 250 of 1000 gives "25.0%".
    std::snprintf(text, sizeof text, "%3.1f%%",
                  static_cast<double>(static_cast<long double>(bereich_) / (max_ - min_) * 100));
    sliderText_ = text;
  }
  // The 10 extra pixels are a margin that PaintBar takes into account when centring.
  sliderTextWidth_ = fontMetrics().horizontalAdvance(QString::fromStdString(sliderText_)) + 10;
}

void TScrollZoomBar::SetColorBalken(TColor color) {
  if (color == colorBalken_) return;
  colorBalken_ = color;
  update();
}

void TScrollZoomBar::SetHoehe_Overview(int height) {
  // Leaves at least 8 pixels beside this strip; at the constructor's height of 20 it can be 12 at
  // most.
  hoeheOverview_ = std::max(0, std::min(height, this->height() - 8));
  update();
}

void TScrollZoomBar::SetHoehe_ZeitLeiste(int height) {
  hoeheZeitLeiste_ = std::max(0, std::min(height, this->height() - 8));
  update();
}

// ---- Wave view ----

void TScrollZoomBar::SetWaveViewControl(QWidget* control) {
  if (!control) {
    QObject::disconnect(waveViewLink_);
    waveViewWidget_ = nullptr;
    waveView_ = nullptr;
  } else if (auto* view = dynamic_cast<IScrollZoomWaveView*>(control);
             view && control != waveViewWidget_) {
    // The old link is cut first, or the destruction of the previous control would clear the new
    // one.
    QObject::disconnect(waveViewLink_);
    waveViewWidget_ = control;
    waveView_ = view;
    waveViewLink_ = connect(control, &QObject::destroyed, this, [this] {
      waveViewWidget_ = nullptr;
      waveView_ = nullptr;
    });
    // Written directly rather than through the setters, so linking raises no events and sends
    // nothing back to the view. Each value bounds the next: max_, then the section, then the
    // position.
    min_ = 0;
    max_ = std::clamp<int64_t>(view->GetSampleCount(), 1, K);
    bereich_ = std::clamp<int64_t>(view->GetSampleBereich(), 1, max_);
    position_ = std::clamp<int64_t>(view->GetSamplePos_links(), 0, max_ - bereich_);
  }
  update();
}

void TScrollZoomBar::UpdateWaveView() {
  IScrollZoomWaveView* view = WaveView();
  if (!aktualisiereWaveView_ || !view) return;
  // The view's switch is off only around the two pushes. The range is refreshed from the view's
  // sample count on the way.
  view->SetAktualisiere_ScrollZoom(false);
  min_ = 0;
  max_ = std::clamp<int64_t>(view->GetSampleCount(), 1, K);
  view->SetSamplePos_links(position_);
  view->SetSampleBereich(bereich_);
  view->SetAktualisiere_ScrollZoom(true);
}

void TScrollZoomBar::RereadWaveView() {
  IScrollZoomWaveView* view = WaveView();
  if (!view) return;
  min_ = 0;
  max_ = std::clamp<int64_t>(view->GetSampleCount(), 1, K);
  // The section is taken over without queuing OnBereichChanged, while the position goes through
  // SetPosition, which queues its event if it changed.
  bereich_ = std::clamp<int64_t>(view->GetSampleBereich(), 1, max_);
  SetPosition(view->GetSamplePos_links());
}

// ---- Mapping ----

int TScrollZoomBar::ValueToBarPixel(int64_t value) const {
  if (bereich_ <= 0) return 0;
  const int w = ClientWidth();
  long double f = static_cast<long double>(value) / (max_ - min_);
  // Limited before the multiplication and rounding, and again afterwards to -w..2 * w.
  f = std::clamp(f, -2147483647.0L, 2147483647.0L);
  return std::clamp(RoundToInt32(f * w), -w, 2 * w);
}

// Points beside the bar give values outside the range, which the setters clamp.
int64_t TScrollZoomBar::BarPixelToValue(int x) const {
  const int w = std::max(1, ClientWidth());
  return RoundToInt64(static_cast<long double>(x) / w * (max_ - min_));
}

// Maps onto the visible section instead of the whole range: with position 100, section 50 and
// width 200, the value 125 lies at 100. Values before the section give 0, those behind it w.
int TScrollZoomBar::ValueToViewPixel(int64_t value) const {
  const int w = ClientWidth();
  if (bereich_ <= 0 || value < position_) return 0;
  if (value > position_ + bereich_) return w;
  long double f = static_cast<long double>(value - position_) / bereich_;
  f = std::clamp(f, -2147483647.0L, 2147483647.0L);
  return std::clamp(RoundToInt32(f * w), -w, 2 * w);
}

// Right is exclusive while Bottom is the last row of the strip: a client height of 18 without
// lower strips gives Bottom 17.
TScrollZoomBar::TSliderRect TScrollZoomBar::SliderRect() const {
  const int w = ClientWidth();
  const long double range = static_cast<long double>(max_ - min_);
  TSliderRect r;
  r.Top = 0;
  r.Bottom = ClientHeight() - hoeheOverview_ - hoeheZeitLeiste_ - 1;
  r.Left = RoundToInt32(w * static_cast<long double>(position_) / range);
  r.Right = RoundToInt32(w * static_cast<long double>(position_ + bereich_) / range);
  // Keeps the slider at least 4 pixels wide, moving it left at the end of the bar. Position 999
  // with section 1 of 1000 on 200 pixels becomes 196..200.
  if (r.Right - r.Left < 4) {
    r.Right = r.Left + 4;
    if (r.Right > w) {
      r.Right = w;
      r.Left = w - 4;
    }
  }
  return r;
}

// ---- Slider moves ----

void TScrollZoomBar::SetSliderLeft(int x) {
  const int w = ClientWidth();
  x = std::clamp(x, 0, w);
  // A pixel that already matches is not converted back, since that would round the position to the
  // pixel grid. With 1,000,000 samples on 200 pixels one pixel stands for 5000.
  if (x == SliderRect().Left) return;
  const int64_t p = RoundToInt64(static_cast<long double>(x) / std::max(1, w) * (max_ - min_));
  if (p != position_) SetPosition(p);
}

void TScrollZoomBar::SetSliderRight(int x, int64_t minBereich) {
  const int w = ClientWidth();
  const TSliderRect s = SliderRect();
  // The right edge cannot pass the left one; the min keeps the lower clamp bound from exceeding w.
  x = std::clamp(x, std::min(s.Left, w), w);
  if (x == s.Right) return;
  int64_t b = SatSub(RoundToInt64(static_cast<long double>(x) / std::max(1, w) * (max_ - min_)),
                     position_);
  b = std::max(b, minBereich);
  if (b != bereich_) SetBereich(b);
}

void TScrollZoomBar::SetSliderLeftKeepRight(int x) {
  const int w = ClientWidth();
  const TSliderRect s = SliderRect();
  x = std::clamp(x, 0, std::max(0, s.Right));
  if (x == s.Left) return;
  int64_t p = RoundToInt64(static_cast<long double>(x) / std::max(1, w) * (max_ - min_));
  // At least one unit of the section remains.
  p = std::min(p, position_ + bereich_ - 1);
  if (p != position_) {
    // The section must change before the position. In 0..100 at position 80 with section 20,
    // moving the left edge to 90 would otherwise be clamped back to 80. The end stays where it
    // was.
    SetBereich(bereich_ + position_ - p);
    SetPosition(p);
  }
}

int TScrollZoomBar::ScrollByBarPixels(int d) {
  if (IScrollZoomWaveView* view = WaveView()) {
    // One bar pixel spans more than one view pixel when zoomed in: a section of 100 in a range of
    // 1000 makes it 10.
    const long double perPixel =
        static_cast<long double>(max_ - min_) / std::max<int64_t>(1, bereich_);
    const int32_t r = view->ScrollByPixels(RoundToInt32(perPixel * d));
    RereadWaveView();
    return r;
  }
  const int64_t old = position_;
  SetSliderLeft(SliderRect().Left + d);
  // Returns 0 when nothing moved; the drag code then keeps its reference point so that small
  // movements add up.
  return position_ != old ? d : 0;
}

int TScrollZoomBar::ScrollByViewPixels(int d) {
  if (IScrollZoomWaveView* view = WaveView()) {
    const int32_t r = view->ScrollByPixels(d);
    RereadWaveView();
    return r;
  }
  const int w = std::max(1, ClientWidth());
  // Here a pixel is worth a share of the section, not of the range: section 100 on width 200 turns
  // 4 pixels into 2 units.
  const int64_t p = SatAdd(position_, RoundToInt64(static_cast<long double>(bereich_) / w * d));
  if (p == position_) return 0;
  SetPosition(p);
  return d;
}

// Moves the cursor horizontally and makes x the new reference of the drag, even if the cursor is
// already there. The target is remembered so that IsJumpEcho can drop the move event the jump
// causes, which would otherwise count as dragging.
void TScrollZoomBar::SetCursorX(int x) {
  referenceX_ = x;
  const QPoint current = CurrentCursorPos();
  const QPoint target(mapToGlobal(contentsRect().topLeft() + QPoint(x, 0)).x(), current.y());
  if (target == current) return;
  QCursor::setPos(target);
  // At most four jumps are kept, the oldest going first.
  if (jumpTargets_.size() >= 4) jumpTargets_.erase(jumpTargets_.begin());
  jumpTargets_.push_back(target);
  jumpEchoBudget_ = 4;
}

bool TScrollZoomBar::IsJumpEcho(QPoint globalPos) {
  if (jumpTargets_.empty()) return false;
  const auto hit = std::find(jumpTargets_.begin(), jumpTargets_.end(), globalPos);
  if (hit != jumpTargets_.end()) {
    // Moves arrive in order: the jumps before this one are done with too.
    jumpTargets_.erase(jumpTargets_.begin(), hit + 1);
    return true;
  }
  // A jump whose move never came (the real mouse moved on) is forgotten after a few moves.
  if (--jumpEchoBudget_ <= 0) jumpTargets_.clear();
  return false;
}

// ---- Hover and hint ----

void TScrollZoomBar::SetHotState(uint8_t state) {
  if (state == hotState_) return;
  hotState_ = state;
  update();
}

void TScrollZoomBar::UpdateHotState() {
  const QPoint c = ToClient(mapFromGlobal(CurrentCursorPos()));
  const TSliderRect s = SliderRect();
  // Only the slider strip counts, not the strips below it.
  const bool inStrip = c.x() >= 0 && c.x() < ClientWidth() && c.y() >= s.Top && c.y() <= s.Bottom;
  SetHotState(HoverState(isEnabled(), captured_, inStrip));
}

void TScrollZoomBar::SetHint(const std::string& hint) {
  if (hint == hint_) return;
  // Stored even when hints are off.
  hint_ = hint;
  if (showHints_) setToolTip(QString::fromStdString(hint).replace("\r\n", "\n"));
}

// ---- Painting and the deferred events ----

void TScrollZoomBar::RepaintNow() {
  // Paints at once and fires the events directly instead of waiting for the queued call. That
  // call, if the paint queued one, later finds the flags already taken unless something changed
  // since.
  repaint();
  FirePendingEvents();
}

void TScrollZoomBar::FirePendingEvents() {
  flushQueued_ = false;
  // Flags are taken before the handlers run, so a change made by a handler fires again.
  const bool bereich = bereichPending_;
  const bool position = positionPending_;
  bereichPending_ = false;
  positionPending_ = false;
  if (bereich && OnBereichChanged) OnBereichChanged(this, oldBereich_, bereich_);
  if (position && OnPositionChanged) OnPositionChanged(this, oldPosition_, position_);
  // Read after the other two handlers, so changes they make are covered by this event. Without a
  // handler the flag stays set, which is why paintEvent also checks OnUpdateEvent before queuing.
  if (updatePending_ && OnUpdateEvent) {
    updatePending_ = false;
    OnUpdateEvent(this);
  }
}

void TScrollZoomBar::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect contents = contentsRect();
    painter.setClipRect(contents);
    painter.translate(contents.topLeft());
    // Moves the clip into client coordinates, matching the translated painter.
    const QRect clip = event->rect().intersected(contents).translated(-contents.topLeft());
    PaintBar(painter, clip);
  }
  // The deferred events fire from the event loop right after this paint: their handlers may
  // scroll and repaint other windows, which must not happen inside a paint.
  if ((bereichPending_ || positionPending_ || (updatePending_ && OnUpdateEvent)) && !flushQueued_) {
    flushQueued_ = true;
    QMetaObject::invokeMethod(this, [this] { FirePendingEvents(); }, Qt::QueuedConnection);
  }
}

void TScrollZoomBar::PaintBar(QPainter& painter, const QRect& clip) {
  TSliderRect s = SliderRect();
  if (clip.top() > s.Bottom) return;  // only the strips below are to be drawn
  // Catches a change of TimeFormat, which nobody announces to the bar. The slider is computed
  // again afterwards because SetBereich may refresh the range from the view.
  if (TimeFormat.load() != sliderTextFormat_) SetBereich(bereich_);
  s = SliderRect();
  const int w = ClientWidth();
  const QColor face = TColorToQColor(clBtnFace);

  // These four fills cover the whole strip, as WA_OpaquePaintEvent demands.
  FillRectLTRB(painter, 0, 0, s.Left, s.Bottom + 1, face);
  FillRectLTRB(painter, s.Right, 0, w, s.Bottom + 1, face);
  FillRectLTRB(painter, s.Left, 0, s.Right, s.Bottom - 1,
               SliderColorForState(TColorToQColor(colorBalken_), hotState_, palette()));
  // Below the slider's frame the strip keeps the control colour.
  FillRectLTRB(painter, s.Left, s.Bottom - 1, s.Right, s.Bottom + 1, face);

  const int tw = sliderTextWidth_;
  int tx;
  // Inside the slider if the text fits, else to its right, else to its left. The 5 is half the
  // margin in tw: a slider at 50..150 with tw 40 starts the text at 85.
  if (s.Right - s.Left > tw) tx = s.Left + 5 + (s.Right - s.Left) / 2 - tw / 2;
  else if (s.Right < w - tw) tx = s.Right + 10;
  else tx = s.Left - tw;
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRect(tx, 0, std::max(tw, 1) + 20, s.Bottom + 1), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(sliderText_));

  const QColor white = TColorToQColor(kSZColorWhite);
  const QColor grey = TColorToQColor(kSZColorGray);
  const QColor black = TColorToQColor(kSZColorBlack);
  DrawLineLTRB(painter, s.Left, s.Bottom, s.Left, s.Top, white);
  DrawLineLTRB(painter, s.Left, s.Top, s.Right, s.Top, white);
  DrawLineLTRB(painter, s.Right - 1, s.Top + 1, s.Right - 1, s.Bottom - 1, grey);
  DrawLineLTRB(painter, s.Right - 1, s.Bottom - 1, s.Left, s.Bottom - 1, grey);
  DrawLineLTRB(painter, s.Left, s.Bottom, s.Right, s.Bottom, black);
  DrawLineLTRB(painter, s.Right, s.Bottom, s.Right, s.Top, black);
}

// ---- Mouse ----

void TScrollZoomBar::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // Press and release run the same routine as a move; the current button state tells it whether a
  // drag begins or ends.
  if (active_) HandleMouseMove(ToClient(event->position().toPoint()));
}

void TScrollZoomBar::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (active_) HandleMouseMove(ToClient(event->position().toPoint()));
}

void TScrollZoomBar::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (IsJumpEcho(event->globalPosition().toPoint())) return;
  HandleMouseMove(ToClient(event->position().toPoint()));
}

void TScrollZoomBar::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  SetPosition(min_);
  // SetBereich cuts this down to the width of the range, so a range starting at 0 is shown whole.
  SetBereich(max_);
}

// Without a button it only sets cursor and hint. The first event with a button down chooses the
// drag mode and records the start point; later events are drag steps in that mode. inMouseHandler_
// blocks nested calls, since the event handlers run from RepaintNow within a step.
void TScrollZoomBar::HandleMouseMove(QPoint pos) {
  if (!active_ || inMouseHandler_) return;
  inMouseHandler_ = true;
  const Qt::MouseButtons buttons = CurrentMouseButtons();
  const bool left = buttons & Qt::LeftButton;
  const bool right = buttons & Qt::RightButton;
  const bool ctrl = CurrentKeyboardModifiers() & Qt::ControlModifier;
  const int w = ClientWidth();
  int x = pos.x();
  const int y = pos.y();

  if (!left && !right) {
    captured_ = false;
    dragging_ = false;
    dragMode_ = dmNone;
  }

  if (!dragging_) {
    const TSliderRect s = SliderRect();
    int hitLeft = s.Left;
    int hitRight = s.Right;
    // A narrow slider gets a wider hit area: 4 pixels grow by 3 on each side to 10.
    if (hitRight - hitLeft < 10) {
      const int g = std::max(1, (10 - (hitRight - hitLeft)) / 2);
      hitLeft -= g;
      hitRight += g;
    }
    // Keeps both edges away from the border of the bar so that they can still be grabbed there.
    hitLeft = std::max(hitLeft, 2);
    hitRight = std::min(hitRight, w - 2);

    // Zones along x for a slider at 50..100: below 45 scroll, 45..52 left edge, 53..97 middle,
    // 98..105 right edge, above that scroll again. The time strip at the bottom is tested first.
    if (y > ClientHeight() - hoeheZeitLeiste_) {
      setCursor(left ? Qt::SizeHorCursor : Qt::ArrowCursor);
      if (left) {
        dragMode_ = dmLocator;
        SetHint("Moving locator...");
      } else {
        if (right) dragMode_ = dmNone;
        SetHint("Move locator...");
      }
    } else if (x < hitLeft - 5 || x > hitRight + 5) {
      setCursor(Qt::SizeHorCursor);
      if (left) {
        dragMode_ = dmScrollAbsolute;
        SetHint("Scrolling absolute...");
        // Centres the section on the click: x = 100 of 200 in 0..1000 with section 100 gives
        // position 450.
        SetPosition(BarPixelToValue(x) - bereich_ / 2);
      } else if (right) {
        dragMode_ = dmScrollRelative;
        SetHint("Scrolling relative...");
        grabOffset_ = (s.Right - s.Left) / 2;
        // The drag starts from the middle of the slider, where the cursor is put, so x is replaced
        // before it becomes the reference.
        x = s.Left + grabOffset_;
        SetCursorX(x);
      } else {
        SetHint(kScrollHint);
      }
    } else if (x < hitLeft + 3) {
      setCursor(Qt::SplitHCursor);
      if (left) {
        dragMode_ = dmZoomLeftAbsolute;
        SetHint("Zooming position absolute...");
      } else if (right) {
        dragMode_ = dmZoomLeftRelative;
        SetHint("Zooming position relative...");
      } else {
        SetHint(kZoomPositionHint);
      }
    } else if (x > hitRight - 3) {
      setCursor(Qt::SplitHCursor);
      if (left) {
        dragMode_ = dmZoomRightAbsolute;
        SetHint("Zooming area absolute...");
      } else if (right) {
        dragMode_ = dmZoomRightRelative;
        SetHint("Zooming area relative...");
      } else {
        SetHint(kZoomAreaHint);
      }
    } else {
      setCursor(Qt::SizeHorCursor);
      if (left) {
        dragMode_ = dmScrollAbsolute;
        SetHint("Scrolling position relative...");
        grabOffset_ = x - s.Left;
      } else if (right) {
        dragMode_ = dmScrollRelative;
        SetHint("Scrolling relative...");
        grabOffset_ = x - s.Left;
      } else {
        SetHint(kScrollHint);
      }
    }
    if (left || right) {
      captured_ = true;
      dragging_ = true;
      referenceX_ = x;
      previousX_ = x;
    }
    inMouseHandler_ = false;
    return;
  }

  // A drag step. One coalesced move never travels further than the limit: the cursor is
  // pulled back instead.
  const bool absoluteZoom = dragMode_ == dmZoomLeftAbsolute || dragMode_ == dmZoomRightAbsolute;
  // On a bar 400 wide a single step is held to 100 pixels, or 20 when zooming absolutely.
  const int limit = absoluteZoom ? w / 20 : w / 4;
  const int limited = std::clamp(x, previousX_ - limit, previousX_ + limit);
  const bool wasLimited = limited != x;
  x = limited;
  // Taken before SetCursorX, which overwrites referenceX_.
  const int delta = x - referenceX_;
  if (wasLimited) SetCursorX(x);

  switch (dragMode_) {
    case dmScrollAbsolute: {
      const int r = ScrollByBarPixels(delta);
      RepaintNow();
      if (r != 0) referenceX_ = x;
      break;
    }
    case dmScrollRelative: {
      const int r = ScrollByViewPixels(delta);
      RepaintNow();
      // The cursor follows the slider at the offset where it was grabbed, so the hand can travel
      // further than the slider does.
      if (r != 0) SetCursorX(SliderRect().Left + grabOffset_);
      break;
    }
    case dmZoomLeftAbsolute: {
      // Below a fifth of the bar the drag switches to relative steps; this event changes only the
      // mode.
      if (ValueToBarPixel(bereich_) - delta < w / 5) {
        dragMode_ = dmZoomLeftRelative;
        referenceX_ = x;
      } else {
        const int64_t old = position_;
        SetSliderLeftKeepRight(x);
        // With Ctrl the other edge moves as far the opposite way: 40..60 with its left edge drawn
        // to 30 becomes 30..70.
        if (ctrl) SetBereich(bereich_ + old - position_);
        RepaintNow();
      }
      break;
    }
    case dmZoomLeftRelative: {
      const int64_t end = position_ + bereich_;
      // One pixel is worth a pixel's share of the section, at least 1, so steps get finer as the
      // section shrinks: 10000 on 400 pixels gives 25.
      const int64_t step = std::max<int64_t>(1, RoundToInt64(static_cast<long double>(bereich_) / std::max(1, w)));
      const int64_t p = std::min(SatAdd(position_, SatMul(delta, step)), end - 1);
      referenceX_ = x;
      if (p != position_) {
        const int64_t old = position_;
        // Section before position, as in SetSliderLeftKeepRight, so that the end holds still.
        SetBereich(SatSub(end, p));
        SetPosition(p);
        if (ctrl) SetBereich(bereich_ + old - position_);
        RepaintNow();
        // Puts the cursor back beside the edge, giving the drag unlimited room.
        SetCursorX(SliderRect().Left - 2);
      }
      // The right button stays relative; with the left one the drag turns absolute again once the
      // slider is wide enough.
      if (!right && ValueToBarPixel(bereich_) > w / 5) dragMode_ = dmZoomLeftAbsolute;
      break;
    }
    case dmZoomRightAbsolute: {
      if (ValueToBarPixel(bereich_) + delta < w / 5) {
        dragMode_ = dmZoomRightRelative;
        referenceX_ = x;
      } else {
        const int64_t old = bereich_;
        SetSliderRight(x, 0);
        if (ctrl) {
          const int64_t diff = old - bereich_;
          // With Ctrl the left edge mirrors the right: 40..60 drawn to 70 has diff -10, giving
          // position 30 and section 40.
          SetPosition(position_ + diff);
          SetBereich(bereich_ - diff);
        }
        RepaintNow();
      }
      break;
    }
    case dmZoomRightRelative: {
      const int64_t step = std::max<int64_t>(1, RoundToInt64(static_cast<long double>(bereich_) / std::max(1, w)));
      const int64_t change = SatMul(delta, step);
      const int64_t b = SatAdd(bereich_, change);
      referenceX_ = x;
      if (b != bereich_) {
        // A result of 0 or less becomes 1 in SetBereich.
        SetBereich(b);
        if (ctrl) {
          const int64_t end = position_ + bereich_;
          SetPosition(SatSub(position_, change));
          // Uses the position after clamping, so the end is kept even when the left edge stops at
          // min_: position 5 and section 20 with change 10 end as 0..35.
          SetBereich(end - position_);
        }
        RepaintNow();
        SetCursorX(SliderRect().Right + 2);
      }
      if (!right && ValueToBarPixel(bereich_) > w / 5) dragMode_ = dmZoomRightAbsolute;
      break;
    }
    default: break;  // the locator drag belongs to the bar with the ruler
  }
  previousX_ = x;
  inMouseHandler_ = false;
}
