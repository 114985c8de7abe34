/*
 * Drives the lock that lets threads enter together plainly or one alone exclusively, with nesting,
 * time-outs, a callback and a fixed number of thread slots. Most tests give steps to actor
 * threads, since the lock tells threads apart and one thread could not show another waiting. Steps
 * are awaited with a deadline, so a deadlock ends the program with a message. Further tests cover
 * the global instance made at startup and a lock used while the process is ending.
 */
#include "foundation/Global_SyncThreadAccessManager.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "support/TempEnvironment.h"
#include "support/CapturedDialogs.h"

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;
using TManager = TSyncThreadAccessManager;

// A thread that runs the jobs given to it in order, so a test drives several threads step
// by step and sees a step that never ends.
class TActor {
 public:
  // The thread starts running here, so thread_ has to stay the last member: the mutex, the queue
  // and stop_ must be constructed before Run uses them.
  TActor() : thread_([this] { Run(); }) {}
  // Jobs already posted are still run before the join returns. A job that waits for ever would
  // block here, which is why tests free the lock before their actors go out of scope.
  ~TActor() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  std::future<bool> Post(std::function<bool()> job) {
    // The packaged task carries the result, or an exception thrown by the job, to the future. The
    // future must be fetched before the task is moved into the queue.
    std::packaged_task<bool()> task(std::move(job));
    std::future<bool> done = task.get_future();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(task));
    }
    wake_.notify_one();
    return done;
  }
  bool Do(std::function<bool()> job);

 private:
  void Run() {
    for (;;) {
      std::packaged_task<bool()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is tested under the lock, so neither a spurious wake-up nor a notification
        // sent before the wait began does harm.
        wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
        // Testing the queue instead of stop_ lets the remaining jobs finish before the thread
        // ends.
        if (jobs_.empty()) return;
        task = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // The job runs without the mutex, so a test can post further jobs while this one is blocked
      // in the lock under test.
      task();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<bool()>> jobs_;
  bool stop_ = false;
  std::thread thread_;
};

// A hung lock cannot be joined: the test program ends with a message instead of hanging.
bool Await(std::future<bool>& done, const char* step, std::chrono::milliseconds deadline = 10s) {
  if (done.wait_for(deadline) != std::future_status::ready) {
    std::fprintf(stderr, "DEADLOCK: \"%s\" did not finish within %lld ms\n", step,
                 static_cast<long long>(deadline.count()));
    std::fflush(stderr);
    std::abort();
  }
  // get rethrows an exception from the job and uses up the future, so a step can be awaited just
  // once.
  return done.get();
}

// Returns after the job has ended, which fixes the order of steps across several actors. A step
// that is expected to block has to go through Post instead.
bool TActor::Do(std::function<bool()> job) {
  std::future<bool> done = Post(std::move(job));
  return Await(done, "actor step");
}

// A true result shows merely that the step had not ended within the given time. A step that should
// wait but ends early makes this return false at once.
bool StillWaiting(std::future<bool>& done, std::chrono::milliseconds forAtLeast = 100ms) {
  return done.wait_for(forAtLeast) == std::future_status::timeout;
}

// Each thread's slot cache; a stale value from another manager is corrected by the call.
thread_local int32_t tlsIndex = -1;

// With a time-out of 0 the entry must succeed without waiting, which the tests use to show that
// the lock is free; with INFINITE it waits as long as needed.
bool Enter(TManager& m, bool exclusive, uint32_t timeoutMs, const TManager::TNotifyEvent& cb = {}) {
  return m.SyncAccess(true, tlsIndex, exclusive, cb, timeoutMs);
}
bool Leave(TManager& m, bool exclusive, const TManager::TNotifyEvent& cb = {}) {
  return m.SyncAccess(false, tlsIndex, exclusive, cb, INFINITE);
}

class SyncThreadAccessTest : public ::testing::Test {
 protected:
  std::unique_ptr<TManager> manager_ = std::make_unique<TManager>();
  // The reference must be declared after manager_, because members are initialised in the order of
  // their declaration.
  TManager& m = *manager_;
};

// Eight readers and one writer work against each other, and overlaps counts all breaches of the
// rules, including entries that should have succeeded. Failures are counted in atomics and checked
// by the main thread at the end.
TEST_F(SyncThreadAccessTest, PlainReadersAndAnExclusiveWriterNeverOverlap) {
  std::atomic<int> inside{0};
  std::atomic<bool> writing{false};
  std::atomic<bool> stop{false};
  std::atomic<int> overlaps{0};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 8; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        if (!Enter(m, false, INFINITE)) {
          ++overlaps;
          return;
        }
        // Raised after entering and lowered before leaving, so a writer that sees a value other
        // than 0 has really met a reader inside.
        ++inside;
        if (writing.load() || m.ExclusiveActive()) ++overlaps;
        // A nested plain entry of a thread inside never waits.
        if (!Enter(m, false, 0) || !Leave(m, false)) ++overlaps;
        --inside;
        Leave(m, false);
        ++reads;
      }
    });
  }
  // The writer starts once a reader has read: on a busy machine its rounds could otherwise
  // all pass before any reader thread ran, and nothing would be shown.
  const TClock::time_point bound = TClock::now() + 10s;
  while (reads.load() == 0 && TClock::now() < bound) std::this_thread::yield();
  // The writer is an actor, so a deadlock runs into the deadline of Await; joining a plain thread
  // would hang.
  TActor writer;
  std::future<bool> done = writer.Post([&] {
    for (int round = 0; round < 40; ++round) {
      if (!Enter(m, true, INFINITE)) return false;
      if (inside.load() != 0 || !m.ExclusiveActive()) ++overlaps;
      writing = true;
      std::this_thread::yield();
      writing = false;
      Leave(m, true);
      if (m.ExclusiveActive()) ++overlaps;
    }
    return true;
  });
  EXPECT_TRUE(Await(done, "exclusive writer among 8 readers"));
  // The readers loop until this is set and use locals of the test by reference, so they must be
  // joined before those go out of scope.
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_GT(reads.load(), 0);
}

