/*
 * Builds and runs a graph of filters: output pins are joined to input pins by an agreed media
 * type, and samples from a shared, blocking allocator are pushed through them. A source pin's
 * thread fills a buffer and hands it to its peer; a transform filter writes the result into a
 * buffer of its own output and passes that on inside the same call, so a sample's whole path runs
 * on the source's thread. Connections and the filter list change while the graph is stopped.
 * Starting goes from downstream to upstream and stopping the other way, so a filter is ready
 * before data reaches it and can still receive while those before it finish. When two pins share
 * no type, a video or audio converter based on FFmpeg is put between them.
 */
#include "media/KEL_WriteGraph.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

const TGUID MEDIATYPE_Stream = GUIDFromText("{E436EB83-524F-11CE-9F53-0020AF0BA770}");
const TGUID MEDIASUBTYPE_WAVE = GUIDFromText("{E436EB8B-524F-11CE-9F53-0020AF0BA770}");
const TGUID MEDIASUBTYPE_PCM = FourCCSubtype(1);
const TGUID MEDIASUBTYPE_RGB24 = GUIDFromText("{E436EB7D-524F-11CE-9F53-0020AF0BA770}");
const TGUID MEDIASUBTYPE_RGB32 = GUIDFromText("{E436EB7E-524F-11CE-9F53-0020AF0BA770}");
const TGUID MEDIASUBTYPE_ARGB32 = GUIDFromText("{773C9AC0-3274-11D0-B724-00AA006C1A01}");
const TGUID MEDIASUBTYPE_A2R10G10B10 = GUIDFromText("{2F8BB76D-B644-4550-ACF3-D30CAA65D5C5}");
// The code holds the four characters from its low byte up: 0x59 0x55 0x59 0x32 is "YUY2".
const TGUID MEDIASUBTYPE_YUY2 = FourCCSubtype(0x32595559);
const TGUID MEDIASUBTYPE_I420 = FourCCSubtype(0x30323449);
const TGUID MEDIASUBTYPE_MPEGLAYER3 = FourCCSubtype(0x55);

// Folds an FFmpeg return value into an HRESULT. Zero and positive values, such as a byte or frame
// count, become S_OK; a negative one puts its magnitude into the low 16 bits, so -22 becomes the
// base with 0x0016. GetWriteResultText reverses this.
HRESULT FFmpegResult(int averror) {
  if (averror >= 0) return S_OK;
  return HRESULT(uint32_t(kFFmpegResultBase) | (uint32_t(-averror) & 0xFFFF));
}

// Looks for an exact code in the table first, then for the FFmpeg range, and otherwise prints the
// number, so the result is not empty even for an unknown code.
std::string GetWriteResultText(HRESULT result) {
  static const struct { HRESULT Code; const char* Text; } kTexts[] = {
      {S_OK, "The operation completed successfully."},
      {S_FALSE, "The operation completed successfully, but not fully."},
      {E_NOTIMPL, "Not implemented."},
      {E_NOINTERFACE, "No such interface supported."},
      {E_POINTER, "Invalid pointer."},
      {E_ABORT, "Operation aborted."},
      {E_FAIL, "Unspecified error."},
      {E_UNEXPECTED, "Catastrophic failure."},
      {E_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
      {E_INVALIDARG, "The parameter is incorrect."},
      {VFW_S_NO_MORE_ITEMS, "Reached the end of the list."},
      {VFW_S_PARTIAL_RENDER, "Some of the streams in this movie are in an unsupported format."},
      {VFW_E_ALREADY_CONNECTED, "The operation cannot be performed because the pins are already connected."},
      {VFW_E_NO_ACCEPTABLE_TYPES, "There is no common media type between these pins."},
      {VFW_E_NOT_CONNECTED, "The operation cannot be performed because the pins are not connected."},
      {VFW_E_NO_ALLOCATOR, "No sample buffer allocator is available."},
      {VFW_E_NOT_FOUND, "The requested object was not found."},
      {VFW_E_CANNOT_CONNECT, "No combination of intermediate filters could be found to make the connection."},
      {VFW_E_CANNOT_RENDER, "No combination of filters could be found to render the stream."},
      {VFW_E_NOT_STOPPED, "The operation could not be performed because the filter graph is not stopped."},
      {VFW_E_WRONG_STATE, "The operation could not be performed because the filter is in the wrong state."},
      {VFW_E_TYPE_NOT_ACCEPTED, "This media type is not valid."},
      {VFW_E_TIMEOUT, "A time-out has expired."},
      {VFW_E_SAMPLE_TIME_NOT_SET, "No time stamp has been set for this sample."},
      {VFW_E_FILE_TOO_SHORT, "The file is shorter than the data written to it needs."},
      {VFW_E_UNKNOWN_FILE_TYPE, "The media type of this file is not recognized."},
  };
  for (const auto& row : kTexts)
    if (row.Code == result) return row.Text;
  if ((uint32_t(result) & 0xFFFF0000u) == uint32_t(kFFmpegResultBase)) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // Restores the negative error number from the low 16 bits. For a code FFmpeg doesn't know,
    // av_strerror still fills the buffer with a generic text.
    av_strerror(-int(uint32_t(result) & 0xFFFF), text, sizeof text);
    return text;
  }
  char text[40];
  std::snprintf(text, sizeof text, "Unknown error 0x%08X", uint32_t(result));
  return text;
}

// Gives the FFmpeg pixel format of a subtype, or AV_PIX_FMT_NONE for one that is not in the table;
// bottomUp may be null and is left untouched when nothing matches. The RGB subtypes map to BGR
// formats because FFmpeg names the bytes in memory order, blue first.
int SubtypeToPixelFormat(const TGUID& subtype, bool* bottomUp) {
  // Rows hold the addresses of the GUIDs, so building the table does not depend on the constants
  // being initialised yet; their values are read at the comparison.
  static const struct { const TGUID* Subtype; AVPixelFormat Format; bool BottomUp; } kRows[] = {
      {&MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24, true},
      {&MEDIASUBTYPE_ARGB32, AV_PIX_FMT_BGRA, true},
      {&MEDIASUBTYPE_RGB32, AV_PIX_FMT_BGR0, true},
      {&MEDIASUBTYPE_A2R10G10B10, AV_PIX_FMT_X2RGB10LE, true},
      {&MEDIASUBTYPE_YUY2, AV_PIX_FMT_YUYV422, false},
      {&MEDIASUBTYPE_I420, AV_PIX_FMT_YUV420P, false},
  };
  for (const auto& row : kRows)
    if (*row.Subtype == subtype) {
      if (bottomUp) *bottomUp = row.BottomUp;
      return row.Format;
    }
  return AV_PIX_FMT_NONE;
}

