// Reads an arbitrary file as a section file through every read accessor, for the sections
// and keys it names and for missing ones; nothing may crash or allocate without bound.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "foundation/Globale_Routines.h"
#include "foundation/UserDialogs.h"
#include "fuzz/FuzzInput.h"

namespace {

using TNames = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The sections and keys the file names, from a plain pass over its lines.
TNames CollectNames(const std::string& path) {
  TNames names;
  TKELStringFileStream s(path, 0, true, false);
  std::string line;
  for (int n = 0; n < 4096 && s.ReadTextLine(line); ++n) {
    if (!line.empty() && line[0] == '[') {
      if (names.size() >= 32) break;
      names.emplace_back(line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string(),
                         std::vector<std::string>());
    } else if (!names.empty() && names.back().second.size() < 32) {
      names.back().second.push_back(line.substr(0, line.find('=')));
    }
  }
  names.emplace_back("no such section", std::vector<std::string>{"x"});
  return names;
}

void ReadKey(TSectionItemDatei& f, const std::string& section, const std::string& key) {
  std::string value;
  f.ReadValue(section, key, value);
  f.ReadString(section, key, "default");
  f.ReadBool(section, key, true);
  f.ReadInt64(section, key, -1);
  f.ReadFloat(section, key, 0.5);
  TRect rect;
  try {
    f.ReadRect(section, key, TRect{}, rect);
  } catch (const EConvertError&) {
  }
  TLowHighPair pair;
  f.ReadLowHighPair(section, key, TLowHighPair{}, pair);
  static uint8_t buffer[999];
  f.ReadBytes(section, key, buffer, 3);
  f.ReadBytes(section, key, buffer, 999);
  std::vector<uint8_t> bytes;
  f.ReadByteArray(section, key, bytes);
  if (bytes.size() > 1000) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InputFile("fuzz_SectionItem", data, size);
  const TNames names = CollectNames(path);
  TSectionItemDatei f;
  f.Buffered = size > 0 && (data[0] & 1);
  f.SetFileName(path);
  if (!f.OpenForReading()) __builtin_trap();
  for (const auto& [section, keys] : names)
    for (const std::string& key : keys) ReadKey(f, section, key);
  // Back to the first section, through the index this time.
  if (names.size() > 1) ReadKey(f, names.front().first, "x");
  if (!f.Close()) __builtin_trap();
  return 0;
}
