// A MOX-NET server and three loopback clients play on the machine clock; each client's
// engine runs at the rate the client sets and starts 2 s behind. Every 100 ms each client's
// position is compared with the server's: the time until every later sample stays within
// one frame (20 ms) and within 5 ms, the largest distance after the first, and each
// client's 99th percentile once it has caught up (its first sample within 5 ms: the
// rate steps below 20 ms take a second or two and are part of catching up, not of
// following). The 99th percentile from the 20 ms point is kept beside it.
// The show plays 10 s by default (CI smoke run); ORVEL_MOXNET_SYNC_BENCH_SECONDS=60 gives
// the full run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "network/moxnet/MOX_LAN_Client.h"
#include "network/moxnet/MOX_LAN_Server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

uint32_t SyncNowMs() {
  return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// Show time (100 ns) that runs with the machine clock at a rate, from a start position.
struct TClockShow {
  Clock::time_point at = Clock::now();
  double position = 0, rate = 1.0;
  bool playing = true;
  double Now() {
    const Clock::time_point t = Clock::now();
    if (playing) position += rate * std::chrono::duration<double>(t - at).count() * 1e7;
    at = t;
    return position;
  }
};

struct TSyncServerHost : IMoxNetServerHost {
  TClockShow show;
  uint8_t TransportState() override { return 3; }
  int64_t ShowPosition() override { return int64_t(show.Now()); }
  double PlaybackRate() override { return 1.0; }
  std::string OpenProjectFile() override { return ""; }
  std::string FindFile(const std::string&) override { return ""; }
};

struct TSyncClientEngine : IMoxNetClientHost {
  TClockShow show;
  uint8_t TransportState() override { return show.playing ? 3 : 1; }
  int64_t ShowPosition() override { return int64_t(show.Now()); }
  double PlaybackRate() override { return show.rate; }
  void SetTransportState(uint8_t s) override {
    show.Now();
    show.playing = s == 3;
  }
  void SetPosition(int64_t p) override {
    show.Now();
    show.position = double(p);
  }
  void SetPlaybackRate(double r) override {
    show.Now();
    show.rate = r;
  }
  std::string OpenProjectFile() override { return "/bench/show.MOX_Project_ORVEL"; }
  bool externalClock = false;
  bool ExternalClockMode() override { return externalClock; }
  void SetExternalClockMode(bool on) override { externalClock = on; }
};

uint16_t SyncFreePortPair() {
  for (uint16_t base = uint16_t(30000 + (::getpid() * 13) % 20000);; base = uint16_t(base + 2)) {
    QTcpServer a, b;
    if (a.listen(QHostAddress::LocalHost, base) && b.listen(QHostAddress::LocalHost, uint16_t(base + 1))) return base;
  }
}

void BM_ThreeClientsFollowAPlayingServer(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "bench_MoxNetClientSync";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  const TLogLineSink previousSink = SetLogLineSink([](const std::string&, bool) {});
  const char* secondsText = std::getenv("ORVEL_MOXNET_SYNC_BENCH_SECONDS");
  const double playSeconds = secondsText ? std::max(1, std::atoi(secondsText)) : 10;
  const fs::path root = fs::temp_directory_path() / ("moxnet-sync-bench-" + std::to_string(::getpid()));
  SetClientProjectsPath(root);
  double convergedS = 0, within5S = 0, worstMs = 0, worstP99Ms = 0, worstP99From20Ms = 0;
  int caughtUpClients = 0;
  for (auto _ : state) {
    TSyncServerHost serverHost;
    TMOXLANServer server(serverHost, &SyncNowMs);
    server.ServerTick(SyncNowMs());
    const uint16_t port = SyncFreePortPair();
    server.ControlServer().SetBindAddress("127.0.0.1");
    server.TransferServer().SetBindAddress("127.0.0.1");
    server.SetPortText(std::to_string(port));
    server.SetServerEnabled(true);
    std::vector<std::unique_ptr<TSyncClientEngine>> engines;
    std::vector<std::unique_ptr<TMOXLANClient>> clients;
    for (int i = 0; i < 3; ++i) {
      engines.push_back(std::make_unique<TSyncClientEngine>());
      clients.push_back(std::make_unique<TMOXLANClient>(*engines.back(), &SyncNowMs));
      TMoxNetClientSettings s;
      s.Host = "127.0.0.1";
      s.Port = std::to_string(port);
      s.ClientName = std::string("SYNC") + char('A' + i);
      const std::string address = "127.0.0." + std::to_string(i + 2);
      clients.back()->CommandSocket().SetLocalAddress(address);
      clients.back()->TransferSocket().SetLocalAddress(address);
      clients.back()->ApplySettings(s);
      clients.back()->SetEnabled(true);
    }
    auto step = [&] {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
      server.ServerTick(SyncNowMs());
      for (auto& c : clients) c->Tick(SyncNowMs());
    };
    // Connected and accepted first; then every client starts 2 s behind the server.
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(20);
    auto accepted = [&] {
      for (auto& c : clients)
        if (!c->IsConnectedAndAccepted()) return false;
      return true;
    };
    while (!accepted() && Clock::now() < giveUp) step();
    if (!accepted()) {
      state.SkipWithError("the clients were not accepted");
      break;
    }
    // Hosts no definition names are followed once the operator enables them.
    for (int32_t i = 0; i < server.List()->Count(); ++i) server.List()->Items(i)->Enabled = true;
    for (auto& e : engines) e->SetPosition(serverHost.ShowPosition() - 20000000);
    std::vector<std::vector<double>> errors(clients.size());
    const Clock::time_point start = Clock::now();
    Clock::time_point nextSample = start;
    while (std::chrono::duration<double>(Clock::now() - start).count() < playSeconds) {
      step();
      if (Clock::now() < nextSample) continue;
      nextSample += std::chrono::milliseconds(100);
      const double server100ns = serverHost.show.Now();
      for (size_t i = 0; i < engines.size(); ++i) errors[i].push_back((engines[i]->show.Now() - server100ns) / 1e4);
    }
    // Converged: from the first sample after which every client stays within 20 ms (and,
    // closer, within 5 ms).
    auto settledAfter = [&](double ms) {
      size_t first = 0;
      for (const auto& e : errors)
        for (size_t k = 0; k < e.size(); ++k)
          if (std::abs(e[k]) >= ms) first = std::max(first, k + 1);
      return first;
    };
    const size_t firstGood = settledAfter(20);
    convergedS = double(firstGood) * 0.1;
    within5S = double(settledAfter(5)) * 0.1;
    worstMs = worstP99From20Ms = 0;
    worstP99Ms = -1;  // stays so when no client has caught up
    caughtUpClients = 0;
    // The 99th percentile of the distances from one sample on; -1 when there are none.
    auto p99From = [](const std::vector<double>& e, size_t from, double* largest) {
      std::vector<double> after;
      for (size_t k = from; k < e.size(); ++k) after.push_back(std::abs(e[k]));
      if (after.empty()) return -1.0;
      std::sort(after.begin(), after.end());
      if (largest) *largest = std::max(*largest, after.back());
      return after[std::min(after.size() - 1, size_t(double(after.size()) * 0.99))];
    };
    for (const auto& e : errors) {
      worstP99From20Ms = std::max(worstP99From20Ms, p99From(e, firstGood, &worstMs));
      size_t caughtUp = 0;
      while (caughtUp < e.size() && std::abs(e[caughtUp]) >= 5) ++caughtUp;
      // A short run may end before a client has caught up: it is counted, not measured.
      if (caughtUp < e.size()) ++caughtUpClients;
      worstP99Ms = std::max(worstP99Ms, p99From(e, caughtUp, nullptr));
    }
    if (firstGood >= errors.front().size()) state.SkipWithError("the clients did not converge");
  }
  state.counters["converged_s"] = convergedS;
  state.counters["within_5ms_s"] = within5S;
  state.counters["max_after_ms"] = worstMs;
  state.counters["worst_p99_ms"] = worstP99Ms;
  state.counters["worst_p99_from_20ms_ms"] = worstP99From20Ms;
  state.counters["caught_up_clients"] = caughtUpClients;
  std::error_code ec;
  fs::remove_all(root, ec);
  SetLogLineSink(previousSink);
}

BENCHMARK(BM_ThreeClientsFollowAPlayingServer)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
