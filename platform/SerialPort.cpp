/*
 * Runs a serial line with one worker thread per direction, so that starting a transfer does not
 * block the caller. StartWrite and StartRead post a job under the worker's lock, RunWorker carries
 * it out with Transmit or Receive, and WaitIdle, LastCount and LastError give its outcome. A job
 * is posted by setting busy with done at SIZE_MAX. Abort raises a generation counter and writes to
 * an eventfd that the worker polls beside the line. Open starts the workers and Close joins them
 * before the descriptor goes; ApplyLine sets the line up in between.
 */
#include "platform/SerialPort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

using TClock = std::chrono::steady_clock;

// Parts of a millisecond are dropped, so 0.9 ms left already counts as expired. 0 is the callers'
// sign to stop.
int RemainingMs(TClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
  return left < 0 ? 0 : int(left);
}

bool SpeedFor(uint32_t baud, speed_t& speed) {
  static const struct {
    uint32_t baud;
    speed_t speed;
  } kSpeeds[] = {{110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
                 {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
                 {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
  // Only exact rates match, since termios takes codes and not numbers; 14400, for example, returns
  // false and leaves speed untouched.
  for (const auto& s : kSpeeds)
    if (s.baud == baud) {
      speed = s.speed;
      return true;
    }
  return false;
}

// Whether the line is gone: a closed far side or a device error shows at once.
bool LineBroken(int fd) {
  // A zero time-out makes this a mere look at the line, and poll reports the three error flags
  // without being asked for them.
  pollfd p{fd, POLLOUT, 0};
  if (::poll(&p, 1, 0) < 0) return true;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

TSerialPort::TSerialPort() = default;

TSerialPort::~TSerialPort() { Close(); }

int TSerialPort::Open(const std::string& devicePath) {
  if (fd_ >= 0) return EBUSY;
  // O_NOCTTY keeps the port from becoming the controlling terminal, and O_NONBLOCK keeps open from
  // waiting for a carrier.
  const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  // flock binds every holder, root included; TIOCEXCL keeps other users out as well.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved before close can overwrite errno. A lock held elsewhere is reported as EBUSY, like a
    // port this object already has open.
    const int error = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return error;
  }
  ::ioctl(fd, TIOCEXCL);
  fd_ = fd;
  rtsByDriver_ = false;
  rtsByHand_ = false;
  StartWorkers();
  return 0;
}

void TSerialPort::Close() {
  if (fd_ < 0) return;
  // The workers use fd_ without a lock, so they must have ended before it is closed and its number
  // can be reused.
  StopWorkers();
  ::ioctl(fd_, TIOCNXCL);
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

// Returns 0 or an errno value. failedStep tells where it failed: 1 for reading the settings, 2 for
// a refused value or for setting them; a closed port gives EBADF with step 0.
int TSerialPort::ApplyLine(const TSerialLine& line, int* failedStep) {
  if (failedStep) *failedStep = 0;
  if (fd_ < 0) return EBADF;
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) {
    if (failedStep) *failedStep = 1;
    return errno;
  }
  speed_t speed = B9600;
  auto fail = [&](int error) {
    if (failedStep) *failedStep = 2;
    return error;
  };
  // StopBits is a code, not a count: 1 is refused, 2 gives two stop bits, and other values give
  // one.
  if (line.StopBits == 1 || !SpeedFor(line.BaudRate, speed)) return fail(EINVAL);
  ::cfmakeraw(&tio);
  tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK);
  tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  // CLOCAL ignores the modem status lines, and CREAD switches the receiver on.
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  // 1 is odd parity and 2 is even; 3 is mark, which CMSPAR makes out of the odd setting.
  if (line.Parity == 1) tio.c_cflag |= PARENB | PARODD;
  if (line.Parity == 2) tio.c_cflag |= PARENB;
  if (line.Parity == 3) tio.c_cflag |= PARENB | PARODD | CMSPAR;
  if (line.StopBits == 2) tio.c_cflag |= CSTOPB;
  // With both at 0 a read returns at once with what is there; the waiting is done by poll in
  // Receive.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  // Without IXON and IXOFF these characters do not steer the flow of data.
  tio.c_cc[VSTART] = 17;
  tio.c_cc[VSTOP] = 19;
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return fail(errno);

  int dtr = TIOCM_DTR;
  ::ioctl(fd_, TIOCMBIS, &dtr);  // devices without modem lines (pseudo-terminals) refuse
  // RTS switches an RS-485 transceiver to sending. If the driver accepts this mode it moves RTS
  // itself; otherwise RTS is lowered here and Transmit raises it for each write. A device that
  // refuses both leaves RTS alone.
  serial_rs485 rs485{};
  rs485.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
  rtsByDriver_ = ::ioctl(fd_, TIOCSRS485, &rs485) == 0;
  if (!rtsByDriver_) {
    int rts = TIOCM_RTS;
    rtsByHand_ = ::ioctl(fd_, TIOCMBIC, &rts) == 0;
  }
  return 0;
}

void TSerialPort::SetTimeouts(const TSerialTimeouts& timeouts) { timeouts_ = timeouts; }

// ---------------------------------------------------------------------------------------
// Workers

void TSerialPort::StartWorkers() {
  for (int d = 0; d < 2; ++d) {
    TWorker& w = workers_[d];
    w.stop = false;
    w.busy = false;
    w.pendingError = 0;
    // Made before the thread starts, because the worker polls it.
    w.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    w.thread = std::thread([this, d] { RunWorker(TSerialDirection(d)); });
  }
}

void TSerialPort::StopWorkers() {
  for (int d = 0; d < 2; ++d) {
    TWorker& w = workers_[d];
    {
      // The lock is released again before Abort, which takes the same one.
      std::lock_guard lock(w.lock);
      w.stop = true;
    }
    Abort(TSerialDirection(d));
    // Abort's eventfd ends a poll, while this wakes a worker waiting for a job. The eventfd is
    // closed only after the join, as the thread may still poll it.
    w.changed.notify_all();
    if (w.thread.joinable()) w.thread.join();
    if (w.wakeFd >= 0) ::close(w.wakeFd);
    w.wakeFd = -1;
    w.busy = false;
  }
}

void TSerialPort::RunWorker(TSerialDirection direction) {
  TWorker& w = Worker(direction);
  std::unique_lock lock(w.lock);
  for (;;) {
    w.changed.wait(lock, [&] { return w.stop || (w.busy && w.done == SIZE_MAX); });
    if (w.stop) break;
    // Copied under the lock as the job is taken up, so aborts from earlier jobs do not count and a
    // later one makes the two values differ.
    w.jobGeneration = w.abortGeneration.load();
    // The transfer runs unlocked, so Abort and the status calls need not wait for it.
    lock.unlock();
    size_t moved = 0;
    int error = 0;
    if (direction == TSerialDirection::Write)
      error = Transmit(w.data.data(), w.data.size(), moved);
    else
      error = Receive(w.target, w.count, moved, w.jobGeneration);
    // Covers an abort that came while the transfer was ending on its time-out; a job that moved
    // everything keeps its success.
    if (AbortRequested(direction) && error == 0 && moved < w.count) error = ECANCELED;
    lock.lock();
    w.done = moved;
    w.error = error;
    // Kept for the next StartWrite, so that a caller who never asks LastError still learns of it.
    // A cancelled write is not kept.
    if (direction == TSerialDirection::Write && error != 0 && error != ECANCELED) w.pendingError = error;
    w.busy = false;
    w.changed.notify_all();
  }
}

bool TSerialPort::AbortRequested(TSerialDirection direction) const {
  const TWorker& w = Worker(direction);
  return w.abortGeneration.load() != w.jobGeneration;
}

void TSerialPort::Abort(TSerialDirection direction) {
  TWorker& w = Worker(direction);
  {
    std::lock_guard lock(w.lock);
    ++w.abortGeneration;
    if (w.busy && w.done == SIZE_MAX && !w.stop) {
      // Not taken up yet: it ends here, as an aborted operation does.
      w.busy = false;
      w.done = 0;
      w.error = ECANCELED;
      w.changed.notify_all();
    }
  }
  // The eventfd stays readable until it is read, so the wake-up also reaches a worker that has not
  // entered poll yet.
  if (w.wakeFd >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(w.wakeFd, &one, sizeof one);
  }
}

// Empties the counter; otherwise each later poll would return at once. The descriptor is
// non-blocking, so an empty counter does not hang the worker.
void TSerialPort::WaitWake(TWorker& worker) {
  uint64_t value = 0;
  [[maybe_unused]] ssize_t r = ::read(worker.wakeFd, &value, sizeof value);
}

int TSerialPort::Transmit(const uint8_t* data, size_t count, size_t& sent) {
  TWorker& w = Worker(TSerialDirection::Write);
  // The limit covers the whole write: 2 ms per byte plus 50 ms gives 70 ms for 10 bytes. A total
  // of 0 does not mean unlimited; it ends the job before a byte is sent.
  const auto deadline =
      TClock::now() + std::chrono::milliseconds(timeouts_.WriteTotalPerByteMs * count + timeouts_.WriteTotalConstMs);
  if (rtsByHand_) {
    int rts = TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIS, &rts);
  }
  int error = 0;
  while (sent < count) {
    if (AbortRequested(TSerialDirection::Write)) return ECANCELED;
    const int left = RemainingMs(deadline);
    if (left == 0) break;  // the time-out ends the write with what went out
    pollfd p[2] = {{fd_, POLLOUT, 0}, {w.wakeFd, POLLIN, 0}};
    if (::poll(p, 2, left) < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (p[1].revents & POLLIN) WaitWake(w);
    if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      error = EIO;
      break;
    }
    // Only the wake-up fired, so go back to the abort check.
    if (!(p[0].revents & POLLOUT)) continue;
    const ssize_t n = ::write(fd_, data + sent, count - sent);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      error = errno;
      break;
    }
    sent += size_t(n);
  }
  // tcdrain waits until the queued bytes have gone out; lowering RTS sooner would cut off the end
  // of the message.
  if (rtsByHand_) {
    ::tcdrain(fd_);
    int rts = TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIC, &rts);
  }
  return error;
}

