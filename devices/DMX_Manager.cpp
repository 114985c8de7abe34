/*
 * Sends the values of the DMX devices as one frame over a serial port, again and again on a thread
 * of its own. The transport state starts and stops that thread's passes, and a pass evaluates the
 * enabled devices at one show position, fills the frame and writes it. outputLock_ guards the
 * port, the frame and the address map between the passes and the setters. After a stop the port
 * stays open until a timer closes it. The rest converts, saves and loads the settings and searches
 * for a usable COM port when a project opens.
 */
#include "devices/DMX_Manager.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "devices/Output_Scheduler.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "platform/RealTimePriority.h"
#include "devices/DMX_Command.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "platform/ThreadName.h"

namespace {

// The engine pointer is loaded once per call, so the test and the use see the same object. Without
// an engine the answers are neutral: position 0, no store, false.
class TProgramDMXEngine : public IDMXEngine {
 public:
  uint32_t TickMS() override { return GetMasterTickMS(); }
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
  bool BeginAccess() override { return TGlobalMediaManager::BeginAccess(false); }
  void EndAccess() override { TGlobalMediaManager::EndAccess(false); }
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

 private:
  TInterruptibleSleep sleep_;
};

// Fixed point with two significant digits and two decimals; a value with more integer
// digits than that is written in scientific form ("1.2E+002").
std::string FormatRate(float value) {
  // An infinite or undefined rate would break the digit count below, so it is written as zero.
  if (!std::isfinite(value)) return "0.00";
  const double v = value;
  // Zero has no logarithm and counts as one digit. 0.123 gives 0 digits, 12.3 gives 2 and 125
  // gives 3, which takes the scientific branch.
  const int digits = v == 0.0 ? 1 : int(std::floor(std::log10(std::fabs(v)))) + 1;
  char text[48];
  if (digits > 2) {
    const int exponent = digits - 1;
    const double mantissa = v / std::pow(10.0, exponent);
    std::snprintf(text, sizeof text, "%.1fE%c%03d", mantissa, exponent < 0 ? '-' : '+', std::abs(exponent));
    return text;
  }
  // The scale leaves two significant digits: 0.123 times 100 rounds to 12 and is written 0.12,
  // while 25.4 keeps scale 1 and becomes 25.00.
  const double scale = std::pow(10.0, 2 - digits);
  std::snprintf(text, sizeof text, "%.2f", std::nearbyint(v * scale) / scale);
  return text;
}

std::string Flag(bool b) { return b ? "1" : "0"; }

}  // namespace

std::unique_ptr<IDMXEngine> CreateProgramDMXEngine() { return std::make_unique<TProgramDMXEngine>(); }

// ---------------------------------------------------------------------------------------
// Settings record

TDMXManagerSettings::TDMXManagerSettings() {
  // Device n starts on channel n, so the default map has no duplicates.
  for (int32_t i = 0; i < DMXDeviceCount; ++i) DMXAddress[size_t(i)] = i;
}

// The keys must match those in DMXManagerSettingsFromRecord letter for letter, or a value is lost
// on the way back.
TManagerSettingsRecord DMXManagerSettingsToRecord(const TDMXManagerSettings& s) {
  TManagerSettingsRecord r;
  for (int32_t i = 0; i < DMXDeviceCount; ++i) {
    const std::string prefix = RecordKey("Device", i) + ".";
    r[prefix + "Name"] = s.DeviceCustomSettings[size_t(i)].Name;
    r[prefix + "Enabled"] = Flag(s.DeviceCustomSettings[size_t(i)].Enabled);
    r[prefix + "DeviceClass"] = std::to_string(s.DeviceFormats[size_t(i)].DeviceClass);
    r[prefix + "ValueByteSize"] = std::to_string(s.DeviceFormats[size_t(i)].ValueByteSize);
    r[prefix + "ValueSigned"] = Flag(s.DeviceFormats[size_t(i)].ValueSigned);
    r[RecordKey("DMXAddress", i)] = std::to_string(s.DMXAddress[size_t(i)]);
  }
  r["BlockAddress"] = std::to_string(s.BlockAddress);
  r["OutputActive"] = Flag(s.OutputActive);
  r["COMNr"] = std::to_string(s.COMNr);
  return r;
}

