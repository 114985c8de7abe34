// Reads arbitrary bytes as the lists of paths and names the program keeps in its settings
// folder: with a leading 'S' the search-path list, else the media filter lists (the
// unused codecs, the source and the splitter lists, split at NUL bytes) beside the
// current component list. Each list read must write out and read back the same; nothing
// may crash or write outside the settings folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/Globale_Definitionen.h"
#include "fuzz/FileWriteGuard.h"
#include "fuzz/FuzzInput.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "project/SearchPath_Manager.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
  static const fs::path folder = [] {
    ConfigurationPath = ScratchFolder("fuzz-lists");
    return ConfigurationPath;
  }();
  return folder;
}

void Write(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

void SearchPaths(const std::string& text) {
  Write(Folder() / TSearchPathManager::SearchPathFileTitle(), text);
  TSearchPathManager paths(Folder(), Folder() / "old");
  const std::string read = paths.GetSearchPathText();
  for (size_t at = 0, end; at < read.size(); at = end + 1) {
    end = read.find('\n', at);
    const std::string line = read.substr(at, end - at);
    (void)LocalPathFromStored(line);
    (void)ResolveStoredFile(line);
  }
  // What the list saves, it reads back.
  if (!paths.SetSearchPathText(read)) __builtin_trap();
  TSearchPathManager back(Folder(), Folder() / "old");
  if (back.GetSearchPathText() != paths.GetSearchPathText()) __builtin_trap();
}

void FilterLists(const std::string& text) {
  static TGlobal_streamingMEDIAObjectsManager media;
  // The first run writes the component list the later ones keep.
  static const bool scanned = [] {
    media.RescanFilters(true);
    return true;
  }();
  (void)scanned;
  std::vector<std::string> parts(3);
  for (size_t i = 0, part = 0; i < text.size(); ++i) {
    if (text[i] == '\0' && part < 2)
      ++part;
    else
      parts[part] += text[i];
  }
  Write(Folder() / "Unused_Codecs.txt", parts[0]);
  Write(Folder() / "CurrentSources.txt", parts[1]);
  Write(Folder() / "CurrentSplitters.txt", parts[2]);
  media.LoadUnusedCodecs();
  media.RescanFilters(false);
  const auto sources = media.GetSourceFilterNames();
  const auto splitters = media.GetSplitterNames();
  if (!media.SaveUnusedCodecs()) __builtin_trap();
  media.LoadUnusedCodecs();
  media.RescanFilters(false);
  if (media.GetSourceFilterNames() != sources || media.GetSplitterNames() != splitters) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzguard::TArmed guard({Folder().string()});
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (size > 0 && data[0] == 'S')
    SearchPaths(text.substr(1));
  else
    FilterLists(text);
  return 0;
}
