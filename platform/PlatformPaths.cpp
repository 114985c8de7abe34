#include "platform/PlatformPaths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <QStandardPaths>
#include <QString>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::mutex gProgramFileMutex;
std::filesystem::path gProgramFileOverride;

// Non-empty value of an environment variable, or nullptr.
const char* EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return (value && *value) ? value : nullptr;
}

// XDG variables count only when absolute; a relative one is to be ignored.
const char* AbsoluteEnvValue(const char* name) {
  const char* value = EnvValue(name);
  return (value && value[0] == '/') ? value : nullptr;
}

std::filesystem::path HomeFolder() {
  if (const char* home = EnvValue("HOME")) return home;
  // No HOME (started by a service manager): ask the password database.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return found->pw_dir;
  throw std::runtime_error("home folder unknown: HOME is not set and the user has no password entry");
}

[[noreturn]] void ThrowErrno(const std::string& what, const std::filesystem::path& path, int error) {
  throw std::runtime_error(what + " " + path.string() + ": " + std::strerror(error));
}

}  // namespace

std::filesystem::path ProgramFilePath() {
  {
    std::lock_guard lock(gProgramFileMutex);
    if (!gProgramFileOverride.empty()) return gProgramFileOverride;
  }
  std::error_code error;
  std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : file;
}

void SetProgramFilePath(const std::filesystem::path& file) {
  std::lock_guard lock(gProgramFileMutex);
  gProgramFileOverride = file;
}

std::filesystem::path UserConfigFolder() {
  if (const char* config = AbsoluteEnvValue("XDG_CONFIG_HOME")) return config;
  return HomeFolder() / ".config";
}

std::filesystem::path UserDataFolder() {
  if (const char* data = AbsoluteEnvValue("XDG_DATA_HOME")) return data;
  return HomeFolder() / ".local" / "share";
}

std::filesystem::path UserDocumentsFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty()) return std::filesystem::path(documents.toStdString());
  return HomeFolder() / "Documents";
}

std::filesystem::path SystemTempFolder() {
  if (const char* tmp = EnvValue("TMPDIR")) {
    std::error_code error;
    if (std::filesystem::is_directory(tmp, error)) return tmp;
  }
  return "/tmp";
}

std::filesystem::path RuntimeFolder() {
  if (const char* runtime = AbsoluteEnvValue("XDG_RUNTIME_DIR")) {
    std::filesystem::path folder = std::filesystem::path(runtime) / kVendorFolderName;
    detail::EnsurePrivateFolder(folder, false);
    return folder;
  }
  // Every user can create folders in /tmp, so one planted under our name must be refused.
  std::filesystem::path folder =
      std::filesystem::path("/tmp") / (std::string(kVendorFolderName) + "-" + std::to_string(getuid()));
  detail::EnsurePrivateFolder(folder, true);
  return folder;
}

namespace detail {

std::string RuntimeFileName(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string result;
  for (unsigned char c : name) {
    const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '-';
    if (safe) {
      result += static_cast<char>(c);
    } else {
      result += '%';
      result += kHex[c >> 4];
      result += kHex[c & 0x0F];
    }
  }
  // A leading dot would hide the file and "." or ".." are not names at all.
  if (result.empty() || result[0] == '.') result.insert(0, "%");
  // Leave room for suffixes within the 255-byte file name limit.
  constexpr size_t kMaxLength = 200;
  if (result.size() > kMaxLength) {
    const size_t hash = std::hash<std::string>{}(name);
    std::string suffix = "~";
    for (int shift = 60; shift >= 0; shift -= 4) suffix += kHex[(hash >> shift) & 0x0F];
    result.resize(kMaxLength - suffix.size());
    result += suffix;
  }
  return result;
}

void EnsurePrivateFolder(const std::filesystem::path& folder, bool ownedByUser) {
  if (!ownedByUser && folder.has_parent_path()) {
    std::error_code ignored;
    std::filesystem::create_directories(folder.parent_path(), ignored);  // mkdir below reports failure
  }
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) ThrowErrno("cannot create folder", folder, errno);
  struct stat info {};
  if (!ownedByUser) {
    if (stat(folder.c_str(), &info) != 0) ThrowErrno("cannot open folder", folder, errno);
    if (!S_ISDIR(info.st_mode)) throw std::runtime_error("not a folder: " + folder.string());
    return;
  }
  if (lstat(folder.c_str(), &info) != 0) ThrowErrno("cannot open folder", folder, errno);
  if (S_ISLNK(info.st_mode)) throw std::runtime_error("refusing symbolic link as private folder: " + folder.string());
  if (!S_ISDIR(info.st_mode)) throw std::runtime_error("not a folder: " + folder.string());
  if (info.st_uid != geteuid())
    throw std::runtime_error("private folder belongs to another user: " + folder.string());
  if ((info.st_mode & 0777) != 0700 && chmod(folder.c_str(), 0700) != 0)
    ThrowErrno("cannot make folder private", folder, errno);
}

}  // namespace detail

}  // namespace platform
