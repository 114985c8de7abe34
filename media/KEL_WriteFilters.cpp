/*
 * Compresses media and writes it to files, as filters with pins on top of FFmpeg. TKEL_EncoderCore
 * turns raw samples into packets and hands each to a callback; TEncoderFilter delivers them
 * downstream as samples, while the ASF writer's inputs own a core and write its packets straight
 * to the file. TMuxerFilter writes its header when the first sample arrives and its trailer in
 * Stop. TFileWriterFilter puts bytes at given offsets of a file. Leaving the stopped state through
 * Pause prepares a run, Stop ends it, and a mutex in each filter keeps both apart from the data
 * calls.
 */
#include "media/KEL_WriteFilters.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

const TGUID CLSID_FileWriter = GUIDFromText("{8596E5F0-0DA5-11D0-BD21-00A0C911CE86}");
const TGUID CLSID_AsfWriter = GUIDFromText("{7C23220E-55BB-11D3-8B16-00C04FB6BD3D}");

namespace {

// A stable identifier from a name: the name's FNV-1a hash spread over the GUID's fields.
TGUID NameGUID(const std::string& kind, const std::string& name) {
  uint64_t h1 = 1469598103934665603ull, h2 = 1099511628211ull;
  // The kind is hashed along with the name, so an encoder and a muxer of the same name get
  // different identifiers. A change to this loop changes the identifier of each codec and format.
  for (char c : kind + ":" + name) {
    h1 = (h1 ^ uint8_t(c)) * 1099511628211ull;
    h2 = (h2 ^ uint8_t(c)) * 14695981039346656037ull + 0x9E37;
  }
  TGUID g{};
  g.Data1 = uint32_t(h1);
  g.Data2 = uint16_t(h1 >> 32);
  // The top four bits are fixed to 5, the place of the version in a UUID; twelve bits of the hash
  // remain.
  g.Data3 = uint16_t(((h1 >> 48) & 0x0FFF) | 0x5000);
  for (int i = 0; i < 8; ++i) g.Data4[i] = uint8_t(h2 >> (8 * i));
  // Sets the two top bits to binary 10, the usual UUID variant: 0xFF becomes 0xBF and 0x00 becomes
  // 0x80.
  g.Data4[0] = uint8_t((g.Data4[0] & 0x3F) | 0x80);
  return g;
}

// From ticks of tb to units of 100 ns: tick 3 of a 1/25 time base becomes 1200000.
int64_t Rescale100ns(int64_t v, AVRational tb) { return av_rescale_q(v, tb, AVRational{1, 10000000}); }

AVRational FrameTimeBase(int64_t avgTimePerFrame) {
  // A missing or negative interval counts as 25 frames a second: 400000 over 10000000 reduces to
  // 1/25.
  if (avgTimePerFrame <= 0) avgTimePerFrame = 400000;
  AVRational r{int(avgTimePerFrame), 10000000};
  av_reduce(&r.num, &r.den, r.num, r.den, INT32_MAX);
  return r;
}

// The uncompressed pictures a muxer input takes from any pin; CheckMediaType of TMuxerInputPin
// looks types up here.
const TGUID* const kRawVideoSubtypes[] = {&MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_ARGB32, &MEDIASUBTYPE_RGB32,
                                          &MEDIASUBTYPE_A2R10G10B10, &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_I420};

bool IsPcm(const TKEL_MediaType& t) {
  // Only 16-bit integer PCM passes. The resampler in Open is set up for exactly that layout, and
  // AddStream declares raw audio as PCM_S16LE.
  const auto* w = WaveFormatOf(t);
  return t.Majortype == MEDIATYPE_Audio && w && w->wFormatTag == 1 && w->wBitsPerSample == 16;
}

}  // namespace

// Also serves as the media subtype of codecs that have no RIFF tag, see OutputType.
TGUID EncoderCLSID(const std::string& codecName) { return NameGUID("encoder", codecName); }
TGUID MuxerCLSID(const std::string& formatName) { return NameGUID("muxer", formatName); }

// These three casts give null when the object does not implement the interface, and also when it
// is null itself.
IKEL_StreamConfig* StreamConfigOf(TKEL_Pin* pin) { return dynamic_cast<IKEL_StreamConfig*>(pin); }
IKEL_FileSinkFilter* FileSinkOf(TKEL_BaseFilter* filter) { return dynamic_cast<IKEL_FileSinkFilter*>(filter); }
IKEL_VideoCompression* VideoCompressionOf(TKEL_BaseFilter* filter) { return dynamic_cast<IKEL_VideoCompression*>(filter); }

// ---- Encoder core ----

struct TKEL_EncoderCore::TState {
  const AVCodec* Codec = nullptr;
  AVCodecContext* Ctx = nullptr;
  // Stays null when the input already has the encoder's pixel format; Encode then copies the
  // picture instead of converting it.
  SwsContext* Sws = nullptr;
  SwrContext* Swr = nullptr;
  // Holds converted audio until a whole encoder frame has gathered, since samples arrive in sizes
  // of their own.
  AVAudioFifo* Fifo = nullptr;
  AVFrame* Frame = nullptr;
  AVPacket* Packet = nullptr;
  TKEL_MediaType Input;
  bool InBottomUp = false;
  // The stamp of the next frame in the encoder's time base: a frame count for video, a sample
  // count for audio.
  int64_t NextPts = 0;
};

TKEL_EncoderCore::TKEL_EncoderCore(std::string codecName) : codecName_(std::move(codecName)), s_(std::make_unique<TState>()) {
  // An unknown name leaves Codec null. The object is still usable for asking Exists, and Open
  // refuses it.
  s_->Codec = avcodec_find_encoder_by_name(codecName_.c_str());
}

TKEL_EncoderCore::~TKEL_EncoderCore() { Close(); }

bool TKEL_EncoderCore::Exists() const { return s_->Codec != nullptr; }
bool TKEL_EncoderCore::IsVideo() const { return s_->Codec && s_->Codec->type == AVMEDIA_TYPE_VIDEO; }

TKEL_MediaType TKEL_EncoderCore::NativeInputType() const {
  if (IsVideo()) {
    // The first format in the codec's list is the preferred one here and in Open; the two must
    // agree so that this type needs no conversion. A codec without a list is taken to want
    // YUV420P.
    AVPixelFormat pf = s_->Codec->pix_fmts ? s_->Codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    TGUID sub = PixelFormatToSubtype(pf);
    // An encoder format that has no subtype of its own is offered as I420, which Open then
    // converts.
    if (sub == TGUID{}) sub = MEDIASUBTYPE_I420;
    bool i420 = sub == MEDIASUBTYPE_I420;
    return MakeVideoMediaType(sub, 0, 0, 0, i420 ? 0x30323449u : 0u, uint16_t(i420 ? 12 : 24));
  }
  TKEL_WaveFormatEx w{1, uint16_t(Channels > 0 ? Channels : 0), uint32_t(SampleRate), 0, 0, 16, 0};
  return MakeWaveMediaType(MEDIASUBTYPE_PCM, w);
}

