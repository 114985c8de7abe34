// Cost of reading a curve per fade and frame (target: under 50 ns a call).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "project/Curve.h"

namespace {

// The default curve (101 samples) in a private folder, removed at the end.
class TBenchCurve {
 public:
  TBenchCurve() {
    std::string templ = (std::filesystem::temp_directory_path() / "orvel-bench-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    folder_ = ::mkdtemp(buf.data());
    curve_ = std::make_unique<TCurve>(nullptr, (folder_ / "bench.CRV").string());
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

}  // namespace
