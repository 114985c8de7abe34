/*
 * Builds the choices the export offers: file sinks, muxers and encoders sorted into lists by
 * target format, plus codec lists for AVI taken from FFmpeg. The filter lists come from one scan
 * over three filter categories, which tests names and, where a name is not enough, creates the
 * filter and looks at it. AddSortedUnique keeps every scanned list ordered and free of repeated
 * names. ExportFilterLists runs the scan once and keeps the result, while the two AVI functions
 * build their list on each call.
 */
#include "export/KEL_ExportFilterLists.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>

#include "foundation/Globale_Routines.h"
#include "foundation/UserDialogs.h"
#include "media/KEL_FilterCategories.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "media/KEL_WriteFilters.h"

namespace {

bool Contains(const std::string& text, const char* fragment) { return text.find(fragment) != std::string::npos; }

bool ContainsAny(const std::string& text, std::initializer_list<const char*> fragments) {
  return std::any_of(fragments.begin(), fragments.end(), [&](const char* f) { return Contains(text, f); });
}

bool InList(const TKEL_ExportList& list, const std::string& name) {
  const std::string lower = LowerCase(name);
  return std::any_of(list.begin(), list.end(), [&](const TKEL_ExportListEntry& e) { return LowerCase(e.Name) == lower; });
}

// The wave format tag an encoder's output offers: from its pin, or, while the pin offers no
// type before its input is connected, from the encoder's codec (its name's first word).
bool OffersWaveTag(TKEL_BaseFilter* filter, const std::string& lowerName, uint16_t tag) {
  if (FilterSupportsMediaType(filter, MEDIATYPE_Audio, TKEL_PinDirection::Output, tag, TGUID{})) return true;
  // Leading blanks are skipped and the text up to the next blank is looked up, so "libmp3lame mp3
  // encoder" asks FFmpeg for "libmp3lame". A name without a blank is used whole.
  const std::string codecName = lowerName.substr(lowerName.find_first_not_of(' '));
  const AVCodec* codec = avcodec_find_encoder_by_name(codecName.substr(0, codecName.find(' ')).c_str());
  if (!codec) return false;
  // Tag 85 is MP3 and tag 1 is PCM in the wave format numbering; any other tag gives false on this
  // path.
  return (tag == 85 && codec->id == AV_CODEC_ID_MP3) || (tag == 1 && codec->id == AV_CODEC_ID_PCM_S16LE);
}

void ClassifyAudioEncoder(TKEL_ExportFilterLists& l, int32_t object, const std::string& lower, const std::string& name) {
  // Nothing when the filter cannot be made.
  std::shared_ptr<TKEL_BaseFilter> filter;
  try {
    filter = CreateFilterFromListObject(object);
  } catch (const std::exception&) {
  }
  if (!filter) return;
  if (Contains(lower, "lame audio encoder")) {
    // This encoder is known to fit all three lists, so its pin is not asked.
    for (TKEL_ExportList* list : {&l.MPGAudio, &l.WAVAudio, &l.MP3Audio}) AddSortedUnique(*list, name, object);
    return;
  }
  if (ExportAudioNameIsMPG(lower)) AddSortedUnique(l.MPGAudio, name, object);
  if (OffersWaveTag(filter.get(), lower, 1))
    AddSortedUnique(l.WAVAudio, name, object);
  // A WAV file can carry MP3 data, hence both lists. An encoder that offers tag 1 as well is
  // already in WAVAudio, and the second add does nothing.
  if (OffersWaveTag(filter.get(), lower, 85)) {
    AddSortedUnique(l.MP3Audio, name, object);
    AddSortedUnique(l.WAVAudio, name, object);
  }
}

}  // namespace

