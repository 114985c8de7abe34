// The renderer's timed lock: hand-over in arrival order, nesting and time-outs on the
// injected master tick. Waiters are seen queued through their parked slot, never by sleeping.
#include "renderer/RendererTestSupport.h"

namespace renderer_test {
namespace {

class RendererTimedLock : public ::testing::Test {
 protected:
  void SetUp() override {
    gTick = 100000;
    platform::SetTimeSourceForTests(&TestTick);
  }
  void TearDown() override { platform::SetTimeSourceForTests(nullptr); }

  // A thread that takes the lock (waiting timeoutMs at most), notes its letter and lets go.
  std::thread Taker(char letter, uint32_t timeoutMs = kRendererInfinite) {
    slots_.push_back(std::make_unique<std::atomic<int64_t>>(-1));
    std::atomic<int64_t>* slot = slots_.back().get();
    std::thread t([this, letter, timeoutMs, slot] {
      SetParkedSlotForThisThread(slot);
      if (lock_.Lock(timeoutMs)) {
        order_.push_back(letter);  // under the lock
        lock_.Unlock();
      }
      SetParkedSlotForThisThread(nullptr);
    });
    // Queued once it publishes the tick it waits for.
    while (slot->load() == -1) std::this_thread::yield();
    return t;
  }

  TRendererTimedLock lock_;
  std::string order_;
  std::vector<std::unique_ptr<std::atomic<int64_t>>> slots_;
};

TEST_F(RendererTimedLock, WaitersAreServedInArrivalOrderBeforeTheHolderTakesItAgain) {
  ASSERT_TRUE(lock_.Lock(kRendererInfinite));
  std::thread a = Taker('A');
  std::thread b = Taker('B');
  lock_.Unlock();
  // At once again, as an upload takes it for its next step.
  ASSERT_TRUE(lock_.Lock(kRendererInfinite));
  order_.push_back('H');
  lock_.Unlock();
  a.join();
  b.join();
  EXPECT_EQ(order_, "ABH");
  EXPECT_FALSE(lock_.IsHeld());
}

TEST_F(RendererTimedLock, NestsAndATimedOutWaiterLeavesTheQueue) {
  ASSERT_TRUE(lock_.Lock(kRendererInfinite));
  ASSERT_TRUE(lock_.Lock(0));  // the holder again: nested
  EXPECT_TRUE(lock_.Unlock());
  EXPECT_TRUE(lock_.IsHeldByCurrentThread());
  const uint32_t start = gTick.load();
  std::thread late = Taker('T', 100);
  EXPECT_EQ(slots_.back()->load(), start + 100);
  std::thread after = Taker('W');
  gTick = start + 99;
  EXPECT_EQ(order_, "");
  gTick = start + 100;
  late.join();
  // The second waiter is served, not the one that gave up, and only at the last release.
  EXPECT_TRUE(lock_.IsHeldByCurrentThread());
  EXPECT_TRUE(lock_.Unlock());
  after.join();
  EXPECT_EQ(order_, "W");
  EXPECT_FALSE(lock_.IsHeld());
  EXPECT_FALSE(lock_.Unlock());  // not held
  EXPECT_TRUE(lock_.Lock(0));
  EXPECT_TRUE(lock_.Unlock());
}

}  // namespace
}  // namespace renderer_test
