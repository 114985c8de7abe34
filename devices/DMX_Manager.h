#pragma once
// DMX output through one serial DMX interface: 100 devices, each one channel; a thread
// that about every 25 ms evaluates every enabled device at the show position and writes
// one 117-byte frame (the interface's own block: "MOX-DMX-Block[", the block number 0 as
// a byte, "]", 100 channel bytes, 0). Frames flow while the show plays and while it is
// paused; after a stop the port closes 1000 ms later unless output starts again.
//
// Threads: the output pass runs on the DMX thread inside the show-wide access (shared)
// and OutputLock; state changes come from the engine or user-interface thread under
// StateLock; settings and the project are applied on the user-interface thread while the
// engine holds the show exclusively. The close timer lives on the user-interface thread;
// arming it from another thread is queued there. Errors met on the DMX thread are logged
// and their boxes queued, never waited for.
#include <QObject>
#include <QTimer>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "devices/DMX_Device.h"
#include "devices/RS232_Manager.h"
#include "project/OutputManagerInterfaces.h"
#include "project/ProjektSettings.h"

class TCommandListmanager;
class TDMXManager;

inline constexpr int32_t DMXFrameLength = 117;
inline constexpr int32_t DMXFrameHeaderLength = 16;
inline constexpr int32_t DMXChannelCount = 100;
inline constexpr uint32_t DMXFramePeriodMs = 25;
inline constexpr char DMXFrameHeader[] = "MOX-DMX-Block[0]";

struct TDMXDeviceFormat {
  uint8_t DeviceClass = DMXDefaultDeviceClass;
  uint8_t ValueByteSize = DMXDefaultValueByteSize;
  bool ValueSigned = DMXDefaultValueSigned;
  bool operator==(const TDMXDeviceFormat&) const = default;
};

// The DMX configuration of a project, copied whole between the manager and the project.
struct TDMXManagerSettings {
  std::array<TDevice_CustomSettings, DMXDeviceCount> DeviceCustomSettings{};
  std::array<TDMXDeviceFormat, DMXDeviceCount> DeviceFormats{};
  std::array<int32_t, DMXDeviceCount> DMXAddress{};
  int32_t BlockAddress = 0;  // kept with the project; the output does not use it
  bool OutputActive = false;
  int32_t COMNr = 1;
  TDMXManagerSettings();
};
// The record as the project snapshot carries it (named values), and back; missing names
// give the defaults.
TManagerSettingsRecord DMXManagerSettingsToRecord(const TDMXManagerSettings& settings);
TDMXManagerSettings DMXManagerSettingsFromRecord(const TManagerSettingsRecord& record);

// What the DMX output asks of the show engine and the master tick. The program's is the
// engine; tests step their own clock.
class IDMXEngine {
 public:
  virtual ~IDMXEngine() = default;
  virtual uint32_t TickMS() = 0;
  // Sleeps up to ms of the master tick; an Interrupt (also one made before) ends it early.
  virtual void Sleep(uint32_t ms) = 0;
  virtual void Interrupt() = 0;
  virtual int64_t GetPosition() = 0;               // 100 ns
  virtual TCommandListmanager* ActiveStore() = 0;  // nullptr without a project
  virtual bool BeginAccess() = 0;                  // the show-wide access, shared
  virtual void EndAccess() = 0;
  virtual bool NewProjectSetup() = 0;
  virtual bool IsConfiguredClient() = 0;
  // A project is being opened: its commands are not read yet.
  virtual bool ProjectLoading() { return false; }
};
std::unique_ptr<IDMXEngine> CreateProgramDMXEngine();

// The output thread. It waits at a start gate until the engine starts it, then runs a pass
// whenever output is prepared or running, paced every 25 ms on the master tick.
class TDMXSheduler {
 public:
  static constexpr uint32_t RunWaitMs = 1000;
  static constexpr uint32_t FailedPassPauseMs = 100;
  static constexpr uint32_t StatisticsResetMs = 2000;

  TDMXSheduler(TDMXManager& manager, IDMXEngine& engine);
  ~TDMXSheduler();
  TDMXSheduler(const TDMXSheduler&) = delete;
  TDMXSheduler& operator=(const TDMXSheduler&) = delete;

  void Start();  // opens the start gate once
  void SetRunning(bool run);
  // Time-critical while output is prepared or running; the thread takes it at its next turn.
  void SetTimeCritical(bool on) { timeCritical_ = on; }

  uint32_t FrameCount() const { return frameCount_.load(); }
  uint32_t PassDuration() const { return passDuration_.load(); }
  uint32_t Interval() const { return interval_.load(); }
  float InstantFPS() const { return instantFPS_.load(); }
  float AvgInterval() const { return avgInterval_.load(); }
  float AvgFPS() const { return avgFPS_.load(); }
  float MinFPS() const { return minFPS_.load(); }
  float MaxFPS() const { return maxFPS_.load(); }
  bool Finished() const { return finished_.load(); }
  // Waits until the thread waits for the run signal (tests: no pass is under way).
  bool WaitIdle(uint32_t timeoutMs);

 private:
  void Execute();
  void UpdateStatistics(uint32_t passStart, uint32_t passEnd);
  void ApplyPriority();