bool TKEL_EncoderCore::AcceptsInput(const TKEL_MediaType& type, bool nativeOnly) const {
  if (!Exists()) return false;
  if (IsVideo()) {
    const auto* v = VideoInfoOf(type);
    if (type.Majortype != MEDIATYPE_Video || !v || v->bmiHeader.biWidth <= 0) return false;
    int pf = SubtypeToPixelFormat(type.Subtype);
    if (pf == AV_PIX_FMT_NONE) return false;
    if (!nativeOnly) return true;
    // The list ends with AV_PIX_FMT_NONE. With nativeOnly set, a codec that gives no list accepts
    // nothing here.
    for (const AVPixelFormat* p = s_->Codec->pix_fmts; p && *p != AV_PIX_FMT_NONE; ++p)
      if (*p == pf) return true;
    return false;
  }
  if (!IsPcm(type)) return false;
  const auto* w = WaveFormatOf(type);
  // Mono and stereo only. nativeOnly makes no difference for audio, because Open always puts a
  // resampler in between.
  if (w->nChannels < 1 || w->nChannels > 2) return false;
  if (!s_->Codec->supported_samplerates) return true;
  // A list that ends in zero. The rate of the input itself must be in it, even when SampleRate
  // asks for another output rate.
  for (const int* r = s_->Codec->supported_samplerates; *r; ++r)
    if (uint32_t(*r) == w->nSamplesPerSec) return true;
  return false;
}

// Describes the compressed stream without opening the encoder, from the settings and, where they
// are unset, from the input. The codec must have been found, as its id is read without a test.
TKEL_MediaType TKEL_EncoderCore::OutputType(const TKEL_MediaType& input) const {
  if (IsVideo()) {
    const auto* v = VideoInfoOf(input);
    // The table list has to end in null. The temporary array lives until the end of the whole
    // expression, so its pointer is good for the call. A codec without a tag gets 0, and its
    // subtype becomes the identifier made from its name.
    unsigned tag = av_codec_get_tag(std::array<const AVCodecTag*, 2>{avformat_get_riff_video_tags(), nullptr}.data(), s_->Codec->id);
    TKEL_MediaType t = MakeVideoMediaType(tag ? FourCCSubtype(tag) : EncoderCLSID(codecName_), v ? v->bmiHeader.biWidth : 0,
                                          v ? std::abs(v->bmiHeader.biHeight) : 0,
                                          FrameInterval > 0 ? FrameInterval : (v ? v->AvgTimePerFrame : 0), tag, 24);
    // The header is changed in place inside the type's format block, since MakeVideoMediaType
    // takes no bit rate.
    auto* o = reinterpret_cast<TKEL_VideoInfoHeader*>(t.Format.data());
    o->dwBitRate = uint32_t(BitRate);
    return t;
  }
  const auto* w = WaveFormatOf(input);
  unsigned tag = av_codec_get_tag(std::array<const AVCodecTag*, 2>{avformat_get_riff_audio_tags(), nullptr}.data(), s_->Codec->id);
  // The bit rate travels as bytes a second: 128000 becomes 16000, and SetFormat of the encoder's
  // output pin multiplies it back by 8.
  TKEL_WaveFormatEx f{uint16_t(tag), uint16_t(Channels > 0 ? Channels : (w ? w->nChannels : 2)),
                      uint32_t(SampleRate > 0 ? SampleRate : (w ? w->nSamplesPerSec : 44100)), uint32_t(BitRate / 8), 1, 0, 0};
  return MakeWaveMediaType(FourCCSubtype(tag), f);
}

std::vector<std::pair<TKEL_MediaType, TKEL_StreamCaps>> TKEL_EncoderCore::Capabilities(const TKEL_MediaType& input) const {
  std::vector<std::pair<TKEL_MediaType, TKEL_StreamCaps>> list;
  if (!Exists()) return list;
  // The variants are tried on a second core, so this object's own settings stay untouched. They
  // are not copied to it either: the types listed do not show a FrameInterval set here.
  TKEL_EncoderCore probe(codecName_);
  if (IsVideo()) {
    // A rate of 0 leaves the choice to the encoder, as Open sets bit_rate only above zero.
    for (int32_t rate : {0, 8000000, 4000000, 2000000}) {
      probe.BitRate = rate;
      TKEL_StreamCaps caps;
      caps.Video = true;
      caps.MinFrameInterval = 166667;  // 60 frames a second
      caps.MaxFrameInterval = 10000000;
      caps.BitRate = rate;
      list.emplace_back(probe.OutputType(input), caps);
    }
    return list;
  }
  std::vector<int> rates;
  for (const int* r = s_->Codec->supported_samplerates; r && *r; ++r) rates.push_back(*r);
  // A codec that names no rates is offered with two common ones, which makes 2 rates x 2 channel
  // counts x 3 bit rates, or 12 entries.
  if (rates.empty()) rates = {48000, 44100};
  for (int rate : rates)
    for (int channels : {2, 1})
      for (int32_t bitRate : {192000, 128000, 64000}) {
        probe.SampleRate = rate;
        probe.Channels = channels;
        probe.BitRate = bitRate;
        TKEL_StreamCaps caps;
        caps.MinSampleRate = caps.MaxSampleRate = rate;
        caps.Channels = channels;
        caps.BitRate = bitRate;
        list.emplace_back(probe.OutputType(input), caps);
      }
  return list;
}

// Builds the encoder and the converter before it from the input type and the current settings;
// later changes to the settings wait for the next Open. Whatever an early failure leaves in the
// state is freed by the next Close, which is also the first step here. ctx_ is set last, after
// everything has worked.
HRESULT TKEL_EncoderCore::Open(const TKEL_MediaType& input) {
  Close();
  if (!Exists()) return E_NOINTERFACE;
  if (!AcceptsInput(input, false)) return VFW_E_TYPE_NOT_ACCEPTED;
  TState& s = *s_;
  s.Input = input;
  s.NextPts = 0;
  s.Ctx = avcodec_alloc_context3(s.Codec);
  if (!s.Ctx) return E_OUTOFMEMORY;
  if (BitRate > 0) s.Ctx->bit_rate = BitRate;
  // Puts the codec's headers into the context's extradata instead of the packets, where
  // GetStreamInfo copies them for the muxer.
  s.Ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (IsVideo()) {
    const auto* v = VideoInfoOf(input);
    s.Ctx->width = v->bmiHeader.biWidth;
    s.Ctx->height = std::abs(v->bmiHeader.biHeight);
    // One tick is one frame, so Encode can number the frames 0, 1, 2; the frame rate is the
    // inverse, 25/1 for 1/25.
    s.Ctx->time_base = FrameTimeBase(FrameInterval > 0 ? FrameInterval : v->AvgTimePerFrame);
    s.Ctx->framerate = av_inv_q(s.Ctx->time_base);
    s.Ctx->pix_fmt = s.Codec->pix_fmts ? s.Codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    s.Ctx->gop_size = KeyFrameRate > 0 ? KeyFrameRate : 12;
    // Without B-frames the packets come out in display order, so one stamp can serve as both pts
    // and dts, which is how TMuxerFilter::Write uses it.
    if (s.Ctx->codec_id == AV_CODEC_ID_MPEG2VIDEO) s.Ctx->max_b_frames = 0;
    // A negative Quality means unset and leaves the bit rate in charge. Otherwise 0..1 maps to a
    // quantizer from 31 down to 2: 1.0 gives 2, and 0.5 gives 16.5, which times 118 is 1947.
    if (Quality >= 0) {
      s.Ctx->flags |= AV_CODEC_FLAG_QSCALE;
      s.Ctx->global_quality = int(FF_QP2LAMBDA * (31 - std::clamp(Quality, 0.0, 1.0) * 29));
    }
    int pf = SubtypeToPixelFormat(input.Subtype, &s.InBottomUp);
    if (pf != s.Ctx->pix_fmt) {
      s.Sws = sws_getContext(s.Ctx->width, s.Ctx->height, AVPixelFormat(pf), s.Ctx->width, s.Ctx->height, s.Ctx->pix_fmt,
                             SWS_BILINEAR, nullptr, nullptr, nullptr);
      if (!s.Sws) return E_FAIL;
    }
  } else {
    const auto* w = WaveFormatOf(input);
    s.Ctx->sample_rate = SampleRate > 0 ? SampleRate : int(w->nSamplesPerSec);
    av_channel_layout_default(&s.Ctx->ch_layout, Channels > 0 ? Channels : w->nChannels);
    s.Ctx->sample_fmt = s.Codec->sample_fmts ? s.Codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    // One tick is one sample, so the stamps in SendAudio are plain sample counts.
    s.Ctx->time_base = AVRational{1, s.Ctx->sample_rate};
    AVChannelLayout in;
    av_channel_layout_default(&in, w->nChannels);
    // Set up even when input and output match, so that Encode has a single path: interleaved
    // 16-bit in, the codec's own sample format, rate and channels out.
    if (swr_alloc_set_opts2(&s.Swr, &s.Ctx->ch_layout, s.Ctx->sample_fmt, s.Ctx->sample_rate, &in, AV_SAMPLE_FMT_S16,
                            int(w->nSamplesPerSec), 0, nullptr) < 0 || swr_init(s.Swr) < 0)
      return E_FAIL;
  }
  int r = avcodec_open2(s.Ctx, s.Codec, nullptr);
  if (r < 0) {
    Close();
    return FFmpegResult(r);
  }
  if (!IsVideo()) {
    // frame_size is known only once the encoder is open, so the queue is made after it. Four
    // frames is a starting size, 4608 samples for frames of 1152; writing more makes the queue
    // grow.
    s.Fifo = av_audio_fifo_alloc(s.Ctx->sample_fmt, s.Ctx->ch_layout.nb_channels, std::max(s.Ctx->frame_size, 1024) * 4);
  }
  s.Frame = av_frame_alloc();
  s.Packet = av_packet_alloc();
  ctx_ = s.Ctx;
  return S_OK;
}

