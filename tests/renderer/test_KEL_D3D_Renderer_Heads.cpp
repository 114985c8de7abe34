// The heads on Mesa's software renderer (EGL surfaceless): what the output shows, read
// back after the loop presented it, on the injected tick.
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <set>
#include <thread>

#include <QImage>

#include "RendererTestSupport.h"
#include "renderer/KEL_FrameCapture.h"
#include "renderer/KEL_ReservedResources.h"
#include "tests/support/TempEnvironment.h"

namespace renderer_test {
namespace {

// The channels are plain ints, not bytes, so that -1 can mark a pixel outside the picture and
// differences cannot wrap.
struct TRGB {
  int r, g, b;
};

// The renderer draws through real OpenGL while the tick and the rest of the environment stay those
// of the fixture. Tests set their options first, then initialise, wait for the first frame and
// step further frames before reading pixels.
class HeadsOnMesa : public RendererFixture {
 protected:
  void SetUp() override {
    RendererFixture::SetUp();
    TRendererEnvironment env = FakeEnvironment();
    env.CreateDevice = [] { return platform::CreateEGLRenderDevice(); };
    // The flag is read at each call, so a test can still switch it on after SetUp has handed the
    // environment over. A negative index does not fail.
    env.FailHeadTexture = [this](int32_t index) { return failHeadTexture_ && index >= 0; };
    MakeRenderer(std::move(env));
    // 300 by 100 gives three square heads of 100 pixels, so head h has its centre at x = h * 100 +
    // 50.
    window_.Width = 300;
    window_.Height = 100;
    // Each head fills its own colour into the scene viewport (the pass has set it).
    renderer_->OnDrawObjects = [this](void*) {
      // An index above 2 falls back to the third colour instead of reading past the array.
      const TRGB c = colours_[static_cast<size_t>(std::min(renderer_->CurrentHead, 2))];
      glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    };
  }

  // Called before Renderer_Initialize, so the device is set up for three heads from the start. The
  // extra changes run last and can override the defaults set here.
  void ThreeHeads(const std::function<void(TKEL_MultiAdapterPresentationConfiguration_Preset&)>& more = {}) {
    SelectEditedPreset([&](auto& preset) {
      preset.Heads.resize(3);
      // The indices 10 to 12 differ from the positions 0 to 2, while the colours are looked up by
      // CurrentHead, so a mix-up of the two would show in the picture.
      for (int i = 0; i < 3; ++i) preset.Heads[static_cast<size_t>(i)].HeadIndex = 10 + i;
      preset.NumLines = 1;
      preset.Aspectratio_Head = 1.0;
      // Three square heads side by side: 3.0 matches the 300 by 100 window, so the scenes fill it
      // without bars.
      preset.Aspectratio_Screen = 3.0;
      if (more) more(preset);
    });
    renderer_->FD3DMultihead = true;
    renderer_->FWindowedMultihead = true;
  }

  // Reads the whole presented frame for one pixel, counted from the top left. A point outside
  // gives -1 in all channels, which no expected colour matches.
  TRGB Pixel(int32_t x, int32_t y) {
    std::vector<uint8_t> rgba;
    int32_t w = 0, h = 0;
    // EXPECT and not ASSERT: a function that returns a value cannot use the fatal form.
    EXPECT_TRUE(renderer_->ReadPresentedFrame(rgba, w, h));
    if (x >= w || y >= h) return {-1, -1, -1};
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
    return {p[0], p[1], p[2]};
  }

  // A tolerance of 1 absorbs the rounding from the float clear colour back to 8 bits.
  static void ExpectColour(const TRGB& got, const TRGB& want, int tolerance = 1) {
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
  }

  void CaptureEachHead(bool headTextures) {
    ThreeHeads();
    renderer_->FBackbufferTextureEnabled = headTextures;
    TTempEnvironment env;
    // The raw pointer is kept because the renderer takes ownership below, and the capture still
    // has to be flushed from here.
    auto owned = std::make_unique<TKEL_FrameCapture>(env.Root(), std::vector<int64_t>{0}, 0);
    TKEL_FrameCapture* capture = owned.get();
    renderer_->SetFrameCapture(std::move(owned));
    ASSERT_TRUE(renderer_->Renderer_Initialize());
    ASSERT_TRUE(FirstFrameDone());
    Frames(2);
    // The picture files are opened right below, so the capture has to be flushed first.
    capture->Flush();
    EXPECT_EQ(renderer_->HeadTextureCount(), headTextures ? 3 : 0);
    for (int32_t h = 0; h < 3; ++h) {
      const QImage head(QString::fromStdString(TKEL_FrameCapture::FileName(env.Root(), 0, h).string()));
      ASSERT_EQ(head.size(), QSize(100, 100)) << h;
      // The centre and two points near opposite corners: a cut that is shifted by more than a few
      // pixels would pick up the neighbouring head's colour.
      for (const QPoint at : {QPoint(50, 50), QPoint(2, 2), QPoint(97, 97)}) {
        const QRgb p = head.pixel(at);
        ExpectColour({qRed(p), qGreen(p), qBlue(p)}, colours_[static_cast<size_t>(h)]);
      }
    }
    // Three heads write the files 0 to 2, so a file for head 3 would mean a head too many.
    EXPECT_FALSE(std::filesystem::exists(TKEL_FrameCapture::FileName(env.Root(), 0, 3)));
  }

