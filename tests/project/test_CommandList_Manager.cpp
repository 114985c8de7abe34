/*
 * Tests the command store around its lists: nested update brackets, rebuilds, free time ranges,
 * focus and the lookup of used files. Commands go in through the fixture, and results are read
 * from the store, its callbacks or the fake host. Rebuilds link much of this: they place new
 * commands and free deleted ones, but wait for the outermost bracket to close and for the owner
 * thread to leave the store.
 */
#include "project/CommandList_Manager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "CommandTestSupport.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

using namespace cmdtest;

namespace {

class CommandListManagerTest : public ::testing::Test, public TStoreFixture {};

TEST_F(CommandListManagerTest, EmptyStoreAndLastEnd) {
  EXPECT_EQ(store->GetLastCommandEnd(true), 0);
  EXPECT_EQ(store->CommandCount(), 0);
  TCommandListIterator it;
  EXPECT_EQ(store->FirstCommandList(it), nullptr);
  TCustomCommand* found = nullptr;
  EXPECT_FALSE(store->GetCommandAt(&TTestCommand::ClassDescriptor(), 0, Sec(1), found));

  Add(0, Sec(20), Sec(5));
  Add(3, 0, Sec(5));
  // The result is the latest end over all addresses and not that of the command added last: 20 + 5
  // = 25 s beats 0 + 5 = 5 s.
  EXPECT_EQ(store->GetLastCommandEnd(true), Sec(25));
  EXPECT_EQ(store->CommandCount(), 2);
}

TEST_F(CommandListManagerTest, UpdateBracketsNestAndTheOutermostEndRebuilds) {
  store->BeginOrEndUpdate(false);
  store->BeginOrEndUpdate(false);
  TTestCommand* c = NewCommand<TTestCommand>(store.get());
  c->SetAddress(4);
  c->SetStartTime(Sec(2));
  // Two begins are open, so this end still leaves one, and the new command has no list yet.
  store->BeginOrEndUpdate(true);
  EXPECT_FALSE(store->UpdatesEnabled());
  EXPECT_EQ(List(4), nullptr) << "placed only by the rebuild";
  store->BeginOrEndUpdate(true);
  EXPECT_TRUE(store->UpdatesEnabled());
  ASSERT_NE(List(4), nullptr);
  EXPECT_EQ(List(4)->At(0), c);

  store->BeginOrEndUpdate(true);  // an end without a begin must not suspend the updates
  EXPECT_TRUE(store->UpdatesEnabled());
}

TEST_F(CommandListManagerTest, ANestedRebuildReturnsAtOnce) {
  Add(0, 0, Sec(1));
  int nested = 0;
  // This hook runs inside the outer rebuild. If the inner request were carried out, it would reach
  // the hook again, and so on without end.
  host.onReset = [&] {
    ++nested;
    store->RebuildIndexes(true, false);
  };
  // Starts the count afresh, so that only the rebuild requested next is measured.
  host.deviceResets = 0;
  store->RebuildIndexes(true, false);
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(host.deviceResets, 1) << "the inner request did not rebuild again";
}

TEST_F(CommandListManagerTest, TimeRangeFreeTable) {
  TTestCommand* a = Add(0, Sec(0), Sec(10));  // 0..10 s
  TTestCommand* b = Add(0, Sec(20), Sec(5));  // 20..25 s
  struct TCase {
    int64_t start, end;
    bool useEnd;
    TCustomCommand* exclude;
    bool free;
  };
  // The commands cover 0..10 s and 20..25 s. A range may touch a command at either border, which
  // is why exactly 10..20 s fits between them.
  const TCase cases[] = {
      {Sec(10), Sec(20), true, nullptr, true},   // touches the previous end and the next start
      {Sec(5), Sec(15), true, nullptr, false},   // reaches into the previous command
      {Sec(12), Sec(22), true, nullptr, false},  // holds the next start
      {Sec(12), Sec(22), true, b, true},         // the excluded command never blocks
      {Sec(5), Sec(15), true, a, true},
      {Sec(30), Sec(40), true, nullptr, true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(store->IsTimeRangeFree(&TTestCommand::ClassDescriptor(), 0, c.start, c.end, c.useEnd, c.exclude), c.free)
        << c.start << ".." << c.end;
  EXPECT_TRUE(store->IsTimeRangeFree(&TTestCommand::ClassDescriptor(), 9, 0, Sec(99), true, nullptr))
      << "no list, no command";
}

TEST_F(CommandListManagerTest, TheRebuildWaitsUntilTheOwnerThreadLeavesTheStore) {
  Add(0, 0, Sec(1));
  TTestCommand* gone = Add(0, Sec(5), Sec(1));
  const int live = LiveCommands();
  {
    // The scope sets the length of the read access; the waiting rebuild can only run once it has
    // ended.
    TCommandStoreAccess read(store.get(), false);
    TCommandList* list = List(0);
    gone->Delete();  // an exclusive edit inside a read
    TTestCommand* added = NewCommand<TTestCommand>(store.get());
    added->SetAddress(0);
    EXPECT_EQ(List(0), list) << "the list held by this read is not rebuilt away";
    // The three are the first command, the deleted one still in its place and the added one.
    EXPECT_EQ(list->Size(), 3);
    EXPECT_EQ(LiveCommands(), live + 1) << "nothing freed while the thread is inside";
  }
  // One command came and one was freed, so the count is back at its value from before the block.
  EXPECT_EQ(LiveCommands(), live) << "freed once the thread left the store";
  EXPECT_EQ(List(0)->Size(), 2);
}

TEST_F(CommandListManagerTest, FocusFollowsTheTimelineAndDropsDeletedCommands) {
  TFakeTimeline timeline;
  host.control = &timeline;
  int focusEvents = 0;
  store->OnFocusedCommandChanged = [&](TCommandListmanager&) { ++focusEvents; };
  std::vector<const TTrackClassDescriptor*> repainted;
  store->OnCommandAreaChanged = [&](const TTrackClassDescriptor* track, int32_t, const TCommandClassDescriptor*,
                                    int64_t, int64_t) { repainted.push_back(track); };
  TSnapCommand* command = Add<TSnapCommand>(2, Sec(1), Sec(1));
  TBaseCustomSpurControl* track = timeline.FindTrack(&SnapTrackClass(), 2, true);
  store->SetFocusedCommand(command);
  EXPECT_EQ(focusEvents, 1);
  EXPECT_EQ(timeline.current, track);
  // Stops here if nothing was repainted, because back() on an empty vector is undefined.
  ASSERT_FALSE(repainted.empty());
  EXPECT_EQ(repainted.back(), &SnapTrackClass());

  int64_t time = 0;
  int32_t address = 0;
  TFakeTrack control(&SnapTrackClass(), 0);
  Add<TSnapCommand>(5, Ms(500), Sec(1));
  EXPECT_TRUE(store->FindFirstCommandForControl(time, address, control, false));
  // The two results come from different commands: 500 ms is the earlier start and belongs to
  // address 5, while 2 is the lower of the two addresses.
  EXPECT_EQ(time, Ms(500));
  EXPECT_EQ(address, 2);
  EXPECT_EQ(store->GetFocusedCommand(), nullptr);
}

// A command that uses one media file.
class TFileCommand : public TTestCommand {
 public:
  using TTestCommand::TTestCommand;
  bool AddUsedFiles(std::vector<std::string>& names) override {
    names.push_back(File);
    return true;
  }
  std::string File;
};

TEST_F(CommandListManagerTest, AMissingFileIsFoundAmongTheUsedFilesByItsName) {
  TTempEnvironment env;
  const std::filesystem::path media = env.Root() / "media";
  std::filesystem::create_directories(media);
  WriteAll(media / "Clip.wav", "RIFF");
  NewCommand<TFileCommand>(store.get())->File = (media / "Clip.wav").string();
  NewCommand<TFileCommand>(store.get())->File = "/gone/away/other.wav";
  // File is a plain field, so the store gets no notice when it is set. The used files have to be
  // collected anew before they are counted or searched.
  store->RequestFileWatchRebuild();
  EXPECT_EQ(store->FileUserCount(), 2);

  // Drive, folders and letter case all differ from the used file, so the match rests on the bare
  // name without regard to case. On success the string is replaced by the full path in the
  // spelling the command uses.
  std::string name = "D:\\Show\\clip.WAV";  // moved from another machine
  EXPECT_TRUE(store->ResolveUsedFileName(name));
  EXPECT_EQ(name, (media / "Clip.wav").string());
  std::string other = "/gone/away/other.wav";
  EXPECT_FALSE(store->ResolveUsedFileName(other)) << "used, but not on disk";
}

}  // namespace
