/*
 * Puts a media type into words and finds the headers inside its format block. The tables in the
 * unnamed namespace pair GUIDs or wave-format tags with names and are searched from the top.
 * GetMediaTypeDescription takes the longest path: it names the major type, asks
 * GetMediaSubtypeName for the subtype, then has GetVideoInfoFromMediaType point into the block and
 * prints the picture or sound figures found there. Those pointers lead into the caller's own
 * block, so the block must stay unchanged while they are used. Between calls nothing is kept but
 * the tables.
 */
#include "media/KEL_MediaTypeTexts.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace {

// {data1-0000-0010-8000-00AA00389B71}: a FOURCC or a wave-format tag as a subtype.
TGUID Base(uint32_t data1) { return FourCCSubtype(data1); }
// Packs the characters with the first one in the lowest byte, so "YUY2" (59 55 59 32 in hex)
// becomes 0x32595559. The array parameter of five, four characters and the closing zero, makes the
// compiler refuse a literal of another length.
TGUID Code(const char (&c)[5]) {
  // The cast to uint8_t comes before the widening: where char is signed, a character of 0x80 or
  // more would otherwise spread ones over the higher bytes.
  return Base(uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
              uint32_t(uint8_t(c[3])) << 24);
}
// The families of subtype GUIDs that differ in their first field only.
TGUID Family(uint32_t data1, const char* rest) {
  // The first field written in the text is only a filler, because the next line overwrites it; the
  // other fields are what the family shares.
  TGUID g = GUIDFromText(rest);
  g.Data1 = data1;
  return g;
}
// For example 0xE436EB7B gives {E436EB7B-524F-11CE-9F53-0020AF0BA770}, the RGB565 row below.
TGUID Uncompressed(uint32_t data1) { return Family(data1, "{00000000-524F-11CE-9F53-0020AF0BA770}"); }
TGUID Mpeg2(uint32_t data1) { return Family(data1, "{00000000-DB46-11CF-B4D1-00805F6CBBEA}"); }
TGUID Analog(uint32_t data1) { return Family(data1, "{00000000-7817-11CF-8A03-00AA006ECB65}"); }

// One subtype and its names. The names point to string literals, which live as long as the
// program, so a row owns nothing and can be copied freely.
struct TSubtypeRow {
  TGUID Guid;
  const char* Name;
  // Null makes the long form fall back to Name, so a row with a single name leaves this out.
  const char* LongName = nullptr;  // where the long form differs
};

