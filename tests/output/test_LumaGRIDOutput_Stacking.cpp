// Which window is on top of the window manager's stacking.
#include <gtest/gtest.h>

#include <map>

#include "output/LumaGRIDOutput_Stacking.h"

namespace {

// Checks how TopmostOwnerInStacking reduces a bottom-to-top list of window ids to one id: it
// starts at the last entry and climbs through the owner lookup, where 0 means no owner.
constexpr uint32_t kStackOutput = 0x100, kStackOther = 0x300, kStackDialog = 0x400;

TEST(OutputStacking, TheTopWindowIsTakenUpItsOwnerChain) {
  // 0x500 and 0x501 own each other, so the climb has to end by itself; started at 0x500 it yields
  // 0x501.
  const std::map<uint32_t, uint32_t> owners = {{kStackDialog, kStackOutput}, {0x500, 0x501}, {0x501, 0x500}};
  const auto owner = [&owners](uint32_t w) {
    const auto it = owners.find(w);
    return it == owners.end() ? 0u : it->second;
  };
  const struct {
    const char* name;
    std::vector<uint32_t> stacking;
    uint32_t top;
  } cases[] = {
      {"empty", {}, 0},
      {"the output on top", {kStackOther, kStackOutput}, kStackOutput},
      {"another window on top", {kStackOutput, kStackOther}, kStackOther},
      {"the output's dialog on top", {kStackOther, kStackOutput, kStackDialog}, kStackOutput},
      {"an owner loop ends", {kStackOutput, 0x500}, 0x501},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TopmostOwnerInStacking(c.stacking, owner), c.top);
  }
}

}  // namespace
