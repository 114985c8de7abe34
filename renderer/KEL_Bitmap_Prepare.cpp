// Preparation of one picture into its cache file and thumbnail, and the reading of a
// prepared picture back into tiles or raw pixels. Every texture format is made on the
// CPU (DXT by libsquish), so preparation needs no device.
#include <squish.h>
#include <sys/mman.h>

#include <QColorSpace>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <mutex>

#include "foundation/Globale_FileRoutines.h"
#include "foundation/CachedFile_Manager.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_Renderer_Types.h"

// Created by InitUnit_MOX_Bitmap_Class in the first program instance alone. While it is null,
// PrepareImage leaves a bitmap unprepared and SourcesUnchanged answers false.
TCachedFileAccessManager* GlobalTextureCache = nullptr;

namespace {

// Bitmaps read this pointer from whatever thread they run on, hence the atomic. The queue is not
// owned here: nothing in this unit deletes it.
std::atomic<IBitmapMainThreadQueue*> gMainThreadQueue{nullptr};

void LogImageMessage(const std::string& text) { WriteLogLine(text, true, "MOX Image manager"); }

std::string FilePart(const std::string& name) { return ExtractFileNameOrURL(name); }

// A name without extension is a picture among the program's resources.
bool IsResourceName(const std::string& name) { return ExtractFileExtOrURL(name).empty(); }

// An empty name counts as present, so a picture without an alpha image passes. A resource name is
// not looked up here; LoadPicture finds out whether it can be read.
bool SourcePresent(const std::string& name) { return name.empty() || IsResourceName(name) || FileExistsOrURL(name); }

// The reader gives the render loop its frame now and then.
void YieldToRenderLoop(uint32_t ms) {
  if (TKEL_D3D_Renderer* renderer = GRenderer.load()) renderer->WaitForRenderLoopIdle(ms);
}

constexpr int64_t kBytesBetweenPauses = 262144;
// Tiles from this size on get a mapping of their own, in huge pages where the system has them.
constexpr size_t kHugeTileBytes = size_t{4} << 20;
// Prepared sides are bounded by the largest texture a device offers; the cache file's
// 32-bit positions hold such a picture with all its levels.
constexpr uint32_t kMaxPreparedSide = 8192;

// DXT2 has the same block layout as DXT3. Every format not named falls to the DXT5 layout, so
// callers ask IsDXTFormat first.
int SquishFlags(uint32_t format) {
  // Range fit: a show's pictures must be prepared in seconds, not minutes.
  const int fit = squish::kColourRangeFit;
  switch (format) {
    case D3DFMT_DXT1: return squish::kDxt1 | fit;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3: return squish::kDxt3 | fit;
    default: return squish::kDxt5 | fit;
  }
}

// The whole-block texture of a level: the picture at the origin, transparent black beyond.
void PaddedRGBA(const QImage& picture, int32_t textureW, int32_t textureH, std::vector<uint8_t>& rgba) {
  // The zero fill supplies the padding beyond the picture. The picture's bytes lie as B, G, R, A
  // and squish takes R, G, B, A, so bytes 0 and 2 change places. The texture must be at least as
  // large as the picture.
  rgba.assign(static_cast<size_t>(textureW) * textureH * 4, 0);
  for (int y = 0; y < picture.height(); ++y) {
    const uint8_t* s = picture.constScanLine(y);
    uint8_t* d = rgba.data() + static_cast<size_t>(y) * textureW * 4;
    for (int x = 0; x < picture.width(); ++x, s += 4, d += 4) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = s[3];
    }
  }
}

// Rec. 709 weights in 8 bits (54 + 183 + 19 = 256).
uint8_t Luminance(uint32_t r, uint32_t g, uint32_t b) { return static_cast<uint8_t>((54 * r + 183 * g + 19 * b) >> 8); }
// A channel of 0..255 as a signed texel value, 128 giving 0, in its two's-complement byte.
uint8_t SignedByte(uint32_t v) { return static_cast<uint8_t>(v - 128); }

// One pixel B, G, R, A to a plain format and back.
void EncodePixel(const uint8_t* p, uint32_t format, uint8_t* out) {
  const uint32_t b = p[0], g = p[1], r = p[2], a = p[3];
  // Two-byte texels are stored low byte first, the order DecodePixel reads them in.
  auto put16 = [out](uint32_t v) {
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
  };
  switch (format) {
    case D3DFMT_A8R8G8B8: std::memcpy(out, p, 4); break;
    case D3DFMT_X8R8G8B8: out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255; break;
    case D3DFMT_A8B8G8R8: out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = p[3]; break;
    case D3DFMT_X8B8G8R8: out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = 255; break;
    // Each channel keeps its top bits. Red 255, green 128, blue 0 give 31 << 11 | 32 << 5 | 0 =
    // 0xFC00, stored as the bytes 00 FC.
    case D3DFMT_R5G6B5: put16((r >> 3) << 11 | (g >> 2) << 5 | b >> 3); break;
    case D3DFMT_X1R5G5B5: put16(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3); break;
    // One bit of alpha is left: 127 becomes transparent, 128 opaque.
    case D3DFMT_A1R5G5B5: put16((a >= 128 ? 0x8000 : 0) | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3); break;
    case D3DFMT_A4R4G4B4: put16((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4); break;
    case D3DFMT_A8: out[0] = p[3]; break;
    case D3DFMT_L8: out[0] = Luminance(r, g, b); break;
    // Bump maps: U from red, V from green, 128 standing for no slope; the luminance of the
    // bump-luminance formats from blue.
    case D3DFMT_V8U8: out[0] = SignedByte(r), out[1] = SignedByte(g); break;
    case D3DFMT_X8L8V8U8:
      out[0] = SignedByte(r), out[1] = SignedByte(g), out[2] = static_cast<uint8_t>(b), out[3] = 0;
      break;
    // The five-bit slopes are the top bits of the two's-complement byte: red 128 gives 0, and red
    // 0 gives byte 128 and so 16, which is -16 in five bits.
    case D3DFMT_L6V5U5: put16((b >> 2) << 10 | (SignedByte(g) >> 3) << 5 | SignedByte(r) >> 3); break;
    default: break;
  }
}

// Scales so that the highest value of the field gives exactly 255: for 5 bits 31 gives 255 and 16
// gives 131, rounded down. The value must already be masked to its bits.
uint8_t Expand(uint32_t v, int bits) { return static_cast<uint8_t>(v * 255 / ((1u << bits) - 1)); }

void DecodePixel(const uint8_t* in, uint32_t format, uint8_t* p) {
  // The second byte is read only where the texel has one; for a one-byte format the last texel of
  // a buffer has nothing after it.
  const bool twoBytes = GetD3DFormatBytesPerPixel(format) >= 2;
  const uint32_t v = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(twoBytes ? in[1] : 0) << 8;
  switch (format) {
    case D3DFMT_A8R8G8B8: std::memcpy(p, in, 4); break;
    case D3DFMT_X8R8G8B8: p[0] = in[0], p[1] = in[1], p[2] = in[2], p[3] = 255; break;
    case D3DFMT_A8B8G8R8: p[0] = in[2], p[1] = in[1], p[2] = in[0], p[3] = in[3]; break;
    case D3DFMT_X8B8G8R8: p[0] = in[2], p[1] = in[1], p[2] = in[0], p[3] = 255; break;
    case D3DFMT_R5G6B5: p[0] = Expand(v & 31, 5), p[1] = Expand(v >> 5 & 63, 6), p[2] = Expand(v >> 11, 5), p[3] = 255; break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      p[0] = Expand(v & 31, 5), p[1] = Expand(v >> 5 & 31, 5), p[2] = Expand(v >> 10 & 31, 5);
      p[3] = format == D3DFMT_X1R5G5B5 || (v & 0x8000) ? 255 : 0;
      break;
    case D3DFMT_A4R4G4B4:
      p[0] = Expand(v & 15, 4), p[1] = Expand(v >> 4 & 15, 4), p[2] = Expand(v >> 8 & 15, 4), p[3] = Expand(v >> 12, 4);
      break;
    case D3DFMT_A8: p[0] = p[1] = p[2] = 0, p[3] = in[0]; break;
    // Channels a format lacks read as full, as a sampler gives them.
    case D3DFMT_L8: p[0] = p[1] = p[2] = in[0], p[3] = 255; break;
    // SignedByte undoes itself, as subtracting 128 twice modulo 256 changes nothing: 200 is stored
    // as 72, and 72 reads back as 200.
    case D3DFMT_V8U8: p[0] = 255, p[1] = SignedByte(in[1]), p[2] = SignedByte(in[0]), p[3] = 255; break;
    case D3DFMT_X8L8V8U8: p[0] = in[2], p[1] = SignedByte(in[1]), p[2] = SignedByte(in[0]), p[3] = 255; break;
    case D3DFMT_L6V5U5:
      // The three bits dropped on encoding come back as zero: red 203 is stored as 75 >> 3 = 9 and
      // reads back as 72 + 128 = 200.
      p[0] = Expand(v >> 10 & 63, 6), p[1] = SignedByte((v >> 5 & 31) << 3), p[2] = SignedByte((v & 31) << 3);
      p[3] = 255;
      break;
    default: std::memset(p, 0, 4); break;
  }
}

// This list must name the same formats as the switches in EncodePixel and DecodePixel. A format
// added only here would be stored as zeros and read back as transparent black.
bool IsPlainConvertible(uint32_t format) {
  switch (format) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_A8B8G8R8: case D3DFMT_X8B8G8R8:
    case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_A8:
    case D3DFMT_L8: case D3DFMT_V8U8: case D3DFMT_L6V5U5: case D3DFMT_X8L8V8U8:
      return true;
    default:
      return false;
  }
}

