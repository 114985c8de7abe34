// Window tests run on Qt's offscreen platform (unless QT_QPA_PLATFORM names another) with
// a private runtime folder, inside one application object.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include "foundation/InputState.h"
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// Each test starts with no key or button held: a key pressed by the test before and never
// let go would otherwise still count as held (as Escape, it cancels a copy or a load).
class TFreshInputStateEachTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { ResetInputStateForTests(); }
};

// The main of a window-test program; each such program names its runtime folder. A
// program whose cases need a real X server may ask for the xcb platform; otherwise the
// tests run offscreen unless QT_QPA_PLATFORM names another (xcb under xvfb-run, to time
// on a display).
inline int RunWindowTests(int argc, char** argv, const char* name, const char* platform = nullptr) {
  if (platform)
    ::setenv("QT_QPA_PLATFORM", platform, 1);
  else
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string pattern = std::string("/tmp/orvel-") + name + "-tests-XXXXXX";
  std::vector<char> runtime(pattern.begin(), pattern.end());
  runtime.push_back(0);
  if (::mkdtemp(runtime.data())) {
    ::chmod(runtime.data(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.data(), 1);
  }
  QApplication app(argc, argv);
  InstallKeyStateTracker();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new TFreshInputStateEachTest);
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(runtime.data(), ec);
  return result;
}
