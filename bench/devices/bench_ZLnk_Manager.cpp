// The Z-LNK output's hot paths: preparing one buffer for 64 devices with 10000 fades each,
// and a show that changes every device every tick, played on the real clock to ports that
// pace their bytes at 9600 baud: the tick delays and the bytes per second per port. Then
// the exchanges outside the show on the same ports: how long a device scan holds the
// thread (a projector asked four times, a silent address) and a 1 KiB firmware download,
// each beside its budget of line time, pauses and read time-outs.
// The played show lasts 2 s by default (CI smoke run); ORVEL_ZLNK_BENCH_SECONDS=60 gives
// the full run.
#include <benchmark/benchmark.h>

#include <pty.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/ZLNK_Command.h"
#include "devices/ZLnk_Manager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "project/CommandList_Manager.h"
#include "tests/devices/AnsweringAdapters.h"
#include "tests/support/TempEnvironment.h"

namespace {

using Clock = std::chrono::steady_clock;

// The engine on the real clock, from the moment the show starts.
class TBenchEngine : public IZLnkEngine {
 public:
  Clock::time_point start = Clock::now();
  TCommandListmanager* store = nullptr;
  int64_t PositionMS() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  }
  void Sleep(uint32_t ms) override { sleep_.Sleep(ms); }
  void Interrupt() override { sleep_.Interrupt(); }
  int64_t GetPosition() override { return PositionMS() * ShowTimePerMillisecond; }
  TCommandListmanager* ActiveStore() override { return store; }
  bool ShowPlaying() override { return true; }
  bool BeginAccess() override { return TGlobalMediaManager::BeginAccess(false); }
  void EndAccess() override { TGlobalMediaManager::EndAccess(false); }
  bool OutputUpdatesEnabled() override { return true; }
  bool NewProjectSetup() override { return false; }
  bool IsConfiguredClient() override { return false; }
  uint32_t TickMS() override { return uint32_t(PositionMS()); }
  void Pause(uint32_t) override {}
  void RequestStop() override {}

 private:
  TInterruptibleSleep sleep_;
};

// A port that paces its writes as a 9600-baud UART does: the bytes go out back to back at
// 10 bits each on a line clock of the port's own, and a write is done once its last bytes
// sit in the 16-byte transmit FIFO, so the next write follows without a gap in the line.
// (Starting the line clock afresh at each write would lose the hand-over time on every
// write and make the line slower than 9600 baud.) It notes when each write was handed over.
class TPacingPort : public platform::TSerialPort {
 public:
  static constexpr size_t FifoBytes = 16;
  std::vector<Clock::time_point> starts;
  std::atomic<int64_t> bytes{0};
  // Waits until the line has sent everything handed to it.
  void WaitLineFree() {
    Clock::time_point until;
    {
      std::lock_guard lock(lineLock_);
      until = lineFree_;
    }
    std::this_thread::sleep_until(until);
  }

 protected:
  void WriteStarted(size_t count) override {
    starts.push_back(Clock::now());
    bytes += int64_t(count);
  }
  int Transmit(const uint8_t* data, size_t count, size_t& sent) override {
    const auto byteTime = std::chrono::nanoseconds(10 * 1000000000LL / 9600);
    Clock::time_point done;
    {
      std::lock_guard lock(lineLock_);
      lineFree_ = std::max(lineFree_, Clock::now()) + byteTime * int64_t(count);
      done = lineFree_ - byteTime * int64_t(std::min(count, FifoBytes));
    }
    const int error = TSerialPort::Transmit(data, count, sent);
    std::this_thread::sleep_until(done);
    return error;
  }

 private:
  std::mutex lineLock_;
  Clock::time_point lineFree_{};  // when the line has sent everything handed to it
};

struct TBenchSetup {
  TTempEnvironment env;
  std::unique_ptr<TCommandListmanager> store;
  TBenchEngine* engine = nullptr;
  std::unique_ptr<TZLnkManager> manager;