TKEL_ExportFilterLists BuildExportFilterLists(const TKEL_ExportScanProgress& progress) {
  TKEL_ExportFilterLists l;
  const TKEL_FilterCategory& legacy = GetFilterCategory(TKEL_FilterCategoryKind::LegacyFilter);
  // File sinks: the legacy filters that write files; muxers by their names.
  l.FileSinks.push_back({"- none -", -1});
  // Object -1 marks an entry with no filter behind it; AddSortedUnique relies on it to keep such
  // entries on top.
  l.Muxers.push_back({"- none -", -1});
  const int32_t n = legacy.GetCount();
  try {
    for (int32_t i = 0; i < n; ++i) {
      const std::string name = legacy.GetFriendlyName(i);
      if (!IsFilterAllowed(nullptr, name, false)) continue;
      if (progress) progress("Scanning (" + std::to_string(i) + " / " + std::to_string(n) + "): \r" + name);
      const std::string lower = LowerCase(name);
      // The blank before the word matters: "avi mux" matches but "avi demux" does not. A muxer is
      // listed by name alone, without being created or tested as a file sink.
      if (Contains(lower, " multiplexer") || Contains(lower, " mux")) {
        AddSortedUnique(l.Muxers, name, legacy.ListObject(i));
        continue;
      }
      // A filter that throws while it is made counts as none.
      std::shared_ptr<TKEL_BaseFilter> f;
      try {
        f = legacy.CreateFilter(i);
      } catch (const std::exception&) {
      }
      if (f && FileSinkOf(f.get())) AddSortedUnique(l.FileSinks, name, legacy.ListObject(i));
    }
  } catch (const std::exception& e) {
    // Any other failure ends the scan; the lists keep what it found so far.
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut(e.what(), "Error scanning filters", 20000, MB_OK);
  }
  l.AVIAudio.push_back({" - none, uncompressed -", -1});
  l.WAVAudio.push_back({" - none, unchanged -", -1});
  l.MPGAudio.push_back({" - none, unchanged -", -1});
  const TKEL_FilterCategory& audio = GetFilterCategory(TKEL_FilterCategoryKind::AudioCompressor);
  for (int32_t i = 0; i < audio.GetCount(); ++i) {
    const std::string name = audio.GetFriendlyName(i);
    const std::string lower = LowerCase(name);
    if (!IsFilterAllowed(nullptr, name, false) || Contains(lower, "decoder")) continue;
    // Listed before the encoder is created, so one that cannot be made still appears for AVI. The
    // leading blank belongs to the shown name; the lower-case name used for matching has none.
    AddSortedUnique(l.AVIAudio, " " + name, audio.ListObject(i));
    ClassifyAudioEncoder(l, audio.ListObject(i), lower, " " + name);
  }
  l.AVIVideo.push_back({" - none, uncompressed -", -1});
  l.MPGVideo.push_back({" - none, uncompressed -", -1});
  const TKEL_FilterCategory& video = GetFilterCategory(TKEL_FilterCategoryKind::VideoCompressor);
  for (int32_t i = 0; i < video.GetCount(); ++i) {
    const std::string name = video.GetFriendlyName(i);
    const std::string lower = LowerCase(name);
    if (!IsFilterAllowed(nullptr, name, false) || Contains(lower, "decoder") || Contains(lower, "ffdshow video codec"))
      continue;
    AddSortedUnique(l.AVIVideo, " " + name, video.ListObject(i));
    if (ExportVideoNameIsMPG(lower)) AddSortedUnique(l.MPGVideo, " " + name, video.ListObject(i));
  }
  // The legacy filters hold no encoders here: every encoder is in the two categories.
  return l;
}

// The search is case-sensitive and the fragments are lower case, so the caller must lower the name
// first: "AAC" would not match.
bool ExportAudioNameIsMPG(const std::string& lowerName) {
  return ContainsAny(lowerName, {"mpeg", "h.264", "h264", "aac"});
}

bool ExportVideoNameIsMPG(const std::string& lowerName) { return ContainsAny(lowerName, {"mpeg", "h.264", "h264"}); }

