#pragma once
// The captured frame (RGBA, top-down) in the export's source format at the video size, by
// swscale, top-down, into a buffer kept from frame to frame: YUY2, R8G8B8 (bytes B, G, R),
// A8R8G8B8 (B, G, R, A) or A2R10G10B10 (32-bit words, red in the upper bits).
#include <cstdint>
#include <vector>

struct SwsContext;

class TKEL_ExportFrameConverter {
 public:
  TKEL_ExportFrameConverter() = default;
  ~TKEL_ExportFrameConverter();
  TKEL_ExportFrameConverter(const TKEL_ExportFrameConverter&) = delete;
  TKEL_ExportFrameConverter& operator=(const TKEL_ExportFrameConverter&) = delete;
  // Rows of the output at pitch (its row bytes rounded up to 4). False: an unknown format.
  bool Convert(const uint8_t* rgba, int32_t srcWidth, int32_t srcHeight, uint32_t format, int32_t width,
               int32_t height, std::vector<uint8_t>& out, int32_t& pitch);

 private:
  SwsContext* sws_ = nullptr;
};
