#pragma once
// A pooled video player: its own thread opens the media object's video on a graph (no
// reference clock) whose sink is the player's frame store, keeps the graph's position
// close to the show (seeking only on large deviations) and lets the render thread pick the
// frame that belongs to the show time.
//
// Threads: the player's thread runs Execute and is the only one to touch the graph; the
// pool hands the player out and takes it back (SetActive and the media lock); the render
// thread reads the clock values under ClockLock and the frame store through the filter.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Globale_Definitionen.h"
#include "media/KEL_AudioStreamReader.h"
#include "media/KEL_MediaDecodeGraph.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_StreamingMEDIA_Player.h"
#include "media/KEL_VideoFrameBlending.h"
#include "media/KEL_VideoRenderFilter.h"
#include "platform/RenderDevice.h"
#include "renderer/KEL_D3D_Image.h"
#include "renderer/KEL_D3D_Renderer_Peers.h"

// What a video player asks of the show; the 3D presentation manager implements it.
class IKEL_VideoPlayerShow {
 public:
  virtual ~IKEL_VideoPlayerShow() = default;
  virtual int64_t GetShowTime() = 0;  // 100 ns
  virtual uint8_t GetPlayStatus() = 0;  // 1 stopped, 2 paused, 3 playing
  virtual double GetVideoOffset(int32_t /*ownerIndex*/) { return 0; }  // seconds
  virtual bool IsRendererReady() { return true; }
  virtual bool IsFrameExactMode() { return false; }
  // The renderer's multi-buffer values for media that use the global settings: the switch,
  // the memory it leaves free (MB), the total length and the backwards step (100 ns) and the
  // frame-blending technique (a show without a renderer keeps the switch off).
  virtual bool MultibufferByDefault() { return false; }
  virtual int64_t MultibufferKeepRAMFreeMB() { return 500; }
  virtual int64_t MultibufferTotalLength() { return 9000LL * 10000; }
  virtual int64_t MultibufferPositionOffset() { return 3000LL * 10000; }
  virtual int32_t MultibufferFrameBlendingTechnique() { return 1; }
  // The renderer's information display (the players' status texts are built only then)
  // and its average render time.
  virtual bool InfoOverlayEnabled() { return false; }
  // The show-time schedule on which a frame waits for its due time (null: the frames are
  // picked from the store by the render).
  virtual TTimeSheduleEventList* TimeSchedule() { return nullptr; }
  virtual double AvgRenderTimeMS() { return 10.0; }
  virtual double RefreshPeriodMS() { return 1000.0 / 60.0; }  // the display's frame period
  virtual uint32_t MasterTick() { return GetMasterTickMS(); }
  // A player was handed out (true) or taken back: the renderer prepares frames while any is.
  virtual void RegisterVideoPlayer(bool /*on*/) {}
};

class TGlobal_VideoObjectsManager;
class TKEL_AV_LoopAndPlaylist_Player;

// One texture a player draws its video into.
struct TKEL_VideoDestination {
  platform::TGLName Texture{};
  bool ClipToVideo = false;
  bool Added = false;  // appended beside others (its rectangle has the rule of an addition)
};

// The part of a destination texture of width x height the video rectangle is drawn into.
// Clipped to the video, a video smaller than the texture keeps a one-pixel border left and
// top; otherwise the whole texture, except that a video as wide (or as high) as the texture
// and less high (less wide) fills its own rectangle.
TRect VideoDestRect(const TKEL_VideoDestination& destination, const TRect& video, int32_t width, int32_t height);

class TKEL_VideoOnTexture_Player;
// Sets the skip-frame flag of the player's renderer (a stream's source marks its pictures).
void SetPlayerFrameInvalid(TKEL_VideoOnTexture_Player* player, bool invalid);

class TKEL_VideoOnTexture_Player final : public TKEL_streamingMEDIA_Player_BaseClass, public IKEL_VideoOnTexturePlayer {
 public:
  TKEL_VideoOnTexture_Player(TGlobal_VideoObjectsManager* manager, int32_t number);
  ~TKEL_VideoOnTexture_Player() override;  // deactivates, ends the thread and joins it
  TKEL_VideoOnTexture_Player(const TKEL_VideoOnTexture_Player&) = delete;
  TKEL_VideoOnTexture_Player& operator=(const TKEL_VideoOnTexture_Player&) = delete;

  // The player slots.
  bool IsReady() override;
  void SetMediaDataObject(TKEL_StreamingMediaDataObject* object) override;
  TKEL_StreamingMediaDataObject* GetMediaDataObject() override;
  void RequestRestart() override;
  bool WaitUntilRunning(uint32_t timeoutMs) override;
  void Lock() override { MediaLock.lock(); }
  void Unlock() override { MediaLock.unlock(); }
  void TriggerResync(bool resetPositions) override;

