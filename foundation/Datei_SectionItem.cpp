/*
 * Reads and writes a text file of sections and key=value lines through one stream, being closed,
 * reading or writing at any time. When reading, SelectSection finds a header, LoadSectionKeys puts
 * that section's keys and decoded values in memory, and the typed Read functions look them up
 * through ReadValue. When writing, WriteValue adds encoded lines to a side file and SelectSection
 * puts in a header when the section changes. The target changes only when Close has flushed the
 * side file and CommitWriteFile has copied it over. A file name has to be set before opening, and
 * destroying the object while it is writing drops the save.
 */
#include "foundation/Datei_SectionItem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <unordered_map>

#include "foundation/Datei_Stream.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_Routines.h"
#include "foundation/KELIniFile.h"
#include "foundation/ProgressDisplay.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"

namespace fs = std::filesystem;

// Both hooks may stay empty. Calling an empty std::function throws, so the code goes through the
// two wrappers below, which test first.
std::function<void()> SectionFileClearMissingFileCancelAll;
std::function<void(const char* point)> SectionFileSaveHook;

namespace {

constexpr char kProgressSecondText[] = "Press ESC to stop";
constexpr int kMaxByteBlock = 999;  // the count has three digits

void ClearMissingFileCancelAll() {
  if (SectionFileClearMissingFileCancelAll) SectionFileClearMissingFileCancelAll();
}

void SaveHook(const char* point) {
  if (SectionFileSaveHook) SectionFileSaveHook(point);
}

// The error_code overloads do not throw; a failed lookup counts as no file, and so does a folder.
bool IsExistingFile(const fs::path& name) {
  std::error_code ec;
  return !name.empty() && fs::exists(name, ec) && !fs::is_directory(name, ec);
}

// Succeeds only when the entire text is one whole number that fits 64 bits. After a failure value
// must not be used: "12x" stores 12 and then fails because the x is left over.
bool ParseWhole(std::string_view text, int64_t& value) {
  // std::from_chars accepts a minus sign but no plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// The leading count or highest index of a byte block: three digits, or "-" and two.
bool ParseBlockCount(const std::string& text, int& count) {
  if (text.size() < 3) return false;
  int64_t v = 0;
  // ParseWhole would take "+12" as 12, so the plus is ruled out here. "007" in front gives 7 and
  // "-01" gives -1.
  if (!ParseWhole(std::string_view(text).substr(0, 3), v) || text[0] == '+') return false;
  count = int(v);
  return true;
}

// One three-digit byte group; a malformed group gives 0.
uint8_t ByteGroup(const std::string& text, size_t index) {
  // Three characters of count come first, then three for each byte, so index 2 starts at 9.
  const size_t at = 3 + 3 * index;
  if (at + 3 > text.size()) return 0;
  int v = 0;
  for (size_t i = at; i < at + 3; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    v = v * 10 + (text[i] - '0');
  }
  return v <= 255 ? uint8_t(v) : 0;
}

// "000;-00": three digits, a negative value as "-" and two.
std::string FormatBlockCount(int count) {
  char text[16];
  if (count < 0)
    std::snprintf(text, sizeof text, "-%02d", -count);
  else
    std::snprintf(text, sizeof text, "%03d", count);
  return text;
}

// count and n are separate because the two block forms put different numbers in front. For the
// bytes 5 and 255, WriteBytes passes count 2 and gets "002005255", while WriteByteArray passes the
// highest index 1 and gets "001005255".
std::string EncodeByteBlock(int count, const uint8_t* bytes, int n) {
  std::string text = FormatBlockCount(count);
  text.reserve(3 + 3 * size_t(n));
  for (int i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    // Each byte takes exactly three digits, 7 becoming 007, because ByteGroup finds a byte by its
    // position alone.
    text += char('0' + b / 100);
    text += char('0' + b / 10 % 10);
    text += char('0' + b % 10);
  }
  return text;
}

// Lines end with CR LF, and a bare LF is part of its value, as in files of earlier versions;
// a file without CR LF ends its lines at LF. So a CR is the one byte a value cannot hold. A value's CR is written as ESC "r", its NUL (which would cut the
// line) as ESC "0" and its ESC as two ESC. Reading undoes exactly these; any other ESC stays
// as it is, so older files read as they were written.
constexpr char kEscape = '\x1B';

std::string EncodeValue(const std::string& value) {
  // The length 3 is given because a string_view made from the bare literal would stop at its NUL.
  if (value.find_first_of(std::string_view("\r\0\x1B", 3)) == std::string::npos) return value;
  std::string out;
  out.reserve(value.size() + 8);
  for (const char c : value) {
    switch (c) {
      case '\r': out += "\x1Br"; break;
      // The literal is split because a hex escape takes in all hex digits that follow it, so an
      // unsplit 0 would become part of the character code.
      case '\0': out += "\x1B" "0"; break;
      case kEscape: out += "\x1B\x1B"; break;
      default: out += c;
    }
  }
  return out;
}

// Goes from left to right and uses up both characters of an escape at once, so ESC ESC r becomes
// an ESC and a plain r, not an ESC and a CR. An ESC at the very end has no partner and is copied.
std::string DecodeValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : 0;
    if (text[i] == kEscape && (next == 'r' || next == '0' || next == kEscape)) {
      out += next == 'r' ? '\r' : next == '0' ? '\0' : kEscape;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A key or section name that would end or misread its line is refused, not written.
bool IsWritableName(const std::string& name, bool isKey) {
  // CR and LF can end a line, and ReadTextLine cuts a line at a NUL.
  if (name.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return false;
  // LoadSectionKeys splits at the first '=' and takes a leading '[' as a header, so a key must
  // avoid both. A value may hold '=': "a=b=c" reads back as key a with the value b=c.
  return !isKey || (name.find('=') == std::string::npos && (name.empty() || name[0] != '['));
}

// Files written here and by earlier versions end their lines with CR LF and may hold a bare
// LF inside a value; a file without CR LF (edited on this system) ends its lines at LF.
TKELFileStream::TLineEnds DetectLineEnds(TKELFileStream& stream) {
  char head[4096];
  const int32_t n = stream.ReadBuffer(head, sizeof head);
  // The look at the first bytes moved the position, and reading has to begin at the first line.
  stream.SetPosition(0);
  stream.ClearReadPastEnd();  // a file shorter than the look
  const std::string_view text(head, size_t(std::max(n, 0)));
  const bool crLf = text.find("\r\n") != std::string_view::npos;
  const bool crOnly = text.find('\r') != std::string_view::npos && text.find('\n') == std::string_view::npos;
  return crLf || crOnly ? TKELFileStream::TLineEnds::CrOnly : TKELFileStream::TLineEnds::CrOrLf;
}

void LogRefusedName(const std::string& what, const std::string& name) {
  WriteLogLine("Section file: " + what + " \"" + RemoveLineBreaks(name, false) +
                   "\" holds a character that would break its line; not written",
               true, "Section file");
}

bool CloseChecked(int fd) { return ::close(fd) == 0; }

// ::write may accept fewer bytes than asked, so the loop goes on with the rest. A result of 0
// counts as failure, since repeating it could loop forever.
bool WriteAllTo(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace

struct TSectionItemDatei::TImpl {
  std::unique_ptr<TKELStringFileStream> stream;
  // Headers before this offset are already in sectionIndex, so the search for a new name starts
  // here.
  int32_t scannedTo = 0;
  // Offset just behind the current section's header, from which ReadSectionLines reads again.
  int32_t sectionOffset = 0;
  // Kept beside currentSection because a section may have an empty name, which would look like no
  // selection.
  bool hasCurrent = false;
  std::string currentSection;
  std::unordered_map<std::string, size_t> keyIndex;  // upper-case key -> index into values
  std::vector<std::string> values;
  std::unordered_map<std::string, int32_t> sectionIndex;  // upper-case name -> first key line
  bool progressShown = false;
  std::string line;  // reused for every line read

  void MakeCurrent(const std::string& section, int32_t offset) {
    hasCurrent = true;
    currentSection = section;
    sectionOffset = offset;
  }
};

TSectionItemDatei::TSectionItemDatei() : impl_(std::make_unique<TImpl>()) {}

TSectionItemDatei::~TSectionItemDatei() {
  // Only an explicit Close commits: a save cut short (an exception unwinding past it, an
  // early return) must not replace the target with half a file.
  ClearMissingFileCancelAll();
  if (EndMode() == 2) {
    std::error_code ec;
    fs::remove(writeFileName_, ec);
  }
}

void TSectionItemDatei::SetFileName(const fs::path& fileName) {
  // The names are fixed while a file is open, because Close commits writeFileName_ over fileName_
  // and both must belong to the same save.
  if (mode_ != 0 || SameTextLocked(fileName.string(), fileName_.string())) return;
  fileName_ = fileName;
  writeFileName_ = fs::path(fileName.string() + "_Backup_Actual");
}

void TSectionItemDatei::SetMode(uint8_t mode) {
  // Setting the current mode again does nothing, so a save in progress is not restarted.
  if (mode == mode_) return;
  ClearMissingFileCancelAll();
  switch (mode) {
    case 0: Close(); break;
    case 1: OpenForReading(); break;
    case 2: OpenForWriting(); break;
    default: break;
  }
}

bool TSectionItemDatei::OpenForReading() {
  if (mode_ == 1) return true;
  // Ends whatever was open, which commits a pending write before the file is read.
  Close();
  if (!IsExistingFile(fileName_)) {
    if (OnFileNotFound) OnFileNotFound(*this);
    return false;
  }
  // Mode 2 asks for read and write access and falls back to read-only when writing is refused.
  impl_->stream = std::make_unique<TKELStringFileStream>(fileName_, 2, Buffered, true);
  if (!impl_->stream->IsOpen()) {
    Close();
    return false;
  }
  // Has to come before the first text line is read, since it decides where ReadTextLine ends a
  // line.
  impl_->stream->SetLineEnds(DetectLineEnds(*impl_->stream));
  mode_ = 1;
  return true;
}

bool TSectionItemDatei::OpenForWriting() {
  if (mode_ == 2) return true;
  Close();
  {
    TLongPathCacheBypass bypass;
    // Mode -1 creates the write file or empties an existing one, so the copy of the last save is
    // gone from here on. The target is not touched.
    impl_->stream = std::make_unique<TKELStringFileStream>(writeFileName_, -1, Buffered, true);
  }
  if (writeFileName_.empty() || !impl_->stream->IsOpen()) {
    Close();
    return false;
  }
  mode_ = 2;
  return true;
}

// Commits nothing itself. The destructor and Close use the returned mode to decide what happens to
// the write file, so mode_ is read before it is reset.
uint8_t TSectionItemDatei::EndMode() {
  TImpl& d = *impl_;
  if (d.progressShown) {
    ProgressDisplay().End();
    d.progressShown = false;
  }
  d.sectionOffset = 0;
  d.scannedTo = 0;
  d.hasCurrent = false;
  d.currentSection.clear();
  d.keyIndex.clear();
  d.values.clear();
  d.sectionIndex.clear();
  d.stream.reset();
  const uint8_t was = mode_;
  mode_ = 0;
  return was;
}

bool TSectionItemDatei::Close() {
  ClearMissingFileCancelAll();
  bool written = true;
  // Checked while the stream still exists, as EndMode frees it. WriteFailed also catches earlier
  // writes whose result was ignored, such as the lines from WriteValue.
  if (mode_ == 2 && impl_->stream) written = impl_->stream->Flush() && !impl_->stream->WriteFailed();
  if (EndMode() != 2) return true;
  // A write that failed (disk full) must not reach the target; neither may a write file
  // that vanished under us.
  if (written && IsExistingFile(writeFileName_) && CommitWriteFile()) return true;
  TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Saving failed for: \r\n" + writeFileName_.string(),
                                               "Program error", 20000, MB_OK);
  return false;
}

// The write file stays beside the target as the copy of the last save. The target is
// replaced by a copy that is complete and on disk before it is renamed over the target, so
// a crash at any moment leaves either the old or the new file.
bool TSectionItemDatei::CommitWriteFile() {
  TLongPathCacheBypass bypass;
  SaveHook("written");
  // Through a symbolic link, the file it names is replaced, as a copy over it would.
  std::error_code ec;
  fs::path target = fileName_;
  if (fs::is_symlink(target, ec)) {
    target = fs::weakly_canonical(target, ec);
    if (ec) return false;
  }
  // The copy is made in the target's own folder, because rename cannot move a file from one file
  // system to another.
  const fs::path temp = fs::path(target.string() + ".saving");
  const TSideFileInUse writing(temp);
  RemoveStraySideFiles(target.parent_path(), "", ".saving");

  const int in = ::open(writeFileName_.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    ::close(in);
    return false;
  }
  struct stat st {};
  // An existing target passes its permission bits on to the new file. Without one, 0666 less the
  // process umask stays in force.
  if (::stat(target.c_str(), &st) == 0) ::fchmod(out, st.st_mode & 07777);

  bool ok = true;
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    // Below 0 is a read error and 0 is the end of the file. Both leave the loop, but only the
    // error spoils the copy.
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAllTo(out, buffer.data(), size_t(n))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  if (ok) SaveHook("copied");
  // The data must be on disk before the rename, or a crash could leave the target's name on a file
  // whose content was never stored.
  ok = ok && ::fsync(out) == 0;
  // CloseChecked stands first so that the descriptor is closed even after a failure.
  ok = CloseChecked(out) && ok;
  if (ok) SaveHook("synced");
  // rename replaces the target in one step, so a reader finds the whole old file or the whole new
  // one.
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  fs::path folder = target.parent_path();
  // A target without a folder part lies in the working directory.
  if (folder.empty()) folder = ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened does not fail the save, since the target has already been
  // replaced.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// The first step begins the display and EndMode ends it; progressShown keeps the two calls paired.
void TSectionItemDatei::ShowProgressStep(const char* message, const std::string& section,
                                         int32_t offset) {
  if (ProgramClosing.load() || !ShowProgress) return;
  TImpl& d = *impl_;
  IProgressDisplay& progress = ProgressDisplay();
  if (!d.progressShown) {
    const std::string name = fileName_.filename().string();
    // Only reading has a known total, so writing passes 0 and shows texts without a position.
    progress.Begin((mode_ == 1 ? "Reading: " : "Writing: ") + name,
                   mode_ == 1 && d.stream ? d.stream->GetSize() : 0);
    d.progressShown = true;
  }
  if (mode_ == 1)
    progress.SetTextsAndPosition(std::string(message) + " [" + section + "]", kProgressSecondText, offset);
  else
    progress.SetTexts(std::string(message) + " [" + section + "]", kProgressSecondText);
}

// When reading, true means that the section exists and its keys are loaded. When writing, a newly
// written header still returns false, so the write functions ignore the result.
bool TSectionItemDatei::SelectSection(const std::string& section) {
  TImpl& d = *impl_;
  if (mode_ == 0 || !d.stream) return false;
  // Compared by content: a caller's string object may hold another name by now.
  if (d.hasCurrent && SameTextLocked(section, d.currentSection)) return true;

  if (mode_ == 2) {
    if (!IsWritableName(section, false)) {
      LogRefusedName("section", section);
      return false;
    }
    // Coming back to an earlier name writes a second header, and a reader looks up the first one
    // for a name. The keys of a section therefore have to be written in one run.
    d.stream->WriteTextLine("[" + section + "]");
    const int32_t offset = d.stream->GetPosition();
    d.sectionIndex.emplace(UpperCase(section), offset);
    d.MakeCurrent(section, offset);
    ShowProgressStep("Writing Section:", section, offset);
    return false;
  }

  const std::string upper = UpperCase(section);
  // A section seen before is reached by a seek. Its keys are read again, because only one section
  // is held in memory.
  if (const auto it = d.sectionIndex.find(upper); it != d.sectionIndex.end()) {
    d.MakeCurrent(section, it->second);
    ShowProgressStep("Reading cached section:", section, it->second);
    return LoadSectionKeys(it->second);
  }
  // Scan forward from where the last scan stopped, indexing every header passed.
  if (!d.stream->SetPosition(d.scannedTo)) return false;
  std::string& line = d.line;
  while (d.stream->ReadTextLine(line)) {
    if (line.empty() || line[0] != '[') continue;
    // ReadTextLine stops one byte behind the line's CR. For "[A]" with CR LF at the start of the
    // file that is offset 4, on the LF, which the next call skips.
    const int32_t offset = d.stream->GetPosition();
    // Drops the first and the last character: "[Abc]" gives Abc, and a lone "[" gives an empty
    // name.
    const std::string name = line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string();
    ShowProgressStep("Reading section:", name, offset);
    if (offset > d.scannedTo) d.scannedTo = offset;
    // emplace keeps an existing entry, so the first of several headers with the same name is the
    // one found later.
    d.sectionIndex.emplace(UpperCase(name), offset);
    if (SameTextLocked(name, section)) {
      d.MakeCurrent(section, offset);
      return LoadSectionKeys(offset);
    }
  }
  // The whole file is indexed now, so another unknown name costs one read at the end of the file
  // and no new scan.
  d.scannedTo = d.stream->GetSize();
  return false;
}

bool TSectionItemDatei::LoadSectionKeys(int32_t offset) {
  TImpl& d = *impl_;
  if (mode_ != 1 || !d.stream) return false;
  d.keyIndex.clear();
  d.values.clear();
  if (!d.stream->SetPosition(offset)) return false;
  std::string& line = d.line;
  int32_t end;
  for (;;) {
    // Remembered so that end lies before the next header and a later scan still meets and indexes
    // it.
    const int32_t before = d.stream->GetPosition();
    if (!d.stream->ReadTextLine(line)) {
      end = d.stream->GetPosition();
      break;
    }
    if (!line.empty() && line[0] == '[') {
      end = before;
      break;
    }
    const size_t eq = line.find('=');
    // emplace ignores a repeated key while its value is still appended, so the first line wins and
    // the stored indexes stay right. A line without '=' serves whole as both key and value.
    d.keyIndex.emplace(UpperCase(eq == std::string::npos ? std::string_view(line)
                                                          : std::string_view(line).substr(0, eq)),
                       d.values.size());
    const std::string_view value = eq == std::string::npos ? std::string_view(line) : std::string_view(line).substr(eq + 1);
    if (value.find(kEscape) == std::string_view::npos)
      d.values.emplace_back(value);
    else
      d.values.push_back(DecodeValue(value));
  }
  // No header lies between offset and end, so a later scan may start at end: sections read
  // in file order then cost one pass.
  if (offset <= d.scannedTo && d.scannedTo < end) d.scannedTo = end;
  return true;
}

// On false, value keeps what the caller put in. Keys are compared in the UpperCase form under
// which LoadSectionKeys stored them.
bool TSectionItemDatei::ReadValue(const std::string& section, const std::string& key, std::string& value) {
  if (mode_ != 1 || !SelectSection(section)) return false;
  const auto it = impl_->keyIndex.find(UpperCase(key));
  if (it == impl_->keyIndex.end()) return false;
  value = impl_->values[it->second];
  return true;
}

// Both names are checked before SelectSection, so a refused key leaves no header behind. True
// means the line was handed to the stream; a disk error may show only at Close.
bool TSectionItemDatei::WriteValue(const std::string& section, const std::string& key,
                                   const std::string& value) {
  if (mode_ != 2 || !impl_->stream) return false;
  if (!IsWritableName(section, false)) {
    LogRefusedName("section", section);
    return false;
  }
  if (!IsWritableName(key, true)) {
    LogRefusedName("key", key);
    return false;
  }
  SelectSection(section);
  impl_->stream->WriteTextLine(key + "=" + EncodeValue(value));
  return true;
}

// Reads the lines from the file again, because the lists in memory hold values that are already
// split off and decoded. Blank lines do not come back, as ReadTextLine skips them.
std::vector<std::string> TSectionItemDatei::ReadSectionLines(const std::string& section) {
  std::vector<std::string> lines;
  TImpl& d = *impl_;
  if (mode_ != 1 || !SelectSection(section) || !d.stream->SetPosition(d.sectionOffset)) return lines;
  std::string line;
  while (d.stream->ReadTextLine(line) && (line.empty() || line[0] != '[')) lines.push_back(line);
  // The reader's own position is where the section's keys were loaded from; a later
  // selection seeks again.
  return lines;
}

// Lines go out without EncodeValue, so they must be in file form already, as ReadSectionLines
// returns them. A line starting with '[' is left out because it would open another section.
void TSectionItemDatei::WriteSectionLines(const std::string& section, const std::vector<std::string>& lines) {
  if (mode_ != 2 || !impl_->stream) return;
  if (!IsWritableName(section, false)) {
    LogRefusedName("section", section);
    return;
  }
  SelectSection(section);
  for (const std::string& line : lines)
    if (line.empty() || line[0] != '[') impl_->stream->WriteTextLine(line);
}

std::string TSectionItemDatei::ReadString(const std::string& section, const std::string& key,
                                          const std::string& def) {
  std::string value;
  return ReadValue(section, key, value) ? value : def;
}

void TSectionItemDatei::WriteString(const std::string& section, const std::string& key,
                                    const std::string& value) {
  WriteValue(section, key, value);
}

// Leaves out a value equal to def, so the reader has to pass the same default to get it back. The
// same holds for the other IfNotDefault functions.
void TSectionItemDatei::WriteStringIfNotDefault(const std::string& section, const std::string& key,
                                                const std::string& value, const std::string& def) {
  if (!SameTextLocked(value, def)) WriteString(section, key, value);
}

bool TSectionItemDatei::ReadBool(const std::string& section, const std::string& key, bool def) {
  std::string value;
  // Any stored text other than "0" counts as true, even an empty one.
  return ReadValue(section, key, value) ? value != "0" : def;
}

void TSectionItemDatei::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteValue(section, key, value ? "1" : "0");
}

void TSectionItemDatei::WriteBoolIfNotDefault(const std::string& section, const std::string& key,
                                              bool value, bool def) {
  if (value != def) WriteBool(section, key, value);
}

// Text that is no whole number or does not fit 64 bits gives def, just as a missing key does.
int64_t TSectionItemDatei::ReadInt64(const std::string& section, const std::string& key, int64_t def) {
  std::string text;
  int64_t value = 0;
  return ReadValue(section, key, text) && ParseWhole(text, value) ? value : def;
}

void TSectionItemDatei::WriteInt64(const std::string& section, const std::string& key, int64_t value) {
  WriteValue(section, key, std::to_string(value));
}

void TSectionItemDatei::WriteInt64IfNotDefault(const std::string& section, const std::string& key,
                                               int64_t value, int64_t def) {
  if (value != def) WriteInt64(section, key, value);
}

double TSectionItemDatei::ReadFloat(const std::string& section, const std::string& key, double def) {
  std::string text;
  if (!ReadValue(section, key, text)) return def;
  double value = 0;
  if (TextToFloatDot(text, value)) return value;
  // Files saved where the decimal separator was a comma.
  if (text.find('.') == std::string::npos) {
    for (char& c : text)
      if (c == ',') c = '.';
    if (TextToFloatDot(text, value)) return value;
  }
  return def;
}

void TSectionItemDatei::WriteFloat(const std::string& section, const std::string& key, double value) {
  WriteValue(section, key, FloatToTextGeneral(value, 15));
}

// Expects four numbers, each closed by a semicolon, the last one too: "10;20;110;220;" gives Left
// 10, Top 20, Right 110 and Bottom 220.
void TSectionItemDatei::ReadRect(const std::string& section, const std::string& key, const TRect& def,
                                 TRect& rect) {
  std::string text;
  if (!ReadValue(section, key, text)) {
    rect = def;
    return;
  }
  int32_t* const fields[4] = {&rect.Left, &rect.Top, &rect.Right, &rect.Bottom};
  // The numbers are collected here first, so rect is unchanged when a later one makes the function
  // throw.
  int32_t parsed[4];
  size_t from = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t semicolon = text.find(';', from);
    int64_t v = 0;
    if (semicolon == std::string::npos ||
        !ParseWhole(std::string_view(text).substr(from, semicolon - from), v) || v < INT32_MIN ||
        v > INT32_MAX)
      throw EConvertError("'" + text + "' is not a valid rectangle");
    parsed[i] = int32_t(v);
    from = semicolon + 1;
  }
  for (int i = 0; i < 4; ++i) *fields[i] = parsed[i];
}

void TSectionItemDatei::WriteRect(const std::string& section, const std::string& key, const TRect& rect) {
  WriteValue(section, key,
             std::to_string(rect.Left) + ";" + std::to_string(rect.Top) + ";" +
                 std::to_string(rect.Right) + ";" + std::to_string(rect.Bottom) + ";");
}

// WriteLowHighPair stores each half as a signed number, so 0xFFFFFFFF stands in the file as "-1".
// The cast to uint32_t turns -1 back into 0xFFFFFFFF.
void TSectionItemDatei::ReadLowHighPair(const std::string& section, const std::string& keyPrefix,
                                        const TLowHighPair& def, TLowHighPair& pair) {
  pair.Low = uint32_t(ReadInt64(section, keyPrefix + "L", def.Low));
  pair.High = uint32_t(ReadInt64(section, keyPrefix + "H", def.High));
}

void TSectionItemDatei::WriteLowHighPair(const std::string& section, const std::string& keyPrefix,
                                         const TLowHighPair& pair) {
  WriteValue(section, keyPrefix + "L", std::to_string(int32_t(pair.Low)));
  WriteValue(section, keyPrefix + "H", std::to_string(int32_t(pair.High)));
}

// The stored count must equal count exactly; otherwise the result is false and buffer is
// untouched. buffer needs room for count bytes.
bool TSectionItemDatei::ReadBytes(const std::string& section, const std::string& key, uint8_t* buffer,
                                  int count) {
  std::string text;
  int stored = 0;
  if (!ReadValue(section, key, text) || !ParseBlockCount(text, stored) || stored != count) return false;
  for (int i = 0; i < count; ++i) buffer[i] = ByteGroup(text, size_t(i));
  return true;
}

void TSectionItemDatei::WriteBytes(const std::string& section, const std::string& key,
                                   const uint8_t* buffer, int count) {
  // The count has three digits; a longer block could not be read back.
  if (count < 0 || count > kMaxByteBlock)
    throw EKELException("WriteBytes: " + std::to_string(count) + " bytes do not fit a section file value (0..999)");
  WriteValue(section, key, EncodeByteBlock(count, buffer, count));
}

// The number in front is the highest index, so "002" means three bytes. An empty array is stored
// as "-01" and gives false with bytes unchanged, like a missing key.
bool TSectionItemDatei::ReadByteArray(const std::string& section, const std::string& key,
                                      std::vector<uint8_t>& bytes) {
  std::string text;
  int highest = 0;
  if (!ReadValue(section, key, text) || !ParseBlockCount(text, highest) || highest < 0) return false;
  bytes.assign(size_t(highest) + 1, 0);
  for (int i = 0; i <= highest; ++i) bytes[size_t(i)] = ByteGroup(text, size_t(i));
  return true;
}

void TSectionItemDatei::WriteByteArray(const std::string& section, const std::string& key,
                                       const std::vector<uint8_t>& bytes) {
  if (bytes.size() > size_t(kMaxByteBlock))
    throw EKELException("WriteByteArray: " + std::to_string(bytes.size()) +
                        " bytes do not fit a section file value (at most 999)");
  // The size becomes an int before 1 is taken off, so an empty array gives -1 and does not wrap
  // around.
  WriteValue(section, key, EncodeByteBlock(int(bytes.size()) - 1, bytes.data(), int(bytes.size())));
}

// Tries a real open with mode 2, so the answer is what the system grants and not just what the
// permission bits say. A missing file gives false without a try.
bool IsFileReadOnly(const TSectionItemDatei& sectionFile) {
  TLongPathCacheBypass bypass;
  if (!IsExistingFile(sectionFile.GetFileName())) return false;
  try {
    TKELFileStream stream(sectionFile.GetFileName(), 2, false, true);
    return !stream.IsOpen() || stream.ReadOnly();
  } catch (...) {
    return true;
  }
}
