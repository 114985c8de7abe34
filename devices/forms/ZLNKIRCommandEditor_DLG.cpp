/*
 * Lets the user choose which infrared code a command sends, from a list whose row number is the
 * code itself. LoadFromCommand fills the list and selects the command's code, and ApplyToCommand
 * writes the selected row back. The programming button opens the device settings on the infrared
 * page and refills the list afterwards, as descriptions may have changed there. The editor object
 * is made and registered at the unit's start and withdrawn at its end.
 */
#include "devices/forms/ZLNKIRCommandEditor_DLG.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>
#include <string>

#include "devices/ZLNK_Command.h"
#include "devices/ZLNK_Device.h"
#include "devices/forms/ZLNKDeviceSettings_DLG.h"
#include "editor/MehrSpur_Component.h"
#include "foundation/Global_StartupManager.h"
#include "project/GlobalMedia_Manager.h"

TZLNKIRCommandEditor* ZLNKIRCommandEditor = nullptr;

namespace {

std::unique_ptr<TZLNKIRCommandEditor> gIREditor;

// Gives nullptr for a missing dialog or one of another form class; both callers check for it.
TForm_ZLNKIRCommandEditor* IRDialogOf(TCustomCommandEditor& editor) {
  return dynamic_cast<TForm_ZLNKIRCommandEditor*>(editor.Dialog());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TZLNKIRCommandEditor

TCommandEditorFormClass TZLNKIRCommandEditor::GetFormClass() const {
  return &CreateCommandEditorForm<TForm_ZLNKIRCommandEditor>;
}

// The list is filled before the row is set, because a row can be selected only once it exists.
// Code 63 selects the last row; code 64 or above gives -1, which selects nothing and so keeps
// ApplyToCommand from replacing it.
void TZLNKIRCommandEditor::LoadFromCommand() {
  TCustomCommandEditor::LoadFromCommand();
  TForm_ZLNKIRCommandEditor* dialog = IRDialogOf(*this);
  auto* command = dialog ? dynamic_cast<TZLNKIRCommand*>(dialog->Command) : nullptr;
  if (!command) return;
  dialog->FillList();
  dialog->ListBox_IR_Command_IDs->setCurrentRow(
      command->IR_Command_ID < TForm_ZLNKIRCommandEditor::kCodeCount ? command->IR_Command_ID : -1);
}

void TZLNKIRCommandEditor::ApplyToCommand(TCustomCommand* base) {
  TForm_ZLNKIRCommandEditor* dialog = IRDialogOf(*this);
  auto* command = dynamic_cast<TZLNKIRCommand*>(base);
  // No selected item (a code beyond the list, read from a file) leaves the code alone.
  const int selected = dialog ? dialog->ListBox_IR_Command_IDs->currentRow() : -1;
  // The tests run from left to right, so the command and the box are touched only after both
  // pointers have proved valid. A code equal to the selected row is not marked as a change.
  if (dialog && command && selected >= 0 &&
      AppliesToCommand(command, dialog->CheckBox_Selected_IR_Command_ID->isChecked(),
                       &TZLNKIRCommand::ClassDescriptor()) &&
      command->IR_Command_ID != selected) {
    MarkChanged(true);
    // The cast loses nothing, as the rows run from 0 to 63.
    command->IR_Command_ID = uint8_t(selected);
    command->InvalidateArea();
  }
  TCustomCommandEditor::ApplyToCommand(base);
}

// ---------------------------------------------------------------------------------------
// TForm_ZLNKIRCommandEditor

TForm_ZLNKIRCommandEditor::TForm_ZLNKIRCommandEditor(QWidget* parent) : TForm_CustomCommandEditor(parent) {
  setObjectName("Form_ZLNKIRCommandEditor");
  setWindowTitle("Edit IR-command");
  TabSheet_Parameters = new QWidget(PageControl_Editor);
  TabSheet_Parameters->setObjectName("TabSheet_Parameters");
  PageControl_Editor->addTab(TabSheet_Parameters, "IR-parameters");
  auto* page = new QVBoxLayout(TabSheet_Parameters);
  GroupBox_IRCommand = MakeGroup(TabSheet_Parameters, "GroupBox_IRCommand", "IR-command #",
                                 "Select the IR-command you want to send out");
  auto* group = new QVBoxLayout(GroupBox_IRCommand);
  ListBox_IR_Command_IDs = new QListWidget(GroupBox_IRCommand);
  ListBox_IR_Command_IDs->setObjectName("ListBox_IR_Command_IDs");
  CheckBox_Selected_IR_Command_ID = MakeAllSelectedBox(GroupBox_IRCommand, "CheckBox_Selected_IR_Command_ID");
  // The stretch factor gives spare height to the list rather than to the box below it.
  group->addWidget(ListBox_IR_Command_IDs, 1);
  group->addWidget(CheckBox_Selected_IR_Command_ID);
  page->addWidget(GroupBox_IRCommand, 1);
  Button_IR_Adapter_Programing = new QPushButton("Programming...", TabSheet_Parameters);
  Button_IR_Adapter_Programing->setObjectName("Button_IR_Adapter_Programing");
  Button_IR_Adapter_Programing->setToolTip("Edit the commands of the connected IR-adapter");
  page->addWidget(Button_IR_Adapter_Programing);
  connect(Button_IR_Adapter_Programing, &QPushButton::clicked, this, [this] { Button_IR_Adapter_ProgramingClick(); });
  connect(ListBox_IR_Command_IDs, &QListWidget::itemDoubleClicked, this,
          [this] { Button_IR_Adapter_ProgramingClick(); });
}

// Can be called again at any time: the selection is read before clear() drops it and set again at
// the end, and -1 stays no selection. With no device at the address, each row shows the
// placeholder, for example "5  ( ? )"; an empty description looks the same. Rows must stay in code
// order, since loading and applying use the row number as the code.
void TForm_ZLNKIRCommandEditor::FillList() {
  const TZLNKDevice* device = ZLNKDeviceOfAddress(Address);
  const int selected = ListBox_IR_Command_IDs->currentRow();
  ListBox_IR_Command_IDs->clear();
  for (int n = 0; n < kCodeCount; ++n) {
    const std::string description = device ? device->GetIRCommandDescription(n) : std::string();
    ListBox_IR_Command_IDs->addItem(ToQString(std::to_string(n) + "  " + (description.empty() ? "( ? )" : description)));
  }
  ListBox_IR_Command_IDs->setCurrentRow(selected);
}

// Does nothing without the settings opener or when the active control is not a multi-track
// control, which Execute requires.
void TForm_ZLNKIRCommandEditor::Button_IR_Adapter_ProgramingClick() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  auto* timeline = engine ? dynamic_cast<TMehrSpurControl*>(engine->ActiveControl()) : nullptr;
  if (!ZLNKDeviceSettingsDLG || !timeline) return;
  // Set before Execute, which returns only after the settings dialog has closed. With no row
  // selected, -1 becomes command 0.
  ZLNKDeviceSettingsDLG->PendingIRCommandNumber = std::max(ListBox_IR_Command_IDs->currentRow(), 0);
  ZLNKDeviceSettingsDLG->Execute(timeline, Address, TForm_ZLNKDeviceSettingsDLG::pgIR);
  // Runs whether or not the dialog was closed with OK, as the result of Execute is not used.
  FillList();
}

// ---------------------------------------------------------------------------------------
// Unit

void InitUnit_ZLNKIRCommandEditor_DLG() {
  // When the start-up manager declines, no editor is made and the global pointer stays null.
  if (!StartupManager_InitUnit("ZLNKIRCommandEditor_DLG")) return;
  gIREditor = std::make_unique<TZLNKIRCommandEditor>();
  ZLNKIRCommandEditor = gIREditor.get();
  RegisterCommandEditor(&TZLNKIRCommand::ClassDescriptor(), ZLNKIRCommandEditor);
}

void FinalizeUnit_ZLNKIRCommandEditor_DLG() {
  if (IsFirstApplicationInstance()) {
    // Withdrawn before the object is destroyed, because the registration refers to it by plain
    // pointer.
    UnregisterCommandEditor(&TZLNKIRCommand::ClassDescriptor());
    ZLNKIRCommandEditor = nullptr;
    gIREditor.reset();
  }
  StartupManager_FinalizeUnit("ZLNKIRCommandEditor_DLG");
}
