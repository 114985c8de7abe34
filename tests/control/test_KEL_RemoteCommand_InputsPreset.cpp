#include "control/remote/KEL_RemoteCommand_InputsPreset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "RemoteCommandsTestSupport.h"

namespace {

namespace fs = std::filesystem;

class InputsPresetTest : public remotetest::RemoteCommandsTest {
 protected:
  void SetUp() override {
    RemoteCommandsTest::SetUp();
    savedFolder_ = InputPresetsPath;
    InputPresetsPath = env.Root() / "Presets" / "InputPresets";
    fs::create_directories(InputPresetsPath);
  }
  void TearDown() override {
    InputPresetsPath = savedFolder_;
    RemoteCommandsTest::TearDown();
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path savedFolder_;
};

TEST_F(InputsPresetTest, SavesAndLoadsItsInputs) {
  TKEL_RemoteCommand_InputsPreset preset("Desk");
  TKEL_RemoteCommand_Input* go = preset.AddInput();
  go->OutputCommandName = "Go";
  go->InputString = "GO";
  go->OutputCommand = ".START";
  TKEL_RemoteCommand_Input* halt = preset.AddInput();
  halt->InputString = "HALT";
  halt->OutputCommand = ".STOP .GOTO_0";
  ASSERT_TRUE(preset.SaveToFile());
  const std::string text = Read(InputPresetsPath / "Desk.MOX_CommandInputPreset");
  EXPECT_NE(text.find("[Globals]\r\nInputsCount=2\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Input_1]\r\nOutputCommandName=unassigned (2)\r\nInputString=HALT\r\nOutputCommand=.STOP .GOTO_0\r\n"),
            std::string::npos)
      << text;

  TKEL_RemoteCommand_InputsPreset* loaded = manager->FindPreset("desk", true);
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->GetInputCount(), 2);
  EXPECT_EQ(loaded->GetInput(0)->OutputCommandName, "Go");
  EXPECT_EQ(loaded->GetInput(1)->OutputCommand, ".STOP .GOTO_0");
  EXPECT_EQ(manager->FindPreset("DESK", false), loaded);
  EXPECT_TRUE(manager->DeletePreset("Desk"));
  EXPECT_FALSE(fs::exists(InputPresetsPath / "Desk.MOX_CommandInputPreset"));
  EXPECT_EQ(manager->FindPreset("Desk", false), nullptr);
}

TEST_F(InputsPresetTest, NamesBecomePlainFileNamesInTheFolder) {
  struct TCase {
    const char* name;
    const char* file;
  } cases[] = {
      {"show.v2", "show.MOX_CommandInputPreset"},
      {"C:\\Shows\\Desk", "C__Shows_Desk.MOX_CommandInputPreset"},
      {"", "unnamed preset.MOX_CommandInputPreset"},
  };
  for (const TCase& c : cases) {
    TKEL_RemoteCommand_InputsPreset preset(c.name);
    EXPECT_EQ(TKEL_RemoteCommand_InputsPreset::FileNameOf(preset.Name()), InputPresetsPath / c.file) << c.name;
  }
  for (const char* hostile : {"../../etc/passwd", "/etc/passwd", "..", "a/../../b.c"}) {
    const fs::path file = TKEL_RemoteCommand_InputsPreset::FileNameOf(hostile);
    EXPECT_EQ(file.parent_path(), InputPresetsPath) << hostile;
    EXPECT_EQ(file.extension(), ".MOX_CommandInputPreset") << hostile;
  }
}

TEST_F(InputsPresetTest, ACountBeyondTheSectionsGivesUnassignedInputsWithinLimits) {
  std::ofstream(InputPresetsPath / "Big.MOX_CommandInputPreset")
      << "[Globals]\r\nInputsCount=3\r\n[Input_0]\r\nInputString=A\r\n";
  TKEL_RemoteCommand_InputsPreset* preset = manager->FindPreset("Big", true);
  ASSERT_EQ(preset->GetInputCount(), 3);
  EXPECT_EQ(preset->GetInput(0)->InputString, "A");
  EXPECT_EQ(preset->GetInput(2)->InputString, "unassigned (3)");
  std::ofstream(InputPresetsPath / "Huge.MOX_CommandInputPreset") << "[Globals]\r\nInputsCount=2000000000\r\n";
  EXPECT_EQ(manager->FindPreset("Huge", true)->GetInputCount(), TKEL_RemoteCommand_InputsPreset::MaxInputsCount);
  std::ofstream(InputPresetsPath / "Negative.MOX_CommandInputPreset") << "[Globals]\r\nInputsCount=-5\r\n";
  EXPECT_EQ(manager->FindPreset("Negative", true)->GetInputCount(), 0);
}

TEST_F(InputsPresetTest, AnInputMatchesItsStringWithOneCharacterToSpare) {
  TKEL_RemoteCommand_InputsPreset preset("Match");
  TKEL_RemoteCommand_Input* first = preset.AddInput();
  first->InputString = "ABCD";
  first->OutputCommand = ".TCPIP_SERVER_SEND=first";
  TKEL_RemoteCommand_Input* second = preset.AddInput();
  second->InputString = "ABCDE";
  second->OutputCommand = ".TCPIP_SERVER_SEND=second";
  // The first input in list order that matches wins.
  struct TCase {
    const char* received;
    const char* winner;
  } cases[] = {{"ABCD", "first"}, {"ABCDE", "first"}, {"ABC", ""}, {"ABCDEF", "second"}, {"ABCDEFG", ""}, {"XABCD", ""}};
  for (const TCase& c : cases) {
    calls.list.clear();
    std::string pending;
    const bool matched = *c.winner != 0;
    EXPECT_EQ(preset.ExecuteInput(pending, c.received, true, manager.get()), matched) << c.received;
    EXPECT_EQ(calls.list, matched ? std::vector<std::string>{std::string("ServerSend ") + c.winner}
                                  : std::vector<std::string>{})
        << c.received;
    EXPECT_EQ(pending.empty(), matched) << c.received;
  }
  // Collected across calls; line breaks go when asked.
  std::string pending;
  EXPECT_FALSE(preset.ExecuteInput(pending, "AB", true, manager.get()));
  EXPECT_TRUE(preset.ExecuteInput(pending, "CD\r\n", true, manager.get()));
  EXPECT_FALSE(preset.ExecuteInput(pending, "ABCD", true, nullptr));
}

// The operator set the preset up here: a matched input may reach the system rows even
// when its text came from a peer.
TEST_F(InputsPresetTest, AMatchedInputRunsAsLocalText) {
  TKEL_RemoteCommand_InputsPreset preset("Power");
  TKEL_RemoteCommand_Input* off = preset.AddInput();
  off->InputString = "POWER OFF";
  off->OutputCommand = ".SHUTDOWN_SYSTEM";
  std::string pending;
  EXPECT_TRUE(preset.ExecuteInput(pending, "POWER OFF", true, manager.get()));
  EXPECT_TRUE(calls.Has("PowerOff"));
}

}  // namespace
