/*
 * Builds and runs the filter graphs that write an exported show, and writes the graphless "AVI
 * (1.0)" file directly through FFmpeg. Build takes the settings, puts writer, source and encoders
 * into one graph, connects video before audio and ends with the stream times and the Windows Media
 * profile; its helpers share result_, the filter members and the log text, and a failed step skips
 * the ones that follow. Filters and stream configurations may outlive a build, so a new build
 * first undoes the old links. The AVI writer needs its calls in order: Open, the streams, frames
 * and blocks, Close.
 */
#include "export/KEL_ExportWriters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>

#include "foundation/Globale_Routines.h"
#include "renderer/KEL_Renderer_Types.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

const TGUID WMMEDIASUBTYPE_WMAudioV9 = GUIDFromText("{00000162-0000-0010-8000-00AA00389B71}");
const TGUID WMMEDIASUBTYPE_WMV3 = GUIDFromText("{33564D57-0000-0010-8000-00AA00389B71}");

// Shortens a result for the log. S_FALSE shows as "OK^", which in this code often means that
// nothing had to be done, such as a filter that was already in the graph. Other texts are cut at
// 255 bytes.
std::string ExportResultText(HRESULT result) {
  if (result == S_OK) return "OK";
  if (result == S_FALSE) return "OK^";
  std::string text = GetWriteResultText(result);
  return text.size() > 255 ? text.substr(0, 255) : text;
}

// ---- Windows Media formats ----

namespace {

// One row of the codec table. Answers must not be empty: its first entry is the subtype written
// into the listed formats, the others are further subtypes the codec stands in for.
struct TASFCodec {
  const char* Name;
  bool Video;
  std::vector<TGUID> Answers;  // the subtypes a profile may ask for that this codec serves
};
// The row order is part of the meaning of stored format numbers: ListASFCodecFormats keeps it, and
// GetASFCodecFormat counts codecs by it. It also decides which codec is tried first for a subtype.
const std::vector<TASFCodec>& ASFCodecs() {
  // No Windows Media 9 encoder exists here: the version 8 ones answer for it.
  static const std::vector<TASFCodec> codecs = {
      {"wmav2", false, {FourCCSubtype(0x161), WMMEDIASUBTYPE_WMAudioV9}},
      {"wmav1", false, {FourCCSubtype(0x160)}},
      {"wmv2", true, {FourCCSubtype(0x32564D57), WMMEDIASUBTYPE_WMV3}},
      {"wmv1", true, {FourCCSubtype(0x31564D57)}},
  };
  return codecs;
}

}  // namespace

// Lists the formats per codec of one kind, in table order. Codecs the FFmpeg build lacks are
// skipped and take no index, so the same number can mean another codec on another build. A codec
// that exists but accepts no format keeps its place with an empty list.
std::vector<std::vector<TKEL_ASFCodecFormat>> ListASFCodecFormats(bool video, const TKEL_WaveFormatEx& mixer) {
  std::vector<std::vector<TKEL_ASFCodecFormat>> list;
  for (const auto& c : ASFCodecs()) {
    if (c.Video != video) continue;
    TKEL_EncoderCore core(c.Name);
    if (!core.Exists()) continue;
    std::vector<TKEL_ASFCodecFormat> formats;
    if (video) {
      // The first rate is the default, since a search by subtype takes the first fitting format.
      // Size and frame time here only serve to get a media type: BuildProfile takes just the codec
      // name from a video entry and sets size, interval and bit rate itself.
      for (int32_t rate : {1000000, 500000, 2000000}) {
        core.BitRate = rate;
        TKEL_MediaType t = core.OutputType(MakeVideoMediaType(MEDIASUBTYPE_I420, 320, 240, 400000, 0, 12));
        t.Subtype = c.Answers[0];
        formats.push_back({c.Name, t, rate});
      }
    } else {
      // The mixer's own rate comes first, so the default needs no resampling. It usually turns up
      // again among the fixed rates: with a 48000 Hz mixer the later 48000 pass finds its bit
      // rates already listed and adds nothing.
      for (uint32_t rate : {mixer.nSamplesPerSec, 44100u, 48000u, 32000u, 22050u}) {
        if (rate != mixer.nSamplesPerSec && rate == formats.size()) continue;
        for (int32_t bitRate : {192000, 128000, 64000}) {
          bool seen = std::any_of(formats.begin(), formats.end(), [&](const auto& f) {
            return WaveFormatOf(f.MediaType)->nSamplesPerSec == rate && f.BitRate == bitRate;
          });
          if (seen) continue;
          // The core carries the candidate's values, so they must be set before AcceptsInput and
          // OutputType are asked.
          core.SampleRate = int32_t(rate);
          core.Channels = mixer.nChannels;
          core.BitRate = bitRate;
          // The trial input is 16-bit PCM with the mixer's channel count: stereo at 48000 Hz gives
          // blocks of 4 bytes and 192000 bytes a second.
          TKEL_WaveFormatEx pcm{1, mixer.nChannels, rate, rate * mixer.nChannels * 2u, uint16_t(mixer.nChannels * 2), 16, 0};
          if (!core.AcceptsInput(MakeWaveMediaType(MEDIASUBTYPE_PCM, pcm), false)) continue;
          TKEL_MediaType t = core.OutputType(MakeWaveMediaType(MEDIASUBTYPE_PCM, pcm));
          t.Subtype = c.Answers[0];
          formats.push_back({c.Name, t, bitRate});
        }
      }
    }
    list.push_back(std::move(formats));
  }
  return list;
}

// Finds a format by its packed number: the low 16 bits count the codec, the high 16 bits the
// format within it. 131073 (0x00020001) is format 2 of codec 1, both counted from 0. A negative
// number or one outside the lists gives E_INVALIDARG and leaves format untouched.
HRESULT GetASFCodecFormat(bool video, int32_t object, const TKEL_WaveFormatEx& mixer, TKEL_ASFCodecFormat& format) {
  if (object < 0) return E_INVALIDARG;
  auto list = ListASFCodecFormats(video, mixer);
  size_t codec = uint32_t(object) & 0xFFFF, index = uint32_t(object) >> 16;
  if (codec >= list.size() || index >= list[codec].size()) return E_INVALIDARG;
  format = list[codec][index];
  return S_OK;
}

