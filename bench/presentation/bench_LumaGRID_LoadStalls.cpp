// The output while objects load and first appear: the 3D manager's render loop on llvmpipe
// (LP_NUM_THREADS=2) at its 30-fps limit, the show time running in real time, and one
// object after the other fading in through its load command: a 1024 x 768 picture, a title
// of glyph meshes, a small clip, a 4096 x 4096 picture, three pictures each through an
// effect file of its own, then a title of a glyph picture; on the demo show's two heads, with
// the project's effects off as a new project has them (effects:0) and on (effects:1).
// The figures: the longest frame interval from the first second on (max_interval_ms), the frames whose
// interval exceeds two frame periods (over_two_periods) and the frame period. Target: no
// interval above two frame periods. ORVEL_STALL_BENCH_SIDE sets the large picture's side;
// ORVEL_STALL_BENCH_LOG prints each late frame with its show time.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/renderer/FrameIntervals.h"
#include "bench/renderer/RendererBenchMain.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "project/SearchPath_Manager.h"
#include "tests/media/MediaClips.h"
#include "tests/support/LumaGRIDMesaOutput.h"
#include "tests/support/ShowTimeUnits.h"
#include "tests/support/TempEnvironment.h"

namespace fs = std::filesystem;

namespace {

constexpr double kFirstAt = 2.0, kEvery = 1.5;  // show seconds of the first object and between them
constexpr int kObjects = 8;
constexpr double kMeasureFrom = 1.0;

QImage Pattern(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) row[x] = qRgba(x & 255, y & 255, (x ^ y) & 255, 255);
  }
  return image;
}

// An effect of one textured pass, tinted by `tint` so that each file is a program of its own.
void WriteEffect(const fs::path& file, double tint) {
  std::ofstream out(file);
  out << "float4x4 matWorldViewProj : WORLDVIEWPROJ;\n"
         "texture tDiffuse;\n"
         "sampler2D sDiffuse = sampler_state { Texture = <tDiffuse>; MinFilter = Linear; MagFilter = Linear; };\n"
         "struct VS_OUTPUT { float4 Position : POSITION; float2 Tex : TEXCOORD0; };\n"
         "VS_OUTPUT VS(float4 pos : POSITION, float2 tex : TEXCOORD0) {\n"
         "  VS_OUTPUT o; o.Position = mul(pos, matWorldViewProj); o.Tex = tex; return o; }\n"
         "float4 PS(float2 tex : TEXCOORD0) : COLOR {\n"
         "  float4 c = tex2D(sDiffuse, tex); return float4(c.rgb * "
      << tint << ", c.a); }\n"
                 "technique Tinted { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }\n";
}

// The demo show's two heads as the program's current preset, read when the output starts.
bool PlaceHeads(TTempEnvironment& env) {
  std::error_code ec;
  const fs::path folder = env.Dir("prog") / "Presets" / "Multihead";
  fs::create_directories(folder, ec);
  return fs::copy_file(fs::path(ORVEL_DEMO_DIR) / "Demo two heads.MOX_MultiHeadPreset",
                       folder / "Current.MOX_MultiHeadPreset", fs::copy_options::overwrite_existing, ec);
}

struct TStallBench {
  TTempEnvironment env;
  bool heads = PlaceHeads(env);
  // The program's output: two heads side by side.
  TLumaGRIDMesaOutput output{1280, 480, nullptr, false};
  TLumaGRIDManager* manager = output.manager.get();
  std::vector<TLumaGRIDObjectLoadObjectCommand*> loads;

  TStallBench() {
    output.StartPlayers();
    // Effect files are found through the search paths.
    SearchPathManager = std::make_unique<TSearchPathManager>(env.Dir("config"), env.Dir("prog"));
  }
  ~TStallBench() { SearchPathManager.reset(); }

