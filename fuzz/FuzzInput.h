#pragma once
// The fuzz input as a file in memory, for readers that open files by name; questions
// and error boxes answer at once.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/UserDialogs.h"

class TSilentDialogs : public IUserDialogs {
 public:
  int MessageBoxWithTimeOut(const std::string&, const std::string&, uint32_t, uint32_t) override {
    return IDOK;
  }
  int ExecuteDialogWithTimeOut(const std::string&, const std::string&, uint32_t, bool, bool) override {
    return IDCANCEL;
  }
};

inline const std::string& InputFile(const char* name, const uint8_t* data, size_t size) {
  static TSilentDialogs dialogs;
  static const int fd = [name] {
    SetUserDialogs(&dialogs);
    return ::memfd_create(name, 0);
  }();
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (::ftruncate(fd, 0) != 0 || (size > 0 && ::pwrite(fd, data, size, 0) != ssize_t(size)))
    __builtin_trap();
  return path;
}

// A folder of the run's own for the files a reader writes: in memory where the machine has
// one (/dev/shm), so the writers' syncs before their renames cost nothing.
inline std::filesystem::path ScratchFolder(const char* name) {
  for (const char* base : {"/dev/shm", "/tmp"}) {
    std::string pattern = std::string(base) + "/" + name + "-XXXXXX";
    if (::mkdtemp(pattern.data())) return std::filesystem::path(pattern).lexically_normal();
  }
  __builtin_trap();
}
