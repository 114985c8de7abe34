// The automatic selection of the commands that follow a load-object command when it is
// moved or its start or end is dragged: the commands of its fade-in go with its start,
// those of its fade-out with its end, the rest with the whole object; groups and the
// objects that hold grouped commands are followed. The result is the store's commands in
// progress, which the store's drag moves together.
#include <QPoint>
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "project/InteractiveEditing.h"

namespace {

using TTrackKey = std::pair<const TTrackClassDescriptor*, int32_t>;

// One instance serves the whole unit. AutoSelectCommands fills the first part before it visits a
// command, and the recursive functions read it from here instead of passing it along. The second
// part lets UpdateAutoSelection see whether anything changed since its last run.
struct TAutoSelectState {
  // The run.
  std::set<TTrackKey> Allowed;
  // Goes false once in a run and stays so; only the next run sets it again.
  bool StillWanted = false;
  QPoint StartMouse;
  int64_t Deadline = 0;  // master tick; -1 once the run failed by time
  bool TimedOut = false;
  // The drag of the command under the mouse, reduced to 6 (start), 7 (end) or 8 (whole); 0 means
  // that nothing is collected.
  int32_t DragState = 0;
  bool FollowGroups = true, FollowLoadCommands = true;
  // The time one pixel covers, so commands that look adjacent on screen count as touching.
  int64_t Tolerance = 0;
  TCommandListmanager* Store = nullptr;
  // UpdateAutoSelection's memory.
  int32_t LastModeWord = -1;
  bool LastFollowGroups = true, LastFollowLoadCommands = true;
  bool ForceRefresh = false;
  // Set while UpdateAutoSelection is running; a nested call then returns 0 at once.
  bool Updating = false;
};
TAutoSelectState gAuto;

// Track class and address together name a track, so one key covers all command rows of that track.
TTrackKey KeyOf(TCustomCommand& command) { return {command.Descriptor().GetSpurControlClass(), command.Address()}; }
bool Allowed(TCustomCommand& command) { return gAuto.Allowed.count(KeyOf(command)) > 0; }
bool BeingMoved(const TCustomCommand& command) { return !command.NotBeingMoved(); }
int64_t EndOf(TCustomCommand& command) { return command.StartTime() + command.Duration(); }
bool IsLoad(TCustomCommand& command) { return dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(&command) != nullptr; }

// Without Alt both are followed, with Alt neither, with Alt and Ctrl the groups only. Reads
// through gAuto.Store, which must be set before the call.
void ReadKeys(bool& followGroups, bool& followLoadCommands) {
  ICommandEditingHost& keys = gAuto.Store->EditingHost();
  const bool alt = keys.IsAltKeyDown();
  followLoadCommands = !alt;
  followGroups = !alt || keys.IsControlKeyDown();
}

// The store's records use 2 for the start, 3 for the end and 1 for the whole command. DragModeOf
// is the way back, and both must change together.
uint8_t InProgressModeOf(int32_t dragMode) {
  return dragMode == MouseActionMoveStart ? 2 : dragMode == MouseActionMoveDuration ? 3 : 1;
}
int32_t DragModeOf(int32_t inProgressMode) {
  return inProgressMode == 2 ? MouseActionMoveStart
                             : inProgressMode == 3 ? MouseActionMoveDuration : MouseActionMoveCommands;
}

// With recordMode set, only load-object commands are registered; others give false.
bool AddToCommandsInProgress(TCustomCommand& command, uint8_t inProgressMode, bool recordMode) {
  if (recordMode && !IsLoad(command)) return false;
  return gAuto.Store->SetCommandInProgress(&command, inProgressMode);
}

// Declared ahead because the recursion is mutual: this calls ScanAround, that calls
// AutoSelectCommand, and that comes back here for a load-object command it has registered.
void BuildCommandsInProgress(TLumaGRIDObjectLoadObjectCommand& x, int32_t dragMode, bool registerIt);

// The drag mode k follows, scanned from x's run with drag mode d (0: none).
int32_t AutoSelectCommand(TCustomCommand& k, TCustomCommand& r, bool registerIt, bool force,
                          TLumaGRIDObjectLoadObjectCommand& x, int32_t d) {
  // Commands already being moved are left out, so one reached by several paths keeps its first
  // mode and the recursion does not enter it again.
  if (!Allowed(k) || BeingMoved(k) || !AutoSelectStillWanted()) return 0;
  const int64_t tol = gAuto.Tolerance;
  auto* rLoad = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(&r);
  // When r is a load-object command, k must fit between the end of r's previous neighbour and the
  // start of its next. With neighbours ending at 1000 and starting at 5000, a k from 900 to 1500
  // is refused. A missing neighbour leaves that side open.
  int64_t lower = 0, upper = INT64_MAX;
  if (rLoad) {
    if (TCustomCommand* p = rLoad->GetNeighbour(-1)) lower = EndOf(*p);
    if (TCustomCommand* n = rLoad->GetNeighbour(1)) upper = n->GetStartTime();
  }
  if (k.GetStartTime() < lower || EndOf(k) > upper) return 0;
  const int64_t fie = x.GetFadeInEndTime(), fos = x.GetFadeOutStartTime();
  int32_t h = 0;
  bool recordMode = false;
  if (auto* kLoad = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(&k)) {
    recordMode = true;
    // Between two load-object commands mere contact counts as apart; against any other r the gap
    // must exceed the tolerance.
    const bool apart = rLoad ? (kLoad->GetStartTime() >= EndOf(r) || EndOf(k) <= r.GetStartTime())
                             : (kLoad->GetStartTime() > EndOf(r) + tol || EndOf(k) < r.GetStartTime() - tol);
    if (!force && apart) {
      h = 0;
    } else if (rLoad) {
      // k lies beyond r's fade-out start or before its fade-in end, as in a cross-fade, so its
      // start follows. If it overlaps r's middle part it takes the drag of the run.
      if (k.StartTime() >= rLoad->GetFadeOutStartTime() || EndOf(k) <= rLoad->GetFadeInEndTime())
        h = 2;
      else
        h = gAuto.DragState == 6 ? 2 : gAuto.DragState == 7 ? 3 : gAuto.DragState == 8 ? 1 : 0;
    } else if (r.StartTime() > kLoad->GetFadeInEndTime()) {
      // The place of r inside k decides which part of k follows. With k's fade-in ending at 1000
      // and its fade-out starting at 4000, r from 2000 to 3000 moves all of k (1), and r from 4200
      // to 4800 moves its end (3).
      h = EndOf(r) < kLoad->GetFadeOutStartTime() ? 1 : 3;
    } else {
      // r begins within the fade-in: from 200 to 800 it moves k's start (2), but from 500 to 4500
      // it spans both fades and moves all of k (1).
      h = EndOf(r) < kLoad->GetFadeOutStartTime() ? 2 : 1;
    }
  } else if (dynamic_cast<TLumaGRIDCustomLoadObjectCommand*>(&k)) {
    // Other load commands must lie within r, give or take the tolerance. On a start drag they move
    // whole if they end by x's fade-in end, else by their start; an end drag mirrors this at the
    // fade-out start.
    if (k.GetStartTime() >= r.GetStartTime() - tol && EndOf(k) <= EndOf(r) + tol) {
      if (d == 6 && (force || k.GetStartTime() <= fie)) h = EndOf(k) <= fie ? 1 : 2;
      if (d == 7 && (force || EndOf(k) >= fos)) h = k.GetStartTime() >= fos ? 1 : 3;
      if (d == 8) h = 1;
    }
  } else if (force || (k.GetStartTime() <= EndOf(r) + tol && EndOf(k) >= r.GetStartTime() - tol)) {
    // A forced command moves whole unless a fade limit below says otherwise. With x's fade-in
    // ending at 1000 and a start drag, 0 to 800 moves whole, 800 to 1500 moves its start, and 1200
    // to 1500 moves only when forced.
    h = force ? 1 : 0;
    if (d == 6) {
      if (EndOf(k) <= fie) h = 1;
      else if (k.StartTime() <= fie) h = 2;
    } else if (d == 7) {
      if (k.StartTime() >= fos) h = 1;
      else if (EndOf(k) >= fos) h = 3;
    } else {
      h = 1;
    }
  }
  // Zero also tells ScanAround not to follow the groups of this command.
  if (h == 0) return 0;
  const int32_t mode = DragModeOf(h);
  // If registering gives false, an unforced command still reports its mode but is neither linked
  // nor followed further.
  if (!AddToCommandsInProgress(k, uint8_t(h), recordMode) && !force) return mode;
  // Fade-values commands remember the load-object command they were found through; ScanAround
  // skips group members that already have such a link.
  if (TCommandsInProgressObject* record = k.InProgress();
      record && rLoad && dynamic_cast<TLumaGRIDCustomFadeValuesCommand*>(&k))
    record->LinkedCommand = rLoad;
  // k has been registered just above, hence false: the call only scans k's surroundings with the
  // mode k received.
  if (registerIt)
    if (auto* kLoad = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(&k)) BuildCommandsInProgress(*kLoad, mode, false);
  return mode;
}

// The commands of x's object and of the groups they belong to.
void ScanAround(TLumaGRIDObjectLoadObjectCommand& x, int32_t d) {
  if (!Allowed(x) || !AutoSelectStillWanted()) return;
  TCommandListmanager& store = *gAuto.Store;
  const int64_t tol = gAuto.Tolerance;
  int64_t lo = x.GetStartTime() - tol, hi = EndOf(x) + tol;
  // The tolerance must not reach into a neighbour. With x starting at 1000, a tolerance of 20 and
  // a previous command ending at 990, lo goes from 980 to 991. If the neighbour overlaps x, lo
  // stops at x's own start.
  if (TCustomCommand* p = x.GetNeighbour(-1); p && EndOf(*p) >= lo) lo = std::min(EndOf(*p) + 1, x.GetStartTime());
  if (TCustomCommand* n = x.GetNeighbour(1); n && n->GetStartTime() <= hi) hi = std::max(n->GetStartTime() - 1, EndOf(x));
  int64_t lo2 = lo, hi2 = hi;
  const uint8_t xMode = x.InProgress() ? x.InProgress()->Mode : 0;
  // A start drag takes only commands that begin by the fade-in end, an end drag only those that
  // end after the fade-out start. Each limit stops short of the opposite fade, so the tolerance
  // cannot pull in its commands when the two lie close together.
  if (xMode == 2) {
    hi2 = x.GetFadeInEndTime() + tol;
    if (hi2 >= x.GetFadeOutStartTime()) hi2 = x.GetFadeOutStartTime() - 1;
  } else if (xMode == 3) {
    lo2 = x.GetFadeOutStartTime() - tol;
    if (lo2 <= x.GetFadeInEndTime()) lo2 = x.GetFadeInEndTime() + 1;
  }
  const TLumaGRIDObjectSpurControl::TClass& track = TLumaGRIDObjectSpurControl::ClassDescriptor();
  for (const TCustomSubTrackCommand::TClass* cls : track.GetSubTrackCommandClasses()) {
    // Load-object commands are reached through neighbours and groups, not as content of x.
    if (cls == &TLumaGRIDObjectLoadObjectCommand::ClassDescriptor()) continue;
    TCommandList* list = store.GetCommandList(cls, x.Address(), false);
    if (!list) continue;
    for (int32_t i = std::max(0, list->IndexOfTime(lo)); i < list->Size(); ++i) {
      TCustomCommand* b = list->At(i);
      if (!b || b->IsDeleted()) continue;
      // Worked out before the recursion below; the first command that reaches hi ends the scan of
      // this list.
      const bool last = EndOf(*b) >= hi;
      // The call stands before the test of FollowGroups because it registers b as a side effect; b
      // must be taken even when groups are not followed.
      if (!BeingMoved(*b) && b->StartTime() > lo && EndOf(*b) <= hi && EndOf(*b) >= lo2 && b->StartTime() <= hi2 &&
          AutoSelectCommand(*b, x, false, true, x, d) && gAuto.FollowGroups) {
        TSortedCommandListSearchStruct search;
        for (bool found = store.FindFirstInGroup(b, search, false); found; found = store.FindNextInGroup(search)) {
          TCustomCommand* k = search.Command;
          if (!k || k == b || k->IsDeleted()) continue;
          const bool kIsLoad = IsLoad(*k);
          // Group members are forced, since they belong to b wherever they lie in time.
          // Load-object members are also scanned in turn.
          if ((gAuto.FollowLoadCommands || !kIsLoad) && (!k->InProgress() || !k->InProgress()->LinkedCommand))
            AutoSelectCommand(*k, x, kIsLoad, true, x, d);
          // From here on, a grouped command on another object track leads to the load-object
          // command it lies in.
          if (!gAuto.FollowLoadCommands || kIsLoad || k->Descriptor().GetSpurControlClass() != &track) continue;
          TCommandList* loads = store.GetCommandList(&TLumaGRIDObjectLoadObjectCommand::ClassDescriptor(), k->Address(), false);
          for (int32_t j = loads ? std::max(0, loads->IndexOfTime(k->StartTime())) : 0; loads && j < loads->Size(); ++j) {
            TCustomCommand* r = loads->At(j);
            if (!r || r->IsDeleted()) continue;
            // A load-object command in k's own innermost group is left to the group walk. The
            // others must overlap k and are not forced, so k's place in their fades decides what
            // moves.
            if (r != &x && !BeingMoved(*r) && r->GetInnermostGroupID() != k->GetInnermostGroupID() &&
                r->GetStartTime() <= EndOf(*k) && EndOf(*r) >= k->StartTime() - tol)
              AutoSelectCommand(*r, *k, true, false, x, d);
            // Later load-object commands are not needed once one reaches k's end.
            if (EndOf(*r) >= EndOf(*k)) break;
          }
        }
      }
      if (last) break;
    }
  }
}

void BuildCommandsInProgress(TLumaGRIDObjectLoadObjectCommand& x, int32_t dragMode, bool registerIt) {
  // The lower and upper limits rely on the start, end and whole-command actions being consecutive
  // values.
  if (dragMode < MouseActionMoveStart || dragMode > MouseActionMoveCommands || !Allowed(x)) return;
  // After a time-out all calls still open on the stack return here, so the recursion unwinds
  // quickly.
  if (gAuto.Deadline < 0) return;
  if (int64_t(GetMasterTickMS()) >= gAuto.Deadline) {
    gAuto.Deadline = -1;
    gAuto.TimedOut = true;
    return;
  }
  if (registerIt) AddToCommandsInProgress(x, InProgressModeOf(dragMode), true);
  // A command already recorded as moving whole is scanned as such, even if this call asked for its
  // start or end only.
  if (x.InProgress() && x.InProgress()->Mode == 1) dragMode = MouseActionMoveCommands;
  ScanAround(x, dragMode);
}

}  // namespace

