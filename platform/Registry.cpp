#include "platform/Registry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PlatformPaths.h"

namespace platform {

namespace {

std::mutex gFolderMutex;
std::filesystem::path gFolderOverride;

// ---- hive contents ------------------------------------------------------------

struct TValue {
  std::string name;
  std::string lowerName;
  std::string data;
};

struct TKey {
  std::string path;       // components joined by '\', first spelling of each
  std::string lowerPath;  // for look-ups
  std::vector<TValue> values;
};

// keys[0] is the hive's root (path ""), which always exists.
struct THiveData {
  std::vector<TKey> keys{TKey{}};
};

std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::vector<std::string> SplitKeyPath(const std::string& path) {
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

std::string JoinKeyPath(const std::vector<std::string>& components) {
  std::string path;
  for (const std::string& component : components) {
    if (!path.empty()) path += '\\';
    path += component;
  }
  return path;
}

int FindKey(const THiveData& hive, const std::string& lowerPath) {
  for (size_t i = 0; i < hive.keys.size(); ++i)
    if (hive.keys[i].lowerPath == lowerPath) return static_cast<int>(i);
  return -1;
}

// Index of the key, made with its missing parents; existing keys keep their spelling.
size_t EnsureKey(THiveData& hive, const std::vector<std::string>& components) {
  size_t index = 0;
  for (const std::string& component : components) {
    const TKey& parent = hive.keys[index];
    const std::string lowerPath =
        parent.lowerPath.empty() ? AsciiLower(component) : parent.lowerPath + '\\' + AsciiLower(component);
    const int found = FindKey(hive, lowerPath);
    if (found >= 0) {
      index = static_cast<size_t>(found);
      continue;
    }
    TKey key;
    key.path = parent.path.empty() ? component : parent.path + '\\' + component;
    key.lowerPath = lowerPath;
    hive.keys.push_back(std::move(key));
    index = hive.keys.size() - 1;
  }
  return index;
}

template <class Key>  // TKey or const TKey
auto FindValue(Key& key, const std::string& name) -> decltype(&key.values[0]) {
  const std::string lowerName = AsciiLower(name);
  for (auto& value : key.values)
    if (value.lowerName == lowerName) return &value;
  return nullptr;
}

bool HasSubKeys(const THiveData& hive, const TKey& key) {
  const std::string prefix = key.lowerPath + '\\';
  for (const TKey& other : hive.keys) {
    if (other.lowerPath.empty() || &other == &key) continue;
    if (key.lowerPath.empty() || other.lowerPath.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

// ---- file format ----------------------------------------------------------------

std::string Escape(const std::string& text, const char* special) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string result;
  for (unsigned char c : text) {
    if (std::strchr(special, c) && c != 0) {
      result += '%';
      result += kHex[c >> 4];
      result += kHex[c & 0x0F];
    } else {
      result += static_cast<char>(c);
    }
  }
  return result;
}

std::string EscapeName(const std::string& name) {
  if (name.empty()) return "@";
  if (name == "@") return "%40";
  std::string result = Escape(name, "%=\r\n");
  if (result[0] == '[') result.replace(0, 1, "%5B");
  return result;
}

std::string EscapeValue(const std::string& value) { return Escape(value, "%=\r\n"); }
std::string EscapeKeyName(const std::string& name) { return Escape(name, "%\r\n"); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A '%' that starts no valid escape stays as it is (hand-edited files).
std::string Unescape(const std::string& text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      result += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      result += text[i];
    }
  }
  return result;
}

THiveData Parse(const std::string& text) {
  THiveData hive;
  int current = -1;  // no section yet, or a malformed one: its values are skipped
  size_t start = (text.compare(0, 3, "\xEF\xBB\xBF") == 0) ? 3 : 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '[') {
      current = -1;
      if (line.size() < 2 || line.back() != ']') continue;
      std::vector<std::string> components = SplitKeyPath(line.substr(1, line.size() - 2));
      bool valid = true;
      for (std::string& component : components) {
        component = Unescape(component);
        if (component.find('\\') != std::string::npos) valid = false;
      }
      if (valid) current = static_cast<int>(EnsureKey(hive, components));
      continue;
    }
    const size_t equals = line.find('=');
    if (current < 0 || equals == std::string::npos) continue;
    const std::string encodedName = line.substr(0, equals);
    TValue value;
    value.name = (encodedName == "@") ? std::string() : Unescape(encodedName);
    value.lowerName = AsciiLower(value.name);
    value.data = Unescape(line.substr(equals + 1));
    TKey& key = hive.keys[static_cast<size_t>(current)];
    if (TValue* existing = FindValue(key, value.name))
      existing->data = std::move(value.data);  // a repeated name: the later line wins
    else
      key.values.push_back(std::move(value));
  }
  return hive;
}

std::string Serialise(const THiveData& hive) {
  std::string text;
  for (const TKey& key : hive.keys) {
    if (key.path.empty() && key.values.empty()) continue;
    if (!text.empty()) text += '\n';
    text += '[';
    bool first = true;
    for (const std::string& component : SplitKeyPath(key.path)) {
      if (!first) text += '\\';
      text += EscapeKeyName(component);
      first = false;
    }
    text += "]\n";
    for (const TValue& value : key.values) text += EscapeName(value.name) + '=' + EscapeValue(value.data) + '\n';
  }
  return text;
}

// ---- files and locks ------------------------------------------------------------

const char* HiveName(THive hive) {
  switch (hive) {
    case THive::CurrentUser: return "HKEY_CURRENT_USER";
    case THive::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case THive::LocalMachine: return "HKEY_LOCAL_MACHINE";
  }
  return "HKEY_CURRENT_USER";
}

// Holds the hive's lock file for the length of one operation.
class THiveLock {
 public:
  THiveLock(const std::filesystem::path& lockFile, int operation) {
    fd_ = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    int result;
    do {
      result = flock(fd_, operation);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~THiveLock() {
    if (fd_ >= 0) close(fd_);
  }
  THiveLock(const THiveLock&) = delete;
  THiveLock& operator=(const THiveLock&) = delete;
  bool Locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

std::filesystem::path LockFilePath(THive hive) { return RegistryFolder() / (std::string(HiveName(hive)) + ".lock"); }

THiveData Load(const std::filesystem::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(fd);
  return Parse(text);
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// Readers never see a half-written hive: the new file replaces the old one in one rename.
bool Save(const std::filesystem::path& file, const THiveData& hive) {
  std::string pattern = file.string() + ".XXXXXX";
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, Serialise(hive)) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(pattern.c_str(), file.c_str()) == 0;
  if (!ok) unlink(pattern.c_str());
  return ok;
}

template <class Fn>
auto ReadOperation(THive hive, Fn&& fn) {
  // Writers replace the file atomically, so a read that cannot lock still sees a whole hive.
  THiveLock lock(LockFilePath(hive), LOCK_SH);
  const THiveData data = Load(HiveFilePath(hive));
  return fn(data);
}

enum class TChange { Failed, Unchanged, Changed };

template <class Fn>
bool WriteOperation(THive hive, Fn&& fn) {
  std::error_code ignored;
  std::filesystem::create_directories(RegistryFolder(), ignored);
  THiveLock lock(LockFilePath(hive), LOCK_EX);
  if (!lock.Locked()) return false;
  const std::filesystem::path file = HiveFilePath(hive);
  THiveData data = Load(file);
  switch (fn(data)) {
    case TChange::Failed: return false;
    case TChange::Unchanged: return true;
    case TChange::Changed: return Save(file, data);
  }
  return false;
}

std::string LowerKeyPath(const std::string& path) { return AsciiLower(JoinKeyPath(SplitKeyPath(path))); }

}  // namespace

std::filesystem::path RegistryFolder() {
  {
    std::lock_guard lock(gFolderMutex);
    if (!gFolderOverride.empty()) return gFolderOverride;
  }
  return UserConfigFolder() / kVendorFolderName / "Registry";
}

void SetRegistryFolderForTests(const std::filesystem::path& folder) {
  std::lock_guard lock(gFolderMutex);
  gFolderOverride = folder;
}

std::filesystem::path HiveFilePath(THive hive) { return RegistryFolder() / (std::string(HiveName(hive)) + ".reg"); }

TRegistryKey::TRegistryKey(THive hive, const std::string& path, bool create, bool readOnly)
    : hive_(hive), path_(JoinKeyPath(SplitKeyPath(path))), readOnly_(readOnly) {
  const std::string lowerPath = AsciiLower(path_);
  if (create) {
    const std::vector<std::string> components = SplitKeyPath(path_);
    open_ = WriteOperation(hive_, [&](THiveData& data) {
      if (FindKey(data, lowerPath) >= 0) return TChange::Unchanged;
      EnsureKey(data, components);
      return TChange::Changed;
    });
  } else {
    open_ = ReadOperation(hive_, [&](const THiveData& data) { return FindKey(data, lowerPath) >= 0; });
  }
}

std::optional<std::string> TRegistryKey::ReadString(const std::string& name) const {
  if (!open_) return std::nullopt;
  return ReadOperation(hive_, [&](const THiveData& data) -> std::optional<std::string> {
    const int index = FindKey(data, AsciiLower(path_));
    if (index < 0) return std::nullopt;
    if (const TValue* value = FindValue(data.keys[static_cast<size_t>(index)], name)) return value->data;
    return std::nullopt;
  });
}

bool TRegistryKey::WriteString(const std::string& name, const std::string& value) {
  if (!open_ || readOnly_) return false;
  return WriteOperation(hive_, [&](THiveData& data) {
    // A key deleted meanwhile stays deleted; writing must not bring it back.
    const int index = FindKey(data, AsciiLower(path_));
    if (index < 0) return TChange::Failed;
    TKey& key = data.keys[static_cast<size_t>(index)];
    if (TValue* existing = FindValue(key, name)) {
      if (existing->data == value) return TChange::Unchanged;
      existing->data = value;
    } else {
      key.values.push_back(TValue{name, AsciiLower(name), value});
    }
    return TChange::Changed;
  });
}

bool TRegistryKey::ValueExists(const std::string& name) const { return ReadString(name).has_value(); }

bool TRegistryKey::DeleteValue(const std::string& name) {
  if (!open_ || readOnly_) return false;
  return WriteOperation(hive_, [&](THiveData& data) {
    const int index = FindKey(data, AsciiLower(path_));
    if (index < 0) return TChange::Failed;
    TKey& key = data.keys[static_cast<size_t>(index)];
    const TValue* value = FindValue(key, name);
    if (!value) return TChange::Failed;
    key.values.erase(key.values.begin() + (value - key.values.data()));
    return TChange::Changed;
  });
}

std::vector<std::string> TRegistryKey::GetValueNames() const {
  if (!open_) return {};
  return ReadOperation(hive_, [&](const THiveData& data) {
    std::vector<std::string> names;
    const int index = FindKey(data, AsciiLower(path_));
    if (index >= 0)
      for (const TValue& value : data.keys[static_cast<size_t>(index)].values) names.push_back(value.name);
    return names;
  });
}

std::vector<std::string> TRegistryKey::GetKeyNames() const {
  if (!open_) return {};
  return ReadOperation(hive_, [&](const THiveData& data) {
    std::vector<std::string> names;
    const std::string lowerPath = AsciiLower(path_);
    if (FindKey(data, lowerPath) < 0) return names;
    const std::string prefix = lowerPath.empty() ? std::string() : lowerPath + '\\';
    for (const TKey& key : data.keys) {
      if (key.lowerPath.size() <= prefix.size() || key.lowerPath.compare(0, prefix.size(), prefix) != 0) continue;
      if (key.lowerPath.find('\\', prefix.size()) != std::string::npos) continue;
      names.push_back(key.path.substr(prefix.size()));
    }
    return names;
  });
}

bool RegistryKeyExists(THive hive, const std::string& path) {
  const std::string lowerPath = LowerKeyPath(path);
  return ReadOperation(hive, [&](const THiveData& data) { return FindKey(data, lowerPath) >= 0; });
}

bool RegistryDeleteKey(THive hive, const std::string& path) {
  const std::string lowerPath = LowerKeyPath(path);
  if (lowerPath.empty()) return false;  // the hive's root is not a key one can delete
  return WriteOperation(hive, [&](THiveData& data) {
    const int index = FindKey(data, lowerPath);
    if (index < 0 || HasSubKeys(data, data.keys[static_cast<size_t>(index)])) return TChange::Failed;
    data.keys.erase(data.keys.begin() + index);
    return TChange::Changed;
  });
}

}  // namespace platform
