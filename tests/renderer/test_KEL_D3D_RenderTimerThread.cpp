// The render loop on the fake device: its pacing, the frame-exact hand-over, present
// results and lock time-outs, stepped on an injected master tick.
#include "renderer/RendererTestSupport.h"

namespace renderer_test {
namespace {

// Re-claims the present timing for a video of the given frame period each pass.
struct TClaimingVideos : IRendererVideoObjects {
  TKEL_D3D_Renderer* Renderer = nullptr;
  float Period = 40;
  uint32_t Ticket = 0;
  bool PrepareAllFrames(int32_t, bool) override { return Renderer->ClaimVideoTimingSlot(Ticket, Period, Period); }
  bool AreFramesReadyAt(int64_t) override { return true; }
  void ResetFrameEvents() override {}
  void CloseAllVideos() override {}
};

// Notes the renderer's show time at each preparation of the videos' frames.
struct TPreparingVideos : IRendererVideoObjects {
  TKEL_D3D_Renderer* Renderer = nullptr;
  std::function<void(int64_t)> OnPrepare;
  bool PrepareAllFrames(int32_t, bool) override {
    OnPrepare(Renderer->FShowTime.load());
    return true;
  }
  bool AreFramesReadyAt(int64_t) override { return true; }
  void ResetFrameEvents() override {}
  void CloseAllVideos() override {}
};

class RenderLoop : public RendererFixture {
 protected:
  // Without the raster alignment unless asked: the loop's own pacing alone.
  void Start(int32_t refresh = 50, bool syncToRaster = false) {
    MakeRenderer(FakeEnvironment(refresh));
    renderer_->SetSyncToRasterStatus(syncToRaster);
    renderer_->OnPreFrame = [this](void*) {
      std::lock_guard<std::mutex> guard(lock_);
      starts_.push_back(renderer_->FFrameStartTick.load());
    };
    ASSERT_TRUE(renderer_->Renderer_Initialize());
    ASSERT_TRUE(FirstFrameDone());
  }
  std::vector<uint32_t> Intervals(uint32_t from, uint32_t to) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<uint32_t> out;
    for (size_t i = 1; i < starts_.size(); ++i)
      if (starts_[i - 1] >= from && starts_[i] <= to) out.push_back(starts_[i] - starts_[i - 1]);
    return out;
  }
  std::mutex lock_;
  std::vector<uint32_t> starts_;
};

TEST_F(RenderLoop, StartupPeriodThenTheFrameRateLimit) {
  Start();
  const uint32_t init = gTick.load();
  renderer_->SetRenderFPSLimitEnabled(true);  // 30 fps: 33 ms
  StepTo(init + 3400);
  const auto startup = Intervals(init, init + 2950);
  ASSERT_GT(startup.size(), 60u);
  for (uint32_t i : startup) EXPECT_EQ(i, 39u);  // wakes at start + 40 - 1
  const auto limited = Intervals(init + 3100, init + 3400);
  ASSERT_GT(limited.size(), 5u);
  for (uint32_t i : limited) EXPECT_EQ(i, 32u);  // wakes at start + 33 - 1
  EXPECT_EQ(device_->Frames.load(), device_->Presents.load());
}

TEST_F(RenderLoop, WithVSyncTheLimitedWakeIsAtLeastTenAfterTheFrame) {
  Start();
  renderer_->FVSync = true;
  renderer_->SetRenderFPSLimit(200);  // 5 ms
  renderer_->SetRenderFPSLimitEnabled(true);
  const uint32_t from = gTick.load() + 3000;
  StepTo(from + 200);
  const auto intervals = Intervals(from + 20, from + 200);
  ASSERT_FALSE(intervals.empty());
  for (uint32_t i : intervals) EXPECT_GE(i, 10u);
}

class VideoAlignedRenderLoop : public RenderLoop, public ::testing::WithParamInterface<int32_t> {
 protected:
  void TearDown() override {
    renderer_.reset();
    RenderLoop::TearDown();
  }
  TClaimingVideos videos;
};

TEST_P(VideoAlignedRenderLoop, A25FpsVideoAlignsToWholeRefreshPeriodsOnly) {
  Start(GetParam(), true);
  videos.Renderer = renderer_.get();
  renderer_->VideoObjects = &videos;
  renderer_->FRegisteredVideoPlayers = 1;
  const uint32_t from = gTick.load();
  StepTo(from + 600);
  const bool fifty = GetParam() == 50;
  EXPECT_EQ(renderer_->FVideoSyncPresent.load(), fifty);
  if (fifty) {
    EXPECT_FLOAT_EQ(renderer_->FPresentIntervals.load(), 2.0f);
  }
  // Either way the frames follow the video: start + 40 - 1.
  const auto intervals = Intervals(from + 300, from + 600);
  ASSERT_GT(intervals.size(), 4u);
  for (uint32_t i : intervals) EXPECT_EQ(i, 39u);
}
INSTANTIATE_TEST_SUITE_P(Displays, VideoAlignedRenderLoop, ::testing::Values(50, 60));

// In real time a frame shows the videos' pictures due at its own show time: they are
// prepared after that time is read and before the frame is drawn, not only after the
// frame before it, a whole loop earlier.
TEST_F(RenderLoop, InRealTimeEachFrameDrawsTheVideoFramesOfItsOwnShowTime) {
  Start();
  luma_.ShowTimeStep = 1;
  struct TEvent {
    bool Frame;
    int64_t ShowTime;
  };
  std::vector<TEvent> events;
  TPreparingVideos videos;
  videos.Renderer = renderer_.get();
  videos.OnPrepare = [&](int64_t t) {
    std::lock_guard<std::mutex> guard(lock_);
    events.push_back({false, t});
  };
  renderer_->OnPreFrame = [&](void*) {
    std::lock_guard<std::mutex> guard(lock_);
    events.push_back({true, renderer_->FShowTime.load()});
  };
  renderer_->VideoObjects = &videos;
  renderer_->FRegisteredVideoPlayers = 1;
  StepTo(gTick.load() + 400);
  renderer_.reset();  // the loop ends before the videos go
  int frames = 0;
  for (size_t i = 0; i + 1 < events.size(); ++i) {
    if (!events[i].Frame) continue;
    ++frames;
    EXPECT_FALSE(events[i + 1].Frame) << "frame " << frames << " drawn without preparing the videos";
    EXPECT_EQ(events[i + 1].ShowTime, events[i].ShowTime) << "frame " << frames;
  }
  EXPECT_GT(frames, 5);
}

TEST_F(RenderLoop, FrameExactHandsEveryFrameOverInOrder) {
  Start();
  luma_.ShowTimeStep = 1;
  renderer_->SetFrameExactMode(true);
  int64_t previous = -1;
  for (int i = 0; i < 100; ++i) {
    renderer_->ResetFrameDoneEvent();
    renderer_->TriggerNextFrame();
    ASSERT_TRUE(renderer_->WaitForRenderedFrame(10000, false)) << i;
    const int64_t shown = renderer_->FShowTime.load();
    if (previous >= 0) {
      EXPECT_EQ(shown, previous + 1) << i;
    }
    previous = shown;
  }
}

TEST_F(RenderLoop, FrameExactWithoutAConsumerAdvancesEveryFiveSeconds) {
  Start();
  renderer_->SetFrameExactMode(true);
  StepTo(gTick.load() + 100);
  const uint32_t frames = renderer_->FFrameCount.load();
  StepTo(gTick.load() + 15000);
  EXPECT_EQ(renderer_->FFrameCount.load() - frames, 3u);
}

// An export that ends leaves the loop waiting for its trigger: the output would stand for
// 5 s, and a run started within them took that stale frame, drawn at the last run's end.
TEST_F(RenderLoop, LeavingFrameExactModeEndsTheWaitForTheTrigger) {
  Start();
  renderer_->SetFrameExactMode(true);
  luma_.ShowTime = 700;
  StepTo(gTick.load() + 100);
  const uint32_t frames = renderer_->FFrameCount.load();
  renderer_->SetFrameExactMode(false);
  luma_.ShowTime = 100;
  // The waiting frame goes out without the tick moving on (real time, bounded).
  for (int i = 0; i < 20000 && renderer_->FFrameCount.load() == frames; ++i)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  ASSERT_GT(renderer_->FFrameCount.load(), frames);
  ASSERT_TRUE(LoopParked());
  StepTo(gTick.load() + 500);
  EXPECT_GT(renderer_->FFrameCount.load() - frames, 5u);
  renderer_->SetFrameExactMode(true);
  ASSERT_TRUE(renderer_->WaitForRenderedFrame(10000, false));
  EXPECT_EQ(renderer_->FShowTime.load(), 100);
}

TEST_F(RenderLoop, ARepeatedPresentResultIsLoggedOnce) {
  Start();
  device_->PresentResult = static_cast<int32_t>(platform::TDeviceResult::Occluded);
  StepTo(gTick.load() + 400);
  EXPECT_GT(device_->Presents.load(), 5);
  EXPECT_EQ(log_.Count("Renderthread: PresentEx Result: S_PRESENT_OCCLUDED"), 1);
  device_->PresentResult = static_cast<int32_t>(platform::TDeviceResult::DeviceLost);
  StepTo(gTick.load() + 100);
  EXPECT_TRUE(renderer_->FDeviceLost.load());
  EXPECT_TRUE(renderer_->NeedsInit());
}

TEST_F(RenderLoop, ADeviceLockHeldElsewhereSkipsFramesWithoutSleepOrNewDevice) {
  Start();
  renderer_->SetRenderFPSLimitEnabled(true);
  StepTo(gTick.load() + 3100);
  ASSERT_TRUE(renderer_->LockDevice(0));
  const int framesBefore = device_->Frames.load();
  StepTo(gTick.load() + 2500);  // two full device-lock time-outs and part of a third
  EXPECT_EQ(device_->Frames.load(), framesBefore);
  const uint32_t released = gTick.load();
  renderer_->UnlockDevice();
  // The waiting frame draws as soon as the lock is free, and the loop keeps its period.
  for (int i = 0; i < 20000 && device_->Frames.load() == framesBefore; ++i)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  StepTo(released + 200);
  EXPECT_GE(device_->Frames.load(), framesBefore + 5);
  EXPECT_FALSE(renderer_->NeedsInit());
  EXPECT_EQ(log_.Count("lock timed out"), 1);
  EXPECT_EQ(log_.Count("Device not ready"), 0);
  EXPECT_EQ(log_.Count("Force Re-Init"), 0);
}

TEST_F(RenderLoop, LockRenderingParksTheLoopAndNests) {
  Start();
  renderer_->LockRendering();
  renderer_->LockRendering();
  renderer_->UnlockRendering();
  EXPECT_FALSE(renderer_->RenderingAllowed());
  const int frames = device_->Frames.load();
  StepTo(gTick.load() + 600);
  EXPECT_EQ(device_->Frames.load(), frames);
  renderer_->UnlockRendering();
  EXPECT_TRUE(renderer_->RenderingAllowed());
  StepTo(gTick.load() + 600);
  EXPECT_GT(device_->Frames.load(), frames);
}

}  // namespace
}  // namespace renderer_test
