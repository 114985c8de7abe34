/*
 * Offers V4L2 capture devices and FFmpeg video filters as entries under three categories, and
 * turns a stored filter configuration into positions in those lists. An enumerator takes one
 * snapshot of the devices when it is built; SelectCategory derives the entry list from it, and
 * device indexes count within that selection. The calls build on each other: FindCategoryForConfig
 * with select, then FindDeviceIndex, which writes FilterIndex back, then the pin and format lists,
 * which read their indexes from the configuration. Before a category is selected the enumerator
 * has no entries.
 */
#include "media/KEL_DeviceEnumeration.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
}
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

#include "foundation/Globale_Routines.h"
#include "media/KEL_MediaComponents.h"
#include "media/KEL_MediaDecodeGraph.h"

const TGUID CLSID_VideoInputDeviceCategory = GUIDFromText("{860BB310-5D01-11D0-BD3B-00A0C911CE86}");
const TGUID AM_KSCATEGORY_CROSSBAR = GUIDFromText("{A799A801-A46D-11D0-A18C-00A02401DCD4}");
const TGUID CLSID_LegacyAmFilterCategory = GUIDFromText("{083863F1-70DE-11D0-BD40-00A0C911CE86}");
const TGUID MEDIATYPE_AnalogVideo = GUIDFromText("{0482DDE1-7817-11CF-8A03-00AA006ECB65}");

