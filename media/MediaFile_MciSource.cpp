/*
 * Decodes one audio stream of a media file on demand and hands it out as interleaved 16-bit stereo
 * frames. Open prepares demuxer, decoder and resampler and must succeed before anything else is
 * called; the factory below returns a source only then. Read copies from a buffer of converted
 * samples and calls DecodeMore whenever it runs dry. Seek moves the demuxer, empties that buffer
 * and leaves a target frame, which DecodeMore uses to cut off whatever was decoded too early.
 * Positions are counted in output frames, not in the file's own rate.
 */
#include "media/MediaFile_MciSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

using platform::IMciSource;

class TMediaFileMciSource final : public IMciSource {
 public:
  // FFmpeg's free functions accept null pointers, so a source whose Open failed halfway is
  // released here too.
  ~TMediaFileMciSource() override {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    swr_free(&swr_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
  }

  // False with why in the operator's words.
  bool Open(const std::string& fileName, std::string& why) {
    if (const int error = avformat_open_input(&format_, fileName.c_str(), nullptr, nullptr); error < 0) {
      char text[AV_ERROR_MAX_STRING_SIZE] = {};
      av_strerror(error, text, sizeof text);
      why = std::string("it cannot be read (") + text + ")";
      return false;
    }
    // The reason is set before the step it belongs to, so each plain return false below already
    // carries the right text.
    why = "its streams cannot be read";
    if (avformat_find_stream_info(format_, nullptr) < 0) return false;
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ == AVERROR_STREAM_NOT_FOUND) {
      const bool video = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) >= 0;
      why = video ? "it holds no sound, only a picture stream (the player plays a file's sound)" : "it holds no sound";
      return false;
    }
    why = "its sound cannot be decoded";
    // A negative index here means an audio stream exists but no decoder for it was found; the case
    // of no audio stream has already returned.
    if (stream_ < 0 || !codec) return false;
    decoder_ = avcodec_alloc_context3(codec);
    if (!decoder_ || avcodec_parameters_to_context(decoder_, format_->streams[stream_]->codecpar) < 0 ||
        avcodec_open2(decoder_, codec, nullptr) < 0)
      return false;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_S16, SampleRate, &decoder_->ch_layout,
                            decoder_->sample_fmt, decoder_->sample_rate, 0, nullptr) < 0 ||
        swr_init(swr_) < 0)
      return false;
    why = "its sound has no length";
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    const AVStream* s = format_->streams[stream_];
    // The stream's own duration is preferred, the container's, in microseconds, is the fallback.
    // With a time base of 1/44100, a duration of 441000 gives 10000 ms. If neither gives a
    // positive length, Open fails.
    if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
      lengthMs_ = av_rescale_q(s->duration, s->time_base, AVRational{1, 1000});
    else if (format_->duration != AV_NOPTS_VALUE)
      lengthMs_ = format_->duration / (AV_TIME_BASE / 1000);
    return packet_ && frame_ && lengthMs_ > 0;
  }

  int64_t LengthMs() override { return lengthMs_; }
  std::vector<int64_t> TrackStartsMs() override { return {0}; }

  bool Seek(int64_t frame) override {
    const AVStream* s = format_->streams[stream_];
    const int64_t at = av_rescale_q(frame, AVRational{1, SampleRate}, s->time_base);
    // The backward flag lands at or before the target, since a file can often be entered only at
    // certain packets; DecodeMore drops the surplus. A refused seek is tolerated for frame 0 only.
    if (av_seek_frame(format_, stream_, at, AVSEEK_FLAG_BACKWARD) < 0 && frame != 0) return false;
    // Decoder and resampler still hold sound from the old position, which would otherwise be heard
    // after the jump.
    avcodec_flush_buffers(decoder_);
    swr_init(swr_);
    pending_.clear();
    pendingAt_ = 0;
    target_ = frame;
    next_ = -1;
    ended_ = false;
    return true;
  }

  // Returns fewer frames than asked, possibly 0, only when DecodeMore reports the end or a
  // failure.
  int32_t Read(int16_t* frames, int32_t count) override {
    int32_t done = 0;
    while (done < count) {
      // Sizes and pendingAt_ count single int16 values, two to a frame. With 2048 values and
      // pendingAt_ at 2000, 24 frames are left, which is 96 bytes to copy.
      const size_t have = (pending_.size() - pendingAt_) / 2;
      if (have == 0) {
        if (!DecodeMore()) break;
        continue;
      }
      const size_t n = std::min<size_t>(have, size_t(count - done));
      std::memcpy(frames + 2 * done, pending_.data() + pendingAt_, n * 4);
      pendingAt_ += n * 2;
      done += int32_t(n);
    }
    return done;
  }

 private:
  // Converts the next decoded frame into pending_, dropping what lies before the seek target.
  bool DecodeMore() {
    if (ended_) return false;
    for (;;) {
      const int got = avcodec_receive_frame(decoder_, frame_);
      if (got == 0) break;
      if (got != AVERROR(EAGAIN)) {
        ended_ = true;
        return false;
      }
      if (av_read_frame(format_, packet_) < 0) {
        // At the end of the file, or on a read error, the null packet makes the decoder give out
        // the frames it still holds. After them it reports an end instead of EAGAIN, and that sets
        // ended_.
        avcodec_send_packet(decoder_, nullptr);
        continue;
      }
      if (packet_->stream_index == stream_) avcodec_send_packet(decoder_, packet_);
      av_packet_unref(packet_);
    }
    const AVStream* s = format_->streams[stream_];
    if (next_ < 0) {
      const int64_t pts = frame_->best_effort_timestamp;
      // Without a timestamp the frame is taken to start at the target, so nothing is dropped.
      next_ = pts == AV_NOPTS_VALUE ? target_ : av_rescale_q(pts, s->time_base, AVRational{1, SampleRate});
    }
    // An upper bound that includes samples held back in the resampler; the count really written
    // comes from swr_convert.
    const int room = swr_get_out_samples(swr_, frame_->nb_samples);
    std::vector<int16_t> out(size_t(std::max(room, 0)) * 2);
    auto* to = reinterpret_cast<uint8_t*>(out.data());
    const int n = swr_convert(swr_, &to, room, const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
    av_frame_unref(frame_);
    if (n < 0) {
      ended_ = true;
      return false;
    }
    // With target 1000, next_ 500 and 400 converted frames, all 400 are dropped and next_ becomes
    // 900; the next 400 lose 100 and deliver 300. A fully dropped block still returns true with
    // pending_ empty, and Read simply asks again.
    const int64_t drop = std::clamp<int64_t>(target_ - next_, 0, n);
    next_ += n;
    pending_.assign(out.begin() + drop * 2, out.begin() + int64_t(n) * 2);
    pendingAt_ = 0;
    return true;
  }

  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int stream_ = -1;
  int64_t lengthMs_ = 0;
  std::vector<int16_t> pending_;
  size_t pendingAt_ = 0;
  int64_t target_ = 0;  // the first frame to deliver
  int64_t next_ = -1;   // the frame the next conversion starts at (-1: from the next pts)
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<platform::IMciSource> OpenMediaFileMciSource(const std::string& fileName) {
  std::string why;
  return OpenMediaFileMciSource(fileName, why);
}

std::unique_ptr<platform::IMciSource> OpenMediaFileMciSource(const std::string& fileName, std::string& why) {
  if (fileName.empty()) {
    why = "no file is chosen";
    return nullptr;
  }
  std::error_code ec;
  // The error_code overload keeps a failing file system query from throwing; such a failure is
  // reported as a missing file.
  if (!std::filesystem::exists(fileName, ec)) {
    why = "the file does not exist";
    return nullptr;
  }
  auto source = std::make_unique<TMediaFileMciSource>();
  if (!source->Open(fileName, why)) return nullptr;
  // Open leaves its last prepared reason in the string even on success.
  why.clear();
  return source;
}

void RegisterMediaFileMciSource() {
  platform::RegisterMciSource(platform::TMciDeviceType::AutoSelect,
                              [](const std::string& fileName, std::string& why) {
                                return OpenMediaFileMciSource(fileName, why);
                              });
}
