/*
 * Draws one curve as a filled graph in a scroll and zoom viewer and turns mouse gestures into
 * locator moves, area marks or sample writes. The Qt events are reduced to panel coordinates for
 * MouseDown, MouseMove and MouseUp, which act by the current edit mode and share the previous
 * mouse position that DrawSegment starts from. Painting reads the curve directly, pixel column by
 * pixel column. The curve's change hook points back at the panel, so SetCurve and the destructor
 * must clear it before the panel goes.
 */
#include "project/forms/CurveEditor_Component.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "project/Curve.h"

// Indexed by TEditMode, so the order must follow the enum; the form shows the entry of the current
// mode.
const char* const TCurveEditorPanel::ModeNames[emCount] = {"Viewing", "move area-start", "move area-stop",
                                                            "mark area", "mouse-drawing"};

TCurveEditorPanel::TCurveEditorPanel(TScrollZoomViewerComponent* component, TCurve* curve)
    : TScrollZoomViewerPanel(component) {
  setObjectName("CurveEditorPanel");
  // Without tracking Qt sends moves only while a button is held, and the area's edges could not be
  // found by hovering.
  setMouseTracking(true);
  SetCurve(curve);
  SetEditMode(emViewing);
}

// Only the curve lets go: the viewer around the panel is being destroyed already.
TCurveEditorPanel::~TCurveEditorPanel() {
  if (curve_) curve_->OnChange = nullptr;
}

void TCurveEditorPanel::SetCurve(TCurve* curve) {
  // The hook captures this panel, so a curve being swapped out must not keep it.
  if (curve_ && curve_ != curve) curve_->OnChange = nullptr;
  curve_ = curve;
  if (curve_) curve_->OnChange = [this](TCurve*) { CurveCountChanged(); };
  CurveCountChanged();
}

void TCurveEditorPanel::CurveCountChanged() {
  SetMax(curve_ ? std::max(curve_->SampleCount(), 0) : 0);
  update();
}

void TCurveEditorPanel::SetEditMode(uint8_t mode) {
  // Keeps editMode_ a valid index into ModeNames.
  if (mode >= emCount) return;
  editMode_ = mode;
  setCursor(mode == emViewing ? Qt::ArrowCursor : mode == emMouseDrawing ? Qt::CrossCursor : Qt::SplitHCursor);
  // The base mode is what MouseMove returns to when the pointer leaves an area edge, so the
  // passing modes are not recorded.
  if (mode == emViewing || mode == emMouseDrawing) baseMode_ = mode;
}

int32_t TCurveEditorPanel::SampleAt(int x) const {
  return int32_t(std::clamp<int64_t>(ValueAtX(x), INT32_MIN, INT32_MAX));
}

void TCurveEditorPanel::MouseDown(int x, int y) {
  mouseX_ = x;
  mouseY_ = std::max(y, 0);
  buttonDown_ = true;
  switch (editMode_) {
    case emViewing: SetLocator(SampleAt(x)); break;
    case emMarkArea:
      SetAreaStart(SampleAt(x));
      // Both edges start equal, which counts as no marked area until the mouse moves.
      SetAreaStop(GetAreaStart());
      SetEditMode(emMoveAreaStop);  // the stop follows the mouse
      break;
    case emMouseDrawing: DrawSegment(); break;
    default: break;
  }
  previousX_ = mouseX_;
  previousY_ = mouseY_;
}

// Hovering within two pixels of an area edge selects the mode that drags it, the start winning if
// both are in reach. emMarkArea is left alone, as falling back to the base mode would cancel the
// mark before its click.
void TCurveEditorPanel::MouseMove(int x, int y, bool buttonDown) {
  mouseX_ = x;
  mouseY_ = std::max(y, 0);
  // The press must have been seen here too; a drag begun elsewhere is handled as hovering.
  if (buttonDown && buttonDown_) {
    const int64_t v = ValueAtX(x);
    switch (editMode_) {
      case emViewing: SetLocator(v); break;
      case emMoveAreaStart:
        // Dragged past the stop, the edges change roles: with 100 to 200 and v = 250 the start
        // becomes 200, the stop 250, and the drag goes on with the stop. The old stop must be
        // copied before it is overwritten.
        if (v > GetAreaStop()) {
          SetAreaStart(GetAreaStop());
          SetAreaStop(v);
          SetEditMode(emMoveAreaStop);
        } else {
          SetAreaStart(v);
        }
        break;
      case emMoveAreaStop:
        if (v < GetAreaStart()) {
          SetAreaStop(GetAreaStart());
          SetAreaStart(v);
          SetEditMode(emMoveAreaStart);
        } else {
          SetAreaStop(v);
        }
        break;
      case emMouseDrawing: DrawSegment(); break;
      default: break;
    }
    // Keeps the pointer a twentieth of the visible range inside the view. With position 1000 and
    // range 200 the margin is 10: v = 1195 scrolls to 1005.
    const int64_t m = GetBereich() / 20;
    if (v < GetPosition() + m)
      SetPosition(v - m);
    else if (v > GetPosition() + GetBereich() - m)
      SetPosition(v + m - GetBereich());
  } else if (editMode_ != emMarkArea) {
    // The area's edges can be grabbed in the viewing and drawing modes.
    if (!HasMarkedArea())
      SetEditMode(baseMode_);
    else if (std::abs(x - XOfValue(GetAreaStart())) <= 2)
      SetEditMode(emMoveAreaStart);
    else if (std::abs(x - XOfValue(GetAreaStop())) <= 2)
      SetEditMode(emMoveAreaStop);
    else
      SetEditMode(baseMode_);
  }
  // Updated while hovering too, so a new stroke starts where the pointer is.
  previousX_ = mouseX_;
  previousY_ = mouseY_;
}

