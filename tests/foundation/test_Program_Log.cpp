/*
 * Drives the program log from entry to file: entries are added as pending, a flush moves them into
 * the shown lines, and saving happens at a flush, in the idle update or at the close. The log is
 * global state, so the fixture gives it a temporary folder, a fake clock and a recording sink and
 * resets it around each test. Shown lines come newest first, and entry #0 is the log's own opening
 * line, which is why line counts are one higher than the entries a test adds. Further tests cover
 * the limits by entries and bytes, attached views, concurrent writers and the splash and status
 * displays.
 */
#include "foundation/Program_Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "foundation/Globale_Definitionen.h"
#include "platform/PlatformTime.h"
#include "support/TempEnvironment.h"

namespace fs = std::filesystem;

namespace {

// Atomic because log calls may read the clock from several threads.
std::atomic<uint32_t> gLogNow{5000};
uint32_t FakeLogNow() { return gLogNow.load(); }

// Number of an entry line "time #N: ...", or -1.
int EntryNumber(const std::string& line) {
  // The first part is greedy, so with several " #N: " in a line the last one counts. A line
  // without a number, such as the second line of a multi-line entry, gives -1.
  static const std::regex re(R"(^.+ #(\d+): .*$)");
  std::smatch m;
  return std::regex_match(line, m, re) ? std::stoi(m[1].str()) : -1;
}

std::vector<std::string> ReadLines(const fs::path& file) {
  // Binary mode leaves the bytes as written, so a stray carriage return would show up in the
  // compared line.
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ProgramLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedBase_ = BasePath;
    savedName_ = ProgramName;
    BasePath = env_.Dir("prog");
    ProgramName = "logtest";
    gLogNow = 5000;
    platform::SetTimeSourceForTests(&FakeLogNow);
    // The sink captures this fixture, so TearDown has to put the previous one back before the
    // fixture dies. The lock is needed because threads of a test can call the sink at the same
    // time.
    previousSink_ = SetLogLineSink([this](const std::string& line, bool logged) {
      std::lock_guard<std::mutex> guard(sinkLock_);
      sunk_.emplace_back(line, logged);
    });
    ResetProgramLogForTests();
  }
  void TearDown() override {
    // The reset comes first, while the paths, clock and sink still belong to this test; only then
    // are the program's own put back.
    ResetProgramLogForTests();
    SetLogLineSink(previousSink_);
    platform::SetTimeSourceForTests(nullptr);
    BasePath = savedBase_;
    ProgramName = savedName_;
  }
  fs::path LogFile() const { return env_.Dir("prog") / "logtest.log"; }

  TTempEnvironment env_;
  fs::path savedBase_;
  std::string savedName_;
  TLogLineSink previousSink_;
  std::mutex sinkLock_;
  std::vector<std::pair<std::string, bool>> sunk_;
};

TEST_F(ProgramLogTest, EntriesAreNumberedNewestFirstAfterTheFirstEntry) {
  EXPECT_TRUE(AddProgramLogEntry("alpha", ""));
  EXPECT_TRUE(AddProgramLogEntry("beta", "Src"));
  EXPECT_TRUE(FlushProgramLog());
  EXPECT_FALSE(FlushProgramLog()) << "nothing pending the second time";
  const std::vector<std::string> lines = ProgramLogLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(EntryNumber(lines[0]), 2);
  EXPECT_TRUE(lines[0].ends_with(" #2: [Src]: beta")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with(" #1: alpha")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with(" #0: FIRST entry - starting application :-)")) << lines[2];
}

TEST_F(ProgramLogTest, EmptyTextsAndRepeatsIgnoringCaseAreDropped) {
  struct Case {
    std::vector<std::string> texts;
    std::vector<std::string> kept;  // newest first
  };
  // A repeat is measured against the newest entry only: "A", "B", "a" keeps all three, since "B"
  // stands between. A trailing space makes a text different.
  const Case cases[] = {
      {{"Disk full", "DISK FULL", "disk full"}, {"Disk full"}},
      {{"A", "B", "a"}, {"a", "B", "A"}},
      {{"", "A", ""}, {"A"}},
      {{"A", "A ", "A"}, {"A", "A ", "A"}},
  };
  for (const Case& c : cases) {
    ResetProgramLogForTests();
    for (const std::string& t : c.texts) AddProgramLogEntry(t, "");
    FlushProgramLog();
    std::vector<std::string> lines = ProgramLogLines();
    ASSERT_EQ(lines.size(), c.kept.size() + 1) << c.texts.size();
    for (size_t i = 0; i < c.kept.size(); ++i) {
      EXPECT_TRUE(lines[i].ends_with(": " + c.kept[i])) << lines[i];
      // Dropped texts use up no number. With three kept entries, lines[0] has #3 and lines[2] has
      // #1, followed by the opening #0.
      EXPECT_EQ(EntryNumber(lines[i]), static_cast<int>(c.kept.size() - i)) << "numbers have no gaps";
    }
  }
}

