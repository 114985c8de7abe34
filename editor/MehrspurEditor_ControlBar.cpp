/*
 * Lays out child widgets in rows of fixed height and lets the mouse drag them by a strip drawn to
 * their left. Each entry in bands_ keeps a wished Left and Row, while the widget's geometry holds
 * the result. Relayout closes empty rows first, because LayoutRow turns Row into the y position,
 * and then lays out row after row. An entry outlives its widget, so the QPointer is tested before
 * the widget is used.
 */
#include "editor/MehrspurEditor_ControlBar.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

TMehrspurEditorControlBar::TMehrspurEditorControlBar(QWidget* parent) : QWidget(parent) {
  setObjectName("ControlBar_Oben");
  setMinimumHeight(kRowHeight + 2);
}

void TMehrspurEditorControlBar::AddBand(QWidget* band) {
  if (!band || Find(band)) return;
  band->setParent(this);
  band->installEventFilter(this);
  TBand entry;
  entry.Widget = band;
  entry.Row = 0;
  entry.Left = BandsRight() + kGrabberWidth;
  bands_.push_back(entry);
  Relayout();
}

TMehrspurEditorControlBar::TBand* TMehrspurEditorControlBar::Find(QWidget* band) {
  for (TBand& b : bands_)
    if (b.Widget == band) return &b;
  return nullptr;
}

const TMehrspurEditorControlBar::TBand* TMehrspurEditorControlBar::Find(QWidget* band) const {
  for (const TBand& b : bands_)
    if (b.Widget == band) return &b;
  return nullptr;
}

void TMehrspurEditorControlBar::PlaceBand(QWidget* band, int left, int top) {
  TBand* entry = Find(band);
  if (!entry) return;
  entry->Left = std::max(kGrabberWidth, left);
  // Rounds to the nearest row: tops 15 to 42 give row 1, so a laid-out top of 29 maps back to row
  // 1. Negative results become row 0.
  entry->Row = std::max(0, (top + kRowHeight / 2 - 1) / kRowHeight);
  Relayout();
}

void TMehrspurEditorControlBar::SetBandWidth(QWidget* band, int width) {
  if (TBand* entry = Find(band)) {
    entry->Width = std::max(0, width);
    LayoutRow(entry->Row);
  }
}

// A width set by SetBandWidth wins; otherwise the size hint is capped at the maximum width and
// raised to at least 8, so a widget without a valid hint (-1) still gets 8 pixels.
int TMehrspurEditorControlBar::NaturalWidth(const TBand& band) const {
  if (band.Width > 0) return band.Width;
  int width = band.Widget->sizeHint().width();
  if (band.Widget->maximumWidth() < width) width = band.Widget->maximumWidth();
  return std::max(width, 8);
}

void TMehrspurEditorControlBar::PackBandLeft(QWidget* band) {
  TBand* entry = Find(band);
  if (!entry || !entry->Widget) return;
  // The right edge of the nearest visible band left of it in the row.
  int limit = 0;
  // Compares the places as laid out, not the wished ones, because a band may have been pushed
  // right of its Left. A neighbour at 9 with width 100 gives limit 110 and Left 119, the closest
  // spot LayoutRow allows.
  for (const TBand& other : bands_) {
    if (&other == entry || !other.Widget || other.Widget->isHidden() || other.Row != entry->Row) continue;
    const int otherLeft = other.Widget->x();
    if (otherLeft < entry->Widget->x()) limit = std::max(limit, otherLeft + other.Widget->width() + 1);
  }
  entry->Left = limit + kGrabberWidth;
  LayoutRow(entry->Row);
}

int TMehrspurEditorControlBar::BandLeft(QWidget* band) const {
  const TBand* entry = Find(band);
  return entry && entry->Widget ? entry->Widget->x() : 0;
}

int TMehrspurEditorControlBar::BandTop(QWidget* band) const {
  const TBand* entry = Find(band);
  return entry && entry->Widget ? entry->Widget->y() : 0;
}

int TMehrspurEditorControlBar::BandsRight() const {
  int right = 0;
  for (const TBand& b : bands_)
    if (b.Widget && !b.Widget->isHidden()) right = std::max(right, b.Widget->x() + b.Widget->width());
  return right;
}

int TMehrspurEditorControlBar::BandsBottom() const {
  int bottom = 0;
  for (const TBand& b : bands_)
    if (b.Widget && !b.Widget->isHidden()) bottom = std::max(bottom, b.Widget->y() + b.Widget->height());
  return bottom;
}

void TMehrspurEditorControlBar::LayoutRow(int row) {
  if (inLayout_) return;
  // setGeometry can cause events that come back through eventFilter; the flag keeps them from
  // starting a second pass inside this one.
  inLayout_ = true;
  std::vector<TBand*> inRow;
  for (TBand& b : bands_)
    if (b.Widget && b.Row == row && !b.Widget->isHidden()) inRow.push_back(&b);
  std::stable_sort(inRow.begin(), inRow.end(), [](const TBand* a, const TBand* b) { return a->Left < b->Left; });
  int x = 0;
  std::vector<std::pair<const QWidget*, QRect>> placed;
  for (TBand* b : inRow) {
    // The pushed position is not written back to Left, so a band returns to its wished place once
    // its neighbour shrinks or hides.
    const int left = std::max(b->Left, x + kGrabberWidth);
    const int width = NaturalWidth(*b);
    b->Widget->setGeometry(left, row * kRowHeight + 1, width, kBandHeight);
    placed.emplace_back(b->Widget, b->Widget->geometry());
    x = left + width + 1;
  }
  inLayout_ = false;
  // The grabbers are drawn beside the bands: the row is drawn again only when a band
  // moved, came or went, not on every idle relayout.
  if (placed_[row] == placed) return;
  placed_[row] = std::move(placed);
  update();
}

