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
#include <condition_variable>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "editor/MehrSpur_Component.h"
#include "foundation/CPU_Infos.h"
#include "foundation/StatusText.h"
#include "foundation/InputState.h"
#include "project/InteractiveEditing.h"
#include "project/MehrSpur_Projekt.h"
#include "project/OutputManagerInterfaces.h"
#include "renderer/KEL_Bitmap_Queue.h"
#include "ui/Form_Editor.h"
#include "ui/MOX_WindowServices.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QScrollArea;
class QStatusBar;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QToolButton;
class ICommandEditorServices;
class TFormHintText;
class TFormMOXToolsContainer;
class TKELIniFile;
class TKEL_MultiAdapterPresentationConfiguration_Preset_Manager;
class TKEL_WarpConfiguration_Manager;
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
// The tool windows are locked against changes (set by "Lock all Tools windows"); the tool
// windows honour it.
extern std::atomic<bool> ToolsWindowsLocked;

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
// Whether the program has the subsystem of the main window's action of that name yet.
bool IsActionAvailable(std::string_view name);
TFormMOX* GetProgramWindow(TProgramWindowRole role);
// The program window of the role ToolsContainer as the container it is, or nullptr.
TFormMOXToolsContainer* GetToolsContainer();
void SetProgramHintWindow(TFormHintText* hintWindow);
TFormHintText* GetProgramHintWindow();

