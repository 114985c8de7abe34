/*
 * Tests searching by time, inserting and ordering in the command lists of single addresses, first
 * on small hand-made lists and then on a large random store. Commands come from the fixture, are
 * placed in a list by their address and are then looked up by time; the expected answers come from
 * tables, a plain scan or a sorted copy. Searches leave a remembered answer behind, so the order
 * of queries matters in these tests. Closing an update bracket rebuilds the lists, so a list
 * pointer has to be fetched again afterwards.
 */
#include "project/CommandList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "CommandTestSupport.h"

using namespace cmdtest;

namespace {

class CommandListTest : public ::testing::Test, public TStoreFixture {};

TEST_F(CommandListTest, IndexOfTimeFindsTheLastCommandStartedAtOrBefore) {
  // Passing true makes the list although address 9 holds no command, so the answers of an empty
  // list can be checked.
  TCommandList* empty = store->GetCommandList(&TTestCommand::ClassDescriptor(), 9, true);
  EXPECT_EQ(empty->IndexOfTime(Sec(1)), -1);
  EXPECT_EQ(empty->LastIndex(), -1);
  EXPECT_EQ(empty->GetCommandAtTime(Sec(1)), nullptr);

  // Address 0 gets distinct starts: 5 s answers index 0, 10 s answers 1, and one unit before 10 s
  // is still 0. Address 1 gets three equal starts at 7 s to settle ties, where the answer is index
  // 2.
  for (const double s : {0.0, 10.0, 20.0}) Add(0, Sec(s), Sec(1));
  for (int i = 0; i < 3; ++i) Add(1, Sec(7), Sec(1));
  struct TCase {
    int32_t address;
    int64_t time;
    int32_t expected;
  };
  const TCase cases[] = {
      {0, Sec(5), 0}, {0, Sec(10), 1}, {0, Sec(25), 2}, {0, -1, -1},  {0, Sec(10) - 1, 0},
      {1, Sec(7), 2},  // the last of equal starts
      {1, Sec(7) - 1, -1}, {1, INT64_MAX, 2}, {0, INT64_MIN, -1},
  };
  for (const TCase& c : cases) {
    TCommandList* list = List(c.address);
    EXPECT_EQ(list->IndexOfTime(c.time), c.expected) << c.address << " @" << c.time;
    // LastIndex repeats the result of the latest search on this list, so it is read right after
    // IndexOfTime.
    EXPECT_EQ(list->LastIndex(), c.expected);
    EXPECT_EQ(list->GetCommandAtTime(c.time), list->At(c.expected));
  }
}

TEST_F(CommandListTest, PlaybackIsAnsweredFromTheRememberedIndex) {
  for (const double s : {0.0, 10.0, 20.0}) Add(0, Sec(s), Sec(1));
  TCommandList* list = List(0);
  // Primes the remembered index with command 0, so that the search count read next does not
  // include this first query.
  list->IndexOfTime(0);
  const int64_t searches = list->SearchCount();
  int32_t previous = 0;
  // The 626 queries, 40 ms apart, cross the starts at 10 and 20 s. An unchanged search count
  // therefore also shows that stepping on to the next command costs no search.
  for (int64_t t = 0; t <= Sec(25); t += Ms(40)) {
    const int32_t index = list->IndexOfTime(t);
    EXPECT_GE(index, previous);
    previous = index;
  }
  EXPECT_EQ(previous, 2);
  EXPECT_EQ(list->SearchCount(), searches) << "steady playback needs no search";

  EXPECT_EQ(list->IndexOfTime(Sec(5)), 0) << "a jump back fails the remembered index";
  EXPECT_EQ(list->SearchCount(), searches + 1);

  // A deleted command at the remembered index is not trusted and is never the answer.
  EXPECT_EQ(list->IndexOfTime(Sec(21)), 2);
  // With updates suspended the deleted command keeps its place at index 2, the index remembered
  // from 21 s. The query at 22 s has to notice the deletion, search once and fall back to index 1.
  store->BeginOrEndUpdate(false);
  list->At(2)->Delete();
  const int64_t before = list->SearchCount();
  EXPECT_EQ(list->IndexOfTime(Sec(22)), 1);
  EXPECT_EQ(list->SearchCount(), before + 1);
  store->BeginOrEndUpdate(true);
}

// The remembered answer with the times it holds for must answer as the plain search does,
// forwards, backwards, on starts and between equal ones, and forget itself on every change.
TEST_F(CommandListTest, RememberedAnswersMatchThePlainSearchThroughChanges) {
  for (const double s : {1.0, 2.0, 2.0, 2.0, 5.0, 9.0}) Add(0, Sec(s), Ms(500));
  TCommandList* list = List(0);
  // The latest live start at or before t, of equal ones the last: also right for a list
  // whose order is stale.
  auto reference = [&](int64_t t) {
    int32_t due = -1;
    for (int32_t i = 0; i < list->Size(); ++i) {
      const TCustomCommand* c = list->At(i);
      // The scan never stops early at a later start, because in a stale order an earlier one may
      // still follow. With three starts at 2 s in indexes 1 to 3, the >= moves the answer for 2 s
      // on to 3.
      if (!c->IsDeleted() && c->StartTime() <= t && (due < 0 || c->StartTime() >= list->At(due)->StartTime()))
        due = i;
    }
    return due;
  };
  // The times first climb over the starts and then fall back, ending in jumps, so a remembered
  // answer is left in both directions. Values one unit beside a start test the exact borders of
  // the span it holds for.
  const int64_t times[] = {0,           Sec(1) - 1, Sec(1),    Sec(1) + 1, Sec(2) - 1, Sec(2),   Sec(3),
                           Sec(5) - 1,  Sec(5),     Sec(8),    Sec(9),     Sec(20),    INT64_MAX, Sec(9),
                           Sec(5),      Sec(2),     Sec(2) - 1, Sec(1),    0,          INT64_MIN, Sec(3),
                           Sec(3) + 1,  Sec(4),     Sec(1) + 5, Sec(9) + 1, Sec(2)};
  auto checkAll = [&](const char* stage) {
    // Twice over: the second round is answered from what the first left behind.
    for (int round = 0; round < 2; ++round)
      for (const int64_t t : times) {
        // A failed ASSERT leaves only this lambda, so the later stages of the test still run.
        ASSERT_EQ(list->IndexOfTime(t), reference(t)) << stage << " @" << t;
        ASSERT_EQ(list->LastIndex(), reference(t)) << stage << " @" << t;
      }
  };
  checkAll("as made");

  // A start moved in place (the order stays), then one moved past its neighbours.
  list->IndexOfTime(Sec(5) + 1);
  // The query just made remembered index 4, the command at 5 s. Moved to 6 s it keeps that index,
  // between 2 s and 9 s, yet the same query must now answer 3.
  list->At(4)->MoveToTime(Sec(6));
  EXPECT_EQ(list->IndexOfTime(Sec(5) + 1), 3) << "the moved start must not be remembered";
  checkAll("moved in place");
  list->IndexOfTime(Sec(1));
  // Updates are enabled, so the list is sorted again at once and its starts become 2, 2, 2, 6, 7
  // and 9 s. Nothing starts at or before 1 s any more.
  list->At(0)->MoveToTime(Sec(7));
  EXPECT_EQ(list->IndexOfTime(Sec(1)), -1);
  checkAll("re-sorted");

  // Deleted commands wait for the rebuild and are never the answer; a stale order scans.
  store->BeginOrEndUpdate(false);
  list->IndexOfTime(Sec(9) + 1);
  list->At(list->Size() - 1)->Delete();
  EXPECT_EQ(list->IndexOfTime(Sec(9) + 1), reference(Sec(9) + 1));
  checkAll("with a deleted command");
  list->IndexOfTime(Sec(2));
  // The starts now read 2, 30, 2, 6, 7 and a deleted 9 s in list order. A query at 20 s must
  // answer index 4, and one at INT64_MAX index 1.
  list->At(1)->MoveToTime(Sec(30));
  ASSERT_TRUE(list->NeedsSort());
  checkAll("out of order");
  store->BeginOrEndUpdate(true);
  list = List(0);
  checkAll("rebuilt");
}

TEST_F(CommandListTest, FirstEndAtOrAfter) {
  TCommandList* empty = store->GetCommandList(&TTestCommand::ClassDescriptor(), 5, true);
  // With no commands to look at, the first argument comes back as the result: -1 gives -1 and 0
  // gives 0.
  EXPECT_EQ(empty->IndexOfFirstEndAtOrAfter(-1, Sec(1)), -1);
  EXPECT_EQ(empty->IndexOfFirstEndAtOrAfter(0, Sec(1)), 0);
  for (const double s : {0.0, 10.0, 20.0}) Add(0, Sec(s), Sec(5));  // ends 5, 15, 25 s
  struct TCase {
    int64_t time;
    int32_t expected;
  };
  // An end equal to the time counts, so 5 s answers index 0, while one unit past 15 s moves on to
  // index 2. A time after the last end, such as 30 s, answers the last index and not -1.
  for (const TCase& c : {TCase{Sec(10), 1}, TCase{Sec(30), 2}, TCase{Sec(5), 0}, TCase{0, 0}, TCase{Sec(15) + 1, 2}})
    EXPECT_EQ(List(0)->IndexOfFirstEndAtOrAfter(-1, c.time), c.expected) << c.time;
}

TEST_F(CommandListTest, InsertGoesBeforeEqualStartsAndRemoveFindsByPosition) {
  TTestCommand* a = Add(0, Sec(3), Sec(1));
  TTestCommand* b = Add(0, Sec(3), Sec(1));
  {
    // Inside the access no rebuild replaces the list under our feet.
    TCommandStoreAccess access(store.get(), true);
    TCommandList* list = List(0);
    TTestCommand* c = NewCommand<TTestCommand>(store.get());
    c->SetAddress(0);  // placed at once
    c->SetStartTime(Sec(3));
    // SetAddress has already put c into the list, so it has to come out before Insert can be
    // tested. Sorting first lets the insertion start from an ordered list.
    list->Remove(c);
    list->Sort();
    EXPECT_EQ(list->Insert(c), 0);
    EXPECT_EQ(list->Insert(c), 0) << "a command already in the list stays";
    EXPECT_EQ(list->Size(), 3);
    int32_t index = -1;
    // All three commands start at 3 s, so the start time alone cannot tell b from its neighbours.
    EXPECT_TRUE(list->Find(b, index));
    EXPECT_EQ(list->At(index), b);
    // The first removal returns the index c had and the second finds nothing. The command that
    // followed c must have its own ListIndex moved down from 1 to 0.
    EXPECT_EQ(list->Remove(c), 0);
    EXPECT_EQ(list->Remove(c), -1);
    EXPECT_EQ(list->At(0)->ListIndex(), 0);
  }
  (void)a;
}

// A fade that shows from one second before its command.
class TEarlyCommand : public TTestCommand {
 public:
  using TTestCommand::TTestCommand;
  class TClass : public TTestClass {
   public:
    using TTestClass::TTestClass;
    // Belongs with the GetStartTime override: it announces that the reported start can lie before
    // StartTime.
    bool ReportsEarlierStart() const override { return true; }
  };
  static const TClass& ClassDescriptor() {
    static const TClass d("TEarlyCommand", &TTestCommand::ClassDescriptor(), &CreateCommandOf<TEarlyCommand>,
                          {907, 63, 1, false, false, &TestTrackClass()});
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  int64_t GetStartTime() const override { return StartTime() - Sec(1); }
};

TEST_F(CommandListTest, SearchesFollowDisplayStartsAndStaleOrders) {
  for (const double s : {10.0, 20.0}) Add<TEarlyCommand>(0, Sec(s), Sec(1));
  TCommandList* early = List(0, &TEarlyCommand::ClassDescriptor());
  // The commands start at 10 and 20 s but report 9 and 19 s, and the search must use the reported
  // times. At 18.5 s the answer is therefore still index 0.
  for (const auto& [t, expected] : {std::pair{Sec(8), -1}, {Sec(9), 0}, {Sec(18.5), 0}, {Sec(19), 1}})
    EXPECT_EQ(early->IndexOfTime(t), expected) << t;

  // Inside an update bracket a moved command leaves its list out of order until the
  // rebuild; the searches scan meanwhile and still answer right.
  TTestCommand* a = Add(1, Sec(10), Sec(1));
  Add(1, Sec(20), Sec(1));
  Add(1, Sec(30), Sec(1));
  store->BeginOrEndUpdate(false);
  // The list now reads 25, 20, 30 s. At 26 s both of the first two have started and a wins with
  // the later start, although it stands before the other.
  a->MoveToTime(Sec(25));
  TCommandList* list = List(1);
  EXPECT_TRUE(list->NeedsSort());
  EXPECT_EQ(list->At(0), a) << "still at its old place";
  EXPECT_EQ(list->GetCommandAtTime(Sec(26)), a);
  EXPECT_EQ(list->IndexOfTime(Sec(15)), -1);
  EXPECT_EQ(list->GetCommandAtTime(Sec(31))->StartTime(), Sec(30));
  store->BeginOrEndUpdate(true);
  EXPECT_FALSE(List(1)->NeedsSort());
  EXPECT_EQ(List(1)->At(1), a);
}

// ---------------------------------------------------------------------------------------
// The store against a sorted reference copy

class CommandStoreTest : public ::testing::Test, public TStoreFixture {
 protected:
  static constexpr int32_t kAddresses = 37;

