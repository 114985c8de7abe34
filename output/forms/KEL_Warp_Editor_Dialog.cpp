/*
 * Runs the modal editor in which a warp is shaped with the mouse in a view and typed into fields
 * beside it. The form wraps a frame that points at one TKEL_WarpConfiguration; the paint box draws
 * that configuration and hands mouse and wheel events back to the frame. Edits go through the
 * frame's handlers, which change the configuration under the renderer's device lock, then repaint
 * and refill the controls through UpdateControls. The flags Updating and NameComboFilling keep
 * that refill from being taken for user input. A timer looks for edits to autosave, while Exit,
 * the close box and a change of warp name deal with unsaved ones themselves. The unit's init
 * function registers the adapter through which the output code opens this editor and the mask
 * editor.
 */
#include "output/forms/KEL_Warp_Editor_Dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/MouseMessagePurge.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "output/OutputEditorDialogs.h"
#include "output/OutputRendererPeer.h"
#include "output/warp/KEL_WarpConfiguration.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"
#include "output/forms/KEL_PointEditorControls.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "output/forms/KEL_SoftedgeMask_Editor_Dialog.h"
#include "ui/KEL_Components.h"

namespace {

constexpr const char* kLogSource = "MOX Warp editor";
// Period of the autosave check, not the age at which an edit is saved; the time of the first
// unsaved edit is kept in AutosavePendingSince and handed to each check.
constexpr int kAutosaveIntervalMs = 200;

void LogEditor(const std::string& text) { WriteLogLine(text, true, kLogSource); }

}  // namespace

// ---- Paint box ----

TKEL_WarpEditorPaintBox::TKEL_WarpEditorPaintBox(TFrame_KEL_WarpEditor& frame, QWidget* parent)
    : TPointEditorPaintBox(parent), frame_(frame) {}

// Computed afresh on each call, so painting and mouse handling work with the same transforms for
// the same box size and configuration. Width and height are kept at 1 or more, so projections
// never meet an empty viewport. Without a configuration the transforms stay at their defaults.
TKEL_EditorView TKEL_WarpEditorPaintBox::View() const {
  TKEL_EditorView v;
  v.Viewport = {0, 0, static_cast<uint32_t>(std::max(1, width())), static_cast<uint32_t>(std::max(1, height()))};
  if (frame_.Configuration) ComputeWarpEditorTransforms(*frame_.Configuration, v.Transforms);
  return v;
}

