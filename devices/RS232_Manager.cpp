/*
 * Drives one serial port per object and keeps a process-wide table of which object holds which COM
 * number. SetOpen is the hub: it winds down a running port, finds the device path, builds the port
 * through the factory or directly, and has ApplySettings set the line. Write and Read start
 * background transfers after waiting for the previous one in their direction. Transfer failures go
 * through ReportCommError to ShowError, whose closing purge empties both queues, so the queue
 * counts have to be taken before that.
 */
#include "devices/RS232_Manager.h"

#include <atomic>
#include <cerrno>
#include <map>

#include "devices/UserInterfaceThread.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/UserDialogs.h"
#include "project/GlobalMedia_Manager.h"

using platform::TSerialDirection;
using platform::TSerialStart;

namespace {

// When off, DevicePathForCOM finds only ports mapped in the settings. Atomic because it is read
// without a lock.
std::atomic<bool> gRealDeviceFallback{true};
std::mutex gFactoryLock;
TRS232Manager::TPortFactory gFactory;
std::mutex gOpenLock;
// Guarded by gOpenLock. The pointers are only compared, never followed; an object takes its entry
// out when it closes.
std::map<int32_t, const TRS232Manager*> gOpenPorts;

bool IsAcceptedNetworkClient() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine && engine->IsAcceptedClient();
}

}  // namespace

// Walks the table, so the names come in table order, not in bit order: 0x0011 gives CE_BREAK
// before CE_RXOVER. Bits without an entry are dropped, and 0 gives an empty string.
std::string CommErrorNames(uint32_t flags) {
  static const struct {
    uint32_t flag;
    const char* name;
  } kNames[] = {{CE_BREAK, "CE_BREAK"},   {CE_DNS, "CE_DNS"},         {CE_FRAME, "CE_FRAME"},
                {CE_IOE, "CE_IOE"},       {CE_MODE, "CE_MODE"},       {CE_OOP, "CE_OOP"},
                {CE_OVERRUN, "CE_OVERRUN"}, {CE_PTO, "CE_PTO"},       {CE_RXOVER, "CE_RXOVER\t"},
                {CE_RXPARITY, "CE_RXPARITY"}, {CE_TXFULL, "CE_TXFULL"}};
  std::string names;
  for (const auto& n : kNames)
    if (flags & n.flag) names += std::string(n.name) + "   ";
  return names;
}

std::string FormatCommErrorReport(const std::string& text, uint32_t errorCode, uint32_t flags,
                                  const TComStat& comStat) {
  return text + "\r GetLastError = " + std::to_string(errorCode) + "\r " + CommErrorNames(flags) + "\r " +
         std::to_string(comStat.OutQueue) + " / " + std::to_string(comStat.InQueue) +
         " bytes in output / input que.";
}

TRS232Manager::TRS232Manager(bool noHardware) : NoHardware(noHardware) {}

// Closing waits for running transfers and drains the output. It also removes the entry in
// gOpenPorts, which would otherwise outlive the object.
TRS232Manager::~TRS232Manager() { SetOpen(false); }

// A mapping in the settings wins over the device list. Without one and with two devices listed,
// COM2 gives the second device and COM3 an empty path, which SetOpen treats as ENOENT.
std::string TRS232Manager::DevicePathForCOM(int32_t number) {
  if (number < 1) return {};
  const std::string mapped = ReadGlobalString("SerialPorts", "COM" + std::to_string(number), "");
  if (!mapped.empty() || !gRealDeviceFallback.load()) return mapped;
  const std::vector<std::string> devices = platform::ListSerialDevices();
  return size_t(number) <= devices.size() ? devices[size_t(number) - 1] : std::string();
}

void TRS232Manager::SetRealDeviceFallback(bool enabled) { gRealDeviceFallback = enabled; }

void TRS232Manager::SetPortFactory(TPortFactory factory) {
  std::lock_guard lock(gFactoryLock);
  gFactory = std::move(factory);
}

bool TRS232Manager::IsCOMNumberOpenElsewhere(int32_t number, const TRS232Manager* except) {
  std::lock_guard lock(gOpenLock);
  auto it = gOpenPorts.find(number);
  return it != gOpenPorts.end() && it->second != except;
}

std::string TRS232Manager::GetPortName() const {
  return comNumber_ <= 0 ? std::string("COM-OFF") : "COM" + std::to_string(comNumber_);
}

// ---------------------------------------------------------------------------------------
// Open, close, settings

