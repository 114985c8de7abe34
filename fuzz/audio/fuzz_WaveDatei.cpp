// Opens an arbitrary file as a wave file and reads it through every query: the RIFF walk,
// the format checks, the cache and level files, frame reads and envelopes. Nothing may
// crash, read outside the file or hang.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveDatei.h"
#include "foundation/Globale_Definitionen.h"
#include "fuzz/FuzzInput.h"
#include "platform/RiffFile.h"

namespace {

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    char templ[] = "/tmp/fuzz-wave-XXXXXX";
    const char* made = ::mkdtemp(templ);
    if (!made) __builtin_trap();
    TempPath = made;
    return std::filesystem::path(made);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)InputFile("wave", nullptr, 0);  // installs the silent dialogs
  const std::filesystem::path file = Folder() / "input.wav";
  std::error_code ec;
  std::filesystem::remove(Folder() / "input.WIF", ec);
  {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) __builtin_trap();
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
  }

  // The RIFF walk alone, over every chunk of the top level and of the first form.
  platform::TRiffFile riff;
  if (riff.Open(file, platform::TRiffOpenMode::ReadOnly)) {
    platform::TRiffChunk form, chunk;
    if (riff.Descend(form, platform::RiffCode("RIFF"), nullptr)) {
      riff.Descend(chunk, platform::RiffCode("fmt "), &form);
      riff.Descend(chunk, platform::RiffCode("data"), &form);
      riff.Descend(chunk, platform::RiffCode("LIST"), &form, platform::RiffCode("INFO"));
    }
  }

  static TGlobalWaveDateiManager manager;
  TWaveDatei wave(&manager);
  wave.Open(file.string());
  if (!wave.IsOpen()) return 0;
  const int32_t frames = wave.GetSampleCount();
  std::vector<int16_t> buffer(2 * 4096);
  for (int32_t at : {0, frames / 2, frames - 1, frames, frames + 1})
    wave.ReadFrames(at, 4096, int32_t(buffer.size() * 2), buffer.data());
  std::vector<TWavePeakRecord> items(64);
  wave.GetPeaks(items.data(), 0, int64_t(frames) * 10000, 0, 63);
  wave.SetDisplayMode(Linie);
  wave.GetPeaks(items.data(), 0, int64_t(frames) * 10000 / 100, 0, 63);
  int32_t l = 0, r = 0;
  wave.GetRangePeak(l, r, frames, 0);
  (void)wave.GetLengthMS();
  // A write at the end grows the data chunk past whatever follows it.
  const int16_t silence[4] = {};
  if (wave.WriteFrames(frames, 1, sizeof silence, silence) == 1 && wave.GetSampleCount() != frames + 1)
    __builtin_trap();
  wave.Close();
  return 0;
}