  // IKEL_VideoOnTexturePlayer (the renderer's side).
  void SetDestinationTexture(const platform::TGLName& texture, bool clipToVideo) override;
  // One more texture beside those it has (a loop player's second object).
  void AddDestinationTexture(const platform::TGLName& texture, bool clipToVideo);
  IKEL_MediaDataObject* MediaDataObject() override;
  void SetMediaDataObject(IKEL_MediaDataObject* media) override;
  void Wake() override { WakeEvent.Set(); }

  // The pool's handshake: activation waits for the thread's acknowledgement, deactivation
  // for its idle signal (2000 ms steps, 30000 ms at most).
  void SetActive(bool active, bool wait);
  bool WakeIfInUse();

  // Clock and media time (100 ns).
  int64_t GetClockTime();
  int64_t GetClockTimeMS() { return GetClockTime() / 10000; }
  int64_t GetMediaTime();
  int64_t MediaTimeAtClock(int64_t clock);
  bool CanPresent();
  // Whether the player's copy covers the show time (its start to its end on the timeline).
  bool SpansShowTime(int64_t showTime);

  TKEL_VideoRenderFilter* VideoRenderer() { return VideoRenderer_.get(); }
  std::vector<TKEL_VideoDestination> Destinations();
  std::string GetStatusText();
  void SetStatusText(const std::string& text);
  void AppendErrorText(const std::string& text);
  int32_t SeekCount() const { return seekCount_.load(); }

  // A loop player that owns this player gives it its clock; detaching waits for a clock
  // call in progress, so the loop player may go afterwards.
  void AttachLoopPlayer(TKEL_AV_LoopAndPlaylist_Player* loop, std::function<int64_t()> clock);
  void DetachLoopPlayer();
  bool HasClockCallback();
  bool IsPlayingForward() const { return PlayingForward.load(); }

  TGlobal_VideoObjectsManager* const Manager;
  const int32_t Number;
  const std::string Name;
  const std::string DisplayName;

  std::atomic<bool> InUse{false};
  std::atomic<int32_t> OwnerIndex{-1};
  std::atomic<uint32_t> AcquiredTick{0};
  std::atomic<bool> Busy{false}, Loaded{false}, ReloadRequired{false}, ReleaseRequested{false};
  std::atomic<bool> TerminateRequested{false}, Finished{false}, SyncToClock{true}, HasAudio{false};
  std::atomic<int32_t> TargetState{0}, CommandedState{0};
  std::atomic<TKEL_AV_LoopAndPlaylist_Player*> LoopPlayer{nullptr};
  // Written by an owning loop player: the cross-fade weight, and loop rate times media rate.
  std::atomic<double> Alpha{1.0}, LoopRate{1.0};
  // The render thread's: a new frame was made current in this frame preparation, the
  // destinations are to be drawn anew, and the weight they were last drawn with.
  bool FramePrepared = false, Redraw = false;
  double DrawnAlpha = -1;
  // With the multi-buffer: the technique its open chose, the back buffers' state and the
  // frame being copied into one (render thread), and the weight last drawn.
  std::atomic<int32_t> FrameBlendingTechnique{1};
  TKEL_VideoFrameBlender Blender;
  TKEL_VideoFrameBuffer BlendFrame;
  bool BlendDraw = false, BackBuffersMade = false;
  int32_t BlendGeneration = 0;  // the device generation of the stored pictures
  double BlendWeight = 0, DrawnWeight = -1;
  // Set by the pool on hand-out; the open switches the renderer's multi-buffer by it.
  std::atomic<bool> MultiBufferEnabled{false};
  // The media range the multi-buffer is to get (pending while start < end) and the end of
  // that range when it was placed; the pool's trim moves them.
  std::atomic<int64_t> BufferWindowStart{0}, BufferWindowEnd{0}, BufferWindowLimit{0};
  // The answer of the graph's last state query (VFW_S_STATE_INTERMEDIATE while pending).
  std::atomic<HRESULT> LastStateResult{0};
  // Whether the player is still getting to its frames (the renderer's loading test).
  bool IsLoading();
  // The multi-buffer's fill range (BufferWindowStart .. BufferWindowEnd) is open.
  bool IsFillRangeOpen() const { return BufferWindowStart.load() < BufferWindowEnd.load(); }
  // The render filter's refill request (decode thread): false when the fill range is
  // closed; otherwise wakes the player thread and waits up to 1000 ms for it to answer
  // (after its next look at the buffer), or until abandon says so. True when answered.
  bool RequestBufferFill(const std::function<bool()>& abandon = {});
  // The multi-buffer holds what the player needs around the media position.
  bool AreFramesReadyFor(int64_t mediaPosition);
  int32_t FillRequestCount() const { return fillRequests_.load(); }
  int32_t FillRequestsTimedOut() const { return fillTimedOut_.load(); }
  // After each frame preparation (render thread): the renderer's status of the frame and,
  // while the information display is on, the status text.
  void UpdateRenderStatus();

