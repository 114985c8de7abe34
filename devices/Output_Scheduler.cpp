/*
 * Sends numbered buffers at a fixed period against a clock position and has a second thread refill
 * each one after it was sent. Prepare fills all buffers on the caller's thread, Run makes the
 * first one due at once, and Stop drops the refills still queued. A change of state wakes the
 * sending thread; Prepare and Stop also wait for it to acknowledge. The content itself comes from
 * the OnSend and OnPrepare callbacks.
 */
#include "devices/Output_Scheduler.h"

#include <algorithm>
#include <chrono>

#include "foundation/UserDialogs.h"
#include "platform/RealTimePriority.h"
#include "platform/ThreadName.h"

TOutputSheduler::TOutputSheduler(IShedulerClock& clock, std::function<bool()> enterAccess,
                                 std::function<void()> leaveAccess)
    : clock_(clock), enterAccess_(std::move(enterAccess)), leaveAccess_(std::move(leaveAccess)) {
  prepareThread_ = std::thread([this] { platform::NameThisThread("out prepare"); ExecutePrepare(); });
  thread_ = std::thread([this] { platform::NameThisThread("out schedule"); Execute(); });
}

// The prepare thread ends first, leaving queued requests undone; terminate_ is set before Wake so
// that the woken sending thread sees it.
TOutputSheduler::~TOutputSheduler() {
  {
    std::lock_guard lock(queueLock_);
    quit_ = true;
  }
  queueChanged_.notify_all();
  if (prepareThread_.joinable()) prepareThread_.join();
  terminate_ = true;
  nextTick_ = 0;
  Wake();
  if (thread_.joinable()) thread_.join();
}

// ---------------------------------------------------------------------------------------
// Threads

void TOutputSheduler::Execute() {
  {
    std::lock_guard lock(wakeLock_);
    threadId_ = std::this_thread::get_id();
  }
  RequestRealTimePriority(TRealTimeLevel::Highest);
  while (!terminate_) {
    const uint8_t state = state_.load();
    {
      std::lock_guard lock(wakeLock_);
      // Published only at the top of a turn, so an acknowledged stop means that no OnSend is still
      // running.
      ackState_ = state;
    }
    acknowledged_.notify_all();
    if (state != ssRunning) {
      std::unique_lock lock(wakeLock_);
      wakeChanged_.wait(lock, [&] { return woken_ || terminate_.load(); });
      woken_ = false;
      continue;
    }
    const int64_t position = clock_.PositionMS();
    const int64_t next = nextTick_.load();
    if (position < next) {
      const int64_t w = next - position - 1;
      // Sleeps 10 to 100 ms: due at 1000, position 950 gives 49 ms; position 995 gives 10 ms, so a
      // buffer can go out a few ms late.
      clock_.Sleep(uint32_t(w > 10 ? std::min<int64_t>(w, 100) : 10));
      continue;
    }
    const int32_t count = count_.load();
    const int32_t index = count % numBuffers_.load();
    bufferIndex_ = index;
    if (OnSend) OnSend(count, index);
    // Passes the count just sent, not the one the buffer is next used for: with 4 buffers, count 5
    // posts (5, 1), and buffer 1 goes out again at count 9.
    PostPrepare(count, index);
    count_ = count + 1;
    const int32_t delay = int32_t(position - next);
    lastDelay_ = delay;
    maxDelay_ = std::max(maxDelay_.load(), delay);
    const int32_t ahead = ahead_.fetch_sub(1) - 1;
    minAhead_ = std::min(minAhead_.load(), ahead);
    // Below zero means that the sends have overtaken the prepared buffers.
    if (ahead < 0) ++errors_;
    // Counts from the due time, not from the actual position, so lateness does not add up.
    nextTick_ = next + PeriodMS;
    const int64_t w = next + PeriodMS - clock_.PositionMS();
    clock_.Sleep(uint32_t(w <= 10 ? 10 : std::min<int64_t>(w, 50)));
  }
}

void TOutputSheduler::ExecutePrepare() {
  std::unique_lock lock(queueLock_);
  for (;;) {
    queueChanged_.wait(lock, [&] { return quit_ || !queue_.empty(); });
    if (quit_) break;
    const auto [count, index] = queue_.front();
    queue_.pop_front();
    preparing_ = true;
    // Unlocked during the work, so that PostPrepare does not hold up the sending thread.
    lock.unlock();
    // When access is refused the request is dropped, and leaveAccess_ is not called.
    if (OnPrepare && (!enterAccess_ || enterAccess_())) {
      {
        std::lock_guard prepare(prepareLock_);
        OnPrepare(count, index);
      }
      if (leaveAccess_) leaveAccess_();
    }
    lock.lock();
    preparing_ = false;
    queueChanged_.notify_all();
  }
}

