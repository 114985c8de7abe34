// A full repaint of a 1920 x 1080 timeline of 32 tracks holding 100000 commands, on the
// offscreen platform: every track, header and the bars of the visible part, at three zooms
// (one minute, ten minutes and the whole hour of the project in view).
#include <benchmark/benchmark.h>
#include <QApplication>
#include <memory>
#include <random>

#include "bench/TimelineBench.h"
#include "ui/ScrollZoomBereichBar.h"

namespace {

using namespace timelinetest;

constexpr int32_t kTracks = 32;
constexpr int64_t kCommands = 100000;
constexpr int64_t kProjectLength = 3600 * kSecond;

struct TBenchTimeline : timelinebench::TBenchSheet {
  TBenchTimeline() : TBenchSheet("bench_Timeline") {
    AddTracks(&TTestSpurControl::ClassDescriptor(), kTracks, 32);
    project->Store().BeginOrEndUpdate(false);
    project->Store().SetAddToSelection(true);
    std::mt19937_64 rng(7);
    const int32_t lists = kTracks;
    const int64_t perList = kCommands / lists;
    const int64_t spacing = kProjectLength / perList;
    for (int32_t a = 0; a < lists; ++a) {
      int64_t start = int64_t(rng() % uint64_t(spacing));
      for (int64_t n = 0; n < perList; ++n) {
        TTestBoxCommand* c = NewCommand<TTestBoxCommand>(&project->Store());
        c->SetAddress(a);
        c->SetStartTime(start);
        c->SetDuration(spacing / 2 + int64_t(rng() % uint64_t(spacing / 3)));
        if (n % 97 == 0) project->Store().SelectCommand(c);
        start += spacing;
      }
    }
    project->Store().SetAddToSelection(false);
    project->Store().BeginOrEndUpdate(true);
    Show(kProjectLength);
  }
};

// Made once and kept to the process's end: the program exit takes it with the application.
TBenchTimeline& Timeline() {
  static TBenchTimeline* timeline = new TBenchTimeline;
  return *timeline;
}

// A repaint of everything shown, as after a zoom: every track and header paints.
void BM_FullRepaint(benchmark::State& state) {
  TBenchTimeline& t = Timeline();
  const int64_t viewLength = state.range(0) * kSecond;
  t.control->SetViewLengthAndStart(viewLength, 300 * kSecond);
  t.control->GetScrollZoomBar()->RepaintNow();
  QApplication::processEvents();
  auto trackPaints = [&] {
    int64_t n = 0;
    for (int32_t i = 0; i < t.control->GetTrackCount(); ++i) n += t.control->GetTrack(i)->PaintCount();
    return n;
  };
  const int64_t before = trackPaints();
  int64_t painted = 0;
  for (auto _ : state) {
    t.control->InvalidateTracks(false, false);
    t.control->repaint();
    ++painted;
  }
  // Every track painted in every repaint.
  state.counters["track_paints_per_repaint"] = double(trackPaints() - before) / double(std::max<int64_t>(1, painted));
  state.counters["tracks"] = double(t.control->GetTrackCount());
  state.counters["commands_in_view"] =
      double(kCommands) * double(std::min(viewLength, kProjectLength)) / double(kProjectLength);
  benchmark::DoNotOptimize(painted);
}
BENCHMARK(BM_FullRepaint)->Arg(60)->Arg(600)->Arg(3600)->Unit(benchmark::kMillisecond);

// Soft scrolling while playing: the view moves a few pixels, the tracks move their pixels
// and paint the uncovered strip.
void BM_ScrollStep(benchmark::State& state) {
  TBenchTimeline& t = Timeline();
  t.control->SetViewLengthAndStart(60 * kSecond, 300 * kSecond);
  t.control->GetScrollZoomBar()->RepaintNow();
  QApplication::processEvents();
  int64_t start = 300 * kSecond;
  for (auto _ : state) {
    start += kSecond / 10;
    if (start > 3000 * kSecond) start = 300 * kSecond;
    t.control->SetViewStart(start);
    t.control->GetScrollZoomBar()->RepaintNow();
    for (int32_t i = 0; i < t.control->GetTrackCount(); ++i) t.control->GetTrack(i)->ScrollByView();
    t.control->repaint();
  }
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond);

}  // namespace
