// Maps arbitrary stored names to copy targets: every name lands inside the destination
// folder or is refused.
#include <cstdint>
#include <filesystem>
#include <string>

#include "project/SearchPath_Manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const std::string stored(reinterpret_cast<const char*>(data), size);
  for (const fs::path& dest : {fs::path("/mnt/copy"), fs::path("/mnt/copy/"), fs::path("rel/copy")}) {
    const fs::path target = CopyTargetBelow(stored, dest);
    if (target.empty()) continue;
    const fs::path rel = target.lexically_relative(dest.lexically_normal());
    if (rel.empty() || *rel.begin() == ".." || rel == "." || !target.has_filename()) __builtin_trap();
    for (const fs::path& part : rel)
      if (part == "..") __builtin_trap();
  }
  return 0;
}
