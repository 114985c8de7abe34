#pragma once
// The machine's own settings in one dialog: time display, dialog and hint transparency,
// undo and backup depth, file associations, the search path, the two file caches, the 3D
// output and its multi-head preset, the Z-LNK bus's stand-by and scans, and the media
// components not to use. Each place that needs a setting opens it on its page.
#include <QSpinBox>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Form_StandardDLG.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QStandardItem;
class QStandardItemModel;
class QTabWidget;
class QTreeView;
class TFrame_CacheFileManager;
class TFrame_SerialPorts;
class TFrame_TransparencyControl;
class TGlobalSettingsDLG;
class TKEL_D3D_Renderer;
class TKEL_MultiAdapterPresentationConfiguration_Preset;
class TKEL_MultiAdapterPresentationConfiguration_Preset_Manager;
class TLumaGRIDManager;
class TMouseUpDownEdit;
class TOutputHeadListFrame;
class TOutputPresetSettingsFrame;

// A whole number within its range: a text that is none reads as the lower bound, one
// outside the range as the nearest bound.
class TSettingsSpinEdit : public QSpinBox {
  Q_OBJECT

 public:
  TSettingsSpinEdit(QWidget* parent, const char* name, int minimum, int maximum, int step = 1);

 protected:
  QValidator::State validate(QString& text, int& pos) const override;
  int valueFromText(const QString& text) const override;
  void fixup(QString& text) const override;
};

// Valid stand-by and scan delays: 0 .. 2^31 - 1 ms; anything else is no delay.
bool ParseSettingsDelay(const std::string& text, int32_t& ms);
// The lines of text that a selection [start, end) touches: those starting before its end
// and ending, with their line break, after its start.
std::vector<std::string> LinesTouchedBySelection(const std::string& text, int start, int end);

class TForm_GlobalSettingsDLG : public TForm_StandardDLG {
  Q_OBJECT

 public:
  explicit TForm_GlobalSettingsDLG(QWidget* parent = nullptr);
  ~TForm_GlobalSettingsDLG() override;

  TGlobalSettingsDLG* Launcher = nullptr;

  // ---- Handlers by their control names ----
  void Button_SetClick();
  void Button_AddPathClick();
  void TrackBar_Transparency_DialogsChange();
  void TrackBar_Transparency_HintWindowChange();
  void CheckBox_WindowShadowsClick();
  void CheckBox_HintShadowClick();
  void MouseUpDownEdit_AutoStandbyDelayExit();
  void MouseUpDownEdit_AutoScanExit();
  void Button_AddFilterToUnusedClick();
  void Button_AddSourceFilterToUnusedClick();
  void Button_RefreshFiltersClick();
  void MemoDblClick(QPlainTextEdit* memo);
  void PageControl_CachingChange();
  void FileTypeItemChanged(QStandardItem* item);
  // Screen pages.
  void FillScreenLists();
  void ComboBox_LumaGRID_BaseAdapterClick();
  void CheckBox_lumaGRID_Autoselect_Adapter_in_WindowedModeClick(bool byUser);
  void DeviceListSelect(QComboBox* list);
  void Button_Def_Device();
  void Button_Def_Multisampling();
  void Button_Def_Buffers();
  void Button_Def_Textures();
  void Button_Def_Performance();
  void Button_Def_View();
  void FillPresetSelector(bool clearSelection);
  void SelectPresetByName(const std::string& name);
  void ComboBox_Multihead_PresetSelectorSelect(QObject* sender);
  void MultiheadPresetChanged(QObject* sender);
  void BindMultiheadFrames(bool force);
  void Button_MultiheadPreset_SaveClick();
  void Button_MultiheadPreset_SaveAsClick();
  void Button_MultiheadPreset_DeleteClick();

  // ---- Controls ----
  QPushButton* Button_Set = nullptr;
  TFrame_TransparencyControl* Frame_TransparencyControl = nullptr;
  QTabWidget* PageControl_GlobalSettings = nullptr;
  QWidget* TabSheet_FileAssociations = nullptr;
  QWidget* TabSheet_SearchPath = nullptr;
  QWidget* TabSheet_FileCaching = nullptr;
  QWidget* TabSheet_Editor = nullptr;
  QWidget* TabSheet_LumaGRIDSettings = nullptr;
  QWidget* TabSheet_ZLNKSettings = nullptr;
  QWidget* TabSheet_SerialPorts = nullptr;
  QWidget* TabSheet_DirectShow_Settings = nullptr;

