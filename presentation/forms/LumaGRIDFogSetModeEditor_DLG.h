#pragma once
// The fog set-mode command's editor: fog type and range fog. After a pass the fog device of
// each applied command's address evaluates once more when a command of that address
// changed. User-interface thread only.
#include <set>

#include "presentation/forms/CustomSubtrackCommandEditor_DLG.h"

class QCheckBox;
class QGroupBox;
class QListWidget;

// Whether the device of each address must evaluate again after one apply pass: set when any
// command of the address changed in the pass, cleared when none did.
class TLumaGRIDForceEvaluatePass {
 public:
  // At the pass's first command (the edited one) the pass starts afresh. True when the
  // device's flag is to be set.
  bool Take(bool firstOfPass, int32_t address, bool changed);

 private:
  std::set<int32_t> changed_;
};

class TLumaGRIDFogSetModeCommandEditor : public TCustomSubTrackCommandEditor {
 public:
  TCommandEditorFormClass GetFormClass() const override;
  void LoadFromCommand() override;
  void ApplyToCommand(TCustomCommand* command) override;

 private:
  TLumaGRIDForceEvaluatePass pass_;
};

class TForm_LumaGRIDFogSetModeCommandEditor : public TForm_CustomSubTrackCommandEditor {
  Q_OBJECT

 public:
  explicit TForm_LumaGRIDFogSetModeCommandEditor(QWidget* parent = nullptr);
  void UpdateControls(QObject* sender) override;

  QGroupBox* GroupBox_RangeFog = nullptr;
  QCheckBox* CheckBox_RangeFog = nullptr;
  QCheckBox* CheckBox_Selected_RangeFog = nullptr;
  QListWidget* ListBox_FogType = nullptr;
  QCheckBox* CheckBox_Selected_FogType = nullptr;
};

TLumaGRIDFogSetModeCommandEditor* LumaGRIDFogSetModeCommandEditor();

// Unit start and end ("LumaGRIDFogSetModeEditor_DLG").
void InitUnit_LumaGRIDFogSetModeEditor_DLG();
void FinalizeUnit_LumaGRIDFogSetModeEditor_DLG();
