#pragma once
// The show engine: the master show clock, the transport (1 stop, 2 pause, 3 play), the
// playback rate, the editor grid and the owner of the output managers. Its thread runs a
// pass every millisecond; RunPass is that pass, so tests drive it with their own clock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "project/LiveClockStream_Manager.h"
#include "project/OutputManagerInterfaces.h"

class TBaseCustomMehrSpurControl;
class TCommandListmanager;

// The values of automatically made commands; the machine keeps them in its global
// settings, and both the engine's settings and a project's snapshot carry them.
struct TAutomaticCommandValues {
  int32_t AutoFadeDown_VolumeLevel = 257;  // -12 dB on the 0..1024 scale
  int32_t AutoFadeDown_FadeDownStart = -1000;
  int32_t AutoFadeDown_FadeDownEnd = 0;
  int32_t AutoFadeDown_FadeUpStart = 0;
  int32_t AutoFadeDown_FadeUpEnd = 1000;
  int32_t ACC_ImageFadeTime = 2000;
  int32_t ACC_ImageShowTime = 2000;
  bool ACC_FitCommandLengthToVideo = true;
  int64_t ACC_FitCommandLengthToVideo_MaxLength = 36000000;
  bool operator==(const TAutomaticCommandValues&) const = default;
};
void ReadAutomaticCommandValues(const std::string& section, TAutomaticCommandValues& values);
void WriteAutomaticCommandValues(const std::string& section, const TAutomaticCommandValues& values);

// The engine's half of the project settings, copied as a whole into and out of a project.
struct TEngineProjectBlock : TAutomaticCommandValues {
  uint8_t Syncmode = 0;  // 0 sync to the sound card, 1 to the PC clock
  double Playbackrate_Min = 0.0;
  double Playbackrate_Max = 2.0;
  double Grid_Length = 0.0;  // 100 ns; 0 = no grid
  int64_t Grid_Offset = 0;   // 100 ns
  double XFine_Length = 0.0;  // 0 = no fine step
  double YFine_Multiplikator = 0.1;
};

// The engine's part of the global settings (section "GlobalMediamanager_Settings").
struct TEngineGlobalBlock : TAutomaticCommandValues {
  int32_t Undo_MaxUndo = 2000;
  int32_t Version_MaxVersion = 2;
  int32_t TransparencyByte_Dialogs = 255;
  int32_t TransparencyByte_HintWindow = 255;
  bool operator==(const TEngineGlobalBlock&) const = default;
};

// The managers the program builds for the engine, in the order it builds them; the
// engine owns them from then on. Any may be null (its subsystem is not there).
struct TEngineOutputManagers {
  std::unique_ptr<IDirectSoundManager> DirectSound;
  std::unique_ptr<IWaveMixer> WaveMixer;
  std::unique_ptr<IZLnkManager> ZLnk;
  std::unique_ptr<IControlManager> Control;
  std::unique_ptr<IDMXManager> DMX;
  std::unique_ptr<ILumaGRIDManager> LumaGRID;
};

class TGlobalMediaManager {
 public:
  static constexpr int64_t UnitsPerSecond = 10000000;
  static constexpr int64_t UnitsPerMs = 10000;
  static constexpr uint32_t LocateRestartDelayMs = 500;
  static constexpr uint32_t AccessTimeoutMs = 10000;

  // runThread false: StartEngine starts the outputs but no thread (tests drive RunPass).
  explicit TGlobalMediaManager(bool startNow, TEngineOutputManagers managers = {}, bool runThread = true);
  ~TGlobalMediaManager();
  TGlobalMediaManager(const TGlobalMediaManager&) = delete;
  TGlobalMediaManager& operator=(const TGlobalMediaManager&) = delete;

  // ---- Life ----
  void StartEngine();  // once
  bool EngineStarted() const { return engineStarted_.load(); }
  void IdleTick(uint32_t nowMs);
  void StopAndSaveSettings();
  void Destroy();  // once; the destructor calls it
  // One engine pass at the millisecond reading nowMs; the thread calls it every 1 ms.
  void RunPass(uint32_t nowMs);
  // The sleep before the next pass, as the last pass chose it (1, or 1000 while closing).
  uint32_t NextSleepMs() const { return nextSleepMs_; }

