// Reads an arbitrary file as a LAN adapter inputs preset: nothing may crash, the inputs stay
// within their bound, and the preset saved and loaded again holds the same inputs.
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "control/adapters/KEL_LAN_Adapter_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TSilentDialogs dialogs;
  static const bool ready = [] {
    SetUserDialogs(&dialogs);
    NetAdapterPresetsPath = ScratchFolder("fuzz-lanpreset");
    return true;
  }();
  (void)ready;
  static TKEL_LAN_Adapter_Manager manager;
  std::ofstream(NetAdapterPresetsPath / ("input" + std::string(TKEL_LAN_Adapter_InputsPreset::Extension)),
                std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  TKEL_LAN_Adapter_InputsPreset preset(manager, "input");
  if (!preset.LoadFromFile()) return 0;
  const int32_t count = preset.GetInputCount();
  if (count < 0 || count > TKEL_RemoteCommand_InputsPreset::MaxInputsCount) __builtin_trap();
  if (!preset.SaveToFile("again")) return 0;
  TKEL_LAN_Adapter_InputsPreset back(manager, "again");
  if (!back.LoadFromFile() || back.GetInputCount() != count) __builtin_trap();
  for (int32_t i = 0; i < count; ++i) {
    const TKEL_RemoteCommand_Input& a = *preset.GetInput(i);
    const TKEL_RemoteCommand_Input& b = *back.GetInput(i);
    if (a.OutputCommandName != b.OutputCommandName || a.InputString != b.InputString ||
        a.OutputCommand != b.OutputCommand)
      __builtin_trap();
  }
  return 0;
}
