// The program itself as a MOX-NET server and ten of its clients, each in a network
// namespace of its own on one bridge (the bridge in one more namespace: no address outside
// them is used), on the null sound device, playing a show whose DMX channel 0 rises by one
// step a millisecond every 300 ms. Each program's DMX port is a pseudo-terminal whose far
// side stamps every frame as it arrives; a frame's level gives the show time of its send,
// so each client's position against the server's at the same moment is read from what came
// out, not from the programs' own reports. Printed per client: the 99th percentile and the
// largest distance once caught up (from a third of the play on, at least 10 s in when the
// play is long enough); the server's own 99th percentile from a straight line beside them.
// ORVEL_MOXNET_TEN_BENCH_SECONDS (60 by default) and ORVEL_MOXNET_TEN_BENCH_CLIENTS (10)
// choose the run; ORVEL_SERVER_PROGRAM the program (Orvel_server beside this benchmark by
// default). Where namespaces cannot be made (not root, no ip tool) it is skipped, saying so.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchEnv.h"
#include "devices/DMX_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "platform/SoundDevices.h"
#include "tests/support/SerialRecorder.h"

namespace {

namespace fs = std::filesystem;
using serialrec::TPtyRecorder;

constexpr double kRampPeriodS = 0.3;
constexpr double kRampStartS = 0.01;  // into each period; one level step a millisecond after it
constexpr uint16_t kMoxNetPort = 47001;
constexpr uint16_t kCommandPort = 47010;

// Runs a command quietly; true when it succeeded.
bool Run(const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The hub namespace with the bridge and one namespace per program, 10.231.0.(i + 1).
class TNamespaces {
 public:
  explicit TNamespaces(int count) : tag_("orvsync" + std::to_string(::getpid() % 100000)) {
    if (::geteuid() != 0) {
      why_ = "not running as root";
      return;
    }
    if (!Run({"ip", "netns", "add", Hub()}) || !Run({"ip", "-n", Hub(), "link", "add", "name", "obr", "type", "bridge"}) ||
        !Run({"ip", "-n", Hub(), "link", "set", "obr", "up"})) {
      why_ = "ip netns cannot make the hub namespace and its bridge";
      return;
    }
    made_.push_back(Hub());
    for (int i = 0; i < count; ++i) {
      const std::string ns = Name(i), peer = "p" + std::to_string(i);
      if (!Run({"ip", "netns", "add", ns})) {
        why_ = "ip netns cannot make " + ns;
        return;
      }
      made_.push_back(ns);
      if (!Run({"ip", "-n", ns, "link", "add", "name", "eth0", "type", "veth", "peer", "name", peer, "netns", Hub()}) ||
          !Run({"ip", "-n", Hub(), "link", "set", peer, "master", "obr"}) ||
          !Run({"ip", "-n", Hub(), "link", "set", peer, "up"}) ||
          !Run({"ip", "-n", ns, "addr", "add", Address(i) + "/24", "dev", "eth0"}) ||
          !Run({"ip", "-n", ns, "link", "set", "eth0", "up"}) || !Run({"ip", "-n", ns, "link", "set", "lo", "up"})) {
        why_ = "the link of " + ns + " cannot be made";
        return;
      }
    }
    ok_ = true;
  }
  ~TNamespaces() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) Run({"ip", "netns", "del", *it});
  }
  bool Ok() const { return ok_; }
  const std::string& Why() const { return why_; }
  std::string Name(int i) const { return tag_ + "_" + std::to_string(i); }
  static std::string Address(int i) { return "10.231.0." + std::to_string(i + 1); }

 private:
  std::string Hub() const { return tag_ + "_hub"; }
  std::string tag_, why_;
  std::vector<std::string> made_;
  bool ok_ = false;
};

