/*
 * Keeps the store's indexes of its commands: sets and keyed buckets that are filled by appending
 * and tidied later, and the time-sorted lists found by list class and then by address. A bucket is
 * found by binary search over the key text or by a position cached in the command, which holds
 * once RenumberBuckets has run after filling. MarkListsChanged makes RebuildIfNeeded call Rebuild,
 * which walks the store's chain of commands, frees the deleted ones and places the rest in new
 * lists. Since reads of an untidied set sort it, NormalizeBuckets belongs before readers under
 * shared access.
 */
#include "project/CommandSets.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <functional>

#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"

namespace {

// Upper-case, at least digits wide, as printf's "%0*X" writes it. By hand: the rebuild
// keys every command, and the formatted print costs more than the rest of the key.
std::string Hex(uint64_t value, int digits) {
  // Counts the digits the value needs, so nothing is cut off: 0x1A at 3 digits gives 01A, 0x12345
  // gives 12345. The digits are then written from the right over a text of zeros, which leaves the
  // padding in place.
  int width = 1;
  for (uint64_t rest = value >> 4; rest; rest >>= 4) ++width;
  std::string text(size_t(std::max(width, digits)), '0');
  for (size_t i = text.size(); value; value >>= 4) text[--i] = "0123456789ABCDEF"[value & 15];
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TSingleCommandList

void TSingleCommandList::Add(TCustomCommand* command) {
  // Duplicates are accepted here and go at the next Normalize, so filling costs one append per
  // command.
  if (!command) return;
  items_.push_back(command);
  needsNormalize_ = true;
}

namespace {

// Sorted by identity. The store fills its sets walking its commands, which lie in memory
// mostly in the order they were made (newest first): the few long runs that leaves are
// merged instead of sorting everything again. Many short runs are sorted as they come.
void SortByIdentity(std::vector<TCustomCommand*>& items) {
  constexpr size_t kMaxRuns = 64;
  // std::less orders unrelated pointers consistently, which a plain < does not promise.
  const std::less<TCustomCommand*> less;
  const auto at = [&items](size_t i) { return items.begin() + std::ptrdiff_t(i); };
  const size_t n = items.size();
  // Run k reaches from bounds[k] to bounds[k + 1]. Addresses 9 7 5 6 8 give a falling run,
  // reversed to 5 7 9, and a rising run 6 8, so bounds is 0, 3, 5 and a single merge finishes the
  // work.
  std::vector<size_t> bounds{0};
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    // Equal neighbours continue a rising run but end a falling one.
    if (j < n && less(items[j], items[i])) {
      while (j < n && less(items[j], items[j - 1])) ++j;
      std::reverse(at(i), at(j));
    } else {
      while (j < n && !less(items[j], items[j - 1])) ++j;
    }
    bounds.push_back(j);
    i = j;
    // bounds has one entry more than there are runs, so the 65th run leads to the full sort. The
    // runs reversed so far do no harm, as the sort takes the items in whatever order.
    if (bounds.size() > kMaxRuns + 1) {
      std::sort(items.begin(), items.end(), less);
      return;
    }
  }
  // Each round merges neighbouring runs in pairs until two bounds, that is one run, are left. An
  // empty input has the single bound 0 and skips the loop.
  while (bounds.size() > 2) {
    std::vector<size_t> merged{0};
    size_t k = 0;
    for (; k + 2 < bounds.size(); k += 2) {
      std::inplace_merge(at(bounds[k]), at(bounds[k + 1]), at(bounds[k + 2]), less);
      merged.push_back(bounds[k + 2]);
    }
    // A last run without a partner goes into the next round as it is: 5 runs become 3, then 2,
    // then 1.
    if (k + 1 < bounds.size()) merged.push_back(bounds.back());
    bounds.swap(merged);
  }
}

}  // namespace

void TSingleCommandList::Normalize() {
  if (!needsNormalize_) return;
  SortByIdentity(items_);
  // std::unique drops equal neighbours only, so the sort has to come first.
  items_.erase(std::unique(items_.begin(), items_.end()), items_.end());
  needsNormalize_ = false;
}

// Positions follow the addresses, so an index holds only until the set is changed: a command added
// later may sort in before it.
TCustomCommand* TSingleCommandList::GetItem(int32_t index) {
  Normalize();
  return index >= 0 && index < int32_t(items_.size()) ? items_[size_t(index)] : nullptr;
}

int32_t TSingleCommandList::Count() {
  Normalize();
  return int32_t(items_.size());
}

void TSingleCommandList::Clear() {
  items_.clear();
  needsNormalize_ = false;
}

// Takes out repeated entries too, as a set not yet normalised may hold the command more than once.
// The others keep their order, so needsNormalize_ stays correct.
bool TSingleCommandList::Remove(TCustomCommand* command) {
  const auto end = std::remove(items_.begin(), items_.end(), command);
  if (end == items_.end()) return false;
  items_.erase(end, items_.end());
  return true;
}

// ---------------------------------------------------------------------------------------
// TCustomSortedCommandList

TCustomSortedCommandList::TCustomSortedCommandList(int32_t slotIndex) : slotIndex_(slotIndex) {}

TCustomSortedCommandList::~TCustomSortedCommandList() { Clear(); }

// With leading zeros to a fixed width, the text order of the keys equals the numeric order of the
// addresses.
std::string TCustomSortedCommandList::GetKey(const TCustomCommand& command) const {
  return Hex(uint64_t(reinterpret_cast<uintptr_t>(&command)), 16);
}

bool TCustomSortedCommandList::FindKey(const std::string& key, int32_t& index) const {
  const auto it = std::lower_bound(buckets_.begin(), buckets_.end(), key,
                                   [](const TBucket& b, const std::string& k) { return b.Key < k; });
  index = int32_t(it - buckets_.begin());
  return it != buckets_.end() && it->Key == key;
}

bool TCustomSortedCommandList::Add(TCustomCommand* command) {
  if (!command) return false;
  const std::string key = GetKey(*command);
  int32_t index;
  // Filling adds runs of one key; the last bucket is tried before the search.
  if (!buckets_.empty() && buckets_.back().Key == key) {
    index = int32_t(buckets_.size()) - 1;
  } else if (!FindKey(key, index)) {
    buckets_.insert(buckets_.begin() + index, TBucket{key, std::make_unique<TSingleCommandList>()});
    // An insertion moves the later buckets up by one, so the positions cached in their commands
    // are out of date until RenumberBuckets.
    indexesStale_ = true;
  }
  if (slotIndex_ == 0) command->SetSortedListSlot(0, index);
  buckets_[size_t(index)].Commands->Add(command);
  return true;
}

bool TCustomSortedCommandList::AddKey(const std::string& key) {
  int32_t index;
  if (FindKey(key, index)) return false;
  buckets_.insert(buckets_.begin() + index, TBucket{key, std::make_unique<TSingleCommandList>()});
  indexesStale_ = true;
  return true;
}

// Asks whether a bucket exists for the command's key, not whether the command is in it. A bucket
// made by AddKey and still empty answers true as well.
bool TCustomSortedCommandList::Contains(const TCustomCommand* command) const {
  int32_t index;
  return command && FindKey(GetKey(*command), index);
}

bool TCustomSortedCommandList::FindCachedBucket(const TCustomCommand* command, int32_t& index) const {
  // Stale positions are renumbered by the owner after filling, never by a reader.
  if (indexesStale_ || slotIndex_ != 0 || !command) return false;
  const int32_t cached = command->SortedListSlot(0);
  // The key is compared too, because a command's group or track can change after its slot was
  // written. On a mismatch FindFirst falls back to the binary search.
  if (cached < 0 || cached >= BucketCount() || buckets_[size_t(cached)].Key != GetKey(*command)) return false;
  index = cached;
  return true;
}

// The command serves to supply the key; the search starts at the first command of that bucket,
// which may be a different one. An empty bucket gives False.
bool TCustomSortedCommandList::FindFirst(TCustomCommand* command, TSortedCommandListSearchStruct& search) {
  search = TSortedCommandListSearchStruct{};
  if (!command) return false;
  search.Key = GetKey(*command);
  int32_t index;
  if (!FindCachedBucket(command, index) && !FindKey(search.Key, index)) return false;
  search.BucketIndex = index;
  search.Command = buckets_[size_t(index)].Commands->GetItem(0);
  return search.Command != nullptr;
}

bool TCustomSortedCommandList::FindNext(TSortedCommandListSearchStruct& search) {
  // Buckets inserted or deleted since the last call shift the positions. The key check then ends
  // the search instead of letting it run on in another bucket.
  if (!search.Command || search.BucketIndex < 0 || search.BucketIndex >= BucketCount() ||
      buckets_[size_t(search.BucketIndex)].Key != search.Key) {
    search.Command = nullptr;
    return false;
  }
  ++search.Position;
  search.Command = buckets_[size_t(search.BucketIndex)].Commands->GetItem(search.Position);
  return search.Command != nullptr;
}

void TCustomSortedCommandList::RenumberBuckets() {
  if (!indexesStale_) return;
  if (slotIndex_ == 0) {
    for (size_t i = 0; i < buckets_.size(); ++i) {
      TSingleCommandList& bucket = *buckets_[i].Commands;
      // Count normalises the bucket, so this loop can reorder the sets as well as write the slots,
      // one more reason for exclusive access.
      for (int32_t j = 0, n = bucket.Count(); j < n; ++j) bucket.GetItem(j)->SetSortedListSlot(0, int32_t(i));
    }
  }
  indexesStale_ = false;
}

void TCustomSortedCommandList::NormalizeBuckets() {
  for (TBucket& bucket : buckets_) bucket.Commands->Normalize();
}

TSingleCommandList* TCustomSortedCommandList::GetBucket(int32_t index) const {
  return index >= 0 && index < BucketCount() ? buckets_[size_t(index)].Commands.get() : nullptr;
}

const std::string& TCustomSortedCommandList::GetBucketKey(int32_t index) const {
  static const std::string none;
  return index >= 0 && index < BucketCount() ? buckets_[size_t(index)].Key : none;
}

// The later buckets move down by one, hence the stale mark. The commands of the deleted bucket
// live on.
bool TCustomSortedCommandList::DeleteBucket(int32_t index) {
  if (index < 0 || index >= BucketCount()) return false;
  buckets_.erase(buckets_.begin() + index);
  indexesStale_ = true;
  return true;
}

// Looks in the bucket of the command's present key, so it has to run before the group or track
// changes. A bucket emptied this way stays, and the positions of the others remain valid.
bool TCustomSortedCommandList::Remove(TCustomCommand* command) {
  int32_t index;
  if (!command || !FindKey(GetKey(*command), index)) return false;
  return buckets_[size_t(index)].Commands->Remove(command);
}

void TCustomSortedCommandList::Clear() {
  buckets_.clear();
  indexesStale_ = false;
}

// The unsigned cast turns -1 into FFFFFFFF and sorts negative IDs behind the others.
std::string TGroupedCommandList::GroupKey(int32_t groupID) { return Hex(uint32_t(groupID), 8); }

std::string TGroupedCommandList::GetKey(const TCustomCommand& command) const {
  return GroupKey(command.GetInnermostGroupID());
}

// No separator is needed: the first part has a fixed width, so two tracks cannot share a key even
// when an address takes more than 3 digits.
std::string TSpurClassAddressCommandList::GetKey(const TCustomCommand& command) const {
  return Hex(uint64_t(reinterpret_cast<uintptr_t>(command.GetSpurControlClass())), 16) +
         Hex(uint32_t(command.Address()), 3);
}

// ---------------------------------------------------------------------------------------
// TCommandListKeeper

TCommandListKeeper::TCommandListKeeper(const TCommandClassDescriptor* listClass, TKeeperOfCommandListKeeper* owner,
                                       TCommandListmanager* store)
    : listClass_(listClass), owner_(owner), store_(store) {}

TCommandListKeeper::~TCommandListKeeper() { FreeLists(); }

void TCommandListKeeper::FreeLists() { lists_.clear(); }

bool TCommandListKeeper::FindList(int32_t address, int32_t& index) const {
  const int32_t n = ListCount();
  // Works while the addresses run 0, 1, 2 without a gap. With lists for 0, 1 and 5, address 5 is
  // not below the count of 3 and goes to the search.
  if (address >= 0 && address < n && lists_[size_t(address)]->Address() == address) {
    index = address;
    return true;
  }
  int32_t lo = 0, hi = n - 1;
  bool found = false;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int32_t a = lists_[size_t(mid)]->Address();
    if (a < address) {
      lo = mid + 1;
    } else {
      // The search goes on to the left after a match, so lo comes to rest on the match itself. For
      // a missing address it rests on the insertion point: 3 among 0, 1, 5 gives index 2.
      if (a == address) found = true;
      hi = mid - 1;
    }
  }
  index = lo;
  return found;
}

