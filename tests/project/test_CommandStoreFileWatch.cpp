// The watch on the media files: folder notifications polled by the tick, the changed-file
// scan spread over the ticks, and the reload of the commands whose file changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include "CommandTestSupport.h"
#include "foundation/Program_Log.h"
#include "platform/PlatformTime.h"
#include "project/CommandList_Manager.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

using namespace cmdtest;
namespace fs = std::filesystem;

namespace {

// The fake time in milliseconds. It moves only when a test advances it or a scanned command adds
// its cost, so poll intervals and scan budgets do not depend on the speed of the machine.
uint32_t gWatchClock = 0;
uint32_t WatchTestClock() { return gWatchClock; }
// Master time spent by each scanned command, to test the scan's budget.
uint32_t gScanCostMs = 0;

// A command with a hand-set file list that counts its reloads and how often it was asked for its
// files. The counters are separate because a command can be looked at without being reloaded.
class TWatchedMediaCommand : public TTestCommand {
 public:
  using TTestCommand::TTestCommand;
  // Names are appended, so what the caller has collected so far stays. Each call charges its cost
  // to the fake clock, so a time budget sees a slow command without any real waiting. The rebuild
  // behind GetUsedFileNames asks too, not just the scan, so Looks counts both.
  bool AddUsedFiles(std::vector<std::string>& names) override {
    gWatchClock += gScanCostMs;
    ++Looks;
    names.insert(names.end(), Files.begin(), Files.end());
    return !Files.empty();
  }
  void ReloadMedia() override { ++Reloads; }
  std::vector<std::string> Files;
  int Reloads = 0;
  int Looks = 0;
};

// The answers are plain fields, so a test can change the renderer, transport or loading state
// between two ticks. The calls the store makes in return are recorded for the checks.
class TRecordingHooks : public ICommandStoreFileWatchHooks {
 public:
  bool IsFrameExactRendering() override { return frameExact; }
  bool IsLoadingObjects() override { return loading; }
  bool IsTransportPlaying() override { return playing; }
  void GetCurrentLoadObjectCommands(std::vector<TCustomCommand*>& commands) override {
    commands.insert(commands.end(), loadCommands.begin(), loadCommands.end());
  }
  void ReloadAllEffects() override { ++effectReloads; }
  void AddFileToSyncList(const std::string& fileName) override { synced.push_back(fileName); }