// Bytes of one stored row of a tile width (DXT: one row of blocks).
int32_t TileRowBytes(uint32_t format, int32_t width) {
  // The width must be a multiple of 4, since a remainder is dropped. A 256 wide tile has 64
  // blocks: 512 bytes a row in DXT1, 1024 in the other DXT formats.
  if (IsDXTFormat(format)) return width / 4 * (format == D3DFMT_DXT1 ? 8 : 16);
  return GetD3DFormatBytesPerPixel(format) * width;
}

QImage NewPicture(int32_t w, int32_t h) {
  QImage picture(w, h, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it is cleared here. It is null when the memory could
  // not be had, which callers have to test.
  if (!picture.isNull()) picture.fill(0);
  return picture;
}

// Draws source into a W x H picture with smooth interpolation; the mips and the resize use it.
QImage Scaled(const QImage& source, const QRect& target, int32_t w, int32_t h) {
  QImage picture = NewPicture(w, h);
  if (picture.isNull() || source.isNull()) return picture;
  QPainter painter(&picture);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The whole source is stretched into the target rectangle. Pixels outside it keep the
  // transparent black of NewPicture, which is how a frame is left free.
  painter.drawImage(target, source);
  return picture;
}

// The key colour is pure black; the pixel's alpha plays no part.
bool IsKeyColour(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }

// Gives one pixel its alpha by map kind. The source pixel comes from the alpha image, or from the
// picture itself when there is none. For red 200, green 100, blue 30, kind 3 gives 200, kind 6 the
// mean 110, kind 7 the least 30, kind 8 the greatest 200, and kind 9 the sum 330 held at 255.
uint8_t KindAlpha(uint8_t kind, const uint8_t* own, const uint8_t* source) {
  const int b = source[0], g = source[1], r = source[2];
  switch (kind) {
    case 0: return source[3];
    // The key colour is sought in the picture itself, even when an alpha image is given.
    case 1: return IsKeyColour(own) ? 0 : 255;
    case 2: return 255;
    case 3: return static_cast<uint8_t>(r);
    case 4: return static_cast<uint8_t>(g);
    case 5: return static_cast<uint8_t>(b);
    case 6: return static_cast<uint8_t>((r + g + b) / 3);
    case 7: return static_cast<uint8_t>(std::min({r, g, b}));
    case 8: return static_cast<uint8_t>(std::max({r, g, b}));
    case 9: return static_cast<uint8_t>(std::min(255, r + g + b));
    default: return own[3];
  }
}

}  // namespace

// Returns the queue registered before, so that the caller can put it back or dispose of it.
IBitmapMainThreadQueue* SetBitmapMainThreadQueue(IBitmapMainThreadQueue* queue) { return gMainThreadQueue.exchange(queue); }

// Clears the pointer only if this queue is still the registered one; a queue set in the meantime
// stays.
void RemoveBitmapMainThreadQueue(IBitmapMainThreadQueue* queue) { gMainThreadQueue.compare_exchange_strong(queue, nullptr); }

bool IsFormatConvertible(uint32_t format) { return IsDXTFormat(format) || IsPlainConvertible(format); }

// Encodes one level into the row layout of the cache file, level 0 and mips alike. The picture
// must have four bytes a pixel in the order B, G, R, A. A level without bytes succeeds with an
// empty result; an unknown format returns false.
bool EncodeLevelFromBGRA(const QImage& picture, uint32_t format, std::vector<uint8_t>& stored) {
  TKEL_BitmapCacheHeader layout;
  ComputeCacheLayout(layout, picture.width(), picture.height(), format);
  stored.assign(static_cast<size_t>(layout.Rows) * layout.Pitch, 0);
  if (stored.empty()) return true;
  if (IsDXTFormat(format)) {
    std::vector<uint8_t> rgba;
    PaddedRGBA(picture, layout.TextureWidth, layout.TextureHeight, rgba);
    // squish writes its rows of blocks one after another without gaps and is given no pitch, so
    // the layout's Pitch has to be the exact length of a block row.
    squish::CompressImage(rgba.data(), layout.TextureWidth, layout.TextureHeight, stored.data(), SquishFlags(format));
    return true;
  }
  if (!IsPlainConvertible(format)) return false;
  const int32_t bpp = GetD3DFormatBytesPerPixel(format);
  for (int y = 0; y < picture.height(); ++y) {
    const uint8_t* s = picture.constScanLine(y);
    uint8_t* d = stored.data() + static_cast<size_t>(y) * layout.Pitch;
    if (format == D3DFMT_A8R8G8B8) {
      // Copies Pitch bytes from the scan line, which presumes a pitch no longer than four bytes a
      // pixel.
      std::memcpy(d, s, static_cast<size_t>(layout.Pitch));  // the picture's own layout
      continue;
    }
    for (int x = 0; x < picture.width(); ++x) EncodePixel(s + 4 * x, format, d + bpp * x);
  }
  return true;
}

