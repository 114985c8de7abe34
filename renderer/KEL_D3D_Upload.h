#pragma once
// Copies a prepared picture's tiles into a texture and clears what the picture does not
// cover, in steps of 32 x 32 texels, each step one glTexSubImage2D under the device lock,
// so that the render thread never waits for more than one step. The caller's thread has
// the device's context current.
#include <atomic>
#include <cstdint>
#include <functional>

#include "foundation/Datei_SectionItem.h"
#include "platform/RenderDevice.h"

class TKEL_Bitmap;

inline constexpr int32_t kUploadCopyStep = 32;

// A texture level to fill: its GL name, the level's size and the format it stands for
// (DXT textures are cleared in whole blocks), the level and how many the texture has, and
// the layer when the texture is a 2D array (-1: a 2D texture).
struct TKEL_UploadTarget {
  platform::TGLName Texture;
  int32_t Width = 0, Height = 0;
  uint32_t Format = 0;
  int32_t Level = 0;
  int32_t Levels = 1;
  int32_t Layer = -1;
  // The next level: half the size, at least 1.
  TKEL_UploadTarget NextLevel() const;
};

class TKEL_TextureUploader {
 public:
  struct TEnvironment {
    std::function<bool()> IsReady;  // checked before every step: false stops the copy
    std::function<void()> LockDevice;
    std::function<void()> UnlockDevice;
    // Between the levels of an upload: the render loop's gap between frames (may be empty).
    std::function<void()> WaitForRenderLoopIdle;
  };
  explicit TKEL_TextureUploader(TEnvironment environment) : FEnvironment(std::move(environment)) {}

  // Zeroes the rectangle (the whole level when it is empty), limited to the level; DXT
  // rectangles begin on a block. False when the renderer stopped being ready.
  bool ClearTextureRect(const TKEL_UploadTarget& target, TRect rect);
  // Copies the bitmap's level (-1 the picture, 0 its first mip level) from (sourceX,
  // sourceY) into the texture at (destX, destY), every bitmap tile the level covers;
  // with clearOutside the texels right of and below the picture become zero. With
  // allLevels the texture's further levels follow from the bitmap's mip levels (source
  // offsets halved); a level the bitmap has no pixels for is zeroed. Non-zero on success;
  // the bitmap is in tile access.
  int UploadBitmapToTexture(const TKEL_UploadTarget& target, TKEL_Bitmap& bitmap, bool clearOutside, int32_t destX,
                            int32_t destY, int bitmapLevel, int32_t sourceX, int32_t sourceY, bool allLevels = false);

  std::atomic<int64_t> UploadedTiles{0};
  std::atomic<int64_t> UploadedBytes{0};

 private:
  bool Step(const TKEL_UploadTarget& target, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* bgra);

  TEnvironment FEnvironment;
};
