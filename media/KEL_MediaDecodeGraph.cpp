/*
 * Plays one source through FFmpeg on a decode thread that lives as long as its graph: packets are
 * read, decoded, optionally filtered, converted to 16-bit PCM or 4:2:0 pictures and offered to a
 * sink. Callers leave state and seek requests under a lock; the thread takes them up between steps
 * and answers through the same condition variable. A sample the sink refuses is held and offered
 * again before anything more is read. Network streams get a second thread that queues packets
 * ahead of the decoders. Opening first stops the graph and closes the former source.
 */
#include "media/KEL_MediaDecodeGraph.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cfenv>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/Globale_FileRoutines.h"
#include "foundation/Program_Log.h"
#include "media/KEL_CaptureFormats.h"
#include "media/KEL_DeviceEnumeration.h"
#include "media/KEL_MediaComponents.h"
#include "platform/ThreadName.h"

namespace {

std::fenv_t gSavedFloatingPoint;
std::atomic<bool> gFloatingPointSaved{false};

constexpr AVRational kUnits100ns{1, 10000000};

// FFmpeg's free functions mostly want the address of the pointer and null it. Here that is the
// closer's own copy, so unique_ptr remains the sole owner and these types can be reset like any
// other.
struct TCodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct TFrameCloser {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct TPacketCloser {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct TSwrCloser {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct TSwsCloser {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct TFilterGraphCloser {
  void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct TFilterInOutCloser {
  void operator()(AVFilterInOut* io) const { avfilter_inout_free(&io); }
};

// The result is also empty when nothing follows the prefix, so callers treat a missing prefix and
// a missing name alike.
std::string After(const std::string& text, const char* prefix) {
  const size_t n = std::char_traits<char>::length(prefix);
  return text.compare(0, n, prefix) == 0 ? text.substr(n) : std::string();
}

}  // namespace

// The environment is copied first and the flag set after it, so a thread that sees the flag finds
// a complete copy. Call it on a thread whose floating point settings are the wanted ones, before
// any graph runs.
void SaveFloatingPointEnvironment() {
  std::fegetenv(&gSavedFloatingPoint);
  gFloatingPointSaved = true;
}

// Used after library work, which may leave exception flags or changed modes behind on the calling
// thread. Without a saved environment the flags are still cleared, but rounding and masks stay as
// they are.
void RestoreFloatingPointEnvironment() {
  std::feclearexcept(FE_ALL_EXCEPT);
  if (gFloatingPointSaved) std::fesetenv(&gSavedFloatingPoint);
}

// Where both locks are needed, lock is taken before packetLock: CloseSource can run with lock held
// and takes packetLock in StopReader. The decode thread gives lock up while it seeks, decodes and
// delivers samples, so that requests get in meanwhile.
struct TKEL_MediaGraph::TImpl {
  // Guarded by lock: the asked state, the seek request, the sink and the open source.
  std::mutex lock;
  // Serves both directions: callers signal a new request, the thread signals that it has taken
  // one. A waiter may thus be woken by news meant for another and has to test its own condition
  // again.
  std::condition_variable changed;
  IKEL_MediaSink* sink = nullptr;
  TKEL_GraphState asked = TKEL_GraphState::Stopped;
  std::atomic<TKEL_GraphState> actual{TKEL_GraphState::Stopped};
  bool seekPending = false;
  int64_t seekTarget = 0;
  int64_t stopPosition = 0;
  std::atomic<int64_t> current{0};
  bool quit = false;
  // Ends a blocking read and a sink's wait; cleared by the thread when it takes the request.
  std::atomic<bool> interrupt{false};
  std::atomic<bool> cancel{false};

  // Owned by the decode thread while open (Open and Close stop the thread's use first).
  AVFormatContext* format = nullptr;
  std::unique_ptr<AVCodecContext, TCodecCloser> video, audio;
  int videoIndex = -1, audioIndex = -1;
  int64_t startOffset = 0;  // the container's start time, 100 ns
  int64_t duration = 0;
  bool seekable = false;
  std::string usedDemuxer, usedVideo, usedAudio;
  std::unique_ptr<AVPacket, TPacketCloser> packet{av_packet_alloc()};
  std::unique_ptr<AVFrame, TFrameCloser> frame{av_frame_alloc()};
  std::unique_ptr<AVFrame, TFrameCloser> audioFrame{av_frame_alloc()};
  std::unique_ptr<SwrContext, TSwrCloser> swr;
  int swrFormat = -1, swrRate = 0, swrChannels = 0;
  std::vector<uint8_t> pcm;
  std::unique_ptr<SwsContext, TSwsCloser> sws;
  int swsSource = -1;  // the picture format sws converts from
  std::unique_ptr<AVFrame, TFrameCloser> converted{av_frame_alloc()};
  // The optional video filter stage: the decoded picture goes in at filterIn, the one
  // offered comes out of filterOut into frame.
  std::unique_ptr<AVFilterGraph, TFilterGraphCloser> filterGraph;
  AVFilterContext *filterIn = nullptr, *filterOut = nullptr;
  std::string usedFilter;
  bool audioAccepted = false;
  bool endOfStream = false;
  int64_t dropBefore = INT64_MIN;  // after a seek: samples ending before the target
  // A sample the sink has not taken yet.
  bool holdingAudio = false;
  // Points into pcm, so no further frame may be converted until the sink has taken this one; Step
  // and Drain keep to that by offering the held sample first.
  TKEL_AudioSample heldAudio;
  bool holdingVideo = false;
  // Tested against INT64_MIN alone, which means that no count is running and the next frame sets a
  // new base.
  int64_t nextAudioStart = INT64_MIN;
  int64_t audioBase = 0;
  // Frames counted since audioBase; together they give the time of the next sample without adding
  // up rounding errors.
  int64_t audioFrames = 0;

