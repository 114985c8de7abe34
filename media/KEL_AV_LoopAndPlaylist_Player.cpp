/*
 * Loops a media object without a gap by letting two pooled video players take turns, the end of
 * one pass crossfading into the start of the next. Each player asks ClockOf for its position, and
 * that call also hands the active role over and sets the opacity. A worker thread recomputes the
 * loop times on request and starts the second player once the length is known. DataLock guards the
 * loop state and is taken again by the thread that holds it, so it must be recursive; the video
 * pool is called without it. The pool's methods at the end own the loop players, exchange their
 * clocks with other machines and find the next loop end.
 */
#include "media/KEL_AV_LoopAndPlaylist_Player.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "foundation/Globale_ProgramState.h"
#include "media/KEL_VideoObjects_Manager.h"
#include "media/KEL_VideoOnTexture_Player.h"
#include "project/GlobalMedia_Manager.h"
#include "platform/ThreadName.h"

namespace {

// Media positions and lengths count 100 ns units, ticks count milliseconds: one second is
// 10,000,000 units.
constexpr int64_t kLoopUnitsPerMs = 10000;

// Rounds to the nearest whole number, in the default rounding mode with ties to even: 2.5 gives 2
// and 3.5 gives 4.
int64_t LoopRound(double v) { return int64_t(std::nearbyint(v)); }

std::string TimeOfDayPrefix() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return std::string(text) + ": ";
}

// The rate factor of a deviation beyond the accuracy and its status words.
struct TLoopCorrection {
  // Exclusive lower bound in milliseconds: a deviation of exactly 100 falls into the row for 50.
  int64_t Beyond;
  double Factor;
  const char* Percent;
};
// Must stay sorted from the largest bound down, because the first row that matches wins. A
// deviation of 300 ms passes 1000 and 500 by and stops at 100, giving factor 1.2; 3 ms reaches the
// last row.
constexpr TLoopCorrection kLoopCorrections[] = {
    {1000, 2, "100%"}, {500, 1.5, "50%"}, {100, 1.2, "20%"}, {50, 1.1, "10%"},
    {10, 1.01, "1%"},  {4, 1.005, "0.5%"}, {-1, 1.0025, "0.25%"},
};

const TLoopCorrection& CorrectionFor(int64_t magnitude) {
  for (const auto& c : kLoopCorrections)
    if (magnitude > c.Beyond) return c;
  return kLoopCorrections[std::size(kLoopCorrections) - 1];
}

}  // namespace

TKEL_AV_LoopAndPlaylist_Player::TKEL_AV_LoopAndPlaylist_Player(TGlobal_VideoObjectsManager* manager,
                                                               int32_t ownerIndex)
    : Manager(manager),
      OwnerIndex(ownerIndex),
      NumberText(std::to_string(ownerIndex)),
      OwnMediaObject(std::make_unique<TKEL_StreamingMediaDataObject>()) {
  // The thread starts last, when the members it uses and the base tick are set.
  BaseTick = Tick();
  thread_ = std::thread([this] { platform::NameThisThread("loop player"); Execute(); });
}

TKEL_AV_LoopAndPlaylist_Player::~TKEL_AV_LoopAndPlaylist_Player() {
  // The thread is joined, never left running on a freed object.
  Terminated = true;
  // Terminated is set before the event, so the woken thread sees it and leaves its loop instead of
  // waiting again.
  WakeEvent.Set();
  if (thread_.joinable()) thread_.join();
  // The pool's release calls have already taken the players, which leaves this list empty for
  // them. Players still held are detached here, so that none calls back into the freed object.
  for (TKEL_VideoOnTexture_Player* p : TakePlayers())
    if (p) p->DetachLoopPlayer();
  ClearTextures();
  SetMediaObject(nullptr);
}

// The tick is a 32-bit count that wraps around, so ticks are compared through their difference and
// not directly.
uint32_t TKEL_AV_LoopAndPlaylist_Player::Tick() { return Manager->Show()->MasterTick(); }

