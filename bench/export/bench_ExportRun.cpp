// The export run's speed against real time: the bundled demo show, opened as the program
// opens it (its wave track, lights, Z-LNK devices, the picture, the title and the clip on
// the 3D output), exported by the run over the renderer's own loop in frame-exact mode on
// llvmpipe (two rasterizer threads), frame by frame at 25 fps with its mixed sound into MPG
// (mpeg2video, mp2, the VOB multiplexer) at 640 × 360 (target: a ratio of at least 1.0,
// faster than real time) and 1280 × 720 (printed). The area starts at 5 s, where the clip
// begins under the picture and the title while the chord plays (the show's own marked area
// holds no picture); ORVEL_EXPORT_RUN_BENCH_SECONDS sets its length (10 s; CI's smoke run 1 s).
// ORVEL_EXPORT_RUN_BENCH_KEEP names a folder the written files are copied into, to look at.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <memory>

#include "bench/DemoShowProgram.h"
#include "tests/export/ExportClips.h"
#include "tests/export/MesaExportHost.h"
#include "tests/support/ProgramShow.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kAreaFrom = 5 * TGlobalMediaManager::UnitsPerSecond;

// The export dialog's neighbours as the program has them: the engine moves the show, the
// renderer's loop draws, the pump runs the events and the engine's idle tick.
class TProgramHost : public TLoopHost {
 public:
  TProgramHost(TProgramShow& show, int32_t w, int32_t h) : TLoopHost(show.LumaGRID(), w, h), show_(show) {}
  void SetPresentEnabled(bool on) override { manager.Renderer().SetPresentEnabled(on); }
  bool RendererInitializing() override {
    TKEL_D3D_Renderer& r = manager.Renderer();
    return !r.IsInitialized() || r.NeedsInit();
  }
  void RendererIdleAction(uint32_t) override { manager.Renderer().IdleAction(nullptr); }
  void SetScreenEnabled(bool on) override { manager.SetScreenEnabled(on); }
  void SetPlayStatus(uint8_t state) override { manager.SetPlayStatus(state); }
  void RestorePlayStatus() override { manager.SetPlayStatus(show_.Engine().TransportState()); }
  void SetShowPosition(int64_t position) override { show_.Engine().SetPosition(position); }
  void SetAudioOutputEnabled(bool on) override { show_.Engine().SetAudioOutputEnabled(on); }
  void ProcessMessagesAndIdle() override {
    QCoreApplication::processEvents();
    show_.Engine().IdleTick(platform::TimeGetTimeMS());
  }

  // As the dialog sets up the screen when it opens and sizes it before a run: the
  // independent back buffer at the video size, the aspect ratio not kept, the show at the
  // area's start, then the renderer initialised and its objects loaded (at most 60 s).
  bool ScreenReady(int64_t from) {
    TKEL_D3D_Renderer& r = manager.Renderer();
    r.SetIndependentBackbufferWidth(width);
    r.SetIndependentBackbufferHeight(height);
    r.SetIndependentBackbufferMode(true);
    manager.SetKeepAspectRatioInWindowMode(false);
    manager.SetScreenEnabled(true);
    show_.Engine().SetPosition(from);
    for (int guard = 0; guard < 600 && (!r.IsInitialized() || r.IsLoadingObjects(0)); ++guard) {
      QThread::msleep(100);
      ProcessMessagesAndIdle();
      r.IdleAction(nullptr);
    }
    return r.IsInitialized() && !r.IsLoadingObjects(0);
  }

 private:
  TProgramShow& show_;
};

TDemoShowProgram* gProgram = nullptr;
std::unique_ptr<TProgramShow> gShow;
bool gRunFailed = false;

