// Inserting commands on the LumaGRID tracks: one command of a row's class, or one per row
// of its group, fitted into the object's load-object command, with the companion commands
// that fade the object in and out or return a value to its default when the object ends.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "editor/Form_MehrspurEditor.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/InputState.h"
#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "project/BaseSpurControl.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "project/InteractiveEditing.h"
#include "ui/CustomCommandEditor_DLG.h"

namespace {

// CreateCommands and AutocreateAdditionalCommands count it; only the outermost call shows
// the hourglass, and a nested call creates exactly the one command it is given.
int32_t gInsertNesting = 0;

// Both times are in the reference-time unit of the command store, not in milliseconds.
struct TInsertTiming {
  int64_t FadeTime = 0, ShowTime = 0;
};
TInsertTiming InsertTiming() {
  // These 2000 ms defaults hold while there is no engine; otherwise the two project settings
  // replace them. The engine pointer is read once, so the test and the uses see the same one.
  TInsertTiming timing{TGlobalMediaManager::MSToRefTime(2000), TGlobalMediaManager::MSToRefTime(2000)};
  if (const TGlobalMediaManager* engine = GlobalMediaManager.load()) {
    timing.FadeTime = TGlobalMediaManager::MSToRefTime(engine->ProjectBlock.ACC_ImageFadeTime);
    timing.ShowTime = TGlobalMediaManager::MSToRefTime(engine->ProjectBlock.ACC_ImageShowTime);
  }
  return timing;
}

// A point command, with duration 0, ends at its own start. Comparisons with this end depend on
// that.
int64_t EndOf(TCustomCommand* c) { return c->StartTime() + c->Duration(); }

// Until this tick the view no longer follows the commands an insertion makes.
std::optional<uint32_t> gScrollPauseTick;

// While the button is held during an insert drag inside the view: a new command ending past
// the view's end brings it to the middle of the view, at most once every 100 ms.
void FollowNewCommand(TMehrSpurControl& control, TCustomCommand& command) {
  if (!(CurrentMouseButtons() & Qt::LeftButton) || !control.AutoScrollArmed) return;
  const uint32_t now = GetMasterTickMS();
  // The unsigned difference read as signed survives the wrap of the tick counter. A pause set at
  // 4294967246 ends at tick 50; at 4294967290 the difference is -56, so the view still waits,
  // although 50 is the smaller number.
  if (gScrollPauseTick && int32_t(now - *gScrollPauseTick) < 0) return;
  const int64_t length = control.GetViewLength();
  if (EndOf(&command) <= control.GetViewStart() + length) return;
  // Half a view length before the start puts the start in the middle: with a view of 10 s and a
  // command at 12 s the view is set to begin at 7 s.
  control.SetViewStart(command.StartTime() - length / 2);
  gScrollPauseTick = now + 100;
}

// Matches exactly these two classes. The result decides which rows a group insert leaves out and
// which commands get the long default duration.
bool IsLoadClass(const TCommandClassDescriptor* cls) {
  return cls == &TLumaGRIDObjectLoadObjectCommand::ClassDescriptor() ||
         cls == &TLumaGRIDModifierLoadObjectCommand::ClassDescriptor();
}

// A command without fade values counts as having none above zero, so it is treated like an
// invisible one.
bool AnyValueAboveZero(TCustomCommand* command) {
  auto* values = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(command);
  if (!values) return false;
  for (int32_t i = 0; i < values->GetValueCount(); ++i)
    if (values->GetValue(i) > 0.0f) return true;
  return false;
}

void SetAllValues(TCustomSubTrackFadeValuesCommand& command, float value) {
  for (int32_t i = 0; i < command.GetValueCount(); ++i) command.SetValue(i, value);
}

void SetDefaultValues(TCustomSubTrackFadeValuesCommand& command) {
  for (int32_t i = 0; i < command.GetValueCount(); ++i) command.SetValue(i, command.GetDefaultValue(i));
}

// Whether the colour before a new colour command leaves the object visible: the previous
// command's, or, while no object begins in between, that of every command after it.
bool ColourBeforeIsVisible(TCommandListmanager& store, TCustomCommand* command) {
  // Without an earlier command the new one is its own reference and the answer starts as visible.
  // On an empty row the first toggled colour command therefore gets 0. The next one finds that 0
  // before it, counts as invisible and gets 1.
  TCustomCommand* reference = command->GetNeighbour(-1);
  if (!reference) reference = command;
  bool visible = reference == command || AnyValueAboveZero(reference);
  TCustomCommand* next = reference->GetNeighbour(1);
  if (next && next != command &&
      store.IsTimeRangeFree(&TLumaGRIDObjectLoadObjectCommand::ClassDescriptor(), reference->Address(),
                            reference->StartTime(), next->StartTime(), false, nullptr)) {
    // Here the later commands replace the answer taken from the previous one. A single command
    // without a value above zero, anywhere up to the end of the list, makes the result false.
    visible = true;
    for (TCustomCommand* c = next; c; c = c->GetNeighbour(1))
      if (!AnyValueAboveZero(c)) visible = false;
  }
  return visible;
}

// A command of a class other than the load-object classes fitted into its object: a
// point in the preload phase, the end of the fade-in, the start of the fade-out, or back
// to the defaults by the object's end.
void FitIntoLoadObject(TLumaGRIDCustomFadeValuesCommand& command) {
  // Without a load-object command of its own the command keeps its time and duration. The caller
  // must have set a duration already, because two of the cases below only shorten it.
  TLumaGRIDObjectLoadObjectCommand* load = nullptr;
  if (!command.FindOwnLoadObjectCommand(load) || !load) return;
  const int64_t t = command.StartTime();
  const int64_t fadeInEnd = load->GetFadeInEndTime();
  const int64_t fadeOutStart = load->GetFadeOutStartTime();
  const int64_t loadEnd = EndOf(load);
  if (t < fadeOutStart && t < fadeInEnd) {
    // With an object starting at 10 s, a command placed at 8 s becomes a point at 9.5 s, whatever
    // duration it had.
    if (t < load->StartTime()) {
      command.SetStartTime(load->StartTime() - TGlobalMediaManager::MSToRefTime(500));
      command.SetDuration(0);
    } else {
      // Inside the fade-in the command ends with it, longer or shorter than before: placed at 10.5
      // s with the fade-in ending at 12 s it lasts 1.5 s.
      command.SetDuration(fadeInEnd - t);
    }
  } else if (t < fadeOutStart) {
    // Between the fades the duration is only cut, never stretched, so that the command does not
    // run into the fade-out.
    if (command.Duration() >= fadeOutStart - t) command.SetDuration(fadeOutStart - t);
  } else if (command.Duration() >= loadEnd - t) {
    // Only a command that reaches the object's end is cut to it and set to defaults. With an end
    // at 16 s, one placed at 15 s for 2 s becomes 1 s long, while one of 0.5 s keeps its duration
    // and values.
    command.SetDuration(loadEnd - t);
    SetDefaultValues(command);
  }
}

// Holds the settings of one CreateCommands call and collects what it makes: created_ takes each
// command, result_ the one to return. The constructor dereferences the track's owner and store, so
// both must be checked beforehand, as CreateCommands does.
class TInsertRun {
 public:
  TInsertRun(TLumaGRIDCustomSpurControl& track, const TCommandClassDescriptor* commandClass, int32_t address,
             int64_t time, bool autocreate, int32_t valuesMode, bool colourToggle,
             std::vector<TCustomCommand*>* autoCreated)
      : track_(track), store_(*track.GetOwner()->Store()), class_(commandClass), address_(address), time_(time),
        autocreate_(autocreate), valuesMode_(valuesMode), colourToggle_(colourToggle),
        editMode_(track.GetOwner()->GetEditMode()), autoCreated_(autoCreated) {}