// The row order is part of the result: GetMediaSubtypeName stops at the first equal GUID, so tag 1
// reads "PCM" and not "(WM)PCM". A new row placed above an equal one changes the text shown for
// that subtype.
const std::vector<TSubtypeRow>& SubtypeRows() {
  // Built on the first call and then shared; the language makes the initialisation of a local
  // static happen once even when several threads arrive together. The rows are not changed
  // afterwards, so handing out a reference needs no lock.
  static const std::vector<TSubtypeRow> rows = {
      {Code("CLPL"), "CLPL"},
      {Code("YUYV"), "YUYV"},
      {Code("IYUV"), "IYUV"},
      {Code("YVU9"), "YVU9"},
      {Code("Y411"), "Y411"},
      {Code("Y41P"), "Y41P"},
      {Code("YUY2"), "YUY2"},
      {Code("YVYU"), "YVYU"},
      {Code("UYVY"), "UYVY"},
      {Code("Y211"), "Y211"},
      {Code("YV12"), "YV12"},
      {Code("CLJR"), "CLJR"},
      {Code("IF09"), "IF09"},
      {Code("CPLA"), "CPLA"},
      {Code("MJPG"), "MJPG"},
      {Code("TVMJ"), "TVMJ"},
      {Code("WAKE"), "WAKE"},
      {Code("CFCC"), "CFCC"},
      {Code("IJPG"), "IJPG"},
      {Code("Plum"), "Plum"},
      {Code("DVCS"), "DVCS"},
      {Code("DVSD"), "DVSD"},
      {Code("MDVF"), "MDVF"},
      {Uncompressed(0xE436EB78), "RGB1"},
      {Uncompressed(0xE436EB79), "RGB4"},
      {Uncompressed(0xE436EB7A), "RGB8"},
      {Uncompressed(0xE436EB7B), "RGB565"},
      {Uncompressed(0xE436EB7C), "RGB555"},
      {Uncompressed(0xE436EB7D), "RGB24"},
      {Uncompressed(0xE436EB7E), "RGB32"},
      {GUIDFromText("{773C9AC0-3274-11D0-B724-00AA006C1A01}"), "ARGB32"},
      {GUIDFromText("{297C55AF-E209-4CB3-B757-C76D6B9C88A8}"), "ARGB155"},
      {GUIDFromText("{6E6415E6-5C24-425F-93CD-80102B3D1CCA}"), "ARGB4444"},
      {GUIDFromText("{2F8BB76D-B644-4550-ACF3-D30CAA65D5C5}"), "A2R10G10B10"},
      {GUIDFromText("{576F7893-BDF6-48C4-875F-AE7B81834567}"), "A2B10G10R10"},
      {Code("AYUV"), "AYUV"},
      {Code("7R32"), "RGB32_D3D_DX7_RT"},
      {Code("7R16"), "RGB16_D3D_DX7_RT"},
      {Code("7A88"), "ARGB32_D3D_DX7_RT"},
      {Code("7A44"), "ARGB4444_D3D_DX7_RT"},
      {Code("7A15"), "ARGB1555_D3D_DX7_RT"},
      {Code("9R32"), "RGB32_D3D_DX9_RT"},
      {Code("9R16"), "RGB16_D3D_DX9_RT"},
      {Code("9A88"), "ARGB32_D3D_DX9_RT"},
      {Code("9A44"), "ARGB4444_D3D_DX9_RT"},
      {Code("9A15"), "ARGB1555_D3D_DX9_RT"},
      {Uncompressed(0xE436EB7F), "Overlay"},
      {Uncompressed(0xE436EB80), "MPEG1Packet"},
      {Uncompressed(0xE436EB81), "MPEG1Payload"},
      {Base(0x0050), "MPEG1AudioPayload"},
      {Uncompressed(0xE436EB84), "MPEG1System"},
      {Uncompressed(0xE436EB85), "MPEG1VideoCD"},
      {Uncompressed(0xE436EB86), "MPEG1Video"},
      {Uncompressed(0xE436EB87), "MPEG1Audio"},
      {Uncompressed(0xE436EB88), "Avi"},
      {GUIDFromText("{3DB80F90-9412-11D1-ADED-0000F8754B99}"), "Asf"},
      {Uncompressed(0xE436EB89), "QTMovie"},
      {Code("rpza"), "QTRpza"},
      {Code("smc "), "QTSmc"},
      {Code("rle "), "QTRle"},
      {Code("jpeg"), "QTJpeg"},
      {Uncompressed(0xE436EB8A), "PCMAudio_Obsolete"},
      {Base(0x0001), "PCM"},
      {Uncompressed(0xE436EB8B), "WAVE"},
      {Uncompressed(0xE436EB8C), "AU"},
      {Uncompressed(0xE436EB8D), "AIFF"},
      {Code("dvsd"), "dvsd_"},
      {Code("dvhd"), "dvhd"},
      {Code("dvsl"), "dvsl"},
      {GUIDFromText("{6E8D4A22-310C-11D0-B79A-00AA003767A7}"), "Line21_BytePair"},
      {GUIDFromText("{6E8D4A23-310C-11D0-B79A-00AA003767A7}"), "Line21_GOPPacket"},
      {GUIDFromText("{6E8D4A24-310C-11D0-B79A-00AA003767A7}"), "Line21_VBIRawData"},
      {Base(0x0009), "DRM_Audio"},
      {Base(0x0003), "IEEE_FLOAT"},
      {Base(0x0092), "DOLBY_AC3_SPDIF"},
      {Base(0x0240), "RAW_SPORT"},
      {Base(0x0241), "SPDIF_TAG_241h"},
      {GUIDFromText("{A0AF4F81-E163-11D0-BAD9-00609744111A}"), "DssVideo"},
      {GUIDFromText("{A0AF4F82-E163-11D0-BAD9-00609744111A}"), "DssAudio"},
      {GUIDFromText("{5A9B6A40-1A22-11D1-BAD9-00609744111A}"), "VPVideo"},
      {GUIDFromText("{5A9B6A41-1A22-11D1-BAD9-00609744111A}"), "VPVBI"},
      {Analog(0x0482DDE2), "AnalogVideo_NTSC_M"},
      {Analog(0x0482DDE5), "AnalogVideo_PAL_B"},
      {Analog(0x0482DDE6), "AnalogVideo_PAL_D"},
      {Analog(0x0482DDE7), "AnalogVideo_PAL_G"},
      {Analog(0x0482DDE8), "AnalogVideo_PAL_H"},
      {Analog(0x0482DDE9), "AnalogVideo_PAL_I"},
      {Analog(0x0482DDEA), "AnalogVideo_PAL_M"},
      {Analog(0x0482DDEB), "AnalogVideo_PAL_N"},
      {Analog(0x0482DDEC), "AnalogVideo_PAL_N_COMBO"},
      {Analog(0x0482DDF0), "AnalogVideo_SECAM_B"},
      {Analog(0x0482DDF1), "AnalogVideo_SECAM_D"},
      {Analog(0x0482DDF2), "AnalogVideo_SECAM_G"},
      {Analog(0x0482DDF3), "AnalogVideo_SECAM_H"},
      {Analog(0x0482DDF4), "AnalogVideo_SECAM_K"},
      {Analog(0x0482DDF5), "AnalogVideo_SECAM_K1"},
      {Analog(0x0482DDF6), "AnalogVideo_SECAM_L"},
      {Mpeg2(0xE06D8026), "MPEG2_VIDEO"},
      {Mpeg2(0xE06D8022), "MPEG2_PROGRAM"},
      {Mpeg2(0xE06D8023), "MPEG2_TRANSPORT"},
      {Mpeg2(0xE06D802B), "MPEG2_AUDIO"},
      {Mpeg2(0xE06D802C), "DOLBY_AC3"},
      {Mpeg2(0xE06D802D), "DVD_SUBPICTURE"},
      {Mpeg2(0xE06D8032), "DVD_LPCM_AUDIO"},
      {Mpeg2(0xE06D8033), "DTS"},
      {Mpeg2(0xE06D8034), "SDDS"},
      {Mpeg2(0xE06D802F), "PCI"},
      {Mpeg2(0xE06D8030), "DSI"},
      {Mpeg2(0xE06D8031), "PROVIDER"},
      {Code("MPG4"), "MS-MPEG4"},
      {Code("DIVX"), "DIVX"},
      {Base(0x0075), "VOXWARE_MetaSound"},
      // The Windows Media subtypes; those equal to one above never match here.
      {Base(0x0000), "(WM)Base"},
      {Uncompressed(0xE436EB78), "(WM)RGB1"},
      {Uncompressed(0xE436EB79), "(WM)RGB4"},
      {Uncompressed(0xE436EB7A), "(WM)RGB8"},
      {Uncompressed(0xE436EB7B), "(WM)RGB565"},
      {Uncompressed(0xE436EB7C), "(WM)RGB555"},
      {Uncompressed(0xE436EB7D), "(WM)RGB24"},
      {Uncompressed(0xE436EB7E), "(WM)RGB32"},
      {Code("I420"), "(WM)I420"},
      {Code("IYUV"), "(WM)IYUV"},
      {Code("YV12"), "(WM)YV12"},
      {Code("YUY2"), "(WM)YUY2"},
      {Code("UYVY"), "(WM)UYVY"},
      {Code("YVYU"), "(WM)YVYU"},
      {Code("YVU9"), "(WM)YVU9"},
      {Code("MP43"), "(WM)MP43"},
      {Code("MP4S"), "(WM)MP4S"},
      {Code("WMV1"), "WM Video 7 (WMV1)", "Windows Media Video 7 (WMV1)"},
      {Code("WMV2"), "WM Video 8 (WMV2)", "Windows Media Video 8 (WMV2)"},
      {Code("WMV3"), "WM Video 9 (WMV3)", "Windows Media Video 9 (WMV3)"},
      {Code("MSS1"), "WM Screen 9 (MSS1)", "Windows Media Screen 9 (MSS1)"},
      {Code("MSS2"), "WM Screen 9v2 (MSS2)", "Windows Media Screen 9v2 (MSS2)"},
      {Code("WMVP"), "WM Image 9 (WMVP)", "Windows Media Image 9 (WMVP)"},
      {Code("WVP2"), "WM Image 9v2 (WVP2)", "Windows Media Image 9v2 (WVP2)"},
      {Code("WMVA"), "WM Video Adv. (WMVA)", "WM Video Advanced (WMVA)"},
      {Mpeg2(0xE06D8026), "(WM)MPEG2_VIDEO"},
      {Base(0x0001), "(WM)PCM"},
      {Base(0x0009), "(WM)DRM"},
      {Base(0x0163), "WM Audio Lossless"},
      {Base(0x0162), "WM Audio 9"},
      {Base(0x0161), "WM Audio 8"},
      {Base(0x0161), "WM Audio 7"},
      {Base(0x0161), "WM Audio 2"},
      {Base(0x0130), "(WM)ACELPnet"},
      {Base(0x000A), "WM Speech (WMSP1)", "Windows Media Speech (WMSP1)"},
  };
  return rows;
}