bool AutoSelectStillWanted() {
  if (!gAuto.StillWanted) return false;
  const QPoint mouse = CurrentCursorPos();
  // The sum of both axes: 5 right and 4 down (9) goes on, 6 and 4 (10) cancels, unless a button is
  // held.
  const int32_t distance = std::abs(mouse.x() - gAuto.StartMouse.x()) + std::abs(mouse.y() - gAuto.StartMouse.y());
  gAuto.StillWanted = IsMouseButtonDownIfActive(Qt::LeftButton) || IsMouseButtonDownIfActive(Qt::RightButton) ||
                      distance < 10;
  return gAuto.StillWanted;
}

void RequestAutoSelectionRefresh() { gAuto.ForceRefresh = true; }
// The mode word returns to -1, which no real mode word equals, so the next update sees a change.
void ResetAutoSelection() { gAuto = TAutoSelectState(); }
bool AutoSelectionRefreshRequested() { return gAuto.ForceRefresh; }

void AutoSelectCommands(TLumaGRIDObjectLoadObjectCommand& command, int32_t mode, TCustomSpurControl* trackUnderMouse) {
  TCommandListmanager* store = command.Store();
  if (!store) return;
  LogTrackMessage("Auto selecting commands (Move mouse to cancel)...");
  {
    // The run changes the indexes and the store's records of commands in progress.
    TCommandStoreAccess access(store, true);
    if (!access) return;
    gAuto.Store = store;
    store->RebuildIndexes(false, false);
    gAuto.Deadline = int64_t(GetMasterTickMS()) + 10000;
    gAuto.TimedOut = false;
    // Old records must go first, as commands still marked as moved would be passed over by the
    // scan.
    store->ClearInProgress(&command);
    gAuto.Allowed.clear();
    gAuto.StillWanted = true;
    gAuto.StartMouse = CurrentCursorPos();
    // The command's own track is allowed in any case; with no object track under the mouse it is
    // the only one.
    gAuto.Allowed.insert(KeyOf(command));
    TBaseCustomMehrSpurControl* timeline = store->GetMultiTrackControl();
    // Tracks in the same selection state as the one under the mouse take part: over a selected
    // track the selected ones, over an unselected track the unselected ones.
    if (trackUnderMouse && &trackUnderMouse->SpurClass() == &TLumaGRIDObjectSpurControl::ClassDescriptor() && timeline)
      for (int32_t i = 0; i < timeline->GetTrackCount(); ++i)
        if (TCustomSpurControl* t = dynamic_cast<TCustomSpurControl*>(timeline->GetTrack(i));
            t && t->IsTrackSelected() == trackUnderMouse->IsTrackSelected())
          gAuto.Allowed.insert({&t->TrackClass(), t->GetTrackAddress()});
    const double timePerPixel = LumaGRIDTimePerPixel();
    // At 12.6 time units per pixel the tolerance is 13; without a usable scale it is 0.
    gAuto.Tolerance = timePerPixel > 0 ? int64_t(std::llround(timePerPixel)) : 0;
    ReadKeys(gAuto.FollowGroups, gAuto.FollowLoadCommands);
    gAuto.DragState = 0;
    // For an unselected command, or a mode not listed, the drag state stays 0 and no command is
    // visited.
    if (command.IsSelected()) {
      switch (mode) {
        case 6: case 7: case 8: gAuto.DragState = mode; break;
        case 9: gAuto.DragState = 8; break;
        case 26: case 28: case 29: gAuto.DragState = 6; break;
        case 27: case 30: case 31: gAuto.DragState = 7; break;
        default: break;
      }
    }
    if (gAuto.DragState != 0) {
      // The dragged command comes first, so its own drag is recorded before other selected
      // commands can reach it through a group.
      std::vector<TCustomCommand*> visit{&command};
      for (int32_t i = 0; i < store->SelectedCount(); ++i)
        if (TCustomCommand* c = store->GetSelected(i); c && c != &command) visit.push_back(c);
      for (TCustomCommand* c : visit) {
        if (!AutoSelectStillWanted()) break;
        if (c->IsDeleted() || !Allowed(*c)) continue;
        if (auto* load = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(c)) {
          BuildCommandsInProgress(*load, gAuto.DragState, true);
        } else if (auto* fade = dynamic_cast<TLumaGRIDCustomFadeValuesCommand*>(c)) {
          TLumaGRIDObjectLoadObjectCommand* owner = nullptr;
          if (fade->FindOwnLoadObjectCommand(owner) && owner && !BeingMoved(*owner)) {
            // A selected fade stands for its owner's nearer end. With an owner from 1000 to 5000
            // the middle is 3000: a fade ending at 1800 drags the start, one starting at 4200 the
            // end, and one across the middle keeps the drag state.
            const int64_t middle = owner->StartTime() + owner->Duration() / 2;
            const int32_t state = EndOf(*c) < middle ? 6 : c->StartTime() > middle ? 7 : gAuto.DragState;
            BuildCommandsInProgress(*owner, state, true);
          }
        } else if (gAuto.DragState == 8 || (gAuto.DragState == 6 && c->StartTime() < command.StartTime()) ||
                   (gAuto.DragState == 7 && c->StartTime() > command.StartTime())) {
          // Other selected commands move whole, but on a start drag only those before the dragged
          // command and on an end drag only those after it.
          AddToCommandsInProgress(*c, 1, false);
        }
      }
    }
    // The permitted tracks hold for the collecting only; the steps below work on the records.
    gAuto.Allowed.clear();
    if (AutoSelectStillWanted()) {
      for (int32_t i = 0; i < store->InProgressCount(); ++i) {
        TCustomCommand* c = store->GetInProgress(i);
        // The flag ends up set only for fade-values commands that have no owner, whose owner is
        // not in progress, or whose owner moves whole.
        store->SetInProgressFlag(i, false);
        auto* fade = dynamic_cast<TLumaGRIDCustomFadeValuesCommand*>(c);
        if (fade && !IsLoad(*c)) {
          TLumaGRIDObjectLoadObjectCommand* owner = nullptr;
          if (!fade->FindOwnLoadObjectCommand(owner) || !owner || !owner->InProgress() ||
              owner->InProgress()->Mode == 1)
            store->SetInProgressFlag(i, true);
        }
      }
      // A second pass, so that the neighbours are filled in when all records and flags are final.
      for (int32_t i = 0; i < store->InProgressCount(); ++i)
        if (TCustomCommand* c = store->GetInProgress(i); c && c->InProgress())
          c->FillScalerNeighbours(c->InProgress()->Neighbours);
    }
  }
  // Shown once the store is free again, so no reader waits on the box.
  if (gAuto.TimedOut)
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Needed too long! (Endless recursive call?!)",
                                                 "BuildCommandsInProgress failed", 20000, MB_OK);
  LogTrackMessage(gAuto.StillWanted ? "ASC finished OK..." : "ASC canceled...");
}