  // Every device a projector with fades of fadeMs each, alternating between 0 and 100 %;
  // of each block's 16 devices only the first changingPerBlock have fades.
  // paths: the devices of COM1.. (none: the ports stay off the machine's devices).
  TBenchSetup(int32_t fadesPerDevice, int64_t fadeMs, bool openPorts, const std::vector<std::string>& paths = {},
              int32_t changingPerBlock = ZLNKUsedAddressesPerBlock) {
    InitGlobaleDefinitionen();
    for (size_t b = 0; b < paths.size(); ++b) WriteGlobalString("SerialPorts", "COM" + std::to_string(b + 1), paths[b]);
    SetLogLineSink([](const std::string&, bool) {});
    if (!SyncThreadAccessManager) SyncThreadAccessManager = std::make_unique<TSyncThreadAccessManager>();
    TRS232Manager::SetRealDeviceFallback(false);
    store = std::make_unique<TCommandListmanager>();
    {
      TCommandStoreAccess access(store.get(), true);
      for (int32_t d = 0; d < ZLNKDeviceCount; ++d)
        for (int32_t i = 0; i < (d % ZLNKUsedAddressesPerBlock < changingPerBlock ? fadesPerDevice : 0); ++i) {
          // Times first, then the address: each fade joins the end of its list unsorted.
          auto* fade = NewCommand<TZLNKLampCommand>(store.get());
          fade->SetStartTime(i * fadeMs * ShowTimePerMillisecond);
          fade->SetDuration(fadeMs * ShowTimePerMillisecond);
          fade->SetDestBrightness(i % 2 ? 0 : 100);
          fade->SetAddress(d);
          fade->GetCommandList();
        }
    }
    auto e = std::make_unique<TBenchEngine>();
    engine = e.get();
    engine->store = store.get();
    manager = std::make_unique<TZLnkManager>(std::move(e));
    TZLNKManagerSettings settings = manager->GetSettingsRecord();
    for (int32_t b = 0; b < ZLNKAddressBlockCount; ++b) settings.COMNumbers[size_t(b)] = b + 1;
    for (auto& c : settings.CustomSettings) c.Enabled = true;
    settings.PortsOpen = openPorts;
    manager->ApplySettingsRecord(settings);
    for (int32_t d = 0; d < ZLNKDeviceCount; ++d) manager->GetDevice(d).SetEnabled(true);
  }
  ~TBenchSetup() {
    manager.reset();
    store.reset();
    TRS232Manager::SetPortFactory({});
    FinalizeGlobaleDefinitionen();
  }
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void BM_PrepareOutputBuffer(benchmark::State& state) {
  TBenchSetup setup(10000, 100, false);
  TZLnkManager& m = *setup.manager;
  int32_t index = 0;
  for (auto _ : state) {
    m.PrepareOutputBuffer(index, index % 20);
    ++index;
    if (m.GetPositionMS() >= 990 * ShowTimePerSecond) m.SetPositionMS(0);
  }
  state.counters["devices"] = ZLNKDeviceCount;
}
BENCHMARK(BM_PrepareOutputBuffer)->Unit(benchmark::kMicrosecond);

void BM_PlayedShowOnPacingPorts(benchmark::State& state) {
  const char* env = std::getenv("ORVEL_ZLNK_BENCH_SECONDS");
  const int64_t seconds = env ? std::max(1, std::atoi(env)) : 2;
  for (auto _ : state) {
    std::vector<int> farSides;
    std::vector<TPacingPort*> ports(ZLNKAddressBlockCount, nullptr);
    std::mutex portsLock;
    // The setup maps COM1..4 onto pseudo-terminals and paces every port.
    std::vector<std::string> paths;
    for (int32_t b = 0; b < ZLNKAddressBlockCount; ++b) {
      std::string name;
      farSides.push_back(devtest::OpenRawPty(name));
      paths.push_back(name);
    }
    TRS232Manager::SetPortFactory([&](int32_t number) {
      auto port = std::make_unique<TPacingPort>();
      std::lock_guard lock(portsLock);
      ports[size_t(number - 1)] = port.get();
      return port;
    });
    std::atomic<bool> draining{true};
    std::thread drain([&] {
      uint8_t buffer[4096];
      while (draining) {
        std::vector<pollfd> p;
        for (int fd : farSides) p.push_back({fd, POLLIN, 0});
        if (::poll(p.data(), p.size(), 20) <= 0) continue;
        for (const pollfd& q : p)
          if (q.revents & POLLIN) [[maybe_unused]] ssize_t n = ::read(q.fd, buffer, sizeof buffer);
      }
    });
    {
      const auto changing = int32_t(state.range(0));
      auto* setup = new TBenchSetup(int32_t(seconds / 10 + 2), 10000, true, paths, changing);
      TZLnkManager& m = *setup->manager;
      {
        // The direct update of the applied settings leaves the line first: a show that
        // fills every period could never catch up with bytes queued before it.
        for (int32_t b = 0; b < ZLNKAddressBlockCount; ++b) m.GetPort(b).WaitForWriteFinished();
        std::lock_guard lock(portsLock);
        for (TPacingPort* port : ports)
          if (port) port->WaitLineFree();
        for (TPacingPort* port : ports)
          if (port) {
            port->starts.clear();
            port->bytes = 0;
          }
      }
      setup->engine->start = Clock::now();
      m.SetSchedulerState(ssRunning);
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      const int32_t errors = m.Scheduler().Errors();
      const int32_t schedulerMaxDelay = m.Scheduler().MaxDelay();
      m.SetSchedulerState(ssStopped);
      std::vector<double> delays;
      double bytesPerSecond = 0;
      {
        std::lock_guard lock(portsLock);
        for (TPacingPort* port : ports) {
          if (!port) continue;
          for (size_t k = 0; k < port->starts.size(); ++k) {
            const double at =
                std::chrono::duration<double, std::milli>(port->starts[k] - setup->engine->start).count();
            delays.push_back(std::max(0.0, at - double(k) * 50.0));
          }
          bytesPerSecond += double(port->bytes.load()) / double(seconds) / double(ZLNKAddressBlockCount);
        }
      }
      state.counters["tick_delay_p99_ms"] = Percentile(delays, 0.99);
      state.counters["tick_delay_max_ms"] = Percentile(delays, 1.0);
      state.counters["ticks_without_buffer"] = errors;
      state.counters["scheduler_max_delay_ms"] = schedulerMaxDelay;
      state.counters["bytes_per_s_per_port"] = bytesPerSecond;
      state.counters["line_bytes_per_s"] = 960;
      delete setup;
    }
    draining = false;
    drain.join();
    for (int fd : farSides) ::close(fd);
  }
}
// The argument: the devices of each block that change every tick. 16 books all 48 bytes of
// every period, the whole line: any late tick then leaves a backlog that never drains. 15
// leave a frame of room per period, which takes a backlog down by 3 ms a tick.
BENCHMARK(BM_PlayedShowOnPacingPorts)->Arg(16)->Arg(15)->Iterations(1)->Unit(benchmark::kSecond);

// ---------------------------------------------------------------------------------------
// Exchanges outside the show

// The pauses of the exchanges take their real time here.
class TPausingBenchEngine : public TBenchEngine {
 public:
  void Pause(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

constexpr double kByteMs = 10.0 * 1000.0 / 9600.0;

struct TExchangeBench {
  int farSide = -1;
  std::unique_ptr<TBenchSetup> setup;
  TZLnkManager* manager = nullptr;
  std::unique_ptr<devtest::TAnsweringBus> adapters;
  TExchangeBench() {
    std::string name;
    farSide = devtest::OpenRawPty(name);
    TRS232Manager::SetPortFactory([](int32_t) { return std::make_unique<TPacingPort>(); });
    setup = std::make_unique<TBenchSetup>(0, 1000, false, std::vector<std::string>{name});
    manager = setup->manager.get();
    // The pausing engine in place of the setup's.
    auto engine = std::make_unique<TPausingBenchEngine>();
    setup->manager.reset();
    manager = nullptr;
    setup->manager = std::make_unique<TZLnkManager>(std::move(engine));
    manager = setup->manager.get();
    TZLNKManagerSettings s = manager->GetSettingsRecord();
    s.COMNumbers = {1, 0, 0, 0};
    s.PortsOpen = true;
    manager->ApplySettingsRecord(s);
    manager->GetPort(0).WaitForWriteFinished();
    // The far side of COM1: a projector (Ektapro 4020) at A0 and a K-Net adapter at A2 that
    // echoes its firmware; every answer goes out at the line's pace.
    adapters = std::make_unique<devtest::TAnsweringBus>(farSide, kByteMs);
    adapters->Add(devtest::SimulatedProjector(0, 0x43, 0x12, 0x00));
    adapters->Add(devtest::SimulatedAdapter(2, 4, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the direct update's bytes are gone
  }
  ~TExchangeBench() {
    adapters.reset();
    setup.reset();
    ::close(farSide);
  }
};

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Budgets: the pauses, each read's end 20 ms after its last byte (a silent one its whole
// time-out, 5 ms a byte + 20 ms) and the bytes on the line both ways.
void BM_ScanHoldsTheThread(benchmark::State& state) {
  TExchangeBench bench;
  const int32_t address = int32_t(state.range(0));
  const bool silent = address != 0;
  const double budget = silent ? 30 + (5 * 50 + 20) + 10 + (5 * 10 + 20) + 6 * kByteMs
                               : 50 + 4 * 20 + (4 * 3 + 5 + 3 + 3 + 3) * kByteMs;
  std::vector<double> taken;
  for (auto _ : state) {
    const Clock::time_point t = Clock::now();
    benchmark::DoNotOptimize(bench.manager->ScanDevice(address));
    taken.push_back(MsSince(t));
  }
  state.counters["held_ms_median"] = Percentile(taken, 0.5);
  state.counters["budget_ms"] = budget;
  state.counters["over_budget_pct"] = (Percentile(taken, 0.5) / budget - 1.0) * 100.0;
}
BENCHMARK(BM_ScanHoldsTheThread)->Arg(0)->Arg(9)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_FirmwareDownloadOfOneKiB(benchmark::State& state) {
  TExchangeBench bench;
  std::vector<char> image(1024);
  for (size_t i = 0; i < image.size(); ++i) image[i] = char(i * 13 + 7);
  std::ofstream(BasePath / TZLnkManager::FirmwareFileName(8), std::ios::binary).write(image.data(), 1024);
  // The scan of a K-Net adapter (three requests), the requests, 2048 data bytes and the end
  // byte out, the echo back; 500 + 100 + 500 ms of pauses; the echo's last read ends 20 ms
  // after its bytes.
  const double scan = 50 + 3 * 20 + (3 * 3 + 6 + 3 + 4) * kByteMs;
  const double budget = scan + 1100 + (4 + 4 + 2048 + 1 + 4) * kByteMs + 1024 * kByteMs - 100 + 20;
  double taken = 0;
  bool ok = true;
  for (auto _ : state) {
    const Clock::time_point t = Clock::now();
    ok = bench.manager->DownloadFirmware(2, nullptr, nullptr) && ok;
    taken = MsSince(t);
  }
  if (!ok) state.SkipWithError("the download failed");
  state.counters["held_ms"] = taken;
  state.counters["budget_ms"] = budget;
  state.counters["over_budget_pct"] = (taken / budget - 1.0) * 100.0;
}
BENCHMARK(BM_FirmwareDownloadOfOneKiB)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