int TSerialPort::Receive(uint8_t* buffer, size_t count, size_t& received, uint32_t abortGeneration) {
  TWorker& w = Worker(TSerialDirection::Read);
  const auto deadline =
      TClock::now() + std::chrono::milliseconds(timeouts_.ReadTotalPerByteMs * count + timeouts_.ReadTotalConstMs);
  auto lastByte = TClock::now();
  while (received < count) {
    if (w.abortGeneration.load() != abortGeneration) return ECANCELED;
    int left = RemainingMs(deadline);
    // The gap limit counts only after the first byte. With an interval of 20 ms and a total of 500
    // ms, a last byte at 100 ms ends the read at about 120 ms, with error 0 and the bytes received
    // so far.
    if (received > 0)
      left = std::min(left, RemainingMs(lastByte + std::chrono::milliseconds(timeouts_.ReadIntervalMs)));
    if (left == 0) break;
    pollfd p[2] = {{fd_, POLLIN, 0}, {w.wakeFd, POLLIN, 0}};
    if (::poll(p, 2, left) < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (p[1].revents & POLLIN) WaitWake(w);
    if (p[0].revents & POLLIN) {
      const ssize_t n = ::read(fd_, buffer + received, count - received);
      if (n > 0) {
        received += size_t(n);
        lastByte = TClock::now();
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      // Readable with nothing to read means that the far side is gone, so 0 bytes becomes EIO.
      return n < 0 ? errno : EIO;
    }
    // Tested after POLLIN, so bytes that came before the hang-up are still delivered.
    if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return EIO;
  }
  return 0;
}

TSerialStart TSerialPort::StartWrite(const uint8_t* data, size_t count, int& error) {
  TWorker& w = Worker(TSerialDirection::Write);
  error = 0;
  if (fd_ < 0) {
    error = EBADF;
    return TSerialStart::Failed;
  }
  std::lock_guard lock(w.lock);
  // The failure of an earlier write is reported once and refuses this call; nothing of the new
  // data is queued, and the caller has to start it again.
  if (w.pendingError != 0) {
    error = w.pendingError;
    w.pendingError = 0;
    return TSerialStart::Failed;
  }
  if (w.busy) {
    error = EBUSY;
    return TSerialStart::Failed;
  }
  if (LineBroken(fd_)) {
    error = EIO;
    return TSerialStart::Failed;
  }
  // Runs with the write worker's lock held, so it must not call anything that takes that lock,
  // such as Idle or LastCount.
  WriteStarted(count);
  // The bytes are copied, so the caller may reuse its buffer as soon as this returns.
  w.data.assign(data, data + count);
  w.count = count;
  w.done = SIZE_MAX;  // not taken up yet
  w.error = 0;
  w.busy = true;
  w.changed.notify_all();
  return TSerialStart::Pending;
}

TSerialStart TSerialPort::StartRead(uint8_t* buffer, size_t count, int& error) {
  TWorker& w = Worker(TSerialDirection::Read);
  error = 0;
  if (fd_ < 0) {
    error = EBADF;
    return TSerialStart::Failed;
  }
  std::lock_guard lock(w.lock);
  if (w.busy) {
    error = EBUSY;
    return TSerialStart::Failed;
  }
  // Only the pointer is kept: the worker writes straight into the caller's buffer, which must stay
  // valid until the read has ended.
  w.target = buffer;
  w.count = count;
  w.done = SIZE_MAX;
  w.error = 0;
  w.busy = true;
  w.changed.notify_all();
  return TSerialStart::Pending;
}

// False means that the time ran out; the job itself goes on. A closed port counts as idle.
bool TSerialPort::WaitIdle(TSerialDirection direction, uint32_t timeoutMs) {
  if (fd_ < 0) return true;
  return WaitForIdle(direction, timeoutMs);
}

bool TSerialPort::WaitForIdle(TSerialDirection direction, uint32_t timeoutMs) {
  TWorker& w = Worker(direction);
  std::unique_lock lock(w.lock);
  return w.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !w.busy; });
}

