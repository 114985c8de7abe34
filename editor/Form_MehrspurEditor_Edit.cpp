// The marked area and the selection, and the edits of the selected commands: the command
// clipboard, delete, groups, undo and redo, macros, the command editors and the popup edits
// of wave references and slide transports. Also what the command editing asks of the main
// window (keys and editor modes), which the window answers for every project's store.
#include <QAction>
#include <QApplication>

#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrspurEditor_AtExit.h"
#include "editor/MehrspurEditor_Peers.h"
#include "editor/MehrspurEditor_Rules.h"
#include "foundation/KEL_Exceptions.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Program_Log.h"
#include "project/CommandList_Manager.h"
#include "project/CommandSnapshot.h"
#include "project/CustomCommand.h"
#include "project/GlobalMedia_Manager.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "ui/CustomCommandEditor_DLG.h"
#include "foundation/InputState.h"
#include "ui/KEL_Components.h"

namespace {

// Group names for CopyActionLook, which each area or selection method below calls last, together
// with the name of the action that was just carried out. A method that returns early leaves the
// group's look as it was.
constexpr const char* kAreaGroup = "Action_Tracks_Area_DoLastArea";
constexpr const char* kSelectCommandsGroup = "Action_Edit_Commands_Select_DoLastSelect";
constexpr int64_t kLargestTime = INT64_MAX;  // the timeline keeps an area end within the project

// The engine reads a project or drops a macro's commands.
bool EngineLoading() {
  // The pointer is loaded once into a local, so the null test and both flag reads use the same
  // object. With no engine, nothing counts as loading.
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine && (engine->ProjectLoading.load() || engine->MacroLoading.load());
}

}  // namespace

// Hands the active control back through the reference and allows edits only outside the locked
// mode. ignoreBusy skips the busy test alone; the lock still holds. Use the control only after a
// true result: on a busy program it is left untouched, and in the locked mode it may be set
// although the answer is false.
bool TFormMehrspurEditor::EditableControl(TMehrSpurControl*& control, bool ignoreBusy) {
  if (!ignoreBusy && IsProgramBusy()) return false;
  return GetActiveMehrSpurControl(control) && control->GetEditMode() != EditModeLocked;
}

// ---- Marked area ----

void TFormMehrspurEditor::Area_OverSelectedCommands() {
  TMehrSpurControl* control = nullptr;
  if (IsProgramBusy() || !GetActiveMehrSpurControl(control)) return;
  TCommandListmanager* store = control->Store();
  if (!store || store->SelectedCount() == 0) return;
  // The start goes to 0 first, so that an end before the old start is taken.
  control->SetAreaStart(0);
  control->SetAreaStop(store->GetSelectionEnd(0));
  // The real start comes last, once the new end is in place. With an old area of 500 to 800 and a
  // selection of 100 to 300, the area goes to 0 to 800, then 0 to 300, then 100 to 300.
  control->SetAreaStart(store->GetSelectionRawStart(MaxShowTime));
  CopyActionLook(kAreaGroup, "Action_Area_OverSelectedCommands");
}

void TFormMehrspurEditor::Area_MarkAll() {
  TMehrSpurControl* control = nullptr;
  if (IsProgramBusy() || !GetActiveMehrSpurControl(control)) return;
  control->SetAreaStart(0);
  control->SetAreaStop(kLargestTime);
  CopyActionLook(kAreaGroup, "Action_Area_EntireProject");
}

void TFormMehrspurEditor::Area_StartToZero() {
  TMehrSpurControl* control = nullptr;
  if (IsProgramBusy() || !GetActiveMehrSpurControl(control)) return;
  control->SetAreaStart(0);
  CopyActionLook(kAreaGroup, "Action_Area_StartTo0");
}

void TFormMehrspurEditor::Area_StopToEnd() {
  TMehrSpurControl* control = nullptr;
  if (IsProgramBusy() || !GetActiveMehrSpurControl(control)) return;
  control->SetAreaStop(kLargestTime);
  CopyActionLook(kAreaGroup, "Action_Area_EndToEndOfProject");
}

void TFormMehrspurEditor::Area_StartToLocator() {
  TMehrSpurControl* control = nullptr;
  if (IsProgramBusy() || !GetActiveMehrSpurControl(control)) return;
  // Equal start and stop mean an empty area, which is opened to the end of the project first. With
  // an area of 400 to 400 and the locator at 1000, the new start would otherwise lie behind the
  // stop. A filled area keeps its own end.
  if (control->GetAreaStart() == control->GetAreaStop()) control->SetAreaStop(kLargestTime);
  control->SetAreaStart(control->GetLocator());
  CopyActionLook(kAreaGroup, "Action_Area_StartToLocator");
}

