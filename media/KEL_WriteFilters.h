#pragma once
// The writing graph's FFmpeg filters: encoders (libavcodec by name), muxers (libavformat,
// each writing its own file) and the file writer (each sample at its start time as a byte
// offset). Streams are configured through IKEL_StreamConfig on the encoder's output pin.
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/KEL_WriteGraph.h"

struct AVCodecParameters;

// What an encoder's output pin tells a muxer of its stream.
struct TKEL_EncodedStreamInfo {
  AVCodecParameters* Parameters = nullptr;  // filled by the encoder
  int TimeBaseNum = 1, TimeBaseDen = 1;     // of the samples' media times
};

// A stream capability: audio rates in Hz with channels and bit rate, or video frame
// intervals in 100-ns units with the pixel format's type.
struct TKEL_StreamCaps {
  bool Video = false;
  int32_t MinSampleRate = 0, MaxSampleRate = 0, Channels = 0;
  int64_t MinFrameInterval = 0, MaxFrameInterval = 0;
  int32_t BitRate = 0;  // bits a second
};

class IKEL_StreamConfig {
 public:
  virtual ~IKEL_StreamConfig() = default;
  virtual HRESULT SetFormat(const TKEL_MediaType& type) = 0;
  virtual HRESULT GetFormat(TKEL_MediaType& type) = 0;
  virtual int32_t GetNumberOfCapabilities() = 0;
  virtual HRESULT GetStreamCaps(int32_t index, TKEL_MediaType& type, TKEL_StreamCaps& caps) = 0;
};
IKEL_StreamConfig* StreamConfigOf(TKEL_Pin* pin);

class IKEL_FileSinkFilter {
 public:
  virtual ~IKEL_FileSinkFilter() = default;
  virtual HRESULT SetFileName(const std::string& fileName, const TKEL_MediaType* type) = 0;
  virtual std::string GetCurFile() const = 0;
};
IKEL_FileSinkFilter* FileSinkOf(TKEL_BaseFilter* filter);

// Quality 0..1 (negative: the encoder's default) and the distance of key frames (negative:
// the default), as a video encoder's compression settings.
class IKEL_VideoCompression {
 public:
  virtual ~IKEL_VideoCompression() = default;
  virtual HRESULT put_Quality(double quality) = 0;
  virtual HRESULT put_KeyFrameRate(int32_t rate) = 0;
};
IKEL_VideoCompression* VideoCompressionOf(TKEL_BaseFilter* filter);

// The encoder of one stream, shared by the encoder filters and the ASF writer's pins.
class TKEL_EncoderCore {
 public:
  explicit TKEL_EncoderCore(std::string codecName);
  ~TKEL_EncoderCore();
  bool Exists() const;
  bool IsVideo() const;
  const std::string& CodecName() const { return codecName_; }
  // The encoder's own pixel format's type (size 0) or 16-bit PCM (rate 0).
  TKEL_MediaType NativeInputType() const;
  bool AcceptsInput(const TKEL_MediaType& type, bool nativeOnly) const;
  std::vector<std::pair<TKEL_MediaType, TKEL_StreamCaps>> Capabilities(const TKEL_MediaType& input) const;
  TKEL_MediaType OutputType(const TKEL_MediaType& input) const;
  // Settings, in force from the next Open.
  int32_t BitRate = 0;  // 0: the encoder's default
  int32_t SampleRate = 0, Channels = 0;
  int64_t FrameInterval = 0;
  double Quality = -1;
  int32_t KeyFrameRate = -1;

  HRESULT Open(const TKEL_MediaType& input);
  // Each encoded packet as (data, size, pts, duration, key) in the stream's time base.
  using TPacketSink = std::function<HRESULT(const uint8_t*, int, int64_t, int64_t, bool)>;
  HRESULT Encode(const TKEL_MediaSample& sample, const TPacketSink& sink);
  HRESULT Flush(const TPacketSink& sink);
  void Close();
  bool IsOpen() const { return ctx_ != nullptr; }
  void GetStreamInfo(TKEL_EncodedStreamInfo& info) const;

 private:
  HRESULT Drain(const TPacketSink& sink);
  HRESULT SendAudio(const TPacketSink& sink, bool last);
  std::string codecName_;
  struct TState;
  std::unique_ptr<TState> s_;
  void* ctx_ = nullptr;
};

// An encoder as a filter: input "In", output "Out" (stream configuration on it).
std::shared_ptr<TKEL_BaseFilter> CreateEncoderFilter(const std::string& codecName, const std::string& name);
// A muxer as a filter: its inputs grow by one with each connection; it writes its own file.
std::shared_ptr<TKEL_BaseFilter> CreateMuxerFilter(const std::string& formatName, const std::string& name);
// The ASF writer: the asf muxer with an audio and a video input that encode themselves with
// the encoders its profile names.
class TKEL_AsfWriterProfile {
 public:
  struct TStream {
    bool Video = false;
    std::string CodecName;   // wmav2, wmav1, wmv2, wmv1
    int32_t BitRate = 0;
    int32_t SampleRate = 0, Channels = 0;  // audio
    int32_t Width = 0, Height = 0;         // video; 0 takes the input's
    int64_t FrameInterval = 0;
    double Quality = -1;
    int64_t MaxKeyFrameSpacing = 0;  // 100-ns units
    std::string Name, ConnectionName;
    int32_t StreamNumber = 0;
    int32_t BufferWindow = 0;
  };
  std::string Name, Description;
  std::vector<TStream> Streams;
};
std::shared_ptr<TKEL_BaseFilter> CreateAsfWriterFilter();
HRESULT ConfigureFilterUsingProfile(TKEL_BaseFilter* asfWriter, const TKEL_AsfWriterProfile& profile);
// The file writer: writes each MEDIATYPE_Stream sample at its start time as a byte offset.
std::shared_ptr<TKEL_BaseFilter> CreateFileWriterFilter();
extern const TGUID CLSID_FileWriter;
extern const TGUID CLSID_AsfWriter;
// The class identifiers of libavcodec encoders and libavformat muxers, named after them.
TGUID EncoderCLSID(const std::string& codecName);
TGUID MuxerCLSID(const std::string& formatName);