namespace {

// Guards gTestDevices. The test function runs while this lock is held, so it must not call
// EnumerateCaptureDevices or SetCaptureDevicesForTests itself.
std::mutex gDevicesLock;
std::function<std::vector<TKEL_CaptureDevice>()> gTestDevices;

struct TCategory {
  const TGUID* CLSID;
  const char* Name;
};
// The position in this table is the category index, so the order must agree with the constants
// below it and with any CategoryIndex a configuration holds.
const TCategory kCategories[] = {{&CLSID_VideoInputDeviceCategory, "Video input devices"},
                                 {&AM_KSCATEGORY_CROSSBAR, "Video inputs (crossbar)"},
                                 {&CLSID_LegacyAmFilterCategory, "Video filters"}};
constexpr int32_t kCaptureCategory = 0, kCrossbarCategory = 1, kLegacyCategory = 2;

// The video filters the graph takes as its additional stage: deinterlacers and converters.
const char* const kAdditionalVideoFilters[] = {"bwdif", "estdif", "kerndeint", "w3fdif", "yadif", "format",
                                               "hflip", "scale",  "transpose", "vflip"};

// Repeats a request that a signal interrupted (EINTR); any other failure goes back to the caller
// with errno intact.
int DeviceIoctl(int fd, unsigned long request, void* arg) {
  int r;
  do r = ::ioctl(fd, request, arg);
  while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

std::vector<std::string> ListVideoInputs(const std::string& path) {
  std::vector<std::string> inputs;
  // Close-on-exec keeps the descriptor out of child processes. A device that cannot be opened
  // gives an empty list, the same as one without inputs.
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return inputs;
  v4l2_input input{};
  // The driver fills in the input at input.index and refuses the first index past the last one,
  // which ends the loop: with two inputs, 0 and 1 succeed and 2 fails.
  for (input.index = 0; DeviceIoctl(fd, VIDIOC_ENUMINPUT, &input) == 0; ++input.index)
    inputs.emplace_back(reinterpret_cast<const char*>(input.name));
  ::close(fd);
  return inputs;
}

namespace {

// Keeps FFmpeg's own iteration order. The "filter:" prefix stays on the names because they double
// as component names; SelectCategory cuts it off for display.
std::vector<std::string> AllowedVideoFilters() {
  std::vector<std::string> names;
  void* state = nullptr;
  while (const AVFilter* f = av_filter_iterate(&state))
    if (IsAllowedVideoFilter(std::string("filter:") + f->name)) names.push_back(std::string("filter:") + f->name);
  return names;
}

}  // namespace

std::vector<TKEL_CaptureDevice> EnumerateCaptureDevices() {
  {
    // The inner block releases the lock before the real devices are opened and queried, which can
    // take a while.
    std::lock_guard guard(gDevicesLock);
    if (gTestDevices) return gTestDevices();
  }
  std::vector<TKEL_CaptureDevice> devices;
  for (const auto& [path, card] : ListVideoInputDevices())
    devices.push_back({path, card, ListVideoInputs(path), QueryVideoInputCaps(path)});
  return devices;
}

// Affects later enumerations only; an enumerator that already exists keeps its snapshot.
void SetCaptureDevicesForTests(std::function<std::vector<TKEL_CaptureDevice>()> devices) {
  std::lock_guard guard(gDevicesLock);
  gTestDevices = std::move(devices);
}

// devices_ must stay unchanged from here on, because the entries in filters_ hold pointers to its
// elements.
TKEL_SystemDeviceEnumerator::TKEL_SystemDeviceEnumerator() : devices_(EnumerateCaptureDevices()) {}

int32_t TKEL_SystemDeviceEnumerator::CountCategories() { return int32_t(std::size(kCategories)); }

std::string TKEL_SystemDeviceEnumerator::CategoryName(int32_t index) {
  return index >= 0 && index < CountCategories() ? kCategories[index].Name : std::string();
}

TGUID TKEL_SystemDeviceEnumerator::CategoryCLSID(int32_t index) {
  return index >= 0 && index < CountCategories() ? *kCategories[index].CLSID : TGUID{};
}

int32_t TKEL_SystemDeviceEnumerator::IndexOfCategory(const TGUID& clsid) {
  for (int32_t i = 0; i < CountCategories(); ++i)
    if (*kCategories[i].CLSID == clsid) return i;
  return -1;
}

// Rebuilds the entries from scratch, so a device index obtained under the previous selection no
// longer applies.
void TKEL_SystemDeviceEnumerator::SelectCategory(int32_t index) {
  filters_.clear();
  selected_ = index >= 0 && index < CountCategories() ? index : -1;
  if (selected_ == kLegacyCategory) {
    // The filter names are collected on the first selection of this category and reused by later
    // ones.
    if (videoFilters_.empty()) videoFilters_ = AllowedVideoFilters();
    // Seven characters are the length of "filter:", so "filter:yadif" is shown as "yadif". The
    // null device marks an entry without capture hardware, which FilterPins and FilterCaps test
    // for.
    for (const std::string& name : videoFilters_) filters_.push_back({name.substr(7), name, ComponentGUID(name), nullptr});
  } else if (selected_ >= 0) {
    // The crossbar category leaves out devices without inputs, so one device can have different
    // indexes in the two categories: if the first of two devices has no inputs, the second is 1
    // among the capture devices and 0 here. The loop variable must be a reference, since its
    // address is stored.
    for (const TKEL_CaptureDevice& d : devices_)
      if (selected_ == kCaptureCategory || !d.Inputs.empty())
        filters_.push_back({d.Card, "device:" + d.Path, ComponentGUID("device:" + d.Path), &d});
  }
}

int32_t TKEL_SystemDeviceEnumerator::CountFilters() const { return int32_t(filters_.size()); }

std::string TKEL_SystemDeviceEnumerator::FilterFriendlyName(int32_t index) const {
  return index >= 0 && index < CountFilters() ? filters_[size_t(index)].Name : std::string();
}

TGUID TKEL_SystemDeviceEnumerator::FilterCLSID(int32_t index) const {
  return index >= 0 && index < CountFilters() ? filters_[size_t(index)].CLSID : TGUID{};
}

std::string TKEL_SystemDeviceEnumerator::FilterComponentName(int32_t index) const {
  return selected_ == kLegacyCategory && index >= 0 && index < CountFilters() ? filters_[size_t(index)].Component
                                                                              : std::string();
}

// Inputs come first and the capture output last, so a device with two inputs has pins 0 and 1 as
// inputs and 2 as "Capture". A video filter has input 0 and output 1.
std::vector<TKEL_DevicePin> TKEL_SystemDeviceEnumerator::FilterPins(int32_t index) const {
  std::vector<TKEL_DevicePin> pins;
  if (index < 0 || index >= CountFilters()) return pins;
  if (const TKEL_CaptureDevice* d = filters_[size_t(index)].Device) {
    for (const std::string& input : d->Inputs) pins.push_back({input, false, MEDIATYPE_AnalogVideo});
    pins.push_back({"Capture", true, MEDIATYPE_Video});
  } else {
    pins.push_back({"Input", false, MEDIATYPE_Video});
    pins.push_back({"Output", true, MEDIATYPE_Video});
  }
  return pins;
}

std::vector<TKEL_VideoStreamCaps> TKEL_SystemDeviceEnumerator::FilterCaps(int32_t index, int32_t pin) const {
  const std::vector<TKEL_DevicePin> pins = FilterPins(index);
  // FilterPins returns no pins for a bad device index, so the pin range test also protects the
  // filters_ access after it; the order of these conditions matters.
  if (pin < 0 || pin >= int32_t(pins.size()) || !pins[size_t(pin)].Output || !filters_[size_t(index)].Device) return {};
  return filters_[size_t(index)].Device->Caps;
}

// Found by a valid index whose category fits the name (or the class id, or the first ten
// characters of the name); else by the class id; else by the name.
bool FindCategoryForConfig(std::unique_ptr<TKEL_SystemDeviceEnumerator>& enumerator,
                           TKEL_DShowFilterConfiguration* config, bool select) {
  // Without a category name there is nothing to look for, and no enumerator is made.
  if (!config || config->CategoryName.empty()) return false;
  if (!enumerator) enumerator = std::make_unique<TKEL_SystemDeviceEnumerator>();
  TKEL_SystemDeviceEnumerator& e = *enumerator;
  const TGUID none{};
  int32_t found = -1;
  const int32_t index = config->CategoryIndex;
  // An index within range is only checked against its own category; the search in the else branch
  // runs for an index out of range.
  if (index >= 0 && index < e.CountCategories()) {
    const std::string name = e.CategoryName(index);
    // Any one of three tests is enough, and a null class id does not count as one. The
    // ten-character test is loose: "Video inpu" occurs in both "Video input devices" and "Video
    // inputs (crossbar)", so there the index decides between them.
    const bool fits = SameTextLocked(name, config->CategoryName) ||
                      (config->CategoryCLSID != none && config->CategoryCLSID == e.CategoryCLSID(index)) ||
                      LowerCase(name).find(LowerCase(config->CategoryName.substr(0, 10))) != std::string::npos;
    if (fits) {
      found = index;
      config->CategoryCLSID = e.CategoryCLSID(index);
    }
  } else {
    // A class id that is set decides alone; the name is compared only when the class id is null.
    for (int32_t i = 0; i < e.CountCategories() && found < 0; ++i)
      if (config->CategoryCLSID != none ? e.CategoryCLSID(i) == config->CategoryCLSID
                                        : SameTextLocked(e.CategoryName(i), config->CategoryName))
        found = i;
    // Both fields are written back so that the next call finds the category directly by its index.
    if (found >= 0) {
      config->CategoryCLSID = e.CategoryCLSID(found);
      config->CategoryIndex = found;
    }
  }
  // A failed search leaves the enumerator's earlier selection as it was.
  if (found >= 0 && select) e.SelectCategory(found);
  return found >= 0;
}

int32_t FindDeviceIndex(const TKEL_SystemDeviceEnumerator* enumerator, TKEL_DShowFilterConfiguration* config) {
  if (!enumerator || !config || config->FilterName.empty()) return -1;
  const int32_t count = enumerator->CountFilters();
  // Testing the stored index first keeps the choice between devices of the same name, which a
  // search by name would resolve to the first of them.
  if (config->FilterIndex >= 0 && config->FilterIndex < count &&
      SameTextLocked(enumerator->FilterFriendlyName(config->FilterIndex), config->FilterName))
    return config->FilterIndex;
  // Falls back to the nearest name, using the size of the comparison result as the distance. The
  // first entry is taken unconditionally, so a list that is not empty yields an index even when no
  // name is equal; ties keep the earlier entry.
  int32_t best = -1, bestDistance = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t distance = std::abs(CompareTextLocked(config->FilterName, enumerator->FilterFriendlyName(i)));
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
    if (distance == 0) break;
  }
  // With no entries the result is -1 and the stored FilterIndex is kept.
  if (best >= 0) config->FilterIndex = best;
  return best;
}

void ListDevices(const TKEL_SystemDeviceEnumerator& enumerator, TKEL_ListItems& items) {
  std::map<std::string, int32_t> seen;
  for (int32_t n = 0; n < enumerator.CountFilters(); ++n) {
    std::string label = enumerator.FilterFriendlyName(n);
    // Counts names without regard to case, before the suffix is added: "Cam" and "cam" become "0.
    // Cam" and "1.  cam (1)".
    const int32_t repeat = seen[LowerCase(label)]++;
    if (repeat > 0) label += " (" + std::to_string(repeat) + ")";
    items.emplace_back(std::to_string(n) + ".  " + label, n);
  }
}

// Needs the legacy category selected. The number stored is the place in the whole category, not in
// this shorter list, so it can serve as a FilterIndex.
void ListAdditionalVideoFilters(const TKEL_SystemDeviceEnumerator& enumerator, TKEL_ListItems& items) {
  for (int32_t n = 0; n < enumerator.CountFilters(); ++n) {
    const std::string name = enumerator.FilterFriendlyName(n);
    if (std::find(std::begin(kAdditionalVideoFilters), std::end(kAdditionalVideoFilters), name) !=
        std::end(kAdditionalVideoFilters))
      items.emplace_back(name, n);
  }
}

void ListFilterPins(const TKEL_SystemDeviceEnumerator& enumerator, const TKEL_DShowFilterConfiguration& config,
                    TKEL_ListItems& inputs, const TGUID& majortype, TKEL_ListItems& outputs) {
  // The placeholder goes only into an empty list, so further calls can append to it. Its number is
  // 99999999, although its text says -1.
  for (TKEL_ListItems* list : {&inputs, &outputs})
    if (list->empty()) list->emplace_back("None (-1)", kNoChoiceNumber);
  const std::vector<TKEL_DevicePin> pins = enumerator.FilterPins(config.FilterIndex);
  for (size_t i = 0; i < pins.size(); ++i) {
    // Skipped pins still count: for a device with two inputs and major type video, "Capture" is
    // listed with number 2, as FilterCaps expects it.
    if (majortype != TGUID{} && pins[i].Majortype != majortype) continue;
    (pins[i].Output ? outputs : inputs).emplace_back(pins[i].Name, int32_t(i));
  }
}

void ListPreferredPinFormats(const TKEL_SystemDeviceEnumerator& enumerator, const TKEL_DShowFilterConfiguration& config,
                             TKEL_ListItems& items) {
  if (config.FilterIndex < 0 || config.FilterName.empty() || config.PinIndex_PreferredVideoOut < 0) return;
  if (items.empty()) items.emplace_back("None (-1)", kNoChoiceNumber);
  const auto caps = enumerator.FilterCaps(config.FilterIndex, config.PinIndex_PreferredVideoOut);
  for (size_t i = 0; i < caps.size(); ++i) {
    const TKEL_VideoStreamCaps& c = caps[i];
    // Intervals are in 100 ns units and the division drops the fraction, so 333333 is shown as 33
    // ms.
    items.emplace_back(c.FormatName + " " + std::to_string(c.MaxOutputSize.cx) + "x" +
                           std::to_string(c.MaxOutputSize.cy) + ", I: " + std::to_string(c.MinFrameInterval / 10000) +
                           ".." + std::to_string(c.MaxFrameInterval / 10000) + "ms",
                       int32_t(i));
  }
}

bool GetPreferredFormatCaps(const TKEL_SystemDeviceEnumerator& enumerator, const TKEL_DShowFilterConfiguration& config,
                            TKEL_VideoStreamCaps& caps) {
  if (config.FilterIndex < 0 || config.FilterName.empty() || config.PinIndex_PreferredVideoOut < 0 ||
      config.MediaFormatIndex_PreferredVideoOut < 0)
    return false;
  const auto all = enumerator.FilterCaps(config.FilterIndex, config.PinIndex_PreferredVideoOut);
  // This also turns away the placeholder number 99999999; caps is left untouched whenever the
  // result is false.
  if (config.MediaFormatIndex_PreferredVideoOut >= int32_t(all.size())) return false;
  caps = all[size_t(config.MediaFormatIndex_PreferredVideoOut)];
  return true;
}

// Matches by codec id rather than by name, so different decoders of one codec are found together,
// including the used one if components has it.
void ListMatchingFilters(const TKEL_DSFilterID& used, const std::vector<std::string>& components,
                         TKEL_ListItems& items) {
  // Eight characters are the length of "decoder:"; the rest is the FFmpeg name to look up.
  if (used.Name.rfind("decoder:", 0) != 0) return;
  const AVCodec* decoder = avcodec_find_decoder_by_name(used.Name.substr(8).c_str());
  if (!decoder) return;
  for (size_t i = 0; i < components.size(); ++i) {
    if (components[i].rfind("decoder:", 0) != 0) continue;
    const AVCodec* c = avcodec_find_decoder_by_name(components[i].substr(8).c_str());
    if (c && c->id == decoder->id) items.emplace_back(components[i], int32_t(i));
  }
}
