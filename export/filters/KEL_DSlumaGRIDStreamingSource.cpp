/*
 * Feeds video frames and audio blocks from a caller into a write graph, through two pins that work
 * alike. A pin's FillBuffer posts an empty sample and sets sampleWanted_; the filter's Deliver
 * waits for that, copies the data in and sets sampleFilled_; FillBuffer then stamps the sample and
 * the pin's Deliver sends it downstream. Each pin's mutex_ guards the posted sample and its stamps
 * between the two sides. The caller sets the pixel format before the rectangle, and announces a
 * sample's times with SetNextSampleTimes before delivering it.
 */
#include "export/filters/KEL_DSlumaGRIDStreamingSource.h"

#include <chrono>
#include <cstring>

#include "foundation/Global_StartupManager.h"
#include "media/KEL_FilterCategories.h"
#include "renderer/KEL_Renderer_Types.h"

const TGUID CLSID_KEL_lumaGRIDStreamingSource = GUIDFromText("{1FB58D3E-30D1-4EE2-8077-466A7CBC9D2E}");
// Ten minutes: how long FillBuffer waits for data, and how long Stop waits for a filled sample to
// leave.
uint32_t TKEL_lumaGRIDStreamingSourceFilter::SampleFillWaitMs = 600000;
// Ten seconds: how long the filter's Deliver waits for a pin to ask for a sample before it gives
// up with VFW_E_TIMEOUT.
uint32_t TKEL_lumaGRIDStreamingSourceFilter::SampleWantedWaitMs = 10000;

namespace {

constexpr uint32_t kFourCC_YUY2 = 0x32595559;

struct TPixelRow {
  uint32_t Format;
  const TGUID* Subtype;
  uint16_t Bits;
  uint32_t Compression;
};
const TPixelRow kPixelRows[] = {
    {D3DFMT_R8G8B8, &MEDIASUBTYPE_RGB24, 24, 0},
    {D3DFMT_A8R8G8B8, &MEDIASUBTYPE_ARGB32, 32, 0},
    {D3DFMT_X8R8G8B8, &MEDIASUBTYPE_RGB32, 32, 0},
    {D3DFMT_A2R10G10B10, &MEDIASUBTYPE_A2R10G10B10, 32, 0},
    {D3DFMT_YUY2, &MEDIASUBTYPE_YUY2, 16, kFourCC_YUY2},
};
// A format missing from the table is treated as the first row, 24-bit RGB, so callers always get a
// usable row.
const TPixelRow& PixelRow(uint32_t format) {
  for (const auto& r : kPixelRows)
    if (r.Format == format) return r;
  return kPixelRows[0];
}
// RGB bitmaps of positive height store their last row first, while YUY2 runs from the top; Deliver
// turns the rows round accordingly.
bool BottomUp(uint32_t format) { return format != D3DFMT_YUY2; }

}  // namespace

// The flag stays set when nobody is waiting, so a Set that comes before the Wait is not lost. Two
// Sets before one Wait count as one.
void TKEL_AutoResetEvent::Set() {
  std::lock_guard<std::mutex> guard(lock_);
  set_ = true;
  cv_.notify_one();
}

void TKEL_AutoResetEvent::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  set_ = false;
}

// The predicate covers both a flag set earlier and a spurious wake-up. A successful wait clears
// the flag under the same lock, so one Set lets one Wait through.
bool TKEL_AutoResetEvent::Wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> guard(lock_);
  if (!cv_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return set_; })) return false;
  set_ = false;
  return true;
}

// ---- Pin ----

TKEL_lumaGRIDStreamingSourceOutputPin::TKEL_lumaGRIDStreamingSourceOutputPin(TKEL_lumaGRIDStreamingSourceFilter* filter,
                                                                             int32_t number)
    : TKEL_SourceStream(filter, "Out" + std::to_string(number)), Number(number), IsVideo(number == 0), f_(filter) {
  video_.bmiHeader.biSize = 40;
  video_.bmiHeader.biPlanes = 1;
  RebuildType();
}

