/*
 * Answers questions about file names, reads file data into Windows-style records and replaces
 * files so that readers do not see a half-written one. Name look-ups go from the exact spelling to
 * a search of each folder, and ConvertToLongPathFileName caches the answers for a minute under its
 * own mutex. File times are held as 100-ns counts since 1601, whatever system call delivered them.
 * Replacement writes a side file and renames it over the target. Side files in use are registered
 * under a second mutex, which RemoveStraySideFiles holds while it deletes leftovers.
 */
#include "foundation/Globale_FileRoutines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "foundation/Globale_Routines.h"
#include "platform/PlatformTime.h"

namespace fs = std::filesystem;

// While this is not zero, cached answers are not used and each call looks on the disk again; the
// result is still stored. Being a count, it allows overlapping bypasses.
std::atomic<int32_t> LongPathCacheBypassCount{0};

namespace {

// An answer is valid for 60 seconds. Outdated entries are cleared out at most once in 120 seconds,
// and just when a look-up comes that the cache could not answer.
constexpr uint32_t kLongPathExpiryMS = 60000;
constexpr uint32_t kLongPathPurgeMS = 120000;
// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;
constexpr uint64_t kFileTimePerSecond = 10000000ULL;

// Looks for "://" at any position and does not check the scheme.
bool IsURL(const std::string& name) { return name.find("://") != std::string::npos; }

bool HasPrefix(const std::string& s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Master-tick comparison that survives the 32-bit wrap.
bool TickIsAfter(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

// Order of the cache keys: spellings for which CompareTextLocked gives 0 share one entry.
struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return CompareTextLocked(a, b) < 0;
  }
};

struct TConvertToLongPathFileNameCachedItem {
  uint32_t ExpiryTick = 0;
  std::string LongFileName;
};

struct LongPathCacheData {
  std::map<std::string, TConvertToLongPathFileNameCachedItem, CaseInsensitiveLess> Items;
  uint32_t NextPurgeTick = 0;
};

// Guards the cache pointer and everything behind it.
std::mutex gLongPathCacheLock;
std::unique_ptr<LongPathCacheData> gLongPathCache;

// The caller must hold gLongPathCacheLock. An existing cache is kept.
void CreateCacheLocked() {
  if (gLongPathCache) return;
  gLongPathCache = std::make_unique<LongPathCacheData>();
  gLongPathCache->NextPurgeTick = platform::TimeGetTimeMS() + kLongPathPurgeMS;
}

// One second and 500 ns after the Unix epoch give 10000000 + 5 + 116444736000000000. Times before
// 1601 would be negative and are set to 0, since the unsigned cast would make them huge.
TFileTime FromUnixTime(int64_t seconds, uint32_t nanoseconds) {
  const int64_t t = seconds * static_cast<int64_t>(kFileTimePerSecond) + nanoseconds / 100 +
                    kUnixEpochAsFileTime;
  return UInt64ToFileTime(t < 0 ? 0 : static_cast<uint64_t>(t));
}

struct FileTimeParts {
  std::chrono::year_month_day Date;
  int Hour, Minute, Second;
};

// Splits the count into whole days since 1601-01-01 and the seconds of the day. The Unix epoch is
// 134774 such days, which gives 1970-01-01; second 3725 of a day gives 1:02:05.
FileTimeParts SplitFileTimeUTC(const TFileTime& time) {
  using namespace std::chrono;
  constexpr uint64_t kPerDay = 86400 * kFileTimePerSecond;
  const uint64_t v = FileTimeToUInt64(time);
  const sys_days day = sys_days(year(1601) / January / 1) + days(static_cast<int64_t>(v / kPerDay));
  const auto secondOfDay = static_cast<int>((v % kPerDay) / kFileTimePerSecond);
  return {year_month_day(day), secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60};
}

std::string FormatFileTimeLocal(const TFileTime& time) {
  const int64_t ticks = static_cast<int64_t>(FileTimeToUInt64(time)) - kUnixEpochAsFileTime;
  std::time_t t = static_cast<std::time_t>(ticks / static_cast<int64_t>(kFileTimePerSecond));
  // Integer division rounds toward zero, so times before 1970 need one second less to round down:
  // -1 tick gives 0 seconds, corrected to -1.
  if (ticks < 0 && ticks % static_cast<int64_t>(kFileTimePerSecond) != 0) --t;
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return "??";
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace

// ---- Names and URLs ----

bool FileExistsOrURL(const std::string& name) {
  if (name.empty()) return false;
  // A URL counts as existing without any attempt to reach it.
  if (IsURL(name)) return true;
  std::error_code ec;
  // status follows links, so a link to a missing file does not count. Whatever else is there and
  // is no directory does, devices and pipes included.
  const fs::file_status st = fs::status(name, ec);
  return fs::exists(st) && !fs::is_directory(st);
}

bool IsEmptyOrExistingFile(const std::string& name) {
  return name.empty() || FileExistsOrURL(name);
}

std::string ExtractFileExtOrURL(const std::string& name) {
  if (!IsURL(name)) {
    // Searching for separators together with the dot keeps a dot in a folder name from counting:
    // "a.b/clip" finds the slash last and gives no extension, "clip.tar.gz" gives ".gz".
    const size_t pos = name.find_last_of("./\\");
    return (pos != std::string::npos && name[pos] == '.') ? name.substr(pos) : "";
  }
  // Goes backwards to the last dot that a letter follows, so the dots of a numeric host are passed
  // over. The rest of the URL after the dot, such as a query, stays in the result.
  for (size_t i = name.size(); i-- > 3;) {
    if (name[i] == '.' && i + 1 < name.size()) {
      const char c = name[i + 1];
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return name.substr(i);
    }
  }
  return "";
}

std::string ExtractFileNameOrURL(const std::string& name) {
  if (IsURL(name)) return name;
  const size_t pos = name.find_last_of("/\\");
  return pos == std::string::npos ? name : name.substr(pos + 1);
}

bool IsURLOrNetworkPath(const std::string& name) {
  // Two leading backslashes mark a network share, except for the prefix \\?\, which introduces an
  // extended local path.
  return IsURL(name) || (HasPrefix(name, "\\\\") && !HasPrefix(name, "\\\\?\\"));
}

bool IsWindowsMediaNetworkURL(const std::string& name) {
  if (!IsURLOrNetworkPath(name) || name.size() < 4) return false;
  if (SameTextLocked(std::string_view(name).substr(name.size() - 4), ".nsv"))
    return false;
  const char last = name.back();
  // Accepts just names that end like a stream address, in a digit, slash or colon. One ending in a
  // letter, as after a usual file extension, is refused.
  if (!((last >= '0' && last <= '9') || last == '/' || last == ':')) return false;
  // Leaving out the first three characters keeps the colon of a drive letter from counting.
  const std::string_view tail = std::string_view(name).substr(3);
  if (tail.find(':') == std::string_view::npos ||
      tail.find_first_of("0123456789/") == std::string_view::npos)
    return false;
  const size_t schemeEnd = name.find("://");
  // A network share passes the first test of this function but has no scheme, so it ends here.
  if (schemeEnd == std::string::npos) return false;
  const std::string_view scheme = std::string_view(name).substr(0, schemeEnd);
  for (std::string_view known : NetworkMediaSchemes())
    if (SameTextLocked(scheme, known)) return true;
  return false;
}

const std::vector<std::string_view>& NetworkMediaSchemes() {
  static const std::vector<std::string_view> schemes{"mms", "mmsh", "mmst", "http", "https", "rtsp",
                                                     "rtmp", "udp", "rtp", "tcp"};
  return schemes;
}

// Returns the path as given if it exists, else walks it part by part and takes the spelling found
// on disk: "/media/clip.mov" may come back as "/Media/Clip.MOV". An existing exact part is
// preferred to a search, and the walk does not go back to try another match when a later part is
// missing.
std::optional<fs::path> ResolvePathCaseInsensitive(const fs::path& path) {
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  if (fs::exists(path, ec)) return path;

  fs::path current = path.root_path();
  for (const fs::path& part : path.relative_path()) {
    const std::string name = part.string();
    if (name.empty()) continue;  // trailing separator
    fs::path candidate = current.empty() ? part : current / part;
    // "." and ".." are passed through because a directory listing does not contain them.
    // symlink_status looks at the link itself, so a link with a missing target is still accepted
    // as a part here.
    if (name == "." || name == ".." || fs::exists(fs::symlink_status(candidate, ec))) {
      current = std::move(candidate);
      continue;
    }
    // The smallest matching spelling, so the answer does not depend on directory order.
    std::optional<std::string> match;
    const fs::path folder = current.empty() ? fs::path(".") : current;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string entry = it->path().filename().string();
      // With "Clip.mov" and "CLIP.mov" side by side the second wins, as capitals sort first in
      // byte order.
      if (SameTextLocked(entry, name) && (!match || entry < *match)) match = entry;
    }
    if (!match) return std::nullopt;
    current = current.empty() ? fs::path(*match) : current / *match;
  }
  // This test follows links, so a path that ends in a dangling link gives no result.
  if (!fs::exists(current, ec)) return std::nullopt;
  return current;
}

// ---- Long path names ----

void InitFileNameCaches() {
  // Optional, as ConvertToLongPathFileName creates the cache itself when needed, also after
  // FreeFileNameCaches.
  std::lock_guard<std::mutex> lock(gLongPathCacheLock);
  CreateCacheLocked();
}

void FreeFileNameCaches() {
  std::lock_guard<std::mutex> lock(gLongPathCacheLock);
  gLongPathCache.reset();
}

void ConvertToLongPathFileName(const std::string& name, std::string& longName) {
  // The lock is held across the disk look-up: callers of the same name wait for one answer.
  std::lock_guard<std::mutex> lock(gLongPathCacheLock);
  CreateCacheLocked();
  auto& cache = *gLongPathCache;
  const uint32_t now = platform::TimeGetTimeMS();

  if (LongPathCacheBypassCount.load() == 0) {
    const auto it = cache.Items.find(name);
    if (it != cache.Items.end() && TickIsAfter(it->second.ExpiryTick, now)) {
      longName = it->second.LongFileName;
      return;
    }
  }
  if (TickIsAfter(now, cache.NextPurgeTick)) {
    std::erase_if(cache.Items, [now](const auto& entry) {
      return TickIsAfter(now, entry.second.ExpiryTick);
    });
    cache.NextPurgeTick = now + kLongPathPurgeMS;
  }

  // The name itself is the answer when it is empty, a URL, a network path or cannot be resolved.
  // That answer is cached too, so a file created afterwards may be reported under the given
  // spelling until the entry expires.
  std::string result = name;
  if (!name.empty() && !IsURLOrNetworkPath(name)) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(name), ec);
    if (!ec) {
      if (const auto resolved = ResolvePathCaseInsensitive(absolute.lexically_normal()))
        result = resolved->string();
    }
  }
  longName = result;
  auto& item = cache.Items[name];
  // The sum may wrap past 32 bits. TickIsAfter takes the signed difference, so tick 5 still counts
  // as after tick 4294967291, by 10.
  item.ExpiryTick = now + kLongPathExpiryMS;
  item.LongFileName = std::move(result);
}

