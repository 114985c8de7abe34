// Setters, helpers and the mode and format choice of the renderer, on the fake device.
#include "renderer/RendererTestSupport.h"

namespace renderer_test {
namespace {

// The tests call setters and helpers on a renderer over a fake device, then read its fields, its
// pending request for a new device and the log. SetUp leaves the renderer constructed but not
// initialised, so a test that needs a device calls Renderer_Initialize itself. Time is gTick,
// which moves only when a test moves it, so expiry ticks can be compared exactly. The wait test
// and the preset test do without the fixture: one installs the tick source itself and drives the
// engine's passes by hand, the other calls static functions.
class RendererSettings : public RendererFixture {
 protected:
  void SetUp() override {
    RendererFixture::SetUp();
    MakeRenderer(FakeEnvironment());
  }
};

TEST_F(RendererSettings, ClampsOfTheLoopSettings) {
  struct Case {
    int32_t fps, stored, period;
  };
  // The limit is held to 10..200 before the period is worked out, and the period is cut to whole
  // milliseconds: 1000 / 60 = 16.67 is stored as 16.
  for (const Case& c : {Case{5, 10, 100}, Case{250, 200, 5}, Case{60, 60, 16}, Case{0, 10, 100}}) {
    renderer_->SetRenderFPSLimit(c.fps);
    EXPECT_EQ(renderer_->FRenderFPSLimit.load(), c.stored);
    EXPECT_EQ(renderer_->FFramePeriodLimitMS.load(), c.period);
  }
  // Here the period is rounded instead of cut: 1000 / 24 = 41.67 gives 42. Zero and negative rates
  // are raised to 1, which also keeps the divisor above zero.
  for (const Case& c : {Case{0, 1, 1000}, Case{30, 30, 33}, Case{-5, 1, 1000}, Case{24, 24, 42}}) {
    renderer_->SetVideoFPSLimiterFPS(c.fps);
    EXPECT_EQ(renderer_->FVideoFPSLimiterFPS.load(), c.stored);
    EXPECT_EQ(renderer_->FVideoFPSPeriodMS.load(), c.period);
  }
  // Small negative factors are valid; only values under -0.02 are raised to it.
  renderer_->SetRasterEventAtFactor(-1);
  EXPECT_FLOAT_EQ(renderer_->FRasterEventAtFactor.load(), -0.02f);
  renderer_->SetRasterEventAtFactor(-0.01f);
  EXPECT_FLOAT_EQ(renderer_->FRasterEventAtFactor.load(), -0.01f);
  // The bound is symmetric: -80 and 75 end at -50 and 50.
  renderer_->SetRenderSleepTimeMaxWFG(-80);
  EXPECT_EQ(renderer_->FRenderSleepTimeMaxWFG.load(), -50);
  renderer_->SetRenderSleepTimeMaxWFG(75);
  EXPECT_EQ(renderer_->FRenderSleepTimeMaxWFG.load(), 50);
  renderer_->SetRenderPriority(1);
  EXPECT_EQ(renderer_->GetRenderPriority(), 3);
  // Each of these three values lies just outside its range, by one, so an off-by-one in a bound
  // shows.
  renderer_->SetVideoAutoSyncNumVideos(11);
  renderer_->SetVideoAutoSyncRenderTime(-1);
  renderer_->SetVideoAutoSyncCPUUsagePercent(101);
  EXPECT_EQ(renderer_->FVideoAutoSyncNumVideos.load(), 10);
  EXPECT_EQ(renderer_->FVideoAutoSyncRenderTime.load(), 0);
  EXPECT_EQ(renderer_->FVideoAutoSyncCPUUsagePercent.load(), 100);
  renderer_->SetSoftedgeCorrectionOffsetCenterBrightness(300);
  EXPECT_EQ(renderer_->GetSoftedgeCorrectionOffsetCenterBrightness(), 255);
}

TEST_F(RendererSettings, AspectRatiosClampAndNotifyTheServerOncePerChange) {
  // Zero would make the ratio useless as a divisor; the lower bound of 0.01 keeps it positive.
  renderer_->SetAspectRatioScreen(0);
  EXPECT_DOUBLE_EQ(renderer_->FAspectRatioScreen, 0.01);
  renderer_->SetAspectRatioScreen(1000);
  // The repeat clamps to the 100 already stored, so it is no change and sends no notice.
  renderer_->SetAspectRatioScreen(1000);
  EXPECT_DOUBLE_EQ(renderer_->FAspectRatioScreen, 100);
  // Two notices: one for 0 stored as 0.01, one for 1000 stored as 100. The count is read before
  // the project ratio is touched, so it covers the screen ratio alone.
  EXPECT_EQ(moxNet_.Notified, 2);
  renderer_->SetAspectRatioProject(-3);
  EXPECT_DOUBLE_EQ(renderer_->FAspectRatioProject, 0.01);
}

TEST_F(RendererSettings, DeviceSettingsAskForANewDeviceOnlyWhenItMatters) {
  // Not initialised: stored, no request.
  renderer_->SetVSync(true);
  renderer_->SetFullscreenModeWidth(800);
  EXPECT_FALSE(renderer_->NeedsInit());
  EXPECT_EQ(log_.Count("Force Re-Init"), 0);
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  // Initialised and windowed: the fullscreen width is stored only.
  renderer_->SetFullscreenModeWidth(640);
  EXPECT_FALSE(renderer_->NeedsInit());
  struct Case {
    std::function<void()> set;
    const char* reason;
  };
  // An entry proves something only if its value differs from the one in force: VSync was set to
  // true above, so false is a change.
  const Case cases[] = {
      {[&] { renderer_->SetVSync(false); }, "Changed vsync mode"},
      {[&] { renderer_->SetTripleBuffering(false); }, "Changed triple buffering mode"},
      {[&] { renderer_->SetBigBackbuffer(false); }, "Changed full sized backbuffer mode"},
      {[&] { renderer_->SetDirect3DDeviceIndex(1); }, "Changed used adapter (index)"},
      {[&] { renderer_->SetTexFmtRGB(D3DFMT_X8R8G8B8); }, "Changed main RGB-texture format"},
      {[&] { renderer_->SetBackbufferTextureEnabled(true); }, "Changed backbuffer postprocessing mode"},
  };
  for (const Case& c : cases) {
    // A pending request swallows later ones together with their log line, so the flag is cleared
    // before each case; otherwise only the first reason would be logged.
    renderer_->FNeedsInit = false;
    c.set();
    EXPECT_TRUE(renderer_->NeedsInit()) << c.reason;
    EXPECT_EQ(log_.Count(std::string("Force Re-Init (") + c.reason + ")"), 1) << c.reason;
  }
  // The same value again asks for nothing.
  renderer_->FNeedsInit = false;
  // False is in force since the first case of the table.
  renderer_->SetVSync(false);
  EXPECT_FALSE(renderer_->NeedsInit());
}

TEST_F(RendererSettings, ForceReInitRecordsOnceAndLogsOnce) {
  EXPECT_TRUE(renderer_->ForceReInit("first"));
  // While the first request is pending the second returns false and its reason is dropped, so the
  // log names the original cause.
  EXPECT_FALSE(renderer_->ForceReInit("second"));
  EXPECT_EQ(log_.Count("Force Re-Init (first)"), 1);
  EXPECT_EQ(log_.Count("Force Re-Init (second)"), 0);
  // The request also sets the earliest tick for the new initialisation, 500 after the request. The
  // clock stands still here, so the sum is exact.
  EXPECT_EQ(renderer_->ReinitNotBefore(), gTick.load() + 500);
}

TEST_F(RendererSettings, MultisamplingFallsBackToNoneForAnUnlistedType) {
  // Set before the initialisation, so that the renderer meets a device limited to 4 samples from
  // the start.
  device_->MaxSamples = 4;
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  int32_t type = -1, quality = -1;
  // The index is a place in the list of supported types, not the type itself: entry 2 is type 3.
  ASSERT_TRUE(renderer_->GetMultisamplingTypeEntry(2, type, quality));
  EXPECT_EQ(type, 3);
  renderer_->SetMultisamplingType(4);
  EXPECT_EQ(renderer_->FMultisampleType, 4);
  // 8 exceeds the device's 4 samples. Type and quality are both set to 0, so no quality of an
  // earlier type stays behind.
  renderer_->SetMultisamplingType(8);
  EXPECT_EQ(renderer_->FMultisampleType, 0);
  EXPECT_EQ(renderer_->FMultisampleQuality, 0);
  // A failed lookup also overwrites the output: type still held 3 from the lookup above and comes
  // back as 0.
  EXPECT_FALSE(renderer_->GetMultisamplingTypeEntry(99, type, quality));
  EXPECT_EQ(type, 0);
}

TEST_F(RendererSettings, FullscreenModeFromATextBeyondThirtyTwoBits) {
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  // The numbers are picked out of the surrounding words: 1920 and 1080 as the size, 60 as the
  // rate.
  EXPECT_TRUE(renderer_->SetFullscreenModeFromDescription("mode 1920x1080 @60Hz"));
  // Only the one mode of the display exists: the closest is chosen; the rate is the text's.
  EXPECT_EQ(renderer_->FFullscreenWidth, 1024);
  EXPECT_EQ(renderer_->FFullscreenRefreshRate, 60);
  EXPECT_FALSE(renderer_->SetFullscreenModeFromDescription("no digits here"));
  // A single number is refused, since a size needs both width and height.
  EXPECT_FALSE(renderer_->SetFullscreenModeFromDescription("1920 only"));
  // Digits past 32 bits neither wrap into a small size nor throw.
  EXPECT_TRUE(renderer_->SetFullscreenModeFromDescription("99999999999999999999x88888888888888888888 77777777777"));
  // 77777777777 is beyond the 32-bit maximum of 2147483647 and ends at the cap of 1000000.
  EXPECT_EQ(renderer_->FFullscreenRefreshRate, 1000000);
}

TEST_F(RendererSettings, AModeFromTheListTakesItsSizeAndInFullScreenReinitialises) {
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_EQ(renderer_->FFullscreenWidth, 1024);  // the display's one mode
  // With one mode only index 0 exists; -1 and 1 are its neighbours on both sides and must change
  // nothing.
  for (int32_t outside : {-1, 1}) renderer_->SelectFullscreenModeFromList(outside);
  renderer_->SelectFullscreenModeFromList(0);  // unchanged
  EXPECT_FALSE(renderer_->NeedsInit());
  // The fields are written directly, so the request checked below can come only from the
  // selection. The odd size and index make mode 0 a real change this time.
  renderer_->FFullscreenWidth = 800;
  renderer_->FFullscreenHeight = 600;
  renderer_->FFullscreenModeIndex = -1;
  renderer_->FFullscreen = true;
  renderer_->SelectFullscreenModeFromList(0);
  EXPECT_EQ(renderer_->FFullscreenWidth, 1024);
  EXPECT_EQ(renderer_->FFullscreenHeight, 768);
  EXPECT_EQ(renderer_->FFullscreenModeIndex, 0);
  EXPECT_TRUE(renderer_->NeedsInit());
  EXPECT_EQ(log_.Count("Force Re-Init (Apply fullscreen from Indexlist failed)"), 1);
}

TEST_F(RendererSettings, TextureSizeSteps) {
  struct Case {
    int32_t index;
    bool up;
    int32_t max, value, result;
  };
  // The results fit a step of 2^index - 2, but at least 4. Index 10 steps by 1022, so 1000 goes up
  // to 1022. Index 8 steps by 254, so 300 goes up to 508, the second multiple. A step down that
  // reaches 0 gives 1, and in the third case the step up would pass the maximum of 1000 and gives
  // 65535.
  const Case cases[] = {
      {10, true, 8192, 1000, 1022},
      {10, false, 8192, 1022, 1},
      {10, true, 1000, 1000, 65535},
      {8, true, 8192, 300, 508},
      {8, false, 200, 300, 0 + 1},  // clamped to max 200, then down to 0 -> 1
      {0, true, 8192, 3, 4},        // step at least 4
  };
  for (const Case& c : cases) {
    int32_t value = c.value;
    AlignTextureSizeValue(c.index, 0, false, c.up, c.max, value);
    EXPECT_EQ(value, c.result) << c.index << " " << c.value;
  }
  // Sizes are powers of two and 13 is the last valid index (2^13 = 8192); an index outside the
  // table gives 0.
  EXPECT_EQ(GetTextureSizeValue(13), 8192);
  EXPECT_EQ(GetTextureSizeValue(14), 0);
  EXPECT_EQ(GetTextureSizeValue(-1), 0);
  EXPECT_EQ(Log2Ceil(1), 0);
  // 1025 is one more than 2^10, so the exponent is rounded up to 11.
  EXPECT_EQ(Log2Ceil(1025), 11);
}

TEST_F(RendererSettings, VideoTimingSlotGoesToTheHolderOrAFasterVideo) {
  uint32_t a = 0, b = 0;
  // The claim writes its expiry tick into the caller's variable. Passing that variable in again is
  // all that tells the holder from another video, as the calls for a and b are otherwise alike.
  EXPECT_TRUE(renderer_->ClaimVideoTimingSlot(a, 40, 40));
  EXPECT_EQ(a, gTick.load() + 70);
  gTick += 30;
  // 30 ticks later the slot still runs for 40 more, and an equal period is not enough to take it.
  EXPECT_FALSE(renderer_->ClaimVideoTimingSlot(b, 40, 40));   // same speed: refused
  EXPECT_TRUE(renderer_->ClaimVideoTimingSlot(a, 40, 40));    // the holder extends it
  EXPECT_EQ(renderer_->FVideoSlotExpiry.load(), gTick.load() + 70);
  EXPECT_TRUE(renderer_->ClaimVideoTimingSlot(b, 33, 33));    // faster: taken over
  EXPECT_FLOAT_EQ(renderer_->FVideoFramePeriodMS.load(), 33);
  // The clock passes the expiry of b's claim, so even a slower 50 ms video gets the slot.
  gTick += 71;
  uint32_t c = 0;
  EXPECT_TRUE(renderer_->ClaimVideoTimingSlot(c, 50, 50));    // expired: free
}

TEST_F(RendererSettings, ModesOfAFakeDisplay) {
  TKEL_DirectX_AdapterDescription a;
  a.Modes = {{1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 768, 70, D3DFMT_X8R8G8B8}, {1024, 768, 75, D3DFMT_X8R8G8B8},
             {800, 600, 60, D3DFMT_X8R8G8B8}};
  // The enumeration adds to this set, so texts left from before would spoil the exact comparison
  // below.
  renderer_->FModeTexts.clear();
  renderer_->EnumerateAdapterModes(a, D3DFMT_X8R8G8B8);
  // The three 1024x768 rates fold into one entry, which keeps 60, while each rate still reaches
  // the set of texts.
  ASSERT_EQ(a.Modes.size(), 2u);
  EXPECT_EQ(a.Modes[0].RefreshRate, 60);
  EXPECT_EQ(renderer_->FModeTexts, (std::set<std::string>{"60Hz", "70Hz", "75Hz"}));

  a.Modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}};
  renderer_->FAdapters = {a};
  renderer_->FUsedAdapterIndex = 0;
  // 1000x700 is off by 24 and 68 from 1024x768, but by 200 and 100 from 800x600.
  renderer_->FFullscreenWidth = 1000;
  renderer_->FFullscreenHeight = 700;
  renderer_->FFullscreenModeIndex = -1;
  EXPECT_TRUE(renderer_->SelectNearestDisplayMode());
  EXPECT_EQ(renderer_->FFullscreenWidth, 1024);
  // The rate printed is the last argument, 0, and not the 60 stored in the mode.
  EXPECT_EQ(renderer_->GetFullscreenModeText(1, true, true, true, 0), "1: 1024x768 X8R8G8B8@0Hz");
  EXPECT_EQ(renderer_->GetFullscreenModeText(2, true, true, true, 0), "Invalid index");
  // -1 is a valid choice meaning automatic selection; indices below it are invalid.
  EXPECT_EQ(renderer_->GetAdapterText(-1), "Autoselect device");
  EXPECT_EQ(renderer_->GetAdapterText(-2), "Invalid index");
}

