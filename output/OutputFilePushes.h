#pragma once
// Where a saved warp or mask file goes to the MOX-NET clients whose heads use it. The
// server installs it; until then a save pushes nowhere.
#include <filesystem>

class IKEL_OutputFilePushes {
 public:
  virtual ~IKEL_OutputFilePushes() = default;
  virtual void PushWarpFileToClients(const std::filesystem::path& file) = 0;
  virtual void PushSoftedgeMaskFileToClients(const std::filesystem::path& file) = 0;
};

// Installs the pushes (nullptr: none); returns the previous one.
IKEL_OutputFilePushes* SetOutputFilePushes(IKEL_OutputFilePushes* pushes);
IKEL_OutputFilePushes* GetOutputFilePushes();
