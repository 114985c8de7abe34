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

TEST_F(VideoRenderFilterTest, TheStatusTellsTheDelayTheNextFrameAndTheLateMarks) {
  for (int n = 0; n < 4; ++n) Deliver(n);
  ASSERT_TRUE(filter_.PrepareFrame(0));
  TKEL_VideoStatusInput in;
  in.BuildText = true;
  const std::string shown = filter_.UpdateStatusText(in);
  EXPECT_EQ(shown.rfind("#1 (0)  Size: [4x2, YUV420]", 0), 0u) << shown;
  EXPECT_NE(shown.find(" Delay: 0ms"), std::string::npos) << shown;
  EXPECT_EQ(filter_.GetNextFrameText(), "");
  // 10 ms later the same frame: 30 ms to the next, no delay line.
  ASSERT_FALSE(filter_.PrepareFrame(100000));
  in.MediaTime = 100000;
  const std::string waiting = filter_.UpdateStatusText(in);
  EXPECT_EQ(filter_.GetNextFrameText(), " (Next frame in 30ms)");
  EXPECT_EQ(waiting.find("Delay:"), std::string::npos) << waiting;
  in.Speed = 0.01;
  filter_.UpdateStatusText(in);
  EXPECT_EQ(filter_.GetNextFrameText(), " (Next frame in 3,000ms)");

  struct Case {
    const char* name;
    int64_t mediaMs;
    bool running, frameExact, untimed;
    double renderMs;
    bool delayed, behind;
  };
  const Case cases[] = {
      {"within the frame", 10, true, false, false, 10, false, false},
      {"100 ms late", 100, true, false, false, 10, true, false},
      {"late, but the render itself takes longer", 100, true, false, false, 120, false, false},
      {"late, frame by frame the render time does not count", 100, true, true, false, 120, true, false},
      {"2.5 s late", 2500, true, false, false, 10, true, true},
      {"not running", 2500, false, false, false, 10, false, false},
      {"live", 2500, true, false, true, 10, false, false},
  };
  for (const Case& c : cases) {
    TKEL_VideoStatusInput late;
    late.MediaTime = c.mediaMs * 10000;
    late.Running = c.running;
    late.FrameExact = c.frameExact;
    late.Untimed = c.untimed;
    late.AvgRenderTimeMS = c.renderMs;
    EXPECT_EQ(filter_.UpdateStatusText(late), "") << c.name << ": no text unless asked for";
    EXPECT_EQ(filter_.Delayed(), c.delayed) << c.name;
    EXPECT_EQ(filter_.Behind(), c.behind) << c.name;
    late.BuildText = true;
    const std::string text = filter_.UpdateStatusText(late);
    EXPECT_EQ(text.find(" Delayed!") != std::string::npos, c.delayed) << c.name << ": " << text;
    EXPECT_EQ(text.find(" Behind!") != std::string::npos, c.behind) << c.name << ": " << text;
  }
}

}  // namespace