  std::thread thread;

  TMediaOpenWait openWait;

  // A network source is read ahead on a thread of its own into packets, which the decode
  // thread takes once they span the buffer time (and again after running dry), so that a
  // slow network neither blocks a state change nor starves the play at once.
  std::thread reader;
  std::atomic<bool> readerActive{false}, readerQuit{false};
  std::mutex packetLock;
  std::condition_variable packetChanged;
  struct TQueued {
    std::unique_ptr<AVPacket, TPacketCloser> packet;
    int64_t time;  // 100 ns
  };
  std::deque<TQueued> packets;  // guarded by packetLock, as the two flags below
  bool buffering = true;
  bool readerEnded = false;
  // A stream's pictures still to be marked invalid since the last state change; the mark
  // is the source's (set at the open, before the thread uses it).
  std::atomic<int32_t> settle{0};
  std::function<void(bool)> frameInvalid;

  // FFmpeg asks this during blocking calls. While the reader runs, a state change does not cut off
  // its network read; readerQuit does. Without a reader the decode thread itself reads, and
  // interrupt frees it for the next request.
  static int Interrupted(void* self) {
    TImpl& d = *static_cast<TImpl*>(self);
    const bool asked = d.readerActive.load() ? d.readerQuit.load() : d.interrupt.load();
    return asked || d.openWait.Over() ? 1 : 0;
  }

  // Streams interleave and time stamps may step back: never below nothing.
  int64_t QueuedSpan() const {
    // With the first packet at 2.0 s and the last at 5.5 s this gives 35,000,000 units, or 3.5 s.
    // A single packet spans nothing, however long it plays.
    return packets.empty() ? 0 : std::max<int64_t>(0, packets.back().time - packets.front().time);
  }

  // Sleeps while the queue spans the buffer time and otherwise reads on until told to quit, the
  // end or an error. It uses format and the stream indexes without a lock, which holds because
  // they are set before StartReader and reset after StopReader.
  void ReadAhead() {
    std::unique_ptr<AVPacket, TPacketCloser> read{av_packet_alloc()};
    // A packet without a time stamp takes the time of the one before it, so that the span can
    // still be measured.
    int64_t last = 0;
    while (!readerQuit.load()) {
      {
        std::unique_lock guard(packetLock);
        packetChanged.wait(guard, [&] { return readerQuit.load() || QueuedSpan() < kNetworkBufferMs * 10000; });
        if (readerQuit.load()) break;
      }
      const int error = av_read_frame(format, read.get());
      RestoreFloatingPointEnvironment();
      // An interrupted read, or one with no data yet, is not the end of the stream; the loop
      // condition decides whether to go on.
      if (error == AVERROR_EXIT || error == AVERROR(EAGAIN)) continue;
      if (error < 0) {
        std::lock_guard guard(packetLock);
        readerEnded = true;
        // Ends the buffering however little is queued. A stream shorter than the buffer time would
        // otherwise wait for a span it cannot reach, and its last packets would not be played.
        buffering = false;
        packetChanged.notify_all();
        break;
      }
      if (read->stream_index != videoIndex && read->stream_index != audioIndex) {
        av_packet_unref(read.get());
        continue;
      }
      const int64_t ts = read->pts != AV_NOPTS_VALUE ? read->pts : read->dts;
      if (ts != AV_NOPTS_VALUE) last = av_rescale_q(ts, format->streams[read->stream_index]->time_base, kUnits100ns);
      TQueued queued{std::unique_ptr<AVPacket, TPacketCloser>(av_packet_alloc()), last};
      av_packet_move_ref(queued.packet.get(), read.get());
      std::lock_guard guard(packetLock);
      packets.push_back(std::move(queued));
      if (QueuedSpan() >= kNetworkBufferMs * 10000) buffering = false;
      packetChanged.notify_all();
    }
  }

  // The next packet read ahead: 0 with one, EAGAIN while buffering, EOF after the last.
  int TakeReadAhead(AVPacket& into) {
    std::unique_lock guard(packetLock);
    if (packets.empty() && !readerEnded) buffering = true;
    if (buffering) {
      packetChanged.wait_for(guard, std::chrono::milliseconds(20));  // state changes are looked at between
      return AVERROR(EAGAIN);
    }
    if (packets.empty()) return AVERROR_EOF;
    av_packet_move_ref(&into, packets.front().packet.get());
    packets.pop_front();
    // Taking a packet may have brought the span below the buffer time, which a sleeping reader
    // waits for.
    packetChanged.notify_all();
    return 0;
  }

  void StartReader() {
    // Reset without packetLock: the new reader does not exist yet, and while readerActive is false
    // the other users keep away from the queue. The flags must be in place before the thread
    // starts.
    packets.clear();
    buffering = true;
    readerEnded = false;
    readerQuit = false;
    readerActive = true;
    reader = std::thread([this] { platform::NameThisThread("read ahead"); ReadAhead(); });
  }

