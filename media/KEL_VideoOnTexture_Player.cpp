#include "media/KEL_VideoOnTexture_Player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <strings.h>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Program_Log.h"
#include "media/KEL_AV_LoopAndPlaylist_Player.h"
#include "media/KEL_MultibufferSampleList.h"
#include "media/KEL_VideoObjects_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "platform/ThreadName.h"

namespace {

constexpr int64_t kUnitsPerMs = 10000;

int64_t RoundHalfEven(double v) { return int64_t(std::nearbyint(v)); }

bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// A pause between passes that ends as soon as the player is to end.
void PlayerSleep(uint32_t ms, const std::atomic<bool>& terminate) {
  TKEL_ReaderEvent never;
  TKEL_ReaderEvent::WaitAny(&never, nullptr, ms, &terminate);
}

}  // namespace

TKEL_VideoOnTexture_Player::TKEL_VideoOnTexture_Player(TGlobal_VideoObjectsManager* manager, int32_t number)
    : Manager(manager),
      Number(number),
      Name("MOX_VideoOnTexturePlayer_" + std::to_string(number)),
      DisplayName("Player[" + std::to_string(number) + "]") {
  TKEL_MultibufferEnvironment memory;
  memory.AvailableMemory = [](int64_t& available) {
    int64_t workingSet = 0;
    return GetMemoryUsage(workingSet, available);
  };
  memory.KeepFreeBytes = [this] { return Show()->MultibufferKeepRAMFreeMB() << 20; };
  memory.TrimAllLists = [this] { return Manager->TrimMultiBuffers(); };
  VideoRenderer_ = std::make_unique<TKEL_VideoRenderFilter>([this] { return Tick(); }, [this] { WakeEvent.Set(); },
                                                            memory);
  // Read on the decode and engine threads: flags and atomics only.
  TKEL_VideoTimingPeers timing;
  timing.Running = [this] { return Show()->GetPlayStatus() == 3; };
  timing.FrameExact = [this] { return Show()->IsFrameExactMode(); };
  timing.Speed = [this] { return OwnClock.load() ? LoopRate.load() : MediaRate.load(); };
  timing.ClaimTimingSlot = [this](uint32_t& ticket, float smoothedMs, float periodMs) {
    return Manager->ClaimVideoTimingSlot(ticket, smoothedMs, periodMs);
  };
  timing.RequestTimingSlot = [this] { Manager->SetTimingPlayer(Number); };
  timing.IsTimingPlayer = [this] { return Manager->TimingPlayer() == Number; };
  timing.RequestBufferFill = [this](const std::function<bool()>& abandon) { return RequestBufferFill(abandon); };
  timing.BufferingValues = [this](int64_t& fillStart, int64_t& fillEnd, int64_t& limit) {
    fillStart = BufferWindowStart.load();
    fillEnd = BufferWindowEnd.load();
    limit = BufferWindowLimit.load();
  };
  VideoRenderer_->SetTimingPeers(std::move(timing));
  OwnMediaObject = std::make_unique<TKEL_StreamingMediaDataObject>();
  OwnMediaObject->SetOwnerPlayer(this);
  thread_ = std::thread([this] { platform::NameThisThread("video player"); Execute(); });
}

TKEL_VideoOnTexture_Player::~TKEL_VideoOnTexture_Player() {
  Busy = true;
  SetActive(false, false);
  TerminateRequested = true;
  WakeEvent.Set();
  if (thread_.joinable()) thread_.join();
  std::lock_guard guard(MediaLock);
  if (MediaObject_ && !MediaObject_->IsReleased()) MediaObject_->RemoveUser(this, MediaObject_);
  MediaObject_ = nullptr;
}

IKEL_VideoPlayerShow* TKEL_VideoOnTexture_Player::Show() { return Manager->Show(); }
uint32_t TKEL_VideoOnTexture_Player::Tick() { return Show()->MasterTick(); }

// ---- Slots ----

bool TKEL_VideoOnTexture_Player::IsReady() { return ActiveEvent.IsSet() && !ProgramClosing.load(); }

void TKEL_VideoOnTexture_Player::SetMediaDataObject(TKEL_StreamingMediaDataObject* object) {
  {
    std::lock_guard guard(MediaLock);
    if (object == MediaObject_) return;
    if (MediaObject_ && !MediaObject_->IsReleased()) MediaObject_->RemoveUser(this, MediaObject_);
    MediaObject_ = object;
    if (object) object->AddUser(this);
  }
  WakeEvent.Set();
}

TKEL_StreamingMediaDataObject* TKEL_VideoOnTexture_Player::GetMediaDataObject() { return OwnMediaObject.get(); }

IKEL_MediaDataObject* TKEL_VideoOnTexture_Player::MediaDataObject() {
  std::lock_guard guard(MediaLock);
  return MediaObject_;
}

void TKEL_VideoOnTexture_Player::SetMediaDataObject(IKEL_MediaDataObject* media) {
  SetMediaDataObject(dynamic_cast<TKEL_StreamingMediaDataObject*>(media));
}

void TKEL_VideoOnTexture_Player::RequestRestart() {
  {
    std::lock_guard guard(RestartLock);
    RestartRequested = true;
  }
  MediaReadyEvent.Reset();
  WakeEvent.Set();
}

bool TKEL_VideoOnTexture_Player::IsRestartRequested() {
  std::lock_guard guard(RestartLock);
  return RestartRequested;
}

bool TKEL_VideoOnTexture_Player::WaitUntilRunning(uint32_t timeoutMs) {
  return TKEL_ReaderEvent::WaitAny(&MediaReadyEvent, nullptr, timeoutMs, &TerminateRequested) == 0;
}

