#pragma once
// The export's push source: a video pin and an audio pin whose streaming threads each offer
// an empty sample that the export run, on its own thread, fills through Deliver with a
// rendered frame or a mixed block. The two sides meet in two events and a mutex per pin.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "media/KEL_WriteFilters.h"
#include "media/KEL_WriteGraph.h"

extern const TGUID CLSID_KEL_lumaGRIDStreamingSource;

// An auto-reset event: one waiter passes per Set.
class TKEL_AutoResetEvent {
 public:
  void Set();
  void Reset();
  bool Wait(uint32_t timeoutMs);  // false on time-out

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  bool set_ = false;
};

class TKEL_lumaGRIDStreamingSourceFilter;

class TKEL_lumaGRIDStreamingSourceOutputPin : public TKEL_SourceStream, public IKEL_StreamConfig {
 public:
  TKEL_lumaGRIDStreamingSourceOutputPin(TKEL_lumaGRIDStreamingSourceFilter* filter, int32_t number);
  const int32_t Number;
  const bool IsVideo;
  HRESULT LastError() const;

  HRESULT CheckMediaType(const TKEL_MediaType& type) override;
  HRESULT SetMediaType(const TKEL_MediaType& type) override;
  HRESULT GetMediaType(int32_t position, TKEL_MediaType& type) override;
  HRESULT CompleteConnect(TKEL_Pin* receivePin) override;
  HRESULT DecideBufferSize(TKEL_MemAllocator& allocator, TKEL_AllocatorProperties& request) override;
  HRESULT FillBuffer(TKEL_MediaSample& sample) override;
  HRESULT Deliver(TKEL_MediaSample& sample) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  // IAMStreamConfig: the format cannot be changed from outside.
  HRESULT SetFormat(const TKEL_MediaType& type) override;
  HRESULT GetFormat(TKEL_MediaType& type) override;
  int32_t GetNumberOfCapabilities() override { return 1; }
  HRESULT GetStreamCaps(int32_t index, TKEL_MediaType& type, TKEL_StreamCaps& caps) override;

  // Video: the frame time in 100-ns units and the bit rate. Audio: the sample rate and the
  // bytes a second (set from bits ÷ 8, read × 8).
  void SetAvgTimePerFrame(int64_t value);
  int64_t GetAvgTimePerFrame() const;
  void SetBitRate(uint32_t value);
  uint32_t GetBitRate() const;
  // The run's stamps for the next Deliver, relative to the area's start.
  void SetNextSampleTimes(int64_t start, int64_t stop);

 private:
  friend class TKEL_lumaGRIDStreamingSourceFilter;
  void DropSample(bool filled);  // under the mutex: no sample, events as told
  void RebuildType();
  TKEL_lumaGRIDStreamingSourceFilter* f_;
  mutable std::mutex mutex_;
  TKEL_AutoResetEvent sampleWanted_, sampleFilled_;
  TKEL_MediaSample* currentSample_ = nullptr;
  bool filledPending_ = false;  // filled by the run, not yet sent on
  std::condition_variable sent_;
  bool active_ = false;
  // Read by the run without the mutex, which a slow downstream may hold for long.
  std::atomic<HRESULT> lastError_{S_OK};
  TKEL_MediaType mt_;
  TKEL_VideoInfoHeader video_{};
  TKEL_WaveFormatEx audio_{};
  int64_t lastStart_ = -1, nextStart_ = 0, nextStop_ = 0;
  int64_t filledStart_ = 0, filledStop_ = 0;  // the stamps announced for the sample filled
};

class TKEL_lumaGRIDStreamingSourceFilter : public TKEL_BaseSource {
 public:
  TKEL_lumaGRIDStreamingSourceFilter();
  // Waits of the hand-shake (tests shorten them): a sample offered waits this long to be
  // filled, a Deliver this long to be asked for one.
  static uint32_t SampleFillWaitMs;
  static uint32_t SampleWantedWaitMs;

  std::string FileName = "MOX-sourcefilter";
  HRESULT Load(const std::string& name) { FileName = name; return S_OK; }
  std::string GetCurFile() const { return FileName; }

  void SetPixelFormat(uint32_t format);
  uint32_t GetPixelFormat() const { return pixelFormat_; }
  void SetVideoRect(const TRect& rect);
  void SetAudioFormat(const TKEL_WaveFormatEx& format);
  HRESULT TakeLastError();
  // Copies one frame (video: bottom-up rows at their padded stride) or block into the sample
  // the pin's streaming thread offers.
  HRESULT Deliver(const uint8_t* buffer, int32_t size, bool video, int32_t pitch);

  TKEL_lumaGRIDStreamingSourceOutputPin* VideoPin() const;
  TKEL_lumaGRIDStreamingSourceOutputPin* AudioPin() const;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(int64_t start) override;
  HRESULT JoinFilterGraph(TKEL_WriteGraph* graph, const std::string& name) override;

 private:
  friend class TKEL_lumaGRIDStreamingSourceOutputPin;
  uint32_t pixelFormat_ = 20;
  HRESULT lastStateResult_ = S_OK;
  TRect rect_{0, 0, 0, 0};
  TKEL_WaveFormatEx wave_{};
};

// The unit: the filter's factory among the own filters (first program instance only).
void InitUnit_KEL_DSlumaGRIDStreamingSource();
void FinalizeUnit_KEL_DSlumaGRIDStreamingSource();
