// The bus manager's exchanges outside the show: the scan of an address, the transport
// duration, the adapter firmware and the infrared commands. Each holds the user-interface
// thread for its duration, so nothing else reaches the ports meanwhile; while the show's
// output runs, each refuses, as its bytes would mix with the scheduler's frames.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "devices/ZLnk_Manager.h"
#include "foundation/CRC32.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/InputState.h"
#include "foundation/UserDialogs.h"

namespace {

constexpr int32_t kFirmwareChunk = 100;
const char* const kDownloadErrorCaption = "Downloading error";

std::string DeviceText(int32_t type, int32_t address) {
  return std::string(ZLNKDeviceInfo(type).Name) + " " + FormatZLNKAddress(address);
}

void ShowBox(const std::string& text, const std::string& caption) {
  TMOXDialogWithTimeOut::MessageBoxWithTimeOut(text, caption, TZLnkManager::BoxTimeoutMs, MB_OK);
}

void SetBar(IZLnkProgressBar* bar, int32_t maximum, int32_t position) {
  if (!bar) return;
  bar->SetMaximum(maximum);
  bar->SetPosition(position);
}

void SetInfo(IZLnkInfoDisplay* info, const std::string& text) {
  if (info) info->SetText(text);
}

}  // namespace

bool TZLnkManager::RefuseWhileRunning(const std::string& what) {
  if (state_.load() != ssRunning) return false;
  Log(what + " refused: the Z-LNK output is running");
  return true;
}

int32_t TZLnkManager::ReadFully(TRS232Manager& port, uint8_t* buffer, int32_t count) {
  int32_t got = 0;
  while (got < count) {
    const int32_t n = port.Read(buffer + got, count - got, true);
    if (n <= 0) break;
    got += n;
  }
  return got;
}

void TZLnkManager::WaitForKey() {
  ResetAsyncKeyStates();
  const uint32_t start = engine_->TickMS();
  while (!CheckAnyKeyPressed() && engine_->TickMS() - start < KeyWaitTimeoutMs) engine_->Pause(10);
}

// ---------------------------------------------------------------------------------------
// Scan

int32_t TZLnkManager::GetScannedType(int32_t address) const {
  return address >= 0 && address < ZLNKBusAddressCount ? ScannedTypes[size_t(address)] : 0;
}

int32_t TZLnkManager::GetDeviceType(int32_t device) {
  return device >= 0 && device < ZLNKDeviceCount ? GetScannedType(GetDeviceAddress(device)) : 0;
}

bool TZLnkManager::ScanDevice(int32_t address) {
  ScanInfo = {};
  if (address < 0 || address >= ZLNKBusAddressCount) return false;
  if (RefuseWhileRunning("Scanning Z-LNK address " + FormatAddress(address))) return false;
  int32_t block = 0, onPort = 0;
  SplitZLNKBusAddress(address, block, onPort);
  TRS232Manager& port = GetPort(block);
  const int32_t index = GetDeviceAtAddress(address);
  TZLNKDevice* device = index >= 0 ? devices_[size_t(index)].get() : nullptr;
  std::string line = device ? "Scanning Z-LNK device " + std::to_string(index) + " (at " + FormatAddress(address) + "):"
                            : "Scanning Z-LNK address " + FormatAddress(address) + ":";
  if (device) {
    device->StatusText.clear();
    device->SettingsChanged = true;
    device->NoResponse = true;
    device->MotorError = device->StandbyOn = device->LowLamp = device->HighLightOn = false;
    device->Lamp1Defect = device->Lamp2Defect = false;
  }
  Log(line);
  uint8_t* reply = port.TxBuffer.data();
  const auto ask = [&](uint8_t code, int32_t readBytes) {
    const std::array<uint8_t, 3> request = ZLNKRequest(onPort, code);
    port.Write(request.data(), int32_t(request.size()), true);
    const int32_t n = port.Read(reply, readBytes, true);
    line += ">" + std::to_string(n);
    return n;
  };
  bool result = true;

  line += " SysRet";
  engine_->Pause(20);
  port.Purge();
  engine_->Pause(10);
  int32_t n = ask(ZLNKRequestSystemReturn, ZLNKSystemReturnReadBytes);
  result = ParseZLNKSystemReturn(reply, n, ScanInfo);
  ScannedTypes[size_t(address)] = ScanInfo.TypeNumber;
  if (result) line += "^";

  line += " SysStat";
  engine_->Pause(10);
  port.Purge();
  n = ask(ZLNKRequestSystemStatus, ZLNKStatusReadBytes);
  if (ParseZLNKSystemStatus(reply, n, ScanInfo))
    line += "^";
  else
    result = false;

  const int32_t type = ScanInfo.TypeNumber;
  if (ZLNKAnswersTrayPosition(type)) {
    line += " GetTrayPos";
    port.Purge();
    engine_->Pause(10);
    n = ask(ZLNKRequestTrayPosition, ZLNKStatusReadBytes);
    if (ParseZLNKTrayPosition(reply, n, ScanInfo)) {
      line += "^";
      if (ScanInfo.HasTransportDuration) {
        line += " GetTransportTime^";
        if (device) device->SetTransportTimeMS(ScanInfo.TransportDuration);
      }
    } else {
      result = false;
    }
  }
  if (ZLNKAnswersKeys(type)) {
    line += " GetKeys";
    engine_->Pause(10);
    port.Purge();
    n = ask(ZLNKRequestKeys, ZLNKStatusReadBytes);
    if (ParseZLNKKeys(reply, n, ScanInfo))
      line += "^";
    else
      result = false;
  }

  if (device) {
    device->StatusText = ScanInfo.InfoText;
    device->NoResponse = ScanInfo.NoResponse;
    device->StandbyOn = ScanInfo.StandbyOn;
    device->Lamp1Defect = !ScanInfo.Lamp1OK;
    device->Lamp2Defect = !ScanInfo.Lamp2OK;
    device->MotorError = ScanInfo.SlideLiftMotorError || ScanInfo.TrayTransportMotorError;
    device->HighLightOn = ScanInfo.HighLightOn;
    device->LowLamp = ScanInfo.LowLamp;
    device->Changed = true;
  }
  Log(line);
  return result;
}