// Takes the first listed format of the first codec that answers for the subtype. A codec missing
// from the list is passed over and the next row is tried. A request for WMMEDIASUBTYPE_WMV3, for
// instance, leads to "wmv2" and its 1000000 bit/s entry. E_NOINTERFACE when no row serves.
HRESULT FindASFCodecFormatBySubtype(bool video, const TGUID& subtype, const TKEL_WaveFormatEx& mixer, TKEL_ASFCodecFormat& format) {
  auto list = ListASFCodecFormats(video, mixer);
  for (const auto& c : ASFCodecs()) {
    if (c.Video != video || std::find(c.Answers.begin(), c.Answers.end(), subtype) == c.Answers.end()) continue;
    for (const auto& formats : list)
      for (const auto& f : formats) {
        TKEL_MediaFormatPointers p;
        if (f.CodecName == c.Name && GetVideoInfoFromMediaType(f.MediaType, p)) {
          format = f;
          return S_OK;
        }
      }
  }
  return E_NOINTERFACE;
}

// ---- Graph writer ----

TKEL_ExportGraphWriter::TKEL_ExportGraphWriter() = default;
// The graph is cleared here, while the filters held by the members still exist; the members go
// after this body.
TKEL_ExportGraphWriter::~TKEL_ExportGraphWriter() { graph_.Clear(); }

// Returns the writer to its empty state, the source included; Build then makes a new source in its
// second step. fileSinkInterface_ was obtained from the sink filter and must not outlast it.
void TKEL_ExportGraphWriter::ResetFilterGraph() {
  graph_.Clear();
  muxer_.reset();
  fileSink_.reset();
  fileSinkInterface_ = nullptr;
  videoEncoder_.reset();
  audioEncoder_.reset();
  videoEncoderObject_ = audioEncoderObject_ = -1;
  FreeStreamConfig(true);
  FreeStreamConfig(false);
  muxerConnected_ = false;
  audioConfigApplied_ = false;
  source_.reset();  // forgotten with the graph
}

// Makes the audio or video encoder the one of the given list number; a negative number removes it.
// The same number keeps the encoder and the configuration read from it. If creation failed, the
// empty pointer makes the next call try again, although the number is already noted.
void TKEL_ExportGraphWriter::UseEncoder(bool audio, int32_t object) {
  std::shared_ptr<TKEL_BaseFilter>& encoder = audio ? audioEncoder_ : videoEncoder_;
  int32_t& madeFrom = audio ? audioEncoderObject_ : videoEncoderObject_;
  if (encoder && madeFrom == object) return;
  // Another encoder, or none: the earlier one leaves the graph with its configuration, so
  // that no unconnected encoder keeps the graph from running.
  if (encoder && graph_.Contains(encoder.get())) graph_.RemoveFilter(encoder.get());
  FreeStreamConfig(audio);
  encoder = object >= 0 ? CreateFilterFromListObject(object) : nullptr;
  madeFrom = object;
}

// Gives the source the formats it will offer, which has to happen before its pins are connected.
// The frame time is in units of 100 ns: 25 frames a second give 400000, 30 give 333333.
// FramesPerSecond must be above 0.
void TKEL_ExportGraphWriter::SetUpSource(const TKEL_ExportSettings& settings, bool video, bool audio) {
  if (video) {
    source_->SetPixelFormat(settings.SourceFormat);
    source_->SetVideoRect(TRect{0, 0, settings.Width, settings.Height});
    source_->VideoPin()->SetAvgTimePerFrame(std::llround(10000000.0 / settings.FramesPerSecond));
  }
  if (audio) source_->SetAudioFormat(settings.MixerFormat);
}

// Connects the source to an encoder outside a build, so that the encoder can be asked for its
// output configurations. S_FALSE means that no encoder is chosen. Audio and video encoders go in
// under one name here, so adding one takes the other out of the graph while its member keeps it.
// The local log is dropped.
HRESULT TKEL_ExportGraphWriter::AddEncoderWithSource(const TKEL_ExportSettings& settings, bool audio) {
  const int32_t object = audio ? settings.AudioEncoderObject : settings.VideoEncoderObject;
  if (object < 0) return S_FALSE;
  UseEncoder(audio, object);
  const std::shared_ptr<TKEL_BaseFilter>& encoder = audio ? audioEncoder_ : videoEncoder_;
  std::string log;
  HRESULT hr = AddFilterToGraph(encoder, "Encoder filter", log);
  if (Failed(hr)) return hr;
  if (!source_) source_ = std::make_shared<TKEL_lumaGRIDStreamingSourceFilter>();
  hr = AddFilterToGraph(source_, "MOX lumaGRID Sourcefilter", log);
  if (Failed(hr)) return hr;
  SetUpSource(settings, !audio, audio);
  // A connection of an earlier call gives way; a converter it brought goes at the next build.
  for (int i = 0; i < encoder->GetPinCount(); ++i)
    if (TKEL_Pin* in = encoder->GetPin(i); in->Direction == TKEL_PinDirection::Input && in->ConnectedTo())
      graph_.Disconnect(in);
  return ConnectPinToFilter(graph_, audio ? source_->AudioPin() : source_->VideoPin(), encoder.get(), true, false);
}

// Reads one output configuration of the encoder. Object is set last and only after S_OK, so a
// number of 0 or more marks a type that was really read; any other result, S_FALSE included,
// leaves the configuration empty.
HRESULT TKEL_ExportGraphWriter::ReadStreamConfig(bool audio, int32_t object) {
  TStreamConfig& c = audio ? audioConfig_ : videoConfig_;
  FreeStreamConfig(audio);
  TKEL_StreamCaps caps;
  const HRESULT hr = GetPinStreamCaps(Encoder(audio), TKEL_PinDirection::Output, object, c.Type, caps);
  if (hr != S_OK) {
    FreeStreamConfig(audio);
    return hr;
  }
  c.Object = object;
  return S_OK;
}

// 0 stands for no loaded configuration as well as for one whose type holds no wave format, so
// callers must test before dividing by it.
int32_t TKEL_ExportGraphWriter::AudioConfigBlockAlign() const {
  if (audioConfig_.Object < 0) return 0;
  const TKEL_WaveFormatEx* w = WaveFormatOf(audioConfig_.Type);
  return w ? w->nBlockAlign : 0;
}

// Loads the chosen configuration ahead of a build. S_FALSE: none is chosen, or one is already
// loaded, whichever number it has. A loaded one with another number is not replaced here; the
// Apply methods compare the numbers and read anew during the build.
HRESULT TKEL_ExportGraphWriter::LoadStreamConfig(const TKEL_ExportSettings& settings, bool audio) {
  const int32_t object = audio ? settings.AudioStreamConfigObject : settings.VideoStreamConfigObject;
  if ((audio ? audioConfig_ : videoConfig_).Object >= 0 || object < 0) return S_FALSE;
  const HRESULT hr = AddEncoderWithSource(settings, audio);
  return hr == S_OK ? ReadStreamConfig(audio, object) : hr;
}

void TKEL_ExportGraphWriter::FreeStreamConfig(bool audio) {
  (audio ? audioConfig_ : videoConfig_) = TStreamConfig{};
}

