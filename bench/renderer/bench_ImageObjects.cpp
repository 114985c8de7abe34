// One 1920 x 1080 frame of 100 picture objects, each a 1000 x 600 picture in 4 x 3 tiles
// covering a hundredth of the frame, drawn through the built-in effect with four lights and
// linear fog on llvmpipe (LP_NUM_THREADS=2; target: under 50 ms a frame). With the
// rasterizer discarding, the figure is the renderer's own work and the vertex stage
// (target: under 5 ms).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>

#include <QImage>
#include <map>
#include <memory>
#include <vector>

#include "bench/OutputBenchFolders.h"
#include "bench/renderer/RendererBenchMain.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "renderer/KEL_D3D_Image.h"
#include "renderer/KEL_D3D_Image_DrawStates.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "tests/support/MesaRendererSupport.h"

namespace {

constexpr int32_t kObjectsAcross = 10;
constexpr int32_t kLightCount = 4;
constexpr int32_t kFogAddress = 10;
constexpr int kPictureWidth = 1000, kPictureHeight = 600;

// Four lights of every kind at addresses 0..3 and a linear fog.
struct TSceneDevices : IKEL_ImageDrawDevices {
  std::map<int32_t, TKEL_LightDeviceStatus> Lights;
  TKEL_FogDeviceStatus Fog;
  TSceneDevices() {
    const uint8_t types[kLightCount] = {0, 1, 2, 0};
    for (int32_t i = 0; i < kLightCount; ++i) {
      TKEL_LightDeviceStatus& l = Lights[i];
      l.LightType = types[i];
      l.LightPosition = {i * 0.5f - 0.75f, 0.5f, -1};
      l.Angles = {10.0f * i, -20, 0};
    }
    Fog.Start = -1;
    Fog.End = 2;
    Fog.Color = {0.2f, 0.2f, 0.3f, 1};
  }
  TKEL_LightDeviceStatus* GetLightDevice(int32_t a) override { return Lights.count(a) ? &Lights[a] : nullptr; }
  TKEL_FogDeviceStatus* GetFogDevice(int32_t a) override { return a == kFogAddress ? &Fog : nullptr; }
  const TMatrix4* GetObjectWorld(int32_t) override { return nullptr; }
  TKEL_Camera* GetSceneCamera(int32_t) override { return nullptr; }
};

// The objects in a 10 x 10 raster over the head, which without a scene camera spans -1..1.
struct TImageObjects {
  std::vector<TLumaGRID_ObjectGeometryStatus> Geometry;
  std::vector<TLumaGRID_ObjectDrawStatus> Status;
  std::vector<std::unique_ptr<TKEL_Object_Drawer>> Drawers;

  bool Load(TKEL_D3D_Renderer& r, TKEL_Bitmap& picture, int32_t n) {
    Geometry.resize(n);
    Status.resize(n);
    for (int32_t i = 0; i < n; ++i) {
      TLumaGRID_ObjectGeometryStatus& g = Geometry[static_cast<size_t>(i)];
      const float cell = 2.0f / kObjectsAcross;
      g.Position = {-1 + cell * (i % kObjectsAcross + 0.5f), -1 + cell * (i / kObjectsAcross + 0.5f), 0.5f};
      g.Scale = {cell * kPictureHeight / kPictureWidth, cell, 1};
      TLumaGRID_ObjectDrawStatus& s = Status[static_cast<size_t>(i)];
      s.LightCount = kLightCount;
      s.LightAddresses = {0, 1, 2, 3, -1, -1, -1, -1};
      s.FogDeviceAddress = kFogAddress;
      s.UsedFogDevice = kFogAddress;
      auto d = std::make_unique<TKEL_Object_Drawer>(&r, &g, i);
      d->DrawStatus = &s;
      d->Active = true;
      d->ComputeWorldMatrix(true);
      TKEL_D3D_ImageValues v;
      v.StageBitmap[0] = &picture;
      v.StageFormat[0] = D3DFMT_A8R8G8B8;
      v.ImageWorldAspectRatio = static_cast<float>(kPictureWidth) / kPictureHeight;
      d->Image().SetWantedValues(v);
      if (!d->Image().LoadObject() || d->Image().Content.TileCount != 12) return false;
      Drawers.push_back(std::move(d));
    }
    return true;
  }
};

void RunImageFrames(benchmark::State& state, bool discard) {
  const auto count = static_cast<int32_t>(state.range(0));
  TOutputBenchFolders folders;
  TScratchTextureCache cache;
  QImage image(kPictureWidth, kPictureHeight, QImage::Format_ARGB32);
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x) image.setPixel(x, y, qRgb(x / 4, y / 3, (x ^ y) & 0xFF));
  TKEL_Bitmap picture;
  const bool prepared = cache.Prepare(image, picture);
  TFixedOutputWindow window(1920, 1080);
  auto r = std::make_unique<TKEL_D3D_Renderer>(MesaRendererEnvironment(1920, 1080));
  r->SetOutputControl(&window);
  r->SetAspectRatioScreen(16.0 / 9.0);
  r->SetAspectRatioProject(16.0 / 9.0);
  if (!prepared || !r->Renderer_Initialize()) {
    state.SkipWithError("no picture or no EGL device");
    return;
  }
  r->FLoadingDelayUntil = -1;  // loaded here, not by the loader thread
  TSceneDevices devices;
  r->ImageDrawDevices = &devices;
  {
    TImageObjects objects;
    if (!objects.Load(*r, picture, count)) {
      state.SkipWithError("an object did not load into 4 x 3 tiles");
    } else {
      r->SetRenderLoopActive(false);
      r->WaitForRenderLoopIdle(2000);
      r->OnDrawObjects = [&objects](void*) {
        for (auto& d : objects.Drawers) d->DrawFrame();
      };
      auto frame = [&r, discard] {
        r->LockDevice(kRendererInfinite);
        if (discard) glEnable(GL_RASTERIZER_DISCARD);
        r->RenderFrame();
        glFinish();
        if (discard) glDisable(GL_RASTERIZER_DISCARD);
        r->UnlockDevice();
      };
      // The first frames build the effect's programs and the objects' draw states.
      for (int i = 0; i < 3; ++i) frame();
      for (auto _ : state) frame();
      const auto& stats = r->ImageDrawEnvironment().Statistics;
      state.counters["textures"] = static_cast<double>(stats.Textures);
      r->OnDrawObjects = nullptr;
    }
  }
  r->ImageDrawDevices = nullptr;
  r->Renderer_Reset(true, true, true);
}

void BM_ImageObjectsLlvmpipe(benchmark::State& state) { RunImageFrames(state, false); }
// Argument: the objects drawn (0: the frame alone).
BENCHMARK(BM_ImageObjectsLlvmpipe)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_ImageObjectsRasterizerDiscard(benchmark::State& state) { RunImageFrames(state, true); }
BENCHMARK(BM_ImageObjectsRasterizerDiscard)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("LP_NUM_THREADS", "2", 0);  // llvmpipe's rasterizer on the two cores of the target
  return RunRendererBenchmarks(argc, argv);
}
