/*
 * Turns the kernel's /proc counters into processor load and disk throughput figures. The counters
 * only add up over time, so a figure comes from the difference between two readings. TLoadSampler
 * keeps the previous reading, which makes its first call a mere baseline. The parsers work on
 * plain text and the reading goes through the functions in TLoadSources, so other sources can be
 * put in. TCPU_Infos_Thread samples at intervals and hands the figures to its target on its own
 * thread, until the destructor ends it.
 */
#include "foundation/CPU_Infos.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "platform/ThreadName.h"

namespace {

// Rounding to nearest sends halves to the even neighbour.
int64_t RoundEven(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

// The clamp matters for the own share: it and the total are read one after the other, so their
// quotient can come out above 100.
int32_t Percent(double v) { return static_cast<int32_t>(std::clamp<int64_t>(RoundEven(v), 0, 100)); }

// Reads to the end of the stream instead of asking for a size, because files under /proc report a
// size of 0.
bool ReadWholeFile(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

std::vector<std::string> Tokens(const std::string& line) {
  std::istringstream s(line);
  std::vector<std::string> tokens;
  for (std::string t; s >> t;) tokens.push_back(t);
  return tokens;
}

// The digit check comes first because stoull would accept leading blanks, a sign and trailing
// text. What is left to catch is a number too large for 64 bits.
bool ToUnsigned(const std::string& text, uint64_t& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  try {
    value = std::stoull(text);
  } catch (...) {
    return false;
  }
  return true;
}

// t[0] is the label, so t must not be empty, or size() - 1 would wrap around. Four values are
// enough; missing later ones count as 0. Waiting for I/O counts as idle time.
bool ParseCpuLine(const std::vector<std::string>& t, TCpuTimes& times) {
  // user nice system idle iowait irq softirq steal; guest time is already in user.
  uint64_t v[8] = {};
  const size_t n = std::min<size_t>(t.size() - 1, 8);
  if (n < 4) return false;
  for (size_t i = 0; i < n; ++i)
    if (!ToUnsigned(t[i + 1], v[i])) return false;
  times.Total = 0;
  for (size_t i = 0; i < n; ++i) times.Total += v[i];
  times.Idle = v[3] + (n > 4 ? v[4] : 0);
  return true;
}

// A counter that went backwards counts as unchanged, and idle is capped at total, so the result
// stays within 0 to 100. Example: total grows by 200 and idle by 150, which gives 25.
double BusyPercent(const TCpuTimes& before, const TCpuTimes& after) {
  const uint64_t total = after.Total >= before.Total ? after.Total - before.Total : 0;
  const uint64_t idle = after.Idle >= before.Idle ? after.Idle - before.Idle : 0;
  if (total == 0) return 0;
  return 100.0 * static_cast<double>(total - std::min(idle, total)) / static_cast<double>(total);
}

// "0 sda" becomes "sda"; a name made up only of digits and blanks is kept whole.
std::string CaptionOf(const std::string& name) {
  const size_t start = name.find_first_not_of("0123456789 ");
  return start == std::string::npos ? name : name.substr(start);
}

}  // namespace

// PerCpu is filled in line order and the number in the label is not kept. Only the summary line
// "cpu" decides success; lines that can't be parsed are skipped.
bool ParseProcStat(const std::string& text, TCpuCounters& counters) {
  counters = {};
  bool haveAll = false;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("cpu", 0) != 0) continue;
    const std::vector<std::string> t = Tokens(line);
    if (t.empty()) continue;
    TCpuTimes times;
    if (!ParseCpuLine(t, times)) continue;
    if (t[0] == "cpu") {
      counters.All = times;
      haveAll = true;
    } else {
      counters.PerCpu.push_back(times);
    }
  }
  return haveAll;
}

bool ParseProcSelfStat(const std::string& text, uint64_t& ticks) {
  // The command name stands in parentheses and may itself contain blanks or ")", so splitting
  // starts after the last one. Field n is then t[n - 3].
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  const std::vector<std::string> t = Tokens(text.substr(close + 1));
  // Fields after the command: state (3) ... utime (14), stime (15).
  uint64_t utime = 0, stime = 0;
  if (t.size() < 13 || !ToUnsigned(t[11], utime) || !ToUnsigned(t[12], stime)) return false;
  ticks = utime + stime;
  return true;
}

// Tokens 5 and 9 are the sectors read and written, token 11 the requests in flight. An empty
// isPhysicalDisk accepts every device.
std::vector<TDiskCounters> ParseDiskStats(const std::string& text,
                                          const std::function<bool(const std::string&)>& isPhysicalDisk) {
  std::vector<TDiskCounters> disks;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> t = Tokens(line);
    if (t.size() < 12) continue;
    if (isPhysicalDisk && !isPhysicalDisk(t[2])) continue;
    uint64_t read = 0, written = 0, inFlight = 0;
    if (!ToUnsigned(t[5], read) || !ToUnsigned(t[9], written) || !ToUnsigned(t[11], inFlight)) continue;
    disks.push_back({t[2], read + written, inFlight});
  }
  return disks;
}