void TCurveEditorPanel::MouseUp(int x, int y) {
  mouseX_ = x;
  mouseY_ = std::max(y, 0);
  if (editMode_ == emMouseDrawing && OnUpdateCurves) OnUpdateCurves(this);
  buttonDown_ = false;
  previousX_ = mouseX_;
  previousY_ = mouseY_;
}

void TCurveEditorPanel::DrawSegment() {
  // With no samples the last index would be -1 and the clamps below would have inverted bounds.
  if (!curve_ || curve_->SampleCount() <= 0) return;
  const int64_t last = curve_->SampleCount() - 1;
  int64_t lo = 0, hi = last;
  // A marked area confines the drawing; positions outside it are pinned to its nearest edge.
  if (HasMarkedArea()) {
    lo = std::clamp<int64_t>(std::min(GetAreaStart(), GetAreaStop()), 0, last);
    hi = std::clamp<int64_t>(std::max(GetAreaStart(), GetAreaStop()), 0, last);
  }
  const int32_t a = int32_t(std::clamp<int64_t>(ValueAtX(previousX_), lo, hi));
  const int32_t b = int32_t(std::clamp<int64_t>(ValueAtX(mouseX_), lo, hi));
  const double target = std::clamp(std::round(FractionAtY(mouseY_) * CurveSampleMax), 0.0, double(CurveSampleMax));
  // The straight line from sample a's value to the target at b, in one write.
  const double from = curve_->GetRawSample(a);
  const int32_t lowest = std::min(a, b);
  std::vector<int32_t> values(size_t(std::abs(b - a)) + 1);
  // Sample b takes the target directly, which also avoids 0 / 0 when a equals b. From 100 at a =
  // 10 to 200 at b = 14, sample 11 becomes 125; leftward strokes work alike, as both differences
  // turn negative.
  for (int32_t i = lowest; i <= std::max(a, b); ++i)
    values[size_t(i - lowest)] =
        i == b ? int32_t(target) : int32_t(std::lround(double(i - a) / double(b - a) * (target - from) + from));
  curve_->SetRawSamples(lowest, std::move(values));
  const int left = XOfValue(std::min(a, b) - 1), right = XOfValue(std::max(a, b) + 1);
  repaint(QRect(std::min(left, right), 0, std::abs(right - left) + 1, height()));
}

void TCurveEditorPanel::PaintBackground(QPainter& canvas, const QRect& clip) {
  const QColor panel = palette().color(QPalette::Window);
  if (!HasMarkedArea()) {
    canvas.fillRect(clip, panel);
    return;
  }
  const int x0 = XOfValue(std::min(GetAreaStart(), GetAreaStop()));
  // At least one pixel wide, so a narrow area stays visible when zoomed out.
  const int x1 = std::max(XOfValue(std::max(GetAreaStart(), GetAreaStop())), x0 + 1);
  canvas.fillRect(QRect(clip.left(), clip.top(), std::max(0, x0 - clip.left()), clip.height()), panel);
  canvas.fillRect(QRect(x0, clip.top(), x1 - x0, clip.height()), ColorBereich);
  canvas.fillRect(QRect(x1, clip.top(), std::max(0, clip.right() + 1 - x1), clip.height()), panel);
}

void TCurveEditorPanel::PaintData(QPainter& canvas, const QRect& clip) {
  if (!curve_) return;
  const int32_t count = curve_->SampleCount();
  canvas.setPen(QColor(255, 255, 0));
  const int bottom = height() - 1;
  // One line per pixel column, so the cost follows the clip's width, not the curve's length.
  // Zoomed out, samples between columns are not drawn.
  for (int x = clip.left(); x <= clip.right(); ++x) {
    const int64_t index = ValueAtX(x);
    if (index < 0 || index >= count) continue;
    canvas.drawLine(x, bottom, x, YOfFraction(curve_->GetSample(int32_t(index))));
  }
}

void TCurveEditorPanel::PaintOverlay(QPainter& canvas, const QRect& clip) {
  const auto line = [&](int64_t value, const QColor& colour) {
    const int x = XOfValue(value);
    if (x < clip.left() || x > clip.right()) return;
    canvas.setPen(colour);
    canvas.drawLine(x, 0, x, height());
  };
  line(GetLocator(), QColor(0, 255, 0));
  if (HasMarkedArea()) {
    line(GetAreaStart(), ColorBereich);
    line(GetAreaStop(), ColorBereich);
  }
}

void TCurveEditorPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return TScrollZoomViewerPanel::mousePressEvent(event);
  // The release then arrives even when the pointer has left the panel; mouseReleaseEvent ends the
  // grab.
  grabMouse();
  MouseDown(event->position().toPoint().x(), event->position().toPoint().y());
}

void TCurveEditorPanel::mouseMoveEvent(QMouseEvent* event) {
  MouseMove(event->position().toPoint().x(), event->position().toPoint().y(),
            event->buttons() & Qt::LeftButton);
}

void TCurveEditorPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return TScrollZoomViewerPanel::mouseReleaseEvent(event);
  MouseUp(event->position().toPoint().x(), event->position().toPoint().y());
  releaseMouse();
}

TCurveEditorComponent::TCurveEditorComponent(QWidget* sheet, TCurve* curve) : TScrollZoomViewerComponent(sheet) {
  setObjectName("CurveEditorComponent");
  SetSampleRate(kSampleRate);
  panel_ = new TCurveEditorPanel(this, curve);
  SetDataPanel(panel_);
}