// Adds a filter so that its name stays unique: another filter under the same name is removed
// first, which is how an exchanged muxer or encoder displaces its predecessor. S_FALSE means the
// filter is already in the graph and counts as success with Failed. A null filter, as from a
// failed creation, gives E_POINTER.
HRESULT TKEL_ExportGraphWriter::AddFilterToGraph(const std::shared_ptr<TKEL_BaseFilter>& filter, const std::string& name,
                                                 std::string& log) {
  if (!filter) return E_POINTER;
  if (!name.empty()) {
    TKEL_BaseFilter* other = graph_.FindFilterByName(name);
    if (other && other != filter.get()) {
      HRESULT hr = graph_.RemoveFilter(other);
      log += " [Removing duplicate " + name + ": " + ExportResultText(hr) + "]";
    }
  }
  if (graph_.Contains(filter.get())) return S_FALSE;
  return graph_.AddFilter(filter, name);
}

// Links a separate muxer to the file sink through the first output pin that connects. Nothing
// happens where one filter does both jobs. A failure goes to the log and leaves result_ alone, and
// muxerConnected_ stays false, so a later call in the same build can try again.
void TKEL_ExportGraphWriter::ConnectMuxerToFileSink(std::string& log) {
  auto t = s_->Technique;
  if (t == TKEL_ExportTechnique::WMV || t == TKEL_ExportTechnique::WMA || muxerConnected_ || !muxer_ || !fileSink_ ||
      muxer_ == fileSink_)
    return;
  for (int i = 0; i < muxer_->GetPinCount(); ++i) {
    TKEL_Pin* pin = muxer_->GetPin(i);
    if (pin->Direction != TKEL_PinDirection::Output) continue;
    HRESULT hr = ConnectPinToFilter(graph_, pin, fileSink_.get(), true, true);
    Append(log, "\r\nConnect muxer to file sink: ", hr);
    if (!Failed(hr)) {
      muxerConnected_ = true;
      break;
    }
  }
}

// Sets the chosen output format on the connected audio encoder. The choice counts only when more
// than two configurations were listed. Unlike the muxer link, a failure here lands in result_ and
// fails the build. The flag is set after a failure too, so there is one attempt per build.
void TKEL_ExportGraphWriter::ApplyAudioStreamConfig(std::string& log) {
  if (Failed(result_) || !audioEncoder_ || s_->AudioStreamConfigCount <= 2 || s_->AudioStreamConfigObject < 0 ||
      audioConfigApplied_)
    return;
  log += "\r\nSet audio stream config[" + std::to_string(s_->AudioStreamConfigObject) + "]: ";
  // Loaded when needed, from the encoder as the build connected it.
  result_ = audioConfig_.Object == s_->AudioStreamConfigObject ? S_OK : ReadStreamConfig(true, s_->AudioStreamConfigObject);
  if (result_ == S_OK) result_ = SetPinStreamFormat(audioEncoder_.get(), TKEL_PinDirection::Output, &audioConfig_.Type);
  log += ExportResultText(result_);
  audioConfigApplied_ = true;
}

// The video counterpart; it runs after the encoder is connected, because a configuration with
// another number is read from the encoder at this point.
void TKEL_ExportGraphWriter::ApplyVideoStreamConfig(std::string& log) {
  if (Failed(result_) || !videoEncoder_ || s_->VideoStreamConfigCount <= 2 || s_->VideoStreamConfigObject < 0) return;
  log += "\r\nSet Video stream config[" + std::to_string(s_->VideoStreamConfigObject) + ": ";
  result_ = videoConfig_.Object == s_->VideoStreamConfigObject ? S_OK : ReadStreamConfig(false, s_->VideoStreamConfigObject);
  if (result_ == S_OK) {
    // A copy is changed, so the kept configuration stays as it was read. The frame time is
    // replaced with the source's; otherwise the encoder would run at the rate stored in the
    // configuration instead of the export's.
    TKEL_MediaType type = videoConfig_.Type;
    auto* v = reinterpret_cast<TKEL_VideoInfoHeader*>(type.Format.data());
    v->AvgTimePerFrame = source_->VideoPin()->GetAvgTimePerFrame();
    result_ = SetPinStreamFormat(videoEncoder_.get(), TKEL_PinDirection::Output, &type);
  }
  log += ExportResultText(result_);
}

// Describes the streams to the ASF writer. The audio stream is added even when audio is not
// included, then with the default format, and takes number 1; video, if wanted, takes number 2.
void TKEL_ExportGraphWriter::BuildProfile(std::string& log) {
  TKEL_AsfWriterProfile profile;
  Append(log, "\r\nCreating Profile manager: ", S_OK);
  profile.Name = "MOX export WM profile";
  profile.Description = "MOX export WM profile description - lol";
  int32_t streamNumber = 1;
  const TKEL_WaveFormatEx& mixer = s_->MixerFormat;
  TKEL_ASFCodecFormat audio;
  HRESULT hr;
  if (s_->IncludeAudio)
    hr = s_->WMAudioFormatObject >= 0 ? GetASFCodecFormat(false, s_->WMAudioFormatObject, mixer, audio)
                                      : FindASFCodecFormatBySubtype(false, WMMEDIASUBTYPE_WMAudioV9, mixer, audio);
  else
    hr = GetASFCodecFormat(false, s_->DefaultWMAudioFormat, mixer, audio);
  TKEL_AsfWriterProfile::TStream a;
  // Rate, channels and bit rate come from the format found. Without one, just the codec name is
  // given and the other fields keep their defaults.
  if (hr == S_OK) {
    const auto* w = WaveFormatOf(audio.MediaType);
    a.CodecName = audio.CodecName;
    a.BitRate = audio.BitRate;
    a.SampleRate = int32_t(w->nSamplesPerSec);
    a.Channels = w->nChannels;
  } else {
    a.CodecName = "wmav2";  // a new stream of the default codec
  }
  a.StreamNumber = streamNumber++;
  a.Name = "Audio-stream";
  a.ConnectionName = "audio";
  // Text that is not a number gives 0, and the window is capped at 1000: "96" stays 96, "5000"
  // becomes 1000.
  uint32_t window = uint32_t(std::strtoul(s_->BlockLengthText.c_str(), nullptr, 10));
  a.BufferWindow = int32_t(std::min<uint32_t>(window, 1000));
  profile.Streams.push_back(a);
  Append(log, "\r\nAdd ASF audio stream: ", S_OK);
  if (s_->IncludeVideo && s_->VideoAllowed) {
    TKEL_ASFCodecFormat video;
    hr = s_->WMVideoFormatObject >= 0 ? GetASFCodecFormat(true, s_->WMVideoFormatObject, mixer, video)
                                      : FindASFCodecFormatBySubtype(true, WMMEDIASUBTYPE_WMV3, mixer, video);
    TKEL_AsfWriterProfile::TStream v;
    v.Video = true;
    v.CodecName = hr == S_OK ? video.CodecName : "wmv2";
    v.StreamNumber = streamNumber++;
    v.Name = "Video-stream";
    v.ConnectionName = "video";
    int64_t bitRate = 0;
    // The text counts in thousands of bits a second, and unreadable text counts as 1000, that is
    // 1000000 bit/s. The product is formed in 64 bits and clamped before the cast: "0" becomes 1,
    // and "3000000" would be 3000000000 and ends at 2147483647.
    if (!ParseInt64Signed(bitRate, s_->BitRateText)) bitRate = 1000;
    v.BitRate = int32_t(std::clamp<int64_t>(bitRate * 1000, 1, INT32_MAX));
    source_->VideoPin()->SetBitRate(uint32_t(v.BitRate));
    v.BufferWindow = 1000;
    v.Quality = 0;
    v.MaxKeyFrameSpacing = 50000000;
    v.Width = s_->Width;
    v.Height = s_->Height;
    // Taken from the source pin, which SetUpSource has set, so profile and delivered samples agree
    // on the frame time.
    v.FrameInterval = source_->VideoPin()->GetAvgTimePerFrame();
    profile.Streams.push_back(v);
    Append(log, "\r\nAdd ASF video stream: ", S_OK);
  }
  Append(log, "\r\nConfiguring ASF writer: ", ConfigureFilterUsingProfile(muxer_.get(), profile));
  result_ = S_OK;  // profile failures show in the log only
}

