#pragma once
// The program's main window, the multi-track editor: one project per sheet with its
// timeline, the menus, toolbars and actions of the operator, the status area and the load
// indicators. It runs the program's main loop (ApplicationEventsIdle), mirrors the state of
// the engine and the projects into its controls (IdleUpdate), takes the files handed to the
// program, closes the program in its fixed order and keeps the window and toolbar
// arrangements. There is exactly one; FormMehrspurEditor holds it. User-interface thread,
// except where a member says otherwise.
#include <QPointer>
#include <QString>
#include <array>
#include <atomic>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "editor/MehrSpur_Component.h"
#include "foundation/CPU_Infos.h"
#include "foundation/StatusText.h"
#include "project/MehrSpur_Projekt.h"
#include "project/OutputManagerInterfaces.h"
#include "ui/Form_Editor.h"
#include "ui/MOX_WindowServices.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollArea;
class QStatusBar;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QToolButton;
class TFormHintText;
class TFormMOXToolsContainer;
class TKELIniFile;
class TKELMultiValueInformator;
class TKELOpenDialog;
class TKELSaveDialog;
class TMehrspurEditorControlBar;
class TMouseUpDownEdit;
class TSchiebeRegler;
class TVolumeRegler;

// ---- Program-wide state of the main loop ----

extern std::atomic<bool> IdlePassRunning;
extern std::atomic<uint32_t> CurrentIdleTick;
extern std::atomic<int32_t> PublishedIdleTick;
// 0 nothing, 1 save the arrangement, 2 restore it, 3 clear the request, 4 blocked.
extern std::atomic<uint8_t> PendingWindowArrangement;
extern std::atomic<bool> ProjectLoadingOrClosing;
extern std::atomic<bool> ApplicationActive;
// The two mouse buttons as the system's button swap sets them.
extern Qt::MouseButton PrimaryMouseButtonKey;
extern Qt::MouseButton SecondaryMouseButtonKey;
// Set while the main window's close query has been answered (a cancelled close clears it).
extern std::atomic<bool> SessionEnding;

// The windows of the program other than the main window, by role, in the order the
// program creates them; a role stays empty until its subsystem brings the window.
enum class TProgramWindowRole {
  OutputWindow,
  WaveEditor,
  CurveEditor,
  MediaPlayer,
  Comments,
  Explorer,
  Infos,
  RemoteControl,
  LANAdapterManager,
  MOXNETServer,
  MOXNETClient,
  ToolsContainer,
  TCPIPClient,
  TCPIPServer,
  Count
};
void SetProgramWindow(TProgramWindowRole role, TFormMOX* window);
TFormMOX* GetProgramWindow(TProgramWindowRole role);
void SetProgramHintWindow(TFormHintText* hintWindow);
TFormHintText* GetProgramHintWindow();

// One toolbar's place on the toolbar area.
struct ToolbarLayoutRecord {
  QToolBar* Toolbar = nullptr;
  bool Visible = true;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
};

