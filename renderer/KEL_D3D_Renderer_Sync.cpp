/*
 * Waits here are polling loops: each computes its end tick, publishes it through TParked and
 * sleeps in short slices until its condition holds or, if the wait is bounded, the tick passes.
 * The lock and the event keep their state under a plain mutex that wait_for gives up during each
 * slice. A contended lock changes hands inside Unlock, which records the new owner before waking
 * it, so a woken waiter has nothing left to compete for.
 */
#include "renderer/KEL_D3D_Renderer_Sync.h"

#include <algorithm>
#include <chrono>

#include "foundation/Globale_Definitionen.h"
#include "platform/PlatformTime.h"

namespace {
thread_local std::atomic<int64_t>* gParkedSlot = nullptr;
constexpr auto kSlice = std::chrono::milliseconds(1);

// How long a wait sleeps before it looks at the tick and its stop flag again: a
// millisecond at first and on a test's clock; once a wait on the real clock has lasted,
// an idle thread wakes a tenth as often (a stop flag is seen within 10 ms), never past
// the wait's end.
constexpr uint32_t kEagerMs = 20;
constexpr uint32_t kLongSliceMs = 10;
std::chrono::milliseconds SliceFor(uint32_t started, uint32_t until, bool bounded) {
  if (!platform::TimeIsReal()) return kSlice;
  const uint32_t now = GetMasterTickMS();
  if (now - started < kEagerMs) return kSlice;
  int32_t ms = kLongSliceMs;
  // With 3 ms left the slice is 3 instead of 10. The lower bound of 1 covers a tick that has
  // passed until since the caller checked it.
  if (bounded) ms = std::clamp(static_cast<int32_t>(until - now), 1, ms);
  return std::chrono::milliseconds(ms);
}

struct TParked {
  explicit TParked(uint32_t until) {
    // The slot has 64 bits so that a 32-bit tick, even the 0xFFFFFFFF of an endless wait, stays
    // distinct from the -1 of a running thread.
    if (gParkedSlot) gParkedSlot->store(until);
  }
  ~TParked() {
    if (gParkedSlot) gParkedSlot->store(-1);
  }
};
}  // namespace

void SetParkedSlotForThisThread(std::atomic<int64_t>* slot) { gParkedSlot = slot; }

// Reading the unsigned difference as signed survives the wrap: now 5 and tick 0xFFFFFFFB differ by
// 10, so the tick is reached. This holds for ticks less than 2^31 ms apart.
bool RendererTickReached(uint32_t now, uint32_t tick) { return static_cast<int32_t>(now - tick) >= 0; }

void SleepTicks(uint32_t ms, const std::atomic<bool>* stop) {
  const uint32_t started = GetMasterTickMS();
  const uint32_t until = started + ms;
  TParked parked(until);
  while (!RendererTickReached(GetMasterTickMS(), until)) {
    if (stop && stop->load()) return;
    std::this_thread::sleep_for(SliceFor(started, until, true));
  }
}

bool TRendererTimedLock::Lock(uint32_t timeoutMs) {
  const auto me = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(lock_);
  if (depth_ > 0 && owner_ == me) {
    ++depth_;
    return true;
  }
  if (depth_ == 0) {
    owner_ = me;
    depth_ = 1;
    return true;
  }
  if (timeoutMs == 0) return false;
  TWaiter waiter;
  waiter.Id = me;
  waiters_.push_back(&waiter);
  const uint32_t started = GetMasterTickMS();
  const uint32_t until = started + timeoutMs;
  TParked parked(timeoutMs == kRendererInfinite ? 0xFFFFFFFFu : until);
  while (!waiter.Granted) {
    if (timeoutMs != kRendererInfinite && RendererTickReached(GetMasterTickMS(), until)) {
      // Not granted under lock_ means still queued, as Unlock pops and grants in one locked step.
      // The entry points into this stack frame, so it has to go before the return.
      waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
      return false;
    }
    waiter.Wake.wait_for(guard, SliceFor(started, until, timeoutMs != kRendererInfinite));
  }
  return true;  // the releasing thread made this one the owner
}

bool TRendererTimedLock::Unlock() {
  std::lock_guard<std::mutex> guard(lock_);
  if (depth_ == 0 || owner_ != std::this_thread::get_id()) return false;
  if (--depth_ > 0) return true;
  if (waiters_.empty()) {
    owner_ = {};
    return true;
  }
  TWaiter* next = waiters_.front();
  waiters_.pop_front();
  owner_ = next->Id;
  // depth_ goes from 0 to 1 under lock_, so no other thread can find the lock free between the two
  // owners.
  depth_ = 1;
  next->Granted = true;
  next->Wake.notify_one();
  return true;
}

bool TRendererTimedLock::IsHeldByCurrentThread() const {
  std::lock_guard<std::mutex> guard(lock_);
  return depth_ > 0 && owner_ == std::this_thread::get_id();
}

bool TRendererTimedLock::IsHeld() const {
  std::lock_guard<std::mutex> guard(lock_);
  return depth_ > 0;
}

void TRendererEvent::Set() {
  std::lock_guard<std::mutex> guard(lock_);
  set_ = true;
  signalled_.notify_all();
}

void TRendererEvent::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  set_ = false;
}

bool TRendererEvent::IsSet() const {
  std::lock_guard<std::mutex> guard(lock_);
  return set_;
}

bool TRendererEvent::WaitFor(uint32_t timeoutMs, const std::atomic<bool>* stop) {
  std::unique_lock<std::mutex> guard(lock_);
  if (!set_ && timeoutMs != 0) {
    const uint32_t started = GetMasterTickMS();
    const uint32_t until = started + timeoutMs;
    TParked parked(timeoutMs == kRendererInfinite ? 0xFFFFFFFFu : until);
    while (!set_) {
      if (timeoutMs != kRendererInfinite && RendererTickReached(GetMasterTickMS(), until)) break;
      if (stop && stop->load()) break;
      signalled_.wait_for(guard, SliceFor(started, until, timeoutMs != kRendererInfinite));
    }
  }
  // The guard is held since the last check of set_, so a time-out or stop gives false. With
  // auto-reset the first waiter to get here takes the signal, although Set wakes them all.
  const bool was = set_;
  if (was && autoReset_) set_ = false;
  return was;
}
