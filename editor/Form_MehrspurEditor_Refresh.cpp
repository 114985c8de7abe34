// The periodic refresh of the main window: the state of the engine and the active project
// mirrored into the actions, toolbars and displays, and the display routines the timeline
// and the commands call when a value changes.
#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <array>
#include <cmath>
#include <limits>

#include "control/Control_Manager.h"
#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrspurEditor_AtExit.h"
#include "editor/MehrspurEditor_ControlBar.h"
#include "editor/MehrspurEditor_Peers.h"
#include "editor/MehrspurEditor_Rules.h"
#include "editor/SubTracks_SpurControl.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/GlobalMedia_Manager.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "ui/Form_Tools.h"
#include "foundation/InputState.h"
#include "ui/KEL_Components.h"
#include "ui/Progress_Dlg.h"

namespace {



// The enabled rules: controls enabled while their condition holds.
constexpr const char* kAlwaysEnabled[] = {
    "Action_Project_GlobalSettings", "Action_WindowManagerStandard", "Action_WindowManager_Savewindows",
    "Action_WindowManager_ToolbarMenu", "Action_Call_Help", "Action_Visit_MOXTeamHollek_Documentation_Online",
    "Action_Visit_MOXTeamHollek_Homepage", "Action_AboutMeridon2", "Action_ID_Add_0", "Action_ID_Add_1",
    "Action_ID_Add_2", "Action_ID_Add_3", "Action_ID_Add_4", "Action_ID_Add_5", "Action_ID_Add_6",
    "Action_ID_Add_7", "Action_ID_Add_8", "Action_ID_Add_9", "Action_Project_Exit", "Action_Project_UpdateFiles"};
// Follows the open project alone, so these stay usable while the project is locked. An entry that
// also stands in kEditEnabled, as Action_Modes_InsertValuesMode does, is decided by the later edit
// pass in RefreshActionStates.
constexpr const char* kProjectEnabled[] = {
    "Action_Project_Saveproject", "Action_Project_SaveProjectAs", "Action_CloseProject",
    "Action_Project_CloseAllProjects", "Action_Project_Export", "Action_Project_Export_ProjectAsAVIfile",
    "Action_Project_Export_WavetracksAsWaveFile", "Action_Project_Export_CopyProject", "Action_Project_ProjectSettings",
    "Action_Project_ShowProjectInExplorer", "Action_Playback_Start", "Action_Playback_Pause", "Action_Playback_Stop",
    "Action_Playback_StartPause", "Action_Playback_StopPause", "Action_Speed_ResetToOne", "Action_Speed_Faster",
    "Action_Speed_Slower", "Action_Playback_Playmode", "Action_Playback_Playmode_Normal",
    "Action_Playback_Playmode_Looparea", "Action_Playback_Playmode_Excludearea", "Action_Playback_Scrollmode",
    "Action_Playback_ScrollMode_Noscrolling", "Action_Playback_ScrollMode_Pagescrolling",
    "Action_Playback_ScrollMode_Softscrolling", "Action_Playback_Continue_Toggle",
    "Action_ShortCut_GlobalPosition_Next", "Action_ShortCut_GlobalPosition_Prev", "Action_Goto_0",
    "Action_Goto_NextControlCommand", "Action_Goto_PrevControlCommand", "Action_Goto_ID",
    "Action_EditMode_Function_CheckFiltergraphs", "Action_Modes_ActualEditMode", "Action_Modes_InsertValuesMode",
    "Action_Modes_ZLNK", "Action_Modes_ZLNK_StandBy", "Action_Modes_ZLNK_StandbyZero",
    "Action_Modes_ZLNK_AutomaticStandby", "Action_Modes_ZLNK_ScanAllDevs", "Action_Modes_ZLNK_ZLNKDevSettings",
    "Action_Modes_ZLNK_LBE", "Action_Tracks_Zoom", "Action_Tracks_Zoom_DoLastZoom", "Action_View_Zoom_01s",
    "Action_View_Zoom_1s", "Action_View_Zoom_10s", "Action_View_Zoom_1min", "Action_View_Zoom_10min",
    "Action_View_Zoom_1to3", "Action_View_Zoom_All", "Action_View_Zoom_In", "Action_View_Zoom_Out",
    "Action_Tracks_Scroll", "Action_Tracks_Scroll_DoLastScroll", "Action_View_Scroll_Locator",
    "Action_View_Scroll_ScrollTo0", "Action_View_Scroll_ScrollToEndOfProject", "Action_Tracks_Size",
    "Action_Tracks_Size_DoLastSize", "Action_Tracks_Size_Small", "Action_Tracks_Size_Normal", "Action_Tracks_Size_Big"};
// Enabled while the area start differs from the area stop. An area of zero length counts as no
// area, and the lock plays no part here.
constexpr const char* kAreaEnabled[] = {"Action_Goto_AreaStart", "Action_Goto_AreaEnd", "Action_View_Zoom_Area",
                                        "Action_View_Scroll_ScrollToAreaStart", "Action_View_Scroll_ScrolltoAreaEnd",
                                        "Action_Area_Remove"};
// Needs an open project that is not locked; locking a project greys out this whole list on the
// next refresh.
constexpr const char* kEditEnabled[] = {
    "Action_ToggleToNextInsertCommandsMode", "Action_Edit_Commands_Insert", "Action_Edit_Commands_Insert_DoLastInsert",
    "Action_Commands_Controltrack", "Action_EditMode_InsertControlCommands", "Action_Commands_WaveTrack",
    "Action_EditMode_Wave_InsertSample", "Action_EditMode_Wave_InsertVolumePoints", "Action_Commands_ZLNKtrack",
    "Action_EditMode_ZLNK_InsertFadeCommands", "Action_EditMode_ZLNK_InsertFadeCommandsWithTransport",
    "Action_EditMode_ZLNK_InsertFlashCommands", "Action_EditMode_ZLNK_InsertSlideTransportCommands",
    "Action_EditMode_ZLNK_InsertShutterCommands", "Action_EditMode_ZLNK_InsertStandbyCommands",
    "Action_EditMode_ZLNK_InsertRelaisCommands", "Action_EditMode_ZLNK_InsertRS232commands",
    "Action_EditMode_ZLNK_InsertIRcommands", "Action_Commands_DMX512track", "Action_EditMode_DMX_InsertFadeCommands",
    "Action_Commands_lumaGRIDtrack", "Action_EditMode_lumaGRID_InsertSingleCommand",
    "Action_EditMode_lumaGRID_InsertGroupOfCommands", "Action_EditMode_lumaGRID_InsertCompleteStatusOfCommands",
    "Action_Edit_Commands_Select", "Action_Edit_Commands_Select_DoLastSelect", "Action_Commands_Select_None",
    "Action_Commands_Select_All", "Action_Commands_Select_WithinMouseRectangle", "Action_Commands_Select_RightOfLocator",
    "Action_Commands_Select_AllWithinMarkedArea", "Action_Edit_Toolfunctions", "Action_Modes_EditparametersMode",
    "Action_EditParametersMode_XYZRedGreenBlue", "Action_EditParametersMode_XRed", "Action_EditParametersMode_YGreen",
    "Action_EditParametersMode_ZBlue", "Action_EditParametersMode_WAlpha", "Action_Modes_Grid",
    "Action_Modes_Grid_Off", "Action_Modes_Grid_ShowOnly", "Action_Modes_Grid_ON",
    "Action_Modes_InsertValuesMode_Default", "Action_Modes_InsertValuesMode_Actual",
    "Action_Modes_InsertValuesMode_PrevCommand", "Action_Tracks_Select", "Action_Tracks_Select_DoLastSelect",
    "Action_Tracks_Select_All", "Action_Tracks_Select_None", "Action_Tracks_Configure", "Action_Tracks_Area",
    "Action_Tracks_Area_DoLastArea", "Action_Area_CreateWithTheMouse", "Action_Area_OverSelectedCommands",
    "Action_Area_EntireProject", "Action_Area_StartTo0", "Action_Area_EndToEndOfProject",
    "Action_Area_StartToLocator", "Action_Area_EndToLocator"};

// Accepts null, so a lookup that finds no action simply has no effect. The comparison means that
// the refresh, which comes round about five times a second, only touches an action whose state
// really changes.
void Enable(QAction* action, bool enabled) {
  if (action && action->isEnabled() != enabled) action->setEnabled(enabled);
}

// The menu's own entry and the main-menu button that opens it.
void EnableMenu(QMenu* menu, bool enabled) {
  if (menu && menu->menuAction()->isEnabled() != enabled) menu->menuAction()->setEnabled(enabled);
}

}  // namespace