// The reverse lookup. The six formats differ, so at most one subtype fits; an unlisted format,
// AV_PIX_FMT_NONE included, gives a zero GUID.
TGUID PixelFormatToSubtype(int pixelFormat) {
  for (const TGUID* g : {&MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_ARGB32, &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_A2R10G10B10,
                         &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_I420})
    if (SubtypeToPixelFormat(*g) == pixelFormat) return *g;
  return TGUID{};
}

// Bytes in a bitmap row, rounded up to a multiple of four. A row of 5 pixels at 24 bits has 120
// bits: (120 + 31) / 32 = 4 words, so 16 bytes for 15 bytes of pixels.
int32_t BitmapStride(int32_t width, int32_t bitCount) { return ((width * bitCount + 31) / 32) * 4; }

// Packs a video header into the type's format bytes, from where VideoInfoOf reads it back. Height
// goes into the image size as it is, so pass a positive one.
TKEL_MediaType MakeVideoMediaType(const TGUID& subtype, int32_t width, int32_t height, int64_t avgTimePerFrame,
                                  uint32_t compression, uint16_t bitCount) {
  TKEL_VideoInfoHeader vih{};
  vih.rcSource[2] = vih.rcTarget[2] = width;
  vih.rcSource[3] = vih.rcTarget[3] = height;
  vih.AvgTimePerFrame = avgTimePerFrame;
  vih.bmiHeader.biSize = 40;
  vih.bmiHeader.biWidth = width;
  vih.bmiHeader.biHeight = height;
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = bitCount;
  vih.bmiHeader.biCompression = compression;
  int pf = SubtypeToPixelFormat(subtype);
  // I420 is three tightly packed planes, so its size comes from FFmpeg with alignment 1, the same
  // alignment with which TVideoConverter::Planes lays it out. The others are a single plane of
  // padded rows: 640x480 at 24 bits is 1920 * 480 = 921600 bytes.
  vih.bmiHeader.biSizeImage = pf == AV_PIX_FMT_YUV420P
                                  ? uint32_t(av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1))
                                  : uint32_t(BitmapStride(width, bitCount) * height);
  TKEL_MediaType mt{MEDIATYPE_Video, subtype, FORMAT_VideoInfo, {}};
  mt.Format.resize(sizeof vih);
  std::memcpy(mt.Format.data(), &vih, sizeof vih);
  return mt;
}

// Stores the wave header followed directly by the codec's extra bytes. The cbSize of the passed
// header is ignored and set from the length of extra, so that the two agree.
TKEL_MediaType MakeWaveMediaType(const TGUID& subtype, const TKEL_WaveFormatEx& format, const std::vector<uint8_t>& extra) {
  TKEL_MediaType mt{MEDIATYPE_Audio, subtype, FORMAT_WaveFormatEx, {}};
  TKEL_WaveFormatEx f = format;
  f.cbSize = uint16_t(extra.size());
  mt.Format.resize(sizeof f + extra.size());
  std::memcpy(mt.Format.data(), &f, sizeof f);
  if (!extra.empty()) std::memcpy(mt.Format.data() + sizeof f, extra.data(), extra.size());
  return mt;
}

// Gives null unless the type is tagged as video info and has enough bytes for the header. The
// pointer looks into type.Format: it is valid only while that type lives and its format bytes are
// not replaced. WaveFormatOf follows the same rule.
const TKEL_VideoInfoHeader* VideoInfoOf(const TKEL_MediaType& type) {
  if (type.Formattype != FORMAT_VideoInfo || type.Format.size() < sizeof(TKEL_VideoInfoHeader)) return nullptr;
  return reinterpret_cast<const TKEL_VideoInfoHeader*>(type.Format.data());
}

const TKEL_WaveFormatEx* WaveFormatOf(const TKEL_MediaType& type) {
  if (type.Formattype != FORMAT_WaveFormatEx || type.Format.size() < sizeof(TKEL_WaveFormatEx)) return nullptr;
  return reinterpret_cast<const TKEL_WaveFormatEx*>(type.Format.data());
}

// ---- Samples and allocators ----

HRESULT TKEL_MediaSample::SetActualDataLength(int32_t length) {
  // The length can't exceed the buffer; on a refusal the previous length stays.
  if (length < 0 || length > GetSize()) return E_INVALIDARG;
  actual_ = length;
  return S_OK;
}

// On false, start and stop are not written, so a caller must test the result before reading them.
bool TKEL_MediaSample::GetTime(int64_t& start, int64_t& stop) const {
  if (!hasTime_) return false;
  start = start_;
  stop = stop_;
  return true;
}

bool TKEL_MediaSample::GetMediaTime(int64_t& start, int64_t& stop) const {
  if (!hasMediaTime_) return false;
  start = mStart_;
  stop = mStop_;
  return true;
}

// Sizes the pool. It is refused while committed, because GetBuffer then relies on these values. At
// least one buffer of at least one byte is needed; an alignment below 1 is raised to 1. The agreed
// values are written to actual on success only.
HRESULT TKEL_MemAllocator::SetProperties(const TKEL_AllocatorProperties& request, TKEL_AllocatorProperties& actual) {
  std::lock_guard<std::mutex> guard(lock_);
  if (committed_) return VFW_E_WRONG_STATE;
  if (request.cBuffers < 1 || request.cbBuffer < 1) return E_INVALIDARG;
  props_ = request;
  if (props_.cbAlign < 1) props_.cbAlign = 1;
  actual = props_;
  return S_OK;
}

TKEL_AllocatorProperties TKEL_MemAllocator::GetProperties() {
  std::lock_guard<std::mutex> guard(lock_);
  return props_;
}

// Opens the pool for GetBuffer. No memory is taken here, since samples are made on demand; without
// a buffer count from SetProperties it fails.
HRESULT TKEL_MemAllocator::Commit() {
  std::lock_guard<std::mutex> guard(lock_);
  if (props_.cBuffers < 1) return VFW_E_NO_ALLOCATOR;
  committed_ = true;
  return S_OK;
}