// Tries the renderer first and draws with QPainter only when PaintWithDevice returns false. The
// lambda dereferences w, but it is only handed over after the null check, so a frame without a
// configuration just gets the background.
void TKEL_WarpEditorPaintBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(24, 24, 28));
  TKEL_WarpConfiguration* w = frame_.Configuration;
  const TKEL_Viewport viewport = View().Viewport;
  auto drawWithDevice = [&](TKEL_WarpEditorOverlay& o) {
    return o.Draw(*w, viewport, DeviceRenderer()->EditorContent(frame_.HeadIndex, w->CaptureContentRequested));
  };
  if (!w || PaintWithDevice(p, w, drawWithDevice)) return;
  // The QPainter path walks the mesh and the point lists directly, so it holds the same lock the
  // edit handlers take. If the lock does not come, this paint ends here and a later update draws
  // the rest.
  TKEL_DeviceLockGuard lock(w->Renderer(), kDeviceLockTimeOutMs);
  if (!lock.Held()) return;
  p.setRenderHint(QPainter::Antialiasing);
  const TKEL_EditorView view = View();
  auto at = [&](const TKEL_Vector3f& v, const TKEL_WarpTransforms& t) {
    float x = 0, y = 0;
    ProjectWarpPoint(t, v, view.Viewport, x, y);
    return QPointF(x, y);
  };
  const TKEL_WarpTransforms& t = view.Transforms;
  TKEL_WarpTransforms base;
  // Same view as the warp but with BaseProjection, which gives a fixed reference square. It is
  // drawn in gray first, so the white frame covers it wherever the two coincide.
  base.View = t.View;
  base.Projection = view.Transforms.BaseProjection;
  // The first corner is repeated as the fifth, so four segments from i to i + 1 close the square
  // without wrapping the index.
  const TKEL_Vector3f square[5] = {{-0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
  auto frame = [&](const TKEL_WarpTransforms& tt, QColor c) {
    p.setPen(QPen(c, 1));
    for (int i = 0; i < 4; ++i) p.drawLine(at(square[i], tt), at(square[i + 1], tt));
  };
  frame(base, QColor(128, 128, 128));
  frame(t, QColor(255, 255, 255));
  if (w->HighlightedEdge >= 1 && w->HighlightedEdge <= 4) {
    // Maps the edge number to two corners of the square: 1 is x = -0.5 (left), 2 is x = 0.5
    // (right), 3 is y = 0.5 (top), 4 is y = -0.5 (bottom), the same numbering as
    // WarpEditorCaption. Edge 3 uses corners 3 and 4, that is (0.5, 0.5) to (-0.5, 0.5). Row 0 is
    // a filler, since 0 means no edge.
    static const int kEdge[5][2] = {{0, 0}, {0, 1}, {2, 3}, {3, 4}, {1, 2}};
    p.setPen(QPen(QColor(26, 26, 255), 3));
    p.drawLine(at(square[kEdge[w->HighlightedEdge][0]], t), at(square[kEdge[w->HighlightedEdge][1]], t));
  }
  // The mesh as a wireframe in the grid's brightness.
  if (w->GridMaterial.Ambient[0] > 0) {
    std::vector<TKEL_WarpVertex> vertices;
    std::vector<uint32_t> indices;
    w->BuildMesh(vertices, indices, true, {});
    const int X = w->GridResolutionX, Y = w->GridResolutionY;
    // Lifts the brightness so that a dim grid stays visible: 0.1 gives 255 * 0.1 * 2.5 = 64, 0.01
    // would give 6 and is raised to 40, and from 0.4 upwards the result is 255.
    const int g = std::clamp(static_cast<int>(std::lround(255 * w->GridMaterial.Ambient[0] * 2.5f)), 40, 255);
    p.setPen(QPen(QColor(g, g, g, 160), 1));
    // The loops index the vertices as Y + 1 rows of X + 1, so a mesh of any other size is not
    // drawn rather than read out of range. At 40 by 40 cells this expects 41 * 41 = 1681 vertices.
    if (vertices.size() == static_cast<size_t>((X + 1) * (Y + 1)))
      for (int r = 0; r <= Y; ++r)
        for (int c = 0; c <= X; ++c) {
          // Each vertex draws only the segment to its right and the one to the next row, so every
          // grid line is drawn once; the tests on c and r stop at the last column and row.
          const QPointF a = at(vertices[static_cast<size_t>(r * (X + 1) + c)].Position, t);
          if (c < X) p.drawLine(a, at(vertices[static_cast<size_t>(r * (X + 1) + c + 1)].Position, t));
          if (r < Y) p.drawLine(a, at(vertices[static_cast<size_t>((r + 1) * (X + 1) + c)].Position, t));
        }
  }
  // Tangent lines, then the grips.
  p.setPen(QPen(QColor(128, 255, 128, 192), 1));
  const auto ring = w->Points().RingPoints();
  for (const TKEL_WarpPoint* q : ring) {
    p.drawLine(at(q->PrevHandle, t), at(q->Position, t));
    p.drawLine(at(q->Position, t), at(q->NextHandle, t));
  }
  for (const TKEL_WarpPoint& q : w->Points().InnerPoints()) {
    p.setPen(QPen(QColor(128, 255, 128, 192), 1));
    p.drawLine(at(q.SourceMarker, t), at(q.DestMarker, t));
    // The four anchor handles are shown for the selected inner point only, here as lines and
    // further down as grips. The test compares addresses, because SelectedPoint points at the
    // element in the list itself.
    if (&q == w->SelectedPoint) {
      p.setPen(QPen(QColor(128, 128, 255, 192), 1));
      for (const TKEL_Vector3f* a : {&q.TopAnchorHandle, &q.LeftAnchorHandle, &q.BottomAnchorHandle, &q.RightAnchorHandle})
        p.drawLine(at(q.SourceMarker, t), at(*a, t));
    }
  }
  // Grips come after all the lines so that they lie on top. The last argument of EditorGripColour
  // is the part number: for ring points 0 is the position, 1 the previous handle and 2 the next
  // handle.
  for (const TKEL_WarpPoint* q : ring) {
    DrawEditorGrip(p, at(q->Position, t), 1, EditorGripColour(*w, *q, 0), w->Points().IsAnchor(q) ? 's' : 'o');
    DrawEditorGrip(p, at(q->PrevHandle, t), 0.75f, EditorGripColour(*w, *q, 1), 'o');
    DrawEditorGrip(p, at(q->NextHandle, t), 0.75f, EditorGripColour(*w, *q, 2), 'o');
  }
  for (const TKEL_WarpPoint& q : w->Points().InnerPoints()) {
    DrawEditorGrip(p, at(q.SourceMarker, t), 1, EditorGripColour(*w, q, 0), '+');
    DrawEditorGrip(p, at(q.DestMarker, t), 1, EditorGripColour(*w, q, 3), 'x');
    if (&q == w->SelectedPoint) {
      // The order matters: index k becomes part 4 + k, so 4 is left, 5 right, 6 top and 7 bottom.
      // The lines above use another order, which is harmless there because they carry no part
      // number.
      const TKEL_Vector3f* anchors[4] = {&q.LeftAnchorHandle, &q.RightAnchorHandle, &q.TopAnchorHandle, &q.BottomAnchorHandle};
      for (int k = 0; k < 4; ++k) DrawEditorGrip(p, at(*anchors[k], t), 1, EditorGripColour(*w, q, 4 + k), 's');
    }
  }
}

void TKEL_WarpEditorPaintBox::ViewMouse(int32_t message, int32_t x, int32_t y, Qt::MouseButtons held) {
  frame_.ViewMouse(message, x, y, held);
}

void TKEL_WarpEditorPaintBox::ViewWheel(int delta) { frame_.WheelSteps(delta); }

// ---- Frame ----

TFrame_KEL_WarpEditor::TFrame_KEL_WarpEditor(QWidget* parent) : QWidget(parent) {
  setMinimumSize(451, 304);
  // A replaceable function, so a caller can supply the file name without the standard dialog. It
  // reads Configuration when called, not when set, and answers false while there is none.
  ChooseFile = [this](bool save, std::string& name) {
    return Configuration &&
           RunPointFileDialog(this, save, name, Configuration->FileTypeDescription(), Configuration->FileTypeExtension());
  };
  // The controls must exist before the timer starts, since each tick uses the name combo and the
  // Prev, Next and Delete buttons.
  Build();
  autosave_ = new QTimer(this);
  autosave_->setInterval(kAutosaveIntervalMs);
  connect(autosave_, &QTimer::timeout, this, [this] { AutosaveTimerTick(); });
  autosave_->start();
}

TFrame_KEL_WarpEditor::~TFrame_KEL_WarpEditor() = default;

TMouseUpDownEdit* TFrame_KEL_WarpEditor::Edit(const std::string& name) const { return controls_.Edit(name); }
QCheckBox* TFrame_KEL_WarpEditor::Check(const std::string& name) const { return controls_.Check(name); }

TKEL_WarpPoint* TFrame_KEL_WarpEditor::SelectedLinePoint() const { return SelectedRingPoint(Configuration); }
// The leading :: is required: the member of the same name hides the free function, and the member
// takes no argument.
TKEL_WarpPoint* TFrame_KEL_WarpEditor::SelectedInnerPoint() const { return ::SelectedInnerPoint(Configuration); }

// Registers the field with controls_ and routes its changes to EditChanged, so fields need no
// handler of their own. The kind decides later whether a change counts as a change of the file or
// only of the view.
TMouseUpDownEdit* TFrame_KEL_WarpEditor::AddNumber(QWidget* box, int row, int column, const char* label,
                                                   const std::string& name, TKind kind, std::function<float()> get,
                                                   std::function<void(float)> set) {
  return controls_.AddNumber(box, row, column, label, name, kind, std::move(get), std::move(set),
                             [this](QObject* sender) { EditChanged(sender); });
}

QCheckBox* TFrame_KEL_WarpEditor::AddSwitch(QWidget* box, int row, int column, const char* label,
                                            const std::string& name, TKind kind, std::function<bool()> get,
                                            std::function<void(bool)> set) {
  return controls_.AddSwitch(box, row, column, label, name, kind, std::move(get), std::move(set),
                             [this](QObject* sender) { EditChanged(sender); });
}

// Builds the widgets once; no values are read here. The getters and setters registered along the
// way run later, from UpdateControls and EditChanged.
void TFrame_KEL_WarpEditor::Build() {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  PaintBox_Warp = new TKEL_WarpEditorPaintBox(*this, this);
  PaintBox_Warp->setObjectName("PaintBox_Warp");
  outer->addWidget(PaintBox_Warp, 1);
  auto* side = new QWidget(this);
  side->setObjectName("KEL_TransparentPanel_Left");
  side->setFixedWidth(430);
  auto* stack = new QVBoxLayout(side);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(2);
  outer->addWidget(side);
  auto group = [&](const char* title) { return AddPointEditorGroup(side, stack, title); };
  // A reference to the member pointer, not a copy. The lambdas below capture it by reference and
  // so follow Configuration when NameSelected or SaveAsClick switches to another warp. They
  // dereference it unchecked, which is why UpdateControls and EditChanged test Configuration
  // before using controls_.
  TKEL_WarpConfiguration*& w = Configuration;
  auto warpNumber = [&](QGroupBox* g, int r, int c, const char* label, const std::string& name,
                        float TKEL_WarpConfiguration::*field, void (TKEL_WarpConfiguration::*setter)(float), TKind kind) {
    AddNumber(g, r, c, label, name, kind, [&w, field] { return w->*field; },
              [&w, setter](float v) { (w->*setter)(v); });
  };
  QGroupBox* g = group("Warp view");
  // TKind::File marks values that belong to the warp, so editing them sets Modified. The "Editor
  // view" group further down uses TKind::View, whose edits leave Modified alone.
  warpNumber(g, 0, 0, "Zoom:", "Warp_Zoom", &TKEL_WarpConfiguration::Warp_Zoom, &TKEL_WarpConfiguration::SetWarpZoom, TKind::File);
  warpNumber(g, 1, 0, "Position X:", "Warp_PositionX", &TKEL_WarpConfiguration::Warp_PanX, &TKEL_WarpConfiguration::SetWarpPanX, TKind::File);
  warpNumber(g, 1, 1, "Y:", "Warp_PositionY", &TKEL_WarpConfiguration::Warp_PanY, &TKEL_WarpConfiguration::SetWarpPanY, TKind::File);
  warpNumber(g, 2, 0, "Keystone (Rot.) X:", "Warp_KeystoneX", &TKEL_WarpConfiguration::Warp_KeyStoneX, &TKEL_WarpConfiguration::SetKeyStoneX, TKind::File);
  warpNumber(g, 2, 1, "Y:", "Warp_KeystoneY", &TKEL_WarpConfiguration::Warp_KeyStoneY, &TKEL_WarpConfiguration::SetKeyStoneY, TKind::File);
  warpNumber(g, 3, 0, "Z:", "Warp_KeystoneZ", &TKEL_WarpConfiguration::Warp_KeyStoneZ, &TKEL_WarpConfiguration::SetKeyStoneZ, TKind::File);
  warpNumber(g, 3, 1, "Stretch:", "Warp_Stretch", &TKEL_WarpConfiguration::Warp_Stretch, &TKEL_WarpConfiguration::SetWarpStretch, TKind::File);
  CheckBox_Preview_WarpView = AddSwitch(g, 0, 1, "Preview:", "Preview_WarpView", TKind::File,
                                        [&w] { return w->PreviewWarpView; }, [&w](bool v) { w->SetPreviewWarpView(v); });

  g = group("Warp");
  auto* grid = static_cast<QGridLayout*>(g->layout());
  grid->addWidget(new QLabel("Warp name:", g), 0, 0);
  ComboBox_WarpName = new QComboBox(g);
  ComboBox_WarpName->setObjectName("ComboBox_WarpName");
  grid->addWidget(ComboBox_WarpName, 0, 1, 1, 3);
  auto button = [&](QGroupBox* box, int r, int c, const char* text, const char* hint, std::function<void()> slot) {
    return AddPointEditorButton(box, r, c, text, hint, this, std::move(slot));
  };
  Button_Save = button(g, 1, 0, "Save", nullptr, [this] { SaveClick(); });
  Button_LoadFrom = button(g, 1, 1, "Load from...", "Import warp-data from another file", [this] { LoadFromClick(); });
  Button_Reset = button(g, 1, 2, "Reset", "Clear all points and reset to an empty warp", [this] { ResetClick(); });
  Button_SaveAs = button(g, 1, 3, "Save as...", "Save warp-data to another file", [this] { SaveAsClick(); });
  // This signal also fires when code fills the combo or sets its index; NameComboFilling makes
  // NameSelected ignore those cases.
  connect(ComboBox_WarpName, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) { NameSelected(i); });

  g = group("Mesh settings");
  grid = static_cast<QGridLayout*>(g->layout());
  grid->addWidget(new QLabel("Mesh type:", g), 0, 0);
  ComboBox_WarpMeshType = new QComboBox(g);
  ComboBox_WarpMeshType->setObjectName("ComboBox_WarpMeshType");
  grid->addWidget(ComboBox_WarpMeshType, 0, 1, 1, 3);
  // Uses activated, which Qt sends only for a choice made by the user, so refilling this combo in
  // UpdateControls does not reach MeshTypeChanged.
  connect(ComboBox_WarpMeshType, qOverload<int>(&QComboBox::activated), this, [this](int i) { MeshTypeChanged(i); });
  grid->addWidget(new QLabel("Mesh resolution X:", g), 1, 0);
  MouseUpDownEdit_ResolutionX = new TMouseUpDownEdit(g);
  MouseUpDownEdit_ResolutionX->setText("40");
  grid->addWidget(MouseUpDownEdit_ResolutionX, 1, 1);
  grid->addWidget(new QLabel("Y:", g), 1, 2);
  MouseUpDownEdit_ResolutionY = new TMouseUpDownEdit(g);
  MouseUpDownEdit_ResolutionY->setText("40");
  grid->addWidget(MouseUpDownEdit_ResolutionY, 1, 3);
  // The resolution is applied on leaving a field, not on each keystroke, so typing 40 does not
  // first rebuild the mesh with 4.
  for (TMouseUpDownEdit* e : {MouseUpDownEdit_ResolutionX, MouseUpDownEdit_ResolutionY})
    e->OnExit = [this](TMouseUpDownEdit*) { ResolutionExit(); };
  CheckBox_ZBuffer = AddSwitch(g, 2, 0, "Z-buffer", "ZBuffer", TKind::File, [&w] { return w->UseDepthBuffer; },
                               [&w](bool v) { w->SetUseDepthBuffer(v); });
  CheckBox_ZBuffer->setToolTip("Render this warp using a depth-buffer (useful only for 3D-warps)");

  g = group("Editor view");
  warpNumber(g, 0, 0, "Zoom:", "View_Zoom", &TKEL_WarpConfiguration::ViewZoom, &TKEL_WarpConfiguration::SetViewZoom, TKind::View);
  warpNumber(g, 1, 0, "Panning X:", "View_XPos", &TKEL_WarpConfiguration::ViewPanX, &TKEL_WarpConfiguration::SetViewPanX, TKind::View);
  warpNumber(g, 1, 1, "Y:", "View_YPos", &TKEL_WarpConfiguration::ViewPanY, &TKEL_WarpConfiguration::SetViewPanY, TKind::View);
  CheckBox_Preview_EditorView = AddSwitch(g, 0, 1, "Preview:", "Preview_EditorView", TKind::View,
                                          [&w] { return w->PreviewEditorView; },
                                          [&w](bool v) { w->SetPreviewEditorView(v); });
  grid = static_cast<QGridLayout*>(g->layout());
  // Uses the current values of grid and g, so it has to be called before g moves on to the next
  // group. The range of 0 to 100 is a percentage that BrightnessChanged divides by 100.
  auto slider = [&](int row, const char* text, bool gridBar) {
    grid->addWidget(new QLabel(text, g), row, 0);
    auto* s = new QSlider(Qt::Horizontal, g);
    s->setRange(0, 100);
    s->setTickPosition(QSlider::NoTicks);
    grid->addWidget(s, row, 1, 1, 2);
    // Also fires when UpdateControls sets the slider, so BrightnessChanged relies on the Updating
    // flag to tell the two apart.
    connect(s, &QSlider::valueChanged, this, [this, gridBar] { BrightnessChanged(gridBar); });
    return s;
  };
  TrackBar_GridBrightness = slider(2, "Grid brightness:", true);
  TrackBar_ContentBrightness = slider(3, "Content brightness:", false);
  Button_Capture = button(g, 3, 3, "C", "Capture actual frame from Screen/head", [this] { CaptureClick(); });
  Button_Default = button(g, 2, 3, "Default", "Reset to default editor-view", [this] { DefaultClick(); });

  g = group("Selected Point");
  grid = static_cast<QGridLayout*>(g->layout());
  const char* labels[3][2] = {{"DBLCK = insert pt.", "Left double-click inserts a new warp point"},
                              {"+ CTRL = inner pt.", "Hold down CONTROL while double-clicking to insert a new INNER-point"},
                              {"+ SHIFT = line pt.", "Hold down SHIFT while double-clicking to insert a new LINE-point"}};
  for (int i = 0; i < 3; ++i) {
    auto* l = new QLabel(labels[i][0], g);
    l->setToolTip(labels[i][1]);
    grid->addWidget(l, 0, i * 2, 1, 2);
  }
  // The number passed by each button is a code read by SelectPointButton: 0 and 1 step back and
  // forward, 2 to 5 pick a corner, 6 picks the first inner point.
  Button_Prev = button(g, 1, 0, "Prev", nullptr, [this] { SelectPointButton(0); });
  Button_Next = button(g, 1, 1, "Next", nullptr, [this] { SelectPointButton(1); });
  Button_TL = button(g, 1, 2, "TL", "Select point: Top-Left", [this] { SelectPointButton(2); });
  Button_TR = button(g, 1, 3, "TR", "Select point: Top-Right", [this] { SelectPointButton(3); });
  Button_BR = button(g, 1, 4, "BR", "Select point: Bottom-Right", [this] { SelectPointButton(4); });
  Button_BL = button(g, 1, 5, "BL", "Select point: Bottom-Left", [this] { SelectPointButton(5); });
  Button_FI = button(g, 2, 0, "FI", "Select point: First inner point", [this] { SelectPointButton(6); });
  Button_Delete = button(g, 2, 1, "Delete", "Delete selected warp-point (Double-click on point)", [this] { DeleteClick(); });

  auto changed = [this](QObject* sender) { EditChanged(sender); };
  GroupBox_SelectedLinePoint = g = group("Selected line-point");
  AddRingPointFields(
      controls_, g, [this] { return SelectedLinePoint(); }, [](TKEL_WarpPoint& p, float v) { p.Position.x = v; },
      [](TKEL_WarpPoint& p, float v) { p.SourceFactor = v; }, changed);
  GroupBox_SelectedInnerPoint = g = group("Selected inner-point");
  AddInnerPointFields(controls_, g, [this] { return SelectedInnerPoint(); }, changed);
  Edit("Inner_SourceZ")->setEnabled(false);
  grid = static_cast<QGridLayout*>(g->layout());
  // This box is not registered with controls_, so EditChanged compares it with CalcType itself and
  // UpdateControls sets it separately. The clicked signal comes from the user only, so setChecked
  // does not loop back.
  CheckBox_InnerSmooth = new QCheckBox("Smooth:", g);
  grid->addWidget(CheckBox_InnerSmooth, 4, 0, 1, 2);
  connect(CheckBox_InnerSmooth, &QCheckBox::clicked, this, [this] { EditChanged(CheckBox_InnerSmooth); });
  CheckBox_RelativeMode = new QCheckBox("Relative-mode: (Move warp-point completely, SHIFT)", g);
  CheckBox_RelativeMode->setToolTip(
      "If Soure-Position is moved, all other positions are moved relative (Hold down SHIFT to use this)...");
  grid->addWidget(CheckBox_RelativeMode, 5, 0, 1, 6);
  connect(CheckBox_RelativeMode, &QCheckBox::clicked, this, [this] { RelativeModeClick(); });

  stack->addStretch(1);
  // No click handler is attached here; TForm_KEL_Warp_Editor connects it, because saving and
  // closing go together there.
  Button_Exit = new QPushButton("Exit", side);
  Button_Exit->setDefault(true);
  stack->addWidget(Button_Exit);
}