// May be called at any time and more than once: the calls accept null and each pointer is cleared
// afterwards. Open and the destructor both rely on that.
void TKEL_EncoderCore::Close() {
  TState& s = *s_;
  avcodec_free_context(&s.Ctx);
  sws_freeContext(s.Sws);
  s.Sws = nullptr;
  swr_free(&s.Swr);
  if (s.Fifo) av_audio_fifo_free(s.Fifo);
  s.Fifo = nullptr;
  av_frame_free(&s.Frame);
  av_packet_free(&s.Packet);
  ctx_ = nullptr;
}

void TKEL_EncoderCore::GetStreamInfo(TKEL_EncodedStreamInfo& info) const {
  // A closed encoder leaves info as it was, so whoever needs the parameters must ask between Open
  // and Close.
  if (!s_->Ctx) return;
  // Callers that want only the time base leave Parameters null, as TEncoderFilter::Send does.
  if (info.Parameters) avcodec_parameters_from_context(info.Parameters, s_->Ctx);
  info.TimeBaseNum = s_->Ctx->time_base.num;
  info.TimeBaseDen = s_->Ctx->time_base.den;
}

HRESULT TKEL_EncoderCore::Drain(const TPacketSink& sink) {
  TState& s = *s_;
  for (;;) {
    int r = avcodec_receive_packet(s.Ctx, s.Packet);
    // EAGAIN means the encoder wants more input, EOF that a flush has given its last packet; both
    // are the normal end of this loop.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return S_OK;
    if (r < 0) return FFmpegResult(r);
    HRESULT hr = sink(s.Packet->data, s.Packet->size, s.Packet->pts, s.Packet->duration, s.Packet->flags & AV_PKT_FLAG_KEY);
    // The data is gone after this line, so a sink has to copy what it wants to keep; Send and
    // Write both do.
    av_packet_unref(s.Packet);
    if (Failed(hr)) return hr;
  }
}

// Cuts the queue into encoder frames. With frames of 1152 and 3000 samples queued, two frames go
// out and 696 samples wait; with last set these go out too, as a short frame if the codec allows
// it, else padded with 456 samples of silence.
HRESULT TKEL_EncoderCore::SendAudio(const TPacketSink& sink, bool last) {
  TState& s = *s_;
  // A frame_size of 0 means the codec takes any length; 1024 is then used.
  int frameSize = s.Ctx->frame_size > 0 ? s.Ctx->frame_size : 1024;
  bool smallLast = s.Codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
  while (av_audio_fifo_size(s.Fifo) >= frameSize || (last && av_audio_fifo_size(s.Fifo) > 0)) {
    int n = std::min(frameSize, av_audio_fifo_size(s.Fifo));
    // The encoder may still hold a reference to the last buffer, so each round lets go of it and
    // gets a new one. This also resets the fields, which is why they are all filled in again.
    av_frame_unref(s.Frame);
    s.Frame->nb_samples = smallLast ? n : frameSize;
    s.Frame->format = s.Ctx->sample_fmt;
    s.Frame->sample_rate = s.Ctx->sample_rate;
    av_channel_layout_copy(&s.Frame->ch_layout, &s.Ctx->ch_layout);
    if (av_frame_get_buffer(s.Frame, 0) < 0) return E_OUTOFMEMORY;
    // Silence goes over the whole frame first; the read below then overwrites its first n samples.
    if (n < s.Frame->nb_samples)  // the last frame is padded with silence
      av_samples_set_silence(s.Frame->data, 0, s.Frame->nb_samples, s.Ctx->ch_layout.nb_channels, s.Ctx->sample_fmt);
    av_audio_fifo_read(s.Fifo, reinterpret_cast<void**>(s.Frame->data), n);
    s.Frame->pts = s.NextPts;
    s.NextPts += s.Frame->nb_samples;
    int r = avcodec_send_frame(s.Ctx, s.Frame);
    if (r < 0) return FFmpegResult(r);
    HRESULT hr = Drain(sink);
    if (Failed(hr)) return hr;
  }
  return S_OK;
}

HRESULT TKEL_EncoderCore::Encode(const TKEL_MediaSample& sample, const TPacketSink& sink) {
  TState& s = *s_;
  if (!s.Ctx) return VFW_E_WRONG_STATE;
  auto* data = const_cast<TKEL_MediaSample&>(sample).GetPointer();
  if (IsVideo()) {
    const auto* v = VideoInfoOf(s.Input);
    int w = v->bmiHeader.biWidth, h = std::abs(v->bmiHeader.biHeight);
    if (sample.GetActualDataLength() < int32_t(v->bmiHeader.biSizeImage)) return E_INVALIDARG;
    av_frame_unref(s.Frame);
    s.Frame->format = s.Ctx->pix_fmt;
    s.Frame->width = w;
    s.Frame->height = h;
    if (av_frame_get_buffer(s.Frame, 0) < 0) return E_OUTOFMEMORY;
    int pf = SubtypeToPixelFormat(s.Input.Subtype);
    uint8_t* src[4] = {};
    int stride[4] = {};
    // Planar input: the three planes follow each other without padding, which is what the
    // alignment of 1 says.
    if (pf == AV_PIX_FMT_YUV420P) {
      av_image_fill_arrays(src, stride, data, AV_PIX_FMT_YUV420P, w, h, 1);
    } else {
      int st = BitmapStride(w, v->bmiHeader.biBitCount);
      // Bottom-up bitmaps are read from their last row with a negative stride, which turns them
      // upright without a copy. With 4 rows of 16 bytes the start is data + 48 and the stride is
      // -16.
      src[0] = s.InBottomUp ? data + size_t(st) * size_t(h - 1) : data;
      stride[0] = s.InBottomUp ? -st : st;
    }
    // Without a converter the source already has the encoder's layout, and only the strides may
    // differ.
    if (s.Sws)
      sws_scale(s.Sws, src, stride, 0, h, s.Frame->data, s.Frame->linesize);
    else
      av_image_copy(s.Frame->data, s.Frame->linesize, const_cast<const uint8_t**>(src), stride, s.Ctx->pix_fmt, w, h);
    // Frames are counted as the index of an AVI counts them, whatever their stamps say.
    s.Frame->pts = s.NextPts++;
    int r = avcodec_send_frame(s.Ctx, s.Frame);
    if (r < 0) return FFmpegResult(r);
    return Drain(sink);
  }
  const auto* w = WaveFormatOf(s.Input);
  int inSamples = sample.GetActualDataLength() / w->nBlockAlign;
  // An upper bound that includes what the resampler still holds; got is the true count and may be
  // smaller, even zero.
  int outMax = swr_get_out_samples(s.Swr, inSamples);
  uint8_t** out = nullptr;
  if (av_samples_alloc_array_and_samples(&out, nullptr, s.Ctx->ch_layout.nb_channels, std::max(outMax, 1), s.Ctx->sample_fmt, 0) < 0)
    return E_OUTOFMEMORY;
  const uint8_t* in[1] = {data};
  int got = swr_convert(s.Swr, out, outMax, in, inSamples);
  if (got > 0) av_audio_fifo_write(s.Fifo, reinterpret_cast<void**>(out), got);
  // Two allocations: out[0] is the block with the samples of all channels, out the array of
  // pointers to it. The samples are in the queue by now, so both go before an error is returned.
  av_freep(&out[0]);
  av_freep(&out);
  if (got < 0) return FFmpegResult(got);
  return SendAudio(sink, false);
}