struct TTagName {
  // As wide as a GUID's first field, so a subtype's Data1 can be compared whole, without cutting
  // it to 16 bits first.
  uint32_t Tag;
  const char* Name;
};

// The wave-format tags a subtype of the base form can carry (PCM is a row above).
constexpr TTagName kSubtypeTagNames[] = {
    {0, "UNKNOWN"}, {2, "ADPCM"}, {3, "IEEE_FLOAT"}, {4, "VSELP"}, {5, "IBM_CVSD"}, {6, "ALAW"},
    {7, "MULAW"}, {8, "DTS"}, {16, "OKI_ADPCM"}, {17, "DVI_ADPCM"}, {18, "MEDIASPACE_ADPCM"},
    {19, "SIERRA_ADPCM"}, {20, "G723_ADPCM"}, {21, "DIGISTD"}, {22, "DIGIFIX"}, {23, "DIALOGIC_OKI_ADPCM"},
    {24, "MEDIAVISION_ADPCM"}, {25, "CU_CODEC"}, {32, "YAMAHA_ADPCM"}, {33, "SONARC"},
    {34, "DSPGROUP_TRUESPEECH"}, {35, "ECHOSC1"}, {36, "AUDIOFILE_AF36"}, {37, "APTX"},
    {38, "AUDIOFILE_AF10"}, {39, "PROSODY_1612"}, {40, "LRC"}, {48, "DOLBY_AC2"}, {49, "GSM610"},
    {50, "MSNAUDIO"}, {51, "ANTEX_ADPCME"}, {52, "CONTROL_RES_VQLPC"}, {53, "DIGIREAL"}, {54, "DIGIADPCM"},
    {55, "CONTROL_RES_CR10"}, {56, "NMS_VBXADPCM"}, {57, "CS_IMAADPCM"}, {58, "ECHOSC3"},
    {59, "ROCKWELL_ADPCM"}, {60, "ROCKWELL_DIGITALK"}, {61, "XEBEC"}, {64, "G721_ADPCM"}, {65, "G728_CELP"},
    {66, "MSG723"}, {80, "MPEG"}, {82, "RT24"}, {83, "PAC"}, {85, "MPEGLAYER3"}, {89, "LUCENT_G723"},
    {96, "CIRRUS"}, {97, "ESPCM"}, {98, "VOXWARE"}, {99, "CANOPUS_ATRAC"}, {100, "G726_ADPCM"},
    {101, "G722_ADPCM"}, {103, "DSAT_DISPLAY"}, {105, "VOXWARE_BYTE_ALIGNED"}, {112, "VOXWARE_AC8"},
    {113, "VOXWARE_AC10"}, {114, "VOXWARE_AC16"}, {115, "VOXWARE_AC20"}, {116, "VOXWARE_RT24"},
    {117, "VOXWARE_RT29"}, {118, "VOXWARE_RT29HW"}, {119, "VOXWARE_VR12"}, {120, "VOXWARE_VR18"},
    {121, "VOXWARE_TQ40"}, {128, "SOFTSOUND"}, {129, "VOXWARE_TQ60"}, {130, "MSRT24"}, {131, "MVI_MVI2"},
    {132, "MVI_MVI2"}, {133, "DF_G726"}, {134, "DF_GSM610"}, {136, "ISIAUDIO"}, {137, "ONLIVE"},
    {145, "SBC24"}, {146, "DOLBY_AC3_SPDIF"}, {147, "MEDIASONIC_G723"}, {148, "PROSODY_8KBPS"},
    {151, "ZYXEL_ADPCM"}, {152, "PHILIPS_LPCBB"}, {153, "PACKED"}, {160, "MALDEN_PHONYTALK"},
    {256, "RHETOREX_ADPCM"}, {257, "IRAT"}, {273, "VIVO_G723"}, {274, "VIVO_SIREN"}, {291, "DIGITAL_G723"},
    {293, "SANYO_LD_ADPCM"}, {304, "SIPROLAB_ACEPLNET"}, {305, "SIPROLAB_ACELP4800"},
    {306, "SIPROLAB_ACELP8V3"}, {307, "SIPROLAB_G729"}, {308, "SIPROLAB_G729A"}, {309, "SIPROLAB_KELVIN"},
    {320, "G726ADPCM"}, {336, "QUALCOMM_PUREVOICE"}, {341, "TUBGSM"}, {352, "MSAUDIO1"},
    {512, "CREATIVE_ADPCM"}, {514, "CREATIVE_FASTSPEECH8"}, {515, "CREATIVE_FASTSPEECH10"},
    {528, "UHER_ADPCM"}, {544, "QUARTERDECK"}, {560, "ILINK_VC"}, {576, "RAW_SPORT"}, {592, "IPI_HSX"},
    {593, "IPI_RPELP"}, {608, "CS2"}, {624, "SONY_SCX"}, {768, "FM_TOWNS_SND"}, {1024, "BTV_DIGITAL"},
    {1104, "QDESIGN_MUSIC"}, {1664, "VME_VMPCM"}, {1665, "TPC"}, {4096, "OLIGSM"}, {4097, "OLIADPCM"},
    {4098, "OLICELP"}, {4099, "OLISBC"}, {4100, "OLIOPR"}, {4352, "LH_CODEC"}, {5120, "NORRIS"},
    {5376, "SOUNDSPACE_MUSICOMPRESS"}, {8192, "DVM"}, {65534, "EXTENSIBLE"},
};

