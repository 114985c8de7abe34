/*
 * Builds a viewer from a ruler bar, a framed content area and a vertical bar, and gives data
 * panels their link to the ruler bar. Width and height reach the panel by separate paths: a resize
 * of the content area, seen through the event filter, sets the width, while the vertical bar's
 * callback sets the height. A panel takes its viewer from its constructor argument and is then
 * handed to SetDataPanel, which moves it into the content area. Its setters forward to the ruler
 * bar, and the bar's callbacks bring the repaint or the pixel scroll back to the panel.
 */
#include "ui/ScrollZoomViewer_Component.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

#include "foundation/UserDialogs.h"

// ---- TScrollZoomViewerComponent ----

TScrollZoomViewerComponent::TScrollZoomViewerComponent(QWidget* owner) : QWidget(owner) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  topPanel_ = new QWidget(this);
  topPanel_->setFixedHeight(kTopPanelHeight);
  auto* topLayout = new QHBoxLayout(topPanel_);
  topLayout->setContentsMargins(0, 0, 0, 0);
  topLayout->setSpacing(0);
  cornerPanel_ = new QWidget(topPanel_);
  cornerPanel_->setFixedWidth(kCornerWidth);
  bar_ = new TScrollZoomBereichBar(topPanel_);
  bar_->setFixedHeight(kTopPanelHeight);
  bar_->SetColorBereich(kColorBereich);
  // The stretch of 1 gives the bar whatever width the fixed corner leaves over.
  topLayout->addWidget(bar_, 1);
  topLayout->addWidget(cornerPanel_);
  layout->addWidget(topPanel_);

  auto* lower = new QHBoxLayout;
  lower->setContentsMargins(0, 0, 0, 0);
  lower->setSpacing(0);
  contentFrame_ = new QFrame(this);
  contentFrame_->setFrameStyle(QFrame::Box | QFrame::Plain);
  contentFrame_->setLineWidth(1);
  auto* frameLayout = new QVBoxLayout(contentFrame_);
  frameLayout->setContentsMargins(0, 0, 0, 0);
  content_ = new QWidget(contentFrame_);
  frameLayout->addWidget(content_);
  // content_ is a plain QWidget, so its resizes are observed from here instead of in an override.
  content_->installEventFilter(this);
  verticalBar_ = new TVerticalWindowBar(this);
  // SetWindowHeight calls this before its own resize, so while OnChangeHeight is unset the bar's
  // resize that follows finds the panel already at that height.
  verticalBar_->OnWindowHeightChanged = [this](TVerticalWindowBar*, int height) {
    WindowHeightChanged(height);
  };
  lower->addWidget(contentFrame_, 1);
  lower->addWidget(verticalBar_);
  layout->addLayout(lower, 1);
}

void TScrollZoomViewerComponent::SetDataPanel(TScrollZoomViewerPanel* panel) {
  dataPanel_ = panel;
  if (panel) {
    // The panel becomes content_'s child and is deleted with it. Its viewer_ came from the
    // constructor argument, so the new parent does not cut the link to the bar.
    panel->setParent(content_);
    panel->setGeometry(0, 0, content_->width(), content_->height());
    // setParent hides a widget, so without this call the panel would stay invisible.
    panel->show();
  }
  verticalBar_->SetControlWindow(panel);
}

bool TScrollZoomViewerComponent::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content_ && event->type() == QEvent::Resize) ContentResized();
  // The base class returns false, so content_ still gets the resize event itself.
  return QWidget::eventFilter(watched, event);
}

// The height is left alone because the vertical bar reacts to its own resize.
void TScrollZoomViewerComponent::ContentResized() {
  // The horizontal axis always fits the width; the vertical bar zooms the height.
  if (dataPanel_) dataPanel_->resize(content_->width(), dataPanel_->height());
}

void TScrollZoomViewerComponent::WindowHeightChanged(int newHeight) {
  if (dataPanel_) dataPanel_->resize(dataPanel_->width(), newHeight);
}

