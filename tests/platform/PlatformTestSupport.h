#pragma once
// Shared helpers of the platform tests: a private set of user folders, and child
// processes to test behaviour across processes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Registry.h"

namespace platform_test {

// Points HOME, the XDG folders and the registry at a fresh temporary folder, and
// restores everything afterwards, so no test touches the real home folder.
class TTestEnvironment {
 public:
  TTestEnvironment() {
    std::string pattern = (std::filesystem::temp_directory_path() / "platform_test_XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    std::filesystem::create_directories((root_ / "home").string());
    std::filesystem::create_directories((root_ / "config").string());
    std::filesystem::create_directories((root_ / "runtime").string());
    SetEnv("HOME", (root_ / "home").string());
    SetEnv("XDG_CONFIG_HOME", (root_ / "config").string());
    SetEnv("XDG_DATA_HOME", (root_ / "data").string());
    SetEnv("XDG_RUNTIME_DIR", (root_ / "runtime").string());
    platform::SetRegistryFolderForTests(root_ / "registry");
  }
  ~TTestEnvironment() {
    platform::SetRegistryFolderForTests({});
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TTestEnvironment(const TTestEnvironment&) = delete;
  TTestEnvironment& operator=(const TTestEnvironment&) = delete;

  const std::filesystem::path& Root() const { return root_; }

  // Sets (or with nullopt unsets) a variable until the environment ends.
  void SetEnv(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }

 private:
  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class PlatformTest : public ::testing::Test {
 protected:
  TTestEnvironment env_;
};

// One byte at a time in one direction between parent and child.
struct TPipe {
  int readFd = -1;
  int writeFd = -1;
  void Send(char c) const { (void)!write(writeFd, &c, 1); }
  // The byte received, or 0 when none came within TimeoutMs (so a broken test cannot hang).
  char Receive(int timeoutMs = 5000) const {
    pollfd waiting{readFd, POLLIN, 0};
    char c = 0;
    if (poll(&waiting, 1, timeoutMs) == 1 && read(readFd, &c, 1) == 1) return c;
    return 0;
  }
};

// A forked child that runs Body and exits with its result; the body must not use
// gtest assertions (they would report in the child), it returns 0 for success.
class TChildProcess {
 public:
  using TBody = std::function<int(const TPipe& toParent, const TPipe& fromParent)>;

  explicit TChildProcess(const TBody& body) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      close(up[0]);
      close(down[1]);
      int code = 98;
      try {
        code = body(TPipe{-1, up[1]}, TPipe{down[0], -1});
      } catch (...) {
        code = 99;
      }
      _exit(code);
    }
    close(up[1]);
    close(down[0]);
    fromChild_ = TPipe{up[0], -1};
    toChild_ = TPipe{-1, down[1]};
  }
  ~TChildProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Join();
    }
    close(fromChild_.readFd);
    close(toChild_.writeFd);
  }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  void Send(char c) const { toChild_.Send(c); }
  char Receive(int timeoutMs = 5000) const { return fromChild_.Receive(timeoutMs); }
  // Exit code of the child, or -signal when it was killed.
  int Join() {
    if (pid_ <= 0) return exitCode_;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return exitCode_;
  }

 private:
  pid_t pid_ = -1;
  int exitCode_ = -1;
  TPipe fromChild_;
  TPipe toChild_;
};

}  // namespace platform_test
