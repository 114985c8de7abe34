// The frame store of a video player, fed by hand: what it keeps, when it holds the decode
// thread back and when a render waiting for it gives up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "media/KEL_VideoRenderFilter.h"
#include "platform/RealTimePriority.h"
#include "project/TimeSheduleEvent.h"

namespace {

constexpr int64_t kStoreFrame = 400000;  // 25 fps

// Frame n of a 4x2 picture: its luma y (8 bytes), its chroma c (2 bytes).
TKEL_VideoFrame StoreFrame(int n, const std::vector<uint8_t>& y, const std::vector<uint8_t>& c) {
  TKEL_VideoFrame f;
  f.Start = n * kStoreFrame;
  f.Stop = f.Start + kStoreFrame;
  f.Width = 4;
  f.Height = 2;
  f.Planes[0] = y.data();
  f.Planes[1] = f.Planes[2] = c.data();
  f.Pitches[0] = 4;
  f.Pitches[1] = f.Pitches[2] = 2;
  return f;
}

// A bound for a decode thread, not a pacing.
template <class F>
bool VideoHandOverTest_Eventually(F condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    if (condition()) return true;  // asked once a pass: a render's take happens once
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
}

class VideoRenderFilterTest : public ::testing::Test {
 protected:
  // Frame n of a 4x2 picture whose luma is n.
  bool Deliver(int n, bool cancel = true) {
    std::vector<uint8_t> y(8, uint8_t(n)), c(2, 128);
    const std::atomic<bool> stop{cancel};
    return filter_.ReceiveVideo(StoreFrame(n, y, c), stop);
  }
  int Shown() const { return filter_.CurrentFrame() ? filter_.CurrentFrame()->Planes[0][0] : -1; }

