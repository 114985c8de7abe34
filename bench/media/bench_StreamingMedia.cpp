// Media hot paths: analysing a 10 s AVI of video and PCM audio (target: under 100 ms), and
// eight audio stream readers mixed into 500 ms blocks (target: each reader 50x real time or
// more on one core, so eight readers' block under 1.25 ms of work per reader).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <vector>

#include "foundation/FileTypes.h"
#include "foundation/Globale_Definitionen.h"
#include "media/KEL_AudioStreamReader.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "tests/media/MediaClips.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kRate = 44100;

fs::path Clip(const char* name, const TClipContent& content) {
  static const fs::path folder = [] {
    char templ[] = "/tmp/bench-media-XXXXXX";
    if (!::mkdtemp(templ)) std::abort();
    return fs::path(templ);
  }();
  const fs::path file = folder / name;
  if (!fs::exists(file)) MakeClip(file, content);
  return file;
}

void BM_AnalyseFile(benchmark::State& state) {
  BuildFileTypeTables();  // which names count as streaming media
  InitializeStreamingMediaUnit();
  const fs::path clip = Clip("analyse.avi", TClipContent{true, true, 250});
  for (auto _ : state) {
    auto* object = new TKEL_StreamingMediaDataObject();
    object->SetSourceName(clip.string());
    object->SetVideoStreamIndex(0);
    object->SetAudioStreamIndex(0);
    if (!object->Analyse()) state.SkipWithError("analysis failed");
    delete object;
  }
  FinalizeStreamingMediaUnit();
}
BENCHMARK(BM_AnalyseFile)->Unit(benchmark::kMillisecond);

// Eight readers over 60 s of counting audio; each iteration mixes the next 500 ms block.
void BM_EightReadersMixed(benchmark::State& state) {
  ProgramClosing = false;
  InitializeStreamingMediaUnit();
  TClipContent content;
  content.video = false;
  content.counting = true;
  content.audioSeconds = 60;
  const fs::path clip = Clip("readers.avi", content);
  std::vector<TKEL_StreamingMediaDataObject*> objects;
  auto manager = std::make_unique<TKEL_AudioStreamReaderManager>();
  for (int i = 0; i < 8; ++i) {
    auto* object = new TKEL_StreamingMediaDataObject();
    object->SetSourceName(clip.string());
    object->SetAudioStreamIndex(0);
    object->SetStartPosMS(0);
    object->SetEndPosMS(600000);
    object->SetLoadPosMS(1);
    objects.push_back(object);
  }
  const int32_t frames = kRate / 2;
  std::vector<int32_t> master(size_t(frames) * 2);
  const std::atomic<bool> abort{false};
  int64_t frame = 0;
  uint32_t pass = 1;
  for (auto _ : state) {
    if (frame + frames > 55LL * kRate) frame = 0;
    ++pass;
    for (auto* object : objects) manager->PrepareReader(1, 0, pass, object, object);
    std::fill(master.begin(), master.end(), 0);
    bool hasData = false, incomplete = false;
    manager->MixBlock(0, master.data(), frames, TKEL_MixFormat{kRate, 2}, frame * 10000000 / kRate,
                      (frame + frames) * 10000000 / kRate + 1, 1.0, abort, GetMasterTickMS() + 10000, hasData,
                      incomplete);
    benchmark::DoNotOptimize(master.data());
    frame += frames;
  }
  state.counters["realtime_x_per_reader"] = benchmark::Counter(
      double(state.iterations()) * 0.5, benchmark::Counter::kIsRate);
  manager.reset();
  for (auto* object : objects) delete object;
  FinalizeStreamingMediaUnit();
  ProgramClosing = true;
}
BENCHMARK(BM_EightReadersMixed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

