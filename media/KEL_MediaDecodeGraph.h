#pragma once
// A source's playing graph on FFmpeg: one decode thread reads the source through its
// demuxer, decodes the chosen audio and video streams and hands every sample to the sink.
// There is no reference clock: samples go out as fast as the sink takes them, and the sink
// paces the graph by holding a sample back.
//
// Threads: Run, Pause, Stop, SetPositions and GetState may be called from any thread; the
// sink is called on the decode thread only. A blocking read has an interrupt callback, so
// Stop, a seek and destruction end it promptly.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/KEL_CaptureFormats.h"

#include "media/KEL_StreamingMEDIA_BaseClasses.h"

inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT VFW_S_STATE_INTERMEDIATE = 0x00040237;
inline constexpr HRESULT VFW_E_WRONG_STATE = int32_t(0x80040227);
inline constexpr HRESULT E_NOTIMPL = int32_t(0x80004001);

enum class TKEL_GraphState : int32_t { Stopped = 0, Paused = 1, Running = 2 };

// What can be done to a graph's position.
enum TKEL_SeekingCaps : uint32_t {
  kSeekCanSeekAbsolute = 0x1,
  kSeekCanSeekForwards = 0x2,
  kSeekCanSeekBackwards = 0x4,
  kSeekCanGetDuration = 0x100,
};

// Audio reaches the sink as interleaved signed 16-bit PCM at the source's own rate.
struct TKEL_AudioSampleFormat {
  int32_t Channels = 0;
  int32_t SampleRate = 0;
  int32_t BitsPerSample = 16;
  int32_t BlockAlign = 0;
};

struct TKEL_AudioSample {
  int64_t Start = 0;  // source time, 100 ns
  int64_t Stop = 0;   // start + the frames' own duration, whatever the decoder stamped
  const uint8_t* Data = nullptr;
  int32_t Size = 0;
};

// A decoded picture in planar YUV 4:2:0 (8 bits), as the decoder gave it or converted.
struct TKEL_VideoFrame {
  int64_t Start = 0;
  int64_t Stop = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  const uint8_t* Planes[3] = {nullptr, nullptr, nullptr};
  int32_t Pitches[3] = {0, 0, 0};
};

class IKEL_MediaSink {
 public:
  virtual ~IKEL_MediaSink() = default;
  // Refusing the format leaves the stream undecoded.
  virtual bool AcceptAudioFormat(const TKEL_AudioSampleFormat& /*format*/) { return false; }
  virtual bool AcceptsVideo() { return false; }
  // True when the sample was taken (or dropped); false to have it offered again later.
  // A sink that waits returns false as soon as cancel is set (state change or flush).
  virtual bool ReceiveAudio(const TKEL_AudioSample& /*sample*/, const std::atomic<bool>& /*cancel*/) { return true; }
  virtual bool ReceiveVideo(const TKEL_VideoFrame& /*frame*/, const std::atomic<bool>& /*cancel*/) { return true; }
  virtual void EndOfStream() {}
  // Around a seek: samples held by the sink belong to the old position.
  virtual void BeginFlush() {}
  virtual void EndFlush() {}
};

// What a graph opens: the source name (through the allow-list of KEL_MediaComponents.h, or
// a capture device), the components by name (empty: FFmpeg's choice) and the streams, by
// their index among the source's streams of that kind (-1: not wanted).
struct TKEL_GraphSource {
  std::string Name;
  bool CaptureDevice = false;  // Name and DeviceIndex name a V4L2 device
  int32_t DeviceIndex = -1;
  // A capture device's chosen format and input.
  TKEL_CaptureChoice Capture;
  std::string Demuxer;       // "demuxer:avi"
  std::string VideoDecoder;  // "decoder:mpeg4"
  std::string AudioDecoder;
  int32_t VideoStream = -1;
  int32_t AudioStream = -1;
  // One FFmpeg video filter between the decoder and the sink, "filter:" + its name and
  // options ("filter:hflip", "filter:scale=160:120"); empty for none. Names come from
  // projects: a chain, a filter that is not one picture in and one out, and a filter with
  // an option that names a file, a model or a library are refused.
  std::string VideoFilter;
  // True while the open runs gives it up (a player given back or stopped).
  std::function<bool()> Abort;
  // A network stream's pictures, each before it goes to the sink: true marks it invalid.
  // After every state change (run, pause, stop) the first three are; the stream has not
  // settled yet.
  std::function<void(bool invalid)> FrameInvalid;
};

// Whether a "filter:" description may run as the video filter stage.
bool IsAllowedVideoFilter(const std::string& description);

// What players and readers ask of a source's graph; TKEL_MediaGraph is the one on FFmpeg.
class IKEL_MediaGraph {
 public:
  virtual ~IKEL_MediaGraph() = default;
  virtual void SetSink(IKEL_MediaSink* sink) = 0;
  virtual IKEL_MediaSink* GetSink() = 0;
  virtual HRESULT Open(const TKEL_GraphSource& source) = 0;
  // Stops and releases the source and decoders; the sink stays.
  virtual void Close() = 0;
  virtual bool IsOpen() = 0;
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  // S_OK when the graph reached the asked state within the time, else VFW_S_STATE_INTERMEDIATE.
  virtual HRESULT GetState(uint32_t timeoutMs, TKEL_GraphState& state) = 0;
  // Absolute positions in 100 ns; a negative stop leaves the stop as it is.
  virtual HRESULT SetPositions(int64_t current, int64_t stop) = 0;
  virtual HRESULT GetPositions(int64_t& current, int64_t& stop) = 0;
  virtual int64_t GetDuration() = 0;
  // A stream's read-ahead for the player's status; empty for other sources.
  virtual std::string GetBufferStatusText() { return {}; }
};

class TKEL_MediaGraph final : public IKEL_MediaGraph {
 public:
  TKEL_MediaGraph();
  ~TKEL_MediaGraph() override;  // stops the decode thread and joins it
  TKEL_MediaGraph(const TKEL_MediaGraph&) = delete;
  TKEL_MediaGraph& operator=(const TKEL_MediaGraph&) = delete;

  void SetSink(IKEL_MediaSink* sink) override;
  IKEL_MediaSink* GetSink() override;
  HRESULT Open(const TKEL_GraphSource& source) override;
  void Close() override;
  bool IsOpen() override;
  std::string UsedDemuxer();
  std::string UsedVideoDecoder();
  std::string UsedAudioDecoder();
  std::string UsedVideoFilter();

  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT GetState(uint32_t timeoutMs, TKEL_GraphState& state) override;
  HRESULT SetPositions(int64_t current, int64_t stop) override;
  HRESULT GetPositions(int64_t& current, int64_t& stop) override;
  int64_t GetStopPosition();
  int64_t GetDuration() override;
  std::string GetBufferStatusText() override;
  uint32_t GetCapabilities();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// A network source is read this far ahead before it plays, and again after running dry.
inline constexpr int64_t kNetworkBufferMs = 5000;
// Pictures of a stream marked invalid after each state change.
inline constexpr int32_t kNetworkSettleFrames = 3;
// " Buffering: 40%  (3s remainig)" while it fills, " Buffer: 40%" once it plays.
std::string NetworkBufferText(bool buffering, int32_t percent, int64_t remainingMs);

// The floating-point environment saved at start-up and restored, with pending exceptions
// cleared, after each sequence of FFmpeg calls.
void SaveFloatingPointEnvironment();
void RestoreFloatingPointEnvironment();
