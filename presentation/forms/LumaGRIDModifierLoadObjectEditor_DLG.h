#pragma once
// The modifier load-image command's editor: the picture, what it modifies and how, and its
// addressing. It derives from the plain command editor (no stretch-to-next). The modifier
// device of each changed command's address reloads its picture after the pass, once the
// store's exclusive access is left: the frame that holds the scene waits for the store's
// shared side, so waiting for the scene inside the exclusive access would stall the output.
// User-interface thread only.
#include <memory>
#include <set>
#include <string>

#include "presentation/forms/CustomSubtrackCommandEditor_DLG.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class TLumaGRIDModifierLoadObjectCommandEditor : public TCustomCommandEditor {
 public:
  static constexpr uint32_t kSceneWaitMs = 10000;

  TCommandEditorFormClass GetFormClass() const override;
  void LoadFromCommand() override;
  void ApplyToCommand(TCustomCommand* command) override;
  void AfterApplyOutsideAccess() override;

 private:
  std::set<int32_t> changedAddresses_;
};

class TForm_LumaGRIDModifierLoadObjectCommandEditor : public TForm_CustomCommandEditor {
  Q_OBJECT

 public:
  explicit TForm_LumaGRIDModifierLoadObjectCommandEditor(QWidget* parent = nullptr);
  void UpdateControls(QObject* sender) override;

  void Button_BrowseModifierImagefile0Click();
  void Edit_ModifierImagefileExit();

  std::string ImageFileName;

  QWidget* TabSheet_ModifierParameters = nullptr;
  QLineEdit* Edit_ModifierImagefile = nullptr;
  QPushButton* Button_BrowseModifierImagefile0 = nullptr;
  QCheckBox* CheckBox_Selected_ModifierImagefile = nullptr;
  QComboBox* ComboBox_ModifierImage_Target = nullptr;
  QComboBox* ComboBox_ModifierImage_SourceData = nullptr;
  QCheckBox* CheckBox_Selected_Target = nullptr;
  QComboBox* ComboBox_ModifierImageAddressingX = nullptr;
  QComboBox* ComboBox_ModifierImageAddressingY = nullptr;
  QCheckBox* CheckBox_Selected_Addressing = nullptr;
};

TLumaGRIDModifierLoadObjectCommandEditor* LumaGRIDModifierLoadObjectCommandEditor();

// Unit start and end ("LumaGRIDModifierLoadObjectEditor_DLG"); its end also frees the
// editors' shared picture dialog.
void InitUnit_LumaGRIDModifierLoadObjectEditor_DLG();
void FinalizeUnit_LumaGRIDModifierLoadObjectEditor_DLG();