// Sends out what is still inside: the rest of the audio queue first, then the frames the encoder
// holds back. Nothing can be encoded afterwards until Open is called again. An encoder that is not
// open has nothing to give, which is no error.
HRESULT TKEL_EncoderCore::Flush(const TPacketSink& sink) {
  TState& s = *s_;
  if (!s.Ctx) return S_OK;
  if (!IsVideo()) {
    HRESULT hr = SendAudio(sink, true);
    if (Failed(hr)) return hr;
  }
  // A null frame tells the encoder that no more input follows.
  avcodec_send_frame(s.Ctx, nullptr);
  return Drain(sink);
}

// ---- Encoder filter ----

namespace {

class TEncoderFilter;

class TEncoderInputPin : public TKEL_Pin {
 public:
  TEncoderInputPin(TEncoderFilter* f);
  HRESULT CheckMediaType(const TKEL_MediaType& type) override;
  HRESULT GetMediaType(int32_t position, TKEL_MediaType& type) override;
  HRESULT Receive(TKEL_MediaSample& sample) override;
  HRESULT EndOfStream() override;

 private:
  TEncoderFilter* f_;
};

class TEncoderOutputPin : public TKEL_Pin, public IKEL_StreamConfig {
 public:
  TEncoderOutputPin(TEncoderFilter* f);
  HRESULT CheckMediaType(const TKEL_MediaType& type) override;
  HRESULT GetMediaType(int32_t position, TKEL_MediaType& type) override;
  HRESULT DecideBufferSize(TKEL_MemAllocator& a, TKEL_AllocatorProperties& r) override;
  bool GetCodecParameters(void* parameters) override;
  HRESULT SetFormat(const TKEL_MediaType& type) override;
  HRESULT GetFormat(TKEL_MediaType& type) override;
  int32_t GetNumberOfCapabilities() override;
  HRESULT GetStreamCaps(int32_t index, TKEL_MediaType& type, TKEL_StreamCaps& caps) override;

 private:
  TEncoderFilter* f_;
};

class TEncoderFilter : public TKEL_BaseFilter, public IKEL_VideoCompression {
 public:
  TEncoderFilter(const std::string& codec, const std::string& name) : TKEL_BaseFilter(name, EncoderCLSID(codec)), Core(codec) {
    // In and Out find the pins by position, so the input must be added first.
    AddPin(std::make_unique<TEncoderInputPin>(this));
    AddPin(std::make_unique<TEncoderOutputPin>(this));
  }
  // The value is stored even when the answer is E_NOTIMPL, and it takes effect at the next Open.
  HRESULT put_Quality(double q) override { Core.Quality = q; return Core.IsVideo() ? S_OK : E_NOTIMPL; }
  HRESULT put_KeyFrameRate(int32_t r) override { Core.KeyFrameRate = r; return Core.IsVideo() ? S_OK : E_NOTIMPL; }
  HRESULT Pause() override {
    // Only the way out of the stopped state opens the encoder; a pause during a run keeps it and
    // its frame count. The input's connected type decides the format, so both pins must be
    // connected by now.
    if (state_ == TKEL_FilterState::Stopped) {
      if (!In()->ConnectedTo() || !Out()->ConnectedTo()) return VFW_E_NOT_CONNECTED;
      std::lock_guard<std::mutex> guard(lock_);
      HRESULT hr = Core.Open(In()->ConnectionMediaType());
      if (Failed(hr)) return hr;
      ended_ = false;
    }
    return TKEL_BaseFilter::Pause();
  }
  HRESULT Stop() override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      Core.Close();
    }
    return TKEL_BaseFilter::Stop();
  }
  HRESULT Receive(TKEL_MediaSample& sample) {
    // The lock is held through Encode and so through Send and the delivery downstream. Send must
    // not take it, as the mutex is not recursive.
    std::lock_guard<std::mutex> guard(lock_);
    if (!Core.IsOpen() || ended_) return VFW_E_WRONG_STATE;
    return Core.Encode(sample, [this](auto... a) { return Send(a...); });
  }
  HRESULT EndOfStream() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      // A second end of stream would flush an encoder that is already drained, so it is ignored.
      if (ended_) return S_OK;
      ended_ = true;
      Core.Flush([this](auto... a) { return Send(a...); });
    }
    // The end is passed on after the lock is released and after the last packets have gone out.
    return Out()->DeliverEndOfStream();
  }
  // Wraps one packet in a sample. It gets two stamps: the time in 100 ns units, and the media time
  // in the encoder's own ticks, which TMuxerFilter::WriteSample prefers because it has not been
  // rounded. A packet larger than the buffer is refused, not cut; DecideBufferSize sets that size.
  HRESULT Send(const uint8_t* data, int size, int64_t pts, int64_t duration, bool key) {
    TKEL_SampleRef out;
    HRESULT hr = Out()->GetDeliveryBuffer(out);
    if (Failed(hr)) return hr;
    if (size > out->GetSize()) return E_OUTOFMEMORY;
    std::memcpy(out->GetPointer(), data, size_t(size));
    out->SetActualDataLength(size);
    TKEL_EncodedStreamInfo info;
    Core.GetStreamInfo(info);
    AVRational tb{info.TimeBaseNum, info.TimeBaseDen};
    out->SetTime(Rescale100ns(pts, tb), Rescale100ns(pts + duration, tb));
    out->SetMediaTime(pts, pts + duration);
    out->IsSyncPoint = key;
    return Out()->DeliverDownstream(*out);
  }
  TKEL_Pin* In() const { return pins_[0].get(); }
  TKEL_Pin* Out() const { return pins_[1].get(); }
  TKEL_EncoderCore Core;

 private:
  std::mutex lock_;
  bool ended_ = false;
};