TDMXManagerSettings DMXManagerSettingsFromRecord(const TManagerSettingsRecord& r) {
  // Starts from the defaults, which a missing Name key leaves in place.
  TDMXManagerSettings s;
  for (int32_t i = 0; i < DMXDeviceCount; ++i) {
    const std::string prefix = RecordKey("Device", i) + ".";
    if (auto it = r.find(prefix + "Name"); it != r.end()) s.DeviceCustomSettings[size_t(i)].Name = it->second;
    ReadRecordValue(r, prefix + "Enabled", s.DeviceCustomSettings[size_t(i)].Enabled);
    ReadRecordValue(r, prefix + "DeviceClass", s.DeviceFormats[size_t(i)].DeviceClass);
    ReadRecordValue(r, prefix + "ValueByteSize", s.DeviceFormats[size_t(i)].ValueByteSize);
    ReadRecordValue(r, prefix + "ValueSigned", s.DeviceFormats[size_t(i)].ValueSigned);
    ReadRecordValue(r, RecordKey("DMXAddress", i), s.DMXAddress[size_t(i)]);
  }
  ReadRecordValue(r, "BlockAddress", s.BlockAddress);
  ReadRecordValue(r, "OutputActive", s.OutputActive);
  ReadRecordValue(r, "COMNr", s.COMNr);
  return s;
}

// ---------------------------------------------------------------------------------------
// The output thread

TDMXSheduler::TDMXSheduler(TDMXManager& manager, IDMXEngine& engine) : manager_(manager), engine_(engine) {
  // Set before the thread exists, because the thread sets it to true as its last act.
  finished_ = false;
  // The thread starts here but makes no pass until Start opens the gate, so it can be created
  // while its manager is still being constructed.
  thread_ = std::thread([this] { platform::NameThisThread("dmx"); Execute(); });
}

TDMXSheduler::~TDMXSheduler() {
  stopRequested_ = true;
  {
    // Taking the lock before notifying closes a gap: a thread that has just tested its condition
    // holds the lock until it really waits, and so cannot miss the signal.
    std::lock_guard gate(gateLock_);
    gateChanged_.notify_all();
  }
  // Cuts short a sleep between passes, which the gate's signal does not reach; otherwise the join
  // would wait it out.
  engine_.Interrupt();
  if (thread_.joinable()) thread_.join();
}

void TDMXSheduler::Start() {
  std::lock_guard gate(gateLock_);
  started_ = true;
  gateChanged_.notify_all();
}

// Returns at once, while a pass may still be under way. WaitIdle tells when the thread has come to
// rest.
void TDMXSheduler::SetRunning(bool run) {
  std::lock_guard gate(gateLock_);
  run_ = run;
  gateChanged_.notify_all();
}

// True once the thread sits in its waiting branch with no run requested, false on timeout. Before
// Start the thread is not in that branch, so the call times out.
bool TDMXSheduler::WaitIdle(uint32_t timeoutMs) {
  std::unique_lock gate(gateLock_);
  return gateChanged_.wait_for(gate, std::chrono::milliseconds(timeoutMs), [&] { return waiting_ && !run_; });
}

// The output thread calls this at the top of its loop; other threads only leave their wish in
// timeCritical_. A request goes out just when the wish has changed.
void TDMXSheduler::ApplyPriority() {
  const bool want = timeCritical_.load();
  if (want == priorityHigh_) return;
  priorityHigh_ = want;
  RequestRealTimePriority(want ? TRealTimeLevel::Highest : TRealTimeLevel::Normal);
}

