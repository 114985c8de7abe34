/*
 * Keeps an event shared by name between processes as a flag file: the event is set while the file
 * exists. Each object also holds a shared lock on a second file for its lifetime, which lets a
 * newcomer detect whether it is alone and clear a stale flag.
 */
#include "platform/NamedEvent.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PlatformPaths.h"

namespace platform {

namespace {

// A signal can interrupt flock, so that case is retried; a lock held elsewhere under LOCK_NB still
// fails at once.
int FlockRetrying(int fd, int operation) {
  int result;
  do {
    result = flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

TNamedEvent::TNamedEvent(const std::string& name) : name_(name) {
  const std::filesystem::path folder = RuntimeFolder();
  const std::string base = detail::RuntimeFileName(name);
  flagPath_ = (folder / (base + ".event")).string();
  const std::string holderPath = (folder / (base + ".holders")).string();
  holderFd_ = open(holderPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (holderFd_ < 0) throw std::runtime_error("cannot open event " + holderPath + ": " + std::strerror(errno));
  // Nobody else holds the event: it is created now, and a flag left by a crashed
  // process must not make it look signalled.
  if (FlockRetrying(holderFd_, LOCK_EX | LOCK_NB) == 0) unlink(flagPath_.c_str());
  if (FlockRetrying(holderFd_, LOCK_SH) != 0) {
    // Saved first, since close may change errno.
    const int error = errno;
    close(holderFd_);
    throw std::runtime_error("cannot hold event " + holderPath + ": " + std::strerror(error));
  }
}

// Closing the descriptor releases the shared lock; the flag file stays as it is.
TNamedEvent::~TNamedEvent() { close(holderFd_); }

bool TNamedEvent::Set() {
  const int fd = open(flagPath_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// A flag that is already gone counts as reset.
bool TNamedEvent::Reset() { return unlink(flagPath_.c_str()) == 0 || errno == ENOENT; }

bool TNamedEvent::IsSet() const {
  struct stat info {};
  return stat(flagPath_.c_str(), &info) == 0;
}

bool TNamedEvent::Wait(uint32_t timeoutMs) const {
  constexpr uint32_t kForever = 0xFFFFFFFFu;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Checked before the deadline, so a timeout of 0 still looks once. Waiting does not clear the
    // flag.
    if (IsSet()) return true;
    if (timeoutMs != kForever && std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace platform