TEncoderInputPin::TEncoderInputPin(TEncoderFilter* f) : TKEL_Pin(f, "In", TKEL_PinDirection::Input), f_(f) {}
// Stricter than the core: only pixel formats the codec lists are taken. One that is not first in
// the list still goes through the converter made in Open.
HRESULT TEncoderInputPin::CheckMediaType(const TKEL_MediaType& type) { return f_->Core.AcceptsInput(type, true) ? S_OK : S_FALSE; }
HRESULT TEncoderInputPin::GetMediaType(int32_t position, TKEL_MediaType& type) {
  if (position != 0 || !f_->Core.Exists()) return VFW_S_NO_MORE_ITEMS;
  type = f_->Core.NativeInputType();
  return S_OK;
}
HRESULT TEncoderInputPin::Receive(TKEL_MediaSample& sample) { return f_->Receive(sample); }
HRESULT TEncoderInputPin::EndOfStream() { return f_->EndOfStream(); }

TEncoderOutputPin::TEncoderOutputPin(TEncoderFilter* f) : TKEL_Pin(f, "Out", TKEL_PinDirection::Output), f_(f) {}
HRESULT TEncoderOutputPin::CheckMediaType(const TKEL_MediaType& type) {
  // Size, rate and interval of the output may come from the input, so there is no output type to
  // compare before the input is connected.
  if (!f_->In()->ConnectedTo()) return VFW_E_NOT_CONNECTED;
  TKEL_MediaType mine = f_->Core.OutputType(f_->In()->ConnectionMediaType());
  return type.Majortype == mine.Majortype && type.Subtype == mine.Subtype ? S_OK : S_FALSE;
}
HRESULT TEncoderOutputPin::GetMediaType(int32_t position, TKEL_MediaType& type) {
  if (!f_->In()->ConnectedTo()) return VFW_E_NOT_CONNECTED;
  if (position != 0) return VFW_S_NO_MORE_ITEMS;
  type = f_->Core.OutputType(f_->In()->ConnectionMediaType());
  return S_OK;
}
HRESULT TEncoderOutputPin::DecideBufferSize(TKEL_MemAllocator& a, TKEL_AllocatorProperties& r) {
  const TKEL_MediaType& in = f_->In()->ConnectionMediaType();
  int32_t size = 1 << 16;
  // Room for a packet as large as the picture at 4 bytes a pixel: 1920 by 1080 gives 8294400 +
  // 4096 = 8298496 bytes. Audio and small pictures get 64 KiB.
  if (const auto* v = VideoInfoOf(in)) size = std::max<int32_t>(size, int32_t(v->bmiHeader.biWidth) * std::abs(v->bmiHeader.biHeight) * 4 + 4096);
  r.cBuffers = std::max(r.cBuffers, 4);
  r.cbBuffer = std::max(r.cbBuffer, size);
  TKEL_AllocatorProperties actual;
  return a.SetProperties(r, actual);
}
bool TEncoderOutputPin::GetCodecParameters(void* parameters) {
  if (!f_->Core.Exists()) return false;
  // A null argument only asks whether this pin carries an encoded stream. Otherwise the pointer
  // must be a TKEL_EncodedStreamInfo, which is filled only while the encoder is open.
  if (!parameters) return true;
  f_->Core.GetStreamInfo(*static_cast<TKEL_EncodedStreamInfo*>(parameters));
  return true;
}
// Takes over rates and intervals, never the picture size, which comes from the input. A zero in
// the type falls back to the input's value or the encoder's default. The change shows in GetFormat
// at once and in the stream at the next Open.
HRESULT TEncoderOutputPin::SetFormat(const TKEL_MediaType& type) {
  if (f_->GetState() != TKEL_FilterState::Stopped) return VFW_E_NOT_STOPPED;
  if (const auto* w = WaveFormatOf(type); w && type.Majortype == MEDIATYPE_Audio && !f_->Core.IsVideo()) {
    f_->Core.SampleRate = int32_t(w->nSamplesPerSec);
    f_->Core.Channels = w->nChannels;
    f_->Core.BitRate = int32_t(w->nAvgBytesPerSec * 8);
    return S_OK;
  }
  if (const auto* v = VideoInfoOf(type); v && type.Majortype == MEDIATYPE_Video && f_->Core.IsVideo()) {
    f_->Core.BitRate = int32_t(v->dwBitRate);
    f_->Core.FrameInterval = v->AvgTimePerFrame;
    return S_OK;
  }
  return VFW_E_TYPE_NOT_ACCEPTED;
}
HRESULT TEncoderOutputPin::GetFormat(TKEL_MediaType& type) {
  // Answers before a connection too, with the codec's native input standing in for the real one.
  TKEL_MediaType in = f_->In()->ConnectedTo() ? f_->In()->ConnectionMediaType() : f_->Core.NativeInputType();
  type = f_->Core.OutputType(in);
  return S_OK;
}
int32_t TEncoderOutputPin::GetNumberOfCapabilities() {
  // The number of entries depends only on the codec, so this count also holds for GetStreamCaps,
  // which lists them for the connected type.
  return int32_t(f_->Core.Capabilities(f_->Core.NativeInputType()).size());
}
HRESULT TEncoderOutputPin::GetStreamCaps(int32_t index, TKEL_MediaType& type, TKEL_StreamCaps& caps) {
  TKEL_MediaType in = f_->In()->ConnectedTo() ? f_->In()->ConnectionMediaType() : f_->Core.NativeInputType();
  auto list = f_->Core.Capabilities(in);
  if (index < 0 || index >= int32_t(list.size())) return S_FALSE;
  type = list[size_t(index)].first;
  caps = list[size_t(index)].second;
  return S_OK;
}

// ---- Muxers ----

class TMuxerFilter;

class TMuxerInputPin : public TKEL_Pin {
 public:
  TMuxerInputPin(TMuxerFilter* f, std::string name, int kind);
  HRESULT CheckMediaType(const TKEL_MediaType& type) override;
  // Raw video the muxer cannot store comes as 32-bit RGB through a converter.
  HRESULT GetMediaType(int32_t position, TKEL_MediaType& type) override {
    if (position != 0 || Kind == 1 || Encoder) return VFW_S_NO_MORE_ITEMS;
    type = MakeVideoMediaType(MEDIASUBTYPE_RGB32, 0, 0, 0, 0, 32);
    return S_OK;
  }
  HRESULT Receive(TKEL_MediaSample& sample) override;
  HRESULT EndOfStream() override;
  void GetAllocatorRequirements(TKEL_AllocatorProperties& props) override { props.cBuffers = 2; }
  TMuxerFilter* F;
  int Kind;  // 0 any, 1 audio, 2 video (the ASF writer's inputs)
  std::unique_ptr<TKEL_EncoderCore> Encoder;  // the ASF writer's own
  // Belongs to the muxer's format context and is cleared whenever that context is freed.
  AVStream* Stream = nullptr;
  int64_t Counter = 0;  // frames or samples of raw input
  // Decided in AddStream: raw streams are stamped by Counter, encoded ones by the stamps of their
  // samples.
  bool Raw = false;
  // Keeps Stop from flushing an encoder again that its end of stream has already flushed.
  bool Ended = false;
};

