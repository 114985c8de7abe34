#pragma once
// The load figures of the main window's indicators: processor load (of all processors, of
// this process and of each processor) from /proc/stat and /proc/self/stat, and the
// transfer rate and queue length of each physical disk from /proc/diskstats. A thread
// samples them twice a second and hands them to the main window.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// ---- Raw counters ----

struct TCpuTimes {
  uint64_t Total = 0;  // every jiffy of the processor(s)
  uint64_t Idle = 0;   // idle and waiting for I/O
};
struct TCpuCounters {
  TCpuTimes All;
  std::vector<TCpuTimes> PerCpu;  // cpu0, cpu1, ...
};
// The "cpu" and "cpuN" lines of /proc/stat; false without the "cpu" line.
bool ParseProcStat(const std::string& text, TCpuCounters& counters);
// utime + stime of /proc/self/stat (the command may hold blanks and parentheses).
bool ParseProcSelfStat(const std::string& text, uint64_t& ticks);

struct TDiskCounters {
  std::string Name;
  uint64_t Sectors = 0;   // read and written, 512 bytes each
  uint64_t InFlight = 0;  // I/Os in progress: the queue length
};
// The lines of /proc/diskstats whose device is a physical disk.
std::vector<TDiskCounters> ParseDiskStats(const std::string& text,
                                          const std::function<bool(const std::string&)>& isPhysicalDisk);
// A block device with a device behind it (/sys/block/<name>/device): no partition, loop,
// RAM or mapper device.
bool IsPhysicalDiskName(const std::string& name);

// ---- Figures ----

struct TCPULoad {
  bool TotalFound = false;
  bool OwnFound = false;
  double Total = 0;  // percent of all processors
  double Own = 0;    // percent of all processors used by this process
  std::vector<double> PerCpu;
};
TCPULoad ComputeCPULoad(const TCpuCounters& before, const TCpuCounters& after, uint64_t ownBefore,
                        uint64_t ownAfter, bool ownKnown);

// "?" with nothing found; Total + "%"; with both, the larger as Total, then
// " (" + (Total - Own) + "%)" when Own < Total - 4, then " [" + each processor's load + "%"
// (one blank apart) + "]" with more than one processor. Total and Own come back rounded.
std::string FormatCPULoadText(const TCPULoad& load, int32_t& total, int32_t& own);

struct TDiskLoadFigure {
  std::string Name;
  std::string Caption;  // the name without a leading number
  int64_t RateKBs = 0;  // round(bytes per second / 1024)
  int64_t AverageKBs = 0;
  uint64_t QueueLength = 0;
  double AverageQueueLength = 0;
  std::string ValueText;  // RateKBs with thousands separators
  std::string Hint;
};

struct TLoadFigures {
  std::string CPULoadText = "?";
  std::string HDLoadText;  // " " + name + " " + value text for each disk
  bool DiskActive = false;
  int32_t CPUTotalLoad = 0;
  int32_t CPUOwnLoad = 0;
  std::string CPUHint;
  std::vector<TDiskLoadFigure> Disks;
  int32_t DiskCount = 1;
};

// Where the counters come from (the real files by default; tests pass texts).
struct TLoadSources {
  std::function<bool(std::string&)> ReadStat;
  std::function<bool(std::string&)> ReadSelfStat;
  std::function<bool(std::string&)> ReadDiskStats;
  std::function<bool(const std::string&)> IsPhysicalDisk;
  static TLoadSources System();
};

// One sample per call; the figures compare it with the previous one. The first call only
// takes the baseline and returns false. A counter file that cannot be read throws
// std::runtime_error.
class TLoadSampler {
 public:
  explicit TLoadSampler(TLoadSources sources = TLoadSources::System());
  bool Sample(uint64_t elapsedMs, TLoadFigures& figures);

 private:
  struct TDiskHistory {
    std::string Name;
    uint64_t Sectors = 0;
    double RateSum = 0;
    double QueueSum = 0;
    uint64_t Samples = 0;
  };
  TLoadSources sources_;
  bool haveBaseline_ = false;
  TCpuCounters cpu_;
  uint64_t own_ = 0;
  bool ownKnown_ = false;
  std::vector<TDiskHistory> disks_;
};

class ICPUInfosTarget {
 public:
  virtual ~ICPUInfosTarget() = default;
  // On the sampling thread, twice a second while the program runs.
  virtual void CPUInfosSampled(const TLoadFigures& figures) = 0;
  // A sampling failure: the message becomes the processor text.
  virtual void CPUInfosFailed(const std::string& message) = 0;
};

// Samples every 500 ms (skipped while ProgramClosing) and reports to the target; after a
// failure it logs one line and waits 10 s. The destructor stops it without waiting out
// the pause.
class TCPU_Infos_Thread {
 public:
  static constexpr uint32_t kIntervalMs = 500;
  static constexpr uint32_t kFailurePauseMs = 10000;

  explicit TCPU_Infos_Thread(ICPUInfosTarget* target, TLoadSources sources = TLoadSources::System());
  ~TCPU_Infos_Thread();
  TCPU_Infos_Thread(const TCPU_Infos_Thread&) = delete;
  TCPU_Infos_Thread& operator=(const TCPU_Infos_Thread&) = delete;

  // Physical disks seen in the last sample, at least 1.
  int32_t DiskCount() const { return diskCount_.load(); }

 private:
  void Execute(TLoadSources sources);
  bool Pause(uint32_t ms);  // false once stopping

  std::mutex lock_;
  std::condition_variable wake_;
  bool terminated_ = false;
  ICPUInfosTarget* target_;
  std::atomic<int32_t> diskCount_{1};
  std::thread thread_;
};
