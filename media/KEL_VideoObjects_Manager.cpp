#include "media/KEL_VideoObjects_Manager.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "foundation/Globale_Definitionen.h"
#include "media/KEL_MultibufferSampleList.h"

namespace {

class TFFmpegVideoSource final : public IKEL_ReaderSource {
 public:
  HRESULT Analyse(TKEL_MediaInformator& informator, TKEL_streamingMEDIA_Player_BaseClass* player) override {
    return informator.BuildGraph(player, false, true);
  }
  std::unique_ptr<IKEL_MediaGraph> MakeGraph() override { return std::make_unique<TKEL_MediaGraph>(); }
};

template <typename List>
void RemoveFrom(List& list, TKEL_VideoOnTexture_Player* player) {
  list.erase(std::remove(list.begin(), list.end(), player), list.end());
}

template <typename List>
void InsertFront(List& list, TKEL_VideoOnTexture_Player* player) {
  if (std::find(list.begin(), list.end(), player) == list.end()) list.push_front(player);
}

}  // namespace

TGlobal_VideoObjectsManager::TGlobal_VideoObjectsManager(IKEL_VideoPlayerShow* show, IKEL_ReaderSource* source)
    : show_(show), source_(source) {
  if (!source_) ownSource_ = std::make_unique<TFFmpegVideoSource>();
  std::lock_guard guard(PoolMutex);
  for (int32_t i = 0; i < PoolSize; ++i) {
    Players.push_back(std::make_unique<TKEL_VideoOnTexture_Player>(this, i));
    FreeList.push_back(Players.back().get());
  }
}

TGlobal_VideoObjectsManager::~TGlobal_VideoObjectsManager() {
  TakeAllLoopPlayers();  // their threads joined before the pool's lock is taken
  std::lock_guard guard(PoolMutex);
  for (auto& p : Players)
    if (p->InUse.load()) show_->RegisterVideoPlayer(false);
  Players.clear();
  FreeList.clear();
  InUseList.clear();
}

IKEL_ReaderSource& TGlobal_VideoObjectsManager::Source() const { return source_ ? *source_ : *ownSource_; }

TKEL_VideoOnTexture_Player* TGlobal_VideoObjectsManager::Player(int32_t number) const {
  return number >= 0 && number < int32_t(Players.size()) ? Players[size_t(number)].get() : nullptr;
}

int32_t TGlobal_VideoObjectsManager::FreeCount() {
  std::lock_guard guard(PoolMutex);
  return int32_t(FreeList.size());
}

TKEL_VideoOnTexture_Player* TGlobal_VideoObjectsManager::AcquirePlayer(TKEL_StreamingMediaDataObject* media,
                                                                       const platform::TGLName& texture,
                                                                       int32_t ownerIndex, bool clipToVideo) {
  if (!media || media->GetSourceName().empty() || !show_->IsRendererReady()) return nullptr;
  TKEL_VideoOnTexture_Player* player;
  {
    std::lock_guard guard(PoolMutex);
    if (FreeList.empty()) return nullptr;  // thirty videos at once; one more gets none
    player = FreeList.front();
    FreeList.pop_front();
    InsertFront(InUseList, player);
    std::lock_guard media_(player->MediaLock);
    player->AcquiredTick = show_->MasterTick();
    player->InUse = true;
    player->OwnerIndex = ownerIndex;
    player->MultiBufferEnabled = media->VMBE_UseGlobalSettings ? show_->MultibufferByDefault() : media->VMBE_ON;
    player->SetMediaDataObject(media);
    player->SetDestinationTexture(texture, clipToVideo);
  }
  show_->RegisterVideoPlayer(true);
  player->SetActive(true, false);
  return player;
}

int32_t TGlobal_VideoObjectsManager::ReleasePlayer(TKEL_VideoOnTexture_Player* player, bool wait) {
  if (!player) return 1;
  std::lock_guard guard(PoolMutex);
  player->AcquiredTick = show_->MasterTick();
  if (player->IsReady()) player->SetActive(false, wait);
  if (player->InUse.load()) {
    std::lock_guard media(player->MediaLock);
    player->InUse = false;
    player->SetMediaDataObject(static_cast<TKEL_StreamingMediaDataObject*>(nullptr));
    player->SetDestinationTexture(platform::TGLName{}, false);
    player->OwnerIndex = -1;
    show_->RegisterVideoPlayer(false);
  }
  RemoveFrom(InUseList, player);
  InsertFront(FreeList, player);  // taken back last, handed out first
  return 1;
}

