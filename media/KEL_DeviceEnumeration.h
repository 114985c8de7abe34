#pragma once
// The system's device enumeration as the filter screens see it: three categories of
// components, each listing its devices by friendly name and class id in a fixed order.
// Video input devices are this machine's V4L2 capture devices; the crossbar category lists
// the same devices for their inputs; the legacy category holds FFmpeg's one-in-one-out
// video filters. A device's pins are its inputs (analog video, inputs) and its one capture
// output (video); its formats are the output's V4L2 capabilities. Tests replace the capture
// devices behind it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/KEL_CaptureFormats.h"

extern const TGUID CLSID_VideoInputDeviceCategory;  // {860BB310-5D01-11D0-BD3B-00A0C911CE86}
extern const TGUID AM_KSCATEGORY_CROSSBAR;          // {A799A801-A46D-11D0-A18C-00A02401DCD4}
extern const TGUID CLSID_LegacyAmFilterCategory;    // {083863F1-70DE-11D0-BD40-00A0C911CE86}
extern const TGUID MEDIATYPE_AnalogVideo;           // {0482DDE1-7817-11CF-8A03-00AA006ECB65}

// A capture device as V4L2 reports it.
struct TKEL_CaptureDevice {
  std::string Path;  // "/dev/video0"
  std::string Card;  // the friendly name
  std::vector<std::string> Inputs;
  std::vector<TKEL_VideoStreamCaps> Caps;
};
// V4L2's devices (path order), or the tests' list while one is set (nullptr: V4L2 again).
std::vector<TKEL_CaptureDevice> EnumerateCaptureDevices();
// A V4L2 device's input names.
std::vector<std::string> ListVideoInputs(const std::string& devicePath);
void SetCaptureDevicesForTests(std::function<std::vector<TKEL_CaptureDevice>()> devices);

struct TKEL_DevicePin {
  std::string Name;
  bool Output = false;
  TGUID Majortype;
};

class TKEL_SystemDeviceEnumerator {
 public:
  // The enumeration as it is now; no category selected.
  TKEL_SystemDeviceEnumerator();
  static int32_t CountCategories();
  static std::string CategoryName(int32_t index);
  static TGUID CategoryCLSID(int32_t index);
  // -1 when absent.
  static int32_t IndexOfCategory(const TGUID& clsid);
  // A category out of range selects none.
  void SelectCategory(int32_t index);
  int32_t SelectedCategory() const { return selected_; }
  // The selected category's devices.
  int32_t CountFilters() const;
  std::string FilterFriendlyName(int32_t index) const;
  TGUID FilterCLSID(int32_t index) const;
  // The device's pins and, for its capture output, its formats (empty for none).
  std::vector<TKEL_DevicePin> FilterPins(int32_t index) const;
  std::vector<TKEL_VideoStreamCaps> FilterCaps(int32_t index, int32_t pin) const;
  // The video filter's FFmpeg name ("filter:yadif"); empty outside the legacy category.
  std::string FilterComponentName(int32_t index) const;

 private:
  struct TEntry {
    std::string Name;
    std::string Component;
    TGUID CLSID;
    const TKEL_CaptureDevice* Device = nullptr;
  };
  std::vector<TKEL_CaptureDevice> devices_;
  std::vector<std::string> videoFilters_;
  std::vector<TEntry> filters_;
  int32_t selected_ = -1;
};

// The configuration's category in the enumeration (see the .cpp); with select it becomes
// the enumerator's category. A missing enumerator is made first.
bool FindCategoryForConfig(std::unique_ptr<TKEL_SystemDeviceEnumerator>& enumerator,
                           TKEL_DShowFilterConfiguration* config, bool select);
// The configured device in the enumerator's category, its FilterIndex set to what it finds.
int32_t FindDeviceIndex(const TKEL_SystemDeviceEnumerator* enumerator, TKEL_DShowFilterConfiguration* config);
// "n.  name", a repeated name with " (count)", numbered n.
void ListDevices(const TKEL_SystemDeviceEnumerator& enumerator, TKEL_ListItems& items);
// The additional video filters the graph accepts: deinterlacers and converters.
void ListAdditionalVideoFilters(const TKEL_SystemDeviceEnumerator& enumerator, TKEL_ListItems& items);
// The configured device's pins of the major type (null GUID: every pin), "None (-1)"
// first into an empty list.
void ListFilterPins(const TKEL_SystemDeviceEnumerator& enumerator, const TKEL_DShowFilterConfiguration& config,
                    TKEL_ListItems& inputs, const TGUID& majortype, TKEL_ListItems& outputs);
// The formats of the preferred output pin ("None (-1)" first), and the chosen one's caps.
void ListPreferredPinFormats(const TKEL_SystemDeviceEnumerator& enumerator, const TKEL_DShowFilterConfiguration& config,
                             TKEL_ListItems& items);
bool GetPreferredFormatCaps(const TKEL_SystemDeviceEnumerator& enumerator, const TKEL_DShowFilterConfiguration& config,
                            TKEL_VideoStreamCaps& caps);
// The decoders FFmpeg has for the codec a used decoder decodes, each numbered by its place in
// components (the manager's component list); nothing for a used filter of another kind.
void ListMatchingFilters(const TKEL_DSFilterID& used, const std::vector<std::string>& components,
                         TKEL_ListItems& items);
