#include "control/remote/KEL_RemoteCommands_Manager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RemoteCommandsTestSupport.h"
#include "control/remote/RemoteCommandsStandIns.h"
#include "foundation/FileTypes.h"
#include "project/CustomCommand.h"

namespace {

using remotetest::RemoteCommandsTest;
using TEntries = std::vector<std::string>;
constexpr int64_t Second = 10'000'000;

TEST(RemoteCommandSplitting, EntriesOfAText) {
  struct TCase {
    const char* text;
    TEntries entries;
  } cases[] = {
      {".GOTO_CONTROLCOMMAND_ID=12 .START", {".GOTO_CONTROLCOMMAND_ID=12", ".START"}},
      {".SYS_EXECUTE=C:\\Program Files\\My Tools\\run.exe", {".SYS_EXECUTE=C:\\Program Files\\My Tools\\run.exe"}},
      {".SYS_EXECUTE=run.exe second.txt", {".SYS_EXECUTE=run.exe", "second.txt"}},
      {".START.STOP", {".START.STOP"}},
      {".START ", {".START "}},
      {".START  ", {".START", ""}},
      {"abc d", {"abc", "d"}},
      {"abc de", {"abc", "de"}},
      {"abc def", {"abc def"}},
      {"   .PAUSE", {".PAUSE"}},
  };
  for (const TCase& c : cases) EXPECT_EQ(TKEL_RemoteCommands_Manager::SplitCommandString(c.text), c.entries) << c.text;
}

TEST(RemoteCommandNumbers, PointFirstThenComma) {
  EXPECT_DOUBLE_EQ(ReadRemoteFloat("1.5", 0), 1.5);
  EXPECT_DOUBLE_EQ(ReadRemoteFloat("0,25", 0), 0.25);
  EXPECT_DOUBLE_EQ(ReadRemoteFloat(" 2 ", 0), 2);
  EXPECT_DOUBLE_EQ(ReadRemoteFloat("abc", -100), -100);
  EXPECT_DOUBLE_EQ(ReadRemoteFloat("", 7), 7);
  EXPECT_EQ(ReadRemoteInt("12", -1), 12);
  EXPECT_EQ(ReadRemoteInt("1x", -1), -1);
}

// One case per row: the entry, what it starts from, whether it is taken, the Repeatable
// flag, whether it is refused once the program closes, and the calls or state it leaves.
struct TRowCase {
  int row;
  std::string entry;
  bool accepted;
  bool repeatable;
  bool refusedWhileClosing;
  std::vector<std::string> effects;  // calls, or "state=N", "pos=S", "rate=R", "id=T", "ignore=B"
  std::string idBefore = "";
  uint8_t stateBefore = 1;
  int64_t posBefore = 0;
};

class RemoteCommandRows : public RemoteCommandsTest {
 protected:
  void SetUp() override {
    RemoteCommandsTest::SetUp();
    BuildFileTypeTables();
  }
  std::string ProjectFile() {
    const auto path = env.Root() / "show.MOX_Project_ORVEL";
    std::ofstream(path) << "[Globals]\r\n";
    return path.string();
  }
  std::string Program() {
    const auto path = env.Root() / "prog" / "run";
    std::ofstream(path) << "#!/bin/sh\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
  }
  void Prepare(const TRowCase& c) {
    engine->CancelPrerollJump();
    engine->SetTransportState(1);
    engine->SetPlaybackRate(1.0f);
    engine->SetPosition(c.posBefore);
    Run(600);
    if (c.stateBefore != 1) engine->SetTransportState(c.stateBefore);
    manager->SetIDString(c.idBefore);
    control->SetIgnoreNextJumpPoint(false);
    screen.enabled = true;
    screen.fullscreen = false;
    screen.infos = false;
    calls.list.clear();
  }
  // The effect names the calls made and the state reached.
  bool Shows(const std::string& effect) {
    if (effect.rfind("state=", 0) == 0) return std::to_string(engine->TransportState()) == effect.substr(6);
    if (effect.rfind("pos=", 0) == 0) return engine->GetPosition() == std::stoll(effect.substr(4)) * Second;
    if (effect.rfind("rate=", 0) == 0) return std::abs(engine->GetPlaybackRate() - std::stof(effect.substr(5))) < 1e-4;
    if (effect.rfind("id=", 0) == 0) return manager->GetIDString() == effect.substr(3);
    if (effect.rfind("ignore=", 0) == 0) return remotetest::B(control->GetIgnoreNextJumpPoint()) == effect.substr(7);
    return calls.Has(effect);
  }
};

TEST_F(RemoteCommandRows, EveryRowTakesItsEntryWithItsEffect) {
  const std::string project = ProjectFile();
  const std::string program = Program();
  cache.known["/SHOW/A.png"] = "/show/a.png";
  cache.changed.insert("/SHOW/A.png");
  const std::vector<TRowCase> cases = {
      {1, ".ACTIVATE", true, false, false, {"Activate"}},
      {2, ".POINT", true, false, false, {"id=1."}, "1"},
      {3, ".DOUBLEPOINT", true, false, false, {"id=1:"}, "1"},
      {4, ".0", true, false, false, {"id=0"}},
      {5, ".1", true, false, false, {"id=1"}},
      {6, ".2", true, false, false, {"id=2"}},
      {7, ".3", true, false, false, {"id=3"}},
      {8, ".4", true, false, false, {"id=4"}},
      {9, ".5", true, false, false, {"id=5"}},
      {10, ".6", true, false, false, {"id=6"}},
      {11, ".7", true, false, false, {"id=7"}},
      {12, ".8", true, false, false, {"id=8"}},
      {13, ".99", true, false, false, {"id=9"}},
      {14, ".CLEAR_ALL", true, false, false, {"id="}, "12"},
      {15, ".CLEAR_LAST", true, false, false, {"id=1"}, "12"},
      {16, ".LAN_ADAPTER_COMMAND:OUT1=ON", true, true, true, {"LAN OUT1=ON\n"}},
      {17, ".CLOSEPROJECT_ACTIVE", true, false, false, {"CloseActiveSheet"}},
      {18, ".CLOSEPROJECT_ALL", true, false, false, {"CloseAllSheets"}},
      {19, project, true, false, true, {"OpenProject " + project}},
      {20, ".UPDATE_FILES", true, true, true, {"RequestUpdateFiles"}},
      {21, ".UPDATE_FILE=/SHOW/A.png", true, true, true, {"SyncFile /show/a.png"}},
      {22, ".Continue_OFF", true, false, true, {"ignore=0"}},
      {23, ".Continue_ON", true, false, true, {"ignore=1"}},
      {24, ".FAST_BACKWARDS", true, true, false, {"GlobalPositionPrev"}},
      {25, ".FAST_FORWARDS", true, true, false, {"GlobalPositionNext"}},
      {26, ".GOTO_0", true, false, true, {"pos=0"}, "", 1, 3 * Second},
      {27, ".GOTO_CONTROLCOMMAND_ID=6", true, false, true, {"pos=4", "Freeze"}},
      {28, ".GOTO_CONTROLCOMMAND_PAUSE_ID=6", true, false, true, {"pos=4", "state=2"}, "", 3},
      {29, ".GOTO_CONTROLCOMMAND_PLAY_ID=7", true, false, true, {"pos=6", "state=3"}},
      {30, ".GOTO_CONTROLCOMMAND=1", true, false, true, {"pos=4"}},
      {31, ".GOTO_CONTROLCOMMAND_NEXT", true, false, true, {"pos=4"}, "", 1, 3 * Second},
      {32, ".GOTO_CONTROLCOMMAND_NEXT_ID", true, false, true, {"pos=4"}, "", 1, 3 * Second},
      {33, ".GOTO_TIME=00:00:05", true, false, true, {"pos=5"}},
      {34, ".GOTO_CONTROLCOMMAND_PREV", true, false, true, {"pos=4"}, "", 1, 5 * Second},
      {35, ".GOTO_CONTROLCOMMAND_PREV_ID", true, false, true, {"pos=2"}, "", 1, 5 * Second},
      {36, ".LOOPMODE_OFF", true, false, true, {"SetPlayMode 0"}},
      {37, ".LOOPMODE_ON", true, false, true, {"SetPlayMode 1"}},
      {38, ".PAUSE", true, false, true, {"state=2"}, "", 3},
      {39, ".SPEED_SET=1.5", true, false, true, {"rate=1.5"}},
      {40, ".SPEED_MUL=2", true, true, true, {"rate=2"}},
      {41, ".SPEED_ADD=0,5", true, true, true, {"rate=1.5"}},
      {42, ".SPEED_RESET", true, false, true, {"rate=1"}},
      {43, ".start", true, false, true, {"state=3"}},
      {44, ".START_0", true, false, true, {"state=3", "pos=0", "Freeze"}, "", 1, 3 * Second},
      {45, ".TOGGLE_START_PAUSE", true, false, false, {"state=3"}},
      {46, ".STOP", true, false, false, {"state=1"}, "", 3},
      {47, ".VOLUME_DEC", true, true, false, {"PlaybackVolume -"}},
      {48, ".VOLUME_INC", true, true, false, {"PlaybackVolume +"}},
      {49, ".BLACKSCREEN_OFF=500", true, false, false, {"Fade 500", "BlackScreen 0"}},
      {50, ".BLACKSCREEN_ON", true, false, false, {"BlackScreen 1"}},
      {51, ".BLACKSCREEN_TOGGLE", true, false, true, {"ToggleBlackScreen"}},
      {52, ".FULLSCREEN_OFF", true, false, true, {"Fullscreen 0"}},
      {53, ".FULLSCREEN_ON", true, false, true, {"Fullscreen 1"}},
      {54, ".FULLSCREEN_TOGGLE", true, false, true, {"Fullscreen 1"}},
      {55, ".SCREEN_HIDEBORDERS=1", true, false, true, {"NoBorders 1"}},
      {56, ".SCREEN_HIDE=", true, false, false, {"Hidden 1"}},
      {57, ".SCREEN_MAXIMIZE", true, false, true, {"Maximize"}},
      {58, ".SCREEN_MINIMIZE", true, false, true, {"Minimize"}},
      {59, ".SCREEN_ONLY=0", true, false, false, {"ScreenOnly 0"}},
      {60, ".SCREEN_RESTORE", true, false, true, {"Restore"}},
      {61, ".SCREENINFOS_OFF", true, false, false, {"ScreenInfos 0"}},
      {62, ".SCREENINFOS_ON", true, false, false, {"ScreenInfos 1"}},
      {63, ".SCREENINFOS_TOGGLE", true, false, false, {"ScreenInfos 1"}},
      {64, ".FULLSCREEN_MODE=1920x1080", true, false, true, {"FullscreenMode 1920x1080"}},
      {65, ".SCREEN_SETPOSITION=100,200.4", true, false, true, {"Position 100,200"}},
      {66, ".SCREEN_SETSIZE=800x600", true, false, true, {"Size 800x600"}},
      {67, ".SCREEN_STAYONTOP=1", true, false, true, {"OnTop 1"}},
      {68, ".SYS_EXECUTE_HIDE=" + program, true, false, true, {"Start " + program + "| 0"}},
      {69, ".SYS_EXECUTE_MAXIMIZED=" + program + "|-x", true, false, true, {"Start " + program + "|-x 3"}},
      {70, ".SYS_EXECUTE_MINIMIZED=" + program, true, false, true, {"Start " + program + "| 7"}},
      {71, ".SYS_EXECUTE=" + program, true, false, true, {"Start " + program + "| 4"}},
      {72, ".SHUTDOWN_PROGRAM", true, false, true, {"CloseProgram", "state=1"}, "", 3},
      {73, ".SHUTDOWN_SYSTEM", true, false, true, {"PowerOff", "ClientsPowerOff", "state=1"}, "", 3},
      {74, ".SYSVOLUME_DEC", true, true, false, {"SystemVolume -"}},
      {75, ".SYSVOLUME_INC", true, true, false, {"SystemVolume +"}},
      {76, ".TCPIP_CLIENT_SEND=.STOP", true, false, true, {"ClientSend .STOP"}},
      {77, ".TCPIP_CLIENT+SERVER_SEND=hello", true, false, true, {"ClientSend hello", "ServerSend hello"}},
      {78, ".TCPIP_SERVER_SEND=.STOP", true, false, true, {"ServerSend .STOP"}},
  };
  ASSERT_EQ(manager->GetCommandCount(), 78);
  std::vector<bool> covered(79, false);
  for (const TRowCase& c : cases) {
    covered[size_t(c.row)] = true;
    EXPECT_EQ(manager->GetCommand(c.row - 1)->Index, c.row - 1);
    Prepare(c);
    bool repeatable = !c.repeatable;
    EXPECT_EQ(Exec(c.entry, TCommandOrigin::Local(), &repeatable), c.accepted) << "row " << c.row;
    EXPECT_EQ(repeatable, c.repeatable) << "row " << c.row;
    for (const std::string& effect : c.effects) EXPECT_TRUE(Shows(effect)) << "row " << c.row << ": " << effect;
    // Once the program closes, the rows that refuse then leave the entry to nobody.
    Prepare(c);
    ProgramClosing = true;
    const bool takenWhileClosing = Exec(c.entry);
    ProgramClosing = false;
    EXPECT_EQ(takenWhileClosing, c.accepted && !c.refusedWhileClosing) << "row " << c.row << " while closing";
  }
  for (int row = 1; row <= 78; ++row) EXPECT_TRUE(covered[size_t(row)]) << "row " << row << " has no case";
}

TEST_F(RemoteCommandRows, ChangedEdgeCases) {
  struct TCase {
    const char* text;
    bool result;
    std::vector<std::string> calls;
    uint8_t state;
  } cases[] = {
      // An argument never runs another command.
      {".TCPIP_SERVER_SEND=.STOP", true, {"ServerSend .STOP"}, 3},
      {".TCPIP_CLIENT_SEND=.SHUTDOWN_SYSTEM", true, {"ClientSend .SHUTDOWN_SYSTEM"}, 3},
      {".START.STOP", false, {}, 3},
      {".Continue_ON.STOP", true, {}, 3},
      // Matching cases kept.
      {".CONTINUE_ON", false, {}, 3},
      {".START_0x", false, {}, 3},
      {".SPEED_SET=abc", false, {}, 3},
      {".SPEED_ADD=0", false, {}, 3},
      {".SPEED_MUL=", false, {}, 3},
      {".GOTO_CONTROLCOMMAND=abc", false, {}, 3},
      {".SCREEN_SETPOSITION=100", true, {}, 3},
      {".GOTO_CONTROLCOMMAND_ID=99", true, {}, 3},
  };
  for (const TCase& c : cases) {
    engine->SetTransportState(3);
    calls.list.clear();
    EXPECT_EQ(Exec(c.text), c.result) << c.text;
    EXPECT_EQ(calls.list, c.calls) << c.text;
    EXPECT_EQ(engine->TransportState(), c.state) << c.text;
  }
}

TEST_F(RemoteCommandRows, EmptyEntriesNeitherTakeTheIDStringNorDecide) {
  EXPECT_TRUE(Exec(".6"));
  EXPECT_TRUE(Exec(".START  "));
  EXPECT_EQ(engine->TransportState(), 3);
  EXPECT_EQ(manager->GetIDString(), "6");
  EXPECT_EQ(screen.idText, "6");
  // An entry ending in its "=" takes the pending ID string.
  EXPECT_TRUE(Exec(".GOTO_CONTROLCOMMAND_ID="));
  EXPECT_EQ(manager->GetIDString(), "");
  EXPECT_EQ(engine->GetPosition(), 4 * Second);
}

TEST_F(RemoteCommandRows, TheIDStringGoesAfterItsTimeOut) {
  manager->SetParameterStringDeleteTimeOut(10000);
  EXPECT_TRUE(Exec(".1 .2"));
  EXPECT_EQ(manager->GetIDString(), "12");
  remotetest::gNow += 10000;
  manager->Tick();
  EXPECT_EQ(manager->GetIDString(), "12");
  remotetest::gNow += 1;
  manager->Tick();
  EXPECT_EQ(manager->GetIDString(), "");
  // A time-out of 0 never clears it.
  manager->SetParameterStringDeleteTimeOut(0);
  EXPECT_TRUE(Exec(".3"));
  remotetest::gNow += 100000;
  manager->Tick();
  EXPECT_EQ(manager->GetIDString(), "3");
}

TEST_F(RemoteCommandRows, TheTwelfthNestedCallIsRefused) {
  int runs = 0;
  mainWindow.onActivate = [&] {
    ++runs;
    Exec(".ACTIVATE");
  };
  EXPECT_TRUE(Exec(".ACTIVATE"));
  EXPECT_EQ(runs, 11);
  EXPECT_EQ(manager->ExecuteDepth(), 0);
}

TEST_F(RemoteCommandRows, BlockedWhilePlayingOnlyWhereTheCallerAsks) {
  manager->SetBlockCommandsIfPlaying(true);
  engine->SetTransportState(3);
  EXPECT_FALSE(manager->ExecuteCommandString(".PAUSE", nullptr, false, true));
  EXPECT_EQ(engine->TransportState(), 3);
  EXPECT_TRUE(manager->ExecuteCommandString(".PAUSE", nullptr, false, false));
  EXPECT_EQ(engine->TransportState(), 2);
}

// Rows that reach the system: refused from a peer, allowed locally and once allowed.
TEST_F(RemoteCommandRows, SystemRowsRefuseNetworkText) {
  const std::string project = ProjectFile();
  const std::string program = Program();
  const std::vector<std::pair<std::string, std::string>> rows = {
      {project, "OpenProject " + project},
      {".SYS_EXECUTE_HIDE=" + program, "Start " + program + "| 0"},
      {".SYS_EXECUTE_MAXIMIZED=" + program, "Start " + program + "| 3"},
      {".SYS_EXECUTE_MINIMIZED=" + program, "Start " + program + "| 7"},
      {".SYS_EXECUTE=" + program, "Start " + program + "| 4"},
      {".SHUTDOWN_SYSTEM", "PowerOff"},
      // Ending the program or closing the shows is the operator's too.
      {".CLOSEPROJECT_ACTIVE", "CloseActiveSheet"},
      {".CLOSEPROJECT_ALL", "CloseAllSheets"},
      {".SHUTDOWN_PROGRAM", "CloseProgram"},
  };
  const TCommandOrigin peer = TCommandOrigin::Network("127.0.0.1");
  for (const auto& [text, call] : rows) {
    calls.list.clear();
    log.clear();
    EXPECT_FALSE(Exec(text, peer)) << text;
    EXPECT_FALSE(calls.Has(call)) << text;
    EXPECT_TRUE(Logged("Refused from the network (127.0.0.1)")) << text;
    EXPECT_TRUE(Exec(text)) << text;
    EXPECT_TRUE(calls.Has(call)) << text;
  }
  manager->SetAllowSystemCommandsFromNetwork(true);
  calls.list.clear();
  EXPECT_TRUE(Exec(".SHUTDOWN_SYSTEM", peer));
  EXPECT_TRUE(calls.Has("PowerOff"));
  // Rows 76-78 stay open to the network.
  calls.list.clear();
  manager->SetAllowSystemCommandsFromNetwork(false);
  EXPECT_TRUE(Exec(".TCPIP_SERVER_SEND=x", peer));
  EXPECT_TRUE(calls.Has("ServerSend x"));
  // A refused line is logged by its start and its length, not whole.
  log.clear();
  const std::string junk(60 * 1024, 'j');
  EXPECT_FALSE(Exec(junk, peer));
  ASSERT_TRUE(Logged("Refused from the network (127.0.0.1)"));
  for (const auto& line : log)
    if (line.find("Refused") != std::string::npos) {
      EXPECT_LT(line.size(), 400u);
      EXPECT_NE(line.find(std::string(200, 'j') + "... (61440 bytes)]"), std::string::npos);
    }
}

TEST_F(RemoteCommandRows, AnUpdatedFileGoesToTheClientsOnlyWhenTheCacheSawItChange) {
  cache.known = {{"/show/a.png", "/show/A.png"}, {"/show/b.png", "/show/b.png"}};
  cache.changed = {"/show/a.png"};
  const auto synced = [&] {
    std::vector<std::string> files;
    for (const auto& c : calls.list)
      if (c.rfind("SyncFile ", 0) == 0) files.push_back(c.substr(9));
    return files;
  };
  struct {
    const char* text;
    std::vector<std::string> synced;
    bool lookedUp;
  } const cases[] = {
      {".UPDATE_FILE=/show/a.png", {"/show/A.png"}, true},
      {".UPDATE_FILE=/show/b.png", {}, true},    // unchanged
      {".UPDATE_FILE=/show/new.png", {}, true},  // never cached: no entry is made for it
      {".UPDATE_FILE=", {}, false},
  };
  for (const auto& c : cases) {
    calls.list.clear();
    EXPECT_TRUE(Exec(c.text)) << c.text;
    EXPECT_EQ(synced(), c.synced) << c.text;
    EXPECT_EQ(calls.list.empty(), !c.lookedUp) << c.text;
  }
  // Without a project store, or without a cache, nothing is looked up.
  engine->SetActiveMehrSpurControl(nullptr);
  calls.list.clear();
  EXPECT_TRUE(Exec(".UPDATE_FILE=/show/a.png"));
  EXPECT_TRUE(calls.list.empty());
  engine->SetActiveMehrSpurControl(timeline.get());
  SetFileInformationCache(nullptr);
  EXPECT_TRUE(Exec(".UPDATE_FILE=/show/a.png"));
  EXPECT_TRUE(calls.list.empty());
}

// Without the program's parts a row logs which part it lacks and what it would have done.
TEST_F(RemoteCommandRows, WithoutTheProgramsPartsARowLogsWhichItLacks) {
  manager->SetMainWindow(nullptr);
  manager->SetScreen(nullptr);
  manager->SetTCPIP(nullptr);
  manager->SetLaterPeers(nullptr);
  const std::pair<std::string, std::string> rows[] = {
      {".CLOSEPROJECT_ACTIVE", "(no main window) close the active project"},
      {".BLACKSCREEN_TOGGLE", "(no screen) black screen toggled"},
      {".TCPIP_SERVER_SEND=x", "(no TCP/IP window) TCP/IP server send x"},
  };
  for (const auto& [entry, line] : rows) {
    log.clear();
    Exec(entry);
    bool found = false;
    for (const std::string& l : log) {
      found = found || l.find(line) != std::string::npos;
      EXPECT_EQ(l.find("not yet"), std::string::npos) << l;
    }
    EXPECT_TRUE(found) << entry;
  }
}

TEST_F(RemoteCommandRows, APowerOffThatIsDeniedIsLogged) {
  system.powerOffGranted = false;
  EXPECT_TRUE(Exec(".SHUTDOWN_SYSTEM"));
  EXPECT_FALSE(calls.Has("ClientsPowerOff"));
  EXPECT_TRUE(Logged("System shutdown DENIED..."));
}

// A stop from a peer during the engine's restart after a locate stops for good.
TEST_F(RemoteCommandRows, AStopInTheRestartAfterALocateIsNotLost) {
  engine->SetTransportState(3);
  Run(100);
  engine->SetPosition(5 * Second);  // locate while playing: paused, restart pending
  ASSERT_NE(engine->PendingStartTick(), 0u);
  EXPECT_TRUE(Exec(".STOP", TCommandOrigin::Network("127.0.0.1")));
  Run(1000);
  EXPECT_EQ(engine->TransportState(), 1);
  EXPECT_EQ(engine->PendingStartTick(), 0u);
  // The same through the system exit rows.
  for (const char* text : {".SHUTDOWN_PROGRAM", ".SHUTDOWN_SYSTEM"}) {
    engine->SetTransportState(3);
    Run(100);
    engine->SetPosition(2 * Second);
    ASSERT_NE(engine->PendingStartTick(), 0u);
    EXPECT_TRUE(Exec(text));
    Run(1000);
    EXPECT_EQ(engine->TransportState(), 1) << text;
  }
}

// The real system peer: arguments reach the program literally, no shell between.
TEST_F(RemoteCommandRows, AProgramGetsItsArgumentsLiterally) {
  TRemoteSystem real;
  manager->SetSystem(&real);
  const auto out = env.Root() / "args";
  const auto script = env.Root() / "prog" / "echoargs";
  {
    std::ofstream file(script);
    file << "#!/bin/sh\n";
    file << "printf '%s\\n' \"$@\" > '" << out.string() << ".tmp'\n";
    file << "mv '" << out.string() << ".tmp' '" << out.string() << "'\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  EXPECT_TRUE(Exec(".SYS_EXECUTE=" + script.string() + "|one;two \"$(touch pwned)\""));
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) ::usleep(10000);
  std::ifstream in(out);
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(first, "one;two");
  EXPECT_EQ(second, "$(touch pwned)");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_TRUE(Logged("result: OK"));
  EXPECT_FALSE(Exec(".SYS_EXECUTE=/no/such/program"));
}

}  // namespace