// ---- TScrollZoomViewerPanel ----

TScrollZoomViewerPanel::TScrollZoomViewerPanel(QWidget* owner)
    : QWidget(owner), viewer_(dynamic_cast<TScrollZoomViewerComponent*>(owner)) {
  // Qt does not erase the area before painting, so PaintBackground, or an override of it, has to
  // cover the whole clip.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The cast gives null for a null owner as well as for one of another type.
  if (!viewer_) {
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut(
        "Owner of TScrollZoomViewerPanel must be of type TScrollZoomViewerComponent",
        "ScrollZoomViewerComponent Create failed", 20000, MB_OK);
    return;
  }
  TScrollZoomBereichBar* bar = viewer_->Bar();
  // Each assignment replaces the handler set before, so the panel built last on a viewer is the
  // one that hears the bar.
  bar->OnMinChanged = [this](TScrollZoomBar*, int64_t, int64_t) { update(); };
  bar->OnMaxChanged = [this](TScrollZoomBar*, int64_t, int64_t) { update(); };
  bar->OnBereichChanged = [this](TScrollZoomBar*, int64_t, int64_t) { update(); };
  // Only the strip that the scroll uncovers repaints.
  bar->OnPositionChanged = [this](TScrollZoomBar*, int64_t from, int64_t to) {
    // At width 1000 and Bereich 5000, a move from 0 to 1000 gives -200, and the picture shifts 200
    // pixels to the left. For a far jump XOfValue clamps its results, but the difference is still
    // at least one full width, so the whole panel repaints.
    const int dx = XOfValue(from) - XOfValue(to);
    if (dx != 0) scroll(dx, 0);
  };
}

// The accessors below go through this null check, which is what lets a panel without a viewer
// answer 0 and ignore sets.
TScrollZoomBereichBar* TScrollZoomViewerPanel::BarOrNull() const {
  return viewer_ ? viewer_->Bar() : nullptr;
}

// Nothing is repainted here; the bar's callbacks wired in the constructor do that.
void TScrollZoomViewerPanel::SetMin(int64_t value) {
  if (auto* bar = BarOrNull()) bar->SetMin(value);
}
int64_t TScrollZoomViewerPanel::GetMin() const {
  auto* bar = BarOrNull();
  return bar ? bar->GetMin() : 0;
}
void TScrollZoomViewerPanel::SetMax(int64_t value) {
  if (auto* bar = BarOrNull()) bar->SetMax(value);
}
int64_t TScrollZoomViewerPanel::GetMax() const {
  auto* bar = BarOrNull();
  return bar ? bar->GetMax() : 0;
}
void TScrollZoomViewerPanel::SetBereich(int64_t value) {
  if (auto* bar = BarOrNull()) bar->SetBereich(value);
}
int64_t TScrollZoomViewerPanel::GetBereich() const {
  auto* bar = BarOrNull();
  return bar ? bar->GetBereich() : 0;
}
void TScrollZoomViewerPanel::SetPosition(int64_t value) {
  if (auto* bar = BarOrNull()) bar->SetPosition(value);
}
int64_t TScrollZoomViewerPanel::GetPosition() const {
  auto* bar = BarOrNull();
  return bar ? bar->GetPosition() : 0;
}
int64_t TScrollZoomViewerPanel::GetLocator() const {
  auto* bar = BarOrNull();
  return bar ? bar->GetLocator() : 0;
}
int64_t TScrollZoomViewerPanel::GetAreaStart() const {
  auto* bar = BarOrNull();
  return bar ? bar->GetAreaStart() : 0;
}
int64_t TScrollZoomViewerPanel::GetAreaStop() const {
  auto* bar = BarOrNull();
  return bar ? bar->GetAreaStop() : 0;
}

