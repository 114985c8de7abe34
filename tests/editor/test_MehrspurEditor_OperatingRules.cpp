// The rules behind the operator's commands, each over a table of cases: the position steps
// and their grid, the view's zoom and fit, the fine steps, the speed and volume steps, the
// edit-mode toggles and the insert key's cycle, the grid cycle and the split of a wave
// reference at the locator.
#include <gtest/gtest.h>

#include <string>

#include "editor/MehrSpur_Component.h"
#include "editor/MehrspurEditor_Rules.h"
#include "project/ClassDescriptors.h"
#include "project/CustomCommand.h"
#include "support/ShowTimeUnits.h"

namespace {

// All times here are built from kMs, so a table row reads in milliseconds or seconds whatever the
// unit below them is.
constexpr int64_t kSecond = 1000 * kMs;

// The target is the position plus or minus the step, cut down to a multiple of that same step. The
// one-minute step is the exception: it keeps the offset within the minute and drops only what is
// finer than a millisecond.
TEST(OperatingRulesTest, PositionStepsLandOnTheStepsGrid) {
  struct TCase {
    bool ctrl, shift, forward;
    int64_t from, expected;
  };
  // Because the cut follows the move, a backward step can cover more than its length: 10.75 s less
  // 100 ms is 10.65 s, which the 100 ms grid brings to 10.6 s.
  const TCase cases[] = {
      {false, false, true, 1500 * kMs, 2000 * kMs},       // 2.5 s aligned down to 2 s
      {false, false, false, 1500 * kMs, 0},               // 0.5 s aligned down to 0
      {false, false, false, 0, -1000 * kMs},              // the engine takes it as 0
      {true, true, true, 10700 * kMs, 70700 * kMs},       // one minute, not aligned
      {true, true, true, 10700 * kMs + 5, 70700 * kMs},   // ... but whole milliseconds
      {true, false, true, 10750 * kMs, 10800 * kMs},      // 100 ms on the 100 ms grid
      {true, false, false, 10750 * kMs, 10600 * kMs},     // 10.65 s aligned down
      {false, true, true, 10750 * kMs + 9999, 10751 * kMs},  // 1 ms
      {false, false, false, 700 * kMs, 0},                // -0.3 s truncates toward zero
  };
  for (const TCase& c : cases) {
    // The two keys choose the length: 1000 ms with none, 100 ms with ctrl, 1 ms with shift, 60000
    // ms with both.
    const int64_t step = PositionStepMs(c.ctrl, c.shift);
    EXPECT_EQ(PositionStepTarget(c.from, step, c.forward), c.expected)
        << c.from << (c.forward ? " +" : " -") << step << " ms";
  }
  EXPECT_EQ(PositionStepMs(false, false), 1000);
  EXPECT_EQ(PositionStepMs(true, true), 60000);
}

// The arguments are the position, the view's start, its length and the margin as a fraction of
// that length, taken off at both ends.
TEST(OperatingRulesTest, TheStepScrollsOnlyOutsideTheMargins) {
  // View 10 s .. 20 s with 10 % margins: 11 s .. 19 s need no scroll.
  EXPECT_TRUE(InsideViewMargins(15 * kSecond, 10 * kSecond, 10 * kSecond, 0.1));
  EXPECT_FALSE(InsideViewMargins(11 * kSecond, 10 * kSecond, 10 * kSecond, 0.1)) << "strictly inside";
  // One unit past the margin is enough, so both limits are exclusive to the exact unit.
  EXPECT_TRUE(InsideViewMargins(11 * kSecond + 1, 10 * kSecond, 10 * kSecond, 0.1));
  EXPECT_FALSE(InsideViewMargins(19 * kSecond, 10 * kSecond, 10 * kSecond, 0.1));
  EXPECT_FALSE(InsideViewMargins(25 * kSecond, 10 * kSecond, 10 * kSecond, 0.1));
}

// One zoom step changes 10 s by a fifth, to 8 s or 12 s. Zooming out is capped, so a length just
// under MaxShowTime ends exactly on it.
TEST(OperatingRulesTest, ZoomInOutAndFittingASpan) {
  EXPECT_EQ(ZoomedInLength(10 * kSecond), 8 * kSecond);
  EXPECT_EQ(ZoomedOutLength(10 * kSecond), 12 * kSecond);
  EXPECT_EQ(ZoomedOutLength(MaxShowTime), MaxShowTime) << "the largest length stays";
  EXPECT_EQ(ZoomedOutLength(MaxShowTime - 1000), MaxShowTime);

  struct TCase {
    const char* name;
    int64_t spanStart, spanEnd;
    double margin;
    int64_t lengthBefore;
    int64_t length, viewStart;
  };
  // The new length is the span divided by what the two margins leave, and the view starts one
  // margin before the span: 9 s / 0.9 = 10 s, then 10 s - 0.5 s = 9.5 s. With margins of 0.5
  // nothing is left to divide by, and the length becomes 1.
  const TCase cases[] = {
      {"9 s with 5 % margins", 10 * kSecond, 19 * kSecond, 0.05, 3 * kSecond, 10 * kSecond, 9500 * kMs},
      {"a float margin as the timeline keeps it", 10 * kSecond, 19 * kSecond, double(0.05f), 3 * kSecond,
       10 * kSecond, 9500 * kMs},
      {"8 s with 10 % margins", 0, 8 * kSecond, 0.1, 3 * kSecond, 10 * kSecond, -1 * kSecond},
      {"a span of length 0 only moves the start", 5 * kSecond, 5 * kSecond, 0.1, 20 * kSecond, 20 * kSecond,
       3 * kSecond},
      {"margins leaving no room", 0, 8 * kSecond, 0.5, 3 * kSecond, 1, -1},
  };
  for (const TCase& c : cases) {
    // The length goes in and comes out through the same variable. A span of length 0 leaves it
    // alone, and the start is then taken from the old length: 5 s - 0.1 * 20 s = 3 s.
    int64_t length = c.lengthBefore;
    int64_t start = -1;
    FitSpanIntoView(c.spanStart, c.spanEnd, c.margin, length, start);
    EXPECT_EQ(length, c.length) << c.name;
    EXPECT_EQ(start, c.viewStart) << c.name;
  }
}

TEST(OperatingRulesTest, FineStepsLandOnFiftyMilliseconds) {
  struct TCase {
    double from;
    bool up;
    double expected;
  };
  // A step moves by 50 ms and then cuts down to the 50 ms grid: 120 becomes 170 and lands on 150,
  // or becomes 70 and lands on 50. Downward the result stops at 1 unit, so it never reaches 0.
  const TCase cases[] = {
      {120 * kMs, true, 150 * kMs},  {140 * kMs, true, 150 * kMs}, {150 * kMs, true, 200 * kMs},
      {120 * kMs, false, 50 * kMs},  {50 * kMs, false, 1},         {1, false, 1},
      {0, true, 50 * kMs},
  };
  for (const TCase& c : cases)
    EXPECT_DOUBLE_EQ(c.up ? XFineIncremented(c.from) : XFineDecremented(c.from), c.expected) << c.from;

  // The Y step is a factor of ten, not a fixed amount, which is why 0 cannot be left by stepping.
  EXPECT_DOUBLE_EQ(YFineStepped(0.1, true), 1.0);
  EXPECT_DOUBLE_EQ(YFineStepped(0.1, false), 0.1 * 0.1);
  EXPECT_DOUBLE_EQ(YFineStepped(0.0, true), 0.0) << "0 stays 0";
  EXPECT_DOUBLE_EQ(YFineStepped(-3.0, true), 0.0) << "never below 0";
}

TEST(OperatingRulesTest, SpeedStepsRoundAndStopAtOneHundred) {
  struct TCase {
    float from;
    bool faster, fine;
    float expected;
  };
  // The rate moves by 0.01, or 0.001 when fine, is rounded to that many decimals and is held
  // within -100 to 100. Slower subtracts from the signed rate, so it passes through zero into
  // reverse: 0.004 - 0.01 = -0.006 rounds to -0.01.
  const TCase cases[] = {
      {1.0f, true, false, 1.01f},      {1.0f, true, true, 1.001f},        {1.0f, false, false, 0.99f},
      {99.995f, true, false, 100.0f},  {-99.995f, false, false, -100.0f}, {100.0f, true, false, 100.0f},
      {0.004f, false, false, -0.01f},  {1.0044f, true, true, 1.005f},     {0.0f, true, false, 0.01f},
  };
  for (const TCase& c : cases)
    EXPECT_FLOAT_EQ(SteppedPlaybackRate(c.from, c.faster, c.fine), c.expected)
        << c.from << (c.faster ? " faster" : " slower") << (c.fine ? " fine" : "");
}

TEST(OperatingRulesTest, SystemVolumeStaysInItsRange) {
  constexpr uint32_t kMax = 65535;
  // Integer division makes the step 655. It is signed because the same function steps down with
  // -step.
  const int64_t step = kMax / 100;
  EXPECT_EQ(SteppedSystemVolume(step, -step, kMax), 0u);
  // 327 - 655 is negative. Computed in unsigned arithmetic it would wrap to a huge value and be
  // limited to the maximum.
  EXPECT_EQ(SteppedSystemVolume(step / 2, -step, kMax), 0u) << "below 1 % ends at 0, not at the maximum";
  EXPECT_EQ(SteppedSystemVolume(kMax - 1, step, kMax), kMax);
  EXPECT_EQ(SteppedSystemVolume(1000, step, kMax), 1000u + step);
  EXPECT_EQ(SystemVolumePercent(kMax, kMax), 100);
  // 32767 of 65535 is just under 50 %, so the percentage has to be rounded, not cut off.
  EXPECT_EQ(SystemVolumePercent(kMax / 2, kMax), 50);
  // A maximum of 0 yields 0 and is not divided by.
  EXPECT_EQ(SystemVolumePercent(100, 0), 0);
}

TEST(OperatingRulesTest, EditModeTogglesAndTheActualEditModeButton) {
  EXPECT_EQ(ToggledEditMode(1, 11), 11);
  EXPECT_EQ(ToggledEditMode(11, 11), 1) << "a second press returns to normal editing";
  // Only a press on the mode already active goes back to 1; from a different mode the button
  // switches straight over.
  EXPECT_EQ(ToggledEditMode(9, 11), 11);

  struct TCase {
    uint8_t last, current;
    int32_t expected;
  };
  // When the recorded and the current mode differ, the button returns to the recorded one, with a
  // recorded 0 giving LockEditing. When they are equal it goes to 1, or to the lock if both are
  // already 1.
  const TCase cases[] = {
      {1, 1, LockEditing},  // right after start: normal editing locks
      {0, 0, 1},            // the lock recorded: back to editing
      {0, 1, LockEditing},  // ... and from then on between the two
      {11, 11, 1},          // in the remembered insert mode: to normal editing
      {11, 1, 11},          // ... and back to it
      {11, 3, 11},
  };
  // The casts make the message show numbers, since a uint8_t would be streamed as a character.
  for (const TCase& c : cases)
    EXPECT_EQ(ActualEditModeTarget(c.last, c.current), c.expected) << int(c.last) << "/" << int(c.current);
}

// The track classes the insert key tells apart, by name.
class TNamedTrackClass : public TTrackClassDescriptor {
 public:
  // Only the name and the ancestor matter to these tests, so the third argument stays null.
  TNamedTrackClass(const char* name, const TTrackClassDescriptor* base) : TTrackClassDescriptor(name, base, nullptr) {}
};

TEST(OperatingRulesTest, TheInsertKeyCyclesThroughTheModesOfTheTrackKind) {
  const TNamedTrackClass wave("TWaveSpurControl", nullptr);
  const TNamedTrackClass dmx("TDMXSpurControl", nullptr);
  // This name is not one the lookup knows; the kind is found by following the base to the DMX
  // class.
  const TNamedTrackClass derivedDMX("TMyDMXTrack", &dmx);
  const TNamedTrackClass object("TLumaGRIDObjectSpurControl", nullptr);
  const TNamedTrackClass other("TTestSpurControl", nullptr);
  EXPECT_EQ(TrackKindOfClass(&wave), 1);
  EXPECT_EQ(TrackKindOfClass(&derivedDMX), 5) << "by its ancestor";
  EXPECT_EQ(TrackKindOfClass(&object), 4);
  EXPECT_EQ(TrackKindOfClass(&other), 0);
  EXPECT_EQ(TrackKindOfClass(nullptr), 0);

  std::array<int32_t, EditModeCount> kinds{};
  // The kinds are copied from the real EditModeTable and indexed by edit mode, so the walks below
  // depend on that table's contents and change with it.
  for (size_t i = 0; i < kinds.size(); ++i) kinds[i] = EditModeTable[i].TrackKind;
  const auto walk = [&](uint8_t from, int32_t kind, int steps) {
    std::string modes;
    for (int i = 0; i < steps; ++i) {
      // Each result is the start of the next step, as with repeated presses of the key.
      from = NextInsertCommandsMode(from, kind, kinds);
      modes += std::to_string(from) + " ";
    }
    return modes;
  };
  // The search goes upward from the current mode to the next one of the track's kind, and back to
  // 1 when none is left. Kind 5 has only mode 22, so the key alternates.
  EXPECT_EQ(walk(1, 5, 4), "22 1 22 1 ") << "over a DMX track";
  EXPECT_EQ(walk(1, 2, 10), "9 10 11 12 13 14 15 16 17 1 ") << "over a Z-LNK track";
  // Kind 0 does not filter: the 17 modes from 6 to 22 all come up, and the 18th step returns to 1.
  EXPECT_EQ(walk(1, 0, 18), "6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 1 ") << "over no track";
  EXPECT_EQ(walk(3, 3, 2), "18 1 ") << "from another mode over a control track";
}

TEST(OperatingRulesTest, TheGridCycle) {
  // The three flags say which grid entry is checked now; the result is the entry after it, with
  // the third wrapping round to 0.
  EXPECT_EQ(NextGridState(true, false, false), 1);
  EXPECT_EQ(NextGridState(false, true, false), 2);
  EXPECT_EQ(NextGridState(false, false, true), 0);
  EXPECT_EQ(NextGridState(false, false, false), 0) << "none checked goes to OFF";
}

TEST(OperatingRulesTest, SplittingAWaveReferenceAtTheLocator) {
  TWaveReferenceSplit split;
  // 10 s from 20 s, split 4 s in, played from sample 1000 at 48 kHz.
  ASSERT_TRUE(SplitWaveReferenceAt(20 * kSecond, 10 * kSecond, 2 * kSecond, 1000, 24 * kSecond, 48000, split));
  // The first part ends at the locator: 24 s - 20 s = 4 s. The second takes over the remaining 6
  // s, so the two together still cover the original 10 s.
  EXPECT_EQ(split.FirstDuration, 4 * kSecond);
  EXPECT_EQ(split.SecondStart, 24 * kSecond);
  EXPECT_EQ(split.SecondDuration, 6 * kSecond);
  // The play position counts samples, not show time: the 4 s cut off are 192000 samples at 48 kHz,
  // added to the original 1000.
  EXPECT_EQ(split.SecondPlayFrom, 1000 + 4 * 48000);
  // The fade-out belongs to the end of the wave and so moves to the second part.
  EXPECT_EQ(split.SecondFadeOut, 2 * kSecond);
  // The locator on an edge or outside is refused.
  for (const int64_t locator : {20 * kSecond, 30 * kSecond, 19 * kSecond, 31 * kSecond})
    EXPECT_FALSE(SplitWaveReferenceAt(20 * kSecond, 10 * kSecond, 0, 0, locator, 48000, split)) << locator;
}

}  // namespace
