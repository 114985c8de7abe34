#pragma once
// The program's registry work: file associations in the classes-root hive, the hand-over
// list of files to open from a second instance to the first, and per-user string
// settings. Every operation holds the registry mutex shared by all instances and threads;
// one that does not get it within 100 s does nothing and returns false.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/NamedMutex.h"
#include "platform/Registry.h"

struct TFileTypeDescr;

inline constexpr const char* kRegistryMutexName = "MOX_GlobalRegistryManager_Mutex";
inline constexpr uint32_t kRegistryMutexTimeoutMs = 100000;
inline constexpr const char* kRegistryCompanyKey = "\\Software\\MOX Team Hollek\\";
inline constexpr const char* kFilesToOpenKey = "\\Software\\MOX Team Hollek\\Meridon2_FilesToOpen";

class TGlobalRegistryManager {
 public:
  TGlobalRegistryManager();
  TGlobalRegistryManager(const TGlobalRegistryManager&) = delete;
  TGlobalRegistryManager& operator=(const TGlobalRegistryManager&) = delete;

  // Extension not empty, real file type and no group header.
  static bool IsAssociable(const TFileTypeDescr& fileType);
  // ProgIDPrefix + "\" + extension.
  static std::string GetProgID(const TFileTypeDescr& fileType);
  // "<program path>" "%1"
  static std::string OpenCommand();

  // Writes the ProgID key (description), its DefaultIcon and shell\open\command;
  // true when every value was written.
  bool WriteFileTypeKeys(const std::string& progID, const TFileTypeDescr& fileType);
  // Deletes DefaultIcon, shell\open\command, shell\open, shell and the ProgID key;
  // true when every deletion succeeded.
  bool DeleteFileTypeKeys(const std::string& progID);
  // True when the extension's key names an existing ProgID key equal to ours. Keeps the
  // ProgID found (LastProgID) and, when true, the open command found (LastOpenCommand).
  bool IsFileTypeAssociated(const TFileTypeDescr& fileType);
  // Associate set: writes the extension key and our ProgID keys (true on success).
  // Associate clear: removes them when the extension key names our ProgID (false).
  bool SetFileTypeAssociation(const TFileTypeDescr& fileType);
  // For every associable entry of AllFileTypes: false writes those with Associate set,
  // true removes those with Associate clear. True when the writes asked for succeeded.
  bool ApplyFileAssociations(bool removeUnflagged);

  // Second instance: appends a name to the hand-over list (a switch beginning with "."
  // upper-cased, any other name in its long-path form).
  bool PostFileToOpen(const std::string& name);
  // First instance: takes the oldest name off the hand-over list; false when it is empty.
  bool TakeFileToOpen(std::string& name);

  bool ReadRegistryString(const std::string& key, const std::string& name, std::string& value,
                          platform::THive rootKey);
  // Current user "\Software\MOX Team Hollek\" + subKey; true when the key exists (a missing
  // value then reads as empty).
  bool ReadSetting(const std::string& subKey, const std::string& name, std::string& value);
  bool WriteSetting(const std::string& subKey, const std::string& name, const std::string& value);

  const std::string& LastProgID() const { return lastProgID_; }
  const std::string& LastOpenCommand() const { return lastOpenCommand_; }

 private:
  platform::TNamedMutex mutex_;
  std::string lastProgID_;
  std::string lastOpenCommand_;
};

// The single registry manager; null until created.
extern std::unique_ptr<TGlobalRegistryManager> GlobalRegistryManager;

// Creates it when it does not exist (set-up of the first instance, or on demand).
void CreateGlobalRegistryManager();
void FreeGlobalRegistryManager();

// Unit start and end, called in the fixed order from the program entry.
void InitUnit_GlobalRegistry_Manager();
void FinalizeUnit_GlobalRegistry_Manager();
