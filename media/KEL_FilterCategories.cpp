/*
 * Lists the encoders, multiplexers and registered filters that can be put into a write graph,
 * creates the chosen one, and queries, sets up and connects filter pins. The three shared
 * categories rebuild their entries on each call, so an index holds only while the registered
 * factories stay the same. A list choice travels as one number made of category tag and index,
 * which CreateFilterFromListObject takes apart. The pin functions work on any filter, whichever
 * way it was made.
 */
#include "media/KEL_FilterCategories.h"

#include <algorithm>
#include <array>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

std::mutex gFactoryLock;
// A local static is built on first use, so a factory can be registered during static
// initialisation of another file. Callers hold gFactoryLock while they use the reference.
std::vector<TKEL_OwnFilterFactory>& Factories() {
  static std::vector<TKEL_OwnFilterFactory> list;
  return list;
}

// The muxers that write files the export offers, in the list's order.
const char* const kExportMuxers[] = {"avi", "asf", "mpeg", "vob", "mpegts"};

std::string Upper(std::string s) {
  // The cast matters because toupper is undefined for negative char values.
  for (char& c : s) c = char(std::toupper(uint8_t(c)));
  return s;
}

}  // namespace

void RegisterOwnFilterFactory(TKEL_OwnFilterFactory factory) {
  std::lock_guard<std::mutex> guard(gFactoryLock);
  auto& list = Factories();
  // A factory with the same class id is replaced, not doubled. The new one goes to the end, which
  // shifts the indexes of those behind the old one. The erase must come before the move, as it
  // still reads factory.CLSID.
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& f) { return f.CLSID == factory.CLSID; }), list.end());
  list.push_back(std::move(factory));
}

void UnregisterOwnFilterFactory(const TGUID& clsid) {
  std::lock_guard<std::mutex> guard(gFactoryLock);
  auto& list = Factories();
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& f) { return f.CLSID == clsid; }), list.end());
}

TKEL_FilterCategory::TKEL_FilterCategory(TKEL_FilterCategoryKind kind, uint16_t tag) : Kind(kind), Tag(tag) {}

// The legacy order is multiplexers, file writer, then registered factories, so registering one
// does not shift the built-in entries. Create only runs later, from CreateFilter, when the factory
// lock is free again.
std::vector<TKEL_FilterCategory::TEntry> TKEL_FilterCategory::Entries() const {
  std::vector<TEntry> list;
  if (Kind == TKEL_FilterCategoryKind::LegacyFilter) {
    // A multiplexer that the linked FFmpeg lacks is left out, and the entries after it move up.
    for (const char* m : kExportMuxers)
      if (av_guess_format(m, nullptr, nullptr)) {
        std::string name = Upper(m) + " multiplexer";
        list.push_back({name, MuxerCLSID(m), [m, name] { return CreateMuxerFilter(m, name); }});
      }
    list.push_back({"File writer", CLSID_FileWriter, [] { return CreateFileWriterFilter(); }});
    std::lock_guard<std::mutex> guard(gFactoryLock);
    for (const auto& f : Factories()) list.push_back({f.Name, f.CLSID, f.Create});
    return list;
  }
  bool video = Kind == TKEL_FilterCategoryKind::VideoCompressor;
  // av_codec_get_tag expects a list of tables that ends with a null pointer.
  const AVCodecTag* tags[] = {video ? avformat_get_riff_video_tags() : avformat_get_riff_audio_tags(), nullptr};
  void* it = nullptr;
  while (const AVCodec* c = av_codec_iterate(&it)) {
    if (!av_codec_is_encoder(c) || c->type != (video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO)) continue;
    // Experimental encoders and those marked as hardware are not offered.
    if (c->capabilities & (AV_CODEC_CAP_EXPERIMENTAL | AV_CODEC_CAP_HARDWARE)) continue;
    // A tag of 0 means that the codec has no entry in the RIFF table, so its encoder is skipped.
    if (av_codec_get_tag(tags, c->id) == 0) continue;
    std::string codec = c->name;
    std::string name = c->long_name ? codec + " " + c->long_name : codec;
    list.push_back({name, EncoderCLSID(codec), [codec, name] { return CreateEncoderFilter(codec, name); }});
  }
  return list;
}

// Builds the whole list just to count it; the getters below do the same, so a loop over them
// enumerates once per call.
int32_t TKEL_FilterCategory::GetCount() const { return int32_t(Entries().size()); }

std::string TKEL_FilterCategory::GetFriendlyName(int32_t index) const {
  auto list = Entries();
  return index >= 0 && index < int32_t(list.size()) ? list[size_t(index)].Name : std::string();
}

TGUID TKEL_FilterCategory::GetCLSID(int32_t index) const {
  auto list = Entries();
  return index >= 0 && index < int32_t(list.size()) ? list[size_t(index)].CLSID : TGUID{};
}