void TKEL_VideoOnTexture_Player::TriggerResync(bool resetPositions) {
  if (resetPositions) {
    std::lock_guard guard(ClockLock);
    LastSeekPos = -1;
    SyncAnchorMS = 0;
  }
  WakeEvent.Set();
}

void TKEL_VideoOnTexture_Player::SetActive(bool active, bool wait) {
  if (active) {
    ActiveAckEvent.Reset();
    MediaReadyEvent.Reset();  // set again once the thread has taken the media object
    ActiveEvent.Set();
    WakeEvent.Set();
    if (wait) TKEL_ReaderEvent::WaitAny(&ActiveAckEvent, nullptr, 30000, &TerminateRequested);
    return;
  }
  IdleEvent.Reset();
  ActiveEvent.Reset();
  WakeEvent.Set();
  for (int step = 0; wait && step < 15 && !ProgramClosing.load(); ++step)
    if (TKEL_ReaderEvent::WaitAny(&IdleEvent, nullptr, 2000) == 0) break;
}

bool TKEL_VideoOnTexture_Player::WakeIfInUse() {
  if (!InUse.load()) return true;
  WakeEvent.Set();
  return false;
}

void TKEL_VideoOnTexture_Player::SetDestinationTexture(const platform::TGLName& texture, bool clipToVideo) {
  std::lock_guard guard(DestinationsLock);
  Destinations_.clear();
  if (texture.Name) Destinations_.push_back({texture, clipToVideo, false});
}

void TKEL_VideoOnTexture_Player::AddDestinationTexture(const platform::TGLName& texture, bool clipToVideo) {
  if (!texture.Name) return;
  std::lock_guard guard(DestinationsLock);
  Destinations_.push_back({texture, clipToVideo, true});
}

std::vector<TKEL_VideoDestination> TKEL_VideoOnTexture_Player::Destinations() {
  std::lock_guard guard(DestinationsLock);
  return Destinations_;
}

TRect VideoDestRect(const TKEL_VideoDestination& destination, const TRect& video, int32_t width, int32_t height) {
  const TRect whole{0, 0, width, height};
  const bool known = video.Right > 0 && video.Bottom > 0;
  if (destination.Added) {
    if (destination.ClipToVideo && known && video.Right < width - 1 && video.Bottom < height - 1)
      return {video.Left + 1, video.Top + 1, video.Right + 1, video.Bottom + 1};
    return whole;
  }
  if (destination.ClipToVideo && known) {
    TRect r{video.Left, video.Top, std::min(video.Right, width), std::min(video.Bottom, height)};
    if (r.Right < width - 1 && r.Bottom < height - 1) r = {r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
    return r;
  }
  if (known && ((video.Right == width && video.Bottom < height) || (video.Bottom == height && video.Right < width)))
    return {0, 0, video.Right, video.Bottom};
  return whole;
}

std::string TKEL_VideoOnTexture_Player::GetStatusText() {
  std::lock_guard guard(StatusLock);
  return ErrorText.empty() ? StatusLine : StatusLine + "\r\n" + ErrorText;
}

void TKEL_VideoOnTexture_Player::SetStatusText(const std::string& text) {
  std::lock_guard guard(StatusLock);
  StatusLine = text;
}

void TKEL_VideoOnTexture_Player::AppendErrorText(const std::string& text) {
  std::lock_guard guard(StatusLock);
  ErrorText += text;
}

void TKEL_VideoOnTexture_Player::AttachLoopPlayer(TKEL_AV_LoopAndPlaylist_Player* loop,
                                                  std::function<int64_t()> clock) {
  std::lock_guard guard(ClockLock);
  LoopPlayer = loop;
  Alpha = 0;
  ClockCallback = std::move(clock);
}

void TKEL_VideoOnTexture_Player::DetachLoopPlayer() {
  std::lock_guard guard(ClockLock);
  LoopPlayer = nullptr;
  ClockCallback = nullptr;
  Alpha = 1.0;
  LoopRate = 1.0;
}

bool TKEL_VideoOnTexture_Player::HasClockCallback() {
  std::lock_guard guard(ClockLock);
  return bool(ClockCallback);
}

void SetPlayerFrameInvalid(TKEL_VideoOnTexture_Player* player, bool invalid) {
  if (player && player->VideoRenderer()) player->VideoRenderer()->SetSkipFrame(invalid);
}

// ---- Clock and media time ----

int64_t TKEL_VideoOnTexture_Player::GetClockTime() {
  std::lock_guard guard(ClockLock);
  if (!SyncToClock.load()) return int64_t(Tick()) * kUnitsPerMs;
  int64_t t = ClockCallback ? ClockCallback() : Show()->GetShowTime();
  const int32_t owner = OwnerIndex.load();
  if (owner >= 0) t += RoundHalfEven(Show()->GetVideoOffset(owner) * 1000.0) * kUnitsPerMs;
  return t;
}

int64_t TKEL_VideoOnTexture_Player::MediaTimeAtClock(int64_t clock) {
  std::lock_guard guard(ClockLock);
  if (!SyncToClock.load()) return clock;
  int64_t t = RoundHalfEven(double(clock - StartPosRefTime) * AppliedRate) + PlayFromPosRefTime;
  if (MediaStartPos > t)
    t = MediaStartPos;
  else if (MediaStopPos > 0 && MediaStopPos < t)
    t = MediaStopPos;
  return t;
}

int64_t TKEL_VideoOnTexture_Player::GetMediaTime() {
  std::lock_guard guard(ClockLock);
  return MediaTimeAtClock(GetClockTime());
}

bool TKEL_VideoOnTexture_Player::CanPresent() {
  return IsReady() && (Show()->IsFrameExactMode() || (Loaded.load() && !ReloadRequired.load()));
}

bool TKEL_VideoOnTexture_Player::RequestBufferFill(const std::function<bool()>& abandon) {
  if (!IsFillRangeOpen()) return false;
  ++fillRequests_;
  std::unique_lock guard(FillLock);
  const uint64_t ticket = ++FillRequested_;
  WakeEvent.Set();
  // In steps, so that a flush or a stop ends the wait early.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  while (FillAnsweredUpTo_ < ticket) {
    if ((abandon && abandon()) || TerminateRequested.load()) return false;
    if (std::chrono::steady_clock::now() >= deadline) {
      ++fillTimedOut_;
      return false;
    }
    FillAnswered.wait_for(guard, std::chrono::milliseconds(10));
  }
  return true;
}