  template <class C>
  C* Command(int32_t address, double start, double seconds) {
    auto* c = NewCommand<C>(output.store.get());
    c->SetAddress(address);
    c->SetStartTime(Sec(start));
    c->SetDuration(Sec(seconds));
    c->GetCommandList();
    return c;
  }

  // Object `address` fading in to full colour and opacity over a second from `start`, as a
  // show's objects come in, and on for the rest of the run.
  TLumaGRIDObjectLoadObjectCommand* Object(int32_t address, double start, std::array<float, 3> colour = {1, 1, 1}) {
    auto* rgb = Command<TLumaGRIDObjectFadeColorRGBCommand>(address, start, 1.0);
    for (int32_t i = 0; i < 3; ++i) rgb->SetValue(i, colour[size_t(i)]);
    Command<TLumaGRIDObjectFadeColorACommand>(address, start, 1.0)->SetValue(0, 1.0f);
    manager->GetObjectDevice(address)->SetEnabled(true);
    return Command<TLumaGRIDObjectLoadObjectCommand>(address, start, 60);
  }

  bool MakeShow(int largeSide) {
    const fs::path root = env.Root();
    if (!Pattern(256, 192).save(QString::fromStdString((root / "small.png").string()), "PNG") ||
        !Pattern(1024, 768).save(QString::fromStdString((root / "picture.png").string()), "PNG") ||
        !Pattern(largeSide, largeSide).save(QString::fromStdString((root / "large.png").string()), "PNG"))
      return false;
    TClipContent clip;
    clip.audio = false;
    clip.frames = 100;
    MakeClip(root / "small.avi", clip);
    // In a show's order: a picture, its title, a clip, a large picture, pictures through
    // effects of their own, a second title. A title's first draw is a program of its own
    // for the driver.
    double at = kFirstAt;
    int32_t address = 0;
    const auto title = [&](int32_t fontType) {
      auto* load = Object(address++, at, {1.0f, 0.85f, 0.2f});
      load->SetLayoutType(2);
      load->SetSurfaceFontName("DejaVu Sans");
      load->SetSurfaceFontHeight(48);
      load->SetSurfaceFontType(fontType);
      load->SetSurfaceFontText("Second act");
      loads.push_back(load);
      at += kEvery;
    };
    // The first picture of a show's size, in tiles of 1024 as a show's picture.
    loads.push_back(Object(address++, at));
    loads.back()->SetImageFileName(0, (root / "picture.png").string());
    loads.back()->SetTextureSize(0, 10);
    at += kEvery;
    title(1);  // of glyph meshes
    auto* video = Object(address++, at);
    at += kEvery;
    loads.push_back(video);
    video->MediaData()->SetSourceName((root / "small.avi").string());
    video->SetStreamVideo(true);
    video->CommitMediaPositions();
    loads.push_back(Object(address++, at));
    loads.back()->SetImageFileName(0, (root / "large.png").string());
    at += kEvery;
    for (int32_t e = 0; e < 3; ++e) {
      const fs::path effect = root / ("tint" + std::to_string(e) + ".fx");
      WriteEffect(effect, 0.5 + 0.2 * e);
      auto* load = Object(address++, at);
      at += kEvery;
      load->SetImageFileName(0, (root / "small.png").string());
      load->SetShaderRendering(true);
      load->SetShaderFile(effect.string());
      load->SetShaderTechniqueToUse("Tinted");
      loads.push_back(load);
    }
    title(0);  // of a glyph picture
    for (TLumaGRIDObjectLoadObjectCommand* load : loads) load->UpdateImageFiles(false, false);
    return true;
  }
};

