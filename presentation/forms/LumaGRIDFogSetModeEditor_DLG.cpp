/*
 * Edits the fog type and the range-fog setting of fog commands and tells the fog device at each
 * applied command's address whether to evaluate again. Loading fills the controls from the
 * dialog's command; applying handles one command per call and writes the settings that apply to it
 * and differ. The editor's pass_ remembers changed addresses from call to call, so a pass has to
 * begin with the dialog's own command, which empties that memory.
 */
#include "presentation/forms/LumaGRIDFogSetModeEditor_DLG.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>

#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_Manager.h"
#include "presentation/forms/LumaGRID_SpurControl.h"

namespace {
std::unique_ptr<TLumaGRIDFogSetModeCommandEditor> gFogEditor;
}  // namespace

// The answer belongs to the address, not to the single command: after a changed command at address
// 3, an unchanged one at 3 still gets true, while an unchanged one at 4 gets false.
bool TLumaGRIDForceEvaluatePass::Take(bool firstOfPass, int32_t address, bool changed) {
  // Without this, an address changed in an earlier pass would keep answering true.
  if (firstOfPass) changed_.clear();
  // A command of the address that did not change must not clear what a changed one set.
  if (changed) changed_.insert(address);
  return changed_.contains(address);
}

// Null before the unit's start and after its end.
TLumaGRIDFogSetModeCommandEditor* LumaGRIDFogSetModeCommandEditor() { return gFogEditor.get(); }

TCommandEditorFormClass TLumaGRIDFogSetModeCommandEditor::GetFormClass() const {
  return &CreateCommandEditorForm<TForm_LumaGRIDFogSetModeCommandEditor>;
}

void TLumaGRIDFogSetModeCommandEditor::LoadFromCommand() {
  TCustomSubTrackCommandEditor::LoadFromCommand();
  auto* dialog = EditorDialogAs<TForm_LumaGRIDFogSetModeCommandEditor>(*this);
  auto* command = dialog ? dynamic_cast<TLumaGRIDFogSetParametersCommand*>(dialog->Command) : nullptr;
  if (!command) return;
  // Loading can happen again on the same dialog, and the names would otherwise pile up.
  dialog->ListBox_FogType->clear();
  // A string_view need not end in a zero, so its length is passed along.
  for (std::string_view name : LumaGRIDFogTypeNames) dialog->ListBox_FogType->addItem(QString::fromUtf8(name.data(), qsizetype(name.size())));
  // The row number is the fog type itself, in both directions, so the order of the names must
  // match the type numbers.
  dialog->ListBox_FogType->setCurrentRow(command->FogType());
  dialog->CheckBox_RangeFog->setChecked(command->RangeFog());
  dialog->GroupBox_RangeFog->setToolTip(
      "In range-based fog, the distance of an abject (vertex) from the viewer is used to compute fog effects,\r\nnot "
      "the depth of the object (that is, the z-coordinate) in the scene.");
}

void TLumaGRIDFogSetModeCommandEditor::ApplyToCommand(TCustomCommand* customCommand) {
  TCustomSubTrackCommandEditor::ApplyToCommand(customCommand);
  auto* dialog = EditorDialogAs<TForm_LumaGRIDFogSetModeCommandEditor>(*this);
  auto* command = dynamic_cast<TLumaGRIDFogSetParametersCommand*>(customCommand);
  if (!dialog || !command) return;
  const TCommandClassDescriptor* cls = &TLumaGRIDFogSetParametersCommand::ClassDescriptor();
  const int type = dialog->ListBox_FogType->currentRow();
  // currentRow is -1 when no row is selected; without the test the cast below would turn that into
  // type 255.
  if (AppliesToCommand(command, dialog->CheckBox_Selected_FogType->isChecked(), cls) && type >= 0 &&
      type != command->FogType()) {
    MarkChanged(true);
    command->SetFogType(uint8_t(type));
  }
  // Judged by its own box, so range fog can reach the other selected commands without the fog
  // type, and the reverse.
  if (AppliesToCommand(command, dialog->CheckBox_Selected_RangeFog->isChecked(), cls) &&
      dialog->CheckBox_RangeFog->isChecked() != command->RangeFog()) {
    MarkChanged(true);
    command->SetRangeFog(dialog->CheckBox_RangeFog->isChecked());
  }
  // Asked after both settings are written, so that ValueChanged covers them. The call also stands
  // outside the manager test, which keeps the remembered addresses complete when there is no
  // manager or device.
  const bool force = pass_.Take(command == dialog->Command, command->Address(), ValueChanged());
  // The flag is assigned either way, so a pass without a change at this address also clears it.
  if (TLumaGRIDManager* manager = EngineLumaGRIDManager())
    if (TLumaGRID_FogDevice* device = manager->GetFogDevice(command->Address())) device->ForceEvaluate = force;
}

TForm_LumaGRIDFogSetModeCommandEditor::TForm_LumaGRIDFogSetModeCommandEditor(QWidget* parent)
    : TForm_CustomSubTrackCommandEditor(parent) {
  setObjectName("Form_LumaGRIDFogSetModeCommandEditor");
  setWindowTitle("Edit Set-mode command");
  ShowParametersPage("Fog parameters");
  auto* page = new QVBoxLayout(TabSheet_SubtrackCommandParameters);
  GroupBox_RangeFog = MakeGroup(TabSheet_SubtrackCommandParameters, "GroupBox_RangeFog", "Range-fog");
  auto* range = new QHBoxLayout(GroupBox_RangeFog);
  CheckBox_RangeFog = new QCheckBox("Enable range-fog", GroupBox_RangeFog);
  CheckBox_RangeFog->setObjectName("CheckBox_RangeFog");
  CheckBox_Selected_RangeFog = MakeAllSelectedBox(GroupBox_RangeFog, "CheckBox_Selected_RangeFog");
  range->addWidget(CheckBox_RangeFog, 1);
  range->addWidget(CheckBox_Selected_RangeFog);
  page->addWidget(GroupBox_RangeFog);
  QGroupBox* type = MakeGroup(TabSheet_SubtrackCommandParameters, "GroupBox_FogType", "Fog-type");
  auto* typeRow = new QHBoxLayout(type);
  ListBox_FogType = new QListWidget(type);
  ListBox_FogType->setObjectName("ListBox_FogType");
  CheckBox_Selected_FogType = MakeAllSelectedBox(type, "CheckBox_Selected_FogType");
  typeRow->addWidget(ListBox_FogType, 1);
  typeRow->addWidget(CheckBox_Selected_FogType, 0, Qt::AlignTop);
  page->addWidget(type, 1);
}

void TForm_LumaGRIDFogSetModeCommandEditor::UpdateControls(QObject* sender) {
  TForm_CustomSubTrackCommandEditor::UpdateControls(sender);
}

void InitUnit_LumaGRIDFogSetModeEditor_DLG() {
  StartCommandEditorUnit("LumaGRIDFogSetModeEditor_DLG", gFogEditor,
                         {&TLumaGRIDFogSetParametersCommand::ClassDescriptor()});
}

void FinalizeUnit_LumaGRIDFogSetModeEditor_DLG() {
  // Must name the same classes as the start: they are unregistered before the editor is destroyed,
  // because registration was given only its plain pointer.
  EndCommandEditorUnit("LumaGRIDFogSetModeEditor_DLG", gFogEditor,
                       {&TLumaGRIDFogSetParametersCommand::ClassDescriptor()});
}
