// The output while the bundled demo show plays, opened as the program opens it (its picture
// fading in at 2 s, its title of glyph meshes at 3 s, its clip at 5 s, each loaded two
// seconds ahead): the 3D output's render loop on llvmpipe (two rasterizer threads) at its
// 30-fps limit, the engine's own thread moving the show in real time, the show's pause at
// 2 s answered with a start at once, as an operator goes on. The driver's shader cache starts
// empty (a home of its own). The figures: the longest frame interval while the show plays
// (max_interval_ms) with its show time (max_at_show_ms), the intervals over two periods
// (over_two_periods) and the period. Target: no interval above 50 ms.
// ORVEL_SHOW_STALL_BENCH_PICTURE names a picture played in place of the show's (a 4096 x
// 4096 one, say); ORVEL_SHOW_STALL_BENCH_LOG prints each late frame with its show time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/DemoShowProgram.h"
#include "bench/renderer/FrameIntervals.h"
#include "tests/support/ProgramShow.h"

namespace {

namespace fs = std::filesystem;

constexpr double kPlaySeconds = 7.0;  // show seconds played: the picture, the title and the clip

// The demo's files copied into folder; the picture named replaces the show's own.
fs::path CopyDemoShow(const fs::path& folder, const char* picture) {
  const fs::path show = TDemoShowProgram::CopyDemoShow(folder);
  if (picture && *picture) {
    fs::copy_file(picture, folder / "Played_Picture.png", fs::copy_options::overwrite_existing);
    std::ifstream in(show, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::string s = text.str();
    for (size_t at = s.find("ImageFile=Demo_Picture.png"); at != std::string::npos;
         at = s.find("ImageFile=Demo_Picture.png", at))
      s.replace(at, 26, "ImageFile=Played_Picture.png");
    std::ofstream(show, std::ios::binary | std::ios::trunc) << s;
  }
  return show;
}

TDemoShowProgram* gProgram = nullptr;

void PumpFor(TProgramShow& show, double ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(ms);
  while (std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents();
    show.Engine().IdleTick(platform::TimeGetTimeMS());
    show.LumaGRID().Renderer().IdleAction(nullptr);
    QThread::msleep(5);
  }
}

void ShowLoadStalls(benchmark::State& state) {
  std::string version;
  if (!platform::ProbeOpenGL33Core(version)) {
    state.SkipWithError("no OpenGL 3.3 core context");
    return;
  }
  const char* picture = std::getenv("ORVEL_SHOW_STALL_BENCH_PICTURE");
  const bool log = std::getenv("ORVEL_SHOW_STALL_BENCH_LOG") != nullptr;
  for (auto _ : state) {
    auto show = std::make_unique<TProgramShow>(1280, 480);
    if (!show->Open(CopyDemoShow(gProgram->env.Dir("data") / "show", picture).string()) ||
        gProgram->missing.count > 0) {
      state.SkipWithError("the demo show did not open with all its files");
      return;
    }
    TLumaGRIDManager& manager = show->LumaGRID();
    TKEL_D3D_Renderer& r = manager.Renderer();
    r.SetSyncToRasterStatus(false);
    r.SetRenderFPSLimitEnabled(true);
    r.SetRenderLoopActive(true);
    manager.SetScreenEnabled(true);
    // The output up and drawing the show at 0 before it plays.
    for (int guard = 0; guard < 600 && (!r.IsInitialized() || r.IsLoadingObjects(0)); ++guard) PumpFor(*show, 100);
    PumpFor(*show, 1000);
    const double periodMs = r.FFramePeriodLimitMS.load();
    TFrameIntervals frames;
    frames.Measuring = false;
    std::vector<int64_t> showAt;  // the show time of each recorded interval
    auto prepare = r.OnPreFrame;
    r.OnPreFrame = [&, prepare](void* sender) {
      if (frames.Measuring.load()) {
        frames.Record();
        std::lock_guard<std::mutex> guard(frames.Lock);
        if (showAt.size() < frames.Milliseconds.size()) showAt.push_back(r.FShowTimeMS.load());
        if (log && !frames.Milliseconds.empty() && frames.Milliseconds.back() > periodMs * 1.5 &&
            showAt.size() == frames.Milliseconds.size())
          std::fprintf(stderr, "late frame: %.1f ms at show %lld ms\n", frames.Milliseconds.back(),
                       static_cast<long long>(showAt.back()));
      }
      if (prepare) prepare(sender);
    };
    TGlobalMediaManager& engine = show->Engine();
    frames.Measuring = true;
    engine.SetTransportState(3);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < kPlaySeconds + 10 &&
           engine.GetPositionMS() < int64_t(kPlaySeconds * 1000)) {
      // The show's pause: going on at once, as an operator does.
      if (engine.TransportState() != 3) engine.SetTransportState(3);
      PumpFor(*show, 10);
    }
    frames.Measuring = false;
    engine.Stop();
    PumpFor(*show, 200);
    r.OnPreFrame = prepare;
    std::lock_guard<std::mutex> guard(frames.Lock);
    double worst = 0;
    int64_t worstAt = 0;
    int over = 0;
    for (size_t i = 0; i < frames.Milliseconds.size(); ++i) {
      const double interval = frames.Milliseconds[i];
      if (interval > worst) {
        worst = interval;
        worstAt = i < showAt.size() ? showAt[i] : -1;
      }
      if (interval > 2 * periodMs) ++over;
    }
    state.counters["frames"] = double(frames.Milliseconds.size());
    state.counters["period_ms"] = periodMs;
    state.counters["max_interval_ms"] = worst;
    state.counters["max_at_show_ms"] = double(worstAt);
    state.counters["over_two_periods"] = over;
    show.reset();
  }
}
BENCHMARK(ShowLoadStalls)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  TDemoShowProgram program(argc, argv);
  gProgram = &program;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