  std::atomic<uint32_t> tick_{5000};
  std::atomic<int> wakes_{0};
  TKEL_VideoRenderFilter filter_{[this] { return tick_.load(); }, [this] { ++wakes_; }};
};

// A live source's frame that finds the store full is dropped after the no-wait, where a
// file's is offered again: the capture is never held by a slow render.
TEST_F(VideoRenderFilterTest, ALiveSourceIsNeverHeldByAFullStore) {
  filter_.SetCapacity(3);
  for (bool live : {false, true}) {
    filter_.ResetTiming();
    filter_.SetLiveSource(live);
    for (int n = 0; n < 3; ++n) ASSERT_TRUE(Deliver(n));
    const int32_t dropped = filter_.DroppedFrames();
    EXPECT_EQ(Deliver(3, false), live) << "live " << live;
    EXPECT_EQ(filter_.DroppedFrames() - dropped, live ? 1 : 0);
    filter_.PrepareFrame(0);
    EXPECT_EQ(Shown(), 0) << "the frames held stay";
  }
}

// Backward with the multi-buffer a frame waits as the player's fill range says: inside an
// open range it goes in while the buffer needs frames; past the range's end (or with the range
// closed, past the limit) the player is asked once to fill, and a window it places that holds
// the frame takes it at once; a frame nothing takes is offered again later without asking again.
TEST_F(VideoRenderFilterTest, BackwardTheFillRangeDecidesWhenAFrameGoesInAndWhenThePlayerIsAsked) {
  struct TCase {
    const char* name;
    int32_t capacity;
    int64_t start, end, limit;      // the range and the limit, in frames
    std::vector<int> before;        // delivered first, each taken at once
    int frame;                      // then this one
    int64_t placedStart, placedEnd;  // the window the fill request places (-1: none)
    bool taken;
    int requests;
    int readFirst;  // -1: none; else the render reads this frame and the frame is offered again
  };
  const std::vector<TCase> cases = {
      {"inside the open range", 20, 0, 5, 5, {0, 1, 2}, 3, -1, -1, true, 0, -1},
      {"past the range's end, the next window placed", 20, 0, 2, 2, {0, 1, 2}, 4, 3, 6, true, 1, -1},
      {"past a closed range's limit, nothing placed", 20, 2, 2, 2, {}, 4, -1, -1, false, 1, -1},
      {"a full buffer waits for the render to read", 3, 0, 10, 10, {0, 1, 2}, 3, -1, -1, false, 0, 0},
  };
  for (const TCase& c : cases) {
    TKEL_VideoRenderFilter filter{[this] { return tick_.load(); }, [] {}};
    std::atomic<int64_t> fillStart{c.start * kStoreFrame}, fillEnd{c.end * kStoreFrame}, limit{c.limit * kStoreFrame};
    int requests = 0;
    TKEL_VideoTimingPeers peers;
    peers.BufferingValues = [&](int64_t& s, int64_t& e, int64_t& l) {
      s = fillStart.load();
      e = fillEnd.load();
      l = limit.load();
    };
    peers.RequestBufferFill = [&](const std::function<bool()>&) {
      ++requests;
      if (c.placedStart >= 0) {
        fillStart = c.placedStart * kStoreFrame;
        fillEnd = limit = c.placedEnd * kStoreFrame;
      }
      return true;
    };
    filter.SetTimingPeers(peers);
    filter.SetFrameDuration(kStoreFrame);
    ASSERT_TRUE(filter.SetMultibufferEnabled(true, c.capacity)) << c.name;
    filter.SetPlayback(false, c.end * kStoreFrame);
    std::vector<uint8_t> y(8), cc(2, 128);
    const std::atomic<bool> stop{false};
    for (int n : c.before) ASSERT_TRUE(filter.ReceiveVideo(StoreFrame(n, y, cc), stop)) << c.name << " frame " << n;
    EXPECT_EQ(filter.ReceiveVideo(StoreFrame(c.frame, y, cc), stop), c.taken) << c.name;
    EXPECT_EQ(requests, c.requests) << c.name;
    if (!c.taken) {
      if (c.readFirst >= 0) filter.PrepareFrame(c.readFirst * kStoreFrame);
      EXPECT_EQ(filter.ReceiveVideo(StoreFrame(c.frame, y, cc), stop), c.readFirst >= 0) << c.name << ", again";
      EXPECT_EQ(requests, c.requests) << c.name << ": asked once for the frame";
    }
  }
}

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

// The two-slot hand-over on a scripted show schedule: a decode thread delivers frames of 40
// ms whose show time is their media time plus 1 s; the test plays the engine's passes and
// the render.
class VideoHandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    filter_.SetHandOver(&schedule_, [](int64_t media) { return media + 1000 * 10000; });
  }
  void TearDown() override {
    stop_ = true;
    if (decoder_.joinable()) decoder_.join();
  }
  void Decode(int frames) {
    decoder_ = std::thread([this, frames] {
      std::vector<uint8_t> y(8), c(2, 128);
      for (int n = 0; n < frames && !stop_.load(); ++n) {
        std::fill(y.begin(), y.end(), uint8_t(n));
        filter_.ReceiveVideo(StoreFrame(n, y, c), stop_);
        ++received_;
      }
    });
  }
  void EngineAt(int64_t ms) {
    position_ = ms * 10000;
    schedule_.FireDueScheduleEvents(position_.load());
  }
  template <class F>
  static bool Eventually(F condition) {
    return VideoHandOverTest_Eventually(condition);
  }
  int Shown() const { return filter_.CurrentFrame() ? filter_.CurrentFrame()->Planes[0][0] : -1; }

  std::atomic<int64_t> position_{0};
  std::atomic<int64_t> media_{0};  // the media position a polled hand-over looks at
  TTimeSheduleEventList schedule_{[this] { return position_.load(); }};
  TKEL_VideoRenderFilter filter_{[] { return 5000u; }, [] {}};
  std::atomic<bool> stop_{false};
  std::atomic<int> received_{0};
  std::thread decoder_;
};

