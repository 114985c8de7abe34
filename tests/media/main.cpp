#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/FileTypes.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Players' decode threads would ask for real-time scheduling; tests never do.
  ::setenv("ORVEL_NO_REALTIME", "1", 0);
  BuildFileTypeTables();  // which names count as streaming media
  return RUN_ALL_TESTS();
}
