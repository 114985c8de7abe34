// The main window's actions with their captions and keys, its main menu (reached through
// the toolbar "Mainmenu") and its twenty toolbars. Actions whose subsystem is not installed
// (a test's window) exist but stay out of the menus, the toolbars and the window's keys.
#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <string_view>

#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrspurEditor_Peers.h"
#include "editor/ToolBar_Configurator_DLG.h"
#include "ui/PhysicalKeys.h"
#include "editor/MehrspurEditor_AtExit.h"
#include "editor/MehrspurEditor_ControlBar.h"
#include "foundation/Globale_ProgramState.h"
#include "ui/KEL_Components.h"
#include "ui/SchiebeRegler_Component.h"

namespace {

// One row of the action table. Both members point at string literals, which live as long as the
// program, so the table copies nothing and the struct owns nothing. BuildActions is the reader: it
// turns each row into one QAction.
struct TActionCaption {
  // The key under which AddAction files the action and by which Action, the menus, the toolbars,
  // the shortcuts and the handlers find it again. The match is exact, case included:
  // "Action_View_Scroll_ScrolltoAreaEnd" has a small "to" where its sibling
  // "Action_View_Scroll_ScrollToAreaStart" has a capital one, and the lookups must spell each as
  // it stands here. IsActionAvailable also searches inside this text, so renaming an action can
  // change whether it is offered.
  const char* Name;
  // The text AddAction gives the action both as its label and as its first tooltip. In a label an
  // "&" marks the letter after it as the mnemonic, so "Sn&ap mode" underlines the "a". Two actions
  // may share a caption: "User 1" names both a save entry and a restore entry, and only Name tells
  // them apart.
  const char* Caption;
};

// Every action of the window, by name, with its caption.
const TActionCaption kActions[] = {
    {"Action_AboutMeridon2", "About..."},
    {"Action_Area_CreateWithTheMouse", "Create with the mouse"},
    {"Action_Area_EndToEndOfProject", "End to end-of-project"},
    {"Action_Area_EndToLocator", "End to locator"},
    {"Action_Area_EntireProject", "Entire project"},
    {"Action_Area_OverSelectedCommands", "Over selected commands"},
    {"Action_Area_Remove", "Remove"},
    {"Action_Area_StartTo0", "Start to 0"},
    {"Action_Area_StartToLocator", "Start to locator"},
    {"Action_Call_Help", "Help..."},
    {"Action_CloseProject", "Close project"},
    {"Action_Commands_Controltrack", "Control-track"},
    {"Action_Commands_DMX512track", "DMX512-track"},
    {"Action_Commands_Select_All", "All"},
    {"Action_Commands_Select_AllWithinMarkedArea", "All within marked area"},
    {"Action_Commands_Select_None", "None / Unselect selected"},
    {"Action_Commands_Select_RightOfLocator", "Right of locator"},
    {"Action_Commands_Select_WithinMouseRectangle", "Mouse-rectangle"},
    {"Action_Commands_WaveTrack", "Wave-track"},
    {"Action_Commands_ZLNKtrack", "Z-LNK-track"},
    {"Action_Commands_lumaGRIDtrack", "lumaGRID-track"},
    {"Action_DEC_RasterEventAtRelativePositionFactor", "Raster event: earlier"},
    {"Action_EditMode_DMX_InsertFadeCommands", "Insert fade commands"},
    {"Action_EditMode_Function_CheckFiltergraphs", "Scan used codecs of all (selected) commands"},
    {"Action_EditMode_Function_StretchSelectedCommands", "Stretch selected commands..."},
    {"Action_EditMode_InsertControlCommands", "Insert control commands"},
    {"Action_EditMode_Lock", "Lock: Playback only"},
    {"Action_EditMode_LockChangingPassword", "Lock and change project password..."},
    {"Action_EditMode_UnLock", "Unlock: Editing and playback"},
    {"Action_EditMode_Wave_InsertSample", "Insert sample..."},
    {"Action_EditMode_Wave_InsertVolumePoints", "Insert volume-points"},
    {"Action_EditMode_ZLNK_InsertFadeCommands", "Insert fade commands"},
    {"Action_EditMode_ZLNK_InsertFadeCommandsWithTransport", "Insert fade commands with slide-transport"},
    {"Action_EditMode_ZLNK_InsertFlashCommands", "Insert flash commands"},
    {"Action_EditMode_ZLNK_InsertIRcommands", "Insert IR commands"},
    {"Action_EditMode_ZLNK_InsertRS232commands", "Insert RS232 / MIDI commands"},
    {"Action_EditMode_ZLNK_InsertRelaisCommands", "Insert relais commands"},
    {"Action_EditMode_ZLNK_InsertShutterCommands", "Insert shutter commands"},
    {"Action_EditMode_ZLNK_InsertSlideTransportCommands", "Insert slide-transport commands"},
    {"Action_EditMode_ZLNK_InsertStandbyCommands", "Insert standby commands"},
    {"Action_EditMode_lumaGRID_InsertCompleteStatusOfCommands", "Insert complete status of commands"},
    {"Action_EditMode_lumaGRID_InsertGroupOfCommands", "Insert group of commands"},
    {"Action_EditMode_lumaGRID_InsertSingleCommand", "Insert single commands"},
    {"Action_EditParametersMode_WAlpha", "Fourth (W / Alpha) only"},
    {"Action_EditParametersMode_XRed", "First (X / Red) only"},
    {"Action_EditParametersMode_XYZRedGreenBlue", "ALL (XYZ / Red Green Blue (Alpha)) together"},
    {"Action_EditParametersMode_YGreen", "Second (Y / Green) only"},
    {"Action_EditParametersMode_ZBlue", "Third (Z / Blue) only"},
    {"Action_Edit_Commands_Insert", "Insert commands"},
    {"Action_Edit_Commands_Insert_DoLastInsert", "Insert commands"},
    {"Action_Edit_Commands_Select", "Select commands"},
    {"Action_Edit_Commands_Select_DoLastSelect", "Select commands"},
    {"Action_Edit_Copy", "Copy"},
    {"Action_Edit_Copy_Alt", "Copy"},
    {"Action_Edit_Copy_AltCtrl", "Copy"},
    {"Action_Edit_Cut", "Cut the selected commands to the clipboard (The are deleted from project)"},
    {"Action_Edit_Delete", "Delete"},
    {"Action_Edit_Group", "(Un)Group"},
    {"Action_Edit_Paste", "Paste"},
    {"Action_Edit_Redo", "Redo"},
    {"Action_Edit_SaveAsMacro", "Save selected commands as macro..."},
    {"Action_Edit_Toolfunctions", "Tool functions"},
    {"Action_Edit_TotalUngroup", "Total Ungroup"},
    {"Action_Edit_Undo", "Undo"},
    {"Action_FullscreenRefreshrate", "Fullscreen refresh rate"},
    {"Action_Global_Tools_Lock", "Lock all Tools windows"},
    {"Action_Global_Tools_UnLock", "Unlock all Tools windows"},
    {"Action_Goto_0", "Goto 0"},
    {"Action_Goto_AreaEnd", "Goto area-end"},
    {"Action_Goto_AreaStart", "Goto area-start"},
    {"Action_Goto_ID", "Goto control-command with current ID"},
    {"Action_Goto_NextControlCommand", "Goto next control-command"},
    {"Action_Goto_PrevControlCommand", "Goto previous control-command"},
    {"Action_ID_Add_0", "ID: add 0"},
    {"Action_ID_Add_1", "ID: add 1"},
    {"Action_ID_Add_2", "ID: add 2"},
    {"Action_ID_Add_3", "ID: add 3"},
    {"Action_ID_Add_4", "ID: add 4"},
    {"Action_ID_Add_5", "ID: add 5"},
    {"Action_ID_Add_6", "ID: add 6"},
    {"Action_ID_Add_7", "ID: add 7"},
    {"Action_ID_Add_8", "ID: add 8"},
    {"Action_ID_Add_9", "ID: add 9"},
    {"Action_INC_RasterEventAtRelativePositionFactor", "Raster event: later"},
    {"Action_Mode_Presenter", "Presenter mode"},
    {"Action_Modes_ActualEditMode", " Mode: Editing (Unlocked) "},
    {"Action_Modes_EditparametersMode", "&Edit-parameters mode"},
    {"Action_Modes_Grid", "Grid mode"},
    {"Action_Modes_Grid_ON", "Snap to GRID"},
    {"Action_Modes_Grid_Off", "OFF"},
    {"Action_Modes_Grid_ShowOnly", "Show GRID"},
    {"Action_Modes_InsertValuesMode", "&Value mode"},
    {"Action_Modes_InsertValuesMode_Actual", "Actual values"},
    {"Action_Modes_InsertValuesMode_Default", "Default values"},
    {"Action_Modes_InsertValuesMode_PrevCommand", "Prev command values"},
    {"Action_Modes_SingleMode", "&Single mode"},
    {"Action_Modes_SwapSnapMode", "Sn&ap mode"},
    {"Action_Modes_SwapXFineMode", "&X-fine mode"},
    {"Action_Modes_SwapYFineMode", "&Y-fine mode"},
    {"Action_Modes_XFine_Decrement", "Decrease X-fine by 50ms"},
    {"Action_Modes_XFine_Increment", "Increase X-fine by 50ms"},
    {"Action_Modes_XFine_Reset", "Reset X-fine to 100ms"},
    {"Action_Modes_YFine_Decrement", "Decrease Y-fine factor by 10"},
    {"Action_Modes_YFine_Increment", "Increase Y-fine factor by 10"},
    {"Action_Modes_YFine_Reset", "Reset Y-fine factor to 0.1"},
    {"Action_Modes_ZLNK", "Z-LNK"},
    {"Action_Modes_ZLNK_AutomaticStandby", "Auto. stby."},
    {"Action_Modes_ZLNK_LBE", "LBE (Last Bit Encoding)"},
    {"Action_Modes_ZLNK_ScanAllDevs", "Scan all devices"},
    {"Action_Modes_ZLNK_StandBy", "Standby"},
    {"Action_Modes_ZLNK_StandbyZero", "Stanby with 0-position"},
    {"Action_Modes_ZLNK_ZLNKDevSettings", "Z-LNK-device-settings..."},
    {"Action_Multihead_HeadsToShow", "Heads to show: all ..."},
    {"Action_PlaybackVolumeDOWN", "Playback-volume: DOWN"},
    {"Action_PlaybackVolumeUP", "Playback-volume: UP"},
    {"Action_Playback_Continue_OFF", "Continue playback OFF"},
    {"Action_Playback_Continue_ON", "Continue playback ON"},
    {"Action_Playback_Continue_Toggle", "Continue playback"},
    {"Action_Playback_Pause", "Pause"},
    {"Action_Playback_Playmode", "Playmode"},
    {"Action_Playback_Playmode_Excludearea", "Exclude area"},
    {"Action_Playback_Playmode_Looparea", "Loop area"},
    {"Action_Playback_Playmode_Normal", "Normal"},
    {"Action_Playback_ScrollMode_Noscrolling", "No scrolling"},
    {"Action_Playback_ScrollMode_Pagescrolling", "Page scrolling"},
    {"Action_Playback_ScrollMode_Softscrolling", "Soft scrolling"},
    {"Action_Playback_Scrollmode", "Scrollmode"},
    {"Action_Playback_Start", "Start"},
    {"Action_Playback_StartPause", "Toggle Start / Pause"},
    {"Action_Playback_Stop", "Stop"},
    {"Action_Playback_StopPause", "Toggle Stop / Pause"},
    {"Action_Project_Clearclipboard", "Clear clipboard"},
    {"Action_Project_CloseAllProjects", "Close all projects"},
    {"Action_Project_Exit", "Exit"},
    {"Action_Project_Export", "Export"},
    {"Action_Project_Export_CopyProject", "Copy project..."},
    {"Action_Project_Export_ProjectAsAVIfile", "Export to audio-/video file..."},
    {"Action_Project_Export_WavetracksAsWaveFile", "WAVE export..."},
    {"Action_Project_GlobalSettings", "Global settings..."},
    {"Action_Project_Openproject", "Open project..."},
    {"Action_Project_ProjectHistory", "Re-Open"},
    {"Action_Project_ProjectSettings", "Project settings..."},
    {"Action_Project_SaveProjectAs", "Save project as..."},
    {"Action_Project_Saveproject", "Save project"},
    {"Action_Project_ShowProjectInExplorer", "Show project in explorer"},
    {"Action_Project_UpdateFiles", "Update files"},
    {"Action_ScreenOnly", "Screen only"},
    {"Action_Screen_AnitAliasing", "Anti-aliasing"},
    {"Action_Screen_FreezeScreenBegin", "Freeze screen"},
    {"Action_Screen_GlobalWarp_Edit", "Edit..."},
    {"Action_Screen_GlobalWarp_Enabled", "Screen-warp"},
    {"Action_Screen_GlobalWarp_Name", "[ ]"},
    {"Action_SelectAllCommandsInProgress", "Select all commands in progress"},
    {"Action_ShortCut_ActivateControlCenter", "Activate Control-center"},
    {"Action_ShortCut_ActivateCurveEditor", "Activate CurveEditor"},
    {"Action_ShortCut_ActivateExplorer", "Activate Explorer"},
    {"Action_ShortCut_ActivateLumaGRIDOutputwindow", "Activate screen"},
    {"Action_ShortCut_ActivateMultitrackEditor", "Activate MultitrackEditor"},
    {"Action_ShortCut_ActivateToolsWindow", "Activate ToolsWindow"},
    {"Action_ShortCut_ActivateWaveEditor", "Activate WaveEditor"},
    {"Action_ShortCut_GlobalPosition_Next", "Fast vorward"},
    {"Action_ShortCut_GlobalPosition_Prev", "Fast backward"},
    {"Action_ShortCut_Modes_Grid_SwapGridMode", "Toggle Grid Mode"},
    {"Action_ShortCut_Modes_Toggle_EditparametersMode", "Toggle Commandparameters EditMode"},
    {"Action_ShortCut_Modes_Toggle_InsertValuesMode", "Toggle InsertValuesMode"},
    {"Action_SpeedDEC_AV_LoopePlayer", "Loop players: slower"},
    {"Action_SpeedINC_AV_LoopePlayer", "Loop players: faster"},
    {"Action_Speed_Faster", "Faster "},
    {"Action_Speed_ResetToOne", "Reset to normal-speed"},
    {"Action_Speed_Slower", "Slower"},
    {"Action_SystemVolumeDown", "System-volume: DOWN"},
    {"Action_SystemVolumeUp", "System-volume: UP"},
    {"Action_ToggleFullscreen", "Toggle Fullscreen"},
    {"Action_ToggleToNextInsertCommandsMode", "Insert commands mode..."},
    {"Action_Tracks_Area", "Area"},
    {"Action_Tracks_Area_DoLastArea", "Area"},
    {"Action_Tracks_Configure", "Add / Remove..."},
    {"Action_Tracks_Scroll", "Scroll"},
    {"Action_Tracks_Scroll_DoLastScroll", "Scroll"},
    {"Action_Tracks_Select", "Select tracks"},
    {"Action_Tracks_Select_All", "All"},
    {"Action_Tracks_Select_DoLastSelect", "Select tracks"},
    {"Action_Tracks_Select_None", "None"},
    {"Action_Tracks_Size", "Size"},
    {"Action_Tracks_Size_Big", "Big"},
    {"Action_Tracks_Size_DoLastSize", "Size"},
    {"Action_Tracks_Size_Normal", "Normal"},
    {"Action_Tracks_Size_Small", "Small"},
    {"Action_Tracks_Zoom", "Zoom"},
    {"Action_Tracks_Zoom_DoLastZoom", "Zoom"},
    {"Action_View_Scroll_Locator", "Scroll to locator"},
    {"Action_View_Scroll_ScrollTo0", "Scroll to 0 (Start of project)"},
    {"Action_View_Scroll_ScrollToAreaStart", "Scroll to area-start"},
    {"Action_View_Scroll_ScrollToEndOfProject", "Scroll to end of project"},
    {"Action_View_Scroll_ScrolltoAreaEnd", "Scroll to area-end"},
    {"Action_View_Zoom_01s", "0,1s"},
    {"Action_View_Zoom_10min", "10min"},
    {"Action_View_Zoom_10s", "10s"},
    {"Action_View_Zoom_1min", "1min"},
    {"Action_View_Zoom_1s", "1s"},
    {"Action_View_Zoom_1to3", "1 sample = 3 pixels"},
    {"Action_View_Zoom_All", "Show entire project"},
    {"Action_View_Zoom_Area", "Show area"},
    {"Action_View_Zoom_In", "Zoom in"},
    {"Action_View_Zoom_Out", "Zoom out"},
    {"Action_View_Zoom_Selected", "Show selected commands"},
    {"Action_Visit_MOXTeamHollek_Documentation_Online", "Online documentation..."},
    {"Action_Visit_MOXTeamHollek_Homepage", "Homepage..."},
    {"Action_WindowManagerStandard", "...standard arrangement"},
    {"Action_WindowManager_Activate_User1", "User 1"},
    {"Action_WindowManager_Activate_User2", "User 2"},
    {"Action_WindowManager_Activate_User3", "User 3"},
    {"Action_WindowManager_Activate_User4", "User 4"},
    {"Action_WindowManager_Activate_User5", "User 5"},
    {"Action_WindowManager_Save_User1", "User 1"},
    {"Action_WindowManager_Save_User2", "User 2"},
    {"Action_WindowManager_Save_User3", "User 3"},
    {"Action_WindowManager_Save_User4", "User 4"},
    {"Action_WindowManager_Save_User5", "User 5"},
    {"Action_WindowManager_Savewindows", "Save windows"},
    {"Action_WindowManager_ToolbarMenu", "Show Toolbar-menu (Right click on toolbar to open...)"},
    {"Action_Windows_Stayontop", "Stay on top"},
    {"Action_lumaGRID_ActuaCamera_ToInitialPosition", "Unsynchronized / Free-mode at initial position"},
    {"Action_lumaGRID_ActualCamera", "Actual camera [0]"},
    {"Action_lumaGRID_ActualCamera_EnabledSyncronizedToProject", "Syncronized to project / Enabled"},
    {"Action_lumaGRID_BrightnessFullscreen", "Fullscreen Brightness (255)"},
    {"Action_lumaGRID_BrightnessFullscreen_Decrease", "Decrease"},
    {"Action_lumaGRID_BrightnessFullscreen_Default", "Default-brightness 255 (0..512)"},
    {"Action_lumaGRID_BrightnessFullscreen_Increase", "Increase"},
    {"Action_lumaGRID_EnableAllCameras", "Enable all cameras"},
    {"Action_lumaGRID_EnableDisable", "Enabled"},
    {"Action_lumaGRID_Fullscreen", "Fullscreen"},
    {"Action_lumaGRID_FullscreenResolution", "Fullscreen resolution"},
    {"Action_lumaGRID_Informations", "Show informations"},
    {"Action_lumaGRID_Managepresets", "Manage presets..."},
    {"Action_lumaGRID_MaximizeToDesktop", "Full desktop (windowed mode only)"},
    {"Action_lumaGRID_Multihead", "Multihead"},
    {"Action_lumaGRID_MultiheadPreset", "Multihead preset"},
    {"Action_lumaGRID_ReInitialize", "Re-Initialize"},
    {"Action_lumaGRID_Reload", "Reload objects"},
    {"Action_lumaGRID_Screenshot", "Screenshot"},
    {"Action_lumaGRID_Settings", "Settings..."},
    {"Action_lumaGRID_SoftedgeSettings", "Softedge settings..."},
    {"Action_lumaGRID_StayonTop", "Stay on top"},
    {"Action_lumaGRID_ToggleWindowedMultihead", "Simulate multihead in windowed mode"},
    {"Action_lumaGRID_Toggle_BlackScreen", "BS:"},
    {"Action_lumaGRID_Toggle_FreezeScreen", "FS:"},
};

}  // namespace

