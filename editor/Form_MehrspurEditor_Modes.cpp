// The edit modes of the active timeline: the insert modes of the track types and the other
// mode toggles, the actual-edit-mode button, the insert key that cycles through the insert
// modes of the track under the mouse, the edit lock, the editor mode toggles (snap, grid,
// fine steps, single mode), the new-values mode, presenter mode and the tool-window lock.
#include <QAction>
#include <QApplication>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <climits>
#include <cmath>

#include "editor/Form_MehrspurEditor.h"
#include "editor/GlobalSettings_DLG.h"
#include "editor/MehrspurEditor_AtExit.h"
#include "editor/MehrspurEditor_Peers.h"
#include "editor/MehrspurEditor_Rules.h"
#include "editor/SubTracks_SpurControl.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/UserDialogs.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "project/SubTrackCommands.h"
#include "foundation/InputState.h"
#include "ui/MOXDialogWithTimeOut.h"

namespace {

// Switches the active timeline between its edit modes and keeps the related actions, cursors and
// buttons in step with them. The methods fetch the timeline anew on each call, do nothing without
// one, and leave it to the timeline to accept or refuse a mode. FLastEditMode carries the
// remembered mode from one call to the next, for the mode button and the insert key. The device
// commands at the end need the engine's Z-LNK manager, and those that reconfigure it stop the
// transport first and put its state back afterwards.
constexpr const char* kInsertGroup = "Action_Edit_Commands_Insert_DoLastInsert";

// The index is the mode's number, so the result can be asked directly with an edit mode. The
// insert key uses it to find modes that suit a track.
std::array<int32_t, EditModeCount> EditModeTrackKinds() {
  std::array<int32_t, EditModeCount> kinds{};
  for (size_t i = 0; i < kinds.size(); ++i) kinds[i] = EditModeTable[i].TrackKind;
  return kinds;
}

void RepaintCommandsInProgress() {
  if (TGlobalMediaManager* engine = GlobalMediaManager.load())
    if (TCommandListmanager* store = engine->ActiveStore()) store->RepaintInProgress();
}

}  // namespace

// ---- Mode toggles ----

void TFormMehrspurEditor::ToggleInsertMode(uint8_t mode, const char* actionName) {
  TMehrSpurControl* control = nullptr;
  // The control commands are inserted also while the program is busy.
  if (!EditableControl(control, mode == EditModeControlInsert)) return;
  control->SetEditMode(ToggledEditMode(static_cast<uint8_t>(control->GetEditMode()), mode));
  // Reached only when the timeline may be edited. The group's button then shows the action last
  // used, whichever mode the toggle ended in.
  CopyActionLook(kInsertGroup, actionName);
}

void TFormMehrspurEditor::SetEditMode_InsertLumaGRIDCommand_Complete() {
  // The new-values display is rewritten at the next refresh.
  Action("Action_Modes_InsertValuesMode")->setData(0);
  ToggleInsertMode(EditModeLumaGRIDInsertComplete, "Action_EditMode_lumaGRID_InsertCompleteStatusOfCommands");
}

void TFormMehrspurEditor::SetEditMode_MarkArea() {
  TMehrSpurControl* control = nullptr;
  if (!EditableControl(control)) return;
  control->SetEditMode(ToggledEditMode(static_cast<uint8_t>(control->GetEditMode()), 2));
  CopyActionLook("Action_Tracks_Area_DoLastArea", "Action_Area_CreateWithTheMouse");
}

// Passing true lets the selection be toggled also while the program is busy, as with the control
// commands. Marking an area and stretching do not get this exception.
void TFormMehrspurEditor::SetEditMode_RectangleSelect() {
  TMehrSpurControl* control = nullptr;
  if (EditableControl(control, true))
    control->SetEditMode(ToggledEditMode(static_cast<uint8_t>(control->GetEditMode()), 3));
}

void TFormMehrspurEditor::SetEditMode_StretchSelectedCommands() {
  TMehrSpurControl* control = nullptr;
  if (EditableControl(control))
    control->SetEditMode(ToggledEditMode(static_cast<uint8_t>(control->GetEditMode()), 5));
}

// ---- The actual-edit-mode button ----

