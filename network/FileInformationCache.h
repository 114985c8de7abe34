#pragma once
// The program's file-information cache as the network layer and the remote commands see
// it: a file's size and last write time as the cache knows them. The explorer owns the
// cache and installs it at start-up; without one, callers read the disk themselves.
#include <cstdint>
#include <string>

struct TCachedFileFacts {
  std::string SourceName;      // the entry's file, as the cache spells it
  int64_t Size = 0;
  uint64_t LastWriteTime = 0;  // 100 ns since 1601-01-01 UTC
};

class IFileInformationCache {
 public:
  virtual ~IFileInformationCache() = default;
  // The file's entry (made when create is set), its information read again when the file
  // changed since; false without an entry or when the file is gone.
  virtual bool FileInfos(const std::string& fileName, bool create, TCachedFileFacts& facts) = 0;
  // The file's entry, never made here; true when there is one and the file changed since
  // it was read (the entry then holds the new information). sourceName: the entry's file.
  virtual bool RefreshIfChanged(const std::string& fileName, std::string& sourceName) = 0;
};

// Not owned; nullptr while there is none. Any thread.
IFileInformationCache* FileInformationCache();
void SetFileInformationCache(IFileInformationCache* cache);