// The actions whose subsystem is not installed (the 3D output, the Z-LNK and DMX buses, the
// wave and control tracks, the editors): no menu entry, no toolbar button and no key.
bool IsActionAvailable(std::string_view name) {
  // The wave track's actions and the WAVE export go with its unit, which installs a track
  // class that makes tracks.
  static constexpr std::array<std::string_view, 4> kWaveTrack = {
      "Action_Commands_WaveTrack", "Action_EditMode_Wave_InsertSample", "Action_EditMode_Wave_InsertVolumePoints",
      "Action_Project_Export_WavetracksAsWaveFile"};
  // Whole names are compared here, not parts of names. A search for "Wave" would also catch
  // Action_ShortCut_ActivateWaveEditor, which depends on the editor window further down and not on
  // the wave track.
  for (std::string_view wave : kWaveTrack)
    if (name == wave) {
      // A class that was never registered and a class that is registered but cannot create tracks
      // both count as not installed. The lookup runs afresh on each call, but BuildActions,
      // BuildMenus and BuildToolbars ask just once, while they build. The track classes must
      // therefore be registered before the window builds its actions, or the entries stay out.
      const TTrackClassDescriptor* track = FindTrackClassByName("TWaveSpurControl");
      return track && track->CanCreate();
    }
  // The 3D track's menu and its inserts go with its unit, which installs a track class that
  // makes tracks.
  static constexpr std::array<std::string_view, 4> kLumaGRIDTrack = {
      "Action_Commands_lumaGRIDtrack", "Action_EditMode_lumaGRID_InsertSingleCommand",
      "Action_EditMode_lumaGRID_InsertGroupOfCommands", "Action_EditMode_lumaGRID_InsertCompleteStatusOfCommands"};
  // This test has to stay ahead of the output test below. "Action_Commands_lumaGRIDtrack" contains
  // "lumaGRID" and not "EditMode", so without this earlier answer it would follow the 3D output's
  // manager instead of the track class.
  if (std::find(kLumaGRIDTrack.begin(), kLumaGRIDTrack.end(), name) != kLumaGRIDTrack.end()) {
    const TTrackClassDescriptor* track = FindTrackClassByName("TLumaGRIDObjectSpurControl");
    return track && track->CanCreate();
  }
  // The 3D output's actions (and its loop players' rate keys) go with its manager. The
  // soft-edge action only names its sub-menu: it has no entry, button or key of its own.
  static constexpr std::array<std::string_view, 7> kOutputParts = {
      "lumaGRID", "Screen", "Multihead", "Fullscreen", "RasterEvent", "ActivateLumaGRIDOutputwindow", "AV_LoopePlayer"};
  static constexpr std::array<std::string_view, 1> kOutputDialogs = {"Action_lumaGRID_SoftedgeSettings"};
  // The parts are searched anywhere in the name and with case. "Screen" covers Action_ScreenOnly
  // and the freeze screen action, and "Fullscreen" covers Action_ToggleFullscreen.
  // "ActivateLumaGRIDOutputwindow" needs its own part because its capital "L" does not match
  // "lumaGRID". Names with "EditMode" are kept out, since inserting commands belongs to a track
  // and not to the output. A new action whose name happens to contain one of these parts becomes
  // tied to the output as well.
  if (name.find("EditMode") == std::string_view::npos &&
      std::any_of(kOutputParts.begin(), kOutputParts.end(),
                  [name](std::string_view part) { return name.find(part) != std::string_view::npos; })) {
    // The answer is no before the engine is asked, so the name stays unavailable even with the 3D
    // output installed.
    if (std::find(kOutputDialogs.begin(), kOutputDialogs.end(), name) != kOutputDialogs.end()) return false;
    // The pointer is loaded once into a local, so the null test and the call after it work on the
    // same engine. Without an engine, or with an engine that has no manager, the output's actions
    // are left out.
    TGlobalMediaManager* engine = GlobalMediaManager.load();
    return engine && engine->LumaGRIDManager();
  }
  // The editors' activations go with their windows.
  if (name == "Action_ShortCut_ActivateWaveEditor") return MehrspurEditorPeers().HasWaveEditor();
  // Like the wave editor above, this asks for the window itself: a curve editor that has not been
  // registered with the peers gives no key, whatever tracks are installed.
  if (name == "Action_ShortCut_ActivateCurveEditor") return MehrspurEditorPeers().HasCurveEditor();
  // The control track's actions (and its commander's) go with its unit, which installs a
  // track class that makes tracks.
  static constexpr std::array<std::string_view, 3> kControlTrack = {"Commands_Controltrack", "InsertControlCommands",
                                                                    "ActivateControlCenter"};
  // The parts are long enough to leave the jump actions alone. "Action_Goto_NextControlCommand"
  // contains neither "InsertControlCommands" nor any other part in the list, so jumping to control
  // commands stays available without the control track's unit.
  for (std::string_view part : kControlTrack)
    if (name.find(part) != std::string_view::npos) {
      const TTrackClassDescriptor* track = FindTrackClassByName("TControlSpurControl");
      return track && track->CanCreate();
    }
  // The Z-LNK track's actions go with its unit.
  if (name.find("ZLNK") != std::string_view::npos) {
    // A single part covers the whole family: the track entry, the insert modes, the stand-by and
    // scan actions and the "Action_Modes_ZLNK" name that BuildMenus asks about before it makes the
    // sub-menu.
    const TTrackClassDescriptor* track = FindTrackClassByName("TZLNKSpurControl");
    return track && track->CanCreate();
  }
  // The DMX track's actions go with its unit in the same way.
  if (name.find("DMX") != std::string_view::npos) {
    // This is the last condition tied to a unit. A name that passes all the tests up to here is
    // available by default, so an action that depends on a new subsystem needs its own test in
    // this function, or it will show up without that subsystem.
    const TTrackClassDescriptor* track = FindTrackClassByName("TDMXSpurControl");
    return track && track->CanCreate();
  }
  // "Export" names the export menu, which has no command of its own.
  return name != "Action_Project_Export";
}

namespace {

// The checkable actions (modes, toggles, the transport's state).
constexpr std::array<std::string_view, 35> kCheckable = {
    "Action_Modes_SingleMode", "Action_Modes_SwapSnapMode", "Action_Modes_SwapXFineMode",
    "Action_Modes_SwapYFineMode", "Action_Modes_Grid", "Action_Modes_Grid_Off", "Action_Modes_Grid_ShowOnly",
    "Action_Modes_Grid_ON", "Action_Modes_InsertValuesMode", "Action_Modes_InsertValuesMode_Default",
    "Action_Modes_InsertValuesMode_Actual", "Action_Modes_InsertValuesMode_PrevCommand",
    "Action_Modes_ZLNK_StandbyZero", "Action_Modes_ZLNK_StandBy", "Action_Modes_ZLNK_AutomaticStandby",
    "Action_Modes_ZLNK_LBE", "Action_Mode_Presenter", "Action_Playback_Start", "Action_Playback_Pause",
    "Action_Playback_Stop", "Action_Playback_Playmode_Normal", "Action_Playback_Playmode_Looparea",
    "Action_Playback_Playmode_Excludearea", "Action_Playback_ScrollMode_Noscrolling",
    "Action_Playback_ScrollMode_Pagescrolling", "Action_Playback_ScrollMode_Softscrolling",
    "Action_Playback_Continue_Toggle", "Action_Modes_ActualEditMode", "Action_EditMode_UnLock",
    "Action_EditMode_Lock", "Action_EditMode_LockChangingPassword", "Action_Global_Tools_Lock",
    "Action_Global_Tools_UnLock", "Action_Edit_Group", "Action_Windows_Stayontop"};

// The two forms of Key let the shortcut table below leave out the modifiers for a plain key. With
// modifiers they come first, as in Key(C, Qt::Key_X) for Ctrl+X, and several are joined with "|".
QKeyCombination Key(Qt::KeyboardModifiers modifiers, Qt::Key key) { return QKeyCombination(modifiers, key); }
QKeyCombination Key(Qt::Key key) { return QKeyCombination(Qt::NoModifier, key); }
// Adds the keypad flag to whatever modifiers are given, so the combination stands for the key on
// the numeric pad and not for its twin in the main block. Pad(C, Qt::Key_Plus) is Ctrl with the
// pad's plus.
QKeyCombination Pad(Qt::KeyboardModifiers modifiers, Qt::Key key) {
  return QKeyCombination(modifiers | Qt::KeypadModifier, key);
}

}  // namespace

