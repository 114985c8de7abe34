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

namespace {

struct TStillEngine : ITimecodeChaseEngine {
  int64_t position = 0;
  uint8_t state = 1;
  float rate = 1.0f;
  int64_t GetPosition() const override { return position; }
  void SetPosition(int64_t p) override { position = p; }
  float GetPlaybackRate() const override { return rate; }
  void SetPlaybackRate(float r) override { rate = r; }
  uint8_t GetTransportState() const override { return state; }
  void SetTransportState(uint8_t s) override { state = s; }
  void PauseAt(int64_t p) override { position = p, state = 2; }
  bool IsProjectLoading() const override { return false; }
  bool HasActiveProject() const override { return true; }
  int64_t GetProjectLength() const override { return 3600LL * 10'000'000; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TStillEngine engine;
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
