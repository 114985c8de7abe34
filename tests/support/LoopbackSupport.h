#pragma once
// Waiting for a loopback peer: the event loop runs until the condition holds or the peer
// failed to answer within a generous bound (a fault, not a timing).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

inline bool WaitFor(const std::function<bool()>& done, int boundMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > boundMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

// A master tick that the test moves.
struct TFakeTick {
  uint32_t Now = 100000;
  std::function<uint32_t()> Source() {
    return [this] { return Now; };
  }
};

// Bytes that arrived on a socket descriptor and were not read yet (0 for none or no socket).
inline int64_t UnreadBytes(intptr_t descriptor) {
  int waiting = 0;
  if (descriptor < 0 || descriptor > INT32_MAX || ::ioctl(int(descriptor), FIONREAD, &waiting) != 0) return 0;
  return waiting;
}

// Runs drain until inFlight (bytes still on their way between this process's sockets)
// is 0, or stays the same over several drains (a peer that stopped reading), within a
// generous bound. Ticks of an injected clock wait on this, not on a count of passes that a
// busy machine can outrun.
inline void DrainUntilSettled(const std::function<void()>& drain, const std::function<int64_t()>& inFlight,
                              int boundMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  int64_t last = -1;
  int same = 0;
  for (;;) {
    drain();
    const int64_t now = inFlight();
    if (now == 0 || timer.elapsed() > boundMs) return;
    same = now == last ? same + 1 : 0;
    if (same >= 3) return;
    last = now;
  }
}

// A loopback TCP port that refuses every connection: bound (without address reuse) and never
// listened on, so no other process can take it while the test connects to it.
class TRefusingPort {
 public:
  TRefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~TRefusingPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  TRefusingPort(const TRefusingPort&) = delete;
  TRefusingPort& operator=(const TRefusingPort&) = delete;
  // 0 when no port could be bound.
  uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};