// Makes an action owned by the window and files it under its name. The action is not yet added to
// any widget, so its keys do nothing until the caller, a menu or a toolbar takes it. A second call
// with the same name would redirect the map to the new action while the old one lives on as a
// child of the window, so each name should be added once.
QAction* TFormMehrspurEditor::AddAction(const std::string& name, const std::string& caption) {
  auto* action = new QAction(QString::fromStdString(caption), this);
  action->setObjectName(QString::fromStdString(name));
  // This tooltip is the base text. SetShortCuts later appends key hints to some of the actions, so
  // it has to run after this.
  action->setToolTip(QString::fromStdString(caption));
  // The keys work while the window that holds the action is the active one, whichever of its child
  // widgets has the focus. A key pressed in a different top-level window does not reach them.
  action->setShortcutContext(Qt::WindowShortcut);
  actions_[name] = action;
  return action;
}

// Looks the action up without adding anything to the map and gives null for an unknown name. Many
// callers in this code use the result straight away without a test, so a name they pass has to be
// in kActions. Unavailable actions are found too, because BuildActions creates those as well.
QAction* TFormMehrspurEditor::Action(const std::string& name) const {
  const auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

// Null means that no menu of this name has been made yet. BuildMenus and BuildToolbars rely on
// that to pass over a main menu branch that does not exist in this window, so a lookup made too
// early looks the same as a missing branch.
QMenu* TFormMehrspurEditor::Menu(const std::string& name) const {
  const auto it = menus_.find(name);
  return it == menus_.end() ? nullptr : it->second;
}

// Finds a toolbar by the object name given to AddToolbar, such as "ToolBar_File", and not by its
// caption. Unknown names give null, as with Action and Menu.
QToolBar* TFormMehrspurEditor::Toolbar(const std::string& name) const {
  const auto it = toolbarByName_.find(name);
  return it == toolbarByName_.end() ? nullptr : it->second;
}

// Creates every action of the table, the unavailable ones included, then sets up check marks,
// groups, first states and icons. It has to come before SetShortCuts, BuildMenus, BuildToolbars
// and ConnectOperatingHandlers, since those find the actions by name. As no row is skipped, the
// lookups further down in this method can use the result without a null test.
void TFormMehrspurEditor::BuildActions() {
  for (const TActionCaption& entry : kActions) {
    QAction* action = AddAction(entry.Name, entry.Caption);
    // The name is wrapped in a string_view so that the characters are compared; two char pointers
    // would be compared by address. Being checkable means that a trigger flips the check mark
    // before the handlers run, so a handler sees the new state.
    if (std::find(kCheckable.begin(), kCheckable.end(), std::string_view(entry.Name)) != kCheckable.end())
      action->setCheckable(true);
    // An action that is there takes its keys in the window.
    if (IsActionAvailable(entry.Name)) addAction(action);
  }
  // Puts the named actions into a group owned by the window. A QActionGroup is exclusive by
  // default: checking one member unchecks the others, and triggering the member that is already
  // checked leaves it checked. The members must be checkable for this to show, and each name must
  // exist, because the lookup result goes into the group untested.
  auto exclusive = [this](std::initializer_list<const char*> names) {
    auto* group = new QActionGroup(this);
    for (const char* n : names) group->addAction(Action(n));
  };
  exclusive({"Action_Modes_Grid_Off", "Action_Modes_Grid_ShowOnly", "Action_Modes_Grid_ON"});
  exclusive({"Action_Modes_InsertValuesMode_Default", "Action_Modes_InsertValuesMode_Actual",
             "Action_Modes_InsertValuesMode_PrevCommand"});
  // These five are not in kCheckable, so they are made checkable here, before they are grouped. An
  // entry taken out of this list but left in the group below would no longer show a mark.
  for (const char* name : {"Action_EditParametersMode_XYZRedGreenBlue", "Action_EditParametersMode_XRed",
                           "Action_EditParametersMode_YGreen", "Action_EditParametersMode_ZBlue",
                           "Action_EditParametersMode_WAlpha"})
    Action(name)->setCheckable(true);
  exclusive({"Action_EditParametersMode_XYZRedGreenBlue", "Action_EditParametersMode_XRed",
             "Action_EditParametersMode_YGreen", "Action_EditParametersMode_ZBlue",
             "Action_EditParametersMode_WAlpha"});
  exclusive({"Action_Playback_Playmode_Normal", "Action_Playback_Playmode_Looparea",
             "Action_Playback_Playmode_Excludearea"});
  // The play modes above and these scroll modes are exclusive, while Start, Pause and Stop are
  // checkable but belong to no group. Checking one of those three does not clear the other two by
  // itself.
  exclusive({"Action_Playback_ScrollMode_Noscrolling", "Action_Playback_ScrollMode_Pagescrolling",
             "Action_Playback_ScrollMode_Softscrolling"});
  // The window starts with snapping on, the grid off and default values for inserted commands.
  // setChecked sends toggled but not triggered, and the handlers in this code listen to triggered,
  // so none of them runs through these lines. The play mode, scroll mode and parameter groups get
  // no checked member in this method.
  Action("Action_Modes_SwapSnapMode")->setChecked(true);
  Action("Action_Modes_Grid_Off")->setChecked(true);
  Action("Action_Modes_InsertValuesMode_Default")->setChecked(true);
  // Copy_Alt, Copy_AltCtrl and SelectAllCommandsInProgress are in no menu: only their keys
  // reach them (an invisible action would take no key).
  const QStyle* s = style();
  // The icons come from the window's current style, so they follow the look of the platform. The
  // transport buttons need them most, because BuildToolbars switches that toolbar to icons only. A
  // button made from an action follows the action's icon, so setting it once here serves the menus
  // and the toolbars alike.
  Action("Action_Playback_Start")->setIcon(s->standardIcon(QStyle::SP_MediaPlay));
  Action("Action_Playback_Pause")->setIcon(s->standardIcon(QStyle::SP_MediaPause));
  Action("Action_Playback_Stop")->setIcon(s->standardIcon(QStyle::SP_MediaStop));
  Action("Action_Project_Openproject")->setIcon(s->standardIcon(QStyle::SP_DialogOpenButton));
  Action("Action_Project_Saveproject")->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
  Action("Action_Call_Help")->setIcon(s->standardIcon(QStyle::SP_DialogHelpButton));
  Action("Action_Edit_Undo")->setIcon(s->standardIcon(QStyle::SP_ArrowBack));
  Action("Action_Edit_Redo")->setIcon(s->standardIcon(QStyle::SP_ArrowForward));
  Action("Action_Edit_Delete")->setIcon(s->standardIcon(QStyle::SP_TrashIcon));
  Action("Action_Goto_0")->setIcon(s->standardIcon(QStyle::SP_MediaSkipBackward));
}

// Two keys are bound where they lie (ui/PhysicalKeys.h).
namespace {
constexpr Qt::KeyboardModifiers kS = Qt::ShiftModifier, kC = Qt::ControlModifier, kA = Qt::AltModifier;
// Each row names a key by its position, the modifiers held with it and the action to run. The key
// beside the left Shift gives Action_View_Zoom_In alone and Action_View_Zoom_Out with Shift. The
// third column is looked up through Action and has to match kActions exactly. Some of these
// actions have an ordinary shortcut too, such as Insert for the next insert mode, and SetShortCuts
// holds those.
const TPhysicalKeyShortcut kPhysicalKeyShortcuts[] = {
    {kKeyLeftOfOne, kS, "Action_Modes_ActualEditMode"},
    {kKeyLeftOfOne, Qt::NoModifier, "Action_ToggleToNextInsertCommandsMode"},
    {kKeyLeftOfOne, kC, "Action_WindowManagerStandard"},
    {kKeyBesideLeftShift, Qt::NoModifier, "Action_View_Zoom_In"},
    {kKeyBesideLeftShift, kS, "Action_View_Zoom_Out"},
    {kKeyBesideLeftShift, kS | kC, "Action_View_Zoom_1min"},
    {kKeyBesideLeftShift, kS | kA, "Action_View_Zoom_10s"},
    {kKeyBesideLeftShift, kA | kC, "Action_View_Zoom_All"},
};

// A control that types the key itself keeps it.
bool FocusTypesKeys() {
  // This is the focus widget of the whole application. It is null when no widget has the keyboard,
  // and then nothing can be typing, so the shortcut is free to act.
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return false;
  // An editable combo box keeps the focus itself on behalf of its inner line edit, so the line
  // edit test below would miss it. A combo box that merely offers a list types nothing, and the
  // shortcut wins over it.
  if (auto* combo = qobject_cast<QComboBox*>(focus)) return combo->isEditable();
  // The casts also accept derived classes: QAbstractSpinBox covers number boxes as well as date
  // and time fields. Read-only fields count as typing too, because just the type is looked at.
  return qobject_cast<QLineEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus) ||
         qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus);
}
}  // namespace

// Gives the action for a key event, or null when no row of the table fits or the row's name is
// unknown. Neither the focus nor the enabled state is looked at here; HandlePhysicalKey decides on
// both.
QAction* TFormMehrspurEditor::PhysicalKeyAction(const QKeyEvent& event) {
  const TPhysicalKeyShortcut* shortcut = MatchPhysicalKey(event, kPhysicalKeyShortcuts);
  return shortcut ? Action(shortcut->Action) : nullptr;
}

// Returns true when the event has been used up and must go no further. Qt sends a ShortcutOverride
// ahead of the key press. Accepting it tells Qt to deliver the key as a normal press instead of
// matching it against the shortcuts, and that press then comes back here to run the action. Both
// events are therefore claimed, and just the second one triggers.
bool TFormMehrspurEditor::HandlePhysicalKey(QEvent* event) {
  // This test has to come before the cast below, because of the events that may arrive here the
  // two named types are known to be QKeyEvents.
  if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  QAction* action = PhysicalKeyAction(*key);
  // In both cases the event is left untouched and goes on its normal way: a key outside the table
  // may still be an ordinary shortcut, and a key in a text field types its character.
  if (!action || FocusTypesKeys()) return false;
  // The override keeps the character's shortcuts out; the press runs the action once.
  event->accept();
  // Holding the key down produces repeats. These are swallowed and not triggered, so the zoom
  // moves one step per press and not a run of steps. A disabled action swallows its key in the
  // same way, so the character does not fall through to some other shortcut.
  if (event->type() == QEvent::KeyPress && !key->isAutoRepeat() && action->isEnabled()) {
    // trigger() calls the connected handlers before it returns, so the flag is up exactly while
    // they run and lets them tell a key from a click. The object that holds the reset is created
    // before the call and belongs to this block, which ties the reset to the block and not to a
    // line that an exception could skip.
    FExecutingShortCut = true;
    TAtExit done{[this] { FExecutingShortCut = false; }};
    action->trigger();
  }
  // Also reached for the override, for repeats and for disabled actions: once the key belongs to
  // the table and no text control wants it, it is taken whether or not an action ran.
  return true;
}