TEST_F(VideoHandOverTest, AFrameBecomesDueAtItsShowTimeAndTheRenderTakesItOnce) {
  Decode(4);
  ASSERT_TRUE(Eventually([&] { return schedule_.ScheduleCount() == 1; }));  // frame 0 waits for 1 s
  EXPECT_FALSE(filter_.PrepareFrame(0));
  EngineAt(1000);
  ASSERT_TRUE(Eventually([&] { return filter_.PrepareFrame(0); }));
  EXPECT_EQ(Shown(), 0);
  EXPECT_FALSE(filter_.PrepareFrame(0));  // taken once
  ASSERT_TRUE(Eventually([&] { return schedule_.ScheduleCount() == 1; }));
  EngineAt(1039);
  EXPECT_FALSE(filter_.PrepareFrame(39 * 10000));
  EngineAt(1040);
  ASSERT_TRUE(Eventually([&] { return filter_.PrepareFrame(40 * 10000); }));
  EXPECT_EQ(Shown(), 1);
  EXPECT_EQ(filter_.DroppedFrames(), 0);
  EXPECT_EQ(filter_.FramesDelivered(), 2);
}

TEST_F(VideoHandOverTest, AFrameDueBeforeTheRenderTookTheOneBeforeCountsAsDropped) {
  Decode(4);
  EngineAt(1000);
  ASSERT_TRUE(Eventually([&] { return schedule_.ScheduleCount() == 1 || received_.load() > 0; }));
  EngineAt(1040);  // the render has not taken frame 0: frame 1 overwrites it at its time
  ASSERT_TRUE(Eventually([&] { return filter_.DroppedFrames() == 1; }));
  ASSERT_TRUE(filter_.PrepareFrame(40 * 10000));
  EXPECT_EQ(Shown(), 1);
}

// Under load the render's look comes after frame 1's time but before any engine pass made
// it due, while its decode thread still waits for the render's take of frame 0: the render
// shows frame 1, not the frame before.
TEST_F(VideoHandOverTest, AFrameWhoseTimeHasPassedIsShownBeforeTheEnginesPassMadeItDue) {
  Decode(4);
  EngineAt(1000);
  ASSERT_TRUE(Eventually([&] { return filter_.NewestReceived() == 40 * 10000; }));  // frame 1 waits
  position_ = 1045 * 10000;  // the show's time; no pass of the engine yet
  ASSERT_TRUE(filter_.PrepareFrame(45 * 10000));
  EXPECT_EQ(Shown(), 1);
  EXPECT_EQ(filter_.DroppedFrames(), 1);  // frame 0, never shown
  EXPECT_FALSE(filter_.PrepareFrame(46 * 10000));
  // The decode thread goes on: frame 2 is due on the schedule at its own time.
  ASSERT_TRUE(Eventually([&] { return schedule_.ScheduleCount() == 1; }));
  EXPECT_FALSE(filter_.PrepareFrame(79 * 10000));
  EngineAt(1080);
  ASSERT_TRUE(Eventually([&] { return filter_.PrepareFrame(80 * 10000); }));
  EXPECT_EQ(Shown(), 2);
  EXPECT_EQ(filter_.DroppedFrames(), 1);
  EXPECT_EQ(filter_.FramesDelivered(), 2);
}

TEST_F(VideoHandOverTest, LateAndOutOfCreditEveryTwentySecondFrameGoesUnshown) {
  Decode(40);
  EngineAt(1000);
  ASSERT_TRUE(Eventually([&] { return filter_.PrepareFrame(0); }));
  // Five seconds late, and the render asks far ahead: the waits for the render end at once.
  TKEL_VideoStatusInput late;
  late.MediaTime = 5000 * 10000;
  filter_.UpdateStatusText(late);
  ASSERT_TRUE(filter_.Delayed());
  filter_.PrepareFrame(100000 * 10000);
  EngineAt(100000);
  ASSERT_TRUE(Eventually([&] { return received_.load() == 40; }));
  // Frames 1 to 4 use up the credit; of those after it the 21st (frame 25) is discarded;
  // every other frame but the first overwrote one the render had not taken.
  EXPECT_EQ(filter_.DroppedFrames(), 37 + 1);
  ASSERT_TRUE(filter_.PrepareFrame(100000 * 10000));
  EXPECT_EQ(Shown(), 39);
}

