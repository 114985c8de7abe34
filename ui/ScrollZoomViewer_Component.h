#pragma once
// A ready-made viewer for data over a 64-bit horizontal axis: a scroll and zoom bar with
// ruler on top, a content area holding the data panel, and a vertical window bar at the
// right that zooms the data panel's height. The data panel keeps no axis state: it asks the
// bar, maps values to pixels through it, repaints when the range or zoom changes and scrolls
// its pixels when only the position changes. Subclasses only draw.
#include <QPointer>
#include <QWidget>
#include <cstdint>

#include "ui/ScrollZoomBereichBar.h"
#include "ui/VerticalWindowBar.h"

class QFrame;
class QPainter;
class TScrollZoomViewerPanel;

class TScrollZoomViewerComponent : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTopPanelHeight = 32;
  static constexpr int kCornerWidth = 15;
  static constexpr TColor kColorBereich = 0xFF00FF;

  // owner becomes the parent.
  explicit TScrollZoomViewerComponent(QWidget* owner = nullptr);

  // The panel goes into the content area at (0, 0), as wide as it; nullptr clears. The
  // vertical bar moves and sizes it.
  void SetDataPanel(TScrollZoomViewerPanel* panel);
  TScrollZoomViewerPanel* GetDataPanel() const { return dataPanel_; }

  // The unit of the bar's texts and ruler (values per second).
  int32_t GetSampleRate() const { return bar_->GetSampleRate(); }
  void SetSampleRate(int32_t rate) { bar_->SetSampleRate(rate); }

  TScrollZoomBereichBar* Bar() const { return bar_; }
  TVerticalWindowBar* VerticalBar() const { return verticalBar_; }
  // The area the data panel lives in (its parent).
  QWidget* ContentPanel() const { return content_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ContentResized();
  void WindowHeightChanged(int newHeight);

  QWidget* topPanel_ = nullptr;
  QWidget* cornerPanel_ = nullptr;
  TScrollZoomBereichBar* bar_ = nullptr;
  QFrame* contentFrame_ = nullptr;
  QWidget* content_ = nullptr;
  TVerticalWindowBar* verticalBar_ = nullptr;
  QPointer<TScrollZoomViewerPanel> dataPanel_;
};

class TScrollZoomViewerPanel : public QWidget {
  Q_OBJECT

 public:
  // owner must be a TScrollZoomViewerComponent; with any other owner a message box says so
  // and the panel works without a bar (its getters answer 0, its setters do nothing).
  explicit TScrollZoomViewerPanel(QWidget* owner);

  // ---- Accessors of the owner's bar ----
  virtual void SetMin(int64_t value);
  virtual int64_t GetMin() const;
  virtual void SetMax(int64_t value);
  virtual int64_t GetMax() const;
  virtual void SetBereich(int64_t value);  // visible length
  virtual int64_t GetBereich() const;
  virtual void SetPosition(int64_t value);  // left edge of the visible part
  virtual int64_t GetPosition() const;
  // Repaints a 6-pixel column at the old place and a 2-pixel column at the new one at once.
  virtual void SetLocator(int64_t value);
  virtual int64_t GetLocator() const;
  // Invalidate only the strip between the old and the new place (3 pixels wider each side).
  virtual void SetAreaStart(int64_t value);
  virtual int64_t GetAreaStart() const;
  virtual void SetAreaStop(int64_t value);
  virtual int64_t GetAreaStop() const;

  // ---- Mapping (W and H: the client size) ----
  // nearest(Position + Bereich x X / W); 0 while W <= 0.
  int64_t ValueAtX(int x) const;
  // nearest(W x f) with f = (value - Position) / Bereich clamped to -1..2; all 64 bits of
  // the value count. 0 while Bereich <= 0.
  int XOfValue(int64_t value) const;
  // nearest(H - H x F): fraction 1 at the top, 0 at the bottom.
  int YOfFraction(double fraction) const;
  // (H - Y) / H; 0 while H <= 0.
  double FractionAtY(int y) const;

  TScrollZoomViewerComponent* Viewer() const { return viewer_; }

 protected:
  // The three paint layers, in this order; clip is the part being painted.
  virtual void PaintBackground(QPainter& canvas, const QRect& clip);  // fills with the panel colour
  virtual void PaintData(QPainter& canvas, const QRect& clip);        // empty here
  virtual void PaintOverlay(QPainter& canvas, const QRect& clip);     // empty here

  void paintEvent(QPaintEvent* event) override;

 private:
  TScrollZoomBereichBar* BarOrNull() const;
  void InvalidateStrip(int64_t oldValue, int64_t newValue);

  TScrollZoomViewerComponent* viewer_ = nullptr;
};
