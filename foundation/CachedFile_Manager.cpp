/*
 * Keeps a folder of cached files together with an ini index that ties each source file, the key,
 * to its cached file. The constructor settles the folder, LoadIndex fills the list from the index,
 * look-ups find or add entries, and saving first trims the cache to its limits and then writes the
 * index if something changed. The manager owns the entries, and the entries call back into it for
 * the folder and the changed mark, so both share one recursive lock. The list stays sorted by key
 * name, which look-up and insertion rely on. Pointers to entries stay valid only until the entry
 * is deleted or the list is emptied.
 */
#include "foundation/CachedFile_Manager.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "foundation/CRC32.h"
#include "foundation/FindFile.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/KEL_Exceptions.h"
#include "foundation/Program_Log.h"
#include "foundation/ProgressDisplay.h"
#include "foundation/UserDialogs.h"
#include "platform/DiskSpace.h"

namespace fs = std::filesystem;

namespace {

// Section of the index that holds the version, the limits and the capacity hint. The entries
// follow in sections F0, F1 and so on.
constexpr const char* kCacheGlobalSection = "Global";
constexpr const char* kLocationKey = "Cache_Location";
constexpr int64_t kMB = 1048576;
// A crafted "NumberOfEntrys" must not make loading allocate without bound.
constexpr int64_t kMaxCapacityHint = 1 << 20;

// Folder and file name are joined by plain concatenation throughout, so every location passes
// through here first. An empty folder stays empty instead of becoming the root "/".
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The part after the last separator; "." and ".." name no file. Whatever an index says,
// the result names a file directly inside the cache folder.
std::string BareFileName(const std::string& name) {
  // Both separators count, whatever the platform: "..\x/ab.dds" gives "ab.dds". A name that ends
  // in a separator gives an empty name, which the callers treat as "no cached file".
  const size_t pos = name.find_last_of("/\\");
  std::string bare = pos == std::string::npos ? name : name.substr(pos + 1);
  if (bare == "." || bare == "..") bare.clear();
  return bare;
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// The error_code overload keeps a missing or unreadable path from throwing; it simply counts as no
// file.
bool IsFile(const std::string& name) {
  std::error_code ec;
  return !name.empty() && fs::is_regular_file(fs::path(name), ec);
}

// unlink: a link is removed itself, never what it points to, and a folder never.
bool DeleteFileOnly(const std::string& name) { return !name.empty() && ::unlink(name.c_str()) == 0; }

// rmdir refuses a folder that still holds something, so files that do not belong to the cache keep
// their folder.
bool RemoveFolderIfEmpty(const std::string& folder) { return ::rmdir(folder.c_str()) == 0; }

// Rename; across file systems copy (replacing) and delete the original.
bool MoveOrCopyFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return true;
  // The original is deleted only after a complete copy, so a failed copy leaves it in place.
  if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) || ec) return false;
  DeleteFileOnly(from);
  return true;
}

// Writes no leading zeros, so the length varies from 1 to 8 digits: 0xABCD gives "ABCD".
std::string HexUpper(uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", value);
  return buf;
}

// With its brackets a tag takes 3 to 10 bytes; code that shortens names to a length has to ask for
// the tag's size.
std::string CrcTag(const std::string& text) { return "[" + HexUpper(CalcCRC32(text)) + "]"; }

// UTF-8 text split into characters, so that shortening never cuts one in half. A byte
// that is not part of a valid sequence counts as one character.
std::vector<std::string> SplitCharacters(const std::string& text) {
  std::vector<std::string> chars;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The leading bits of the first byte give the length: 0xC3 shifted right by 5 is 6, so the
    // character takes 2 bytes. Continuation bytes and impossible lead bytes fall through to 1.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text is taken byte by byte, which also keeps the check
    // below inside the string.
    if (i + len > text.size()) len = 1;
    // Setting len to 1 on a wrong continuation byte also ends this loop. The length never drops to
    // 0, so the outer loop always advances.
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) len = 1;
    chars.push_back(text.substr(i, len));
    i += len;
  }
  return chars;
}

// Stops at the end of the list, so a count that reaches past it just yields fewer characters.
std::string JoinCharacters(const std::vector<std::string>& chars, size_t from, size_t count) {
  std::string out;
  for (size_t i = from; i < from + count && i < chars.size(); ++i) out += chars[i];
  return out;
}

