// The wave editor's waveform on the offscreen platform: a full paint of a 1,920-pixel view
// of a one-hour stereo file (target: under 16 ms) and a 2-pixel soft scroll with the strip
// it uncovers painted (target: under 2 ms). ORVEL_WAVE_VIEW_BENCH_SECONDS shortens the file
// for smoke runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "BenchWaveFiles.h"
#include "audio/forms/WaveEditControl.h"
#include "foundation/Globale_Definitionen.h"

namespace {

namespace fs = std::filesystem;

int64_t FileSeconds() {
  const char* text = std::getenv("ORVEL_WAVE_VIEW_BENCH_SECONDS");
  const int64_t value = text ? std::atoll(text) : 0;
  return value > 0 ? value : 3600;
}

struct TViewFixture {
  TViewFixture() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QApplication::instance()) {
      static int argc = 1;
      static char name[] = "bench_WaveViewWindow";
      static char* argv[] = {name, nullptr};
      // Never freed: at exit the application would go after the window system's statics.
      new QApplication(argc, argv);
    }
    InitGlobaleDefinitionen();
    folder = fs::temp_directory_path() / ("orvel_bench_view_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    TempPath = folder;
    const fs::path file = folder / "one_hour.wav";
    benchwave::WriteStereoFile(file, FileSeconds() * 44100);
    view = std::make_unique<TWaveEditControl>();
    view->setGeometry(0, 0, 1922, 402);
    view->show();
    view->SetDateiName(file.string());
    QApplication::processEvents();
  }
  ~TViewFixture() {
    view.reset();
    fs::remove_all(folder);
  }
  fs::path folder;
  std::unique_ptr<TWaveEditControl> view;
};

void BM_FullPaintOf1920Pixels(benchmark::State& state) {
  TViewFixture f;
  QImage image(f.view->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    f.view->InvalidateSampleRange(0, INT_MAX);
    f.view->render(&image);
  }
  if (f.view->ClientWidth() != 1920) state.SkipWithError("the view is not 1,920 pixels wide");
}
BENCHMARK(BM_FullPaintOf1920Pixels)->Unit(benchmark::kMillisecond);

void BM_TwoPixelSoftScroll(benchmark::State& state) {
  TViewFixture f;
  f.view->SetSampleBereich(f.view->GetSampleCount() / 4);
  QApplication::processEvents();
  int direction = 2;
  for (auto _ : state) {
    if (f.view->ScrollByPixels(direction) == 0) direction = -direction;
    QApplication::processEvents();  // paints the strip the scroll uncovered
  }
}
BENCHMARK(BM_TwoPixelSoftScroll)->Unit(benchmark::kMicrosecond);

}  // namespace
