/*
 * Implements the timed command: how its requested start and duration become effective times, how
 * it sits among its neighbours in a list, and how it joins and leaves its store. Setters take the
 * store's exclusive access, store the requested value, derive the snapped or limited one, and
 * raise the recompute flag. With updates enabled the end time, list order and neighbours'
 * durations are then brought up to date at once; otherwise lists are only marked as changed.
 * Deriving a duration looks at the next command, which may itself recompute, so two per-thread
 * guards stop the recursion. Deleting only marks the command and its store, and the destructor
 * does the unlinking.
 */
#include "project/CustomCommand.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"

namespace {

// Guards against recomputing through neighbours that recompute back. Per thread: a
// reader recomputing on the render thread must not make the editor's marks vanish.
thread_local bool tlsEndTimeGuard = false;
// While this is set, SetRecalcNeeded and EnsureEndTime do nothing on the thread, so a request
// raised inside a recompute is dropped rather than nested. The other guard blocks UpdateEndTime
// alone.
thread_local bool tlsRecalcGuard = false;

// Clears the flag on leaving instead of restoring the earlier value, so a scope may only be opened
// after testing that the flag is not set. A nested scope would release the outer one early.
class TGuardScope {
 public:
  explicit TGuardScope(bool& guard) : guard_(guard) { guard_ = true; }
  ~TGuardScope() { guard_ = false; }
  TGuardScope(const TGuardScope&) = delete;
  TGuardScope& operator=(const TGuardScope&) = delete;

