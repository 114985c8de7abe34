// Reads arbitrary bytes as the earlier product's fade and blink tables ("MOX.BLE",
// "MOX.BLI") of the curve import: nothing may crash, a short file imports nothing, and
// every imported curve holds exactly the table's bytes as samples.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/FuzzInput.h"
#include "project/Curve.h"
#include "project/MD1_CurveImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  using TImport = TImportMD1Curves;
  static TSilentDialogs dialogs;
  // Runs on the first input only. It installs the silent dialogs before any import can ask the
  // user something.
  static const fs::path source = [] {
    SetUserDialogs(&dialogs);
    return ScratchFolder("fuzz-md1-source");
  }();
  static const fs::path destination = ScratchFolder("fuzz-md1-curves");
  // Both tables get the same bytes, so one lookup into the input serves for checking the fade and
  // the flash curves alike.
  for (const char* name : {"MOX.BLE", "MOX.BLI"})
    std::ofstream(source / name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  TGlobalCurveManager manager;
  manager.OnCurveFileMissing = [](const std::string&, std::string&) {
    return TGlobalCurveManager::TMissingCurveAnswer::Cancel;
  };
  const int32_t imported = TImport(manager, source.string() + "/", destination.string() + "/").ImportedCurves();
  // The import is all or nothing: from kReadSize bytes on it makes three curves for each table
  // (fade, flash up, flash down), below that none.
  if (imported != (size >= size_t(TImport::kReadSize) ? 3 * TImport::kTableCount : 0)) __builtin_trap();
  if (imported == 0) return 0;
  // Tables lie one after another from kTableOffset: k = 2, i = 5 reads byte kTableOffset + 2 *
  // kTableSize + 5. The return above keeps short inputs away from this lookup.
  const auto table = [&](int32_t k, int32_t i) { return data[TImport::kTableOffset + TImport::kTableSize * k + i]; };
  for (int32_t k = 0; k < TImport::kTableCount; ++k) {
    const std::string n = std::to_string(k + 1);
    TCurve* fade = manager.OpenCurve((destination / ("Fade" + n + ".CRV")).string());
    TCurve* up = manager.OpenCurve((destination / ("FlashUp" + n + ".CRV")).string());
    TCurve* down = manager.OpenCurve((destination / ("FlashDown" + n + ".CRV")).string());
    if (!fade || !up || !down) __builtin_trap();
    for (int32_t i = 0; i < TImport::kTableSize; ++i)
      if (fade->GetRawSample(i) != TImport::RisingSample(table(k, i))) __builtin_trap();
    // A blink table is split in two: its first half gives the rising flash, its second half the
    // falling one, each with its own conversion.
    for (int32_t i = 0; i < TImport::kTableSize / 2; ++i)
      if (up->GetRawSample(i) != TImport::RisingSample(table(k, i)) ||
          down->GetRawSample(i) != TImport::FallingSample(table(k, TImport::kTableSize / 2 + i)))
        __builtin_trap();
  }
  return 0;
}