class TMuxerFilter : public TKEL_BaseFilter, public IKEL_FileSinkFilter {
 public:
  TMuxerFilter(const std::string& format, const std::string& name, const TGUID& clsid, bool growing)
      : TKEL_BaseFilter(name, clsid), format_(format), growing_(growing) {
    // A growing muxer starts with one free input and gets another whenever all are taken; the ASF
    // writer has the inputs of its profile instead.
    if (growing_) AddPin(std::make_unique<TMuxerInputPin>(this, "Input 01", 0));
  }
  ~TMuxerFilter() override { Close(); }
  HRESULT SetFileName(const std::string& fileName, const TKEL_MediaType*) override {
    if (state_ != TKEL_FilterState::Stopped) return VFW_E_NOT_STOPPED;
    fileName_ = fileName;
    return S_OK;
  }
  std::string GetCurFile() const override { return fileName_; }
  const std::string& Format() const { return format_; }
  void PinConnected(TKEL_Pin* pin) override {
    // Adds an input only when none is free, so one remains open for the next connection. With one
    // pin the new one is called Input 02.
    if (!growing_ || pin->Direction != TKEL_PinDirection::Input) return;
    for (auto& p : pins_)
      if (!p->ConnectedTo()) return;
    char name[24];
    std::snprintf(name, sizeof name, "Input %02d", GetPinCount() + 1);
    AddPin(std::make_unique<TMuxerInputPin>(this, name, 0));
  }
  void AddFixedPin(const std::string& name, int kind) { AddPin(std::make_unique<TMuxerInputPin>(this, name, kind)); }
  // The first input of that kind, or null. The cast holds because this filter adds no other type
  // of pin.
  TMuxerInputPin* FixedPin(int kind) {
    for (auto& p : pins_)
      if (auto* m = static_cast<TMuxerInputPin*>(p.get()); m->Kind == kind) return m;
    return nullptr;
  }
  // A connected input stays even if it is not in the list.
  void KeepPins(const std::vector<TMuxerInputPin*>& keep) {
    std::erase_if(pins_, [&](const auto& p) {
      return !p->ConnectedTo() && std::find(keep.begin(), keep.end(), p.get()) == keep.end();
    });
  }

  HRESULT Pause() override {
    // Counters, end marks and the remembered error start afresh only for a new run, not after a
    // pause within one. The file is not opened yet: a pin upstream can give its codec parameters
    // only while its encoder is open, so the header waits for the first sample.
    if (state_ == TKEL_FilterState::Stopped) {
      if (fileName_.empty()) return E_INVALIDARG;
      std::lock_guard<std::mutex> guard(lock_);
      for (auto& p : pins_) {
        auto* m = static_cast<TMuxerInputPin*>(p.get());
        m->Counter = 0;
        m->Ended = false;
        m->Stream = nullptr;
        if (m->Encoder && m->ConnectedTo()) {
          HRESULT hr = m->Encoder->Open(m->ConnectionMediaType());
          if (Failed(hr)) return hr;
        }
      }
      headerWritten_ = false;
      failed_ = S_OK;
    }
    return TKEL_BaseFilter::Pause();
  }
  HRESULT Stop() override {
    HRESULT hr = S_OK;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (state_ != TKEL_FilterState::Stopped) {
        // Flushing must come before Close: the delayed packets need the open file, and the trailer
        // must follow the last of them.
        for (auto& p : pins_) Finish(static_cast<TMuxerInputPin*>(p.get()));
        hr = Close();
      }
    }
    TKEL_BaseFilter::Stop();
    return hr;
  }
  HRESULT Receive(TMuxerInputPin* pin, TKEL_MediaSample& sample) {
    std::lock_guard<std::mutex> guard(lock_);
    if (state_ == TKEL_FilterState::Stopped) return VFW_E_WRONG_STATE;
    // The first error sticks: later samples get the same answer until a new run begins. This also
    // keeps EnsureHeader from being tried again on a half-built context.
    if (Failed(failed_)) return failed_;
    HRESULT hr = EnsureHeader();
    if (Failed(hr)) return failed_ = hr;
    if (pin->Encoder)
      hr = pin->Encoder->Encode(sample, [&](const uint8_t* d, int n, int64_t pts, int64_t dur, bool key) {
        // A time base of 0/0 tells Write that the stamps are in the stream's own units, as
        // AddStream recorded them.
        return Write(pin, d, n, pts, dur, key, AVRational{0, 0});
      });
    else
      hr = WriteSample(pin, sample);
    if (Failed(hr)) failed_ = hr;
    return hr;
  }
  HRESULT EndOfStream(TMuxerInputPin* pin) {
    std::lock_guard<std::mutex> guard(lock_);
    Finish(pin);
    return S_OK;
  }

 private:
  void Finish(TMuxerInputPin* pin) {
    if (pin->Ended || !pin->ConnectedTo()) return;
    pin->Ended = true;
    // Without a header there are no streams to write to, and after an error the file takes no
    // more.
    if (pin->Encoder && headerWritten_ && !Failed(failed_))
      pin->Encoder->Flush([&](const uint8_t* d, int n, int64_t pts, int64_t dur, bool key) {
        return Write(pin, d, n, pts, dur, key, AVRational{0, 0});
      });
  }
  // Describes one input to the muxer. The pin's own encoder comes first, then an encoder at the
  // other end of the connection, and only then is the input taken as raw pictures or PCM.
  HRESULT AddStream(TMuxerInputPin* pin) {
    const TKEL_MediaType& mt = pin->ConnectionMediaType();
    AVStream* st = avformat_new_stream(fmt_, nullptr);
    if (!st) return E_OUTOFMEMORY;
    TKEL_EncodedStreamInfo info;
    info.Parameters = st->codecpar;
    pin->Raw = false;
    if (pin->Encoder) {
      pin->Encoder->GetStreamInfo(info);
    } else if (pin->ConnectedTo()->GetCodecParameters(&info)) {
    } else if (mt.Majortype == MEDIATYPE_Video) {
      // Raw bitmaps, as their rows lie.
      pin->Raw = true;
      const auto* v = VideoInfoOf(mt);
      bool bottomUp = false;
      st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
      st->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
      st->codecpar->width = v->bmiHeader.biWidth;
      st->codecpar->height = std::abs(v->bmiHeader.biHeight);
      st->codecpar->format = SubtypeToPixelFormat(mt.Subtype, &bottomUp);
      st->codecpar->codec_tag = v->bmiHeader.biCompression;
      st->codecpar->bits_per_coded_sample = v->bmiHeader.biBitCount;
      AVRational tb = FrameTimeBase(v->AvgTimePerFrame);
      info.TimeBaseNum = tb.num;
      info.TimeBaseDen = tb.den;
    } else {
      const auto* w = WaveFormatOf(mt);
      pin->Raw = true;
      st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
      st->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
      st->codecpar->sample_rate = int(w->nSamplesPerSec);
      av_channel_layout_default(&st->codecpar->ch_layout, w->nChannels);
      st->codecpar->block_align = w->nBlockAlign;
      st->codecpar->bits_per_coded_sample = 16;
      st->codecpar->bit_rate = int64_t(w->nAvgBytesPerSec) * 8;
      info.TimeBaseNum = 1;
      info.TimeBaseDen = int(w->nSamplesPerSec);
    }
    st->time_base = AVRational{info.TimeBaseNum, info.TimeBaseDen};
    pin->Stream = st;
    // avformat_write_header may replace the stream's time base with one the format wants, so the
    // requested one is kept for converting stamps. Streams are added in the same order as these
    // entries, so the stream's index finds its entry.
    pinTimeBase_.push_back(st->time_base);
    return S_OK;
  }
  // Runs once a run, under the lock, with the first sample of any input. Inputs not connected by
  // then get no stream. After a failure the context stays until Close frees it.
  HRESULT EnsureHeader() {
    if (headerWritten_) return S_OK;
    int r = avformat_alloc_output_context2(&fmt_, nullptr, format_.c_str(), fileName_.c_str());
    if (r < 0) return FFmpegResult(r);
    pinTimeBase_.clear();
    for (auto& p : pins_) {
      auto* m = static_cast<TMuxerInputPin*>(p.get());
      if (!m->ConnectedTo()) continue;
      HRESULT hr = AddStream(m);
      if (Failed(hr)) return hr;
    }
    // Formats marked AVFMT_NOFILE do their own input and output and must not be given a file;
    // Close makes the same test.
    if (!(fmt_->oformat->flags & AVFMT_NOFILE)) {
      r = avio_open(&fmt_->pb, fileName_.c_str(), AVIO_FLAG_WRITE);
      if (r < 0) return FFmpegResult(r);
    }
    AVDictionary* opts = nullptr;
    // Makes the AVI muxer store a positive height, which marks raw RGB rows as bottom-up. It does
    // not turn the picture over.
    if (format_ == "avi") av_dict_set(&opts, "flipped_raw_rgb", "1", 0);
    r = avformat_write_header(fmt_, &opts);
    av_dict_free(&opts);
    if (r < 0) return FFmpegResult(r);
    headerWritten_ = true;
    return S_OK;
  }
  HRESULT WriteSample(TMuxerInputPin* pin, TKEL_MediaSample& sample) {
    int64_t s, e;
    if (pin->Raw) {
      // Raw frames count one by one; raw audio by its samples.
      int64_t n = 1;
      if (pin->Stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
        n = sample.GetActualDataLength() / std::max(pin->Stream->codecpar->block_align, 1);
      int64_t pts = pin->Counter;
      pin->Counter += n;
      return Write(pin, sample.GetPointer(), sample.GetActualDataLength(), pts, n, true, AVRational{0, 0});
    }
    // Media times are in the encoder's ticks and exact; the ordinary times below are in 100 ns
    // units and serve when a sample has no media time.
    if (sample.GetMediaTime(s, e)) return Write(pin, sample.GetPointer(), sample.GetActualDataLength(), s, e - s, sample.IsSyncPoint, AVRational{0, 0});
    if (!sample.GetTime(s, e)) return VFW_E_SAMPLE_TIME_NOT_SET;
    return Write(pin, sample.GetPointer(), sample.GetActualDataLength(), s, e - s, sample.IsSyncPoint, AVRational{1, 10000000});
  }
  HRESULT Write(TMuxerInputPin* pin, const uint8_t* data, int size, int64_t pts, int64_t duration, bool key, AVRational tb) {
    // For a requested base of 1/25 and a muxer that settled on 1/1000, frame 3 becomes stamp 120.
    AVRational from = tb.den ? tb : pinTimeBase_[size_t(pin->Stream->index)];
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, size) < 0) {
      av_packet_free(&pkt);
      return E_OUTOFMEMORY;
    }
    // The muxer may hold packets back to interleave the streams, so the data is copied and the
    // caller's buffer is free again on return.
    std::memcpy(pkt->data, data, size_t(size));
    pkt->stream_index = pin->Stream->index;
    // One stamp serves for both orders, so packets have to arrive in the order they are shown.
    pkt->pts = pkt->dts = av_rescale_q(pts, from, pin->Stream->time_base);
    pkt->duration = av_rescale_q(duration, from, pin->Stream->time_base);
    if (key) pkt->flags |= AV_PKT_FLAG_KEY;
    int r = av_interleaved_write_frame(fmt_, pkt);
    av_packet_free(&pkt);
    return FFmpegResult(r);
  }
  // Expects the lock to be held by Stop, or no other user left in the destructor. The order
  // matters: trailer, then file, then context. A second call finds no context and only resets the
  // pins.
  HRESULT Close() {
    HRESULT hr = S_OK;
    if (fmt_) {
      if (headerWritten_) hr = FFmpegResult(av_write_trailer(fmt_));
      // The last buffered bytes go out at the close; their failure is the file's.
      if (fmt_->pb && !(fmt_->oformat->flags & AVFMT_NOFILE)) {
        const HRESULT closed = FFmpegResult(avio_closep(&fmt_->pb));
        // The trailer's error wins if both fail.
        if (!Failed(hr)) hr = closed;
      }
      avformat_free_context(fmt_);
      fmt_ = nullptr;
    }
    for (auto& p : pins_) {
      auto* m = static_cast<TMuxerInputPin*>(p.get());
      m->Stream = nullptr;
      if (m->Encoder) m->Encoder->Close();
    }
    headerWritten_ = false;
    return hr;
  }

  std::string format_, fileName_;
  bool growing_;
  std::mutex lock_;
  AVFormatContext* fmt_ = nullptr;
  bool headerWritten_ = false;
  HRESULT failed_ = S_OK;
  std::vector<AVRational> pinTimeBase_;
};

