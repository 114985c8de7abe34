#pragma once
// The small containers the store indexes its commands with: a set of commands, commands
// bucketed by a text key (by innermost group, by track), and the keepers of the
// time-sorted lists: one keeper per list class, one list per address.
//
// None of them locks: they are used under the store's access. The sets and buckets defer
// their tidying to the next read; the store tidies them under exclusive access when it
// fills them, so a reader under shared access finds nothing left to tidy.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TCustomCommand;
class TCommandList;
class TCommandListmanager;
class TCommandClassDescriptor;

// Commands without duplicates, in the order of their identities (which carries no meaning).
class TSingleCommandList {
 public:
  void Add(TCustomCommand* command);
  TCustomCommand* GetItem(int32_t index);  // nullptr out of range
  int32_t Count();
  void Clear();
  // Drops one command (a command freed outside a rebuild).
  bool Remove(TCustomCommand* command);
  // Sorts by identity and drops duplicates; reads do it when an add left it undone.
  void Normalize();
  bool NeedsNormalize() const { return needsNormalize_; }

 private:
  std::vector<TCustomCommand*> items_;
  bool needsNormalize_ = false;
};

// The cursor of FindFirst and FindNext.
struct TSortedCommandListSearchStruct {
  TCustomCommand* Command = nullptr;  // nullptr when exhausted
  std::string Key;
  int32_t BucketIndex = -1;
  int32_t Position = 0;
};

// Commands bucketed by a text key; the key text orders the buckets.
class TCustomSortedCommandList {
 public:
  // slotIndex 0: every command caches its bucket position in its first sorted-list slot.
  explicit TCustomSortedCommandList(int32_t slotIndex = -1);
  virtual ~TCustomSortedCommandList();
  TCustomSortedCommandList(const TCustomSortedCommandList&) = delete;
  TCustomSortedCommandList& operator=(const TCustomSortedCommandList&) = delete;

  // The base class keys by identity (16 hexadecimal digits).
  virtual std::string GetKey(const TCustomCommand& command) const;

  bool Add(TCustomCommand* command);
  bool AddKey(const std::string& key);  // False when the key exists
  bool Contains(const TCustomCommand* command) const;
  bool FindFirst(TCustomCommand* command, TSortedCommandListSearchStruct& search);
  bool FindNext(TSortedCommandListSearchStruct& search);
  // The bucket by the command's cached position, when that is still valid.
  bool FindCachedBucket(const TCustomCommand* command, int32_t& index) const;
  // Gives every command its bucket's position; done after filling, under exclusive access.
  void RenumberBuckets();
  // Normalises every bucket (after filling, under exclusive access).
  void NormalizeBuckets();
  TSingleCommandList* GetBucket(int32_t index) const;
  const std::string& GetBucketKey(int32_t index) const;
  int32_t BucketCount() const { return int32_t(buckets_.size()); }
  bool DeleteBucket(int32_t index);
  bool Remove(TCustomCommand* command);  // from its bucket
  void Clear();  // the commands are not freed

 private:
  struct TBucket {
    std::string Key;
    std::unique_ptr<TSingleCommandList> Commands;
  };
  // Binary search: True with the bucket's index, else False with the insertion index.
  bool FindKey(const std::string& key, int32_t& index) const;

  std::vector<TBucket> buckets_;
  bool indexesStale_ = false;
  int32_t slotIndex_;
};

// Bucketed by the innermost group ID as 8 hexadecimal digits ("FFFFFFFF" without group).
class TGroupedCommandList : public TCustomSortedCommandList {
 public:
  using TCustomSortedCommandList::TCustomSortedCommandList;
  std::string GetKey(const TCustomCommand& command) const override;
  static std::string GroupKey(int32_t groupID);
};

// Bucketed by track: the track class's identity (16 hexadecimal digits) and the address
// (3 hexadecimal digits).
class TSpurClassAddressCommandList : public TCustomSortedCommandList {
 public:
  using TCustomSortedCommandList::TCustomSortedCommandList;
  std::string GetKey(const TCustomCommand& command) const override;
};

class TKeeperOfCommandListKeeper;

// The lists of one list class, sorted by address. The caller holds the store's access.
class TCommandListKeeper {
 public:
  TCommandListKeeper(const TCommandClassDescriptor* listClass, TKeeperOfCommandListKeeper* owner,
                     TCommandListmanager* store);
  ~TCommandListKeeper();
  TCommandListKeeper(const TCommandListKeeper&) = delete;
  TCommandListKeeper& operator=(const TCommandListKeeper&) = delete;

  const TCommandClassDescriptor* ListClass() const { return listClass_; }
  TKeeperOfCommandListKeeper* Owner() const { return owner_; }
  // A direct hit for dense addresses (the list at position address), else a binary search;
  // False with the insertion position.
  bool FindList(int32_t address, int32_t& index) const;
  TCommandList* GetListAt(int32_t index) const;
  int32_t ListCount() const { return int32_t(lists_.size()); }
  // With create, a missing list is made (the caller holds exclusive access).
  TCommandList* GetList(int32_t address, bool create);
  void FreeLists();

 private:
  const TCommandClassDescriptor* listClass_;
  TKeeperOfCommandListKeeper* owner_;
  TCommandListmanager* store_;
  std::vector<std::unique_ptr<TCommandList>> lists_;
};

// Where FirstCommandList and NextCommandList are.
struct TCommandListIterator {
  int32_t KeeperPosition = 0;
  int32_t ListPosition = 0;
};

// Every keeper of one store, sorted by the identity of their list class. Owns every
// time-sorted list; rebuilds them all from the store's list of all commands and frees the
// deleted commands.
class TKeeperOfCommandListKeeper {
 public:
  explicit TKeeperOfCommandListKeeper(TCommandListmanager* store);
  ~TKeeperOfCommandListKeeper();
  TKeeperOfCommandListKeeper(const TKeeperOfCommandListKeeper&) = delete;
  TKeeperOfCommandListKeeper& operator=(const TKeeperOfCommandListKeeper&) = delete;

  bool FindKeeper(const TCommandClassDescriptor* listClass, int32_t& index) const;
  int32_t KeeperCount() const { return int32_t(keepers_.size()); }
  TCommandListKeeper* GetKeeper(int32_t index) const;
  // Creating takes exclusive access; a plain look-up shared.
  TCommandList* GetCommandList(const TCommandClassDescriptor* listClass, int32_t address, bool create);
  // Every list: keepers by class identity, lists by address; nullptr after the last.
  TCommandList* FirstCommandList(TCommandListIterator& iterator);
  TCommandList* NextCommandList(TCommandListIterator& iterator);
  // Every command loses its list, the deleted ones are freed, every keeper goes.
  void ClearAll();
  // Re-places every command: deleted ones are freed, each other one goes into the list of
  // its list class and address, every list is sorted and every duration recomputed.
  void Rebuild();
  bool RebuildIfNeeded();

  bool ListsChanged() const { return listsChanged_.load(std::memory_order_relaxed); }
  void MarkListsChanged() { listsChanged_.store(true, std::memory_order_relaxed); }

 private:
  TCommandList* GetCommandListUnlocked(const TCommandClassDescriptor* listClass, int32_t address, bool create);
  void FreeDeletedCommands();

  TCommandListmanager* store_;
  std::vector<std::unique_ptr<TCommandListKeeper>> keepers_;
  std::atomic<bool> listsChanged_{false};
  bool rebuilding_ = false;
};
