// The mouse on the Z-LNK track: presses offered to the commands in the track's order, the
// nine insert modes and the direct device update while a stopped show is edited.
#include <algorithm>
#include <string>
#include <vector>

#include "devices/ZLNK_Device.h"
#include "devices/ZLnk_Manager.h"
#include "devices/forms/ZLNK_SpurControl.h"
#include "editor/Form_MehrspurEditor.h"
#include "foundation/Globale_ProgramState.h"
#include "project/BaseSpurControl.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "project/InteractiveEditing.h"
#include "ui/CustomCommandEditor_DLG.h"

namespace {

// A range test, so the insert modes must keep consecutive values with the fades first and IR last.
bool IsZLNKInsertMode(int32_t mode) { return mode >= EditModeZLNKInsertFades && mode <= EditModeZLNKInsertIR; }

uint8_t ZLNKInsertValuesMode() { return FormMehrspurEditor ? FormMehrspurEditor->InsertValuesMode() : 0; }

// Both fade modes create the same class; the transport is added later by InsertCommands. Null for
// any other mode makes InsertCommands give up.
const TCommandClassDescriptor* InsertClassOf(int32_t mode) {
  switch (mode) {
    case EditModeZLNKInsertFades:
    case EditModeZLNKInsertFadesWithTransport: return &TZLNKLampCommand::ClassDescriptor();
    case EditModeZLNKInsertFlash: return &TZLNKFlashCommand::ClassDescriptor();
    case EditModeZLNKInsertTransport: return &TZLNKTransportCommand::ClassDescriptor();
    case EditModeZLNKInsertShutter: return &TZLNKShutterCommand::ClassDescriptor();
    case EditModeZLNKInsertStandby: return &TZLNKStandbyCommand::ClassDescriptor();
    case EditModeZLNKInsertRelay: return &TZLNKRelaisCommand::ClassDescriptor();
    case EditModeZLNKInsertRS232: return &TZLNKRS232Command::ClassDescriptor();
    case EditModeZLNKInsertIR: return &TZLNKIRCommand::ClassDescriptor();
    default: return nullptr;
  }
}

// The previous command of the command's list that is not deleted.
TCustomCommand* LivePrevious(const TCustomCommand& command) {
  // Walks back through neighbours -1, -2 and so on past deleted commands, and returns null when
  // there is no further neighbour.
  for (int32_t step = -1;; --step) {
    TCustomCommand* other = command.GetNeighbour(step);
    if (!other || !other->IsDeleted()) return other;
  }
}

}  // namespace

const char* TZLNKSpurControl::InsertUndoName(int32_t editMode) {
  switch (editMode) {
    case EditModeZLNKInsertFades: return "Z-LNK track: Created (Grouped) new fade commands";
    case EditModeZLNKInsertFadesWithTransport: return "Z-LNK track: Created (Grouped) new fade with transport commands";
    case EditModeZLNKInsertFlash: return "Z-LNK track: Created (Grouped) new flash commands";
    case EditModeZLNKInsertTransport: return "Z-LNK track: Created (Grouped) new transport commands";
    case EditModeZLNKInsertShutter: return "Z-LNK track: Created (Grouped) new shutter commands";
    case EditModeZLNKInsertStandby: return "Z-LNK track: Created (Grouped) new standby commands";
    case EditModeZLNKInsertRelay: return "Z-LNK track: Created (Grouped) new relay commands";
    case EditModeZLNKInsertRS232: return "Z-LNK track: Created (Grouped) new RS232 commands";
    case EditModeZLNKInsertIR: return "Z-LNK track: Created (Grouped) new IR commands";
    default: return "";
  }
}

// A track without an owner counts as locked, so callers need no null test of their own.
int32_t TZLNKSpurControl::GetZLNKEditMode() { return Owner ? Owner->GetEditMode() : EditModeLocked; }

bool TZLNKSpurControl::IsYFineModeActive() { return GetMehrSpurEditorWindow()->IsYFineModeActive(); }

void TZLNKSpurControl::SaveUndoStep(const std::string& description, bool prepare, bool markModified,
                                    bool selectionOnly) {
  if (Owner) Owner->SaveUndoVersion(description, prepare, markModified, selectionOnly);
}

void TZLNKSpurControl::ClearMouseEditChanged() {
  if (Owner) Owner->SetMouseEditChanged(false);
}

void TZLNKSpurControl::EditModeChanged() {
  const int32_t mode = Owner ? Owner->GetEditMode() : EditModeLocked;
  if (IsZLNKInsertMode(mode)) {
    // The mode is used directly as the index into EditModeTable, so the table's order must match
    // the mode values.
    SetWantedCursor(int16_t(EditModeTable[size_t(mode)].Cursor));
    return;
  }
  TCustomSpurControl::EditModeChanged();
}

