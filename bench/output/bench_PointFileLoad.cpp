// Loading a warp and a soft-edge mask file of 20 000 points, as a MOX-NET server may push
// them: the load runs under the renderer's device lock, so the output waits for all of it
// (target: under 100 ms). The files hold ring points only, in the keys and order a save
// writes; 10 000 is the most a point list may hold, a file beyond it is refused.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/OutputBenchFolders.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration_Manager.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"

namespace {
namespace fs = std::filesystem;

// One ring point section with every key a save writes, values of full length.
void AppendPoint(std::string& out, int n, int type, double factor) {
  const auto f = [&](const char* key, double v) { out += std::string(key) + "=" + std::to_string(v) + "123456789\r\n"; };
  out += "[Point_" + std::to_string(n) + "]\r\nType=" + std::to_string(type) + "\r\n";
  f("SourceFactor", factor);
  for (const char* v : {"SourcePosition", "Position", "CVPrev", "CVNext"})
    for (const char* axis : {"X", "Y", "Z"}) f((std::string(v) + axis).c_str(), factor - 0.5);
  for (const char* b : {"CVsRelative", "CVsSameLength", "CVPrevLengthFixed", "CVNextLengthFixed",
                        "CVPrevLengthLinear", "CVNextLengthLinear"})
    out += std::string(b) + "=0\r\n";
  f("CVPrevLength", 1);
  f("CVNextLength", 1);
}

// A warp: the four corners with the line points spread over the four edges between them.
std::string WarpFile(int points) {
  std::string out = "[MOX_WARP_Global]\r\nVersion=1.02\r\nWarptype=0\r\nGridResolutionX=40\r\nGridResolutionY=40\r\n";
  const int perEdge = (points - 4) / 4;
  int n = 0;
  for (int corner = 0; corner < 4; ++corner) {
    AppendPoint(out, n++, corner, 0);
    for (int i = 0; i < perEdge && n < points; ++i) AppendPoint(out, n++, 4, double(i + 1) / (perEdge + 1));
  }
  return out;
}

// A mask: the first end point, the curve points, the last end point.
std::string MaskFile(int points) {
  std::string out = "[MOX_MaskDescription_Global]\r\nVersion=1\r\nMeshtype=1\r\n";
  AppendPoint(out, 0, 0, 0);
  for (int n = 1; n < points - 1; ++n) AppendPoint(out, n, 2, double(n) / points);
  AppendPoint(out, points - 1, 1, 1);
  return out;
}

void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

void BM_LoadWarpFile(benchmark::State& state) {
  TOutputBenchFolders folders;
  const fs::path file = WarpPresetsPath / "Large.MOX_Warp";
  const std::string text = WarpFile(int(state.range(0)));
  Write(file, text);
  TKEL_WarpConfiguration_Manager warps;
  TKEL_WarpConfiguration* warp = warps.GetWarpConfiguration("Small");
  for (auto _ : state) benchmark::DoNotOptimize(warp->Load(file, true));
  state.counters["file_MB"] = double(text.size()) / 1e6;
  state.counters["ring_points_read"] = double(warp->Points().RingPoints().size());
}
BENCHMARK(BM_LoadWarpFile)->Arg(2000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadMaskFile(benchmark::State& state) {
  TOutputBenchFolders folders;
  const fs::path file = SoftedgeMaskPresetsPath / "Large.MOX_Softedge_mask";
  const std::string text = MaskFile(int(state.range(0)));
  Write(file, text);
  TKEL_SoftedgeMaskConfiguration_Manager masks;
  TKEL_SoftedgeMaskConfiguration* mask = masks.GetMaskConfiguration("Small");
  for (auto _ : state) benchmark::DoNotOptimize(mask->Load(file, true));
  state.counters["file_MB"] = double(text.size()) / 1e6;
  state.counters["ring_points_read"] = double(mask->Points().RingPoints().size());
}
BENCHMARK(BM_LoadMaskFile)->Arg(2000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