// Closes the pool and wakes all waiting threads, whose GetBuffer then fails with
// VFW_E_WRONG_STATE. Samples still in use stay valid and come back through Return.
void TKEL_MemAllocator::Decommit() {
  std::lock_guard<std::mutex> guard(lock_);
  committed_ = false;
  freed_.notify_all();
}

// Hands out a sample, blocking while the pool is exhausted. With cBuffers of 3, the first three
// samples held at once are created here; a fourth request waits until one of them is released or
// the pool is decommitted.
HRESULT TKEL_MemAllocator::GetBuffer(TKEL_SampleRef& sample) {
  std::unique_lock<std::mutex> guard(lock_);
  freed_.wait(guard, [&] { return !committed_ || !free_.empty() || made_ < props_.cBuffers; });
  // Decommit also ends the wait, so the state has to be tested again before a sample is taken.
  if (!committed_) return VFW_E_WRONG_STATE;
  std::unique_ptr<TKEL_MediaSample> s;
  if (!free_.empty()) {
    s = std::move(free_.back());
    free_.pop_back();
  } else {
    s = std::make_unique<TKEL_MediaSample>(props_.cbBuffer);
    ++made_;
  }
  // A reused sample still carries the length, times, flags and type of its last use; without this
  // reset they would show up on new data.
  s->SetActualDataLength(0);
  s->ClearTime();
  s->IsSyncPoint = s->IsDiscontinuity = s->IsPreroll = false;
  s->MediaType.reset();
  // The sample refers to its pool weakly, since it may outlive it: Disconnect drops the allocator
  // from both pins. The last reference then puts the sample back if the pool still exists and
  // deletes it otherwise. This needs the allocator to be owned by a shared_ptr, as in
  // ConnectDirect.
  std::weak_ptr<TKEL_MemAllocator> owner = weak_from_this();
  sample = TKEL_SampleRef(s.release(), [owner](TKEL_MediaSample* p) {
    if (auto a = owner.lock()) a->Return(p);
    else delete p;
  });
  return S_OK;
}

// Called when the last reference to a sample goes. It takes the pool's lock itself, so it must not
// be reached by a thread already holding that lock. One sample came back, so waking one waiter is
// enough.
void TKEL_MemAllocator::Return(TKEL_MediaSample* sample) {
  std::lock_guard<std::mutex> guard(lock_);
  free_.emplace_back(sample);
  freed_.notify_one();
}

// ---- Pins and filters ----

HRESULT TKEL_Pin::GetDeliveryBuffer(TKEL_SampleRef& sample) {
  if (!allocator_) return VFW_E_NO_ALLOCATOR;
  return allocator_->GetBuffer(sample);
}

HRESULT TKEL_Pin::DeliverDownstream(TKEL_MediaSample& sample) {
  if (!peer_) return VFW_E_NOT_CONNECTED;
  int64_t start, stop;
  // Samples that start at or after the stop time are dropped but reported as S_OK, so the sender
  // goes on as usual. With a stop at 10000000, a sample starting at 9600000 passes whole even if
  // it ends later, and one starting at 10000000 is dropped. A negative stop means no limit, and a
  // sample without a time passes.
  if (streamStop_ >= 0 && sample.GetTime(start, stop) && start >= streamStop_) return S_OK;
  return peer_->Receive(sample);
}

HRESULT TKEL_Pin::DeliverEndOfStream() {
  if (!peer_) return VFW_E_NOT_CONNECTED;
  return peer_->EndOfStream();
}

TKEL_Pin* TKEL_BaseFilter::GetPin(int32_t index) const {
  return index >= 0 && index < GetPinCount() ? pins_[size_t(index)].get() : nullptr;
}

// Finds the index-th pin of one direction. The index counts down on pins of that direction only,
// because the direction is tested first; a negative or too large index gives null.
TKEL_Pin* TKEL_BaseFilter::FindPin(TKEL_PinDirection direction, int32_t index) const {
  for (const auto& p : pins_)
    if (p->Direction == direction && index-- == 0) return p.get();
  return nullptr;
}

// Decommits through the output pins only: both ends of a connection share one allocator, and the
// output's side is in charge of it.
HRESULT TKEL_BaseFilter::Stop() {
  for (auto& p : pins_)
    if (p->Allocator() && p->Direction == TKEL_PinDirection::Output) p->Allocator()->Decommit();
  state_ = TKEL_FilterState::Stopped;
  return S_OK;
}

// Commits the output allocators when leaving the stopped state; a pause from running just changes
// the state. On a failed commit the filter stays stopped.
HRESULT TKEL_BaseFilter::Pause() {
  if (state_ == TKEL_FilterState::Stopped)
    for (auto& p : pins_)
      if (p->Allocator() && p->Direction == TKEL_PinDirection::Output) {
        HRESULT hr = p->Allocator()->Commit();
        if (Failed(hr)) return hr;
      }
  state_ = TKEL_FilterState::Paused;
  return S_OK;
}

HRESULT TKEL_BaseFilter::Run(int64_t) {
  if (state_ == TKEL_FilterState::Stopped) {
    // Pause is virtual, so a derived filter's own start-up also happens when Run is called
    // directly from the stopped state.
    HRESULT hr = Pause();
    if (Failed(hr)) return hr;
  }
  state_ = TKEL_FilterState::Running;
  return S_OK;
}

// An empty name keeps the one the filter already has, and so does leaving the graph (null).
HRESULT TKEL_BaseFilter::JoinFilterGraph(TKEL_WriteGraph* graph, const std::string& name) {
  graph_ = graph;
  if (graph && !name.empty()) Name = name;
  return S_OK;
}

TKEL_SourceStream::~TKEL_SourceStream() {
  // A std::thread destroyed while still joinable would terminate the program.
  if (thread_.joinable()) thread_.join();
}

// Compares the major type and subtype with the pin's first offered type; the format details, such
// as size or rate, are not compared. S_FALSE is a refusal, because ConnectDirect accepts nothing
// but S_OK.
HRESULT TKEL_SourceStream::CheckMediaType(const TKEL_MediaType& type) {
  TKEL_MediaType mine;
  if (GetMediaType(0, mine) != S_OK) return S_FALSE;
  return mine.Majortype == type.Majortype && mine.Subtype == type.Subtype ? S_OK : S_FALSE;
}

