// The program as a real process: single instance, hand-over of command-line names,
// orderly end on SIGTERM.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "platform/NamedEvent.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Each wait ends at its event; the bound only keeps a hung program from holding the run,
// and a busy build machine can take many seconds to start one.
constexpr auto kEventBound = 120s;

class ProgramProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    program_ = env_.Dir("prog") / "Orvel_server";
    fs::copy_file(ORVEL_SERVER_BINARY, program_, fs::copy_options::overwrite_existing);
  }

  // A failed check leaves its program running; it would hold the machine's ports and
  // slow every later run.
  void TearDown() override {
    for (const pid_t pid : started_) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) != 0) continue;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }

  pid_t Start(const std::vector<std::string>& args, const fs::path& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> all{program_.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Relative names are looked up from a folder that holds none of them.
    const fs::path old = fs::current_path();
    fs::current_path(env_.Root());
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv.data(), environ);
    fs::current_path(old);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    if (rc == 0) started_.push_back(pid);
    return pid;
  }

  // Exit code, or -1 when the process did not end in time.
  static int WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }

  static bool WaitForText(const fs::path& log, const std::string& text, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (ReadAll(log).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  TTempEnvironment env_;
  fs::path program_;
  std::vector<pid_t> started_;
};

TEST_F(ProgramProcessTest, SecondInstancePostsNamesAndSignalsTheFirst) {
  // This test process is the first instance.
  InitUnit_Globale_Definitionen();
  ASSERT_TRUE(IsFirstApplicationInstance());
  platform::TNamedEvent* event = GetOpenFilesEvent();
  ASSERT_NE(event, nullptr);
  EXPECT_FALSE(event->IsSet());

  const fs::path log = env_.Root() / "second.log";
  EXPECT_EQ(WaitForExit(Start({}, log), kEventBound), 0);
  EXPECT_FALSE(event->IsSet()) << "a start without arguments must not signal";

  EXPECT_EQ(WaitForExit(Start({"a", "b", "c.MOX_Project_ORVEL", ".x"}, log), kEventBound), 0);
  EXPECT_TRUE(event->IsSet());

  CreateGlobalRegistryManager();
  std::string name;
  ASSERT_TRUE(GlobalRegistryManager->TakeFileToOpen(name));
  EXPECT_EQ(name, "a b c.MOX_Project_ORVEL");
  ASSERT_TRUE(GlobalRegistryManager->TakeFileToOpen(name));
  EXPECT_EQ(name, ".X");
  EXPECT_FALSE(GlobalRegistryManager->TakeFileToOpen(name));
  FreeGlobalRegistryManager();

  FinalizeUnit_Globale_Definitionen();
}

TEST_F(ProgramProcessTest, RunsUntilTerminatedThenEndsInOrderAndFreesTheInstance) {
  const fs::path log = env_.Root() / "first.log";
  const pid_t first = Start({}, log);
  ASSERT_TRUE(WaitForText(log, "started", kEventBound)) << ReadAll(log);

  // A running first instance takes names handed over by later starts, in order.
  EXPECT_EQ(WaitForExit(Start({"My", "Show.MOX_Project_ORVEL", ".start"}, env_.Root() / "second.log"), kEventBound), 0);
  ASSERT_TRUE(WaitForText(log, "File to open: .START", kEventBound)) << ReadAll(log);
  const std::string text = ReadAll(log);
  EXPECT_LT(text.find("File to open: My Show.MOX_Project_ORVEL"), text.find("File to open: .START"));

  // Start-up announcements come in the units' order.
  const size_t g = text.find("initializing Globale_Definitionen...");
  const size_t r = text.find("initializing GlobalRegistry_Manager...");
  const size_t s = text.find("initializing SyncThreadAccessManager...");
  const size_t a = text.find("initializing Application...");
  ASSERT_NE(g, std::string::npos);
  EXPECT_LT(g, r);
  EXPECT_LT(r, s);
  EXPECT_LT(s, a);
  const size_t d = text.find("initializing MOX_D3D_Renderer...");
  const size_t b = text.find("initializing MOX_Bitmap_Class...");
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(d, b);
  // The window units whose dialogs the menus open.
  EXPECT_NE(text.find("initializing RenderMultihead_HeadsToShow_Dialog..."), std::string::npos);

  ASSERT_EQ(kill(first, SIGTERM), 0);
  EXPECT_EQ(WaitForExit(first, kEventBound), 0) << ReadAll(log);

  // The settings written at the end.
  const std::string ini = ReadAll(env_.Dir("prog") / "Configuration" / "Orvel_server.INI");
  EXPECT_NE(ini.find("Program-Version=497\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Windowmanager-Version=466\r\n"), std::string::npos);
  EXPECT_NE(ini.find("TempPath="), std::string::npos);

  // With the first gone, a new start is first again.
  InitUnit_Globale_Definitionen();
  EXPECT_TRUE(IsFirstApplicationInstance());
  FinalizeUnit_Globale_Definitionen();
}

// Every way out writes the program's own settings: an interrupt, and the end-program
// dot-command whose exit question a termination signal answers. The question is answered with its safe
// "Cancel" at once (not left counting down), and the program still ends.
TEST_F(ProgramProcessTest, EveryWayOutWritesEverySettingAndASignalAnswersAnOpenQuestion) {
  struct TWay {
    const char* name;
    bool dotCommand;
    int signal;
  };
  for (const TWay way : {TWay{"interrupt", false, SIGINT}, TWay{"dot-command, then a signal", true, SIGTERM}}) {
    SCOPED_TRACE(way.name);
    const fs::path ini = env_.Dir("prog") / "Configuration" / "Orvel_server.INI";
    std::error_code ec;
    fs::remove(ini, ec);
    const fs::path log = env_.Root() / (std::string(way.dotCommand ? "dot" : "int") + ".log");
    const pid_t first = Start({}, log);
    ASSERT_TRUE(WaitForText(log, "Orvel_server started, settings in", kEventBound)) << ReadAll(log);
    if (way.dotCommand) {
      EXPECT_EQ(WaitForExit(Start({".SHUTDOWN_PROGRAM"}, env_.Root() / "second.log"), kEventBound), 0);
      ASSERT_TRUE(WaitForText(log, "File to open: .SHUTDOWN_PROGRAM", kEventBound)) << ReadAll(log);
      std::this_thread::sleep_for(1500ms);  // the question opens on the next idle tick
    }
    ASSERT_EQ(kill(first, way.signal), 0);
    EXPECT_EQ(WaitForExit(first, kEventBound), 0) << ReadAll(log);
    const std::string text = ReadAll(log);
    if (way.dotCommand)
      EXPECT_NE(text.find("Really exit ORVEL server?] -> Cancel"), std::string::npos) << text;
    EXPECT_NE(text.find("Shutting down... good bye..."), std::string::npos) << text;
    const std::string settings = ReadAll(ini);
    for (const char* key : {"Program-Version=497\r\n", "TimeFormat=1\r\n", "TempPath=", "Windowmanager-Version=466\r\n",
                            "LinkToApplication.MOX_Project_ORVEL=1\r\n"})
      EXPECT_NE(settings.find(key), std::string::npos) << key << "\n" << settings;
  }
}

// An X server of the test's own, so the program's windows take real input; its display
// name, or empty when none could be started.
std::string StartOwnXServer(pid_t& server) {
  server = -1;
  if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0) return {};
  FILE* out = ::popen("Xvfb -displayfd 1 -nolisten tcp -screen 0 1600x1000x24 2>/dev/null & echo $!", "r");
  if (!out) return {};
  char pid[32] = {}, display[32] = {};
  const bool ok = std::fgets(pid, sizeof pid, out) && std::fgets(display, sizeof display, out);
  ::pclose(out);
  server = std::atoi(pid);
  if (!ok || display[0] < '0' || display[0] > '9') return {};
  return ":" + std::string(display, std::strcspn(display, "\n"));
}

