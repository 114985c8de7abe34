#pragma once
// The scroll and zoom bar with two strips below the slider: an overview of the whole range
// with the marked area and the locator, and a time ruler of the visible part with labelled
// ticks, on which the operator drags the locator. A locator dragged near either edge of the
// view scrolls the view so that it stays a tenth of the view from that edge.
#include <QRect>
#include <cstdint>
#include <functional>

#include "ui/ScrollZoomBar.h"

class QPainter;

class TScrollZoomBereichBar : public TScrollZoomBar {
  Q_OBJECT

 public:
  static constexpr TColor kDefaultColorBereich = kSZColorGray;
  static constexpr TColor kDefaultColorLocator = kSZColorTeal;
  static constexpr TColor kDefaultColorHintergrund = kSZColorBlack;
  // The ruler puts a labelled tick about every this many pixels.
  static constexpr int kTickSpacingPixels = 150;

  // Called at the end of every paint for the owner's own drawing on the bar: canvas is in
  // client coordinates, clip is the part being painted (client coordinates).
  using TOwnPaintingEvent =
      std::function<void(TScrollZoomBereichBar* sender, QPainter& canvas, const QRect& clip)>;

  // Height 33, Hoehe_Overview 2, Hoehe_ZeitLeiste 13, SampleRate 44100, hints shown.
  explicit TScrollZoomBereichBar(QWidget* owner = nullptr);

  // Each clamps to Min..Max and acts only on a change; the area's other end is pushed along
  // (and reports its own change first). Their events fire at once.
  void SetAreaStart(int64_t value);
  int64_t GetAreaStart() const { return areaStart_; }
  void SetAreaStop(int64_t value);
  int64_t GetAreaStop() const { return areaStop_; }
  // -1 (outside the range, not drawn) until first set. Repaints only the two lower strips.
  void SetLocator(int64_t value);
  int64_t GetLocator() const { return locator_; }

  void SetColorBereich(TColor color);
  TColor GetColorBereich() const { return colorBereich_; }
  void SetColorLocator(TColor color);
  TColor GetColorLocator() const { return colorLocator_; }
  void SetColorHintergrund(TColor color);
  TColor GetColorHintergrund() const { return colorHintergrund_; }

  // Top y of the overview strip and of the ruler (client coordinates), as the last paint
  // left them.
  int GetTop_Overview() const { return topOverview_; }
  int GetTop_ZeitLeiste() const { return topZeitLeiste_; }

  // Also takes the locator and the marked range of a waveform view with marks.
  void SetWaveViewControl(QWidget* control) override;

  // Values between two labelled ticks of the ruler for a visible length on a client width:
  // the values per kTickSpacingPixels cut to one significant digit (3456 gives 3000); in
  // clock-time format (1) cut in milliseconds at the sample rate (at least 1) and at least
  // one millisecond's worth. Never below 1.
  static int64_t RulerTickStep(int64_t bereich, int clientWidth, int32_t sampleRate, int timeFormat);
  // Every decimal digit after the first becomes 0 (values of 0 and below stay).
  static int64_t CutToOneSignificantDigit(int64_t value);

  TValueChangedEvent OnAreaStartChanged;
  TValueChangedEvent OnAreaStopChanged;
  TValueChangedEvent OnLocatorChanged;
  // The operator moved the locator with the mouse.
  TNotifyEvent OnMausChangedLocator;
  TOwnPaintingEvent OnOwnPainting;

 protected:
  void UpdateWaveView() override;
  void HandleMouseMove(QPoint pos) override;
  void PaintBar(QPainter& painter, const QRect& clip) override;

 private:
  IScrollZoomWaveEdit* WaveEdit() const;

  int64_t areaStart_ = 0;
  int64_t areaStop_ = 0;
  int64_t locator_ = -1;
  TColor colorBereich_ = kDefaultColorBereich;
  TColor colorLocator_ = kDefaultColorLocator;
  TColor colorHintergrund_ = kDefaultColorHintergrund;
  int topOverview_ = 0;
  int topZeitLeiste_ = 0;
};
