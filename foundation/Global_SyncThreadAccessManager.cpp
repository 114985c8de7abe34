#include "foundation/Global_SyncThreadAccessManager.h"

#include <chrono>
#include <exception>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "foundation/Global_StartupManager.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"

std::unique_ptr<TSyncThreadAccessManager> SyncThreadAccessManager;

namespace {

// The manager a thread of no slot was last refused by: the log says so once per thread.
thread_local const TSyncThreadAccessManager* tlsRefusalLogged = nullptr;

void ShowFatalError(int32_t threadId, const std::string& what) {
  WriteLogLine("SyncThreadAccessManager: " + what + " (thread-ID: " + std::to_string(threadId) + ")", true, "");
  TMOXDialogWithTimeOut::MessageBoxWithTimeOut(
      "MOX CommandlistManager exception in thread-ID: " + std::to_string(threadId) +
          "\r\n - Please restart software -",
      "Fatal program error", 20000, MB_OK);
}

// The managers alive: a thread that ends frees its slots only in those. Never destroyed, as
// threads may end after the program's statics are gone.
std::mutex& LiveLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::unordered_set<const TSyncThreadAccessManager*>& LiveManagers() {
  static auto* managers = new std::unordered_set<const TSyncThreadAccessManager*>;
  return *managers;
}

}  // namespace

// The slots the calling thread holds; given back when the thread ends.
struct TThreadSlots {
  struct TEntry {
    TSyncThreadAccessManager* manager;
    int32_t index;
  };
  std::vector<TEntry> entries;
  ~TThreadSlots();
};

namespace {
thread_local TThreadSlots tlsSlots;
// Set as the thread's slot list goes: the main thread's goes before the program's statics,
// and a static destroyed later may still enter; its slot is then simply not given back.
thread_local bool tlsSlotsEnded = false;
}  // namespace

TThreadSlots::~TThreadSlots() {
  tlsSlotsEnded = true;
  {
    const int32_t threadId = GetCurrentThreadID();
    std::lock_guard<std::mutex> lock(LiveLock());
    for (const TEntry& e : entries)
      if (LiveManagers().count(e.manager)) e.manager->FreeSlot(e.index, threadId);
  }
}

TSyncThreadAccessManager::TSyncThreadAccessManager() {
  {
    std::lock_guard<std::mutex> lock(LiveLock());
    LiveManagers().insert(this);
  }
  RegisterCurrentThread();
}

TSyncThreadAccessManager::~TSyncThreadAccessManager() {
  std::lock_guard<std::mutex> lock(LiveLock());
  LiveManagers().erase(this);
}

void TSyncThreadAccessManager::FreeSlot(int32_t index, int32_t threadId) {
  std::lock_guard<std::mutex> lock(registrationLock_);
  TSlot& slot = slots_[index];
  if (slot.ThreadId.load(std::memory_order_relaxed) != threadId) return;
  // A thread that ended inside keeps its slot: its mutex stays held, as the show's lock
  // must stay closed to exclusive entries rather than open under a half-done read.
  if (slot.CallCount != 0 || slot.ExclusiveAtDepth >= 0 || slot.InCall) return;
  slot.ThreadId.store(0, std::memory_order_relaxed);
}

int32_t TSyncThreadAccessManager::FindOrAddSlot(int32_t threadId, int32_t cachedIndex) {
  // A slot changes hands only under the registration lock, and a live thread's id is in one
  // slot at most, so the scan for its own id needs no lock.
  const int32_t count = threadCount_.load(std::memory_order_acquire);
  if (cachedIndex >= 0 && cachedIndex < count &&
      slots_[cachedIndex].ThreadId.load(std::memory_order_relaxed) == threadId)
    return cachedIndex;
  for (int32_t i = 0; i < count; ++i)
    if (slots_[i].ThreadId.load(std::memory_order_relaxed) == threadId) return i;

  std::lock_guard<std::mutex> lock(registrationLock_);
  // The slot of an ended thread first (its mutex is free, or held by an exclusive entry
  // that counted it), else the next one.
  int32_t index = 0;
  const int32_t used = threadCount_.load(std::memory_order_relaxed);
  while (index < used && slots_[index].ThreadId.load(std::memory_order_relaxed) != 0) ++index;
  if (index >= kMaxThreads) return -1;
  TSlot& slot = slots_[index];
  slot.CallCount = 0;
  slot.ExclusiveAtDepth = -1;
  slot.ExclusiveMutexCount = -1;
  slot.InCall = false;
  slot.ThreadId.store(threadId, std::memory_order_relaxed);
  if (index == used) threadCount_.store(index + 1, std::memory_order_release);
  if (!tlsSlotsEnded) tlsSlots.entries.push_back({this, index});
  return index;
}

bool TSyncThreadAccessManager::SyncAccess(bool enter, int32_t& threadIndex, bool exclusive,
                                          const TNotifyEvent& onExclusive, uint32_t timeoutMs) {
  const int32_t threadId = GetCurrentThreadID();
  const int32_t index = FindOrAddSlot(threadId, threadIndex);
  if (index < 0) {
    if (tlsRefusalLogged != this) {
      tlsRefusalLogged = this;
      WriteLogLine("SyncThreadAccessManager: all " + std::to_string(kMaxThreads) +
                       " thread slots are in use; thread-ID " + std::to_string(threadId) +
                       " is refused access to the show data",
                   true, "");
    }
    return false;
  }
  TSlot& slot = slots_[index];
  // Called again from its own OnExclusive: the outer call is still under way.
  if (slot.InCall) return true;

  slot.InCall = true;
  bool result = false;
  bool failed = false;
  std::string what;
  try {
    if (enter)
      Enter(slot, exclusive, onExclusive, timeoutMs, result);
    else
      Leave(slot, onExclusive, result);
  } catch (const std::exception& e) {
    failed = true;
    what = e.what();
  } catch (...) {
    failed = true;
    what = "unknown exception";
  }
  slot.InCall = false;
  threadIndex = index;
  if (failed) ShowFatalError(threadId, what);
  return result;
}