HRESULT TKEL_SourceStream::Active() {
  if (!ConnectedTo()) return S_OK;  // an unconnected pin streams nothing
  // A thread that has finished by itself stays joinable until Inactive joins it, so a stream that
  // has ended is not started again before a stop.
  if (thread_.joinable()) return S_OK;
  thread_ = std::thread([this] { ThreadProc(); });
  return S_OK;
}

HRESULT TKEL_SourceStream::Inactive() {
  // Decommitting comes first: the thread may be blocked in GetBuffer, and the join would then wait
  // for it without end.
  if (Allocator()) Allocator()->Decommit();
  if (thread_.joinable()) thread_.join();
  return S_OK;
}

// The streaming loop: get a buffer, fill it, deliver it. It ends at the first step that fails and
// also when FillBuffer or Deliver returns S_FALSE, the way to end a stream without an error. End
// of stream is sent downstream on each of these exits, including a stop.
void TKEL_SourceStream::ThreadProc() {
  for (;;) {
    // Declared inside the loop so that the buffer is back in the pool before the next one is
    // requested. Kept across rounds, a pool of one buffer would block for good.
    TKEL_SampleRef sample;
    if (Failed(GetDeliveryBuffer(sample))) break;
    HRESULT hr = FillBuffer(*sample);
    if (hr != S_OK) break;
    hr = Deliver(*sample);
    if (hr != S_OK) break;
  }
  DeliverEndOfStream();
}

// Inactive both decommits and joins, so when this returns no source thread delivers any more.
HRESULT TKEL_BaseSource::Stop() {
  if (state_ == TKEL_FilterState::Stopped) return S_OK;
  state_ = TKEL_FilterState::Stopped;
  for (auto& p : pins_)
    if (auto* s = dynamic_cast<TKEL_SourceStream*>(p.get())) s->Inactive();
  return S_OK;
}

// Threads start here and not in Run, so data already flows in the paused state.
HRESULT TKEL_BaseSource::Pause() {
  if (state_ == TKEL_FilterState::Stopped) {
    // Allocators are committed before a thread is started; otherwise its first GetBuffer could
    // fail and end the stream at once.
    for (auto& p : pins_)
      if (p->Allocator()) {
        HRESULT hr = p->Allocator()->Commit();
        if (Failed(hr)) return hr;
      }
    state_ = TKEL_FilterState::Paused;
    for (auto& p : pins_)
      if (auto* s = dynamic_cast<TKEL_SourceStream*>(p.get())) s->Active();
  }
  state_ = TKEL_FilterState::Paused;
  return S_OK;
}

// ---- Transform filter ----

namespace {

// The pins of a transform filter forward their questions and data to it. The filter owns them, so
// the plain pointer back stays valid for their lifetime.
class TTransformInputPin : public TKEL_Pin {
 public:
  TTransformInputPin(TKEL_TransformFilter* f, std::string name) : TKEL_Pin(f, std::move(name), TKEL_PinDirection::Input), f_(f) {}
  HRESULT CheckMediaType(const TKEL_MediaType& type) override { return f_->CheckInputType(type); }
  HRESULT Receive(TKEL_MediaSample& sample) override { return f_->Receive(sample); }
  HRESULT EndOfStream() override { return f_->OutputPin()->ConnectedTo() ? f_->OutputPin()->DeliverEndOfStream() : S_OK; }

 private:
  TKEL_TransformFilter* f_;
};

class TTransformOutputPin : public TKEL_Pin {
 public:
  TTransformOutputPin(TKEL_TransformFilter* f, std::string name) : TKEL_Pin(f, std::move(name), TKEL_PinDirection::Output), f_(f) {}
  HRESULT CheckMediaType(const TKEL_MediaType& type) override {
    // The output type is judged against the input's connection type, so the input has to be
    // connected first. Connect keeps to this order.
    if (!f_->InputPin()->ConnectedTo()) return VFW_E_NOT_CONNECTED;
    return f_->CheckOutputType(type);
  }
  HRESULT GetMediaType(int32_t position, TKEL_MediaType& type) override { return f_->GetMediaType(position, type); }
  HRESULT DecideBufferSize(TKEL_MemAllocator& a, TKEL_AllocatorProperties& r) override { return f_->DecideBufferSize(a, r); }

 private:
  TKEL_TransformFilter* f_;
};

}  // namespace

TKEL_TransformFilter::TKEL_TransformFilter(std::string name, const TGUID& clsid, std::string inName, std::string outName)
    : TKEL_BaseFilter(std::move(name), clsid) {
  AddPin(std::make_unique<TTransformInputPin>(this, std::move(inName)));
  AddPin(std::make_unique<TTransformOutputPin>(this, std::move(outName)));
}

HRESULT TKEL_TransformFilter::CheckOutputType(const TKEL_MediaType& type) {
  return CheckTransform(InputPin()->ConnectionMediaType(), type);
}

// Transforms one sample and delivers the result before returning. The lock is held for the whole
// call, so samples are handled one at a time and Stop waits for the one in progress. If Transform
// returns S_FALSE, nothing is delivered and no error is recorded.
HRESULT TKEL_TransformFilter::Receive(TKEL_MediaSample& sample) {
  std::lock_guard<std::mutex> guard(receiveLock_);
  if (!streaming_) return VFW_E_WRONG_STATE;
  TKEL_SampleRef out;
  HRESULT hr = OutputPin()->GetDeliveryBuffer(out);
  if (Failed(hr)) return hr;
  hr = Transform(sample, *out);
  if (hr == S_OK) hr = OutputPin()->DeliverDownstream(*out);
  // Keeps the first failure; later ones are often just its consequences.
  if (Failed(hr) && streamingResult_ == S_OK) streamingResult_ = hr;
  return hr;
}

// Needs both pins connected. Out of the stopped state it commits the output allocator, runs
// StartStreaming and only then lets Receive accept samples.
HRESULT TKEL_TransformFilter::Pause() {
  if (state_ == TKEL_FilterState::Stopped) {
    if (!InputPin()->ConnectedTo() || !OutputPin()->ConnectedTo()) return VFW_E_NOT_CONNECTED;
    HRESULT hr = TKEL_BaseFilter::Pause();
    if (Failed(hr)) return hr;
    std::lock_guard<std::mutex> guard(receiveLock_);
    streamingResult_ = S_OK;
    hr = StartStreaming();
    if (Failed(hr)) return hr;
    streaming_ = true;
  }
  state_ = TKEL_FilterState::Paused;
  return S_OK;
}

