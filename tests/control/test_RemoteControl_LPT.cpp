#include "control/remote/RemoteControl_LPT.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Globale_Definitionen.h"
#include "platform/ParallelPort.h"
#include "support/TempEnvironment.h"

namespace {

constexpr int64_t kSecond = 10'000'000;

// A port whose status byte the test sets; keys 1 and 3 read 1 when released, key 2 reads 0.
struct TFakePort : IParallelPortIO {
  bool canStart = true, running = false;
  uint16_t base = 0;
  uint8_t status = 0x60;
  std::vector<std::string> writes;
  bool Start(uint16_t b) override { return running = canStart && b != 0, base = b, running; }
  void Stop() override { running = false; }
  bool Running() const override { return running; }
  std::optional<uint8_t> ReadPort(uint16_t a) override {
    if (!running || a != base + 1) return std::nullopt;
    return status;
  }
  bool WritePort(uint16_t a, uint8_t v) override { return writes.push_back(std::to_string(a) + "=" + std::to_string(v)), true; }
};

struct TFakeTransport : IRemoteControlTransport {
  std::vector<std::string> calls;
  uint8_t state = 1;
  int64_t position = 5 * kSecond;
  bool busy = false;
  void StartPause() override { calls.push_back("StartPause"); }
  void StartPlaying() override { calls.push_back("Start"), state = 3; }
  void StopPlaying() override { calls.push_back("Stop"), state = 1; }
  void PausePlaying() override { calls.push_back("Pause"), state = 2; }
  uint8_t TransportState() const override { return state; }
  int64_t GetPosition() const override { return position; }
  void SetPosition(int64_t p) override { position = p; }
  int64_t FindNextCommand(int64_t p) override { return p < 8 * kSecond ? 8 * kSecond : p; }
  int64_t FindPreviousCommand(int64_t p) override { return p > 2 * kSecond ? 2 * kSecond : p; }
  void FollowPosition() override { calls.push_back("Follow"); }
  bool ProgramBusyOrClosing() const override { return busy; }
};

class RemoteControlLPTTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owns = !IsGlobaleDefinitionenSetUp();
    if (owns) InitGlobaleDefinitionen();
  }
  void TearDown() override {
    if (owns) FinalizeGlobaleDefinitionen();
  }
  // Key 1 (bit 5 low), key 2 (bit 7 high), key 3 (bit 6 low).
  void Keys(bool k1, bool k2, bool k3) {
    port.status = uint8_t((k1 ? 0 : 0x20) | (k2 ? 0x80 : 0) | (k3 ? 0 : 0x40));
    lpt.Poll();
  }
  void Switch(bool on, int32_t portIndex) {
    lpt.On = on;
    lpt.SelectPort(portIndex);
    now += 250;
    lpt.IdleUpdate(now);
  }
  TTempEnvironment env;
  bool owns = false;
  TFakePort port;
  TFakeTransport transport;
  TRemoteControlLPT lpt{port, transport};
  uint32_t now = 1000;
};

