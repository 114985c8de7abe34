/*
 * Lets the user edit a softedge mask configuration: its curve points, inner points, view and
 * files, inside a modal dialog. The frame owns the controls and a timer, while the paint box draws
 * the mask and hands its mouse and wheel events back to the frame. Edits mostly run through
 * Locked, which holds the renderer's device lock, and then repaint and refill the controls through
 * UpdateControls. Refilling sets off some of the same signals as the user does, so the flags
 * Updating and NameComboFilling keep those handlers quiet meanwhile. Changes start a pending time
 * that the autosave timer picks up, and switching to another mask saves the current one first when
 * it is modified.
 */
#include "output/forms/KEL_SoftedgeMask_Editor_Dialog.h"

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
#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/InputState.h"
#include "foundation/MouseMessagePurge.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "output/OutputRendererPeer.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration_Manager.h"
#include "ui/KEL_Components.h"

namespace {

constexpr const char* kMaskLogSource = "MOX Softedge mask editor";
constexpr int kCurveSegments = 1000;

void LogMaskEditor(const std::string& text) { WriteLogLine(text, true, kMaskLogSource); }

}  // namespace

// ---- Paint box ----

TKEL_MaskEditorPaintBox::TKEL_MaskEditorPaintBox(TFrame_KEL_SoftedgeMaskEditor& frame, QWidget* parent)
    : TPointEditorPaintBox(parent), frame_(frame) {
  // Both labels are children of the paint box and lie in no layout, so they take their size from
  // adjustSize here and their place from resizeEvent.
  outer_ = new QLabel("Opaque / Outer side", this);
  inner_ = new QLabel("Transparent / Inner side", this);
  for (QLabel* l : {outer_, inner_}) {
    l->setStyleSheet("color: white; background: rgba(0, 0, 0, 128);");
    l->adjustSize();
  }
}

// The view used for painting with QPainter and for reading the mouse alike, so a grip is hit where
// it is drawn. Sizes are raised to at least 1, so a collapsed panel still gives a viewport that is
// not empty. Without a configuration the result is a default view.
TKEL_EditorView TKEL_MaskEditorPaintBox::View() const {
  const TKEL_Viewport vp{0, 0, static_cast<uint32_t>(std::max(1, width())), static_cast<uint32_t>(std::max(1, height()))};
  if (!frame_.Configuration) return {};
  return ComputeMaskEditorView(*frame_.Configuration, vp);
}

// Keeps the outer label in the top right corner and the inner one in the bottom left, each one
// pixel off the edges.
void TKEL_MaskEditorPaintBox::resizeEvent(QResizeEvent*) {
  outer_->move(width() - outer_->width() - 1, 1);
  inner_->move(1, height() - inner_->height() - 1);
}

