#pragma once
// The intervals between the render loop's frames, recorded from its pre-frame callback
// (the render thread) and read after the run.
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

struct TFrameIntervals {
  std::atomic<bool> Measuring{true};
  std::mutex Lock;
  std::vector<double> Milliseconds;
  std::chrono::steady_clock::time_point Last{};

  void Record() {
    if (!Measuring.load()) return;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> guard(Lock);
    if (Last.time_since_epoch().count() != 0)
      Milliseconds.push_back(std::chrono::duration<double, std::milli>(now - Last).count());
    Last = now;
  }
};
