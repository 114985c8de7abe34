/*
 * Defines the bytes of the picture cache file, writes and checks such files, and fits pictures
 * into boxes. ComputeCacheLayout is the one source of level sizes and file positions:
 * OpenBitmapCacheFile runs it again on the stored sides and format and refuses a header that
 * disagrees. ToBytes and FromBytes mirror each other and share one offset table, so a change to
 * one needs the same change in the other. Files are built under a side name and take their real
 * name only when complete, with the write hook called along the way.
 */
#include "foundation/Globale_FileRoutines.h"
#include "renderer/KEL_Bitmap_Class.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>

#include "foundation/Globale_Routines.h"
#include "renderer/KEL_Renderer_Types.h"

// The constant fixes the array's size: a forgotten entry would still compile and leave a null
// pointer at the end.
const char* const BitmapMapKindNames[kBitmapMapKindCount] = {
    "Color-map: Image-Alpha",         "Color-map: A = 1, if (color <> 0)", "Color-map: A = 1",
    "Color-map: A = R",               "Color-map: A = G",                  "Color-map: A = B",
    "Color-map: A = mean average(RGB)", "Color-map: A = min(RGB)",         "Color-map: A = max(RGB)",
    "Color-map: A = sum(RGB)",        "Bump-map: dU-dV",                   "Bump-map: dU-dV-Luminance",
    "Color-map: RGB without Alpha"};

// A field added to the properties must be compared here too, or a change in it goes unnoticed.
bool SameBitmapProperties(const TKEL_BitmapProperties& a, const TKEL_BitmapProperties& b) {
  return SameTextLocked(a.ImageFileName, b.ImageFileName) && SameTextLocked(a.AlphaImageFileName, b.AlphaImageFileName) &&
         a.MaxWidth == b.MaxWidth && a.MaxHeight == b.MaxHeight && a.ExactSize == b.ExactSize &&
         a.BorderWrapColor == b.BorderWrapColor && a.BorderWrapAlpha == b.BorderWrapAlpha &&
         a.PremultiplyAlpha == b.PremultiplyAlpha && a.KeyColorEdges == b.KeyColorEdges && a.MapKind == b.MapKind &&
         a.TextureFormat == b.TextureFormat;
}

// The text has 34 characters; with the 4-byte length before it the header starts at 38, which is
// kBitmapCacheHeaderPosition. A text of another length needs that constant changed as well.
std::string GetCacheFileVersion() { return "KEL-Bitmap Cachefile Version 1.108"; }

namespace {

// Shifting makes the byte order independent of the machine: 0x11223344 is stored as 44 33 22 11.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void PutDouble(uint8_t* p, double d) {
  uint64_t bits;
  // Copying the bits keeps the double exact and avoids an invalid pointer cast; the low half is
  // stored first.
  std::memcpy(&bits, &d, 8);
  Put32(p, static_cast<uint32_t>(bits));
  Put32(p + 4, static_cast<uint32_t>(bits >> 32));
}
double GetDouble(const uint8_t* p) {
  const uint64_t bits = Get32(p) | static_cast<uint64_t>(Get32(p + 4)) << 32;
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// The header's arrays at their offsets.
struct TArrayField {
  int offset;
  std::array<int32_t, kMaxMipLevels> TKEL_BitmapCacheHeader::*field;
};
// Each array takes 21 x 4 = 84 bytes, so the offsets step by 84 from 52 and end at 724, where
// StoredFormat fills the last 4 of the 728 bytes.
constexpr TArrayField kArrays[] = {
    {52, &TKEL_BitmapCacheHeader::MipWidth},         {136, &TKEL_BitmapCacheHeader::MipHeight},
    {220, &TKEL_BitmapCacheHeader::MipTextureWidth}, {304, &TKEL_BitmapCacheHeader::MipTextureHeight},
    {388, &TKEL_BitmapCacheHeader::MipPitch},        {472, &TKEL_BitmapCacheHeader::MipRows},
    {556, &TKEL_BitmapCacheHeader::MipFilePos},      {640, &TKEL_BitmapCacheHeader::MipDataSize},
};

int32_t BlockBytes(uint32_t format) { return format == D3DFMT_DXT1 ? 8 : 16; }

// Texture side, pitch and rows of one level.
void LevelLayout(int32_t w, int32_t h, uint32_t format, int32_t& textureW, int32_t& textureH, int32_t& pitch,
                 int32_t& rows) {
  if (IsDXTFormat(format)) {
    // A side always gains a block, even when it is a multiple of 4: 5 becomes 8 and 8 becomes 12.
    // A 64 x 64 DXT1 level has texture sides of 68, a pitch of 17 x 8 = 136 and 17 rows, thus 2312
    // bytes.
    textureW = w / 4 * 4 + 4;
    textureH = h / 4 * 4 + 4;
    pitch = textureW / 4 * BlockBytes(format);
    rows = textureH / 4;
  } else {
    textureW = w;
    textureH = h;
    pitch = GetD3DFormatBytesPerPixel(format) * w;
    rows = h;
  }
  // A level without pixels stores nothing.
  if (w <= 0 || h <= 0) pitch = rows = 0;
}

// Largest side accepted from a file, checked before any layout is computed from it; at this limit
// a DXT pitch is at most 16385 x 16 = 262160, well within 32 bits.
constexpr int32_t kMaxSide = 1 << 16;

std::atomic<TBitmapWriteHook> gWriteHook{nullptr};

}  // namespace

