#include "project/CommandList.h"

#include <algorithm>

#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"

TCommandList::TCommandList(TCommandListmanager* store, const TCommandClassDescriptor* listClass, int32_t address,
                           TCommandListKeeper* keeper)
    : store_(store), listClass_(listClass), keeper_(keeper), address_(address) {
  items_.reserve(kInitialCapacity);
}

TCustomCommand* TCommandList::GetItem(int32_t index) {
  TCommandStoreAccess access(store_, false);
  return access ? At(index) : nullptr;
}

int32_t TCommandList::Count() {
  TCommandStoreAccess access(store_, false);
  return access ? Size() : 0;
}

void TCommandList::Renumber(size_t from) {
  const size_t n = items_.size();
  starts_.resize(n);
  for (size_t i = from; i < n; ++i) {
    items_[i]->listIndex_ = int32_t(i);
    starts_[i] = items_[i]->StartTime();
  }
  coarse_.resize((n + kCoarseStep - 1) / kCoarseStep);
  for (size_t b = from / kCoarseStep; b < coarse_.size(); ++b) coarse_[b] = starts_[b * kCoarseStep];
  ForgetWindow();
}

void TCommandList::ForgetWindow() {
  // No reader is inside: the window is closed in place, the stale bit follows the order.
  const uint32_t seq = (windowSeq_.load(std::memory_order_relaxed) & ~(kWindowStale | kWindowBusy)) + 2;
  windowFrom_.store(INT64_MAX, std::memory_order_relaxed);
  windowTo_.store(INT64_MIN, std::memory_order_relaxed);
  windowAnswer_.store(-1, std::memory_order_relaxed);
  windowSeq_.store((seq & ~kWindowStale) | (NeedsSort() ? kWindowStale : 0), std::memory_order_relaxed);
}

bool TCommandList::WindowAnswer(int64_t time, int32_t& answer) const {
  const uint32_t seq = windowSeq_.load(std::memory_order_acquire);
  if (seq & (kWindowBusy | kWindowStale)) return false;
  const int64_t from = windowFrom_.load(std::memory_order_relaxed);
  const int64_t to = windowTo_.load(std::memory_order_relaxed);
  answer = windowAnswer_.load(std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_acquire);
  return windowSeq_.load(std::memory_order_relaxed) == seq && from <= time && time < to;
}

void TCommandList::RememberWindow(int32_t searched, int32_t answer) {
  // searched: the last entry starting at or before the time, before deleted ones were
  // passed over; the answer holds until the next entry's start.
  const int32_t n = Size();
  const int64_t from = searched >= 0 ? starts_[size_t(searched)] : INT64_MIN;
  const int64_t to = searched + 1 < n ? starts_[size_t(searched) + 1] : INT64_MAX;
  uint32_t seq = windowSeq_.load(std::memory_order_relaxed);
  if (seq & (kWindowBusy | kWindowStale)) return;
  if (windowFrom_.load(std::memory_order_relaxed) == from && windowTo_.load(std::memory_order_relaxed) == to) return;
  if (!windowSeq_.compare_exchange_strong(seq, seq + 1, std::memory_order_relaxed)) return;
  std::atomic_thread_fence(std::memory_order_release);
  windowFrom_.store(from, std::memory_order_relaxed);
  windowTo_.store(to, std::memory_order_relaxed);
  windowAnswer_.store(answer, std::memory_order_relaxed);
  // An add, not a store: a stale mark set meanwhile stays.
  windowSeq_.fetch_add(1, std::memory_order_release);
}

void TCommandList::Track(const TCustomCommand* command) {
  if (command->Descriptor().ReportsEarlierStart()) earlierStarts_ = true;
}

void TCommandList::StartChanged(const TCustomCommand* command) {
  const int32_t i = command->listIndex_;
  if (i < 0 || i >= Size() || items_[size_t(i)] != command) return;
  starts_[size_t(i)] = command->StartTime();
  if (size_t(i) % kCoarseStep == 0) coarse_[size_t(i) / kCoarseStep] = starts_[size_t(i)];
  ForgetWindow();
}

int64_t TCommandList::StartAt(int32_t index) const {
  return earlierStarts_ ? items_[size_t(index)]->GetStartTime() : starts_[size_t(index)];
}