bool TZLnkManager::ScanDevices(int32_t deviceIndex, bool singleOnly, bool interruptible) {
  if (RefuseWhileRunning("Scanning Z-LNK devices")) return false;
  std::optional<TCursorScope> hourglass;
  if (!interruptible)
    hourglass.emplace();
  else
    BeginInputWatch();
  const bool groupSelected = deviceIndex >= 0 && deviceIndex < ZLNKDeviceCount && devices_[size_t(deviceIndex)]->Selected();
  for (int32_t i = 0; i < ZLNKDeviceCount; ++i) {
    const bool scan = deviceIndex < 0 || i == deviceIndex ||
                      (!singleOnly && groupSelected && devices_[size_t(i)]->Selected());
    if (!scan) continue;
    if (interruptible && InputMessageWaiting()) return false;
    ScanDevice(GetDeviceAddress(i));
  }
  return true;
}

bool TZLnkManager::DownloadTransportDuration(int32_t deviceIndex) {
  if (deviceIndex < 0 || deviceIndex >= ZLNKDeviceCount) return false;
  TZLNKDevice& device = *devices_[size_t(deviceIndex)];
  if (!device.TransportTimeChanged) return false;
  const int32_t address = GetDeviceAddress(deviceIndex);
  const int32_t type = GetScannedType(address);
  const std::string target = "Z-LNK device [" + DeviceText(type, address);
  if (!ZLNKAcceptsTransportDuration(type)) {
    device.TransportTimeChanged = false;
    Log(target + "] does´nt support downloading transport duration!");
    return true;
  }
  const std::string line = "Downloading transport duration to " + target;
  if (RefuseWhileRunning(line + "]")) return false;
  int32_t block = 0, onPort = 0;
  SplitZLNKBusAddress(address, block, onPort);
  TRS232Manager& port = GetPort(block);
  Log(line + "]");
  const uint8_t b = ZLNKTransportDurationByte(device.Settings().TRansportTimeMS);
  engine_->Pause(10);
  port.Purge();
  const std::vector<uint8_t> request = ZLNKTransportDurationRequest(onPort, b);
  port.Write(request.data(), int32_t(request.size()), true);
  engine_->Pause(20);
  uint8_t echo = 0;
  const int32_t n = port.Read(&echo, 1, true);
  if (n == 1 && echo == b) {
    device.SetTransportTimeMS(b * 100);
    device.TransportTimeChanged = false;
    Log(line + "] OK");
    return true;
  }
  Log(line + "] FAILED");
  ShowBox("Download of transport-duration to adapter " + FormatAddress(address) + " failed", "ZLnk-manager error");
  return false;
}

// ---------------------------------------------------------------------------------------
// Firmware

std::string TZLnkManager::FirmwareFileName(int32_t type) { return "ZLNK_Firmware_" + std::to_string(type) + ".bin"; }

