// Timing of the real engine thread: the spacing of its passes and the drift of the show
// position against the monotonic clock at rate 1.0 on the timer clock.
// The run lasts 1 s by default (CI smoke run); ORVEL_ENGINE_BENCH_SECONDS=10 gives the full run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "project/BaseSpurControl.h"
#include "project/GlobalMedia_Manager.h"
#include "tests/support/NullTimeline.h"

namespace {

using Clock = std::chrono::steady_clock;

using BenchTimeline = TNullTimeline;

// Notes the moment of every pass on the engine thread.
struct PassRecorder : IEngineScheduleHooks {
  std::vector<Clock::time_point> passes;  // read once the thread has ended
  std::atomic<bool> recording{false};
  void SignalDueWaitEvent() override {
    // Adds a pass only while reserved space is left, so the vector never reallocates on the engine
    // thread and disturbs the timing; passes beyond that are dropped.
    if (recording.load(std::memory_order_acquire) && passes.size() < passes.capacity())
      passes.push_back(Clock::now());
  }
  void FireDueScheduleEvents(int64_t) override {}
  void ChaseIdleTick(uint32_t) override {}
};

// Takes a copy, as nth_element reorders the values. The index is rounded to the nearest: for 1,000
// values and p = 0.99 it is 989. An empty list gives 0.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(i), v.end());
  return v[i];
}

void BM_EngineThread(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(0));
  // The log lines are dropped during the run and the former sink is put back at the end.
  const TLogLineSink previousSink = SetLogLineSink([](const std::string&, bool) {});
  ProgramClosing = false;
  double median = 0, p99 = 0, worst = 0, drift = 0;
  for (auto _ : state) {
    BenchTimeline timeline;
    // Declared before the engine, so that it is still there when the engine is destroyed.
    PassRecorder recorder;
    // Room for 1,000 passes a second and 1,000 to spare: 11,000 for a run of 10 s.
    recorder.passes.reserve(static_cast<size_t>(seconds) * 1000 + 1000);
    TGlobalMediaManager engine(false);
    engine.ProjectBlock.Syncmode = 1;
    engine.SetActiveMehrSpurControl(&timeline);
    engine.SetScheduleHooks(&recorder);
    engine.StartEngine();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // past the thread's first 100 ms
    recorder.recording = true;
    engine.SetTransportState(3);
    // Clock and position are read in the same order at both ends, so the small delay between the
    // two reads largely cancels out.
    const Clock::time_point t0 = Clock::now();
    const int64_t p0 = engine.GetPosition();
    std::this_thread::sleep_until(t0 + std::chrono::seconds(seconds));
    // The clock is read again instead of assuming the planned end, so waking late does not count
    // as drift.
    const Clock::time_point t1 = Clock::now();
    const int64_t p1 = engine.GetPosition();
    // The hooks are taken off and the engine destroyed before the passes are read, as its thread
    // fills the vector without a lock.
    engine.SetScheduleHooks(nullptr);
    engine.Destroy();

    std::vector<double> intervals;
    // Starts at 1, as an interval needs two passes; with fewer the list stays empty and the
    // figures are 0.
    for (size_t i = 1; i < recorder.passes.size(); ++i)
      intervals.push_back(std::chrono::duration<double, std::milli>(recorder.passes[i] - recorder.passes[i - 1]).count());
    median = Percentile(intervals, 0.5);
    p99 = Percentile(intervals, 0.99);
    worst = intervals.empty() ? 0.0 : *std::max_element(intervals.begin(), intervals.end());
    const double wallMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    // The way of the show position in milliseconds less the time passed: 1,000.4 ms against
    // 1,000.1 ms gives 0.3, so a positive drift means the show runs ahead.
    drift = static_cast<double>(p1 - p0) / static_cast<double>(TGlobalMediaManager::UnitsPerMs) - wallMs;
  }
  state.counters["median_ms"] = median;
  state.counters["p99_ms"] = p99;
  state.counters["max_ms"] = worst;
  state.counters["drift_ms"] = drift;
  SetLogLineSink(previousSink);
}

// Text that is not a number reads as 0 and, like a negative value, falls back to 1 s.
int BenchSeconds() {
  const char* text = std::getenv("ORVEL_ENGINE_BENCH_SECONDS");
  const int s = text ? std::atoi(text) : 1;
  return s > 0 ? s : 1;
}

// Registered while the program's statics are set up, so the environment variable must be set
// before the start. Real time is reported because the benchmark's thread mostly sleeps.
[[maybe_unused]] const auto* kRegistered = benchmark::RegisterBenchmark("BM_EngineThread", BM_EngineThread)
                                                ->Arg(BenchSeconds())
                                                ->ArgName("seconds")
                                                ->Iterations(1)
                                                ->Unit(benchmark::kMillisecond)
                                                ->UseRealTime();

}  // namespace