void TFrame_KEL_WarpEditor::Paint() { PaintBox_Warp->update(); }

// The common end of an edit: repaint, refill the controls, start the autosave clock. It does not
// set Modified, so callers do that where the warp itself changed. Callers leave their lock scope
// first, since UpdateControls takes the device lock itself.
void TFrame_KEL_WarpEditor::AfterChange() {
  if (!Configuration) return;
  Paint();
  UpdateControls(Configuration);
  // Zero means that nothing is pending, so a tick count of 0 is stored as 1. Later edits keep the
  // time of the first one, so steady editing does not push the clock forward.
  if (AutosavePendingSince == 0) AutosavePendingSince = std::max<uint32_t>(1, GetMasterTickMS());
}

// Also the way to switch the frame to another warp, since it stores the pointer it is given. Null
// is allowed and leaves the value fields unfilled.
void TFrame_KEL_WarpEditor::UpdateControls(TKEL_WarpConfiguration* configuration) {
  Configuration = configuration;
  Updating = true;
  try {
    ComboBox_WarpMeshType->clear();
    // The position of an item is the stored mesh type (0, 1, 2): MeshTypeChanged casts the index
    // straight to that value, so the order must not change.
    ComboBox_WarpMeshType->addItems({"Constant (Default)", "Constant soft", "Progressive"});
    if (Configuration) {
      TKEL_DeviceLockGuard lock(Configuration->Renderer(), kDeviceLockTimeOutMs);
      if (lock.Held()) {
        TKEL_WarpConfiguration& w = *Configuration;
        CheckBox_RelativeMode->setChecked(w.MoveInnerPointCompletely);
        // Setting a slider emits valueChanged. Without the Updating flag a brightness of 0.333
        // would show as 33 and be written back as 0.33.
        TrackBar_GridBrightness->setValue(static_cast<int>(std::lround(100 * w.GridMaterial.Ambient[0])));
        TrackBar_ContentBrightness->setValue(static_cast<int>(std::lround(100 * w.ContentMaterial.Ambient[0])));
        TKEL_WarpPoint* line = SelectedLinePoint();
        TKEL_WarpPoint* inner = SelectedInnerPoint();
        ShowSelectedPart(controls_, line != nullptr, inner != nullptr, w.SelectedPart);
        // The names are fetched once and then kept, because this method runs after every edit.
        // NameSelected and SaveAsClick clear the flag to force a new list.
        if (!nameListFilled_) {
          nameListFilled_ = true;
          NameComboFilling = true;
          std::vector<std::string> names;
          if (TKEL_WarpConfiguration_Manager* m = w.Manager()) {
            if (w.IsMaskWarp())
              m->FillMaskWarpNames(&names, true, true);
            else
              m->FillWarpNames(&names, true, true);
          }
          ComboBox_WarpName->clear();
          for (const std::string& n : names) ComboBox_WarpName->addItem(QString::fromStdString(n));
          // Has to be reset before SelectWarpName, which returns at once while the flag is set.
          NameComboFilling = false;
        }
        SelectWarpName(w.GetName());
        if (!ComboBox_WarpMeshType->hasFocus()) ComboBox_WarpMeshType->setCurrentIndex(w.Meshtype);
        // A field being typed in keeps its text, so a refresh caused by something else does not
        // overwrite half-entered digits.
        if (!MouseUpDownEdit_ResolutionX->hasFocus())
          MouseUpDownEdit_ResolutionX->SetText(QString::number(w.GridResolutionX));
        if (!MouseUpDownEdit_ResolutionY->hasFocus())
          MouseUpDownEdit_ResolutionY->SetText(QString::number(w.GridResolutionY));
        // Tells controls_ which kinds can be read now: ring and inner fields need a selected point
        // of their kind, file and view fields are available whenever there is a configuration.
        controls_.Fill([&](TKind k) {
          return k == TKind::RingPoint ? line != nullptr : k == TKind::InnerPoint ? inner != nullptr : true;
        });
        if (inner) CheckBox_InnerSmooth->setChecked(inner->CalcType == 1);
        GroupBox_SelectedLinePoint->setVisible(line != nullptr);
        GroupBox_SelectedInnerPoint->setVisible(inner != nullptr);
      }
    }
  } catch (const std::exception& e) {
    LogEditor(std::string("UpdateControls: ") + e.what());
  }
  // Placed after the catch block so that a failed refresh does not leave the handlers blocked.
  Updating = false;
}

