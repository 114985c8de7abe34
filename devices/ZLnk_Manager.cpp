/*
 * Drives the Z-LNK devices over serial ports, one port per block of addresses. While the output
 * runs, the scheduler has PrepareOutputBuffer work out the devices' values for a buffer time and
 * encode them into slots, which SendOutputBuffer writes later; otherwise UpdateDeviceStates writes
 * the values directly. Both ways, and SendCommand, end in SendBytes, which records the frames as
 * the devices' last sent values. State changes run under stateLock_, which nested calls take
 * again, while lock_ keeps buffer work and direct updates apart. Loading a project also searches
 * for usable ports.
 */
#include "devices/ZLnk_Manager.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <thread>

#include "devices/UserInterfaceThread.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "devices/ZLNK_Command.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"

namespace {

// The ceiling for SetPositionMS; it leaves room to go on adding buffer time steps before a 64-bit
// value overflows.
constexpr int64_t kMaxOutputPosition = INT64_MAX / 1000;

// The engine of the program.
class TProgramZLnkEngine : public IZLnkEngine {
 public:
  int64_t PositionMS() override {
    TGlobalMediaManager* e = GlobalMediaManager.load();
    return e ? e->GetPositionMS() : 0;
  }
  void Sleep(uint32_t ms) override { sleep_.Sleep(ms); }
  void Interrupt() override { sleep_.Interrupt(); }
  int64_t GetPosition() override {
    TGlobalMediaManager* e = GlobalMediaManager.load();
    return e ? e->GetPosition() : 0;
  }
  TCommandListmanager* ActiveStore() override {
    TGlobalMediaManager* e = GlobalMediaManager.load();
    return e ? e->ActiveStore() : nullptr;
  }
  bool ShowPlaying() override {
    TGlobalMediaManager* e = GlobalMediaManager.load();
    return e && e->TransportState() == 3;
  }
  bool BeginAccess() override { return TGlobalMediaManager::BeginAccess(false); }
  void EndAccess() override { TGlobalMediaManager::EndAccess(false); }
  bool OutputUpdatesEnabled() override {
    TGlobalMediaManager* e = GlobalMediaManager.load();
    // Without a global manager updates count as enabled, unlike the other questions, which are
    // answered with false.
    return !e || e->OutputUpdatesEnabled();
  }
  bool NewProjectSetup() override {
    TGlobalMediaManager* e = GlobalMediaManager.load();
    return e && e->NewProjectSetup.load();
  }
  bool IsConfiguredClient() override {
    TGlobalMediaManager* e = GlobalMediaManager.load();
    return e && e->IsConfiguredClient();
  }
  bool ProjectLoading() override {
    TGlobalMediaManager* e = GlobalMediaManager.load();
    return e && e->ProjectLoading.load();
  }
  uint32_t TickMS() override { return GetMasterTickMS(); }
  // Not ended by Interrupt, unlike Sleep: the caller blocks for the whole time.
  void Pause(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  void RequestStop() override {
    if (TGlobalMediaManager* e = GlobalMediaManager.load()) e->OnZLnkStopRequest();
  }

 private:
  TInterruptibleSleep sleep_;
};

}  // namespace

std::unique_ptr<IZLnkEngine> CreateProgramZLnkEngine() { return std::make_unique<TProgramZLnkEngine>(); }

// ---------------------------------------------------------------------------------------
// Settings record and its named values

TZLNKManagerSettings::TZLNKManagerSettings() {
  for (int32_t i = 0; i < ZLNKDeviceCount; ++i) Addresses[size_t(i)] = DefaultZLNKBusAddress(i);
}

namespace {

// Every member of a device's record by name, so that both directions walk one list.
template <class TVisit>
void VisitDeviceFields(TZLNKDeviceSettings& s, TVisit&& visit) {
  visit("Brightness", s.Brightness);
  visit("SlidePosition", s.SlidePosition);
  visit("Shutter", s.Shutter);
  for (int32_t r = 0; r < 4; ++r) visit(("Relay" + std::to_string(r)).c_str(), s.Relays[size_t(r)]);
  visit("DeviceClass", s.DeviceClass);
  visit("AfterglowTimeMS", s.AfterglowTimeMS);
  visit("TRansportTimeMS", s.TRansportTimeMS);
  visit("TRansportTimeRandomMS", s.TRansportTimeRandomMS);
  visit("Output", s.Output);
  visit("TraySize", s.TraySize);
  visit("RandomAccess", s.RandomAccess);
  visit("RoundTray", s.RoundTray);
  visit("AutoFocus", s.AutoFocus);
  visit("HighLight", s.HighLight);
  visit("AutoShutter", s.AutoShutter);
  visit("BlockKeys", s.BlockKeys);
  visit("BlockFocus", s.BlockFocus);
  visit("Standby", s.Standby);
  visit("SerialValue", s.SerialValue);
  visit("IRValue", s.IRValue);
  visit("UpdateParameterList", s.UpdateParameterList);
}

template <class T>
std::string ValueText(const T& v) {
  if constexpr (std::is_same_v<T, bool>)
    return v ? "1" : "0";
  else
    return std::to_string(int64_t(v));
}

}  // namespace

TManagerSettingsRecord ZLNKManagerSettingsToRecord(const TZLNKManagerSettings& settings) {
  TManagerSettingsRecord r;
  // A copy, because VisitDeviceFields takes a reference it could write through.
  TZLNKManagerSettings s = settings;
  for (int32_t i = 0; i < ZLNKDeviceCount; ++i) {
    const std::string prefix = RecordKey("Device", i) + ".";
    r[prefix + "Name"] = s.CustomSettings[size_t(i)].Name;
    r[prefix + "Enabled"] = ValueText(s.CustomSettings[size_t(i)].Enabled);
    VisitDeviceFields(s.DeviceSettings[size_t(i)], [&](const char* name, auto& v) { r[prefix + name] = ValueText(v); });
    // Empty descriptions are left out to keep the record small; reading starts from empty strings,
    // so they come back the same.
    for (int32_t n = 0; n < TZLNKDevice::IRCommandCount; ++n)
      if (!s.DeviceSettings[size_t(i)].IRCommandDescriptions[size_t(n)].empty())
        r[prefix + RecordKey("IRCommandDescription_", n)] = s.DeviceSettings[size_t(i)].IRCommandDescriptions[size_t(n)];
    r[RecordKey("Address", i)] = ValueText(s.Addresses[size_t(i)]);
  }
  for (int32_t b = 0; b < ZLNKAddressBlockCount; ++b) r[RecordKey("COMNumber", b)] = ValueText(s.COMNumbers[size_t(b)]);
  r["NumBuffers"] = ValueText(s.NumBuffers);
  r["AutoStandbyDelay"] = ValueText(s.AutoStandbyDelay);
  r["GlobalStandby"] = ValueText(s.GlobalStandby);
  r["AutoStandbyEnabled"] = ValueText(s.AutoStandbyEnabled);
  r["PortsOpen"] = ValueText(s.PortsOpen);
  return r;
}

TZLNKManagerSettings ZLNKManagerSettingsFromRecord(const TManagerSettingsRecord& r) {
  // Starts from the defaults, so a name or description the record lacks keeps its default.
  TZLNKManagerSettings s;
  for (int32_t i = 0; i < ZLNKDeviceCount; ++i) {
    const std::string prefix = RecordKey("Device", i) + ".";
    if (auto it = r.find(prefix + "Name"); it != r.end()) s.CustomSettings[size_t(i)].Name = it->second;
    ReadRecordValue(r, prefix + "Enabled", s.CustomSettings[size_t(i)].Enabled);
    VisitDeviceFields(s.DeviceSettings[size_t(i)], [&](const char* name, auto& v) { ReadRecordValue(r, prefix + name, v); });
    for (int32_t n = 0; n < TZLNKDevice::IRCommandCount; ++n)
      if (auto it = r.find(prefix + RecordKey("IRCommandDescription_", n)); it != r.end())
        s.DeviceSettings[size_t(i)].IRCommandDescriptions[size_t(n)] = it->second;
    ReadRecordValue(r, RecordKey("Address", i), s.Addresses[size_t(i)]);
  }
  for (int32_t b = 0; b < ZLNKAddressBlockCount; ++b) ReadRecordValue(r, RecordKey("COMNumber", b), s.COMNumbers[size_t(b)]);
  ReadRecordValue(r, "NumBuffers", s.NumBuffers);
  ReadRecordValue(r, "AutoStandbyDelay", s.AutoStandbyDelay);
  ReadRecordValue(r, "GlobalStandby", s.GlobalStandby);
  ReadRecordValue(r, "AutoStandbyEnabled", s.AutoStandbyEnabled);
  ReadRecordValue(r, "PortsOpen", s.PortsOpen);
  return s;
}

// ---------------------------------------------------------------------------------------
// Life

TZLnkManager::TZLnkManager(std::unique_ptr<IZLnkEngine> engine)
    : engine_(engine ? std::move(engine) : CreateProgramZLnkEngine()),
      slotStorage_(std::make_unique<TSlot[]>(size_t(TOutputSheduler::MaxNumBuffers) * ZLNKAddressBlockCount)) {
  // Storage is made once for the largest buffer count, so SetNumBuffers can change the count
  // without moving slots.
  slots_ = slotStorage_.get();
  for (int32_t i = 0; i < ZLNKDeviceCount; ++i) devices_[size_t(i)] = std::make_unique<TZLNKDevice>(this, i);
  for (auto& port : ports_) {
    port = std::make_unique<TRS232Manager>(false);
    port->SetBaudRate(9600);
    port->SetStopBits(0);
    port->SetParity(0);
    // The handler may be called on the thread that was writing at the time; PortEvent tells the
    // cases apart.
    port->OnError = [this](TRS232Manager& sender) { PortEvent(sender); };
  }
  // PrepareOutputBuffer reads the store without asking for access itself, unlike
  // UpdateDeviceStates. These two callbacks give the scheduler the means to do so around it.
  scheduler_ = std::make_unique<TOutputSheduler>(
      *engine_, [this] { return engine_->BeginAccess(); }, [this] { engine_->EndAccess(); });
  scheduler_->OnPrepare = [this](int32_t count, int32_t index) { PrepareOutputBuffer(count, index); };
  scheduler_->OnSend = [this](int32_t count, int32_t index) { SendOutputBuffer(count, index); };
  settings_.NumBuffers = scheduler_->GetNumBuffers();
  RebuildAddressMap(0);
  // Goes through the setters rather than the fields, so that the stored delay is limited to its
  // range and the standby deadline is set. Without stored values the delay is 60 s and auto
  // standby is off.
  SetAutoStandbyDelay(ReadGlobalInteger("ZLNK_Manager", "AutoStandbyDelay", 60000));
  SetAutoStandbyEnabled(ReadGlobalBool("ZLNK_Manager", "AutoStandbyEnabled", false));
}

TZLnkManager::~TZLnkManager() {
  WriteGlobalInteger("ZLNK_Manager", "AutoStandbyDelay", settings_.AutoStandbyDelay);
  WriteGlobalBool("ZLNK_Manager", "AutoStandbyEnabled", settings_.AutoStandbyEnabled);
  // The link is cleared and the scheduler destroyed before the encoder, devices and ports, because
  // the scheduler's callbacks use all of these.
  lastBit_.store(nullptr);
  scheduler_.reset();
  ownedLastBit_.reset();  // the mixer outlives the manager and forgets the link here
  for (auto& d : devices_) d.reset();
  for (auto& p : ports_) p.reset();
}

void TZLnkManager::Log(const std::string& text) { WriteLogLine(text, true, "MOX Z-LNK manager"); }

TCommandListmanager* TZLnkManager::ActiveStore() { return engine_->ActiveStore(); }
bool TZLnkManager::ShowPlaying() { return engine_->ShowPlaying(); }

// ---------------------------------------------------------------------------------------
// Devices and addresses

TZLNKDevice& TZLnkManager::GetDevice(int32_t index) {
  if (index < 0 || index >= ZLNKDeviceCount) {
    // On a worker thread the box is only queued; the caller goes on with device 0.
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Illegal access to ZLNKDevice No" + std::to_string(index),
                                                 "GlobalMediaManager error", BoxTimeoutMs, MB_OK);
    index = 0;
  }
  return *devices_[size_t(index)];
}

