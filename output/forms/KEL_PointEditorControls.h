#pragma once
// What the warp and mask editors' control panels share: the numeric edits and check boxes
// bound to fields of the edited configuration, read and filled as one table, and the grips
// of the views.
#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QVBoxLayout;
class QLabel;
class QObject;
class QPainter;
class TMouseUpDownEdit;
class TKEL_PointConfiguration;
struct TKEL_WarpPoint;

#include "renderer/KEL_D3D_Renderer_Peers.h"
#include "renderer/KEL_ExtraWindowedSwapChain.h"
#include "renderer/KEL_WarpEditorMouse.h"
#include "renderer/KEL_WarpEditorOverlay.h"

class TKEL_D3D_Renderer;

// A view panel: its mouse events become the editor's message numbers. A press first takes
// the focus from the focused control, so an edit being typed in applies its value.
// With the renderer's device the view is drawn with GL into a read-back panel target and
// shown as that image (PaintWithDevice); the names it made go with the panel.
class TPointEditorPaintBox : public QWidget, public IRendererOutputWindow {
 public:
  explicit TPointEditorPaintBox(QWidget* parent);
  ~TPointEditorPaintBox() override;
  uint64_t WindowHandle() override { return 1; }
  int32_t ClientWidth() override { return width(); }
  int32_t ClientHeight() override { return height(); }
  int32_t MonitorIndex() override { return 0; }
  bool IsVisible() override { return isVisible(); }
  bool IsMinimized() override { return false; }
  void MakeVisible() override {}
  // Whether the last paint was drawn with GL.
  bool DrawnWithDevice() const { return drawnWithDevice_; }

 protected:
  // The configuration's renderer draws with draw(overlay) inside a scene of the panel;
  // false (nothing painted) without a device.
  bool PaintWithDevice(QPainter& p, const TKEL_PointConfiguration* c,
                       const std::function<bool(TKEL_WarpEditorOverlay&)>& draw);
  void FreeDeviceObjects();
  // Inside draw: the renderer whose device draws.
  TKEL_D3D_Renderer* DeviceRenderer() const { return chainRenderer_; }
  virtual void ViewMouse(int32_t message, int32_t x, int32_t y, Qt::MouseButtons held) = 0;
  virtual void ViewWheel(int delta) = 0;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  std::unique_ptr<TKEL_ExtraWindowedSwapChain> chain_;
  TKEL_WarpEditorOverlay overlay_;
  TKEL_D3D_Renderer* chainRenderer_ = nullptr;
  bool drawnWithDevice_ = false;
};

// A titled group of the editors' side panel, its controls laid out on a tight grid.
QGroupBox* AddPointEditorGroup(QWidget* side, QVBoxLayout* stack, const char* title);
// A button at row r, column c of the group's grid running slot (in context's thread) when clicked.
QPushButton* AddPointEditorButton(QGroupBox* box, int r, int c, const char* text, const char* hint, QObject* context,
                                  std::function<void()> slot);
// One event of a panel as the editor's mouse takes it, with the keys held now.
TKEL_EditorMouseInput EditorMouseInput(int32_t message, int32_t x, int32_t y, Qt::MouseButtons held,
                                       const QWidget& panel);
// The open or save dialog of a point file kind; false when cancelled.
bool RunPointFileDialog(QWidget* parent, bool save, std::string& fileName, const std::string& description,
                        const std::string& extension);

// Which selection a field needs: none, a ring point or an inner point; view fields change
// no file contents.
enum class TPointEditorField : uint8_t { View, File, RingPoint, InnerPoint };

class TPointEditorControls {
 public:
  TPointEditorControls();
  ~TPointEditorControls();
  // A labelled edit (or check box) in cell (row, column) of box's grid layout; changes
  // call onChange with the control.
  TMouseUpDownEdit* AddNumber(QWidget* box, int row, int column, const char* label, const std::string& name,
                              TPointEditorField kind, std::function<float()> get, std::function<void(float)> set,
                              std::function<void(QObject*)> onChange);
  QCheckBox* AddSwitch(QWidget* box, int row, int column, const char* label, const std::string& name,
                       TPointEditorField kind, std::function<bool()> get, std::function<void(bool)> set,
                       std::function<void(QObject*)> onChange);
  TMouseUpDownEdit* Edit(const std::string& name) const;
  QCheckBox* Check(const std::string& name) const;
  QLabel* LabelOf(const std::string& name) const;
  // Every control of an available kind takes its field's value (edits with the focus keep
  // their text).
  void Fill(const std::function<bool(TPointEditorField)>& available);
  // The sender's value to its field; false when the sender is none of the table's or its
  // kind is not available. kind tells which it was.
  bool Apply(QObject* sender, const std::function<bool(TPointEditorField)>& available, TPointEditorField& kind);

 private:
  struct TNumber;
  struct TSwitch;
  std::vector<std::unique_ptr<TNumber>> numbers_;
  std::vector<std::unique_ptr<TSwitch>> switches_;
};

// The selected point when it is a ring point (or an inner point) of c; none otherwise.
TKEL_WarpPoint* SelectedRingPoint(TKEL_PointConfiguration* c);
TKEL_WarpPoint* SelectedInnerPoint(TKEL_PointConfiguration* c);
// The fields of the "Selected line-point" group on box for the point `point` gives; the
// position's X and the line factor are written by the given rules.
void AddRingPointFields(TPointEditorControls& controls, QWidget* box, const std::function<TKEL_WarpPoint*()>& point,
                        std::function<void(TKEL_WarpPoint&, float)> setPositionX,
                        std::function<void(TKEL_WarpPoint&, float)> setLineFactor,
                        const std::function<void(QObject*)>& onChange);
// The fields of the "Selected inner-point" group but its two check boxes.
void AddInnerPointFields(TPointEditorControls& controls, QWidget* box, const std::function<TKEL_WarpPoint*()>& point,
                         const std::function<void(QObject*)>& onChange);
// The label of the selected part bold, the others of the two groups normal.
void ShowSelectedPart(const TPointEditorControls& controls, bool ringPoint, bool innerPoint, uint8_t part);

// One autosave run: the configuration is saved to `file` when a change is pending for at
// least 100 ms and the name box has no focus; then "Prev", "Next" and "Delete" follow the
// selection.
void PointEditorAutosaveRun(TKEL_PointConfiguration* c, uint32_t& pendingSince, bool nameBoxFocused,
                            const std::filesystem::path& file, QWidget* prev, QWidget* next, QWidget* remove);
// The close box: with changes not yet saved, asks whether to save them (default No).
void AskSaveChangesOnClose(TKEL_PointConfiguration* c, uint32_t& pendingSince, const char* caption,
                           const std::filesystem::path& file);

// Fixed point with six decimals.
QString FormatEditorNumber(float v);
// Text read with "."; a text that is no number keeps the current value.
float ReadEditorNumber(const QString& text, float current);
// A grip of 16 pixels times scale around c; shape 's' square, 'o' round, 'x' and '+' crosses.
void DrawEditorGrip(QPainter& p, QPointF c, float scale, uint32_t argb, char shape);
// Under the pointer green, the selected part light red, otherwise translucent white.
uint32_t EditorGripColour(const TKEL_PointConfiguration& c, const TKEL_WarpPoint& q, int part);