// Gives the actions their keys and adds key hints to some tooltips. It needs the actions from
// BuildActions. Unavailable actions get their keys here as well, but since BuildActions did not
// add them to the window, those keys stay silent. Qt runs neither of two enabled actions that
// claim the same key in the same window, so look through this list and the physical key table
// before giving a key to another action.
void TFormMehrspurEditor::SetShortCuts() {
  const auto S = Qt::ShiftModifier;
  const auto C = Qt::ControlModifier;
  const auto A = Qt::AltModifier;
  // The combinations in the braces are alternatives and not a sequence to be pressed one after
  // another. The first is the primary one, which menus display and shortcut() returns:
  // Action_Speed_Faster shows Up and also answers to Ctrl+Up. setShortcuts replaces the whole
  // list, so a second call for the same action would drop the keys of the first; put all the keys
  // into one call.
  const auto set = [this](const char* name, std::initializer_list<QKeyCombination> keys) {
    QList<QKeySequence> list;
    for (QKeyCombination k : keys) list.append(QKeySequence(k));
    // An unknown name is passed over without a message, so a misspelt name shows up as a key that
    // does nothing.
    if (QAction* action = Action(name)) action->setShortcuts(list);
  };
  // The key left of "1" and the one beside the left SHIFT: kPhysicalKeyShortcuts.
  set("Action_ToggleToNextInsertCommandsMode", {Key(Qt::Key_Insert)});
  set("Action_Playback_Continue_ON", {Key(Qt::Key_Tab)});
  set("Action_Playback_Continue_OFF", {Key(S, Qt::Key_Backtab)});
  // One key, one action: the grid action shows the key of its shortcut twin.
  set("Action_ShortCut_Modes_Grid_SwapGridMode", {Key(C, Qt::Key_D)});
  set("Action_Playback_Start", {Key(C, Qt::Key_Space)});
  set("Action_Playback_Pause", {Key(S, Qt::Key_Space)});
  set("Action_Playback_Stop", {Key(A, Qt::Key_Space)});
  set("Action_Playback_StartPause", {Key(Qt::Key_Space)});
  set("Action_Playback_StopPause", {Key(S | C, Qt::Key_Space)});
  set("Action_ShortCut_GlobalPosition_Prev",
      {Key(Qt::Key_Left), Key(C, Qt::Key_Left), Key(S | C, Qt::Key_Left), Key(S, Qt::Key_Left)});
  set("Action_ShortCut_GlobalPosition_Next",
      {Key(Qt::Key_Right), Key(C, Qt::Key_Right), Key(S | C, Qt::Key_Right), Key(S, Qt::Key_Right)});
  set("Action_Goto_0", {Key(Qt::Key_Backspace)});
  set("Action_Goto_NextControlCommand", {Key(Qt::Key_PageDown)});
  set("Action_Goto_PrevControlCommand", {Key(Qt::Key_PageUp)});
  set("Action_Goto_ID", {Key(Qt::Key_Return)});
  // Digits typed on the pad or in the main row build up an ID. For i = 7 the name is
  // "Action_ID_Add_7" and the keys are the pad's 7 and the plain 7. The temporary string behind
  // c_str() lives until the call to set has returned, which is long enough because set copies
  // nothing from it for later.
  for (int i = 0; i <= 9; ++i) {
    // Qt numbers the digit keys without gaps from Key_0 to Key_9, so adding i gives the right key:
    // Key_0 + 7 is Key_7.
    const auto digit = static_cast<Qt::Key>(Qt::Key_0 + i);
    set(("Action_ID_Add_" + std::to_string(i)).c_str(), {Pad(Qt::NoModifier, digit), Key(digit)});
  }
  set("Action_Speed_ResetToOne", {Key(S, Qt::Key_Up), Key(S, Qt::Key_Down)});
  set("Action_Speed_Faster", {Key(Qt::Key_Up), Key(C, Qt::Key_Up)});
  set("Action_Speed_Slower", {Key(Qt::Key_Down), Key(C, Qt::Key_Down)});
  set("Action_SpeedINC_AV_LoopePlayer", {Key(A, Qt::Key_Up)});
  set("Action_SpeedDEC_AV_LoopePlayer", {Key(A, Qt::Key_Down)});
  set("Action_Edit_Delete", {Key(Qt::Key_Delete)});
  set("Action_View_Zoom_In", {Pad(C, Qt::Key_9)});
  set("Action_View_Zoom_Out", {Pad(C, Qt::Key_Slash)});
  set("Action_lumaGRID_BrightnessFullscreen_Default", {Key(C, Qt::Key_Return)});
  set("Action_lumaGRID_BrightnessFullscreen_Increase", {Pad(C, Qt::Key_Plus)});
  set("Action_lumaGRID_BrightnessFullscreen_Decrease", {Pad(C, Qt::Key_Minus)});
  set("Action_lumaGRID_EnableAllCameras", {Key(S, Qt::Key_Home)});
  set("Action_INC_RasterEventAtRelativePositionFactor", {Key(S | A | C, Qt::Key_Up)});
  set("Action_DEC_RasterEventAtRelativePositionFactor", {Key(S | A | C, Qt::Key_Down)});
  // The edit commands, the selection and the editor modes.
  set("Action_Edit_Cut", {Key(C, Qt::Key_X)});
  set("Action_Edit_Copy", {Key(C, Qt::Key_C)});
  set("Action_Edit_Copy_Alt", {Key(A, Qt::Key_C)});
  set("Action_Edit_Copy_AltCtrl", {Key(C | A, Qt::Key_C)});
  set("Action_Edit_Paste", {Key(C, Qt::Key_V)});
  set("Action_Edit_Group", {Key(Qt::Key_G)});
  set("Action_Edit_TotalUngroup", {Key(C, Qt::Key_G)});
  set("Action_Edit_Undo", {Key(C, Qt::Key_Z)});
  set("Action_Edit_Redo", {Key(C | S, Qt::Key_Z)});
  set("Action_Commands_Select_None", {Key(S, Qt::Key_A)});
  set("Action_Commands_Select_All", {Key(C, Qt::Key_A)});
  set("Action_Commands_Select_RightOfLocator", {Key(C | S, Qt::Key_R)});
  set("Action_Commands_Select_AllWithinMarkedArea", {Key(C | S, Qt::Key_A)});
  set("Action_View_Zoom_Area", {Key(C | S | A, Qt::Key_A)});
  set("Action_View_Zoom_Selected", {Key(C | S | A, Qt::Key_S)});
  set("Action_Modes_SwapSnapMode", {Key(Qt::Key_A)});
  set("Action_Modes_SwapXFineMode", {Key(Qt::Key_X)});
  set("Action_Modes_SwapYFineMode", {Key(Qt::Key_Y)});
  set("Action_Modes_SingleMode", {Key(Qt::Key_S)});
  set("Action_EditMode_Function_StretchSelectedCommands", {Key(S, Qt::Key_S)});
  set("Action_Modes_XFine_Increment", {Key(S, Qt::Key_X)});
  set("Action_Modes_XFine_Decrement", {Key(A, Qt::Key_X)});
  set("Action_Modes_XFine_Reset", {Key(S | A, Qt::Key_X)});
  set("Action_Modes_YFine_Increment", {Key(S, Qt::Key_Y)});
  set("Action_Modes_YFine_Decrement", {Key(A, Qt::Key_Y)});
  set("Action_Modes_YFine_Reset", {Key(S | A, Qt::Key_Y)});
  // As with the grid, the shortcut twins carry the keys of the two mode cycles.
  set("Action_ShortCut_Modes_Toggle_EditparametersMode", {Key(Qt::Key_E)});
  set("Action_ShortCut_Modes_Toggle_InsertValuesMode", {Key(Qt::Key_V)});
  set("Action_Mode_Presenter", {Key(S | C, Qt::Key_P)});
  set("Action_SelectAllCommandsInProgress", {Key(A, Qt::Key_S), Key(C | A, Qt::Key_S)});
  set("Action_SystemVolumeUp", {Pad(A, Qt::Key_Plus)});
  set("Action_SystemVolumeDown", {Pad(A, Qt::Key_Minus)});
  set("Action_PlaybackVolumeUP", {Pad(Qt::NoModifier, Qt::Key_Plus)});
  set("Action_PlaybackVolumeDOWN", {Pad(Qt::NoModifier, Qt::Key_Minus)});
  // The window arrangements, the help, the update of changed files.
  for (int i = 1; i <= 5; ++i) {
    // Slot i uses the digit i for both directions: for i = 3, Ctrl+3 brings arrangement 3 back and
    // Ctrl+Shift+3 stores it. The modifiers keep these keys apart from the plain digits that build
    // the ID above.
    const auto digit = static_cast<Qt::Key>(Qt::Key_0 + i);
    set(("Action_WindowManager_Activate_User" + std::to_string(i)).c_str(), {Key(C, digit)});
    set(("Action_WindowManager_Save_User" + std::to_string(i)).c_str(), {Key(C | S, digit)});
  }
  set("Action_Call_Help", {Key(Qt::Key_F1)});
  set("Action_Modes_ZLNK_StandBy", {Key(Qt::Key_F9)});
  set("Action_Modes_ZLNK_StandbyZero", {Key(Qt::Key_F10)});
  set("Action_Modes_ZLNK_ScanAllDevs", {Key(Qt::Key_F11)});
  set("Action_Modes_ZLNK_ZLNKDevSettings", {Key(Qt::Key_F12)});
  set("Action_Project_UpdateFiles", {Key(C, Qt::Key_U)});
  set("Action_ShortCut_ActivateMultitrackEditor", {Key(Qt::Key_F5)});
  set("Action_ShortCut_ActivateToolsWindow", {Key(Qt::Key_F8)});
  set("Action_ShortCut_ActivateControlCenter", {Key(C, Qt::Key_F6)});
  set("Action_ShortCut_ActivateExplorer", {Key(Qt::Key_F6)});
  set("Action_ShortCut_ActivateWaveEditor", {Key(Qt::Key_F7)});
  set("Action_ShortCut_ActivateCurveEditor", {Key(C, Qt::Key_F7)});

  // Hints that carry their keys.
  const auto keyText = [this](const char* name) {
    QAction* a = Action(name);
    // Gives the primary key in the platform's own spelling, or an empty text when the action is
    // missing or has no key. It reads the shortcuts set above, so it has to be used after them.
    return a && !a->shortcut().isEmpty() ? a->shortcut().toString(QKeySequence::NativeText) : QString();
  };
  // The hint is appended to the tooltip that AddAction set, under the caption. Running this method
  // a second time would append it again. Space itself is bound to Action_Playback_StartPause,
  // which is why the hint is written out here instead of being read from the action's own
  // shortcut, Ctrl+Space or Shift+Space.
  for (const char* name : {"Action_Playback_Start", "Action_Playback_Pause"}) {
    QAction* a = Action(name);
    a->setToolTip(a->toolTip() + "\r\nSPACE toggles start / pause");
  }
  // Both key texts are fetched before the loop, because each of the two tooltips shows both keys.
  // With Tab as the first key, the hint under either caption has a line "[Tab = ON]", spelt as the
  // platform writes that key, followed by the line for switching off.
  const QString onKey = keyText("Action_Playback_Continue_ON");
  const QString offKey = keyText("Action_Playback_Continue_OFF");
  for (const char* name : {"Action_Playback_Continue_ON", "Action_Playback_Continue_OFF"}) {
    QAction* a = Action(name);
    a->setToolTip(a->toolTip() + "\r\n[" + onKey + " = ON]\r\n[" + offKey + " = OFF]");
  }
  if (QAction* a = Action("Action_ScreenOnly")) a->setToolTip(a->toolTip() + " (" + keyText("Action_ScreenOnly") + ")");
}

// Makes a menu and files it under its name for Menu. With a parent, the new sub-menu goes to the
// end of the parent as it stands at that moment, so the order of the calls in BuildMenus is the
// order of the entries. Without a parent, the menu belongs to the window and appears nowhere until
// someone puts it into the menu bar, onto an action or onto a button.
QMenu* TFormMehrspurEditor::AddMenu(QMenu* parent, const std::string& name, const std::string& caption) {
  auto* menu = parent ? parent->addMenu(QString::fromStdString(caption)) : new QMenu(QString::fromStdString(caption), this);
  menu->setObjectName(QString::fromStdString(name));
  // QMenu does not show the tooltips of its actions unless told to. With this, the key hints from
  // SetShortCuts can be read in the menus as well.
  menu->setToolTipsVisible(true);
  menus_[name] = menu;
  return menu;
}

