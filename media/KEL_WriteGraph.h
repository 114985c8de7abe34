#pragma once
// The writing graph: filters with input and output pins, connected by media type, that push
// timed samples from sources through converters and encoders into files. The decoding graph
// (KEL_MediaGraph) reads; this one writes. Each push source pin runs its own streaming thread
// while the graph is paused or running; downstream filters work on the thread that delivers
// to them. There is no clock: samples flow as fast as they arrive.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/KEL_MediaDecodeGraph.h"  // S_FALSE, E_NOTIMPL, VFW_E_WRONG_STATE
#include "media/KEL_MediaTypeTexts.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"

// Named results of the writing graph (their texts in GetWriteResultText).
inline constexpr HRESULT E_NOINTERFACE = int32_t(0x80004002);
inline constexpr HRESULT E_POINTER = int32_t(0x80004003);
inline constexpr HRESULT E_OUTOFMEMORY = int32_t(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = int32_t(0x80070057);
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
inline constexpr HRESULT VFW_S_PARTIAL_RENDER = 0x00040242;
inline constexpr HRESULT VFW_E_NOT_CONNECTED = int32_t(0x80040209);
inline constexpr HRESULT VFW_E_NO_ALLOCATOR = int32_t(0x8004020A);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = int32_t(0x80040204);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = int32_t(0x80040207);
inline constexpr HRESULT VFW_E_NOT_STOPPED = int32_t(0x80040224);
inline constexpr HRESULT VFW_E_TIMEOUT = int32_t(0x8004022E);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = int32_t(0x80040217);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = int32_t(0x8004022A);
inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = int32_t(0x80040249);
inline constexpr HRESULT VFW_E_FILE_TOO_SHORT = int32_t(0x80040251);
// An FFmpeg error travels as this facility with the error's absolute value in the low bits.
inline constexpr HRESULT kFFmpegResultBase = int32_t(0xA0EF0000);
HRESULT FFmpegResult(int averror);  // 0 and positive values give S_OK
// The named code's text, FFmpeg's through av_strerror, else "Unknown error 0x........".
std::string GetWriteResultText(HRESULT result);

extern const TGUID MEDIATYPE_Stream;
extern const TGUID MEDIASUBTYPE_WAVE;
extern const TGUID MEDIASUBTYPE_PCM;
extern const TGUID MEDIASUBTYPE_RGB24;
extern const TGUID MEDIASUBTYPE_RGB32;
extern const TGUID MEDIASUBTYPE_ARGB32;
extern const TGUID MEDIASUBTYPE_A2R10G10B10;
extern const TGUID MEDIASUBTYPE_YUY2;
extern const TGUID MEDIASUBTYPE_I420;
extern const TGUID MEDIASUBTYPE_MPEGLAYER3;

// The FFmpeg pixel format of an uncompressed video subtype (AV_PIX_FMT_NONE: none) and
// whether its bitmap rows run bottom-up; and the subtype of a pixel format.
int SubtypeToPixelFormat(const TGUID& subtype, bool* bottomUp = nullptr);
TGUID PixelFormatToSubtype(int pixelFormat);
// A bitmap row's bytes, padded to 4 as bitmaps are.
int32_t BitmapStride(int32_t width, int32_t bitCount);
// Video and audio types as the pins offer them.
TKEL_MediaType MakeVideoMediaType(const TGUID& subtype, int32_t width, int32_t height,
                                  int64_t avgTimePerFrame, uint32_t compression, uint16_t bitCount);
TKEL_MediaType MakeWaveMediaType(const TGUID& subtype, const TKEL_WaveFormatEx& format,
                                 const std::vector<uint8_t>& extra = {});
const TKEL_VideoInfoHeader* VideoInfoOf(const TKEL_MediaType& type);  // null when too short
const TKEL_WaveFormatEx* WaveFormatOf(const TKEL_MediaType& type);

// One sample: a buffer with times (100-ns units; for byte streams, byte offsets).
class TKEL_MediaSample {
 public:
  explicit TKEL_MediaSample(int32_t size) : buffer_(size) {}
  uint8_t* GetPointer() { return buffer_.data(); }
  int32_t GetSize() const { return int32_t(buffer_.size()); }
  int32_t GetActualDataLength() const { return actual_; }
  HRESULT SetActualDataLength(int32_t length);
  bool GetTime(int64_t& start, int64_t& stop) const;  // false when no time was set
  void SetTime(int64_t start, int64_t stop) { start_ = start; stop_ = stop; hasTime_ = true; }
  void ClearTime() { hasTime_ = false; }
  bool GetMediaTime(int64_t& start, int64_t& stop) const;
  void SetMediaTime(int64_t start, int64_t stop) { mStart_ = start; mStop_ = stop; hasMediaTime_ = true; }
  bool IsSyncPoint = false;
  bool IsDiscontinuity = false;
  bool IsPreroll = false;
  std::shared_ptr<TKEL_MediaType> MediaType;  // set when the type changes

 private:
  std::vector<uint8_t> buffer_;
  int32_t actual_ = 0;
  bool hasTime_ = false, hasMediaTime_ = false;
  int64_t start_ = 0, stop_ = 0, mStart_ = 0, mStop_ = 0;
};
using TKEL_SampleRef = std::shared_ptr<TKEL_MediaSample>;

struct TKEL_AllocatorProperties {
  int32_t cBuffers = 0;
  int32_t cbBuffer = 0;
  int32_t cbAlign = 0;
  int32_t cbPrefix = 0;
};

// Samples of one connection at the negotiated count and size; GetBuffer waits for a free
// one, and a sample goes back when its last reference is dropped.
class TKEL_MemAllocator : public std::enable_shared_from_this<TKEL_MemAllocator> {
 public:
  HRESULT SetProperties(const TKEL_AllocatorProperties& request, TKEL_AllocatorProperties& actual);
  TKEL_AllocatorProperties GetProperties();
  HRESULT Commit();
  void Decommit();  // wakes GetBuffer, which then fails
  HRESULT GetBuffer(TKEL_SampleRef& sample);

 private:
  void Return(TKEL_MediaSample* sample);
  std::mutex lock_;
  std::condition_variable freed_;
  TKEL_AllocatorProperties props_;
  std::vector<std::unique_ptr<TKEL_MediaSample>> free_;
  int32_t made_ = 0;
  bool committed_ = false;
};

enum class TKEL_PinDirection { Input, Output };
enum class TKEL_FilterState { Stopped, Paused, Running };

class TKEL_BaseFilter;
class TKEL_WriteGraph;

// A stream that can be written anywhere: what a file writer's input pin offers upstream.
class IKEL_SeekWriteStream {
 public:
  virtual ~IKEL_SeekWriteStream() = default;
  virtual HRESULT Seek(int64_t position) = 0;
  virtual HRESULT Write(const void* data, int32_t size) = 0;
};

class TKEL_Pin {
 public:
  TKEL_Pin(TKEL_BaseFilter* filter, std::string name, TKEL_PinDirection direction)
      : Filter(filter), Name(std::move(name)), Direction(direction) {}
  virtual ~TKEL_Pin() = default;
  TKEL_BaseFilter* const Filter;
  const std::string Name;
  const TKEL_PinDirection Direction;

  TKEL_Pin* ConnectedTo() const { return peer_; }
  const TKEL_MediaType& ConnectionMediaType() const { return mt_; }
  // 0 accepts; anything else refuses.
  virtual HRESULT CheckMediaType(const TKEL_MediaType& type) = 0;
  // The types this pin proposes, by position (VFW_S_NO_MORE_ITEMS past the last).
  virtual HRESULT GetMediaType(int32_t position, TKEL_MediaType& type) { (void)position; (void)type; return VFW_S_NO_MORE_ITEMS; }
  virtual HRESULT SetMediaType(const TKEL_MediaType& type) { mt_ = type; return S_OK; }
  virtual HRESULT CompleteConnect(TKEL_Pin* receivePin) { (void)receivePin; return S_OK; }
  virtual void BreakConnect() {}
  // Input pins: the samples, their end, and what sizes they need of the allocator.
  virtual HRESULT Receive(TKEL_MediaSample& sample) { (void)sample; return E_NOTIMPL; }
  virtual HRESULT EndOfStream() { return S_OK; }
  virtual void GetAllocatorRequirements(TKEL_AllocatorProperties& props) { (void)props; }
  virtual IKEL_SeekWriteStream* GetSeekWriteStream() { return nullptr; }
  // Output pins of encoders: the stream's codec parameters for a muxer (AVCodecParameters*);
  // false for raw data.
  virtual bool GetCodecParameters(void* parameters) { (void)parameters; return false; }
  // Output pins: the size of each sample of the connection, decided at connection.
  virtual HRESULT DecideBufferSize(TKEL_MemAllocator& allocator, TKEL_AllocatorProperties& request) {
    (void)allocator; (void)request; return E_NOTIMPL; }

  std::shared_ptr<TKEL_MemAllocator> Allocator() const { return allocator_; }
  // Output pins: an empty sample of the connection's allocator, and a filled one downstream.
  HRESULT GetDeliveryBuffer(TKEL_SampleRef& sample);
  HRESULT DeliverDownstream(TKEL_MediaSample& sample);
  HRESULT DeliverEndOfStream();
  // Samples starting at or after this time are dropped (ControlStream's stop); -1 none.
  void SetStreamStop(int64_t stop) { streamStop_ = stop; }
  int64_t StreamStop() const { return streamStop_; }

 private:
  friend class TKEL_WriteGraph;
  TKEL_Pin* peer_ = nullptr;
  TKEL_MediaType mt_;
  std::shared_ptr<TKEL_MemAllocator> allocator_;
  int64_t streamStop_ = -1;
};

class TKEL_BaseFilter {
 public:
  TKEL_BaseFilter(std::string name, const TGUID& clsid) : Name(std::move(name)), CLSID(clsid) {}
  virtual ~TKEL_BaseFilter() = default;
  std::string Name;
  const TGUID CLSID;
  int32_t GetPinCount() const { return int32_t(pins_.size()); }
  TKEL_Pin* GetPin(int32_t index) const;
  TKEL_Pin* FindPin(TKEL_PinDirection direction, int32_t index = 0) const;  // index-th of that direction
  TKEL_FilterState GetState() const { return state_; }
  TKEL_WriteGraph* Graph() const { return graph_; }

  virtual HRESULT Stop();
  virtual HRESULT Pause();
  virtual HRESULT Run(int64_t start);
  virtual HRESULT JoinFilterGraph(TKEL_WriteGraph* graph, const std::string& name);
  // A new input pin after each connection, for muxers; none by default.
  virtual void PinConnected(TKEL_Pin* pin) { (void)pin; }

 protected:
  void AddPin(std::unique_ptr<TKEL_Pin> pin) { pins_.push_back(std::move(pin)); }
  std::vector<std::unique_ptr<TKEL_Pin>> pins_;
  std::atomic<TKEL_FilterState> state_{TKEL_FilterState::Stopped};  // read by streaming threads
  TKEL_WriteGraph* graph_ = nullptr;
};

// A push source's output pin: between Active and Inactive a streaming thread takes empty
// samples, has FillBuffer fill them, and delivers them; S_FALSE (or a failure) ends the
// stream with end-of-stream downstream.
class TKEL_SourceStream : public TKEL_Pin {
 public:
  TKEL_SourceStream(TKEL_BaseFilter* filter, std::string name) : TKEL_Pin(filter, std::move(name), TKEL_PinDirection::Output) {}
  ~TKEL_SourceStream() override;
  HRESULT CheckMediaType(const TKEL_MediaType& type) override;
  virtual HRESULT FillBuffer(TKEL_MediaSample& sample) = 0;
  virtual HRESULT Deliver(TKEL_MediaSample& sample) { return DeliverDownstream(sample); }
  virtual HRESULT Active();
  virtual HRESULT Inactive();
  bool ThreadExists() const { return thread_.joinable(); }

 private:
  void ThreadProc();
  std::thread thread_;
};

class TKEL_BaseSource : public TKEL_BaseFilter {
 public:
  using TKEL_BaseFilter::TKEL_BaseFilter;
  HRESULT Stop() override;   // pins inactive, their threads ended
  HRESULT Pause() override;  // from stopped: pins active, their threads started
};

// A transform filter: one input, one output, each input sample becomes one output sample.
class TKEL_TransformFilter : public TKEL_BaseFilter {
 public:
  TKEL_TransformFilter(std::string name, const TGUID& clsid, std::string inName = "In", std::string outName = "Out");
  virtual HRESULT Transform(TKEL_MediaSample& in, TKEL_MediaSample& out) = 0;
  virtual HRESULT CheckInputType(const TKEL_MediaType& type) = 0;
  virtual HRESULT CheckTransform(const TKEL_MediaType& in, const TKEL_MediaType& out) = 0;
  virtual HRESULT DecideBufferSize(TKEL_MemAllocator& allocator, TKEL_AllocatorProperties& request) = 0;
  virtual HRESULT GetMediaType(int32_t position, TKEL_MediaType& type) = 0;
  virtual HRESULT CheckOutputType(const TKEL_MediaType& type);  // CheckTransform with the input's type
  virtual HRESULT StartStreaming() { return S_OK; }
  virtual HRESULT StopStreaming() { return S_OK; }
  virtual HRESULT Receive(TKEL_MediaSample& sample);
  HRESULT Stop() override;
  HRESULT Pause() override;
  TKEL_Pin* InputPin() const { return pins_[0].get(); }
  TKEL_Pin* OutputPin() const { return pins_[1].get(); }
  HRESULT LastStreamingResult() const { return streamingResult_; }

 protected:
  std::mutex receiveLock_;
  HRESULT streamingResult_ = S_OK;
  bool streaming_ = false;
};

// The graph: its filters, connections, states and the stream stop. Filters are owned by
// the graph while they are in it (a caller may keep a shared reference).
class TKEL_WriteGraph {
 public:
  ~TKEL_WriteGraph();
  HRESULT AddFilter(std::shared_ptr<TKEL_BaseFilter> filter, const std::string& name);
  HRESULT RemoveFilter(TKEL_BaseFilter* filter);  // disconnects it first
  TKEL_BaseFilter* FindFilterByName(const std::string& name) const;
  bool Contains(const TKEL_BaseFilter* filter) const;
  const std::vector<std::shared_ptr<TKEL_BaseFilter>>& Filters() const { return filters_; }
  void Clear();  // stops and removes every filter

  // The type given, or the first of the output's and then the input's proposals that both
  // accept; then the allocator at the sizes the output decides.
  HRESULT ConnectDirect(TKEL_Pin* out, TKEL_Pin* in, const TKEL_MediaType* type = nullptr);
  // Direct, else through a converter (swscale for video, swresample for audio) to a type
  // the input proposes.
  HRESULT Connect(TKEL_Pin* out, TKEL_Pin* in);
  HRESULT Disconnect(TKEL_Pin* pin);  // both ends

  // Stop runs sources first, then downstream, so that each filter sees its input's end
  // before it stops.
  HRESULT Pause();
  HRESULT Run();
  HRESULT Stop();
  TKEL_FilterState GetState() const { return state_; }
  // Every push source pin drops samples from this time on.
  HRESULT ControlStream(int64_t stop);

 private:
  std::vector<TKEL_BaseFilter*> StreamOrder() const;
  std::vector<std::shared_ptr<TKEL_BaseFilter>> filters_;
  TKEL_FilterState state_ = TKEL_FilterState::Stopped;
  int converters_ = 0;
};

// The converter that intelligent connection inserts: a transform of video (swscale) or audio
// (swresample) from the upstream type to one the downstream pin proposes.
std::shared_ptr<TKEL_BaseFilter> CreateConverterFilter(const TKEL_MediaType& from, const TKEL_MediaType& to);
