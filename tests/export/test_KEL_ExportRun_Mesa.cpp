// The export run over the real renderer on Mesa (EGL surfaceless), its own loop in
// frame-exact mode: a red picture on object 0, 1 s to "AVI (2.0)" at 160 × 120 in each
// source format.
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
  TMesaExportHost drawer(*output->manager, 160, 120);
  ASSERT_TRUE(ShowRedPicture(*output, drawer, (env.Root() / "red.png").string())) << "the picture is loaded";
  TLoopHost mesa(*output->manager, 160, 120);
  TKEL_D3D_Renderer& r = output->manager->Renderer();
  r.SetRenderLoopActive(true);
  audiotest::TMixerFixture mixer;
  for (const auto& [format, name] : {std::pair<uint32_t, const char*>{D3DFMT_YUY2, "yuy2"}, {20u, "r8g8b8"}, {21u, "a8r8g8b8"}, {35u, "a2r10g10b10"}}) {
    SCOPED_TRACE(name);
    TKEL_ExportRun run(*mixer.mixer, mesa);
    run.EscapePressed = [] { return false; };
    TKEL_ExportRunSettings s;
    s.Writer.Technique = TKEL_ExportTechnique::AVI20;
    s.Writer.FileName = (env.Root() / (std::string(name) + ".avi")).string();
    s.Writer.FramesPerSecond = 25;
    s.Writer.SourceFormat = format;
    s.Writer.IncludeAudio = false;
    s.AreaTo = kMesaExportUnit;
    ASSERT_EQ(run.Run(s), TKEL_ExportRunResult::Finished) << mesa.status;
    const exportclips::TReadBack back = exportclips::ReadBack(s.Writer.FileName);
    EXPECT_EQ(back.Frames, 26);
    ASSERT_EQ(back.Width, 160);
    // Red's luma (76 of 255), not blue's (29): the channels in their places.
    const int gray = back.FirstFrameGray[size_t(60) * 160 + 80];
    EXPECT_NEAR(gray, 76, 14);
  }
  r.SetRenderLoopActive(false);
  ProgramClosing = true;
}

}  // namespace
