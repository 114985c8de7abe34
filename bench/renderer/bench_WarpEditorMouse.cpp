// One drag step of the warp editor's mouse on a 40 x 40 mesh at 800 x 700, with the rebuild
// of the outline and the mesh that the next paint makes, all under the device lock (target:
// under 15 ms); and one drag step of a mask with its handles (target: under 5 ms). The
// *Drawn cases add the paint on the renderer's device (llvmpipe, LP_NUM_THREADS=2): the
// panel's scene, the GL view and its read-back, the whole time the device lock is held.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/OutputBenchFolders.h"
#include "bench/renderer/RendererBenchMain.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration_Manager.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"
#include "renderer/KEL_ExtraWindowedSwapChain.h"
#include "renderer/KEL_WarpEditorMouse.h"
#include "renderer/KEL_WarpEditorOverlay.h"
#include "tests/support/MesaRendererSupport.h"

namespace {

constexpr int32_t kW = 800, kH = 700;

TKEL_EditorMouseInput At(int32_t message, int32_t x, int32_t y, bool left) {
  TKEL_EditorMouseInput in;
  in.Message = message;
  in.X = x;
  in.Y = y;
  in.ClientWidth = kW;
  in.ClientHeight = kH;
  in.LeftHeld = left;
  return in;
}

// The renderer's device with its render loop stopped, and an editor panel of 800 x 700.
struct TDrawnView {
  TFixedOutputWindow output{64, 48}, panel{kW, kH};
  TKEL_D3D_Renderer renderer{MesaRendererEnvironment(64, 48)};
  std::unique_ptr<TKEL_ExtraWindowedSwapChain> chain;
  TKEL_WarpEditorOverlay overlay;
  bool Ready() {
    renderer.SetOutputControl(&output);
    if (!renderer.Renderer_Initialize()) return false;
    renderer.SetRenderLoopActive(false);
    renderer.WaitForRenderLoopIdle(2000);
    chain = std::make_unique<TKEL_ExtraWindowedSwapChain>(renderer, panel);
    return true;
  }
  ~TDrawnView() {
    platform::IRenderDevice* device = nullptr;
    if (chain && chain->BeginScene(device, false)) {
      overlay.Free();
      chain->EndSceneAndPresent();
    }
    chain.reset();
    renderer.Renderer_Reset(true, true, false);
  }
};

void BM_WarpDragStep(benchmark::State& state) {
  const bool drawn = state.range(0) != 0;
  TOutputBenchFolders folders;
  std::unique_ptr<TDrawnView> gl;
  if (drawn && !(gl = std::make_unique<TDrawnView>())->Ready()) {
    state.SkipWithError("no device");
    return;
  }
  TKEL_WarpConfiguration_Manager warps;
  TKEL_WarpConfiguration* w = warps.GetWarpConfiguration("bench");
  for (int i = 0; i < 4; ++i) w->AddInnerPoint(-0.3f + 0.2f * static_cast<float>(i), 0.1f);
  w->UpdateControlVectors();
  TKEL_EditorView view;
  view.Viewport = {0, 0, kW, kH};
  ComputeWarpEditorTransforms(*w, view.Transforms);
  float fx = 0, fy = 0;
  ProjectWarpPoint(view.Transforms, w->GetTopLeft().Position, view.Viewport, fx, fy);
  const int32_t x = static_cast<int32_t>(fx), y = static_cast<int32_t>(fy);
  WarpEditorMouseStep(*w, &view, At(emMove, x, y, false));
  WarpEditorMouseStep(*w, &view, At(emLeftDown, x, y, true));
  std::vector<TKEL_WarpVertex> vertices;
  std::vector<uint32_t> indices;
  int32_t d = 0;
  platform::IRenderDevice* device = nullptr;
  for (auto _ : state) {
    d = (d + 1) % 20;
    if (gl && !gl->chain->BeginScene(device, true)) {
      state.SkipWithError("no scene");
      break;
    }
    WarpEditorMouseStep(*w, &view, At(emMove, x + d, y + d, true));
    if (gl) {
      gl->overlay.Draw(*w, view.Viewport);
      gl->chain->EndSceneAndPresent();
    } else {
      w->BuildMesh(vertices, indices, true, {});
      benchmark::DoNotOptimize(vertices.data());
    }
  }
}
BENCHMARK(BM_WarpDragStep)->ArgName("Drawn")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MaskDragStep(benchmark::State& state) {
  const bool drawn = state.range(0) != 0;
  TOutputBenchFolders folders;
  std::unique_ptr<TDrawnView> gl;
  if (drawn && !(gl = std::make_unique<TDrawnView>())->Ready()) {
    state.SkipWithError("no device");
    return;
  }
  TKEL_SoftedgeMaskConfiguration_Manager masks;
  TKEL_SoftedgeMaskConfiguration* m = masks.GetMaskConfiguration("bench");
  TKEL_EditorView view = ComputeMaskEditorView(*m, {0, 0, kW, kH});
  m->PrepareTangents();
  float fx = 0, fy = 0;
  ProjectWarpPoint(view.Transforms, m->GetLastPoint().Position, view.Viewport, fx, fy);
  const int32_t x = static_cast<int32_t>(fx), y = static_cast<int32_t>(fy);
  MaskEditorMouseStep(*m, &view, At(emMove, x, y, false));
  MaskEditorMouseStep(*m, &view, At(emLeftDown, x, y, true));
  int32_t d = 0;
  platform::IRenderDevice* device = nullptr;
  for (auto _ : state) {
    d = (d + 1) % 20;
    if (gl && !gl->chain->BeginScene(device, true)) {
      state.SkipWithError("no scene");
      break;
    }
    MaskEditorMouseStep(*m, &view, At(emMove, x, y + d, true));
    if (gl) {
      gl->overlay.DrawMask(*m, view.Viewport);
      gl->chain->EndSceneAndPresent();
    } else {
      // The paint's curve: 1001 samples.
      for (int i = 0; i <= 1000; ++i) benchmark::DoNotOptimize(m->EvaluateCurve(i / 1000.0));
    }
  }
}
BENCHMARK(BM_MaskDragStep)->ArgName("Drawn")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunRendererBenchmarks(argc, argv); }