// The shorter table of the description's "WaveFormatTag: ".
constexpr TTagName kDescriptionTagNames[] = {
    {1, "PCM"}, {2, "ADPCM"}, {3, "IEEE_FLOAT"}, {5, "IBM_CVSD"}, {6, "ALAW"}, {7, "MULAW"},
    {16, "OKI_ADPCM"}, {17, "DVI_ADPCM"}, {18, "MEDIASPACE_ADPCM"}, {19, "SIERRA_ADPCM"},
    {20, "G723_ADPCM"}, {21, "DIGISTD"}, {22, "DIGIFIX"}, {23, "DIALOGIC_OKI_ADPCM"},
    {24, "MEDIAVISION_ADPCM"}, {32, "YAMAHA_ADPCM"}, {33, "SONARC"}, {34, "DSPGROUP_TRUESPEECH"},
    {35, "ECHOSC1"}, {36, "AUDIOFILE_AF36"}, {37, "APTX"}, {38, "AUDIOFILE_AF10"}, {48, "DOLBY_AC2"},
    {49, "GSM610"}, {50, "MSNAUDIO"}, {51, "ANTEX_ADPCME"}, {52, "CONTROL_RES_VQLPC"}, {53, "DIGIREAL"},
    {54, "DIGIADPCM"}, {55, "CONTROL_RES_CR10"}, {56, "NMS_VBXADPCM"}, {57, "CS_IMAADPCM"},
    {58, "ECHOSC3"}, {59, "ROCKWELL_ADPCM"}, {60, "ROCKWELL_DIGITALK"}, {61, "XEBEC"}, {64, "G721_ADPCM"},
    {65, "G728_CELP"}, {80, "MPEG"}, {85, "MPEGLAYER3"}, {96, "CIRRUS"}, {97, "ESPCM"}, {98, "VOXWARE"},
    {99, "CANOPUS_ATRAC"}, {100, "G726_ADPCM"}, {101, "G722_ADPCM"}, {102, "DSAT"}, {103, "DSAT_DISPLAY"},
    {117, "VOXWARE"}, {128, "SOFTSOUND"}, {256, "RHETOREX_ADPCM"}, {512, "CREATIVE_ADPCM"},
    {514, "CREATIVE_FASTSPEECH8"}, {515, "CREATIVE_FASTSPEECH10"}, {544, "QUARTERDECK"},
    {768, "FM_TOWNS_SND"}, {1024, "BTV_DIGITAL"}, {4096, "OLIGSM"}, {4097, "OLIADPCM"}, {4098, "OLICELP"},
    {4099, "OLISBC"}, {4100, "OLIOPR"}, {4352, "LH_CODEC"}, {5120, "NORRIS"},
};