// The hand-over's kind changing under a frame that waits (frame by frame on, as an export
// starts where the show stands): kept, the frame waits on under the new kind and is due
// once the media position reaches it; renewed for a seek, it is gone and the next follows.
TEST_F(VideoHandOverTest, AFrameUnderWayWaitsOnUnderTheOtherKindOfHandOverThatKeepsIt) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "renewed");
    media_ = 0;
    filter_.SetHandOver(&schedule_, [](int64_t media) { return media + 1000 * 10000; });
    Decode(2);
    ASSERT_TRUE(Eventually([&] { return schedule_.ScheduleCount() == 1; }));  // frame 0 waits for 1 s
    filter_.SetPolledHandOver([this] { return media_.load(); }, keep);
    if (!keep) media_ = kStoreFrame;
    ASSERT_TRUE(Eventually([&] { return filter_.PrepareFrame(media_.load()); }));
    EXPECT_EQ(Shown(), keep ? 0 : 1);
    EXPECT_EQ(schedule_.ScheduleCount(), 0);
    stop_ = true;
    decoder_.join();
    stop_ = false;
  }
}

// A frame the engine made due that the render has not taken yet is under way as well: a
// change of kind that keeps the frame under way keeps it due.
TEST_F(VideoHandOverTest, AFrameMadeDueAndNotTakenYetStaysDueUnderTheOtherKind) {
  media_ = 0;
  filter_.SetHandOver(&schedule_, [](int64_t media) { return media + 1000 * 10000; });
  Decode(2);
  ASSERT_TRUE(Eventually([&] { return schedule_.ScheduleCount() == 1; }));
  EngineAt(1000);  // frame 0 due; frame 1 comes next and waits for its take
  ASSERT_TRUE(Eventually([&] { return filter_.NewestReceived() > 0; }));
  filter_.SetPolledHandOver([this] { return media_.load(); }, true);
  ASSERT_TRUE(Eventually([&] { return filter_.PrepareFrame(media_.load()); }));
  EXPECT_EQ(Shown(), 0);
  stop_ = true;
  decoder_.join();
  stop_ = false;
}

// The hand-over's timing peers: the look-ahead the timing player's frame gives the
// engine's pass, in real time and not frame by frame.
TEST_F(VideoHandOverTest, TheTimingPlayersFrameMadeDueByTheEngineWidensItsPassByHalfAFrame) {
  struct TCase {
    const char* what;
    bool timingPlayer, frameExact, running;
    bool fires;
  } cases[] = {
      {"the timing player", true, false, true, true},
      {"another player", false, false, true, false},
      {"frame by frame", true, true, true, false},
      {"not playing", true, false, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TKEL_VideoTimingPeers peers;
    peers.Running = [&] { return c.running; };
    peers.FrameExact = [&] { return c.frameExact; };
    peers.IsTimingPlayer = [&] { return c.timingPlayer; };
    filter_.SetTimingPeers(peers);
    filter_.SetHandOver(&schedule_, [](int64_t media) { return media + 1000 * 10000; });
    Decode(1);
    ASSERT_TRUE(Eventually([&] { return schedule_.ScheduleCount() == 1; }));
    // Another wait 15 ms after the frame's: within half of the 50 ms estimate.
    TWaitableEvent other;
    std::unique_ptr<TTimeSheduleEvent> event;
    schedule_.WaitForTime(0, -1, 1015 * 10000, &other, nullptr, event, false);
    EngineAt(1000);
    EXPECT_EQ(other.IsSet(), c.fires);
    schedule_.RemoveScheduleEvent(event);
    ASSERT_TRUE(Eventually([&] { return filter_.PrepareFrame(0); }));
    decoder_.join();
    position_ = 0;
  }
}

// Frame by frame the decode thread looks at the media position until the frame is due:
// half the delay at a time, 5 ms at most, until less than 2 ms remain (at the speed).
class VideoPolledHandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TKEL_VideoTimingPeers peers;
    peers.FrameExact = [] { return true; };
    peers.Speed = [this] { return speed_.load(); };
    filter_.SetTimingPeers(peers);
    filter_.SetPolledHandOver([this] { return position_.load(); });
    // Each pause moves the media position on by as much, at the speed.
    filter_.SetPollWaitForTests([this](uint32_t ms) {
      {
        std::lock_guard guard(lock_);
        waits_.push_back(int(ms));
      }
      if (advance_.load()) position_ += std::llround(double(ms) * 10000 * speed_.load());
      std::this_thread::yield();
    });
  }
  void TearDown() override {
    stop_ = true;
    if (decoder_.joinable()) decoder_.join();
  }
  void Decode(int from, int frames) {
    decoder_ = std::thread([this, from, frames] {
      std::vector<uint8_t> y(8), c(2, 128);
      for (int n = from; n < from + frames && !stop_.load(); ++n) {
        std::fill(y.begin(), y.end(), uint8_t(n));
        filter_.ReceiveVideo(StoreFrame(n, y, c), stop_);
        ++received_;
      }
    });
  }
  std::vector<int> Waits() {
    std::lock_guard guard(lock_);
    return waits_;
  }
  int Shown() const { return filter_.CurrentFrame() ? filter_.CurrentFrame()->Planes[0][0] : -1; }

  std::atomic<int64_t> position_{0};
  std::atomic<double> speed_{1.0};
  std::atomic<bool> advance_{true};
  std::mutex lock_;
  std::vector<int> waits_;
  TKEL_VideoRenderFilter filter_{[] { return 5000u; }, [] {}};
  std::atomic<bool> stop_{false};
  std::atomic<int> received_{0};
  std::thread decoder_;
};