// Builds the graph for one run and appends each step to log; true when no step failed. The address
// of settings is kept for the helpers, so the object must live as long as they are used. After a
// failure, the steps guarded by result_ are passed over, but unused encoders are still taken out.
bool TKEL_ExportGraphWriter::Build(const TKEL_ExportSettings& settings, std::string& log) {
  s_ = &settings;
  const auto t = settings.Technique;
  const bool video = settings.IncludeVideo && settings.VideoAllowed;
  const bool wm = t == TKEL_ExportTechnique::WMV || t == TKEL_ExportTechnique::WMA;
  const bool audio = settings.IncludeAudio || t == TKEL_ExportTechnique::WMV;
  log += "Building DirectShow graph...";
  result_ = S_OK;
  // A kept graph is connected anew: its filters stay, their links of the last run go.
  graph_.Stop();
  for (const auto& f : graph_.Filters())
    for (int i = 0; i < f->GetPinCount(); ++i) graph_.Disconnect(f->GetPin(i));
  // The converters the last connections brought go with them.
  std::vector<TKEL_BaseFilter*> inserted;
  for (const auto& f : graph_.Filters())
    if (f != source_ && f != muxer_ && f != fileSink_ && f != videoEncoder_ && f != audioEncoder_) inserted.push_back(f.get());
  // Removed in a second pass, because removal changes the filter list that the first loop walks.
  for (TKEL_BaseFilter* f : inserted) graph_.RemoveFilter(f);
  muxerConnected_ = false;
  audioConfigApplied_ = false;

  // 1. The writer of the technique.
  if (t == TKEL_ExportTechnique::AVI20) {
    // The AVI muxer is made anew for each build, so no input pins or file state of the last run
    // carry over.
    if (muxer_) graph_.RemoveFilter(muxer_.get());
    muxer_ = CreateMuxerFilter("avi", "AVI Mux");
    fileSinkInterface_ = FileSinkOf(muxer_.get());
    fileSink_ = muxer_;  // the muxer writes its own file
    result_ = muxer_ ? graph_.AddFilter(muxer_, "AVI Mux") : E_NOINTERFACE;
    if (result_ == S_OK) result_ = fileSinkInterface_->SetFileName(settings.FileName, nullptr);
  } else if (t == TKEL_ExportTechnique::MPG) {
    // Unlike the AVI muxer, a muxer that is already held is used again and just re-added if
    // needed.
    if (settings.MuxerObject >= 0) {
      if (!muxer_) muxer_ = CreateFilterFromListObject(settings.MuxerObject);
      result_ = AddFilterToGraph(muxer_, "Muxer", log);
      Append(log, "\r\nAdd muxer: ", result_);
      // A muxer that writes files itself takes over as file sink, and a separate sink from before
      // leaves the graph. With fileSink_ equal to muxer_, ConnectMuxerToFileSink has nothing to
      // link.
      if (!Failed(result_) && FileSinkOf(muxer_.get())) {
        if (fileSink_ && fileSink_ != muxer_) graph_.RemoveFilter(fileSink_.get());
        fileSink_ = muxer_;
        Append(log, "\r\nMuxer has file sink: ", S_OK);
        result_ = S_OK;
      }
    }
    if (!Failed(result_) && settings.FileSinkObject >= 0 && !fileSink_) fileSink_ = CreateFilterFromListObject(settings.FileSinkObject);
    if (!Failed(result_) && fileSink_) {
      result_ = AddFilterToGraph(fileSink_, "File sink", log);
      Append(log, "\r\nAdd file sink: ", result_);
      fileSinkInterface_ = FileSinkOf(fileSink_.get());
      if (!Failed(result_)) {
        result_ = fileSinkInterface_ ? fileSinkInterface_->SetFileName(settings.FileName, nullptr) : E_NOINTERFACE;
        Append(log, "\r\nSet output filename: ", result_);
      }
    }
    // A first attempt while the muxer has no inputs yet; if it fails, the audio step tries again.
    ConnectMuxerToFileSink(log);
    // Without a muxer the file sink itself becomes the target that the streams are connected to.
    if (!muxer_) muxer_ = fileSink_;
  } else if (wm) {
    // A kept ASF writer stays in place. Coming from another technique, the whole graph is reset
    // first, since its muxer and encoders do not fit here.
    if (muxer_ && muxer_->CLSID == CLSID_AsfWriter) {
      result_ = AddFilterToGraph(muxer_, "ASF writer", log);
    } else {
      ResetFilterGraph();
      muxer_ = CreateAsfWriterFilter();
      fileSink_ = muxer_;
      fileSinkInterface_ = FileSinkOf(muxer_.get());
      result_ = graph_.AddFilter(muxer_, "ASF writer");
      if (result_ == S_OK) result_ = fileSinkInterface_->SetFileName(settings.FileName, nullptr);
      Append(log, "\r\nSetting output filename: ", result_);
    }
    if (!Failed(result_)) result_ = fileSinkInterface_->SetFileName(settings.FileName, nullptr);
    // No separate encoders in this graph: the profile names the codecs for the writer.
    UseEncoder(false, -1);
    UseEncoder(true, -1);
  } else if (t == TKEL_ExportTechnique::WAV || t == TKEL_ExportTechnique::MP3) {
    // These two start from an empty graph on every build. The chain is source, optional encoder,
    // destination filter, file writer; the destination filter takes the muxer's place, so the
    // common connecting code below works for it.
    ResetFilterGraph();
    const auto& legacy = GetFilterCategory(TKEL_FilterCategoryKind::LegacyFilter);
    fileSink_ = legacy.CreateFilter(legacy.IndexOfCLSID(CLSID_FileWriter));
    log += "\r\nGet filewriter: OK";
    result_ = AddFilterToGraph(fileSink_, "File sink", log);
    Append(log, "\r\nAdd filewriter: ", result_);
    fileSinkInterface_ = FileSinkOf(fileSink_.get());
    if (!Failed(result_)) {
      result_ = fileSinkInterface_->SetFileName(settings.FileName, nullptr);
      Append(log, "\r\nSetting output filename: ", result_);
    }
    if (!Failed(result_)) {
      auto dest = std::make_shared<TKEL_DS_DestFilter>();
      // MP3 is set to pass-through, WAV is not.
      dest->PassThroughOnly = t == TKEL_ExportTechnique::MP3 ? 1 : 0;
      muxer_ = dest;
      result_ = AddFilterToGraph(muxer_, "MOX Destination filter", log);
      Append(log, "\r\nAdd [MOX Destination filter]: ", result_);
    }
  } else {
    result_ = E_INVALIDARG;  // "AVI (1.0)" has no graph
  }

  // 2. The source.
  if (!Failed(result_)) {
    if (!source_) source_ = std::make_shared<TKEL_lumaGRIDStreamingSourceFilter>();
    // A kept source may still hold an error from its last run; it ends the build here, before
    // anything is connected.
    result_ = source_->TakeLastError();
    if (!Failed(result_)) result_ = AddFilterToGraph(source_, "MOX lumaGRID Sourcefilter", log);
    SetUpSource(settings, video, audio);
    Append(log, "\r\nAdd MOX sourcefilter: ", result_);
  }

  // 3. and 4. The encoders.
  auto addEncoder = [&](bool isAudio, int32_t object, const std::string& name, const char* label) {
    // If the encoder cannot be created, the pointer is null and AddFilterToGraph turns that into
    // E_POINTER, which stops the build.
    UseEncoder(isAudio, object);
    result_ = AddFilterToGraph(isAudio ? audioEncoder_ : videoEncoder_, name, log);
    Append(log, std::string(label) + name + "]: ", result_);
  };
  // Separate video encoders are used for "AVI 2.0" and MPG alone. An object below 0 means
  // uncompressed: the source is then connected straight to the muxer.
  const bool videoEncoder = video && (t == TKEL_ExportTechnique::AVI20 || t == TKEL_ExportTechnique::MPG) &&
                            settings.VideoEncoderObject >= 0;
  // This asks for IncludeAudio and not for audio, which is also true for a WMV without sound.
  const bool audioEncoder = settings.IncludeAudio && !wm && settings.AudioEncoderObject >= 0;
  if (!Failed(result_) && videoEncoder)
    addEncoder(false, settings.VideoEncoderObject, settings.VideoEncoderName, "\r\nAdd Video codec[");
  if (!Failed(result_) && audioEncoder)
    addEncoder(true, settings.AudioEncoderObject, settings.AudioEncoderName, "\r\nAdd audio codec[");
  // An encoder the dialog read its configurations from, not used now, leaves the graph.
  if (!videoEncoder) UseEncoder(false, -1);
  if (!audioEncoder) UseEncoder(true, -1);

  // 5. The video stream.
  if (!Failed(result_) && video) {
    log += videoEncoder_ ? "\r\nRender video stream[" + settings.VideoEncoderName + "]: " : "\r\nRender video stream: ";
    try {
      // With an encoder there are two links, source to encoder and encoder to muxer, the second
      // tried only after the first succeeded. A missing muxer gives E_POINTER.
      if (videoEncoder_) {
        result_ = ConnectPinToFilter(graph_, source_->VideoPin(), videoEncoder_.get(), false, false);
        if (!Failed(result_))
          result_ = muxer_ ? ConnectPinToFilter(graph_, videoEncoder_->FindPin(TKEL_PinDirection::Output), muxer_.get(), false, false)
                           : E_POINTER;
      } else {
        result_ = muxer_ ? ConnectPinToFilter(graph_, source_->VideoPin(), muxer_.get(), false, false) : E_POINTER;
      }
    } catch (const std::exception& e) {
      log += std::string("EXCEPTION[") + e.what() + "] ";
      // An exception fails the build, but an earlier and more exact error code is kept.
      if (!Failed(result_)) result_ = E_FAIL;
    }
    log += ExportResultText(result_);
    ApplyVideoStreamConfig(log);
    // Quality and key frame rate go to encoders that offer the compression interface. What they
    // answer is logged and does not fail the build.
    if (auto* vc = videoEncoder_ ? VideoCompressionOf(videoEncoder_.get()) : nullptr) {
      double quality = -100;
      if (!settings.QualityText.empty()) {
        char* end = nullptr;
        double q = std::strtod(settings.QualityText.c_str(), &end);
        // The number counts only if the whole text was read: "75" becomes 0.75 after the division,
        // while "75%" or an empty text stays at -100 and is passed as -1.
        if (end && *end == 0) quality = q;
      }
      quality /= 100;
      log += "\r\nSet video encoding quality to " + FormatFloatFixed(true, 3, true, float(quality * 100)) + "%: " +
             ExportResultText(vc->put_Quality(quality));
      int64_t rate = -1;
      if (!ParseInt64Signed(rate, settings.KeyFrameText)) rate = -1;
      log += "\r\nSet keyframe rate to " + std::to_string(rate) + ": " + ExportResultText(vc->put_KeyFrameRate(int32_t(rate)));
    }
  }

  // 6. The audio stream.
  if (!Failed(result_) && audio) {
    log += audioEncoder_ ? "\r\nRender audio stream[" + settings.AudioEncoderName + "]: " : "\r\nRender audio stream: ";
    try {
      bool wave = t == TKEL_ExportTechnique::WAV || t == TKEL_ExportTechnique::MP3;
      // MP3 cannot be written without an encoder, since its destination filter passes the data
      // through unchanged.
      if (t == TKEL_ExportTechnique::MP3 && !audioEncoder_) {
        result_ = E_NOINTERFACE;
        log += ExportResultText(result_);
      } else if (wave && audioEncoder_) {
        // Source to encoder, then encoder to destination filter; the file writer is linked last.
        // WAV without an encoder takes the branch below, directly from the source to the
        // destination filter.
        result_ = ConnectPinToFilter(graph_, source_->AudioPin(), audioEncoder_.get(), false, true);
        if (!Failed(result_)) result_ = ConnectFilters(graph_, audioEncoder_.get(), muxer_ ? muxer_.get() : fileSink_.get(), true);
        log += ExportResultText(result_);
        if (muxer_) ConnectMuxerToFileSink(log);
      } else {
        TKEL_BaseFilter* target = muxer_.get();
        if (audioEncoder_) {
          result_ = ConnectPinToFilter(graph_, source_->AudioPin(), audioEncoder_.get(), false, false);
          if (!Failed(result_))
            result_ = target ? ConnectPinToFilter(graph_, audioEncoder_->FindPin(TKEL_PinDirection::Output), target, false, false)
                             : E_POINTER;
        } else {
          result_ = target ? ConnectPinToFilter(graph_, source_->AudioPin(), target, false, false) : E_POINTER;
        }
        log += ExportResultText(result_);
        ConnectMuxerToFileSink(log);
      }
    } catch (const std::exception& e) {
      log += std::string("EXCEPTION[") + e.what() + "] ";
      if (!Failed(result_)) result_ = E_FAIL;
    }
    // Comes after the connection because the configuration may have to be read from the connected
    // encoder.
    ApplyAudioStreamConfig(log);
  }

  // The results of this last stage are logged and do not change the outcome. The profile needs
  // both the ASF writer and the source with its frame time, so it cannot come earlier.
  if (!Failed(result_)) {
    // 7. The stream times: nothing from the area's end on.
    Append(log, "\r\nSetting stream times: ", graph_.ControlStream(settings.AreaLength));
    // 8. No clock: the graph runs as fast as the data arrives.
    Append(log, "\r\nSet clock: ", S_OK);
    // 10. The Windows Media profile.
    if (wm && muxer_) BuildProfile(log);
  }
  return !Failed(result_);
}