// Closes the filter to new samples, runs StopStreaming once, and reports its failure while still
// completing the stop. A second call finds streaming_ false and does nothing more there.
HRESULT TKEL_TransformFilter::Stop() {
  HRESULT hr = S_OK;
  {
    std::lock_guard<std::mutex> guard(receiveLock_);
    if (streaming_) {
      streaming_ = false;
      hr = StopStreaming();
      if (Failed(hr) && streamingResult_ == S_OK) streamingResult_ = hr;
    }
  }
  // The output allocator is decommitted after StopStreaming, which can therefore still get buffers
  // and deliver what was held back.
  TKEL_BaseFilter::Stop();
  return hr;
}

// ---- Converters ----

namespace {

// Converts size and pixel format between two types fixed at construction. Both must have a video
// header and a listed subtype, which CreateConverterFilter checks; the methods use the headers
// without testing for null.
class TVideoConverter : public TKEL_TransformFilter {
 public:
  TVideoConverter(const TKEL_MediaType& from, const TKEL_MediaType& to)
      : TKEL_TransformFilter("Video converter", GUIDFromText("{6B8E7C21-33A0-4F5D-9C1E-4E2A1B7D0F01}")), from_(from), to_(to) {}
  ~TVideoConverter() override { sws_freeContext(sws_); }
  HRESULT CheckInputType(const TKEL_MediaType& type) override {
    return type.Subtype == from_.Subtype && Same(type, from_) ? S_OK : S_FALSE;
  }
  HRESULT CheckTransform(const TKEL_MediaType&, const TKEL_MediaType& out) override {
    return out.Majortype == to_.Majortype && out.Subtype == to_.Subtype && Same(out, to_) ? S_OK : S_FALSE;
  }
  HRESULT GetMediaType(int32_t position, TKEL_MediaType& type) override {
    if (position != 0) return VFW_S_NO_MORE_ITEMS;
    type = to_;
    return S_OK;
  }
  HRESULT DecideBufferSize(TKEL_MemAllocator& a, TKEL_AllocatorProperties& r) override {
    r.cBuffers = std::max(r.cBuffers, 1);
    r.cbBuffer = int32_t(VideoInfoOf(to_)->bmiHeader.biSizeImage);
    TKEL_AllocatorProperties actual;
    return a.SetProperties(r, actual);
  }
  HRESULT StartStreaming() override {
    const auto* a = VideoInfoOf(from_);
    const auto* b = VideoInfoOf(to_);
    // Streaming can start more than once, so the context of an earlier run is released first; a
    // null one is allowed.
    sws_freeContext(sws_);
    // The two SubtypeToPixelFormat calls also set the bottom-up flags that Transform passes to
    // Planes.
    sws_ = sws_getContext(a->bmiHeader.biWidth, std::abs(a->bmiHeader.biHeight),
                          AVPixelFormat(SubtypeToPixelFormat(from_.Subtype, &fromBottomUp_)), b->bmiHeader.biWidth,
                          std::abs(b->bmiHeader.biHeight), AVPixelFormat(SubtypeToPixelFormat(to_.Subtype, &toBottomUp_)),
                          SWS_BILINEAR, nullptr, nullptr, nullptr);
    return sws_ ? S_OK : E_FAIL;
  }
  HRESULT Transform(TKEL_MediaSample& in, TKEL_MediaSample& out) override {
    const auto* a = VideoInfoOf(from_);
    const auto* b = VideoInfoOf(to_);
    uint8_t* src[4];
    int srcStride[4];
    uint8_t* dst[4];
    int dstStride[4];
    Planes(in.GetPointer(), *a, from_.Subtype, fromBottomUp_, src, srcStride);
    Planes(out.GetPointer(), *b, to_.Subtype, toBottomUp_, dst, dstStride);
    // Must come before sws_scale, which reads a full image whatever the sample's length says.
    if (in.GetActualDataLength() < int32_t(a->bmiHeader.biSizeImage)) return E_INVALIDARG;
    sws_scale(sws_, src, srcStride, 0, std::abs(a->bmiHeader.biHeight), dst, dstStride);
    out.SetActualDataLength(int32_t(b->bmiHeader.biSizeImage));
    int64_t s, e;
    if (in.GetTime(s, e)) out.SetTime(s, e);
    if (in.GetMediaTime(s, e)) out.SetMediaTime(s, e);
    out.IsSyncPoint = in.IsSyncPoint;
    return S_OK;
  }
  // A bitmap's planes; bottom-up ones start at the last row with a negative stride.
  static void Planes(uint8_t* data, const TKEL_VideoInfoHeader& vih, const TGUID& subtype, bool bottomUp,
                     uint8_t* planes[4], int strides[4]) {
    int w = vih.bmiHeader.biWidth, h = std::abs(vih.bmiHeader.biHeight);
    AVPixelFormat pf = AVPixelFormat(SubtypeToPixelFormat(subtype));
    if (pf == AV_PIX_FMT_YUV420P) {
      // The planes follow each other without padding: for 4x2 pixels Y takes 8 bytes, U starts at
      // 8 and V at 10, 12 bytes in all.
      av_image_fill_arrays(planes, strides, data, pf, w, h, 1);
      return;
    }
    int stride = BitmapStride(w, vih.bmiHeader.biBitCount);
    planes[1] = planes[2] = planes[3] = nullptr;
    strides[1] = strides[2] = strides[3] = 0;
    // For 2x3 pixels at 24 bits the stride is 8: the top row is at offset 16, and a stride of -8
    // leads to 8 and then 0. If one side is bottom-up and the other is not, this turns the picture
    // over without a separate step.
    planes[0] = bottomUp ? data + size_t(stride) * size_t(h - 1) : data;
    strides[0] = bottomUp ? -stride : stride;
  }

