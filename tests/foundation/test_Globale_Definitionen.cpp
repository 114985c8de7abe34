/*
 * Checks the set-up and finalising of the program's paths and settings, the typed settings
 * accessors and the master tick. The fixture tests run in a temporary environment, sometimes plant
 * files in it first, then call InitGlobaleDefinitionen and inspect the global paths and the disk.
 * Finalising is the step that must come before the INI file is read directly, since the tests
 * expect the settings there only afterwards. Paths, settings and time source are shared by the
 * whole process, so each test has to leave them ready for the next one.
 */
#include "foundation/Globale_Definitionen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/Global_StartupManager.h"
#include "foundation/KELIniFile.h"
#include "platform/PlatformTime.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

class GlobaleDefinitionenTest : public ::testing::Test {
 protected:
  // Finalises only if a set-up is still active, because some tests finalise themselves. It runs
  // before env_ is destroyed, so the folders are still there to be written to.
  void TearDown() override {
    if (IsGlobaleDefinitionenSetUp()) FinalizeGlobaleDefinitionen();
  }
  fs::path Prog() const { return env_.Dir("prog"); }
  TTempEnvironment env_;
};

// A setting read between two set-ups opens the settings file of the finished one; the next
// set-up, in folders of its own, reads and writes its own file, not that one.
TEST_F(GlobaleDefinitionenTest, ASetUpUsesItsOwnSettingsFileNotOneOpenedBeforeIt) {
  {
    TTempEnvironment earlier;
    InitGlobaleDefinitionen();
    WriteGlobalString("Test", "Key", "earlier");
    FinalizeGlobaleDefinitionen();
    EXPECT_EQ(ReadGlobalString("Test", "Key", ""), "earlier");
  }
  TTempEnvironment own;
  InitGlobaleDefinitionen();
  // Appending "" gives the path a trailing separator. Path equality goes by elements, so
  // "x/Configuration" and "x/Configuration/" would not be equal.
  EXPECT_EQ(ConfigurationPath, own.Dir("prog") / "Configuration" / "");
  // The default differs from "earlier", so a value carried over from the first set-up would show.
  EXPECT_EQ(ReadGlobalString("Test", "Key", "none"), "none");
  WriteGlobalString("Test", "Key", "own");
  FinalizeGlobaleDefinitionen();
  // A separate reader opened after finalising checks what reached the disk, not what the accessors
  // hold in memory.
  TKELIniFile file(own.Dir("prog") / "Configuration" / "Orvel_server.INI");
  EXPECT_EQ(file.ReadString("Test", "Key", ""), "own");
}

TEST_F(GlobaleDefinitionenTest, SetsUpFoldersInTheProgramFolderAndWritesSettingsAtExit) {
  InitGlobaleDefinitionen();
  EXPECT_EQ(ProgramName, "Orvel_server");
  EXPECT_EQ(BasePath, Prog() / "");
  EXPECT_EQ(ConfigurationPath, Prog() / "Configuration" / "");
  for (const fs::path* f : {&ConfigurationPath, &WarpPresetsPath, &SoftedgeMaskPresetsPath,
                            &MultiheadPresetsPath, &ReservedResourcesPresetsPath,
                            &NetAdapterPresetsPath, &InputPresetsPath, &ProjectsPath, &MacrosPath,
                            &ScreenshotsPath, &ExportPath})
    EXPECT_TRUE(fs::is_directory(*f)) << *f;
  // Unlike BasePath and ConfigurationPath, ProjectsPath is expected without a trailing separator.
  EXPECT_EQ(ProjectsPath, env_.Dir("home") / "Documents" / "MOX" / "Projects");
  // No stored temp folder: the system's temp folder is used.
  EXPECT_EQ(TempPath, env_.Dir("tmp") / "");
  // This file lasts as long as the set-up: it is there after initialising and gone after
  // finalising.
  EXPECT_TRUE(fs::exists(env_.Dir("tmp") / "Orvel_server.tmp"));
  EXPECT_EQ(StoredProgramVersion, 0);
  EXPECT_EQ(TimeFormat.load(), 1);

  FinalizeGlobaleDefinitionen();
  EXPECT_FALSE(fs::exists(env_.Dir("tmp") / "Orvel_server.tmp"));
  const std::string ini = ReadAll(Prog() / "Configuration" / "Orvel_server.INI");
  // The needles include the line ending, so a longer value such as 4970 would not pass for 497.
  for (const char* line : {"[Global Settings]\r\n", "Program-Version=497\r\n", "TimeFormat=1\r\n",
                           "LinkToApplication.MOX_Project_ORVEL=1\r\n", "LinkToApplication.x=0\r\n"})
    EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
  EXPECT_NE(ini.find("TempPath=" + (env_.Dir("tmp") / "").string() + "\r\n"), std::string::npos);

  // The next run sees what the last one stored.
  InitGlobaleDefinitionen();
  // Before the first finalising this was 0; now it is the 497 written into the file. TearDown
  // finalises this second set-up.
  EXPECT_EQ(StoredProgramVersion, 497);
}