// An out-of-range block is moved to the nearest valid one, so -1 gives the first port.
TRS232Manager& TZLnkManager::GetPort(int32_t block) {
  return *ports_[size_t(std::clamp(block, 0, ZLNKAddressBlockCount - 1))];
}

int32_t TZLnkManager::GetDeviceAddress(int32_t device) {
  return device >= 0 && device < ZLNKDeviceCount ? settings_.Addresses[size_t(device)] : 0;
}

// An invalid device or address is ignored and the old address stays. Two devices may be given the
// same address, but the map holds one device per address; the device just changed is passed as the
// one to keep.
void TZLnkManager::SetDeviceAddress(int32_t device, int32_t address) {
  if (device < 0 || device >= ZLNKDeviceCount || address < 0 || address >= ZLNKBusAddressCount) return;
  settings_.Addresses[size_t(device)] = address;
  devices_[size_t(device)]->SettingsChanged = true;
  RebuildAddressMap(device);
}

void TZLnkManager::GetDevicePortAndAddress(int32_t device, int32_t& port, int32_t& addressOnPort) {
  SplitZLNKBusAddress(GetDeviceAddress(device), port, addressOnPort);
}

// Takes an index already known to be valid, unlike GetDeviceAddress. With 16 addresses per block,
// address 37 lies on port 2.
int32_t TZLnkManager::DevicePort(int32_t device) const { return settings_.Addresses[size_t(device)] / ZLNKAddressesPerBlock; }

