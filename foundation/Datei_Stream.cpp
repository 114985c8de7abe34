/*
 * Reads and writes binary values and text lines through one position, pos_, with optional
 * buffering in both directions. The typed functions go through WriteBuffer and ReadBuffer, text
 * lines are read through Peek, and PRead and PWrite do the transfers to and from the file. Pending
 * writes are flushed before a read, a seek or a size query, so these work on the file as written.
 * Failures are kept in flags: writeFailed_ for lost writes and readPastEnd_ for reads that came up
 * short. A caller that must know its data reached the file checks Flush before closing.
 */
#include "foundation/Datei_Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/Globale_Routines.h"
#include "foundation/TextEncoding.h"
#include "foundation/UserDialogs.h"

// A non-zero result makes that attempt fail with the value as errno; 0 lets the real open go on.
std::function<int(const std::filesystem::path&, int)> KELFileStreamOpenFaultHook;
// Counts what PRead fetches, so bytes served again from a read buffer are not added. Atomic so
// that streams in different threads can share it.
std::atomic<int64_t> KELFileStreamBytesRead{0};

// ---- Extended floats ----

namespace {
constexpr int kExtendedBias = 16383;
// The 80-bit format stores the leading 1 of the mantissa explicitly, in this top bit.
constexpr uint64_t kIntegerBit = 0x8000000000000000ULL;
}  // namespace

// Takes the mantissa as a whole number and scales it by 2^(exponent - bias - 63). For 1.0 the
// exponent field is 16383 and the mantissa 2^63, so the result is 2^63 * 2^-63 = 1.
long double ExtendedToLongDouble(const uint8_t bytes[10]) {
  uint64_t mantissa = 0;
  for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | bytes[i];
  const unsigned signExponent = bytes[8] | (unsigned(bytes[9]) << 8);
  const bool negative = (signExponent & 0x8000) != 0;
  const int exponent = int(signExponent & 0x7FFF);
  long double value;
  if (exponent == 0x7FFF) {
    // Infinity has only the integer bit; anything else there is a NaN.
    value = (mantissa & ~kIntegerBit) == 0 ? std::numeric_limits<long double>::infinity()
                                           : std::numeric_limits<long double>::quiet_NaN();
  } else if (exponent == 0) {
    // Zero and denormals: mantissa * 2^(1 - bias - 63).
    value = std::ldexp(static_cast<long double>(mantissa), 1 - kExtendedBias - 63);
  } else if ((mantissa & kIntegerBit) == 0) {
    // An "unnormal" (integer bit clear) is no valid operand for the x87; it loads as NaN.
    value = std::numeric_limits<long double>::quiet_NaN();
  } else {
    value = std::ldexp(static_cast<long double>(mantissa), exponent - kExtendedBias - 63);
  }
  // The sign is applied last, so a zero with its sign bit set comes back as -0.
  return negative ? -value : value;
}

// For -2.5 the magnitude is 0.625 * 2^2, so the exponent field is 2 - 1 + 16383 = 0x4000 and the
// mantissa is 0.625 * 2^64 = 0xA000000000000000. With the sign bit the last two bytes are 00 C0.
void LongDoubleToExtended(long double value, uint8_t bytes[10]) {
  uint64_t mantissa = 0;
  unsigned exponent = 0;
  // signbit also sees the sign of -0, which a comparison with 0 would miss.
  const bool negative = std::signbit(value);
  if (std::isnan(value)) {
    exponent = 0x7FFF;
    mantissa = 0xC000000000000000ULL;  // quiet NaN
  } else if (std::isinf(value)) {
    exponent = 0x7FFF;
    mantissa = kIntegerBit;
  } else if (value != 0) {
    const long double magnitude = std::fabs(value);
    int e = 0;
    const long double fraction = std::frexp(magnitude, &e);  // magnitude = fraction * 2^e, [0.5, 1)
    const int biased = e - 1 + kExtendedBias;
    if (biased >= 0x7FFF) {
      exponent = 0x7FFF;  // only where long double is wider than 80 bits
      mantissa = kIntegerBit;
    } else if (biased <= 0) {
      // Denormal: the exponent field is 0 and the value is mantissa * 2^(1 - bias - 63).
      const long double scaled = std::ldexp(magnitude, kExtendedBias - 1 + 63);
      mantissa = scaled < 0x1p64L ? static_cast<uint64_t>(scaled) : ~0ULL;
    } else {
      exponent = unsigned(biased);
      // fraction * 2^64 is below 2^64 and holds at most 64 significant bits.
      mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    }
  }
  for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(mantissa >> (8 * i));
  const unsigned signExponent = exponent | (negative ? 0x8000u : 0u);
  bytes[8] = uint8_t(signExponent);
  bytes[9] = uint8_t(signExponent >> 8);
}

