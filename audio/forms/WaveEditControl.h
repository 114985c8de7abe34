#pragma once
// The waveform view with a locator (the play and record position) and a marked range
// whose ends the operator drags with the mouse. It paints the range's background, scrolls
// when a drag comes near an edge, keeps a linked range bar in step and reports every
// change through its events.
//
// The mouse buttons and modifiers come from the input helper (foundation/InputState.h).
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <optional>

#include "audio/WaveEditorStream.h"
#include "audio/forms/WaveViewControl.h"



class TWaveEditControl : public TWaveViewControl, public IScrollZoomWaveEdit, public IWaveEditorView {
  Q_OBJECT

 public:
  enum TDragMode : uint8_t { dmNone = 0, dmLocator = 1, dmRangeStart = 2, dmRangeEnd = 3 };
  // 0xRRGGBB.
  static constexpr TColor DefaultColorLocator = 0x00FF00;  // lime
  static constexpr TColor DefaultColorBereich = 0x808080;  // grey

  explicit TWaveEditControl(QWidget* owner = nullptr, TGlobalWaveDateiManager* manager = nullptr);
  ~TWaveEditControl() override;

  int64_t GetLocator() const override { return locator_; }
  int64_t GetMarkedSampleStart() const override { return markedStart_; }
  int64_t GetMarkedSampleStop() const override { return markedStop_; }
  void SetLocator(int64_t value) override;
  void SetMarkedSampleStart(int64_t value) override;
  void SetMarkedSampleStop(int64_t value) override;

  void SetColorLocator(TColor color);
  TColor GetColorLocator() const { return colorLocator_; }
  void SetColorBereich(TColor color);
  TColor GetColorBereich() const { return colorBereich_; }
  void SetColorMarkedSample(TColor color);
  TColor GetColorMarkedSample() const { return colorMarkedSample_; }
  // The auto-scroll zone at each edge as a part of the width, 0.01..0.49.
  void SetScrollFaktor(double value);
  double GetScrollFaktor() const { return scrollFaktor_; }
  void SetHide_Locator(bool hide);
  bool GetHide_Locator() const { return hideLocator_; }
  // The next left click starts a new range (the editor's "Create new" command).
  void SetNewRangeMode(bool on);
  bool GetNewRangeMode() const { return newRangeMode_; }
  // While the file itself is dragged off the control, the mouse edits nothing.
  void SetInDragOperation(bool on) { inDragOperation_ = on; }
  // Drags the control's file (a file list of its name) onto a wave track, which takes the
  // marked range from DraggedControl. Begin and End bracket the drag.
  void StartFileDrag();
  void BeginFileDrag();
  void EndFileDrag();
  // The control whose file is being dragged; null outside a drag.
  static TWaveEditControl* DraggedControl();
  bool InDragOperation() const { return inDragOperation_; }
  void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
  QMenu* GetPopupMenu() const { return popupMenu_; }

  uint8_t GetDragMode() const { return dragMode_; }

  void UpdateScrollZoomBar() override;
  int32_t ScrollByPixels(int32_t pixels) override;
  int32_t ScrollAndSetLocator(int32_t pixels, int64_t sample);
  void DeleteMarkedRange();
  void SilenceMarkedRange();

  // ---- IWaveEditorView (the transport's view) ----
  int64_t ViewLocator() const override { return locator_; }
  void SetViewLocator(int64_t sample) override { SetLocator(sample); }
  int64_t ViewMarkedStart() const override { return markedStart_; }
  int64_t ViewMarkedStop() const override { return markedStop_; }
  int64_t ViewFirstSample() const override { return GetSamplePos_links(); }
  void SetViewFirstSample(int64_t sample) override { SetSamplePos_links(sample); }
  int64_t ViewSampleCount() const override { return GetSampleBereich(); }
  void SetViewSampleCount(int64_t samples) override { SetSampleBereich(samples); }
  int ViewPixelOf(int64_t sample) const override { return SampleToPixel(sample); }
  int ViewWidth() const override { return ClientWidth(); }
  int32_t ViewScrollAndSetLocator(int32_t pixels, int64_t sample) override { return ScrollAndSetLocator(pixels, sample); }
  void ViewInvalidateSamples(int64_t fromSample, int64_t toSample) override {
    InvalidateSampleRange(fromSample, toSample);
  }
  // Qt paints the pending areas from its event loop.
  void ViewRepaintPending() override {}

  TNotifyEvent OnMousemoveLocator;
  TNotifyEvent OnMouseMoveLocatorRightClick;
  TNotifyEvent OnMoveLocator;
  TNotifyEvent OnMouseMoveMarkedSampleStart;
  TNotifyEvent OnMouseMoveMarkedSampleStop;
  TNotifyEvent OnMoveMarkedSampleStart;
  TNotifyEvent OnMoveMarkedSampleStop;

 protected:
  void PaintContent(QPainter& painter, const QRect& clip) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  // type is the event's type, button the button that changed (press and release).
  void HandleMouse(QEvent::Type type, QPoint client, Qt::MouseButton button);
  // Scrolls while the cursor stands in an edge zone; x comes back moved by the shift.
  void AutoScrollStep(int& x);
  // Moves the screen cursor onto a client column at its height and drops the move the
  // jump causes.
  void MoveCursorToColumn(int x);
  void InvalidateLocatorStrip(int x);
  void InvalidateBetweenColumns(int a, int b);

  int64_t locator_ = 0;
  TColor colorLocator_ = DefaultColorLocator;
  TColor colorBereich_ = DefaultColorBereich;
  uint8_t dragMode_ = dmNone;
  double scrollFaktor_ = 0.15;
  bool hideLocator_ = false;
  int lastLocatorX_ = -1;
  bool newRangeMode_ = false;
  bool inDragOperation_ = false;
  bool inMouseHandler_ = false;
  std::optional<QPoint> jumpTarget_;
  QPointer<QMenu> popupMenu_;
};
