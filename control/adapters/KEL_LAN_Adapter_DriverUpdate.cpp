/*
 * Run sends a driver file to the connected box in two exchanges, write and burn, and reports the
 * outcome in the log and a message box. It stays inside one call: WaitUntil keeps pumping events,
 * and LineArrived, called during those passes, sets the flags the waits look at. Each exchange
 * therefore clears these flags before it sends, or an older answer would count as the new one.
 */
#include "control/adapters/KEL_LAN_Adapter_DriverUpdate.h"

#include <QCoreApplication>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "control/adapters/KEL_LAN_Adapter_Device.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/InputState.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"

TKEL_LAN_Adapter_DriverUpdate::TKEL_LAN_Adapter_DriverUpdate(TKEL_LAN_Adapter_Device& device, TSocketTickSource tick)
    : Pump([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); }),
      EscapePressed([] { return IsKeyDown(Qt::Key_Escape); }),
      device_(device),
      tick_(std::move(tick)) {}

void TKEL_LAN_Adapter_DriverUpdate::LineArrived(const std::string& line) {
  LastLine = line;
  // Expected is cleared on the first match, so FoundLine keeps that answer while LastLine goes on
  // changing with later lines.
  if (!Expected.empty() && line.find(Expected) != std::string::npos) {
    Expected.clear();
    FoundLine = line;
    Found = true;
  }
  LineEvent = true;
}

void TKEL_LAN_Adapter_DriverUpdate::WaitUntil(uint32_t from, uint32_t ms, const std::function<bool()>& done) {
  // Unsigned subtraction gives the elapsed time even when the tick wraps: from 0xFFFFFFF0 to 0x10
  // is 32 ms. A timeout is not returned, so callers test the flags themselves.
  while (tick_() - from < ms) {
    if (done && done()) return;
    Pump();
  }
}

void TKEL_LAN_Adapter_DriverUpdate::ResetWait() {
  LineEvent = false;
  LastLine.clear();
}

bool TKEL_LAN_Adapter_DriverUpdate::Fail(const std::string& logText, const std::string& boxText) {
  WriteLogLine("Driver update error: " + logText, true, LogSource);
  TMOXDialogWithTimeOut::MessageBoxWithTimeOut(boxText, "Driver update error", 0, MB_OK | MB_ICONERROR);
  return false;
}

bool TKEL_LAN_Adapter_DriverUpdate::Run(const std::string& fileName) {
  // running_ turns away a second Run started by an event that Pump processes during the first.
  if (running_ || !device_.Active() || !device_.IsConnected()) return false;
  running_ = true;
  TProgramBusyScope busy;
  device_.TickEnabled = false;
  // The destructor runs on every return below, so a failed step also gives the device its tick
  // back.
  struct TRestore {
    TKEL_LAN_Adapter_DriverUpdate& update;
    ~TRestore() {
      // A box that does not answer afterwards is reconnected.
      update.device_.KeepAliveDeadline = update.tick_() + TKEL_LAN_Adapter_Device::KeepAliveAnswerMS;
      if (update.device_.KeepAliveDeadline == 0) update.device_.KeepAliveDeadline = 1;
      update.device_.TickEnabled = true;
      update.Expected.clear();
      update.running_ = false;
    }
  } restore{*this};

  WaitUntil(tick_(), 1000, nullptr);
  std::string bank;
  if (fileName.find("MOX_LAN_Adapter_Driver0") != std::string::npos)
    bank = "0";
  else if (fileName.find("MOX_LAN_Adapter_Driver1") != std::string::npos)
    bank = "1";
  else
    return Fail("Wrong file extension", "Wrong file extension");
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(fileName, ec);
  // The size goes out as 4 bytes: a file of 4 GiB or more cannot be announced.
  if (ec || size == 0 || size > 0xFFFFFFFFu) return Fail("Wrong filesize", "Wrong filesize");
  std::ifstream in(fileName, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The announced size must equal the bytes sent; a file that could not be opened reads as empty
  // and ends here too.
  if (bytes.size() != size) return Fail("Wrong filesize", "Wrong filesize");

  // The 60 s limit of the write counts from here, so it includes the handshake.
  const uint32_t start = tick_();
  ResetWait();
  device_.SendText("DataFlash:writebank=" + bank + "\n");
  WaitUntil(tick_(), 100, nullptr);
  WaitUntil(tick_(), 1000, [this] { return LineEvent; });
  if (!LineEvent || LastLine.find("DataFlash:sendstream\n") == std::string::npos) {
    const std::string text = "DataFlash:sendstream expected (" + LastLine + ")";
    return Fail(text, text);
  }

  ResetWait();
  const uint32_t size32 = uint32_t(size);
  // Lowest byte first: 300000 (0x000493E0) goes out as E0 93 04 00.
  const char sizeBytes[4] = {char(size32 & 0xFF), char(size32 >> 8 & 0xFF), char(size32 >> 16 & 0xFF),
                             char(size32 >> 24 & 0xFF)};
  device_.SendRaw(std::string(sizeBytes, 4));
  // Expected is set before the bytes go out, so an early answer is still caught. It fits any
  // writebank result, so an answer other than OK ends the wait at once.
  Found = false;
  FoundLine.clear();
  Expected = "DataFlash:writebank:";
  device_.SendRaw(bytes);
  WaitUntil(start, 60000, [this] { return Found || EscapePressed(); });
  // FoundLine is still empty after a timeout or Escape, so both end as a failure here.
  if (FoundLine.find("DataFlash:writebank:OK\n") == std::string::npos) {
    const std::string text = "DataFlash:writebank:OK expected (" + LastLine + ")";
    return Fail(text, text + " " + std::to_string(size) + "bytes");
  }

  ResetWait();
  Found = false;
  FoundLine.clear();
  Expected = "DataFlash:burnbank:";
  device_.SendText("DataFlash:burnbank=" + bank + "\n");
  WriteLogLine("WAITING for 'DataFlash:burnbank:OK', this may take 2 minutes (ESC = break)...", true, LogSource);
  const uint32_t burnStart = tick_();
  WaitUntil(tick_(), 1000, nullptr);
  WaitUntil(burnStart, 10000, [this] { return Found || EscapePressed(); });
  if (FoundLine.find("DataFlash:burnbank:OK\n") == std::string::npos) {
    const std::string text = "DataFlash:burnbank:OK expected (" + LastLine + ")";
    return Fail(text, text);
  }
  WriteLogLine("Driver update OK (" + LastLine + ")", true, LogSource);
  TMOXDialogWithTimeOut::MessageBoxWithTimeOut(LastLine, "Driver update OK", 0, MB_OK | MB_ICONINFORMATION);
  return true;
}
