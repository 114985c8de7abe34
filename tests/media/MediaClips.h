/*
 * Writes small test media files and reads back the index drawn into their pictures. MakeClip opens
 * the encoders and streams that are asked for, writes the header, then sends all video frames and
 * after them all audio frames, emptying the encoder after each one. At the end both encoders are
 * flushed before the trailer is written. Encoder setup and the sending of frames throw on failure
 * through Check, so a test does not go on with a half-made clip.
 */
#pragma once
// Short clips made with FFmpeg's own encoders: video (320x240 at 25 fps unless asked) and
// 16-bit stereo audio, in the container the file name's extension names. With frame codes
// each picture shows its index as a row of 16 black or white blocks, highest bit left
// (ReadFrameCode reads it back). The audio is a tone, or with
// counting set a sample counter on the left (the frame's index, wrapping at 16 bits) and
// a click on the right at the first frame of every second.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

struct TClipContent {
  bool video = true;
  bool audio = true;
  int frames = 10;  // video frames; audio lasts as long
  bool counting = false;
  int sampleRate = 44100;
  AVCodecID audioCodec = AV_CODEC_ID_PCM_S16LE;
  double audioSeconds = 0;  // 0: as long as the video
  int fps = 25;
  int width = 320, height = 240;
  int keyframeInterval = 5;
  bool frameCodes = false;
  // This setting wins over frameCodes when both are given.
  int solidFrom = -1;  // >= 0: solid pictures, grey (luma 100) before this frame, light (220) from it
};

inline constexpr int kCodeBlocks = 16;

// The index a frame-coded picture shows, from its luma plane.
inline int ReadFrameCode(const uint8_t* luma, int pitch, int width, int height) {
  // Samples the centre of each block on the middle row, away from edges that the encoder blurs: at
  // width 320 a block is 20 pixels and the columns are 10, 30 and so on. The threshold of 128 lies
  // between black 16 and white 235. The width must be at least 16.
  const int block = width / kCodeBlocks;
  int code = 0;
  for (int b = 0; b < kCodeBlocks; ++b) code = code * 2 + (luma[(height / 2) * pitch + b * block + block / 2] > 128 ? 1 : 0);
  return code;
}

inline constexpr int16_t kClickLevel = 30000;

inline void Check(int error, const char* what) {
  // FFmpeg reports errors as negative numbers; zero and above are success.
  if (error < 0) throw std::runtime_error(std::string("clip: ") + what);
}