// Without a configuration only the background is painted. With one, the device drawing is tried
// first, and the QPainter drawing below it runs only when PaintWithDevice returns false.
void TKEL_MaskEditorPaintBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(24, 24, 28));
  TKEL_SoftedgeMaskConfiguration* m = frame_.Configuration;
  const TKEL_Viewport viewport{0, 0, static_cast<uint32_t>(std::max(1, width())), static_cast<uint32_t>(std::max(1, height()))};
  if (!m || PaintWithDevice(p, m, [&](TKEL_WarpEditorOverlay& o) { return o.DrawMask(*m, viewport); })) return;
  // The points are read under the device lock. If it is not obtained in time, this paint shows the
  // bare background.
  TKEL_DeviceLockGuard lock(m->Renderer(), kDeviceLockTimeOutMs);
  if (!lock.Held()) return;
  p.setRenderHint(QPainter::Antialiasing);
  const TKEL_EditorView view = View();
  auto at = [&](const TKEL_Vector3f& v) {
    float x = 0, y = 0;
    ProjectWarpPoint(view.Transforms, v, view.Viewport, x, y);
    return QPointF(x, y);
  };
  // The mask area is a unit square around the origin with Y upwards. The first corner is repeated
  // at the end, so four lines from i to i + 1 close it.
  const TKEL_Vector3f square[5] = {{-0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
  p.setPen(QPen(QColor(255, 255, 255), 1));
  for (int i = 0; i < 4; ++i) p.drawLine(at(square[i]), at(square[i + 1]));
  // Comes before the curve is sampled and the handles are drawn, within the same lock.
  m->PrepareTangents();
  // A line brightness of 0 leaves the curve out altogether. Otherwise it becomes a grey level: 0.5
  // gives 127.5, rounded to 128, and values above 1 are held at 255.
  if (m->LineMaterial.Ambient[0] > 0) {
    const int g = std::clamp(static_cast<int>(std::lround(255 * m->LineMaterial.Ambient[0])), 0, 255);
    p.setPen(QPen(QColor(g, g, g), 1.5));
    QPointF last = at(m->EvaluateCurve(0));
    // Each segment starts where the last one ended, so the curve has no gaps. The last step
    // divides 1000 by 1000 and so reaches the end of the curve exactly.
    for (int i = 1; i <= kCurveSegments; ++i) {
      const QPointF next = at(m->EvaluateCurve(static_cast<double>(i) / kCurveSegments));
      p.drawLine(last, next);
      last = next;
    }
  }
  const auto ring = m->Points().RingPoints();
  p.setPen(QPen(QColor(128, 255, 128, 192), 1));
  for (const TKEL_WarpPoint* q : ring) {
    p.drawLine(at(q->PrevHandle), at(q->Position));
    p.drawLine(at(q->Position), at(q->NextHandle));
  }
  // A second pass over the ring, so that the grips lie on top of all handle lines. The part
  // numbers are 0 for the point, 1 for its previous handle and 2 for its next handle; anchors are
  // square.
  for (const TKEL_WarpPoint* q : ring) {
    DrawEditorGrip(p, at(q->Position), 1, EditorGripColour(*m, *q, 0), m->Points().IsAnchor(q) ? 's' : 'o');
    DrawEditorGrip(p, at(q->PrevHandle), 0.75f, EditorGripColour(*m, *q, 1), 'o');
    DrawEditorGrip(p, at(q->NextHandle), 0.75f, EditorGripColour(*m, *q, 2), 'o');
  }
  // Inner points take no part in the curve; they are shown where they are stored.
  for (const TKEL_WarpPoint& q : m->Points().InnerPoints()) {
    // Inner points are stored from the top left corner with Y downwards, while the view is centred
    // with Y upwards. A stored (0, 0) becomes (-0.5, 0.5), the top left corner of the square, and
    // (0.25, 0.75) becomes (-0.25, -0.25).
    const TKEL_Vector3f src{q.SourcePosition.x - 0.5f, 0.5f - q.SourcePosition.y, 0};
    const TKEL_Vector3f dst{q.Position.x - 0.5f, 0.5f - q.Position.y, 0};
    p.setPen(QPen(QColor(128, 255, 128, 192), 1));
    p.drawLine(at(src), at(dst));
    // For an inner point part 0 is the source position and part 3 the moved position, unlike the
    // handle numbers of a ring point.
    DrawEditorGrip(p, at(src), 1, EditorGripColour(*m, q, 0), '+');
    DrawEditorGrip(p, at(dst), 1, EditorGripColour(*m, q, 3), 'x');
  }
}

void TKEL_MaskEditorPaintBox::ViewMouse(int32_t message, int32_t x, int32_t y, Qt::MouseButtons held) {
  frame_.ViewMouse(message, x, y, held);
}

void TKEL_MaskEditorPaintBox::ViewWheel(int delta) { frame_.WheelSteps(delta); }

// ---- Frame ----

TFrame_KEL_SoftedgeMaskEditor::TFrame_KEL_SoftedgeMaskEditor(QWidget* parent) : QWidget(parent) {
  setMinimumSize(451, 304);
  // The file dialog is held as a function, so LoadFromClick and SaveAsClick depend only on its
  // result and on the name it writes back.
  ChooseFile = [this](bool save, std::string& name) {
    return RunPointFileDialog(this, save, name, "MOX Softedge mask", kSoftedgeMaskFileExt);
  };
  // The controls must exist before the timer starts, because its tick uses the name box and the
  // Prev, Next and Delete buttons.
  Build();
  autosave_ = new QTimer(this);
  autosave_->setInterval(200);
  connect(autosave_, &QTimer::timeout, this, [this] { AutosaveTimerTick(); });
  autosave_->start();
}

TFrame_KEL_SoftedgeMaskEditor::~TFrame_KEL_SoftedgeMaskEditor() = default;

TKEL_WarpPoint* TFrame_KEL_SoftedgeMaskEditor::SelectedRingPoint() const { return ::SelectedRingPoint(Configuration); }
TKEL_WarpPoint* TFrame_KEL_SoftedgeMaskEditor::SelectedInnerPoint() const { return ::SelectedInnerPoint(Configuration); }

// Runs edit under the device lock and returns true only if it ran. A missing configuration also
// gives false, so an edit may use Configuration without a check of its own. Callers skip their
// repaint and refill on false; `what` names the dropped edit in the log.
bool TFrame_KEL_SoftedgeMaskEditor::Locked(const char* what, const std::function<void()>& edit) {
  if (!Configuration) return false;
  TKEL_DeviceLockGuard lock(Configuration->Renderer(), kDeviceLockTimeOutMs);
  if (!lock.Held()) {
    LogMaskEditor(std::string("Device lock not obtained: ") + what + " dropped");
    return false;
  }
  edit();
  return true;
}

// Callbacks stored here outlive this method, so they capture `this`, plain values or the member
// behind m, while the local helpers that capture everything by reference are used only during the
// build.
void TFrame_KEL_SoftedgeMaskEditor::Build() {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  PaintBox_Mask = new TKEL_MaskEditorPaintBox(*this, this);
  outer->addWidget(PaintBox_Mask, 1);
  auto* side = new QWidget(this);
  side->setFixedWidth(430);
  auto* stack = new QVBoxLayout(side);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(2);
  outer->addWidget(side);
  auto group = [&](const char* title) { return AddPointEditorGroup(side, stack, title); };
  auto button = [&](QGroupBox* box, int r, int c, const char* text, const char* hint, std::function<void()> slot) {
    return AddPointEditorButton(box, r, c, text, hint, this, std::move(slot));
  };
  auto changed = [this](QObject* sender) { EditChanged(sender); };
  // An alias of the member pointer, not of the configuration it points to now. Getters and setters
  // that capture it therefore follow when UpdateControls switches to another mask, and they need
  // Configuration to be set when they are called.
  TKEL_SoftedgeMaskConfiguration*& m = Configuration;

  QGroupBox* g = group("Selected Point");
  auto* grid = static_cast<QGridLayout*>(g->layout());
  auto* keys = new QHBoxLayout;
  for (const char* text : {"DBLCK = insert pt.", "+ CTRL = inner pt.", "+ SHIFT = line pt."})
    keys->addWidget(new QLabel(text, g));
  grid->addLayout(keys, 0, 0, 1, 5);
  // The number picks the target in SelectPoint: 0 previous, 1 next, 2 first point, 3 last point.
  Button_Prev = button(g, 1, 0, "Prev", nullptr, [this] { SelectPoint(0); });
  Button_Next = button(g, 1, 1, "Next", nullptr, [this] { SelectPoint(1); });
  Button_Start = button(g, 1, 2, "0", "Select point: Start", [this] { SelectPoint(2); });
  Button_End = button(g, 1, 3, "1", "Select point: End", [this] { SelectPoint(3); });
  Button_Delete = button(g, 1, 4, "Delete", "Delete selected warp-point (Double-click on point)", [this] {
    if (!Configuration || !Configuration->SelectedPoint) return;
    Configuration->DeleteSelectedPoint();
    Paint();
    UpdateControls(Configuration);
  });

  g = group("Editor view");
  controls_.AddNumber(g, 0, 0, "Zoom:", "View_Zoom", TKind::View, [&m] { return m->ViewZoom; },
                      [&m](float v) { m->SetViewZoom(v); }, changed);
  controls_.AddNumber(g, 1, 0, "Panning X:", "View_XPos", TKind::View, [&m] { return m->ViewPanX; },
                      [&m](float v) { m->SetViewPanX(v); }, changed);
  controls_.AddNumber(g, 1, 1, "Y:", "View_YPos", TKind::View, [&m] { return m->ViewPanY; },
                      [&m](float v) { m->SetViewPanY(v); }, changed);
  controls_.AddSwitch(g, 0, 1, "Preview:", "Preview", TKind::View, [&m] { return m->ViewEnabled; },
                      [&m](bool v) { m->SetViewEnabled(v); }, changed);
  grid = static_cast<QGridLayout*>(g->layout());
  // Both sliders run from 0 to 100 and differ only in `line`, which is captured by value because
  // the connection lives on after this helper is gone.
  auto slider = [&](int row, const char* text, bool line) {
    grid->addWidget(new QLabel(text, g), row, 0);
    auto* s = new QSlider(Qt::Horizontal, g);
    s->setRange(0, 100);
    grid->addWidget(s, row, 1, 1, 2);
    connect(s, &QSlider::valueChanged, this, [this, line] { BrightnessChanged(line); });
    return s;
  };
  TrackBar_LineBrightness = slider(2, "Line brightness:", true);
  TrackBar_ContentBrightness = slider(3, "Content brightness:", false);
  Button_Default = button(g, 2, 3, "Default", "Reset to default editor-view", [this] {
    // The three values change under one lock, so no drawing that holds the lock sees a half reset
    // view. If the lock is not obtained, neither the view nor the controls are touched.
    if (!Locked("the view reset", [this] {
          Configuration->SetViewZoom(1);
          Configuration->SetViewPanX(0);
          Configuration->SetViewPanY(0);
        }))
      return;
    Paint();
    UpdateControls(Configuration);
  });
  Button_Capture = button(g, 3, 3, "C", "Capture actual frame from Screen/head", [this] {
    if (!Configuration) return;
    // Only raises a request and asks for a repaint; no frame is taken in this handler.
    Configuration->CaptureContentRequested = true;
    Paint();
  });

  GroupBox_SelectedLinePoint = g = group("Selected line-point");
  // Position X: the end points keep their sides; a curve point's factor follows its X.
  AddRingPointFields(
      controls_, g, [this] { return SelectedRingPoint(); },
      [this](TKEL_WarpPoint& p, float v) {
        // For the first and last point the typed value is ignored: X goes back to -0.5 or 0.5 and
        // Z to 0. Any other point takes X as typed, and its factor is X + 0.5 held within 0 to 1:
        // 0.2 gives 0.7, while 0.8 keeps X at 0.8 but gives a factor of 1.
        if (&p == &Configuration->GetFirstPoint() || &p == &Configuration->GetLastPoint()) {
          p.Position.x = &p == &Configuration->GetFirstPoint() ? -0.5f : 0.5f;
          p.Position.z = 0;
        } else {
          p.Position.x = v;
          p.SourceFactor = std::clamp(v + 0.5f, 0.0f, 1.0f);
        }
      },
      [](TKEL_WarpPoint& p, float v) { p.SourceFactor = std::clamp(v, 0.0f, 1.0f); }, changed);
  GroupBox_SelectedInnerPoint = g = group("Selected inner-point");
  AddInnerPointFields(controls_, g, [this] { return SelectedInnerPoint(); }, changed);
  grid = static_cast<QGridLayout*>(g->layout());
  // This box is not in the table of controls_, so EditChanged reads it and UpdateControls fills it
  // by hand. The clicked signal comes from the user only, not from setChecked.
  CheckBox_InnerSmooth = new QCheckBox("Smooth:", g);
  grid->addWidget(CheckBox_InnerSmooth, 4, 0, 1, 2);
  connect(CheckBox_InnerSmooth, &QCheckBox::clicked, this, [this] { EditChanged(CheckBox_InnerSmooth); });
  CheckBox_RelativeMode = new QCheckBox("Relative-mode: (Move point completely, SHIFT)", g);
  grid->addWidget(CheckBox_RelativeMode, 5, 0, 1, 6);
  connect(CheckBox_RelativeMode, &QCheckBox::clicked, this, [this] {
    if (!Updating) Locked("the relative mode", [this] { Configuration->MoveInnerPointCompletely = CheckBox_RelativeMode->isChecked(); });
  });

  g = group("Mask");
  grid = static_cast<QGridLayout*>(g->layout());
  grid->addWidget(new QLabel("Mask name:", g), 0, 0);
  ComboBox_MaskName = new QComboBox(g);
  grid->addWidget(ComboBox_MaskName, 0, 1, 1, 3);
  // This signal also comes when code clears, fills or selects in the box, which is why
  // NameSelected has to check NameComboFilling.
  connect(ComboBox_MaskName, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) { NameSelected(i); });
  Button_Save = button(g, 1, 0, "Save", nullptr, [this] {
    if (Configuration) Configuration->Save(Configuration->FileName, true);
  });
  Button_LoadFrom = button(g, 1, 1, "Load from...", "Import warp-data from another file", [this] { LoadFromClick(); });
  Button_Reset = button(g, 1, 2, "Reset", "Clear all points and reset to an empty warp", [this] { ResetClick(); });
  Button_SaveAs = button(g, 1, 3, "Save as...", "Save warp-data to another file", [this] { SaveAsClick(); });

  g = group("Main settings");
  grid = static_cast<QGridLayout*>(g->layout());
  grid->addWidget(new QLabel("Mask type:", g), 0, 0);
  ComboBox_MaskType = new QComboBox(g);
  grid->addWidget(ComboBox_MaskType, 0, 1);
  // Unlike the name box this listens to activated, which only the user's choice sends, so filling
  // the box does not change the mask type.
  connect(ComboBox_MaskType, qOverload<int>(&QComboBox::activated), this, [this](int i) { MaskTypeChanged(i); });
  grid->addWidget(new QLabel("Resolution:", g), 0, 2);
  // Drives nothing in the mask editor.
  MouseUpDownEdit_Resolution = new TMouseUpDownEdit(g);
  MouseUpDownEdit_Resolution->setText("40");
  grid->addWidget(MouseUpDownEdit_Resolution, 0, 3);

  stack->addStretch(1);
  Button_Exit = new QPushButton("Exit", side);
  Button_Exit->setDefault(true);
  stack->addWidget(Button_Exit);
}

