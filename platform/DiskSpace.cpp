/*
 * Asks statvfs for the free and total bytes behind a path, unless a test has put its own answer in
 * place of the free bytes.
 */
#include "platform/DiskSpace.h"

#include <sys/statvfs.h>

#include <mutex>

namespace platform {

bool QueryDiskSpace(const std::filesystem::path& path, TDiskSpace& space) {
  struct statvfs st{};
  if (path.empty() || ::statvfs(path.c_str(), &st) != 0) return false;
  // The block counts are in units of f_frsize, not f_bsize.
  space.Available = int64_t(st.f_bavail) * int64_t(st.f_frsize);
  space.Total = int64_t(st.f_blocks) * int64_t(st.f_frsize);
  return true;
}

namespace {
std::mutex gHookLock;
std::function<int64_t(const std::filesystem::path&)> gHook;
}  // namespace

void SetAvailableDiskBytesForTests(std::function<int64_t(const std::filesystem::path&)> answer) {
  std::lock_guard<std::mutex> lock(gHookLock);
  gHook = std::move(answer);
}

int64_t AvailableDiskBytes(const std::filesystem::path& path) {
  {
    // The hook runs under this lock, so it must not call back into either function that takes it.
    std::lock_guard<std::mutex> lock(gHookLock);
    if (gHook) return gHook(path);
  }
  TDiskSpace space;
  return QueryDiskSpace(path, space) ? space.Available : -1;
}

}  // namespace platform