void TGlobal_VideoObjectsManager::ReleaseAll() {
  TLoopPlayerList loops;
  {
    std::lock_guard guard(PoolMutex);
    if (releasingAll_.exchange(true)) return;
    loops = TakeAllLoopPlayers();
    for (auto& p : Players)
      if (p->InUse.load()) ReleasePlayer(p.get(), true);
    releasingAll_ = false;
  }
  // Joined outside the pool's lock: a loop player's thread may be waiting for it.
}

int64_t TGlobal_VideoObjectsManager::TrimMultiBuffers() {
  int64_t freed = 0;
  for (auto& p : Players) {
    if (!p->InUse.load() || !p->MultiBufferEnabled.load() || !p->VideoRenderer()) continue;
    TKEL_MultibufferSampleList& buffer = p->VideoRenderer()->Multibuffer();
    const int64_t bytes = buffer.Trim();
    if (bytes > 0) {
      // The range it was to fill is gone with the frames: the player places a new one.
      p->BufferWindowStart = p->BufferWindowEnd = buffer.OldestTime();
      p->WakeEvent.Set();
    }
    freed += bytes;
  }
  return freed;
}

bool TGlobal_VideoObjectsManager::AnyPlayerLoading() {
  if (ProgramClosing.load() || SeekingCount.load() > 0) return true;
  for (auto& p : Players)
    if (p->InUse.load() && p->IsReady() && p->IsLoading()) return true;
  return false;
}

void TGlobal_VideoObjectsManager::RestartPlayersUsingVideoFilter(const TGUID* filterID) {
  for (auto& p : Players) {
    if (!p->IsReady()) continue;
    bool restart = !filterID;
    if (!restart) {
      std::lock_guard media(p->MediaLock);
      auto* object = dynamic_cast<TKEL_StreamingMediaDataObject*>(p->MediaDataObject());
      TKEL_DSFilterID used;
      restart = !object || !object->GetInformator() || !object->GetInformator()->GetUsedVideoFilterID(0, used) ||
                used.CLSID == *filterID;
    }
    if (restart) {
      p->ReloadRequired = true;
      p->WakeEvent.Set();
    }
  }
}

