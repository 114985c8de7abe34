// Reads an arbitrary file as the project file the Z-LNK settings' "Load values" takes:
// nothing may crash, every address stays on the bus, and what the devices then hold, saved
// and loaded again, reads back the same.
#include <cstdint>
#include <filesystem>

#include "devices/RS232_Manager.h"
#include "devices/ZLNK_Device.h"
#include "devices/ZLnk_Manager.h"
#include "foundation/Datei_SectionItem.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path again = [] {
    TRS232Manager::SetRealDeviceFallback(false);  // no serial port of the machine is opened
    return ScratchFolder("fuzz-zlnk") / "again.MOX_Project_ORVEL";
  }();
  static TZLnkManager bus;
  const std::string& path = InputFile("fuzz_ZLNKLoadValues", data, size);
  {
    TSectionItemDatei file;
    file.SetFileName(path);
    if (!file.OpenForReading()) return 0;
    bus.LoadFromProject(file);
    for (int32_t d = 0; d < ZLNKDeviceCount; ++d) bus.GetDevice(d).LoadFromSection(file);
    file.Close();
  }
  for (int32_t d = 0; d < ZLNKDeviceCount; ++d) {
    const int32_t address = bus.GetDeviceAddress(d);
    if (address < 0 || address >= ZLNKBusAddressCount) __builtin_trap();
  }
  std::array<TZLNKDeviceSettings, ZLNKDeviceCount> held;
  {
    TSectionItemDatei out;
    out.SetFileName(again);
    if (!out.OpenForWriting()) __builtin_trap();
    for (int32_t d = 0; d < ZLNKDeviceCount; ++d) {
      held[size_t(d)] = bus.GetDevice(d).Settings();
      bus.GetDevice(d).SaveToSection(out);
    }
    if (!out.Close()) __builtin_trap();
  }
  TSectionItemDatei in;
  in.SetFileName(again);
  if (!in.OpenForReading()) __builtin_trap();
  for (int32_t d = 0; d < ZLNKDeviceCount; ++d) {
    bus.GetDevice(d).LoadFromSection(in);
    if (!(bus.GetDevice(d).Settings() == held[size_t(d)])) __builtin_trap();
  }
  in.Close();
  return 0;
}
