#pragma once
// The editor of Z-LNK infrared commands: TZLNKIRCommandEditor (registered for
// TZLNKIRCommand) and its dialog "Edit IR-command": the 64 codes of the command's adapter
// with their descriptions, and "Programming..." for the adapter's codes in the device
// settings. User-interface thread only.
#include <cstdint>

#include "ui/CustomCommandEditor_DLG.h"

class QCheckBox;
class QGroupBox;
class QListWidget;
class QPushButton;

class TZLNKIRCommandEditor : public TCustomCommandEditor {
 public:
  TCommandEditorFormClass GetFormClass() const override;
  void LoadFromCommand() override;
  void ApplyToCommand(TCustomCommand* command) override;
};

class TForm_ZLNKIRCommandEditor : public TForm_CustomCommandEditor {
  Q_OBJECT

 public:
  static constexpr int kCodeCount = 64;

  explicit TForm_ZLNKIRCommandEditor(QWidget* parent = nullptr);

  // The 64 codes with the descriptions of the device at the edited command's address.
  void FillList();

  // ---- Handlers ----
  // Also a double click in the list.
  void Button_IR_Adapter_ProgramingClick();

  // ---- Controls ----
  QWidget* TabSheet_Parameters = nullptr;
  QGroupBox* GroupBox_IRCommand = nullptr;
  QListWidget* ListBox_IR_Command_IDs = nullptr;
  QCheckBox* CheckBox_Selected_IR_Command_ID = nullptr;
  QPushButton* Button_IR_Adapter_Programing = nullptr;
};

// The one editor object of infrared commands; nullptr before the unit's start.
extern TZLNKIRCommandEditor* ZLNKIRCommandEditor;

// Unit start and end ("ZLNKIRCommandEditor_DLG").
void InitUnit_ZLNKIRCommandEditor_DLG();
void FinalizeUnit_ZLNKIRCommandEditor_DLG();
