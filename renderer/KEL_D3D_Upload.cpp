/*
 * Writes picture tiles and zeros into GL texture levels in small steps, each under its own hold of
 * the device lock. UploadBitmapToTexture cuts every tile to the part that lands in the level,
 * decodes it to BGRA and passes it to Step, then has ClearTextureRect zero the uncovered margins
 * and calls itself for the next level. Both report failure as soon as one step fails, leaving the
 * earlier steps in the texture.
 */
#include "renderer/KEL_D3D_Upload.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

#include "renderer/KEL_Bitmap_Class.h"
#include "renderer/KEL_Renderer_Types.h"

namespace {

// One zero block serves every clear: GL takes it for any texture.
const std::vector<uint8_t>& ZeroBlock() {
  // 4096 bytes, as much as the largest step reads.
  static const std::vector<uint8_t> zero(static_cast<size_t>(kUploadCopyStep) * kUploadCopyStep * 4, 0);
  return zero;
}

}  // namespace

TKEL_UploadTarget TKEL_UploadTarget::NextLevel() const {
  TKEL_UploadTarget next = *this;
  next.Width = std::max(1, Width / 2);
  next.Height = std::max(1, Height / 2);
  ++next.Level;
  return next;
}

bool TKEL_TextureUploader::Step(const TKEL_UploadTarget& target, int32_t x, int32_t y, int32_t w, int32_t h,
                                const uint8_t* bgra) {
  if (!FEnvironment.IsReady()) return false;
  FEnvironment.LockDevice();
  const GLenum kind = target.Layer >= 0 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
  glBindTexture(kind, target.Texture.Name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Row length 0 means rows of exactly w texels, the way the callers pack their data.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (target.Layer >= 0)
    glTexSubImage3D(kind, target.Level, x, y, target.Layer, w, h, 1, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
  else
    glTexSubImage2D(kind, target.Level, x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
  glBindTexture(kind, 0);
  const bool ok = glGetError() == GL_NO_ERROR;
  FEnvironment.UnlockDevice();
  if (!ok) return false;
  ++UploadedTiles;
  UploadedBytes += static_cast<int64_t>(w) * h * 4;
  return true;
}

bool TKEL_TextureUploader::ClearTextureRect(const TKEL_UploadTarget& target, TRect rect) {
  // This test comes before the limits are applied: an empty request means the whole level, while
  // one that becomes empty by clamping, such as 70 to 80 in a level 64 wide, clears nothing and
  // succeeds.
  if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) rect = {0, 0, target.Width, target.Height};
  rect.Left = std::clamp(rect.Left, 0, target.Width);
  rect.Right = std::clamp(rect.Right, 0, target.Width);
  rect.Top = std::clamp(rect.Top, 0, target.Height);
  rect.Bottom = std::clamp(rect.Bottom, 0, target.Height);
  if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) return true;
  if (IsDXTFormat(target.Format)) {
    // Rounded down to the block: 6 becomes 4. The far edges stay.
    rect.Left = rect.Left / 4 * 4;
    rect.Top = rect.Top / 4 * 4;
  }
  for (int32_t y = rect.Top; y < rect.Bottom; y += kUploadCopyStep)
    for (int32_t x = rect.Left; x < rect.Right; x += kUploadCopyStep) {
      const int32_t w = std::min(kUploadCopyStep, rect.Right - x), h = std::min(kUploadCopyStep, rect.Bottom - y);
      if (!Step(target, x, y, w, h, ZeroBlock().data())) return false;
    }
  glFlush();
  return true;
}

int TKEL_TextureUploader::UploadBitmapToTexture(const TKEL_UploadTarget& target, TKEL_Bitmap& bitmap,
                                                bool clearOutside, int32_t destX, int32_t destY, int bitmapLevel,
                                                int32_t sourceX, int32_t sourceY, bool allLevels) {
  if (!target.Texture.Name || target.Width <= 0 || target.Height <= 0 || target.Level >= target.Levels ||
      !FEnvironment.IsReady())
    return 0;
  if (bitmapLevel >= 0 && bitmap.Header().LastMipLevel < bitmapLevel) return 0;
  const TKEL_TransferObjectArray* tiles = bitmap.GetLevelTiles(bitmapLevel);
  if (!tiles) return 0;
  const int32_t bitmapW = bitmapLevel < 0 ? bitmap.Header().Width : bitmap.GetMipWidth(bitmapLevel);
  const int32_t bitmapH = bitmapLevel < 0 ? bitmap.Header().Height : bitmap.GetMipHeight(bitmapLevel);
  const uint32_t format = bitmap.Properties().TextureFormat;
  // The picture's part that lands in the level: from the source offset, at most the
  // level's size from the destination on.
  const int32_t left = sourceX + destX, top = sourceY + destY;
  // All in picture coordinates; picture texel x lands at x - sourceX. With sourceX 5, destX 10, a
  // level 64 wide and a picture 100 wide, texels 15 to 68 are copied to 10 to 63.
  const int32_t right = std::min(bitmapW, sourceX + target.Width), bottom = std::min(bitmapH, sourceY + target.Height);
  // Every tile the part touches, not only the first and its neighbours.
  std::vector<uint8_t> bgra;
  bool any = false;
  for (const TKEL_TransferObject& tile : tiles->Items) {
    // A tile outside the part gives x1 <= x0 or y1 <= y0, and nothing of it is copied.
    const int32_t x0 = std::max(left, tile.X), y0 = std::max(top, tile.Y);
    const int32_t x1 = std::min(right, tile.X + tile.Width), y1 = std::min(bottom, tile.Y + tile.Height);
    for (int32_t y = y0; y < y1; y += kUploadCopyStep)
      for (int32_t x = x0; x < x1; x += kUploadCopyStep) {
        const int32_t w = std::min(kUploadCopyStep, x1 - x), h = std::min(kUploadCopyStep, y1 - y);
        DecodeTileRectToBGRA(tile, format, x - tile.X, y - tile.Y, w, h, bgra);
        if (!Step(target, x - sourceX, y - sourceY, w, h, bgra.data())) return 0;
        any = true;
      }
  }
  if (!any) return 0;
  glFlush();
  if (clearOutside) {
    // The bottom strip takes the corner: a 50 x 40 picture in a 64 x 64 level clears {50, 0, 64,
    // 40} and {0, 40, 64, 64}. The strict comparisons matter, as an empty rectangle would make
    // ClearTextureRect zero the whole level.
    const int32_t endX = bitmapW - sourceX, endY = bitmapH - sourceY;
    const bool clearBottom = endY < target.Height && endY >= 0;
    if (endX < target.Width && endX >= 0 &&
        !ClearTextureRect(target, {endX, 0, target.Width, clearBottom ? endY : target.Height}))
      return 0;
    if (clearBottom && !ClearTextureRect(target, {0, endY, target.Width, target.Height})) return 0;
  }
  if (!allLevels || destX != 0 || destY != 0 || target.Level + 1 >= target.Levels) return 1;
  if (FEnvironment.WaitForRenderLoopIdle) FEnvironment.WaitForRenderLoopIdle();
  // From -1 this gives 0, the first mip level. A bitmap whose LastMipLevel is 1 can fill levels 0
  // to 2 of a 4-level texture, and level 3 is then zeroed below.
  const int next = bitmapLevel + 1;
  const int32_t nextX = sourceX / 2, nextY = sourceY / 2;
  if (next <= bitmap.Header().LastMipLevel && bitmap.GetMipWidth(next) > nextX && bitmap.GetMipHeight(next) > nextY)
    return UploadBitmapToTexture(target.NextLevel(), bitmap, clearOutside, 0, 0, next, nextX, nextY, true);
  // Levels the picture has no pixels for (none left, or none from the halved offset on)
  // hold zero, not whatever the allocation left.
  for (TKEL_UploadTarget rest = target.NextLevel(); rest.Level < rest.Levels; rest = rest.NextLevel())
    if (!ClearTextureRect(rest, {})) return 0;
  return 1;
}
