#include "platform/DiskSpace.h"

#include <sys/statvfs.h>

namespace platform {

bool QueryDiskSpace(const std::filesystem::path& path, TDiskSpace& space) {
  struct statvfs st{};
  if (path.empty() || ::statvfs(path.c_str(), &st) != 0) return false;
  space.Available = int64_t(st.f_bavail) * int64_t(st.f_frsize);
  space.Total = int64_t(st.f_blocks) * int64_t(st.f_frsize);
  return true;
}

int64_t AvailableDiskBytes(const std::filesystem::path& path) {
  TDiskSpace space;
  return QueryDiskSpace(path, space) ? space.Available : -1;
}

}  // namespace platform
