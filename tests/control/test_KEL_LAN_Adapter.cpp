#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "RemoteCommandsTestSupport.h"
#include "control/adapters/KEL_LAN_Adapter_Device.h"
#include "control/adapters/KEL_LAN_Adapter_DriverUpdate.h"
#include "control/adapters/KEL_LAN_Adapter_Manager.h"
#include "control/remote/RemoteCommandsMoxNetPeers.h"
#include "foundation/InputState.h"
#include "foundation/KELIniFile.h"
#include "support/CapturedDialogs.h"
#include "project/EngineSchedule.h"
#include "support/LoopbackSupport.h"
#include "support/SimulatedLANAdapter.h"

namespace fs = std::filesystem;

namespace {

class LANAdapterTest : public remotetest::RemoteCommandsTest {
 protected:
  void SetUp() override {
    RemoteCommandsTest::SetUp();
    savedFolder_ = NetAdapterPresetsPath;
    NetAdapterPresetsPath = env.Root() / "Presets" / "MOX-NET Adapter";
    fs::create_directories(NetAdapterPresetsPath);
    schedule = std::make_unique<TEngineSchedule>(*engine);
    remotetest::gNow = 100000;
  }
  void TearDown() override {
    lan.reset();
    schedule.reset();
    NetAdapterPresetsPath = savedFolder_;
    RemoteCommandsTest::TearDown();
  }
  // The first box on the simulated adapter, on loopback, before it is made active.
  void Configure(int32_t count = 1, bool active = true) {
    WriteGlobalInteger(TKEL_LAN_Adapter_Manager::SettingsSection, "AdapterCount", count);
    for (int32_t n = 1; n <= count; ++n) {
      const std::string s = TKEL_LAN_Adapter_Device::SettingsSectionPrefix + std::to_string(n);
      WriteGlobalString(s, "AdapterHostIP", "127.0.0.1");
      WriteGlobalInteger(s, "AdapterPort", box.Port());
      WriteGlobalBool(s, "Active", active && n == 1);
    }
  }
  void StartManager() {
    lan = std::make_unique<TKEL_LAN_Adapter_Manager>([] { return remotetest::gNow; });
    lan->SetRemoteCommands(manager.get());
    lan->SetEngine(schedule.get(), &schedule->Chase);
    lan->Start();
  }
  TKEL_LAN_Adapter_Device& Dev(int32_t i = 0) { return *lan->GetDevice(i); }
  // An active device connected to the box, its greeting taken.
  void Connected() {
    Configure();
    StartManager();
    ASSERT_TRUE(WaitFor([&] { return Dev().IsConnected() && box.HasPeer() && !Dev().GreetingPending(); }));
  }
  void Tick(uint32_t ms = 1) {
    remotetest::gNow += ms;
    lan->Tick(remotetest::gNow);
  }
  // Lets the bytes in flight arrive.
  void Settle() {
    for (int i = 0; i < 20; ++i) WaitFor([] { return false; }, 5);
  }
  bool WaitForLine(const std::string& line, int32_t count = 1) {
    return WaitFor([&] { return box.Count(line) >= count; });
  }
  TKEL_LAN_Adapter_Input& AddInput(TKEL_LAN_Adapter_InputsPreset& preset, const std::string& in,
                                   const std::string& command) {
    TKEL_LAN_Adapter_Input* input = preset.AddInput();
    input->InputString = in;
    input->OutputCommand = command;
    return *input;
  }

