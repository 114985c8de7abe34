// The device enumeration on a fake pair of capture devices of one name (three inputs, two
// formats): categories found by index, class id and name, the nearest device, the listed
// names, pins and formats, the decoders of a codec, and the options a live source opens
// with. On a real V4L2 device, when there is one, a live source opens with its chosen format.
#include <gtest/gtest.h>

#include "media/KEL_DeviceEnumeration.h"
#include "media/KEL_StreamingMEDIA_Manager.h"

namespace {

// The minimum size is half of the given one, and sizes step by 8 pixels in both directions.
// Intervals count units of 100 ns, as the texts expected below show: 400000 is listed as 40 ms, or
// 25 frames a second.
TKEL_VideoStreamCaps Format(const char* name, uint32_t fourCC, int32_t w, int32_t h, int64_t minInterval,
                            int64_t maxInterval) {
  TKEL_VideoStreamCaps c;
  c.FormatName = name;
  c.FourCC = fourCC;
  c.MinOutputSize = {w / 2, h / 2};
  c.MaxOutputSize = {w, h};
  c.OutputGranularityX = c.OutputGranularityY = 8;
  c.MinCroppingSize = c.MinOutputSize;
  c.MaxCroppingSize = c.MaxOutputSize;
  c.MinFrameInterval = minInterval;
  c.MaxFrameInterval = maxInterval;
  return c;
}

// Both devices carry the same name, inputs and formats and differ only in their path, so a test
// that picks one by name has to settle the tie by index. The order of the formats matters too:
// YUYV is format index 0, MJPG index 1. The codes hold their first letter in the lowest byte, so
// 0x47504A4D reads M, J, P, G.
std::vector<TKEL_CaptureDevice> FakeDevices() {
  const std::vector<TKEL_VideoStreamCaps> caps = {Format("YUYV", 0x56595559, 640, 480, 333333, 1000000),
                                                   Format("MJPG", 0x47504A4D, 1280, 720, 400000, 400000)};
  return {{"/dev/video0", "Stage Cam", {"Composite", "S-Video", "Tuner"}, caps},
          {"/dev/video2", "Stage Cam", {"Composite", "S-Video", "Tuner"}, caps}};
}

class DeviceEnumerationTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCaptureDevicesForTests(FakeDevices); }
  // Clears the replacement, so that the fake devices do not outlast the test.
  void TearDown() override { SetCaptureDevicesForTests(nullptr); }
};

TEST_F(DeviceEnumerationTest, CategoriesAreFoundByIndexClassIdOrNameAndDevicesByNearestName) {
  std::unique_ptr<TKEL_SystemDeviceEnumerator> e;
  TKEL_DShowFilterConfiguration config(nullptr);
  EXPECT_FALSE(FindCategoryForConfig(e, &config, true));  // no name
  // The enumerator and the configuration are carried from row to row. A fitting index needs the
  // matching name as well: index 1 with "Audio renderers" finds nothing. A class id wins over a
  // name that fits no category, names compare without regard to case, and index 7, beyond the
  // categories, falls back to the name.
  struct {
    int32_t Index;
    TGUID CLSID;
    const char* Name;
    int32_t Found;
  } const cases[] = {{0, {}, "Video input devices", 0},
                     {-1, CLSID_LegacyAmFilterCategory, "anything", 2},
                     {-1, {}, "VIDEO INPUTS (CROSSBAR)", 1},
                     {7, {}, "Video filters", 2},
                     {1, {}, "Audio renderers", -1}};
  for (const auto& c : cases) {
    config.CategoryIndex = c.Index;
    config.CategoryCLSID = c.CLSID;
    config.CategoryName = c.Name;
    EXPECT_EQ(FindCategoryForConfig(e, &config, true), c.Found >= 0) << c.Name;
    if (c.Found >= 0) EXPECT_EQ(e->SelectedCategory(), c.Found) << c.Name;
  }
  // The pointer started out null, so the searches above created the enumerator. The last row found
  // nothing, hence the explicit choice of category 0 before the devices are listed.
  ASSERT_NE(e, nullptr);
  e->SelectCategory(0);
  TKEL_ListItems items;
  ListDevices(*e, items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], (std::pair<std::string, int32_t>{"0.  Stage Cam", 0}));
  // A repeated name gets a counter in brackets. The number paired with the text is the device's
  // index.
  EXPECT_EQ(items[1], (std::pair<std::string, int32_t>{"1.  Stage Cam (1)", 1}));
  config.FilterName = "Stage Cam";
  config.FilterIndex = 1;
  EXPECT_EQ(FindDeviceIndex(e.get(), &config), 1);
  // No device has this name and index 5 does not exist, so the nearest name decides. Both devices
  // are equally near and the first one wins; its index is written back into the configuration.
  config.FilterName = "stage cax";
  config.FilterIndex = 5;
  EXPECT_EQ(FindDeviceIndex(e.get(), &config), 0);
  EXPECT_EQ(config.FilterIndex, 0);
}

