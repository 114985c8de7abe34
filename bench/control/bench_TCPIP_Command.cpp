// From a line sent by a loopback peer to the engine's new transport state: the command
// server's read, framing, manager and row, alternating ".START" and ".STOP".
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/control/LatencyPercentile.h"
#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "control/remote/TCPIP_CommandLinks.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "project/GlobalMedia_Manager.h"
#include "tests/support/NullTimeline.h"

namespace {

using Clock = std::chrono::steady_clock;

// Everything runs on this one thread: the engine is built without a thread of its own, and the
// server's socket is served inside processEvents(). Each wait loop below therefore drives the
// server as well as polling for the result, and a plain sleep there would never end.
void BM_LineToEngineState(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "bench_TCPIP_Command";
  static char* argv[] = {name, nullptr};
  // Qt keeps references to argc and argv, so they must live as long as the application object;
  // hence the statics. An application that already exists is used as it is.
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  const TLogLineSink previousSink = SetLogLineSink([](const std::string&, bool) {});
  ProgramClosing = false;
  TNullTimeline timeline;
  TGlobalMediaManager engine(false, {}, /*runThread=*/false);
  engine.SetActiveMehrSpurControl(&timeline);
  TKEL_RemoteCommands_Manager manager;
  manager.SetEngineForTests(&engine, nullptr);
  TTCPIPCommandServer server(&manager);
  server.Server.SetBindAddress("127.0.0.1");
  // Port 0 lets the system pick a free port, so the peer can ask for the number only after the
  // server is enabled.
  server.Server.SetPort(0);
  server.SetServerEnabled(true);
  QTcpSocket peer;
  peer.connectToHost(QHostAddress::LocalHost, server.Server.ListeningPort());
  while (server.Server.ClientCount() == 0) QCoreApplication::processEvents();

  std::vector<double> latencies;
  bool start = true;
  for (auto _ : state) {
    // The two lines must alternate: a second ".START" in a row would find state 3 already there,
    // and the wait would end at once with a latency near zero.
    const uint8_t wanted = start ? 3 : 1;
    const Clock::time_point t0 = Clock::now();
    peer.write(start ? ".START\r\n" : ".STOP\r\n");
    // Hands the line to the socket now instead of at the next turn of the event loop.
    peer.flush();
    while (engine.TransportState() != wanted) QCoreApplication::processEvents();
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    start = !start;
  }
  state.counters["median_ms"] = Percentile(latencies, 0.5);
  state.counters["p99_ms"] = Percentile(latencies, 0.99);
  server.SetServerEnabled(false);
  SetLogLineSink(previousSink);
}

BENCHMARK(BM_LineToEngineState)->Iterations(500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