// ---- Stream ----

namespace {
constexpr int32_t kBufferSize = 64 * 1024;
constexpr int32_t kUnbufferedChunk = 256;  // what a text-line scan reads at a time without a buffer
constexpr char kErrorCaption[] = "TKELFileStream error";
}  // namespace

// A mode outside -1..1 is stored as 2. A failed open does not throw here; callers test IsOpen.
TKELFileStream::TKELFileStream(const std::filesystem::path& fileName, int16_t mode, bool buffered,
                               bool showErrors)
    : fileName_(fileName), mode_(mode < -1 || mode > 1 ? int16_t(2) : mode), buffered_(buffered) {
  Open(showErrors);
}

TKELFileStream::~TKELFileStream() { Close(); }

void TKELFileStream::ShowError(const std::string& text) const {
  TMOXDialogWithTimeOut::MessageBoxWithTimeOut(text, kErrorCaption, 20000, MB_OK);
}

bool TKELFileStream::Open(bool showErrors) {
  // An open stream only goes back to its start; the file is not opened or emptied a second time.
  if (IsOpen()) {
    SetPosition(0);
    return true;
  }
  cachedSize_ = -1;
  pos_ = 0;
  readStart_ = readLength_ = 0;
  writeBuffer_.clear();
  writeFailed_ = false;
  readPastEnd_ = false;

  auto tryOpen = [this](int flags) {
    if (KELFileStreamOpenFaultHook) {
      if (const int fault = KELFileStreamOpenFaultHook(fileName_, flags)) {
        errno = fault;
        return -1;
      }
    }
    int fd;
    do {
      fd = ::open(fileName_.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
  };

  int fd = -1;
  switch (mode_) {
    case -1:
      // Creates the file or empties it. Read access is included, so written data can be read back.
      fd = tryOpen(O_RDWR | O_CREAT | O_TRUNC);
      readOnly_ = false;
      break;
    case 0:
      fd = tryOpen(O_RDONLY);
      readOnly_ = true;
      break;
    case 1:
      // Without O_CREAT the file must already exist, and its content is kept.
      fd = tryOpen(O_WRONLY);
      readOnly_ = false;
      break;
    default:
      fd = tryOpen(O_RDWR);
      readOnly_ = false;
      // Only a refusal of write access leads to the read-only attempt; other errors, such as a
      // missing file, are final.
      if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = tryOpen(O_RDONLY);
        if (fd >= 0) {
          readOnly_ = true;
          // A later Open of this object then goes straight to read-only.
          mode_ = 0;
        }
      }
      break;
  }
  if (fd >= 0) {
    // A folder opens read-only on Linux but is no file.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    if (showErrors)
      ShowError(fileName_.string() +
                "\r\nOpen file error: File not found, file write-protected or already open.");
    return false;
  }
  fd_ = fd;
  if (buffered_) readBuffer_.resize(kBufferSize);
  return true;
}

void TKELFileStream::Close() {
  if (!IsOpen()) return;
  // Needs the descriptor, so it comes before the close. A failure stays in writeFailed_ until the
  // next Open.
  Flush();
  ::close(fd_);
  fd_ = -1;
  pos_ = 0;
  cachedSize_ = -1;
  readStart_ = readLength_ = 0;
}

// pread gets its offset with each call, so the descriptor's own position plays no part. Short
// reads are continued; a result below count means the end of the file or an error.
int32_t TKELFileStream::PRead(void* buffer, int32_t count, int32_t offset) {
  auto* dst = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, dst + done, size_t(count - done), off_t(offset) + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += int32_t(n);
  }
  KELFileStreamBytesRead += done;
  return done;
}

