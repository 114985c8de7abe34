// A curve drawn into and reloaded from its file while two threads evaluate it, as the
// editor, the render and the DMX threads use one curve (run under ThreadSanitizer in CI).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "project/Curve.h"
#include "support/TempEnvironment.h"

namespace {

TEST(CurveThreads, DrawingAndReloadingWhileTwoThreadsEvaluate) {
  TTempEnvironment env;
  TCurve curve(nullptr, (env.Root() / "threads.CRV").string());
  curve.SetRawSamples(0, std::vector<int32_t>(2000, 0));
  std::atomic<bool> stop{false};
  std::atomic<int> outOfRange{0};
  const auto evaluate = [&] {
    double x = 0.0;
    while (!stop.load()) {
      const double v = curve.GetValueAt(x);
      if (v < 0.0 || v > 1.0) ++outOfRange;
      x = x > 1.0 ? 0.0 : x + 0.0137;
    }
  };
  std::thread render(evaluate), dmx(evaluate);
  for (int round = 0; round < 40; ++round) {
    curve.SetRawSamples(round * 10, std::vector<int32_t>(500, CurveSampleMax / (round + 1)));
    curve.FillEase(100, 1900, 0, CurveSampleMax);
    if (round % 10 == 0) EXPECT_TRUE(curve.Reload());
  }
  stop = true;
  render.join();
  dmx.join();
  EXPECT_EQ(outOfRange.load(), 0);
  EXPECT_EQ(curve.SampleCount(), 2000);
  EXPECT_EQ(curve.GetRawSample(1900), CurveSampleMax);
}

}  // namespace
