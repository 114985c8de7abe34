#pragma once
// The explorer's file-information cache (GlobalThumbnailCache): the disk cache of
// foundation/CachedFile_Manager.h under the name "CachedFiles", taking image files and
// files with a pre-made picture. Its entries hold the base information (size, file times,
// access statistics) and keep the picture fields of the index; the pictures themselves are
// not made here. The network layer and the remote commands read the entries through
// IFileInformationCache.
#include <cstdint>
#include <map>
#include <string>

#include "foundation/CachedFile_Manager.h"
#include "network/FileInformationCache.h"

inline constexpr int32_t kThumbnailCacheVersion = 137;
inline constexpr uint32_t kNoExtensionColor = 0x1FFFFFFF;

// Extensions in lower case with a leading dot, each with an optional colour (TColor,
// blue-green-red). Look-ups ignore case and the missing dot.
class TKEL_FileInfosWithThumbsExtensionsList {
 public:
  static std::string Normalize(const std::string& extension);
  void Add(const std::string& extension);
  int IndexOf(const std::string& extension) const;  // -1 when absent
  bool Contains(const std::string& extension) const { return IndexOf(extension) >= 0; }
  int Count() const { return int(items_.size()); }
  uint32_t GetColor(const std::string& extension) const;
  void SetColor(const std::string& extension, uint32_t color);
  void Clear() { items_.clear(); }

 private:
  std::map<std::string, uint32_t> items_;  // sorted by the normalized extension
};

// An entry with the picture fields of the index, read and written after the base keys.
class TCachedFileInfosWithThumb : public TCachedFileInfos {
 public:
  TCachedFileInfosWithThumb(const std::string& sourceName, TCachedFileAccessManager& manager);
  void LoadFromIndex(TSectionItemDatei& indexFile, const std::string& section) override;
  void SaveToIndex(TSectionItemDatei& indexFile, const std::string& section) override;

  bool KnownFileType = false;
  uint8_t Type = 0;         // 1: a picture of its own; 0: shared by its extension
  int32_t ImageIndex = -1;  // not stored
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitDepth = 0;
  TRect ThumbRect;
};

class TCachedFileInfosWithThumbsManager : public TCachedFileAccessManager, public IFileInformationCache {
 public:
  TCachedFileInfosWithThumbsManager(const std::string& name, const std::string& filePrefix);

  int32_t GetCacheVersion() const override { return kThumbnailCacheVersion; }
  bool AcceptsFile(const std::string& fileName) override;
  bool HasPremadeThumbnail(const std::string& fileName);
  // folder + "MOX thumbnails/" + name + ".jpg", else the same with ".bmp".
  bool FindPremadeThumbnail(const std::string& fileName, std::string& pictureName);
  // The image formats the machine's Qt readers know, less icons; colours from the table.
  void FillExtensionsList(bool withColours);
  TKEL_FileInfosWithThumbsExtensionsList& ExtensionsList() { return extensions_; }

  // The entry of fileName if there is one (any letter case); never makes one.
  TCachedFileInfos* FindExistingEntry(const std::string& fileName);

  bool FileInfos(const std::string& fileName, bool create, TCachedFileFacts& facts) override;
  bool RefreshIfChanged(const std::string& fileName, std::string& sourceName) override;

 private:
  TKEL_FileInfosWithThumbsExtensionsList extensions_;
};

// Made by the unit's start in the first program instance, with its index loaded; nullptr
// before, after, and in a second instance (which must not rewrite the first one's index).
extern TCachedFileInfosWithThumbsManager* GlobalThumbnailCache;

void InitUnit_CachedFileInfosWithThumbs_Manager();
void FinalizeUnit_CachedFileInfosWithThumbs_Manager();
