#pragma once
// The data panel of one curve sheet in the curve editor: the curve's samples as a filled
// graph over the sample index, the locator and the marked area, drawing with the mouse and
// grabbing the area's edges. The panel writes into the curve the commands share, so a
// stroke shows in the show at once. User-interface thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "ui/ScrollZoomViewer_Component.h"

class TCurve;

class TCurveEditorPanel : public TScrollZoomViewerPanel {
  Q_OBJECT

 public:
  enum TEditMode : uint8_t { emViewing, emMoveAreaStart, emMoveAreaStop, emMarkArea, emMouseDrawing, emCount };
  static const char* const ModeNames[emCount];

  TCurveEditorPanel(TScrollZoomViewerComponent* component, TCurve* curve);
  ~TCurveEditorPanel() override;

  TCurve* Curve() const { return curve_; }
  // Hooks the curve's change to CurveCountChanged; nullptr clears it.
  void SetCurve(TCurve* curve);
  // The viewer's maximum follows the sample count.
  void CurveCountChanged();
  uint8_t EditMode() const { return editMode_; }
  uint8_t BaseMode() const { return baseMode_; }
  // Also the panel's cursor; modes 0 and 4 become the base mode.
  void SetEditMode(uint8_t mode);
  bool HasMarkedArea() const { return GetAreaStart() != GetAreaStop(); }

  // ---- Mouse (the panel's coordinates) ----
  void MouseDown(int x, int y);
  void MouseMove(int x, int y, bool buttonDown);
  void MouseUp(int x, int y);
  // One straight segment from the previous mouse position to this one.
  void DrawSegment();

  QColor ColorBereich{255, 0, 255};
  // When a mouse drawing ends.
  std::function<void(QObject* sender)> OnUpdateCurves;

 protected:
  void PaintBackground(QPainter& canvas, const QRect& clip) override;
  void PaintData(QPainter& canvas, const QRect& clip) override;
  void PaintOverlay(QPainter& canvas, const QRect& clip) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int32_t SampleAt(int x) const;
  TCurve* curve_ = nullptr;
  uint8_t editMode_ = emViewing;
  uint8_t baseMode_ = emViewing;
  bool buttonDown_ = false;
  int mouseX_ = 0, mouseY_ = 0;
  int previousX_ = 0, previousY_ = 0;
};

class TCurveEditorComponent : public TScrollZoomViewerComponent {
  Q_OBJECT

 public:
  static constexpr int32_t kSampleRate = 20;
  TCurveEditorComponent(QWidget* sheet, TCurve* curve);
  TCurveEditorPanel* CurveEditorPanel() const { return panel_; }
  TCurve* Curve() const { return panel_ ? panel_->Curve() : nullptr; }

 private:
  TCurveEditorPanel* panel_ = nullptr;
};
