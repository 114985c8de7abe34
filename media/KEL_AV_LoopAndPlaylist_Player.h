#pragma once
// The player of a media object on its own clock: one or two pooled video players run on a
// loop clock of its own, which advances from the master tick at the loop player's rate.
// A looping object gets two players that take turns, each pass starting while the other
// one fades out. On a networked show the server sends every loop clock; a client steers
// its own loop player's rate in steps until it runs in step with the server's.
//
// Threads: ClockOf runs on the video players' threads and the render thread, SyncStep on
// the thread that receives MOX-NET messages, the loop times are recomputed on the loop
// player's own thread. DataLock guards the textures, the players, the pass values and the
// clock; StatusLock the two status texts.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/KEL_AudioStreamReader.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "platform/RenderDevice.h"
#include "renderer/KEL_D3D_Renderer_Peers.h"

class TGlobal_VideoObjectsManager;
class TKEL_VideoOnTexture_Player;

// What the loop players ask of MOX-NET; the server and client windows implement it.
class IKEL_LoopPlayersNetwork {
 public:
  virtual ~IKEL_LoopPlayersNetwork() = default;
  virtual bool IsServerEnabled() = 0;
  virtual void SendLoopPlayerTimecode(int32_t id, uint8_t state, int64_t position, float rate, int64_t activeStart,
                                      int64_t otherStart) = 0;
  virtual bool IsClientEnabled() = 0;
  virtual void SendClientStatusInfos(const std::string& text) = 0;
};

class TKEL_AV_LoopAndPlaylist_Player final : public IKEL_LoopAndPlaylistPlayer {
 public:
  static constexpr int64_t PassNotBegun = INT64_MIN;
  static constexpr uint32_t NoLoopEnd = UINT32_MAX;

  TKEL_AV_LoopAndPlaylist_Player(TGlobal_VideoObjectsManager* manager, int32_t ownerIndex);
  ~TKEL_AV_LoopAndPlaylist_Player() override;  // ends its thread and joins it
  TKEL_AV_LoopAndPlaylist_Player(const TKEL_AV_LoopAndPlaylist_Player&) = delete;
  TKEL_AV_LoopAndPlaylist_Player& operator=(const TKEL_AV_LoopAndPlaylist_Player&) = delete;

  bool AddDestinationTexture(const platform::TGLName& texture, bool clipToVideo) override;
  void ClearTextures();
  void SetMediaObject(TKEL_StreamingMediaDataObject* media);
  // Copies the media object and takes its players from the pool.
  void Start();
  void ComputeLoopTimes();
  void RequestRecompute();

  // The clock of one of its players (100 ns), the players' clock callback.
  int64_t ClockOf(TKEL_VideoOnTexture_Player* player);
  void ResyncClocks();
  void SetRate(double rate);
  void SetClockBase(int64_t position);
  void SetSyncState(uint8_t state);
  // One message of the server, on a client.
  bool SyncStep(int32_t accuracyMS, uint8_t masterState, int64_t masterPosition, float masterRate,
                int64_t activeStart, int64_t otherStart);
  // Milliseconds until a pass ends; NoLoopEnd for none.
  uint32_t LoopTimeLeft(bool atEnd, int64_t& endPosition);
  // The state the server sends: state, clock, rate and the two pass starts.
  void GetTimecode(uint8_t& state, int64_t& position, double& rate, int64_t& activeStart, int64_t& otherStart);

  // Which of its players shows the frame now: of two fading players the stronger one (the
  // upload replaces the texture's content).
  // The other of its two players (null when the player is not one of them or alone).
  TKEL_VideoOnTexture_Player* OtherPlayer(TKEL_VideoOnTexture_Player* player);
  // The render thread's first-draw flag: set at the start of every frame preparation and
  // cleared by the first of its players to draw, which replaces what the textures hold;
  // the second draws over it.
  std::atomic<bool> FrameShown{false};
  // The pool takes the players back: each is detached and forgotten.
  std::vector<TKEL_VideoOnTexture_Player*> TakePlayers();

  std::string GetSyncStatus();
  std::string GetSyncDetail();
  void SetSyncStatus(const std::string& text);
  void SetSyncDetail(const std::string& text);

  double GetRate();
  int64_t GetLoopLength();
  int64_t GetCrossfadeTime();
  int64_t GetOffset();
  uint8_t GetSyncState();
  uint32_t GetHoldUntilTick();
  int32_t GetActiveIndex();
  int64_t GetPassStart(int32_t index);
  TKEL_VideoOnTexture_Player* GetPlayer(int32_t index);

  TGlobal_VideoObjectsManager* const Manager;
  const int32_t OwnerIndex;
  const std::string NumberText;

 private:
  void Execute();
  int64_t RunningClock();  // under DataLock
  uint32_t Tick();

  std::recursive_mutex DataLock;
  std::mutex StatusLock;
  std::unique_ptr<TKEL_StreamingMediaDataObject> OwnMediaObject;
  TKEL_StreamingMediaDataObject* MediaObject = nullptr;
  struct TTextureData {
    platform::TGLName Texture;
    bool ClipToVideo;
  };
  std::vector<TTextureData> Textures;
  TKEL_VideoOnTexture_Player* Players[2] = {nullptr, nullptr};
  int32_t ActiveIndex = 0;
  int64_t LoopLength = 0, CrossfadeTime = 0;
  int64_t PassStart[2] = {0, PassNotBegun};
  int64_t PassPosition[2] = {0, 0};
  int64_t BasePosition = 0;
  uint32_t BaseTick = 0;
  double Rate = 1.0;
  int64_t ClockPosition = 0;
  uint8_t State = 3;
  uint8_t SyncState = 3;
  int64_t Offset = 0;
  uint32_t LastMessageTick = 0, PreviousMessageTick = 0, HoldUntilTick = 0;
  // What the loop times were computed from.
  bool Loops = false;
  double MediaRate = 1.0;
  int64_t TimelineStart = 0, TimelineEnd = 0;
  std::string SyncStatus, SyncDetail;
  bool PlayersTaken = false;  // given back to the pool: no more are taken

  std::atomic<int32_t> Command{0};
  std::atomic<bool> Terminated{false};
  TKEL_ReaderEvent WakeEvent;
  std::thread thread_;
};
