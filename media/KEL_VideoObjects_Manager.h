#pragma once
// The pool of video-on-texture players: thirty threads made at start, handed out to the
// image objects that show a video and taken back when they unload; the render loop asks it
// whether every video has its frame for the time being rendered and lets it prepare them.
//
// Threads: hand-out, take-back and release run under PoolMutex (re-entrant; the player's
// media lock is taken inside it, never the other way round). The frame calls run on the
// render thread without it: they read the fixed player array and the players' flags.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "media/KEL_AV_LoopAndPlaylist_Player.h"
#include "media/KEL_AudioStreamReader.h"
#include "media/KEL_VideoOnTexture_Player.h"
#include "project/OutputManagerInterfaces.h"
#include "renderer/KEL_D3D_Renderer_Peers.h"

// How a frame is drawn into a destination: weighted by Alpha (in steps of 1/255), either
// replacing what the texture holds (Opaque, or Alpha 1) or added to it, so that two players
// drawing one after the other at weights summing to 1 blend. Clear first clears the texture
// to ClearColor (0xAARRGGBB); at weight 0 an opaque or clearing draw only clears.
struct TKEL_VideoDraw {
  double Alpha = 1.0;
  bool Opaque = true;
  bool Clear = false;
  uint32_t ClearColor = 0;
};

// Puts a player's chosen frame into its destination texture; only the render thread calls it.
class IKEL_VideoFrameUploader {
 public:
  virtual ~IKEL_VideoFrameUploader() = default;
  virtual bool UploadFrame(const TKEL_VideoFrameBuffer& frame, const TKEL_VideoDestination& destination,
                           const TKEL_VideoDraw& draw) = 0;
  // The stored pictures of frame blending (key: the player's number times two plus its back
  // buffer), of the device generation given: a frame converted into one, one drawn into a
  // destination, one freed. Without them a player draws its frames directly.
  virtual bool StoreFrame(const TKEL_VideoFrameBuffer& /*frame*/, int32_t /*key*/, int32_t /*generation*/) {
    return false;
  }
  virtual bool DrawStored(int32_t /*key*/, const TKEL_VideoDestination& /*destination*/,
                          const TKEL_VideoDraw& /*draw*/) {
    return false;
  }
  virtual void FreeStored(int32_t /*key*/) {}
  virtual bool StoresFrames() const { return false; }
  // The renderer's device lock (re-entrant), held while the destinations are read and drawn.
  virtual void LockDevice() {}
  virtual void UnlockDevice() {}
  bool UploadFrame(const TKEL_VideoFrameBuffer& frame, const platform::TGLName& texture, bool clipToVideo) {
    return UploadFrame(frame, TKEL_VideoDestination{texture, clipToVideo, false}, TKEL_VideoDraw{});
  }
};

class TGlobal_VideoObjectsManager final : public IRendererVideoObjects, public IVideoObjectsManager {
 public:
  static constexpr int32_t PoolSize = 30;
  static constexpr int32_t SeekLeadMS = 5000;
  static constexpr int32_t BehindToleranceMS = 2000;

  // show: the show's clock and transport; source: where graphs come from (null: the media
  // analysis and FFmpeg's graph).
  explicit TGlobal_VideoObjectsManager(IKEL_VideoPlayerShow* show, IKEL_ReaderSource* source = nullptr);
  ~TGlobal_VideoObjectsManager() override;  // frees every player
  TGlobal_VideoObjectsManager(const TGlobal_VideoObjectsManager&) = delete;
  TGlobal_VideoObjectsManager& operator=(const TGlobal_VideoObjectsManager&) = delete;

  IKEL_VideoPlayerShow* Show() const { return show_; }
  IKEL_ReaderSource& Source() const;
  void SetUploader(IKEL_VideoFrameUploader* uploader) { uploader_ = uploader; }

  TKEL_VideoOnTexture_Player* AcquirePlayer(TKEL_StreamingMediaDataObject* media, const platform::TGLName& texture,
                                            int32_t ownerIndex, bool clipToVideo);
  int32_t ReleasePlayer(TKEL_VideoOnTexture_Player* player, bool wait);
  void ReleaseAll();
  bool WakeReadyPlayers();
  // Every multi-buffer of a player in use drops surplus frames; bytes freed. The buffers
  // call it when they run short of memory.
  int64_t TrimMultiBuffers();
  // A player still gets to its frames (a seek of a multi-buffer, a graph in transition, a
  // buffer short of the frame due); the renderer's loading test includes it.
  bool AnyPlayerLoading() override;
  // Every ready player whose media runs through that video filter (every one for null)
  // opens its graph anew; the filter settings screens ask for it after a change.
  void RestartPlayersUsingVideoFilter(const TGUID* filterID);
  // Takes every player back and has it free its graph; Force false only wakes the active
  // players and waits for their acknowledgement. False when not all were done in 5 s.
  bool ReleaseAllPlayers(bool force);
  TKEL_VideoOnTexture_Player* Player(int32_t number) const;
  int32_t FreeCount();