  bool IsGroupMode() const {
    return editMode_ == EditModeLumaGRIDInsertGroup || editMode_ == EditModeLumaGRIDInsertComplete;
  }

  void CreateOne(const TCustomSubTrackCommand::TClass* cls) {
    // A group insert fills the other rows only; an object or modifier load is never made as part
    // of a group.
    if (IsGroupMode() && IsLoadClass(cls)) return;
    // A command ending exactly at the time leaves it free (a closing fade starts where the
    // fade before it ends); a point command covers its own time.
    if (TCommandList* list = store_.GetCommandList(cls, address_, false))
      if (TCustomCommand* covering = list->GetCommandAtTime(time_);
          covering && !covering->IsDeleted() && covering->StartTime() <= time_ &&
          (EndOf(covering) > time_ || covering->StartTime() == time_))
        return;
    auto* command = dynamic_cast<TLumaGRIDCustomFadeValuesCommand*>(cls->Create(&store_));
    if (!command) return;
    command->SetAddress(address_);
    // A click before the beginning of the timeline puts the command at 0.
    command->SetStartTime(std::max<int64_t>(0, time_));
    command->GetCommandList();
    store_.SelectCommand(command);
    const bool objectLoad = cls == &TLumaGRIDObjectLoadObjectCommand::ClassDescriptor();
    // Mode 1 takes the values at the locator and mode 2 those of the previous command, if there is
    // one; in other cases the values from creation stay. Mode 3 does not arrive here, as
    // CreateCommands has already resolved it. The object's load command is exempt from both.
    if (!objectLoad && valuesMode_ == 1) {
      command->TakeOverValuesAtLocator();
    } else if (!objectLoad && valuesMode_ == 2) {
      if (TCustomCommand* previous = command->GetNeighbour(-1)) command->AssignFrom(previous, false);
    }
    // Only the editing and single-insert modes give a default duration, and only to a command that
    // has none yet. In the group modes the commands are not fitted into the object here.
    const bool singleMode = editMode_ == EditModeEditing || editMode_ == EditModeLumaGRIDInsertSingle;
    if (singleMode && command->Duration() <= 0) {
      const TInsertTiming timing = InsertTiming();
      if (IsLoadClass(cls)) {
        // Room for fade-in, showing and fade-out: with the fallback times 2 * 2 s + 2 s = 6 s.
        command->SetDuration(2 * timing.FadeTime + timing.ShowTime);
      } else {
        command->SetDuration(timing.FadeTime);
        // The indexes are brought up to date before FitIntoLoadObject searches for the object the
        // command belongs to.
        store_.RebuildIndexes(false, false);
        FitIntoLoadObject(*command);
      }
    }
    // The toggle applies only in values mode 0; otherwise it would overwrite the values just taken
    // over. It makes the new colour the opposite of what was there, 0 after a visible colour and 1
    // after an invisible one.
    if (singleMode && colourToggle_ && valuesMode_ == 0 &&
        command->Descriptor().InheritsFrom(&TLumaGRIDCustomFadeColorValueCommand::ClassDescriptor()))
      SetAllValues(*command, ColourBeforeIsVisible(store_, command) ? 0.0f : 1.0f);
    // Companions are created with autocreate off, so the calls go one level deep and a companion
    // gets none of its own. Classes marked as global get none either.
    if (autocreate_ && !command->LumaGRIDClass().Facts().Global)
      AutocreateAdditionalCommands(track_, command, autoCreated_);
    command->UpdateDuration();
    command->UpdatePreviousDuration();
    if (TMehrSpurControl* control = track_.GetOwner()) FollowNewCommand(*control, *command);
    command->InvalidateArea();
    created_.push_back(command);
    // The first command made is kept as a fallback. It gives way to the command of the requested
    // class on this track's own address, which in a group may come later in the row table.
    if (!result_ || (command->Address() == track_.GetTrackAddress() && cls == class_)) {
      result_ = command;
      store_.SetFocusedCommand(command);
    }
  }