void TMehrspurEditorControlBar::CompactRows() {
  std::vector<int> used;
  for (const TBand& b : bands_)
    if (b.Widget && !b.Widget->isHidden()) used.push_back(b.Row);
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  for (TBand& b : bands_) {
    if (!b.Widget || b.Widget->isHidden()) continue;
    // The index in the sorted list is the new row: with rows 0, 2 and 5 in use, 5 becomes 2.
    const int row = static_cast<int>(std::lower_bound(used.begin(), used.end(), b.Row) - used.begin());
    if (row != b.Row) {
      // Forgets the old row's record, so that a later layout under that number cannot match stale
      // places and skip the repaint.
      placed_.erase(b.Row);
      b.Row = row;
    }
  }
}

void TMehrspurEditorControlBar::Relayout() {
  CompactRows();
  int rows = 0;
  for (const TBand& b : bands_) rows = std::max(rows, b.Row + 1);
  for (int r = 0; r < rows; ++r) LayoutRow(r);
}

// childAt gives the deepest child; the climb then passes disabled ones, so a disabled button
// directly on an enabled band yields the band.
QWidget* TMehrspurEditorControlBar::ControlAt(QPoint point) const {
  QWidget* child = childAt(point);
  while (child && child != this) {
    if (child->isEnabled() && child->isVisible()) return child;
    child = child->parentWidget();
  }
  return nullptr;
}

void TMehrspurEditorControlBar::SetBackgroundPicture(const QImage& picture) {
  background_ = picture;
  if (isVisible()) update();
}

QWidget* TMehrspurEditorControlBar::GrabberAt(QPoint point) const {
  for (const TBand& b : bands_) {
    if (!b.Widget || b.Widget->isHidden()) continue;
    const QRect grabber(b.Widget->x() - kGrabberWidth, b.Widget->y(), kGrabberWidth, b.Widget->height());
    if (grabber.contains(point)) return b.Widget;
  }
  return nullptr;
}

void TMehrspurEditorControlBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!background_.isNull()) {
    for (int y = 0; y < height(); y += background_.height())
      for (int x = 0; x < width(); x += background_.width()) painter.drawImage(x, y, background_);
  } else {
    painter.fillRect(rect(), palette().window());
  }
  // Every band shows its grabber alone: two dotted lines left of it.
  painter.setPen(palette().color(QPalette::Mid));
  for (const TBand& b : bands_) {
    if (!b.Widget || b.Widget->isHidden()) continue;
    const int x = b.Widget->x() - kGrabberWidth + 3;
    for (int y = b.Widget->y() + 3; y < b.Widget->y() + b.Widget->height() - 3; y += 2) {
      painter.drawPoint(x, y);
      painter.drawPoint(x + 2, y);
    }
  }
}

void TMehrspurEditorControlBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (QWidget* band = GrabberAt(event->position().toPoint())) {
      dragged_ = band;
      // The offset is negative, -9 to -1, since the grabber lies left of the band; subtracting it
      // during the drag keeps the grip under the pointer.
      dragOffset_ = event->position().toPoint().x() - band->x();
    }
  }
  if (OnMouseDown) OnMouseDown(event->buttons());
  event->accept();
}

void TMehrspurEditorControlBar::mouseMoveEvent(QMouseEvent* event) {
  if (!dragged_) return;
  const QPoint p = event->position().toPoint();
  // Taking off half a row offsets the rounding in PlaceBand, so the band goes to the row under the
  // pointer, y 29 to 56 being row 1, before empty rows close up.
  PlaceBand(dragged_, p.x() - dragOffset_, p.y() - kRowHeight / 2);
}

void TMehrspurEditorControlBar::mouseReleaseEvent(QMouseEvent* event) {
  if (dragged_ && event->button() == Qt::LeftButton) {
    dragged_ = nullptr;
    Relayout();
    // Called after the last layout, so BandLeft and BandTop already give the final place.
    if (OnBandMove) OnBandMove();
  }
  if (OnMouseUp) OnMouseUp(event->button());
  event->accept();
}

bool TMehrspurEditorControlBar::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
      // A band that comes or goes may leave a row empty or come back on one far below
      // (hidden bands keep the row they were parked on): the rows close up.
      if (auto* w = qobject_cast<QWidget*>(watched); w && Find(w) && !inLayout_) Relayout();
      break;
    case QEvent::LayoutRequest:
      if (auto* w = qobject_cast<QWidget*>(watched); w && Find(w) && !inLayout_) {
        // The band's size hint may have changed but not its row, so laying out this one row is
        // enough.
        LayoutRow(Find(w)->Row);
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}