  bool frameExact = false, loading = false, playing = false;
  std::vector<TCustomCommand*> loadCommands;
  int effectReloads = 0;
  std::vector<std::string> synced;
};

class CommandStoreFileWatchTest : public ::testing::Test, public TStoreFixture {
 protected:
  void SetUp() override {
    gWatchClock = 100000;
    gScanCostMs = 0;
    platform::SetTimeSourceForTests(&WatchTestClock);
    // The sink captures this fixture and writes to its log, so the previous sink is kept here and
    // must be put back before the fixture goes away.
    savedSink_ = SetLogLineSink([this](const std::string& line, bool) { log.push_back(line); });
    store->SetFileWatchHooks(&hooks);
    for (const fs::path& folder : {A(), B()}) fs::create_directories(folder);
  }
  void TearDown() override {
    // The hooks are a member of this fixture, while the store comes from a base class and is
    // destroyed after them. Clearing the pointer keeps the store from holding a dead object in
    // between.
    store->SetFileWatchHooks(nullptr);
    SetLogLineSink(savedSink_);
    platform::SetTimeSourceForTests(nullptr);
  }
  fs::path A() const { return env.Root() / "media" / "a"; }
  fs::path B() const { return env.Root() / "media" / "b"; }
  // A media file written before the store's reference time.
  std::string OldFile(const fs::path& file) {
    WriteAll(file, "RIFF");
    // Writing leaves the current time on the file, so the time is set back by hand; otherwise a
    // fresh file could count as changed.
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
    return file.string();
  }
  void Touch(const fs::path& file) {
    // A reload needs both effects of these two steps: the write signals the folder, and the new
    // time marks this one file in it as changed.
    WriteAll(file, "RIFF changed");
    fs::last_write_time(file, fs::file_time_type::clock::now());
  }
  TWatchedMediaCommand* Media(std::vector<std::string> files) {
    TWatchedMediaCommand* command = NewCommand<TWatchedMediaCommand>(store.get());
    command->Files = std::move(files);
    return command;
  }
  // Opens the notifications on the folders of the used files.
  void Watch() {
    store->RequestFileWatchRebuild();
    store->GetUsedFileNames();
  }
  // One tick past the folder poll's interval.
  void TickPastPoll() {
    gWatchClock += 2000;
    store->Tick(gWatchClock);
  }
  // Ticks until the scan finished; false when it did not within many ticks.
  bool RunScan() {
    // The log is checked before each tick, so a finish line left by an earlier scan ends the loop
    // at once; clear the log before waiting for another scan. 200 ticks of 16 ms are 3200 ms, so a
    // folder poll can fall due on the way.
    for (int i = 0; i < 200; ++i) {
      if (CountLog("Scanning for changed files finished")) return true;
      gWatchClock += 16;
      store->Tick(gWatchClock);
    }
    return CountLog("Scanning for changed files finished") > 0;
  }
  int CountLog(const std::string& part) const {
    // A line counts when it contains the part anywhere. "Scanning for changed files" alone
    // therefore matches the start, step and finish lines together, and a count of 0 means that no
    // scan has begun.
    return int(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
  }
  std::vector<int> Reloads(const std::vector<TWatchedMediaCommand*>& commands) {
    std::vector<int> r;
    for (TWatchedMediaCommand* c : commands) r.push_back(c->Reloads);
    return r;
  }

  TTempEnvironment env;
  TRecordingHooks hooks;
  std::vector<std::string> log;
  TLogLineSink savedSink_;
};

// The commands cover one file, two files, a sibling in the same folder, another folder and no file
// at all. Their reload counts add up over the whole test, so each expected vector includes the
// reloads of the scans before it.
TEST_F(CommandStoreFileWatchTest, ATouchedFileReloadsExactlyItsUsersOncePerScan) {
  const std::string clip = OldFile(A() / "clip.wav"), loop = OldFile(A() / "loop.wav"),
                    other = OldFile(B() / "other.wav");
  TWatchedMediaCommand* clipOnly = Media({clip});
  TWatchedMediaCommand* clipAndLoop = Media({clip, loop});
  TWatchedMediaCommand* loopOnly = Media({loop});
  TWatchedMediaCommand* elsewhere = Media({other});
  TWatchedMediaCommand* noFiles = Media({});
  const std::vector<TWatchedMediaCommand*> all{clipOnly, clipAndLoop, loopOnly, elsewhere, noFiles};
  Watch();
  TickPastPoll();
  EXPECT_EQ(CountLog("Scanning for changed files"), 0) << "nothing changed, nothing scanned";

  Touch(A() / "clip.wav");
  // Only 100 ms have passed since the last poll, so the change waits unseen until the next tick
  // past the interval.
  gWatchClock += 100;
  store->Tick(gWatchClock);
  EXPECT_EQ(CountLog("Scanning for changed files"), 0) << "the folders are polled every 2000 ms";
  TickPastPoll();
  EXPECT_EQ(CountLog("Scanning for changed files in actual commands..."), 1);
  ASSERT_TRUE(RunScan());
  EXPECT_EQ(Reloads(all), (std::vector<int>{1, 1, 0, 0, 0}));
  // Compared as a set because clip.wav has two users, and it does not matter here whether the file
  // is reported once or for each of them.
  EXPECT_EQ(std::set<std::string>(hooks.synced.begin(), hooks.synced.end()), std::set<std::string>{clip});
  EXPECT_EQ(hooks.effectReloads, 1);

  // The next scan compares with the start of the last one: the clip is old news now.
  log.clear();
  Touch(A() / "loop.wav");
  TickPastPoll();
  ASSERT_TRUE(RunScan());
  // From {1, 1, 0, 0, 0} the two users of loop.wav gain one each. The first command stays at 1,
  // since its clip was written before the last scan began.
  EXPECT_EQ(Reloads(all), (std::vector<int>{1, 2, 1, 0, 0}));

  // A folder signalled by a file no command uses scans and reloads nothing.
  log.clear();
  WriteAll(A() / "notes.txt", "x");
  TickPastPoll();
  ASSERT_TRUE(RunScan());
  EXPECT_EQ(CountLog("Scanning for changed files in actual commands..."), 1);
  EXPECT_EQ(Reloads(all), (std::vector<int>{1, 2, 1, 0, 0}));

  // Nothing changed: no scan at all.
  log.clear();
  for (int i = 0; i < 5; ++i) TickPastPoll();
  EXPECT_EQ(CountLog("Scanning for changed files"), 0);
}

TEST_F(CommandStoreFileWatchTest, OnlyTheChangedFoldersAreLookedAt) {
  // A file newer than the reference time in a folder that did not signal stays unread.
  const std::string clip = OldFile(A() / "clip.wav"), other = OldFile(B() / "other.wav");
  TWatchedMediaCommand* inA = Media({clip});
  TWatchedMediaCommand* inB = Media({other});
  // The time is set before the notifications are opened, so folder B gives no signal. A scan that
  // compared the times of all used files would reload inB.
  fs::last_write_time(other, fs::file_time_type::clock::now() + std::chrono::hours(1));
  Watch();
  Touch(A() / "clip.wav");
  TickPastPoll();
  ASSERT_TRUE(RunScan());
  EXPECT_EQ(Reloads({inA, inB}), (std::vector<int>{1, 0}));
}

struct TBudgetCase {
  const char* Name;
  bool Playing;
  int MaxPerTick;  // commands of 6 ms each within the budget
};

class CommandStoreFileWatchBudgetTest : public CommandStoreFileWatchTest,
                                        public ::testing::WithParamInterface<TBudgetCase> {};

TEST_P(CommandStoreFileWatchBudgetTest, TheScanKeepsToItsBudgetPerTick) {
  std::vector<TWatchedMediaCommand*> users;
  for (int i = 0; i < 12; ++i) users.push_back(Media({OldFile(A() / ("clip" + std::to_string(i) + ".wav"))}));
  Watch();
  for (int i = 0; i < 12; ++i) Touch(A() / ("clip" + std::to_string(i) + ".wav"));
  hooks.playing = GetParam().Playing;
  TickPastPoll();  // starts the scan
  ASSERT_EQ(CountLog("Scanning for changed files in actual commands..."), 1);
  // The cost is raised only once the scan has started, so the rebuild and the starting tick are
  // not charged for their looks.
  gScanCostMs = 6;
  int ticks = 0;
  while (!CountLog("Scanning for changed files finished") && ticks < 100) {
    int before = 0;
    for (TWatchedMediaCommand* c : users) before += c->Looks;
    // The clock is not advanced by the loop, only by the looks. Twelve looks add 72 ms, far less
    // than the poll interval, so no folder poll falls due in between.
    store->Tick(gWatchClock);
    int after = 0;
    for (TWatchedMediaCommand* c : users) after += c->Looks;
    EXPECT_GE(after - before, 1) << "every slice makes progress";
    EXPECT_LE(after - before, GetParam().MaxPerTick);
    ++ticks;
  }
  // Rounded up: at 4 commands per tick (12 + 4 - 1) / 4 gives 3 ticks, at 1 per tick it gives 12.
  // Together with the limit above, this means that each slice uses its whole allowance.
  EXPECT_EQ(ticks, (12 + GetParam().MaxPerTick - 1) / GetParam().MaxPerTick);
  for (TWatchedMediaCommand* c : users) EXPECT_EQ(c->Reloads, 1);
  EXPECT_EQ(CountLog("Scanning for changed files 11..."), 1);
}

INSTANTIATE_TEST_SUITE_P(CommandStoreFileWatch, CommandStoreFileWatchBudgetTest,
                         ::testing::Values(TBudgetCase{"Stopped", false, 4}, TBudgetCase{"Playing", true, 1}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CommandStoreFileWatchTest, TheScanWaitsForTheRendererAndScansTheLoadCommandsFirst) {
  const std::string clip = OldFile(A() / "clip.wav");
  TWatchedMediaCommand* loaded = Media({clip});
  TWatchedMediaCommand* other = Media({clip});
  hooks.loadCommands = {loaded};
  Watch();
  Touch(A() / "clip.wav");

  hooks.frameExact = true;
  TickPastPoll();
  // The poll is already due, yet no scan may start. The file is not touched again in this test, so
  // the change must outlast the wait.
  for (int i = 0; i < 5; ++i) store->Tick(gWatchClock += 16);
  EXPECT_EQ(CountLog("Scanning for changed files"), 0) << "no scan while rendering frame-exact";
  hooks.frameExact = false;
  hooks.playing = true;
  hooks.loading = true;
  store->Tick(gWatchClock += 16);
  EXPECT_EQ(CountLog("Scanning for changed files"), 0) << "no scan while playing and loading objects";
  hooks.playing = false;

  store->Tick(gWatchClock += 16);  // the new scan takes the devices' load commands first
  EXPECT_EQ(Reloads({loaded, other}), (std::vector<int>{1, 0}));
  store->Tick(gWatchClock += 16);
  EXPECT_EQ(Reloads({loaded, other}), (std::vector<int>{1, 0})) << "the scan yields while objects load";
  const int steps = CountLog("Scanning for changed files 1...");
  EXPECT_EQ(steps, 1);
  // These ticks cover 1000 ms in which the scan stays held up at the same step; a line logged per
  // attempt would raise the count.
  for (int i = 0; i < 20; ++i) store->Tick(gWatchClock += 50);
  EXPECT_EQ(CountLog("Scanning for changed files 1..."), steps) << "a held-up step is logged once";
  hooks.loading = false;
  ASSERT_TRUE(RunScan());
  EXPECT_EQ(Reloads({loaded, other}), (std::vector<int>{1, 1})) << "each command once";
}

TEST_F(CommandStoreFileWatchTest, AChangeDuringAScanIsScannedAgain) {
  std::vector<TWatchedMediaCommand*> users;
  for (int i = 0; i < 8; ++i) users.push_back(Media({OldFile(A() / ("clip" + std::to_string(i) + ".wav"))}));
  Watch();
  for (TWatchedMediaCommand* c : users) c->Looks = 0;  // the rebuild looked at them too
  WriteAll(A() / "notes.txt", "x");  // starts a scan that reloads nothing
  TickPastPoll();
  // The budget test allows at most 4 such looks per tick while stopped, so one slice cannot finish
  // the eight commands.
  gScanCostMs = 6;
  store->Tick(gWatchClock);  // first slice
  gScanCostMs = 0;
  auto scanned = std::find_if(users.begin(), users.end(), [](TWatchedMediaCommand* c) { return c->Looks > 0; });
  ASSERT_NE(scanned, users.end());
  ASSERT_FALSE(CountLog("Scanning for changed files finished"));
  Touch((*scanned)->Files[0]);  // after its command was looked at
  TickPastPoll();
  ASSERT_TRUE(RunScan());
  // Without clearing, the finish line of the first scan would satisfy the next wait at once.
  log.clear();
  ASSERT_TRUE(RunScan()) << "a second scan follows";
  for (TWatchedMediaCommand* c : users) EXPECT_EQ(c->Reloads, c == *scanned ? 1 : 0);
}

TEST_F(CommandStoreFileWatchTest, ARebuildOfTheUsedFilesKeepsAChangeNotYetPolled) {
  const std::string clip = OldFile(A() / "clip.wav");
  TWatchedMediaCommand* user = Media({clip});
  Watch();
  TickPastPoll();
  Touch(A() / "clip.wav");
  // The second Watch opens the notifications anew while the signal for clip.wav is still unread.
  // If the rebuild dropped it, no later poll would report the change.
  Media({OldFile(B() / "new.wav")});  // an edit rebuilds the lists before the next poll
  Watch();
  TickPastPoll();
  ASSERT_TRUE(RunScan());
  EXPECT_EQ(user->Reloads, 1);
}

}  // namespace