TCommandList* TCommandListKeeper::GetListAt(int32_t index) const {
  return index >= 0 && index < ListCount() ? lists_[size_t(index)].get() : nullptr;
}

TCommandList* TCommandListKeeper::GetList(int32_t address, bool create) {
  int32_t index;
  if (FindList(address, index)) return lists_[size_t(index)].get();
  if (!create) return nullptr;
  // Inserting where the search stopped keeps the address order that FindList depends on. The lists
  // are held by pointer, so those already handed out stay valid when the vector moves its entries.
  lists_.insert(lists_.begin() + index, std::make_unique<TCommandList>(store_, listClass_, address, this));
  return lists_[size_t(index)].get();
}

// ---------------------------------------------------------------------------------------
// TKeeperOfCommandListKeeper

TKeeperOfCommandListKeeper::TKeeperOfCommandListKeeper(TCommandListmanager* store) : store_(store) {}

TKeeperOfCommandListKeeper::~TKeeperOfCommandListKeeper() { keepers_.clear(); }

bool TKeeperOfCommandListKeeper::FindKeeper(const TCommandClassDescriptor* listClass, int32_t& index) const {
  const auto it = std::lower_bound(
      keepers_.begin(), keepers_.end(), listClass,
      [](const std::unique_ptr<TCommandListKeeper>& k, const TCommandClassDescriptor* c) {
        return std::less<const TCommandClassDescriptor*>()(k->ListClass(), c);
      });
  index = int32_t(it - keepers_.begin());
  return it != keepers_.end() && (*it)->ListClass() == listClass;
}