  // A jump with the freeze on, as the 3D manager makes it: the freeze first (it waits for
  // its capture), then the new show time, whose objects are not loaded yet. Every frame
  // the output shows holds the scene before the jump (red) or its frozen copy, never the
  // bare background; after three frames the new scene (green) is drawn under the freeze.
  void JumpWithTheFreezeOn(bool threeHeads, bool headTextures) {
    if (threeHeads) ThreeHeads();
    renderer_->FBackbufferTextureEnabled = headTextures;
    constexpr int64_t kJump = 50000000;
    // Counted by the test thread and read by the draw hook on the loop's thread, hence atomic.
    std::atomic<int> framesAfter{0};
    renderer_->OnDrawObjects = [&](void*) {
      const bool before = renderer_->FShowTime.load() < kJump;
      // Returning without a clear stands for objects that are still loading: the scene adds
      // nothing to this frame, and just the frozen copy can cover the background.
      if (!before && framesAfter.load() < 3) return;
      glClearColor(before ? 1.0f : 0.0f, before ? 0.0f : 1.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    };
    ASSERT_TRUE(renderer_->Renderer_Initialize());
    ASSERT_TRUE(FirstFrameDone());
    Frames(1);
    // ASSERT inside the lambda leaves the lambda alone, so the frames after it are still stepped
    // and the jumper thread is still joined.
    auto expectPicture = [&](int frame) {
      std::vector<uint8_t> rgba;
      int32_t w = 0, h = 0;
      ASSERT_TRUE(renderer_->ReadPresentedFrame(rgba, w, h));
      // The heads' centres (one head: the 4:3 scene in the middle of the window).
      for (int32_t x = threeHeads ? 50 : 150; x < w; x += threeHeads ? 100 : w) {
        const uint8_t* p = &rgba[(static_cast<size_t>(h / 2) * w + x) * 4];
        // Red before the jump and green after it each pass with one channel above 200; a dark
        // background has neither.
        EXPECT_TRUE(p[0] > 200 || p[1] > 200)
            << "frame " << frame << " at x " << x << ": " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
      }
    };
    expectPicture(-1);
    std::atomic<bool> jumped{false};
    // The activation blocks until a frame has been captured, so it needs its own thread while this
    // one goes on stepping frames.
    std::thread jumper([&] {
      renderer_->ActivateFreezeScreen(100, 0, fmStandThenFade);
      // Set after the activation has returned. The other way round, a frame with the new show time
      // could be drawn before the old scene was captured.
      luma_.ShowTime = kJump;
      jumped = true;
    });
    // Waits in real time, about 2 s at most, until the capture is requested. Without it the frames
    // below could run out before the freeze has begun.
    for (int i = 0; i < 20000 && !renderer_->FFreeze.FreezeCapturePending.load() && !jumped.load(); ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    for (int frame = 0; frame < 8; ++frame) {
      Frames(1);
      // Counting starts once the jump is made, so the scene stays empty for the frames drawn while
      // the count is 0, 1 or 2, and turns green from 3 on.
      if (jumped.load()) framesAfter++;
      expectPicture(frame);
    }
    jumper.join();
    EXPECT_TRUE(jumped.load());
  }

  // The draw hook looks these up for each head it draws, so a test changes the scene by assigning
  // new colours between frames.
  std::array<TRGB, 3> colours_{{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}};
  bool failHeadTexture_ = false;
};

TEST_F(HeadsOnMesa, ThreeHeadsDrawThreeViewportsEachInItsColourWithItsOutline) {
  ThreeHeads();
  // The info overlay brings the white outline around each head as well as the text block.
  renderer_->InfoOverlayEnabled = true;
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_TRUE(FirstFrameDone());
  Frames(2);
  for (int h = 0; h < 3; ++h) {
    SCOPED_TRACE(h);
    ExpectColour(Pixel(h * 100 + 50, 50), colours_[static_cast<size_t>(h)]);
    ExpectColour(Pixel(h * 100 + 5, 0), {255, 255, 255});   // top of the head's frame
    // Column 99 is the last one of the first head; the next head starts at 100.
    ExpectColour(Pixel(h * 100 + 99, 50), {255, 255, 255});  // its right edge
  }
  // The info block's first lines, in white with dark outlines, inside the first head.
  std::vector<uint8_t> rgba;
  int32_t w = 0, hh = 0;
  ASSERT_TRUE(renderer_->ReadPresentedFrame(rgba, w, hh));
  // The area counted is columns 3 to 96 and rows 3 to 29, which leaves out the head's own outline.
  // The red scene counts as neither white nor dark, so both counts come from the text.
  int white = 0, dark = 0;
  for (int y = 3; y < 30; ++y)
    for (int x = 3; x < 97; ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      white += p[0] > 240 && p[1] > 240 && p[2] > 240;
      dark += p[0] < 60 && p[1] < 60 && p[2] < 60;
    }
  // The low limits ask for some text, not for exact glyphs, so a change of font or wording does
  // not break the test.
  EXPECT_GT(white, 20);
  EXPECT_GT(dark, 20);
}

// The back buffer is as large as the desktop (1024 x 768) and the frame is drawn into its
// top left: the drawn frame read back is that area alone, as the output shows it.
TEST_F(HeadsOnMesa, TheDrawnFrameIsTheDrawnAreaOfTheBigBackBuffer) {
  ThreeHeads();
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_TRUE(FirstFrameDone());
  Frames(1);
  std::vector<uint8_t> rgba;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(renderer_->ReadDrawnFrame(rgba, w, h));
  ASSERT_EQ(w, 300);
  ASSERT_EQ(h, 100);
  // 300 * 100 pixels of 4 bytes make 120000: the rows are packed at the drawn width, not at the
  // width of the back buffer.
  ASSERT_EQ(rgba.size(), size_t(300 * 100 * 4));
  for (int head = 0; head < 3; ++head) {
    SCOPED_TRACE(head);
    for (const int y : {10, 50, 90}) {
      // Rows near the top, middle and bottom are checked, so an area taken from the wrong corner
      // or with a wrong row length would show.
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + head * 100 + 50) * 4];
      ExpectColour({p[0], p[1], p[2]}, colours_[static_cast<size_t>(head)]);
    }
  }
}

// The capture of an outside process gets each head's part of the presented picture, cut
// from where the head is drawn: with head textures every head is first drawn at head 0's
// place, and only its composition lands at its own.
TEST_F(HeadsOnMesa, TheFrameCaptureWritesEachHeadsPicture) { CaptureEachHead(false); }

TEST_F(HeadsOnMesa, TheFrameCaptureWritesEachHeadsPictureThroughHeadTextures) { CaptureEachHead(true); }

// Four heads of one row over two screens, read back headless: each swap chain shows its
// two heads, in their colours.
TEST_F(HeadsOnMesa, EverySwapChainIsReadBackWithItsOwnHeads) {
  TRendererEnvironment env = FakeEnvironment();
  env.CreateDevice = [] { return platform::CreateEGLRenderDevice(); };
  env.EnumerateAdapters = [] { return ScreenGroup(2); };
  // Takes the place of the renderer made in SetUp, so the draw hook has to be installed again
  // below, here with four colours.
  MakeRenderer(std::move(env));
  TRecordingHeadWindows windows;
  // The renderer keeps a pointer to this local, which is why the end of the test resets the
  // renderer and then clears the pointer.
  renderer_->HeadWindows = &windows;
  SelectHeadsInOneRow(4);
  const std::array<TRGB, 4> colours{{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}};
  renderer_->OnDrawObjects = [&](void*) {
    const TRGB c = colours[static_cast<size_t>(std::clamp(renderer_->CurrentHead, 0, 3))];
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  };
  renderer_->FD3DMultihead = true;
  renderer_->FFullscreen = true;
  renderer_->FAutoSelectAdapterInWindowedMode = false;
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_EQ(renderer_->FSwapChainCount, 2);
  ASSERT_TRUE(FirstFrameDone());
  Frames(2);
  // The loop is stopped and idle before the read-back, so no new frame comes between reading the
  // two chains.
  renderer_->SetRenderLoopActive(false);
  ASSERT_TRUE(renderer_->WaitForRenderLoopIdle(2000));
  for (int32_t chain = 0; chain < 2; ++chain) {
    std::vector<uint8_t> rgba;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(renderer_->ReadPresentedFrame(rgba, w, h, chain)) << chain;
    for (int32_t half = 0; half < 2; ++half) {
      SCOPED_TRACE(testing::Message() << "chain " << chain << ", half " << half);
      // The middle of the left or right half: with w = 1000 the columns are 250 and 750.
      const uint8_t* p = &rgba[(static_cast<size_t>(h / 2) * w + static_cast<size_t>(w / 4 + half * w / 2)) * 4];
      // Heads are numbered on across the chains: chain 1, half 0 is head 2 (blue) and chain 1,
      // half 1 is head 3 (yellow).
      ExpectColour({p[0], p[1], p[2]}, colours[static_cast<size_t>(2 * chain + half)]);
    }
  }
  std::vector<uint8_t> none;
  int32_t nw = 0, nh = 0;
  // With two chains the valid indices are 0 and 1, so 2 is the first one refused.
  EXPECT_FALSE(renderer_->ReadPresentedFrame(none, nw, nh, 2));
  // The hook and the window recorder refer to locals of this test, so both are detached before it
  // returns, with the reset in between.
  renderer_->OnDrawObjects = nullptr;
  renderer_->Renderer_Reset(true, false, false);
  renderer_->HeadWindows = nullptr;
}

TEST_F(HeadsOnMesa, HeadTexturesComposeAtEachHeadsPlace) {
  ThreeHeads();
  renderer_->FBackbufferTextureEnabled = true;
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_TRUE(FirstFrameDone());
  Frames(2);
  EXPECT_EQ(renderer_->HeadTextureCount(), 3);
  // 100 pixels of picture plus 1 on either side.
  EXPECT_EQ(renderer_->HeadTextureWidth(), 102);  // a one-pixel border on each side
  for (int h = 0; h < 3; ++h) {
    ExpectColour(Pixel(h * 100 + 50, 50), colours_[static_cast<size_t>(h)]);
    // One pixel in from the corners the colour must already be the head's own, so the border of
    // the texture must not show in the composed picture.
    ExpectColour(Pixel(h * 100 + 1, 1), colours_[static_cast<size_t>(h)]);
    ExpectColour(Pixel(h * 100 + 98, 98), colours_[static_cast<size_t>(h)]);
  }
}

TEST_F(HeadsOnMesa, BlackHeadStaysBlackAndTheBlackScreenDarkens) {
  ThreeHeads([](auto& preset) { preset.Heads[1].BlackHead = true; });
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_TRUE(FirstFrameDone());
  Frames(1);
  ExpectColour(Pixel(50, 50), colours_[0]);
  ExpectColour(Pixel(150, 50), {0, 0, 0});
  // Set before the switch, so the fade that starts below runs with 100 ms.
  renderer_->SetBlackScreenFadeDuration(100);
  renderer_->SetBlackScreen(true);
  Frames(1);
  // Taken after one frame with the switch on, so the fade is under way when the 50 and 150 ms are
  // counted.
  const uint32_t start = gTick.load();
  while (gTick.load() < start + 50) Frames(1);
  const TRGB mid = Pixel(50, 50);
  // The stepping passes the 50 ms mark by whatever the last frame takes, so a wide band between
  // full red and black is accepted instead of an exact half.
  EXPECT_GT(mid.r, 40);
  EXPECT_LT(mid.r, 215);
  while (gTick.load() < start + 150) Frames(1);
  ExpectColour(Pixel(50, 50), {0, 0, 0});
  // The third head must be dark too: the black screen covers the whole output, unlike the black
  // head set in the preset.
  ExpectColour(Pixel(250, 50), {0, 0, 0});
}

TEST_F(HeadsOnMesa, BrightnessCorrectsWhatTheOutputShows) {
  colours_[0] = {100, 50, 200};
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_TRUE(FirstFrameDone());
  Frames(1);
  ExpectColour(Pixel(150, 50), {100, 50, 200});  // 255: unchanged
  renderer_->SetFullscreenBrightness(512);
  Frames(2);
  // The factor is 512 / 255, about 2.008: 100 becomes 201, 50 becomes 100, and 200 would become
  // 402 but stops at 255.
  ExpectColour(Pixel(150, 50), {201, 100, 255});
  renderer_->SetFullscreenBrightness(0);
  Frames(2);
  ExpectColour(Pixel(150, 50), {0, 0, 0});
  // Back to neutral from 0: the correction works on the output and leaves nothing behind in the
  // scene.
  renderer_->SetFullscreenBrightness(255);
  Frames(2);
  ExpectColour(Pixel(150, 50), {100, 50, 200});
}

TEST_F(HeadsOnMesa, MotionBlurKeepsNineTenthsOfThePreviousPicture) {
  renderer_->FBackbufferTextureEnabled = true;
  renderer_->BackbufferMotionBlur = 0.9f;
  colours_[0] = {250, 250, 250};
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_TRUE(FirstFrameDone());
  // After 60 frames 0.9 to the power of 60, about 0.002, of the starting picture is left, less
  // than one 8-bit step. The wider tolerance below allows for rounding on the way.
  Frames(60);  // converges on the white picture
  ExpectColour(Pixel(150, 50), {250, 250, 250}, 3);
  colours_[0] = {0, 0, 0};
  Frames(1);
  // The new picture is black, so what remains is 0.9 * 250 = 225, and after one more frame 0.9 *
  // 225 = 202.5.
  ExpectColour(Pixel(150, 50), {225, 225, 225}, 2);
  Frames(1);
  ExpectColour(Pixel(150, 50), {203, 203, 203}, 2);
}

TEST_F(HeadsOnMesa, FrozenPictureStaysWhileTheSceneChanges) {
  ThreeHeads();
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_TRUE(FirstFrameDone());
  Frames(1);
  // The activation makes its textures in real time (the tick stands still meanwhile),
  // then waits for its capture frame, which the test's tick drives.
  std::atomic<bool> done{false};
  // ActivateFreezeScreen returns once its capture is done, so calling it on the test thread would
  // stop the very frames it waits for.
  std::thread freezer([&] {
    renderer_->ActivateFreezeScreen(500, 0, fmStandThenFade);
    done = true;
  });
  // The first wait steps no frames: it ends when the capture is pending, or when the activation
  // has already returned.
  for (int i = 0; i < 20000 && !renderer_->FFreeze.FreezeCapturePending.load() && !done.load(); ++i)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  ASSERT_TRUE(renderer_->FFreeze.FreezeActive.load());
  while (renderer_->FFreeze.FreezeCapturePending.load()) Frames(1);
  freezer.join();
  // One frozen picture per head.
  EXPECT_EQ(renderer_->FreezeTextureCount(), 3);
  // The live scene turns yellow on all heads, so a red or green pixel below can come from the
  // frozen pictures alone.
  colours_ = {{{255, 255, 0}, {255, 255, 0}, {255, 255, 0}}};
  Frames(3);
  ExpectColour(Pixel(50, 50), {255, 0, 0});
  ExpectColour(Pixel(150, 50), {0, 255, 0});
  EXPECT_EQ(renderer_->GetScreenStateText(), " FS");
  renderer_->ReleaseFreezeScreen(0, fmStandThenFade);
  // Read after the release, which sets the end of the stand. The loop below compares the signed
  // difference, so it also works when the 32-bit tick wraps round.
  const uint32_t end = renderer_->FFreeze.FreezeStandEndTick.load();
  while (static_cast<int32_t>(gTick.load() - end) < 50) Frames(1);
  ExpectColour(Pixel(50, 50), {255, 255, 0});
  // The textures go once the freeze has ended; they are not kept for the next one.
  EXPECT_EQ(renderer_->FreezeTextureCount(), 0);
}

TEST_F(HeadsOnMesa, EveryFrameAroundAJumpShowsTheSceneOrItsFrozenPictureOnOneHead) { JumpWithTheFreezeOn(false, false); }

TEST_F(HeadsOnMesa, EveryFrameAroundAJumpShowsTheSceneOrItsFrozenPictureOnThreeHeads) {
  JumpWithTheFreezeOn(true, false);
}

TEST_F(HeadsOnMesa, EveryFrameAroundAJumpShowsTheSceneOrItsFrozenPictureThroughHeadTextures) {
  JumpWithTheFreezeOn(true, true);
}

TEST_F(HeadsOnMesa, OutputOutlineForThreeSecondsAfterTheInitialisation) {
  colours_[0] = {0, 0, 255};
  renderer_->ShowOutputOutlineAfterInit = true;
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  // The injected tick has not moved since the initialisation, so this is also the tick the three
  // seconds count from.
  const uint32_t start = gTick.load();
  ASSERT_TRUE(FirstFrameDone());
  Frames(1);
  // The 4:3 scene is about 133 of the 300 pixels wide, so column 0 lies in the bar beside it: the
  // outline surrounds the whole output and not the head.
  ExpectColour(Pixel(0, 50), {255, 255, 255});
  ExpectColour(Pixel(150, 50), {0, 0, 255});
  StepTo(start + 3050);
  Frames(1);
  ExpectColour(Pixel(0, 50), {0, 0, 0});  // the pillar box again
  // 0 stands for no outline pending; the deadline is cleared once it has passed.
  EXPECT_EQ(renderer_->OutputOutlineUntilTick.load(), 0u);
}

// Head textures that cannot be made: the wide format, multisampling and the back-buffer
// texture are given up one after the other, each once, through new devices the idle
// action makes; the last device draws without head textures.
TEST_F(HeadsOnMesa, HeadTextureFailureWalksEachFallBackOnceAndEndsWithAWorkingDevice) {
  renderer_->FBackbufferTextureEnabled = true;
  renderer_->FMultisampleType = 4;
  renderer_->FTexFmtRenderTargets = D3DFMT_A2R10G10B10;
  failHeadTexture_ = true;
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  // Plays the part of the application's idle calls: each round moves the tick on and lets the idle
  // action make the next device. The bound of 20 ends the test if the fall-backs never settle.
  for (int i = 0; i < 20 && (renderer_->NeedsInit() || !renderer_->IsReady()); ++i) {
    gTick += 1100;
    renderer_->IdleAction(nullptr);
  }
  ASSERT_TRUE(renderer_->IsReady());
  EXPECT_EQ(log_.Count("back-buffer texture format falls back"), 1);
  // The exact counts show that no fall-back is tried twice, which would otherwise end in an
  // endless chain of new devices.
  EXPECT_EQ(log_.Count("Force Re-Init (Init backbuffer data error)"), 2);
  EXPECT_EQ(log_.Count("drawing without head textures"), 1);
  // The renderer has switched the setting itself off, so the next initialisation does not run into
  // the same failure.
  EXPECT_FALSE(renderer_->FBackbufferTextureEnabled);
  EXPECT_EQ(renderer_->HeadTextureCount(), 0);
  ASSERT_TRUE(FirstFrameDone());
  Frames(1);
  ExpectColour(Pixel(150, 50), colours_[0]);
}

}  // namespace
}  // namespace renderer_test