// What one refresh knows of the active project.
struct TFormMehrspurEditor::TRefreshState {
  // The defaults describe the state without a project: ReadRefreshState returns them untouched
  // when none is open. The pointers are read afresh for each refresh and are not meant to outlive
  // it.
  TMehrSpurControl* Control = nullptr;
  TMehrSpurProjekt* Project = nullptr;
  TCommandListmanager* Store = nullptr;
  bool ProjectOpen = false;
  bool Editable = false;  // open and not locked
  // Also set for a locked project, unlike the selection, undo and clipboard flags below, which
  // then stay false.
  bool AreaMarked = false;
  bool HasSelection = false;
  bool SelectionHasMixedGroups = false;
  bool SelectionCanUngroup = false;
  bool CanUndo = false;
  bool CanRedo = false;
  bool CanCopy = false;
  bool CanPaste = false;
};

// Runs in three tiers: the base class on each call that gets past the guard, the display work at
// most every 200 ms, and inside that the toolbar layout every 1000 ms and the indicator check
// every 5000 ms. The state is read once per pass, so that all the steps work from the same picture
// of the project.
void TFormMehrspurEditor::IdleUpdate(QObject* sender, uint32_t nowMs) {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  // The flag keeps a refresh from starting inside another one, for instance when a step below ends
  // up processing events that lead back here.
  if (ProgramClosing.load() || !engine || refreshRunning_) return;
  refreshRunning_ = true;
  // Clears the flag on each way out, including the early return of the 200 ms check; a flag left
  // set would stop the refresh for good.
  TAtExit clear{[this] { refreshRunning_ = false; }};

  TFormMOX::IdleUpdate(sender, nowMs);
  // The unsigned difference stays right when the tick counter wraps: with a last tick of
  // 4294967200 and a current one of 104 it gives 200, and the refresh runs.
  if (static_cast<uint32_t>(nowMs - FLastRefresh200Tick) < 200) return;
  FLastRefresh200Tick = nowMs;

  if (ProgressDialog) ProgressDialog->HideIfUnused();
  ResetHotSpeedButtons();

  // A hidden window skips the display work, but the device scan at the end is still given its
  // turn.
  if (isVisible()) {
    const TRefreshState state = ReadRefreshState();
    if (static_cast<uint32_t>(nowMs - FLastRefresh1000Tick) >= 1000) {
      FLastRefresh1000Tick = nowMs;
      // Comes before RefreshEditModeChecks, so a toolbar width requested there is applied in the
      // next one-second round and not in this one.
      RefreshToolbarLayout();
    }
    UpdatePlaybackVolumeDisplay();
    UpdateSpeedDisplay();
    if (static_cast<uint32_t>(nowMs - FLastRefresh5000Tick) >= 5000) {
      FLastRefresh5000Tick = nowMs;
      RefreshIndicatorVisibility();
    }
    // Must come before RefreshGridAction, which does nothing while the grid action is disabled and
    // so relies on the enabled states set here.
    RefreshProjectControls(*engine, state);
    RefreshGridPanel(*engine, state);
    RefreshFineStepPanels(*engine, state);
    IsSingleModeActive();
    RefreshUndoHints(state);
    RefreshGroupAction(state);
    RefreshEditModeChecks(state);
    RefreshGridAction(*engine);
    RefreshInsertValuesMode();
    RefreshModeToggles(state);
    RefreshWindowsMenuChecks();
    UpdateInformationsCombo();
  }
  RefreshZLNKAutoScan(nowMs);
}

// For callers that cannot wait for the next 200 ms tick: brings the enabled and checked states of
// the project controls up to date at once, without touching the panels, hints or tick counters.
// Called from within a running refresh it does nothing.
void TFormMehrspurEditor::RefreshActionStatesNow() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (ProgramClosing.load() || !engine || refreshRunning_) return;
  RefreshProjectControls(*engine, ReadRefreshState());
}

