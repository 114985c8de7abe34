#pragma once
// A horizontal bar with which the operator scrolls and zooms a one-dimensional range of
// 64-bit values (show time, samples, curve points): the whole range Min..Max is the bar's
// width, the visible part Position..Position+Bereich the slider. Dragging the slider's body
// scrolls, dragging one of its ends zooms; the left button works absolutely, the right one
// relatively and finer. A double click shows the whole range.
//
// All values are in the caller's unit; only the slider text looks at SampleRate. Values are
// measured from 0, not from Min (every user keeps Min at 0).
//
// The bar reads the mouse buttons and the modifier keys through ui/InputState.h, so that
// synthetic mouse events in tests take the same paths as a desktop.
#include <QFrame>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Datei_SectionItem.h"  // TRect
#include "foundation/Globale_Definitionen.h"  // RoundToInt64, RoundToInt32
#include "foundation/Globale_ProgramState.h"

class QColor;
class QPainter;
class QPalette;

// The hover state of a bar's slider, shared by the bars.
enum THoverState : uint8_t { hsDisabled = 0, hsNormal = 1, hsHot = 2, hsPressed = 3 };
// Disabled, normal (the cursor off the slider and the mouse not held), pressed (a button
// down) or hot.
uint8_t HoverState(bool enabled, bool captured, bool inside);
// A hover state's look: the slider colour a little lighter while hot, darker while pressed,
// greyed while disabled.
QColor SliderColorForState(QColor color, uint8_t state, const QPalette& palette);

// Drawing as the bars' geometry is given: rectangles exclude their right and bottom edges,
// lines exclude their end point (horizontal and vertical lines only).
QColor TColorToQColor(TColor color);
void FillRectLTRB(QPainter& painter, int left, int top, int right, int bottom, const QColor& color);
void DrawLineLTRB(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& color);
// An outline along the rectangle's edges (left..right - 1, top..bottom - 1).
void FrameRectLTRB(QPainter& painter, int left, int top, int right, int bottom, const QColor& color);

// What a bar needs of an attached waveform view. The view pushes its own changes into the
// bar only while its Aktualisiere_ScrollZoom flag is set; the bar clears the flag around
// every change it pushes into the view, so nothing echoes.
class IScrollZoomWaveView {
 public:
  virtual ~IScrollZoomWaveView() = default;
  virtual int64_t GetSampleCount() const = 0;
  virtual int64_t GetSamplePos_links() const = 0;  // first shown sample
  virtual int64_t GetSampleBereich() const = 0;    // number of shown samples
  // The first shown sample x 10000: keeps the sub-sample position of pixel scrolling.
  virtual int64_t GetExactLeftEdge() const = 0;
  virtual bool GetAktualisiere_ScrollZoom() const = 0;
  virtual void SetAktualisiere_ScrollZoom(bool update) = 0;
  virtual void SetSamplePos_links(int64_t value) = 0;
  virtual void SetSampleBereich(int64_t value) = 0;
  // Scrolls by view pixels; answers the pixels actually scrolled.
  virtual int32_t ScrollByPixels(int32_t pixels) = 0;
};

// A waveform view with a locator and a marked range (virtual base: an edit control derives
// from a view control that implements the view part).
class IScrollZoomWaveEdit : public virtual IScrollZoomWaveView {
 public:
  virtual int64_t GetLocator() const = 0;
  virtual int64_t GetMarkedSampleStart() const = 0;
  virtual int64_t GetMarkedSampleStop() const = 0;
  virtual void SetLocator(int64_t value) = 0;
  virtual void SetMarkedSampleStart(int64_t value) = 0;
  virtual void SetMarkedSampleStop(int64_t value) = 0;
};

class TScrollZoomBar : public QFrame {
  Q_OBJECT

 public:
  // The largest Int64 divided by 1000: the bound of every value and of the range length.
  static constexpr int64_t K = 9223372036854775;

