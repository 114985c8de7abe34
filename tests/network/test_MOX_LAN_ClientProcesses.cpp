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
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "MoxNetClientFixture.h"
#include "network/FileInformationCache.h"

using namespace moxtest;

namespace {

const char* const kMachineEnv[] = {"ORVEL_MOXNET_MACHINE_PORT",   "ORVEL_MOXNET_MACHINE_NAME",
                                   "ORVEL_MOXNET_MACHINE_ADDRESS", "ORVEL_MOXNET_MACHINE_REPORT",
                                   "ORVEL_MOXNET_MACHINE_MEDIA",   "ORVEL_MOXNET_MACHINE_STOP",
                                   "ORVEL_MOXNET_MACHINE_SERVER"};
constexpr int kMachineValues = 7;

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
  const char* v[kMachineValues];
  for (int i = 0; i < kMachineValues; ++i)
    if (!(v[i] = std::getenv(kMachineEnv[i]))) GTEST_SKIP() << "run by ThreeClientMachinesOfTheirOwnFollowTheServer";
  const std::string s = TMoxNetClientSettings::Section;
  WriteGlobalString(s, "Port", v[0]);
  WriteGlobalString(s, "Host", v[6]);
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
  std::vector<std::string> launcher = {};  // runs the child elsewhere (a network namespace)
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

// The server here and three client machines, each a process of its own at its own address.
struct TClientMachinesTest : TMoxNetClientTest {
  void FollowTheServer(std::vector<TClientMachine> machines, const std::string& serverAddress) {
    const fs::path warp = presets / "left.MOX_Warp";
    const fs::path media = show / "Media" / "clip.jpg";
    WriteFile(warp, "warp-v1");
    WriteFile(media, std::string(20000, 'm'));
    WriteFile(host.project, std::string("[Project]\r\n") + std::string(3000, 'x'));
    host.headWarps = {warp.string()};
    host.used = {media.string()};
    for (size_t i = 0; i < machines.size(); ++i) {
      Define(int(i), machines[i].name, machines[i].address, 1);
      WriteGlobalBool("MOX_LAN_SERVER_DefinedClient" + std::to_string(i), "MediaSync", true);
    }
    WriteGlobalString(TMOXLANServer::SettingsSection, "BindAddress", serverAddress);
    Start();
    for (int32_t i = 0; i < server->List()->Count(); ++i) server->List()->Items(i)->SameProjectAsServer = true;
    const fs::path stop = env.Dir("tmp") / "stop";
    const std::string portText = std::to_string(port);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (TClientMachine& m : machines) {
      m.report = env.Dir("tmp") / ("machine-" + m.name + ".txt");
      const std::string values[kMachineValues] = {portText, m.name, m.address, m.report.string(),
                                                  media.string(), stop.string(), serverAddress};
      for (int i = 0; i < kMachineValues; ++i) ::setenv(kMachineEnv[i], values[i].c_str(), 1);
      std::vector<std::string> args = m.launcher;
      args.insert(args.end(), {self, "--gtest_also_run_disabled_tests",
                               "--gtest_filter=TMoxNetClientTest.DISABLED_ClientMachine"});
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ASSERT_EQ(::posix_spawnp(&m.pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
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
};

TEST_F(TClientMachinesTest, ThreeClientMachinesOfTheirOwnFollowTheServer) {
  FollowTheServer({{"A", "127.0.0.2"}, {"B", "127.0.0.3"}, {"C", "127.0.0.4"}}, "127.0.0.1");
}

// A bridge with this machine at .1 and one network namespace per client on it; all of it
// goes when the test ends. Names and subnet carry the process id, so runs side by side
// do not meet.
struct TMachineBridge {
  std::string tag = std::to_string(::getpid() % 100000);
  std::string subnet = "10.213." + std::to_string(20 + ::getpid() % 200) + ".";
  std::string bridge = "mxb" + tag;
  std::vector<std::string> spaces;
  std::string error;
  bool Run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) == 0) return true;
    if (error.empty()) error = "\"" + command + "\" failed";
    return false;
  }
  // The namespace of client i and its address; false (error set) when they cannot be made.
  bool AddSpace(int i, std::string& space, std::string& address) {
    space = "mxns" + std::to_string(i) + "_" + tag;
    address = subnet + std::to_string(i + 2);
    if (!Run("ip netns add " + space)) return false;
    spaces.push_back(space);
    const std::string outside = "mxh" + std::to_string(i) + "_" + tag, inside = "mxn" + std::to_string(i) + "_" + tag;
    return Run("ip link add " + outside + " type veth peer name " + inside) &&
           Run("ip link set " + inside + " netns " + space) && Run("ip link set " + outside + " master " + bridge) &&
           Run("ip link set " + outside + " up") && Run("ip -n " + space + " addr add " + address + "/24 dev " + inside) &&
           Run("ip -n " + space + " link set " + inside + " up") && Run("ip -n " + space + " link set lo up");
  }
  bool Make() {
    return Run("ip link add " + bridge + " type bridge") && Run("ip addr add " + subnet + "1/24 dev " + bridge) &&
           Run("ip link set " + bridge + " up");
  }
  ~TMachineBridge() {
    for (const std::string& space : spaces) Run("ip netns del " + space);
    Run("ip link del " + bridge);
  }
};

TEST_F(TClientMachinesTest, ThreeClientMachinesInNetworkNamespacesOnABridgeFollowTheServer) {
  TMachineBridge net;
  if (!net.Run("ip netns add mxprobe" + net.tag)) GTEST_SKIP() << "no network namespaces here: " << net.error;
  net.Run("ip netns del mxprobe" + net.tag);
  std::vector<TClientMachine> machines = {{"A", ""}, {"B", ""}, {"C", ""}};
  if (!net.Make()) GTEST_SKIP() << "no bridge here: " << net.error;
  for (size_t i = 0; i < machines.size(); ++i) {
    std::string space;
    if (!net.AddSpace(int(i), space, machines[i].address)) GTEST_SKIP() << "no namespace link here: " << net.error;
    machines[i].launcher = {"ip", "netns", "exec", space};
  }
  FollowTheServer(machines, net.subnet + "1");
}

}  // namespace
