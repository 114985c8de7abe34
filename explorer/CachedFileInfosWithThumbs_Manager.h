#pragma once
// The explorer's file-information cache (GlobalThumbnailCache): the disk cache of
// foundation/CachedFile_Manager.h under the name "CachedFiles", taking image files and
// files with a pre-made picture. Its entries hold the base information (size, file times,
// access statistics) and a 128 x 128 thumbnail, kept as a JPEG in the cache folder and in
// three image lists (128, 32 and 16 pixels). The network layer and the remote commands
// read the entries through IFileInformationCache.
//
// Threads: the manager's lock guards the entries, the key list, the working bitmaps and
// the image lists. The thumbnail thread makes pictures (RefreshThumbnail); the
// user-interface thread draws them (DrawThumbnail).
#include <QColor>
#include <QImage>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "explorer/KELImageListRGB8.h"

#include "foundation/CachedFile_Manager.h"
#include "network/FileInformationCache.h"

inline constexpr int32_t kThumbnailCacheVersion = 137;
inline constexpr uint32_t kNoExtensionColor = 0x1FFFFFFF;
inline constexpr int32_t PremadeThumbnailBitDepth = -12345;
inline constexpr int kThumbBoxSize = 128;

// Where a picture of width x height lies in the 128 x 128 box: centred at its natural
// size when smaller both ways, else fitted to the box keeping its aspect ratio.
TRect FitThumbRect(int width, int height);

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

class TCachedFileInfosWithThumbsManager;
struct TThumbKeyList;

// What a thumbnail is made from, read without the cache's lock.
struct TThumbSource {
  bool Readable = false;  // the source's file information could be read
  bool Image = false;     // a picture file by its extension
  bool Decoded = false;   // Picture holds the picture, or the pre-made one of another file
  TFileInformation Info;
  QImage Picture;         // at most the size it is drawn at
  QSize Size;             // the full picture's size
  QImage::Format Format = QImage::Format_Invalid;
  std::string TypeName;   // of a file that is no picture
};

// An entry with the picture fields of the index, read and written after the base keys.
class TCachedFileInfosWithThumb : public TCachedFileInfos {
 public:
  TCachedFileInfosWithThumb(const std::string& sourceName, TCachedFileInfosWithThumbsManager& manager);
  // Takes its key out of the key list, whichever entry the key points to.
  ~TCachedFileInfosWithThumb() override;
  void LoadFromIndex(TSectionItemDatei& indexFile, const std::string& section) override;
  void SaveToIndex(TSectionItemDatei& indexFile, const std::string& section) override;

  // The source file name when Type is 1, else its extension (the key of a shared picture).
  std::string GetNameOrExtension() const;
  // Draws the 128 pixel picture into rect of canvas; a backColor that is not valid keeps
  // the canvas under the picture. False when the entry has no picture in the lists.
  bool DrawThumbnail(QImage& canvas, const QRect& rect, unsigned style, QColor blendColor,
                     QColor backColor) const;

  bool KnownFileType = false;
  uint8_t Type = 0;         // 1: a picture of its own; 0: shared by its extension
  int32_t ImageIndex = -1;  // not stored
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitDepth = 0;
  TRect ThumbRect;

 private:
  friend class TCachedFileInfosWithThumbsManager;
  void StoreInImageLists(bool saveFile);
  void SaveThumbJpeg();
  void DrawThumbFromPicture(const QImage& picture);
  void MakeSmallThumbsAndMasks();
  TCachedFileInfosWithThumbsManager& ThumbManager() const;

  std::shared_ptr<TThumbKeyList> keys_;
  // The source as it was when the picture was made (from the index after a start).
  TFileInformation pictureSource_;
};

class TCachedFileInfosWithThumbsManager : public TCachedFileAccessManager, public IFileInformationCache {
 public:
  TCachedFileInfosWithThumbsManager(const std::string& name, const std::string& filePrefix);

  int32_t GetCacheVersion() const override { return kThumbnailCacheVersion; }
  bool AcceptsFile(const std::string& fileName) override;
  bool HasPremadeThumbnail(const std::string& fileName);
  // For a link, the answer for its target; false for what is no file.
  bool HasPremadeThumbnailForItem(const std::string& itemPath);
  // folder + "MOX thumbnails/" + name + ".jpg", else the same with ".bmp".
  bool FindPremadeThumbnail(const std::string& fileName, std::string& pictureName);
  // The image formats the machine's Qt readers know, less icons; colours from the table.
  void FillExtensionsList(bool withColours);
  TKEL_FileInfosWithThumbsExtensionsList& ExtensionsList() { return extensions_; }

  // The entry of fileName if there is one (any letter case); never makes one.
  TCachedFileInfos* FindExistingEntry(const std::string& fileName);

  bool FileInfos(const std::string& fileName, bool create, TCachedFileFacts& facts) override;
  bool RefreshIfChanged(const std::string& fileName, std::string& sourceName) override;

  // The thumbnail entry of fileName, made for it when addAlways or AcceptsFile allows.
  TCachedFileInfosWithThumb* GetThumbEntry(const std::string& fileName, bool addAlways);
  // Makes the entry's picture in the 128 pixel working bitmap and reads its facts; false
  // when the source cannot be read.
  bool MakeThumbnail(TCachedFileInfosWithThumb& entry);
  // The picture's refresh: made again when forced or when the source changed since it was
  // made, else taken from the cached JPEG, else the entry is only touched. One refresh runs
  // at a time program-wide: callers on other threads wait, a call from inside a refresh on
  // the same thread gets false. Decoding holds no lock; an
  // entry freed meanwhile is left alone. True when a picture was made.
  bool RefreshThumbnail(TCachedFileInfosWithThumb* entry, bool force);
  bool HoldsEntry(const TCachedFileInfos* entry);
  // Whether the entry's source differs (size, last write) from what its picture was made
  // of, or its slot went with an emptied list; false for an entry that is gone.
  bool PictureSourceChanged(TCachedFileInfosWithThumb* entry);
  // Whether a held entry's picture went with an emptied list.
  bool EntryLostPicture(TCachedFileInfosWithThumb* entry);

  // The lists of 128, 32 and 16 pixel pictures; read under Lock().
  const TKELImageListRGB8& ImageList128() const { return list128_; }
  const TKELImageListRGB8& ImageList32() const { return list32_; }
  const TKELImageListRGB8& ImageList16() const { return list16_; }

 protected:
  // For tests: lists that hold at most maxImages pictures.
  TCachedFileInfosWithThumbsManager(const std::string& name, const std::string& filePrefix, int maxImages);
  // Reads the source without the cache's lock.
  virtual TThumbSource DecodeThumbSource(const std::string& name);

 private:
  friend class TCachedFileInfosWithThumb;
  void ClearImageLists();
  bool ApplyThumbSource(TCachedFileInfosWithThumb& entry, const TThumbSource& source);

  TKEL_FileInfosWithThumbsExtensionsList extensions_;
  std::shared_ptr<TThumbKeyList> keys_;
  QImage bitmap128_, bitmap32_, bitmap16_;
  QImage mask128_, mask32_, mask16_;
  TKELImageListRGB8 list128_, list32_, list16_;
};

// Made by the unit's start in the first program instance, with its index loaded; nullptr
// before, after, and in a second instance (which must not rewrite the first one's index).
extern TCachedFileInfosWithThumbsManager* GlobalThumbnailCache;

void InitUnit_CachedFileInfosWithThumbs_Manager();
void FinalizeUnit_CachedFileInfosWithThumbs_Manager();
