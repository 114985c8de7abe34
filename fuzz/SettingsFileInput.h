#pragma once
// The fuzz input as the program's settings file, for readers of its stored values: written
// in a folder of the run's own where the program looks for its settings, and read anew by
// the next read whatever the file's time; questions and error boxes answer at once.
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "foundation/Globale_Definitionen.h"
#include "fuzz/FuzzInput.h"

inline void SettingsFileInput(const char* name, const uint8_t* data, size_t size) {
  static TSilentDialogs dialogs;
  static const std::filesystem::path file = [name] {
    SetUserDialogs(&dialogs);
    ConfigurationPath = ScratchFolder(name);
    return ConfigurationPath / (ProgramName + ".INI");
  }();
  FreeGlobalIniFile();
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}