void TKEL_VideoOnTexture_Player::AnswerFillRequests() {
  {
    std::lock_guard guard(FillLock);
    FillAnsweredUpTo_ = FillRequested_;
  }
  FillAnswered.notify_all();
}

bool TKEL_VideoOnTexture_Player::AreFramesReadyFor(int64_t mediaPosition) {
  return VideoRenderer_->MultibufferReadyAt(mediaPosition);
}

bool TKEL_VideoOnTexture_Player::IsLoading() {
  if (MultiBufferEnabled.load()) return !AreFramesReadyFor(GetMediaTime());
  if (LastStateResult.load() == VFW_S_STATE_INTERMEDIATE) return true;
  if (Show()->IsFrameExactMode() || TargetState.load() == 3) return false;
  // Waiting at the media's start, or at the anchor of its last seek, with work pending.
  std::lock_guard guard(ClockLock);
  return (StartPosMS > ClockMS || SyncClockMS > ClockMS) && WakeEvent.IsSet();
}

void TKEL_VideoOnTexture_Player::UpdateRenderStatus() {
  TKEL_VideoStatusInput in;
  in.MediaTime = GetMediaTime();
  in.Running = Show()->GetPlayStatus() == 3;
  in.FrameExact = Show()->IsFrameExactMode();
  in.Untimed = !SyncToClock.load();
  in.AvgRenderTimeMS = Show()->AvgRenderTimeMS();
  in.BuildText = Show()->InfoOverlayEnabled();
  {
    std::lock_guard guard(ClockLock);
    in.Speed = AppliedRate;
    if (PlayFromPosMS > 0) in.FromMS = PlayFromPosMS;
    if (PlayToPosRefTime > 0) in.ToMS = PlayToPosRefTime / kUnitsPerMs;
  }
  const std::string text = VideoRenderer_->UpdateStatusText(in);
  if (!in.BuildText) return;
  std::lock_guard guard(StatusLock);
  StatusLine = text + VideoRenderer_->GetNextFrameText() + (BufferText.empty() ? "" : "\r\n" + BufferText);
}

bool TKEL_VideoOnTexture_Player::SpansShowTime(int64_t showTime) {
  std::lock_guard guard(ClockLock);
  return StartPosRefTime <= showTime && showTime <= EndPosMS * kUnitsPerMs;
}

// ---- Thread ----

void TKEL_VideoOnTexture_Player::Execute() {
  while (!TerminateRequested.load()) {
    try {
      if (!Loaded.load() && !ReleaseRequested.load()) IdleEvent.Set();
      if (TKEL_ReaderEvent::WaitAny(&WakeEvent, nullptr, 5000, &TerminateRequested) == 0) WakeEvent.Reset();
      if (TerminateRequested.load()) break;
      if (ReleaseRequested.load() || !Show()->IsRendererReady()) {
        UnloadGraph();
        Graph.reset();
        ReleaseRequested = false;
        NoGraphEvent.Set();
        continue;
      }
      if (IsRestartRequested()) TakeMediaObjectChanges(false);
      if (IsReady() && Show()->IsRendererReady()) {
        ActiveAckEvent.Set();
        TakeMediaObjectChanges(false);
        if (!TerminateRequested.load() && IsReady()) {
          Loaded = false;
          ReloadRequired = false;
          LastTarget = -1;
          const HRESULT opened = OpenGraph();
          TakeMediaObjectChanges(Loaded.load());
          WakeEvent.Set();
          if (Failed(opened) && opened != E_ABORT) AppendErrorText("Open failed: " + std::to_string(opened));
          while (IsReady() && Loaded.load() && !ReloadRequired.load() && !TerminateRequested.load() &&
                 !ProgramClosing.load() && Show()->IsRendererReady()) {
            const bool woken = TKEL_ReaderEvent::WaitAny(&WakeEvent, nullptr, 5000, &TerminateRequested) == 0;
            if (!woken && !SyncToClock.load()) continue;
            WakeEvent.Reset();
            bool changed;
            {
              std::lock_guard guard(MediaLock);
              changed = MediaObject_ && !OwnMediaObject->IsEqualTo(MediaObject_, false, true, false);
            }
            if (IsRestartRequested() || changed) TakeMediaObjectChanges(false);
            if (!ReloadRequired.load()) MediaReadyEvent.Set();  // the object attached now is the one played
            if (Loaded.load() && !ReloadRequired.load() && IsReady()) {
              ActiveAckEvent.Set();
              SampleClock();
              const int32_t status = Show()->GetPlayStatus();
              int32_t target = status;
              if (OwnMediaObject->UseOwnClock)
                target = 3;
              else if (!SyncToClock.load())
                target = status == 1 ? 2 : 3;
              TargetState = target;
              StartPauseOrSync();
              const std::string buffer = Graph->GetBufferStatusText();
              std::lock_guard guard(StatusLock);
              BufferText = buffer;
            } else {
              if (IsReady()) PlayerSleep(100, TerminateRequested);
              WakeEvent.Set();
            }
            AnswerFillRequests();  // the buffer was looked at
          }
          AnswerFillRequests();
          if (ReloadRequired.load() || IsRestartRequested()) WakeEvent.Set();
        }
      }
      const bool wasLoaded = Loaded.load();
      UnloadGraph();
      if (wasLoaded || IsRestartRequested() || (IsReady() && !OwnMediaObject->GetSourceName().empty())) {
        PlayerSleep(100, TerminateRequested);
        WakeEvent.Set();
      }
    } catch (const std::exception& e) {
      SetStatusText(GetStatusText() + "\r\n  " + e.what());
    }
  }
  UnloadGraph();
  Graph.reset();
  Finished = true;
  IdleEvent.Set();
  NoGraphEvent.Set();
}