  QTreeView* VirtualStringTree_LinkedFileTypes = nullptr;
  QStandardItemModel* FileTypesModel = nullptr;

  QPlainTextEdit* Memo_SearchPath = nullptr;
  QPushButton* Button_AddPath = nullptr;

  QTabWidget* PageControl_Caching = nullptr;
  QWidget* TabSheet_ExplorerThumbnails = nullptr;
  QWidget* TabSheet_ScreenTextures = nullptr;
  TFrame_CacheFileManager* Frame_CacheFileManager_Thumbnails = nullptr;
  TFrame_CacheFileManager* Frame_CacheFileManager_Textures = nullptr;

  QTabWidget* PageControl_EditorSettings = nullptr;
  QGroupBox* RadioGroup_Timeformat = nullptr;
  QButtonGroup* Timeformat = nullptr;
  QSlider* TrackBar_Transparency_Dialogs = nullptr;
  QSlider* TrackBar_Transparency_HintWindow = nullptr;
  QCheckBox* CheckBox_WindowShadows = nullptr;
  QCheckBox* CheckBox_HintShadow = nullptr;
  TSettingsSpinEdit* SpinEdit_UndoSteps = nullptr;
  TSettingsSpinEdit* SpinEdit_BackupVersions = nullptr;

  TMouseUpDownEdit* MouseUpDownEdit_AutoStandbyDelay = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_AutoScan = nullptr;

  TFrame_SerialPorts* Frame_SerialPorts = nullptr;

  QPlainTextEdit* Memo_AvailableFilters = nullptr;
  QPlainTextEdit* Memo_AvailableSourceFilters = nullptr;
  QPlainTextEdit* Memo_UnusedFilters = nullptr;
  QPushButton* Button_AddFilterToUnused = nullptr;        // "->"
  QPushButton* Button_AddSourceFilterToUnused = nullptr;  // "^"
  QPushButton* Button_RefreshFilters = nullptr;

