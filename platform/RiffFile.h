#pragma once
// RIFF files: chunks found by id (or, for "RIFF" and "LIST", by form type), entered and
// left as a stack of chunk descriptions, sizes rewritten on leaving a chunk marked dirty,
// and positional reads and writes on the file itself. Little-endian, as the format is.
//
// One object is one open file descriptor; it is not locked, so every caller that shares
// an object serialises its calls (the wave file does so under its own locks).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace platform {

// A four-character code as stored in the file ("RIFF", "fmt ", ...).
constexpr uint32_t RiffCode(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
         uint32_t(uint8_t(code[3])) << 24;
}

struct TRiffChunk {
  uint32_t Id = 0;
  uint32_t Size = 0;        // of the contents, as the header says (or as written)
  uint32_t FormType = 0;    // "RIFF" and "LIST" chunks only
  int64_t HeaderOffset = 0; // where the 8-byte header starts
  int64_t DataOffset = 0;   // first byte of the contents (after the form type, if any)
  bool Dirty = false;       // Ascend rewrites the size field
};

enum class TRiffOpenMode { ReadOnly, ReadWrite, Create };

// Tests make an open fail as the file system would: a non-zero answer is the errno the
// open gives (flags are open(2)'s). Empty in the program.
extern std::function<int(const std::filesystem::path& path, int flags)> RiffFileOpenFaultHook;

class TRiffFile {
 public:
  TRiffFile() = default;
  ~TRiffFile();
  TRiffFile(const TRiffFile&) = delete;
  TRiffFile& operator=(const TRiffFile&) = delete;

  // Create truncates or makes the file (read/write). False, and closed, on failure.
  bool Open(const std::filesystem::path& path, TRiffOpenMode mode);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  bool IsWritable() const { return writable_; }
  // Trades open files with another object, so a file opened beside one in use can take
  // its place in one step.
  void Swap(TRiffFile& other) noexcept;

  // Finds the chunk with that id inside parent (the whole file when parent is null) from
  // the parent's first contents byte on; with formType set only a "RIFF" or "LIST" chunk
  // of that form type matches. A chunk whose size runs past its parent's end (or the
  // file's end) is cut to what is there. Leaves the position at the chunk's contents.
  bool Descend(TRiffChunk& chunk, uint32_t id, const TRiffChunk* parent, uint32_t formType = 0);
  // Leaves a chunk: a dirty chunk gets its size set to (current end of its contents -
  // DataOffset) when sizeFromPosition, else to chunk.Size, written into its header.
  // False when the size does not fit 32 bits or the write failed.
  bool Ascend(TRiffChunk& chunk, bool sizeFromPosition);
  // Writes a chunk header (and the form type) at the position and enters the chunk.
  bool CreateChunk(TRiffChunk& chunk, uint32_t id, uint32_t formType = 0);
  // Rewrites a chunk's size field with chunk.Size now.
  bool WriteChunkSize(const TRiffChunk& chunk);

  // The current position for sequential use.
  bool Seek(int64_t offset);
  int64_t Position() const { return position_; }
  // Sequential reads and writes at the position; the number of bytes done, -1 on error.
  int64_t Read(void* buffer, int64_t count);
  int64_t Write(const void* buffer, int64_t count);
  // Positional: the position is left alone.
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) const;
  int64_t WriteAt(int64_t offset, const void* buffer, int64_t count);
  // Moves count bytes from one offset to another (overlapping ranges allowed).
  bool MoveBytes(int64_t from, int64_t to, int64_t count);

  int64_t FileSize() const;  // -1 when closed
  bool Truncate(int64_t size);
  bool Flush();

 private:
  int fd_ = -1;
  bool writable_ = false;
  int64_t position_ = 0;
};

}  // namespace platform
