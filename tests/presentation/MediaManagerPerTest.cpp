// Every test of this program runs with the streaming-media manager, as the program does:
// the media objects of load-object commands are freed by it once released, so a test that
// makes such commands leaves nothing behind. Tests that set the manager up themselves
// find it there; one that ends it gets a new one for the next test.
#include <gtest/gtest.h>

#include "media/KEL_StreamingMEDIA_Manager.h"

namespace {

class TMediaManagerPerTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { InitializeStreamingMediaUnit(); }
  // After the test's fixture is gone: the manager frees every media object still listed.
  void OnTestEnd(const ::testing::TestInfo&) override { FinalizeStreamingMediaUnit(); }
};

const bool gInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TMediaManagerPerTest);
  return true;
}();

}  // namespace