 private:
  static bool Same(const TKEL_MediaType& a, const TKEL_MediaType& b) {
    const auto* x = VideoInfoOf(a);
    const auto* y = VideoInfoOf(b);
    return x && y && x->bmiHeader.biWidth == y->bmiHeader.biWidth && x->bmiHeader.biHeight == y->bmiHeader.biHeight;
  }
  TKEL_MediaType from_, to_;
  SwsContext* sws_ = nullptr;
  bool fromBottomUp_ = false, toBottomUp_ = false;
};

// Maps a wave header to an interleaved FFmpeg sample format. AV_SAMPLE_FMT_NONE, for instance for
// 24-bit PCM, makes CreateConverterFilter refuse the type.
AVSampleFormat WaveSampleFormat(const TKEL_WaveFormatEx& f) {
  if (f.wFormatTag == 3 && f.wBitsPerSample == 32) return AV_SAMPLE_FMT_FLT;
  if (f.wFormatTag != 1) return AV_SAMPLE_FMT_NONE;
  switch (f.wBitsPerSample) {
    case 8: return AV_SAMPLE_FMT_U8;
    case 16: return AV_SAMPLE_FMT_S16;
    case 32: return AV_SAMPLE_FMT_S32;
    default: return AV_SAMPLE_FMT_NONE;
  }
}

// Resamples between two fixed wave formats, changing rate, channels and sample format. Output
// times are counted from the samples produced since StartStreaming and not taken from the input.
class TAudioConverter : public TKEL_TransformFilter {
 public:
  TAudioConverter(const TKEL_MediaType& from, const TKEL_MediaType& to)
      : TKEL_TransformFilter("Audio converter", GUIDFromText("{6B8E7C21-33A0-4F5D-9C1E-4E2A1B7D0F02}")), from_(from), to_(to) {}
  ~TAudioConverter() override { swr_free(&swr_); }
  HRESULT CheckInputType(const TKEL_MediaType& type) override {
    const auto* a = WaveFormatOf(type);
    const auto* b = WaveFormatOf(from_);
    // The first 16 bytes of the wave header run from the format tag to the bits per sample; cbSize
    // after them may differ.
    return a && std::memcmp(a, b, 16) == 0 ? S_OK : S_FALSE;
  }
  HRESULT CheckTransform(const TKEL_MediaType&, const TKEL_MediaType& out) override {
    const auto* a = WaveFormatOf(out);
    return a && std::memcmp(a, WaveFormatOf(to_), 16) == 0 ? S_OK : S_FALSE;
  }
  HRESULT GetMediaType(int32_t position, TKEL_MediaType& type) override {
    if (position != 0) return VFW_S_NO_MORE_ITEMS;
    type = to_;
    return S_OK;
  }
  HRESULT DecideBufferSize(TKEL_MemAllocator& a, TKEL_AllocatorProperties& r) override {
    const auto* in = WaveFormatOf(from_);
    const auto* out = WaveFormatOf(to_);
    // The largest input block at the new rate and frame size, with room for what the
    // resampler holds back.
    int64_t inFrames = std::max<int64_t>(1, InputPin()->Allocator() ? InputPin()->Allocator()->GetProperties().cbBuffer / in->nBlockAlign : in->nSamplesPerSec);
    // From 44100 to 48000 Hz with 4-byte frames, an input buffer of 17640 bytes holds 4410 frames,
    // which gives 4800 + 256 = 5056 frames or 20224 bytes.
    int64_t outFrames = inFrames * out->nSamplesPerSec / in->nSamplesPerSec + 256;
    r.cBuffers = std::max(r.cBuffers, 1);
    r.cbBuffer = int32_t(outFrames * out->nBlockAlign);
    TKEL_AllocatorProperties actual;
    return a.SetProperties(r, actual);
  }
  HRESULT StartStreaming() override {
    const auto* a = WaveFormatOf(from_);
    const auto* b = WaveFormatOf(to_);
    swr_free(&swr_);
    AVChannelLayout la, lb;
    av_channel_layout_default(&la, a->nChannels);
    av_channel_layout_default(&lb, b->nChannels);
    int r = swr_alloc_set_opts2(&swr_, &lb, WaveSampleFormat(*b), int(b->nSamplesPerSec), &la, WaveSampleFormat(*a),
                                int(a->nSamplesPerSec), 0, nullptr);
    if (r < 0 || swr_init(swr_) < 0) return E_FAIL;
    outSamples_ = 0;
    return S_OK;
  }
  HRESULT Transform(TKEL_MediaSample& in, TKEL_MediaSample& out) override {
    const auto* a = WaveFormatOf(from_);
    const auto* b = WaveFormatOf(to_);
    const uint8_t* src[1] = {in.GetPointer()};
    uint8_t* dst[1] = {out.GetPointer()};
    // Both lengths are in frames, samples per channel, not bytes. Input that does not fit the
    // output is kept inside the resampler for the next call. One plane pointer a side is enough
    // because the formats are interleaved.
    int got = swr_convert(swr_, dst, out.GetSize() / b->nBlockAlign, src, in.GetActualDataLength() / a->nBlockAlign);
    if (got < 0) return FFmpegResult(got);
    out.SetActualDataLength(got * b->nBlockAlign);
    // Both times derive from the running total, so rounding does not add up. At 44100 Hz with
    // blocks of 1024 frames, the first ends at 232199 and the second at 464399, where adding the
    // rounded length twice would give 464398. Each block starts exactly where the last one ended.
    int64_t start = outSamples_ * 10000000 / b->nSamplesPerSec;
    outSamples_ += got;
    out.SetTime(start, outSamples_ * 10000000 / b->nSamplesPerSec);
    out.IsSyncPoint = true;
    return got > 0 ? S_OK : S_FALSE;
  }

 private:
  TKEL_MediaType from_, to_;
  SwrContext* swr_ = nullptr;
  int64_t outSamples_ = 0;
};

}  // namespace