bool TSerialPort::Idle(TSerialDirection direction) const {
  const TWorker& w = Worker(direction);
  std::lock_guard lock(const_cast<std::mutex&>(w.lock));
  return !w.busy;
}

size_t TSerialPort::LastCount(TSerialDirection direction) const {
  const TWorker& w = Worker(direction);
  std::lock_guard lock(const_cast<std::mutex&>(w.lock));
  // A running job shows 0, not its progress; the count appears when the job has ended.
  return w.busy || w.done == SIZE_MAX ? 0 : w.done;
}

int TSerialPort::LastError(TSerialDirection direction) const {
  const TWorker& w = Worker(direction);
  std::lock_guard lock(const_cast<std::mutex&>(w.lock));
  // 0 is also the answer while a job runs, so it means success only once Idle is true. A write or
  // read cut short by its time-out gives 0 too, and LastCount then tells how far it came.
  return w.busy ? 0 : w.error;
}

void TSerialPort::Purge() {
  if (fd_ < 0) return;
  Abort(TSerialDirection::Write);
  Abort(TSerialDirection::Read);
  ::tcflush(fd_, TCIOFLUSH);
  std::lock_guard lock(Worker(TSerialDirection::Write).lock);
  // Without this the next StartWrite would be refused for a write that has been discarded.
  Worker(TSerialDirection::Write).pendingError = 0;
}

