/*
 * Builds the shared parts of the warp point editors: tables that tie edit boxes and check boxes to
 * values of the selected point, a paint box that turns mouse events into editor messages, and
 * helpers for grips, file dialogs and saving. AddNumber and AddSwitch register a widget with a
 * getter and a setter; Fill then copies values into the widgets and Apply writes the one changed
 * widget back. Getters and setters look the point up at the moment of the call, so one set of
 * widgets follows the selection. The caller's availability test therefore has to refuse a field
 * kind while no such point is selected.
 */
#include "output/forms/KEL_PointEditorControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QLabel>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <initializer_list>
#include <tuple>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/UserDialogs.h"
#include "output/OutputRendererPeer.h"
#include "foundation/InputState.h"
#include "output/warp/KEL_PointConfiguration.h"
#include "platform/RenderDevice.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "ui/KEL_Components.h"

// One numeric field: the widgets, the key for lookups, and the accessors. The kind decides whether
// Fill and Apply may call get and set, which can dereference the selected point.
struct TPointEditorControls::TNumber {
  TMouseUpDownEdit* edit;
  QLabel* label;
  std::string name;
  TPointEditorField kind;
  std::function<float()> get;
  std::function<void(float)> set;
};
struct TPointEditorControls::TSwitch {
  QCheckBox* box;
  std::string name;
  TPointEditorField kind;
  std::function<bool()> get;
  std::function<void(bool)> set;
};

TPointEditorControls::TPointEditorControls() = default;
// Defined here, where TNumber and TSwitch are complete types, because destroying the unique_ptr
// entries needs their full definition.
TPointEditorControls::~TPointEditorControls() = default;

// Each logical column takes two grid columns, label then edit: column 1 lands in grid columns 2
// and 3. The box must already have a QGridLayout, since the cast is unchecked. The returned edit
// is owned by the box through Qt parenting.
TMouseUpDownEdit* TPointEditorControls::AddNumber(QWidget* box, int row, int column, const char* label,
                                                  const std::string& name, TPointEditorField kind,
                                                  std::function<float()> get, std::function<void(float)> set,
                                                  std::function<void(QObject*)> onChange) {
  auto* grid = static_cast<QGridLayout*>(box->layout());
  auto* l = new QLabel(label, box);
  auto* e = new TMouseUpDownEdit(box);
  e->SetStepsPixel(10);
  e->setText("1.000000");
  e->setObjectName(QString::fromStdString("MouseUpDownEdit_" + name));
  grid->addWidget(l, row, column * 2);
  grid->addWidget(e, row, column * 2 + 1);
  e->OnChange = [onChange](TMouseUpDownEdit* sender) { onChange(sender); };
  numbers_.push_back(std::make_unique<TNumber>(TNumber{e, l, name, kind, std::move(get), std::move(set)}));
  return e;
}

// The check box carries its own text, so it spans both grid columns that a number's label and edit
// would use.
QCheckBox* TPointEditorControls::AddSwitch(QWidget* box, int row, int column, const char* label,
                                           const std::string& name, TPointEditorField kind, std::function<bool()> get,
                                           std::function<void(bool)> set, std::function<void(QObject*)> onChange) {
  auto* grid = static_cast<QGridLayout*>(box->layout());
  auto* c = new QCheckBox(label, box);
  c->setObjectName(QString::fromStdString("CheckBox_" + name));
  grid->addWidget(c, row, column * 2, 1, 2);
  // The signal is clicked, not toggled: setChecked in Fill does not emit clicked, so refreshing
  // the panel never comes back as a user change.
  QObject::connect(c, &QCheckBox::clicked, c, [onChange, c] { onChange(c); });
  switches_.push_back(std::make_unique<TSwitch>(TSwitch{c, name, kind, std::move(get), std::move(set)}));
  return c;
}

// Names are the lookup key and the first match wins, so a name should be registered once. An
// unknown name gives nullptr, as in LabelOf and Check.
TMouseUpDownEdit* TPointEditorControls::Edit(const std::string& name) const {
  for (const auto& n : numbers_)
    if (n->name == name) return n->edit;
  return nullptr;
}

QLabel* TPointEditorControls::LabelOf(const std::string& name) const {
  for (const auto& n : numbers_)
    if (n->name == name) return n->label;
  return nullptr;
}

QCheckBox* TPointEditorControls::Check(const std::string& name) const {
  for (const auto& s : switches_)
    if (s->name == name) return s->box;
  return nullptr;
}