// Fills the snapshot in stages and stops at the first one that does not apply: nothing without a
// project; mode, area, project and store for a locked one; selection, undo and clipboard only for
// an editable one.
TFormMehrspurEditor::TRefreshState TFormMehrspurEditor::ReadRefreshState() {
  TRefreshState s;
  s.ProjectOpen = GetActiveMehrSpurControl(s.Control);
  if (!s.ProjectOpen) return s;
  s.Editable = s.Control->GetEditMode() != EditModeLocked;
  // Start and stop are compared for inequality only, so equal values mean that nothing is marked.
  s.AreaMarked = s.Control->GetAreaStart() != s.Control->GetAreaStop();
  s.Project = ProjectOf(s.Control);
  s.Store = s.Control->Store();
  // Project and Store are already set at this point, so the undo and group hints are still
  // maintained for a locked project, while all the flags that permit editing stay false.
  if (!s.Editable) return s;
  if (s.Store) {
    s.HasSelection = s.Store->SelectedCount() > 0;
    s.SelectionHasMixedGroups = s.Store->SelectionHasMixedGroups();
    s.SelectionCanUngroup = s.Store->CanUngroupSelection();
  }
  if (s.Project) {
    s.CanUndo = s.Project->UndoManager().CanUndo();
    s.CanRedo = s.Project->UndoManager().CanRedo();
    // The clipboard belongs to the global project file manager; without one, copy and paste both
    // stay disabled.
    if (GlobalMehrspurProjektDateiManager) {
      s.CanCopy = GlobalMehrspurProjektDateiManager->CanCopy(s.Project);
      s.CanPaste = GlobalMehrspurProjektDateiManager->CanPaste(s.Project);
    }
  }
  return s;
}

// The enabled rules, the lock and clipboard actions, the tools lock and the transport.
void TFormMehrspurEditor::RefreshProjectControls(TGlobalMediaManager& engine, const TRefreshState& s) {
  // The name lists are handled first; what follows are the controls whose condition does not fit
  // one of those lists.
  RefreshActionStates(s.ProjectOpen, s.Editable, s.AreaMarked);
  // Unlock can be clicked only in an open, locked project and is shown checked while editing is
  // possible. Without a project, Unlock is disabled and unchecked, and the two lock actions are
  // disabled but checked, because Editable is false.
  if (QAction* unlock = Action("Action_EditMode_UnLock")) {
    Enable(unlock, s.ProjectOpen && !s.Editable);
    unlock->setChecked(s.Editable);
  }
  for (const char* name : {"Action_EditMode_Lock", "Action_EditMode_LockChangingPassword"}) {
    Enable(Action(name), s.Editable);
    Action(name)->setChecked(!s.Editable);
  }
  Enable(Action("Action_Edit_Undo"), s.CanUndo);
  Enable(Action("Action_Edit_Redo"), s.CanRedo);
  // Cut and delete share the condition of copy; CanCopy is only ever true for an editable project,
  // so none of them can be reached while it is locked.
  for (const char* name : {"Action_Edit_Cut", "Action_Edit_Copy", "Action_Edit_Copy_Alt", "Action_Edit_Copy_AltCtrl",
                           "Action_Edit_Delete"})
    Enable(Action(name), s.CanCopy);
  Enable(Action("Action_Edit_Paste"), s.CanPaste);
  for (const char* name :
       {"Action_Edit_SaveAsMacro", "Action_EditMode_Function_StretchSelectedCommands", "Action_View_Zoom_Selected"})
    Enable(Action(name), s.HasSelection);
  // Depends on the clipboard file alone, so the clipboard can be cleared without an open project.
  Enable(Action("Action_Project_Clearclipboard"),
         GlobalMehrspurProjektDateiManager && GlobalMehrspurProjektDateiManager->ClipboardFileExists());
  Action("Action_Global_Tools_Lock")->setChecked(ToolsWindowsLocked.load());
  Action("Action_Global_Tools_UnLock")->setChecked(!ToolsWindowsLocked.load());
  // Reads the check marks set just above, so the order matters. The state in force is checked and
  // disabled, which leaves only the opposite action to click.
  Enable(Action("Action_Global_Tools_Lock"), !Action("Action_Global_Tools_Lock")->isChecked());
  Enable(Action("Action_Global_Tools_UnLock"), !Action("Action_Global_Tools_UnLock")->isChecked());

  // The engine is the source of these marks, not the click: a start, pause or stop that came from
  // elsewhere shows up here on the next refresh.
  const uint8_t transport = engine.TransportState();
  Action("Action_Playback_Start")->setChecked(transport == TransportPlay);
  Action("Action_Playback_Pause")->setChecked(transport == TransportPause);
  Action("Action_Playback_Stop")->setChecked(transport == TransportStop);
  if (QAction* toggle = Action("Action_Playback_Continue_Toggle")) {
    IControlManager* controlManager = engine.ControlManager();
    const bool flag = controlManager && controlManager->GetIgnoreNextJumpPoint();
    // A negative number in the action's data forces the hint to be written even if the check mark
    // already agrees; setting it to 0 marks the hint as current. Otherwise the tooltip is only
    // exchanged when the flag flips.
    if (toggle->isChecked() != flag || toggle->data().toInt() < 0) {
      toggle->setData(0);
      toggle->setChecked(flag);
      toggle->setToolTip(Action(flag ? "Action_Playback_Continue_ON" : "Action_Playback_Continue_OFF")->toolTip());
    }
  }
}

