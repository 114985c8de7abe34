// One frame of the heads: 3 heads of 1920 x 1080 through head textures, with soft-edge
// strips and the info overlay, against one head. On the fake device the figure is the
// renderer's own work (target: under 1 ms a frame); on llvmpipe (LP_NUM_THREADS=2) three
// heads should cost at most 3.5 times one. Two heads warped and blended through their
// meshes should cost at most 30 % more than the same two unwarped.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>

#include "bench/OutputBenchFolders.h"
#include "bench/renderer/RendererBenchMain.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "tests/support/FakeRenderDevice.h"
#include "tests/support/MesaRendererSupport.h"

namespace {

std::unique_ptr<TKEL_D3D_Renderer> MakeHeads(bool mesa, int32_t heads, TFixedOutputWindow& window, bool selected = false,
                                              bool warped = false) {
  TRendererEnvironment env;
  if (mesa) {
    env.CreateDevice = [] { return platform::CreateEGLRenderDevice(); };
  } else {
    auto state = std::make_shared<TFakeRenderDevice::TState>();
    env.CreateDevice = [state] { return std::make_unique<TFakeRenderDevice>(state); };
  }
  env.EnumerateAdapters = [] {
    TKEL_DirectX_AdapterDescription a;
    a.DeviceName = "Bench display";
    a.CurrentMode = {1920, 1080, 60, D3DFMT_X8R8G8B8};
    return std::vector<TKEL_DirectX_AdapterDescription>{a};
  };
  auto r = std::make_unique<TKEL_D3D_Renderer>(std::move(env));
  r->SetOutputControl(&window);
  auto& preset = r->FPresetManager.CurrentPreset();
  preset.Heads.resize(static_cast<size_t>(heads));
  preset.NumLines = 1;
  preset.Aspectratio_Head = 16.0 / 9.0;
  preset.Aspectratio_Screen = 16.0 / 9.0 * heads;
  preset.DrawSoftedgeMasks = heads > 1;
  preset.SoftedgeOverlappingX = 0.1f;
  for (int32_t i = 0; i < heads; ++i) {
    preset.Heads[static_cast<size_t>(i)].SoftedgeActive[seLeft] = i > 0;
    preset.Heads[static_cast<size_t>(i)].SoftedgeActive[seRight] = i + 1 < heads;
    preset.Heads[static_cast<size_t>(i)].WARP_Enabled = warped;
    preset.Heads[static_cast<size_t>(i)].WARP_Name = "bench";
  }
  r->FD3DMultihead = true;
  r->FWindowedMultihead = true;
  r->FBackbufferTextureEnabled = true;
  r->FBigBackbuffer = false;
  r->InfoOverlayEnabled = true;
  if (selected) {
    // Selected as the preset editor does: the warps are looked up for the effective preset.
    TKEL_MultiAdapterPresentationConfiguration_Preset copy(&r->FPresetManager);
    copy.Assign(&preset, true, false);
    r->FPresetManager.SelectPreset(&copy);
  }
  if (!r->Renderer_Initialize()) return nullptr;
  r->SetRenderLoopActive(false);
  r->WaitForRenderLoopIdle(2000);
  return r;
}

void RunFrames(benchmark::State& state, bool mesa, int32_t heads, bool selected = false, bool warped = false) {
  // The warp files of the run go to a folder of its own.
  TOutputBenchFolders folders;
  TFixedOutputWindow window(1920 * heads, 1080);
  auto r = MakeHeads(mesa, heads, window, selected, warped);
  if (!r) {
    state.SkipWithError("no device");
    return;
  }
  if (warped && !r->FWarpManager.GetFrameWarp(0)) {
    state.SkipWithError("the heads are not warped");
    return;
  }
  for (auto _ : state) {
    r->LockDevice(kRendererInfinite);
    r->RenderFrame();
    if (mesa) glFinish();
    r->UnlockDevice();
  }
  r->Renderer_Reset(true, true, true);
  r.reset();
}

void BM_HeadsFakeDevice(benchmark::State& state) { RunFrames(state, false, static_cast<int32_t>(state.range(0))); }
BENCHMARK(BM_HeadsFakeDevice)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_HeadsLlvmpipe(benchmark::State& state) { RunFrames(state, true, static_cast<int32_t>(state.range(0))); }
BENCHMARK(BM_HeadsLlvmpipe)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// Argument 1: both heads warped (a 40 x 40 mesh each, the soft edges as its stages).
void BM_TwoHeadsWarpLlvmpipe(benchmark::State& state) { RunFrames(state, true, 2, true, state.range(0) != 0); }
BENCHMARK(BM_TwoHeadsWarpLlvmpipe)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunRendererBenchmarks(argc, argv); }