// Turns a whole path into one lower-case file name by dropping control characters, separators and
// characters that are special in file names: "C:\Data\A.nif" becomes "cdataa.nif". Different paths
// can end up equal ("a/bc" and "ab/c" both give "abc"); BuildCacheFileName resolves that.
std::string Flattened(const std::string& source) {
  std::string flat;
  flat.reserve(source.size());
  for (char c : source) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and every
    // non-ASCII character would be dropped here.
    if (static_cast<unsigned char>(c) < 32) continue;
    switch (c) {
      case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        continue;
      default:
        flat += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  return flat;
}

// First 5 characters, the tag, the last max(10, maxLength - tag length) characters.
std::string ShortenedWithTag(const std::vector<std::string>& chars, const std::string& tag, int maxLength) {
  // With maxLength 50 and a tag of 10 bytes, 40 characters are kept from the end, and the result
  // has 5 + 10 + 40 = 55 characters. The tag is pure ASCII, so its byte count equals its character
  // count.
  const size_t keep = static_cast<size_t>(std::max<int>(10, maxLength - static_cast<int>(tag.size())));
  // Limits the tail to what exists; otherwise the unsigned subtraction below would wrap around for
  // a short name.
  const size_t tail = std::min(keep, chars.size());
  return JoinCharacters(chars, 0, 5) + tag + JoinCharacters(chars, chars.size() - tail, tail);
}

// The log line of a byte count for the limit question: MB, else KB, else bytes.
std::string UsedSizeText(int64_t used) {
  // Integer division rounds down: 1572864 bytes read "1 MB", and 1535 bytes read "1 KB".
  if (used / kMB != 0) return std::to_string(used / kMB) + " MB";
  if (used / 1024 != 0) return std::to_string(used / 1024) + " KB";
  return std::to_string(used) + " Bytes";
}

// Mount points in /proc/self/mounts spell blanks and the like as octal escapes.
std::string DecodeMountField(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // A backslash counts as an escape only when three more characters follow and all are octal
    // digits: "\040" becomes a blank. Anything else is copied unchanged.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string oct = field.substr(i + 1, 3);
      if (oct.size() == 3 && std::all_of(oct.begin(), oct.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>(std::stoi(oct, nullptr, 8));
        // Skips the three digits; the loop's own increment steps over the backslash.
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool IsInsideMount(const std::string& path, const std::string& mount) {
  // The root needs its own case because its name already ends in the separator: for "/home" the
  // character after "/" is "h", and the general test would fail.
  if (mount == "/") return !path.empty() && path[0] == '/';
  // The character after the mount point must be a separator or the end, so "/data" contains
  // "/data/x" but not "/data2/x".
  return path.compare(0, mount.size(), mount) == 0 && (path.size() == mount.size() || path[mount.size()] == '/');
}

void ProcessMessages() {
  QCoreApplication* app = QCoreApplication::instance();
  // Qt events are handled only on the thread of the application object; on any other thread, or
  // without an application, nothing happens. Handlers run from here can call back into the
  // manager.
  if (app && app->thread() == QThread::currentThread()) QCoreApplication::processEvents();
}

}  // namespace

// ---- Free functions ----

std::string MakeCacheFileName(const std::string& sourceName, int maxLength, bool flatten) {
  if (flatten) {
    const std::string flat = Flattened(sourceName);
    const std::vector<std::string> chars = SplitCharacters(flat);
    // Lengths are counted in characters, not bytes, so accented names are not shortened early.
    if (static_cast<int>(chars.size()) <= maxLength) return flat;
    // The checksum covers the complete flattened name, so long names that agree in their first and
    // last characters still get different tags, short of a checksum collision.
    return ShortenedWithTag(chars, CrcTag(flat), maxLength);
  }
  // Without flattening, the limit decides only whether the file part is replaced. A path that is
  // too long keeps its folder in lower case, and "Data/Tex/Long.dds" turns into
  // "data/tex/[tag].dds".
  if (static_cast<int>(SplitCharacters(sourceName).size()) <= maxLength) return sourceName;
  const size_t sep = sourceName.find_last_of("/\\");
  const std::string folder = sep == std::string::npos ? "" : sourceName.substr(0, sep + 1);
  const std::string file = sep == std::string::npos ? sourceName : sourceName.substr(sep + 1);
  // Searching only the file part keeps a dot in a folder name from being taken for the start of an
  // extension.
  const size_t dot = file.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : file.substr(dot);
  return LowerCase(folder) + CrcTag(file) + ext;
}

void LogCacheMessage(const std::string& text) { WriteLogLine(text, true, "MOX Cache-file-manager"); }

// Gives local time as days with a fraction. The Unix epoch is 25569.0 and each 86400 seconds add
// 1, so local noon on 2 January 1970 is 25570.5.
TDateTime NowAsDateTime() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  // Needed only for the offset to UTC at this moment, daylight saving included. localtime_r fills
  // the caller's own struct, so threads do not share a buffer.
  localtime_r(&seconds, &local);
  const double unixLocal =
      static_cast<double>(duration_cast<microseconds>(now.time_since_epoch()).count()) / 1e6 +
      static_cast<double>(local.tm_gmtoff);
  return unixLocal / 86400.0 + 25569.0;
}

// Raised while folders are created, moved or examined anew, so that long-path answers
// are not taken from the timed cache.
struct TCachedFileAccessManager::TBypassLongPathCache : TLongPathCacheBypass {};

// ---- TCachedFileInfos ----

TCachedFileInfos::TCachedFileInfos(const std::string& keyName, TCachedFileAccessManager& manager)
    : manager_(manager),
      keyFileName_(keyName),
      displayName_(ExtractFileNameOrURL(keyName)),
      lastAccess_(NowAsDateTime()),
      lastUpdate_(lastAccess_) {}

TCachedFileInfos::~TCachedFileInfos() = default;

// Each read passes the field's present value as the default, so a missing key leaves what the
// constructor set. LoadIndex calls this right after AddEntry, without a Refresh between them, so
// the stored source data remains available for later comparison with the real file.
void TCachedFileInfos::LoadFromIndex(TSectionItemDatei& indexFile, const std::string& section) {
  std::lock_guard<std::recursive_mutex> guard(manager_.lock_);
  // The key ("File") made the entry and is not read again.
  cachedFileName_ = BareFileName(indexFile.ReadString(section, "CachedFilename", cachedFileName_));
  accessCount_ = static_cast<int32_t>(indexFile.ReadInt64(section, "NumAccess", accessCount_));
  lastAccess_ = indexFile.ReadFloat(section, "LastAccess", lastAccess_);
  lastUpdate_ = indexFile.ReadFloat(section, "LastUpdate", lastUpdate_);
  description_ = indexFile.ReadString(section, "Descr", description_);
  // A missing size becomes -1, meaning "not known", and GetCachedFileSize then measures the file
  // on first use.
  cachedSize_ = indexFile.ReadInt64(section, "SizeCachedFile", -1);
  // For an index from an older program version, a stored 0 also counts as unknown. From newer
  // versions a 0 is taken as the real size.
  if (cachedSize_ <= 0 && StoredProgramVersion < kFirstVersionWithKnownCachedSizes) cachedSize_ = -1;

  // File times are kept as two 32-bit halves under a common prefix. The present halves serve as
  // the default when the pair is missing.
  auto readTime = [&](const char* prefix, TFileTime& time) {
    TLowHighPair pair;
    indexFile.ReadLowHighPair(section, prefix, {time.dwLowDateTime, time.dwHighDateTime}, pair);
    time = {pair.Low, pair.High};
  };
  readTime("File_Create", keyFileInformation_.ftCreationTime);
  readTime("File_Access", keyFileInformation_.ftLastAccessTime);
  readTime("File_Write", keyFileInformation_.ftLastWriteTime);
  keyFileInformation_.nFileSizeHigh =
      static_cast<uint32_t>(indexFile.ReadInt64(section, "File_SizeH", keyFileInformation_.nFileSizeHigh));
  keyFileInformation_.nFileSizeLow =
      static_cast<uint32_t>(indexFile.ReadInt64(section, "File_SizeL", keyFileInformation_.nFileSizeLow));
  displayName_ = ExtractFileNameOrURL(keyFileName_);
}

// The index file must be open for writing. Key and cached name are written as they are, because
// SaveIndexAs has already left out entries whose names hold a line break.
void TCachedFileInfos::SaveToIndex(TSectionItemDatei& indexFile, const std::string& section) {
  std::lock_guard<std::recursive_mutex> guard(manager_.lock_);
  indexFile.WriteString(section, "CachedFilename", cachedFileName_);
  indexFile.WriteString(section, "File", keyFileName_);
  indexFile.WriteInt64(section, "NumAccess", accessCount_);
  indexFile.WriteFloat(section, "LastAccess", lastAccess_);
  indexFile.WriteFloat(section, "LastUpdate", lastUpdate_);
  // One line per value: a line break would end the value and start a new key or section.
  indexFile.WriteString(section, "Descr", RemoveLineBreaks(description_, false));
  // The getter, not the field: it measures an unknown size first, so the marker -1 never reaches
  // the index.
  indexFile.WriteInt64(section, "SizeCachedFile", GetCachedFileSize());
  auto writeTime = [&](const char* prefix, const TFileTime& time) {
    indexFile.WriteLowHighPair(section, prefix, {time.dwLowDateTime, time.dwHighDateTime});
  };
  writeTime("File_Create", keyFileInformation_.ftCreationTime);
  writeTime("File_Access", keyFileInformation_.ftLastAccessTime);
  writeTime("File_Write", keyFileInformation_.ftLastWriteTime);
  indexFile.WriteInt64(section, "File_SizeH", keyFileInformation_.nFileSizeHigh);
  indexFile.WriteInt64(section, "File_SizeL", keyFileInformation_.nFileSizeLow);
}

// Only the bare file name is kept, so a caller may pass a full path. The index is not marked as
// changed here; in TouchEntry the preceding Touch does that.
void TCachedFileInfos::SetCachedFileName(const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(manager_.lock_);
  const std::string bare = BareFileName(name);
  // An unchanged name keeps the known size and saves another look at the disk.
  if (bare == cachedFileName_) return;
  cachedFileName_ = bare;
  cachedSize_ = -1;  // another file: its size is read anew
}

// Counts one use and makes the next save write the index. For eviction only the count matters
// here: EnforceCacheLimits sorts by the access time of the key file, not by lastAccess_.
void TCachedFileInfos::Touch() {
  std::lock_guard<std::recursive_mutex> guard(manager_.lock_);
  ++accessCount_;
  lastAccess_ = NowAsDateTime();
  manager_.MarkIndexChanged();
}

// Takes over the source file's present size and times, and returns true only if it did so. The
// result is false when the source cannot be read, or when it is unchanged and force is not set. A
// true result tells the caller that the cached file may no longer match its source.
bool TCachedFileInfos::Refresh(bool force) {
  TCachedFileAccessManager::TBypassLongPathCache bypass;
  std::lock_guard<std::recursive_mutex> guard(manager_.lock_);
  TFileInformation fresh;
  if (!ReadFileInformation(keyFileName_, fresh)) return false;
  // With force the comparison is skipped altogether, so even an unchanged source counts as
  // refreshed.
  if (!force && SameSourceInfo(fresh)) return false;
  lastUpdate_ = NowAsDateTime();
  keyFileInformation_ = fresh;
  keyFileExists_ = true;
  // The cached file is likely to be made anew for the changed source, so its size is measured
  // again when next asked for.
  cachedSize_ = -1;
  return true;
}

// Exact comparison for Refresh, which also records whether the source exists. The access time is
// left out, since merely reading the source can change it.
bool TCachedFileInfos::SameSourceInfo(const TFileInformation& fresh) {
  std::lock_guard<std::recursive_mutex> guard(manager_.lock_);
  keyFileExists_ = FileExistsOrURL(keyFileName_);
  // A source that is gone counts as unchanged, so its entry keeps the stored data.
  if (!keyFileExists_) return true;
  const TFileInformation& stored = keyFileInformation_;
  return fresh.nFileSizeHigh == stored.nFileSizeHigh && fresh.nFileSizeLow == stored.nFileSizeLow &&
         fresh.ftCreationTime == stored.ftCreationTime && fresh.ftLastWriteTime == stored.ftLastWriteTime;
}

// The tolerant counterpart of SameSourceInfo. It replaces no stored source data; only the
// existence flag is brought up to date.
bool TCachedFileInfos::IsSourceUnchanged() {
  std::lock_guard<std::recursive_mutex> guard(manager_.lock_);
  keyFileExists_ = FileExistsOrURL(keyFileName_);
  if (!keyFileExists_) return true;
  TFileInformation current;
  // A source that exists but cannot be read counts as changed, unlike a missing one.
  if (!ReadFileInformation(keyFileName_, current)) return false;
  // Sizes must match exactly, while the times go through the tolerant comparison, where any result
  // from 0 up passes. A small difference in time therefore does not count as a change.
  return FileInformationSize(current) == FileInformationSize(keyFileInformation_) &&
         CompareFileTimeTolerant(keyFileInformation_.ftCreationTime, current.ftCreationTime) >= 0 &&
         CompareFileTimeTolerant(keyFileInformation_.ftLastWriteTime, current.ftLastWriteTime) >= 0;
}

// Asks the file system now, whereas KeyFileExists returns what the last check recorded.
bool TCachedFileInfos::SourceExists() const { return FileExistsOrURL(keyFileName_); }

// Measures once and remembers the result until SetCachedFileName or Refresh resets it. The call
// into the manager takes the same lock again, which works only because that lock is recursive.
int64_t TCachedFileInfos::GetCachedFileSize() {
  std::lock_guard<std::recursive_mutex> guard(manager_.lock_);
  if (cachedSize_ < 0) {
    int64_t size = 0;
    if (!cachedFileName_.empty()) {
      std::error_code ec;
      const std::string path = manager_.GetCacheLocation() + cachedFileName_;
      if (fs::is_regular_file(path, ec)) {
        const uintmax_t bytes = fs::file_size(path, ec);
        if (!ec) size = static_cast<int64_t>(bytes);
      }
    }
    // A missing file or an empty name is remembered as 0, so it adds nothing to the total and is
    // not looked up again each time.
    cachedSize_ = size;
  }
  return cachedSize_;
}

// The size recorded at the last refresh or load, not the size the source has now.
int64_t TCachedFileInfos::GetSourceFileSize() const {
  std::lock_guard<std::recursive_mutex> guard(manager_.lock_);
  return static_cast<int64_t>(FileInformationSize(keyFileInformation_));
}

// For an entry without a cached file this is just the folder, so callers have to check the cached
// name before using the result as a file.
std::string TCachedFileInfos::GetCachedFilePath() const {
  std::lock_guard<std::recursive_mutex> guard(manager_.lock_);
  return manager_.GetCacheLocation() + cachedFileName_;
}

// Exact only after RenumberEntries; adding or deleting an entry shifts those behind it.
// DeleteEntry therefore treats it as a hint and checks it.
int32_t TCachedFileInfos::GetListPosition() const {
  std::lock_guard<std::recursive_mutex> guard(manager_.lock_);
  return listPosition_;
}

bool TCachedFileInfos::KeyFileExists() const {
  std::lock_guard<std::recursive_mutex> guard(manager_.lock_);
  return keyFileExists_;
}

// Like the other string getters it returns a copy made under the lock, so another thread can
// change the field while the caller still uses the text.
std::string TCachedFileInfos::GetCachedFileName() const {
  std::lock_guard<std::recursive_mutex> guard(manager_.lock_);
  return cachedFileName_;
}

std::string TCachedFileInfos::GetDisplayName() const {
  std::lock_guard<std::recursive_mutex> guard(manager_.lock_);
  return displayName_;
}

int32_t TCachedFileInfos::GetAccessCount() const {
  std::lock_guard<std::recursive_mutex> guard(manager_.lock_);
  return accessCount_;
}

TDateTime TCachedFileInfos::GetLastAccess() const {
  std::lock_guard<std::recursive_mutex> guard(manager_.lock_);
  return lastAccess_;
}

TDateTime TCachedFileInfos::GetLastUpdate() const {
  std::lock_guard<std::recursive_mutex> guard(manager_.lock_);
  return lastUpdate_;
}

std::string TCachedFileInfos::GetDescription() const {
  std::lock_guard<std::recursive_mutex> guard(manager_.lock_);
  return description_;
}

// Line breaks stay in memory and are removed only when the entry is written to the index.
void TCachedFileInfos::SetDescription(const std::string& description) {
  std::lock_guard<std::recursive_mutex> guard(manager_.lock_);
  description_ = description;
}

TFileInformation TCachedFileInfos::GetKeyFileInformation() const {
  std::lock_guard<std::recursive_mutex> guard(manager_.lock_);
  return keyFileInformation_;
}

// ---- TCachedFileAccessManager ----

TCachedFileAccessManager::TCachedFileAccessManager(const std::string& name, const std::string& filePrefix)
    : name_(name),
      entryClass_([](const std::string& keyName, TCachedFileAccessManager& manager) {
        // The default factory. SetEntryClass can replace it, and AddEntry uses whichever is set at
        // that moment.
        return std::make_unique<TCachedFileInfos>(keyName, manager);
      }),
      filePrefix_(filePrefix),
      ownerThread_(std::this_thread::get_id()) {
  indexFile_.ShowProgress = false;
  indexFile_.Buffered = true;

  std::string location;
  bool fromRegistry = false;
  // The registry setting wins over the global settings string. If neither gives a location, the
  // empty string selects the default folder. SaveIndexAs writes the location to both places.
  if (GlobalRegistryManager) fromRegistry = GlobalRegistryManager->ReadSetting(name_, kLocationKey, location);
  if (!fromRegistry) location = ReadGlobalString(name_, kLocationKey, "");
  // The list is still empty, so no cached files are moved. Entries come in only through LoadIndex
  // or later look-ups.
  SetCacheLocation(location);
  AssignIndexFile();
  indexChanged_ = false;
}

TCachedFileAccessManager::~TCachedFileAccessManager() {
  // Nothing is saved while the program is closing; changes since the last save are then dropped.
  if (!ProgramClosing.load()) {
    try {
      // A subclass's GetCacheVersion cannot be reached from here; the version of its
      // last load or save stands in.
      SaveIndexAs(knownVersion_ != 0 ? knownVersion_ : GetCacheVersion());
    } catch (const std::exception& e) {
      LogCacheMessage(name_ + ": saving the index failed: " + e.what());
    }
  }
  // Taken after saving, not around it. The entries refer to this manager, so they are released
  // while its members still exist.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  indexFile_.Close();
  FreeAllEntries();
}

void TCachedFileAccessManager::SetEntryClass(TEntryFactory factory) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // An empty factory is ignored, because AddEntry calls entryClass_ without checking it. Entries
  // that exist already keep their class.
  if (factory) entryClass_ = std::move(factory);
}

int TCachedFileAccessManager::AskUser(const std::string& text, const std::string& caption, uint32_t flags) {
  if (!OnOwnerThread()) {
    // Worker threads never wait for the user.
    LogCacheMessage(caption + ": " + text);
    // This value is not IDYES, so on a worker thread the questions here are answered "no": old
    // cache data is kept, and a move goes on after a file that failed.
    return IDTIMEOUT;
  }
  return TMOXDialogWithTimeOut::MessageBoxWithTimeOut(text, caption, kCacheDialogTimeOutMs, flags);
}

// Removes the index, the cached files and all entries, so entry pointers obtained earlier are
// invalid afterwards.
void TCachedFileAccessManager::ClearCache() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The name is taken before the file is closed and deleted, since both deletions below need it.
  const std::string index = indexFile_.GetFileName().string();
  indexFile_.Close();
  DeleteFileOnly(index);
  // Goes by the name prefix rather than by the entries, so cached files that the index has lost
  // are removed too.
  DeletePrefixFiles(GetCacheLocation(), false);
  FreeAllEntries();
  // With the files gone, the names built in this run are free to be given out again.
  builtNames_.clear();
  builtNamesInUse_.clear();
  DeleteFileOnly(index);
}