void TRS232Manager::SetOpen(bool open) {
  std::lock_guard lock(lock_);
  // A failed open leaves open_ false, so a later SetOpen(true) gets past this line and tries
  // again.
  if (open == open_) return;
  // WriteLock before ReadLock, as in ApplySettings. The locks are recursive because the waits and
  // ApplySettings below take them again on this thread.
  std::lock_guard write(writeLock_);
  std::lock_guard read(readLock_);
  if (open_) {
    // Both waits must run while open_ is still true: WaitFinished returns at once on a closed
    // object.
    WaitForWriteFinished();
    WaitForReadFinished();
    open_ = false;
  }
  if (port_ && port_->IsOpen()) {
    // What was written goes out before the port closes (the standby frames of a global
    // standby come right before it): the output queue is given the time its bytes take on
    // the line, 11 bits each, and only the input is dropped. What is still queued after
    // that is stuck and dropped with the close.
    const int32_t queued = port_->OutputQueueCount();
    // 960 queued bytes at 9600 baud give 960 * 11 * 1000 / 9600 = 1100 ms, plus 20 ms of slack.
    // The product is formed in 64 bits so a long queue cannot overflow it, and a baud rate of 0
    // divides by 1.
    const uint32_t lineMs = uint32_t(int64_t(queued) * 11 * 1000 / std::max<uint32_t>(baudRate_, 1)) + 20;
    if (!port_->DrainOutput(lineMs)) port_->Purge();
    port_->PurgeInput();
    ClearErrorState();
    port_->Close();
    std::lock_guard openLock(gOpenLock);
    auto it = gOpenPorts.find(comNumber_);
    // Another object may have opened the same number since and replaced the entry, so only an own
    // entry is erased.
    if (it != gOpenPorts.end() && it->second == this) gOpenPorts.erase(it);
  }
  port_.reset();
  // Without hardware only the flag follows the request; no port object is made and no COM number
  // is registered.
  if (NoHardware) {
    open_ = open;
    return;
  }
  if (!open || comNumber_ < 1) return;
  {
    std::lock_guard factoryLock(gFactoryLock);
    // The factory runs under its lock. A factory that returns null leaves the choice to the
    // standard port below.
    port_ = gFactory ? gFactory(comNumber_) : nullptr;
  }
  if (!port_) port_ = std::make_unique<platform::TSerialPort>();
  const std::string path = DevicePathForCOM(comNumber_);
  const int error = path.empty() ? ENOENT : port_->Open(path);
  if (error != 0) {
    LastError = uint32_t(error);
    // Dropped before the report, so the purge inside ShowError finds no port to work on.
    port_.reset();
    ShowError("Could not open serial port", ErrorCaption(), 0);
    return;
  }
  {
    std::lock_guard openLock(gOpenLock);
    gOpenPorts[comNumber_] = this;
  }
  // The driver's queues need no set-up here: the system sizes them.
  open_ = ApplySettings();
  if (!open_) {
    // A port whose line cannot be set is closed again, so it is not held half-open.
    port_->Close();
    port_.reset();
    std::lock_guard openLock(gOpenLock);
    gOpenPorts.erase(comNumber_);
  }
}

// SetOpen calls this while open_ is still false, so the test is on the port itself. On failure
// step tells which half went wrong: 1 is reading the line state, anything else setting it.
bool TRS232Manager::ApplySettings() {
  std::lock_guard write(writeLock_);
  std::lock_guard read(readLock_);
  if (!port_ || !port_->IsOpen()) return false;
  Purge();
  int step = 0;
  const int error = port_->ApplyLine({baudRate_, parity_, stopBits_}, &step);
  if (error != 0) {
    LastError = uint32_t(error);
    ShowError(std::string(step == 1 ? "GetCommState failed. GetLastError = " : "SetCommState failed. GetLastError = ") +
                  std::to_string(error),
              ErrorCaption(), 0);
    return false;
  }
  port_->SetTimeouts({20, 5, 20, 5, 20});
  return true;
}

// Closes under the old number, so that the table entry of that number is found, and reopens under
// the new one only if the port was open. A new number below 1 leaves it closed.
void TRS232Manager::SetCOMNumber(int32_t number) {
  std::lock_guard lock(lock_);
  if (number == comNumber_) return;
  const bool wasOpen = open_;
  SetOpen(false);
  comNumber_ = number;
  if (wasOpen) SetOpen(true);
}

void TRS232Manager::SetBaudRate(uint32_t baud) {
  std::lock_guard lock(lock_);
  if (baud == baudRate_) return;
  baudRate_ = baud;
  if (open_) ApplySettings();
}

void TRS232Manager::SetParity(uint32_t parity) {
  std::lock_guard lock(lock_);
  // Limited before the comparison, so a 7 on a port already at 0 does not touch the line.
  if (parity > 3) parity = 0;
  if (parity == parity_) return;
  parity_ = parity;
  if (open_) ApplySettings();
}

void TRS232Manager::SetStopBits(uint32_t stopBits) {
  std::lock_guard lock(lock_);
  if (stopBits > 2) stopBits = 2;
  if (stopBits == stopBits_) return;
  stopBits_ = stopBits;
  if (open_) ApplySettings();
}

// ---------------------------------------------------------------------------------------
// Input and output

