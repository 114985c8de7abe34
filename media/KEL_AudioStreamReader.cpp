/*
 * Decodes the audio of media objects and adds it block by block into a 32-bit mix. The manager
 * holds one reader per command: PrepareReader creates or refreshes it, ReleaseUnused drops those
 * the current pass did not touch. A reader's own thread builds, seeks and runs a graph from a
 * private copy of the object, and the graph hands its samples to ReceiveAudio. MixBlock first
 * calls PrepareRange, which turns block time into source time and lets held samples through, then
 * MixInto, which waits for them and adds them. Both sides share the buffer and the wanted range
 * under bufferLock_.
 */
#include "media/KEL_AudioStreamReader.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Program_Log.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "platform/ThreadName.h"

namespace {

// Media times here count 100 ns units, so this is one second.
constexpr int64_t kSecond = 10000000;
const char* const kLogSource = "MOX Audiomixing renderer";

// Replaces the master tick when set. It is read without a lock, so it has to be set before any
// reader thread runs.
std::function<uint32_t()> gTick;
uint32_t Tick() { return gTick ? gTick() : GetMasterTickMS(); }

// Deadline - now, kept within 100 ms .. 10 s.
uint32_t WaitTime(uint32_t deadline) {
  // The signed difference survives a wrap of the 32-bit tick: a deadline of 5 seen at 0xFFFFFFFB
  // gives 10, not a huge number. A deadline already past gives a negative value and so still 100
  // ms of waiting.
  const int64_t left = int64_t(int32_t(deadline - Tick()));
  return uint32_t(std::clamp<int64_t>(left, 100, 10000));
}

// Exists between the unit's Init and Finalize; outside that span the getter returns null.
std::unique_ptr<TKEL_AudioStreamReaderManager> gManager;

bool ProjectIsLoadingForMedia() {
  auto* engine = GlobalMediaManager.load();
  return engine && engine->ProjectLoading.load();
}

void LogReader(const std::string& text) { WriteLogLine(text, true, kLogSource); }

class TFFmpegReaderSource final : public IKEL_ReaderSource {
 public:
  HRESULT Analyse(TKEL_MediaInformator& informator, TKEL_streamingMEDIA_Player_BaseClass* player) override {
    return informator.BuildGraph(player, true, false);
  }
  std::unique_ptr<IKEL_MediaGraph> MakeGraph() override { return std::make_unique<TKEL_MediaGraph>(); }
};

}  // namespace

void SetAudioStreamReaderTickForTests(std::function<uint32_t()> tick) { gTick = std::move(tick); }

// ---- Events ----

void TKEL_ReaderEvent::Set() {
  {
    // The flag changes under the lock, so a waiter that has just found it clear is already asleep
    // when the notification comes and cannot miss it.
    std::lock_guard guard(lock_);
    set_ = true;
  }
  cv_.notify_all();
}
// The event stays set until this call: WaitAny does not consume it, so whoever waits has to reset
// it.
void TKEL_ReaderEvent::Reset() {
  std::lock_guard guard(lock_);
  set_ = false;
}
bool TKEL_ReaderEvent::IsSet() {
  std::lock_guard guard(lock_);
  return set_;
}

// Returns 0 for the first event, 1 for the second and -1 for a time-out or an abort, so a caller
// that must tell those two apart reads the flag itself. The first event wins when both are set.
int32_t TKEL_ReaderEvent::WaitAny(TKEL_ReaderEvent* a, TKEL_ReaderEvent* b, uint32_t timeoutMs,
                                  const std::atomic<bool>* abort) {
  // Short steps, so that the time-out follows the tick and an abort flag is seen soon; after
  // the first 50 ms of a wait the steps grow, or the many idle players of a show would each
  // wake 500 times a second.
  const uint32_t start = Tick();
  const auto began = std::chrono::steady_clock::now();
  while (true) {
    // Tested before the events, so an abort wins even over an event that is already set.
    if (abort && abort->load()) return -1;
    if (a->IsSet()) return 0;
    if (b && b->IsSet()) return 1;
    // Unsigned subtraction keeps the elapsed time right across a wrap of the tick. A time-out of 0
    // tests the events once and returns.
    if (uint32_t(Tick() - start) >= timeoutMs) return -1;
    // (A second event does not wake this one's condition: those waits keep the short step.)
    const bool longWait = !b && std::chrono::steady_clock::now() - began >= std::chrono::milliseconds(50);
    std::unique_lock guard(a->lock_);
    a->cv_.wait_for(guard, std::chrono::milliseconds(longWait ? 50 : 2), [&] { return a->set_; });
  }
}

// ---- Reader ----

