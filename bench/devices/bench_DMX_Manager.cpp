// The DMX output's hot paths: one output pass for 100 enabled devices with 10000 commands
// each, and the frame interval of the output thread on the real clock to a port that takes
// as long as 117 bytes take at 115200 baud (median and 99th percentile). The paced run
// lasts 2 s by default; ORVEL_DMX_BENCH_SECONDS=60 gives the full run.
#include <benchmark/benchmark.h>

#include <pty.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/DMX_Command.h"
#include "devices/DMX_Manager.h"
#include "devices/Output_Scheduler.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "tests/support/TempEnvironment.h"

namespace {

using Clock = std::chrono::steady_clock;

// The clock counts from construction, but the show position is whatever the benchmark last wrote.
// It is atomic because the paced run sets it from a thread of its own while the output thread
// reads it.
class TBenchDMXEngine : public IDMXEngine {
 public:
  uint32_t TickMS() override {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
  }
  void Sleep(uint32_t ms) override { sleep_.Sleep(ms); }
  void Interrupt() override { sleep_.Interrupt(); }
  int64_t GetPosition() override { return position.load(); }
  TCommandListmanager* ActiveStore() override { return store; }
  bool BeginAccess() override { return TGlobalMediaManager::BeginAccess(false); }
  void EndAccess() override { TGlobalMediaManager::EndAccess(false); }
  bool NewProjectSetup() override { return true; }
  bool IsConfiguredClient() override { return false; }

  std::atomic<int64_t> position{0};
  TCommandListmanager* store = nullptr;

 private:
  Clock::time_point start_ = Clock::now();
  TInterruptibleSleep sleep_;
};

// Writes that take the line time of their bytes at 115200 baud (or none), noting when each
// was handed over.
class TLinePort : public platform::TSerialPort {
 public:
  explicit TLinePort(bool paced) : paced_(paced) {}
  std::mutex lock;
  // Guarded by lock: the writing side appends while the benchmark may be reading.
  std::vector<Clock::time_point> starts;

 protected:
  void WriteStarted(size_t) override {
    std::lock_guard guard(lock);
    starts.push_back(Clock::now());
  }
  int Transmit(const uint8_t* data, size_t count, size_t& sent) override {
    // Reports all bytes as sent without touching the pseudo-terminal, which has no reader in the
    // unpaced benchmark and would fill up.
    if (!paced_) {
      sent = count;  // the pass alone is measured
      return 0;
    }
    // Ten bit times a byte: 117 bytes give 117 * 10 * 1000000 / 115200 = 10156 microseconds. The
    // end is fixed before the real write, so the time that write takes is part of the line time
    // and not added to it. The 64-bit product matters from 215 bytes on, where 32 bits would
    // overflow.
    const auto until = Clock::now() + std::chrono::microseconds(int64_t(count) * 10 * 1000000 / 115200);
    const int error = TSerialPort::Transmit(data, count, sent);
    std::this_thread::sleep_until(until);
    return error;
  }

 private:
  bool paced_;
};

// The raw pointers engine and port only observe: the manager owns the engine, and the port belongs
// to whoever called the factory. Neither may be used once the manager is gone.
struct TBenchSetup {
  TTempEnvironment env;
  int farSide = -1;
  std::unique_ptr<TCommandListmanager> store;
  TBenchDMXEngine* engine = nullptr;
  TLinePort* port = nullptr;
  std::unique_ptr<TDMXManager> manager;

