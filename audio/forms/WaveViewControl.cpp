/*
 * Draws a scrollable, zoomable window of a wave file as one vertical peak line per pixel column.
 * The position and width setters clamp the window, mark the cached peaks stale, schedule a repaint
 * and push the window to the linked bar; the next paint then fetches peaks for the columns of its
 * clip. The left edge is held twice, in samples and in 1/10000 sample, and both have to change
 * together. The vertical zoom is a divisor, sample units per pixel, and is refitted on a resize or
 * a new file while the fit mode is on.
 */
#include "audio/forms/WaveViewControl.h"

#include <QEvent>
#include <QLine>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// Halves to even, as every conversion of the control rounds.
int64_t RoundEven(double v) { return int64_t(std::nearbyint(v)); }

}  // namespace

TWaveViewControl::TWaveViewControl(QWidget* owner, TGlobalWaveDateiManager* manager)
    : QFrame(owner), waveDatei_(new TWaveDatei(manager)) {
  waveDatei_->AddUser(nullptr);
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(0, 0);
  // Fits the zoom at once and asks the file object whether it is stereo, so that object has to
  // exist by now. The initial zoom lies above MaxZoom, so this first call stores a usable one.
  SetVerticalZoomMode(Fit_to_Track);
}

TWaveViewControl::~TWaveViewControl() {
  // The handlers go first, so nothing during the release can call out with a control that is being
  // destroyed.
  OnVerticalZoomChange = nullptr;
  OnPos_linksChange = nullptr;
  OnBereichChange = nullptr;
  waveDatei_->ReleaseUser(nullptr);
}

void TWaveViewControl::SetDateiName(const std::string& fileName) {
  waveDatei_->Open(fileName);
  dateiName_ = waveDatei_->GetFileName();
  // Shows the whole file. When nothing opened, the count is 0, the width falls back to MinBereich
  // and the left edge becomes -10.
  SetSampleBereich(GetSampleCount());
  // One lane or two: the fit depends on the file.
  FitZoomIfTracking();
  // Needed here as well, because SetSampleBereich returns early when the new file gives the same
  // width as the old one.
  peaksStale_ = true;
  update();
}

int64_t TWaveViewControl::GetSampleCount() const { return waveDatei_->IsOpen() ? waveDatei_->GetSampleCount() : 0; }

void TWaveViewControl::SetSamplePos_links(int64_t value) {
  value = std::max<int64_t>(value, 0);
  // Applied after the limit at 0, so it wins: 4 samples in a window of 10 give a left edge of -6,
  // the same place SetSampleBereich chooses.
  value = std::min<int64_t>(value, GetSampleCount() - sampleBereich_);
  if (value == samplePosLinks_) return;
  samplePosLinks_ = value;
  exactLeft_ = value * 10000;
  peaksStale_ = true;
  update();
  UpdateScrollZoomBar();
  if (OnPos_linksChange) OnPos_linksChange(this);
}

void TWaveViewControl::SetSampleBereich(int64_t value) {
  const int64_t n = GetSampleCount();
  value = std::max<int64_t>(std::min<int64_t>(value, n), MinBereich);
  // A window reaching past the end is pushed left: with 1000 samples, left edge 900 and new width
  // 300, the edge becomes 700. SetSamplePos_links would still clamp with the old width.
  if (samplePosLinks_ + value > n) {
    // Set directly: the window may start before the file when the file is shorter than it.
    const int64_t first = n - value;
    if (first != samplePosLinks_) {
      samplePosLinks_ = first;
      exactLeft_ = first * 10000;
      if (OnPos_linksChange) OnPos_linksChange(this);
    }
  }
  if (value == sampleBereich_) return;
  sampleBereich_ = value;
  peaksStale_ = true;
  update();
  UpdateScrollZoomBar();
  if (OnBereichChange) OnBereichChange(this);
}

