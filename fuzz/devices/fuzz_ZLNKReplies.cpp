// Feeds arbitrary bytes as the answers the bus brings back: the four status answers, a
// stored infrared command and the type-21 text with its projector's own answer. The first
// byte picks the device type the answers are read for. No crash, no text longer than what
// came, no pulses beyond the count byte.
#include <cstddef>
#include <cstdint>

#include "devices/ZLNK_Scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t type = data[0];
  const uint8_t* reply = data + 1;
  const int32_t count = int32_t(size - 1 > 400 ? 400 : size - 1);
  TZLnkInfos_StatusRequest info;
  ParseZLNKSystemReturn(reply, count, info);
  if (info.InfoText.size() > size_t(count) + 96) __builtin_trap();
  info.TypeNumber = type;
  ParseZLNKSystemStatus(reply, count, info);
  ParseZLNKTrayPosition(reply, count, info);
  ParseZLNKKeys(reply, count, info);
  if (info.TraySize != 80 && info.TraySize != 140) __builtin_trap();
  TZLNKIRCode code;
  int32_t declared = 0;
  const bool complete = ParseZLNKIRAnswer(reply, count, code, declared);
  if (code.Pulses.size() > size_t(ZLNKIRMaxPulses) || code.Modulation < 0 || code.Modulation > 0xFFFF) __builtin_trap();
  if (complete && code.Pulses.size() != size_t(declared)) __builtin_trap();
  return 0;
}