std::string ConvertToLongPathFileName(const std::string& name) {
  std::string longName;
  ConvertToLongPathFileName(name, longName);
  return longName;
}

// ---- File information ----

uint64_t FileTimeToUInt64(const TFileTime& time) {
  // The cast has to come before the shift, because shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give 4294967301.
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

TFileTime UInt64ToFileTime(uint64_t value) {
  return TFileTime{static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
}

uint64_t FileInformationSize(const TFileInformation& info) {
  return (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

bool ReadFileInformation(const std::string& name, TFileInformation& info) {
  // Cleared first, so that a failed call leaves zeros; FormatFileInformation recognises unreadable
  // files by them.
  info = TFileInformation{};
  if (name.empty() || IsURL(name)) return false;

  struct Fields {
    uint32_t mode = 0;
    uint64_t size = 0, ino = 0, nlink = 0, dev = 0;
    TFileTime created, accessed, written;
  } f;
  struct statx sx{};
  if (statx(AT_FDCWD, name.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
    f.mode = sx.stx_mode;
    f.size = sx.stx_size;
    f.ino = sx.stx_ino;
    f.nlink = sx.stx_nlink;
    f.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    // Not every file system records a birth time. The mask tells whether it was delivered; if not,
    // the time of the last status change stands in.
    const auto& born = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
    f.created = FromUnixTime(born.tv_sec, born.tv_nsec);
    f.accessed = FromUnixTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    f.written = FromUnixTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  } else {
    struct stat st{};
    // stat is tried only when the kernel has no statx; any other error is final. errno is tested
    // first, before stat can overwrite it.
    if (errno != ENOSYS || ::stat(name.c_str(), &st) != 0) return false;
    f.mode = st.st_mode;
    f.size = static_cast<uint64_t>(st.st_size);
    f.ino = st.st_ino;
    f.nlink = st.st_nlink;
    f.dev = st.st_dev;
    f.created = FromUnixTime(st.st_ctim.tv_sec, static_cast<uint32_t>(st.st_ctim.tv_nsec));
    f.accessed = FromUnixTime(st.st_atim.tv_sec, static_cast<uint32_t>(st.st_atim.tv_nsec));
    f.written = FromUnixTime(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
  }

  uint32_t attributes = 0;
  if (S_ISDIR(f.mode)) attributes |= faDirectory;
  if (S_ISREG(f.mode)) attributes |= faArchive;
  // Looks at the owner's write bit alone, not at what this process may do.
  if (!(f.mode & S_IWUSR)) attributes |= faReadOnly;
  const std::string leaf = fs::path(name).filename().string();
  if (!leaf.empty() && leaf[0] == '.' && leaf != "." && leaf != "..") attributes |= faHidden;

  info.dwFileAttributes = attributes;
  info.ftCreationTime = f.created;
  info.ftLastAccessTime = f.accessed;
  info.ftLastWriteTime = f.written;
  // Folds the 64-bit device number into 32 bits, so different devices could in principle share a
  // value.
  info.dwVolumeSerialNumber = static_cast<uint32_t>(f.dev ^ (f.dev >> 32));
  // A size of 5368709120 bytes is split into high 1 and low 1073741824; FileInformationSize joins
  // them again.
  info.nFileSizeHigh = static_cast<uint32_t>(f.size >> 32);
  info.nFileSizeLow = static_cast<uint32_t>(f.size);
  info.nNumberOfLinks = static_cast<uint32_t>(f.nlink);
  info.nFileIndexHigh = static_cast<uint32_t>(f.ino >> 32);
  info.nFileIndexLow = static_cast<uint32_t>(f.ino);
  return true;
}

std::string FormatFileInformation(const TFileInformation& info) {
  const uint64_t size = FileInformationSize(info);
  // A record that was read has both times; a zeroed one (file not readable) has neither.
  const bool timesKnown = FileTimeToUInt64(info.ftCreationTime) != 0 &&
                          FileTimeToUInt64(info.ftLastWriteTime) != 0;
  if (timesKnown)
    return "Size: " + std::to_string(size) + " bytes." + "   (Created: " +
           FormatFileTimeLocal(info.ftCreationTime) + "   Modified: " +
           FormatFileTimeLocal(info.ftLastWriteTime) + ")";
  return "Size: " + (size == 0 ? std::string("??") : std::to_string(size)) + " bytes." +
         "   (Created: ??   Modified: ?\?)";
}

std::string ReadFileInformationText(const std::string& name, TFileInformation& info) {
  // The result may be ignored, because a failed read leaves the zeroed record that is formatted as
  // unknown.
  ReadFileInformation(name, info);
  return FormatFileInformation(info);
}

std::string ReadFileInformationText(const std::string& name) {
  TFileInformation info;
  return ReadFileInformationText(name, info);
}

// True when the first file was written strictly later than each of the others; an equal time gives
// false. Empty names after the first are skipped, but a named file that cannot be read gives
// false. With fewer than two names, or the first two empty, there is nothing to compare and the
// answer is true.
bool IsFileNewerThanOthers(const std::vector<std::string>& names) {
  if (names.size() < 2 || (names[0].empty() && names[1].empty())) return true;
  TFileInformation first;
  if (!ReadFileInformation(names[0], first)) return false;
  const uint64_t firstWritten = FileTimeToUInt64(first.ftLastWriteTime);
  for (size_t i = 1; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    TFileInformation other;
    if (!ReadFileInformation(names[i], other)) return false;
    if (FileTimeToUInt64(other.ftLastWriteTime) >= firstWritten) return false;
  }
  return true;
}

// Times within the same minute and less than 3 seconds apart count as equal: seconds 10 and 12
// give 0, 10 and 13 give -1. Equality does not carry over (10 equals 12 and 12 equals 14, but 10
// is before 14), so this must not serve as a sort order.
int CompareFileTimeTolerant(const TFileTime& a, const TFileTime& b) {
  const FileTimeParts pa = SplitFileTimeUTC(a);
  const FileTimeParts pb = SplitFileTimeUTC(b);
  if (pa.Date == pb.Date && pa.Hour == pb.Hour && pa.Minute == pb.Minute &&
      std::abs(pa.Second - pb.Second) < 3)
    return 0;
  const uint64_t va = FileTimeToUInt64(a);
  const uint64_t vb = FileTimeToUInt64(b);
  return va < vb ? -1 : (va > vb ? 1 : 0);
}

namespace {
// A rename is an entry in the folder, so it survives a power loss reliably only after the folder
// is synced as well. A bare file name has no parent part and means the current folder.
bool SyncFolderOf(const std::filesystem::path& file) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool synced = ::fsync(dir) == 0;
  ::close(dir);
  return synced;
}

// The side file, written whole when `written`, goes over file; removed when a step failed.
bool RenameSideFile(bool written, const std::filesystem::path& side, const std::filesystem::path& file, bool sync) {
  // With written false the rename is not attempted, so the old file stays intact and the side file
  // is removed.
  if (!written || ::rename(side.c_str(), file.c_str()) != 0) {
    ::unlink(side.c_str());
    return false;
  }
  // The rename is done; a folder that cannot be synced leaves it to the next sync.
  if (sync) SyncFolderOf(file);
  return true;
}

bool ReplaceFile(const std::filesystem::path& file, std::string_view bytes, bool sync) {
  // The side file lies in the target's folder, because rename works only within one file system,
  // where it swaps the file in a single step.
  const std::filesystem::path side = file.string() + ".part";
  const int fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // write may take fewer bytes than asked, or be interrupted by a signal before it took any; the
    // loop goes on from done. A return of 0 counts as failure, as it could otherwise repeat
    // without end.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += size_t(n);
  }
  // Syncing before the rename keeps a crash from leaving the new name on unwritten data. Here and
  // in the next line the call stands before "&& ok", so that it is made even after an earlier
  // failure; the other order would leave the descriptor open.
  if (sync) ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  return RenameSideFile(ok, side, file, sync);
}
}  // namespace

// Finishes a side file written elsewhere. fsync acts on the file and not just on this descriptor,
// so a read-only one is enough to flush earlier writes. If the sync fails, the side file is
// deleted and the target stays.
bool CommitSideFile(const std::filesystem::path& side, const std::filesystem::path& file) {
  const int fd = ::open(side.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  return RenameSideFile(synced, side, file, true);
}

bool ReplaceFileDurably(const std::filesystem::path& file, std::string_view bytes) {
  return ReplaceFile(file, bytes, true);
}

bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
  // Without the sync, readers still see either the old or the new content, but a power loss may
  // cost the new one.
  return ReplaceFile(file, bytes, false);
}

namespace {
std::mutex& SideFilesLock() {
  static std::mutex lock;
  return lock;
}
// A multiset, so that two objects for the same name each hold their own entry. Both this set and
// the swept folders may be touched only under SideFilesLock.
std::multiset<std::string>& SideFilesInUse() {
  static std::multiset<std::string> inUse;
  return inUse;
}
std::set<std::string>& SweptSideFileFolders() {
  static std::set<std::string> swept;
  return swept;
}
}  // namespace

// The name is normalised in the same way as in RemoveStraySideFiles; otherwise "a/./b" and "a/b"
// would not match and a file in use could be deleted.
TSideFileInUse::TSideFileInUse(const std::filesystem::path& side) : name_(side.lexically_normal().string()) {
  std::lock_guard<std::mutex> guard(SideFilesLock());
  SideFilesInUse().insert(name_);
}

TSideFileInUse::~TSideFileInUse() {
  std::lock_guard<std::mutex> guard(SideFilesLock());
  auto& inUse = SideFilesInUse();
  const auto it = inUse.find(name_);
  // Erasing by iterator takes out one entry; erasing by name would also drop those of other
  // objects.
  if (it != inUse.end()) inUse.erase(it);
}

void ForgetSweptSideFileFolders() {
  std::lock_guard<std::mutex> guard(SideFilesLock());
  SweptSideFileFolders().clear();
}

void RemoveStraySideFiles(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix) {
  namespace fs = std::filesystem;
  const fs::path where = (folder.empty() ? fs::path(".") : folder).lexically_normal();
  // Held for the whole sweep, so no side file can be registered between the check of the set and
  // the removal.
  std::lock_guard<std::mutex> guard(SideFilesLock());
  // Each combination of folder, prefix and suffix is swept once, until ForgetSweptSideFileFolders
  // clears the record. It is noted before the sweep, so a folder that cannot be listed is not
  // tried again either.
  if (!SweptSideFileFolders().insert(where.string() + '\n' + std::string(prefix) + '\n' + std::string(suffix)).second)
    return;
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // At least one character must stand between prefix and suffix: "x.part" is left alone for
    // prefix "x" and suffix ".part".
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    // A separate error code, so that trouble with one entry does not end the loop, which tests ec.
    std::error_code entryEc;
    if (!it->is_regular_file(entryEc) || it->is_symlink(entryEc)) continue;
    if (SideFilesInUse().count((where / name).lexically_normal().string())) continue;
    const auto changed = fs::last_write_time(it->path(), entryEc);
    // Files changed within the last minute are kept, as another process that is not in this set
    // may still be writing them. A time in the future gives a negative age and is kept too.
    if (entryEc || now - changed < std::chrono::minutes(1)) continue;
    fs::remove(it->path(), entryEc);
  }
}
