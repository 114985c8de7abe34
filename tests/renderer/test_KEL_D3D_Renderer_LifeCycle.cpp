// Re-initialisation requests, the idle action's reset and initialisation and their
// hold-offs, on Mesa's software GL and on the fake device (the fake runs under the
// thread checker, where Mesa's own threads would only add noise).
#include "renderer/RendererTestSupport.h"

namespace renderer_test {
namespace {

// The real GL device, failing the next Creates on request.
class TFailingEGLDevice : public platform::IRenderDevice {
 public:
  // Both counters are shared with the fixture, so the counts carry on when the renderer drops one
  // device and the factory makes another.
  TFailingEGLDevice(std::shared_ptr<std::atomic<int>> failCreates, std::shared_ptr<std::atomic<int>> creates)
      : inner_(platform::CreateEGLRenderDevice()), failCreates_(std::move(failCreates)), creates_(std::move(creates)) {}
  platform::TDeviceResult Create(const platform::TDeviceParams& p, int32_t g) override {
    // Counted before the failure check, so refused attempts count too: with two failures
    // requested, three calls leave the count at 3 and only the third reaches the inner device.
    ++*creates_;
    if (failCreates_->load() > 0) {
      --*failCreates_;
      return platform::TDeviceResult::Failed;
    }
    return inner_->Create(p, g);
  }
  void Release() override { inner_->Release(); }
  bool IsCreated() const override { return inner_->IsCreated(); }
  int32_t Generation() const override { return inner_->Generation(); }
  const platform::TDeviceParams& Params() const override { return inner_->Params(); }
  bool MakeCurrent() override { return inner_->MakeCurrent(); }
  void ReleaseCurrent() override { inner_->ReleaseCurrent(); }
  bool BeginFrame(float r, float g, float b, float a) override { return inner_->BeginFrame(r, g, b, a); }
  platform::TDeviceResult Present(const platform::TDeviceRect& s) override { return inner_->Present(s); }
  bool GetRasterStatus(int32_t& l) override { return inner_->GetRasterStatus(l); }
  bool ReadTarget(std::vector<uint8_t>& p, int32_t& w, int32_t& h) override { return inner_->ReadTarget(p, w, h); }
  bool CheckDepthFormat(uint32_t f) override { return inner_->CheckDepthFormat(f); }
  int32_t MaxSamples() override { return inner_->MaxSamples(); }
  int32_t MaxTextureSize() override { return inner_->MaxTextureSize(); }
  platform::TGLName CreateTexture(int32_t w, int32_t h, const uint8_t* d) override { return inner_->CreateTexture(w, h, d); }
  bool DeleteTexture(const platform::TGLName& n) override { return inner_->DeleteTexture(n); }
  bool ReadTexture(const platform::TGLName& n, std::vector<uint8_t>& d) override { return inner_->ReadTexture(n, d); }
  platform::TGLFence InsertFence() override { return inner_->InsertFence(); }
  bool WaitFence(platform::TGLFence& f, uint32_t t) override { return inner_->WaitFence(f, t); }