// The show: DMX device 0 on channel 0, a ramp from 0 to 255 in 255 ms every 300 ms.
std::string ShowText(double seconds) {
  std::ostringstream s;
  const int ramps = int(seconds / kRampPeriodS) + 20;
  s << "[MOX Meridon 2 Multitrack Project]\r\nFiletype=ORVEL server-Project \r\nVersion=4.97\r\n";
  s << "[Global_Settings]\r\nLength=" << int64_t((seconds + 30) * 1e7) << "\r\nTrackCount=1\r\n";
  s << "[TrackInfos_0]\r\nType=TDMXSpurControl\r\nAddress=0\r\nHeight=50\r\n";
  s << "[ZLNK_Manager]\r\n";
  for (int b = 0; b < 4; ++b) s << "COMNrForAddressBlock" << b << "=0\r\n";
  s << "[DMX_Manager]\r\nBlockAddressForAddressBlock0=0\r\n";
  s << "[DMXDevices_Globals]\r\nCOMNr=1\r\nSavedNumberOfDevices=100\r\n[DMXDevice_0]\r\nName=Ramp\r\nEnabled=1\r\n";
  s << "[Project_Globals]\r\nCommandCount=" << 2 * ramps << "\r\n";
  for (int k = 0; k < 2 * ramps; ++k) {
    const bool rise = k % 2 == 1;
    const int64_t start = int64_t(std::llround((k / 2 * kRampPeriodS + (rise ? kRampStartS : 0)) * 1e7));
    s << "[Command_" << k << "]\r\nType=88\r\nCommandGUID=" << k + 1 << "\r\nAddress=0\r\nStartTime=" << start
      << "\r\nDuration=" << (rise ? 2550000 : 0) << "\r\nStretchToNext=0\r\nCurve=\r\nInterpolation=0\r\nValue_0="
      << (rise ? 255 : 0) << "\r\n";
  }
  return s.str();
}

int32_t NullDeviceIndex() {
  platform::TSoundDeviceOptions options;
  options.WavFile = "probe.wav";
  const auto devices = platform::EnumerateSoundDevices(options);
  for (size_t i = 0; i < devices.size(); ++i)
    if (dynamic_cast<platform::TNullSoundDevice*>(devices[i].get())) return int32_t(i);
  return 0;
}

