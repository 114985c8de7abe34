#pragma once
// Time for the paced sound devices in the test's hand: Advance moves it on and returns
// once every device thread has played what fell due and sleeps again.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "platform/SoundDevices.h"

namespace audiotest {

class TManualSoundClock : public platform::ISoundClock {
 public:
  int64_t NowNs() override {
    std::lock_guard<std::mutex> lock(lock_);
    return now_;
  }
  bool SleepUntil(int64_t deadlineNs, const std::atomic<bool>& stop) override {
    std::unique_lock<std::mutex> lock(lock_);
    auto at = deadlines_.insert(deadlineNs);
    changed_.notify_all();
    changed_.wait(lock, [&] { return stop.load() || now_ >= deadlineNs; });
    deadlines_.erase(at);
    return !stop.load();
  }
  void Interrupt() override {
    std::lock_guard<std::mutex> lock(lock_);
    changed_.notify_all();
  }
  void ThreadStarted() override {
    std::lock_guard<std::mutex> lock(lock_);
    ++threads_;
  }
  void ThreadEnded() override {
    std::lock_guard<std::mutex> lock(lock_);
    --threads_;
    changed_.notify_all();
  }
  // Moves time on; true when every device thread caught up within 10 s.
  bool Advance(std::chrono::nanoseconds by) {
    std::unique_lock<std::mutex> lock(lock_);
    now_ += by.count();
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      return int(deadlines_.size()) == threads_ && (deadlines_.empty() || *deadlines_.begin() > now_);
    });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::multiset<int64_t> deadlines_;
  int threads_ = 0;
  int64_t now_ = 1000000000;
};

// Waits for a condition that other threads bring about; false after the time-out.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace audiotest