bool DecodeLevelToBGRA(const uint8_t* stored, int32_t width, int32_t height, int32_t pitch, uint32_t format,
                       std::vector<uint8_t>& bgra) {
  // Negative sides are taken as 0; converted to size_t they would ask for an enormous buffer.
  bgra.assign(static_cast<size_t>(std::max(0, width)) * std::max(0, height) * 4, 0);
  if (bgra.empty()) return true;
  if (IsDXTFormat(format)) {
    // The stored texture has one more block than the whole blocks of the picture, even when the
    // side divides by 4: 128 and 130 both give 132. In DXT1 that is 33 blocks, a pitch of 264
    // bytes.
    const int32_t textureW = width / 4 * 4 + 4, textureH = height / 4 * 4 + 4;
    // squish reads the rows of blocks as one unbroken run, so any other pitch would shift every
    // row after the first.
    if (pitch != TileRowBytes(format, textureW)) return false;
    std::vector<uint8_t> rgba(static_cast<size_t>(textureW) * textureH * 4);
    squish::DecompressImage(rgba.data(), textureW, textureH, stored, SquishFlags(format));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t* s = rgba.data() + (static_cast<size_t>(y) * textureW + x) * 4;
        uint8_t* d = bgra.data() + (static_cast<size_t>(y) * width + x) * 4;
        d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
      }
    return true;
  }
  if (!IsPlainConvertible(format)) return false;
  const int32_t bpp = GetD3DFormatBytesPerPixel(format);
  if (pitch < bpp * width) return false;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      DecodePixel(stored + static_cast<size_t>(y) * pitch + bpp * x, format,
                  bgra.data() + (static_cast<size_t>(y) * width + x) * 4);
  return true;
}

// Decodes a rectangle counted from the tile's own corner; x and y must not be negative. Whatever
// part of it lies beyond the tile stays transparent black.
void DecodeTileRectToBGRA(const TKEL_TransferObject& tile, uint32_t format, int32_t x, int32_t y, int32_t width,
                          int32_t height, std::vector<uint8_t>& bgra) {
  bgra.assign(static_cast<size_t>(std::max(0, width)) * std::max(0, height) * 4, 0);
  const int32_t rowsInTile = IsDXTFormat(format) ? tile.Height / 4 : tile.Height;
  if (IsDXTFormat(format)) {
    const int32_t blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
    uint8_t rgba[64];
    // Only blocks that touch the rectangle are decoded. With x = 5 and width 6 these are columns 1
    // and 2, pixels 4 to 11.
    for (int32_t by = y / 4; by * 4 < y + height && by < rowsInTile; ++by)
      for (int32_t bx = x / 4; bx * 4 < x + width && (bx + 1) * blockBytes <= tile.LockedPitch; ++bx) {
        squish::Decompress(rgba, tile.Bits.data() + static_cast<size_t>(by) * tile.LockedPitch + bx * blockBytes,
                           SquishFlags(format));
        for (int py = 0; py < 4; ++py)
          for (int px = 0; px < 4; ++px) {
            const int32_t tx = bx * 4 + px - x, ty = by * 4 + py - y;
            // Blocks overhang the rectangle: with x = 5 the first block starts at pixel 4, which
            // gives tx = -1 and is skipped.
            if (tx < 0 || ty < 0 || tx >= width || ty >= height) continue;
            const uint8_t* s = rgba + 4 * (py * 4 + px);
            uint8_t* d = bgra.data() + (static_cast<size_t>(ty) * width + tx) * 4;
            d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
          }
      }
    return;
  }
  const int32_t bpp = GetD3DFormatBytesPerPixel(format);
  for (int32_t ty = 0; ty < height && y + ty < rowsInTile; ++ty)
    for (int32_t tx = 0; tx < width && (x + tx + 1) * bpp <= tile.LockedPitch; ++tx)
      DecodePixel(tile.Bits.data() + static_cast<size_t>(y + ty) * tile.LockedPitch + (x + tx) * bpp, format,
                  bgra.data() + (static_cast<size_t>(ty) * width + tx) * 4);
}

// Replaces the tile's memory. Both ways of getting it deliver zeros, so tile parts the picture
// does not reach read as transparent black. The old memory goes first and the size is set last, so
// a failed allocation leaves an empty object and throws std::bad_alloc.
void TKEL_TileMemory::Allocate(size_t bytes, bool rowsFilled) {
  bytes_.reset();
  size_ = 0;
  if (bytes == 0) return;
  if (bytes >= kHugeTileBytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // A hint: without huge pages the mapping serves as it is.
    if (rowsFilled) ::madvise(p, bytes, MADV_HUGEPAGE);
    // The deleter carries the length because munmap needs it; a length of 0 marks memory from
    // calloc. A 1024 x 1024 tile of four-byte pixels has exactly 4194304 bytes and so is mapped.
    bytes_ = std::unique_ptr<uint8_t[], TFree>(static_cast<uint8_t*>(p), TFree{bytes});
  } else {
    bytes_ = std::unique_ptr<uint8_t[], TFree>(static_cast<uint8_t*>(std::calloc(bytes, 1)), TFree{0});
    if (!bytes_) throw std::bad_alloc();
  }
  size_ = bytes;
}

void TKEL_TileMemory::TFree::operator()(uint8_t* p) const {
  if (Mapped)
    ::munmap(p, Mapped);
  else
    std::free(p);
}

// Covers the picture with tiles in rows from top to bottom, each row from left to right. Tiles may
// reach beyond the right and lower edge. ReadLevelIntoTiles relies on this order and on all tiles
// of a row sharing Y and Height.
void LayoutTransferObjects(TKEL_TransferObjectArray& tiles, int32_t width, int32_t height, uint32_t format,
                           int32_t maxSide) {
  tiles = {};
  // A side of 8 holds whole DXT blocks. A bound of 0 would also leave both loops below without
  // progress.
  maxSide = std::max(8, maxSide);
  const bool dxt = IsDXTFormat(format);
  for (int32_t y = 0; y < height;) {
    ++tiles.RowCount;
    // The smallest doubling of 8 that covers the rest, held at maxSide; columns go the same way. A
    // width of 1026 with maxSide 256 gives four tiles of 256 and, for the last 2 pixels, one of 8.
    int32_t th = 8;
    while (th < height - y) th *= 2;
    th = std::min(th, maxSide);
    for (int32_t x = 0; x < width;) {
      // Counting in the first row is enough: a tile's width depends on x alone, so every row has
      // the same columns.
      if (tiles.RowCount == 1) ++tiles.ColumnCount;
      int32_t tw = 8;
      while (tw < width - x) tw *= 2;
      tw = std::min(tw, maxSide);
      TKEL_TransferObject tile;
      tile.RowBytes = TileRowBytes(format, tw);
      tile.LockedPitch = tile.RowBytes;
      tile.Index = tiles.Count++;
      tile.X = x;
      tile.Y = y;
      tile.Width = tw;
      tile.Height = th;
      // Huge pages are asked for only when the picture fills the tile's whole width. In a wider
      // tile the row ends are never written, and small pages left untouched take no memory.
      tile.Bits.Allocate(static_cast<size_t>(tile.RowBytes) * (dxt ? th / 4 : th), width - x >= tw);
      tiles.Items.push_back(std::move(tile));
      x += tw;
    }
    y += th;
  }
}

// ---- TKEL_Bitmap ----