// Decides who gets a press: first the focused command, then the commands under the pointer, then
// an insert, and last the base. Zero from a step means it did not take the press; any other value
// is the mouse action to start.
uint8_t TZLNKSpurControl::BeginMouseAction() {
  if (!Owner || InsertDragRuns() || !Owner->Store()) return TCustomSpurControl::BeginMouseAction();
  const int32_t mode = Owner->GetEditMode();
  if ((mode != EditModeEditing && !IsZLNKInsertMode(mode)) || IsCommandEditorOpen())
    return TCustomSpurControl::BeginMouseAction();
  // The focused command comes before the list order below, so it can be grabbed even where another
  // command lies over it.
  if (const uint8_t action = OfferPressToFocusedCommand()) return action;
  int32_t started = 0;
  {
    TCommandStoreAccess access(Owner->Store(), false);
    // Limits the search to commands within the time span the track's width shows.
    const int64_t from = PixelToTime(0, true);
    const int64_t to = PixelToTime(width(), true);
    // Point and bar commands lie over the fades: they take the press first.
    static constexpr int32_t kOrder[] = {ListTransport, ListShutter, ListStandby, ListRelay,
                                         ListRS232,     ListIR,      ListFade};
    for (const int32_t list : kOrder)
      if (ClickCommandInRange(GetCommandListByIndex(list, Address), from, to, &started)) break;
  }
  // Recorded after the block above has given up its store access, and before the action that will
  // change the command begins.
  if (started != 0) {
    RecordPressUndo();
    return uint8_t(started);
  }
  // Reached when no command took the press, so a click on an existing command edits it even in an
  // insert mode. Other buttons do not insert.
  if (IsZLNKInsertMode(mode) && (KeyFlags & MK_LBUTTON))
    if (const uint8_t action = InsertCommands(mode)) return action;
  return TCustomSpurControl::BeginMouseAction();
}

