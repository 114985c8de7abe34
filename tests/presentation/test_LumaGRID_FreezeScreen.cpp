/*
 * Checks when a freeze of the output is passed on to the renderer, and with which time-out, fade
 * and mode. The freeze object reads its settings from the options and the play status, and a fake
 * renderer writes the calls it gets into one string, so their order and arguments are compared
 * together. Changes to the options after construction still count, which the tests rely on.
 */
#include "presentation/LumaGRID_FreezeScreen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TFakeFreezeRenderer : ILumaGRIDFreezeRenderer {
  std::string log;
  void ActivateFreezeScreen(int32_t timeOutMS, int32_t fadeMS, int32_t mode) override {
    log += "freeze " + std::to_string(timeOutMS) + " " + std::to_string(fadeMS) + " " + std::to_string(mode) + ";";
  }
  void ReleaseFreezeScreen(int32_t fadeMS, int32_t mode) override {
    log += "release " + std::to_string(fadeMS) + " " + std::to_string(mode) + ";";
  }
};

// The freeze object is built from options, status and renderer, and members are constructed in
// declaration order, so it has to stay last.
struct TFreezeFixture {
  TLumaGRIDOutputOptions options;
  ILumaGRIDPlayStatusOutput output;
  TLumaGRIDPlayStatus status{output};
  TFakeFreezeRenderer renderer;
  TLumaGRIDFreezeScreen freeze{options, status, renderer};
  TFreezeFixture() {
    options.GlobalFreezeScreenTimeOutMS = 1500;
    options.GlobalFreezeScreenFadeDurationMS = 250;
  }
};

// Trigger 0 follows the global option, 1 and 2 freeze even with the option off, and 3 does not
// freeze even with it on. A time of -1 takes the option's value, separately for time-out and fade:
// 800 and -1 give 800 and 250.
TEST(LumaGRIDFreezeScreen, ACuesTriggerDecidesWhetherTheGlobalOptionCounts) {
  struct TCase {
    bool globalEnabled;
    uint8_t mode;
    int32_t timeOut, fade;
    uint8_t trigger;
    int32_t result;
    const char* log;
  };
  const TCase cases[] = {
      {true, 1, 500, 200, 3, 0, ""},
      {false, 1, -1, -1, 0, 0, ""},
      {false, 1, -1, -1, 1, 1, "freeze 1500 250 1;"},
      {true, 1, -1, -1, 0, 1, "freeze 1500 250 1;"},
      {true, 2, 800, -1, 2, 1, "freeze 800 250 2;"},
      {false, 0, 800, 100, 2, 1, "freeze 800 100 0;"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.trigger) + (c.globalEnabled ? " enabled" : " disabled"));
    // A new fixture per row starts with an empty log, so an empty expected log means the renderer
    // was not called.
    TFreezeFixture f;
    f.options.GlobalFreezeScreenEnabled = c.globalEnabled;
    EXPECT_EQ(f.freeze.GlobalFreezeScreenEnabled(), c.globalEnabled);
    EXPECT_EQ(f.freeze.FreezeScreen(c.mode, c.timeOut, c.fade, c.trigger), c.result);
    EXPECT_EQ(f.renderer.log, c.log);
  }
}

TEST(LumaGRIDFreezeScreen, AroundAJumpModeTwoFollowsThePlayStatus) {
  TFreezeFixture f;
  f.options.GlobalFreezeScreenMode = 2;
  // With mode 2 set, the renderer gets 0 before play starts and 1 while playing.
  EXPECT_EQ(f.freeze.GlobalFreezeScreen(), 1);
  f.status.SetPlayStatus(LumaGRIDPlaying);
  EXPECT_EQ(f.freeze.GlobalFreezeScreen(), 1);
  f.freeze.ReleaseFreezeScreen();
  EXPECT_EQ(f.renderer.log, "freeze 1500 250 0;freeze 1500 250 1;release 250 1;");
  EXPECT_EQ(f.options.GlobalFreezeScreenMode, 2) << "the setting itself stays";
  f.options.GlobalFreezeScreenEnabled = false;
  f.renderer.log.clear();
  EXPECT_EQ(f.freeze.GlobalFreezeScreen(), 0);
  EXPECT_EQ(f.renderer.log, "");
}

}  // namespace
