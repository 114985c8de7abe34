#pragma once
// Base of the program's standard dialogs (settings and file dialogs): OK and CANCEL at the
// bottom right, the derived dialog's content in Panel_All_Settings.
#include "ui/Form_MOX.h"

class QPushButton;

class TForm_StandardDLG : public TFormMOXDialog {
  Q_OBJECT

 public:
  // FormCreate: centred horizontally on the mouse with its top at the mouse, inside the
  // monitor at the mouse.
  explicit TForm_StandardDLG(QWidget* parent = nullptr);
  ~TForm_StandardDLG() override;

  QWidget* Panel_BottomButtons = nullptr;
  QWidget* Panel_OKCancelButtons = nullptr;
  QPushButton* Button_OK = nullptr;      // "OK", default, answers mrOk
  QPushButton* Button_CANCEL = nullptr;  // "CANCEL", answers mrCancel
  QWidget* Panel_All_Settings = nullptr;

 protected:
  void PlaceAtMouse();
};