TEST_F(RemoteControlLPTTest, KeyEdgesRunTheirCommands) {
  Switch(true, 2);
  EXPECT_EQ(lpt.StatusText(), "Running...");
  EXPECT_TRUE(lpt.PollingEnabled());
  Keys(true, false, false);  // key 1: Start / Stop on press only
  Keys(true, false, false);
  Keys(false, false, false);
  EXPECT_EQ(transport.calls, (std::vector<std::string>{"StartPause"}));
  // Key 2 is pressed when bit 7 reads 1: Stop.
  transport.calls.clear();
  Keys(false, true, false);
  EXPECT_EQ(transport.calls, (std::vector<std::string>{"Stop"}));
  Keys(false, false, false);
  // Fast forward held: 1 s every sample and once more on release.
  lpt.KeyCommand[2] = 5;
  transport.position = 0;
  Keys(false, false, true);
  for (int i = 0; i < 9; ++i) Keys(false, false, true);
  Keys(false, false, false);
  EXPECT_EQ(transport.position, 11 * kSecond);
  // Pause -> Start / Stop: stopped, press pauses and release starts; playing, press stops.
  lpt.KeyCommand[0] = 1;
  transport.calls.clear();
  transport.state = 1;
  Keys(true, false, false);
  Keys(false, false, false);
  EXPECT_EQ(transport.calls, (std::vector<std::string>{"Pause", "Start"}));
  transport.calls.clear();
  Keys(true, false, false);
  Keys(false, false, false);
  EXPECT_EQ(transport.calls, (std::vector<std::string>{"Stop"}));
  // Goto next and previous control-command, and 0, follow the view.
  struct {
    int32_t command;
    int64_t from, to;
  } gotos[] = {{7, 5 * kSecond, 8 * kSecond}, {8, 5 * kSecond, 2 * kSecond}, {9, 5 * kSecond, 0}};
  for (const auto& g : gotos) {
    lpt.KeyCommand[0] = g.command;
    transport.position = g.from;
    transport.calls.clear();
    Keys(true, false, false);
    Keys(false, false, false);
    EXPECT_EQ(transport.position, g.to) << g.command;
    EXPECT_EQ(transport.calls.front(), "Follow") << g.command;
  }
}

TEST_F(RemoteControlLPTTest, ABusyProgramDropsEventsAndRepeatsNoRelease) {
  Switch(true, 2);
  lpt.KeyCommand[0] = 1;
  transport.state = 1;
  transport.busy = true;
  Keys(true, false, false);
  transport.busy = false;
  Keys(true, false, false);  // held: nothing for this command
  transport.busy = true;
  Keys(false, false, false);
  transport.busy = false;
  Keys(false, false, false);
  EXPECT_TRUE(transport.calls.empty());
  EXPECT_FALSE(lpt.KeyDown(0));
}

TEST_F(RemoteControlLPTTest, SwitchingPortsAndTheDriversStates) {
  // Starting on and already-held keys are reported as pressed by the first poll.
  Switch(true, 3);
  EXPECT_EQ(port.base, 0x278);
  port.running = true;
  lpt.SelectPort(3);
  EXPECT_EQ(port.writes.back(), std::to_string(0x278) + "=255");
  Keys(true, false, false);
  EXPECT_EQ(transport.calls.size(), 1u);
  // "OFF " stops polling although ON.
  Switch(true, 0);
  EXPECT_FALSE(lpt.PollingEnabled());
  // No port or no right: "Error..." and retried on each update.
  port.running = false;
  port.canStart = false;
  Switch(true, 2);
  EXPECT_EQ(lpt.StatusText(), "Error...");
  port.canStart = true;
  now += 100;
  EXPECT_FALSE(lpt.IdleUpdate(now)) << "before the gate";
  now += 200;
  EXPECT_TRUE(lpt.IdleUpdate(now));
  EXPECT_EQ(lpt.StatusText(), "Running...");
  Switch(false, 2);
  EXPECT_EQ(lpt.StatusText(), "Off...");
  EXPECT_FALSE(port.running);
}

TEST_F(RemoteControlLPTTest, SettingsRoundTrip) {
  EXPECT_EQ(lpt.KeyCommand[1], 3);
  lpt.KeyCommand[0] = 9;
  lpt.KeyCommand[1] = 12;  // clamped on reading
  lpt.On = true;
  lpt.SelectPort(2);
  lpt.SaveSettings();
  TRemoteControlLPT other(port, transport);
  other.LoadSettings();
  EXPECT_EQ(other.KeyCommand[0], 9);
  EXPECT_EQ(other.KeyCommand[1], 9);
  EXPECT_EQ(other.KeyCommand[2], 4);
  EXPECT_TRUE(other.On);
  EXPECT_EQ(other.PortIndex(), 2);
}

}  // namespace
