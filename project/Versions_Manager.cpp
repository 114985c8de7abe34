#include "project/Versions_Manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

std::function<void(const char* point)> VersionsManagerFaultHook;

namespace {

void FaultPoint(const std::string& point) {
  if (VersionsManagerFaultHook) VersionsManagerFaultHook(point.c_str());
}

bool IsWritable(const std::filesystem::path& fileName) { return ::access(fileName.c_str(), W_OK) == 0; }

// Copies source to target through fd so that the bytes are on disk before it returns.
bool CopyAndSync(const std::filesystem::path& source, const std::filesystem::path& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  if (ok && ::fsync(out) != 0) ok = false;
  ::close(in);
  if (::close(out) != 0) ok = false;
  return ok;
}

void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

TVersions_Manager::TVersions_Manager(int32_t maxVersions) : maxVersions_(std::clamp(maxVersions, 0, 9)) {}

void TVersions_Manager::SetMaxVersions(int32_t value) { maxVersions_ = std::clamp(value, 0, 9); }

std::filesystem::path TVersions_Manager::BackupFileName(const std::filesystem::path& fileName, int32_t number) {
  std::filesystem::path result = fileName;
  result += "_Backup_" + std::to_string(number);
  return result;
}

void TVersions_Manager::MakeBackupCopies(const std::filesystem::path& fileName) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec) || !IsWritable(fileName)) return;
  // The new newest copy is made first, so the rotation below never waits on a copy.
  std::filesystem::path fresh = fileName;
  fresh += "_Backup_New";
  if (!CopyAndSync(fileName, fresh)) {
    std::filesystem::remove(fresh, ec);
    return;  // the older copies stay as they are
  }
  FaultPoint("copied");
  AddNewestCopy(fileName, fresh);
}

void TVersions_Manager::AddNewestCopy(const std::filesystem::path& fileName, const std::filesystem::path& fresh) {
  std::error_code ec;
  const std::filesystem::path folder = fileName.parent_path();
  // Each rename replaces its target in one step: the oldest copy goes when copy N - 1
  // takes its place. Failures of single steps are ignored, as a backup must not stop a save.
  for (int32_t i = maxVersions_ - 1; i >= 0; --i) {
    const std::filesystem::path from = BackupFileName(fileName, i);
    if (std::filesystem::exists(from, ec)) std::filesystem::rename(from, BackupFileName(fileName, i + 1), ec);
    FaultPoint("shifted " + std::to_string(i));
  }
  std::filesystem::rename(fresh, BackupFileName(fileName, 0), ec);
  if (ec) std::filesystem::remove(fresh, ec);
  SyncFolder(folder);
  FaultPoint("done");
}
