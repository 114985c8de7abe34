#pragma once
// What the engine asks of the output managers it owns and of the windows it tells. The
// subsystems above implement these; until they arrive the engine runs with none (null)
// and tests plug in recording fakes. Every call here is made from the thread named.
#include <cstdint>
#include <string>

class TCommandListmanager;
class TWaitableEvent;
class TTimeSheduleEventList;

// Transport states of the engine and of every output; the values are stored in files and
// sent to the network clients.
enum : uint8_t {
  TransportNone = 0,  // the engine's state when it has no audio mixer
  TransportStop = 1,
  TransportPause = 2,
  TransportPlay = 3,
};

// The sound devices and their four wave players.
class IDirectSoundManager {
 public:
  virtual ~IDirectSoundManager() = default;
  virtual void SignalReady() = 0;                      // engine start
  virtual void IdleTick(uint32_t nowMs) = 0;           // main-loop tick
  // True when player is -1 and any player is busy, or one player holds that reference.
  virtual bool HoldsPlayer(int64_t player) = 0;
  virtual void ReleaseDevices() = 0;
};

// The audio mixer: its own transport state, rate and clock.
class IWaveMixer {
 public:
  virtual ~IWaveMixer() = default;
  virtual void SetTransportState(uint8_t state) = 0;
  virtual uint8_t GetTransportState() = 0;  // the state it actually reached
  virtual int64_t GetClockPosition() = 0;   // engine thread, while playing
  // Any thread: the position the output has reached now, leaving the clock as it is.
  virtual int64_t GetPlayedPosition() { return GetPosition(); }
  virtual int64_t GetPosition() = 0;
  virtual void SetPosition(int64_t position) = 0;
  // Returns the rate the players took (they may limit it).
  virtual float SetPlaybackRate(float rate) = 0;
  virtual float GetPlaybackRate() = 0;
  virtual int32_t GetSampleRate() = 0;
  virtual void SetMainVolume(int32_t volume) = 0;  // clamps to 0..100
  virtual int32_t GetMainVolume() = 0;
  virtual void IdleTick(uint32_t nowMs) = 0;
  virtual void TriggerLookAhead() = 0;
  // The master gain on the 1024 scale (1024 = 0 dB), clamped to 0..3072.
  virtual void SetMasterGain(int32_t /*gain*/) {}
  virtual int32_t GetMasterGain() { return 1024; }
  // The master level meter's peaks (0..32767) since the last call; 0 while not playing.
  virtual void GetPeakLevels(int32_t& left, int32_t& right) { left = right = 0; }
  // Underruns, bytes buffered ahead and mix times, for the information line.
  virtual std::string GetStatisticsText() { return {}; }
  // The bus data carried in the lowest bit of player A's samples, and the block layout
  // that has to hold it.
  virtual void SetEncodeToLastBit(bool /*enabled*/) {}
  virtual bool GetEncodeToLastBit() const { return false; }
  // Its section of the global settings, read at start and written at the end.
  virtual void ReadGlobalSettings() {}
  virtual void WriteGlobalSettings() {}
  virtual int32_t GetBlockSize() const { return 0; }  // bytes
  virtual int32_t GetBlockNumber() const { return 0; }
};

