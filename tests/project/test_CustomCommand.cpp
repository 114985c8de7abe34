/*
 * Checks how commands react to changes while they sit in a store's lists: start, duration, address
 * and GUID are clamped, snapped, wrapped or replaced, and the lists and lookups have to follow.
 * Most tests place commands with Add (address, start, duration), change one, and read the result
 * from it, its neighbours, its list or the store. What was requested is kept apart from what is
 * effective, so a limit can be lifted again later. The final test covers the clipboard file name
 * and sets up its own environment instead of a store.
 */
#include "project/CustomCommand.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "CommandTestSupport.h"
#include "foundation/Globale_Definitionen.h"
#include "project/CommandList_Manager.h"
#include "support/TempEnvironment.h"

using namespace cmdtest;

namespace {

class CustomCommandTest : public ::testing::Test, public TStoreFixture {};

TEST_F(CustomCommandTest, StartsAreClampedAndSnappedToTheClassResolution) {
  // requested is the start after clamping to 0..MaxShowTime, effective the one after snapping as
  // well.
  struct TCase {
    int64_t set;
    int64_t requested;
    int64_t effective;
  };
  // Integer division drops the remainder, so this is the last multiple of 500000 that does not
  // pass MaxShowTime.
  const int64_t maxSnapped = MaxShowTime / 500000 * 500000;  // the multiple below the bound
  const TCase snapCases[] = {
      {Ms(125) - 1, Ms(125) - 1, Ms(100)},  // halves and more round up, less rounds down
      {Ms(125), Ms(125), Ms(150)},
      {-5, 0, 0},
      {MaxShowTime + 1, MaxShowTime, maxSnapped},  // never beyond the bound after snapping
      {INT64_MAX, MaxShowTime, maxSnapped},
  };
  TSnapCommand* snap = Add<TSnapCommand>(0, Sec(1), 0);
  for (const TCase& c : snapCases) {
    // Puts the command somewhere else first. The last two cases expect equal results, so without
    // this the second of them would pass even if the call did nothing.
    snap->SetStartTime(Sec(3));
    snap->SetStartTime(c.set);
    EXPECT_EQ(snap->RequestedStart(), c.requested) << c.set;
    EXPECT_EQ(snap->StartTime(), c.effective) << c.set;
  }
  TTestCommand* plain = Add(0, Sec(1), 0);
  plain->SetStartTime(MaxShowTime + 1);
  EXPECT_EQ(plain->StartTime(), MaxShowTime);
  plain->SetDuration(-7);
  EXPECT_EQ(plain->Duration(), 0);
  EXPECT_EQ(plain->GetEndTime(), MaxShowTime) << "start + duration stays inside 64 bits";

  // Exact integer rounding also where doubles no longer hold every integer (above 2^53).
  for (const int64_t t : {int64_t(9007199254740993), MaxShowTime - 250000, MaxShowTime - 250001, int64_t(3)}) {
    const int64_t s = snap->SnapToResolution(t);
    EXPECT_EQ(s % 500000, 0) << t;
    // The nearest multiple is at most half of 500000 away; subtracting the smaller from the larger
    // covers rounding in either direction.
    EXPECT_LE(s > t ? s - t : t - s, 250000) << t;
  }
}

TEST_F(CustomCommandTest, AddressesWrapIntoTheClassRange) {
  struct TCase {
    int32_t set;
    int32_t expected;
  };
  // The range is 0..7. -9 % 8 is -1 in C++, so a negative remainder needs 8 added to give 7;
  // INT32_MIN is a multiple of 8 and gives 0.
  const TCase cases[] = {{-1, 7}, {9, 1}, {-9, 7}, {8, 0}, {INT32_MIN, 0}, {INT32_MAX, 7}};
  TSnapCommand* command = Add<TSnapCommand>(3, 0, 0);
  for (const TCase& c : cases) {
    command->SetAddress(3);
    command->SetAddress(c.set);
    EXPECT_EQ(command->Address(), c.expected) << c.set;
    // The command has to change lists together with its address.
    EXPECT_EQ(command->CommandList(), List(c.expected, &TSnapCommand::ClassDescriptor()));
  }
}

TEST_F(CustomCommandTest, DurationIsLimitedByTheNextCommandAndComesBack) {
  TTestCommand* a = Add(0, 0, Sec(3));
  TTestCommand* b = Add(0, Sec(2), Sec(1));
  EXPECT_EQ(a->Duration(), Sec(2));
  EXPECT_EQ(a->RequestedDuration(), Sec(3));
  EXPECT_EQ(a->GetEndTime(), Sec(2));
  ASSERT_TRUE(b->MoveToTime(Sec(10)));
  EXPECT_EQ(a->Duration(), Sec(3)) << "the requested duration returns when there is room";
  EXPECT_EQ(a->GetEndTime(), Sec(3));

  // Limited by the next command's end instead of its start.
  TEndLimitedCommand* c = Add<TEndLimitedCommand>(1, 0, Sec(9));
  // Runs from 2 s to 5 s, so c is cut from 9 s to 5 s; a limit at the start would give 2 s.
  Add<TEndLimitedCommand>(1, Sec(2), Sec(3));
  EXPECT_EQ(c->Duration(), Sec(5));

  TPointCommand* point = Add<TPointCommand>(2, Sec(1), 0);
  EXPECT_FALSE(point->ResizeDuration(Sec(1))) << "a point command keeps its duration";
}

TEST_F(CustomCommandTest, EqualCommandsKeepTheirOrderThroughEveryResort) {
  TTestCommand* first = Add(0, Sec(5), Sec(1));
  TTestCommand* second = Add(0, Sec(5), Sec(1));
  TTestCommand* third = Add(0, Sec(5), Sec(1));
  TTestCommand* mover = Add(0, Sec(1), Sec(1));
  TCommandList* list = List(0);
  // Taken from the list itself, so the test fixes only that the order stays the same, not which
  // order it is.
  std::vector<TCustomCommand*> order;
  for (int32_t i = 0; i < list->Size(); ++i)
    if (list->At(i) != mover) order.push_back(list->At(i));
  ASSERT_EQ(order.size(), 3u);
  // Passes the equal commands in both directions and also lands on their own start time, where an
  // unstable sort could swap them.
  for (const int64_t t : {Sec(6), Sec(5), Sec(4), Sec(9), Sec(0), Sec(5)}) {
    mover->MoveToTime(t);
    std::vector<TCustomCommand*> now;
    for (int32_t i = 0; i < list->Size(); ++i)
      if (list->At(i) != mover) now.push_back(list->At(i));
    EXPECT_EQ(now, order) << t;
    for (int32_t i = 0; i < list->Size(); ++i) EXPECT_EQ(list->At(i)->ListIndex(), i);
  }
  (void)first, (void)second, (void)third;
}

TEST_F(CustomCommandTest, AGUIDHeldByAnotherCommandGivesTheNextFreeOne) {
  TTestCommand* a = Add(0, 0, 0);
  TTestCommand* b = Add(0, 0, 0);
  ASSERT_NE(a->CommandGUID(), b->CommandGUID());
  // With false the number is only read, not used up: b receives this same value below.
  const int32_t next = store->NextCommandGUID(false);
  b->SetCommandGUID(a->CommandGUID());
  EXPECT_EQ(b->CommandGUID(), next);
  EXPECT_EQ(store->FindByGUID(a->CommandGUID()), a);
  EXPECT_EQ(store->FindByGUID(next), b);

  b->SetCommandGUID(100);
  EXPECT_EQ(store->NextCommandGUID(false), 101) << "a GUID at or above the next free one raises it";
  EXPECT_EQ(store->FindByGUID(next), nullptr) << "the old entry goes";
  EXPECT_EQ(store->FindByGUID(100), b);
}

TEST_F(CustomCommandTest, ClassTableAndDescriptorQuestions) {
  const TCommandClassDescriptor* def = &TCustomCommand::ClassDescriptor();
  EXPECT_EQ(FindCommandClassByTypeID(1, def), def) << "type 1 is not registered";
  EXPECT_EQ(FindCommandClassByTypeID(-1, nullptr), nullptr);
  EXPECT_EQ(FindCommandClassByTypeID(902, nullptr), &TSnapCommand::ClassDescriptor());
  EXPECT_EQ(FindCommandClassByName("tsnapcommand"), &TSnapCommand::ClassDescriptor());
  EXPECT_EQ(GetCommandTypeID(&TPointCommand::ClassDescriptor()), 903);
  // -1 is the answer for the base class, and looking up -1 above finds nothing, so the two agree.
  EXPECT_EQ(GetCommandTypeID(&TCustomCommand::ClassDescriptor()), -1);

  EXPECT_TRUE(TSnapCommand::ClassDescriptor().InheritsFrom(&TTestCommand::ClassDescriptor()));
  EXPECT_FALSE(TTestCommand::ClassDescriptor().InheritsFrom(&TSnapCommand::ClassDescriptor()));
  EXPECT_TRUE(TSnapCommand::ClassDescriptor().InheritsFromName("TCustomCommand"));
  EXPECT_EQ(TSharedListCommand::ClassDescriptor().GetListClass(), &TTestCommand::ClassDescriptor());
  EXPECT_EQ(TCustomCommand::ClassDescriptor().GetListClass(), &TCustomCommand::ClassDescriptor());
  EXPECT_EQ(TCustomCommand::ClassDescriptor().GetSpurControlClass(), &CustomSpurControlClass());

  // Descendants of the move-together base share one move group unless they name another.
  class TMover : public TCustomMoveDauerAndStartZeitWithOthersCommand {
   public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
  };
  // With nullptr as the last argument the descriptor cannot create commands, which CanCreate()
  // reports below.
  static const TCustomMoveDauerAndStartZeitWithOthersCommand::TClass mover(
      "TMover", &TCustomMoveDauerAndStartZeitWithOthersCommand::ClassDescriptor(), nullptr);
  EXPECT_EQ(mover.GetMoveGroupClass(), &TCustomMoveDauerAndStartZeitWithOthersCommand::ClassDescriptor());
  EXPECT_EQ(TTestCommand::ClassDescriptor().GetMoveGroupClass(), &TTestCommand::ClassDescriptor());
  EXPECT_FALSE(mover.CanCreate());

  // A class-level question needs no instance; an instance reaches its class.
  TSnapCommand* snap = Add<TSnapCommand>(0, 0, 0);
  EXPECT_EQ(&snap->Descriptor(), &TSnapCommand::ClassDescriptor());
  EXPECT_EQ(snap->GetCaption(true), "SnapCommand #0");
  EXPECT_EQ(snap->GetCaption(false), "SnapCommand #0 @0");
}

TEST_F(CustomCommandTest, DeletedCommandLeavesNoPointerAndIsFreedByTheRebuild) {
  TFakeTimeline timeline;
  host.control = &timeline;
  TTestCommand* keep = Add(0, 0, Sec(1));
  TTestCommand* gone = Add(0, Sec(5), Sec(1));
  gone->SetSelected(true);
  store->SetFocusedCommand(gone);
  ASSERT_EQ(store->GetHighlightedCommand(), gone);
  ASSERT_EQ(store->GetFocusedCommand(), gone);
  const int live = LiveCommands();

  // false opens the update bracket and true closes it. In between, Delete() only marks the command
  // and drops references to it, so gone may still be read.
  store->BeginOrEndUpdate(false);  // the rebuild waits for the bracket
  gone->Delete();
  EXPECT_TRUE(gone->IsDeleted());
  EXPECT_EQ(store->GetFocusedCommand(), nullptr);
  EXPECT_EQ(store->GetHighlightedCommand(), nullptr);
  EXPECT_EQ(store->SelectedCount(), 0);
  EXPECT_EQ(store->CommandCount(), 2) << "still in the list of all commands";
  EXPECT_EQ(LiveCommands(), live);
  // At 6 s the later start belongs to gone; since it is skipped, the answer falls back to keep at
  // index 0.
  EXPECT_EQ(List(0)->IndexOfTime(Sec(6)), 0) << "never due once deleted";

  // The rebuild frees gone here, so the pointer must not be used any more.
  store->BeginOrEndUpdate(true);
  EXPECT_EQ(store->CommandCount(), 1);
  EXPECT_EQ(LiveCommands(), live - 1);
  EXPECT_EQ(List(0)->Size(), 1);
  EXPECT_EQ(List(0)->At(0), keep);
  EXPECT_GE(host.deviceResets, 1) << "a deletion resets the devices at the rebuild";
}

TEST(CustomCommandUnit, ClipboardFileNameFallsBackToTheSettingsFolder) {
  TTempEnvironment env;
  InitGlobaleDefinitionen();
  const std::string def = (ConfigurationPath / "MP_Clipboard.MOX_Macro").string();
  SetClipboardFileName("");
  EXPECT_EQ(GetClipboardFileName(), def);
  const std::filesystem::path clips = env.Root() / "clips";
  std::filesystem::create_directories(clips);
  SetClipboardFileName((clips / "my.MOX_Macro").string());
  EXPECT_EQ(GetClipboardFileName(), (clips / "my.MOX_Macro").string());
  SetClipboardFileName("");
  EXPECT_EQ(GetClipboardFileName(), (clips / "my.MOX_Macro").string()) << "an empty name takes the stored one";
  std::filesystem::remove_all(clips);
  SetClipboardFileName("");
  EXPECT_EQ(GetClipboardFileName(), def) << "a stored name whose folder is gone";
  // The fallback is stored too; with "" as the default, a missing entry would fail here.
  EXPECT_EQ(ReadGlobalString("Global Settings", "MP_ClipboardPath", ""), def);
  FinalizeGlobaleDefinitionen();
  ClearClipboardFileName();
}

}  // namespace
