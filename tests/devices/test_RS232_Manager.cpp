/*
 * Exercises TRS232Manager against pseudo-terminals that stand in for COM ports. MapCOM ties a COM
 * number to a terminal, the test then stores settings and the number in a closed port object, and
 * SetOpen(true) applies them. Bytes are checked at the terminal's far side, failures through the
 * message boxes the base class collects. The tests that expect a mapped port to open set the stop
 * bits to 0 first, because the setting 1 makes the open fail.
 */
#include "devices/RS232_Manager.h"

#include <termios.h>

#include "DeviceTestSupport.h"

using namespace devtest;

namespace {

class RS232Manager : public TSerialTestBase {};

// Looks for a fragment in the boxes, so a test can check the fixed head of a report and leave out
// the queue counts at its end.
bool AnyBoxContains(const std::vector<std::string>& boxes, const std::string& text) {
  for (const std::string& b : boxes)
    if (b.find(text) != std::string::npos) return true;
  return false;
}

TEST_F(RS232Manager, PortOffAndWithoutHardware) {
  // A manager that was given no COM number stays closed on SetOpen(true). The empty box list at
  // the end of the test covers this case too: the refusal is silent.
  TRS232Manager off;
  off.SetOpen(true);
  EXPECT_FALSE(off.IsOpen());
  EXPECT_EQ(off.GetPortName(), "COM-OFF");
  EXPECT_EQ(off.ErrorCaption(), "COM-OFF-manager error");

  // Built with true, the manager opens without a mapped terminal, and both transfers then answer 0
  // bytes without raising an error.
  TRS232Manager none(true);
  none.SetCOMNumber(3);
  none.SetOpen(true);
  EXPECT_TRUE(none.IsOpen());
  uint8_t bytes[3] = {1, 2, 3};
  EXPECT_EQ(none.Write(bytes, 3, true), 0);
  EXPECT_EQ(none.Read(bytes, 3, true), 0);
  EXPECT_EQ(none.GetPortName(), "COM3");
  EXPECT_EQ(none.ErrorCaption(), "COM3-manager error");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(RS232Manager, SettingsAreClampedAndAppliedAtTheNextOpen) {
  MapCOM(2);
  TRS232Manager port;
  // Out-of-range values follow two rules: parity 4 falls back to 0, while stop bits 3 are cut to
  // the highest setting, 2.
  port.SetParity(4);
  EXPECT_EQ(port.Parity(), 0u);
  port.SetStopBits(3);
  EXPECT_EQ(port.StopBits(), 2u);
  port.SetStopBits(0);
  port.SetBaudRate(19200);  // closed: only stored
  EXPECT_EQ(port.BaudRate(), 19200u);
  port.SetCOMNumber(2);
  port.SetOpen(true);
  ASSERT_TRUE(port.IsOpen());
  termios tio{};
  // Asks the terminal itself, since the getters would return the stored values even if the open
  // had never applied them.
  ASSERT_EQ(::tcgetattr(PortOf(2).Descriptor(), &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), speed_t(B19200));
  EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB), tcflag_t(0));
}

TEST_F(RS232Manager, OneAndAHalfStopBitsCannotBeSet) {
  MapCOM(1);
  TRS232Manager port;
  // Setting 1 means one and a half stop bits. termios can express only one or two, so the open
  // fails with 22, which is EINVAL.
  port.SetStopBits(1);
  port.SetCOMNumber(1);
  port.SetOpen(true);
  EXPECT_FALSE(port.IsOpen());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "COM1-manager error|SetCommState failed. GetLastError = 22");
}

TEST_F(RS232Manager, MissingPortFailsSilentlyWithoutErrorsShown) {
  TRS232Manager port;
  port.ShowErrors = false;
  port.SetCOMNumber(7);
  port.SetOpen(true);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(Boxes().empty());
  port.ShowErrors = true;
  port.SetOpen(true);
  // Exactly one box: the earlier attempt with ShowErrors off is not reported afterwards.
  EXPECT_EQ(Boxes(), std::vector<std::string>{"COM7-manager error|Could not open serial port"});
}

TEST_F(RS232Manager, ErrorReportNamesTheFlagsInTheirOrder) {
  EXPECT_EQ(CommErrorNames(CE_TXFULL | CE_OVERRUN), "CE_OVERRUN   CE_TXFULL   ");
  EXPECT_EQ(CommErrorNames(CE_RXOVER | CE_BREAK), "CE_BREAK   CE_RXOVER\t   ");
  // The pair holds input first and output second, but the text prints output first, so {3, 7}
  // reads "7 / 3".
  EXPECT_EQ(FormatCommErrorReport("Write failed: WriteFile error", 5, CE_OVERRUN, {3, 7}),
            "Write failed: WriteFile error\r GetLastError = 5\r CE_OVERRUN   \r 7 / 3 bytes in output / input que.");
}

