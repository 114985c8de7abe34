#pragma once
// The renderer's locks and events. Every time-out and sleep counts on the master tick
// (GetMasterTickMS), so tests drive them with an injected clock; waits check the tick
// every millisecond (every 10 ms once a wait on the real clock has lasted 20 ms). A thread may publish where it waits (ParkedUntil), which tests use
// to step the clock only while the loop is parked.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

inline constexpr uint32_t kRendererInfinite = 0xFFFFFFFF;

// Where the calling thread publishes the tick it waits for (-1 while it runs); null for
// threads that publish nothing.
void SetParkedSlotForThisThread(std::atomic<int64_t>* slot);

// True once the master tick has reached tick (wrap-safe).
bool RendererTickReached(uint32_t now, uint32_t tick);
// The later of two master ticks (wrap-safe).
inline uint32_t RendererLaterTick(uint32_t a, uint32_t b) { return RendererTickReached(a, b) ? a : b; }

// Sleeps ms on the master tick; ends early when stop becomes true.
void SleepTicks(uint32_t ms, const std::atomic<bool>* stop = nullptr);

// A thread's kick cleared at the start of a pass: a stop whose kick came just before stays a
// kick, so every wait of the pass ends at once (a stop is set before its kick).
inline void ClearKickKeepingStop(std::atomic<bool>& kick, const std::atomic<bool>& stop) {
  kick = false;
  if (stop.load()) kick = true;
}

// A re-entrant lock with timed waits on the master tick. The last release hands it to the
// thread that has waited longest, so a thread taking it again at once (an upload between
// its steps) queues behind a waiting one instead of overtaking it.
class TRendererTimedLock {
 public:
  bool Lock(uint32_t timeoutMs);  // 0 only tries, kRendererInfinite waits without limit
  bool Unlock();                  // false when the caller does not hold it
  bool IsHeldByCurrentThread() const;
  bool IsHeld() const;

 private:
  struct TWaiter {
    std::thread::id Id;
    bool Granted = false;
    std::condition_variable Wake;
  };
  mutable std::mutex lock_;
  std::deque<TWaiter*> waiters_;  // in arrival order; never waiting while the lock is free
  std::thread::id owner_;
  uint32_t depth_ = 0;
};

// A manual-reset (or auto-reset) event with timed waits on the master tick.
class TRendererEvent {
 public:
  explicit TRendererEvent(bool initiallySet, bool autoReset = false)
      : set_(initiallySet), autoReset_(autoReset) {}
  void Set();
  void Reset();
  bool IsSet() const;
  // True when set within timeoutMs (0 only polls); an auto-reset event consumes the signal.
  bool WaitFor(uint32_t timeoutMs, const std::atomic<bool>* stop = nullptr);

 private:
  mutable std::mutex lock_;
  std::condition_variable signalled_;
  bool set_;
  bool autoReset_;
};
