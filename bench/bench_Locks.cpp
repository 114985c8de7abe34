// Cost of the show-wide lock on the real-time paths and of the master tick they read.
#include <benchmark/benchmark.h>

#include <memory>

#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Globale_Definitionen.h"

namespace {

// One plain enter/leave pair of a registered thread, no one else around.
void BM_SyncAccessPlainUncontended(benchmark::State& state) {
  TSyncThreadAccessManager manager;
  int32_t index = -1;
  for (auto _ : state) {
    manager.SyncAccess(true, index, false, {}, INFINITE);
    manager.SyncAccess(false, index, false, {}, INFINITE);
  }
}
BENCHMARK(BM_SyncAccessPlainUncontended);

// The same pair by several reader threads at once; they meet at the gate.
std::unique_ptr<TSyncThreadAccessManager> gShared;

void BM_SyncAccessPlainReaders(benchmark::State& state) {
  // Each run starts new threads, so each run gets a new manager (slots are never freed).
  if (state.thread_index() == 0) gShared = std::make_unique<TSyncThreadAccessManager>();
  int32_t index = -1;
  for (auto _ : state) {  // the loop's start and end wait for every thread
    gShared->SyncAccess(true, index, false, {}, INFINITE);
    gShared->SyncAccess(false, index, false, {}, INFINITE);
  }
  if (state.thread_index() == 0) gShared.reset();
}
BENCHMARK(BM_SyncAccessPlainReaders)->Threads(4)->UseRealTime();

// While the engine runs: the tick it published at the start of its pass.
void BM_GetMasterTickMS_EngineRunning(benchmark::State& state) {
  PublishEngineMasterTick(12345);
  SetEngineTickValid(true);
  for (auto _ : state) benchmark::DoNotOptimize(GetMasterTickMS());
  SetEngineTickValid(false);
}
BENCHMARK(BM_GetMasterTickMS_EngineRunning);

// Without the engine: the monotonic clock.
void BM_GetMasterTickMS_Timer(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GetMasterTickMS());
}
BENCHMARK(BM_GetMasterTickMS_Timer);

}  // namespace
