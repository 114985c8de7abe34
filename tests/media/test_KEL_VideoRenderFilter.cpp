// The frame store of a video player, fed by hand: what it keeps, when it holds the decode
// thread back and when a render waiting for it gives up.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "media/KEL_VideoRenderFilter.h"

namespace {

constexpr int64_t kStoreFrame = 400000;  // 25 fps

class VideoRenderFilterTest : public ::testing::Test {
 protected:
  // Frame n of a 4x2 picture whose luma is n.
  bool Deliver(int n, bool cancel = true) {
    std::vector<uint8_t> y(8, uint8_t(n)), c(2, 128);
    TKEL_VideoFrame f;
    f.Start = n * kStoreFrame;
    f.Stop = f.Start + kStoreFrame;
    f.Width = 4;
    f.Height = 2;
    f.Planes[0] = y.data();
    f.Planes[1] = f.Planes[2] = c.data();
    f.Pitches[0] = 4;
    f.Pitches[1] = f.Pitches[2] = 2;
    const std::atomic<bool> stop{cancel};
    return filter_.ReceiveVideo(f, stop);
  }
  int Shown() const { return filter_.CurrentFrame() ? filter_.CurrentFrame()->Planes[0][0] : -1; }

  std::atomic<uint32_t> tick_{5000};
  std::atomic<int> wakes_{0};
  TKEL_VideoRenderFilter filter_{[this] { return tick_.load(); }, [this] { ++wakes_; }};
};

TEST_F(VideoRenderFilterTest, AFullStoreHoldsTheDecoderUntilTheRenderMovesOn) {
  filter_.SetCapacity(3);
  for (int n = 0; n < 3; ++n) EXPECT_TRUE(Deliver(n));
  EXPECT_FALSE(Deliver(3));  // full: offered again later
  EXPECT_TRUE(filter_.PrepareFrame(0));
  EXPECT_EQ(Shown(), 0);
  EXPECT_TRUE(Deliver(3));
  // A later time drops the frames it passed, so the decoder is not held by them.
  EXPECT_TRUE(filter_.PrepareFrame(5 * kStoreFrame));
  EXPECT_EQ(Shown(), 3);
  EXPECT_TRUE(Deliver(4));
  EXPECT_TRUE(Deliver(5));
  EXPECT_TRUE(Deliver(6));
  EXPECT_TRUE(filter_.IsFrameReadyAt(5 * kStoreFrame));
  EXPECT_TRUE(filter_.PrepareFrame(5 * kStoreFrame));
  EXPECT_EQ(Shown(), 5);
  EXPECT_FALSE(filter_.PrepareFrame(5 * kStoreFrame + 1000));  // the same frame: nothing new
  EXPECT_GE(filter_.DroppedFrames(), 2);
}

TEST_F(VideoRenderFilterTest, ReadinessNeedsTheFrameSettledAndGivesUpAfterTheStallDeadline) {
  EXPECT_FALSE(filter_.IsFrameReadyAt(0));
  EXPECT_GT(wakes_.load(), 0);  // nothing there: the player is asked to look
  Deliver(0);
  EXPECT_TRUE(filter_.IsFrameReadyAt(0));
  EXPECT_TRUE(filter_.IsFrameReadyAt(kStoreFrame / 2 - 1));
  EXPECT_FALSE(filter_.IsFrameReadyAt(kStoreFrame));  // frame 1 not there yet
  filter_.EndOfStream();
  EXPECT_TRUE(filter_.IsFrameReadyAt(10 * kStoreFrame));  // the last frame holds past the end
  filter_.BeginFlush();
  filter_.EndFlush();
  EXPECT_FALSE(filter_.IsFrameReadyAt(0));
  tick_ += TKEL_VideoRenderFilter::kStallDeadlineMs - 1;
  EXPECT_FALSE(filter_.IsFrameReadyAt(0));
  tick_ += 1;
  EXPECT_TRUE(filter_.IsFrameReadyAt(0));  // stuck for 30 s: the render goes on
  Deliver(5);  // something moved: the watch starts again
  EXPECT_FALSE(filter_.IsFrameReadyAt(0));
}

}  // namespace
