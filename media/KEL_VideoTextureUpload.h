#pragma once
// The upload of a player's chosen frame into its destination texture, on the render thread
// in its current GL context: the three planes go up through a pixel buffer object and a
// shader converts them to RGB while drawing into the texture (the whole texture, or with
// clip to video the video's own rectangle at 1:1 when it is smaller). The renderer's GL
// state (framebuffer, viewport, program, vertex array, texture unit, enables) is restored.
#include <cstdint>

#include "media/KEL_VideoObjects_Manager.h"

class TKEL_VideoTextureUploader final : public IKEL_VideoFrameUploader {
 public:
  TKEL_VideoTextureUploader() = default;
  ~TKEL_VideoTextureUploader() override;  // frees its GL objects (the context must be current)
  TKEL_VideoTextureUploader(const TKEL_VideoTextureUploader&) = delete;
  TKEL_VideoTextureUploader& operator=(const TKEL_VideoTextureUploader&) = delete;

  bool UploadFrame(const TKEL_VideoFrameBuffer& frame, const platform::TGLName& texture, bool clipToVideo) override;
  // Forgets the GL objects of a context that is gone without touching GL; a destination of
  // another device generation does so by itself.
  void Forget();

 private:
  bool Prepare();
  // The conversion at 1:1 (unfiltered fetches) and scaled (filtered samples).
  struct TProgram {
    uint32_t Name = 0;
    int32_t Origin = -1, Size = -1;
  } programs_[2];
  uint32_t vao_ = 0, fbo_ = 0, pbo_ = 0;
  uint32_t planes_[3] = {0, 0, 0};
  int32_t planeWidth_ = 0, planeHeight_ = 0;
  int32_t generation_ = 0;  // the device generation the GL objects belong to
};