TKEL_AudioStreamReader::TKEL_AudioStreamReader(TKEL_AudioStreamReaderManager* manager,
                                               TKEL_StreamingMediaDataObject* object, const void* key,
                                               int32_t address, int32_t state)
    : Key(key), Address(address), State(state), manager_(manager) {
  // The copy is filled on the creating thread, so CopyEquals and CopyHasAudio give proper answers
  // before the reader's thread has done anything.
  copy_ = std::make_unique<TKEL_StreamingMediaDataObject>();
  copy_->SetOwnerPlayer(this);
  copy_->Assign(object, true, true, false);
  {
    std::lock_guard guard(bufferLock_);
    // Start and end are equal, an empty range: ReceiveAudio holds samples back until PrepareRange
    // asks for a real one.
    wantedStart_ = wantedEnd_ = copy_->GetPlayFromPosRefTime();
  }
  SetMediaDataObject(object);
  seekPending_ = true;
  objectChanged_.Set();
  work_.Set();
  // Started last, because Execute uses the members set above. The two events already set make it
  // load the object first and then seek.
  thread_ = std::thread([this] { platform::NameThisThread("audio reader"); Execute(); });
}

TKEL_AudioStreamReader::~TKEL_AudioStreamReader() {
  // The flags are set before anything is woken, so a woken thread sees them and leaves instead of
  // waiting again.
  destroying_ = true;
  terminated_ = true;
  objectChanged_.Set();
  {
    // Frees a decode thread that is holding a sample back in ReceiveAudio before the graph is
    // stopped below.
    std::lock_guard guard(bufferLock_);
    wantedChanged_.notify_all();
  }
  {
    // graphLock_ keeps the pointer steady while the reader's thread may still be installing a new
    // graph.
    std::lock_guard graph(graphLock_);
    if (graph_) graph_->Stop();
  }
  // The thread is joined, never left running: everything below is its data.
  if (thread_.joinable()) thread_.join();
  std::lock_guard guard(objectLock_);
  if (attached_ && !attached_->IsReleased()) attached_->RemoveUser(this, attached_);
  attached_ = nullptr;
  copy_.reset();
}

// Attaching is a request to load: the reader registers as a user, and its thread copies the object
// and lets go of it in LoadAttachedObject. Attaching the object that is still attached does not
// start a second load.
void TKEL_AudioStreamReader::SetMediaDataObject(TKEL_StreamingMediaDataObject* object) {
  std::lock_guard guard(objectLock_);
  if (object == attached_) return;
  if (attached_ && !attached_->IsReleased()) attached_->RemoveUser(this, attached_);
  attached_ = object;
  if (attached_) attached_->AddUser(this);
  objectChanged_.Set();
}

// Null once the object has been loaded, since the reader then works from its copy.
TKEL_StreamingMediaDataObject* TKEL_AudioStreamReader::GetMediaDataObject() {
  std::lock_guard guard(objectLock_);
  return attached_;
}

// Compares with the copy rather than the attached object, which is gone after loading.
// PrepareReader uses this to decide whether a reload is due.
bool TKEL_AudioStreamReader::CopyEquals(TKEL_StreamingMediaDataObject* object) {
  std::lock_guard guard(objectLock_);
  return copy_ && copy_->IsEqualTo(object, false, false, true);
}

bool TKEL_AudioStreamReader::CopyHasAudio() {
  std::lock_guard guard(objectLock_);
  return copy_ && copy_->HasAudio();
}