  std::vector<TCustomCommand*> created_;
  TCustomCommand* result_ = nullptr;

 private:
  TLumaGRIDCustomSpurControl& track_;
  TCommandListmanager& store_;
  const TCommandClassDescriptor* class_;
  int32_t address_;
  int64_t time_;
  bool autocreate_;
  int32_t valuesMode_;
  bool colourToggle_;
  int32_t editMode_;
  std::vector<TCustomCommand*>* autoCreated_;
};

// The destructor lowers the count on each way out, so early returns leave neither the hourglass
// nor a wrong nesting level behind.
struct TNestingScope {
  TNestingScope() {
    if (gInsertNesting++ == 0) PushCursor(crHourGlass);
  }
  ~TNestingScope() {
    if (--gInsertNesting == 0) PopCursor();
  }
  bool Outermost() const { return gInsertNesting == 1; }
};

// One companion: CreateCommands without values, toggle or companions of its own, then
// deselected with its duration.
TCustomCommand* CreateCompanion(TLumaGRIDCustomSpurControl& track, const TCommandClassDescriptor* cls,
                                int32_t address, int64_t time, int64_t duration,
                                std::vector<TCustomCommand*>* created) {
  TCustomCommand* companion = CreateCommands(track, cls, address, time, false, 0, false, nullptr, nullptr);
  if (!companion) return nullptr;
  // The duration is set afterwards because CreateOne may have given the command one of its own. It
  // is deselected for a similar reason: creating a command also selects it.
  companion->SetDuration(duration);
  if (TCommandListmanager* store = track.GetOwner()->Store()) store->DeselectCommand(companion);
  companion->InvalidateArea();
  if (created) created->push_back(companion);
  return companion;
}

}  // namespace

