#include "platform/RealTimePriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<int> gRequestsMade{0};

// Every request: refused while switched off, else counted (tests read the count).
bool RequestAllowed(std::string* why) {
  if (RealTimePriorityDisabled()) {
    if (why) *why = "switched off by ORVEL_NO_REALTIME";
    return false;
  }
  gRequestsMade.fetch_add(1);
  return true;
}
}  // namespace

bool RealTimePriorityDisabled() {
  const char* value = std::getenv("ORVEL_NO_REALTIME");
  return value && *value && std::strcmp(value, "0") != 0;
}

int RealTimePriorityRequestsMade() { return gRequestsMade.load(); }

bool RequestRealTimePriority(TRealTimeLevel level, std::string* why) {
  if (!RequestAllowed(why)) return false;
  if (level == TRealTimeLevel::Normal) {
    // Normal is the system's normal scheduling: a thread handing back its time-critical
    // level leaves the real-time class.
    sched_param normal{};
    if (const int err = pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal); err != 0) {
      if (why) *why = std::strerror(err);
      return false;
    }
    return true;
  }
  const int low = sched_get_priority_min(SCHED_FIFO);
  const int high = sched_get_priority_max(SCHED_FIFO);
  sched_param param{};
  switch (level) {
    case TRealTimeLevel::Normal: break;
    case TRealTimeLevel::High: param.sched_priority = (low + high) / 2; break;
    case TRealTimeLevel::Highest: param.sched_priority = high - 1; break;
  }
  if (const int err = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param); err != 0) {
    if (why) *why = std::strerror(err);
    return false;
  }
  return true;
}

bool RequestRaisedNormalPriority(bool raised, std::string* why) {
  if (!RequestAllowed(why)) return false;
  // A thread started by a real-time one inherits its policy: back to normal scheduling first.
  sched_param param{};
  if (const int err = pthread_setschedparam(pthread_self(), SCHED_OTHER, &param); err != 0) {
    if (why) *why = std::strerror(err);
    return false;
  }
  // On Linux the nice value of a thread is its own (set through its thread id).
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), raised ? -5 : 0) != 0) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  return true;
}

bool RequestLoweredPriority(std::string* why) {
  // Giving time away needs no right and cannot hold anyone off: never switched off, not
  // counted as a request.
  sched_param param{};
  if (const int err = pthread_setschedparam(pthread_self(), SCHED_OTHER, &param); err != 0) {
    if (why) *why = std::strerror(err);
    return false;
  }
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5) != 0) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  return true;
}