void InitUnit_MOX_Bitmap_Class() {
  StartupManager_InitUnit("MOX_Bitmap_Class");
  // One program instance owns the cache folder and its index.
  if (IsFirstApplicationInstance() && !GlobalTextureCache) {
    GlobalTextureCache = new TCachedFileAccessManager("TextureCache", "MOX_CI_");
    GlobalTextureCache->LoadIndex();
  }
}

void FinalizeUnit_MOX_Bitmap_Class() {
  // No bitmap may be preparing any more at this point: they use this pointer without a lock of its
  // own.
  delete GlobalTextureCache;
  GlobalTextureCache = nullptr;
  StartupManager_FinalizeUnit("MOX_Bitmap_Class");
}

TKEL_Bitmap::TKEL_Bitmap() {
  // The codecs are Qt's plugins, found on first use; the start-up window shows the step.
  static std::once_flag codecs;
  // Threads that construct bitmaps at the same time wait here until the first has read the codec
  // list.
  std::call_once(codecs, [] {
    LogImageMessage("MOX_Bitmap_Class: Reading image codecs...");
    QImageReader::supportedImageFormats();
    LogImageMessage("MOX_Bitmap_Class: Reading image codecs OK");
  });
}

// Waits until no thread is registered as a reader before the pixels are freed.
TKEL_Bitmap::~TKEL_Bitmap() {
  // A queued bitmap that is freed must never reach the main thread's duty.
  if (IBitmapMainThreadQueue* queue = gMainThreadQueue.load()) queue->DequeueBitmap(this);
  const uint32_t start = GetMasterTickMS();
  for (;;) {
    {
      // The lock is held for the test only. Readers need it in LeaveImageAccess, so holding it
      // through the sleep would keep them from leaving.
      std::lock_guard<std::recursive_mutex> lock(FLock);
      if (FUsers.empty()) break;
    }
    if (ProgramClosing) break;
    // Takes back one access of the destroying thread itself per round; a thread that entered twice
    // needs two rounds.
    LeaveImageAccess();
    {
      std::lock_guard<std::recursive_mutex> lock(FLock);
      if (FUsers.empty()) break;
    }
    LogImageMessage("Waiting for other threads to leave rawdata of [" + FProperties.ImageFileName + "] (ESC = break)");
    // The wait ends after 10000 ms, on Escape or when the program closes. Tiles and stream are
    // released after that even if readers are still registered, so a reader has to leave in time.
    if (IsKeyDown(Qt::Key_Escape) || GetMasterTickMS() - start >= 10000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  std::lock_guard<std::recursive_mutex> lock(FLock);
  FreeTransferObjects();
  FStream.close();
}

// Takes effect in the next PrepareImage, which then passes over both the prepared state and the
// files on disk.
void TKEL_Bitmap::MarkForReload() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  FReloadMarked = true;
}

// Compares the sources with what the last preparation recorded. A file without a cache entry
// counts as changed, a resource as unchanged. Both callers hold FLock, so the locks are taken in
// the order bitmap, then cache.
bool TKEL_Bitmap::SourcesUnchanged() {
  if (!GlobalTextureCache) return false;
  auto unchanged = [](const std::string& name, const TFileInformation& recorded) {
    if (name.empty() || IsResourceName(name)) return true;
    // The cache stays locked while the entry is in use, as the pointer belongs to the cache.
    GlobalTextureCache->Lock();
    bool same = false;
    if (TCachedFileInfos* entry = GlobalTextureCache->FindEntry(name, false)) {
      entry->Refresh(false);
      same = entry->IsSourceUnchanged() && entry->SameSourceInfo(recorded) &&
             entry->GetKeyFileInformation().nFileSizeHigh == recorded.nFileSizeHigh &&
             entry->GetKeyFileInformation().nFileSizeLow == recorded.nFileSizeLow;
    }
    GlobalTextureCache->Unlock();
    return same;
  };
  return unchanged(FProperties.ImageFileName, FImageSourceInfo) &&
         unchanged(FProperties.AlphaImageFileName, FAlphaSourceInfo);
}

bool TKEL_Bitmap::IsSourceUnchanged() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  return FPrepared && !FReloadMarked && SourcesUnchanged();
}

// Reading clears the flag, so one repeated preparation is reported once.
bool TKEL_Bitmap::TakeRepreparedFlag() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  const bool was = FReprepared;
  FReprepared = false;
  return was;
}

bool TKEL_Bitmap::Refresh() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // Readers hold pointers into the tiles that PrepareImage would free. The refresh is refused and
  // has to be called again later.
  if (!FUsers.empty()) return false;
  PrepareImage(FProperties);
  // True means the preparation was gone through again, not that it succeeded: the flag is set
  // before the files are made.
  return FReprepared;
}

std::string TKEL_Bitmap::GetDescription(bool fileNameOnly) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  std::string text = (fileNameOnly ? FilePart(FProperties.ImageFileName) : FProperties.ImageFileName) + " (" +
                     std::to_string(FInnerWidth) + "x" + std::to_string(FInnerHeight) + ")";
  if (FInnerWidth < FHeader.OriginalWidth || FInnerHeight < FHeader.OriginalHeight)
    text += " (Original: " + std::to_string(FHeader.OriginalWidth) + "x" + std::to_string(FHeader.OriginalHeight) + ")";
  return text;
}

// Loads the picture on first request and takes only FThumbnailLock, so it need not wait for a
// preparation that holds FLock. A failed load returns null and is tried again on the next call.
// The pointer is valid until the next preparation drops the picture.
const QImage* TKEL_Bitmap::GetThumbnail() {
  std::lock_guard<std::mutex> lock(FThumbnailLock);
  if (!FThumbnailPicture && !FThumbnailFileName.empty()) {
    auto picture = std::make_unique<QImage>();
    if (picture->load(QString::fromStdString(FThumbnailFileName), "PNG")) FThumbnailPicture = std::move(picture);
  }
  return FThumbnailPicture.get();
}

