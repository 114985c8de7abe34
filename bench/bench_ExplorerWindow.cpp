// The explorer's file list in its thumbnails view at 1920 x 1080, every cell's picture made:
// one full repaint, as scrolling or a folder change asks for it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "explorer/CachedFileInfosWithThumbs_Manager.h"
#include "explorer/forms/KELVirtualExplorerListviewWithThumbs.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "tests/support/TempEnvironment.h"

namespace {

// Builds an offscreen program around a folder of 120 generated JPEGs and times a full repaint of
// the list showing them. Construction shows the list, paints it once so the cells ask for their
// thumbnails, then works the queue off on this thread. The timed loop therefore grabs a viewport
// whose pictures already exist.
struct TBenchExplorerList {
  TBenchExplorerList() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Static because QApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "bench_ExplorerWindow";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    InitGlobaleDefinitionen();
    SetLogLineSink([](const std::string&, bool) {});
    // The cache location has to be in the settings before the manager is constructed under the
    // same "CachedFiles" name.
    WriteGlobalString("CachedFiles", "Cache_Location", (env.Root() / "cache" / "").string());
    cache = std::make_unique<TCachedFileInfosWithThumbsManager>("CachedFiles", "MOX_CT_");
    const std::filesystem::path folder = env.Root() / "pictures";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 120; ++i) {
      QImage image(320, 180, QImage::Format_RGB32);
      // Hue steps of 37 share no factor with 360, so all 120 pictures differ in colour; picture 10
      // gets hue 370 % 360 = 10.
      image.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
      image.save(QString::fromStdString((folder / ("p" + std::to_string(i) + ".jpg")).string()), "JPEG", 85);
    }
    ProgramStarted = true;
    ProgramClosing = false;
    list = std::make_unique<TKELVirtualExplorerListviewWithThumbs>(nullptr, cache.get(), false);
    list->resize(1920, 1080);
    list->SetViewStyle(vsKELListViewwithThumbs_Thumbnails);
    list->SetThumbDetails(true);
    list->BrowseTo(folder.string());
    list->show();
    QApplication::processEvents();
    // Every cell asks once; the thread's work makes them; the next paint draws pictures.
    list->ListControl()->viewport()->grab();
    while (list->Thread().ProcessQueue() > 0) {
    }
    QApplication::processEvents();
  }
  // Members are destroyed in reverse order: the list goes before the cache it points to, and the
  // temporary folder last.
  TTempEnvironment env;
  std::unique_ptr<TCachedFileInfosWithThumbsManager> cache;
  std::unique_ptr<TKELVirtualExplorerListviewWithThumbs> list;
};

void BM_RepaintAFullHDThumbnailView(benchmark::State& state) {
  static TBenchExplorerList bench;
  QWidget* viewport = bench.list->ListControl()->viewport();
  if (!bench.list->RecordOfItem(0).ThumbReady) state.SkipWithError("no pictures made");
  for (auto _ : state) benchmark::DoNotOptimize(viewport->grab());
}

BENCHMARK(BM_RepaintAFullHDThumbnailView)->Unit(benchmark::kMillisecond);

}  // namespace