// Shows the name without triggering NameSelected. A name that is not in the list gives index -1,
// which leaves the combo with no selection.
void TFrame_KEL_WarpEditor::SelectWarpName(const std::string& name) {
  if (NameComboFilling) return;
  NameComboFilling = true;
  int found = -1;
  for (int i = 0; i < ComboBox_WarpName->count() && found < 0; ++i)
    if (SameTextLocked(ComboBox_WarpName->itemText(i).toStdString(), name)) found = i;
  ComboBox_WarpName->setCurrentIndex(found);
  NameComboFilling = false;
}

// Common handler of the registered fields and the smooth box. It writes the sender's value under
// the lock, then leaves the lock scope and calls AfterChange.
void TFrame_KEL_WarpEditor::EditChanged(QObject* sender) {
  if (!Configuration || Updating) return;
  auto* edit = qobject_cast<TMouseUpDownEdit*>(sender);
  // A text field without the focus was changed by code, not by typing, and is ignored. Check boxes
  // are not TMouseUpDownEdit, so the cast gives null and they pass.
  if (edit && !edit->hasFocus()) return;
  try {
    TKEL_WarpConfiguration& w = *Configuration;
    bool changed = false, viewOnly = false;
    {
      TKEL_DeviceLockGuard lock(w.Renderer(), kDeviceLockTimeOutMs);
      if (!lock.Held()) {
        LogEditor("Device lock not obtained: the edit is dropped");
        return;
      }
      TKEL_WarpPoint* line = SelectedLinePoint();
      TKEL_WarpPoint* inner = SelectedInnerPoint();
      auto available = [&](TKind k) {
        return k == TKind::RingPoint ? line != nullptr : k == TKind::InnerPoint ? inner != nullptr : true;
      };
      TKind kind = TKind::View;
      if (controls_.Apply(sender, available, kind)) {
        changed = true;
        viewOnly = kind == TKind::View;
      }
      if (inner) {
        // Checked on every edit while an inner point is selected, whoever the sender is; only a
        // real difference counts, and it makes the edit more than a change of the view.
        const uint8_t calc = CheckBox_InnerSmooth->isChecked() ? 1 : 0;
        if (inner->CalcType != calc) {
          inner->CalcType = calc;
          changed = true;
          viewOnly = false;
        }
      }
      // The zoom in "Editor view" is of kind View and skips this block, whereas the zoom in "Warp
      // view" is of kind File and both marks the warp as modified and invalidates it.
      if (changed && !viewOnly) {
        w.Modified = true;
        w.Invalidate(true);
      }
    }
    AfterChange();
  } catch (...) {
  }
}