TEST_F(RS232Manager, BytesCrossThePseudoTerminalBothWays) {
  TPty& pty = MapCOM(4);
  TRS232Manager port;
  port.SetStopBits(0);
  port.SetCOMNumber(4);
  port.SetOpen(true);
  ASSERT_TRUE(port.IsOpen());
  const uint8_t frame[3] = {0x19, 0x1E, 0xD0};
  EXPECT_EQ(port.Write(frame, 3, false), 0);  // still going out
  EXPECT_TRUE(port.WaitForWriteFinished());
  EXPECT_EQ(pty.ReadFar(3), (std::vector<uint8_t>{0x19, 0x1E, 0xD0}));

  pty.WriteFar({0x07, 0xD0, 0x42, 0x10, 0x01});
  // The buffer has room for 50 bytes and 5 arrive, so the pause after the last byte ends the read,
  // not a full buffer.
  uint8_t reply[50] = {};
  EXPECT_EQ(port.Read(reply, 50, true), 5);  // ends 20 ms after the last byte
  EXPECT_EQ(reply[2], 0x42);

  pty.WriteFar({1, 2});
  ASSERT_EQ(pty.ReadFar(0).size(), 0u);
  // Waits up to about 200 ms for the bytes to arrive. Without it the first DiscardInput could find
  // an empty queue and answer false, as the second one does.
  for (int i = 0; i < 200 && port.Port()->InputQueueCount() == 0; ++i) ::usleep(1000);
  EXPECT_TRUE(port.DiscardInput());
  EXPECT_FALSE(port.DiscardInput());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(RS232Manager, ASecondPortObjectCannotOpenAnOpenPort) {
  MapCOM(5);
  TRS232Manager first;
  first.SetStopBits(0);
  first.SetCOMNumber(5);
  first.SetOpen(true);
  ASSERT_TRUE(first.IsOpen());
  TRS232Manager second;
  second.SetStopBits(0);
  second.SetCOMNumber(5);
  second.SetOpen(true);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"COM5-manager error|Could not open serial port"});
  // The object passed in is left out of the search: seen from second the port is taken by first,
  // seen from first nobody else has it.
  EXPECT_TRUE(TRS232Manager::IsCOMNumberOpenElsewhere(5, &second));
  EXPECT_FALSE(TRS232Manager::IsCOMNumberOpenElsewhere(5, &first));
  first.SetOpen(false);
  second.SetOpen(true);
  EXPECT_TRUE(second.IsOpen());
}

TEST_F(RS232Manager, AWriteBehindAHeldLineFailsAfterItsWait) {
  MapCOM(6);
  TRS232Manager port;
  int errors = 0;
  port.OnError = [&](TRS232Manager&) { ++errors; };
  port.SetStopBits(0);
  port.SetCOMNumber(6);
  port.SetOpen(true);
  ASSERT_TRUE(port.IsOpen());
  PortOf(6).HoldLine(true);
  const uint8_t frame[3] = {0x01, 0x02, 0xFE};
  EXPECT_EQ(port.Write(frame, 3, false), 0);
  // The first frame is stuck behind the held line, so this write waits 2000 ms for it, gives up
  // and raises the single error.
  EXPECT_EQ(port.Write(frame, 3, false), 0);
  EXPECT_EQ(PortOf(6).WaitedMs(), 2000u);
  EXPECT_EQ(errors, 1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("COM6-manager error|Write failed: WaitForSingleObject timeout\r GetLastError = ", 0), 0u)
      << Boxes()[0];
  EXPECT_EQ(dialogs_.lastTimeOutMs, 20000u);
  PortOf(6).HoldLine(false);  // the report purged the line; closing finds nothing pending
  port.SetOpen(false);
}

TEST_F(RS232Manager, TheFarSideClosingFailsTheNextWrite) {
  TPty& pty = MapCOM(8);
  TRS232Manager port;
  port.SetStopBits(0);
  port.SetCOMNumber(8);
  port.SetOpen(true);
  ASSERT_TRUE(port.IsOpen());
  pty.CloseFarSide();
  const uint8_t frame[3] = {0x01, 0x02, 0xFE};
  EXPECT_EQ(port.Write(frame, 3, false), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_TRUE(AnyBoxContains(Boxes(), "Write failed: WriteFile error\r GetLastError = 5\r")) << Boxes()[0];
  EXPECT_TRUE(port.IsOpen());  // a failed write leaves the port as it was
}

}  // namespace
