// The selection and the groups of the command store. Each command's Selected flag is the
// truth; the selection list is an index rebuilt from the flags. Groups nest: a command
// carries its group IDs outermost first, and selecting it selects its innermost group.
#include <algorithm>

#include "foundation/UserDialogs.h"
#include "project/CommandList_Manager.h"

namespace {

// Turns each CR LF pair into one space and copies everything else, a lone CR or LF included. "3
// commands selected\r\n (Groups inside)" comes out with two spaces before the bracket, one from
// the pair and one from the text.
std::string ReplaceLineBreaks(const std::string& text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    // The bound is tested before the next character is read, so a CR at the very end is copied as
    // it is.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      result += ' ';
      ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Index upkeep: only under exclusive access, and from a read only on the owner thread.

void TCommandListmanager::RebuildSelection() {
  // The guard is taken only when the index is stale, because the first test ends the expression
  // otherwise. A nested or concurrent call finds the guard set and leaves without clearing it,
  // since it belongs to the call already rebuilding.
  if (!selectionChanged_.load() || selectionGuard_.exchange(true)) return;
  {
    // If access is refused, the changed flag stays set and a later call tries again. The inner
    // block releases the access before the guard is lowered.
    TCommandStoreAccess access(this, true);
    if (access) {
      selection_.Clear();
      for (TCustomCommand* command = firstCommand_; command; command = command->next_)
        if (!command->IsDeleted() && command->IsSelected()) selection_.Add(command);
      selection_.Normalize();
      // Cleared only once the list is complete; the group hint depends on the selection and is
      // marked stale along with it.
      selectionChanged_.store(false);
      groupHintChanged_.store(true);
      MarkTracksChanged();
    }
  }
  selectionGuard_.store(false);
}

// Sorts the commands into buckets by group and dissolves groups that have shrunk to one member.
// With A in groups 3 and 7 (outermost first) and B and C in 3, A is alone in 7 and loses that ID;
// the next pass then finds A, B and C together in 3. It uses the same flag and guard scheme as
// RebuildSelection.
void TCommandListmanager::RebuildGroups() {
  if (!groupsChanged_.load() || groupsGuard_.exchange(true)) return;
  {
    TCommandStoreAccess access(this, true);
    if (access) {
      // The bucket of ungrouped commands is no group, so a single command in it must not be
      // treated as a group to dissolve.
      const std::string noGroup = TGroupedCommandList::GroupKey(-1);
      bool again;
      do {
        again = false;
        groupedList_.Clear();
        for (TCustomCommand* command = firstCommand_; command; command = command->next_)
          if (!command->IsDeleted()) groupedList_.Add(command);
        // A group left with one member dissolves; the member falls back to its outer group,
        // which may dissolve in turn on the next pass.
        for (int32_t b = groupedList_.BucketCount() - 1; b >= 0; --b) {
          TSingleCommandList* bucket = groupedList_.GetBucket(b);
          if (bucket->Count() != 1 || groupedList_.GetBucketKey(b) == noGroup) continue;
          TCustomCommand* command = bucket->GetItem(0);
          command->RemoveCommandGroupID(command->GetInnermostGroupID());
          // The buckets are walked from the last down, so removing one leaves the indexes still to
          // be visited unchanged.
          groupedList_.DeleteBucket(b);
          // Another pass is needed only when the member still has an outer group, whose bucket was
          // filled before the member fell back to it. Each repeat follows the removal of an ID, so
          // the loop ends.
          if (command->GetCommandGroupCount() > 0) again = true;
        }
      } while (again);
      groupedList_.NormalizeBuckets();
      groupedList_.RenumberBuckets();
      groupsChanged_.store(false);
      groupHintChanged_.store(true);
    }
  }
  groupsGuard_.store(false);
}

// Called by the readers before they use the list. On other threads nothing is rebuilt, so they see
// the list as it was last built, which can lag behind the flags.
void TCommandListmanager::EnsureSelection() {
  if (selectionChanged_.load() && IsOwnerThread()) RebuildSelection();
}

// The same rule for the groups: off the owner thread a stale grouping is used as it stands.
void TCommandListmanager::EnsureGroups() {
  if (groupsChanged_.load() && IsOwnerThread()) RebuildGroups();
}

// Returns a copy of the list, so callers can change flags, groups or the list itself while they
// walk it. The access taken here ends on return; a caller that works on the commands holds its own
// around the call. Refused access gives an empty result, just like an empty selection.
std::vector<TCustomCommand*> TCommandListmanager::SelectedCommands() {
  TCommandStoreAccess access(this, false);
  if (!access) return {};
  EnsureSelection();
  std::vector<TCustomCommand*> result;
  for (int32_t i = 0, n = selection_.Count(); i < n; ++i) result.push_back(selection_.GetItem(i));
  return result;
}

// ---------------------------------------------------------------------------------------
// Selection

void TCommandListmanager::SelectCommand(TCustomCommand* command) {
  // An already selected command leaves here, before the old selection is dropped, so selecting it
  // again keeps the others selected even outside adding mode.
  if (!command || command->IsSelected() || command->IsDeleted()) return;
  TCommandStoreAccess access(this, true);
  if (!access) return;
  // Must come before the new flag is set: DeselectAll brings the index up to date and clears every
  // flag in it, which would include the new one.
  if (!addToSelection_.load()) DeselectAll();
  selectionChanged_.store(true);
  command->selected_.store(true);
  if (UpdatesEnabled()) command->InvalidateArea();
  // Single mode selects the command alone; otherwise the other members of its innermost group
  // follow.
  if (!host_->IsSingleModeActive() && command->GetCommandGroupCount() > 0) {
    TSortedCommandListSearchStruct search;
    for (bool found = FindFirstInGroup(command, search, false); found; found = FindNextInGroup(search)) {
      TCustomCommand* member = search.Command;
      if (member->IsDeleted() || member->IsSelected()) continue;
      // The flag is written directly. Going through SelectCommand would, outside adding mode, drop
      // the command that was just selected.
      member->selected_.store(true);
      if (UpdatesEnabled()) member->InvalidateArea();
    }
  }
  // Set after DeselectAll, which resets the highlight. The command asked for gets it, not the
  // group members that came along.
  highlightedCommand_.store(command);
  selectionMarksChanged_.store(true);
  MarkTracksChanged();
  groupHintChanged_.store(true);
}

// Deselecting one member deselects its whole innermost group, unless single mode is active. Each
// command dropped this way also commits its effective times.
void TCommandListmanager::DeselectCommand(TCustomCommand* command) {
  if (!command || !command->IsSelected()) return;
  TCommandStoreAccess access(this, true);
  if (!access) return;
  auto deselect = [this](TCustomCommand* c) {
    c->selected_.store(false);
    c->CommitEffectiveTimes();
    // The highlight is cleared only if it still points to this command. A failed exchange
    // overwrites its expected value, so a copy is passed and c stays usable below.
    TCustomCommand* expected = c;
    highlightedCommand_.compare_exchange_strong(expected, nullptr);
    if (UpdatesEnabled()) c->InvalidateArea();
  };
  selectionChanged_.store(true);
  deselect(command);
  if (!host_->IsSingleModeActive() && command->GetCommandGroupCount() > 0) {
    TSortedCommandListSearchStruct search;
    for (bool found = FindFirstInGroup(command, search, false); found; found = FindNextInGroup(search))
      if (search.Command->IsSelected()) deselect(search.Command);
  }
  selectionMarksChanged_.store(true);
  MarkTracksChanged();
  groupHintChanged_.store(true);
}

void TCommandListmanager::DeselectAll() {
  TCommandStoreAccess access(this, true);
  if (!access) return;
  RebuildIndexes(false, true);
  // Commands selected since the last rebuild exist only as flags; without this step the loop would
  // miss them and they would stay selected.
  EnsureSelection();
  if (selection_.Count() > 0) {
    for (int32_t i = 0, n = selection_.Count(); i < n; ++i) {
      TCustomCommand* command = selection_.GetItem(i);
      command->selected_.store(false);
      if (UpdatesEnabled()) command->InvalidateArea();
    }
    // The flags of all listed commands are now false, so the list can be emptied directly instead
    // of being marked for a rebuild.
    selection_.Clear();
  }
  selectionMarksChanged_.store(true);
  MarkTracksChanged();
  groupHintChanged_.store(true);
  highlightedCommand_.store(nullptr);
}

// Every list whose track is selected, or every list when no track is selected.
void TCommandListmanager::ForEachListOnSelectedTracks(TBaseCustomMehrSpurControl& control,
                                                      const std::function<void(TCommandList&)>& visit) {
  const bool anyTrackSelected = control.AnyTrackSelected();
  TCommandListIterator it;
  for (TCommandList* list = FirstCommandList(it); list; list = NextCommandList(it)) {
    if (anyTrackSelected &&
        !control.IsTrackSelectedAt(list->ListClass()->GetSpurControlClass(), list->Address()))
      continue;
    visit(*list);
  }
}

// Adds to the current selection; nothing is deselected first. A null listClass takes lists of
// every class, any other value only lists of exactly that class. Adding mode remains on after the
// call.
void TCommandListmanager::SelectAllOnTracks(const TCommandClassDescriptor* listClass) {
  TBaseCustomMehrSpurControl* control = GetMultiTrackControl();
  if (!control) return;
  TCommandStoreAccess access(this, true);
  if (!access) return;
  addToSelection_.store(true);
  ForEachListOnSelectedTracks(*control, [&](TCommandList& list) {
    if (listClass && list.ListClass() != listClass) return;
    for (int32_t i = 0; i < list.Size(); ++i) list.At(i)->SetSelected(true);
  });
  groupHintChanged_.store(true);
}

// Replaces the selection, where SelectAllOnTracks extends it. Adding mode is switched on for the
// loop and remains on afterwards.
void TCommandListmanager::SelectTimeRange(int64_t fromTime, int64_t toTime) {
  TBaseCustomMehrSpurControl* control = GetMultiTrackControl();
  if (!control) return;
  TCommandStoreAccess access(this, true);
  if (!access) return;
  DeselectAll();
  addToSelection_.store(true);
  ForEachListOnSelectedTracks(*control, [&](TCommandList& list) {
    // The range runs from one past the index for fromTime up to and including the index for
    // toTime. Indexes 2 and 5 select commands 3, 4 and 5; equal indexes select nothing, and -1 for
    // fromTime starts at command 0.
    const int32_t last = list.IndexOfTime(toTime);
    for (int32_t i = list.IndexOfTime(fromTime) + 1; i <= last; ++i) list.At(i)->SetSelected(true);
  });
  groupHintChanged_.store(true);
}

// Refused access also gives 0, so 0 does not prove that nothing is selected.
int32_t TCommandListmanager::SelectedCount() {
  TCommandStoreAccess access(this, false);
  if (!access) return 0;
  EnsureSelection();
  return selection_.Count();
}

TCustomCommand* TCommandListmanager::GetSelected(int32_t index) {
  TCommandStoreAccess access(this, false);
  if (!access) return nullptr;
  EnsureSelection();
  return selection_.GetItem(index);
}

TCustomCommand* TCommandListmanager::FindFirstSelectedOfClass(const TCommandClassDescriptor* commandClass,
                                                              int32_t& iterator) {
  // The search steps forward before it looks, so -1 makes it begin at index 0.
  iterator = -1;
  return FindNextSelectedOfClass(commandClass, iterator);
}

// The iterator holds the position of the last hit in the selection list, and the search resumes
// one past it. A rebuild between two calls can move commands to other positions, so a walk that
// must be complete needs the caller to hold access throughout.
TCustomCommand* TCommandListmanager::FindNextSelectedOfClass(const TCommandClassDescriptor* commandClass,
                                                             int32_t& iterator) {
  TCommandStoreAccess access(this, false);
  if (!access) return nullptr;
  EnsureSelection();
  for (++iterator; iterator < selection_.Count(); ++iterator) {
    TCustomCommand* command = selection_.GetItem(iterator);
    if (command->Descriptor().InheritsFrom(commandClass)) return command;
  }
  return nullptr;
}

// def takes part in the maximum and is not just the answer for an empty selection: ends of 500 and
// 900 give 900 with a def of 0, but 1000 with a def of 1000.
int64_t TCommandListmanager::GetSelectionEnd(int64_t def) {
  int64_t result = def;
  for (TCustomCommand* command : SelectedCommands()) result = std::max(result, command->GetEndTime());
  return result;
}

// Here def is an upper limit: starts of 200 and 300 give 200 only if def is at least 200, while a
// def of 0 gives 0.
int64_t TCommandListmanager::GetSelectionStart(int64_t def) {
  int64_t result = def;
  for (TCustomCommand* command : SelectedCommands()) result = std::min(result, command->GetStartTime());
  return result;
}

// Works like GetSelectionStart but reads StartTime() instead of GetStartTime(), so the two can
// differ until the effective times are committed.
int64_t TCommandListmanager::GetSelectionRawStart(int64_t def) {
  int64_t result = def;
  for (TCustomCommand* command : SelectedCommands()) result = std::min(result, command->StartTime());
  return result;
}

bool TCommandListmanager::CommitSelectedTimes() {
  TCommandStoreAccess access(this, true);
  if (!access) return false;
  bool changed = false;
  // The commit stands left of the "or" so that it runs for every command; the other way round, the
  // first change would stop all later commits.
  for (TCustomCommand* command : SelectedCommands()) changed = command->CommitEffectiveTimes() || changed;
  return changed;
}

void TCommandListmanager::DeleteSelected(bool ask, bool withUndo) {
  TBaseCustomMehrSpurControl* control = GetMultiTrackControl();
  if (!control || control->GetEditMode() == EditModeLocked || SelectedCount() == 0) return;
  // Asked before the store is taken: while the box waits for the user the show plays on.
  if (ask && TMOXDialogWithTimeOut::MessageBoxWithTimeOut("All selected commands will be removed!", "Are you sure?",
                                                          20000, MB_OKCANCEL | MB_ICONWARNING) != IDOK)
    return;
  // Counted after the question, as the selection may have changed while the box was open. The
  // result is kept, so the closing update call below matches the opening one even if nothing gets
  // deleted.
  const bool bulk = SelectedCount() > BulkEditThreshold;
  if (bulk) BeginOrEndUpdate(false);
  {
    TCommandStoreAccess access(this, true);
    // The edit mode is tested again because it may have been locked while the box waited.
    if (access && control->GetEditMode() != EditModeLocked) {
      RebuildIndexes(false, false);
      // Forces the rebuild, which otherwise returns at once when the list is not marked stale. The
      // deletion then works from the flags themselves.
      selectionChanged_.store(true);
      RebuildSelection();
      const std::vector<TCustomCommand*> selected = SelectedCommands();
      if (!selected.empty()) {
        if (withUndo) {
          host_->SaveUndoVersion("Delete all selected commands", true, 0, true);
          host_->SaveUndoVersion("Delete all selected commands", false, 1, true);
        }
        for (TCustomCommand* command : selected) command->Delete();
        // The list is emptied at once so that no reader meets a deleted command in it, and marked
        // so that the next read builds it afresh.
        selectionChanged_.store(true);
        selection_.Clear();
        groupHintChanged_.store(true);
        selectionMarksChanged_.store(true);
      }
    }
  }
  if (bulk) BeginOrEndUpdate(true);
  // A command draws beyond its own span (its texts, its fade curves): the tracks repaint
  // whole, so nothing of the deleted ones stays on screen.
  control->InvalidateAllTracks();
}

// Appends to the list without clearing it. The flags are read directly, so no rebuild is needed.
// Deleted commands are left out but still use up a number, which keeps the positions in step with
// GetCommand, the call SelectByIndexList uses to find them again.
void TCommandListmanager::GetSelectedIndexList(std::vector<int32_t>& list) {
  TCommandStoreAccess access(this, false);
  if (!access) return;
  TCommandIterator it;
  for (int32_t i = 0;; ++i) {
    const TCustomCommand* command = GetCommand(i, it);
    if (!command) break;
    if (command->IsSelected() && !command->IsDeleted()) list.push_back(i);
  }
}

void TCommandListmanager::SelectByIndexList(const std::vector<int32_t>& list) {
  TCommandStoreAccess access(this, true);
  if (!access) return;
  // Every listed command is added; without this each one would drop the one before.
  const bool add = addToSelection_.exchange(true);
  const int32_t count = CommandCount();
  TCommandIterator it;
  for (const int32_t index : list) {
    // Positions outside the present command count are skipped, since the store may have shrunk
    // since the list was made.
    if (index < 0 || index >= count) continue;
    TCustomCommand* command = GetCommand(index, it);
    if (command && !command->IsDeleted()) command->SetSelected(true);
  }
  // Puts back the mode found on entry, so the caller's next selection behaves as before.
  addToSelection_.store(add);
}

// Returns false only while updates are off, and leaves the request pending then; having nothing to
// do counts as true.
bool TCommandListmanager::UpdateSelectedListMarks() {
  if (!UpdatesEnabled()) return false;
  if (!selectionMarksChanged_.exchange(false)) return true;
  TCommandStoreAccess access(this, false);
  if (!access) return true;
  TCommandListIterator it;
  // Every mark is cleared first, so lists that lost their last selected command end up unmarked.
  for (TCommandList* list = FirstCommandList(it); list; list = NextCommandList(it)) list->SetHasSelected(false);
  for (TCustomCommand* command : SelectedCommands())
    if (TCommandList* list = command->CommandList()) list->SetHasSelected(true);
  return true;
}

void TCommandListmanager::EnsureTracksForCommands(bool selected, bool inProgress) {
  TBaseCustomMehrSpurControl* control = GetMultiTrackControl();
  if (!control || (!selected && !inProgress)) return;
  TCommandStoreAccess access(this, false);
  if (!access) return;
  const bool visible = control->IsControlVisible();
  // The control is hidden while tracks are added, and its former visibility is restored before the
  // panels are arranged.
  control->SetControlVisible(false);
  std::vector<TCustomCommand*> commands;
  if (selected) commands = SelectedCommands();
  // A command that is both selected and in progress appears twice; the second time its track is
  // normally found and none is added.
  if (inProgress)
    for (int32_t i = 0, n = InProgressCount(); i < n; ++i) commands.push_back(GetInProgress(i));
  for (TCustomCommand* command : commands) {
    if (command->Descriptor().InheritsFromName("TZLNKCommand")) continue;
    const TTrackClassDescriptor* trackClass = command->GetSpurControlClass();
    const int32_t address = command->Address();
    // Bounded, so a timeline that cannot make the address does not loop for ever.
    for (int32_t tries = std::max(0, trackClass->GetMaxTrackAddress()) + 1;
         tries > 0 && !control->FindTrack(trackClass, address, false); --tries) {
      // Each pass adds one track, until one with the wanted address is found. A highest address of
      // 7 allows at most 8 passes, 0 or less just one, and a failed add ends the loop early.
      TBaseCustomSpurControl* track = control->AddTrack(-1, trackClass, true, false);
      if (!track) break;
      track->SetTrackEnabled(true);
    }
    if (address < command->GetMaxAddress()) control->FindTrack(trackClass, address + 1, true);
  }
  control->SetControlVisible(visible);
  control->ArrangeTrackPanels();
}

// ---------------------------------------------------------------------------------------
// Groups

bool TCommandListmanager::FindFirstInGroup(TCustomCommand* command, TSortedCommandListSearchStruct& search,
                                           bool anyGroup) {
  search = TSortedCommandListSearchStruct{};
  if (!command) return false;
  TCommandStoreAccess access(this, false);
  if (!access) return false;
  // Ungrouped commands share one bucket. Without this test, selecting one of them would select all
  // the others; anyGroup lets a caller walk that bucket on purpose.
  if (!anyGroup && command->GetCommandGroupCount() == 0) return false;
  EnsureGroups();
  return groupedList_.FindFirst(command, search);
}

// Does not refresh the groups: a rebuild in the middle of a walk would replace the buckets that
// the search refers to. The caller keeps its own access from FindFirstInGroup to the last call.
bool TCommandListmanager::FindNextInGroup(TSortedCommandListSearchStruct& search) {
  TCommandStoreAccess access(this, false);
  if (!access) return false;
  return groupedList_.FindNext(search);
}

// Decides whether grouping would change anything. Innermost IDs 4, 4, 4 give false as they already
// form one group; 4, 4, -1 and -1, -1 give true, since -1 means ungrouped. Fewer than two commands
// give false.
bool TCommandListmanager::SelectionHasMixedGroups() {
  const std::vector<TCustomCommand*> selected = SelectedCommands();
  if (selected.size() < 2) return false;
  const int32_t first = selected[0]->GetInnermostGroupID();
  if (first == -1) return true;
  for (const TCustomCommand* command : selected)
    if (command->GetInnermostGroupID() != first) return true;
  return false;
}

// Not the exact opposite of SelectionHasMixedGroups: a single grouped command gives true here and
// false there. Whether the whole group is selected is not checked.
bool TCommandListmanager::IsSelectionOneGroup() {
  const std::vector<TCustomCommand*> selected = SelectedCommands();
  if (selected.empty()) return false;
  const int32_t first = selected[0]->GetInnermostGroupID();
  if (first == -1) return false;
  for (const TCustomCommand* command : selected)
    if (command->GetInnermostGroupID() != first) return false;
  return true;
}

void TCommandListmanager::GroupSelected(bool withUndo, const std::string& undoCaption) {
  if (!SelectionHasMixedGroups()) return;
  TCommandStoreAccess access(this, true);
  if (!access) return;
  const std::string caption = undoCaption.empty() ? "Grouped selected commands" : undoCaption;
  // Without undo, saving the state is left to the caller. With it, the change stands between two
  // calls with the same caption, the first passing true and the second false.
  if (withUndo) {
    RebuildIndexes(false, false);
    ClearNewCommands();
    host_->SaveUndoVersion(caption, true, 0, true);
  }
  // The lowest positive ID no command holds, placed or not.
  std::vector<int32_t> used;
  for (const TCustomCommand* command = firstCommand_; command; command = command->next_)
    if (!command->IsDeleted()) used.insert(used.end(), command->GroupIDs().begin(), command->GroupIDs().end());
  std::sort(used.begin(), used.end());
  int32_t id = 1;
  // The IDs are sorted and may repeat. For 1, 1, 2, 4 the candidate goes from 1 to 2, stays for
  // the second 1, goes to 3, and 4 ends the search with 3 free. IDs below 1 sort first and change
  // nothing.
  for (const int32_t u : used) {
    if (u == id) ++id;
    if (u > id) break;
  }
  for (TCustomCommand* command : SelectedCommands()) command->AddCommandGroupID(id);
  if (withUndo) host_->SaveUndoVersion(caption, false, 0, true);
  groupHintChanged_.store(true);
}

void TCommandListmanager::UngroupSelected() {
  if (!CanUngroupSelection()) return;
  TCommandStoreAccess access(this, true);
  if (!access) return;
  const std::string caption = "Ungrouped selected commands";
  host_->SaveUndoVersion(caption, true, 0, true);
  const std::vector<TCustomCommand*> selected = SelectedCommands();
  // Removes only the innermost level: commands in groups 3 and 7 stay together in 3. The ID is
  // read before any removal, because the first command then reports its next outer group.
  const int32_t group = selected.empty() ? -1 : selected[0]->GetInnermostGroupID();
  if (group > 0)
    for (TCustomCommand* command : selected) command->RemoveCommandGroupID(group);
  host_->SaveUndoVersion(caption, false, 0, true);
  groupHintChanged_.store(true);
}

// Removes all levels at once, so commands in groups 3 and 7 end up in none. Members that are not
// selected keep their IDs; a group left with one member dissolves at the next rebuild.
void TCommandListmanager::TotalUngroupSelected() {
  TCommandStoreAccess access(this, true);
  if (!access) return;
  const std::string caption = "Total-ungrouped selected commands (with subgroups)";
  host_->SaveUndoVersion(caption, true, 0, true);
  for (TCustomCommand* command : SelectedCommands()) command->ClearCommandGroupIDs();
  groupsChanged_.store(true);
  host_->SaveUndoVersion(caption, false, 0, true);
  groupHintChanged_.store(true);
}

// With no positive ID found the result is false, and minID and maxID keep their start values of
// INT32_MAX and 0, which form no usable range. IDs 3, 7 and -1 give 3 to 7.
bool TCommandListmanager::GetGroupIDRange(int32_t& minID, int32_t& maxID, bool selectedOnly) {
  minID = INT32_MAX;
  maxID = 0;
  TCommandStoreAccess access(this, false);
  if (!access) return false;
  auto visit = [&](const TCustomCommand* command) {
    for (const int32_t id : command->GroupIDs()) {
      if (id <= 0) continue;
      minID = std::min(minID, id);
      maxID = std::max(maxID, id);
    }
  };
  // While updates are off, selectedOnly is ignored and all lists are read, so the range can be
  // wider than that of the selection.
  if (selectedOnly && UpdatesEnabled()) {
    const std::vector<TCustomCommand*> selected = SelectedCommands();
    if (selected.empty()) return false;
    for (const TCustomCommand* command : selected) visit(command);
  } else {
    TCommandListIterator it;
    for (TCommandList* list = FirstCommandList(it); list; list = NextCommandList(it))
      for (int32_t i = 0; i < list->Size(); ++i) visit(list->At(i));
  }
  return maxID > 0;
}

void TCommandListmanager::UpdateGroupActionHint() {
  // The updates test comes first so that a pending change survives until updates are on again; the
  // exchange then consumes it.
  if (!UpdatesEnabled() || !groupHintChanged_.exchange(false)) return;
  std::string text = " nothing selected...";
  std::string hint = " Not enough commands selected to build a group...";
  const std::vector<TCustomCommand*> selected = SelectedCommands();
  const std::string count = std::to_string(selected.size());
  if (!selected.empty()) {
    if (IsSelectionOneGroup()) {
      hint = " Click to ungroup selected group [G]";
      text = "Group of " + count + " commands selected";
      // Here all commands share their innermost ID, so a second ID on any of them shows nesting.
      // In the mixed case below, a single ID is enough to report a group.
      if (std::any_of(selected.begin(), selected.end(),
                      [](const TCustomCommand* c) { return c->GetCommandGroupCount() > 1; }))
        text += "\r\n (Sub-Groups inside)";
    } else {
      // A lone ungrouped command keeps the "not enough" hint, as a group needs at least two.
      if (selected.size() > 1) hint = " Click to build a group of selected commands [G]";
      text = count + " commands selected";
      if (std::any_of(selected.begin(), selected.end(),
                      [](const TCustomCommand* c) { return c->GetCommandGroupCount() > 0; }))
        text += "\r\n (Groups inside)";
    }
  }
  host_->SetGroupActionTexts(ReplaceLineBreaks(text), text + "\r\n" + hint);
}