// Scans from the top and returns the first match, or null for an unlisted tag, which the callers
// must test. The table's length is deduced from the array, so entries can be added without keeping
// a count anywhere.
template <size_t N>
const char* FindTag(const TTagName (&table)[N], uint32_t tag) {
  for (const TTagName& row : table)
    if (row.Tag == tag) return row.Name;
  return nullptr;
}

// The four characters of a FOURCC; a zero byte ends them.
std::string TypeFourCCText(uint32_t code) {
  // Undoes the packing of Code: 0x32595559 gives "YUY2" again. The value 0 gives an empty text,
  // which is what plain RGB has as its compression.
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = char((code >> (8 * i)) & 0xFF);
    // Ends the text, not just this character: 0x00010041 gives "A", and the 1 in the third byte is
    // not reached. Other bytes go in as they are, printable or not.
    if (c == 0) break;
    text += c;
  }
  return text;
}

// The values travel through C variable arguments, so callers must pass plain types that fit the
// format: hence the int casts and c_str() at the calls, where a std::string could not go.
std::string Printf(const char* format, auto... values) {
  char text[256];
  // snprintf cuts the text at 255 characters and still ends it with a zero. The longest picture
  // text made below has about 40 characters, so a longer format should be measured against the
  // buffer.
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// One major type and its name, with a switch for leaving that name out of the short description.
struct TMajorName {
  TGUID Guid;
  const char* Name;
  // Set for audio and video, whose kind the short form does not spell out: it then begins with the
  // subtype, as in "YUY2 VI: ", where another major type gives "Interleaved@dvsd_ ".
  bool LongOnly;
};

// Filled on the first call, when MEDIATYPE_Audio and MEDIATYPE_Video are copied in, so those
// constants must have their values by then.
const std::vector<TMajorName>& MajorNames() {
  static const std::vector<TMajorName> names = {
      {GUIDFromText("{0482DEE1-7817-11CF-8A03-00AA006ECB65}"), "AnalogAudio", false},
      {GUIDFromText("{0482DDE1-7817-11CF-8A03-00AA006ECB65}"), "Analogvideo", false},
      {MEDIATYPE_Audio, "Audio", true},
      {MEDIATYPE_Video, "Video", true},
      {GUIDFromText("{670AEA80-3A82-11D0-B79B-00AA003767A7}"), "AUXLine21Data", false},
      {Code("file"), "File", false},
      {Code("iavs"), "Interleaved", false},
      {Code("lmrt"), "LMRT", false},
      {Code("mids"), "Midi", false},
      {GUIDFromText("{E06D8020-DB46-11CF-B4D1-00805F6CBBEA}"), "MPEG2_PES", false},
      {Code("scmd"), "ScriptCommand", false},
      {GUIDFromText("{E436EB83-524F-11CE-9F53-0020AF0BA770}"), "Stream", false},
      {Code("txts"), "Text", false},
      {GUIDFromText("{0482DEE3-7817-11CF-8A03-00AA006ECB65}"), "Timecode", false},
      {Code("urls"), "URL_STREAM", false},
  };
  return names;
}

// The format types named by a word alone.
const std::vector<std::pair<TGUID, const char*>>& PlainFormatNames() {
  static const std::vector<std::pair<TGUID, const char*>> names = {
      {GUIDFromText("{05589F84-C356-11CE-BF01-00AA0055595A}"), "DvInfo"},
      {GUIDFromText("{05589F83-C356-11CE-BF01-00AA0055595A}"), "MPEGStreams"},
      {GUIDFromText("{E06D80E4-DB46-11CF-B4D1-00805F6CBBEA}"), "DolbyAC3"},
      {GUIDFromText("{E06D80E5-DB46-11CF-B4D1-00805F6CBBEA}"), "MPEG2Audio"},
      {GUIDFromText("{E06D80E6-DB46-11CF-B4D1-00805F6CBBEA}"), "DVD_LPCMAudio"},
      {GUIDFromText("{5C8510F2-DEBE-4CA7-BBA5-F07A104F8DFF}"), "WM_Script"},
      {GUIDFromText("{DA1E6B13-8359-4050-B398-388E965BF00C}"), "WM_WebStream"},
  };
  return names;
}

}  // namespace

