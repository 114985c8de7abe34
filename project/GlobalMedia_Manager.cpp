/*
 * Keeps the show clock and the transport state and passes both on to the output managers it owns.
 * An engine thread runs a pass about every millisecond: it publishes the tick, derives the
 * position from the mixer or the timer, and fires due schedule events. A separate idle call
 * carries out delayed starts and device upkeep. Locates, state changes and rate changes run under
 * the transport lock, which nested calls take again, so it has to be recursive. The engine thread
 * does not take that lock; it reads the clock start through a sequence counter and the position
 * under a small lock of its own.
 */
#include "project/GlobalMedia_Manager.h"

#include "project/TimeSheduleEvent.h"

#include <algorithm>

#include <time.h>

#include <cmath>
#include <cstring>

#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "platform/PlatformTime.h"
#include "platform/RealTimePriority.h"
#include "project/BaseSpurControl.h"
#include "project/CommandList_Manager.h"
#include "project/Custom_Device.h"
#include "platform/ThreadName.h"

// Destroy clears this only while it still points at the object being destroyed, so another engine
// registered here in the meantime stays registered.
std::atomic<TGlobalMediaManager*> GlobalMediaManager{nullptr};

namespace {

const char* const kEngineLogSource = "MOX Global Media manager";
const char* const kSettingsSection = "GlobalMediamanager_Settings";
constexpr int64_t kMaxShowTime = 9223372036854775;  // the show time bound

void Log(const std::string& text) { WriteLogLine(text, true, kEngineLogSource); }

// 0 means "no pending start", so a deadline never lands on it.
uint32_t NonZeroTick(uint32_t tick) { return tick == 0 ? 1 : tick; }

// Serialises the time texts, as the formatter's callers expect.
std::mutex gTimeTextLock;

// Clears an atomic re-entry flag when the guarded call ends.
struct TReentryGuard {
  std::atomic<bool>& flag;
  bool entered;
  // exchange returns the old flag, so only the call that found it clear enters. A refused call
  // must leave the flag set, because it still belongs to the call that entered; the destructor
  // therefore checks entered.
  explicit TReentryGuard(std::atomic<bool>& f) : flag(f), entered(!f.exchange(true)) {}
  ~TReentryGuard() {
    if (entered) flag.store(false);
  }
};

}  // namespace

// ---------------------------------------------------------------- life

TGlobalMediaManager::TGlobalMediaManager(bool startNow, TEngineOutputManagers managers, bool runThread)
    : runThread_(runThread) {
  Log("initializing GlobalMediaManager...");
  Log("initializing GlobalMediaManager [DirectSound manager]...");
  directSound_ = std::move(managers.DirectSound);
  Log("initializing GlobalMediaManager [WaveMixer]...");
  waveMixer_ = std::move(managers.WaveMixer);
  Log("initializing GlobalMediaManager [ZLNK manager]...");
  zlnk_ = std::move(managers.ZLnk);
  Log("initializing GlobalMediaManager [Control manager]...");
  control_ = std::move(managers.Control);
  Log("initializing GlobalMediaManager [DMX manager]...");
  dmx_ = std::move(managers.DMX);
  Log("initializing GlobalMediaManager [LumaGRID manager]...");
  lumaGrid_ = std::move(managers.LumaGRID);
  Log("initializing GlobalMediaManager [LiveClockStream manager]...");
  liveClock_ = std::make_unique<TLiveClockStreamManager>(this);
  OutputFollowsPosition = true;
  audioOutputEnabled_ = true;
  Initialising = false;
  Log("initializing GlobalMediaManager [Loading settings]...");
  // Comes after the managers are in place, because the mixer reads its own settings in the same
  // call when there is one.
  ReadGlobalSettings();
  // The engine thread uses the managers without further checks of their set-up, so it may start
  // only once they have all been moved in and Initialising is false; until then UpdatePosition
  // returns at once.
  if (startNow) StartEngine();
  Log("initializing GlobalMediaManager OK");
  SyncStartToVideoEnd = false;
  SyncJumpToVideoEnd = false;
}

TGlobalMediaManager::~TGlobalMediaManager() { Destroy(); }

// The exchange lets just the first caller through, so the constructor and IdleTick can both ask
// for the start. With runThread_ false no thread is made, and time moves on only when RunPass is
// called from elsewhere.
void TGlobalMediaManager::StartEngine() {
  if (engineStarted_.exchange(true)) return;
  if (directSound_) directSound_->SignalReady();
  if (dmx_) dmx_->StartScheduler();
  if (lumaGrid_) lumaGrid_->StartOutput();
  if (runThread_) {
    terminate_ = false;
    thread_ = std::thread([this] { platform::NameThisThread("engine"); EngineThreadMain(); });
  }
}

void TGlobalMediaManager::EngineThreadMain() {
  if (std::string why; !RequestRealTimePriority(TRealTimeLevel::High, &why))
    Log("engine thread runs without real-time priority (" + why + ")");

  // A first tick is published before the tick is declared valid, so a reader that sees the valid
  // flag finds a real tick behind it.
  const uint32_t first = platform::TimeGetTimeMS();
  masterTick_ = first;
  PublishEngineMasterTick(first);
  SetEngineTickValid(true);

  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  uint32_t sleepMs = 100;
  while (!terminate_.load(std::memory_order_acquire)) {
    // Absolute deadlines: a late pass does not push every later pass back.
    deadline.tv_nsec += static_cast<long>(sleepMs) * 1000000L;
    // clock_nanosleep rejects a nanosecond part of a full second or more. A closing pass sleeps
    // 1000 ms, which adds 1000000000 ns, so the loop carries one second over.
    while (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_nsec -= 1000000000L;
      ++deadline.tv_sec;
    }
    // clock_nanosleep returns the error number instead of setting errno. As the deadline is
    // absolute, a wait interrupted by a signal is simply repeated without working out the time
    // left.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
    // The flag may have been set during the sleep; checking it again avoids one more pass during
    // shutdown.
    if (terminate_.load(std::memory_order_acquire)) break;
    RunPass(platform::TimeGetTimeMS());
    sleepMs = nextSleepMs_;
    if (sleepMs > 1) clock_gettime(CLOCK_MONOTONIC, &deadline);  // after a long sleep, no catch-up burst
    else {
      // Far behind (the machine stalled): start the deadlines afresh rather than racing.
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      // Whole seconds are compared: with a deadline in second 10, the restart happens once now is
      // in second 12. A lag of up to one second is thus always caught up in short steps, and one
      // of two seconds or more is always dropped.
      if (now.tv_sec > deadline.tv_sec + 1) deadline = now;
    }
  }
  SetEngineTickValid(false);
}

