/*
 * Edits the light type and the object connection of light commands, then tells the light device at
 * the command's address whether to evaluate again. The dialog's ConnectedToObject is the working
 * value of the connection: loading and the handlers of the check box and spin write it,
 * UpdateControls shows it on the controls, and applying reads it instead of the spin. The relative
 * and absolute boxes decide how it reaches other selected commands. Applying handles one command
 * per call, and pass_ links the calls of a pass.
 */
#include "presentation/forms/LumaGRIDLightSetModeEditor_DLG.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_EditorAddresses.h"
#include "presentation/LumaGRID_Manager.h"
#include "presentation/forms/LumaGRIDCommandEditor_Shared.h"
#include "presentation/forms/LumaGRID_SpurControl.h"

namespace {
std::unique_ptr<TLumaGRIDLightSetModeCommandEditor> gLightEditor;
}  // namespace

// Null before the unit's start and after its end.
TLumaGRIDLightSetModeCommandEditor* LumaGRIDLightSetModeCommandEditor() { return gLightEditor.get(); }

TCommandEditorFormClass TLumaGRIDLightSetModeCommandEditor::GetFormClass() const {
  return &CreateCommandEditorForm<TForm_LumaGRIDLightSetModeCommandEditor>;
}

void TLumaGRIDLightSetModeCommandEditor::LoadFromCommand() {
  TCustomSubTrackCommandEditor::LoadFromCommand();
  auto* dialog = EditorDialogAs<TForm_LumaGRIDLightSetModeCommandEditor>(*this);
  auto* command = dialog ? dynamic_cast<TLumaGRIDLightSetParametersCommand*>(dialog->Command) : nullptr;
  if (!command) return;
  // Emptied first so that loading again does not list the names twice.
  dialog->ListBox_LightType->clear();
  for (std::string_view name : LumaGRIDLightTypeNames)
    dialog->ListBox_LightType->addItem(QString::fromUtf8(name.data(), qsizetype(name.size())));
  // The row number is the light type itself, so the names must stand in the order of the type
  // numbers.
  dialog->ListBox_LightType->setCurrentRow(command->LightType());
  // The range has to be in place before a value is shown, because a spin box forces setValue into
  // its range.
  dialog->SpinEdit_ConnectedToObject->setRange(-LumaGRIDMaxAddress, LumaGRIDMaxAddress);
  // Only the working value is set here; the check box, the spin and the info label follow at the
  // next UpdateControls.
  dialog->ConnectedToObject = command->ConnectedToObject();
}

void TLumaGRIDLightSetModeCommandEditor::ApplyToCommand(TCustomCommand* customCommand) {
  TCustomSubTrackCommandEditor::ApplyToCommand(customCommand);
  auto* dialog = EditorDialogAs<TForm_LumaGRIDLightSetModeCommandEditor>(*this);
  auto* command = dynamic_cast<TLumaGRIDLightSetParametersCommand*>(customCommand);
  if (!dialog || !command) return;
  const TCommandClassDescriptor* cls = &TLumaGRIDLightSetParametersCommand::ClassDescriptor();
  const int type = dialog->ListBox_LightType->currentRow();
  // No selected row gives -1, which must be stopped before the cast to uint8_t would make it 255.
  if (AppliesToCommand(command, dialog->CheckBox_Selected_LightType->isChecked(), cls) && type >= 0 &&
      type != command->LightType()) {
    MarkChanged(true);
    command->SetLightType(uint8_t(type));
  }
  // "Not connected" carried absolutely stays not connected.
  int32_t connected = command->ConnectedToObject();
  // Holds the address of this command and that of the edited one, then one answer for each box.
  // Both answers are handed over, so choosing between absolute and relative is left to
  // ApplyAddressAbsoluteFirst.
  const TLumaGRIDAddressScope scope{
      command->Address(), dialog->Address,
      AppliesToCommand(command, dialog->CheckBox_Selected_ConnectedToObject_Absolute->isChecked(), cls),
      AppliesToCommand(command, dialog->CheckBox_Selected_ConnectedToObject_Relative->isChecked(), cls)};
  // Works on the local copy; the command is written and marked as changed only when the call
  // returns true.
  if (ApplyAddressAbsoluteFirst(connected, dialog->ConnectedToObject, scope)) {
    MarkChanged(true);
    command->SetConnectedToObject(connected);
  }
  // Comes after both settings are written so that ValueChanged includes them, and runs without a
  // manager too, so pass_ hears of every applied light command. The dialog's own command marks the
  // start of a pass.
  const bool force = pass_.Take(command == dialog->Command, command->Address(), ValueChanged());
  // Assigned in both cases: a false answer takes back a flag left on the device.
  if (TLumaGRIDManager* manager = EngineLumaGRIDManager())
    if (TLumaGRID_LightDevice* device = manager->GetLightDevice(command->Address())) device->ForceEvaluate = force;
}