  void StopReader() {
    if (!reader.joinable()) return;
    {
      std::lock_guard guard(packetLock);
      // Set under packetLock, so that it cannot fall between the reader's test and its sleep,
      // where the wake-up would be lost. A read blocked on the network learns of it through
      // Interrupted.
      readerQuit = true;
      packetChanged.notify_all();
    }
    reader.join();
    readerActive = false;
    std::lock_guard guard(packetLock);
    packets.clear();
  }

  // The reader is joined first, because it reads from the container closed further down. The
  // decode thread must not be using the source either; that is for the caller to ensure. With
  // nothing open the fields are merely reset.
  void CloseSource() {
    StopReader();
    video.reset();
    audio.reset();
    if (format) avformat_close_input(&format);
    swr.reset();
    sws.reset();
    filterGraph.reset();
    // Both contexts belonged to the filter graph and went with it.
    filterIn = filterOut = nullptr;
    usedFilter.clear();
    frameInvalid = nullptr;
    swrFormat = -1;
    videoIndex = audioIndex = -1;
    holdingAudio = holdingVideo = false;
    endOfStream = false;
    usedDemuxer.clear();
    usedVideo.clear();
    usedAudio.clear();
    RestoreFloatingPointEnvironment();
  }

  // Converts a stamp to 100 ns units counted from the container's start. A stamp of 90000 in a
  // time base of 1/90000 is 10,000,000; with a start of 0.5 s the result is 5,000,000. INT64_MIN
  // stands for a frame without a time.
  int64_t FrameTime(const AVFrame& f, const AVStream& stream) {
    const int64_t ts = f.best_effort_timestamp != AV_NOPTS_VALUE ? f.best_effort_timestamp : f.pts;
    if (ts == AV_NOPTS_VALUE) return INT64_MIN;
    return av_rescale_q(ts, stream.time_base, kUnits100ns) - startOffset;
  }

  // Interleaved 16-bit PCM of the frame, at its own rate.
  bool ConvertAudio(const AVFrame& f) {
    const int channels = f.ch_layout.nb_channels;
    // The converter is rebuilt when sample format, rate or channel count changes, and the sink is
    // then asked afresh whether it takes the result. Input and output share one rate, so the
    // output room of nb_samples is enough.
    if (!swr || swrFormat != f.format || swrRate != f.sample_rate || swrChannels != channels) {
      SwrContext* raw = nullptr;
      AVChannelLayout layout;
      av_channel_layout_default(&layout, channels);
      if (swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_S16, f.sample_rate, const_cast<AVChannelLayout*>(&f.ch_layout),
                              AVSampleFormat(f.format), f.sample_rate, 0, nullptr) < 0 ||
          swr_init(raw) < 0) {
        swr_free(&raw);
        return false;
      }
      swr.reset(raw);
      swrFormat = f.format;
      swrRate = f.sample_rate;
      swrChannels = channels;
      TKEL_AudioSampleFormat format{channels, f.sample_rate, 16, channels * 2};
      std::lock_guard guard(lock);
      // This sink call is made with lock held, so a sink must not call the graph's locking methods
      // from AcceptAudioFormat; the mutex is not recursive.
      audioAccepted = sink && sink->AcceptAudioFormat(format);
    }
    pcm.resize(size_t(f.nb_samples) * size_t(channels) * 2);
    uint8_t* out[1] = {pcm.data()};
    const int got = swr_convert(swr.get(), out, f.nb_samples, const_cast<const uint8_t**>(f.extended_data), f.nb_samples);
    if (got < 0) return false;
    pcm.resize(size_t(got) * size_t(channels) * 2);
    return true;
  }

  // Offers the held sample; false while the sink holds it back.
  bool OfferAudio() {
    IKEL_MediaSink* s;
    {
      std::lock_guard guard(lock);
      s = sink;
    }
    // With no sink or a refused format the sample counts as taken. Held instead, it would keep
    // Step from ever reading the next packet, pictures included.
    if (!s || !audioAccepted) return true;
    return s->ReceiveAudio(heldAudio, cancel);
  }

