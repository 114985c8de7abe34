// LumaGRID command hot paths: the load-object command a fade command belongs to, found
// among 300 addresses of 100 load-object commands each (target: under 5 µs a call), and a
// project's 50 000 LumaGRID commands read from their sections (target: under 1 s).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_SetParametersCommand.h"
#include "project/CommandList_Manager.h"
#include "project/CommandRecords.h"

namespace fs = std::filesystem;

namespace {

// Each benchmark builds a command store of its own, fills it between BeginOrEndUpdate(false) and
// BeginOrEndUpdate(true), and drops it before the command classes are unregistered. The search
// benchmark fills its store beforehand and times only the lookups. The loading benchmark reads a
// file that ProjectFile writes once, and its timed part includes setting up and tearing down the
// store. Times are integers, kSecond units to the second.
constexpr int64_t kSecond = 10000000;
constexpr int32_t kAddresses = 300;
constexpr int32_t kObjectsPerAddress = 100;

struct TBenchStore {
  TBenchStore() { RegisterCommandClasses(LumaGRIDCommandClasses()); }
  ~TBenchStore() {
    // The store goes while the command classes are still registered. It was given the addresses of
    // access and host, which are declared before it and so outlive it.
    store.reset();
    UnregisterCommandClasses();
  }
  template <class T>
  T* Make(int32_t address, int64_t start, int64_t duration) {
    T* c = NewCommand<T>(store.get());
    c->SetAddress(address);
    c->SetStartTime(start);
    c->SetDuration(duration);
    // Called for its effect, as the result is dropped; it comes after the address and times are
    // set.
    c->GetCommandList();
    return c;
  }
  TSyncThreadAccessManager access;
  ICommandStoreHost host;
  std::unique_ptr<TCommandListmanager> store = std::make_unique<TCommandListmanager>(&host, &access);
};

void BM_FindLoadObjectCommand(benchmark::State& state) {
  TBenchStore b;
  b.store->BeginOrEndUpdate(false);
  // 10 s objects with 2 s gaps on every address.
  for (int32_t a = 0; a < kAddresses; ++a)
    for (int32_t i = 0; i < kObjectsPerAddress; ++i)
      b.Make<TLumaGRIDObjectLoadObjectCommand>(a, int64_t(i) * 12 * kSecond + 5 * kSecond, 10 * kSecond);
  std::mt19937 rng(7);
  std::vector<TLumaGRIDObjectFadePositionCommand*> fades;
  // Starts fall on whole seconds from 0 to 1199, while the objects run from 5 to 15 s, 17 to 27 s
  // and so on. A fade at 15 or 16 s therefore lies in a gap, and one before 5 s precedes the first
  // object.
  for (int32_t k = 0; k < 1000; ++k)
    fades.push_back(b.Make<TLumaGRIDObjectFadePositionCommand>(
        int32_t(rng() % kAddresses), int64_t(rng() % (kObjectsPerAddress * 12)) * kSecond, kSecond));
  b.store->BeginOrEndUpdate(true);
  size_t next = 0;
  int64_t found = 0;
  for (auto _ : state) {
    TLumaGRIDObjectFadePositionCommand* fade = fades[next++ % fades.size()];
    TLumaGRIDObjectLoadObjectCommand* load = nullptr;
    found += fade->FindOwnLoadObjectCommand(load, false, 0.0);
    benchmark::DoNotOptimize(load);
  }
  state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_FindLoadObjectCommand)->Unit(benchmark::kMicrosecond);

// A section file of 50 000 commands: per load-object command on an address, three
// position fades, three colour fades, two rotations and a set-parameters command.
const fs::path& ProjectFile() {
  // The lambda runs on the first call only; later calls return the same path.
  static const fs::path file = [] {
    char templ[] = "/tmp/bench-lumagrid-XXXXXX";
    if (!::mkdtemp(templ)) std::abort();
    const fs::path name = fs::path(templ) / "commands.txt";
    TBenchStore b;
    b.store->BeginOrEndUpdate(false);
    TSectionItemDatei out;
    out.SetFileName(name);
    if (!out.OpenForWriting()) std::abort();
    out.WriteString("MOX Meridon 2 Multitrack Project", "Version", "4.97");
    int32_t n = 0;
    auto save = [&](TCustomCommand* c) { c->SaveToSection(out, "Command_" + std::to_string(n++)); };
    // Each pass saves 1 + 3 * 2 + 2 + 1 = 10 commands, so n lands exactly on 50000 after 5000
    // passes. Pass 650 goes to address 50 with a start of 2 * 12 + 5 = 29 s.
    for (int32_t i = 0; n < 50000; ++i) {
      const int32_t address = i % kAddresses;
      const int64_t start = int64_t(i / kAddresses) * 12 * kSecond + 5 * kSecond;
      save(b.Make<TLumaGRIDObjectLoadObjectCommand>(address, start, 10 * kSecond));
      for (int32_t k = 0; k < 3; ++k) {
        save(b.Make<TLumaGRIDObjectFadePositionCommand>(address, start + k * kSecond, kSecond));
        save(b.Make<TLumaGRIDObjectFadeColorRGBCommand>(address, start + k * kSecond, kSecond));
      }
      for (int32_t k = 0; k < 2; ++k) save(b.Make<TLumaGRIDObjectFadeRotationCommand>(address, start + k * kSecond, kSecond));
      save(b.Make<TLumaGRIDObjectSetParametersCommand>(address, start, 0));
    }
    if (!out.Close()) std::abort();
    return name;
  }();
  return file;
}

void BM_Load50000Commands(benchmark::State& state) {
  // Fetched before the loop, so that writing the file is not timed and its store is gone before
  // the next one registers the classes.
  const fs::path& file = ProjectFile();
  for (auto _ : state) {
    TBenchStore b;
    TSectionItemDatei in;
    in.SetFileName(file);
    if (!in.OpenForReading()) state.SkipWithError("cannot read");
    // The same number as the Version entry that ProjectFile writes.
    in.Version = 4.97L;
    b.store->BeginOrEndUpdate(false);
    int32_t loaded = 0;
    for (int32_t n = 0; n < 50000; ++n)
      loaded += LoadCommandFromSection(b.store.get(), in, "Command_" + std::to_string(n)) != nullptr;
    b.store->BeginOrEndUpdate(true);
    if (loaded != 50000) state.SkipWithError("a command did not load");
  }
}
BENCHMARK(BM_Load50000Commands)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