  // ---- Clock and transport ----
  int64_t GetPosition() const;
  int64_t GetPositionUnlocked() const { return positionUnlocked_.load(std::memory_order_relaxed); }
  int64_t GetPositionMS() const;
  // The position read now rather than at the last pass, for what is sent with its moment
  // (a MOX-NET server's status, a client's comparison with it); never behind GetPosition
  // while playing forward.
  int64_t GetPositionNow() const;
  void SetPosition(int64_t position);
  uint8_t TransportState() const { return transportState_.load(); }
  // While a start is pending (the restart after a locate during play, a start at a video
  // loop end) a stop or pause request waits for it: SetTransportState(1) is then ignored.
  void SetTransportState(uint8_t state);
  // The one way to stop for a caller that must stop: cancels a pending start and a jump
  // armed at a loop end first, so nothing starts the show again afterwards.
  void Stop();
  // A locate that leaves the show paused at position, whatever it was doing: a pending
  // start is cancelled, and no restart is armed; the caller starts it again when it wants.
  void PauseAt(int64_t position);
  void OnZLnkStopRequest() { Stop(); }
  float GetPlaybackRate();
  void SetPlaybackRate(float rate);
  void SetExternalClockMode(bool active);
  bool ExternalClockMode() const { return externalClockMode_; }
  void SetRateOutsideMixerRange(bool active);
  bool RateOutsideMixerRange() const { return rateOutsideMixerRange_; }
  // Also true without an audio mixer: then the timer is the only clock there is.
  bool UsesTimerClock() const { return externalClockMode_ || rateOutsideMixerRange_; }
  void SetAudioOutputEnabled(bool enabled);
  bool AudioOutputEnabled() const { return audioOutputEnabled_; }
  bool OutputFollowsPosition = true;
  int32_t GetPlaybackVolume();
  void SetPlaybackVolume(int32_t volume);
  uint32_t PendingStartTick() const { return pendingStartTick_.load(); }
  void CancelPrerollJump();
  bool ArmPrerollJump(int64_t target);
  bool CheckPrerollJump(int64_t from, int64_t to);
  int64_t PrerollTriggerTime() const { return prerollTriggerTime_; }
  int64_t PrerollJumpTarget() const { return prerollJumpTarget_; }
  std::atomic<bool> SyncStartToVideoEnd{false};
  std::atomic<bool> SyncJumpToVideoEnd{false};
  void SetActiveMehrSpurControl(TBaseCustomMehrSpurControl* control);
  // From a timeline's destructor: the engine drops it without asking it anything.
  void ForgetActiveControl(TBaseCustomMehrSpurControl* control);
  TBaseCustomMehrSpurControl* ActiveControl() const { return activeControl_; }
  IEngineProject* ActiveProject() const { return activeProject_; }
  TCommandListmanager* ActiveStore() const { return activeStore_; }
  void StopIfSoundPlayerBusy(int64_t player);
  std::function<void(TGlobalMediaManager& sender)> OnStateChange;

  // ---- Access and outputs ----
  static bool BeginAccess(bool exclusive, uint32_t timeoutMs = AccessTimeoutMs);
  static void EndAccess(bool exclusive);
  void BeginOrEndOutputUpdate(bool endUpdate);
  bool OutputUpdatesEnabled() const { return outputUpdateCount_.load() == 0; }
  void ResetAllDevices(bool keepSettings);
  void ClearDeviceChangeFlags();
  void SetSerialPortsOpen(bool open);
  bool SerialPortsOpen();
  void ReloadObjectsUsingFile(const std::string& fileName);