// One program in its namespace with folders of its own beside a link of the program.
class TProgram {
 public:
  TProgram(const fs::path& root, int index) : root_(root / std::to_string(index)), index_(index) {}
  bool Prepare(const fs::path& program, const std::string& show, const TPtyRecorder& dmx, int32_t soundDevice) {
    std::error_code ec;
    for (const char* f : {"bin/Configuration", "home/.config", "run", "tmp", "show"}) fs::create_directories(root_ / f, ec);
    fs::permissions(root_ / "run", fs::perms::owner_all, ec);
    fs::create_hard_link(program, root_ / "bin/Orvel_server", ec);
    if (ec && !fs::copy_file(program, root_ / "bin/Orvel_server", ec)) return false;
    std::ofstream ini(root_ / "bin/Configuration/Orvel_server.INI", std::ios::binary);
    ini << "[Global Settings]\r\nTempPath=" << (root_ / "tmp").string() << "\r\nProgram-Version=" << SoftwareVersion
        << "\r\nWindowmanager-Version=" << WindowManagerVersion << "\r\n";
    ini << "[LumaGRID_Manager]\r\nSyncToRasterStatus=0\r\nRenderFPS_LimitEnable=1\r\nRenderFPS_Limit=10\r\n";
    ini << "[SerialPorts]\r\nCOM1=" << dmx.Path() << "\r\n";
    ini << "[WaveMixer]\r\nDevIDForWavePlayerNr0=" << soundDevice << "\r\n";
    const std::string server = TNamespaces::Address(0);
    if (index_ == 0)
      ini << "[MOX_LAN_SERVER_Settings]\r\nEnabled=1\r\nPort=" << kMoxNetPort << "\r\nBindAddress=" << server
          << "\r\n[MOX_TCPIP_Server]\r\nEnabled=1\r\nPort=" << kCommandPort << "\r\nBindAddress=" << server << "\r\n";
    else
      ini << "[MOX_LAN_CLIENT_Settings]\r\nEnabled=1\r\nHost=" << server << "\r\nPort=" << kMoxNetPort
          << "\r\nClientName=FOLLOWER" << index_ << "\r\n";
    if (!ini) return false;
    show_ = root_ / "show/Ramp_Show.MOX_Project_ORVEL";
    std::ofstream out(show_, std::ios::binary);
    out << show;
    out.close();
    // The same file on every machine: the clients take it as the server's project.
    fs::last_write_time(show_, fs::file_time_type(std::chrono::seconds(1700000000)), ec);
    return bool(out);
  }
  void Start(const std::string& ns) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    const auto at = [&](const char* f) { return (root_ / f).string(); };
    ::setenv("HOME", at("home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", at("home/.config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", at("run").c_str(), 1);
    ::setenv("TMPDIR", at("tmp").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("ORVEL_NO_REALTIME", "1", 1);
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) ::unsetenv(v);
    const int log = ::open(LogFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(log, 1);
    ::dup2(log, 2);
    if (::chdir(root_.c_str()) != 0) ::_exit(126);
    const std::string program = at("bin/Orvel_server"), show = show_.string();
    ::execlp("ip", "ip", "netns", "exec", ns.c_str(), program.c_str(), show.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  bool LogHas(const std::string& text) const {
    std::ifstream in(LogFile(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str().find(text) != std::string::npos;
  }
  bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 150 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (::kill(pid_, 0) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  fs::path LogFile() const { return root_ / "program.log"; }

 private:
  fs::path root_, show_;
  int index_;
  pid_t pid_ = -1;
};

// One line to the server's command port, from inside its namespace.
bool SendCommand(const std::string& ns, const std::string& line) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int nsFd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (nsFd < 0 || ::setns(nsFd, CLONE_NEWNET) != 0) ::_exit(1);
    for (int attempt = 0; attempt < 100; ++attempt) {
      const int s = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(kCommandPort);
      ::inet_pton(AF_INET, TNamespaces::Address(0).c_str(), &a.sin_addr);
      if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string text = line + "\r\n";
        const bool sent = ::write(s, text.data(), text.size()) == ssize_t(text.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::close(s);
        ::_exit(sent ? 0 : 1);
      }
      ::close(s);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// (seconds after the start, show seconds) of every DMX frame in a ramp; guessLag places a
// frame in its ramp (the show time is near the time after the start less it).
std::vector<std::pair<double, double>> ShowTimes(const std::vector<serialrec::TArrival>& arrivals, double guessLag) {
  std::vector<std::pair<double, double>> out;
  for (const serialrec::TTimedFrame& f : serialrec::DMXFrames(arrivals)) {
    const int level = f.Bytes[size_t(DMXFrameHeaderLength)];
    if (level <= 0 || level >= 255) continue;
    const double inRamp = kRampStartS + level / 1000.0;
    const double ramp = std::round((f.T - guessLag - inRamp) / kRampPeriodS);
    out.push_back({f.T, ramp * kRampPeriodS + inRamp});
  }
  return out;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

void BM_TenProgramsFollowAServerInNamespaces(benchmark::State& state) {
  const int clients = int(EnvInt("ORVEL_MOXNET_TEN_BENCH_CLIENTS", 10));
  const double seconds = double(EnvInt("ORVEL_MOXNET_TEN_BENCH_SECONDS", 60));
  const double caughtUpFrom = seconds >= 30 ? std::max(10.0, seconds / 3) : seconds / 3;
  fs::path program = std::getenv("ORVEL_SERVER_PROGRAM") ? fs::path(std::getenv("ORVEL_SERVER_PROGRAM"))
                                                         : fs::read_symlink("/proc/self/exe").parent_path() / "Orvel_server";
  for (auto _ : state) {
    if (!fs::exists(program)) {
      state.SkipWithError(("skipped: no program at " + program.string()).c_str());
      break;
    }
    TNamespaces ns(clients + 1);
    if (!ns.Ok()) {
      std::fprintf(stderr, "skipped: network namespaces cannot be made here (%s)\n", ns.Why().c_str());
      state.SkipWithError(("skipped: network namespaces cannot be made here (" + ns.Why() + ")").c_str());
      break;
    }
    const fs::path root = fs::temp_directory_path() / ("moxnet-ten-bench-" + std::to_string(::getpid()));
    const std::string show = ShowText(seconds);
    const int32_t sound = NullDeviceIndex();
    std::vector<std::unique_ptr<TPtyRecorder>> dmx;
    std::vector<std::unique_ptr<TProgram>> programs;
    bool prepared = true;
    for (int i = 0; i <= clients; ++i) {
      dmx.push_back(std::make_unique<TPtyRecorder>());
      programs.push_back(std::make_unique<TProgram>(root, i));
      prepared = dmx.back()->Open() && programs.back()->Prepare(program, show, *dmx.back(), sound) && prepared;
    }
    std::string failure = prepared ? "" : "the programs' folders or ports cannot be made";
    if (failure.empty()) {
      programs[0]->Start(ns.Name(0));
      for (int i = 1; i <= clients; ++i) programs[size_t(i)]->Start(ns.Name(i));
      // Up: the show open everywhere and every client connected.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60 + 5 * clients);
      for (int i = 0; i <= clients && failure.empty(); ++i)
        while (!programs[size_t(i)]->LogHas(i == 0 ? "Project opened: " : "Client Connected")) {
          if (std::chrono::steady_clock::now() > until || !programs[size_t(i)]->Running()) {
            failure = "program " + std::to_string(i) + " did not come up (its log is above)";
            std::ifstream in(programs[size_t(i)]->LogFile());
            std::fprintf(stderr, "%s\n", std::string(std::istreambuf_iterator<char>(in), {}).c_str());
            break;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    const double startMs = serialrec::SteadyMs();
    if (failure.empty() && !SendCommand(ns.Name(0), ".START")) failure = "\".START\" did not reach the server";
    if (failure.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(int64_t(seconds * 1000)));
    for (auto& p : programs) p->Stop();
    if (!failure.empty()) {
      std::error_code ec;
      fs::remove_all(root, ec);
      state.SkipWithError(failure.c_str());
      break;
    }

    // The server's lag behind the time after ".START", and each client against it.
    const auto server = ShowTimes(dmx[0]->Arrivals(startMs), 0);
    std::vector<double> lags;
    for (const auto& [t, s] : server)
      if (t >= caughtUpFrom) lags.push_back(t - s);
    const double lag = Percentile(lags, 0.5);
    std::vector<double> straight;
    for (double l : lags) straight.push_back(std::abs(l - lag) * 1000);
    state.counters["server_p99_ms"] = Percentile(straight, 0.99);
    // Single frames, and the median of each half second (a frame that a busy machine sent or
    // read late shows as an offset of its own).
    double worstP99 = -1, worstMax = -1, worstHalfP99 = -1, worstHalfMax = -1;
    for (int i = 1; i <= clients; ++i) {
      std::vector<double> offsets;
      std::map<int64_t, std::vector<double>> halves;
      for (const auto& [t, s] : ShowTimes(dmx[size_t(i)]->Arrivals(startMs), lag))
        if (t >= caughtUpFrom) {
          offsets.push_back(std::abs((s + lag - t) * 1000));
          halves[int64_t(s * 2)].push_back((s + lag - t) * 1000);
        }
      std::vector<double> medians;
      for (const auto& [half, values] : halves) medians.push_back(std::abs(Percentile(values, 0.5)));
      const auto largest = [](const std::vector<double>& v) { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); };
      const double p99 = Percentile(offsets, 0.99), most = largest(offsets);
      const double halfP99 = Percentile(medians, 0.99), halfMost = largest(medians);
      std::printf("client %2d: p99 %6.2f ms, max %6.2f ms; half-second medians p99 %6.2f ms, max %6.2f ms (%zu DMX frames "
                  "from %.0f s on)\n",
                  i, p99, most, halfP99, halfMost, offsets.size(), caughtUpFrom);
      worstP99 = std::max(worstP99, p99);
      worstMax = std::max(worstMax, most);
      worstHalfP99 = std::max(worstHalfP99, halfP99);
      worstHalfMax = std::max(worstHalfMax, halfMost);
    }
    std::fflush(stdout);
    state.counters["worst_p99_ms"] = worstP99;
    state.counters["worst_max_ms"] = worstMax;
    state.counters["worst_half_second_p99_ms"] = worstHalfP99;
    state.counters["worst_half_second_max_ms"] = worstHalfMax;
    std::error_code ec;
    fs::remove_all(root, ec);
  }
}

BENCHMARK(BM_TenProgramsFollowAServerInNamespaces)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