// The operator's own way out on a real X server: Project > Exit on a changed show, the
// save question answered "Yes". It writes the program's own settings as the other ways
// do, and the changed show is saved.
TEST_F(ProgramProcessTest, TheMenuExitOnAChangedShowWritesEverySetting) {
  pid_t server = -1;
  const std::string display = StartOwnXServer(server);
  // Not a child of this process, so not in the fixture's list.
  struct TStop {
    pid_t pid;
    ~TStop() {
      if (pid > 0) kill(pid, SIGTERM);
    }
  } stopServer{server};
  if (display.empty()) GTEST_SKIP() << "needs Xvfb and xdotool";
  ::setenv("DISPLAY", display.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  const auto xdo = [](const std::string& steps) { return std::system(("xdotool " + steps).c_str()) == 0; };
  // Waits for a window of that title, then gives it the key.
  const auto answer = [&](const std::string& title, const std::string& key) {
    return std::system(("timeout 30 xdotool search --sync --onlyvisible --name '" + title + "' >/dev/null").c_str()) ==
               0 &&
           xdo("sleep 0.5 key " + key);
  };
  const fs::path ini = env_.Dir("prog") / "Configuration" / "Orvel_server.INI";
  const fs::path show = env_.Dir("data") / "Menu.MOX_Project_ORVEL";
  fs::copy_file(fs::path(ORVEL_FIXTURES_DIR) / "mainwindow" / "program_show.MOX_Project_ORVEL", show);
  const std::string before = ReadAll(show);
  const fs::path log = env_.Root() / "menu.log";
  const pid_t program = Start({show.string()}, log);
  ASSERT_TRUE(WaitForText(log, "Project opened: " + show.string(), kEventBound)) << ReadAll(log);
  std::this_thread::sleep_for(2000ms);
  // The main window sits at the screen's top left: Edit > "Unlock", every command selected
  // and deleted, then Project > Exit (its last item).
  ASSERT_TRUE(xdo("mousemove 90 13 click 1 sleep 1 mousemove 180 327 sleep 0.3 click 1 sleep 0.7"));
  ASSERT_TRUE(xdo("mousemove 600 450 click 1 sleep 0.3 key ctrl+a sleep 0.5 key Delete"));
  ASSERT_TRUE(answer("Are you sure", "Return"));
  ASSERT_TRUE(WaitForText(log, "All selected commands will be removed!] -> OK", kEventBound)) << ReadAll(log);
  ASSERT_TRUE(xdo("mousemove 25 10 click 1 sleep 0.7 key Up Return"));
  ASSERT_TRUE(answer("Confirm closing software", "Return"));
  ASSERT_TRUE(answer("modified", "Return"));
  EXPECT_EQ(WaitForExit(program, kEventBound), 0) << ReadAll(log);
  const std::string text = ReadAll(log);
  EXPECT_NE(text.find("Really exit ORVEL server?] -> OK"), std::string::npos) << text;
  EXPECT_NE(text.find("Do you want to save changes before closing?] -> Yes"), std::string::npos) << text;
  EXPECT_NE(text.find("Shutting down... good bye..."), std::string::npos) << text;
  EXPECT_NE(ReadAll(show), before) << "the changed show is saved";
  const std::string settings = ReadAll(ini);
  for (const char* key : {"Program-Version=497\r\n", "TimeFormat=1\r\n", "TempPath=", "Windowmanager-Version=466\r\n",
                          "LinkToApplication.MOX_Project_ORVEL=1\r\n"})
    EXPECT_NE(settings.find(key), std::string::npos) << key << "\n" << settings;
}

// The program opens the project named on its command line, a second start hands over
// another one, and the end of the run (as at the end of the desktop session) closes them
// and keeps both in the project history.
TEST_F(ProgramProcessTest, OpensProjectsFromItsCommandLineAndFromASecondStart) {
  const fs::path shows = env_.Dir("data");
  const fs::path a = shows / "First.MOX_Project_ORVEL";
  const fs::path b = shows / "Second.MOX_Project_ORVEL";
  fs::copy_file(fs::path(ORVEL_FIXTURES_DIR) / "mainwindow" / "program_show.MOX_Project_ORVEL", a);
  fs::copy_file(a, b);
  const fs::path log = env_.Root() / "first.log";
  const pid_t first = Start({a.string()}, log);
  ASSERT_TRUE(WaitForText(log, "Project opened: " + a.string(), kEventBound)) << ReadAll(log);

  EXPECT_EQ(WaitForExit(Start({b.string()}, env_.Root() / "second.log"), kEventBound), 0);
  ASSERT_TRUE(WaitForText(log, "Project opened: " + b.string(), kEventBound)) << ReadAll(log);

  ASSERT_EQ(kill(first, SIGTERM), 0);
  EXPECT_EQ(WaitForExit(first, kEventBound), 0) << ReadAll(log);
  const std::string text = ReadAll(log);
  EXPECT_LT(text.find("Shutting down... (Closing opened projects)..."),
            text.find("Shutting down... good bye... tschuess... (nearly done now)..."));
  const std::string ini = ReadAll(env_.Dir("prog") / "Configuration" / "Orvel_server.INI");
  // Both stay in the history; their order is not checked, since a project whose settings
  // differ from this machine's engine is saved on leaving it, which makes it the newest.
  EXPECT_NE(ini.find("Count=2\r\n"), std::string::npos) << ini;
  for (const fs::path& show : {a, b})
    EXPECT_TRUE(ini.find("Entry_0=" + show.string() + "\r\n") != std::string::npos ||
                ini.find("Entry_1=" + show.string() + "\r\n") != std::string::npos)
        << ini;
  EXPECT_TRUE(fs::exists(env_.Dir("prog") / "Configuration" / "WindowConfiguration-1.ini"));
}

// The demo show as "make run" opens it: every track type it holds is one the program
// creates, every command section reads, and every media file is found beside it.
TEST_F(ProgramProcessTest, OpensTheDemoShowWithEveryTrackAndItsMedia) {
  const fs::path demo = fs::path(ORVEL_FIXTURES_DIR) / ".." / ".." / "demo";
  const fs::path shows = env_.Dir("data");
  const std::vector<std::string> media = {"Demo_Chord.wav", "Demo_Bells.wav", "Demo_Picture.png", "Demo_Clip.avi"};
  for (const std::string& name : media) ASSERT_TRUE(fs::exists(demo / name)) << name << " is written by the build";
  for (const std::string& name : media) fs::copy_file(demo / name, shows / name);
  const fs::path show = shows / "Demo_Show.MOX_Project_ORVEL";
  fs::copy_file(demo / show.filename(), show);
  const fs::path log = env_.Root() / "demo.log";
  const pid_t program = Start({show.string()}, log);
  ASSERT_TRUE(WaitForText(log, "Project opened: " + show.string(), kEventBound)) << ReadAll(log);
  ASSERT_EQ(kill(program, SIGTERM), 0);
  EXPECT_EQ(WaitForExit(program, kEventBound), 0) << ReadAll(log);
  const std::string text = ReadAll(log);
  EXPECT_EQ(text.find("] not created"), std::string::npos) << text;
  EXPECT_EQ(text.find("could not be read"), std::string::npos) << text;
  for (const std::string& name : media)
    EXPECT_NE(text.find("Searching OK for: [" + name + "], found in [" + (shows / name).string() + "]"),
              std::string::npos)
        << name;
}

// A show naming a wave file that is nowhere opens the missing-file dialog; on a headless
// machine no one answers it. A termination signal then still ends the program, and the
// show, half loaded, is not saved over its file.
TEST_F(ProgramProcessTest, TerminationEndsTheProgramWhileTheMissingFileDialogWaits) {
  const fs::path show = env_.Dir("data") / "Missing.MOX_Project_ORVEL";
  std::string text = ReadAll(fs::path(ORVEL_FIXTURES_DIR) / "mainwindow" / "program_show.MOX_Project_ORVEL");
  text.replace(text.find("CommandCount=3"), 14, "CommandCount=4");
  text += "[Command_3]\r\nType=2\r\nCommandGUID=9\r\nAddress=0\r\nStartTime=0\r\nDuration=10000000\r\n"
          "WaveFile=Nowhere_to_be_found.wav\r\n";
  std::ofstream(show, std::ios::binary) << text;
  const fs::path log = env_.Root() / "first.log";
  const pid_t first = Start({show.string()}, log);
  ASSERT_TRUE(WaitForText(log, "Execute for: Nowhere_to_be_found.wav", kEventBound)) << ReadAll(log);

  ASSERT_EQ(kill(first, SIGTERM), 0);
  EXPECT_EQ(WaitForExit(first, kEventBound), 0) << ReadAll(log);
  if (WaitForExit(first, 0ms) < 0) kill(first, SIGKILL);
  EXPECT_EQ(ReadAll(show), text);
}

}  // namespace
