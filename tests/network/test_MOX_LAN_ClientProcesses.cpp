// Client machines as processes of their own: each child runs one client with its own home,
// configuration and download folder, connecting from a loopback address of its own (the
// server tells its clients apart by address); the test process runs the server and reads
// what each child reports.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "MoxNetClientFixture.h"
#include "network/FileInformationCache.h"

using namespace moxtest;

namespace {

const char* const kMachineEnv[] = {"ORVEL_MOXNET_MACHINE_PORT", "ORVEL_MOXNET_MACHINE_NAME",
                                   "ORVEL_MOXNET_MACHINE_ADDRESS", "ORVEL_MOXNET_MACHINE_REPORT",
                                   "ORVEL_MOXNET_MACHINE_MEDIA", "ORVEL_MOXNET_MACHINE_STOP"};

std::string MachineFileText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The disk of a client machine: its own download folder alone; the server's folders, which
// a child on this machine could see, are not there.
struct TMachineDisk : IFileInformationCache {
  std::string root;
  bool FileInfos(const std::string& fileName, bool, TCachedFileFacts& facts) override {
    std::error_code ec;
    if (fileName.rfind(root + "/", 0) != 0 || !fs::is_regular_file(fileName, ec)) return false;
    facts = {fileName, int64_t(fs::file_size(fileName, ec)), moxnet::FileLastWriteTime(fileName)};
    return !ec;
  }
  bool RefreshIfChanged(const std::string&, std::string&) override { return false; }
};

// One client machine, reporting to a file: "root", "accepted", "opened", "state", "rate",
// "warp" and "have" lines, one each time the value changes.
TEST_F(TMoxNetClientTest, DISABLED_ClientMachine) {
  const char* v[6];
  for (int i = 0; i < 6; ++i)
    if (!(v[i] = std::getenv(kMachineEnv[i]))) GTEST_SKIP() << "run by ThreeClientMachinesOfTheirOwnFollowTheServer";
  const std::string s = TMoxNetClientSettings::Section;
  WriteGlobalString(s, "Port", v[0]);
  WriteGlobalString(s, "ClientName", v[1]);
  WriteGlobalBool(s, "Enabled", false);
  MakeClient();
  TMachineDisk disk;
  disk.root = root.string();
  SetFileInformationCache(&disk);
  struct TUninstall {
    ~TUninstall() { SetFileInformationCache(nullptr); }
  } uninstall;
  client->CommandSocket().SetLocalAddress(v[2]);
  client->TransferSocket().SetLocalAddress(v[2]);
  client->SetEnabled(true);
  std::ofstream report(v[3], std::ios::app);
  auto say = [&](const std::string& line) { report << line << "\n" << std::flush; };
  say("root " + root.string());
  bool accepted = false;
  size_t opened = 0, warps = 0, files = 0;
  uint8_t state = 0;
  int64_t position = -1;
  double rate = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  for (uint32_t i = 0; std::chrono::steady_clock::now() < until && !fs::exists(v[5]); ++i) {
    Tick(10);  // the master tick keeps pace with the clock: the peer is a real process
    ::usleep(5000);
    if (!accepted && client->IsConnectedAndAccepted()) {
      accepted = true;
      say("accepted " + client->StatusLabel);
    }
    for (; opened < program.opened.size(); ++opened) {
      say("opened " + program.opened[opened]);
      program.commandFiles = {{v[4]}};  // the show's one command uses the media file
    }
    if (program.state != state || program.position != position) {
      state = program.state;
      position = program.position;
      say("state " + std::to_string(state) + " " + std::to_string(position));
    }
    if (program.rate != rate) {
      rate = program.rate;
      say("rate " + std::to_string(rate));
    }
    for (; warps < program.warpsReloaded.size(); ++warps)
      say("warp " + MachineFileText(program.warpsReloaded[warps]));
    if (i % 50 == 0) {
      std::error_code ec;
      size_t n = 0;
      for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec))
        if (it->is_regular_file() && ++n > files) say("have " + it->path().string());
      files = std::max(files, n);
    }
  }
}

struct TClientMachine {
  std::string name, address;
  fs::path report = {};
  pid_t pid = 0;
  std::vector<std::string> Lines(const std::string& kind) const {
    std::vector<std::string> found;
    std::istringstream in(MachineFileText(report));
    for (std::string line; std::getline(in, line);)
      if (line.rfind(kind + " ", 0) == 0) found.push_back(line.substr(kind.size() + 1));
    return found;
  }
  bool Has(const std::string& kind, const std::string& value) const {
    for (const std::string& l : Lines(kind))
      if (l.find(value) != std::string::npos) return true;
    return false;
  }
  std::string Root() const {
    const auto r = Lines("root");
    return r.empty() ? std::string() : r.front();
  }
};