void TFormMehrspurEditor::Area_EndToLocator() {
  TMehrSpurControl* control = nullptr;
  if (IsProgramBusy() || !GetActiveMehrSpurControl(control)) return;
  // Mirror of Area_StartToLocator: an empty area is opened back to 0 before the end moves. With an
  // area of 400 to 400 and the locator at 250, the result is 0 to 250.
  if (control->GetAreaStart() == control->GetAreaStop()) control->SetAreaStart(0);
  control->SetAreaStop(control->GetLocator());
  CopyActionLook(kAreaGroup, "Action_Area_EndToLocator");
}

// Unmarking collapses the area onto its start instead of clearing a flag. That equality is what
// Area_StartToLocator and Area_EndToLocator test to recognise an empty area.
void TFormMehrspurEditor::Area_UnMark() {
  TMehrSpurControl* control = nullptr;
  if (IsProgramBusy() || !GetActiveMehrSpurControl(control)) return;
  control->SetAreaStop(control->GetAreaStart());  // no command is deleted
  CopyActionLook(kAreaGroup, "Action_Area_CreateWithTheMouse");
}

// ---- Command selection ----

namespace {
// The selection commands wait while a project loads, a macro drops or the mouse edits.
bool SelectionCommandsBlocked(TMehrSpurControl* control) {
  // Dereferences the control, so callers must place this test after a successful
  // GetActiveMehrSpurControl in the same condition and rely on the short circuit.
  return IsProgramBusy() || EngineLoading() || control->GetMouseAction() != MouseActionIdle;
}
}  // namespace

// Dropping the selection is also possible in the locked edit mode, unlike Select_All,
// Select_RectangleWithMouse and Select_RightOfLocator.
void TFormMehrspurEditor::Select_None() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control) || SelectionCommandsBlocked(control) || !control->Store()) return;
  control->Store()->DeselectAll();
  CopyActionLook(kSelectCommandsGroup, "Action_Commands_Select_None");
}

void TFormMehrspurEditor::Select_All() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control) || SelectionCommandsBlocked(control) ||
      control->GetEditMode() == EditModeLocked || !control->Store())
    return;
  control->Store()->SelectAllOnTracks(nullptr);
  CopyActionLook(kSelectCommandsGroup, "Action_Commands_Select_All");
}

void TFormMehrspurEditor::Select_RectangleWithMouse() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control) || SelectionCommandsBlocked(control) ||
      control->GetEditMode() == EditModeLocked)
    return;
  // Nothing is selected yet at this point; only the edit mode changes, which is why the store is
  // not checked here.
  control->SetEditMode(EditModeRectangleSelect);
  CopyActionLook(kSelectCommandsGroup, "Action_Commands_Select_WithinMouseRectangle");
}

void TFormMehrspurEditor::Select_RightOfLocator() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control) || SelectionCommandsBlocked(control) ||
      control->GetEditMode() == EditModeLocked || !control->Store())
    return;
  control->Store()->SelectTimeRange(control->GetLocator(), MaxShowTime);
  CopyActionLook(kSelectCommandsGroup, "Action_Commands_Select_RightOfLocator");
}

void TFormMehrspurEditor::Select_CommandsInArea() {
  TMehrSpurControl* control = nullptr;
  if (IsProgramBusy() || !GetActiveMehrSpurControl(control) || !control->Store()) return;
  control->Store()->SelectTimeRange(control->GetAreaStart(), control->GetAreaStop());
}

// ---- Clipboard and delete ----

void TFormMehrspurEditor::Edit_Cut() {
  TMehrSpurControl* control = nullptr;
  if (!EditableControl(control) || !GlobalMehrspurProjektDateiManager) return;
  if (TMehrSpurProjekt* project = ProjectOf(control)) GlobalMehrspurProjektDateiManager->CutSelected(project);
}

