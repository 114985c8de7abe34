#include "platform/RealTimePriority.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

// Restores the switch as the test program found it.
class RealTimeSwitch {
 public:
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
    const int before = RealTimePriorityRequestsMade();
    std::string why;
    EXPECT_TRUE(RealTimePriorityDisabled());
    EXPECT_FALSE(RequestRealTimePriority(TRealTimeLevel::Highest, &why));
    EXPECT_NE(why.find("ORVEL_NO_REALTIME"), std::string::npos);
    EXPECT_EQ(RealTimePriorityRequestsMade(), before);
  }
  for (const char* value : {static_cast<const char*>(nullptr), "0", ""}) {
    RealTimeSwitch on(value);
    EXPECT_FALSE(RealTimePriorityDisabled());
  }
}