int32_t TZLnkManager::GetDeviceAtAddress(int32_t address) const {
  return address >= 0 && address < ZLNKBusAddressCount ? addressMap_[size_t(address)] : -1;
}

void TZLnkManager::RebuildAddressMap(int32_t keep) { RebuildZLNKAddressMap(settings_.Addresses, keep, addressMap_); }

// Finds the other half of a master and slave pair. It relies on ScannedTypes, where among types 8
// to 15 the even ones are masters. On false, partner is not changed.
bool TZLnkManager::GetPartnerDevice(int32_t device, int32_t& partner) {
  const int32_t address = GetDeviceAddress(device);
  const int32_t type = ScannedTypes[size_t(address)];
  if (type < 8 || type > 15) return false;
  const bool master = type % 2 == 0;
  const int32_t onPort = address % ZLNKAddressesPerBlock;
  // A partner must lie on the same port, so a master at 15 and a slave at 0 have none. A master at
  // address 20 has its slave at 21.
  if (master ? onPort > 14 : onPort > 15 || onPort == 0) return false;
  const int32_t other = GetDeviceAtAddress(master ? address + 1 : address - 1);
  if (other < 0) return false;
  partner = other;
  return true;
}

// Reads back the frames about to be written, so the last sent values come from the bytes
// themselves and not from the settings. Byte 0 holds the address on the port in bits 3 to 6 and
// the group in bits 1 and 2.
void TZLnkManager::MirrorSentFrames(int32_t port, const uint8_t* bytes, int32_t count) {
  ForEachZLNKFrame(bytes, count, [&](const uint8_t* f) {
    const int32_t index = GetDeviceAtAddress(port * ZLNKAddressesPerBlock + ((f[0] >> 3) & 15));
    if (index < 0) return;
    TZLNKDevice& d = *devices_[size_t(index)];
    switch ((f[0] >> 1) & 3) {
      case zgValue: {
        const int32_t v = ZLNKFrameValue(f);
        // The same range of byte 1 serves slide position, serial value and infrared command; the
        // device class decides which one is meant.
        if (f[1] < 16) {
          if (d.Settings().DeviceClass == zdcSerial)
            d.SetLastSentSerialValue(v);
          else if (d.Settings().DeviceClass == zdcInfrared)
            d.SetLastSentIRCommand(v);
          else
            d.SetLastSentSlidePosition(v);
        } else if (f[1] / 16 == 1) {
          // Brightness travels per mille and is kept in percent, rounded down: 755 becomes 75.
          d.SetLastSentBrightness(v / 10);
        }
        break;
      }
      case zgSwitch:
        if (f[1] / 4 == 7) d.SetLastSentStandby((f[1] & 2) != 0);
        break;
      case zgCommand:
        // Bits 1 to 4 are relays 0 to 3, so 0x8A means relays 0 and 2 on. This test comes before
        // the shutter tests, which look at the same byte.
        if ((f[1] & 0x80) && (f[2] & 0x0E) == 0) {
          d.SetLastSentRelays({(f[1] & 2) != 0, (f[1] & 4) != 0, (f[1] & 8) != 0, (f[1] & 16) != 0});
        } else if (f[1] / 4 == zdShutterOpen) {
          d.SetLastSentShutter(false);
        } else if (f[1] / 4 == zdShutterClosed) {
          d.SetLastSentShutter(true);
        }
        break;
      default: break;
    }
  });
}

// ---------------------------------------------------------------------------------------
// State

void TZLnkManager::SetSchedulerState(uint8_t state) {
  std::lock_guard lock(stateLock_);
  const uint8_t from = state_.load();
  if (state == from) return;
  if (state == ssStopped) {
    StopOutput();
  } else if (state == ssPrepared) {
    if (from == ssRunning) StopOutput();
    PrepareOutput();
  } else if (state == ssRunning) {
    if (from == ssStopped) PrepareOutput();
    RunOutput();
  }
}

bool TZLnkManager::StopOutput() {
  std::lock_guard lock(stateLock_);
  // Set before the scheduler stops, so that a callback still under way neither writes slots nor
  // reports a buffer as prepared. Afterwards the scheduler's own state counts, and the result is
  // false if it did not stop.
  state_ = ssStopped;
  scheduler_->Stop();
  state_ = scheduler_->GetState();
  const int64_t position = engine_->GetPosition();
  // Buffers prepared next start at the current show position. A caller that wants another start
  // must set both values after this call, as SetPositionMS does.
  outputPosition_ = position;
  nextBufferTime_ = position;
  return state_ == ssStopped;
}

bool TZLnkManager::PrepareOutput() {
  std::lock_guard lock(stateLock_);
  if (state_ != ssStopped) StopOutput();
  if (state_ != ssStopped) return false;
  for (auto& d : devices_) d->ClearDisplayTexts();
  // With the encoder active, the devices are marked as changed so that the coming buffers carry
  // their values and not just later changes.
  if (LastBitActive()) ResendAllDeviceStates();
  // Ends the block a port error set; until then SendOutputBuffer writes nothing.
  outputFailed_ = false;
  // Set before the scheduler prepares, because PrepareOutputBuffer reports a buffer as prepared
  // only when the state is not stopped.
  state_ = ssPrepared;
  if (settings_.GlobalStandby) return true;  // nothing is output in global standby
  OpenPorts();
  scheduler_->Prepare();
  state_ = scheduler_->GetState();
  return state_ == ssPrepared;
}