// Partitions have no entry of their own directly under /sys/block, and loop or RAM devices have no
// "device" link there, so their traffic isn't counted as a disk.
bool IsPhysicalDiskName(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return false;
  struct stat st {};
  return ::stat(("/sys/block/" + name + "/device").c_str(), &st) == 0;
}

// The total covers all processors together, so a process that fills one of four shows 25: 100 own
// ticks out of 400. The own share needs a total that moved and two valid own readings.
TCPULoad ComputeCPULoad(const TCpuCounters& before, const TCpuCounters& after, uint64_t ownBefore,
                        uint64_t ownAfter, bool ownKnown) {
  TCPULoad load;
  const uint64_t total = after.All.Total >= before.All.Total ? after.All.Total - before.All.Total : 0;
  if (total > 0) {
    load.TotalFound = true;
    load.Total = BusyPercent(before.All, after.All);
    if (ownKnown && ownAfter >= ownBefore) {
      load.OwnFound = true;
      load.Own = 100.0 * static_cast<double>(ownAfter - ownBefore) / static_cast<double>(total);
    }
  }
  const size_t n = std::min(before.PerCpu.size(), after.PerCpu.size());
  for (size_t i = 0; i < n; ++i) load.PerCpu.push_back(BusyPercent(before.PerCpu[i], after.PerCpu[i]));
  return load;
}

std::string FormatCPULoadText(const TCPULoad& load, int32_t& total, int32_t& own) {
  total = load.TotalFound ? Percent(load.Total) : 0;
  own = load.OwnFound ? Percent(load.Own) : 0;
  if (!load.TotalFound && !load.OwnFound) return "?";
  if (!load.OwnFound) return std::to_string(total) + "%";
  if (!load.TotalFound) return std::to_string(own) + "%";
  // Keeps the share of other processes from going negative.
  total = std::max(total, own);
  std::string text = std::to_string(total) + "%";
  // The number in parentheses is the load of other processes, shown from 5 points up: total 40 and
  // own 30 give "40% (10%)", while own 36 gives just "40%".
  if (own < total - 4) text += " (" + std::to_string(total - own) + "%)";
  if (load.PerCpu.size() > 1) {
    text += " [";
    for (size_t i = 0; i < load.PerCpu.size(); ++i) {
      if (i) text += " ";
      text += std::to_string(Percent(load.PerCpu[i])) + "%";
    }
    text += "]";
  }
  return text;
}

TLoadSources TLoadSources::System() {
  TLoadSources s;
  s.ReadStat = [](std::string& text) { return ReadWholeFile("/proc/stat", text); };
  s.ReadSelfStat = [](std::string& text) { return ReadWholeFile("/proc/self/stat", text); };
  s.ReadDiskStats = [](std::string& text) { return ReadWholeFile("/proc/diskstats", text); };
  s.IsPhysicalDisk = &IsPhysicalDiskName;
  return s;
}

TLoadSampler::TLoadSampler(TLoadSources sources) : sources_(std::move(sources)) {}