// These three stand outside the unnamed namespace for other files to use. A const at namespace
// scope is private to its file by default; the extern declarations in the header are what give
// them external linkage.
const TGUID FORMAT_VideoInfo2 = GUIDFromText("{F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA}");
const TGUID FORMAT_MPEGVideo = GUIDFromText("{05589F82-C356-11CE-BF01-00AA0055595A}");
const TGUID FORMAT_MPEG2Video = GUIDFromText("{E06D80E3-DB46-11CF-B4D1-00805F6CBBEA}");

// Chooses by major type and format type, then checks the block's length before it points a header
// at it. No bytes are copied, and since the structs are packed to one byte, they may start at any
// address. A block that is too short for its format type leaves its pointers null and, with none
// set, the result false.
bool GetVideoInfoFromMediaType(const TKEL_MediaType& mediaType, TKEL_MediaFormatPointers& pointers) {
  // Cleared before any early return, so a struct used again cannot keep pointers into an earlier
  // block.
  pointers = TKEL_MediaFormatPointers{};
  const auto& block = mediaType.Format;
  if (block.empty()) return false;
  const uint8_t* data = block.data();
  const size_t size = block.size();
  // Offsets count bytes from the start of the block; each one used below lies within the size
  // tested in the same branch.
  auto at = [&](size_t offset) { return data + offset; };
  if (mediaType.Majortype == MEDIATYPE_Video) {
    const TGUID& f = mediaType.Formattype;
    // 88 is the whole TKEL_VideoInfoHeader. Its picture header starts at 48, after two rectangles
    // of 16 bytes, two 4-byte rates and the 8-byte frame time, and 48 + 40 = 88. Whatever follows
    // in the block is not examined.
    if (f == FORMAT_VideoInfo && size >= 88) {
      pointers.VideoInfo = reinterpret_cast<const TKEL_VideoInfoHeader*>(data);
      pointers.BitmapInfoHeader = reinterpret_cast<const TKEL_BitmapInfoHeader*>(at(48));
    } else if (f == FORMAT_VideoInfo2 && size >= 112) {
      pointers.VideoInfo2 = reinterpret_cast<const TKEL_VideoInfoHeader2*>(data);
      // Six more 4-byte fields stand before the picture header here than in the first form: 48 +
      // 24 = 72, and 72 + 40 gives the 112 tested above.
      pointers.BitmapInfoHeader = reinterpret_cast<const TKEL_BitmapInfoHeader*>(at(72));
    } else if (f == FORMAT_MPEGVideo && size >= 104) {
      // The packed struct takes 97 bytes (88 + 4 + 4 + 1), which is 104 when rounded up to a
      // multiple of 8, so the tested length covers it.
      pointers.Mpeg1VideoInfo = reinterpret_cast<const TKEL_Mpeg1VideoInfo*>(data);
      // Valid at the same address because hdr is the first member of the MPEG-1 struct; a field
      // put before it would break this cast and the offset 48.
      pointers.VideoInfo = reinterpret_cast<const TKEL_VideoInfoHeader*>(data);
      pointers.BitmapInfoHeader = reinterpret_cast<const TKEL_BitmapInfoHeader*>(at(48));
    } else if (f == FORMAT_MPEG2Video && size >= 136) {
      // 136 is the second video header's 112 plus six 4-byte fields, the last being only the first
      // element of the sequence header. Its further bytes, as counted by cbSequenceHeader, are not
      // compared with the block's size.
      pointers.Mpeg2VideoInfo = reinterpret_cast<const TKEL_Mpeg2VideoInfo*>(data);
      pointers.VideoInfo2 = reinterpret_cast<const TKEL_VideoInfoHeader2*>(data);
      pointers.BitmapInfoHeader = reinterpret_cast<const TKEL_BitmapInfoHeader*>(at(72));
    }
  } else if (mediaType.Majortype == MEDIATYPE_Audio && mediaType.Formattype == FORMAT_WaveFormatEx) {
    // Decided by length alone: a plain header followed by 22 extra bytes also reaches 40 and sets
    // this pointer. Being non-null therefore says nothing about wFormatTag.
    if (size >= 40) pointers.WaveFormatExtensible = reinterpret_cast<const TKEL_WaveFormatExtensible*>(data);
    // Set for the longer form too, since the extensible struct begins with the plain one; readers
    // of the common fields need only this pointer.
    if (size >= 18) pointers.WaveFormatEx = reinterpret_cast<const TKEL_WaveFormatEx*>(data);
  }
  return pointers.VideoInfo || pointers.VideoInfo2 || pointers.Mpeg1VideoInfo || pointers.Mpeg2VideoInfo ||
         pointers.BitmapInfoHeader || pointers.WaveFormatExtensible || pointers.WaveFormatEx;
}