TEST_F(TMoxNetClientTest, ThreeClientMachinesOfTheirOwnFollowTheServer) {
  const fs::path warp = presets / "left.MOX_Warp";
  const fs::path media = show / "Media" / "clip.jpg";
  WriteFile(warp, "warp-v1");
  WriteFile(media, std::string(20000, 'm'));
  WriteFile(host.project, std::string("[Project]\r\n") + std::string(3000, 'x'));
  host.headWarps = {warp.string()};
  host.used = {media.string()};
  std::vector<TClientMachine> machines = {{"A", "127.0.0.2"}, {"B", "127.0.0.3"}, {"C", "127.0.0.4"}};
  for (size_t i = 0; i < machines.size(); ++i) {
    Define(int(i), machines[i].name, machines[i].address, 1);
    WriteGlobalBool("MOX_LAN_SERVER_DefinedClient" + std::to_string(i), "MediaSync", true);
  }
  Start();
  for (int32_t i = 0; i < server->List()->Count(); ++i) server->List()->Items(i)->SameProjectAsServer = true;
  const fs::path stop = env.Dir("tmp") / "stop";
  const std::string portText = std::to_string(port);
  std::string disabled = "--gtest_also_run_disabled_tests";
  std::string filter = "--gtest_filter=TMoxNetClientTest.DISABLED_ClientMachine";
  char* argv[] = {const_cast<char*>("tests_network"), disabled.data(), filter.data(), nullptr};
  for (TClientMachine& m : machines) {
    m.report = env.Dir("tmp") / ("machine-" + m.name + ".txt");
    const std::string values[6] = {portText, m.name, m.address, m.report.string(), media.string(), stop.string()};
    for (int i = 0; i < 6; ++i) ::setenv(kMachineEnv[i], values[i].c_str(), 1);
    ASSERT_EQ(::posix_spawn(&m.pid, "/proc/self/exe", nullptr, nullptr, argv, environ), 0);
  }
  for (const char* name : kMachineEnv) ::unsetenv(name);
  struct TStopMachines {
    std::vector<TClientMachine>& machines;
    fs::path stop;
    ~TStopMachines() {
      WriteFile(stop, "");
      for (TClientMachine& m : machines) {
        int status = 0;
        for (int i = 0; i < 200 && ::waitpid(m.pid, &status, WNOHANG) == 0; ++i) ::usleep(20000);
        if (::waitpid(m.pid, &status, WNOHANG) == 0) {
          ::kill(m.pid, SIGKILL);
          ::waitpid(m.pid, &status, 0);
        }
      }
    }
  } stopAll{machines, stop};
  // The server's master tick keeps pace with the clock too.
  auto every = [&](auto done, int seconds = 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      bool all = true;
      for (const TClientMachine& m : machines) all = all && done(m);
      if (all) return true;
      Step(10);
      ::usleep(5000);
    }
    return false;
  };
  auto tail = [&](const TClientMachine& m) { return m.name + ": " + MachineFileText(m.report); };
  ASSERT_TRUE(every([](const TClientMachine& m) { return m.Has("accepted", "Connected and authentified..."); }))
      << tail(machines[0]);
  // Each gets the project into its own root and opens it.
  ASSERT_TRUE(every([](const TClientMachine& m) {
    return !m.Root().empty() && m.Has("opened", (fs::path(m.Root()) / "demo.MOX_Project_ORVEL").string());
  })) << tail(machines[0]);
  for (const TClientMachine& m : machines)
    EXPECT_EQ(MachineFileText(fs::path(m.Root()) / "demo.MOX_Project_ORVEL"), MachineFileText(host.project)) << m.name;
  // The show's media come under each root.
  server->ForceFilesUpdateAll();
  ASSERT_TRUE(every([&](const TClientMachine& m) { return m.Has("have", "clip.jpg"); })) << tail(machines[0]);
  // Play, then pause at a new place, then another rate.
  host.state = 3;
  host.position = 50000000;
  server->SendStatus(3);
  server->SendPlayPosition(host.position);
  EXPECT_TRUE(every([](const TClientMachine& m) { return m.Has("state", "3 "); })) << tail(machines[0]);
  host.state = 2;
  host.position = 90000000;
  server->SendStatus(2);
  server->SendPlayPosition(host.position);
  EXPECT_TRUE(every([](const TClientMachine& m) { return m.Has("state", "2 90000000"); })) << tail(machines[0]);
  host.rate = 1.5;
  server->SendPlaybackRate(1.5f);
  EXPECT_TRUE(every([](const TClientMachine& m) { return m.Has("rate", "1.5"); })) << tail(machines[0]);
  // A warp saved on the server reaches every head that uses it.
  WriteFile(warp, "warp-v2");
  server->PushWarpFileToClients(warp.string());
  EXPECT_TRUE(every([](const TClientMachine& m) { return m.Has("warp", "warp-v2"); })) << tail(machines[0]);
}

}  // namespace