bool TZLnkManager::RunOutput() {
  std::lock_guard lock(stateLock_);
  if (state_ == ssStopped) PrepareOutput();
  if (state_ != ssPrepared) return false;
  // In global standby the state moves to running although the scheduler is not started, so callers
  // see the same states as otherwise.
  if (settings_.GlobalStandby) {
    state_ = ssRunning;
    return true;
  }
  // Running before the scheduler runs: its first tick may come before Run returns.
  state_ = ssRunning;
  if (!scheduler_->Run()) state_ = scheduler_->GetState();
  return state_ == ssRunning;
}

void TZLnkManager::SetPositionMS(int64_t position) {
  std::lock_guard lock(stateLock_);
  position = std::clamp<int64_t>(position, 0, kMaxOutputPosition);
  const int64_t step = TGlobalMediaManager::MSToRefTime(scheduler_->GetPeriod());
  // Rounds down to a whole buffer period, in the unit of MSToRefTime: with a step of 400, position
  // 1050 becomes 800. Without this, small moves inside one period would restart the output.
  position -= position % step;
  if (position == outputPosition_) return;
  const uint8_t remembered = state_.load();
  StopOutput();
  // Must follow StopOutput, which sets both to the engine's position, and must come before the
  // state is restored, because preparing starts at nextBufferTime_.
  nextBufferTime_ = position;
  outputPosition_ = position;
  SetSchedulerState(remembered);
}

void TZLnkManager::ResetDeviceStates(uint32_t /*nowMs*/) {
  // A serial error met on the scheduler thread stops the output here, on this thread.
  if (stopPending_.exchange(false)) {
    SetSchedulerState(ssStopped);
    engine_->RequestStop();
    lastTickPosition_ = outputPosition_;  // no direct update into the port that just failed
  }
  for (auto& d : devices_) d->RecomputeIfFlagged();
  if (state_ == ssRunning) return;
  // While the show is not running, a moved position is put out by a direct update. Prepared
  // buffers belong to the old position, so they are given up first.
  if (outputPosition_ != lastTickPosition_) {
    lastTickPosition_ = outputPosition_;
    if (state_ == ssPrepared) StopOutput();
    UpdateDeviceStates(false);
  }
}

void TZLnkManager::PortEvent(TRS232Manager& /*port*/) {
  if (IsUserInterfaceThread()) {
    if (state_ != ssStopped) {
      SetSchedulerState(ssStopped);
      engine_->RequestStop();
    }
    return;
  }
  // Stopping here would wait for the scheduler thread, which may be this one. Nothing more
  // goes out until the output is prepared again; the stop follows at the next idle tick.
  if (!outputFailed_.exchange(true)) stopPending_ = true;
}

void TZLnkManager::AdoptLastBitEncoder(std::unique_ptr<IZLnkLastBitEncoder> encoder) {
  // The pointer is switched first, so that lastBit_ no longer hands out a previous encoder when
  // the next line destroys it.
  lastBit_.store(encoder.get());
  ownedLastBit_ = std::move(encoder);
}

bool TZLnkManager::LastBitActive() {
  // Loaded once, so the null test and the call concern the same encoder even if another thread
  // clears the link in between.
  IZLnkLastBitEncoder* encoder = lastBit_.load();
  return encoder && encoder->LastBitEncodingActive();
}

// ---------------------------------------------------------------------------------------
// Buffers

bool TZLnkManager::Encode(TZLNKDevice& device, int32_t code, int32_t value, uint8_t* buffer, int32_t& count,
                          int32_t capacity) {
  // A whole frame must fit before anything is encoded, because the frame is written directly into
  // the buffer. When it does not fit, count stays as it is.
  if (count + ZLNKFrameBytes > capacity) return false;
  int32_t port = 0, onPort = 0;
  SplitZLNKBusAddress(settings_.Addresses[size_t(device.DeviceNumber())], port, onPort);
  const int32_t n = EncodeZLNKCommand(code, onPort, buffer + count, value);
  // Only serial and infrared values are logged. The command serves as the key, so one that is met
  // again in the following buffers gives one line per device. A live value has no command and is
  // logged each time.
  if (n == 0 && (code == zcSerialByte || code == zcIRCommand)) {
    const void* command = code == zcSerialByte ? static_cast<const void*>(device.LastSerialCommand)
                                               : static_cast<const void*>(device.LastIRCommand);
    const void* key = command ? command : static_cast<const void*>(&device);
    if (loggedUnsendable_[size_t(device.DeviceNumber())] != key || !command) {
      loggedUnsendable_[size_t(device.DeviceNumber())] = key;
      Log("Device " + std::to_string(device.DeviceNumber()) + ": value " + std::to_string(value) + " of code " +
          std::to_string(code) + " does not fit a frame and is not sent");
    }
  }
  count += n;
  return n > 0;
}