TCommandListKeeper* TKeeperOfCommandListKeeper::GetKeeper(int32_t index) const {
  return index >= 0 && index < KeeperCount() ? keepers_[size_t(index)].get() : nullptr;
}

// Takes no access of its own: the caller holds it, exclusively when create is set, as Rebuild does
// during its walk.
TCommandList* TKeeperOfCommandListKeeper::GetCommandListUnlocked(const TCommandClassDescriptor* listClass,
                                                               int32_t address, bool create) {
  int32_t index;
  if (!FindKeeper(listClass, index)) {
    if (!create) return nullptr;
    keepers_.insert(keepers_.begin() + index, std::make_unique<TCommandListKeeper>(listClass, this, store_));
  }
  return keepers_[size_t(index)]->GetList(address, create);
}

TCommandList* TKeeperOfCommandListKeeper::GetCommandList(const TCommandClassDescriptor* listClass, int32_t address,
                                                         bool create) {
  if (!listClass) return nullptr;
  {
    // An existing list is found under shared access alone. The block ends before exclusive access
    // is requested, so this call does not wait for its own shared hold.
    TCommandStoreAccess access(store_, false);
    if (!access) return nullptr;
    if (TCommandList* list = GetCommandListUnlocked(listClass, address, false)) return list;
    if (!create) return nullptr;
  }
  // Making a list changes what readers search, so it waits for them to leave.
  TCommandStoreAccess access(store_, true);
  if (!access) return nullptr;
  // Searches again, since another thread may have made the list between the two accesses.
  return GetCommandListUnlocked(listClass, address, true);
}

