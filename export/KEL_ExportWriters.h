#pragma once
// The writers of the export's seven techniques: each opens its file and builds the chain
// that encodes and writes it, fed by the export source (video frames and audio blocks) and,
// for WAV and MP3, closed by the wave destination. The build's steps and their results go
// to the status log. "AVI (1.0)" writes through the avi muxer directly.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/filters/KEL_DS_WaveDestFilter.h"
#include "export/filters/KEL_DSlumaGRIDStreamingSource.h"
#include "foundation/KEL_Exceptions.h"
#include "media/KEL_FilterCategories.h"

enum class TKEL_ExportTechnique : int32_t { AVI10 = 0, AVI20 = 1, WMV = 2, WMA = 3, MPG = 4, MP3 = 5, WAV = 6 };

// The compression options of "AVI (1.0)": the video FOURCC (0 uncompressed), key frames
// every n frames, quality 0..10000, data rate in bytes a second (0: the encoder's own).
struct TKEL_AVICompressOptions {
  uint32_t fccHandler = 0;
  int32_t KeyFrameEvery = 0;
  int32_t Quality = -1;
  int32_t BytesPerSecond = 0;
};

// What the writers read of the export dialog.
// The mixer's blocks: 16-bit stereo PCM at its rate.
inline TKEL_WaveFormatEx MixerWaveFormat(uint32_t rate) { return {1, 2, rate, rate * 4, 4, 16, 0}; }

struct TKEL_ExportSettings {
  TKEL_ExportTechnique Technique = TKEL_ExportTechnique::WAV;
  std::string FileName;
  bool IncludeVideo = true, VideoAllowed = true, IncludeAudio = true;
  // List objects of the chosen filters (-1: none selected or the list disabled).
  int32_t VideoEncoderObject = -1, AudioEncoderObject = -1, MuxerObject = -1, FileSinkObject = -1;
  std::string VideoEncoderName, AudioEncoderName;
  // The stream configuration lists: their entry count and the selected entry's object.
  int32_t AudioStreamConfigCount = 0, AudioStreamConfigObject = -1;
  int32_t VideoStreamConfigCount = 0, VideoStreamConfigObject = -1;
  // Windows Media formats (codec index low 16 bits, format index high 16 bits; -1 none).
  int32_t WMAudioFormatObject = -1, WMVideoFormatObject = -1, DefaultWMAudioFormat = 0;
  std::string BitRateText = "1000", QualityText, KeyFrameText, BlockLengthText = "500";
  uint32_t SourceFormat = 20;
  int32_t Width = 320, Height = 240;
  double FramesPerSecond = 25.0;
  TKEL_WaveFormatEx MixerFormat = MixerWaveFormat(44100);
  int64_t AreaLength = 0;
  // "AVI (1.0)": the compression options and the audio format chosen (PCM, or the format of
  // an encoder with that wave tag at that rate and data rate).
  TKEL_AVICompressOptions CompressOptions;
  TKEL_WaveFormatEx AVIAudioFormat{1, 2, 44100, 176400, 4, 16, 0};
};

// 0 "OK", 1 "OK^", else the result's text.
std::string ExportResultText(HRESULT result);

// The Windows Media formats this machine offers: per codec (wmav2, wmav1; wmv2, wmv1) its
// formats at the mixer's channels, rates and bit rates.
struct TKEL_ASFCodecFormat {
  std::string CodecName;
  TKEL_MediaType MediaType;
  int32_t BitRate = 0;
};
std::vector<std::vector<TKEL_ASFCodecFormat>> ListASFCodecFormats(bool video, const TKEL_WaveFormatEx& mixerFormat);
HRESULT GetASFCodecFormat(bool video, int32_t object, const TKEL_WaveFormatEx& mixerFormat, TKEL_ASFCodecFormat& format);
HRESULT FindASFCodecFormatBySubtype(bool video, const TGUID& subtype, const TKEL_WaveFormatEx& mixerFormat,
                                    TKEL_ASFCodecFormat& format);
extern const TGUID WMMEDIASUBTYPE_WMAudioV9;
extern const TGUID WMMEDIASUBTYPE_WMV3;

class EAVIError : public EKELException {
 public:
  using EKELException::EKELException;
};