// One step of the engine. The new tick is published even when the program is closing, but then the
// position and the schedule are left alone and the next pass is a second away.
void TGlobalMediaManager::RunPass(uint32_t nowMs) {
  const uint32_t previous = masterTick_.exchange(nowMs);
  previousTick_.store(previous);
  PublishEngineMasterTick(nowMs);
  if (ProgramClosing.load()) {
    nextSleepMs_ = 1000;
    return;
  }
  nextSleepMs_ = 1;
  // Two passes within one millisecond would compute the same position again, so the second one
  // ends here.
  if (nowMs == previous) return;  // the millisecond has not advanced
  // Loaded once, so that the whole pass works with the same hooks even if they are exchanged
  // meanwhile.
  IEngineScheduleHooks* hooks = scheduleHooks_.load();
  if (hooks) hooks->SignalDueWaitEvent();
  UpdatePosition(nowMs);
  // Runs after UpdatePosition, so that events are judged against the position of this tick and not
  // of the one before.
  if (hooks) hooks->FireDueScheduleEvents(GetPosition());
}

bool TGlobalMediaManager::WaitUntilTick(uint32_t tickMs, int32_t timeoutMs, TWaitableEvent* event) {
  if (timeoutMs < 0) return false;
  if (IEngineScheduleHooks* hooks = scheduleHooks_.load()) return hooks->WaitUntilTick(tickMs, timeoutMs, event);
  // The signed difference survives the 32-bit wrap: at tick 0xFFFFFFFE, a target of 5 gives -7, so
  // it still lies ahead although its number is smaller.
  if (static_cast<int32_t>(GetMasterTickMS() - tickMs) >= 0) {
    if (event) event->Set();
    return true;
  }
  // Nobody sets the event at the tick: the wait lasts its time-out unless someone else does.
  return event && event->WaitFor(static_cast<uint32_t>(timeoutMs));
}

// Moves the position only in transport state 3; otherwise the stored one stands. With the mixer as
// clock and audio output disabled, no source applies and the old position is stored again.
void TGlobalMediaManager::UpdatePosition(uint32_t tick) {
  if (ProgramClosing.load() || transportState_.load() != 3 || Initialising.load()) return;
  int64_t position = GetPosition();
  // Without a mixer the timer has to be the clock, which also keeps the next line from using a
  // null mixer.
  const bool timerClock = UsesTimerClock() || !waveMixer_;
  if (audioOutputEnabled_ && !timerClock) position = waveMixer_->GetClockPosition();
  const TClockBase base = ReadClockBase();
  if (base.Syncmode == 1 || timerClock) {
    // The position is worked out from the fixed start and not added up pass by pass, so rounding
    // does not accumulate. After 200 ms at rate 0.5 it is StartPosition plus 100 * UnitsPerMs. The
    // signed cast turns a tick slightly before StartTick into a small negative span instead of
    // about four billion ms.
    const double elapsed = static_cast<double>(static_cast<int32_t>(tick - base.StartTick));
    position = base.StartPosition +
               std::llround(elapsed * static_cast<double>(base.Rate) * static_cast<double>(UnitsPerMs));
  }
  StorePosition(position);
}

// Writes the four clock values so that lock-free readers see them as one set. The counter is odd
// during the write, for example 4, 5, 6. This works for a single writer at a time, so callers must
// hold the transport lock.
void TGlobalMediaManager::PublishClockBase(const TClockBase& base) {
  const uint32_t sequence = clockSequence_.load(std::memory_order_relaxed);
  clockSequence_.store(sequence + 1, std::memory_order_relaxed);
  // Keeps the field writes from becoming visible ahead of the odd counter; otherwise a reader
  // could take new fields for the old, complete set.
  std::atomic_thread_fence(std::memory_order_release);
  clockStartPosition_.store(base.StartPosition, std::memory_order_relaxed);
  clockStartTick_.store(base.StartTick, std::memory_order_relaxed);
  clockRate_.store(base.Rate, std::memory_order_relaxed);
  clockSyncmode_.store(base.Syncmode, std::memory_order_relaxed);
  clockSequence_.store(sequence + 2, std::memory_order_release);
}

// Copies the fields and tries again if the counter was odd or has changed meanwhile. The engine
// thread can therefore read the base without waiting for the transport lock, which may be held
// through long device calls.
TGlobalMediaManager::TClockBase TGlobalMediaManager::ReadClockBase() const {
  for (;;) {
    const uint32_t before = clockSequence_.load(std::memory_order_acquire);
    TClockBase base;
    base.StartPosition = clockStartPosition_.load(std::memory_order_relaxed);
    base.StartTick = clockStartTick_.load(std::memory_order_relaxed);
    base.Rate = clockRate_.load(std::memory_order_relaxed);
    base.Syncmode = clockSyncmode_.load(std::memory_order_relaxed);
    // Keeps the field reads ahead of the second look at the counter, without which a write in
    // between could go unnoticed.
    std::atomic_thread_fence(std::memory_order_acquire);
    if ((before & 1) == 0 && clockSequence_.load(std::memory_order_relaxed) == before) return base;
  }
}

void TGlobalMediaManager::SetProjectBlock(const TEngineProjectBlock& block) {
  std::lock_guard transport(transportLock_);
  ProjectBlock = block;
  TClockBase base = ReadClockBase();
  // An unchanged Syncmode leaves the running clock alone, so editing other project values does not
  // disturb the show.
  if (base.Syncmode == block.Syncmode) return;
  // The timer clock takes over from where the show is now.
  base.StartPosition = GetPosition();
  // Tick and position are renewed together: with the old StartTick, the time already played would
  // be counted a second time.
  base.StartTick = GetMasterTickMS();
  base.Syncmode = block.Syncmode;
  PublishClockBase(base);
}