  // Every list holds exactly the live commands of its address, sorted, with limited
  // durations; the command due at sampled times matches the reference.
  void CheckAgainstReference(std::mt19937_64& rng, int samples) {
    std::vector<std::vector<TTestCommand*>> byAddress(kAddresses);
    // The vector may hold live commands only, because each pointer is read here and a rebuild
    // frees the deleted ones.
    for (TTestCommand* c : commands) byAddress[size_t(c->Address())].push_back(c);
    int64_t placed = 0;
    for (int32_t a = 0; a < kAddresses; ++a) {
      std::vector<TTestCommand*>& ref = byAddress[size_t(a)];
      // This sort looks at the start alone and does not keep the order of equal starts, so the
      // checks below compare times and not pointers.
      std::sort(ref.begin(), ref.end(), [](auto* x, auto* y) { return x->StartTime() < y->StartTime(); });
      TCommandList* list = List(a);
      ASSERT_NE(list, nullptr);
      ASSERT_EQ(list->Size(), int32_t(ref.size())) << a;
      placed += list->Size();
      for (int32_t i = 0; i < list->Size(); ++i) {
        TCustomCommand* c = list->At(i);
        ASSERT_EQ(c->StartTime(), ref[size_t(i)]->StartTime()) << a << "/" << i;
        ASSERT_EQ(c->ListIndex(), i);
        ASSERT_EQ(c->CommandList(), list);
        if (i > 0) {
          ASSERT_LE(CompareCommands(*list->At(i - 1), *c), 0);
        }
        // Past the last index At gives null, and the last command then has room up to MaxShowTime.
        const TCustomCommand* next = list->At(i + 1);
        const int64_t room = next ? next->StartTime() - c->StartTime() : MaxShowTime;
        // A command that asks for 4 s while the next one starts 1 s later must last 1 s; if the
        // next start is equal, it lasts 0.
        ASSERT_EQ(c->Duration(), std::min(c->RequestedDuration(), room)) << a << "/" << i;
        ASSERT_EQ(c->GetEndTime(), c->StartTime() + c->Duration());
      }
    }
    EXPECT_EQ(placed, int64_t(commands.size()));
    for (int s = 0; s < samples; ++s) {
      const int32_t a = int32_t(rng() % kAddresses);
      const std::vector<TTestCommand*>& ref = byAddress[size_t(a)];
      // Samples run from -10 s to just under 3690 s, while the starts stay below 3600 s, so times
      // before the first and after the last command are covered too.
      int64_t t = int64_t(rng() % uint64_t(Sec(3700))) - Sec(10);
      if (s % 3 == 0 && !ref.empty()) {
        t = ref[rng() % ref.size()]->StartTime() - int64_t(s % 2);  // on and just before starts
      }
      const auto upper = std::upper_bound(ref.begin(), ref.end(), t,
                                          [](int64_t time, auto* c) { return time < c->StartTime(); });
      // upper_bound gives the first start later than t, and the one before it is due. If no
      // command has started, 0 - 1 gives -1, the same value IndexOfTime uses.
      const int32_t expected = int32_t(upper - ref.begin()) - 1;
      TCommandList* list = List(a);
      ASSERT_EQ(list->IndexOfTime(t), expected) << a << " @" << t;
      TCustomCommand* due = list->GetCommandAtTime(t);
      ASSERT_EQ(due, list->At(expected));
      TCustomCommand* viaStore = nullptr;
      ASSERT_EQ(store->GetCommandAt(&TTestCommand::ClassDescriptor(), a, t, viaStore), expected >= 0);
      ASSERT_EQ(viaStore, due);
    }
  }

