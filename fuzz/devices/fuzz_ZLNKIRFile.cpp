// Feeds arbitrary bytes as an ".IRC" infrared command file: no crash, a loaded command
// within what the adapter takes, and a loaded file written back reads as the same.
#include <cstddef>
#include <cstdint>

#include "devices/ZLNK_Scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TZLNKIRFile file;
  if (ReadZLNKIRFile(data, size, file) != TZLNKIRFileResult::Loaded) return 0;
  if (file.Command.Pulses.size() > size_t(ZLNKIRMaxPulses) || file.Description.size() > size) __builtin_trap();
  if (file.Command.Modulation < 0 || file.Command.Modulation > 0xFFFF) __builtin_trap();
  const std::vector<uint8_t> written = WriteZLNKIRFile(file);
  TZLNKIRFile back;
  if (ReadZLNKIRFile(written.data(), written.size(), back) != TZLNKIRFileResult::Loaded) __builtin_trap();
  if (!(back.Command == file.Command) || back.Description != file.Description) __builtin_trap();
  return 0;
}
