// Reads an arbitrary settings file for the 3D output's options (the global settings
// dialog's output pages show them): nothing may crash, the head list and the freeze mode
// stay within their bounds, and once written the options read back the same.
#include <cstdint>

#include "foundation/Globale_Definitionen.h"
#include "fuzz/SettingsFileInput.h"
#include "presentation/LumaGRID_ManagerOptions.h"

namespace {
constexpr int32_t kStoredVersion = 500;

TLumaGRIDOutputOptions WrittenAndReadAgain(const TLumaGRIDOutputOptions& options) {
  WriteLumaGRIDOutputOptions(options);
  FreeGlobalIniFile();
  TLumaGRIDOutputOptions back;
  ReadLumaGRIDOutputOptions(back, kStoredVersion);
  return back;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SettingsFileInput("fuzz-lumagrid-settings", data, size);
  TLumaGRIDOutputOptions options;
  ReadLumaGRIDOutputOptions(options, kStoredVersion);
  if (options.HeadToShow.size() > 100 || options.GlobalFreezeScreenMode < 0 || options.GlobalFreezeScreenMode > 2)
    __builtin_trap();
  // A value may be read in a longer form than it is written: the written form is stable.
  const TLumaGRIDOutputOptions once = WrittenAndReadAgain(options);
  if (!(WrittenAndReadAgain(once) == once)) __builtin_trap();
  return 0;
}