class TFormMehrspurEditor : public TForm_Editor,
                            public IMOXMainWindow,
                            public IMehrSpurEditorWindow,
                            public IProjectEditorWindow,
                            public IEngineEditorWindow,
                            public ICPUInfosTarget {
  Q_OBJECT

 public:
  static constexpr uint32_t kIdleTimerIntervalMs = 50;
  static constexpr uint32_t kIdleTimerDesignedIntervalMs = 100;
  static constexpr uint32_t kIdlePassGateMs = 20;
  static constexpr uint32_t kSlowDutiesMs = 500;
  static constexpr uint32_t kExitQuestionTimeOutMs = 10000;
  static constexpr const char* kSettingsSection = "FormMehrspurEditor";
  static constexpr const char* kVersionText = "Version: 4.97";

  explicit TFormMehrspurEditor(QWidget* parent = nullptr);
  ~TFormMehrspurEditor() override;

  // ---- Construction and settings ----
  void FormCreate();
  void FormDestroy();
  // The main window's settings, then the editor base's (window placement).
  void SaveSettings() override;

  // ---- Main loop ----
  // One pass of the program's main loop (the application's idle event, the idle timer and
  // the self-closing box's timer all come here).
  void ApplicationEventsIdle();
  void Timer_IdleUpdateTimer();
  QTimer* Timer_IdleUpdate() const { return idleTimer_; }
  // The periodic refresh of every control (called by the loop on every pass).
  void IdleUpdate(QObject* sender, uint32_t nowMs) override;

  // ---- Projects ----
  bool GetActiveMehrSpurControl(TMehrSpurControl*& control);
  TMehrSpurControl* ActiveMehrSpurControl();
  // The project shown by a timeline the main window made; nullptr for another.
  TMehrSpurProjekt* ProjectOf(TMehrSpurControl* control) const;
  TMehrSpurProjekt* ActiveProject();
  // A new sheet with its timeline and project for the file; nullptr when the file was open
  // already (its sheet is then active) or it did not load.
  TDateiSheet* OpenProject(const std::string& fileName);
  bool CloseActiveSheet() override;
  void ActiveSheetChanged() override;
  bool CloseAllSheets() override;
  // The active sheet may not change while the show plays.
  void PageControl_DateienChanging(bool& allowChange);
  void Project_Open();
  void Project_Save();
  void Project_SaveAs();
  void Project_Close();
  void Project_CloseAll();
  // Every zoom: the new view width about the anchor that fits (ZoomAnchor).
  void ZoomTo(bool useMouseAnchor, int64_t newWidth);
  void LocatorDragged();
  void BuildWindowsMenu();
  bool IsLastActiveWindow(QWidget* form) const;
  // Copies the items of source into target bound to the same actions, submenus flattened
  // between separators; with onlyOnce a filled target stays as it is.
  static void CopyMenuItemsAsActions(QMenu* target, QMenu* source, bool onlyOnce);
  void SheetCaptionExtension(std::string& text);

  // ---- Files handed to the window ----
  void FilesDropped(const std::vector<std::string>& files, QPoint dropPoint) override;
  bool PageControl_DateienDragOver(QObject* source);
  void PageControl_DateienDragDrop(QObject* source);
  bool IsOpenableFile(const std::string& fileName) const;
  void ExecuteRemoteCommandString(const std::string& text);
  void CheckFilesToOpen();

  // ---- Closing and shut-down ----
  void ExitProgram();
  void MI_FileCloseClick();
  void FormCloseQuery(QObject* sender, bool& canClose) override;
  void FormClose(TCloseAction& action) override;
  void QueryCloseAndShutdown(QObject* sender, bool& canClose);
  void PrepareMainFormClose(TCloseAction& action);
  void CloseWindowForShutdown(TFormMOX* form);
  void HideAndFloatWindow(QWidget* form);
  // The desktop session ends: the close query runs without the question; true when the
  // program may end.
  bool WMQueryEndSession();
  bool ShutdownDone() const { return shutdownDone_; }

  // ---- Window arrangements ----
  bool SaveWindowArrangement(int32_t number);
  bool RestoreWindowArrangement(int32_t number);
  void UpdateWindowArrangementMenu();
  void WindowManager_ArrangeWindows_Standard(QObject* sender);
  // Places the window at fractions of the work area (left, top, right, bottom).
  void PlaceWindow(QWidget* form, const QRect& workArea, double left, double top, double right, double bottom,
                   bool stayOnTop, int32_t showKind);
  static std::filesystem::path WindowArrangementFileName(int32_t number);
  static std::string WindowArrangementSection(int32_t number);
  bool IsArrangingWindows() override { return arrangingWindows_; }
  bool ScreenOnlyMode() const { return screenOnly_; }
  bool ScreenHideMode() const { return screenHide_; }
  bool ShowAndActivateWindow(QWidget* window, bool toggleIfFront);

  // ---- Toolbar arrangements ----
  void Toolbars_ArrangeOrAlign(bool standard);
  bool SaveToolbarArrangement(int32_t number);
  void RestoreToolbarArrangement(int32_t number);
  void RestoreToolbarPlacements(TKELIniFile& file, const std::string& section);
  void WriteToolbarPlacements(TKELIniFile& file, const std::string& section);
  // showAll: every toolbar shown at its kept place; otherwise every toolbar hidden.
  void ShowHideAllToolbars(bool showAll);
  void Show_Toolbar_PopupMenu();
  void PopupMenu_ToolbarsPopup();
  void ControlBar_ObenMouseDown(Qt::MouseButtons buttons);
  void ControlBar_ObenMouseUp(QPoint barPoint);
  void Panel_LocatorAndAreaInfoResize();
  void FitControlWidthToTextWidth(QWidget* control);
  const std::vector<ToolbarLayoutRecord>& CurrentToolbarLayout() const { return currentLayout_; }
  const std::vector<ToolbarLayoutRecord>& DefaultToolbarLayout() const { return defaultLayout_; }

  // ---- Look ----
  void PaintControlBarGradient(bool force, int32_t height);
  void ApplySystemSettings();
  // The sizer right of the load indicators: dragging spreads the change over the others.
  void DistributeSysInfosWidth(int32_t delta);
  void ToolBar_SysInfosResize();

  // ---- Displays ----
  void UpdateTimeDisplay();
  void UpdateAreaDisplays();
  void UpdateAllDisplays(bool rebuildHints);
  void UpdateEditModeAction();
  void UpdateInformationsCombo();
  void SetStatusBarText(const std::string& text);
  void SetPlayMode(uint8_t mode);
  void SetScrollMode(uint8_t mode);
  uint8_t PlayMode() const { return FPlayMode; }
  uint8_t ScrollMode() const { return FScrollMode; }
  uint8_t InsertValuesMode() const { return FInsertValuesMode; }
  bool PresenterMode() const { return FPresenterMode; }
  void SetPresenterMode(bool on) { FPresenterMode = on; }
  bool IsSingleModeActive() override;
  void UpdateSystemVolumeDisplay();

  // ---- Services ----
  void AddToProjectHistory(const std::string& fileName);
  const std::vector<std::string>& ProjectHistory() const { return FProjectHistory; }
  void ProjectHistory_Open(const std::string& fileName);
  void Action_Call_HelpExecute();
  void ShowFileInExplorer(const std::string& fileName);
  void Project_UpdateFiles();
  void SyncIdleLocatorPosition(int64_t position) override;
  void GetCPULoadText(std::string& text);
  void GetHDLoadText(std::string& text);
  bool FindOpenProjectFileName(std::string& fileName);
  // A picture whose preparation must finish on this thread; any thread may queue.
  void QueueBitmapForMainThread(void* bitmap);
  size_t QueuedBitmapCount();
  void Action_EditMode_Function_CheckFiltergraphsExecute();

  // ---- Actions, menus, toolbars ----
  QAction* Action(const std::string& name) const;
  QMenu* Menu(const std::string& name) const;
  QToolBar* Toolbar(const std::string& name) const;
  const std::vector<QToolBar*>& Toolbars() const { return toolbars_; }
  TMehrspurEditorControlBar* ControlBar_Oben() const { return controlBar_; }
  QWidget* ScrollBox_Oben() const;

  // ---- IMOXMainWindow ----
  QWidget* MainWindowWidget() override { return this; }
  bool IsShortCut(const QKeyEvent& event) override;
  void ForwardKeyEvent(const QKeyEvent& event) override;
  void ShowMainWindow() override;
  bool IsDockedInOtherWindow() override { return !isWindow(); }
  void MainWindowCloseQuery(QObject* sender, bool& canClose) override { QueryCloseAndShutdown(sender, canClose); }

  // ---- IMehrSpurEditorWindow ----
  int32_t GetScrollMode() override { return FScrollMode; }
  bool IsGridOff() override;
  void UpdateTimeDisplay(TMehrSpurControl*) override { UpdateTimeDisplay(); }

  // ---- IProjectEditorWindow ----
  bool IsMainWindowVisible() override { return isVisible(); }
  bool RenameFileSheet(const std::string& oldName, const std::string& newName) override {
    return TForm_Editor::RenameFileSheet(oldName, newName);
  }
  void CloseFileSheet(const std::string& fileName) override { TForm_Editor::CloseFileSheet(fileName); }
  void ActivateSheetByFileName(const std::string& fileName) override {
    TForm_Editor::ActivateSheetByFileName(fileName);
  }
  bool OpenProjectSheet(const std::string& fileName, bool fileExists) override;
  bool IsLeftMouseButtonDown() override;
  void SetGroupActionTexts(const std::string& caption, const std::string& hint) override;
  bool ExecuteNewProjectDialog(TNewProjectTrackCounts& counts) override;
  bool IsConfiguredMoxNetClient() override { return false; }
  bool IsAcceptedMoxNetClient() override;

  // ---- ICPUInfosTarget (sampling thread) ----
  void CPUInfosSampled(const TLoadFigures& figures) override;
  void CPUInfosFailed(const std::string& message) override;

  // ---- Key routing ----
  // The application's keyboard router; true when the key was taken.
  bool ApplicationEventsMessage(QObject* receiver, QEvent* event);
  // The media keys: the application commands of multimedia keyboards.
  bool HandleApplicationCommandKey(int key, Qt::KeyboardModifiers modifiers);
  void ApplicationEventsActivate();
  void ApplicationEventsDeactivate();
  void ApplicationEventsMinimize();
  void ApplicationEventsHint(const std::string& hint);
  // The monitors changed: unless blocked, the arrangement is restored at the next 500 ms block.
  void DisplayChanged();

  // ---- Fields read by tests and by other windows ----
  bool UpdateFilesPending() const { return FUpdateFilesPending; }
  uint32_t LastIdlePassTick() const { return FLastIdlePassTick; }
  uint32_t Last500msTick() const { return FLast500msTick; }
  int32_t IdlePassCount() const { return FIdlePassCount; }
  int64_t IdleCurrentPosition() const { return FIdleCurrentPosition; }
  int64_t IdlePreviousPosition() const { return FIdlePreviousPosition; }
  uint32_t OpenFilesPollInterval() const { return FOpenFilesPollInterval; }
  uint32_t LastOpenFilesPollTick() const { return FLastOpenFilesPollTick; }
  bool CPUInfosThreadRunning() const { return FCPUInfosThread != nullptr; }
  uint32_t ZLNKAutoScanInterval() const { return FZLNKAutoScanInterval; }
  QString ControlBarHint() const;
  std::function<void()> MouseRepeatAction() const { return FMouseRepeatAction; }
  void SetMouseRepeatAction(std::function<void()> action) { FMouseRepeatAction = std::move(action); }

  // ---- Controls ----
  QMenuBar* MainMenu = nullptr;
  QWidget* TabSheet_NoProjectLoaded = nullptr;
  QLabel* Label_VersionInfo = nullptr;
  QWidget* Panel_Unten = nullptr;
  QWidget* Panel_LocatorAndAreaInfo = nullptr;
  TMouseUpDownEdit* Edit_Anzeige_AreaStart = nullptr;
  TMouseUpDownEdit* Edit_Anzeige_AreaEnd = nullptr;
  QWidget* Panel_Infos = nullptr;
  QComboBox* ComboBox_Informations = nullptr;
  QStatusBar* StatusBar_Infos = nullptr;
  QLabel* StatusBar_Panel0 = nullptr;
  QWidget* Panel_Unten_Grid = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_Grid_Length = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_Grid_Offset = nullptr;
  QWidget* Panel_XFine = nullptr;
  QLabel* Label_XFineDescr = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_XFine = nullptr;
  QWidget* Panel_YFine = nullptr;
  QLabel* Label_YFineDescr = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_YFine = nullptr;
  QLabel* Label_YFineDefault = nullptr;
  QWidget* Panel_ZeitAnzeige = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_ZeitAnzeige = nullptr;
  TVolumeRegler* SchiebeRegler_SystemVolume = nullptr;
  QLabel* Label_SysVolInfo = nullptr;
  TVolumeRegler* SchiebeRegler_PlaybackVolume = nullptr;
  QLabel* Label_PlaybackVolume = nullptr;
  TSchiebeRegler* SchiebeRegler_Speed = nullptr;
  QLabel* Label_Speed = nullptr;
  QToolButton* ToolButton_Edit_Undo = nullptr;
  QToolButton* ToolButton_Edit_Redo = nullptr;
  QToolButton* ToolButton_Modes_OnPaste_CheckConnections = nullptr;
  QToolButton* ToolButton_Zoom_In = nullptr;
  QToolButton* ToolButton_Zoom_Out = nullptr;
  TKELMultiValueInformator* FInformatorCPU = nullptr;
  TKELMultiValueInformator* FInformatorHD = nullptr;
  TKELMultiValueInformator* FInformatorFPS = nullptr;
  QWidget* FSizerAll = nullptr;
  QMenu* PopupMenu_Toolbars = nullptr;
  QMenu* PopupMenu_ProjectHistory = nullptr;
  TKELOpenDialog* OpenDialog_Project_Files = nullptr;
  TKELSaveDialog* SaveDialog_Projects = nullptr;
  TKELSaveDialog* SaveDialog_Macros = nullptr;
  std::string ProjectFilter;  // the project dialogs' filter text
  std::string SaveProjectFilter;

  // Asks the file dialogs (tests answer them): the chosen name and filter index, false on
  // Cancel.
  std::function<bool(TKELOpenDialog& dialog, std::string& fileName, int32_t& filterIndex)> OnExecuteFileDialog;
  // Asks for a name (arrangement names); false on Cancel. Tests answer it.
  std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)> OnInputQuery;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Construction steps.
  void BuildPanels();
  void BuildActions();
  void BuildMenus();
  void BuildToolbars();
  void BuildIndicators();
  void BuildFileDialogs();
  void SetShortCuts();
  void ReadSettings();
  QAction* AddAction(const std::string& name, const std::string& caption);
  QMenu* AddMenu(QMenu* parent, const std::string& name, const std::string& caption);
  QToolBar* AddToolbar(const std::string& name, const std::string& caption);
  void AddToolbarActions(QToolBar* toolbar, const std::vector<std::string>& actions);
  QToolButton* AddMenuButton(QToolBar* toolbar, const std::string& name, QMenu* menu, QAction* action);
  void ConnectHandlers();
  void BindDoLastAction(const char* doLastName, const char* defaultName, const char* menuName);
  void LayoutSysInfos();

  // Main loop parts.
  void ApplyPlaybackRules(TMehrSpurControl& control, uint32_t nowMs);
  void FreezeOutputBeforeJump();
  void RunSlowDuties(uint32_t nowMs);
  void UpdateLoadIndicators();
  bool HandOverPollAllowed();
  void IdleUpdateWindow(TProgramWindowRole role, uint32_t nowMs);
  void Global_StartPlaying();
  void Global_PausePlaying();
  void Global_StopPlaying();
  void StartPause();

  // Refresh parts.
  void RefreshActionStates(bool projectOpen, bool editable, bool area);
  void RefreshToolbarLayout();
  void RefreshIndicatorVisibility();
  void RefreshWindowsMenuChecks();

  // Projects.
  TMehrSpurControl* CreateTimeline(TDateiSheet* sheet, std::unique_ptr<TMehrSpurProjekt>& project);
  void BindTimelineCallbacks(TMehrSpurControl* control);
  bool ShowProjectDialog(TKELOpenDialog& dialog, std::string& fileName, int32_t& filterIndex);
  void RebuildProjectHistoryMenus();

  // Arrangements.
  void WriteAllPlacements(TKELIniFile& file, const std::string& section);
  void WriteWindowPlacement(TKELIniFile& file, const std::string& section, QWidget* window);
  void RestoreWindowPlacement(TKELIniFile& file, const std::string& section);
  std::vector<QWidget*> ArrangedWindows() const;
  bool AskName(const std::string& caption, const std::string& prompt, std::string& value);
  void RestoreToolbarRecords(std::vector<ToolbarLayoutRecord>& records);

  // ---- State (the window's fields) ----
  uint8_t FPlayMode = 0;
  uint8_t FScrollMode = 1;
  uint8_t FInsertValuesMode = 0;
  int64_t FIdleCurrentPosition = 0;
  int64_t FIdlePreviousPosition = 0;
  uint32_t FLastRefresh1000Tick = 0;
  uint32_t FIdleFrequencyStartTick = 0;
  int32_t FIdlePassCount = 0;
  uint32_t FLastIdlePassTick = 0;
  uint32_t FLast500msTick = 0;
  uint32_t FLastMouseRepeatTick = 0;
  std::string FAreaStartHint, FAreaEndHint;
  bool FShiftSingleMode = false;
  double FShownGridSum = -1, FShownGridLength = -1, FShownXFine = -1, FShownYFine = 0;
  std::unique_ptr<TCPU_Infos_Thread> FCPUInfosThread;
  std::mutex FCPUInfoLock;
  bool FDiskActive = false;
  std::string FHDLoadText, FCPULoadText;
  int32_t FCPUTotalLoad = 0, FCPUOwnLoad = 0;
  TLoadFigures FLoadFigures;
  bool FLoadFiguresChanged = false;
  bool FClosingAllSheets = false;
  bool FPresenterMode = false;
  int32_t FLastKeyDown = -1;
  uint8_t FLastEditMode = 1;
  std::vector<std::string> FProjectHistory;
  uint32_t FLastStandbyToggleTick = 0;
  uint32_t FMinimizedTick = 0;
  uint32_t FDeactivatedTick = 0;
  uint32_t FLastRefresh5000Tick = 0;
  int32_t FTimeDisplayTextLength = -1;
  std::mutex FBitmapQueueLock;
  std::set<uintptr_t> FBitmapQueue;
  bool FExecutingShortCut = false;
  uint32_t FZLNKAutoScanInterval = 60000;
  uint32_t FLastZLNKAutoScanTick = 0;
  uint32_t FLastRefreshTick = 0;
  uint32_t FLastRefresh200Tick = 0;
  uint32_t FSystemVolumeRaw = 0;
  bool FSystemMute = false;
  TMehrSpurControl* FActiveMehrSpurControl = nullptr;
  std::function<void()> FMouseRepeatAction;
  bool FUpdateFilesPending = false;
  uint32_t FLastOpenFilesPollTick = 0;
  uint32_t FOpenFilesPollInterval = 0;

  QSystemTrayIcon* FTrayIcon = nullptr;
  std::string helpFileName_;
  // The do-last actions and the function each repeats (the one last chosen from its menu).
  std::map<QAction*, QAction*> doLast_;
  std::unique_ptr<TStatusText> statusText_;
  QTimer* idleTimer_ = nullptr;
  QScrollArea* scrollBox_ = nullptr;
  TMehrspurEditorControlBar* controlBar_ = nullptr;
  std::map<std::string, QAction*> actions_;
  std::map<std::string, QMenu*> menus_;
  std::map<std::string, QToolBar*> toolbarByName_;
  std::vector<QToolBar*> toolbars_;
  std::vector<ToolbarLayoutRecord> currentLayout_;
  std::vector<ToolbarLayoutRecord> defaultLayout_;
  std::map<TMehrSpurControl*, TMehrSpurProjekt*> projects_;
  std::set<int> mediaKeysDown_;
  bool refreshRunning_ = false;
  bool zoomRunning_ = false;
  bool pollRunning_ = false;
  bool closeQueryRunning_ = false;
  bool closeQueryDone_ = false;
  bool prepareCloseDone_ = false;
  bool shutdownDone_ = false;
  bool arrangingWindows_ = false;
  bool screenOnly_ = false;
  bool screenHide_ = false;
  bool sortToolsTabsAtRestore_ = false;
  bool toolbarBandMouseDown_ = false;
  bool sysInfosDragging_ = false;
  int32_t sysInfosRoundRobin_ = 0;
  int32_t sysInfosDragX_ = 0;
  int32_t informationsLastChoice_ = -1;
  std::array<int32_t, 3> informationsRows_{-1, -1, -1};
  uint32_t lastLocatorDragTick_ = 0;
  uint32_t lastToggleTick_ = 0;
  int32_t gridOffsetShown_ = -1;
  int32_t undoCountShown_ = -1;
  int32_t redoCountShown_ = -1;
  uint8_t editModeShown_ = 255;
  std::string lastIdleHint_;
};

// The main window; nullptr until it exists.
extern TFormMehrspurEditor* FormMehrspurEditor;

// Unit start and end ("FormMultitrackEditor"), called in the fixed order from the program entry.
void InitUnit_Form_MehrspurEditor();
void FinalizeUnit_Form_MehrspurEditor();
