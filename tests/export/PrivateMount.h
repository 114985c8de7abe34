#pragma once
// A file system of the test's own, seen through /proc/<pid>/root of a child that holds it in
// a private user and mount namespace: a small tmpfs (a disk that fills up) or a folder bound
// read-only. The child forks before it unshares, so the test's threads do not matter; it
// makes only system calls and lives until the object goes.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace exportclips {

class TPrivateMount {
 public:
  // Empty mountPoint on failure (no user namespaces here): see Path().
  // sizeBytes > 0: a tmpfs of that size at folder; 0: folder bound read-only.
  TPrivateMount(const std::filesystem::path& folder, long sizeBytes) {
    int ready[2], hold[2];
    if (::pipe(ready) != 0) return;
    if (::pipe(hold) != 0) {
      ::close(ready[0]), ::close(ready[1]);
      return;
    }
    const std::string dir = folder.string();
    char uidMap[64], gidMap[64], options[64];
    std::snprintf(uidMap, sizeof uidMap, "0 %d 1", int(::getuid()));
    std::snprintf(gidMap, sizeof gidMap, "0 %d 1", int(::getgid()));
    std::snprintf(options, sizeof options, "size=%ld", sizeBytes);
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(hold[1]);
      char ok = 0;
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && Put("/proc/self/setgroups", "deny") &&
          Put("/proc/self/uid_map", uidMap) && Put("/proc/self/gid_map", gidMap) &&
          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
        if (sizeBytes > 0)
          ok = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options) == 0;
        else
          ok = ::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
               ::mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
      }
      (void)!::write(ready[1], &ok, 1);
      ::read(hold[0], &ok, 1);  // until the parent closes its end
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    char ok = 0;
    if (child_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok)
      path_ = std::filesystem::path("/proc/" + std::to_string(child_) + "/root") / folder.relative_path();
    ::close(ready[0]);
  }
  ~TPrivateMount() {
    if (hold_ >= 0) ::close(hold_);
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
  }
  TPrivateMount(const TPrivateMount&) = delete;
  TPrivateMount& operator=(const TPrivateMount&) = delete;

  // The folder as the private mount shows it; empty when none could be made.
  const std::filesystem::path& Path() const { return path_; }

 private:
  static bool Put(const char* file, const char* text) {
    const int fd = ::open(file, O_WRONLY);
    if (fd < 0) return false;
    const ssize_t n = ::write(fd, text, std::char_traits<char>::length(text));
    ::close(fd);
    return n > 0;
  }
  pid_t child_ = -1;
  int hold_ = -1;
  std::filesystem::path path_;
};

}  // namespace exportclips
