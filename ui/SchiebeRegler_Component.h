#pragma once
// Bar-shaped sliders for an integer value: the plain slider and its volume (dB hint),
// balance (left:right hint) and brightness (output limit) forms. The value follows the
// mouse absolutely (the position is the value) or relatively (in steps of 3 pixels); a
// double click sets the standard value.
#include <QWidget>
#include <functional>
#include <string>

#include "foundation/Globale_ProgramState.h"

class QPainter;

class TSchiebeRegler : public QWidget {
  Q_OBJECT

 public:
  // valueChangedByMouse: the change came from a drag or a double click.
  using TValueChangedEvent = std::function<void(TSchiebeRegler* sender, bool valueChangedByMouse)>;

  static constexpr int kRelativeStepPixels = 3;

  explicit TSchiebeRegler(QWidget* parent = nullptr);

  // Each pushes the other limit one past itself when they would meet, then puts Value back
  // into the range.
  void SetMinValue(int value);
  int GetMinValue() const { return minValue_; }
  void SetMaxValue(int value);
  int GetMaxValue() const { return maxValue_; }

  // -1 until set; kept within MinValue..MaxValue. OnValueChanged follows every change.
  virtual void SetValue(int value);
  int GetValue() const { return value_; }
  // SetValue without OnValueChanged.
  void SetValueSilent(int value);

  void SetStandardValue(int value) { standardValue_ = value; }
  int GetStandardValue() const { return standardValue_; }
  // Relative mode: the change per step with the primary button held, and with the other.
  void SetIncrement_L(int increment) { increment_L_ = increment; }
  int GetIncrement_L() const { return increment_L_; }
  void SetIncrement_R(int increment) { increment_R_ = increment; }
  int GetIncrement_R() const { return increment_R_; }
  void SetAbsoluteMode(bool absolute) { absoluteMode_ = absolute; }
  bool GetAbsoluteMode() const { return absoluteMode_; }
  // The bar grows from the bottom instead of from the left.
  void SetVertical(bool vertical);
  bool GetVertical() const { return vertical_; }
  void SetBalkenColor(TColor color);
  TColor GetBalkenColor() const { return balkenColor_; }
  // The part beyond the bar is not painted.
  void SetTransparent(bool transparent);
  bool GetTransparent() const { return transparent_; }

  bool IsDragging() const { return dragging_; }

  // Client coordinate along the slider (x, or y when vertical) where value lies:
  // round(client length x (value - MinValue) / (MaxValue - MinValue)), from the bottom when
  // vertical.
  int ValueToPosition(int value) const;
  // The value that a client point stands for in absolute mode (not limited to the range).
  int PositionToValue(QPoint point) const;
  // The area inside the 1-pixel frame, and the length of the bar drawn in it for value.
  QRect BarArea() const;
  int BarLength(int value) const;

  TValueChangedEvent OnValueChanged;

 protected:
  // Puts Value back into MinValue..MaxValue after a range change.
  virtual void ClampValue();
  // Rebuilds the hint after a change of Value; empty in the base.
  virtual void UpdateHint();
  // Paints inside the frame: the bar and, unless transparent, the rest.
  virtual void PaintBar(QPainter& painter, const QRect& area);

  // The bar's rectangle from the start of area for a length along it.
  QRect BarRect(const QRect& area, int length) const;
  static QColor ToQColor(TColor color);

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

  std::string hintPrefix_;

 private:
  int ClientLength() const;
  // Puts the mouse on the value's position (across the slider at the given coordinate) and
  // makes it the anchor of relative steps.
  void PutCursorOnValue(int across);

  int minValue_ = 0;
  int maxValue_ = 100;
  int value_ = -1;
  int standardValue_ = 0;
  int increment_L_ = 10;
  int increment_R_ = 1;
  bool absoluteMode_ = true;
  bool vertical_ = false;
  TColor balkenColor_;
  bool transparent_ = false;
  bool dragging_ = false;
  bool inMouseHandler_ = false;
  int anchor_ = 0;
};

// Volume in percent of the 0 dB position (Value 100); the hint shows the level in dB.
class TVolumeRegler : public TSchiebeRegler {
  Q_OBJECT

 public:
  static constexpr int kReferenceValue = 100;

  explicit TVolumeRegler(QWidget* parent = nullptr);

 protected:
  void UpdateHint() override;
  void PaintBar(QPainter& painter, const QRect& area) override;
};

// Balance around 0; the hint gives the left and right levels.
class TBalanceRegler : public TSchiebeRegler {
  Q_OBJECT

 public:
  explicit TBalanceRegler(QWidget* parent = nullptr);
  // The side the value moves towards keeps 100; the other falls linearly to 0 at the end of
  // the range.
  void GetLevels(int& left, int& right) const;

 protected:
  void ClampValue() override;
  void UpdateHint() override;
  void PaintBar(QPainter& painter, const QRect& area) override;
};

// Brightness in percent; the range beyond the output limit is marked.
class TBrightnessRegler : public TSchiebeRegler {
  Q_OBJECT

 public:
  explicit TBrightnessRegler(QWidget* parent = nullptr);

  // Limited to 0..100.
  void SetOutputLimit(int percent);
  int GetOutputLimit() const { return outputLimit_; }
  void SetOutputLimitColor(TColor color);
  TColor GetOutputLimitColor() const { return outputLimitColor_; }

 protected:
  void UpdateHint() override;
  void PaintBar(QPainter& painter, const QRect& area) override;

 private:
  int outputLimit_ = 0;
  TColor outputLimitColor_ = 0xFFFF0000;
};
