// The export run over the real renderer on Mesa (EGL surfaceless), its own loop in
// frame-exact mode: the demo clip streamed onto object 0, 1 s to "AVI (2.0)" at 160 × 120
// in each source format.
#include <gtest/gtest.h>

#include <chrono>

#include "audio/WaveMixerTestSupport.h"
#include "support/DemoClip.h"
#include "support/TempEnvironment.h"
#include "tests/export/ExportClips.h"
#include "tests/export/MesaExportHost.h"

namespace {

TEST(ExportRunOnMesa, EachSourceFormatCarriesTheDemoClipsFrames) {
  std::string version;
  if (!platform::ProbeOpenGL33Core(version)) GTEST_SKIP() << "no OpenGL 3.3 core context";
  ASSERT_TRUE(std::filesystem::exists(DemoClipFile())) << "written by the build (make_demo_media)";
  TTempEnvironment env;
  cmdtest::TFakeHost host;
  auto output = std::make_unique<TLumaGRIDMesaOutput>(160, 120, &host, false);
  output->StartPlayers();
  TMesaExportHost drawer(*output->manager, 160, 120);
  // Frame 0 shown: its code, over the clip's coloured background rather than black.
  const auto frameZero = [](const std::vector<uint8_t>& rgba, int32_t w, int32_t h) {
    std::vector<uint8_t> green(size_t(w) * size_t(h));
    for (size_t i = 0; i < green.size(); ++i) green[i] = rgba[i * 4 + 1];
    return DemoClipCode(green.data(), w, w, h) == 0 && green[size_t(h / 4) * size_t(w) + 8] > 20;
  };
  ASSERT_TRUE(ShowStreamedClip(*output, drawer, DemoClipFile().string(), frameZero)) << "the clip's frame 0 is shown";
  TLoopHost mesa(*output->manager, 160, 120);
  TKEL_D3D_Renderer& r = output->manager->Renderer();
  r.SetRenderLoopActive(true);
  audiotest::TMixerFixture mixer;
  for (const auto& [format, name] : {std::pair<uint32_t, const char*>{D3DFMT_YUY2, "yuy2"}, {20u, "r8g8b8"}, {21u, "a8r8g8b8"}, {35u, "a2r10g10b10"}}) {
    SCOPED_TRACE(name);
    const auto started = std::chrono::steady_clock::now();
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
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const exportclips::TReadBack back = exportclips::ReadBack(s.Writer.FileName, DemoClipCode);
    EXPECT_EQ(back.Frames, 26);
    ASSERT_EQ(back.Width, 160);
    int wrong = 0;
    for (int k = 0; k < int(back.Codes.size()); ++k)
      if (back.Codes[size_t(k)] != k && ++wrong <= 3) ADD_FAILURE() << "frame " << k << " shows " << back.Codes[size_t(k)];
    // Frame 0's yellow bar, left above the code: yellow's luma (226 of 255), not cyan's (179).
    const int gray = back.FirstFrameGray[size_t(98) * 160 + 3];
    EXPECT_NEAR(gray, 226, 20);
    printf("%s: %.2f s\n", name, seconds);
  }
  r.SetRenderLoopActive(false);
  ProgramClosing = true;
}

}  // namespace
