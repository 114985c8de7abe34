// A file upload from the MOX-NET server to a loopback client on the real master tick:
// throughput, and the longest server step on the user-interface thread. The file is
// ORVEL_MOXNET_BENCH_MB megabytes (200 unless set).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "foundation/Program_Log.h"
#include "network/moxnet/MOX_LAN_Protocol.h"
#include "network/moxnet/MOX_LAN_Server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Serves a temporary file from an in-process server to two loopback sockets, with server and
// client sharing one thread and one loop. The benchmark function writes the file, starts the
// server on a free port pair, answers its authentification requests and then asks for the file by
// its path. The host stub returns that same path from its file lookup, so the request leads
// straight to the temporary file. Each turn of the loop runs the Qt events first and then one
// timed server tick, until the bytes have arrived or the deadline passes.
struct TBenchHost : IMoxNetServerHost {
  std::string file;
  uint8_t TransportState() override { return 1; }
  int64_t ShowPosition() override { return 0; }
  double PlaybackRate() override { return 1.0; }
  std::string OpenProjectFile() override { return ""; }
  void AddUsedFiles(std::vector<std::string>& files) override { files.push_back(file); }
  std::string FindFile(const std::string& name) override { return name; }
};

uint32_t NowMs() {
  return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// Probes by really listening on both ports, since the transfer port must be the control port plus
// one. The process id spreads the start over 30000 to 49999: id 1234 gives 13574, so the first
// pair tried is 43574 and 43575. Both probe sockets close on return, which frees the ports for the
// server.
uint16_t FreePortPair() {
  for (uint16_t base = uint16_t(30000 + (::getpid() * 11) % 20000);; base = uint16_t(base + 2)) {
    QTcpServer a, b;
    if (a.listen(QHostAddress::LocalHost, base) && b.listen(QHostAddress::LocalHost, uint16_t(base + 1))) return base;
  }
}

void BM_UploadToLoopbackClient(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "bench_MoxNetUpload";
  static char* argv[] = {name, nullptr};
  // Qt keeps a reference to argc and to argv, so these are static like the application itself.
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  const TLogLineSink previousSink = SetLogLineSink([](const std::string&, bool) {});
  const char* mb = std::getenv("ORVEL_MOXNET_BENCH_MB");
  // Widening to 64 bits comes before the multiplication, so 3000 MB gives 3000000000 without
  // overflowing an int.
  const int64_t size = int64_t(mb ? std::atoi(mb) : 200) * 1000000;
  TBenchHost host;
  host.file = (fs::temp_directory_path() / ("moxnet-bench-" + std::to_string(::getpid()) + ".avi")).string();
  {
    std::ofstream out(host.file, std::ios::binary);
    const std::string block(1000000, 'm');
    for (int64_t written = 0; written < size; written += int64_t(block.size())) out << block;
  }
  double longestStepMs = 0, seconds = 0;
  for (auto _ : state) {
    TMOXLANServer server(host, &NowMs);
    server.ServerTick(NowMs());
    const uint16_t port = FreePortPair();
    server.ControlServer().SetBindAddress("127.0.0.1");
    server.TransferServer().SetBindAddress("127.0.0.1");
    server.SetPortText(std::to_string(port));
    // Addresses and port are set before the server is enabled.
    server.SetServerEnabled(true);
    QTcpSocket control, transfer;
    std::string received;
    int64_t bytes = 0;
    QObject::connect(&control, &QIODevice::readyRead, [&] {
      const QByteArray d = control.readAll();
      received.append(d.constData(), size_t(d.size()));
    });
    // The payload is counted and dropped, so the client's memory does not grow with the file.
    QObject::connect(&transfer, &QIODevice::readyRead, [&] { bytes += transfer.readAll().size(); });
    control.bind(QHostAddress("127.0.0.2"), 0);
    control.connectToHost(QHostAddress::LocalHost, port);
    transfer.bind(QHostAddress("127.0.0.2"), 0);
    transfer.connectToHost(QHostAddress::LocalHost, uint16_t(port + 1));
    size_t answered = 0;
    bool requested = false;
    Clock::time_point start;
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(60);
    while (bytes < size && Clock::now() < giveUp) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      // Only the tick is timed; the client's socket work runs in processEvents, outside this span.
      const auto stepStart = Clock::now();
      server.ServerTick(NowMs());
      const double stepMs = std::chrono::duration<double, std::milli>(Clock::now() - stepStart).count();
      // Ticks before the file request belong to the handshake and stay out of the maximum.
      if (requested) longestStepMs = std::max(longestStepMs, stepMs);
      // The search runs over all text received so far, so a request split between two reads is
      // found once its rest arrives. Moving answered one past the match keeps a request from being
      // answered twice.
      for (size_t at = received.find("^RequestAuthentification", answered); at != std::string::npos;
           at = received.find("^RequestAuthentification", answered)) {
        answered = at + 1;
        const std::string id = moxnet::MakeMessage("^DeliverAuthentification:", TMOXLANServer::BuildIdentification(""));
        control.write(id.data(), qint64(id.size()));
      }
      if (!requested && received.find("^Authentification:") != std::string::npos) {
        // A host no definition names gets files once the operator ticks media sync.
        for (int32_t i = 0; i < server.List()->Count(); ++i) server.List()->Items(i)->MediaSync = true;
        const std::string ask = moxnet::MakeMessage("^RequestFile=", host.file);
        control.write(ask.data(), qint64(ask.size()));
        requested = true;
        // Throughput is measured from the request on, without connecting and authentification.
        start = Clock::now();
      }
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (bytes < size) state.SkipWithError("the upload did not finish");
  }
  // The lower bound on seconds avoids a division by zero; 200 MB in 0.5 s gives 400.
  state.counters["MB_per_s"] = double(size) / 1e6 / std::max(seconds, 1e-9);
  state.counters["longest_step_ms"] = longestStepMs;
  std::error_code ec;
  fs::remove(host.file, ec);
  SetLogLineSink(previousSink);
}

BENCHMARK(BM_UploadToLoopbackClient)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
