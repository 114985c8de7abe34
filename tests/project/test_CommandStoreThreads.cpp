// Output threads reading the store while the editing thread changes it. Run under
// ThreadSanitizer too (smaller sizes there).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include "CommandTestSupport.h"

using namespace cmdtest;

namespace {

// Few addresses mean long lists: 5000 commands spread over 8 addresses give about 625 per list, so
// readers and edits often meet on the same one.
constexpr int kAddresses = 8;

class CommandStoreThreadsTest : public ::testing::Test, public TStoreFixture {
 protected:
  void Fill(int count, std::mt19937_64& rng) {
    // Passing false opens the update bracket and true closes it, so the commands are added within
    // a single update.
    store->BeginOrEndUpdate(false);
    for (int i = 0; i < count; ++i) commands.push_back(MakeCommand(rng));
    store->BeginOrEndUpdate(true);
  }
  TTestCommand* MakeCommand(std::mt19937_64& rng) {
    TTestCommand* c = NewCommand<TTestCommand>(store.get());
    c->SetAddress(int32_t(rng() % kAddresses));
    c->SetStartTime(int64_t(rng() % 60000) * Ms(10));
    c->SetDuration(int64_t(rng() % 500) * Ms(10));
    c->GetCommandList();
    return c;
  }
  void Fail(const std::string& what) {
    // Only one caller can see the old value 0, so the first message is the one kept. Reader
    // threads report here instead of using test assertions; the text is read after the threads
    // have been joined.
    if (failures.fetch_add(1) == 0) {
      std::lock_guard<std::mutex> lock(failureLock);
      firstFailure = what;
    }
  }

  // One output pass: the command due at a time, checked against its neighbours, all
  // within one shared access with the reader's own time-out.
  void ReadOnce(std::mt19937_64& rng, int32_t& slot) {
    // The slot belongs to the reader and is handed in again on each pass. A pass that gets no
    // access returns without EndAccess, since there is nothing to release.
    if (!store->BeginAccess(false, &slot, 1000)) return;  // skipped pass, as an output does
    const int32_t address = int32_t(rng() % kAddresses);
    if (TCommandList* list = store->GetCommandList(&TTestCommand::ClassDescriptor(), address, false)) {
      // Starts lie below 60000 steps and the queried times below 61000, so times after the last
      // start are covered as well.
      const int64_t t = int64_t(rng() % 61000) * Ms(10);
      const int32_t i = list->IndexOfTime(t);
      // The reference: the latest live start at or before t, of equal ones the last.
      int32_t expected = -1;
      // The search walks the whole list instead of relying on its order. With live starts 10, 20,
      // 20 and a time of 25 the >= moves on to index 2; with a time of 5 the result stays -1.
      for (int32_t k = 0; k < list->Size(); ++k) {
        const TCustomCommand* c = list->At(k);
        if (!c->IsDeleted() && c->GetStartTime() <= t &&
            (expected < 0 || c->GetStartTime() >= list->At(expected)->GetStartTime()))
          expected = k;
      }
      if (i != expected) Fail("due command is wrong");
      if (TCustomCommand* due = list->At(i); due && due->GetEndTime() < due->StartTime()) Fail("end before start");
      // A list that still waits for sorting may be out of order, so the order is checked only when
      // no sort is pending.
      if (!list->NeedsSort())
        for (int32_t k = 1; k < list->Size(); ++k)
          if (list->At(k - 1)->StartTime() > list->At(k)->StartTime()) Fail("list not sorted");
      ++reads;
    }
    store->EndAccess(false, &slot);
  }

  std::vector<TTestCommand*> commands;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> reads{0};
  std::atomic<int> failures{0};
  std::mutex failureLock;
  std::string firstFailure;
};

TEST_F(CommandStoreThreadsTest, ReadersQueryWhileTheEditorEdits) {
  const int count = ORVEL_UNDER_TSAN ? 1500 : 5000;
  const int edits = ORVEL_UNDER_TSAN ? 400 : 2000;
  std::mt19937_64 rng(7);
  Fill(count, rng);

  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([this, r] {
      // Each reader has its own generator, because a shared one would itself be a data race. The
      // fixed seeds repeat the random values, though not the way the threads interleave.
      std::mt19937_64 own(100 + uint64_t(r));
      int32_t slot = -1;
      while (!stop.load()) ReadOnce(own, slot);
    });
  }

  const int live = LiveCommands();
  int created = 0, deleted = 0;
  for (int e = 0; e < edits; ++e) {
    TTestCommand* c = commands[rng() % commands.size()];
    // Out of eight equally likely values three move a command, and the other actions get one each.
    // At most one command is deleted per edit and there are more commands than edits, so the
    // vector never runs empty and the modulo above never divides by zero.
    switch (rng() % 8) {
      case 0:
      case 1:
      case 2:
        c->MoveToTime(int64_t(rng() % 60000) * Ms(10));
        break;
      case 3:
        c->ChangeAddress(int32_t(rng() % kAddresses));
        break;
      case 4:
        c->SetDuration(int64_t(rng() % 500) * Ms(10));
        break;
      case 5: {
        c->Delete();
        // The pointer leaves the vector along with the deletion, so no later edit can pick a
        // deleted command.
        commands.erase(std::find(commands.begin(), commands.end(), c));
        ++deleted;
        break;
      }
      case 6:
        commands.push_back(MakeCommand(rng));
        ++created;
        break;
      default: {
        // A bulk move framed by one update bracket, and now and then a forced rebuild.
        store->BeginOrEndUpdate(false);
        for (int k = 0; k < 20; ++k) commands[rng() % commands.size()]->MoveToTime(int64_t(rng() % 60000) * Ms(10));
        store->BeginOrEndUpdate(true);
        if (e % 5 == 0) store->RebuildIndexes(true, false);
        break;
      }
    }
  }
  stop.store(true);
  for (std::thread& t : readers) t.join();