// Works out one buffer: evaluates the devices at the buffer's time, appends their frames to the
// slot of their port and moves the time on by one step. Without a store the slots come out empty,
// but the time still moves.
void TZLnkManager::PrepareOutputBuffer(int32_t /*count*/, int32_t bufferIndex) {
  const int32_t index = std::clamp(bufferIndex, 0, TOutputSheduler::MaxNumBuffers - 1);
  if (!lock_.BeginWrite(PrepareLockTimeoutMs)) {
    // The buffer goes out empty; the ones after it keep their times.
    for (int32_t p = 0; p < ZLNKAddressBlockCount; ++p) Slot(index, p).Count = 0;
    nextBufferTime_ += bufferTimeStep_.load();
    return;
  }
  // Several devices share a port and append to the same slot, so the byte count is kept per port.
  std::array<int32_t, ZLNKAddressBlockCount> counts{};
  const int64_t t = nextBufferTime_.load();
  if (engine_->ActiveStore()) {
    for (int32_t i = 0; i < ZLNKDeviceCount; ++i) {
      const int32_t p = DevicePort(i);
      // Devices on a block without a COM number are not evaluated, so their flags stay set.
      if (settings_.COMNumbers[size_t(p)] == 0) continue;
      TZLNKDevice& d = *devices_[size_t(i)];
      uint8_t* out = Slot(index, p).Data;
      int32_t& n = counts[size_t(p)];
      auto send = [&](int32_t code, int32_t value) { Encode(d, code, value, out, n, BufferSlotBytes); };
      // Reads the flag and clears it, so a change is sent once. Flags not asked for stay set for a
      // later buffer.
      auto shown = [&](int32_t code) {
        if (!d.ShowChanged[size_t(code)]) return false;
        d.ShowChanged[size_t(code)] = false;
        return true;
      };
      auto refresh = [&] {
        int32_t code = 0;
        if (d.NextRefreshCode(code)) send(code, d.GetCodeValue(code));
      };
      switch (d.Settings().DeviceClass) {
        case zdcProjector:
          // One frame per device and buffer: the first value that changed.
          d.SlidePositionAt(t);
          if (shown(zcSlidePosition)) {
            send(zcSlidePosition, d.Settings().SlidePosition);
            break;
          }
          d.ShutterAt(t);
          if (shown(zcShutter)) {
            send(zcShutter, d.Settings().Shutter);
            break;
          }
          d.StandbyAt(t);
          if (shown(zcStandby)) {
            send(zcStandby, d.Settings().Standby);
            break;
          }
          d.BrightnessAt(t);
          if (shown(zcBrightness)) {
            send(zcBrightness, d.Settings().Brightness);
            break;
          }
          // With nothing changed, the free frame repeats a value, so a device that missed one gets
          // it again.
          refresh();
          break;
        case zdcAnalog:
          d.BrightnessAt(t);
          if (shown(zcBrightness))
            send(zcBrightness, d.Settings().Brightness);
          else
            refresh();
          break;
        case zdcRelay:
          d.RelaysAt(t);
          if (shown(zcRelays))
            send(zcRelays, d.GetCodeValue(zcRelays));
          else
            refresh();
          break;
        case zdcSerial:
          // Serial and infrared devices get no refresh: without a change no frame goes out, as a
          // repeated one would output the byte or command a second time.
          d.SerialAt(t);
          if (shown(zcSerialControl))
            send(zcSerialControl, d.Settings().SerialValue);
          else if (shown(zcSerialByte))
            send(zcSerialByte, d.Settings().SerialValue);
          break;
        case zdcInfrared:
          d.IRAt(t);
          if (shown(zcIRCommand)) send(zcIRCommand, d.Settings().IRValue);
          break;
        default: break;  // a class this program does not know is not driven
      }
    }
  }
  IZLnkLastBitEncoder* encoder = lastBit_.load();
  const bool lastBit = encoder && encoder->LastBitEncodingActive();
  for (int32_t p = 0; p < ZLNKAddressBlockCount; ++p) {
    // With the encoder active, the bytes go to it together with their time, and the slot is left
    // empty so that the serial port does not send them too.
    if (lastBit) encoder->QueueLastBitData(p, 0, t, Slot(index, p).Data, counts[size_t(p)]);
    Slot(index, p).Count = lastBit ? 0 : counts[size_t(p)];
  }
  nextBufferTime_ = t + bufferTimeStep_.load();
  // Once the output is stopped, a late buffer is no longer reported to the scheduler.
  if (state_ != ssStopped) scheduler_->BufferPrepared();
  lock_.EndWrite();
}

// Writes the slots prepared under the same index. If the lock is not free in time the buffer is
// passed over, which keeps the following ones on time.
void TZLnkManager::SendOutputBuffer(int32_t /*count*/, int32_t bufferIndex) {
  const int32_t index = std::clamp(bufferIndex, 0, TOutputSheduler::MaxNumBuffers - 1);
  if (!lock_.BeginWrite(SendLockTimeoutMs)) return;
  if (state_ == ssRunning && !outputFailed_) {
    for (int32_t p = 0; p < ZLNKAddressBlockCount && !outputFailed_; ++p) {
      TSlot& slot = Slot(index, p);
      SendBytes(p, slot.Data, false, slot.Count);
      // Emptied after sending, so the same slot cannot go out twice.
      slot.Count = 0;
    }
  }
  lock_.EndWrite();
}

int32_t TZLnkManager::SendBytes(int32_t port, const uint8_t* bytes, bool wait, int32_t count) {
  // Done before the port is looked at, so the displayed values also follow when the port is
  // closed.
  MirrorSentFrames(port, bytes, count);
  TRS232Manager& p = GetPort(port);
  if (!p.IsOpen()) return 0;
  p.DiscardInput();
  return count > 0 ? p.Write(bytes, count, wait) : 0;
}

// ---------------------------------------------------------------------------------------
// Live commands

void TZLnkManager::SendCommand(int32_t device, int32_t code, int32_t value) {
  if (settings_.AutoStandbyEnabled && autoStandbyActive_) {
    // The deadline has to move before the update, which compares it with the clock: no longer
    // reached, it ends auto standby and wakes the devices before the command follows.
    autoStandbyDeadline_ = engine_->TickMS() + uint32_t(settings_.AutoStandbyDelay);
    UpdateDeviceStates(true);
  }
  if (device < 0 || device >= ZLNKDeviceCount) return;
  TZLNKDevice& d = *devices_[size_t(device)];
  // The next direct update then sends the device's listed values in full, because the live value
  // may differ from what the device holds.
  d.ResendAll = true;
  TRS232Manager& port = GetPort(DevicePort(device));
  int32_t n = 0;
  d.LastSerialCommand = nullptr;  // a live value is a command of its own
  d.LastIRCommand = nullptr;
  if (!Encode(d, code, value, port.TxBuffer.data(), n, TRS232Manager::TxBufferSize)) return;
  SendBytes(DevicePort(device), port.TxBuffer.data(), false, n);
}

bool TZLnkManager::SendCommandFrame(int32_t device, int32_t command) {
  if (device < 0 || device >= ZLNKDeviceCount) return false;
  // Written straight to the port, it would land between the scheduler's frames.
  if (RefuseWhileRunning("Command " + std::to_string(command) + " to Z-LNK device " + std::to_string(device)))
    return false;
  int32_t port = 0, onPort = 0;
  GetDevicePortAndAddress(device, port, onPort);
  TRS232Manager& p = GetPort(port);
  p.Purge();
  uint8_t frame[3];
  EncodeZLNKCommandFrame(command, onPort, frame);
  p.Write(frame, 3, true);
  return true;
}

void TZLnkManager::ResetProjector(int32_t device) {
  // Blocks the caller while the projector resets, but not when the frame was refused.
  if (SendCommandFrame(device, zdResetProjector)) engine_->Pause(2500);
}

