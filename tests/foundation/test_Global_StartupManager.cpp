/*
 * Checks how program starts share one instance: command line parts are joined to file names,
 * handed over through the registry manager, announced by a named event and taken by a callback.
 * Startup announcements are counted, and the shared objects live until the count is back to zero.
 * Tests that hand over files therefore announce a unit first, and TearDown ends whatever is still
 * announced.
 */
#include "foundation/Global_StartupManager.h"

#include <gtest/gtest.h>

#include <fstream>

#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "platform/NamedEvent.h"
#include "support/TempEnvironment.h"

namespace fs = std::filesystem;

namespace {

// Parts are joined with spaces until one contains a dot, so "a", "b", "c.MOX_Project_ORVEL" become
// one name. Parts left over without a dot are dropped. An existing path ends a name by itself;
// otherwise "My Show" would be merged with "y.wav".
TEST(CommandLineNames, JoinSplitNamesDropLeftoversAndTakeExistingPathsWhole) {
  TTempEnvironment env;
  const fs::path existing = env.Root() / "My Show";  // a folder: no "." in its name
  fs::create_directory(existing);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{"a", "b", "c.MOX_Project_ORVEL", ".x"}, {"a b c.MOX_Project_ORVEL", ".x"}},
      {{"/tmp/My", "Big", "Show.MOX_Project_ORVEL"}, {"/tmp/My Big Show.MOX_Project_ORVEL"}},
      {{"x.wav", "a", "b"}, {"x.wav"}},
      {{"a", "b"}, {}},
      {{}, {}},
      {{existing.string(), "y.wav"}, {existing.string(), "y.wav"}},
  };
  for (const Case& c : cases) EXPECT_EQ(CollectCommandLineFileNames(c.args), c.names);
}

class StartupManagerTest : public ::testing::Test {
 protected:
  // The announcements are counted and not matched by label, so "x" can end them all.
  void TearDown() override {
    while (StartupManager_AnnouncementCount() > 0) StartupManager_FinalizeUnit("x");
    if (IsGlobaleDefinitionenSetUp()) FinalizeGlobaleDefinitionen();
  }
  TTempEnvironment env_;
};

TEST_F(StartupManagerTest, SameLabelCountsTwiceAndOnlyTheLastEndReleasesTheInstance) {
  EXPECT_TRUE(StartupManager_InitUnit("Same"));
  EXPECT_TRUE(StartupManager_InitUnit("Same"));
  EXPECT_EQ(StartupManager_AnnouncementCount(), 2);
  EXPECT_TRUE(IsGlobaleDefinitionenSetUp());
  EXPECT_TRUE(StartupManager_FinalizeUnit("Same"));
  EXPECT_NE(GetOpenFilesEvent(), nullptr) << "the first end must not free the shared objects";
  EXPECT_TRUE(StartupManager_FinalizeUnit("Same"));
  EXPECT_EQ(GetOpenFilesEvent(), nullptr);
}

// The event has to be reset before the list is read: reset afterwards, it could wipe out the
// signal for a name posted in between, which would then wait unnoticed.
TEST_F(StartupManagerTest, HandOverResetsBeforeTakingSoNoNameIsStranded) {
  ASSERT_TRUE(StartupManager_InitUnit("Application"));
  ProgIDPrefix = "MOX.ORVEL server";
  PassCommandLineFilesToOpen(false, {"one.MOX_Project_ORVEL", ".switch"});
  ASSERT_TRUE(GetOpenFilesEvent()->IsSet());

  std::vector<std::string> opened;
  const int n = TakeFilesToOpen([&](const std::string& name) {
    opened.push_back(name);
    // Another start hands over a name while this one is being opened.
    if (opened.size() == 1) PassCommandLineFilesToOpen(false, {"late.wav"});
  });
  // The late name was either taken in this pass or left with the event set again.
  if (n == 3) {
    EXPECT_EQ(opened, (std::vector<std::string>{"one.MOX_Project_ORVEL", ".SWITCH", "late.wav"}));
  } else {
    EXPECT_TRUE(GetOpenFilesEvent()->IsSet());
  }
  // Collects the late name if the first pass did not; if it did, this pass finds nothing and
  // opened.back() is still "late.wav".
  TakeFilesToOpen([&](const std::string& name) { opened.push_back(name); });
  EXPECT_EQ(opened.back(), "late.wav");
  EXPECT_FALSE(GetOpenFilesEvent()->IsSet());
  EXPECT_EQ(TakeFilesToOpen([](const std::string&) { FAIL(); }), 0);
}

TEST_F(StartupManagerTest, AFailingOpenEndsTheLoopAndKeepsTheRest) {
  ASSERT_TRUE(StartupManager_InitUnit("Application"));
  PassCommandLineFilesToOpen(false, {"a.wav", "b.wav"});
  // The result is 1 because a.wav had been taken before its opening failed. It is not put back,
  // while b.wav stays listed and comes before c.wav next time.
  EXPECT_EQ(TakeFilesToOpen([](const std::string&) { throw std::runtime_error("cannot"); }), 1);
  PassCommandLineFilesToOpen(false, {"c.wav"});
  std::vector<std::string> opened;
  TakeFilesToOpen([&](const std::string& name) { opened.push_back(name); });
  EXPECT_EQ(opened, (std::vector<std::string>{"b.wav", "c.wav"}));
}

}  // namespace
