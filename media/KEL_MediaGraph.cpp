// Analysis of a source on FFmpeg: the demuxer stands for the source and splitter filters,
// one decoder per stream for the video and audio filters.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/sha.h>
}

#include <cstring>
#include <filesystem>
#include <memory>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Program_Log.h"
#include "media/KEL_CaptureFormats.h"
#include "media/KEL_DeviceEnumeration.h"
#include "media/KEL_MediaComponents.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_StreamingMEDIA_Manager.h"

namespace {

// Lets a unique_ptr own an open context. avformat_close_input wants the address of a pointer, here
// the by-value parameter, and frees the context as well as closing its input.
struct TFormatContextCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using TFormatContext = std::unique_ptr<AVFormatContext, TFormatContextCloser>;

// A text shorter than the prefix compares unequal, so no length check is needed first.
bool HasPrefix(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Call it after HasPrefix has matched: substr throws std::out_of_range when the text is shorter
// than the prefix.
std::string AfterPrefix(const std::string& text, const char* prefix) { return text.substr(std::strlen(prefix)); }

// Fills a zeroed block of 48 + 40 bytes by fixed offsets: the two rectangles take bytes 0 to 31
// and stay zero, the bitmap header starts at 48. Fields not written here, such as the bit error
// rate at 36, stay 0.
void WriteVideoInfo(std::vector<uint8_t>& block, const AVStream& stream) {
  // VIDEOINFOHEADER: rcSource, rcTarget, dwBitRate, dwBitErrorRate, AvgTimePerFrame, then
  // the 40-byte BITMAPINFOHEADER.
  block.assign(88, 0);
  const AVCodecParameters& p = *stream.codecpar;
  const int32_t bitRate = int32_t(p.bit_rate);
  std::memcpy(&block[32], &bitRate, 4);
  // The average rate comes first; r_frame_rate stands in when the container gives no average. With
  // neither known the frame time is 0, which also avoids a division by zero.
  const AVRational rate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
  // Frame time in 100 ns units, rounded to nearest: 25/1 gives 400000, and 30000/1001 gives
  // 333667.
  const int64_t avgTimePerFrame = rate.num > 0 ? av_rescale(10000000, rate.den, rate.num) : 0;
  std::memcpy(&block[40], &avgTimePerFrame, 8);
  const uint32_t headerSize = 40;
  const int32_t width = p.width, height = p.height;
  const uint16_t planes = 1, bitCount = 24;
  const uint32_t compression = p.codec_tag;
  std::memcpy(&block[48], &headerSize, 4);
  std::memcpy(&block[52], &width, 4);
  std::memcpy(&block[56], &height, 4);
  std::memcpy(&block[60], &planes, 2);
  std::memcpy(&block[62], &bitCount, 2);
  std::memcpy(&block[64], &compression, 4);
}

// The block is an 18-byte WAVEFORMATEX. Its last field, the size of extra data at offset 16, stays
// 0, so nothing may be appended without setting it.
void WriteWaveFormat(std::vector<uint8_t>& block, const AVCodecParameters& p) {
  block.assign(18, 0);
  const uint16_t tag = uint16_t(p.codec_tag), channels = uint16_t(p.ch_layout.nb_channels);
  const uint32_t rate = uint32_t(p.sample_rate);
  const uint16_t bits = uint16_t(p.bits_per_coded_sample);
  const uint16_t align = uint16_t(p.block_align);
  // Bits to bytes per second: 128000 becomes 16000. An unknown bit rate is 0 and stays 0.
  const uint32_t bytesPerSec = uint32_t(p.bit_rate / 8);
  std::memcpy(&block[0], &tag, 2);
  std::memcpy(&block[2], &channels, 2);
  std::memcpy(&block[4], &rate, 4);
  std::memcpy(&block[8], &bytesPerSec, 4);
  std::memcpy(&block[12], &align, 2);
  std::memcpy(&block[14], &bits, 2);
}

// Without a container tag the code is built from the first four letters of FFmpeg's codec name,
// upper case, first letter in the lowest byte: "h264" gives 0x34363248. A shorter name leaves the
// high bytes zero, so "mp3" gives 0x0033504D.
uint32_t SubtypeFourCC(const AVCodecParameters& p) {
  if (p.codec_tag != 0) return p.codec_tag;
  const char* name = avcodec_get_name(p.codec_id);
  uint32_t fourCC = 0;
  for (int i = 0; i < 4 && name[i]; ++i) fourCC |= uint32_t(uint8_t(std::toupper(name[i]))) << (8 * i);
  return fourCC;
}

}  // namespace

TGUID ComponentGUID(const std::string& componentName) {
  // Name-based (version 5) in a namespace of our own, so a name gives the same GUID on
  // every machine.
  static const uint8_t kNamespace[16] = {0x6d, 0x1f, 0x3c, 0x52, 0x8a, 0x47, 0x4e, 0x0b,
                                         0x9c, 0x21, 0x5e, 0x77, 0x30, 0xa4, 0xd2, 0x19};
  // SHA-1 yields 20 bytes, of which the first 16 make the GUID. The hash runs over the namespace
  // and then the name, so a change to either, even in letter case, gives another GUID.
  uint8_t digest[20];
  struct AVSHA* sha = av_sha_alloc();
  av_sha_init(sha, 160);
  av_sha_update(sha, kNamespace, 16);
  av_sha_update(sha, reinterpret_cast<const uint8_t*>(componentName.data()), componentName.size());
  av_sha_final(sha, digest);
  av_free(sha);
  // The high four bits carry the version, 5: 0xAB becomes 0x5B. The next line sets the top two
  // bits of byte 8 to the variant, binary 10: 0xFF becomes 0xBF.
  digest[6] = uint8_t((digest[6] & 0x0F) | 0x50);
  digest[8] = uint8_t((digest[8] & 0x3F) | 0x80);
  TGUID g;
  // The numeric fields are put together high byte first, so the printed GUID shows the digest's
  // byte order whatever the byte order of the machine.
  g.Data1 = uint32_t(digest[0]) << 24 | uint32_t(digest[1]) << 16 | uint32_t(digest[2]) << 8 | digest[3];
  g.Data2 = uint16_t(digest[4] << 8 | digest[5]);
  g.Data3 = uint16_t(digest[6] << 8 | digest[7]);
  std::memcpy(g.Data4, digest + 8, 8);
  return g;
}

// The prefix decides which FFmpeg table is searched; a name with any other prefix, or with none,
// counts as unavailable. For a device this tells that its input format is built in, not that
// hardware is connected.
bool IsComponentAvailable(const std::string& name) {
  if (HasPrefix(name, "demuxer:")) return av_find_input_format(AfterPrefix(name, "demuxer:").c_str()) != nullptr;
  if (HasPrefix(name, "decoder:")) return avcodec_find_decoder_by_name(AfterPrefix(name, "decoder:").c_str()) != nullptr;
  if (HasPrefix(name, "device:")) {
    // Device formats are not found by av_find_input_format until libavdevice has registered them.
    avdevice_register_all();
    return av_find_input_format(AfterPrefix(name, "device:").c_str()) != nullptr;
  }
  return false;
}

// ---- Opening names ----

std::vector<std::string> MediaOpenCandidates(const std::string& name, std::string& protocols) {
  // The result lists the URLs in the order to try them. An empty list means the name is refused,
  // and protocols is then left as the caller had it.
  std::vector<std::string> urls;
  const size_t schemeEnd = name.find("://");
  if (schemeEnd != std::string::npos) {
    const std::string scheme = LowerCase(name.substr(0, schemeEnd));
    bool known = false;
    for (std::string_view s : NetworkMediaSchemes()) known = known || scheme == s;
    if (!known) return urls;
    // A network source never reaches local files, also not through a playlist it names.
    protocols = "http,https,tcp,tls,crypto,udp,rtp,rtsp,rtmp,mmsh,mmst,httpproxy";
    const std::string rest = name.substr(schemeEnd);
    if (scheme == "mms") {
      urls.push_back("mmsh" + rest);
      urls.push_back("mmst" + rest);
    } else {
      urls.push_back(name);
    }
    return urls;
  }
  // A local name is a file and nothing else: "concat:", "pipe:", "file:" and the like are
  // refused (a drive letter is a path, not a protocol).
  const size_t colon = name.find(':');
  // Judged by the first colon: "C:\a.avi" has it at index 1 and passes, "concat:a" has it at index
  // 6 and is refused. A plain file name with a colon further on is refused too.
  if (colon != std::string::npos && colon != 1) return urls;
  protocols = "file";
  // The explicit prefix ties the name to FFmpeg's file protocol, the one entry on the whitelist.
  urls.push_back("file:" + name);
  return urls;
}

namespace {
// Replaces the clock of the open wait while set; empty means the master tick. It has no lock, so
// set it while no open is running.
std::function<uint32_t()> gOpenTick;
}

uint32_t MediaOpenTick() { return gOpenTick ? gOpenTick() : GetMasterTickMS(); }
void SetMediaOpenTickForTests(std::function<uint32_t()> tick) { gOpenTick = std::move(tick); }

// An empty protocol list, as for a capture device, adds no options. The dictionary stays the
// caller's to free.
void SetMediaOpenOptions(AVDictionary** options, const std::string& protocols) {
  if (protocols.empty()) return;
  av_dict_set(options, "protocol_whitelist", protocols.c_str(), 0);
  // rw_timeout is in microseconds, hence the factor 1000. It limits a single blocking read or
  // write, while TMediaOpenWait limits the open as a whole.
  if (protocols != "file") av_dict_set_int(options, "rw_timeout", kNetworkReadTimeoutMs * 1000, 0);
}

// active_ is set last because TimedOut and Over test it first; until then they answer false and do
// not look at half-set values. Local files and devices get no time limit, but their abort function
// still counts.
void TMediaOpenWait::Begin(const std::string& protocols, std::function<bool()> abort) {
  abort_ = std::move(abort);
  network_ = !protocols.empty() && protocols != "file";
  start_ = MediaOpenTick();
  active_ = true;
}

void TMediaOpenWait::End() { active_ = false; }

bool TMediaOpenWait::TimedOut() const {
  // The unsigned difference stays right when the tick wraps: from 0xFFFFFFF0 to 0x10 it is 32 ms.
  return active_.load() && network_.load() && uint32_t(MediaOpenTick() - start_.load()) >= kNetworkOpenWaitMs;
}

bool TMediaOpenWait::Over() const {
  if (!active_.load()) return false;
  // Over covers both reasons to give up, TimedOut just the time limit, so a caller can tell a
  // silent server from an abort.
  return (abort_ && abort_()) || TimedOut();
}

namespace {

// FFmpeg gives some demuxers a comma-separated list of names: "mov,mp4,m4a,3gp,3g2,mj2" yields
// "mov". Without a comma the whole name is returned, for null an empty string.
std::string FirstName(const char* names) {
  const std::string all = names ? names : "";
  return all.substr(0, all.find(','));
}

void Log(const std::string& text) { WriteLogLine(text, true, "BuildRenderGraph"); }

// The CLSID follows from the name alone. Pass null parameters for a source, whose media types then
// keep their defaults; with parameters, whatever is not video is marked as audio.
TKEL_DSFilterID MakeID(const std::string& name, const AVCodecParameters* p) {
  TKEL_DSFilterID id;
  id.Name = name;
  id.CLSID = ComponentGUID(name);
  id.DevEnumIndex = -1;
  if (p) {
    id.Majortype = p->codec_type == AVMEDIA_TYPE_VIDEO ? MEDIATYPE_Video : MEDIATYPE_Audio;
    id.Subtype = FourCCSubtype(SubtypeFourCC(*p));
  }
  return id;
}

// The decoder of a stream: the recorded one (pass 1; missing means failure), else the
// preferred one when it names a component of this machine, else FFmpeg's own choice.
const AVCodec* ChooseDecoder(const AVCodecParameters& p, const std::string& recorded, bool firstPass,
                             const std::string& preferred, bool& missing) {
  missing = false;
  // With a recorded decoder there is no fallback here: the caller gets missing and moves on to its
  // second pass, which chooses freely.
  if (firstPass) {
    const AVCodec* codec = recorded.rfind("decoder:", 0) == 0
                               ? avcodec_find_decoder_by_name(recorded.substr(8).c_str())
                               : nullptr;
    // The codec id is compared because the source may have changed since the record was made: a
    // recorded mpeg4 decoder does not fit a stream that is now h264.
    if (!codec || codec->id != p.codec_id || !IsFilterAllowed(GetStreamingMediaObjectsManager(), recorded, false))
      missing = true;
    return missing ? nullptr : codec;
  }
  auto* manager = GetStreamingMediaObjectsManager();
  if (preferred.rfind("decoder:", 0) == 0 && IsFilterAllowed(manager, preferred, false))
    if (const AVCodec* codec = avcodec_find_decoder_by_name(preferred.substr(8).c_str());
        codec && codec->id == p.codec_id)
      return codec;
  // FFmpeg's own order of decoders for the codec, without those the operator refused and
  // without hardware and experimental ones.
  void* state = nullptr;
  // The iteration also yields encoders, hence the av_codec_is_decoder test. The first decoder that
  // passes all tests wins.
  while (const AVCodec* codec = av_codec_iterate(&state))
    if (av_codec_is_decoder(codec) && codec->id == p.codec_id &&
        !(codec->capabilities & (AV_CODEC_CAP_EXPERIMENTAL | AV_CODEC_CAP_HARDWARE)) &&
        IsFilterAllowed(manager, std::string("decoder:") + codec->name, false))
      return codec;
  // Null with missing still false means that no permitted decoder fits. The caller then leaves the
  // stream out of the used list instead of starting another pass.
  return nullptr;
}

}  // namespace

HRESULT TKEL_MediaInformator::BuildGraph(TKEL_streamingMEDIA_Player_BaseClass* player, bool withAudio,
                                         bool withVideo) {
  (void)player;
  // One build at a time in the process; after 5 s of waiting this one goes on anyway.
  auto* manager = GetStreamingMediaObjectsManager();
  if (manager && !manager->GraphBuildGate.Wait(5000)) Log("Graph build gate: time-out, building anyway");
  // Opens the gate on every way out of the function, including the early returns below.
  struct TGateOpener {
    TGlobal_streamingMEDIAObjectsManager* manager;
    ~TGateOpener() {
      if (manager) manager->GraphBuildGate.Set();
    }
  } opener{manager};
  // A second build of the same source leaves the running one alone.
  if (Building.exchange(true)) return LastResult;
  // Created after the exchange on Building succeeded, so a call turned away there does not clear
  // the running build's flag. Being destroyed before opener, it clears the flag before the gate
  // opens.
  struct TDone {
    std::atomic<bool>& flag;
    ~TDone() { flag = false; }
  } done{Building};
  const std::string name = GetSourceName();
  // Each return from here on goes through finish, because LastResult is what a call turned away by
  // Building hands back.
  auto finish = [&](HRESULT hr) {
    LastResult = hr;
    return hr;
  };
  std::string protocols;
  std::vector<std::string> urls;
  const AVInputFormat* deviceFormat = nullptr;
  std::vector<std::pair<std::string, std::string>> captureOptions;
  // On this branch protocols stays empty, so the open gets neither a whitelist nor a time limit.
  if (SourceType == 1) {
    // A live source by device name and index.
    avdevice_register_all();
    deviceFormat = av_find_input_format("video4linux2");
    const std::string device = FindVideoInputDevice(name, SourceIndex);
    if (!deviceFormat || device.empty()) {
      Log("Live source not found: " + name);
      return finish(VFW_E_NOT_FOUND);
    }
    urls.push_back(device);
    captureOptions = LiveCaptureOptions(CaptureChoiceOf(PreferredSource), device);
  } else {
    urls = MediaOpenCandidates(name, protocols);
    if (urls.empty()) {
      Log("Source name not allowed: " + name);
      return finish(VFW_E_NOT_FOUND);
    }
    if (protocols == "file") {
      std::error_code ec;
      // Checks the plain name, not the URL with its "file:" prefix. The error_code overload does
      // not throw; a directory or an unreadable path ends here as not found.
      if (!std::filesystem::is_regular_file(name, ec)) {
        Log("File not found!");
        return finish(VFW_E_NOT_FOUND);
      }
    }
  }

  std::vector<TKEL_DSFilterID> recordedSource, recordedVideo, recordedAudio;
  {
    TKEL_DSFilterID id;
    for (int32_t i = 0; GetUsedSourceFilterID(i, id); ++i) recordedSource.push_back(id);
    for (int32_t i = 0; GetUsedVideoFilterID(i, id); ++i) recordedVideo.push_back(id);
    for (int32_t i = 0; GetUsedAudioFilterID(i, id); ++i) recordedAudio.push_back(id);
  }
  // Pass 1 tries to repeat the recorded build, pass 2 chooses by preference. With nothing recorded
  // the loop starts at pass 2.
  const bool anyRecorded = !recordedSource.empty() || !recordedVideo.empty() || !recordedAudio.empty();

  HRESULT result = E_FAIL;
  for (int pass = anyRecorded ? 1 : 2; pass <= 2; ++pass) {
    const bool firstPass = pass == 1;
    std::string demuxer;
    if (firstPass && !recordedSource.empty() && recordedSource[0].Name.rfind("demuxer:", 0) == 0)
      demuxer = recordedSource[0].Name.substr(8);
    else if (!firstPass && PreferredSplitter.FilterName.rfind("demuxer:", 0) == 0)
      demuxer = PreferredSplitter.FilterName.substr(8);
    // A device format takes precedence. A null format lets FFmpeg probe the content, which in pass
    // 2 also happens when the preferred demuxer is unknown; in pass 1 a recorded source without a
    // usable format ends the pass.
    const AVInputFormat* format =
        deviceFormat ? deviceFormat : demuxer.empty() ? nullptr : av_find_input_format(demuxer.c_str());
    if (firstPass && !recordedSource.empty() && !format) {
      Log("Pass 1: recorded source filter not available: " + recordedSource[0].Name);
      continue;
    }
    TFormatContext context;
    // One wait spans all URLs of the pass and the stream analysis, so the two mms attempts share a
    // single time limit.
    TMediaOpenWait wait;
    // A player given back meanwhile need not wait for the server.
    wait.Begin(protocols, player ? std::function<bool()>([player] { return !player->IsReady(); }) : nullptr);
    for (const std::string& url : urls) {
      // Allocated here rather than by avformat_open_input, so that the interrupt callback is in
      // place before the first blocking call.
      AVFormatContext* raw = avformat_alloc_context();
      raw->interrupt_callback = AVIOInterruptCB{&TMediaOpenWait::Interrupted, &wait};
      AVDictionary* options = nullptr;
      SetMediaOpenOptions(&options, protocols);
      for (const auto& [key, value] : captureOptions) av_dict_set(&options, key.c_str(), value.c_str(), 0);
      // On failure FFmpeg frees the context passed in, so raw needs no cleanup and must not be
      // used again. The dictionary then holds the options nobody took and is freed either way.
      const int error = avformat_open_input(&raw, url.c_str(), format, &options);
      av_dict_free(&options);
      if (error >= 0) {
        context.reset(raw);
        break;
      }
    }
    const bool found = context && avformat_find_stream_info(context.get(), nullptr) >= 0;
    // Must be read before End, after which TimedOut answers false.
    const bool timedOut = wait.TimedOut();
    wait.End();
    if (!found) {
      if (timedOut)
        Log("Pass " + std::to_string(pass) + ": no answer within " + std::to_string(kNetworkOpenWaitMs / 1000) +
            " s from " + name);
      else
        Log("Pass " + std::to_string(pass) + (context ? ": no stream information in " : ": cannot open ") + name);
      result = VFW_E_UNKNOWN_FILE_TYPE;
      if (timedOut) break;  // a second pass would wait as long again
      continue;
    }

    // Results are gathered in locals and published at the end, so a pass that fails leaves the
    // previous stream infos and records untouched.
    std::vector<std::unique_ptr<TKEL_MediaStreamInfos>> infos;
    std::vector<TKEL_DSFilterID> usedVideo, usedAudio;
    bool missing = false;
    size_t videoIndex = 0, audioIndex = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
      const AVStream& stream = *context->streams[i];
      const AVCodecParameters& p = *stream.codecpar;
      auto info = std::make_unique<TKEL_MediaStreamInfos>(int32_t(i));
      // An attached picture is cover art, not a playable stream. It is skipped below and does not
      // count in videoIndex.
      const bool video = p.codec_type == AVMEDIA_TYPE_VIDEO && !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC);
      const bool audio = p.codec_type == AVMEDIA_TYPE_AUDIO;
      if (!video && !audio) continue;
      info->IsVideo = video;
      info->IsAudio = audio;
      info->MediaType.Majortype = video ? MEDIATYPE_Video : MEDIATYPE_Audio;
      info->MediaType.Subtype = FourCCSubtype(SubtypeFourCC(p));
      info->MediaType.Formattype = video ? FORMAT_VideoInfo : FORMAT_WaveFormatEx;
      if (video)
        WriteVideoInfo(info->MediaType.Format, stream);
      else
        WriteWaveFormat(info->MediaType.Format, p);
      // In 100 ns units: 900000 ticks of 1/90000 s give 100000000, that is 10 s. The container's
      // duration, in microseconds and hence times 10, stands in when the stream has none; with
      // neither it is 0.
      int64_t duration = stream.duration != AV_NOPTS_VALUE
                             ? av_rescale_q(stream.duration, stream.time_base, AVRational{1, 10000000})
                             : (context->duration != AV_NOPTS_VALUE ? context->duration * 10 : 0);
      info->Duration = duration;
      info->DurationMS = int32_t(duration / 10000);
      info->DurationSeconds = info->DurationMS / 1000.0;
      info->ParseFormat();
      // Display shape from picture size and pixel shape: 720x576 with pixels of 16:15 gives 11520
      // / 8640 = 1.333. An unknown pixel shape leaves the ratio as it was.
      if (video && p.sample_aspect_ratio.num > 0 && p.height > 0)
        info->VideoAspectRatio = double(p.width) * p.sample_aspect_ratio.num / (double(p.height) * p.sample_aspect_ratio.den);

      // Decoders of the streams that play: the preferred one of each kind.
      const bool wantedVideo = video && withVideo && int32_t(videoIndex) == std::max(PreferredVideoStreamIndex, 0);
      // Preferred indexes count within their own kind, and -1 means the first stream. An index
      // past the last stream matches nothing, so that kind ends up without a decoder.
      const bool wantedAudio = audio && withAudio && int32_t(audioIndex) == std::max(PreferredAudioStreamIndex, 0);
      if (wantedVideo || wantedAudio) {
        const auto& recorded = wantedVideo ? recordedVideo : recordedAudio;
        const std::string recordedName = recorded.empty() ? std::string() : recorded[0].Name;
        const std::string preferred = wantedVideo ? PreferredVideoCodec.FilterName : PreferredAudioCodec.FilterName;
        bool decoderMissing = false;
        // In pass 1 a kind without a record still gets the free choice, so a source recorded with
        // audio alone can gain video.
        const AVCodec* codec = ChooseDecoder(p, recordedName, firstPass && !recorded.empty(), preferred, decoderMissing);
        if (decoderMissing) {
          Log("Pass 1: recorded decoder not available: " + recordedName);
          missing = true;
        } else if (codec) {
          (wantedVideo ? usedVideo : usedAudio).push_back(MakeID(std::string("decoder:") + codec->name, &p));
        }
      }
      // Adds 0 or 1, after the comparison above, so both positions count from 0.
      videoIndex += video;
      audioIndex += audio;
      infos.push_back(std::move(info));
    }
    // Can be true in pass 1 only, since ChooseDecoder reports missing for recorded decoders alone;
    // the loop goes on to pass 2.
    if (missing) {
      result = VFW_E_CANNOT_RENDER;
      continue;
    }
    const bool videoOK = !usedVideo.empty(), audioOK = !usedAudio.empty();
    // A kind asked for alone must have a decoder; asked for together, one of the two is enough. A
    // silent film thus gives S_OK with both wanted, but VFW_E_NO_AUDIO_HARDWARE with audio alone.
    if (withVideo != withAudio && ((withVideo && !videoOK) || (withAudio && !audioOK))) {
      result = VFW_E_NO_AUDIO_HARDWARE;
    } else if (!videoOK && !audioOK) {
      result = VFW_E_CANNOT_RENDER;
    } else {
      result = S_OK;
    }
    {
      // The stream infos are published even when result is a failure, so callers can still see
      // what the source holds. Keep returns out of the part up to EndWrite.
      if (!BeginWrite()) return finish(E_FAIL);
      ClearStreamInfosLocked();
      for (auto& info : infos) {
        // Must come before the move, which leaves info null.
        SortStream(info.get());
        streamInfos_.push_back(std::move(info));
      }
      // Names the format that really opened the source, in the form pass 1 of a later build looks
      // up.
      UsedSourceFilters = {MakeID((deviceFormat ? "device:" : "demuxer:") + FirstName(context->iformat->name), nullptr)};
      // A kind that was not asked for keeps its earlier record: an audio-only build does not erase
      // the video decoder.
      if (withVideo) UsedVideoFilters = usedVideo;
      if (withAudio) UsedAudioFilters = usedAudio;
      EndWrite();
    }
    Log("Pass " + std::to_string(pass) + ": " + name + " built");
    // Once a pass has published its streams the build is settled, whatever the result; pass 2 does
    // not follow.
    break;
  }
  return finish(result);
}
