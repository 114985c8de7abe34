// Warps and ramps: a mesh rebuild (surface, soft-edge coordinates) at 40 x 40 (target: under
// 1 ms) and 200 x 200, the same with its upload on llvmpipe, and a ramp build with its
// upload (target: under 1 ms).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "bench/OutputBenchFolders.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration_Manager.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"
#include "platform/RenderDevice.h"
#include "renderer/KEL_WarpMeshes.h"

namespace {

// A bent warp: a line point on each edge, an inner point, progressive blend.
void Bend(TKEL_WarpConfiguration& w, int32_t grid) {
  w.SetGridResolutionX(grid);
  w.SetGridResolutionY(grid);
  w.SetMeshtype(2);
  const TKEL_Vector3f at[4] = {{0, 0.55f, 0}, {0.55f, 0, 0}, {0, -0.55f, 0}, {-0.55f, 0, 0}};
  // The line points take indices 0 to 3 in step with the anchors, so at[c] must stay in the order
  // of the edges that follow them. The reference p is used within one pass only, as the next
  // InsertAfter changes the same list.
  for (uint8_t c = 0; c < 4; ++c) {
    TKEL_WarpPoint& p = w.Points().InsertAfter(w.Points().Anchor(c), kWarpLinePointType);
    p.SourceFactor = 0.5f;
    p.Position = at[c];
    p.CVPrev = p.CVNext = w.Points().Anchor(c).CVNext;
  }
  TKEL_WarpPoint& q = w.Points().AppendInner(kWarpInnerPointType);
  q.CalcType = 1;
  // The inner point's target differs from its source by 0.05 on two axes, so it really bends the
  // surface instead of lying where it would be anyway.
  q.SourcePosition = {0.5f, 0.5f, 0};
  q.Position = {0.55f, 0.45f, 0};
  q.LeftAncor = q.TopAncor = 0.2f;
  q.RightAncor = q.BottomAncor = 0.8f;
}

// The sizes are 2 larger each way than the 1920 x 1080 given to BuildMesh. Both ramps are 192
// wide, a tenth of 1920: 0 to 192 and 1728 to 1920.
TKEL_SoftedgeCoordInputs TwoEdges() {
  TKEL_SoftedgeCoordInputs in;
  in.Width = in.HeadWidth = 1922;
  in.Height = in.HeadHeight = 1082;
  in.Edges[1] = {true, 0, 192, 0, 1, nullptr};
  in.Edges[2] = {true, 1728, 1920, 0, 1, nullptr};
  return in;
}

void BM_WarpMeshRebuild(benchmark::State& state) {
  TOutputBenchFolders folders;
  TKEL_WarpConfiguration_Manager warps;
  TKEL_WarpConfiguration& w = *warps.GetWarpConfiguration("bench");
  Bend(w, static_cast<int32_t>(state.range(0)));
  const TKEL_SoftedgeCoordInputs edges = TwoEdges();
  // Both vectors live outside the loop, so capacity gained in the first pass can be used again by
  // the later ones.
  std::vector<TKEL_WarpVertex> vertices;
  std::vector<uint32_t> indices;
  for (auto _ : state) {
    w.UpdateControlVectors({1, 1920, 1080});
    w.BuildMesh(vertices, indices, false, {1, 1920, 1080});
    // Comes after BuildMesh because it works on the vertices that call has just written.
    w.FillSoftedgeTexCoords(vertices, edges);
    benchmark::DoNotOptimize(vertices.data());
  }
}
BENCHMARK(BM_WarpMeshRebuild)->Arg(40)->Arg(200)->Unit(benchmark::kMicrosecond);

// Holds the device for one benchmark run. ok turns true only when Create succeeded and the context
// was made current, so it has to be tested before the first GL call.
struct TBenchDevice {
  TBenchDevice() {
    device = platform::CreateEGLRenderDevice();
    platform::TDeviceParams params;
    params.BackBufferWidth = params.BackBufferHeight = 64;
    ok = device->Create(params, 1) == platform::TDeviceResult::Ok && device->MakeCurrent();
  }
  ~TBenchDevice() { device->Release(); }
  std::unique_ptr<platform::IRenderDevice> device;
  bool ok = false;
};

void BM_WarpMeshRebuildWithUpload(benchmark::State& state) {
  TOutputBenchFolders folders;
  TBenchDevice gl;
  if (!gl.ok) {
    state.SkipWithError("no EGL device");
    return;
  }
  TKEL_WarpConfiguration_Manager warps;
  TKEL_WarpConfiguration& w = *warps.GetWarpConfiguration("bench");
  Bend(w, static_cast<int32_t>(state.range(0)));
  const TKEL_SoftedgeCoordInputs edges = TwoEdges();
  TKEL_WarpMeshes meshes;
  for (auto _ : state) {
    // Prepare gets the same configuration in each pass; it is invalidated first so that the pass
    // times a rebuild and not the reuse of a finished mesh.
    w.Invalidate(true);
    benchmark::DoNotOptimize(meshes.Prepare(w, 0, false, 1, {1, 1920, 1080}, &edges));
    // GL may only queue the upload; waiting here puts its real cost inside the measured time.
    glFinish();
  }
  // Frees the meshes while the context still exists, since gl is destroyed later, at the end of
  // the function.
  meshes.FreeAll(true);
}
BENCHMARK(BM_WarpMeshRebuildWithUpload)->Arg(40)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_RampBuildWithUpload(benchmark::State& state) {
  TOutputBenchFolders folders;
  TBenchDevice gl;
  if (!gl.ok) {
    state.SkipWithError("no EGL device");
    return;
  }
  TKEL_SoftedgeMaskConfiguration_Manager masks;
  TKEL_SoftedgeMaskConfiguration& m = *masks.GetMaskConfiguration("bench");
  std::vector<uint8_t> rgba(static_cast<size_t>(kMaskRampRows) * kMaskRampWidth * 4);
  for (auto _ : state) {
    uint8_t rows[kMaskRampRows];
    m.BuildRamp(rows);
    // The division turns a byte index into a row index, so all four channels across a row get that
    // row's value. With a width of 2, bytes 0 to 7 would take rows[0] and bytes 8 to 15 rows[1].
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = rows[i / (kMaskRampWidth * 4)];
    platform::TGLName name = gl.device->CreateTexture(kMaskRampWidth, kMaskRampRows, rgba.data());
    glFinish();
    gl.device->DeleteTexture(name);
  }
}
BENCHMARK(BM_RampBuildWithUpload)->Unit(benchmark::kMicrosecond);

}  // namespace