TEST_F(ProgramLogTest, TheMaximumKeepsTheNewestLinesAndZeroKeepsAll) {
  struct Case {
    int32_t max;
    size_t expected;
  };
  // Five entries and the opening one make 6 lines. A maximum of 3 leaves #5, #4 and #3; 0 means no
  // limit on entries.
  for (const Case c : {Case{3, 3}, Case{0, 6}, Case{1, 1}, Case{200000, 6}}) {
    ResetProgramLogForTests();
    SetProgramLogMaxEntries(c.max);
    // Two flushes, so both the pending entries and the shown lines are cut.
    for (const char* t : {"1", "2", "3"}) AddProgramLogEntry(t, "");
    FlushProgramLog();
    for (const char* t : {"4", "5"}) AddProgramLogEntry(t, "");
    FlushProgramLog();
    const std::vector<std::string> lines = ProgramLogLines();
    ASSERT_EQ(lines.size(), c.expected) << "max " << c.max;
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(EntryNumber(lines[i]), 5 - static_cast<int>(i));
  }
  // The last case asked for 200000, which reads back as the upper limit.
  EXPECT_EQ(GetProgramLogMaxEntries(), kProgramLogMaxEntriesLimit);
}

TEST_F(ProgramLogTest, TheLogKeepsAtMostItsBytesWhateverTheMaximumOfEntries) {
  for (int32_t max : {0, kProgramLogDefaultMaxEntries}) {
    ResetProgramLogForTests();
    SetProgramLogMaxEntries(max);
    const size_t entry = 64 * 1024;
    // Twice as many entries as fit by their text alone, so bytes must be cut whatever the entry
    // limit says.
    const int count = int(kProgramLogMaxBytes / entry) * 2;
    // Half of them pending at once, half shown: both cut by bytes.
    for (int i = 0; i < count; ++i) {
      AddProgramLogEntry(std::to_string(i) + std::string(entry, 'x'), "");
      if (i == count / 2) FlushProgramLog();
    }
    FlushProgramLog();
    const std::vector<std::string> lines = ProgramLogLines();
    size_t bytes = 0;
    for (const auto& line : lines) bytes += line.size();
    EXPECT_LE(bytes, kProgramLogMaxBytes) << max;
    // The lower bound catches a cut that throws away far more than needed.
    EXPECT_GT(bytes, kProgramLogMaxBytes / 2) << max;
    ASSERT_FALSE(lines.empty());
    // The opening entry is #0, so the last of count added entries is #count. Only the first 40
    // characters go to the regular expression, which spares it a line of 64 KiB.
    EXPECT_EQ(EntryNumber(lines.front().substr(0, 40)), count) << "the newest stays";
  }
}

TEST(LogExcerpt, KeepsTheFirstCharactersAndTellsTheLength) {
  EXPECT_EQ(LogExcerpt("short"), "short");
  // Exactly 200 characters is still within the default limit and gets no length note.
  EXPECT_EQ(LogExcerpt(std::string(200, 'a')), std::string(200, 'a'));
  EXPECT_EQ(LogExcerpt(std::string(65536, 'a')), std::string(200, 'a') + "... (65536 bytes)");
  // Cut between characters, never inside one.
  EXPECT_EQ(LogExcerpt("\xC3\xA4\xC3\xA4\xC3\xA4", 2), "\xC3\xA4\xC3\xA4... (6 bytes)");
}

TEST_F(ProgramLogTest, AnEntryWithLineBreaksCountsItsLinesAgainstTheMaximum) {
  // The second entry breaks into three lines and fills the maximum alone, so "old" and the opening
  // entry fall out. Only its first line carries the time and number, and "\r\n" counts as one
  // break.
  SetProgramLogMaxEntries(3);
  AddProgramLogEntry("old", "");
  AddProgramLogEntry("Saving failed for: \r\n/x/show.prj\nnext", "");
  FlushProgramLog();
  const std::vector<std::string> lines = ProgramLogLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].ends_with("#2: Saving failed for: ")) << lines[0];
  EXPECT_EQ(lines[1], "/x/show.prj");
  EXPECT_EQ(lines[2], "next");
}