// Worker loop: sleeps until woken and acts on command 2 only. A time-out or any other wait result
// just goes round again.
void TKEL_AV_LoopAndPlaylist_Player::Execute() {
  while (!Terminated.load()) {
    if (TKEL_ReaderEvent::WaitAny(&WakeEvent, nullptr, 10000, &Terminated) != 0 || Terminated.load()) continue;
    // The event is reset before the command is fetched. The other way round, a request arriving
    // between the two steps would have its wake-up erased and stay undone.
    WakeEvent.Reset();
    if (Command.exchange(0) != 2) continue;
    ComputeLoopTimes();
    // A loop whose length its first player's open has just told gets its second player.
    bool second;
    {
      // Decided under the lock, but Start is called after it is released, since Start asks the
      // pool for a player.
      std::lock_guard guard(DataLock);
      second = !PlayersTaken && Loops && LoopLength > 0 && Players[0] && !Players[1];
    }
    if (second) Start();
  }
}

bool TKEL_AV_LoopAndPlaylist_Player::AddDestinationTexture(const platform::TGLName& texture, bool clipToVideo) {
  if (!texture.Name) return false;
  std::lock_guard guard(DataLock);
  // The texture is also remembered, so that a player acquired later gets it from Start.
  Textures.push_back({texture, clipToVideo});
  for (TKEL_VideoOnTexture_Player* p : Players)
    if (p) p->AddDestinationTexture(texture, clipToVideo);
  return true;
}

// Forgets the textures for players started later; players already running are not told.
void TKEL_AV_LoopAndPlaylist_Player::ClearTextures() {
  std::lock_guard guard(DataLock);
  Textures.clear();
}

// Moves this player's user registration from the old object to the new one. Setting the same
// object again does nothing, so it is not registered twice; a released object is no longer
// unregistered from.
void TKEL_AV_LoopAndPlaylist_Player::SetMediaObject(TKEL_StreamingMediaDataObject* media) {
  std::lock_guard guard(DataLock);
  if (media == MediaObject) return;
  if (MediaObject && !MediaObject->IsReleased()) MediaObject->RemoveUser(this, MediaObject);
  MediaObject = media;
  if (media) media->AddUser(this);
}

// Fills the empty player slots and may be called again at any time: filled slots are left alone.
// One player is enough until the object loops and its length is known; the worker thread calls
// again for the second.
void TKEL_AV_LoopAndPlaylist_Player::Start() {
  TKEL_StreamingMediaDataObject* media;
  platform::TGLName texture{};
  bool clip = false, wantSecond;
  {
    std::lock_guard guard(DataLock);
    if (MediaObject) OwnMediaObject->Assign(MediaObject, true, true, false);
    if (!Textures.empty()) {
      ActiveIndex = 0;
      ComputeLoopTimes();
      texture = Textures.front().Texture;
      clip = Textures.front().ClipToVideo;
    }
    media = MediaObject;
    wantSecond = Loops && LoopLength > 0;
  }
  // The pool is asked without DataLock: taking players back holds the pool's lock while it
  // takes this one's.
  for (int32_t index = 0; index < (wantSecond ? 2 : 1); ++index) {
    // A slot may be filled by the other thread's Start while this one runs, hence this early look
    // and the second one under the lock below.
    if (GetPlayer(index)) continue;
    TKEL_VideoOnTexture_Player* p = Manager->AcquirePlayer(media, texture, OwnerIndex, clip);
    if (!p) continue;  // the pool has none left: the slot stays empty
    // Attached before it is entered in the slot. Until then ClockOf does not know the player and
    // answers 0.
    p->AttachLoopPlayer(this, [this, p] { return ClockOf(p); });
    std::unique_lock guard(DataLock);
    if (!PlayersTaken && !Players[index]) {
      Players[index] = p;
      // The pool gave it the first texture; the textures added since go to it as well.
      for (size_t t = 1; t < Textures.size(); ++t)
        p->AddDestinationTexture(Textures[t].Texture, Textures[t].ClipToVideo);
      continue;
    }
    // The slot was filled, or the players were taken away, while the pool was being asked. The
    // surplus player goes back, with DataLock released first.
    guard.unlock();
    p->DetachLoopPlayer();
    Manager->ReleasePlayer(p, false);
  }
}