// A new object takes precedence over seek and run work, which needs the graph that the load
// builds. PrepareRange waits on idle_, so this loop raises it when no load or seek is left and
// lowers it while it works.
void TKEL_AudioStreamReader::Execute() {
  while (!terminated_ && !destroying_) {
    // A failed graph has nothing pending either: the mix must not wait for it.
    if (!destroying_ && ((graphReady_ && !seekPending_) || graphFailed_) && !objectChanged_.IsSet())
      idle_.Set();
    else
      idle_.Reset();
    const int32_t which = TKEL_ReaderEvent::WaitAny(&objectChanged_, &work_, 5000);
    // A time-out just goes round again, which also brings idle_ up to date.
    if (which < 0 || destroying_) continue;
    try {
      idle_.Reset();
      if (objectChanged_.IsSet()) {
        objectChanged_.Reset();
        LoadAttachedObject();
      } else if (work_.IsSet()) {
        work_.Reset();
        TKEL_GraphState state = TKEL_GraphState::Stopped;
        if (graph_ && graphReady_) {
          graph_->GetState(0, state);
          // The request is cleared before the wanted start is read, so one that arrives during the
          // seek raises the flag again and gets its own pass.
          if (seekPending_.exchange(false)) {
            if (state == TKEL_GraphState::Running) {
              // A running graph is paused for the seek. The state read afterwards then lets the
              // Run below start it again.
              graph_->Pause();
              graph_->GetState(1000, state);
            }
            int64_t wanted;
            {
              std::lock_guard guard(bufferLock_);
              wanted = wantedStart_;
            }
            Seek(wanted);
          }
          if (state != TKEL_GraphState::Running) {
            graph_->Run();
            graph_->GetState(1000, state);
          }
        }
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    } catch (const std::exception& e) {
      // An exception costs the graph but not the thread, which stays ready for the next object.
      LogReader(e.what());
      TearDown();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  TearDown();
  // A mixer still waiting in MixInto or PrepareRange is released, as this thread will signal
  // nothing more.
  complete_.Set();
  idle_.Set();
  finished_.Set();
}

void TKEL_AudioStreamReader::TearDown() {
  // Cleared before the graph goes, so MixInto returns 0 at once instead of waiting for samples.
  // The graph object itself is kept and opened again by the next build.
  graphReady_ = false;
  if (graph_) {
    if (auto* manager = GetStreamingMediaObjectsManager())
      manager->ReleaseGraph(graph_.get(), this);
    else
      graph_->Close();
  }
}

void TKEL_AudioStreamReader::LoadAttachedObject() {
  bool built = false;
  // The repeats are for a copy that failed, with 100 ms between attempts. A build is tried once,
  // whatever its result, because the loop is left after it.
  for (int attempt = 0; attempt < 5 && !built && !destroying_; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bool build = false;
    TKEL_StreamingMediaDataObject* source = nullptr;
    {
      std::lock_guard guard(objectLock_);
      // An open graph is closed before the copy it was built from is overwritten with a different
      // object.
      if (graph_ && graph_->IsOpen() && attached_ && !copy_->IsEqualTo(attached_, true, false, true)) TearDown();
      // With nothing attached, or an object equal to the copy, as after construction, the copy is
      // used as it stands.
      if (!attached_ || copy_->IsEqualTo(attached_, false, false, true)) {
        build = true;
      } else {
        copy_->Assign(attached_, true, true, false);
        build = !copy_->AssignFailed;
      }
      source = attached_;
    }
    if (!build) continue;
    built = BuildReaderGraph();
    // The build ran without this lock, so another object may have been attached meanwhile. That is
    // why source is compared with attached_ before anything is written back.
    std::lock_guard guard(objectLock_);
    // What the build learned goes back into the object, under its write lock (Assign takes
    // it); the object stays attached until then, so it cannot be freed meanwhile.
    if (built && source && source == attached_ && !source->IsEqualTo(copy_.get(), false, false, true)) {
      source->Assign(copy_.get(), true, true, false);
      // The write-back changes project data, so the project is marked as modified, except during
      // loading.
      if (!ProjectIsLoadingForMedia()) QueueProjectModified();
    }
    // The reader works from its copy from here on.
    if (attached_) {
      if (!attached_->IsReleased()) attached_->RemoveUser(this, attached_);
      attached_ = nullptr;
    }
    break;
  }
  if (!built) {
    // graphFailed_ makes PrepareRange return false at once, so a file that cannot be opened does
    // not hold up each block.
    graphReady_ = false;
    graphFailed_ = true;
  }
}

bool TKEL_AudioStreamReader::BuildReaderGraph() {
  if (!graph_) {
    // Created and given its sink outside the lock, then published under it, so the destructor sees
    // either no graph or a complete one. Later builds reuse it.
    auto graph = manager_->Source().MakeGraph();
    graph->SetSink(this);
    std::lock_guard guard(graphLock_);
    graph_ = std::move(graph);
  }
  {
    std::lock_guard guard(bufferLock_);
    // Nothing of the previous object may remain. INT64_MIN in nextFrame_ means that there is no
    // earlier block to join on to.
    raw_.clear();
    converted_.clear();
    convertedFrames_ = 0;
    previous_.clear();
    received_ = 0;
    currentPosition_ = -1;
    bufferedStart_ = bufferedEnd_ = 0;
    nextFrame_ = INT64_MIN;
  }
  TKEL_MediaInformator* informator = copy_->GetInformator();
  // The analysis comes before the opening, because the graph is told below to use the filters it
  // found.
  const HRESULT built = manager_->Source().Analyse(*informator, this);
  if (Failed(built)) return false;
  TKEL_GraphSource source;
  source.Name = copy_->GetSourceName();
  source.CaptureDevice = copy_->GetSourceType() == 1;
  source.DeviceIndex = copy_->GetSourceIndex();
  TKEL_DSFilterID id;
  if (informator->GetUsedSourceFilterID(0, id)) source.Demuxer = id.Name;
  if (informator->GetUsedAudioFilterID(0, id)) source.AudioDecoder = id.Name;
  // A negative index, no stream chosen, falls back to the first stream.
  source.AudioStream = std::max(0, copy_->GetAudioStreamIndex());
  const HRESULT opened = graph_->Open(source);
  graphReady_ = !Failed(opened);
  graphFailed_ = !graphReady_;
  if (!graphReady_) return false;
  {
    // The graph's lock is never taken under the buffer lock: its decode thread hands
    // samples in under its own lock and then takes the buffer lock.
    int64_t duration = graph_->GetDuration();
    // The longer of the two durations is used, so that a short one from the graph does not cut the
    // audio. PrepareRange takes 0 as no limit.
    if (informator->GetAudioStreamCount() > 0) duration = std::max(duration, informator->GetAudioStreamInfos(0).Duration);
    std::lock_guard guard(bufferLock_);
    duration_ = duration;
  }
  // Makes the next Seek read back where the newly opened graph really is.
  firstSeek_ = true;
  TKEL_GraphState state;
  graph_->GetState(0, state);
  if (state == TKEL_GraphState::Stopped) {
    graph_->Pause();
    graph_->GetState(1000, state);
  }
  return true;
}

bool TKEL_AudioStreamReader::SeekIsPreRolled() const {
  // MPEG audio needs a long run-in before its samples are right.
  static const TGUID kMPEG1Audio = GUIDFromText("{E436EB87-524F-11CE-9F53-0020AF0BA770}");
  static const TGUID kMPEGPayload = GUIDFromText("{00000050-0000-0010-8000-00AA00389B71}");
  static const TGUID kMP3 = GUIDFromText("{00000055-0000-0010-8000-00AA00389B71}");
  TKEL_MediaInformator* informator = copy_->GetInformator();
  if (informator->GetAudioStreamCount() == 0) return false;
  const TGUID subtype = informator->GetAudioStreamInfos(std::max(0, copy_->GetAudioStreamIndex())).MediaType.Subtype;
  return subtype == kMPEG1Audio || subtype == kMPEGPayload || subtype == kMP3;
}

// Positions the graph ahead of the wanted time, so that the decoder has run in by then. For 12 s
// it goes to 11 s, or to 7 s with MPEG audio; for 0.4 s the clamp gives 0. The run-in samples pass
// through ReceiveAudio without entering the buffer.
void TKEL_AudioStreamReader::Seek(int64_t position) {
  const int64_t preRoll = SeekIsPreRolled() ? 5 * kSecond : kSecond;
  int64_t base;
  {
    std::lock_guard guard(bufferLock_);
    received_ = 0;
    base = std::clamp<int64_t>(position - preRoll, 0, std::max<int64_t>(duration_, 0));
    seekBase_ = base;
    // Equal ends mark the buffer as empty at the new position. nextFrame_ is reset below, so that
    // the first block after a jump is not joined to the one before it.
    bufferedStart_ = bufferedEnd_ = base;
    raw_.clear();
    convertedFlag_ = false;
    previous_.clear();
    previousStart_ = previousEnd_ = base;
    nextFrame_ = INT64_MIN;
  }
  // Cleared before the graph moves, so that an end reported from the new position is not wiped
  // out.
  endOfStream_ = false;
  ++seekCount_;
  graph_->SetPositions(base, duration_);
  TKEL_GraphState state;
  graph_->GetState(10000, state);
  if (firstSeek_) {
    firstSeek_ = false;
    int64_t actual = base, stop = 0;
    if (!Failed(graph_->GetPositions(actual, stop))) base = actual;
  }
  std::lock_guard guard(bufferLock_);
  seekBase_ = base;
  currentPosition_ = base;
}

// Tells the reader which source range the next block needs and returns whether MixInto has
// something to expect. It does not wait for samples, but waits for a pending load or seek to
// finish, within the deadline.
bool TKEL_AudioStreamReader::PrepareRange(int32_t playerIndex, const TKEL_MixFormat& format,
                                          const std::atomic<bool>& abort, uint32_t deadline, int64_t blockEnd,
                                          int64_t blockStart) {
  {
    std::lock_guard guard(bufferLock_);
    // With this cleared first, each early return below leaves the reader silent for this block and
    // its samples held back.
    prepared_ = false;
  }
  if (playerIndex != 0 || format.SampleRate <= 0 || destroying_ || !CopyHasAudio() || graphFailed_) return false;
  // Only an abort gives up here; after a plain time-out the preparation goes on.
  if (TKEL_ReaderEvent::WaitAny(&idle_, nullptr, WaitTime(deadline), &abort) < 0 && abort) {
    if (!work_.IsSet()) work_.Set();
    return false;
  }
  // Asked again, since the build may have failed during the wait.
  if (graphFailed_) return false;
  int64_t startPos, endPos, playFrom, playTo;
  double rate;
  {
    // Copied out and released before bufferLock_ is taken, so the two locks are not held together.
    // The clamp keeps a rate of 0 from becoming a division by zero later.
    std::lock_guard guard(objectLock_);
    startPos = copy_->GetStartPosRefTime();
    endPos = copy_->GetEndPosRefTime();
    playFrom = copy_->GetPlayFromPosRefTime();
    playTo = copy_->GetPlayToPosRefTime();
    rate = std::clamp(copy_->GetPlaybackRate(), 0.001, 1000.0);
  }
  std::unique_lock guard(bufferLock_);
  if (blockEnd <= startPos || blockStart >= endPos) {
    // Before the object: be positioned at its start when the mix gets there, unless what is
    // buffered already begins there.
    if (blockEnd <= startPos && !seekPending_ && currentPosition_ > playFrom &&
        !(bufferedEnd_ > bufferedStart_ && bufferedStart_ <= playFrom)) {
      wantedStart_ = wantedEnd_ = playFrom;
      seekPending_ = true;
      work_.Set();
    }
    return false;
  }
  output_ = format;
  rate_ = rate;
  // Silence at the head of the block. If the block begins 30 ms before the object, this is 300000,
  // or 1440 frames at 48 kHz.
  offset_ = std::max<int64_t>(0, startPos - blockStart);
  blockLength_ = blockEnd - blockStart;
  // For an object at 10 s that plays from 2 s at rate 2, a block from 10.5 to 10.6 s needs the
  // source from 3.0 to 3.2 s. The max covers a block that begins before the object.
  wantedStart_ = std::max(playFrom, playFrom + int64_t(double(blockStart - startPos) * rate));
  wantedEnd_ = int64_t(double(playFrom) + double(blockEnd - startPos) * rate);
  if (wantedEnd_ <= wantedStart_) return false;
  // The range is cut at the end of the media and at the play-to position. A source overhang of 0.2
  // s at rate 2 shortens the block by 0.1 s, so the rest stays silent.
  for (const int64_t limit : {duration_, playTo}) {
    if (limit <= 0) continue;
    if (wantedStart_ >= limit) return false;
    if (wantedEnd_ > limit) {
      blockLength_ -= int64_t(double(wantedEnd_ - limit) / rate);
      wantedEnd_ = limit;
    }
  }
  // The start may lie up to a second before the buffer and still count as served; MixInto then
  // begins later within the block.
  const bool serves = !seekPending_ && !raw_.empty() && bufferedStart_ - kSecond <= wantedStart_ &&
                      wantedEnd_ <= bufferedEnd_;
  if (!serves) {
    // Small gaps ahead are decoded through, which spares a seek with its run-in. With a buffer
    // ending at 20 s, a start at 28 s reads on, while one at 31 s seeks.
    const bool seek = seekPending_ || wantedStart_ > bufferedEnd_ + 10 * kSecond || wantedStart_ < bufferedStart_ - kSecond;
    if (seek && !seekPending_) {
      seekPending_ = true;
      previous_.clear();
      previousStart_ = previousEnd_ = wantedStart_;
    }
  }
  prepared_ = true;
  // Reset before the renderer may pass more samples, so that its signal is not lost.
  if (serves)
    complete_.Set();
  else
    complete_.Reset();
  wantedChanged_.notify_all();
  guard.unlock();
  if (!serves) {
    TKEL_GraphState state = TKEL_GraphState::Stopped;
    {
      std::lock_guard graph(graphLock_);
      if (graph_) graph_->GetState(0, state);
    }
    // A running graph delivers by itself once the range is set; the reader's thread is needed for
    // a seek or to start the graph.
    if (seekPending_ || state != TKEL_GraphState::Running) work_.Set();
  }
  return true;
}

// True when the block was prepared but MixInto did not get its samples, either by a time-out or
// because the buffer missed the range.
bool TKEL_AudioStreamReader::IsIncomplete() {
  std::lock_guard guard(bufferLock_);
  return graphReady_ && prepared_ && !completeFlag_;
}

// Converts the whole buffer afresh with a new resampler, so no filter state carries over from an
// earlier call. False means that the resampler could not be set up.
bool TKEL_AudioStreamReader::Convert(const TKEL_MixFormat& format) {
  // 16-bit PCM arrives from the graph; the rate stage takes it to the mixer's rate at the
  // object's playback rate (speed and pitch change together).
  const int32_t channels = std::max(1, input_.Channels);
  const int32_t inFrames = int32_t(raw_.size() / size_t(2 * channels));
  convertedFrames_ = 0;
  if (inFrames <= 0 || input_.SampleRate <= 0) return true;
  const int64_t inRate = int64_t(input_.SampleRate) * 1000;
  // Playing faster lowers the output rate. From 44100 Hz to a 48000 Hz mixer at rate 2 the pair is
  // 44100000 to 24000000, so one second of source becomes 24000 frames, half a second of the mix.
  const int64_t outRate = std::llround(double(format.SampleRate) * 1000.0 / rate_);
  if (inRate == outRate) {
    converted_.resize(size_t(inFrames) * size_t(channels));
    std::memcpy(converted_.data(), raw_.data(), converted_.size() * 2);
    convertedFrames_ = inFrames;
    return true;
  }
  AVChannelLayout layout;
  av_channel_layout_default(&layout, channels);
  // The two rates in thousandths: the ratio carries the playback rate exactly.
  SwrContext* swr = nullptr;
  if (swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, int(outRate), &layout, AV_SAMPLE_FMT_S16, int(inRate), 0,
                          nullptr) < 0 ||
      swr_init(swr) < 0) {
    swr_free(&swr);
    return false;
  }
  // The expected length rounded up, plus room for the frames that the flush below adds.
  const int32_t capacity = int32_t(av_rescale_rnd(inFrames, outRate, inRate, AV_ROUND_UP)) + 256;
  std::vector<int16_t> out(size_t(capacity) * size_t(channels));
  uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out.data())};
  const uint8_t* inPlanes[1] = {raw_.data()};
  int32_t got = swr_convert(swr, outPlanes, capacity, inPlanes, inFrames);
  if (got < 0) got = 0;
  uint8_t* tail[1] = {reinterpret_cast<uint8_t*>(out.data() + size_t(got) * size_t(channels))};
  // A null input drains what the filter still holds; without it the end of the buffer would be
  // missing.
  const int32_t flushed = swr_convert(swr, tail, capacity - got, nullptr, 0);
  if (flushed > 0) got += flushed;
  swr_free(&swr);
  RestoreFloatingPointEnvironment();
  converted_.assign(out.begin(), out.begin() + size_t(got) * size_t(channels));
  convertedFrames_ = got;
  return true;
}

