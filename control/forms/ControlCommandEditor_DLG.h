#pragma once
// The editor of control commands: the editor object TControlCommandEditor (registered for
// TControlCommand) and its dialog "Edit control-command" with the action, the IDs, the
// on-jump command, the video-sync options and the freeze-screen settings. Each parameter has
// its "all selected" box; applying follows the command editor base (one undo step per edit
// cycle). User-interface thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/CustomCommandEditor_DLG.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class TControlCommand;

class TControlCommandEditor : public TCustomCommandEditor {
 public:
  TCommandEditorFormClass GetFormClass() const override;
  void LoadFromCommand() override;
  void ApplyToCommand(TCustomCommand* command) override;

  // The page of the "Action" page control shown when the dialog opens next.
  int32_t ActionPage() const { return actionPage_; }
  void SetActionPage(int32_t page) { actionPage_ = page; }

 private:
  int32_t actionPage_ = 0;
};

class TForm_ControlCommandEditor : public TForm_CustomCommandEditor {
  Q_OBJECT

 public:
  // A control command may ask for the first three of the renderer's freeze modes.
  static constexpr int kFreezeModeCount = 3;
  static constexpr int kFreezeTimeMax = 60000;
  static constexpr int kFreezeTimeStep = 500;

  explicit TForm_ControlCommandEditor(QWidget* parent = nullptr);
  ~TForm_ControlCommandEditor() override;  // FormDestroy

  void UpdateControls(QObject* sender) override;

  // ---- Handlers ----
  void RadioGroup_ActionClick(int action);
  // The command chooser for an execute action's text and for the on-jump text.
  void Edit_GotoIDDblClick(QLineEdit* edit);
  void SpinEdit_FreezeScreen_FadeTimeChange(QSpinBox* spin, int value);

  // ---- Working values ----
  uint8_t Action = 0;
  std::string ID;
  std::string GotoID;
  std::string OnJumpHereExecuteCommand;
  bool OnContinue_SyncToVideoEnd = true;
  bool OnGotoFrom_SyncToVideoEnd = false;
  uint8_t FreezeScreenEnabledMode = 1;
  int32_t FreezeScreenTimeOutMS = -1;
  int32_t FreezeScreenFadeDurationMS = -1;
  uint8_t FreezeScreenMode = 0;

  // ---- Controls ----
  QWidget* TabSheet_Action = nullptr;
  QGroupBox* GroupBox_ID = nullptr;
  QWidget* Panel_ID = nullptr;
  QLineEdit* Edit_ID = nullptr;
  QCheckBox* CheckBox_Selected_ID = nullptr;
  QTabWidget* PageControl_Action = nullptr;
  QGroupBox* RadioGroup_Action = nullptr;
  QButtonGroup* RadioGroup_ActionButtons = nullptr;
  QCheckBox* CheckBox_Selected_Action = nullptr;
  QGroupBox* GroupBox_GotoID = nullptr;
  QLineEdit* Edit_GotoID = nullptr;
  QCheckBox* CheckBox_Selected_GotoID = nullptr;
  QLineEdit* Edit_OnJumpHereExecuteCommand = nullptr;
  QCheckBox* CheckBox_Selected_OnJumpHere = nullptr;
  QCheckBox* CheckBox_OnContinue_SyncToVideoEnd = nullptr;
  QCheckBox* CheckBox_Selected_OnContinue = nullptr;
  QCheckBox* CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd = nullptr;
  QCheckBox* CheckBox_Selected_OnGotoFrom = nullptr;
  QWidget* TabSheet_FreezeScreen = nullptr;
  QComboBox* ComboBox_FreezeScreen_Mode = nullptr;
  QCheckBox* CheckBox_Selected_FreezeMode = nullptr;
  QSpinBox* SpinEdit_FreezeScreen_FadeTime = nullptr;
  QCheckBox* CheckBox_Selected_FadeTime = nullptr;
  QSpinBox* SpinEdit_FreezeScreen_StandTime = nullptr;
  QCheckBox* CheckBox_Selected_StandTime = nullptr;
  QComboBox* ComboBox_FreezeScreen_Enabled = nullptr;
  QCheckBox* CheckBox_Selected_FreezeEnabled = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The remote commands' chooser of dot-commands (a menu of the command table): true with the
// chosen command string. Installed by the remote-commands manager; until then there is none
// and the double-click does nothing. nullptr removes it.
using TControlCommandChooser = std::function<bool(std::string& command)>;
void SetControlCommandChooser(TControlCommandChooser chooser);

// The one editor object of control commands; nullptr before the unit's start.
extern TControlCommandEditor* ControlCommandEditor;

// Unit start and end ("ControlCommand_Editor"), called in the fixed order from the program
// entry.
void InitUnit_ControlCommandEditor_DLG();
void FinalizeUnit_ControlCommandEditor_DLG();
