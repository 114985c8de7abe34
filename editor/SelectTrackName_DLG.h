#pragma once
// The small modal dialog that changes the caption of a track header's name button.
#include <memory>

#include "ui/Form_MOX.h"

class QLineEdit;
class TCustomSpurControl;

class TForm_SelectTrackNameDLG : public TFormMOXDialog {
  Q_OBJECT

 public:
  explicit TForm_SelectTrackNameDLG(QWidget* parent = nullptr);

  QLineEdit* Edit_TrackName = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
};

class TSelectTrackNameDLG {
 public:
  // Shows the dialog at the mouse with the name button's caption; on OK the caption becomes
  // the entry. False for a track without a name button.
  bool Execute(TCustomSpurControl* track);
};

// The launcher; made at the unit's start in the first instance, freed at its end.
extern std::unique_ptr<TSelectTrackNameDLG> SelectTrackNameDLG;
void InitUnit_SelectTrackName_DLG();
void FinalizeUnit_SelectTrackName_DLG();

// The engine's dialog transparency applied to a dialog (opaque at 255).
void ApplyDialogTransparency(QWidget* dialog);
