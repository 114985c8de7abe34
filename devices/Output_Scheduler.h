#pragma once
// The time-critical thread that sends the Z-LNK output on time: a ring of buffers that
// its owner prepares ahead of the show clock and sends, one per 50 ms tick. Preparing runs
// on a second thread, in the order the ticks asked for it, so a slow preparation never
// delays a send. The scheduler knows nothing of the bus: its owner gives two callbacks.
//
// Threads: state changes come from the user-interface or engine thread under StateLock
// and wait (up to 5 s, on a condition variable) until the scheduler thread has taken the
// new state over. OnSend runs on the scheduler thread, OnPrepare on the prepare thread
// (inside the show-wide access and PrepareLock) or, for the whole ring, on the thread
// that prepares. A state change asked on the scheduler thread itself is taken over at
// once (nobody else could acknowledge it).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

// The clock the scheduler runs on: the engine's show position, and sleeps of the
// scheduler thread that a state change cuts short. Tests step one by hand.
class IShedulerClock {
 public:
  virtual ~IShedulerClock() = default;
  virtual int64_t PositionMS() = 0;
  // Sleeps up to ms of this clock; an Interrupt (also one made before) ends it early.
  virtual void Sleep(uint32_t ms) = 0;
  virtual void Interrupt() = 0;
};

// Sleep and Interrupt of a clock on the real time: a wait on a condition variable that
// an interrupt, also one made before the wait, ends early.
class TInterruptibleSleep {
 public:
  void Sleep(uint32_t ms) {
    std::unique_lock lock(m_);
    cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return interrupted_; });
    interrupted_ = false;
  }
  void Interrupt() {
    {
      std::lock_guard lock(m_);
      interrupted_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool interrupted_ = false;
};

enum TShedulerState : uint8_t { ssStopped = 1, ssPrepared = 2, ssRunning = 3 };

class TOutputSheduler {
 public:
  static constexpr int32_t DefaultNumBuffers = 20;
  static constexpr int32_t MinNumBuffers = 2;
  static constexpr int32_t MaxNumBuffers = 200;
  static constexpr uint32_t AcknowledgeTimeoutMs = 5000;
  static constexpr uint32_t ErrorBoxTimeoutMs = 20000;

  using TCallback = std::function<void(int32_t count, int32_t bufferIndex)>;

  // enterAccess and leaveAccess bracket every preparation on the prepare thread (the
  // show-wide access; empty: none).
  explicit TOutputSheduler(IShedulerClock& clock, std::function<bool()> enterAccess = {},
                           std::function<void()> leaveAccess = {});
  ~TOutputSheduler();
  TOutputSheduler(const TOutputSheduler&) = delete;
  TOutputSheduler& operator=(const TOutputSheduler&) = delete;

  // Set before the first state change.
  TCallback OnPrepare;
  TCallback OnSend;

  bool SetState(uint8_t state);
  uint8_t GetState() const { return state_.load(); }
  uint8_t GetAckState() const { return ackState_.load(); }
  int32_t GetPeriod() const { return PeriodMS; }
  int32_t GetNumBuffers() const { return numBuffers_.load(); }
  void SetNumBuffers(int32_t n);
  // The owner's prepare callback calls it for every buffer it has filled.
  void BufferPrepared() { ahead_.fetch_add(1); }

  bool Prepare();
  bool Run();
  bool Stop();

  // ---- Statistics ----
  int32_t Errors() const { return errors_.load(); }
  int32_t Ahead() const { return ahead_.load(); }
  int32_t MinAhead() const { return minAhead_.load(); }
  int32_t LastDelay() const { return lastDelay_.load(); }
  int32_t MaxDelay() const { return maxDelay_.load(); }
  int32_t Count() const { return count_.load(); }
  int64_t NextTick() const { return nextTick_.load(); }

  // Waits until every queued preparation has run (tests and the export); false on time-out.
  bool WaitPrepareIdle(uint32_t timeoutMs);

  const int32_t PeriodMS = 50;

 private:
  void Execute();
  void ExecutePrepare();
  void Wake();
  bool WaitAcknowledged(uint32_t timeoutMs);
  void DropPrepareRequests();
  void PostPrepare(int32_t count, int32_t bufferIndex);
  void ShowInternalError(const std::string& text);

  IShedulerClock& clock_;
  std::function<bool()> enterAccess_;
  std::function<void()> leaveAccess_;

  std::atomic<uint8_t> state_{ssStopped};
  std::atomic<uint8_t> ackState_{ssStopped};
  std::atomic<int64_t> nextTick_{INT32_MAX};
  std::atomic<int32_t> numBuffers_{DefaultNumBuffers};
  std::atomic<int32_t> count_{0};
  std::atomic<int32_t> bufferIndex_{0};
  std::atomic<int32_t> lastDelay_{0};
  std::atomic<int32_t> maxDelay_{0};
  std::atomic<int32_t> errors_{0};
  std::atomic<int32_t> ahead_{0};
  std::atomic<int32_t> minAhead_{DefaultNumBuffers};
  std::recursive_mutex stateLock_;
  std::mutex prepareLock_;

  // The scheduler thread's wake-up and its acknowledgements.
  std::mutex wakeLock_;
  std::condition_variable wakeChanged_;
  bool woken_ = false;
  std::condition_variable acknowledged_;
  std::atomic<bool> terminate_{false};
  std::thread::id threadId_;

  // The prepare requests, in order.
  std::mutex queueLock_;
  std::condition_variable queueChanged_;
  std::deque<std::pair<int32_t, int32_t>> queue_;
  bool preparing_ = false;
  bool quit_ = false;

  std::thread thread_;
  std::thread prepareThread_;
};