// Refreshes the private copy of the media object and derives length, crossfade, rate and timeline
// span from it. An object that does not loop ends with length and crossfade 0.
void TKEL_AV_LoopAndPlaylist_Player::ComputeLoopTimes() {
  std::lock_guard guard(DataLock);
  LoopLength = 0;
  CrossfadeTime = 0;
  // The object as it is now gives the timeline span and rate the clock works with.
  if (MediaObject && MediaObject != OwnMediaObject.get()) OwnMediaObject->Assign(MediaObject, true, true, false);
  TKEL_StreamingMediaDataObject& o = *OwnMediaObject;
  Loops = o.Loop;
  MediaRate = o.GetPlaybackRate();
  TimelineStart = o.GetStartPosRefTime();
  TimelineEnd = o.GetEndPosRefTime();
  if (!Loops) return;
  // The length is the played span. If that is empty, the first video stream's duration stands in,
  // which may itself be unknown until the file has been opened.
  LoopLength = o.GetPlayToPosRefTime() - o.GetPlayFromPosRefTime();
  if (LoopLength <= 0 && o.HasVideo()) {
    TKEL_MediaInformator* informator = o.GetInformator();
    if (informator->GetVideoStreamCount() > 0) LoopLength = informator->GetVideoStreamInfos(0).Duration;
  }
  // At most half the loop, so that fading in is over before fading out begins: a 10 s loop with an
  // 8 s crossfade fades for 5 s.
  CrossfadeTime = std::min(o.Loop_CrossfadeTime, LoopLength / 2);
}

void TKEL_AV_LoopAndPlaylist_Player::RequestRecompute() {
  std::lock_guard guard(DataLock);
  // The command is stored before the event is set, so the woken worker finds it.
  Command = 2;
  WakeEvent.Set();
}

// Call with DataLock held. The base position advances by the ticks since BaseTick times the rate:
// 500 ms at rate 1.2 add 6,000,000 units. The signed 32-bit difference stays right when the tick
// wraps.
int64_t TKEL_AV_LoopAndPlaylist_Player::RunningClock() {
  return BasePosition + LoopRound(double(int32_t(Tick() - BaseTick)) * Rate * double(kLoopUnitsPerMs));
}

// Gives a player its position within its current pass. The call is not a mere query: it advances
// the shared clock, may make the other player active and sets this player's opacity. Null or a
// player not in a slot gets 0.
int64_t TKEL_AV_LoopAndPlaylist_Player::ClockOf(TKEL_VideoOnTexture_Player* player) {
  if (!player) return 0;
  std::lock_guard guard(DataLock);
  const int32_t i = player == Players[0] ? 0 : player == Players[1] ? 1 : -1;
  if (i < 0) return 0;
  const int32_t j = 1 - i;
  TKEL_VideoOnTexture_Player* const other = Players[j];
  if (Players[0] && Players[1] && Players[0]->Loaded.load() && Players[1]->Loaded.load() &&
      Manager->Show()->GetShowTime() >= TimelineStart) {
    // The player whose turn has not come yet waits at the edge it will start from: 0 forwards, the
    // loop's end backwards.
    if (PassStart[i] == PassNotBegun) return other->IsPlayingForward() ? 0 : LoopLength;
    ClockPosition = RunningClock();
    int64_t r = ClockPosition - PassStart[i];
    const double direction = MediaRate * Rate;
    const bool forward = direction >= 0;
    if (Loops) {
      player->LoopRate = direction;
      // Clock time since the pass began, scaled to media time: 3 s at media rate 2 are 6 s into
      // the loop.
      const int64_t l = LoopRound(MediaRate * double(r));
      // Only the active player hands over, so each pass starts the next one once. In a 10 s loop
      // with 1 s crossfade this happens at 9 s, and the other player starts while this one fades
      // out.
      if (i == ActiveIndex && LoopLength > 0) {
        if (forward && l >= LoopLength - CrossfadeTime) {
          ActiveIndex = j;
          PassStart[j] = ClockPosition;  // the other player begins its pass
        } else if (!forward && l < CrossfadeTime) {
          // Backwards, the pass start is set one loop length back, so that the other player's
          // position begins at LoopLength and runs down.
          ActiveIndex = j;
          PassStart[j] = ClockPosition - LoopLength;
        }
      }
      // Opacity follows the distance to the nearer end: with a 1 s crossfade, 0.25 s after the
      // start and 0.25 s before the end both give 0.25. With no crossfade neither fade branch can
      // be reached, so nothing is divided by zero.
      if (l > 0 && l < LoopLength) {
        if (l < CrossfadeTime)
          player->Alpha = double(l) / double(CrossfadeTime);
        else if (l >= LoopLength - CrossfadeTime)
          player->Alpha = double(LoopLength - l) / double(CrossfadeTime);
        else if (player->Alpha.load() < 1)
          player->Alpha = 1.0;
      } else {
        // Before its pass or past it: held at its start, hidden, and woken to re-position.
        if (l > 0 && PassPosition[i] > 0) player->WakeEvent.Set();
        r = forward ? 0 : LoopLength;
        player->Alpha = 0;
      }
    }
    // Kept for LoopTimeLeft, which takes a position of 0 as a pass that is not running.
    PassPosition[i] = r;
    return r;
  }
  // Not both ready, or the show before the object's start: the loop clock waits at 0.
  if (Players[ActiveIndex]) Players[ActiveIndex]->Alpha = 1.0;
  // The active player is shown and the other hidden. Base and tick are renewed on each call, so
  // that the clock starts from 0 at the moment both players are ready, without counting the wait.
  if (Players[1 - ActiveIndex]) Players[1 - ActiveIndex]->Alpha = 0;
  BasePosition = 0;
  BaseTick = Tick();
  PassStart[ActiveIndex] = 0;
  PassStart[1 - ActiveIndex] = PassNotBegun;
  return 0;
}

