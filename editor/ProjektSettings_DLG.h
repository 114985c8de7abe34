#pragma once
// The project settings dialog: a project's clock, the sound mixer's rate, buffers and
// player devices, the bus ports, the defaults of automatic commands and what the project
// uses. It edits the timeline's settings snapshot and hands it to the engine on OK only.
// User-interface thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "project/ProjektSettings.h"
#include "renderer/KEL_ReservedResources.h"
#include "ui/Form_MOX.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class TFrame_TransparencyControl;
class TKELReservedTextureOrSurfaceList;
class TOutputReservedResourcesFrame;

// What the Screen page changes at once on the renderer (the program's renderer unless
// tests install their own).
class IProjectSettingsScreen {
 public:
  virtual ~IProjectSettingsScreen() = default;
  virtual void SetExpandView(bool on) = 0;
  virtual void SetAutoCalcAspectRatio(bool on) = 0;
  virtual void SetAspectRatioScreen(double ratio) = 0;
  virtual void SetAspectRatioProject(double ratio) = 0;
  // The ratios now in effect: the fall-backs of texts that are no number.
  virtual double AspectRatioScreen(double fallback) { return fallback; }
  virtual double AspectRatioProject(double fallback) { return fallback; }
  // Initialises the renderer again when it is initialised and running.
  virtual void ReinitializeIfRunning() = 0;
  virtual void ForceReInit(const std::string& reason) = 0;
};
// nullptr restores the program's renderer; returns the previous one.
IProjectSettingsScreen* SetProjectSettingsScreen(IProjectSettingsScreen* screen);


class TForm_ProjektSettingsDialog : public TFormMOXDialog {
  Q_OBJECT

 public:
  static constexpr int32_t kMinSampleRate = 11025;
  static constexpr int32_t kMaxSampleRate = 48000;
  static constexpr int64_t kMinLength = 10 * 10000000LL;
  static constexpr int64_t kMaxLength = 9223372036854775LL;
  static constexpr int32_t kPortCount = 11;  // COM0 .. COM10

  explicit TForm_ProjektSettingsDialog(TProjektSettingsClass* settings, QWidget* parent = nullptr);

  // Puts the snapshot's values into the controls; the ports were closed before.
  void LoadValues(bool portsWereOpen);
  // OK: every field is read first; a bad one is named and the dialog stays open.
  void Button_OKClick();
  // Stores the controls into the snapshot and hands it to the engine, in the fixed order.
  void StoreValues();

  void AdjustAllTotalBufferDisplays();
  void MouseUpDownEdit_SamplerateExit();
  void MouseUpDownEdit_Clock_Speed_MinimumExit();
  void MouseUpDownEdit_TotalLengthExit();
  void FadePairExit(QSpinBox* changed);
  // A dB text typed into the level's edit sets the level.
  void Edit_AutoVolumeLevelAnzeigeExit();
  void ComboBox_Clock_Speed_PresetsChange(int index);
  void Button_AutoVolumeDefaultsClick();
  void Button_ImageTimesDefaultsClick();
  void Button_VideoLengthDefaultsClick();
  void MI_InformationFiles_CopyProjectClick(const std::string& destination);
  void Button_CancelClick();
  void MouseUpDownEdit_AspectRatio_ScreenExit();
  void RebuildImageSizePresets();

  // The port list's line of COM n: its name, "  --> OK" when it could be opened.
  static std::string PortLine(int32_t number);
  static std::string BlockLine(int32_t block);

  TProjektSettingsClass* Settings;
  bool Loaded = false;
  int64_t EditedLength = 0;
  TManagerSettingsRecord ZLNKSettings;
  TManagerSettingsRecord DMXSettings;
  std::array<int32_t, 4> PlayerDevices{};
  bool PortsWereOpen = false;