// Leaving either field applies both. Each must be a whole integer after trimming: "40 " is
// accepted, while "4x" or an empty field leaves both resolutions as they were.
void TFrame_KEL_WarpEditor::ResolutionExit() {
  if (!Configuration) return;
  bool okX = false, okY = false;
  const int x = MouseUpDownEdit_ResolutionX->text().trimmed().toInt(&okX);
  const int y = MouseUpDownEdit_ResolutionY->text().trimmed().toInt(&okY);
  if (!okX || !okY) return;
  TKEL_DeviceLockGuard lock(Configuration->Renderer(), kDeviceLockTimeOutMs);
  if (!lock.Held()) return LogEditor("Device lock not obtained: the resolution is not changed");
  Configuration->SetGridResolutionX(x);
  Configuration->SetGridResolutionY(y);
  Configuration->Modified = true;
  Configuration->Invalidate(true);
  Paint();
}

void TFrame_KEL_WarpEditor::MeshTypeChanged(int index) {
  if (!Configuration || index < 0) return;
  TKEL_DeviceLockGuard lock(Configuration->Renderer(), kDeviceLockTimeOutMs);
  if (!lock.Held()) return LogEditor("Device lock not obtained: the mesh type is not changed");
  Configuration->SetMeshtype(static_cast<uint8_t>(index));
  Configuration->Modified = true;
  Configuration->Invalidate(true);
  Paint();
}

