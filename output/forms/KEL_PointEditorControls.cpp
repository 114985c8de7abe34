#include "output/forms/KEL_PointEditorControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <cmath>

#include "foundation/Globale_Routines.h"
#include "foundation/InputState.h"
#include "output/warp/KEL_PointConfiguration.h"
#include "ui/KEL_Components.h"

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
TPointEditorControls::~TPointEditorControls() = default;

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

QCheckBox* TPointEditorControls::AddSwitch(QWidget* box, int row, int column, const char* label,
                                           const std::string& name, TPointEditorField kind, std::function<bool()> get,
                                           std::function<void(bool)> set, std::function<void(QObject*)> onChange) {
  auto* grid = static_cast<QGridLayout*>(box->layout());
  auto* c = new QCheckBox(label, box);
  c->setObjectName(QString::fromStdString("CheckBox_" + name));
  grid->addWidget(c, row, column * 2, 1, 2);
  QObject::connect(c, &QCheckBox::clicked, c, [onChange, c] { onChange(c); });
  switches_.push_back(std::make_unique<TSwitch>(TSwitch{c, name, kind, std::move(get), std::move(set)}));
  return c;
}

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

void TPointEditorControls::Fill(const std::function<bool(TPointEditorField)>& available) {
  for (const auto& n : numbers_)
    if (available(n->kind) && !n->edit->hasFocus()) n->edit->SetText(FormatEditorNumber(n->get()));
  for (const auto& s : switches_)
    if (available(s->kind)) s->box->setChecked(s->get());
}

bool TPointEditorControls::Apply(QObject* sender, const std::function<bool(TPointEditorField)>& available,
                                 TPointEditorField& kind) {
  for (const auto& n : numbers_)
    if (n->edit == sender && available(n->kind)) {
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

float ReadEditorNumber(const QString& text, float current) {
  bool ok = false;
  const float v = text.trimmed().toFloat(&ok);
  return ok && std::isfinite(v) ? v : current;
}

void DrawEditorGrip(QPainter& p, QPointF c, float scale, uint32_t argb, char shape) {
  const double h = 8.0 * scale;
  const QRectF r(c.x() - h, c.y() - h, 2 * h, 2 * h);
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

uint32_t EditorGripColour(const TKEL_PointConfiguration& c, const TKEL_WarpPoint& q, int part) {
  if (q.HoverFlags[part]) return 0xFF00FF00u;
  if (c.SelectedPoint == &q && c.SelectedPart == part) return 0xFFFF8080u;
  return 0xC0FFFFFFu;
}

TPointEditorPaintBox::TPointEditorPaintBox(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(300, 300);
}

namespace {
int32_t ButtonMessage(Qt::MouseButton b, bool down) {
  if (b == Qt::LeftButton) return down ? emLeftDown : emLeftUp;
  if (b == Qt::RightButton) return down ? emRightDown : emRightUp;
  return down ? emMiddleDown : emMiddleUp;
}
}  // namespace

void TPointEditorPaintBox::mousePressEvent(QMouseEvent* e) {
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  const QPoint at = e->position().toPoint();
  ViewMouse(ButtonMessage(e->button(), true), at.x(), at.y(), e->buttons());
}

void TPointEditorPaintBox::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  ViewMouse(emMove, at.x(), at.y(), e->buttons());
}

void TPointEditorPaintBox::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  ViewMouse(ButtonMessage(e->button(), false), at.x(), at.y(), e->buttons());
}

void TPointEditorPaintBox::mouseDoubleClickEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (e->button() == Qt::LeftButton) ViewMouse(emLeftDoubleClick, at.x(), at.y(), e->buttons());
}

void TPointEditorPaintBox::wheelEvent(QWheelEvent* e) {
  e->accept();
  ViewWheel(e->angleDelta().y());
}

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
  const Qt::KeyboardModifiers keys = QApplication::keyboardModifiers() | CurrentKeyboardModifiers();
  in.Shift = keys & Qt::ShiftModifier;
  in.Ctrl = keys & Qt::ControlModifier;
  return in;
}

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