// Stores the position and its copy for readers without the lock. SetShowTime runs with the
// position lock held, so nothing it waits for may itself need GetPosition.
void TGlobalMediaManager::StorePosition(int64_t position) {
  std::lock_guard lock(positionLock_);
  position_ = position;
  positionUnlocked_.store(position, std::memory_order_relaxed);
  if (OutputFollowsPosition && lumaGrid_) lumaGrid_->SetShowTime(position);
}

// Housekeeping from outside the engine thread. The first calls may only start the engine; after
// that it carries out a pending start when its tick is reached, and otherwise lets the managers do
// their idle work.
void TGlobalMediaManager::IdleTick(uint32_t nowMs) {
  if (activeStore_) activeStore_->Tick(nowMs);
  if (!engineStarted_ || IsProgramBusy() || !ProgramStarted.load()) {
    // Here the engine is not started, the program is busy or it is not marked as started. Once it
    // is marked as started, or is closing, there is nothing to start and the tick is skipped.
    if (ProgramClosing.load() || ProgramStarted.load()) return;
    Log("Starting global mediamanager...");
    StartEngine();
    ProgramStarted = true;
    Log("Starting global mediamanager... DONE");
    return;
  }
  if (videoObjects_) videoObjects_->IdleTick(nowMs);
  // An accepted client does not restart by itself, so a start left pending from before is dropped.
  if (IsAcceptedClient()) pendingStartTick_ = 0;
  if (IEngineScheduleHooks* hooks = scheduleHooks_.load()) hooks->ChaseIdleTick(nowMs);

  const uint32_t pending = pendingStartTick_.load();
  if (pending != 0 && TickReached(GetMasterTickMS(), pending)) {
    // While objects are still loading the pending tick is kept, so the start is tried again on the
    // next idle tick.
    if (lumaGrid_ && lumaGrid_->ScreenEnabled() && lumaGrid_->IsLoadingObjects(nowMs, 1000)) return;
    // The pending tick must still be set during this call. If it were 0, a set SyncStartToVideoEnd
    // could put the start off to the next loop end, and the line below would then wipe out that
    // new tick.
    if (transportState_ != TransportPlay) SetTransportState(TransportPlay);
    pendingStartTick_ = 0;
    return;
  }
  if (waveMixer_) waveMixer_->IdleTick(nowMs);
  if (directSound_) directSound_->IdleTick(nowMs);
  if (lumaGrid_) lumaGrid_->IdleUpdate(nowMs);
  if (zlnk_) zlnk_->ResetDeviceStates(nowMs);
  if (dmx_) dmx_->ResetDeviceStates();
}

void TGlobalMediaManager::StopAndSaveSettings() {
  Stop();
  if (lumaGrid_) lumaGrid_->SaveSettings();
  WriteGlobalSettings();
}

void TGlobalMediaManager::Destroy() {
  // Destroy may be called directly and runs again from the destructor; the second call ends here.
  if (destroyed_.exchange(true)) return;
  Log("Shutting down... (Closing global media manager)...");
  if (transportState_ != TransportStop || pendingStartTick_ != 0) Stop();
  if (lumaGrid_ && lumaGrid_->ScreenEnabled()) lumaGrid_->SetScreenEnabled(false);
  SetActiveMehrSpurControl(nullptr);
  // SetActiveMehrSpurControl leaves the control in place when it gets no exclusive access. The
  // control would then keep a pointer to this engine and call into it from its own destructor, so
  // the link is cut here regardless.
  if (activeControl_) ForgetActiveControl(activeControl_);  // the lock was not to be had
  const auto step = [](const char* what) {
    Log(std::string("Shutting down... (Closing global media manager - ") + what + ")...");
  };
  step("LiveClockStream manager");
  liveClock_.reset();
  step("DMX manager");
  dmx_.reset();
  step("lumaGRID manager");
  lumaGrid_.reset();
  step("Control manager");
  control_.reset();
  step("ZLNK manager");
  zlnk_.reset();
  step("Audio mixer");
  waveMixer_.reset();
  step("Sound manager");
  directSound_.reset();
  step("releasing streamingMEDIA objects");
  if (streamingMedia_) streamingMedia_->FreeReleasedMediaObjects(true);
  step("Timer manager");
  terminate_ = true;
  if (thread_.joinable()) thread_.join();
  TGlobalMediaManager* self = this;
  // Replaces the global pointer only if it still names this object; on a mismatch the exchange
  // merely overwrites the local variable.
  GlobalMediaManager.compare_exchange_strong(self, nullptr);
  Log("Shutting down... (Closing global media manager)... DONE");
}

// ---------------------------------------------------------------- clock and transport

int64_t TGlobalMediaManager::GetPosition() const {
  std::lock_guard lock(positionLock_);
  return position_;
}

// Asks the clock again between two passes and stores nothing. It follows the same choice of clock
// as UpdatePosition, but takes the mixer's played position.
int64_t TGlobalMediaManager::GetPositionNow() const {
  const int64_t stored = GetPosition();
  if (ProgramClosing.load() || transportState_.load() != 3 || Initialising.load()) return stored;
  int64_t now = stored;
  const TClockBase base = ReadClockBase();
  if (base.Syncmode == 1 || UsesTimerClock() || !waveMixer_) {
    const double elapsed = static_cast<double>(static_cast<int32_t>(GetMasterTickMS() - base.StartTick));
    now = base.StartPosition + std::llround(elapsed * static_cast<double>(base.Rate) * static_cast<double>(UnitsPerMs));
  } else if (audioOutputEnabled_) {
    now = waveMixer_->GetPlayedPosition();
  }
  // Keeps the answer from falling behind the stored position in the direction of play: with 1000
  // stored and 990 from the clock, rate 1 gives 1000. When playing backwards the smaller value is
  // the later one.
  return base.Rate >= 0 ? std::max(stored, now) : std::min(stored, now);
}