// The ZLNK bus manager.
class IZLnkManager {
 public:
  virtual ~IZLnkManager() = default;
  virtual void SetSchedulerState(uint8_t state) = 0;
  virtual void SetPositionMS(int64_t position) = 0;  // show time, 100 ns
  virtual void ResetDeviceStates(uint32_t nowMs) = 0;
  virtual void UpdateDeviceStates(bool force) = 0;
  virtual void SetPortsOpen(bool open) = 0;
  virtual bool PortsOpen() = 0;
  // The output scheduler's statistics for the main window's information line.
  virtual std::string FormatSchedulerStatistics() = 0;
  // ---- The main window's device commands ----
  virtual bool GetGlobalStandby() { return false; }
  virtual void SetGlobalStandby(bool /*on*/) {}
  // Where the projectors go when standby comes on; -1: they keep their slide.
  virtual int32_t GetStandbySlidePosition() { return -1; }
  virtual void SetStandbySlidePosition(int32_t /*position*/) {}
  virtual bool GetAutoStandbyEnabled() { return false; }
  virtual void SetAutoStandbyEnabled(bool /*on*/) {}
  // The idle time before the devices go to standby by themselves, in ms.
  virtual int32_t GetAutoStandbyDelay() { return 60000; }
  virtual void SetAutoStandbyDelay(int32_t /*ms*/) {}
  // "Auto", "Standby" or the time left before the devices go to standby.
  virtual std::string GetAutoStandbyText() { return "Auto"; }
  virtual int32_t GetNumBuffers() { return 0; }
  virtual void SetNumBuffers(int32_t /*count*/) {}
  // The bytes one prepared buffer holds per port: one scheduler tick's output.
  virtual int32_t GetTickOutputLength() { return 0; }
  // ---- Device scans (user-interface thread) ----
  // Scans device deviceIndex (-1: all) and, unless singleOnly, the selected devices with it
  // when it is selected; interruptible: stops with false before a device once the user
  // moved the pointer or pressed a key or button. True when every device meant was scanned.
  virtual bool ScanDevices(int32_t /*deviceIndex*/, bool /*singleOnly*/, bool /*interruptible*/) { return true; }
  // A port's input holds bytes (dropped by asking).
  virtual bool AnyPortBusy() { return false; }
};

// The control-track runtime. The idle loop calls the crossing check in each pass while
// playing and honours and clears the ignore-next mark in its loop and exclude handling.
class IControlManager {
 public:
  virtual ~IControlManager() = default;
  virtual void CompleteJump() = 0;
  // True when a control command passed between the two positions acted.
  virtual bool ProcessCrossedCommands(int64_t /*lastPos*/, int64_t /*curPos*/) { return false; }
  virtual bool GetIgnoreNextJumpPoint() { return false; }
  virtual void SetIgnoreNextJumpPoint(bool /*value*/) {}
};

// What the control track's cues ask of the 3D output (which lies below control).
class IControlFreezeScreen {
 public:
  virtual ~IControlFreezeScreen() = default;
  virtual bool GlobalFreezeScreenEnabled() = 0;
  // Freezes the output picture (enable mode 3 does nothing, 0 only with the global option;
  // negative times take the global values); 1 when a freeze started, else 0.
  virtual int32_t FreezeScreen(uint8_t freezeMode, int32_t standTimeMS, int32_t fadeTimeMS,
                               uint8_t enableMode) = 0;
};

// The DMX output.
class IDMXManager {
 public:
  virtual ~IDMXManager() = default;
  virtual void StartScheduler() = 0;
  virtual void SetSchedulerState(uint8_t state) = 0;
  virtual void SetPositionMS(int64_t position) = 0;  // show time, 100 ns
  virtual void ResetDeviceStates() = 0;
  virtual void SetOutputActive(bool open) = 0;
  virtual bool OutputActive() = 0;
  // The frame count, rates and bytes written, for the main window's information line.
  virtual std::string FormatStatistics() = 0;
};

// The 3D output with its renderer and devices.
class ILumaGRIDManager {
 public:
  virtual ~ILumaGRIDManager() = default;
  virtual void StartOutput() = 0;
  virtual void SetShowTime(int64_t time) = 0;  // inside the engine's position lock
  virtual void SetPlayStatus(uint8_t state) = 0;
  // The status the output last took (the timeline's locator follows it while playing).
  virtual uint8_t GetPlayStatus() { return TransportStop; }
  // The object device of that address is highlighted in the output; -1: none.
  virtual void SetSelectedObjectDevice(int32_t /*address*/) {}
  virtual void IdleUpdate(uint32_t nowMs) = 0;
  virtual void SaveSettings() = 0;
  virtual void GlobalFreezeScreen() = 0;
  virtual bool ScreenEnabled() = 0;
  virtual void SetScreenEnabled(bool enabled) = 0;
  // The renderer still loads objects started within windowMs before nowMs.
  virtual bool IsLoadingObjects(uint32_t nowMs, uint32_t windowMs) = 0;
  virtual void UpdateUsedObjectDevices() = 0;
  virtual void ReloadAllObjects() = 0;
  virtual void ReloadObjectsUsingFile(const std::string& fileName) = 0;
  // End of an output update bracket: with rendering locked, every device updates at
  // position (forced), players re-attach, and every device is marked changed.
  virtual void OutputUpdateEnded(int64_t position) = 0;
};

