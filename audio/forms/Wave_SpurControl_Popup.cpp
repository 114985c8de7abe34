// The popups of the wave track, its header and its two command types, and "Show in
// wave-editor".
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <memory>

#include "audio/WaveMixer.h"
#include "audio/Wave_Command.h"
#include "audio/forms/Form_WaveEditor.h"
#include "audio/forms/WaveEditControl.h"
#include "audio/forms/Wave_SpurControl.h"
#include "editor/Form_MehrspurEditor.h"
#include "editor/TrackPopupMenus.h"
#include "foundation/InputState.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"

namespace {

// Each menu is built at its accessor's first call, then reused until FreeWaveSpurPopupMenus
// deletes it; the accessors hand out plain pointers that callers must not delete.
std::unique_ptr<QMenu> gTrackMenu, gHeaderMenu, gReferenceMenu, gVolumeMenu;
// The cached menu can outlive the track it was opened for; the QPointer turns null when that track
// is destroyed, so the menu's callback gets nullptr instead of a dangling pointer.
QPointer<TWaveSpurControl> gHeaderMenuTrack;

TCommandListmanager* ActiveCommandStore() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? engine->ActiveStore() : nullptr;
}

// Null without an engine or store, and also when nothing or another kind of command, such as a
// volume point, has the focus.
TWaveReferenceCommand* FocusedReference() {
  TCommandListmanager* store = ActiveCommandStore();
  return store ? dynamic_cast<TWaveReferenceCommand*>(store->GetFocusedCommand()) : nullptr;
}

QMenu* BuildTrackMenu() {
  QMenu* menu = BuildTrackPopupMenu("PopupMenu_WaveSpur", "- Wave-track -", [](QMenu* m) {
    AddMainActionEntry(m, "Insert Sample...", "Action_EditMode_Wave_InsertSample");
    AddMainActionEntry(m, "Insert Volume-points", "Action_EditMode_Wave_InsertVolumePoints")
        ->setProperty("EditMode", 7);
  });
  // The export sits between the area and the clipboard entries.
  QAction* beforeMacro = nullptr;
  // The place is found by its exact caption. If no entry matches, beforeMacro stays null and
  // insertAction puts the export at the end of the menu.
  for (QAction* entry : menu->actions())
    if (entry->text() == "Save as macro...") beforeMacro = entry;
  QAction* exportEntry = AddMainActionEntry(menu, "WAVE export...", "Action_Project_Export_WavetracksAsWaveFile");
  // removeAction only detaches the entry and does not delete it, so the pointer is still good for
  // the insertion.
  menu->removeAction(exportEntry);
  menu->insertAction(beforeMacro, exportEntry);
  return menu;
}

QMenu* BuildHeaderMenu() {
  // The track is passed as a function because one menu serves every wave track and its target
  // changes with each popup.
  return BuildHeaderPopupMenu(
      "PopupMenu_HeaderPanel_WaveSpur", "- Wave-track-header -", [] { return gHeaderMenuTrack.data(); },
      "(un)select all wave-tracks", {});
}

QMenu* BuildReferenceMenu() {
  QAction* split = nullptr;
  QAction* reduction = nullptr;
  TCommandPopupParts parts;
  parts.CutCopies = false;
  // Captures the two local pointers by reference, so the builder has to run this callback before
  // BuildReferenceMenu returns.
  parts.AfterUnselect = [&](QMenu* m) {
    split = m->addAction("Split at locator", [] {
      if (FormMehrspurEditor) FormMehrspurEditor->MI_WRCommand_SplitatlocatorClick();
    });
    reduction = m->addAction("Auto volume reduction", [] {
      if (FormMehrspurEditor) FormMehrspurEditor->MI_WRCommand_AutoFadeDownClick();
    });
    m->addAction("Show in wave-editor", [] {
      if (TWaveReferenceCommand* command = FocusedReference()) ShowWaveReferenceInWaveEditor(*command);
    });
  };
  parts.AfterUngroup = &AddCommandViewEntries;
  QMenu* menu = BuildCommandPopupMenu("PopupMenu_WaveReferenceCommand", "- Wave-reference- ", parts);
  // The menu is reused, so both entries are enabled or disabled anew at each showing. The pointers
  // are copied here, after the builder has filled them, because the locals are gone when the
  // signal fires.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [split, reduction] {
    TCommandListmanager* store = ActiveCommandStore();
    TCustomCommand* focused = store ? store->GetFocusedCommand() : nullptr;
    split->setEnabled(FormMehrspurEditor && FormMehrspurEditor->LocatorInsideFocusedCommand());
    // The test for null comes first: it keeps a missing store from being dereferenced, and two
    // null commands from counting as equal.
    reduction->setEnabled(focused && focused == store->GetHighlightedCommand());
  });
  return menu;
}

