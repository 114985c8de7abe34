#include "devices/Output_Scheduler.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ManualClock.h"
#include "foundation/UserDialogs.h"
#include "support/CapturedDialogs.h"

using namespace devtest;

namespace {

// An owner that records every callback and fills every buffer it is asked for.
class OutputSheduler : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetUserDialogs(&dialogs_);
    scheduler_.OnPrepare = [this](int32_t count, int32_t index) {
      {
        std::lock_guard lock(m_);
        prepared_.emplace_back(count, index);
      }
      if (fill_) scheduler_.BufferPrepared();
    };
    scheduler_.OnSend = [this](int32_t count, int32_t index) {
      {
        std::lock_guard lock(m_);
        sent_.push_back({count, index, clock_.PositionMS()});
      }
      // Outside the record's lock: the hook may stop the scheduler, whose lock the
      // preparation holds while it records.
      if (onSend_) onSend_();
    };
  }
  void TearDown() override {
    scheduler_.Stop();
    SetUserDialogs(previous_);
  }
  struct TSend {
    int32_t count, index;
    int64_t at;
    bool operator==(const TSend&) const = default;
  };
  // One step of the clock, then the refills it asked for.
  void Step(int64_t ms) {
    clock_.Advance(ms);
    ASSERT_TRUE(scheduler_.WaitPrepareIdle(5000));
  }
  std::vector<TSend> Sent() {
    std::lock_guard lock(m_);
    return sent_;
  }
  std::vector<std::pair<int32_t, int32_t>> Prepared() {
    std::lock_guard lock(m_);
    return prepared_;
  }

  TManualClock clock_;
  TCapturedDialogs dialogs_;
  IUserDialogs* previous_ = nullptr;
  std::mutex m_;
  std::vector<std::pair<int32_t, int32_t>> prepared_;
  std::vector<TSend> sent_;
  std::function<void()> onSend_;
  bool fill_ = true;
  TOutputSheduler scheduler_{clock_};
};

TEST_F(OutputSheduler, BufferCountIsClampedAndStopsARunningScheduler) {
  for (auto [asked, stored] : {std::pair{1, 2}, {500, 200}, {40, 40}}) {
    ASSERT_TRUE(scheduler_.Run());
    clock_.WaitAsleep();
    scheduler_.SetNumBuffers(asked);
    EXPECT_EQ(scheduler_.GetNumBuffers(), stored);
    EXPECT_EQ(scheduler_.GetState(), ssStopped);
    EXPECT_EQ(scheduler_.GetAckState(), ssStopped);
  }
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(OutputSheduler, RunFromStoppedPreparesTheRingThenTicksEveryPeriod) {
  scheduler_.SetNumBuffers(4);
  clock_.Set(1000);
  ASSERT_TRUE(scheduler_.Run());
  // The whole ring on the caller, before any tick.
  const auto ring = std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  const auto early = Prepared();
  ASSERT_GE(early.size(), 4u);
  EXPECT_EQ(std::vector(early.begin(), early.begin() + 4), ring);
  Step(0);
  for (int i = 0; i < 5; ++i) Step(50);
  EXPECT_EQ(Sent(), (std::vector<TSend>{{0, 0, 1000}, {1, 1, 1050}, {2, 2, 1100}, {3, 3, 1150}, {4, 0, 1200}, {5, 1, 1250}}));
  // Each sent buffer is refilled for a ring later, in order.
  const auto all = Prepared();
  const auto refills = std::vector(all.begin() + 4, all.end());
  EXPECT_EQ(refills, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {5, 1}}));
  EXPECT_EQ(scheduler_.Ahead(), 4);  // back to full once the refills ran
  // A refill may finish before the next tick looks, or after: never below one buffer short.
  EXPECT_GE(scheduler_.MinAhead(), 3);
  EXPECT_LE(scheduler_.MinAhead(), 4);
  EXPECT_EQ(scheduler_.Errors(), 0);
  EXPECT_EQ(scheduler_.MaxDelay(), 0);
}

TEST_F(OutputSheduler, AJumpAheadIsCaughtUpInTenMillisecondSteps) {
  ASSERT_TRUE(scheduler_.Run());
  clock_.WaitAsleep();
  clock_.Advance(200);  // four periods late
  EXPECT_EQ(scheduler_.LastDelay(), 150);
  for (int32_t late : {110, 70, 30}) {  // the clock moves 10 ms, the ticks 50 ms
    clock_.Advance(10);
    EXPECT_EQ(scheduler_.LastDelay(), late);
  }
  EXPECT_EQ(scheduler_.MaxDelay(), 150);
  EXPECT_EQ(Sent().size(), 5u);
}

TEST_F(OutputSheduler, TicksWithoutPreparedBuffersCountErrors) {
  fill_ = false;
  scheduler_.SetNumBuffers(2);
  ASSERT_TRUE(scheduler_.Prepare());
  EXPECT_EQ(scheduler_.MinAhead(), 2);
  EXPECT_EQ(scheduler_.Errors(), 0);
  ASSERT_TRUE(scheduler_.Run());
  clock_.WaitAsleep();
  clock_.Advance(50);
  // Nothing was ever filled: every tick finds no buffer ahead, and still sends its index.
  EXPECT_EQ(scheduler_.Errors(), 2);
  EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(OutputSheduler, StoppingAStoppedSchedulerSucceedsAndAStopFromItsOwnSendDoesNotWait) {
  EXPECT_TRUE(scheduler_.Stop());
  EXPECT_TRUE(scheduler_.SetState(ssStopped));
  onSend_ = [this] { scheduler_.Stop(); };
  ASSERT_TRUE(scheduler_.Run());
  // The send is recorded before its own stop runs: wait for both.
  for (int i = 0; i < 5000 && (Sent().empty() || scheduler_.GetState() != ssStopped); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(scheduler_.GetState(), ssStopped);
  EXPECT_TRUE(dialogs_.messages.empty());
}

}  // namespace
