#pragma once
// The Z-LNK bus manager: the 64 devices, the four serial ports of the address blocks A..D
// and the output scheduler. While the show plays or pauses, the scheduler has every
// buffer prepared about a ring ahead of the show clock and sent on its tick, one frame per
// device at most; while it is stopped, the idle tick sends the devices' values at the
// output position directly, in three passes, with global and auto standby.
//
// Threads: PrepareOutputBuffer runs on the scheduler's prepare thread (or on the thread
// that prepares the scheduler), SendOutputBuffer on the scheduler thread, everything else
// on the user-interface thread. Lock (write mode; 10 s when preparing, 30 s when sending
// or updating directly) serialises the three; the direct update enters the engine's access
// after it. A port error on the scheduler thread only marks the output failed: the stop
// and the engine's stop request run at the next idle tick on the user-interface thread.
// The exchanges outside the show (scans, downloads, infrared, direct projector commands)
// hold the user-interface thread while the output is stopped, without the lock; while it
// runs they refuse.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "devices/Output_Scheduler.h"
#include "devices/RS232_Manager.h"
#include "devices/ZLNK_Definitions.h"
#include "devices/ZLNK_Device.h"
#include "devices/ZLNK_Scan.h"
#include "foundation/KEL_Locks.h"
#include "project/MehrSpur_Projekt.h"
#include "project/OutputManagerInterfaces.h"
#include "project/ProjektSettings.h"

class TCommandListmanager;

// The bus configuration of a project, copied out of the manager and back as one record.
struct TZLNKManagerSettings {
  std::array<TDevice_CustomSettings, ZLNKDeviceCount> CustomSettings{};
  std::array<TZLNKDeviceSettings, ZLNKDeviceCount> DeviceSettings{};
  TZLNKAddresses Addresses{};
  std::array<int32_t, ZLNKAddressBlockCount> COMNumbers{};
  int32_t NumBuffers = TOutputSheduler::DefaultNumBuffers;
  int32_t AutoStandbyDelay = 60000;
  bool GlobalStandby = false;
  bool AutoStandbyEnabled = false;
  bool PortsOpen = false;
  TZLNKManagerSettings();
};
// The record as the project snapshot carries it (named values), and back; missing names
// give the defaults.
TManagerSettingsRecord ZLNKManagerSettingsToRecord(const TZLNKManagerSettings& settings);
TZLNKManagerSettings ZLNKManagerSettingsFromRecord(const TManagerSettingsRecord& record);

// What the bus manager asks of the show engine and its clock. The program's is the engine;
// tests give their own.
class IZLnkEngine : public IShedulerClock {
 public:
  virtual int64_t GetPosition() = 0;  // 100 ns
  virtual TCommandListmanager* ActiveStore() = 0;
  virtual bool ShowPlaying() = 0;
  virtual bool BeginAccess() = 0;  // the show-wide access, shared
  virtual void EndAccess() = 0;
  virtual bool OutputUpdatesEnabled() = 0;
  virtual bool NewProjectSetup() = 0;
  virtual bool IsConfiguredClient() = 0;
  // A project is being opened: its commands are not read yet.
  virtual bool ProjectLoading() { return false; }
  virtual uint32_t TickMS() = 0;
  virtual void Pause(uint32_t ms) = 0;  // the direct update's pauses between its passes
  virtual void RequestStop() = 0;       // a serial error stops the show
};
std::unique_ptr<IZLnkEngine> CreateProgramZLnkEngine();

// The wave mixer's last-bit encoding: while it is on, the bus bytes travel inside the
// audio instead of over the ports.
class IZLnkLastBitEncoder {
 public:
  virtual ~IZLnkLastBitEncoder() = default;
  virtual bool LastBitEncodingActive() = 0;
  virtual void QueueLastBitData(int32_t port, int32_t channel, int64_t time, const uint8_t* bytes, int32_t count) = 0;
};

// The bars and the info text of the exchanges outside the show. The exchanges hold the
// user-interface thread, so the dialog's controls behind these repaint at once.
class IZLnkProgressBar {
 public:
  virtual ~IZLnkProgressBar() = default;
  virtual void SetMaximum(int32_t maximum) = 0;
  virtual int32_t Maximum() = 0;
  virtual void SetPosition(int32_t position) = 0;
};
class IZLnkInfoDisplay {
 public:
  virtual ~IZLnkInfoDisplay() = default;
  virtual void SetText(const std::string& text) = 0;
  virtual std::string Text() = 0;
  virtual void SetVisible(bool visible) = 0;  // the box around the text
};