TMuxerInputPin::TMuxerInputPin(TMuxerFilter* f, std::string name, int kind)
    : TKEL_Pin(f, std::move(name), TKEL_PinDirection::Input), F(f), Kind(kind) {}

HRESULT TMuxerInputPin::CheckMediaType(const TKEL_MediaType& type) {
  bool audio = type.Majortype == MEDIATYPE_Audio, video = type.Majortype == MEDIATYPE_Video;
  if ((Kind == 1 && !audio) || (Kind == 2 && !video) || (!audio && !video)) return S_FALSE;
  // The writer's own encoder converts pixel formats itself, so the wider check is enough.
  if (Encoder) return Encoder->AcceptsInput(type, false) ? S_OK : S_FALSE;
  // Encoded streams come from encoder pins; raw ones must be bitmaps or 16-bit PCM. AVI
  // has no tag for 10-bit RGB: such frames come through a converter, or the file would not
  // read back.
  if (video && type.Subtype == MEDIASUBTYPE_A2R10G10B10 && F->Format() == "avi") return S_FALSE;
  // The refusal above has to come first, because the list searched here contains the 10-bit format
  // as well.
  if (video && VideoInfoOf(type) &&
      std::any_of(std::begin(kRawVideoSubtypes), std::end(kRawVideoSubtypes), [&](const TGUID* g) { return *g == type.Subtype; }))
    return S_OK;
  if (audio && IsPcm(type)) return S_OK;
  // Other types pass as long as they carry a format block, which AddStream reads when the pin at
  // the other end gives no codec parameters.
  return (video && VideoInfoOf(type)) || (audio && WaveFormatOf(type)) ? S_OK : S_FALSE;
}

HRESULT TMuxerInputPin::Receive(TKEL_MediaSample& sample) { return F->Receive(this, sample); }
HRESULT TMuxerInputPin::EndOfStream() { return F->EndOfStream(this); }

// ---- File writer ----

class TFileWriterFilter;

class TFileWriterInputPin : public TKEL_Pin, public IKEL_SeekWriteStream {
 public:
  TFileWriterInputPin(TFileWriterFilter* f);
  HRESULT CheckMediaType(const TKEL_MediaType& type) override { return type.Majortype == MEDIATYPE_Stream ? S_OK : S_FALSE; }
  HRESULT Receive(TKEL_MediaSample& sample) override;
  IKEL_SeekWriteStream* GetSeekWriteStream() override { return this; }
  void GetAllocatorRequirements(TKEL_AllocatorProperties& props) override { props.cBuffers = 2; }
  HRESULT Seek(int64_t position) override;
  HRESULT Write(const void* data, int32_t size) override;

 private:
  TFileWriterFilter* f_;
};

