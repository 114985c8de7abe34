#pragma once
// Pictures prepared for textures: the preparation settings, the picture cache file's
// header and level layout, and the rule that decides whether a cache file on disk may be
// used. A cache file is written beside its target and renamed when complete, and it
// records the texture format its rows are in, so that a file cut short by a crash or
// written for another format is prepared again instead of read as garbage.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Datei_SectionItem.h"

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