void TWaveViewControl::SetVerticalZoom(int32_t value) {
  // The lower limit keeps the zoom usable as a divisor in PaintWaveform.
  value = std::clamp(value, 1, MaxZoom);
  if (value == verticalZoom_) return;
  verticalZoom_ = value;
  update();
  if (OnVerticalZoomChange) OnVerticalZoomChange(this);
}

void TWaveViewControl::SetVerticalZoomMode(TVerticalZoomMode mode) {
  verticalZoomMode_ = mode;
  FitZoomIfTracking();
}

void TWaveViewControl::FitZoomIfTracking() {
  if (verticalZoomMode_ == Fit_to_Track) SetVerticalZoom(FitToTrackZoom());
}

void TWaveViewControl::SetWaveDarstellung(TWaveDarstellung mode) {
  waveDatei_->SetDisplayMode(mode);
  peaksStale_ = true;
  update();
}

TWaveDarstellung TWaveViewControl::GetWaveDarstellung() const { return waveDatei_->GetDisplayMode(); }

void TWaveViewControl::ToggleWaveDarstellung() {
  SetWaveDarstellung(GetWaveDarstellung() == Balken ? Linie : Balken);
}

void TWaveViewControl::SetColor(TColor color) {
  color_ = color;
  update();
}

void TWaveViewControl::SetColorSample(TColor color) {
  colorSample_ = color;
  update();
}

void TWaveViewControl::SetScrollZoomBar(TScrollZoomBar* bar) {
  if (!bar) {
    scrollZoomBar_ = nullptr;
    return;
  }
  if (bar == scrollZoomBar_) return;
  scrollZoomBar_ = bar;
  const bool saved = aktualisiereScrollZoom_;
  // Forced on for this one push, so a newly linked bar gets the window even while updates are
  // switched off.
  aktualisiereScrollZoom_ = true;
  UpdateScrollZoomBar();
  aktualisiereScrollZoom_ = saved;
}

void TWaveViewControl::UpdateScrollZoomBar() {
  if (!aktualisiereScrollZoom_ || !scrollZoomBar_) return;
  TScrollZoomBar& bar = *scrollZoomBar_;
  const bool saved = bar.GetAktualisiere_WaveView();
  bar.SetAktualisiere_WaveView(false);
  bar.SetMin(0);
  bar.SetMax(std::max<int64_t>(GetSampleCount(), 1));
  bar.SetBereichAndPosition(sampleBereich_, samplePosLinks_);
  bar.SetAktualisiere_WaveView(saved);
}

int TWaveViewControl::SampleToPixel(int64_t sample) const {
  const int w = ClientWidth();
  if (sampleBereich_ <= 0 || w <= 0) return 0;
  // The sample's place as a fraction of the window. With left edge 1000, width 2000 and 500
  // pixels, sample 2000 gives 0.5 and so pixel 250. Clamping before the multiplication keeps
  // far-off samples within integer range.
  double f = (double(sample) * 10000.0 - double(exactLeft_)) / double(sampleBereich_) / 10000.0;
  f = std::clamp(f, -32767.0, 32767.0);
  return int(std::clamp<int64_t>(RoundEven(f * w), -1, 32767));
}

int64_t TWaveViewControl::PixelToSample(int x) const {
  const int w = ClientWidth();
  if (w <= 0) return samplePosLinks_;
  return RoundEven((double(x) / w * double(sampleBereich_) * 10000.0 + double(exactLeft_)) / 10000.0);
}

int64_t TWaveViewControl::EdgePositionOfPixel(int x) const {
  const int w = std::max(1, ClientWidth());
  // Like PixelToSample but kept in 1/10000 sample, fine enough to tell two scroll positions within
  // one sample apart.
  return RoundEven(double(x) / w * double(sampleBereich_) * 10000.0 + double(exactLeft_));
}

