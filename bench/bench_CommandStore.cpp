// The command store on the paths every output takes each frame: the command due at a
// show time, the rebuild after an edit, and what a command costs in memory.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <map>
#include <memory>
#include <random>

#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"

namespace {

class TBenchCommand : public TCustomCommand {
 public:
  using TCustomCommand::TCustomCommand;
  class TClass : public TCommandClassDescriptor {
   public:
    using TCommandClassDescriptor::TCommandClassDescriptor;
    int32_t GetMaxAddress() const override { return 999; }
    const TCommandClassDescriptor* GetListClass() const override { return this; }
  };
  static const TClass& ClassDescriptor() {
    static const TClass d("TBenchCommand", &TCustomCommand::ClassDescriptor(), &CreateCommandOf<TBenchCommand>);
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
};

// A store of count commands over addresses lists, made in time order as a project loads.
struct TBenchStore {
  TBenchStore(int64_t count, int32_t addresses) : store(nullptr, &access) {
    store.BeginOrEndUpdate(false);
    std::mt19937_64 rng(1);
    int64_t start = 0;
    for (int64_t i = 0; i < count; ++i) {
      start += int64_t(rng() % 2000000) + 1;  // 0.1 ms .. 200 ms apart
      TBenchCommand* c = NewCommand<TBenchCommand>(&store);
      c->SetAddress(int32_t(i % addresses));
      c->SetStartTime(start);
      c->SetDuration(int64_t(rng() % 20000000));
    }
    store.BeginOrEndUpdate(true);
    lastStart = start;
  }
  TSyncThreadAccessManager access;
  TCommandListmanager store;
  int64_t lastStart = 0;
};

TBenchStore& SingleListStore(int64_t count) {
  static std::map<int64_t, std::unique_ptr<TBenchStore>> stores;
  auto& s = stores[count];
  if (!s) s = std::make_unique<TBenchStore>(count, 1);
  return *s;
}

// What an output does at a random show time: enter shared with its own time-out, take the
// command due, leave.
void BM_CommandDueAtRandomTime(benchmark::State& state) {
  TBenchStore& s = SingleListStore(state.range(0));
  TCommandList* list = s.store.GetCommandList(&TBenchCommand::ClassDescriptor(), 0, false);
  std::mt19937_64 rng(2);
  int32_t slot = -1;
  for (auto _ : state) {
    const int64_t t = int64_t(rng() % uint64_t(s.lastStart));
    if (s.store.BeginAccess(false, &slot, 1000)) {
      benchmark::DoNotOptimize(list->GetCommandAtTime(t));
      s.store.EndAccess(false, &slot);
    }
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CommandDueAtRandomTime)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oLogN);

// Playback: steadily rising times are answered from the remembered index.
void BM_CommandDueDuringPlayback(benchmark::State& state) {
  TBenchStore& s = SingleListStore(state.range(0));
  TCommandList* list = s.store.GetCommandList(&TBenchCommand::ClassDescriptor(), 0, false);
  int32_t slot = -1;
  int64_t t = 0;
  for (auto _ : state) {
    t += 400000;  // one 25 fps frame
    if (t > s.lastStart) t = 0;
    if (s.store.BeginAccess(false, &slot, 1000)) {
      benchmark::DoNotOptimize(list->GetCommandAtTime(t));
      s.store.EndAccess(false, &slot);
    }
  }
}
BENCHMARK(BM_CommandDueDuringPlayback)->Arg(1000000);

// The full rebuild after an edit: every command re-placed, lists sorted, durations
// recomputed, groups, selection and used files rebuilt.
void BM_RebuildIndexes(benchmark::State& state) {
  TBenchStore s(state.range(0), 100);
  for (auto _ : state) s.store.RebuildIndexes(true, false);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RebuildIndexes)->Arg(100000)->Unit(benchmark::kMillisecond);

// Memory: a base-class command (its size and what it owns), and the heap a store spends
// per command with its lists and indexes.
void BM_MemoryPerCommand(benchmark::State& state) {
  const int64_t count = state.range(0);
  double storeBytes = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    {
      TBenchStore s(count, 100);
      storeBytes = double(mallinfo2().uordblks - before) / double(count);
    }
  }
  TSyncThreadAccessManager access;
  TCommandListmanager store(nullptr, &access);
  TCustomCommand* plain = NewCommand<TCustomCommand>(&store);
  const size_t owned = plain->GetComment().capacity() > 15 ? plain->GetComment().capacity() + 1 : 0;
  state.counters["sizeof_command"] = double(sizeof(TCustomCommand));
  state.counters["bytes_per_command"] = double(sizeof(TCustomCommand) + owned);
  state.counters["store_bytes_per_command"] = storeBytes;
}
BENCHMARK(BM_MemoryPerCommand)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