void TOutputSheduler::PostPrepare(int32_t count, int32_t bufferIndex) {
  {
    std::lock_guard lock(queueLock_);
    queue_.emplace_back(count, bufferIndex);
  }
  queueChanged_.notify_all();
}

void TOutputSheduler::DropPrepareRequests() {
  std::lock_guard lock(queueLock_);
  queue_.clear();
}

bool TOutputSheduler::WaitPrepareIdle(uint32_t timeoutMs) {
  std::unique_lock lock(queueLock_);
  // An empty queue is not enough: the last request may be taken out but still in work.
  return queueChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return queue_.empty() && !preparing_; });
}

void TOutputSheduler::Wake() {
  {
    std::lock_guard lock(wakeLock_);
    // The flag keeps a wake that comes before the wait begins; Interrupt covers a thread sleeping
    // on the clock instead.
    woken_ = true;
  }
  wakeChanged_.notify_all();
  clock_.Interrupt();
}

bool TOutputSheduler::WaitAcknowledged(uint32_t timeoutMs) {
  std::unique_lock lock(wakeLock_);
  // The sending thread cannot wait for itself, so a callback changing state there acknowledges
  // directly.
  if (std::this_thread::get_id() == threadId_) {
    ackState_ = state_.load();
    return true;
  }
  return acknowledged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return ackState_.load() == state_.load(); });
}

void TOutputSheduler::ShowInternalError(const std::string& text) {
  TMOXDialogWithTimeOut::MessageBoxWithTimeOut(text, "Output sheduler internal error", ErrorBoxTimeoutMs, MB_OK);
}

// ---------------------------------------------------------------------------------------
// State changes

bool TOutputSheduler::SetState(uint8_t state) {
  std::lock_guard lock(stateLock_);
  if (state == ssStopped) return Stop();
  if (state == ssPrepared) return Prepare();
  if (state == ssRunning) return Run();
  return false;
}

void TOutputSheduler::SetNumBuffers(int32_t n) {
  std::lock_guard lock(stateLock_);
  n = std::clamp(n, MinNumBuffers, MaxNumBuffers);
  // Buffer indexes depend on the number, so output stops first and stays stopped.
  if (state_ != ssStopped) Stop();
  numBuffers_ = n;
}

bool TOutputSheduler::Prepare() {
  std::lock_guard lock(stateLock_);
  if (state_ == ssRunning) Stop();
  bool acknowledged = false;
  if (state_ == ssStopped) {
    DropPrepareRequests();
    state_ = ssPrepared;
    maxDelay_ = 0;
    count_ = 0;
    bufferIndex_ = 0;
    ahead_ = 0;
    minAhead_ = numBuffers_.load();
    errors_ = 0;
    if (OnPrepare) {
      const int32_t n = numBuffers_.load();
      for (int32_t i = 0; i < n; ++i) OnPrepare(i, i);
    }
    Wake();
    acknowledged = WaitAcknowledged(AcknowledgeTimeoutMs);
  }
  if (!acknowledged) ShowInternalError("Could not start Event-Sheduler-Thread");
  return acknowledged;
}

bool TOutputSheduler::Run() {
  std::lock_guard lock(stateLock_);
  if (state_ == ssStopped) Prepare();
  if (state_ == ssPrepared) {
    // Set before the state, or the thread could start running with an old due time.
    nextTick_ = clock_.PositionMS();
    state_ = ssRunning;
    Wake();
  }
  return state_ == ssRunning;
}

bool TOutputSheduler::Stop() {
  std::lock_guard lock(stateLock_);
  if (state_ == ssStopped) return true;
  DropPrepareRequests();
  state_ = ssStopped;
  Wake();
  const bool acknowledged = WaitAcknowledged(AcknowledgeTimeoutMs);
  // A pass under way during the first drop may have posted one more request.
  DropPrepareRequests();
  if (!acknowledged) ShowInternalError("Could not stop Event-Sheduler-Thread");
  return acknowledged;
}
