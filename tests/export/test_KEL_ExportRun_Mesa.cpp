// The export run over the real renderer on Mesa (EGL surfaceless): a red picture on object
// 0, 1 s to "AVI (2.0)" at 160 × 120 in each source format, and once with the renderer's own
// loop in frame-exact mode.
#include <gtest/gtest.h>

#include "audio/WaveMixerTestSupport.h"
#include "support/TempEnvironment.h"
#include "tests/export/ExportClips.h"
#include "tests/export/MesaExportHost.h"

namespace {

TEST(ExportRunOnMesa, EachSourceFormatCarriesTheDrawnPicture) {
  std::string version;
  if (!platform::ProbeOpenGL33Core(version)) GTEST_SKIP() << "no OpenGL 3.3 core context";
  TTempEnvironment env;
  cmdtest::TFakeHost host;
  auto output = std::make_unique<TLumaGRIDMesaOutput>(160, 120, &host, false);
  TMesaExportHost mesa(*output->manager, 160, 120);
  ASSERT_TRUE(ShowRedPicture(*output, mesa, (env.Root() / "red.png").string())) << "the picture is loaded";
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
    s.AreaTo = kMesaExportUnit;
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

namespace {

// The renderer's own loop in frame-exact mode: its thread draws each frame when the run
// triggers it and waits; the run takes the back buffer meanwhile.
class TLoopHost : public TMesaExportHost {
 public:
  using TMesaExportHost::TMesaExportHost;
  int64_t RenderedFrameCount() override { return int64_t(manager.Renderer().FFrameCount.load()); }
  int64_t RenderedFrameTime() override { return manager.Renderer().FShowTime.load(); }
  bool WaitForRenderedFrame(uint32_t ms) override { return manager.Renderer().WaitForRenderedFrame(ms, false); }
  void ResetFrameDoneEvent() override { manager.Renderer().ResetFrameDoneEvent(); }
  void TriggerNextFrame() override { manager.Renderer().TriggerNextFrame(); }
  void SetShowPosition(int64_t p) override { manager.SetShowTime(p); }
};

TEST(ExportRunOnMesa, TheRenderLoopHandsOverEachFrame) {
  std::string version;
  if (!platform::ProbeOpenGL33Core(version)) GTEST_SKIP() << "no OpenGL 3.3 core context";
  TTempEnvironment env;
  cmdtest::TFakeHost host;
  auto output = std::make_unique<TLumaGRIDMesaOutput>(160, 120, &host, false);
  TMesaExportHost drawer(*output->manager, 160, 120);
  ASSERT_TRUE(ShowRedPicture(*output, drawer, (env.Root() / "red.png").string()));
  TLoopHost loop(*output->manager, 160, 120);
  TKEL_D3D_Renderer& r = output->manager->Renderer();
  r.SetRenderLoopActive(true);
  audiotest::TMixerFixture mixer;
  TKEL_ExportRun run(*mixer.mixer, loop);
  run.EscapePressed = [] { return false; };
  TKEL_ExportRunSettings s;
  s.Writer.Technique = TKEL_ExportTechnique::AVI20;
  s.Writer.FileName = (env.Root() / "loop.avi").string();
  s.Writer.FramesPerSecond = 25;
  s.Writer.SourceFormat = 21;
  s.Writer.IncludeAudio = false;
  s.AreaTo = kMesaExportUnit;
  EXPECT_EQ(run.Run(s), TKEL_ExportRunResult::Finished) << loop.status;
  r.SetRenderLoopActive(false);
  const exportclips::TReadBack back = exportclips::ReadBack(s.Writer.FileName);
  EXPECT_EQ(back.Frames, 26);
  ASSERT_EQ(back.Width, 160);
  EXPECT_NEAR(back.FirstFrameGray[size_t(60) * 160 + 80], 76, 14);
  ProgramClosing = true;
}

}  // namespace