void TDMXSheduler::UpdateStatistics(uint32_t passStart, uint32_t passEnd) {
  passDuration_ = passEnd - passStart;
  // Measured from pass end to pass end. Unsigned subtraction stays right when the tick counter
  // wraps. The first pass has no predecessor and counts as 0.
  const uint32_t interval = havePassEnd_ ? passEnd - lastPassEnd_ : 0;
  lastPassEnd_ = passEnd;
  havePassEnd_ = true;
  interval_ = interval;
  const float instant = interval == 0 ? 0.0f : 1000.0f / float(interval);
  instantFPS_ = instant;
  // A running mean with weight 10 for the past: a mean of 25 ms and a new interval of 36 ms give
  // 286 / 11 = 26 ms, about 38.5 frames a second.
  const float avg = (avgInterval_.load() * 10.0f + float(interval)) / 11.0f;
  avgInterval_ = avg;
  avgFPS_ = avg > 0.0f ? 1000.0f / avg : 0.0f;
  // The extreme is also replaced when it is older than the reset time, so a single hiccup does not
  // stand for the whole show.
  if (instant < minFPS_.load() || TickReached(passEnd, minSetTick_ + StatisticsResetMs)) {
    minFPS_ = instant;
    minSetTick_ = passEnd;
  }
  if (instant > maxFPS_.load() || TickReached(passEnd, maxSetTick_ + StatisticsResetMs)) {
    maxFPS_ = instant;
    maxSetTick_ = passEnd;
  }
}

void TDMXSheduler::Execute() {
  // Registers the thread's slot with the show-wide access before the first pass needs it.
  if (engine_.BeginAccess()) engine_.EndAccess();
  {
    std::unique_lock gate(gateLock_);
    gateChanged_.wait(gate, [&] { return started_ || stopRequested_.load(); });
  }
  while (!stopRequested_) {
    ApplyPriority();
    {
      std::unique_lock gate(gateLock_);
      if (!run_) {
        // Set under the gate lock and only between passes, so WaitIdle can rely on it: no pass is
        // running while it is true.
        waiting_ = true;
        gateChanged_.notify_all();
        // The wait is limited so that the loop comes round even while stopped and ApplyPriority
        // can carry out a changed wish.
        gateChanged_.wait_for(gate, std::chrono::milliseconds(RunWaitMs),
                              [&] { return run_ || stopRequested_.load(); });
        waiting_ = false;
        // A new run starts its pacing afresh.
        haveDue_ = false;
        if (!run_) continue;
      }
    }
    uint32_t passStart = 0, passEnd = 0;
    try {
      // The show-wide access is taken before the scheduler's own lock. A refusal does not stop the
      // pass, but only a granted access is given back.
      const bool entered = engine_.BeginAccess();
      {
        std::lock_guard pass(lock_);
        ++frameCount_;
        // Both ticks are read inside the lock, so time spent waiting for access does not count as
        // pass duration.
        passStart = engine_.TickMS();
        manager_.OutputPass();
        passEnd = engine_.TickMS();
      }
      if (entered) engine_.EndAccess();
    } catch (const std::exception& e) {
      TDMXManager::Log(std::string("DMX output pass failed: ") + e.what());
      // The pause keeps a lasting error from spinning the loop and flooding the log. Statistics
      // and pacing are skipped, as this pass has no valid end tick.
      engine_.Sleep(FailedPassPauseMs);
      continue;
    }
    UpdateStatistics(passStart, passEnd);
    // Absolute due times: a late pass shortens the next sleep instead of adding up.
    if (!haveDue_) {
      dueTick_ = passStart;
      haveDue_ = true;
    }
    // With a period of 25 ms, say, a pass from tick 1000 to 1004 is due again at 1025 and sleeps
    // 20 ms. If the next pass runs from 1025 to 1031, the due time is 1050 and the sleep 18 ms.
    dueTick_ += DMXFramePeriodMs;
    // After an overrun the schedule restarts from now; missed frames are dropped and not sent in a
    // burst. The sleep is then the minimum of 1 ms.
    if (TickPassed(passEnd, dueTick_)) dueTick_ = passEnd;
    const int32_t sleep = int32_t(dueTick_ - passEnd) - 1;
    engine_.Sleep(uint32_t(std::max(sleep, 1)));
  }
  if (priorityHigh_) RequestRealTimePriority(TRealTimeLevel::Normal);
  finished_ = true;
}