// Runs the clock once for both players. The active one goes first, so a handover it triggers is
// already seen by the other. An empty slot is harmless, as ClockOf answers null with 0.
void TKEL_AV_LoopAndPlaylist_Player::ResyncClocks() {
  TKEL_VideoOnTexture_Player *active, *other;
  {
    std::lock_guard guard(DataLock);
    active = Players[ActiveIndex];
    other = Players[1 - ActiveIndex];
  }
  ClockOf(active);
  ClockOf(other);
}

// Changes speed without a jump and tells the clients if this machine is the server. An unchanged
// rate returns early, which also saves the message.
void TKEL_AV_LoopAndPlaylist_Player::SetRate(double rate) {
  uint8_t state;
  int64_t position, activeStart, otherStart;
  {
    std::lock_guard guard(DataLock);
    if (rate == Rate) return;
    // The clock goes on from where it is now, at the new rate.
    ClockPosition = RunningClock();
    // The position reached becomes the new base. After 2 s at rate 1 the clock stands at
    // 20,000,000; switching to 1.5 without this step would recount those 2 s and jump to
    // 30,000,000.
    Rate = rate;
    BasePosition = ClockPosition;
    BaseTick = Tick();
    state = State;
    position = ClockPosition;
    activeStart = PassStart[ActiveIndex];
    otherStart = PassStart[1 - ActiveIndex];
  }
  IKEL_LoopPlayersNetwork* net = Manager->LoopPlayersNetwork();
  if (net && net->IsServerEnabled())
    net->SendLoopPlayerTimecode(OwnerIndex, state, position, float(rate), activeStart, otherStart);
}

// Sets position and tick together: a new position with the old tick would add the time already
// elapsed once more.
void TKEL_AV_LoopAndPlaylist_Player::SetClockBase(int64_t position) {
  std::lock_guard guard(DataLock);
  BasePosition = position;
  BaseTick = Tick();
}

void TKEL_AV_LoopAndPlaylist_Player::SetSyncState(uint8_t state) {
  std::lock_guard guard(DataLock);
  SyncState = state;
}