class TFileWriterFilter : public TKEL_BaseFilter, public IKEL_FileSinkFilter {
 public:
  TFileWriterFilter() : TKEL_BaseFilter("File writer", CLSID_FileWriter) { AddPin(std::make_unique<TFileWriterInputPin>(this)); }
  ~TFileWriterFilter() override { CloseFile(); }
  HRESULT SetFileName(const std::string& fileName, const TKEL_MediaType*) override {
    if (state_ != TKEL_FilterState::Stopped) return VFW_E_NOT_STOPPED;
    fileName_ = fileName;
    return S_OK;
  }
  std::string GetCurFile() const override { return fileName_; }
  HRESULT Pause() override {
    // The file is created or emptied only when a run starts, so pausing and resuming does not lose
    // what has been written.
    if (state_ == TKEL_FilterState::Stopped) {
      if (fileName_.empty()) return E_INVALIDARG;
      std::lock_guard<std::mutex> guard(lock_);
      // O_CLOEXEC keeps the descriptor from passing to programs started meanwhile.
      fd_ = ::open(fileName_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd_ < 0) return FFmpegResult(AVERROR(errno));
      position_ = 0;
    }
    return TKEL_BaseFilter::Pause();
  }
  HRESULT Stop() override {
    // Once the file is closed, a write that still arrives gets VFW_E_WRONG_STATE.
    HRESULT hr = CloseFile();
    TKEL_BaseFilter::Stop();
    return hr;
  }
  HRESULT WriteAt(int64_t offset, const void* data, int32_t size) {
    std::lock_guard<std::mutex> guard(lock_);
    if (fd_ < 0) return VFW_E_WRONG_STATE;
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
      // pwrite may store less than asked, so the loop goes on with the rest; an interrupted call
      // is simply repeated. It leaves the descriptor's own offset alone, which is why position_ is
      // kept by hand.
      ssize_t n = ::pwrite(fd_, p, size_t(size), offset);
      if (n < 0) {
        if (errno == EINTR) continue;
        return FFmpegResult(AVERROR(errno));
      }
      p += n;
      offset += n;
      size -= int32_t(n);
    }
    // The next sequential write goes on from here: 1000 bytes at 4096 leave 5096. After an error
    // the old position stays.
    position_ = offset;
    return S_OK;
  }
  HRESULT SeekTo(int64_t position) {
    std::lock_guard<std::mutex> guard(lock_);
    if (fd_ < 0) return VFW_E_WRONG_STATE;
    position_ = position;
    return S_OK;
  }
  int64_t Position() {
    std::lock_guard<std::mutex> guard(lock_);
    return position_;
  }

 private:
  HRESULT CloseFile() {
    std::lock_guard<std::mutex> guard(lock_);
    if (fd_ < 0) return S_OK;
    int r = ::close(fd_);
    // Cleared even when close reports an error, so the same descriptor is never closed twice.
    fd_ = -1;
    return r == 0 ? S_OK : FFmpegResult(AVERROR(errno));
  }
  std::string fileName_;
  std::mutex lock_;
  int fd_ = -1;
  int64_t position_ = 0;
};

TFileWriterInputPin::TFileWriterInputPin(TFileWriterFilter* f) : TKEL_Pin(f, "in", TKEL_PinDirection::Input), f_(f) {}
HRESULT TFileWriterInputPin::Receive(TKEL_MediaSample& sample) {
  int64_t start, stop;
  // The sample's start time is the byte offset in the file, not a time, so a sender can go back
  // and rewrite a header. The stop time is not used.
  if (!sample.GetTime(start, stop)) return VFW_E_SAMPLE_TIME_NOT_SET;
  if (start < 0) return E_INVALIDARG;
  return f_->WriteAt(start, sample.GetPointer(), sample.GetActualDataLength());
}
HRESULT TFileWriterInputPin::Seek(int64_t position) { return position < 0 ? E_INVALIDARG : f_->SeekTo(position); }
// Continues at the position left by the last Seek, Write or received sample.
HRESULT TFileWriterInputPin::Write(const void* data, int32_t size) { return f_->WriteAt(f_->Position(), data, size); }

}  // namespace

std::shared_ptr<TKEL_BaseFilter> CreateEncoderFilter(const std::string& codecName, const std::string& name) {
  auto f = std::make_shared<TEncoderFilter>(codecName, name);
  // An unknown codec gives null here, so the pins of a filter made by this function can rely on a
  // codec being there.
  return f->Core.Exists() ? f : nullptr;
}

std::shared_ptr<TKEL_BaseFilter> CreateMuxerFilter(const std::string& formatName, const std::string& name) {
  // Checks the name now, so that a misspelt format fails here and not at the first sample.
  if (!av_guess_format(formatName.c_str(), nullptr, nullptr)) return nullptr;
  return std::make_shared<TMuxerFilter>(formatName, name, MuxerCLSID(formatName), true);
}

std::shared_ptr<TKEL_BaseFilter> CreateAsfWriterFilter() {
  auto f = std::make_shared<TMuxerFilter>("asf", "WM ASF Writer", CLSID_AsfWriter, false);
  // Until a profile says otherwise: audio and video in Windows Media 8.
  TKEL_AsfWriterProfile profile;
  profile.Streams.push_back({false, "wmav2", 128000, 0, 0, 0, 0, 0, -1, 0, "Audio-stream", "audio", 1, 1000});
  profile.Streams.push_back({true, "wmv2", 1000000, 0, 0, 0, 0, 0, -1, 0, "Video-stream", "video", 2, 1000});
  // This muxer does not grow and has no inputs until this call adds them.
  ConfigureFilterUsingProfile(f.get(), profile);
  return f;
}

HRESULT ConfigureFilterUsingProfile(TKEL_BaseFilter* asfWriter, const TKEL_AsfWriterProfile& profile) {
  auto* w = dynamic_cast<TMuxerFilter*>(asfWriter);
  if (!w || w->CLSID != CLSID_AsfWriter) return E_NOINTERFACE;
  if (w->GetState() != TKEL_FilterState::Stopped) return VFW_E_NOT_STOPPED;
  // Inputs of the kinds the profile keeps stay (with their connections); they take the new
  // encoders. An unconnected input of a kind the profile drops goes.
  int audio = 0, video = 0;
  std::vector<TMuxerInputPin*> kept;
  for (const auto& s : profile.Streams) {
    auto core = std::make_unique<TKEL_EncoderCore>(s.CodecName);
    // The codec must exist and be of the kind the stream claims, since the kind of the pin follows
    // from s.Video.
    if (!core->Exists() || core->IsVideo() != s.Video) return E_NOINTERFACE;
    core->BitRate = s.BitRate;
    core->SampleRate = s.SampleRate;
    core->Channels = s.Channels;
    core->FrameInterval = s.FrameInterval;
    core->Quality = s.Quality;
    // From a time to a number of frames: 80000000 over 400000 is 200. A spacing shorter than one
    // frame gives 0, and Open then uses 12.
    if (s.MaxKeyFrameSpacing > 0 && s.FrameInterval > 0) core->KeyFrameRate = int32_t(s.MaxKeyFrameSpacing / s.FrameInterval);
    int kind = s.Video ? 2 : 1;
    TMuxerInputPin* pin = w->FixedPin(kind);
    // FixedPin gives the first input of a kind, so a second stream of that kind finds one already
    // taken and gets a new input.
    if (pin && std::find(kept.begin(), kept.end(), pin) != kept.end()) pin = nullptr;
    if (!pin) {
      char name[32];
      std::snprintf(name, sizeof name, s.Video ? "Video Input %02d" : "Audio Input %02d", s.Video ? ++video : ++audio);
      w->AddFixedPin(name, kind);
      // Relies on AddPin putting the new pin last.
      pin = static_cast<TMuxerInputPin*>(w->GetPin(w->GetPinCount() - 1));
    }
    // Tested before the new encoder moves in, so a connected input whose type does not suit keeps
    // the encoder it had.
    if (pin->ConnectedTo() && !core->AcceptsInput(pin->ConnectionMediaType(), false)) return VFW_E_TYPE_NOT_ACCEPTED;
    pin->Encoder = std::move(core);
    kept.push_back(pin);
  }
  // Runs only after each stream has its input, since it removes the unconnected ones that were not
  // picked.
  w->KeepPins(kept);
  return S_OK;
}

std::shared_ptr<TKEL_BaseFilter> CreateFileWriterFilter() { return std::make_shared<TFileWriterFilter>(); }