// Tries the rows first, then reads the first field as a tag or FOURCC if the rest of the GUID has
// the base form, and spells out the GUID last. The name can come back empty: tag 200, for example,
// has the base form but stands in neither table.
void GetMediaSubtypeName(const TGUID& subtype, bool shortName, std::string& name) {
  name.clear();
  for (const TSubtypeRow& row : SubtypeRows()) {
    if (row.Guid != subtype) continue;
    // For WMV3 the long form gives "Windows Media Video 9 (WMV3)" and the short one "WM Video 9
    // (WMV3)".
    name = !shortName && row.LongName ? row.LongName : row.Name;
    return;
  }
  TGUID base = subtype;
  // With the first field zeroed, equality with Base(0) means that all the other fields match, so
  // the GUID differs from the base in Data1 only.
  base.Data1 = 0;
  if (base == Base(0)) {
    // 65534 is the highest tag in the table, so greater values are read as characters. 85 is
    // looked up and gives "MPEGLAYER3", while 0x34363248 is spelled out as "H264".
    if (subtype.Data1 > 65534) {
      name = TypeFourCCText(subtype.Data1);
    } else if (const char* tag = FindTag(kSubtypeTagNames, subtype.Data1)) {
      name = tag;
    }
    return;
  }
  name = "UnKnown " + GUIDToString(subtype);
}