// Copies the selection while holding the store, and for a load-object command being edited widens
// the selection for the length of the copy only.
void TFormMehrspurEditor::Edit_Copy() {
  TMehrSpurControl* control = nullptr;
  if (!EditableControl(control) || !GlobalMehrspurProjektDateiManager) return;
  TMehrSpurProjekt* project = ProjectOf(control);
  if (!project) return;
  TCommandListmanager& store = project->Store();
  // In this file the second argument is true where commands or their selection are changed and
  // false where they are only read.
  TCommandStoreAccess access(&store, true);
  if (!access) return;
  // A load-object command being edited with others copies all of them.
  TCustomCommand* focused = store.GetFocusedCommand();
  const bool widened = focused && focused->InProgress() &&
                       focused->Descriptor().InheritsFromName("TLumaGRIDObjectLoadObjectCommand");
  // Each command is kept with its own former state, because some may already have been selected.
  // If A was selected and B and C were not, all three are copied and afterwards only A stays
  // selected.
  std::vector<std::pair<TCustomCommand*, bool>> remembered;
  QAction* single = Action("Action_Modes_SingleMode");
  const bool singleWas = single->isChecked();
  const bool addWas = store.AddToSelection();
  if (widened) {
    single->setChecked(true);
    store.SetAddToSelection(true);
    for (int32_t i = 0; i < store.InProgressCount(); ++i)
      if (TCustomCommand* c = store.GetInProgress(i)) {
        remembered.emplace_back(c, c->IsSelected());
        c->SetSelected(true);
      }
  }
  // Declared after the store access and the remembered values, so it is destroyed before them: the
  // old selection comes back while the store is still held, and on every way out of the method, an
  // exception included.
  TAtExit restore{[&] {
    if (!widened) return;
    // The selection is put back while add-to-selection and single mode are still on, the same
    // modes under which it was widened; only then do both modes return to their old values.
    for (const auto& [c, selected] : remembered) c->SetSelected(selected);
    store.SetAddToSelection(addWas);
    single->setChecked(singleWas);
  }};
  GlobalMehrspurProjektDateiManager->CopySelected(project);
}

// Only switches the edit mode; no command is inserted by this call.
void TFormMehrspurEditor::Edit_Paste() {
  TMehrSpurControl* control = nullptr;
  if (EditableControl(control)) control->SetEditMode(EditModePaste);
}

void TFormMehrspurEditor::Edit_Delete() {
  TMehrSpurControl* control = nullptr;
  if (IsProgramBusy() || !GetActiveMehrSpurControl(control) || !control->Store()) return;
  if (MehrspurEditorPeers().IsActualCameraFree()) return;  // DEL steers the camera then
  control->Store()->DeleteSelected(true, true);
}

void TFormMehrspurEditor::Edit_Clearclipboard() {
  if (GlobalMehrspurProjektDateiManager) GlobalMehrspurProjektDateiManager->DeleteClipboardFile();
}

// ---- Groups ----

void TFormMehrspurEditor::Edit_GroupUnGroup() {
  // One action serves both directions. The mixed test comes first, so a selection that could be
  // grouped as well as ungrouped is grouped. If neither answer is true, nothing happens.
  TMehrSpurControl* control = nullptr;
  if (IsProgramBusy() || !GetActiveMehrSpurControl(control) || !control->Store()) return;
  TCommandListmanager* store = control->Store();
  if (store->SelectionHasMixedGroups())
    store->GroupSelected(true, "");
  else if (store->CanUngroupSelection())
    store->UngroupSelected();
}

void TFormMehrspurEditor::Edit_TotalUngroup() {
  TMehrSpurControl* control = nullptr;
  if (IsProgramBusy() || !GetActiveMehrSpurControl(control) || !control->Store()) return;
  control->Store()->TotalUngroupSelected();
}

// ---- Undo and redo ----

namespace {
// Shared gate of Edit_Undo and Edit_Redo. It needs a valid control, so both call it after
// GetActiveMehrSpurControl has succeeded.
bool UndoBlocked(TFormMehrspurEditor& window, TMehrSpurControl* control) {
  if (IsCommandEditorOpen() || IsProgramBusy() || EngineLoading() || control->GetMouseAction() != MouseActionIdle)
    return true;
  // Only while the editor (or the output window) was the window used last.
  TFormMOX* last = GetLastActiveMOXForm();
  // The separate null test matters: if no window was used last and there is no output window
  // either, two null pointers would compare equal and let undo through. As written, no last window
  // means blocked.
  return last != &window && (!last || last != GetProgramWindow(TProgramWindowRole::OutputWindow));
}
}  // namespace

void TFormMehrspurEditor::Edit_Undo() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control) || UndoBlocked(*this, control)) return;
  if (TMehrSpurProjekt* project = ProjectOf(control)) project->UndoManager().Undo(1);
}

void TFormMehrspurEditor::Edit_Redo() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control) || UndoBlocked(*this, control)) return;
  if (TMehrSpurProjekt* project = ProjectOf(control)) project->UndoManager().Redo(1);
}

