#pragma once
// "Z-LNK-device settings": one Z-LNK device at a time, rescanned whenever it is shown. It
// edits the device's settings and which values are sent to it (written back only by
// "ASSIGN"), shows the scan's results, downloads adapter firmware and records, edits and
// files infrared commands. The exchanges hold the user-interface thread; the bars and the
// info text repaint at once.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "devices/ZLNK_Scan.h"
#include "ui/Form_MOX.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolButton;
class QWidget;
class TKELOpenDialog;
class TMehrSpurControl;
class TZLNKDevice;
class TZLnkManager;

class TForm_ZLNKDeviceSettingsDLG : public TFormMOXDialog {
  Q_OBJECT

 public:
  // The send boxes by their bit in the device's update list (11 stands for 11 and 12).
  enum TSendBox { sbStandby, sbSlide, sbShutter, sbBrightness, sbAutoFocus, sbHighLight, sbAutoShutter, sbBlockKeys,
                  sbBlockFocus, sbRelays, sbSerial, sbIR, SendBoxCount };
  enum TPage { pgSettings, pgInfo, pgDownload, pgIR };
  static constexpr int32_t MaxGridColumns = ZLNKIRMaxPulses + 2;

  TForm_ZLNKDeviceSettingsDLG(TZLnkManager& bus, TMehrSpurControl* multiTrackControl, QWidget* parent = nullptr);
  ~TForm_ZLNKDeviceSettingsDLG() override;

  // ---- Handlers ----
  void DisplayActualDeviceSettings();
  void TransferValuesToProject(bool allSelected);
  void NotifyValuesChanged();
  void Button_SetDefaultValuesClick();
  void Button_LoadValuesClick();
  void Button_DownloadClick();
  void SpeedButton_ResetSystemClick();
  void SpeedButton_ClearErrorFlagsClick();
  void DeviceClassClick(uint8_t deviceClass);
  void DisplayPrevDevice() { StepDevice(-1); }
  void DisplayNextDevice() { StepDevice(1); }
  void DisplayPrevVZLnkAddress() { IncDecVZLnkAddress(-1); }
  void DisplayNextVZLnkAddress() { IncDecVZLnkAddress(1); }
  void IncDecVZLnkAddress(int32_t step);
  void MouseUpDownEdit_MasterVZLnkAddressExit();
  void PageControl_MainChange();
  // ---- Infrared page ----
  void ShowIRCommand();
  bool TakeIRCommand();
  void IRCommandNumberChanged();
  void IRUpdateTimerFired();
  void Button_IRRecordClick();
  void Button_IRReadClick();
  void Button_IRAssignClick();
  void Button_IRTestClick();
  void Button_IRLoadClick();
  void Button_IRSaveClick();
  void IRDescriptionExit();
  void IRGridCellChanged(int row, int column);
  // The grid with that many pulse columns, titles and one empty column.
  void SetGridPulseCount(int32_t count);

  // Runs a file dialog; tests answer instead.
  std::function<bool(TKELOpenDialog& dialog)> RunFileDialog;
  // The last infrared file of this run of the program.
  static std::string LastIRFileName;