// Returns the command to focus, or null when nothing was made, for example when the time is
// already covered. The two lists are optional and are appended to, not cleared, so InsertClick can
// gather several tracks in the same ones.
TCustomCommand* CreateCommands(TLumaGRIDCustomSpurControl& track, const TCommandClassDescriptor* commandClass,
                               int32_t address, int64_t time, bool autocreate, int32_t valuesMode, bool colourToggle,
                               std::vector<TCustomCommand*>* created, std::vector<TCustomCommand*>* autoCreated) {
  TCommandListmanager* store = track.GetOwner() ? track.GetOwner()->Store() : nullptr;
  if (!store || !commandClass) return nullptr;
  // Held until the return. The scopes declared below are destroyed before it, so the selection
  // mode is restored while the access still lasts.
  TCommandStoreAccess access(store, true);
  if (!access) return nullptr;
  TNestingScope nesting;
  // The outermost call selects by adding, and gives the store its former mode back.
  struct TAddingScope {
    // Null in a nested call, which makes the destructor leave the mode alone. Otherwise an inner
    // call would end the adding mode while the outer one still relies on it.
    TCommandListmanager* Store;
    bool Former;
    ~TAddingScope() {
      if (Store) Store->SetAddToSelection(Former);
    }
  } adding{nesting.Outermost() ? store : nullptr, store->AddToSelection()};
  if (nesting.Outermost()) store->SetAddToSelection(true);
  // Mode 3 asks the editor form for the mode chosen there and falls back to 0 without a form.
  if (valuesMode == 3) valuesMode = FormMehrspurEditor ? FormMehrspurEditor->InsertValuesMode() : 0;
  const auto* cls = dynamic_cast<const TCustomSubTrackCommand::TClass*>(commandClass);
  // The class must have a row on this track type; one from another kind of track creates nothing.
  if (!cls || track.RowOfClass(commandClass) < 0) return nullptr;

  std::vector<TCustomCommand*> companions;
  const int32_t mode = track.GetOwner()->GetEditMode();
  // Only the outermost call can insert a group. Without that condition each companion made in a
  // group mode would bring a whole group with it.
  const bool groupMode =
      nesting.Outermost() && (mode == EditModeLumaGRIDInsertGroup || mode == EditModeLumaGRIDInsertComplete);
  // In the group modes companions go to a local list first, so that they can be grouped apart from
  // the row commands and handed to the caller afterwards.
  TInsertRun run(track, commandClass, address, time, autocreate, valuesMode, colourToggle,
                 groupMode ? &companions : autoCreated);
  // In an edit mode other than the four handled here an outermost call makes nothing and returns
  // null.
  if (!nesting.Outermost() || mode == EditModeEditing || mode == EditModeLumaGRIDInsertSingle) {
    run.CreateOne(cls);
  } else if (groupMode) {
    // A row class carries a group number for each kind. Rows with the same number as the requested
    // class are filled in table order, the requested row among them.
    const int32_t kind = mode == EditModeLumaGRIDInsertGroup ? 1 : 0;
    for (const TCustomSubTrackCommand::TClass* row : track.SubTrackClass().GetSubTrackTable())
      if (row && row->GetSubTrackGroup(kind) == cls->GetSubTrackGroup(kind)) run.CreateOne(row);
    if (run.created_.empty()) {
      store->GroupSelected(false, "");
    } else if (!companions.empty()) {
      // The selection is emptied first so that the group holds the companions and not the row
      // commands as well.
      store->DeselectAll();
      for (TCustomCommand* c : companions) {
        store->SelectCommand(c);
        if (autoCreated) autoCreated->push_back(c);
      }
      store->GroupSelected(false, "");
    }
  }
  // Selected again, because both the grouping above and the creation of companions may have
  // deselected these commands.
  for (TCustomCommand* c : run.created_) {
    store->SelectCommand(c);
    if (created) created->push_back(c);
  }
  return run.result_;
}