// Deletes the files in the folder whose names begin with filePrefix_. An empty prefix makes the
// filter "*", which matches any name.
void TCachedFileAccessManager::DeletePrefixFiles(const std::string& folder, bool showProgress) {
  if (folder.empty()) return;
  TFindFile find;
  find.Directory = folder;
  // The prefix followed by anything, names without an extension included.
  find.Filter = filePrefix_ + "*";
  find.Execute();
  const size_t count = find.Files.size();
  if (showProgress) {
    ProgressDisplay().Begin("Deleting unused cached fils...", static_cast<int64_t>(count));
    ProgressDisplay().SetPosition(0);
  }
  for (size_t i = 0; i < count; ++i) {
    const std::string& file = find.Files[i];
    if (showProgress) {
      ProgressDisplay().SetTexts(std::to_string(i + 1) + " of " + std::to_string(count) + ") " +
                                     "Deleting: " + fs::path(file).filename().string(),
                                 "Press ESC to stop");
      ProgressDisplay().SetPosition(static_cast<int64_t>(i));
    }
    DeleteFileOnly(file);
  }
  if (showProgress) ProgressDisplay().End();
}

// The present limits are the defaults for missing keys. The setters mark the index as changed when
// a value differs, so LoadIndex clears that mark after calling this.
void TCachedFileAccessManager::LoadSettings() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  SetMaxMBytesToStore(indexFile_.ReadInt64(kCacheGlobalSection, "MaxMBytesToStore", maxMBytesToStore_));
  SetMinMBytesToKeepFree(indexFile_.ReadInt64(kCacheGlobalSection, "MinMBytesToKeepFree", minMBytesToKeepFree_));
}