int64_t TGlobalMediaManager::GetPositionMS() const {
  const int64_t p = GetPosition();
  // Rounds to the nearest millisecond, halves away from zero. Were div 10, 15 would give 2 and -15
  // would give -2; negative values are turned round first because integer division cuts towards
  // zero.
  const int64_t div = UnitsPerSecond / 1000;
  return p >= 0 ? (p + div / 2) / div : -((-p + div / 2) / div);
}

bool TGlobalMediaManager::StartDue(uint32_t tick) const {
  const uint32_t pending = pendingStartTick_.load();
  return pending != 0 && TickReached(tick, pending);
}

// Locates the show. A playing show is paused, all outputs are moved, and the pending tick restarts
// it a little later through IdleTick; another locate before that pushes the restart back again.
void TGlobalMediaManager::SetPosition(int64_t position) {
  std::lock_guard transport(transportLock_);
  TReentryGuard guard(setPositionBusy_);
  // Editor, timeline or devices may report the new position back from the calls below; such a
  // nested locate is ignored.
  if (!guard.entered) return;
  if (position < 0) position = 0;
  // The mixer has to agree as well: if it stands elsewhere, the locate is carried out although the
  // stored position is already right.
  if (position == GetPosition() && (!waveMixer_ || position == waveMixer_->GetPosition())) return;

  if (IsAcceptedClient()) {
    pendingStartTick_ = 0;
  } else if (transportState_ == TransportPlay || pendingStartTick_ != 0) {
    // The pause comes before the new tick is set, because SetTransportState ignores a pause while
    // a start is pending and not yet due.
    if (transportState_ == TransportPlay) SetTransportState(TransportPause);
    pendingStartTick_ = NonZeroTick(GetMasterTickMS() + LocateRestartDelayMs);
  }
  {
    // The lock covers just the two writes and is released before the outputs are told, so they may
    // read the position themselves.
    std::lock_guard lock(positionLock_);
    position_ = position;
    positionUnlocked_.store(position, std::memory_order_relaxed);
  }
  if (editor_) editor_->SyncIdleLocatorPosition(position);
  if (!ProgramClosing.load() && moxNet_) moxNet_->SendPlayPosition(position);
  if (audioOutputEnabled_ && waveMixer_) waveMixer_->SetPosition(position);
  // The cast gives null both for no control and for one that is no timeline. Comparing first
  // avoids setting a locator that is already there.
  if (auto* timeline = dynamic_cast<IEngineTimeline*>(activeControl_); timeline && timeline->GetLocator() != position)
    timeline->SetLocator(position);
  if (zlnk_) zlnk_->SetPositionMS(position);
  if (dmx_) dmx_->SetPositionMS(position);
  if (OutputFollowsPosition && lumaGrid_) lumaGrid_->SetShowTime(position);
  if (pendingStartTick_ != 0) {
    // The delay is counted again from here, so the time the outputs took for the move does not
    // shorten it.
    pendingStartTick_ = NonZeroTick(GetMasterTickMS() + LocateRestartDelayMs);
    if (transportState_ == TransportStop) SetTransportState(TransportPause);
  }
}

void TGlobalMediaManager::Stop() {
  std::lock_guard transport(transportLock_);
  // Has to come first: with a start still pending, SetTransportState would return without
  // stopping.
  CancelPrerollJump();
  SetTransportState(TransportStop);
}

void TGlobalMediaManager::PauseAt(int64_t position) {
  std::lock_guard transport(transportLock_);
  // With the pending tick cleared and the state already paused, SetPosition finds no reason to
  // plan a restart, so the show stays paused at the new position.
  pendingStartTick_ = 0;
  SetTransportState(TransportPause);
  SetPosition(position);
}

void TGlobalMediaManager::SetTransportState(uint8_t state) {
  std::lock_guard transport(transportLock_);
  TReentryGuard guard(setStateBusy_);
  // Without an active project no state change takes place, not even a stop. A handler called from
  // below that asks for another state is refused by the guard.
  if (!guard.entered || !activeProject_) return;
  if (state == transportState_) return;

  if (SyncStartToVideoEnd && state == TransportPlay && transportState_ != TransportPlay && pendingStartTick_ == 0) {
    // The wish counts for one start only. If a loop end is found, nothing is played now and
    // IdleTick starts the show at that tick; if not, the start goes on at once.
    SyncStartToVideoEnd = false;
    uint32_t tick = 0;
    int64_t showTime = 0;
    if (videoObjects_ && videoObjects_->GetNextLoopEnd(tick, showTime) && tick != 0) {
      pendingStartTick_ = tick;
      return;
    }
  }
  // Runs inside the guard, so the stop and restart in SetExternalClockMode are refused and just
  // the flag changes; the new state is then applied below.
  if (!moxNet_ || !moxNet_->IsConfiguredClient()) SetExternalClockMode(false);

  if (IsAcceptedClient()) {
    pendingStartTick_ = 0;
  } else if (state == TransportPlay && pendingStartTick_ != 0) {
    // An explicit play replaces the planned start.
    pendingStartTick_ = 0;
  } else if (pendingStartTick_ != 0 && !StartDue(GetMasterTickMS())) {
    return;  // stop and pause wait for the restart; an operator's stop cancels it first
  }

  if (transportState_ == TransportStop && state == TransportPlay) {
    // A start from stop goes through pause, and play follows only if the pause was really reached,
    // since the mixer may report another state.
    if (ApplyTransportState(TransportPause)) ApplyTransportState(TransportPlay);
  } else {
    ApplyTransportState(state);
  }
  // Called with the transport lock and the guard held, also when the state asked for was not
  // reached; a handler should read the state rather than assume it.
  if (OnStateChange) OnStateChange(*this);
}