// Adds to master rather than overwriting it and returns the number of frames added. PrepareRange
// must have been called for the same block and format, since the offsets and the rate come from
// there.
int32_t TKEL_AudioStreamReader::MixInto(int32_t playerIndex, int32_t* master, const std::atomic<bool>& abort,
                                        uint32_t deadline, double gain, int32_t frames, const TKEL_MixFormat& format,
                                        int32_t capacity) {
  {
    std::lock_guard guard(bufferLock_);
    if (!graphReady_ || !prepared_ || frames <= 0 || terminated_ || destroying_ || playerIndex != 0 || abort)
      return 0;
  }
  // After the end no further sample will raise complete_, so what is buffered is used without
  // waiting.
  if (!endOfStream_) {
    if (TKEL_ReaderEvent::WaitAny(&complete_, nullptr, WaitTime(deadline), &abort) != 0) {
      std::lock_guard guard(bufferLock_);
      completeFlag_ = false;
      return 0;
    }
  }
  complete_.Reset();
  std::lock_guard guard(bufferLock_);
  if (endOfStream_) completeFlag_ = true;
  // Without any overlap there is nothing to mix, and the block counts as incomplete.
  if (raw_.empty() || bufferedEnd_ <= wantedStart_ || bufferedStart_ >= wantedEnd_) {
    completeFlag_ = false;
    return 0;
  }
  completeFlag_ = true;
  // The conversion is kept while the buffer stays the same; Seek and ReceiveAudio clear the flag
  // when they change it. A failed conversion is not repeated before that either.
  if (!convertedFlag_) {
    try {
      if (!Convert(format)) convertedFrames_ = 0;
    } catch (const std::exception& e) {
      LogReader(e.what());
      convertedFrames_ = 0;
    }
    convertedFlag_ = true;
  }
  const int64_t outRate = format.SampleRate;
  // Rounded, not truncated: block times carry the truncation of 100 ns units, which would
  // otherwise move a start by one frame.
  auto toFrames = [&](int64_t t) { return std::llround(double(t) * double(outRate) / double(kSecond)); };
  int32_t first = int32_t(std::clamp<int64_t>(toFrames(offset_), 0, frames));
  const int32_t last = int32_t(std::clamp<int64_t>(toFrames(blockLength_), 0, frames));
  // An index into the converted frames, which already carry the playback rate: one second of
  // source at rate 2 and 48 kHz is 24000 frames, hence the division by rate_.
  int64_t source = std::llround(double(wantedStart_ - bufferedStart_) * double(outRate) / double(kSecond) / rate_);
  // The buffer begins after the wanted start, so the output begins later by the missing frames:
  // -480 moves it on by 480, 10 ms at 48 kHz.
  if (source < 0) {
    first = int32_t(std::min<int64_t>(frames, first - source));
    source = 0;
  }
  // Consecutive blocks join where the previous one ended.
  const int64_t bufferedFrame = std::llround(double(bufferedStart_) * double(outRate) / double(kSecond) / rate_);
  if (nextFrame_ != INT64_MIN && std::llabs(bufferedFrame + source - nextFrame_) <= 10)
    source = std::max<int64_t>(0, nextFrame_ - bufferedFrame);
  const int32_t channels = std::max(1, input_.Channels);
  const double factor = gain * copy_->GetAudioMasterVolumeFactor();
  int32_t added = 0;
  const int32_t outChannels = std::max(1, format.Channels);
  for (int32_t d = first; d < last && source < convertedFrames_ && d < capacity; ++d, ++source) {
    const int16_t* in = &converted_[size_t(source) * size_t(channels)];
    int32_t* out = master + size_t(d) * size_t(outChannels);
    for (int32_t c = 0; c < outChannels; ++c) {
      // Mono goes to each output channel. Otherwise output 0 takes input 0 and the other outputs
      // take input 1; further input channels are not mixed.
      const int16_t sample = in[channels == 1 ? 0 : std::min(c, 1)];
      // The sum is 32 bits wide, so two full 16-bit samples add up to 65534 here without being
      // cut.
      out[c] += int32_t(std::lround(factor * sample));
    }
    ++added;
  }
  nextFrame_ = bufferedFrame + source;
  return added;
}