// Shows the current values. The availability test runs before the getter, so a getter that needs a
// selected point is not called without one.
void TPointEditorControls::Fill(const std::function<bool(TPointEditorField)>& available) {
  // An edit with the focus is left alone, otherwise a refresh would overwrite what the user is
  // typing.
  for (const auto& n : numbers_)
    if (available(n->kind) && !n->edit->hasFocus()) n->edit->SetText(FormatEditorNumber(n->get()));
  for (const auto& s : switches_)
    if (available(s->kind)) s->box->setChecked(s->get());
}

// Finds the widget that sent the change and stores its value. Returns false, with kind untouched,
// when the sender is unknown or its kind is not available; on true, kind tells the caller what
// sort of field changed.
bool TPointEditorControls::Apply(QObject* sender, const std::function<bool(TPointEditorField)>& available,
                                 TPointEditorField& kind) {
  for (const auto& n : numbers_)
    if (n->edit == sender && available(n->kind)) {
      // Unreadable text falls back to the value from get, so the setter still runs but receives
      // the old number.
      n->set(ReadEditorNumber(n->edit->text(), n->get()));
      kind = n->kind;
      return true;
    }
  for (const auto& s : switches_)
    if (s->box == sender && available(s->kind)) {
      s->set(s->box->isChecked());
      kind = s->kind;
      return true;
    }
  return false;
}

QString FormatEditorNumber(float v) { return QString::fromStdString(FormatFloatFixed(true, 6, false, v)); }

// Parses with a decimal point whatever the system locale: " 2.5 " gives 2.5, while "2,5" or an
// empty text keeps current. The finite check is needed because toFloat also accepts "inf" and
// "nan", which would spoil the point's geometry.
float ReadEditorNumber(const QString& text, float current) {
  bool ok = false;
  const float v = text.trimmed().toFloat(&ok);
  return ok && std::isfinite(v) ? v : current;
}

// Draws a grip centred on c: 'o' a circle, 'x' and '+' crosses, any other character a square. At
// scale 1 the crosses span 16 units; circle and square are inset by 2 on each side and span 12.
// The inset and the pen width do not scale.
void DrawEditorGrip(QPainter& p, QPointF c, float scale, uint32_t argb, char shape) {
  const double h = 8.0 * scale;
  const QRectF r(c.x() - h, c.y() - h, 2 * h, 2 * h);
  // fromRgba keeps the alpha byte; building the QColor directly from the number would drop it and
  // make translucent grips opaque.
  QPen pen{QColor::fromRgba(argb)};
  pen.setWidthF(2);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (shape) {
    case 'o': p.drawEllipse(r.adjusted(2, 2, -2, -2)); break;
    case 'x':
      p.drawLine(r.topLeft(), r.bottomRight());
      p.drawLine(r.topRight(), r.bottomLeft());
      break;
    case '+':
      p.drawLine(QPointF(c.x(), r.top()), QPointF(c.x(), r.bottom()));
      p.drawLine(QPointF(r.left(), c.y()), QPointF(r.right(), c.y()));
      break;
    default: p.drawRect(r.adjusted(2, 2, -2, -2)); break;
  }
}

// Hover wins over selection, and selection over the translucent white default. The selection is
// compared by address, so q must be the configuration's own point and not a copy. The part also
// indexes HoverFlags and must lie within it.
uint32_t EditorGripColour(const TKEL_PointConfiguration& c, const TKEL_WarpPoint& q, int part) {
  if (q.HoverFlags[part]) return 0xFF00FF00u;
  if (c.SelectedPoint == &q && c.SelectedPart == part) return 0xFFFF8080u;
  return 0xC0FFFFFFu;
}

TPointEditorPaintBox::TPointEditorPaintBox(QWidget* parent) : QWidget(parent) {
  // Without tracking Qt reports moves only while a button is held, and hovering over a grip would
  // go unnoticed.
  setMouseTracking(true);
  // Qt no longer clears the background before painting, so the paint code has to cover the whole
  // widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(300, 300);
}

TPointEditorPaintBox::~TPointEditorPaintBox() { FreeDeviceObjects(); }