void TKEL_VideoOnTexture_Player::TakeMediaObjectChanges(bool loaded) {
  if (!Show()->IsRendererReady()) {
    std::lock_guard guard(RestartLock);
    RestartRequested = false;
    return;
  }
  std::unique_lock media(MediaLock);
  if (!ReloadRequired.load() && Loaded.load() && MediaObject_)
    ReloadRequired = !OwnMediaObject->IsEqualTo(MediaObject_, true, true, false);
  if (loaded && Loaded.load() && ReloadRequired.load() && MediaObject_ &&
      MediaObject_->GetSourceType() == OwnMediaObject->GetSourceType() &&
      SameName(MediaObject_->GetSourceName(), OwnMediaObject->GetSourceName())) {
    // What the open learned of the streams goes back into the object (Assign writes under
    // its write lock); the graph is opened once more from it.
    MediaObject_->Assign(OwnMediaObject.get(), false, true, false);
    TGlobalMediaManager* engine = GlobalMediaManager.load();
    if (!engine || !engine->ProjectLoading.load()) QueueProjectModified();
    if (TKEL_AV_LoopAndPlaylist_Player* loop = LoopPlayer.load()) loop->RequestRecompute();
  } else {
    if (ReloadRequired.load()) {
      media.unlock();
      UnloadGraph();
      media.lock();
    } else if (TKEL_AV_LoopAndPlaylist_Player* loop = LoopPlayer.load(); loop && Loaded.load()) {
      loop->RequestRecompute();
    }
    if (MediaObject_) OwnMediaObject->Assign(MediaObject_, true, true, false);
    HasAudio = OwnMediaObject->HasAudio();
  }
  {
    std::lock_guard clock(ClockLock);
    TKEL_StreamingMediaDataObject& o = *OwnMediaObject;
    const bool own = o.UseOwnClock;
    OwnClock = own;
    StartPosMS = own ? 0 : o.GetStartPosMS();
    StartPosRefTime = own ? 0 : o.GetStartPosRefTime();
    EndPosMS = o.GetEndPosMS();
    PlaybackRate = o.GetPlaybackRate();
    PlayToPosRefTime = o.GetPlayToPosRefTime();
    PlayFromPosMS = o.GetPlayFromPosMS();
    PlayFromPosRefTime = o.GetPlayFromPosRefTime();
    if (o.GetSourceType() == 1) {
      MediaStopPos = MediaStartPos = 0;
    } else {
      MediaStopPos = PlayToPosRefTime;
      if (own) {
        if (MediaDuration > 0) MediaStopPos = MediaDuration;
      } else {
        const int64_t span =
            PlayFromPosRefTime + RoundHalfEven(double(o.GetEndPosRefTime() - o.GetStartPosRefTime()) * PlaybackRate);
        if (MediaStopPos == 0 || span < MediaStopPos) MediaStopPos = span;
        if (MediaStopPos > 0) {
          if (PlayFromPosRefTime >= MediaStopPos) MediaStopPos = PlayFromPosRefTime;
          if (MediaDuration > 0 && MediaStopPos > MediaDuration) MediaStopPos = MediaDuration;
        }
      }
      MediaStartPos = PlayFromPosRefTime;
      if (MediaStopPos > 0 && MediaStopPos < MediaStartPos) MediaStartPos = MediaStopPos;
    }
  }
  if (!ReloadRequired.load()) MediaReadyEvent.Set();
  std::lock_guard guard(RestartLock);
  RestartRequested = false;
}

