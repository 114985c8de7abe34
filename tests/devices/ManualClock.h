#pragma once
// A show clock the test steps by hand. The scheduler thread's sleeps end when the clock
// reaches their end (or a state change cuts them short); Advance returns once that thread
// sleeps again, so every step is one deterministic pass.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "devices/Output_Scheduler.h"

namespace devtest {

class TManualClock : public IShedulerClock {
 public:
  int64_t PositionMS() override {
    std::lock_guard lock(m_);
    return now_;
  }
  void Sleep(uint32_t ms) override {
    std::unique_lock lock(m_);
    if (interrupted_) {
      interrupted_ = false;
      return;
    }
    const int64_t until = now_ + ms;
    deadline_ = until;
    sleeping_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return now_ >= until || interrupted_; });
    interrupted_ = false;
    sleeping_ = false;
  }
  void Interrupt() override {
    std::lock_guard lock(m_);
    interrupted_ = true;
    cv_.notify_all();
  }
  // Moves the clock on; with waitForSleeper, returns once the scheduler sleeps again.
  void Advance(int64_t ms, bool waitForSleeper = true) {
    std::unique_lock lock(m_);
    now_ += ms;
    cv_.notify_all();
    if (waitForSleeper) {
      EXPECT_TRUE(cv_.wait_for(lock, std::chrono::seconds(10), [&] { return sleeping_ && deadline_ > now_; }))
          << "the scheduler did not sleep again at " << now_;
    }
  }
  // Returns once the scheduler sleeps (after Run, for instance).
  void WaitAsleep() { Advance(0, true); }
  void Set(int64_t ms) {
    std::lock_guard lock(m_);
    now_ = ms;
    cv_.notify_all();
  }
  uint32_t Tick() {
    std::lock_guard lock(m_);
    return uint32_t(now_);
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int64_t now_ = 0;
  int64_t deadline_ = 0;
  bool sleeping_ = false;
  bool interrupted_ = false;
};

}  // namespace devtest
