// A prepared picture of ORVEL_UPLOAD_BENCH_SIDE pixels square (4096 by default; CI takes
// 1024) opened into tiles and uploaded into a texture again and again, on a thread of its
// own, while the render loop runs at its 30-fps limit on llvmpipe (LP_NUM_THREADS=2), for
// ORVEL_RENDER_BENCH_SECONDS (10 by default). Target: no frame starts more than 5 ms later
// than one frame period after the one before it. Argument 0 runs the loop alone.
// Two further figures tell a late frame's cause: the longest span from the pre- to the
// post-frame callback (the wait for the device lock and the drawing), and the late wakes
// of a plain 1-ms sleeper thread on the same cores (how long any thread there is held up,
// the loop's own work aside).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QImage>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/BenchEnv.h"
#include "bench/OutputBenchFolders.h"
#include "bench/renderer/FrameIntervals.h"
#include "bench/renderer/RendererBenchMain.h"
#include "foundation/Globale_Definitionen.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_D3D_Upload.h"
#include "renderer/KEL_Renderer_Types.h"
#include "renderer/KEL_ReservedResources.h"
#include "tests/support/MesaRendererSupport.h"

namespace {

constexpr uint32_t kWarmUpFrames = 10;

QImage DetailedPicture(int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  for (int y = 0; y < side; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < side; ++x) row[x] = qRgba(x & 255, y & 255, (x ^ y) & 255, 255);
  }
  return image;
}

// The render thread's span from the pre- to the post-frame callback, the longest of the
// frames that began while measuring.
struct TLockAndDraw {
  std::chrono::steady_clock::time_point Start{};
  std::atomic<double> LongestMs{0};
  void Pre(bool measuring) {
    Start = measuring ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  }
  void Post() {
    if (Start.time_since_epoch().count() == 0) return;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
    if (ms > LongestMs.load()) LongestMs = ms;
  }
};

// Sleeps 1 ms at a time until told to stop; counts the wakes more than 5 ms late.
struct TSleeper {
  std::atomic<bool> Stop{false};
  int LateOver5 = 0;
  double LatestMs = 0;
  void Run() {
    while (!Stop.load()) {
      const auto before = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const double late =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count() - 1;
      LatestMs = std::max(LatestMs, late);
      if (late > 5) ++LateOver5;
    }
  }
};

// Opens the picture into tiles, uploads it whole into a texture of its inner size and lets
// the texture go, until told to stop; counts the complete uploads and their time.
struct TUploadLoop {
  TKEL_D3D_Renderer& Renderer;
  TKEL_Bitmap& Picture;
  int32_t Side;
  std::atomic<bool> Stop{false};
  std::atomic<int> Uploads{0}, Failures{0};
  double UploadMs = 0;

  void Run() {
    platform::IRenderDevice* device = Renderer.GetDevice();
    if (!device || !device->MakeCurrent()) {
      ++Failures;
      return;
    }
    while (!Stop.load()) {
      const auto start = std::chrono::steady_clock::now();
      if (!Picture.EnterImageAccess(device->MaxTextureSize())) {
        ++Failures;
        break;
      }
      D3DSURFACE_DESC desc{};
      desc.Format = D3DFMT_A8R8G8B8;
      desc.Type = D3DRTYPE_TEXTURE;
      desc.Pool = D3DPOOL_DEFAULT;
      desc.Width = desc.Height = static_cast<uint32_t>(Side);
      platform::TGLName texture;
      bool ok = Renderer.CreateTextureDeferred(texture, desc, 1, false);
      ok = ok && Renderer.Uploader().UploadBitmapToTexture(TKEL_UploadTarget{texture, Side, Side, desc.Format}, Picture, true, 0, 0,
                                                           -1, 1, 1) != 0;
      Renderer.FreeTextureDeferred(texture);
      Picture.LeaveImageAccess();
      if (!ok) {
        ++Failures;
        break;
      }
      UploadMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      ++Uploads;
    }
    device->ReleaseCurrent();
  }
};

void BM_FrameLatenessWhileUploading(benchmark::State& state) {
  ProgramClosing = false;
  const bool upload = state.range(0) != 0;
  const int seconds = int(EnvInt("ORVEL_RENDER_BENCH_SECONDS", 10));
  const int side = int(EnvInt("ORVEL_UPLOAD_BENCH_SIDE", 4096));
  TOutputBenchFolders folders;
  TScratchTextureCache cache;
  TKEL_Bitmap picture;
  if (upload && !cache.Prepare(DetailedPicture(side), picture)) {
    state.SkipWithError("not prepared");
    return;
  }
  TFixedOutputWindow window(1280, 720);
  TFrameIntervals frames;
  TLockAndDraw lockAndDraw;
  TSleeper sleeper;
  double periodMs = 0;
  for (auto _ : state) {
    TKEL_D3D_Renderer renderer(MesaRendererEnvironment(1280, 720));
    renderer.SetOutputControl(&window);
    renderer.SetBigBackbuffer(false);
    renderer.SetSyncToRasterStatus(false);
    renderer.SetRenderFPSLimitEnabled(true);
    periodMs = renderer.FFramePeriodLimitMS.load();
    frames.Measuring = false;
    renderer.OnPreFrame = [&](void*) {
      frames.Record();
      lockAndDraw.Pre(frames.Measuring.load());
    };
    renderer.OnPostFrame = [&](void*) { lockAndDraw.Post(); };
    if (!renderer.Renderer_Initialize()) {
      state.SkipWithError("no OpenGL device");
      return;
    }
    renderer.FStartupUntil = GetMasterTickMS();  // the limit, not the start-up period
    // The first frames build the programs of the output passes.
    while (renderer.FFrameCount.load() < kWarmUpFrames) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    frames.Measuring = true;
    TUploadLoop uploads{renderer, picture, side};
    std::thread uploader;
    if (upload) uploader = std::thread([&uploads] { uploads.Run(); });
    std::thread sleeperThread([&sleeper] { sleeper.Run(); });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    uploads.Stop = true;
    sleeper.Stop = true;
    if (uploader.joinable()) uploader.join();
    sleeperThread.join();
    // The callbacks stay until the loop ends: changing them would race with its frame.
    frames.Measuring = false;
    if (upload) {
      state.counters["uploads"] = uploads.Uploads.load();
      state.counters["upload_ms"] = uploads.Uploads ? uploads.UploadMs / uploads.Uploads : 0;
      if (uploads.Failures || uploads.Uploads == 0) state.SkipWithError("no upload completed");
    }
    renderer.Renderer_Reset(true, true, true);
  }
  std::lock_guard<std::mutex> guard(frames.Lock);
  double worst = 0;
  int over5 = 0;
  for (double interval : frames.Milliseconds) {
    worst = std::max(worst, interval - periodMs);
    if (interval - periodMs > 5) ++over5;
  }
  state.counters["frames"] = static_cast<double>(frames.Milliseconds.size());
  state.counters["max_late_ms"] = worst;
  state.counters["late_over_5ms"] = over5;
  state.counters["lock_draw_max_ms"] = lockAndDraw.LongestMs.load();
  state.counters["sleeper_late_over_5ms"] = sleeper.LateOver5;
  state.counters["sleeper_max_late_ms"] = sleeper.LatestMs;
}
// Argument: 1 uploads while the loop runs, 0 the loop alone.
BENCHMARK(BM_FrameLatenessWhileUploading)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ::setenv("LP_NUM_THREADS", "2", 0);  // llvmpipe's rasterizer on the two cores of the target
  return RunRendererBenchmarks(argc, argv);
}
