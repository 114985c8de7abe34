// Reads arbitrary bytes as the explorer's location history: no crash, no more locations
// than the history holds, a current one among them, and what was read, once written, reads
// back the same.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "explorer/ExplorerFileCommands.h"
#include "fuzz/FileWriteGuard.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path scratch = ScratchFolder("fuzz_ExplorerHistory");
  const std::string& path = InputFile("fuzz_ExplorerHistory", data, size);
  fuzzguard::TArmed guard({"/proc/self/fd", scratch.string()});
  constexpr int kLevels = 20;
  std::vector<std::string> locations;
  int current = -2;
  if (!explorer_files::LoadHistoryFile(path, locations, current, kLevels)) return 0;
  if (locations.size() > size_t(kLevels)) __builtin_trap();
  if (locations.empty() ? current != -1 : current < 0 || current >= int(locations.size())) __builtin_trap();
  for (const std::string& location : locations)
    if (location.empty()) __builtin_trap();
  const std::filesystem::path copy = scratch / "history.cfg";
  if (!explorer_files::SaveHistoryFile(copy, locations, current)) __builtin_trap();
  std::vector<std::string> back;
  int at = -2;
  if (!explorer_files::LoadHistoryFile(copy, back, at, kLevels) || back != locations || at != current) __builtin_trap();
  return 0;
}