// The control-track commander as the main window reaches it (the program window of the
// role Comments).
class IControlTrackCommander {
 public:
  virtual ~IControlTrackCommander() = default;
  // Its list is rebuilt at its next update.
  virtual void InvalidateCommandList() = 0;
};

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
                            public ICPUInfosTarget,
                            public ICommandEditingHost,
                            public IControlTransport,
                            public IBitmapMainThreadQueue {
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
  // The actions' enabled states now, not at the next idle pass (a popup copies them).
  void RefreshActionStatesNow();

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
  void Windows_Stayontop();
  // The active project's file, selected in the explorer, which comes to the front.
  void Action_Project_ShowProjectInExplorerExecute();
  void Project_Close();
  void Project_CloseAll();
  // Every zoom: the new view width about the anchor that fits (ZoomAnchor).
  void ZoomTo(bool useMouseAnchor, int64_t newWidth);
  void LocatorDragged();
  void BuildWindowsMenu();
  // Copies the items of source into target bound to the same actions, submenus flattened
  // between separators; with onlyOnce a filled target stays as it is.
  static void CopyMenuItemsAsActions(QMenu* target, QMenu* source, bool onlyOnce);
  // The warp preset menu, under the preset manager's lock: one entry per warp name, the
  // global warp checked; a click makes the entry's caption without "&" the global warp.
  static void FillWarpMenu(QMenu& menu, TKEL_WarpConfiguration_Manager& warps,
                           const TKEL_MultiAdapterPresentationConfiguration_Preset_Manager& presets);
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

  // ---- Services ----
  void AddToProjectHistory(const std::string& fileName);
  const std::vector<std::string>& ProjectHistory() const { return FProjectHistory; }
  void ProjectHistory_Open(const std::string& fileName);
  void Action_Call_HelpExecute();
  // Help's web entries: the address the settings give under "Help" for the key (the
  // documentation shipped with the program by default), opened with the desktop's opener.
  void VisitHelpAddress(const char* key);
  void ShowFileInExplorer(const std::string& fileName);
  void Project_UpdateFiles();
  void SyncIdleLocatorPosition(int64_t position) override;
  // A picture whose preparation must finish on this thread; any thread may queue.
  void QueueBitmapForMainThread(void* bitmap) override;
  void DequeueBitmap(void* bitmap) override;
  size_t QueuedBitmapCount();

  // ---- Transport: start, pause, stop, the toggles, the position steps ----
  // Each needs an open project; start clears the resume-playback request.
  void Global_StartPlaying();
  void Global_PausePlaying();
  // A pending pre-roll jump or locate restart is cancelled first, so that a stop stops.
  void Global_StopPlaying();
  // ---- IControlTransport (the control track's cues) ----
  void PausePlaying() override { Global_PausePlaying(); }
  void StopPlaying() override { Global_StopPlaying(); }
  // Play <-> pause and stop <-> pause; a toggle within 200 ms of the last one is swallowed.
  void StartPause();
  void StopPause();
  // A step of the play position by the keys held (at most one per 50 ms).
  void GlobalPosition_Next();
  void GlobalPosition_Prev();
  // The double click of every time display: the next of the three time formats.
  void ChangeZeitAnzeigeFormat();
  // The sliders act only on a change by the mouse with a mouse button held.
  void SchiebeRegler_SpeedValueChanged(bool changedByMouse);
  void SchiebeRegler_PlaybackVolumeValueChanged(bool changedByMouse);
  void SchiebeRegler_SystemVolumeValueChanged(bool changedByMouse);

  // ---- Jumps, speed and volume ----
  void Action_Goto_0Execute();
  void Action_Goto_NextControlCommandExecute();
  void Action_Goto_PrevControlCommandExecute();
  void Action_Goto_IDExecute();
  void Action_Goto_AreaStartExecute();
  void Action_Goto_AreaEndExecute();
  // Appends the digit to the pending ID string of the control-command jumps.
  void Action_ID_AddExecute(int32_t digit);
  void Speed_ResetToOne();
  void Speed_Faster();
  void Speed_Slower();
  void Speed_LoopPlayers(bool faster);
  void Action_PlaybackVolumeUPExecute();
  void Action_PlaybackVolumeDOWNExecute();
  // 0 when the volume is 100 or more, else 100.
  void Label_PlaybackVolumeDblClick();
  void Label_SpeedDblClick();
  // The remote commands ".VOLUME_INC" and ".VOLUME_DEC".
  void SystemVolumeIncrement();
  void SystemVolumeDecrement();
  void SystemVolume_Up();
  void SystemVolume_Down();
  void SetSystemVolumeBy(int64_t delta);
  void SetPlaybackVolumeAndShow(int32_t volume);
  // The system mixer's state into the slider, its label and hint and the overlay text.
  void AudioMixer_SystemControlChange();
  void UpdatePlaybackVolumeDisplay();
  void UpdateSpeedDisplay();
  void Action_Playback_Continue_ONExecute();
  void Action_Playback_Continue_OFFExecute();
  void Action_Playback_Continue_ToggleExecute();
  // The volume texts the 3D output's play-status display shows.
  void GetStatusTextForOverlay(std::string& text);
  uint32_t SpeedOverlayUntilTick() const { return FSpeedOverlayUntilTick; }
  uint32_t VolumeOverlayUntilTick() const { return FVolumeOverlayUntilTick; }

  // ---- Timeline view ----
  // The visible length in milliseconds, about the anchor ZoomTo picks.
  void ZoomToMilliseconds(bool keepMouseAnchor, int64_t milliseconds);
  void Zoom_In();
  void Zoom_Out();
  void Zoom_Bereich();
  void Zoom_Selected();
  void Zoom_all();
  void Zoom_10min();
  void Zoom_1min();
  void Zoom_10s();
  void Zoom_1s();
  void Zoom_1zs();
  void Zoom_1to3();
  void Scroll_Anfang();
  void Scroll_Ende();
  void Scroll_AreaStart();
  void Scroll_AreaStop();
  void Scroll_Locator();
  // The command popups' view items, on the store's focused command.
  void MenuItem_ZoomCommandToWindow();
  void MenuItem_ZoomCommandToFirstSecond();
  void MenuItem_ZoomCommandToLastSecond();
  void MenuItem_ScrollToCommandStart();
  void MenuItem_ScrollToCommandEnd();
  bool FormMouseWheel(QObject* sender, Qt::KeyboardModifiers shift, int wheelDelta, QPoint mousePos) override;
  bool HasMouseWheelHandler() const override { return true; }
  // Size kind 0 minimum, 1 standard, 2 big: every selected track, or every track.
  void SetTrackSizes(uint8_t sizeKind);
  void TrackHeight_Small() { SetTrackSizes(0); }
  void TrackHeight_Standard() { SetTrackSizes(1); }
  void TrackHeight_Big() { SetTrackSizes(2); }
  // The header popups' items, on the track whose header the popup opened on.
  void MinimumTrackHeight(TCustomSpurControl* track);
  void TracksToStandardTrackHeight(TCustomSpurControl* track);
  void TracksToBigSize(TCustomSpurControl* track);
  void TracksToFitPanelsWindow(TCustomSpurControl* track);
  void SelectTrack(TCustomSpurControl* track);
  void SelectAllTracks(TCustomSpurControl* track);
  void SelectAllTracksOfSelfClass(TCustomSpurControl* track);
  void TracksSelect_All();
  void Tracks_Select_None();
  // The do-last action of a group repeats source from now on, with its image and hint.
  void CopyActionLook(const char* doLastName, const char* sourceName);
  QAction* DoLastTarget(const char* doLastName) const;

  // ---- Marked area and selection ----
  void Area_OverSelectedCommands();
  void Area_MarkAll();
  void Area_StartToZero();
  void Area_StopToEnd();
  void Area_StartToLocator();
  void Area_EndToLocator();
  void Area_UnMark();
  void Select_None();
  void Select_All();
  void Select_RectangleWithMouse();
  void Select_RightOfLocator();
  void Select_CommandsInArea();

  // ---- Edit commands ----
  void Edit_Cut();
  void Edit_Copy();
  void Edit_Paste();
  void Edit_Delete();
  void Edit_Clearclipboard();
  void Edit_GroupUnGroup();
  void Edit_TotalUngroup();
  void Edit_Undo();
  void Edit_Redo();
  void SaveSelectedAsMacro();
  // The editor dialog of the focused command's class.
  void EditActualCommand() override;
  bool LocatorInsideFocusedCommand();
  void MI_WRCommand_SplitatlocatorClick();
  void MI_WRCommand_AutoFadeDownClick();
  void MI_PSTCommand_SelectedToSlideStepsClick() { SetSelectedTransportsRelative(true); }
  void MI_PSTCommand_SelectedToSlidePosClick() { SetSelectedTransportsRelative(false); }
  // "Remove curve(s) (all selected)" of the fade and flash popups.
  void MI_PFLCommand_SelectedRemoveCurveClick();
  // Asks the macro file name (tests answer it); false on Cancel.
  std::function<bool(std::string& fileName)> OnExecuteMacroDialog;

  // ---- Edit modes ----
  void SetEditMode_MarkArea();
  void SetEditMode_RectangleSelect();
  void SetEditMode_StretchSelectedCommands();
  void WaveSpur_InsertSample() { ToggleInsertMode(EditModeWaveInsertSample, "Action_EditMode_Wave_InsertSample"); }
  void SetEditMode_InsertVolumePoints() {
    ToggleInsertMode(EditModeWaveInsertVolumePoints, "Action_EditMode_Wave_InsertVolumePoints");
  }
  void SetEditMode_ZLNK_InsertFadeCommands() {
    ToggleInsertMode(EditModeZLNKInsertFades, "Action_EditMode_ZLNK_InsertFadeCommands");
  }
  void SetEditMode_ZLNK_InsertFadecommandsWithTransport() {
    ToggleInsertMode(EditModeZLNKInsertFadesWithTransport, "Action_EditMode_ZLNK_InsertFadeCommandsWithTransport");
  }
  void SetEditMode_ZLNK_InsertFlashCommands() {
    ToggleInsertMode(EditModeZLNKInsertFlash, "Action_EditMode_ZLNK_InsertFlashCommands");
  }
  void SetEditMode_ZLNK_InsertTransportcommands() {
    ToggleInsertMode(EditModeZLNKInsertTransport, "Action_EditMode_ZLNK_InsertSlideTransportCommands");
  }
  void SetEditMode_ZLNK_InsertShutterCommands() {
    ToggleInsertMode(EditModeZLNKInsertShutter, "Action_EditMode_ZLNK_InsertShutterCommands");
  }
  void SetEditMode_ZLNK_InsertStandbyCommands() {
    ToggleInsertMode(EditModeZLNKInsertStandby, "Action_EditMode_ZLNK_InsertStandbyCommands");
  }
  void SetEditMode_ZLNK_InsertRelaisCommands() {
    ToggleInsertMode(EditModeZLNKInsertRelay, "Action_EditMode_ZLNK_InsertRelaisCommands");
  }
  void SetEditMode_ZLNK_InsertRS232Commands() {
    ToggleInsertMode(EditModeZLNKInsertRS232, "Action_EditMode_ZLNK_InsertRS232commands");
  }
  void SetEditMode_ZLNK_InsertIRCommands() {
    ToggleInsertMode(EditModeZLNKInsertIR, "Action_EditMode_ZLNK_InsertIRcommands");
  }
  void SetEditMode_InsertControlCommands() {
    ToggleInsertMode(EditModeControlInsert, "Action_EditMode_InsertControlCommands");
  }

  // ---- Z-LNK device commands (also without a project) ----
  // Global standby on or off, at most once a second; a playing show stops for the switch
  // and plays on. withZeroPosition: the projectors go to slide 0 as standby comes on.
  void ZLNK_ToggleStandby(bool withZeroPosition);
  void ZLNK_ToggleMode_AutoStandby();
  // The global settings dialog on a page and "Screen" sub-page (control names; empty: the
  // stored ones); the time displays follow its time units afterwards. True after OK.
  bool OpenGlobalSettingsDialog(const std::string& page, const std::string& subPage);
  // With a project open: the bus data in the lowest audio bit, the bus's buffers fitted to
  // the mixer's blocks as it comes on.
  void ZLNK_ToggleMode_LastBitEncoding();
  // From a Z-LNK header popup (headerTrack set) the one device of that track, else the
  // next Z-LNK track's devices; only with a project open and the transport stopped.
  void ZLNK_Scan_Devices(TCustomSpurControl* headerTrack = nullptr);
  // Up to once per track: the next Z-LNK track's devices with their group; an interrupted
  // scan keeps the cursor, a completed round puts it back to 0.
  void ScanNextZLNKTrackDevice(bool interruptible);
  void ZLNK_Call_ZLNKDeviceSettings_DLG(TCustomSpurControl* headerTrack = nullptr);
  int32_t ZLNKScanCursor = 0;
  void InstallInputWatch();
  void RemoveInputWatch();
  void SetEditMode_InsertLumaGRIDCommand_Single() {
    ToggleInsertMode(EditModeLumaGRIDInsertSingle, "Action_EditMode_lumaGRID_InsertSingleCommand");
  }
  void SetEditMode_InsertLumaGRIDCommand_Group() {
    ToggleInsertMode(EditModeLumaGRIDInsertGroup, "Action_EditMode_lumaGRID_InsertGroupOfCommands");
  }
  void SetEditMode_InsertLumaGRIDCommand_Complete();
  void SetEditMode_InsertDMXCommand_Single() {
    ToggleInsertMode(EditModeDMXInsertFades, "Action_EditMode_DMX_InsertFadeCommands");
  }
  void Activate_LastEditMode();
  uint8_t LastEditMode() const { return FLastEditMode; }
  void Toggle_Modes_SingleMode();
  // sender: one of the three grid choices (it becomes checked), else the cycle.
  void Toggle_Mode_GridMode(QAction* sender);
  void Action_EditMode_UnLockExecute();
  // Locks without asking: the silent-lock marker stands in for the password meanwhile.
  void Action_EditMode_LockExecute();
  void Action_EditMode_LockChangingPasswordExecute();
  void Action_ToggleToNextInsertCommandsModeExecute();
  // The value the mouse edits of a command: 0 all values, 1 .. 4 the first .. fourth only.
  void SetEditParametersMode(int32_t mode);
  // The next of them, over the focused fade-values command's picker values (else 3).
  void Toggle_EditparametersMode();
  void SetInsertValuesMode(uint8_t mode);
  void Toggle_InsertValuesMode() { SetInsertValuesMode(static_cast<uint8_t>((FInsertValuesMode + 1) % 3)); }
  void Action_Mode_PresenterExecute() { FPresenterMode = !FPresenterMode; }
  void Action_Global_Tools_LockExecute();
  void Action_Global_Tools_UnLockExecute();
  void Action_SelectAllCommandsInProgressExecute();

  // ---- Time fields and fine steps ----
  // The fields' change handlers: each acts only on a change the user made (Modified).
  void MouseUpDownEdit_ZeitAnzeigeChange();
  void Edit_Anzeige_AreaStartChange();
  void Edit_Anzeige_AreaEndChange();
  void MouseUpDownEdit_Grid_LengthChange();
  void MouseUpDownEdit_Grid_OffsetChange();
  void MouseUpDownEdit_XFineChange();
  void MouseUpDownEdit_YFineChange();
  void MouseUpDownEdit_YFineMouseUpDown(bool movedUp);
  void Action_Modes_XFine_IncrementExecute();
  void Action_Modes_XFine_DecrementExecute();
  void Action_Modes_XFine_ResetExecute();
  void Action_Modes_YFine_IncrementExecute();
  void Action_Modes_YFine_DecrementExecute();
  void Action_Modes_YFine_ResetExecute();
  // The copy-and-paste menu of the time and fine-step fields, for the field it opens on.
  QMenu* PopupMenu_CopyAndPaste_Anzeigen = nullptr;
  void PopupMenu_CopyAndPaste_AnzeigenPopup(QLineEdit* field);
  void MI_CopyAnzeigeClick(QLineEdit* field);
  void MI_PasteAnzeigeClick(QLineEdit* field);
  void MI_CopyLocatorpositionClick(QLineEdit* field);

  // ---- ICommandEditingHost (every timeline's store answers through it) ----
  bool IsControlKeyDown() override;
  bool IsAltKeyDown() override;
  bool IsSnapModeActive() override;
  bool IsXFineModeActive() override;
  void SetSingleModeActive(bool active) override;
  bool IsDroppingCommands() override;
  void ExtendLengthToCommands(bool force) override;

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
  bool IsGridSnapActive() override;
  bool IsYFineModeActive() override;
  void ClearActiveControl() override;
  void ShowStatusText(const std::string& text) override { SetStatusBarText(text); }
  void TrackHintChanged(const std::string& hint) override { ApplicationEventsHint(hint); }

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
  bool ExecuteProjectSettingsDialog(TMehrSpurProjekt& project, const std::string& page) override;
  // The active project's settings on the page of that caption (none matches "Main" or
  // "Editor", so the remembered page shows).
  void ShowProjectSettingsPage(const std::string& page);
  // The grid button's right click: the project settings on "Editor", then every track repainted.
  void Grid_ChangeValue_FromMouseUpEvent();
  bool IsConfiguredMoxNetClient() override;
  bool IsAcceptedMoxNetClient() override;
  // The control track changed: the commander rebuilds its list.
  void InvalidateControlTrackCommander() override;

  // ---- ICPUInfosTarget (sampling thread) ----
  void CPUInfosSampled(const TLoadFigures& figures) override;
  void CPUInfosFailed(const std::string& message) override;

  // ---- Key routing ----
  // The application's keyboard router; true when the key was taken.
  bool ApplicationEventsMessage(QObject* receiver, QEvent* event);
  // An open menu and any dialog (the file dialogs, the command editor, message boxes) keep
  // their own keys, Escape included.
  static bool KeysBelongToPopupOrDialog();
  // The action of a key bound where it lies on the keyboard (its native scan code), or nullptr.
  QAction* PhysicalKeyAction(const QKeyEvent& event);
  // Takes the override and the press of such a key; true when taken.
  bool HandlePhysicalKey(QEvent* event);
  // The media keys: the application commands of multimedia keyboards.
  bool HandleApplicationCommandKey(int key, Qt::KeyboardModifiers modifiers);
  void ApplicationEventsActivate();
  void ApplicationEventsDeactivate();
  void ApplicationEventsMinimize();
  void ApplicationEventsHint(const std::string& hint);
  // The monitors changed: unless blocked, the arrangement is restored at the next 500 ms block.
  void DisplayChanged();

  // ---- Fields read by tests and by other windows ----
  uint32_t LastIdlePassTick() const { return FLastIdlePassTick; }
  uint32_t OpenFilesPollInterval() const { return FOpenFilesPollInterval; }
  bool CPUInfosThreadRunning() const { return FCPUInfosThread != nullptr; }
  uint32_t ZLNKAutoScanInterval() const { return FZLNKAutoScanInterval; }
  // 0 switches the scans off; the periodic refresh keeps any other value at 5 s or more.
  void SetZLNKAutoScanInterval(uint32_t ms) { FZLNKAutoScanInterval = ms; }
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
  QLabel* Label_Modes_ZLNK_AutomaticStandby = nullptr;
  TSchiebeRegler* SchiebeRegler_Speed = nullptr;
  QLabel* Label_Speed = nullptr;
  QToolButton* ToolButton_Edit_Undo = nullptr;
  QToolButton* ToolButton_Edit_Redo = nullptr;
  QToolButton* ToolButton_Modes_OnPaste_CheckConnections = nullptr;
  QToolButton* ToolButton_Zoom_In = nullptr;
  QToolButton* ToolButton_Zoom_Out = nullptr;
  QToolButton* ToolButton_Screen_Fullscreen = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_BlackScreen_FadeTime = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_FreezeScreen_FadeTime = nullptr;
  QProgressBar* ProgressBar_BlackScreen = nullptr;
  QProgressBar* ProgressBar_FreezeScreen = nullptr;
  TKELMultiValueInformator* FInformatorCPU = nullptr;
  TKELMultiValueInformator* FInformatorHD = nullptr;
  TKELMultiValueInformator* FInformatorFPS = nullptr;
  QWidget* FSizerAll = nullptr;
  QMenu* PopupMenu_Toolbars = nullptr;
  QMenu* PopupMenu_ProjectHistory = nullptr;
  TKELOpenDialog* OpenDialog_Project_Files = nullptr;
  // The load-object editor's effect-file and media-file dialogs.
  TKELOpenDialog* KELOpenDialog_Shaderfile = nullptr;
  TKELOpenDialog* OpenDialog_StreamingMediaFiles = nullptr;
  // Runs one of the window's file dialogs at fileName (OnExecuteFileDialog answers in tests);
  // false on Cancel.
  bool ExecuteFileDialog(TKELOpenDialog& dialog, std::string& fileName);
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
  // The "Screen" menu of the 3D output (nullptr without it) and its two toolbars.
  QMenu* BuildScreenMenu();
  void BuildScreenToolbars(QToolBar* screen, QToolBar* blackFreeze);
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
  void BindDoLastAction(const char* doLastName, const char* defaultName);
  void LayoutSysInfos();

  // Main loop parts.
  void ApplyPlaybackRules(TMehrSpurControl& control, uint32_t nowMs);
  void FreezeOutputBeforeJump();
  void RunSlowDuties(uint32_t nowMs);
  void UpdateLoadIndicators();
  bool HandOverPollAllowed();
  void IdleUpdateWindow(TProgramWindowRole role, uint32_t nowMs);

  // Operating commands' parts.
  void ConnectOperatingHandlers();
  void InstallTimeFieldHandlers();
  void PositionStep(bool forward);
  void JumpToControlCommand(bool next);
  void JumpTo(int64_t position);
  void ToggleInsertMode(uint8_t mode, const char* actionName);
  // Needs an open project and editing not locked; busy refuses unless ignoreBusy.
  bool EditableControl(TMehrSpurControl*& control, bool ignoreBusy = false);
  void SetSelectedTransportsRelative(bool relative);
  void ApplyAreaField(TMouseUpDownEdit* field, bool start);
  void SetFocusedCommandView(bool zoom, bool atEnd);
  void TrackHeightFromHeader(TCustomSpurControl* track, uint8_t sizeKind);
  void ShowSpeedOverlay();
  void ShowVolumeOverlay();

  // Refresh parts.
  // The actions of the fixed enabled rules, looked up once after the actions are built.
  void ResolveEnabledRules();
  // The steps of the refresh (IdleUpdate), in their order.
  struct TRefreshState;
  TRefreshState ReadRefreshState();
  void RefreshToolbarLayout();
  void RefreshIndicatorVisibility();
  void RefreshProjectControls(TGlobalMediaManager& engine, const TRefreshState& state);
  void RefreshActionStates(bool projectOpen, bool editable, bool area);
  void RefreshGridPanel(TGlobalMediaManager& engine, const TRefreshState& state);
  void RefreshFineStepPanels(TGlobalMediaManager& engine, const TRefreshState& state);
  void RefreshUndoHints(const TRefreshState& state);
  void RefreshGroupAction(const TRefreshState& state);
  void RefreshEditModeChecks(const TRefreshState& state);
  void RefreshGridAction(TGlobalMediaManager& engine);
  void RefreshInsertValuesMode();
  void RefreshModeToggles(const TRefreshState& state);
  void RefreshZLNKStates();
  void RefreshWindowsMenuChecks();
  void RefreshZLNKAutoScan(uint32_t nowMs);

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
  TLoadFigures FLoadFigures;
  bool FLoadFiguresChanged = false;
  bool FClosingAllSheets = false;
  bool FPresenterMode = false;
  uint8_t FLastEditMode = EditModeEditing;
  std::vector<std::string> FProjectHistory;
  uint32_t FMinimizedTick = 0;
  uint32_t FDeactivatedTick = 0;
  uint32_t FLastRefresh5000Tick = 0;
  int32_t FTimeDisplayTextLength = -1;
  std::mutex FBitmapQueueLock;
  std::set<uintptr_t> FBitmapQueue;
  uintptr_t FBitmapRefreshing = 0;  // taken from the queue, being refreshed
  std::condition_variable FBitmapRefreshDone;
  bool FExecutingShortCut = false;
  uint32_t FZLNKAutoScanInterval = 60000;
  std::unique_ptr<IInputMessageWatch> inputWatch_;
  uint32_t FLastZLNKAutoScanTick = 0;
  uint32_t FLastStandbyToggleTick = 0;
  bool FStandbyToggled = false;  // FLastStandbyToggleTick holds a toggle
  uint32_t FLastRefresh200Tick = 0;
  uint32_t FSystemVolumeRaw = 0;
  bool FSystemMute = false;
  std::function<void()> FMouseRepeatAction;
  bool FUpdateFilesPending = false;
  uint32_t FLastOpenFilesPollTick = 0;
  uint32_t FOpenFilesPollInterval = 0;
  int32_t FSystemVolumePercent = 0;
  std::string FSystemVolumeText;
  std::string FPlaybackVolumeText;
  uint32_t FVolumeOverlayUntilTick = 0;
  uint32_t FSpeedOverlayUntilTick = 0;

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
  bool toolbarBandMouseDown_ = false;
  bool sysInfosDragging_ = false;
  int32_t sysInfosRoundRobin_ = 0;
  int32_t sysInfosDragX_ = 0;
  int32_t informationsLastChoice_ = -1;
  std::array<int32_t, 3> informationsRows_{-1, -1, -1};
  uint32_t lastLocatorDragTick_ = 0;
  uint32_t lastToggleTick_ = 0;  // shared by both transport toggles
  bool positionStepRunning_ = false;
  uint32_t lastPositionStepTick_ = 0;
  int32_t playbackVolumeShown_ = -1;  // the volume panel's Tag
  bool systemVolumeShown_ = false;
  int32_t speedShown_ = INT32_MIN;    // the speed slider's Tag
  int32_t editParametersShown_ = -1;  // the edit-parameters action's Tag
  int64_t gridOffsetShown_ = -1;
  std::unique_ptr<ICommandEditorServices> editorServices_;
  int32_t undoCountShown_ = -1;
  int32_t redoCountShown_ = -1;
  uint8_t editModeShown_ = 255;
  std::string lastIdleHint_;
  std::vector<QAction*> alwaysEnabled_, projectEnabled_, areaEnabled_, editEnabled_;
};

// The main window; nullptr until it exists.
extern TFormMehrspurEditor* FormMehrspurEditor;

// Unit start and end ("FormMultitrackEditor"), called in the fixed order from the program entry.
void InitUnit_Form_MehrspurEditor();
void FinalizeUnit_Form_MehrspurEditor();