TEST_F(VideoPolledHandOverTest, AFrame30MsAheadIsLookedAtInStepsOfAtMost5MsUntilLessThan2MsRemain) {
  struct TCase {
    double speed;
    std::vector<int> waits;
  } cases[] = {
      {1.0, {5, 5, 5, 5, 5, 2, 1, 1}},
      {2.0, {5, 5, 2, 1, 1}},  // the delay is in show time: half the media time
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.speed);
    TearDown();
    stop_ = false;
    {
      std::lock_guard guard(lock_);
      waits_.clear();
    }
    speed_ = c.speed;
    filter_.SetPolledHandOver([this] { return position_.load(); });
    // Frame 0 starts at 0: 30 ms ahead of a position of -30 ms.
    position_ = -300000;
    Decode(0, 1);
    ASSERT_TRUE(VideoHandOverTest_Eventually([&] { return filter_.PrepareFrame(position_.load()); }));
    EXPECT_EQ(Shown(), 0);
    EXPECT_EQ(Waits(), c.waits);
  }
}

// Each frame is due once the position reaches it, and is ready for the render then; one
// the position has passed does not wait for the render to take the one before.
TEST_F(VideoPolledHandOverTest, EachFrameIsReadyAtItsTimeAndOneAlreadyPassedIsNotHeldBack) {
  advance_ = false;
  Decode(0, 10);
  ASSERT_TRUE(VideoHandOverTest_Eventually([&] { return filter_.IsFrameReadyAt(0); }));
  ASSERT_TRUE(filter_.PrepareFrame(0));
  EXPECT_EQ(Shown(), 0);
  EXPECT_FALSE(filter_.PrepareFrame(100000));  // frame 1 is 30 ms away
  EXPECT_TRUE(filter_.IsFrameReadyAt(100000));  // frame 0 is the right one meanwhile
  position_ = kStoreFrame - 10000;  // 1 ms before frame 1
  ASSERT_TRUE(VideoHandOverTest_Eventually([&] { return filter_.IsFrameReadyAt(position_.load()); }));
  ASSERT_TRUE(filter_.PrepareFrame(position_.load()));
  EXPECT_EQ(Shown(), 1);
  // Five frames on, untaken on the way: the frames between overwrite each other at once.
  position_ = 6 * kStoreFrame;
  ASSERT_TRUE(VideoHandOverTest_Eventually([&] { return filter_.IsFrameReadyAt(6 * kStoreFrame); }));
  ASSERT_TRUE(filter_.PrepareFrame(6 * kStoreFrame));
  EXPECT_EQ(Shown(), 6);
  EXPECT_EQ(filter_.DroppedFrames(), 4);
  EXPECT_EQ(filter_.FramesDelivered(), 3);
}