void TFormMehrspurEditor::RefreshGridPanel(TGlobalMediaManager& engine, const TRefreshState& s) {
  // The panel shows for both grid modes, show only and on. It depends on an open project and not
  // on the lock.
  const bool gridShown = s.ProjectOpen && !Action("Action_Modes_Grid_Off")->isChecked();
  Panel_Unten_Grid->setVisible(gridShown);
  Panel_Unten_Grid->setEnabled(gridShown);
  if (!gridShown) return;
  // The text colour tells the two visible modes apart: yellow when the grid is only drawn, green
  // when positions also snap to it.
  const QColor text = Action("Action_Modes_Grid_ShowOnly")->isChecked() ? Qt::yellow : Qt::green;
  for (QWidget* edit : {static_cast<QWidget*>(MouseUpDownEdit_Grid_Offset),
                        static_cast<QWidget*>(MouseUpDownEdit_Grid_Length)}) {
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, text);
    edit->setPalette(palette);
  }
  bool changed = false;
  // Comparing with the last value shown leaves the field alone while nothing changes.
  // UpdateAllDisplays resets the remembered value to have the text rewritten in a new time format.
  if (engine.ProjectBlock.Grid_Offset != gridOffsetShown_) {
    gridOffsetShown_ = engine.ProjectBlock.Grid_Offset;
    MouseUpDownEdit_Grid_Offset->SetText(QString::fromStdString(TGlobalMediaManager::TimeToStr(gridOffsetShown_)));
    changed = true;
  }
  if (engine.ProjectBlock.Grid_Length != FShownGridLength) {
    FShownGridLength = engine.ProjectBlock.Grid_Length;
    MouseUpDownEdit_Grid_Length->SetText(QString::fromStdString(TGlobalMediaManager::TimeFloatToStr(FShownGridLength)));
    changed = true;
  }
  // Both fields are fitted again when either of them changed.
  if (changed) {
    FitControlWidthToTextWidth(MouseUpDownEdit_Grid_Offset);
    FitControlWidthToTextWidth(MouseUpDownEdit_Grid_Length);
  }
}

// The X-fine and Y-fine panels.
void TFormMehrspurEditor::RefreshFineStepPanels(TGlobalMediaManager& engine, const TRefreshState& s) {
  // The mode may stay switched on in a locked project, but the panel and its step actions
  // disappear until the project can be edited again.
  const bool xFine = Action("Action_Modes_SwapXFineMode")->isChecked() && s.Editable;
  Panel_XFine->setVisible(xFine);
  // The remembered value only moves on while the panel is shown, so a step length changed in the
  // meantime is written on the first refresh after the panel opens.
  if (xFine && engine.ProjectBlock.XFine_Length != FShownXFine) {
    FShownXFine = engine.ProjectBlock.XFine_Length;
    MouseUpDownEdit_XFine->SetText(QString::fromStdString(TGlobalMediaManager::TimeFloatToStr(FShownXFine)));
    FitControlWidthToTextWidth(MouseUpDownEdit_XFine);
  }
  for (const char* name : {"Action_Modes_XFine_Increment", "Action_Modes_XFine_Decrement", "Action_Modes_XFine_Reset"})
    Enable(Action(name), xFine);
  const bool yFine = Action("Action_Modes_SwapYFineMode")->isChecked() && s.Editable;
  Panel_YFine->setVisible(yFine);
  // After UpdateAllDisplays the remembered factor is infinity, which differs from any finite
  // factor and so forces a rewrite.
  if (yFine && engine.ProjectBlock.YFine_Multiplikator != FShownYFine) {
    FShownYFine = engine.ProjectBlock.YFine_Multiplikator;
    MouseUpDownEdit_YFine->SetText(QString::number(FShownYFine));
    FitControlWidthToTextWidth(MouseUpDownEdit_YFine);
    // The sub-track commands keep no Y-fine factor of their own: the label shows the
    // multiplier itself.
    Label_YFineDefault->setText("= " + QString::number(FShownYFine));
  }
  for (const char* name : {"Action_Modes_YFine_Increment", "Action_Modes_YFine_Decrement", "Action_Modes_YFine_Reset"})
    Enable(Action(name), yFine);
}

// The hints carry half the counts (a step is a before and an after).
void TFormMehrspurEditor::RefreshUndoHints(const TRefreshState& s) {
  // Without a project the hints and remembered counts stay as they were; the actions themselves
  // are disabled by then.
  if (!s.Project) return;
  const int32_t undo = s.Project->UndoManager().UndoCount();
  const int32_t redo = s.Project->UndoManager().RedoCount();
  if (undo != undoCountShown_) {
    undoCountShown_ = undo;
    // Integer division: 6 stored entries are shown as 3 steps, and an odd 7 also as 3.
    Action("Action_Edit_Undo")->setToolTip(QString("Undo the last editing\r\n%1 steps stored").arg(undo / 2));
  }
  if (redo != redoCountShown_) {
    redoCountShown_ = redo;
    Action("Action_Edit_Redo")->setToolTip(QString("Redo the last editing\r\n%1 steps stored").arg(redo / 2));
  }
}

// The action works as a switch. A selection with mixed groups offers grouping, enabled and
// unchecked; one that can be ungrouped shows as enabled and checked; anything else disables it.
// Mixed groups are tested first and win if both flags are set.
void TFormMehrspurEditor::RefreshGroupAction(const TRefreshState& s) {
  QAction* group = Action("Action_Edit_Group");
  if (s.SelectionHasMixedGroups) {
    Enable(group, true);
    group->setChecked(false);
  } else if (s.SelectionCanUngroup) {
    Enable(group, true);
    group->setChecked(true);
  } else {
    Enable(group, false);
    group->setChecked(false);
  }
  // Follows the state just given to the group action, so it has to stay after the branches above.
  Enable(Action("Action_Edit_TotalUngroup"), group->isEnabled());
  if (s.Store) s.Store->UpdateGroupActionHint();
}

void TFormMehrspurEditor::RefreshEditModeChecks(const TRefreshState& s) {
  // 255 stands in for the mode when no project is open. Both uses below test ProjectOpen as well,
  // so it is never taken for a real mode.
  const uint8_t mode = s.ProjectOpen ? static_cast<uint8_t>(s.Control->GetEditMode()) : 255;
  Action("Action_Modes_ActualEditMode")->setChecked(s.ProjectOpen && mode == EditModeLocked);
  // Text, icon and hint are rebuilt only when the mode differs from the one last shown;
  // UpdateEditModeAction records the new one.
  if (s.ProjectOpen && mode != editModeShown_) UpdateEditModeAction();
}

