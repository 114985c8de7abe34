#pragma once
// File names and URLs, the cached long-path conversion and the file-information record.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---- Names and URLs ----

bool FileExistsOrURL(const std::string& name);        // "://" counts as existing
bool IsEmptyOrExistingFile(const std::string& name);
std::string ExtractFileExtOrURL(const std::string& name);   // ".avi"; for a URL the last ".x..."
std::string ExtractFileNameOrURL(const std::string& name);  // a URL comes back whole
bool IsURLOrNetworkPath(const std::string& name);
// A streaming URL with a known network scheme (mms, mmsh, mmst, http, https, rtsp, rtmp, udp,
// rtp, tcp) that ends in a digit, "/" or ":".
bool IsWindowsMediaNetworkURL(const std::string& name);
// The URL schemes of network media, the one table for every check of them.
const std::vector<std::string_view>& NetworkMediaSchemes();

// An existing file or folder whose name differs from `path` at most in ASCII letter case,
// resolved folder by folder (an exact spelling wins); nullopt when there is none.
std::optional<std::filesystem::path> ResolvePathCaseInsensitive(const std::filesystem::path& path);

// ---- Long path names ----

// Raised (interlocked) around code that creates, moves or renames files; while it is above 0
// ConvertToLongPathFileName does not answer from its cache.
extern std::atomic<int32_t> LongPathCacheBypassCount;

// Holds LongPathCacheBypassCount up for a block.
class TLongPathCacheBypass {
 public:
  TLongPathCacheBypass() { ++LongPathCacheBypassCount; }
  ~TLongPathCacheBypass() { --LongPathCacheBypassCount; }
  TLongPathCacheBypass(const TLongPathCacheBypass&) = delete;
  TLongPathCacheBypass& operator=(const TLongPathCacheBypass&) = delete;
};

void InitFileNameCaches();
void FreeFileNameCaches();

// The absolute, lexically normal path of an existing local file with its on-disk letter case
// (symbolic links are kept); other names come back unchanged. Answers are cached for 60 s.
void ConvertToLongPathFileName(const std::string& name, std::string& longName);
std::string ConvertToLongPathFileName(const std::string& name);

// ---- File information ----

// 100-ns intervals since 1601-01-01 UTC, as two 32-bit halves.
struct TFileTime {
  uint32_t dwLowDateTime = 0;
  uint32_t dwHighDateTime = 0;
  bool operator==(const TFileTime&) const = default;
};

inline constexpr uint32_t faReadOnly = 1;
inline constexpr uint32_t faHidden = 2;
inline constexpr uint32_t faDirectory = 16;
inline constexpr uint32_t faArchive = 32;

// The 52-byte file information record, in its stored field order.
struct TFileInformation {
  uint32_t dwFileAttributes = 0;
  TFileTime ftCreationTime;
  TFileTime ftLastAccessTime;
  TFileTime ftLastWriteTime;
  uint32_t dwVolumeSerialNumber = 0;
  uint32_t nFileSizeHigh = 0;
  uint32_t nFileSizeLow = 0;
  uint32_t nNumberOfLinks = 0;
  uint32_t nFileIndexHigh = 0;
  uint32_t nFileIndexLow = 0;
  bool operator==(const TFileInformation&) const = default;
};
static_assert(sizeof(TFileInformation) == 52);

uint64_t FileTimeToUInt64(const TFileTime& time);
TFileTime UInt64ToFileTime(uint64_t value);
uint64_t FileInformationSize(const TFileInformation& info);

// False, with a zeroed record, when the file cannot be examined.
bool ReadFileInformation(const std::string& name, TFileInformation& info);
// "Size: N bytes.   (Created: yyyy-mm-dd hh:nn:ss   Modified: yyyy-mm-dd hh:nn:ss)" in local
// time; "??" in place of unknown times (and of a size of 0 then).
std::string FormatFileInformation(const TFileInformation& info);
std::string ReadFileInformationText(const std::string& name, TFileInformation& info);
std::string ReadFileInformationText(const std::string& name);

// True when the first file exists and every other named (non-empty) one exists and was last
// written strictly before it; also True for fewer than two names or when the first two are
// both empty.
bool IsFileNewerThanOthers(const std::vector<std::string>& names);
// 0 for two times in the same minute (UTC) less than 3 seconds apart; else -1, 0 or 1.
int CompareFileTimeTolerant(const TFileTime& a, const TFileTime& b);

// Saves that a crash or a power loss cannot tear: the bytes go to a side file beside the
// target (its name + ".part"), which is synced, renamed over the target, and the folder
// synced, so the target is always the old file or the new one. False when a step failed;
// the target is then as it was and the side file is gone.
bool ReplaceFileDurably(const std::filesystem::path& file, std::string_view bytes);
// The same without the syncs, for caches whose readers refuse a short file: a crash still
// leaves the old file or the new one; a power loss may leave a short one.
bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view bytes);
// The last steps alone, for a side file written by other means: sync it, rename it over
// file, sync the folder. False (side file removed) when a step failed.
bool CommitSideFile(const std::filesystem::path& side, const std::filesystem::path& file);

// Side files of saves killed before their rename (`<name>.tmp~`, `.<name>.copying`, ...):
// the first call of a run for that folder and kind removes the regular files of the folder
// whose names start with `prefix` and end with `suffix`, except those a save of this run is
// writing and those changed within the last minute (another program's save may be at work).
void RemoveStraySideFiles(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix);
// Marks a side file as being written for its lifetime, so no sweep removes it.
class TSideFileInUse {
 public:
  explicit TSideFileInUse(const std::filesystem::path& side);
  ~TSideFileInUse();
  TSideFileInUse(const TSideFileInUse&) = delete;
  TSideFileInUse& operator=(const TSideFileInUse&) = delete;

 private:
  std::string name_;  // lexically normal, as the sweep compares it
};
// Test hook: the next sweep of every folder runs again.
void ForgetSweptSideFileFolders();