HRESULT TKEL_ExportGraphWriter::Run() { return graph_.Run(); }
HRESULT TKEL_ExportGraphWriter::Stop() { return graph_.Stop(); }

// ---- "AVI (1.0)" ----

struct TKEL_AVI10Writer::TState {
  std::string FileName;
  AVFormatContext* Fmt = nullptr;
  // Set by the first write. The streams must exist by then, and Close writes a trailer only if it
  // is set.
  bool HeaderWritten = false;
  AVStream* Video = nullptr;
  AVStream* Audio = nullptr;
  std::unique_ptr<TKEL_EncoderCore> VideoEncoder, AudioEncoder;
  TKEL_MediaType VideoType, AudioType;
  // Running positions that serve as time stamps: frames for raw or encoded video input, sample
  // blocks for PCM.
  int64_t Frame = 0, AudioSamples = 0;
  // Frames a second are Rate / Scale; the defaults mean 2500 / 100 = 25.
  int32_t Scale = 100, Rate = 2500;
  int32_t FrameSize = 0, BlockAlign = 1;
  bool PcmAudio = false;
  uint32_t PcmRate = 0;
};

TKEL_AVI10Writer::TKEL_AVI10Writer() : s_(std::make_unique<TState>()) {}
// An exception leaving a destructor would end the program, so a failure at the close is dropped
// here. Whoever needs to know of it must call Close first.
TKEL_AVI10Writer::~TKEL_AVI10Writer() {
  try {
    Close();
  } catch (const EAVIError&) {
  }
}