// Each case lets one thread hold the lock while another asks for something it cannot get within
// 150 ms. The failed attempt must wait that long, leave no trace and keep a plain entry the caller
// already had.
TEST_F(SyncThreadAccessTest, TimeOutsKeepTheirBoundAndLeaveEveryoneFreeAtOnce) {
  struct Case {
    const char* name;
    bool holderExclusive;
    bool callerInside;
    bool callerExclusive;
  };
  const Case cases[] = {
      {"plain entry while another holds exclusive access", true, false, false},
      {"exclusive entry while another is inside", false, false, true},
      {"exclusive entry while another holds exclusive access", true, false, true},
      {"a thread inside asks for exclusive access while another is inside", false, true, true},
  };
  constexpr uint32_t kBound = 150;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new manager for each case keeps slots and counts apart. It is declared before the actors,
    // so their threads are joined before it is destroyed.
    TManager local;
    TActor holder, caller, probe;
    ASSERT_TRUE(holder.Do([&] { return Enter(local, c.holderExclusive, INFINITE); }));
    if (c.callerInside) {
      ASSERT_TRUE(caller.Do([&] { return Enter(local, false, INFINITE); }));
    }
    std::chrono::milliseconds waited{};
    EXPECT_FALSE(caller.Do([&] {
      // Timed on the caller's own thread, so the delay in handing the job over does not count.
      const auto t0 = TClock::now();
      const bool entered = Enter(local, c.callerExclusive, kBound);
      waited = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - t0);
      return entered;
    }));
    // The measured wait has to lie between 150 and 650 ms; the margin above allows for a busy
    // machine.
    EXPECT_GE(waited.count(), kBound);
    EXPECT_LE(waited.count(), kBound + 500);
    // The failed entry holds nothing: a plain holder's neighbours get in without waiting.
    if (!c.holderExclusive) {
      EXPECT_TRUE(probe.Do([&] { return Enter(local, false, 0) && Leave(local, false); }));
    }
    EXPECT_EQ(local.ExclusiveActive(), c.holderExclusive);
    ASSERT_TRUE(holder.Do([&] { return Leave(local, c.holderExclusive); }));
    if (c.callerInside) {
      // Still inside plainly after the failed exclusive attempt.
      EXPECT_FALSE(probe.Do([&] { return Enter(local, true, 50); }));
      ASSERT_TRUE(caller.Do([&] { return Leave(local, false); }));
    }
    // With holder and caller gone, exclusive entry must work without waiting, which it could not
    // do if the failed attempt had kept a slot.
    EXPECT_TRUE(probe.Do([&] { return Enter(local, true, 0) && Leave(local, true); }));
  }
}