  // Drag modes.
  enum : uint8_t {
    dmNone = 0,
    dmZoomLeftAbsolute = 1,
    dmZoomLeftRelative = 2,
    dmZoomRightAbsolute = 3,
    dmZoomRightRelative = 4,
    dmScrollRelative = 5,
    dmScrollAbsolute = 6,
    dmLocator = 7,
  };
  using enum THoverState;

  // The slider in client pixels: left..right wide (right exclusive), top..bottom high.
  using TSliderRect = TRect;

  // fromValue is the value before the change, toValue the value after it.
  using TValueChangedEvent =
      std::function<void(TScrollZoomBar* sender, int64_t fromValue, int64_t toValue)>;
  using TNotifyEvent = std::function<void(TScrollZoomBar* sender)>;

  // owner becomes the parent. Height 20, a single border, colour clBtnFace.
  explicit TScrollZoomBar(QWidget* owner = nullptr);
  ~TScrollZoomBar() override;

  // ---- Range and view; each setter clamps and acts only on a change ----
  // Invariants: -K <= Min < Max <= K, Max - Min <= K; 1 <= Bereich <= Max - Min;
  // Min <= Position <= Max - Bereich.
  void SetMin(int64_t value);
  int64_t GetMin() const { return min_; }
  void SetMax(int64_t value);
  int64_t GetMax() const { return max_; }
  void SetPosition(int64_t value);
  int64_t GetPosition() const { return position_; }
  void SetBereich(int64_t value);
  int64_t GetBereich() const { return bereich_; }
  // SetBereich, then SetPosition.
  void SetBereichAndPosition(int64_t bereich, int64_t position);

  // Values per second; 0 makes the slider text a percentage.
  void SetSampleRate(int32_t rate) { sampleRate_ = rate; }
  int32_t GetSampleRate() const { return sampleRate_; }

  void SetColorBalken(TColor color);
  TColor GetColorBalken() const { return colorBalken_; }
  // Heights of the strips below the slider, each clamped to 0..height - 8.
  void SetHoehe_Overview(int height);
  int GetHoehe_Overview() const { return hoeheOverview_; }
  void SetHoehe_ZeitLeiste(int height);
  int GetHoehe_ZeitLeiste() const { return hoeheZeitLeiste_; }

  // Mouse handling on or off.
  void SetActive(bool active) { active_ = active; }
  bool GetActive() const { return active_; }
  // Changes are pushed into an attached wave view while set.
  void SetAktualisiere_WaveView(bool update) { aktualisiereWaveView_ = update; }
  bool GetAktualisiere_WaveView() const { return aktualisiereWaveView_; }

  // Attaches a waveform view (a widget implementing IScrollZoomWaveView) and takes its range
  // and view without events; nullptr detaches; any other widget is ignored. The bar detaches
  // by itself when the view is destroyed.
  virtual void SetWaveViewControl(QWidget* control);
  QWidget* GetWaveViewControl() const { return waveViewWidget_; }

  // ---- Mapping (W is the client width) ----
  // The bar pixel of a value (slider and overview strip): nearest(v / (Max - Min) * W),
  // clamped to -W..2W; 0 while Bereich <= 0.
  int ValueToBarPixel(int64_t value) const;
  // The inverse: nearest(x / W * (Max - Min)).
  int64_t BarPixelToValue(int x) const;
  // The x of a value inside the visible part: 0 left of it, W right of it.
  int ValueToViewPixel(int64_t value) const;

  // The slider as the paint draws it: at least 4 pixels wide, ending at W at the right edge.
  TSliderRect SliderRect() const;
  int ClientWidth() const;
  int ClientHeight() const;

  // ---- Hover ----
  // Called from the owners' idle updates: disabled, normal (cursor off the slider strip and
  // no drag), hot, or pressed (a button down). Repaints on a change.
  void UpdateHotState();
  uint8_t GetHotState() const { return hotState_; }

  // ---- Slider text and mouse state (read by owners and tests) ----
  std::string GetSliderText() const { return sliderText_; }
  std::string GetHint() const { return hint_; }
  uint8_t GetDragMode() const { return dragMode_; }
  bool IsDragging() const { return dragging_; }
  // The bar holds the mouse for a drag.
  bool HasCapture() const { return captured_; }

