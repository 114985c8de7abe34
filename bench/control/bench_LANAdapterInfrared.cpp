// From an infrared line a LAN adapter box sends on loopback to the engine's new transport
// state: the device's read, framing and line handling, its inputs preset's match, the
// manager and row, alternating a key for ".START" and one for ".STOP". Targets: median under
// 2 ms, 99th percentile under 10 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/control/LatencyPercentile.h"
#include "control/adapters/KEL_LAN_Adapter_Device.h"
#include "control/adapters/KEL_LAN_Adapter_Manager.h"
#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "project/GlobalMedia_Manager.h"
#include "tests/support/NullTimeline.h"
#include "tests/support/SimulatedLANAdapter.h"
#include "tests/support/TempEnvironment.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times the way from an infrared line written by a simulated box to the engine's changed transport
// state. The box, the device and the engine are all driven from this thread, which processes Qt
// events until the wanted state appears. Two key lines are mapped to start and stop and sent in
// turn, and each round adds one latency sample. Global settings are swapped for the run and put
// back at the end.
void BM_InfraredLineToEngineState(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "bench_LANAdapterInfrared";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  TTempEnvironment env;
  const std::filesystem::path savedFolder = NetAdapterPresetsPath;
  // Set before the adapter manager exists, so that the presets it works with belong to the
  // temporary folder.
  NetAdapterPresetsPath = env.Root();
  const TLogLineSink previousSink = SetLogLineSink([](const std::string&, bool) {});
  ProgramClosing = false;
  TNullTimeline timeline;
  TGlobalMediaManager engine(false, {}, /*runThread=*/false);
  engine.SetActiveMehrSpurControl(&timeline);
  TKEL_RemoteCommands_Manager commands;
  commands.SetEngineForTests(&engine, nullptr);
  // Lives outside the inner block: the adapters, with their connection, are destroyed before the
  // box, the commands and the engine they use.
  TSimulatedLANAdapter box;
  {
    TKEL_LAN_Adapter_Manager adapters;
    adapters.SetRemoteCommands(&commands);
    adapters.Start();
    TKEL_LAN_Adapter_Device& device = *adapters.GetDevice(0);
    TKEL_LAN_Adapter_InputsPreset& preset = *device.Preset();
    const char* keys[][2] = {{"IR_DevA:input=1\n", ".START"}, {"IR_DevA:input=2\n", ".STOP"}};
    // Both inputs are in the preset before the device is activated, so the first line sent already
    // finds its match.
    for (const auto& key : keys) {
      TKEL_LAN_Adapter_Input* input = preset.AddInput();
      input->InputString = key[0];
      input->OutputCommand = key[1];
    }
    device.SetHost("127.0.0.1");
    device.SetPort(std::to_string(box.Port()));
    device.SetActive(true);
    while (!device.IsConnected() || !box.HasPeer()) QCoreApplication::processEvents();

    std::vector<double> latencies;
    // Alternating guarantees that every wait begins in the other state. The same key twice would
    // find its state already reached and record a latency near zero.
    bool start = true;
    for (auto _ : state) {
      const uint8_t wanted = start ? 3 : 1;
      const Clock::time_point t0 = Clock::now();
      box.Write(start ? keys[0][0] : keys[1][0]);
      while (engine.TransportState() != wanted) QCoreApplication::processEvents();
      latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      start = !start;
    }
    // Percentile takes its samples by value, so its reordering leaves this vector intact for the
    // second call. With 500 samples the median is sorted index 250 and the 99th percentile index
    // 494.
    state.counters["median_ms"] = Percentile(latencies, 0.5);
    state.counters["p99_ms"] = Percentile(latencies, 0.99);
  }
  NetAdapterPresetsPath = savedFolder;
  SetLogLineSink(previousSink);
}

// The fixed count gives the 99th percentile enough samples, and real time includes the waiting
// that CPU time would leave out.
BENCHMARK(BM_InfraredLineToEngineState)->Iterations(500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
