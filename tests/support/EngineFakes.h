/*
 * Lets engine tests run without real output managers: each fake joins one manager interface with
 * TRecorder, which turns a call into a line of text and appends it to a TEngineCallLog. Setters
 * that keep a value log the request first and then store it in a public field, from which the
 * matching getter, where there is one, answers. A log passed in is not owned and must outlive the
 * fakes that write to it. Only the log is locked; the public fields are plain, so a test should
 * set them before another thread uses the fake.
 */
#pragma once
// One recording fake of each interface the engine asks of its output managers. Every fake
// writes the calls that do something into one call log, in order, as "<manager>.<Call> <args>"
// ("mixer.SetTransportState 3", "zlnk.SetPositionMS 30000000"); queries are not logged and
// answer from public fields a test sets. Several fakes given the same log show the order of
// calls across managers. A test that needs more derives from a fake and overrides.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "project/MehrSpur_Projekt.h"
#include "project/OutputManagerInterfaces.h"
#include "project/ProjektSettings.h"

// Safe to write from the engine thread while the test thread reads.
class TEngineCallLog {
 public:
  void Add(std::string call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
  }
  // Returns a copy made under the lock, so the caller can walk through it while other threads go
  // on adding calls.
  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // Only the calls of the named kinds ("mixer.SetTransportState", or "mixer" for all of one
  // manager), in order.
  std::vector<std::string> Calls(std::initializer_list<std::string> names) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> kept;
    for (const auto& call : calls_) {
      // "mixer.SetTransportState 3" gives the kind "mixer.SetTransportState" and below it the
      // manager "mixer". A call without arguments has no space; find then returns npos and substr
      // keeps the whole text.
      const std::string kind = call.substr(0, call.find(' '));
      const std::string manager = kind.substr(0, kind.find('.'));
      // Names must match in full: "mix" or a bare "SetTransportState" finds nothing, and an empty
      // list keeps nothing. A call that matches two names is still kept once.
      if (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n == kind || n == manager; }))
        kept.push_back(call);
    }
    return kept;
  }
  // Empties the log for every fake that shares it, for example to drop the calls of a test's setup
  // before the step under test.
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }

 private:
  // Mutable because the const Calls functions must lock it as well.
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

namespace enginefakes {

// A stream writes a uint8_t as a character, so state 3 would come out as a control character; the
// cast logs it as "3". Being no template, this overload wins over the general one below.
inline void AppendArg(std::ostringstream& s, uint8_t v) { s << int(v); }
inline void AppendArg(std::ostringstream& s, bool v) { s << (v ? 1 : 0); }
// Takes the remaining types by their stream output. Floats get the default six significant digits,
// so 1.0f logs as "1" and 1.2345678f as "1.23457"; an expected string in a test must be written
// that way. Text goes in unquoted, spaces included.
template <typename T>
void AppendArg(std::ostringstream& s, const T& v) {
  s << v;
}

// The log a fake writes to: the test's, or the fake's own when none is given.
class TRecorder {
 public:
  // Keeps the manager pointer without copying the text, so it must stay valid as long as the fake;
  // the fakes here pass string literals.
  TRecorder(const char* manager, TEngineCallLog* log) : manager_(manager), log_(log ? log : &ownLog_) {}
  // Without a given log, log_ points into this very object; a copied pointer would go on writing
  // to the source's log and dangle once the source is gone.
  TRecorder(const TRecorder&) = delete;
  TRecorder& operator=(const TRecorder&) = delete;
  // Gives the log in use, which is the way to reach a fake's own log when none was passed in.
  TEngineCallLog& Log() { return *log_; }

 protected:
  template <typename... A>
  void Record(const char* call, const A&... args) {
    // Record("ScanDevices", 2, true, false) in the zlnk fake yields "zlnk.ScanDevices 2 1 0". The
    // fold writes a space before each argument, from left to right, so a call without arguments
    // has no trailing space. The line is complete before Add takes the lock, so lines from several
    // threads do not mix.
    std::ostringstream s;
    s << manager_ << '.' << call;
    ((s << ' ', AppendArg(s, args)), ...);
    log_->Add(s.str());
  }

 private:
  const char* manager_;
  TEngineCallLog ownLog_;
  TEngineCallLog* log_;
};

}  // namespace enginefakes

