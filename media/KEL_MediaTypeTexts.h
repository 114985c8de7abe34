#pragma once
// The headers inside a media type's format block, and the names of subtypes and media
// types that logs, stream lists and the export show. No state.
#include <cstdint>
#include <string>

#include "media/KEL_StreamingMEDIA_BaseClasses.h"

// The stored layouts of the format blocks, byte for byte.
#pragma pack(push, 1)
struct TKEL_BitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;  // a FOURCC, or 0 for plain RGB
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
struct TKEL_VideoInfoHeader {
  int32_t rcSource[4];
  int32_t rcTarget[4];
  uint32_t dwBitRate;
  uint32_t dwBitErrorRate;
  int64_t AvgTimePerFrame;
  TKEL_BitmapInfoHeader bmiHeader;
};
struct TKEL_VideoInfoHeader2 {
  int32_t rcSource[4];
  int32_t rcTarget[4];
  uint32_t dwBitRate;
  uint32_t dwBitErrorRate;
  int64_t AvgTimePerFrame;
  uint32_t dwInterlaceFlags;
  uint32_t dwCopyProtectFlags;
  uint32_t dwPictAspectRatioX;
  uint32_t dwPictAspectRatioY;
  uint32_t dwControlFlags;
  uint32_t dwReserved2;
  TKEL_BitmapInfoHeader bmiHeader;
};
struct TKEL_Mpeg1VideoInfo {
  TKEL_VideoInfoHeader hdr;
  uint32_t dwStartTimeCode;
  uint32_t cbSequenceHeader;
  uint8_t bSequenceHeader[1];
};
struct TKEL_Mpeg2VideoInfo {
  TKEL_VideoInfoHeader2 hdr;
  uint32_t dwStartTimeCode;
  uint32_t cbSequenceHeader;
  uint32_t dwProfile;
  uint32_t dwLevel;
  uint32_t dwFlags;
  uint32_t dwSequenceHeader[1];
};
struct TKEL_WaveFormatEx {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
};
struct TKEL_WaveFormatExtensible {
  TKEL_WaveFormatEx Format;
  uint16_t wValidBitsPerSample;
  uint32_t dwChannelMask;
  TGUID SubFormat;
};
#pragma pack(pop)
static_assert(sizeof(TKEL_BitmapInfoHeader) == 40 && sizeof(TKEL_VideoInfoHeader) == 88 &&
              sizeof(TKEL_VideoInfoHeader2) == 112 && sizeof(TKEL_Mpeg2VideoInfo) == 136 &&
              sizeof(TKEL_WaveFormatEx) == 18 && sizeof(TKEL_WaveFormatExtensible) == 40);

extern const TGUID FORMAT_VideoInfo2;
extern const TGUID FORMAT_MPEGVideo;
extern const TGUID FORMAT_MPEG2Video;

// Pointers into a media type's format block (not owned: valid while the block is); null
// where the block does not hold that header.
struct TKEL_MediaFormatPointers {
  const TKEL_VideoInfoHeader* VideoInfo = nullptr;  // also for MPEG-1 video
  const TKEL_VideoInfoHeader2* VideoInfo2 = nullptr;  // also for MPEG-2 video
  const TKEL_Mpeg1VideoInfo* Mpeg1VideoInfo = nullptr;
  const TKEL_Mpeg2VideoInfo* Mpeg2VideoInfo = nullptr;
  const TKEL_BitmapInfoHeader* BitmapInfoHeader = nullptr;
  const TKEL_WaveFormatExtensible* WaveFormatExtensible = nullptr;
  const TKEL_WaveFormatEx* WaveFormatEx = nullptr;
};

// True when the block is long enough for one of the headers its format type names.
bool GetVideoInfoFromMediaType(const TKEL_MediaType& mediaType, TKEL_MediaFormatPointers& pointers);
// The subtype's name ("YUY2", "MPEGLAYER3", the four characters of an unlisted FOURCC,
// "UnKnown {...}" for any other GUID); shortName picks the short one where there are two.
void GetMediaSubtypeName(const TGUID& subtype, bool shortName, std::string& name);
// "Major Type: Video - Sub Type: YUY2, Format: VideoInfo YUY2 320x240, 16 bits", or the
// short "YUY2 VI: 320x240, 16 bits".
void GetMediaTypeDescription(const TKEL_MediaType& mediaType, bool shortName, std::string& text);
