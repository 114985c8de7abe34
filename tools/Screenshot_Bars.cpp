// Sample instances of the scroll and zoom bars and of the scroll/zoom viewer.
#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "UiScreenshots.h"
#include "foundation/Globale_Definitionen.h"
#include "ui/ScrollZoomBar.h"
#include "ui/ScrollZoomBereichBar.h"
#include "ui/ScrollZoomViewer_Component.h"

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;  // show time

// A curve over 0..100000 points: a damped oscillation, with the locator on top.
class TSampleCurvePanel : public TScrollZoomViewerPanel {
 public:
  using TScrollZoomViewerPanel::TScrollZoomViewerPanel;

 protected:
  void PaintData(QPainter& canvas, const QRect&) override {
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setPen(QPen(QColor(0, 90, 200), 2));
    QPainterPath path;
    for (int x = 0; x <= width(); x += 2) {
      const double v = static_cast<double>(ValueAtX(x));
      const double f = 0.5 + 0.4 * std::exp(-v / 60000.0) * std::sin(v / 2500.0);
      const QPointF p(x, YOfFraction(f));
      if (x == 0) path.moveTo(p);
      else path.lineTo(p);
    }
    canvas.drawPath(path);
  }
  void PaintOverlay(QPainter& canvas, const QRect&) override {
    const int x = XOfValue(GetLocator());
    canvas.fillRect(QRect(x, 0, 1, height()), QColor(0, 128, 128));
  }
};

}  // namespace

std::unique_ptr<QWidget> MakeSampleScrollZoomBars() {
  TimeFormat = 1;
  auto window = std::make_unique<QWidget>();
  window->resize(900, 70);
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(6);

  // A plain bar as the percentage of a range.
  auto* plain = new TScrollZoomBar(window.get());
  plain->SetMax(1000);
  plain->SetBereichAndPosition(250, 300);
  layout->addWidget(plain);

  // The timeline's bar: ten minutes of show time, one minute in view, a marked area and the
  // locator.
  auto* timeline = new TScrollZoomBereichBar(window.get());
  timeline->SetSampleRate(static_cast<int32_t>(kUnitsPerSecond));
  timeline->SetColorBereich(0xFF00FF);
  timeline->SetMax(600 * kUnitsPerSecond);
  timeline->SetBereichAndPosition(60 * kUnitsPerSecond, 120 * kUnitsPerSecond);
  timeline->SetAreaStart(150 * kUnitsPerSecond);
  timeline->SetAreaStop(165 * kUnitsPerSecond);
  timeline->SetLocator(160 * kUnitsPerSecond);
  layout->addWidget(timeline);
  return window;
}

std::unique_ptr<QWidget> MakeSampleScrollZoomViewer() {
  TimeFormat = 0;
  auto viewer = std::make_unique<TScrollZoomViewerComponent>();
  viewer->resize(700, 300);
  auto* panel = new TSampleCurvePanel(viewer.get());
  viewer->SetDataPanel(panel);
  viewer->SetSampleRate(1000);
  panel->SetMax(100000);
  panel->SetBereich(40000);
  panel->SetPosition(5000);
  panel->SetAreaStart(12000);
  panel->SetAreaStop(20000);
  panel->SetLocator(16000);
  return viewer;
}
