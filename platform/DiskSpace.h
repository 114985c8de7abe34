#pragma once
// Free and total space of the file system that holds a path.
#include <cstdint>
#include <filesystem>
#include <functional>

namespace platform {

struct TDiskSpace {
  int64_t Available = 0;  // bytes the calling user may still write
  int64_t Total = 0;
};

// False when the path's file system cannot be asked.
bool QueryDiskSpace(const std::filesystem::path& path, TDiskSpace& space);
// The available bytes, -1 when unknown.
int64_t AvailableDiskBytes(const std::filesystem::path& path);
// Tests answer AvailableDiskBytes themselves (a full disk without filling one); empty
// restores the file system's answer.
void SetAvailableDiskBytesForTests(std::function<int64_t(const std::filesystem::path&)> answer);

}  // namespace platform
