// One frame of sub-track outputs: 300 devices, each evaluating 10 value classes at one
// show time, as the render loop and the DMX output do per frame (target below 1 ms).
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/CommandList_Manager.h"
#include "project/FadeEvaluation.h"
#include "project/SubTrackCommands.h"

namespace {

// Fills a command store with 10 classes of fades at 300 addresses, 40 commands in each list, then
// times one evaluation of all 3000 lists per simulated frame. The class templates give each number
// its own command type, so every class and address pair has its own list. Filling happens inside
// one bulk update; the list pointers are fetched only after it ends and then reused by every
// frame.
constexpr int32_t kDevices = 300;
constexpr int32_t kClasses = 10;
constexpr int32_t kCommandsPerList = 40;

class TBenchClass : public TCustomSubTrackFadeValuesCommand::TClass {
 public:
  using TCustomSubTrackFadeValuesCommand::TClass::TClass;
  int32_t GetMaxAddress() const override { return 999; }
};

// Four values (a colour, a position with a parameter); cubic fades.
template <int N>
class TBenchFadeCommand : public TCustomSubTrackFadeValuesCommand {
 public:
  explicit TBenchFadeCommand(TCommandListmanager* store) : TCustomSubTrackFadeValuesCommand(store) { InitValues(); }
  // One static descriptor exists per N, and the number in its name keeps the ten classes apart, as
  // in "TBenchFadeCommand3".
  static const TBenchClass& ClassDescriptor() {
    static const TBenchClass d("TBenchFadeCommand" + std::to_string(N),
                               &TCustomSubTrackFadeValuesCommand::ClassDescriptor(),
                               &CreateCommandOf<TBenchFadeCommand<N>>);
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  int32_t GetValueCount() const override { return 4; }
  float GetMaxValue(int32_t) const override { return 1000.0f; }
};

template <int N>
void AddLists(TCommandListmanager& store) {
  for (int32_t address = 0; address < kDevices; ++address) {
    for (int32_t k = 0; k < kCommandsPerList; ++k) {
      auto* c = NewCommand<TBenchFadeCommand<N>>(&store);
      c->SetAddress(address);
      // Each address starts 1000 units later than the one before, so the lists do not all change
      // command at the same instant. Address 2, command 3 runs from 30002000 to 40002000, exactly
      // where command 4 begins.
      c->SetStartTime(int64_t(k) * 10000000 + address * 1000);
      c->SetDuration(10000000);  // touching fades
      c->SetInterpolation(k % 2);
      // The remainder keeps values within 0 to 99, below the maximum of 1000, and neighbouring
      // commands differ by 7 before wrapping, so the fades have a real change to compute.
      for (int32_t i = 0; i < 4; ++i) c->SetValue(i, float((k * 7 + i * 3 + address) % 100));
      c->GetCommandList();
    }
  }
}

template <int N>
void FetchLists(TCommandListmanager& store, std::vector<TCommandList*>& lists) {
  for (int32_t address = 0; address < kDevices; ++address)
    lists.push_back(store.GetCommandList(&TBenchFadeCommand<N>::ClassDescriptor(), address, false));
}

// The comma fold runs AddLists for N = 0, 1, 2 and so on, in that order.
template <int... N>
void AddAll(TCommandListmanager& store, std::integer_sequence<int, N...>) {
  (AddLists<N>(store), ...);
}

template <int... N>
void FetchAll(TCommandListmanager& store, std::vector<TCommandList*>& lists, std::integer_sequence<int, N...>) {
  (FetchLists<N>(store, lists), ...);
}

struct TFrameSetup {
  TFrameSetup() : store(nullptr, &access) {
    store.BeginOrEndUpdate(false);
    AddAll(store, std::make_integer_sequence<int, kClasses>());
    store.BeginOrEndUpdate(true);
    // The lists are rebuilt when the update ends; fetched after it.
    FetchAll(store, lists, std::make_integer_sequence<int, kClasses>());
    values.resize(lists.size());
  }
  // Declared before the store, which receives its address: it is built first and destroyed last.
  TSyncThreadAccessManager access;
  TCommandListmanager store;
  std::vector<TCommandList*> lists;
  // Slot i holds the four results of list i; sized once, so no frame allocates here.
  std::vector<std::array<float, 4>> values;
};

void BM_FadeFrame300Devices10Classes(benchmark::State& state) {
  static TFrameSetup setup;
  const float defaults[4] = {0, 0, 0, 0};
  // Starts at 52500000, a quarter into command 5 of address 0. With steps of 400000 a fade of
  // 10000000 spans 25 frames.
  int64_t time = 5 * 10000000 + 2500000;
  for (auto _ : state) {
    bool changed = false;
    for (size_t i = 0; i < setup.lists.size(); ++i)
      EvaluateFadeValuesAtTime(setup.lists[i], setup.values[i].data(), defaults, time, 4, changed, nullptr);
    benchmark::DoNotOptimize(changed);
    time += 400000;  // 40 ms per frame: playback walks forward
    // Jumps back before the lists run out: the last command of address 0 ends at 400000000, so
    // every frame finds a fade at its time.
    if (time > 35 * 10000000) time = 5 * 10000000;
  }
  state.counters["evaluations"] = double(setup.lists.size());
}
BENCHMARK(BM_FadeFrame300Devices10Classes)->Unit(benchmark::kMicrosecond);

}  // namespace