// Has three outcomes: nothing changed and the state stays, the files on disk still serve, or
// Prepare makes them anew. A failure shows as FPrepared left false; an exception from Prepare is
// passed on to the caller.
void TKEL_Bitmap::PrepareImage(const TKEL_BitmapProperties& properties) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // Clears the reload mark on each way out, exceptions included. It is declared after the lock and
  // so destroyed before it, while the bitmap is still locked.
  struct TClearMark {
    bool& mark;
    ~TClearMark() { mark = false; }
  } clearMark{FReloadMarked};

  if (FPrepared && !FReloadMarked && SameBitmapProperties(FProperties, properties) && SourcesUnchanged()) {
    FReprepared = false;
    return;
  }
  // Cleared before anything else is touched, so that every early return below leaves the bitmap
  // unprepared.
  FPrepared = false;
  FHeader = {};
  FInnerWidth = FInnerHeight = 0;
  FProperties = properties;
  // The first preparation is not reported as a repeated one. CloseDown ends that state, so a
  // return for a missing source leaves it standing.
  FReprepared = !FFirstPreparation;
  FStream.close();
  {
    std::lock_guard<std::mutex> thumbLock(FThumbnailLock);
    FThumbnailPicture.reset();
  }
  FreeTransferObjects();
  FRawData.clear();
  FRawLoaded = FTilesLoaded = false;

  const std::string& image = FProperties.ImageFileName;
  const std::string& alpha = FProperties.AlphaImageFileName;
  if (!GlobalTextureCache || image.empty() || !SourcePresent(image) || !SourcePresent(alpha)) return;

  auto sourceInfo = [](const std::string& name) {
    TFileInformation info;
    if (name.empty() || IsResourceName(name)) return info;
    GlobalTextureCache->Lock();
    if (TCachedFileInfos* entry = GlobalTextureCache->FindEntry(name, false)) {
      entry->Refresh(false);
      info = entry->GetKeyFileInformation();
    }
    GlobalTextureCache->Unlock();
    return info;
  };
  // Recorded before the pixels are read. A source replaced during the preparation then differs
  // from the record, while a later record would hide the change.
  FImageSourceInfo = sourceInfo(image);
  FAlphaSourceInfo = sourceInfo(alpha);

  const TKEL_BitmapProperties& p = FProperties;
  // Every property that shapes the pixels is part of the name, so different settings get files of
  // their own; a new one has to be added here. Limits 1024 and 768, both border wraps on, the
  // other flags off, kind 1 and format 21 begin with "1024x768-01100121".
  const std::string key = std::to_string(p.MaxWidth) + "x" + std::to_string(p.MaxHeight) + "-" +
                          std::to_string(int(p.ExactSize)) + std::to_string(int(p.BorderWrapColor)) +
                          std::to_string(int(p.BorderWrapAlpha)) + std::to_string(int(p.PremultiplyAlpha)) +
                          std::to_string(int(p.KeyColorEdges)) + std::to_string(int(p.MapKind)) +
                          std::to_string(p.TextureFormat) + MakeCacheFileName(alpha, 50, true) +
                          MakeCacheFileName(image, 50, true) + ".raw";
  FCacheFileName = MakeCacheFileName(GlobalTextureCache->GetCacheLocation() + "MOX_CI_" + key, 250, false);
  // Cuts off the four characters of ".raw", so the cache name has to end in that extension.
  FThumbnailFileName = FCacheFileName.substr(0, FCacheFileName.size() - 4) + "_Thumb.png";

  // A resource has no file time: its cache file is made again in every run.
  const std::string imageFile = IsResourceName(image) ? std::string("\x01") : image;
  // Both files must be newer than both sources. OpenCacheFile stands last because it fills in the
  // header and the inner size, which only an accepted pair may do.
  if (!FReloadMarked && IsFileNewerThanOthers({FCacheFileName, imageFile, alpha}) &&
      IsFileNewerThanOthers({FThumbnailFileName, imageFile, alpha}) && OpenCacheFile()) {
    FThumbnailSize = 128;
    FPrepared = true;
    // Only the header was wanted; EnterImageAccess opens the file again when pixels are needed.
    FStream.close();
    CloseDown();
    return;
  }
  try {
    Prepare(!alpha.empty());
  } catch (...) {
    CloseDown();
    throw;
  }
  CloseDown();
}

// Reads one source and brings it to its prepared size. For the main picture the given size is
// replaced by one worked out from the properties. The alpha image gets the main picture's size, so
// that ProcessPixels can pair pixels by position. A null picture means failure.
QImage TKEL_Bitmap::LoadPicture(const std::string& name, int32_t width, int32_t height, bool border, bool main) {
  QImage source;
  const bool resource = IsResourceName(name);
  bool loaded = false;
  if (resource) {
    QImageReader reader(QStringLiteral(":/") + QString::fromStdString(name));
    loaded = reader.read(&source);
  } else {
    GlobalTextureCache->Lock();
    TCachedFileInfos* entry = GlobalTextureCache->FindEntry(name, false);
    if (entry) entry->Refresh(false);
    const bool exists = entry && entry->SourceExists();
    GlobalTextureCache->Unlock();
    // A missing file ends quietly; only one that is there but cannot be read brings up the
    // message.
    if (!exists) return {};
    QImageReader reader(QString::fromStdString(name));
    reader.setAutoTransform(false);
    loaded = reader.read(&source);
  }
  if (!loaded || source.isNull()) {
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut(
        FilePart(name) + (resource ? " could not be loaded from resource" : " could not be loaded"),
        "Error loading image", 20000, MB_OKCANCEL);
    return {};
  }
  // From here on four bytes a pixel, B, G, R, A, not premultiplied: the pixel loops and the
  // encoders index the bytes in this order.
  source = source.convertToFormat(QImage::Format_ARGB32);
  source.setColorSpace(QColorSpace());
  if (main) {
    FHeader.OriginalWidth = source.width();
    FHeader.OriginalHeight = source.height();
    FHeader.OriginalAspect = static_cast<double>(source.width()) / source.height();
    if (FProperties.ExactSize) {
      width = static_cast<int32_t>(std::min<uint32_t>(FProperties.MaxWidth, kMaxPreparedSide));
      height = static_cast<int32_t>(std::min<uint32_t>(FProperties.MaxHeight, kMaxPreparedSide));
    } else {
      auto ratio = [](uint32_t maximum, int side) {
        return maximum >= static_cast<uint32_t>(side) ? 1.0f : static_cast<float>(maximum) / static_cast<float>(side);
      };
      // The picture is only ever made smaller, with both sides by the same factor. 4000 x 3000
      // under limits of 1024 gives 0.256, thus 1024 x 768 and with the frame 1026 x 770. The 2
      // taken from the largest side leaves room for that frame.
      const float scale =
          std::min({1.0f, ratio(std::min(FProperties.MaxWidth, kMaxPreparedSide - 2), source.width()),
                    ratio(std::min(FProperties.MaxHeight, kMaxPreparedSide - 2), source.height())});
      width = static_cast<int32_t>(std::nearbyint(source.width() * scale)) + 2;
      height = static_cast<int32_t>(std::nearbyint(source.height() * scale)) + 2;
    }
  }
  // A framed picture needs at least one inner pixel each way. A strip of 4000 x 1 shrunk by 0.256
  // rounds to height 0, plus 2 for the frame, and is refused here.
  if (width <= (border ? 2 : 0) || height <= (border ? 2 : 0)) return {};
  LogImageMessage("Resizing / bordering " + FilePart(name));
  if (!border) return Scaled(source, QRect(0, 0, width, height), width, height);
  QImage picture = Scaled(source, QRect(1, 1, width - 2, height - 2), width, height);
  // The one-pixel frame is transparent black.
  for (int x = 0; x < width; ++x) {
    std::memset(picture.scanLine(0) + 4 * x, 0, 4);
    std::memset(picture.scanLine(height - 1) + 4 * x, 0, 4);
  }
  for (int y = 0; y < height; ++y) {
    std::memset(picture.scanLine(y), 0, 4);
    std::memset(picture.scanLine(y) + 4 * (width - 1), 0, 4);
  }
  return picture;
}