// Runs from the destructor and when the renderer changes. The overlay has to go first, because
// freeing its names needs a scene of the chain that is dropped afterwards. With no chain it merely
// resets the pointers, so a repeated call does nothing more.
void TPointEditorPaintBox::FreeDeviceObjects() {
  // The overlay's names live in this thread's context: freed inside a scene of the panel.
  if (chain_ && overlay_.LiveNames() > 0) {
    platform::IRenderDevice* device = nullptr;
    if (chain_->BeginScene(device, false)) {
      overlay_.Free();
      chain_->EndSceneAndPresent();
    }
  }
  chain_.reset();
  chainRenderer_ = nullptr;
}

// Renders the overlay through the configuration's renderer, reads the picture back and paints it
// into p. False means there was no configuration, peer or device, or a step failed; this method
// has then put nothing into p, so the caller can still paint another way. The result is also kept
// in drawnWithDevice_.
bool TPointEditorPaintBox::PaintWithDevice(QPainter& p, const TKEL_PointConfiguration* c,
                                           const std::function<bool(TKEL_WarpEditorOverlay&)>& draw) {
  auto* peer = c ? dynamic_cast<TKEL_D3D_Renderer_OutputPeer*>(c->Renderer()) : nullptr;
  TKEL_D3D_Renderer* renderer = peer ? &peer->Renderer() : nullptr;
  drawnWithDevice_ = false;
  if (!renderer || !renderer->GetDevice()) return false;
  // The swap chain belongs to one renderer, so a different one means releasing the old objects and
  // building a new chain. The first call takes this path too, as chainRenderer_ is then null.
  if (chainRenderer_ != renderer) {
    FreeDeviceObjects();
    chain_ = std::make_unique<TKEL_ExtraWindowedSwapChain>(*renderer, *this);
    chainRenderer_ = renderer;
  }
  platform::IRenderDevice* device = nullptr;
  if (!chain_->BeginScene(device, true)) return false;
  const bool drawn = draw(overlay_);
  // EndSceneAndPresent stands first in the condition so that the opened scene is closed even when
  // draw reported failure.
  if (!chain_->EndSceneAndPresent() || !drawn || chain_->ReadBackImage().empty()) return false;
  // This QImage uses the read-back buffer in place without copying it, so the chain must keep the
  // buffer unchanged until drawImage is done.
  const QImage image(chain_->ReadBackImage().data(), chain_->ReadBackWidth(), chain_->ReadBackHeight(),
                     QImage::Format_RGBA8888);
  p.drawImage(0, 0, image);
  drawnWithDevice_ = true;
  return true;
}

namespace {
// Buttons other than left and right, including the extra side buttons, are reported as the middle
// one.
int32_t ButtonMessage(Qt::MouseButton b, bool down) {
  if (b == Qt::LeftButton) return down ? emLeftDown : emLeftUp;
  if (b == Qt::RightButton) return down ? emRightDown : emRightUp;
  return down ? emMiddleDown : emMiddleUp;
}
}  // namespace

void TPointEditorPaintBox::mousePressEvent(QMouseEvent* e) {
  // Clicking the picture takes the focus from an edit box. Fill skips a focused edit, so without
  // this the field would keep its old text while the point is dragged.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  const QPoint at = e->position().toPoint();
  ViewMouse(ButtonMessage(e->button(), true), at.x(), at.y(), e->buttons());
}

void TPointEditorPaintBox::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  ViewMouse(emMove, at.x(), at.y(), e->buttons());
}

// Here buttons() no longer contains the released button; the message itself says which one went
// up.
void TPointEditorPaintBox::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  ViewMouse(ButtonMessage(e->button(), false), at.x(), at.y(), e->buttons());
}

// Qt delivers the second press of a double click here instead of in mousePressEvent. Only the left
// button is passed on.
void TPointEditorPaintBox::mouseDoubleClickEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (e->button() == Qt::LeftButton) ViewMouse(emLeftDoubleClick, at.x(), at.y(), e->buttons());
}

void TPointEditorPaintBox::wheelEvent(QWheelEvent* e) {
  // Accepting the event keeps it from travelling on to a parent, such as a scroll area that would
  // scroll along.
  e->accept();
  ViewWheel(e->angleDelta().y());
}