void TFormMehrspurEditor::Activate_LastEditMode() {
  // A click on the button itself opens its drop-down instead.
  if (auto* button = findChild<QToolButton*>("ToolButton_ActualEditMode");
      button && button->isVisible() && button->rect().contains(button->mapFromGlobal(CurrentCursorPos())))
    return;
  TMehrSpurControl* control = nullptr;
  if (GetActiveMehrSpurControl(control)) {
    // The result is wider than a mode number because it can also be LockEditing, which is not
    // handed to SetEditMode. It goes through the lock action, so that locking from this button
    // stays silent too.
    const int32_t target = ActualEditModeTarget(FLastEditMode, static_cast<uint8_t>(control->GetEditMode()));
    if (target == LockEditing)
      Action_EditMode_LockExecute();
    else
      control->SetEditMode(static_cast<uint8_t>(target));
  }
  if (QToolBar* toolbar = Toolbar("ToolBar_ActualEditMode")) toolbar->setProperty("Tag", -1);
}

// ---- The edit lock ----

void TFormMehrspurEditor::Action_EditMode_UnLockExecute() {
  TMehrSpurControl* control = nullptr;
  if (GetActiveMehrSpurControl(control) && control->GetEditMode() != EditModeEditing)
    control->SetEditMode(EditModeEditing);
}

void TFormMehrspurEditor::Action_EditMode_LockExecute() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control) || control->GetEditMode() == EditModeLocked) return;
  IMehrSpurControlProject* project = control->GetProject();
  if (!project) {
    // Without a project there is nothing to hold the marker, so the mode is set directly.
    control->SetEditMode(EditModeLocked);
    return;
  }
  // The marker makes the lock neither ask nor keep a password; afterwards there is none.
  project->SetEditPassword(SilentLockMarker);
  // Runs after the mode change and also if that throws. Without it the marker would stay in the
  // project as its password.
  TAtExit clear{[project] { project->SetEditPassword(""); }};
  control->SetEditMode(EditModeLocked);
}

// The same lock without the silent marker, so the password handling of the mode change takes its
// normal course. A timeline that is already locked is left alone.
void TFormMehrspurEditor::Action_EditMode_LockChangingPasswordExecute() {
  TMehrSpurControl* control = nullptr;
  if (GetActiveMehrSpurControl(control) && control->GetEditMode() != EditModeLocked)
    control->SetEditMode(EditModeLocked);
}

// ---- The insert key ----

void TFormMehrspurEditor::Action_ToggleToNextInsertCommandsModeExecute() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control) || control->GetEditMode() == EditModeLocked) return;
  TCustomSpurControl* track = nullptr;
  // A kind of 0 means that no track is under the mouse, or one whose class yields no kind, and
  // then does not restrict the choice of a remembered mode.
  const int32_t kind = control->GetTrackUnderMouse(track) && track ? TrackKindOfClass(&track->TrackClass()) : 0;
  const std::array<int32_t, EditModeCount> kinds = EditModeTrackKinds();
  const uint8_t current = static_cast<uint8_t>(control->GetEditMode());
  // From normal editing the remembered insert mode comes back when it suits the track.
  if (current == EditModeEditing && FLastEditMode < EditModeCount) {
    // The range test before this line keeps the remembered mode from reading past the table.
    const int32_t lastKind = kinds[FLastEditMode];
    // Modes without a track kind of their own do not come back this way. If the remembered mode
    // belongs to kind 3, it returns over a track of kind 3 or over no track, while over kind 5 the
    // cycle below decides.
    if (lastKind > 0 && (kind == 0 || lastKind == kind)) {
      control->SetEditMode(FLastEditMode);
      return;
    }
  }
  uint8_t next = NextInsertCommandsMode(current, kind, kinds);
  // Once the cycle is back at normal editing the remembered mode is forgotten. Otherwise the next
  // press would bring the old insert mode back instead of starting the cycle afresh.
  if (next == EditModeEditing) FLastEditMode = EditModeEditing;
  control->SetEditMode(next);
  if (control->GetEditMode() == current) {
    // Refused (a mode that needs what is not there) or back where it started: one step on.
    next = NextInsertCommandsMode(next, kind, kinds);
    if (next == EditModeEditing) FLastEditMode = EditModeEditing;
    control->SetEditMode(next);
  }
}

// ---- Editor toggles ----