// Creates one command per grouped device at the clicked time, selects and groups them, and
// prepares the drag that follows in the same press. The one on this track gets the focus and leads
// the drag. Returns the mouse action, or 0 if it has none to start.
uint8_t TZLNKSpurControl::InsertCommands(int32_t mode) {
  TCommandListmanager* store = Owner ? Owner->Store() : nullptr;
  const TCommandClassDescriptor* cls = InsertClassOf(mode);
  if (!store || !cls) return 0;
  const bool lampMode = mode == EditModeZLNKInsertFades || mode == EditModeZLNKInsertFadesWithTransport ||
                        mode == EditModeZLNKInsertFlash;
  std::vector<int32_t> devices = GroupedDevices();
  // Commands are created and selected in ascending order of address, whatever order the group
  // lists its devices in.
  std::sort(devices.begin(), devices.end());
  TZLNKCommand* own = nullptr;
  {
    TCommandStoreAccess access(store, true);
    if (!access) return 0;
    // A click left of the timeline's start is held at time 0.
    const int64_t t = std::max<int64_t>(0, PixelToTime(MousePoint.x(), true));
    // The values of the previous command: the fade of this track active at the click.
    TCustomCommand* source = nullptr;
    // Searches backwards from the index for t to a live fade that starts at or before the click.
    // An empty list gives the start index -1, so the loop does not run and the source stays null.
    if (lampMode && ZLNKInsertValuesMode() == 2)
      if (TCommandList* fades = GetCommandListByIndex(ListFade, Address))
        for (int32_t i = std::min(fades->Size() - 1, fades->IndexOfTime(t)); i >= 0 && !source; --i)
          if (TCustomCommand* c = fades->At(i); c && !c->IsDeleted() && c->StartTime() <= t) source = c;
    // Adding is off for the first new command and on for the later ones, so the new commands
    // replace the old selection and GroupSelected below takes them together.
    store->SetAddToSelection(false);
    for (const int32_t device : devices) {
      auto* command = dynamic_cast<TZLNKCommand*>(cls->Create(store));
      if (!command) continue;
      command->SetAddress(device);
      // The start is snapped by the command itself, so it can differ from the clicked time; the
      // drag grip further down allows for that.
      command->SetStartTime(command->SnapToResolution(t));
      // Called for its effect, the result is not used. Address and start time are set before it,
      // and LivePrevious needs the command's neighbours after it.
      command->GetCommandList();
      store->SelectCommand(command);
      store->SetAddToSelection(true);
      if (auto* lamp = dynamic_cast<TZLNKLampCommand*>(command)) {
        if (source) lamp->AssignFrom(source, false);
        const auto* previous = dynamic_cast<const TZLNKLampCommand*>(LivePrevious(*lamp));
        // The new lamp does the opposite of the one before it on its own track: after a fade to
        // 100 it goes to 0, after one to 0, or with no live predecessor, to 100. This also
        // replaces the brightness taken over from the source.
        const bool switchesOff = mode == EditModeZLNKInsertFlash ? previous && previous->DestBrightness() > 0
                                                                 : previous && previous->DestBrightness() >= 1;
        lamp->SetDestBrightness(switchesOff ? 0 : 100);
        lamp->UpdateDuration();
        lamp->UpdatePreviousDuration();
        // The slide changes while the lamp is dark: a transport at the fade's end.
        if (switchesOff && mode == EditModeZLNKInsertFadesWithTransport) {
          auto* transport = NewCommand<TZLNKTransportCommand>(store);
          if (transport) {
            transport->SetAddress(device);
            // Uses the duration just set by UpdateDuration, so the order matters: a fade starting
            // at 10 s and lasting 2 s puts the transport at 12 s.
            transport->SetStartTime(lamp->StartTime() + lamp->Duration());
            transport->GetCommandList();
            transport->SetIsRelative(true);
            transport->SetSlideSteps(1);
            transport->SetDuration(0);
            store->SelectCommand(transport);
          }
        }
      } else {
        // Every other kind starts with one second, converted to the time unit of the store; a
        // transport also begins as one relative step forward.
        command->SetDuration(TGlobalMediaManager::MSToRefTime(1000));
        if (auto* transport = dynamic_cast<TZLNKTransportCommand*>(command)) {
          transport->SetIsRelative(true);
          transport->SetSlideSteps(1);
        }
      }
      command->InvalidateArea();
      if (device == Address) own = command;
    }
    // The focus and the drag need the command of this very track; without it the press falls
    // through to the base.
    if (!own) return 0;
    store->SetFocusedCommand(own);
    store->GroupSelected(false, "");
  }
  // The store access has ended before the tracks repaint. A grouped device may have no track,
  // hence the null test.
  for (const int32_t device : devices)
    if (TCustomSpurControl* track = Owner->FindTrackOf(&ClassDescriptor(), device, false)) track->update();

  // The drag fits the kind: points are moved, shutter and standby bars are drawn out to their
  // length, fades and flashes are pulled at their end point in both directions.
  uint8_t action = MouseActionMoveCommands;
  int16_t cursor = crMoveX;
  if (lampMode) {
    action = MouseActionZLNKEndBrightnessAndDuration;
    cursor = crMoveXY;
  } else if (mode == EditModeZLNKInsertShutter || mode == EditModeZLNKInsertStandby) {
    action = MouseActionMoveDuration;
    cursor = crMoveDuration;
  }
  SetMouseAction(action);
  SetWantedCursor(cursor);
  if (lampMode) {
    // Ready for the end-point drag: the pointer on the new fade's end at its level.
    const auto* lamp = static_cast<const TZLNKLampCommand*>(own);
    const int32_t h = height();
    // Rows count from the top: with a height of 40, brightness 100 gives row 0, 75 gives row 10
    // and 0 gives row 40.
    const int32_t y = h - h * lamp->DestBrightness() / 100;
    SetMousePoint(QPoint(TimeToPixel(true, own->StartTime() + own->Duration()), y), true);
    storedMouseRow_ = IsYFineModeActive() ? MousePoint.y() : MousePoint.y() - TZLNKLampCommand::BrightnessToY(lamp->DestBrightness(), h);
  } else {
    // The distance between the pointer and the snapped start. Clicked at 1030 with the start
    // snapped to 1000, the grip is 30, and the command does not jump when the drag begins.
    CommandGrip = PixelToTime(MousePoint.x(), true) - own->StartTime();
  }
  const std::string undoName = InsertUndoName(mode);
  // The two calls belong together: prepare is true in the first and false in the second. The list
  // of new commands is cleared after both.
  Owner->SaveUndoVersion(undoName, true, true, true);
  Owner->SaveUndoVersion(undoName, false, true, false);
  store->ClearNewCommands();
  Owner->MarkTracksChanged();
  // The drag after the insert is an undo step of its own: its state before is the state
  // after the insert.
  Owner->SetMouseEditChanged(true);
  RecordPressUndo();
  // Points and bars follow at once; fades wait for the drag threshold.
  MouseMoved = !lampMode;
  return action;
}

// Compares the focused command's start and duration before and after the base's drag, so that
// mouse moves which change neither of them, for instance within one snap step, send nothing to the
// devices.
bool TZLNKSpurControl::DragActualCommand() {
  TCommandListmanager* store = Owner ? Owner->Store() : nullptr;
  const TCustomCommand* focused = store ? store->GetFocusedCommand() : nullptr;
  const int64_t start = focused ? focused->StartTime() : 0;
  const int64_t duration = focused ? focused->Duration() : 0;
  const bool handled = TCustomSpurControl::DragActualCommand();
  // Read again, because the pointer from before the drag may no longer be the focused command.
  focused = store ? store->GetFocusedCommand() : nullptr;
  if (handled && focused && !focused->IsDeleted() && focused->Descriptor().InheritsFrom(&TZLNKCommand::ClassDescriptor()) &&
      (focused->StartTime() != start || focused->Duration() != duration)) {
    // A stopped show follows the edit on the devices.
    Owner->RepaintNow();
    // Paints at once instead of queueing, so the picture is up to date before the bus is served.
    repaint();
    if (TZLnkManager* bus = Bus()) bus->UpdateDeviceStates(false);
  }
  return handled;
}
