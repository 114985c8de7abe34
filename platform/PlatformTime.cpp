#include "platform/PlatformTime.h"

#include <atomic>
#include <ctime>

namespace platform {

namespace {

// Read on every tick by time-critical threads, so it must never take a lock.
std::atomic<TimeSourceFn> gTimeSource{nullptr};
static_assert(std::atomic<TimeSourceFn>::is_always_lock_free);

}  // namespace

uint32_t TimeGetTimeMS() {
  if (TimeSourceFn source = gTimeSource.load(std::memory_order_acquire)) return source();
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);  // wraps after 49.7 days, as callers expect
}

void SetTimeSourceForTests(TimeSourceFn source) { gTimeSource.store(source, std::memory_order_release); }

bool TimeIsReal() { return gTimeSource.load(std::memory_order_acquire) == nullptr; }

}  // namespace platform