// Handles one timecode message from the master. While the master plays, the first message sets the
// clock and later ones correct only the rate, so the picture does not jump; otherwise state,
// position and rate are adopted as sent. The result is false on every path.
bool TKEL_AV_LoopAndPlaylist_Player::SyncStep(int32_t accuracyMS, uint8_t masterState, int64_t masterPosition,
                                              float masterRate, int64_t activeStart, int64_t otherStart) {
  std::unique_lock guard(DataLock);
  PreviousMessageTick = LastMessageTick;
  LastMessageTick = Tick();
  const std::string prefix = TimeOfDayPrefix();
  // This text stays if the program is busy or the accuracy lies outside 0 to 999 ms; the other
  // paths replace it.
  SetSyncStatus("Error...");
  if (IsProgramBusy()) return false;
  if (accuracyMS >= 0 && accuracyMS < 1000) {
    PassStart[ActiveIndex] = activeStart;
    PassStart[1 - ActiveIndex] = otherStart;
    if (masterState == 3 && masterRate != 0) {
      if (SyncState == 3) {
        // In milliseconds; positive means this player is ahead of the master.
        Offset = (ClockPosition - masterPosition) / kLoopUnitsPerMs;
        SetSyncStatus("Playing, Accuracy: " + std::to_string(Offset) + "ms +-" + std::to_string(accuracyMS) + "ms");
        double divisor = masterRate;
        // Keeps a tiny rate from blowing up the quotient, and keeps its sign.
        if (std::fabs(divisor) < 0.0001) divisor = std::copysign(0.0001, divisor);
        // The offset as running time at the master's rate: 60 ms ahead at rate 2 take 30 ms to
        // pass.
        const int64_t t = LoopRound(double(Offset) / divisor);
        if (std::llabs(Offset) > 5000) {
          SyncState = 1;  // the next message re-positions
        } else if (t < -2 * int64_t(accuracyMS) && t < -2) {
          // Behind by more than twice the accuracy. With accuracy 10 and t = -60, the row above 50
          // applies and the player runs at 1.1 times the master's rate.
          const TLoopCorrection& c = CorrectionFor(-t);
          SetRate(masterRate * c.Factor);
          SetSyncDetail(std::string("Catching up with ") + c.Percent);
          // Marks the correction to last at least a second if the next messages fall into the
          // middle range below.
          HoldUntilTick = LastMessageTick + 1000;
        } else if (t > 2 * int64_t(accuracyMS) && t > 2) {
          const TLoopCorrection& c = CorrectionFor(t);
          SetRate(masterRate / c.Factor);
          SetSyncDetail(std::string("Slowing down with ") + c.Percent);
          HoldUntilTick = LastMessageTick + 1000;
        } else if (std::llabs(t) >= 20) {
          // Within tolerance, yet 20 ms or more off: the current rate is kept until the hold time
          // is over, then the master's rate returns. HoldUntilTick 0 means no hold is pending.
          SetSyncDetail("High ping");
          if (HoldUntilTick != 0 && int32_t(LastMessageTick - HoldUntilTick) >= 0) {
            HoldUntilTick = 0;
            SetRate(masterRate);
          }
        } else {
          SetRate(masterRate);
          SetSyncDetail("In sync.");
        }
      } else {
        // Starts ahead of the master by the accuracy: 40 ms at rate 1 add 400,000 units. SetRate
        // comes after it and carries on from this new base.
        SetClockBase(masterPosition + LoopRound(double(accuracyMS) * Rate) * kLoopUnitsPerMs);
        SetRate(masterRate);
        SyncState = 3;
        Offset = 0;
        SetSyncStatus("Starting, Accuracy: 0ms +-" + std::to_string(accuracyMS) + "ms");
      }
    } else {
      SyncState = masterState;
      SetClockBase(masterPosition);
      SetRate(masterRate);
      SetSyncStatus("Position = " + TGlobalMediaManager::TimeToStr(masterPosition));
      SetSyncDetail("In sync.");
    }
  }
  // Released before the network call, so that sending does not hold up the players' clock calls.
  // The status texts have their own lock.
  guard.unlock();
  IKEL_LoopPlayersNetwork* net = Manager->LoopPlayersNetwork();
  if (net && net->IsClientEnabled())
    net->SendClientStatusInfos(prefix + " AVLivePlayer[" + NumberText + "]" + GetSyncStatus() + " (" +
                               GetSyncDetail() + ")");
  return false;
}

