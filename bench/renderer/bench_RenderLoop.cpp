// The render loop's pacing on Mesa's software GL (1280 x 720, the 30-fps limit) and its
// own cost per frame on a device that draws nothing. The paced run lasts
// ORVEL_RENDER_BENCH_SECONDS (10 by default; CI runs 1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/renderer/FrameIntervals.h"
#include "foundation/Globale_Definitionen.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "tests/support/FakeRenderDevice.h"

namespace {

// Fixed answers in place of a real window: visible, never minimized and with a nonzero handle, so
// the window's state cannot change during a run.
struct TWindow : IRendererOutputWindow {
  uint64_t WindowHandle() override { return 1; }
  int32_t ClientWidth() override { return 1280; }
  int32_t ClientHeight() override { return 720; }
  int32_t MonitorIndex() override { return 0; }
  bool IsVisible() override { return true; }
  bool IsMinimized() override { return false; }
  void MakeVisible() override {}
};

std::vector<TKEL_DirectX_AdapterDescription> Display() {
  TKEL_DirectX_AdapterDescription a;
  a.DeviceName = "Bench";
  a.CurrentMode = {1280, 720, 60, D3DFMT_X8R8G8B8};
  return {a};
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

void BM_PassIntervalsAt30FpsOnLlvmpipe(benchmark::State& state) {
  ProgramClosing = false;
  const char* env = std::getenv("ORVEL_RENDER_BENCH_SECONDS");
  // Unset means 10 seconds; text that is no number, zero or a negative value ends up as 1.
  const int seconds = env ? std::max(1, std::atoi(env)) : 10;
  TRendererEnvironment environment = DefaultRendererEnvironment();
  environment.EnumerateAdapters = Display;
  TWindow window;
  TFrameIntervals frames;
  for (auto _ : state) {
    TKEL_D3D_Renderer renderer(environment);
    renderer.SetOutputControl(&window);
    renderer.SetBigBackbuffer(false);
    renderer.SetSyncToRasterStatus(false);
    renderer.SetRenderFPSLimitEnabled(true);
    // The callback holds a reference to frames, which is declared outside the loop and so outlives
    // the renderer.
    renderer.OnPreFrame = [&](void*) { frames.Record(); };
    if (!renderer.Renderer_Initialize()) {
      state.SkipWithError("no OpenGL device");
      return;
    }
    renderer.FStartupUntil = GetMasterTickMS();  // the limit, not the start-up period
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    renderer.OnPreFrame = nullptr;
  }
  std::lock_guard<std::mutex> guard(frames.Lock);
  state.counters["median_ms"] = Percentile(frames.Milliseconds, 0.5);
  state.counters["p99_ms"] = Percentile(frames.Milliseconds, 0.99);
  state.counters["frames"] = static_cast<double>(frames.Milliseconds.size());
}
// One iteration is the whole paced run, so the reported time is roughly its length and the
// counters carry the result.
BENCHMARK(BM_PassIntervalsAt30FpsOnLlvmpipe)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The renderer's loop produces the frames by itself; the benchmark thread only watches the frame
// counter.
void BM_LoopCostPerFrameOnFakeDevice(benchmark::State& state) {
  ProgramClosing = false;
  auto device = std::make_shared<TFakeRenderDevice::TState>();
  TRendererEnvironment environment;
  environment.CreateDevice = [device] { return std::make_unique<TFakeRenderDevice>(device); };
  environment.EnumerateAdapters = Display;
  TWindow window;
  TKEL_D3D_Renderer renderer(environment);
  renderer.SetOutputControl(&window);
  renderer.SetSyncToRasterStatus(false);
  renderer.SetRenderSleepTimeMaxWFG(-50);
  if (!renderer.Renderer_Initialize()) {
    state.SkipWithError("no device");
    return;
  }
  renderer.FStartupUntil = GetMasterTickMS();  // free-running: no limit, no VSync
  for (auto _ : state) {
    // With 41 frames counted, this waits for 42. Several frames finishing between two polls still
    // end just one iteration.
    const uint32_t target = renderer.FFrameCount.load() + 1;
    while (renderer.FFrameCount.load() < target) std::this_thread::yield();
  }
  // One item per iteration makes the item rate read as frames per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoopCostPerFrameOnFakeDevice)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