int32_t UpdateAutoSelection(TLumaGRIDObjectLoadObjectCommand& command, int32_t mode, TCustomSpurControl* track) {
  TCommandListmanager* store = command.Store();
  if (!store || gAuto.Updating) return 0;
  gAuto.Updating = true;
  // Declared before the store access and so destroyed after it: Updating is cleared on every
  // return path, once the store has been released.
  struct TLeave {
    ~TLeave() { gAuto.Updating = false; }
  } leave;
  TCommandStoreAccess access(store, true);
  if (!access) return 0;
  // Must precede ReadKeys, which asks this store's host for the keys.
  gAuto.Store = store;
  if (store->EditedCommand() != &command && store->GetFocusedCommand() != &command) {
    store->ClearInProgress(nullptr);
    return 0;
  }
  bool followGroups = true, followLoadCommands = true;
  ReadKeys(followGroups, followLoadCommands);
  const bool single = store->Host().IsSingleModeActive();
  TBaseCustomMehrSpurControl* timeline = store->GetMultiTrackControl();
  if (mode == 0 && timeline) mode = timeline->GetMouseAction();
  // Single mode and mouse action in one number: action 7 gives 0x007, in single mode 0x107, so a
  // change of either shows in one comparison.
  const int32_t modeWord = (single ? 0x100 : 0) | (mode & 0xFF);
  int32_t answer = 0;
  if (gAuto.ForceRefresh || modeWord != gAuto.LastModeWord || followGroups != gAuto.LastFollowGroups ||
      followLoadCommands != gAuto.LastFollowLoadCommands) {
    const TGlobalMediaManager* engine = GlobalMediaManager.load();
    // The sign is tested first because -1 has every bit set and would pass for single mode.
    const bool lastSingle = gAuto.LastModeWord >= 0 && (gAuto.LastModeWord & 0x100);
    if (engine && (engine->ProjectLoading.load() || engine->MacroLoading.load())) {
      store->ClearInProgress(nullptr);
    } else if (!single && (gAuto.ForceRefresh || mode != 0)) {
      AutoSelectCommands(command, mode, track);
      // Reports that a run was started, even if it was cancelled or ran out of time.
      answer = 1;
    } else if (single && !lastSingle) {
      // Done once on entering single mode. Outside it, a return to mode 0 without a refresh
      // request leaves the records as they are.
      store->ClearInProgress(nullptr);
    }
    gAuto.ForceRefresh = false;
    // Stored in every branch, also while a project loads, so the same state does not trigger
    // another run at the next call.
    gAuto.LastModeWord = modeWord;
    gAuto.LastFollowGroups = followGroups;
    gAuto.LastFollowLoadCommands = followLoadCommands;
  }
  return answer;
}
