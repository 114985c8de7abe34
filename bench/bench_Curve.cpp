// Cost of reading a curve per fade and frame (target: under 50 ns a call, also while the
// curve editor draws into it), and of the editor's writes: a drawing segment of 5,000
// samples (target: under 5 ms) and the area operations over 100,000 samples (under 50 ms).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "project/Curve.h"

namespace {

// The default curve (101 samples) in a private folder, removed at the end.
class TBenchCurve {
 public:
  explicit TBenchCurve(int32_t samples = 0) {
    std::string templ = (std::filesystem::temp_directory_path() / "orvel-bench-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    folder_ = ::mkdtemp(buf.data());
    curve_ = std::make_unique<TCurve>(nullptr, (folder_ / "bench.CRV").string());
    if (samples > 0) curve_->SetRawSamples(0, std::vector<int32_t>(size_t(samples), CurveSampleMax / 3));
  }
  ~TBenchCurve() {
    curve_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  TCurve& Curve() { return *curve_; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<TCurve> curve_;
};

TBenchCurve& Shared() {
  static TBenchCurve curve;
  return curve;
}

// One evaluation as a fade command makes it, the progress moving on each call.
void BM_CurveGetValueAt(benchmark::State& state) {
  TCurve& curve = Shared().Curve();
  double x = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(curve.GetValueAt(x));
    x += 0.000731;
    if (x > 1.0) x -= 1.0;
  }
}
BENCHMARK(BM_CurveGetValueAt);

// The render, DMX and user-interface threads reading the same curve at once.
BENCHMARK(BM_CurveGetValueAt)->Threads(3)->UseRealTime();

// A stroke of the mouse over 5,000 samples: the editor writes the segment at once.
void BM_CurveDrawSegment5000(benchmark::State& state) {
  static TBenchCurve curve(100000);
  std::vector<int32_t> segment(5000);
  int32_t value = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < segment.size(); ++i) segment[i] = value + int32_t(i) * 100;
    curve.Curve().SetRawSamples(20000, segment);
    value = (value + 1000000) % 1000000000;
  }
}
BENCHMARK(BM_CurveDrawSegment5000)->Unit(benchmark::kMillisecond);

// "Sinus", "Smooth" and "Mirror" over 100,000 samples.
void BM_CurveAreaOperation(benchmark::State& state) {
  static TBenchCurve curve(100001);
  TCurve& c = curve.Curve();
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0: c.FillEase(0, 99999, 0, CurveSampleMax); break;
      case 1: c.Smooth(0, 99999); break;
      default: c.Mirror(0, 99999); break;
    }
  }
}
BENCHMARK(BM_CurveAreaOperation)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"sinus_smooth_mirror"})->Unit(benchmark::kMillisecond);

// Evaluations while the editor draws a 1,000-sample segment every 10 ms.
void BM_CurveGetValueAtWhileDrawing(benchmark::State& state) {
  static TBenchCurve curve(10000);
  TCurve& c = curve.Curve();
  std::atomic<bool> stop{false};
  std::thread drawer([&] {
    std::vector<int32_t> segment(1000, CurveSampleMax / 2);
    while (!stop.load()) {
      c.SetRawSamples(4000, segment);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  double x = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(c.GetValueAt(x));
    x += 0.000731;
    if (x > 1.0) x -= 1.0;
  }
  stop = true;
  drawer.join();
}
BENCHMARK(BM_CurveGetValueAtWhileDrawing);

}  // namespace
