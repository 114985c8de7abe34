// The mixer's hot paths: one 500 ms block of all eight addresses, each with two faded wave
// references and a 10-point volume envelope (target: 200x real time on one core, so under
// 2.5 ms), and one envelope query of 2,000 pixel columns over a one-hour file (under 10 ms).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveDatei.h"
#include "audio/WaveMixer.h"
#include "audio/Wave_Command.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Globale_Definitionen.h"
#include "project/CommandList_Manager.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kRate = 44100;
// Show times count in steps of 100 ns.
constexpr int64_t kSecond = 10000000;

// The first call makes the folder and points TempPath at it; later calls return the same one.
// mkdtemp writes the final name into templ, which is why it is a local array and not a literal.
fs::path TempFolder() {
  static const fs::path folder = [] {
    char templ[] = "/tmp/bench-wave-XXXXXX";
    if (!::mkdtemp(templ)) std::abort();
    TempPath = templ;
    return fs::path(templ);
  }();
  return folder;
}

// Low byte first, as wave files need it, whatever the byte order of the machine.
void Put16(std::string& s, uint16_t v) {
  s += char(v & 0xFF);
  s += char(v >> 8);
}
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

// A 16-bit stereo header for frames frames; the samples follow it.
std::string Header(uint32_t frames) {
  // The size field counts what follows it: the 36 remaining header bytes and 4 bytes a frame.
  std::string h = "RIFF";
  Put32(h, 36 + frames * 4);
  h += "WAVEfmt ";
  Put32(h, 16);
  Put16(h, 1);
  Put16(h, 2);
  Put32(h, kRate);
  Put32(h, kRate * 4);
  Put16(h, 4);
  Put16(h, 16);
  h += "data";
  Put32(h, frames * 4);
  return h;
}