// Watches the driver's queue only. Bytes the write worker still holds are not counted, so wait for
// the write to be idle first. With maxMs 0 it looks once.
bool TSerialPort::DrainOutput(uint32_t maxMs) {
  if (fd_ < 0) return true;
  const auto deadline = TClock::now() + std::chrono::milliseconds(maxMs);
  while (OutputQueueCount() > 0) {
    if (TClock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void TSerialPort::PurgeInput() {
  if (fd_ < 0) return;
  Abort(TSerialDirection::Read);
  ::tcflush(fd_, TCIFLUSH);
}

int TSerialPort::InputQueueCount() const {
  int n = 0;
  // A failed query counts as an empty queue.
  if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0) return 0;
  return n;
}

int TSerialPort::OutputQueueCount() const {
  int n = 0;
  if (fd_ < 0 || ::ioctl(fd_, TIOCOUTQ, &n) != 0) return 0;
  return n;
}

// ---------------------------------------------------------------------------------------

std::vector<std::string> ListSerialDevices() {
  namespace fs = std::filesystem;
  struct TFound {
    int kind;
    long number;
    std::string path;
  };
  static const std::regex kName("tty(S|USB|ACM)([0-9]+)");
  std::vector<TFound> found;
  std::error_code ec;
  // With the error code, an unreadable folder gives an empty list instead of an exception.
  for (const auto& entry : fs::directory_iterator("/dev", ec)) {
    const std::string name = entry.path().filename().string();
    std::smatch m;
    if (!std::regex_match(name, m, kName)) continue;
    const int kind = m[1] == "S" ? 0 : (m[1] == "USB" ? 1 : 2);
    if (kind == 0) {
      // Most ttyS nodes have no UART behind them; those report the type unknown.
      const int fd = ::open(entry.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      // A port that this process may not open is left out; USB and ACM nodes are listed without
      // being opened.
      if (fd < 0) continue;
      serial_struct info{};
      const bool uart = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
      ::close(fd);
      if (!uart) continue;
    }
    found.push_back({kind, std::stol(m[2]), entry.path().string()});
  }
  std::sort(found.begin(), found.end(), [](const TFound& a, const TFound& b) {
    // Built-in ports come first, then USB, then ACM, each by number, so ttyS2 stands before
    // ttyS10.
    return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
  });
  std::vector<std::string> paths;
  for (const TFound& f : found) paths.push_back(f.path);
  return paths;
}

// Appends the by-id links, whose names follow the adapter and not the order of plugging in. One
// device may thus appear twice, under its tty name and under its link.
std::vector<std::string> ListSerialDeviceChoices() {
  namespace fs = std::filesystem;
  std::vector<std::string> paths = ListSerialDevices();
  std::vector<std::string> stable;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", ec)) stable.push_back(entry.path().string());
  std::sort(stable.begin(), stable.end());
  paths.insert(paths.end(), stable.begin(), stable.end());
  return paths;
}

}  // namespace platform