void TFormMehrspurEditor::Toggle_Modes_SingleMode() { RepaintCommandsInProgress(); }

// This query also changes state and depends on being called repeatedly. FShiftSingleMode holds the
// SHIFT state of the call before: starting from off, the first call with SHIFT down only notes it,
// the second checks the action, and the first call after the release unchecks it.
bool TFormMehrspurEditor::IsSingleModeActive() {
  QAction* single = Action("Action_Modes_SingleMode");
  const bool shift = ApplicationIsActive.load() && CurrentKeyboardModifiers().testFlag(Qt::ShiftModifier);
  // Holding SHIFT switches single mode on from the next call on, releasing it switches it
  // off; a single mode switched on without SHIFT stays.
  if (FShiftSingleMode && shift != single->isChecked()) {
    single->setChecked(!single->isChecked());
    Toggle_Modes_SingleMode();
  }
  FShiftSingleMode = shift;
  return single->isChecked();
}

void TFormMehrspurEditor::Toggle_Mode_GridMode(QAction* sender) {
  QAction* off = Action("Action_Modes_Grid_Off");
  QAction* show = Action("Action_Modes_Grid_ShowOnly");
  QAction* on = Action("Action_Modes_Grid_ON");
  // One of the three state actions selects itself. Any other sender, a null one included, moves on
  // from the present state.
  if (sender == off || sender == show || sender == on) {
    sender->setChecked(true);
  } else {
    static constexpr const char* kStates[3] = {"Action_Modes_Grid_Off", "Action_Modes_Grid_ShowOnly",
                                               "Action_Modes_Grid_ON"};
    // The array's order must match the numbers NextGridState returns, since the result is used as
    // an index without a test.
    Action(kStates[NextGridState(off->isChecked(), show->isChecked(), on->isChecked())])->setChecked(true);
  }
  Action("Action_Modes_Grid")->setIcon(QIcon());
  TMehrSpurControl* control = nullptr;
  if (GetActiveMehrSpurControl(control)) control->InvalidateTracks(false, false);
}

// The show-only state counts as not snapping.
bool TFormMehrspurEditor::IsGridSnapActive() { return Action("Action_Modes_Grid_ON")->isChecked(); }
bool TFormMehrspurEditor::IsYFineModeActive() { return Action("Action_Modes_SwapYFineMode")->isChecked(); }

void TFormMehrspurEditor::ClearActiveControl() {
  if (QWidget* focus = focusWidget(); focus && focus != this) focus->clearFocus();
}

// ---- Edit-parameters mode ----

void TFormMehrspurEditor::SetEditParametersMode(int32_t mode) {
  // An unchanged mode ends here, before the cursor is touched. Toggle_EditparametersMode has to
  // work around this early return.
  if (mode == GetFadeValuesPickerMode()) return;
  SetFadeValuesPickerMode(mode);
  // The track under the mouse shows the mode's cursor at once.
  TMehrSpurControl* control = nullptr;
  TCustomSpurControl* track = nullptr;
  // Asks for the mode again, so the cursor follows what was really stored.
  if (GetActiveMehrSpurControl(control) && control->GetTrackUnderMouse(track) && track)
    track->SetWantedCursor(static_cast<int16_t>(FadeValuesPickerCursor(GetFadeValuesPickerMode())));
}

void TFormMehrspurEditor::Toggle_EditparametersMode() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control) || !control->Store()) return;
  // Three is the number of values to cycle through when no fade-values command has the focus or
  // the store gives no access.
  int32_t count = 3;
  {
    // The access lasts for this inner block only. It is given up before the mode changes and the
    // track's cursor is set.
    TCommandStoreAccess access(control->Store(), false);
    if (auto* values = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(access ? control->Store()->GetFocusedCommand()
                                                                              : nullptr))
      count = values->GetPickerValueCount();
  }
  const int32_t before = GetFadeValuesPickerMode();
  CycleFadeValuesPickerMode(count);
  const int32_t mode = GetFadeValuesPickerMode();
  // Cycling has already stored the new mode, and SetEditParametersMode would take it for
  // unchanged. The old one is therefore put back first: from 1 the cycle gives 2, 1 is restored,
  // and the call with 2 then sees a change and sets the cursor.
  SetFadeValuesPickerMode(before);
  SetEditParametersMode(mode);
}

