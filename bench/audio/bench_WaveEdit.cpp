// The wave editor's steady costs: deleting the first second of a ten-minute stereo file
// in 800-byte steps with its waveform cache kept (target: under 4 s on one core), and
// the player and the recorder streaming 20 blocks of 50 ms on the null devices
// (target: under 1 % of a core together). ORVEL_WAVE_EDIT_BENCH_SECONDS and
// ORVEL_WAVE_STREAM_BENCH_SECONDS shorten the file and the streaming for smoke runs.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "bench/BenchEnv.h"
#include "BenchWaveFiles.h"
#include "audio/DirectSound_Manager.h"
#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveDatei.h"
#include "audio/WaveRecorder.h"
#include "audio/Waveplayer.h"
#include "foundation/Globale_Definitionen.h"

namespace {

namespace fs = std::filesystem;

// The caller picks the clock: the thread clock for the delete, which runs in the calling thread,
// and the process clock for streaming, where other threads do the work.
double ThreadCpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

fs::path BenchFolder() {
  // The process id keeps the folders of runs at the same time apart.
  const fs::path folder = fs::temp_directory_path() / ("orvel_bench_wave_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  return folder;
}

void BM_DeleteTheFirstSecondOfTenMinutes(benchmark::State& state) {
  InitGlobaleDefinitionen();
  const fs::path folder = BenchFolder();
  // Set after InitGlobaleDefinitionen, so that the set-up cannot replace it.
  TempPath = folder;
  TGlobalWaveDateiManager manager;
  for (auto _ : state) {
    // Writing and opening the test file stay outside the timing. The default 600 s make 26,460,000
    // frames, about 106 MB.
    state.PauseTiming();
    const fs::path file = folder / "ten_minutes.wav";
    const int64_t seconds = EnvInt("ORVEL_WAVE_EDIT_BENCH_SECONDS", 600);
    benchwave::WriteStereoFile(file, seconds * 44100);
    auto* wave = static_cast<TWaveDatei*>(manager.CreateItem());
    wave->Open(file.string());
    state.ResumeTiming();
    // CPU time of this thread alone, so waiting for the disk shows in the benchmark's wall time
    // but not in cpu_seconds.
    const double cpu0 = ThreadCpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const bool done = wave->DeleteRange(0, 44100);
    state.counters["cpu_seconds"] = ThreadCpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    // A delete that stops early would look fast, so the length is checked: of 600 s, 599 s or
    // 26,415,900 frames must remain.
    if (!done || wave->GetSampleCount() != (seconds - 1) * 44100) state.SkipWithError("the delete did not complete");
    state.PauseTiming();
    wave->Close();
    state.ResumeTiming();
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_DeleteTheFirstSecondOfTenMinutes)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlayerAndRecorderOnTheNullDevices(benchmark::State& state) {
  int argc = 1;
  char name[] = "bench_WaveEdit";
  char* argv[] = {name, nullptr};
  // The application keeps references to argc and argv, so both are locals that outlive it.
  QCoreApplication app(argc, argv);
  platform::TSoundDeviceOptions options;
  options.UseSoundCards = false;
  TDirectSoundManager manager(options);
  // Both data threads start before a player or recorder exists and stop after the inner block has
  // destroyed them.
  TWaveplayer::StartDataThread();
  TWaveRecorder::StartDataThread();
  {
    TWaveplayer player;
    player.SetBlockAnzahl(20);
    player.SetBlockSizeMS(50);
    player.Open(0, 2, 44100);
    // Delivers silence and reports the block as full. At 4 bytes a frame, a 50 ms block of 8,820
    // bytes holds 2,205 samples.
    player.FillWaveDataBlockProc = [](TWaveplayer*, void* data, int32_t size, int32_t& samples, int32_t& bytes, bool&) {
      std::memset(data, 0, size_t(size));
      samples = size / 4;
      bytes = size;
    };
    TWaveRecorder recorder;
    recorder.SetBlockAnzahl(20);
    recorder.SetBlockSizeMS(50);
    recorder.Open(0, 2, 44100);
    int64_t recorded = 0;
    recorder.FlushWaveDataBlockProc = [&recorded](TWaveRecorder*, void*, int32_t& size) { recorded += size; };
    player.SetStatus(msPlaying);
    recorder.SetStatus(msRecording);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
      const double cpu0 = ThreadCpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
      const auto wall0 = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::seconds(EnvInt("ORVEL_WAVE_STREAM_BENCH_SECONDS", 3)));
      // This thread only sleeps, so what the process clock gains here is the streaming work of the
      // other threads.
      cpu += ThreadCpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
      wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    }
    state.counters["core_percent"] = 100.0 * cpu / wall;
    // Bytes to seconds at 44,100 frames of 4 bytes; a value near the streaming time shows that the
    // recorder kept delivering.
    state.counters["recorded_seconds"] = double(recorded) / 176400.0;
    player.SetStatus(msClosed);
    recorder.SetStatus(msClosed);
  }
  TWaveplayer::StopDataThread();
  TWaveRecorder::StopDataThread();
}
// The sleep sets the length of the pass, so one is enough.
BENCHMARK(BM_PlayerAndRecorderOnTheNullDevices)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
