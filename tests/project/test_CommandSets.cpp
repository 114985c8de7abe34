/*
 * Checks how command pointers are collected and found again: in sets without duplicates, in
 * buckets shared by commands with the same text key, and in lists kept per list class and address.
 * Each test adds commands to its fixture's store and hands the pointers to the containers, so
 * expected orders are worked out from the pointer values at run time. The last test first goes
 * through the store and then works on the keeper which that created.
 */
#include "project/CommandSets.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "CommandTestSupport.h"

using namespace cmdtest;

namespace {

class CommandSetsTest : public ::testing::Test, public TStoreFixture {};

TEST_F(CommandSetsTest, SetsDropDuplicatesAndBucketsGroupByInnermostGroup) {
  TTestCommand* a = Add(0, 0, 0);
  TTestCommand* b = Add(1, 0, 0);
  TTestCommand* c = Add(2, 0, 0);
  TSingleCommandList set;
  for (int i = 0; i < 3; ++i) set.Add(a);
  set.Add(b);
  EXPECT_EQ(set.Count(), 2);
  EXPECT_TRUE(std::less<TCustomCommand*>()(set.GetItem(0), set.GetItem(1))) << "ordered by identity";
  EXPECT_EQ(set.GetItem(2), nullptr);

  TTestCommand* d = Add(3, 0, 0);
  {
    TCommandStoreAccess edit(store.get(), true);  // one edit: a group of one would dissolve
    c->AddCommandGroupID(4);
    d->AddCommandGroupID(4);
  }
  ASSERT_EQ(c->GetInnermostGroupID(), 4);
  TGroupedCommandList grouped(0);
  // a goes in first with the key FFFFFFFF, yet the bucket of c and d is expected at index 0. That
  // agrees with the text order of the keys, not with the order of filling.
  for (TTestCommand* x : {a, b, c, d}) grouped.Add(x);
  grouped.NormalizeBuckets();
  grouped.RenumberBuckets();
  ASSERT_EQ(grouped.BucketCount(), 2);
  EXPECT_EQ(grouped.GetBucketKey(0), "00000004");
  EXPECT_EQ(grouped.GetBucketKey(1), "FFFFFFFF") << "no group is the key of -1";
  TSortedCommandListSearchStruct search;
  std::vector<TCustomCommand*> ungrouped;
  // FindFirst starts in a's bucket and FindNext steps on until it returns false; a and b are the
  // two expected.
  for (bool found = grouped.FindFirst(a, search); found; found = grouped.FindNext(search))
    ungrouped.push_back(search.Command);
  EXPECT_EQ(ungrouped.size(), 2u) << "every ungrouped command shares one bucket";
  int32_t cached = -1;
  EXPECT_TRUE(grouped.FindCachedBucket(c, cached));
  EXPECT_EQ(cached, 0);

  TSpurClassAddressCommandList byTrack;
  // The key is 16 hexadecimal digits of the class pointer followed by three of the address. a and
  // b have the same class, so the endings 000 and 001 tell them apart.
  EXPECT_EQ(byTrack.GetKey(*b).substr(16), "001");
  EXPECT_NE(byTrack.GetKey(*a), byTrack.GetKey(*b));
}

// Sets are filled in whatever order the store walks its commands: each order ends sorted
// by identity without duplicates; the keys read as printf's upper-case hexadecimal.
TEST_F(CommandSetsTest, SetsOrderEveryFillOrderAndKeysReadAsPrintedHex) {
  std::vector<TCustomCommand*> made;
  for (int i = 0; i < 6; ++i) made.push_back(Add(i, 0, 0));
  std::vector<TCustomCommand*> sorted = made;
  std::sort(sorted.begin(), sorted.end(), std::less<TCustomCommand*>());
  std::vector<TCustomCommand*> descending(sorted.rbegin(), sorted.rend());
  std::vector<TCustomCommand*> descendingTwice = descending;
  // The copy lands beside its original, giving the ranks 5, 4, 3, 3, 2, 1, 0: equal neighbours
  // inside a falling sequence.
  descendingTwice.insert(descendingTwice.begin() + 2, descending[2]);
  std::vector<TCustomCommand*> mixed = {sorted[3], sorted[0], sorted[5], sorted[1], sorted[0], sorted[4], sorted[2]};
  std::vector<TCustomCommand*> manyRuns;  // more runs than are merged: sorted
  // The ranks go 0, 3, 1, 4, 2, 5, 3, 0, 4, 1, 5, 2 and repeat, so no ascending run is longer than
  // two of the 200 entries.
  for (int i = 0; i < 100; ++i) manyRuns.insert(manyRuns.end(), {sorted[size_t(i % 6)], sorted[size_t((i + 3) % 6)]});
  for (const auto& fill : {sorted, descending, descendingTwice, mixed, manyRuns}) {
    TSingleCommandList set;
    for (TCustomCommand* c : fill) set.Add(c);
    ASSERT_EQ(set.Count(), 6);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(set.GetItem(i), sorted[size_t(i)]) << i;
  }

  for (const int32_t id : {-1, 0, 1, 0x1A2B, 0x7FFFFFFF, int32_t(0x80000000)}) {
    char printed[16];
    // The cast prints a negative number as its 32-bit pattern: -1 gives FFFFFFFF.
    std::snprintf(printed, sizeof printed, "%08X", uint32_t(id));
    EXPECT_EQ(TGroupedCommandList::GroupKey(id), printed);
  }
  TSpurClassAddressCommandList byTrack;
  char printed[24];
  std::snprintf(printed, sizeof printed, "%016" PRIX64 "%03X",
                uint64_t(reinterpret_cast<uintptr_t>(made[5]->GetSpurControlClass())), 5u);
  EXPECT_EQ(byTrack.GetKey(*made[5]), printed);
}

TEST_F(CommandSetsTest, ListsAreMadeOnlyWhenAskedAndFoundDenseOrSparse) {
  const TCommandClassDescriptor* cls = &TSnapCommand::ClassDescriptor();
  EXPECT_EQ(store->GetCommandList(cls, 3, false), nullptr);
  int32_t keeperIndex = -1;
  EXPECT_FALSE(store->Keepers().FindKeeper(cls, keeperIndex)) << "a look-up makes nothing";
  TCommandList* made = store->GetCommandList(cls, 3, true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(store->GetCommandList(cls, 3, true), made);
  EXPECT_EQ(store->GetCommandList(cls, 3, false), made);
  EXPECT_EQ(store->GetCommandList(&TTestCommand::ClassDescriptor(), 3, false), nullptr)
      << "two list classes never share a list";

  ASSERT_TRUE(store->Keepers().FindKeeper(cls, keeperIndex));
  TCommandListKeeper* keeper = store->Keepers().GetKeeper(keeperIndex);
  TCommandStoreAccess access(store.get(), true);
  for (int32_t a = 0; a < 10; ++a) keeper->GetList(a, true);
  for (int32_t a = 0; a < 10; ++a) {
    int32_t index = -1;
    EXPECT_TRUE(keeper->FindList(a, index));
    EXPECT_EQ(index, a) << "dense addresses sit at their own position";
  }
  // 25 goes in before 17, so the list for 17 must be put in front of an existing one to keep the
  // addresses ascending.
  keeper->GetList(25, true);
  keeper->GetList(17, true);
  int32_t index = -1;
  EXPECT_TRUE(keeper->FindList(17, index));
  EXPECT_EQ(keeper->GetListAt(index)->Address(), 17);
  EXPECT_FALSE(keeper->FindList(20, index));
  EXPECT_EQ(keeper->GetListAt(index)->Address(), 25) << "the insertion position";
}

}  // namespace
