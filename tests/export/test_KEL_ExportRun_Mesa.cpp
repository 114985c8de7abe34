// The export run over the real renderer on Mesa (EGL surfaceless): a red picture on object
// 0, 1 s to "AVI (2.0)" at 160 × 120 in each source format. Each frame is drawn when the run
// triggers it and taken from the back buffer before it is presented, as in frame-exact mode.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <thread>

#include "audio/WaveMixerTestSupport.h"
#include "export/KEL_ExportFrameConverter.h"
#include "export/KEL_ExportRun.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "project/CommandTestSupport.h"
#include "support/TempEnvironment.h"
#include "tests/export/ExportClips.h"
#include "tests/support/LumaGRIDMesaOutput.h"

namespace {

constexpr int64_t kUnit = 10000000;

// The renderer's frames drawn on this thread at the run's show position.
class TMesaHost : public IKEL_ExportRunHost {
 public:
  explicit TMesaHost(TLumaGRIDManager& m) : manager(m) {}
  void SetFrameExactMode(bool on) override { manager.Renderer().SetFrameExactMode(on); }
  void SetPresentEnabled(bool) override {}
  int64_t RenderedFrameCount() override { return drawn; }
  int64_t RenderedFrameTime() override { return drawnTime; }
  bool WaitForRenderedFrame(uint32_t) override { return std::exchange(frameDone, false); }
  void ResetFrameDoneEvent() override { frameDone = false; }
  void TriggerNextFrame() override { Draw(); }
  void GetFrameSize(int32_t& w, int32_t& h) override { w = 160, h = 120; }
  bool CaptureFrame(uint32_t format, std::vector<uint8_t>& bits, int32_t& pitch) override {
    TKEL_D3D_Renderer& r = manager.Renderer();
    int32_t w = 0, h = 0;
    return r.ReadDrawnFrame(rgba, w, h) && converter.Convert(rgba.data(), w, h, format, 160, 120, bits, pitch);
  }
  void SetShowPosition(int64_t p) override { position = p; }
  void SetAudioOutputEnabled(bool) override {}
  void ProcessMessagesAndIdle() override {}
  void SetStatusText(const std::string& text) override { status = text; }
  void AppendStatusText(const std::string& text) override { status += text; }
  // As the render loop draws a frame, without its present.
  bool Draw() {
    TKEL_D3D_Renderer& r = manager.Renderer();
    manager.SetShowTime(position);
    r.SetRenderLoopActive(false);
    r.FShowTime = position;
    if (r.OnPreFrame) r.OnPreFrame(nullptr);
    r.LockDevice(kRendererInfinite);
    const bool ok = r.RenderFrame();
    if (r.OnPostFrame) r.OnPostFrame(nullptr);
    r.UnlockDevice();
    ++drawn;
    drawnTime = position;
    frameDone = ok;
    return ok;
  }

  TLumaGRIDManager& manager;
  TKEL_ExportFrameConverter converter;
  std::vector<uint8_t> rgba;
  int64_t drawn = -1, drawnTime = -1, position = 0;
  bool frameDone = false;
  std::string status;
};

TEST(ExportRunOnMesa, EachSourceFormatCarriesTheDrawnPicture) {
  std::string version;
  if (!platform::ProbeOpenGL33Core(version)) GTEST_SKIP() << "no OpenGL 3.3 core context";
  TTempEnvironment env;
  cmdtest::TFakeHost host;
  auto output = std::make_unique<TLumaGRIDMesaOutput>(160, 120, &host, false);
  TLumaGRIDManager& manager = *output->manager;
  // A red picture on object 0 from the start, at full colour and opacity.
  const std::string picture = (env.Root() / "red.png").string();
  QImage red(64, 64, QImage::Format_ARGB32);
  red.fill(0xFFFF0000);
  ASSERT_TRUE(red.save(QString::fromStdString(picture), "PNG"));
  const auto command = [&](auto* c) {
    c->SetAddress(0);
    c->SetStartTime(0);
    c->SetDuration(10 * kUnit);
    c->GetCommandList();
    return c;
  };
  auto* load = command(NewCommand<TLumaGRIDObjectLoadObjectCommand>(output->store.get()));
  load->SetImageFileName(0, picture);
  load->UpdateImageFiles(false, false);
  auto* rgb = command(NewCommand<TLumaGRIDObjectFadeColorRGBCommand>(output->store.get()));
  rgb->SetDuration(0);
  for (int32_t i = 0; i < 3; ++i) rgb->SetValue(i, 1.0f);
  auto* alpha = command(NewCommand<TLumaGRIDObjectFadeColorACommand>(output->store.get()));
  alpha->SetDuration(0);
  alpha->SetValue(0, 1.0f);
  manager.GetObjectDevice(0)->SetEnabled(true);
  manager.SetScreenEnabled(true);
  manager.UpdateUsedObjectDevices();
  manager.Renderer().FLoadingDelayUntil = 0;
  ProgramClosing = false;
  TMesaHost mesa(manager);
  // The loader works on its own thread: frames until the centre shows the picture.
  const auto centreRed = [&] {
    int32_t w = 0, h = 0;
    if (!mesa.Draw() || !manager.Renderer().ReadDrawnFrame(mesa.rgba, w, h) || w <= 0) return false;
    const uint8_t* p = &mesa.rgba[(size_t(h / 2) * size_t(w) + size_t(w / 2)) * 4];
    return p[0] > 200 && p[1] < 60 && p[2] < 60;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!centreRed() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(centreRed()) << "the picture is loaded";

  audiotest::TMixerFixture mixer;
  for (const auto& [format, name] : {std::pair<uint32_t, const char*>{D3DFMT_YUY2, "yuy2"}, {20u, "r8g8b8"}, {21u, "a8r8g8b8"}, {35u, "a2r10g10b10"}}) {
    SCOPED_TRACE(name);
    TKEL_ExportRun run(*mixer.mixer, mesa);
    run.Sleep = [](uint32_t) {};
    run.EscapePressed = [] { return false; };
    TKEL_ExportRunSettings s;
    s.Writer.Technique = TKEL_ExportTechnique::AVI20;
    s.Writer.FileName = (env.Root() / (std::string(name) + ".avi")).string();
    s.Writer.FramesPerSecond = 25;
    s.Writer.SourceFormat = format;
    s.Writer.IncludeAudio = false;
    s.AreaTo = kUnit;
    mesa.position = 0;
    mesa.Draw();
    ASSERT_EQ(run.Run(s), TKEL_ExportRunResult::Finished) << mesa.status;
    const exportclips::TReadBack r = exportclips::ReadBack(s.Writer.FileName);
    EXPECT_EQ(r.Frames, 26);
    ASSERT_EQ(r.Width, 160);
    // Red's luma (76 of 255), not blue's (29): the channels in their places.
    const int gray = r.FirstFrameGray[size_t(60) * 160 + 80];
    EXPECT_NEAR(gray, 76, 14);
  }
  ProgramClosing = true;
}

}  // namespace
