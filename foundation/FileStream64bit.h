#pragma once
// A plain file stream whose offsets and counts are 64-bit throughout, so files past 4 GiB
// seek and transfer unchanged (the network file transfer opens its files with it).
#include <cstdint>
#include <filesystem>

#include "foundation/KEL_Exceptions.h"

class EStreamError : public EKELException {
 public:
  using EKELException::EKELException;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class TFileStream64bit {
 public:
  // Access in the low bits; sharing flags (0x10..0x40) are accepted and have no effect here.
  static constexpr uint16_t fmCreate = 0xFF00;  // create or truncate, read and write
  static constexpr uint16_t fmOpenRead = 0x0000;
  static constexpr uint16_t fmOpenWrite = 0x0001;
  static constexpr uint16_t fmOpenReadWrite = 0x0002;
  enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

  // Throws EFCreateError (fmCreate) or EFOpenError when the file cannot be opened.
  TFileStream64bit(const std::filesystem::path& fileName, uint16_t mode);
  ~TFileStream64bit();
  TFileStream64bit(const TFileStream64bit&) = delete;
  TFileStream64bit& operator=(const TFileStream64bit&) = delete;

  int64_t Read(void* buffer, int64_t count);         // bytes read; 0 at the end or on error
  int64_t Write(const void* buffer, int64_t count);  // bytes written
  // The new offset from the start, the origin passed through; -1 when the seek failed.
  int64_t Seek(int64_t offset, TSeekOrigin origin);
  int64_t GetPosition();
  void SetPosition(int64_t offset);
  int64_t GetSize();
  bool SetSize(int64_t size);  // truncates or extends; the position stays

  const std::filesystem::path& FileName() const { return fileName_; }
  int Handle() const { return fd_; }

 private:
  std::filesystem::path fileName_;
  int fd_ = -1;
};
