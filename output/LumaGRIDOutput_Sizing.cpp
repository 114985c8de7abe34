/*
 * Computes window rectangles for aspect keeping without touching a window. The sizing step clips
 * the proposal, derives one dimension from the other and shifts the result along the derived axis.
 * The edge resize first moves the dragged edges, then applies the ratio to the outer bounds and
 * shifts both axes into the fit rectangle.
 */
#include "output/LumaGRIDOutput_Sizing.h"

#include <cmath>

namespace {

int Round(double v) { return static_cast<int>(std::lround(v)); }

// Shifts without resizing so that the rectangle lies inside the area where it fits.
QRect ShiftVerticallyInto(QRect r, const QRect& area) {
  // The top is tested last, so a rectangle taller than the area ends flush with its top and hangs
  // out below.
  if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
  if (r.top() < area.top()) r.moveTop(area.top());
  return r;
}
QRect ShiftHorizontallyInto(QRect r, const QRect& area) {
  if (r.right() > area.right()) r.moveRight(area.right());
  if (r.left() < area.left()) r.moveLeft(area.left());
  return r;
}

// Growing to the left keeps the right edge: left 10 and width 100 made 80 gives left 30.
void ApplyWidth(QRect& r, int width, bool toRight) {
  if (toRight)
    r.setWidth(width);
  else
    r.setLeft(r.left() + r.width() - width);
}
void ApplyHeight(QRect& r, int height, bool toBottom) {
  if (toBottom)
    r.setHeight(height);
  else
    r.setTop(r.top() + r.height() - height);
}

}  // namespace

double SafeOutputAspect(double aspect) { return std::isfinite(aspect) && aspect > 0 ? aspect : 1.0; }

QRect AspectSizingRect(QRect r, const QRect& w, TOutputSizingEdges edges, QPoint p, double aspect, int bw, int bh) {
  const double a = SafeOutputAspect(aspect);
  if (r.intersects(w)) r = r.intersected(w);
  const QPoint c = r.center();
  if (edges.Horizontal()) {
    // With borders 16 and 40 at aspect 2.0, a width of 816 gives 800 / 2 + 40 = 440. In a work
    // area only 400 high the width becomes 2 * 360 + 16 = 736 instead.
    int h = Round((r.width() - bw) / a + bh);
    if (w.height() < h) {
      ApplyWidth(r, Round(a * (w.height() - bh) + bw), p.x() >= c.x());
      h = w.height();
    }
    ApplyHeight(r, h, p.y() >= c.y());
    r = ShiftVerticallyInto(r, w);
  } else if (edges.Top || edges.Bottom) {
    int width = Round(a * (r.height() - bh) + bw);
    if (w.width() < width) {
      ApplyHeight(r, Round((w.width() - bw) / a + bh), p.y() >= c.y());
      width = w.width();
    }
    ApplyWidth(r, width, p.x() >= c.x());
    r = ShiftHorizontallyInto(r, w);
  }
  return r;
}

TOutputSizingEdges ResizedEdges(const QRect& before, const QRect& after) {
  TOutputSizingEdges edges;
  if (after.width() != before.width()) {
    edges.Left = after.left() != before.left();
    edges.Right = after.right() != before.right();
    if (edges.Left && edges.Right) edges.Left = edges.Right = false;  // no drag: the periodic correction's
  }
  if (after.height() != before.height()) {
    edges.Top = after.top() != before.top();
    edges.Bottom = after.bottom() != before.bottom();
    if (edges.Top && edges.Bottom) edges.Top = edges.Bottom = false;
  }
  return edges;
}

QRect AspectCorrectedBounds(const QRect& bounds, const QSize& client, int workAreaHeight, double aspect, int bw,
                            int bh) {
  const double a = SafeOutputAspect(aspect);
  // Rounding to whole pixels can leave a difference of one, which counts as fitting: a client 1000
  // wide at 1.5 accepts heights from 666 to 668.
  if (std::abs(Round(client.width() / a) - client.height()) <= 1) return bounds;
  QRect r = bounds;
  int height = Round((bounds.width() - bw) / a + bh);
  if (height > workAreaHeight) {
    height = workAreaHeight;
    r.setWidth(Round(a * height));
  }
  r.setHeight(height);
  return r;
}

QRect EdgeResizedBounds(const QRect& bounds, TOutputSizingEdges edges, QPoint delta, QPoint cursor, bool keepAspect,
                        double aspect, const QRect& fit) {
  QRect r = bounds;
  if (edges.Left) r.setLeft(r.left() + delta.x());
  if (edges.Right) r.setRight(r.right() + delta.x());
  if (edges.Top) r.setTop(r.top() + delta.y());
  if (edges.Bottom) r.setBottom(r.bottom() + delta.y());
  if (keepAspect) {
    const double a = SafeOutputAspect(aspect);
    const QPoint c = r.center();
    if (edges.Horizontal())
      ApplyHeight(r, Round(r.width() / a), cursor.y() >= c.y());
    else if (edges.Top || edges.Bottom)
      ApplyWidth(r, Round(a * r.height()), cursor.x() >= c.x());
  }
  return ShiftHorizontallyInto(ShiftVerticallyInto(r, fit), fit);
}
