#include <QCoreApplication>
#include <gtest/gtest.h>

// The command server and client tests need an event loop for their sockets.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