// A view that applies what it is told to its own copy, as the log window's memo does.
struct TMirrorView : IProgramLogView {
  void ProgramLogChanged(const std::vector<std::string>& added, size_t removed, size_t count) override {
    // New lines go in at the front before old ones leave at the back. The removed count may
    // include lines that were only just added, and popping first could run the deque empty.
    lines.insert(lines.begin(), added.begin(), added.end());
    for (size_t i = 0; i < removed; ++i) lines.pop_back();
    lastCount = count;
    ++calls;
  }
  std::deque<std::string> lines;
  size_t lastCount = 0;
  int calls = 0;
};

TEST_F(ProgramLogTest, AViewToldOnlyTheChangesStaysEqualToTheLog) {
  TMirrorView view;
  AttachProgramLogView(&view);
  SetProgramLogMaxEntries(4);
  int n = 0;
  // The rounds cover growing below the maximum, crossing it, adding more than the maximum of 4 in
  // one flush, and a plain exchange of old for new.
  for (int round : {1, 3, 6, 2}) {
    for (int i = 0; i < round; ++i) AddProgramLogEntry("entry " + std::to_string(++n), "");
    FlushProgramLog();
    const std::vector<std::string> lines = ProgramLogLines();
    EXPECT_EQ(std::vector<std::string>(view.lines.begin(), view.lines.end()), lines);
    EXPECT_EQ(view.lastCount, lines.size());
  }
  // One call for each flush; attaching the view and setting the maximum made none.
  EXPECT_EQ(view.calls, 4);
  // The log was handed a pointer to a local object, so it has to be detached before the test
  // returns.
  DetachProgramLogView(&view);
}

TEST_F(ProgramLogTest, WithoutSavingOnEveryEntryTheFileIsWrittenAtCloseWithBothEnds) {
  SetProgramLogSaveDirectly(false);
  AddProgramLogEntry("one", "");
  AddProgramLogEntry("two", "");
  FlushProgramLog();
  // With direct saving off, neither the flush nor the idle update may create the file.
  ProgramLogIdleUpdate();
  EXPECT_FALSE(fs::exists(LogFile()));
  CloseProgramLog();
  const std::vector<std::string> lines = ReadLines(LogFile());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines.front().ends_with(" #3: Last entry - EXIT!!! ;-)")) << lines.front();
  EXPECT_TRUE(lines[1].ends_with(" #2: two"));
  EXPECT_TRUE(lines.back().ends_with(" #0: FIRST entry - starting application :-)")) << lines.back();
  // A leftover file with this suffix would mean that the save was not finished.
  EXPECT_FALSE(fs::exists(LogFile().string() + ".writing"));
}

TEST_F(ProgramLogTest, SavingOnEveryEntryWritesAtMostOnceASecondAndCatchesUpLater) {
  AddProgramLogEntry("one", "");
  FlushProgramLog();
  ASSERT_EQ(ReadLines(LogFile()).size(), 2u) << "the first flush saves";

  gLogNow += 400;
  AddProgramLogEntry("two", "");
  FlushProgramLog();
  EXPECT_EQ(ReadLines(LogFile()).size(), 2u) << "within a second of the last save";
  gLogNow += 500;
  ProgramLogIdleUpdate();
  EXPECT_EQ(ReadLines(LogFile()).size(), 2u);
  // 400 + 500 + 101 makes 1001 ms since the save at 5000, the first moment here past a full
  // second.
  gLogNow += 101;
  ProgramLogIdleUpdate();
  EXPECT_EQ(ReadLines(LogFile()).size(), 3u) << "the put-off save follows once the second is over";

  // Across the wrap of the 32-bit tick the saves go on.
  gLogNow = 0xFFFFFF00u;
  AddProgramLogEntry("three", "");
  FlushProgramLog();
  EXPECT_EQ(ReadLines(LogFile()).size(), 4u);
  // From 0xFFFFFF00 to 0x400 is 0x500, or 1280 ms, in unsigned 32-bit arithmetic. A signed or
  // plain comparison of the ticks would see time running backwards and hold the save back.
  gLogNow = 0x00000400u;
  AddProgramLogEntry("four", "");
  FlushProgramLog();
  EXPECT_EQ(ReadLines(LogFile()).size(), 5u);
}