// Prev and Next need a selection and do nothing without one. An inner point steps through the
// inner list, a ring point follows its own Prev and Next links. Changing the selection does not
// mark the warp as modified.
void TFrame_KEL_WarpEditor::SelectPointButton(int which) {
  if (!Configuration) return;
  TKEL_WarpConfiguration& w = *Configuration;
  {
    TKEL_DeviceLockGuard lock(w.Renderer(), kDeviceLockTimeOutMs);
    if (!lock.Held()) return LogEditor("Device lock not obtained: the selection is not changed");
    TKEL_WarpPoint* s = w.SelectedPoint;
    auto& inner = w.Points().InnerPoints();
    if (which <= 1 && s) {
      if (TKEL_WarpPoint* q = SelectedInnerPoint()) {
        auto it = std::find_if(inner.begin(), inner.end(), [q](const TKEL_WarpPoint& p) { return &p == q; });
        // The inner list does not wrap: with three points, Next on the third and Prev on the first
        // both end with nothing selected.
        if (which == 0)
          w.SelectedPoint = it == inner.begin() ? nullptr : &*std::prev(it);
        else
          w.SelectedPoint = std::next(it) == inner.end() ? nullptr : &*std::next(it);
      } else {
        w.SelectedPoint = which == 0 ? s->Prev : s->Next;
      }
    } else if (which >= 2 && which <= 5) {
      // Button codes 2, 3, 4 and 5 become anchors 0, 1, 2 and 3, which the buttons label top-left,
      // top-right, bottom-right and bottom-left.
      w.SelectedPoint = &w.Points().Anchor(static_cast<size_t>(which - 2));
    } else if (which == 6) {
      w.SelectedPoint = inner.empty() ? nullptr : &inner.front();
    }
  }
  Paint();
  UpdateControls(Configuration);
}

void TFrame_KEL_WarpEditor::DeleteClick() {
  if (!Configuration || Updating || !Configuration->SelectedPoint) return;
  // Asks with no lock held, then deletes under the lock.
  Configuration->DeleteSelectedPoint();
  Paint();
  UpdateControls(Configuration);
}

void TFrame_KEL_WarpEditor::ResetClick() {
  if (!Configuration) return;
  // No is the default: a question nobody answers wipes nothing.
  if (TMOXDialogWithTimeOut::ExecuteDialogWithTimeOut(
          "Confirm reset", "Really reset warp?\r\nAll additional points will be deleted...", kQuestionTimeOutMs,
          false, true) != IDYES)
    return;
  {
    // Taken only after the question is answered, so the renderer is not held up while the dialog
    // waits.
    TKEL_DeviceLockGuard lock(Configuration->Renderer(), kDeviceLockTimeOutMs);
    if (!lock.Held()) return LogEditor("Device lock not obtained: the warp is not reset");
    Configuration->ResetPoints();
    Configuration->Modified = true;
  }
  AfterChange();
}

// Resets only the editor's own zoom and panning, not the warp's, so Modified stays as it is and no
// autosave is started.
void TFrame_KEL_WarpEditor::DefaultClick() {
  if (!Configuration || Updating) return;
  {
    TKEL_DeviceLockGuard lock(Configuration->Renderer(), kDeviceLockTimeOutMs);
    if (!lock.Held()) return LogEditor("Device lock not obtained: the view is not reset");
    Configuration->SetViewZoom(1);
    Configuration->SetViewPanX(0);
    Configuration->SetViewPanY(0);
  }
  Paint();
  UpdateControls(Configuration);
}

void TFrame_KEL_WarpEditor::CaptureClick() {
  if (!Configuration || Updating) return;
  // Only leaves a request; the repaint that follows passes it to the renderer's EditorContent when
  // the device draws the view.
  Configuration->CaptureContentRequested = true;
  Paint();
}