namespace renderer_test {
namespace {

class HeadsThreads : public RendererFixture {};

// The switches other threads make while the loop draws three heads (fake device): for
// the ThreadSanitizer build.
TEST_F(HeadsThreads, BrightnessBlackAndFreezeFromAnotherThreadWhileTheLoopDraws) {
  MakeRenderer(FakeEnvironment());
  SelectEditedPreset([](auto& preset) { preset.Heads.resize(3); });
  renderer_->FD3DMultihead = true;
  renderer_->FWindowedMultihead = true;
  renderer_->FBackbufferTextureEnabled = true;
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_TRUE(FirstFrameDone());
  std::atomic<bool> done{false};
  std::thread other([&] {
    for (int i = 0; i < 20; ++i) {
      renderer_->SetFullscreenBrightness(i * 25);
      renderer_->SetBlackScreen(i % 2 == 0);
      // Runs through the mode values 0, 1 and 2 in turn. The call waits for a capture, so this
      // thread depends on the frames the test thread steps below.
      renderer_->ActivateFreezeScreen(20, 20, i % 3);
      renderer_->ReleaseFreezeScreen(10, fmStandThenFade);
    }
    done = true;
  });
  for (int i = 0; i < 200000 && !done.load(); ++i) {
    gTick++;
    Pass();
    ASSERT_TRUE(LoopParked());
  }
  other.join();
  // The last round has i = 19, and 19 * 25 = 475.
  EXPECT_EQ(renderer_->GetFullscreenBrightness(), 475);
  // Timing decides whether the last freeze is already gone, but the set must be complete or empty,
  // never one or two textures.
  EXPECT_EQ(renderer_->FreezeTextureCount() == 0 || renderer_->FreezeTextureCount() == 3, true);
  StepTo(gTick.load() + 200);
  EXPECT_GT(renderer_->FFrameCount.load(), 1u);
}

}  // namespace
}  // namespace renderer_test

