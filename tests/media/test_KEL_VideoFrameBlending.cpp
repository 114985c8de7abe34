// Frame blending of the multi-buffer's players: the back buffers' exchange and the weight of
// the newest frame by technique, with the first-frame rule and the smoothing of the media
// time.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "media/KEL_VideoFrameBlending.h"

namespace {

constexpr int64_t kBlendFrame = 400000;  // 40 ms
constexpr double kBlendRefreshMS = 1000.0 / 60.0;  // 17 ms a display frame

// A blender holding two frames, the newer entered last.
TKEL_VideoFrameBlender TwoFrames(int32_t technique, int64_t older, int64_t newer) {
  TKEL_VideoFrameBlender b;
  b.SetTechnique(technique);
  for (int64_t t : {older, newer}) {
    b.PrepareNext(t);
    b.Stored(true);
  }
  return b;
}

TEST(VideoFrameBlendingTest, TheNewestFrameEntersRecordZeroAndTheOneNearerToItSurvives) {
  TKEL_VideoFrameBlender b;
  struct TStep {
    int64_t time;
    int64_t newest, previous;
  };
  const std::vector<TStep> steps = {
      {0, 0, -1},
      {4, 4, 0},
      {8, 8, 4},      // forward: the older one goes
      {100, 100, 8},  // a jump: record 0's frame is the nearer one and moves to record 1
      {96, 96, 100},  // backward: record 0 is not the nearer, so it is overwritten
  };
  for (const TStep& s : steps) {
    EXPECT_TRUE(b.NeedsBackBufferStore(s.time)) << s.time;
    b.PrepareNext(s.time);
    b.Stored(true);
    EXPECT_TRUE(b.FirstFrame());
    EXPECT_EQ(b.Newest().Time, s.newest) << s.time;
    if (s.previous >= 0) {
      EXPECT_EQ(b.Previous().Time, s.previous) << s.time;
    }
    EXPECT_EQ(b.Previous().Valid, s.previous >= 0) << s.time;
    EXPECT_NE(b.Newest().Slot, b.Previous().Slot);
  }
  EXPECT_FALSE(b.NeedsBackBufferStore(96));
  EXPECT_FALSE(b.NeedsBackBufferStore(100));
  EXPECT_TRUE(b.NeedsBackBufferStore(92));
  b.Reset();
  EXPECT_FALSE(b.Newest().Valid);
  double w = 0;
  EXPECT_FALSE(b.Weight(0, 1.0, kBlendFrame, 0, kBlendRefreshMS, w)) << "nothing stored: nothing drawn";
}

// W of the newest frame at a quarter, half and three quarters between the two frames: at
// the first draw after the newest came in, and once the smoothing has run out.
TEST(VideoFrameBlendingTest, TheWeightByTechniqueAtTheFirstDrawAndSettled) {
  const double s = std::sin(0.25 * 3.14159265358979);  // the sine at three quarters
  struct TCase {
    int32_t technique;
    double first[3], settled[3];
  };
  const std::vector<TCase> cases = {
      // Smoothed: the first draw starts the blend where the frame came in, one display
      // frame (17 ms) at most away from the time.
      {1, {0, 0.075, 0.325}, {0.25, 0.5, 0.75}},
      {2, {0, 0, 0}, {0.25, 0.5, 0.75}},  // the first draw shows the older frame alone
      {3, {0, 0, s}, {0, 0, s}},          // the older alone up to the middle, then a sine
      {4, {0, 0, 0}, {0, 0, s}},
      {5, {0, 0, 0}, {0, 0, s}},
      {6, {0, 1, 1}, {0, 1, 1}},  // the nearer alone
      {9, {0, 0.075, 0.325}, {0.25, 0.5, 0.75}},  // unknown: the first
  };
  for (const TCase& c : cases)
    for (int k = 0; k < 3; ++k) {
      TKEL_VideoFrameBlender b = TwoFrames(c.technique, 0, kBlendFrame);
      const int64_t d = kBlendFrame * (k + 1) / 4;
      double w = -1;
      ASSERT_TRUE(b.Weight(d, 1.0, kBlendFrame, 0, kBlendRefreshMS, w));
      EXPECT_NEAR(w, c.first[k], 1e-4) << "technique " << c.technique << " at " << k + 1 << "/4, first draw";
      EXPECT_TRUE(b.BlendActive());
      // The correction is kept for four more draws, then goes back to 0.
      for (int draw = 2; draw <= 5; ++draw) {
        b.Weight(d, 1.0, kBlendFrame, 0, kBlendRefreshMS, w);
        if (c.technique != 2 && c.technique != 5) {
          EXPECT_NEAR(w, c.first[k], 1e-4) << c.technique << " draw " << draw;
        }
      }
      for (int draw = 6; draw <= 8; ++draw) b.Weight(d, 1.0, kBlendFrame, 0, kBlendRefreshMS, w);
      EXPECT_NEAR(w, c.settled[k], 1e-4) << "technique " << c.technique << " at " << k + 1 << "/4, settled";
    }
}

TEST(VideoFrameBlendingTest, EitherDirectionTheTextAndWhetherTheBlendIsActive) {
  // Played backward the newest frame is the earlier one.
  TKEL_VideoFrameBlender b = TwoFrames(2, kBlendFrame, 0);
  double w = -1;
  b.Weight(3 * kBlendFrame / 4, 1.0, kBlendFrame, 0, kBlendRefreshMS, w);
  b.Weight(3 * kBlendFrame / 4, 1.0, kBlendFrame, 0, kBlendRefreshMS, w);
  EXPECT_NEAR(w, 0.25, 1e-9);
  EXPECT_EQ(b.BlendFactorText(), "0.25");
  EXPECT_TRUE(b.BlendActive());
  // Far from both frames the weight is limited and the blend is not active.
  b.Weight(5 * kBlendFrame, 1.0, kBlendFrame, 0, kBlendRefreshMS, w);
  EXPECT_EQ(w, 0);
  EXPECT_FALSE(b.BlendActive());
  EXPECT_FALSE(b.Weight(0, 0.0, kBlendFrame, 0, kBlendRefreshMS, w)) << "alpha 0: nothing drawn";
  // One frame: weight 1, active within a frame of it.
  TKEL_VideoFrameBlender one;
  one.PrepareNext(kBlendFrame);
  one.Stored(true);
  ASSERT_TRUE(one.Weight(kBlendFrame + kBlendFrame / 2, 1.0, kBlendFrame, 0, kBlendRefreshMS, w));
  EXPECT_EQ(w, 1);
  EXPECT_TRUE(one.BlendActive());
  one.Weight(3 * kBlendFrame, 1.0, kBlendFrame, 0, kBlendRefreshMS, w);
  EXPECT_FALSE(one.BlendActive());
}

}  // namespace