// ---------------------------------------------------------------------------------------
// Life

TDMXManager::TDMXManager(std::unique_ptr<IDMXEngine> engine)
    : engine_(engine ? std::move(engine) : CreateProgramDMXEngine()) {
  for (int32_t i = 0; i < DMXDeviceCount; ++i) {
    devices_[size_t(i)] = std::make_unique<TDMXDevice>(i);
    devices_[size_t(i)]->SetNumber(i);
  }
  port_ = std::make_unique<TRS232Manager>(false);
  port_->SetCOMNumber(1);
  port_->SetBaudRate(115200);
  port_->SetStopBits(0);
  port_->SetParity(0);
  // The port reports a failed action through this callback, which marks the current pass as
  // failed.
  port_->OnError = [this](TRS232Manager&) { PortEvent(); };
  settings_.COMNr = port_->COMNumber();
  // Needs the devices to exist, since it may flag them. With the default addresses it moves none
  // and only fills the reverse map.
  RebuildAddressMap(0);
  timerOwner_ = std::make_unique<QObject>();
  // The timer belongs to its owner object and is deleted with it. It lives in the thread that
  // constructs the manager, which matters to ArmCloseTimer.
  closeTimer_ = new QTimer(timerOwner_.get());
  closeTimer_->setInterval(int(CloseDelayMs));
  closeTimer_->setSingleShot(true);
  QObject::connect(closeTimer_, &QTimer::timeout, timerOwner_.get(), [this] { CloseTimerFired(); });
  // Created last, because its thread works with the devices, the port and the engine set up above.
  scheduler_ = std::make_unique<TDMXSheduler>(*this, *engine_);
}

TDMXManager::~TDMXManager() {
  // The order matters: this joins the output thread, which uses the port. Then the timer goes, as
  // its callback concerns the port too, and the port itself goes last.
  scheduler_.reset();
  timerOwner_.reset();
  port_.reset();
}

void TDMXManager::Log(const std::string& text) { WriteLogLine(text, true, "MOX DMX manager"); }

// ---------------------------------------------------------------------------------------
// Devices and addresses

TDMXDevice& TDMXManager::GetDevice(int32_t index) {
  if (index < 0 || index >= DMXDeviceCount) {
    // On the DMX thread the box is queued; the thread goes on with device 0.
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Illegal access to DMX-device no" + std::to_string(index),
                                                 "DMX manager error", BoxTimeoutMs, MB_OK);
    return *devices_[0];
  }
  return *devices_[size_t(index)];
}

// The given device gets the address, and another device already on it is moved to a free one. An
// index or address out of range changes nothing.
void TDMXManager::SetDeviceAddress(int32_t index, int32_t address) {
  if (index < 0 || index >= DMXDeviceCount || address < 0 || address >= DMXChannelCount) return;
  std::lock_guard output(outputLock_);
  settings_.DMXAddress[size_t(index)] = address;
  devices_[size_t(index)]->SettingsChanged = true;
  RebuildAddressMap(index);
}

int32_t TDMXManager::GetDeviceAddress(int32_t index) const {
  return index >= 0 && index < DMXDeviceCount ? settings_.DMXAddress[size_t(index)] : 0;
}

int32_t TDMXManager::GetDeviceAtAddress(int32_t address) const {
  return address >= 0 && address < DMXChannelCount ? reverseMap_[size_t(address)] : -1;
}

void TDMXManager::SetBlockAddress(int32_t block, int32_t value) {
  if (block == 0) settings_.BlockAddress = value;
}