QMenu* BuildVolumeMenu() {
  TCommandPopupParts parts;
  parts.EditCaption = "Edit..";
  parts.CutCopies = false;
  return BuildCommandPopupMenu("PopupMenu_WaveVolumeCommand", "- Volume-point -", parts);
}

// Whatever is not a wave reference gets the volume-point menu.
void PopupWaveCommandMenu(TWaveCommand& command) {
  QMenu* menu = dynamic_cast<TWaveReferenceCommand*>(&command) ? WaveReferenceCommandPopupMenu()
                                                                : WaveVolumeCommandPopupMenu();
  menu->popup(CurrentCursorPos());
}

}  // namespace

QMenu* WaveSpurPopupMenu() {
  if (!gTrackMenu) gTrackMenu.reset(BuildTrackMenu());
  return gTrackMenu.get();
}

QMenu* WaveSpurHeaderPopupMenu() {
  if (!gHeaderMenu) gHeaderMenu.reset(BuildHeaderMenu());
  return gHeaderMenu.get();
}

QMenu* WaveReferenceCommandPopupMenu() {
  if (!gReferenceMenu) gReferenceMenu.reset(BuildReferenceMenu());
  return gReferenceMenu.get();
}

QMenu* WaveVolumeCommandPopupMenu() {
  if (!gVolumeMenu) gVolumeMenu.reset(BuildVolumeMenu());
  return gVolumeMenu.get();
}

void TWaveSpurControl::PopupHeaderMenu() {
  // Set before the popup, since the menu's callback reads its track from here.
  gHeaderMenuTrack = this;
  WaveSpurHeaderPopupMenu()->popup(CurrentCursorPos());
}

bool ShowWaveReferenceInWaveEditor(TWaveReferenceCommand& command) {
  auto* editor = dynamic_cast<TFormWaveEditor*>(GetProgramWindow(TProgramWindowRole::WaveEditor));
  if (!editor) return false;
  // The window comes forward before the sheet is looked up, so it can be in front even when the
  // result is false.
  if (FormMehrspurEditor) FormMehrspurEditor->ShowAndActivateWindow(editor, false);
  if (!editor->ActivateSheetByFileName(command.GetWaveFileName())) return false;
  TWaveEditControl* control = editor->ActiveControl();
  if (!control) return false;
  const TGlobalMediaManager* engine = GlobalMediaManager.load();
  const auto* mixer = engine ? dynamic_cast<const TWaveMixer*>(engine->WaveMixer()) : nullptr;
  const int64_t start = command.GetPlayFromPosition();
  // Converts the command's duration to samples, the unit of the marks; without a mixer the count
  // is 0 and both marks land on start.
  const int64_t count = mixer ? mixer->RefTimeToSamples(command.Duration()) : 0;
  // Widen first, so that neither end is clamped by the other's old place.
  control->SetMarkedSampleStop(control->GetSampleCount());
  // Say the old marks are 100 and 200 and the new ones 500 and 600: with the stop still at 200, a
  // start of 500 would be clamped.
  control->SetMarkedSampleStart(start);
  control->SetMarkedSampleStop(start + count);
  control->SetLocator(start);
  return true;
}

void InstallWaveSpurPopupMenus() { TWaveCommand::SetPopupHook(&PopupWaveCommandMenu); }

void FreeWaveSpurPopupMenus() {
  // The hook goes first, so that no command can reach it and build a menu again while they are
  // being deleted. The explicit resets also keep the static pointers from deleting widgets at
  // program exit, when QApplication may be gone.
  TWaveCommand::SetPopupHook(nullptr);
  gTrackMenu.reset();
  gHeaderMenu.reset();
  gReferenceMenu.reset();
  gVolumeMenu.reset();
}
