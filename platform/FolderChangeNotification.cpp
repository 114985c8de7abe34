#include "platform/FolderChangeNotification.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {
// Names created, deleted or renamed, and the folder itself going away.
constexpr uint32_t kStructureMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// Besides the names: last write (contents and time stamps) and size. IN_ATTRIB also reports
// a changed time stamp set by touch or a copy that keeps times.
constexpr uint32_t kContentMask = kStructureMask | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;
}  // namespace

// One inotify instance for the process: a folder watched twice shares its watch, whose mask
// is the union of its notifications'; each notification keeps the events of its own kind.
struct TFolderChangeHub {
  std::mutex lock;
  int fd = -1;
  std::map<int, std::vector<TFolderChangeNotification*>> watches;

  static TFolderChangeHub& Instance() {
    static TFolderChangeHub* hub = new TFolderChangeHub;  // outlives every static notification
    return *hub;
  }

  void Add(TFolderChangeNotification& n) {
    if (fd < 0) fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return;
    const int watch = ::inotify_add_watch(fd, n.folder_.c_str(), n.mask_ | IN_MASK_ADD | IN_ONLYDIR);
    if (watch < 0) {
      CloseWhenUnused();
      return;
    }
    n.watch_ = watch;
    n.valid_ = true;
    watches[watch].push_back(&n);
  }

  void Remove(TFolderChangeNotification& n) {
    const auto it = watches.find(n.watch_);
    if (it != watches.end()) {
      std::erase(it->second, &n);
      if (it->second.empty()) {
        ::inotify_rm_watch(fd, it->first);
        watches.erase(it);
      }
    }
    n.watch_ = -1;
    CloseWhenUnused();
  }

  void CloseWhenUnused() {
    if (watches.empty() && fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }

  // Reads every waiting event and counts it for the notifications it concerns.
  void Pump() {
    if (fd < 0) return;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // EAGAIN: empty
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += ssize_t(sizeof(inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) {
          // Events were lost: every notification may have missed one.
          for (auto& [watch, list] : watches)
            for (TFolderChangeNotification* s : list) ++s->changes_;
          continue;
        }
        const auto it = watches.find(e->wd);
        if (it == watches.end()) continue;
        for (TFolderChangeNotification* s : it->second)
          if (e->mask & (s->mask_ | IN_IGNORED)) ++s->changes_;
        if (e->mask & IN_IGNORED) {
          // The folder went away: its watch is gone with it.
          for (TFolderChangeNotification* s : it->second) s->watch_ = -1;
          watches.erase(it);
        }
      }
    }
    CloseWhenUnused();
  }
};

TFolderChangeNotification::TFolderChangeNotification(const std::filesystem::path& folder, TFolderChangeKind kind)
    : folder_(folder), kind_(kind), mask_(kind == TFolderChangeKind::Content ? kContentMask : kStructureMask) {
  TFolderChangeHub& hub = TFolderChangeHub::Instance();
  std::lock_guard<std::mutex> guard(hub.lock);
  hub.Add(*this);
}

TFolderChangeNotification::~TFolderChangeNotification() {
  if (!valid_) return;
  TFolderChangeHub& hub = TFolderChangeHub::Instance();
  std::lock_guard<std::mutex> guard(hub.lock);
  hub.Remove(*this);
}

bool TFolderChangeNotification::IsSignalled() {
  if (!valid_) return false;
  TFolderChangeHub& hub = TFolderChangeHub::Instance();
  std::lock_guard<std::mutex> guard(hub.lock);
  hub.Pump();
  seen_ = changes_;
  return changes_ > rearmed_;
}

void TFolderChangeNotification::Rearm() {
  if (!valid_) return;
  TFolderChangeHub& hub = TFolderChangeHub::Instance();
  std::lock_guard<std::mutex> guard(hub.lock);
  // Changes counted after the last look still signal at the next one.
  rearmed_ = seen_;
}

}  // namespace platform