bool TGlobalMediaManager::ApplyTransportState(uint8_t newState) {
  if (newState == transportState_) return true;
  // Thread and process priority classes stay as the system gives them: raising them
  // needs rights a show machine's user normally lacks.
  if (newState == TransportPlay) {
    // The clock base is renewed before the state changes to play. In the other order the engine
    // thread could compute a position from the previous start and let the show jump.
    TClockBase base = ReadClockBase();
    base.StartPosition = GetPosition();
    base.StartTick = GetMasterTickMS();
    base.Syncmode = ProjectBlock.Syncmode;
    PublishClockBase(base);
  }
  const bool closing = ProgramClosing.load();
  // Noted before the state is overwritten; it decides whether the final position is sent after
  // play ends.
  const bool wasPlaying = transportState_ == TransportPlay && !closing;
  transportState_ = newState;
  if (!closing && moxNet_) moxNet_->SendStatus(newState);

  const bool timerClock = UsesTimerClock();
  if (waveMixer_) {
    if (timerClock)
      waveMixer_->SetTransportState(TransportStop);
    else if (newState != TransportPlay)
      waveMixer_->SetTransportState(newState);
  }
  if (lumaGrid_) lumaGrid_->SetPlayStatus(newState);
  if (dmx_) dmx_->SetSchedulerState(newState);
  if (zlnk_) zlnk_->SetSchedulerState(newState);
  // The mixer starts last, when the other outputs already know of the play state; for stop and
  // pause it goes first, above.
  if (waveMixer_ && newState == TransportPlay && !timerClock) waveMixer_->SetTransportState(TransportPlay);
  if (wasPlaying && moxNet_) moxNet_->SendPlayPosition(GetPosition());

  // Without a mixer the timer is the clock and the state is what was asked for.
  if (waveMixer_ && ProjectBlock.Syncmode != 1 && !timerClock) transportState_ = waveMixer_->GetTransportState();
  return transportState_ == newState;
}

// A running transport is stopped and put back into its former state, so that ApplyTransportState
// chooses the clock anew. An accepted client stays stopped.
void TGlobalMediaManager::SetExternalClockMode(bool active) {
  if (externalClockMode_ == active) return;
  externalClockMode_ = active;
  const uint8_t previous = transportState_;
  if (previous == TransportStop) return;
  SetTransportState(TransportStop);
  if (!IsAcceptedClient()) SetTransportState(previous);
}

void TGlobalMediaManager::SetRateOutsideMixerRange(bool active) {
  if (rateOutsideMixerRange_ == active) return;
  rateOutsideMixerRange_ = active;
  if (transportState_ == TransportStop || externalClockMode_) return;
  // Goes on only if the mixer's condition no longer suits the flag: it still runs although the
  // rate is now outside its range, or it is stopped although the rate is back inside.
  if (!waveMixer_ || (waveMixer_->GetTransportState() != TransportStop) != active) return;
  // Read before the stop and set again after it, so the change of clock does not move the show.
  const int64_t position = GetPosition();
  const uint8_t state = transportState_;
  SetTransportState(TransportStop);
  SetPosition(position);
  SetTransportState(state);
}

float TGlobalMediaManager::GetPlaybackRate() {
  if (ProjectBlock.Syncmode != 0 || UsesTimerClock() || !waveMixer_) return ReadClockBase().Rate;
  return waveMixer_->GetPlaybackRate();
}

// Limits the rate to the project's range, offers it to the mixer and restarts the clock base from
// the present position. The rate the mixer takes may differ from the one offered.
void TGlobalMediaManager::SetPlaybackRate(float rate) {
  std::lock_guard transport(transportLock_);
  float clamped = rate;
  if (clamped > ProjectBlock.Playbackrate_Max)
    clamped = static_cast<float>(ProjectBlock.Playbackrate_Max);
  else if (clamped < ProjectBlock.Playbackrate_Min)
    clamped = static_cast<float>(ProjectBlock.Playbackrate_Min);
  const float oldRate = ReadClockBase().Rate;
  float taken = clamped;
  if (waveMixer_) {
    taken = waveMixer_->SetPlaybackRate(clamped);
    // The mixer could not go slow enough if it took more than was asked: asked for 0.1 and taking
    // 0.5, it counts as out of range.
    SetRateOutsideMixerRange(std::fabs(rate) < std::fabs(taken));
  }
  // The new rate and the start point it runs from are published together.
  TClockBase base = ReadClockBase();
  // The base holds the rate the leading clock really runs at: the mixer's own when it leads,
  // otherwise the limited one.
  base.Rate = (!UsesTimerClock() && ProjectBlock.Syncmode == 0) ? taken : clamped;
  base.Syncmode = ProjectBlock.Syncmode;
  if (transportState_ != TransportStop) {
    // Without a new start the whole time since the old one would be valued at the new rate: after
    // 10 s at rate 1, a change to 2 would jump to 20 s.
    base.StartPosition = GetPosition();
    base.StartTick = GetMasterTickMS();
  }
  PublishClockBase(base);
  const float newRate = base.Rate;
  if (transportState_ != TransportStop) {
    // A negative product means the direction has changed, which needs a stop and restart. A change
    // to or from 0 gives a product of 0 and does not count.
    if (!rateOutsideMixerRange_ && oldRate * newRate < 0.0f) {
      const uint8_t state = transportState_;
      SetTransportState(TransportStop);
      SetTransportState(state);
    }
  }
  if (!ProgramClosing.load() && moxNet_) moxNet_->SendPlaybackRate(newRate);
}

void TGlobalMediaManager::SetAudioOutputEnabled(bool enabled) {
  const bool was = audioOutputEnabled_.exchange(enabled);
  if (enabled && !was) {
    const int64_t position = GetPosition();
    if (position > 0) {
      // SetPosition skips a position that is already set, so the detour over 0 forces the mixer to
      // locate again after its output was off.
      SetPosition(0);
      SetPosition(position);
    }
  }
}

int32_t TGlobalMediaManager::GetPlaybackVolume() { return waveMixer_ ? waveMixer_->GetMainVolume() : 100; }

void TGlobalMediaManager::SetPlaybackVolume(int32_t volume) {
  if (waveMixer_) waveMixer_->SetMainVolume(volume);
}