void LoadStalls(benchmark::State& state) {
  const char* sideText = std::getenv("ORVEL_STALL_BENCH_SIDE");
  const int side = sideText ? std::max(16, std::atoi(sideText)) : 4096;
  std::string version;
  if (!platform::ProbeOpenGL33Core(version)) {
    state.SkipWithError("no OpenGL 3.3 core context");
    return;
  }
  for (auto _ : state) {
    auto bench = std::make_unique<TStallBench>();
    if (!bench->MakeShow(side)) {
      state.SkipWithError("the show's files could not be made");
      return;
    }
    TLumaGRIDManager& manager = *bench->manager;
    TKEL_D3D_Renderer& r = manager.Renderer();
    manager.UpdateUsedObjectDevices();
    r.SetSyncToRasterStatus(false);
    r.SetRenderFPSLimitEnabled(true);
    const double periodMs = r.FFramePeriodLimitMS.load();
    TFrameIntervals frames;
    frames.Measuring = false;
    auto prepare = r.OnPreFrame;
    const bool log = std::getenv("ORVEL_STALL_BENCH_LOG") != nullptr;
    size_t logged = 0;
    r.OnPreFrame = [&frames, prepare, &r, log, &logged, periodMs](void* sender) {
      frames.Record();
      if (log) {
        std::lock_guard<std::mutex> guard(frames.Lock);
        if (logged == 0 && !frames.Milliseconds.empty()) std::fprintf(stderr, "render thread %d\n", int(::gettid()));
        if (frames.Milliseconds.size() > logged && frames.Milliseconds.back() > 2 * periodMs)
          // The thread and the monotonic clock's time, to find the frame in a scheduler trace.
          std::fprintf(stderr, "late frame: %.1f ms at show %lld ms, ended at monotonic %.6f s on thread %d\n",
                       frames.Milliseconds.back(), static_cast<long long>(r.FShowTimeMS.load()),
                       std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
                       int(::gettid()));
        logged = frames.Milliseconds.size();
      }
      if (prepare) prepare(sender);
    };
    ProgramClosing = false;
    manager.SetShowTime(0);
    // The project's 3D settings as a new project has them (effects off), or with effects
    // on; the screen on with them.
    const bool effects = state.range(0) != 0;
    TLumaGRIDManagerSettings settings;
    manager.GetSettings(settings);
    settings.GlobalDeviceSettings["UseShaders"] = effects ? "1" : "0";
    settings.Flags |= 1;
    manager.SetSettings(settings);
    manager.SetUseMultihead(bench->heads);
    manager.SetScreenEnabled(true);
    r.FLoadingDelayUntil = 0;
    r.FStartupUntil = GetMasterTickMS();
    const auto start = std::chrono::steady_clock::now();
    const double end = kFirstAt + kEvery * kObjects + 1.0;
    for (double t = 0; t < end;) {
      t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // The first second builds the output's own programs; the objects come after it.
      frames.Measuring = t >= kMeasureFrom;
      manager.SetShowTime(Sec(t));
      // The engine's pass, as its thread makes one each millisecond: it wakes the loop's
      // wait for its next frame.
      bench->output.engine->RunPass(GetMasterTickMS());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    frames.Measuring = false;
    int loaded = 0;
    for (int32_t a = 0; a < kObjects; ++a) loaded += manager.GetObjectDevice(a)->Image().Loaded.load() ? 1 : 0;
    state.counters["objects_loaded"] = loaded;
    r.SetRenderLoopActive(false);
    r.OnPreFrame = prepare;
    std::lock_guard<std::mutex> guard(frames.Lock);
    double worst = 0;
    int over = 0;
    for (double interval : frames.Milliseconds) {
      worst = std::max(worst, interval);
      if (interval > 2 * periodMs) ++over;
    }
    state.counters["frames"] = double(frames.Milliseconds.size());
    state.counters["period_ms"] = periodMs;
    state.counters["max_interval_ms"] = worst;
    state.counters["over_two_periods"] = over;
  }
}
BENCHMARK(LoadStalls)->ArgName("effects")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ::setenv("LP_NUM_THREADS", "2", 0);  // llvmpipe's rasterizer on the two cores of the target
  return RunRendererBenchmarks(argc, argv);
}
