/*
 * Finds, reads and writes RIFF chunks with positional I/O on one descriptor, keeping the
 * sequential position itself instead of in the kernel. Descend and CreateChunk fill in a chunk
 * description and leave the position at its contents, Read and Write advance it, and Ascend can
 * turn the distance travelled into the size field. The form type word counts in the size on disk
 * but not in TRiffChunk::Size, so 4 is added or taken off wherever the two meet.
 */
#include "platform/RiffFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <cerrno>
#include <vector>

namespace platform {

namespace {

constexpr uint32_t kRiff = RiffCode("RIFF");
constexpr uint32_t kList = RiffCode("LIST");

uint32_t Le32(const uint8_t* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }
void PutLe32(uint8_t* b, uint32_t v) {
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
  b[2] = uint8_t(v >> 16);
  b[3] = uint8_t(v >> 24);
}

}  // namespace

TRiffFile::~TRiffFile() { Close(); }

std::function<int(const std::filesystem::path& path, int flags)> RiffFileOpenFaultHook;

bool TRiffFile::Open(const std::filesystem::path& path, TRiffOpenMode mode) {
  Close();
  int flags = O_CLOEXEC;
  switch (mode) {
    case TRiffOpenMode::ReadOnly: flags |= O_RDONLY; break;
    case TRiffOpenMode::ReadWrite: flags |= O_RDWR; break;
    case TRiffOpenMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  // Asked after Close, so a simulated failure leaves the object closed just as a real one does; 0
  // lets the real open go ahead.
  if (RiffFileOpenFaultHook) {
    if (const int error = RiffFileOpenFaultHook(path, flags)) {
      errno = error;
      return false;
    }
  }
  fd_ = ::open(path.c_str(), flags, 0666);
  if (fd_ < 0) return false;
  writable_ = mode != TRiffOpenMode::ReadOnly;
  position_ = 0;
  return true;
}

void TRiffFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  writable_ = false;
  position_ = 0;
}

void TRiffFile::Swap(TRiffFile& other) noexcept {
  std::swap(fd_, other.fd_);
  std::swap(writable_, other.writable_);
  std::swap(position_, other.position_);
}

bool TRiffFile::Descend(TRiffChunk& chunk, uint32_t id, const TRiffChunk* parent, uint32_t formType) {
  const int64_t fileSize = FileSize();
  if (fileSize < 0) return false;
  int64_t pos = parent ? parent->DataOffset : 0;
  // The parent is read in full before chunk is written, so one object may serve as both.
  const int64_t end = parent ? std::min(fileSize, parent->DataOffset + int64_t(parent->Size)) : fileSize;
  while (pos + 8 <= end) {
    uint8_t header[12];
    if (ReadAt(pos, header, 8) != 8) return false;
    const uint32_t chunkId = Le32(header);
    const uint32_t size = Le32(header + 4);
    const bool isForm = chunkId == kRiff || chunkId == kList;
    const int64_t contents = pos + 8;
    // Never negative, because the loop condition guarantees the 8 header bytes before end.
    int64_t available = std::min<int64_t>(size, end - contents);
    if (chunkId == id) {
      bool match = true;
      uint32_t form = 0;
      if (isForm) {
        if (available < 4 || ReadAt(contents, header + 8, 4) != 4) {
          match = false;
        } else {
          form = Le32(header + 8);
          match = formType == 0 || form == formType;
        }
      }
      if (match) {
        chunk = TRiffChunk{};
        chunk.Id = chunkId;
        chunk.FormType = form;
        chunk.HeaderOffset = pos;
        // For a form the contents start behind the type word: a LIST at 12 with header size 30
        // gives DataOffset 24 and Size 26.
        chunk.DataOffset = contents + (isForm ? 4 : 0);
        chunk.Size = uint32_t(std::max<int64_t>(0, available - (isForm ? 4 : 0)));
        position_ = chunk.DataOffset;
        return true;
      }
    }
    // Chunks are padded to an even length.
    pos = contents + int64_t(size) + (size & 1);
  }
  return false;
}

bool TRiffFile::Ascend(TRiffChunk& chunk, bool sizeFromPosition) {
  // A clean chunk is left without any I/O, and the position stays where it was.
  if (!chunk.Dirty) return true;
  if (sizeFromPosition) {
    // The position must stand at the end of the contents: DataOffset 20 and position 25 give size
    // 5. The pad byte after odd contents is left to the caller.
    const int64_t size = position_ - chunk.DataOffset;
    if (size < 0 || size > int64_t(UINT32_MAX)) return false;
    chunk.Size = uint32_t(size);
  }
  if (!WriteChunkSize(chunk)) return false;
  chunk.Dirty = false;
  return true;
}

bool TRiffFile::CreateChunk(TRiffChunk& chunk, uint32_t id, uint32_t formType) {
  const bool isForm = id == kRiff || id == kList;
  uint8_t header[12];
  PutLe32(header, id);
  // A new form already holds its type word, hence 4; the final size arrives with Ascend or
  // WriteChunkSize.
  PutLe32(header + 4, isForm ? 4 : 0);
  PutLe32(header + 8, formType);
  chunk = TRiffChunk{};
  chunk.Id = id;
  chunk.FormType = isForm ? formType : 0;
  chunk.HeaderOffset = position_;
  chunk.DataOffset = position_ + (isForm ? 12 : 8);
  chunk.Dirty = true;
  return Write(header, isForm ? 12 : 8) == (isForm ? 12 : 8);
}

bool TRiffFile::WriteChunkSize(const TRiffChunk& chunk) {
  const bool isForm = chunk.Id == kRiff || chunk.Id == kList;
  const int64_t size = int64_t(chunk.Size) + (isForm ? 4 : 0);
  // A form of 4294967292 bytes would need 4294967296 in the field and is refused.
  if (size > int64_t(UINT32_MAX)) return false;
  uint8_t field[4];
  PutLe32(field, uint32_t(size));
  return WriteAt(chunk.HeaderOffset + 4, field, 4) == 4;
}

bool TRiffFile::Seek(int64_t offset) {
  if (fd_ < 0 || offset < 0) return false;
  position_ = offset;
  return true;
}

int64_t TRiffFile::Read(void* buffer, int64_t count) {
  const int64_t done = ReadAt(position_, buffer, count);
  if (done > 0) position_ += done;
  return done;
}

int64_t TRiffFile::Write(const void* buffer, int64_t count) {
  const int64_t done = WriteAt(position_, buffer, count);
  if (done > 0) position_ += done;
  return done;
}

int64_t TRiffFile::ReadAt(int64_t offset, void* buffer, int64_t count) const {
  if (fd_ < 0 || offset < 0 || count < 0) return -1;
  int64_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  // pread may deliver less than asked, so it repeats until count is reached or the file ends; a
  // short result therefore means end of file.
  while (done < count) {
    const ssize_t n = ::pread(fd_, out + done, size_t(count - done), off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t TRiffFile::WriteAt(int64_t offset, const void* buffer, int64_t count) {
  if (fd_ < 0 || !writable_ || offset < 0 || count < 0) return -1;
  int64_t done = 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    const ssize_t n = ::pwrite(fd_, in + done, size_t(count - done), off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes already written are reported instead of the error, so callers compare the result
      // with count.
      return done > 0 ? done : -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

bool TRiffFile::MoveBytes(int64_t from, int64_t to, int64_t count) {
  if (count <= 0 || from == to) return true;
  std::vector<uint8_t> buffer(size_t(std::min<int64_t>(count, 65536)));
  const int64_t piece = int64_t(buffer.size());
  // Walk from the end when moving up, so that nothing is overwritten before it is read.
  for (int64_t done = 0; done < count; done += piece) {
    const int64_t n = std::min(piece, count - done);
    // Moving 100000 bytes up copies 65536 from offset 34464 first, then the 34464 at offset 0. A
    // failure midway leaves the range partly moved.
    const int64_t at = to > from ? count - done - n : done;
    if (ReadAt(from + at, buffer.data(), n) != n) return false;
    if (WriteAt(to + at, buffer.data(), n) != n) return false;
  }
  return true;
}

int64_t TRiffFile::FileSize() const {
  if (fd_ < 0) return -1;
  // This shifts the kernel's file offset, which does no harm because pread and pwrite ignore it.
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  return end < 0 ? -1 : int64_t(end);
}

bool TRiffFile::Truncate(int64_t size) { return fd_ >= 0 && writable_ && ::ftruncate(fd_, off_t(size)) == 0; }

// A read-only file has nothing to sync and succeeds.
bool TRiffFile::Flush() { return fd_ >= 0 && (!writable_ || ::fdatasync(fd_) == 0); }

}  // namespace platform
