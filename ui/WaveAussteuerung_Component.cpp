/*
 * Shows one or two audio levels as bars with a short-lived held mark and a lasting maximum mark,
 * and repeats the two marks as text in the tooltip. SetLevels is the timed path: it measures the
 * time since the last call and lets FeedChannel drop each bar gradually, while SetL and SetR set a
 * level directly. Levels are stored in sample units and turned into pixels during painting, so a
 * change of size or range needs just a repaint. paintEvent records the levels it drew, which lets
 * SetLevels skip repaints when neither bar has changed.
 */
#include "ui/WaveAussteuerung_Component.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "foundation/Globale_Definitionen.h"
#include "foundation/VolumeText.h"

namespace {

QColor MeterQColor(TColor color) { return QColor::fromRgb(static_cast<QRgb>(ColorToRGB(color)) | 0xFF000000u); }

}  // namespace

TWaveAussteuerungControl::TWaveAussteuerungControl(QWidget* parent) : QFrame(parent) {
  setObjectName("WaveAussteuerungControl");
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  // The paint covers the whole client area.
  setAttribute(Qt::WA_OpaquePaintEvent);
  BuildHint();
}

// ---- Feed ----

void TWaveAussteuerungControl::SetLevels(int32_t left, int32_t right) {
  const uint32_t now = GetMasterTickMS();
  // The unsigned 32-bit difference stays right when the tick counter wraps: from 4294967290 to 10
  // it gives 16.
  const int64_t elapsed = static_cast<uint32_t>(now - lastSetLevelsTick_);
  lastSetLevelsTick_ = now;
  // Both results are fetched before they are combined; joined directly with ||, the right channel
  // would not be fed whenever the left one had changed the hint.
  const bool leftHint = FeedChannel(0, left, elapsed, now);
  const bool rightHint = FeedChannel(1, right, elapsed, now);
  if (level_[0] != painted_[0] || level_[1] != painted_[1]) update();
  if (leftHint || rightHint) BuildHint();
}

// Feeds one channel and returns true when the hint text has to be rebuilt. A higher input is taken
// at once, a lower one is approached at the fall rate. Inputs above Bereich are stored as they are
// and limited when drawn.
bool TWaveAussteuerungControl::FeedChannel(int channel, int32_t input, int64_t elapsed, uint32_t now) {
  input = std::max(0, input);
  // The fall carries its remainder from call to call, so a bar falls by exactly Bereich in
  // Indolence ms whatever the call rate; rounding each call on its own left it short.
  const int64_t units = elapsed * bereich_ + fallRemainder_[channel];
  // With Bereich 32768, Indolence 1000 and calls 20 ms apart, units is 655360: the bar falls by
  // 655 and carries 360. The next call carries 720, and the third falls by 656 and carries 80.
  const int64_t fallen = int64_t(level_[channel]) - units / indolence_;
  if (fallen > input) {
    level_[channel] = static_cast<int32_t>(fallen);
    fallRemainder_[channel] = units % indolence_;
  } else {
    level_[channel] = input;
    // The bar now stands at the input itself, so a later fall starts without a remainder from the
    // earlier one.
    fallRemainder_[channel] = 0;
  }
  bool hintChanged = false;
  // The signed difference keeps the comparison right across a wrap of the tick counter.
  if (static_cast<int32_t>(now - heldExpiry_[channel]) > 0) {
    // The test below picks up the current level straight away, so a held 20000 that expires at
    // level 5000 becomes 5000 and not 0.
    held_[channel] = 0;
    hintChanged = true;
  }
  if (level_[channel] > held_[channel]) {
    held_[channel] = level_[channel];
    // The colour is fixed when the peak is taken, so later changes to the areas do not recolour
    // the mark.
    heldColor_[channel] = LevelColor(level_[channel]);
    heldExpiry_[channel] = now + static_cast<uint32_t>(std::max(0, lebensdauer_));
    hintChanged = true;
    // The maximum is compared just when a new held value is taken. After ResetMaxima it therefore
    // stays at 0 until the next such peak.
    if (level_[channel] > maximum_[channel]) {
      maximum_[channel] = level_[channel];
      maximumColor_[channel] = heldColor_[channel];
    }
  }
  return hintChanged;
}