// Called between OpenForWriting and Close of the index file in SaveIndexAs.
void TCachedFileAccessManager::SaveSettings() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  indexFile_.WriteInt64(kCacheGlobalSection, "MaxMBytesToStore", maxMBytesToStore_);
  indexFile_.WriteInt64(kCacheGlobalSection, "MinMBytesToKeepFree", minMBytesToKeepFree_);
}

// LoadIndex throws away a cache whose stored version is lower than this, so a higher number makes
// existing caches be rebuilt.
int32_t TCachedFileAccessManager::GetCacheVersion() const { return kTextureCacheVersion; }

void TCachedFileAccessManager::UpdateAllEntries(bool force) {
  // Only one run at a time: a second call returns at once, including one started by an event
  // handled in ProcessMessages below.
  if (updating_.exchange(true)) return;
  SetProgramBusy(true);
  // Resets the busy state and the flag on every way out, exceptions included; otherwise no later
  // update could start.
  struct TEnd {
    std::atomic<bool>& updating;
    ~TEnd() {
      SetProgramBusy(false);
      updating.store(false);
    }
  } end{updating_};
  // The count is taken once, and the lock is released between entries so that other threads get
  // their turn. The list can therefore shrink meanwhile, which is why each index is checked again
  // under the lock.
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    LogCacheMessage("Updating cache (" + std::to_string(i + 1) + " of " + std::to_string(count) + ")");
    {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      if (i < static_cast<int>(entries_.size())) entries_[static_cast<size_t>(i)]->Refresh(force);
    }
    // Runs outside this function's own lock scope, so event handlers do not start with the lock
    // held by the loop.
    ProcessMessages();
  }
}

// FindEntry asks this before it adds an unknown name, unless it is forced. AddEntry does not ask,
// so LoadIndex takes over names from the index unfiltered.
bool TCachedFileAccessManager::AcceptsFile(const std::string&) { return true; }

