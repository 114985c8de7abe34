/*
 * Tests a lock shared by readers and held alone by a writer, and a critical section its own thread
 * may enter again. Blocking calls run on helper threads, so the test thread can watch whether a
 * call waits, lets go or times out. Promises fix the order of events between threads, and the
 * short waits serve to show that a call is still blocked. A test has to release whatever a helper
 * waits for before that helper goes out of scope, because the destructors join.
 */
#include "foundation/KEL_Locks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// One thread per call: runs the step and reports it; a step that never ends aborts the
// test program with a message instead of hanging it.
class TStep {
 public:
  // The future is taken before the task moves into the thread, since a moved-from task has no
  // shared state left to give one.
  explicit TStep(std::function<bool()> job) {
    std::packaged_task<bool()> task(std::move(job));
    done_ = task.get_future();
    thread_ = std::thread(std::move(task));
  }
  // Joins without a time limit, so a step must be able to end by the time its scope closes.
  ~TStep() { thread_.join(); }
  // True costs the full waiting time; a step that ends sooner gives false at once. The result
  // stays available for Result.
  bool StillWaiting(std::chrono::milliseconds forAtLeast = 100ms) {
    return done_.wait_for(forAtLeast) == std::future_status::timeout;
  }
  // Call it once per step, as get() uses up the future. A stuck step aborts the program because
  // the destructor's join would hang on it.
  bool Result(const char* step) {
    if (done_.wait_for(10s) != std::future_status::ready) {
      std::fprintf(stderr, "DEADLOCK: \"%s\" did not finish within 10 s\n", step);
      std::fflush(stderr);
      std::abort();
    }
    return done_.get();
  }

 private:
  std::future<bool> done_;
  std::thread thread_;
};

// A thread that stays a reader until told to leave.
class TReader {
 public:
  explicit TReader(TKELMultiReadSingleWriteAccessSection& s) : s_(s) {
    thread_ = std::thread([this] {
      entered_.set_value(s_.BeginRead(1000));
      leave_.get_future().wait();
      s_.EndRead();
    });
  }
  // After an explicit Leave the thread is no longer joinable, and a second set_value on the
  // promise would throw.
  ~TReader() {
    if (thread_.joinable()) Leave();
  }
  // Waits for the outcome of BeginRead. Good for one call, since a promise hands out its future
  // once.
  bool Entered() { return entered_.get_future().get(); }
  // Returns once the reader has ended its read.
  void Leave() {
    leave_.set_value();
    thread_.join();
  }

 private:
  TKELMultiReadSingleWriteAccessSection& s_;
  std::promise<bool> entered_;
  std::promise<void> leave_;
  std::thread thread_;
};

int64_t MsSince(TClock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - t0).count();
}

TEST(MultiReadSingleWrite, TheWriterWaitsForItsReadersAndNewReadersWaitForTheWriter) {
  TKELMultiReadSingleWriteAccessSection s;
  TReader reader(s);
  ASSERT_TRUE(reader.Entered());

  // The writer's own steps run on one thread, in order.
  std::promise<void> endWrite;
  std::promise<bool> reentries;
  TStep writer([&] {
    if (!s.BeginWrite(5000)) return false;
    // A writer may read and write again without waiting.
    reentries.set_value(s.BeginRead(0) && s.BeginWrite(0));
    // These two end the inner write and read; the outer write still holds the section until
    // endWrite is set.
    s.EndWrite();
    s.EndRead();
    endWrite.get_future().wait();
    s.EndWrite();
    return true;
  });
  EXPECT_TRUE(writer.StillWaiting());

  // A new reader waits at the writer, even while the writer still waits for its readers.
  int64_t waited = 0;
  TStep late([&] {
    const auto t0 = TClock::now();
    const bool entered = s.BeginRead(100);
    // Written on the step's thread and read after Result, whose future orders the two accesses.
    waited = MsSince(t0);
    return entered;
  });
  EXPECT_FALSE(late.Result("reader while a writer waits"));
  EXPECT_GE(waited, 100);
  EXPECT_LE(waited, 600);

  reader.Leave();
  // Waits until the writer is inside, so the next reader surely meets a held section and not a
  // free one.
  EXPECT_TRUE(reentries.get_future().get());
  TStep blocked([&] {
    if (!s.BeginRead(INFINITE)) return false;
    s.EndRead();
    return true;
  });
  EXPECT_TRUE(blocked.StillWaiting());
  endWrite.set_value();
  EXPECT_TRUE(writer.Result("writer"));
  EXPECT_TRUE(blocked.Result("reader after the writer left"));
}

