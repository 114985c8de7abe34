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

#include "foundation/Globale_Definitionen.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_Manager.h"
#include "presentation/LumaGRID_ObjectImageValues.h"
#include "project/CommandRecords.h"
#include "project/CommandTestSupport.h"
#include "project/EngineSchedule.h"
#include "project/GlobalMedia_Manager.h"
#include "project/EngineSchedule.h"
#include "project/GlobalMedia_Manager.h"
#include "support/MesaRendererSupport.h"
#include "support/TempEnvironment.h"

namespace {

class ObjectFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string version;
    if (!platform::ProbeOpenGL33Core(version)) GTEST_SKIP() << "no OpenGL 3.3 core context";
    InitGlobaleDefinitionen();
    engine = std::make_unique<TGlobalMediaManager>(false, TEngineOutputManagers{}, false);
    schedule = std::make_unique<TEngineSchedule>(*engine);
    GlobalMediaManager = engine.get();
    RegisterCommandClasses(LumaGRIDCommandClasses());
    GlobalImageDateiManager = std::make_unique<TGlobalImageDateiManager>();
    GlobalImageDateiManager->SetPictureFactory(MakeLumaGRIDPreparedPicture);
    // No frozen picture over the start: these frames are drawn one by one, without the
    // render loop's clock that would fade it out.
    WriteGlobalBool(LumaGRIDManagerSection, "GlobalFreezeScreenEnabled", false);
    TLumaGRIDManagerEnvironment e;
    e.Renderer = MesaRendererEnvironment(64, 48);
    e.Access = [this] { return &access; };
    e.Store = [this] { return store.get(); };
    e.StoredProgramVersion = [] { return 497; };
    e.InhibitScreenSaver = [](bool) {};
    manager = std::make_unique<TLumaGRIDManager>(std::move(e));
    manager->Renderer().SetOutputControl(&window);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    ProgramClosing = true;
    manager.reset();
    store.reset();
    GlobalImageDateiManager.reset();
    UnregisterCommandClasses();
    GlobalMediaManager = nullptr;
    schedule.reset();
    engine.reset();
    FinalizeGlobaleDefinitionen();
  }

  template <class C>
  C* Command(int64_t start, int64_t duration) {
    auto* c = NewCommand<C>(store.get());
    c->SetAddress(0);
    c->SetStartTime(start);
    c->SetDuration(duration);
    c->GetCommandList();
    return c;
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

  // A blue picture on object 0 from 10 s for 10 s, faded to white and opaque over
  // `fade`, the output enabled and its loader free to load.
  void BluePictureFadedIn(int64_t fade) {
    const std::string picture = (env.Root() / "blue.png").string();
    QImage blue(64, 64, QImage::Format_ARGB32);
    blue.fill(0xFF0000FF);
    ASSERT_TRUE(blue.save(QString::fromStdString(picture), "PNG"));
    auto* load = Command<TLumaGRIDObjectLoadObjectCommand>(Sec(10), Sec(10));
    load->SetImageFileName(0, picture);
    load->UpdateImageFiles(false, false);
    auto* rgb = Command<TLumaGRIDObjectFadeColorRGBCommand>(Sec(10), fade);
    for (int32_t i = 0; i < 3; ++i) rgb->SetValue(i, 1.0f);
    auto* alpha = Command<TLumaGRIDObjectFadeColorACommand>(Sec(10), fade);
    alpha->SetValue(0, 1.0f);
    manager->GetObjectDevice(0)->SetEnabled(true);
    manager->SetScreenEnabled(true);
    ASSERT_TRUE(manager->ScreenEnabled());
    manager->UpdateUsedObjectDevices();
    manager->Renderer().FLoadingDelayUntil = 0;  // no start-up delay before the first load
    ProgramClosing = false;                       // the loader loads in a running program only
  }

  TTempEnvironment env;
  std::unique_ptr<TGlobalMediaManager> engine;
  std::unique_ptr<TEngineSchedule> schedule;
  TScratchTextureCache cache;
  TSyncThreadAccessManager access;
  cmdtest::TFakeHost host;
  std::unique_ptr<TCommandListmanager> store = std::make_unique<TCommandListmanager>(&host, &access);
  TFixedOutputWindow window{64, 48};
  std::unique_ptr<TLumaGRIDManager> manager;
};

TEST_F(ObjectFrameTest, APicturesLoadCommandShowsThePictureWhileItIsInForce) {
  BluePictureFadedIn(0);
  if (HasFatalFailure()) return;

  // The loader brings the picture in on its own thread: frames go on until it shows.
  int32_t w = 0, h = 0;
  std::vector<uint8_t> rgba;
  auto centre = [&] { return &rgba[(size_t(h / 2) * size_t(w) + size_t(w / 2)) * 4]; };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    rgba = Frame(Sec(12), w, h);
    ASSERT_EQ(rgba.size(), size_t(w) * size_t(h) * 4);
    if (centre()[2] > 200) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < until);
  EXPECT_GT(centre()[2], 200) << "blue at the centre";
  EXPECT_LT(centre()[0], 40);

  // Long after its end the object is gone: the background is black.
  rgba = Frame(Sec(100), w, h);
  EXPECT_LT(centre()[2], 40);
}


// A picture faded in over two seconds shows at full strength once its fade is over, as
// in the demo show: the frames during the fade do not keep its first alpha.
TEST_F(ObjectFrameTest, APictureFadedInShowsAtFullStrengthAfterTheFade) {
  BluePictureFadedIn(Sec(2));
  if (HasFatalFailure()) return;

  int32_t w = 0, h = 0;
  std::vector<uint8_t> rgba;
  auto centre = [&] { return &rgba[(size_t(h / 2) * size_t(w) + size_t(w / 2)) * 4]; };
  // Until the loader brought it in, early in the fade: faint but there.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    rgba = Frame(Sec(10) + Sec(1) / 10, w, h);
    ASSERT_EQ(rgba.size(), size_t(w) * size_t(h) * 4);
    if (centre()[2] > 5) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < until);
  for (int64_t tenth = 2; tenth <= 30; ++tenth) rgba = Frame(Sec(10) + Sec(tenth) / 10, w, h);
  EXPECT_GT(centre()[2], 200) << "blue at the centre after the fade";
}

}  // namespace
