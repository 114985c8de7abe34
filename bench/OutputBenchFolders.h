#pragma once
// The preset, warp and mask folders of a benchmark run: a temporary folder of its own,
// removed at the end, so no run writes a current preset into the program folder.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "foundation/Globale_Definitionen.h"

struct TOutputBenchFolders {
  TOutputBenchFolders() {
    // The program's paths are set up first, as a later first set-up would put them back.
    if (!IsGlobaleDefinitionenSetUp()) InitGlobaleDefinitionen();
    std::string templ = (std::filesystem::temp_directory_path() / "orvel-bench-XXXXXX").string();
    root = ::mkdtemp(templ.data());
    MultiheadPresetsPath = root / "Multihead";
    WarpPresetsPath = root / "Warp";
    SoftedgeMaskPresetsPath = root / "SoftedgeMask";
    std::filesystem::create_directories(MultiheadPresetsPath);
    std::filesystem::create_directories(WarpPresetsPath);
    std::filesystem::create_directories(SoftedgeMaskPresetsPath);
  }
  ~TOutputBenchFolders() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::filesystem::path root;
};
