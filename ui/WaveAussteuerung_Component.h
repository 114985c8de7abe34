#pragma once
// The level meter: one or two bars for the current audio level that jump up at once and fall
// back linearly, a held peak mark that expires, an overall maximum mark that stays until the
// meter is clicked, coloured low, normal and high zones, and a hint with the maxima in dB.
//
// User-interface thread only: the main loop and the wave editor's timer feed SetLevels.
#include <QFrame>
#include <cstdint>
#include <string>

#include "foundation/Globale_ProgramState.h"

class QPainter;

class TWaveAussteuerungControl : public QFrame {
  Q_OBJECT

 public:
  static constexpr TColor kYellow = 0x00FFFF00;
  static constexpr TColor kLime = 0x0000FF00;
  static constexpr TColor kRed = 0x00FF0000;
  static constexpr TColor kWhite = 0x00FFFFFF;

  explicit TWaveAussteuerungControl(QWidget* parent = nullptr);

  // The periodic feed: each bar takes the new level or falls by Bereich per Indolence ms
  // since the last call, whichever is higher; held peaks expire after MaxValueLebensdauer.
  void SetLevels(int32_t left, int32_t right);
  // The click: both overall maxima back to 0.
  void ResetMaxima();

  // 0..Bereich; a rise lifts the held peak (its colour and expiry kept) and the maximum.
  void SetL(int32_t value);
  void SetR(int32_t value);
  int32_t GetL() const { return level_[0]; }
  int32_t GetR() const { return level_[1]; }
  void SetIsStereo(bool stereo);
  bool GetIsStereo() const { return isStereo_; }
  void SetHorizontal(bool horizontal);
  bool GetHorizontal() const { return horizontal_; }
  // The level that fills a bar.
  void SetBereich(int32_t value);
  int32_t GetBereich() const { return bereich_; }
  void SetMaxValueLebensdauer(int32_t ms) { lebensdauer_ = ms; }
  int32_t GetMaxValueLebensdauer() const { return lebensdauer_; }
  // Milliseconds in which a bar falls by a whole Bereich; 50..10000.
  void SetIndolence(int32_t ms);
  int32_t GetIndolence() const { return indolence_; }
  // Kept only; 50..1000.
  void SetTimerRes(int32_t ms);
  int32_t GetTimerRes() const { return timerRes_; }
  void SetMaxValue(int32_t value);
  int32_t GetMaxValue() const { return maxValue_; }
  void SetHighArea(int32_t value);
  int32_t GetHighArea() const { return highArea_; }
  void SetLowArea(int32_t value);
  int32_t GetLowArea() const { return lowArea_; }
  void SetColor(TColor color);
  TColor GetColor() const { return color_; }
  void SetColorNormalArea(TColor color);
  TColor GetColorNormalArea() const { return colorNormal_; }
  void SetColorLowArea(TColor color);
  TColor GetColorLowArea() const { return colorLow_; }
  void SetColorHighArea(TColor color);
  TColor GetColorHighArea() const { return colorHigh_; }
  void SetColorMaxValue(TColor color);
  TColor GetColorMaxValue() const { return colorMaxValue_; }

  // channel 0 left, 1 right.
  int32_t HeldPeak(int channel) const { return held_[channel & 1]; }
  int32_t OverallMaximum(int channel) const { return maximum_[channel & 1]; }
  TColor HeldPeakColor(int channel) const { return heldColor_[channel & 1]; }
  TColor OverallMaximumColor(int channel) const { return maximumColor_[channel & 1]; }
  // The pixel positions of the last paint: level, held peak and overall maximum.
  int32_t PaintedLevelPixel(int channel) const { return levelPixel_[channel & 1]; }
  int32_t PaintedHeldPixel(int channel) const { return heldPixel_[channel & 1]; }
  int32_t PaintedMaximumPixel(int channel) const { return maximumPixel_[channel & 1]; }
  const std::string& Hint() const { return hint_; }

  // min(level, Bereich) / Bereich of the client width from the left, or of the client height
  // from the bottom.
  int32_t LevelToPixel(int32_t level) const;
  TColor LevelColor(int32_t level) const;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // One channel's step of SetLevels; true when its held peak rose or had expired.
  bool FeedChannel(int channel, int32_t input, int64_t elapsed, uint32_t now);
  bool RaiseLevel(int channel, int32_t value);
  void BuildHint();
  void PaintBar(QPainter& p, int channel, const QRect& bar, int32_t heldMark, int32_t maximumMark);
  void PaintScale(QPainter& p, const QRect& line);

  bool horizontal_ = false;
  int32_t bereich_ = 32768;
  int32_t level_[2] = {0, 0};
  bool isStereo_ = false;
  int32_t lebensdauer_ = 1000;
  int32_t indolence_ = 1000;
  int32_t timerRes_ = 50;
  int32_t maxValue_ = 32767;
  int32_t highArea_ = 30000;
  int32_t lowArea_ = 5000;
  TColor color_ = clBtnFace;
  TColor colorNormal_ = kYellow;
  TColor colorLow_ = kLime;
  TColor colorHigh_ = kRed;
  TColor colorMaxValue_ = kWhite;

  int32_t painted_[2] = {0, 0};
  int32_t held_[2] = {0, 0};
  int32_t maximum_[2] = {0, 0};
  int32_t levelPixel_[2] = {0, 0};
  int32_t heldPixel_[2] = {0, 0};
  int32_t maximumPixel_[2] = {0, 0};
  uint32_t heldExpiry_[2] = {0, 0};
  TColor maximumColor_[2] = {kWhite, kWhite};
  TColor heldColor_[2] = {kWhite, kWhite};
  uint32_t lastSetLevelsTick_ = 0;
  int64_t fallRemainder_[2] = {0, 0};  // of elapsed ms x Bereich since the bar began to fall
  std::string hint_;
};