 private:
  std::unique_ptr<platform::IRenderDevice> inner_;
  std::shared_ptr<std::atomic<int>> failCreates_, creates_;
};

enum class TDeviceKind { Mesa, Fake };

// Runs each test once per device kind. The two kinds keep their counters in different places,
// which FailNextCreates and Creates hide from the tests.
class RendererLifeCycle : public RendererFixture, public ::testing::WithParamInterface<TDeviceKind> {
 protected:
  void SetUp() override {
    RendererFixture::SetUp();
    TRendererEnvironment env = FakeEnvironment();
    if (GetParam() == TDeviceKind::Mesa) {
      // The factory holds its own references to the counters instead of capturing the fixture.
      // Everything else in the environment stays fake, the tick and the windows included.
      auto fail = failCreates_;
      auto creates = creates_;
      env.CreateDevice = [fail, creates] { return std::make_unique<TFailingEGLDevice>(fail, creates); };
    }
    MakeRenderer(std::move(env));
  }
  // Sets the number of failures still to come and does not add to it, so it has to be called
  // before the initialisation that should fail.
  void FailNextCreates(int n) {
    if (GetParam() == TDeviceKind::Mesa)
      *failCreates_ = n;
    else
      device_->FailCreates = n;
  }
  int Creates() { return GetParam() == TDeviceKind::Mesa ? creates_->load() : device_->Creates.load(); }
  std::shared_ptr<std::atomic<int>> failCreates_ = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<int>> creates_ = std::make_shared<std::atomic<int>>(0);
};

TEST_P(RendererLifeCycle, ARequestUnderTheLoopsDeviceLockIsRecordedAtOnceAndCarriedOutByTheIdleAction) {
  std::atomic<int> asked{0};
  std::atomic<bool> recordedAtOnce{false};
  renderer_->OnDrawObjects = [&](void*) {
    // Only the first draw asks, otherwise each later frame would request again. NeedsInit is read
    // inside the same callback, while the frame is still being drawn, which is what shows the
    // request was not merely queued.
    if (asked.fetch_add(1) == 0) recordedAtOnce = renderer_->ForceReInit("test request") && renderer_->NeedsInit();
  };
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  // Waits in real time, at least two seconds before giving up, because the loop thread has to
  // reach its first draw by itself.
  for (int i = 0; i < 20000 && asked.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
  ASSERT_TRUE(LoopParked());
  StepTo(gTick.load() + 100);
  EXPECT_TRUE(recordedAtOnce);
  // Read after the step and just before the idle action, since the reset's hold-off of 1000 ticks
  // counts from the tick of that call.
  const uint32_t requested = gTick.load();
  // One idle tick resets; the initialisation waits for the later of the two hold-offs.
  renderer_->IdleAction(nullptr);
  EXPECT_FALSE(renderer_->IsInitialized());
  EXPECT_EQ(renderer_->ReinitNotBefore(), requested + 1000);
  const int32_t inits = renderer_->InitCount();
  // One tick short of the hold-off nothing happens; at exactly 1000 the next idle action
  // initialises, so the limit itself is already allowed.
  gTick = requested + 999;
  renderer_->IdleAction(nullptr);
  EXPECT_EQ(renderer_->InitCount(), inits);
  gTick = requested + 1000;
  renderer_->IdleAction(nullptr);
  EXPECT_TRUE(renderer_->IsReady());
  EXPECT_EQ(renderer_->InitCount(), inits + 1);
}

TEST_P(RendererLifeCycle, ARequestThatMissesTheDeviceLockIsDoneAtTheNextIdleAction) {
  // The test thread keeps the device lock throughout, so the request has to come from another
  // thread to miss it.
  ASSERT_TRUE(renderer_->LockDevice(0));
  std::atomic<bool> done{false}, result{false};
  std::thread worker([&] {
    result = renderer_->ForceReInit("missed");
    done = true;
  });
  // The wait for the lock is timed on gTick, which moves only when a test moves it; without these
  // increments the worker would not reach its time-out.
  for (int i = 0; i < 200000 && !done; ++i) {
    gTick++;
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  worker.join();
  // True here means the request was accepted, not carried out: it is pending while NeedsInit is
  // still false.
  EXPECT_TRUE(result);
  EXPECT_FALSE(renderer_->NeedsInit());
  EXPECT_TRUE(renderer_->ReinitRequestPending());
  // With one request already pending a further one is turned down, and the count of one log line
  // below shows that it leaves no second entry.
  EXPECT_FALSE(renderer_->ForceReInit("meanwhile"));
  EXPECT_EQ(log_.Count("kept for the next idle action"), 1);
  renderer_->UnlockDevice();
  // The idle action turns the pending request into a recorded one: NeedsInit becomes true and the
  // pending mark goes.
  renderer_->IdleAction(nullptr);
  EXPECT_TRUE(renderer_->NeedsInit());
  EXPECT_FALSE(renderer_->ReinitRequestPending());
}

// Asked from the user-interface thread, done once by the next idle action, even before the
// device exists.
TEST_P(RendererLifeCycle, AMediaRefreshReloadsEveryObjectOnceAtTheNextIdleAction) {
  const int before = luma_.Reloads.load();
  renderer_->RequestMediaRefresh();
  renderer_->RequestMediaRefresh();
  // Asking only leaves a mark. Two requests before the idle action merge into one reload, and the
  // second idle action shows that the mark was cleared.
  EXPECT_EQ(luma_.Reloads.load(), before);
  renderer_->IdleAction(nullptr);
  renderer_->IdleAction(nullptr);
  EXPECT_EQ(luma_.Reloads.load(), before + 1);
}

// Traced from start: the attempt at 0 fails and drops multisampling, the one at 5000 fails and
// drops fullscreen, the one at 10000 succeeds in a window. Each failure gives up one setting and
// begins a new hold-off of 5000 ticks.
TEST_P(RendererLifeCycle, AFailedFullscreenInitialisationDropsMultisamplingThenFullscreenFiveSecondsApart) {
  renderer_->SetFullscreen(true);
  renderer_->FMultisampleType = 4;
  FailNextCreates(2);
  const uint32_t start = gTick.load();
  EXPECT_FALSE(renderer_->Renderer_Initialize());
  EXPECT_TRUE(renderer_->FMultisampleDisabledAfterFailure);
  EXPECT_TRUE(renderer_->FFullscreen.load());
  EXPECT_TRUE(renderer_->NeedsInit());
  EXPECT_EQ(renderer_->ReinitNotBefore(), start + 5000);
  gTick = start + 4999;
  renderer_->IdleAction(nullptr);
  // Still the first attempt: at 4999 the idle action must not even try to create a device.
  EXPECT_EQ(Creates(), 1);
  gTick = start + 5000;
  renderer_->IdleAction(nullptr);
  EXPECT_EQ(Creates(), 2);
  EXPECT_FALSE(renderer_->FFullscreen.load());
  // The change to windowed is also passed on to the registered object, and just once.
  EXPECT_EQ(luma_.SetFullscreenFalse.load(), 1);
  gTick = start + 9999;
  renderer_->IdleAction(nullptr);
  EXPECT_EQ(Creates(), 2);
  gTick = start + 10000;
  renderer_->IdleAction(nullptr);
  EXPECT_EQ(Creates(), 3);
  EXPECT_TRUE(renderer_->IsReady());
  EXPECT_FALSE(renderer_->FFullscreenActive.load());
}

TEST_P(RendererLifeCycle, AResizeWithinTheBigBackBufferOnlyMarksTheLayout) {
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  // Moves the clock well past the initialisation, so that the resize below is judged by size alone
  // and not held back by time.
  gTick += 2000;
  const int32_t inits = renderer_->InitCount();
  window_.Width = 640;
  window_.Height = 480;
  renderer_->IdleAction(nullptr);
  EXPECT_TRUE(renderer_->LayoutDirty());
  EXPECT_EQ(renderer_->InitCount(), inits);
  // Beyond the back buffer: a new device, in the same idle tick (no hold-off is pending).
  window_.Width = 2000;
  // Reset and initialisation both happen in this one call, unlike after ForceReInit, where the
  // reset leaves 1000 ticks to wait.
  renderer_->IdleAction(nullptr);
  EXPECT_EQ(renderer_->InitCount(), inits + 1);
  EXPECT_EQ(renderer_->FCurrentPresentParams.BackBufferWidth, 2000);
}

TEST_P(RendererLifeCycle, NoInitialisationWhileTheOutputIsHiddenOrTheDisplayChanges) {
  ASSERT_TRUE(renderer_->ForceReInit("hidden output"));
  // Lets the hold-off run out first, so that only the hidden window, and then the application
  // state, can be what prevents the initialisation.
  gTick += 1000;
  window_.Visible = false;
  renderer_->IdleAction(nullptr);
  EXPECT_FALSE(renderer_->IsInitialized());
  window_.Visible = true;
  // The window is visible again, so State alone decides here: with 1 the idle action holds back,
  // with 4 it initialises.
  app_.State = 1;
  renderer_->IdleAction(nullptr);
  EXPECT_FALSE(renderer_->IsInitialized());
  app_.State = 4;
  renderer_->IdleAction(nullptr);
  EXPECT_TRUE(renderer_->IsReady());
}

TEST_P(RendererLifeCycle, FramesShowTheBackgroundColour) {
  if (GetParam() != TDeviceKind::Mesa) GTEST_SKIP() << "the fake device draws nothing";
  renderer_->BackgroundColor[0] = 0.0f;
  // Pure green reads the same whether the bytes come as RGB or BGR, so the check does not depend
  // on the channel order.
  renderer_->BackgroundColor[1] = 1.0f;
  renderer_->BackgroundColor[2] = 0.0f;
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_TRUE(FirstFrameDone());
  StepTo(gTick.load() + 200);
  std::vector<uint8_t> pixels;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(renderer_->ReadPresentedFrame(pixels, w, h));
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 200);
  // Samples the first pixel, one halfway and the last. At four bytes a pixel 320 by 200 gives
  // 256000 bytes, so the offsets are 0, 128000 and 255996; the fourth byte is not checked.
  for (size_t i : {size_t{0}, pixels.size() / 2, pixels.size() - 4}) {
    EXPECT_EQ(pixels[i + 0], 0);
    EXPECT_EQ(pixels[i + 1], 255);
    EXPECT_EQ(pixels[i + 2], 0);
  }
}

// Two named instantiations instead of one with both values, so that a test filter can run either
// device kind alone.
INSTANTIATE_TEST_SUITE_P(Mesa, RendererLifeCycle, ::testing::Values(TDeviceKind::Mesa));
INSTANTIATE_TEST_SUITE_P(Fake, RendererLifeCycle, ::testing::Values(TDeviceKind::Fake));

}  // namespace
}  // namespace renderer_test

namespace renderer_test {
namespace {

class FullscreenHeadWindows : public RendererFixture {};

// Each head window keeps its screen's refresh rate for the mode text of its head; a head
// window made anew (another X11 window) makes the idle action initialise again.
TEST_F(FullscreenHeadWindows, EachKeepsItsScreensRateAndANewWindowMeansANewDevice) {
  TRendererEnvironment env = FakeEnvironment();
  env.EnumerateAdapters = [] {
    std::vector<TKEL_DirectX_AdapterDescription> adapters = ScreenGroup(3);
    for (size_t i = 0; i < 3; ++i) adapters[i].CurrentMode.RefreshRate = std::array{60, 75, 50}[i];
    return adapters;
  };
  MakeRenderer(std::move(env));
  TRecordingHeadWindows windows;
  // Two handles for three screens, because the first head uses the output window. They belong to
  // heads 1 and 2, in that order.
  windows.Handles = {0x51, 0x52};
  renderer_->HeadWindows = &windows;
  SelectEditedPreset([](TKEL_MultiAdapterPresentationConfiguration_Preset& preset) { preset.Heads.resize(3); });
  renderer_->FD3DMultihead = true;
  renderer_->FFullscreen = true;
  renderer_->FAutoSelectAdapterInWindowedMode = false;
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  // The first screen's 60 Hz is absent since that screen is the output's; the list starts with the
  // second screen.
  EXPECT_EQ(windows.Rates, (std::vector<int32_t>{75, 50}));
  auto text = [&](int32_t head) { return renderer_->GetFullscreenModeText(-1, false, false, true, head); };
  EXPECT_EQ(text(1), "1024x768@75Hz");
  EXPECT_EQ(text(2), "1024x768@50Hz");
  EXPECT_EQ(text(3), text(0)) << "a head without a window reads the output's rate";

  const int32_t inits = renderer_->InitCount();
  renderer_->IdleAction(nullptr);
  EXPECT_EQ(renderer_->InitCount(), inits);
  // Only the second handle changes. One differing entry is enough for a new device, which then
  // receives the full list with the unchanged 0x51 still first.
  windows.Handles[1] = 0x99;
  renderer_->IdleAction(nullptr);
  EXPECT_EQ(log_.Count("IdleAction: Head window handle changed"), 1);
  EXPECT_EQ(renderer_->InitCount(), inits + 1);
  EXPECT_EQ(renderer_->FCurrentPresentParams.SwapChainWindows, (std::vector<uint64_t>{0x51, 0x99}));
  // The reset comes before the pointer is cleared, so the renderer can still free its head windows
  // through it. Clearing it matters because windows is a local that ends before the renderer does.
  renderer_->Renderer_Reset(true, false, false);
  renderer_->HeadWindows = nullptr;
}

// Three screens; the used adapter's screen is the output window's, the others get head
// windows, only in fullscreen multi-head with a preset drawing at least as many heads.
TEST_F(FullscreenHeadWindows, EveryFurtherScreenGetsOneUntilTheReset) {
  TRendererEnvironment env = FakeEnvironment();
  env.EnumerateAdapters = [] { return ScreenGroup(3); };
  MakeRenderer(std::move(env));
  TRecordingHeadWindows windows;
  renderer_->HeadWindows = &windows;
  renderer_->FD3DMultihead = true;
  struct TCase {
    bool fullscreen;
    int32_t heads, requestedAdapter;
    std::vector<int32_t> monitors;  // empty: no head windows
    int32_t headsToShow = 0;        // 0: all
  };
  // Adapter 1 leaves screens 0 and 2 for head windows. The other cases get none: two heads for
  // three screens, not fullscreen, and three heads of which only two are shown.
  for (const TCase& c : {TCase{true, 3, 1, {0, 2}}, TCase{true, 2, 0, {}}, TCase{false, 3, 0, {}},
                         TCase{true, 3, 0, {}, 2}}) {
    windows.Created.clear();
    renderer_->FPresetManager.SetHeadsToShowCount(c.headsToShow);
    SelectEditedPreset([&](TKEL_MultiAdapterPresentationConfiguration_Preset& preset) {
      preset.Heads.resize(static_cast<size_t>(c.heads));
    });
    renderer_->FFullscreen = c.fullscreen;
    renderer_->FAutoSelectAdapterInWindowedMode = false;
    renderer_->FRequestedAdapterIndex = c.requestedAdapter;
    ASSERT_TRUE(renderer_->Renderer_Initialize());
    if (c.monitors.empty()) {
      EXPECT_TRUE(windows.Created.empty()) << c.fullscreen << " " << c.heads;
    } else {
      // One creation carrying the whole list of screens, not one for each screen.
      EXPECT_EQ(windows.Created, std::vector<std::vector<int32_t>>{c.monitors});
    }
    // Freed keeps counting over all the cases, so each compares with its value just before the
    // reset. Resetting every time also lets the next case start without a device.
    const int freed = windows.Freed;
    renderer_->Renderer_Reset(true, false, false);
    EXPECT_EQ(windows.Freed, freed + (c.monitors.empty() ? 0 : 1));
    EXPECT_EQ(windows.Count, 0);
  }
  // Only the first of the four cases had head windows to release, so the message appears once.
  EXPECT_EQ(log_.Count("Releasing Multihead helper windows... DONE"), 1);
  renderer_->HeadWindows = nullptr;
}

// Two screens of one group and four heads in a row: each head window adds a swap chain,
// each chain takes two heads in turn and is begun (cleared) once a frame.
TEST_F(FullscreenHeadWindows, TheHeadsGoToTheSwapChainsInTurn) {
  TRendererEnvironment env = FakeEnvironment();
  // The test keeps this state because the device itself belongs to the renderer; through it the
  // creation parameters and begun chains can still be read.
  auto state = std::make_shared<TFakeRenderDevice::TState>();
  env.CreateDevice = [state] { return std::make_unique<TFakeRenderDevice>(state); };
  env.EnumerateAdapters = [] { return ScreenGroup(2); };
  MakeRenderer(std::move(env));
  TRecordingHeadWindows windows;
  renderer_->HeadWindows = &windows;
  SelectHeadsInOneRow(4);
  renderer_->FD3DMultihead = true;
  renderer_->FFullscreen = true;
  renderer_->FAutoSelectAdapterInWindowedMode = false;
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  // Two screens leave one for a head window, so a single further window goes to the device; with
  // the main chain that makes two.
  EXPECT_EQ(state->CreateParams.back().SwapChainWindows, std::vector<uint64_t>{0});
  ASSERT_EQ(renderer_->FSwapChainCount, 2);
  const auto& areas = renderer_->HeadLayout().HeadAreasUnfitted;
  ASSERT_EQ(areas.size(), 4u);
  // Two chains for four heads put two heads side by side on each, half a back buffer wide. With
  // 1024 pixels, heads 0 to 3 start at 0, 512, 0 and 512.
  const int32_t width = renderer_->FBackbufferRect.Width() * 2 / 4;
  for (size_t h = 0; h < 4; ++h) {
    EXPECT_EQ(areas[h].X, (h % 2) * static_cast<uint32_t>(width)) << h;
    EXPECT_EQ(areas[h].Width, static_cast<uint32_t>(width)) << h;
  }
  // The loop must be idle before the callback is set and frames are drawn from this thread; its
  // own frames would otherwise mix into the unguarded passes vector.
  renderer_->SetRenderLoopActive(false);
  ASSERT_TRUE(renderer_->WaitForRenderLoopIdle(2000));
  struct TPass {
    int32_t head, chain, inChain;
    bool operator==(const TPass&) const = default;
  };
  std::vector<TPass> passes;
  renderer_->OnDrawObjects = [&](void*) {
    passes.push_back({renderer_->CurrentHead, renderer_->FSwapChainIndex, renderer_->FPassInSwapChain});
  };
  // Drops what the loop's earlier frames recorded, so that only the two frames below count.
  state->SwapChainsBegun.clear();
  for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(renderer_->RenderFrame());
  // Head h goes to chain h / 2 at place h % 2: head 2 is the first on chain 1, head 3 the second.
  const std::vector<TPass> once{{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {3, 1, 1}};
  std::vector<TPass> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(passes, twice);
  EXPECT_EQ(renderer_->FPassesPerSwapChain, 2);
  // One entry a frame, although chain 1 takes two heads: beginning it again for head 3 would clear
  // what head 2 had drawn.
  const std::vector<std::pair<int32_t, bool>> begun{{1, true}, {1, true}};
  EXPECT_EQ(state->SwapChainsBegun, begun);
  // The callback refers to the local passes, so it is removed before that vector goes out of
  // scope.
  renderer_->OnDrawObjects = nullptr;
  renderer_->Renderer_Reset(true, false, false);
  renderer_->HeadWindows = nullptr;
}

}  // namespace
}  // namespace renderer_test