int32_t TDMXManager::GetBlockAddress(int32_t block) const { return block == 0 ? settings_.BlockAddress : 0; }

// There is a single frame, so its number is 0; the remainder keeps the channel inside it.
void TDMXManager::GetFrameAndChannel(int32_t index, int32_t& frame, int32_t& channel) const {
  frame = 0;
  channel = GetDeviceAddress(index) % DMXChannelCount;
}

// Gives devices that share an address separate ones while free addresses last; keepIndex is never
// moved. From the default map, putting device 3 on address 7 leaves address 3 free, so device 7
// moves there. Callers that share the map with the output thread hold outputLock_.
void TDMXManager::RebuildAddressMap(int32_t keepIndex) {
  std::array<int32_t, DMXChannelCount> users{};
  auto& address = settings_.DMXAddress;
  for (int32_t j = 0; j < DMXDeviceCount; ++j) {
    // A stored address outside the block is taken into it, as the frame's channel is.
    address[size_t(j)] = std::clamp(address[size_t(j)], 0, DMXChannelCount - 1);
    ++users[size_t(address[size_t(j)])];
  }
  for (int32_t j = 0; j < DMXDeviceCount; ++j) {
    // The counts shrink as devices move, so the last device left on an address stays there.
    if (j == keepIndex || users[size_t(address[size_t(j)])] <= 1) continue;
    const auto freeAddress = std::find(users.begin(), users.end(), 0);
    if (freeAddress == users.end()) continue;
    --users[size_t(address[size_t(j)])];
    *freeAddress = 1;
    address[size_t(j)] = int32_t(freeAddress - users.begin());
    devices_[size_t(j)]->SettingsChanged = true;
  }
  // Rebuilt from nothing, so that channels given up by a move read -1 again.
  reverseMap_.fill(-1);
  for (int32_t j = 0; j < DMXDeviceCount; ++j) reverseMap_[size_t(address[size_t(j)])] = j;
}

// ---------------------------------------------------------------------------------------
// Output

void TDMXManager::OutputPass() {
  // Held until the write has ended: the port cannot be closed, nor an address changed, in the
  // middle of a frame.
  std::lock_guard output(outputLock_);
  TCommandListmanager* store = engine_->ActiveStore();
  // Without a project or an open port nothing is evaluated, and the devices and the last frame
  // keep their contents.
  if (!store || !port_->IsOpen()) return;
  // Channels without an enabled device go out as 0.
  frame_.fill(0);
  // Read once for the whole frame, so that its channels show the same moment.
  const int64_t position = engine_->GetPosition();
  for (int32_t i = 0; i < DMXDeviceCount; ++i) {
    TDMXDevice& device = *devices_[size_t(i)];
    if (!device.Enabled()) continue;
    int32_t frame = 0, channel = 0;
    GetFrameAndChannel(i, frame, channel);
    // Evaluated before the size is tested, so a multi-byte device still has a current value to
    // display although its channel stays 0.
    const int32_t value = device.EvaluateAt(store, position);
    const uint8_t size = device.ValueByteSize();
    if (size >= 2 && size <= 4) continue;  // multi-byte values are not sent
    frame_[size_t(DMXFrameHeaderLength + channel)] = uint8_t(value & 0xFF);
  }
  std::memcpy(frame_.data(), DMXFrameHeader, DMXFrameHeaderLength);
  frame_[14] = 0;  // the block number, as a byte

  // A port that keeps failing shows its box once.
  port_->ShowErrors = !portFailing_.load();
  // Must be cleared before the write, because the port's error callback sets it during the pass.
  errorInPass_ = false;
  port_->Write(frame_.data(), DMXFrameLength, true);
  platform::TSerialPort* line = port_->Port();
  // Success needs no reported error, no error on the line and the full frame length. A short write
  // without an error leaves portFailing_ as it was.
  const bool wentOut = !errorInPass_ && line && line->LastError(platform::TSerialDirection::Write) == 0 &&
                       line->LastCount(platform::TSerialDirection::Write) == size_t(DMXFrameLength);
  bytesWritten_ = wentOut ? DMXFrameLength : 0;
  if (errorInPass_)
    portFailing_ = true;
  else if (wentOut)
    portFailing_ = false;
  port_->ShowErrors = true;
}

