#pragma once
// A vertical scroll-and-zoom bar that moves and sizes an attached window (ControlWindow)
// inside the viewport beside the bar; the bar's own height stands for the viewport. The
// slider shows the visible part of the window: dragging it scrolls (left button absolute,
// right button relative, one pixel per mouse pixel), dragging its top or bottom edge zooms
// the window's height. A zoom drag moves the edge at once and resizes the window only when
// the mouse has rested or the button is released. A double click fits the window to the
// viewport.
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "foundation/Datei_SectionItem.h"  // TRect
#include "foundation/Globale_ProgramState.h"
#include "ui/ScrollZoomBar.h"  // THoverState

class QPainter;
class QTimer;

class TVerticalWindowBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 17;
  static constexpr int kMaxWindowHeight = 32767;
  // A zoom drag resizes the window once the mouse rested this long.
  static constexpr uint32_t kSettleMS = 2000;
  static constexpr uint32_t kSettlePollMS = 50;
  static constexpr uint32_t kSettleResetMS = 200;

  enum : uint8_t { dmNone = 0, dmScroll = 1, dmTopEdge = 2, dmBottomEdge = 3 };
  using enum THoverState;

  using TSliderRect = TRect;

  using TVWBSetValueEvent = std::function<void(int value)>;
  using TWindowHeightChangedEvent = std::function<void(TVerticalWindowBar* sender, int newHeight)>;
  using TVWBOwnPaintingEvent = std::function<void(TVerticalWindowBar* sender, QPainter& canvas)>;
  using TVWBGetHintTextEvent = std::function<void(TVerticalWindowBar* sender, int y)>;

  // owner becomes the parent; 17 pixels wide.
  explicit TVerticalWindowBar(QWidget* owner = nullptr);

  // The window the bar moves and sizes (a child of the viewport); cleared when it is freed.
  void SetControlWindow(QWidget* window);
  QWidget* GetControlWindow() const { return window_; }
  // On every resize of the bar the window's height becomes the viewport's.
  void SetAdjustControlWindowHeightIfResized(bool adjust) { adjustHeightIfResized_ = adjust; }
  bool GetAdjustControlWindowHeightIfResized() const { return adjustHeightIfResized_; }
  void SetColorBalken(TColor color);
  TColor GetColorBalken() const { return colorBalken_; }

  // The window's top, at most 0 (OnChangeTop instead when set); repaints the window at once.
  void SetWindowTop(int value);
  // The window's height, at least 1 (OnWindowHeightChanged is told; OnChangeHeight instead of
  // resizing when set).
  void SetWindowHeight(int value);

  int Viewport() const { return height(); }
  // viewport / window height x 10000 (10000 without a window).
  int64_t Scale() const;
  // The slider as the paint draws it; the dragged edge follows the mouse.
  TSliderRect SliderRect() const;

  // Called from the owners' idle updates; repaints on a change.
  void UpdateHotState();
  uint8_t GetHotState() const { return hotState_; }
  uint8_t GetDragMode() const { return dragMode_; }
  bool HasCapture() const { return captured_; }
  // A zoom step waits for the mouse to rest.
  bool IsSettleWaitPending() const { return settlePending_; }
  // One poll of the settle wait: the pending zoom step is done once nowMs reaches the
  // deadline. Its timer calls it with the master tick; tests call it directly.
  void SettleWaitTick(uint32_t nowMs);
  uint32_t GetSettleDeadline() const { return settleDeadline_; }

  TVWBSetValueEvent OnChangeTop;
  TVWBSetValueEvent OnChangeHeight;
  TWindowHeightChangedEvent OnWindowHeightChanged;
  TVWBOwnPaintingEvent OnOwnPainting;
  TVWBGetHintTextEvent OnGetHintText;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The mouse handler; press is true for a button press (which also arrives here).
  void HandleMouse(QPoint pos, bool leftPress, bool press);
  // The zoom step of a top (mode 2) or bottom (mode 3) edge drag at y.
  void ZoomStep(uint8_t mode, int y);
  void FinishSettleWait();
  void StopSettleWait();
  void PutCursorAtY(int y);
  void SetHotState(uint8_t state);

  QPointer<QWidget> window_;
  bool adjustHeightIfResized_ = true;
  TColor colorBalken_;
  QPoint lastMouse_;
  uint8_t dragMode_ = dmNone;
  int grabOffset_ = 0;
  uint32_t settleDeadline_ = 0;
  uint8_t hotState_ = hsNormal;
  bool captured_ = false;
  bool inMouseHandler_ = false;
  // The zoom step waiting for the mouse to rest: the fractions and slider positions of the
  // window as they were when the step began.
  bool settlePending_ = false;
  uint8_t settleMode_ = dmNone;
  double topFraction_ = 0;
  double bottomFraction_ = 0;
  double sliderTopPos_ = 0;
  double sliderBottomPos_ = 0;
  QTimer* settleTimer_ = nullptr;
  std::optional<QPoint> jumpTarget_;  // the cursor jump whose move event has not arrived yet
};
