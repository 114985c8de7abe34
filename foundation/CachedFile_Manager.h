#pragma once
// A disk cache of files the system derives from other files (prepared pictures,
// thumbnails): one folder, an index file in it, the entries keyed by the file each derived
// file belongs to, two size limits, eviction, and the moving of the whole cache when its
// folder changes.
//
// Threads: every public operation of the manager and of its entries holds the manager's
// re-entrant lock. An entry pointer handed out stays valid while the caller holds Lock();
// without it, another thread may delete the entry (eviction, ClearCache, a move). Only the
// thread that made the manager asks the user anything; elsewhere a question is logged and
// answered as its time-out would answer it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_FileRoutines.h"

using TDateTime = double;  // days since 1899-12-30; the fraction is the time of day

class TCachedFileAccessManager;

inline constexpr int32_t kTextureCacheVersion = 109;
inline constexpr int64_t kDefaultMaxMBytesToStore = 2000;
inline constexpr int64_t kDefaultMinMBytesToKeepFree = 200;
inline constexpr uint32_t kCacheDialogTimeOutMs = 20000;
// Indexes written before this program version stored 0 for sizes they did not know.
inline constexpr int32_t kFirstVersionWithKnownCachedSizes = 490;

// A name for a cached file. Flatten: lower case, without control characters and
// "*/:<>?\| and the double quote; longer than maxLength: first 5 characters + "[CRC]" + the
// last max(10, maxLength - tag length) characters, the CRC being that of the flattened
// name. Not flattened: unchanged up to maxLength, else the lower-cased folder part + "[CRC
// of the file-name part]" + the extension. The CRC is upper-case hexadecimal.
std::string MakeCacheFileName(const std::string& sourceName, int maxLength, bool flatten);

// To the program log, source "MOX Cache-file-manager".
void LogCacheMessage(const std::string& text);

// The local time as a day count since 1899-12-30.
TDateTime NowAsDateTime();

class TCachedFileInfos {
 public:
  // Exists true, sizes unknown, count 0, last access and last update now, file
  // information zero.
  TCachedFileInfos(const std::string& keyName, TCachedFileAccessManager& manager);
  virtual ~TCachedFileInfos();
  TCachedFileInfos(const TCachedFileInfos&) = delete;
  TCachedFileInfos& operator=(const TCachedFileInfos&) = delete;

  // The entry's keys in section; a subclass reads and writes its own keys after these.
  // The cached file name read is reduced to a bare name in the cache folder.
  virtual void LoadFromIndex(TSectionItemDatei& indexFile, const std::string& section);
  virtual void SaveToIndex(TSectionItemDatei& indexFile, const std::string& section);
  // Keeps the file-name part of name ("" for "." or "..").
  virtual void SetCachedFileName(const std::string& name);
  // Access count + 1, last access now; marks the manager's index changed.
  virtual void Touch();
  // Reads the key file's information; true (the cached file must be made again) when
  // that worked and force is set or the file changed.
  virtual bool Refresh(bool force);

  // True when the key file is gone, or its size is the stored one and its creation and
  // last-write times are not later than the stored ones (3 s tolerance).
  bool IsSourceUnchanged();
  // True when the key file is gone, or size, creation and last-write time are the stored ones.
  bool SameSourceInfo(const TFileInformation& fresh);
  bool SourceExists() const;
  // Bytes; read from disk while unknown (0 when that fails) and kept.
  int64_t GetCachedFileSize();
  int64_t GetSourceFileSize() const;
  // Cache folder + cached file name.
  std::string GetCachedFilePath() const;

  int32_t GetListPosition() const;
  TCachedFileAccessManager& Manager() const { return manager_; }
  bool KeyFileExists() const;
  std::string GetCachedFileName() const;
  const std::string& GetKeyFileName() const { return keyFileName_; }
  std::string GetDisplayName() const;
  int32_t GetAccessCount() const;
  TDateTime GetLastAccess() const;
  TDateTime GetLastUpdate() const;
  std::string GetDescription() const;
  void SetDescription(const std::string& description);
  TFileInformation GetKeyFileInformation() const;

 protected:
  friend class TCachedFileAccessManager;

  int32_t listPosition_ = 0;
  TCachedFileAccessManager& manager_;
  bool keyFileExists_ = true;
  std::string cachedFileName_;
  const std::string keyFileName_;
  std::string displayName_;
  int64_t cachedSize_ = -1;
  int32_t accessCount_ = 0;
  TDateTime lastAccess_ = 0;
  TDateTime lastUpdate_ = 0;
  std::string description_;
  TFileInformation keyFileInformation_;
};

class TCachedFileAccessManager {
 public:
  // Makes an entry of the manager's entry class.
  using TEntryFactory =
      std::function<std::unique_ptr<TCachedFileInfos>(const std::string& keyName, TCachedFileAccessManager& manager)>;

  // Takes the folder from the per-user registry key of name (even when empty), else from
  // the global settings (section name, "Cache_Location"); empty means the default
  // BasePath + "MOX/" + name + "/". The owner calls LoadIndex next.
  TCachedFileAccessManager(const std::string& name, const std::string& filePrefix);
  // Saves the index unless the program is closing, then frees the entries.
  virtual ~TCachedFileAccessManager();
  TCachedFileAccessManager(const TCachedFileAccessManager&) = delete;
  TCachedFileAccessManager& operator=(const TCachedFileAccessManager&) = delete;