  TDMXManager& manager_;
  IDMXEngine& engine_;
  std::mutex lock_;  // around a pass
  std::mutex gateLock_;
  std::condition_variable gateChanged_;
  bool started_ = false;
  bool run_ = false;
  bool waiting_ = false;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> finished_{true};
  std::atomic<bool> timeCritical_{false};
  bool priorityHigh_ = false;
  std::atomic<uint32_t> frameCount_{0};
  std::atomic<uint32_t> passDuration_{0};
  std::atomic<uint32_t> interval_{0};
  std::atomic<float> instantFPS_{0}, avgInterval_{0}, avgFPS_{0}, minFPS_{0}, maxFPS_{0};
  uint32_t lastPassEnd_ = 0;
  bool havePassEnd_ = false;
  uint32_t minSetTick_ = 0, maxSetTick_ = 0;
  uint32_t dueTick_ = 0;
  bool haveDue_ = false;
  std::thread thread_;
};

class TDMXManager : public IDMXManager, public IProjectSettingsManager {
 public:
  static constexpr uint32_t CloseDelayMs = 1000;
  static constexpr uint32_t BoxTimeoutMs = 20000;
  static constexpr int32_t SearchedCOMNumbers = 4;

  // engine null: the program's engine.
  explicit TDMXManager(std::unique_ptr<IDMXEngine> engine = nullptr);
  ~TDMXManager() override;
  TDMXManager(const TDMXManager&) = delete;
  TDMXManager& operator=(const TDMXManager&) = delete;

  // ---- IDMXManager ----
  void StartScheduler() override { scheduler_->Start(); }
  void SetSchedulerState(uint8_t state) override;
  void SetPositionMS(int64_t position) override { position_ = position; }
  void ResetDeviceStates() override {}
  void SetOutputActive(bool open) override;
  bool OutputActive() override { return outputActive_.load(); }
  std::string FormatStatistics() override;

  // ---- IProjectSettingsManager ----
  TManagerSettingsRecord GetSettings() override { return DMXManagerSettingsToRecord(GetSettingsRecord()); }
  void ApplySettings(const TManagerSettingsRecord& record) override {
    ApplySettingsRecord(DMXManagerSettingsFromRecord(record));
  }
  void SaveToProject(TSectionItemDatei& file) override;
  void LoadFromProject(TSectionItemDatei& file) override;
  void ProjectCommandsRead(TCommandListmanager& store) override;

  // ---- Devices and addresses ----
  // An index outside 0 .. 99 shows a box and gives device 0.
  TDMXDevice& GetDevice(int32_t index);
  TDMXDevice& Device(int32_t index) { return *devices_[size_t(index)]; }  // 0 .. 99
  void SetDeviceAddress(int32_t index, int32_t address);
  int32_t GetDeviceAddress(int32_t index) const;
  int32_t GetDeviceAtAddress(int32_t address) const;  // -1 when none
  void SetBlockAddress(int32_t block, int32_t value);
  int32_t GetBlockAddress(int32_t block) const;
  void GetFrameAndChannel(int32_t index, int32_t& frame, int32_t& channel) const;
  void RebuildAddressMap(int32_t keepIndex);

  // ---- Output ----
  uint8_t State() const { return state_.load(); }
  int64_t Position() const { return position_.load(); }
  bool OpenPort();
  void ClosePort();  // the close timer's event
  TRS232Manager& Port() { return *port_; }
  TDMXSheduler& Scheduler() { return *scheduler_; }
  void OutputPass();
  int32_t BytesWritten() const { return bytesWritten_.load(); }
  // The last frame built (a copy; for the statistics and tests).
  std::array<uint8_t, DMXFrameLength> LastFrame();
  // The close timer: armed after a stop, disarmed by output starting again.
  QTimer& CloseTimer() { return *closeTimer_; }
  bool CloseTimerArmed() const { return closeArmed_.load(); }
  // The timer's event: closes the port unless output started again meanwhile.
  void CloseTimerFired() {
    if (closeArmed_) ClosePort();
  }

  // ---- Settings ----
  TDMXManagerSettings GetSettingsRecord();
  void ApplySettingsRecord(const TDMXManagerSettings& settings);

  static void Log(const std::string& text);

 private:
  void PrepareOutput();
  void RunOutput();
  void StopOutput();
  void ArmCloseTimer(bool arm);
  void PortEvent();
  // The stored port, then COM 1 .. 4, past the Z-LNK ports of the project and ports
  // other port objects hold.
  void SearchPort(int32_t stored, const std::vector<int32_t>& zlnkPorts);

  void ShowMissingPortBox();

  std::unique_ptr<IDMXEngine> engine_;
  bool portMissingUnasked_ = false;  // the operator is still to hear of the missing port
  std::array<std::unique_ptr<TDMXDevice>, DMXDeviceCount> devices_;
  std::unique_ptr<TRS232Manager> port_;
  std::array<uint8_t, DMXFrameLength> frame_{};
  TDMXManagerSettings settings_;
  std::array<int32_t, DMXChannelCount> reverseMap_{};
  std::atomic<uint8_t> state_{TransportStop};
  std::atomic<int64_t> position_{0};
  std::atomic<int32_t> bytesWritten_{0};
  std::atomic<bool> outputActive_{false};
  std::atomic<bool> closeArmed_{false};
  // A port that keeps failing is reported once, until a frame goes out or it reopens.
  std::atomic<bool> portFailing_{false};
  std::atomic<bool> errorInPass_{false};
  std::recursive_mutex outputLock_;
  std::recursive_mutex stateLock_;
  std::unique_ptr<QObject> timerOwner_;
  QTimer* closeTimer_ = nullptr;
  std::unique_ptr<TDMXSheduler> scheduler_;  // last: its thread calls into the rest
};