// ---- Macros ----

void TFormMehrspurEditor::SaveSelectedAsMacro() {
  TMehrSpurControl* control = nullptr;
  if (IsProgramBusy() || !GetActiveMehrSpurControl(control)) return;
  TMehrSpurProjekt* project = ProjectOf(control);
  // An empty selection ends here, before any dialog opens.
  if (!project || project->Store().SelectedCount() == 0) return;
  std::string fileName = SaveDialog_Macros->GetFileName();
  // An assigned handler replaces the built-in dialog. It receives the dialog's current file name,
  // may change it through the reference, and cancels the save by returning false.
  if (OnExecuteMacroDialog) {
    if (!OnExecuteMacroDialog(fileName)) return;
  } else {
    if (!SaveDialog_Macros->Execute()) return;
    fileName = SaveDialog_Macros->GetFileName();
  }
  // The name is stored before writing, so a name chosen by the handler is also the proposal at the
  // next call, even if the macro could not be written.
  SaveDialog_Macros->SetFileName(fileName);
  if (!SaveMacro(*project, fileName)) SetStatusBarText("The macro could not be written: " + fileName);
}

// ---- The command editors ----

void TFormMehrspurEditor::EditActualCommand() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control) || control->GetEditMode() == EditModeLocked || !control->Store()) return;
  TCustomCommand* command = control->Store()->GetFocusedCommand();
  TCustomCommandEditor* editor = FindCommandEditor(command);
  if (!editor) return;
  try {
    editor->EditCommand(command);
  } catch (const EKELException& e) {
    WriteEditorLogLine(e.what());
  }
}

// ---- Popup edits ----

bool TFormMehrspurEditor::LocatorInsideFocusedCommand() {
  TMehrSpurControl* control = nullptr;
  if (!GetActiveMehrSpurControl(control) || !control->Store()) return false;
  TCommandStoreAccess access(control->Store(), false);
  // If the store cannot be accessed, the answer is the same as with no focused command: false.
  TCustomCommand* focused = access ? control->Store()->GetFocusedCommand() : nullptr;
  if (!focused) return false;
  const int64_t locator = control->GetLocator();
  // Both edges are excluded, since a cut there would leave one side without length. For a start of
  // 1000 and a duration of 500, positions 1001 to 1499 give true, while 1000 and 1500 give false.
  return focused->StartTime() < locator && locator < focused->StartTime() + focused->Duration();
}

// Splits the focused wave reference in two: the existing command is shortened to the first part
// and a new one is created for the second. All values are worked out before the first change, so a
// refused split leaves the commands and the undo history untouched.
void TFormMehrspurEditor::MI_WRCommand_SplitatlocatorClick() {
  TMehrSpurControl* control = nullptr;
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine || !EditableControl(control, true) || !control->Store()) return;
  IMehrspurEditorPeers& peers = MehrspurEditorPeers();
  TCommandListmanager* store = control->Store();
  TCustomCommand* focused = store->GetFocusedCommand();
  if (!focused || !peers.IsWaveReference(focused)) return;
  TWaveReferenceSplit split;
  // The play-from position counts frames of the file, at the file's rate.
  const int32_t fileRate = peers.GetWaveReferenceSampleRate(*focused);
  if (!SplitWaveReferenceAt(focused->StartTime(), focused->Duration(), peers.GetWaveReferenceFadeOut(*focused),
                            peers.GetWaveReferencePlayFrom(*focused), control->GetLocator(),
                            fileRate > 0 ? fileRate : engine->MixerSampleRate(), split))
    return;
  // Both parts get this address, so the single InvalidateTrack at the end covers them both.
  const int32_t address = focused->Address();
  const std::string adjust = "Splitting at locatorposition (adjust existing command)";
  // The undo calls form a pair with the same caption: one before the change with the second
  // argument true, one after it with the third argument true. Keep the change between them.
  control->SaveUndoVersion(adjust, true, false, false);
  {
    // The inner block limits the access to the change itself, so it is released before
    // SaveUndoVersion is called again.
    TCommandStoreAccess access(store, true);
    if (!access) return;
    // The cut edge gets no fade on either side: the first part loses its fade-out here, the second
    // starts with a fade-in of 0 and takes its fade-out from the split.
    peers.SetWaveReferenceFadeOut(*focused, 0);
    focused->SetDuration(split.FirstDuration);
  }
  control->SaveUndoVersion(adjust, false, true, false);
  // Clears the old selection so that the new part, selected below, is the one left selected.
  store->DeselectAll();
  {
    TCommandStoreAccess access(store, true);
    if (!access) return;
    // The model is already shortened and without fade-out at this point, so the start, duration,
    // play-from position and fades of the new part are set explicitly from the split.
    TCustomCommand* part = peers.NewWaveReferenceLike(*focused);
    if (!part) return;
    part->SetAddress(address);
    part->SetStartTime(split.SecondStart);
    peers.SetWaveReferencePlayFrom(*part, split.SecondPlayFrom);
    part->SetDuration(split.SecondDuration);
    peers.SetWaveReferenceFadeOut(*part, split.SecondFadeOut);
    peers.SetWaveReferenceFadeIn(*part, 0);
    part->GetCommandList();
    part->SetSelected(true);
  }
  control->SaveUndoVersion("Splitting at locatorposition (creating new command)", true, false, false);
  control->SaveUndoVersion("Splitting at locatorposition (creating new command) ", false, true, false);
  control->InvalidateTrack(focused->GetSpurControlClass(), address);
}

