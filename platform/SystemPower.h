#pragma once
// Powering this machine off through the login manager (logind over the system bus), as
// an unprivileged program may when the desktop's policy allows it.
#include <string>

namespace platform {

// True when the login manager took the request; error gets its reason otherwise.
bool RequestPowerOff(std::string* error = nullptr);

}  // namespace platform
