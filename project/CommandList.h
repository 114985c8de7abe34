#pragma once
// The commands of one list class at one address, sorted by time: what every output asks
// for the command due at the show time. Playback asks at steadily rising times, so the
// list remembers its last answer with the times it holds for: a time inside them is
// answered from the list object alone, without touching the start copies. Outside them
// the last answer and its two successors are tried before searching.
//
// The list has no lock of its own: every operation enters the store's show-wide access,
// shared for reads, exclusive for changes. Readers change nothing but the remembered
// answer: the index is an atomic, and the answer with its times sits behind a sequence
// word a reader takes with a compare-exchange (one that finds it taken simply does not
// remember). Readers never sort: a list whose order is stale is scanned.
#include <atomic>
#include <cstdint>
#include <vector>

class TCustomCommand;
class TCommandListmanager;
class TCommandListKeeper;
class TCommandClassDescriptor;

// Aligned to a cache line: what a remembered answer needs lies in the first one.
class alignas(64) TCommandList {
 public:
  static constexpr int32_t kInitialCapacity = 500;
  // How far ahead loops over every entry ask for the memory of the commands: the entries
  // of a list lie far apart in memory, and the upkeep would otherwise wait for each.
  static constexpr size_t kPrefetchAhead = 8;

  TCommandList(TCommandListmanager* store, const TCommandClassDescriptor* listClass, int32_t address,
               TCommandListKeeper* keeper);
  ~TCommandList() = default;  // the commands belong to the store
  TCommandList(const TCommandList&) = delete;
  TCommandList& operator=(const TCommandList&) = delete;

  TCommandListmanager* Store() const { return store_; }
  TCommandListKeeper* Keeper() const { return keeper_; }
  const TCommandClassDescriptor* ListClass() const { return listClass_; }
  int32_t Address() const { return address_; }

  // nullptr outside 0 .. Count - 1, or when the access could not be taken.
  TCustomCommand* GetItem(int32_t index);
  int32_t Count();
  // The same for callers that hold the store's access already.
  TCustomCommand* At(int32_t index) const {
    return index >= 0 && index < int32_t(items_.size()) ? items_[size_t(index)] : nullptr;
  }
  int32_t Size() const { return int32_t(items_.size()); }

  // Places the command before every command of equal start; a command already in the
  // list stays where it is. Returns the position.
  int32_t Insert(TCustomCommand* command);
  // Returns the position the command had, -1 when it was not in the list.
  int32_t Remove(TCustomCommand* command);
  void Sort();
  // True when the command is in the list (index is its position); False with the
  // insertion position in index.
  bool Find(TCustomCommand* command, int32_t& index);

  // The index of the last command whose GetStartTime is at or before time, -1 when none.
  // Deleted commands that still wait for the rebuild are never the answer.
  int32_t IndexOfTime(int64_t time);
  TCustomCommand* GetCommandAtTime(int64_t time);
  // The first command that ends at or after time, the last index when all end before it,
  // def for an empty list.
  int32_t IndexOfFirstEndAtOrAfter(int32_t def, int64_t time);
  void Clear();  // the commands are not freed

  // Set when a start changed in place while the updates are suspended: the order is stale
  // until the rebuild sorts the list, and every search scans instead (readers never sort).
  bool NeedsSort() const { return needsSort_.load(std::memory_order_relaxed); }
  void MarkNeedsSort() {
    needsSort_.store(true, std::memory_order_relaxed);
    windowSeq_.fetch_or(kWindowStale, std::memory_order_relaxed);
  }

  bool HasSelected() const { return hasSelected_.load(std::memory_order_relaxed); }
  void SetHasSelected(bool value) { hasSelected_.store(value, std::memory_order_relaxed); }
  // The last answer remembered (with concurrent readers, one of the latest).
  int32_t LastIndex() const { return lastIndex_.load(std::memory_order_relaxed); }
  // How many binary searches IndexOfTime ran (for tests of the remembered answer).
  int64_t SearchCount() const { return searches_.load(std::memory_order_relaxed); }

 private:
  friend class TKeeperOfCommandListKeeper;
  friend class TCustomCommand;

  // Every 64th start, so that a search touches the commands' memory at most at the end.
  static constexpr size_t kCoarseStep = 64;
  // The sequence word of the remembered window: odd while a reader writes it; the stale
  // bit keeps it shut while the order is stale.
  static constexpr uint32_t kWindowBusy = 1;
  static constexpr uint32_t kWindowStale = 0x80000000u;

  // The start the search compares: the copy, unless a class reports earlier starts.
  int64_t StartAt(int32_t index) const;
  int32_t SearchStart(int64_t time) const;
  int32_t ScanStart(int64_t time) const;
  // ListIndex and the start copies from position from on.
  void Renumber(size_t from);
  void SortUnlocked();
  void MarkChanged();
  // A command's start changed in place, its order still right (exclusive access).
  void StartChanged(const TCustomCommand* command);
  void Track(const TCustomCommand* command);
  // The remembered window: True with its answer when time lies inside it.
  bool WindowAnswer(int64_t time, int32_t& answer) const;
  void RememberWindow(int32_t searched, int32_t answer);
  // Any change to the entries, their starts or their deleted marks (exclusive access).
  void ForgetWindow();

  // The first cache line: what an answer from the remembered window reads.
  TCommandListmanager* store_;
  const TCommandClassDescriptor* listClass_;
  std::vector<TCustomCommand*> items_;
  std::atomic<uint32_t> windowSeq_{0};
  std::atomic<int32_t> windowAnswer_{-1};
  std::atomic<int64_t> windowFrom_{INT64_MAX};  // first time of the window
  std::atomic<int64_t> windowTo_{INT64_MIN};    // first time after it

  TCommandListKeeper* keeper_;
  int32_t address_;
  // Written only under exclusive access: the effective start of each entry and every
  // 64th of them, so that readers search contiguous memory.
  std::vector<int64_t> starts_;
  std::vector<int64_t> coarse_;
  bool earlierStarts_ = false;  // some command's class reports earlier starts
  int32_t deletedCount_ = 0;    // deleted commands waiting for the rebuild
  std::atomic<bool> needsSort_{false};
  std::atomic<bool> hasSelected_{false};
  std::atomic<int32_t> lastIndex_{0};
  std::atomic<int64_t> searches_{0};
};