void SetBitmapWriteHook(TBitmapWriteHook hook) { gWriteHook = hook; }

void CallBitmapWriteHook(const char* point) {
  // The hook is loaded once, so it cannot become null between the test and the call when another
  // thread resets it.
  if (TBitmapWriteHook hook = gWriteHook.load()) hook(point);
}

bool IsDXTFormat(uint32_t format) {
  return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
         format == D3DFMT_DXT5;
}

std::array<uint8_t, kBitmapCacheHeaderSize> TKEL_BitmapCacheHeader::ToBytes() const {
  std::array<uint8_t, kBitmapCacheHeaderSize> b{};
  uint8_t* p = b.data();
  Put32(p + 0, static_cast<uint32_t>(OriginalWidth));
  Put32(p + 4, static_cast<uint32_t>(OriginalHeight));
  Put32(p + 8, static_cast<uint32_t>(Width));
  Put32(p + 12, static_cast<uint32_t>(Height));
  PutDouble(p + 16, OriginalAspect);
  PutDouble(p + 24, InnerAspect);
  Put32(p + 32, static_cast<uint32_t>(Pitch));
  Put32(p + 36, static_cast<uint32_t>(Rows));
  Put32(p + 40, static_cast<uint32_t>(TextureWidth));
  Put32(p + 44, static_cast<uint32_t>(TextureHeight));
  Put32(p + 48, static_cast<uint32_t>(LastMipLevel));
  for (const TArrayField& a : kArrays)
    for (int i = 0; i < kMaxMipLevels; ++i) Put32(p + a.offset + 4 * i, static_cast<uint32_t>((this->*a.field)[i]));
  Put32(p + 724, StoredFormat);
  return b;
}

TKEL_BitmapCacheHeader TKEL_BitmapCacheHeader::FromBytes(const uint8_t* p) {
  // Nothing is validated here, and LayoutBytes stays 0 because the file does not hold it. The
  // caller must supply all 728 bytes.
  TKEL_BitmapCacheHeader h;
  h.OriginalWidth = static_cast<int32_t>(Get32(p + 0));
  h.OriginalHeight = static_cast<int32_t>(Get32(p + 4));
  h.Width = static_cast<int32_t>(Get32(p + 8));
  h.Height = static_cast<int32_t>(Get32(p + 12));
  h.OriginalAspect = GetDouble(p + 16);
  h.InnerAspect = GetDouble(p + 24);
  h.Pitch = static_cast<int32_t>(Get32(p + 32));
  h.Rows = static_cast<int32_t>(Get32(p + 36));
  h.TextureWidth = static_cast<int32_t>(Get32(p + 40));
  h.TextureHeight = static_cast<int32_t>(Get32(p + 44));
  h.LastMipLevel = static_cast<int32_t>(Get32(p + 48));
  for (const TArrayField& a : kArrays)
    for (int i = 0; i < kMaxMipLevels; ++i) (h.*a.field)[i] = static_cast<int32_t>(Get32(p + a.offset + 4 * i));
  h.StoredFormat = Get32(p + 724);
  return h;
}

