/*
 * Carries out mouse edits on timeline commands: hit tests, presses, drags, snapping and hint
 * texts. HandleMouseDown turns a press into a mouse action on the track, and HandleMouseDrag turns
 * each mouse move into a time or address offset. That offset goes first to DragCommandsInProgress,
 * which moves the commands that have an in-progress record by one shared, limited delta; if it
 * declines, the single command or the selection is moved instead. The records are kept sorted by
 * command pointer, and each command points back at its own record, so both must change together.
 * Changes to several commands run under the store's exclusive access.
 */
#include "project/InteractiveEditing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/Globale_ProgramState.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"

// Indexed by the action number, so the order must follow the action constants. Too many entries do
// not compile, but a forgotten one would shift the names after it and leave an empty text at the
// end.
const std::array<std::string_view, MouseActionCount> MouseActionNames = {
    "Idle",
    "Mouse click action",
    "Move locator",
    "Move area start",
    "Move area end",
    "Rectangle select",
    "Command: Move startposition",
    "Command: Move duration",
    "Move command(s)",
    "Scale command(s)",
    "Wave-command: playfrom position",
    "Wave-command: fade in",
    "Wave-command: fade out",
    "Wave-command: volume L",
    "Wave-command: volume R",
    "Volume-command: Move Left-channel",
    "Volume-command: Move Right-channel",
    "Z-LNK command: ChangedEndHelligkeitAndDauer",
    "Z-LNK command: Change brightness",
    "Z-LNK transport-command: Change slide-no",
    "Z-LNK flash-command: Change period",
    "Z-LNK flash-command: Change fade-in",
    "Z-LNK flash-command: Change fade-out",
    "Mouse-editing lumaGRID-command: Changed value(s)",
    "Subtrack: Show used but hidden subtracks",
    "LoadObject command: Change preload-time",
    "LoadObject command: Adjust fade-in area",
    "LoadObject command: Adjust fade-out area",
    "LoadObject command: Scale fade-in-area startpos",
    "LoadObject command: Scale fade-in-area endpos",
    "LoadObject command: Scale fade-out-area startpos",
    "LoadObject command: Scale fade-out-area endpos",
    "LoadObject command: Move fade-in-area",
    "LoadObject command: Move fade-out-area",
    "LoadObject command: Adjust streamingMEDIA Play-from position",
    "LoadObject command: Adjust streamingMEDIA Play-to position",
    "LoadObject command: Adjust streamingMEDIA Playback rate",
    "LoadObject command: Adjust streamingMEDIA Volume",
};

std::string_view MouseActionName(int32_t action) {
  return action >= 0 && action < MouseActionCount ? MouseActionNames[size_t(action)] : std::string_view();
}

// Actions without a title of their own give an empty text; GetHintText then shows an empty title
// line for them.
std::string_view MouseActionHintTitle(int32_t action) {
  switch (action) {
    case MouseActionMoveStart: return "Change duration (Right: Scale right aligned)";
    case MouseActionMoveDuration: return "Change duration (Right: Scale left aligned)";
    case MouseActionMoveCommands: return "Move";
    case MouseActionScaleCommands: return "Scaling / stretching";
    case MouseActionLoadObjectScaleFadeInStart: return "Scale fade-in area left aligned";
    case MouseActionLoadObjectScaleFadeInEnd: return "Scale fade-in area right aligned";
    case MouseActionLoadObjectScaleFadeOutStart: return "Scale fade-out area left aligned";
    case MouseActionLoadObjectScaleFadeOutEnd: return "Scale fade-out area right";
    default: return {};
  }
}

std::string_view MouseActionHintSecondLine(int32_t action) {
  switch (action) {
    case MouseActionLoadObjectScaleFadeInEnd: return "(RMB = Adjust fade-in area)";
    case MouseActionLoadObjectScaleFadeOutStart: return "(RMB = Adjust fade-out area)";
    default: return {};
  }
}