// ---- New-values mode, presenter mode, tools lock ----

void TFormMehrspurEditor::SetInsertValuesMode(uint8_t mode) { FInsertValuesMode = mode > 2 ? 0 : mode; }

void TFormMehrspurEditor::Action_Global_Tools_LockExecute() {
  ToolsWindowsLocked = true;
  Action("Action_Global_Tools_Lock")->setChecked(true);
  Action("Action_Global_Tools_UnLock")->setChecked(false);
}

void TFormMehrspurEditor::Action_Global_Tools_UnLockExecute() {
  // The question appears only while the windows are locked. Cancel is the default button, and any
  // answer other than OK keeps the lock.
  if (ToolsWindowsLocked.load() &&
      TMOXDialogWithTimeOut::MessageBoxWithTimeOut(
          "Do you really want to unlock tools windows?\r\nThis allows editing/changing all those settings...",
          "Unlock tools windows", 20000, MB_OKCANCEL | MB_DEFBUTTON2) == IDOK)
    ToolsWindowsLocked = false;
  // Both checks are set from the flag whatever the answer was, because the click may already have
  // changed the action's own check mark.
  Action("Action_Global_Tools_Lock")->setChecked(ToolsWindowsLocked.load());
  Action("Action_Global_Tools_UnLock")->setChecked(!ToolsWindowsLocked.load());
}

void TFormMehrspurEditor::Action_SelectAllCommandsInProgressExecute() {
  TMehrSpurControl* control = nullptr;
  if (!IsProgramBusy() && GetActiveMehrSpurControl(control) && control->Store()) control->Store()->SelectInProgress();
}

// ---- Z-LNK device commands ----

void TFormMehrspurEditor::InstallInputWatch() {
  inputWatch_ = std::make_unique<TLiveInputMessageWatch>();
  // The watch is registered as a plain pointer while inputWatch_ keeps the ownership, so the
  // object has to outlive its registration.
  SetInputMessageWatch(inputWatch_.get());
}

void TFormMehrspurEditor::RemoveInputWatch() {
  if (!inputWatch_) return;
  // Unregistered before it is destroyed, otherwise the registered pointer would dangle. A second
  // call finds no watch and returns.
  SetInputMessageWatch(nullptr);
  inputWatch_.reset();
}

void TFormMehrspurEditor::ZLNK_ToggleStandby(bool withZeroPosition) {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  IZLnkManager* bus = engine ? engine->ZLnkManager() : nullptr;
  if (!bus) return;
  const uint32_t now = GetMasterTickMS();
  // A key held down or struck twice switches once.
  if (FStandbyToggled && now - FLastStandbyToggleTick < 1000) return;
  // The transport is stopped while the standby changes and afterwards returns to the state it had.
  const uint8_t state = engine->TransportState();
  engine->SetTransportState(TransportStop);
  const bool on = !bus->GetGlobalStandby();
  // The slide position matters only on the way into standby and must be set before it begins. It
  // is 0 when the zero position is wanted, otherwise -1.
  if (on) bus->SetStandbySlidePosition(withZeroPosition ? 0 : -1);
  bus->SetGlobalStandby(on);
  engine->SetTransportState(state);
  FLastStandbyToggleTick = now;
  // Tells the first call apart from later ones, since the tick alone could look recent soon after
  // the counter's start. Refused calls do not reach the stamp and so do not lengthen the wait.
  FStandbyToggled = true;
}

void TFormMehrspurEditor::ZLNK_Scan_Devices(TCustomSpurControl* headerTrack) {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  IZLnkManager* bus = engine ? engine->ZLnkManager() : nullptr;
  // Requires a stopped transport, which is stricter than the round below, where a pause is enough.
  // With a header track that one address is scanned, without one the tracks take their turn.
  if (!bus || !ActiveMehrSpurControl() || engine->TransportState() != TransportStop) return;
  if (headerTrack)
    bus->ScanDevices(headerTrack->GetTrackAddress(), true, false);
  else
    ScanNextZLNKTrackDevice(false);
}