 private:
  bool& guard_;
};

// Enough for the individual time values, because the ordering between a new end and its readers
// comes from the release and acquire on recalcNeeded_.
constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

EUnknownCommandType::EUnknownCommandType(int32_t typeID)
    : ECommandRecordError("Unknown command type " + std::to_string(typeID) +
                          " in a binary command record; the rest of the stream cannot be read"),
      typeID_(typeID) {}

// ---------------------------------------------------------------------------------------
// Descriptors

const TCommandClassDescriptor& TCustomCommand::ClassDescriptor() {
  // Built on first use, which lets a derived descriptor name this one as its parent regardless of
  // the initialisation order between source files.
  static const TCommandClassDescriptor descriptor("TCustomCommand", nullptr, &CreateCommandOf<TCustomCommand>);
  return descriptor;
}

const TCommandClassDescriptor& CustomCommandClass() { return TCustomCommand::ClassDescriptor(); }

// Gives the fixed base class, not the class being asked, so the classes whose descriptors are a
// TClass land in one shared move group.
const TCommandClassDescriptor* TCustomMoveDauerAndStartZeitWithOthersCommand::TClass::GetMoveGroupClass() const {
  return &TCustomMoveDauerAndStartZeitWithOthersCommand::ClassDescriptor();
}

const TCustomMoveDauerAndStartZeitWithOthersCommand::TClass&
TCustomMoveDauerAndStartZeitWithOthersCommand::ClassDescriptor() {
  static const TClass descriptor("TCustomMoveDauerAndStartZeitWithOthersCommand", &TCustomCommand::ClassDescriptor(),
                                 &CreateCommandOf<TCustomMoveDauerAndStartZeitWithOthersCommand>);
  return descriptor;
}

// ---------------------------------------------------------------------------------------
// Life

TCustomCommand::TCustomCommand(TCommandListmanager* store) : store_(store) {}

// Runs after the constructor has finished, so virtual calls made while linking already reach the
// final class. On failure store_ is reset, which makes the destructor return early when NewCommand
// deletes the object.
bool TCustomCommand::AttachToStore() {
  TCommandListmanager* store = store_;
  TCommandStoreAccess access(store, true);
  if (!access) {
    store_ = nullptr;
    return false;
  }
  // While a project loads no number is drawn here, and the GUID stays 0 until SetCommandGUID is
  // called.
  if (!store->Host().IsProjectLoading()) SetCommandGUID(store->NextCommandGUID(true));
  store->MarkListsChanged();
  store->groupsChanged_.store(true);
  store->countChanged_.store(true);
  store->LinkCommand(this);
  if (!store->Host().IsEngineLoadingProject() && !store->Host().IsRestoringUndo()) store->newCommands_.insert(this);
  return true;
}

TCustomCommand::~TCustomCommand() {
  // A command that never got linked, or that has no store, has nothing to undo.
  if (!store_ || !linked_) return;
  TCommandStoreAccess access(store_, true);
  // During a bulk free the removal from the list is left out; unlinking from the store still takes
  // place.
  if (commandList_ && !store_->BulkFreeing()) commandList_->Remove(this);
  store_->UnlinkCommand(this);
}

void TCustomCommand::Delete() {
  if (deleted_ || !store_) return;
  TCommandListmanager* store = store_;
  TCommandStoreAccess access(store, true);
  // Tested again because another thread may have deleted the command while this one waited for the
  // access.
  if (!access || deleted_) return;
  deleted_ = true;
  if (commandList_) {
    ++commandList_->deletedCount_;
    commandList_->ForgetWindow();  // its answer may have been this command
  }
  // compare_exchange_strong overwrites its expected value on a mismatch, hence the local copy of
  // this. The highlight is cleared only if it still points to this command.
  TCustomCommand* self = this;
  store->highlightedCommand_.compare_exchange_strong(self, nullptr);
  if (store->focusedCommand_.load() == this) store->SetFocusedCommand(nullptr);
  if (IsSelected()) {
    selected_.store(false, kRelaxed);
    store->selectionChanged_.store(true);
    store->selectionMarksChanged_.store(true);
    store->groupHintChanged_.store(true);
  }
  store->resetRequested_.store(true);
  store->lastEndChanged_.store(true);
  store->MarkListsChanged();
  // Only ever set here: clearing would drop a rebuild someone else asked for. The grouped
  // list holds every command, so it is rebuilt after any deletion.
  if (!ShutdownBegun.load()) {
    store->groupsChanged_.store(true);
    std::lock_guard<std::recursive_mutex> lock(store->fileWatchLock_);
    if (!store->usedFileNames_.empty()) store->fileWatchChanged_.store(true);
  }
  // Only its own record goes; the other commands in progress go on with the edit.
  if (inProgress_) store->RemoveInProgress(this);
  if (store->UpdatesEnabled()) {
    UpdatePreviousDuration();
    store->EndScaling();
  }
  // InvalidateArea returns at once for a deleted command, so the repaint has to go through the
  // track here.
  InvalidateTrack();
}

// ---------------------------------------------------------------------------------------
// Times

int64_t TCustomCommand::SnapToResolution(int64_t time) const {
  const int64_t r = GetTimeResolution();
  if (r <= 1) return time;
  // Exact integer rounding: halves go up (towards +infinity for positive times, as the
  // truncation of time + r/2 does). Wide arithmetic, so no time near the bound overflows.
  const __int128 q = (__int128(time) * 2 + r) / (__int128(r) * 2);
  __int128 snapped = q * r;
  // Rounding up may step past the upper bound, in which case the multiple below is taken. A time
  // that was already beyond the bound is not pulled back, only saturated to 64 bits.
  if (time <= MaxShowTime && snapped > MaxShowTime) snapped -= r;
  if (snapped > INT64_MAX) return INT64_MAX;
  if (snapped < INT64_MIN) return INT64_MIN;
  return int64_t(snapped);
}

// With updates disabled, or without a store, this only records the flag, and the end is computed
// when someone asks for it. With updates enabled, setting it recomputes immediately.
void TCustomCommand::SetRecalcNeeded(bool value) {
  if (tlsRecalcGuard) return;
  TGuardScope guard(tlsRecalcGuard);
  recalcNeeded_.store(value, std::memory_order_release);
  if (value && store_ && store_->UpdatesEnabled()) UpdateEndTime();
}

bool TCustomCommand::EnsureEndTime() {
  if (tlsRecalcGuard) return false;
  TGuardScope guard(tlsRecalcGuard);
  return UpdateEndTime();
}

// Needs the flag to be set, otherwise it reports false and leaves the end alone. The duration is
// limited first because the end is the sum of start and limited duration.
bool TCustomCommand::UpdateEndTime() {
  if (tlsEndTimeGuard || !recalcNeeded_.load(std::memory_order_acquire)) return false;
  TGuardScope guard(tlsEndTimeGuard);
  UpdateDuration();
  const int64_t end = startTime_.load(kRelaxed) + duration_.load(kRelaxed);
  endTime_.store(end, kRelaxed);
  // Cleared only once the end is stored: a reader that finds the flag clear reads the
  // new end, one that finds it set computes the same values itself.
  recalcNeeded_.store(false, std::memory_order_release);
  if (store_ && end > store_->lastEnd_.load(kRelaxed)) store_->lastEndChanged_.store(true, kRelaxed);
  return true;
}

// Called from within a recompute on the same thread, this skips the computation and returns the
// end stored last, which is what ends a chain of neighbours asking each other.
int64_t TCustomCommand::GetEndTime() {
  EnsureEndTime();
  return endTime_.load(kRelaxed);
}

// Derives the effective duration from the requested one, which stays untouched so that the command
// can grow back when room appears. With start 1000, requested 500 and the next command at 1300,
// the limit is 300: 300 is stored and the result is true. A requested 0, or a command outside a
// list, is taken over unlimited.
bool TCustomCommand::UpdateDuration() {
  TCommandStoreAccess access(store_, false);
  const int64_t requested = requestedDuration_.load(kRelaxed);
  // Computed aside and stored once, so a reader never sees a half-limited value.
  int64_t duration = requested;
  if (requested != 0 && commandList_) {
    const int64_t limit = GetDurationLimit();
    const int64_t start = startTime_.load(kRelaxed);
    // The end is snapped, not the length, so the command ends on the time grid even if its start
    // does not lie on it.
    duration = SnapToResolution(start + requested) - start;
    if (limit < duration) duration = limit;
    if (duration < 0) duration = 0;
  }
  const int64_t old = duration_.exchange(duration, kRelaxed);
  const bool limited = requested != 0 && commandList_ && duration != requested;
  // Also when the duration grows back to the requested one: the end must follow.
  if (limited || duration != old) SetRecalcNeeded(true);
  return limited;
}

int64_t TCustomCommand::GetDurationLimit() {
  TCommandStoreAccess access(store_, false);
  if (!access) return MaxShowTime;
  TCustomCommand* next = GetNeighbour(1);
  if (!next) return MaxShowTime;
  // A class may display an earlier start than the stored one. Such a neighbour is recomputed
  // first, since the limit below may be taken from that displayed start.
  if (next->GetStartTime() < next->StartTime()) {
    next->SetRecalcNeeded(true);
    next->UpdateEndTime();
  }
  const int64_t edge = Descriptor().LimitToNextCommandEnd() ? next->GetEndTime() : next->GetStartTime();
  // A next command that begins before this start leaves no room, giving 0 rather than a negative
  // limit.
  return std::max<int64_t>(0, edge - startTime_.load(kRelaxed));
}

// Keeps the clamped time as the requested start and its snapped form as the effective one. A time
// equal to either current value returns early and leaves both as they are.
void TCustomCommand::SetStartTime(int64_t time) {
  if (deleted_ || !store_) return;
  if (time == RequestedStart() || time == StartTime()) return;
  TCommandListmanager* store = store_;
  TCommandStoreAccess access(store, true);
  if (!access || deleted_) return;
  time = ClampShowTime(time);
  requestedStart_.store(time, kRelaxed);
  startTime_.store(SnapToResolution(time), kRelaxed);
  SetRecalcNeeded(true);
  if (commandList_ && store->UpdatesEnabled()) {
    TCustomCommand* previous = GetNeighbour(-1);
    TCustomCommand* next = GetNeighbour(1);
    // Equal starts also lead to a sort, because the order then depends on the duration and the
    // further keys of CompareCommands. If the command still lies strictly between its neighbours,
    // the list only needs to hear of the new start.
    if ((previous && previous->StartTime() >= StartTime()) || (next && StartTime() >= next->StartTime())) {
      commandList_->Sort();
      // The end was computed against the neighbour before the sort.
      SetRecalcNeeded(true);
    } else {
      commandList_->StartChanged(this);
    }
    // The room of the command before, at the old place and at the new one, changed with
    // this start (also when it was not limited before: it may overlap now).
    if (previous) previous->UpdateDuration();
    UpdatePreviousDuration();
  } else {
    // Sorted by the rebuild; until then readers must not trust the order.
    if (commandList_) commandList_->MarkNeedsSort();
    store->MarkListsChanged();
  }
  if (IsSelected()) store->MarkTracksChanged();
}

void TCustomCommand::SetDuration(int64_t duration) {
  if (deleted_ || !store_) return;
  if (duration == RequestedDuration()) return;
  TCommandStoreAccess access(store_, true);
  if (!access || deleted_) return;
  duration = ClampShowTime(duration);
  requestedDuration_.store(duration, kRelaxed);
  // The full length is stored first and cut back by UpdateDuration below, so any earlier limit
  // does not carry over into the new value.
  duration_.store(duration, kRelaxed);
  SetRecalcNeeded(true);
  UpdateDuration();
  // A command before that runs up to this one's end needs its room again.
  if (TCustomCommand* previous = GetNeighbour(-1); previous && store_->UpdatesEnabled() &&
                                                    previous->Descriptor().LimitToNextCommandEnd())
    previous->UpdateDuration();
  if (IsSelected()) store_->MarkTracksChanged();
}

// Clamps the four values but neither snaps nor limits them, and leaves the end time and the
// recompute flag as they were.
void TCustomCommand::SetTimesAsRead(int64_t requestedStart, int64_t startTime, int64_t requestedDuration,
                                    int64_t duration) {
  // The order of a list holding the command is stale until the rebuild.
  if (commandList_ && ClampShowTime(startTime) != StartTime()) commandList_->MarkNeedsSort();
  requestedStart_.store(ClampShowTime(requestedStart), kRelaxed);
  startTime_.store(ClampShowTime(startTime), kRelaxed);
  requestedDuration_.store(ClampShowTime(requestedDuration), kRelaxed);
  duration_.store(ClampShowTime(duration), kRelaxed);
}

bool TCustomCommand::CommitEffectiveTimes() {
  TCommandStoreAccess access(store_, true);
  // A command without a store has no access to take and may go on; only a store that refuses
  // access stops the change.
  if (store_ && !access) return false;
  const int64_t start = StartTime();
  const int64_t duration = Duration();
  const bool changed = RequestedStart() != start || RequestedDuration() != duration;
  requestedStart_.store(start, kRelaxed);
  requestedDuration_.store(duration, kRelaxed);
  return changed;
}

void TCustomCommand::UpdatePreviousDuration() {
  if (TCustomCommand* previous = GetNeighbour(-1)) previous->UpdateDuration();
}

void TCustomCommand::UpdateNextDuration() {
  if (TCustomCommand* next = GetNeighbour(1)) next->UpdateDuration();
}

// Cuts the caller's delta as well, so that others moved by the same delta keep their distance.
// Start 300 with delta -500 gives time 0 and turns the delta into -300.
int64_t TCustomCommand::ApplyStartDelta(int64_t& delta) {
  const int64_t start = StartTime();
  const int64_t result = start + delta;
  if (result < 0) {
    delta = -start;
    return 0;
  }
  return result;
}

int64_t TCustomCommand::ApplyDurationDelta(int64_t& delta) {
  const int64_t duration = Duration();
  const int64_t result = duration + delta;
  if (result < 0) {
    delta = -duration;
    return 0;
  }
  return result;
}

// Forwards the move is limited to the command's own length, backwards to the start of the previous
// command or to time 0. With start 1000 and the previous start at 400, a delta of -900 becomes
// -600.
int64_t TCustomCommand::ClampMoveDelta(int64_t delta) {
  if (delta > 0) return std::min(delta, Duration());
  const TCustomCommand* previous = GetNeighbour(-1);
  const int64_t lowest = previous ? previous->StartTime() - StartTime() : -StartTime();
  return std::max(delta, lowest);
}

void TCustomCommand::MoveStartBy(int64_t delta) { MoveToTime(RequestedStart() + delta); }

void TCustomCommand::ChangeDurationBy(int64_t delta) { ResizeDuration(RequestedDuration() + delta); }

void TCustomCommand::MoveStartKeepEnd(int64_t delta) {
  const int64_t oldStart = StartTime();
  const int64_t oldDuration = Duration();
  MoveToTime(oldStart + delta);
  // Uses the start actually reached, so snapping or clamping of the move does not shift the end.
  // Start 1000, duration 500 and delta 200 request 1500 - 1200 = 300; a start moved past the old
  // end gives a negative value, which SetDuration clamps to 0.
  SetDuration(oldStart + oldDuration - StartTime());
}

// Returns whether the effective start changed, not whether the request was accepted. A target that
// snaps to the current start does nothing while updates are enabled.
bool TCustomCommand::MoveToTime(int64_t time) {
  if (deleted_) return false;
  const int64_t before = StartTime();
  if (!store_ || !store_->UpdatesEnabled()) {
    SetStartTime(SnapToResolution(time));
    return StartTime() != before;
  }
  if (SnapToResolution(time) == before) return false;
  TCommandStoreAccess access(store_, true);
  if (!access || deleted_) return false;
  // Remembered before the move, because a sort inside SetStartTime may give the command other
  // neighbours.
  TCustomCommand* oldPrevious = GetNeighbour(-1);
  TCustomCommand* oldNext = GetNeighbour(1);
  const int32_t oldIndex = listIndex_;
  // Reported once at the old times and once at the new ones; a single call after the move would
  // leave the old picture standing.
  InvalidateArea();
  SetStartTime(time);
  InvalidateArea();
  if (!HasNoDuration()) {
    UpdateDuration();
    UpdatePreviousDuration();
    UpdateNextDuration();
    // A changed index means the order changed, so the command formerly before this one now has a
    // different follower and needs its limit recomputed.
    if (listIndex_ != oldIndex) {
      if (oldPrevious) {
        oldPrevious->UpdateDuration();
        oldPrevious->InvalidateArea();
      }
      if (oldNext) oldNext->InvalidateArea();
    }
  }
  return StartTime() != before;
}

// True means the class has durations and the request was passed on, even if the length stayed the
// same.
bool TCustomCommand::ResizeDuration(int64_t duration) {
  if (deleted_ || HasNoDuration()) return false;
  const bool repaint = store_ && store_->UpdatesEnabled();
  if (repaint) InvalidateArea();
  SetDuration(duration);
  if (repaint) InvalidateArea();
  return true;
}

// A candidate wins only when strictly nearer, so on a tie the earlier one stays. With time 100 and
// best distance 10, candidate 95 is returned and the distance drops to 5; a later candidate 105 is
// then ignored. The range includes both its ends.
int64_t TCustomCommand::PickNearerSnapTime(int64_t& bestDistance, int64_t time, int64_t candidate,
                                           int64_t currentBest, int64_t rangeStart, int64_t rangeEnd) {
  if (candidate < rangeStart || candidate > rangeEnd) return currentBest;
  const int64_t distance = candidate > time ? candidate - time : time - candidate;
  if (distance >= bestDistance) return currentBest;
  bestDistance = distance;
  return candidate;
}

int64_t TCustomCommand::GetSnapTime(int64_t& bestDistance, int64_t time, int64_t currentBest, int64_t rangeStart,
                                    int64_t rangeEnd) {
  int64_t best = PickNearerSnapTime(bestDistance, time, StartTime(), currentBest, rangeStart, rangeEnd);
  if (GetStartTime() != StartTime())
    best = PickNearerSnapTime(bestDistance, time, GetStartTime(), best, rangeStart, rangeEnd);
  // Without a duration the end would only repeat the start as a candidate.
  if (Duration() > 0) best = PickNearerSnapTime(bestDistance, time, GetEndTime(), best, rangeStart, rangeEnd);
  return best;
}

// ---------------------------------------------------------------------------------------
// Address and list

void TCustomCommand::SetAddressWrapped(int64_t address) {
  if (deleted_) return;
  // Addresses wrap within 0 to the class's maximum, computed in 64 bits so that adding 1 cannot
  // overflow. With a maximum of 511, 512 becomes 0; -1 becomes (-1 + 512) % 512 = 511, the added
  // range making up for the negative remainder of C++.
  const int64_t range = std::max<int64_t>(1, int64_t(GetMaxAddress()) + 1);
  const int32_t wrapped = int32_t(((address % range) + range) % range);
  if (wrapped == address_) return;
  if (!store_) {
    address_ = wrapped;
    return;
  }
  TCommandListmanager* store = store_;
  TCommandStoreAccess access(store, true);
  if (!access || deleted_) return;
  store->commandsChanged_.store(true);
  if (commandList_) {
    // Must happen before address_ changes, so the command leaves the old list while it still
    // carries that list's address.
    commandList_->Remove(this);
    commandList_ = nullptr;
  }
  address_ = wrapped;
  // With updates enabled the command enters its new list at once. Otherwise it stays without a
  // list for now, and GetNeighbour gives nullptr until it is placed.
  if (store->UpdatesEnabled())
    GetCommandList();
  else
    store->MarkListsChanged();
  if (IsSelected()) {
    store->selectionMarksChanged_.store(true);
    store->MarkTracksChanged();
  }
}

void TCustomCommand::SetAddress(int32_t address) { SetAddressWrapped(address); }

bool TCustomCommand::IsAddressAllowed(int32_t address) {
  return address >= GetMinAddress() && address <= GetMaxAddress();
}

// Reduces the delta so that the target stays between the class's minimum and maximum instead of
// wrapping. At address 510 with a maximum of 511, a delta of 5 becomes 1.
void TCustomCommand::ClampAddressDelta(int32_t& delta) {
  const int64_t target = std::clamp<int64_t>(int64_t(address_) + delta, GetMinAddress(), GetMaxAddress());
  delta = int32_t(target - address_);
}

// Despite its name this can change list membership: when class and address match it just returns
// the list, otherwise it takes exclusive access and moves the command. A deleted or storeless
// command is not placed anew.
TCommandList* TCustomCommand::GetCommandList() {
  const TCommandClassDescriptor* listClass = GetListClass();
  TCommandList* list = commandList_;
  if (list && list->ListClass() == listClass && list->Address() == address_) return list;
  if (!store_ || deleted_) return nullptr;
  TCommandStoreAccess access(store_, true);
  if (!access) return nullptr;
  // A list of another class or address must not keep the command.
  if (commandList_) commandList_->Remove(this);
  list = store_->GetCommandList(listClass, address_, true);
  commandList_ = list;
  if (list) list->Insert(this);
  return list;
}

namespace {
// Null until a painter is installed. DrawProgressIcon loads it once, so the test and the call use
// the same pointer.
std::atomic<TProgressIconPainter> gProgressIconPainter{nullptr};
}  // namespace

void SetProgressIconPainter(TProgressIconPainter painter) { gProgressIconPainter.store(painter); }

void TCustomCommand::DrawProgressIcon(int32_t, const TRect& rect, TTrackCanvas& canvas) {
  const TCommandsInProgressObject* progress = inProgress_;
  if (!progress || progress->Mode == 0) return;
  // A class without an icon class sets no restriction; where one is given, only commands
  // inheriting from it get the picture.
  if (const TCommandClassDescriptor* iconClass = Descriptor().GetProgressIconClass();
      iconClass && !Descriptor().InheritsFrom(iconClass))
    return;
  if (const TProgressIconPainter painter = gProgressIconPainter.load()) painter(progress->Mode, rect, canvas);
}

// Depends on listIndex_ matching the command's place in the list, so the answer is only as good as
// the last sort. A command outside any list has no neighbours.
TCustomCommand* TCustomCommand::GetNeighbour(int32_t offset) const {
  const TCommandList* list = commandList_;
  if (!list) return nullptr;
  return list->At(listIndex_ + offset);
}

void TCustomCommand::ChangeAddress(int32_t address) {
  if (deleted_ || address == address_) return;
  if (!store_ || !store_->UpdatesEnabled()) {
    SetAddress(address);
    return;
  }
  TCommandStoreAccess access(store_, true);
  if (!access || deleted_) return;
  // Taken before SetAddress, since afterwards GetNeighbour answers for the list of the new
  // address. The loop below uses them to give the commands left behind their room again and
  // repaint them.
  TCustomCommand* oldPrevious = GetNeighbour(-1);
  TCustomCommand* oldNext = GetNeighbour(1);
  InvalidateArea();
  SetAddress(address);
  InvalidateArea();
  UpdateDuration();
  UpdatePreviousDuration();
  UpdateNextDuration();
  for (TCustomCommand* old : {oldPrevious, oldNext}) {
    if (!old) continue;
    old->UpdateDuration();
    old->InvalidateArea();
  }
  // The focus follows the command: the track of its new address becomes the current one, if the
  // control finds it.
  if (store_->focusedCommand_.load() == this) {
    if (TBaseCustomMehrSpurControl* control = store_->GetMultiTrackControl()) {
      if (TBaseCustomSpurControl* track = control->FindTrack(GetSpurControlClass(), address_, false))
        control->SetCurrentTrack(track);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Identity and groups

void TCustomCommand::SetCommandGUID(int32_t guid) {
  if (!store_) {
    // A command without a store still reports its number to the active store, so that the
    // numbering there takes it into account.
    if (TCommandListmanager* active = GetActiveCommandStore()) active->RaiseNextGUID(guid);
    commandGUID_ = guid;
    return;
  }
  TCommandStoreAccess access(store_, true);
  if (!access) return;
  store_->RaiseNextGUID(guid);
  auto& index = store_->guidIndex_;
  if (commandGUID_ != 0 && commandGUID_ != guid) {
    const auto it = index.find(commandGUID_);
    // The entry is erased only if it belongs to this command, since the old number may meanwhile
    // be registered for another one.
    if (it != index.end() && it->second == this) index.erase(it);
  }
  const auto it = index.find(guid);
  // The number is taken by another command, which keeps it; this one gets a fresh number, so
  // CommandGUID may differ from the argument after the call.
  if (it != index.end() && it->second != this) guid = store_->NextCommandGUID(true);
  index[guid] = this;
  commandGUID_ = guid;
}

int32_t TCustomCommand::GetCommandGroupID(int32_t index) const {
  return index >= 0 && index < int32_t(groupIDs_.size()) ? groupIDs_[size_t(index)] : -1;
}

void TCustomCommand::AddCommandGroupID(int32_t groupID) {
  TCommandStoreAccess access(store_, true);
  if (store_ && !access) return;
  if (store_) store_->groupsChanged_.store(true);
  // A new group goes to the back and so becomes the innermost one. A group the command already has
  // keeps its place.
  if (std::find(groupIDs_.begin(), groupIDs_.end(), groupID) == groupIDs_.end()) groupIDs_.push_back(groupID);
}

void TCustomCommand::RemoveCommandGroupID(int32_t groupID) {
  TCommandStoreAccess access(store_, true);
  if (store_ && !access) return;
  if (store_) store_->groupsChanged_.store(true);
  if (groupIDs_.empty()) return;
  // The innermost group is tried first, which avoids searching and shifting the vector.
  if (groupIDs_.back() == groupID) {
    groupIDs_.pop_back();
    return;
  }
  const auto it = std::find(groupIDs_.begin(), groupIDs_.end(), groupID);
  if (it != groupIDs_.end()) groupIDs_.erase(it);
}

void TCustomCommand::ClearCommandGroupIDs() {
  TCommandStoreAccess access(store_, true);
  if (store_ && !access) return;
  if (store_) store_->groupsChanged_.store(true);
  groupIDs_.clear();
}

void TCustomCommand::SetSelected(bool selected) {
  // In a store the selection goes through the store, which has marks of its own to keep; setting
  // selected_ directly is only for a free-standing command.
  if (store_) {
    if (selected)
      store_->SelectCommand(this);
    else
      store_->DeselectCommand(this);
  } else {
    selected_.store(selected, kRelaxed);
  }
}

void TCustomCommand::SetComment(const std::string& comment) {
  TCommandStoreAccess access(store_, true);
  if (store_ && !access) return;
  comment_ = comment;
}

// ---------------------------------------------------------------------------------------
// Values, repaint, scaler

void TCustomCommand::TakeOverValuesAtLocator() {
  if (!store_) return;
  TCommandStoreAccess access(store_, true);
  if (!access) return;
  TCommandList* list = GetCommandList();
  if (!list) return;
  // The duration is kept, and the base AssignFrom then copies nothing; subclasses override it to
  // take over their own values.
  if (TCustomCommand* active = list->GetCommandAtTime(store_->Host().GetEnginePosition())) AssignFrom(active, false);
}

void TCustomCommand::AssignFrom(TCustomCommand* source, bool withDuration) {
  // Without a source the duration falls back to one second.
  if (withDuration) SetDuration(source ? source->Duration() : ShowTimePerSecond);
}

// The number is the place in the list, not the GUID, so it changes with sorting. Index 3 at
// address 12 appends " #3 @12" to the name, the short form just " #3".
std::string TCustomCommand::GetCaption(bool shortForm) {
  std::string caption = GetCommandName() + " #" + std::to_string(listIndex_);
  if (!shortForm) caption += " @" + std::to_string(address_);
  return caption;
}

void TCustomCommand::InvalidateArea() {
  if (deleted_ || !store_ || !store_->UpdatesEnabled()) return;
  store_->NotifyCommandArea(GetListClass(), address_, GetStartTime(), GetEndTime());
}

void TCustomCommand::InvalidateTrack() {
  if (!store_) return;
  TBaseCustomMehrSpurControl* control = store_->GetMultiTrackControl();
  if (!control) return;
  TCustomCommand* next = GetNeighbour(1);
  // Reaches to the end of the next command, so a change of this one also repaints its follower.
  const int64_t end = next ? next->GetEndTime() : GetEndTime();
  control->InvalidateTrackTime(GetSpurControlClass(), address_, GetStartTime(), end);
}

void TCustomCommand::Changed() {
  // Leaves out notifications raised during a recompute on this thread, which would otherwise start
  // the update again from inside itself.
  if (!store_ || !store_->UpdatesEnabled() || tlsRecalcGuard) return;
  UpdateDuration();
  EnsureEndTime();
  InvalidateArea();
}

void TCustomCommand::FillScalerNeighbours(TScalerNeighbours& neighbours) {
  neighbours.PrevNeighbour = GetNeighbour(-1);
  neighbours.NextNeighbour = GetNeighbour(1);
  neighbours.PrevEnd = neighbours.PrevNeighbour ? neighbours.PrevNeighbour->GetEndTime() : 0;
  neighbours.NextStart = neighbours.NextNeighbour ? neighbours.NextNeighbour->GetStartTime() : INT64_MAX;
}

void TCustomCommand::GetScalerEdges(bool& scaleStart, bool& scaleEnd) const {
  scaleStart = true;
  scaleEnd = true;
  if (!inProgress_) return;
  // Mode 2 moves the start and keeps the end, so the end must not scale; mode 3 is the reverse. In
  // any other mode both edges scale.
  if (inProgress_->Mode == 2) scaleEnd = false;
  if (inProgress_->Mode == 3) scaleStart = false;
}

// ---------------------------------------------------------------------------------------
// Unit-level helpers

int32_t GetCommandTypeID(const TCommandClassDescriptor* commandClass) {
  return commandClass ? commandClass->GetCommandTypeID() : -1;
}

int32_t CompareCommands(const TCustomCommand& a, const TCustomCommand& b) {
  auto sign = [](int64_t x, int64_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int32_t r = sign(a.StartTime(), b.StartTime())) return r;
  if (int32_t r = sign(a.Duration(), b.Duration())) return r;
  // The previous position keeps commands of equal times in their order when a list is sorted
  // again. CompareSameTime is reached only when the positions are equal too, such as two commands
  // not yet placed, both at -1.
  if (int32_t r = sign(a.ListIndex(), b.ListIndex())) return r;
  const int32_t r = a.CompareSameTime(b);
  // A class may return any positive or negative number; it is reduced to -1 or 1 here.
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

void LogCommandListManager(const std::string& text) { WriteLogLine(text, true, "MOX Commandlist manager"); }

namespace {

// Protects only the name held in memory; the settings and the file system are used outside the
// lock.
std::mutex gClipboardLock;
std::string gClipboardFileName;

constexpr const char* kClipboardSection = "Global Settings";
constexpr const char* kClipboardKey = "MP_ClipboardPath";

}  // namespace

std::string GetClipboardFileName() {
  std::lock_guard<std::mutex> lock(gClipboardLock);
  return gClipboardFileName;
}

void SetClipboardFileName(const std::string& fileName) {
  namespace fs = std::filesystem;
  const std::string def = (ConfigurationPath / "MP_Clipboard.MOX_Macro").string();
  std::string name = fileName.empty() ? ReadGlobalString(kClipboardSection, kClipboardKey, def) : fileName;
  std::error_code ec;
  // The error_code overload below reports a failed look-up as false instead of throwing. A bare
  // file name has no folder part and therefore also ends at the default.
  const fs::path folder = fs::path(name).parent_path();
  if (name.empty() || folder.empty() || !fs::is_directory(folder, ec)) name = def;
  // The name finally chosen is written back, so a stored path whose folder has gone is replaced by
  // the default.
  WriteGlobalString(kClipboardSection, kClipboardKey, name);
  std::lock_guard<std::mutex> lock(gClipboardLock);
  gClipboardFileName = name;
}

// Empties only the name in memory. The stored setting remains, and SetClipboardFileName with an
// empty name reads it again.
void ClearClipboardFileName() {
  std::lock_guard<std::mutex> lock(gClipboardLock);
  gClipboardFileName.clear();
}