namespace {

// Picks the path in DragCommandsInProgress: these actions use the shared delta, the scaler actions
// use the scaler passes.
bool IsMoveOrResizeAction(int32_t action) {
  return action == MouseActionMoveStart || action == MouseActionMoveDuration || action == MouseActionMoveCommands;
}

// Relies on the numeric order of the modes: a value placed between InProgressMove and
// InProgressMoveEnd counts as a moving mode as well.
bool IsMoveDurationMode(uint8_t mode) { return mode >= InProgressMove && mode <= InProgressMoveEnd; }

// A neighbour limits a command in progress only when it does not move with it.
bool Blocks(const TCustomCommand* neighbour) { return !neighbour || !neighbour->InProgress(); }

// Some command of the list, other than those that move with the edit, overlaps from .. to.
bool OverlapsListCommand(const TCustomCommand& command, int64_t from, int64_t to) {
  TCommandList* list = command.CommandList();
  if (!list) return false;
  const int32_t atFrom = list->IndexOfTime(from);
  const int32_t firstEnd = list->IndexOfFirstEndAtOrAfter(-1, from);
  const int32_t atTo = list->IndexOfTime(to);
  // The lookups only mark out a stretch of the list that may touch the range; a negative index is
  // raised to 0, and the loop then tests each command exactly.
  const int32_t lo = std::max(0, std::min(atFrom, firstEnd));
  const int32_t hi = std::max({atFrom, firstEnd, atTo});
  for (int32_t i = lo; i <= hi; ++i) {
    TCustomCommand* other = list->At(i);
    if (!other || other == &command || other->IsDeleted() || other->InProgress()) continue;
    // Touching is no overlap: a command from 100 to 200 leaves the range 200 to 300 free, because
    // its end 200 is not above 200.
    if (other->GetStartTime() < to && other->GetEndTime() > from) return true;
  }
  return false;
}

// Narrows the shared delta for one record; jumped tells that the command leaps over its
// neighbour into free space. A limit never turns the direction round.
void LimitByRecord(const TCommandsInProgressObject& record, int64_t& delta, bool& jumped) {
  TCustomCommand& command = *record.Command;
  const TScalerNeighbours& n = record.Neighbours;
  switch (record.Mode) {
    case InProgressMove: {
      if (delta < 0) {
        // The raw start may not go below zero: a start of 300 with a delta of -500 leaves -300.
        // The delta can become 0 here, which is why it is tested again below.
        delta = std::max(delta, -command.StartTime());
        const int64_t start = command.GetStartTime();
        const int64_t newStart = start + delta, newEnd = command.GetEndTime() + delta;
        if (delta < 0 && Blocks(n.PrevNeighbour) && newStart < n.PrevEnd) {
          // Take a command from 1000 to 1500 and a neighbour from 500 to 800. A delta of -400
          // would start at 600 but end at 1100, still across the neighbour, so it is cut to -200.
          // A delta of -1000 ends at 500, clear of the neighbour, and is a jump if 0 to 500 is
          // free. The bound of 0 matters when both overlap already: the command then stays rather
          // than being pushed right.
          const int64_t stop = std::min<int64_t>(0, n.PrevEnd - start);
          if (!n.PrevNeighbour || newEnd > n.PrevNeighbour->GetStartTime() ||
              OverlapsListCommand(command, newStart, newEnd))
            delta = std::max(delta, stop);
          else
            jumped = true;
        }
      } else if (delta > 0) {
        const int64_t end = command.GetEndTime();
        const int64_t newStart = command.GetStartTime() + delta, newEnd = end + delta;
        if (Blocks(n.NextNeighbour) && newEnd > n.NextStart) {
          // The mirror case: an end at 1500 and a neighbour starting at 1800 turn a delta of 400
          // into 300, unless the whole command lands free behind that neighbour. Without a next
          // neighbour there is nothing to leap over, so NextStart is a hard limit.
          const int64_t stop = std::max<int64_t>(0, n.NextStart - end);
          if (!n.NextNeighbour || newStart < n.NextNeighbour->GetEndTime() ||
              OverlapsListCommand(command, newStart, newEnd))
            delta = std::min(delta, stop);
          else
            jumped = true;
        }
      }
      break;
    }
    case InProgressMoveStartKeepEnd: {
      command.ApplyStartDelta(delta);
      const int64_t start = command.GetStartTime();
      // Only a start moving left can meet a neighbour; moving right it goes towards the command's
      // own end.
      if (delta < 0 && Blocks(n.PrevNeighbour) && start + delta < n.PrevEnd)
        delta = std::max(delta, std::min<int64_t>(0, n.PrevEnd - start));
      break;
    }
    case InProgressMoveEnd: {
      command.ApplyDurationDelta(delta);
      const int64_t end = command.GetEndTime();
      // Only a growing command can run into the next one, so shortening needs no test here.
      if (delta > 0 && Blocks(n.NextNeighbour) && end + delta > n.NextStart)
        delta = std::min(delta, std::max<int64_t>(0, n.NextStart - end));
      break;
    }
    // The remaining modes, such as InProgressRepaintOnly, put no limit on the delta.
    default:
      break;
  }
}

// Moves in the order that keeps commands moving together from running over each other
// on the way: the foremost in the direction of travel first.
template <class T, class Key>
void SortForMove(std::vector<T*>& items, int64_t delta, Key key) {
  // With commands at 100 and 200 and a delta of 100, the one at 200 goes to 300 first and leaves
  // its place free for the other. Equal keys keep their order.
  std::stable_sort(items.begin(), items.end(),
                   [&](T* a, T* b) { return delta > 0 ? key(a) > key(b) : key(a) < key(b); });
}

// Ends a held update on each way out of the scope; a null Store means that none was begun.
struct TRestoreUpdates {
  TCommandListmanager* Store;
  ~TRestoreUpdates() {
    if (Store) Store->BeginOrEndUpdate(true);
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Commands in progress

ICommandEditingHost& TCommandListmanager::EditingHost() const {
  // Stands in while no host is set, so callers can ask for keys and modes without a null test. The
  // one object is shared by all stores.
  static ICommandEditingHost none;
  return editingHost_ ? *editingHost_ : none;
}

TCommandsInProgressObject* TCommandListmanager::FindInProgressRecord(const TCustomCommand* command,
                                                                     size_t* position) const {
  // The records are sorted by command pointer. std::less is used because it orders unrelated
  // pointers reliably, which a plain < does not promise.
  const auto it = std::lower_bound(
      inProgressRecords_.begin(), inProgressRecords_.end(), command,
      [](const std::unique_ptr<TCommandsInProgressObject>& r, const TCustomCommand* c) {
        return std::less<const TCustomCommand*>()(r->Command, c);
      });
  // Filled in even when nothing is found: it is then the place where a new record has to go to
  // keep the order, as SetCommandInProgress needs it.
  if (position) *position = size_t(it - inProgressRecords_.begin());
  return it != inProgressRecords_.end() && (*it)->Command == command ? it->get() : nullptr;
}

bool TCommandListmanager::SetCommandInProgress(TCustomCommand* command, uint8_t mode) {
  // There must be an edited command before others can join its edit.
  if (!command || !editedCommand_ || command->IsDeleted()) return false;
  TCommandStoreAccess access(this, false);
  if (!access) return false;
  bool result;
  if (TCommandsInProgressObject* existing = command->inProgress_) {
    if (existing->Mode == mode) return false;
    // A record that moves as a whole stays that way whichever moving mode is asked for, so no
    // change is reported for it. A start edit followed by an end edit, however, turns into
    // InProgressMove and reports true.
    result = existing->Mode != InProgressMove;
    // A command asked for two different edits is moved as a whole.
    existing->Mode =
        IsMoveDurationMode(existing->Mode) && IsMoveDurationMode(mode) ? uint8_t(InProgressMove) : mode;
  } else {
    size_t position = 0;
    FindInProgressRecord(command, &position);
    auto record = std::make_unique<TCommandsInProgressObject>();
    record->Command = command;
    record->Mode = mode;
    // The neighbours are noted once, when the command joins the edit; whatever rebuilds the lists
    // during a drag has to refill them with RefillInProgressNeighbours.
    command->FillScalerNeighbours(record->Neighbours);
    // The command keeps a bare pointer to the record. It stays good after the move into the
    // vector, since only the owning pointer is moved, not the record.
    command->inProgress_ = record.get();
    inProgressRecords_.insert(inProgressRecords_.begin() + std::ptrdiff_t(position), std::move(record));
    result = true;
  }
  command->InvalidateArea();
  return result;
}

// Ends the edit for all commands, and makes the given one the edited command for the next edit.
// Null ends the scaling too.
void TCommandListmanager::ClearInProgress(TCustomCommand* command) {
  TCommandStoreAccess access(this, false);
  if (!inProgressRecords_.empty()) {
    if (!command) EndScaling();
    // The records are taken out of the member first, so anything called from the loop finds the
    // list empty while the old records still exist.
    std::vector<std::unique_ptr<TCommandsInProgressObject>> records = std::move(inProgressRecords_);
    inProgressRecords_.clear();
    for (const auto& record : records) {
      TCustomCommand* c = record->Command;
      if (!c) continue;
      c->InvalidateArea();
      c->inProgress_ = nullptr;
      c->SetScalerData(nullptr);
    }
  }
  // keepEditedCommand_ only protects against null: a given command always takes over.
  if (command || !keepEditedCommand_.load()) editedCommand_ = command;
}

// Takes one command out of the edit and leaves the others in it. Erasing destroys the record, so
// the command's pointer to it must be cleared right after.
void TCommandListmanager::RemoveInProgress(TCustomCommand* command) {
  size_t position = 0;
  if (FindInProgressRecord(command, &position))
    inProgressRecords_.erase(inProgressRecords_.begin() + std::ptrdiff_t(position));
  command->inProgress_ = nullptr;
  command->SetScalerData(nullptr);
}

// Removes the references to this command from the edit state, for a command that must not be
// reached from it any more: the edited command, its own record, and the neighbours and links in
// other records.
void TCommandListmanager::ForgetEditedCommand(TCustomCommand* command) {
  if (editedCommand_ == command) editedCommand_ = nullptr;
  if (command->inProgress_) {
    size_t position = 0;
    if (FindInProgressRecord(command, &position))
      inProgressRecords_.erase(inProgressRecords_.begin() + std::ptrdiff_t(position));
    command->inProgress_ = nullptr;
  }
  // A cleared side gets the limits of an open one: nothing before time 0 and no end to the right.
  // Blocks treats a null neighbour as blocking, so these two values are then the limits that
  // LimitByRecord uses.
  auto forget = [command](TScalerNeighbours& n) {
    if (n.PrevNeighbour == command) {
      n.PrevNeighbour = nullptr;
      n.PrevEnd = 0;
    }
    if (n.NextNeighbour == command) {
      n.NextNeighbour = nullptr;
      n.NextStart = INT64_MAX;
    }
  };
  for (const auto& record : inProgressRecords_) {
    forget(record->Neighbours);
    if (record->LinkedCommand == command) record->LinkedCommand = nullptr;
  }
  // Each call walks the whole chain of snapshots; while many commands are being freed at once that
  // walk is left out.
  if (!bulkFreeing_)
    for (TCommandScalerData* data = scalerSnapshots_; data; data = data->Next) forget(data->Neighbours);
}

void TCommandListmanager::RefillInProgressNeighbours() {
  for (const auto& record : inProgressRecords_) record->Command->FillScalerNeighbours(record->Neighbours);
}

void TCommandListmanager::RepaintInProgress() {
  if (!UpdatesEnabled()) return;
  for (const auto& record : inProgressRecords_) record->Command->InvalidateArea();
}

// In single mode the answer is false even for a command with a record, in line with
// DragCommandsInProgress, which declines in that mode.
bool TCommandListmanager::IsCommandInProgress(TCustomCommand* command) {
  return command && command->inProgress_ && !host_->IsSingleModeActive();
}

// An index out of range gives null here, 0 from GetInProgressMode, and is ignored by
// SetInProgressFlag, so a caller may hold an old index after records have gone.
TCustomCommand* TCommandListmanager::GetInProgress(int32_t index) const {
  return index >= 0 && index < InProgressCount() ? inProgressRecords_[size_t(index)]->Command : nullptr;
}

uint8_t TCommandListmanager::GetInProgressMode(int32_t index) const {
  return index >= 0 && index < InProgressCount() ? inProgressRecords_[size_t(index)]->Mode : 0;
}

void TCommandListmanager::SetInProgressFlag(int32_t index, bool value) {
  if (index >= 0 && index < InProgressCount()) inProgressRecords_[size_t(index)]->FollowAddress = value;
}

// Adds the commands of the edit to the selection. Both modes are switched on just for this and put
// back afterwards.
void TCommandListmanager::SelectInProgress() {
  TCommandStoreAccess access(this, true);
  if (!access) return;
  ICommandEditingHost& editing = EditingHost();
  const bool wasAdding = addToSelection_.exchange(true);
  const bool wasSingle = host_->IsSingleModeActive();
  // Declared after the access, so the old modes are back before other threads get in, also when
  // selecting throws.
  struct TRestore {
    TCommandListmanager& Store;
    ICommandEditingHost& Editing;
    bool Adding, Single;
    ~TRestore() {
      Editing.SetSingleModeActive(Single);
      Store.SetAddToSelection(Adding);
    }
  } restore{*this, editing, wasAdding, wasSingle};
  editing.SetSingleModeActive(true);
  // The pointers are copied first, so the loop below does not depend on the record list staying
  // the same while commands are selected.
  std::vector<TCustomCommand*> commands;
  for (const auto& record : inProgressRecords_) commands.push_back(record->Command);
  for (TCustomCommand* command : commands) command->SetSelected(true);
}

// ---------------------------------------------------------------------------------------
// Dragging commands in progress

bool TCommandListmanager::DragCommandsInProgress(TCustomCommand* command, int32_t dragMode, int64_t& timeDelta,
                                                 int32_t& addressDelta) {
  ICommandEditingHost& keys = EditingHost();
  const bool alt = keys.IsAltKeyDown();
  // Done before the checks below, so a caller that gets false and moves the selection itself also
  // works with a time delta of 0. Alt outranks Ctrl.
  if (keys.IsControlKeyDown() && !alt) timeDelta = 0;  // only the address may change
  // False means that this edit is not handled here and the caller has to move the commands on its
  // own. True means it is dealt with, even if nothing could move.
  if (!command || command != editedCommand_ || inProgressRecords_.empty()) return false;
  if (!IsMoveOrResizeAction(dragMode) && !IsScalerMouseAction(dragMode)) return false;
  if (host_->IsSingleModeActive()) return false;
  if (timeDelta == 0 && addressDelta == 0) return true;

  TCommandStoreAccess access(this, true);
  // Without the access nothing moves, and true keeps the caller from trying the same move by its
  // other path.
  if (!access) return true;
  // Built anew for each use, because an index rebuild in between can change the records.
  auto records = [this] {
    std::vector<TCommandsInProgressObject*> result;
    for (const auto& record : inProgressRecords_) result.push_back(record.get());
    return result;
  };
  bool jumped = false;
  bool addressChanged = false;

  if (IsMoveOrResizeAction(dragMode)) {
    if (!alt && timeDelta != 0) {
      // One shared delta: the most constrained command limits all. Repeated until no
      // record narrows it further, so that every jump decision holds for the final delta.
      const std::vector<TCommandsInProgressObject*> all = records();
      // Bounds the repetition by the number of records: 3 records allow 16 rounds.
      const size_t maxRounds = 4 * all.size() + 4;
      size_t round = 0;
      for (; round < maxRounds; ++round) {
        const int64_t before = timeDelta;
        // Only the last round counts. A command may leap at -400, then another cuts the delta to
        // -200; in the next round the first no longer clears its neighbour and must stop in front
        // of it.
        jumped = false;
        for (TCommandsInProgressObject* record : all) LimitByRecord(*record, timeDelta, jumped);
        if (timeDelta == before || timeDelta == 0) break;
      }
      // If the delta has not settled, nothing moves in time, since some command might still break
      // its limit.
      if (round == maxRounds) timeDelta = 0;
      if (timeDelta == 0) jumped = false;
    }
    if (timeDelta != 0) {
      std::vector<TCommandsInProgressObject*> order = records();
      SortForMove(order, timeDelta, [](TCommandsInProgressObject* r) { return r->Command->StartTime(); });
      for (TCommandsInProgressObject* record : order) {
        TCustomCommand* c = record->Command;
        switch (record->Mode) {
          case InProgressMove: c->MoveStartBy(timeDelta); break;
          case InProgressMoveStartKeepEnd: c->MoveStartKeepEnd(timeDelta); break;
          case InProgressMoveEnd: c->ChangeDurationBy(timeDelta); break;
          case InProgressRepaintOnly: c->InvalidateArea(); break;
          default: break;
        }
      }
    }
  } else if (timeDelta != 0) {
    // The scaler computes each command's place from its source and target ranges, so no shared
    // delta is applied here.
    scalerMode_ = ScalerModeMoveOutside;
    std::vector<TCustomCommand*> commands;
    for (TCommandsInProgressObject* record : records()) commands.push_back(record->Command);
    if (!alt) {
      // The limiting pass goes over all commands before the first one is applied, so a limit met
      // at the last command can still count for the first. Alt leaves the pass out.
      scalerPass_ = ScalerPassLimitInProgress;
      for (TCustomCommand* c : commands) c->ApplyScalerStep(false);
    }
    scalerPass_ = ScalerPassApply;
    for (TCustomCommand* c : commands) c->ApplyScalerStep(false);
  }

  if (addressDelta != 0) {
    RebuildIndexes(false, false);
    // A rebuild may have ended the edit.
    if (command != editedCommand_ || inProgressRecords_.empty()) return true;
    // Only commands that move as a whole, follow the address and belong on the same kind of track
    // as the dragged one change address with it.
    const TTrackClassDescriptor* trackClass = command->GetSpurControlClass();
    std::vector<TCommandsInProgressObject*> following;
    for (TCommandsInProgressObject* record : records())
      if (record->Mode == InProgressMove && record->FollowAddress &&
          record->Command->GetSpurControlClass() == trackClass)
        following.push_back(record);
    // The delta is handed through all followers before any of them moves, so the group keeps its
    // spacing. References are resolved while the old addresses still hold.
    for (TCommandsInProgressObject* record : following) {
      record->Command->ClampAddressDelta(addressDelta);
      record->Command->ResolveReferences();
    }
    // The dragged command leads: if it does not follow the address itself, none of the others
    // change theirs.
    const TCommandsInProgressObject* own = command->inProgress_;
    if (addressDelta != 0 && own && own->FollowAddress) {
      SortForMove(following, addressDelta, [](TCommandsInProgressObject* r) { return r->Command->Address(); });
      for (TCommandsInProgressObject* record : following)
        record->Command->ChangeAddress(record->Command->Address() + addressDelta);
      for (TCommandsInProgressObject* record : records())
        if (record->Mode == InProgressRepaintOnly) record->Command->InvalidateArea();
      addressChanged = true;
    }
  }

  if (addressChanged || jumped) {
    // A leap or a new address changes who stands next to whom, so the lists are sorted again
    // before the neighbours are read from them. References are updated last, with 0 when only a
    // leap took place.
    RebuildIndexes(false, true);
    RefillInProgressNeighbours();
    for (TCommandsInProgressObject* record : records())
      if (record->FollowAddress) record->Command->UpdateReferences(addressChanged ? addressDelta : 0);
    if (addressChanged) EnsureTracksForCommands(false, true);
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Moving the selection

void TCommandListmanager::ShiftSelectedTimes(int64_t& delta) {
  ICommandEditingHost& keys = EditingHost();
  const bool alt = keys.IsAltKeyDown();
  // Ctrl alone holds the times and lets only addresses change. While commands are being dropped
  // the key does not block the shift.
  if (keys.IsControlKeyDown() && !alt && !keys.IsDroppingCommands()) {
    delta = 0;
    return;
  }
  // Exclusive for the whole shift: the moves re-sort the lists, and no reader may meet
  // the selection half moved.
  TCommandStoreAccess access(this, true);
  if (!access) return;
  std::vector<TCustomCommand*> selected = SelectedCommands();
  // Destroyed before the access is released, so a held update ends while the lists are still
  // protected. Up to BulkEditThreshold commands are moved without holding updates back.
  TRestoreUpdates restore{nullptr};
  if (int32_t(selected.size()) > BulkEditThreshold) {
    BeginOrEndUpdate(false);
    restore.Store = this;
  }
  // The earliest command limits the whole selection: starts at 300 and 800 with a delta of -500
  // give -300 for both, so their distance stays. Alt lifts this limit.
  if (!alt)
    for (const TCustomCommand* command : selected) delta = std::max(delta, -command->StartTime());
  if (delta == 0) return;
  SortForMove(selected, delta, [](TCustomCommand* c) { return c->StartTime(); });
  for (TCustomCommand* command : selected) command->MoveStartBy(delta);
}

// On return delta holds the shift that was made, 0 if nothing could move. Without apply the
// addresses change, but indexes and references are left alone. Only selected commands of the
// focused command's track class take part.
void TCommandListmanager::ShiftSelectedAddresses(int32_t& delta, TBaseCustomSpurControl* control, bool apply) {
  if (delta == 0) return;
  TCustomCommand* focused = GetFocusedCommand();
  if (!control || !focused || SelectedCount() == 0) {
    delta = 0;
    return;
  }
  TCommandStoreAccess access(this, true);
  if (!access) {
    delta = 0;
    return;
  }
  RebuildIndexes(false, false);
  const bool loading = host_->IsProjectLoading();
  const TTrackClassDescriptor* trackClass = focused->GetSpurControlClass();
  std::vector<TCustomCommand*> moving;
  for (TCustomCommand* command : SelectedCommands())
    if (command->GetSpurControlClass() == trackClass) moving.push_back(command);
  for (TCustomCommand* command : moving) {
    if (apply && !loading) command->ResolveReferences();
    // Added in 64 bits so that the sum cannot overflow. With addresses 2 and 5, a lowest address
    // of 1 and a delta of -3, the first command cuts the delta to -1, and the second then goes
    // only from 5 to 4.
    const int64_t target = std::clamp<int64_t>(int64_t(command->Address()) + delta, command->GetMinAddress(),
                                               command->GetMaxAddress());
    delta = int32_t(target - command->Address());
  }
  if (delta != 0) {
    SortForMove(moving, delta, [](TCustomCommand* c) { return c->Address(); });
    for (TCustomCommand* command : moving) command->ChangeAddress(command->Address() + delta);
    if (apply) {
      RebuildIndexes(false, true);
      for (TCustomCommand* command : moving) command->UpdateReferences(loading ? 0 : delta);
    }
  }
  // Also reached when the delta was cut to 0.
  EnsureTracksForCommands(true, false);
}

// ---------------------------------------------------------------------------------------
// The magnet

int64_t TCommandListmanager::SnapTime(TCustomCommand* command, bool ignoreSelected, int64_t time,
                                      float timePerPixel, bool ignoreInProgress, int32_t pixelRange) {
  // Written as a negated comparison so that a scale that is not a number is refused along with 0
  // and negative ones.
  if (!EditingHost().IsSnapModeActive() || !(timePerPixel > 0.0f)) return time;
  // The catch distance is in show time: 10 pixels at 5000 units each reach 50000 to either side. A
  // range of 0 pixels counts as 1.
  const double catchDistance = std::nearbyint(double(timePerPixel) * double(std::max(pixelRange, 1)));
  // Refuses a distance that covers the whole show, and keeps the conversion to an integer within
  // range.
  if (!std::isfinite(catchDistance) || catchDistance >= double(MaxShowTime)) return time;
  const int64_t d = int64_t(catchDistance);
  const int64_t rangeStart = time - d, rangeEnd = time + d;
  int64_t bestDistance = INT64_MAX;
  int64_t best = time;
  // In single mode only one command moves, so the other selected ones stand still and may serve as
  // targets.
  if (host_->IsSingleModeActive()) ignoreSelected = false;
  TBaseCustomMehrSpurControl* control = GetMultiTrackControl();
  if (!control) return time;
  if (command) {
    const int64_t locator = control->GetLocator();
    // The locator wins at once inside the range, even if a command's edge is nearer.
    if (locator >= rangeStart && locator <= rangeEnd) return locator;
    // While scaling, the original edges of the scaled range attract too, so a drag can find its
    // way back to the old size.
    if (scalerActive_ && !scalerNoRepaint_) {
      best = TCustomCommand::PickNearerSnapTime(bestDistance, time, scaler_.SourceStart, best, rangeStart, rangeEnd);
      best = TCustomCommand::PickNearerSnapTime(bestDistance, time, scaler_.SourceEnd, best, rangeStart, rangeEnd);
    }
  }
  auto* editingControl = dynamic_cast<IEditingMehrSpurControl*>(control);
  TBaseCustomSpurControl* track = editingControl ? editingControl->GetCurrentTrack() : nullptr;
  if (!track) return best;
  TCommandStoreAccess access(this, false);
  if (!access) return best;
  SnapToTrackCommands(*track, command, ignoreSelected, ignoreInProgress, time, rangeStart, rangeEnd, best,
                      bestDistance);
  // The tracks above and below are asked only if nothing has shifted the time so far; a hit on the
  // current track is never replaced by a nearer one next door.
  if (best == time) {
    if (auto* editing = dynamic_cast<IEditingSpurControl*>(track)) {
      const int32_t index = editing->GetTrackIndex();
      for (const int32_t neighbour : {index - 1, index + 1})
        if (TBaseCustomSpurControl* other = control->GetTrack(neighbour))
          SnapToTrackCommands(*other, command, ignoreSelected, ignoreInProgress, time, rangeStart, rangeEnd, best,
                              bestDistance);
    }
  }
  return best;
}

void TCommandListmanager::SnapToTrackCommands(TBaseCustomSpurControl& track, TCustomCommand* command,
                                              bool ignoreSelected, bool ignoreInProgress, int64_t time,
                                              int64_t rangeStart, int64_t rangeEnd, int64_t& best,
                                              int64_t& bestDistance) {
  // best and bestDistance are carried on from list to list and from track to track, so the
  // candidates compete with each other across calls.
  auto* editing = dynamic_cast<IEditingSpurControl*>(&track);
  if (!editing) return;
  try {
    for (int32_t i = 0, n = editing->GetCommandClassCount(); i < n; ++i) {
      TCommandList* list = editing->GetCommandListByIndex(i, track.GetTrackAddress());
      if (!list || list->Size() == 0) continue;
      const int32_t last = list->Size() - 1;
      // Starts one command early: a command that begins before the range can still end inside it.
      const int32_t from = std::max(0, list->IndexOfTime(rangeStart) - 1);
      // Also every command that starts inside the range, where ends overlap.
      const int32_t to =
          std::min(last, std::max(list->IndexOfFirstEndAtOrAfter(0, rangeEnd) + 1, list->IndexOfTime(rangeEnd)));
      for (int32_t j = from; j <= to; ++j) {
        TCustomCommand* other = list->At(j);
        // The dragged command would otherwise catch on its own edges.
        if (!other || other == command || other->IsDeleted()) continue;
        if (ignoreSelected && other->IsSelected()) continue;
        if (ignoreInProgress && other->InProgress()) continue;
        best = other->GetSnapTime(bestDistance, time, best, rangeStart, rangeEnd);
      }
    }
  } catch (const std::exception&) {
    // The magnet is a help; a track that cannot answer offers nothing.
  }
}

// ---------------------------------------------------------------------------------------
// The command's part: hits, presses, drags and hints

bool TCustomCommand::GetHitRangeX(TBaseCustomSpurControl& control, int32_t x, int32_t& left, int32_t& right) {
  if (!dynamic_cast<IEditingSpurControl*>(&control) || !store_) return false;
  TCommandStoreAccess access(store_, false);
  if (!access) return false;
  // One pixel is added on either side, so a command without length at pixel 100 can still be hit
  // from 99 to 101.
  left = control.TimeToPixel(true, GetStartTime()) - 1;
  right = control.TimeToPixel(true, GetEndTime()) + 1;
  TCustomCommand* highlighted = store_->GetHighlightedCommand();
  // The highlighted command is easier to grab and is not cut by its neighbours: drawn from 100 to
  // 150 it answers from 91 to 157.
  if (highlighted == this) {
    left -= 8;
    right += 6;
  } else {
    // Runs up to the next command's end: the previous one then ends at this one's end.
    const bool toNextEnd = Descriptor().LimitToNextCommandEnd();
    // Between neighbours the range ends where the other command begins, so one pixel does not
    // belong to both. A highlighted neighbour sets no limit here.
    TCustomCommand* previous = GetNeighbour(-1);
    if (previous && previous != highlighted && !previous->IsDeleted())
      left = std::max(left, control.TimeToPixel(true, toNextEnd ? previous->GetStartTime() : previous->GetEndTime()));
    TCustomCommand* next = GetNeighbour(1);
    if (next && next != highlighted && !next->IsDeleted())
      right = std::min(right, control.TimeToPixel(true, toNextEnd ? next->GetEndTime() : next->GetStartTime()));
  }
  // Cutting at both neighbours can make the edges cross; the range then shrinks to a single pixel,
  // so the command can still be hit.
  if (left > 0 && right < left)
    right = left;
  else if (right > 0 && right < left)
    left = right;
  return left <= x && x <= right;
}

bool TCustomCommand::HitTest(TBaseCustomSpurControl& control, const TPoint& point, TRect& rect) {
  auto* track = dynamic_cast<IEditingSpurControl*>(&control);
  if (!track || !control.TrackClass().InheritsFrom(GetSpurControlClass())) return false;
  int32_t left = 0, right = 0;
  if (!GetHitRangeX(control, point.X, left, right)) return false;
  // The rectangle shows the command's own start and duration, not the wider hit range, because
  // HandleMouseDown measures the edge grips from it. It is left unset when the test fails.
  rect = TRect{control.TimeToPixel(true, StartTime()), 0, control.TimeToPixel(true, StartTime() + Duration()),
               track->GetClientHeight()};
  return true;
}

// Works for hovering as well as for a press: without a button it only sets the cursor and the
// focus and tells which action a press would start; 0 means not hit. Phase 0 tests edges and body,
// 1 the body only, 2 the edges only.
int32_t TCustomCommand::HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase) {
  auto* track = dynamic_cast<IEditingSpurControl*>(&control);
  TCommandListmanager* store = store_;
  if (!track || !store || track->GetMouseAction() != MouseActionIdle) return 0;
  const TPoint mouse = track->GetMousePoint();
  TRect rect;
  if (!HitTest(control, mouse, rect)) return 0;
  // The middle keeps the grips apart on a short command: from 100 to 106 it is 103, so the right
  // grip needs at least 105, the left at most 101, and 102 to 104 remain for moving.
  const int32_t mid = rect.Left + (rect.Right - rect.Left) / 2;
  const uint32_t keys = track->GetKeyFlags();
  const bool leftButton = keys & MK_LBUTTON;
  const bool rightButton = keys & MK_RBUTTON;
  const int32_t x = mouse.X;
  if (IsSelected() && !HasNoDuration() && (phase == 0 || phase == 2)) {
    if (x >= mid + 2 && rect.Right - CommandEdgeGripPixels <= x && x <= rect.Right + CommandEdgeGripPixels) {
      track->SetWantedCursor(crMoveDuration);
      store->SetFocusedCommand(this);
      const int64_t end = GetEndTime();
      if (leftButton) {
        track->SetMouseAction(MouseActionMoveDuration);
        // Puts the pointer on the exact end, so the drag does not begin with the few pixels by
        // which the press missed the edge.
        track->MoveMouseToTime(true, end);
      } else if (rightButton) {
        track->SetMouseAction(MouseActionScaleCommands);
        track->MoveMouseToTime(true, end);
        store->BeginScaling(ScalerModeMoveOutside, false);
        // The range runs from the start of the selection to this command's end; the left grip
        // below takes the mirrored range up to the selection's end. Scaling has to be begun before
        // its range is set.
        store->SetScalerRange(false, nullptr, store->GetSelectionRawStart(StartTime()), end, -1, -1);
      }
      return MouseActionMoveDuration;
    }
    if (x <= mid - 2 && x <= rect.Left + CommandEdgeGripPixels) {
      track->SetWantedCursor(crMoveStartPosition);
      store->SetFocusedCommand(this);
      if (leftButton) {
        track->SetMouseAction(MouseActionMoveStart);
        track->MoveMouseToTime(true, StartTime());
      } else if (rightButton) {
        track->SetMouseAction(MouseActionScaleCommands);
        track->MoveMouseToTime(true, StartTime());
        store->BeginScaling(ScalerModeMoveOutside, false);
        store->SetScalerRange(true, nullptr, StartTime(), store->GetSelectionEnd(GetEndTime()), -1, -1);
      }
      return MouseActionMoveStart;
    }
  }
  if (phase >= 2) return 0;
  track->SetWantedCursor(crMoveX);
  store->SetFocusedCommand(this);
  if (leftButton) {
    SetSelected(true);
    // The distance from the start to the grabbed point. HandleMouseDrag uses it to put the pointer
    // back on the same spot of the command.
    track->SetCommandGrip(control.PixelToTime(x, true) - StartTime());
    track->SetMouseAction(MouseActionMoveCommands);
  } else if (rightButton) {
    SetSelected(true);
  }
  return MouseActionMoveCommands;
}

// Offsets are asked for anew on each mouse move, relative to where the command is now. The result
// is 1 even if nothing moved; 0 means there is no usable track or store, or the command is
// deleted.
int32_t TCustomCommand::HandleMouseDrag(TBaseCustomSpurControl& control) {
  auto* track = dynamic_cast<IEditingSpurControl*>(&control);
  TCommandListmanager* store = store_;
  if (!track || !store || deleted_) return 0;
  ICommandEditingHost& editing = store->EditingHost();
  track->SetDraggedCommandTimes(StartTime(), Duration());
  const int32_t mode = track->GetMouseAction();
  const bool single = store->Host().IsSingleModeActive();
  const bool xFine = editing.IsXFineModeActive();
  // Whether something changed is judged against these values and not by the offset, since limits
  // may have refused part or all of it.
  const int64_t startBefore = StartTime();
  const int64_t durationBefore = Duration();
  const int32_t addressBefore = Address();
  // The selected commands that move with this one.
  auto moveGroup = [&] {
    std::vector<TCustomCommand*> group;
    int32_t it = 0;
    for (TCustomCommand* c = store->FindFirstSelectedOfClass(Descriptor().GetMoveGroupClass(), it); c;
         c = store->FindNextSelectedOfClass(Descriptor().GetMoveGroupClass(), it))
      group.push_back(c);
    return group;
  };
  bool changed = false;

  if (mode == MouseActionMoveStart) {
    int64_t offset = 0;
    track->CalcCommandDragOffset(this, offset, StartTime(), -1, true, true);
    ApplyStartDelta(offset);
    int32_t noAddress = 0;
    if (offset != 0 && !store->DragCommandsInProgress(this, mode, offset, noAddress)) {
      if (single) {
        MoveStartKeepEnd(ClampMoveDelta(offset));
      } else {
        const std::vector<TCustomCommand*> group = moveGroup();
        // The offset is passed through the limits of the whole group before the first command
        // moves, so all of them shift by the same amount.
        for (TCustomCommand* c : group) offset = c->ClampMoveDelta(offset);
        for (TCustomCommand* c : group) c->MoveStartKeepEnd(offset);
      }
    }
    if (StartTime() != startBefore) {
      // Brings the pointer back to the edge, which may have snapped or stopped before reaching the
      // mouse.
      track->MoveMouseToTime(xFine, StartTime());
      changed = true;
    }
  } else if (mode == MouseActionMoveDuration) {
    int64_t offset = 0;
    track->CalcCommandDragOffset(this, offset, GetEndTime(), -1, true, true);
    ApplyDurationDelta(offset);
    if (offset != 0) {
      if (single) {
        ChangeDurationBy(offset);
      } else {
        for (TCustomCommand* c : moveGroup()) c->ChangeDurationBy(offset);
      }
    }
    if (Duration() != durationBefore) {
      track->MoveMouseToTime(false, StartTime() + Duration());
      changed = true;
    }
  } else if (mode == MouseActionMoveCommands) {
    auto* timeline = dynamic_cast<IEditingMehrSpurControl*>(store->GetMultiTrackControl());
    // Counted in addresses: the pointer over address 7 and a command on 5 give 2. Without an
    // editing timeline the address stays.
    int32_t addressOffset =
        timeline ? timeline->GetAddressUnderMouse(GetSpurControlClass(), Address()) - Address() : 0;
    int64_t offset = 0;
    track->CalcCommandDragOffset(this, offset, StartTime(), -1, true, true);
    // Moving right, the end leads: it may catch the magnet first.
    if (track->GetMousePoint().X > track->GetDownPoint().X) {
      int64_t endOffset = 0;
      if (track->CalcCommandDragOffset(this, endOffset, GetEndTime(), StartTime(), true, true) && endOffset != 0)
        offset = endOffset;
    }
    // The offsets may come back changed even when the call declines, for example a time of 0 under
    // Ctrl, and the paths below go on with those values.
    if ((offset != 0 || addressOffset != 0) && !store->DragCommandsInProgress(this, mode, offset, addressOffset)) {
      if (single) {
        if (addressOffset != 0) {
          // References are resolved while the old address still holds, and updated only after the
          // change.
          ResolveReferences();
          ChangeAddress(Address() + addressOffset);
          UpdateReferences(addressOffset);
        }
        if (offset != 0) MoveStartBy(offset);
      } else {
        store->ShiftSelectedAddresses(addressOffset, &control, true);
        store->ShiftSelectedTimes(offset);
      }
    }
    // Pressed at 1300 on a command starting at 1000, the grip is 300; once the start has moved to
    // 1500 the pointer goes to 1800.
    if (StartTime() != startBefore) track->MoveMouseToTime(false, StartTime() + track->GetCommandGrip());
    changed = StartTime() != startBefore || Address() != addressBefore;
  } else if (IsScalerMouseAction(mode)) {
    // A reference, not a copy: the pointer placement further down reads the target edges as this
    // drag has moved them.
    const TScalerData& scaler = store->Scaler();
    int64_t offset = 0;
    track->CalcCommandDragOffset(this, offset, scaler.AnchorRight ? scaler.TargetStart : scaler.TargetEnd, -1, true,
                                 true);
    if (offset != 0) {
      // The target range must move first, because the scaler steps below compute each command's
      // place from it.
      store->MoveScalerTargetEdge(offset);
      int32_t noAddress = 0;
      if (!store->DragCommandsInProgress(this, mode, offset, noAddress)) {
        store->SetScalerPass(ScalerPassApply);
        if (store->ScalerSingleMode()) {
          ApplyScalerStep(false);
        } else {
          for (TCustomCommand* c : store->SelectedCommands()) c->ApplyScalerStep(false);
        }
      }
      if (TBaseCustomMehrSpurControl* timeline = store->GetMultiTrackControl()) timeline->RepaintNow();
      if (xFine) track->MoveMouseToTime(true, scaler.AnchorRight ? scaler.TargetStart : scaler.TargetEnd);
      changed = true;
    }
  }
  if (changed) editing.ExtendLengthToCommands(false);
  return 1;
}

// parts is a set of bits: 1 gives the full hint with caption, title and comment, 2 the short
// position and duration lines, 3 both.
std::string TCustomCommand::GetHintText(int32_t dragMode, int32_t parts) {
  if (dragMode == MouseActionIdle) return {};
  auto time = [](int64_t t) { return TGlobalMediaManager::TimeToStr(t); };
  std::string text;
  if (parts & 1) {
    text += "[" + GetCaption(true) + "]\r\n";
    const std::string title(MouseActionHintTitle(dragMode));
    if (dragMode == MouseActionMoveStart) {
      text += title + "\r\n";
      text += " Start-Position: " + time(StartTime()) + "\r\n";
      text += "  (Duration: " + time(Duration()) + ")\r\n";
    } else if (dragMode == MouseActionMoveDuration) {
      text += title + "\r\n";
      text += " Duration: " + time(Duration()) + " \r\n";
      text += "  (Endpos: " + time(GetEndTime()) + ")\r\n";
    } else if (dragMode == MouseActionMoveCommands || IsScalerMouseAction(dragMode)) {
      text += title;
      const std::string_view second = MouseActionHintSecondLine(dragMode);
      if (!second.empty()) text += "\r\n" + std::string(second);
      text += "\r\n";
      // Also appears during a plain move if scaling is active, not just for the scaler actions.
      if (store_ && store_->ScalerActive()) {
        const TScalerData& s = store_->Scaler();
        char factor[64];
        std::snprintf(factor, sizeof factor, " - Factor: %3.5f\r\n", double(s.Factor));
        text += factor;
        text += " - Destination:\r\n    From: " + time(s.TargetStart) + "  to  " + time(s.TargetEnd) +
                "\r\n    Length: " + time(s.TargetLength) + "\r\n";
        text += " - Source:\r\n    From: " + time(s.SourceStart) + "  to  " + time(s.SourceEnd) +
                "\r\n    Length: " + time(s.SourceLength) + "\r\n";
      }
      text += " Position: " + time(StartTime()) + "\r\n";
      // Shown only where the command reaches further left than its own position; the end line
      // below likewise drops out for a command that ends where it starts.
      if (GetStartTime() != StartTime()) text += "  (Minpos: " + time(GetStartTime()) + ")\r\n";
      if (GetEndTime() != StartTime()) text += "  (Endpos: " + time(GetEndTime()) + ")\r\n";
    }
    const std::string comment = GetComment();
    if (!comment.empty()) text += "\r\n" + comment + "\r\n";
  }
  if (parts & 2) text += "\r\n Position: " + time(StartTime()) + "  \r\n Duration: " + time(Duration()) + "  ";
  return text;
}