void TZLnkManager::ClearErrorFlags(int32_t device) {
  if (SendCommandFrame(device, zdClearErrorFlags)) engine_->Pause(100);
}

void TZLnkManager::ResendAllDeviceStates() {
  for (auto& d : devices_) d->MarkAllChanged();
}

// The test discards received input as it goes, up to the first port that reports some, so it must
// not run while an answer is awaited.
bool TZLnkManager::AnyPortBusy() {
  for (auto& p : ports_)
    if (p->DiscardInput()) return true;
  return false;
}

std::string TZLnkManager::FormatSchedulerStatistics() {
  char text[160];
  std::snprintf(text, sizeof text, "Errors: %d, Buffers: %d/%d/%d, Delay: %d/%d ms max", scheduler_->Errors(),
                scheduler_->Ahead(), scheduler_->MinAhead(), scheduler_->GetNumBuffers(), scheduler_->LastDelay(),
                scheduler_->MaxDelay());
  return text;
}

// ---------------------------------------------------------------------------------------
// Direct update

void TZLnkManager::DevicePass(int32_t pass, int64_t time, bool force, bool& staged) {
  if (!engine_->ActiveStore()) return;
  for (int32_t i = 0; i < ZLNKDeviceCount; ++i) {
    const int32_t p = DevicePort(i);
    if (settings_.COMNumbers[size_t(p)] == 0) continue;
    TZLNKDevice& d = *devices_[size_t(i)];
    TRS232Manager& port = *ports_[size_t(p)];
    auto stage = [&](int32_t code, int32_t value) {
      if (code == zcSlidePosition && value == 255) return;  // a new tray is only sent while playing
      if (Encode(d, code, value, port.TxBuffer.data(), port.TxCount, TRS232Manager::TxBufferSize)) staged = true;
    };
    d.StandbyAt(time);
    // Any one of four reasons puts a device in standby; a disabled device counts as off too, so it
    // still gets its standby frame but no values.
    const bool off = settings_.GlobalStandby || autoStandbyActive_ || d.Settings().Standby || !d.Enabled();
    if (pass < 2) {
      if (!(force || d.ResendAll || forceStandbyResend_ || d.UpdateChanged[zcStandby])) continue;
      if (pass == 0 && off) stage(zcStandby, 1);
      if (pass == 1 && !off) stage(zcStandby, 0);
      continue;
    }
    if (!d.Enabled()) continue;
    if (off) {
      // Through the setter, so a device that was bright is flagged and sends 0 before pass 0 puts
      // it in standby.
      d.SetBrightness(0);
    } else {
      d.BrightnessAt(time);
      d.SlidePositionAt(time);
      d.ShutterAt(time);
      d.RelaysAt(time);
    }
    if (force || d.ResendAll) {
      for (int32_t code = 0; code < ZLNKCodeCount; ++code) {
        // Standby has its own passes, and codes from zcSerialByte on are commands that must not be
        // repeated as if they were values.
        if (!d.InUpdateList(code) || code == zcStandby || code >= zcSerialByte) continue;
        d.UpdateChanged[size_t(code)] = false;
        stage(code, d.GetCodeValue(code));
      }
      continue;
    }
    for (int32_t code : {zcBrightness, zcSlidePosition, zcShutter, zcRelays}) {
      // The flag of a code outside the update list stays set, so the change is not lost if the
      // code is added to the list later.
      if (!d.UpdateChanged[size_t(code)] || !d.InUpdateList(code)) continue;
      d.UpdateChanged[size_t(code)] = false;
      stage(code, d.GetCodeValue(code));
    }
    int32_t code = 0;
    if (d.NextRefreshCode(code) && code != zcStandby) {
      d.UpdateChanged[size_t(code)] = false;
      stage(code, d.GetCodeValue(code));
    }
  }
}

// Starts the writes on the ports first and waits afterwards, so the ports can transmit at the same
// time. Counts go back to 0 so that the next pass fills the buffers from the start. The result
// tells whether anything was waiting.
bool TZLnkManager::Flush() {
  bool any = false;
  std::array<bool, ZLNKAddressBlockCount> had{};
  for (int32_t p = 0; p < ZLNKAddressBlockCount; ++p) {
    TRS232Manager& port = *ports_[size_t(p)];
    had[size_t(p)] = port.TxCount > 0;
    SendBytes(p, port.TxBuffer.data(), false, port.TxCount);
  }
  for (int32_t p = 0; p < ZLNKAddressBlockCount; ++p) {
    TRS232Manager& port = *ports_[size_t(p)];
    port.WaitForWriteFinished();
    if (had[size_t(p)]) {
      port.TxCount = 0;
      any = true;
    }
  }
  return any;
}

// Brings the devices to the values of the current position while the scheduler is not sending.
// lock_ is taken before the store access and released after it; without either of them the update
// is left out.
void TZLnkManager::UpdateDeviceStates(bool force) {
  if (!lock_.BeginWrite(SendLockTimeoutMs)) return;
  if (!engine_->BeginAccess()) {
    lock_.EndWrite();
    return;
  }
  if (state_ != ssRunning && engine_->OutputUpdatesEnabled()) {
    const uint32_t now = engine_->TickMS();
    const bool active = settings_.AutoStandbyEnabled && TickReached(now, autoStandbyDeadline_);
    // Entering or leaving auto standby concerns every device, so both force a full update.
    if (active != autoStandbyActive_) {
      autoStandbyActive_ = active;
      forceStandbyResend_ = true;
      force = true;
    }
    if (settings_.PortsOpen) {
      const int64_t t = outputPosition_.load();
      // The poll pattern goes ahead of the frames when a second has passed since the last update.
      // It sits in the buffer before pass 1, which appends behind it.
      const bool poll = TickReached(now, nextPollTick_);
      for (auto& port : ports_) {
        port->TxCount = 0;
        if (poll) {
          std::copy(std::begin(ZLNKPollPattern), std::end(ZLNKPollPattern), port->TxBuffer.begin());
          port->TxCount = 3;
        }
      }
      if (settings_.GlobalStandby && forceStandbyResend_ && StandbySlidePosition >= 0)
        for (auto& d : devices_) d->SetSlidePosition(StandbySlidePosition);
      bool staged = false;
      // Wake first, then values, then standby: woken devices get 100 ms before their values
      // arrive, and devices going to standby receive brightness 0 beforehand. Another order would
      // send values to sleeping devices.
      DevicePass(1, t, force, staged);
      if (Flush()) engine_->Pause(100);
      DevicePass(2, t, force, staged);
      Flush();
      staged = false;
      DevicePass(0, t, force, staged);
      if (staged) {
        engine_->Pause(100);
        Flush();
      }
      // Stays set during standby, so the first update after it sends the listed values in full.
      for (auto& d : devices_) d->ResendAll = settings_.GlobalStandby || autoStandbyActive_;
      const uint32_t after = engine_->TickMS();
      nextPollTick_ = after + 1000;
      // An update counts as activity and restarts the countdown.
      autoStandbyDeadline_ = after + uint32_t(settings_.AutoStandbyDelay);
      forceStandbyResend_ = false;
    }
    // Comes last, so that the standby frames have left before the ports close.
    if (settings_.GlobalStandby) ClosePorts();
  }
  engine_->EndAccess();
  lock_.EndWrite();
}