int32_t TWaveViewControl::ScrollByPixels(int32_t pixels) {
  const int w = ClientWidth();
  if (w <= 0 || pixels == 0) return 0;
  // One pixel in 1/10000 sample: 2000 samples over 500 pixels give 40000. With 10 samples it is
  // 200, so the exact edge can move while the first shown sample stays the same.
  const double s = double(RoundEven(double(sampleBereich_) / w * 10000.0));
  if (s <= 0) return 0;
  const int64_t oldEdge = exactLeft_;
  int64_t edge = RoundEven(double(oldEdge) + double(RoundEven(pixels * s)));
  edge = std::min<int64_t>(std::max<int64_t>(edge, 0), (GetSampleCount() - sampleBereich_) * 10000);
  exactLeft_ = edge;
  samplePosLinks_ = RoundEven(double(edge) / 10000.0);
  // The pixels really moved after clamping: from edge 80000 at 40000 per pixel, a scroll by -5
  // stops at 0 and returns -2.
  const int32_t d = int32_t(RoundEven(double(edge - oldEdge) / s));
  UpdateScrollZoomBar();
  if (scrollZoomBar_) scrollZoomBar_->update();
  peaksStale_ = true;
  if (d == 0) return 0;
  if (std::abs(d) <= w && int(peaks_.size()) == w + 1) {
    // The cached peaks stay with their columns; only the uncovered strip is computed.
    if (d > 0) {
      std::move(peaks_.begin() + d, peaks_.end(), peaks_.begin());
    } else {
      std::move_backward(peaks_.begin(), peaks_.end() + d, peaks_.end());
    }
    scroll(-d, 0, contentsRect());
  } else {
    update();
  }
  return d;
}

int32_t TWaveViewControl::FitToTrackZoom() const {
  // At least 4, so that h / 4 below is never 0. At height 200 a stereo lane has 50 pixels on each
  // side of its centre, giving 32767 / 50 = 655; mono has 100, giving 327.
  const int h = std::max(4, ClientHeight());
  return waveDatei_->IsStereo() ? MaxZoom / (h / 4) : MaxZoom / (h / 2);
}

int32_t TWaveViewControl::FitToDisplayZoom() const {
  const int h = std::max(4, ClientHeight());
  const bool stereo = waveDatei_->IsStereo();
  const int columns = std::min<int>(int(peaks_.size()), ClientWidth() + 1);
  int32_t m = 0;
  for (int i = 0; i < columns; ++i) {
    const TWavePeakRecord& p = peaks_[i];
    // Widened to 32 bits before abs, so -32768 gives 32768. With an empty cache the maximum stays
    // 0 and the result is 1.
    m = std::max({m, std::abs(int32_t(p.MaxL)), std::abs(int32_t(p.MinL))});
    if (stereo) m = std::max({m, std::abs(int32_t(p.MaxR)), std::abs(int32_t(p.MinR))});
  }
  return std::max(1, stereo ? m / (h / 4) : m / (h / 2));
}

QRect TWaveViewControl::ClientColumnsRect(int left, int right) const {
  const QRect c = contentsRect();
  return QRect(c.left() + left, c.top(), right - left + 1, c.height()) & c;
}

void TWaveViewControl::RepaintColumnsNow(int left, int right) {
  const QRect r = ClientColumnsRect(left, right);
  if (!r.isEmpty()) repaint(r);
}

void TWaveViewControl::InvalidateSampleRange(int64_t fromSample, int64_t toSample) {
  peaksStale_ = true;
  const int a = SampleToPixel(std::max(fromSample, samplePosLinks_)) - 1;
  const int b = SampleToPixel(std::min(toSample, samplePosLinks_ + sampleBereich_));
  if (b < 0 || a > ClientWidth()) return;
  const QRect r = ClientColumnsRect(a, b);
  if (!r.isEmpty()) update(r);
}

void TWaveViewControl::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  drawFrame(&painter);
  const QRect c = contentsRect();
  painter.translate(c.topLeft());
  // Each rectangle on its own: a scrolled strip and a locator strip far apart ask the
  // file only for their own columns.
  for (const QRect& r : event->region()) {
    // Cut to the contents so the frame is not painted over, then shifted to the client coordinates
    // that the painter was translated to.
    const QRect clip = (r & c).translated(-c.topLeft());
    if (clip.isEmpty()) continue;
    painter.setClipRect(clip);
    PaintContent(painter, clip);
  }
}