// mt_ is a copy of video_ or audio_ and is what connections are offered and checked against, so
// whatever changes those fields must call this afterwards.
void TKEL_lumaGRIDStreamingSourceOutputPin::RebuildType() {
  if (IsVideo) {
    mt_ = TKEL_MediaType{MEDIATYPE_Video, *PixelRow(f_->pixelFormat_).Subtype, FORMAT_VideoInfo, {}};
    mt_.Format.resize(sizeof video_);
    std::memcpy(mt_.Format.data(), &video_, sizeof video_);
  } else {
    mt_ = MakeWaveMediaType(MEDIASUBTYPE_WAVE, audio_);
  }
}

HRESULT TKEL_lumaGRIDStreamingSourceOutputPin::LastError() const { return lastError_; }

HRESULT TKEL_lumaGRIDStreamingSourceOutputPin::CheckMediaType(const TKEL_MediaType& type) {
  // The subtype is not compared: a converter may name the same layout differently.
  if (type.Majortype != mt_.Majortype || type.Formattype != mt_.Formattype || type.Format.size() < mt_.Format.size())
    return S_FALSE;
  if (IsVideo) {
    // The bitmap header must match byte for byte, so size, depth and compression are fixed by the
    // source; frame time and bit rate may differ.
    const auto* a = VideoInfoOf(type);
    return a && std::memcmp(&a->bmiHeader, &video_.bmiHeader, sizeof video_.bmiHeader) == 0 ? S_OK : S_FALSE;
  }
  const auto* w = WaveFormatOf(type);
  return w && w->nChannels == audio_.nChannels && w->nSamplesPerSec == audio_.nSamplesPerSec &&
                 w->nAvgBytesPerSec == audio_.nAvgBytesPerSec && w->nBlockAlign == audio_.nBlockAlign &&
                 w->wBitsPerSample == audio_.wBitsPerSample
             ? S_OK
             : S_FALSE;
}

HRESULT TKEL_lumaGRIDStreamingSourceOutputPin::SetMediaType(const TKEL_MediaType& type) { return TKEL_Pin::SetMediaType(type); }

HRESULT TKEL_lumaGRIDStreamingSourceOutputPin::GetMediaType(int32_t position, TKEL_MediaType& type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  type = mt_;
  return S_OK;
}

HRESULT TKEL_lumaGRIDStreamingSourceOutputPin::CompleteConnect(TKEL_Pin*) {
  std::lock_guard<std::mutex> guard(mutex_);
  // With -1 as the last start, a first sample at time 0 passes FillBuffer's check for rising
  // starts unchanged.
  lastStart_ = -1;
  nextStart_ = nextStop_ = 0;
  return S_OK;
}

HRESULT TKEL_lumaGRIDStreamingSourceOutputPin::DecideBufferSize(TKEL_MemAllocator& allocator, TKEL_AllocatorProperties& request) {
  request.cBuffers = std::max(request.cBuffers, 1);
  if (request.cbAlign == 0) request.cbAlign = 1;
  if (request.cbPrefix < 0) request.cbPrefix = 0;
  // A block may last up to 5 s (the longest block length), not only one second.
  int64_t size = IsVideo ? int64_t(video_.bmiHeader.biSizeImage) : int64_t(audio_.nAvgBytesPerSec) * 5;
  // Rounds to a multiple of 16 with more than 16 bytes to spare: a 320 x 240 frame of 24 bits has
  // 230400 bytes and gets 230432.
  request.cbBuffer = int32_t(std::max<int64_t>(((size + 32) / 16) * 16, 1));
  TKEL_AllocatorProperties actual;
  return allocator.SetProperties(request, actual);
}

// The caller must hold mutex_. With filled true, a FillBuffer in its wait wakes, finds no current
// sample and returns S_FALSE; with false, both events are cleared so that nothing stale reaches a
// later run.
void TKEL_lumaGRIDStreamingSourceOutputPin::DropSample(bool filled) {
  currentSample_ = nullptr;
  if (filled) sampleFilled_.Set(); else sampleFilled_.Reset();
  sampleWanted_.Reset();
}