class TFakeDirectSoundManager : public IDirectSoundManager, public enginefakes::TRecorder {
 public:
  explicit TFakeDirectSoundManager(TEngineCallLog* log = nullptr) : TRecorder("sound", log) {}
  void SignalReady() override { Record("SignalReady"); }
  void IdleTick(uint32_t nowMs) override { Record("IdleTick", nowMs); }
  // Gives the same answer for whatever player is asked about.
  bool HoldsPlayer(int64_t) override { return holdsPlayer; }
  void ReleaseDevices() override { Record("ReleaseDevices"); }
  bool holdsPlayer = false;
};

class TFakeWaveMixer : public IWaveMixer, public enginefakes::TRecorder {
 public:
  explicit TFakeWaveMixer(TEngineCallLog* log = nullptr) : TRecorder("mixer", log) {}
  void SetTransportState(uint8_t s) override {
    Record("SetTransportState", s);
    // With refuseStart set, a request for 3 is logged but the state stays, for example at 1, so a
    // test can play a mixer that does not start. Other states are still reached.
    if (!(refuseStart && s == 3)) state = s;
  }
  uint8_t GetTransportState() override { return state; }
  // The clock is separate from the position: SetPosition leaves it alone and nothing here advances
  // it, so a test moves it by hand.
  int64_t GetClockPosition() override { return clock; }
  int64_t GetPosition() override { return position; }
  void SetPosition(int64_t p) override {
    Record("SetPosition", p);
    position = p;
  }
  float SetPlaybackRate(float r) override {
    Record("SetPlaybackRate", r);
    // The log holds the rate asked for, the return value the rate reached: with minRate 0.5, a
    // request for 0.25 logs 0.25 and returns 0.5. The default minRate is the lowest float, which
    // limits no finite rate.
    return rate = std::max(r, minRate);
  }
  float GetPlaybackRate() override { return rate; }
  int32_t GetSampleRate() override { return sampleRate; }
  void SetMainVolume(int32_t v) override {
    Record("SetMainVolume", v);
    // A request for 150 is logged as 150 but stored as 100, so the log and GetMainVolume may
    // differ.
    volume = std::clamp(v, 0, 100);
  }
  int32_t GetMainVolume() override { return volume; }
  void IdleTick(uint32_t nowMs) override { Record("IdleTick", nowMs); }
  void TriggerLookAhead() override { Record("TriggerLookAhead"); }
  void SetMasterGain(int32_t g) override {
    Record("SetMasterGain", g);
    // The upper limit is three times the 0 dB value: 5000 is logged as asked and stored as 3072.
    masterGain = std::clamp(g, 0, 3072);
  }
  int32_t GetMasterGain() override { return masterGain; }
  std::string GetStatisticsText() override { return statisticsText; }
  void GetPeakLevels(int32_t& left, int32_t& right) override {
    left = peakLeft;
    right = peakRight;
  }
  void SetEncodeToLastBit(bool enabled) override {
    Record("SetEncodeToLastBit", enabled);
    lastBit = enabled;
  }
  bool GetEncodeToLastBit() const override { return lastBit; }
  int32_t GetBlockSize() const override { return blockSize; }
  int32_t GetBlockNumber() const override { return blockNumber; }

  uint8_t state = 1;         // the transport state reached
  bool refuseStart = false;  // play (3) is asked but not reached
  float rate = 1.0f;
  float minRate = std::numeric_limits<float>::lowest();  // the players' lower limit
  int64_t position = 0;
  int64_t clock = 0;
  int32_t sampleRate = 48000;
  int32_t volume = 100;
  int32_t masterGain = 1024;   // 1024 is 0 dB
  std::string statisticsText;  // what the information combo shows after "Wavemixer: "
  int32_t peakLeft = 0, peakRight = 0;  // the levels GetPeakLevels hands out
  bool lastBit = false;
  int32_t blockSize = 44100;
  int32_t blockNumber = 3;
};

// ... that the project also mutes channels on.
class TFakeWaveMixerWithChannels : public TFakeWaveMixer, public IWaveMixerChannels {
 public:
  using TFakeWaveMixer::TFakeWaveMixer;
  // The muting is not stored, so it can be checked only in the log: muting address 5 reads
  // "mixer.SetChannelMuted 5 1".
  void SetChannelMuted(int32_t address, bool muted) override { Record("SetChannelMuted", address, muted); }
};