TForm_LumaGRIDLightSetModeCommandEditor::TForm_LumaGRIDLightSetModeCommandEditor(QWidget* parent)
    : TForm_CustomSubTrackCommandEditor(parent) {
  setObjectName("Form_LumaGRIDLightSetModeCommandEditor");
  setWindowTitle("Edit Set-mode command");
  ShowParametersPage("Light parameters");
  QWidget* page = TabSheet_SubtrackCommandParameters;
  auto* layout = new QVBoxLayout(page);
  QGroupBox* connection = MakeGroup(page, "GroupBox_ConnectedToObject", "Connected to object");
  auto* grid = new QGridLayout(connection);
  CheckBox_LightConnected = new QCheckBox("to", connection);
  CheckBox_LightConnected->setObjectName("CheckBox_LightConnected");
  SpinEdit_ConnectedToObject = MakeSpin(connection, "SpinEdit_ConnectedToObject", -LumaGRIDMaxAddress, LumaGRIDMaxAddress);
  Label_LightConnectionInfo = new QLabel(connection);
  Label_LightConnectionInfo->setObjectName("Label_LightConnectionInfo");
  CheckBox_Selected_ConnectedToObject_Relative = new QCheckBox("relative", connection);
  CheckBox_Selected_ConnectedToObject_Relative->setObjectName("CheckBox_Selected_ConnectedToObject_Relative");
  CheckBox_Selected_ConnectedToObject_Relative->setToolTip("Set relative address for all selected commands");
  CheckBox_Selected_ConnectedToObject_Absolute = new QCheckBox("absolute", connection);
  CheckBox_Selected_ConnectedToObject_Absolute->setObjectName("CheckBox_Selected_ConnectedToObject_Absolute");
  CheckBox_Selected_ConnectedToObject_Absolute->setToolTip("Set absolute destination address for all selected commands");
  grid->addWidget(CheckBox_LightConnected, 0, 0);
  grid->addWidget(SpinEdit_ConnectedToObject, 0, 1);
  grid->addWidget(Label_LightConnectionInfo, 0, 2);
  grid->addWidget(CheckBox_Selected_ConnectedToObject_Relative, 1, 1);
  grid->addWidget(CheckBox_Selected_ConnectedToObject_Absolute, 1, 2);
  layout->addWidget(connection);
  QGroupBox* type = MakeGroup(page, "GroupBox_LightType", "Light-type");
  auto* typeRow = new QHBoxLayout(type);
  ListBox_LightType = new QListWidget(type);
  ListBox_LightType->setObjectName("ListBox_LightType");
  CheckBox_Selected_LightType = MakeAllSelectedBox(type, "CheckBox_Selected_LightType");
  typeRow->addWidget(ListBox_LightType, 1);
  typeRow->addWidget(CheckBox_Selected_LightType, 0, Qt::AlignTop);
  layout->addWidget(type, 1);
  // clicked answers the user's clicks but not setChecked, so showing the state from code does not
  // come back as an edit.
  connect(CheckBox_LightConnected, &QCheckBox::clicked, this, [this] { CheckBox_LightConnectedClick(); });
  // textChanged reports each step of typing, including incomplete text, which the handler has to
  // sort out.
  connect(SpinEdit_ConnectedToObject, &QSpinBox::textChanged, this, [this] { SpinEdit_ConnectedToObjectChange(); });
  connect(CheckBox_Selected_ConnectedToObject_Relative, &QCheckBox::clicked, this,
          [this] { CheckBox_Selected_ConnectedToObject_RelativeClick(); });
  connect(CheckBox_Selected_ConnectedToObject_Absolute, &QCheckBox::clicked, this,
          [this] { CheckBox_Selected_ConnectedToObject_AbsoluteClick(); });
}