// More than a getter: if the folder has vanished it is created again, and if that fails the
// location can fall back to the default. Two calls may therefore return different folders.
std::string TCachedFileAccessManager::GetCacheLocation() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!folder_.empty() && !DirectoryExistsWrapper(folder_)) {
    const std::string current = folder_;  // SetCacheLocation changes folder_
    SetCacheLocation(current);
  }
  return folder_;
}

// Switches the cache to another folder, creating it if needed. If the new folder already has an
// index, that cache is loaded in place of the present one; otherwise the loaded entries' files
// move along. An empty argument selects the default folder.
void TCachedFileAccessManager::SetCacheLocation(const std::string& folder) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  TBypassLongPathCache bypass;

  if (!IsGlobaleDefinitionenSetUp()) InitGlobaleDefinitionen();
  const std::string defaultFolder = WithSlash(ConvertToLongPathFileName((BasePath / "MOX" / name_).string()));
  const std::string newFolder = folder.empty() ? defaultFolder : WithSlash(ConvertToLongPathFileName(folder));

  // Nothing to do for the same folder, but only while it exists. A vanished one goes on below and
  // is created again.
  if (SameTextLocked(folder_, newFolder) && DirectoryExistsWrapper(folder_)) return;

  const std::string oldFolder = folder_;
  const bool oldExists = DirectoryExistsWrapper(oldFolder);
  std::string oldIndex, oldWriteFile;
  if (oldExists) {
    // Points the index object at the old folder just to learn its two file names. AssignIndexFile
    // cannot be used in this function: it asks GetCacheLocation, which would call back here if the
    // folder is missing.
    AssignIndexFileIn(oldFolder);
    oldIndex = indexFile_.GetFileName().string();
    oldWriteFile = indexFile_.GetWriteFileName().string();
  }
  folder_ = newFolder;

  if (!DirectoryExistsWrapper(folder_) && !ForceDirectoriesWrapper(folder_)) {
    const std::string text = "Error creating directory [" + folder_ + "]! Please check cache-settings";
    // One dialog per failing folder. GetCacheLocation retries a missing folder on each call, so
    // repeated failures of the same folder only go to the log.
    if (failedFolderShown_ != folder_) {
      failedFolderShown_ = folder_;
      AskUser(text, "Cache-manager[" + name_ + "] error!", MB_OK | MB_ICONERROR);
    } else {
      LogCacheMessage(text);
    }
    if (!SameTextLocked(folder_, defaultFolder)) {
      // The fall-back starts from the folder the cached files are really in.
      folder_ = oldFolder;
      // This recursion goes one level deep: the inner call works with the default folder, and if
      // that fails too it ends in the branch below.
      SetCacheLocation("");
      return;
    }
    // The default cannot be made either: it stays the location, and nothing can move.
    AssignIndexFileIn(folder_);
    return;
  }
  failedFolderShown_.clear();

  AssignIndexFileIn(folder_);
  // Without an old folder there is nothing to move. Entries already in memory stay and belong to
  // the new location from now on.
  if (!oldExists || SameTextLocked(oldFolder, folder_)) return;

  if (IsFile(indexFile_.GetFileName().string())) {
    // The new folder has a cache of its own: take it, and offer to drop the old one.
    if (!entries_.empty() || IsFile(oldIndex)) {
      if (AskUser("Delete old cache-data in " + oldFolder + " ?", "Confirm deletion",
                  MB_YESNO | MB_ICONQUESTION) == IDYES) {
        // Besides the index files, only files known to the loaded entries are deleted, so anything
        // else keeps the old folder in place.
        for (const auto& entry : entries_) {
          if (entry->cachedFileName_.empty()) continue;
          const std::string path = oldFolder + entry->cachedFileName_;
          LogCacheMessage("Deleting: " + path);
          DeleteFileOnly(path);
        }
        DeleteFileOnly(oldIndex);
        DeleteFileOnly(oldWriteFile);
        RemoveFolderIfEmpty(oldFolder);
      }
    }
    // LoadIndex returns at once when the list is not empty, so the old entries have to go first.
    FreeAllEntries();
    LoadIndex();
  } else if (!entries_.empty()) {
    // Reached only with entries loaded and no index in the new folder. With an empty list nothing
    // is moved and the old folder stays as it is.
    MoveCacheFiles(oldFolder, oldIndex, oldWriteFile);
  }
}

// Expects the lock to be held, folder_ to be the new folder already, and indexFile_ to point into
// it. The list stays as it is, because entries store bare names without a folder.
void TCachedFileAccessManager::MoveCacheFiles(const std::string& oldFolder, const std::string& oldIndex,
                                              const std::string& oldWriteFile) {
  const std::string newIndex = indexFile_.GetFileName().string();
  bool indexMoved = false;
  if (IsFile(oldIndex)) {
    // The index goes first: if it cannot be moved, the function returns before touching a cached
    // file, and the changed mark makes the next save write an index in the new folder.
    indexMoved = MoveOrCopyFile(oldIndex, newIndex);
    if (!indexMoved) {
      LogCacheMessage("Moving " + oldIndex + " to " + newIndex + " failed");
      indexChanged_ = true;
      return;
    }
  }

  IProgressDisplay& progress = ProgressDisplay();
  const size_t count = entries_.size();
  progress.Begin("Moving cached fils...", static_cast<int64_t>(count));
  progress.SetTexts("", "Press ESC to stop");
  progress.SetPosition(0);
  DeleteFileOnly(oldWriteFile);

  bool stopped = false;
  for (size_t i = 0; i < count && !stopped; ++i) {
    const std::string name = entries_[i]->cachedFileName_;
    if (name.empty()) continue;
    if (progress.StopRequested()) {
      stopped = true;
      break;
    }
    progress.SetTexts(std::to_string(i + 1) + " of " + std::to_string(count) + ") Moving: " + name,
                      "Press ESC to stop");
    progress.SetPosition(static_cast<int64_t>(i));
    LogCacheMessage("Moving: " + name + " to " + folder_);
    const std::string from = oldFolder + name;
    const std::string to = folder_ + name;
    // A cached file that is already missing is skipped without a question. Only a failed move
    // asks, and any answer but yes goes on with the next file.
    if (IsFile(from) && !MoveOrCopyFile(from, to)) {
      stopped = AskUser("Error moving: " + name + "\r\n" + " to: " + to + "\r\n" + "Abort moving?",
                        "File moving error!", MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
  }
  progress.End();

  // After a stop, the files not yet moved remain in the old folder. After a full run, whatever
  // there still carries the prefix is deleted, and the folder goes too if nothing else is in it.
  if (!stopped) {
    DeletePrefixFiles(oldFolder, true);
    RemoveFolderIfEmpty(oldFolder);
  }
  // Without a moved index the new folder has none; with one, changes not yet saved stay
  // marked.
  if (!indexMoved) indexChanged_ = true;
}

// Binary search over the sorted list; the caller holds the lock. When nothing matches, the result
// is the place to insert: with keys a, c, e, "c" gives 1 and found, while "d" gives 2 and not
// found. An empty list gives 0.
size_t TCachedFileAccessManager::FindPosition(const std::string& keyName, bool& found) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), keyName,
                                   [](const std::unique_ptr<TCachedFileInfos>& e, const std::string& key) {
                                     return CompareTextLocked(e->keyFileName_, key) < 0;
                                   });
  // lower_bound returns the first key that is not smaller, which may be a different one or the
  // end, so equality is tested separately.
  found = it != entries_.end() && CompareTextLocked((*it)->keyFileName_, keyName) == 0;
  return static_cast<size_t>(it - entries_.begin());
}