void TGlobalMediaManager::CancelPrerollJump() {
  pendingStartTick_ = 0;
  // -1 stands for none here, because 0 is a valid show time.
  prerollTriggerTime_ = -1;
  prerollJumpTarget_ = -1;
}

// Arms a jump for the end of the running video loop and tells whether it did. If no loop end is
// found the tick is 0, this call stores no target, and the caller has to jump by itself.
bool TGlobalMediaManager::ArmPrerollJump(int64_t target) {
  bool result = false;
  if (SyncJumpToVideoEnd && transportState_ != TransportStop && pendingStartTick_ == 0 && videoObjects_) {
    uint32_t tick = 0;
    int64_t showTime = -1;
    videoObjects_->GetNextLoopEnd(tick, showTime);
    pendingStartTick_ = tick;
    prerollTriggerTime_ = showTime;
    if (tick != 0) {
      if (transportState_ == TransportPlay) SetTransportState(TransportPause);
      prerollJumpTarget_ = target;
      result = true;
    }
  }
  SyncJumpToVideoEnd = false;
  return result;
}

bool TGlobalMediaManager::CheckPrerollJump(int64_t from, int64_t to) {
  if (prerollTriggerTime_ < 0 || prerollJumpTarget_ < 0 || transportState_ != TransportPlay) return false;
  // The start is excluded and the end included, so adjoining steps fire once: with a trigger at
  // 1000, the step from 900 to 1000 fires and the one from 1000 to 1100 does not.
  if (!(from < prerollTriggerTime_ && prerollTriggerTime_ <= to)) return false;
  if (lumaGrid_) lumaGrid_->GlobalFreezeScreen();
  SetPosition(prerollJumpTarget_);
  CancelPrerollJump();
  if (control_) control_->CompleteJump();
  return true;
}

TBaseCustomMehrSpurControl::~TBaseCustomMehrSpurControl() {
  // Cuts the link from the control's side, so the engine keeps no pointer to a destroyed control.
  if (playingEngine_) playingEngine_->ForgetActiveControl(this);
}

void TGlobalMediaManager::ForgetActiveControl(TBaseCustomMehrSpurControl* control) {
  if (control != activeControl_) return;
  // The timeline is half destroyed: nothing of it is asked any more.
  Stop();
  // The links are cleared even if the access was refused, since the control is going away and a
  // kept pointer would dangle; only the release depends on having got it.
  const bool locked = BeginAccess(true);
  control->playingEngine_ = nullptr;
  activeControl_ = nullptr;
  activeProject_ = nullptr;
  activeStore_ = nullptr;
  if (locked) EndAccess(true);
}

void TGlobalMediaManager::SetActiveMehrSpurControl(TBaseCustomMehrSpurControl* control) {
  if (control == activeControl_) return;
  // Stops while the old project is still active, as SetTransportState does nothing without one.
  Stop();
  // If the access is refused the old control stays active, and no error is returned; a caller that
  // must know has to compare activeControl_ afterwards.
  if (!BeginAccess(true)) return;
  if (auto* previous = dynamic_cast<IEngineTimeline*>(activeControl_)) previous->RememberSelectedObjectDevice();
  if (activeControl_) activeControl_->playingEngine_ = nullptr;
  if (control) control->playingEngine_ = this;
  activeControl_ = control;
  auto* timeline = dynamic_cast<IEngineTimeline*>(control);
  activeProject_ = timeline ? timeline->EngineProject() : nullptr;
  LowerUiPriority = control && control->GetEditMode() == EditModeLocked;
  activeStore_ = activeProject_ ? activeProject_->CommandStore() : nullptr;
  EndAccess(true);
  // The outputs are refreshed after the exclusive access is released, so loading does not block
  // the other threads that need the store.
  if (activeProject_ && !ProgramClosing.load()) {
    if (waveMixer_) waveMixer_->TriggerLookAhead();
    if (lumaGrid_) {
      lumaGrid_->UpdateUsedObjectDevices();
      if (!OutputUpdatesEnabled()) lumaGrid_->ReloadAllObjects();
    }
  }
}

void TGlobalMediaManager::StopIfSoundPlayerBusy(int64_t player) {
  if (transportState_ != TransportPause || !directSound_) return;
  // -1 stands for any player. The stop comes before the release, so the devices are not taken away
  // from a paused transport.
  if (player == -1 || directSound_->HoldsPlayer(player)) {
    Stop();
    directSound_->ReleaseDevices();
  }
}

// ---------------------------------------------------------------- access and outputs

bool TGlobalMediaManager::BeginAccess(bool exclusive, uint32_t timeoutMs) {
  thread_local int32_t slot = -1;
  // Without an access manager the access counts as granted and EndAccess does nothing. Each
  // successful call needs an EndAccess with the same exclusive value; a refused one must have
  // none.
  if (!SyncThreadAccessManager) return true;
  return SyncThreadAccessManager->SyncAccess(true, slot, exclusive, {}, timeoutMs);
}

void TGlobalMediaManager::EndAccess(bool exclusive) {
  thread_local int32_t slot = -1;
  if (!SyncThreadAccessManager) return;
  SyncThreadAccessManager->SyncAccess(false, slot, exclusive, {}, INFINITE);
}

void TGlobalMediaManager::BeginOrEndOutputUpdate(bool endUpdate) {
  if (!endUpdate) {
    // Only the outermost begin resets the devices; nested ones just count.
    if (outputUpdateCount_.load() == 0) ResetAllDevices(true);
    ++outputUpdateCount_;
    return;
  }
  int32_t count = outputUpdateCount_.load();
  // A failed exchange reloads count, so the loop works with the current number and cannot take it
  // below 0 when two threads end at once.
  while (count > 0 && !outputUpdateCount_.compare_exchange_weak(count, count - 1)) {
  }
  // count is the number before the decrement: 2 means an outer update is still open, 0 means there
  // was none to end. Only the step from 1 to 0 goes on to refresh the outputs.
  if (count <= 0 || count - 1 != 0) return;
  if (GlobalDevice_Manager) GlobalDevice_Manager->ResetAll(true);
  if (zlnk_) zlnk_->UpdateDeviceStates(true);
  if (lumaGrid_) lumaGrid_->OutputUpdateEnded(GetPosition());
}