namespace {
// The step's text with the system's reason ("No space left on device").
void Check(int r, const char* text) {
  // FFmpeg reports errors as negative numbers; 0 and above pass.
  if (r < 0) throw EAVIError(std::string(text) + ": " + GetWriteResultText(FFmpegResult(r)));
}
}  // namespace

// Creates the AVI context, then the file. If the file cannot be opened, the context remains and is
// freed by Close, which also copes with the missing file handle.
void TKEL_AVI10Writer::Open(const std::string& fileName) {
  s_->FileName = fileName;
  Check(avformat_alloc_output_context2(&s_->Fmt, nullptr, "avi", fileName.c_str()), "AVIFileOpen failed");
  // The file is named: the reason alone does not say which folder refused it.
  const int opened = avio_open(&s_->Fmt->pb, fileName.c_str(), AVIO_FLAG_WRITE);
  if (opened < 0)
    throw EAVIError("AVIFileOpen failed: " + GetWriteResultText(FFmpegResult(opened)) + " (" + fileName + ")");
}

// RGB bitmaps are stored with the bottom row first, YUY2 with the top row first. The caller must
// hand over the rows accordingly; WriteFrame does not turn them.
bool TKEL_AVI10Writer::RowsBottomUp(uint32_t sourceFormat) { return sourceFormat != D3DFMT_YUY2; }