// Builds the whole file in memory before writing it, about 5.3 MB for 30 s; left and right get the
// same sample.
std::string SineFile(const std::string& name, int32_t seconds) {
  const fs::path file = TempFolder() / name;
  std::string bytes = Header(uint32_t(seconds * kRate));
  for (int32_t i = 0; i < seconds * kRate; ++i) {
    const int16_t v = int16_t(8000 * std::sin(i * 0.0627));
    Put16(bytes, uint16_t(v));
    Put16(bytes, uint16_t(v));
  }
  FILE* out = std::fopen(file.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  return file.string();
}

struct TBenchShow {
  TBenchShow() {
    // Called for its effect on TempPath, which must be set before any wave file is opened.
    TempFolder();
    RegisterCommandClasses({&TWaveReferenceCommand::ClassDescriptor(), &TWaveVolumeCommand::ClassDescriptor()});
    GlobalWaveDateiManager = std::make_unique<TGlobalWaveDateiManager>();
    const std::string file = SineFile("bench.wav", 30);
    for (int32_t a = 0; a < WaveMixerAddressCount; ++a) {
      for (int32_t r = 0; r < 2; ++r) {
        auto* c = NewCommand<TWaveReferenceCommand>(store.get());
        c->SetAddress(a);
        // The second reference starts 10 s after the first, which is set to last 12 s, so fade-out
        // and fade-in overlap for 2 s. The odd offset shifts each address a little: address 7
        // starts 0.864 s late.
        c->SetStartTime(r * 10 * kSecond + a * 1234567);
        c->SetWaveFile(file);
        c->SetDuration(12 * kSecond);
        c->SetFadeIn(3 * kSecond);
        c->SetFadeOut(4 * kSecond);
        c->GetCommandList();
      }
      // Ten points 2 s apart, the left volume falling from 1024 to 574 while the right rises from
      // 500 to 860, so the gain keeps changing.
      for (int32_t p = 0; p < 10; ++p) {
        auto* v = NewCommand<TWaveVolumeCommand>(store.get());
        v->SetAddress(a);
        v->SetStartTime(p * 2 * kSecond + 777);
        v->SetVolumeL(1024 - p * 50);
        v->SetVolumeR(500 + p * 40);
        v->GetCommandList();
      }
    }
    mixer = std::make_unique<TWaveMixer>(&sound, [] { return 0u; }, [this] { return store.get(); });
    mixer->SetMasterGain(1024);
    for (int32_t a = 0; a < WaveMixerAddressCount; ++a) mixer->SetAddressMuted(a, false);
  }
  // Taken down from user to used: the mixer reads the store, the store holds commands that name
  // wave files, and the command classes go last.
  ~TBenchShow() {
    mixer.reset();
    store.reset();
    GlobalWaveDateiManager.reset();
    UnregisterCommandClasses();
  }
  // The store is built from the addresses of host and access, so these two must be declared before
  // it.
  TSyncThreadAccessManager access;
  ICommandStoreHost host;
  std::unique_ptr<TCommandListmanager> store = std::make_unique<TCommandListmanager>(&host, &access);
  TDirectSoundManager sound;
  std::unique_ptr<TWaveMixer> mixer;
};

void BM_MixBlock_500ms_EightAddresses(benchmark::State& state) {
  TBenchShow show;
  // Half a second of stereo: 22,050 frames, 44,100 samples, 88,200 bytes.
  std::vector<int16_t> block(size_t(kRate / 2) * 2);
  int32_t written = 0, count = 0;
  bool first = true;
  int64_t blocks = 0;
  for (auto _ : state) {
    // Over the part of the show where every address has sound.
    if (blocks++ % 30 == 0) {
      // Thirty blocks are 15 s of sound, which ends before the second references do at about 22 s;
      // then the position is set again and first marks a new beginning.
      show.mixer->SetPosition(1 + blocks % 2);
      first = true;
    }
    show.mixer->MixBlock(show.mixer->GetWavePlayer(0), block.data(), int32_t(block.size() * 2), false, false, first,
                         written, count);
    first = false;
    benchmark::DoNotOptimize(block.data());
  }
  // Each pass makes 0.5 s of sound, so 2.5 ms a block gives 200.
  state.counters["realtime_x"] = benchmark::Counter(0.5 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixBlock_500ms_EightAddresses)->Unit(benchmark::kMillisecond);

void BM_GetPeaks_2000Columns_OneHour(benchmark::State& state) {
  TempFolder();
  static TGlobalWaveDateiManager manager;
  const fs::path file = TempFolder() / "hour.wav";
  const uint32_t frames = uint32_t(3600 * kRate);
  {
    const std::string header = Header(frames);
    FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(header.data(), 1, header.size(), out);
    std::fclose(out);
    // Sparse: the samples and a cache of the right length read as silence.
    if (::truncate(file.c_str(), off_t(header.size()) + off_t(frames) * 4) != 0) std::abort();
    const fs::path cache = fs::path(file).replace_extension(".WIF");
    std::fclose(std::fopen(cache.c_str(), "wb"));
    // One 8-byte record for 200 frames: 793,800 records, 6,350,400 bytes for the hour.
    if (::truncate(cache.c_str(), off_t(frames / 200) * 8) != 0) std::abort();
  }
  TWaveDatei wave(&manager);
  wave.Open(file.string());
  // Timing queries on a file that did not open would give a meaningless figure.
  if (!wave.IsOpen()) std::abort();
  std::vector<TWavePeakRecord> items(2000);
  for (auto _ : state) {
    // The range is given in frames times 10,000; the cast comes first because the product,
    // 1,587,600,000,000, does not fit 32 bits. Columns 0 to 1999 are both included, which fills
    // the 2,000 items.
    wave.GetPeaks(items.data(), 0, int64_t(frames) * 10000, 0, 1999);
    benchmark::DoNotOptimize(items.data());
  }
}
BENCHMARK(BM_GetPeaks_2000Columns_OneHour)->Unit(benchmark::kMillisecond);

}  // namespace