  // Deletes the index and every file of the prefix in the cache folder (one level) and
  // frees all entries; the caller rewrites the index.
  virtual void ClearCache();
  // The two limits from the index file's "Global" section, the current values as defaults.
  virtual void LoadSettings();
  virtual void SaveSettings();
  virtual int32_t GetCacheVersion() const;  // 109
  // Refreshes every entry; does nothing while it runs already.
  virtual void UpdateAllEntries(bool force);
  // Whether an entry may be made for a file not yet cached; true in the base.
  virtual bool AcceptsFile(const std::string& fileName);

  // The cache folder with a trailing "/"; a folder that vanished is made again first.
  std::string GetCacheLocation();
  // Empty: the default folder. Moves the cached files (or, when the new folder holds an
  // index already, takes that one and offers to delete the old files).
  void SetCacheLocation(const std::string& folder);

  // The last hit, else the entry of keyName (case-insensitive), else (force, or
  // AcceptsFile) a new refreshed entry; null when there is none. Never throws the
  // system's own exceptions.
  TCachedFileInfos* FindEntry(const std::string& keyName, bool force);
  void TouchEntry(const std::string& keyName, const std::string& cachedFileName,
                  const std::string& description);
  // A new entry; null when the name is listed already (in any letter case).
  TCachedFileInfos* AddEntry(const std::string& keyName);
  int Count();
  TCachedFileInfos* GetEntry(int index);
  // Deletes the entry's cached file and frees the entry; marks the index changed.
  void DeleteEntry(TCachedFileInfos* entry, int indexHint);

  int64_t GetMaxMBytesToStore();
  void SetMaxMBytesToStore(int64_t megabytes);
  int64_t GetMinMBytesToKeepFree();
  void SetMinMBytesToKeepFree(int64_t megabytes);

  // Closes the index file and names it cache folder + name + ".ini".
  void AssignIndexFile();
  // Only while there are no entries: reads the index; an older version clears the cache.
  void LoadIndex();
  // Stores the folder in the settings, enforces the limits and rewrites the index when
  // it changed or is of an older version.
  void SaveIndex();
  void EnforceCacheLimits();

  int64_t GetTotalCachedSize();
  // Free bytes of the file system holding the cache folder; -1 when unknown.
  int64_t GetFreeDiskSpace();
  std::string GetFreeDiskSpaceText();
  // One line per mounted file system with free space: '*' for the one holding the cache
  // folder, the mount point, ": ", free, " free", "  Size: ", size, "  (", used, "% used)".
  std::string GetDrivesInfoText();
  // " bytes", " KB" or " MB", dividing by 1024 while above 1024, at most twice.
  static std::string FormatByteSize(int64_t bytes);
  // Stores each entry's list position when the entry list changed since.
  void RenumberEntries();

  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }

  // MakeCacheFileName(source, 50, true), with a CRC tag of the whole source added when
  // that name is in use for another source already (flattening drops separators, so
  // "a/bc.jpg" and "ab/c.jpg" would share one name). The same source gets the same name.
  std::string BuildCacheFileName(const std::string& sourceName);

  void MarkIndexChanged();
  bool IsIndexChanged();
  const std::string& GetName() const { return name_; }
  const std::string& GetFilePrefix() const { return filePrefix_; }
  std::string GetIndexFileName();

 protected:
  // A subclass sets its entry class in its constructor.
  void SetEntryClass(TEntryFactory factory);
  TSectionItemDatei& IndexFile() { return indexFile_; }

 private:
  friend class TCachedFileInfos;
  struct TBypassLongPathCache;

  // Position of keyName in the sorted list, or where it would go (found false).
  size_t FindPosition(const std::string& keyName, bool& found) const;
  void AssignIndexFileIn(const std::string& folder);
  void FreeAllEntries();
  void MoveCacheFiles(const std::string& oldFolder, const std::string& oldIndex,
                      const std::string& oldWriteFile);
  void DeletePrefixFiles(const std::string& folder, bool showProgress);
  void SaveIndexAs(int32_t version);
  bool NameInUse(const std::string& name, const std::string& sourceName);
  int AskUser(const std::string& text, const std::string& caption, uint32_t flags);
  bool OnOwnerThread() const { return std::this_thread::get_id() == ownerThread_; }

  bool indexesStale_ = false;
  std::string name_;
  TEntryFactory entryClass_;
  std::string filePrefix_;
  std::string folder_;
  std::vector<std::unique_ptr<TCachedFileInfos>> entries_;  // sorted by key, case-insensitive
  TCachedFileInfos* lastHit_ = nullptr;
  int64_t maxMBytesToStore_ = kDefaultMaxMBytesToStore;
  int64_t minMBytesToKeepFree_ = kDefaultMinMBytesToKeepFree;
  TSectionItemDatei indexFile_;
  bool indexChanged_ = false;
  std::recursive_mutex lock_;
  std::atomic<bool> updating_{false};

  std::thread::id ownerThread_;
  // The version of the last LoadIndex or SaveIndex, for the save at destruction, when a
  // subclass's GetCacheVersion can no longer be reached.
  int32_t knownVersion_ = 0;
  std::string failedFolderShown_;
  // Names handed out by BuildCacheFileName: source (lower case) -> name, and the names
  // (lower case).
  std::map<std::string, std::string> builtNames_;
  std::set<std::string> builtNamesInUse_;
};
