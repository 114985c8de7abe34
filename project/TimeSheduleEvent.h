#pragma once
// The engine's time schedule: a video thread registers an event that the engine thread sets
// when the show position reaches a show time (with an optional callback run at that
// moment), and the render loop waits for a master tick the same way. The engine owns one
// TTimeSheduleEventList and calls FireDueScheduleEvents and SignalDueWaitEvent from its
// thread once per millisecond pass.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <atomic>
#include <utility>
#include <vector>

#include "foundation/KEL_Locks.h"

// An auto-reset event: Set wakes one wait (or the next one); a wait that ends signalled
// consumes the signal.
class TWaitableEvent {
 public:
  void Set();
  void Reset();
  // True when signalled within timeoutMs (0 only polls, INFINITE waits without limit).
  bool WaitFor(uint32_t timeoutMs);
  bool IsSet() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable signalled_;
  bool set_ = false;
};

// The "no event" handle.
inline TWaitableEvent* const kNoEventHandle = nullptr;

// One pending schedule event; owned by the thread that registered it.
struct TTimeSheduleEvent {
  std::string Id;                           // decimal text of EventHandle; the list key
  TWaitableEvent* EventHandle = nullptr;    // set when the event fires
  int64_t DueTime = 0;                      // 100 ns show time
  std::function<void()> Callback;           // run once on the engine thread when it fires
  std::atomic<bool> Fired{false};
};

class TTimeSheduleEventList {
 public:
  using TPositionFn = std::function<int64_t()>;
  // Microseconds of a monotonic clock; measures how long a callback ran.
  using TElapsedClockFn = int64_t (*)();

  explicit TTimeSheduleEventList(TPositionFn getPosition);
  ~TTimeSheduleEventList();
  TTimeSheduleEventList(const TTimeSheduleEventList&) = delete;
  TTimeSheduleEventList& operator=(const TTimeSheduleEventList&) = delete;

  // Video threads. True when the due time has been reached or the wait ended signalled;
  // see the .cpp for the steps. SleepMS < 0 does not sleep after a due time was reached.
  bool WaitForTime(int32_t timeoutMs, int32_t sleepMs, int64_t dueTime,
                   TWaitableEvent* eventHandle, std::function<void()> callback,
                   std::unique_ptr<TTimeSheduleEvent>& event, bool freeWhenDone);
  // Takes the event out of the list (when it is there) and frees it; event is null after.
  void RemoveScheduleEvent(std::unique_ptr<TTimeSheduleEvent>& event);
  // From a callback inside a firing pass: widens the due test of this pass once.
  void SetScheduleLookahead(int32_t lookahead);

  // Engine thread, once per pass with the current position. Fires every item due at
  // now + look-ahead, runs its callback (with the schedule lock held), sets its handle and
  // takes it out of the list; a callback may call SetScheduleLookahead and
  // RemoveScheduleEvent for other events, but must not free its own.
  void FireDueScheduleEvents(int64_t now);

  // Render loop: true when the master tick reached tickMS, or when eventHandle is set within
  // timeoutMs. One tick wait is pending at a time; a new one replaces it.
  bool WaitUntilTick(uint32_t tickMs, int32_t timeoutMs, TWaitableEvent* eventHandle);
  // Engine thread, once per pass before the position update.
  void SignalDueWaitEvent();

  // The show position the due tests read (WaitForTime: due once it reaches the due time).
  int64_t Position() const { return getPosition_ ? getPosition_() : 0; }

  size_t ScheduleCount() const;
  bool ScheduleFiring() const { return firing_; }

  // A callback running longer than this is logged with its event.
  static constexpr int64_t kSlowCallbackMicroseconds = 1000;
  // Tests measure callbacks on their own clock; nullptr restores the monotonic clock.
  void SetElapsedClockForTests(TElapsedClockFn clock) { elapsedClock_ = clock; }

 private:
  void AddOrReplace(TTimeSheduleEvent* event);          // under scheduleLock_
  void EraseEvent(const TTimeSheduleEvent* event);      // under scheduleLock_
  void RunCallback(TTimeSheduleEvent& event, int64_t now);

  TPositionFn getPosition_;
  TElapsedClockFn elapsedClock_ = nullptr;

  mutable TCriticalSectionWithSection scheduleLock_;
  std::vector<std::pair<std::string, TTimeSheduleEvent*>> scheduleList_;  // sorted by Id
  bool firing_ = false;
  size_t scanIndex_ = 0;
  int32_t lookahead_ = 0;

  std::mutex waitLock_;
  TWaitableEvent* waitEvent_ = nullptr;
  uint32_t waitTick_ = 0;
};