bool TZLnkManager::DownloadFirmware(int32_t address, IZLnkProgressBar* transferBar, IZLnkProgressBar* compareBar) {
  if (address < 0 || address >= ZLNKBusAddressCount) return false;
  std::string prefix = "Downloading software to KNet-adapter at Z-LNK-address " + FormatAddress(address) + ": ";
  if (RefuseWhileRunning(prefix)) return false;
  ScanDevice(address);
  // Without an answer the type is unknown, not one that needs no firmware.
  if (!ScanInfo.Responded) {
    Log(prefix + "Upload adapter code error: no adapter answered the scan");
    return false;
  }
  const int32_t type = ScanInfo.TypeNumber;
  if (!ZLNKAcceptsFirmware(type)) return true;

  const std::string name = FirmwareFileName(type);
  const std::filesystem::path path = BasePath / name;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Log(prefix + "Upload adapter code error: " + name + " could not be opened or does not exist!");
    ShowBox(name + " could not be opened or does not exist!", kDownloadErrorCaption);
    return false;
  }
  // The file is outside input: an empty one would activate nothing, a huge one would hold
  // the thread for hours.
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size == 0 || size > MaxFirmwareBytes) {
    const std::string why = name + " is empty or larger than " + std::to_string(MaxFirmwareBytes) + " bytes!";
    Log(prefix + "Upload adapter code error: " + why);
    ShowBox(why, kDownloadErrorCaption);
    return false;
  }
  const std::vector<uint8_t> firmware((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const int32_t total = int32_t(firmware.size());
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08X", CalcCRC32(firmware.data(), firmware.size()));
  Log(prefix + name + ", " + std::to_string(total) + " bytes, CRC-32 " + crc);

  int32_t block = 0, onPort = 0;
  SplitZLNKBusAddress(address, block, onPort);
  TRS232Manager& port = GetPort(block);
  Log(prefix);
  port.Purge();
  const auto control = [&](uint8_t operation) {
    const std::array<uint8_t, 4> request = ZLNKExtendedRequest(onPort, operation);
    port.Write(request.data(), int32_t(request.size()), true);
  };
  control(zxFirmwarePrepare);
  engine_->Pause(500);
  control(zxFirmwareData);
  SetBar(transferBar, total, 0);
  SetBar(compareBar, total, 0);

  // Each read of the file, the last empty one included, is logged.
  int32_t sent = 0;
  for (;;) {
    const int32_t chunk = std::min(kFirmwareChunk, total - sent);
    if (chunk > 0) {
      std::vector<uint8_t> bus;
      bus.reserve(size_t(chunk) * 2);
      for (int32_t i = 0; i < chunk; ++i) AppendZLNKFirmwareByte(bus, firmware[size_t(sent + i)]);
      port.Write(bus.data(), int32_t(bus.size()), true);
      sent += chunk;
    }
    Log(prefix + std::to_string(sent) + "bytes transfered...");
    if (transferBar) transferBar->SetPosition(sent);
    if (chunk == 0) break;
  }
  const uint8_t end = ZLNKFirmwareEnd;
  port.Write(&end, 1, true);
  engine_->Pause(100);
  prefix += std::to_string(sent) + "bytes transfered. ";
  Log(prefix + " - Comparing data...");

  // The adapter returns what it received; each chunk's echo is gathered to its length, so
  // a short or missing echo fails instead of comparing stale bytes.
  bool same = true;
  int32_t compared = 0;
  uint8_t* echo = port.TxBuffer.data();
  for (;;) {
    const int32_t chunk = std::min(kFirmwareChunk, total - compared);
    if (chunk > 0) {
      const int32_t got = ReadFully(port, echo, chunk);
      if (got != chunk || !std::equal(echo, echo + chunk, firmware.begin() + compared)) same = false;
      compared += chunk;
    }
    Log(prefix + " - Compared " + std::to_string(compared) + "bytes...");
    if (compareBar) compareBar->SetPosition(compared);
    if (chunk == 0 || !same) break;
  }
  if (same) {
    engine_->Pause(500);
    control(zxFirmwareActivate);
    Log(prefix + " - Compared " + std::to_string(compared) + "bytes - OK");
    return true;
  }
  Log(prefix + "Upload adapter code error: Data-compare error");
  ShowBox("Data-compare error.\r\nDownloading is not complete, the adapter will not work properly until downloading is "
          "executed without errors.\r\nPossible Reasons: Newer adapters must be set to an odd-address (1, 3, 5, ...) to "
          "enable downloading.",
          kDownloadErrorCaption);
  return false;
}

// ---------------------------------------------------------------------------------------
// Infrared

bool TZLnkManager::WaitForEEPROM(TRS232Manager& port, IZLnkProgressBar* progressBar, IZLnkInfoDisplay* infoLabel) {
  ResetAsyncKeyStates();
  int32_t remaining = 255;
  bool first = true;
  while (remaining != 0 && !CheckAnyKeyPressed()) {
    uint8_t r = 0;
    if (port.Read(&r, 1, true) != 1) continue;
    remaining = r;
    if (first) {
      first = false;
      if (infoLabel)
        infoLabel->SetText(infoLabel->Text() + "\r\n...IR-adapter is writing data to EEPROM...\r\n...please wait...");
      if (progressBar) progressBar->SetMaximum(remaining);
    }
    if (progressBar) progressBar->SetPosition(progressBar->Maximum() - remaining);
  }
  SetBar(progressBar, 255, 0);
  return remaining == 0;
}

bool TZLnkManager::ReadIRCommand(TRS232Manager& port, TZLNKIRCode& command, IZLnkInfoDisplay* infoLabel) {
  ResetAsyncKeyStates();
  uint8_t* reply = port.TxBuffer.data();
  int32_t n = 0;
  for (;;) {
    n = port.Read(reply, ZLNKIRAnswerReadBytes, true);
    if (n > 0) break;
    if (CheckAnyKeyPressed()) {
      command.Pulses.clear();
      return false;
    }
  }
  int32_t declared = 0;
  if (ParseZLNKIRAnswer(reply, n, command, declared)) return true;
  SetInfo(infoLabel, "Error:\r\n" + std::to_string(n) + " bytes received totally, but readed\r\n" +
                         std::to_string(declared) +
                         " parameters (in byte3)\r\n(Parameters must be equal to (Received - 3))\r\n(Press any key to "
                         "exit...)");
  WaitForKey();
  return false;
}

bool TZLnkManager::ProcessIRCommand(int32_t deviceIndex, int32_t operation, int32_t commandNumber,
                                    TZLNKIRCode& command, IZLnkProgressBar* progressBar,
                                    IZLnkInfoDisplay* infoLabel, IZLnkInfoDisplay* infoBox) {
  std::unique_lock lock(irLock_, std::try_to_lock);
  if (!lock.owns_lock() || irRunning_) return false;
  if (deviceIndex < 0 || deviceIndex >= ZLNKDeviceCount) return false;
  const int32_t address = GetDeviceAddress(deviceIndex);
  const int32_t type = GetScannedType(address);
  const std::string target = "[" + DeviceText(type, address) + "]";
  // A device that is no infrared adapter got nothing: that is no success, and its pending
  // transport download stays pending.
  if (!ZLNKIsInfraredAdapter(type)) {
    Log("Z-LNK device " + target + " is not an IR-adapter!");
    return false;
  }
  if (RefuseWhileRunning("Processing IR-special-command for " + target)) return false;
  int32_t block = 0, onPort = 0;
  SplitZLNKBusAddress(address, block, onPort);
  TRS232Manager& port = GetPort(block);
  // A closed port answers every read at once: the waits for the adapter would never end.
  if (!port.IsOpen()) {
    Log("Processing IR-special-command for " + target + " refused: " + port.GetPortName() + " is not open");
    return false;
  }
  irRunning_ = true;
  Log("Processing IR-special-command for " + target);
  if (infoBox) infoBox->SetVisible(true);
  const auto send = [&](const std::vector<uint8_t>& request) {
    port.Purge();
    port.Write(request.data(), int32_t(request.size()), true);
  };
  const auto read = [&] {
    SetInfo(infoLabel, "Reading command...\r\n(press any key to CANCEL)");
    send(ZLNKIRReadRequest(onPort, commandNumber));
    return ReadIRCommand(port, command, infoLabel);
  };
  bool result = false;
  switch (operation) {
    case irRecord:
      SetInfo(infoLabel, "Waiting for an IR-pulse-sequence to be recorded...\r\n(Press any key to CANCEL)");
      send(ZLNKIRRecordRequest(onPort, commandNumber));
      result = WaitForEEPROM(port, progressBar, infoLabel) && ReadIRCommand(port, command, infoLabel);
      break;
    case irWrite: {
      std::vector<uint8_t> request;
      if (!ZLNKIRWriteRequest(onPort, commandNumber, command, request)) break;
      SetInfo(infoLabel, "Writing command...\r\n(Press any key to CANCEL)");
      send(request);
      WaitForEEPROM(port, progressBar, infoLabel);
      result = read();
      break;
    }
    case irRead: result = read(); break;
    default: break;
  }
  if (result) {
    SetInfo(infoLabel, "successful...");
    engine_->Pause(500);
  } else {
    SetInfo(infoLabel, "FAILED...\r\n(Press any key to exit)");
    WaitForKey();
  }
  SetInfo(infoLabel, "");
  if (infoBox) infoBox->SetVisible(false);
  irRunning_ = false;
  return result;
}