// Packs one mouse event with the panel size, held buttons and modifier keys. Width and height are
// at least 1, so a collapsed panel cannot cause a division by zero.
TKEL_EditorMouseInput EditorMouseInput(int32_t message, int32_t x, int32_t y, Qt::MouseButtons held,
                                       const QWidget& panel) {
  TKEL_EditorMouseInput in;
  in.Message = message;
  in.X = x;
  in.Y = y;
  in.ClientWidth = std::max(1, panel.width());
  in.ClientHeight = std::max(1, panel.height());
  in.LeftHeld = held & Qt::LeftButton;
  in.RightHeld = held & Qt::RightButton;
  // Two sources are joined: a key counts as held if either Qt or CurrentKeyboardModifiers reports
  // it.
  const Qt::KeyboardModifiers keys = QApplication::keyboardModifiers() | CurrentKeyboardModifiers();
  in.Shift = keys & Qt::ShiftModifier;
  in.Ctrl = keys & Qt::ControlModifier;
  return in;
}

// The extension must include its leading dot: ".abc" gives the filter "(*.abc)" and the default
// suffix "abc". An empty extension would make substr(1) throw. fileName is the proposal on entry
// and changes only when the dialog is confirmed.
bool RunPointFileDialog(QWidget* parent, bool save, std::string& fileName, const std::string& description,
                        const std::string& extension) {
  std::unique_ptr<TKELOpenDialog> d(save ? new TKELSaveDialog(parent) : new TKELOpenDialog(parent));
  d->setNameFilter(QString::fromStdString(description + " (*" + extension + ")"));
  d->setDefaultSuffix(QString::fromStdString(extension.substr(1)));
  d->SetFileName(fileName);
  if (!d->Execute()) return false;
  fileName = d->GetFileName();
  return true;
}

// A ring point is any selected point that is not among the inner points, so at most one of this
// function and SelectedInnerPoint returns non-null for the same selection.
TKEL_WarpPoint* SelectedRingPoint(TKEL_PointConfiguration* c) {
  TKEL_WarpPoint* p = c ? c->SelectedPoint : nullptr;
  return p && !SelectedInnerPoint(c) ? p : nullptr;
}

// Searches by address, not by value, so two inner points with equal coordinates are still told
// apart. Null without a configuration or a selection.
TKEL_WarpPoint* SelectedInnerPoint(TKEL_PointConfiguration* c) {
  TKEL_WarpPoint* p = c ? c->SelectedPoint : nullptr;
  if (!p) return nullptr;
  for (TKEL_WarpPoint& q : c->Points().InnerPoints())
    if (&q == p) return p;
  return nullptr;
}

namespace {
using TPointField = float& (*)(TKEL_WarpPoint&);
// Registers plain fields from a table. One accessor returning a reference serves both reading and
// writing. point is called on every access and dereferenced unchecked, which is why the
// availability test must come first. The accessor is copied into each lambda because the table is
// gone after the call.
void AddFields(TPointEditorControls& controls, QWidget* box, const std::function<TKEL_WarpPoint*()>& point,
               TPointEditorField kind, const std::function<void(QObject*)>& onChange,
               std::initializer_list<std::tuple<int, int, const char*, const char*, TPointField>> fields) {
  for (const auto& [row, column, label, name, field] : fields)
    controls.AddNumber(box, row, column, label, name, kind, [point, f = field] { return f(*point()); },
                       [point, f = field](float v) { f(*point()) = v; }, onChange);
}
}  // namespace

