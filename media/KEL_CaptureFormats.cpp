/*
 * Turns a chosen video capture format into option pairs for opening a V4L2 device, and lists the
 * devices and formats to choose from. A chosen caps entry becomes a DirectShow-style media type,
 * the configuration fitted to that entry is written over it, and the options are read back from
 * its format block. Format choices travel as indexes into the list QueryVideoInputCaps builds, so
 * its order has to match between listing and opening. Frame times are whole milliseconds in the
 * configuration and 100 ns units in caps and media types.
 */
#include "media/KEL_CaptureFormats.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "media/KEL_DeviceEnumeration.h"
#include "media/KEL_MediaTypeTexts.h"

namespace {

// Both video info layouts begin with the rectangles and the frame time at these places.
constexpr size_t kSourceRect = 0, kTargetRect = 16, kAvgTimePerFrame = 40;

// Where the bitmap header of a video format block starts; 0 when the block has none.
size_t BitmapHeaderAt(const TKEL_MediaType& type) {
  // The result is an offset, not a pointer, so it can be used with Put and Get on the same block.
  // Zero can mean "none" because the rectangles and the frame time come before the header.
  TKEL_MediaFormatPointers p;
  if (!GetVideoInfoFromMediaType(type, p) || !p.BitmapInfoHeader) return 0;
  return size_t(reinterpret_cast<const uint8_t*>(p.BitmapInfoHeader) - type.Format.data());
}

// Copying bytes avoids alignment trouble at arbitrary offsets. Neither Put nor Get checks bounds:
// at + sizeof(T) must lie within the block.
template <typename T>
void Put(std::vector<uint8_t>& block, size_t at, T value) {
  std::memcpy(&block[at], &value, sizeof(T));
}
template <typename T>
T Get(const std::vector<uint8_t>& block, size_t at) {
  T value;
  std::memcpy(&value, &block[at], sizeof(T));
  return value;
}

void PutRect(std::vector<uint8_t>& block, size_t at, int32_t right, int32_t bottom) {
  Put<int32_t>(block, at, 0);
  Put<int32_t>(block, at + 4, 0);
  Put<int32_t>(block, at + 8, right);
  Put<int32_t>(block, at + 12, bottom);
}

// A granularity of zero or less means no stepping and also avoids a division by zero. With 16, 650
// becomes 640.
int32_t RoundDown(int32_t value, int32_t granularity) {
  return granularity > 0 ? granularity * (value / granularity) : value;
}

// Steps 2 and 4: a size outside the range becomes its maximum, then at least its minimum.
int32_t Clamp(int32_t value, int32_t minimum, int32_t maximum) {
  // Zero or less counts as "not set" and takes the maximum. As callers round first, a request of
  // 10 with granularity 16 arrives here as 0 and ends at the maximum, not the minimum.
  if (value <= 0 || value > maximum) value = maximum;
  if (value < minimum) value = minimum;
  return value;
}

// A signal can interrupt the call, so it is repeated then. Other errors come back as a negative
// result, which the enumeration loops below take as the end of a list.
int Ioctl(int fd, unsigned long request, void* arg) {
  int r;
  do r = ioctl(fd, request, arg);
  while (r < 0 && errno == EINTR);
  return r;
}

// The lowest byte is the first character, so 0x47504A4D gives "MJPG". Padding spaces at the end
// are dropped.
std::string FourCCText(uint32_t fourCC) {
  std::string text;
  for (int i = 0; i < 4; ++i) text += char((fourCC >> (8 * i)) & 0xFF);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

// Rounding comes before clamping, for the source and target sizes alike. All values are worked out
// in locals before the first setter runs, so the setters cannot influence one another's input.
void FitStreamConfigToCaps(TKEL_DShowFilterConfiguration& c, const TKEL_VideoStreamCaps& caps) {
  int32_t sx = RoundDown(c.MediaFormatPreferredVideoOut_SourceX, caps.CropGranularityX);
  int32_t sy = RoundDown(c.MediaFormatPreferredVideoOut_SourceY, caps.CropGranularityY);
  sx = Clamp(sx, caps.MinCroppingSize.cx, caps.MaxCroppingSize.cx);
  sy = Clamp(sy, caps.MinCroppingSize.cy, caps.MaxCroppingSize.cy);
  int32_t dx = RoundDown(c.MediaFormatPreferredVideoOut_DestX, caps.OutputGranularityX);
  int32_t dy = RoundDown(c.MediaFormatPreferredVideoOut_DestY, caps.OutputGranularityY);
  dx = Clamp(dx, caps.MinOutputSize.cx, caps.MaxOutputSize.cx);
  dy = Clamp(dy, caps.MinOutputSize.cy, caps.MaxOutputSize.cy);
  // The frame time in ms against the intervals in 100 ns.
  int64_t frameTime = int64_t(c.MediaFormatPreferredVideoOut_Frametime) * 10000;
  // When the device reported no intervals both limits are 0, so the frame time becomes 0, which
  // ApplyConfigToMediaType treats as not set.
  if (frameTime < caps.MinFrameInterval) frameTime = caps.MinFrameInterval;
  if (frameTime > caps.MaxFrameInterval) frameTime = caps.MaxFrameInterval;
  c.BeginUpdate();
  c.SetMediaFormatSourceX(sx);
  c.SetMediaFormatSourceY(sy);
  c.SetMediaFormatDestX(dx);
  c.SetMediaFormatDestY(dy);
  c.SetMediaFormatFrametime(int32_t(frameTime / 10000));
  c.EndUpdate();
}

// The source size, target size and frame time are independent groups: one that is not positive
// leaves its fields in the block as they were. The result is true when at least one group was
// written, and false without a bitmap header.
bool ApplyConfigToMediaType(const TKEL_DShowFilterConfiguration& c, TKEL_MediaType& type) {
  const size_t header = BitmapHeaderAt(type);
  if (header == 0) return false;
  bool written = false;
  if (c.MediaFormatPreferredVideoOut_SourceX > 0 && c.MediaFormatPreferredVideoOut_SourceY > 0) {
    PutRect(type.Format, kSourceRect, c.MediaFormatPreferredVideoOut_SourceX, c.MediaFormatPreferredVideoOut_SourceY);
    written = true;
  }
  const int32_t dx = c.MediaFormatPreferredVideoOut_DestX, dy = c.MediaFormatPreferredVideoOut_DestY;
  if (dx > 0 && dy > 0) {
    PutRect(type.Format, kTargetRect, dx, dy);
    Put<int32_t>(type.Format, header + 4, dx);
    Put<int32_t>(type.Format, header + 8, dy);
    const uint16_t bits = Get<uint16_t>(type.Format, header + 14);
    // The image size counts at least 8 bits per pixel, since the type may carry a bit count of 0,
    // as those from MediaTypeOfCaps do. 640x480 gives 614400 bytes at 16 bits and 307200 at 0.
    Put<uint32_t>(type.Format, header + 20, uint32_t(dx) * uint32_t(dy) * std::max<uint16_t>(bits, 8) / 8);
    written = true;
  }
  // The frame time (ms) goes into the frame-duration field, in 100 ns.
  if (c.MediaFormatPreferredVideoOut_Frametime > 0) {
    Put<int64_t>(type.Format, kAvgTimePerFrame, int64_t(c.MediaFormatPreferredVideoOut_Frametime) * 10000);
    written = true;
  }
  return written;
}

// Reads the bitmap header and the frame time but not the rectangles, so a source size alone does
// not change the request. Values that are not positive add no option, leaving that setting to the
// device.
std::vector<std::pair<std::string, std::string>> CaptureRequestFromMediaType(const TKEL_MediaType& type) {
  std::vector<std::pair<std::string, std::string>> options;
  const size_t header = BitmapHeaderAt(type);
  if (header == 0) return options;
  const int32_t width = Get<int32_t>(type.Format, header + 4);
  // A bitmap height may be negative to mark top-down rows; the request needs the plain size.
  const int32_t height = std::abs(Get<int32_t>(type.Format, header + 8));
  if (width > 0 && height > 0) options.emplace_back("video_size", std::to_string(width) + "x" + std::to_string(height));
  const int64_t frame = Get<int64_t>(type.Format, kAvgTimePerFrame);
  // The rate is passed as a fraction, units per second over units per frame, so nothing is
  // rounded: 400000 gives 10000000/400000, or 25 frames a second.
  if (frame > 0) options.emplace_back("framerate", "10000000/" + std::to_string(frame));
  const uint32_t fourCC = Get<uint32_t>(type.Format, header + 16);
  if (fourCC == 0x47504A4D) options.emplace_back("input_format", "mjpeg");  // "MJPG"
  return options;
}

// Starts from the largest size and the shortest frame time of the entry; these remain where no
// configuration value replaces them. The bit count stays 0.
TKEL_MediaType MediaTypeOfCaps(const TKEL_VideoStreamCaps& caps) {
  constexpr size_t kBitmapHeader = 48, kVideoInfoSize = 88;
  TKEL_MediaType type;
  type.Majortype = MEDIATYPE_Video;
  type.Subtype = FourCCSubtype(caps.FourCC);
  type.Formattype = FORMAT_VideoInfo;
  type.Format.assign(kVideoInfoSize, 0);
  Put<int64_t>(type.Format, kAvgTimePerFrame, caps.MinFrameInterval);
  Put<uint32_t>(type.Format, kBitmapHeader, 40);
  Put<int32_t>(type.Format, kBitmapHeader + 4, caps.MaxOutputSize.cx);
  Put<int32_t>(type.Format, kBitmapHeader + 8, caps.MaxOutputSize.cy);
  Put<uint16_t>(type.Format, kBitmapHeader + 12, 1);
  Put<uint32_t>(type.Format, kBitmapHeader + 16, caps.FourCC);
  return type;
}

TKEL_CaptureChoice CaptureChoiceOf(const TKEL_DShowFilterConfiguration& c) {
  // The values are positional, so their order has to follow the fields of TKEL_CaptureChoice.
  return {c.MediaFormatIndex_PreferredVideoOut,     c.PinIndex_PreferredVideoIn,
          c.MediaFormatPreferredVideoOut_SourceX,   c.MediaFormatPreferredVideoOut_SourceY,
          c.MediaFormatPreferredVideoOut_DestX,     c.MediaFormatPreferredVideoOut_DestY,
          c.MediaFormatPreferredVideoOut_Frametime};
}

std::vector<std::pair<std::string, std::string>> LiveCaptureOptions(const TKEL_CaptureChoice& choice,
                                                                    const std::vector<TKEL_VideoStreamCaps>& caps,
                                                                    int32_t inputCount) {
  std::vector<std::pair<std::string, std::string>> options;
  // An index outside the list, such as -1 for no choice, adds no format options; the input channel
  // below is still handled.
  if (choice.FormatIndex >= 0 && choice.FormatIndex < int32_t(caps.size())) {
    const TKEL_VideoStreamCaps& cap = caps[size_t(choice.FormatIndex)];
    // The fitting works on a temporary configuration, so the caller's choice stays unchanged. For
    // a fixed 640x480 entry, a target of 700x500 is clamped to 640x480 and requested as that.
    TKEL_DShowFilterConfiguration fitted(nullptr);
    fitted.MediaFormatPreferredVideoOut_SourceX = choice.SourceX;
    fitted.MediaFormatPreferredVideoOut_SourceY = choice.SourceY;
    fitted.MediaFormatPreferredVideoOut_DestX = choice.DestX;
    fitted.MediaFormatPreferredVideoOut_DestY = choice.DestY;
    fitted.MediaFormatPreferredVideoOut_Frametime = choice.Frametime;
    FitStreamConfigToCaps(fitted, cap);
    TKEL_MediaType type = MediaTypeOfCaps(cap);
    ApplyConfigToMediaType(fitted, type);
    options = CaptureRequestFromMediaType(type);
  }
  if (choice.InputIndex >= 0 && choice.InputIndex < inputCount)
    options.emplace_back("channel", std::to_string(choice.InputIndex));
  return options;
}

std::vector<std::pair<std::string, std::string>> LiveCaptureOptions(const TKEL_CaptureChoice& choice,
                                                                    const std::string& devicePath) {
  // The device is queried only for what was chosen; a negative index passes an empty list or a
  // count of 0, which the overload above skips.
  return LiveCaptureOptions(choice, choice.FormatIndex >= 0 ? QueryVideoInputCaps(devicePath) : std::vector<TKEL_VideoStreamCaps>{},
                            choice.InputIndex >= 0 ? int32_t(ListVideoInputs(devicePath).size()) : 0);
}

bool ListPinStreamCaps(const std::vector<TKEL_VideoStreamCaps>& caps, TKEL_ListItems& items) {
  // The "None" entry is added only to an empty list, so items already there are kept. Each
  // format's number is its index in caps, the value LiveCaptureOptions checks FormatIndex against.
  if (items.empty()) items.emplace_back("None", -1);
  for (size_t i = 0; i < caps.size(); ++i) {
    const TKEL_VideoStreamCaps& c = caps[i];
    std::string text = c.FormatName + " " + std::to_string(c.MaxOutputSize.cx) + "x" + std::to_string(c.MaxOutputSize.cy);
    if (c.MinFrameInterval != c.MaxFrameInterval)
      text += ", I: " + std::to_string(c.MinFrameInterval / 10000) + ".." + std::to_string(c.MaxFrameInterval / 10000) + "ms";
    items.emplace_back(text, int32_t(i));
  }
  // Tells whether there were formats, not whether items has entries, as "None" may be the only
  // one.
  return !caps.empty();
}

// Returns the position in the list, not the item's number, or -1 without a match. A negative
// number also matches an item carrying kNoChoiceNumber; the first match wins.
int32_t FindItemByObject(int32_t number, const TKEL_ListItems& items) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].second == number || (number < 0 && items[i].second == kNoChoiceNumber)) return int32_t(i);
  return -1;
}

