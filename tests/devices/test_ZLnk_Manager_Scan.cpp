// The scan, the transport-duration and firmware downloads and the infrared exchanges
// against adapters on the far side of a pseudo-terminal.
#include <filesystem>
#include <fstream>

#include "ZLnkTestSupport.h"
#include "devices/ZLnk_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"

using namespace devtest;

namespace {

using Bytes = std::vector<uint8_t>;

// Keeps the full sequence of positions rather than the last one, so a test can check that progress
// ran step by step and see a final reset or a repeated end value.
class TProgressBar : public IZLnkProgressBar {
 public:
  void SetMaximum(int32_t m) override { maximum = m; }
  int32_t Maximum() override { return maximum; }
  void SetPosition(int32_t p) override { positions.push_back(p); }
  int32_t maximum = 0;
  std::vector<int32_t> positions;
};

// Records the history of texts and visibility next to the current text. The infrared exchange ends
// by clearing its label, so results such as "successful..." can only be found in texts, not in
// text.
class TInfo : public IZLnkInfoDisplay {
 public:
  void SetText(const std::string& t) override {
    text = t;
    texts.push_back(t);
  }
  std::string Text() override { return text; }
  void SetVisible(bool v) override { visible.push_back(v); }
  std::string text;
  std::vector<std::string> texts;
  std::vector<bool> visible;
};

class ZLnkScan : public TZLnkTestBase {
 protected:
  // Brings up one open port with the simulated adapters on its far side. The bus is created after
  // the settings are applied, then waits for quiet and drops what it received, so that traffic
  // from opening the port does not count. The log and the pauses are cleared last, because tests
  // compare the whole pause list and byte stream of their own calls.
  void SetUp() override {
    TZLnkTestBase::SetUp();
    MapCOM(1);
    TZLNKManagerSettings s = manager_->GetSettingsRecord();
    s.COMNumbers[0] = 1;
    s.PortsOpen = true;
    manager_->ApplySettingsRecord(s);
    adapters_ = std::make_unique<TAnsweringBus>(Pty(1).FarSide());
    adapters_->WaitQuiet();
    adapters_->ClearReceived();
    log_.clear();
    engine_->pauses.clear();
  }
  // The key hook is installed through a free function and would outlive the fixture, so it is
  // removed here. The bus works on the far side of Pty(1) and therefore goes before the base class
  // tears its part down.
  void TearDown() override {
    SetAnyKeyPressedForTests({});
    EndQueuedInputDrop();  // no idle pass of a main window ends it here
    adapters_.reset();
    TZLnkTestBase::TearDown();
  }
  // True when a line contains the text anywhere, so callers can leave out prefixes or variable
  // endings such as a CRC value.
  bool Logged(const std::string& text) {
    for (const std::string& l : LogLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // What the adapters received after the scan's own requests.
  Bytes AfterScan(size_t scanRequests) {
    Bytes all = adapters_->Received();
    // A scan request is three bytes long, so three requests skip nine bytes. The min keeps the
    // start iterator inside the buffer: if fewer bytes arrived than the scan should have sent, the
    // result is empty.
    return Bytes(all.begin() + std::ptrdiff_t(std::min(all.size(), scanRequests * 3)), all.end());
  }
  void WriteFirmware(int32_t type, const Bytes& bytes) {
    // Opening the stream truncates an existing file, so a test can replace the firmware with a
    // shorter one. The stream closes on return, which puts the content on disk before the manager
    // opens the file.
    std::ofstream out(BasePath / TZLnkManager::FirmwareFileName(type), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // After a failed exchange the wait for a key ends at the first check.
  void KeyAfter(int checks) {
    auto count = std::make_shared<int>(0);
    // The counter is shared through the pointer, so copies of the callback continue the same
    // count. With checks = 3 the first three calls return false and the fourth and later ones
    // true; with 0 the first call already reports a key.
    SetAnyKeyPressedForTests([count, checks] { return ++*count > checks; });
  }
  std::unique_ptr<TAnsweringBus> adapters_;
};

// In the logged line the number after ">" is the length of the reply and "^" marks an accepted
// one. GetTransportTime has no length: the received bytes show three requests for the four
// entries, so it costs no exchange of its own.
TEST_F(ZLnkScan, ADeviceScanLogsEachRequestAndFillsTheDevice) {
  adapters_->Add(SimulatedAdapter(3, 4, false));  // K-Net adapter 1 master: tray, no keys
  TZLNKDevice& device = manager_->GetDevice(3);
  device.SetTransportTimeMS(1000);
  EXPECT_TRUE(manager_->ScanDevice(3));
  EXPECT_TRUE(Logged("Scanning Z-LNK device 3 (at A3): SysRet>6^ SysStat>3^ GetTrayPos>4^ GetTransportTime^"));
  EXPECT_EQ(manager_->ScannedTypes[3], 8);
  EXPECT_EQ(manager_->GetDeviceType(3), 8);
  // The 1000 ms set before the scan has been replaced, so a scan overwrites the local transport
  // time with the one the adapter reports.
  EXPECT_EQ(device.Settings().TRansportTimeMS, 1500);
  EXPECT_EQ(device.StatusText, "Version 1.23  Info: ");
  EXPECT_FALSE(device.NoResponse);
  // Byte 0 of a request is address * 8 + 7, for A3 3 * 8 + 7 = 31 = 0x1F. The second byte selects
  // the question.
  EXPECT_EQ(adapters_->Received(), (Bytes{0x1F, 0xD0, 0, 0x1F, 0xC0, 0, 0x1F, 0xA0, 0}));
  EXPECT_EQ(engine_->pauses, (std::vector<uint32_t>{20, 10, 10, 10}));
}

// Replies split into three or four pieces must still be logged with their full length and be
// parsed once. The second adapter's text also lacks an end mark, so its end can't be found by
// looking for a 0 byte.
TEST_F(ZLnkScan, AnswersInPiecesAreOneReply) {
  TSimulatedAdapter projector = SimulatedProjector(2, 0x43, 0x45, 0x10);  // 4020: tray and keys
  projector.Pieces = 3;
  projector.Keys = {0x17, 0xB0, 0x0D};  // 13: the wheel keeps its value
  adapters_->Add(projector);
  TSimulatedAdapter text = SimulatedAdapter(5, 18, false, "Projector adapter A");  // no 0 byte
  text.Pieces = 4;
  adapters_->Add(text);
  EXPECT_TRUE(manager_->ScanDevice(2));
  EXPECT_TRUE(Logged("Scanning Z-LNK device 2 (at A2): SysRet>5^ SysStat>3^ GetTrayPos>3^ GetKeys>3^"));
  EXPECT_EQ(manager_->ScanInfo.TypeNumber, 2);
  EXPECT_EQ(manager_->ScanInfo.TimerWheelPos, 11);
  EXPECT_EQ(manager_->ScanInfo.InfoText, "Version 3.45");
  EXPECT_FALSE(manager_->ScanInfo.LowLamp);  // the keys answer has the last word
  EXPECT_EQ(manager_->GetDevice(2).StatusText, "Version 3.45");

  // The scan succeeds as soon as the adapter itself answers. That nothing answers behind it is
  // reported separately, by NoResponse and the "Connected" line of the text.
  EXPECT_TRUE(manager_->ScanDevice(5));
  EXPECT_EQ(manager_->ScanInfo.TypeNumber, 21);
  EXPECT_EQ(manager_->ScanInfo.InfoText, "Version 1.23  Info: Projector adapter A\r\nConnected: No response.");
  EXPECT_TRUE(manager_->GetDevice(5).NoResponse);
  EXPECT_EQ(manager_->ScanInfo.TimerWheelPos, 4);
}

TEST_F(ZLnkScan, ASilentOrWrongAddressFailsAndAnAddressWithoutADeviceStillGetsItsType) {
  EXPECT_FALSE(manager_->ScanDevice(6));
  // A silent address logs a length of 0 and no "^", and the scan stops after the system return and
  // status requests.
  EXPECT_TRUE(Logged("Scanning Z-LNK device 6 (at A6): SysRet>0 SysStat>0"));
  EXPECT_TRUE(manager_->GetDevice(6).NoResponse);
  EXPECT_FALSE(manager_->ScanDevice(128));
  EXPECT_FALSE(manager_->ScanDevice(-1));

  // A20 is no device's (only the first 16 of a block are used); on the wire it is the
  // adapter at 4 that answers.
  adapters_->Add(SimulatedAdapter(4, 14, false));
  // Precondition of the rest: if a device were assigned to address 20, the log would name a device
  // and the test would prove nothing about free addresses.
  ASSERT_LT(manager_->GetDeviceAtAddress(20), 0);
  const TZLNKDevice& four = manager_->GetDevice(4);
  EXPECT_TRUE(manager_->ScanDevice(20));
  EXPECT_TRUE(Logged("Scanning Z-LNK address A20: SysRet>6^ SysStat>3^"));
  // The type is filed under the address that was asked for, not under the one that answers on the
  // wire. Entry 4 stays 0 and device 4 keeps its empty status, although its adapter sent the
  // reply.
  EXPECT_EQ(manager_->ScannedTypes[20], 19);
  EXPECT_EQ(manager_->ScannedTypes[4], 0);
  EXPECT_TRUE(four.StatusText.empty());
  EXPECT_FALSE(four.NoResponse);
}

TEST_F(ZLnkScan, AProjectorWithAMotorErrorMarksItsDevice) {
  TSimulatedAdapter projector = SimulatedProjector(1, 0x43, 0x10, 0x00);  // 4020: keys and tray
  projector.SystemStatus = {0x0F, 0xC5, 0x40};  // lamp 2 defect, tray motor error
  adapters_->Add(projector);
  // Reported defects don't make the scan fail. It returns true, marks the device, and still
  // delivers a valid tray position and valid keys.
  EXPECT_TRUE(manager_->ScanDevice(1));
  const TZLNKDevice& d = manager_->GetDevice(1);
  EXPECT_TRUE(d.MotorError);
  EXPECT_FALSE(d.Lamp1Defect);
  EXPECT_TRUE(d.Lamp2Defect);
  EXPECT_TRUE(manager_->ScanInfo.TrayPositionValid);
  EXPECT_TRUE(manager_->ScanInfo.KeysValid);
  EXPECT_EQ(manager_->ScanInfo.TrayPosition, 17);
}

TEST_F(ZLnkScan, ScanDevicesTakesTheSelectedDevicesWithASelectedOne) {
  for (int32_t a = 0; a < 4; ++a) adapters_->Add(SimulatedProjector(a, 0x93, 0x45, 0));
  // Devices 0, 2 and 3 are selected and 1 is not, so the cases cover a selected start device, the
  // same one with singleOnly, and an unselected one.
  for (int32_t d = 0; d < 4; ++d) manager_->GetDevice(d).SetSelected(d != 1);
  struct TCase {
    int32_t device;
    bool singleOnly;
    Bytes addresses;  // byte 0 of each system-return request
  };
  const TCase cases[] = {
      {2, false, {0x07, 0x17, 0x1F}},  // its group: the selected 0, 2, 3
      {2, true, {0x17}},
      {1, false, {0x0F}},  // not selected: itself only
  };
  for (const TCase& c : cases) {
    adapters_->ClearReceived();
    EXPECT_TRUE(manager_->ScanDevices(c.device, c.singleOnly, false));
    Bytes firsts;
    const Bytes got = adapters_->Received();
    // Walks the stream in steps of three bytes, one request each, and keeps the address byte of
    // the system return requests (0xD0). As each scanned device gets one of these, firsts lists
    // the devices in scan order: 0x07, 0x17, 0x1F stand for 0, 2, 3.
    for (size_t i = 0; i + 2 < got.size(); i += 3)
      if (got[i + 1] == 0xD0) firsts.push_back(got[i]);
    EXPECT_EQ(firsts, c.addresses) << c.device;
  }
  for (int32_t d = 0; d < 4; ++d) manager_->GetDevice(d).SetSelected(false);
}

// An interruptible scan asks before each device whether the user did something.
class TCountingWatch : public IInputMessageWatch {
 public:
  void Begin() override { ++begun; }
  // Counts before comparing, so waitingAfter is the number of checks that find no input. With 1
  // the first check returns false and the second true.
  bool Waiting() override { return ++asked > waitingAfter; }
  int begun = 0, asked = 0, waitingAfter = 0;
};

TEST_F(ZLnkScan, AnInterruptibleScanStopsBeforeTheNextDeviceOnInput) {
  adapters_->Add(SimulatedProjector(0, 0x93, 0x45, 0));
  TCountingWatch watch;
  watch.waitingAfter = 1;
  // The watch lives on this test's stack, so the previous one must be put back before the function
  // ends. The checks in between are EXPECTs, which carry on after a failure; an ASSERT would
  // return early and leave a dangling pointer behind.
  IInputMessageWatch* previous = SetInputMessageWatch(&watch);
  manager_->GetDevice(0).SetSelected(true);
  manager_->GetDevice(1).SetSelected(true);
  EXPECT_FALSE(manager_->ScanDevices(0, false, true));
  EXPECT_EQ(watch.begun, 1);
  EXPECT_EQ(watch.asked, 2);
  // Two requests of three bytes each. The second check came before device 1, so nothing was sent
  // to it, and the interrupted scan returns false.
  EXPECT_EQ(adapters_->Received().size(), 6u);  // device 0's two requests only
  SetInputMessageWatch(previous);
  manager_->GetDevice(0).SetSelected(false);
  manager_->GetDevice(1).SetSelected(false);
}

TEST_F(ZLnkScan, EveryExchangeRefusesWhileTheOutputRuns) {
  adapters_->Add(SimulatedAdapter(3, 4, false));
  manager_->GetDevice(3).TransportTimeChanged = true;
  engine_->playing = true;
  manager_->SetSchedulerState(ssRunning);
  // Starting the output may itself put frames on the line. Waiting and clearing here limits the
  // final byte check to what arrives during the refused calls.
  adapters_->WaitQuiet();
  adapters_->ClearReceived();
  TZLNKIRCode code;
  EXPECT_FALSE(manager_->ScanDevice(3));
  EXPECT_FALSE(manager_->ScanDevices(-1, false, false));
  EXPECT_FALSE(manager_->DownloadFirmware(3, nullptr, nullptr));
  // No scan has succeeded, so the type is entered by hand. With type 8, which supports the
  // duration download, the refusal must come from the running output and not from an unsuitable
  // type. The 38 below does the same for the infrared command.
  manager_->ScannedTypes[3] = 8;
  EXPECT_FALSE(manager_->DownloadTransportDuration(3));
  // A refused download leaves the change pending, so it can still be sent once the output has
  // stopped.
  EXPECT_TRUE(manager_->GetDevice(3).TransportTimeChanged);
  manager_->ScannedTypes[3] = 38;
  EXPECT_FALSE(manager_->ProcessIRCommand(3, TZLnkManager::irRead, 1, code, nullptr, nullptr, nullptr));
  EXPECT_FALSE(manager_->SendCommandFrame(3, zdResetProjector));
  // These two calls are not checked by a result here. Their refusal shows only in the bytes
  // examined at the end.
  manager_->ClearErrorFlags(3);
  manager_->FocusForward(3);
  EXPECT_TRUE(Logged("refused: the Z-LNK output is running"));
  manager_->SetSchedulerState(ssStopped);
  engine_->playing = false;
  // Only the show's frames reached the port: no request (byte 0 ending in 7) and none of the
  // direct commands to A3 (reset 11, clear 13, focus forward 2).
  const Bytes got = adapters_->Received();
  for (uint8_t b : got) EXPECT_NE(b & 7, 7) << int(b);
  for (size_t i = 0; i + 1 < got.size(); ++i) {
    // 0x1D is 3 * 8 + 5, the byte that opens a direct command to A3. The byte after it holds the
    // command number times four: 11 gives 0x2C, 13 gives 0x34 and 2 gives 0x08.
    if (got[i] != 0x1D) continue;
    EXPECT_TRUE(got[i + 1] != 0x2C && got[i + 1] != 0x34 && got[i + 1] != 0x08) << int(got[i + 1]);
  }
}

TEST_F(ZLnkScan, TheTransportDurationDownloadWantsItsEcho) {
  adapters_->Add(SimulatedAdapter(3, 4, false));
  // The download relies on the type found by this scan and doesn't scan again, which is why the
  // byte check below expects the download frame alone.
  ASSERT_TRUE(manager_->ScanDevice(3));
  TZLNKDevice& device = manager_->GetDevice(3);
  struct TCase {
    std::optional<uint8_t> echo;
    bool silent;
    bool ok;
  };
  // The three cases are a correct echo, a wrong value (99 where 100 was sent) and no answer.
  for (const TCase& c : {TCase{std::nullopt, false, true}, TCase{uint8_t(99), false, false}, TCase{{}, true, false}}) {
    adapters_->Change(3, [&](TSimulatedAdapter& a) {
      a.TransportEcho = c.echo;
      a.TransportSilent = c.silent;
    });
    device.SetTransportTimeMS(26000);  // the setter clamps: 10000 ms, b = 100
    device.TransportTimeChanged = true;
    adapters_->ClearReceived();
    EXPECT_EQ(manager_->DownloadTransportDuration(3), c.ok);
    // The value goes out as two bytes, each with one hex digit in its upper half: 10000 ms / 100 =
    // 100 = 0x64 becomes 0x60, 0x40. The frame is the same in all cases, as only the answer
    // differs.
    EXPECT_EQ(adapters_->Received(), (Bytes{0x1F, 0xD0, 0xF0, 8, 0x60, 0x40}));
    // The pending flag is cleared only by a confirmed echo, so a failed download can be repeated.
    EXPECT_EQ(device.TransportTimeChanged, !c.ok);
  }
  EXPECT_TRUE(Logged("Downloading transport duration to Z-LNK device [K-Net adapter 1 (master) A3] OK"));
  EXPECT_TRUE(Logged("Downloading transport duration to Z-LNK device [K-Net adapter 1 (master) A3] FAILED"));
  ASSERT_FALSE(Boxes().empty());
  EXPECT_NE(Boxes().back().find("Download of transport-duration to adapter A3 failed"), std::string::npos);

  // A type without the download: nothing sent, the flag cleared.
  manager_->ScannedTypes[3] = 19;
  device.TransportTimeChanged = true;
  adapters_->ClearReceived();
  // Nothing to do counts as success: the result is true and the flag is cleared, so the
  // unsupported change does not stay pending.
  EXPECT_TRUE(manager_->DownloadTransportDuration(3));
  EXPECT_FALSE(device.TransportTimeChanged);
  EXPECT_TRUE(adapters_->Received().empty());
  EXPECT_TRUE(Logged("Z-LNK device [Relay adapter A3] does´nt support downloading transport duration!"));
  EXPECT_FALSE(manager_->DownloadTransportDuration(3));  // nothing pending
  EXPECT_FALSE(manager_->DownloadTransportDuration(64));
}

// ---------------------------------------------------------------------------------------
// Firmware

Bytes FirmwareBytes(size_t n) {
  // Since 7 is odd, the pattern repeats only after 256 bytes, so a lost or shifted chunk can't go
  // unnoticed. Index 109 gives 766, cut to 0xFE, the value that also closes a download, so files
  // of 110 bytes or more carry it as data.
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + 3);
  return b;
}

// Builds the stream expected after the scan: two opening frames, the encoded data, the closing
// 0xFE and, only after a good echo, the activating frame with code 6. The data runs through the
// same encoder as the manager's, so this pins order and framing; the bytes the adapter stored are
// compared separately.
Bytes ExpectedDownload(int32_t onPort, const Bytes& firmware, bool activated) {
  const uint8_t a = uint8_t(onPort * 8 + 7);
  Bytes out = {a, 0xD0, 0xF0, 2, a, 0xD0, 0xF0, 4};
  for (uint8_t b : firmware) AppendZLNKFirmwareByte(out, b);
  out.push_back(0xFE);
  if (activated) out.insert(out.end(), {a, 0xD0, 0xF0, 6});
  return out;
}

TEST_F(ZLnkScan, AFirmwareDownloadSendsEncodedChunksAndActivatesAfterTheEcho) {
  adapters_->Add(SimulatedAdapter(3, 4, false));  // type 8
  const Bytes firmware = FirmwareBytes(250);
  WriteFirmware(8, firmware);
  TProgressBar transfer, compare;
  EXPECT_TRUE(manager_->DownloadFirmware(3, &transfer, &compare));
  adapters_->WaitQuiet();
  // The download scans first to learn the type, and this adapter gets three requests, as in the
  // first scan test. Those nine bytes are skipped.
  EXPECT_EQ(AfterScan(3), ExpectedDownload(3, firmware, true));
  EXPECT_EQ(adapters_->Firmware(3), firmware);
  EXPECT_EQ(transfer.maximum, 250);
  // The data moves in chunks of 100, so 250 bytes give 100, 200, 250 after the initial 0, and the
  // end value is set once more on completion. The comparison of the echo advances in the same
  // steps.
  EXPECT_EQ(transfer.positions, (std::vector<int32_t>{0, 100, 200, 250, 250}));
  EXPECT_EQ(compare.positions, (std::vector<int32_t>{0, 100, 200, 250, 250}));
  const std::string p = "Downloading software to KNet-adapter at Z-LNK-address A3: ";
  for (const char* total : {"100", "200", "250"}) EXPECT_TRUE(Logged(p + total + "bytes transfered..."));
  EXPECT_TRUE(Logged(p + "250bytes transfered.  - Comparing data..."));
  EXPECT_TRUE(Logged(p + "250bytes transfered.  - Compared 250bytes - OK"));
  EXPECT_TRUE(Logged("ZLNK_Firmware_8.bin, 250 bytes, CRC-32 "));
  // The Part's pauses: the scan's, then 500, 100 and 500 ms.
  const std::vector<uint32_t> tail(engine_->pauses.end() - 3, engine_->pauses.end());
  EXPECT_EQ(tail, (std::vector<uint32_t>{500, 100, 500}));
}

TEST_F(ZLnkScan, AFirmwareEchoThatIsWrongShortOrMissingFailsWithoutActivation) {
  adapters_->Add(SimulatedAdapter(3, 4, false));
  const Bytes firmware = FirmwareBytes(150);
  WriteFirmware(8, firmware);
  // The echo can only be judged after all data went out, so in every mode the stream is complete
  // up to 0xFE and only the activating frame is absent. Clearing the messages per round makes the
  // count of one box hold for each mode.
  for (TEchoMode mode : {TEchoMode::Wrong, TEchoMode::Short, TEchoMode::Silent}) {
    adapters_->Change(3, [&](TSimulatedAdapter& a) { a.FirmwareEcho = mode; });
    adapters_->ClearReceived();
    dialogs_.messages.clear();
    EXPECT_FALSE(manager_->DownloadFirmware(3, nullptr, nullptr)) << int(mode);
    adapters_->WaitQuiet();
    EXPECT_EQ(AfterScan(3), ExpectedDownload(3, firmware, false)) << int(mode);
    ASSERT_EQ(Boxes().size(), 1u);
    // rfind with start position 0 finds the text only at the very beginning, so this is a prefix
    // test; more text may follow.
    EXPECT_EQ(Boxes()[0].rfind("Downloading error|Data-compare error.", 0), 0u) << Boxes()[0];
  }
  EXPECT_TRUE(Logged("Upload adapter code error: Data-compare error"));
}

TEST_F(ZLnkScan, FirmwareFilesAndAdaptersThatCannotTakeADownloadSendNothing) {
  // A relay adapter needs none: the scan only, true.
  adapters_->Add(SimulatedAdapter(2, 14, false));
  EXPECT_TRUE(manager_->DownloadFirmware(2, nullptr, nullptr));
  // The relay adapter and the silent address each get two requests, six bytes, unlike the three
  // for the adapter at 3.
  EXPECT_EQ(AfterScan(2), Bytes{});
  // No adapter answers: its type is unknown, which is no success.
  adapters_->ClearReceived();
  EXPECT_FALSE(manager_->DownloadFirmware(9, nullptr, nullptr));
  EXPECT_EQ(AfterScan(2), Bytes{});
  EXPECT_TRUE(Logged("no adapter answered the scan"));

  adapters_->Add(SimulatedAdapter(3, 4, false));
  struct TCase {
    const char* what;
    std::optional<size_t> size;  // none: no file
    const char* box;
  };
  for (const TCase& c : {TCase{"missing", std::nullopt, "ZLNK_Firmware_8.bin could not be opened or does not exist!"},
                         TCase{"empty", size_t(0), "ZLNK_Firmware_8.bin is empty or larger than 65536 bytes!"},
                         TCase{"oversized", size_t(65537), "ZLNK_Firmware_8.bin is empty or larger than 65536 bytes!"}}) {
    // Each case starts without a file, so the "missing" case and a leftover from the case before
    // can't be mixed up. Removing a file that doesn't exist is no error.
    std::filesystem::remove(BasePath / TZLnkManager::FirmwareFileName(8));
    if (c.size) WriteFirmware(8, FirmwareBytes(*c.size));
    adapters_->ClearReceived();
    dialogs_.messages.clear();
    EXPECT_FALSE(manager_->DownloadFirmware(3, nullptr, nullptr)) << c.what;
    adapters_->WaitQuiet();
    // The file is checked before the first download frame: after the scan the adapter has received
    // nothing, so a bad file can't leave it in the middle of a transfer.
    EXPECT_EQ(AfterScan(3), Bytes{}) << c.what;
    ASSERT_EQ(Boxes().size(), 1u) << c.what;
    EXPECT_EQ(Boxes()[0], std::string("Downloading error|") + c.box);
  }
  // The largest file taken.
  WriteFirmware(8, FirmwareBytes(TZLnkManager::MaxFirmwareBytes));
  EXPECT_FALSE(manager_->DownloadFirmware(-1, nullptr, nullptr));
}

// ---------------------------------------------------------------------------------------
// Infrared

class ZLnkInfrared : public ZLnkScan {
 protected:
  // Adds an infrared adapter at address 4 and scans it, because the commands are accepted only for
  // a device known as type 38. RemoteControl is what a recording will deliver, and slot 7 already
  // holds a command for the reading tests. A failed ASSERT in here keeps the test body from
  // running.
  void SetUp() override {
    ZLnkScan::SetUp();
    TSimulatedAdapter ir = SimulatedAdapter(4, 38, false);
    ir.RemoteControl = {93, {0x85, 0x10, 0x8A}};
    ir.IRSlots[7] = {120, {0x81, 0x02}};
    adapters_->Add(ir);
    ASSERT_TRUE(manager_->ScanDevice(4));
    ASSERT_EQ(manager_->GetDeviceType(4), 38);
    adapters_->ClearReceived();
  }
  bool Run(int32_t operation, int32_t number, TZLNKIRCode& code) {
    return manager_->ProcessIRCommand(4, operation, number, code, &bar_, &label_, &box_);
  }
  TProgressBar bar_;
  TInfo label_, box_;
};

TEST_F(ZLnkInfrared, RecordingCountsDownAndReadsTheNewCommand) {
  // Without a pressed key the recording can run to its end; a key would cancel it.
  SetAnyKeyPressedForTests([] { return false; });
  TZLNKIRCode code;
  EXPECT_TRUE(Run(TZLnkManager::irRecord, 5, code));
  EXPECT_EQ(code, (TZLNKIRCode{93, {0x85, 0x10, 0x8A}}));
  // The slot number uses the same split into upper halves as the duration: 5 becomes 0x00, 0x50.
  EXPECT_EQ(adapters_->Received(), (Bytes{0x27, 0xD0, 0xF0, 0x10, 0x00, 0x50}));
  EXPECT_EQ(bar_.positions, (std::vector<int32_t>{0, 1, 2, 3, 0}));
  ASSERT_GE(label_.texts.size(), 3u);
  EXPECT_EQ(label_.texts[0], "Waiting for an IR-pulse-sequence to be recorded...\r\n(Press any key to CANCEL)");
  EXPECT_EQ(label_.texts[1], label_.texts[0] + "\r\n...IR-adapter is writing data to EEPROM...\r\n...please wait...");
  // The entry before the last, because the final entry is the empty text that clears the label.
  EXPECT_EQ(label_.texts.end()[-2], "successful...");
  EXPECT_EQ(label_.text, "");
  EXPECT_EQ(box_.visible, (std::vector<bool>{true, false}));
  EXPECT_EQ(engine_->pauses.back(), 500u);
  EXPECT_TRUE(Logged("Processing IR-special-command for [Z-LNK infrared adapter (master) A4]"));
}

TEST_F(ZLnkInfrared, ReadingAndWritingACommand) {
  SetAnyKeyPressedForTests([] { return false; });
  TZLNKIRCode code;
  EXPECT_TRUE(Run(TZLnkManager::irRead, 7, code));
  EXPECT_EQ(code, (TZLNKIRCode{120, {0x81, 0x02}}));
  EXPECT_EQ(label_.texts[0], "Reading command...\r\n(press any key to CANCEL)");

  adapters_->ClearReceived();
  label_.texts.clear();
  TZLNKIRCode written{93, {0x85, 0x10}};
  // The code is passed by reference and filled from what the adapter returns, so a copy goes in
  // and the original stays available for comparison.
  TZLNKIRCode back = written;
  EXPECT_TRUE(Run(TZLnkManager::irWrite, 5, back));
  EXPECT_EQ(back, written);
  EXPECT_EQ(adapters_->Adapter(4).IRSlots[5], written);
  const Bytes got = adapters_->Received();
  // After the four opening bytes each value takes two: slot 5 is 0x00, 0x50, the pulse count 2 is
  // 0x00, 0x20, and the pulses 0x85 and 0x10 are 0x80, 0x50 and 0x10, 0x00.
  const Bytes request = {0x27, 0xD0, 0xF0, 0x14, 0x00, 0x50, 0xA0, 0x20, 0xF0, 0xF0, 0x00, 0x20, 0x80, 0x50, 0x10, 0x00};
  // Must be an ASSERT: with fewer than 16 bytes the iterators below would run past the end. What
  // follows the request is a second one, code 0x12 for the same slot, which reads the command back
  // for checking.
  ASSERT_GE(got.size(), request.size());
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 16), request);
  EXPECT_EQ(Bytes(got.begin() + 16, got.end()), (Bytes{0x27, 0xD0, 0xF0, 0x12, 0x00, 0x50}));
  EXPECT_EQ(label_.texts[0], "Writing command...\r\n(Press any key to CANCEL)");
}

TEST_F(ZLnkInfrared, AKeyCancelsAndAWrongCountShowsTheErrorUntilAKey) {
  adapters_->Change(4, [](TSimulatedAdapter& a) { a.IRSilent = true; });
  // Three checks find no key and the fourth cancels the recording. Later checks keep reporting the
  // key, so the wait after "FAILED..." ends at once too.
  KeyAfter(3);
  TZLNKIRCode code{5, {1}};
  EXPECT_FALSE(Run(TZLnkManager::irRecord, 5, code));
  EXPECT_TRUE(code.Pulses.empty() || code.Pulses == Bytes{1});
  EXPECT_EQ(label_.texts.end()[-2], "FAILED...\r\n(Press any key to exit)");

  adapters_->Change(4, [](TSimulatedAdapter& a) {
    a.IRSilent = false;
    a.IRCount = 5;  // four pulses stored, five declared
    a.IRSlots[9] = {93, {1, 2, 3, 4}};
  });
  // The key counts as pressed from the first check on, yet the error text still has to appear. It
  // is searched for in the whole history because other texts follow it.
  KeyAfter(0);
  label_.texts.clear();
  EXPECT_FALSE(Run(TZLnkManager::irRead, 9, code));
  EXPECT_TRUE(std::find(label_.texts.begin(), label_.texts.end(),
                        "Error:\r\n7 bytes received totally, but readed\r\n5 parameters (in byte3)\r\n(Parameters must "
                        "be equal to (Received - 3))\r\n(Press any key to exit...)") != label_.texts.end());
}

TEST_F(ZLnkInfrared, TheWaitForAKeyAfterAFailureEndsAfterTwentySeconds) {
  // Slot 7 holds two pulses, so a declared count of five makes the reply inconsistent and leads to
  // the error text.
  adapters_->Change(4, [](TSimulatedAdapter& a) { a.IRCount = 5; });
  SetAnyKeyPressedForTests([] { return false; });
  const uint32_t before = engine_->pausedMs;
  TZLNKIRCode code;
  EXPECT_FALSE(Run(TZLnkManager::irRead, 7, code));
  // Two waits (the error text, then "FAILED..."), each ending after 20 s of 10 ms pauses.
  EXPECT_EQ(engine_->pausedMs - before, 2 * TZLnkManager::KeyWaitTimeoutMs);
}

TEST_F(ZLnkInfrared, ADeviceThatIsNoInfraredAdapterGetsNothingAndKeepsItsFlag) {
  adapters_->Add(SimulatedAdapter(3, 4, false));
  ASSERT_TRUE(manager_->ScanDevice(3));
  adapters_->ClearReceived();
  manager_->GetDevice(3).TransportTimeChanged = true;
  TZLNKIRCode code;
  EXPECT_FALSE(manager_->ProcessIRCommand(3, TZLnkManager::irRead, 1, code, nullptr, nullptr, nullptr));
  // Unlike the duration download, which clears the flag for an unsupported type, a refused
  // infrared command leaves it alone.
  EXPECT_TRUE(manager_->GetDevice(3).TransportTimeChanged);
  EXPECT_TRUE(Logged("Z-LNK device [K-Net adapter 1 (master) A3] is not an IR-adapter!"));
  EXPECT_FALSE(manager_->ProcessIRCommand(64, TZLnkManager::irRead, 1, code, nullptr, nullptr, nullptr));
  // With a key reported at every check, a wait for a key in the calls below can't last until its
  // timeout.
  SetAnyKeyPressedForTests([] { return true; });
  EXPECT_FALSE(Run(7, 1, code));  // no such operation
  // A command the count byte cannot carry is not sent.
  TZLNKIRCode big{93, Bytes(256, 1)};
  adapters_->ClearReceived();
  EXPECT_FALSE(Run(TZLnkManager::irWrite, 1, big));
  EXPECT_TRUE(adapters_->Received().empty());
  EXPECT_TRUE(adapters_->Received().empty());
}

}  // namespace