TEST_F(DeviceEnumerationTest, PinsFormatsAndTheLiveOptionsTheyChoose) {
  TKEL_SystemDeviceEnumerator e;
  e.SelectCategory(0);
  TKEL_DShowFilterConfiguration config(nullptr);
  config.FilterIndex = 1;
  config.FilterName = "Stage Cam";
  TKEL_ListItems inputs, outputs;
  ListFilterPins(e, config, inputs, MEDIATYPE_AnalogVideo, outputs);
  ListFilterPins(e, config, inputs, MEDIATYPE_Video, outputs);
  // After both calls the list still holds a single set: the "None" entry and the three inputs.
  ASSERT_EQ(inputs.size(), 4u);
  EXPECT_EQ(inputs[0], (std::pair<std::string, int32_t>{"None (-1)", kNoChoiceNumber}));
  EXPECT_EQ(inputs[3], (std::pair<std::string, int32_t>{"Tuner", 2}));
  ASSERT_EQ(outputs.size(), 2u);
  // Pin numbers run on from the inputs, 0 to 2, to the capture output, 3. That number, not the
  // list position 1, goes into the preferred pin below.
  EXPECT_EQ(outputs[1], (std::pair<std::string, int32_t>{"Capture", 3}));

  config.PinIndex_PreferredVideoOut = 3;
  TKEL_ListItems formats;
  ListPreferredPinFormats(e, config, formats);
  ASSERT_EQ(formats.size(), 3u);
  // One entry stands before the two formats, so list position 2 is format index 1.
  EXPECT_EQ(formats[2].first, "MJPG 1280x720, I: 40..40ms");
  config.MediaFormatIndex_PreferredVideoOut = 1;
  TKEL_VideoStreamCaps caps;
  ASSERT_TRUE(GetPreferredFormatCaps(e, config, caps));
  EXPECT_EQ(caps.FormatName, "MJPG");

  // The chosen format and input, and indexes beyond the device's as none.
  using TOptions = std::vector<std::pair<std::string, std::string>>;
  const std::vector<TKEL_VideoStreamCaps> all = FakeDevices()[0].Caps;
  // The frame rate is 10000000 divided by the interval. In the second row 324x244 steps down to
  // 320x240, multiples of 8 from the minimum, and 50 ms becomes 500000 units. Input 3 of the last
  // row is just past the valid 0 to 2 and yields no channel.
  struct {
    TKEL_CaptureChoice Choice;
    TOptions Expected;
  } const cases[] = {
      {{1, 2, 0, 0, 0, 0, 0}, {{"video_size", "1280x720"}, {"framerate", "10000000/400000"}, {"input_format", "mjpeg"}, {"channel", "2"}}},
      {{0, -1, 0, 0, 324, 244, 50}, {{"video_size", "320x240"}, {"framerate", "10000000/500000"}}},
      {{kNoChoiceNumber, kNoChoiceNumber, 0, 0, 0, 0, 0}, {}},
      {{-1, 3, 0, 0, 0, 0, 0}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(LiveCaptureOptions(c.Choice, all, 3), c.Expected);

  // The crossbar lists the devices for their inputs; the video filters are FFmpeg's.
  e.SelectCategory(1);
  EXPECT_EQ(e.CountFilters(), 2);
  e.SelectCategory(2);
  TKEL_ListItems filters;
  ListAdditionalVideoFilters(e, filters);
  EXPECT_NE(std::find_if(filters.begin(), filters.end(), [](const auto& i) { return i.first == "yadif"; }),
            filters.end());
  // Each listed number must lead back to its own name, which holds while category 2 stays
  // selected.
  for (const auto& [name, number] : filters) EXPECT_EQ(e.FilterFriendlyName(number), name);
}

TEST_F(DeviceEnumerationTest, MatchingDecodersOfAUsedDecoder) {
  const std::vector<std::string> components = EnumerateComponents();
  TKEL_DSFilterID used;
  used.Name = "decoder:mpeg4";
  TKEL_ListItems items;
  ListMatchingFilters(used, components, items);
  ASSERT_FALSE(items.empty());
  // The numbers are indexes into the component list that was passed in, so they are valid for that
  // list alone.
  for (const auto& [name, number] : items) EXPECT_EQ(components[size_t(number)], name);
  used.Name = "demuxer:avi";
  TKEL_ListItems none;
  ListMatchingFilters(used, components, none);
  EXPECT_TRUE(none.empty());
}

TEST(LiveCaptureDevice, OpensWithTheChosenFormatWhenOneIsPresent) {
  // This test stands outside the fixture and needs the machine's real devices, so it drops a
  // replacement list itself.
  SetCaptureDevicesForTests(nullptr);
  const auto devices = EnumerateCaptureDevices();
  if (devices.empty() || devices[0].Caps.empty()) GTEST_SKIP() << "no V4L2 capture device on this machine";
  const TKEL_CaptureDevice& d = devices[0];
  // The last format is taken, so that on a device with several sizes a source that ignored the
  // choice and opened with the first would show up in the rectangle.
  const int32_t format = int32_t(d.Caps.size()) - 1;
  TKEL_StreamingMediaDataObject media;
  media.SetSourceType(1);
  media.SetSourceName(d.Card);
  media.SetSourceIndex(0);
  TKEL_MediaInformator* info = media.GetInformator();
  // The format must be set before Analyse, which opens the device.
  info->PreferredSource.SetMediaFormatIndex_PreferredVideoOut(format);
  ASSERT_TRUE(media.Analyse());
  ASSERT_GT(info->GetVideoStreamCount(), 0);
  const TRect rect = info->GetVideoStreamInfos(0).GetVideoRect();
  EXPECT_EQ(rect.Right - rect.Left, d.Caps[size_t(format)].MaxOutputSize.cx);
  EXPECT_EQ(rect.Bottom - rect.Top, d.Caps[size_t(format)].MaxOutputSize.cy);
}

}  // namespace