void TGlobalMediaManager::ResetAllDevices(bool keepSettings) {
  if (GlobalDevice_Manager) GlobalDevice_Manager->ResetAll(keepSettings);
}

void TGlobalMediaManager::ClearDeviceChangeFlags() {
  if (GlobalDevice_Manager) GlobalDevice_Manager->ClearChangeFlags();
}

void TGlobalMediaManager::SetSerialPortsOpen(bool open) {
  if (zlnk_) zlnk_->SetPortsOpen(open);
  if (dmx_) dmx_->SetOutputActive(open);
}

bool TGlobalMediaManager::SerialPortsOpen() {
  return (zlnk_ && zlnk_->PortsOpen()) || (dmx_ && dmx_->OutputActive());
}

void TGlobalMediaManager::ReloadObjectsUsingFile(const std::string& fileName) {
  if (!lumaGrid_ || !BeginAccess(false)) return;
  lumaGrid_->ReloadObjectsUsingFile(fileName);
  EndAccess(false);
}

// ---------------------------------------------------------------- editor values

namespace {
void MarkProjectModified(IEngineProject* project) {
  if (project) project->SetModified();
}
}  // namespace

void TGlobalMediaManager::SetGridLength(double length) {
  if (!(length >= 1.0)) length = 1.0;  // also NaN
  // Compared after the limit is applied, so asking for 0.5 when the grid is already 1.0 does not
  // mark the project as modified.
  if (length == ProjectBlock.Grid_Length) return;
  ProjectBlock.Grid_Length = length;
  MarkProjectModified(activeProject_);
}

void TGlobalMediaManager::SetGridOffset(int64_t offset) {
  if (offset == ProjectBlock.Grid_Offset) return;
  ProjectBlock.Grid_Offset = offset;
  MarkProjectModified(activeProject_);
}

void TGlobalMediaManager::SetXFineLength(double length) {
  if (length == ProjectBlock.XFine_Length) return;
  // NaN fails the comparison too and becomes 1.0.
  ProjectBlock.XFine_Length = length >= 1.0 ? length : 1.0;
  MarkProjectModified(activeProject_);
}

void TGlobalMediaManager::SetYFineMultiplier(double value) {
  if (value == ProjectBlock.YFine_Multiplikator) return;
  ProjectBlock.YFine_Multiplikator = value;
  MarkProjectModified(activeProject_);
}

int64_t TGlobalMediaManager::SnapToGrid(int64_t time) const {
  const double length = ProjectBlock.Grid_Length;
  if (!(length > 0.0) || !std::isfinite(length)) return time;  // no grid
  // Adding half a length before cutting off the fraction picks the nearest line. With length 100
  // and offset 20, time 175 gives 205 / 100, cut to 2, and so 220.
  const double offset = ProjectBlock.Grid_Offset;
  const double snapped =
      std::trunc((static_cast<double>(time) - offset + length / 2.0) / length) * length + offset;
  // Keep a far-off snap inside the show time bound rather than overflowing.
  if (snapped >= static_cast<double>(kMaxShowTime)) return kMaxShowTime;
  if (snapped <= -static_cast<double>(kMaxShowTime)) return -kMaxShowTime;
  return static_cast<int64_t>(snapped);
}

// ---------------------------------------------------------------- conversions and texts

int32_t TGlobalMediaManager::MixerSampleRate() const {
  const int32_t rate = waveMixer_ ? waveMixer_->GetSampleRate() : 0;
  // The fallback also covers a mixer that reports 0, so the conversions below never divide by
  // zero.
  return rate > 0 ? rate : 44100;
}

int64_t TGlobalMediaManager::RefTimeToSamples(int64_t t) const {
  // The product is formed in 128 bits, because time units times sample rate can exceed 64 bits for
  // long times. The division drops any part of a sample.
  return static_cast<int64_t>(static_cast<__int128>(t) * MixerSampleRate() / UnitsPerSecond);
}

double TGlobalMediaManager::SamplesToRefTime(int64_t samples) const {
  // Treats the sample count as seconds and divides by the rate afterwards, so fractions of a unit
  // survive in the double: 22050 samples at 44100 give half a second.
  return static_cast<double>(SecondsToRefTime(samples)) / MixerSampleRate();
}

std::string TGlobalMediaManager::SamplesToStr(int64_t samples) const {
  return TimeFloatToStr(SamplesToRefTime(samples));
}

std::string TGlobalMediaManager::TimeToStrFormat(int format, int64_t t) {
  // TimeToStr passes through here and MSToStr takes the same lock. It is not recursive, so neither
  // may be called while it is held.
  std::lock_guard lock(gTimeTextLock);
  if (t < 0) {
    // The magnitude of the smallest value does not fit; it is far outside the show anyway.
    const int64_t magnitude = t == INT64_MIN ? INT64_MAX : -t;
    return "-" + FormatSamplePosition(static_cast<int32_t>(UnitsPerSecond), format, false, magnitude);
  }
  return FormatSamplePosition(static_cast<int32_t>(UnitsPerSecond), format, false, t);
}

std::string TGlobalMediaManager::TimeToStr(int64_t t) { return TimeToStrFormat(TimeFormat.load(), t); }

std::string TGlobalMediaManager::TimeFloatToStr(double t) {
  // llround has no defined result for NaN or infinity, so these are shown as time 0.
  if (!std::isfinite(t)) return TimeToStr(0);
  return TimeToStr(std::llround(t));
}

std::string TGlobalMediaManager::MSToStr(bool stripLeading, int64_t ms) {
  std::lock_guard lock(gTimeTextLock);
  return FormatSamplePosition(1000, TimeFormat.load(), stripLeading, ms);
}

