/*
 * Asks in a modal dialog which of three flash curves an operation applies to and remembers the
 * answer. The small controller object lives for the program run and holds three flags; Execute
 * copies them into a form built for that one call, shows it and copies the ticks back. The form's
 * buttons work on its check boxes alone, so the flags change once the dialog has closed. The
 * controller exists between the unit's init and finalize calls.
 */
#include "devices/forms/FlashCommandCurveSelector_DLG.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "foundation/Global_StartupManager.h"

// Does not own the object; gSelector does. Both are set and cleared together by the unit functions
// below.
TFlashCommandCurveSelectorDLG* FlashCommandCurveSelectorDLG = nullptr;

namespace {

std::unique_ptr<TFlashCommandCurveSelectorDLG> gSelector;

// A small picture of the curve's part of a flash: 0 the fade, 1 the rise, 2 the fall.
QPixmap CurvePicture(int part) {
  QPixmap pixmap(40, 24);
  pixmap.fill(Qt::black);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::yellow, 2));
  if (part == 0) {
    QPainterPath path(QPointF(2, 22));
    path.cubicTo(QPointF(20, 22), QPointF(20, 2), QPointF(38, 2));
    painter.drawPath(path);
  } else {
    const QPointF low(2, 22), high(20, 2), end(38, 22);
    painter.drawLine(low, high);
    painter.drawLine(high, end);
    // The part in question is drawn a second time, thicker and in red, over the yellow outline of
    // the whole flash.
    painter.setPen(QPen(Qt::red, 3));
    if (part == 1)
      painter.drawLine(low, high);
    else
      painter.drawLine(high, end);
  }
  return pixmap;
}

}  // namespace

TForm_FlashCommandCurveSelectorDLG::TForm_FlashCommandCurveSelectorDLG(QWidget* parent) : TFormMOXDialog(parent) {
  setObjectName("Form_FlashCommandCurveSelectorDLG");
  setWindowTitle("Select curves");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  // The box and image parameters are references to the member pointers, so the lambda fills the
  // form's fields. The row number r also selects the picture, so rows 0, 1 and 2 have to stay
  // fade, rise and fall.
  const auto row = [&](int r, const char* name, const char* caption, QCheckBox*& box, QLabel*& image,
                       const char* imageName) {
    image = new QLabel(this);
    image->setObjectName(imageName);
    image->setPixmap(CurvePicture(r));
    box = new QCheckBox(caption, this);
    box->setObjectName(name);
    grid->addWidget(image, r, 0);
    grid->addWidget(box, r, 1);
  };
  row(0, "CheckBox_FadeCurve", "Fade curve", CheckBox_FadeCurve, Image_FadeCurve, "Image_FadeCurve");
  row(1, "CheckBox_FlashUp", "Flash-Up curve", CheckBox_FlashUp, Image_FlashUp, "Image_FlashUp");
  row(2, "CheckBox_FlashDown", "Flash-Down curve", CheckBox_FlashDown, Image_FlashDown, "Image_FlashDown");
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  Button_OK = new QPushButton("OK", this);
  Button_OK->setObjectName("Button_OK");
  Button_OK->setDefault(true);
  Button_Invert = new QPushButton("Invert", this);
  Button_Invert->setObjectName("Button_Invert");
  Button_Next = new QPushButton("--->", this);
  Button_Next->setObjectName("Button_Next");
  buttons->addWidget(Button_OK);
  buttons->addWidget(Button_Invert);
  buttons->addWidget(Button_Next);
  layout->addLayout(buttons);
  connect(Button_OK, &QPushButton::clicked, this, [this] { accept(); });
  connect(Button_Invert, &QPushButton::clicked, this, [this] { Button_InvertClick(); });
  connect(Button_Next, &QPushButton::clicked, this, [this] { Button_NextClick(); });
}

void TForm_FlashCommandCurveSelectorDLG::Button_InvertClick() {
  for (QCheckBox* box : {CheckBox_FadeCurve, CheckBox_FlashUp, CheckBox_FlashDown}) box->setChecked(!box->isChecked());
}

void TForm_FlashCommandCurveSelectorDLG::Button_NextClick() {
  // The three states are read before any box is written, as each write would otherwise change a
  // value still to be passed on. Starting with just fade ticked, repeated clicks give up, then
  // down, then fade again.
  const bool fade = CheckBox_FadeCurve->isChecked();
  const bool up = CheckBox_FlashUp->isChecked();
  const bool down = CheckBox_FlashDown->isChecked();
  CheckBox_FlashUp->setChecked(fade);
  CheckBox_FlashDown->setChecked(up);
  CheckBox_FadeCurve->setChecked(down);
}

int TFlashCommandCurveSelectorDLG::Execute(const std::string& caption) {
  TForm_FlashCommandCurveSelectorDLG form;
  form.CheckBox_FadeCurve->setChecked(FadeCurve);
  form.CheckBox_FlashUp->setChecked(FlashUpCurve);
  form.CheckBox_FlashDown->setChecked(FlashDownCurve);
  if (!caption.empty()) form.setWindowTitle(QString::fromStdString(caption));
  // A zero timer fires once ShowModal() runs its event loop, so the callback meets the form
  // already open. With the form as context object, the call is dropped if the form is gone.
  if (OnShown) QTimer::singleShot(0, &form, [this, &form] { OnShown(form); });
  const int result = form.ShowModal();
  // Read back without looking at the result, so closing the dialog by another way than OK keeps
  // the changed ticks too.
  FadeCurve = form.CheckBox_FadeCurve->isChecked();
  FlashUpCurve = form.CheckBox_FlashUp->isChecked();
  FlashDownCurve = form.CheckBox_FlashDown->isChecked();
  return result;
}

void InitUnit_FlashCommandCurveSelector_DLG() {
  if (!StartupManager_InitUnit("FlashCommandCurveSelector_DLG")) return;
  gSelector = std::make_unique<TFlashCommandCurveSelectorDLG>();
  FlashCommandCurveSelectorDLG = gSelector.get();
}

void FinalizeUnit_FlashCommandCurveSelector_DLG() {
  if (IsFirstApplicationInstance()) {
    // The public pointer is cleared before its object is destroyed, so it does not point at freed
    // memory in between.
    FlashCommandCurveSelectorDLG = nullptr;
    gSelector.reset();
  }
  StartupManager_FinalizeUnit("FlashCommandCurveSelector_DLG");
}
