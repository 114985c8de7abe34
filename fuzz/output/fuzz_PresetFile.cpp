// Reads an arbitrary file as a multi-head preset (peers and old installations bring them):
// nothing may crash, the head count stays in range, and every head's line reads back.
#include <cstdint>

#include "fuzz/FuzzInput.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InputFile("fuzz_PresetFile", data, size);
  TKEL_MultiAdapterPresentationConfiguration_Preset p;
  p.LoadFromFile(path);
  if (p.AdaptersCount() < 1 || p.AdaptersCount() > kMaxPresetHeads) __builtin_trap();
  TKEL_MultiAdapterPresentationConfiguration_Preset copy;
  copy.SetHeadCount(p.AdaptersCount());
  std::string main = p.PresetMainConfigToString();
  if (!copy.StringToPresetMainConfig(main)) __builtin_trap();
  for (int32_t i = 0; i < p.AdaptersCount(); ++i) {
    std::string line = p.AdapterConfigToString(i);
    if (!copy.StringToAdapterConfig(i, line)) __builtin_trap();
  }
  return 0;
}