// Builds the main menu, then the pop-ups for the toolbar buttons. It needs the actions from
// BuildActions and has to run before BuildToolbars, which fetches these menus by name and fills
// PopupMenu_Toolbars.
void TFormMehrspurEditor::BuildMenus() {
  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName("MainMenu");
  MainMenu->hide();  // the toolbar "Mainmenu" shows its menus
  SetMainMenu(MainMenu);
  // Appends the named actions in order, with "-" as a separator. Unavailable actions are left out
  // but separators are not, so a group may end up empty between two of them; QMenu folds
  // neighbouring separators into one and hides those at either end. That also lets a call end or
  // begin with "-" to set off the sub-menu that comes before or after it.
  const auto add = [this](QMenu* menu, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      if (std::string_view(name) == "-") {
        menu->addSeparator();
      } else if (IsActionAvailable(name)) {
        // IsActionAvailable also says yes to a name that is not in kActions, since it merely
        // judges the text. A misspelt name would then hand a null action to the menu, so a new
        // entry belongs in the table first.
        menu->addAction(Action(name));
      }
    }
  };
  // The calls to add and AddMenu alternate on purpose: each one appends at the end, so the Re-Open
  // sub-menu lands between Open and Save, and Export sits just above the last separator and Exit.
  QMenu* project = AddMenu(nullptr, "MI_Main_Project", "Project");
  add(project, {"Action_Project_Openproject"});
  // The sub-menu is made empty and gets no entries in this method.
  QMenu* history = AddMenu(project, "MI_Project_ProjectHistory", "Re-Open");
  // The sub-menu's own entry is an action that Qt made, separate from
  // Action_Project_ProjectHistory of the table. The ending "_Menu" keeps the two object names
  // different, so a search by object name finds the right one.
  history->menuAction()->setObjectName("Action_Project_ProjectHistory_Menu");
  add(project, {"Action_Project_Saveproject", "Action_Project_SaveProjectAs", "Action_CloseProject",
                "Action_Project_CloseAllProjects", "-", "Action_Project_ProjectSettings",
                "Action_Project_GlobalSettings", "Action_Project_ShowProjectInExplorer", "Action_Project_UpdateFiles",
                "Action_Project_Clearclipboard"});
  QMenu* exportMenu = AddMenu(project, "MI_Project_Export", "Export");
  add(exportMenu, {"Action_Project_Export_CopyProject", "Action_Project_Export_ProjectAsAVIfile",
                   "Action_Project_Export_WavetracksAsWaveFile"});
  // The sub-menu's entry follows its contents: with nothing to export it would disappear from the
  // Project menu. The project copy and the video export carry no condition in IsActionAvailable,
  // so these two are in the menu even when the wave track's entry is left out.
  exportMenu->menuAction()->setVisible(!exportMenu->isEmpty());
  add(project, {"-", "Action_Project_Exit"});

  QMenu* edit = AddMenu(nullptr, "MI_Main_Edit", "Edit");
  // Clear clipboard is already in the Project menu. It is the same QAction in both places, so its
  // enabled state, its text and its handler are shared and need no copying.
  add(edit, {"Action_Edit_Undo", "Action_Edit_Redo", "-", "Action_Edit_Cut", "Action_Edit_Copy", "Action_Edit_Paste",
             "Action_Edit_Delete", "Action_Project_Clearclipboard", "-", "Action_Edit_Group", "Action_Edit_TotalUngroup",
             "Action_Edit_SaveAsMacro", "-"});
  QMenu* insert = AddMenu(edit, "MI_Edit_Commands_Insert", "Insert commands");
  add(insert, {"Action_ToggleToNextInsertCommandsMode", "-", "Action_EditMode_InsertControlCommands",
               "Action_EditMode_Wave_InsertSample", "Action_EditMode_Wave_InsertVolumePoints",
               "Action_EditMode_DMX_InsertFadeCommands"});
  // The sub-menu is made just when the track can be created. Otherwise an entry with nothing
  // behind it would remain in the insert menu, because add would leave out all of its actions.
  if (IsActionAvailable("Action_Commands_ZLNKtrack")) {
    // The Z-LNK-track entry holds the track's nine insert modes.
    QMenu* zlnk = AddMenu(nullptr, "MI_Edit_Commands_Insert_ZLNK", "Z-LNK-track");
    add(zlnk, {"Action_EditMode_ZLNK_InsertFadeCommands", "Action_EditMode_ZLNK_InsertFadeCommandsWithTransport",
               "Action_EditMode_ZLNK_InsertFlashCommands", "Action_EditMode_ZLNK_InsertSlideTransportCommands",
               "Action_EditMode_ZLNK_InsertShutterCommands", "Action_EditMode_ZLNK_InsertStandbyCommands",
               "Action_EditMode_ZLNK_InsertRelaisCommands", "Action_EditMode_ZLNK_InsertRS232commands",
               "Action_EditMode_ZLNK_InsertIRcommands"});
    QAction* track = Action("Action_Commands_ZLNKtrack");
    // The table's own action becomes the entry that opens the sub-menu, which keeps its name and
    // caption. This is why AddMenu gets no parent above: with one, Qt would add a second entry of
    // its own. setMenu does not take the menu over, and it stays with the window.
    track->setMenu(zlnk);
    insert->addAction(track);
  }
  // Built in the same way as the Z-LNK entry. The test asks for the track class and not for the 3D
  // output, so the commands can be inserted in a window that has the track without the output's
  // manager.
  if (IsActionAvailable("Action_Commands_lumaGRIDtrack")) {
    QMenu* lumaGRID = AddMenu(nullptr, "MI_Edit_Commands_Insert_lumaGRID", "lumaGRID-track");
    add(lumaGRID, {"Action_EditMode_lumaGRID_InsertSingleCommand", "Action_EditMode_lumaGRID_InsertGroupOfCommands",
                   "Action_EditMode_lumaGRID_InsertCompleteStatusOfCommands"});
    QAction* track = Action("Action_Commands_lumaGRIDtrack");
    track->setMenu(lumaGRID);
    insert->addAction(track);
  }
  QMenu* select = AddMenu(edit, "MI_Edit_Commands_Select", "Select commands");
  add(select, {"Action_Commands_Select_None", "Action_Commands_Select_All", "Action_Commands_Select_WithinMouseRectangle",
               "Action_Commands_Select_RightOfLocator", "Action_Commands_Select_AllWithinMarkedArea"});
  QMenu* tools = AddMenu(edit, "MI_Edit_Toolfunctions", "Tool functions");
  add(tools, {"Action_EditMode_Function_StretchSelectedCommands", "Action_EditMode_Function_CheckFiltergraphs"});
  add(edit, {"-", "Action_EditMode_UnLock", "Action_EditMode_Lock", "Action_EditMode_LockChangingPassword"});

  QMenu* modes = AddMenu(nullptr, "MI_Main_Modes", "Modes");
  add(modes, {"Action_Modes_ActualEditMode", "-", "Action_Modes_SingleMode", "Action_Modes_SwapSnapMode",
              "Action_Modes_SwapXFineMode", "Action_Modes_SwapYFineMode"});
  QMenu* grid = AddMenu(modes, "MI_Modes_Grid", "Grid mode");
  // The three entries are in one exclusive group from BuildActions, so the menu shows a single
  // mark that moves. BuildToolbars uses this same menu object as the drop-down of the grid button,
  // so both places agree without extra code.
  add(grid, {"Action_Modes_Grid_Off", "Action_Modes_Grid_ShowOnly", "Action_Modes_Grid_ON"});
  QMenu* values = AddMenu(modes, "MI_Modes_InsertValuesMode", "Value mode");
  add(values, {"Action_Modes_InsertValuesMode_Default", "Action_Modes_InsertValuesMode_Actual",
               "Action_Modes_InsertValuesMode_PrevCommand"});
  QMenu* parameters = AddMenu(modes, "MI_Modes_EditparametersMode", "Edit-parameters mode");
  add(parameters, {"Action_EditParametersMode_XYZRedGreenBlue", "Action_EditParametersMode_XRed",
                   "Action_EditParametersMode_YGreen", "Action_EditParametersMode_ZBlue",
                   "Action_EditParametersMode_WAlpha"});
  add(modes, {"-", "Action_Modes_XFine_Increment", "Action_Modes_XFine_Decrement", "Action_Modes_XFine_Reset",
              "Action_Modes_YFine_Increment", "Action_Modes_YFine_Decrement", "Action_Modes_YFine_Reset", "-",
              "Action_Mode_Presenter", "Action_Global_Tools_Lock", "Action_Global_Tools_UnLock"});
  // The entry is asked for before the sub-menu is made, since AddMenu with a parent adds it at
  // once and would leave an empty "Z-LNK" entry behind.
  if (IsActionAvailable("Action_Modes_ZLNK")) {
    QMenu* zlnkModes = AddMenu(modes, "MI_Modes_ZLNK", "Z-LNK");
    add(zlnkModes, {"Action_Modes_ZLNK_StandBy", "Action_Modes_ZLNK_StandbyZero", "Action_Modes_ZLNK_AutomaticStandby",
                    "Action_Modes_ZLNK_ScanAllDevs", "Action_Modes_ZLNK_ZLNKDevSettings", "-",
                    "Action_Modes_ZLNK_LBE"});
  }

  // The five sub-menus below are also the sources of the toolbar pop-ups listed at the end of this
  // method. An entry added here appears in the matching pop-up too, with no second list to keep
  // up.
  QMenu* tracks = AddMenu(nullptr, "MI_Main_Tracks", "Tracks");
  QMenu* zoom = AddMenu(tracks, "MI_Tracks_Zoom", "Zoom");
  add(zoom, {"Action_View_Zoom_In", "Action_View_Zoom_Out", "-", "Action_View_Zoom_Area", "Action_View_Zoom_Selected",
             "Action_View_Zoom_All", "-", "Action_View_Zoom_10min", "Action_View_Zoom_1min", "Action_View_Zoom_10s",
             "Action_View_Zoom_1s", "Action_View_Zoom_01s", "Action_View_Zoom_1to3"});
  QMenu* scroll = AddMenu(tracks, "MI_Tracks_Scroll", "Scroll");
  add(scroll, {"Action_View_Scroll_ScrollTo0", "Action_View_Scroll_ScrollToEndOfProject",
               "Action_View_Scroll_ScrollToAreaStart", "Action_View_Scroll_ScrolltoAreaEnd",
               "Action_View_Scroll_Locator"});
  QMenu* size = AddMenu(tracks, "MI_Tracks_Size", "Size");
  add(size, {"Action_Tracks_Size_Small", "Action_Tracks_Size_Normal", "Action_Tracks_Size_Big"});
  QMenu* trackSelect = AddMenu(tracks, "MI_Tracks_Select", "Select tracks");
  add(trackSelect, {"Action_Tracks_Select_All", "Action_Tracks_Select_None"});
  QMenu* area = AddMenu(tracks, "MI_Tracks_Area", "Area");
  add(area, {"Action_Area_CreateWithTheMouse", "Action_Area_OverSelectedCommands", "Action_Area_EntireProject",
             "Action_Area_StartTo0", "Action_Area_EndToEndOfProject", "Action_Area_StartToLocator",
             "Action_Area_EndToLocator", "Action_Area_Remove"});
  add(tracks, {"-", "Action_Tracks_Configure"});

  QMenu* playback = AddMenu(nullptr, "MI_Main_Playback", "Playback");
  add(playback, {"Action_Playback_Start", "Action_Playback_Pause", "Action_Playback_Stop",
                 "Action_Playback_StartPause", "Action_Playback_StopPause", "-"});
  QMenu* playMode = AddMenu(playback, "MI_Playback_Playmode", "Playmode");
  add(playMode, {"Action_Playback_Playmode_Normal", "Action_Playback_Playmode_Looparea",
                 "Action_Playback_Playmode_Excludearea"});
  QMenu* scrollMode = AddMenu(playback, "MI_Playback_Scrollmode", "Scrollmode");
  add(scrollMode, {"Action_Playback_ScrollMode_Noscrolling", "Action_Playback_ScrollMode_Pagescrolling",
                   "Action_Playback_ScrollMode_Softscrolling"});
  add(playback, {"Action_Playback_Continue_Toggle", "Action_Playback_Continue_ON", "Action_Playback_Continue_OFF",
                 "-", "Action_ShortCut_GlobalPosition_Next", "Action_ShortCut_GlobalPosition_Prev", "Action_Goto_0",
                 "Action_Goto_AreaStart", "Action_Goto_AreaEnd", "Action_Goto_NextControlCommand",
                 "Action_Goto_PrevControlCommand", "Action_Goto_ID", "-", "Action_Speed_ResetToOne",
                 "Action_Speed_Faster", "Action_Speed_Slower", "Action_PlaybackVolumeUP", "Action_PlaybackVolumeDOWN",
                 "Action_SystemVolumeUp", "Action_SystemVolumeDown"});

  QMenu* windows = AddMenu(nullptr, "MI_Main_Windows", "Windows");
  add(windows, {"Action_WindowManagerStandard"});
  QMenu* saveWindows = AddMenu(windows, "MI_WindowManager_Savewindows", "Save windows");
  // The five numbered actions are added directly because IsActionAvailable has no condition for
  // them. Storing sits in a sub-menu of its own and restoring directly in the Windows menu; the
  // captions are the same "User 1" to "User 5" in both, so the place tells the operator which is
  // which.
  for (int i = 1; i <= 5; ++i)
    saveWindows->addAction(Action("Action_WindowManager_Save_User" + std::to_string(i)));
  for (int i = 1; i <= 5; ++i) windows->addAction(Action("Action_WindowManager_Activate_User" + std::to_string(i)));
  add(windows, {"-", "Action_WindowManager_ToolbarMenu", "Action_ShortCut_ActivateMultitrackEditor",
                "Action_ShortCut_ActivateControlCenter", "Action_ShortCut_ActivateToolsWindow",
                "Action_Windows_Stayontop"});

  QMenu* help = AddMenu(nullptr, "MI_Main_Help", "Help");
  add(help, {"Action_Call_Help", "Action_Visit_MOXTeamHollek_Documentation_Online",
             "Action_Visit_MOXTeamHollek_Homepage", "-", "Action_AboutMeridon2"});

  // This has to run before the loop below. The list there includes "MI_Main_lumaGRID", which
  // nothing above creates, and the loop passes over a menu that is not there yet.
  BuildScreenMenu();
  // This list sets the order from left to right, whatever order the menus were built in: the
  // lumaGRID menu is built last but stands between Playback and Windows. BuildToolbars has the
  // same list for the menu buttons, so change both together.
  for (const char* top : {"MI_Main_Project", "MI_Main_Edit", "MI_Main_Modes", "MI_Main_Tracks", "MI_Main_Playback",
                          "MI_Main_lumaGRID", "MI_Main_Windows", "MI_Main_Help"})
    if (QMenu* menu = Menu(top)) MainMenu->addMenu(menu);

  // The pop-ups that mirror branches of the main menu fill themselves when they open.
  const std::pair<const char*, const char*> mirrors[] = {
      {"PopupMenu_Tracks_ZoomFunctions", "MI_Tracks_Zoom"},
      {"PopupMenu_Tracks_ScrollFunctions", "MI_Tracks_Scroll"},
      {"PopupMenu_Tracks_SelectFunctions", "MI_Tracks_Select"},
      {"PopupMenu_Tracks_SizeFunctions", "MI_Tracks_Size"},
      {"PopupMenu_Tracks_AreaFunctions", "MI_Tracks_Area"},
      {"PopupMenu_Edit_InsertCommandsFunctions", "MI_Edit_Commands_Insert"},
      {"PopupMenu_EditModes", "MI_Edit_Commands_Insert"},
      {"PopupMenu_Edit_SelectCommandsFunctions", "MI_Edit_Commands_Select"},
      {"PopupMenu_Project_SaveAs", "MI_Project_Export"},
  };
  // Each pop-up is copied from its branch every time it is about to open, so it shows the entries
  // the branch has at that moment. Until its first opening it is empty. Two pop-ups share the
  // insert branch: one hangs on the insert button and the other on the edit mode button. The
  // lambda keeps the two menu pointers by value; both menus live as long as the window, and each
  // branch must have been built above.
  for (const auto& [popupName, branch] : mirrors) {
    QMenu* popup = AddMenu(nullptr, popupName, "");
    QMenu* source = Menu(branch);
    connect(popup, &QMenu::aboutToShow, this, [popup, source] { CopyMenuItemsAsActions(popup, source, true); });
  }
  // Made empty and without a title, and not tied to the mirror list above. BuildToolbars hangs it
  // on the Open button, where the arrow opens it.
  PopupMenu_ProjectHistory = AddMenu(nullptr, "PopupMenu_ProjectHistory", "");

  // The toolbar menu.
  PopupMenu_Toolbars = AddMenu(nullptr, "PopupMenu_Toolbars", "- Show / Hide toolbars - ");
  // Runs each time just before the menu appears, so the entries can be brought up to date with the
  // toolbars before the operator sees them.
  connect(PopupMenu_Toolbars, &QMenu::aboutToShow, this, [this] { PopupMenu_ToolbarsPopup(); });
}