// Position X and the line factor go through the caller's setters, so the caller can do more than
// store them. The other ring point fields are written straight into the point. The first two
// numbers of each table row are the grid row and the logical column.
void AddRingPointFields(TPointEditorControls& controls, QWidget* box, const std::function<TKEL_WarpPoint*()>& point,
                        std::function<void(TKEL_WarpPoint&, float)> setPositionX,
                        std::function<void(TKEL_WarpPoint&, float)> setLineFactor,
                        const std::function<void(QObject*)>& onChange) {
  constexpr auto kind = TPointEditorField::RingPoint;
  controls.AddNumber(box, 0, 0, "Position X:", "SelectedPoint_PositionX", kind, [point] { return point()->Position.x; },
                     [point, setPositionX](float v) { setPositionX(*point(), v); }, onChange);
  controls.AddNumber(box, 2, 0, "Line factor:", "SelectedPoint_SourceFactor", kind,
                     [point] { return point()->SourceFactor; },
                     [point, setLineFactor](float v) { setLineFactor(*point(), v); }, onChange);
  AddFields(controls, box, point, kind, onChange,
            {{0, 1, "Y:", "SelectedPoint_PositionY", [](TKEL_WarpPoint& p) -> float& { return p.Position.y; }},
             {0, 2, "Z:", "SelectedPoint_PositionZ", [](TKEL_WarpPoint& p) -> float& { return p.Position.z; }},
             {1, 0, "PREV-Vector X:", "SelectedPoint_CVPrevX", [](TKEL_WarpPoint& p) -> float& { return p.CVPrev.x; }},
             {1, 1, "Y:", "SelectedPoint_CVPrevY", [](TKEL_WarpPoint& p) -> float& { return p.CVPrev.y; }},
             {1, 2, "Z:", "SelectedPoint_CVPrevZ", [](TKEL_WarpPoint& p) -> float& { return p.CVPrev.z; }},
             {3, 0, "Length:", "SelectedPoint_CVPrevLength", [](TKEL_WarpPoint& p) -> float& { return p.CVPrevLength; }},
             {4, 0, "NEXT-Vector X:", "SelectedPoint_CVNextX", [](TKEL_WarpPoint& p) -> float& { return p.CVNext.x; }},
             {4, 1, "Y:", "SelectedPoint_CVNextY", [](TKEL_WarpPoint& p) -> float& { return p.CVNext.y; }},
             {4, 2, "Z:", "SelectedPoint_CVNextZ", [](TKEL_WarpPoint& p) -> float& { return p.CVNext.z; }},
             {5, 0, "Length:", "SelectedPoint_CVNextLength", [](TKEL_WarpPoint& p) -> float& { return p.CVNextLength; }}});
  // The switches use pointers to bool members in place of accessor functions. Several share a row
  // with a number: row 3 holds the PREV length in column 0 and its two switches in columns 1 and
  // 2.
  const std::tuple<int, int, const char*, const char*, bool TKEL_WarpPoint::*> switches[] = {
      {2, 1, "Smooth:", "SelectedPoint_LinkedControlVectors", &TKEL_WarpPoint::CVsRelative},
      {3, 1, "Linear:", "SelectedPoint_CVPrev_Linear", &TKEL_WarpPoint::CVPrevLengthLinear},
      {3, 2, "Fixed:", "SelectedPoint_CVPrev_Fixed", &TKEL_WarpPoint::CVPrevLengthFixed},
      {5, 1, "Linear:", "SelectedPoint_CVNect_Linear", &TKEL_WarpPoint::CVNextLengthLinear},
      {5, 2, "Fixed:", "SelectedPoint_CVNext_Fixed", &TKEL_WarpPoint::CVNextLengthFixed},
      {6, 0, "Length:", "SelectedPoint_CVsSameLength", &TKEL_WarpPoint::CVsSameLength}};
  for (const auto& [row, column, label, name, field] : switches)
    controls.AddSwitch(box, row, column, label, name, kind, [point, f = field] { return (*point()).*f; },
                       [point, f = field](bool v) { (*point()).*f = v; }, onChange);
  controls.Check("SelectedPoint_CVsSameLength")->setToolTip("Same length for both control-vectors");
}

// For inner points Position is the destination and SourcePosition the source. Every value is
// stored directly, with no caller's setter in between.
void AddInnerPointFields(TPointEditorControls& controls, QWidget* box, const std::function<TKEL_WarpPoint*()>& point,
                         const std::function<void(QObject*)>& onChange) {
  AddFields(controls, box, point, TPointEditorField::InnerPoint, onChange,
            {{0, 0, "Source-Position X:", "Inner_SourceX", [](TKEL_WarpPoint& p) -> float& { return p.SourcePosition.x; }},
             {0, 1, "Y:", "Inner_SourceY", [](TKEL_WarpPoint& p) -> float& { return p.SourcePosition.y; }},
             {0, 2, "Z:", "Inner_SourceZ", [](TKEL_WarpPoint& p) -> float& { return p.SourcePosition.z; }},
             {1, 0, "Dest-Position X:", "Inner_DestX", [](TKEL_WarpPoint& p) -> float& { return p.Position.x; }},
             {1, 1, "Y:", "Inner_DestY", [](TKEL_WarpPoint& p) -> float& { return p.Position.y; }},
             {1, 2, "Z:", "Inner_DestZ", [](TKEL_WarpPoint& p) -> float& { return p.Position.z; }},
             {2, 0, "Left border:", "Inner_Left", [](TKEL_WarpPoint& p) -> float& { return p.LeftAncor; }},
             {2, 1, "Upper border:", "Inner_Top", [](TKEL_WarpPoint& p) -> float& { return p.TopAncor; }},
             {3, 0, "Lower border:", "Inner_Bottom", [](TKEL_WarpPoint& p) -> float& { return p.BottomAncor; }},
             {3, 1, "Right border:", "Inner_Right", [](TKEL_WarpPoint& p) -> float& { return p.RightAncor; }}});
}