  EXPECT_EQ(failures.load(), 0) << firstFailure;
  // Skipped passes and missing lists are not counted, so this makes sure that the zero failures
  // come from checks that really ran.
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(LiveCommands(), live + created - deleted) << "deleted commands were freed by the rebuilds";
  EXPECT_EQ(store->CommandCount(), int32_t(commands.size()));
}

TEST_F(CommandStoreThreadsTest, ManyReadersComputeTheSameLazyEndTimes) {
  const int count = ORVEL_UNDER_TSAN ? 400 : 4000;
  const int rounds = ORVEL_UNDER_TSAN ? 4 : 20;
  std::mt19937_64 rng(11);
  Fill(count, rng);
  constexpr int kReaders = 4;
  std::vector<std::vector<TCustomCommand*>> lists;
  // These two counters hand the turn back and forth. The editor publishes round r, each reader
  // makes one pass and adds to done, and the editor waits for (r + 1) * 4: 4 after the first
  // round, 8 after the second. Thus lists is rewritten only while no reader uses it.
  std::atomic<int> round{-1}, done{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      int32_t slot = -1;
      for (int seen = 0; seen < rounds; ++seen) {
        while (round.load() < seen) std::this_thread::yield();
        if (!store->BeginAccess(false, &slot, INFINITE)) {
          Fail("no access");
        } else {
          for (size_t a = 0; a < lists.size(); ++a) {
            // Each reader begins at a different list, so they reach the uncomputed ends in
            // different orders.
            const std::vector<TCustomCommand*>& list = lists[(a + size_t(r)) % lists.size()];
            for (size_t i = 0; i < list.size(); ++i) {
              // An end is cut off at the next start. With starts 100 and 130, a requested 50 ends
              // at 130 and a requested 20 at 120; the last command is limited by MaxShowTime
              // alone.
              const int64_t room =
                  i + 1 < list.size() ? list[i + 1]->StartTime() - list[i]->StartTime() : MaxShowTime;
              const int64_t expected = list[i]->StartTime() + std::min(list[i]->RequestedDuration(), room);
              if (list[i]->GetEndTime() != expected) Fail("end time differs");
            }
          }
          store->EndAccess(false, &slot);
        }
        // Counted even after a failed access, or the editor would wait forever for this round.
        ++done;
      }
    });
  }
  for (int r = 0; r < rounds; ++r) {
    // The editor changes requested durations with the updates suspended: the ends are
    // left for whoever reads them first, all readers at once.
    store->BeginOrEndUpdate(false);
    lists.assign(kAddresses, {});
    for (int32_t a = 0; a < kAddresses; ++a)
      for (int32_t i = 0; i < List(a)->Size(); ++i) lists[size_t(a)].push_back(List(a)->At(i));
    for (TTestCommand* c : commands) c->SetDuration(int64_t(rng() % 800) * Ms(10));
    // Stored only after the lists and durations are complete, because this is what releases the
    // readers.
    round.store(r);
    while (done.load() < (r + 1) * kReaders) std::this_thread::yield();
    store->BeginOrEndUpdate(true);
  }
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(failures.load(), 0) << firstFailure;
}

TEST_F(CommandStoreThreadsTest, EditsInsideReadsAndAnotherWriterDoNotDeadlock) {
  const int iterations = ORVEL_UNDER_TSAN ? 150 : 1500;
  std::mt19937_64 rng(3);
  Fill(ORVEL_UNDER_TSAN ? 300 : 3000, rng);
  // The second writer (the engine loading, an undo restore) only touches its own commands.
  std::vector<TTestCommand*> theirs(commands.begin(), commands.begin() + 50);
  // The two sets do not overlap, so the threads compete for access to the store but never edit the
  // same command.
  std::vector<TTestCommand*> ours(commands.begin() + 50, commands.end());

  std::atomic<int> writerRounds{0};
  std::thread writer([&] {
    std::mt19937_64 own(5);
    int32_t slot = -1;
    while (!stop.load()) {
      if (!store->BeginAccess(true, &slot, INFINITE)) continue;
      theirs[own() % theirs.size()]->SetDuration(int64_t(own() % 500) * Ms(10));
      store->EndAccess(true, &slot);
      ++writerRounds;
    }
  });
  std::thread reader([&] {
    std::mt19937_64 own(6);
    int32_t slot = -1;
    while (!stop.load()) ReadOnce(own, slot);
  });

  for (int i = 0; i < iterations; ++i) {
    // A read of the editing thread that turns into an edit: shared, then exclusive.
    TCommandStoreAccess read(store.get(), false);
    // The shared access above lasts until the end of the iteration, so the edits below run while
    // this thread still holds it. If two threads waited for each other here, the test would hang
    // instead of failing.
    TTestCommand* c = ours[rng() % ours.size()];
    c->MoveToTime(int64_t(rng() % 60000) * Ms(10));
    if (i % 10 == 0) c->ChangeAddress(int32_t(rng() % kAddresses));
  }
  while (writerRounds.load() < 10) std::this_thread::yield();
  // Set only after the writer has made ten rounds, so a short run of the loop above cannot end
  // before the writer has had its turns.
  stop.store(true);
  writer.join();
  reader.join();
  EXPECT_EQ(failures.load(), 0) << firstFailure;
  EXPECT_GE(writerRounds.load(), 10);
}

}  // namespace
