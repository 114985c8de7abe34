#pragma once
// Synthetic show output for the export tests: 160 × 120 frames with their number drawn in
// (8 blocks, highest bit left, on the top half) and a white flash at 1 s, and a tone of
// 440 Hz (left) and 660 Hz (right) with a click at 1 s; a run that feeds them the way the
// export run does; and the written file read back through FFmpeg.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "export/KEL_ExportWriters.h"

namespace exportclips {

// The list object of a filter of that category, -1 when it is not there.
inline int32_t ObjectOf(TKEL_FilterCategoryKind kind, const TGUID& clsid) {
  const auto& c = GetFilterCategory(kind);
  const int32_t i = c.IndexOfCLSID(clsid);
  return i < 0 ? -1 : c.ListObject(i);
}

inline constexpr int kBits = 8;
inline constexpr int kFlashFrame = 25;
inline constexpr int kClickSample = 44100;
inline constexpr int kClickLength = 441;

// A top-down BGR24 frame (pitch = width × 3 rounded to 4, as a surface's rows).
inline std::vector<uint8_t> DrawFrame(int k, int width, int height, int& pitch) {
  pitch = (width * 3 + 3) & ~3;
  std::vector<uint8_t> f(size_t(pitch) * height, 40);
  const int block = width / kBits;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &f[size_t(y) * pitch + x * 3];
      if (y < height / 2) {
        int bit = x / block;
        uint8_t v = bit < kBits && ((k >> (kBits - 1 - bit)) & 1) ? 255 : 0;
        p[0] = p[1] = p[2] = v;
      } else {
        uint8_t v = k == kFlashFrame ? 255 : 40;
        p[0] = p[1] = p[2] = v;
      }
    }
  return f;
}

inline int16_t ToneSample(int64_t n, int channel) {
  if (n >= kClickSample && n < kClickSample + kClickLength) return 30000;
  double f = channel == 0 ? 440.0 : 660.0;
  return int16_t(std::lround(6000 * std::sin(2 * M_PI * f * double(n) / 44100.0)));
}

inline std::vector<int16_t> Tone(int64_t from, int64_t count) {
  std::vector<int16_t> s(size_t(count) * 2);
  for (int64_t i = 0; i < count; ++i)
    for (int c = 0; c < 2; ++c) s[size_t(i * 2 + c)] = ToneSample(from + i, c);
  return s;
}

// Feeds an area of `seconds` as the export run does: audio blocks of blockMs and frames
// k = 0, 1, ..., each video sample stamped from the last frame's time to its own.
inline bool FeedArea(TKEL_lumaGRIDStreamingSourceFilter& source, const TKEL_ExportSettings& s, double seconds,
                     int blockMs = 200) {
  const int64_t areaTo = std::llround(seconds * 1e7);
  const bool video = s.IncludeVideo && s.VideoAllowed;
  const bool audio = s.IncludeAudio || s.Technique == TKEL_ExportTechnique::WMV;
  const int rate = int(s.MixerFormat.nSamplesPerSec);
  int64_t audioPos = 0, videoPos = 0, lastFrameTime = -1, samplesDone = 0;
  int frame = 0;
  while ((audio && audioPos < areaTo) || (video && videoPos <= areaTo)) {
    if (audio && audioPos < areaTo && (!video || videoPos >= audioPos)) {
      int64_t left = (areaTo - audioPos) * rate / 10000000;
      int64_t n = std::min<int64_t>(int64_t(rate) * blockMs / 1000, left);
      if (n <= 0) {
        audioPos = areaTo;
      } else {
        auto block = Tone(samplesDone, n);
        source.AudioPin()->SetNextSampleTimes(audioPos, audioPos + n * 10000000 / rate);
        if (Failed(source.Deliver(reinterpret_cast<uint8_t*>(block.data()), int32_t(block.size() * 2), false,
                                  int32_t(block.size() * 2))))
          return false;
        samplesDone += n;
        audioPos = samplesDone * 10000000 / rate;
      }
    }
    if (video && videoPos <= areaTo && (!audio || audioPos >= videoPos)) {
      int pitch = 0;
      auto f = DrawFrame(frame, s.Width, s.Height, pitch);
      source.VideoPin()->SetNextSampleTimes(lastFrameTime, videoPos);
      if (Failed(source.Deliver(f.data(), int32_t(f.size()), true, pitch))) return false;
      lastFrameTime = videoPos;
      ++frame;
      videoPos = std::llround(frame / s.FramesPerSecond * 1e7);
    }
  }
  return true;
}

// The RMS difference of the left channels at the best lag within the encoders' delays
// (either way): well under the tone's amplitude of 6000 when the audio is the tone.
inline double BestLagRms(const std::vector<int16_t>& decoded, const std::vector<int16_t>& reference) {
  double best = 1e18;
  for (int lag = -3000; lag <= 3000; ++lag) {
    double e = 0;
    int n = 0;
    for (int64_t i = 6000; i < 40000; i += 31) {
      const int64_t j = i + lag;
      if (j < 0 || size_t(j) * 2 >= decoded.size() || size_t(i) * 2 >= reference.size()) continue;
      e += std::pow(double(decoded[size_t(j) * 2]) - reference[size_t(i) * 2], 2);
      ++n;
    }
    if (n > 500) best = std::min(best, e / n);
  }
  return std::sqrt(best);
}