void TFormMehrspurEditor::MI_WRCommand_AutoFadeDownClick() {
  TMehrSpurControl* control = nullptr;
  if (EditableControl(control, true)) control->SetEditMode(EditModeWaveAutoFadeDown);
}

void TFormMehrspurEditor::MI_PFLCommand_SelectedRemoveCurveClick() {
  TMehrSpurControl* control = nullptr;
  if (EditableControl(control, true)) MehrspurEditorPeers().RemoveCurvesOfSelectedCommands(control);
}

// Works in three steps: collect the matching commands under read access, open the undo step, then
// change them under write access. The access is released in between, so no undo call runs while
// this method holds the store.
void TFormMehrspurEditor::SetSelectedTransportsRelative(bool relative) {
  TMehrSpurControl* control = nullptr;
  if (!EditableControl(control, true) || !control->Store()) return;
  IMehrspurEditorPeers& peers = MehrspurEditorPeers();
  TCommandListmanager* store = control->Store();
  std::vector<TCustomCommand*> transports;
  {
    TCommandStoreAccess access(store, false);
    if (!access) return;
    // Empty entries, deleted commands and other command types are skipped, so a mixed selection is
    // allowed and only its slide transports change.
    for (int32_t i = 0; i < store->SelectedCount(); ++i)
      if (TCustomCommand* c = store->GetSelected(i); c && !c->IsDeleted() && peers.IsSlideTransportCommand(c))
        transports.push_back(c);
  }
  // Leaves before the first undo call, so a selection without slide transports creates no empty
  // undo step.
  if (transports.empty()) return;
  // An edit like every other: one undo step around it.
  const std::string caption =
      relative ? "Z-LNK track: Selected transports are relative" : "Z-LNK track: Selected transports are absolute";
  control->SaveUndoVersion(caption, true, false, false);
  {
    TCommandStoreAccess access(store, true);
    if (!access) return;
    for (TCustomCommand* c : transports) peers.SetTransportRelative(*c, relative);
  }
  control->SaveUndoVersion(caption, false, true, false);
  // Redrawing waits until the new values are set and the undo step is closed.
  for (TCustomCommand* c : transports) c->InvalidateArea();
}

// ---- What the command editing asks of the window ----

bool TFormMehrspurEditor::IsControlKeyDown() { return CurrentKeyboardModifiers().testFlag(Qt::ControlModifier); }
bool TFormMehrspurEditor::IsAltKeyDown() { return CurrentKeyboardModifiers().testFlag(Qt::AltModifier); }
// The check mark of the action is itself the mode; no second flag is kept here that could drift
// from it.
bool TFormMehrspurEditor::IsSnapModeActive() { return Action("Action_Modes_SwapSnapMode")->isChecked(); }
bool TFormMehrspurEditor::IsXFineModeActive() { return Action("Action_Modes_SwapXFineMode")->isChecked(); }
// In Qt, setChecked emits toggled when the state changes but not triggered, so only slots on
// toggled notice this switch.
void TFormMehrspurEditor::SetSingleModeActive(bool active) { Action("Action_Modes_SingleMode")->setChecked(active); }

// Narrower than EngineLoading: a project being read does not count, only a macro whose commands
// are being dropped.
bool TFormMehrspurEditor::IsDroppingCommands() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine && engine->MacroLoading.load();
}

void TFormMehrspurEditor::ExtendLengthToCommands(bool force) {
  if (TMehrSpurProjekt* project = ActiveProject()) project->ExtendLengthToCommands(force);
}
