// Reads arbitrary text as a MOX-NET head configuration: a main line, then head lines
// while they parse. A parsed line, sent again, must read back to the same line.
#include <cstdint>
#include <string>

#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"

namespace {
void SameLineAgain(const std::string& line, bool head) {
  TKEL_MultiAdapterPresentationConfiguration_Preset p;
  std::string text = line;
  if (!(head ? p.StringToAdapterConfig(0, text) : p.StringToPresetMainConfig(text))) __builtin_trap();
  if ((head ? p.AdapterConfigToString(0) : p.PresetMainConfigToString()) != line) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TKEL_MultiAdapterPresentationConfiguration_Preset p;
  p.SetHeadCount(4);
  if (p.StringToPresetMainConfig(text)) SameLineAgain(p.PresetMainConfigToString(), false);
  for (int32_t i = 0; i < 8; ++i) {
    const size_t before = text.size();
    if (!p.StringToAdapterConfig(i % 4, text)) break;
    if (text.size() >= before) __builtin_trap();
    SameLineAgain(p.AdapterConfigToString(i % 4), true);
  }
  return 0;
}