TCommandList* TKeeperOfCommandListKeeper::FirstCommandList(TCommandListIterator& iterator) {
  iterator = TCommandListIterator{};
  return NextCommandList(iterator);
}

// Access is held per step and not between steps, so the iterator keeps positions instead of
// pointers. Changes to the lists between two calls shift what those positions name. Keepers
// without lists are passed over.
TCommandList* TKeeperOfCommandListKeeper::NextCommandList(TCommandListIterator& iterator) {
  TCommandStoreAccess access(store_, false);
  if (!access) return nullptr;
  while (iterator.KeeperPosition >= 0 && iterator.KeeperPosition < KeeperCount()) {
    TCommandListKeeper* keeper = keepers_[size_t(iterator.KeeperPosition)].get();
    if (iterator.ListPosition < keeper->ListCount()) return keeper->GetListAt(iterator.ListPosition++);
    ++iterator.KeeperPosition;
    iterator.ListPosition = 0;
  }
  return nullptr;
}

void TKeeperOfCommandListKeeper::FreeDeletedCommands() {
  bool freed = false;
  store_->bulkFreeing_ = true;
  for (TCustomCommand* command = store_->firstCommand_; command;) {
    // Read before the delete, which frees the link along with the command.
    TCustomCommand* next = command->next_;
    if (command->deleted_) {
      try {
        delete command;
      } catch (...) {
        // One faulty command must not stop the rebuild.
      }
      freed = true;
    }
    command = next;
  }
  store_->bulkFreeing_ = false;
  if (freed) store_->ForgetFreedCommands();
}

