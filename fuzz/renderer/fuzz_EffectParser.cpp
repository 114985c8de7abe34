// Reads arbitrary text as an effect file through the effect reader and the legacy
// sampler rewrite (the shader compiler behind them is not ours to fuzz); nothing may
// crash, hang or allocate without bound.
#include <cstdint>
#include <string>

#include "renderer/effects/KEL_EffectParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  TKEL_EffectDescription description;
  std::string error;
  ParseEffectSource(source, description, error);
  return 0;
}