// Sets the level directly, downwards too, with no timed fall. The value is limited to 0..Bereich,
// and false means that it was already there.
bool TWaveAussteuerungControl::RaiseLevel(int channel, int32_t value) {
  value = std::clamp(value, 0, std::max(0, bereich_));
  if (value == level_[channel]) return false;
  level_[channel] = value;
  if (value > held_[channel]) {
    held_[channel] = value;
    if (value > maximum_[channel]) maximum_[channel] = value;
    BuildHint();
  }
  update();
  return true;
}

void TWaveAussteuerungControl::SetL(int32_t value) { RaiseLevel(0, value); }
void TWaveAussteuerungControl::SetR(int32_t value) { RaiseLevel(1, value); }

void TWaveAussteuerungControl::ResetMaxima() {
  // The held values stay and run out on their own time.
  maximum_[0] = maximum_[1] = 0;
  BuildHint();
  update();
}

void TWaveAussteuerungControl::BuildHint() {
  // The first line holds the maxima, the second the held values; in mono channel 0 stands for the
  // whole meter.
  if (isStereo_)
    hint_ = "[Max " + SampleToDBText(maximum_[0]) + " " + SampleToDBText(maximum_[1]) + "]\r\n[" +
            SampleToDBText(held_[0]) + " " + SampleToDBText(held_[1]) + "]";
  else
    hint_ = "[Max " + SampleToDBText(maximum_[0]) + "]\r\n[" + SampleToDBText(held_[0]) + "]";
  setToolTip(QString::fromStdString(hint_));
}

// ---- Properties ----

void TWaveAussteuerungControl::SetIsStereo(bool stereo) {
  if (stereo == isStereo_) return;
  isStereo_ = stereo;
  BuildHint();
  update();
}

void TWaveAussteuerungControl::SetHorizontal(bool horizontal) {
  horizontal_ = horizontal;
  update();
}

void TWaveAussteuerungControl::SetBereich(int32_t value) {
  // LevelToPixel divides by this value, so it must not reach 0.
  bereich_ = std::max(1, value);
  update();
}

// The lower limit also keeps the divisor in FeedChannel above 0. No repaint is needed, since the
// value affects later falls and not the present picture.
void TWaveAussteuerungControl::SetIndolence(int32_t ms) { indolence_ = std::clamp(ms, 50, 10000); }
void TWaveAussteuerungControl::SetTimerRes(int32_t ms) { timerRes_ = std::clamp(ms, 50, 1000); }

void TWaveAussteuerungControl::SetMaxValue(int32_t value) {
  maxValue_ = value;
  update();
}
void TWaveAussteuerungControl::SetHighArea(int32_t value) {
  highArea_ = value;
  update();
}
void TWaveAussteuerungControl::SetLowArea(int32_t value) {
  lowArea_ = value;
  update();
}
void TWaveAussteuerungControl::SetColor(TColor color) {
  color_ = color;
  update();
}
void TWaveAussteuerungControl::SetColorNormalArea(TColor color) {
  colorNormal_ = color;
  update();
}
void TWaveAussteuerungControl::SetColorLowArea(TColor color) {
  colorLow_ = color;
  update();
}
void TWaveAussteuerungControl::SetColorHighArea(TColor color) {
  colorHigh_ = color;
  update();
}
void TWaveAussteuerungControl::SetColorMaxValue(TColor color) {
  colorMaxValue_ = color;
  update();
}

int32_t TWaveAussteuerungControl::LevelToPixel(int32_t level) const {
  // Levels above Bereich end at the full extent. With Bereich 32768, level 8192 is 0.25: pixel 50
  // on a width of 200, or 150 from the top on a height of 200.
  const double x = double(std::min(level, bereich_)) / double(bereich_);
  const QRect client = contentsRect();
  if (horizontal_) return int32_t(std::lround(x * client.width()));
  return client.height() - int32_t(std::lround(x * client.height()));
}

TColor TWaveAussteuerungControl::LevelColor(int32_t level) const {
  // Tested first so that the exact maximum value keeps its own colour even when it lies in the
  // high area. Levels equal to highArea_ or lowArea_ count as normal.
  if (level == maxValue_) return colorMaxValue_;
  if (level > highArea_) return colorHigh_;
  if (level < lowArea_) return colorLow_;
  return colorNormal_;
}

// ---- Mouse and painting ----

void TWaveAussteuerungControl::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  // Dragging off the meter before letting go leaves the maxima alone.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) ResetMaxima();
}