TEST_F(RendererSettings, DepthFormatPreferences) {
  struct Case {
    uint32_t requested, chosen;
  };
  // The fake device takes every depth format GL knows: D32, D24X8, D24S8, D24FS8, D16.
  for (const Case& c : {Case{D3DFMT_D24S8, D3DFMT_D24S8}, Case{D3DFMT_D16, D3DFMT_D32}, Case{0, D3DFMT_D32},
                        Case{D3DFMT_D15S1, D3DFMT_D32}}) {
    // Set anew for each case, because the initialisation replaces the request with the format it
    // chose. D24S8 is kept, whereas D16 gives way to D32 although the device supports it.
    renderer_->FDepthFormat = c.requested;
    ASSERT_TRUE(renderer_->Renderer_Initialize());
    EXPECT_EQ(renderer_->FDepthFormat, c.chosen) << c.requested;
  }
  EXPECT_EQ(renderer_->GetDepthStencilFormat(0), static_cast<uint32_t>(D3DFMT_D32));
  EXPECT_EQ(renderer_->GetDepthStencilFormat(9), 0u);
}

TEST(RendererTickWait, WithAndWithoutASchedule) {
  gTick = 5000;
  platform::SetTimeSourceForTests(&TestTick);
  TGlobalMediaManager engine(false, TEngineOutputManagers{}, false);
  ProgramClosing = false;
  TWaitableEvent event;
  // Without a schedule: a reached tick is true at once, a negative time-out false.
  EXPECT_TRUE(engine.WaitUntilTick(4000, 0, &event));
  EXPECT_TRUE(event.IsSet());
  EXPECT_FALSE(engine.WaitUntilTick(6000, -1, &event));
  // The first wait left the event set, so it is cleared before the next one.
  event.Reset();
  EXPECT_FALSE(engine.WaitUntilTick(6000, 0, &event));
  {
    // The inner scope ends the schedule before the engine it refers to.
    TEngineSchedule schedule(engine);
    std::atomic<bool> woke{false};
    // The time-out of 100000 ticks is far more than the 5000 the loop below can add, so a true
    // result comes from reaching tick 5003.
    std::thread waiter([&] { woke = engine.WaitUntilTick(5003, 100000, &event); });
    // The engine's passes set the event once the tick is reached (whenever the wait began).
    for (int i = 0; i < 5000 && !woke; ++i) {
      gTick++;
      engine.RunPass(gTick.load());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The thread uses the event, the engine and woke by reference, so it has to end before they
    // do.
    waiter.join();
    EXPECT_TRUE(woke);
  }
  // The time source is global; left in place it would freeze time for later tests.
  platform::SetTimeSourceForTests(nullptr);
}

}  // namespace
}  // namespace renderer_test

TEST(RendererMultibufferPresets, NineNamesAndTheirLengthsOutOfRangeLeavesTheOutputs) {
  // The entry already present shows that the call appends instead of replacing. It also shifts the
  // list: preset 8 stands at names[9].
  std::vector<std::string> names{"kept"};
  TKEL_D3D_Renderer::ListVideoMultibufferEnginePresets(names);
  ASSERT_EQ(names.size(), 10u);
  EXPECT_EQ(names[1], "100ms, Vorwards only [RAM < 1GB])");
  EXPECT_EQ(names[9], "60s, full+ backwards [RAM > 3GB]");
  struct {
    int32_t index;
    int64_t total, step;
  } const cases[] = {{0, 100, 40}, {3, 1000, 333}, {8, 60000, 20000}, {-1, 7, 8}, {9, 7, 8}};
  for (const auto& c : cases) {
    // The outputs start at 7 and 8 each time, values no preset yields, so indices -1 and 9 can be
    // seen to leave them alone.
    int64_t total = 7, step = 8;
    TKEL_D3D_Renderer::GetVideoMultibufferEnginePreset(c.index, total, step);
    EXPECT_EQ(total, c.total) << c.index;
    EXPECT_EQ(step, c.step) << c.index;
  }
}
