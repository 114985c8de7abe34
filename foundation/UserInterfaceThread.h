#pragma once
// Whether the caller runs on the application's thread (false before an application exists).
bool OnUserInterfaceThread();
