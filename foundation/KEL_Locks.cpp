#include "foundation/KEL_Locks.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "foundation/Globale_Definitionen.h"

int32_t GetCurrentThreadID() {
  // A system call each time would cost more than the whole uncontended lock.
  thread_local const int32_t id = static_cast<int32_t>(::gettid());
  return id;
}

// ---------------------------------------------------------------------------------------
// TKELTimedOwnerLock

namespace {

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Holders keep these locks for a few instructions (the gate of a plain entry), so a short
// spin saves the sleep and wake-up that a waiting thread would otherwise pay.
constexpr int kSpinTries = 100;

}  // namespace

bool TKELTimedOwnerLock::TryTake(int32_t me) {
  int32_t expected = 0;
  return owner_.compare_exchange_strong(expected, me);
}

bool TKELTimedOwnerLock::Lock(uint32_t timeoutMs) {
  const int32_t me = GetCurrentThreadID();
  // Only this thread ever stores its own id, so a relaxed look suffices.
  if (owner_.load(std::memory_order_relaxed) == me) {
    ++depth_;
    return true;
  }
  if (!TryTake(me) && (timeoutMs == 0 || !WaitAndTake(me, timeoutMs))) return false;
  depth_ = 1;
  return true;
}

bool TKELTimedOwnerLock::WaitAndTake(int32_t me, uint32_t timeoutMs) {
  for (int i = 0; i < kSpinTries; ++i) {
    CpuRelax();
    if (owner_.load(std::memory_order_relaxed) == 0 && TryTake(me)) return true;
  }
  std::unique_lock<std::mutex> lock(waitLock_);
  // Announced before the next try: Unlock frees first and then looks for waiters, so
  // either the try sees the lock free or Unlock sees this waiter.
  waiters_.fetch_add(1);
  bool taken = true;
  if (timeoutMs == INFINITE)
    freed_.wait(lock, [&] { return TryTake(me); });
  else
    taken = freed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return TryTake(me); });
  waiters_.fetch_sub(1);
  return taken;
}

bool TKELTimedOwnerLock::Unlock() {
  if (owner_.load(std::memory_order_relaxed) != GetCurrentThreadID() || depth_ == 0) return false;
  if (--depth_ > 0) return true;
  owner_.store(0);
  if (waiters_.load() > 0) {
    // Taking the wait lock makes sure a waiter that just failed its try is asleep.
    std::lock_guard<std::mutex> lock(waitLock_);
    freed_.notify_one();
  }
  return true;
}

bool TKELTimedOwnerLock::IsHeldByCurrentThread() const {
  return owner_.load(std::memory_order_relaxed) == GetCurrentThreadID();
}

// ---------------------------------------------------------------------------------------
// TKELMultiReadSingleWriteAccessSection

bool TKELMultiReadSingleWriteAccessSection::OnlyReader(int32_t threadId) const {
  return std::all_of(readers_.begin(), readers_.end(),
                     [&](const TReaderRecord& r) { return r.ThreadId == threadId; });
}

bool TKELMultiReadSingleWriteAccessSection::BeginRead(uint32_t timeoutMs) {
  const int32_t me = GetCurrentThreadID();
  {
    std::lock_guard<std::mutex> lock(listLock_);
    for (TReaderRecord& r : readers_) {
      if (r.ThreadId == me) {
        ++r.Count;
        return true;
      }
    }
  }
  // A new reader passes the writer gate, so it waits while a writer holds it.
  if (!writerMutex_.Lock(timeoutMs)) return false;
  {
    std::lock_guard<std::mutex> lock(listLock_);
    readers_.push_back({1, me});
  }
  writerMutex_.Unlock();
  return true;
}

void TKELMultiReadSingleWriteAccessSection::EndRead() {
  const int32_t me = GetCurrentThreadID();
  {
    std::lock_guard<std::mutex> lock(listLock_);
    for (auto it = readers_.begin(); it != readers_.end(); ++it) {
      if (it->ThreadId != me) continue;
      if (--it->Count <= 0) readers_.erase(it);
      break;
    }
  }
  readerLeft_.notify_all();
}

bool TKELMultiReadSingleWriteAccessSection::BeginWrite(uint32_t timeoutMs) {
  const uint32_t start = GetMasterTickMS();
  if (!writerMutex_.Lock(timeoutMs)) return false;
  BeginRead(1000);  // at once: this thread holds the gate
  const int32_t me = GetCurrentThreadID();
  bool alone;
  {
    std::unique_lock<std::mutex> lock(listLock_);
    while (!(alone = OnlyReader(me))) {
      if (timeoutMs == INFINITE) {
        readerLeft_.wait(lock);
        continue;
      }
      const int64_t left = static_cast<int64_t>(timeoutMs) - static_cast<uint32_t>(GetMasterTickMS() - start);
      // The tick counts whole milliseconds: only below 0 is the bound surely past.
      if (left < 0) break;
      readerLeft_.wait_for(lock, std::chrono::milliseconds(left > 0 ? left : 1));
    }
  }
  if (alone) return true;  // the gate stays held: new readers wait at it
  EndRead();
  writerMutex_.Unlock();
  return false;
}

void TKELMultiReadSingleWriteAccessSection::EndWrite() {
  writerMutex_.Unlock();
  EndRead();
}