TEST_F(GlobaleDefinitionenTest, UnwritableProgramFolderFallsBackToAPerUserFolder) {
  // The test file cannot be made: something else holds its name.
  fs::create_directory(Prog() / "Orvel_server.tmp");
  // A folder of that name blocks the file even for a root user, whom permission bits would not
  // stop.
  InitGlobaleDefinitionen();
  const fs::path fallback = env_.Dir("data") / "Orvel_server" / "";
  EXPECT_EQ(BasePath, fallback);
  EXPECT_TRUE(fs::is_directory(fallback / "Configuration"));
  EXPECT_TRUE(fs::is_directory(fallback / "Presets" / "Warp"));
}

TEST_F(GlobaleDefinitionenTest, StaleStoredTempFolderIsReplacedAndWrittenBack) {
  fs::create_directories(Prog() / "Configuration");
  // The temporary stream closes at the end of the statement, so the whole text is on disk before
  // the set-up reads it.
  std::ofstream(Prog() / "Configuration" / "Orvel_server.INI", std::ios::binary)
      << "[Global Settings]\r\nTempPath=/no/such/folder/\r\nTimeFormat=2\r\nProgram-Version=480\r\n";
  InitGlobaleDefinitionen();
  EXPECT_EQ(TempPath, env_.Dir("tmp") / "");
  EXPECT_EQ(TimeFormat.load(), 2);
  // The stored version stays at the value found in the file, so the program can tell which version
  // ran last.
  EXPECT_EQ(StoredProgramVersion, 480);
  FinalizeGlobaleDefinitionen();
  const std::string ini = ReadAll(Prog() / "Configuration" / "Orvel_server.INI");
  EXPECT_NE(ini.find("TempPath=" + (env_.Dir("tmp") / "").string()), std::string::npos) << ini;
}

TEST_F(GlobaleDefinitionenTest, EarlierLayoutsMoveIntoTheirFolders) {
  const fs::path warp = Prog() / "Presets" / "Warp";
  fs::create_directories(warp);
  std::ofstream(Prog() / "old.ini") << "x";
  std::ofstream(Prog() / "device.CFG") << "x";
  std::ofstream(Prog() / "list.MOX_ReservedResourcesList") << "x";
  // Two cases of the rename from "MOX Warp" to "MOX_Warp": a has no file under the new name and
  // moves, b has one and stays.
  std::ofstream(warp / "a.MOX Warp") << "old a";
  std::ofstream(warp / "b.MOX Warp") << "old b";
  std::ofstream(warp / "b.MOX_Warp") << "new b";
  InitGlobaleDefinitionen();
  EXPECT_TRUE(fs::exists(Prog() / "Configuration" / "old.ini"));
  EXPECT_TRUE(fs::exists(Prog() / "Configuration" / "device.CFG"));
  EXPECT_TRUE(fs::exists(Prog() / "Presets" / "Reserved Resources" / "list.MOX_ReservedResourcesList"));
  EXPECT_TRUE(fs::exists(warp / "a.MOX_Warp"));
  EXPECT_FALSE(fs::exists(warp / "a.MOX Warp"));
  // A target that exists already leaves both files where they are.
  EXPECT_TRUE(fs::exists(warp / "b.MOX Warp"));
  // The content, not just the existence, shows that the newer file was not overwritten.
  EXPECT_EQ(ReadAll(warp / "b.MOX_Warp"), "new b");
}

