#pragma once
// Pictures prepared for textures: the preparation settings, the picture cache file's
// header and level layout, and the rule that decides whether a cache file on disk may be
// used. A cache file is written beside its target and renamed when complete, and it
// records the texture format its rows are in, so that a file cut short by a crash or
// written for another format is prepared again instead of read as garbage.
#include <QImage>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/KEL_Exceptions.h"
#include "renderer/KEL_Bitmap_Queue.h"

class TCachedFileAccessManager;

struct TKEL_BitmapProperties {
  std::string ImageFileName;
  std::string AlphaImageFileName;
  uint32_t MaxWidth = 4096;
  uint32_t MaxHeight = 4096;
  bool ExactSize = false;
  bool BorderWrapColor = false;
  bool BorderWrapAlpha = false;
  bool PremultiplyAlpha = false;
  bool KeyColorEdges = false;
  uint8_t MapKind = 0;
  uint32_t TextureFormat = 21;  // A8R8G8B8
};
// File names equal ignoring case, every other field equal.
bool SameBitmapProperties(const TKEL_BitmapProperties& a, const TKEL_BitmapProperties& b);

inline constexpr int kBitmapMapKindCount = 13;
extern const char* const BitmapMapKindNames[kBitmapMapKindCount];

inline constexpr int kMaxMipLevels = 21;
inline constexpr int64_t kBitmapCacheHeaderSize = 728;
inline constexpr int64_t kBitmapCacheHeaderPosition = 38;
inline constexpr int64_t kBitmapCacheDataPosition = kBitmapCacheHeaderPosition + kBitmapCacheHeaderSize;

struct TKEL_BitmapCacheHeader {
  int32_t OriginalWidth = 0, OriginalHeight = 0;
  int32_t Width = 0, Height = 0;
  double OriginalAspect = 0, InnerAspect = 0;
  int32_t Pitch = 0, Rows = 0;
  int32_t TextureWidth = 0, TextureHeight = 0;
  int32_t LastMipLevel = -1;
  std::array<int32_t, kMaxMipLevels> MipWidth{}, MipHeight{}, MipTextureWidth{}, MipTextureHeight{}, MipPitch{},
      MipRows{}, MipFilePos{}, MipDataSize{};
  // The format the rows are stored in (the header's last 4 bytes); 0 = unknown.
  uint32_t StoredFormat = 0;
  // The file's length by ComputeCacheLayout (not stored).
  int64_t LayoutBytes = 0;

  // The 728 bytes, little-endian, at their fixed offsets.
  std::array<uint8_t, kBitmapCacheHeaderSize> ToBytes() const;
  static TKEL_BitmapCacheHeader FromBytes(const uint8_t* bytes);
};

// "KEL-Bitmap Cachefile Version 1.108"
std::string GetCacheFileVersion();

// Sizes, pitches and rows of level 0 and of every mip level for a prepared picture of
// width x height in that format; the mip file positions follow level 0 one after another.
// DXT levels are stored in whole 4 x 4 blocks: texture sides (w div 4) x 4 + 4, Pitch the
// blocks across times 8 or 16 bytes, Rows the block rows.
void ComputeCacheLayout(TKEL_BitmapCacheHeader& header, int32_t width, int32_t height, uint32_t format);
bool IsDXTFormat(uint32_t format);

// Writes version string, header and the level data beside the target and renames it
// into place when complete; false (and nothing at the target) on any failure. levels[0]
// is level 0, levels[1 + i] mip level i, each Rows x Pitch bytes.
bool WriteBitmapCacheFile(const std::filesystem::path& path, const TKEL_BitmapCacheHeader& header,
                          const std::vector<std::vector<uint8_t>>& levels);
// Opens a cache file for use: the version string (ignoring case), a header whose stored
// format is the wanted one, and every level inside the file. False means prepare again.
bool OpenBitmapCacheFile(const std::filesystem::path& path, uint32_t wantedFormat, TKEL_BitmapCacheHeader& header);