// Makes a toolbar as a band of controlBar_, which therefore has to exist first. The toolbar is
// recorded twice: in toolbars_ in the order of creation, which becomes the order of the show/hide
// entries, and in toolbarByName_ for Toolbar. The object name also goes into the name of its
// show/hide entry.
QToolBar* TFormMehrspurEditor::AddToolbar(const std::string& name, const std::string& caption) {
  auto* toolbar = new QToolBar(QString::fromStdString(caption), controlBar_);
  toolbar->setObjectName(QString::fromStdString(name));
  toolbar->setToolTip(QString::fromStdString(caption));  // each toolbar's caption is its hint
  // The toolbars sit in the control bar and not in the docking areas of a main window, so Qt's own
  // dragging and floating are switched off and the placing is left to the band.
  toolbar->setMovable(false);
  toolbar->setFloatable(false);
  toolbar->setIconSize(QSize(16, 16));
  toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // All bands get the same height, whatever they contain. A control put into a toolbar has to fit
  // into it.
  toolbar->setFixedHeight(TMehrspurEditorControlBar::kBandHeight);
  toolbars_.push_back(toolbar);
  toolbarByName_[name] = toolbar;
  controlBar_->AddBand(toolbar);
  return toolbar;
}

// Follows the rules of the menus' add: "-" is a separator and unavailable actions are left out. A
// toolbar whose unit is missing may therefore end up with no buttons but still exists, keeps its
// name and has its entry in the toolbar menu.
void TFormMehrspurEditor::AddToolbarActions(QToolBar* toolbar, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (name == "-") {
      toolbar->addSeparator();
    } else if (IsActionAvailable(name)) {
      // Qt makes the button for the action by itself and gives it no object name. Code that needs
      // the button asks widgetForAction for it, as the stand-by button does below.
      toolbar->addAction(Action(name));
    }
  }
}

// Makes a named button in one of three forms. With an action and a menu, the face runs the action
// and a small arrow opens the menu; with an action alone it is a plain button; with a menu alone a
// click opens the menu. It does not ask IsActionAvailable, so the caller has to pass something
// that exists. The button is returned so that the caller can change the popup mode or the style.
QToolButton* TFormMehrspurEditor::AddMenuButton(QToolBar* toolbar, const std::string& name, QMenu* menu,
                                                QAction* action) {
  auto* button = new QToolButton(toolbar);
  button->setObjectName(QString::fromStdString(name));
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  if (action) {
    // The button takes text, icon, tooltip and check mark from the action and follows later
    // changes to them. A click on the face triggers the action, so no separate handler is needed.
    button->setDefaultAction(action);
    if (menu) {
      button->setMenu(menu);
      button->setPopupMode(QToolButton::MenuButtonPopup);
    }
  } else if (menu) {
    // The title is copied once. A menu renamed later would leave the button with its old text,
    // unlike a button with a default action.
    button->setText(menu->title());
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
  }
  // The toolbar takes the widget over and deletes it together with itself.
  toolbar->addWidget(button);
  return button;
}

// Builds the toolbars one after another, then the toolbar menu that lists them. It needs
// controlBar_, the actions and the menus, so BuildActions and BuildMenus come first. The variable
// bar always stands for the toolbar being filled. The creation order is the order of the entries
// in the toolbar menu, so moving a block moves its entry too.
void TFormMehrspurEditor::BuildToolbars() {
  QToolBar* bar = nullptr;

  bar = AddToolbar("ToolBar_MainMenu", "Mainmenu");
  for (const char* top : {"MI_Main_Project", "MI_Main_Edit", "MI_Main_Modes", "MI_Main_Tracks", "MI_Main_Playback",
                          "MI_Main_lumaGRID", "MI_Main_Windows", "MI_Main_Help"}) {
    // A branch that BuildMenus did not create gets no button, just as it has no place in the menu
    // bar.
    if (!Menu(top)) continue;
    QToolButton* button = AddMenuButton(bar, std::string("ToolButton_") + top, Menu(top), nullptr);
    // These buttons have a title and no icon, so the room kept for one is dropped.
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  }

  bar = AddToolbar("ToolBar_File", "Project: Open / Save");
  // A click opens a project through the action; the arrow offers the history menu.
  AddMenuButton(bar, "ToolButton_Project_Open", PopupMenu_ProjectHistory, Action("Action_Project_Openproject"));
  // Its drop-down offers the project's other ways out: the export entries.
  AddMenuButton(bar, "ToolButton_Project_Save", Menu("PopupMenu_Project_SaveAs"), Action("Action_Project_Saveproject"));

  bar = AddToolbar("ToolBar_StartStopPause", "Playback: Start Pause Stop / Playmode / Scrollmode");
  AddToolbarActions(bar, {"Action_Playback_Start", "Action_Playback_Pause", "Action_Playback_Stop"});
  // The mode buttons show the chosen mode; their face has no command of its own, so a click
  // opens the mode list.
  AddMenuButton(bar, "ToolButton_PlayMode", Menu("MI_Playback_Playmode"), Action("Action_Playback_Playmode"))
      ->setPopupMode(QToolButton::InstantPopup);
  AddMenuButton(bar, "ToolButton_ScrollMode", Menu("MI_Playback_Scrollmode"), Action("Action_Playback_Scrollmode"))
      ->setPopupMode(QToolButton::InstantPopup);
  // The button passes no menu, so it is a plain toggle whose pressed look follows the check mark
  // of the action.
  AddMenuButton(bar, "ToolButton_Playback_Continue_Toggle", nullptr, Action("Action_Playback_Continue_Toggle"));
  // Runs after the last button has been added, because it changes just those present now. Buttons
  // added through AddMenuButton are found too, since the toolbar keeps an action for each added
  // widget. A button whose action has no icon still shows its text, because QToolButton falls back
  // to that, so the mode buttons can go on naming the chosen mode.
  for (QAction* a : bar->actions())
    if (QWidget* w = bar->widgetForAction(a); auto* b = qobject_cast<QToolButton*>(w))
      b->setToolButtonStyle(Qt::ToolButtonIconOnly);

  bar = AddToolbar("ToolBar_TimeDisplay", "Information: Locator-position");
  // The panel wraps the time field so that the layout can keep a margin of one pixel around it
  // within the band.
  Panel_ZeitAnzeige = new QWidget(bar);
  Panel_ZeitAnzeige->setObjectName("Panel_ZeitAnzeige");
  auto* timeLayout = new QHBoxLayout(Panel_ZeitAnzeige);
  timeLayout->setContentsMargins(1, 1, 1, 1);
  MouseUpDownEdit_ZeitAnzeige = new TMouseUpDownEdit(Panel_ZeitAnzeige);
  MouseUpDownEdit_ZeitAnzeige->setObjectName("MouseUpDownEdit_ZeitAnzeige");
  // A first text in the form hours, minutes, seconds and milliseconds, shown until a real position
  // is written into the field.
  MouseUpDownEdit_ZeitAnzeige->SetText("0:00:00.000");
  // The font is copied, changed and set again, because a widget hands out its font for reading
  // only. Three points are added to the size it already has, so 9 points become 12, in bold.
  QFont big = MouseUpDownEdit_ZeitAnzeige->font();
  big.setPointSize(big.pointSize() + 3);
  big.setBold(true);
  MouseUpDownEdit_ZeitAnzeige->setFont(big);
  timeLayout->addWidget(MouseUpDownEdit_ZeitAnzeige);
  bar->addWidget(Panel_ZeitAnzeige);

  bar = AddToolbar("ToolBar_Edit_UndoRedo", "Edit: Undo and Redo last editing, Insert and Select commands");
  // The undo and redo buttons are kept in members, so other methods can reach them without a
  // search. They get no menu, so they have no arrow.
  ToolButton_Edit_Undo = AddMenuButton(bar, "ToolButton_Edit_Undo", nullptr, Action("Action_Edit_Undo"));
  ToolButton_Edit_Redo = AddMenuButton(bar, "ToolButton_Edit_Redo", nullptr, Action("Action_Edit_Redo"));
  // The drop-down is a pop-up that fills itself when it opens, so it may well be empty at this
  // point. The check for a missing menu in AddMenuButton is about a null pointer and not about
  // entries.
  AddMenuButton(bar, "ToolButton_Edit_InsertCommands", Menu("PopupMenu_Edit_InsertCommandsFunctions"),
                Action("Action_Edit_Commands_Insert_DoLastInsert"));
  AddMenuButton(bar, "ToolButton_Edit_SelectCommands", Menu("PopupMenu_Edit_SelectCommandsFunctions"),
                Action("Action_Edit_Commands_Select_DoLastSelect"));

  bar = AddToolbar("ToolBar_Edit_CutCopyPasteDelete", "Edit: Cut / Copy / Paste / Delete");
  AddToolbarActions(bar, {"Action_Edit_Cut", "Action_Edit_Copy", "Action_Edit_Paste", "Action_Edit_Delete"});
  // The cut action's caption is a sentence; its button says it in a word.
  Action("Action_Edit_Cut")->setIconText("Cut");

  bar = AddToolbar("ToolBar_SelectedCommands", "Edit: Group / Ungroup");
  AddToolbarActions(bar, {"Action_Edit_Group", "Action_Edit_TotalUngroup"});

  bar = AddToolbar("ToolBar_ActualEditMode", "Modes: Actual Editmode");
  // Its click drops down the modes; the action itself runs from its key and the menu.
  if (QToolButton* button = AddMenuButton(bar, "ToolButton_ActualEditMode", Menu("PopupMenu_EditModes"),
                                          Action("Action_Modes_ActualEditMode")))
    button->setPopupMode(QToolButton::InstantPopup);

  bar = AddToolbar("ToolBar_EditMode_Functions", "Edit: Tool functions (Stretch selected commands)");
  AddToolbarActions(bar, {"Action_EditMode_Function_StretchSelectedCommands"});

  bar = AddToolbar("ToolBar_ZoomInOut", "Tracks: Zoom, Scroll, Size and Select tracks");
  ToolButton_Zoom_In = AddMenuButton(bar, "ToolButton_Zoom_In", nullptr, Action("Action_View_Zoom_In"));
  ToolButton_Zoom_Out = AddMenuButton(bar, "ToolButton_Zoom_Out", nullptr, Action("Action_View_Zoom_Out"));
  AddMenuButton(bar, "ToolButton_Tracks_Zoom", Menu("PopupMenu_Tracks_ZoomFunctions"),
                Action("Action_Tracks_Zoom_DoLastZoom"));
  AddMenuButton(bar, "ToolButton_Tracks_Scroll", Menu("PopupMenu_Tracks_ScrollFunctions"),
                Action("Action_Tracks_Scroll_DoLastScroll"));
  AddMenuButton(bar, "ToolButton_Tracks_Size", Menu("PopupMenu_Tracks_SizeFunctions"),
                Action("Action_Tracks_Size_DoLastSize"));
  AddMenuButton(bar, "ToolButton_Tracks_Select", Menu("PopupMenu_Tracks_SelectFunctions"),
                Action("Action_Tracks_Select_DoLastSelect"));
  AddMenuButton(bar, "ToolButton_Tracks_Area", Menu("PopupMenu_Tracks_AreaFunctions"),
                Action("Action_Tracks_Area_DoLastArea"));

  bar = AddToolbar("ToolBar_Editor_States", "Modes: Editor states (important)");
  AddToolbarActions(bar, {"Action_Modes_SingleMode", "Action_Modes_SwapSnapMode", "Action_Modes_SwapXFineMode",
                          "Action_Modes_SwapYFineMode"});
  // A right click on the grid button opens the project settings.
  AddMenuButton(bar, "ToolButton_Modes_Grid", Menu("MI_Modes_Grid"), Action("Action_Modes_Grid"))->installEventFilter(this);
  AddMenuButton(bar, "ToolButton_Modes_InsertValuesMode", Menu("MI_Modes_InsertValuesMode"),
                Action("Action_Modes_InsertValuesMode"));
  AddMenuButton(bar, "ToolButton_Modes_CommandEditParameterModes", Menu("MI_Modes_EditparametersMode"),
                Action("Action_Modes_EditparametersMode"));
  // This button has no action behind it: its own check mark holds the setting, which starts
  // switched on. It therefore has no menu entry and no key in SetShortCuts, and code that needs
  // the setting has to ask the button.
  ToolButton_Modes_OnPaste_CheckConnections = new QToolButton(bar);
  ToolButton_Modes_OnPaste_CheckConnections->setObjectName("ToolButton_Modes_OnPaste_CheckConnections");
  ToolButton_Modes_OnPaste_CheckConnections->setCheckable(true);
  ToolButton_Modes_OnPaste_CheckConnections->setChecked(true);
  ToolButton_Modes_OnPaste_CheckConnections->setText("Abs.");
  ToolButton_Modes_OnPaste_CheckConnections->setAutoRaise(true);
  bar->addWidget(ToolButton_Modes_OnPaste_CheckConnections);

  bar = AddToolbar("ToolBar_Editor_ZLNK_States", "Modes: Z-LNK states");
  AddToolbarActions(bar, {"Action_Modes_ZLNK_StandBy", "Action_Modes_ZLNK_StandbyZero",
                          "Action_Modes_ZLNK_AutomaticStandby"});
  // The result is null when the Z-LNK unit is missing, because AddToolbarActions has then left the
  // action out and no button exists. The filter goes on the button and not on the action, since a
  // right click is an event of the widget.
  if (QWidget* standby = bar->widgetForAction(Action("Action_Modes_ZLNK_AutomaticStandby"))) {
    // A right click opens the stand-by's settings.
    standby->setObjectName("ToolButton_Modes_ZLNK_AutomaticStandby");
    standby->installEventFilter(this);
  }
  // The label is created even without the Z-LNK unit, so code that writes to it finds a valid
  // pointer.
  Label_Modes_ZLNK_AutomaticStandby = new QLabel(bar);
  Label_Modes_ZLNK_AutomaticStandby->setObjectName("Label_Modes_ZLNK_AutomaticStandby");
  // Inside a toolbar the visibility of a widget is ruled by the action that addWidget returns, and
  // hiding the label itself would not last. That is why setVisible is called on the result here.
  bar->addWidget(Label_Modes_ZLNK_AutomaticStandby)->setVisible(IsActionAvailable("Action_Modes_ZLNK_AutomaticStandby"));
  // Added in a second call so that the label stands directly beside the automatic stand-by button,
  // with these three behind it.
  AddToolbarActions(bar, {"Action_Modes_ZLNK_ScanAllDevs", "Action_Modes_ZLNK_ZLNKDevSettings", "Action_Modes_ZLNK_LBE"});
  AddToolbar("ToolBar_Settings", "Project: Settings");
  bar = AddToolbar("ToolBar_Help", "Help");
  AddToolbarActions(bar, {"Action_Call_Help"});
  // Created here to take its place in the order of toolbars_, but filled at the end, when
  // BuildScreenToolbars gets it together with the black and freeze screen toolbar.
  QToolBar* screenBar = AddToolbar("ToolBar_LumaGRID", "Screen: Enable / Fullscreen / Settings");

  // Puts a label and a slider side by side into a toolbar. The label is passed as a reference to
  // the pointer, because the window's member is set from inside. The slider is a template
  // parameter, which lets the same code take a TVolumeRegler and a TSchiebeRegler; the caller has
  // to create it first and sets its range afterwards.
  const auto addSlider = [](QToolBar* toolbar, QLabel*& label, const char* labelName, auto* slider,
                            const char* sliderName, const char* text) {
    label = new QLabel(text, toolbar);
    label->setObjectName(labelName);
    toolbar->addWidget(label);
    slider->setObjectName(sliderName);
    slider->setFixedSize(90, 18);
    toolbar->addWidget(slider);
  };
  bar = AddToolbar("ToolBar_SystemVolume", "System: Volume");
  SchiebeRegler_SystemVolume = new TVolumeRegler(bar);
  addSlider(bar, Label_SysVolInfo, "Label_SysVolInfo", SchiebeRegler_SystemVolume, "SchiebeRegler_SystemVolume",
            "Sys:");
  // The system volume in the mixer's units.
  SchiebeRegler_SystemVolume->SetMinValue(0);
  // The range differs from that of the playback volume below, which counts in percent. A value
  // cannot be passed from one slider to the other without converting it.
  SchiebeRegler_SystemVolume->SetMaxValue(65535);
  bar = AddToolbar("ToolBar_PlaybackVolume", "Playback: Volume");
  SchiebeRegler_PlaybackVolume = new TVolumeRegler(bar);
  addSlider(bar, Label_PlaybackVolume, "Label_PlaybackVolume", SchiebeRegler_PlaybackVolume,
            "SchiebeRegler_PlaybackVolume", "Vol: 100%");
  SchiebeRegler_PlaybackVolume->SetMinValue(0);
  // The range is percent, and the standard value of 100 agrees with the first text of the label,
  // "Vol: 100%".
  SchiebeRegler_PlaybackVolume->SetMaxValue(100);
  SchiebeRegler_PlaybackVolume->SetStandardValue(100);
  bar = AddToolbar("ToolBar_Playbackrate", "Playback: Speed");
  SchiebeRegler_Speed = new TSchiebeRegler(bar);
  addSlider(bar, Label_Speed, "Label_Speed", SchiebeRegler_Speed, "SchiebeRegler_Speed", "Speed: 1.000");
  SchiebeRegler_Speed->SetMinValue(0);
  // The slider counts in thousandths of normal speed: 1000 is the 1.000 shown in the label, so the
  // range from 0 to 2000 runs from standstill to double speed. Code that sets or reads it has to
  // multiply or divide by 1000.
  SchiebeRegler_Speed->SetMaxValue(2000);
  // The range is set first, so the value already lies inside it. Its handler is attached later, in
  // ConnectOperatingHandlers.
  SchiebeRegler_Speed->SetValueSilent(1000);
  SchiebeRegler_Speed->SetStandardValue(1000);

  AddToolbar("ToolBar_SysInfos", "System: Infos");
  // The second toolbar is created while the arguments are worked out, so it is the last in the
  // order. This line has to stay above the loop below, or neither it nor anything else made here
  // would get an entry in the toolbar menu.
  BuildScreenToolbars(screenBar, AddToolbar("ToolBar_lumaGRID_BlackFreezeScreen", "Screen: Black- / Freeze screen"));

  // The toolbar menu: one show/hide entry per toolbar, then the arrangements.
  for (QToolBar* toolbar : toolbars_) {
    // The entry takes the caption of the toolbar as its text and the toolbar's object name as part
    // of its own, as in "PopupMenu_Toolbar_ToolBar_File", so it can be found for a given toolbar.
    QAction* entry = PopupMenu_Toolbars->addAction(toolbar->windowTitle());
    entry->setObjectName("PopupMenu_Toolbar_" + toolbar->objectName());
    entry->setCheckable(true);
    // Connected to triggered and not to toggled: bringing the check marks into line from code then
    // does not show or hide anything, and just a click does. The value passed is the new state of
    // the mark. The lambda holds its own copy of the toolbar pointer, so each entry acts on its
    // own toolbar.
    connect(entry, &QAction::triggered, this, [this, toolbar](bool checked) {
      toolbar->setVisible(checked);
      FLastRefresh1000Tick = 0;
    });
  }
  PopupMenu_Toolbars->addSeparator();
  // The two entries share one method: true asks for the standard arrangement and false, below, for
  // alignment to the left.
  connect(PopupMenu_Toolbars->addAction("...standard arrangement"), &QAction::triggered, this,
          [this] { Toolbars_ArrangeOrAlign(true); });
  connect(PopupMenu_Toolbars->addAction("...align left"), &QAction::triggered, this,
          [this] { Toolbars_ArrangeOrAlign(false); });
  PopupMenu_Toolbars->addSeparator();
  // Five slots, numbered from 1 as the operator sees them. For i = 3 the text is "- [Empty-3]" and
  // the object name "MI_Toolbars_Restore3". The number is captured by value, so each entry keeps
  // its own slot after the loop has ended.
  for (int i = 1; i <= 5; ++i) {
    QAction* restore = PopupMenu_Toolbars->addAction(QString("- [Empty-%1]").arg(i));
    restore->setObjectName(QString("MI_Toolbars_Restore%1").arg(i));
    connect(restore, &QAction::triggered, this, [this, i] { RestoreToolbarArrangement(i); });
  }
  QMenu* save = PopupMenu_Toolbars->addMenu("Save toolbars");
  save->setObjectName("MI_Toolbars_Save");
  // The same five numbers as the restore entries, so "MI_Toolbars_Save3" stores what
  // "MI_Toolbars_Restore3" brings back. Changing the number of slots means changing both loops.
  for (int i = 1; i <= 5; ++i) {
    QAction* item = save->addAction(QString("- [Empty-%1]").arg(i));
    item->setObjectName(QString("MI_Toolbars_Save%1").arg(i));
    connect(item, &QAction::triggered, this, [this, i] { SaveToolbarArrangement(i); });
  }
  PopupMenu_Toolbars->addSeparator();
  QAction* showAll = PopupMenu_Toolbars->addAction("...show all");
  showAll->setObjectName("MI_Toolbars_ShowAll");
  connect(showAll, &QAction::triggered, this, [this] { ShowHideAllToolbars(true); });
  QAction* hideAll = PopupMenu_Toolbars->addAction("...hide all");
  hideAll->setObjectName("MI_Toolbars_HideAll");
  connect(hideAll, &QAction::triggered, this, [this] { ShowHideAllToolbars(false); });
  PopupMenu_Toolbars->addSeparator();
  QAction* configurate = PopupMenu_Toolbars->addAction("Configurate...");
  configurate->setObjectName("Toolbars_Configurate");
  connect(configurate, &QAction::triggered, this, [this] {
    // The dialog is looked up at the click and not when the menu is built, so it may be created
    // later than the toolbars. As long as there is none, the entry does nothing.
    if (ToolbarConfiguratorDLG) ToolbarConfiguratorDLG->Execute(this);
  });
}

