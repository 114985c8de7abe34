// Window tests run on Qt's offscreen platform with a private runtime folder, inside one
// application object.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char runtime[] = "/tmp/orvel-forms-tests-XXXXXX";
  if (::mkdtemp(runtime)) {
    ::chmod(runtime, 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  }
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(runtime, ec);
  return result;
}
