#pragma once
// A save killed at a random moment: a child process saves one content and then the other
// over and over, and is killed by SIGKILL after a random delay once its first save is
// done. The caller then checks the file on disk: the old content or the new one, never a
// torn one. The delay is the fault's moment, not a timing that the test waits on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

// One round: save(0) once, tell the parent, then save(1), save(0), ... until killed.
// False when the child died before its first save or was not killed mid-loop.
inline bool KillASaveMidway(const std::function<void(int which)>& save, std::mt19937& random,
                            int maxDelayMicroseconds = 20000) {
  int ready[2];
  if (::pipe(ready) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::close(ready[0]);
    save(0);
    const char one = 1;
    if (::write(ready[1], &one, 1) != 1) ::_exit(2);
    for (int which = 1;; which ^= 1) save(which);
  }
  ::close(ready[1]);
  char got = 0;
  const bool started = ::read(ready[0], &got, 1) == 1;
  ::close(ready[0]);
  if (started) {
    std::uniform_int_distribution<int> delay(0, maxDelayMicroseconds);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  return started && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The seed goes into the test's output, so a failing round can be run again.
inline std::mt19937 KilledSaveRandom() {
  const unsigned seed = std::random_device{}();
  ::testing::Test::RecordProperty("killed_save_seed", std::to_string(seed));
  std::printf("killed save seed %u\n", seed);
  return std::mt19937(seed);
}