// An index out of range gives null, while an exception from Create passes through to the caller.
std::shared_ptr<TKEL_BaseFilter> TKEL_FilterCategory::CreateFilter(int32_t index) const {
  auto list = Entries();
  if (index < 0 || index >= int32_t(list.size())) return nullptr;
  return list[size_t(index)].Create();
}

int32_t TKEL_FilterCategory::IndexOfCLSID(const TGUID& clsid) const {
  auto list = Entries();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].CLSID == clsid) return int32_t(i);
  return -1;
}

// Each tag must be unique, since CreateFilterFromListObject finds the category by it. A kind
// outside the enumeration falls to the legacy category.
const TKEL_FilterCategory& GetFilterCategory(TKEL_FilterCategoryKind kind) {
  static const TKEL_FilterCategory audio(TKEL_FilterCategoryKind::AudioCompressor, 0x0A01);
  static const TKEL_FilterCategory video(TKEL_FilterCategoryKind::VideoCompressor, 0x0A02);
  static const TKEL_FilterCategory legacy(TKEL_FilterCategoryKind::LegacyFilter, 0x0A03);
  switch (kind) {
    case TKEL_FilterCategoryKind::AudioCompressor: return audio;
    case TKEL_FilterCategoryKind::VideoCompressor: return video;
    default: return legacy;
  }
}

std::shared_ptr<TKEL_BaseFilter> CreateFilterFromListObject(int32_t object) {
  if (object < 0) return nullptr;
  // The low 16 bits hold the tag and the high bits the index: 0x00030A02 (199170) is entry 3 of
  // the video compressors. Negative numbers, such as the -1 of "- None -", were turned away above.
  uint16_t tag = uint16_t(uint32_t(object) & 0xFFFF);
  int32_t index = int32_t(uint32_t(object) >> 16);
  for (auto kind : {TKEL_FilterCategoryKind::AudioCompressor, TKEL_FilterCategoryKind::VideoCompressor,
                    TKEL_FilterCategoryKind::LegacyFilter}) {
    const auto& c = GetFilterCategory(kind);
    if (c.Tag == tag) {
      // A filter that cannot be built looks to the caller like an unknown choice: both give null.
      try {
        return c.CreateFilter(index);
      } catch (const std::exception&) {
        return nullptr;
      }
    }
  }
  return nullptr;
}

bool FilterSupportsMediaType(TKEL_BaseFilter* filter, const TGUID& majorType, TKEL_PinDirection direction,
                             uint16_t formatTag, const TGUID& subtype) {
  if (!filter) return false;
  for (int i = 0; i < filter->GetPinCount(); ++i) {
    TKEL_Pin* pin = filter->GetPin(i);
    if (pin->Direction != direction) continue;
    // The pin is asked for its types by rising position until it answers anything but S_OK.
    for (int32_t pos = 0;; ++pos) {
      TKEL_MediaType t;
      if (pin->GetMediaType(pos, t) != S_OK) break;
      // A null subtype accepts every subtype of the major type.
      if (t.Majortype != majorType || (subtype != TGUID{} && t.Subtype != subtype)) continue;
      // A format tag of 0 skips this step. Otherwise the type must have a readable format block,
      // and for audio its wFormatTag must be equal.
      if (formatTag != 0) {
        TKEL_MediaFormatPointers p;
        if (!GetVideoInfoFromMediaType(t, p)) continue;
        if (majorType == MEDIATYPE_Audio && (!p.WaveFormatEx || p.WaveFormatEx->wFormatTag != formatTag)) continue;
      }
      return true;
    }
  }
  return false;
}

HRESULT SetPinStreamFormat(TKEL_BaseFilter* filter, TKEL_PinDirection direction, const TKEL_MediaType* type) {
  if (!filter || !type) return E_INVALIDARG;
  // This result stands when no pin of the direction can be configured; otherwise the caller gets
  // the answer of the last pin tried.
  HRESULT last = E_NOINTERFACE;
  for (int i = 0; i < filter->GetPinCount(); ++i) {
    TKEL_Pin* pin = filter->GetPin(i);
    if (pin->Direction != direction) continue;
    if (auto* c = StreamConfigOf(pin)) {
      last = c->SetFormat(*type);
      // Stops at the first pin that takes the format, so later pins keep theirs.
      if (last == S_OK) return S_OK;
    }
  }
  return last;
}

HRESULT GetPinStreamCaps(TKEL_BaseFilter* filter, TKEL_PinDirection direction, int32_t index, TKEL_MediaType& type,
                         TKEL_StreamCaps& caps) {
  if (!filter) return E_INVALIDARG;
  for (int i = 0; i < filter->GetPinCount(); ++i) {
    TKEL_Pin* pin = filter->GetPin(i);
    if (pin->Direction == direction)
      if (auto* c = StreamConfigOf(pin)) return c->GetStreamCaps(index, type, caps);
  }
  return E_NOINTERFACE;
}