// Fits an image into a box: centred when smaller (grown by border when there is room),
// else the box with the image's aspect.
void FitRect(TRect& rect, int32_t imageWidth, int32_t imageHeight, int32_t boxWidth, int32_t boxHeight,
             int32_t border);

// ---- Preparation and access ----

// The cache of prepared pictures and thumbnails ("TextureCache", "MOX_CI_"), made by the
// program's start-up; null until then, and no picture is prepared without it.
extern TCachedFileAccessManager* GlobalTextureCache;
// The unit's start (the texture cache, in the first program instance) and end.
void InitUnit_MOX_Bitmap_Class();
void FinalizeUnit_MOX_Bitmap_Class();

class EWriteError : public EKELException {
 public:
  using EKELException::EKELException;
};


// Called at each point where preparation has written part of its files, so that a test
// can end the process there; null: none.
using TBitmapWriteHook = void (*)(const char* point);
void SetBitmapWriteHook(TBitmapWriteHook hook);
void CallBitmapWriteHook(const char* point);

// Zero-filled memory of a tile, never zeroed by hand: the pages of a large tile are touched
// only where the level's rows are written, and large tiles ask for huge pages, so that
// opening a picture costs few page faults.
class TKEL_TileMemory {
 public:
  // Huge pages only for rows the level fills across: where it fills a part, each huge
  // page would commit the unused rest of its rows too.
  void Allocate(size_t bytes, bool rowsFilled);
  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t operator[](size_t i) const { return bytes_[i]; }

 private:
  struct TFree {
    size_t Mapped;  // bytes of an own mapping; 0: from calloc
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t[], TFree> bytes_{nullptr, TFree{0}};
  size_t size_ = 0;
};

// One tile of a level in CPU memory: Height rows (DXT: Height / 4 block rows) of
// LockedPitch bytes.
struct TKEL_TransferObject {
  TKEL_TileMemory Bits;
  int32_t RowBytes = 0;
  int32_t Index = 0;
  int32_t X = 0, Y = 0;
  int32_t Width = 0, Height = 0;
  int32_t LockedPitch = 0;
};
struct TKEL_TransferObjectArray {
  std::vector<TKEL_TransferObject> Items;
  int32_t Count = 0;
  int32_t RowCount = 0;
  int32_t ColumnCount = 0;
};
// Tiles covering width x height: bands and tiles of powers of two from 8 up to maxSide,
// their memory zeroed.
void LayoutTransferObjects(TKEL_TransferObjectArray& tiles, int32_t width, int32_t height, uint32_t format,
                           int32_t maxSide);

// Stored rows of a level in format to 32-bit B, G, R, A pixels (width x height, 4 x width
// bytes a row); false for a format the CPU does not convert.
bool DecodeLevelToBGRA(const uint8_t* stored, int32_t width, int32_t height, int32_t pitch, uint32_t format,
                       std::vector<uint8_t>& bgra);
// A B, G, R, A picture to the stored rows of its level (the layout of ComputeCacheLayout).
bool EncodeLevelFromBGRA(const QImage& picture, uint32_t format, std::vector<uint8_t>& stored);
bool IsFormatConvertible(uint32_t format);
// The rectangle (x, y, width, height) of a tile as B, G, R, A rows of width pixels; DXT
// rectangles start on a block.
void DecodeTileRectToBGRA(const TKEL_TransferObject& tile, uint32_t format, int32_t x, int32_t y, int32_t width,
                          int32_t height, std::vector<uint8_t>& bgra);

// One picture prepared into a cache file and read back from it into tiles or raw pixels.
class TKEL_Bitmap {
 public:
  TKEL_Bitmap();
  // Waits (up to 10 s, ESC breaks) for other threads to leave their access.
  ~TKEL_Bitmap();
  TKEL_Bitmap(const TKEL_Bitmap&) = delete;
  TKEL_Bitmap& operator=(const TKEL_Bitmap&) = delete;

