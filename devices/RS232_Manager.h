#pragma once
// One serial port of the machine, "COM" + n, opened for background input and output. The
// Z-LNK manager owns one per address block, the DMX manager one, the project settings
// dialog probes ports with a short-lived one. Every failure is reported in one place: the
// owner's OnError first, then the self-closing box (unless suppressed), then both queues
// are purged.
//
// Threads: open, close and settings changes under Lock; writes under WriteLock, reads
// under ReadLock, WriteLock always before ReadLock. The error box belongs to the
// user-interface thread: a report on another thread queues it and answers 0.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/SerialPort.h"

// Line error flags in the system's values.
inline constexpr uint32_t CE_RXOVER = 0x0001;
inline constexpr uint32_t CE_OVERRUN = 0x0002;
inline constexpr uint32_t CE_RXPARITY = 0x0004;
inline constexpr uint32_t CE_FRAME = 0x0008;
inline constexpr uint32_t CE_BREAK = 0x0010;
inline constexpr uint32_t CE_TXFULL = 0x0100;
inline constexpr uint32_t CE_PTO = 0x0200;
inline constexpr uint32_t CE_IOE = 0x0400;
inline constexpr uint32_t CE_DNS = 0x0800;
inline constexpr uint32_t CE_OOP = 0x1000;
inline constexpr uint32_t CE_MODE = 0x8000;

struct TComStat {
  uint32_t InQueue = 0;
  uint32_t OutQueue = 0;
};

// The names of the set flags, each followed by three blanks, in the report's order.
std::string CommErrorNames(uint32_t flags);
// Text, " GetLastError = " code, the flag names and the queue counts, one per line.
std::string FormatCommErrorReport(const std::string& text, uint32_t errorCode, uint32_t flags,
                                  const TComStat& comStat);

class TRS232Manager {
 public:
  static constexpr uint32_t WaitTimeoutMs = 2000;
  static constexpr uint32_t ReadFinishTimeoutMs = 1000;
  static constexpr uint32_t ErrorBoxTimeoutMs = 20000;
  static constexpr int32_t TxBufferSize = 65536;
  static constexpr uint32_t ErrorIOPending = 997;

  explicit TRS232Manager(bool noHardware = false);
  ~TRS232Manager();
  TRS232Manager(const TRS232Manager&) = delete;
  TRS232Manager& operator=(const TRS232Manager&) = delete;

  void SetOpen(bool open);
  bool IsOpen() const { return open_; }
  void SetCOMNumber(int32_t number);
  int32_t COMNumber() const { return comNumber_; }
  void SetBaudRate(uint32_t baud);
  void SetParity(uint32_t parity);      // above 3 stores 0
  void SetStopBits(uint32_t stopBits);  // above 2 stores 2
  uint32_t BaudRate() const { return baudRate_; }
  uint32_t Parity() const { return parity_; }
  uint32_t StopBits() const { return stopBits_; }

  // Bytes written by the call: 0 while the write still runs in the background.
  int32_t Write(const uint8_t* buffer, int32_t count, bool wait);
  int32_t Read(uint8_t* buffer, int32_t count, bool wait);
  bool WaitForWriteFinished();
  bool WaitForReadFinished();
  void Purge();
  // False without an open handle; otherwise drops the input and tells whether bytes waited.
  bool DiscardInput();

  std::string GetPortName() const;  // "COM3", or "COM-OFF" for 0 and below
  std::string ErrorCaption() const { return GetPortName() + "-manager error"; }
  int ShowError(const std::string& text, const std::string& caption, uint32_t flags);
  void ReportCommError(const std::string& text, uint32_t errorCode, uint32_t flags = 0);

  std::function<void(TRS232Manager& sender)> OnError;
  bool ShowErrors = true;
  std::vector<uint8_t> TxBuffer = std::vector<uint8_t>(TxBufferSize);
  int32_t TxCount = 0;
  uint32_t LastError = 0;
  uint32_t CommErrors = 0;
  TComStat ComStat;
  const bool NoHardware;

  // ---- Where the ports are ----
  // "COM" + n: the key "COM" + n of the global section "SerialPorts", else the n-th real
  // serial device of this machine (when the fallback is on); empty when there is none.
  static std::string DevicePathForCOM(int32_t number);
  static void SetRealDeviceFallback(bool enabled);
  // Another port object of this program has COM n open.
  static bool IsCOMNumberOpenElsewhere(int32_t number, const TRS232Manager* except);
  // Tests make their own port objects (a port that models the line's timing).
  using TPortFactory = std::function<std::unique_ptr<platform::TSerialPort>(int32_t number)>;
  static void SetPortFactory(TPortFactory factory);
  platform::TSerialPort* Port() const { return port_.get(); }

 private:
  bool ApplySettings();
  void ClearErrorState();
  bool WaitFinished(platform::TSerialDirection direction, uint32_t timeoutMs, const char* message);

  std::recursive_mutex lock_;
  std::recursive_mutex writeLock_;
  std::recursive_mutex readLock_;
  bool open_ = false;
  int32_t comNumber_ = 0;
  uint32_t baudRate_ = 9600;
  uint32_t parity_ = 0;
  uint32_t stopBits_ = 2;
  std::unique_ptr<platform::TSerialPort> port_;
};
