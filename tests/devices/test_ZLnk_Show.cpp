// A show with every kind of Z-LNK command, played to the simulated bus on the stepped
// clock: the frames each device receives, tick by tick.
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "ZLnkTestSupport.h"
#include "project/CommandRecords.h"

using namespace devtest;

namespace {

const std::string kShowGolden = std::string(ORVEL_FIXTURES_DIR) + "/devices/zlnk_show_golden.txt";

class ZLnkShow : public TZLnkTestBase {
 protected:
  void SetUp() override {
    TZLnkTestBase::SetUp();
    RegisterCommandClasses(ZLNKCommandClasses());
    MapCOM(1);
    MapCOM(3);
  }
  void TearDown() override {
    TZLnkTestBase::TearDown();
    UnregisterCommandClasses();
  }
  // The manager's keys and devices, then the commands as the project file holds them.
  void LoadCommandShow() {
    TSectionItemDatei file;
    file.SetFileName(std::string(ORVEL_FIXTURES_DIR) + "/devices/zlnk_show.ini");
    ASSERT_TRUE(file.OpenForReading());
    manager_->LoadFromProject(file);
    const int64_t count = file.ReadInt64("Commands", "Count", 0);
    for (int64_t i = 0; i < count; ++i) {
      TCustomCommand* c = LoadCommandFromSection(store_.get(), file, "Command_" + std::to_string(i));
      ASSERT_NE(c, nullptr) << i;
      c->GetCommandList();
    }
    file.Close();
    for (int32_t d = 0; d < ZLNKDeviceCount; ++d) {
      manager_->GetDevice(d).TransportStatesChanged = true;
      manager_->GetDevice(d).RelayStatesChanged = true;
    }
    manager_->ResetDeviceStates(0);  // the idle tick's recomputations
    TZLNKManagerSettings settings = manager_->GetSettingsRecord();
    settings.PortsOpen = true;
    manager_->ApplySettingsRecord(settings);
  }
  // The frames of one device (block, address on its port), as "tick meaning".
  std::vector<std::string> FramesOf(int32_t block, int32_t address) {
    std::vector<std::string> out;
    for (const TBusFrame& f : bus_.Frames())
      if (f.Block == block && f.AddressOnPort() == address) {
        const std::string d = DescribeFrame(f);
        out.push_back(std::to_string(f.Tick) + d.substr(d.find(' ', d.find(' ') + 1) + 9));
      }
    return out;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

TEST_F(ZLnkShow, EveryKindOfCommandReachesTheBusAsItsGoldenList) {
  LoadCommandShow();
  bus_.Collect(0);
  bus_.Clear();
  Play();
  for (int tick = 0; tick < 100; ++tick) Step();

  const std::vector<std::string> lines = bus_.Lines();
  if (std::getenv("ORVEL_WRITE_GOLDEN")) {
    std::ofstream out(kShowGolden);
    out << "# tick(ms) port+address bytes meaning: the fixture show zlnk_show.ini played from 0, 50 ms steps\n";
    for (const std::string& l : lines) out << l << "\n";
  }
  EXPECT_EQ(lines, ReadLines(kShowGolden));

  // At most one frame per device and tick; each tick fits the 9600-baud line.
  std::set<std::tuple<int64_t, int32_t, int32_t>> seen;
  for (const TBusFrame& f : bus_.Frames())
    EXPECT_TRUE(seen.insert({f.Tick, f.Block, f.AddressOnPort()}).second) << DescribeFrame(f);
  for (const auto& [key, bytes] : bus_.BytesPerTick()) EXPECT_LE(bytes, 48) << key.first << " " << key.second;

  // The projector: the slide one afterglow (800 ms) after its transport starts, the new
  // tray (255) while playing, the shutter and the standby while their commands last.
  const std::vector<std::string> a0 = FramesOf(0, 0);
  EXPECT_TRUE(Has(a0, "1300 value 1")) << ::testing::PrintToString(a0);
  EXPECT_TRUE(Has(a0, "2800 value 255")) << ::testing::PrintToString(a0);
  EXPECT_TRUE(Has(a0, "4800 value 2")) << ::testing::PrintToString(a0);
  EXPECT_TRUE(Has(a0, "1000 command 8") && Has(a0, "1500 command 7")) << ::testing::PrintToString(a0);
  EXPECT_TRUE(Has(a0, "3000 switch 7 on") && Has(a0, "3500 switch 7 off")) << ::testing::PrintToString(a0);
  // The relays: relay 1 closed at 0.5 s; then 1 open and 3 closed (bits of closed relays).
  const std::vector<std::string> a1 = FramesOf(0, 1);
  EXPECT_TRUE(Has(a1, "500 relays 1") && Has(a1, "1500 relays 4")) << ::testing::PrintToString(a1);
  // The RS-232 string "AB" with delay 5: n + 3 frames in consecutive ticks, then nothing.
  std::vector<std::string> serial;
  for (const std::string& l : FramesOf(0, 2))
    if (std::atoi(l.c_str()) >= 1000) serial.push_back(l);
  EXPECT_EQ(serial, (std::vector<std::string>{"1000 level 257", "1050 value 65", "1100 value 66", "1150 level 5",
                                              "1200 level 513"}));
  // The infrared code once.
  std::vector<std::string> ir;
  for (const std::string& l : FramesOf(0, 3))
    if (l.find("value 7") != std::string::npos) ir.push_back(l);
  EXPECT_EQ(ir, std::vector<std::string>{"1500 value 7"});
  EXPECT_EQ(manager_->Scheduler().Errors(), 0);
}

TEST_F(ZLnkShow, AStoppedLocateOntoTheNewTraySendsNoSlide) {
  LoadCommandShow();
  bus_.Collect(0);
  bus_.Clear();
  // 2.9 s: the projector's tray is at 255, a new tray; the direct update leaves it out.
  manager_->SetPositionMS(2900 * ShowTimePerMillisecond);
  manager_->ResetDeviceStates(0);
  bus_.Collect(1);
  EXPECT_EQ(manager_->GetDevice(0).Settings().SlidePosition, 255);
  for (const std::string& l : FramesOf(0, 0)) EXPECT_EQ(l.find("value 255"), std::string::npos) << l;
  // 5 s: slide 2 is sent.
  bus_.Clear();
  manager_->SetPositionMS(5000 * ShowTimePerMillisecond);
  manager_->ResetDeviceStates(0);
  bus_.Collect(2);
  EXPECT_TRUE(Has(FramesOf(0, 0), "2 value 2")) << ::testing::PrintToString(FramesOf(0, 0));
}

}  // namespace
