#pragma once
// The tool window "MOX-NET Adapter": the pending ID string and three options of the remote
// commands, and the panel of the first LAN adapter (connection, incoming and sent lines, the
// MIDI- and free-timecode settings with the chase's information, the firmware update) with
// its inputs-preset editor. The input editor dialog records the box's lines into an input.
#include <QDialog>
#include <functional>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

#include "control/adapters/KEL_LAN_Adapter_Manager.h"
#include "ui/Form_MOX_ToolsWindow.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QTreeWidget;
class TKEL_LAN_Adapter_Device;
class TKEL_LAN_Adapter_DriverUpdate;
class TKEL_RemoteCommand_CustomCommand;

class TFrame_LAN_Adapter_InputsPreset : public QWidget {
 public:
  explicit TFrame_LAN_Adapter_InputsPreset(QWidget* parent = nullptr);
  ~TFrame_LAN_Adapter_InputsPreset() override;

  void SetDevice(TKEL_LAN_Adapter_Device* device);
  void Rebuild();
  void AddInput();
  void DeleteSelectedInputs();
  void SaveIfModified();
  void SelectPreset(const std::string& name);
  // The name box left: the preset is saved under a new text (a renamed copy).
  void PresetNameEntered();
  // Enter or Tab in the name box: a text not in the list is saved as a new preset.
  void PresetNameKeyDown();
  void SavePreset();
  void DeleteThisPreset();
  // Runs the input of a row: the editor while editing, else its command.
  void RowDoubleClicked(int32_t row, int32_t column);
  bool Modified() const { return modified_; }
  // The command chooser (the menu of the command table); tests answer it.
  std::function<const TKEL_RemoteCommand_CustomCommand*()> OnChooseCommand;

  QComboBox* ComboBox_PresetName = nullptr;
  QPushButton* BitBtn_Add = nullptr;
  QPushButton* BitBtn_Remove = nullptr;
  QCheckBox* CheckBox_EditInputs = nullptr;
  QPushButton* BitBtn_Save = nullptr;
  QCheckBox* CheckBox_ChangedData = nullptr;
  QTreeWidget* VirtualStringTree_InputsPreset = nullptr;
  QTimer* Timer_Update = nullptr;
  QAction* MI_DeleteThisPreset = nullptr;

 private:
  // The input of a tree row (rows show the newest input first); nullptr when gone.
  TKEL_LAN_Adapter_Input* InputOfRow(int32_t row) const;
  void EditModeChanged();
  void ChooseCommandFor(int32_t row);
  bool eventFilter(QObject* watched, QEvent* event) override;

  TKEL_LAN_Adapter_Device* device_ = nullptr;
  bool modified_ = false;
  bool filling_ = false;
};

class TFrame_MOX_LAN_Adapter_Device : public QWidget {
 public:
  static constexpr int32_t MaxIncoming = 51;
  static constexpr int32_t MaxStatus = 100;

  explicit TFrame_MOX_LAN_Adapter_Device(QWidget* parent = nullptr);
  ~TFrame_MOX_LAN_Adapter_Device() override;

  void SetDevice(TKEL_LAN_Adapter_Device* device);
  TKEL_LAN_Adapter_Device* Device() const { return device_; }
  // The periodic refresh: enabled states and the chase information.
  void Refresh(uint32_t now);
  // The firmware update with that file; the menu entry asks for the file first.
  bool UpdateDriver(const std::string& fileName);
  void Default();
  // The pre-offset box's text as the pre-offset ("ff" reads as $ff).
  void PreOffsetEdited();

