#pragma once
// Keeping the desktop's screen saver and power saving off while a show plays in a window,
// through the session's screen-saver service (org.freedesktop.ScreenSaver over D-Bus).
#include <functional>
#include <string>

namespace platform {

// Asks for (inhibit) or gives back the inhibition. Any thread; never waits: the request
// goes to the Qt application's thread and its answer is not waited for. Without a session
// bus or service, report gets one line and nothing else happens.
void SetScreenSaverInhibited(bool inhibit, const std::function<void(const std::string&)>& report);

}  // namespace platform