std::vector<std::pair<std::string, std::string>> ListVideoInputDevices() {
  std::vector<std::pair<std::string, std::string>> devices;
  std::error_code ec;
  std::vector<std::string> paths;
  // With the error code, an unreadable directory gives an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("video", 0) == 0) paths.push_back(entry.path().string());
  }
  // Shorter paths first puts /dev/video2 before /dev/video10, which plain text order would
  // reverse.
  std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  for (const std::string& path : paths) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // Nodes that cannot be opened are left out, so positions in the result need not match the
    // numbers in the paths.
    if (fd < 0) continue;
    v4l2_capability cap{};
    if (Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
      // The general capabilities cover the whole physical device, while device_caps describes this
      // node alone. Using it where present keeps out a camera's extra nodes that capture no video.
      const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
      if (caps & V4L2_CAP_VIDEO_CAPTURE) devices.emplace_back(path, reinterpret_cast<const char*>(cap.card));
    }
    ::close(fd);
  }
  return devices;
}

std::vector<TKEL_VideoStreamCaps> QueryVideoInputCaps(const std::string& devicePath) {
  std::vector<TKEL_VideoStreamCaps> list;
  const int fd = ::open(devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return list;
  v4l2_fmtdesc format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  // The driver fills the structure for each index until the call fails. A format for which it
  // lists no frame sizes adds no entry.
  for (format.index = 0; Ioctl(fd, VIDIOC_ENUM_FMT, &format) == 0; ++format.index) {
    v4l2_frmsizeenum size{};
    size.pixel_format = format.pixelformat;
    for (size.index = 0; Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
      TKEL_VideoStreamCaps c;
      c.FourCC = format.pixelformat;
      c.FormatName = FourCCText(format.pixelformat);
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        c.MinOutputSize = c.MaxOutputSize = {int32_t(size.discrete.width), int32_t(size.discrete.height)};
      } else {
        c.MinOutputSize = {int32_t(size.stepwise.min_width), int32_t(size.stepwise.min_height)};
        c.MaxOutputSize = {int32_t(size.stepwise.max_width), int32_t(size.stepwise.max_height)};
        c.OutputGranularityX = int32_t(size.stepwise.step_width);
        c.OutputGranularityY = int32_t(size.stepwise.step_height);
      }
      // Cropping gets the same limits as the output, so source and target sizes are fitted to one
      // range.
      c.MinCroppingSize = c.MinOutputSize;
      c.MaxCroppingSize = c.MaxOutputSize;
      v4l2_frmivalenum interval{};
      interval.pixel_format = format.pixelformat;
      // Intervals are asked for at the largest size; for a stepped range, they stand for the
      // smaller sizes too.
      interval.width = uint32_t(c.MaxOutputSize.cx);
      interval.height = uint32_t(c.MaxOutputSize.cy);
      // Starts at the highest value so that the first interval replaces it; if none arrives, both
      // limits are set to 0 below.
      c.MinFrameInterval = INT64_MAX;
      for (interval.index = 0; Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index) {
        const v4l2_fract& lo = interval.type == V4L2_FRMIVAL_TYPE_DISCRETE ? interval.discrete : interval.stepwise.min;
        const v4l2_fract& hi = interval.type == V4L2_FRMIVAL_TYPE_DISCRETE ? interval.discrete : interval.stepwise.max;
        // Seconds as a fraction become 100 ns units: 1/30 gives 333333. A zero denominator is
        // skipped to avoid dividing by it.
        if (lo.denominator > 0) c.MinFrameInterval = std::min(c.MinFrameInterval, int64_t(lo.numerator) * 10000000 / lo.denominator);
        if (hi.denominator > 0) c.MaxFrameInterval = std::max(c.MaxFrameInterval, int64_t(hi.numerator) * 10000000 / hi.denominator);
        // A stepped or continuous answer describes the whole range at once, so there is nothing
        // further to enumerate; the same holds for the sizes below.
        if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
      }
      if (c.MinFrameInterval == INT64_MAX) c.MinFrameInterval = c.MaxFrameInterval = 0;
      list.push_back(c);
      if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
    }
  }
  ::close(fd);
  return list;
}

// With a matching name, index counts only among devices of that name, and a negative one means the
// first. If two cameras share the name, index 1 gives the second and index 2 gives an empty path.
std::string FindVideoInputDevice(const std::string& name, int32_t index) {
  const auto devices = ListVideoInputDevices();
  int32_t seen = 0;
  bool anyNamed = false;
  for (const auto& [path, card] : devices)
    if (!name.empty() && card == name) {
      anyNamed = true;
      if (seen++ == std::max(0, index)) return path;
    }
  // The index applies to the whole device list only when no device bears the name, so a known name
  // never leads to a differently named device.
  if (!anyNamed && index >= 0 && index < int32_t(devices.size())) return devices[size_t(index)].first;
  return {};
}