// Names that differ only in case count as the same, and the first one added keeps its object. With
// "- none -", "Alpha" and "gamma" listed, "Beta" goes in before "gamma".
void AddSortedUnique(TKEL_ExportList& list, const std::string& name, int32_t object) {
  if (InList(list, name)) return;
  // "none" entries stay first; the rest sorted without regard to case.
  auto at = std::find_if(list.begin(), list.end(), [&](const TKEL_ExportListEntry& e) {
    return e.Object >= 0 && LowerCase(e.Name) > LowerCase(name);
  });
  list.insert(at, {name, object});
}

const TKEL_ExportFilterLists& ExportFilterLists(const TKEL_ExportScanProgress& progress) {
  // The scan runs on the first call and reports to that call's progress; later calls ignore
  // theirs. The progress callback must not call this function, since re-entering a static's
  // initialisation is undefined.
  static const TKEL_ExportFilterLists lists = BuildExportFilterLists(progress);
  return lists;
}

std::vector<TKEL_AVIVideoChoice> ExportAVIVideoChoices() {
  std::vector<TKEL_AVIVideoChoice> list{{"Full frames (uncompressed)", 0}};
  const AVCodecTag* tags[] = {avformat_get_riff_video_tags(), nullptr};
  void* it = nullptr;
  while (const AVCodec* c = av_codec_iterate(&it)) {
    // Raw video is left out because the first entry already stands for it.
    if (!av_codec_is_encoder(c) || c->type != AVMEDIA_TYPE_VIDEO || c->id == AV_CODEC_ID_RAWVIDEO) continue;
    const uint32_t tag = av_codec_get_tag(tags, c->id);
    // Tag 0 means the RIFF table has no code for this codec, so an AVI file could not name it.
    if (tag == 0) continue;
    // One entry a codec: its first encoder.
    if (std::any_of(list.begin(), list.end(), [&](const TKEL_AVIVideoChoice& e) { return e.FourCC == tag; })) continue;
    list.push_back({std::string(c->name) + (c->long_name ? std::string(" ") + c->long_name : ""), tag});
  }
  return list;
}

std::vector<TKEL_AVIAudioChoice> ExportAVIAudioChoices(int32_t sampleRate) {
  // The last number is bytes per second: two channels of two bytes make 4 per sample, so 48000 Hz
  // gives 192000.
  std::vector<TKEL_AVIAudioChoice> list{
      {"PCM " + std::to_string(sampleRate) + " Hz, 16 Bit, Stereo", 1, uint32_t(sampleRate) * 4}};
  const AVCodecTag* tags[] = {avformat_get_riff_audio_tags(), nullptr};
  void* it = nullptr;
  while (const AVCodec* c = av_codec_iterate(&it)) {
    if (!av_codec_is_encoder(c) || c->type != AVMEDIA_TYPE_AUDIO || c->id == AV_CODEC_ID_PCM_S16LE) continue;
    const uint32_t tag = av_codec_get_tag(tags, c->id);
    // The tag is stored in 16 bits, so a larger one would be cut to a wrong value. FFmpeg does not
    // open experimental encoders by default.
    if (tag == 0 || tag > 0xFFFF || (c->capabilities & AV_CODEC_CAP_EXPERIMENTAL)) continue;
    // The rate list ends with 0; a null list sets no limit, and the codec is kept.
    if (c->supported_samplerates) {
      bool rate = false;
      for (const int* r = c->supported_samplerates; *r; ++r) rate |= *r == sampleRate;
      if (!rate) continue;
    }
    // Checked once per codec, before its three entries go in, because they share one tag. The PCM
    // entry holds tag 1, so other codecs with that tag are skipped too.
    if (std::any_of(list.begin(), list.end(), [&](const TKEL_AVIAudioChoice& e) { return e.FormatTag == tag; }))
      continue;
    // One kBit/s is 1000 / 8 = 125 bytes per second, so 128 becomes 16000.
    for (int kbit : {128, 192, 256})
      list.push_back({std::string(c->name) + " " + std::to_string(kbit) + " kBit/s, Stereo", uint16_t(tag),
                      uint32_t(kbit) * 125});
  }
  return list;
}
