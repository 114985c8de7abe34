// One modifier over a grid of 100000 triangles ("Position XYZ", vertex positions): the
// render thread alone against the render thread and one helper (target: at least 1.6
// times faster with the helper).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/renderer/RendererBenchMain.h"
#include "renderer/KEL_D3D_Image_Modifiers.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "tests/support/FakeRenderDevice.h"

namespace {

// 250 x 200 cells: 100000 triangles.
TKEL_D3D_ImageGrid BenchModifierGrid() {
  TKEL_D3D_ImageGrid grid;
  TKEL_GridCellSetup cells;
  // Widths of 1/250 over 250 columns and heights of 1/200 over 200 rows each add up to 1, and DU
  // and DV step the same way.
  cells.CellWidth = cells.DU = 1.0f / 250;
  cells.CellHeight = cells.DV = 1.0f / 200;
  for (int r = 0; r < 200; ++r)
    for (int c = 0; c < 250; ++c) grid.AddCell(cells, c, r);
  // 200 rows of 500 triangles, two for each of a row's 250 cells, so these numbers must follow the
  // loop bounds above.
  grid.Link(200, 500);
  return grid;
}

// The renderer is never initialized here; it only supplies the helper threads and the runner.
// Setup happens once, outside the timed loop.
void BM_ModifierJob(benchmark::State& state) {
  TRendererEnvironment env;
  auto device = std::make_shared<TFakeRenderDevice::TState>();
  env.CreateDevice = [device] { return std::make_unique<TFakeRenderDevice>(device); };
  auto renderer = std::make_unique<TKEL_D3D_Renderer>(std::move(env));
  renderer->SetRenderHelperThreadCount(static_cast<int32_t>(state.range(0)));
  TKEL_D3D_ImageGrid grid = BenchModifierGrid();
  TKEL_ModifierValues values;
  values.Target = 6;
  values.ImageRotation = 15;
  TKEL_ComponentSet modifiedNow{};
  TKEL_ModifierSetup setup;
  SetupModifier(values, 512, 512,
                [](int32_t x, int32_t y) {
                  // A grey XOR pattern: x = 5, y = 3 gives 6, so the pixel is 0xFF060606.
                  const uint32_t g = static_cast<uint32_t>((x ^ y) & 255);
                  return 0xFF000000u | g << 16 | g << 8 | g;
                },
                modifiedNow, setup);
  const TKEL_HelperRunner runner = RendererHelperRunner(renderer.get());
  for (auto _ : state) {
    RunModifierJob(setup, grid, runner);
    benchmark::DoNotOptimize(grid.Vertices.data());
  }
  // Sets the helper count to zero while the grid and setup still exist; both are destroyed before
  // the renderer, being declared after it.
  renderer->SetRenderHelperThreadCount(0);
}
// Argument 0 is the calling thread alone, 1 adds a helper. Real time is needed because the default
// CPU time covers the calling thread only.
BENCHMARK(BM_ModifierJob)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunRendererBenchmarks(argc, argv); }
