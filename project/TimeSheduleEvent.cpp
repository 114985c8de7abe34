#include "project/TimeSheduleEvent.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"

namespace {

const char* const kEventLogSource = "MOX Global Media manager";

int64_t SteadyMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string HandleId(const TWaitableEvent* handle) {
  if (handle == nullptr) return "-1";
  return std::to_string(reinterpret_cast<uintptr_t>(handle));
}

}  // namespace

// ---- TWaitableEvent ----

void TWaitableEvent::Set() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    set_ = true;
  }
  signalled_.notify_one();
}

void TWaitableEvent::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  set_ = false;
}

bool TWaitableEvent::IsSet() const {
  std::lock_guard<std::mutex> guard(lock_);
  return set_;
}

bool TWaitableEvent::WaitFor(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> guard(lock_);
  if (timeoutMs == INFINITE) {
    signalled_.wait(guard, [this] { return set_; });
  } else if (!signalled_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [this] { return set_; })) {
    return false;
  }
  set_ = false;
  return true;
}

// ---- TTimeSheduleEventList ----

TTimeSheduleEventList::TTimeSheduleEventList(TPositionFn getPosition)
    : getPosition_(std::move(getPosition)) {}

TTimeSheduleEventList::~TTimeSheduleEventList() = default;

size_t TTimeSheduleEventList::ScheduleCount() const {
  std::lock_guard<TCriticalSectionWithSection> guard(scheduleLock_);
  return scheduleList_.size();
}

void TTimeSheduleEventList::AddOrReplace(TTimeSheduleEvent* event) {
  auto it = std::lower_bound(scheduleList_.begin(), scheduleList_.end(), event->Id,
                             [](const auto& item, const std::string& id) { return item.first < id; });
  // A second event on the same handle takes the first one's place, so the newest wait on
  // that handle is the one that fires (a refused add would never fire).
  if (it != scheduleList_.end() && it->first == event->Id)
    it->second = event;
  else
    scheduleList_.insert(it, {event->Id, event});
}

void TTimeSheduleEventList::EraseEvent(const TTimeSheduleEvent* event) {
  // By identity, not by Id: an event replaced under its Id must not take its successor out.
  auto it = std::find_if(scheduleList_.begin(), scheduleList_.end(),
                         [event](const auto& item) { return item.second == event; });
  if (it != scheduleList_.end()) scheduleList_.erase(it);
}