// ---------------------------------------------------------------------------------------
// Standby and ports

void TZLnkManager::SetAutoStandbyEnabled(bool on) {
  settings_.AutoStandbyEnabled = on;
  autoStandbyDeadline_ = engine_->TickMS() + uint32_t(settings_.AutoStandbyDelay);
}

void TZLnkManager::SetAutoStandbyDelay(int32_t ms) {
  // Keeps the delay between one second and one hour.
  settings_.AutoStandbyDelay = std::clamp(ms, 1000, 3600000);
  autoStandbyDeadline_ = engine_->TickMS() + uint32_t(settings_.AutoStandbyDelay);
}

// More than a query: it holds the countdown back while the show is not stopped and, when the time
// is up, starts the standby update itself. Auto standby therefore depends on this text being asked
// for regularly.
std::string TZLnkManager::GetAutoStandbyText() {
  if (!settings_.AutoStandbyEnabled) return "Auto";
  if (autoStandbyActive_) return "Standby";
  const uint32_t now = engine_->TickMS();
  // The countdown runs only while the show is stopped.
  if (state_ != ssStopped || settings_.GlobalStandby) autoStandbyDeadline_ = now + uint32_t(settings_.AutoStandbyDelay);
  // The signed difference stays right when the 32-bit tick count wraps: a deadline of 100 seen 100
  // ms before the wrap leaves 200 ms.
  const int32_t remaining = int32_t(autoStandbyDeadline_ - now);
  // The added 900 ms keep the display from reaching zero early: with 100 ms left, 1000 ms are
  // formatted.
  if (remaining > 0) return FormatMillisecondsMinSec(int64_t(remaining) + 900);
  UpdateDeviceStates(true);
  return "Standby";
}

void TZLnkManager::SetGlobalStandby(bool on) {
  settings_.GlobalStandby = on;
  forceStandbyResend_ = true;
  // The ports must be open even for switching standby on, because the standby frames go out
  // through them; UpdateDeviceStates closes them again afterwards.
  OpenPorts();
  UpdateDeviceStates(true);
  for (auto& d : devices_) d->Changed = true;
}

bool TZLnkManager::OpenPorts() {
  // The flag counts, not the ports themselves: once it is set, a port that is closed is not opened
  // here. Blocks without a COM number are closed.
  if (settings_.PortsOpen) return true;
  settings_.PortsOpen = true;
  for (int32_t b = 0; b < ZLNKAddressBlockCount; ++b) {
    TRS232Manager& port = *ports_[size_t(b)];
    if (settings_.COMNumbers[size_t(b)] < 1)
      port.SetOpen(false);
    else if (!port.IsOpen())
      port.SetOpen(true);
  }
  return true;
}

void TZLnkManager::ClosePorts() {
  if (!settings_.PortsOpen) return;
  for (auto& port : ports_) {
    // Waits for the bytes still being written, so a last standby frame is not cut off.
    port->WaitForWriteFinished();
    port->SetOpen(false);
  }
  settings_.PortsOpen = false;
}

void TZLnkManager::SetOutputActive(bool on) {
  if (on)
    OpenPorts();
  else
    ClosePorts();
}

// ---------------------------------------------------------------------------------------
// Settings and project

TZLNKManagerSettings TZLnkManager::GetSettingsRecord() {
  // The devices hold the current settings; the manager's record is brought up to date when it is
  // asked for.
  for (int32_t i = 0; i < ZLNKDeviceCount; ++i) {
    settings_.DeviceSettings[size_t(i)] = devices_[size_t(i)]->Settings();
    settings_.CustomSettings[size_t(i)] = devices_[size_t(i)]->CustomSettings();
  }
  return settings_;
}

void TZLnkManager::ApplySettingsRecord(const TZLNKManagerSettings& s) {
  // Stopped first, because buffers already prepared use the old addresses and ports.
  if (state_ != ssStopped) SetSchedulerState(ssStopped);
  bufferTimeStep_ = TGlobalMediaManager::MSToRefTime(scheduler_->GetPeriod());
  for (int32_t b = 0; b < ZLNKAddressBlockCount; ++b) SetBlockCOMNumber(b, s.COMNumbers[size_t(b)]);
  for (int32_t i = 0; i < ZLNKDeviceCount; ++i) {
    devices_[size_t(i)]->ApplySettings(s.DeviceSettings[size_t(i)]);
    // Read back from the device, so the record holds what the device took over.
    settings_.DeviceSettings[size_t(i)] = devices_[size_t(i)]->Settings();
    settings_.Addresses[size_t(i)] = s.Addresses[size_t(i)];
  }
  // Done once after the loop, when the addresses are complete.
  RebuildAddressMap(0);
  SetNumBuffers(s.NumBuffers);
  SetOutputActive(s.PortsOpen);
  SetGlobalStandby(s.GlobalStandby);
}

void TZLnkManager::SetNumBuffers(int32_t n) {
  if (state_ != ssStopped) SetSchedulerState(ssStopped);
  scheduler_->SetNumBuffers(n);
  settings_.NumBuffers = scheduler_->GetNumBuffers();
}

void TZLnkManager::SetBlockCOMNumber(int32_t block, int32_t number) {
  if (block < 0 || block >= ZLNKAddressBlockCount) return;
  // Blocks beyond the number in use are forced to 0, whatever was asked for.
  if (block >= GetAddressBlockCount()) number = 0;
  if (number == settings_.COMNumbers[size_t(block)]) return;
  ports_[size_t(block)]->SetCOMNumber(number);
  settings_.COMNumbers[size_t(block)] = ports_[size_t(block)]->COMNumber();
}