// Refuses anything but 16-bit samples, because Convert counts two bytes per sample.
bool TKEL_AudioStreamReader::AcceptAudioFormat(const TKEL_AudioSampleFormat& format) {
  std::lock_guard guard(bufferLock_);
  input_ = format;
  return format.BitsPerSample == 16 && format.Channels > 0;
}

// Runs on the graph's decode thread, and holding it here keeps the decoder from running far ahead
// of the mix. False means the wait was cancelled; true also covers samples that are dropped.
bool TKEL_AudioStreamReader::ReceiveAudio(const TKEL_AudioSample& sample, const std::atomic<bool>& cancel) {
  std::unique_lock guard(bufferLock_);
  // Hold the sample back until the mixer wants source time up to it.
  while (!(prepared_ && wantedEnd_ > wantedStart_ && sample.Start <= wantedEnd_)) {
    if (cancel || flushing_ || destroying_) return false;
    wantedChanged_.wait_for(guard, std::chrono::milliseconds(5));
  }
  // While a seek is pending the samples still belong to the old position and are dropped.
  if (flushing_ || destroying_ || seekPending_) return true;
  if (sample.Stop <= sample.Start || input_.BitsPerSample == 0 || sample.Size <= 0) return true;
  try {
    // A block often starts inside the sample delivered last. With 3.0 to 3.1 s in previous_ and a
    // wanted start of 3.05 s, the sample from 3.1 s alone would leave a gap, so the previous one
    // has to be in the buffer too.
    if (!previous_.empty() && previousStart_ <= wantedStart_ && wantedStart_ <= previousEnd_) {
      if (!raw_.empty() && bufferedStart_ <= wantedStart_ && bufferedEnd_ == previousEnd_) {
        // The buffer runs on without a break: it keeps the second before the wanted start,
        // so that a short step back within the slack the mix allows still has its audio.
        const int64_t keepFrom = wantedStart_ - kSecond;
        // With a buffer from 3.0 s and a wanted start of 5.5 s, audio is kept from 4.5 s: 1.5 s
        // goes, 66150 frames at 44100 Hz.
        const int64_t drop = keepFrom > bufferedStart_ ? (keepFrom - bufferedStart_) * input_.SampleRate / kSecond : 0;
        const size_t bytes = size_t(drop) * size_t(std::max(1, input_.BlockAlign));
        if (drop > 0 && bytes < raw_.size()) {
          raw_.erase(raw_.begin(), raw_.begin() + std::ptrdiff_t(bytes));
          rawTrimmedFrames_ += drop;
          // Computed from the origin and the total of trimmed frames, so the truncation of single
          // trims does not add up to a drift.
          bufferedStart_ = rawOrigin_ + rawTrimmedFrames_ * kSecond / input_.SampleRate;
        }
      } else {
        raw_ = previous_;
        bufferedStart_ = rawOrigin_ = previousStart_;
        rawTrimmedFrames_ = 0;
        bufferedEnd_ = previousEnd_;
      }
      convertedFlag_ = false;
    }
    previous_.assign(sample.Data, sample.Data + sample.Size);
    previousStart_ = sample.Start;
    previousEnd_ = sample.Stop;
    received_ += sample.Size;
    currentPosition_ = sample.Start;
    // Samples wholly before the wanted range, such as the run-in after a seek, are remembered in
    // previous_ but not buffered.
    if (prepared_ && sample.Stop >= wantedStart_ && sample.Start < wantedEnd_) {
      if (!raw_.empty() && sample.Start >= bufferedStart_) {
        raw_.insert(raw_.end(), sample.Data, sample.Data + sample.Size);
      } else {
        raw_.assign(sample.Data, sample.Data + sample.Size);
        bufferedStart_ = bufferedEnd_ = rawOrigin_ = sample.Start;
        rawTrimmedFrames_ = 0;
      }
      bufferedStart_ = std::min(bufferedStart_, sample.Start);
      bufferedEnd_ = std::max(bufferedEnd_, sample.Stop);
      convertedFlag_ = false;
    }
  } catch (const std::exception& e) {
    LogReader(e.what());
  }
  // The mixer is woken once the buffer reaches the end of its range, not for each sample.
  if (bufferedEnd_ >= wantedEnd_ || endOfStream_) complete_.Set();
  return true;
}