// The running loop and playlist players.
class IVideoObjectsManager {
 public:
  virtual ~IVideoObjectsManager() = default;
  virtual void IdleTick(uint32_t nowMs) = 0;
  // Master tick and show time at which the next loop ends; false (tick 0) when none runs.
  virtual bool GetNextLoopEnd(uint32_t& tick, int64_t& showTime) = 0;
  // A MOX-NET master's loop player state, on a client: the round trip, the player's number
  // and its values in the order the server sends them.
  virtual bool ApplyLoopSyncFromMaster(int32_t /*accuracyMS*/, int32_t /*id*/, int64_t /*position*/, float /*rate*/,
                                       uint8_t /*state*/, int64_t /*activeStart*/, int64_t /*otherStart*/) {
    return false;
  }
};

// The streaming-media objects manager: frees the media objects no command uses any more.
class IStreamingMediaObjectsManager {
 public:
  virtual ~IStreamingMediaObjectsManager() = default;
  // all: every registered object; otherwise the released ones, when deletions are pending.
  virtual void FreeReleasedMediaObjects(bool all) = 0;
};

// The MOX-NET server window and this machine's client role.
class IMoxNetServer {
 public:
  virtual ~IMoxNetServer() = default;
  virtual void SendPlayPosition(int64_t position) = 0;
  virtual void SendStatus(uint8_t state) = 0;
  virtual void SendPlaybackRate(float rate) = 0;
  virtual bool IsConfiguredClient() = 0;  // this machine is set up as a client
  virtual bool IsAcceptedClient() = 0;    // ... and a server accepted it
  // The played project's undo manager saved, undid or redid a step: its undo count and the
  // slot of its present state. A client role sends nothing.
  virtual void SendNETEditExecute(int32_t undoCount, int32_t slot) {
    (void)undoCount;
    (void)slot;
  }
};

// The project being played, as the engine sees it.
class IEngineProject {
 public:
  virtual ~IEngineProject() = default;
  virtual TCommandListmanager* CommandStore() = 0;
  virtual void SetModified() = 0;
  // The project's length in 100 ns units; the timecode chase keeps inside it.
  virtual int64_t GetProjectLength() const { return 0; }
};

// What the engine asks of the timeline beyond TBaseCustomMehrSpurControl; the timeline
// implements both.
class IEngineTimeline {
 public:
  virtual ~IEngineTimeline() = default;
  virtual IEngineProject* EngineProject() = 0;
  virtual int64_t GetLocator() = 0;
  virtual void SetLocator(int64_t position) = 0;
  virtual void RememberSelectedObjectDevice() = 0;  // the play target moves away
};

// The main window's idle loop keeps its own copy of the position.
class IEngineEditorWindow {
 public:
  virtual ~IEngineEditorWindow() = default;
  virtual void SyncIdleLocatorPosition(int64_t position) = 0;
};

// Installed by the schedule and chase unit; the engine thread calls the first two once
// per millisecond step, the user-interface thread the third from IdleTick.
class IEngineScheduleHooks {
 public:
  virtual ~IEngineScheduleHooks() = default;
  virtual void SignalDueWaitEvent() = 0;
  virtual void FireDueScheduleEvents(int64_t now) = 0;
  virtual void ChaseIdleTick(uint32_t nowMs) = 0;  // dropout pause and rate reset
  // The render loop's tick wait (any thread): true when the master tick reached tickMs or
  // the event was set within timeoutMs. Hooks that keep no tick waits answer false at once.
  virtual bool WaitUntilTick(uint32_t /*tickMs*/, int32_t /*timeoutMs*/, TWaitableEvent* /*event*/) {
    return false;
  }
  // The show-time schedule the video renderers wait on for their frames' due times (null:
  // none kept).
  virtual TTimeSheduleEventList* TimeSchedule() { return nullptr; }
};