// Fills everything that follows from sides and format; the original sizes and OriginalAspect are
// left for the caller.
void ComputeCacheLayout(TKEL_BitmapCacheHeader& h, int32_t width, int32_t height, uint32_t format) {
  h.Width = width;
  h.Height = height;
  // The aspect of the picture less one pixel at each edge: 258 x 130 gives 256 / 128 = 2. Heights
  // up to 2 would divide by zero or turn negative, so they give 0.
  h.InnerAspect = height > 2 ? static_cast<double>(width - 2) / (height - 2) : 0;
  h.StoredFormat = format;
  LevelLayout(width, height, format, h.TextureWidth, h.TextureHeight, h.Pitch, h.Rows);
  // The loop below writes only the levels that exist; without clearing, a reused header would
  // carry old entries into the file.
  h.MipWidth.fill(0);
  h.MipHeight.fill(0);
  h.MipTextureWidth.fill(0);
  h.MipTextureHeight.fill(0);
  h.MipPitch.fill(0);
  h.MipRows.fill(0);
  h.MipFilePos.fill(0);
  h.MipDataSize.fill(0);
  // Counted in 64 bits, since the sum can pass what the stored 32-bit fields hold.
  int64_t position = kBitmapCacheDataPosition + static_cast<int64_t>(h.Rows) * h.Pitch;
  h.LayoutBytes = 0;
  int32_t w = width, ht = height;
  h.LastMipLevel = -1;
  // The sides are tested before halving: the last level may have a side of 0.
  while (w > 0 && ht > 0 && h.LastMipLevel < kMaxMipLevels - 1) {
    // Traced for 4 x 4 at 4 bytes a pixel: level 0 takes 64 bytes from 766, then 2 x 2 lies at
    // 830, 1 x 1 at 846 and an empty 0 x 0 at 850, so LastMipLevel is 2. The loop's limit keeps
    // this index below kMaxMipLevels.
    const int32_t l = ++h.LastMipLevel;
    w /= 2;
    ht /= 2;
    h.MipWidth[l] = w;
    h.MipHeight[l] = ht;
    LevelLayout(w, ht, format, h.MipTextureWidth[l], h.MipTextureHeight[l], h.MipPitch[l], h.MipRows[l]);
    const int64_t bytes = static_cast<int64_t>(h.MipRows[l]) * h.MipPitch[l];
    // The file keeps 32-bit positions; a layout past them is refused when opened.
    h.MipFilePos[l] = static_cast<int32_t>(std::min<int64_t>(position, INT32_MAX));
    h.MipDataSize[l] = static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX));
    position += bytes;
  }
  // Kept unclamped, so that a layout too long for the 32-bit positions can still be recognised.
  h.LayoutBytes = position;
}

// The levels are written as given, without comparing their sizes to the header; they must match
// its Rows x Pitch, or the stored positions point to the wrong bytes.
bool WriteBitmapCacheFile(const std::filesystem::path& path, const TKEL_BitmapCacheHeader& header,
                          const std::vector<std::vector<uint8_t>>& levels) {
  std::filesystem::path part = path;
  part += ".part";
  {
    // The enclosing block closes the stream before the side file is renamed.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const std::string version = GetCacheFileVersion();
    uint8_t length[4];
    Put32(length, static_cast<uint32_t>(version.size()));
    out.write(reinterpret_cast<const char*>(length), 4);
    out.write(version.data(), static_cast<std::streamsize>(version.size()));
    const auto bytes = header.ToBytes();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    for (size_t i = 0; i < levels.size(); ++i) {
      out.write(reinterpret_cast<const char*>(levels[i].data()), static_cast<std::streamsize>(levels[i].size()));
      if (i == 0) {
        // Flushed so that the bytes have left the stream's buffer when the hook runs.
        out.flush();
        CallBitmapWriteHook("cache file begun");
      }
    }
    out.flush();
    // A stream stays failed after its first error, so this one test covers all the writes above.
    if (!out) {
      // Closed first, because Windows does not delete a file held open this way; the error code
      // keeps a failed removal from throwing.
      out.close();
      std::error_code ec;
      std::filesystem::remove(part, ec);
      return false;
    }
  }
  // Synced before the rename: after a power loss the name never stands for a short file.
  if (!CommitSideFile(part, path)) return false;
  CallBitmapWriteHook("cache file renamed");
  return true;
}