class TFakeZLnkManager : public IZLnkManager, public enginefakes::TRecorder {
 public:
  explicit TFakeZLnkManager(TEngineCallLog* log = nullptr) : TRecorder("zlnk", log) {}
  void SetSchedulerState(uint8_t s) override { Record("SetSchedulerState", s); }
  void SetPositionMS(int64_t p) override { Record("SetPositionMS", p); }
  void ResetDeviceStates(uint32_t nowMs) override { Record("ResetDeviceStates", nowMs); }
  void UpdateDeviceStates(bool force) override { Record("UpdateDeviceStates", force); }
  void SetPortsOpen(bool open) override {
    Record("SetPortsOpen", open);
    // Opening succeeds at once; a test of ports that fail to open needs an override.
    portsOpen = open;
  }
  bool PortsOpen() override { return portsOpen; }
  std::string FormatSchedulerStatistics() override { return {}; }
  bool GetGlobalStandby() override { return globalStandby; }
  void SetGlobalStandby(bool on) override {
    Record("SetGlobalStandby", on);
    globalStandby = on;
  }
  int32_t GetStandbySlidePosition() override { return standbySlidePosition; }
  void SetStandbySlidePosition(int32_t position) override {
    Record("SetStandbySlidePosition", position);
    standbySlidePosition = position;
  }
  bool GetAutoStandbyEnabled() override { return autoStandby; }
  void SetAutoStandbyEnabled(bool on) override {
    Record("SetAutoStandbyEnabled", on);
    autoStandby = on;
  }
  std::string GetAutoStandbyText() override { return autoStandbyText; }
  int32_t GetAutoStandbyDelay() override { return autoStandbyDelay; }
  void SetAutoStandbyDelay(int32_t ms) override {
    Record("SetAutoStandbyDelay", ms);
    autoStandbyDelay = ms;
  }
  int32_t GetNumBuffers() override { return numBuffers; }
  void SetNumBuffers(int32_t count) override {
    Record("SetNumBuffers", count);
    // Stored as given with no limit applied, unlike the mixer's volume and gain.
    numBuffers = count;
  }
  int32_t GetTickOutputLength() override { return tickOutputLength; }
  // A scan answers scanAnswers in turn (then true); each call is recorded.
  bool ScanDevices(int32_t device, bool singleOnly, bool interruptible) override {
    Record("ScanDevices", device, singleOnly, interruptible);
    if (scanAnswers.empty()) return true;
    // The value must be copied into a real bool before the erase: front() of a vector<bool>
    // returns a proxy, which would not keep the answer once the later ones move up. With {false,
    // true} the calls answer false, true and then true from there on.
    const bool answer = scanAnswers.front();
    scanAnswers.erase(scanAnswers.begin());
    return answer;
  }
  // Independent of portsOpen, so a test can report a busy port while the ports count as closed.
  bool AnyPortBusy() override { return portBusy; }
  std::vector<bool> scanAnswers;
  bool portBusy = false;
  bool portsOpen = false;
  bool globalStandby = false;
  int32_t standbySlidePosition = -1;
  bool autoStandby = false;
  std::string autoStandbyText = "Auto";
  int32_t autoStandbyDelay = 60000;
  int32_t numBuffers = 20;
  int32_t tickOutputLength = 204;
};

// ... whose devices' bus addresses the project reads and writes.
class TFakeZLnkWithAddresses : public TFakeZLnkManager, public IZLnkDeviceAddresses {
 public:
  using TFakeZLnkManager::TFakeZLnkManager;
  int32_t DeviceCount() override { return int32_t(addresses.size()); }
  // at() throws std::out_of_range for a device beyond the list, and for a negative one too, since
  // the cast turns it into a huge index.
  int32_t GetDeviceAddress(int32_t d) override { return addresses.at(size_t(d)); }
  void SetDeviceAddress(int32_t d, int32_t a) override {
    // Logged before the range check, so a call with a bad device leaves its line in the log
    // although it throws.
    Record("SetDeviceAddress", d, a);
    addresses.at(size_t(d)) = a;
  }
  // The size of this list is the device count, so a test must fill it before it reads or writes an
  // address.
  std::vector<int32_t> addresses;
};

