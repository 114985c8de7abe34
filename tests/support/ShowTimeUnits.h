#pragma once
// Show times in tests, written in seconds and milliseconds.
#include <cstdint>

#include "project/CustomCommand.h"

constexpr int64_t Sec(double seconds) { return int64_t(seconds * double(ShowTimePerSecond)); }
constexpr int64_t Ms(int64_t ms) { return ms * ShowTimePerMillisecond; }
// One millisecond of show time.
constexpr int64_t kMs = ShowTimePerMillisecond;