  bool OfferVideo() {
    IKEL_MediaSink* s;
    {
      std::lock_guard guard(lock);
      s = sink;
    }
    if (!s) return true;
    const AVFrame* f = frame.get();
    if (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_YUVJ420P) {
      // A stream may change its picture format midway (a network stream's variant, a codec
      // that signals it per picture): a converter made for another would read past the planes.
      if (!sws || converted->width != f->width || converted->height != f->height || swsSource != f->format) {
        swsSource = f->format;
        sws.reset(sws_getContext(f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                 AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
        av_frame_unref(converted.get());
        converted->format = AV_PIX_FMT_YUV420P;
        converted->width = f->width;
        converted->height = f->height;
        // A picture that cannot be converted counts as taken and is lost; returning false would
        // have the same picture tried again and again.
        if (!sws || av_frame_get_buffer(converted.get(), 0) < 0) return true;
      }
      sws_scale(sws.get(), f->data, f->linesize, 0, f->height, converted->data, converted->linesize);
      f = converted.get();
    }
    if (frameInvalid) {
      // An invalid picture is dropped by the sink, so a picture offered again (held back
      // by the sink) was marked valid and is marked again.
      int32_t left = settle.load();
      // Takes one off the count unless it is zero already; a failed exchange reloads left. Ask may
      // set the count anew at the same moment, hence the loop. A count of 2 marks two pictures
      // invalid and the third valid.
      while (left > 0 && !settle.compare_exchange_weak(left, left - 1)) {
      }
      frameInvalid(left > 0);
    }
    TKEL_VideoFrame out;
    const AVStream& stream = *format->streams[videoIndex];
    out.Start = FrameTime(*frame, stream);
    // A picture lasts one frame of the average rate, or of 25 per second when that is unknown:
    // 25/1 gives 400,000 units (40 ms), 30000/1001 gives 333,667.
    const AVRational rate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : AVRational{25, 1};
    out.Stop = out.Start + av_rescale(10000000, rate.den, rate.num);
    out.Width = f->width;
    out.Height = f->height;
    for (int p = 0; p < 3; ++p) {
      out.Planes[p] = f->data[p];
      out.Pitches[p] = f->linesize[p];
    }
    return s->ReceiveVideo(out, cancel);
  }

  // The decoded picture through the filter stage, back into frame; false when the stage
  // gave no picture for it (it is dropped then).
  bool Filter() {
    // The filter gets a reference of its own, so frame still has to be released before it can
    // receive the output. A filter that wants more input first gives no picture yet, and Drain
    // goes on to the next one.
    if (av_buffersrc_add_frame_flags(filterIn, frame.get(), AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
      av_frame_unref(frame.get());
      return false;
    }
    av_frame_unref(frame.get());
    return av_buffersink_get_frame(filterOut, frame.get()) >= 0;
  }

  // Decodes what the decoder has ready; false when a sample is held back.
  bool Drain(AVCodecContext* codec, bool isAudio) {
    // A held sample goes out before the decoder is asked for more, since the next frame would
    // overwrite it. While the sink still refuses, nothing else changes and the call can be
    // repeated.
    if (isAudio ? holdingAudio : holdingVideo) {
      if (!(isAudio ? OfferAudio() : OfferVideo())) return false;
      (isAudio ? holdingAudio : holdingVideo) = false;
      if (!isAudio) av_frame_unref(frame.get());
    }
    while (true) {
      AVFrame* f = isAudio ? audioFrame.get() : frame.get();
      const int error = avcodec_receive_frame(codec, f);
      // Any error ends the loop, usually the decoder's need for further input or its end after
      // draining. The result true says that no sample is held, not that one was delivered.
      if (error < 0) return true;
      const AVStream& stream = *format->streams[isAudio ? audioIndex : videoIndex];
      if (isAudio) {
        if (!ConvertAudio(*f)) {
          av_frame_unref(f);
          continue;
        }
        // Times follow from the frames counted since the last break, whatever the container
        // stamped (Matroska keeps milliseconds): a stamp within 2 ms of the count is the count.
        const int64_t stamped = FrameTime(*f, stream);
        // At 48000 Hz a first frame of 1024 samples ends at 213,333 and a second at 426,667. A
        // stamp of 21 ms (210,000) for the second is 3,333 off the count, below the limit of
        // 20,000, so the count stands and samples join without gaps.
        const auto counted = [&](int64_t frames) { return audioBase + av_rescale(frames, 10000000, f->sample_rate); };
        if (nextAudioStart == INT64_MIN ||
            (stamped != INT64_MIN && std::llabs(stamped - counted(audioFrames)) > 20000)) {
          // A new count begins at the frame's own stamp, or at 0 if it has none. This happens at
          // the start, after a seek and when the stamps jump.
          audioBase = stamped != INT64_MIN ? stamped : 0;
          audioFrames = 0;
        }
        const int64_t start = counted(audioFrames);
        audioFrames += f->nb_samples;
        // At least one unit long, so that Stop lies after Start even for a frame without samples.
        const int64_t stop = std::max(start + 1, counted(audioFrames));
        nextAudioStart = stop;
        av_frame_unref(f);
        // A sample that begins before the seek target but ends after it is still delivered whole.
        if (stop <= dropBefore) continue;
        heldAudio = TKEL_AudioSample{start, stop, pcm.data(), int32_t(pcm.size())};
        current = start;
        if (!OfferAudio()) {
          holdingAudio = true;
          return false;
        }
      } else {
        if (filterGraph && !Filter()) continue;
        const int64_t start = FrameTime(*frame, stream);
        // No seek yet: nothing is dropped (INT64_MIN - 10 would wrap round).
        if (start != INT64_MIN && dropBefore != INT64_MIN && start < dropBefore - 10) {
          // Decoded since later pictures may build on it, but not offered. The slack of 10 units,
          // one microsecond, keeps a picture whose time was rounded to just below the target.
          av_frame_unref(frame.get());
          continue;
        }
        // With an audio stream the sound alone moves the position; pictures do so in sources
        // without one.
        if (audioIndex < 0 && start != INT64_MIN) current = start;
        if (!OfferVideo()) {
          holdingVideo = true;
          return false;
        }
        av_frame_unref(frame.get());
      }
    }
  }

  // Runs on the decode thread without lock. The sink is flushed around the whole change, and the
  // same sink gets both calls even if SetSink replaces it meanwhile.
  void DoSeek(int64_t target) {
    IKEL_MediaSink* s;
    {
      std::lock_guard guard(lock);
      s = sink;
    }
    if (s) s->BeginFlush();
    holdingAudio = holdingVideo = false;
    av_frame_unref(frame.get());
    av_frame_unref(audioFrame.get());
    if (format) {
      const int64_t ts = av_rescale_q(target + startOffset, kUnits100ns, AVRational{1, AV_TIME_BASE});
      // The target is the upper bound, so FFmpeg lands at or before it, as a rule on a key frame.
      // Decoding starts there, and dropBefore removes what lies ahead of the target: seeking to 5
      // s may decode from 3 s and deliver from 5 s.
      avformat_seek_file(format, -1, INT64_MIN, ts, ts, 0);
      // Clears frames of the old position. A decoder that was drained at the end of the stream
      // also needs this before it takes packets again.
      if (video) avcodec_flush_buffers(video.get());
      if (audio) avcodec_flush_buffers(audio.get());
    }
    dropBefore = target;
    nextAudioStart = INT64_MIN;
    endOfStream = false;
    current = target;
    if (s) s->EndFlush();
    RestoreFloatingPointEnvironment();
  }

  // One packet read and decoded; false at the end of the stream.
  bool Step() {
    // Nothing is read while either stream holds a sample. Once the held one is taken, Drain also
    // empties the decoder, so the packet sent further down does not meet a full one.
    if (video && holdingVideo && !Drain(video.get(), false)) return true;
    if (audio && holdingAudio && !Drain(audio.get(), true)) return true;
    const int error = readerActive.load() ? TakeReadAhead(*packet) : av_read_frame(format, packet.get());
    if (error == AVERROR_EXIT || error == AVERROR(EAGAIN)) return true;  // interrupted: asked to change
    if (error < 0) {
      // The end: what the decoders still hold goes out first.
      for (AVCodecContext* c : {video.get(), audio.get()})
        if (c) {
          // A null packet tells the decoder to give out its last frames. If the sink holds one
          // back, a later Step comes through here again; the decoder then refuses the second null
          // packet, which changes nothing, and the draining continues.
          avcodec_send_packet(c, nullptr);
          if (!Drain(c, c == audio.get())) return true;
        }
      return false;
    }
    AVCodecContext* codec = packet->stream_index == videoIndex   ? video.get()
                            : packet->stream_index == audioIndex ? audio.get()
                                                                 : nullptr;
    // The result of Drain is not needed here: a refused sample is remembered in the holding flags,
    // which the next Step looks at first. A packet the decoder rejects is skipped and playing goes
    // on.
    if (codec && avcodec_send_packet(codec, packet.get()) >= 0) Drain(codec, codec == audio.get());
    av_packet_unref(packet.get());
    return true;
  }

  void Loop() {
    std::unique_lock guard(lock);
    while (!quit) {
      // A seek is taken before a state change, so Run directly after SetPositions starts at the
      // new position.
      if (seekPending) {
        seekPending = false;
        const int64_t target = seekTarget;
        // Cleared under lock in the same stretch that takes the request. A request made later sets
        // the flags again and still interrupts the work; clearing them after the unlock could lose
        // it.
        interrupt = false;
        cancel = false;
        guard.unlock();
        DoSeek(target);
        guard.lock();
        changed.notify_all();
        continue;
      }
      if (asked != actual.load()) {
        interrupt = false;
        cancel = false;
        actual = asked;
        changed.notify_all();
      }
      // Paused sleeps here just as Stopped does; decoding needs Running, an open source and an end
      // not yet reached. Signals on changed wake the thread to look at the requests again.
      if (actual != TKEL_GraphState::Running || !format || endOfStream) {
        changed.wait(guard);
        continue;
      }
      guard.unlock();
      const bool more = Step();
      RestoreFloatingPointEnvironment();
      guard.lock();
      // A seek asked for during the last step makes the end obsolete, so the sink is not told of
      // it.
      if (!more && !seekPending) {
        endOfStream = true;
        IKEL_MediaSink* s = sink;
        // The sink is told without the lock, so that it may call back into the graph from
        // EndOfStream.
        guard.unlock();
        if (s) s->EndOfStream();
        guard.lock();
      }
    }
  }

  // Leaves the request and returns at once; GetState is the way to wait for it. A change away from
  // Running also breaks off a blocking read and a waiting sink, since the thread would not see the
  // request before they return.
  void Ask(TKEL_GraphState state) {
    std::lock_guard guard(lock);
    if (frameInvalid) settle = kNetworkSettleFrames;
    asked = state;
    if (state != TKEL_GraphState::Running) {
      interrupt = true;
      cancel = true;
    }
    changed.notify_all();
  }
};

TKEL_MediaGraph::TKEL_MediaGraph() : impl_(std::make_unique<TImpl>()) {
  impl_->thread = std::thread([this] { platform::NameThisThread("decode graph"); impl_->Loop(); });
}

TKEL_MediaGraph::~TKEL_MediaGraph() {
  {
    std::lock_guard guard(impl_->lock);
    // Each flag frees the thread from a different place: quit ends Loop, interrupt a blocked read
    // and cancel a sink that waits. The join below relies on all of them, and the source is closed
    // once the thread is gone.
    impl_->quit = true;
    impl_->interrupt = true;
    impl_->cancel = true;
    impl_->changed.notify_all();
  }
  impl_->thread.join();
  impl_->CloseSource();
}

void TKEL_MediaGraph::SetSink(IKEL_MediaSink* sink) {
  std::lock_guard guard(impl_->lock);
  impl_->sink = sink;
}

IKEL_MediaSink* TKEL_MediaGraph::GetSink() {
  std::lock_guard guard(impl_->lock);
  return impl_->sink;
}

bool TKEL_MediaGraph::IsOpen() {
  std::lock_guard guard(impl_->lock);
  return impl_->format != nullptr;
}

std::string TKEL_MediaGraph::UsedDemuxer() {
  std::lock_guard guard(impl_->lock);
  return impl_->usedDemuxer;
}
std::string TKEL_MediaGraph::UsedVideoDecoder() {
  std::lock_guard guard(impl_->lock);
  return impl_->usedVideo;
}
std::string TKEL_MediaGraph::UsedVideoFilter() {
  std::lock_guard guard(impl_->lock);
  return impl_->usedFilter;
}
std::string TKEL_MediaGraph::UsedAudioDecoder() {
  std::lock_guard guard(impl_->lock);
  return impl_->usedAudio;
}

// Not for the decode thread, so not for a sink's callbacks either: it waits for that thread to
// take up the stop, which it could not do while waiting here.
void TKEL_MediaGraph::Close() {
  Stop();
  TKEL_GraphState state;
  GetState(10000, state);
  std::lock_guard guard(impl_->lock);
  impl_->CloseSource();
}

// Accepts a single filter with its options, by the form "filter:" and FFmpeg's name, if it has
// exactly one video pad on each side. "filter:hflip" passes; "filter:lut3d" does not, because it
// has an option called "file".
bool IsAllowedVideoFilter(const std::string& description) {
  const std::string text = After(description, "filter:");
  // One filter: a chain or labelled pads could reach other sources.
  if (text.empty() || text.find_first_of(",;[]") != std::string::npos) return false;
  // Without an equals sign the whole text is the name, as find then gives npos.
  const std::string name = text.substr(0, text.find('='));
  const AVFilter* filter = avfilter_get_by_name(name.c_str());
  if (!filter || (filter->flags & (AVFILTER_FLAG_DYNAMIC_INPUTS | AVFILTER_FLAG_DYNAMIC_OUTPUTS))) return false;
  if (avfilter_filter_pad_count(filter, 0) != 1 || avfilter_filter_pad_count(filter, 1) != 1 ||
      avfilter_pad_get_type(filter->inputs, 0) != AVMEDIA_TYPE_VIDEO ||
      avfilter_pad_get_type(filter->outputs, 0) != AVMEDIA_TYPE_VIDEO)
    return false;
  // Filters that load code or talk to the outside, and any option that reads a file.
  for (const char* refused : {"frei0r", "sendcmd", "zmq", "ocv"})
    if (name == refused) return false;
  // Judges the options the filter offers, not those the description sets, so a filter with one
  // such option is refused even when it is left out.
  for (const AVOption* o = filter->priv_class ? filter->priv_class->option : nullptr; o && o->name; ++o) {
    const std::string option = o->name;
    for (const char* part : {"file", "model", "path", "lib", "plugin", "url"})
      if (option.find(part) != std::string::npos) return false;
  }
  return true;
}

namespace {


// buffer -> the filter -> buffersink, for the decoder's pictures of the stream.
bool BuildVideoFilter(AVFilterGraph& graph, AVFilterContext*& in, AVFilterContext*& out, const AVCodecContext& codec,
                      const AVStream& stream, const std::string& description) {
  char args[256];
  // An unknown pixel aspect has a numerator of 0 and is handed on as square pixels.
  const AVRational aspect = codec.sample_aspect_ratio.num > 0 ? codec.sample_aspect_ratio : AVRational{1, 1};
  std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", codec.width,
                codec.height, int(codec.pix_fmt), stream.time_base.num, stream.time_base.den, aspect.num, aspect.den);
  if (avfilter_graph_create_filter(&in, avfilter_get_by_name("buffer"), "in", args, nullptr, &graph) < 0 ||
      avfilter_graph_create_filter(&out, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, &graph) < 0)
    return false;
  std::unique_ptr<AVFilterInOut, TFilterInOutCloser> outputs{avfilter_inout_alloc()}, inputs{avfilter_inout_alloc()};
  if (!outputs || !inputs) return false;
  // The names look swapped but follow the parser's view: outputs lists the open output of what
  // exists already, the source "in", which feeds the start of the parsed text; inputs lists the
  // open input of the sink "out".
  outputs->name = av_strdup("in");
  outputs->filter_ctx = in;
  inputs->name = av_strdup("out");
  inputs->filter_ctx = out;
  // The parser replaces both lists through these pointers, so the unique pointers let go of them
  // first; what is left afterwards is freed here whether parsing worked or not.
  AVFilterInOut* i = inputs.release();
  AVFilterInOut* o = outputs.release();
  const int parsed = avfilter_graph_parse_ptr(&graph, After(description, "filter:").c_str(), &i, &o, nullptr);
  avfilter_inout_free(&i);
  avfilter_inout_free(&o);
  return parsed >= 0 && avfilter_graph_config(&graph, nullptr) >= 0;
}


// Returns an open decoder that the caller owns, or null; used is written on success alone. A wish
// that is unknown or made for another codec falls back to FFmpeg's default for the stream:
// "decoder:mp3" on an AAC stream opens the AAC decoder.
AVCodecContext* OpenDecoder(AVStream& stream, const std::string& name, std::string& used, bool threads) {
  const AVCodec* codec = nullptr;
  if (const std::string wanted = After(name, "decoder:"); !wanted.empty()) {
    codec = avcodec_find_decoder_by_name(wanted.c_str());
    if (codec && codec->id != stream.codecpar->codec_id) codec = nullptr;
  }
  if (!codec) codec = avcodec_find_decoder(stream.codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(context, stream.codecpar);
  context->pkt_timebase = stream.time_base;
  // Zero leaves the number of threads to FFmpeg.
  context->thread_count = threads ? 0 : 1;
  if (avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    return nullptr;
  }
  used = std::string("decoder:") + codec->name;
  return context;
}

}  // namespace

HRESULT TKEL_MediaGraph::Open(const TKEL_GraphSource& source) {
  Close();
  TImpl& d = *impl_;
  // Restores the floating point environment on each way out of Open, the early returns included.
  struct TRestore {
    ~TRestore() { RestoreFloatingPointEnvironment(); }
  } restore;
  // If the graph was stopped already, the Stop in Close leaves interrupt set, because the thread
  // finds no change to take up. Without clearing it here FFmpeg would break off the open at once.
  d.interrupt = false;
  std::vector<std::string> urls;
  std::string protocols;
  const AVInputFormat* input = nullptr;
  std::vector<std::pair<std::string, std::string>> captureOptions;
  if (source.CaptureDevice) {
    avdevice_register_all();
    input = av_find_input_format("video4linux2");
    const std::string device = FindVideoInputDevice(source.Name, source.DeviceIndex);
    if (!input || device.empty()) return VFW_E_NOT_FOUND;
    urls.push_back(device);
    captureOptions = LiveCaptureOptions(source.Capture, device);
  } else {
    urls = MediaOpenCandidates(source.Name, protocols);
    if (urls.empty()) return VFW_E_NOT_FOUND;
    if (const std::string demuxer = After(source.Demuxer, "demuxer:"); !demuxer.empty())
      input = av_find_input_format(demuxer.c_str());
  }
  // Opening may block on a network: it runs outside the lock, so that Stop can reach the
  // interrupt callback, and gives up at the open wait or when the source's abort is set.
  AVFormatContext* opened = nullptr;
  // One wait covers all the candidates and the stream information together, so a longer list of
  // names does not lengthen it.
  d.openWait.Begin(protocols, source.Abort);
  for (const std::string& url : urls) {
    // Context and options are made anew for each candidate: avformat_open_input frees the context
    // when it fails and takes the options it knows out of the dictionary.
    AVFormatContext* context = avformat_alloc_context();
    context->interrupt_callback = AVIOInterruptCB{&TImpl::Interrupted, &d};
    AVDictionary* options = nullptr;
    SetMediaOpenOptions(&options, protocols);
    for (const auto& [key, value] : captureOptions) av_dict_set(&options, key.c_str(), value.c_str(), 0);
    const int error = avformat_open_input(&context, url.c_str(), input, &options);
    av_dict_free(&options);
    if (error >= 0) {
      opened = context;
      break;
    }
  }
  // Closing also nulls opened, so a source without usable stream information takes the same way
  // out as one that did not open.
  if (opened && avformat_find_stream_info(opened, nullptr) < 0) avformat_close_input(&opened);
  const bool timedOut = d.openWait.TimedOut();
  d.openWait.End();
  if (!opened) {
    if (timedOut)
      WriteLogLine("No answer within " + std::to_string(kNetworkOpenWaitMs / 1000) + " s from " + source.Name, true,
                   "BuildRenderGraph");
    return VFW_E_UNKNOWN_FILE_TYPE;
  }
  std::lock_guard guard(d.lock);
  d.format = opened;
  // FFmpeg may list several names for one demuxer; the first is kept, so "mov,mp4,m4a" becomes
  // "demuxer:mov".
  d.usedDemuxer = std::string("demuxer:") + std::string(d.format->iformat->name).substr(0, std::string(d.format->iformat->name).find(','));
  // FFmpeg counts container times in microseconds, the graph in 100 ns units, hence the factor of
  // 10. An unknown start or duration becomes 0.
  d.startOffset = d.format->start_time != AV_NOPTS_VALUE ? d.format->start_time * 10 : 0;
  d.duration = d.format->duration != AV_NOPTS_VALUE ? d.format->duration * 10 : 0;
  // A stream is read ahead; a file that a server offers plays (and seeks) as a local one.
  const bool stream = !source.CaptureDevice && IsWindowsMediaNetworkURL(source.Name);
  d.seekable = !stream && d.format->pb && (d.format->pb->seekable & AVIO_SEEKABLE_NORMAL);
  int videoSeen = 0, audioSeen = 0;
  for (unsigned i = 0; i < d.format->nb_streams; ++i) {
    // Hides the flag of the same name inside the loop; the test after the loop means the flag
    // again.
    AVStream& stream = *d.format->streams[i];
    // Streams not chosen stay discarded, so the demuxer need not hand out their packets.
    stream.discard = AVDISCARD_ALL;
    const AVMediaType type = stream.codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO && !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      // The wanted number counts from 0 among the video streams, attached cover pictures left out:
      // 1 picks the second. If its decoder fails, no other video stream is tried, and the source
      // can still open with its audio.
      if (videoSeen++ == source.VideoStream && !d.video) {
        d.video.reset(OpenDecoder(stream, source.VideoDecoder, d.usedVideo, true));
        if (d.video) d.videoIndex = int(i), stream.discard = AVDISCARD_DEFAULT;
      }
    } else if (type == AVMEDIA_TYPE_AUDIO) {
      if (audioSeen++ == source.AudioStream && !d.audio) {
        d.audio.reset(OpenDecoder(stream, source.AudioDecoder, d.usedAudio, false));
        if (d.audio) d.audioIndex = int(i), stream.discard = AVDISCARD_DEFAULT;
      }
    }
  }
  if (!d.video && !d.audio) {
    // The container has been handed over already, so it is closed here; otherwise IsOpen would
    // report a source that Open refused. CloseSource does not take lock, which is held at this
    // point.
    d.CloseSource();
    return VFW_E_CANNOT_RENDER;
  }
  if (!source.VideoFilter.empty() && d.video) {
    d.filterGraph.reset(avfilter_graph_alloc());
    if (!IsAllowedVideoFilter(source.VideoFilter) || !d.filterGraph ||
        !BuildVideoFilter(*d.filterGraph, d.filterIn, d.filterOut, *d.video, *d.format->streams[d.videoIndex],
                          source.VideoFilter)) {
      WriteLogLine("Video filter refused: " + source.VideoFilter, true, "BuildRenderGraph");
      d.CloseSource();
      return VFW_E_CANNOT_RENDER;
    }
    d.usedFilter = source.VideoFilter;
  }
  d.stopPosition = d.duration;
  d.current = 0;
  d.dropBefore = INT64_MIN;
  d.nextAudioStart = INT64_MIN;
  d.endOfStream = false;
  d.audioAccepted = false;
  if (stream) {
    d.frameInvalid = source.FrameInvalid;
    d.settle = kNetworkSettleFrames;
    // Comes last, because the reader uses the container and the stream indexes without lock as
    // soon as it runs.
    d.StartReader();
  }
  return S_OK;
}

HRESULT TKEL_MediaGraph::Run() {
  impl_->Ask(TKEL_GraphState::Running);
  return S_OK;
}
HRESULT TKEL_MediaGraph::Pause() {
  impl_->Ask(TKEL_GraphState::Paused);
  return S_OK;
}
HRESULT TKEL_MediaGraph::Stop() {
  impl_->Ask(TKEL_GraphState::Stopped);
  return S_OK;
}

HRESULT TKEL_MediaGraph::GetState(uint32_t timeoutMs, TKEL_GraphState& state) {
  std::unique_lock guard(impl_->lock);
  // Waits until the thread has taken up the last state asked for and no seek waits to be taken. On
  // a time-out the state handed back is still the one asked for; the result alone tells that it
  // has not been reached.
  const bool reached = impl_->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
    return impl_->actual.load() == impl_->asked && !impl_->seekPending;
  });
  state = impl_->asked;
  return reached ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

HRESULT TKEL_MediaGraph::SetPositions(int64_t current, int64_t stop) {
  std::lock_guard guard(impl_->lock);
  if (!impl_->format) return VFW_E_WRONG_STATE;
  // A source that cannot seek still accepts the position it is at.
  if (!impl_->seekable && current != impl_->current.load()) return E_NOTIMPL;
  if (impl_->readerActive.load()) return S_OK;  // the reader owns the stream's position
  // A seek not yet taken is simply overwritten, so of several quick calls the last one counts. A
  // negative position becomes 0.
  impl_->seekTarget = std::max<int64_t>(0, current);
  impl_->seekPending = true;
  impl_->interrupt = true;
  impl_->cancel = true;
  // A negative stop leaves the present one unchanged.
  if (stop >= 0) impl_->stopPosition = stop;
  impl_->changed.notify_all();
  return S_OK;
}

HRESULT TKEL_MediaGraph::GetPositions(int64_t& current, int64_t& stop) {
  std::lock_guard guard(impl_->lock);
  // A pending seek already reports its target, so a caller reads back the position it has just
  // set.
  current = impl_->seekPending ? impl_->seekTarget : impl_->current.load();
  stop = impl_->stopPosition;
  return impl_->format ? S_OK : VFW_E_WRONG_STATE;
}

int64_t TKEL_MediaGraph::GetStopPosition() {
  std::lock_guard guard(impl_->lock);
  return impl_->stopPosition;
}

int64_t TKEL_MediaGraph::GetDuration() {
  std::lock_guard guard(impl_->lock);
  return impl_->duration;
}

std::string TKEL_MediaGraph::GetBufferStatusText() {
  TImpl& d = *impl_;
  if (!d.readerActive.load()) return {};
  std::lock_guard guard(d.packetLock);
  const int64_t spanMs = d.QueuedSpan() / 10000;
  // The percentage is the queued span against the buffer time, capped at 100 because the last
  // packet can carry the span past it.
  return NetworkBufferText(d.buffering, int32_t(std::min<int64_t>(100, spanMs * 100 / kNetworkBufferMs)),
                           kNetworkBufferMs - spanMs);
}

std::string NetworkBufferText(bool buffering, int32_t percent, int64_t remainingMs) {
  if (!buffering) return " Buffer: " + std::to_string(percent) + "%";
  std::string text = " Buffering: " + std::to_string(percent) + "%";
  // Whole seconds, rounded down: 3200 ms left shows as 3s, anything below a second as 0s.
  if (remainingMs > 0 && percent < 100) text += "  (" + std::to_string(remainingMs / 1000) + "s remainig)";
  return text;
}

uint32_t TKEL_MediaGraph::GetCapabilities() {
  std::lock_guard guard(impl_->lock);
  if (!impl_->format) return 0;
  // A duration of 0 means unknown and is not offered; the seeking flags depend on the source
  // alone.
  uint32_t caps = impl_->duration > 0 ? uint32_t(kSeekCanGetDuration) : 0u;
  if (impl_->seekable) caps |= kSeekCanSeekAbsolute | kSeekCanSeekForwards | kSeekCanSeekBackwards;
  return caps;
}
