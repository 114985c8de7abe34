// The 3D output's frame preparation: 300 used objects, each with a load-object command in
// force, a set-parameters command and 10 running fades, every object loaded and drawn; one
// PrepareFrame, two render passes and FinishFrame per iteration, on the show-wide access of
// the process; each object also evaluates the enabled scene of its address. Target: under
// 2 ms a frame on one core, with no allocation once the lists are built (the "allocations"
// counter, per frame).
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "bench/CountedAllocations.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_FrameCycle.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_SetParametersCommand.h"
#include "project/ClassDescriptors.h"
#include "project/CommandList_Manager.h"
#include "tests/support/ShowTimeUnits.h"


namespace {

// Running fades on one address: every object class once, two of position.
template <class C>
void AddBenchFade(TCommandListmanager* store, int32_t address, double start) {
  auto* c = NewCommand<C>(store);
  c->SetAddress(address);
  c->SetStartTime(Sec(start));
  c->SetDuration(Sec(590));
  for (int32_t i = 0; i < c->GetValueCount(); ++i) c->SetValue(i, 0.5f);
  c->GetCommandList();
}

void AddBenchFades(TCommandListmanager* store, int32_t a) {
  AddBenchFade<TLumaGRIDObjectFadeColorRGBCommand>(store, a, 1);
  AddBenchFade<TLumaGRIDObjectFadeColorACommand>(store, a, 1);
  AddBenchFade<TLumaGRIDObjectFadePositionCommand>(store, a, 0);
  AddBenchFade<TLumaGRIDObjectFadePositionCommand>(store, a, 10);
  AddBenchFade<TLumaGRIDObjectFadeRotationCommand>(store, a, 1);
  AddBenchFade<TLumaGRIDObjectFadeScaleCommand>(store, a, 1);
  AddBenchFade<TLumaGRIDObjectFadeParametersCommand>(store, a, 1);
  AddBenchFade<TLumaGRIDShaderFadeAllValuesCommand>(store, a, 1);
  AddBenchFade<TLumaGRIDShaderFadeValueCommand_0>(store, a, 1);
  AddBenchFade<TLumaGRIDstreamingMEDIAVideoOffsetCommand>(store, a, 1);
}

class TBenchFrameOutput : public ILumaGRIDFrameOutput {
 public:
  std::string StatusText() override { return {}; }
  void SetStatusText(const std::string&) override {}
  void DrawDevice(TLumaGRID_ObjectDevice& device) override { benchmark::DoNotOptimize(device.DrawIndex); }
};

struct TBenchFrameSetup {
  TBenchFrameSetup() {
    RegisterCommandClasses(LumaGRIDCommandClasses());
    store = std::make_unique<TCommandListmanager>(nullptr, &access);
    {
      TCommandStoreAccess write(store.get(), true);
      for (int32_t a = 0; a <= LumaGRIDMaxAddress; ++a) {
        auto* load = NewCommand<TLumaGRIDObjectLoadObjectCommand>(store.get());
        load->SetAddress(a);
        load->SetStartTime(Sec(1));
        load->SetDuration(Sec(600));
        load->SetImageFileName(0, "pictures/bench.png");
        load->GetCommandList();
        load->CommitEffectiveTimes();
        auto* parameters = NewCommand<TLumaGRIDObjectSetParametersCommand>(store.get());
        parameters->SetAddress(a);
        parameters->SetStartTime(0);
        parameters->Status().DrawOrder = a % 7;
        parameters->GetCommandList();
        AddBenchFades(store.get(), a);
      }
    }
    for (int32_t a = 0; a <= LumaGRIDMaxAddress; ++a) {
      devices[size_t(a)] =
          std::make_unique<TLumaGRID_ObjectDevice>(nullptr, cycle, a, nullptr, cycle.LoadMarker(a), cycle.ValuesMarker(a));
      devices[size_t(a)]->SetEnabled(true);
      cycle.SetObjectDevice(a, devices[size_t(a)].get());
      // The address's other devices, wired as the manager wires them; a loaded project's
      // cameras are enabled.
      others[size_t(a)] = MakeLumaGRIDAddressDevices(cycle, a);
      others[size_t(a)].Scene->SetEnabled(true);
    }
    cycle.UpdateUsedObjectDevices();
    Frame();
    for (auto& d : devices) d->Image().MarkLoaded();
    Frame();
  }
  ~TBenchFrameSetup() {
    for (auto& d : devices) d.reset();
    store.reset();
    UnregisterCommandClasses();
  }
  void Frame() {
    cycle.PrepareFrame();
    cycle.DrawObjects();
    cycle.DrawObjects();
    cycle.FinishFrame();
  }

  TSyncThreadAccessManager access;
  TLumaGRIDSyncFrameAccess frameAccess{[this] { return &access; }};
  std::unique_ptr<TCommandListmanager> store;
  TBenchFrameOutput output;
  int64_t showTime = Sec(30);
  TLumaGRIDFrameCycle cycle{output, frameAccess, [this] { return store.get(); }, [this] { return showTime; }};
  std::array<std::unique_ptr<TLumaGRID_ObjectDevice>, LumaGRIDMaxAddress + 1> devices;
  std::array<TLumaGRIDAddressDeviceSet, LumaGRIDMaxAddress + 1> others;
};

void BM_PrepareFrame300Objects(benchmark::State& state) {
  TBenchFrameSetup setup;
  const int64_t allocationsBefore = gAllocations.load();
  for (auto _ : state) {
    setup.showTime += Sec(0.02);
    setup.Frame();
  }
  const double allocations = double(gAllocations.load() - allocationsBefore);
  state.counters["drawn"] = double(setup.cycle.DrawList().size());
  state.counters["allocations"] = benchmark::Counter(allocations, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PrepareFrame300Objects)->Unit(benchmark::kMicrosecond);

}  // namespace