// Only queues a repaint, so it is cheap to call after each change, and several calls before the
// next paint become one.
void TFrame_KEL_SoftedgeMaskEditor::Paint() { PaintBox_Mask->update(); }

// Follows a change of the configuration. The pending time is set by the first change only, so
// further edits do not put the autosave off. As 0 means nothing is pending, a tick count of 0 is
// stored as 1.
void TFrame_KEL_SoftedgeMaskEditor::AfterChange() {
  if (!Configuration) return;
  Paint();
  UpdateControls(Configuration);
  if (AutosavePendingSince == 0) AutosavePendingSince = std::max<uint32_t>(1, GetMasterTickMS());
}

// Makes the given configuration the edited one, even if the lock then fails, and fills the
// controls from it. While it runs, Updating stops the sliders and edits from writing the shown
// values back.
void TFrame_KEL_SoftedgeMaskEditor::UpdateControls(TKEL_SoftedgeMaskConfiguration* configuration) {
  Configuration = configuration;
  Updating = true;
  try {
    // Filled on the first call only. The order matters, as the index of an entry is the value of
    // Meshtype.
    if (ComboBox_MaskType->count() < 2)
      ComboBox_MaskType->addItems({"Constant (DONT use this here!)", "Constant soft (Default)", "Progressive"});
    if (Configuration) {
      TKEL_DeviceLockGuard lock(Configuration->Renderer(), kDeviceLockTimeOutMs);
      if (lock.Held()) {
        TKEL_SoftedgeMaskConfiguration& m = *Configuration;
        CheckBox_RelativeMode->setChecked(m.MoveInnerPointCompletely);
        TrackBar_LineBrightness->setValue(static_cast<int>(std::lround(100 * m.LineMaterial.Ambient[0])));
        TrackBar_ContentBrightness->setValue(static_cast<int>(std::lround(100 * m.ContentMaterial.Ambient[0])));
        TKEL_WarpPoint* ringPoint = SelectedRingPoint();
        TKEL_WarpPoint* innerPoint = SelectedInnerPoint();
        ShowSelectedPart(controls_, ringPoint != nullptr, innerPoint != nullptr, m.SelectedPart);
        NameComboFilling = true;
        // The names are read again only after a load, a save under another name or a switch of
        // mask has cleared the flag. Without a manager the list stays empty.
        if (!nameListFilled_) {
          nameListFilled_ = true;
          std::vector<std::string> names;
          if (m.Manager()) m.Manager()->FillMaskNames(&names, true, true);
          ComboBox_MaskName->clear();
          for (const std::string& n : names) ComboBox_MaskName->addItem(QString::fromStdString(n));
        }
        // Takes the first entry that matches the configuration's name. If none does, -1 leaves the
        // box without a selection.
        int found = -1;
        for (int i = 0; i < ComboBox_MaskName->count() && found < 0; ++i)
          if (SameTextLocked(ComboBox_MaskName->itemText(i).toStdString(), m.GetName())) found = i;
        ComboBox_MaskName->setCurrentIndex(found);
        NameComboFilling = false;
        // A box with the focus is left alone, so a choice the user is making is not overwritten.
        if (!ComboBox_MaskType->hasFocus()) ComboBox_MaskType->setCurrentIndex(m.Meshtype);
        // Point fields are filled only while a point of their kind is selected; view and file
        // fields are always available.
        controls_.Fill([&](TKind k) {
          return k == TKind::RingPoint ? ringPoint != nullptr : k == TKind::InnerPoint ? innerPoint != nullptr : true;
        });
        if (innerPoint) CheckBox_InnerSmooth->setChecked(innerPoint->CalcType == 1);
        GroupBox_SelectedLinePoint->setVisible(ringPoint != nullptr);
        GroupBox_SelectedInnerPoint->setVisible(innerPoint != nullptr);
      }
    }
  } catch (const std::exception& e) {
    LogMaskEditor(std::string("UpdateControls: ") + e.what());
  }
  // Cleared outside the try block, so an exception during the filling does not leave the handlers
  // switched off.
  NameComboFilling = false;
  Updating = false;
}