HRESULT TKEL_VideoOnTexture_Player::OpenGraph() {
  TKEL_StreamingMediaDataObject& o = *OwnMediaObject;
  if (o.GetSourceName().empty()) return E_ABORT;
  // Nothing opens before the load position or later than a minute after the end.
  const int64_t showMS = Show()->GetShowTime() / kUnitsPerMs;
  if (!o.UseOwnClock && (showMS < o.GetLoadPosMS() || showMS > o.GetEndPosMS() + 60000)) return E_ABORT;
  if (!Graph) {
    Graph = Manager->Source().MakeGraph();
    Graph->SetSink(VideoRenderer_.get());
  }
  TKEL_MediaInformator* informator = o.GetInformator();
  HRESULT hr = Manager->Source().Analyse(*informator, this);
  if (Failed(hr)) return hr;
  TKEL_GraphSource source;
  source.Name = o.GetSourceName();
  source.CaptureDevice = o.GetSourceType() == 1;
  // Before the graph runs: a capture has no time stamps of its own, and its frames never
  // wait for a slow render.
  VideoRenderer_->SetLiveSource(source.CaptureDevice);
  source.DeviceIndex = o.GetSourceIndex();
  source.Abort = [this] { return TerminateRequested.load() || !IsReady(); };
  source.FrameInvalid = [this](bool invalid) { SetPlayerFrameInvalid(this, invalid); };
  TKEL_DSFilterID id;
  if (informator->GetUsedSourceFilterID(0, id)) source.Demuxer = id.Name;
  if (informator->GetUsedVideoFilterID(0, id)) source.VideoDecoder = id.Name;
  source.VideoStream = std::max(0, o.GetVideoStreamIndex());
  if (informator->BeginRead()) {
    source.Capture = CaptureChoiceOf(informator->PreferredSource);
    // The object's additional video filter runs as the graph's filter stage (which refuses
    // what a project may not name).
    if (informator->PreferredAdditionalVideoFilter.NamesFilter())
      source.VideoFilter = informator->PreferredAdditionalVideoFilter.FilterName;
    informator->EndRead();
  }
  VideoRenderer_->ResetTiming();
  hr = Graph->Open(source);
  if (Failed(hr)) return hr;
  ++GraphSerial;
  VideoRenderer_->UpdateGraphSerial(GraphSerial);
  double fps = 25;
  if (informator->GetVideoStreamCount() > 0) fps = informator->GetVideoStreamInfos(std::max(0, o.GetVideoStreamIndex())).FramerateFPS;
  if (!(fps > 1)) fps = 25;
  {
    std::lock_guard clock(ClockLock);
    FrameDurationMS = RoundHalfEven(1000.0 / fps);
    MediaDuration = Graph->GetDuration();
    AppliedRate = o.GetPlaybackRate();
    MediaRate = AppliedRate;
    SyncAnchorMS = 0;
    LastSeekPos = -1;
  }
  LastMediaTime = INT64_MIN;
  DirectionChangeCount = 0;
  PlayingForward = true;
  VideoRenderer_->SetPlayback(true, 0);
  VideoRenderer_->SetFrameDuration(RoundHalfEven(10000000.0 / fps));
  if (MultiBufferEnabled.load()) {
    // The buffer holds the length in frames and steps back by the step offset: the object's
    // own values, or the renderer's copies of the project's.
    IKEL_VideoPlayerShow* show = Show();
    const bool global = o.VMBE_UseGlobalSettings;
    BufferLength = global ? show->MultibufferTotalLength() : o.VMBE_BufferLengthTotal;
    if (BufferLength <= 0) BufferLength = 12000 * kUnitsPerMs;
    BufferStep = global ? show->MultibufferPositionOffset() : o.VMBE_BufferStepOffset;
    // A step longer than the buffer would place windows the buffer cannot hold.
    BufferStep = std::clamp<int64_t>(BufferStep, 50 * kUnitsPerMs, std::max<int64_t>(50 * kUnitsPerMs, BufferLength));
    FrameBlendingTechnique = global ? show->MultibufferFrameBlendingTechnique() : int32_t(o.VMBE_FrameBlendingTechnique);
    const int64_t frame = VideoRenderer_->FrameDuration();
    MultiBufferEnabled = VideoRenderer_->SetMultibufferEnabled(true, int32_t(std::clamp<int64_t>(BufferLength / frame, 2, 100000)));
  } else {
    VideoRenderer_->SetMultibufferEnabled(false, 0);
  }
  BufferWindowStart = BufferWindowEnd = BufferWindowLimit = 0;
  PendingBufferCut = GraphPosition = -1;
  MultiBufferRestart = false;
  int64_t current = 0, stop = 0;
  // A network stream plays as it comes: it is neither positioned nor paced by the show.
  SyncToClock = !source.CaptureDevice && !IsWindowsMediaNetworkURL(source.Name) &&
                Graph->GetPositions(current, stop) == S_OK && Graph->GetDuration() > 0;
  CommandedState = 0;
  UpdateHandOver(true);
  Loaded = true;
  return S_OK;
}

void TKEL_VideoOnTexture_Player::UnloadGraph() {
  if (!Graph) return;
  if (Graph->IsOpen()) {
    Graph->Stop();
    Graph->Close();
  }
  Loaded = false;
  CommandedState = 0;
  {
    std::lock_guard guard(StatusLock);
    BufferText.clear();
  }
  VideoRenderer_->SetHandOver(nullptr, nullptr);  // the schedule is the show's, not the graph's
  HandOverSchedule = nullptr;
  VideoRenderer_->ResetTiming();
}

// ---- Synchronisation ----

// One reading of the clock for a whole pass, between the frames held and the play status:
// the render drops frames as the show moves on, so frames read after the clock could lie
// past it; a clock read twice pairs an old time with a new one; and a status read before
// the clock may be older than the time it is applied to.
void TKEL_VideoOnTexture_Player::SampleClock() {
  HeldNewest = VideoRenderer_->NewestReceived();
  HeldEarliest = VideoRenderer_->EarliestHeld();
  ClockSample = GetClockTime();
  ClockMS = ClockSample / kUnitsPerMs;
}

void TKEL_VideoOnTexture_Player::StartPauseOrSync() {
  if (!IsReady() || !Graph || !Graph->IsOpen()) return;
  Busy = true;
  SyncClockMS = ClockMS;
  if (SyncToClock.load() && CheckSync())
    Seek(TargetPos);
  else
    UpdateHandOver(false);  // the renderer's frame-by-frame mode may have changed
  // The graph shows nothing while paused, so it runs whenever it is loaded: the frame
  // store or the hand-over holds it back, and a paused show keeps asking for one frame.
  if (CommandedState.load() != 3) {
    CommandedState = 3;
    Graph->Run();
    TKEL_GraphState state;
    LastStateResult = Graph->GetState(5000, state);
  }
  Busy = false;
}