// Milliseconds until the nearest pass end or, with atEnd, what would be left of the pass when the
// object's timeline ends. NoLoopEnd means there is none, and endPosition is then left untouched.
uint32_t TKEL_AV_LoopAndPlaylist_Player::LoopTimeLeft(bool atEnd, int64_t& endPosition) {
  std::lock_guard guard(DataLock);
  const int64_t loopMs = LoopLength / kLoopUnitsPerMs;
  // Also catches loops shorter than 1 ms, which would make the division below divide by zero.
  if (loopMs <= 0) return NoLoopEnd;
  const int64_t show = Manager->Show()->GetShowTime();
  if (show < TimelineStart || show >= TimelineEnd) return NoLoopEnd;
  uint32_t best = NoLoopEnd;
  for (int32_t i = 0; i < 2; ++i) {
    if (PassPosition[i] <= 0) continue;
    int64_t remaining = LoopLength - PassPosition[i];
    if (atEnd) remaining -= TimelineEnd - show;
    remaining /= kLoopUnitsPerMs;
    // A negative rest is raised by whole loops. In a 10 s loop at 4 s, with 27 s of timeline to
    // go, 6000 - 27000 = -21000 ms; three loops added give 9000 ms.
    if (remaining < 0) remaining += (-remaining + loopMs - 1) / loopMs * loopMs;
    // Capped one below NoLoopEnd, so that a very long rest is not mistaken for no end.
    if (uint32_t(std::min<int64_t>(remaining, NoLoopEnd - 1)) <= best) {
      best = uint32_t(std::min<int64_t>(remaining, NoLoopEnd - 1));
      endPosition = TimelineEnd;
    }
  }
  return best;
}

// Takes all values under one lock, so that they belong together. The pass starts come as active
// and other, not as slot 0 and 1, which is the order SyncStep expects.
void TKEL_AV_LoopAndPlaylist_Player::GetTimecode(uint8_t& state, int64_t& position, double& rate,
                                                 int64_t& activeStart, int64_t& otherStart) {
  std::lock_guard guard(DataLock);
  state = State;
  position = ClockPosition;
  rate = Rate;
  activeStart = PassStart[ActiveIndex];
  otherStart = PassStart[1 - ActiveIndex];
}

TKEL_VideoOnTexture_Player* TKEL_AV_LoopAndPlaylist_Player::OtherPlayer(TKEL_VideoOnTexture_Player* player) {
  std::lock_guard guard(DataLock);
  if (player == Players[0]) return Players[1];
  if (player == Players[1]) return Players[0];
  return nullptr;
}

// Empties both slots and passes the players to the caller, who has to give them back to the pool.
std::vector<TKEL_VideoOnTexture_Player*> TKEL_AV_LoopAndPlaylist_Player::TakePlayers() {
  std::vector<TKEL_VideoOnTexture_Player*> taken;
  {
    std::lock_guard guard(DataLock);
    // Stays set for good: a Start still waiting for the pool sees it and returns its player
    // instead of filling a slot again.
    PlayersTaken = true;
    for (auto*& p : Players) {
      if (p) taken.push_back(p);
      p = nullptr;
    }
  }
  // Outside DataLock: a player's clock call holds its clock lock while it takes DataLock.
  for (TKEL_VideoOnTexture_Player* p : taken) p->DetachLoopPlayer();
  return taken;
}

std::string TKEL_AV_LoopAndPlaylist_Player::GetSyncStatus() {
  std::lock_guard guard(StatusLock);
  return SyncStatus;
}

std::string TKEL_AV_LoopAndPlaylist_Player::GetSyncDetail() {
  std::lock_guard guard(StatusLock);
  return SyncDetail;
}

void TKEL_AV_LoopAndPlaylist_Player::SetSyncStatus(const std::string& text) {
  std::lock_guard guard(StatusLock);
  SyncStatus = text;
}

void TKEL_AV_LoopAndPlaylist_Player::SetSyncDetail(const std::string& text) {
  std::lock_guard guard(StatusLock);
  SyncDetail = text;
}

// Makes getters that copy one field under DataLock, so that a value being changed by another
// thread is not read halfway.
#define LOOP_GETTER(type, name, field)                 \
  type TKEL_AV_LoopAndPlaylist_Player::name() {        \
    std::lock_guard guard(DataLock);                   \
    return field;                                      \
  }
LOOP_GETTER(double, GetRate, Rate)
LOOP_GETTER(int64_t, GetLoopLength, LoopLength)
LOOP_GETTER(int64_t, GetCrossfadeTime, CrossfadeTime)
LOOP_GETTER(int64_t, GetOffset, Offset)
LOOP_GETTER(uint8_t, GetSyncState, SyncState)
LOOP_GETTER(uint32_t, GetHoldUntilTick, HoldUntilTick)
LOOP_GETTER(int32_t, GetActiveIndex, ActiveIndex)
#undef LOOP_GETTER