// Works in a fixed order: colours times the alpha image, then the alpha channel, then colours
// times their own alpha, then the border, which copies finished pixels. An alpha image must have
// the picture's size.
void TKEL_Bitmap::ProcessPixels(QImage& picture, const QImage* alphaPicture) {
  const TKEL_BitmapProperties& p = FProperties;
  const int w = picture.width(), h = picture.height();
  // The processed area, with x1 and y1 exclusive. It leaves out the one-pixel frame, which an
  // exactly sized picture does not have.
  const int x0 = p.ExactSize ? 0 : 1, y0 = x0, x1 = p.ExactSize ? w : w - 1, y1 = p.ExactSize ? h : h - 1;
  const QImage& source = alphaPicture ? *alphaPicture : picture;
  // Comes before the search for the key colour: pixels that a black part of the alpha image turns
  // black count as key-coloured below.
  if (p.PremultiplyAlpha && alphaPicture) {
    LogImageMessage("Modulating RGB with alpha-image(RGB): " + FilePart(p.AlphaImageFileName));
    for (int y = y0; y < y1; ++y) {
      uint8_t* d = picture.scanLine(y);
      const uint8_t* s = alphaPicture->constScanLine(y);
      // 255 keeps a channel and 0 clears it; 200 times 128 gives 25600 / 255 = 100, rounded down.
      for (int x = x0; x < x1; ++x)
        for (int c = 0; c < 3; ++c) d[4 * x + c] = static_cast<uint8_t>(d[4 * x + c] * s[4 * x + c] / 255);
    }
  }
  LogImageMessage("Calculating alpha-channel: " + FilePart(p.ImageFileName));
  // Only the low seven bits select the kind. Kinds above 9 leave the alpha as it was loaded.
  const uint8_t kind = p.MapKind & 0x7F;
  if (kind <= 9) {
    const bool edges = p.KeyColorEdges && kind >= 1;
    // The picture's key-coloured pixels in the processed area, as kind 1 sees them.
    std::vector<uint8_t> key;
    if (edges) {
      key.assign(static_cast<size_t>(w) * h, 0);
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) key[static_cast<size_t>(y) * w + x] = IsKeyColour(picture.constScanLine(y) + 4 * x);
    }
    for (int y = y0; y < y1; ++y) {
      // scanLine may give the picture a copy of its own pixels, so it is called before
      // constScanLine. Without an alpha image both pointers then name the same row.
      uint8_t* d = picture.scanLine(y);
      const uint8_t* s = source.constScanLine(y);
      for (int x = x0; x < x1; ++x) {
        // The pixel itself and its eight neighbours are looked at, so the transparent area grows
        // by one pixel: a single black pixel clears a field of 3 x 3.
        bool nearKey = false;
        if (edges)
          for (int dy = -1; dy <= 1 && !nearKey; ++dy)
            for (int dx = -1; dx <= 1 && !nearKey; ++dx) {
              const int nx = x + dx, ny = y + dy;
              nearKey = nx >= x0 && nx < x1 && ny >= y0 && ny < y1 && key[static_cast<size_t>(ny) * w + nx];
            }
        d[4 * x + 3] = nearKey ? 0 : KindAlpha(kind, d + 4 * x, s + 4 * x);
      }
    }
  }
  // Without an alpha image the factor is the alpha just calculated, so this has to follow the loop
  // above.
  if (p.PremultiplyAlpha && !alphaPicture) {
    LogImageMessage("Pre modulating RGB with alpha: " + FilePart(p.AlphaImageFileName));
    for (int y = y0; y < y1; ++y) {
      uint8_t* d = picture.scanLine(y);
      for (int x = x0; x < x1; ++x)
        for (int c = 0; c < 3; ++c) d[4 * x + c] = static_cast<uint8_t>(d[4 * x + c] * d[4 * x + 3] / 255);
    }
  }
  if (p.ExactSize || w < 3 || h < 3) return;
  // The border: copies of the opposite inner edge, or transparent black.
  auto px = [&picture](int x, int y) { return picture.scanLine(y) + 4 * x; };
  auto copy = [&](int tx, int ty, int sx, int sy) {
    uint8_t* t = px(tx, ty);
    const uint8_t* s = px(sx, sy);
    if (p.BorderWrapColor && p.BorderWrapAlpha) {
      std::memcpy(t, s, 4);
    } else if (p.BorderWrapColor) {
      std::memcpy(t, s, 3);
      t[3] = 0;
    } else if (p.BorderWrapAlpha) {
      // Only the alpha is copied; the colour stays the black that LoadPicture gave the frame.
      t[3] = s[3];
    } else {
      std::memset(t, 0, 4);
    }
  };
  // Each frame line repeats the inner line of the opposite side, so that smooth sampling of a
  // repeated texture meets matching pixels. At height 770, row 769 takes row 1 and row 0 takes row
  // 768.
  for (int x = 0; x < w; ++x) {
    copy(x, h - 1, x, 1);
    copy(x, 0, x, h - 2);
  }
  for (int y = 1; y < h - 1; ++y) {
    copy(0, y, w - 2, y);
    copy(w - 1, y, 1, y);
  }
}

// Makes both files from the sources. FPrepared becomes true only at the very end, once the
// thumbnail is in place too.
void TKEL_Bitmap::Prepare(bool haveAlpha) {
  const TKEL_BitmapProperties& p = FProperties;
  const std::string cacheFile = FilePart(FCacheFileName);
  LogImageMessage("Preparing image: " + FilePart(p.ImageFileName));
  if (!IsFormatConvertible(p.TextureFormat)) {
    LogImageMessage("Converting to [" + GetD3DFormatName(p.TextureFormat) + "] is not possible: " + cacheFile);
    return;
  }
  QImage picture = LoadPicture(p.ImageFileName, 0, 0, !p.ExactSize, true);
  if (picture.isNull()) return;
  const int32_t w = picture.width(), h = picture.height();
  FInnerWidth = w - 2;
  FInnerHeight = h - 2;
  QImage alphaPicture;
  // An alpha image that cannot be loaded does not stop the preparation: the picture is then
  // processed as if none had been named.
  if (haveAlpha) alphaPicture = LoadPicture(p.AlphaImageFileName, w, h, !p.ExactSize, false);
  ProcessPixels(picture, alphaPicture.isNull() ? nullptr : &alphaPicture);
  alphaPicture = {};

  // ComputeCacheLayout fills the header anew, so the original size that LoadPicture stored there
  // is kept aside and put back.
  const TKEL_BitmapCacheHeader original = FHeader;
  ComputeCacheLayout(FHeader, w, h, p.TextureFormat);
  FHeader.OriginalWidth = original.OriginalWidth;
  FHeader.OriginalHeight = original.OriginalHeight;
  FHeader.OriginalAspect = original.OriginalAspect;
  FHeader.InnerAspect = FInnerHeight > 0 ? static_cast<double>(FInnerWidth) / FInnerHeight : 0;

  const std::string formatName = GetD3DFormatName(p.TextureFormat);
  LogImageMessage("Converting to [" + formatName + "] " + std::to_string(FHeader.TextureWidth) + "x" +
                  std::to_string(FHeader.TextureHeight) + "  " + cacheFile);
  // levels[0] is the picture itself and levels[l + 1] is mip l, so the header's mip indices are
  // one behind this list.
  std::vector<std::vector<uint8_t>> levels(1);
  EncodeLevelFromBGRA(picture, p.TextureFormat, levels[0]);
  LogImageMessage("Creating MipMaps: " + cacheFile);
  QImage levelSource = picture;
  for (int l = 0; l <= FHeader.LastMipLevel; ++l) {
    const int32_t mw = FHeader.MipWidth[l], mh = FHeader.MipHeight[l];
    LogImageMessage("Resizing to MipMap[" + std::to_string(l) + "]: " + std::to_string(mw) + "x" + std::to_string(mh) +
                    "  " + cacheFile);
    levels.emplace_back();
    if (mw <= 0 || mh <= 0) break;
    // Each mip is shrunk from the one before it, not from the full picture, so the work falls from
    // level to level.
    QImage level = levelSource.scaled(mw, mh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EncodeLevelFromBGRA(level, p.TextureFormat, levels.back());
    levelSource = std::move(level);
  }
  levelSource = {};

  // The old thumbnail goes first: a run ended before both files are complete leaves a
  // pair the next run does not accept.
  std::error_code ec;
  std::filesystem::remove(FThumbnailFileName, ec);
  LogImageMessage("Saving image cache-file: " + cacheFile);
  // The exception passes through PrepareImage, which still runs CloseDown and then throws it on.
  if (!WriteBitmapCacheFile(FCacheFileName, FHeader, levels)) throw EWriteError("Imagetexture Cache-file saving failed");
  levels.clear();

  LogImageMessage("Calculating thumbnail: " + FilePart(p.ImageFileName));
  FThumbnailSize = 128;
  TRect rect;
  FitRect(rect, w, h, FThumbnailSize, FThumbnailSize, 0);
  // Only the size of the fitted rectangle is kept. The picture goes to the upper left corner and
  // the rest of the 128 x 128 field stays transparent.
  FThumbnailRect = {0, 0, rect.Right - rect.Left, rect.Bottom - rect.Top};
  QImage thumbnail = NewPicture(FThumbnailSize, FThumbnailSize);
  {
    QPainter painter(&thumbnail);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, FThumbnailRect.Right, FThumbnailRect.Bottom), picture);
  }
  // Written under a side name first, so that a half-written thumbnail never stands under the name
  // PrepareImage looks for.
  const std::string part = FThumbnailFileName + ".part";
  if (thumbnail.save(QString::fromStdString(part), "PNG")) {
    CallBitmapWriteHook("thumbnail written");
    FPrepared = CommitSideFile(part, FThumbnailFileName);
  }
  if (!FPrepared) std::filesystem::remove(part, ec);
}