// Two entries and one leave keep the depth at 1, so the other thread's exclusive attempt times
// out. The second leave brings it to 0 and frees the slot.
TEST_F(SyncThreadAccessTest, NestedPlainEntriesReleaseTheSlotAtTheLastLeave) {
  TActor a, probe;
  ASSERT_TRUE(a.Do([&] { return Enter(m, false, INFINITE) && Enter(m, false, INFINITE) && Leave(m, false); }));
  EXPECT_FALSE(probe.Do([&] { return Enter(m, true, 50); }));
  ASSERT_TRUE(a.Do([&] { return Leave(m, false); }));
  EXPECT_TRUE(probe.Do([&] { return Enter(m, true, 0) && Leave(m, true); }));
}

// A thread already inside can go on to exclusive access without leaving first. It waits for the
// other thread, and ExclusiveActive stays false until access is really granted.
TEST_F(SyncThreadAccessTest, InsideThenExclusiveWaitsForTheOthersAndStaysInsideAfterwards) {
  TActor a, other;
  ASSERT_TRUE(a.Do([&] { return Enter(m, false, INFINITE); }));
  ASSERT_TRUE(other.Do([&] { return Enter(m, false, INFINITE); }));
  std::future<bool> exclusive = a.Post([&] { return Enter(m, true, INFINITE); });
  EXPECT_TRUE(StillWaiting(exclusive));
  EXPECT_FALSE(m.ExclusiveActive());
  ASSERT_TRUE(other.Do([&] { return Leave(m, false); }));
  ASSERT_TRUE(Await(exclusive, "exclusive entry after the other thread left"));
  EXPECT_TRUE(m.ExclusiveActive());
  EXPECT_FALSE(other.Do([&] { return Enter(m, false, 50); }));

  // The exclusive leave undoes the exclusive entry alone. The plain entry from before still counts
  // and needs a leave of its own, or the last exclusive attempt could not succeed.
  ASSERT_TRUE(a.Do([&] { return Leave(m, true); }));
  EXPECT_FALSE(m.ExclusiveActive());
  // Plainly inside: others may read along, but not take it exclusively.
  EXPECT_TRUE(other.Do([&] { return Enter(m, false, 0) && Leave(m, false); }));
  EXPECT_FALSE(other.Do([&] { return Enter(m, true, 50); }));
  ASSERT_TRUE(a.Do([&] { return Leave(m, false); }));
  EXPECT_TRUE(other.Do([&] { return Enter(m, true, 0) && Leave(m, true); }));
}