// Finds the entry or adds a new one. The result is null for an empty name, or for an unknown name
// that AcceptsFile refuses while force is false. The manager keeps ownership.
TCachedFileInfos* TCachedFileAccessManager::FindEntry(const std::string& keyName, bool force) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  TCachedFileInfos* result = nullptr;
  try {
    // Repeated look-ups of one file skip the search. lastHit_ must be cleared wherever entries are
    // destroyed, or this line would read freed memory.
    if (lastHit_ && SameTextLocked(lastHit_->keyFileName_, keyName)) return lastHit_;
    bool found = false;
    const size_t pos = FindPosition(keyName, found);
    if (found) {
      lastHit_ = entries_[pos].get();
      return lastHit_;
    }
    if (!force && !AcceptsFile(keyName)) return nullptr;
    result = AddEntry(keyName);
    // Records size and times of the source for the new entry. If this throws, the entry is already
    // in the list and is still returned.
    if (result) result->Refresh(false);
  } catch (const EKELException&) {
    // A look-up fails quietly; what was found so far is the answer.
  }
  return result;
}

// Records one use of a file and adds its entry if needed. Empty arguments leave the stored
// description and cached name as they are. Touch has marked the index as changed, which covers the
// two setters after it.
void TCachedFileAccessManager::TouchEntry(const std::string& keyName, const std::string& cachedFileName,
                                          const std::string& description) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  TCachedFileInfos* entry = FindEntry(keyName, false);
  if (!entry) return;
  entry->Touch();
  if (!description.empty()) entry->SetDescription(description);
  if (!cachedFileName.empty()) entry->SetCachedFileName(cachedFileName);
}

// Unlike FindEntry, returns null when the name is listed already. LoadIndex relies on this, so of
// several sections with the same key only the first is used.
TCachedFileInfos* TCachedFileAccessManager::AddEntry(const std::string& keyName) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (keyName.empty()) return nullptr;
  bool found = false;
  const size_t pos = FindPosition(keyName, found);
  // A name listed already (in any letter case) keeps its entry.
  if (found) return nullptr;
  std::unique_ptr<TCachedFileInfos> entry = entryClass_(keyName, *this);
  TCachedFileInfos* raw = entry.get();
  // Right for the new entry, but the entries behind it move up by one; indexesStale_ records that
  // until RenumberEntries runs.
  raw->listPosition_ = static_cast<int32_t>(pos);
  // The vector moves only the owning pointers, never the entries themselves, so pointers handed
  // out earlier remain valid.
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(entry));
  indexesStale_ = true;
  lastHit_ = raw;
  return raw;
}

int TCachedFileAccessManager::Count() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return static_cast<int>(entries_.size());
}

// An index out of range gives null. Adding or deleting entries shifts the indexes, so one is good
// only as long as the list does not change.
TCachedFileInfos* TCachedFileAccessManager::GetEntry(int index) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (index < 0 || index >= static_cast<int>(entries_.size())) return nullptr;
  return entries_[static_cast<size_t>(index)].get();
}

// Removes the entry and its cached file. The pointer must still be valid, because the search reads
// its key.
void TCachedFileAccessManager::DeleteEntry(TCachedFileInfos* entry, int indexHint) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!entry) return;
  size_t pos = 0;
  bool found = false;
  // The hint is used only if that place really holds this entry; a stale one falls back to the
  // search by key.
  if (indexHint >= 0 && indexHint < static_cast<int>(entries_.size()) &&
      entries_[static_cast<size_t>(indexHint)].get() == entry) {
    pos = static_cast<size_t>(indexHint);
    found = true;
  } else {
    pos = FindPosition(entry->keyFileName_, found);
    // The same key is not enough: it must be this very object, so an entry that is not in the list
    // deletes nothing.
    found = found && entries_[pos].get() == entry;
  }
  if (!found) return;
  // Has to come before the erase, which destroys the entry and its file name.
  if (!entry->cachedFileName_.empty()) DeleteFileOnly(GetCacheLocation() + entry->cachedFileName_);
  lastHit_ = nullptr;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
  indexesStale_ = true;
  // The index must forget the entry too, or the next load brings it back without its file.
  indexChanged_ = true;
}

// Empties only the list in memory: files stay, and the index is not marked as changed. The caller
// holds the lock.
void TCachedFileAccessManager::FreeAllEntries() {
  lastHit_ = nullptr;
  entries_.clear();
  indexesStale_ = true;
}

int64_t TCachedFileAccessManager::GetMaxMBytesToStore() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return maxMBytesToStore_;
}

void TCachedFileAccessManager::SetMaxMBytesToStore(int64_t megabytes) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Setting the same value again does not cause the index to be rewritten.
  if (megabytes == maxMBytesToStore_) return;
  maxMBytesToStore_ = megabytes;
  indexChanged_ = true;
}

int64_t TCachedFileAccessManager::GetMinMBytesToKeepFree() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return minMBytesToKeepFree_;
}

void TCachedFileAccessManager::SetMinMBytesToKeepFree(int64_t megabytes) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (megabytes == minMBytesToKeepFree_) return;
  minMBytesToKeepFree_ = megabytes;
  indexChanged_ = true;
}

void TCachedFileAccessManager::AssignIndexFile() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  AssignIndexFileIn(GetCacheLocation());
}

// Closes the file before renaming it. The folder must end with a slash: "/c/MOX/Tex/" and the name
// "Tex" give "/c/MOX/Tex/Tex.ini".
void TCachedFileAccessManager::AssignIndexFileIn(const std::string& folder) {
  indexFile_.Close();
  indexFile_.SetFileName(folder + name_ + ".ini");
}

std::string TCachedFileAccessManager::GetIndexFileName() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return indexFile_.GetFileName().string();
}