  // "Screen"
  QCheckBox* CheckBox_LumaGRID_Enabled = nullptr;
  QTabWidget* PageControl_LumaGRIDSettings = nullptr;
  QWidget* TabSheet_Device = nullptr;
  QWidget* TabSheet_Performance = nullptr;
  QWidget* TabSheet_View = nullptr;
  QWidget* TabSheet_Multihead = nullptr;
  // "Device"
  QComboBox* ComboBox_LumaGRID_BaseAdapter = nullptr;
  QCheckBox* CheckBox_lumaGRID_Autoselect_Adapter_in_WindowedMode = nullptr;
  QCheckBox* CheckBox_EnableVSync = nullptr;
  QCheckBox* CheckBox_lumaGRID_SetRefreshRate = nullptr;
  TSettingsSpinEdit* SpinEdit_lumaGRID_Fullscreen_RefreshRate = nullptr;
  QCheckBox* CheckBox_lumaGRID_ClipOutput = nullptr;
  QCheckBox* CheckBox_lumaGRID_Triplebuffering = nullptr;
  QCheckBox* CheckBox_lumaGRID_BigBackbuffer = nullptr;
  QCheckBox* CheckBox_lumaGRID_Disable_DriverManagement_Ex = nullptr;
  QCheckBox* CheckBox_lumaGRID_UseDirect3DEx_Vista = nullptr;
  QComboBox* ComboBox_lumaGRID_Fullscreen_Multisampling = nullptr;
  QComboBox* ComboBox_lumaGRID_Fullscreen_MultisamplingQuality = nullptr;
  QLabel* Label_MultisamplingQualityLevels = nullptr;
  QComboBox* ComboBox_lumaGRID_Fullscreen_BackbufferFormat = nullptr;
  QComboBox* ComboBox_lumaGRID_Fullscreen_ZBufferFormat = nullptr;
  QComboBox* ComboBox_lumaGRID_RenderTargetTextureFormat = nullptr;
  // In the order of the output's texture-format settings: RGB, ARGB, Bump,
  // Bump+Luminance, RGB compressed, ARGB compressed.
  std::array<QComboBox*, 6> ComboBox_lumaGRID_TextureFormatWanted{};
  // "Performance"
  QCheckBox* CheckBox_WaitForNextFrame = nullptr;
  TSettingsSpinEdit* SpinEdit_WaitForNextFrameOffset = nullptr;
  TSettingsSpinEdit* SpinEdit_LumaGRID_RenderSleepTime_MaxWFG = nullptr;
  TSettingsSpinEdit* SpinEdit_LumaGRID_RenderSleepTime_Always = nullptr;
  QCheckBox* CheckBox_lumaGRID_ForceSoftwareVertexProcessing = nullptr;
  QCheckBox* CheckBox_lumaGRID_Multithreading = nullptr;
  QCheckBox* CheckBox_lumaGRID_UseTextureCaching = nullptr;
  QComboBox* ComboBox_LumaGRID_RenderPriority = nullptr;
  QComboBox* ComboBox_LumaGRID_ObjectLoaderPriority = nullptr;
  // "View"
  QCheckBox* CheckBox_HideMouseInFullscreen = nullptr;
  QCheckBox* CheckBox_lumaGRID_Display_PlayStatus = nullptr;
  QCheckBox* CheckBox_ShowMultiheadBorders = nullptr;
  QCheckBox* CheckBox_ShowIDString = nullptr;
  QCheckBox* CheckBox_DoDrawBackBufferRect_UntilTime = nullptr;
  QCheckBox* CheckBox_KeepAspectRatioInWindowMode = nullptr;
  QCheckBox* CheckBox_Screen_StretchOutputToScreen = nullptr;
  QCheckBox* CheckBox_Screen_FullDesktop = nullptr;
  TSettingsSpinEdit* SpinEdit_BlendOutDurationDefault = nullptr;
  QCheckBox* CheckBox_GlobalFreezeScreen_Enabled = nullptr;
  QCheckBox* CheckBox_GlobalFreezeScreen_EnabledForMouseMoving = nullptr;
  TSettingsSpinEdit* SpinEdit_GlobalFreezeScreen_StandTime = nullptr;
  TSettingsSpinEdit* SpinEdit_GlobalFreezeScreen_FadeTime = nullptr;
  QComboBox* ComboBox_GlobalFreezeScreen_Mode = nullptr;
  // "Multihead"
  QCheckBox* CheckBox_MultiheadMode = nullptr;
  QComboBox* ComboBox_Multihead_PresetSelector = nullptr;
  QPushButton* Button_MultiheadPreset_Save = nullptr;
  QPushButton* Button_MultiheadPreset_Delete = nullptr;
  QPushButton* Button_MultiheadPreset_SaveAs = nullptr;
  QTabWidget* PageControl_Multihead = nullptr;
  QWidget* TabSheet_MultiheadSettings = nullptr;
  QWidget* TabSheet_MultiheadHeads = nullptr;
  // The preset frames of the output, when the program installed them; else a summary.
  TOutputPresetSettingsFrame* Frame_Multihead_MainConfigurator_Editor = nullptr;
  TOutputHeadListFrame* Frame_Multihead_HeadList_Editor = nullptr;
  QLabel* Label_MultiheadPreset = nullptr;

  // The preset frames' periodic work, from the main window's idle loop.
  void IdleUpdate(QObject* sender, uint32_t nowMs) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildFileAssociationsPage();
  void BuildSearchPathPage();
  void BuildCachingPage();
  void BuildEditorPage();
  void BuildZLNKPage();
  void BuildSerialPortsPage();
  void BuildFiltersPage();
  void BuildScreenPage();
  void BuildDevicePage();
  void BuildPerformancePage();
  void BuildViewPage();
  void BuildMultiheadPage();
  void AddLinesToUnused(QPlainTextEdit* from);