void TFrame_KEL_WarpEditor::RelativeModeClick() {
  if (!Configuration || Updating) return;
  TKEL_DeviceLockGuard lock(Configuration->Renderer(), kDeviceLockTimeOutMs);
  if (!lock.Held()) return LogEditor("Device lock not obtained: the relative mode is not changed");
  Configuration->MoveInnerPointCompletely = CheckBox_RelativeMode->isChecked();
}

void TFrame_KEL_WarpEditor::BrightnessChanged(bool grid) {
  if (!Configuration || Updating) return;
  {
    TKEL_DeviceLockGuard lock(Configuration->Renderer(), kDeviceLockTimeOutMs);
    if (!lock.Held()) return LogEditor("Device lock not obtained: the brightness is not changed");
    const float b = static_cast<float>((grid ? TrackBar_GridBrightness : TrackBar_ContentBrightness)->value()) / 100;
    TKEL_EditorMaterial& m = grid ? Configuration->GridMaterial : Configuration->ContentMaterial;
    for (int i = 0; i < 3; ++i) {
      m.Ambient[i] = b;
      if (!grid) m.Diffuse[i] = b;
    }
    m.Ambient[3] = 0;
    if (!grid) m.Diffuse[3] = 0;
  }
  Paint();
  UpdateControls(Configuration);
}

// Only the sign of delta counts, so one call is one step by a factor of 1.1 however far the wheel
// turned: 1.0 goes to 1.1, and a step back returns to about 1.0.
void TFrame_KEL_WarpEditor::WheelSteps(int delta) {
  if (!Configuration || delta == 0) return;
  {
    TKEL_DeviceLockGuard lock(Configuration->Renderer(), kDeviceLockTimeOutMs);
    if (!lock.Held()) return LogEditor("Device lock not obtained: the zoom is not changed");
    Configuration->SetViewZoom(delta > 0 ? Configuration->ViewZoom * 1.1f : Configuration->ViewZoom / 1.1f);
  }
  Paint();
  UpdateControls(Configuration);
  // Steps queued while this one was drawn count as this one.
  DropPendingWheelMessages();
}

// Uses the paint box's own view, so the mouse position is judged with the transforms the grips
// were drawn with. The refresh runs only when the action reports a change.
void TFrame_KEL_WarpEditor::ViewMouse(int32_t message, int32_t x, int32_t y, Qt::MouseButtons held) {
  if (!Configuration) return;
  const TKEL_EditorMouseInput in = EditorMouseInput(message, x, y, held, *PaintBox_Warp);
  const TKEL_EditorView view = PaintBox_Warp->View();
  if (WarpEditorMouseAction(*Configuration, Configuration->Renderer(), &view, in)) AfterChange();
}

// Looks in the same family as the current warp, mask warps or ordinary ones. Callers must expect
// null, which comes back at least when there is no configuration or manager.
TKEL_WarpConfiguration* TFrame_KEL_WarpEditor::ConfigurationNamed(const std::string& name) {
  TKEL_WarpConfiguration_Manager* m = Configuration ? Configuration->Manager() : nullptr;
  if (!m) return nullptr;
  return Configuration->IsMaskWarp() ? m->GetMaskWarpConfiguration(name) : m->GetWarpConfiguration(name);
}

void TFrame_KEL_WarpEditor::SaveClick() {
  if (Configuration) Configuration->Save(Configuration->FileName, true);
}

void TFrame_KEL_WarpEditor::LoadFromClick() {
  if (!Configuration) return;
  std::string name = Configuration->FileName.string();
  // The file is loaded into the current configuration, so the frame keeps its pointer. A cancelled
  // dialog or a failed load skips the refresh.
  if (ChooseFile(false, name) && Configuration->Load(name, true)) AfterChange();
  if (TKEL_WarpConfiguration_Manager* m = Configuration->Manager()) m->IncChangeCount();
}

void TFrame_KEL_WarpEditor::SaveAsClick() {
  if (!Configuration) return;
  // Pending changes go to the warp's own file first, so it is up to date before a copy is written
  // under the chosen name.
  if (Configuration->Modified) Configuration->Save(Configuration->FileName, true);
  std::string name = Configuration->FileName.string();
  const bool confirmed = ChooseFile(true, name);
  TKEL_WarpConfiguration* saved = Configuration;
  if (confirmed) saved->Save(name, true);
  // Makes UpdateControls fetch the names again, so that a newly written file can appear in the
  // list.
  nameListFilled_ = false;
  TKEL_WarpConfiguration* next = confirmed ? ConfigurationNamed(name) : Configuration;
  if (!next) next = Configuration;
  // A configuration of that name made earlier still held the old contents: it takes the
  // file just written, so the editor shows what the file holds.
  if (confirmed && next != saved) next->Load(next->FileName, false);
  UpdateControls(next);
  // Reads the combo, so it must come after UpdateControls has selected the name of the
  // configuration now being edited.
  if (WarpNameRef) *WarpNameRef = ComboBox_WarpName->currentText().toStdString();
  Paint();
}

void TFrame_KEL_WarpEditor::NameSelected(int index) {
  if (NameComboFilling || !Configuration || index < 0) return;
  const std::string name = ComboBox_WarpName->itemText(index).toStdString();
  if (SameTextLocked(name, Configuration->GetName())) return;
  // Unsaved edits belong to the warp being left, so they are written before the frame turns to
  // another one.
  if (Configuration->Modified) Configuration->Save(Configuration->FileName, true);
  if (TKEL_WarpConfiguration* next = ConfigurationNamed(name)) {
    nameListFilled_ = false;
    UpdateControls(next);
    if (TKEL_WarpConfiguration_Manager* m = next->Manager()) m->IncChangeCount();
  }
  // The caller's string is set before OnWarpChanged runs, so the callback already finds the new
  // name in it.
  if (WarpNameRef) *WarpNameRef = name;
  Paint();
  if (OnWarpChanged) OnWarpChanged();
}

void TFrame_KEL_WarpEditor::AutosaveTimerTick() {
  // Stopped during the run, so that no second tick can enter if saving spins an event loop, for
  // instance for a message box; the interval then counts from the end of the run.
  autosave_->stop();
  PointEditorAutosaveRun(Configuration, AutosavePendingSince, ComboBox_WarpName->hasFocus(),
                         Configuration ? Configuration->FileName : std::filesystem::path(), Button_Prev, Button_Next, Button_Delete);
  autosave_->start();
}

