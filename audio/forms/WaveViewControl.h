#pragma once
// The waveform of one wave file: a mono file in one lane, a stereo file in two (left above,
// right below), the marked range in its own colour, a vertical zoom, and a horizontal
// window (first shown sample, number of shown samples) that a linked scroll-zoom bar shows
// and moves. The control owns its wave file object and takes the peaks per screen column
// from it; it never reads samples itself.
//
// Peaks are cached per column: a pixel scroll moves the cache and the window content and
// asks the file only for the uncovered strip. The left edge is kept in 1/10000 sample, so
// pixel scrolling at any zoom does not drift.
//
// Threads: user-interface thread only. Streams that write into the file keep the written
// range themselves and hand it to InvalidateSampleRange from the refresh.
#include <QFrame>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/WaveDatei.h"
#include "foundation/Globale_ProgramState.h"  // TColor
#include "ui/ScrollZoomBar.h"

class TGlobalWaveDateiManager;

enum TVerticalZoomMode : uint8_t { vzmNone = 0, Fit_to_Track = 1 };

class TWaveViewControl : public QFrame, public virtual IScrollZoomWaveView {
  Q_OBJECT

 public:
  using TNotifyEvent = std::function<void(TWaveViewControl* sender)>;
  static constexpr int32_t MaxZoom = 32767;
  static constexpr int32_t MinBereich = 10;
  // 0xRRGGBB.
  static constexpr TColor DefaultColor = 0x000000;
  static constexpr TColor DefaultColorSample = 0xFFFF00;        // yellow
  static constexpr TColor DefaultColorMarkedSample = 0x00FFFF;  // aqua
  static constexpr TColor ColorZeroLine = 0xC0C0C0;             // silver

  // The wave file object joins manager's list (may be null).
  explicit TWaveViewControl(QWidget* owner = nullptr, TGlobalWaveDateiManager* manager = nullptr);
  ~TWaveViewControl() override;

  TWaveDatei* WaveDatei() const { return waveDatei_; }
  // Commands other than the control that use the file.
  bool FileUsedByCommands() const { return waveDatei_->UserCount() > 1; }
  // Opens the file; the name the file object reports (empty when it did not open).
  void SetDateiName(const std::string& fileName);
  std::string GetDateiName() const { return dateiName_; }

  // ---- IScrollZoomWaveView ----
  int64_t GetSampleCount() const override;
  int64_t GetSamplePos_links() const override { return samplePosLinks_; }
  int64_t GetSampleBereich() const override { return sampleBereich_; }
  int64_t GetExactLeftEdge() const override { return exactLeft_; }
  bool GetAktualisiere_ScrollZoom() const override { return aktualisiereScrollZoom_; }
  void SetAktualisiere_ScrollZoom(bool update) override { aktualisiereScrollZoom_ = update; }
  void SetSamplePos_links(int64_t value) override;
  void SetSampleBereich(int64_t value) override;
  int32_t ScrollByPixels(int32_t pixels) override;

  void SetVerticalZoom(int32_t value);
  int32_t GetVerticalZoom() const { return verticalZoom_; }
  void SetVerticalZoomMode(TVerticalZoomMode mode);
  TVerticalZoomMode GetVerticalZoomMode() const { return verticalZoomMode_; }
  void SetWaveDarstellung(TWaveDarstellung mode);
  TWaveDarstellung GetWaveDarstellung() const;
  void ToggleWaveDarstellung();

  void SetColor(TColor color);
  TColor GetColor() const { return color_; }
  void SetColorSample(TColor color);
  TColor GetColorSample() const { return colorSample_; }

  // Links a bar (null unlinks) and gives it the file's range and the window.
  void SetScrollZoomBar(TScrollZoomBar* bar);
  TScrollZoomBar* GetScrollZoomBar() const { return scrollZoomBar_; }
  // Pushes the window into the linked bar while Aktualisiere_ScrollZoom is set.
  virtual void UpdateScrollZoomBar();

  // Client pixel of a sample: -1 left of the window, at most 32767; 0 at width 0.
  int SampleToPixel(int64_t sample) const;
  int64_t PixelToSample(int x) const;
  // The zoom at which a full-scale sample fills its lane, and at which the loudest cached
  // peak does.
  int32_t FitToTrackZoom() const;
  int32_t FitToDisplayZoom() const;
  // Repaints the columns of the samples fromSample..toSample (pass 0 and the largest
  // integer for all).
  void InvalidateSampleRange(int64_t fromSample, int64_t toSample);

  int ClientWidth() const { return contentsRect().width(); }
  int ClientHeight() const { return contentsRect().height(); }

  int64_t GetMarkedSampleStart() const { return markedStart_; }
  int64_t GetMarkedSampleStop() const { return markedStop_; }
  bool HasMarkedRange() const { return markedStart_ != markedStop_; }

  // Columns whose peaks the file was asked for, counted over the control's life.
  int64_t PeakColumnsAsked() const { return peakColumnsAsked_; }

  TNotifyEvent OnVerticalZoomChange;
  TNotifyEvent OnPos_linksChange;
  TNotifyEvent OnBereichChange;

 protected:
  // Paints the client rectangle clip (client coordinates). The edit control paints its
  // background and locator around it.
  virtual void PaintContent(QPainter& painter, const QRect& clip);
  void PaintWaveform(QPainter& painter, const QRect& clip);
  // The widget rectangle of client columns left..right (inclusive), full height.
  QRect ClientColumnsRect(int left, int right) const;
  void RepaintColumnsNow(int left, int right);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

  int64_t markedStart_ = 0;
  int64_t markedStop_ = 0;
  TColor colorMarkedSample_ = DefaultColorMarkedSample;

 private:
  int64_t EdgePositionOfPixel(int x) const;
  void FitZoomIfTracking();

  // The control is the file's first user, so the last command's release never frees the
  // file under the control; a file still used when the control goes lives on with them.
  TWaveDatei* waveDatei_;
  std::string dateiName_;
  int64_t samplePosLinks_ = 0;
  int64_t sampleBereich_ = 1;
  int64_t exactLeft_ = 0;
  TColor color_ = DefaultColor;
  TColor colorSample_ = DefaultColorSample;
  int32_t verticalZoom_ = 2147483647;
  TVerticalZoomMode verticalZoomMode_ = vzmNone;
  QPointer<TScrollZoomBar> scrollZoomBar_;
  bool aktualisiereScrollZoom_ = true;
  bool peaksStale_ = true;
  std::vector<TWavePeakRecord> peaks_;
  int64_t peaksLeftPos_ = 0;
  int64_t peaksRightPos_ = 0;
  int64_t peakColumnsAsked_ = 0;
};