// Returns a copy made under the lock, so a caller does not see a half-filled frame.
std::array<uint8_t, DMXFrameLength> TDMXManager::LastFrame() {
  std::lock_guard output(outputLock_);
  return frame_;
}

void TDMXManager::PortEvent() { errorInPass_ = true; }

bool TDMXManager::OpenPort() {
  // A stop shortly before may have left the close timer running, and it would shut the port again
  // during output.
  ArmCloseTimer(false);
  if (!outputActive_) {
    std::lock_guard output(outputLock_);
    // Records the request; whether the port is really open is asked by OutputPass for every frame.
    outputActive_ = true;
    settings_.OutputActive = true;
    portFailing_ = false;
    port_->SetOpen(true);
  }
  return true;
}

// Waits for a pass under way to finish before the port is closed.
void TDMXManager::ClosePort() {
  ArmCloseTimer(false);
  if (outputActive_) {
    std::lock_guard output(outputLock_);
    port_->SetOpen(false);
    outputActive_ = false;
    settings_.OutputActive = false;
  }
}

void TDMXManager::SetOutputActive(bool open) {
  if (open)
    OpenPort();
  else
    ClosePort();
}

void TDMXManager::ArmCloseTimer(bool arm) {
  closeArmed_ = arm;
  if (!QCoreApplication::instance()) return;  // no event loop: the flag is all there is
  // Reads the flag when it runs and not when it is queued. If arming and disarming follow each
  // other quickly from another thread, both queued calls obey the last wish.
  auto apply = [timer = closeTimer_, this] {
    if (closeArmed_)
      timer->start();
    else
      timer->stop();
  };
  // A Qt timer may be started and stopped only in its own thread, so other threads queue the call
  // there.
  if (QThread::currentThread() == closeTimer_->thread())
    apply();
  else
    QMetaObject::invokeMethod(closeTimer_, apply, Qt::QueuedConnection);
}

// Repeated and unknown states are ignored. Play to pause goes through StopOutput, which arms the
// close timer, and PrepareOutput, whose OpenPort disarms it again, so the port stays open.
void TDMXManager::SetSchedulerState(uint8_t state) {
  std::lock_guard lock(stateLock_);
  const uint8_t from = state_;
  if (state == from || state < TransportStop || state > TransportPlay) return;
  if (state == TransportStop) {
    StopOutput();
  } else if (state == TransportPause) {
    if (from == TransportPlay) StopOutput();
    PrepareOutput();
  } else {
    RunOutput();
  }
}

void TDMXManager::PrepareOutput() {
  if (state_ != TransportStop) StopOutput();
  OpenPort();
  // Frames already go out in pause, showing the values at the current position.
  scheduler_->SetRunning(true);
  state_ = TransportPause;
  scheduler_->SetTimeCritical(true);
}

void TDMXManager::RunOutput() {
  // Play from stop takes the same path as pause; from pause only the state changes, since the
  // passes are running already.
  if (state_ == TransportStop) PrepareOutput();
  state_ = TransportPlay;
}

void TDMXManager::StopOutput() {
  state_ = TransportStop;
  scheduler_->SetTimeCritical(false);
  // The port is closed after a delay, so a quick restart finds it still open.
  ArmCloseTimer(true);
  scheduler_->SetRunning(false);
}

// Gives, for example, "[1]  #250  FPS: 40.00 (38.00)" followed by the bytes of the last pass,
// which are 0 when it was not sent in full.
std::string TDMXManager::FormatStatistics() {
  return "[" + Flag(outputActive_) + "]" + "  #" + std::to_string(scheduler_->FrameCount()) +
         "  FPS: " + FormatRate(scheduler_->AvgFPS()) + " (" + FormatRate(scheduler_->MinFPS()) + ")" +
         "  Written: " + std::to_string(bytesWritten_.load()) + "  Readed(0): ";
}