void TSyncThreadAccessManager::ReleaseSlots(int32_t count) {
  for (int32_t i = 0; i < count; ++i) slots_[i].ThreadMutex.Unlock();
}

void TSyncThreadAccessManager::Enter(TSlot& slot, bool exclusive, const TNotifyEvent& onExclusive,
                                     uint32_t timeoutMs, bool& result) {
  if ((slot.CallCount > 0 && !exclusive) || slot.ExclusiveAtDepth >= 0) {
    ++slot.CallCount;
    result = true;
    return;
  }

  if (exclusive) {
    slot.ExclusiveAtDepth = slot.CallCount;
    const bool inside = slot.CallCount > 0;
    // An exclusive holder that already has the gate may be waiting for this slot; keeping
    // it while waiting for the gate would deadlock both. The thread is blocked here and
    // touches no data until it has its slot back.
    if (inside) slot.ThreadMutex.Unlock();
    const bool gate = gate_.Lock(timeoutMs);
    // With the gate held no one else holds this slot. Without it, the slot is back only
    // when the exclusive holder that has it leaves: the thread must be inside again.
    if (inside) slot.ThreadMutex.Lock(INFINITE);
    bool ok = gate;
    int32_t taken = 0;
    if (gate) {
      // Counted with the gate held: a thread that registers later needs the gate to get in.
      const int32_t count = threadCount_.load(std::memory_order_acquire);
      slot.ExclusiveMutexCount = count;
      for (; taken < count; ++taken) {
        if (!slots_[taken].ThreadMutex.Lock(timeoutMs)) {
          ok = false;
          break;
        }
      }
    }
    if (ok) {
      exclusiveActive_.store(true, std::memory_order_release);
      ++slot.CallCount;
      result = true;
    } else {
      ReleaseSlots(taken);
      if (gate) gate_.Unlock();
      slot.ExclusiveAtDepth = -1;
      slot.ExclusiveMutexCount = -1;
    }
    if (onExclusive) onExclusive(*this);
    return;
  }

  if (!gate_.Lock(timeoutMs)) return;
  bool own;
  if (timeoutMs == INFINITE) {
    while (!(own = slot.ThreadMutex.Lock(1000))) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } else {
    own = slot.ThreadMutex.Lock(timeoutMs);
  }
  gate_.Unlock();
  if (!own) return;
  ++slot.CallCount;
  result = true;
}

void TSyncThreadAccessManager::Leave(TSlot& slot, const TNotifyEvent& onExclusive, bool& result) {
  if (slot.CallCount <= 0) throw ESyncThreadAccessManager("Leave SyncAccess_ThreadNumberOfCalls[Index] <= 0");
  --slot.CallCount;
  result = true;
  if (slot.ExclusiveAtDepth >= 0 && slot.CallCount == slot.ExclusiveAtDepth) {
    slot.ExclusiveAtDepth = -1;
    ReleaseSlots(slot.ExclusiveMutexCount);
    slot.ExclusiveMutexCount = -1;
    // The gate is given back even when the callback throws, or no one could enter again.
    std::exception_ptr callbackError;
    try {
      if (onExclusive) onExclusive(*this);
    } catch (...) {
      callbackError = std::current_exception();
    }
    // Cleared before the gate opens, so it never clears the flag of the next holder.
    exclusiveActive_.store(false, std::memory_order_release);
    gate_.Unlock();
    if (callbackError) std::rethrow_exception(callbackError);
  } else if (slot.CallCount == 0) {
    slot.ThreadMutex.Unlock();
  }
}

void TSyncThreadAccessManager::RegisterCurrentThread(int32_t& threadIndex) {
  const int32_t threadId = GetCurrentThreadID();
  const int32_t index = FindOrAddSlot(threadId, threadIndex);
  // A thread inside (or in its own callback) already has its slot; waiting for the control
  // lock while holding it would deadlock against a registration that waits for this slot.
  if (index >= 0 && (slots_[index].CallCount > 0 || slots_[index].InCall)) {
    threadIndex = index;
    return;
  }
  std::lock_guard<TCriticalSectionWithSection> lock(controlLock_);
  if (SyncAccess(true, threadIndex, true, {}, INFINITE)) SyncAccess(false, threadIndex, true, {}, INFINITE);
}

void TSyncThreadAccessManager::RegisterCurrentThread() {
  int32_t threadIndex = -1;
  RegisterCurrentThread(threadIndex);
}

void InitUnit_Global_SyncThreadAccessManager() {
  if (StartupManager_InitUnit("SyncThreadAccessManager"))
    SyncThreadAccessManager = std::make_unique<TSyncThreadAccessManager>();
}

void FinalizeUnit_Global_SyncThreadAccessManager() {
  if (IsFirstApplicationInstance()) SyncThreadAccessManager.reset();
  StartupManager_FinalizeUnit("SyncThreadAccessManager");
}
