/*
 * Checks a list that wakes waiters when a playback position or a system tick is reached.
 * WaitForTime puts an event with a handle and an optional callback in the list, and
 * FireDueScheduleEvents, called with the current position, runs the due callbacks and sets their
 * handles. WaitUntilTick and SignalDueWaitEvent form a second, separate path that works on the
 * 32-bit tick. Position, tick and elapsed time all come from fakes, so a test moves time by
 * assigning a variable. Positions count 10000 units to the millisecond.
 */
#include "project/TimeSheduleEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Program_Log.h"
#include "platform/PlatformTime.h"

namespace {

// Atomic because the tick test changes it while a waiter thread may be reading it.
std::atomic<uint32_t> gScheduleTick{1000};
uint32_t FakeScheduleTick() { return gScheduleTick.load(); }

int64_t gMicros = 0;
int64_t FakeMicros() { return gMicros; }

class TimeSheduleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gScheduleTick = 1000;
    platform::SetTimeSourceForTests(&FakeScheduleTick);
    // The sink captures the fixture, so TearDown has to put the previous sink back before the
    // fixture is destroyed.
    previousSink_ = SetLogLineSink([this](const std::string& line, bool) { logLines.push_back(line); });
  }
  void TearDown() override {
    SetLogLineSink(previousSink_);
    platform::SetTimeSourceForTests(nullptr);
  }

  int64_t position = 0;
  // The list asks for the position through this function at the time it needs it, so assigning to
  // the member takes effect on the next call. It stays 0 unless a test moves it, which keeps the
  // due times used here ahead.
  TTimeSheduleEventList list{[this] { return position; }};
  std::vector<std::string> logLines;

 private:
  TLogLineSink previousSink_;
};

TEST_F(TimeSheduleTest, DueEventsFireOnceEachInTheirPass) {
  TWaitableEvent handles[3];
  std::unique_ptr<TTimeSheduleEvent> events[3];
  const int64_t due[3] = {100000, 200000, 200000};
  std::vector<int> fired;
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(list.WaitForTime(0, -1, due[i], &handles[i], [&fired, i] { fired.push_back(i); },
                                  events[i], false))
        << "a time ahead only polls";
  EXPECT_EQ(list.ScheduleCount(), 3u);

  // One unit before the first due time nothing may fire; the next pass, exactly at 100000, must
  // fire it.
  list.FireDueScheduleEvents(99999);
  EXPECT_TRUE(fired.empty());
  list.FireDueScheduleEvents(100000);
  EXPECT_EQ(fired, std::vector<int>({0}));
  EXPECT_TRUE(handles[0].IsSet());
  EXPECT_FALSE(handles[1].IsSet());
  list.FireDueScheduleEvents(250000);
  ASSERT_EQ(fired.size(), 3u) << "both due events fire in one pass";
  list.FireDueScheduleEvents(300000);
  EXPECT_EQ(fired.size(), 3u) << "fired events left the list";
  EXPECT_EQ(list.ScheduleCount(), 0u);
  // The position is still 0, so the true result below comes from the recorded firing and not from
  // the time being reached. RemoveScheduleEvent then empties the owner's pointer although the
  // event has already left the list.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(events[i]->Fired);
    EXPECT_TRUE(handles[i].IsSet());
    // The owner's next call sees the firing and frees nothing it does not own.
    EXPECT_TRUE(list.WaitForTime(0, -1, due[i], &handles[i], nullptr, events[i], false));
    list.RemoveScheduleEvent(events[i]);
    EXPECT_EQ(events[i], nullptr);
  }
}