TEST(MultiReadSingleWrite, AReaderThatStaysMakesTheWriterTimeOutHoldingNothing) {
  TKELMultiReadSingleWriteAccessSection s;
  TReader reader(s);
  ASSERT_TRUE(reader.Entered());
  int64_t waited = 0;
  TStep writer([&] {
    const auto t0 = TClock::now();
    const bool entered = s.BeginWrite(200);
    waited = MsSince(t0);
    return entered;
  });
  EXPECT_FALSE(writer.Result("writer with a reader inside"));
  EXPECT_GE(waited, 200);
  EXPECT_LE(waited, 700);
  // A timeout of 0 cannot wait, so this passes only if the timed-out writer has withdrawn its
  // claim, which would otherwise hold back new readers. The first reader is still inside.
  TStep other([&] {
    const bool entered = s.BeginRead(0);
    if (entered) s.EndRead();
    return entered;
  });
  EXPECT_TRUE(other.Result("reader after the writer's time-out"));
  reader.Leave();
  TStep second([&] {
    const bool entered = s.BeginWrite(0);
    if (entered) s.EndWrite();
    return entered;
  });
  EXPECT_TRUE(second.Result("writer alone"));
}

TEST(MultiReadSingleWrite, NestedReadsKeepTheWriterOutUntilTheLastEnd) {
  TKELMultiReadSingleWriteAccessSection s;
  std::promise<void> endSecond;
  std::promise<void> readTwice;
  TStep reader([&] {
    if (!s.BeginRead(1000) || !s.BeginRead(1000)) return false;
    s.EndRead();
    readTwice.set_value();
    endSecond.get_future().wait();
    s.EndRead();
    return true;
  });
  // By now one of two reads has ended, so the writer is held up by the remaining one alone.
  readTwice.get_future().wait();
  TStep writer([&] {
    const bool entered = s.BeginWrite(5000);
    if (entered) s.EndWrite();
    return entered;
  });
  EXPECT_TRUE(writer.StillWaiting());
  endSecond.set_value();
  EXPECT_TRUE(reader.Result("reader"));
  EXPECT_TRUE(writer.Result("writer after the last read ended"));
}

TEST(MultiReadSingleWrite, ReadersAndWritersNeverOverlap) {
  TKELMultiReadSingleWriteAccessSection s;
  std::atomic<int> readers{0};
  std::atomic<bool> writing{false};
  std::atomic<bool> stop{false};
  std::atomic<int> overlaps{0};
  std::vector<std::thread> threads;
  for (int r = 0; r < 4; ++r) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        if (!s.BeginRead(30000)) continue;
        // Each side raises its own mark first and then looks for the other's, so whichever comes
        // second sees the first while it stands.
        ++readers;
        if (writing.load()) ++overlaps;
        --readers;
        s.EndRead();
      }
    });
  }
  TStep writer([&] {
    for (int round = 0; round < 50; ++round) {
      if (!s.BeginWrite(30000)) return false;
      writing = true;
      if (readers.load() != 0) ++overlaps;
      // Gives the readers a chance to run while the writing mark is up.
      std::this_thread::yield();
      writing = false;
      s.EndWrite();
    }
    return true;
  });
  // The 10 s limit covers all 50 rounds, so a writer starved by the readers aborts here before its
  // own 30 s timeout.
  EXPECT_TRUE(writer.Result("writer among 4 readers"));
  stop = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
}

TEST(CriticalSectionWithSection, ReentrantForItsThreadAndClosedToOthersUntilTheLastLeave) {
  TCriticalSectionWithSection cs;
  // The try needs a thread of its own, because the section lets its owner in again. It leaves at
  // once if it got in, so the probe changes nothing.
  auto otherGetsIn = [&] {
    TStep other([&] {
      const bool in = cs.TryEnter();
      if (in) cs.Leave();
      return in;
    });
    return other.Result("TryEnter from another thread");
  };
  cs.Enter();
  EXPECT_TRUE(cs.TryEnter());
  // Two entries need two leaves: after this one the section is still held, as the next check
  // shows.
  cs.Leave();
  EXPECT_FALSE(otherGetsIn());
  cs.Leave();
  EXPECT_TRUE(otherGetsIn());
}

TEST(CriticalSectionWithSection, GuardsSharedDataThroughLockGuard) {
  TCriticalSectionWithSection cs;
  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        std::lock_guard<TCriticalSectionWithSection> guard(cs);
        // A second guard on the same thread would deadlock with a lock that is not reentrant. The
        // counter is a plain integer, so the 4 * 2000 = 8000 increments add up only if the section
        // keeps the threads apart.
        std::lock_guard<TCriticalSectionWithSection> again(cs);
        ++counter;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 8000);
}

}  // namespace
