// The export run's speed against real time: a show with a picture on a texture rendered on
// llvmpipe (two rasterizer threads) by the renderer's loop in frame-exact mode, frame by
// frame at 25 fps, with its audio, into MPG
// (mpeg2video, mp2, the VOB multiplexer) at 640 × 360 (target: a ratio of at least 1.0,
// faster than real time) and 1280 × 720 (printed). ORVEL_EXPORT_RUN_BENCH_SECONDS sets
// the area's length (10 s; CI's smoke run 1 s).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <memory>

#include "audio/DirectSound_Manager.h"
#include "audio/WaveMixer.h"
#include "bench/renderer/RendererBenchMain.h"
#include "tests/export/ExportClips.h"
#include "tests/export/MesaExportHost.h"
#include "tests/support/TempEnvironment.h"

namespace {

void ExportToMPG(benchmark::State& state) {
  const int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
  const char* seconds = std::getenv("ORVEL_EXPORT_RUN_BENCH_SECONDS");
  const double length = seconds && *seconds ? std::atof(seconds) : 10.0;
  std::string version;
  if (!platform::ProbeOpenGL33Core(version)) {
    state.SkipWithError("no OpenGL 3.3 core context");
    return;
  }
  TTempEnvironment env;
  auto output = std::make_unique<TLumaGRIDMesaOutput>(width, height, nullptr, false);
  TMesaExportHost drawer(*output->manager, width, height);
  if (!ShowRedPicture(*output, drawer, (env.Root() / "red.png").string())) {
    state.SkipWithError("the picture did not load");
    return;
  }
  TDirectSoundManager sound([](const std::string& name) { return std::make_unique<TScriptedWavePlayer>(name); });
  TWaveMixer mixer(&sound, [] { return 0u; });
  TLoopHost mesa(*output->manager, width, height);
  output->manager->Renderer().SetRenderLoopActive(true);
  double ratio = 0;
  for (auto _ : state) {
    TKEL_ExportRun run(mixer, mesa);
    run.EscapePressed = [] { return false; };
    TKEL_ExportRunSettings s;
    s.Writer.Technique = TKEL_ExportTechnique::MPG;
    s.Writer.FileName = (env.Root() / "bench.mpg").string();
    s.Writer.FramesPerSecond = 25;
    s.Writer.SourceFormat = 20;
    using exportclips::ObjectOf;
    s.Writer.MuxerObject = ObjectOf(TKEL_FilterCategoryKind::LegacyFilter, MuxerCLSID("vob"));
    s.Writer.VideoEncoderObject = ObjectOf(TKEL_FilterCategoryKind::VideoCompressor, EncoderCLSID("mpeg2video"));
    s.Writer.VideoEncoderName = "mpeg2video";
    s.Writer.AudioEncoderObject = ObjectOf(TKEL_FilterCategoryKind::AudioCompressor, EncoderCLSID("mp2"));
    s.Writer.AudioEncoderName = "mp2";
    s.AreaTo = int64_t(length * double(kMesaExportUnit));
    const auto start = std::chrono::steady_clock::now();
    if (run.Run(s) != TKEL_ExportRunResult::Finished) {
      state.SkipWithError(mesa.status.c_str());
      break;
    }
    ratio = length / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  output->manager->Renderer().SetRenderLoopActive(false);
  state.counters["realtime_ratio"] = ratio;
  ProgramClosing = true;
}
BENCHMARK(ExportToMPG)->Args({640, 360})->Args({1280, 720})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ::setenv("LP_NUM_THREADS", "2", 0);  // llvmpipe's rasterizer on the two cores of the target
  return RunRendererBenchmarks(argc, argv);
}