int64_t TGlobalMediaManager::StrToTime(const std::string& text, bool colonMilliseconds, bool* ok) {
  int64_t value = 0;
  const bool parsed = ParseSamplePosition(value, static_cast<int32_t>(UnitsPerSecond), text, colonMilliseconds);
  if (ok) *ok = parsed;
  // 0 is also a valid time, so only ok tells a failed parse from a parsed 0.
  return parsed ? value : 0;
}

double TGlobalMediaManager::StrToTimeFloat(const std::string& text, bool* ok) {
  double value = 0.0;
  const bool parsed = ParseSamplePositionFloat(value, static_cast<int32_t>(UnitsPerSecond), text);
  if (ok) *ok = parsed;
  return parsed ? value : 0.0;
}

// ---------------------------------------------------------------- settings

void ReadAutomaticCommandValues(const std::string& section, TAutomaticCommandValues& v) {
  // The current value serves as the default, so a missing key leaves it unchanged. The key names
  // must match those in WriteAutomaticCommandValues, or a saved value would not be found again.
  v.AutoFadeDown_VolumeLevel = ReadGlobalInteger(section, "AutoFadeDown_VolumeLevel", v.AutoFadeDown_VolumeLevel);
  v.AutoFadeDown_FadeDownStart = ReadGlobalInteger(section, "AutoFadeDown_FadeDownStart", v.AutoFadeDown_FadeDownStart);
  v.AutoFadeDown_FadeDownEnd = ReadGlobalInteger(section, "AutoFadeDown_FadeDownEnd", v.AutoFadeDown_FadeDownEnd);
  v.AutoFadeDown_FadeUpStart = ReadGlobalInteger(section, "AutoFadeDown_FadeUpStart", v.AutoFadeDown_FadeUpStart);
  v.AutoFadeDown_FadeUpEnd = ReadGlobalInteger(section, "AutoFadeDown_FadeUpEnd", v.AutoFadeDown_FadeUpEnd);
  v.ACC_ImageFadeTime = ReadGlobalInteger(section, "ACC_ImageFadeTime", v.ACC_ImageFadeTime);
  v.ACC_ImageShowTime = ReadGlobalInteger(section, "ACC_ImageShowTime", v.ACC_ImageShowTime);
  v.ACC_FitCommandLengthToVideo = ReadGlobalBool(section, "ACC_FitCommandLengthToVideo", v.ACC_FitCommandLengthToVideo);
  // The field is wider than the 32-bit setting, so the default is limited before the cast; a plain
  // cast could turn a long time into a negative one.
  v.ACC_FitCommandLengthToVideo_MaxLength = ReadGlobalInteger(
      section, "ACC_FitCommandLengthToVideo_MaxLength",
      static_cast<int32_t>(std::clamp<int64_t>(v.ACC_FitCommandLengthToVideo_MaxLength, INT32_MIN, INT32_MAX)));
}

void WriteAutomaticCommandValues(const std::string& section, const TAutomaticCommandValues& v) {
  WriteGlobalInteger(section, "AutoFadeDown_VolumeLevel", v.AutoFadeDown_VolumeLevel);
  WriteGlobalInteger(section, "AutoFadeDown_FadeDownStart", v.AutoFadeDown_FadeDownStart);
  WriteGlobalInteger(section, "AutoFadeDown_FadeDownEnd", v.AutoFadeDown_FadeDownEnd);
  WriteGlobalInteger(section, "AutoFadeDown_FadeUpStart", v.AutoFadeDown_FadeUpStart);
  WriteGlobalInteger(section, "AutoFadeDown_FadeUpEnd", v.AutoFadeDown_FadeUpEnd);
  WriteGlobalInteger(section, "ACC_ImageFadeTime", v.ACC_ImageFadeTime);
  WriteGlobalInteger(section, "ACC_ImageShowTime", v.ACC_ImageShowTime);
  WriteGlobalBool(section, "ACC_FitCommandLengthToVideo", v.ACC_FitCommandLengthToVideo);
  // The setting is 32-bit: a longer value is kept at its limit rather than cut.
  WriteGlobalInteger(section, "ACC_FitCommandLengthToVideo_MaxLength",
                     static_cast<int32_t>(std::clamp<int64_t>(v.ACC_FitCommandLengthToVideo_MaxLength, INT32_MIN,
                                                              INT32_MAX)));
}

void TGlobalMediaManager::ReadGlobalSettings() {
  TEngineGlobalBlock& g = GlobalBlock;
  const std::string s = kSettingsSection;
  g.Undo_MaxUndo = ReadGlobalInteger(s, "Undo_MaxUndo", g.Undo_MaxUndo);
  g.Version_MaxVersion = ReadGlobalInteger(s, "Version_MaxVersion", g.Version_MaxVersion);
  // Unlike the values above, a missing key here gives 255 and not the current value.
  g.TransparencyByte_Dialogs = ReadGlobalInteger(s, "TransparencyByte_Dialogs", 255);
  g.TransparencyByte_HintWindow = ReadGlobalInteger(s, "TransparencyByte_HintWindow", 255);
  ReadAutomaticCommandValues(s, g);
  // Has to follow the reading: for settings stored by a program version below 480, these two
  // values replace whatever was read.
  if (StoredProgramVersion < 480) {
    g.Undo_MaxUndo = 100000;
    g.ACC_FitCommandLengthToVideo_MaxLength = 36000000;
  }
  if (waveMixer_) waveMixer_->ReadGlobalSettings();
}

void TGlobalMediaManager::WriteGlobalSettings() {
  const TEngineGlobalBlock& g = GlobalBlock;
  const std::string s = kSettingsSection;
  WriteGlobalInteger(s, "Undo_MaxUndo", g.Undo_MaxUndo);
  WriteGlobalInteger(s, "Version_MaxVersion", g.Version_MaxVersion);
  WriteGlobalInteger(s, "TransparencyByte_Dialogs", g.TransparencyByte_Dialogs);
  WriteGlobalInteger(s, "TransparencyByte_HintWindow", g.TransparencyByte_HintWindow);
  // Shares the section with the values above, so key names must be unique across both functions.
  WriteAutomaticCommandValues(s, g);
  if (waveMixer_) waveMixer_->WriteGlobalSettings();
}