void TKEL_VideoOnTexture_Player::NewAnchor() {
  const bool exact = Show()->IsFrameExactMode() || OwnMediaObject->UseOwnClock;
  // Backward there is no lead: the window is placed at the time itself.
  SyncAnchorMS = exact || !PlayingForward ? ClockMS : ClockMS + TGlobal_VideoObjectsManager::SeekLeadMS;
  if (StartPosMS > ClockMS && StartPosMS < SyncAnchorMS)
    SyncAnchorMS = StartPosMS;
  else if (EndPosMS < SyncAnchorMS)
    SyncAnchorMS = EndPosMS;
}

void TKEL_VideoOnTexture_Player::ComputeTarget() {
  std::lock_guard clock(ClockLock);
  TargetPos = (PlayFromPosMS + RoundHalfEven(double(SyncClockMS - StartPosMS) * AppliedRate)) * kUnitsPerMs;
  if (TargetPos < MediaStartPos)
    TargetPos = MediaStartPos;
  else if (MediaStopPos > 0 && TargetPos > MediaStopPos)
    TargetPos = MediaStopPos;
  TargetPosMS = TargetPos / kUnitsPerMs;
}

bool TKEL_VideoOnTexture_Player::CheckSync() {
  if (IsRestartRequested() || ReloadRequired.load()) return false;
  if (!OwnMediaObject->BeginRead()) return false;
  bool result = false;
  bool decided = false;
  const bool ownClock = OwnMediaObject->UseOwnClock;
  {
    const double rate = OwnMediaObject->GetPlaybackRate();
    std::lock_guard clock(ClockLock);
    if (rate != AppliedRate) {
      AppliedRate = rate;
      MediaRate = rate;
      result = decided = true;  // a rate change re-positions at once
    }
  }
  OwnMediaObject->EndRead();
  TKEL_VideoRenderFilter& filter = *VideoRenderer_;
  const int64_t newest = HeldNewest;
  ReadPosMS = (newest != INT64_MIN ? newest : std::max<int64_t>(LastSeekPos, 0)) / kUnitsPerMs;
  const int32_t target = TargetState.load();
  // The direction turns on the third reading against it in a row, so that a locate back
  // is not taken for playing backward.
  const int64_t clockMedia = MediaTimeAtClock(ClockSample);
  if (ownClock) {
    // On a loop clock the direction is the loop rate's.
    const bool forward = OwnMediaObject->GetPlaybackRate() * LoopRate.load() >= 0;
    if (forward != PlayingForward.load() && CommandedState.load() != 0) {
      PlayingForward = forward;
      result = decided = true;
    }
  } else if (MultiBufferEnabled.load()) {
    // The render sees every step the show makes; the buffer's decision places the windows
    // for the new direction.
    if (filter.RenderForward() != PlayingForward && CommandedState.load() != 0) {
      PlayingForward = filter.RenderForward();
      BufferWindowStart = BufferWindowEnd.load();
      filter.SetPlayback(PlayingForward, filter.Multibuffer().NewestTime());
    }
  } else if (LastMediaTime != INT64_MIN && clockMedia != LastMediaTime && CommandedState.load() != 0) {
    const bool forward = LastMediaTime < clockMedia;
    if (forward == PlayingForward) {
      DirectionChangeCount = 0;
    } else if (++DirectionChangeCount > 2) {
      DirectionChangeCount = 0;
      PlayingForward = forward;
      result = decided = true;  // the store is filled on the new side
    }
  }
  LastMediaTime = clockMedia;
  if (!ownClock) {
    if (StartPosMS > SyncClockMS) {
      SyncClockMS = StartPosMS;
      SyncAnchorMS = SyncClockMS;  // waits at the first frame
    }
    if (EndPosMS < SyncClockMS) SyncClockMS = EndPosMS;
    if (SyncAnchorMS > 0 && !MultiBufferEnabled.load()) {
      if (target == 3) {
        if (!(SyncAnchorMS - TGlobal_VideoObjectsManager::SeekLeadMS < SyncClockMS && SyncClockMS < SyncAnchorMS + 100)) {
          NewAnchor();
          SyncAnchorMS = std::min(std::max(SyncAnchorMS, StartPosMS), EndPosMS);
        }
        SyncClockMS = SyncAnchorMS;
      } else {
        SyncAnchorMS = 0;
      }
    }
  }
  ComputeTarget();
  if (!decided) {
    if (CommandedState.load() == 0) {
      result = true;
    } else if (MultiBufferEnabled.load()) {
      // The graph fills the buffer while paused too: the same reach decides.
      result = MultibufferDecision();
    } else if (target == 3) {
      // On its own clock the media may run 100 ms ahead beyond what the store holds ahead.
      const int64_t ahead = ownClock ? 100 + filter.Capacity() * filter.FrameDuration() / kUnitsPerMs
                                     : TGlobal_VideoObjectsManager::SeekLeadMS;
      const int64_t mediaNow = MediaTimeAtClock(ClockSample);
      // Played on past its last seek, the player holds frames the seek did not bring: a
      // later seek back to that spot, paused or stopped, is no repeat of it.
      if (LastSeekPos >= 0 && newest != INT64_MIN &&
          (PlayingForward ? mediaNow > LastSeekPos + filter.FrameDuration()
                          : mediaNow + filter.FrameDuration() < LastSeekPos))
        LastSeekPos = -1;
      result = TargetPosMS + ahead < ReadPosMS ||
               (filter.FallsBehind(mediaNow, TGlobal_VideoObjectsManager::BehindToleranceMS * kUnitsPerMs) &&
                TargetPosMS - TGlobal_VideoObjectsManager::BehindToleranceMS > ReadPosMS);
      // A time before every frame held cannot be shown without going back (looked at once
      // frames of the last positioning came in, and not while the show runs towards the
      // lead of a forward seek, whose frames wait ahead of it, nor at the media's stop,
      // where the frame held, even one read beyond it, is the last there is to show).
      const int64_t earliest = HeldEarliest;
      const bool towardsLead = PlayingForward && !Show()->IsFrameExactMode() && SyncAnchorMS > ClockMS;
      const bool atStop = MediaStopPos > 0 && mediaNow >= MediaStopPos;
      if (!result && !towardsLead && !atStop && newest != INT64_MIN && earliest != INT64_MIN &&
          mediaNow + filter.FrameDuration() / 2 < earliest)
        result = true;
      if (result) {
        NewAnchor();
        SyncClockMS = SyncAnchorMS;
        ComputeTarget();
      }
    } else {
      // Paused or stopped: the frame held for the target is enough. Handed over, frames come
      // one at a time: a target a little ahead of them is reached by the decoder anyway.
      const int64_t earliest = HeldEarliest, half = filter.FrameDuration() / 2;
      const int64_t reach = filter.HandOver() ? TGlobal_VideoObjectsManager::BehindToleranceMS * kUnitsPerMs : half;
      result = !(earliest != INT64_MIN && earliest - half <= TargetPos && TargetPos <= std::max(newest, earliest) + reach);
      if (result && TargetPos == LastSeekPos) result = false;
    }
  }
  if (result) LastTarget = TargetPos;
  return result;
}