// The flag is set before the event, so a MixInto woken by it knows that no more will come and
// takes what there is.
void TKEL_AudioStreamReader::EndOfStream() {
  endOfStream_ = true;
  if (!destroying_) complete_.Set();
}

// ---- Manager ----

TKEL_AudioStreamReaderManager::TKEL_AudioStreamReaderManager(IKEL_ReaderSource* source) : source_(source) {}

IKEL_ReaderSource& TKEL_AudioStreamReaderManager::Source() const {
  static TFFmpegReaderSource ffmpeg;
  return source_ ? *source_ : ffmpeg;
}

TKEL_AudioStreamReaderManager::~TKEL_AudioStreamReaderManager() { Clear(); }

bool TKEL_AudioStreamReaderManager::Lock(uint32_t timeoutMs) {
  return lock_.LockFor(timeoutMs);
}
void TKEL_AudioStreamReaderManager::Unlock() { lock_.unlock(); }

int32_t TKEL_AudioStreamReaderManager::Count() {
  std::lock_guard guard(lock_);
  return int32_t(readers_.size());
}

// The index follows the order of the keys and shifts as readers come and go. The pointer lasts as
// long as the reader does; PrepareReader, ReleaseUnused and Clear can delete it.
TKEL_AudioStreamReader* TKEL_AudioStreamReaderManager::GetReader(int32_t index) {
  std::lock_guard guard(lock_);
  if (index < 0 || index >= int32_t(readers_.size())) return nullptr;
  return std::next(readers_.begin(), index)->second;
}