void TCommandList::MarkChanged() {
  if (store_) store_->MarkListsChanged();
}

bool TCommandList::Find(TCustomCommand* command, int32_t& index) {
  index = 0;
  if (!command) return false;
  TCommandStoreAccess access(store_, false);
  if (!access) return false;
  const int32_t n = Size();
  const int32_t cached = command->listIndex_;
  if (cached >= 0 && cached < n && items_[size_t(cached)] == command) {
    index = cached;
    return true;
  }
  if (NeedsSort()) {
    // No order to search by: found by scanning, or appended.
    const auto it = std::find(items_.begin(), items_.end(), command);
    index = int32_t(it - items_.begin());
    return it != items_.end();
  }
  // The first position whose command starts at or after the command's start.
  const int64_t start = command->StartTime();
  int32_t lo = 0, hi = n - 1;
  bool sameStart = false;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int64_t s = starts_[size_t(mid)];
    if (s < start) {
      lo = mid + 1;
    } else {
      if (s == start) sameStart = true;
      hi = mid - 1;
    }
  }
  index = lo;
  if (!sameStart) return false;
  for (int32_t i = lo; i < n && starts_[size_t(i)] == start; ++i) {
    if (items_[size_t(i)] == command) {
      index = i;
      return true;
    }
  }
  for (int32_t i = lo - 1; i >= 0 && starts_[size_t(i)] == start; --i) {
    if (items_[size_t(i)] == command) {
      index = i;
      return true;
    }
  }
  return false;
}

int32_t TCommandList::Insert(TCustomCommand* command) {
  if (!command) return -1;
  TCommandStoreAccess access(store_, true);
  if (!access) return -1;
  int32_t index;
  if (!Find(command, index)) {
    items_.insert(items_.begin() + index, command);
    Renumber(size_t(index));
    Track(command);
    if (command->IsDeleted()) ++deletedCount_;
    MarkChanged();
  }
  command->commandList_ = this;
  return index;
}

int32_t TCommandList::Remove(TCustomCommand* command) {
  if (!command) return -1;
  TCommandStoreAccess access(store_, true);
  if (!access) return -1;
  int32_t index;
  if (!Find(command, index)) return -1;
  items_.erase(items_.begin() + index);
  Renumber(size_t(index));
  if (command->IsDeleted()) --deletedCount_;
  if (command->commandList_ == this) command->commandList_ = nullptr;
  MarkChanged();
  return index;
}

int32_t TCommandList::ScanStart(int64_t time) const {
  // The latest start at or before time; of equal ones the last. Deleted ones do not count.
  int32_t best = -1;
  int64_t bestStart = INT64_MIN;
  for (int32_t i = 0; i < Size(); ++i) {
    const TCustomCommand* command = items_[size_t(i)];
    if (command->IsDeleted()) continue;
    const int64_t start = command->GetStartTime();
    if (start <= time && start >= bestStart) {
      best = i;
      bestStart = start;
    }
  }
  return best;
}

void TCommandList::SortUnlocked() {
  needsSort_.store(false, std::memory_order_relaxed);
  // Stable, and the previous position is a sort key: equal commands keep their order.
  // The rebuild fills the lists walking the store's commands, newest first, so a list
  // comes either in order or exactly reversed; one pass tells, and only a mixed one is
  // sorted.
  bool ascending = true, descending = true;
  for (size_t i = 1; i < items_.size() && (ascending || descending); ++i) {
    if (i + kPrefetchAhead < items_.size()) items_[i + kPrefetchAhead]->PrefetchListFields();
    const int32_t order = CompareCommands(*items_[i - 1], *items_[i]);
    if (order > 0) ascending = false;
    if (order <= 0) descending = false;
  }
  if (descending)
    std::reverse(items_.begin(), items_.end());  // strictly: no equal pair changes places
  else if (!ascending)
    std::stable_sort(items_.begin(), items_.end(),
                     [](const TCustomCommand* a, const TCustomCommand* b) { return CompareCommands(*a, *b) < 0; });
  Renumber(0);
}