// Common handler of the edits and check boxes. An edit without the focus is ignored, since its
// text was then set by code and not typed; check boxes pass without that test.
void TFrame_KEL_SoftedgeMaskEditor::EditChanged(QObject* sender) {
  if (!Configuration || Updating) return;
  auto* edit = qobject_cast<TMouseUpDownEdit*>(sender);
  if (edit && !edit->hasFocus()) return;
  try {
    bool pointChanged = false;
    if (!Locked("an edit", [&] {
          // The selection is looked up inside the lock, so the points belong to the state that is
          // about to be edited.
          TKEL_WarpPoint* ringPoint = SelectedRingPoint();
          TKEL_WarpPoint* innerPoint = SelectedInnerPoint();
          TKind kind = TKind::View;
          if (controls_.Apply(sender, [&](TKind k) {
                return k == TKind::RingPoint ? ringPoint != nullptr : k == TKind::InnerPoint ? innerPoint != nullptr : true;
              }, kind))
            pointChanged = kind != TKind::View;
          // Apply returns false for the smooth box, which is not in its table, so the box is
          // compared here whichever control sent the event. Only a real difference counts as a
          // change.
          if (innerPoint) {
            const uint8_t calc = CheckBox_InnerSmooth->isChecked() ? 1 : 0;
            if (innerPoint->CalcType != calc) {
              innerPoint->CalcType = calc;
              pointChanged = true;
            }
          }
          // View fields such as zoom and panning do not mark the configuration as modified; file
          // and point fields do.
          if (pointChanged) {
            Configuration->Modified = true;
            Configuration->Changed(true);
          }
        }))
      return;
    AfterChange();
  } catch (...) {
  }
}

