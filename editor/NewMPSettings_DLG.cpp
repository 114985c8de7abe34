/*
 * Asks for the number of tracks of each type in a modal dialog and keeps the confirmed numbers for
 * the next time. The launcher object holds the numbers, while the form lives just for one Execute
 * call: values are copied into its spin boxes, the dialog runs, and they are copied back after OK.
 * The launcher itself is created and deleted by the unit's init and finalize functions, so the
 * global pointer is usable between those two calls.
 */
#include "editor/NewMPSettings_DLG.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/Global_StartupManager.h"

// Owned by the init and finalize functions below; null before and after, so callers have to test
// it.
TNewMPSettingsDLG* NewMPSettingsDLG = nullptr;

TForm_NewMPSettingsDLG::TForm_NewMPSettingsDLG(QWidget* parent) : TFormMOXDialog(parent) {
  setObjectName("Form_NewMPSettingsDLG");
  setWindowTitle("Tracks");
  auto* layout = new QVBoxLayout(this);
  // Builds one captioned row. The spin box pointer is taken by reference, so the call fills the
  // form's member that Execute later reads.
  const auto group = [&](const char* caption, QSpinBox*& spin, const char* name, int32_t max, int32_t value) {
    auto* box = new QGroupBox(caption, this);
    auto* row = new QHBoxLayout(box);
    spin = new QSpinBox(box);
    spin->setObjectName(name);
    // The range has to be set before a value: QSpinBox limits values to its current range, which
    // by default ends at 99, below the 300 allowed for one of the types.
    spin->setRange(0, max);
    spin->setValue(value);
    row->addWidget(spin);
    // The label "number" gives way to the allowed range.
    row->addWidget(new QLabel(QString("(0..%1)").arg(max), box));
    row->addStretch(1);
    layout->addWidget(box);
  };
  // The start values match the launcher's defaults, and Execute overwrites them before the dialog
  // is shown.
  group("Projector / Z-LNK-tracks", SpinEdit_NZLNKTracks, "SpinEdit_NZLNKTracks", kMaxZLNKTracks, 2);
  group("Audio / Wave-tracks", SpinEdit_NAudioTracks, "SpinEdit_NAudioTracks", kMaxAudioTracks, 2);
  group("Control-tracks", SpinEdit_NControlTrack, "SpinEdit_NControlTrack", kMaxControlTracks, 1);
  group("lumaGRID-object-tracks", SpinEdit_NLumaGRIDObjectTracks, "SpinEdit_NLumaGRIDObjectTracks",
        kMaxLumaGRIDObjectTracks, 10);
  group("DMX-tracks", SpinEdit_NDMXTracks, "SpinEdit_NDMXTracks", kMaxDMXTracks, 2);
  auto* buttons = new QWidget(this);
  buttons->setObjectName("Panel_Buttons");
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  Button_OK = new QPushButton("OK", buttons);
  Button_OK->setObjectName("Button_OK");
  Button_OK->setDefault(true);
  Button_CANCEL = new QPushButton("CANCEL", buttons);
  Button_CANCEL->setObjectName("Button_CANCEL");
  row->addWidget(Button_OK);
  row->addWidget(Button_CANCEL);
  // The panel with the buttons ends at the bottom of the client area.
  layout->addWidget(buttons);
  // Execute compares this result with mrOk to decide whether the numbers are kept.
  connect(Button_OK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(Button_CANCEL, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  adjustSize();
}

void TForm_NewMPSettingsDLG::showEvent(QShowEvent* event) {
  TFormMOXDialog::showEvent(event);
  // Set on showing, after the base class has handled the event, so the keyboard starts on OK and
  // not in the first spin box.
  Button_OK->setFocus();
}

bool TNewMPSettingsDLG::Execute() {
  TForm_NewMPSettingsDLG form;
  // A kept number outside its spin box's range would be limited here, and the limited number is
  // what OK stores.
  form.SpinEdit_NAudioTracks->setValue(AudioTracks);
  form.SpinEdit_NZLNKTracks->setValue(ZLNKTracks);
  form.SpinEdit_NDMXTracks->setValue(DMXTracks);
  form.SpinEdit_NLumaGRIDObjectTracks->setValue(LumaGRIDObjectTracks);
  form.SpinEdit_NControlTrack->setValue(ControlTracks);
  // Leaves before the first assignment, so any result other than OK changes none of the five
  // numbers.
  if (form.ShowModal() != mrOk) return false;
  AudioTracks = form.SpinEdit_NAudioTracks->value();
  ZLNKTracks = form.SpinEdit_NZLNKTracks->value();
  DMXTracks = form.SpinEdit_NDMXTracks->value();
  LumaGRIDObjectTracks = form.SpinEdit_NLumaGRIDObjectTracks->value();
  ControlTracks = form.SpinEdit_NControlTrack->value();
  return true;
}

void InitUnit_NewMPSettings_DLG() {
  // The startup manager is asked first, and its refusal leaves the pointer null. The second test
  // keeps a repeated call from replacing, and leaking, an existing launcher.
  if (StartupManager_InitUnit("NewMPSettings_DLG") && !NewMPSettingsDLG) NewMPSettingsDLG = new TNewMPSettingsDLG;
}

void FinalizeUnit_NewMPSettings_DLG() {
  delete NewMPSettingsDLG;
  // Deleting a null pointer does nothing, so this also works when no launcher was created.
  // Clearing the pointer lets a later init create a new one, which starts with the default
  // numbers.
  NewMPSettingsDLG = nullptr;
  StartupManager_FinalizeUnit("NewMPSettings_DLG");
}