void TRS232Manager::ClearErrorState() {
  CommErrors = 0;  // the line error latch has no counterpart here
  ComStat.InQueue = port_ ? uint32_t(port_->InputQueueCount()) : 0;
  ComStat.OutQueue = port_ ? uint32_t(port_->OutputQueueCount()) : 0;
}

// Returns 0 on every path, so the result does not tell success from failure. A started write shows
// as ErrorIOPending in LastError, a failed one as its error code.
int32_t TRS232Manager::Write(const uint8_t* buffer, int32_t count, bool wait) {
  if (!open_ || NoHardware || count <= 0) return 0;
  std::lock_guard write(writeLock_);
  if (!port_ || !port_->WaitIdle(TSerialDirection::Write, WaitTimeoutMs)) {
    ClearErrorState();
    ReportCommError("Write failed: WaitForSingleObject timeout", LastError);
    return 0;
  }
  int error = 0;
  if (port_->StartWrite(buffer, size_t(count), error) == TSerialStart::Pending) {
    LastError = ErrorIOPending;
    if (wait) WaitForWriteFinished();
    return 0;  // the start reports no bytes while they go out in the background
  }
  LastError = uint32_t(error);
  ClearErrorState();
  ReportCommError("Write failed: WriteFile error", LastError);
  return 0;
}

// Gives a byte count only when wait is set and the transfer ends in time. Without wait the 0 just
// means that the read is under way.
int32_t TRS232Manager::Read(uint8_t* buffer, int32_t count, bool wait) {
  if (!open_ || NoHardware || count <= 0) return 0;
  std::lock_guard read(readLock_);
  if (!port_ || !port_->WaitIdle(TSerialDirection::Read, WaitTimeoutMs)) {
    ClearErrorState();
    ReportCommError("Read failed: WaitForSingleObject timeout", LastError);
    return 0;
  }
  int error = 0;
  if (port_->StartRead(buffer, size_t(count), error) != TSerialStart::Pending) {
    LastError = uint32_t(error);
    ClearErrorState();
    ReportCommError("Read failed: ReadFile error", LastError);
    return 0;
  }
  LastError = ErrorIOPending;
  if (!wait) return 0;
  if (!port_->WaitIdle(TSerialDirection::Read, WaitTimeoutMs)) {
    ClearErrorState();
    ReportCommError("Sync! Read failed: WaitForSingleObject timeout", LastError);
    return 0;
  }
  const int32_t got = int32_t(port_->LastCount(TSerialDirection::Read));
  ClearErrorState();
  return got;
}

// The caller holds the lock of the direction. A closed or hardware-less object answers false
// without a report; a time-out is reported and leaves ETIMEDOUT in LastError.
bool TRS232Manager::WaitFinished(TSerialDirection direction, uint32_t timeoutMs, const char* message) {
  if (!open_ || NoHardware) return false;
  if (!port_ || port_->WaitIdle(direction, timeoutMs)) return true;
  LastError = ETIMEDOUT;
  ClearErrorState();
  ReportCommError(message, LastError);
  return false;
}

bool TRS232Manager::WaitForWriteFinished() {
  std::lock_guard write(writeLock_);
  return WaitFinished(TSerialDirection::Write, WaitTimeoutMs, "WaitForWriteFinished failed: timeout");
}

bool TRS232Manager::WaitForReadFinished() {
  std::lock_guard read(readLock_);
  return WaitFinished(TSerialDirection::Read, ReadFinishTimeoutMs, "WaitForReadFinished failed: timeout");
}

void TRS232Manager::Purge() {
  if (!port_ || !port_->IsOpen()) return;
  port_->Purge();
  ClearErrorState();
}

bool TRS232Manager::DiscardInput() {
  if (!port_ || !port_->IsOpen()) return false;
  // Counted before the purge, since afterwards the queue would look empty.
  ClearErrorState();
  const bool waiting = ComStat.InQueue > 0;
  port_->PurgeInput();
  return waiting;
}

// ---------------------------------------------------------------------------------------
// Reports

int TRS232Manager::ShowError(const std::string& text, const std::string& caption, uint32_t flags) {
  int answer = 0;
  if (ShowErrors && !IsAcceptedNetworkClient()) {
    answer = TMOXDialogWithTimeOut::MessageBoxWithTimeOut(text, caption, ErrorBoxTimeoutMs, flags);
    // Another thread's box is only queued: nobody has answered it.
    if (!IsUserInterfaceThread()) answer = 0;
  }
  // Runs also when the box is suppressed, so the queues are emptied after every reported failure.
  Purge();
  return answer;
}

// Uses the CommErrors and ComStat that the caller has just refreshed with ClearErrorState; OnError
// may look at them too before the box appears.
void TRS232Manager::ReportCommError(const std::string& text, uint32_t errorCode, uint32_t flags) {
  if (OnError) OnError(*this);
  ShowError(FormatCommErrorReport(text, errorCode, CommErrors, ComStat), ErrorCaption(), flags);
}