  // Not owned: windows and the video players of other subsystems, set when they exist.
  void SetMoxNetServer(IMoxNetServer* server) { moxNet_ = server; }
  IMoxNetServer* MoxNetServer() const { return moxNet_; }
  void SetVideoObjectsManager(IVideoObjectsManager* manager) { videoObjects_ = manager; }
  // A MOX-NET master's loop player state, passed to the video players as received.
  bool ApplyLoopSyncFromMaster(int32_t ping, int32_t player, int64_t position, float rate, uint8_t state,
                               int64_t activeStart, int64_t otherStart) {
    return videoObjects_ && videoObjects_->ApplyLoopSyncFromMaster(ping, player, position, rate, state, activeStart,
                                                                   otherStart);
  }
  void SetStreamingMediaObjectsManager(IStreamingMediaObjectsManager* manager) { streamingMedia_ = manager; }
  IStreamingMediaObjectsManager* StreamingMediaObjectsManager() const { return streamingMedia_; }
  void SetEditorWindow(IEngineEditorWindow* editor) { editor_ = editor; }
  // Installed by the schedule and chase unit before the engine starts; null removes them.
  void SetScheduleHooks(IEngineScheduleHooks* hooks) { scheduleHooks_.store(hooks); }
  // The render loop's wait for a master tick (any thread); false at once for a negative
  // time-out. The schedule answers it; without one, a reached tick sets the event and is
  // true, else the event is waited for up to timeoutMs.
  bool WaitUntilTick(uint32_t tickMs, int32_t timeoutMs, TWaitableEvent* event);
  // The schedule of the hooks (null without them).
  TTimeSheduleEventList* TimeSchedule() {
    IEngineScheduleHooks* hooks = scheduleHooks_.load();
    return hooks ? hooks->TimeSchedule() : nullptr;
  }
  // This machine is a MOX-NET client that a server accepted.
  bool IsAcceptedClient() const { return moxNet_ && moxNet_->IsAcceptedClient(); }
  bool IsConfiguredClient() const { return moxNet_ && moxNet_->IsConfiguredClient(); }

  IDirectSoundManager* DirectSoundManager() const { return directSound_.get(); }
  IWaveMixer* WaveMixer() const { return waveMixer_.get(); }
  IZLnkManager* ZLnkManager() const { return zlnk_.get(); }
  IControlManager* ControlManager() const { return control_.get(); }
  IDMXManager* DMXManager() const { return dmx_.get(); }
  ILumaGRIDManager* LumaGRIDManager() const { return lumaGrid_.get(); }
  TLiveClockStreamManager* LiveClockStreamManager() const { return liveClock_.get(); }

  // ---- Editor values ----
  // Owned by the user-interface thread. The engine pass reads only Syncmode, and that from
  // the clock base published with it; SetProjectBlock publishes it at once, otherwise the
  // next start or rate change does.
  TEngineProjectBlock ProjectBlock;
  void SetProjectBlock(const TEngineProjectBlock& block);
  TEngineGlobalBlock GlobalBlock;
  void SetGridLength(double length);
  void SetGridOffset(int64_t offset);
  void SetXFineLength(double length);
  void SetYFineMultiplier(double value);
  // A grid length that is not above 0 (the default, or a file's 0) means no grid.
  bool GridActive() const { return ProjectBlock.Grid_Length > 0.0; }
  bool XFineActive() const { return ProjectBlock.XFine_Length > 0.0; }
  int64_t SnapToGrid(int64_t time) const;  // unchanged without a grid

  // ---- Conversions and texts ----
  static int64_t SecondsToRefTime(int64_t seconds) { return seconds * UnitsPerSecond; }
  static int64_t RefTimeToSeconds(int64_t t) { return t / UnitsPerSecond; }
  static int64_t MSToRefTime(int64_t ms) { return ms * UnitsPerMs; }
  static int64_t RefTimeToMS(int64_t t) { return t / UnitsPerMs; }
  int32_t MixerSampleRate() const;  // 44100 without a mixer
  int64_t RefTimeToSamples(int64_t t) const;
  double SamplesToRefTime(int64_t samples) const;
  std::string SamplesToStr(int64_t samples) const;
  static std::string TimeToStr(int64_t t);
  static std::string TimeToStrFormat(int format, int64_t t);
  static std::string TimeFloatToStr(double t);
  static std::string MSToStr(bool stripLeading, int64_t ms);
  // 0 when the text is no time; ok (when given) tells which.
  static int64_t StrToTime(const std::string& text, bool colonMilliseconds, bool* ok = nullptr);
  static double StrToTimeFloat(const std::string& text, bool* ok = nullptr);

  // ---- Settings ----
  void ReadGlobalSettings();
  void WriteGlobalSettings();

  // ---- Flags read by other parts ----
  std::atomic<bool> Initialising{true};
  std::atomic<bool> ProjectLoading{false};
  std::atomic<bool> MacroLoading{false};
  std::atomic<bool> LoadChangedReferences{false};
  std::atomic<bool> NewProjectSetup{false};
  bool LowerUiPriority = true;