// Keeps one reader per command pointer and returns whether there is one afterwards. ReleaseUnused
// must follow with the same passTick, or it drops the readers touched here.
bool TKEL_AudioStreamReaderManager::PrepareReader(int32_t state, int32_t address, uint32_t passTick,
                                                  TKEL_StreamingMediaDataObject* object, const void* command) {
  // The object's fields under its read lock: a reader's thread writes back what its build
  // learned under the write lock.
  bool wanted = false;
  // While the program closes, without an object or when its read lock is refused, wanted stays
  // false, and a reader the command already has is deleted below.
  if (!ProgramClosing && object && object->BeginRead()) {
    wanted = !object->GetSourceName().empty() && object->HasAudio() &&
             object->GetLoadPosRefTime() != object->GetPlayToPosRefTime();
    object->EndRead();
  }
  if (wanted) {
    TKEL_AudioStreamReader* reader = nullptr;
    {
      std::lock_guard guard(lock_);
      if (auto it = readers_.find(command); it != readers_.end()) reader = it->second;
    }
    if (reader) {
      // An unchanged object leaves the reader running without a break; a reload would interrupt
      // its audio.
      if (!reader->CopyEquals(object)) reader->SetMediaDataObject(object);
      reader->State = state;
      reader->Address = address;
      reader->LastTouched = passTick;
      return true;
    }
    try {
      reader = new TKEL_AudioStreamReader(this, object, command, address, state);
      reader->LastTouched = passTick;
    } catch (const std::exception& e) {
      LogReader(e.what());
      return false;
    }
    // The lookup and this insertion take the lock separately, which relies on calls for the same
    // command not overlapping.
    std::lock_guard guard(lock_);
    readers_[command] = reader;
    return true;
  }
  TKEL_AudioStreamReader* gone = nullptr;
  {
    std::lock_guard guard(lock_);
    if (auto it = readers_.find(command); it != readers_.end()) {
      gone = it->second;
      readers_.erase(it);
    }
  }
  delete gone;  // outside the lock: it waits for the reader's thread
  return false;
}

