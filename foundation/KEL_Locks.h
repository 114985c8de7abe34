#pragma once
// The program's own lock classes below the show-wide access manager: a timed lock owned
// by a thread id, the many-readers/one-writer section of the media objects, and the
// critical section the managers create their locks from.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

// Wait without a time limit.
inline constexpr uint32_t INFINITE = 0xFFFFFFFF;

// The kernel's id of the calling thread (the id the log and the lock owners show).
int32_t GetCurrentThreadID();

// A re-entrant lock with timed waits. The owner is a thread id, so a lock taken by one
// thread on behalf of another slot (the exclusive holder of the show-wide lock) is
// still the taker's to give back. Unlocked it costs one atomic exchange each way.
class TKELTimedOwnerLock {
 public:
  // Takes the lock for the calling thread; re-entrant. 0 only tries, INFINITE waits
  // without limit. False on time-out.
  bool Lock(uint32_t timeoutMs);
  // Gives back one level; false (and no change) when the caller does not hold it.
  bool Unlock();
  bool IsHeldByCurrentThread() const;

 private:
  bool TryTake(int32_t me);
  bool WaitAndTake(int32_t me, uint32_t timeoutMs);

  std::atomic<int32_t> owner_{0};
  uint32_t depth_ = 0;  // only the owner touches it
  std::atomic<uint32_t> waiters_{0};
  std::mutex waitLock_;
  std::condition_variable freed_;
};

// Many readers or one writer, re-entrant: a reader may read again, a writer may write
// again and read. New readers wait while a writer holds the section.
class TKELMultiReadSingleWriteAccessSection {
 public:
  bool BeginRead(uint32_t timeoutMs);
  void EndRead();
  // Waits for the writer gate, then for every other reader to leave, within TimeoutMs
  // counted on the master tick; false (nothing held) on time-out.
  bool BeginWrite(uint32_t timeoutMs);
  void EndWrite();

 private:
  struct TReaderRecord {
    int32_t Count;
    int32_t ThreadId;
  };
  bool OnlyReader(int32_t threadId) const;  // under listLock_

  std::mutex listLock_;
  std::condition_variable readerLeft_;
  TKELTimedOwnerLock writerMutex_;
  std::vector<TReaderRecord> readers_;
};

// The critical section of the managers: re-entrant for the same thread. lock() and
// unlock() let std::lock_guard and std::scoped_lock take it.
class TCriticalSectionWithSection {
 public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  bool TryEnter() { return mutex_.try_lock(); }
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};