namespace {

// Calls f for the capabilities of every configurable pin in the direction. The number k is the
// pin's own and starts at 0 again with each pin; a capability that cannot be read leaves a gap
// instead of renumbering the rest.
template <class F>
void ForEachCaps(TKEL_BaseFilter* filter, TKEL_PinDirection direction, F f) {
  if (!filter) return;
  for (int i = 0; i < filter->GetPinCount(); ++i) {
    TKEL_Pin* pin = filter->GetPin(i);
    auto* c = pin->Direction == direction ? StreamConfigOf(pin) : nullptr;
    if (!c) continue;
    int32_t n = c->GetNumberOfCapabilities();
    for (int32_t k = 0; k < n; ++k) {
      TKEL_MediaType t;
      TKEL_StreamCaps caps;
      if (c->GetStreamCaps(k, t, caps) == S_OK) f(k, t, caps);
    }
  }
}

}  // namespace

void ListPinStreamFormats(TKEL_BaseFilter* filter, TKEL_PinDirection direction, TKEL_ObjectList& list) {
  // The entry for no choice is added only to an empty list; ListPinStreamCaps below adds none.
  if (list.empty()) list.emplace_back("- None -", -1);
  ForEachCaps(filter, direction, [&](int32_t k, const TKEL_MediaType& t, const TKEL_StreamCaps& caps) {
    std::string text;
    GetMediaTypeDescription(t, true, text);
    list.emplace_back(text + " @" + std::to_string(caps.BitRate) + "bps", k);
  });
}

void ListPinStreamCaps(TKEL_BaseFilter* filter, TKEL_PinDirection direction, TKEL_ObjectList& list) {
  ForEachCaps(filter, direction, [&](int32_t k, const TKEL_MediaType& t, const TKEL_StreamCaps& caps) {
    std::string text;
    GetMediaTypeDescription(t, true, text);
    // Frame intervals go from 100 ns units to whole milliseconds, so 400000 is shown as 40; audio
    // shows its range of sample rates instead.
    if (caps.Video)
      text += ", I: " + std::to_string(caps.MinFrameInterval / 10000) + ".." + std::to_string(caps.MaxFrameInterval / 10000) + "ms";
    else
      text += ", I: " + std::to_string(caps.MinSampleRate) + ".." + std::to_string(caps.MaxSampleRate) + "Hz";
    list.emplace_back(text, k);
  });
}

HRESULT ConnectPinToFilter(TKEL_WriteGraph& graph, TKEL_Pin* outPin, TKEL_BaseFilter* filter, bool replaceDownstream,
                           bool direct) {
  if (!outPin || !filter) return E_POINTER;
  // The old connection must go first to free the output pin. It is not restored if no input of the
  // new filter accepts.
  if (replaceDownstream && outPin->ConnectedTo()) graph.Disconnect(outPin);
  // The first free input that takes the connection (a writer's inputs may each take one kind).
  HRESULT hr = VFW_E_NOT_FOUND;
  for (int i = 0; i < filter->GetPinCount(); ++i) {
    TKEL_Pin* in = filter->GetPin(i);
    if (in->Direction != TKEL_PinDirection::Input || in->ConnectedTo()) continue;
    // A refusal moves on to the next free input, so hr ends as the last refusal, or as
    // VFW_E_NOT_FOUND when no input was free.
    hr = direct ? graph.ConnectDirect(outPin, in) : graph.Connect(outPin, in);
    if (!Failed(hr)) break;
  }
  // A partial render counts as connected, so callers can compare with S_OK.
  return hr == VFW_S_PARTIAL_RENDER ? S_OK : hr;
}

HRESULT ConnectFilters(TKEL_WriteGraph& graph, TKEL_BaseFilter* from, TKEL_BaseFilter* to, bool direct) {
  if (!from || !to) return E_POINTER;
  TKEL_Pin* out = from->FindPin(TKEL_PinDirection::Output);
  TKEL_Pin* in = to->FindPin(TKEL_PinDirection::Input);
  if (!out || !in) return VFW_E_NOT_FOUND;
  // Unlike ConnectPinToFilter, this leaves existing connections alone and tries just the one pin
  // that FindPin returns on each side.
  if (out->ConnectedTo() || in->ConnectedTo()) return VFW_E_ALREADY_CONNECTED;
  HRESULT hr = direct ? graph.ConnectDirect(out, in) : graph.Connect(out, in);
  return hr == VFW_S_PARTIAL_RENDER ? S_OK : hr;
}
