#pragma once
// The warp and mask folders of a benchmark run: a temporary folder of its own, removed at
// the end.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "foundation/Globale_Definitionen.h"

struct TOutputBenchFolders {
  TOutputBenchFolders() {
    std::string templ = (std::filesystem::temp_directory_path() / "orvel-bench-XXXXXX").string();
    root = ::mkdtemp(templ.data());
    WarpPresetsPath = root / "Warp";
    SoftedgeMaskPresetsPath = root / "SoftedgeMask";
    std::filesystem::create_directories(WarpPresetsPath);
    std::filesystem::create_directories(SoftedgeMaskPresetsPath);
  }
  ~TOutputBenchFolders() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::filesystem::path root;
};