// Makes the converter from one type to another, after completing the proposal, or returns null
// when the pair is not video to video or audio to audio in supported formats. Connect takes null
// as a sign to try the next pair.
std::shared_ptr<TKEL_BaseFilter> CreateConverterFilter(const TKEL_MediaType& from, const TKEL_MediaType& proposed) {
  // A proposal without a size or rate takes the upstream's.
  TKEL_MediaType to = proposed;
  if (const auto* f = VideoInfoOf(from); f && VideoInfoOf(to) && VideoInfoOf(to)->bmiHeader.biWidth == 0) {
    const auto* t = VideoInfoOf(to);
    // t points into the bytes of to, which this assignment replaces. The arguments are read before
    // that; t must not be used afterwards.
    to = MakeVideoMediaType(to.Subtype, f->bmiHeader.biWidth, std::abs(f->bmiHeader.biHeight), f->AvgTimePerFrame,
                            t->bmiHeader.biCompression, t->bmiHeader.biBitCount);
  }
  if (const auto* f = WaveFormatOf(from); f && WaveFormatOf(to) && WaveFormatOf(to)->nSamplesPerSec == 0) {
    TKEL_WaveFormatEx w = *WaveFormatOf(to);
    w.nSamplesPerSec = f->nSamplesPerSec;
    if (w.nChannels == 0) w.nChannels = f->nChannels;
    // Frame size and byte rate depend on the values just filled in: 2 channels of 16 bits at 44100
    // Hz give 4 bytes and 176400 bytes a second.
    w.nBlockAlign = uint16_t(w.nChannels * w.wBitsPerSample / 8);
    w.nAvgBytesPerSec = w.nSamplesPerSec * w.nBlockAlign;
    to = MakeWaveMediaType(to.Subtype, w);
  }
  if (from.Majortype == MEDIATYPE_Video && to.Majortype == MEDIATYPE_Video && VideoInfoOf(from) && VideoInfoOf(to) &&
      SubtypeToPixelFormat(from.Subtype) != AV_PIX_FMT_NONE && SubtypeToPixelFormat(to.Subtype) != AV_PIX_FMT_NONE)
    return std::make_shared<TVideoConverter>(from, to);
  if (from.Majortype == MEDIATYPE_Audio && to.Majortype == MEDIATYPE_Audio && WaveFormatOf(from) && WaveFormatOf(to) &&
      WaveSampleFormat(*WaveFormatOf(from)) != AV_SAMPLE_FMT_NONE && WaveSampleFormat(*WaveFormatOf(to)) != AV_SAMPLE_FMT_NONE)
    return std::make_shared<TAudioConverter>(from, to);
  return nullptr;
}

// ---- Graph ----

TKEL_WriteGraph::~TKEL_WriteGraph() { Clear(); }

// The graph shares ownership of its filters. Adding one twice is harmless and gives S_FALSE, even
// while running; a new one needs a stopped graph.
HRESULT TKEL_WriteGraph::AddFilter(std::shared_ptr<TKEL_BaseFilter> filter, const std::string& name) {
  if (!filter) return E_POINTER;
  if (Contains(filter.get())) return S_FALSE;
  if (state_ != TKEL_FilterState::Stopped) return VFW_E_NOT_STOPPED;
  filter->JoinFilterGraph(this, name);
  filters_.push_back(std::move(filter));
  return S_OK;
}

HRESULT TKEL_WriteGraph::RemoveFilter(TKEL_BaseFilter* filter) {
  auto it = std::find_if(filters_.begin(), filters_.end(), [&](const auto& f) { return f.get() == filter; });
  if (it == filters_.end()) return VFW_E_NOT_FOUND;
  if (state_ != TKEL_FilterState::Stopped) return VFW_E_NOT_STOPPED;
  // Pins hold plain pointers to their peers, so the links must go before the filter can be
  // destroyed.
  for (int i = 0; i < filter->GetPinCount(); ++i) Disconnect(filter->GetPin(i));
  auto keep = *it;  // the filter outlives its removal from the list
  filters_.erase(it);
  keep->JoinFilterGraph(nullptr, std::string());
  return S_OK;
}

TKEL_BaseFilter* TKEL_WriteGraph::FindFilterByName(const std::string& name) const {
  for (const auto& f : filters_)
    if (f->Name == name) return f.get();
  return nullptr;
}

bool TKEL_WriteGraph::Contains(const TKEL_BaseFilter* filter) const {
  return std::any_of(filters_.begin(), filters_.end(), [&](const auto& f) { return f.get() == filter; });
}

void TKEL_WriteGraph::Clear() {
  // RemoveFilter refuses to work unless the graph is stopped, and the loop below would then not
  // end. Stop sets the stopped state even if a filter reports a failure.
  Stop();
  while (!filters_.empty()) RemoveFilter(filters_.back().get());
}

// Joins two pins without a filter between them. A given type is the only candidate; otherwise the
// output's types are tried in order, then the input's, and the first one both pins accept with
// S_OK wins. If a later step fails, both pins are returned to the unconnected state.
HRESULT TKEL_WriteGraph::ConnectDirect(TKEL_Pin* out, TKEL_Pin* in, const TKEL_MediaType* type) {
  if (!out || !in) return E_POINTER;
  if (state_ != TKEL_FilterState::Stopped) return VFW_E_NOT_STOPPED;
  if (out->Direction != TKEL_PinDirection::Output || in->Direction != TKEL_PinDirection::Input) return E_INVALIDARG;
  if (out->peer_ || in->peer_) return VFW_E_ALREADY_CONNECTED;
  auto agree = [&](const TKEL_MediaType& t) { return out->CheckMediaType(t) == S_OK && in->CheckMediaType(t) == S_OK; };
  TKEL_MediaType chosen;
  bool found = false;
  if (type) {
    found = agree(*type);
    chosen = *type;
  }
  for (TKEL_Pin* proposer : {out, in})
    for (int32_t i = 0; !type && !found; ++i) {
      TKEL_MediaType t;
      if (proposer->GetMediaType(i, t) != S_OK) break;
      if (agree(t)) {
        chosen = t;
        found = true;
      }
    }
  if (!found) return VFW_E_NO_ACCEPTABLE_TYPES;
  // Peers and types are set before the buffer size is decided, because DecideBufferSize may depend
  // on the connection.
  out->peer_ = in;
  in->peer_ = out;
  out->SetMediaType(chosen);
  in->SetMediaType(chosen);
  // One allocator serves both ends. The input states its wishes in request, and the output makes
  // the final choice.
  auto allocator = std::make_shared<TKEL_MemAllocator>();
  TKEL_AllocatorProperties request;
  in->GetAllocatorRequirements(request);
  HRESULT hr = out->DecideBufferSize(*allocator, request);
  if (!Failed(hr)) {
    out->allocator_ = allocator;
    in->allocator_ = allocator;
    hr = out->CompleteConnect(in);
  }
  if (!Failed(hr)) hr = in->CompleteConnect(out);
  if (Failed(hr)) {
    // Undoes both ends, so the pins can be tried again with another type.
    Disconnect(out);
    return hr;
  }
  // The filters are told once both ends are complete, so a failed attempt is not reported to them.
  in->Filter->PinConnected(in);
  out->Filter->PinConnected(out);
  return S_OK;
}

