// The head list of the preset editor on the offscreen platform: showing a preset of 100
// heads into an empty list (target: under 1 s) and refilling it for the same preset
// (target: under 50 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "output/forms/Frame_Multihead_HeadPreset_Editor.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"

namespace {

using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;

void EnsureApplication() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "bench_PresetEditorWindow";
  static char* argv[] = {name, nullptr};
  // Never freed: at exit the application would go after the window system's statics.
  new QApplication(argc, argv);
}

std::unique_ptr<TPreset> HundredHeads() {
  auto preset = std::make_unique<TPreset>();
  preset->SetHeadCount(100);
  return preset;
}

void BM_ShowHundredHeads(benchmark::State& state) {
  EnsureApplication();
  std::unique_ptr<TPreset> preset = HundredHeads();
  TPreset* ref = preset.get();
  QWidget host;
  host.show();
  for (auto _ : state) {
    auto* list = new TFrame_Multihead_HeadList_Editor(&host);
    list->show();
    list->ShowPreset(&ref);
    QApplication::processEvents();
    benchmark::DoNotOptimize(list->Frames.size());
    // Freeing the frames is not part of showing them.
    state.PauseTiming();
    delete list;
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ShowHundredHeads)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RefillHundredHeads(benchmark::State& state) {
  EnsureApplication();
  std::unique_ptr<TPreset> preset = HundredHeads();
  TPreset* ref = preset.get();
  QWidget host;
  auto* list = new TFrame_Multihead_HeadList_Editor(&host);
  host.show();
  list->ShowPreset(&ref);
  QApplication::processEvents();
  for (auto _ : state) {
    list->ShowPreset(&ref);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_RefillHundredHeads)->Unit(benchmark::kMillisecond);

}  // namespace
