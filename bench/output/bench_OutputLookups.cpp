// One frame's questions of the render thread to the output configuration, for 8 heads:
// each head's warp, its 4 masks, and 1000 head-list checks (target: under 20 us, and no
// allocation).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <vector>

#include "bench/CountedAllocations.h"
#include "foundation/Globale_Definitionen.h"
#include "output/OutputRendererPeer.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration_Manager.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"


namespace {

// Measures the lookups a render thread makes for one frame, against real preset, warp and mask
// managers and a stub renderer. The stub supplies fixed answers and a real mutex as the device
// lock, so the cost of locking is part of the result. Setup points the preset folders at a fresh
// temporary directory, joins the three managers and selects a preset of eight heads. The timed
// loop then asks its questions under one lock, and the allocation counter is compared across the
// whole loop.
class TBenchRenderer : public IKEL_OutputRendererPeer {
 public:
  bool LockDevice(uint32_t) override {
    device.lock();
    return true;
  }
  void UnlockDevice() override { device.unlock(); }
  bool IsReady() const override { return true; }
  bool IsReInitPending() const override { return false; }
  void ForceReInit(const std::string&) override {}
  void SetHeadSettingsChanged() override {}
  bool NeedsBackbufferPath() const override { return true; }
  bool DeviceHasBackbufferPath() const override { return true; }
  bool IsMultiheadActive() const override { return true; }
  bool HasGlobalMediaManager() const override { return true; }
  bool IsProjectOpen() const override { return true; }
  double GetScreenAspectRatio() const override { return 8 * 4.0 / 3.0 * 0.8; }
  bool GetExpandView() const override { return false; }
  void FreeTextureDeferred(uint32_t& texture, uint32_t) override { texture = 0; }
  void LogRendererMessage(const std::string&) override {}
  std::recursive_mutex device;
};

void BM_FrameLookupsForEightHeads(benchmark::State& state) {
  // mkdtemp replaces the six X characters in place, so the template must be a writable string.
  std::string templ = (std::filesystem::temp_directory_path() / "orvel-bench-XXXXXX").string();
  const std::filesystem::path root = ::mkdtemp(templ.data());
  // Both folder paths are set before the managers are built, so that these work in the temporary
  // directory.
  WarpPresetsPath = root / "Warp";
  SoftedgeMaskPresetsPath = root / "SoftedgeMask";
  std::filesystem::create_directories(WarpPresetsPath);
  std::filesystem::create_directories(SoftedgeMaskPresetsPath);
  {
    TBenchRenderer renderer;
    TKEL_MultiAdapterPresentationConfiguration_Preset_Manager presets(&renderer);
    TKEL_WarpConfiguration_Manager warps(&renderer, &presets);
    TKEL_SoftedgeMaskConfiguration_Manager masks(&renderer, &presets);
    // The warp and mask managers take the preset manager in their constructors, so the link back
    // can only be made afterwards.
    presets.SetConfigurationManagers(&warps, &masks);
    TKEL_MultiAdapterPresentationConfiguration_Preset p;
    p.Name = "Eight";
    p.Mode = 1;
    p.NumLines = 2;
    p.DrawSoftedgeMasks = true;
    p.AutoOffset_ViewPlanePositionX = p.AutoOffset_ViewPlanePositionY = 0.8f;
    // The head count comes first, because the loop below sets up the heads it finds in the list.
    p.SetHeadCount(8);
    for (auto& h : p.Heads) {
      h.WARP_Enabled = true;
      h.WARP_Name = "Head warp " + std::to_string(h.HeadIndex);
    }
    presets.SelectPreset(&p);
    const std::vector<int32_t> list{1, 3, 5, 7};
    int64_t found = 0;
    // Read after setup, so allocations made while building the managers and the preset are not
    // counted.
    const int64_t before = gAllocations.load();
    for (auto _ : state) {
      renderer.LockDevice(kDeviceLockNoTimeOut);
      for (int32_t head = 0; head < 8; ++head) {
        if (warps.IsWarpEnabled(head)) found += warps.GetFrameWarp(head) != nullptr;
        // Edges are numbered from 1 to 4, which makes 32 mask lookups for the eight heads.
        for (int32_t edge = 1; edge < 5; ++edge) found += masks.GetHeadMask(head, edge) != nullptr;
      }
      // The remainder walks through heads 0 to 7, each asked 125 times. Half of them are in the
      // list, so hits and misses are mixed evenly.
      for (int32_t i = 0; i < 1000; ++i) found += presets.IsHeadInList(i % 8, list);
      renderer.UnlockDevice();
    }
    // Keeps the compiler from dropping the lookups, whose results are otherwise unused.
    benchmark::DoNotOptimize(found);
    // An average over all frames: 8000 allocations in 4000 iterations would show as 2. The lower
    // bound of 1 avoids a division by zero.
    state.counters["allocations_per_frame"] =
        double(gAllocations.load() - before) / double(std::max<int64_t>(1, state.iterations()));
  }
  std::error_code ec;
  // The managers are already destroyed when their folder goes, and the error code overload reports
  // a failed removal without throwing.
  std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_FrameLookupsForEightHeads)->Unit(benchmark::kMicrosecond);

}  // namespace