// Throws when the processor counters can't be read, before any stored state changes, so the
// earlier baseline survives. Failing own or disk counters are tolerated: that part is merely left
// out. Returns false for the first reading, when f has no processor figures yet.
bool TLoadSampler::Sample(uint64_t elapsedMs, TLoadFigures& f) {
  std::string text;
  TCpuCounters cpu;
  if (!sources_.ReadStat || !sources_.ReadStat(text) || !ParseProcStat(text, cpu))
    throw std::runtime_error("processor counters unreadable (/proc/stat)");
  uint64_t own = 0;
  const bool ownKnown = sources_.ReadSelfStat && sources_.ReadSelfStat(text) && ParseProcSelfStat(text, own);
  std::vector<TDiskCounters> disks;
  if (sources_.ReadDiskStats && sources_.ReadDiskStats(text)) disks = ParseDiskStats(text, sources_.IsPhysicalDisk);

  const bool baseline = haveBaseline_;
  const TCPULoad load = ComputeCPULoad(cpu_, cpu, own_, own, ownKnown && ownKnown_);
  cpu_ = cpu;
  own_ = own;
  ownKnown_ = ownKnown;
  haveBaseline_ = true;

  std::vector<TDiskHistory> history;
  f = TLoadFigures{};
  f.DiskCount = 1;
  for (size_t d = 0; d < disks.size(); ++d) {
    const TDiskCounters& disk = disks[d];
    // A disk not seen in the previous reading starts with rate 0, and that sample counts in its
    // average.
    TDiskHistory h{disk.Name, disk.Sectors, 0, 0, 0};
    double rate = 0;
    const auto old = std::find_if(disks_.begin(), disks_.end(), [&](const TDiskHistory& x) { return x.Name == disk.Name; });
    if (old != disks_.end()) {
      h = *old;
      // The kernel counts sectors of 512 bytes whatever the disk uses. Example: 4096 sectors in
      // 2000 ms are 1048576 bytes per second, shown as 1024 kB/s.
      if (elapsedMs > 0 && disk.Sectors >= old->Sectors)
        rate = static_cast<double>(disk.Sectors - old->Sectors) * 512.0 * 1000.0 / static_cast<double>(elapsedMs);
      h.Sectors = disk.Sectors;
    }
    h.RateSum += rate;
    h.QueueSum += static_cast<double>(disk.InFlight);
    ++h.Samples;
    history.push_back(h);

    f.DiskCount = std::max<int32_t>(f.DiskCount, static_cast<int32_t>(d) + 1);
    TDiskLoadFigure fig;
    fig.Name = disk.Name;
    fig.Caption = CaptionOf(disk.Name);
    fig.RateKBs = RoundEven(rate / 1024.0);
    fig.AverageKBs = RoundEven(h.RateSum / static_cast<double>(h.Samples) / 1024.0);
    fig.QueueLength = disk.InFlight;
    fig.AverageQueueLength = h.QueueSum / static_cast<double>(h.Samples);
    fig.ValueText = FormatThousands(fig.RateKBs);
    fig.Hint = disk.Name + " " + fig.ValueText + "kB/s" + " (Avg: " + std::to_string(fig.AverageKBs) + "kB/s)" +
               "\r\n  Queue length: " + std::to_string(fig.QueueLength) +
               " (Avg: " + FormatThousands(RoundEven(fig.AverageQueueLength)) + ")";
    f.HDLoadText += " " + disk.Name + " " + fig.ValueText;
    if (rate > 0) f.DiskActive = true;
    f.Disks.push_back(std::move(fig));
  }
  // Only disks in this reading are carried over; one that disappears loses its sums and starts
  // afresh if it returns.
  disks_ = std::move(history);
  if (!baseline) return false;

  f.CPULoadText = FormatCPULoadText(load, f.CPUTotalLoad, f.CPUOwnLoad);
  f.CPUHint = "CPU-total: " + std::to_string(f.CPUTotalLoad) + "%" + "\r\n Other processes: " +
              std::to_string(f.CPUTotalLoad - f.CPUOwnLoad) + "%";
  return true;
}

// ---- TCPU_Infos_Thread ----

TCPU_Infos_Thread::TCPU_Infos_Thread(ICPUInfosTarget* target, TLoadSources sources) : target_(target) {
  // The target is called from this thread, so it must cope with that and outlive this object.
  thread_ = std::thread([this, sources = std::move(sources)]() mutable { platform::NameThisThread("cpu infos"); Execute(std::move(sources)); });
}

// The flag is set under the lock so that Pause can't miss it between its check and its wait. The
// join lets a running sample and target call finish, so the target must not wait for the
// destroying thread.
TCPU_Infos_Thread::~TCPU_Infos_Thread() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    terminated_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// True when the full time has passed, false as soon as the end is requested, even if that happened
// before the call.
bool TCPU_Infos_Thread::Pause(uint32_t ms) {
  std::unique_lock<std::mutex> lock(lock_);
  return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return terminated_; });
}

void TCPU_Infos_Thread::Execute(TLoadSources sources) {
  try {
    TLoadSampler sampler(std::move(sources));
    auto last = std::chrono::steady_clock::now();
    while (Pause(kIntervalMs)) {
      // While the program closes, the thread keeps waiting without touching the target, until the
      // destructor ends it.
      if (ProgramClosing.load()) continue;
      try {
        const auto now = std::chrono::steady_clock::now();
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
        last = now;
        TLoadFigures figures;
        if (sampler.Sample(static_cast<uint64_t>(elapsed), figures)) {
          diskCount_ = figures.DiskCount;
          if (target_) target_->CPUInfosSampled(figures);
        }
      } catch (const std::exception& e) {
        if (target_) target_->CPUInfosFailed(e.what());
        WriteEditorLogLine(std::string("TCPU_Infos_Thread: load figures exception: ") + e.what());
        if (!Pause(kFailurePauseMs)) break;
        last = std::chrono::steady_clock::now();
      }
    }
  } catch (...) {
    // Anything else ends the sampling; the indicators keep their last values.
  }
}