// Makes the label of the selected part bold. Part 4 of an inner point marks "Inner_Left"; parts 1
// and 2 have no inner field, so nothing is bold.
void ShowSelectedPart(const TPointEditorControls& controls, bool ringPoint, bool innerPoint, uint8_t part) {
  // By part: ring points 0..2, inner points 0 and 3..7.
  static const char* const kRing[3] = {"SelectedPoint_PositionX", "SelectedPoint_CVPrevX", "SelectedPoint_CVNextX"};
  static const char* const kInner[8] = {"Inner_SourceX", nullptr,      nullptr,     "Inner_DestX",
                                        "Inner_Left",    "Inner_Right", "Inner_Top", "Inner_Bottom"};
  const char* bold = ringPoint && part < 3 ? kRing[part] : innerPoint && part < 8 ? kInner[part] : nullptr;
  auto set = [&](const char* name) {
    if (!name) return;
    // A panel may hold only ring or only inner fields; names that were not registered are skipped.
    if (QLabel* l = controls.LabelOf(name)) {
      QFont f = l->font();
      f.setBold(bold && std::string(bold) == name);
      l->setFont(f);
    }
  };
  // Both tables are walked in full, so the label marked before loses its bold font.
  for (const char* n : kRing) set(n);
  for (const char* n : kInner) set(n);
}

// Saves a pending change once it is at least 100 ms old, then updates the buttons. A pendingSince
// of 0 means nothing is pending. With 5000 stored, a call at tick 5050 does nothing and one at
// 5100 saves. While the name box has the focus the change stays pending, and a later call saves
// it.
void PointEditorAutosaveRun(TKEL_PointConfiguration* c, uint32_t& pendingSince, bool nameBoxFocused,
                            const std::filesystem::path& file, QWidget* prev, QWidget* next, QWidget* remove) {
  constexpr uint32_t kAutosaveDelayMs = 100;
  if (c && pendingSince != 0 && GetMasterTickMS() - pendingSince >= kAutosaveDelayMs && !nameBoxFocused) {
    // Cleared before saving, so a mark set while Save runs is not lost.
    pendingSince = 0;
    c->Save(file, true);
  }
  TKEL_WarpPoint* s = c ? c->SelectedPoint : nullptr;
  prev->setEnabled(s != nullptr);
  next->setEnabled(s != nullptr);
  // An anchor point can be selected but not removed. A non-null s implies a non-null c.
  remove->setEnabled(s && !c->Points().IsAnchor(s));
}

// Asks only when there is something to lose: a modified configuration or an autosave still
// waiting. Any answer but Yes returns without saving and leaves pendingSince as it was.
void AskSaveChangesOnClose(TKEL_PointConfiguration* c, uint32_t& pendingSince, const char* caption,
                           const std::filesystem::path& file) {
  if (!c || (!c->Modified && pendingSince == 0)) return;
  // A question left alone saves nothing, as the close box itself would.
  if (TMOXDialogWithTimeOut::ExecuteDialogWithTimeOut(caption, "Save changes?", kQuestionTimeOutMs, false, true) !=
      IDYES)
    return;
  pendingSince = 0;
  c->Save(file, true);
}

// Gives the group the QGridLayout that AddNumber, AddSwitch and AddPointEditorButton cast to
// without a check.
QGroupBox* AddPointEditorGroup(QWidget* side, QVBoxLayout* stack, const char* title) {
  auto* g = new QGroupBox(title, side);
  auto* grid = new QGridLayout(g);
  grid->setContentsMargins(4, 2, 4, 2);
  grid->setVerticalSpacing(1);
  stack->addWidget(g);
  return g;
}

// A null hint leaves the button without a tooltip. The slot is tied to context, so Qt drops the
// connection when that object is destroyed and the slot cannot run on it afterwards.
QPushButton* AddPointEditorButton(QGroupBox* box, int r, int c, const char* text, const char* hint, QObject* context,
                                  std::function<void()> slot) {
  auto* b = new QPushButton(text, box);
  if (hint) b->setToolTip(hint);
  static_cast<QGridLayout*>(box->layout())->addWidget(b, r, c);
  QObject::connect(b, &QPushButton::clicked, context, std::move(slot));
  return b;
}