// Tries a direct connection, then one converter between the pins, pairing the output's types in
// order with those of the input. The first pair that connects on both sides stays in the graph.
HRESULT TKEL_WriteGraph::Connect(TKEL_Pin* out, TKEL_Pin* in) {
  HRESULT hr = ConnectDirect(out, in);
  // A converter can't help with these results, so they go back to the caller at once.
  if (hr == S_OK || hr == VFW_E_ALREADY_CONNECTED || hr == VFW_E_NOT_STOPPED || hr == E_POINTER) return hr;
  for (int32_t i = 0;; ++i) {
    TKEL_MediaType from;
    if (out->GetMediaType(i, from) != S_OK) break;
    if (out->CheckMediaType(from) != S_OK) continue;
    for (int32_t j = 0;; ++j) {
      TKEL_MediaType to;
      if (in->GetMediaType(j, to) != S_OK) break;
      auto conv = CreateConverterFilter(from, to);
      if (!conv) continue;
      // The graph must own the converter before it is connected, since conv is the only other
      // owner and ends with this round. The counter keeps converter names apart.
      AddFilter(conv, conv->Name + " " + std::to_string(++converters_));
      TKEL_MediaType converted;
      // The input side comes first, as the converter's output refuses types until then. The type
      // offered downstream is the converter's own, with size or rate filled in, and not the
      // incomplete proposal.
      if (ConnectDirect(out, conv->FindPin(TKEL_PinDirection::Input), &from) == S_OK &&
          conv->FindPin(TKEL_PinDirection::Output)->GetMediaType(0, converted) == S_OK &&
          ConnectDirect(conv->FindPin(TKEL_PinDirection::Output), in, &converted) == S_OK)
        return S_OK;
      // Also breaks a link that was already made to out, which must be free for the next pair.
      RemoveFilter(conv.get());
    }
  }
  return VFW_E_CANNOT_CONNECT;
}

// Either end may be given; both are reset. An unconnected pin gives S_FALSE. It is refused outside
// the stopped state because streaming uses the peer and allocator without a lock.
HRESULT TKEL_WriteGraph::Disconnect(TKEL_Pin* pin) {
  if (!pin) return E_POINTER;
  TKEL_Pin* peer = pin->peer_;
  if (!peer) return S_FALSE;
  if (state_ != TKEL_FilterState::Stopped) return VFW_E_NOT_STOPPED;
  for (TKEL_Pin* p : {pin, peer}) {
    // Called while the pin's own peer, allocator and type are still set.
    p->BreakConnect();
    p->peer_ = nullptr;
    p->allocator_.reset();
    p->mt_ = TKEL_MediaType{};
  }
  return S_OK;
}

// Sorts by repeated passes. If a muxer, its encoder and the source were added in that order, the
// first pass places the source, the second the encoder and the third the muxer.
std::vector<TKEL_BaseFilter*> TKEL_WriteGraph::StreamOrder() const {
  // Upstream before downstream: a filter comes once everything feeding it has come.
  std::vector<TKEL_BaseFilter*> order;
  std::set<TKEL_BaseFilter*> placed;
  while (order.size() < filters_.size()) {
    size_t before = order.size();
    for (const auto& f : filters_) {
      if (placed.count(f.get())) continue;
      bool ready = true;
      for (int i = 0; i < f->GetPinCount(); ++i) {
        TKEL_Pin* p = f->GetPin(i);
        if (p->Direction == TKEL_PinDirection::Input && p->ConnectedTo() && !placed.count(p->ConnectedTo()->Filter))
          ready = false;
      }
      if (ready) {
        order.push_back(f.get());
        placed.insert(f.get());
      }
    }
    if (order.size() == before) break;  // a cycle: leave the rest unordered
  }
  // Filters in a cycle are appended so that they too are paused, run and stopped.
  for (const auto& f : filters_)
    if (!placed.count(f.get())) order.push_back(f.get());
  return order;
}

// Prepares the filters, with sources last because their threads start delivering in Pause. After a
// failure the rest are still tried, then the graph is stopped and the first error returned.
HRESULT TKEL_WriteGraph::Pause() {
  auto order = StreamOrder();
  HRESULT first = S_OK;
  // Downstream first, so that nothing is delivered to a filter that is not ready.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    HRESULT hr = (*it)->Pause();
    if (Failed(hr) && first == S_OK) first = hr;
  }
  if (Failed(first)) {
    Stop();
    return first;
  }
  state_ = TKEL_FilterState::Paused;
  return S_OK;
}

HRESULT TKEL_WriteGraph::Run() {
  if (state_ == TKEL_FilterState::Stopped) {
    HRESULT hr = Pause();
    if (Failed(hr)) return hr;
  }
  auto order = StreamOrder();
  for (auto it = order.rbegin(); it != order.rend(); ++it) (*it)->Run(0);
  state_ = TKEL_FilterState::Running;
  return S_OK;
}

// Upstream first: source threads have ended before the filters after them close, and a transform
// that delivers from StopStreaming finds its downstream filter still accepting. A failure does not
// interrupt the stop; the first one is returned.
HRESULT TKEL_WriteGraph::Stop() {
  HRESULT first = S_OK;
  for (TKEL_BaseFilter* f : StreamOrder()) {
    HRESULT hr = f->Stop();
    if (Failed(hr) && first == S_OK) first = hr;
  }
  state_ = TKEL_FilterState::Stopped;
  return first;
}

// Sets the time from which source pins drop their samples, in the unit of the sample times; a
// negative value removes the limit. The threads keep running, since dropped samples count as
// delivered. Gives VFW_E_NOT_FOUND if the graph has no source stream.
HRESULT TKEL_WriteGraph::ControlStream(int64_t stop) {
  bool any = false;
  for (const auto& f : filters_)
    for (int i = 0; i < f->GetPinCount(); ++i)
      if (auto* s = dynamic_cast<TKEL_SourceStream*>(f->GetPin(i))) {
        s->SetStreamStop(stop);
        any = true;
      }
  return any ? S_OK : VFW_E_NOT_FOUND;
}