void TWaveAussteuerungControl::PaintBar(QPainter& p, int channel, const QRect& bar, int32_t heldMark,
                                        int32_t maximumMark) {
  // Positions are client coordinates along the meter (x, or y from the top when vertical).
  const QRect client = contentsRect();
  const int32_t level = level_[channel];
  const int32_t pos = levelPixel_[channel] = LevelToPixel(level);
  const int32_t heldPos = heldPixel_[channel] = LevelToPixel(held_[channel]);
  const int32_t maxPos = maximumPixel_[channel] = LevelToPixel(maximum_[channel]);
  // Covers from up to but not including to, in either order, clipped to the bar. A mark for level
  // 0 lies wholly outside the bar and so draws nothing.
  const auto span = [&](int32_t from, int32_t to) {
    if (to < from) std::swap(from, to);
    const QRect r = horizontal_ ? QRect(client.left() + from, bar.top(), to - from, bar.height())
                                : QRect(bar.left(), client.top() + from, bar.width(), to - from);
    return r.intersected(bar);
  };
  // The marks cover the last pixels of the extent their level fills.
  const auto mark = [&](int32_t at, int32_t size) { return horizontal_ ? span(at - size, at) : span(at, at + size); };
  if (horizontal_) {
    // The empty and the filled part together cover the bar, as the opaque paint attribute demands;
    // the marks go on top.
    p.fillRect(span(pos, client.width()), MeterQColor(color_));
    p.fillRect(span(0, pos), MeterQColor(LevelColor(level)));
    p.fillRect(mark(heldPos, heldMark), MeterQColor(heldColor_[channel]));
  } else {
    p.fillRect(span(0, pos), MeterQColor(color_));
    p.fillRect(span(pos, client.height()), MeterQColor(LevelColor(level)));
    // A held value level with the bar gets no mark of its own here.
    if (heldPos < pos) p.fillRect(mark(heldPos, heldMark), MeterQColor(heldColor_[channel]));
  }
  // Drawn last, so it stays visible where the held mark has the same position.
  p.fillRect(mark(maxPos, maximumMark), MeterQColor(maximumColor_[channel]));
}

void TWaveAussteuerungControl::PaintScale(QPainter& p, const QRect& line) {
  const QRect client = contentsRect();
  const int32_t low = LevelToPixel(lowArea_), high = LevelToPixel(highArea_);
  const auto zone = [&](int32_t from, int32_t to, TColor color) {
    // In the vertical layout higher levels have smaller pixels, so the ends arrive in reverse.
    if (to < from) std::swap(from, to);
    const QRect r = horizontal_ ? QRect(client.left() + from, line.top(), to - from, line.height())
                                : QRect(line.left(), client.top() + from, line.width(), to - from);
    // The area limits are stored unchecked, so a zone may reach beyond the meter and is cut to the
    // line.
    p.fillRect(r.intersected(line), MeterQColor(color));
  };
  const int32_t zero = horizontal_ ? 0 : client.height();
  const int32_t full = horizontal_ ? client.width() : 0;
  zone(zero, low, colorLow_);
  zone(low, high, colorNormal_);
  zone(high, full, colorHigh_);
}

void TWaveAussteuerungControl::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);  // the single border
  QPainter p(this);
  const QRect client = contentsRect();
  if (isStereo_) {
    // Left bar, a frame line, the zone scale, a frame line, right bar.
    const int32_t g = (horizontal_ ? client.height() : client.width()) / 2;
    const auto across = [&](int32_t from, int32_t to) {
      // On a very narrow meter an extent may come out negative and is treated as empty.
      return horizontal_ ? QRect(client.left(), client.top() + from, client.width(), std::max(0, to - from))
                         : QRect(client.left() + from, client.top(), std::max(0, to - from), client.height());
    };
    const int32_t end = horizontal_ ? client.height() : client.width();
    p.fillRect(across(g - 2, g - 1), MeterQColor(color_));
    p.fillRect(across(g, g + 1), MeterQColor(color_));
    PaintScale(p, across(g - 1, g));
    PaintBar(p, 0, across(0, g - 2), 1, 2);
    PaintBar(p, 1, across(g + 1, end), 1, 2);
  } else {
    p.fillRect(client, MeterQColor(color_));
    PaintBar(p, 0, client, 3, 4);
  }
  // Recorded in every paint, whatever caused it, so SetLevels compares with what is really on
  // screen.
  painted_[0] = level_[0];
  painted_[1] = level_[1];
}
