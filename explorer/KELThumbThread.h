#pragma once
// The explorer list's thumbnail thread: files queued by the list as their items are first
// drawn are refreshed in the thumbnail cache one at a time, at most ten a wake, and each
// finished item is handed its cache entry. The thread never touches a window: it asks the
// list to repaint an item, which posts the repaint.
//
// Threads: Add, Remove, Clear, Count and RequestIfDue may be called from any thread; the
// records are written by the thread only under the queue lock (LockQueue), after checking
// that the node still sits at its index and still owns the record. Readers of a record on
// the user-interface thread take LockQueue too.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class TCachedFileInfosWithThumb;
class TCachedFileInfosWithThumbsManager;

inline constexpr int kThumbFilesPerWake = 10;
inline constexpr uint32_t kThumbRecheckMs = 5000;
inline constexpr uint32_t kThumbIdleWaitMs = 1000;

// What the list keeps for each of its items.
struct TThumbnailData {
  uint8_t ThumbReady = 0;    // the cache entry was handed to the node
  uint8_t Processed = 0;     // the thread finished the node
  uint8_t Requested = 0;     // a thumbnail was asked for
  uint8_t ForceRefresh = 0;  // the thread refreshes with force
  const void* Node = nullptr;
  uint32_t NodeIndex = 0;
  TCachedFileInfosWithThumb* Entry = nullptr;
  uint32_t NextCheck = 0;    // master tick after which the source is checked again
  void Reset(const void* node, uint32_t index) { *this = TThumbnailData{0, 0, 0, 0, node, index, nullptr, 0}; }
};

// The list the thread works for; called by the thread under the queue lock.
class IThumbNodeList {
 public:
  virtual ~IThumbNodeList() = default;
  virtual const void* NodeAt(uint32_t index) = 0;  // the root's child at index, or null
  virtual TThumbnailData* RecordOf(const void* node) = 0;
  virtual void InvalidateNode(const void* node) = 0;  // must not block
  // Called by the thread on each pass outside the queue lock: looks at the watched folders.
  virtual void PollFolderChanges() {}
};

class TKELThumbThread {
 public:
  // With run false no thread is started: ProcessQueue does one wake's work.
  TKELThumbThread(IThumbNodeList& list, TCachedFileInfosWithThumbsManager* cache, bool run = true);
  // Clears the queue and waits for the thread to end.
  ~TKELThumbThread();
  TKELThumbThread(const TKELThumbThread&) = delete;
  TKELThumbThread& operator=(const TKELThumbThread&) = delete;

  // Queues fileName with its record unless queued already; wakes the thread in any case.
  bool Add(const std::string& fileName, TThumbnailData* record);
  // Queues the file again with force: its record is no longer processed.
  bool AddForced(const std::string& fileName, TThumbnailData* record);
  bool Remove(const std::string& fileName);
  bool Clear();  // true when the queue held anything
  int Count();
  // The item's first drawing, or a finished item whose check is due and whose source
  // changed: marks the record requested, sets its next check and queues the file.
  bool RequestIfDue(const std::string& fileName, TThumbnailData& record, uint32_t nowTick);

  // One wake: at most kThumbFilesPerWake files, in the order they were queued. Does
  // nothing before the program started or once it closes.
  int ProcessQueue();
  std::unique_lock<std::mutex> LockQueue() { return std::unique_lock<std::mutex>(lock_); }

 private:
  struct TQueued {
    std::string FileName;
    TThumbnailData* Record;
  };
  bool RecordStillOwned(const TThumbnailData* record, const void* node, uint32_t index);
  void Execute();
  static bool SameName(const std::string& a, const std::string& b);

  IThumbNodeList& list_;
  TCachedFileInfosWithThumbsManager* cache_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool event_ = false;
  bool terminated_ = false;
  bool stopping_ = false;  // the list is being destroyed: nothing more is queued
  std::deque<TQueued> queue_;
  std::thread thread_;
};