// ---------------------------------------------------------------------------------------
// Settings and project

TDMXManagerSettings TDMXManager::GetSettingsRecord() {
  // The port and the devices hold the current values, so they are copied into the record first.
  // Addresses and the block address are kept in the record itself.
  settings_.COMNr = port_->COMNumber();
  for (int32_t i = 0; i < DMXDeviceCount; ++i) {
    const TDMXDevice& d = *devices_[size_t(i)];
    settings_.DeviceFormats[size_t(i)] = {d.DeviceClass(), d.ValueByteSize(), d.ValueSigned()};
    settings_.DeviceCustomSettings[size_t(i)] = d.CustomSettings();
  }
  settings_.OutputActive = outputActive_;
  return settings_;
}

void TDMXManager::ApplySettingsRecord(const TDMXManagerSettings& s) {
  // Output is stopped before the port number and formats change beneath it.
  if (state_ != TransportStop) SetSchedulerState(TransportStop);
  {
    std::lock_guard output(outputLock_);
    port_->SetCOMNumber(s.COMNr);
    settings_.COMNr = port_->COMNumber();
    SetBlockAddress(0, s.BlockAddress);
    for (int32_t i = 0; i < DMXDeviceCount; ++i) {
      const TDMXDeviceFormat& f = s.DeviceFormats[size_t(i)];
      devices_[size_t(i)]->SetValueFormat(uint32_t(f.DeviceClass) | (uint32_t(f.ValueByteSize) << 8) |
                                          (uint32_t(f.ValueSigned ? 1 : 0) << 16));
      // Written directly, because SetDeviceAddress takes the lock held here and would move other
      // devices before all addresses are in.
      settings_.DMXAddress[size_t(i)] = s.DMXAddress[size_t(i)];
    }
    RebuildAddressMap(0);
  }
  // Outside the locked block, as OpenPort and ClosePort take outputLock_ themselves.
  SetOutputActive(s.OutputActive);
}

void TDMXManager::SaveToProject(TSectionItemDatei& file) {
  for (int32_t i = 0; i < DMXDeviceCount; ++i)
    file.WriteInt64("DMX_Manager", RecordKey("DMXAddressForDevNr", i), settings_.DMXAddress[size_t(i)]);
  file.WriteInt64("DMX_Manager", "BlockAddressForAddressBlock0", settings_.BlockAddress);
  file.WriteInt64("DMXDevices_Globals", "COMNr", port_->COMNumber());
  file.WriteInt64("DMXDevices_Globals", "SavedNumberOfDevices", DMXDeviceCount);
  for (auto& d : devices_) d->SaveToSection(file);
}

void TDMXManager::LoadFromProject(TSectionItemDatei& file) {
  portMissingUnasked_ = false;
  auto read32 = [&](const std::string& section, const std::string& key, int32_t def) {
    // A number too large for 32 bits is held at the limit and does not wrap: 5000000000 becomes
    // 2147483647.
    return int32_t(std::clamp<int64_t>(file.ReadInt64(section, key, def), INT32_MIN, INT32_MAX));
  };
  // Each call may push a device not yet loaded to another address, but its own turn puts it right.
  // Stored addresses without duplicates therefore all arrive as saved.
  for (int32_t i = 0; i < DMXDeviceCount; ++i) SetDeviceAddress(i, read32("DMX_Manager", RecordKey("DMXAddressForDevNr", i), i));
  SetBlockAddress(0, read32("DMX_Manager", "BlockAddressForAddressBlock0", 0));
  const int32_t stored = read32("DMXDevices_Globals", "COMNr", port_->COMNumber());
  // A file with fewer devices leaves the others as they are; the clamp keeps a wrong count from
  // running past the array.
  const int32_t saved = std::clamp(read32("DMXDevices_Globals", "SavedNumberOfDevices", DMXDeviceCount), 0,
                                   DMXDeviceCount);
  for (int32_t i = 0; i < saved; ++i) devices_[size_t(i)]->LoadFromSection(file);
  // The COM numbers this project gives its Z-LNK address blocks are not searched.
  std::vector<int32_t> zlnkPorts;
  for (int32_t k = 0; k < 4; ++k)
    if (const int32_t n = read32("ZLNK_Manager", RecordKey("COMNrForAddressBlock", k), 0); n > 0) zlnkPorts.push_back(n);
  if (stored > 0) {
    SearchPort(stored, zlnkPorts);
  } else {
    // A project without a DMX interface keeps none: play opens no port.
    std::lock_guard output(outputLock_);
    port_->SetOpen(false);
    port_->SetCOMNumber(0);
    outputActive_ = false;
  }
  settings_.COMNr = port_->COMNumber();
  settings_.OutputActive = outputActive_;
}