  // Prepares for these properties, or finds the picture prepared already (in memory or in
  // the cache file). Throws EWriteError when the cache file cannot be written.
  void PrepareImage(const TKEL_BitmapProperties& properties);
  // False while a thread has access; else prepares with the own properties and tells
  // whether that prepared again.
  bool Refresh();
  bool IsSourceUnchanged();
  void MarkForReload();
  std::string GetDescription(bool fileNameOnly);
  // Loaded from the thumbnail file on first request; null when there is none.
  const QImage* GetThumbnail();

  // maxTileSide > 0 asks for level-0 tiles of at most that side, 0 for raw 32-bit pixels.
  // Every true result is paired with one LeaveImageAccess of the same thread.
  bool EnterImageAccess(int32_t maxTileSide);
  void LeaveImageAccess();
  const TKEL_TransferObject* FindTransferObject(int32_t x, int32_t y);
  const TKEL_TransferObject* GetMipTransferObject(int level, int32_t x, int32_t y);
  // The tiles of a level (-1 the picture, 0 the first mip level), made on demand; null
  // outside access.
  const TKEL_TransferObjectArray* GetLevelTiles(int level);
  int32_t GetMipWidth(int level);
  int32_t GetMipHeight(int level);
  // B, G, R, A as one little-endian value; 0 without loaded data.
  uint32_t GetPixel(int32_t x, int32_t y);
  void FreeTransferObjects();

  const TKEL_BitmapProperties& Properties() const { return FProperties; }
  const TKEL_BitmapCacheHeader& Header() const { return FHeader; }
  const std::string& CacheFileName() const { return FCacheFileName; }
  const std::string& ThumbnailFileName() const { return FThumbnailFileName; }
  int32_t InnerWidth() const { return FInnerWidth; }
  int32_t InnerHeight() const { return FInnerHeight; }
  bool IsPrepared() const { return FPrepared; }
  bool WasReprepared() const { return FReprepared; }
  // The Reprepared flag, cleared: a render object takes it once to reload the picture.
  bool TakeRepreparedFlag();
  uint32_t LoadTimeMs() const { return FLoadTimeMs; }
  TRect ThumbnailRect() const { return FThumbnailRect; }
  void* Owner = nullptr;

 private:
  bool EnterImageAccessLocked(int32_t maxTileSide, bool& queue);
  bool SourcesUnchanged();
  void Prepare(bool haveAlpha);
  QImage LoadPicture(const std::string& name, int32_t width, int32_t height, bool border, bool main);
  void ProcessPixels(QImage& picture, const QImage* alpha);
  void CloseDown();
  bool OpenCacheFile();
  bool ReadLevelIntoTiles(TKEL_TransferObjectArray& tiles, int32_t width, int32_t height, int64_t position,
                          int32_t rows, int32_t pitch, int32_t maxSide);
  void RemoveUser();

  std::recursive_mutex FLock;
  std::mutex FThumbnailLock;
  std::string FCacheFileName, FThumbnailFileName;
  TKEL_BitmapCacheHeader FHeader;
  int32_t FThumbnailSize = 128;
  int32_t FInnerWidth = 0, FInnerHeight = 0;
  bool FPrepared = false;
  bool FReloadMarked = false;
  TRect FThumbnailRect{};
  std::unique_ptr<QImage> FThumbnailPicture;
  TKEL_TransferObjectArray FLevel0Tiles;
  std::vector<TKEL_TransferObjectArray> FMipTiles;
  int32_t FMaxTileSide = 0;
  TKEL_BitmapProperties FProperties;
  std::ifstream FStream;
  std::vector<std::thread::id> FUsers;
  bool FRawLoaded = false, FTilesLoaded = false;
  std::vector<uint8_t> FRawData;  // level 0 as B, G, R, A during raw access
  bool FFirstPreparation = true;
  bool FReprepared = false;
  TFileInformation FImageSourceInfo, FAlphaSourceInfo;
  uint32_t FLoadTimeMs = 0;
};