TEST_F(TimeSheduleTest, LookaheadFromACallbackWidensThePassOnce) {
  TWaitableEvent a, b, c;
  std::unique_ptr<TTimeSheduleEvent> ea, eb, ec;
  int firedB = 0, firedC = 0;
  // The first call widens the pass to 100000 + 10000 = 110000, which takes in the second event but
  // not the third at 120000. Had the later call won, the limit would be 150000 and the third would
  // fire as well.
  list.WaitForTime(0, -1, 100000, &a, [&] {
    list.SetScheduleLookahead(10000);  // 1 ms
    list.SetScheduleLookahead(50000);  // later calls of the pass are ignored
  }, ea, false);
  list.WaitForTime(0, -1, 110000, &b, [&] { ++firedB; }, eb, false);
  list.WaitForTime(0, -1, 120000, &c, [&] { ++firedC; }, ec, false);

  list.SetScheduleLookahead(50000);  // outside a pass: no effect
  list.FireDueScheduleEvents(100000);
  EXPECT_EQ(firedB, 1) << "due 1 ms ahead, inside the look-ahead";
  EXPECT_EQ(firedC, 0) << "2 ms ahead, beyond the first look-ahead";
  EXPECT_FALSE(list.ScheduleFiring());

  // A look-ahead still in force would reach 110000 + 10000 = 120000 and fire the third event too
  // early.
  list.FireDueScheduleEvents(110000);
  EXPECT_EQ(firedC, 0) << "the look-ahead ends with its pass";
  list.FireDueScheduleEvents(120000);
  EXPECT_EQ(firedC, 1);
}

TEST_F(TimeSheduleTest, DueTimeAlreadyReachedSetsTheEventWithoutCallback) {
  TWaitableEvent handle;
  std::unique_ptr<TTimeSheduleEvent> event;
  int callbacks = 0;
  EXPECT_FALSE(list.WaitForTime(0, -1, 50000, &handle, [&] { ++callbacks; }, event, false));
  ASSERT_NE(event, nullptr);
  // The Id is the address of the handle as decimal text, which ties an event to the handle it was
  // made for.
  EXPECT_EQ(event->Id, std::to_string(reinterpret_cast<uintptr_t>(&handle)));

  // A re-time moves the pending event instead of adding one.
  EXPECT_FALSE(list.WaitForTime(0, -1, 60000, &handle, nullptr, event, false));
  EXPECT_EQ(event->DueTime, 60000);
  EXPECT_EQ(list.ScheduleCount(), 1u);

  // The position now equals the due time, so the waiter's own call finishes the wait before a pass
  // has seen the event.
  position = 60000;
  EXPECT_TRUE(list.WaitForTime(0, -1, 60000, &handle, nullptr, event, false));
  EXPECT_EQ(event, nullptr) << "an unfired pending event is removed and freed";
  EXPECT_EQ(list.ScheduleCount(), 0u);
  EXPECT_TRUE(handle.IsSet());
  // This pass lies far beyond the due time and would run the callback if the removed event were
  // still in the list.
  list.FireDueScheduleEvents(1000000);
  EXPECT_EQ(callbacks, 0);

  EXPECT_TRUE(list.WaitForTime(0, -1, 0, nullptr, nullptr, event, false))
      << "no handle: reached is still true";
}

TEST_F(TimeSheduleTest, BlockedWaiterIsWokenByTheEnginePassAndFreesItsEvent) {
  TWaitableEvent handle;
  std::unique_ptr<TTimeSheduleEvent> event;
  std::atomic<int> result{-1};
  // The position stays 0, so within the time-out only the firing pass can make this wait return
  // true.
  std::thread waiter([&] {
    result = list.WaitForTime(10000, -1, 100000, &handle, nullptr, event, true) ? 1 : 0;
  });
  while (list.ScheduleCount() == 0) std::this_thread::yield();
  // The loop above holds this pass back until the event is in the list. A pass that came earlier
  // would find nothing to fire and leave the waiter blocked.
  list.FireDueScheduleEvents(100000);
  // The waiter thread writes to the event pointer, so it may be looked at only after the join.
  waiter.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(event, nullptr) << "FreeWhenDone frees a fired event";
}

TEST_F(TimeSheduleTest, SecondEventOnAHandleReplacesTheFirstAndRemovalKeepsIt) {
  TWaitableEvent handle;
  std::unique_ptr<TTimeSheduleEvent> first, second;
  int firedSecond = 0;
  list.WaitForTime(0, -1, 100000, &handle, nullptr, first, false);
  // The list holds one event per handle, so this one takes the place of the first, which its owner
  // still holds and later removes.
  list.WaitForTime(0, -1, 100000, &handle, [&] { ++firedSecond; }, second, false);
  EXPECT_EQ(list.ScheduleCount(), 1u);
  list.RemoveScheduleEvent(first);
  EXPECT_EQ(list.ScheduleCount(), 1u) << "removing the replaced event must not drop its successor";
  list.FireDueScheduleEvents(100000);
  EXPECT_EQ(firedSecond, 1);
}