// Shares call names such as SetPositionMS with the zlnk fake; in a common log only the "dmx"
// prefix tells them apart.
class TFakeDMXManager : public IDMXManager, public enginefakes::TRecorder {
 public:
  explicit TFakeDMXManager(TEngineCallLog* log = nullptr) : TRecorder("dmx", log) {}
  void StartScheduler() override { Record("StartScheduler"); }
  void SetSchedulerState(uint8_t s) override { Record("SetSchedulerState", s); }
  void SetPositionMS(int64_t p) override { Record("SetPositionMS", p); }
  void ResetDeviceStates() override { Record("ResetDeviceStates"); }
  void SetOutputActive(bool open) override {
    Record("SetOutputActive", open);
    outputActive = open;
  }
  bool OutputActive() override { return outputActive; }
  std::string FormatStatistics() override { return statistics; }
  bool outputActive = false;
  std::string statistics = "[0]  #0";
};

class TFakeControlManager : public IControlManager, public enginefakes::TRecorder {
 public:
  explicit TFakeControlManager(TEngineCallLog* log = nullptr) : TRecorder("control", log) {}
  void CompleteJump() override { Record("CompleteJump"); }
  bool ProcessCrossedCommands(int64_t lastPos, int64_t curPos) override {
    Record("ProcessCrossedCommands", lastPos, curPos);
    // The answer does not depend on the two positions and is not used up: once set to true, each
    // later call reports an acting command until the test resets it.
    return crossedCommandActs;
  }
  bool GetIgnoreNextJumpPoint() override { return ignoreNextJumpPoint; }
  void SetIgnoreNextJumpPoint(bool value) override {
    Record("SetIgnoreNextJumpPoint", value);
    // Stays set until SetIgnoreNextJumpPoint or the test changes it; CompleteJump does not clear
    // it here.
    ignoreNextJumpPoint = value;
  }
  bool crossedCommandActs = false;  // the answer of ProcessCrossedCommands
  bool ignoreNextJumpPoint = false;
};

class TFakeControlFreezeScreen : public IControlFreezeScreen, public enginefakes::TRecorder {
 public:
  explicit TFakeControlFreezeScreen(TEngineCallLog* log = nullptr) : TRecorder("freeze", log) {}
  bool GlobalFreezeScreenEnabled() override { return globalFreezeScreenEnabled; }
  int32_t FreezeScreen(uint8_t freezeMode, int32_t standTimeMS, int32_t fadeTimeMS, uint8_t enableMode) override {
    // Both modes are uint8_t and are logged as numbers, as in "freeze.FreezeScreen 1 500 200 2".
    // The call leaves globalFreezeScreenEnabled as it is, so a test that needs the frozen state
    // sets that itself.
    Record("FreezeScreen", freezeMode, standTimeMS, fadeTimeMS, enableMode);
    return freezeResult;
  }
  bool globalFreezeScreenEnabled = false;
  int32_t freezeResult = 1;
};

class TFakeLumaGRIDManager : public ILumaGRIDManager, public enginefakes::TRecorder {
 public:
  explicit TFakeLumaGRIDManager(TEngineCallLog* log = nullptr) : TRecorder("luma", log) {}
  void StartOutput() override { Record("StartOutput"); }
  void SetShowTime(int64_t t) override {
    Record("SetShowTime", t);
    showTime = t;
  }
  void SetPlayStatus(uint8_t s) override { Record("SetPlayStatus", s); }
  void IdleUpdate(uint32_t nowMs) override { Record("IdleUpdate", nowMs); }
  void SaveSettings() override { Record("SaveSettings"); }
  void GlobalFreezeScreen() override { Record("GlobalFreezeScreen"); }
  bool ScreenEnabled() override { return screenEnabled; }
  void SetScreenEnabled(bool enabled) override {
    Record("SetScreenEnabled", enabled);
    screenEnabled = enabled;
  }
  // Ignores both arguments and does not time out: code that waits for loading to end goes on
  // waiting until the test clears loadingObjects.
  bool IsLoadingObjects(uint32_t, uint32_t) override { return loadingObjects; }
  void UpdateUsedObjectDevices() override { Record("UpdateUsedObjectDevices"); }
  void ReloadAllObjects() override { Record("ReloadAllObjects"); }
  // A file name with spaces is logged whole; filtering by kind still works because only the text
  // before the first space counts.
  void ReloadObjectsUsingFile(const std::string& fileName) override { Record("ReloadObjectsUsingFile", fileName); }
  void OutputUpdateEnded(int64_t position) override { Record("OutputUpdateEnded", position); }

