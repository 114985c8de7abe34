#pragma once
// Setting this machine's clock through the time service (timedated over the system bus),
// as an unprivileged program may when the desktop's policy allows it.
#include <ctime>
#include <string>

namespace platform {

// True when the time service took the new time; error gets its reason otherwise.
bool SetSystemClock(std::time_t when, std::string* error = nullptr);

}  // namespace platform