TEST_F(ProgramLogTest, FourThreadsLoggingAtOnceLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  SetProgramLogMaxEntries(0);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &go] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kEach; ++i)
        WriteLogLine("message " + std::to_string(i), true, "thread " + std::to_string(t));
    });
  }
  go = true;
  // Flushing while the writers run tests the handover from pending to shown lines. Entries added
  // after its last round are picked up by the flush that follows the joins.
  std::thread flusher([&] {
    for (int i = 0; i < 200; ++i) FlushProgramLog();
  });
  for (std::thread& th : threads) th.join();
  flusher.join();
  FlushProgramLog();

  const std::vector<std::string> lines = ProgramLogLines();
  ASSERT_EQ(lines.size(), size_t(kThreads * kEach + 1));
  std::set<int> numbers;
  // Counting down from 1999 for each thread proves that a thread's own entries kept their order,
  // however the threads mixed. A count that ends at -1 means that none is missing.
  std::vector<int> nextExpected(kThreads, kEach - 1);  // newest first: each thread counts down
  for (size_t i = 0; i < lines.size(); ++i) {
    const int number = EntryNumber(lines[i]);
    EXPECT_EQ(number, static_cast<int>(lines.size() - 1 - i)) << "numbers fall by one, newest first";
    numbers.insert(number);
    std::smatch m;
    static const std::regex re(R"(\[thread (\d)\]: message (\d+)$)");
    if (std::regex_search(lines[i], m, re)) {
      const int t = std::stoi(m[1].str());
      EXPECT_EQ(std::stoi(m[2].str()), nextExpected[t]--);
    }
  }
  EXPECT_EQ(numbers.size(), lines.size());
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(nextExpected[t], -1) << "thread " << t;
}

TEST_F(ProgramLogTest, EntriesAfterTheCloseAreDroppedButStillReachTheSink) {
  CloseProgramLog();
  const auto fileBefore = ReadLines(LogFile());
  // The opening and the closing entry.
  ASSERT_EQ(fileBefore.size(), 2u);
  std::vector<std::thread> late;
  for (int t = 0; t < 4; ++t)
    late.emplace_back([t] {
      for (int i = 0; i < 100; ++i) WriteLogLine("late " + std::to_string(t * 1000 + i), true, "");
    });
  for (std::thread& th : late) th.join();
  EXPECT_FALSE(AddProgramLogEntry("later", ""));
  EXPECT_FALSE(ProgramLogHasPending());
  InitProgramLog();
  EXPECT_FALSE(ProgramLogHasPending()) << "a closed log does not start again";
  EXPECT_EQ(ReadLines(LogFile()), fileBefore);
  std::lock_guard<std::mutex> guard(sinkLock_);
  // 4 threads times 100 lines. The direct AddProgramLogEntry call and the log's own entries do not
  // pass through the sink.
  EXPECT_EQ(sunk_.size(), 400u);
}

TEST_F(ProgramLogTest, WriteLogLinePrefixesTheSourceAndLogsOnlyNonEmptyTexts) {
  struct Case {
    std::string text;
    bool toLog;
    std::string source;
    std::string line;
    // What the sink is told about logging: false for an empty text even when toLog is set,
    // although the sink still gets the prefixed line.
    bool logged;
  };
  const Case cases[] = {
      {"Creating Tools window", true, "MOX Tools", "[MOX Tools]: Creating Tools window", true},
      {"plain", true, "", "plain", true},
      {"status only", false, "X", "[X]: status only", false},
      {"", true, "X", "[X]: ", false},
  };
  for (const Case& c : cases) WriteLogLine(c.text, c.toLog, c.source);
  FlushProgramLog();
  const std::vector<std::string> lines = ProgramLogLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].ends_with(" #2: plain")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with(" #1: [MOX Tools]: Creating Tools window")) << lines[1];
  std::lock_guard<std::mutex> guard(sinkLock_);
  ASSERT_EQ(sunk_.size(), std::size(cases));
  for (size_t i = 0; i < sunk_.size(); ++i) {
    EXPECT_EQ(sunk_[i].first, cases[i].line);
    EXPECT_EQ(sunk_[i].second, cases[i].logged);
  }
}

}  // namespace

namespace {

TEST_F(ProgramLogTest, LinesGoToTheSplashBeforeTheStartAndToTheStatusBarAfterIt) {
  std::vector<std::string> splash, status;
  SetLogLineSplashDisplay([&](const std::string& line) { splash.push_back(line); });
  SetLogLineStatusDisplay([&](const std::string& line) { status.push_back(line); });
  const bool started = ProgramStarted.exchange(false);
  WriteLogLine("initializing Progress_Dlg...", false, "");
  ProgramStarted = true;
  WriteLogLine("Project loaded", true, "MOX Multitrack-Editor");
  WriteEditorLogLine("Saved");
  ProgramStarted = started;
  // Both displays capture local vectors by reference, so they are cleared before the test ends.
  SetLogLineSplashDisplay({});
  SetLogLineStatusDisplay({});
  EXPECT_EQ(splash, (std::vector<std::string>{"initializing Progress_Dlg..."}));
  EXPECT_EQ(status, (std::vector<std::string>{"[MOX Multitrack-Editor]: Project loaded",
                                              "[MOX Multitrack-Editor]: Saved"}));
  FlushProgramLog();
  EXPECT_EQ(ProgramLogLines().size(), 3u) << "the splash text went to no log";
}

}  // namespace