// Continues short writes until everything is out. After a failure, part of the block may already
// be in the file.
bool TKELFileStream::PWrite(const void* buffer, int32_t count, int32_t offset) {
  const auto* src = static_cast<const uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd_, src + done, size_t(count - done), off_t(offset) + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      writeFailed_ = true;
      return false;
    }
    done += int32_t(n);
  }
  return true;
}

// Writes at writeStart_, so pos_ does not move. The buffer is emptied even after a failure, and an
// empty buffer still reports an earlier one.
bool TKELFileStream::Flush() {
  if (writeBuffer_.empty()) return !writeFailed_;
  const bool ok = IsOpen() && PWrite(writeBuffer_.data(), int32_t(writeBuffer_.size()), writeStart_);
  if (!ok) writeFailed_ = true;
  writeBuffer_.clear();
  cachedSize_ = -1;
  return ok;
}

// Returns count or 0, not a part. With a buffer, count means that the bytes were accepted; a disk
// error may come with a later Flush.
int32_t TKELFileStream::WriteBuffer(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  // Written as a subtraction because pos_ + count itself could overflow.
  if (!IsOpen() || readOnly_ || count > INT32_MAX - pos_) {
    writeFailed_ = true;
    return 0;
  }
  cachedSize_ = -1;
  // Keep the read buffer true to the file.
  const int32_t from = std::max(pos_, readStart_);
  const int32_t to = std::min(pos_ + count, readStart_ + readLength_);
  // Updates the overlap with the read buffer. With bytes 100..149 buffered and 10 bytes written at
  // 145, from is 145 and to is 150, so five bytes change at index 45.
  if (from < to)
    std::memcpy(readBuffer_.data() + (from - readStart_),
                static_cast<const uint8_t*>(buffer) + (from - pos_), size_t(to - from));

  if (buffered_) {
    // The write buffer holds one unbroken run, so a write elsewhere first sends the old run out.
    if (!writeBuffer_.empty() && pos_ != writeStart_ + int32_t(writeBuffer_.size())) Flush();
    // With 60000 bytes held and 10000 to come, the 60000 go out first. A block of kBufferSize or
    // more therefore finds the buffer empty and can go straight to the file in the right order.
    if (int32_t(writeBuffer_.size()) + count > kBufferSize) Flush();
    if (count >= kBufferSize) {
      if (!PWrite(buffer, count, pos_)) return 0;
    } else {
      if (writeBuffer_.empty()) {
        writeBuffer_.reserve(kBufferSize);
        writeStart_ = pos_;
      }
      const auto* src = static_cast<const uint8_t*>(buffer);
      writeBuffer_.insert(writeBuffer_.end(), src, src + count);
    }
  } else if (!PWrite(buffer, count, pos_)) {
    return 0;
  }
  pos_ += count;
  return count;
}

int32_t TKELFileStream::ReadBuffer(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  if (!IsOpen()) {
    readPastEnd_ = true;
    return 0;
  }
  // Pending bytes are not in the file yet, and pread would miss them.
  if (!writeBuffer_.empty()) Flush();
  count = std::min(count, INT32_MAX - pos_);
  auto* dst = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    const int32_t want = count - done;
    // A request for 100000 bytes with 1000 buffered copies those first and then reads 99000
    // directly, as that is at least kBufferSize. A smaller rest refills the buffer and goes round
    // again.
    if (buffered_ && pos_ >= readStart_ && pos_ < readStart_ + readLength_) {
      const int32_t n = std::min(want, readStart_ + readLength_ - pos_);
      std::memcpy(dst + done, readBuffer_.data() + (pos_ - readStart_), size_t(n));
      done += n;
      pos_ += n;
    } else if (!buffered_ || want >= kBufferSize) {
      const int32_t n = PRead(dst + done, want, pos_);
      done += n;
      pos_ += n;
      // PRead has already continued short reads, so another round would bring nothing more.
      break;
    } else {
      readStart_ = pos_;
      readLength_ = PRead(readBuffer_.data(), std::min(kBufferSize, INT32_MAX - pos_), pos_);
      if (readLength_ == 0) break;
    }
  }
  if (done < count) readPastEnd_ = true;
  return done;
}