  std::recursive_mutex MediaLock;
  TKEL_ReaderEvent WakeEvent, ActiveEvent, ActiveAckEvent, IdleEvent{true}, NoGraphEvent{true}, MediaReadyEvent;

 private:
  void Execute();
  void TakeMediaObjectChanges(bool loaded);
  HRESULT OpenGraph();
  void UnloadGraph();
  void SampleClock();
  void StartPauseOrSync();
  bool CheckSync();
  void ComputeTarget();
  void NewAnchor();
  void Seek(int64_t target);
  bool MultibufferDecision();
  // renew: a new hand-over even when the kind is the same (the open, a seek).
  void UpdateHandOver(bool renew);
  bool MultibufferBackwardDecision(int64_t earliest, int64_t newest, bool empty, int64_t rFirst, int64_t rLast);
  void PlaceMultibufferTarget(int64_t& target);
  bool IsRestartRequested();
  uint32_t Tick();
  IKEL_VideoPlayerShow* Show();

  std::unique_ptr<TKEL_VideoRenderFilter> VideoRenderer_;
  std::unique_ptr<IKEL_MediaGraph> Graph;
  std::unique_ptr<TKEL_StreamingMediaDataObject> OwnMediaObject;
  TKEL_StreamingMediaDataObject* MediaObject_ = nullptr;  // under MediaLock

  std::mutex RestartLock;
  bool RestartRequested = false;

  // The clock values, under ClockLock.
  std::recursive_mutex ClockLock;
  int64_t StartPosMS = 0, StartPosRefTime = 0, EndPosMS = 0;
  int64_t PlayFromPosMS = 0, PlayFromPosRefTime = 0, PlayToPosRefTime = 0;
  int64_t MediaStartPos = 0, MediaStopPos = 0, MediaDuration = 0;
  double PlaybackRate = 1.0, AppliedRate = 1.0;
  // Copies the renderer's threads read without the lock: the applied rate, and whether the
  // media runs on its own clock (loop players).
  std::atomic<double> MediaRate{1.0};
  std::atomic<bool> OwnClock{false};
  TTimeSheduleEventList* HandOverSchedule = nullptr;  // the player thread's
  int64_t FrameDurationMS = 40;
  std::function<int64_t()> ClockCallback;

  // Synchronisation state of the thread.
  int64_t ClockMS = 0, SyncClockMS = 0, SyncAnchorMS = 0;
  int64_t ClockSample = 0;  // the clock of one synchronisation pass, read once
  int64_t HeldNewest = INT64_MIN, HeldEarliest = INT64_MIN;  // the frames held before it
  int64_t TargetPos = 0, TargetPosMS = 0, ReadPosMS = 0, LastSeekPos = -1, LastTarget = -1;
  uint32_t GraphSerial = 0;
  // The direction of play the clock showed, and the readings against it so far.
  std::atomic<bool> PlayingForward{true};
  int32_t DirectionChangeCount = 0;
  int64_t LastMediaTime = INT64_MIN;
  std::atomic<int32_t> seekCount_{0};
  // Multi-buffer working values of the thread (100 ns).
  int64_t BufferLength = 12000LL * 10000, BufferStep = 4000LL * 10000;
  int64_t PendingBufferCut = -1, GraphPosition = -1;
  bool MultiBufferRestart = false;
  std::minstd_rand random_;

  std::mutex DestinationsLock;
  std::vector<TKEL_VideoDestination> Destinations_;

  std::mutex StatusLock;
  std::string StatusLine, ErrorText;
  std::string BufferText;  // the graph's read-ahead, copied on the player thread

  // The refill requests: each takes a number; the player thread's look answers all taken.
  void AnswerFillRequests();
  std::mutex FillLock;
  std::condition_variable FillAnswered;
  uint64_t FillRequested_ = 0, FillAnsweredUpTo_ = 0;
  std::atomic<int32_t> fillRequests_{0}, fillTimedOut_{0};

  std::thread thread_;
};