bool TKEL_VideoOnTexture_Player::MultibufferDecision() {
  TKEL_VideoRenderFilter& filter = *VideoRenderer_;
  TKEL_MultibufferSampleList& buffer = filter.Multibuffer();
  const bool empty = buffer.Empty();
  const int64_t earliest = buffer.OldestTime(), newest = buffer.NewestTime();
  const int64_t rFirst = filter.FirstReceived(), rLast = filter.NewestReceived();
  const int64_t frame = filter.FrameDuration();
  if (MediaStartPos < MediaStopPos && TargetPos > MediaStopPos)
    TargetPos = MediaStopPos;
  else if (TargetPos < MediaStartPos)
    TargetPos = MediaStartPos;
  bool result;
  if (PlayingForward) {
    if (BufferWindowStart.load() < BufferWindowEnd.load() && (TargetPos > BufferWindowEnd.load() || rLast >= BufferWindowEnd.load()))
      BufferWindowEnd = BufferWindowStart.load();
    // A time beyond the buffer's reach, or before its earliest frame, refills it.
    result = empty || TargetPos > newest + std::max(BufferLength, 5000 * kUnitsPerMs) ||
             std::max(TargetPos, rFirst) < earliest - frame / 2;
    if (result) {
      MultiBufferRestart = !empty;
      SyncAnchorMS = ClockMS - BufferStep / kUnitsPerMs;
      BufferWindowLimit = BufferWindowEnd.load();
    }
  } else {
    result = MultibufferBackwardDecision(earliest, newest, empty, rFirst, rLast);
  }
  if (result) {
    if (ClockMS < StartPosMS && StartPosMS < SyncAnchorMS) SyncAnchorMS = StartPosMS;
    SyncAnchorMS = std::min(SyncAnchorMS, EndPosMS);
    SyncAnchorMS = std::max(SyncAnchorMS, StartPosMS + MediaStartPos / kUnitsPerMs);
    if (MediaStartPos < MediaStopPos) SyncAnchorMS = std::min(SyncAnchorMS, StartPosMS + MediaStopPos / kUnitsPerMs);
    SyncClockMS = SyncAnchorMS;
    ComputeTarget();
    // An empty buffer after a seek waits for that seek's frames: the same target
    // is not sought again.
    if (empty && TargetPos == LastTarget) result = false;
  }
  return result;
}

bool TKEL_VideoOnTexture_Player::MultibufferBackwardDecision(int64_t earliest, int64_t newest, bool empty,
                                                             int64_t rFirst, int64_t rLast) {
  (void)rFirst;
  const int64_t frame = VideoRenderer_->FrameDuration();
  const bool pending = BufferWindowStart.load() < BufferWindowEnd.load();
  const int64_t jitter = int64_t(random_() % 1000) * kUnitsPerMs;  // refill windows of the players differ
  if (pending) {
    // The window is being decoded; once delivered the next one is placed when needed.
    if (rLast < BufferWindowEnd.load() - frame / 2 && !VideoRenderer_->EndOfStreamReceived()) return false;
    BufferWindowEnd = BufferWindowStart.load();
  }
  int64_t end, start;
  if (empty || TargetPos > newest + frame || TargetPos < earliest - BufferStep) {
    // Around the time, from scratch.
    MultiBufferRestart = !empty;
    end = TargetPos + BufferStep;
    start = end - std::min(BufferLength, jitter + 2 * BufferStep);
  } else if (TargetPos < earliest + BufferStep) {
    // The play nears the buffer's start: the next window lies directly before it.
    end = earliest;
    start = end - std::min(BufferLength / 3, BufferStep);
  } else {
    return false;
  }
  if (MediaStopPos > 0) end = std::min(end, MediaStopPos);
  end = std::max(end, PlayFromPosRefTime);
  start = std::max(start, PlayFromPosRefTime);
  if (start / kUnitsPerMs >= end / kUnitsPerMs) return false;  // nothing before the play-from position
  BufferWindowEnd = end;
  BufferWindowLimit = end;
  BufferWindowStart = start;
  SyncAnchorMS = StartPosMS + start / kUnitsPerMs;
  return true;
}

