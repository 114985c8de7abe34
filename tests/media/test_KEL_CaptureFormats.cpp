// Capture formats: fitting a configuration to a capability, the format block and request a
// capture graph opens with, the capability list, and live sources on this machine's V4L2.
#include <gtest/gtest.h>

#include <cstring>

#include "media/KEL_CaptureFormats.h"
#include "media/KEL_MediaTypeTexts.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_StreamingMEDIA_Manager.h"

namespace {

// One capability that the tests below share: sizes in pixels, frame intervals in units of 100 ns.
// Cropping steps by 16 across while output steps by 8, so the same requested width can round
// differently for source and destination.
TKEL_VideoStreamCaps Caps() {
  TKEL_VideoStreamCaps c;
  c.FormatName = "YUYV";
  c.CropGranularityX = 16;
  c.CropGranularityY = 2;
  c.MinCroppingSize = {160, 120};
  c.MaxCroppingSize = {720, 576};
  c.OutputGranularityX = 8;
  c.OutputGranularityY = 8;
  c.MinOutputSize = {160, 120};
  c.MaxOutputSize = {720, 576};
  c.MinFrameInterval = 333333;   // 30 fps
  c.MaxFrameInterval = 2000000;  // 5 fps
  return c;
}

// The fit writes its results back into the configuration, so every case starts from a fresh one.
// Frame times are in milliseconds there: the shortest interval, 333333 units, becomes 33.
TEST(CaptureFormats, FitStreamConfigToCapsClampsEachValue) {
  struct TCase {
    int32_t sourceX, destX, destY, frametime;
    int32_t wantSourceX, wantDestX, wantDestY, wantFrametime;
  };
  for (const TCase& c : {
           // Traced through the second row: 705 drops to 44 * 16 = 704, 643 to 80 * 8 = 640, and a
           // height of 100 ends at the minimum of 120. In the third, 577 comes down to 576 and 500
           // ms to the longest interval, 200 ms.
           TCase{0, 0, 0, 0, 720, 720, 576, 33},         // nothing set: the maxima, the shortest interval
           TCase{705, 643, 100, 40, 704, 640, 120, 40},  // granularity first, then the minimum
           TCase{100, 2000, 577, 500, 160, 720, 576, 200},
       }) {
    TKEL_DShowFilterConfiguration config(nullptr);
    config.MediaFormatPreferredVideoOut_SourceX = c.sourceX;
    config.MediaFormatPreferredVideoOut_DestX = c.destX;
    config.MediaFormatPreferredVideoOut_DestY = c.destY;
    config.MediaFormatPreferredVideoOut_Frametime = c.frametime;
    FitStreamConfigToCaps(config, Caps());
    EXPECT_EQ(config.MediaFormatPreferredVideoOut_SourceX, c.wantSourceX) << c.sourceX;
    EXPECT_EQ(config.MediaFormatPreferredVideoOut_DestX, c.wantDestX) << c.destX;
    EXPECT_EQ(config.MediaFormatPreferredVideoOut_DestY, c.wantDestY) << c.destY;
    EXPECT_EQ(config.MediaFormatPreferredVideoOut_Frametime, c.wantFrametime) << c.frametime;
  }
}

TEST(CaptureFormats, TheConfigurationBecomesTheCaptureRequest) {
  TKEL_MediaType type;
  EXPECT_FALSE(ApplyConfigToMediaType(TKEL_DShowFilterConfiguration(nullptr), type));  // no video format
  type.Majortype = MEDIATYPE_Video;
  type.Formattype = FORMAT_VideoInfo;
  // 88 bytes are a VIDEOINFOHEADER: 48 bytes, then the 40-byte bitmap header.
  type.Format.assign(88, 0);
  const uint16_t bits = 16;
  // The bit count sits 14 bytes into the bitmap header, at 48 + 14 = 62. The image size expected
  // below depends on it: 16 bits give 2 bytes a pixel.
  std::memcpy(&type.Format[62], &bits, 2);
  TKEL_DShowFilterConfiguration config(nullptr);
  EXPECT_FALSE(ApplyConfigToMediaType(config, type));  // nothing to write
  config.MediaFormatPreferredVideoOut_DestX = 640;
  config.MediaFormatPreferredVideoOut_DestY = 480;
  config.MediaFormatPreferredVideoOut_Frametime = 40;
  ASSERT_TRUE(ApplyConfigToMediaType(config, type));
  uint32_t imageSize;
  // The image size field is 20 bytes into the bitmap header, at 48 + 20 = 68; 640 * 480 * 2 makes
  // 614400.
  std::memcpy(&imageSize, &type.Format[68], 4);
  EXPECT_EQ(imageSize, 640u * 480u * 2u);
  const auto request = CaptureRequestFromMediaType(type);
  ASSERT_EQ(request.size(), 2u);
  EXPECT_EQ(request[0], (std::pair<std::string, std::string>{"video_size", "640x480"}));
  // 40 ms are 400000 units of 100 ns, and the rate is kept as the fraction of a second's units
  // over them, here 25 fps.
  EXPECT_EQ(request[1], (std::pair<std::string, std::string>{"framerate", "10000000/400000"}));
}

// The second video info layout keeps its bitmap header further in; a wave block takes nothing.
TEST(CaptureFormats, EachVideoInfoLayoutTakesTheConfigurationAtItsBitmapHeader) {
  // `header` is the bitmap header's offset, read only for blocks that are taken. The second layout
  // needs 72 + 40 = 112 bytes, so 111 is one short and must be refused.
  struct TCase {
    TGUID major, format;
    size_t size, header;
    bool taken;
  } cases[] = {
      {MEDIATYPE_Video, FORMAT_VideoInfo, 88, 48, true},
      {MEDIATYPE_Video, FORMAT_VideoInfo2, 112, 72, true},
      {MEDIATYPE_Video, FORMAT_VideoInfo2, 111, 72, false},
      {MEDIATYPE_Audio, FORMAT_WaveFormatEx, 40, 0, false},
  };
  TKEL_DShowFilterConfiguration config(nullptr);
  config.MediaFormatPreferredVideoOut_DestX = 320;
  config.MediaFormatPreferredVideoOut_DestY = 240;
  config.MediaFormatPreferredVideoOut_Frametime = 40;
  for (const TCase& c : cases) {
    TKEL_MediaType type{c.major, TGUID{}, c.format, std::vector<uint8_t>(c.size, 0)};
    // A refused block has to stay byte for byte as it was, hence the copy.
    const std::vector<uint8_t> before = type.Format;
    ASSERT_EQ(ApplyConfigToMediaType(config, type), c.taken) << c.size;
    if (!c.taken) {
      EXPECT_EQ(type.Format, before);
      EXPECT_TRUE(CaptureRequestFromMediaType(type).empty());
      continue;
    }
    int32_t width, height;
    std::memcpy(&width, &type.Format[c.header + 4], 4);
    std::memcpy(&height, &type.Format[c.header + 8], 4);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    const auto request = CaptureRequestFromMediaType(type);
    ASSERT_EQ(request.size(), 2u);
    EXPECT_EQ(request[0].second, "320x240");
    EXPECT_EQ(request[1].second, "10000000/400000");
  }
}

TEST(CaptureFormats, CapabilityListsAndTheirNoChoiceEntries) {
  TKEL_VideoStreamCaps fixed = Caps();
  // Equal shortest and longest intervals leave no range to show, so this entry's text ends after
  // the size.
  fixed.MinFrameInterval = fixed.MaxFrameInterval = 400000;
  TKEL_ListItems items;
  EXPECT_TRUE(ListPinStreamCaps({Caps(), fixed}, items));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], (std::pair<std::string, int32_t>{"None", -1}));
  EXPECT_EQ(items[1].first, "YUYV 720x576, I: 33..200ms");
  EXPECT_EQ(items[2].first, "YUYV 720x576");
  // The search goes by the number attached to an entry and returns its position: capability 1
  // stands at 2 because "None" comes first.
  EXPECT_EQ(FindItemByObject(1, items), 2);
  EXPECT_EQ(FindItemByObject(-1, items), 0);
  EXPECT_EQ(FindItemByObject(-1, TKEL_ListItems{{"x", 3}, {"None (-1)", kNoChoiceNumber}}), 1);
  // For a number that is not in the list, -1 means no position, not the "None" entry.
  EXPECT_EQ(FindItemByObject(7, items), -1);
}

