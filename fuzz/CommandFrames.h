#pragma once
// Up to count command frames from a stream's offset, read whole before anything is kept,
// as undo and the binary copy do; what was read must write out and read back again.
#include <sys/mman.h>

#include <cstdint>
#include <exception>
#include <string>

#include "foundation/Datei_Stream.h"
#include "project/CommandRecords.h"

inline void ReadCommandFramesAndBack(const std::string& path, int32_t offset, int32_t count) {
  static const std::string copy = "/proc/self/fd/" + std::to_string(::memfd_create("frames", 0));
  TKELFileStream in(path, 0, true, false);
  in.SetPosition(offset);
  TCommandFrameBatch batch;
  try {
    batch.Read(in, count);
  } catch (const std::exception&) {
    return;
  }
  {
    TKELFileStream out(copy, -1, true, false);
    for (int32_t i = 0; i < batch.Count(); ++i) WriteCommandBinary(const_cast<TCustomCommand*>(batch.Frame(i)), out);
  }
  TKELFileStream back(copy, 0, true, false);
  TCommandFrameBatch again;
  try {
    again.Read(back, batch.Count());
  } catch (const std::exception&) {
    __builtin_trap();
  }
}
