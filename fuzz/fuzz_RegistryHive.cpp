// Reads arbitrary bytes as a registry hive file (another process or a hand edit may have
// written it): every key it names is opened and listed, every value read; a value written
// then leaves every other value as it was read, and reads back itself. Nothing may crash
// or write outside the hive folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FileWriteGuard.h"
#include "fuzz/FuzzInput.h"
#include "platform/Registry.h"

namespace {

namespace fs = std::filesystem;
using platform::THive;
using platform::TRegistryKey;

const std::string& Folder() {
  static const std::string folder = [] {
    const fs::path made = ScratchFolder("fuzz-registry");
    platform::SetRegistryFolderForTests(made);
    return made.string();
  }();
  return folder;
}

using TValues = std::map<std::pair<std::string, std::string>, std::string>;

// The keys below path, depth first, and their values; bounded so a deep file stays quick.
void Walk(const std::string& path, int depth, TValues& values, std::vector<std::string>& keys) {
  if (depth > 8 || keys.size() > 64) return;
  TRegistryKey key(THive::CurrentUser, path, false, true);
  if (!key.IsOpen()) return;
  keys.push_back(path);
  for (const std::string& name : key.GetValueNames()) {
    const auto value = key.ReadString(name);
    if (!value) __builtin_trap();  // a listed value that cannot be read
    values[{path, name}] = *value;
  }
  for (const std::string& sub : key.GetKeyNames()) Walk(path.empty() ? sub : path + "\\" + sub, depth + 1, values, keys);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = Folder();
  fuzzguard::TArmed guard({folder});
  {
    std::ofstream out(platform::HiveFilePath(THive::CurrentUser), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  TValues before;
  std::vector<std::string> keys;
  Walk("", 0, before, keys);
  // A new value in the last key found: the rest is written back as it was read.
  const std::string target = keys.empty() ? std::string("Fuzz") : keys.back();
  const std::string written = "value=%\r\n[x]" + std::to_string(size);
  {
    TRegistryKey key(THive::CurrentUser, target, true, false);
    if (!key.IsOpen() || !key.WriteString("fuzz-new", written)) __builtin_trap();
    if (key.ReadString("fuzz-new") != written) __builtin_trap();
  }
  for (const auto& [where, value] : before) {
    if (where.second == "fuzz-new" && where.first == target) continue;
    TRegistryKey key(THive::CurrentUser, where.first, false, true);
    if (!key.IsOpen() || key.ReadString(where.second) != value) __builtin_trap();
  }
  return 0;
}