// The caller's header is assigned only on success; every refusal leaves it unchanged.
bool OpenBitmapCacheFile(const std::filesystem::path& path, uint32_t wantedFormat, TKEL_BitmapCacheHeader& header) {
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(path, ec);
  // A missing file lands here through the error code, as does one too short for version text and
  // header.
  if (ec || size < static_cast<uint64_t>(kBitmapCacheDataPosition)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  uint8_t length[4];
  const std::string version = GetCacheFileVersion();
  // The length must match exactly before the text is read, so no buffer is ever sized by a number
  // from the file.
  if (!in.read(reinterpret_cast<char*>(length), 4) || Get32(length) != version.size()) return false;
  std::string text(version.size(), '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size())) || !SameTextLocked(text, version)) return false;
  std::array<uint8_t, kBitmapCacheHeaderSize> bytes;
  if (!in.read(reinterpret_cast<char*>(bytes.data()), kBitmapCacheHeaderSize)) return false;
  const TKEL_BitmapCacheHeader h = TKEL_BitmapCacheHeader::FromBytes(bytes.data());
  // Rows of an unknown or another format would be read as garbage.
  if (h.StoredFormat == 0 || h.StoredFormat != wantedFormat) return false;
  if (h.Width <= 0 || h.Height <= 0 || h.Width > kMaxSide || h.Height > kMaxSide) return false;
  // This value bounds the loop over the mip arrays below, so it must be in range before it is
  // used.
  if (h.LastMipLevel < -1 || h.LastMipLevel >= kMaxMipLevels) return false;
  // Every level as the layout gives it and inside the file: a file cut short is refused.
  TKEL_BitmapCacheHeader expected;
  ComputeCacheLayout(expected, h.Width, h.Height, h.StoredFormat);
  // Positions beyond the limit are clamped in both headers and would compare equal; only the
  // unclamped length reveals them.
  if (expected.LayoutBytes > INT32_MAX) return false;
  if (h.Pitch != expected.Pitch || h.Rows != expected.Rows || h.TextureWidth != expected.TextureWidth ||
      h.TextureHeight != expected.TextureHeight || h.LastMipLevel != expected.LastMipLevel)
    return false;
  uint64_t end = static_cast<uint64_t>(kBitmapCacheDataPosition) + static_cast<uint64_t>(h.Rows) * h.Pitch;
  for (int l = 0; l <= h.LastMipLevel; ++l) {
    if (h.MipWidth[l] != expected.MipWidth[l] || h.MipHeight[l] != expected.MipHeight[l] ||
        h.MipPitch[l] != expected.MipPitch[l] || h.MipRows[l] != expected.MipRows[l] ||
        h.MipFilePos[l] != expected.MipFilePos[l] || h.MipDataSize[l] != expected.MipDataSize[l])
      return false;
    // Levels follow one another, so after the loop this is the end of the last one; without mip
    // levels it remains the end of level 0. Extra bytes behind it are accepted.
    end = static_cast<uint64_t>(h.MipFilePos[l]) + static_cast<uint64_t>(h.MipDataSize[l]);
  }
  if (end > size) return false;
  header = h;
  return true;
}

void FitRect(TRect& rect, int32_t imageWidth, int32_t imageHeight, int32_t boxWidth, int32_t boxHeight,
             int32_t border) {
  if (imageWidth < boxWidth && imageHeight < boxHeight) {
    // Halving rounds down, so an odd difference makes the result one pixel wider: 99 in a box of
    // 200 gives margins of 50 and a width of 100.
    const int32_t dx = (boxWidth - imageWidth) / 2, dy = (boxHeight - imageHeight) / 2;
    rect = {dx, dy, boxWidth - dx, boxHeight - dy};
    // Grown only when both margins have room: 100 x 50 in 200 x 200 gives (50, 75, 150, 125), and
    // with a border of 10 (40, 65, 160, 135).
    if (border > 0 && dx >= border && dy >= border)
      rect = {rect.Left - border, rect.Top - border, rect.Right + border, rect.Bottom + border};
    return;
  }
  rect = {0, 0, boxWidth, boxHeight};
  // Equal sides keep the whole box; the height test guards the division below.
  if (imageWidth == imageHeight || imageHeight <= 0) return;
  const float ratio = static_cast<float>(imageWidth) / static_cast<float>(imageHeight);
  if (ratio > 1) {
    // Moving both edges by the same rounded amount keeps the result centred: 400 x 200 in 128 x
    // 128 has ratio 2, so d = (128 - 64) / 2 = 32 and the rows run from 32 to 96.
    const int32_t d = static_cast<int32_t>(std::nearbyint((boxHeight - boxHeight / ratio) / 2));
    rect.Top += d;
    rect.Bottom -= d;
  } else {
    // The upright case trims the sides instead: 200 x 400 in the same box has ratio 0.5 and spans
    // columns 32 to 96.
    const int32_t d = static_cast<int32_t>(std::nearbyint((boxWidth - ratio * boxWidth) / 2));
    rect.Left += d;
    rect.Right -= d;
  }
}