// Returns whether anything was added or moved. Holding Shift at the time of the call suppresses
// the companions.
bool AutocreateAdditionalCommands(TLumaGRIDCustomSpurControl& track, TCustomCommand* command,
                                  std::vector<TCustomCommand*>* created) {
  TCommandListmanager* store = track.GetOwner() ? track.GetOwner()->Store() : nullptr;
  if (!command || !store || (CurrentKeyboardModifiers() & Qt::ShiftModifier)) return false;
  TCommandStoreAccess access(store, true);
  if (!access) return false;
  // Counts this call as a level too. CreateCommands is therefore never outermost when it is
  // reached from here, and makes exactly one command whatever the edit mode.
  TNestingScope nesting;
  bool changed = false;
  // Runs its body for the first change only: it turns on adding and selects the command, so that a
  // call that changes nothing leaves the selection mode as it was.
  const auto markChange = [&] {
    if (changed) return;
    changed = true;
    store->SetAddToSelection(true);
    store->SelectCommand(command);
  };
  const int32_t address = command->Address();
  const auto& rgb = TLumaGRIDObjectFadeColorRGBCommand::ClassDescriptor();
  if (auto* load = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(command)) {
    store->DeselectCommand(load);
    const int64_t fade = InsertTiming().FadeTime;
    // The two fades are added only when no colour command lies in the object's time range, so
    // colours already set there are kept.
    if (store->IsTimeRangeFree(&rgb, address, load->StartTime(), EndOf(load), true, nullptr)) {
      markChange();
      if (auto* in = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(
              CreateCompanion(track, &rgb, address, load->StartTime(), fade, created))) {
        // Values still at their defaults are raised to 1, so the object fades in to full colour.
        // The fade-in area of the load command is then set to the same length as this fade.
        if (in->HasDefaultValues()) SetAllValues(*in, 1.0f);
        load->SetFadeInArea(fade);
        in->InvalidateArea();
      }
      // Placed to finish with the object: for an object from 10 s to 16 s and a fade of 2 s it
      // runs from 14 s to 16 s and returns to the defaults.
      if (auto* out = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(
              CreateCompanion(track, &rgb, address, EndOf(load) - fade, fade, created))) {
        SetDefaultValues(*out);
        load->SetFadeOutArea(fade);
        out->InvalidateArea();
      }
    }
    return changed;
  }
  auto* values = dynamic_cast<TLumaGRIDCustomFadeValuesCommand*>(command);
  TLumaGRIDObjectLoadObjectCommand* load = nullptr;
  // Companions need a fade command that lies with an object. Load commands that are not the
  // object's own end here, as do commands without an object.
  if (!values || dynamic_cast<TLumaGRIDCustomLoadObjectCommand*>(command) || !values->FindOwnLoadObjectCommand(load) ||
      !load)
    return false;
  const TCommandClassDescriptor* cls = &command->Descriptor();
  const int64_t loadStart = load->StartTime(), loadEnd = EndOf(load);
  // Before the object: into its preload phase, or to its start.
  const TCustomCommand* previous = command->GetNeighbour(-1);
  // GetStartTime() and StartTime() of the load command are different times here: the first begins
  // the preload phase, the second the object itself. The command is moved only if that phase holds
  // no other command of its class and the previous one ends before it.
  if (command->StartTime() < loadStart &&
      store->IsTimeRangeFree(cls, address, load->GetStartTime(), loadStart, true, command) &&
      (!previous || previous->StartTime() + previous->Duration() < load->GetStartTime())) {
    markChange();
    // For an object starting at 10 s the point is 9.5 s. A command at 9.7 s moves to the start at
    // 10 s; one at 8 s becomes a point at 9.5 s, and the mouse is taken along so that a following
    // drag begins at the new place.
    const int64_t point = loadStart - TGlobalMediaManager::MSToRefTime(500);
    if (command->StartTime() > point) {
      command->MoveToTime(loadStart);
    } else {
      command->MoveToTime(point);
      command->ResizeDuration(0);
      track.MoveMouseToTime(true, point);
    }
  }
  // After it: a closing command back to the defaults by the object's end.
  const TCustomCommand* next = command->GetNeighbour(1);
  // Added only when the command ends within the object and no later one of its class starts before
  // or at the object's end.
  if (EndOf(command) <= loadEnd && (!next || next->StartTime() > loadEnd)) {
    markChange();
    int64_t at = loadEnd, duration = 0;
    // Colours fade out; other classes get a point at the object's end. With a fade-out from 14 s
    // to 16 s and a command ending at 15 s, the closing colour runs from 15 s for 1 s, so the two
    // do not overlap.
    if (cls->InheritsFrom(&rgb)) {
      at = std::max(load->GetFadeOutStartTime(), EndOf(command));
      duration = std::min(load->GetEffectiveFadeOutArea(), loadEnd - at);
    }
    CreateCompanion(track, cls, address, at, duration, created);
    store->DeselectCommand(command);
  }
  return changed;
}