// Posts the sample, then waits with mutex_ released, because the filter's Deliver needs that lock
// to copy the data in. S_FALSE means that no data came in time or that the sample was withdrawn.
HRESULT TKEL_lumaGRIDStreamingSourceOutputPin::FillBuffer(TKEL_MediaSample& sample) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (active_) {
      currentSample_ = &sample;
      sampleWanted_.Set();
    } else {
      currentSample_ = nullptr;
      sampleWanted_.Reset();
    }
  }
  HRESULT hr;
  if (!sampleFilled_.Wait(TKEL_lumaGRIDStreamingSourceFilter::SampleFillWaitMs)) {
    std::lock_guard<std::mutex> guard(mutex_);
    currentSample_ = nullptr;  // the sample goes back to the allocator: nobody may fill it
    sampleWanted_.Reset();
    hr = S_FALSE;
  } else {
    std::lock_guard<std::mutex> guard(mutex_);
    if (currentSample_) {
      int64_t start = filledStart_, stop = filledStop_;
      // Starts must rise from sample to sample and each stop must lie after its start. If the last
      // start was 400000 and 400000 to 800000 is announced again, the sample gets 410000 to
      // 800000.
      if (start <= lastStart_) start = lastStart_ + 10000;
      lastStart_ = start;
      if (stop <= start) stop = start + 10000;
      sample.SetTime(start, stop);
      sample.SetMediaTime(start, stop);
      sample.IsSyncPoint = true;
      sample.IsDiscontinuity = false;
      sample.IsPreroll = false;
      hr = S_OK;
    } else {
      hr = S_FALSE;
    }
  }
  if (Failed(hr)) {
    HRESULT none = S_OK;
    lastError_.compare_exchange_strong(none, hr);
  }
  return hr;
}

HRESULT TKEL_lumaGRIDStreamingSourceOutputPin::Deliver(TKEL_MediaSample& sample) {
  // The lock is held while the sample goes downstream, so neither Stop nor the filter's Deliver
  // can touch the pin's sample meanwhile.
  std::lock_guard<std::mutex> guard(mutex_);
  HRESULT hr = DeliverDownstream(sample);
  // Cleared on failure too; otherwise Stop would wait its full time for a sample that has already
  // been handed on.
  filledPending_ = false;
  sent_.notify_all();
  // A failure counts as an error only while running, not when it comes from stopping. The exchange
  // keeps the first error and ignores later ones.
  if (Failed(hr) && f_->GetState() == TKEL_FilterState::Running) {
    HRESULT none = S_OK;
    lastError_.compare_exchange_strong(none, hr);
  }
  currentSample_ = nullptr;
  sampleWanted_.Reset();
  return hr;
}

HRESULT TKEL_lumaGRIDStreamingSourceOutputPin::Active() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Set before the base call, so that a FillBuffer beginning during it already posts its sample.
    active_ = true;
  }
  return TKEL_SourceStream::Active();
}

HRESULT TKEL_lumaGRIDStreamingSourceOutputPin::Inactive() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    active_ = false;
  }
  // Called without mutex_, since a FillBuffer that is still finishing has to take that lock.
  HRESULT hr = TKEL_SourceStream::Inactive();
  std::lock_guard<std::mutex> guard(mutex_);
  DropSample(false);
  return hr;
}

HRESULT TKEL_lumaGRIDStreamingSourceOutputPin::SetFormat(const TKEL_MediaType& type) { return CheckMediaType(type); }

HRESULT TKEL_lumaGRIDStreamingSourceOutputPin::GetFormat(TKEL_MediaType& type) {
  type = mt_;
  return S_OK;
}

HRESULT TKEL_lumaGRIDStreamingSourceOutputPin::GetStreamCaps(int32_t index, TKEL_MediaType& type, TKEL_StreamCaps& caps) {
  if (index != 0) return S_FALSE;
  type = mt_;
  caps = TKEL_StreamCaps{};
  caps.Video = IsVideo;
  if (IsVideo) {
    // Minimum and maximum are equal because the source offers one fixed format and no range.
    caps.MinFrameInterval = caps.MaxFrameInterval = video_.AvgTimePerFrame;
    caps.BitRate = int32_t(video_.dwBitRate);
  } else {
    caps.MinSampleRate = caps.MaxSampleRate = int32_t(audio_.nSamplesPerSec);
    caps.Channels = audio_.nChannels;
    caps.BitRate = int32_t(audio_.nAvgBytesPerSec * 8);
  }
  return S_OK;
}