struct TReadBack {
  bool Opened = false;
  std::string VideoCodec, AudioCodec;
  int Frames = 0;
  std::vector<int> Codes;             // the number each decoded frame shows
  std::vector<double> FrameTimes;     // seconds
  double VideoDuration = 0;           // of the stream, seconds
  int64_t AudioSamples = 0;           // decoded, per channel
  int SampleRate = 0, Channels = 0;
  std::vector<int16_t> Audio;         // decoded, interleaved 16-bit
  double FlashTime = -1, ClickTime = -1;  // on the file's time line
  double AudioStart = -1;
  int Width = 0, Height = 0;
  std::vector<uint8_t> FirstFrameGray;
};

// The number DrawFrame drew into a gray picture (rows linesize apart).
inline int DrawnFrameCode(const uint8_t* gray, int linesize, int width, int height) {
  const int block = width / kBits;
  int code = 0;
  for (int b = 0; b < kBits; ++b) code = code << 1 | (gray[size_t(height / 4) * linesize + b * block + block / 2] > 128);
  return code;
}

// code: reads the number a decoded frame shows from its gray picture.
inline TReadBack ReadBack(const std::string& file,
                          const std::function<int(const uint8_t*, int, int, int)>& code = DrawnFrameCode) {
  TReadBack r;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, file.c_str(), nullptr, nullptr) < 0) return r;
  avformat_find_stream_info(fmt, nullptr);
  r.Opened = true;
  int vi = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int ai = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  AVCodecContext* vc = nullptr;
  AVCodecContext* ac = nullptr;
  auto open = [&](int i, AVCodecContext*& c) {
    if (i < 0) return;
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[i]->codecpar->codec_id);
    c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, fmt->streams[i]->codecpar);
    avcodec_open2(c, codec, nullptr);
  };
  open(vi, vc);
  open(ai, ac);
  if (vi >= 0) {
    r.VideoCodec = avcodec_get_name(fmt->streams[vi]->codecpar->codec_id);
    AVStream* st = fmt->streams[vi];
    if (st->duration > 0) r.VideoDuration = double(st->duration) * av_q2d(st->time_base);
  }
  if (ai >= 0) r.AudioCodec = avcodec_get_name(fmt->streams[ai]->codecpar->codec_id);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwrContext* swr = nullptr;
  auto takeVideo = [&](AVFrame* f) {
    std::vector<uint8_t> gray(size_t(f->width) * f->height);
    SwsContext* sws = sws_getContext(f->width, f->height, AVPixelFormat(f->format), f->width, f->height, AV_PIX_FMT_GRAY8,
                                     SWS_POINT, nullptr, nullptr, nullptr);
    uint8_t* dst[1] = {gray.data()};
    int stride[1] = {f->width};
    sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
    sws_freeContext(sws);
    double t = f->best_effort_timestamp != AV_NOPTS_VALUE ? double(f->best_effort_timestamp) * av_q2d(fmt->streams[vi]->time_base) : r.Frames / 25.0;
    if (r.FlashTime < 0 && gray[size_t(f->height * 3 / 4) * f->width + f->width / 2] > 200) r.FlashTime = t;
    if (r.Frames == 0) {
      r.FirstFrameGray = gray;
      r.Width = f->width;
      r.Height = f->height;
    }
    r.Codes.push_back(code(gray.data(), f->width, f->width, f->height));
    r.FrameTimes.push_back(t);
    ++r.Frames;
  };
  auto takeAudio = [&](AVFrame* f) {
    if (r.AudioStart < 0)
      r.AudioStart = f->best_effort_timestamp != AV_NOPTS_VALUE
                         ? double(f->best_effort_timestamp) * av_q2d(fmt->streams[ai]->time_base) - double(r.AudioSamples) / f->sample_rate
                         : 0;
    if (!swr) {
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, f->sample_rate, &f->ch_layout, AVSampleFormat(f->format),
                          f->sample_rate, 0, nullptr);
      swr_init(swr);
      r.SampleRate = f->sample_rate;
      r.Channels = f->ch_layout.nb_channels;
    }
    std::vector<int16_t> out(size_t(f->nb_samples) * 2 + 64);
    uint8_t* o[1] = {reinterpret_cast<uint8_t*>(out.data())};
    int n = swr_convert(swr, o, f->nb_samples + 32, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    if (n > 0) r.Audio.insert(r.Audio.end(), out.begin(), out.begin() + n * 2);
    r.AudioSamples += f->nb_samples;
  };
  auto drain = [&](AVCodecContext* c, bool video) {
    while (avcodec_receive_frame(c, frame) == 0) {
      if (video) takeVideo(frame); else takeAudio(frame);
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == vi && vc) {
      avcodec_send_packet(vc, pkt);
      drain(vc, true);
    } else if (pkt->stream_index == ai && ac) {
      avcodec_send_packet(ac, pkt);
      drain(ac, false);
    }
    av_packet_unref(pkt);
  }
  if (vc) {
    avcodec_send_packet(vc, nullptr);
    drain(vc, true);
  }
  if (ac) {
    avcodec_send_packet(ac, nullptr);
    drain(ac, false);
  }
  for (size_t i = 0; i + 1 < r.Audio.size(); i += 2)
    if (std::abs(int(r.Audio[i])) > 20000) {
      r.ClickTime = std::max(r.AudioStart, 0.0) + double(i / 2) / (r.SampleRate ? r.SampleRate : 44100);
      break;
    }
  swr_free(&swr);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&vc);
  avcodec_free_context(&ac);
  avformat_close_input(&fmt);
  return r;
}

}  // namespace exportclips
