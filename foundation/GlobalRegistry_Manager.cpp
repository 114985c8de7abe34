/*
 * Keeps the program's file associations under ClassesRoot, its settings under CurrentUser, and a
 * queue there through which one process hands file names to another. An association has two
 * halves: the extension's key names a ProgID, and the ProgID's keys hold description, icon and
 * open command. Operations that touch the registry first take one named mutex through
 * TRegistryMutexGuard and give up with false when they don't get it. ProgIDPrefix must be set
 * before associations are written or tested. PostFileToOpen adds to the queue and TakeFileToOpen
 * removes one entry per call.
 */
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Globale_Routines.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "foundation/FileTypes.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Program_Log.h"
#include "platform/PlatformPaths.h"

using platform::THive;
using platform::TRegistryKey;

// Null until CreateGlobalRegistryManager has run and again after FreeGlobalRegistryManager.
std::unique_ptr<TGlobalRegistryManager> GlobalRegistryManager;

namespace {

const char* const kLogSource = "MOX Registry manager";

void Log(const std::string& text) { WriteLogLine(text, true, kLogSource); }


// Holds the registry mutex for one operation; the mutex is re-entrant, so operations
// may call each other.
class TRegistryMutexGuard {
 public:
  // The wait is limited, so a guard can exist without owning the mutex; test it before touching
  // the registry.
  explicit TRegistryMutexGuard(platform::TNamedMutex& mutex)
      : mutex_(mutex), owned_(mutex.Wait(kRegistryMutexTimeoutMs)) {}
  // Each nested guard releases just its own successful wait, so the mutex becomes free when the
  // outermost guard ends.
  ~TRegistryMutexGuard() {
    if (owned_) mutex_.Release();
  }
  TRegistryMutexGuard(const TRegistryMutexGuard&) = delete;
  TRegistryMutexGuard& operator=(const TRegistryMutexGuard&) = delete;
  explicit operator bool() const { return owned_; }

 private:
  platform::TNamedMutex& mutex_;
  bool owned_;
};

bool WriteDefaultValue(const std::string& keyPath, const std::string& value) {
  TRegistryKey key(THive::ClassesRoot, keyPath, true, false);
  return key.IsOpen() && key.WriteString("", value);
}

std::string LongPathForm(const std::string& name) {
  std::string longName = ConvertToLongPathFileName(name);
  return longName.empty() ? name : longName;
}

}  // namespace

TGlobalRegistryManager::TGlobalRegistryManager() : mutex_(kRegistryMutexName) {}

// The extension serves as a key path below ClassesRoot, so an empty one would address the root
// itself.
bool TGlobalRegistryManager::IsAssociable(const TFileTypeDescr& fileType) {
  return !fileType.Extension.empty() && (fileType.Flags & ftfRealFileType) != 0 &&
         (fileType.Flags & ftfGroupHeader) == 0;
}

// The backslash makes the ProgID a path of two keys: prefix "P" and ".wav" give "P\.wav".
std::string TGlobalRegistryManager::GetProgID(const TFileTypeDescr& fileType) {
  return ProgIDPrefix + "\\" + fileType.Extension;
}

// The quotes around %1 keep a file name with spaces together as one argument.
std::string TGlobalRegistryManager::OpenCommand() {
  return "\"" + platform::ProgramFilePath().string() + "\" \"%1\"";
}

bool TGlobalRegistryManager::WriteFileTypeKeys(const std::string& progID,
                                               const TFileTypeDescr& fileType) {
  TRegistryMutexGuard guard(mutex_);
  if (!guard || progID.empty()) return false;
  const std::string icon = platform::ProgramFilePath().string() + "," +
                           std::to_string(GetIconResourceIndex(fileType.IconResourceName));
  // The call stands before "&& ok" in the lines below, so the remaining keys are still written
  // after one has failed.
  bool ok = WriteDefaultValue(progID, fileType.Description);
  ok = WriteDefaultValue(progID + "\\DefaultIcon", icon) && ok;
  ok = WriteDefaultValue(progID + "\\shell\\open\\command", OpenCommand()) && ok;
  return ok;
}

bool TGlobalRegistryManager::DeleteFileTypeKeys(const std::string& progID) {
  TRegistryMutexGuard guard(mutex_);
  if (!guard || progID.empty()) return false;
  bool ok = true;
  // Sub-keys go before their parents, so a key has already lost the ones WriteFileTypeKeys made
  // when its turn comes; the empty entry deletes the ProgID key last.
  for (const char* sub : {"\\DefaultIcon", "\\shell\\open\\command", "\\shell\\open", "\\shell", ""})
    ok = platform::RegistryDeleteKey(THive::ClassesRoot, progID + sub) && ok;
  return ok;
}