// On the audio pin the same value is the sample rate in hertz, not a duration; GetAvgTimePerFrame
// reads it back the same way.
void TKEL_lumaGRIDStreamingSourceOutputPin::SetAvgTimePerFrame(int64_t value) {
  if (IsVideo) {
    video_.AvgTimePerFrame = value;
  } else {
    audio_.nSamplesPerSec = uint32_t(value);
  }
  RebuildType();
}

int64_t TKEL_lumaGRIDStreamingSourceOutputPin::GetAvgTimePerFrame() const {
  return IsVideo ? video_.AvgTimePerFrame : int64_t(audio_.nSamplesPerSec);
}

void TKEL_lumaGRIDStreamingSourceOutputPin::SetBitRate(uint32_t value) {
  // Audio keeps bytes a second: 1411200 bits are stored as 176400, and a remainder below 8 bits is
  // dropped.
  if (IsVideo) video_.dwBitRate = value; else audio_.nAvgBytesPerSec = value / 8;
  RebuildType();
}

uint32_t TKEL_lumaGRIDStreamingSourceOutputPin::GetBitRate() const {
  return IsVideo ? video_.dwBitRate : audio_.nAvgBytesPerSec * 8;
}

// The times are only staged here; the filter's Deliver takes them over together with the data it
// copies.
void TKEL_lumaGRIDStreamingSourceOutputPin::SetNextSampleTimes(int64_t start, int64_t stop) {
  std::lock_guard<std::mutex> guard(mutex_);
  nextStart_ = start;
  nextStop_ = stop;
}

// ---- Filter ----

TKEL_lumaGRIDStreamingSourceFilter::TKEL_lumaGRIDStreamingSourceFilter()
    : TKEL_BaseSource("MOX lumaGRIDStreamingSource", CLSID_KEL_lumaGRIDStreamingSource) {
  // VideoPin and AudioPin cast pins_[0] and pins_[1] by position, so video must be added first.
  AddPin(std::make_unique<TKEL_lumaGRIDStreamingSourceOutputPin>(this, 0));
  AddPin(std::make_unique<TKEL_lumaGRIDStreamingSourceOutputPin>(this, 1));
}

TKEL_lumaGRIDStreamingSourceOutputPin* TKEL_lumaGRIDStreamingSourceFilter::VideoPin() const {
  return static_cast<TKEL_lumaGRIDStreamingSourceOutputPin*>(pins_[0].get());
}

TKEL_lumaGRIDStreamingSourceOutputPin* TKEL_lumaGRIDStreamingSourceFilter::AudioPin() const {
  return static_cast<TKEL_lumaGRIDStreamingSourceOutputPin*>(pins_[1].get());
}

// Changes only the subtype of the offered type. Depth, compression and image size follow in
// SetVideoRect, which reads pixelFormat_ and so has to run after this.
void TKEL_lumaGRIDStreamingSourceFilter::SetPixelFormat(uint32_t format) {
  pixelFormat_ = format;
  VideoPin()->RebuildType();
}

void TKEL_lumaGRIDStreamingSourceFilter::SetVideoRect(const TRect& rect) {
  rect_ = rect;
  auto& v = VideoPin()->video_;
  v.rcSource[0] = v.rcTarget[0] = rect.Left;
  v.rcSource[1] = v.rcTarget[1] = rect.Top;
  v.rcSource[2] = v.rcTarget[2] = rect.Right;
  v.rcSource[3] = v.rcTarget[3] = rect.Bottom;
  const TPixelRow& row = PixelRow(pixelFormat_);
  v.bmiHeader = TKEL_BitmapInfoHeader{};
  v.bmiHeader.biSize = 40;
  // Right and Bottom serve as width and height, which fits a rectangle that starts at 0, 0.
  v.bmiHeader.biWidth = rect.Right;
  v.bmiHeader.biHeight = rect.Bottom;
  v.bmiHeader.biPlanes = 1;
  v.bmiHeader.biBitCount = row.Bits;
  v.bmiHeader.biCompression = row.Compression;
  v.bmiHeader.biSizeImage = uint32_t(BitmapStride(rect.Right, row.Bits) * rect.Bottom);
  VideoPin()->RebuildType();
}

