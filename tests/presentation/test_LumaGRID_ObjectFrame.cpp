// From the timeline to the picture: a load command with its colour and alpha fades, through
// the 3D manager's frame cycle and the object loader, shows its picture in the frame (Mesa),
// lit by the default scene's ambient light.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "project/CommandRecords.h"
#include "project/CommandTestSupport.h"
#include "tests/support/LumaGRIDMesaOutput.h"
#include "support/TempEnvironment.h"
#include "tests/media/MediaClips.h"

namespace {

class ObjectFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string version;
    if (!platform::ProbeOpenGL33Core(version)) GTEST_SKIP() << "no OpenGL 3.3 core context";
    // No frozen picture over the start: these frames are drawn one by one, without the
    // render loop's clock that would fade it out.
    output = std::make_unique<TLumaGRIDMesaOutput>(64, 48, &host, false);
    manager = output->manager.get();
    store = output->store.get();
    schedule = output->schedule.get();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    output.reset();
  }

  template <class C>
  C* Command(int64_t start, int64_t duration) {
    auto* c = NewCommand<C>(store);
    c->SetAddress(0);
    c->SetStartTime(start);
    c->SetDuration(duration);
    c->GetCommandList();
    return c;
  }

  // Object 0 faded to full white and opacity from start on over `fade`, its device and the
  // screen on, loaded at once.
  void ShowObjectZero(int64_t start, int64_t fade = 0) {
    auto* rgb = Command<TLumaGRIDObjectFadeColorRGBCommand>(start, fade);
    for (int32_t i = 0; i < 3; ++i) rgb->SetValue(i, 1.0f);
    auto* alpha = Command<TLumaGRIDObjectFadeColorACommand>(start, fade);
    alpha->SetValue(0, 1.0f);
    manager->GetObjectDevice(0)->SetEnabled(true);
    manager->SetScreenEnabled(true);
    manager->UpdateUsedObjectDevices();
    manager->Renderer().FLoadingDelayUntil = 0;  // no start-up delay before the first load
    ProgramClosing = false;                       // the loader loads in a running program only
  }

  // A blue picture on object 0 from 10 s for 10 s, faded in over `fade`.
  void BluePictureFadedIn(int64_t fade) {
    const std::string picture = (env.Root() / "blue.png").string();
    QImage blue(64, 64, QImage::Format_ARGB32);
    blue.fill(0xFF0000FF);
    ASSERT_TRUE(blue.save(QString::fromStdString(picture), "PNG"));
    auto* load = Command<TLumaGRIDObjectLoadObjectCommand>(Sec(10), Sec(10));
    load->SetImageFileName(0, picture);
    load->UpdateImageFiles(false, false);
    ShowObjectZero(Sec(10), fade);
    ASSERT_TRUE(manager->ScreenEnabled());
  }

  // One frame at show time, drawn by this thread, read back top row first.
  std::vector<uint8_t> Frame(int64_t time, int32_t& w, int32_t& h) {
    TKEL_D3D_Renderer& r = manager->Renderer();
    manager->SetShowTime(time);
    r.SetRenderLoopActive(false);
    r.WaitForRenderLoopIdle(2000);
    // As the render loop does: the manager's frame around the renderer's.
    r.FShowTime = time;
    if (r.OnPreFrame) r.OnPreFrame(nullptr);
    r.LockDevice(kRendererInfinite);
    if (players) {
      // The engine's pass at the show time (the frames wait on its schedule), then the
      // render loop's frame preparation of the videos, before the frame is drawn.
      schedule->Schedule.FireDueScheduleEvents(time);
      if (platform::IRenderDevice* device = r.GetDevice()) device->MakeCurrent();
      players->AreFramesReadyAt(time);
      players->PrepareAllFrames(10, true);
    }
    EXPECT_TRUE(r.RenderFrame());
    std::vector<uint8_t> rgba;
    if (platform::IRenderDevice* device = r.GetDevice()) {
      device->Present(r.FBackbufferRect);
      EXPECT_TRUE(device->ReadTarget(rgba, w, h));
    }
    if (r.OnPostFrame) r.OnPostFrame(nullptr);
    r.UnlockDevice();
    return rgba;
  }

  // The loader and the players work on threads of their own: frames at `time` go on until
  // the centre pixel shows what is asked, for 20 s at most.
  template <typename TShows>
  bool FrameUntil(int64_t time, TShows shows) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      rgba = Frame(time, w, h);
      if (rgba.size() == size_t(w) * size_t(h) * 4 && shows(Centre())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }
  const uint8_t* Centre() const { return &rgba[(size_t(h / 2) * size_t(w) + size_t(w / 2)) * 4]; }

  int32_t w = 0, h = 0;
  std::vector<uint8_t> rgba;

  TTempEnvironment env;
  cmdtest::TFakeHost host;
  std::unique_ptr<TLumaGRIDMesaOutput> output;
  TLumaGRIDManager* manager = nullptr;
  TCommandListmanager* store = nullptr;
  TEngineSchedule* schedule = nullptr;
  TGlobal_VideoObjectsManager* players = nullptr;
};

