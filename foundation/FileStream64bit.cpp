/*
 * Wraps one POSIX file descriptor that the constructor opens and the destructor closes. An open
 * that fails throws, so a constructed stream holds a valid descriptor. Read, Write and Seek share
 * the kernel's file offset, so each transfer starts where the last one ended.
 */
#include "foundation/FileStream64bit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

TFileStream64bit::TFileStream64bit(const std::filesystem::path& fileName, uint16_t mode)
    : fileName_(fileName) {
  int flags;
  // Tested before the mask below, because 0xFF00 & 3 is 0 and would open the file read-only.
  if (mode == fmCreate) {
    flags = O_RDWR | O_CREAT | O_TRUNC;
  } else {
    switch (mode & 3) {
      case fmOpenWrite: flags = O_WRONLY; break;
      case fmOpenReadWrite: flags = O_RDWR; break;
      default: flags = O_RDONLY; break;
    }
  }
  do {
    fd_ = ::open(fileName.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd_ < 0 && errno == EINTR);
  struct stat st {};
  // open(2) accepts a directory for reading, so it is turned away here; errno is set after close,
  // which may change it.
  if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode))) {
    ::close(fd_);
    fd_ = -1;
    errno = EISDIR;
  }
  if (fd_ < 0) {
    const std::string why = std::strerror(errno);
    if (mode == fmCreate) throw EFCreateError("Cannot create file \"" + fileName.string() + "\". " + why);
    throw EFOpenError("Cannot open file \"" + fileName.string() + "\". " + why);
  }
}

TFileStream64bit::~TFileStream64bit() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream64bit::Read(void* buffer, int64_t count) {
  auto* dst = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd_, dst + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the file and a negative value an error; both end the loop, and the caller
    // sees a count below the one asked for.
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream64bit::Write(const void* buffer, int64_t count) {
  const auto* src = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, src + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream64bit::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == soCurrent ? SEEK_CUR : origin == soEnd ? SEEK_END : SEEK_SET;
  return int64_t(::lseek(fd_, off_t(offset), whence));
}

int64_t TFileStream64bit::GetPosition() { return Seek(0, soCurrent); }
void TFileStream64bit::SetPosition(int64_t offset) { Seek(offset, soBeginning); }

int64_t TFileStream64bit::GetSize() {
  struct stat st {};
  return ::fstat(fd_, &st) == 0 ? int64_t(st.st_size) : -1;
}

bool TFileStream64bit::SetSize(int64_t size) {
  int rc;
  do {
    rc = ::ftruncate(fd_, off_t(size));
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}