void TWaveViewControl::PaintContent(QPainter& painter, const QRect& clip) {
  painter.fillRect(clip, TColorToQColor(color_));
  PaintWaveform(painter, clip);
}

void TWaveViewControl::PaintWaveform(QPainter& painter, const QRect& clip) {
  const int w = ClientWidth();
  const int h = ClientHeight();
  if (w <= 0 || h <= 0) return;
  // One entry more than the width, because the window's end maps to pixel w. A new width discards
  // the old columns, which no longer match their samples.
  if (int(peaks_.size()) != w + 1) {
    peaks_.assign(size_t(w) + 1, TWavePeakRecord{});
    peaksStale_ = true;
  }
  const int left = std::clamp(clip.left(), 0, w);
  const int right = std::clamp(clip.right(), left, w);
  const int64_t leftPos = EdgePositionOfPixel(left);
  const int64_t rightPos = EdgePositionOfPixel(right);
  // The exact edges of the last clip serve as the cache key: repainting the same columns of an
  // unchanged window does not ask the file again.
  if (peaksStale_ || leftPos != peaksLeftPos_ || rightPos != peaksRightPos_) {
    peaksStale_ = false;
    peaksLeftPos_ = leftPos;
    peaksRightPos_ = rightPos;
    waveDatei_->GetPeaks(peaks_.data(), left, rightPos, leftPos, right);
    peakColumnsAsked_ += right - left + 1;
  }

  int markFirst = -1;
  int markLast = -1;
  if (HasMarkedRange()) {
    markFirst = std::min(SampleToPixel(markedStart_), right);
    markLast = std::min(SampleToPixel(markedStop_), right);
  }
  const bool stereo = waveDatei_->IsStereo();
  const int32_t zoom = verticalZoom_;
  painter.setPen(TColorToQColor(ColorZeroLine));
  if (stereo) {
    painter.drawLine(clip.left(), h / 4, clip.right(), h / 4);
    painter.drawLine(clip.left(), h / 2, clip.right(), h / 2);
    painter.drawLine(clip.left(), h - h / 4, clip.right(), h - h / 4);
  } else {
    painter.drawLine(clip.left(), h / 2, clip.right(), h / 2);
  }
  // One vertical line per lane and column, batched per colour; a line's end point is
  // exclusive, so y2 - 1 is its last pixel.
  QVector<QLine> plain;
  QVector<QLine> marked;
  plain.reserve((right - left + 1) * (stereo ? 2 : 1));
  const auto lane = [&](QVector<QLine>& out, int x, int centre, int16_t maxV, int16_t minV) {
    // With centre 50, zoom 655 and peaks of 6550 and -6550, the line runs from 40 to 60. A silent
    // column still gets one pixel, on the centre line.
    const int y1 = centre - maxV / zoom;
    const int y2 = centre - minV / zoom + 1;
    if (y2 > y1) out.append(QLine(x, y1, x, y2 - 1));
  };
  for (int x = left; x <= right; ++x) {
    QVector<QLine>& out = (x >= markFirst && x <= markLast && markFirst >= 0) ? marked : plain;
    const TWavePeakRecord& p = peaks_[x];
    if (stereo) {
      lane(out, x, h / 4, p.MaxL, p.MinL);
      lane(out, x, h - h / 4, p.MaxR, p.MinR);
    } else {
      lane(out, x, h / 2, p.MaxL, p.MinL);
    }
  }
  painter.setPen(TColorToQColor(colorSample_));
  painter.drawLines(plain);
  painter.setPen(TColorToQColor(colorMarkedSample_));
  painter.drawLines(marked);
}

void TWaveViewControl::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  peaksStale_ = true;
  FitZoomIfTracking();
}

void TWaveViewControl::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) {
    // Emptying the cache also makes a scroll before the next paint take the full update, since the
    // size no longer fits.
    peaks_.clear();
    peaksStale_ = true;
  }
}
