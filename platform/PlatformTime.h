#pragma once
// Millisecond clock of the multimedia timer: a 32-bit count that wraps like the original.
#include <cstdint>

namespace platform {

// Milliseconds of the monotonic clock, truncated to 32 bits.
uint32_t TimeGetTimeMS();

// Tests drive every master-tick timing through this; nullptr restores the real clock.
using TimeSourceFn = uint32_t (*)();
void SetTimeSourceForTests(TimeSourceFn source);
// False while a test's source drives the clock.
bool TimeIsReal();

}  // namespace platform
