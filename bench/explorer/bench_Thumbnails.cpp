// Thumbnails of real photos: made from the source (decode, fit, JPEG cache file), taken
// from the cache file after a start, drawn into a cell; and the longest drawing on the
// user-interface side while the thumbnail side decodes large pictures.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "explorer/CachedFileInfosWithThumbs_Manager.h"
#include "explorer/KELThumbThread.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "tests/support/TempEnvironment.h"

namespace {

// Format_RGB32 holds four bytes a pixel, which is what lets a scan line be written as an array of
// QRgb.
std::string WritePhoto(const std::filesystem::path& file, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    // The masks wrap each channel at 256, so the pattern repeats: the pixel at x 300, y 10 gets
    // red 44, green 10 and blue 38.
    for (int x = 0; x < width; ++x) row[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
  }
  image.save(QString::fromStdString(file.string()), "JPEG", 90);
  return file.string();
}

// The state the benchmarks share. env is declared first, so it exists before the constructor body
// uses its folder and is destroyed last, after the cache that has its files there.
struct TBenchThumbs {
  TBenchThumbs() {
    static int argc = 1;
    // Static because the application object keeps references to argc and argv and outlives this
    // constructor.
    static char name[] = "bench_Thumbnails";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);  // finds the JPEG reader
    InitGlobaleDefinitionen();
    SetLogLineSink([](const std::string&, bool) {});
    // The location is set before the manager is made and its index loaded. The empty last path
    // element makes the string end in a separator.
    WriteGlobalString("CachedFiles", "Cache_Location", (env.Root() / "cache" / "").string());
    cache = std::make_unique<TCachedFileInfosWithThumbsManager>("CachedFiles", "MOX_CT_");
    cache->LoadIndex();
    photo = WritePhoto(env.Root() / "photo.jpg", 1920, 1080);
    large = WritePhoto(env.Root() / "large.jpg", 6000, 4000);
  }
  TTempEnvironment env;
  std::unique_ptr<TCachedFileInfosWithThumbsManager> cache;
  std::string photo, large;
};

// Built at the first call, which each benchmark makes before its timed loop, so writing the two
// photos is not measured.
TBenchThumbs& Thumbs() {
  static TBenchThumbs thumbs;
  return thumbs;
}

void BM_MakeThumbnailOfAPhoto(benchmark::State& state) {
  TBenchThumbs& t = Thumbs();
  TCachedFileInfosWithThumb* e = t.cache->GetThumbEntry(t.photo, true);
  for (auto _ : state) t.cache->RefreshThumbnail(e, true);
  if (e->ImageIndex < 0) state.SkipWithError("no picture");
}

void BM_ThumbnailFromItsCacheFile(benchmark::State& state) {
  TBenchThumbs& t = Thumbs();
  TCachedFileInfosWithThumb* e = t.cache->GetThumbEntry(t.photo, true);
  // This untimed refresh makes the picture from the photo, so that a cache file is there for the
  // timed calls, which pass false.
  t.cache->RefreshThumbnail(e, true);
  for (auto _ : state) {
    e->ImageIndex = -1;  // as loaded from the index after a start
    t.cache->RefreshThumbnail(e, false);
  }
}

void BM_DrawThumbnailIntoACell(benchmark::State& state) {
  TBenchThumbs& t = Thumbs();
  TCachedFileInfosWithThumb* e = t.cache->GetThumbEntry(t.photo, true);
  t.cache->RefreshThumbnail(e, true);
  // The cell is 40 rows taller than the 96 by 96 square drawn into, which starts at its top left
  // corner.
  QImage cell(96, 136, QImage::Format_RGB32);
  cell.fill(Qt::white);
  for (auto _ : state) benchmark::DoNotOptimize(e->DrawThumbnail(cell, QRect(0, 0, 96, 96), 0, QColor(), QColor()));
}

void BM_DrawWhileLargePicturesDecode(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  TBenchThumbs& t = Thumbs();
  TCachedFileInfosWithThumb* shown = t.cache->GetThumbEntry(t.photo, true);
  TCachedFileInfosWithThumb* decoded = t.cache->GetThumbEntry(t.large, true);
  t.cache->RefreshThumbnail(shown, true);
  // Atomic because the worker reads it while this thread sets it.
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop) t.cache->RefreshThumbnail(decoded, true);
  });
  QImage cell(96, 136, QImage::Format_RGB32);
  double longest = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    shown->DrawThumbnail(cell, QRect(0, 0, 96, 96), 0, QColor(), QColor());
    // The maximum is kept because a mean would hide a single wait: among 2,000 draws, one of 20 ms
    // adds only 0.01 ms to the mean.
    longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  stop = true;
  // Waits for the refresh in progress to end. The worker uses locals by reference, and destroying
  // a thread that was not joined would end the program.
  worker.join();
  state.counters["longest_draw_ms"] = longest;
}