void TFormMehrspurEditor::RefreshGridAction(TGlobalMediaManager& engine) {
  QAction* gridAction = Action("Action_Modes_Grid");
  // A disabled action keeps its old hint and check mark; they catch up on the first refresh after
  // it is enabled.
  if (!gridAction->isEnabled()) return;
  const double sum = engine.ProjectBlock.Grid_Offset + engine.ProjectBlock.Grid_Length;
  if (sum != FShownGridSum) {
    FShownGridSum = sum;
    const QString key =
        Action("Action_ShortCut_Modes_Grid_SwapGridMode")->shortcut().toString(QKeySequence::NativeText);
    gridAction->setToolTip(
        "Grid  [" + key +
        "]\r\n = " + QString::fromStdString(TGlobalMediaManager::TimeFloatToStr(engine.ProjectBlock.Grid_Length)) +
        " (+ " + QString::fromStdString(TGlobalMediaManager::TimeToStr(engine.ProjectBlock.Grid_Offset)) +
        " offset)\r\nOFF: Hide grid\r\nShow only: Draw grid (if 'Zoom' is close enough)\r\nON: Show grid and "
        "always snap to it\r\n(Change GRID-values within the 2 windows at the bottom)");
  }
  // Checked for show only as well as for on: the mark says that a grid is visible, not that it
  // snaps.
  gridAction->setChecked(!Action("Action_Modes_Grid_Off")->isChecked());
}

void TFormMehrspurEditor::RefreshInsertValuesMode() {
  QAction* values = Action("Action_Modes_InsertValuesMode");
  // The action's data holds the mode last shown, so the rest runs only after a change.
  if (values->data().toInt() == FInsertValuesMode) return;
  const char* source = FInsertValuesMode == 1   ? "Action_Modes_InsertValuesMode_Actual"
                       : FInsertValuesMode == 2 ? "Action_Modes_InsertValuesMode_PrevCommand"
                                                : "Action_Modes_InsertValuesMode_Default";
  // A mode above 2 is shown as the default and put back to 0: a value of 5 selects the default
  // action, stores 0 and leaves the main action unchecked.
  if (FInsertValuesMode > 2) FInsertValuesMode = 0;
  QAction* chosen = Action(source);
  chosen->setChecked(true);
  values->setToolTip(chosen->toolTip());
  values->setData(FInsertValuesMode);
  values->setChecked(FInsertValuesMode != 0);
}

// The editor toggles, presenter mode and the edit-parameters mode.
void TFormMehrspurEditor::RefreshModeToggles(const TRefreshState& s) {
  // Only the enabled state follows the lock. The check marks are left alone, so a mode that was on
  // before locking is on again after unlocking.
  for (const char* name : {"Action_Modes_SingleMode", "Action_Modes_SwapSnapMode", "Action_Modes_SwapXFineMode",
                           "Action_Modes_SwapYFineMode"})
    Enable(Action(name), s.Editable);
  Action("Action_Mode_Presenter")->setChecked(FPresenterMode);
  RefreshZLNKStates();
  if (const int32_t parameters = GetFadeValuesPickerMode(); parameters != editParametersShown_) {
    static constexpr const char* kParameterModes[5] = {
        "Action_EditParametersMode_XYZRedGreenBlue", "Action_EditParametersMode_XRed",
        "Action_EditParametersMode_YGreen", "Action_EditParametersMode_ZBlue", "Action_EditParametersMode_WAlpha"};
    // Stores the value as read and clamps only the table index. A value of 7 therefore shows the
    // last entry once and is not handled again on each refresh.
    editParametersShown_ = parameters;
    QAction* chosen = Action(kParameterModes[std::clamp(parameters, 0, 4)]);
    chosen->setChecked(true);
    QAction* modeAction = Action("Action_Modes_EditparametersMode");
    modeAction->setIcon(chosen->icon());
    // Two hints in one: the shortcut action's own text first, then that of the chosen parameter
    // mode on the next line.
    modeAction->setToolTip(Action("Action_ShortCut_Modes_Toggle_EditparametersMode")->toolTip() + "\r\n" +
                           chosen->toolTip());
  }
}

// The device toggles show the bus and the mixer; the automatic standby shows its countdown.
void TFormMehrspurEditor::RefreshZLNKStates() {
  // Each of the three may be missing. Without a bus or a mixer the toggles that depend on it fall
  // back to unchecked.
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  IZLnkManager* bus = engine ? engine->ZLnkManager() : nullptr;
  IWaveMixer* mixer = engine ? engine->WaveMixer() : nullptr;
  const bool standby = bus && bus->GetGlobalStandby();
  Action("Action_Modes_ZLNK_StandBy")->setChecked(standby);
  // Needs both conditions: a slide position of 0 outside standby does not check it.
  Action("Action_Modes_ZLNK_StandbyZero")->setChecked(standby && bus->GetStandbySlidePosition() == 0);
  Action("Action_Modes_ZLNK_LBE")->setChecked(mixer && mixer->GetEncodeToLastBit());
  QAction* automatic = Action("Action_Modes_ZLNK_AutomaticStandby");
  const bool autoOn = bus && bus->GetAutoStandbyEnabled();
  // Catches the switch itself, and also restores a plain text after a countdown. While the standby
  // stays on, the text is kept current further down.
  if (automatic->isChecked() != autoOn) {
    automatic->setChecked(autoOn);
    automatic->setText(QString::fromStdString(bus ? bus->GetAutoStandbyText() : "Auto"));
  }
  if (!Label_Modes_ZLNK_AutomaticStandby) return;
  // Checked here implies that a bus exists, because the mark was just matched to autoOn, which is
  // false without one. That is what allows the use of bus without a test.
  if (automatic->isChecked()) {
    const QString text = QString::fromStdString(bus->GetAutoStandbyText());
    if (automatic->text() != text) automatic->setText(text);
    if (Label_Modes_ZLNK_AutomaticStandby->text() != text) Label_Modes_ZLNK_AutomaticStandby->setText(text);
  } else if (!Label_Modes_ZLNK_AutomaticStandby->text().isEmpty()) {
    Label_Modes_ZLNK_AutomaticStandby->clear();
  }
}