void TCommandList::Sort() {
  TCommandStoreAccess access(store_, true);
  if (!access) return;
  SortUnlocked();
}

void TCommandList::Clear() {
  TCommandStoreAccess access(store_, true);
  if (!access) return;
  items_.clear();
  starts_.clear();
  coarse_.clear();
  earlierStarts_ = false;
  deletedCount_ = 0;
  needsSort_.store(false, std::memory_order_relaxed);
  ForgetWindow();
}

int32_t TCommandList::SearchStart(int64_t time) const {
  // The caller made sure the first command starts at or before time.
  if (!earlierStarts_) {
    // The last block that starts at or before time holds the answer; of equal starts the
    // last one.
    const size_t blocks = size_t(std::upper_bound(coarse_.begin(), coarse_.end(), time) - coarse_.begin());
    const size_t begin = (blocks - 1) * kCoarseStep;
    const size_t end = std::min(begin + kCoarseStep, starts_.size());
    return int32_t(std::upper_bound(starts_.begin() + long(begin), starts_.begin() + long(end), time) -
                   starts_.begin()) - 1;
  }
  int32_t lo = 0, hi = Size() - 1, mid = hi / 2, d;
  do {
    if (items_[size_t(mid)]->GetStartTime() <= time)
      lo = mid;
    else
      hi = mid;
    d = hi - lo;
    mid = hi - d / 2;
  } while (d >= 2);
  return items_[size_t(hi)]->GetStartTime() <= time ? hi : lo;
}

int32_t TCommandList::IndexOfTime(int64_t time) {
  TCommandStoreAccess access(store_, false);
  if (!access) return -1;
  // The window's answer is the last index stored with it: no store, so a steady reader
  // writes nothing.
  int32_t remembered;
  if (WindowAnswer(time, remembered)) return remembered;
  if (NeedsSort()) {
    const int32_t result = ScanStart(time);
    lastIndex_.store(result, std::memory_order_relaxed);
    return result;
  }
  const int32_t n = Size();
  if (n == 0 || StartAt(0) > time) {
    lastIndex_.store(-1, std::memory_order_relaxed);
    if (!earlierStarts_) RememberWindow(-1, -1);
    return -1;
  }
  int32_t result = -1;
  const int32_t c = lastIndex_.load(std::memory_order_relaxed);
  if (c >= 0 && c < n && StartAt(c) <= time && (deletedCount_ == 0 || !items_[size_t(c)]->IsDeleted())) {
    if (c == n - 1 || StartAt(c + 1) > time)
      result = c;
    else if (c + 1 == n - 1 || StartAt(c + 2) > time)
      result = c + 1;
  }
  if (result < 0) {
    searches_.fetch_add(1, std::memory_order_relaxed);
    result = SearchStart(time);
  }
  const int32_t searched = result;
  // A deleted command waits in the list for the rebuild; the one before it is due.
  if (deletedCount_ > 0)
    while (result >= 0 && items_[size_t(result)]->IsDeleted()) --result;
  lastIndex_.store(result, std::memory_order_relaxed);
  // The display starts of some classes are not the copies: no window for them.
  if (!earlierStarts_) RememberWindow(searched, result);
  return result;
}

TCustomCommand* TCommandList::GetCommandAtTime(int64_t time) {
  TCommandStoreAccess access(store_, false);
  if (!access) return nullptr;
  const int32_t index = IndexOfTime(time);
  TCustomCommand* command = At(index);
  return command && command->GetStartTime() <= time ? command : nullptr;
}

int32_t TCommandList::IndexOfFirstEndAtOrAfter(int32_t def, int64_t time) {
  TCommandStoreAccess access(store_, false);
  if (!access) return def;
  const int32_t n = Size();
  if (n == 0) return def;
  if (NeedsSort()) {
    for (int32_t i = 0; i < n; ++i)
      if (items_[size_t(i)]->GetEndTime() >= time) return i;
    return n - 1;
  }
  int32_t lo = 0, hi = n - 1, mid = (hi - lo) / 2;
  while (lo < hi) {
    if (items_[size_t(mid)]->GetEndTime() < time)
      lo = mid + 1;
    else
      hi = mid;
    mid = lo + (hi - lo) / 2;
  }
  return mid;
}