// Runs after success and failure alike, so either file may be missing and is tested for before its
// entry is touched.
void TKEL_Bitmap::CloseDown() {
  auto refresh = [](const std::string& name) {
    if (name.empty() || IsResourceName(name)) return;
    GlobalTextureCache->Lock();
    if (TCachedFileInfos* entry = GlobalTextureCache->FindEntry(name, false)) entry->Refresh(false);
    GlobalTextureCache->Unlock();
  };
  refresh(FProperties.ImageFileName);
  refresh(FProperties.AlphaImageFileName);
  std::error_code ec;
  if (std::filesystem::exists(FCacheFileName, ec))
    GlobalTextureCache->TouchEntry(FCacheFileName, FCacheFileName, "Cached RGBA-Image");
  if (std::filesystem::exists(FThumbnailFileName, ec))
    GlobalTextureCache->TouchEntry(FThumbnailFileName, FThumbnailFileName, "Cached RGBA-Thumbnail");
  LogImageMessage("");
  FFirstPreparation = false;
}

bool TKEL_Bitmap::OpenCacheFile() {
  FStream.close();
  TKEL_BitmapCacheHeader header;
  if (FCacheFileName.empty() || !OpenBitmapCacheFile(FCacheFileName, FProperties.TextureFormat, header)) return false;
  // Closing a stream does not clear its error bits; those of an earlier failed read would
  // otherwise remain.
  FStream.clear();
  FStream.open(FCacheFileName, std::ios::binary);
  if (!FStream) {
    FStream.close();
    return false;
  }
  // Taken over only when both the header check and the stream have succeeded; a failed opening
  // leaves the former header and sizes.
  FHeader = header;
  FInnerWidth = header.Width - 2;
  FInnerHeight = header.Height - 2;
  return true;
}

// Removes a single entry of the calling thread. The list has one entry per access, so nested
// accesses need as many leaves. The caller holds FLock.
void TKEL_Bitmap::RemoveUser() {
  auto it = std::find(FUsers.begin(), FUsers.end(), std::this_thread::get_id());
  if (it != FUsers.end()) FUsers.erase(it);
}

// Reads a level row by row and deals each row out over the tiles side by side. False means the
// file ended early, with the tiles only partly filled.
bool TKEL_Bitmap::ReadLevelIntoTiles(TKEL_TransferObjectArray& tiles, int32_t width, int32_t height, int64_t position,
                                     int32_t rows, int32_t pitch, int32_t maxSide) {
  const uint32_t format = FProperties.TextureFormat;
  LayoutTransferObjects(tiles, width, height, format, maxSide);
  const bool dxt = IsDXTFormat(format);
  // After a failed read the stream would refuse to seek until its error bits are cleared.
  FStream.clear();
  FStream.seekg(position);
  std::vector<char> row(static_cast<size_t>(pitch));
  int64_t sincePause = 0;
  // Index of the first tile in the current row of tiles. It only moves forward, because the stored
  // rows come from top to bottom.
  size_t band = 0;
  for (int32_t r = 0; r < rows; ++r) {
    if (!FStream.read(row.data(), pitch)) return false;
    const int32_t y = dxt ? 4 * r : r;
    while (band < tiles.Items.size() &&
           !(tiles.Items[band].X == 0 && y >= tiles.Items[band].Y && y < tiles.Items[band].Y + tiles.Items[band].Height))
      ++band;
    if (band == tiles.Items.size()) break;
    const int32_t inBand = dxt ? (y - tiles.Items[band].Y) / 4 : y - tiles.Items[band].Y;
    int32_t done = 0;
    for (size_t t = band; t < tiles.Items.size() && tiles.Items[t].Y == tiles.Items[band].Y && done < pitch; ++t) {
      TKEL_TransferObject& tile = tiles.Items[t];
      // The last tile may be wider than what is left of the row. With a pitch of 4104 bytes four
      // tiles take 1024 each, and a tile with 32-byte rows gets the last 8.
      const int32_t n = std::min({tile.RowBytes, tile.LockedPitch, pitch - done});
      std::memcpy(tile.Bits.data() + static_cast<size_t>(tile.LockedPitch) * inBand, row.data() + done, n);
      done += n;
    }
    sincePause += pitch;
    if (sincePause >= kBytesBetweenPauses) {
      YieldToRenderLoop(10);
      sincePause = 0;
    }
  }
  return true;
}

// A positive maxTileSide asks for tiles, 0 or less for raw pixels. Each success has to be matched
// by a LeaveImageAccess from the same thread; after false the thread is not registered.
bool TKEL_Bitmap::EnterImageAccess(int32_t maxTileSide) {
  bool queue = false;
  const bool entered = EnterImageAccessLocked(maxTileSide, queue);
  // Outside the bitmap's lock: the main thread takes the queue's lock before this one.
  if (queue)
    if (IBitmapMainThreadQueue* q = gMainThreadQueue.load()) q->QueueBitmapForMainThread(this);
  return entered;
}