// The callback runs once when exclusive access is gained and once before it is given up, and sees
// it active both times. Calls back into the lock from there return true without being counted.
TEST_F(SyncThreadAccessTest, ReentryFromOnExclusiveReturnsTrueAndChangesNothing) {
  std::vector<bool> activeSeen;
  bool reentriesTrue = true;
  const TManager::TNotifyEvent onExclusive = [&](TManager& sender) {
    activeSeen.push_back(sender.ExclusiveActive());
    // These calls are deliberately unbalanced: one plain entry against two plain leaves. If they
    // were counted, the surplus leave would upset the depth.
    reentriesTrue = reentriesTrue && Enter(sender, false, 0) && Enter(sender, true, 0) &&
                    Leave(sender, true) && Leave(sender, false) && Leave(sender, false);
    sender.RegisterCurrentThread();
  };
  TActor a, probe;
  ASSERT_TRUE(a.Do([&] { return Enter(m, true, INFINITE, onExclusive); }));
  ASSERT_TRUE(a.Do([&] { return Leave(m, true, onExclusive); }));
  EXPECT_TRUE(reentriesTrue);
  EXPECT_EQ(activeSeen, (std::vector<bool>{true, true}));
  // One leave was enough: the re-entries counted nothing.
  EXPECT_FALSE(m.ExclusiveActive());
  EXPECT_TRUE(probe.Do([&] { return Enter(m, false, 0) && Leave(m, false); }));

  // A failed attempt calls it too.
  ASSERT_TRUE(probe.Do([&] { return Enter(m, false, 0); }));
  EXPECT_FALSE(a.Do([&] { return Enter(m, true, 30, onExclusive); }));
  // The third entry is false because the failed attempt calls back without exclusive access being
  // active.
  EXPECT_EQ(activeSeen, (std::vector<bool>{true, true, false}));
  ASSERT_TRUE(probe.Do([&] { return Leave(m, false); }));
}

TEST_F(SyncThreadAccessTest, The65thThreadIsRefusedWithALogLine) {
  std::vector<std::string> lines;
  std::mutex linesLock;
  // The refusal is logged on another thread, so the list has its own mutex. The sink refers to
  // locals of this test and must be replaced before they are gone.
  TLogLineSink previous = SetLogLineSink([&](const std::string& line, bool) {
    std::lock_guard<std::mutex> lock(linesLock);
    lines.push_back(line);
  });
  // With 64 slots and one taken by the creating thread, 63 more threads fill the table.
  constexpr int kOthers = TManager::kMaxThreads - 1;  // the creating thread has slot 0
  std::latch registered(kOthers);
  std::latch finish(1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kOthers; ++i) {
    threads.emplace_back([&] {
      m.RegisterCurrentThread();
      registered.count_down();
      finish.wait();  // alive, so no thread id is handed out twice
    });
  }
  // The extra thread may start only when all 63 are registered; otherwise it could still get a
  // free slot and the refusal would not happen.
  registered.wait();
  EXPECT_EQ(m.ThreadCount(), TManager::kMaxThreads);

  TActor extra;
  EXPECT_FALSE(extra.Do([&] { return Enter(m, false, 0); }));
  // Registering without a free slot has no result to report, but it must return instead of waiting
  // or ending the program.
  EXPECT_TRUE(extra.Do([&] {
    m.RegisterCurrentThread();
    return true;
  }));
  finish.count_down();
  for (std::thread& t : threads) t.join();
  SetLogLineSink(previous);

  // The count is still 64 after the threads have ended, so it must not be read as the number of
  // living threads.
  EXPECT_EQ(m.ThreadCount(), TManager::kMaxThreads);
  bool logged = false;
  for (const std::string& line : lines) logged = logged || line.find("all 64 thread slots are in use") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_TRUE(Enter(m, true, 0) && Leave(m, true));

  // The ended threads gave their slots back: later threads get in, again and again.
  for (int round = 0; round < 3; ++round) {
    std::vector<std::thread> later;
    std::atomic<int> entered{0};
    for (int i = 0; i < kOthers; ++i)
      later.emplace_back([&] {
        // A new thread starts with no slot known, so the call has to find one. Three rounds of 63
        // threads make 189 entries on 64 slots, which works only if slots are used again.
        int32_t index = -1;
        if (m.SyncAccess(true, index, false, {}, 1000) && m.SyncAccess(false, index, false, {}, 1000)) ++entered;
      });
    for (std::thread& t : later) t.join();
    EXPECT_EQ(entered.load(), kOthers) << "round " << round;
  }
  EXPECT_EQ(m.ThreadCount(), TManager::kMaxThreads);
  EXPECT_TRUE(Enter(m, true, 0) && Leave(m, true));
}

