/*
 * Builds the frame that derived dialogs fill: a stretching content panel above a button strip of
 * fixed height, whose two buttons end the dialog through SetModalResult. The constructor sets the
 * size before it calls PlaceAtMouse, because the placement is worked out from the current width
 * and height.
 */
#include "ui/Form_StandardDLG.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/InputState.h"

TForm_StandardDLG::TForm_StandardDLG(QWidget* parent) : TFormMOXDialog(parent) {
  setObjectName("Form_StandardDLG");
  setWindowTitle("Form_Standard Dialog");
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Panel_All_Settings = new QWidget(this);
  Panel_All_Settings->setObjectName("Panel_All_Settings");
  layout->addWidget(Panel_All_Settings, 1);

  Panel_BottomButtons = new QWidget(this);
  Panel_BottomButtons->setObjectName("Panel_BottomButtons");
  Panel_BottomButtons->setFixedHeight(29);
  auto* bottom = new QHBoxLayout(Panel_BottomButtons);
  bottom->setContentsMargins(2, 2, 2, 2);
  bottom->addStretch(1);
  Panel_OKCancelButtons = new QWidget(Panel_BottomButtons);
  Panel_OKCancelButtons->setObjectName("Panel_OKCancelButtons");
  auto* buttons = new QHBoxLayout(Panel_OKCancelButtons);
  buttons->setContentsMargins(0, 0, 0, 0);
  Button_OK = new QPushButton("OK", Panel_OKCancelButtons);
  Button_OK->setObjectName("Button_OK");
  Button_OK->setDefault(true);
  Button_CANCEL = new QPushButton("CANCEL", Panel_OKCancelButtons);
  Button_CANCEL->setObjectName("Button_CANCEL");
  buttons->addWidget(Button_OK);
  buttons->addWidget(Button_CANCEL);
  bottom->addWidget(Panel_OKCancelButtons);
  layout->addWidget(Panel_BottomButtons);
  connect(Button_OK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(Button_CANCEL, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });

  // 67 for the content plus 29 for the button strip gives a height of 96. A later resize does not
  // move the dialog again unless PlaceAtMouse is called once more.
  resize(250, 67 + 29);
  PlaceAtMouse();
}

TForm_StandardDLG::~TForm_StandardDLG() = default;

void TForm_StandardDLG::PlaceAtMouse() {
  const QPoint mouse = CurrentCursorPos();
  QRect r(QPoint(mouse.x() - width() / 2, mouse.y()), size());
  const QRect m = MonitorRectNearestTo(mouse, true);
  // With an empty monitor rectangle the position stays unclamped. Otherwise, on a monitor spanning
  // x 0 to 1919 with the mouse at 1900, a 250 wide dialog starts at 1775 and is moved back to
  // 1670.
  if (!m.isEmpty()) {
    // The left and top edges win over the right and bottom ones.
    if (r.left() < m.left())
      r.moveLeft(m.left());
    else if (r.right() > m.right())
      r.moveRight(m.right());
    if (r.top() < m.top())
      r.moveTop(m.top());
    else if (r.bottom() > m.bottom())
      r.moveBottom(m.bottom());
  }
  move(r.topLeft());
}