// Files through the thumbnail thread's work, on one core: made from their JPEGs, then, in a
// cache started again from its index, taken from the cache files. ORVEL_THUMB_BENCH_FILES
// sets how many (500).
struct TBenchList : IThumbNodeList {
  // The nodes serve only as addresses; their values are not used. Both vectors get their full size
  // here and must not grow later, since each record is given a pointer to its node.
  explicit TBenchList(size_t n) : nodes(n), records(n) {
    for (size_t i = 0; i < n; ++i) records[i].Reset(&nodes[i], uint32_t(i));
  }
  const void* NodeAt(uint32_t index) override { return index < nodes.size() ? &nodes[index] : nullptr; }
  TThumbnailData* RecordOf(const void* node) override {
    // The distance from the first node is the index, so the address of nodes[7] leads to
    // records[7].
    const size_t i = size_t(static_cast<const int*>(node) - nodes.data());
    return i < nodes.size() ? &records[i] : nullptr;
  }
  void InvalidateNode(const void*) override {}
  std::vector<int> nodes;
  std::vector<TThumbnailData> records;
};

void BM_FilesThroughTheThumbnailThread(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  TBenchThumbs& t = Thumbs();
  const char* setting = std::getenv("ORVEL_THUMB_BENCH_FILES");
  // Unset gives 500. Text that is no number reads as 0 and is raised to 1, so the record at count
  // - 1 exists.
  const size_t count = size_t(std::max(1, setting ? std::atoi(setting) : 500));
  const std::filesystem::path folder = t.env.Root() / "many";
  std::filesystem::create_directories(folder);
  std::vector<std::string> files;
  for (size_t i = 0; i < count; ++i) files.push_back(WritePhoto(folder / ("p" + std::to_string(i) + ".jpg"), 640, 360));
  // Both flags are global to the program, so their values are kept and put back after the loop for
  // the benchmarks that follow.
  const bool started = ProgramStarted.load(), closing = ProgramClosing.load();
  ProgramStarted = true;
  ProgramClosing = false;
  double made = 0, restored = 0;
  for (auto _ : state) {
    // The order matters: the first round fills the cache folder and saves the index, and the
    // second starts a new manager from them.
    for (const bool restart : {false, true}) {
      auto cache = std::make_unique<TCachedFileInfosWithThumbsManager>("CachedFiles", "MOX_CT_");
      cache->LoadIndex();
      TBenchList list(count);
      TKELThumbThread thread(list, cache.get(), false);
      const auto start = Clock::now();
      for (size_t i = 0; i < count; ++i) thread.RequestIfDue(files[i], list.records[i], 1000);
      // The queue is worked off on this thread until a call returns 0. Requests are inside the
      // timed span as well: 500 files in 4 s count as 125 files per second.
      while (thread.ProcessQueue() > 0) {
      }
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      if (list.records[count - 1].Entry == nullptr) state.SkipWithError("a file was not made");
      (restart ? restored : made) = double(count) / seconds;
      cache->SaveIndex();
    }
    // The next round makes every picture anew.
    std::filesystem::remove_all(t.env.Root() / "cache");
    // This is also the folder of the shared cache in Thumbs(), whose files go with it. The other
    // benchmarks therefore refresh their entries with true before they rely on a picture.
    std::filesystem::create_directories(t.env.Root() / "cache");
  }
  ProgramStarted = started;
  ProgramClosing = closing;
  state.counters["made_files_per_s"] = made;
  state.counters["restarted_files_per_s"] = restored;
}

BENCHMARK(BM_FilesThroughTheThumbnailThread)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MakeThumbnailOfAPhoto)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ThumbnailFromItsCacheFile)->Unit(benchmark::kMillisecond)->Iterations(50);
// No fixed count here: the library chooses how many draws it needs for a steady time.
BENCHMARK(BM_DrawThumbnailIntoACell)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawWhileLargePicturesDecode)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
