// Picture preparation of a 4096 x 4096 PNG: to A8R8G8B8 with its mips, to DXT5, and the
// opening of the prepared file into tiles, as a render object's load does it.
#include <benchmark/benchmark.h>

#include <QImage>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/CachedFile_Manager.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "renderer/KEL_Renderer_Types.h"
#include "tests/support/TempEnvironment.h"

namespace {

// A texture cache in a folder of its own and one picture with detail everywhere.
struct TBenchPictures {
  TBenchPictures() {
    InitGlobaleDefinitionen();
    SetLogLineSink([](const std::string&, bool) {});
    const std::filesystem::path folder = env.Root() / "cache";
    WriteGlobalString("TextureCache", "Cache_Location", (folder / "").string());
    cache = std::make_unique<TCachedFileAccessManager>("TextureCache", "MOX_CI_");
    cache->LoadIndex();
    GlobalTextureCache = cache.get();
    QImage image(4096, 4096, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) row[x] = qRgba(x & 255, y & 255, (x ^ y) & 255, 255);
    }
    picture = (env.Root() / "picture.png").string();
    image.save(QString::fromStdString(picture), "PNG");
  }
  TKEL_BitmapProperties Properties(uint32_t format) const {
    TKEL_BitmapProperties p;
    p.ImageFileName = picture;
    p.TextureFormat = format;
    return p;
  }
  TTempEnvironment env;
  std::unique_ptr<TCachedFileAccessManager> cache;
  std::string picture;
};

TBenchPictures& Pictures() {
  static TBenchPictures pictures;
  return pictures;
}

void Prepare(benchmark::State& state, uint32_t format) {
  const TKEL_BitmapProperties p = Pictures().Properties(format);
  TKEL_Bitmap bitmap;
  for (auto _ : state) {
    bitmap.MarkForReload();  // never the cache file of the last round
    bitmap.PrepareImage(p);
  }
  if (!bitmap.IsPrepared()) state.SkipWithError("not prepared");
}

void BM_PrepareA8R8G8B8WithMips(benchmark::State& state) { Prepare(state, D3DFMT_A8R8G8B8); }
void BM_PrepareDXT5WithMips(benchmark::State& state) { Prepare(state, D3DFMT_DXT5); }

void BM_OpenFromTheCacheIntoTiles(benchmark::State& state) {
  TKEL_Bitmap bitmap;
  bitmap.PrepareImage(Pictures().Properties(D3DFMT_A8R8G8B8));
  for (auto _ : state) {
    if (!bitmap.EnterImageAccess(4096)) state.SkipWithError("no access");
    bitmap.LeaveImageAccess();
  }
}

BENCHMARK(BM_PrepareA8R8G8B8WithMips)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PrepareDXT5WithMips)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenFromTheCacheIntoTiles)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