  TBenchSetup(int32_t commandsPerDevice, bool paced) {
    InitGlobaleDefinitionen();
    SetLogLineSink([](const std::string&, bool) {});
    if (!SyncThreadAccessManager) SyncThreadAccessManager = std::make_unique<TSyncThreadAccessManager>();
    TRS232Manager::SetRealDeviceFallback(false);
    int slave = -1;
    char name[256] = {};
    ::openpty(&farSide, &slave, name, nullptr, nullptr);
    // Raw mode keeps the terminal layer from echoing, buffering by line or translating the frame
    // bytes.
    termios raw{};
    ::tcgetattr(farSide, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(farSide, TCSANOW, &raw);
    ::close(slave);
    WriteGlobalString("SerialPorts", "COM1", name);
    // Must be in place before OpenPort() below, which needs the paced port and fills in the port
    // pointer. The function captures this, so the destructor has to take it out again.
    TRS232Manager::SetPortFactory([this, paced](int32_t) {
      auto p = std::make_unique<TLinePort>(paced);
      port = p.get();
      return p;
    });
    store = std::make_unique<TCommandListmanager>();
    {
      TCommandStoreAccess access(store.get(), true);
      // Fades of 100 ms each, alternating between 0 and 255.
      for (int32_t d = 0; d < DMXDeviceCount; ++d)
        for (int32_t i = 0; i < commandsPerDevice; ++i) {
          auto* c = NewCommand<TDMXFadeValueCommand>(store.get());
          // Start times and durations are both 100 ms steps, so the fades follow without a gap:
          // command 3 runs from 300 to 400 ms towards 255, command 4 from 400 to 500 ms back to 0.
          c->SetStartTime(int64_t(i) * 100 * ShowTimePerMillisecond);
          c->SetDuration(100 * ShowTimePerMillisecond);
          c->SetAddress(d);
          c->SetValue(0, (i & 1) ? 255.0f : 0.0f);
          c->GetCommandList();
        }
    }
    auto e = std::make_unique<TBenchDMXEngine>();
    engine = e.get();
    engine->store = store.get();
    manager = std::make_unique<TDMXManager>(std::move(e));
    for (int32_t d = 0; d < DMXDeviceCount; ++d) manager->Device(d).SetEnabled(true);
    manager->OpenPort();
  }
  ~TBenchSetup() {
    // The manager goes first, since its engine holds a plain pointer to the store. The far side
    // closes last, so the line keeps its other end while the manager shuts down.
    manager.reset();
    store.reset();
    TRS232Manager::SetPortFactory({});
    if (farSide >= 0) ::close(farSide);
  }
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  // Nearest rank: for 80 values and p = 0.99, 0.99 * 79 + 0.5 = 78.71 gives index 78, the second
  // largest. With p = 1.0 the index is 79, the maximum. The vector is taken by value because it
  // gets sorted.
  return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// Calls the pass directly, with the scheduler not started, so no waiting is measured. Each pass
// moves the show 25 ms on, four passes to a fade, and after 40000 passes the position wraps at
// 1000 s, the end of the last fade.
void BM_DMXOutputPass(benchmark::State& state) {
  TBenchSetup setup(10000, false);
  int64_t position = 0;
  for (auto _ : state) {
    setup.engine->position = position;
    setup.manager->OutputPass();
    position = (position + 25 * ShowTimePerMillisecond) % (int64_t(10000) * 100 * ShowTimePerMillisecond);
  }
  state.counters["bytes_written"] = setup.manager->BytesWritten();
}
BENCHMARK(BM_DMXOutputPass)->Unit(benchmark::kMicrosecond);

void BM_DMXFrameIntervalOnPacedLine(benchmark::State& state) {
  const char* env = std::getenv("ORVEL_DMX_BENCH_SECONDS");
  const int64_t seconds = env ? std::max(1, std::atoi(env)) : 2;
  for (auto _ : state) {
    // Ten fades fill a second and 20 more give a reserve: a 2 s run gets 40 fades, or 4 s of show,
    // so the values keep changing until the stop.
    TBenchSetup setup(int32_t(seconds * 10 + 20), true);
    std::atomic<bool> draining{true};
    // Empties the far side, as a full pseudo-terminal would block the writer and spoil the
    // intervals. The 20 ms poll limit lets the loop notice the end flag on a silent line.
    std::thread drain([&] {
      uint8_t buffer[4096];
      while (draining) {
        pollfd p{setup.farSide, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) [[maybe_unused]] ssize_t n = ::read(setup.farSide, buffer, sizeof buffer);
      }
    });
    std::atomic<bool> moving{true};
    std::thread show([&] {
      const auto start = Clock::now();
      while (moving) {
        // The position counts ten units a microsecond, so 1500 microseconds into the run it stands
        // at 15000.
        setup.engine->position = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count() * 10;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    setup.manager->StartScheduler();
    setup.manager->SetSchedulerState(TransportPlay);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    setup.manager->SetSchedulerState(TransportStop);
    std::vector<double> intervals;
    {
      std::lock_guard guard(setup.port->lock);
      // Starting at 2 leaves out the interval between the first two writes, where the output is
      // only getting going. 80 writes thus give 78 intervals, and the frames counter adds the two
      // back.
      for (size_t k = 2; k < setup.port->starts.size(); ++k)
        intervals.push_back(std::chrono::duration<double, std::milli>(setup.port->starts[k] - setup.port->starts[k - 1]).count());
    }
    state.counters["frames"] = double(intervals.size() + 2);
    state.counters["interval_median_ms"] = Percentile(intervals, 0.5);
    state.counters["interval_p99_ms"] = Percentile(intervals, 0.99);
    state.counters["interval_max_ms"] = Percentile(intervals, 1.0);
    // Both threads use setup and the local flags by reference, so they must be joined before this
    // iteration's scope ends.
    moving = false;
    show.join();
    draining = false;
    drain.join();
  }
}
// One iteration already lasts the whole chosen time; without the fixed count the library could
// repeat it.
BENCHMARK(BM_DMXFrameIntervalOnPacedLine)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
