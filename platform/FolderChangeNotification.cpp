#include "platform/FolderChangeNotification.h"

#include <cerrno>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {
// Last write (contents and time stamps), size, and file names. IN_ATTRIB also reports
// a changed time stamp set by touch or a copy that keeps times.
constexpr uint32_t kWatchMask =
    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
}  // namespace

TFolderChangeNotification::TFolderChangeNotification(const std::filesystem::path& folder) : folder_(folder) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
  watch_ = ::inotify_add_watch(fd_, folder.c_str(), kWatchMask);
  if (watch_ < 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

TFolderChangeNotification::~TFolderChangeNotification() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor removes the watch
}

void TFolderChangeNotification::Drain() {
  // Events only tell that something changed; their contents are not needed.
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    break;  // EAGAIN: empty
  }
}

bool TFolderChangeNotification::IsSignalled() {
  if (!IsValid()) return false;
  if (signalled_) return true;
  pollfd p{fd_, POLLIN, 0};
  int r;
  do r = ::poll(&p, 1, 0);
  while (r < 0 && errno == EINTR);
  if (r > 0 && (p.revents & POLLIN)) {
    Drain();
    signalled_ = true;
  }
  return signalled_;
}

void TFolderChangeNotification::Rearm() {
  // Events drained by IsSignalled are covered by the signal just cleared; newer ones
  // still wait in the queue and signal at the next look.
  signalled_ = false;
}

}  // namespace platform
