// The hooks a command store starts with: the program installs one object once, and every
// store made afterwards, the project documents' included, asks it in its changed-file scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "CommandTestSupport.h"
#include "ProjectTestSupport.h"
#include "foundation/Program_Log.h"
#include "platform/PlatformTime.h"
#include "project/CommandList_Manager.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// Checks which file-watch hooks a command store ends up with when a process-wide default is
// installed. A recorder object serves as the hooks: some tests just compare pointers, while
// another runs a complete changed-file scan against it. That scan runs on this hand-advanced clock
// and is followed through the program log. TDefaultHooksScope restores the default that was there
// before each test.
uint32_t gDefaultHooksClock = 0;
uint32_t DefaultHooksClock() { return gDefaultHooksClock; }

// Counts and stores the calls without acting on them, so a test can see exactly what a scan asked
// for.
class TDefaultHooksRecorder : public ICommandStoreFileWatchHooks {
 public:
  void ReloadAllEffects() override { ++effectReloads; }
  void AddFileToSyncList(const std::string& fileName) override { synced.push_back(fileName); }
  int effectReloads = 0;
  std::vector<std::string> synced;
};

// Names one file as in use, which is how the store learns to watch it, and counts the reloads the
// scan triggers.
class TDefaultHooksMediaCommand : public cmdtest::TTestCommand {
 public:
  using TTestCommand::TTestCommand;
  bool AddUsedFiles(std::vector<std::string>& names) override {
    names.push_back(File);
    return true;
  }
  void ReloadMedia() override { ++Reloads; }
  std::string File;
  int Reloads = 0;
};

// Puts the installed default back whatever a test leaves.
class TDefaultHooksScope {
 public:
  TDefaultHooksScope() : saved_(TCommandListmanager::DefaultFileWatchHooks()) {}
  ~TDefaultHooksScope() { TCommandListmanager::SetDefaultFileWatchHooks(saved_); }

 private:
  // Not owned. It is read in the constructor, so the scope object must be declared before a test
  // installs its own hooks.
  ICommandStoreFileWatchHooks* saved_;
};

TEST(CommandStoreDefaultHooksTest, StoresTakeTheHooksInstalledBeforeTheyWereMade) {
  TDefaultHooksScope scope;
  TSyncThreadAccessManager access;
  TDefaultHooksRecorder first, second;
  // Null is a valid default: a store made now has no hooks, and installing some later doesn't
  // change that.
  TCommandListmanager::SetDefaultFileWatchHooks(nullptr);
  TCommandListmanager before(nullptr, &access);
  TCommandListmanager::SetDefaultFileWatchHooks(&first);
  TCommandListmanager after(nullptr, &access);
  TCommandListmanager::SetDefaultFileWatchHooks(&second);
  TCommandListmanager later(nullptr, &access);
  EXPECT_EQ(before.FileWatchHooks(), nullptr) << "a store keeps what it was made with";
  EXPECT_EQ(after.FileWatchHooks(), &first);
  EXPECT_EQ(later.FileWatchHooks(), &second);
  // A store's own hooks still replace the default.
  after.SetFileWatchHooks(&second);
  EXPECT_EQ(after.FileWatchHooks(), &second);
}

TEST(CommandStoreDefaultHooksTest, TheScanOfAStoreWithoutOwnHooksAsksTheDefault) {
  TDefaultHooksScope scope;
  TDefaultHooksRecorder hooks;
  TCommandListmanager::SetDefaultFileWatchHooks(&hooks);
  TTempEnvironment env;
  const fs::path folder = env.Root() / "media";
  fs::create_directories(folder);
  const fs::path clip = folder / "clip.wav";
  WriteAll(clip, "RIFF");
  // Dating the clip an hour back makes the later write show as a newer time even where file times
  // are coarse.
  fs::last_write_time(clip, fs::file_time_type::clock::now() - std::chrono::hours(1));

  gDefaultHooksClock = 100000;
  platform::SetTimeSourceForTests(&DefaultHooksClock);
  int finished = 0;
  // The end of the scan is recognized by this log text. If the wording changes, the loop below
  // runs out and finished stays 0.
  TLogLineSink savedSink = SetLogLineSink([&](const std::string& line, bool) {
    if (line.find("Scanning for changed files finished") != std::string::npos) ++finished;
  });
  {
    cmdtest::TStoreFixture fixture;  // its store is made after the default was installed
    auto* command = NewCommand<TDefaultHooksMediaCommand>(fixture.store.get());
    command->File = clip.string();
    // The file list is built while the clip is unchanged, and after File was set, so the clip is
    // already known when it is rewritten.
    fixture.store->RequestFileWatchRebuild();
    fixture.store->GetUsedFileNames();
    WriteAll(clip, "RIFF changed");
    fs::last_write_time(clip, fs::file_time_type::clock::now());
    // Up to 300 ticks of 20 advance the clock by 6000 at most, without real waiting. The loop
    // stops at the first finished scan.
    for (int i = 0; i < 300 && finished == 0; ++i) {
      gDefaultHooksClock += 20;
      fixture.store->Tick(gDefaultHooksClock);
    }
    EXPECT_EQ(finished, 1);
    // One changed file leads to one reload of the command using it, one entry in the sync list and
    // one reload of the effects.
    EXPECT_EQ(command->Reloads, 1);
    EXPECT_EQ(hooks.synced, std::vector<std::string>{clip.string()});
    EXPECT_EQ(hooks.effectReloads, 1);
  }
  // The sink refers to the local finished, so it must be replaced before the test returns. The
  // store is already gone here, having lived in the inner block with the fake clock in place.
  SetLogLineSink(savedSink);
  platform::SetTimeSourceForTests(nullptr);
}

class ProjectStoreHooksTest : public projecttest::ProjectTestBase {};

TEST_F(ProjectStoreHooksTest, NewAndOpenedProjectsGetTheProgramsHooks) {
  TDefaultHooksScope scope;
  TDefaultHooksRecorder hooks;
  // Must come before both projects, as a store takes the default when it is made.
  TCommandListmanager::SetDefaultFileWatchHooks(&hooks);
  // A new project as the main window makes it, and one the list of open projects reads.
  std::unique_ptr<TMehrSpurProjekt> made = TMehrSpurProjekt::Create(list_.get());
  // A null project ends the test here, before Store() is called on it.
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Store().FileWatchHooks(), &hooks);
  const fs::path show = CopyFixture("project_v4_97.MOX_Project_ORVEL", "Show.MOX_Project_ORVEL");
  TMehrSpurProjekt* opened = list_->OpenProject(show.string(), false, false, false, nullptr);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->Store().FileWatchHooks(), &hooks);
}

}  // namespace
