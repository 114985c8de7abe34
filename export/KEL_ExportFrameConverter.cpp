/*
 * Scales one RGBA frame to the asked size and pixel layout with a swscale context that the object
 * keeps from call to call and frees in its destructor. out and pitch count only after a true
 * return, since a failed scaling has already changed them.
 */
#include "export/KEL_ExportFrameConverter.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include "renderer/KEL_Renderer_Types.h"

TKEL_ExportFrameConverter::~TKEL_ExportFrameConverter() { sws_freeContext(sws_); }

bool TKEL_ExportFrameConverter::Convert(const uint8_t* rgba, int32_t srcWidth, int32_t srcHeight, uint32_t format,
                                        int32_t width, int32_t height, std::vector<uint8_t>& out, int32_t& pitch) {
  AVPixelFormat dst;
  int32_t bytes;
  switch (format) {
    case D3DFMT_YUY2: dst = AV_PIX_FMT_YUYV422, bytes = 2; break;
    case 20: dst = AV_PIX_FMT_BGR24, bytes = 3; break;
    case 21: dst = AV_PIX_FMT_BGRA, bytes = 4; break;
    case 35: dst = AV_PIX_FMT_X2RGB10LE, bytes = 4; break;
    default: return false;
  }
  if (!rgba || srcWidth <= 0 || srcHeight <= 0 || width <= 0 || height <= 0) return false;
  // Hands back the same context while sizes and formats stay equal, and otherwise frees it and
  // makes another, so the result must replace sws_.
  sws_ = sws_getCachedContext(sws_, srcWidth, srcHeight, AV_PIX_FMT_RGBA, width, height, dst, SWS_BILINEAR, nullptr,
                              nullptr, nullptr);
  if (!sws_) return false;
  // Five pixels of 3 bytes fill 15 bytes and take a pitch of 16.
  pitch = (width * bytes + 3) & ~3;
  out.resize(size_t(pitch) * height);
  const uint8_t* src[4] = {rgba, nullptr, nullptr, nullptr};
  const int srcStride[4] = {srcWidth * 4, 0, 0, 0};
  uint8_t* dstData[4] = {out.data(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {pitch, 0, 0, 0};
  return sws_scale(sws_, src, srcStride, 0, srcHeight, dstData, dstStride) == height;
}
