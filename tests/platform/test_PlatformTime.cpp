/*
 * Compares the millisecond tick with the monotonic clock, then swaps in a fake clock and takes it
 * out again.
 */
#include "platform/PlatformTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>

namespace {

// Cut to 32 bits, so it wraps after 4,294,967,296 ms, about 49.7 days.
uint32_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

std::atomic<uint32_t> gFakeNow{0};
uint32_t FakeClock() { return gFakeNow.load(); }

TEST(PlatformTime, FollowsTheMonotonicClockInMilliseconds) {
  const uint32_t before = MonotonicMs();
  const uint32_t tick = platform::TimeGetTimeMS();
  const uint32_t after = MonotonicMs();
  // Unsigned differences, so the check holds across the 32-bit wrap too.
  EXPECT_LE(static_cast<uint32_t>(tick - before), static_cast<uint32_t>(after - before));
}

TEST(PlatformTime, TestSourceReplacesTheClockUntilCleared) {
  platform::SetTimeSourceForTests(&FakeClock);
  // Includes both ends of the 32-bit range, so neither 0 nor the maximum may be treated as "no
  // value".
  for (uint32_t value : {0u, 1234u, 0xFFFFFFFFu}) {
    gFakeNow = value;
    EXPECT_EQ(platform::TimeGetTimeMS(), value);
  }
  platform::SetTimeSourceForTests(nullptr);
  gFakeNow = MonotonicMs() + 100000u;  // far from the real clock, so a stale source shows
  const uint32_t before = MonotonicMs();
  const uint32_t tick = platform::TimeGetTimeMS();
  // A leftover fake clock would give a difference near 100,000.
  EXPECT_LE(static_cast<uint32_t>(tick - before), 1000u);
}

}  // namespace