  // IRendererVideoObjects.
  bool PrepareAllFrames(int32_t budgetMs, bool force) override;
  bool AreFramesReadyAt(int64_t showTime) override;
  void ResetFrameEvents() override;
  void CloseAllVideos() override { ReleaseAll(); }
  IKEL_VideoOnTexturePlayer* AcquirePlayer(IKEL_MediaDataObject* media, const platform::TGLName& texture,
                                           bool clipToVideo, int32_t ownerID) override;
  void ReleasePlayer(IKEL_VideoOnTexturePlayer* player) override;

  // The loop and playlist players (their definitions are with the loop player's).
  TKEL_AV_LoopAndPlaylist_Player* AcquireLoopPlayer(TKEL_StreamingMediaDataObject* media,
                                                    const platform::TGLName& texture, int32_t ownerIndex,
                                                    bool clipToVideo);
  int32_t ReleaseLoopPlayer(TKEL_AV_LoopAndPlaylist_Player* loopPlayer, bool wait, bool remove);
  IKEL_LoopAndPlaylistPlayer* AcquireLoopPlayer(IKEL_MediaDataObject* media, const platform::TGLName& texture,
                                                bool clipToVideo, int32_t ownerID) override;
  void ReleaseLoopPlayer(IKEL_LoopAndPlaylistPlayer* loopPlayer) override;
  void PeriodicUpdate();
  bool BroadcastLoopPlayerStates(bool force);
  bool ApplyLoopSyncFromMaster(int32_t accuracyMS, int32_t id, int64_t position, float rate, uint8_t state,
                               int64_t activeStart, int64_t otherStart) override;
  uint32_t GetNextLoopEndTick(bool atEnd, int64_t& position);
  double ChangeLoopPlayersRate(double delta);
  int32_t LoopPlayerCount();
  using TLoopPlayerList = std::vector<std::unique_ptr<TKEL_AV_LoopAndPlaylist_Player>>;
  // Every loop player, last first, its players given back; freeing them joins their threads.
  TLoopPlayerList TakeAllLoopPlayers();
  void SetLoopPlayersNetwork(IKEL_LoopPlayersNetwork* net) { loopNet_ = net; }
  IKEL_LoopPlayersNetwork* LoopPlayersNetwork() const { return loopNet_.load(); }

  // IVideoObjectsManager (the engine's side).
  void IdleTick(uint32_t /*nowMs*/) override { PeriodicUpdate(); }
  bool GetNextLoopEnd(uint32_t& tick, int64_t& showTime) override;

  std::atomic<int32_t> SeekingCount{0};

  // The renderer's video timing slot (app wires it; without it no claim is granted) and
  // the player whose frames time the output: it is prepared first.
  using TTimingSlotClaim = std::function<bool(uint32_t& ticket, float smoothedMs, float periodMs)>;
  void SetVideoTimingSlot(TTimingSlotClaim claim) { timingSlot_ = std::move(claim); }
  bool ClaimVideoTimingSlot(uint32_t& ticket, float smoothedMs, float periodMs) {
    return timingSlot_ && timingSlot_(ticket, smoothedMs, periodMs);
  }
  void SetTimingPlayer(int32_t number) { timingPlayer_ = number; }
  int32_t TimingPlayer() const { return timingPlayer_.load(); }

 private:
  // Frame blending, on the render thread: the back buffers filled for the media time and
  // the weight of the newest; the two frames drawn; the stored pictures freed.
  void PrepareBlend(TKEL_VideoOnTexture_Player& p, int64_t mediaTime);
  bool DrawBlendedFrames(TKEL_VideoOnTexture_Player& p, const TKEL_VideoDestination& d, double alpha, bool first,
                         bool ownFlag);
  void FreeBackBuffers(TKEL_VideoOnTexture_Player& p);

  IKEL_VideoPlayerShow* const show_;
  IKEL_ReaderSource* const source_;
  std::unique_ptr<IKEL_ReaderSource> ownSource_;
  IKEL_VideoFrameUploader* uploader_ = nullptr;
  std::recursive_mutex PoolMutex;
  std::vector<std::unique_ptr<TKEL_VideoOnTexture_Player>> Players;
  std::deque<TKEL_VideoOnTexture_Player*> FreeList, InUseList;  // under PoolMutex
  std::atomic<bool> releasingAll_{false};
  // The loop players; the frame calls walk them under their lock, so none goes meanwhile.
  std::recursive_mutex LoopPlayersLock;
  TLoopPlayerList LoopPlayers;
  std::atomic<IKEL_LoopPlayersNetwork*> loopNet_{nullptr};
  uint32_t LastBroadcastTick = 0;  // under LoopPlayersLock
  TTimingSlotClaim timingSlot_;  // set before any player plays
  std::atomic<int32_t> timingPlayer_{-1};
};
