/*
 * Keeps a project's commands reachable and consistent while several threads use them. An edit only
 * raises atomic flags; when the owner thread leaves exclusive access, or the outermost update
 * bracket closes, RebuildIndexes brings lists, groups, selection and used files up to date in that
 * order. Counters per thread tell a nested scope whether it must ask the lock again and tell the
 * release path whether a rebuild has to wait. Operations that open a TCommandStoreAccess give up
 * early with a neutral or cached result when it is not held. Pointers to commands and lists are
 * therefore usable only while the caller stays inside the store.
 */
#include "project/CommandList_Manager.h"

#include <algorithm>
#include <filesystem>

#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"

namespace {

// The show-wide lock's slot hint of the calling thread, for callers that pass none. One
// cell shared by every thread would be written by all of them at once.
thread_local int32_t tlsSlotHint = -1;

// How deep the calling thread is inside each store it entered, and how much of that is
// exclusive. Nested accesses of a thread already inside need not ask the lock again, and
// the rebuild waits until the owner thread has left the store. A plain array: it must
// outlive the thread's other objects, stores freed at program exit included.
struct TThreadDepth {
  const TCommandListmanager* Store;
  int32_t Depth;
  int32_t Exclusive;
};
constexpr int kMaxStoresPerThread = 32;
thread_local TThreadDepth tlsDepths[kMaxStoresPerThread];
thread_local TThreadDepth tlsDepthOverflow;

// The whole table is searched for the store before a free entry is handed out, so one store never
// gets two entries. An entry at depth 0 may go to another store at the next call, so callers raise
// the depth at once or use the reference only briefly.
TThreadDepth& DepthOf(const TCommandListmanager* store) {
  TThreadDepth* unused = nullptr;
  for (TThreadDepth& entry : tlsDepths) {
    if (entry.Store == store) return entry;
    // A store this thread is not inside of has depth 0, so such an entry may change hands.
    if (!unused && entry.Depth == 0) unused = &entry;
  }
  if (unused) {
    *unused = {store, 0, 0};
    return *unused;
  }
  // Inside more stores at once than anyone opens: counted without the shortcut.
  tlsDepthOverflow = {store, 0, 0};
  return tlsDepthOverflow;
}

// Handed over on entry, where nothing has to run; EndAccess passes the real callback.
const TSyncThreadAccessManager::TNotifyEvent kNoCallback;

// Not owned. The destructor of a store clears it when it still points there.
std::atomic<TCommandListmanager*> gActiveStore{nullptr};
std::atomic<ICommandStoreFileWatchHooks*> gDefaultFileWatchHooks{nullptr};

ICommandStoreHost& DefaultHost() {
  static ICommandStoreHost host;
  return host;
}

// A lock passed in wins over the program's own. Having neither must throw, because the store keeps
// the lock as a reference, which cannot be null.
TSyncThreadAccessManager& ProgramAccessManager(TSyncThreadAccessManager* access) {
  if (access) return *access;
  if (!SyncThreadAccessManager) throw EKELException("The command store needs the show-wide access lock");
  return *SyncThreadAccessManager;
}

// Both separators count, so "media/a.png" and "media\a.png" both give "a.png"; a name without a
// separator is returned whole.
std::string FilePart(const std::string& name) {
  const size_t slash = name.find_last_of("\\/");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The used file names are sorted and searched with this one order; a binary search with another
// order would miss entries.
bool CaseLess(const std::string& a, const std::string& b) { return CompareTextLocked(a, b) < 0; }

}  // namespace

// The product is formed in 128 bits because samples times ShowTimePerSecond can exceed 64 bits
// before the division. 44100 samples give exactly ShowTimePerSecond, negative counts give 0 and
// large ones stop at MaxShowTime.
int64_t ICommandStoreHost::SamplesToRefTime(int64_t samples) {
  const __int128 time = __int128(samples) * ShowTimePerSecond / 44100;
  return time > MaxShowTime ? MaxShowTime : (time < 0 ? 0 : int64_t(time));
}

TCommandListmanager* GetActiveCommandStore() { return gActiveStore.load(); }

void TCommandListmanager::SetDefaultFileWatchHooks(ICommandStoreFileWatchHooks* hooks) {
  gDefaultFileWatchHooks.store(hooks);
}
ICommandStoreFileWatchHooks* TCommandListmanager::DefaultFileWatchHooks() { return gDefaultFileWatchHooks.load(); }
void SetActiveCommandStore(TCommandListmanager* store) { gActiveStore.store(store); }

// ---------------------------------------------------------------------------------------
// Life

TCommandListmanager::TCommandListmanager(ICommandStoreHost* host, TSyncThreadAccessManager* access)
    : host_(host ? host : &DefaultHost()),
      access_(ProgramAccessManager(access)),
      onExclusiveEnd_([this](TSyncThreadAccessManager&) { OnExclusiveAccessEnd(); }),
      ownerThread_(GetCurrentThreadID()),
      fileWatchHooks_(gDefaultFileWatchHooks.load()) {}

TCommandListmanager::~TCommandListmanager() {
  BeginOrEndUpdate(false);  // stays suspended: nothing is rebuilt any more
  {
    TCommandStoreAccess access(this, true);
    ClearInProgress(nullptr);
    // The back pointers go before the lists are cleared, so no command refers to a list that is
    // gone while it is being destroyed.
    for (TCustomCommand* command = firstCommand_; command; command = command->next_) command->commandList_ = nullptr;
    keepers_.ClearAll();
    selection_.Clear();
    groupedList_.Clear();
    {
      std::lock_guard<std::recursive_mutex> lock(fileWatchLock_);
      fileUsers_.Clear();
    }
    // The indexes were emptied above, so UnlinkCommand can skip removing each command from them.
    // The loop ends because deleting a command takes it off the head of the linked list.
    bulkFreeing_ = true;
    while (TCustomCommand* command = firstCommand_) delete command;
    bulkFreeing_ = false;
  }
  TCommandListmanager* self = this;
  // Exchanged only if this store is the active one; another store that has become active in the
  // meantime stays.
  gActiveStore.compare_exchange_strong(self, nullptr);
}

// Inserts at the head in constant time, so a walk from firstCommand_ meets the newest command
// first. The links are plain pointers, so the caller must hold exclusive access.
void TCommandListmanager::LinkCommand(TCustomCommand* command) {
  command->prev_ = nullptr;
  command->next_ = firstCommand_;
  if (firstCommand_) firstCommand_->prev_ = command;
  firstCommand_ = command;
  command->linked_ = true;
  countChanged_.store(true);
}

void TCommandListmanager::UnlinkCommand(TCustomCommand* command) {
  // A second call for the same command changes nothing.
  if (!command->linked_) return;
  if (command->prev_)
    command->prev_->next_ = command->next_;
  else
    firstCommand_ = command->next_;
  if (command->next_) command->next_->prev_ = command->prev_;
  command->next_ = command->prev_ = nullptr;
  command->linked_ = false;
  countChanged_.store(true);
  const auto it = guidIndex_.find(command->commandGUID_);
  // The GUID may by now be registered for another command, whose entry has to stay.
  if (it != guidIndex_.end() && it->second == command) guidIndex_.erase(it);
  newCommands_.erase(command);
  TCustomCommand* expected = command;
  focusedCommand_.compare_exchange_strong(expected, nullptr);
  // A failed exchange overwrites expected with the current focus, so it is set again before the
  // next comparison.
  expected = command;
  highlightedCommand_.compare_exchange_strong(expected, nullptr);
  ForgetEditedCommand(command);
  if (!bulkFreeing_) {
    // Freed outside a rebuild: no index may keep it.
    selection_.Remove(command);
    groupedList_.Remove(command);
    std::lock_guard<std::recursive_mutex> lock(fileWatchLock_);
    fileUsers_.Remove(command);
  }
}

void TCommandListmanager::ForgetFreedCommands() {
  // The sets may hold commands just freed; they are emptied now and refilled by the
  // rebuild, so no one meets a freed command in them meanwhile.
  selection_.Clear();
  groupedList_.Clear();
  selectionChanged_.store(true);
  groupsChanged_.store(true);
  std::lock_guard<std::recursive_mutex> lock(fileWatchLock_);
  fileUsers_.Clear();
  fileWatchChanged_.store(true);
}

// ---------------------------------------------------------------------------------------
// Access

int32_t& TCommandListmanager::ThreadDepth() const { return DepthOf(this).Depth; }

// Goes to the lock even when the thread is already inside. After a time-out nothing has been
// counted, so a call that returned false must not be paired with EndAccess.
bool TCommandListmanager::BeginAccess(bool exclusive, int32_t* slotHint, uint32_t timeoutMs) {
  int32_t& hint = slotHint ? *slotHint : tlsSlotHint;
  if (!access_.SyncAccess(true, hint, exclusive, kNoCallback, timeoutMs)) return false;
  TThreadDepth& depth = DepthOf(this);
  ++depth.Depth;
  if (exclusive) ++depth.Exclusive;
  return true;
}

void TCommandListmanager::EndAccess(bool exclusive, int32_t* slotHint) {
  int32_t& hint = slotHint ? *slotHint : tlsSlotHint;
  {
    TThreadDepth& depth = DepthOf(this);
    // The overflow entry starts again at 0 on each lookup, so the counters must not be lowered
    // below zero here.
    if (depth.Depth > 0) --depth.Depth;
    if (exclusive && depth.Exclusive > 0) --depth.Exclusive;
  }
  // The depth is lowered before the release because onExclusiveEnd_ runs inside this call and
  // reads it: only 0 means the thread has really left.
  access_.SyncAccess(false, hint, exclusive, onExclusiveEnd_, INFINITE);
  // Catches up on a rebuild that OnExclusiveAccessEnd put off. With an edit inside a read, the
  // edit ends at depth 1 and only sets the flag; the read then ends at depth 0 and rebuilds here.
  // The flag is cleared first, since the rebuild itself enters and leaves the store and would come
  // by here again.
  if (rebuildPending_.load() && ThreadDepth() == 0 && IsOwnerThread()) {
    rebuildPending_.store(false);
    if (!ShutdownBegun.load() && UpdatesEnabled()) RebuildIndexes(false, false);
  }
}

void TCommandListmanager::OnExclusiveAccessEnd() {
  // Runs while the lock still keeps everyone else out, so the rebuild is exclusive.
  if (ShutdownBegun.load() || !IsOwnerThread() || !UpdatesEnabled() || rebuildGuard_.load()) return;
  // A thread still inside (an edit inside a read) may hold lists and commands: the rebuild
  // waits until it has left the store.
  if (ThreadDepth() > 0) {
    rebuildPending_.store(true);
    return;
  }
  // This runs inside the release of the lock, possibly under the destructor of a scope, where an
  // escaping exception would end the program. It is logged instead.
  try {
    RebuildIndexes(false, false);
  } catch (const std::exception& e) {
    LogCommandListManager(std::string("Rebuild of the command indexes failed: ") + e.what());
  } catch (...) {
    LogCommandListManager("Rebuild of the command indexes failed");
  }
}

int32_t TCommandListmanager::EnterScope(bool exclusive, int32_t* slotHint, uint32_t timeoutMs) {
  TThreadDepth& depth = DepthOf(this);
  // A shared scope nests in whatever access the thread holds, an exclusive one only in exclusive
  // access. Example: a read followed by a write finds Depth 1 and Exclusive 0, so the write goes
  // through the lock and returns 1; a second write inside it returns 2 and only counts.
  if (depth.Depth > 0 && (!exclusive || (depth.Exclusive > 0 && access_.ExclusiveActive()))) {
    ++depth.Depth;
    if (exclusive) ++depth.Exclusive;
    return 2;
  }
  return BeginAccess(exclusive, slotHint, timeoutMs) ? 1 : 0;
}

void TCommandListmanager::LeaveScope(int32_t how, bool exclusive, int32_t* slotHint) {
  // The value must be the one EnterScope returned. Leaving a nested scope never releases the lock
  // and never starts a rebuild; that is left to the outer access.
  if (how == 1) {
    EndAccess(exclusive, slotHint);
    return;
  }
  TThreadDepth& depth = DepthOf(this);
  --depth.Depth;
  if (exclusive) --depth.Exclusive;
}

// The owner is the thread that constructed the store, so the constructor has to run on the thread
// that is meant to do the rebuilds.
bool TCommandListmanager::IsOwnerThread() const { return GetCurrentThreadID() == ownerThread_; }

// The iterator is reset because a list pointer and count from an earlier walk may no longer fit
// the lists. EndIteration may follow only if this returned true, and with the same exclusive
// value.
bool TCommandListmanager::BeginIteration(TCommandIterator& iterator, bool exclusive) {
  iterator = TCommandIterator{};
  return BeginAccess(exclusive);
}

void TCommandListmanager::EndIteration(TCommandIterator& iterator, bool exclusive) {
  iterator = TCommandIterator{};
  EndAccess(exclusive);
}

// ---------------------------------------------------------------------------------------
// Updates and rebuilds

void TCommandListmanager::BeginOrEndUpdate(bool endUpdate) {
  if (!endUpdate) {
    updateCount_.fetch_add(1);
    return;
  }
  // A failed exchange reloads count, so the check for an end without a begin is repeated against
  // the value another thread has just stored.
  int32_t count = updateCount_.load();
  do {
    // An end without a begin would suspend the updates for good.
    if (count <= 0) {
      LogCommandListManager("BeginOrEndUpdate: end without a begin ignored");
      return;
    }
  } while (!updateCount_.compare_exchange_weak(count, count - 1));
  // Only the outermost end goes on: from 2 to 1 returns here, from 1 to 0 rebuilds.
  if (count - 1 != 0) return;
  TCommandStoreAccess access(this, true);
  if (!access) return;
  // When the bracket being closed is the one RebuildIndexes opened itself, rebuildGuard_ is still
  // set and this call returns at once; only the pass over the durations below then runs.
  RebuildIndexes(true, false);
  // After the rebuild every live command is in a list; list order keeps neighbours close.
  TCommandListIterator it;
  for (TCommandList* list = FirstCommandList(it); list; list = NextCommandList(it)) {
    for (int32_t i = 0; i < list->Size(); ++i) {
      if (TCustomCommand* ahead = list->At(i + int32_t(TCommandList::kPrefetchAhead))) ahead->PrefetchListFields();
      TCustomCommand* command = list->At(i);
      if (command->deleted_) continue;
      command->UpdateDuration();
      command->EnsureEndTime();
    }
  }
  // An end that comes from inside a running rebuild does not repaint the tracks; the end of an
  // outer bracket does, once the guard is released.
  if (!rebuildGuard_.load())
    if (TBaseCustomMehrSpurControl* control = GetMultiTrackControl()) control->InvalidateAllTracks();
  groupHintChanged_.store(true);
}

// The cached last end is not among the reasons, because GetLastCommandEnd refreshes it on demand.
bool TCommandListmanager::AnyChangedFlag() const {
  // CommandsChanged is a note for the 3D output, cleared only by its poll: were it a reason
  // to rebuild, every edit would rebuild everything until the next rendered frame.
  return keepers_.ListsChanged() || resetRequested_.load() || countChanged_.load() || groupsChanged_.load() ||
         selectionChanged_.load() || fileWatchChanged_.load();
}

void TCommandListmanager::RebuildIndexes(bool force, bool evenWhileSuspended) {
  // evenWhileSuspended overrides only the suspension, and stale flags are still required; force
  // overrides both.
  if (!UpdatesEnabled() && !force && !evenWhileSuspended) return;
  {
    // The mutex covers only the decision. A second call, nested or from another thread, finds the
    // guard set and returns instead of waiting; holding this non-recursive mutex through the
    // rebuild would block a nested call forever.
    std::lock_guard<std::mutex> lock(rebuildLock_);
    if (rebuildGuard_.load()) return;
    if (!force && !AnyChangedFlag()) return;
    rebuildGuard_.store(true);
  }
  // Releases the guard on every way out, exceptions included; a guard left set would stop all
  // later rebuilds.
  struct TRelease {
    std::atomic<bool>& Guard;
    ~TRelease() { Guard.store(false); }
  } release{rebuildGuard_};
  // Every index is rebuilt with all readers outside.
  TCommandStoreAccess access(this, true);
  if (!access) return;
  // Suspends updates for the steps below, so that leaving a nested exclusive access does not start
  // another rebuild and their repaint requests are dropped.
  BeginOrEndUpdate(false);
  // A forced or requested reset marks everything stale, so each step below does its full work even
  // if no edit was noted.
  if (force || resetRequested_.load()) {
    keepers_.MarkListsChanged();
    resetRequested_.store(true);
    countChanged_.store(true);
    groupsChanged_.store(true);
    selectionChanged_.store(true);
    fileWatchChanged_.store(true);
    commandsChanged_.store(true);
    if (!keepEditedCommand_.load()) ClearInProgress(nullptr);
  }
  // The lists come first. ForgetFreedCommands empties the groups, selection and file users and
  // marks them stale, so the steps that refill them have to come afterwards.
  keepers_.RebuildIfNeeded();
  RebuildGroups();
  RebuildSelection();
  RebuildFileWatch();
  // Called for its side effect: it refreshes the cached count while no other thread can change the
  // list.
  CommandCount();
  host_->FreeReleasedMediaObjects(false);
  // Cleared only after all steps, so each of them can still see that a full reset is under way.
  resetRequested_.store(false);
  BeginOrEndUpdate(true);
}

void TCommandListmanager::InvalidateAllCommands() {
  // Brings the indexes up to date first if something is stale. While updates are suspended this
  // does nothing, yet the commands below are still marked.
  RebuildIndexes(false, false);
  TCommandStoreAccess access(this, true);
  if (!access) return;
  for (TCustomCommand* command = firstCommand_; command; command = command->next_) command->SetRecalcNeeded(true);
}

// ---------------------------------------------------------------------------------------
// Commands and lists

int32_t TCommandListmanager::CommandCount() {
  TCommandStoreAccess access(this, false);
  if (!access) return 0;
  if (countChanged_.load()) {
    int32_t count = 0;
    for (const TCustomCommand* command = firstCommand_; command; command = command->next_) ++count;
    // Stored before the flag is cleared, so a reader that finds the flag false also finds the new
    // count. Several readers may count at once; under shared access they all reach the same
    // number.
    commandCountCache_.store(count);
    countChanged_.store(false);
  }
  return commandCountCache_.load();
}

bool TCommandListmanager::HoldsCommand(const std::function<bool(const TCustomCommand&)>& match) {
  TCommandStoreAccess access(this, false);
  if (!access) return false;
  for (const TCustomCommand* command = firstCommand_; command; command = command->next_)
    if (!command->IsDeleted() && match(*command)) return true;
  return false;
}

// The iterator makes rising indexes cheap. With lists of 3 and 5 commands, index 4 steps past the
// first list, sets CountBefore to 3 and returns At(1) of the second. A following index 1 lies
// below CountBefore, so the search starts again at the first list. The iterator holds a list
// pointer, so the lists must not be rebuilt between calls.
TCustomCommand* TCommandListmanager::GetCommand(int32_t index, TCommandIterator& iterator) {
  if (index < 0) return nullptr;
  TCommandStoreAccess access(this, false);
  if (!access) return nullptr;
  if (!iterator.List || index < iterator.CountBefore) {
    iterator.List = keepers_.FirstCommandList(iterator.Lists);
    iterator.CountBefore = 0;
  }
  while (iterator.List && index >= iterator.CountBefore + iterator.List->Size()) {
    iterator.CountBefore += iterator.List->Size();
    iterator.List = keepers_.NextCommandList(iterator.Lists);
  }
  return iterator.List ? iterator.List->At(index - iterator.CountBefore) : nullptr;
}

TCommandList* TCommandListmanager::FirstCommandList(TCommandListIterator& iterator) {
  return keepers_.FirstCommandList(iterator);
}

TCommandList* TCommandListmanager::NextCommandList(TCommandListIterator& iterator) {
  return keepers_.NextCommandList(iterator);
}

// Takes no access itself: the caller must already hold it, and keep it as long as it uses the
// list.
TCommandList* TCommandListmanager::GetCommandList(const TCommandClassDescriptor* listClass, int32_t address,
                                                  bool createIfMissing) {
  return keepers_.GetCommandList(listClass, address, createIfMissing);
}

TCommandList* TCommandListmanager::GetCommandListOf(TCustomCommand* command, bool createIfMissing) {
  return command ? GetCommandList(command->GetListClass(), command->Address(), createIfMissing) : nullptr;
}

bool TCommandListmanager::GetCommandAt(const TCommandClassDescriptor* listClass, int32_t address, int64_t time,
                                       TCustomCommand*& command) {
  // Cleared first, so every return of false leaves a null command.
  command = nullptr;
  TCommandStoreAccess access(this, false);
  if (!access) return false;
  TCommandList* list = GetCommandList(listClass, address, false);
  if (!list) return false;
  command = list->At(list->IndexOfTime(time));
  return command != nullptr;
}

bool TCommandListmanager::IsTimeRangeFree(const TCommandClassDescriptor* listClass, int32_t address, int64_t start,
                                          int64_t end, bool useEnd, TCustomCommand* exclude) {
  TCommandStoreAccess access(this, false);
  if (!access) return false;
  TCommandList* list = GetCommandList(listClass, address, false);
  if (!list) return true;
  int32_t p = list->IndexOfFirstEndAtOrAfter(-1, start);
  int32_t n = list->IndexOfTime(end);
  // The excluded command must not block its own move, so the search steps over it to its neighbour
  // on either side; -1 stands for no neighbour.
  if (exclude && exclude->CommandList() == list) {
    if (p == exclude->ListIndex()) --p;
    if (n == exclude->ListIndex()) n = n + 1 < list->Size() ? n + 1 : -1;
  }
  // Without a neighbour the edges are 0 and INT64_MAX, which cannot lie inside a range that starts
  // at 0 or later.
  int64_t previousEdge = 0;
  if (const TCustomCommand* c = list->At(p))
    previousEdge = useEnd ? c->StartTime() + c->Duration() : c->StartTime();
  int64_t nextEdge = INT64_MAX;
  if (const TCustomCommand* c = list->At(n)) nextEdge = c->StartTime();
  // Only an edge strictly inside the range blocks it; touching is allowed. With a previous edge of
  // 100, the range 100 to 200 is free, while 90 to 200 is not, since 90 < 100 < 200.
  return !((start < previousEdge && previousEdge < end) || (start < nextEdge && nextEdge < end));
}

int64_t TCommandListmanager::GetLastCommandEnd(bool force) {
  // While updates are suspended the old value is returned even if stale, unless force is set.
  if (force || (UpdatesEnabled() && lastEndChanged_.load())) {
    TCommandStoreAccess access(this, false);
    if (!access) return lastEnd_.load();
    int64_t last = 0;
    TCommandListIterator it;
    for (TCommandList* list = FirstCommandList(it); list; list = NextCommandList(it)) {
      // Each list is sorted by time, so the last command that is not deleted stands for its end,
      // and the largest of these wins: lists ending at 500 and 800 give 800.
      for (int32_t i = list->Size() - 1; i >= 0; --i) {
        TCustomCommand* command = list->At(i);
        if (command->IsDeleted()) continue;  // waits for the rebuild; no longer part of the show
        last = std::max(last, command->GetEndTime());
        break;
      }
    }
    lastEnd_.store(last);
    lastEndChanged_.store(false);
  }
  return lastEnd_.load();
}

bool TCommandListmanager::FindFirstCommandForControl(int64_t& time, int32_t& address, TBaseCustomSpurControl& control,
                                                     bool selectedOnly) {
  TCommandStoreAccess access(this, false);
  if (!access) return false;
  SetFocusedCommand(nullptr);
  RebuildIndexes(false, true);
  const TTrackClassDescriptor* trackClass = &control.TrackClass();
  // Both results start at their upper limits and can only fall. If no command qualifies they keep
  // these values, even where the function returns true.
  time = MaxShowTime;
  address = trackClass->GetMaxTrackAddress();
  if (!selectedOnly) {
    TCommandListIterator it;
    for (TCommandList* list = FirstCommandList(it); list; list = NextCommandList(it)) {
      for (int32_t i = 0; i < list->Size(); ++i) {
        const TCustomCommand* command = list->At(i);
        if (command->IsDeleted()) continue;
        // The time is the earliest over commands of every class, while the address counts only
        // commands shown on this control's kind of track.
        time = std::min(time, command->StartTime());
        if (command->GetSpurControlClass() == trackClass) address = std::min(address, command->Address());
      }
    }
    return true;
  }
  const std::vector<TCustomCommand*> selected = SelectedCommands();
  if (selected.empty()) return false;
  TCustomCommand* focus = nullptr;
  auto take = [&](TCustomCommand* command) {
    // The lower address wins, and the time decides only between equal addresses: address 2 at time
    // 500 beats address 3 at time 100.
    if (command->Address() < address || (command->Address() == address && command->StartTime() < time)) {
      focus = command;
      time = command->StartTime();
      address = command->Address();
      return true;
    }
    return false;
  };
  // Once a load-object command has been taken, commands of other classes are passed over. A
  // load-object command must still beat the best found so far.
  bool loadObjectTaken = false;
  for (TCustomCommand* command : selected) {
    if (command->GetSpurControlClass() != trackClass) continue;
    if (command->Descriptor().InheritsFromName("TLumaGRIDObjectLoadObjectCommand")) {
      if (take(command)) loadObjectTaken = true;
    } else if (!loadObjectTaken) {
      take(command);
    }
  }
  // Nothing selected belongs to this control's track class, so the whole selection is compared.
  if (!focus)
    for (TCustomCommand* command : selected) take(command);
  if (focus) SetFocusedCommand(focus);
  return true;
}

void TCommandListmanager::DeleteAllCommands(bool rebuild) {
  TCommandStoreAccess access(this, true);
  if (!access) return;
  SetFocusedCommand(nullptr);
  SetHighlightedCommand(nullptr);
  host_->ResetAllDevices(true);
  selection_.Clear();
  groupedList_.Clear();
  ClearInProgress(nullptr);
  // Delete only marks a command, so following next_ stays valid. Without the rebuild below, the
  // marked commands remain in the linked list and in its count until a later one.
  for (TCustomCommand* command = firstCommand_; command; command = command->next_) command->Delete();
  if (rebuild) RebuildIndexes(true, false);
}

// ---------------------------------------------------------------------------------------
// Identity

void TCommandListmanager::RaiseNextGUID(int32_t guid) {
  // guid + 1 would overflow.
  if (guid == INT32_MAX) return;
  int32_t next = nextGUID_.load();
  // Only ever raises the counter: with next at 10, GUID 15 makes it 16 and GUID 7 changes nothing.
  // A failed exchange reloads next, and the loop ends as soon as another thread has raised it far
  // enough.
  while (guid >= next && !nextGUID_.compare_exchange_weak(next, guid + 1)) {
  }
}

int32_t TCommandListmanager::NextCommandGUID(bool advance) {
  // Without advance this is only a look; another thread may take the number before the caller uses
  // it.
  return advance ? nextGUID_.fetch_add(1) : nextGUID_.load();
}

TCustomCommand* TCommandListmanager::FindByGUID(int32_t guid) {
  TCommandStoreAccess access(this, false);
  if (!access) return nullptr;
  const auto it = guidIndex_.find(guid);
  return it == guidIndex_.end() ? nullptr : it->second;
}

std::vector<TCustomCommand*> TCommandListmanager::GetNewCommands() {
  TCommandStoreAccess access(this, false);
  if (!access) return {};
  // A copy, so later changes to the set do not disturb the caller's loop. The order is that of the
  // pointers, not of creation.
  return {newCommands_.begin(), newCommands_.end()};
}

void TCommandListmanager::ClearNewCommands() {
  TCommandStoreAccess access(this, true);
  if (access) newCommands_.clear();
}

// ---------------------------------------------------------------------------------------
// Focus and repaint

void TCommandListmanager::SetFocusedCommand(TCustomCommand* command) {
  if (focusedCommand_.load() == command) return;
  TCommandStoreAccess access(this, false);
  if (!access) return;
  TCustomCommand* old = focusedCommand_.load();
  if (old && UpdatesEnabled()) old->InvalidateArea();
  focusedCommand_.store(command);
  // In this mode an edit may outlast the mouse action, so a change of focus is what ends it.
  if (keepEditedCommand_.load()) ClearInProgress(nullptr);
  if (UpdatesEnabled() && OnFocusedCommandChanged) OnFocusedCommandChanged(*this);
  TBaseCustomMehrSpurControl* control = GetMultiTrackControl();
  if (!command || !control) return;
  // The highlight follows the focus only to a selected command; clearing the focus leaves the
  // highlight as it is.
  if (command->IsSelected()) highlightedCommand_.store(command);
  if (!UpdatesEnabled()) return;
  if (TBaseCustomSpurControl* track = control->FindTrack(command->GetSpurControlClass(), command->Address(), false))
    control->SetCurrentTrack(track);
  command->InvalidateArea();
}

TCustomCommand* TCommandListmanager::GetFocusedCommand() {
  TCustomCommand* command = focusedCommand_.load();
  if (command && command->IsDeleted()) {
    // Clears the focus only if it is still the deleted command; one set by another thread since
    // the load survives.
    focusedCommand_.compare_exchange_strong(command, nullptr);
    return nullptr;
  }
  return command;
}

void TCommandListmanager::SetHighlightedCommand(TCustomCommand* command) { highlightedCommand_.store(command); }

TCustomCommand* TCommandListmanager::GetHighlightedCommand() {
  TCustomCommand* command = highlightedCommand_.load();
  if (command && command->IsDeleted()) {
    highlightedCommand_.compare_exchange_strong(command, nullptr);
    return nullptr;
  }
  return command;
}

const TTrackClassDescriptor* TCommandListmanager::NotifyCommandArea(const TCommandClassDescriptor* listClass,
                                                                    int32_t address, int64_t start, int64_t end) {
  // Without a list class the general track class stands in. The class is returned even when
  // suspended updates suppress the repaint.
  const TTrackClassDescriptor* trackClass = listClass ? listClass->GetSpurControlClass() : &CustomSpurControlClass();
  if (UpdatesEnabled() && OnCommandAreaChanged) OnCommandAreaChanged(trackClass, address, listClass, start, end);
  return trackClass;
}

void TCommandListmanager::SetKeepEditedCommand(bool keep) {
  // The exchange stores the mode and tells whether it changed; setting the same value again must
  // not end an edit.
  if (keepEditedCommand_.exchange(keep) == keep) return;
  TBaseCustomMehrSpurControl* control = GetMultiTrackControl();
  // The mode is already switched, but a running macro preview keeps its edit and focus.
  if (control && control->IsPreviewingMacro()) return;
  ClearInProgress(nullptr);
  SetFocusedCommand(nullptr);
}

void TCommandListmanager::MarkTracksChanged() {
  if (TBaseCustomMehrSpurControl* control = GetMultiTrackControl()) control->MarkTracksChanged();
}

void TCommandListmanager::Tick(uint32_t nowMs) {
  TCommandStoreAccess access(this, false);
  if (!access) return;
  // A bulk insert pauses only the preview; the file watch goes on.
  if (!bulkInsert_.load())
    if (TCustomCommand* focused = GetFocusedCommand()) focused->PreviewTick(nowMs);
  TickFileWatch(nowMs);
}

// ---------------------------------------------------------------------------------------
// Files the commands use

void TCommandListmanager::RebuildFileWatch() {
  if (!fileWatchChanged_.load() || ShutdownBegun.load()) return;
  if (fileWatchGuard_.exchange(true)) return;
  TCommandStoreAccess access(this, true);
  std::lock_guard<std::recursive_mutex> lock(fileWatchLock_);
  try {
    fileUsers_.Clear();
    usedFileNames_.clear();
    usedFileShortNames_.clear();
    std::vector<std::string> names;
    for (TCustomCommand* command = firstCommand_; command; command = command->next_)
      if (!command->IsDeleted() && command->AddUsedFiles(names)) fileUsers_.Add(command);
    fileUsers_.Normalize();
    names.erase(std::remove(names.begin(), names.end(), std::string()), names.end());
    // unique removes only neighbouring duplicates, so the names must first be sorted by the same
    // case-insensitive comparison.
    std::sort(names.begin(), names.end(), CaseLess);
    names.erase(std::unique(names.begin(), names.end(),
                            [](const std::string& a, const std::string& b) { return SameTextLocked(a, b); }),
                names.end());
    usedFileNames_ = std::move(names);
    for (size_t i = 0; i < usedFileNames_.size(); ++i)
      usedFileShortNames_.push_back({FilePart(usedFileNames_[i]), int32_t(i)});
    // Stable, so equal file parts keep the order of their full names: "a/x.png" and "b/x.png" both
    // become "x.png", with index 0 before index 1.
    std::stable_sort(usedFileShortNames_.begin(), usedFileShortNames_.end(),
                     [](const TShortName& a, const TShortName& b) { return CaseLess(a.Name, b.Name); });
    UpdateWatchedFolders();
  } catch (const std::exception& e) {
    LogCommandListManager(std::string("Rebuilding the used files failed: ") + e.what());
  }
  fileWatchChanged_.store(false);
  fileWatchGuard_.store(false);
}

int32_t TCommandListmanager::FileUserCount() {
  TCommandStoreAccess access(this, false);
  if (!access) return 0;
  // Only the owner thread refreshes a stale index here; other threads get the state of the last
  // rebuild.
  if (fileWatchChanged_.load() && IsOwnerThread()) RebuildFileWatch();
  std::lock_guard<std::recursive_mutex> lock(fileWatchLock_);
  return fileUsers_.Count();
}

TCustomCommand* TCommandListmanager::GetFileUser(int32_t index) {
  TCommandStoreAccess access(this, false);
  if (!access) return nullptr;
  if (fileWatchChanged_.load() && IsOwnerThread()) RebuildFileWatch();
  std::lock_guard<std::recursive_mutex> lock(fileWatchLock_);
  return fileUsers_.GetItem(index);
}

std::vector<std::string> TCommandListmanager::GetUsedFileNames() {
  TCommandStoreAccess access(this, false);
  if (!access) return {};
  if (fileWatchChanged_.load() && IsOwnerThread()) RebuildFileWatch();
  std::lock_guard<std::recursive_mutex> lock(fileWatchLock_);
  return usedFileNames_;
}

bool TCommandListmanager::ResolveUsedFileName(std::string& fileName) {
  TCommandStoreAccess access(this, false);
  if (!access) return false;
  if (fileWatchChanged_.load() && IsOwnerThread()) RebuildFileWatch();
  std::lock_guard<std::recursive_mutex> lock(fileWatchLock_);
  auto exists = [](const std::string& name) {
    std::error_code ec;
    // Names containing "://" count as present without a look at the disk. The error_code overload
    // reports a failed check as missing instead of throwing.
    return name.find("://") != std::string::npos || std::filesystem::exists(name, ec);
  };
  if (std::binary_search(usedFileNames_.begin(), usedFileNames_.end(), fileName, CaseLess) && exists(fileName))
    return true;
  const std::string part = FilePart(fileName);
  // Finds the first used name with the same file part, then tries all equal ones in order. If
  // "old/x.png" is missing and "new/x.png" is used and exists, fileName becomes "new/x.png". On
  // failure fileName keeps its value.
  auto it = std::lower_bound(usedFileShortNames_.begin(), usedFileShortNames_.end(), part,
                             [](const TShortName& a, const std::string& b) { return CaseLess(a.Name, b); });
  for (; it != usedFileShortNames_.end() && SameTextLocked(it->Name, part); ++it) {
    const std::string& full = usedFileNames_[size_t(it->FullIndex)];
    if (exists(full)) {
      fileName = full;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Unit

void InitUnit_CommandList_Manager() {
  if (StartupManager_InitUnit("Commandlist manager")) SetClipboardFileName("");
}

void FinalizeUnit_CommandList_Manager() {
  // Only the first application instance releases the command classes; the clipboard file name is
  // cleared in every instance.
  if (IsFirstApplicationInstance()) UnregisterCommandClasses();
  StartupManager_FinalizeUnit("Commandlist manager");
  ClearClipboardFileName();
}
