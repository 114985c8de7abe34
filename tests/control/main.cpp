#include <QGuiApplication>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

// The command server and client tests need an event loop for their sockets; the cues that
// freeze the 3D output start its screen, which draws text: offscreen (unless another
// platform is named), with a private runtime folder.
int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string runtime = "/tmp/orvel-control-tests-XXXXXX";
  const bool ownRuntime = ::mkdtemp(runtime.data()) != nullptr;
  if (ownRuntime) {
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  int result = 0;
  {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  std::error_code ec;
  if (ownRuntime) std::filesystem::remove_all(runtime, ec);
  return result;
}