  // Starts at -1 so that a test can tell "not set yet" from a show time of 0.
  int64_t showTime = -1;  // the last show time set
  bool screenEnabled = false;
  bool loadingObjects = false;
};

// ... with the settings a project snapshot keeps of it.
class TFakeLumaGRIDWithProjectSettings : public TFakeLumaGRIDManager, public ILumaGRIDProjectSettings {
 public:
  using TFakeLumaGRIDManager::TFakeLumaGRIDManager;
  void GetSettings(TLumaGRIDManagerSettings& s) override { s = settings; }
  void SetSettings(const TLumaGRIDManagerSettings& s) override {
    // Logs the name alone, so what was set has to be checked in the settings field.
    Record("SetSettings");
    settings = s;
  }
  void SaveToProjectFile(TSectionItemDatei&) override { Record("SaveToProjectFile"); }
  // Neither reads the file nor changes settings; a test that expects loaded values puts them into
  // settings itself.
  void LoadFromProjectFile(TSectionItemDatei&) override { Record("LoadFromProjectFile"); }
  bool FullScreen() override { return fullScreen; }
  void RecalculateOutputLayout() override { Record("RecalculateOutputLayout"); }
  TLumaGRIDManagerSettings settings;
  bool fullScreen = false;
};

class TFakeVideoObjectsManager : public IVideoObjectsManager, public enginefakes::TRecorder {
 public:
  explicit TFakeVideoObjectsManager(TEngineCallLog* log = nullptr) : TRecorder("video", log) {}
  void IdleTick(uint32_t nowMs) override { Record("IdleTick", nowMs); }
  bool GetNextLoopEnd(uint32_t& tick, int64_t& showTime) override {
    // With no loop running the tick is 0 even if loopEndTick holds a value, while the show time is
    // handed out either way; callers should go by the return value.
    tick = loopRunning ? loopEndTick : 0;
    showTime = loopEndShowTime;
    return loopRunning;
  }
  bool ApplyLoopSyncFromMaster(int32_t accuracyMS, int32_t id, int64_t position, float rate, uint8_t state,
                               int64_t activeStart, int64_t otherStart) override {
    Record("ApplyLoopSyncFromMaster", accuracyMS, id, position, rate, int(state), activeStart, otherStart);
    // Nothing is taken over into the loop fields; a test sets loopSyncTaken to false to play a
    // refused sync.
    return loopSyncTaken;
  }
  bool loopRunning = false;
  bool loopSyncTaken = true;
  uint32_t loopEndTick = 0;
  int64_t loopEndShowTime = 0;
};

class TFakeStreamingMediaObjectsManager : public IStreamingMediaObjectsManager, public enginefakes::TRecorder {
 public:
  explicit TFakeStreamingMediaObjectsManager(TEngineCallLog* log = nullptr) : TRecorder("media", log) {}
  // No objects are held here, so the log line is the only effect, with "all" written as 1 or 0.
  void FreeReleasedMediaObjects(bool all) override { Record("FreeReleasedMediaObjects", all); }
};

class TFakeMoxNetServer : public IMoxNetServer, public enginefakes::TRecorder {
 public:
  explicit TFakeMoxNetServer(TEngineCallLog* log = nullptr) : TRecorder("moxnet", log) {}
  void SendPlayPosition(int64_t position) override { Record("SendPlayPosition", position); }
  void SendStatus(uint8_t state) override { Record("SendStatus", state); }
  void SendPlaybackRate(float rate) override { Record("SendPlaybackRate", rate); }
  bool IsConfiguredClient() override { return configuredClient; }
  bool IsAcceptedClient() override { return acceptedClient; }
  void SendNETEditExecute(int32_t undoCount, int32_t slot) override { Record("SendNETEditExecute", undoCount, slot); }
  // The two client flags are not linked: a test of an accepted client sets both where the code
  // under test asks for both.
  bool configuredClient = false;
  bool acceptedClient = false;
};