// ---- The handlers of the operator's commands ----

void TFormMehrspurEditor::ConnectOperatingHandlers() {
  // Connects an action by name to a handler and passes over unknown names. It listens to
  // triggered, so a check mark set from code runs no handler. The window is the context, which
  // ends the connection with it. Connections add up: running this method twice would run every
  // handler twice per click. Unavailable actions are connected as well, which is harmless for the
  // operator since they have no entry or key.
  const auto on = [this](const char* name, auto handler) {
    if (QAction* a = Action(name)) connect(a, &QAction::triggered, this, handler);
  };
  // Transport.
  on("Action_Playback_Start", [this] { Global_StartPlaying(); });
  on("Action_Playback_Pause", [this] { Global_PausePlaying(); });
  on("Action_Playback_Stop", [this] { Global_StopPlaying(); });
  // The two combined keys have handlers of their own instead of triggering Start, Pause or Stop,
  // so the choice between the two states is made at the moment of the key press.
  on("Action_Playback_StartPause", [this] { StartPause(); });
  on("Action_Playback_StopPause", [this] { StopPause(); });
  on("Action_ShortCut_GlobalPosition_Next", [this] { GlobalPosition_Next(); });
  on("Action_ShortCut_GlobalPosition_Prev", [this] { GlobalPosition_Prev(); });
  // Jumps, speed and volume.
  on("Action_Goto_0", [this] { Action_Goto_0Execute(); });
  on("Action_Goto_NextControlCommand", [this] { Action_Goto_NextControlCommandExecute(); });
  on("Action_Goto_PrevControlCommand", [this] { Action_Goto_PrevControlCommandExecute(); });
  on("Action_Goto_ID", [this] { Action_Goto_IDExecute(); });
  on("Action_Goto_AreaStart", [this] { Action_Goto_AreaStartExecute(); });
  on("Action_Goto_AreaEnd", [this] { Action_Goto_AreaEndExecute(); });
  // Ten actions share one handler, which gets the digit as its argument. The digit is captured by
  // value; a reference to the loop variable would be dead by the time a key is pressed.
  for (int32_t digit = 0; digit <= 9; ++digit)
    on(("Action_ID_Add_" + std::to_string(digit)).c_str(), [this, digit] { Action_ID_AddExecute(digit); });
  on("Action_Speed_ResetToOne", [this] { Speed_ResetToOne(); });
  on("Action_Speed_Faster", [this] { Speed_Faster(); });
  on("Action_Speed_Slower", [this] { Speed_Slower(); });
  // The flag is the direction: true makes the loop players faster and false, in the next line,
  // slower.
  on("Action_SpeedINC_AV_LoopePlayer", [this] { Speed_LoopPlayers(true); });
  on("Action_SpeedDEC_AV_LoopePlayer", [this] { Speed_LoopPlayers(false); });
  on("Action_PlaybackVolumeUP", [this] { Action_PlaybackVolumeUPExecute(); });
  on("Action_PlaybackVolumeDOWN", [this] { Action_PlaybackVolumeDOWNExecute(); });
  on("Action_SystemVolumeUp", [this] { SystemVolume_Up(); });
  on("Action_SystemVolumeDown", [this] { SystemVolume_Down(); });
  on("Action_Playback_Continue_ON", [this] { Action_Playback_Continue_ONExecute(); });
  on("Action_Playback_Continue_OFF", [this] { Action_Playback_Continue_OFFExecute(); });
  on("Action_Playback_Continue_Toggle", [this] { Action_Playback_Continue_ToggleExecute(); });
  // The sliders use a callback member and not a Qt signal, so an assignment replaces an earlier
  // handler. The sliders are used without a null test, which means BuildToolbars has to run before
  // this method. The slider's own pointer is ignored, and byMouse is passed on so that the handler
  // can tell a move made with the mouse from other changes.
  SchiebeRegler_Speed->OnValueChanged = [this](TSchiebeRegler*, bool byMouse) { SchiebeRegler_SpeedValueChanged(byMouse); };
  SchiebeRegler_PlaybackVolume->OnValueChanged = [this](TSchiebeRegler*, bool byMouse) {
    SchiebeRegler_PlaybackVolumeValueChanged(byMouse);
  };
  SchiebeRegler_SystemVolume->OnValueChanged = [this](TSchiebeRegler*, bool byMouse) {
    SchiebeRegler_SystemVolumeValueChanged(byMouse);
  };
  // The labels' double clicks reach the window's application-wide event filter.
  // View.
  on("Action_View_Zoom_In", [this] { Zoom_In(); });
  on("Action_View_Zoom_Out", [this] { Zoom_Out(); });
  on("Action_View_Zoom_Area", [this] { Zoom_Bereich(); });
  on("Action_View_Zoom_Selected", [this] { Zoom_Selected(); });
  on("Action_View_Zoom_All", [this] { Zoom_all(); });
  on("Action_View_Zoom_10min", [this] { Zoom_10min(); });
  on("Action_View_Zoom_1min", [this] { Zoom_1min(); });
  on("Action_View_Zoom_10s", [this] { Zoom_10s(); });
  on("Action_View_Zoom_1s", [this] { Zoom_1s(); });
  on("Action_View_Zoom_01s", [this] { Zoom_1zs(); });
  on("Action_View_Zoom_1to3", [this] { Zoom_1to3(); });
  on("Action_View_Scroll_ScrollTo0", [this] { Scroll_Anfang(); });
  on("Action_View_Scroll_ScrollToEndOfProject", [this] { Scroll_Ende(); });
  on("Action_View_Scroll_ScrollToAreaStart", [this] { Scroll_AreaStart(); });
  on("Action_View_Scroll_ScrolltoAreaEnd", [this] { Scroll_AreaStop(); });
  on("Action_View_Scroll_Locator", [this] { Scroll_Locator(); });
  on("Action_Tracks_Size_Small", [this] { TrackHeight_Small(); });
  on("Action_Tracks_Size_Normal", [this] { TrackHeight_Standard(); });
  on("Action_Tracks_Size_Big", [this] { TrackHeight_Big(); });
  on("Action_Tracks_Select_All", [this] { TracksSelect_All(); });
  on("Action_Tracks_Select_None", [this] { Tracks_Select_None(); });
  // Area and selection.
  on("Action_Area_CreateWithTheMouse", [this] { SetEditMode_MarkArea(); });
  on("Action_Area_OverSelectedCommands", [this] { Area_OverSelectedCommands(); });
  on("Action_Area_EntireProject", [this] { Area_MarkAll(); });
  on("Action_Area_StartTo0", [this] { Area_StartToZero(); });
  on("Action_Area_EndToEndOfProject", [this] { Area_StopToEnd(); });
  on("Action_Area_StartToLocator", [this] { Area_StartToLocator(); });
  on("Action_Area_EndToLocator", [this] { Area_EndToLocator(); });
  on("Action_Area_Remove", [this] { Area_UnMark(); });
  on("Action_Commands_Select_None", [this] { Select_None(); });
  on("Action_Commands_Select_All", [this] { Select_All(); });
  on("Action_Commands_Select_WithinMouseRectangle", [this] { Select_RectangleWithMouse(); });
  on("Action_Commands_Select_RightOfLocator", [this] { Select_RightOfLocator(); });
  on("Action_Commands_Select_AllWithinMarkedArea", [this] { Select_CommandsInArea(); });
  // Edit.
  on("Action_Edit_Cut", [this] { Edit_Cut(); });
  // The three actions exist to carry three keys, Ctrl+C, Alt+C and Ctrl+Alt+C. All of them call
  // the same method, and no argument says which of them was used.
  for (const char* copy : {"Action_Edit_Copy", "Action_Edit_Copy_Alt", "Action_Edit_Copy_AltCtrl"})
    on(copy, [this] { Edit_Copy(); });
  on("Action_Edit_Paste", [this] { Edit_Paste(); });
  on("Action_Edit_Delete", [this] { Edit_Delete(); });
  on("Action_Project_Clearclipboard", [this] { Edit_Clearclipboard(); });
  on("Action_Edit_Group", [this] { Edit_GroupUnGroup(); });
  on("Action_Edit_TotalUngroup", [this] { Edit_TotalUngroup(); });
  on("Action_Edit_Undo", [this] { Edit_Undo(); });
  on("Action_Edit_Redo", [this] { Edit_Redo(); });
  on("Action_Edit_SaveAsMacro", [this] { SaveSelectedAsMacro(); });
  on("Action_Project_Export_WavetracksAsWaveFile", [this] {
    TGlobalMediaManager* engine = GlobalMediaManager.load();
    // The active control is asked for at the click, so the export works on the project then in
    // front. Without one the handler leaves before it stops the engine, and playback goes on
    // undisturbed.
    TMehrSpurControl* control = ActiveMehrSpurControl();
    if (!control) return;
    // Playback ends before the export begins. The engine may be missing, for example in a test's
    // window, and the export is still called then.
    if (engine) engine->Stop();
    // The project is fetched separately from the control and may be null, in which case a length
    // of 0 is passed. The marked area goes along in any case, so the export gets both the area and
    // the whole length to choose from.
    TMehrSpurProjekt* project = ActiveProject();
    MehrspurEditorPeers().ExportWaveTracks(control->GetAreaStart(), control->GetAreaStop(),
                                           project ? project->GetLength() : 0);
  });
  on("Action_Project_Export_ProjectAsAVIfile", [] {
    // Here too playback stops first, if there is an engine. Unlike the WAVE export, this one
    // checks for no active control and passes nothing on, so the receiver has to find the project
    // itself. The lambda uses nothing of the window and captures nothing.
    if (TGlobalMediaManager* engine = GlobalMediaManager.load()) engine->Stop();
    MehrspurEditorPeers().ExportProjectAsVideo();
  });
  // Edit modes.
  on("Action_EditMode_Wave_InsertSample", [this] { WaveSpur_InsertSample(); });
  on("Action_EditMode_Wave_InsertVolumePoints", [this] { SetEditMode_InsertVolumePoints(); });
  on("Action_EditMode_ZLNK_InsertFadeCommands", [this] { SetEditMode_ZLNK_InsertFadeCommands(); });
  on("Action_EditMode_ZLNK_InsertFadeCommandsWithTransport", [this] { SetEditMode_ZLNK_InsertFadecommandsWithTransport(); });
  on("Action_EditMode_ZLNK_InsertFlashCommands", [this] { SetEditMode_ZLNK_InsertFlashCommands(); });
  on("Action_EditMode_ZLNK_InsertSlideTransportCommands", [this] { SetEditMode_ZLNK_InsertTransportcommands(); });
  on("Action_EditMode_ZLNK_InsertShutterCommands", [this] { SetEditMode_ZLNK_InsertShutterCommands(); });
  on("Action_EditMode_ZLNK_InsertStandbyCommands", [this] { SetEditMode_ZLNK_InsertStandbyCommands(); });
  on("Action_EditMode_ZLNK_InsertRelaisCommands", [this] { SetEditMode_ZLNK_InsertRelaisCommands(); });
  on("Action_EditMode_ZLNK_InsertRS232commands", [this] { SetEditMode_ZLNK_InsertRS232Commands(); });
  on("Action_EditMode_ZLNK_InsertIRcommands", [this] { SetEditMode_ZLNK_InsertIRCommands(); });
  on("Action_EditMode_InsertControlCommands", [this] { SetEditMode_InsertControlCommands(); });
  on("Action_EditMode_lumaGRID_InsertSingleCommand", [this] { SetEditMode_InsertLumaGRIDCommand_Single(); });
  on("Action_EditMode_lumaGRID_InsertGroupOfCommands", [this] { SetEditMode_InsertLumaGRIDCommand_Group(); });
  on("Action_EditMode_lumaGRID_InsertCompleteStatusOfCommands", [this] { SetEditMode_InsertLumaGRIDCommand_Complete(); });
  on("Action_EditMode_DMX_InsertFadeCommands", [this] { SetEditMode_InsertDMXCommand_Single(); });
  on("Action_EditMode_Function_StretchSelectedCommands", [this] { SetEditMode_StretchSelectedCommands(); });
  on("Action_EditMode_Function_CheckFiltergraphs", [this] {
    // The scan is refused while the program is busy, while a project is being loaded or closed,
    // and when no control is active. The click then has no effect at all.
    if (IsProgramBusy() || ProjectLoadingOrClosing.load() || !ActiveMehrSpurControl()) return;
    // Both objects are made after the guard has passed, since the guard itself asks whether the
    // program is busy. They are plain locals, so they last until the scan has returned and go away
    // at the end of the lambda.
    TCursorScope hourglass;
    TProgramBusyScope busy;
    MehrspurEditorPeers().ScanUsedCodecs();
  });
  on("Action_Modes_ActualEditMode", [this] { Activate_LastEditMode(); });
  on("Action_ToggleToNextInsertCommandsMode", [this] { Action_ToggleToNextInsertCommandsModeExecute(); });
  on("Action_EditMode_UnLock", [this] { Action_EditMode_UnLockExecute(); });
  on("Action_EditMode_Lock", [this] { Action_EditMode_LockExecute(); });
  on("Action_EditMode_LockChangingPassword", [this] { Action_EditMode_LockChangingPasswordExecute(); });
  // Editor toggles (snap, X-fine and Y-fine are check actions that toggle themselves).
  on("Action_Modes_SingleMode", [this] { Toggle_Modes_SingleMode(); });
  // The button, the shortcut twin and the three menu entries share one method, which is told by
  // the action passed to it which of them was used. Action_Modes_Grid has no key itself; its twin
  // Action_ShortCut_Modes_Grid_SwapGridMode carries Ctrl+D.
  for (const char* grid : {"Action_Modes_Grid", "Action_ShortCut_Modes_Grid_SwapGridMode", "Action_Modes_Grid_Off",
                           "Action_Modes_Grid_ShowOnly", "Action_Modes_Grid_ON"}) {
    // The action is looked up once, when the handler is connected, and kept in the lambda. Actions
    // belong to the window, so the pointer stays good for as long as the connection exists.
    QAction* sender = Action(grid);
    on(grid, [this, sender] { Toggle_Mode_GridMode(sender); });
  }
  on("Action_Modes_EditparametersMode", [this] { Toggle_EditparametersMode(); });
  // The twin carries the key E while the action above is the face of the toolbar button. Both run
  // the same method, so key and click step through the modes alike.
  on("Action_ShortCut_Modes_Toggle_EditparametersMode", [this] { Toggle_EditparametersMode(); });
  {
    // The place in the list is the mode number: 0 for all parameters together, 1 for X / Red, 2
    // for Y / Green, 3 for Z / Blue and 4 for W / Alpha. Each lambda copies the number before it
    // is counted up. Reordering the names would change what SetEditParametersMode receives.
    int32_t mode = 0;
    for (const char* name : {"Action_EditParametersMode_XYZRedGreenBlue", "Action_EditParametersMode_XRed",
                             "Action_EditParametersMode_YGreen", "Action_EditParametersMode_ZBlue",
                             "Action_EditParametersMode_WAlpha"}) {
      on(name, [this, mode] { SetEditParametersMode(mode); });
      ++mode;
    }
  }
  on("Action_Modes_InsertValuesMode", [this] { Toggle_InsertValuesMode(); });
  on("Action_ShortCut_Modes_Toggle_InsertValuesMode", [this] { Toggle_InsertValuesMode(); });
  // The numbers follow the order of the menu entries: 0 takes default values, 1 the actual ones
  // and 2 those of the previous command. They are passed as plain numbers, so they must stay in
  // step with SetInsertValuesMode.
  on("Action_Modes_InsertValuesMode_Default", [this] { SetInsertValuesMode(0); });
  on("Action_Modes_InsertValuesMode_Actual", [this] { SetInsertValuesMode(1); });
  on("Action_Modes_InsertValuesMode_PrevCommand", [this] { SetInsertValuesMode(2); });
  on("Action_Mode_Presenter", [this] { Action_Mode_PresenterExecute(); });
  on("Action_Modes_ZLNK_StandBy", [this] { ZLNK_ToggleStandby(false); });
  // The same method as for the plain stand-by above; true asks for the variant with the
  // 0-position.
  on("Action_Modes_ZLNK_StandbyZero", [this] { ZLNK_ToggleStandby(true); });
  on("Action_Modes_ZLNK_AutomaticStandby", [this] { ZLNK_ToggleMode_AutoStandby(); });
  on("Action_Project_GlobalSettings", [this] { OpenGlobalSettingsDialog("", ""); });
  on("Action_Modes_ZLNK_ScanAllDevs", [this] { ZLNK_Scan_Devices(); });
  on("Action_Modes_ZLNK_ZLNKDevSettings", [this] { ZLNK_Call_ZLNKDeviceSettings_DLG(); });
  on("Action_Modes_ZLNK_LBE", [this] { ZLNK_ToggleMode_LastBitEncoding(); });
  on("Action_Global_Tools_Lock", [this] { Action_Global_Tools_LockExecute(); });
  on("Action_Global_Tools_UnLock", [this] { Action_Global_Tools_UnLockExecute(); });
  on("Action_SelectAllCommandsInProgress", [this] { Action_SelectAllCommandsInProgressExecute(); });
  // Fine steps.
  on("Action_Modes_XFine_Increment", [this] { Action_Modes_XFine_IncrementExecute(); });
  on("Action_Modes_XFine_Decrement", [this] { Action_Modes_XFine_DecrementExecute(); });
  on("Action_Modes_XFine_Reset", [this] { Action_Modes_XFine_ResetExecute(); });
  on("Action_Modes_YFine_Increment", [this] { Action_Modes_YFine_IncrementExecute(); });
  on("Action_Modes_YFine_Decrement", [this] { Action_Modes_YFine_DecrementExecute(); });
  on("Action_Modes_YFine_Reset", [this] { Action_Modes_YFine_ResetExecute(); });
}
