#pragma once
// A serial device opened for background reads and writes: one worker per direction, so a
// write returns while its bytes still go out and its event is set once they are drained;
// reads end by their time-outs through poll. The port is held exclusively (flock and
// TIOCEXCL) while open. The bus layers above keep their own staging and report errors.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// Line settings in the system's codes: parity 0 none, 1 odd, 2 even, 3 mark; stop bits 0
// one, 1 one and a half (no termios form), 2 two.
struct TSerialLine {
  uint32_t BaudRate = 9600;
  uint32_t Parity = 0;
  uint32_t StopBits = 0;
};

// A read ends IntervalMs after its last byte or after PerByte x count + Const ms; a write
// ends after PerByte x count + Const ms with what went out by then.
struct TSerialTimeouts {
  uint32_t ReadIntervalMs = 20;
  uint32_t ReadTotalPerByteMs = 5;
  uint32_t ReadTotalConstMs = 20;
  uint32_t WriteTotalPerByteMs = 5;
  uint32_t WriteTotalConstMs = 20;
};

enum class TSerialStart { Pending, Failed };
enum class TSerialDirection { Read = 0, Write = 1 };

class TSerialPort {
 public:
  TSerialPort();
  virtual ~TSerialPort();
  TSerialPort(const TSerialPort&) = delete;
  TSerialPort& operator=(const TSerialPort&) = delete;

  // 0, or the errno of the failure (EBUSY when another holder has the device).
  int Open(const std::string& devicePath);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Raw 8-bit line with DTR raised and RTS up only while sending; 0 or errno (EINVAL for
  // one and a half stop bits or a rate termios cannot set). failedStep: 1 when the settings
  // could not be read, 2 when they could not be set.
  int ApplyLine(const TSerialLine& line, int* failedStep = nullptr);
  void SetTimeouts(const TSerialTimeouts& timeouts);

  // Hands count bytes (copied) to the write worker: Pending, or Failed with error when the
  // line is gone or the previous write failed (that error is reported once).
  TSerialStart StartWrite(const uint8_t* data, size_t count, int& error);
  // Reads into buffer on the read worker; buffer must live until the read has ended.
  TSerialStart StartRead(uint8_t* buffer, size_t count, int& error);
  // True when no operation of that direction is outstanding, waiting up to timeoutMs.
  bool WaitIdle(TSerialDirection direction, uint32_t timeoutMs);
  bool Idle(TSerialDirection direction) const;
  // Bytes moved and errno of the last finished operation.
  size_t LastCount(TSerialDirection direction) const;
  int LastError(TSerialDirection direction) const;

  // Drops both driver queues and ends what is outstanding.
  void Purge();
  // Waits until the driver has sent its output queue, at most maxMs; true when it did.
  bool DrainOutput(uint32_t maxMs);
  void PurgeInput();
  int InputQueueCount() const;
  int OutputQueueCount() const;
  // True when the driver toggles RTS itself; else the worker raises it around each write.
  bool RtsToggleByDriver() const { return rtsByDriver_; }

 protected:
  // Sends on the write worker and returns once the bytes have left (0) or errno; sent
  // counts what went out. A port that models the line's timing overrides it.
  virtual int Transmit(const uint8_t* data, size_t count, size_t& sent);
  // Called by StartWrite on the caller's thread as a write is handed over.
  virtual void WriteStarted(size_t /*count*/) {}
  // The waits of WaitIdle; a port with a clock of its own overrides it.
  virtual bool WaitForIdle(TSerialDirection direction, uint32_t timeoutMs);
  int Fd() const { return fd_; }
  // Set by Purge and Close for what runs at that moment.
  bool AbortRequested(TSerialDirection direction) const;
  const TSerialTimeouts& Timeouts() const { return timeouts_; }

 private:
  struct TWorker {
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    bool busy = false;
    bool stop = false;
    std::atomic<uint32_t> abortGeneration{0};
    uint32_t jobGeneration = 0;
    std::vector<uint8_t> data;  // write: the bytes to send
    uint8_t* target = nullptr;  // read: the caller's buffer
    size_t count = 0;
    size_t done = 0;  // SIZE_MAX while a job waits for the worker
    int error = 0;
    int pendingError = 0;  // a failed write, reported at the next start
    int wakeFd = -1;
  };
  void RunWorker(TSerialDirection direction);
  int Receive(uint8_t* buffer, size_t count, size_t& received, uint32_t abortGeneration);
  void StartWorkers();
  void StopWorkers();
  TWorker& Worker(TSerialDirection direction) { return workers_[int(direction)]; }
  const TWorker& Worker(TSerialDirection direction) const { return workers_[int(direction)]; }
  void Abort(TSerialDirection direction);
  void WaitWake(TWorker& worker);

  int fd_ = -1;
  bool rtsByDriver_ = false;
  bool rtsByHand_ = false;
  TSerialTimeouts timeouts_;
  TWorker workers_[2];
};

// The serial devices of this machine in a fixed order: ttyS UARTs that report a type, then
// ttyUSB and ttyACM devices, each by number.
std::vector<std::string> ListSerialDevices();
// What an operator may map a port to: those devices, then the stable names of
// /dev/serial/by-id/ in name order.
std::vector<std::string> ListSerialDeviceChoices();

}  // namespace platform