// Shows the bytes from offset on without moving pos_ and returns how many there are, 0 at the end
// of the file. data is good only until the next fill of the read buffer.
int32_t TKELFileStream::Peek(int32_t offset, const uint8_t*& data) {
  if (!buffered_) {
    if (readBuffer_.size() < size_t(kUnbufferedChunk)) readBuffer_.resize(kUnbufferedChunk);
    readStart_ = offset;
    readLength_ = PRead(readBuffer_.data(), std::min(kUnbufferedChunk, INT32_MAX - offset), offset);
  } else if (offset < readStart_ || offset >= readStart_ + readLength_) {
    readStart_ = offset;
    readLength_ = PRead(readBuffer_.data(), std::min(kBufferSize, INT32_MAX - offset), offset);
  }
  data = readBuffer_.data() + (offset - readStart_);
  return readStart_ + readLength_ - offset;
}

bool TKELFileStream::SetPosition(int32_t offset) {
  if (!IsOpen() || offset < 0) {
    ShowError("SetFilePointer failed");
    return false;
  }
  // The read buffer is kept, so a jump back inside it needs no new disk read. An offset past the
  // end is accepted.
  Flush();
  pos_ = offset;
  return true;
}

// The size is remembered until the next write or flush. A file too large for 32 bits is reported
// as INT32_MAX.
int32_t TKELFileStream::GetSize() {
  if (!IsOpen()) return 0;
  if (cachedSize_ < 0) {
    Flush();
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return 0;
    cachedSize_ = st.st_size > INT32_MAX ? INT32_MAX : int32_t(st.st_size);
  }
  return cachedSize_;
}