void TKEL_lumaGRIDStreamingSourceFilter::SetAudioFormat(const TKEL_WaveFormatEx& format) {
  wave_ = format;
  // The offered format is the bare structure, so it must not announce extra bytes behind it.
  wave_.cbSize = 0;
  AudioPin()->audio_ = wave_;
  AudioPin()->RebuildType();
}

HRESULT TKEL_lumaGRIDStreamingSourceFilter::TakeLastError() {
  HRESULT hr;
  hr = AudioPin()->lastError_.exchange(S_OK);
  if (hr == S_OK) hr = lastStateResult_;
  lastStateResult_ = S_OK;
  return hr;
}

HRESULT TKEL_lumaGRIDStreamingSourceFilter::Deliver(const uint8_t* buffer, int32_t size, bool video, int32_t pitch) {
  // After a state change that did not return S_OK, data is refused until a later one succeeds.
  if (!buffer || size <= 0 || lastStateResult_ != S_OK) return E_INVALIDARG;
  TKEL_lumaGRIDStreamingSourceOutputPin* pin = video ? VideoPin() : AudioPin();
  HRESULT hr = pin->LastError();
  if (hr != S_OK) return hr;
  // A sample nobody asks for is not delivered: the caller must not count it.
  if (!pin->sampleWanted_.Wait(SampleWantedWaitMs)) return VFW_E_TIMEOUT;
  // Asked again because the wait can last seconds, in which a delivery downstream may have failed.
  hr = pin->LastError();
  if (hr != S_OK) return hr;
  std::lock_guard<std::mutex> guard(pin->mutex_);
  TKEL_MediaSample* sample = pin->currentSample_;
  // The sample may have been withdrawn between the event and the lock, by a stop or by
  // FillBuffer's timeout.
  if (!sample) return VFW_E_TIMEOUT;
  hr = S_OK;
  if (video) {
    const auto& bih = pin->video_.bmiHeader;
    // rowBytes is the pixel data alone, stride the padded row in the sample, pitch the caller's
    // row distance. The caller's last row needs no padding: 320 pixels of 32 bits at pitch 1536
    // and 240 rows need 1536 * 239 + 1280 = 368384 bytes.
    int32_t rowBytes = bih.biWidth * bih.biBitCount / 8;
    int32_t stride = BitmapStride(bih.biWidth, bih.biBitCount);
    int32_t height = bih.biHeight;
    // The sample keeps the bitmap's padded rows; the source must hold every row it names.
    if (pitch < rowBytes || int64_t(pitch) * (height - 1) + rowBytes > size) hr = E_INVALIDARG;
    if (hr == S_OK) hr = sample->SetActualDataLength(int32_t(int64_t(stride) * height));
    if (hr == S_OK && sample->GetActualDataLength() < stride * height) hr = E_POINTER;
    if (hr == S_OK) {
      uint8_t* dst = sample->GetPointer();
      bool flip = BottomUp(pixelFormat_);
      for (int32_t r = 0; r < height; ++r) {
        // With 240 rows, a flipped frame fills its first row from source row 239 and its last from
        // row 0.
        const uint8_t* src = buffer + int64_t(flip ? height - 1 - r : r) * pitch;
        std::memcpy(dst + int64_t(r) * stride, src, size_t(rowBytes));
        // Zeroed so that whatever the buffer held before does not end up in the padding.
        if (stride > rowBytes) std::memset(dst + int64_t(r) * stride + rowBytes, 0, size_t(stride - rowBytes));
      }
    }
  } else {
    hr = sample->SetActualDataLength(size);
    if (hr == S_OK) std::memcpy(sample->GetPointer(), buffer, size_t(size));
  }
  if (hr == S_OK) {
    // The stamps go with the data: the run may announce the next ones before this sample
    // leaves.
    pin->filledStart_ = pin->nextStart_;
    pin->filledStop_ = pin->nextStop_;
    pin->filledPending_ = true;
    pin->sampleFilled_.Set();
  } else {
    pin->sampleWanted_.Set();  // the next call need not wait
  }
  return hr;
}