  std::vector<TTestCommand*> commands;
};

TEST_F(CommandStoreTest, HundredThousandCommandsMatchASortedReferenceThroughEditsAndRebuilds) {
  const int count = ORVEL_UNDER_TSAN ? 5000 : 100000;
  std::mt19937_64 rng(20240611);
  auto randomStart = [&] { return int64_t(rng() % 360000) * Ms(10); };  // many equal starts
  const int live = LiveCommands();

  // One bracket around all the setters leaves the placing to a single rebuild at its end.
  store->BeginOrEndUpdate(false);
  for (int i = 0; i < count; ++i) {
    TTestCommand* c = NewCommand<TTestCommand>(store.get());
    c->SetAddress(int32_t(rng() % kAddresses));
    c->SetStartTime(randomStart());
    c->SetDuration(int64_t(rng() % uint64_t(Sec(5))));
    commands.push_back(c);
  }
  store->BeginOrEndUpdate(true);
  EXPECT_EQ(store->CommandCount(), count);
  CheckAgainstReference(rng, 20000);

  // Single edits with updates enabled re-sort at once.
  for (int i = 0; i < 200; ++i) commands[rng() % commands.size()]->MoveToTime(randomStart());
  CheckAgainstReference(rng, 5000);

  // Bulk edits, deletes and address changes, rebuilt once.
  store->BeginOrEndUpdate(false);
  for (int i = 0; i < count / 100; ++i) commands[rng() % commands.size()]->MoveToTime(randomStart());
  for (int i = 0; i < count / 200; ++i) commands[rng() % commands.size()]->ChangeAddress(int32_t(rng() % kAddresses));
  // After the shuffle the front of the vector is a random choice, so the deleted commands can be
  // dropped from it as one block.
  std::shuffle(commands.begin(), commands.end(), rng);
  const size_t deletes = size_t(count / 100);
  for (size_t i = 0; i < deletes; ++i) commands[i]->Delete();
  EXPECT_EQ(LiveCommands(), live + count) << "deleted commands live until the rebuild";
  // The rebuild frees these commands, so their pointers must be gone before the next check reads
  // the vector.
  commands.erase(commands.begin(), commands.begin() + long(deletes));
  store->BeginOrEndUpdate(true);
  EXPECT_EQ(LiveCommands(), live + count - int(deletes));
  EXPECT_EQ(store->CommandCount(), count - int(deletes));
  CheckAgainstReference(rng, 20000);

  // Every list is visited once and only live commands are reachable.
  TCommandListIterator it;
  int lists = 0;
  int64_t reachable = 0;
  for (TCommandList* list = store->FirstCommandList(it); list; list = store->NextCommandList(it)) {
    ++lists;
    reachable += list->Size();
  }
  EXPECT_EQ(lists, kAddresses);
  EXPECT_EQ(reachable, int64_t(commands.size()));
  TCommandIterator walk;
  // This index counts through the commands of the whole store, so the last valid one is the total
  // minus one.
  EXPECT_NE(store->GetCommand(int32_t(commands.size()) - 1, walk), nullptr);
  EXPECT_EQ(store->GetCommand(int32_t(commands.size()), walk), nullptr);
}

}  // namespace