void TFormMehrspurEditor::ScanNextZLNKTrackDevice(bool interruptible) {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  IZLnkManager* bus = engine ? engine->ZLnkManager() : nullptr;
  TMehrSpurControl* control = ActiveMehrSpurControl();
  if (!bus || !control || engine->TransportState() == TransportPlay) return;
  const int32_t count = control->GetTrackCount();
  for (int32_t i = 0; i < count; ++i) {
    // Stepping before use makes the round start behind the last track: with 4 tracks and the
    // cursor at 0 it visits 1, 2, 3, 0. The remainder also brings the cursor back into range when
    // tracks were removed, and with no tracks the loop body never divides.
    ZLNKScanCursor = (ZLNKScanCursor + 1) % count;
    TCustomSpurControl* track = control->GetTrack(ZLNKScanCursor);
    if (!track || track->TrackClass().ClassName() != "TZLNKSpurControl") continue;
    // Interrupted: the next round goes on from here.
    if (!bus->ScanDevices(track->GetTrackAddress(), false, interruptible)) return;
    track->UpdateAddressDisplay();
  }
  // A completed round resets the cursor, whereas an interrupted one leaves it at the track where
  // it broke off. Stopped at 2 of 4, the next call continues with 3.
  ZLNKScanCursor = 0;
}

void TFormMehrspurEditor::ZLNK_Call_ZLNKDeviceSettings_DLG(TCustomSpurControl* headerTrack) {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  TMehrSpurControl* control = ActiveMehrSpurControl();
  if (!engine || engine->TransportState() == TransportPlay || !control) return;
  // Playback refuses the dialog, but a paused transport is stopped for it and stays stopped
  // afterwards.
  engine->SetTransportState(TransportStop);
  MehrspurEditorPeers().ExecuteZLNKDeviceSettings(control, headerTrack ? headerTrack->GetTrackAddress() : 0, 0);
}

bool TFormMehrspurEditor::OpenGlobalSettingsDialog(const std::string& page, const std::string& subPage) {
  const bool ok = GlobalSettingsDLG && GlobalSettingsDLG->Execute(page, subPage, false);
  // Runs after a cancelled dialog too, and also when there is none, in which case the result is
  // false.
  UpdateTimeDisplay();
  return ok;
}

void TFormMehrspurEditor::ZLNK_ToggleMode_AutoStandby() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  IZLnkManager* bus = engine ? engine->ZLnkManager() : nullptr;
  if (!bus) return;
  bus->SetAutoStandbyEnabled(!bus->GetAutoStandbyEnabled());
  bus->UpdateDeviceStates(true);
}

void TFormMehrspurEditor::ZLNK_ToggleMode_LastBitEncoding() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  IZLnkManager* bus = engine ? engine->ZLnkManager() : nullptr;
  IWaveMixer* mixer = engine ? engine->WaveMixer() : nullptr;
  if (!ActiveMehrSpurControl() || !bus || !mixer) return;
  const uint8_t state = engine->TransportState();
  engine->SetTransportState(TransportStop);
  const bool wasOn = mixer->GetEncodeToLastBit();
  // Encoding is switched off in either case, so the buffer count below is changed while it is off.
  // If it was on before, this is already the whole toggle.
  mixer->SetEncodeToLastBit(false);
  if (!wasOn) {
    // The bus's buffers reach as far ahead as the mixer's blocks can carry.
    const int64_t tick = bus->GetTickOutputLength();
    const int64_t need = int64_t(bus->GetNumBuffers()) * tick;
    const int64_t capacity = int64_t(mixer->GetBlockSize() / 4) * mixer->GetBlockNumber();
    // The test for a positive tick also protects the division. If the blocks cannot carry the
    // need, the buffer count stays as it is and encoding is still switched on.
    if (tick > 0 && capacity >= need) {
      // With a block size of 4096, 8 blocks, a tick of 256 and 20 buffers, the need is 5120 and
      // the capacity 8192, so the count becomes 2048 * 8 / 256 = 64. The products are formed in 64
      // bits so that large blocks do not overflow.
      const int64_t count = std::llround(double(int64_t(mixer->GetBlockSize() / 2) * mixer->GetBlockNumber()) /
                                         double(tick));
      bus->SetNumBuffers(int32_t(std::clamp<int64_t>(count, 0, INT32_MAX)));
    }
    mixer->SetEncodeToLastBit(true);
  }
  engine->SetTransportState(state);
}