// ---------------------------------------------------------------------------------------
// The mouse-down of both track types

uint8_t TLumaGRIDCustomSpurControl::BeginMouseAction() {
  // Existing commands have priority over inserting: first the focused command, then any command
  // near the pointer, and only then an insert on the free row. What none of them takes goes to the
  // inherited handling.
  TCommandListmanager* store = Owner ? Owner->Store() : nullptr;
  const int32_t mode = Owner ? Owner->GetEditMode() : EditModeLocked;
  const bool insertMode = mode == EditModeLumaGRIDInsertSingle || mode == EditModeLumaGRIDInsertGroup ||
                          mode == EditModeLumaGRIDInsertComplete;
  if (!store || InsertDragRuns() || store->KeepEditedCommand() || (mode != EditModeEditing && !insertMode) ||
      IsCommandEditorOpen())
    return TCustomSubTracksSpurControl::BeginMouseAction();
  if (const uint8_t action = OfferPressToFocusedCommand()) return action;
  int32_t started = 0;
  {
    // The block ends this access before the undo entry is made and before the insert, which asks
    // for an access of its own.
    TCommandStoreAccess access(store, false);
    const int64_t from = PixelToTime(MousePoint.x() - kClickRangeBefore, true);
    const int64_t to = PixelToTime(MousePoint.x() + kClickRangeAfter, true);
    // Covers a small time range around the pointer instead of one pixel, and stops at the first
    // class whose command takes the press.
    for (int32_t i = 0; i < GetCommandClassCount() && !started; ++i)
      ClickCommandInRange(GetCommandListByIndex(i, Address), from, to, &started);
  }
  if (started) {
    RecordPressUndo();
    return uint8_t(started);
  }
  if (insertMode) {
    insertHint_ = GetInsertHint();
    const int32_t row = RowAtY(MousePoint.y());
    const TCustomSubTrackCommand::TClass* cls = row >= 0 ? Settings()->GetSubTrackCommandClass(row) : nullptr;
    // A result of 0 means that no command was made on this track; the press then goes on to the
    // inherited handling.
    if (cls && (KeyFlags & MK_LBUTTON))
      if (const uint8_t action = InsertClick(cls)) return action;
  }
  return TCustomSubTracksSpurControl::BeginMouseAction();
}