// Also records what it found: lastProgID_ keeps another program's ProgID even when the result is
// false. Both fields are cleared only once the mutex is held, so after a timeout they still
// describe the previous query.
bool TGlobalRegistryManager::IsFileTypeAssociated(const TFileTypeDescr& fileType) {
  TRegistryMutexGuard guard(mutex_);
  if (!guard) return false;
  lastProgID_.clear();
  lastOpenCommand_.clear();
  if (!IsAssociable(fileType)) return false;

  TRegistryKey extKey(THive::ClassesRoot, fileType.Extension, false, true);
  if (!extKey.IsOpen()) return false;
  lastProgID_ = extKey.ReadString("").value_or("");
  if (lastProgID_.empty() || ProgIDPrefix.empty()) return false;
  if (!platform::RegistryKeyExists(THive::ClassesRoot, lastProgID_)) return false;
  if (!SameTextLocked(lastProgID_, GetProgID(fileType))) return false;

  TRegistryKey command(THive::ClassesRoot, lastProgID_ + "\\shell\\open\\command", false, true);
  // The command is only recorded; a missing one leaves lastOpenCommand_ empty and the result true.
  if (command.IsOpen()) lastOpenCommand_ = command.ReadString("").value_or("");
  return true;
}

// Brings the registry in line with fileType.Associate. True means that the link and all ProgID
// keys were written; the removal path ends in false even when it worked, so false alone is no sign
// of an error.
bool TGlobalRegistryManager::SetFileTypeAssociation(const TFileTypeDescr& fileType) {
  // Without the prefix the ProgID would be the extension itself and overwrite its key.
  if (!IsAssociable(fileType) || ProgIDPrefix.empty()) return false;
  TRegistryMutexGuard guard(mutex_);
  if (!guard) return false;
  const std::string progID = GetProgID(fileType);

  if (fileType.Associate) {
    bool ok = WriteDefaultValue(fileType.Extension, progID);
    ok = WriteFileTypeKeys(progID, fileType) && ok;
    if (!ok) Log("Could not associate the file type " + fileType.Extension);
    return ok;
  }

  // Only our own association is removed; another program's stays as it is.
  std::string current;
  {
    // The inner block ends this key object's life before the same key is deleted below.
    TRegistryKey extKey(THive::ClassesRoot, fileType.Extension, false, true);
    if (!extKey.IsOpen()) return false;
    current = extKey.ReadString("").value_or("");
  }
  if (!SameTextLocked(current, progID)) return false;
  if (!platform::RegistryDeleteKey(THive::ClassesRoot, fileType.Extension)) {
    // Other programs keep sub-keys there; at least drop our link.
    TRegistryKey extKey(THive::ClassesRoot, fileType.Extension, false, false);
    if (!extKey.IsOpen() || !extKey.DeleteValue(""))
      Log("Could not remove the association of " + fileType.Extension);
  }
  DeleteFileTypeKeys(progID);
  return false;
}

// One call does one half of the work: false writes the flagged types, true removes the unflagged
// ones. Only writing affects the result, because SetFileTypeAssociation returns false for
// removals.
bool TGlobalRegistryManager::ApplyFileAssociations(bool removeUnflagged) {
  TRegistryMutexGuard guard(mutex_);
  if (!guard) return false;
  bool ok = true;
  for (const TFileTypeDescr& fileType : AllFileTypes) {
    if (!IsAssociable(fileType)) continue;
    if (!removeUnflagged && fileType.Associate)
      ok = SetFileTypeAssociation(fileType) && ok;
    else if (removeUnflagged && !fileType.Associate)
      SetFileTypeAssociation(fileType);
  }
  return ok;
}

