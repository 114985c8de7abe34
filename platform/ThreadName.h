#pragma once
// A thread's name as the system lists it (ps -L, top -H, a debugger), so what wakes an idle
// program can be told apart; the system keeps 15 characters.
#include <pthread.h>

namespace platform {
inline void NameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }
}  // namespace platform