// Without a selection, 0 and 1 change nothing, while 2 and 3 still pick an end point. Selecting
// does not mark the configuration as modified.
void TFrame_KEL_SoftedgeMaskEditor::SelectPoint(int which) {
  if (!Locked("the selection", [&] {
        TKEL_SoftedgeMaskConfiguration& m = *Configuration;
        if (which <= 1 && m.SelectedPoint) m.SelectedPoint = which == 0 ? m.SelectedPoint->Prev : m.SelectedPoint->Next;
        if (which == 2) m.SelectedPoint = &m.GetFirstPoint();
        if (which == 3) m.SelectedPoint = &m.GetLastPoint();
      }))
    return;
  Paint();
  UpdateControls(Configuration);
}

// Turns the slider's 0 to 100 into 0 to 1, so 40 is stored as 0.4 and UpdateControls shows it as
// 40 again. The content brightness also sets the diffuse colour; the line brightness sets the
// ambient colour alone.
void TFrame_KEL_SoftedgeMaskEditor::BrightnessChanged(bool line) {
  if (!Configuration || Updating) return;
  const float b = static_cast<float>((line ? TrackBar_LineBrightness : TrackBar_ContentBrightness)->value()) / 100;
  if (!Locked("the brightness", [&] {
        TKEL_EditorMaterial& mat = line ? Configuration->LineMaterial : Configuration->ContentMaterial;
        mat.Ambient[0] = mat.Ambient[1] = mat.Ambient[2] = b;
        mat.Ambient[3] = 0;
        if (!line) {
          mat.Diffuse[0] = mat.Diffuse[1] = mat.Diffuse[2] = b;
          mat.Diffuse[3] = 0;
        }
      }))
    return;
  Paint();
  UpdateControls(Configuration);
}

