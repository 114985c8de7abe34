#pragma once
// The upload of a player's chosen frame into its destination texture, on the render thread
// in its current GL context. A frame that replaces its rectangle (VideoDestRect) whole at
// the video's size is converted to RGBA on the CPU straight into a mapped pixel buffer and
// copied into the texture as it stands; otherwise the three planes go up through the pixel
// buffer and a shader converts them to RGB while drawing into the rectangle, weighted,
// replacing or adding as the draw asks; point sampled when the rectangle has the video's
// size, else linearly. A software GL shades a 1080p rectangle several times slower than
// the CPU's vector code converts it. The renderer's GL state (framebuffer,
// viewport, program, vertex array, texture unit, enables, blending) is restored.
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

struct SwsContext;

#include "media/KEL_VideoObjects_Manager.h"

class TKEL_VideoTextureUploader final : public IKEL_VideoFrameUploader {
 public:
  TKEL_VideoTextureUploader() = default;
  ~TKEL_VideoTextureUploader() override;  // frees its GL objects (the context must be current)
  TKEL_VideoTextureUploader(const TKEL_VideoTextureUploader&) = delete;
  TKEL_VideoTextureUploader& operator=(const TKEL_VideoTextureUploader&) = delete;

  using IKEL_VideoFrameUploader::UploadFrame;
  bool UploadFrame(const TKEL_VideoFrameBuffer& frame, const TKEL_VideoDestination& destination,
                   const TKEL_VideoDraw& draw) override;
  bool StoreFrame(const TKEL_VideoFrameBuffer& frame, int32_t key, int32_t generation) override;
  bool DrawStored(int32_t key, const TKEL_VideoDestination& destination, const TKEL_VideoDraw& draw) override;
  void FreeStored(int32_t key) override;
  bool StoresFrames() const override { return true; }
  void LockDevice() override {
    if (lock_) lock_();
  }
  void UnlockDevice() override {
    if (unlock_) unlock_();
  }
  // The renderer's device lock, held around every draw (none by default).
  void SetDeviceLock(std::function<void()> lock, std::function<void()> unlock);
  // Forgets the GL objects of a context that is gone without touching GL; a destination of
  // another device generation does so by itself.
  void Forget();

 private:
  bool Prepare();        // the objects for the current context
  bool PrepareShared();  // the programs, the pixel buffer and the planes
  struct TStored {
    uint32_t Name = 0;
    int32_t Width = 0, Height = 0;
  };
  // Draws a frame's planes or a stored picture.
  bool Draw(const TKEL_VideoFrameBuffer* frame, const TStored* stored, const TKEL_VideoDestination& destination,
            const TKEL_VideoDraw& draw);
  // The frame as RGBA into the texture's rectangle at (x, y), through the pixel buffer.
  bool CopyConverted(const TKEL_VideoFrameBuffer& frame, uint32_t texture, int32_t x, int32_t y);
  std::function<void()> lock_, unlock_;
  // The conversion scaled (filtered samples) and at 1:1 (unfiltered fetches), then the
  // same for stored pictures.
  struct TProgram {
    uint32_t Name = 0;
    int32_t Origin = -1, Size = -1, Weight = -1;
  } programs_[4];
  struct TContainers {
    uint32_t Vao = 0, Fbo = 0;
  };
  std::map<void*, TContainers> containers_;  // by EGL context
  uint32_t vao_ = 0, fbo_ = 0, pbo_ = 0;      // vao_, fbo_: the current context's
  uint32_t planes_[3] = {0, 0, 0};
  int32_t planeWidth_ = 0, planeHeight_ = 0;
  std::map<int32_t, TStored> stored_;
  // The CPU conversions by frame size (players of several sizes share the uploader).
  std::map<std::pair<int32_t, int32_t>, SwsContext*> rgba_;
  int32_t generation_ = 0;  // the device generation the GL objects belong to
};