int64_t TKEL_AV_LoopAndPlaylist_Player::GetPassStart(int32_t index) {
  // The mask folds any index onto the two slots, so 3 reads slot 1 and nothing outside the array
  // is touched.
  std::lock_guard guard(DataLock);
  return PassStart[index & 1];
}

TKEL_VideoOnTexture_Player* TKEL_AV_LoopAndPlaylist_Player::GetPlayer(int32_t index) {
  std::lock_guard guard(DataLock);
  return Players[index & 1];
}

// ---- The pool's side ----

TKEL_AV_LoopAndPlaylist_Player* TGlobal_VideoObjectsManager::AcquireLoopPlayer(TKEL_StreamingMediaDataObject* media,
                                                                               const platform::TGLName& texture,
                                                                               int32_t ownerIndex, bool clipToVideo) {
  // Returns null without media, without a source name or before the renderer is ready. Otherwise
  // the pool keeps ownership, and the pointer is good until the loop player is released.
  if (!media || media->GetSourceName().empty() || !show_->IsRendererReady()) return nullptr;
  auto made = std::make_unique<TKEL_AV_LoopAndPlaylist_Player>(this, ownerIndex);
  TKEL_AV_LoopAndPlaylist_Player* loop = made.get();
  loop->SetMediaObject(media);
  loop->ClearTextures();
  loop->AddDestinationTexture(texture, clipToVideo);
  // Started before it is entered in the list, so LoopPlayersLock is not held while the players are
  // acquired.
  loop->Start();
  std::lock_guard guard(LoopPlayersLock);
  LoopPlayers.push_back(std::move(made));
  return loop;
}

int32_t TGlobal_VideoObjectsManager::ReleaseLoopPlayer(TKEL_AV_LoopAndPlaylist_Player* loopPlayer, bool wait,
                                                       bool remove) {
  {
    // The pointer is only compared until it is found in the list, so one that was already removed
    // is not followed.
    std::lock_guard guard(LoopPlayersLock);
    if (!loopPlayer || std::none_of(LoopPlayers.begin(), LoopPlayers.end(),
                                    [&](const auto& l) { return l.get() == loopPlayer; }))
      return 1;
  }
  // Players go back with LoopPlayersLock released. Without remove, the loop player stays in the
  // list with empty slots.
  for (TKEL_VideoOnTexture_Player* p : loopPlayer->TakePlayers()) ReleasePlayer(p, wait);
  if (remove) {
    std::unique_ptr<TKEL_AV_LoopAndPlaylist_Player> gone;
    {
      std::lock_guard guard(LoopPlayersLock);
      auto it = std::find_if(LoopPlayers.begin(), LoopPlayers.end(),
                             [&](const auto& l) { return l.get() == loopPlayer; });
      // Searched again, because another call may have removed it while the lock was free.
      if (it == LoopPlayers.end()) return 1;
      gone = std::move(*it);
      LoopPlayers.erase(it);
    }
    // Destroyed outside the lock: joining waits for the worker, and the frame calls need the list
    // meanwhile.
    gone.reset();  // joins its thread
  }
  return 1;
}

IKEL_LoopAndPlaylistPlayer* TGlobal_VideoObjectsManager::AcquireLoopPlayer(IKEL_MediaDataObject* media,
                                                                           const platform::TGLName& texture,
                                                                           bool clipToVideo, int32_t ownerID) {
  // An object of another type casts to null, which the overload called here refuses.
  return AcquireLoopPlayer(dynamic_cast<TKEL_StreamingMediaDataObject*>(media), texture, ownerID, clipToVideo);
}

void TGlobal_VideoObjectsManager::ReleaseLoopPlayer(IKEL_LoopAndPlaylistPlayer* loopPlayer) {
  ReleaseLoopPlayer(dynamic_cast<TKEL_AV_LoopAndPlaylist_Player*>(loopPlayer), false, true);
}

// Empties the pool's list and passes the loop players to the caller, whose list then destroys
// them. Their video players are given back first, newest loop player first.
TGlobal_VideoObjectsManager::TLoopPlayerList TGlobal_VideoObjectsManager::TakeAllLoopPlayers() {
  std::vector<TKEL_AV_LoopAndPlaylist_Player*> loops;
  {
    std::lock_guard guard(LoopPlayersLock);
    for (auto it = LoopPlayers.rbegin(); it != LoopPlayers.rend(); ++it) loops.push_back(it->get());
  }
  for (TKEL_AV_LoopAndPlaylist_Player* loop : loops)
    for (TKEL_VideoOnTexture_Player* p : loop->TakePlayers()) ReleasePlayer(p, false);
  std::lock_guard guard(LoopPlayersLock);  // the frame calls are past them now
  TLoopPlayerList all = std::move(LoopPlayers);
  LoopPlayers.clear();
  return all;
}

