// The sound output's steady costs: a player's resampler at rate 1.005, the drift
// control's smallest step (target: 100x real time per player on one core), and four
// players with their fills on the null output (target: under 5 % of a core).
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "audio/DirectSound_Manager.h"
#include "platform/SoundBuffer.h"

namespace {

void BM_ResamplerAtRate1_005(benchmark::State& state) {
  // Three blocks of 88,200 bytes, half a second each; the ring below fills all of them, 132,300
  // samples or 264,600 bytes, so looped playback stays within written sound.
  platform::TSoundBuffer buffer({44100, 2}, 88200, 3, nullptr);
  std::vector<int16_t> ring(size_t(3 * 22050) * 2);
  for (size_t i = 0; i < ring.size(); ++i) ring[i] = int16_t((i * 37) % 20000 - 10000);
  buffer.Write(0, ring.data(), int32_t(ring.size() * 2));
  // About 220 Hz above the 44,100 Hz asked of Render, so source and output frames do not line up
  // one to one.
  buffer.SetFrequency(uint32_t(44100 * 1.005 + 0.5));
  buffer.Play(true);
  std::vector<int16_t> out(441 * 2);
  int64_t frames = 0;
  for (auto _ : state) {
    buffer.Render(out.data(), 441, 44100, false);  // one 10 ms period
    benchmark::DoNotOptimize(out.data());
    frames += 441;
  }
  // The frames rendered, as seconds of sound, divided by the CPU time spent: a 10 ms period
  // rendered in 0.1 ms gives 100.
  state.counters["x_real_time"] = benchmark::Counter(double(frames) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResamplerAtRate1_005);

// The process clock adds up all threads, so work done while the benchmark's own thread sleeps is
// counted too.
double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void BM_FourPlayersOnTheNullOutput(benchmark::State& state) {
  platform::TSoundDeviceOptions options;
  options.UseSoundCards = false;
  TDirectSoundManager manager(options);
  std::vector<std::unique_ptr<TDirectSoundStreamPlayer>> players;
  for (int32_t p = 0; p < 4; ++p) {
    players.push_back(std::make_unique<TDirectSoundStreamPlayer>(manager, p, "WavePlayer" + std::to_string(p)));
    // The cheapest possible fill, silence, so that the figure shows the output's cost and not that
    // of a sound source.
    players.back()->SetFillFunction([](void* buffer, int32_t bytes, bool, bool, bool) {
      std::memset(buffer, 0, size_t(bytes));
      return true;
    });
    players.back()->SetDevice(manager.NullDeviceIndex());
    players.back()->SetRate(1.005f);
    players.back()->SetState(wpsPlaying);
  }
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double cpu0 = ProcessCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    cpu += ProcessCpuSeconds() - cpu0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  }
  // CPU time over the time really slept: 0.1 s of CPU in 2 s gives 5.
  state.counters["core_percent"] = 100.0 * cpu / wall;
  for (auto& p : players) p->SetState(wpsStopped);
}
// One pass is enough, as its length is fixed by the sleep; the result is the counter, not the
// reported time.
BENCHMARK(BM_FourPlayersOnTheNullOutput)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