// Puts the number together from its lowest byte up, whatever the machine's byte order: 01 02 00 00
// gives 513. A short read gives 0 and not a partial number; readPastEnd_ tells it from a stored 0.
template <typename T>
T TKELFileStream::ReadLittleEndian() {
  uint8_t bytes[sizeof(T)] = {};
  if (ReadBuffer(bytes, sizeof(T)) != int32_t(sizeof(T))) return 0;
  std::make_unsigned_t<T> value = 0;
  for (int i = int(sizeof(T)) - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return static_cast<T>(value);
}

template <typename T>
void TKELFileStream::WriteLittleEndian(T value) {
  uint8_t bytes[sizeof(T)];
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = uint8_t(bits >> (8 * i));
  WriteBuffer(bytes, sizeof(T));
}

void TKELFileStream::WriteBoolean(bool value) { WriteByte(value ? 1 : 0); }
bool TKELFileStream::ReadBoolean() { return ReadByte() != 0; }

void TKELFileStream::WriteByte(uint8_t value) { WriteBuffer(&value, 1); }
uint8_t TKELFileStream::ReadByte() {
  uint8_t value = 0;
  return ReadBuffer(&value, 1) == 1 ? value : 0;
}

void TKELFileStream::WriteInteger(int32_t value) { WriteLittleEndian(value); }
int32_t TKELFileStream::ReadInteger() { return ReadLittleEndian<int32_t>(); }
void TKELFileStream::WriteInt64(int64_t value) { WriteLittleEndian(value); }
int64_t TKELFileStream::ReadInt64() { return ReadLittleEndian<int64_t>(); }

void TKELFileStream::WriteExtended(long double value) {
  uint8_t bytes[10];
  LongDoubleToExtended(value, bytes);
  WriteBuffer(bytes, 10);
}

long double TKELFileStream::ReadExtended() {
  uint8_t bytes[10];
  if (ReadBuffer(bytes, 10) != 10) return 0;
  return ExtendedToLongDouble(bytes);
}

// Stored as a 4-byte length and the bytes, without a terminator: "ab" becomes 02 00 00 00 61 62.
void TKELFileStream::WriteString(const std::string& value) {
  if (value.size() > size_t(INT32_MAX)) {
    writeFailed_ = true;
    return;
  }
  WriteInteger(int32_t(value.size()));
  WriteBuffer(value.data(), int32_t(value.size()));
}

std::string TKELFileStream::ReadString() {
  const int32_t length = ReadInteger();
  if (length < 1) return {};
  // Checked against the bytes left before anything is allocated.
  if (length > GetSize() - pos_) {
    readPastEnd_ = true;
    return {};
  }
  std::string raw(size_t(length), '\0');
  if (ReadBuffer(raw.data(), length) != length) return {};
  return DecodeText8Bit(raw);
}

void TKELFileStream::WriteByteArray(const std::vector<uint8_t>& bytes) {
  if (bytes.size() > size_t(INT32_MAX)) {
    writeFailed_ = true;
    return;
  }
  WriteInteger(int32_t(bytes.size()));
  WriteBuffer(bytes.data(), int32_t(bytes.size()));
}

// Unlike ReadString, a length beyond the end still yields what is there: 100 with 40 bytes left
// gives 40 bytes and sets readPastEnd_.
std::vector<uint8_t> TKELFileStream::ReadByteArray() {
  const int32_t length = ReadInteger();
  if (length <= 0) return {};
  // A corrupt length cannot make us allocate more than the file holds.
  if (length > GetSize() - pos_) readPastEnd_ = true;
  // The lower limit of 0 covers a position past the end, where the difference is negative.
  std::vector<uint8_t> bytes(size_t(std::clamp(GetSize() - pos_, 0, length)));
  bytes.resize(size_t(ReadBuffer(bytes.data(), int32_t(bytes.size()))));
  return bytes;
}

// Marks a place for ReadIndexString with the offset just behind the integer itself: at position 20
// it stores 24, followed by the tag.
void TKELFileStream::WriteIndexString(const std::string& tag) {
  if (!IsOpen()) return;
  WriteInteger(pos_ + 4);
  WriteString(tag);
}

bool TKELFileStream::ReadIndexString(const std::string& tag) {
  if (!IsOpen()) return false;
  const int32_t stored = ReadInteger();
  // ReadInteger has moved pos_ by 4, so the two agree only when the reader stands where the writer
  // stood.
  if (stored != pos_) {
    ShowError("ReadIndexString failed");
    return false;
  }
  return SameTextLocked(ReadString(), tag);
}

// The text is not checked for line ends. A CR inside it would split the line on reading, which
// EncodeValue prevents for section file values.
void TKELFileStream::WriteTextLine(const std::string& text) {
  if (text.size() > size_t(INT32_MAX - 2)) {
    writeFailed_ = true;
    return;
  }
  WriteBuffer(text.data(), int32_t(text.size()));
  WriteBuffer("\r\n", 2);
}

// Skips blank lines; false means that no text is left or the stream is closed. A returned line can
// still be empty when its text starts with a NUL, so callers test for that before looking at
// line[0].
bool TKELFileStream::ReadTextLine(std::string& line) {
  line.clear();
  if (!IsOpen()) return false;
  if (!writeBuffer_.empty()) Flush();
  const uint8_t* data = nullptr;
  // Skip the line ends (and so the empty lines) before the text.
  for (;;) {
    const int32_t n = Peek(pos_, data);
    if (n <= 0) {
      if (!buffered_) readLength_ = 0;
      return false;
    }
    int32_t i = 0;
    while (i < n && (data[i] == '\r' || data[i] == '\n')) ++i;
    pos_ += i;
    if (i < n) break;
  }
  // Collect up to the next line end; a line has no length limit.
  const bool lfEnds = lineEnds_ == TLineEnds::CrOrLf;
  // Goes on over several chunks when a line crosses the end of the buffer. A last line without a
  // terminator is returned too.
  for (;;) {
    const int32_t n = Peek(pos_, data);
    if (n <= 0) break;
    int32_t i = 0;
    while (i < n && data[i] != '\r' && (!lfEnds || data[i] != '\n')) ++i;
    line.append(reinterpret_cast<const char*>(data), size_t(i));
    pos_ += i;
    if (i < n) {
      ++pos_;  // the terminator; an LF after a CR is skipped by the next call
      break;
    }
  }
  if (!buffered_) readLength_ = 0;  // no stale bytes are kept without a buffer
  // pos_ is already past the whole line, so what follows the NUL is dropped and not read as a new
  // line.
  const size_t nul = line.find('\0');
  if (nul != std::string::npos) line.erase(nul);
  // Decided line by line, so one file may hold both encodings.
  if (!IsValidUtf8(line)) line = Windows1252ToUtf8(line);
  return true;
}