// Adds the video stream, raw or compressed. Must come after Open and before the first write, as
// the header fixes the set of streams.
void TKEL_AVI10Writer::CreateVideoStream(int32_t width, int32_t height, uint32_t sourceFormat, double fps,
                                         const TKEL_AVICompressOptions& options) {
  TState& s = *s_;
  if (!s.Fmt) throw EAVIError("AVIFileCreateStream failed");
  // YUY2 keeps its own FOURCC: as a 16-bit RGB bitmap it would read back as RGB555.
  const bool yuy2 = sourceFormat == D3DFMT_YUY2;
  const TGUID& sub = yuy2 ? MEDIASUBTYPE_YUY2 : sourceFormat == D3DFMT_R8G8B8 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32;
  const uint16_t bits = yuy2 ? 16 : sourceFormat == D3DFMT_R8G8B8 ? 24 : 32;
  const uint32_t compression = yuy2 ? uint32_t(D3DFMT_YUY2) : 0;
  // Two decimals of the frame rate are kept: 29.97 gives 2997 / 100, 23.976 gives 2398 / 100. A
  // rate that rounds to 0 would make the division below impossible.
  s.Rate = int32_t(std::lround(100 * fps));
  s.Scale = 100;
  s.VideoType = MakeVideoMediaType(sub, width, height, std::llround(1e7 * s.Scale / s.Rate), compression, bits);
  s.FrameSize = int32_t(VideoInfoOf(s.VideoType)->bmiHeader.biSizeImage);
  s.Video = avformat_new_stream(s.Fmt, nullptr);
  if (!s.Video) throw EAVIError("AVIFileCreateStream failed");
  // One tick lasts one frame, so the frame number can be used directly as time stamp.
  s.Video->time_base = AVRational{s.Scale, s.Rate};
  // No compressor chosen: the frames go into the file as they are, and VideoEncoder stays empty,
  // by which WriteFrame tells the two cases apart.
  if (options.fccHandler == 0) {
    AVCodecParameters* p = s.Video->codecpar;
    p->codec_type = AVMEDIA_TYPE_VIDEO;
    p->codec_id = AV_CODEC_ID_RAWVIDEO;
    p->width = width;
    p->height = height;
    p->format = SubtypeToPixelFormat(sub);
    p->codec_tag = compression;
    p->bits_per_coded_sample = bits;
    return;
  }
  // The encoder with that AVI tag.
  const AVCodecTag* tags[] = {avformat_get_riff_video_tags(), nullptr};
  const AVCodec* codec = avcodec_find_encoder(av_codec_get_id(tags, options.fccHandler));
  if (!codec) throw EAVIError("AVIMakeCompressedStream failed");
  s.VideoEncoder = std::make_unique<TKEL_EncoderCore>(codec->name);
  s.VideoEncoder->KeyFrameRate = options.KeyFrameEvery > 0 ? options.KeyFrameEvery : -1;
  // The option counts to 10000, the encoder to 1: 7500 becomes 0.75. Negative quality and a key
  // frame distance of 0 are passed as -1.
  s.VideoEncoder->Quality = options.Quality >= 0 ? options.Quality / 10000.0 : -1;
  s.VideoEncoder->BitRate = options.BytesPerSecond * 8;
  if (Failed(s.VideoEncoder->Open(s.VideoType))) throw EAVIError("AVIMakeCompressedStream failed");
  TKEL_EncodedStreamInfo info;
  info.Parameters = s.Video->codecpar;
  s.VideoEncoder->GetStreamInfo(info);
  // Set after GetStreamInfo has filled the parameters, so the file carries the tag the user chose
  // and not another one of the same codec.
  s.Video->codecpar->codec_tag = options.fccHandler;
}

// Adds the audio stream: PCM unchanged, or another format through the encoder found by its wave
// format tag. The same order holds as for video: after Open, before the first write.
void TKEL_AVI10Writer::CreateAudioStream(const TKEL_WaveFormatEx& source, const TKEL_WaveFormatEx& chosen) {
  TState& s = *s_;
  if (!s.Fmt) throw EAVIError("AVIFileCreateStream failed");
  s.AudioType = MakeWaveMediaType(MEDIASUBTYPE_PCM, source);
  // At least 1, because WriteAudio divides by it.
  s.BlockAlign = std::max<int32_t>(source.nBlockAlign, 1);
  s.Audio = avformat_new_stream(s.Fmt, nullptr);
  if (!s.Audio) throw EAVIError("AVIFileCreateStream failed");
  // The 16 bytes compared run from the format tag to the bits per sample; the size of extra data
  // after them does not matter. The stream is declared as 16-bit little-endian, so the source has
  // to be that.
  if (chosen.wFormatTag == 1) {
    // PCM is written as it comes; another PCM layout would need a converter ACM had.
    if (std::memcmp(&chosen, &source, 16) != 0) throw EAVIError("acmStreamOpen failed");
    AVCodecParameters* p = s.Audio->codecpar;
    p->codec_type = AVMEDIA_TYPE_AUDIO;
    p->codec_id = AV_CODEC_ID_PCM_S16LE;
    p->sample_rate = int(source.nSamplesPerSec);
    av_channel_layout_default(&p->ch_layout, source.nChannels);
    p->block_align = source.nBlockAlign;
    p->bits_per_coded_sample = 16;
    p->bit_rate = int64_t(source.nAvgBytesPerSec) * 8;
    s.Audio->time_base = AVRational{1, int(source.nSamplesPerSec)};
    s.PcmAudio = true;
    s.PcmRate = source.nSamplesPerSec;
    return;
  }
  const AVCodecTag* tags[] = {avformat_get_riff_audio_tags(), nullptr};
  const AVCodec* codec = avcodec_find_encoder(av_codec_get_id(tags, chosen.wFormatTag));
  if (!codec) throw EAVIError("acmStreamOpen failed");
  s.AudioEncoder = std::make_unique<TKEL_EncoderCore>(codec->name);
  // The encoder's target values must be in place before Open, which receives the source format as
  // input.
  s.AudioEncoder->SampleRate = int32_t(chosen.nSamplesPerSec);
  s.AudioEncoder->Channels = chosen.nChannels;
  s.AudioEncoder->BitRate = int32_t(chosen.nAvgBytesPerSec * 8);
  if (Failed(s.AudioEncoder->Open(s.AudioType))) throw EAVIError("acmStreamOpen failed");
  TKEL_EncodedStreamInfo info;
  info.Parameters = s.Audio->codecpar;
  s.AudioEncoder->GetStreamInfo(info);
  s.Audio->time_base = AVRational{info.TimeBaseNum, info.TimeBaseDen};
}

namespace {

// Writes one packet and returns its payload size. The header must be written already, since
// writing it may change the stream's time base, to which the time stamps are converted here.
// Decoding and presentation time are equal, so frames must come in display order.
int32_t WritePacket(AVFormatContext* fmt, AVStream* st, const uint8_t* data, int size, int64_t pts, int64_t duration,
                    AVRational from, bool key, const char* text) {
  AVPacket* pkt = av_packet_alloc();
  if (!pkt || av_new_packet(pkt, size) < 0) {
    av_packet_free(&pkt);
    throw EAVIError(text);
  }
  std::memcpy(pkt->data, data, size_t(size));
  pkt->stream_index = st->index;
  pkt->pts = pkt->dts = av_rescale_q(pts, from, st->time_base);
  pkt->duration = av_rescale_q(duration, from, st->time_base);
  if (key) pkt->flags |= AV_PKT_FLAG_KEY;
  // Written without interleaving: packets land in the file in the order of the calls, so the
  // caller has to alternate audio and video.
  int r = av_write_frame(fmt, pkt);
  // Freed before the check, which may throw.
  av_packet_free(&pkt);
  Check(r, text);
  return size;
}

}  // namespace

namespace {

// Writes the header once, on the first frame or block, when the streams have been created. The
// option tells the muxer that raw RGB rows arrive bottom-up, matching RowsBottomUp.
void EnsureAVIHeader(AVFormatContext* fmt, bool& written) {
  if (!fmt) throw EAVIError("AVIFileOpen failed");
  if (written) return;
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "flipped_raw_rgb", "1", 0);
  int r = avformat_write_header(fmt, &opts);
  // FFmpeg leaves unused options in the dictionary, so it is freed whether or not the header
  // succeeded.
  av_dict_free(&opts);
  Check(r, "AVIStreamSetFormat failed");
  written = true;
}

