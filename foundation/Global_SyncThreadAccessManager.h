#pragma once
// The show-wide, re-entrant access lock of the show's data. Every thread that reads or
// edits commands enters it plainly; a thread may also take it exclusively, which waits
// until every other registered thread is outside and keeps them out.
//
// Upgrading is not atomic. A thread already inside that asks for exclusive access gives up
// its slot while it waits for the gate (holding it would deadlock against an exclusive
// holder waiting for that slot), so another thread's exclusive section may run between the
// shared read and the edit that follows it. Whatever was read before the upgrade may have
// changed or been freed by then: a caller that edits inside a read looks its commands up
// again after the exclusive entry rather than keeping pointers across it.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "foundation/KEL_Exceptions.h"
#include "foundation/KEL_Locks.h"

// A thread keeps its slot while it lives; the slot of an ended thread that was outside goes
// to the next new thread, so threads that come and go (media players, exports, connections)
// never use up the table.

// Count errors of the manager (a leave without an entry).
class ESyncThreadAccessManager : public EKELException {
 public:
  using EKELException::EKELException;
};

class TSyncThreadAccessManager {
 public:
  static constexpr int32_t kMaxThreads = 64;
  using TNotifyEvent = std::function<void(TSyncThreadAccessManager& sender)>;

  // Registers the creating thread.
  TSyncThreadAccessManager();
  ~TSyncThreadAccessManager();
  TSyncThreadAccessManager(const TSyncThreadAccessManager&) = delete;
  TSyncThreadAccessManager& operator=(const TSyncThreadAccessManager&) = delete;

  // Enters (Enter true) or leaves the lock for the calling thread. ThreadIndex caches the
  // thread's slot (any start value; the call corrects it). OnExclusive is called after an
  // exclusive attempt and at the exclusive leave. False on time-out, and for a thread that
  // finds all slots taken.
  bool SyncAccess(bool enter, int32_t& threadIndex, bool exclusive, const TNotifyEvent& onExclusive,
                  uint32_t timeoutMs);
  // Gives the calling thread its slot and passes one exclusive round without time-out.
  void RegisterCurrentThread(int32_t& threadIndex);
  void RegisterCurrentThread();

  // Set while an exclusive entry holds the lock; read without a lock (the renderer's frame wait).
  bool ExclusiveActive() const { return exclusiveActive_.load(std::memory_order_acquire); }
  int32_t ThreadCount() const { return threadCount_.load(std::memory_order_acquire); }

 private:
  struct alignas(64) TSlot {
    std::atomic<int32_t> ThreadId{0};
    TKELTimedOwnerLock ThreadMutex;  // held while the thread is inside
    // The fields below belong to the slot's thread.
    int32_t CallCount = 0;
    int32_t ExclusiveAtDepth = -1;
    int32_t ExclusiveMutexCount = -1;
    bool InCall = false;
  };

  int32_t FindOrAddSlot(int32_t threadId, int32_t cachedIndex);
  // Called as a thread that had a slot ends: the slot is free for a later thread.
  void FreeSlot(int32_t index, int32_t threadId);
  friend struct TThreadSlots;
  void Enter(TSlot& slot, bool exclusive, const TNotifyEvent& onExclusive, uint32_t timeoutMs, bool& result);
  void Leave(TSlot& slot, const TNotifyEvent& onExclusive, bool& result);
  void ReleaseSlots(int32_t count);

  std::atomic<bool> exclusiveActive_{false};
  TCriticalSectionWithSection controlLock_;
  std::mutex registrationLock_;
  TKELTimedOwnerLock gate_;
  std::atomic<int32_t> threadCount_{0};
  std::array<TSlot, kMaxThreads> slots_;
};

// The program's one manager; exists in the first instance between the unit's start and end.
extern std::unique_ptr<TSyncThreadAccessManager> SyncThreadAccessManager;

void InitUnit_Global_SyncThreadAccessManager();
void FinalizeUnit_Global_SyncThreadAccessManager();