void TScrollZoomViewerPanel::SetLocator(int64_t value) {
  TScrollZoomBereichBar* bar = BarOrNull();
  if (!bar || value == bar->GetLocator()) return;
  const int h = height();
  // The old column has to be computed before the bar takes the new value.
  const int x0 = XOfValue(bar->GetLocator());
  bar->SetLocator(value);
  // With x0 at 100 this covers pixels 97 to 102. The bar already holds the new locator, so the old
  // mark is painted over.
  repaint(QRect(x0 - 3, 0, 6, h));
  // The value is read back so that the column matches what the bar holds after the set.
  const int x1 = XOfValue(bar->GetLocator());
  repaint(QRect(x1 - 1, 0, 2, h));
}

void TScrollZoomViewerPanel::InvalidateStrip(int64_t oldValue, int64_t newValue) {
  const int a = XOfValue(oldValue);
  const int b = XOfValue(newValue);
  // Pixels 100 and 140 on a panel 800 wide give the strip 97 to 143. When both places lie beyond
  // the same side, both limits clamp to the same edge and nothing is invalidated.
  const int left = std::clamp(std::min(a, b) - 3, 0, width());
  const int right = std::clamp(std::max(a, b) + 3, 0, width());
  if (right > left) update(QRect(left, 0, right - left, height()));
}

void TScrollZoomViewerPanel::SetAreaStart(int64_t value) {
  TScrollZoomBereichBar* bar = BarOrNull();
  if (!bar || value == bar->GetAreaStart()) return;
  // The bar keeps no old value for the strip, so it is saved before the set.
  const int64_t old = bar->GetAreaStart();
  bar->SetAreaStart(value);
  InvalidateStrip(old, bar->GetAreaStart());
}

void TScrollZoomViewerPanel::SetAreaStop(int64_t value) {
  TScrollZoomBereichBar* bar = BarOrNull();
  if (!bar || value == bar->GetAreaStop()) return;
  const int64_t old = bar->GetAreaStop();
  bar->SetAreaStop(value);
  InvalidateStrip(old, bar->GetAreaStop());
}

// ---- Mapping ----

int64_t TScrollZoomViewerPanel::ValueAtX(int x) const {
  const int w = width();
  if (w <= 0) return 0;
  return RoundToInt64(static_cast<long double>(GetPosition()) +
                      static_cast<long double>(GetBereich()) * (static_cast<long double>(x) / w));
}

int TScrollZoomViewerPanel::XOfValue(int64_t value) const {
  const int64_t bereich = GetBereich();
  if (bereich <= 0) return 0;
  // In extended precision: the difference of two 64-bit values may not fit 64 bits.
  long double f = (static_cast<long double>(value) - static_cast<long double>(GetPosition())) / bereich;
  // With width 800, Position 1000 and Bereich 4000, value 3000 gives 0.5 and pixel 400, while
  // 100000 gives 24.75, is cut to 2 and lands on 1600. Far values thus stay outside the panel
  // without overflowing the 32-bit result.
  f = std::clamp(f, -1.0L, 2.0L);
  return RoundToInt32(width() * f);
}

int TScrollZoomViewerPanel::YOfFraction(double fraction) const {
  const int h = height();
  return RoundToInt32(static_cast<long double>(h) - static_cast<long double>(h) * fraction);
}

// Inverse of YOfFraction up to rounding: at height 200, y 50 gives 0.75. A y outside the panel
// gives a fraction outside 0 to 1.
double TScrollZoomViewerPanel::FractionAtY(int y) const {
  const int h = height();
  if (h <= 0) return 0;
  return static_cast<double>(h - y) / h;
}

// ---- Painting ----

void TScrollZoomViewerPanel::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect clip = event->rect();
  // The background fills the clip and would wipe out the other layers if it came later.
  PaintBackground(painter, clip);
  PaintData(painter, clip);
  PaintOverlay(painter, clip);
}

void TScrollZoomViewerPanel::PaintBackground(QPainter& canvas, const QRect& clip) {
  canvas.fillRect(clip, palette().color(QPalette::Window));
}

void TScrollZoomViewerPanel::PaintData(QPainter&, const QRect&) {}

void TScrollZoomViewerPanel::PaintOverlay(QPainter&, const QRect&) {}