bool TKEL_Bitmap::EnterImageAccessLocked(int32_t maxTileSide, bool& queue) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  const bool tiles = maxTileSide > 0;
  // Tiles already loaded are shared as they are, even if they were cut for another maxTileSide.
  const bool work = tiles ? !FTilesLoaded || FLevel0Tiles.Items.empty() : !FRawLoaded;
  // The thread is registered before the loading, so each failing way out below has to remove it
  // again.
  FUsers.push_back(std::this_thread::get_id());
  if (!work) {
    // 1 ms is the least time reported, here for data that was already in memory.
    FLoadTimeMs = 1;
    return true;
  }
  try {
    if (!OpenCacheFile()) {
      // The files are gone (evicted, or of another version): the main thread's Refresh
      // must prepare again, not find the picture prepared.
      FPrepared = false;
      queue = true;
      RemoveUser();
      return false;
    }
    const uint32_t t0 = GetMasterTickMS();
    if (tiles) {
      // Raw pixels another thread reads stay; tiles are made again.
      FreeTransferObjects();
      if (!ReadLevelIntoTiles(FLevel0Tiles, FHeader.Width, FHeader.Height, kBitmapCacheDataPosition, FHeader.Rows,
                              FHeader.Pitch, maxTileSide)) {
        FreeTransferObjects();
        RemoveUser();
        return false;
      }
      // Kept for the mips, which GetMipTransferObject cuts to the same limit later.
      FMaxTileSide = maxTileSide;
      FTilesLoaded = true;
    } else {
      std::vector<uint8_t> stored(static_cast<size_t>(FHeader.Rows) * FHeader.Pitch);
      FStream.seekg(kBitmapCacheDataPosition);
      for (size_t done = 0; done < stored.size();) {
        const size_t n = std::min<size_t>(kBytesBetweenPauses, stored.size() - done);
        if (!FStream.read(reinterpret_cast<char*>(stored.data() + done), static_cast<std::streamsize>(n))) {
          RemoveUser();
          return false;
        }
        done += n;
        YieldToRenderLoop(10);
      }
      // The stored rows are in the texture format: raw access decodes them.
      if (!DecodeLevelToBGRA(stored.data(), FHeader.Width, FHeader.Height, FHeader.Pitch, FProperties.TextureFormat,
                             FRawData)) {
        RemoveUser();
        return false;
      }
      FRawLoaded = true;
    }
    FMipTiles.clear();
    // One empty slot per mip, filled on first request; a LastMipLevel of -1 gives none.
    FMipTiles.resize(static_cast<size_t>(FHeader.LastMipLevel + 1));
    FLoadTimeMs = std::max<uint32_t>(1, GetMasterTickMS() - t0);
    return true;
  } catch (const std::exception&) {
    // An allocation that fails for a large tile ends here and is reported as false.
    RemoveUser();
    return false;
  }
}

// The last user to leave frees tiles and raw pixels and closes the file. Until then the stream
// stays open, as mips are read from it on demand.
void TKEL_Bitmap::LeaveImageAccess() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  RemoveUser();
  if (!FUsers.empty()) return;
  FStream.close();
  FRawData.clear();
  FreeTransferObjects();
  FRawLoaded = FTilesLoaded = false;
}

// The last tiles overhang the picture, so a point past its edge can still find one: at width 1026,
// x = 1030 lies in the 8 wide tile that starts at 1024. The pointer holds only as long as the
// caller keeps its access.
const TKEL_TransferObject* TKEL_Bitmap::FindTransferObject(int32_t x, int32_t y) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  for (const TKEL_TransferObject& tile : FLevel0Tiles.Items)
    if (x >= tile.X && x < tile.X + tile.Width && y >= tile.Y && y < tile.Y + tile.Height) return &tile;
  return nullptr;
}

const TKEL_TransferObject* TKEL_Bitmap::GetMipTransferObject(int level, int32_t x, int32_t y) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // An open stream stands for an access in progress; without one there are no mips to hand out.
  if (!FStream.is_open() || level < 0 || level > FHeader.LastMipLevel || level >= static_cast<int>(FMipTiles.size()))
    return nullptr;
  TKEL_TransferObjectArray& tiles = FMipTiles[level];
  // A mip is read on first request and then kept until the tiles are freed. A failed read leaves
  // the slot empty, so the next request tries again.
  if (tiles.Items.empty() && FMaxTileSide > 0 &&
      !ReadLevelIntoTiles(tiles, FHeader.MipWidth[level], FHeader.MipHeight[level], FHeader.MipFilePos[level],
                          FHeader.MipRows[level], FHeader.MipPitch[level], FMaxTileSide))
    tiles = {};
  for (const TKEL_TransferObject& tile : tiles.Items)
    if (x >= tile.X && x < tile.X + tile.Width && y >= tile.Y && y < tile.Y + tile.Height) return &tile;
  return nullptr;
}

// A negative level means the full picture; level 0 is the first mip, as in FMipTiles.
const TKEL_TransferObjectArray* TKEL_Bitmap::GetLevelTiles(int level) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  if (level < 0) return FTilesLoaded ? &FLevel0Tiles : nullptr;
  // Called for its side effect: it loads the level's tiles if they are not there yet.
  if (!GetMipTransferObject(level, 0, 0)) return nullptr;
  return &FMipTiles[level];
}

int32_t TKEL_Bitmap::GetMipWidth(int level) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  if (!FStream.is_open() || level < 0 || level > FHeader.LastMipLevel) return 0;
  return FHeader.MipWidth[level];
}

int32_t TKEL_Bitmap::GetMipHeight(int level) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  if (!FStream.is_open() || level < 0 || level > FHeader.LastMipLevel) return 0;
  return FHeader.MipHeight[level];
}

// Returns the pixel as 0xAARRGGBB, from the raw pixels if loaded, otherwise from a tile. The 0 for
// a missing pixel cannot be told from transparent black.
uint32_t TKEL_Bitmap::GetPixel(int32_t x, int32_t y) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  uint8_t p[4] = {0, 0, 0, 0};
  if (FRawLoaded) {
    if (x < 0 || y < 0 || x >= FHeader.Width || y >= FHeader.Height) return 0;
    std::memcpy(p, FRawData.data() + (static_cast<size_t>(y) * FHeader.Width + x) * 4, 4);
  } else {
    if (!FTilesLoaded) return 0;
    const TKEL_TransferObject* tile = FindTransferObject(x, y);
    if (!tile || tile->Bits.empty()) return 0;
    const uint32_t format = FProperties.TextureFormat;
    const int32_t tx = x - tile->X, ty = y - tile->Y;
    if (IsDXTFormat(format)) {
      const int32_t blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
      uint8_t rgba[64];
      // Only the block that holds the pixel is decoded. In DXT1, tx = 13 and ty = 6 lead to block
      // row 1, 24 bytes in, and there to pixel 2 * 4 + 1 = 9.
      squish::Decompress(rgba, tile->Bits.data() + static_cast<size_t>(ty / 4) * tile->LockedPitch + tx / 4 * blockBytes,
                         SquishFlags(format));
      const uint8_t* s = rgba + 4 * ((ty % 4) * 4 + tx % 4);
      p[0] = s[2], p[1] = s[1], p[2] = s[0], p[3] = s[3];
    } else {
      DecodePixel(tile->Bits.data() + static_cast<size_t>(ty) * tile->LockedPitch + tx * GetD3DFormatBytesPerPixel(format),
                  format, p);
    }
  }
  // Blue goes into the lowest byte: blue 16, green 32, red 64, alpha 255 give 0xFF402010.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void TKEL_Bitmap::FreeTransferObjects() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  FLevel0Tiles = {};
  // The slots are emptied but the list keeps its length, so a level index stays valid and the mip
  // is read again on request.
  for (TKEL_TransferObjectArray& tiles : FMipTiles) tiles = {};
  FTilesLoaded = false;
}