void TFrame_KEL_WarpEditor::AskSaveOnClose() {
  AskSaveChangesOnClose(Configuration, AutosavePendingSince, "Warp editor",
                        Configuration ? Configuration->FileName : std::filesystem::path());
}

// ---- Form and dialog ----

TForm_KEL_Warp_Editor::TForm_KEL_Warp_Editor(QWidget* parent) : TFormMOXDialog(parent) {
  setWindowTitle("Warp editor");
  resize(994, 787);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Frame = new TFrame_KEL_WarpEditor(this);
  Frame->setMinimumSize(797, 572);
  layout->addWidget(Frame);
  // Exit saves without asking and is the path that gives mrOk; closing the form in other ways goes
  // through reject, which asks.
  connect(Frame->Button_Exit, &QPushButton::clicked, this, [this] {
    if (Frame->Configuration && Frame->Configuration->Modified)
      Frame->Configuration->Save(Frame->Configuration->FileName, true);
    SetModalResult(mrOk);
  });
}

// Qt dialogs arrive here on Escape and on the close box. The question comes before the base class
// closes the form, while the frame still has its configuration.
void TForm_KEL_Warp_Editor::reject() {
  Frame->AskSaveOnClose();
  TFormMOXDialog::reject();
}

// Handles wheel turns that no child widget consumed, so the view also zooms with the mouse outside
// the paint box. Accepting the event keeps it from travelling on to a parent.
void TForm_KEL_Warp_Editor::wheelEvent(QWheelEvent* e) {
  e->accept();
  Frame->WheelSteps(e->angleDelta().y());
}

// Shares its numbering with HighlightedEdge: 3 gives the top caption. Anything above 4 falls back
// to the plain caption, so the array is never read past its end.
std::string WarpEditorCaption(uint8_t edgeType) {
  static const char* const kCaptions[] = {"Warp editor", "Warp editor (@left softedge)",
                                          "Warp editor (@right softedge)", "Warp editor (@top softedge)",
                                          "Warp editor (@bottom softedge)"};
  return kCaptions[edgeType <= 4 ? edgeType : 0];
}

// Blocks until the form is closed. The configuration, warpName and the callback's targets must
// live that long, since the frame holds plain pointers to the first two. True means Exit was used;
// false does not mean the warp is unchanged, because edits may have been saved on the way.
bool TKEL_WarpEditorDialog::Execute(TKEL_WarpConfiguration* configuration, std::string& warpName, uint8_t edgeType,
                                    bool captureContent, const std::function<void()>& onWarpChanged,
                                    int32_t headIndex) {
  if (!configuration) return false;
  try {
    TForm_KEL_Warp_Editor form;
    // A default QRect has left 0 and right -1, so the first run keeps the form's own size; later
    // runs reopen where the last one was closed.
    if (bounds_.left() < bounds_.right()) form.setGeometry(bounds_);
    form.setWindowTitle(QString::fromStdString(WarpEditorCaption(edgeType)));
    form.Frame->UpdateControls(configuration);
    form.Frame->SetHeadIndex(headIndex);
    form.Frame->WarpNameRef = &warpName;
    form.Frame->OnWarpChanged = onWarpChanged;
    form.raise();
    configuration->CaptureContentRequested = captureContent;
    configuration->HighlightedEdge = edgeType;
    // A zero timer fires once the modal event loop is running, which lets OnShown work on the
    // visible form. Passing the form as context cancels the call if the form goes first.
    if (OnShown) QTimer::singleShot(0, &form, [this, &form] { OnShown(form); });
    const int result = form.ShowModal();
    bounds_ = form.geometry();
    return result == mrOk;
  } catch (const std::exception& e) {
    LogEditor(std::string("Execute: ") + e.what());
    return false;
  }
}

namespace {

// Created by the init function and kept between runs so that its remembered bounds survive; null
// before that and after the first instance has finalized.
TKEL_WarpEditorDialog* gWarpEditorDialog = nullptr;

// The warp and mask editors as the output's configurations open them.
class TWarpEditorDialogs final : public IKEL_OutputEditorDialogs {
 public:
  bool ExecuteWarpEditor(TKEL_WarpConfiguration& c, std::string& warpName, uint8_t edgeType, bool captureContent,
                         const std::function<void()>& onWarpChanged, int32_t headIndex) override {
    // Before initialization or after finalization this answers false and opens nothing.
    return gWarpEditorDialog &&
           gWarpEditorDialog->Execute(&c, warpName, edgeType, captureContent, onWarpChanged, headIndex);
  }
  bool ExecuteMaskEditor(TKEL_SoftedgeMaskConfiguration& c, std::string& maskName, int32_t headIndex,
                         const std::function<void()>& onMaskChanged, int32_t edge) override {
    TKEL_SoftedgeMaskEditorDialog* d = SoftedgeMaskEditorDialog();
    // Mind the order of arguments: Execute takes the callback, then the edge, then the head. Edge
    // and head are both int32_t, so swapping them would compile.
    return d && d->Execute(&c, maskName, onMaskChanged, edge, headIndex);
  }
};
// Registered by address and never deleted, so finalization has to withdraw it instead.
TWarpEditorDialogs gDialogs;

}  // namespace

TKEL_WarpEditorDialog* WarpEditorDialog() { return gWarpEditorDialog; }

void InitUnit_KEL_Warp_Editor_Dialog() {
  if (!StartupManager_InitUnit("KEL_Warp_Editor_Dialog")) return;
  gWarpEditorDialog = new TKEL_WarpEditorDialog;
  SetOutputEditorDialogs(&gDialogs);
}

// Withdraws the adapter before deleting the dialog object it uses, and only if it is still the one
// registered, so a replacement set by other code stays in place.
void FinalizeUnit_KEL_Warp_Editor_Dialog() {
  if (GetOutputEditorDialogs() == &gDialogs) SetOutputEditorDialogs(nullptr);
  if (IsFirstApplicationInstance()) {
    delete gWarpEditorDialog;
    gWarpEditorDialog = nullptr;
  }
  StartupManager_FinalizeUnit("KEL_Warp_Editor_Dialog");
}