TEST(CaptureFormats, ALiveSourceOpensOnThisMachinesCaptureDevice) {
  // Each device is a pair: the first part is what the capability query takes, the second is the
  // name a source is opened by.
  const auto devices = ListVideoInputDevices();
  InitializeStreamingMediaUnit();
  auto* object = new TKEL_StreamingMediaDataObject();
  object->SetSourceType(1);
  object->SetSourceName(devices.empty() ? "no such camera" : devices[0].second);
  object->SetSourceIndex(0);
  object->SetVideoStreamIndex(0);
  if (devices.empty()) {
    // Without a device the live source is not found, and says so.
    EXPECT_EQ(object->GetInformator()->BuildGraph(nullptr, false, true), VFW_E_NOT_FOUND);
    // GTEST_SKIP returns from the test, so the object and then the unit are cleaned up before it.
    delete object;
    FinalizeStreamingMediaUnit();
    GTEST_SKIP() << "no V4L2 capture device on this machine";
  }
  EXPECT_FALSE(QueryVideoInputCaps(devices[0].first).empty());
  EXPECT_EQ(object->GetInformator()->BuildGraph(nullptr, false, true), S_OK);
  TKEL_DSFilterID id;
  ASSERT_TRUE(object->GetInformator()->GetUsedSourceFilterID(0, id));
  EXPECT_EQ(id.Name, "device:video4linux2");
  delete object;
  FinalizeStreamingMediaUnit();
}

}  // namespace