// The index is stored as the mesh type as it stands. A negative index means no entry and is
// dropped before the cast to an unsigned byte could turn it into a large type.
void TFrame_KEL_SoftedgeMaskEditor::MaskTypeChanged(int index) {
  if (index < 0 || !Locked("the mask type", [&] {
        Configuration->SetMeshtype(static_cast<uint8_t>(index));
        Configuration->Modified = true;
        Configuration->Changed(true);
      }))
    return;
  Paint();
}

void TFrame_KEL_SoftedgeMaskEditor::ResetClick() {
  if (!Configuration) return;
  // No is the default: a question nobody answers wipes nothing.
  if (TMOXDialogWithTimeOut::ExecuteDialogWithTimeOut(
          "Confirm reset", "Really reset warp?\r\nAll additional points will be deleted...", kQuestionTimeOutMs,
          false, true) != IDYES)
    return;
  if (!Locked("the reset", [this] {
        // Mesh type 0 does not survive a reset: it becomes 1 before the points are cleared. Other
        // types are kept.
        if (Configuration->Meshtype == 0) Configuration->SetMeshtype(1);
        Configuration->Clear();
        Configuration->Modified = true;
      }))
    return;
  AfterChange();
}

// Only the sign of delta counts: each call multiplies or divides the zoom by 1.1, so a step up
// from 1 gives 1.1 and a step down leads back to about 1.
void TFrame_KEL_SoftedgeMaskEditor::WheelSteps(int delta) {
  if (!Configuration || delta == 0) return;
  if (!Locked("the zoom", [&] {
        Configuration->SetViewZoom(delta > 0 ? Configuration->ViewZoom * 1.1f : Configuration->ViewZoom / 1.1f);
      }))
    return;
  Paint();
  UpdateControls(Configuration);
  DropPendingWheelMessages();
}