// Creates the commands, groups them, saves the undo step and returns the mouse action with which
// the same press goes on as a drag. Owner and store must exist; BeginMouseAction has checked them.
uint8_t TLumaGRIDCustomSpurControl::InsertClick(const TCustomSubTrackCommand::TClass* cls) {
  TCommandListmanager* store = Owner->Store();
  const int32_t mode = Owner->GetEditMode();
  const int64_t time = std::max<int64_t>(0, PixelToTime(MousePoint.x(), true));
  store->DeselectAll();
  store->SetAddToSelection(true);
  // The flag is on only while the commands are created, and its former value is put back right
  // after the loop.
  const bool keptEdited = store->KeepEditedCommand();
  store->SetKeepEditedCommand(true);

  // This track first, then the other selected tracks of its class, nearest first.
  std::vector<TCustomSpurControl*> visited{this};
  // Other tracks join in only when this one is selected too and single mode is off.
  if (IsTrackSelected() && !store->Host().IsSingleModeActive()) {
    std::vector<std::pair<int32_t, TCustomSpurControl*>> others;
    for (int32_t i = 0; i < Owner->GetTrackCount(); ++i) {
      TCustomSpurControl* track = Owner->GetTrack(i);
      if (track && track != this && &track->SpurClass() == &SpurClass() && track->IsTrackSelected())
        others.emplace_back(std::abs(i - GetTrackIndex()), track);
    }
    // The stable sort keeps the track order at equal distance: around track 5, tracks 3 and 7 are
    // both two away and 3 comes first.
    std::stable_sort(others.begin(), others.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& other : others) {
      TCustomSpurControl* track = other.second;
      // Several tracks can show the same address. Each address is visited once, because the
      // commands belong to the address and not to the track.
      if (std::none_of(visited.begin(), visited.end(),
                       [&](TCustomSpurControl* v) { return v->GetTrackAddress() == track->GetTrackAddress(); }))
        visited.push_back(track);
    }
  }
  std::vector<TCustomCommand*> created, companions;
  TCustomCommand* focused = nullptr;
  int32_t tracksWithCommands = 0;
  for (TCustomSpurControl* track : visited) {
    // This track is passed for all addresses, since it supplies the row table and the owner; only
    // the address changes. Mode 3 leaves the choice of values to the editor form.
    TCustomCommand* first = CreateCommands(*this, cls, track->GetTrackAddress(), time, true, 3, true, &created, &companions);
    if (!first) continue;
    ++tracksWithCommands;
    // Only a command on this track's own address can be dragged on, so the results of the other
    // tracks are not taken for the focus.
    if (!focused && track->GetTrackAddress() == Address) focused = first;
    if (TCustomSpurControl* shown = Owner->FindTrackOf(&SpurClass(), track->GetTrackAddress(), false)) shown->update();
  }
  store->SetKeepEditedCommand(keptEdited);
  if (!focused) {
    store->SetAddToSelection(false);
    return 0;
  }
  if (mode != EditModeLumaGRIDInsertSingle || tracksWithCommands > 1) {
    TCommandStoreAccess access(store, true);
    // Companions and inserted commands become two separate groups. The inserted ones come last, so
    // they are the ones left selected.
    for (const std::vector<TCustomCommand*>* group : {&companions, &created}) {
      if (group->empty()) continue;
      store->DeselectAll();
      for (TCustomCommand* c : *group) store->SelectCommand(c);
      store->GroupSelected(false, "");
    }
  }
  store->SetFocusedCommand(focused);
  store->SelectCommand(focused);
  store->SetAddToSelection(false);
  Owner->SaveUndoVersion(kInsertUndoName, true, true, true);
  Owner->SaveUndoVersion(kInsertUndoName, false, true, false);
  store->ClearNewCommands();
  Owner->MarkTracksChanged();

  RequestAutoSelectionRefresh();
  uint8_t action = MouseActionMoveCommands;
  // Set-parameters commands are moved by the drag, not stretched. The grip keeps the distance
  // between pointer and start, so the command does not jump at the first move.
  if (focused->Descriptor().InheritsFrom(&TLumaGRIDCustomSetParametersCommand::ClassDescriptor())) {
    SetWantedCursor(crMoveX);
    CommandGrip = time - focused->StartTime();
  } else {
    // The other commands are dragged at their end, so the mouse is moved there first; otherwise
    // the duration would shrink to the click position at the first move.
    action = MouseActionMoveDuration;
    SetWantedCursor(crMoveDuration);
    store->RebuildIndexes(false, false);
    MoveMouseToTime(true, focused->StartTime() + focused->Duration());
  }
  focused->PreviewTick(0);
  SetMouseAction(action);
  // The drag after the insert is an undo step of its own.
  Owner->SetMouseEditChanged(true);
  RecordPressUndo();
  MouseMoved = true;
  return action;
}

// ---------------------------------------------------------------------------------------
// Curves dropped on fade commands

