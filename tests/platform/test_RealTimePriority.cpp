/*
 * Checks how threads ask for raised or real-time scheduling and how the environment variable
 * ORVEL_NO_REALTIME stops such requests. Each test sets the variable through a scoped object and
 * reads the outcome from the return value, the request counter or the kernel's own view of the
 * thread.
 */
#include "platform/RealTimePriority.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <thread>

// Restores the switch as the test program found it.
class RealTimeSwitch {
 public:
  // A null value removes the variable, while an empty string sets it to empty. The old value is
  // copied because the pointer from getenv may not outlive the setenv that follows.
  explicit RealTimeSwitch(const char* value) {
    if (const char* old = ::getenv("ORVEL_NO_REALTIME")) saved_ = old, had_ = true;
    if (value)
      ::setenv("ORVEL_NO_REALTIME", value, 1);
    else
      ::unsetenv("ORVEL_NO_REALTIME");
  }
  ~RealTimeSwitch() {
    if (had_)
      ::setenv("ORVEL_NO_REALTIME", saved_.c_str(), 1);
    else
      ::unsetenv("ORVEL_NO_REALTIME");
  }

 private:
  std::string saved_;
  bool had_ = false;
};

TEST(RealTimePriority, TheSwitchKeepsTheSystemFromBeingAsked) {
  for (const char* value : {"1", "yes"}) {
    RealTimeSwitch off(value);
    // The counter has to stand still, which shows that the refusal came from the switch and not
    // from the system.
    const int before = RealTimePriorityRequestsMade();
    std::string why;
    EXPECT_TRUE(RealTimePriorityDisabled());
    EXPECT_FALSE(RequestRealTimePriority(TRealTimeLevel::Highest, &why));
    EXPECT_NE(why.find("ORVEL_NO_REALTIME"), std::string::npos);
    EXPECT_EQ(RealTimePriorityRequestsMade(), before);
  }
  // Unset, "0" and empty all leave requests allowed.
  for (const char* value : {static_cast<const char*>(nullptr), "0", ""}) {
    RealTimeSwitch on(value);
    EXPECT_FALSE(RealTimePriorityDisabled());
  }
}

// A raised normal priority never makes the thread real-time, and lowering gives the normal
// nice value back; without the right to raise, the call says so and changes nothing.
TEST(RealTimePriority, ARaisedNormalPriorityStaysInNormalScheduling) {
  RealTimeSwitch on("0");
  // Linux keeps the nice value and policy per thread, so a thread of its own keeps the change away
  // from later tests.
  std::thread([] {
    const int niceBefore = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    std::string why;
    const bool raised = RequestRaisedNormalPriority(true, &why);
    int policy = -1;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &policy, &param);
    EXPECT_EQ(policy, SCHED_OTHER);
    const int niceRaised = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    if (raised)
      EXPECT_EQ(niceRaised, -5);
    else
      EXPECT_EQ(niceRaised, niceBefore) << why;
    if (raised) {
      EXPECT_TRUE(RequestRaisedNormalPriority(false));
      EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), 0);
    }
  }).join();
  // Destroyed before the first switch object, so it puts back "0" and the first then restores the
  // original value.
  RealTimeSwitch off("1");
  const int before = RealTimePriorityRequestsMade();
  EXPECT_FALSE(RequestRaisedNormalPriority(true));
  EXPECT_EQ(RealTimePriorityRequestsMade(), before);
}

// Normal hands a time-critical level back: the thread leaves the real-time class.
TEST(RealTimePriority, TheNormalLevelIsNormalScheduling) {
  RealTimeSwitch on("0");
  std::thread([] {
    std::string why;
    EXPECT_TRUE(RequestRealTimePriority(TRealTimeLevel::Normal, &why)) << why;
    int policy = -1;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &policy, &param);
    EXPECT_EQ(policy, SCHED_OTHER);
    EXPECT_EQ(param.sched_priority, 0);
  }).join();
}
