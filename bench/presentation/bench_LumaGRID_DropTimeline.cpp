// A drop of generated pictures on an object track of the 3D timeline: each becomes an object
// with its fades, cross-fading over three object tracks, as one undo step. The pictures are
// in the registry's cache from a first drop; each run drops them again after undoing the
// last. Target: 100 pictures under 2 s on one core (`taskset -c N`).
// ORVEL_DROP_BENCH_FILES sets the number (100; the smoke run drops 10).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "presentation_forms/LumaGRIDTrackTestSupport.h"

namespace {

using namespace lumagridtracktest;

int32_t DropFiles() {
  const char* n = ::getenv("ORVEL_DROP_BENCH_FILES");
  return n && std::atoi(n) > 0 ? std::atoi(n) : 100;
}

// The tracks' test timeline, set up and taken down by hand.
class TDropTimeline : public LumaGRIDPictureRegistryTest {
 public:
  void TestBody() override {}
  void Up() { SetUp(); }
  void Down() { TearDown(); }
  bool DropPictures(const std::vector<std::filesystem::path>& files) {
    const auto data = FileList(files);
    TLumaGRIDObjectSpurControl* track = objects_[4];
    const QPoint at(X(2 * kSecond), RowY(track, TLumaGRIDObjectLoadObjectCommand::ClassDescriptor()));
    DragEnter(track, at, data.get());
    return Drop(track, at, data.get());
  }
  void UndoLast() { project_->UndoManager().Undo(1); }
  size_t Objects() {
    size_t n = 0;
    for (const auto& [address, track] : objects_) n += Commands<TLumaGRIDObjectLoadObjectCommand>(address).size();
    return n;
  }
  std::filesystem::path Dir() const { return env_.Root(); }
};

void BM_DropPicturesOnThreeTracks(benchmark::State& state) {
  const int32_t count = DropFiles();
  TDropTimeline timeline;
  timeline.Up();
  std::vector<std::filesystem::path> files;
  for (int32_t i = 0; i < count; ++i) {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(i * 37 % 255, 90, 160));
    files.push_back(timeline.Dir() / ("drop" + std::to_string(i) + ".png"));
    picture.save(QString::fromStdString(files.back().string()));
  }
  // Into the registry's cache.
  if (!timeline.DropPictures(files) || timeline.Objects() != size_t(count)) {
    state.SkipWithError("the first drop made no objects");
    timeline.Down();
    return;
  }
  timeline.UndoLast();
  for (auto _ : state) {
    timeline.DropPictures(files);
    state.PauseTiming();
    if (timeline.Objects() != size_t(count)) state.SkipWithError("a drop lost objects");
    timeline.UndoLast();
    state.ResumeTiming();
  }
  state.counters["pictures"] = count;
  timeline.Down();
}
BENCHMARK(BM_DropPicturesOnThreeTracks)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char runtime[] = "/tmp/orvel-drop-bench-XXXXXX";
  if (::mkdtemp(runtime)) ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(runtime, ec);
  return 0;
}