// One frame or block through the stream's encoder; the bytes it wrote.
int32_t EncodeInto(AVFormatContext* fmt, AVStream* st, TKEL_EncoderCore& encoder, const uint8_t* data, int32_t size,
                   const char* writeText, const char* encodeText) {
  // One input can yield no packet or several, so the returned count may be 0 while the encoder
  // holds data back; Close fetches the rest. A failed write raises with writeText, a failed
  // encoding with encodeText.
  TKEL_MediaSample sample(size);
  std::memcpy(sample.GetPointer(), data, size_t(size));
  sample.SetActualDataLength(size);
  int32_t written = 0;
  TKEL_EncodedStreamInfo info;
  encoder.GetStreamInfo(info);
  HRESULT hr = encoder.Encode(sample, [&](const uint8_t* d, int n, int64_t pts, int64_t dur, bool key) {
    written += WritePacket(fmt, st, d, n, pts, dur, AVRational{info.TimeBaseNum, info.TimeBaseDen}, key, writeText);
    return S_OK;
  });
  if (Failed(hr)) throw EAVIError(encodeText);
  return written;
}

}  // namespace

// Takes one frame in the stream's source format. size may exceed the frame size, the surplus is
// ignored; a shorter buffer is refused, because FrameSize bytes are read from it.
int32_t TKEL_AVI10Writer::WriteFrame(const uint8_t* bits, int32_t size) {
  TState& s = *s_;
  EnsureAVIHeader(s.Fmt, s.HeaderWritten);
  if (!s.Video || size < s.FrameSize) throw EAVIError("AVIStreamWrite video failed");
  int64_t k = s.Frame++;
  if (!s.VideoEncoder)
    return WritePacket(s.Fmt, s.Video, bits, s.FrameSize, k, 1, s.Video->time_base, true, "AVIStreamWrite video failed");
  return EncodeInto(s.Fmt, s.Video, *s.VideoEncoder, bits, s.FrameSize, "AVIStreamWrite video failed",
                    "AVIStreamWrite video failed");
}

int32_t TKEL_AVI10Writer::WriteAudio(const uint8_t* data, int32_t size) {
  TState& s = *s_;
  if (!s.Audio) throw EAVIError("AVIStreamWrite audio failed");
  EnsureAVIHeader(s.Fmt, s.HeaderWritten);
  // PCM goes out in whole blocks: with 4 bytes a block, 1003 bytes give 250 blocks and 1000 bytes
  // written. Time advances by those 250, so callers should pass whole blocks.
  int32_t samples = size / s.BlockAlign;
  if (!s.AudioEncoder) {
    int64_t pts = s.AudioSamples;
    s.AudioSamples += samples;
    return WritePacket(s.Fmt, s.Audio, data, samples * s.BlockAlign, pts, samples, s.Audio->time_base, true,
                       "AVIStreamWrite audio failed");
  }
  return EncodeInto(s.Fmt, s.Audio, *s.AudioEncoder, data, size, "AVIStreamWrite audio failed", "acmStreamConvert failed");
}

// Finishes the file: encoder remains, trailer, closing, then the stream headers. A second call
// returns at once, so the destructor may follow an explicit Close. Without a written header there
// is nothing to flush or to correct.
void TKEL_AVI10Writer::Close() {
  TState& s = *s_;
  if (!s.Fmt) return;
  int result = 0;
  std::string flushError;
  if (s.HeaderWritten) {
    // Packets still held by an encoder must be written before the trailer, which completes the
    // index. If one of them fails, the trailer is skipped.
    auto flush = [&](std::unique_ptr<TKEL_EncoderCore>& e, AVStream* st) {
      if (!e) return;
      TKEL_EncodedStreamInfo info;
      e->GetStreamInfo(info);
      e->Flush([&](const uint8_t* d, int n, int64_t pts, int64_t dur, bool key) {
        WritePacket(s.Fmt, st, d, n, pts, dur, AVRational{info.TimeBaseNum, info.TimeBaseDen}, key, "AVIStreamWrite failed");
        return S_OK;
      });
    };
    // A write that fails here still closes the file, then raises.
    try {
      flush(s.VideoEncoder, s.Video);
      flush(s.AudioEncoder, s.Audio);
      result = av_write_trailer(s.Fmt);
    } catch (const EAVIError& e) {
      flushError = e.what();
    }
  }
  // The last buffered bytes go out at the close; their failure is the file's.
  const int closed = avio_closep(&s.Fmt->pb);
  // The trailer's error comes first; the result of closing counts only if the trailer went well.
  if (result >= 0) result = closed;
  avformat_free_context(s.Fmt);
  // Cleared before anything is raised, so that the state is consistent and a later Close does
  // nothing.
  s.Fmt = nullptr;
  s.VideoEncoder.reset();
  s.AudioEncoder.reset();
  if (!flushError.empty()) throw EAVIError(flushError);
  Check(result, "AVIFileRelease failed");
  if (!s.HeaderWritten) return;
  // The muxer reduces the video's scale and rate; the stream header keeps them as given
  // (scale 100, rate round(100 × fps)), the same ratio.
  std::fstream f(s.FileName, std::ios::in | std::ios::out | std::ios::binary);
  // The stream headers stand at the start of an AVI file, so the first 64 KB are searched.
  std::vector<char> head(65536);
  f.read(head.data(), std::streamsize(head.size()));
  size_t n = size_t(f.gcount());
  // A file shorter than the buffer sets the end and fail flags, and with these set the later seek
  // and write would do nothing.
  f.clear();
  // PCM's likewise: scale the block alignment, rate the bytes a second.
  for (size_t i = 0; i + 36 <= n; ++i) {
    // Offsets from "strh": 4 the chunk size, 8 the stream type, 28 the scale, 32 the rate. The
    // last ends at 36, which is the bound of the loop.
    if (std::memcmp(&head[i], "strh", 4) != 0) continue;
    uint32_t v[2] = {0, 0};
    if (std::memcmp(&head[i + 8], "vids", 4) == 0) {
      v[0] = uint32_t(s.Scale);
      v[1] = uint32_t(s.Rate);
    } else if (std::memcmp(&head[i + 8], "auds", 4) == 0 && s.PcmAudio) {
      // For 16-bit stereo at 48000 Hz this is 4 and 192000, still 48000 blocks a second.
      v[0] = uint32_t(s.BlockAlign);
      v[1] = uint32_t(s.BlockAlign) * s.PcmRate;
    } else {
      // Encoded audio keeps the values the muxer wrote.
      continue;
    }
    f.seekp(std::streamoff(i + 28));
    f.write(reinterpret_cast<const char*>(v), 8);
  }
}
