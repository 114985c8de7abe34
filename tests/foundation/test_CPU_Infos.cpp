/*
 * Tests the load display: kernel counter text is parsed, two samples are compared, and the
 * differences become percentages, disk rates and display texts. Formatting and parsing are checked
 * on their own first. The sampler then gets made-up text through the reader functions of
 * TFakeProc, whose strings a test changes between two Sample calls. The last test reads the real
 * counters of the machine.
 */
#include "foundation/CPU_Infos.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>

namespace {

// The figure in round brackets is the load of the other processes, total minus own: 12.5 and 0
// give 12% (12%). Square brackets list the single processors, but not when the own load is
// unknown, as in the 33.4 row.
TEST(CPUInfosText, FollowsTheLoadRules) {
  struct Case {
    bool totalFound, ownFound;
    double total, own;
    std::vector<double> perCpu;
    const char* text;
    int32_t total_, own_;
  };
  const Case cases[] = {
      {true, true, 12, 10, {12}, "12%", 12, 10},                 // own within 4 points: total alone
      {true, true, 20, 10, {20}, "20% (10%)", 20, 10},           // one processor: no brackets
      {true, true, 20, 10, {15, 25, 20, 20}, "20% (10%) [15% 25% 20% 20%]", 20, 10},
      {true, true, 25, 30, {}, "30%", 30, 30},                   // own above total: total follows it
      {true, false, 33.4, 0, {33.4, 33.4}, "33%", 33, 0},
      {false, true, 0, 7, {}, "7%", 0, 7},
      {false, false, 0, 0, {}, "?", 0, 0},
      {true, true, 12.5, 0, {}, "12% (12%)", 12, 0},            // halves go to the even neighbour
      {true, true, 100.4, 0, {}, "100% (100%)", 100, 0},
  };
  for (const Case& c : cases) {
    TCPULoad load;
    load.TotalFound = c.totalFound;
    load.OwnFound = c.ownFound;
    load.Total = c.total;
    load.Own = c.own;
    load.PerCpu = c.perCpu;
    // Starting at -1 shows that both outputs are written in each case, with 0 for a load that was
    // not found.
    int32_t total = -1, own = -1;
    EXPECT_EQ(FormatCPULoadText(load, total, own), c.text) << c.text;
    EXPECT_EQ(total, c.total_) << c.text;
    EXPECT_EQ(own, c.own_) << c.text;
  }
}

TEST(CPUInfosParsing, ReadsTheProcessTimesPastAnOddCommand) {
  uint64_t ticks = 0;
  // The command may hold spaces and brackets, so the fields count from its last closing bracket;
  // user and system ticks are 25 + 17 = 42.
  ASSERT_TRUE(ParseProcSelfStat("4711 (my (odd) prog) S 1 4711 4711 0 -1 4194304 100 0 0 0 25 17 0 0 20 0 1",
                                ticks));
  EXPECT_EQ(ticks, 42u);
  EXPECT_FALSE(ParseProcSelfStat("4711 (short) S 1", ticks));
  TCpuCounters counters;
  EXPECT_FALSE(ParseProcStat("intr 1 2 3\n", counters));
}

// Two samples of made-up counters half a second apart.
struct TFakeProc {
  // The reader functions capture this object, so it must outlive the sampler that uses them. A
  // text assigned later is what the next sample sees.
  std::string stat, self, disks;
  TLoadSources Sources() {
    TLoadSources s;
    s.ReadStat = [this](std::string& t) {
      t = stat;
      return !stat.empty();
    };
    s.ReadSelfStat = [this](std::string& t) {
      t = self;
      return true;
    };
    s.ReadDiskStats = [this](std::string& t) {
      t = disks;
      return true;
    };
    s.IsPhysicalDisk = [](const std::string& name) {
      // sda1 is a partition of sda; leaving it out keeps the same sectors from counting twice.
      static const std::set<std::string> physical = {"sda", "nvme0n1"};
      return physical.count(name) > 0;
    };
    return s;
  }
};

TEST(CPUInfosSampler, ComparesTwoSamplesIntoTextsAndDiskFigures) {
  TFakeProc proc;
  proc.stat = "cpu  100 0 100 800 0 0 0 0 0 0\ncpu0 50 0 50 400 0 0 0 0 0 0\ncpu1 50 0 50 400 0 0 0 0 0 0\n";
  proc.self = "99 (Orvel_server) S 1 1 1 0 -1 0 0 0 0 0 10 10 0 0 20 0 1";
  proc.disks =
      "   8       0 sda 10 0 1000 5 10 0 1000 5 2 10 10\n"
      "   8       1 sda1 10 0 1000 5 10 0 1000 5 0 10 10\n"
      " 259       0 nvme0n1 10 0 400 5 10 0 400 5 0 10 10\n";
  TLoadSampler sampler(proc.Sources());
  TLoadFigures figures;
  EXPECT_FALSE(sampler.Sample(500, figures)) << "the first sample is the baseline";
  EXPECT_EQ(figures.DiskCount, 2);

  // Total ticks grow by 1000, idle by 600 and I/O wait by 100. Waiting counts as idle, which
  // leaves 300 busy ticks. Own ticks go from 20 to 120. For cpu1, 100 of 600 ticks are busy.
  proc.stat = "cpu  300 0 200 1400 100 0 0 0 0 0\ncpu0 200 0 100 600 0 0 0 0 0 0\ncpu1 100 0 100 800 100 0 0 0 0 0\n";
  proc.self = "99 (Orvel_server) S 1 1 1 0 -1 0 0 0 0 0 60 60 0 0 20 0 1";
  proc.disks =
      "   8       0 sda 20 0 2000 5 10 0 1000 5 2 10 10\n"
      "   8       1 sda1 20 0 2000 5 10 0 1000 5 0 10 10\n"
      " 259       0 nvme0n1 10 0 400 5 10 0 400 5 0 10 10\n";
  ASSERT_TRUE(sampler.Sample(500, figures));
  // 30 % busy of all, 10 % of it ours; processors 50 % and 16.7 %.
  EXPECT_EQ(figures.CPULoadText, "30% (20%) [50% 17%]");
  EXPECT_EQ(figures.CPUTotalLoad, 30);
  EXPECT_EQ(figures.CPUOwnLoad, 10);
  EXPECT_EQ(figures.CPUHint, "CPU-total: 30%\r\n Other processes: 20%");
  // 1000 sectors in 500 ms: 1,024,000 bytes per second, 1000 kB/s.
  EXPECT_EQ(figures.HDLoadText, " sda 1,000 nvme0n1 0");
  EXPECT_TRUE(figures.DiskActive);
  EXPECT_EQ(figures.DiskCount, 2);
  ASSERT_EQ(figures.Disks.size(), 2u);
  EXPECT_EQ(figures.Disks[0].Hint, "sda 1,000kB/s (Avg: 500kB/s)\r\n  Queue length: 2 (Avg: 2)");
  EXPECT_EQ(figures.Disks[1].RateKBs, 0);
}

TEST(CPUInfosSampler, UnreadableCountersThrowAndTheThreadStopsAtOnce) {
  TFakeProc proc;  // no /proc/stat text
  TLoadSampler sampler(proc.Sources());
  TLoadFigures figures;
  // With no stat text ReadStat reports failure, which the sampler turns into an exception.
  EXPECT_THROW(sampler.Sample(500, figures), std::runtime_error);

  struct TTarget : ICPUInfosTarget {
    void CPUInfosSampled(const TLoadFigures&) override { ++samples; }
    void CPUInfosFailed(const std::string&) override { ++failures; }
    // Atomic because the callbacks can run on the sampling thread. The target is declared before
    // the thread and so outlives it.
    std::atomic<int> samples{0}, failures{0};
  } target;
  { TCPU_Infos_Thread thread(&target, proc.Sources()); }  // ends without waiting out its pause
  EXPECT_EQ(target.samples.load(), 0);
}

TEST(CPUInfosSampler, ReadsThisMachinesCounters) {
  TCpuCounters counters;
  std::string text;
  // Exact values are unknown here, so the checks below use relations such as total ticks above
  // idle ticks.
  ASSERT_TRUE(TLoadSources::System().ReadStat(text));
  ASSERT_TRUE(ParseProcStat(text, counters));
  EXPECT_GE(counters.PerCpu.size(), 1u);
  EXPECT_GT(counters.All.Total, counters.All.Idle);
  uint64_t ticks = 0;
  ASSERT_TRUE(TLoadSources::System().ReadSelfStat(text));
  EXPECT_TRUE(ParseProcSelfStat(text, ticks));
}

}  // namespace
