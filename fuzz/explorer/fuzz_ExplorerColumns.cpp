// Reads arbitrary bytes as the explorer's columns file: no crash, every column within what
// the list takes, and what was read, once written, reads back the same.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "explorer/ExplorerFileCommands.h"
#include "fuzz/FileWriteGuard.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path scratch = ScratchFolder("fuzz_ExplorerColumns");
  const std::string& path = InputFile("fuzz_ExplorerColumns", data, size);
  fuzzguard::TArmed guard({"/proc/self/fd", scratch.string()});
  using explorer_files::TExplorerColumn;
  std::vector<TExplorerColumn> columns(8);
  if (!explorer_files::LoadColumnsFile(path, columns)) return 0;
  if (columns.size() != 8) __builtin_trap();
  for (const TExplorerColumn& c : columns)
    if (c.Width < 0 || c.Width > 4000 || c.Position < 0 || c.Position >= 8) __builtin_trap();
  const std::filesystem::path copy = scratch / "columns.cfg";
  if (!explorer_files::SaveColumnsFile(copy, columns)) __builtin_trap();
  std::vector<TExplorerColumn> back(8, TExplorerColumn{false, 1, 7});
  if (!explorer_files::LoadColumnsFile(copy, back) || back != columns) __builtin_trap();
  return 0;
}
