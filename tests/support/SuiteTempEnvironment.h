#pragma once
// A fixture base whose suite shares one private set of folders, made before its first test
// and removed after its last: the streaming-media unit keeps the folders it first saw for
// the program's life, so each test cannot have folders of its own.
#include <gtest/gtest.h>

#include "tests/support/TempEnvironment.h"

class TSuiteTempEnvironmentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { env_ = new TTempEnvironment(); }
  static void TearDownTestSuite() {
    delete env_;
    env_ = nullptr;
  }
  static inline TTempEnvironment* env_ = nullptr;
};