// Each pin is first allowed to send its filled sample, then switched off and woken. Without the
// wake-up, a FillBuffer with no data coming could stay in its wait for up to SampleFillWaitMs.
HRESULT TKEL_lumaGRIDStreamingSourceFilter::Stop() {
  if (state_ == TKEL_FilterState::Stopped) return S_OK;
  for (auto* pin : {VideoPin(), AudioPin()}) {
    std::unique_lock<std::mutex> guard(pin->mutex_);
    // A frame or block the run has filled still leaves: the last one is not lost.
    pin->sent_.wait_for(guard, std::chrono::milliseconds(SampleFillWaitMs), [&] { return !pin->filledPending_; });
    pin->filledPending_ = false;
    // Not active first: a thread that has not reached its wait yet must not take the set
    // event for a filled sample.
    pin->active_ = false;
    pin->DropSample(true);
  }
  HRESULT hr = TKEL_BaseSource::Stop();
  for (auto* pin : {VideoPin(), AudioPin()}) {
    std::lock_guard<std::mutex> guard(pin->mutex_);
    // Clears the sampleFilled_ set above if no thread consumed it; the next run's first FillBuffer
    // would otherwise take it for data.
    pin->DropSample(false);
  }
  VideoPin()->lastError_ = S_OK;
  lastStateResult_ = hr;
  return hr;
}

HRESULT TKEL_lumaGRIDStreamingSourceFilter::Pause() {
  lastStateResult_ = S_OK;
  VideoPin()->lastError_ = S_OK;
  if (state_ != TKEL_FilterState::Paused) lastStateResult_ = TKEL_BaseSource::Pause();
  return lastStateResult_;
}

HRESULT TKEL_lumaGRIDStreamingSourceFilter::Run(int64_t start) {
  lastStateResult_ = S_OK;
  VideoPin()->lastError_ = S_OK;
  if (state_ != TKEL_FilterState::Running) {
    // A stopped source passes through Pause first, and if that fails Run is not attempted. Calling
    // this while already running just returns S_OK.
    if (state_ == TKEL_FilterState::Stopped) lastStateResult_ = TKEL_BaseSource::Pause();
    if (!Failed(lastStateResult_)) lastStateResult_ = TKEL_BaseFilter::Run(start);
  }
  return lastStateResult_;
}

HRESULT TKEL_lumaGRIDStreamingSourceFilter::JoinFilterGraph(TKEL_WriteGraph* graph, const std::string& name) {
  for (auto* pin : {VideoPin(), AudioPin()}) {
    std::lock_guard<std::mutex> guard(pin->mutex_);
    // A sample pointer or event left from an earlier graph must not carry over into the new one.
    pin->DropSample(false);
  }
  return TKEL_BaseFilter::JoinFilterGraph(graph, name);
}

// ---- Unit ----

namespace {
// Set only once the factory is registered, so that finalizing after an initialization that
// returned early does not unregister it.
bool gSourceRegistered = false;
}

void InitUnit_KEL_DSlumaGRIDStreamingSource() {
  if (!StartupManager_InitUnit("MOX_lumaGRID_StreamingSource")) return;
  RegisterOwnFilterFactory({"MOX lumaGRIDStreamingSource", CLSID_KEL_lumaGRIDStreamingSource, 0x200000,
                            [] { return std::shared_ptr<TKEL_BaseFilter>(std::make_shared<TKEL_lumaGRIDStreamingSourceFilter>()); }});
  gSourceRegistered = true;
}

void FinalizeUnit_KEL_DSlumaGRIDStreamingSource() {
  if (gSourceRegistered) UnregisterOwnFilterFactory(CLSID_KEL_lumaGRIDStreamingSource);
  gSourceRegistered = false;
  StartupManager_FinalizeUnit("MOX_lumaGRID_StreamingSource");
}