void TCachedFileAccessManager::LoadIndex() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Loads only into an empty list. To load again, the entries have to be freed first.
  if (!entries_.empty()) return;
  const int32_t version = GetCacheVersion();
  knownVersion_ = version;

  LogCacheMessage(name_ + " loading cache...");
  AssignIndexFile();
  indexFile_.OpenForReading();
  // A missing version reads as 0 and so counts as outdated for any version above 0. The whole
  // cache is then deleted and a fresh index written.
  if (indexFile_.ReadInt64(kCacheGlobalSection, "Version", 0) < version) {
    indexFile_.Close();
    ClearCache();
    LoadSettings();
    // SaveIndex writes only when this mark is set or the stored version is older; set here, it
    // makes sure the new index is written.
    indexChanged_ = true;
    SaveIndex();
    indexFile_.OpenForReading();
  } else {
    LoadSettings();
    // LoadSettings may have set the mark through its setters, although nothing differs from the
    // file.
    indexChanged_ = false;
  }

  // Only a hint to avoid repeated growth of the list; it does not say how many entries follow. It
  // is capped when reserving: a hint of 5000000 reserves 1048576 places.
  const int64_t hint = indexFile_.ReadInt64(kCacheGlobalSection, "NumberOfEntrys",
                                            static_cast<int64_t>(entries_.capacity()));
  if (hint > static_cast<int64_t>(entries_.capacity()))
    entries_.reserve(static_cast<size_t>(std::min(hint, kMaxCapacityHint)));

  int n = 0;
  for (;; ++n) {
    if (n % 100 == 0) LogCacheMessage("MOX " + name_ + ": loading cache-list [" + std::to_string(n) + "]");
    const std::string section = "F" + std::to_string(n);
    // The first missing section ends the loading, so the numbering must have no gaps. SaveIndexAs
    // ensures that by counting only the entries it writes.
    if (!indexFile_.SelectSection(section)) break;
    const std::string key = indexFile_.ReadString(section, "File", "");
    if (key.empty()) continue;
    // Null for a key that is listed already; that section is then passed over.
    if (TCachedFileInfos* entry = AddEntry(key)) entry->LoadFromIndex(indexFile_, section);
  }
  indexFile_.Close();
  indexChanged_ = false;
  LogCacheMessage("MOX " + name_ + ": loading cache-list complete (" + std::to_string(n) + " items)");
}

void TCachedFileAccessManager::SaveIndex() { SaveIndexAs(GetCacheVersion()); }

// Saves in a fixed order: remember the location, enforce the limits, then write the index. The
// limits come first because deleting entries or raising the maximum changes what has to be
// written.
void TCachedFileAccessManager::SaveIndexAs(int32_t version) {
  knownVersion_ = version;
  const std::string folder = GetCacheLocation();
  WriteGlobalString(name_, kLocationKey, folder);
  if (GlobalRegistryManager) GlobalRegistryManager->WriteSetting(name_, kLocationKey, folder);
  AssignIndexFile();
  EnforceCacheLimits();

  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Even an unchanged list is written if the file is missing or has an older version; otherwise
  // the next load would discard the cache.
  if (!indexChanged_) {
    int64_t stored = 0;
    if (indexFile_.OpenForReading()) stored = indexFile_.ReadInt64(kCacheGlobalSection, "Version", 0);
    indexFile_.Close();
    if (stored < version) indexChanged_ = true;
  }
  if (!indexChanged_) return;
  // Cleared before writing and set again if opening or closing fails, so that a later save tries
  // once more.
  indexChanged_ = false;
  if (!indexFile_.OpenForWriting()) {
    indexChanged_ = true;
    LogCacheMessage(name_ + ": cannot write " + indexFile_.GetFileName().string());
    return;
  }
  indexFile_.WriteInt64(kCacheGlobalSection, "Version", version);
  SaveSettings();
  // Stores the list's capacity, not its length; LoadIndex uses it only for reserving.
  indexFile_.WriteInt64(kCacheGlobalSection, "NumberOfEntrys",
                        static_cast<int64_t>(std::max(entries_.capacity(), entries_.size())));
  int n = 0;
  for (const auto& entry : entries_) {
    // A name with a line break cannot be stored in a line of its own; such an entry is
    // left out rather than spill keys into the file.
    if (HasLineBreak(entry->keyFileName_) || HasLineBreak(entry->cachedFileName_)) continue;
    entry->SaveToIndex(indexFile_, "F" + std::to_string(n++));
  }
  // Closing reports whether the index was written, so only its result settles that the save
  // succeeded.
  if (!indexFile_.Close()) {
    indexChanged_ = true;
    LogCacheMessage(name_ + ": saving " + indexFile_.GetFileName().string() + " failed");
  }
}

// Brings the cache within its maximum size and the free disk space to be kept. If the maximum is
// exceeded, the user may raise it instead of losing files; if only the disk is short, files are
// deleted without a question.
void TCachedFileAccessManager::EnforceCacheLimits() {
  int64_t maxBytes = 0, keepBytes = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    maxBytes = maxMBytesToStore_ * kMB;
    keepBytes = minMBytesToKeepFree_ * kMB;
  }
  int64_t used = GetTotalCachedSize();
  int64_t free = GetFreeDiskSpace();
  // Free space that cannot be measured does not count as short.
  auto freeShort = [&] { return free >= 0 && free < keepBytes; };
  if (!(used > maxBytes || freeShort())) return;

  if (used > maxBytes) {
    const std::string caption = "MOX " + name_ + " Manager message";
    const std::string text = "Cache size limit reached!\r\nMaximum set: " + std::to_string(maxBytes / kMB) +
                             " MB" + "\r\n" + "Currently used: " + UsedSizeText(used) + "\r\n" + "\r\n" +
                             "Yes = Increase/fit cache-size" + "\r\n" +
                             "No  = Delete cache-files until limit is reached";
    // A time-out or a call from a worker thread raises the limit rather than deleting files.
    int answer = IDYES;  // the answer at the time-out
    if (OnOwnerThread())
      answer = TMOXDialogWithTimeOut::ExecuteDialogWithTimeOut(caption, text, kCacheDialogTimeOutMs, true, true);
    else
      LogCacheMessage(caption + ": " + text);
    if (answer == IDYES) {
      // Rounds down to whole hundreds of MB and adds 100, so the new limit lies above the use: 250
      // MB gives 300, and 300 MB gives 400. This call then deletes nothing.
      SetMaxMBytesToStore(used / kMB / 100 * 100 + 100);
      return;
    }
  }

  // Taken only after the question. The list may have changed meanwhile, so the used size is added
  // up again below.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  RenumberEntries();
  // Candidates are sorted in a list of their own, because entries_ must keep its order by key and
  // shrinks while the loop below deletes.
  struct TCandidate {
    TCachedFileInfos* Entry;
    int64_t KeyLastAccess;
    int32_t AccessCount;
    int64_t Size;
    std::string Path;
  };
  const std::string folder = GetCacheLocation();
  std::vector<TCandidate> candidates;
  candidates.reserve(entries_.size());
  used = 0;
  for (const auto& e : entries_) {
    const int64_t size = e->GetCachedFileSize();
    used += size;
    candidates.push_back({e.get(), static_cast<int64_t>(FileTimeToUInt64(e->keyFileInformation_.ftLastAccessTime)),
                          e->accessCount_, size, folder + e->cachedFileName_});
  }
  // Evicted first: the key file least recently accessed, then the fewest accesses, the
  // smallest cached file, and the cached path in byte order.
  std::sort(candidates.begin(), candidates.end(), [](const TCandidate& a, const TCandidate& b) {
    if (a.KeyLastAccess != b.KeyLastAccess) return a.KeyLastAccess < b.KeyLastAccess;
    if (a.AccessCount != b.AccessCount) return a.AccessCount < b.AccessCount;
    if (a.Size != b.Size) return a.Size < b.Size;
    return a.Path < b.Path;
  });
  for (const TCandidate& c : candidates) {
    if (!(used > maxBytes || freeShort())) break;
    // Destroys the entry, so afterwards only the copied size is used. The position is exact for
    // the first deletion; later ones may be off, and DeleteEntry then searches by key.
    DeleteEntry(c.Entry, c.Entry->listPosition_);
    // An unmeasured value stays negative. Adding to it could make it look like a real and very
    // small amount of free space.
    if (free >= 0) free += c.Size;
    used -= c.Size;
  }
}