  bool thumbnailsShown_ = false;
  bool texturesShown_ = false;
  bool fillingScreenLists_ = false;
  bool selectingPresetByName_ = false;
  bool firstPathDialog_ = true;
  friend class TGlobalSettingsDLG;
};

class TGlobalSettingsDLG {
 public:
  TGlobalSettingsDLG();
  ~TGlobalSettingsDLG();

  // PageName and SubPageName name a main page and a "Screen" sub-page by control name
  // (either may be empty; a name matching nothing is ignored). True when closed with OK.
  bool Execute(const std::string& pageName, const std::string& subPageName, bool firstStart);
  // Every value of the form into its owner: OK, "Set" and choosing a preset.
  void Apply();
  // Execute's preparation: the form made, sized, on its pages and filled, not yet shown.
  void Prepare(const std::string& pageName, const std::string& subPageName, bool firstStart);

  TForm_GlobalSettingsDLG* Form() const { return form_; }
  // The output window's maximise-to-desktop switch, installed with that window (none: shown
  // off, not set).
  std::function<bool()> GetMaximizeToDesktop;
  std::function<void(bool)> SetMaximizeToDesktop;
  // Asks for the file of "Save as..." (fileName: where it starts); the save dialog unless set.
  std::function<bool(std::string& fileName)> ExecuteSaveDialog;
  // The 3D output and its renderer, null when the program has none.
  static TLumaGRIDManager* Output();
  static TKEL_D3D_Renderer* Renderer();
  static TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* PresetManager();
  TKEL_MultiAdapterPresentationConfiguration_Preset* WorkingPreset() const { return workingPreset_.get(); }
  bool MultiheadPresetChanged() const { return presetChanged_; }

  // The 3D output's state when the dialog opened, put back by Cancel after an adapter change.
  struct TScreenSnapshot {
    bool Enabled = false;
    int32_t AdapterIndex = 0;
    int32_t RefreshRate = 0;
    uint32_t FullscreenFormat = 0;
    uint32_t RenderTargetFormat = 0;
    uint32_t DepthStencilFormat = 0;
    int32_t MultisamplingType = 0;
    int32_t MultisamplingQuality = 0;
    std::array<uint32_t, 6> TextureFormats{};  // RGB, ARGB, Bump, BumpLuminance, RGB and ARGB compressed
    bool VSync = false;
    bool StretchOutputToScreen = false;
    bool KeepAspectRatioInWindowMode = false;
    bool AutoSelectAdapter = false;
  };
  const TScreenSnapshot& Snapshot() const { return snapshot_; }
  // The formats and multisampling of the "Device" page, started from the snapshot.
  TScreenSnapshot Working;

  // Apply's wait before new formats are set (ms of the master tick).
  static constexpr uint32_t kFormatChangePauseMs = 1000;
  // A list of the "Device" page chose an entry (index in the renderer's list).
  void ChooseWorkingEntry(QComboBox* list, int index);

 private:
  friend class TForm_GlobalSettingsDLG;
  void LoadValues();
  void LoadScreenValues();
  void ApplyScreenValues();
  void TakeSnapshot();
  void RestoreSnapshot();
  bool FormatsDiffer() const;
  void PauseOnMasterTick(uint32_t ms);
  void ApplyUnusedFilters();
  void FillFilterMemos();

  TForm_GlobalSettingsDLG* form_ = nullptr;
  std::unique_ptr<TKEL_MultiAdapterPresentationConfiguration_Preset> workingPreset_;
  // Where the preset frames find the working preset.
  TKEL_MultiAdapterPresentationConfiguration_Preset* workingPresetRef_ = nullptr;
  bool presetSelecting_ = false;
  bool presetChanged_ = false;
  bool unusedFiltersChanged_ = false;
  bool closingWithOK_ = false;
  TScreenSnapshot snapshot_;
};

// The launcher (first instance only); null outside.
extern TGlobalSettingsDLG* GlobalSettingsDLG;
void InitUnit_GlobalSettings_DLG();
void FinalizeUnit_GlobalSettings_DLG();

// The missing-file window's "Edit Search-path": this dialog on its search-path page.
class TFileNotFoundDialogWindow;
void ConnectSearchPathEdit(TFileNotFoundDialogWindow& window);