int32_t TZLnkManager::GetBlockCOMNumber(int32_t block) const {
  return block >= 0 && block < ZLNKAddressBlockCount ? settings_.COMNumbers[size_t(block)] : 0;
}

bool TZLnkManager::IsDevicePortOpen(int32_t device) {
  int32_t port = 0, onPort = 0;
  GetDevicePortAndAddress(device, port, onPort);
  return GetPort(port).IsOpen();
}

std::string TZLnkManager::GetAddressPortName(int32_t address) {
  return GetPort(std::clamp(address, 0, ZLNKBusAddressCount - 1) / ZLNKAddressesPerBlock).GetPortName();
}

void TZLnkManager::SaveToProject(TSectionItemDatei& file) {
  file.WriteInt64("ZLNK_Manager", "NumBuffers", settings_.NumBuffers);
  for (int32_t i = 0; i < ZLNKDeviceCount; ++i)
    file.WriteInt64("ZLNK_Manager", RecordKey("ZLNKAddressForDevNr", i), settings_.Addresses[size_t(i)]);
  for (int32_t b = 0; b < ZLNKAddressBlockCount; ++b)
    file.WriteInt64("ZLNK_Manager", RecordKey("COMNrForAddressBlock", b), settings_.COMNumbers[size_t(b)]);
  file.WriteInt64("ZLNKDevices_Globals", "SavedNumberOfDevices", ZLNKDeviceCount);
  for (auto& d : devices_) d->SaveToSection(file);
}

void TZLnkManager::ShowMissingPortsBox() {
  if (missingBlocks_.empty()) return;
  std::string blocks;
  for (const std::string& letter : missingBlocks_)
    blocks += (blocks.empty() ? "" : ", ") + letter + "0.." + letter + "15";
  // Cleared before the box opens, so another call while it is shown finds nothing to report.
  missingBlocks_.clear();
  TMOXDialogWithTimeOut::MessageBoxWithTimeOut("No COM-device assigned for Z-LNK-addresses " + blocks,
                                               "Z-LNK-manager warning", BoxTimeoutMs, MB_OK);
}

// The second half of LoadFromProject's port warning: once the commands are read, the box appears
// if at least one is a Z-LNK command. Otherwise the list is dropped with a log line.
void TZLnkManager::ProjectCommandsRead(TCommandListmanager& store) {
  if (missingBlocks_.empty()) return;
  if (store.HoldsCommand([](const TCustomCommand& c) { return dynamic_cast<const TZLNKCommand*>(&c) != nullptr; })) {
    ShowMissingPortsBox();
    return;
  }
  Log("The show holds no Z-LNK command: the missing ports are not asked about");
  missingBlocks_.clear();
}

// Stops the output, then loads buffer count and addresses, finds a port for each block and reads
// the devices. The addresses come first, and blocks left without a port are collected for the
// warning.
void TZLnkManager::LoadFromProject(TSectionItemDatei& file) {
  missingBlocks_.clear();
  auto read32 = [&](const std::string& section, const std::string& key, int32_t def) {
    return int32_t(std::clamp<int64_t>(file.ReadInt64(section, key, def), INT32_MIN, INT32_MAX));
  };
  SetNumBuffers(read32("ZLNK_Manager", "NumBuffers", 40));
  for (int32_t i = 0; i < ZLNKDeviceCount; ++i)
    SetDeviceAddress(i, read32("ZLNK_Manager", RecordKey("ZLNKAddressForDevNr", i), DefaultZLNKBusAddress(i)));

  // The search passes over the DMX interface's port and ports other port objects hold.
  const int32_t dmxPort = read32("DMXDevices_Globals", "COMNr", 0);
  // Carried from block to block, so the search does not start over. If the first block ends on
  // COM3, the next one without a stored number tries 3, finds it open elsewhere and goes on with
  // 4.
  int32_t c = 1;
  for (int32_t k = 0; k < ZLNKAddressBlockCount; ++k) {
    TRS232Manager& port = *ports_[size_t(k)];
    const std::string letter(1, char('A' + k));
    auto taken = [&](int32_t n) {
      if (n == dmxPort) {
        Log("COM" + std::to_string(n) + " skipped for Z-LNK-addresses " + letter + "0.." + letter +
            "15: it is the DMX interface's port");
        return true;
      }
      if (TRS232Manager::IsCOMNumberOpenElsewhere(n, &port)) {
        Log("COM" + std::to_string(n) + " skipped for Z-LNK-addresses " + letter + "0.." + letter +
            "15: it is open elsewhere");
        return true;
      }
      return false;
    };
    auto tryOpen = [&](int32_t n) {
      // The number is set before the port is tested, so after a failed search the block still
      // holds the last number tried; it is set to 0 further down.
      SetBlockCOMNumber(k, n);
      if (n > 0 && !taken(n)) port.SetOpen(true);
    };
    // Failed attempts are expected during the search, so the port's messages are off until it
    // ends.
    port.ShowErrors = false;
    tryOpen(read32("ZLNK_Manager", RecordKey("COMNrForAddressBlock", k), c));
    // A stored 0 means the block has no port, and no search is made. Otherwise the search goes on
    // from c and not from the stored number: if 7 fails while c is 1, 2 is tried next.
    if (GetBlockCOMNumber(k) > 0) {
      while (c < MaxCOMNumber && !port.IsOpen()) tryOpen(++c);
    }
    if (!port.IsOpen() && GetBlockCOMNumber(k) != 0) {
      Log("No COM-device assigned for Z-LNK-addresses " + letter + "0.." + letter + "15");
      if (!engine_->NewProjectSetup() && !engine_->IsConfiguredClient()) missingBlocks_.push_back(letter);
      SetBlockCOMNumber(k, 0);
    }
    port.ShowErrors = true;
  }
  // While a project opens, the box waits for its commands: a show without Z-LNK commands
  // has nothing to ask.
  if (!engine_->ProjectLoading()) ShowMissingPortsBox();
  // Limited to the devices that exist, so a file with a larger count does not index past the
  // array; a smaller count leaves the remaining devices as they are.
  const int32_t saved = std::clamp(read32("ZLNKDevices_Globals", "SavedNumberOfDevices", ZLNKDeviceCount), 0,
                                   ZLNKDeviceCount);
  for (int32_t i = 0; i < saved; ++i) devices_[size_t(i)]->LoadFromSection(file);
}