int32_t TGlobal_VideoObjectsManager::LoopPlayerCount() {
  std::lock_guard guard(LoopPlayersLock);
  return int32_t(LoopPlayers.size());
}

void TGlobal_VideoObjectsManager::PeriodicUpdate() {
  IKEL_LoopPlayersNetwork* net = LoopPlayersNetwork();
  if (net && net->IsServerEnabled()) BroadcastLoopPlayerStates(false);
}

bool TGlobal_VideoObjectsManager::BroadcastLoopPlayerStates(bool force) {
  IKEL_LoopPlayersNetwork* net = LoopPlayersNetwork();
  if (!net || !net->IsServerEnabled()) return false;
  // LoopPlayersLock is taken first and each loop player's DataLock inside it. Code holding
  // DataLock must not call in here, or the two orders could deadlock.
  std::lock_guard guard(LoopPlayersLock);
  const uint32_t now = show_->MasterTick();
  // At most one round in 200 ms unless forced. The unsigned difference survives the wrap: last
  // tick 4294967196 and now 50 give 150.
  if (!force && uint32_t(now - LastBroadcastTick) < 200) return false;
  LastBroadcastTick = now;
  for (auto& loop : LoopPlayers) {
    uint8_t state;
    int64_t position, activeStart, otherStart;
    double rate;
    loop->GetTimecode(state, position, rate, activeStart, otherStart);
    net->SendLoopPlayerTimecode(loop->OwnerIndex, state, position, float(rate), activeStart, otherStart);
  }
  return true;
}

// Passes a master's message to the first loop player with this owner index. True means that this
// machine is a client, even if no loop player matched.
bool TGlobal_VideoObjectsManager::ApplyLoopSyncFromMaster(int32_t accuracyMS, int32_t id, int64_t position,
                                                          float rate, uint8_t state, int64_t activeStart,
                                                          int64_t otherStart) {
  IKEL_LoopPlayersNetwork* net = LoopPlayersNetwork();
  if (!net || !net->IsClientEnabled()) return false;
  std::lock_guard guard(LoopPlayersLock);
  for (auto& loop : LoopPlayers)
    if (loop->OwnerIndex == id) {
      loop->SyncStep(accuracyMS, state, position, rate, activeStart, otherStart);
      break;
    }
  return true;
}

// Turns the shortest time left over all loop players into a master tick. 0 stands for no loop end,
// and also for one due right now; position is then not written.
uint32_t TGlobal_VideoObjectsManager::GetNextLoopEndTick(bool atEnd, int64_t& position) {
  std::lock_guard guard(LoopPlayersLock);
  uint32_t best = TKEL_AV_LoopAndPlaylist_Player::NoLoopEnd;
  int64_t bestPosition = 0;
  for (auto& loop : LoopPlayers) {
    int64_t end = 0;
    const uint32_t left = loop->LoopTimeLeft(atEnd, end);
    if (left < best) {
      best = left;
      bestPosition = end;
    }
  }
  if (best == TKEL_AV_LoopAndPlaylist_Player::NoLoopEnd || best == 0) return 0;
  position = bestPosition;
  return show_->MasterTick() + best;
}

bool TGlobal_VideoObjectsManager::GetNextLoopEnd(uint32_t& tick, int64_t& showTime) {
  tick = GetNextLoopEndTick(false, showTime);
  return tick != 0;
}

// Adds delta to each loop player's own rate, so differences between them remain. The last one's
// new rate is returned, or 1.0 with none: rates 1.0 and 1.5 with delta 0.1 return 1.6.
double TGlobal_VideoObjectsManager::ChangeLoopPlayersRate(double delta) {
  std::lock_guard guard(LoopPlayersLock);
  double rate = 1.0;
  for (auto& loop : LoopPlayers) {
    rate = delta + loop->GetRate();
    loop->SetRate(rate);
  }
  return rate;
}