  QCheckBox* CheckBox_AdapterEnabled = nullptr;
  QCheckBox* CheckBox_AdapterConnected = nullptr;
  QComboBox* ComboBox_Host = nullptr;
  QLineEdit* Edit_Port = nullptr;
  QComboBox* ComboBox_Adapter_Incoming = nullptr;
  QComboBox* ComboBox_Adapter_Status = nullptr;
  QLabel* Label_LastSent = nullptr;
  QComboBox* ComboBox_DataToSend = nullptr;
  QCheckBox* CheckBox_SyncToTimeCode = nullptr;
  QCheckBox* CheckBox_Send_Timecode = nullptr;
  QCheckBox* CheckBox_SendTimecode_FullMessage = nullptr;
  QSpinBox* MouseUpDownEdit_Timecode_PrerolTime = nullptr;
  QSpinBox* MouseUpDownEdit_Timecode_Tolerancy = nullptr;
  QSpinBox* MouseUpDownEdit_Timecode_Offset = nullptr;
  QPushButton* Button_Default = nullptr;
  QLabel* Label_TimecodeInfo = nullptr;
  QCheckBox* CheckBox_SyncToFreeTimecode = nullptr;
  QLineEdit* MouseUpDownEdit_FreeTimecode_PreOffset = nullptr;
  QCheckBox* CheckBox_FreeTimecode_PreOffset_Hexadecimal = nullptr;
  QLineEdit* MouseUpDownEdit_FreeTimecode_Factor = nullptr;
  QLineEdit* MouseUpDownEdit_FreeTimecode_Offset = nullptr;
  QLineEdit* Edit_FreeTimecode_BaseString = nullptr;
  QLineEdit* Edit_FreeTimecode_FormatString = nullptr;
  QSpinBox* SpinEdit_FreeTimeCodeAbsorbabilityValue = nullptr;
  QLabel* Label_FreeTimecodeInfo = nullptr;
  QAction* MI_Update_LAN_Adapter = nullptr;
  TFrame_LAN_Adapter_InputsPreset* Frame_LAN_Adapter_InputsPreset = nullptr;

 private:
  void FillFromDevice();
  void AddStatus(const std::string& text);
  void LineNotTaken(const std::string& line);
  void ShowPreOffset();
  std::string TimeText() const;

  TKEL_LAN_Adapter_Device* device_ = nullptr;
  std::string lastIncoming_;
  int32_t repeatCount_ = 0;
  int32_t lastErrorCode_ = 0;
  std::string lastError_;
  bool timedOutShown_ = false;
  int32_t shownTimecodeCount_ = -1;
  bool noTimecodeShown_ = false;
  std::unique_ptr<TKEL_LAN_Adapter_DriverUpdate> update_;
};

class TFormMOX_LAN_Adapter_Manager : public TFormMOXToolsWindow {
 public:
  static constexpr const char* Caption = "MOX-NET Adapter";

  TFormMOX_LAN_Adapter_Manager();
  ~TFormMOX_LAN_Adapter_Manager() override;

  void IdleUpdate(QObject* sender, uint32_t nowMs) override;
  void SaveSettings() override;
  bool IsTimecodeSyncActive(uint32_t nowMs) const;
  bool FormMouseWheel(QObject* sender, Qt::KeyboardModifiers shift, int wheelDelta, QPoint mousePos) override;
  bool HasMouseWheelHandler() const override { return true; }

  QLabel* Label_CurrentInputIDString = nullptr;
  QCheckBox* CheckBox_BlockRemoteCommandsIfPlaying = nullptr;
  QSpinBox* SpinEdit_DeleteInputStr_Timeout = nullptr;
  QCheckBox* CheckBox_ShowIDString = nullptr;
  QWidget* Panel_BaseContent = nullptr;
  class QScrollArea* ScrollBox_Contents = nullptr;
  TFrame_MOX_LAN_Adapter_Device* Frame_MOX_LAN_Adapter_Device = nullptr;

 private:
  bool bound_ = false;
  uint32_t nextCaption_ = 0;
  std::string shownCaption_;
  std::string shownID_;
};

// The input editor: the input's string, typed or recorded from the box.
class TForm_LAN_Adapter_InputEditor_Dialog : public QDialog {
 public:
  explicit TForm_LAN_Adapter_InputEditor_Dialog(QWidget* parent = nullptr);
  // A recorded line: digital-port and RS-232 lines are appended, infrared and MIDI notes replace.
  void RecordLine(const std::string& line);

  QPlainTextEdit* Memo_InputString = nullptr;
  QCheckBox* CheckBox_Edit = nullptr;
  QCheckBox* CheckBox_Record = nullptr;
  QPushButton* Button_Clear = nullptr;
};

class TLAN_Adapter_InputEditor_Dialog {
 public:
  // True when confirmed; the input's string is then the memo without CR.
  static bool Execute(TKEL_LAN_Adapter_Device& device, TKEL_LAN_Adapter_Input& input);
  // Tests answer the dialog: called once it is shown, before it runs.
  static inline std::function<void(TForm_LAN_Adapter_InputEditor_Dialog&)> OnShownForTests;
};

void InitUnit_LAN_Adapter_InputEditor_Dialog();
void FinalizeUnit_LAN_Adapter_InputEditor_Dialog();