// The graph writers (every technique but "AVI (1.0)"); the graph, its filters and the
// source stay between runs of one dialog.
class TKEL_ExportGraphWriter {
 public:
  TKEL_ExportGraphWriter();
  ~TKEL_ExportGraphWriter();
  // Builds the chain; the log lines are appended to log. False: the build failed.
  bool Build(const TKEL_ExportSettings& settings, std::string& log);
  HRESULT Run();
  HRESULT Stop();  // the end of every stream; a header that cannot be written fails it
  // Forgets the graph (a changed technique, filter, file or configuration).
  void ResetFilterGraph();
  TKEL_lumaGRIDStreamingSourceFilter* Source() const { return source_.get(); }
  TKEL_WriteGraph& Graph() { return graph_; }
  HRESULT BuildResult() const { return result_; }

  // The encoder of the settings' list object (made when missing or another one) with the
  // source's audio (video) pin, set up as the settings give it, connected to it: what its
  // stream configurations are read from. 1: no encoder.
  HRESULT AddEncoderWithSource(const TKEL_ExportSettings& settings, bool audio);
  TKEL_BaseFilter* Encoder(bool audio) const { return (audio ? audioEncoder_ : videoEncoder_).get(); }
  // The settings' selected stream configuration, read from the encoder connected to the
  // source and kept until freed; a reset frees both.
  HRESULT LoadStreamConfig(const TKEL_ExportSettings& settings, bool audio);
  void FreeStreamConfig(bool audio);
  // The block alignment of the loaded audio configuration's wave format; 0 without one.
  int32_t AudioConfigBlockAlign() const;

 private:
  struct TStreamConfig {
    int32_t Object = -1;  // -1: none loaded
    TKEL_MediaType Type;
  };
  HRESULT AddFilterToGraph(const std::shared_ptr<TKEL_BaseFilter>& filter, const std::string& name, std::string& log);
  void UseEncoder(bool audio, int32_t object);
  void SetUpSource(const TKEL_ExportSettings& settings, bool video, bool audio);
  HRESULT ReadStreamConfig(bool audio, int32_t object);
  void ConnectMuxerToFileSink(std::string& log);
  void ApplyAudioStreamConfig(std::string& log);
  void ApplyVideoStreamConfig(std::string& log);
  void BuildProfile(std::string& log);
  void Append(std::string& log, const std::string& text, HRESULT hr) { log += text + ExportResultText(hr); }

  const TKEL_ExportSettings* s_ = nullptr;
  TKEL_WriteGraph graph_;
  std::shared_ptr<TKEL_lumaGRIDStreamingSourceFilter> source_;
  std::shared_ptr<TKEL_BaseFilter> muxer_, fileSink_, videoEncoder_, audioEncoder_;
  int32_t videoEncoderObject_ = -1, audioEncoderObject_ = -1;  // what they were made from
  TStreamConfig audioConfig_, videoConfig_;
  IKEL_FileSinkFilter* fileSinkInterface_ = nullptr;
  bool muxerConnected_ = false;
  bool audioConfigApplied_ = false;
  HRESULT result_ = S_OK;
};

// "AVI (1.0)": the file, a video stream ("vids", scale 100, rate round(100 × fps); RGB
// bitmaps bottom-up, YUY2 top-down under its own FOURCC) and an audio stream ("auds", scale
// the block alignment, rate the bytes a second). Every failure raises EAVIError with the
// step's text.
class TKEL_AVI10Writer {
 public:
  TKEL_AVI10Writer();
  ~TKEL_AVI10Writer();
  void Open(const std::string& fileName);
  // The frames in the capture's source format (D3DFORMAT: 20, 21, 22, 35 or YUY2).
  void CreateVideoStream(int32_t width, int32_t height, uint32_t sourceFormat, double framesPerSecond,
                         const TKEL_AVICompressOptions& options);
  static bool RowsBottomUp(uint32_t sourceFormat);
  void CreateAudioStream(const TKEL_WaveFormatEx& source, const TKEL_WaveFormatEx& chosen);
  // One frame (rows at the bitmap's stride, in RowsBottomUp's order) as a key frame; the
  // bytes written.
  int32_t WriteFrame(const uint8_t* bits, int32_t size);
  // One block of the source format; the bytes written.
  int32_t WriteAudio(const uint8_t* data, int32_t size);
  void Close();

 private:
  struct TState;
  std::unique_ptr<TState> s_;
};