  // Paints what is pending now and fires the deferred events at once.
  void RepaintNow();

  // ---- Events ----
  // Min and Max changes fire inside their setters.
  TValueChangedEvent OnMinChanged;
  TValueChangedEvent OnMaxChanged;
  // Deferred: the setters only mark them; they fire from the event loop right after the next
  // paint (or at once from RepaintNow), in the order OnBereichChanged, OnPositionChanged,
  // OnUpdateEvent, each once however many changes came before (fromValue is the value before
  // the last change). A bar that is not shown does not paint, so its events wait.
  TValueChangedEvent OnBereichChanged;
  TValueChangedEvent OnPositionChanged;
  TNotifyEvent OnUpdateEvent;

 protected:
  // Pushes the bar's state into the attached wave view.
  virtual void UpdateWaveView();
  // The mouse handler: presses and releases arrive here as moves with the buttons held after
  // them. pos is in client coordinates.
  virtual void HandleMouseMove(QPoint pos);
  // Paints the slider strip (client coordinates, clip in client coordinates).
  virtual void PaintBar(QPainter& painter, const QRect& clip);

  // Moves the mouse cursor to client x (keeping its screen y), makes it the reference x and
  // drops the move that the jump causes.
  void SetCursorX(int x);
  // Scrolls by bar pixels (absolute scrolling); answers d when the position changed, else 0.
  int ScrollByBarPixels(int d);
  // Scrolls by pixels of the visible part (relative scrolling); answers d or 0.
  int ScrollByViewPixels(int d);
  void SetSliderLeft(int x);
  void SetSliderRight(int x, int64_t minBereich);
  void SetSliderLeftKeepRight(int x);
  void SetHotState(uint8_t state);
  void SetHint(const std::string& hint);
  void FirePendingEvents();
  QPoint ToClient(QPoint widgetPos) const;
  IScrollZoomWaveView* WaveView() const;
  // Reads Min 0, Max and Bereich back from the wave view after it scrolled.
  void RereadWaveView();

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

  bool showHints_ = false;
  int referenceX_ = 0;
  int previousX_ = 0;
  int grabOffset_ = 0;
  uint8_t dragMode_ = dmNone;
  bool dragging_ = false;
  bool captured_ = false;

 private:
  void BuildSliderText();
  // True when the move is the one caused by the last cursor jump (it is then dropped).
  bool IsJumpEcho(QPoint globalPos);

  int64_t min_ = 0;
  int64_t max_ = 100;
  int64_t position_ = 0;
  int64_t bereich_ = 100;
  int64_t oldPosition_ = 0;
  int64_t oldBereich_ = 100;
  bool positionPending_ = false;
  bool bereichPending_ = false;
  bool updatePending_ = false;
  bool flushQueued_ = false;
  int32_t sampleRate_ = 0;
  TColor colorBalken_;
  int hoeheOverview_ = 0;
  int hoeheZeitLeiste_ = 0;
  bool active_ = true;
  bool aktualisiereWaveView_ = true;
  uint8_t hotState_ = hsNormal;
  std::string sliderText_;
  int sliderTextWidth_ = 0;
  int sliderTextFormat_ = 0;  // the time format the slider text was built with
  std::string hint_;
  bool inMouseHandler_ = false;
  // Cursor jumps whose move events have not arrived yet, oldest first.
  std::vector<QPoint> jumpTargets_;
  int jumpEchoBudget_ = 0;
  QPointer<QWidget> waveViewWidget_;
  IScrollZoomWaveView* waveView_ = nullptr;
  QMetaObject::Connection waveViewLink_;
};

// Colours as the bars and the timeline use them (0xRRGGBB).
inline constexpr TColor kSZColorBlack = 0x000000;
inline constexpr TColor kSZColorWhite = 0xFFFFFF;
inline constexpr TColor kSZColorGray = 0x808080;
inline constexpr TColor kSZColorTeal = 0x008080;