  // ---- Controls (object names as here) ----
  QTabWidget* PageControl_Main = nullptr;
  QWidget* TabSheet_Settings = nullptr;
  QWidget* TabSheet_ZLNKInfo = nullptr;
  QWidget* TabSheet_Download = nullptr;
  QWidget* TabSheet_IRAdapter = nullptr;
  QLineEdit* Edit_DeviceNumber = nullptr;
  QLineEdit* Edit_VZLnkAddress = nullptr;
  QGroupBox* GroupBox_DeviceSelector = nullptr;
  QLineEdit* Edit_ScannedType = nullptr;
  QPushButton* Button_Rescan = nullptr;
  QPushButton* Button_Exit = nullptr;
  QWidget* Panel_Settings = nullptr;
  std::array<QToolButton*, 5> SpeedButton_Class{};
  QLineEdit* Edit_Name = nullptr;
  QLineEdit* Edit_AssignedAddress = nullptr;
  QGroupBox* GroupBox_Tray = nullptr;
  QLineEdit* Edit_TransportDuration = nullptr;
  QLineEdit* Edit_RandomOffset = nullptr;
  QLineEdit* Edit_TraySize = nullptr;
  QCheckBox* CheckBox_RandomAccess = nullptr;
  QCheckBox* CheckBox_RoundTray = nullptr;
  QGroupBox* GroupBox_Lamp = nullptr;
  QLineEdit* Edit_Afterglow = nullptr;
  QLineEdit* Edit_Output = nullptr;
  std::array<QCheckBox*, SendBoxCount> CheckBox_Send{};
  // The option values: autofocus, highlight, autoshutter, block keys, block focus.
  std::array<QCheckBox*, 5> CheckBox_On{};
  QPushButton* Button_Assign = nullptr;
  QPushButton* Button_AssignAll = nullptr;
  QPushButton* Button_Undo = nullptr;
  QPushButton* Button_SetDefaultValues = nullptr;
  QPushButton* Button_LoadValues = nullptr;
  QGroupBox* GroupBox_SystemReturn = nullptr;
  QGroupBox* GroupBox_TrayPosition = nullptr;
  QGroupBox* GroupBox_Keys = nullptr;
  QGroupBox* GroupBox_SystemStatus = nullptr;
  QGroupBox* GroupBox_Ektapro = nullptr;
  QLabel* Label_SystemReturn = nullptr;
  QLabel* Label_TrayPosition = nullptr;
  QLabel* Label_Keys = nullptr;
  QLabel* Label_SystemStatus = nullptr;
  // The scan's flags on the "Z-LNK Info" page by their captions ("AutoFocus", "Lamp1 defect", ...).
  std::map<std::string, QCheckBox*> InfoFlags;
  QPushButton* Button_Download = nullptr;
  QProgressBar* ProgressBar_Transfer = nullptr;
  QProgressBar* ProgressBar_Compare = nullptr;
  QLabel* Label_DownloadStatus = nullptr;
  QSpinBox* SpinEdit_IRCommandNumber = nullptr;
  QLineEdit* Edit_Modulation = nullptr;
  QLabel* Label_Modulation = nullptr;
  QTableWidget* StringGrid_IRData = nullptr;
  QWidget* Panel_IRDescription = nullptr;
  QLineEdit* Edit_IRDescription = nullptr;
  QWidget* Panel_IRButtons = nullptr;
  QPushButton* Button_IRLoad = nullptr;
  QPushButton* Button_IRRecord = nullptr;
  QPushButton* Button_IRSave = nullptr;
  QPushButton* Button_IRRead = nullptr;
  QPushButton* Button_IRAssign = nullptr;
  QPushButton* Button_IRTest = nullptr;
  QProgressBar* ProgressBar_IR = nullptr;
  QGroupBox* GroupBox_IRInfo = nullptr;
  QLabel* Label_IRInfo = nullptr;
  QTimer* Timer_IRUpdate = nullptr;

  // The infrared editor's values.
  TZLNKIRCode IRCommand;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  TZLNKDevice* ShownDevice();
  int32_t DeviceNumber() const;
  void StepDevice(int32_t step);
  void FillSettings(TZLNKDevice& device);
  std::string NoDeviceFoundText() const;
  void ShowScanResults();
  void SetSelectorEnabled(bool enabled);
  uint8_t PressedClass() const;
  bool RunIR(int32_t operation);
  void RefreshTracks();
  bool ExecuteFileDialog(TKELOpenDialog& dialog);

  TZLnkManager& bus_;
  TMehrSpurControl* multiTrack_;
  int32_t address_ = -1;
  bool filling_ = false;
  class TBar;
  class TInfo;
  std::unique_ptr<TBar> transferBar_, compareBar_, irBar_;
  std::unique_ptr<TInfo> irLabel_, irBox_;
};

// Opens the form for a device; made at start-up by its unit.
class TZLNKDeviceSettingsDLG {
 public:
  int32_t PendingIRCommandNumber = 0;
  // Only for a multi-track control and a valid device index; true when closed with OK.
  bool Execute(TMehrSpurControl* multiTrackControl, int32_t deviceIndex, int32_t pageIndex);
  // Tests reach the open form.
  std::function<void(TForm_ZLNKDeviceSettingsDLG&)> OnShown;
};
extern TZLNKDeviceSettingsDLG* ZLNKDeviceSettingsDLG;

// Unit start and end ("ZLNKDeviceSettings_DLG").
void InitUnit_ZLNKDeviceSettings_DLG();
void FinalizeUnit_ZLNKDeviceSettings_DLG();