bool TGlobal_VideoObjectsManager::ReleaseAllPlayers(bool force) {
  std::lock_guard guard(PoolMutex);
  if (show_->IsRendererReady() && !force && !ProgramClosing.load()) {
    // Only a ready player acknowledges: an idle one would hold each wait to its end.
    std::vector<TKEL_VideoOnTexture_Player*> ready;
    for (auto& p : Players)
      if (p->IsReady()) {
        p->ActiveAckEvent.Reset();
        p->WakeEvent.Set();
        ready.push_back(p.get());
      }
    for (auto* p : ready) TKEL_ReaderEvent::WaitAny(&p->ActiveAckEvent, nullptr, 10000, &p->TerminateRequested);
    return true;
  }
  for (auto& p : Players) {
    p->ReleaseRequested = true;
    ReleasePlayer(p.get(), false);
    p->NoGraphEvent.Reset();
    p->IdleEvent.Reset();
    p->WakeEvent.Set();
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
  for (;;) {
    bool all = true;
    for (auto& p : Players) {
      if (TKEL_ReaderEvent::WaitAny(&p->NoGraphEvent, nullptr, 50, &p->TerminateRequested) != 0) {
        all = false;
        p->WakeEvent.Set();
      }
    }
    if (all) return true;
    if (ProgramClosing.load() || std::chrono::steady_clock::now() >= deadline) return false;
  }
}

bool TGlobal_VideoObjectsManager::WakeReadyPlayers() {
  bool result = false;
  for (auto& p : Players)
    if (p->IsReady()) result = p->WakeIfInUse();
  return result;
}

bool TGlobal_VideoObjectsManager::AreFramesReadyAt(int64_t showTime) {
  std::lock_guard loops(LoopPlayersLock);
  for (auto& loop : LoopPlayers) loop->ResyncClocks();  // their players' weights for now
  for (auto& p : Players) {
    if (!p->InUse.load() || !p->IsReady() || p->Alpha.load() <= 0) continue;
    // A player that has not taken its object yet cannot tell whether it spans the time.
    if (!p->MediaReadyEvent.IsSet()) return false;
    if (!p->SpansShowTime(showTime)) continue;
    if (!p->Loaded.load()) return false;
    int64_t clock = showTime;
    const int32_t owner = p->OwnerIndex.load();
    if (owner >= 0) clock += int64_t(std::nearbyint(show_->GetVideoOffset(owner) * 1000.0)) * 10000;
    // A loop player's player runs on the loop clock, not the show time asked for.
    const int64_t media = p->HasClockCallback() ? p->GetMediaTime() : p->MediaTimeAtClock(clock);
    if (!p->VideoRenderer()->IsFrameReadyAt(media)) return false;
  }
  return true;
}

void TGlobal_VideoObjectsManager::ResetFrameEvents() {
  // The frame test is made afresh on every call; there is no event to reset.
}

bool TGlobal_VideoObjectsManager::PrepareAllFrames(int32_t /*budgetMs*/, bool /*force*/) {
  // Choosing a frame is a look into the store and the upload is bounded by the frame, so
  // every player is prepared whatever the budget.
  bool prepared = false;
  std::lock_guard loops(LoopPlayersLock);
  for (auto& loop : LoopPlayers) {
    loop->FrameShown = true;
    loop->ResyncClocks();
  }
  // The timing player first: its frame is the one the output is timed by.
  const int32_t first = timingPlayer_.load();
  std::vector<TKEL_VideoOnTexture_Player*> order;
  order.reserve(Players.size());
  if (TKEL_VideoOnTexture_Player* timing = Player(first)) order.push_back(timing);
  for (auto& p : Players)
    if (p->Number != first) order.push_back(p.get());
  for (TKEL_VideoOnTexture_Player* p : order) {
    p->FramePrepared = p->Redraw = p->BlendDraw = false;
    TKEL_VideoRenderFilter& filter = *p->VideoRenderer();
    if (!p->InUse.load() || !filter.MultibufferEnabled()) FreeBackBuffers(*p);
    if (!p->InUse.load() || !p->CanPresent()) continue;
    const int64_t mediaTime = p->GetMediaTime();
    p->FramePrepared = filter.PrepareFrame(mediaTime);
    prepared = prepared || p->FramePrepared;
    if (filter.MultibufferEnabled() && uploader_ && uploader_->StoresFrames()) PrepareBlend(*p, mediaTime);
  }
  // A loop player's two players share their textures: when either has a new frame or a new
  // weight, both draw again, the first replacing and the second adding to it.
  auto changed = [](TKEL_VideoOnTexture_Player* q) {
    return q && (q->FramePrepared || q->Alpha.load() != q->DrawnAlpha);
  };
  for (auto& p : Players) {
    TKEL_AV_LoopAndPlaylist_Player* loop = p->LoopPlayer.load();
    p->Redraw = loop ? changed(p.get()) || changed(loop->OtherPlayer(p.get())) : p->FramePrepared;
  }
  // The destinations are read and drawn with the device held: the objects free a texture
  // under the same lock after taking their player back, so none is drawn into once freed.
  struct TDeviceHeld {
    IKEL_VideoFrameUploader* uploader;
    explicit TDeviceHeld(IKEL_VideoFrameUploader* u) : uploader(u) {
      if (uploader) uploader->LockDevice();
    }
    ~TDeviceHeld() {
      if (uploader) uploader->UnlockDevice();
    }
  } held(uploader_);
  for (auto& p : Players) {
    if (!p->InUse.load() || !p->CanPresent()) continue;
    const TKEL_VideoFrameBuffer* frame = p->VideoRenderer()->CurrentFrame();
    TKEL_AV_LoopAndPlaylist_Player* loop = p->LoopPlayer.load();
    const double alpha = p->Alpha.load();
    // Of a loop player's players one at weight 0 is left out; the textures keep the picture.
    if ((frame || p->BlendDraw) && uploader_ && p->Redraw && alpha > 0) {
      const bool first = !loop || loop->FrameShown.load();
      bool drawn = false;
      for (const TKEL_VideoDestination& d : p->Destinations())
        drawn = (p->BlendDraw ? DrawBlendedFrames(*p, d, alpha, first, loop != nullptr)
                              : uploader_->UploadFrame(*frame, d, TKEL_VideoDraw{alpha, first})) ||
                drawn;
      if (drawn && loop) loop->FrameShown = false;
      if (p->BlendDraw) p->DrawnWeight = p->BlendWeight;
    }
    p->DrawnAlpha = alpha;
    p->UpdateRenderStatus();
  }
  return prepared;
}

void TGlobal_VideoObjectsManager::PrepareBlend(TKEL_VideoOnTexture_Player& p, int64_t mediaTime) {
  TKEL_VideoRenderFilter& filter = *p.VideoRenderer();
  TKEL_VideoFrameBlender& blender = p.Blender;
  const TKEL_VideoFrameBuffer* current = filter.CurrentFrame();
  const std::vector<TKEL_VideoDestination> destinations = p.Destinations();
  if (!current || destinations.empty()) return;
  // Frames of the graph before are never blended with those of the one now open, and a new
  // device has none of the pictures stored on the old one.
  const int32_t generation = destinations.front().Texture.Generation;
  if (current->GraphSerial != blender.Serial || generation != p.BlendGeneration) {
    blender.Reset();
    blender.Serial = current->GraphSerial;
    p.BlendGeneration = generation;
  }
  blender.SetTechnique(p.FrameBlendingTechnique.load());
  // The back buffers hold the frame the play has reached and the next one in its direction.
  int64_t reached = 0, next = INT64_MIN;
  bool stored = false;
  if (filter.Multibuffer().BlendPairAt(mediaTime, filter.RenderForward(), reached, next))
    for (const int64_t time : {reached, next}) {
      if (time == INT64_MIN || !blender.NeedsBackBufferStore(time)) continue;
      if (!filter.Multibuffer().CopyFrameOfTime(time, p.BlendFrame)) continue;
      const int32_t slot = blender.PrepareNext(time);
      p.BackBuffersMade = true;
      blender.Stored(uploader_->StoreFrame(p.BlendFrame, p.Number * 2 + slot, generation));
      stored = true;
    }
  double w = 0;
  p.BlendDraw = blender.Weight(mediaTime, p.Alpha.load(), filter.FrameDuration(), show_->MasterTick(),
                               show_->RefreshPeriodMS(), w);
  p.BlendWeight = w;
  if (p.BlendDraw && (stored || w != p.DrawnWeight)) p.FramePrepared = true;
}

bool TGlobal_VideoObjectsManager::DrawBlendedFrames(TKEL_VideoOnTexture_Player& p, const TKEL_VideoDestination& d,
                                                    double alpha, bool first, bool ownFlag) {
  const TKEL_VideoFrameBlender& blender = p.Blender;
  const double w = p.BlendWeight;
  // A loop player's first draw of the frame clears the texture; the default flag never does.
  bool clear = ownFlag && (first || alpha == 1.0);
  bool drawn = false;
  if (w > 0 || clear) {
    drawn = uploader_->DrawStored(p.Number * 2 + blender.Newest().Slot, d, {alpha * w, first, clear});
    clear = false;
  }
  if (blender.Previous().Valid && w < 1.0)
    drawn = uploader_->DrawStored(p.Number * 2 + blender.Previous().Slot, d, {(1 - w) * alpha, false, clear}) || drawn;
  return drawn;
}

void TGlobal_VideoObjectsManager::FreeBackBuffers(TKEL_VideoOnTexture_Player& p) {
  if (!p.BackBuffersMade) return;
  p.BackBuffersMade = false;
  p.Blender.Reset();
  p.BlendFrame = TKEL_VideoFrameBuffer{};
  p.DrawnWeight = -1;
  if (uploader_)
    for (int32_t slot = 0; slot < 2; ++slot) uploader_->FreeStored(p.Number * 2 + slot);
}

IKEL_VideoOnTexturePlayer* TGlobal_VideoObjectsManager::AcquirePlayer(IKEL_MediaDataObject* media,
                                                                      const platform::TGLName& texture,
                                                                      bool clipToVideo, int32_t ownerID) {
  return AcquirePlayer(dynamic_cast<TKEL_StreamingMediaDataObject*>(media), texture, ownerID, clipToVideo);
}

void TGlobal_VideoObjectsManager::ReleasePlayer(IKEL_VideoOnTexturePlayer* player) {
  ReleasePlayer(dynamic_cast<TKEL_VideoOnTexture_Player*>(player), false);
}