bool TTimeSheduleEventList::WaitForTime(int32_t timeoutMs, int32_t sleepMs, int64_t dueTime,
                                        TWaitableEvent* eventHandle,
                                        std::function<void()> callback,
                                        std::unique_ptr<TTimeSheduleEvent>& event,
                                        bool freeWhenDone) {
  if (event && event->Fired.load()) return true;

  const int64_t position = getPosition_ ? getPosition_() : 0;
  if (position < dueTime) {
    {
      std::lock_guard<TCriticalSectionWithSection> guard(scheduleLock_);
      if (event) {
        event->DueTime = dueTime;
      } else {
        event = std::make_unique<TTimeSheduleEvent>();
        event->Id = HandleId(eventHandle);
        event->EventHandle = eventHandle;
        event->DueTime = dueTime;
        event->Callback = std::move(callback);
        AddOrReplace(event.get());
      }
    }
    const bool signalled = eventHandle != kNoEventHandle && timeoutMs >= 0 &&
                           eventHandle->WaitFor(static_cast<uint32_t>(timeoutMs));
    // A fired event has already left the list, so freeing it races with nothing.
    if (signalled && freeWhenDone && event && event->Fired.load()) event.reset();
    return signalled;
  }

  {
    std::lock_guard<TCriticalSectionWithSection> guard(scheduleLock_);
    if (event) {
      if (!event->Fired.load())
        RemoveScheduleEvent(event);
      else if (freeWhenDone)
        event.reset();
    }
    if (eventHandle != kNoEventHandle) eventHandle->Set();
  }
  if (sleepMs >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
  return true;
}

void TTimeSheduleEventList::RemoveScheduleEvent(std::unique_ptr<TTimeSheduleEvent>& event) {
  if (!event) return;
  {
    std::lock_guard<TCriticalSectionWithSection> guard(scheduleLock_);
    EraseEvent(event.get());
  }
  event.reset();
}

void TTimeSheduleEventList::SetScheduleLookahead(int32_t lookahead) {
  std::lock_guard<TCriticalSectionWithSection> guard(scheduleLock_);
  if (!firing_ || lookahead_ != 0) return;
  lookahead_ = lookahead;
  scanIndex_ = scheduleList_.size();
}

void TTimeSheduleEventList::RunCallback(TTimeSheduleEvent& event, int64_t now) {
  if (!event.Callback) return;
  const TElapsedClockFn clock = elapsedClock_ ? elapsedClock_ : &SteadyMicroseconds;
  const int64_t started = clock();
  try {
    event.Callback();
  } catch (const std::exception& e) {
    WriteLogLine("scheduled event " + event.Id + ": callback failed: " + e.what(), true,
                 kEventLogSource);
  } catch (...) {
    WriteLogLine("scheduled event " + event.Id + ": callback failed", true, kEventLogSource);
  }
  const int64_t took = clock() - started;
  // Callbacks run on the engine thread with the schedule lock held; a slow one delays the
  // clock of every output, so it is named in the log.
  if (took > kSlowCallbackMicroseconds)
    WriteLogLine("scheduled event " + event.Id + " (due " + std::to_string(event.DueTime) +
                     ", position " + std::to_string(now) + "): callback took " +
                     std::to_string(took / 1000) + "." + std::to_string(took % 1000 / 100) +
                     " ms",
                 true, kEventLogSource);
}

void TTimeSheduleEventList::FireDueScheduleEvents(int64_t now) {
  std::lock_guard<TCriticalSectionWithSection> guard(scheduleLock_);
  firing_ = true;
  lookahead_ = 0;
  scanIndex_ = scheduleList_.size();
  while (scanIndex_ > 0) {
    --scanIndex_;
    // A callback may have removed items; a rescan index past the end starts at the end.
    if (scanIndex_ >= scheduleList_.size()) {
      scanIndex_ = scheduleList_.size();
      continue;
    }
    TTimeSheduleEvent* item = scheduleList_[scanIndex_].second;
    if (now + lookahead_ < item->DueTime) continue;
    if (!item->Fired.load()) {
      item->Fired.store(true);
      // Taken first: a callback may free its own event through RemoveScheduleEvent.
      TWaitableEvent* const handle = item->EventHandle;
      RunCallback(*item, now);
      // The waiter is woken also when its callback failed.
      if (handle != kNoEventHandle) handle->Set();
    }
    EraseEvent(item);
  }
  firing_ = false;
}

bool TTimeSheduleEventList::WaitUntilTick(uint32_t tickMs, int32_t timeoutMs,
                                          TWaitableEvent* eventHandle) {
  if (timeoutMs < 0) return false;
  if (!TickReached(GetMasterTickMS(), tickMs)) {
    {
      std::lock_guard<std::mutex> guard(waitLock_);
      waitEvent_ = eventHandle;
      waitTick_ = tickMs;
      if (eventHandle != kNoEventHandle) eventHandle->Reset();
    }
    return eventHandle != kNoEventHandle && eventHandle->WaitFor(static_cast<uint32_t>(timeoutMs));
  }
  if (eventHandle != kNoEventHandle) eventHandle->Set();
  return true;
}

void TTimeSheduleEventList::SignalDueWaitEvent() {
  std::lock_guard<std::mutex> guard(waitLock_);
  if (waitEvent_ != kNoEventHandle && TickReached(GetMasterTickMS(), waitTick_)) {
    waitEvent_->Set();
    waitEvent_ = nullptr;
  }
}