TEST_F(ObjectFrameTest, APicturesLoadCommandShowsThePictureWhileItIsInForce) {
  BluePictureFadedIn(0);
  if (HasFatalFailure()) return;

  ASSERT_TRUE(FrameUntil(Sec(12), [](const uint8_t* p) { return p[2] > 200; })) << "blue at the centre";
  EXPECT_LT(Centre()[0], 40);

  // Long after its end the object is gone: the background is black.
  rgba = Frame(Sec(100), w, h);
  EXPECT_LT(Centre()[2], 40);
}

TEST_F(ObjectFrameTest, AVideosLoadCommandShowsTheFrameOfTheShowTime) {
  output->StartPlayers();
  players = output->players.get();
  // Two seconds: grey for the first, light for the second.
  const auto clip = env.Root() / "grey-light.avi";
  TClipContent c;
  c.audio = false;
  c.frames = 50;
  c.keyframeInterval = 12;
  c.solidFrom = 25;
  MakeClip(clip, c);

  auto* load = Command<TLumaGRIDObjectLoadObjectCommand>(Sec(10), Sec(10));
  load->MediaData()->SetSourceName(clip.string());
  load->SetStreamVideo(true);
  load->CommitMediaPositions();
  load->UpdateImageFiles(false, false);
  ShowObjectZero(Sec(10));

  // The loader acquires a player, the player opens the clip: frames go on until it shows.
  auto grey = [](const uint8_t* p) { return p[0] > 70 && p[0] < 130 && p[1] > 70 && p[1] < 130 && p[2] > 70 && p[2] < 130; };
  auto light = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
  EXPECT_TRUE(FrameUntil(Sec(10) + Sec(1) / 2, grey)) << "the first second's grey";
  EXPECT_FALSE(light(Centre()));
  EXPECT_TRUE(FrameUntil(Sec(11) + Sec(1) / 2, light)) << "the second second's light";
  rgba = Frame(Sec(100), w, h);
  EXPECT_LT(Centre()[1], 40) << "long after its end the object is gone";
}

// A picture faded in over two seconds shows at full strength once its fade is over, as
// in the demo show: the frames during the fade do not keep its first alpha.
TEST_F(ObjectFrameTest, APictureFadedInShowsAtFullStrengthAfterTheFade) {
  BluePictureFadedIn(Sec(2));
  if (HasFatalFailure()) return;

  // Until the loader brought it in, early in the fade: faint but there.
  ASSERT_TRUE(FrameUntil(Sec(10) + Sec(1) / 10, [](const uint8_t* p) { return p[2] > 5; }));
  for (int64_t tenth = 2; tenth <= 30; ++tenth) rgba = Frame(Sec(10) + Sec(tenth) / 10, w, h);
  EXPECT_GT(Centre()[2], 200) << "blue at the centre after the fade";
}

}  // namespace