  fs::path savedFolder_;
  TSimulatedLANAdapter box;
  std::unique_ptr<TEngineSchedule> schedule;
  std::unique_ptr<TKEL_LAN_Adapter_Manager> lan;
};

TEST_F(LANAdapterTest, ConnectsGreetsKeepsAliveAndSwitchesMidiTimecode) {
  Connected();
  Tick();
  ASSERT_TRUE(WaitForLine("MOX_LAN_Adapter:OK?"));
  ASSERT_TRUE(WaitFor([&] { return Dev().KeepAliveDeadline == 0; }));
  // The greeting arrives as an ordinary line that no handler takes.
  box.Write("Meridon:OK?\r\n");
  ASSERT_TRUE(WaitForLine("Meridon:OK"));
  Dev().SetEnableTimecodeReading(true);
  Tick();
  ASSERT_TRUE(WaitForLine("MIDI:mtc_enable"));
  Dev().SetEnableTimecodeSending(true);
  EXPECT_FALSE(Dev().EnableTimecodeReading());
  Dev().SetEnableTimecodeSending(false);
  Tick();
  ASSERT_TRUE(WaitForLine("MIDI:mtc_disable"));
  // The next keep-alive after 10 s.
  Tick(9000);
  Settle();
  EXPECT_EQ(box.KeepAliveQueries, 1);
  Tick(1000);
  ASSERT_TRUE(WaitFor([&] { return box.KeepAliveQueries == 2; }));
}

TEST_F(LANAdapterTest, AWrongGreetingClosesAndTheTickReconnectsAtMostOnceASecond) {
  box.WrongGreeting = true;
  Configure();
  StartManager();
  ASSERT_TRUE(WaitFor([&] { return box.Connections == 1 && !Dev().IsConnected() && !box.HasPeer(); }));
  // The tick's reconnects do not check the greeting.
  Tick(10);
  Settle();
  EXPECT_EQ(box.Connections, 1) << "asked again within a second";
  Tick(1000);
  ASSERT_TRUE(WaitFor([&] { return Dev().IsConnected(); }));
  EXPECT_EQ(box.Connections, 2);
  // A box that never greets is closed after 100 ms.
  box.WrongGreeting = false;
  box.Silent = true;
  Dev().Connect();
  ASSERT_TRUE(WaitFor([&] { return Dev().IsConnected(); }));
  Tick(50);
  EXPECT_TRUE(Dev().IsConnected());
  Tick(60);
  EXPECT_FALSE(Dev().IsConnected());
}

TEST_F(LANAdapterTest, ALateKeepAliveAnswerLosesTheConnectionAndTheTickReconnects) {
  box.HoldKeepAlive = true;
  Connected();
  Tick();
  ASSERT_TRUE(WaitForLine("MOX_LAN_Adapter:OK?"));
  Tick(5000);
  EXPECT_FALSE(Dev().ConnectionLost);
  Tick(1);
  EXPECT_TRUE(Dev().ConnectionLost);
  EXPECT_FALSE(Dev().IsConnected());
  Tick(1000);
  ASSERT_TRUE(WaitFor([&] { return Dev().IsConnected() && box.Connections == 2; }));
  EXPECT_FALSE(Dev().ConnectionLost);
}

TEST_F(LANAdapterTest, LinesAreFramedAcrossReadsAndTheBoxTextIsNetworkInput) {
  Connected();
  TKEL_LAN_Adapter_InputsPreset& preset = *Dev().Preset();
  const std::string program = (env.Root() / "showtool").string();
  std::ofstream(program) << "#!/bin/sh\n";
  AddInput(preset, "IR_DevA:input=0815\n", ".SYS_EXECUTE=" + program);
  // A line split over two reads runs once.
  box.Write(".STA");
  Settle();
  EXPECT_EQ(engine->TransportState(), 1);
  box.Write("RT\n");
  ASSERT_TRUE(WaitFor([&] { return engine->TransportState() == 3; }));
  Exec(".STOP");
  // An unended megabyte is dropped and the next line still runs.
  box.Write(std::string(1 << 20, 'x'));
  box.Write("\n.START\n");
  ASSERT_TRUE(WaitFor([&] { return engine->TransportState() == 3; }));
  EXPECT_EQ(Dev().DroppedLines, 1u);
  // The box's own system command is refused; the preset's runs as the operator's.
  box.Write(".SYS_EXECUTE=" + program + "\n");
  ASSERT_TRUE(WaitFor([&] { return Logged("Refused from the network (127.0.0.1)"); }));
  EXPECT_TRUE(calls.list.empty());
  manager->SetBlockCommandsIfPlaying(false);
  box.Write("IR_DevA:input=0815\n");
  ASSERT_TRUE(WaitFor([&] { return calls.list.size() > 0 && calls.list.back().rfind("Start " + program, 0) == 0; }))
      << (calls.list.empty() ? "" : calls.list.back()) << " " << Dev().PendingInput;
}

TEST_F(LANAdapterTest, RepeatsWithinHalfASecondAndCollectedPortLines) {
  Connected();
  TKEL_LAN_Adapter_Device& dev = Dev();
  TKEL_LAN_Adapter_InputsPreset& preset = *dev.Preset();
  AddInput(preset, "IR_DevA:input=1\n", ".START");
  AddInput(preset, "Digital_Input_Port1=1\nDigital_Input_Port2=1\n", ".PAUSE");
  dev.LastTick = remotetest::gNow;
  EXPECT_TRUE(dev.ProcessLine("IR_DevA:input=1\n"));
  Exec(".STOP");
  EXPECT_FALSE(dev.ProcessLine("IR_DevA:input=1\n"));
  EXPECT_EQ(engine->TransportState(), 1);
  Tick(499);
  EXPECT_FALSE(dev.ProcessLine("IR_DevA:input=1\n"));
  Tick(501);
  EXPECT_TRUE(dev.ProcessLine("IR_DevA:input=1\n"));
  EXPECT_EQ(engine->TransportState(), 3);

  EXPECT_FALSE(dev.ProcessLine("Digital_Input_Port1=1\n"));
  EXPECT_EQ(dev.PendingInput, "Digital_Input_Port1=1\n");
  EXPECT_TRUE(dev.ProcessLine("Digital_Input_Port2=1\n"));
  EXPECT_EQ(engine->TransportState(), 2);
  EXPECT_FALSE(dev.ProcessLine("Digital_Input_Port1=1\n"));
  EXPECT_FALSE(dev.ProcessLine("Digital_Input_Port1=0\n"));
  EXPECT_EQ(dev.PendingInput, "");
}

TEST_F(LANAdapterTest, MidiTimecodeIsChasedOrIgnoredAndFreeTimecodeDigits) {
  Configure(1, false);
  StartManager();
  TKEL_LAN_Adapter_Device& dev = Dev();
  const std::string clock = TGlobalMediaManager::TimeToStrFormat(1, 5 * Second);
  EXPECT_EQ(TGlobalMediaManager::StrToTime(clock, false), 5 * Second) << clock;
  EXPECT_FALSE(dev.ProcessLine("MIDI:mtc=" + clock + "\n"));
  EXPECT_EQ(dev.TimecodeStatus, "timecode ignored...");
  dev.SetEnableTimecodeReading(true);
  const int32_t before = schedule->Chase.TimecodeCount;
  EXPECT_TRUE(dev.ProcessLine("MIDI:mtc=" + clock + "\r\n"));
  EXPECT_TRUE(dev.ProcessLine("MIDI:mtc-mmc=" + clock + "\n"));
  EXPECT_EQ(schedule->Chase.TimecodeCount, before + 2);
  EXPECT_FALSE(dev.ProcessLine("MIDI:mtc=garbage\n"));
  EXPECT_EQ(dev.PendingInput, "");

  struct TCase {
    std::string text, format;
    bool ok;
    int64_t value;
  } cases[] = {
      {"00ff", "", true, 255},
      {"x1y2z3", "_H_H_H", true, 0x123},
      {"ffffffffffffffff", "", true, -1},
      {"1ffffffffffffffff", "", false, 0},
      {"12g4", "", false, 0},
      {"", "", false, 0},
  };
  for (const auto& c : cases) {
    int64_t v = 0;
    EXPECT_EQ(TKEL_LAN_Adapter_InputsPreset::ParseFreeTimecodeDigits(c.text, c.format, v), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(v, c.value) << c.text;
  }
  dev.EnableFreeTimecodeReading = true;
  dev.FreeTimeCodeBaseString = "TC=";
  dev.FreeTimeCodeMultiplicator = 1.0f;
  EXPECT_TRUE(dev.ProcessLine("RS232_Dev1:TC=00A0\n"));
  EXPECT_EQ(dev.LastFreeTimecode, 0xA0);
  EXPECT_FALSE(dev.ProcessLine(std::string("RS232_Dev1:TC=") + std::string(40, '1') + "\n"));
}

TEST_F(LANAdapterTest, SendsThePositionAsMidiTimecode) {
  Connected();
  Dev().SetEnableTimecodeSending(true);
  Dev().SetTimeCodeSendOffsetTime(-1000);
  Tick();
  ASSERT_TRUE(WaitForLine("MIDI:mtc_enable"));
  // Stopped: a full message when the position changes; a negative time as 0.
  ASSERT_TRUE(WaitFor([&] { return box.Count("MIDI:mtc-mmc=" + TGlobalMediaManager::TimeToStrFormat(1, 0)) == 1; }));
  engine->SetPosition(3 * Second);
  Tick(1);
  ASSERT_TRUE(WaitForLine("MIDI:mtc-mmc=" + TGlobalMediaManager::TimeToStrFormat(1, 2 * Second)));
  Tick(1);
  Settle();
  EXPECT_EQ(box.Count("MIDI:mtc-mmc=" + TGlobalMediaManager::TimeToStrFormat(1, 2 * Second)), 1);
  // Playing: every 100 ms.
  engine->SetPosition(0);
  Exec(".START");
  for (int i = 0; i < 5; ++i) Tick(100);
  Settle();
  int32_t mtc = 0;
  for (const auto& line : box.Lines()) mtc += line.rfind("MIDI:mtc=", 0) == 0;
  // The first ticks play at a negative time and send nothing.
  EXPECT_EQ(mtc, 0);
  Dev().SetTimeCodeSendOffsetTime(0);
  for (int i = 0; i < 3; ++i) Tick(100);
  ASSERT_TRUE(WaitFor([&] {
    int32_t n = 0;
    for (const auto& line : box.Lines()) n += line.rfind("MIDI:mtc=", 0) == 0;
    return n == 3;
  }));
}

TEST_F(LANAdapterTest, SettingsRoundTripInKeyOrderWithClamps) {
  Configure(1, false);
  StartManager();
  TKEL_LAN_Adapter_Device& dev = Dev();
  dev.SetTimeCodePrerollTime(900);
  dev.SetTimeCodeTolerancyTime(5);
  dev.SetTimeCodeOffsetTime(-9000);
  dev.SetTimeCodeSendOffsetTime(9000);
  EXPECT_EQ(dev.TimeCodePrerollTime(), 500);
  EXPECT_EQ(dev.TimeCodeTolerancyTime(), 100);
  EXPECT_EQ(dev.TimeCodeOffsetTime(), -5000);
  EXPECT_EQ(dev.TimeCodeSendOffsetTime(), 5000);
  dev.FreeTimeCodePreOffset = int64_t(1) << 40;
  dev.FreeTimeCodeBaseString = "TC=";
  dev.AdapterName = "Stage left";
  const std::string s = "MOX_LAN_Adapter_Settings1";
  GetGlobalIniFile()->EraseSection(s);
  lan.reset();
  EXPECT_EQ(ReadGlobalString(s, "FreeTimeCodePreOffset", ""), std::to_string(int64_t(1) << 40));
  WriteGlobalInteger(s, "TimeCodeTolerancyTime", 99999);
  StartManager();
  EXPECT_EQ(Dev().TimeCodeTolerancyTime(), 5000);
  EXPECT_EQ(Dev().TimeCodePrerollTime(), 500);
  EXPECT_EQ(Dev().FreeTimeCodePreOffset, int64_t(1) << 40);
  EXPECT_EQ(Dev().AdapterName, "Stage left");
  EXPECT_EQ(Dev().Host(), "127.0.0.1");
  // The keys are written in their order.
  const std::vector<std::string> keys = GetGlobalIniFile()->ReadSection(s);
  const std::vector<std::string> expected = {
      "AdapterAddress", "AdapterName", "AdapterHostIP", "AdapterPort", "Active", "EnableTimecodeReading",
      "EnableTimecodeSending", "EnableTimecodeSendingFullMessage", "TimeCodePrerollTime", "TimeCodeTolerancyTime",
      "TimeCodeOffsetTime", "TimeCodeSendOffsetTime", "EnableFreeTimecodeReading", "FreeTimeCodeBaseString",
      "FreeTimeCodeFormatString", "FreeTimecode_PreOffset_Hexadecimal", "FreeTimeCodePreOffset", "FreeTimeCodeOffset",
      "FreeTimeCodeMultiplicator", "FreeTimeCodeAbsorbabilityValue", "InputPresetName"};
  std::vector<std::string> written;
  for (const auto& key : keys)
    if (std::find(expected.begin(), expected.end(), key) != expected.end()) written.push_back(key);
  EXPECT_EQ(written, expected);
}

TEST_F(LANAdapterTest, ManagerCountsAndPresetsMatchRenameAndDelete) {
  for (int32_t count : {0, -3}) {
    WriteGlobalInteger(TKEL_LAN_Adapter_Manager::SettingsSection, "AdapterCount", count);
    StartManager();
    EXPECT_EQ(lan->GetDeviceCount(), 0) << count;
    EXPECT_EQ(lan->GetDevice(0), nullptr);
    lan.reset();
  }
  {
    // Devices added to a manager with no preset yet make the first one while they are made.
    Configure(1, false);
    TKEL_LAN_Adapter_Manager bare([] { return remotetest::gNow; });
    bare.SetAdapterCount(1);
    ASSERT_NE(bare.GetDevice(0)->Preset(), nullptr);
    EXPECT_EQ(bare.GetDevice(0)->InputPresetName(), "unnamed preset");
  }
  Configure(2, false);
  StartManager();
  ASSERT_EQ(lan->GetDeviceCount(), 2);
  TKEL_LAN_Adapter_Device& a = Dev(0);
  TKEL_LAN_Adapter_Device& b = Dev(1);
  // Both start on the one empty preset.
  ASSERT_EQ(a.Preset(), b.Preset());
  TKEL_LAN_Adapter_InputsPreset* shared = a.Preset();
  AddInput(*shared, "IR_DevA:input=7", ".START");
  // The input may lack the final LF; two characters more may not.
  EXPECT_TRUE(shared->ExecuteInput(a, "IR_DevA:input=7\n"));
  a.PendingInput.clear();
  EXPECT_FALSE(shared->ExecuteInput(a, "IR_DevA:input=77\n"));
  a.PendingInput.clear();
  shared->GetInput(0)->InputString = "IR_DevA:input=7\n";
  // Switching one device renames nothing the other uses.
  a.SetInputPresetByName("Desk");
  EXPECT_NE(a.Preset(), shared);
  EXPECT_EQ(shared->Name(), "unnamed preset");
  EXPECT_EQ(b.InputPresetName(), "unnamed preset");
  EXPECT_EQ(b.Preset()->GetInputCount(), 1);
  // Renaming writes the name into every user.
  shared->SetName("Hall");
  EXPECT_EQ(b.InputPresetName(), "Hall");
  // File round trip, and a name cannot leave the folder.
  AddInput(*a.Preset(), "Digital_Input_Port3=1\n", ".STOP");
  ASSERT_TRUE(a.Preset()->SaveToFile("..\\x"));
  EXPECT_EQ(a.Preset()->FileName().parent_path(), NetAdapterPresetsPath);
  EXPECT_TRUE(fs::exists(a.Preset()->FileName()));
  for (const auto& entry : fs::directory_iterator(NetAdapterPresetsPath.parent_path()))
    EXPECT_NE(entry.path().extension(), ".MOX_LANAdapterInputPreset") << entry.path();
  TKEL_LAN_Adapter_InputsPreset copy(*lan, "");
  ASSERT_TRUE(copy.LoadFromFile(a.Preset()->Name()));
  ASSERT_EQ(copy.GetInputCount(), 1);
  EXPECT_EQ(copy.GetInput(0)->InputString, "Digital_Input_Port3=1\n");
  EXPECT_EQ(copy.GetInput(0)->OutputCommand, ".STOP");
  // Deleting the preset in use leaves the device on an unnamed one.
  const std::string name = a.Preset()->Name();
  EXPECT_TRUE(lan->DeletePreset(name));
  EXPECT_FALSE(lan->DeletePreset(name));
  ASSERT_NE(a.Preset(), nullptr);
  EXPECT_EQ(a.InputPresetName(), "unnamed preset");
  EXPECT_EQ(b.InputPresetName(), "Hall");
}

TEST_F(LANAdapterTest, DotCommandRowSixteenReachesTheFirstBox) {
  Connected();
  TRemoteMoxNetPeers peers;
  peers.SetLANAdapters(lan.get());
  manager->SetLaterPeers(&peers);
  EXPECT_TRUE(Exec(".LAN_ADAPTER_COMMAND:IR_DevA:send=5"));
  ASSERT_TRUE(WaitForLine("IR_DevA:send=5"));
  manager->SetLaterPeers(&later);
}

}  // namespace

namespace {

class LANAdapterDriverUpdateTest : public LANAdapterTest {
 protected:
  void SetUp() override {
    LANAdapterTest::SetUp();
    savedDialogs_ = SetUserDialogs(&dialogs);
  }
  void TearDown() override {
    SetKeysDownForTests(std::nullopt);
    SetUserDialogs(savedDialogs_);
    LANAdapterTest::TearDown();
  }
  // The update on the first box; its waits move the master tick 10 ms a pass.
  bool Update(const std::string& name, const std::string& content) {
    const fs::path file = env.Root() / name;
    std::ofstream(file, std::ios::binary) << content;
    TKEL_LAN_Adapter_DriverUpdate update(Dev(), [] { return remotetest::gNow; });
    update.Pump = [] {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      remotetest::gNow += 10;
    };
    Dev().OnLineNotTaken = [&](TKEL_LAN_Adapter_Device&, const std::string& line) { update.LineArrived(line); };
    const bool ok = update.Run(file.string());
    Dev().OnLineNotTaken = nullptr;
    return ok;
  }
  TCapturedDialogs dialogs;
  IUserDialogs* savedDialogs_ = nullptr;
};

TEST_F(LANAdapterDriverUpdateTest, TheBoxReceivesBankSizeAndFileAndBurnsIt) {
  Connected();
  const std::string firmware = std::string("\x01\x02\n\x00\xff", 5) + std::string(3000, 'f');
  ASSERT_TRUE(Update("controller.MOX_LAN_Adapter_Driver1", firmware));
  EXPECT_EQ(box.FirmwareBank, "1");
  EXPECT_EQ(box.FirmwareSize, firmware.size());
  EXPECT_EQ(box.FirmwareBytes, firmware);
  EXPECT_NE(box.Received.find("DataFlash:writebank=1\n" + std::string("\xbd\x0b\x00\x00", 4) + firmware),
            std::string::npos);
  EXPECT_NE(box.Received.find(firmware + "DataFlash:burnbank=1\n"), std::string::npos);
  ASSERT_FALSE(dialogs.messages.empty());
  EXPECT_EQ(dialogs.messages.back(), "Driver update OK|DataFlash:burnbank:OK\n");
  // The keep-alive answer is due within 5 s, and the tick runs again.
  EXPECT_TRUE(Dev().TickEnabled);
  EXPECT_EQ(Dev().KeepAliveDeadline, remotetest::gNow + 5000);
}

TEST_F(LANAdapterDriverUpdateTest, FailuresEndTheUpdateWithTheirTexts) {
  Connected();
  EXPECT_FALSE(Update("controller.bin", "abc"));
  EXPECT_EQ(dialogs.messages.back(), "Driver update error|Wrong file extension");
  EXPECT_FALSE(Update("empty.MOX_LAN_Adapter_Driver0", ""));
  EXPECT_EQ(dialogs.messages.back(), "Driver update error|Wrong filesize");
  EXPECT_EQ(box.Count("DataFlash:writebank=0"), 0);
  // No "DataFlash:sendstream": no firmware byte goes out.
  box.RefuseFirmware = true;
  EXPECT_FALSE(Update("c.MOX_LAN_Adapter_Driver0", "abc"));
  EXPECT_EQ(dialogs.messages.back(), "Driver update error|DataFlash:sendstream expected ()");
  EXPECT_EQ(box.FirmwareBytes, "");
  // Escape ends the write wait; the missing answer is reported.
  box.RefuseFirmware = false;
  box.Silent = true;
  SetKeysDownForTests(std::set<int>{Qt::Key_Escape});
  const uint32_t before = remotetest::gNow;
  EXPECT_FALSE(Update("c.MOX_LAN_Adapter_Driver0", "abc"));
  EXPECT_NE(dialogs.messages.back().find("DataFlash:sendstream expected"), std::string::npos);
  EXPECT_LT(remotetest::gNow - before, 5000u);
}

}  // namespace
