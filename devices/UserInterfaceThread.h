#pragma once
// Which thread is the user-interface thread: the application's, or the one a test names.
// Boxes and stops that only that thread may carry out are queued from any other.
#include <thread>

bool IsUserInterfaceThread();
// Tests without an application name their own thread (a default id clears it).
void SetUserInterfaceThreadForTests(std::thread::id id);