// Readers are taken out of the map under the lock and deleted after it, so joining their threads
// does not block other users of the manager.
void TKEL_AudioStreamReaderManager::ReleaseUnused(uint32_t passTick) {
  std::vector<TKEL_AudioStreamReader*> unused;
  {
    std::lock_guard guard(lock_);
    for (auto it = readers_.begin(); it != readers_.end();) {
      if (!it->second->CopyHasAudio() || it->second->LastTouched != passTick) {
        unused.push_back(it->second);
        it = readers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (TKEL_AudioStreamReader* reader : unused) {
    try {
      delete reader;
    } catch (const std::exception& e) {
      LogReader(e.what());
    }
  }
}

// Takes the reader out of the map without deleting it.
void TKEL_AudioStreamReaderManager::Remove(TKEL_AudioStreamReader* reader) {
  std::lock_guard guard(lock_);
  if (reader) readers_.erase(reader->Key);
}

void TKEL_AudioStreamReaderManager::Clear() {
  std::map<const void*, TKEL_AudioStreamReader*> all;
  {
    std::lock_guard guard(lock_);
    all.swap(readers_);
  }
  for (auto& [key, reader] : all) delete reader;
}

// hasData and incomplete are raised here but not cleared, so the caller sets them to false
// beforehand. After an abort master may hold part of the readers' audio.
void TKEL_AudioStreamReaderManager::MixBlock(int32_t playerIndex, int32_t* master, int32_t frames,
                                             const TKEL_MixFormat& format, int64_t blockStart, int64_t blockEnd,
                                             double gain, const std::atomic<bool>& abort, uint32_t deadline,
                                             bool& hasData, bool& incomplete) {
  // Held for the whole block, so no reader can be taken out and deleted while it is mixed. The
  // first loop prepares all readers before the second waits for any, so they decode side by side.
  std::lock_guard guard(lock_);
  for (auto& [key, reader] : readers_) reader->PrepareRange(playerIndex, format, abort, deadline, blockEnd, blockStart);
  for (auto& [key, reader] : readers_) {
    // Inactive readers were still prepared above, so their audio is in place when they become
    // active.
    if (reader->State != TKEL_AudioStreamReader::kStateActive) continue;
    if (reader->MixInto(playerIndex, master, abort, deadline, gain, frames, format, frames) > 0) hasData = true;
    if (abort) return;
    if (!incomplete && reader->IsIncomplete()) incomplete = true;
  }
}

// ---- Unit ----

TKEL_AudioStreamReaderManager* GetAudioStreamReaderManager() { return gManager.get(); }

void InitUnit_AudioStreamReaderManager() {
  StartupManager_InitUnit("MOX_AudioStreamReaderManager");
  if (!gManager) gManager = std::make_unique<TKEL_AudioStreamReaderManager>();
}

// Destroying the manager joins the threads of its readers, so they have ended before the unit
// reports itself finalized.
void FinalizeUnit_AudioStreamReaderManager() {
  gManager.reset();
  StartupManager_FinalizeUnit("MOX_AudioStreamReaderManager");
}