void TDMXManager::ShowMissingPortBox() {
  if (!portMissingUnasked_) return;
  // Cleared before the box appears, so one failed search asks once.
  portMissingUnasked_ = false;
  TMOXDialogWithTimeOut::MessageBoxWithTimeOut("No RS232-device found for DMX-output", "DMX-manager warning",
                                               BoxTimeoutMs, MB_OK);
}

// Settles the question that SearchPort left open while the project was loading: the box appears
// only if the show has a command of the DMX fade family, which the cast to the common base class
// finds.
void TDMXManager::ProjectCommandsRead(TCommandListmanager& store) {
  if (!portMissingUnasked_) return;
  if (store.HoldsCommand([](const TCustomCommand& c) { return dynamic_cast<const TDMXCustomFadeValueCommand*>(&c) != nullptr; })) {
    ShowMissingPortBox();
    return;
  }
  Log("The show holds no DMX command: the missing port is not asked about");
  portMissingUnasked_ = false;
}

// Tries the stored number first and then the others in rising order: with 3 stored, 3, 1, 2, 4 and
// so on. The first port that opens is kept open, and the lock holds back output passes meanwhile.
void TDMXManager::SearchPort(int32_t stored, const std::vector<int32_t>& zlnkPorts) {
  std::lock_guard output(outputLock_);
  // Failed attempts are expected here and must not each raise a box.
  port_->ShowErrors = false;
  std::vector<int32_t> candidates{stored};
  for (int32_t n = 1; n <= SearchedCOMNumbers; ++n)
    if (n != stored) candidates.push_back(n);
  bool found = false;
  for (const int32_t n : candidates) {
    if (std::find(zlnkPorts.begin(), zlnkPorts.end(), n) != zlnkPorts.end()) {
      Log("COM" + std::to_string(n) + " skipped for DMX-output: the project gives it to Z-LNK");
      continue;
    }
    if (TRS232Manager::IsCOMNumberOpenElsewhere(n, port_.get())) {
      Log("COM" + std::to_string(n) + " skipped for DMX-output: it is open elsewhere");
      continue;
    }
    port_->SetCOMNumber(n);
    port_->SetOpen(true);
    if (port_->IsOpen()) {
      found = true;
      break;
    }
  }
  if (!found) {
    port_->SetOpen(false);
    port_->SetCOMNumber(0);
    Log("No RS232-device found for DMX-output");
    // The question is raised neither during the setup of a new project nor on a configured client.
    portMissingUnasked_ = !engine_->NewProjectSetup() && !engine_->IsConfiguredClient();
    // While a project opens, the box waits for its commands: a show without DMX commands
    // has nothing to ask.
    if (!engine_->ProjectLoading()) ShowMissingPortBox();
  }
  // Follows the result of the search, so a later OpenPort tries again only if no port was opened.
  outputActive_ = port_->IsOpen();
  portFailing_ = false;
  port_->ShowErrors = true;
}