// Without the multi-buffer the frames' interval claims the renderer's timing slot; a claim
// granted while the show plays makes the player the timing player.
TEST(VideoTimingSlotTest, TheFrameIntervalClaimsTheSlotAndWhilePlayingTheTimingPlayer) {
  struct TCase {
    const char* what;
    bool running, granted;
    double speed;
    int64_t estimate;  // after the second frame, 100 ns
    float smoothedMs, periodMs;
    int requests;
  } cases[] = {
      {"playing", true, true, 1.0, 400000, 49.0f, 40.0f, 3},
      {"at twice the speed", true, true, 2.0, 200000, 47.0f, 20.0f, 3},
      {"refused", true, false, 1.0, 400000, 49.0f, 40.0f, 0},
      {"not playing", false, true, 1.0, 500000, 50.0003f, 50.0f, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TKEL_VideoRenderFilter filter{[] { return 5000u; }, [] {}};
    std::vector<std::pair<float, float>> claims;
    int requests = 0;
    TKEL_VideoTimingPeers peers;
    peers.Running = [&] { return c.running; };
    peers.Speed = [&] { return c.speed; };
    peers.ClaimTimingSlot = [&](uint32_t& ticket, float smoothed, float period) {
      claims.push_back({smoothed, period});
      ticket = 1234;
      return c.granted;
    };
    peers.RequestTimingSlot = [&] { ++requests; };
    filter.SetTimingPeers(peers);
    std::vector<uint8_t> y(8), cb(2, 128);
    const std::atomic<bool> stop{false};
    for (int n = 0; n < 3; ++n) filter.ReceiveVideo(StoreFrame(n, y, cb), stop);
    ASSERT_EQ(claims.size(), 3u);
    EXPECT_EQ(filter.FrameIntervalEstimate(), c.estimate);
    EXPECT_FLOAT_EQ(claims[0].second, 50.0f);  // the first frame has no interval yet
    EXPECT_NEAR(claims[1].first, c.smoothedMs, 0.01f);
    EXPECT_FLOAT_EQ(claims[1].second, c.periodMs);
    EXPECT_EQ(requests, c.requests);
    // A seek's jump, 4 s on, is no frame interval: the estimate stays.
    filter.BeginFlush();
    filter.EndFlush();
    filter.ReceiveVideo(StoreFrame(100, y, cb), stop);
    EXPECT_EQ(filter.FrameIntervalEstimate(), c.estimate);
  }
}

// The decode thread is raised while the show plays without the multi-buffer, looked at
// every 500 ms of the master tick; the tests never ask the system for it.
TEST(VideoDecodePriorityTest, FollowsTheStateEvery500Ms) {
  ASSERT_TRUE(RealTimePriorityDisabled());
  const int asked = RealTimePriorityRequestsMade();
  std::atomic<uint32_t> tick{5000};
  std::atomic<bool> running{true};
  TKEL_VideoRenderFilter filter{[&] { return tick.load(); }, [] {}};
  TKEL_VideoTimingPeers peers;
  peers.Running = [&] { return running.load(); };
  filter.SetTimingPeers(peers);
  filter.SetCapacity(100);
  int n = 0;
  std::vector<uint8_t> y(8), c(2, 128);
  const std::atomic<bool> stop{false};
  auto deliver = [&] { filter.ReceiveVideo(StoreFrame(n++, y, c), stop); };
  deliver();
  EXPECT_TRUE(filter.DecodePriorityRaised());
  running = false;
  tick += TKEL_VideoRenderFilter::kPriorityIntervalMs - 1;
  deliver();
  EXPECT_TRUE(filter.DecodePriorityRaised());
  tick += 1;
  deliver();
  EXPECT_FALSE(filter.DecodePriorityRaised());
  running = true;
  ASSERT_TRUE(filter.SetMultibufferEnabled(true, 50));
  tick += TKEL_VideoRenderFilter::kPriorityIntervalMs;
  deliver();
  EXPECT_FALSE(filter.DecodePriorityRaised());  // the multi-buffer fills as fast as it can
  filter.SetMultibufferEnabled(false, 0);
  filter.ResetTiming();  // looked at again with the next frame
  deliver();
  EXPECT_TRUE(filter.DecodePriorityRaised());
  EXPECT_EQ(RealTimePriorityRequestsMade(), asked);
}

}  // namespace