// At least every 5 s, one Z-LNK track's devices, only while nothing else wants the bus or
// the user; otherwise it tries again 5 s later.
void TFormMehrspurEditor::RefreshZLNKAutoScan(uint32_t nowMs) {
  // An interval of 0 switches the scan off. The unsigned difference also holds across a wrap of
  // the tick counter.
  if (FZLNKAutoScanInterval == 0 || static_cast<uint32_t>(nowMs - FLastZLNKAutoScanTick) < FZLNKAutoScanInterval)
    return;
  // Raised only once the wait is over, so a start value of 1000 makes the first attempt due after
  // one second, while later intervals are at least 5000.
  FZLNKAutoScanInterval = std::max<uint32_t>(FZLNKAutoScanInterval, 5000);
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  IZLnkManager* bus = engine ? engine->ZLnkManager() : nullptr;
  TMehrSpurControl* control = ActiveMehrSpurControl();
  // A scan needs a stopped transport, no standby, no busy port, this window in front, and a
  // timeline that is neither being used with the mouse nor in a mode of 2 or above. The test of
  // bus comes first because it also guarantees engine for the calls behind it.
  const bool idle = bus && engine->TransportState() == TransportStop && !bus->GetGlobalStandby() &&
                    QApplication::activeWindow() == this && control && control->GetMouseAction() == MouseActionIdle &&
                    control->GetEditMode() < 2 && !bus->AnyPortBusy();
  if (!idle) {
    // Moves the reference forward instead of restarting the full wait. With an interval of 30000
    // and a last tick of 10000, a failed attempt at 40000 sets 15000, so the next one is due at
    // 45000.
    FLastZLNKAutoScanTick += 5000;
    return;
  }
  ScanNextZLNKTrackDevice(true);
  FLastZLNKAutoScanTick = nowMs;
}

// Turns the name lists into action pointers, so that the frequent refresh needs no lookup by name.
// It has to run before RefreshActionStates can have any effect on those lists, and again if one of
// the actions is ever replaced, because the vectors hold plain pointers. Names without an action
// are left out.
void TFormMehrspurEditor::ResolveEnabledRules() {
  const auto resolve = [this](const auto& names, std::vector<QAction*>& actions) {
    actions.clear();
    for (const char* name : names)
      if (QAction* action = Action(name)) actions.push_back(action);
  };
  resolve(kAlwaysEnabled, alwaysEnabled_);
  resolve(kProjectEnabled, projectEnabled_);
  resolve(kAreaEnabled, areaEnabled_);
  resolve(kEditEnabled, editEnabled_);
}

// Applies the four resolved lists and the main menus. The three flags come from the caller, and
// the only other inputs are the start-up flag and the project history.
void TFormMehrspurEditor::RefreshActionStates(bool projectOpen, bool editable, bool area) {
  for (QAction* action : alwaysEnabled_) Enable(action, true);
  for (const char* top : {"MI_Main_Project", "MI_Main_Windows", "MI_Main_Help"}) EnableMenu(Menu(top), true);
  // Opening a project, directly or from the history, stays blocked until the program has finished
  // starting.
  const bool started = ProgramStarted.load();
  Enable(Action("Action_Project_Openproject"), started);
  Enable(Action("Action_Project_ProjectHistory"), started && !FProjectHistory.empty());
  if (QMenu* history = Menu("MI_Project_ProjectHistory")) EnableMenu(history, started && !FProjectHistory.empty());
  // The "no project" page shows exactly while no project is open.
  const int placeholder = PageControl_Dateien->indexOf(TabSheet_NoProjectLoaded);
  // Equality means the tab is in the wrong state: visible with a project open, or hidden with
  // none. Only then is it switched. An index of -1, when the page is not in the tab widget, is
  // skipped.
  if (placeholder >= 0 && PageControl_Dateien->isTabVisible(placeholder) == projectOpen)
    PageControl_Dateien->setTabVisible(placeholder, !projectOpen);
  for (QWidget* display : std::initializer_list<QWidget*>{MouseUpDownEdit_ZeitAnzeige, Edit_Anzeige_AreaStart,
                                                          Edit_Anzeige_AreaEnd})
    if (display->isEnabled() != projectOpen) display->setEnabled(projectOpen);
  for (QAction* action : projectEnabled_) Enable(action, projectOpen);
  for (const char* top : {"MI_Main_Playback", "MI_Main_Tracks"}) EnableMenu(Menu(top), projectOpen);
  for (QAction* action : areaEnabled_) Enable(action, area);
  // Has to follow the project list, because an action in both lists takes the state set last. In
  // an open but locked project, the insert-values action thus ends up disabled.
  for (QAction* action : editEnabled_) Enable(action, editable);
  for (const char* top : {"MI_Main_Edit", "MI_Main_Modes", "MI_Modes_Grid", "MI_Modes_InsertValuesMode",
                          "MI_Modes_EditparametersMode"})
    EnableMenu(Menu(top), editable);
  if (ToolButton_Modes_OnPaste_CheckConnections->isEnabled() != editable)
    ToolButton_Modes_OnPaste_CheckConnections->setEnabled(editable);
}

void TFormMehrspurEditor::RefreshToolbarLayout() {
  const int clientWidth = width();
  for (QToolBar* toolbar : toolbars_) {
    if (!toolbar->isVisible()) continue;
    // A Tag of -1 is a request for a new width limit, as left by UpdateEditModeAction when its
    // text changes. It is reset to 0 so that each request is served once; a hidden toolbar keeps
    // its request until it is visible.
    if (toolbar->property("Tag").toInt() == -1) {
      toolbar->setProperty("Tag", 0);
      // The toolbar may reach to 3 pixels before the window edge but keeps at least 20. In a
      // window 1000 wide, a left edge at 700 allows 297, and one at 990 allows 20.
      toolbar->setMaximumWidth(std::max(20, clientWidth - controlBar_->BandLeft(toolbar) - 3));
    }
  }
  // The bands are arranged first, because the right and bottom extents read next depend on their
  // positions.
  controlBar_->Relayout();
  const int barWidth = std::max(controlBar_->BandsRight() + 2, scrollBox_->viewport()->width());
  const int barHeight = std::max(controlBar_->BandsBottom() + 2, TMehrspurEditorControlBar::kRowHeight + 2);
  // Any change of width counts, but a height that is off by up to 2 pixels is tolerated: 60
  // against 62 stays, 60 against 63 resizes.
  if (controlBar_->width() != barWidth || std::abs(controlBar_->height() - barHeight) > 2) {
    controlBar_->resize(barWidth, barHeight);
    // Twelve more pixels of height are added when the bar is wider than the viewport and has to
    // scroll sideways.
    scrollBox_->setFixedHeight(barHeight + (barWidth > scrollBox_->viewport()->width() ? 12 : 0));
    PaintControlBarGradient(false, barHeight);
  }
  // The time display is sized to its text.
  const QString text = MouseUpDownEdit_ZeitAnzeige->text();
  // Compares the length and not the text. The digits change constantly during playback, and
  // fitting them each time would make the toolbar jitter; going from 9:59 to 10:00 adds a
  // character and triggers a new fit.
  if (text.size() != FTimeDisplayTextLength) {
    FTimeDisplayTextLength = static_cast<int32_t>(text.size());
    const int w = QFontMetrics(MouseUpDownEdit_ZeitAnzeige->font()).horizontalAdvance(" " + text) + 8;
    MouseUpDownEdit_ZeitAnzeige->setFixedWidth(w + 2);
    Panel_ZeitAnzeige->setFixedWidth(w + 4);
    // Each enclosing level gets 2 pixels more: with w at 100 the field is 102 wide, its panel 104,
    // and the band 106 plus the grabber.
    controlBar_->SetBandWidth(Toolbar("ToolBar_TimeDisplay"), w + 6 + TMehrspurEditorControlBar::kGrabberWidth);
  }
}

