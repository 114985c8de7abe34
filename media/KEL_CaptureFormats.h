#pragma once
// Capture sources on V4L2: a device's capabilities as format ranges, fitting a filter
// configuration's preferred format to them, the request a capture graph opens with, and
// finding a device by its name and index.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "media/KEL_StreamingMEDIA_BaseClasses.h"

struct TKEL_Size {
  int32_t cx = 0;
  int32_t cy = 0;
};

// One capability of a capture pin: the sizes and frame intervals (100 ns) it allows.
struct TKEL_VideoStreamCaps {
  std::string FormatName;  // "YUYV", "MJPG"
  uint32_t FourCC = 0;
  int32_t CropGranularityX = 0, CropGranularityY = 0;
  TKEL_Size MinCroppingSize, MaxCroppingSize;
  int32_t OutputGranularityX = 0, OutputGranularityY = 0;
  TKEL_Size MinOutputSize, MaxOutputSize;
  int64_t MinFrameInterval = 0, MaxFrameInterval = 0;
};

// A list entry of a combo box: its text and the number stored with it.
using TKEL_ListItems = std::vector<std::pair<std::string, int32_t>>;

inline constexpr int32_t kNoChoiceNumber = 99999999;

// The preferred video-out format clamped to the capability. Frametime counts milliseconds
// here and in ApplyConfigToMediaType; the intervals are compared in 100 ns.
void FitStreamConfigToCaps(TKEL_DShowFilterConfiguration& config, const TKEL_VideoStreamCaps& caps);
// Writes the configuration's sizes and frame time into a video type's format block; false
// when the type has no video format or nothing was written.
bool ApplyConfigToMediaType(const TKEL_DShowFilterConfiguration& config, TKEL_MediaType& type);
// The options a capture graph opens the device with ("video_size", "framerate"), from a
// video type's format block.
std::vector<std::pair<std::string, std::string>> CaptureRequestFromMediaType(const TKEL_MediaType& type);
// A video type of the capability at its largest size and shortest frame interval.
TKEL_MediaType MediaTypeOfCaps(const TKEL_VideoStreamCaps& caps);
// What a capture device's source configuration chooses: format, sizes, frame time (ms) and
// input.
struct TKEL_CaptureChoice {
  int32_t FormatIndex = -1;
  int32_t InputIndex = -1;
  int32_t SourceX = 0, SourceY = 0, DestX = 0, DestY = 0, Frametime = 0;
};
TKEL_CaptureChoice CaptureChoiceOf(const TKEL_DShowFilterConfiguration& config);
// The options a live source opens with: the chosen format, fitted, over its capability's
// type (CaptureRequestFromMediaType), and the chosen input as "channel". A format or input
// index beyond the device's (99999999 in older files) chooses none.
std::vector<std::pair<std::string, std::string>> LiveCaptureOptions(const TKEL_CaptureChoice& choice,
                                                                    const std::vector<TKEL_VideoStreamCaps>& caps,
                                                                    int32_t inputCount);
// The same for the V4L2 device at devicePath, asked for its formats and inputs only when
// the choice names one.
std::vector<std::pair<std::string, std::string>> LiveCaptureOptions(const TKEL_CaptureChoice& choice,
                                                                    const std::string& devicePath);
// Entries with number i for each capability: the format and size, then ", I: " and the
// frame-interval range in ms when it is a range. "None" with -1 first when the list is empty.
bool ListPinStreamCaps(const std::vector<TKEL_VideoStreamCaps>& caps, TKEL_ListItems& items);
// The first entry whose number equals the one given, or is 99999999 for a negative one.
int32_t FindItemByObject(int32_t number, const TKEL_ListItems& items);

// The V4L2 capture devices of this machine: device path and card name, in device order.
std::vector<std::pair<std::string, std::string>> ListVideoInputDevices();
// A device's capabilities (empty when it cannot be asked).
std::vector<TKEL_VideoStreamCaps> QueryVideoInputCaps(const std::string& devicePath);
// The device path of a live source named by device name and index (the index picks among
// devices of the same name, or stands alone when no name matches); empty when none.
std::string FindVideoInputDevice(const std::string& name, int32_t index);
