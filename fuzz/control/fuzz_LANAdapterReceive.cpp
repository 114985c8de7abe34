// Feeds arbitrary bytes, as a run of reads (the first byte of each gives its length), into a
// LAN adapter device's receive path, and each chunk as pending text into the timecode
// parsing with MIDI and free timecode on: no crash, and nothing kept beyond the line limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "control/adapters/KEL_LAN_Adapter_Device.h"
#include "control/adapters/KEL_LAN_Adapter_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "project/TimecodeChase.h"
#include "tests/support/StillChaseEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TStillChaseEngine engine;
  static TTimecodeChase chase(engine);
  static TKEL_LAN_Adapter_Manager* manager = [] {
    ProgramClosing = false;
    auto* m = new TKEL_LAN_Adapter_Manager([] { return 1000u; });
    m->SetEngine(&engine, &chase);
    m->SetAdapterCount(1);
    return m;
  }();
  TKEL_LAN_Adapter_Device& device = *manager->GetDevice(0);
  TKEL_LAN_Adapter_InputsPreset* preset = device.Preset();
  device.SetEnableTimecodeReading(true);
  device.EnableFreeTimecodeReading = true;
  device.FreeTimeCodeBaseString = "TC=";
  device.FreeTimeCodeFormatString = "HH_HHHH";
  device.FreeTimeCodeMultiplicator = 1.0f;
  size_t i = 0;
  while (i < size) {
    const size_t length = std::min<size_t>(size - i, size_t(data[i]) * 53 + 1);
    const std::string chunk(reinterpret_cast<const char*>(data) + i, length);
    i += length;
    device.ReceiveData(chunk);
    if (device.Client().Framer.PendingBytes() > 64 * 1024) __builtin_trap();
    std::string text = chunk + "\n";
    bool taken = false;
    if (preset) preset->ParseTimecodeLine(device, text, taken);
    int64_t value = 0;
    (void)TKEL_LAN_Adapter_InputsPreset::ParseFreeTimecodeDigits(chunk, device.FreeTimeCodeFormatString, value);
  }
  return 0;
}