void TFrame_KEL_SoftedgeMaskEditor::ViewMouse(int32_t message, int32_t x, int32_t y, Qt::MouseButtons held) {
  if (!Configuration) return;
  const TKEL_EditorMouseInput in = EditorMouseInput(message, x, y, held, *PaintBox_Mask);
  const TKEL_EditorView view = PaintBox_Mask->View();
  // The controls are refilled and the autosave started only when the mouse action returns true;
  // other events end here.
  if (MaskEditorMouseAction(*Configuration, Configuration->Renderer(), &view, in)) AfterChange();
}

// The dialog starts from the current file name. Even after a cancel or a failed load, the name
// list is marked for a new reading and the manager's change count goes up.
void TFrame_KEL_SoftedgeMaskEditor::LoadFromClick() {
  if (!Configuration) return;
  std::string name = Configuration->FileName.string();
  if (ChooseFile(false, name) && Configuration->Load(name, true)) AfterChange();
  nameListFilled_ = false;
  if (Configuration->Manager()) Configuration->Manager()->IncChangeCount();
}

void TFrame_KEL_SoftedgeMaskEditor::SaveAsClick() {
  if (!Configuration) return;
  // Changes still unsaved go to the configuration's own file first, and this happens even if the
  // dialog is then cancelled.
  if (Configuration->Modified) Configuration->Save(Configuration->FileName, true);
  std::string name = Configuration->FileName.string();
  const bool confirmed = ChooseFile(true, name);
  TKEL_SoftedgeMaskConfiguration* saved = Configuration;
  if (confirmed) saved->Save(name, true);
  nameListFilled_ = false;
  // After a confirmed save the editor moves on to the manager's configuration for the chosen name.
  // On a cancel, without a manager or when none is returned, it stays with the current one.
  TKEL_SoftedgeMaskConfiguration* next =
      confirmed && saved->Manager() ? saved->Manager()->GetMaskConfiguration(name) : saved;
  if (!next) next = saved;
  // A configuration of that name made earlier still held the old contents.
  if (confirmed && next != saved) next->Load(next->FileName, false);
  UpdateControls(next);
  // Read from the box after UpdateControls, which has just selected the entry of the new
  // configuration.
  if (MaskNameRef) *MaskNameRef = ComboBox_MaskName->currentText().toStdString();
  Paint();
}

void TFrame_KEL_SoftedgeMaskEditor::NameSelected(int index) {
  if (NameComboFilling || !Configuration || index < 0) return;
  const std::string name = ComboBox_MaskName->itemText(index).toStdString();
  // Choosing the mask that is already being edited neither saves nor reloads anything.
  if (SameTextLocked(name, Configuration->GetName())) return;
  // Has to come before the switch, since UpdateControls replaces Configuration and the changes
  // would otherwise stay unsaved in the mask left behind.
  if (Configuration->Modified) Configuration->Save(Configuration->FileName, true);
  TKEL_SoftedgeMaskConfiguration_Manager* manager = Configuration->Manager();
  TKEL_SoftedgeMaskConfiguration* next = manager ? manager->GetMaskConfiguration(name) : nullptr;
  if (next) {
    // The head's edge takes the new name under the device lock, then the preset manager's,
    // found by its own number: a subset of heads keeps the preset's numbers.
    TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* presets = manager->Presets();
    // The preset is touched only for a real head and for edges 1 to 4, the range used as the index
    // of the head's mask arrays.
    if (presets && HeadIndex >= 0 && Edge >= 1 && Edge <= 4)
      Locked("the head's mask name", [&] {
        presets->Lock();
        TKEL_MultiAdapterPresentationConfiguration_Preset& preset = presets->EffectivePreset();
        for (int32_t i = 0; i < preset.AdaptersCount(); ++i)
          if (auto* head = preset.GetHead(i); head && head->HeadIndex == HeadIndex) {
            head->SoftedgeMask_Name[Edge] = name;
            // Cleared together with the name, so the head does not keep the old mask's
            // configuration under the new name.
            head->SoftedgeMaskConfig[Edge] = nullptr;
          }
        presets->Unlock();
      });
    nameListFilled_ = false;
    // Comes after the preset was written, so Locked above still used the renderer of the previous
    // configuration.
    UpdateControls(next);
    manager->IncChangeCount();
  }
  if (MaskNameRef) *MaskNameRef = name;
  Paint();
  if (OnMaskChanged) OnMaskChanged();
}