void ExportToMPG(benchmark::State& state) {
  const int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
  const char* seconds = std::getenv("ORVEL_EXPORT_RUN_BENCH_SECONDS");
  const double length = seconds && *seconds ? std::atof(seconds) : 10.0;
  std::string version;
  if (!platform::ProbeOpenGL33Core(version)) {
    state.SkipWithError("no OpenGL 3.3 core context");
    return;
  }
  // One show for both sizes, as one program exports at several sizes.
  if (!gShow) {
    gShow = std::make_unique<TProgramShow>(1280, 720);
    if (!gShow->Open(TDemoShowProgram::CopyDemoShow(gProgram->env.Dir("data") / "show").string()) ||
        gProgram->missing.count > 0) {
      state.SkipWithError("the demo show did not open with all its files");
      return;
    }
    gShow->LumaGRID().Renderer().SetRenderLoopActive(true);
  }
  TProgramShow& show = *gShow;
  TProgramHost host(show, width, height);
  if (!host.ScreenReady(kAreaFrom)) {
    state.SkipWithError("the screen did not get ready");
    return;
  }
  const fs::path out = gProgram->env.Dir("data") / ("bench" + std::to_string(width) + ".mpg");
  double ratio = 0;
  for (auto _ : state) {
    TKEL_ExportRun run(show.Mixer(), host);
    // The run waits for a frame until a break; a run that stalls breaks after a minute more
    // than ten times its length and fails the benchmark, rather than holding its caller.
    const auto begun = std::chrono::steady_clock::now();
    const std::chrono::duration<double> limit(60 + 10 * length);
    run.EscapePressed = [begun, limit] { return std::chrono::steady_clock::now() - begun > limit; };
    TKEL_ExportRunSettings s;
    s.Writer.Technique = TKEL_ExportTechnique::MPG;
    s.Writer.FileName = out.string();
    s.Writer.FramesPerSecond = 25;
    s.Writer.SourceFormat = 20;
    using exportclips::ObjectOf;
    s.Writer.MuxerObject = ObjectOf(TKEL_FilterCategoryKind::LegacyFilter, MuxerCLSID("vob"));
    s.Writer.VideoEncoderObject = ObjectOf(TKEL_FilterCategoryKind::VideoCompressor, EncoderCLSID("mpeg2video"));
    s.Writer.VideoEncoderName = "mpeg2video";
    s.Writer.AudioEncoderObject = ObjectOf(TKEL_FilterCategoryKind::AudioCompressor, EncoderCLSID("mp2"));
    s.Writer.AudioEncoderName = "mp2";
    s.AreaFrom = kAreaFrom;
    s.AreaTo = kAreaFrom + int64_t(length * double(TGlobalMediaManager::UnitsPerSecond));
    const auto start = std::chrono::steady_clock::now();
    // The longest wait for one frame and where it came: a stall shows there.
    auto last = start;
    double longest = 0;
    int32_t longestAt = -1;
    run.AfterFrame = [&](int32_t frame) {
      const auto now = std::chrono::steady_clock::now();
      const double ms = std::chrono::duration<double, std::milli>(now - last).count();
      if (ms > longest) longest = ms, longestAt = frame;
      last = now;
    };
    if (run.Run(s) != TKEL_ExportRunResult::Finished) {
      state.SkipWithError(("the run did not finish: " + host.status).c_str());
      gRunFailed = true;
      break;
    }
    ratio = length / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frames"] = run.FramesDelivered();
    state.counters["audio_bytes"] = double(run.AudioBytesMixed());
    state.counters["longest_frame_ms"] = longest;
    state.counters["longest_frame_at"] = longestAt;
  }
  state.counters["realtime_ratio"] = ratio;
  if (const char* keep = std::getenv("ORVEL_EXPORT_RUN_BENCH_KEEP"); keep && *keep) {
    std::error_code ec;
    fs::copy_file(out, fs::path(keep) / out.filename(), fs::copy_options::overwrite_existing, ec);
  }
}
BENCHMARK(ExportToMPG)->Args({640, 360})->Args({1280, 720})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  TDemoShowProgram program(argc, argv);
  gProgram = &program;
  program.dialogs.messageAnswer = IDYES;  // the run's break question after a stall: yes
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gShow.reset();
  return gRunFailed ? 1 : 0;
}
