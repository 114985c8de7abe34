// The format block's headers of a media type, and the subtype and media-type names of logs
// and stream lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "media/KEL_MediaTypeTexts.h"

namespace {

const TGUID kMttAnalogVideo = GUIDFromText("{0482DDE1-7817-11CF-8A03-00AA006ECB65}");
const TGUID kMttPalB = GUIDFromText("{0482DDE5-7817-11CF-8A03-00AA006ECB65}");
const TGUID kMttDvInfo = GUIDFromText("{05589F84-C356-11CE-BF01-00AA0055595A}");
const TGUID kMttOther = GUIDFromText("{12345678-9ABC-DEF0-1234-56789ABCDEF0}");

// The first letter goes into the lowest byte: "YUY2" becomes 0x32595559, the first group of that
// subtype's GUID in the table below.
uint32_t MttFourCC(const char* c) { return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24; }

// A block of `size` bytes with a bitmap header at `headerAt` (when it fits).
std::vector<uint8_t> MttVideoBlock(size_t size, size_t headerAt, int32_t width, int32_t height, uint16_t bits,
                                   const char* compression) {
  std::vector<uint8_t> block(size, 0);
  TKEL_BitmapInfoHeader h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = bits;
  h.biCompression = compression ? MttFourCC(compression) : 0;
  // Copied as bytes, since the offset in the block need not suit the header's alignment. If the
  // header does not fit, the block stays all zero.
  if (headerAt + sizeof h <= size) std::memcpy(block.data() + headerAt, &h, sizeof h);
  return block;
}

std::vector<uint8_t> MttWaveBlock(size_t size, uint16_t tag, uint32_t rate, uint16_t bits, uint16_t channels) {
  std::vector<uint8_t> block(size, 0);
  // The derived fields follow from the others: 2 channels of 16 bits make 4 bytes a sample, and at
  // 44100 Hz that is 176400 bytes a second.
  TKEL_WaveFormatEx w{tag, channels, rate, rate * channels * bits / 8, uint16_t(channels * bits / 8), bits, 0};
  // Takes the smaller of the two sizes, so a short block is not overrun. In a longer block the
  // rest stays zero.
  std::memcpy(block.data(), &w, std::min(size, sizeof w));
  return block;
}

TEST(MediaTypeTexts, SubtypeNamesComeFromTheFirstMatchingRowThenTheBaseForm) {
  // Many of these GUIDs share one base form, whose first group holds a wave-format tag or a
  // FOURCC: 0x34363248 is "H264" read from the lowest byte. Several rows of the name table can fit
  // the same GUID, so changing their order changes the names expected here.
  struct TCase {
    const char* guid;
    bool shortName;
    const char* name;
  } cases[] = {
      {"{00000055-0000-0010-8000-00AA00389B71}", true, "MPEGLAYER3"},  // a wave-format tag
      {"{00000002-0000-0010-8000-00AA00389B71}", true, "ADPCM"},
      {"{0000FFFE-0000-0010-8000-00AA00389B71}", true, "EXTENSIBLE"},
      {"{00000FFF-0000-0010-8000-00AA00389B71}", true, ""},  // an unlisted tag
      {"{34363248-0000-0010-8000-00AA00389B71}", true, "H264"},  // an unlisted FOURCC
      {"{32595559-0000-0010-8000-00AA00389B71}", true, "YUY2"},  // before "(WM)YUY2"
      {"{00000001-0000-0010-8000-00AA00389B71}", true, "PCM"},
      {"{00000000-0000-0010-8000-00AA00389B71}", true, "(WM)Base"},  // before the tag "UNKNOWN"
      {"{00000161-0000-0010-8000-00AA00389B71}", true, "WM Audio 8"},  // 7 and 2 share its GUID
      {"{30323449-0000-0010-8000-00AA00389B71}", true, "(WM)I420"},
      {"{E436EB7D-524F-11CE-9F53-0020AF0BA770}", true, "RGB24"},
      {"{773C9AC0-3274-11D0-B724-00AA006C1A01}", true, "ARGB32"},
      {"{32335237-0000-0010-8000-00AA00389B71}", true, "RGB32_D3D_DX7_RT"},
      {"{E436EB86-524F-11CE-9F53-0020AF0BA770}", true, "MPEG1Video"},
      {"{E06D8026-DB46-11CF-B4D1-00805F6CBBEA}", true, "MPEG2_VIDEO"},
      {"{0482DDF6-7817-11CF-8A03-00AA006ECB65}", true, "AnalogVideo_SECAM_L"},
      {"{64737664-0000-0010-8000-00AA00389B71}", true, "dvsd_"},
      {"{33564D57-0000-0010-8000-00AA00389B71}", true, "WM Video 9 (WMV3)"},
      {"{33564D57-0000-0010-8000-00AA00389B71}", false, "Windows Media Video 9 (WMV3)"},
      {"{41564D57-0000-0010-8000-00AA00389B71}", false, "WM Video Advanced (WMVA)"},
      {"{0000000A-0000-0010-8000-00AA00389B71}", true, "WM Speech (WMSP1)"},
      {"{0000000A-0000-0010-8000-00AA00389B71}", false, "Windows Media Speech (WMSP1)"},
      {"{12345678-9ABC-DEF0-1234-56789ABCDEF0}", false, "UnKnown {12345678-9ABC-DEF0-1234-56789ABCDEF0}"},
  };
  for (const TCase& c : cases) {
    // A text that must vanish. It matters most for the unlisted tag, where the correct answer is
    // an empty name and an untouched string would otherwise go unnoticed.
    std::string name = "left over";
    GetMediaSubtypeName(GUIDFromText(c.guid), c.shortName, name);
    EXPECT_EQ(name, c.name) << c.guid << (c.shortName ? " short" : " long");
  }
}

TEST(MediaTypeTexts, TheFormatBlockGivesItsHeadersOnlyWhenLongEnough) {
  // One bit for each pointer that a block may yield. The MPEG layouts begin with a video info
  // header, so they set two bits, and so does a wave block long enough for the extensible form.
  enum : int { VI = 1, VI2 = 2, M1 = 4, M2 = 8, WFX = 16, WFE = 32 };
  // Sizes stand at the limit and one byte below it. An MPEG-1 block of 103 bytes gives nothing at
  // all, although the 88 bytes of its leading VideoInfo would fit. The major type has to agree
  // with the format as well: a video block under an audio type is ignored.
  struct TCase {
    const char* label;
    TGUID major, format;
    size_t size;
    int fields;
    int headerAt;  // the bitmap header's offset, -1 for none
  } cases[] = {
      {"VideoInfo", MEDIATYPE_Video, FORMAT_VideoInfo, 88, VI, 48},
      {"VideoInfo short", MEDIATYPE_Video, FORMAT_VideoInfo, 87, 0, -1},
      {"VideoInfo2", MEDIATYPE_Video, FORMAT_VideoInfo2, 112, VI2, 72},
      {"VideoInfo2 short", MEDIATYPE_Video, FORMAT_VideoInfo2, 111, 0, -1},
      {"MPEG-1", MEDIATYPE_Video, FORMAT_MPEGVideo, 104, VI | M1, 48},
      {"MPEG-1 short", MEDIATYPE_Video, FORMAT_MPEGVideo, 103, 0, -1},
      {"MPEG-2", MEDIATYPE_Video, FORMAT_MPEG2Video, 136, VI2 | M2, 72},
      {"MPEG-2 short", MEDIATYPE_Video, FORMAT_MPEG2Video, 135, 0, -1},
      {"extensible", MEDIATYPE_Audio, FORMAT_WaveFormatEx, 40, WFX | WFE, -1},
      {"wave", MEDIATYPE_Audio, FORMAT_WaveFormatEx, 18, WFX, -1},
      {"wave short", MEDIATYPE_Audio, FORMAT_WaveFormatEx, 17, 0, -1},
      {"audio with a video block", MEDIATYPE_Audio, FORMAT_VideoInfo, 88, 0, -1},
      {"video with a wave block", MEDIATYPE_Video, FORMAT_WaveFormatEx, 40, 0, -1},
      {"no block", MEDIATYPE_Video, FORMAT_VideoInfo, 0, 0, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    TKEL_MediaType type{c.major, TGUID{}, c.format, std::vector<uint8_t>(c.size, 0)};
    TKEL_MediaFormatPointers p;
    // The address serves merely as a value that is not null and is not read through. A call that
    // set just the pointers it found would leave it behind, and the check of WaveFormatEx would
    // fail on the video rows.
    p.WaveFormatEx = reinterpret_cast<const TKEL_WaveFormatEx*>(&c);  // cleared by the call
    EXPECT_EQ(GetVideoInfoFromMediaType(type, p), c.fields != 0);
    const void* start = type.Format.data();
    // The pointers lead into the type's own format block and are no copies, so they hold as long
    // as that block is neither changed nor freed. Every layout starts at the block's first byte.
    auto expect = [&](const void* field, int flag) { EXPECT_EQ(field, (c.fields & flag) ? start : nullptr) << flag; };
    expect(p.VideoInfo, VI);
    expect(p.VideoInfo2, VI2);
    expect(p.Mpeg1VideoInfo, M1);
    expect(p.Mpeg2VideoInfo, M2);
    expect(p.WaveFormatEx, WFX);
    expect(p.WaveFormatExtensible, WFE);
    // Only the bitmap header lies further inside: at 48 after the first video header, at 72 after
    // the second. With its 40 bytes this gives the minimum sizes 88 and 112.
    const void* header = c.headerAt < 0 ? nullptr : type.Format.data() + c.headerAt;
    EXPECT_EQ(static_cast<const void*>(p.BitmapInfoHeader), header);
  }
}

TEST(MediaTypeTexts, DescriptionsInTheirLongAndShortForms) {
  const TGUID yuy2 = FourCCSubtype(MttFourCC("YUY2")), h264 = FourCCSubtype(MttFourCC("H264"));
  // A wave tag fills the same 32 bits of the GUID as a FOURCC, so one function makes both kinds of
  // subtype. 0x2000 is the 8192 that appears in the audio text below.
  const TGUID pcm = FourCCSubtype(1), dvm = FourCCSubtype(0x2000);
  // The subtype's name comes from the GUID and the compression code from the bitmap header, so the
  // two can differ: one row has YUY2 beside MPG1. Height is printed with its sign, as in
  // 1920x-1080. Spaces around an empty part stay, so they belong to the expected text.
  struct TCase {
    TKEL_MediaType type;
    const char* longText;
    const char* shortText;
  } cases[] = {
      {{MEDIATYPE_Video, yuy2, FORMAT_VideoInfo, MttVideoBlock(88, 48, 320, 240, 16, "YUY2")},
       "Major Type: Video - Sub Type: YUY2, Format: VideoInfo YUY2 320x240, 16 bits",
       "YUY2 VI: 320x240, 16 bits"},
      {{MEDIATYPE_Video, h264, FORMAT_VideoInfo2, MttVideoBlock(112, 72, 1920, -1080, 24, "H264")},
       "Major Type: Video - Sub Type: H264, Format: VideoInfo2 H264 1920x-1080, 24 bits",
       "H264 VI2: 1920x-1080, 24 bits"},
      // Plain RGB has no compression code: its text is empty.
      {{MEDIATYPE_Video, h264, FORMAT_MPEG2Video, MttVideoBlock(136, 72, 720, 576, 24, nullptr)},
       "Major Type: Video - Sub Type: H264, Format: MPEGStreams  720x576, 24 bits",
       "H264 MPEGStreams  720x576, 24 bits"},
      {{MEDIATYPE_Video, yuy2, FORMAT_MPEGVideo, MttVideoBlock(104, 48, 352, 288, 12, "MPG1")},
       "Major Type: Video - Sub Type: YUY2, Format: MPEGVideo MPG1 352x288, 12 bits",
       "YUY2 MPEGVideo MPG1 352x288, 12 bits"},
      // A block too short for its header: the format's word alone.
      {{MEDIATYPE_Video, yuy2, FORMAT_VideoInfo, std::vector<uint8_t>(50, 0)},
       "Major Type: Video - Sub Type: YUY2, Format: VideoInfo ", "YUY2 VI: "},
      {{MEDIATYPE_Audio, pcm, FORMAT_WaveFormatEx, MttWaveBlock(18, 1, 44100, 16, 2)},
       "Major Type: Audio - Sub Type: PCM, Format:  WaveFormatTag: PCM(44100 Hertz, 16 Bits, 2 Channels)",
       "PCM (44100Hz, 2)"},
      // The description's own tag table lacks 8192, which the subtype names.
      {{MEDIATYPE_Audio, dvm, FORMAT_WaveFormatEx, MttWaveBlock(40, 0x2000, 48000, 24, 6)},
       "Major Type: Audio - Sub Type: DVM, Format:  WaveFormatTag: 8192(48000 Hertz, 24 Bits, 6 Channels)",
       "DVM (48000Hz, 6)"},
      {{kMttAnalogVideo, kMttPalB, TGUID{}, {}},
       "Major Type: Analogvideo - Sub Type: AnalogVideo_PAL_B, Format: ", "Analogvideo@AnalogVideo_PAL_B "},
      {{kMttOther, kMttOther, kMttDvInfo, std::vector<uint8_t>(8, 0)},
       "Major Type: UnKnown  - Sub Type: UnKnown {12345678-9ABC-DEF0-1234-56789ABCDEF0}, Format: DvInfo",
       "UnKnown @UnKnown {12345678-9ABC-DEF0-1234-56789ABCDEF0} DvInfo"},
      {{MEDIATYPE_Audio, pcm, kMttOther, {}},
       "Major Type: Audio - Sub Type: PCM, Format: Unknown format", "PCM Unknown format"},
  };
  for (const TCase& c : cases) {
    std::string text = "left over";
    GetMediaTypeDescription(c.type, false, text);
    EXPECT_EQ(text, c.longText);
    // The string still holds the long text, so the short form has to replace it and not add to it.
    GetMediaTypeDescription(c.type, true, text);
    EXPECT_EQ(text, c.shortText);
  }
}

// The stream infos read their figures through the same headers, of every video layout.
TEST(MediaTypeTexts, StreamInfosReadRectRateAndAspectFromEachLayout) {
  struct TCase {
    const char* label;
    bool video;
    TGUID format;
    std::vector<uint8_t> block;
    double rate;
    int32_t width, height;
  } cases[] = {
      {"VideoInfo", true, FORMAT_VideoInfo, MttVideoBlock(88, 48, 320, -240, 24, "YUY2"), 25.0, 320, 240},
      {"VideoInfo2", true, FORMAT_VideoInfo2, MttVideoBlock(112, 72, 640, 480, 24, "H264"), 25.0, 640, 480},
      {"MPEG-2", true, FORMAT_MPEG2Video, MttVideoBlock(136, 72, 720, 576, 24, "MPG2"), 25.0, 720, 576},
      {"wave", false, FORMAT_WaveFormatEx, MttWaveBlock(18, 1, 48000, 16, 2), 48000.0, 0, 0},
  };
  // Not const, because the frame time is written into each video block first.
  for (TCase& c : cases) {
    SCOPED_TRACE(c.label);
    const int64_t frameTime = 400000;  // 25 fps, where every video layout keeps it
    // The 8 bytes from 40 to 47 end where the bitmap header of VideoInfo begins. At 100 ns a unit,
    // 10000000 / 400000 gives the 25 frames a second.
    if (c.video) std::memcpy(c.block.data() + 40, &frameTime, 8);
    TKEL_MediaStreamInfos infos(0);
    // The kind of stream is set before ParseFormat, as the stream analysis knows it before the
    // format.
    infos.IsVideo = c.video;
    infos.IsAudio = !c.video;
    // The type gets a copy of the block, so the frame time must already be in it.
    infos.MediaType = {c.video ? MEDIATYPE_Video : MEDIATYPE_Audio, TGUID{}, c.format, c.block};
    // True for the video layouts only. For the wave block it returns false, yet the rate below is
    // still read and is the sample rate.
    EXPECT_EQ(infos.ParseFormat(), c.video);
    EXPECT_DOUBLE_EQ(infos.GetFramerateFPS(), c.rate);
    const TRect rect = infos.GetVideoRect();
    EXPECT_EQ(rect.Right, c.width);
    // The height is given without its sign: the -240 of the first row comes out as 240, unlike in
    // the descriptions above.
    EXPECT_EQ(rect.Bottom, c.height);
    // Audio has no picture, and its aspect ratio is 0. The choice also keeps the expected value
    // from being 0 / 0, which is not a number.
    EXPECT_DOUBLE_EQ(infos.GetVideoAspectRatio(), c.video ? double(c.width) / c.height : 0.0);
  }
}

}  // namespace