TEST_F(SyncThreadAccessTest, LeaveWithoutEnterShowsTheFatalMessageAndReturns) {
  // The captured dialogs take the place of real ones, so the fatal message is recorded and does
  // not wait for a user. The previous object must be set again before this local is destroyed.
  TCapturedDialogs dialogs;
  IUserDialogs* previous = SetUserDialogs(&dialogs);
  TLogLineSink previousSink = SetLogLineSink([](const std::string&, bool) {});
  TActor a, probe;
  int32_t id = 0;
  EXPECT_FALSE(a.Do([&] {
    // The message names the thread that made the mistake, so the id has to be read on the actor
    // and not on the main thread.
    id = GetCurrentThreadID();
    return Leave(m, false);
  }));
  // Balanced calls still work, and one leave too many is caught again.
  EXPECT_TRUE(a.Do([&] { return Enter(m, false, INFINITE) && Leave(m, false); }));
  // Also refused for an exclusive leave, and with the same text, which is why the list below
  // expects the message twice.
  EXPECT_FALSE(a.Do([&] { return Leave(m, true); }));
  SetUserDialogs(previous);
  SetLogLineSink(previousSink);

  const std::string expected = "Fatal program error|MOX CommandlistManager exception in thread-ID: " +
                               std::to_string(id) + "\r\n - Please restart software -";
  EXPECT_EQ(dialogs.messages, (std::vector<std::string>{expected, expected}));
  EXPECT_EQ(dialogs.lastTimeOutMs, 20000u);
  EXPECT_EQ(dialogs.lastFlags, 0u);
  // A refused leave must not push the counts out of step: another thread still gets exclusive
  // access without waiting.
  EXPECT_TRUE(probe.Do([&] { return Enter(m, true, 0) && Leave(m, true); }));
}

// Both threads inside plainly ask for exclusive access at the same moment: the first to
// get the gate must be able to take the other's slot.
TEST_F(SyncThreadAccessTest, TwoInsideThreadsAskingForExclusiveAccessBothComplete) {
  TActor a, b;
  std::atomic<int> holders{0};
  std::atomic<int> overlaps{0};
  for (int round = 0; round < 20; ++round) {
    std::latch bothInside(2);
    auto job = [&] {
      if (!Enter(m, false, INFINITE)) return false;
      // Neither thread asks for exclusive access until both are inside. Without this meeting point
      // one could finish its turn before the other arrives, and the conflict would not arise.
      bothInside.arrive_and_wait();
      if (!Enter(m, true, INFINITE)) return false;
      // fetch_add returns the value before the addition, so anything but 0 means the other thread
      // was in its exclusive part too.
      if (holders.fetch_add(1) != 0) ++overlaps;
      std::this_thread::yield();
      holders.fetch_sub(1);
      return Leave(m, true) && Leave(m, false);
    };
    std::future<bool> doneA = a.Post(job);
    std::future<bool> doneB = b.Post(job);
    EXPECT_TRUE(Await(doneA, "inside thread A asking for exclusive access"));
    EXPECT_TRUE(Await(doneB, "inside thread B asking for exclusive access"));
  }
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_FALSE(m.ExclusiveActive());
}

// A starting thread registers (gate held, no time-out, waiting for the inside thread's
// slot) while the inside thread asks for exclusive access.
TEST_F(SyncThreadAccessTest, RegistrationWhileAnInsideThreadAsksForExclusiveAccessCompletes) {
  TActor inside;
  // The delays shift the order of the two requests: with 0 ms either may come first, with 20 ms
  // the registration most likely waits already. Repeating the series gives the rare orders another
  // chance.
  for (const auto delay : {0ms, 2ms, 20ms, 0ms, 2ms, 20ms}) {
    ASSERT_TRUE(inside.Do([&] { return Enter(m, false, INFINITE); }));
    // A new actor in each pass, because a thread that is already registered would not go through
    // the registration again.
    TActor starting;
    std::future<bool> registered = starting.Post([&] {
      m.RegisterCurrentThread();
      return true;
    });
    std::this_thread::sleep_for(delay);
    std::future<bool> exclusive = inside.Post([&] { return Enter(m, true, INFINITE) && Leave(m, true) && Leave(m, false); });
    EXPECT_TRUE(Await(registered, "registration of a starting thread"));
    EXPECT_TRUE(Await(exclusive, "exclusive entry of the inside thread"));
  }
  EXPECT_FALSE(m.ExclusiveActive());
}