inline void MakeClip(const std::filesystem::path& file, const TClipContent& content) {
  AVFormatContext* out = nullptr;
  Check(avformat_alloc_output_context2(&out, nullptr, nullptr, file.c_str()), "output");
  AVCodecContext* venc = nullptr;
  AVCodecContext* aenc = nullptr;
  AVStream *vs = nullptr, *as = nullptr;
  if (content.video) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    venc = avcodec_alloc_context3(codec);
    venc->width = content.width;
    venc->height = content.height;
    venc->time_base = AVRational{1, content.fps};
    venc->framerate = AVRational{content.fps, 1};
    venc->pix_fmt = AV_PIX_FMT_YUV420P;
    venc->gop_size = content.keyframeInterval;
    // More bits keep the code blocks readable after compression: 320x240 gets 1920000 bit/s.
    if (content.frameCodes) venc->bit_rate = int64_t(content.width) * content.height * 25;
    // Some containers want the codec's headers once in the file header instead of in the packets,
    // and the encoder must know this before it is opened.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(venc, codec, nullptr), "video encoder");
    vs = avformat_new_stream(out, nullptr);
    vs->time_base = venc->time_base;
    vs->avg_frame_rate = venc->framerate;
    avcodec_parameters_from_context(vs->codecpar, venc);
  }
  if (content.audio) {
    const AVCodec* codec = avcodec_find_encoder(content.audioCodec);
    if (!codec) throw std::runtime_error("clip: no audio encoder");
    aenc = avcodec_alloc_context3(codec);
    aenc->sample_rate = content.sampleRate;
    // Takes the encoder's first format, then switches to interleaved 16-bit if the list has it, so
    // the samples need no conversion.
    aenc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
      if (*f == AV_SAMPLE_FMT_S16) aenc->sample_fmt = AV_SAMPLE_FMT_S16;
    if (content.audioCodec != AV_CODEC_ID_PCM_S16LE) aenc->bit_rate = 192000;
    av_channel_layout_default(&aenc->ch_layout, 2);
    aenc->time_base = AVRational{1, content.sampleRate};
    if (out->oformat->flags & AVFMT_GLOBALHEADER) aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(aenc, codec, nullptr), "audio encoder");
    as = avformat_new_stream(out, nullptr);
    as->time_base = aenc->time_base;
    avcodec_parameters_from_context(as->codecpar, aenc);
  }
  Check(avio_open(&out->pb, file.c_str(), AVIO_FLAG_WRITE), "open");
  // The muxer may change the streams' time bases here, which is why drain converts each packet's
  // times afterwards.
  Check(avformat_write_header(out, nullptr), "header");
  AVPacket* packet = av_packet_alloc();
  auto drain = [&](AVCodecContext* enc, AVStream* stream) {
    // A negative result means that the encoder wants more input or is finished. One frame sent can
    // yield no packet or several.
    while (avcodec_receive_packet(enc, packet) >= 0) {
      av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // Takes over the packet's data and leaves it blank for the next round. Video is sent in full
      // before audio, so this call's buffering is what puts the two in time order.
      av_interleaved_write_frame(out, packet);
    }
  };
  AVFrame* frame = av_frame_alloc();
  for (int i = 0; venc && i < content.frames; ++i) {
    // The encoder may still hold the previous picture, so its buffer is let go and a new one
    // fetched instead of being overwritten.
    av_frame_unref(frame);
    frame->format = venc->pix_fmt;
    frame->width = content.width;
    frame->height = content.height;
    av_frame_get_buffer(frame, 0);
    const int block = content.width / kCodeBlocks;
    for (int y = 0; y < content.height; ++y)
      for (int x = 0; x < content.width; ++x)
        frame->data[0][y * frame->linesize[0] + x] =
            content.solidFrom >= 0 ? (i < content.solidFrom ? 100 : 220)
            : content.frameCodes   ? ((i >> (kCodeBlocks - 1 - std::min(x / block, kCodeBlocks - 1))) & 1 ? 235 : 16)
                                   : uint8_t(x + y + i * 3);
    for (int p = 1; p < 3; ++p)
      for (int y = 0; y < content.height / 2; ++y)
        for (int x = 0; x < content.width / 2; ++x) frame->data[p][y * frame->linesize[p] + x] = 128;
    frame->pts = i;
    Check(avcodec_send_frame(venc, frame), "video frame");
    drain(venc, vs);
  }
  const int rate = content.sampleRate;
  // 10 pictures at 25 fps and 44100 Hz give 17640 samples.
  const int samples = content.audioSeconds > 0 ? int(content.audioSeconds * rate) : content.frames * rate / content.fps;
  const int chunk = aenc && aenc->frame_size > 0 ? aenc->frame_size : 1024;
  // Encoders of fixed frames get a last frame filled up with silence.
  const bool fixedFrames = aenc && aenc->frame_size > 0 &&
                           !(aenc->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
  for (int done = 0; aenc && done < samples; done += chunk) {
    av_frame_unref(frame);
    frame->format = aenc->sample_fmt;
    // With 17640 samples and no fixed frame size, 17 chunks of 1024 are followed by one of 232. An
    // encoder fixed at 1152 gets 16 full frames, the last with 360 real samples and 792 silent
    // ones.
    frame->nb_samples = fixedFrames ? chunk : std::min(chunk, samples - done);
    av_channel_layout_default(&frame->ch_layout, 2);
    frame->sample_rate = rate;
    av_frame_get_buffer(frame, 0);
    const bool planar = av_sample_fmt_is_planar(aenc->sample_fmt);
    for (int s = 0; s < frame->nb_samples; ++s) {
      const int n = done + s;
      int16_t left = int16_t(8000 * std::sin(n * 2 * M_PI * 440 / rate)), right = left;
      if (n >= samples) {
        left = right = 0;
      } else if (content.counting) {
        // Wraps like a 16-bit counter: sample 40000 is stored as -25536.
        left = int16_t(uint16_t(n));
        right = n % rate == 0 ? kClickLevel : 0;
      }
      if (aenc->sample_fmt == AV_SAMPLE_FMT_S16) {
        auto* data = reinterpret_cast<int16_t*>(frame->data[0]);
        data[2 * s] = left;
        data[2 * s + 1] = right;
      } else if (aenc->sample_fmt == AV_SAMPLE_FMT_S16P) {
        reinterpret_cast<int16_t*>(frame->data[0])[s] = left;
        reinterpret_cast<int16_t*>(frame->data[1])[s] = right;
      } else if (planar) {  // float planar
        reinterpret_cast<float*>(frame->data[0])[s] = left / 32768.0f;
        reinterpret_cast<float*>(frame->data[1])[s] = right / 32768.0f;
      } else {
        reinterpret_cast<float*>(frame->data[0])[2 * s] = left / 32768.0f;
        reinterpret_cast<float*>(frame->data[0])[2 * s + 1] = right / 32768.0f;
      }
    }
    // The time base is one sample, so the sample number is the timestamp.
    frame->pts = done;
    Check(avcodec_send_frame(aenc, frame), "audio frame");
    drain(aenc, as);
  }
  if (venc) {
    // A null frame tells the encoder that no more will come, so that drain gets the packets it was
    // still holding.
    avcodec_send_frame(venc, nullptr);
    drain(venc, vs);
  }
  if (aenc) {
    avcodec_send_frame(aenc, nullptr);
    drain(aenc, as);
  }
  av_write_trailer(out);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&venc);
  avcodec_free_context(&aenc);
  // Freeing the format context does not close the file, so that is done first.
  avio_closep(&out->pb);
  avformat_free_context(out);
}

// A silent frame-coded clip in folder, a keyframe every 12 frames, made once per name.
inline std::filesystem::path CodedClipIn(const std::filesystem::path& folder, int fps, int frames) {
  // The name holds only the rate and the number of pictures. After a change to any other setting
  // below, a file left in the folder would still be used.
  const std::filesystem::path file = folder / ("coded" + std::to_string(fps) + "_" + std::to_string(frames) + ".avi");
  if (!std::filesystem::exists(file)) {
    TClipContent c;
    c.audio = false;
    c.frames = frames;
    c.fps = fps;
    c.keyframeInterval = 12;
    c.frameCodes = true;
    MakeClip(file, c);
  }
  return file;
}