// Entries with an unknown size are measured on the way, so the first call can access the disk once
// per cached file.
int64_t TCachedFileAccessManager::GetTotalCachedSize() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  int64_t total = 0;
  for (const auto& e : entries_) total += e->GetCachedFileSize();
  return total;
}

int64_t TCachedFileAccessManager::GetFreeDiskSpace() {
  const std::string folder = GetCacheLocation();
  return folder.empty() ? -1 : platform::AvailableDiskBytes(folder);
}

std::string TCachedFileAccessManager::GetFreeDiskSpaceText() { return FormatByteSize(GetFreeDiskSpace()); }

std::string TCachedFileAccessManager::GetDrivesInfoText() {
  const std::string folder = GetCacheLocation();
  std::vector<std::string> mounts;
  std::ifstream in("/proc/self/mounts");
  std::string device, mount, rest;
  // The stream operator takes the first two fields, and getline drops the rest of the line so that
  // the next round starts at a new device.
  while (in >> device >> mount && std::getline(in, rest)) {
    mount = DecodeMountField(mount);
    // Several file systems can be mounted on the same point; it is listed once.
    if (std::find(mounts.begin(), mounts.end(), mount) == mounts.end()) mounts.push_back(mount);
  }
  // The cache folder is on the longest mount point that contains it.
  std::string cacheMount;
  for (const std::string& m : mounts)
    if (IsInsideMount(folder, m) && m.size() > cacheMount.size()) cacheMount = m;

  std::string text;
  for (const std::string& m : mounts) {
    platform::TDiskSpace space;
    if (!platform::QueryDiskSpace(m, space)) continue;
    const int64_t free = space.Available;
    const int64_t size = space.Total;
    // Pseudo file systems report a size of 0 and are left out, as is a disk without available
    // space. The test also prevents a division by zero.
    if (free <= 0 || size <= 0) continue;
    // The free share is cut to whole percent, so the used share rounds up: one third free gives 33
    // and thus 67% used.
    const int used = 100 - static_cast<int>(static_cast<double>(free) / static_cast<double>(size) * 100.0);
    text += (m == cacheMount ? "*" : " ") + m + ": " + FormatByteSize(free) + " free" + "  Size: " +
            FormatByteSize(size) + "  (" + std::to_string(used) + "% used)" + "\r\n";
  }
  return text;
}

std::string TCachedFileAccessManager::FormatByteSize(int64_t bytes) {
  static const char* const kUnits[] = {" bytes", " KB", " MB"};
  int divisions = 0;
  // Exactly 1024 is not divided: it reads "1024 bytes", while 1025 reads "1 KB". MB is the largest
  // unit, so 5 GB read "5120 MB".
  while (bytes > 1024 && divisions < 2) {
    bytes /= 1024;
    ++divisions;
  }
  return std::to_string(bytes) + kUnits[divisions];
}

// Adding and deleting only mark the positions as stale, so a series of changes costs a single pass
// here.
void TCachedFileAccessManager::RenumberEntries() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!indexesStale_) return;
  for (size_t i = 0; i < entries_.size(); ++i) entries_[i]->listPosition_ = static_cast<int32_t>(i);
  indexesStale_ = false;
}

// Compares without regard to letter case, against names built in this run and those of the listed
// entries. The caller holds the lock.
bool TCachedFileAccessManager::NameInUse(const std::string& name, const std::string& sourceName) {
  const std::string lower = LowerCase(name);
  if (builtNamesInUse_.count(lower)) return true;
  for (const auto& e : entries_) {
    // The source's own entry does not count, so a file cached in an earlier run can get the same
    // name again.
    if (SameTextLocked(e->keyFileName_, sourceName) || e->cachedFileName_.empty()) continue;
    std::string cached = LowerCase(e->cachedFileName_);
    // A user's own name may wrap the built one: prefix + name + extension.
    if (!filePrefix_.empty() && cached.compare(0, filePrefix_.size(), LowerCase(filePrefix_)) == 0)
      cached.erase(0, filePrefix_.size());
    // The name may stand alone or be followed by an extension: "abc" is taken by "abc" and
    // "abc.dds", but not by "abcd.dds".
    if (cached == lower || cached.compare(0, lower.size() + 1, lower + ".") == 0) return true;
  }
  return false;
}

// Gives each source file a cache name of its own. Within a run the same source, in any letter
// case, gets the same name again until ClearCache forgets it.
std::string TCachedFileAccessManager::BuildCacheFileName(const std::string& sourceName) {
  constexpr int kMaxLength = 50;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const std::string source = LowerCase(sourceName);
  if (const auto it = builtNames_.find(source); it != builtNames_.end()) return it->second;

  std::string name = MakeCacheFileName(sourceName, kMaxLength, true);
  // Each round tries another tag: first that of the full lower-case path, then that of the path
  // with "#1", "#2" and so on, until the name is free.
  for (int attempt = 0; NameInUse(name, sourceName); ++attempt) {
    // The tag of the whole source tells apart what flattening made equal.
    const std::string tag = CrcTag(attempt == 0 ? source : source + "#" + std::to_string(attempt));
    const std::vector<std::string> chars = SplitCharacters(Flattened(sourceName));
    const size_t keep = static_cast<size_t>(std::max<int>(10, kMaxLength - static_cast<int>(tag.size())));
    // Head and tail would overlap in a shorter name. There the tag goes before the extension
    // instead: "cdataa.nif" with the tag [1A2B] becomes "cdataa[1A2B].nif".
    if (chars.size() > 5 + keep) {
      name = ShortenedWithTag(chars, tag, kMaxLength);
    } else {
      const std::string flat = JoinCharacters(chars, 0, chars.size());
      const size_t dot = flat.rfind('.');
      // Without a dot, or with one only at the very start, the whole name is the stem and the tag
      // goes to the end.
      const size_t stem = (dot == std::string::npos || dot == 0) ? flat.size() : dot;
      name = flat.substr(0, stem) + tag + flat.substr(stem);
    }
  }
  builtNames_[source] = name;
  // Reserves the name at once; an entry that uses it may be listed only later, and another source
  // could take it until then.
  builtNamesInUse_.insert(LowerCase(name));
  return name;
}

// Entries report their changes through this. Touch calls it with the lock already held, which the
// recursive lock allows.
void TCachedFileAccessManager::MarkIndexChanged() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  indexChanged_ = true;
}

bool TCachedFileAccessManager::IsIndexChanged() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return indexChanged_;
}