void TFormMehrspurEditor::RefreshIndicatorVisibility() {
  QToolBar* sysInfos = Toolbar("ToolBar_SysInfos");
  if (!sysInfos || !sysInfos->isVisible() || !FInformatorFPS) return;
  const bool screen = MehrspurEditorPeers().ScreenEnabled();
  // Acts only on a change, so the toolbar is not laid out again every five seconds. The toolbar is
  // known to be visible here, so isVisible reflects the indicator's own state.
  if (!screen && FInformatorFPS->isVisible()) {
    FInformatorFPS->hide();
    ToolBar_SysInfosResize();
  } else if (screen && FInformatorFPS->isHidden()) {
    FInformatorFPS->show();
    ToolBar_SysInfosResize();
  }
}

void TFormMehrspurEditor::RefreshWindowsMenuChecks() {
  QMenu* windows = Menu("MI_Main_Windows");
  if (!windows) return;
  for (QAction* item : windows->actions()) {
    // Window entries carry their window as an object pointer in the action's data. Entries without
    // a widget there, or without a submenu, are passed over.
    auto* window = item->data().value<QObject*>();
    auto* form = qobject_cast<QWidget*>(window);
    if (!form || !item->menu()) continue;
    item->setCheckable(true);
    item->setChecked(form->isVisible());
    for (QAction* child : item->menu()->actions()) {
      const QString kind = child->property("WindowsMenuKind").toString();
      // Only entries that have a kind can show a check mark; others in the same submenu stay plain
      // commands.
      child->setCheckable(!kind.isEmpty());
      if (kind == "show") child->setChecked(form->isVisible());
      if (kind == "hide") child->setChecked(!form->isVisible());
      // A docked form is embedded in another widget, so isWindow is false for it; an undocked one
      // is a top-level window.
      if (kind == "dock") child->setChecked(!form->isWindow());
      if (kind == "undock") child->setChecked(form->isWindow());
    }
  }
}

// ---- Display routines ----

void TFormMehrspurEditor::UpdateTimeDisplay() {
  TMehrSpurControl* control = nullptr;
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  // While the field has the keyboard focus it is left alone, so the running position does not
  // overwrite what the user is typing.
  if (!isVisible() || !engine || !GetActiveMehrSpurControl(control) || MouseUpDownEdit_ZeitAnzeige->hasFocus()) return;
  MouseUpDownEdit_ZeitAnzeige->SetText(QString::fromStdString(TGlobalMediaManager::TimeToStr(engine->GetPosition())));
}

void TFormMehrspurEditor::UpdateAreaDisplays() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control)) return;
  const int64_t start = control->GetAreaStart();
  const int64_t stop = control->GetAreaStop();
  const QString length = "\r\nArea-Length: " + QString::fromStdString(TGlobalMediaManager::TimeToStr(stop - start));
  // Focus holds back only the text and its width; the hint with the area length is refreshed in
  // any case.
  if (!Edit_Anzeige_AreaStart->hasFocus()) {
    Edit_Anzeige_AreaStart->SetText(QString::fromStdString(" " + TGlobalMediaManager::TimeToStr(start) + " "));
    FitControlWidthToTextWidth(Edit_Anzeige_AreaStart);
  }
  Edit_Anzeige_AreaStart->setToolTip(QString::fromStdString(FAreaStartHint) + length);
  if (!Edit_Anzeige_AreaEnd->hasFocus()) {
    Edit_Anzeige_AreaEnd->SetText(QString::fromStdString(" " + TGlobalMediaManager::TimeToStr(stop) + " "));
    FitControlWidthToTextWidth(Edit_Anzeige_AreaEnd);
  }
  Edit_Anzeige_AreaEnd->setToolTip(QString::fromStdString(FAreaEndHint) + length);
  // Placed by hand, and only after both widths are final. With a start field 80 wide the end field
  // begins at 81, and if that is 90 wide the panel becomes 171.
  Edit_Anzeige_AreaStart->move(0, 0);
  Edit_Anzeige_AreaEnd->move(Edit_Anzeige_AreaStart->width() + 1, 0);
  const int wanted = Edit_Anzeige_AreaEnd->x() + Edit_Anzeige_AreaEnd->width();
  if (Panel_LocatorAndAreaInfo->width() != wanted) Panel_LocatorAndAreaInfo->setFixedWidth(wanted);
}