namespace {

// While an export runs, the rows that would steer or free the show are refused (and logged)
// from any origin; the volumes and the other rows run.
TEST_F(RemoteCommandRows, AnExportRefusesTheRowsThatSteerTheShow) {
  const struct {
    const char* Text;
    bool Refused;
  } cases[] = {
      {".STOP", true},           {".START", true},          {".PAUSE", true},
      {".GOTO_0", true},         {".GOTO_TIME=0:00:01", true}, {".SPEED_SET=2", true},
      {".LOOPMODE_ON", true},    {".CLOSEPROJECT_ALL", true}, {".CLOSEPROJECT_ACTIVE", true},
      {".SHUTDOWN_PROGRAM", true}, {".BLACKSCREEN_ON", true}, {".BLACKSCREEN_TOGGLE", true},
      {".FULLSCREEN_ON", true},  {".FULLSCREEN_MODE=640x480", true},
      {".VOLUME_INC", false},    {".SCREENINFOS_ON", false}, {".1", false}, {".SCREEN_MINIMIZE", false},
  };
  TKEL_RemoteCommands_Manager::SetExportRunning(true);
  for (const auto& c : cases)
    for (const TCommandOrigin& origin : {TCommandOrigin::Local(), TCommandOrigin::Network("127.0.0.1")}) {
      if (!c.Refused && origin.IsNetwork()) continue;
      log.clear();
      const bool taken = Exec(c.Text, origin);
      EXPECT_EQ(Logged("Export running: "), c.Refused) << c.Text;
      if (c.Refused) EXPECT_FALSE(taken) << c.Text;
    }
  TKEL_RemoteCommands_Manager::SetExportRunning(false);
  EXPECT_TRUE(Exec(".PAUSE"));
}

}  // namespace
