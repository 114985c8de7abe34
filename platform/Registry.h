#pragma once
// The registry as a key-value store: one text file per hive under the user's
// configuration folder. Key paths and value names are compared case-insensitively;
// values keep the order in which they were created. Every operation reads and
// writes the hive file under a file lock, so several processes share it safely.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class THive { CurrentUser, ClassesRoot, LocalMachine };

// Folder of the hive files; tests may point it elsewhere (empty restores the default).
std::filesystem::path RegistryFolder();
void SetRegistryFolderForTests(const std::filesystem::path& folder);
std::filesystem::path HiveFilePath(THive hive);

// Key paths use "\" between names; a leading "\" is ignored. The default value has the name "".
class TRegistryKey {
 public:
  // Opens a key. With Create a missing key (and its parents) is made; a read-only key
  // refuses writes. Fails (IsOpen false) when the key is missing and not created.
  TRegistryKey(THive hive, const std::string& path, bool create, bool readOnly);

  bool IsOpen() const { return open_; }
  const std::string& Path() const { return path_; }

  std::optional<std::string> ReadString(const std::string& name) const;
  bool WriteString(const std::string& name, const std::string& value);
  bool ValueExists(const std::string& name) const;
  bool DeleteValue(const std::string& name);
  // Value names in the order of their creation.
  std::vector<std::string> GetValueNames() const;
  // Names of the direct sub-keys.
  std::vector<std::string> GetKeyNames() const;

 private:
  THive hive_;
  std::string path_;
  bool readOnly_;
  bool open_ = false;
};

bool RegistryKeyExists(THive hive, const std::string& path);
// Deletes a key that has no sub-keys; true when it existed and is gone.
bool RegistryDeleteKey(THive hive, const std::string& path);

}  // namespace platform
