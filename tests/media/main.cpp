#include <gtest/gtest.h>

#include "foundation/FileTypes.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  BuildFileTypeTables();  // which names count as streaming media
  return RUN_ALL_TESTS();
}