void TFrame_KEL_SoftedgeMaskEditor::AutosaveTimerTick() {
  // The timer rests during the run, so a save that takes longer than the interval, or one that
  // handles events, is not entered a second time. The next interval counts from the end of the
  // run.
  autosave_->stop();
  PointEditorAutosaveRun(Configuration, AutosavePendingSince, ComboBox_MaskName->hasFocus(),
                         Configuration ? std::filesystem::path(Configuration->GetName()) : std::filesystem::path(), Button_Prev, Button_Next, Button_Delete);
  autosave_->start();
}

void TFrame_KEL_SoftedgeMaskEditor::AskSaveOnClose() {
  AskSaveChangesOnClose(Configuration, AutosavePendingSince, "Softedge mask editor",
                        Configuration ? std::filesystem::path(Configuration->GetName()) : std::filesystem::path());
}

// ---- Form and dialog ----

TForm_KEL_SoftedgeMask_Editor::TForm_KEL_SoftedgeMask_Editor(QWidget* parent) : TFormMOXDialog(parent) {
  setWindowTitle("Softedge mask editor");
  resize(994, 787);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Frame = new TFrame_KEL_SoftedgeMaskEditor(this);
  layout->addWidget(Frame);
  // Exit saves changes without a question and ends with mrOk, whereas reject asks first.
  connect(Frame->Button_Exit, &QPushButton::clicked, this, [this] {
    if (Frame->Configuration && Frame->Configuration->Modified)
      Frame->Configuration->Save(Frame->Configuration->GetName(), true);
    SetModalResult(mrOk);
  });
}

// The question comes before the base class closes the dialog, while the frame and its
// configuration are still in use.
void TForm_KEL_SoftedgeMask_Editor::reject() {
  Frame->AskSaveOnClose();
  TFormMOXDialog::reject();
}

// Wheel events that no child control takes arrive here, so the wheel also zooms the view with the
// pointer over a free part of the side panel. Accepting the event keeps it from going further up.
void TForm_KEL_SoftedgeMask_Editor::wheelEvent(QWheelEvent* e) {
  e->accept();
  Frame->WheelSteps(e->angleDelta().y());
}

// Runs the editor until it is closed and returns true only for mrOk. NameSelected and SaveAsClick
// write maskName at once, so it may have changed even when the result is false. An exception is
// logged and also gives false.
bool TKEL_SoftedgeMaskEditorDialog::Execute(TKEL_SoftedgeMaskConfiguration* configuration, std::string& maskName,
                                            const std::function<void()>& onMaskChanged, int32_t edge,
                                            int32_t headIndex) {
  if (!configuration) return false;
  try {
    TForm_KEL_SoftedgeMask_Editor form;
    // Empty bounds mean there is no stored position yet, so the form keeps its own size. Later
    // calls reuse the geometry stored after ShowModal.
    if (bounds_.left() < bounds_.right()) form.setGeometry(bounds_);
    form.Frame->UpdateControls(configuration);
    form.Frame->HeadIndex = headIndex;
    form.Frame->Edge = edge;
    form.Frame->MaskNameRef = &maskName;
    form.Frame->OnMaskChanged = onMaskChanged;
    form.raise();
    // With a delay of 0 the call waits for the event loop, which ShowModal runs, so OnShown sees
    // the form in use. Tying it to the form drops the call if the form is gone first.
    if (OnShown) QTimer::singleShot(0, &form, [this, &form] { OnShown(form); });
    const int result = form.ShowModal();
    bounds_ = form.geometry();
    return result == mrOk;
  } catch (const std::exception& e) {
    LogMaskEditor(std::string("Execute: ") + e.what());
    return false;
  }
}

namespace {
TKEL_SoftedgeMaskEditorDialog* gMaskEditorDialog = nullptr;
}

// Null before the unit is initialised, after it is finalised and in a further instance of the
// application, so callers must check the result.
TKEL_SoftedgeMaskEditorDialog* SoftedgeMaskEditorDialog() { return gMaskEditorDialog; }

void InitUnit_KEL_SoftedgeMask_Editor_Dialog() {
  if (!StartupManager_InitUnit("KEL_SoftedgeMask_Editor_Dialog")) return;
  // Only the first instance of the application gets a dialog object; FinalizeUnit deletes it.
  if (IsFirstApplicationInstance()) gMaskEditorDialog = new TKEL_SoftedgeMaskEditorDialog;
}

void FinalizeUnit_KEL_SoftedgeMask_Editor_Dialog() {
  // Deleting a null pointer does nothing, so this also works where no dialog was made. The pointer
  // is then cleared, so the accessor gives null rather than a deleted object.
  delete gMaskEditorDialog;
  gMaskEditorDialog = nullptr;
  StartupManager_FinalizeUnit("KEL_SoftedgeMask_Editor_Dialog");
}
