#include "devices/forms/ZLNKTransportCommandEditor_DLG.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "devices/ZLNK_Command.h"
#include "foundation/Global_StartupManager.h"
#include "ui/KEL_Components.h"

TZLNKTransportCommandEditor* ZLNKTransportCommandEditor = nullptr;

namespace {

std::unique_ptr<TZLNKTransportCommandEditor> gTransportEditor;

TForm_ZLNKTransportCommandEditor* TransportDialogOf(TCustomCommandEditor& editor) {
  return dynamic_cast<TForm_ZLNKTransportCommandEditor*>(editor.Dialog());
}

QToolButton* RadioButton(QWidget* parent, const char* name, const char* caption, const char* hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(caption);
  button->setToolTip(hint);
  button->setCheckable(true);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TZLNKTransportCommandEditor

TCommandEditorFormClass TZLNKTransportCommandEditor::GetFormClass() const {
  return &CreateCommandEditorForm<TForm_ZLNKTransportCommandEditor>;
}

void TZLNKTransportCommandEditor::LoadFromCommand() {
  TForm_ZLNKTransportCommandEditor* dialog = TransportDialogOf(*this);
  auto* command = dialog ? dynamic_cast<TZLNKTransportCommand*>(dialog->Command) : nullptr;
  if (command) {
    dialog->Edit_Dauer->setEnabled(false);  // the device computes it
    dialog->SlideNr = command->SlideNr();
    dialog->SlideSteps = command->SlideSteps();
    dialog->Relative = command->IsRelative();
    dialog->SpeedButton_NewTray->setChecked(dialog->SlideNr == TZLNKTransportCommand::NewTray);
  }
  TCustomCommandEditor::LoadFromCommand();
}

void TZLNKTransportCommandEditor::ApplyToCommand(TCustomCommand* base) {
  TForm_ZLNKTransportCommandEditor* dialog = TransportDialogOf(*this);
  auto* command = dynamic_cast<TZLNKTransportCommand*>(base);
  if (dialog && command &&
      AppliesToCommand(command, dialog->CheckBox_Selected_SlideTransport->isChecked(),
                       &TZLNKTransportCommand::ClassDescriptor())) {
    const bool relative = dialog->Relative && dialog->SlideNr != TZLNKTransportCommand::NewTray;
    if (relative != command->IsRelative()) {
      MarkChanged(true);
      command->SetIsRelative(relative);
    }
    if (relative && command->SlideSteps() != dialog->SlideSteps) {
      MarkChanged(true);
      command->SetSlideSteps(dialog->SlideSteps);
    } else if (!relative && command->SlideNr() != dialog->SlideNr) {
      MarkChanged(true);
      command->SetSlideNr(dialog->SlideNr);
    }
  }
  TCustomCommandEditor::ApplyToCommand(base);
}

// ---------------------------------------------------------------------------------------
// TForm_ZLNKTransportCommandEditor

TForm_ZLNKTransportCommandEditor::TForm_ZLNKTransportCommandEditor(QWidget* parent)
    : TForm_CustomCommandEditor(parent) {
  setObjectName("Form_ZLNKTransportCommandEditor");
  setWindowTitle("Edit slide-transport-command");
  TabSheet_Parameters = new QWidget(PageControl_Editor);
  TabSheet_Parameters->setObjectName("TabSheet_Parameters");
  PageControl_Editor->addTab(TabSheet_Parameters, "Slide-transport parameters");
  auto* page = new QVBoxLayout(TabSheet_Parameters);
  GroupBox_SlideTransport = MakeGroup(TabSheet_Parameters, "GroupBox_SlideTransport", "Slide-transport");
  page->addWidget(GroupBox_SlideTransport);
  page->addStretch();
  auto* grid = new QGridLayout(GroupBox_SlideTransport);
  SpeedButton_NewTray = RadioButton(
      GroupBox_SlideTransport, "SpeedButton_NewTray", "NT (New tray)",
      "This is a special parameter: Reset the slide-position of the software and connected K-Net adapter to 0 "
      "without executing a physical transport command. (SlideNr 255 is send to the adapter to do this)");
  SpeedButton_Absolute_SlideNr = RadioButton(GroupBox_SlideTransport, "SpeedButton_Absolute_SlideNr",
                                             "absolute position", "Transports the tray to an absolute slide-number");
  SpeedButton_Relative_SlideStep = RadioButton(GroupBox_SlideTransport, "SpeedButton_Relative_SlideStep",
                                               "relative transport", "Transport the tray relative to its actual position");
  RadioGroup_Transport = new QButtonGroup(this);
  RadioGroup_Transport->setExclusive(true);
  for (QToolButton* b : {SpeedButton_NewTray, SpeedButton_Absolute_SlideNr, SpeedButton_Relative_SlideStep})
    RadioGroup_Transport->addButton(b);
  SpinEdit_SlideNr = new QSpinBox(GroupBox_SlideTransport);
  SpinEdit_SlideNr->setObjectName("SpinEdit_SlideNr");
  SpinEdit_SlideNr->setRange(0, 255);
  SpinEdit_SlideNr->installEventFilter(this);
  SpinEdit_SlideSteps = new QSpinBox(GroupBox_SlideTransport);
  SpinEdit_SlideSteps->setObjectName("SpinEdit_SlideSteps");
  SpinEdit_SlideSteps->setRange(-TZLNKTransportCommand::MaxSlideSteps, TZLNKTransportCommand::MaxSlideSteps);
  SpinEdit_SlideSteps->installEventFilter(this);
  CheckBox_Selected_SlideTransport = MakeAllSelectedBox(GroupBox_SlideTransport, "CheckBox_Selected_SlideTransport");
  grid->addWidget(SpeedButton_NewTray, 0, 0, 1, 2);
  grid->addWidget(SpeedButton_Absolute_SlideNr, 1, 0);
  grid->addWidget(SpinEdit_SlideNr, 1, 1);
  grid->addWidget(SpeedButton_Relative_SlideStep, 2, 0);
  grid->addWidget(SpinEdit_SlideSteps, 2, 1);
  grid->addWidget(CheckBox_Selected_SlideTransport, 3, 0, 1, 2);

  connect(SpeedButton_NewTray, &QToolButton::clicked, this, [this] { SpeedButton_NewTrayClick(); });
  connect(SpeedButton_Absolute_SlideNr, &QToolButton::clicked, this, [this] { SpeedButton_Absolute_SlideNrClick(); });
  connect(SpeedButton_Relative_SlideStep, &QToolButton::clicked, this,
          [this] { SpeedButton_Relative_SlideStepClick(); });
}

void TForm_ZLNKTransportCommandEditor::UpdateControls(QObject* sender) {
  TForm_CustomCommandEditor::UpdateControls(sender);
  const bool newTray = SpeedButton_NewTray->isChecked();
  if (!(newTray && SlideNr == TZLNKTransportCommand::NewTray))
    SlideNr = std::clamp(SlideNr, 0, TZLNKTransportCommand::MaxSlideNr);
  SlideSteps = std::clamp(SlideSteps, -TZLNKTransportCommand::MaxSlideSteps, TZLNKTransportCommand::MaxSlideSteps);
  {
    const QSignalBlocker a(SpinEdit_SlideNr), b(SpinEdit_SlideSteps);
    if (!SpinEdit_SlideNr->hasFocus()) SpinEdit_SlideNr->setValue(SlideNr);
    if (!SpinEdit_SlideSteps->hasFocus()) SpinEdit_SlideSteps->setValue(SlideSteps);
  }
  const bool tray = SlideNr == TZLNKTransportCommand::NewTray;
  SpinEdit_SlideNr->setEnabled(!Relative && !tray);
  SpinEdit_SlideSteps->setEnabled(Relative && !tray);
  if (tray)
    SpeedButton_NewTray->setChecked(true);
  else
    (Relative ? SpeedButton_Relative_SlideStep : SpeedButton_Absolute_SlideNr)->setChecked(true);
}

void TForm_ZLNKTransportCommandEditor::SpinEdit_SlideNrExit() {
  SlideNr = SpinEdit_SlideNr->value();
  UpdateControls(SpinEdit_SlideNr);
}

void TForm_ZLNKTransportCommandEditor::SpinEdit_SlideStepsExit() {
  SlideSteps = SpinEdit_SlideSteps->value();
  UpdateControls(SpinEdit_SlideSteps);
}

void TForm_ZLNKTransportCommandEditor::SpeedButton_Absolute_SlideNrClick() {
  SpeedButton_Absolute_SlideNr->setChecked(true);
  Relative = false;
  UpdateControls(SpeedButton_Absolute_SlideNr);
}

void TForm_ZLNKTransportCommandEditor::SpeedButton_Relative_SlideStepClick() {
  SpeedButton_Relative_SlideStep->setChecked(true);
  Relative = true;
  UpdateControls(SpeedButton_Relative_SlideStep);
}

void TForm_ZLNKTransportCommandEditor::SpeedButton_NewTrayClick() {
  SpeedButton_NewTray->setChecked(true);
  Relative = false;
  SlideNr = TZLNKTransportCommand::NewTray;
  UpdateControls(SpeedButton_NewTray);
}

bool TForm_ZLNKTransportCommandEditor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (watched == SpinEdit_SlideNr) SpinEdit_SlideNrExit();
    if (watched == SpinEdit_SlideSteps) SpinEdit_SlideStepsExit();
  }
  return TForm_CustomCommandEditor::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Unit

void InitUnit_ZLNKTransportCommandEditor_DLG() {
  if (!StartupManager_InitUnit("ZLNKTransportCommandEditor_DLG")) return;
  gTransportEditor = std::make_unique<TZLNKTransportCommandEditor>();
  ZLNKTransportCommandEditor = gTransportEditor.get();
  RegisterCommandEditor(&TZLNKTransportCommand::ClassDescriptor(), ZLNKTransportCommandEditor);
}

void FinalizeUnit_ZLNKTransportCommandEditor_DLG() {
  if (IsFirstApplicationInstance()) {
    UnregisterCommandEditor(&TZLNKTransportCommand::ClassDescriptor());
    ZLNKTransportCommandEditor = nullptr;
    gTransportEditor.reset();
  }
  StartupManager_FinalizeUnit("ZLNKTransportCommandEditor_DLG");
}