// A thread that is already inside must not wait when it registers, even while another registration
// is blocked by that very thread. If it did wait, neither could go on.
TEST_F(SyncThreadAccessTest, RegistrationOfAThreadInsideReturnsAtOnce) {
  TActor inside, starting;
  ASSERT_TRUE(inside.Do([&] { return Enter(m, false, INFINITE); }));
  std::future<bool> registered = starting.Post([&] {
    m.RegisterCurrentThread();
    return true;
  });
  EXPECT_TRUE(StillWaiting(registered, 30ms));
  EXPECT_TRUE(inside.Do([&] {
    m.RegisterCurrentThread();
    return true;
  }));
  // This leave is what the starting thread is waiting for, so its registration can end only now.
  ASSERT_TRUE(inside.Do([&] { return Leave(m, false); }));
  EXPECT_TRUE(Await(registered, "registration after the inside thread left"));
}

class SyncThreadAccessUnitTest : public ::testing::Test {
 protected:
  void TearDown() override {
    while (StartupManager_AnnouncementCount() > 0) StartupManager_FinalizeUnit("x");
    if (IsGlobaleDefinitionenSetUp()) FinalizeGlobaleDefinitionen();
  }
  TTempEnvironment env_;
};

// The thread that initialises the unit takes the first slot, hence a count of 1. Finalising has to
// free the manager and take back the announcement made on the way.
TEST_F(SyncThreadAccessUnitTest, TheFirstInstanceCreatesTheManagerWithItsThreadRegistered) {
  InitUnit_Global_SyncThreadAccessManager();
  ASSERT_TRUE(IsFirstApplicationInstance());
  ASSERT_NE(SyncThreadAccessManager, nullptr);
  EXPECT_EQ(SyncThreadAccessManager->ThreadCount(), 1);
  FinalizeUnit_Global_SyncThreadAccessManager();
  EXPECT_EQ(SyncThreadAccessManager, nullptr);
  EXPECT_EQ(StartupManager_AnnouncementCount(), 0);
}

}  // namespace

// The main thread's thread-locals go before the program's statics; a static that enters
// the lock as it is destroyed must still find a slot, as a command store held by a static
// does at the end of a program.
TEST(SyncThreadAccessAtExit, AStaticThatEntersAfterTheMainThreadsLocalsAreGoneEndsCleanly) {
  // The case needs a process that really ends, so it runs in a child whose exit code tells the
  // result: 0 for success, 2 if the first entry fails, 3 if the one during destruction fails.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct TEntersAtExit {
      TManager manager;
      ~TEntersAtExit() {
        // A local index is used because the thread-local cache may already be gone when this
        // destructor runs.
        int32_t index = -1;
        // _Exit leaves without running further destructors; calling exit again while the program
        // is already exiting would be undefined.
        if (!manager.SyncAccess(true, index, false, {}, 1000)) std::_Exit(3);
        manager.SyncAccess(false, index, false, {}, 1000);
      }
    };
    // Being local to the child's branch, the static is constructed there and not in the parent,
    // whose own exit is not affected.
    static TEntersAtExit user;
    int32_t index = -1;
    if (!user.manager.SyncAccess(true, index, false, {}, 1000)) std::_Exit(2);
    user.manager.SyncAccess(false, index, false, {}, 1000);
    // std::exit destroys this thread's thread-locals and then the statics, which is the order
    // under test; _exit would skip both.
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