TEST_F(GlobaleDefinitionenTest, SettingsAccessorsRoundTripAndGiveDefaultsForMalformedValues) {
  InitGlobaleDefinitionen();
  WriteGlobalString("S", "Text", "a=b");
  WriteGlobalInteger("S", "Int", -7);
  WriteGlobalBool("S", "Bool", true);
  WriteGlobalFloat("S", "Float", 0.1);
  // Section and key are found in lower case too, and the value keeps its own "=", so only the
  // first one separates key from value.
  EXPECT_EQ(ReadGlobalString("s", "text", ""), "a=b");
  EXPECT_EQ(ReadGlobalInteger("S", "Int", 0), -7);
  EXPECT_TRUE(ReadGlobalBool("S", "Bool", false));
  EXPECT_DOUBLE_EQ(ReadGlobalFloat("S", "Float", 0), 0.1);

  WriteGlobalString("S", "Comma", "0,5");
  WriteGlobalString("S", "Word", "yes");
  // A decimal comma makes the value malformed. The default 9 tells this apart from a partial
  // parse, which would give 0 or 0.5.
  EXPECT_DOUBLE_EQ(ReadGlobalFloat("S", "Comma", 9), 9);
  EXPECT_EQ(ReadGlobalInteger("S", "Word", 3), 3);
  // Asking with both defaults proves that the default comes back, not a fixed answer.
  EXPECT_TRUE(ReadGlobalBool("S", "Word", true));
  EXPECT_FALSE(ReadGlobalBool("S", "Word", false));

  TFontDescr font;
  font.Name = "DejaVu Sans";
  font.SetSize(12);
  font.Styles = 1 | 8;
  font.Color = 0x00FF00;
  WriteGlobalFont("Fonts", "Timeline", font);
  // The size wins over a height that disagrees with it.
  WriteGlobalInteger("Fonts", "TimelineFontHeight", -50);
  TFontDescr back;
  ReadGlobalFont("Fonts", "Timeline", back);
  EXPECT_EQ(back.Name, "DejaVu Sans");
  EXPECT_EQ(back.Size(), 12);
  // The height follows from size 12, so the stored -50 has no effect.
  EXPECT_EQ(back.Height(), -16);
  EXPECT_EQ(back.Styles, 1 | 8);
  EXPECT_EQ(back.Color, 0x00FF00);
}

TEST_F(GlobaleDefinitionenTest, ClientProjectsPathIsCreatedStoredAndNotSetTwice) {
  InitGlobaleDefinitionen();
  const fs::path folder = env_.Root() / "client" / "projects";
  EXPECT_TRUE(SetClientProjectsPath(folder));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(ClientProjectsPath, folder / "");
  // The same folder with a trailing separator counts as unchanged, so the call reports false.
  EXPECT_FALSE(SetClientProjectsPath(folder / ""));
  EXPECT_EQ(ReadGlobalString("Global Settings", "Path_ClientProjects", ""), (folder / "").string());
}

TEST(MasterTick, FollowsTheTimerUnlessTheEngineThreadPublishes) {
  // Static storage lets the lambda read it without a capture, which it needs to convert to a plain
  // function pointer.
  static uint32_t now;
  now = 1000;  // set here, not at first use: a repeated run starts from the same time
  platform::SetTimeSourceForTests([] { return now; });
  EXPECT_EQ(GetMasterTickMS(), 1000u);
  SetEngineTickValid(true);
  PublishEngineMasterTick(500);
  now = 2000;
  // While the engine tick is valid, the published 500 is returned although the timer has moved on
  // to 2000.
  EXPECT_EQ(GetMasterTickMS(), 500u);
  EXPECT_EQ(GetMasterTickMSTwin(), 500u);
  SetEngineTickValid(false);
  EXPECT_EQ(GetMasterTickMS(), 2000u);
  // The time source is process-wide; left in place, it would freeze the clock for later tests.
  platform::SetTimeSourceForTests(nullptr);
}

}  // namespace
