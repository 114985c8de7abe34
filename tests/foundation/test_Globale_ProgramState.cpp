/*
 * Checks the process-wide program state: the busy counter, the stack of saved screen cursors,
 * memory figures and colour arithmetic. Cursor and colour tests install hooks in place of the
 * window system and must remove them afterwards, because the hooks outlast the test. Colours are
 * 32-bit values with alpha in the top byte, and the expected results pin down truncation as well
 * as the formulas.
 */
#include "foundation/Globale_ProgramState.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

namespace {

TEST(GlobaleProgramState, BusyCounter) {
  // Other code may already have raised the counter, so everything is measured from its present
  // value.
  const int32_t before = ProgramBusyCount.load();
  EXPECT_EQ(SetProgramBusy(true), before + 1);
  EXPECT_TRUE(IsProgramBusy());
  EXPECT_EQ(SetProgramBusy(true), before + 2);
  EXPECT_EQ(SetProgramBusy(false), before + 1);
  EXPECT_EQ(SetProgramBusy(false), before);
  EXPECT_EQ(IsProgramBusy(), before > 0);
}

class GlobaleCursorStack : public ::testing::Test {
 protected:
  // The hooks go first: the test body has returned by now, and popping with them in place would
  // write to variables that no longer exist.
  void TearDown() override {
    SetScreenCursorHooks(nullptr, nullptr);  // the test's hooks refer to its locals
    while (CursorStackCount() > 0) PopCursor();
  }
};

TEST_F(GlobaleCursorStack, PopWithOneSavedRestoresDefault) {
  // Starts with a cursor other than the default, so that restoring the saved one would be noticed.
  int screen = crDragCopy;
  SetScreenCursorHooks([&] { return screen; }, [&](int c) { screen = c; });
  PushCursor(crHourGlass);
  EXPECT_EQ(screen, crHourGlass);
  EXPECT_EQ(CursorStackCount(), 1u);
  PopCursor();
  // With one saved cursor the stack empties and the default is shown, not the saved one.
  EXPECT_EQ(screen, crDefault);
  EXPECT_EQ(CursorStackCount(), 0u);
  PopCursor();  // popping an empty stack is harmless
  EXPECT_EQ(screen, crDefault);
}

TEST_F(GlobaleCursorStack, NestedPushesRestoreInOrder) {
  int screen = crDragMove;
  SetScreenCursorHooks([&] { return screen; }, [&](int c) { screen = c; });
  PushCursor(crHourGlass);  // saves crDragMove
  PushCursor(crLocked);     // saves crHourGlass
  PushCursor(crAppStart);   // saves crLocked
  PopCursor();
  EXPECT_EQ(screen, crLocked);
  PopCursor();
  EXPECT_EQ(screen, crHourGlass);
  EXPECT_EQ(CursorStackCount(), 1u);
  // The last pop shows the default, not the crDragMove saved by the first push.
  PopCursor();
  EXPECT_EQ(screen, crDefault);
}

TEST_F(GlobaleCursorStack, WorksWithoutWindowLayer) {
  PushCursor(crHourGlass);
  PushCursor(crNull);
  PopCursor();
  PopCursor();
  EXPECT_EQ(CursorStackCount(), 0u);
  // The stand-in screen cursor now holds the default again.
  int seen = -1;
  // The two hooks are independent: here only the setter is given.
  SetScreenCursorHooks(nullptr, [&](int c) { seen = c; });
  PushCursor(crMoveX);
  EXPECT_EQ(seen, crMoveX);
}

TEST(GlobaleProgramState, CustomCursorTableIsConsistent) {
  std::set<int> ids;
  std::set<std::string_view> names;
  for (const auto& c : CustomCursorResources) {
    // insert reports false in second for a duplicate, so each id and each name may occur once.
    EXPECT_TRUE(ids.insert(c.Cursor).second) << c.ResourceName;
    EXPECT_TRUE(names.insert(c.ResourceName).second) << c.ResourceName;
    EXPECT_GE(c.Cursor, 1);
    EXPECT_LE(c.Cursor, 70);
  }
  EXPECT_EQ(crNull, 6);
  EXPECT_EQ(crLUMAGRID_EDIT4PARAMS_FOURTH, 70);
}

TEST(GlobaleProgramState, CheckAssertion) {
  // A failed check is returned as text and does not stop the program; an empty text means it held.
  EXPECT_EQ(CheckAssertion(false, "filter state"), "Assertion failed: filter state");
  EXPECT_EQ(CheckAssertion(true, "filter state"), "");
}

TEST(GlobaleProgramState, MemoryFigures) {
  int64_t workingSet = 0, available = 0;
  ASSERT_TRUE(GetMemoryUsage(workingSet, available));
  EXPECT_GT(workingSet, 0);

  TMemoryStatusEx status;
  EXPECT_EQ(status.dwLength, 64u);
  ASSERT_TRUE(GlobalMemoryStatusExCompat(status));
  EXPECT_GT(status.ullTotalPhys, 0u);
  EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
  EXPECT_LE(status.dwMemoryLoad, 100u);
  EXPECT_LE(available, static_cast<int64_t>(status.ullTotalPhys));
  EXPECT_GE(status.ullTotalPageFile, status.ullTotalPhys);

  TMemoryStatusEx tooShort;
  tooShort.dwLength = 55;
  // Cleared first because errno keeps the value of an earlier failure.
  errno = 0;
  EXPECT_FALSE(GlobalMemoryStatusExCompat(tooShort));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(tooShort.ullTotalPhys, 0u);
  // 56 is the shortest length accepted; at 55 the call fails and the record stays unfilled.
  tooShort.dwLength = 56;
  EXPECT_TRUE(GlobalMemoryStatusExCompat(tooShort));
}

TEST(GlobaleColours, InvertAndAdjustBrightness) {
  // Alpha stays 80; each other channel becomes 255 minus itself, as 12 to ED.
  EXPECT_EQ(InvertColorRGB(0x80123456), 0x80EDCBA9u);

  // Limits may be given as percent or as fractions. The shift depends on the mean but is applied
  // per channel: C8, 64, 00 has mean 100, so 200 gains trunc(55 * 0.108) = 5 and 0 gains 27,
  // giving CD, 74, 1B.
  struct Case {
    TColor color;
    int minC, maxC;
    double lighten, darken;
    TColor result;
  } cases[] = {
      // mean 100/255: each + trunc((255 - c) * (0.5 - 0.392))
      {0xFF646464, 0, 255, 50, 80, 0xFF747474},
      {0xFF646464, 0, 255, 0.5, 0.8, 0xFF747474},
      {0x12C86400, 0, 255, 50, 80, 0x12CD741B},
      // mean 230/255: each - trunc(230 * (0.902 - 0.8)) = 230 - 23
      {0x40E6E6E6, 0, 255, 50, 80, 0x40CFCFCF},
      {0xFF999999, 0, 255, 50, 80, 0xFF999999},  // between the limits: unchanged
      {0xFF000000, 100, 200, 50, 80, 0xFF7F7F7F},
      {0xFF000000, 150, 200, 50, 80, 0xFF969696},  // raised to the minimum
      {0xFFFFFFFF, 0, 200, 50, 80, 0xFFC8C8C8},    // held at the maximum
  };
  for (const auto& c : cases)
    EXPECT_EQ(AdjustColorBrightness(c.color, c.minC, c.maxC, c.lighten, c.darken), c.result)
        << std::hex << c.color;
}

TEST(GlobaleColours, ColorFade) {
  TColorFade fade = InitColorFade(0xFF000000, 0xFFFFFFFF);
  EXPECT_EQ(ComputeColorFade(fade, 0.5), 0xFF7F7F7Fu);
  EXPECT_EQ(fade.Color, 0xFF7F7F7Fu);
  // Per channel A 0->128, R 200->100, G 100->50, B 50->0; truncation goes towards the start.
  fade = InitColorFade(0x00C86432, 0x80643200);
  // Green goes from 100 by trunc(-12.5) = -12 to 88, which is 58 in hex; rounding down would give
  // 57.
  EXPECT_EQ(ComputeColorFade(fade, 0.25), 0x20AF5826u);
  EXPECT_EQ(ComputeColorFade(fade, 0.0), 0x00C86432u);
  EXPECT_EQ(ComputeColorFade(fade, 1.0), 0x80643200u);
}

TEST(GlobaleColours, SystemColoursGoThroughTheHook) {
  // Has no captures, and answers 0 for an index the test does not expect.
  SetSystemColorHook([](int index) -> TColor {
    switch (index) {
      case 15: return 0xFF000000;
      case 16: return 0xFF0000FF;
      case 27: return 0xFF646464;
      default: return 0;
    }
  });
  // System colours are resolved here, once, so the fade holds plain colours from then on.
  TColorFade fade = InitColorFade(clBtnFace, clBtnShadow);
  EXPECT_EQ(fade.StartColor, 0xFF000000u);
  EXPECT_EQ(fade.EndColor, 0xFF0000FFu);
  EXPECT_EQ(ComputeColorFade(fade, 0.5), 0xFF00007Fu);
  UpdateCaptionGradientColor();
  // Colour 27 has mean 100 and is lightened from 64 to 74, as in the first brightness case.
  EXPECT_EQ(ProgramAccentColor.load(), 0xFF747474u);
  EXPECT_EQ(ColorToRGB(0xFF123456), 0xFF123456u);  // an ordinary colour
  SetSystemColorHook(nullptr);
  // Without a hook a system colour still resolves to something other than its own code.
  EXPECT_NE(ColorToRGB(clBtnFace), clBtnFace);
}

}  // namespace