namespace {

constexpr const char* kAssignCurveUndoName = "lumaGRID-track: Assign curve to selected commands";

// Returns the first name with the extension in any case, such as "a.crv" or "a.Crv", and an empty
// string when there is none, which the callers test for. toupper needs the unsigned char, as a
// negative char would be undefined.
std::string FirstCurveFile(const std::vector<std::string>& files) {
  for (const std::string& name : files) {
    std::string ext = std::filesystem::path(name).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (ext == ".CRV") return name;
  }
  return {};
}

}  // namespace

// A curve dropped on a selected fade goes to all selected fades; on an unselected one, or in
// single mode, only to that command. Anything but a fade command is ignored.
void AssignCurve(TCustomCommand* command, const std::string& fileName) {
  auto* fade = dynamic_cast<TLumaGRIDCustomFadeValuesCommand*>(command);
  TCommandListmanager* store = fade ? fade->Store() : nullptr;
  if (!store) return;
  auto* timeline = dynamic_cast<TMehrSpurControl*>(store->GetMultiTrackControl());
  // One undo version is saved before the change and one after it, both outside the block that
  // holds the store access. Without a timeline control the curve is assigned with no undo step.
  if (timeline) timeline->SaveUndoVersion(kAssignCurveUndoName, true, false, false);
  {
    TCommandStoreAccess access(store, true);
    if (!access) return;
    if (!fade->IsSelected() || store->Host().IsSingleModeActive()) {
      fade->SetCurveFile(fileName);
      fade->InvalidateArea();
    } else {
      const TCommandClassDescriptor* cls = &TLumaGRIDCustomFadeValuesCommand::ClassDescriptor();
      // The position of the search, carried from one call to the next, so it has to start at 0 and
      // must not be changed in the loop.
      int32_t it = 0;
      for (TCustomCommand* c = store->FindFirstSelectedOfClass(cls, it); c; c = store->FindNextSelectedOfClass(cls, it))
        if (auto* selected = dynamic_cast<TLumaGRIDCustomFadeValuesCommand*>(c)) {
          selected->SetCurveFile(fileName);
          selected->InvalidateArea();
        }
    }
  }
  if (timeline) timeline->SaveUndoVersion(kAssignCurveUndoName, false, true, false);
}

void TLumaGRIDCustomSpurControl::DragOverFileList(QObject* sender, const std::vector<std::string>& files, int32_t x,
                                                  int32_t y, uint8_t state, bool& accept) {
  TCommandListmanager* store = Owner ? Owner->Store() : nullptr;
  const bool curveList = !FirstCurveFile(files).empty();
  // The inherited entry clears the selection; a curve goes to the selected fades, so they
  // stay selected.
  std::vector<int32_t> selection;
  // Taken before the inherited call, since the selection is gone afterwards. It is put back only
  // if that call did not accept the files, so an accepted drop keeps the inherited selection.
  if (store && curveList && state == 0) store->GetSelectedIndexList(selection);
  TCustomSubTracksSpurControl::DragOverFileList(sender, files, x, y, state, accept);
  if (store && curveList && state == 0 && !accept && !selection.empty()) store->SelectByIndexList(selection);
  if (accept || state == 1 || !Owner || Owner->GetEditMode() == EditModeLocked) return;
  // The files are accepted only while the pointer is over a fade command, and this is decided anew
  // on each move.
  accept = curveList && dynamic_cast<TLumaGRIDCustomFadeValuesCommand*>(GetCommandAtPoint(QPoint(x, y)));
}

void TLumaGRIDCustomSpurControl::DropFileList(QObject* sender, const std::vector<std::string>& files, int32_t x,
                                              int32_t y) {
  // The inherited drop runs first in any case; the curve is handled after it and only if the track
  // is not locked. The command is looked up again at the drop point, and a miss assigns nothing.
  TCustomSubTracksSpurControl::DropFileList(sender, files, x, y);
  if (!Owner || Owner->GetEditMode() == EditModeLocked) return;
  const std::string curve = FirstCurveFile(files);
  if (curve.empty()) return;
  if (auto* fade = dynamic_cast<TLumaGRIDCustomFadeValuesCommand*>(GetCommandAtPoint(QPoint(x, y))))
    AssignCurve(fade, curve);
}
