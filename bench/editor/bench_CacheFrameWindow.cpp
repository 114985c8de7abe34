// The cache-file manager frame on the offscreen platform: showing a cache of 10,000 entries
// (target: under 0.5 s), the list filled in one reset and drawn once.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeView>
#include <memory>
#include <string>

#include "editor/Frame_CacheFile_Manager.h"
#include "foundation/CachedFile_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "tests/support/TempEnvironment.h"

namespace {

void EnsureCacheApplication() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "bench_CacheFrameWindow";
  static char* argv[] = {name, nullptr};
  // Never freed: at exit the application would go after the window system's statics.
  new QApplication(argc, argv);
}

void BM_ShowTenThousandEntries(benchmark::State& state) {
  EnsureCacheApplication();
  TTempEnvironment env;
  InitGlobaleDefinitionen();
  SetLogLineSink([](const std::string&, bool) {});
  WriteGlobalString("TextureCache", "Cache_Location", (env.Root() / "cache" / "").string());
  auto cache = std::make_unique<TCachedFileAccessManager>("TextureCache", "MOX_CI_");
  cache->LoadIndex();
  for (int i = 0; i < 10000; ++i)
    cache->AddEntry("/media/pictures/" + std::to_string(i) + ".jpg")->SetCachedFileName("MOX_CI_" + std::to_string(i));
  TFrame_CacheFileManager frame;
  frame.resize(800, 500);
  frame.show();
  for (auto _ : state) {
    frame.ShowCache(cache.get(), true);
    frame.VirtualStringTree_CachedFiles->viewport()->repaint();
    benchmark::DoNotOptimize(frame.Model->rowCount());
  }
  frame.ShowCache(nullptr, true);
  cache.reset();
  FinalizeGlobaleDefinitionen();
}
BENCHMARK(BM_ShowTenThousandEntries)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