// Builds the text from left to right: major type, subtype, format. Each part has a fallback, so an
// unknown GUID or a short block shortens or blurs the text but does not stop it.
void GetMediaTypeDescription(const TKEL_MediaType& mediaType, bool shortName, std::string& text) {
  text = shortName ? "" : "Major Type: ";
  // Stays in place when no row matches, in the short form too, which then starts with "UnKnown @".
  const char* major = "UnKnown ";
  for (const TMajorName& row : MajorNames()) {
    if (row.Guid != mediaType.Majortype) continue;
    major = row.LongOnly && shortName ? "" : row.Name;
    break;
  }
  text += major;
  if (!shortName)
    text += " - Sub Type: ";
  else if (!text.empty())
    text += "@";
  std::string subtype;
  GetMediaSubtypeName(mediaType.Subtype, shortName, subtype);
  text += subtype;
  text += shortName ? " " : ", Format: ";

  TKEL_MediaFormatPointers p;
  // The result can be ignored: on failure every pointer is null, and the code below tests the
  // pointer it needs.
  GetVideoInfoFromMediaType(mediaType, p);
  const TKEL_BitmapInfoHeader* bih = p.BitmapInfoHeader;
  // Without a picture header this yields an empty text, so only the format's label remains. The
  // height is printed with its sign, so a top-down picture shows as 320x-240.
  auto videoDetails = [&](bool withCompression) {
    if (!bih) return std::string();
    if (!withCompression) return Printf("%dx%d, %d bits", bih->biWidth, bih->biHeight, int(bih->biBitCount));
    // The temporary string behind c_str() lives until the end of this full expression, after
    // Printf has used it. For plain RGB it is empty, and the details begin with a space.
    return Printf("%s %dx%d, %d bits", TypeFourCCText(bih->biCompression).c_str(), bih->biWidth, bih->biHeight,
                  int(bih->biBitCount));
  };
  const TGUID& f = mediaType.Formattype;
  if (f == FORMAT_VideoInfo) {
    // The short form drops the compression, as the subtype in front normally names it already.
    text += (shortName ? "VI: " : "VideoInfo ") + videoDetails(!shortName);
  } else if (f == FORMAT_VideoInfo2) {
    text += (shortName ? "VI2: " : "VideoInfo2 ") + videoDetails(!shortName);
  } else if (f == FORMAT_WaveFormatEx) {
    // Null when the block has under 18 bytes or the major type is not audio; the format part then
    // stays empty.
    if (const TKEL_WaveFormatEx* w = p.WaveFormatEx) {
      if (!shortName) {
        const char* tag = FindTag(kDescriptionTagNames, w->wFormatTag);
        // An unlisted tag appears as its number. Tag 85 at 44100 Hz with 0 bits and 2 channels
        // reads " WaveFormatTag: MPEGLAYER3(44100 Hertz, 0 Bits, 2 Channels)"; the short form
        // below makes it "(44100Hz, 2)".
        text += std::string(" WaveFormatTag: ") + (tag ? tag : std::to_string(w->wFormatTag));
        text += Printf("(%d Hertz, %d Bits, %d Channels)", int(w->nSamplesPerSec), int(w->wBitsPerSample),
                       int(w->nChannels));
      } else {
        text += Printf("(%dHz, %d)", int(w->nSamplesPerSec), int(w->nChannels));
      }
    }
  } else if (f == FORMAT_MPEGVideo) {
    // Both forms share this label and include the compression, unlike the two formats above.
    text += "MPEGVideo " + videoDetails(true);
  } else if (f == FORMAT_MPEG2Video) {
    text += "MPEGStreams " + videoDetails(true);
  } else if (f != TGUID{}) {
    const char* plain = "Unknown format";
    for (const auto& [guid, name] : PlainFormatNames())
      if (guid == f) plain = name;
    text += plain;
  }
}