void TForm_LumaGRIDLightSetModeCommandEditor::UpdateControls(QObject* sender) {
  TForm_CustomSubTrackCommandEditor::UpdateControls(sender);
  // LumaGRIDNotConnected is a marker inside the same field, so the check box state is derived from
  // it and not stored separately.
  const bool connected = ConnectedToObject != LumaGRIDNotConnected;
  {
    const QSignalBlocker block(CheckBox_LightConnected);
    CheckBox_LightConnected->setChecked(connected);
  }
  SpinEdit_ConnectedToObject->setEnabled(connected);
  // While not connected the spin shows 0 in place of the marker. A spin that has the focus keeps
  // its text, which lets this run during typing.
  ShowSpinValue(SpinEdit_ConnectedToObject, connected ? ConnectedToObject : 0);
  Label_LightConnectionInfo->setText(QString::fromStdString(LumaGRIDLightConnectionInfo(Address, ConnectedToObject)));
}

void TForm_LumaGRIDLightSetModeCommandEditor::CheckBox_LightConnectedClick() {
  if (Loading) return;
  // Ticking the box takes over the number in the spin, which is 0 if UpdateControls last showed an
  // unconnected light. Unticking drops the number: the marker replaces it, and ticking again does
  // not bring it back.
  ConnectedToObject = CheckBox_LightConnected->isChecked() ? SpinEdit_ConnectedToObject->value() : LumaGRIDNotConnected;
  UpdateControls(CheckBox_LightConnected);
}

// Takes a typed number over at once. Typing "-12" first gives "-", which is no number and leaves
// the old connection, then -1 and then -12, as far as the range allows.
void TForm_LumaGRIDLightSetModeCommandEditor::SpinEdit_ConnectedToObjectChange() {
  int32_t value = 0;
  // With the box unticked, a change of the spin's text must not create a connection.
  if (Loading || !CheckBox_LightConnected->isChecked() || !SpinTextValue(SpinEdit_ConnectedToObject, value)) return;
  ConnectedToObject = value;
  // Brings the info label up to date with the new number.
  UpdateControls(SpinEdit_ConnectedToObject);
}

// Only ticking acts on the other box, so both may be off; then neither way of carrying the
// connection is asked for. The setChecked call emits no clicked signal and so does not start the
// other handler.
void TForm_LumaGRIDLightSetModeCommandEditor::CheckBox_Selected_ConnectedToObject_RelativeClick() {
  if (CheckBox_Selected_ConnectedToObject_Relative->isChecked())
    CheckBox_Selected_ConnectedToObject_Absolute->setChecked(false);
}

// The mirror of the relative handler; together they keep clicks from leaving both boxes on.
void TForm_LumaGRIDLightSetModeCommandEditor::CheckBox_Selected_ConnectedToObject_AbsoluteClick() {
  if (CheckBox_Selected_ConnectedToObject_Absolute->isChecked())
    CheckBox_Selected_ConnectedToObject_Relative->setChecked(false);
}

void InitUnit_LumaGRIDLightSetModeEditor_DLG() {
  StartCommandEditorUnit("LumaGRIDLightSetModeEditor_DLG", gLightEditor,
                         {&TLumaGRIDLightSetParametersCommand::ClassDescriptor()});
}

// Uses the class list of the start, so that no registration is left pointing to the destroyed
// editor.
void FinalizeUnit_LumaGRIDLightSetModeEditor_DLG() {
  EndCommandEditorUnit("LumaGRIDLightSetModeEditor_DLG", gLightEditor,
                       {&TLumaGRIDLightSetParametersCommand::ClassDescriptor()});
}
