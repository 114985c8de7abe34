#include "platform/NamedMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "PlatformTestSupport.h"

namespace {

using platform::kInfinite;
using platform::TNamedMutex;
using platform_test::TChildProcess;
using platform_test::TPipe;
using Clock = std::chrono::steady_clock;

class NamedMutexTest : public platform_test::PlatformTest {
 protected:
  // Exit code 0 when a fresh process could take the mutex at once, 1 when not.
  static int OtherProcessCanTake(const std::string& name) {
    TChildProcess child([&](const TPipe&, const TPipe&) { return TNamedMutex(name).Wait(0) ? 0 : 1; });
    return child.Join();
  }
};

TEST_F(NamedMutexTest, ReentrantForItsThreadAndExclusiveAgainstOthers) {
  TNamedMutex mutex("Global\\Show");
  ASSERT_TRUE(mutex.Wait(0));
  ASSERT_TRUE(mutex.Wait(kInfinite));  // a second level, not a deadlock

  std::atomic<int> step{0};
  std::thread other([&] {
    TNamedMutex same("Global\\Show");  // a second object shares the process-wide state
    EXPECT_FALSE(same.Wait(30));
    EXPECT_FALSE(same.Release());  // not the owner
    step = 1;
    EXPECT_TRUE(same.Wait(kInfinite));  // returns once both levels are given back
    step = 2;
    EXPECT_TRUE(same.Release());
  });
  while (step != 1) std::this_thread::yield();
  EXPECT_TRUE(mutex.Release());
  EXPECT_EQ(OtherProcessCanTake("Global\\Show"), 1);  // one level is still held
  EXPECT_NE(step, 2);
  EXPECT_TRUE(mutex.Release());
  other.join();
  EXPECT_EQ(step, 2);
  EXPECT_FALSE(mutex.Release());  // nothing left to give back
  EXPECT_EQ(OtherProcessCanTake("Global\\Show"), 0);
}

TEST_F(NamedMutexTest, TimesOutWhileAnotherProcessHoldsItAndIsFreedWhenItDies) {
  TChildProcess holder([](const TPipe& toParent, const TPipe& fromParent) {
    TNamedMutex mutex("Single");
    if (!mutex.Wait(0)) return 1;
    toParent.Send('h');
    fromParent.Receive();
    _exit(0);  // ends without releasing: the kernel drops the lock
  });
  ASSERT_EQ(holder.Receive(), 'h');
  TNamedMutex mutex("Single");
  const auto start = Clock::now();
  EXPECT_FALSE(mutex.Wait(100));
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(100));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
  EXPECT_FALSE(mutex.Release());

  holder.Send('x');
  EXPECT_TRUE(mutex.Wait(kInfinite));
  EXPECT_EQ(holder.Join(), 0);
  EXPECT_TRUE(mutex.Release());
}

TEST_F(NamedMutexTest, DestructorGivesBackItsLevelsEvenWhileAnotherObjectStaysOpen) {
  TNamedMutex keeper("Kept");
  {
    TNamedMutex mutex("Kept");
    ASSERT_TRUE(mutex.Wait(0));
    ASSERT_TRUE(mutex.Wait(0));
    EXPECT_EQ(OtherProcessCanTake("Kept"), 1);
  }
  EXPECT_EQ(OtherProcessCanTake("Kept"), 0);
  EXPECT_TRUE(keeper.Wait(0));
  EXPECT_EQ(OtherProcessCanTake("Kept"), 1);
}

TEST_F(NamedMutexTest, NamesWithPathCharactersAreDistinctMutexes) {
  TNamedMutex slash("Local\\a/b");
  ASSERT_TRUE(slash.Wait(0));
  for (const char* other : {"Local\\a_b", "Local\\a\\b", "Local\\a"}) EXPECT_EQ(OtherProcessCanTake(other), 0) << other;
  EXPECT_EQ(OtherProcessCanTake("Local\\a/b"), 1);
}

}  // namespace
