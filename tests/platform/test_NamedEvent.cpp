/*
 * Checks that a named event, once set, stays set for each object opened under its name until
 * someone resets it, within one process and across processes. The fixture gives each test its own
 * runtime folder, where the flag files live. Forked children stand in for other processes: single
 * bytes over the pipes fix the order of steps, and the exit code returned by Join carries the
 * result.
 */
#include "platform/NamedEvent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "PlatformTestSupport.h"
#include "platform/PlatformPaths.h"

namespace {

using platform::TNamedEvent;
using platform_test::TChildProcess;
using platform_test::TPipe;
using Clock = std::chrono::steady_clock;

using NamedEventTest = platform_test::PlatformTest;

TEST_F(NamedEventTest, LatchesUntilResetForEveryOpener) {
  TNamedEvent event("Global\\Start");
  TNamedEvent second("Global\\Start");
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.Wait(0));
  EXPECT_TRUE(event.Set());
  EXPECT_TRUE(event.Set());
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(second.Wait(0)) << "a waiter must not consume the event";
  EXPECT_TRUE(second.Reset());
  EXPECT_FALSE(event.IsSet());
  EXPECT_TRUE(event.Reset());  // resetting a reset event is no error

  const auto start = Clock::now();
  // The event is reset, so the wait has to use up its whole 30 ms and must not return early.
  EXPECT_FALSE(event.Wait(30));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
}

TEST_F(NamedEventTest, SetInAnotherProcessWakesAWaiter) {
  TNamedEvent event("Wake");
  // Exit code 1 means the event was already set or no 'g' came, 2 that Set failed.
  TChildProcess child([](const TPipe&, const TPipe& fromParent) {
    TNamedEvent mine("Wake");
    if (mine.IsSet() || fromParent.Receive() != 'g') return 1;
    return mine.Set() ? 0 : 2;
  });
  child.Send('g');
  const auto start = Clock::now();
  EXPECT_TRUE(event.Wait(5000));
  // Well under the 5000 ms limit, so the wait ended through the child's Set.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000));
  EXPECT_EQ(child.Join(), 0);
}

TEST_F(NamedEventTest, StaleFlagIsClearedOnlyWhenNobodyHoldsTheEvent) {
  { TNamedEvent("Stale").Set(); }  // the last holder is gone; its flag file stays behind
  {
    TNamedEvent fresh("Stale");
    EXPECT_FALSE(fresh.IsSet());
  }

  TChildProcess holder([](const TPipe& toParent, const TPipe& fromParent) {
    TNamedEvent mine("Stale");
    if (!mine.Set()) return 1;
    toParent.Send('s');
    // Keeps the child, and with it the event, alive until the parent has opened it; the flag must
    // then survive the opening.
    fromParent.Receive();
    return 0;
  });
  ASSERT_EQ(holder.Receive(), 's');
  TNamedEvent opened("Stale");
  EXPECT_TRUE(opened.IsSet());
  holder.Send('x');
  EXPECT_EQ(holder.Join(), 0);
  TNamedEvent alsoOpened("Stale");  // this process still holds it
  EXPECT_TRUE(alsoOpened.IsSet());
}

TEST_F(NamedEventTest, NamesWithPathCharactersAreDistinctEvents) {
  // Simply replacing the slash with an underscore in the file name would make these two one event.
  TNamedEvent slash("Local\\a/b");
  TNamedEvent underscore("Local\\a_b");
  ASSERT_TRUE(slash.Set());
  EXPECT_FALSE(underscore.IsSet());
  for (const auto& entry : std::filesystem::directory_iterator(platform::RuntimeFolder()))
    EXPECT_TRUE(entry.is_regular_file()) << "a name must not make folders: " << entry.path();
}

}  // namespace
