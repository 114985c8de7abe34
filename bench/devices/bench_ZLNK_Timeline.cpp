// A full repaint of a 1920 x 1080 timeline of 16 Z-LNK tracks holding 10000 commands each
// (fades, slide transports and shutters over an hour), on the offscreen platform, at three
// zooms (one minute, ten minutes and the whole hour in view).
#include <benchmark/benchmark.h>
#include <QApplication>
#include <memory>

#include "bench/TimelineBench.h"
#include "devices/ZLNK_Command.h"
#include "devices/forms/ZLNK_SpurControl.h"
#include "foundation/Global_StartupManager.h"
#include "ui/ScrollZoomBereichBar.h"

namespace {

using namespace timelinetest;

constexpr int32_t kTracks = 16;
constexpr int64_t kPerTrack = 10000;
constexpr int64_t kProjectLength = 3600 * kSecond;

struct TBenchTimeline : timelinebench::TBenchSheet {
  TBenchTimeline() : TBenchSheet("bench_ZLNK_Timeline") {
    StartupManager_InitUnit("bench_ZLNK_Timeline");
    InitUnit_ZLNK_SpurControl();
    RegisterCommandClasses({&TZLNKLampCommand::ClassDescriptor(), &TZLNKTransportCommand::ClassDescriptor(),
                            &TZLNKShutterCommand::ClassDescriptor()});
    AddTracks(&TZLNKSpurControl::ClassDescriptor(), kTracks, 64);
    // Track i gets address i, the same numbers the fill loop below gives the commands, so each
    // track has its own 10000 to show.
    for (int32_t i = 0; i < control->GetTrackCount(); ++i) control->GetTrack(i)->SetAddress(i);
    TCommandListmanager& store = project->Store();
    store.BeginOrEndUpdate(false);
    // An hour over 10000 commands is one every 0.36 s. Each lasts half of that, 0.18 s, which
    // leaves a gap before the next.
    const int64_t spacing = kProjectLength / kPerTrack;
    for (int32_t a = 0; a < kTracks; ++a)
      for (int64_t n = 0; n < kPerTrack; ++n) {
        const int64_t start = n * spacing;
        TCustomCommand* c = nullptr;
        // Of every ten commands, seven are fades, two transports and one a shutter: 7000, 2000 and
        // 1000 a track.
        if (n % 10 < 7) {
          auto* fade = NewCommand<TZLNKLampCommand>(&store);
          // The remainder keeps the brightness within 0 to 100 and makes neighbours differ: n = 1,
          // 2, 3 give 37, 74, 10.
          fade->SetDestBrightness(int32_t((n * 37) % 101));
          c = fade;
        } else if (n % 10 < 9) {
          c = NewCommand<TZLNKTransportCommand>(&store);
        } else {
          c = NewCommand<TZLNKShutterCommand>(&store);
        }
        c->SetAddress(a);
        c->SetStartTime(start);
        c->SetDuration(spacing / 2);
      }
    store.BeginOrEndUpdate(true);
    Show(kProjectLength);
  }
};

// Built on first use and shared by all three zooms, so the costly fill happens once and outside
// the timed loop. It is not deleted, so no widget is destroyed during static cleanup.
TBenchTimeline& Timeline() {
  static TBenchTimeline* timeline = new TBenchTimeline;
  return *timeline;
}

void BM_ZLNKFullRepaint(benchmark::State& state) {
  TBenchTimeline& t = Timeline();
  // The shorter views start five minutes in, amid the commands; the full hour has to start at 0 to
  // fit.
  t.control->SetViewLengthAndStart(state.range(0) * kSecond, state.range(0) == 3600 ? 0 : 300 * kSecond);
  // Settles what the zoom change left pending, which would otherwise count towards the first timed
  // repaint.
  t.control->GetScrollZoomBar()->RepaintNow();
  QApplication::processEvents();
  for (auto _ : state) {
    t.control->InvalidateTracks(false, false);
    // repaint() paints before it returns, whereas update() would only queue the work and leave it
    // unmeasured.
    t.control->repaint();
  }
  state.counters["tracks"] = double(t.control->GetTrackCount());
  state.counters["commands"] = double(kTracks * kPerTrack);
}
BENCHMARK(BM_ZLNKFullRepaint)->Arg(60)->Arg(600)->Arg(3600)->Unit(benchmark::kMillisecond);

}  // namespace