void TKEL_VideoOnTexture_Player::PlaceMultibufferTarget(int64_t& target) {
  TKEL_MultibufferSampleList& buffer = VideoRenderer_->Multibuffer();
  const int64_t start = BufferWindowStart.load();
  // Backward the seek is the window's start whatever the rate made of the anchor.
  if (start < BufferWindowEnd.load() &&
      (!PlayingForward ||
       (target >= start &&
        target <= BufferWindowLimit.load() + RoundHalfEven(double(FrameDurationMS) * 1.5 * kUnitsPerMs)))) {
    target = MediaStopPos > 0 ? std::min(start, MediaStopPos - BufferLength) : start;
  } else if (PlayingForward) {
    if (!MultiBufferRestart && !buffer.Empty() && target > buffer.OldestTime()) {
      target = buffer.NewestTime();  // go on from the newest frame held
    } else {
      target -= 2 * BufferStep;
      if (MediaStopPos > 0) target = std::min(target, MediaStopPos - BufferLength);
    }
  }
  target = std::max(target, MediaStartPos);
  if (MediaStopPos > 0) target = std::min(target, MediaStopPos);
  if (MultiBufferRestart) {
    MultiBufferRestart = false;
    PendingBufferCut = -1;
    buffer.Reset(false);
  } else if (PendingBufferCut != -1) {
    buffer.ReleaseFrom(PendingBufferCut);
    PendingBufferCut = -1;
  }
  GraphPosition = target;
}

void TKEL_VideoOnTexture_Player::UpdateHandOver(bool renew) {
  // Frames are handed over one by one in forward play at a positive rate without the
  // multi-buffer: frame by frame, or on the media's own clock, once the media position
  // reaches them; in real time at their show time on the schedule. Otherwise the render
  // picks them from the store.
  TTimeSheduleEventList* schedule = Show()->TimeSchedule();
  const bool polled = Show()->IsFrameExactMode() || OwnClock.load();
  const double speed = OwnClock.load() ? LoopRate.load() : MediaRate.load();
  const bool on = !MultiBufferEnabled.load() && SyncToClock.load() && PlayingForward && speed > 0.00001 &&
                  (polled || schedule);
  TKEL_VideoRenderFilter& filter = *VideoRenderer_;
  if (!on) {
    if (filter.HandOver()) filter.SetHandOver(nullptr, nullptr);
    HandOverSchedule = nullptr;
    return;
  }
  // Without a renewal only the kind changes: the frame under way is not brought again.
  if (polled) {
    if (renew || !filter.PolledHandOver()) filter.SetPolledHandOver([this] { return GetMediaTime(); }, !renew);
    HandOverSchedule = nullptr;
    return;
  }
  if (!renew && filter.HandOver() && !filter.PolledHandOver() && HandOverSchedule == schedule) return;
  HandOverSchedule = schedule;
  filter.SetHandOver(schedule, [this](int64_t media) {
    std::lock_guard guard(ClockLock);
    int64_t show = StartPosRefTime + RoundHalfEven(double(media - PlayFromPosRefTime) / AppliedRate);
    const int32_t owner = OwnerIndex.load();
    if (owner >= 0) show -= RoundHalfEven(Show()->GetVideoOffset(owner) * 1000.0) * kUnitsPerMs;
    return show;
  }, !renew);
}

void TKEL_VideoOnTexture_Player::Seek(int64_t target) {
  if (MultiBufferEnabled.load()) {
    VideoRenderer_->ExpectFlush();  // frames decoded before the seek must not enter the emptied buffer
    PlaceMultibufferTarget(target);
    const bool window = !PlayingForward && BufferWindowStart.load() < BufferWindowEnd.load();
    VideoRenderer_->SetPlayback(PlayingForward, window ? BufferWindowEnd.load() : target);
    LastSeekPos = target;
    ++Manager->SeekingCount;
    // Counted before the graph takes it: the graph decodes on its own thread, so the seek's
    // frames can be stored before SetPositions returns.
    ++seekCount_;
    if (Graph->SetPositions(target, MediaStopPos > 0 ? MediaStopPos : -1) == S_OK) {
      TKEL_GraphState state;
      Graph->GetState(5000, state);
    } else {
      --seekCount_;
      VideoRenderer_->CancelExpectedFlush();
    }
    --Manager->SeekingCount;
    return;
  }
  // Forward from a frame early, so the frame that covers the target (the last one, at the
  // end) is not dropped as one before it; backward the window of frames that ends at the
  // target, decoded forward.
  const int64_t frame = VideoRenderer_->FrameDuration();
  const int64_t from =
      std::max(MediaStartPos, PlayingForward ? target - frame : target - (VideoRenderer_->Capacity() - 1) * frame);
  UpdateHandOver(true);
  VideoRenderer_->SetPlayback(PlayingForward, target);
  LastSeekPos = target;
  ++seekCount_;  // before the graph takes it, as above
  if (Graph->SetPositions(std::max<int64_t>(0, from), MediaStopPos > 0 ? MediaStopPos : -1) == S_OK) {
    TKEL_GraphState state;
    Graph->GetState(5000, state);
  } else {
    --seekCount_;
  }
}