namespace renderer_test {
namespace {

class OverlayTexts : public RendererFixture {
 protected:
  void SetUp() override {
    RendererFixture::SetUp();
    // The overlay's text depends on the state of this peer, so it is in place before the renderer
    // is made.
    engine_->SetMoxNetServer(&moxNetPeer_);
    MakeRenderer(FakeEnvironment());
  }
  void TearDown() override {
    // The renderer goes first, so its loop cannot ask the engine for the peer any more when that
    // is taken away.
    renderer_.reset();
    engine_->SetMoxNetServer(nullptr);
    RendererFixture::TearDown();
  }
  // Gives the texts of a frame drawn wholly after the caller's last change, in either mode.
  std::vector<std::string> TextsOfAFrame() {
    // Taken twice on purpose: the first frame handed over may have been drawn before the change
    // and only waited to be taken.
    if (renderer_->IsFrameExactMode()) {
      // Frame-exact frames are asked for one by one, as an export takes them.
      for (int i = 0; i < 2; ++i) {
        // Reset before the trigger; the other way round a quick frame's event could be wiped out
        // and the wait would run into its time-out.
        renderer_->ResetFrameDoneEvent();
        renderer_->TriggerNextFrame();
        EXPECT_TRUE(renderer_->WaitForRenderedFrame(10000, false));
      }
      return renderer_->DrawnOverlayTexts();
    }
    // Two frames on, because the next one to finish may have begun before the change.
    const uint32_t until = renderer_->FFrameCount.load() + 2;
    for (int i = 0; i < 5000 && renderer_->FFrameCount.load() < until; ++i) {
      gTick++;
      Pass();
      EXPECT_TRUE(LoopParked());
    }
    return renderer_->DrawnOverlayTexts();
  }
  static bool Has(const std::vector<std::string>& texts, const std::string& part) {
    for (const auto& t : texts)
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  TFakeMoxNetServer moxNetPeer_;
};

TEST_F(OverlayTexts, NothingToShowDrawsNothing) {
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_TRUE(FirstFrameDone());
  // The font is made even when there is nothing to write, so the first text needs no set-up during
  // a frame.
  ASSERT_NE(renderer_->SurfaceFont(), nullptr);
  EXPECT_TRUE(renderer_->SurfaceFont()->Valid());
  EXPECT_TRUE(TextsOfAFrame().empty());
  EXPECT_FALSE(renderer_->LastPassOverlayDrawn());
}

TEST_F(OverlayTexts, TransportTextHiddenOnAConfiguredClientAndInFrameExactMode) {
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_TRUE(FirstFrameDone());
  renderer_->SetTransportText("PLAY");
  renderer_->SetBlackScreen(true);
  auto texts = TextsOfAFrame();
  ASSERT_EQ(texts.size(), 1u);
  // rfind from position 0 tests for a prefix. The black screen shows up as a mark behind the
  // brackets.
  EXPECT_EQ(texts[0].rfind("PLAY (", 0), 0u);
  EXPECT_NE(texts[0].find(") BS"), std::string::npos);
  EXPECT_TRUE(renderer_->LastPassOverlayDrawn());
  moxNetPeer_.configuredClient = true;
  // The state mark goes together with the transport text: nothing at all is drawn on such a
  // client.
  EXPECT_TRUE(TextsOfAFrame().empty());
  moxNetPeer_.configuredClient = false;
  renderer_->SetIDText("7");
  texts = TextsOfAFrame();
  EXPECT_TRUE(Has(texts, "PLAY ("));
  EXPECT_TRUE(Has(texts, "ID: 7"));
  renderer_->SetFrameExactMode(true);
  texts = TextsOfAFrame();
  // An export's frames leave out the transport text but keep the ID.
  EXPECT_FALSE(Has(texts, "PLAY ("));
  EXPECT_TRUE(Has(texts, "ID: 7"));
  renderer_->SetFrameExactMode(false);
  renderer_->TriggerNextFrame();  // the frame that waited to be taken
  EXPECT_TRUE(Has(TextsOfAFrame(), "PLAY ("));
}

TEST_F(OverlayTexts, EditorLinesUntilTheirDeadlines) {
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_TRUE(FirstFrameDone());
  app_.VolumeUntil = gTick.load() + 300;
  // The two deadlines differ so that the middle check falls between them. The frames taken by
  // TextsOfAFrame use up time as well as the StepTo calls, so a change here has to count both.
  app_.SpeedUntil = gTick.load() + 100;
  auto texts = TextsOfAFrame();
  EXPECT_TRUE(Has(texts, "Vol 1\nVol 2"));
  EXPECT_TRUE(Has(texts, "Speed: "));
  StepTo(gTick.load() + 150);
  texts = TextsOfAFrame();
  EXPECT_TRUE(Has(texts, "Vol 1"));
  EXPECT_FALSE(Has(texts, "Speed: "));
  StepTo(gTick.load() + 200);
  EXPECT_TRUE(TextsOfAFrame().empty());
}

TEST_F(OverlayTexts, InfoBlockShowsTheFrameRateAndTheScreenStates) {
  renderer_->InfoOverlayEnabled = true;
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_TRUE(FirstFrameDone());
  renderer_->SetFullscreenBrightness(300);
  renderer_->SetBlackScreen(true);
  gTick += 200;  // the info lines are rebuilt at most every 100 ms
  const auto texts = TextsOfAFrame();
  // All info lines are one text with line breaks, so the checks below look for parts of a single
  // entry.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(Has(texts, "FPS: "));
  EXPECT_TRUE(Has(texts, " RT: "));
  EXPECT_TRUE(Has(texts, "Brightness: 300"));
  EXPECT_TRUE(Has(texts, "BLACK SCREEN mode ("));
  EXPECT_TRUE(Has(texts, "Aspect ratio: ("));
}

// The budget standing in for video memory: 1 GiB unless the driver tells its memory; a
// texture made counts against it until it is deleted, also while it waits in the cache.
TEST_F(OverlayTexts, InfoBlockShowsWhatIsLeftOfTheTextureBudget) {
  renderer_->InfoOverlayEnabled = true;
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_TRUE(FirstFrameDone());
  gTick += 200;
  EXPECT_TRUE(Has(TextsOfAFrame(), "\nFree VRAM: 1024.0mB\r\nFree RAM: "));
  D3DSURFACE_DESC d{};
  d.Format = D3DFMT_A8R8G8B8;
  d.Type = D3DRTYPE_TEXTURE;
  // 1024 * 1024 pixels of 4 bytes are 4 MB, so the 1024 left become 1020.
  d.Width = d.Height = 1024;  // 4 MB
  platform::TGLName texture;
  ASSERT_TRUE(renderer_->CreateTextureDeferred(texture, d, 1, false));
  // The texture is handed back but only queued, so it appears under those to free and still counts
  // against the budget.
  renderer_->FreeTextureDeferred(texture);
  gTick += 200;
  auto texts = TextsOfAFrame();
  EXPECT_TRUE(Has(texts, "Free VRAM: 1020.0mB"));
  EXPECT_TRUE(Has(texts, "Textures to free: 1"));
  EXPECT_EQ(renderer_->FAvailableTextureMem.load(), (uint64_t{1024} - 4) << 20);

  renderer_->Renderer_Reset(true, true, false);
  // Without a device there is no budget to report: the update fails and the amount left drops to
  // 0.
  EXPECT_FALSE(renderer_->UpdateMemoryInfoText());
  EXPECT_EQ(renderer_->FAvailableTextureMem.load(), 0u);
  // 12 GiB are 12288 MB, written with four significant digits as 1.229E+04. The value is set
  // before the new initialisation, so the new device reports it.
  device_->TextureMemory = uint64_t{12} << 30;  // beyond 32 bits and four integer digits
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  ASSERT_TRUE(renderer_->UpdateMemoryInfoText());
  EXPECT_EQ(renderer_->MemoryInfoText().rfind("Free VRAM: 1.229E+04mB\r\n", 0), 0u) << renderer_->MemoryInfoText();
}

}  // namespace
}  // namespace renderer_test

namespace renderer_test {
namespace {

class RenderHelperThreads : public RendererFixture {};

TEST_F(RenderHelperThreads, JobsRunOnTheHelpersAndTheCountFollowsTheSetting) {
  MakeRenderer(FakeEnvironment());
  renderer_->SetRenderHelperThreadCount(-2);
  // A negative count is taken as 0.
  EXPECT_EQ(renderer_->GetRenderHelperThreadCount(), 0);
  EXPECT_FALSE(renderer_->StartHelperJob([] {}));  // nobody to hand it to
  renderer_->SetRenderHelperThreadCount(3);
  EXPECT_EQ(renderer_->GetRenderHelperThreadCount(), 3);
  std::mutex lock;
  std::condition_variable go;
  bool released = false;
  std::atomic<int> ran{0};
  std::set<std::thread::id> threads;
  // Each job holds its helper until it is released, so three jobs need three helpers at once. The
  // wait gives up the mutex, which lets the other jobs enter and note their thread.
  auto job = [&] {
    std::unique_lock<std::mutex> guard(lock);
    threads.insert(std::this_thread::get_id());
    go.wait(guard, [&] { return released; });
    ran++;
  };
  EXPECT_TRUE(renderer_->StartHelperJob(job));
  EXPECT_TRUE(renderer_->StartHelperJob(job));
  EXPECT_TRUE(renderer_->StartHelperJob(job));
  // A job with no free helper is refused and not queued; the count of 3 further down confirms that
  // it did not run later.
  EXPECT_FALSE(renderer_->StartHelperJob(job));  // all three busy
  // A time-out of 0 just asks whether the jobs are done.
  EXPECT_FALSE(renderer_->WaitForHelperJobs(0));
  {
    std::lock_guard<std::mutex> guard(lock);
    // Changed under the mutex: a helper about to wait either sees the flag or is already waiting
    // when the notification comes.
    released = true;
  }
  go.notify_all();
  bool done = false;
  for (int i = 0; i < 2000 && !done; ++i) {
    done = renderer_->WaitForHelperJobs(0);
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(ran.load(), 3);
  EXPECT_EQ(threads.size(), 3u);
  // Had a job run on the calling thread, it would have blocked there and its id would be in the
  // set.
  EXPECT_FALSE(threads.count(std::this_thread::get_id()));
  // An exception must stay inside the helper: it is logged, and the job still counts as finished,
  // or the wait below would run its full 2 s.
  renderer_->StartHelperJob([] { throw std::runtime_error("job failed"); });
  for (int i = 0; i < 2000 && !renderer_->WaitForHelperJobs(0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(log_.Count("TKEL_D3D_RenderHelperThread.Execute exception: job failed"), 1);
  // Going from three to one covers the ending of helpers that have already worked.
  renderer_->SetRenderHelperThreadCount(1);
  EXPECT_EQ(renderer_->GetRenderHelperThreadCount(), 1);
}

}  // namespace
}  // namespace renderer_test

namespace renderer_test {
namespace {

// The black and freeze switches on the fake device: what they send and what a repeat does,
// and the idle action's end of a freeze whose stand time is over.
class ScreenSwitches : public RendererFixture {
 protected:
  void SetUp() override {
    RendererFixture::SetUp();
    MakeRenderer(FakeEnvironment());
    ASSERT_TRUE(renderer_->Renderer_Initialize());
    ASSERT_TRUE(FirstFrameDone());
  }
  // The activation waits for its capture frame, which the injected tick drives.
  void Activate(int32_t standMs, int32_t fadeMs) {
    // The activation runs on a second thread while this one moves the tick in steps of 1 ms and
    // lets the loop pass, until the capture is taken and the call returns.
    std::atomic<bool> done{false};
    std::thread freezer([&] {
      renderer_->ActivateFreezeScreen(standMs, fadeMs, fmStandThenFade);
      done = true;
    });
    for (int i = 0; i < 5000 && !done.load(); ++i) {
      gTick++;
      Pass();
      LoopParked();
    }
    freezer.join();
  }
};

TEST_F(ScreenSwitches, RepeatsSendAsBeforeButChangeNothing) {
  renderer_->SetBlackScreen(true);
  renderer_->SetBlackScreen(true);
  // Repeating the black switch sends nothing: two calls, one message.
  EXPECT_EQ(moxNet_.BlackSends.load(), 1);
  renderer_->SetBlackScreen(false);
  EXPECT_EQ(moxNet_.BlackSends.load(), 2);

  // A stand of 100 s, so it cannot run out while the repeats are tried.
  Activate(100000, 500);
  ASSERT_TRUE(renderer_->FFreeze.FreezeActive.load());
  ASSERT_FALSE(renderer_->FFreeze.FreezeCapturePending.load());
  const uint32_t standEnd = renderer_->FFreeze.FreezeStandEndTick.load();
  // Moves the tick so that a stand end worked out anew would be 50 later and could not pass as
  // unchanged.
  gTick += 50;
  renderer_->ActivateFreezeScreen(100000, 500, fmStandThenFade);  // while active
  // Unlike the black switch, a repeated freeze is sent again, although nothing changes locally.
  EXPECT_EQ(moxNet_.FreezeBeginSends.load(), 2);
  EXPECT_EQ(renderer_->FFreeze.FreezeStandEndTick.load(), standEnd);
  EXPECT_FALSE(renderer_->FFreeze.FreezeCapturePending.load());  // no second capture

  renderer_->ReleaseFreezeScreen(300, fmStandThenFade);
  const uint32_t releaseEnd = renderer_->FFreeze.FreezeStandEndTick.load();
  // Differs from the first release in both fade time and mode, so the checks below would notice if
  // either were taken over.
  renderer_->ReleaseFreezeScreen(900, fmManual);
  EXPECT_EQ(moxNet_.FreezeEndSends.load(), 2);
  EXPECT_EQ(renderer_->FFreeze.FreezeStandEndTick.load(), releaseEnd);
  EXPECT_EQ(renderer_->FFreeze.FreezeFadeTimeMs.load(), 300);
  EXPECT_EQ(renderer_->FFreeze.FreezeMode.load(), fmStandThenFade);
}

TEST_F(ScreenSwitches, IdleActionEndsAFreezeWhoseStandIsOverAfterTheStartUp) {
  renderer_->SetRenderLoopActive(false);  // the frames would move the freeze on meanwhile
  struct TCase {
    bool active, releaseRequested, standOver, afterStartUp, released;
  };
  // The first row meets all conditions and is the one released. The others each break one: still
  // starting up, stand not over, release already requested, no freeze active.
  const TCase cases[] = {
      {true, false, true, true, true},   {true, false, true, false, false}, {true, false, false, true, false},
      {true, true, true, true, false},   {false, false, true, true, false},
  };
  const uint32_t startUpEnd = renderer_->FStartupUntil.load();
  for (const TCase& c : cases) {
    // All the fields are set anew in each round, so no case depends on what the one before left
    // behind.
    auto& f = renderer_->FFreeze;
    f.FreezeActive = c.active;
    f.FreezeReleaseRequested = c.releaseRequested;
    f.FreezeStandOver = c.standOver;
    f.FreezeMode = fmManual;
    f.FreezeFadeTimeMs = 700;
    // The exact end tick already counts as after the start-up, and one tick earlier does not.
    gTick = c.afterStartUp ? startUpEnd : startUpEnd - 1;
    // The counter runs on over the cases, so the difference is compared.
    const int sends = moxNet_.FreezeEndSends.load();
    renderer_->IdleAction(nullptr);
    SCOPED_TRACE(testing::Message() << c.active << c.releaseRequested << c.standOver << c.afterStartUp);
    EXPECT_EQ(moxNet_.FreezeEndSends.load() - sends, c.released ? 1 : 0);
    if (c.released) {
      EXPECT_TRUE(f.FreezeReleaseRequested.load());
      EXPECT_FALSE(f.FreezeStandOver.load());
      // The manual mode set above must give way to the fading one, while the fade time of 700 is
      // kept.
      EXPECT_EQ(f.FreezeMode.load(), fmStandThenFade);
      EXPECT_EQ(f.FreezeFadeTimeMs.load(), 700);
    } else {
      EXPECT_EQ(f.FreezeReleaseRequested.load(), c.releaseRequested);
    }
  }
}

}  // namespace
}  // namespace renderer_test
