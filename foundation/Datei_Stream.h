#pragma once
// The program's binary file stream: little-endian values, length-prefixed strings and byte
// arrays, index tags that let a reader check its position, and text lines. Sizes and
// offsets are 32-bit signed, so a stream reaches 2 GiB at most. With Buffered, many small
// reads and writes share one system call (a read buffer and a write buffer, the latter
// flushed on seek, size, read and close).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The 80-bit extended float (sign, 15-bit exponent biased by 16383, 64-bit mantissa with an
// explicit integer bit; little-endian) to and from long double. 1.0 is
// 00 00 00 00 00 00 00 80 FF 3F.
long double ExtendedToLongDouble(const uint8_t bytes[10]);
void LongDoubleToExtended(long double value, uint8_t bytes[10]);

class TKELFileStream {
 public:
  // mode: -1 create (an existing file is truncated), 0 read, 1 write, any other value
  // read/write falling back to read-only (mode 0) when the file cannot be written.
  // Opens at once; when that fails the stream stays closed and every read or write fails.
  TKELFileStream(const std::filesystem::path& fileName, int16_t mode, bool buffered,
                 bool showErrors);
  virtual ~TKELFileStream();
  TKELFileStream(const TKELFileStream&) = delete;
  TKELFileStream& operator=(const TKELFileStream&) = delete;

  // Already open: only seeks to 0.
  bool Open(bool showErrors);
  void Close();  // writes what is pending first
  bool IsOpen() const { return fd_ >= 0; }
  // Writes the pending bytes; False when that failed (WriteFailed is then set).
  bool Flush();

  // For callers that share one stream between threads; the stream does not lock itself.
  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }

  int32_t WriteBuffer(const void* buffer, int32_t count);  // bytes taken
  int32_t ReadBuffer(void* buffer, int32_t count);         // bytes read
  int32_t GetPosition() const { return pos_; }
  // From the start; a negative offset or a closed stream shows "SetFilePointer failed".
  bool SetPosition(int32_t offset);
  int32_t GetSize();

  // A typed read with fewer bytes left than its width gives 0 (False).
  void WriteBoolean(bool value);
  bool ReadBoolean();
  void WriteByte(uint8_t value);
  uint8_t ReadByte();
  void WriteInteger(int32_t value);
  int32_t ReadInteger();
  void WriteInt64(int64_t value);
  int64_t ReadInt64();
  void WriteExtended(long double value);
  long double ReadExtended();
  // Integer length, then the UTF-8 bytes. Reading: "" for a length below 1 or past the end
  // of the file (the position then stays after the length); the bytes are UTF-8 when
  // valid, else Windows-1252.
  void WriteString(const std::string& value);
  std::string ReadString();
  // Integer length, then the bytes. Reading: empty for a negative length; a length past the
  // end of the file gives the bytes that are there.
  void WriteByteArray(const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> ReadByteArray();
  // An Integer holding the offset just after it, then the tag as a String.
  void WriteIndexString(const std::string& tag);
  // False for a closed stream, a different tag (case-insensitive) or a wrong offset (the
  // last shows "ReadIndexString failed" and leaves the tag unread).
  bool ReadIndexString(const std::string& tag);
  void WriteTextLine(const std::string& text);  // the text, then CR LF
  // Skips CR and LF, then takes the text up to the next line end (any length; text after a
  // NUL byte is dropped). False at the end of the file with no text left.
  bool ReadTextLine(std::string& line);
  // What ends a line for ReadTextLine: CR or LF (the default, so LF-only files read), or
  // CR alone, as files written with CR LF lines need when a bare LF is part of a line.
  enum class TLineEnds : uint8_t { CrOrLf, CrOnly };
  void SetLineEnds(TLineEnds ends) { lineEnds_ = ends; }
  TLineEnds LineEnds() const { return lineEnds_; }

  const std::filesystem::path& FileName() const { return fileName_; }
  int16_t Mode() const { return mode_; }
  bool Buffered() const { return buffered_; }
  bool ReadOnly() const { return readOnly_; }
  // Set when a write or a flush failed (disk full, past 2 GiB, read-only or closed stream);
  // cleared by Open.
  bool WriteFailed() const { return writeFailed_; }
  // Set when a read wanted more bytes than were left (a typed read, ReadBuffer, or a string
  // or byte array whose length runs past the end); it stays set until cleared or Open, so a
  // reader of records can check once per record however the record was read. Text lines do
  // not set it: their end of file is the normal end.
  bool ReadPastEnd() const { return readPastEnd_; }
  void ClearReadPastEnd() { readPastEnd_ = false; }

 private:
  int32_t PRead(void* buffer, int32_t count, int32_t offset);
  bool PWrite(const void* buffer, int32_t count, int32_t offset);
  // The bytes from offset on that a scan can look at; 0 at the end of the file.
  int32_t Peek(int32_t offset, const uint8_t*& data);
  template <typename T>
  T ReadLittleEndian();
  template <typename T>
  void WriteLittleEndian(T value);
  void ShowError(const std::string& text) const;

  std::filesystem::path fileName_;
  int16_t mode_;
  bool buffered_;
  bool readOnly_ = false;
  bool writeFailed_ = false;
  bool readPastEnd_ = false;
  TLineEnds lineEnds_ = TLineEnds::CrOrLf;
  int fd_ = -1;
  int32_t pos_ = 0;
  int32_t cachedSize_ = -1;
  std::vector<uint8_t> readBuffer_;
  int32_t readStart_ = 0;
  int32_t readLength_ = 0;
  std::vector<uint8_t> writeBuffer_;
  int32_t writeStart_ = 0;
  std::recursive_mutex lock_;
};

// Carries the text lines of the section file.
class TKELStringFileStream : public TKELFileStream {
 public:
  using TKELFileStream::TKELFileStream;
};

// Test hooks. When set, the open hook is asked before every open(2) with its flags; a
// non-zero answer is taken as that call's errno.
extern std::function<int(const std::filesystem::path& fileName, int flags)> KELFileStreamOpenFaultHook;
// Bytes every stream has read from files (tests check that a scan reads a file once).
extern std::atomic<int64_t> KELFileStreamBytesRead;