class TZLnkManager : public IZLnkManager,
                     public IProjectSettingsManager,
                     public IZLnkDeviceAddresses,
                     public IZLNKDeviceOwner {
 public:
  static constexpr int32_t BufferSlotBytes = 204;
  static constexpr uint32_t SendLockTimeoutMs = 30000;
  static constexpr uint32_t BoxTimeoutMs = 20000;
  static constexpr int32_t MaxCOMNumber = 16;

  // engine null: the program's engine.
  explicit TZLnkManager(std::unique_ptr<IZLnkEngine> engine = nullptr);
  ~TZLnkManager() override;
  TZLnkManager(const TZLnkManager&) = delete;
  TZLnkManager& operator=(const TZLnkManager&) = delete;

  // ---- IZLnkManager ----
  void SetSchedulerState(uint8_t state) override;
  void SetPositionMS(int64_t position) override;
  void ResetDeviceStates(uint32_t nowMs) override;
  void UpdateDeviceStates(bool force) override;
  void SetPortsOpen(bool open) override { SetOutputActive(open); }
  bool PortsOpen() override { return settings_.PortsOpen; }
  std::string FormatSchedulerStatistics() override;
  bool ScanDevices(int32_t deviceIndex, bool singleOnly, bool interruptible) override;
  bool AnyPortBusy() override;

  // ---- IProjectSettingsManager ----
  TManagerSettingsRecord GetSettings() override { return ZLNKManagerSettingsToRecord(GetSettingsRecord()); }
  void ApplySettings(const TManagerSettingsRecord& record) override {
    ApplySettingsRecord(ZLNKManagerSettingsFromRecord(record));
  }
  void SaveToProject(TSectionItemDatei& file) override;
  void LoadFromProject(TSectionItemDatei& file) override;
  void ProjectCommandsRead(TCommandListmanager& store) override;

  // ---- IZLnkDeviceAddresses ----
  int32_t DeviceCount() override { return ZLNKDeviceCount; }
  int32_t GetDeviceAddress(int32_t device) override;
  void SetDeviceAddress(int32_t device, int32_t address) override;

  // ---- IZLNKDeviceOwner ----
  TCommandListmanager* ActiveStore() override;
  bool ShowPlaying() override;

  // ---- Devices, ports, addresses ----
  TZLNKDevice& GetDevice(int32_t index);
  TRS232Manager& GetPort(int32_t block);
  void GetDevicePortAndAddress(int32_t device, int32_t& port, int32_t& addressOnPort);
  int32_t GetAddressBlockCount() const { return (ZLNKDeviceCount - 1) / 16 + 1; }
  int32_t GetDeviceAtAddress(int32_t address) const;
  static std::string FormatAddress(int32_t address) { return FormatZLNKAddress(address); }
  static bool ParseAddress(const std::string& text, int32_t& address) { return ParseZLNKAddress(text, address); }
  bool GetPartnerDevice(int32_t device, int32_t& partner);
  void RebuildAddressMap(int32_t keep);
  void MirrorSentFrames(int32_t port, const uint8_t* bytes, int32_t count);
  std::array<uint8_t, ZLNKBusAddressCount> ScannedTypes{};

  // ---- Output ----
  uint8_t State() const { return state_.load(); }
  int64_t GetPositionMS() const { return nextBufferTime_.load(); }
  int64_t OutputPosition() const { return outputPosition_.load(); }
  void PrepareOutputBuffer(int32_t count, int32_t bufferIndex);
  void SendOutputBuffer(int32_t count, int32_t bufferIndex);
  int32_t SendBytes(int32_t port, const uint8_t* bytes, bool wait, int32_t count);
  void SendCommand(int32_t device, int32_t code, int32_t value);
  bool SendCommandFrame(int32_t device, int32_t command);
  void ResetProjector(int32_t device);
  void ClearErrorFlags(int32_t device);
  void FocusForward(int32_t device) { SendCommandFrame(device, zdFocusForward); }
  void FocusBackward(int32_t device) { SendCommandFrame(device, zdFocusBackward); }
  void FocusStop(int32_t device) { SendCommandFrame(device, zdFocusStop); }
  void ResendAllDeviceStates();
  TOutputSheduler& Scheduler() { return *scheduler_; }
  void SetLastBitEncoder(IZLnkLastBitEncoder* encoder) { lastBit_.store(encoder); }
  // The same, kept by the manager (the wave mixer's link) until it is destroyed.
  void AdoptLastBitEncoder(std::unique_ptr<IZLnkLastBitEncoder> encoder);

  // ---- Standby and ports ----
  void SetGlobalStandby(bool on) override;
  bool GlobalStandby() const { return settings_.GlobalStandby; }
  bool GetGlobalStandby() override { return settings_.GlobalStandby; }
  void SetAutoStandbyEnabled(bool on) override;
  bool GetAutoStandbyEnabled() override { return settings_.AutoStandbyEnabled; }
  int32_t GetAutoStandbyDelay() override { return settings_.AutoStandbyDelay; }
  void SetAutoStandbyDelay(int32_t ms) override;
  std::string GetAutoStandbyText() override;
  bool AutoStandbyActive() const { return autoStandbyActive_; }
  bool OpenPorts();
  void ClosePorts();
  void SetOutputActive(bool on);
  int32_t StandbySlidePosition = -1;
  int32_t GetStandbySlidePosition() override { return StandbySlidePosition; }
  void SetStandbySlidePosition(int32_t position) override { StandbySlidePosition = position; }
  int32_t GetTickOutputLength() override { return BufferSlotBytes; }

  // ---- Settings ----
  TZLNKManagerSettings GetSettingsRecord();
  void ApplySettingsRecord(const TZLNKManagerSettings& settings);
  void SetNumBuffers(int32_t n) override;
  int32_t NumBuffers() const { return settings_.NumBuffers; }
  int32_t GetNumBuffers() override { return settings_.NumBuffers; }
  void SetBlockCOMNumber(int32_t block, int32_t number);
  int32_t GetBlockCOMNumber(int32_t block) const;
  bool IsDevicePortOpen(int32_t device);
  std::string GetAddressPortName(int32_t address);

  static void Log(const std::string& text);

  // ---- Scans and exchanges outside the show (user-interface thread; each refuses while
  // the bus runs) ----
  TZLnkInfos_StatusRequest ScanInfo;
  bool ScanDevice(int32_t address);
  int32_t GetDeviceType(int32_t device);
  int32_t GetScannedType(int32_t address) const;
  bool DownloadTransportDuration(int32_t device);
  // The firmware file of a type, in the program's base folder.
  static std::string FirmwareFileName(int32_t type);
  static constexpr uintmax_t MaxFirmwareBytes = 64 * 1024;
  bool DownloadFirmware(int32_t address, IZLnkProgressBar* transferBar, IZLnkProgressBar* compareBar);
  enum TIROperation : int32_t { irRecord = 0, irRead = 1, irWrite = 2 };
  bool ProcessIRCommand(int32_t device, int32_t operation, int32_t commandNumber, TZLNKIRCode& command,
                        IZLnkProgressBar* progressBar, IZLnkInfoDisplay* infoLabel, IZLnkInfoDisplay* infoBox);
  bool WaitForEEPROM(TRS232Manager& port, IZLnkProgressBar* progressBar, IZLnkInfoDisplay* infoLabel);
  bool ReadIRCommand(TRS232Manager& port, TZLNKIRCode& command, IZLnkInfoDisplay* infoLabel);
  // The pauses of the exchanges, on the engine's clock.
  void Pause(uint32_t ms) { engine_->Pause(ms); }
  // The waits for a key after a failed exchange end after this, as the program's questions do.
  static constexpr uint32_t KeyWaitTimeoutMs = 20000;

  // The wait for the lock before a preparation; tests shorten it.
  uint32_t PrepareLockTimeoutMs = 10000;
  TKELMultiReadSingleWriteAccessSection& OutputLock() { return lock_; }
  // A serial error stopped the output; the stop waits for the next idle tick.
  bool OutputFailed() const { return outputFailed_.load(); }

 private:
  struct TSlot {
    uint8_t Data[BufferSlotBytes];
    int32_t Count = 0;
  };
  TSlot& Slot(int32_t bufferIndex, int32_t port) { return slots_[size_t(bufferIndex) * ZLNKAddressBlockCount + size_t(port)]; }
  bool StopOutput();
  bool PrepareOutput();
  bool RunOutput();
  void PortEvent(TRS232Manager& port);
  // Appends the frame of code and value for the device; false when none was made.
  bool Encode(TZLNKDevice& device, int32_t code, int32_t value, uint8_t* buffer, int32_t& count, int32_t capacity);
  void DevicePass(int32_t pass, int64_t time, bool force, bool& staged);
  bool Flush();
  int32_t DevicePort(int32_t device) const;
  bool LastBitActive();
  bool RefuseWhileRunning(const std::string& what);
  void WaitForKey();
  // Reads until count bytes came or a read brought nothing.
  int32_t ReadFully(TRS232Manager& port, uint8_t* buffer, int32_t count);

  // The address blocks without a port that the operator is still to hear of, in one box.
  void ShowMissingPortsBox();

  std::unique_ptr<IZLnkEngine> engine_;
  std::vector<std::string> missingBlocks_;
  std::array<std::unique_ptr<TZLNKDevice>, ZLNKDeviceCount> devices_;
  std::array<std::unique_ptr<TRS232Manager>, ZLNKAddressBlockCount> ports_;
  std::unique_ptr<TSlot[]> slotStorage_;
  TSlot* slots_ = nullptr;
  TKELMultiReadSingleWriteAccessSection lock_;
  TZLNKManagerSettings settings_;
  TZLNKAddressMap addressMap_{};
  std::recursive_mutex stateLock_;
  std::recursive_mutex irLock_;
  bool irRunning_ = false;
  std::atomic<uint8_t> state_{ssStopped};
  bool autoStandbyActive_ = false;
  uint32_t autoStandbyDeadline_ = 0;
  bool forceStandbyResend_ = true;
  uint32_t nextPollTick_ = 0;
  std::atomic<int64_t> nextBufferTime_{0};
  std::atomic<int64_t> outputPosition_{0};
  int64_t lastTickPosition_ = 0;
  std::atomic<int64_t> bufferTimeStep_{0};
  std::atomic<bool> outputFailed_{false};
  std::atomic<bool> stopPending_{false};
  std::atomic<IZLnkLastBitEncoder*> lastBit_{nullptr};
  std::unique_ptr<IZLnkLastBitEncoder> ownedLastBit_;
  std::array<const void*, ZLNKDeviceCount> loggedUnsendable_{};
  std::unique_ptr<TOutputSheduler> scheduler_;  // last: its threads call into the rest
};