void TKeeperOfCommandListKeeper::ClearAll() {
  TCommandStoreAccess access(store_, true);
  if (!access) return;
  // The commands let go of their lists first, so none still points to a list when the keepers are
  // cleared.
  for (TCustomCommand* command = store_->firstCommand_; command; command = command->next_)
    command->commandList_ = nullptr;
  FreeDeletedCommands();
  keepers_.clear();
}

void TKeeperOfCommandListKeeper::Rebuild() {
  TCommandStoreAccess access(store_, true);
  // A call arriving while a rebuild runs returns at once; it would otherwise swap away the
  // half-filled keepers.
  if (!access || rebuilding_) return;
  rebuilding_ = true;
  store_->BeginOrEndUpdate(false);
  // exchange reads and clears the request in one step, so one request leads to one reset.
  if (store_->resetRequested_.exchange(false)) store_->Host().ResetAllDevices(true);
  // One walk over the commands, which lie spread over memory: each leaves its old list, a
  // deleted one is freed, any other joins its new list. The old lists live until the walk
  // is done, as the commands not yet reached still name them.
  std::vector<std::unique_ptr<TCommandListKeeper>> previousKeepers;
  previousKeepers.swap(keepers_);
  keepers_.reserve(previousKeepers.size());
  listsChanged_.store(false);

  // Every command is appended to its list and each list sorted once: inserting one by
  // one would move every later entry each time.
  TCommandList* last = nullptr;
  bool freed = false;
  int32_t count = 0;  // the commands that stay: the store's count needs no walk of its own
  for (TCustomCommand* command = store_->firstCommand_; command;) {
    TCustomCommand* next = command->next_;
    command->commandList_ = nullptr;
    if (!command->deleted_) ++count;
    if (command->deleted_) {
      store_->bulkFreeing_ = true;
      try {
        delete command;
      } catch (...) {
        // One faulty command must not stop the rebuild.
      }
      store_->bulkFreeing_ = false;
      freed = true;
    } else if (command->store_ != store_) {
      // Such a command stays in the chain and in the count but joins no list.
      LogCommandListManager("Commandlistmanager error: Command in List with ParentCommandlistManager=nil");
    } else {
      const TCommandClassDescriptor* listClass = command->GetListClass();
      // Trying the previous command's list first saves the search through keepers and addresses
      // for a run of commands with the same class and address.
      TCommandList* list = last && last->ListClass() == listClass && last->Address() == command->address_
                               ? last
                               : GetCommandListUnlocked(listClass, command->address_, true);
      command->commandList_ = list;
      list->items_.push_back(command);
      list->Track(command);
      last = list;
    }
    command = next;
  }
  if (freed) store_->ForgetFreedCommands();
  // By now each command of the chain names a new list or none, so the old lists can go.
  previousKeepers.clear();
  store_->commandCountCache_.store(count);
  store_->countChanged_.store(false);
  for (auto& keeper : keepers_) {
    for (int32_t i = 0; i < keeper->ListCount(); ++i) {
      TCommandList* list = keeper->GetListAt(i);
      // Sorting waits until the walk is over, as a list could still grow before that.
      list->SortUnlocked();
      // In list order: each command's neighbour is the one handled next.
      const std::vector<TCustomCommand*>& items = list->items_;
      constexpr size_t ahead = TCommandList::kPrefetchAhead;
      for (size_t k = 0; k < items.size(); ++k) {
        // Requests the fields of a later command early, so they can be loaded by the time the loop
        // gets there; the test keeps the index inside the list.
        if (k + ahead < items.size()) items[k + ahead]->PrefetchListFields();
        TCustomCommand* command = items[k];
        command->SetRecalcNeeded(true);
        command->UpdateDuration();
        command->EnsureEndTime();
      }
    }
  }
  store_->BeginOrEndUpdate(true);
  // Cleared a second time, so that a mark set during the rebuild does not set off another one.
  listsChanged_.store(false);
  rebuilding_ = false;
}

// After True, list pointers obtained earlier must be looked up again, because Rebuild replaces the
// lists.
bool TKeeperOfCommandListKeeper::RebuildIfNeeded() {
  const bool needed = ListsChanged();
  if (needed) Rebuild();
  return needed;
}
