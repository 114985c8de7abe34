#include "platform/NamedMutex.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/PlatformPaths.h"

namespace platform {

// One per lock file and process: a second descriptor of the same file would block
// against our own flock, so every object of that name shares this one.
struct TNamedMutex::Shared {
  std::string lockPath;
  pid_t pid = 0;  // a forked child must not reuse its parent's descriptor (flock follows it)
  std::mutex mutex;
  std::condition_variable released;
  int fd = -1;
  std::thread::id owner;  // set while a thread owns the mutex or is acquiring the flock
  int count = 0;          // levels held by the owner; 0 while it is still acquiring

  ~Shared() {
    if (fd >= 0) close(fd);  // drops the flock if it was still held
  }
};

namespace {

using Clock = std::chrono::steady_clock;

bool TryFlock(int fd) {
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

std::shared_ptr<TNamedMutex::Shared> TNamedMutex::SharedFor(const std::string& lockPath) {
  static std::mutex mapMutex;
  static std::map<std::string, std::weak_ptr<Shared>> map;
  const pid_t pid = getpid();
  std::lock_guard lock(mapMutex);
  for (auto it = map.begin(); it != map.end();) it = it->second.expired() ? map.erase(it) : std::next(it);
  std::weak_ptr<Shared>& slot = map[lockPath];
  std::shared_ptr<Shared> shared = slot.lock();
  if (!shared || shared->pid != pid) {
    shared = std::make_shared<Shared>();
    shared->lockPath = lockPath;
    shared->pid = pid;
    slot = shared;
  }
  return shared;
}

TNamedMutex::TNamedMutex(const std::string& name)
    : name_(name), shared_(SharedFor((RuntimeFolder() / (detail::RuntimeFileName(name) + ".lock")).string())) {}

TNamedMutex::~TNamedMutex() {
  if (heldByThisObject_ <= 0) return;
  std::lock_guard lock(shared_->mutex);
  shared_->count -= heldByThisObject_;
  if (shared_->count <= 0) {
    shared_->count = 0;
    flock(shared_->fd, LOCK_UN);
    shared_->owner = {};
    shared_->released.notify_all();
  }
}

bool TNamedMutex::Wait(uint32_t timeoutMs) {
  const auto me = std::this_thread::get_id();
  const bool infinite = timeoutMs == kInfinite;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock lock(shared_->mutex);
  if (shared_->owner == me && shared_->count > 0) {
    ++shared_->count;
    ++heldByThisObject_;
    return true;
  }
  // First among the threads of this process, then against other processes.
  const auto free = [&] { return shared_->owner == std::thread::id(); };
  if (infinite) {
    shared_->released.wait(lock, free);
  } else if (!shared_->released.wait_until(lock, deadline, free)) {
    return false;
  }
  if (shared_->fd < 0) {
    shared_->fd = open(shared_->lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (shared_->fd < 0) return false;
  }
  shared_->owner = me;  // claims the slot so that we can poll without holding the mutex
  lock.unlock();
  bool acquired = TryFlock(shared_->fd);
  while (!acquired && (infinite || Clock::now() < deadline)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    acquired = TryFlock(shared_->fd);
  }
  lock.lock();
  if (!acquired) {
    shared_->owner = {};
    shared_->released.notify_all();
    return false;
  }
  shared_->count = 1;
  heldByThisObject_ = 1;
  return true;
}

bool TNamedMutex::Release() {
  std::lock_guard lock(shared_->mutex);
  // Only levels taken through this object: the destructor gives back the rest.
  if (shared_->owner != std::this_thread::get_id() || shared_->count <= 0 || heldByThisObject_ <= 0) return false;
  --heldByThisObject_;
  if (--shared_->count == 0) {
    flock(shared_->fd, LOCK_UN);
    shared_->owner = {};
    shared_->released.notify_all();
  }
  return true;
}

}  // namespace platform