  QTabWidget* PageControl_ProjectSettings = nullptr;
  QTabWidget* PageControl_Defaults = nullptr;
  QTabWidget* PageControl_Information = nullptr;
  QTabWidget* PageControl_Screen = nullptr;
  QLabel* Panel_ProjectName = nullptr;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Cancel = nullptr;
  // Clock.
  QRadioButton* RadioButton_SyncToSoundCard = nullptr;
  QRadioButton* RadioButton_SyncToPCClock = nullptr;
  QLineEdit* MouseUpDownEdit_TotalLength = nullptr;
  QLineEdit* MouseUpDownEdit_Clock_Speed_Minimum = nullptr;
  QLineEdit* MouseUpDownEdit_Clock_Speed_Maximum = nullptr;
  QComboBox* ComboBox_Clock_Speed_Presets = nullptr;
  // Sound.
  QLineEdit* MouseUpDownEdit_Samplerate = nullptr;
  QButtonGroup* RadioGroup_SampleRatePresets = nullptr;
  QSpinBox* SpinEdit_NumOutputBuffers = nullptr;
  QSpinBox* SpinEdit_OutputBufferSize = nullptr;
  QSpinBox* SpinEdit_OutputBufferSizeMS = nullptr;
  QLineEdit* Edit_TotalBufferSize_WaveMixer = nullptr;
  QComboBox* ComboBox_WavePlayerList = nullptr;
  QComboBox* ComboBox_WaveDevices = nullptr;
  QComboBox* ComboBox_WavePlayerForAllTracks = nullptr;
  QCheckBox* CheckBox_EnableLastBitEncoding = nullptr;
  QPushButton* Button_WaveDevInfo = nullptr;
  // Z-LNK and DMX.
  QComboBox* ComboBox_ZLNK_Addresses = nullptr;
  QComboBox* ComboBox_AssignedCOMDevice = nullptr;
  QSpinBox* SpinEdit_ZLNK_NumberOfBuffers = nullptr;
  QLineEdit* Edit_ZLNK_TotalBuffer = nullptr;
  QComboBox* ComboBox_COMNrForDMX = nullptr;
  // Defaults.
  QSlider* TrackBar_AutoFadeVolume = nullptr;
  QLineEdit* Edit_AutoVolumeLevelAnzeige = nullptr;
  QSpinBox* SpinEdit_AutoFadeDownStart = nullptr;
  QSpinBox* SpinEdit_AutoFadeDownEnd = nullptr;
  QSpinBox* SpinEdit_AutoFadeUpStart = nullptr;
  QSpinBox* SpinEdit_AutoFadeUpEnd = nullptr;
  QSpinBox* SpinEdit_lumaGRID_ACC_FadeTime = nullptr;
  QSpinBox* SpinEdit_lumaGRID_ACC_StandTime = nullptr;
  QLineEdit* Edit_lumaGRID_ACC_TimeTotal = nullptr;
  QCheckBox* CheckBox_lumaGRID_ACC_FitCommandLengthToVideo = nullptr;
  QSpinBox* SpinEdit_lumaGRID_ACC_FitCommandLengthToVideo_MaxLength = nullptr;
  // Screen.
  QLineEdit* MouseUpDownEdit_AspectRatio_Screen = nullptr;
  QComboBox* ComboBox_SetAspectRatio_Screen = nullptr;
  QCheckBox* CheckBox_AspectRatioAutoCalc = nullptr;
  QCheckBox* CheckBox_Screen_TouchFromInside = nullptr;
  QCheckBox* CheckBox_Screen_TouchFromOutside = nullptr;
  QLineEdit* MouseUpDownEdit_AspectRatio_Project = nullptr;
  QComboBox* ComboBox_SetAspectRatio_Project = nullptr;
  QCheckBox* CheckBox_VideoFPSLimiter_Enabled = nullptr;
  QSpinBox* SpinEdit_LumaGRID_RenderFPS_Video = nullptr;
  QSpinBox* SpinEdit_LumaGRID_NumVideos_AutoSyncToVideo = nullptr;
  QSpinBox* SpinEdit_LumaGRID_RenderTime_AutoSyncToVideo = nullptr;
  QSpinBox* SpinEdit_lumaGRID_CPUUsagePercent_AutoSyncToVideo = nullptr;
  QCheckBox* CheckBox_WaitForNextFrame_Videos = nullptr;
  QCheckBox* CheckBox_UseMultibufferEngineByDefault = nullptr;
  QSpinBox* SpinEdit_VideoMultibufferEngine_BufferTotalLength = nullptr;
  QSpinBox* SpinEdit_VideoMultibufferEngine_BufferStepOffset = nullptr;
  QSpinBox* SpinEdit_Multibuffer_Minimum_RAM = nullptr;
  QComboBox* ComboBox_VideoMultibufferEngine_Technique = nullptr;
  QCheckBox* CheckBox_lumaGRID_BackbufferTexture_Enable = nullptr;
  QCheckBox* CheckBox_lumaGRID_UseShaders = nullptr;
  QCheckBox* CheckBox_lumaGRID_CurvilinearProjection = nullptr;
  QComboBox* ComboBox_VideoMultibufferEngine_Presets = nullptr;
  TOutputReservedResourcesFrame* Frame_ReservedResources = nullptr;
  // The project's reserved-resources list as the frame edits it.
  std::unique_ptr<TKELReservedTextureOrSurfaceList> ReservedResources;
  TFrame_TransparencyControl* Frame_TransparencyControl = nullptr;
  // Defaults of new images.
  QCheckBox* CheckBox_lumaGRID_UseCompressedTextures = nullptr;
  QSpinBox* SpinEdit_LumaGRID_MAX_ImageX = nullptr;
  QSpinBox* SpinEdit_LumaGRID_MAX_ImageY = nullptr;
  QComboBox* ComboBox_MaxImagesizePresets = nullptr;
  QComboBox* ComboBox_lumaGRID_TextureFieldSize = nullptr;
  QCheckBox* CheckBox_lumaGRID_ScaleNewObjects_BIG = nullptr;
  QCheckBox* CheckBox_lumaGRID_ScaleNewObjects_SMALL = nullptr;
  // Information.
  QListWidget* ListBox_InformationFiles = nullptr;
  QPushButton* MI_InformationFiles_CopyProject = nullptr;
  QTableWidget* StringGrid_InformationCommands = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildClockPage(QWidget* page);
  void BuildSoundPage(QWidget* page);
  void BuildBusPages(QWidget* zlnk, QWidget* dmx);
  void BuildDefaultsPages(QWidget* sound, QWidget* lumaGRID);
  void BuildInformationPages(QWidget* files, QWidget* commands);
  void BuildScreenPages(QWidget* ratio, QWidget* video, QWidget* enhanced, QWidget* reserved);
  void BuildImageDefaults(QWidget* page);
  void LoadScreenValues();
  void StoreScreenValues();
  void FillInformation();
  void SelectSampleRatePreset();
  void ShowPlayerDevice();
  void ShowVolumeLevel();
  int32_t SampleRateOrMin() const;

  // The global device settings as the dialog opened, for Cancel.
  TManagerSettingsRecord openedDevice_;
  int32_t volumeLevel_ = 0;
  bool inVolume_ = false;
  std::vector<std::string> files_;
};

class TProjektSettingsDialog {
 public:
  static constexpr const char* kSection = "CFG_ProjectSettingsDialog";

  TProjektSettingsDialog();
  // The page whose caption contains pageCaption shows (an empty text matches none, so
  // the remembered page shows). True on OK.
  bool Execute(TProjektSettingsClass* settings, const std::string& pageCaption);

  int32_t Index_SettingsPage = 0;
  int32_t Index_DefaultsPage = 0;
  int32_t Index_InformationPage = 0;
  int32_t Index_ScreenPage = 0;
  // For tests and screenshots: runs with the form made and filled, instead of the modal
  // loop; its answer is the modal result.
  std::function<int(TForm_ProjektSettingsDialog&)> RunForm;
};

extern TProjektSettingsDialog* ProjektSettingsDialog;
void InitUnit_ProjektSettings_DLG();
void FinalizeUnit_ProjektSettings_DLG();
