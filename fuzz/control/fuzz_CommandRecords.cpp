// Reads arbitrary bytes as the stored forms of every command class: as section records of
// a project or macro file ("Command_N" sections, made by their "Type"), or after a leading
// 'B' as binary frames as undo files and snapshots hold them (the wave, control, Z-LNK,
// DMX and LumaGRID commands). Nothing may crash, hang or write outside the run's folder;
// a record read and saved once must read back and save to the same record.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "fuzz/CommandFrames.h"
#include "fuzz/FileWriteGuard.h"
#include "fuzz/FuzzInput.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "project/ClassDescriptors.h"
#include "project/CommandRecords.h"
#include "tests/support/ProgramCommandClasses.h"

namespace {

namespace fs = std::filesystem;

const std::string& Folder() {
  static const std::string folder = ScratchFolder("fuzz-records").string();
  return folder;
}

std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The command's section record as a file of its own holds it.
std::string Saved(TCustomCommand& command, const fs::path& file) {
  TSectionItemDatei out;
  out.SetFileName(file);
  if (!out.OpenForWriting()) __builtin_trap();
  command.SaveToSection(out, "Command_0");
  if (!out.Close()) __builtin_trap();
  return FileText(file);
}

// The record without its comment lines: a comment is kept as a list of lines, and a last
// line break ends its last line rather than starting an empty one.
std::string WithoutComment(const std::string& record) {
  std::string kept;
  for (size_t at = 0, end; at < record.size(); at = end + 1) {
    end = record.find('\n', at);
    if (end == std::string::npos) end = record.size();
    if (record.compare(at, 7, "Comment") != 0) kept.append(record, at, end + 1 - at);
  }
  return kept;
}

std::vector<std::string> SectionNames(const std::string& text) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < text.size() && names.size() < 16) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') names.push_back(line.substr(1, line.size() - 2));
    at = end + 1;
  }
  return names;
}

void Sections(const std::string& path, const std::string& text, long double version) {
  TSectionItemDatei in;
  in.SetFileName(path);
  in.Version = version;
  if (!in.OpenForReading()) return;
  for (const std::string& section : SectionNames(text)) {
    std::unique_ptr<TCustomCommand> command(LoadCommandFromSection(nullptr, in, section));
    if (!command) continue;
    // A record read and saved once (line breaks in their stored form, values in range)
    // reads back and saves again to itself.
    const fs::path file = fs::path(Folder()) / "record.txt";
    std::string saved = Saved(*command, file);
    for (int round = 0; round < 2; ++round) {
      {
        TSectionItemDatei back;
        back.SetFileName(file);
        if (!back.OpenForReading()) __builtin_trap();
        command.reset(LoadCommandFromSection(nullptr, back, "Command_0"));
      }
      if (!command) __builtin_trap();
      const std::string again = Saved(*command, file);
      if (round == 1 && WithoutComment(again) != WithoutComment(saved)) {
        std::fprintf(stderr, "fuzz: saved\n%s\nread back and saved\n%s\n", saved.c_str(), again.c_str());
        __builtin_trap();
      }
      saved = again;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    RegisterCommandClasses(ProgramCommandClasses());
    // The load-object commands' media objects are freed by the manager once released.
    InitializeStreamingMediaUnit();
    return true;
  }();
  (void)registered;
  const std::string& path = InputFile("command-records", data, size);
  fuzzguard::TArmed guard({Folder(), "/proc/self/fd"});
  if (size > 0 && data[0] == 'B') {
    ReadCommandFramesAndBack(path, 1, 4);
  } else {
    // The second byte picks the file's version: the old sample times or the current ones.
    const std::string text(reinterpret_cast<const char*>(data), size);
    Sections(path, text, size > 1 && (data[1] & 1) ? 4.53L : 4.97L);
  }
  if (auto* manager = GetStreamingMediaObjectsManager()) manager->FreeReleasedMediaObjects(false);
  return 0;
}
