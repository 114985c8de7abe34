// The run's plots: each a panel with its time axis, the expected curves as grey lines
// under the measured points, and the moment ".STOP" went as a dashed line.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "MainRoad.h"

namespace mainroad {

namespace {

// The plot area inside a panel is what the margins leave: 1100 - 70 - 20 = 1010 wide and 300 - 34
// - 40 = 226 high. The title and legend sit in the top margin, the tick labels and axis caption in
// the bottom one.
constexpr int kWidth = 1100, kPanelHeight = 300, kLeft = 70, kRight = 20, kTop = 34, kBottom = 40;
const QColor kMeasuredColors[] = {QColor(0, 90, 200), QColor(220, 110, 0), QColor(0, 150, 70), QColor(170, 0, 150)};

// An expected curve in a pale tone of its measured series' colour, wide, under the points.
QColor ExpectedColor(size_t k) {
  // Both colour lookups wrap at four, so expected series k shares its hue with measured series k;
  // the two lists are paired by position. Mixing one part colour with two parts 230 turns (0, 90,
  // 200) into (153, 183, 220).
  const QColor c = kMeasuredColors[k % 4];
  return QColor((c.red() + 2 * 230) / 3, (c.green() + 2 * 230) / 3, (c.blue() + 2 * 230) / 3);
}

// Rounds span / ticks up to 1, 2, 5 or 10 times a power of ten. A span of 40 with 10 ticks gives
// raw 4 and magnitude 1, hence a step of 5 and fewer lines than asked for. The span must be
// positive for the logarithm to be usable.
double NiceStep(double span, int ticks) {
  const double raw = span / ticks;
  const double magnitude = std::pow(10, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (raw <= m * magnitude) return m * magnitude;
  return 10 * magnitude;
}

void DrawPanel(QPainter& p, const TPlot& plot, int top) {
  double t0 = 0, t1 = 1, v0 = 0, v1 = 1;
  bool any = false;
  for (const auto* list : {&plot.Measured, &plot.Expected})
    for (const TSeries& s : *list)
      for (const TSeriesPoint& pt : s.Points) {
        // The first point replaces the placeholder range; a panel with no points keeps 0 to 1 on
        // both axes.
        if (!any) t0 = t1 = pt.T, v0 = v1 = pt.Value, any = true;
        t0 = std::min(t0, pt.T), t1 = std::max(t1, pt.T);
        v0 = std::min(v0, pt.Value), v1 = std::max(v1, pt.Value);
      }
  // Keeps the stop line off the right edge: a stop at 12 s after a last point at 11.5 s ends the
  // axis at 12.2.
  if (plot.StopAt >= 0) t1 = std::max(t1, plot.StopAt + 0.2);
  t0 = std::min(t0, 0.0);
  v0 = std::min(v0, 0.0);
  // A series that is zero throughout would leave no height and make y() divide by zero.
  if (v1 <= v0) v1 = v0 + 1;
  v1 += (v1 - v0) * 0.05;
  const QRectF area(kLeft, top + kTop, kWidth - kLeft - kRight, kPanelHeight - kTop - kBottom);
  auto x = [&](double t) { return area.left() + (t - t0) / (t1 - t0) * area.width(); };
  // Qt's y grows downwards, so values are measured up from the bottom edge.
  auto y = [&](double v) { return area.bottom() - (v - v0) / (v1 - v0) * area.height(); };

  p.setPen(Qt::black);
  QFont title = p.font();
  title.setBold(true);
  p.setFont(title);
  p.drawText(QPointF(kLeft, top + 20), QString::fromStdString(plot.Title));
  title.setBold(false);
  p.setFont(title);
  // Grid and axes.
  const double tStep = NiceStep(t1 - t0, 10), vStep = NiceStep(v1 - v0, 5);
  // Starts at the first multiple of the step inside the range, so zero gets a line: t0 = -0.3 with
  // step 0.5 starts at 0.
  for (double t = std::ceil(t0 / tStep) * tStep; t <= t1; t += tStep) {
    p.setPen(QColor(225, 225, 225));
    p.drawLine(QPointF(x(t), area.top()), QPointF(x(t), area.bottom()));
    p.setPen(Qt::black);
    p.drawText(QRectF(x(t) - 30, area.bottom() + 4, 60, 16), Qt::AlignCenter, QString::number(t, 'g', 4));
  }
  for (double v = std::ceil(v0 / vStep) * vStep; v <= v1; v += vStep) {
    p.setPen(QColor(225, 225, 225));
    p.drawLine(QPointF(area.left(), y(v)), QPointF(area.right(), y(v)));
    p.setPen(Qt::black);
    p.drawText(QRectF(0, y(v) - 8, kLeft - 6, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'g', 4));
  }
  p.setBrush(Qt::NoBrush);
  p.drawRect(area);
  p.drawText(QRectF(area.left(), area.bottom() + 20, area.width(), 16), Qt::AlignCenter, "show time (s)");
  p.save();
  p.translate(14, area.center().y());
  p.rotate(-90);
  p.drawText(QRectF(-60, -10, 120, 20), Qt::AlignCenter, QString::fromStdString(plot.YLabel));
  p.restore();

  // Clipping keeps wide strokes and dots out of the labels. It must be lifted before the legend,
  // which is drawn above the area.
  p.setClipRect(area);
  p.setBrush(Qt::NoBrush);
  for (size_t k = 0; k < plot.Expected.size(); ++k) {
    const TSeries& s = plot.Expected[k];
    QPainterPath path;
    for (size_t i = 0; i < s.Points.size(); ++i)
      i == 0 ? path.moveTo(x(s.Points[i].T), y(s.Points[i].Value)) : path.lineTo(x(s.Points[i].T), y(s.Points[i].Value));
    p.setPen(QPen(ExpectedColor(k), 5));
    p.drawPath(path);
  }
  for (size_t k = 0; k < plot.Measured.size(); ++k) {
    p.setPen(Qt::NoPen);
    p.setBrush(kMeasuredColors[k % 4]);
    for (const TSeriesPoint& pt : plot.Measured[k].Points) p.drawEllipse(QPointF(x(pt.T), y(pt.Value)), 1.6, 1.6);
  }
  if (plot.StopAt >= 0) {
    p.setPen(QPen(QColor(200, 0, 0), 1.5, Qt::DashLine));
    p.drawLine(QPointF(x(plot.StopAt), area.top()), QPointF(x(plot.StopAt), area.bottom()));
  }
  p.setBrush(Qt::NoBrush);
  p.setClipping(false);
  // Legend, top right.
  double lx = area.right() - 10;
  // Entries are placed from right to left, each moving lx by its text width plus 28: a 16 pixel
  // swatch, a gap of 4 and 8 of spacing. The loops below run backwards so that the names still
  // read in list order.
  auto legend = [&](const QString& text, const QColor& color) {
    const double w = p.fontMetrics().horizontalAdvance(text) + 28;
    lx -= w;
    p.fillRect(QRectF(lx, top + 12, 16, 8), color);
    p.setPen(Qt::black);
    p.drawText(QPointF(lx + 20, top + 20), text);
  };
  if (plot.StopAt >= 0) legend(".STOP", QColor(200, 0, 0));
  for (size_t k = plot.Expected.size(); k-- > 0;)
    if (!plot.Expected[k].Name.empty()) legend(QString::fromStdString(plot.Expected[k].Name), ExpectedColor(k));
  for (size_t k = plot.Measured.size(); k-- > 0;)
    legend(QString::fromStdString(plot.Measured[k].Name), kMeasuredColors[k % 4]);
}

}  // namespace

bool WritePlotsPng(const std::string& file, const std::vector<TPlot>& plots, const std::vector<TFrameRow>& frames) {
  // Without plots nothing is written, even when there are frame rows.
  if (plots.empty()) return false;
  constexpr int kFrameRowHeight = 230, kFrameHeight = 190;
  QImage image(kWidth, kPanelHeight * int(plots.size()) + kFrameRowHeight * int(frames.size()), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (size_t i = 0; i < plots.size(); ++i) DrawPanel(p, plots[i], int(i) * kPanelHeight);
  // Each row: its caption, then the frames at one height, the heads touching.
  for (size_t r = 0; r < frames.size(); ++r) {
    const int top = kPanelHeight * int(plots.size()) + kFrameRowHeight * int(r);
    p.setPen(Qt::black);
    p.drawText(QPointF(kLeft, top + 22), QString::fromStdString(frames[r].Caption));
    double x = kLeft;
    for (const std::string& f : frames[r].Files) {
      const QImage frame(QString::fromStdString(f));
      // An unreadable frame takes no space; the next one moves into its place.
      if (frame.isNull() || frame.height() <= 0) continue;
      // Scales to the common height and keeps the proportions: 1920 x 1080 becomes about 338 x
      // 190.
      const double w = double(frame.width()) * kFrameHeight / frame.height();
      p.drawImage(QRectF(x, top + 32, w, kFrameHeight), frame);
      x += w;
    }
  }
  p.end();
  return image.save(QString::fromStdString(file));
}

}  // namespace mainroad