TEST_F(TimeSheduleTest, SlowOrFailingCallbackIsLoggedAndStillWakesTheWaiter) {
  list.SetElapsedClockForTests(&FakeMicros);
  struct TCase {
    int64_t tookMicros;
    bool throws;
    const char* expectInLog;  // nullptr: no line
  };
  // Exactly 1000 microseconds stays quiet while 1500 is logged. An exception is logged even when
  // no time has passed.
  const TCase cases[] = {
      {1000, false, nullptr},
      {1500, false, "callback took 1.5 ms"},
      {25000, false, "callback took 25.0 ms"},
      {0, true, "callback failed: broken"},
  };
  for (const TCase& c : cases) {
    logLines.clear();
    TWaitableEvent handle;
    std::unique_ptr<TTimeSheduleEvent> event;
    list.WaitForTime(0, -1, 100000, &handle, [&] {
      // Moving the fake clock inside the callback makes the measured time exact: 1500 microseconds
      // must read as 1.5 ms.
      gMicros += c.tookMicros;
      if (c.throws) throw std::runtime_error("broken");
    }, event, false);
    list.FireDueScheduleEvents(100000);
    EXPECT_TRUE(handle.IsSet()) << c.tookMicros;
    EXPECT_EQ(list.ScheduleCount(), 0u);
    if (c.expectInLog == nullptr) {
      EXPECT_TRUE(logLines.empty()) << c.tookMicros;
      continue;
    }
    ASSERT_EQ(logLines.size(), 1u) << c.tookMicros;
    EXPECT_NE(logLines[0].find(c.expectInLog), std::string::npos) << logLines[0];
    // The event can still be read after the pass because its owner, not the list, keeps it alive.
    EXPECT_NE(logLines[0].find("scheduled event " + event->Id), std::string::npos) << logLines[0];
  }
}

TEST_F(TimeSheduleTest, TickWaitIsSignalledByTheEngineOnceTheTickIsReached) {
  TWaitableEvent handle;
  // Tick 900 has already passed at tick 1000, so the negative time-out alone causes the refusal.
  EXPECT_FALSE(list.WaitUntilTick(900, -1, &handle)) << "negative time-out";
  EXPECT_TRUE(list.WaitUntilTick(1000, 0, &handle)) << "tick reached";
  EXPECT_TRUE(handle.IsSet());
  EXPECT_FALSE(list.WaitUntilTick(1005, 0, &handle)) << "ahead, polled";
  EXPECT_FALSE(handle.IsSet()) << "the wait resets its event first";

  list.SignalDueWaitEvent();
  EXPECT_FALSE(handle.IsSet()) << "tick not reached yet";
  gScheduleTick = 1005;
  list.SignalDueWaitEvent();
  EXPECT_TRUE(handle.IsSet());
  // Reset by hand so that a second signal for the same wait would be noticed.
  handle.Reset();
  list.SignalDueWaitEvent();
  EXPECT_FALSE(handle.IsSet()) << "one signal per wait";

  // Wrap of the 32-bit tick: 0xFFFFFFF0 + 0x20 lies ahead.
  gScheduleTick = 0xFFFFFFF0u;
  // The target 0x10 is smaller than the current tick as a plain number. Only a comparison of the
  // wrapped difference, 0x20, shows that it is still to come.
  EXPECT_FALSE(list.WaitUntilTick(0x10u, 0, &handle));
  gScheduleTick = 0x10u;
  list.SignalDueWaitEvent();
  EXPECT_TRUE(handle.IsSet());

  // A blocked render loop wakes on the engine's signal.
  gScheduleTick = 2000;
  TWaitableEvent other;
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = list.WaitUntilTick(2010, 10000, &other) ? 1 : 0; });
  gScheduleTick = 2010;
  // Signalling is repeated because this thread cannot see when the wait begins. The waiter may
  // also start after the tick has moved to 2010 and return at once; the loop ends in both cases.
  while (result.load() < 0) {
    list.SignalDueWaitEvent();
    std::this_thread::yield();
  }
  waiter.join();
  EXPECT_EQ(result, 1);
}

}  // namespace
