#pragma once
// Rotating backup copies of a project file, made just before the file is overwritten:
// the file's name with its extension followed by "_Backup_" and a digit, copy 0 the newest.
#include <cstdint>
#include <filesystem>
#include <functional>

class TVersions_Manager {
 public:
  // maxVersions: the engine's backup-versions setting, clamped to 0 .. 9.
  explicit TVersions_Manager(int32_t maxVersions = 2);

  int32_t MaxVersions() const { return maxVersions_; }
  void SetMaxVersions(int32_t value);

  // Copies 0 .. MaxVersions exist afterwards (one more than the setting), copy 0 holding
  // the file as it is now. Only for an existing, writable file. Each step replaces its
  // target by a rename, and copy 0 is written beside itself and synced first, so a process
  // killed at any point leaves the file and every copy but the oldest whole.
  void MakeBackupCopies(const std::filesystem::path& fileName);
  // fresh, a complete file beside fileName, becomes copy 0; the older copies move up one.
  void AddNewestCopy(const std::filesystem::path& fileName, const std::filesystem::path& fresh);

  static std::filesystem::path BackupFileName(const std::filesystem::path& fileName, int32_t number);

 private:
  int32_t maxVersions_;
};

// Test hook: called at "copied" (the new copy 0 is complete beside its place), "shifted n"
// (copy n moved to n + 1) and "done".
extern std::function<void(const char* point)> VersionsManagerFaultHook;
