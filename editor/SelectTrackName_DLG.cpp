/*
 * Edits the caption of a track's name button in a small form that consists of one line edit.
 * Execute copies the caption in, runs the form modally and copies the text back on mrOk only. The
 * form's event filter turns keys and double clicks in the edit into the modal result, as there are
 * no buttons. ApplyDialogTransparency is shared with the address dialog.
 */
#include "editor/SelectTrackName_DLG.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "editor/MehrSpur_Component.h"
#include "foundation/Global_StartupManager.h"
#include "project/GlobalMedia_Manager.h"
#include "ui/KEL_Components.h"

std::unique_ptr<TSelectTrackNameDLG> SelectTrackNameDLG;

void ApplyDialogTransparency(QWidget* dialog) {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  // Without an engine 255 is assumed and the opacity is left alone. An engine value of 204 gives
  // 204 / 255 = 0.8, and negative values count as 0.
  const int32_t alpha = engine ? engine->GlobalBlock.TransparencyByte_Dialogs : 255;
  if (alpha < 255) dialog->setWindowOpacity(std::max(0, alpha) / 255.0);
}

TForm_SelectTrackNameDLG::TForm_SelectTrackNameDLG(QWidget* parent) : TFormMOXDialog(parent) {
  setObjectName("Form_SelectTrackNameDLG");
  setWindowTitle("Change name");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Edit_TrackName = new QLineEdit(this);
  Edit_TrackName->setObjectName("Edit_TrackName");
  Edit_TrackName->installEventFilter(this);
  layout->addWidget(Edit_TrackName);
  FormCreate();
}

void TForm_SelectTrackNameDLG::FormCreate() {
  // The client area is exactly as high as the edit field.
  setFixedHeight(Edit_TrackName->sizeHint().height());
  resize(200, height());
  ApplyDialogTransparency(this);
}

// Return and Enter accept, Escape cancels and a double click accepts. Returning true consumes the
// event, so the line edit does not handle it as well; other events go on to the base class.
bool TForm_SelectTrackNameDLG::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit_TrackName) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        SetModalResult(mrOk);
        return true;
      }
      if (key == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        return true;
      }
    } else if (event->type() == QEvent::MouseButtonDblClick) {
      SetModalResult(mrOk);
      return true;
    }
  }
  return TFormMOXDialog::eventFilter(watched, event);
}

bool TSelectTrackNameDLG::Execute(TCustomSpurControl* track) {
  TKELSpeedButtonNoSubClassing* button = track ? track->GetNameButton() : nullptr;
  if (!button) return false;
  TForm_SelectTrackNameDLG form;
  form.Edit_TrackName->setText(button->text());
  form.Edit_TrackName->selectAll();
  if (form.ShowModal() != mrOk) return false;
  button->setText(form.Edit_TrackName->text());
  return true;
}

void InitUnit_SelectTrackName_DLG() {
  StartupManager_InitUnit("SelectTrackName_DLG");
  if (IsFirstApplicationInstance()) SelectTrackNameDLG = std::make_unique<TSelectTrackNameDLG>();
}

void FinalizeUnit_SelectTrackName_DLG() {
  SelectTrackNameDLG.reset();
  StartupManager_FinalizeUnit("SelectTrackName_DLG");
}