bool TGlobalRegistryManager::PostFileToOpen(const std::string& name) {
  if (name.empty()) return false;
  TRegistryMutexGuard guard(mutex_);
  if (!guard) {
    Log("Could not hand over \"" + name + "\": registry mutex not available");
    return false;
  }
  TRegistryKey key(THive::CurrentUser, kFilesToOpenKey, true, false);
  if (!key.IsOpen()) {
    Log("Could not hand over \"" + name + "\": key not opened");
    return false;
  }
  // Listing the names and writing the new one happen under a single hold of the mutex, so no other
  // guarded call can take the chosen number in between.
  const std::vector<std::string> existing = key.GetValueNames();
  const std::string prefix = std::to_string(static_cast<long long>(::getpid())) + "_";
  std::string valueName;
  // The process id keeps instances apart and n counts within one: if process 4711 already has
  // "4711_0" waiting, the next value is "4711_1".
  for (int n = 0;; ++n) {
    valueName = prefix + std::to_string(n);
    if (std::none_of(existing.begin(), existing.end(),
                     [&](const std::string& e) { return SameTextLocked(e, valueName); }))
      break;
  }
  // A leading dot marks a switch, which is posted in upper case and not converted as a path.
  const std::string value = name[0] == '.' ? UpperCase(name) : LongPathForm(name);
  if (!key.WriteString(valueName, value)) {
    Log("Could not hand over \"" + name + "\": value not written");
    return false;
  }
  return true;
}

// Callers repeat this until it returns false to empty the queue. False covers both an empty queue
// and a failure, and name is then left unchanged.
bool TGlobalRegistryManager::TakeFileToOpen(std::string& name) {
  TRegistryMutexGuard guard(mutex_);
  if (!guard) {
    Log("Could not take a handed-over file: registry mutex not available");
    return false;
  }
  TRegistryKey key(THive::CurrentUser, kFilesToOpenKey, false, false);
  if (!key.IsOpen()) return false;  // nothing was ever handed over
  const std::vector<std::string> names = key.GetValueNames();
  if (names.empty()) return false;

  const std::optional<std::string> value = key.ReadString(names.front());
  if (!value) {
    Log("Could not read the handed-over file " + names.front());
    return false;
  }
  // A value that stays would be opened again and again.
  if (!key.DeleteValue(names.front())) {
    Log("Could not remove the handed-over file \"" + *value + "\"");
    return false;
  }
  // A switch stays as posted: a file of that name in our folder must not turn it into a path.
  name = (!value->empty() && (*value)[0] == '.') ? *value : LongPathForm(*value);
  return true;
}

// A missing value gives false and leaves the caller's value alone, so a default set beforehand
// survives.
bool TGlobalRegistryManager::ReadRegistryString(const std::string& key, const std::string& name,
                                                std::string& value, THive rootKey) {
  TRegistryMutexGuard guard(mutex_);
  if (!guard) return false;
  TRegistryKey reg(rootKey, key, false, true);
  if (!reg.IsOpen()) return false;
  std::optional<std::string> read = reg.ReadString(name);
  if (!read) return false;
  value = std::move(*read);
  return true;
}

bool TGlobalRegistryManager::ReadSetting(const std::string& subKey, const std::string& name,
                                         std::string& value) {
  TRegistryMutexGuard guard(mutex_);
  if (!guard) return false;
  TRegistryKey reg(THive::CurrentUser, kRegistryCompanyKey + subKey, false, true);
  if (!reg.IsOpen()) return false;
  // Unlike in ReadRegistryString, a missing value in an existing key counts as success and yields
  // an empty string.
  value = reg.ReadString(name).value_or("");
  return true;
}

bool TGlobalRegistryManager::WriteSetting(const std::string& subKey, const std::string& name,
                                          const std::string& value) {
  TRegistryMutexGuard guard(mutex_);
  if (!guard) return false;
  // The two parts are joined as they stand, so any separator must already be in one of them;
  // ReadSetting builds the same path.
  TRegistryKey reg(THive::CurrentUser, kRegistryCompanyKey + subKey, true, false);
  return reg.IsOpen() && reg.WriteString(name, value);
}

void CreateGlobalRegistryManager() {
  if (!GlobalRegistryManager) GlobalRegistryManager = std::make_unique<TGlobalRegistryManager>();
}

void FreeGlobalRegistryManager() { GlobalRegistryManager.reset(); }

void InitUnit_GlobalRegistry_Manager() {
  if (StartupManager_InitUnit("GlobalRegistry_Manager")) CreateGlobalRegistryManager();
}

void FinalizeUnit_GlobalRegistry_Manager() {
  if (IsFirstApplicationInstance()) FreeGlobalRegistryManager();
  StartupManager_FinalizeUnit("GlobalRegistry_Manager");
  // With the prefix empty, SetFileTypeAssociation refuses to work and IsFileTypeAssociated reports
  // false.
  ProgIDPrefix.clear();
}