 private:
  void EngineThreadMain();
  void UpdatePosition(uint32_t tick);
  void StorePosition(int64_t position);
  bool ApplyTransportState(uint8_t newState);
  bool StartDue(uint32_t tick) const;  // a pending start whose tick has come

  std::unique_ptr<IDirectSoundManager> directSound_;
  std::unique_ptr<IWaveMixer> waveMixer_;
  std::unique_ptr<IZLnkManager> zlnk_;
  std::unique_ptr<IControlManager> control_;
  std::unique_ptr<IDMXManager> dmx_;
  std::unique_ptr<ILumaGRIDManager> lumaGrid_;
  std::unique_ptr<TLiveClockStreamManager> liveClock_;
  IMoxNetServer* moxNet_ = nullptr;
  IVideoObjectsManager* videoObjects_ = nullptr;
  IStreamingMediaObjectsManager* streamingMedia_ = nullptr;
  IEngineEditorWindow* editor_ = nullptr;
  std::atomic<IEngineScheduleHooks*> scheduleHooks_{nullptr};

  TBaseCustomMehrSpurControl* activeControl_ = nullptr;
  IEngineProject* activeProject_ = nullptr;
  TCommandListmanager* activeStore_ = nullptr;

  mutable std::mutex positionLock_;
  std::recursive_mutex transportLock_;
  int64_t position_ = 0;
  std::atomic<int64_t> positionUnlocked_{0};
  // What the timer clock runs from: the position and master tick of the last start or
  // rate change, the rate and the sync mode. Written under transportLock_ by one thread at
  // a time and read by the engine pass without a lock; a sequence count (odd while a write
  // is under way) makes a reader retry a read that overlapped a write, so a pass never
  // mixes an old start point with a new rate.
  struct TClockBase {
    int64_t StartPosition = 0;
    uint32_t StartTick = 0;
    float Rate = 1.0f;
    uint8_t Syncmode = 0;
  };
  void PublishClockBase(const TClockBase& base);
  TClockBase ReadClockBase() const;
  std::atomic<uint32_t> clockSequence_{0};
  std::atomic<int64_t> clockStartPosition_{0};
  std::atomic<uint32_t> clockStartTick_{0};
  std::atomic<float> clockRate_{1.0f};
  std::atomic<uint8_t> clockSyncmode_{0};
  std::atomic<uint8_t> transportState_{TransportStop};
  std::atomic<uint32_t> pendingStartTick_{0};
  int64_t prerollTriggerTime_ = -1;
  int64_t prerollJumpTarget_ = -1;
  std::atomic<bool> externalClockMode_{false};
  std::atomic<bool> rateOutsideMixerRange_{false};
  std::atomic<bool> audioOutputEnabled_{true};
  std::atomic<int32_t> outputUpdateCount_{0};
  std::atomic<bool> setPositionBusy_{false};
  std::atomic<bool> setStateBusy_{false};

  std::atomic<bool> engineStarted_{false};
  std::atomic<bool> destroyed_{false};
  bool runThread_;
  std::thread thread_;
  std::atomic<bool> terminate_{false};
  std::atomic<uint32_t> masterTick_{0};
  std::atomic<uint32_t> previousTick_{0};
  uint32_t nextSleepMs_ = 100;
};

// The program's one engine; null before start-up creates it and after it is destroyed.
extern std::atomic<TGlobalMediaManager*> GlobalMediaManager;

// The show-wide access, shared or exclusive, for a scope (released early with Release).
class TEngineAccess {
 public:
  explicit TEngineAccess(bool exclusive, uint32_t timeoutMs = TGlobalMediaManager::AccessTimeoutMs)
      : exclusive_(exclusive), held_(TGlobalMediaManager::BeginAccess(exclusive, timeoutMs)) {}
  ~TEngineAccess() { Release(); }
  TEngineAccess(const TEngineAccess&) = delete;
  TEngineAccess& operator=(const TEngineAccess&) = delete;
  explicit operator bool() const { return held_; }
  void Release() {
    if (held_) TGlobalMediaManager::EndAccess(exclusive_);
    held_ = false;
  }

 private:
  bool exclusive_;
  bool held_;
};