// With rebuildHints set, this also serves a change of the time format: the hints name the new
// format and the remembered values are voided. In a hidden window nothing happens, the hints
// included.
void TFormMehrspurEditor::UpdateAllDisplays(bool rebuildHints) {
  if (!isVisible()) return;
  if (rebuildHints) {
    static constexpr const char* kFormatNames[3] = {"samples", "hours:minutes:seconds.milliseconds", "milliseconds"};
    // A format number beyond the table is treated as 2, the last entry.
    const std::string t = std::string(kFormatNames[std::min<uint8_t>(TimeFormat.load(), 2)]) +
                          " (Doubleclick to change format)\r\n(Place mouse over any digit and move it up/down to "
                          "change the value)";
    const std::string a = t + "\r\n(Hold down SHIFT to move the entire area)";
    MouseUpDownEdit_ZeitAnzeige->setToolTip(QString::fromStdString("Locatorposition in " + t));
    FAreaStartHint = "Start of marked area in " + a;
    FAreaEndHint = "End of marked area in " + a;
    MouseUpDownEdit_Grid_Offset->setToolTip(QString::fromStdString("GRID offset (base-position) in " + t));
    MouseUpDownEdit_Grid_Length->setToolTip(QString::fromStdString("GRID distance in " + t));
    // These values make the comparisons in RefreshGridPanel and RefreshFineStepPanels fail, so the
    // next refresh with the panels shown writes their texts anew.
    gridOffsetShown_ = -1;
    FShownGridLength = -1;
    FShownXFine = -1;
    FShownYFine = std::numeric_limits<double>::infinity();
  }
  // Comes after the hints are built, because UpdateAreaDisplays composes its tooltips from
  // FAreaStartHint and FAreaEndHint.
  UpdateAreaDisplays();
  UpdateTimeDisplay();
}

void TFormMehrspurEditor::UpdateEditModeAction() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control)) return;
  // Limits the upper end to the last table entry, since the mode is used as an index below.
  const uint8_t mode = static_cast<uint8_t>(std::min<int32_t>(control->GetEditMode(), EditModeCount - 1));
  editModeShown_ = mode;
  QAction* action = Action("Action_Modes_ActualEditMode");
  action->setText(EditModeTable[mode].Description);
  // A mode without a source action in the table keeps the icon already shown.
  if (const char* source = EditModeTable[size_t(mode)].Action) {
    if (QAction* s = Action(source)) action->setIcon(s->icon());
  }
  // The new text may need a different width; RefreshToolbarLayout picks this request up in its
  // next round.
  if (QToolBar* toolbar = Toolbar("ToolBar_ActualEditMode")) toolbar->setProperty("Tag", -1);
  const QString key = action->shortcut().toString(QKeySequence::NativeText);
  // The action switches between normal editing and the mode used last. Any other mode is
  // remembered in FLastEditMode, and after a return to editing the hint names it as the one a
  // click brings back.
  if (mode == EditModeEditing) {
    const char* last = EditModeTable[std::min<int32_t>(FLastEditMode, EditModeCount - 1)].Description;
    action->setToolTip(QString("Actual edit-mode:") + EditModeTable[EditModeEditing].Description +
                       "\r\nClick to activate " + last + " [" + key + "]");
  } else {
    FLastEditMode = mode;
    action->setToolTip(QString("Actual edit-mode:") + EditModeTable[mode].Description +
                       "\r\nClick to activate Unlocked/Normal mode [" + key + "]");
  }
}

void TFormMehrspurEditor::UpdateInformationsCombo() {
  if (!isVisible() || !ComboBox_Informations->isVisible()) return;
  // While the list is open and the cursor is not over the box itself, the user is probably
  // choosing an entry, so texts and selection are left alone.
  if (ComboBox_Informations->view()->isVisible() &&
      !ComboBox_Informations->rect().contains(ComboBox_Informations->mapFromGlobal(CurrentCursorPos())))
    return;
  // One line per output that reports a state: the outputs the engine has.
  const std::array<std::string, 3> lines = {"Wavemixer: ", "Z-LNK-output: ", "DMX-output: "};
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  const std::array<bool, 3> present = {engine && engine->WaveMixer(), engine && engine->ZLnkManager(),
                                       engine && engine->DMXManager()};
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!present[i]) continue;
    // A negative row means the output has no line yet; it gets the next free one when first
    // present. In an empty box, with only the mixer and DMX there, these take rows 0 and 1, and a
    // Z-LNK output that appears later takes row 2.
    if (informationsRows_[i] < 0) {
      informationsRows_[i] = ComboBox_Informations->count();
      ComboBox_Informations->addItem(QString());
    }
    // The check of present above guarantees that engine and the output used here exist.
    const std::string state = i == 0   ? engine->WaveMixer()->GetStatisticsText()
                              : i == 1 ? engine->ZLnkManager()->FormatSchedulerStatistics()
                                       : engine->DMXManager()->FormatStatistics();
    ComboBox_Informations->setItemText(informationsRows_[i], QString::fromStdString(lines[i] + state));
  }
  // Puts the user's choice back on each pass, since Qt may select an entry by itself when the
  // first one is added. Without a valid choice the box shows no entry.
  if (informationsLastChoice_ >= 0 && informationsLastChoice_ < ComboBox_Informations->count())
    ComboBox_Informations->setCurrentIndex(informationsLastChoice_);
  else
    ComboBox_Informations->setCurrentIndex(-1);
}

void TFormMehrspurEditor::SetStatusBarText(const std::string& text) {
  if (statusText_) statusText_->SetStatusBarText(text);
}

void TFormMehrspurEditor::FitControlWidthToTextWidth(QWidget* control) {
  auto* edit = qobject_cast<QLineEdit*>(control);
  if (!edit) return;
  // Covers the frame around the text, with a minimum of 8 pixels: a text 60 wide with a frame of 4
  // gives 68.
  const int border = edit->width() - edit->contentsRect().width();
  const int width = QFontMetrics(font()).horizontalAdvance(edit->text() + " ") + std::max(border, 8);
  // In a laid-out panel the layout keeps the width; in a hand-placed one the control does.
  if (edit->parentWidget() && edit->parentWidget()->layout())
    edit->setFixedWidth(width);
  else
    edit->resize(width, edit->height());
}

void TFormMehrspurEditor::Panel_LocatorAndAreaInfoResize() {
  std::vector<QWidget*> children;
  for (QObject* child : Panel_LocatorAndAreaInfo->children())
    if (auto* w = qobject_cast<QWidget*>(child)) children.push_back(w);
  // Yields pairs of left edge and width, matched by index to the child widgets; the loop below
  // relies on at least one pair for each child.
  const auto layout = InfoPanelLayout(Panel_LocatorAndAreaInfo->contentsRect().width(),
                                      static_cast<int32_t>(children.size()));
  for (size_t i = 0; i < children.size(); ++i)
    children[i]->setGeometry(layout[i].first, 0, layout[i].second, Panel_LocatorAndAreaInfo->height());
}
