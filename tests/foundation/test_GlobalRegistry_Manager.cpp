/*
 * Exercises the registry manager: handing file names over between processes, writing and detecting
 * file associations, and reading and writing settings. The fixture redirects the registry, the
 * home and the runtime folder to a temporary tree, then makes a manager that works on it. Tests
 * call that manager and read the keys back directly, so results are checked in the registry and
 * not just by return values. Because the fixture alters process-wide state (environment, prefix,
 * log sink, program path), TearDown has to put it all back before the next test.
 */
#include "foundation/GlobalRegistry_Manager.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "foundation/FileTypes.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "platform/PlatformPaths.h"
#include "platform/Registry.h"

namespace fs = std::filesystem;
using platform::THive;
using platform::TRegistryKey;

namespace {

// No such program has to exist; the path just turns up again in the icon and open command strings
// that the tests compare.
const char* const kProgram = "/opt/orvel/Orvel_server";

// Returns nullopt when the key cannot be opened, so that a comparison fails differently for a
// missing key than for a wrong default value.
std::optional<std::string> DefaultValue(THive hive, const std::string& key) {
  TRegistryKey k(hive, key, false, true);
  if (!k.IsOpen()) return std::nullopt;
  return k.ReadString("");
}

// The reference points into the global table. Tests that change the Associate flag copy the row
// first, so the table itself stays as built. An unknown extension throws, which fails the test
// instead of letting it go on with a wrong row.
const TFileTypeDescr& FindType(const std::string& extension) {
  for (const TFileTypeDescr& t : AllFileTypes)
    if (t.Extension == extension) return t;
  throw std::runtime_error("no file type " + extension);
}

// A private registry, runtime folder and home for each test.
class GlobalRegistryManagerTest : public ::testing::Test {
 protected:
  // The manager is made last, once folders, prefix, tables and log sink are in place, so whatever
  // it reads belongs to this test.
  void SetUp() override {
    char pattern[] = "/tmp/registry_manager_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "runtime");
    // The XDG rules ask for a runtime folder that its owner alone can access, hence mode 0700.
    chmod((root_ / "runtime").c_str(), 0700);
    SaveAndSet("HOME", root_ / "home");
    SaveAndSet("XDG_CONFIG_HOME", root_ / "home" / ".config");
    SaveAndSet("XDG_RUNTIME_DIR", root_ / "runtime");
    platform::SetRegistryFolderForTests(root_ / "Registry");
    platform::SetProgramFilePath(kProgram);
    savedPrefix_ = ProgIDPrefix;
    ProgIDPrefix = "MOX.ORVEL server";
    BuildFileTypeTables();
    // The sink captures this fixture, so it must be replaced before the fixture is destroyed;
    // TearDown does that right after it has freed the manager.
    previousSink_ = SetLogLineSink([this](const std::string& line, bool) { log_.push_back(line); });
    manager_ = std::make_unique<TGlobalRegistryManager>();
  }

  // The manager goes first, while its registry folder and the log sink still exist. The folder
  // tree goes last, when nothing is directed to it any longer.
  void TearDown() override {
    manager_.reset();
    SetLogLineSink(previousSink_);
    SetProgramIconGroupNames({});
    ProgIDPrefix = savedPrefix_;
    platform::SetProgramFilePath({});
    platform::SetRegistryFolderForTests({});
    for (const auto& [name, value] : savedEnv_) {
      // A variable that was not set before is removed again, since setting it to an empty text
      // would be a different state for code that tests for its presence.
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  void SaveAndSet(const std::string& name, const fs::path& value) {
    // The pointer from getenv may become invalid at the next setenv, so the old value is copied
    // into savedEnv_ before the variable is changed.
    const char* old = getenv(name.c_str());
    savedEnv_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }

  // Reads the hand-over key directly, without taking anything from it. A key that was not yet made
  // counts as an empty list.
  std::vector<std::string> HandOverValueNames() {
    TRegistryKey key(THive::CurrentUser, kFilesToOpenKey, false, true);
    return key.IsOpen() ? key.GetValueNames() : std::vector<std::string>{};
  }

  // Each successful take removes an entry, so the loop ends when the list is empty and leaves it
  // empty for the caller.
  std::vector<std::string> TakeAll() {
    std::vector<std::string> names;
    std::string name;
    while (manager_->TakeFileToOpen(name)) names.push_back(name);
    return names;
  }

  fs::path root_;
  std::string savedPrefix_;
  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
  TLogLineSink previousSink_;
  std::vector<std::string> log_;
  std::unique_ptr<TGlobalRegistryManager> manager_;
};

// Value names are the process id and a number. Posting a and b gives _0 and _1; taking a frees 0,
// and c then gets _0 but stands behind _1. Taking must therefore follow the order of the list:
// sorting by name would return c before b.
TEST_F(GlobalRegistryManagerTest, HandOverKeepsOrderAndUsesSmallestFreeNumber) {
  const std::string pid = std::to_string(getpid());
  const std::string a = (root_ / "a.MOX_Project_ORVEL").string();
  const std::string b = (root_ / "b.MOX_Macro").string();
  const std::string c = (root_ / "c.avi").string();

  ASSERT_TRUE(manager_->PostFileToOpen(a));
  ASSERT_TRUE(manager_->PostFileToOpen(b));
  EXPECT_EQ(HandOverValueNames(), (std::vector<std::string>{pid + "_0", pid + "_1"}));

  std::string taken;
  ASSERT_TRUE(manager_->TakeFileToOpen(taken));
  EXPECT_EQ(taken, a);
  // The freed number is used again, but the list stays in posting order.
  ASSERT_TRUE(manager_->PostFileToOpen(c));
  EXPECT_EQ(HandOverValueNames(), (std::vector<std::string>{pid + "_1", pid + "_0"}));
  EXPECT_EQ(TakeAll(), (std::vector<std::string>{b, c}));
  EXPECT_TRUE(log_.empty());
}

TEST_F(GlobalRegistryManagerTest, SwitchesAreUpperCasedAndNeverBecomePaths) {
  // A file named like the switch in the current folder must not turn it into a path.
  const fs::path previous = fs::current_path();
  // The current folder belongs to the whole process, so it is set back before the check and before
  // TearDown deletes root_.
  fs::current_path(root_);
  std::ofstream(root_ / ".PLAY") << "x";
  ASSERT_TRUE(manager_->PostFileToOpen(".minimized"));
  ASSERT_TRUE(manager_->PostFileToOpen(".Play"));
  const std::vector<std::string> taken = TakeAll();
  fs::current_path(previous);
  EXPECT_EQ(taken, (std::vector<std::string>{".MINIMIZED", ".PLAY"}));
}

// The three ways to come away empty are no key, an empty name to post, and a key without entries.
// None of them may write a log line, and a failed take must leave the caller's string as it was.
TEST_F(GlobalRegistryManagerTest, NothingToTakeIsFalseAndSilent) {
  std::string name = "unchanged";
  EXPECT_FALSE(manager_->TakeFileToOpen(name));  // the key was never made
  EXPECT_FALSE(manager_->PostFileToOpen(""));
  ASSERT_TRUE(manager_->PostFileToOpen(".X"));
  ASSERT_TRUE(manager_->TakeFileToOpen(name));
  // The successful take above has overwritten the string, so it is set again to show that the next
  // failure does not touch it.
  name = "unchanged";
  EXPECT_FALSE(manager_->TakeFileToOpen(name));  // the key is there but empty
  EXPECT_EQ(name, "unchanged");
  EXPECT_TRUE(log_.empty());
}

// Parent and child post 25 names each to the same registry folder at the same time. A lost update
// would show as fewer than 50 names, a wrong order as a mismatch within one sender's list.
TEST_F(GlobalRegistryManagerTest, TwoProcessesPostingAtOnceNeverCollide) {
  constexpr int kEach = 25;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child makes a manager of its own after the fork instead of using the copy inherited from
    // the parent.
    TGlobalRegistryManager own;
    int failures = 0;
    for (int i = 0; i < kEach; ++i)
      if (!own.PostFileToOpen("/child/file_" + std::to_string(i) + ".avi")) ++failures;
    // _exit ends the child at once: it must not return into the test framework, where its copy of
    // TearDown would delete the folder the parent is still using. The exit code carries the
    // result, as a failed expectation in the child would not reach the parent.
    _exit(failures == 0 ? 0 : 1);
  }
  for (int i = 0; i < kEach; ++i)
    EXPECT_TRUE(manager_->PostFileToOpen("/parent/file_" + std::to_string(i) + ".avi"));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const std::vector<std::string> names = TakeAll();
  ASSERT_EQ(names.size(), 2u * kEach);
  std::vector<std::string> fromChild, fromParent;
  // The entries of the two senders may interleave in any way, so they are separated by prefix
  // first; rfind with position 0 matches at the start of the name only.
  for (const std::string& n : names) (n.rfind("/child/", 0) == 0 ? fromChild : fromParent).push_back(n);
  ASSERT_EQ(fromChild.size(), size_t{kEach});
  ASSERT_EQ(fromParent.size(), size_t{kEach});
  for (int i = 0; i < kEach; ++i) {
    EXPECT_EQ(fromChild[i], "/child/file_" + std::to_string(i) + ".avi");
    EXPECT_EQ(fromParent[i], "/parent/file_" + std::to_string(i) + ".avi");
  }
}

// Goes through the whole life of an association: absent, written, detected, removed. Setting it
// with Associate switched off takes the keys away and returns false, which here is the expected
// result and not an error.
TEST_F(GlobalRegistryManagerTest, AssociationIsWrittenDetectedAndRemoved) {
  // The position in this list becomes the icon index: ICON_MP is second, so DefaultIcon ends in
  // ",1".
  SetProgramIconGroupNames({"MAINICON", "ICON_MP"});
  TFileTypeDescr mp = FindType(".mp");
  mp.Associate = true;
  // The ProgID contains a backslash, which separates keys in a registry path, so ".mp" is a key
  // below the one named by the prefix.
  const std::string progID = "MOX.ORVEL server\\.mp";
  EXPECT_EQ(TGlobalRegistryManager::GetProgID(mp), progID);

  EXPECT_FALSE(manager_->IsFileTypeAssociated(mp));
  ASSERT_TRUE(manager_->SetFileTypeAssociation(mp));
  EXPECT_EQ(DefaultValue(THive::ClassesRoot, ".mp"), progID);
  EXPECT_EQ(DefaultValue(THive::ClassesRoot, progID), "Older MOX Z-LNK Project (MP)");
  EXPECT_EQ(DefaultValue(THive::ClassesRoot, progID + "\\DefaultIcon"), std::string(kProgram) + ",1");
  // Both the program path and the %1 placeholder are quoted, which keeps a file name with spaces
  // together as one argument.
  const std::string command = "\"" + std::string(kProgram) + "\" \"%1\"";
  EXPECT_EQ(DefaultValue(THive::ClassesRoot, progID + "\\shell\\open\\command"), command);

  EXPECT_TRUE(manager_->IsFileTypeAssociated(mp));
  EXPECT_EQ(manager_->LastProgID(), progID);
  EXPECT_EQ(manager_->LastOpenCommand(), command);

  mp.Associate = false;
  EXPECT_FALSE(manager_->SetFileTypeAssociation(mp));
  EXPECT_FALSE(platform::RegistryKeyExists(THive::ClassesRoot, ".mp"));
  EXPECT_FALSE(platform::RegistryKeyExists(THive::ClassesRoot, progID));
  EXPECT_FALSE(manager_->IsFileTypeAssociated(mp));
  // A detection that fails also clears the command remembered from the successful one before.
  EXPECT_EQ(manager_->LastOpenCommand(), "");
}

// Detection takes two things: the extension has to name our ProgID, compared without regard to
// case, and the key of that ProgID has to exist. The second half deletes that key and leaves the
// extension's entry dangling.
TEST_F(GlobalRegistryManagerTest, DetectionNeedsOurExistingProgIDInAnyCase) {
  TFileTypeDescr mp = FindType(".mp");
  mp.Associate = true;
  ASSERT_TRUE(manager_->SetFileTypeAssociation(mp));
  {
    // The inner block closes the key before detection reads the changed value.
    TRegistryKey ext(THive::ClassesRoot, ".mp", false, false);
    ASSERT_TRUE(ext.WriteString("", "mox.orvel SERVER\\.MP"));
  }
  EXPECT_TRUE(manager_->IsFileTypeAssociated(mp));

  // The extension names our ProgID, but its key is gone.
  ASSERT_TRUE(manager_->DeleteFileTypeKeys("MOX.ORVEL server\\.mp"));
  EXPECT_FALSE(manager_->IsFileTypeAssociated(mp));
  EXPECT_FALSE(manager_->DeleteFileTypeKeys("MOX.ORVEL server\\.mp"));  // nothing left to delete
}

// Switching an association off removes keys only if the extension points to our ProgID. Here it
// points to a foreign one, so both keys keep their values, and LastProgID reports the foreign name
// although the detection returns false.
TEST_F(GlobalRegistryManagerTest, AnotherProgramsAssociationIsLeftAlone) {
  {
    TRegistryKey ext(THive::ClassesRoot, ".crv", true, false);
    ASSERT_TRUE(ext.WriteString("", "OtherApp.crv"));
    TRegistryKey other(THive::ClassesRoot, "OtherApp.crv", true, false);
    ASSERT_TRUE(other.WriteString("", "Other curve"));
  }
  TFileTypeDescr crv = FindType(".crv");
  crv.Associate = false;
  EXPECT_FALSE(manager_->SetFileTypeAssociation(crv));
  EXPECT_EQ(DefaultValue(THive::ClassesRoot, ".crv"), "OtherApp.crv");
  EXPECT_EQ(DefaultValue(THive::ClassesRoot, "OtherApp.crv"), "Other curve");
  EXPECT_FALSE(manager_->IsFileTypeAssociated(crv));
  EXPECT_EQ(manager_->LastProgID(), "OtherApp.crv");
}

TEST_F(GlobalRegistryManagerTest, ApplyWritesFlaggedAndRemovesUnflagged) {
  // The test edits the global table, so a copy is kept and put back at the end.
  const std::vector<TFileTypeDescr> saved = AllFileTypes;
  ASSERT_TRUE(manager_->ApplyFileAssociations(false));
  EXPECT_TRUE(manager_->IsFileTypeAssociated(FindType(".MOX_Macro")));
  EXPECT_TRUE(manager_->IsFileTypeAssociated(FindType(".MOX_Project_ORVEL")));
  EXPECT_FALSE(manager_->IsFileTypeAssociated(FindType(".MOX_Project_Cuewarden")));
  // An extension whose flag is off gets no key at all, not even an empty one.
  EXPECT_FALSE(platform::RegistryKeyExists(THive::ClassesRoot, ".avi"));

  for (TFileTypeDescr& t : AllFileTypes)
    if (t.Extension == ".MOX_Macro") t.Associate = false;
  // The second run has to remove what the first wrote for the type that has lost its flag, and
  // keep the rest.
  manager_->ApplyFileAssociations(true);
  EXPECT_FALSE(platform::RegistryKeyExists(THive::ClassesRoot, ".MOX_Macro"));
  EXPECT_TRUE(manager_->IsFileTypeAssociated(FindType(".MOX_Project_ORVEL")));
  AllFileTypes = saved;
}

// An empty prefix must stop the work before the first write: even the extension key is absent
// afterwards, so no extension is left naming an incomplete ProgID.
TEST_F(GlobalRegistryManagerTest, WithoutProgIDPrefixNothingIsWritten) {
  ProgIDPrefix.clear();
  TFileTypeDescr mp = FindType(".mp");
  mp.Associate = true;
  EXPECT_FALSE(manager_->SetFileTypeAssociation(mp));
  EXPECT_FALSE(platform::RegistryKeyExists(THive::ClassesRoot, ".mp"));
}

// The first row of the tables used here is a heading and no file type. The size is asserted before
// the image table is indexed, because reading past its end would be undefined.
TEST_F(GlobalRegistryManagerTest, OnlyRealNonHeaderTypesAreAssociable) {
  EXPECT_TRUE(TGlobalRegistryManager::IsAssociable(FindType(".mp")));
  EXPECT_TRUE(TGlobalRegistryManager::IsAssociable(FindType(".avi")));
  EXPECT_TRUE(TGlobalRegistryManager::IsAssociable(ORVELProjectBackupFileTypes[1]));
  EXPECT_FALSE(TGlobalRegistryManager::IsAssociable(ORVELProjectBackupFileTypes[0]));  // header row
  EXPECT_FALSE(TGlobalRegistryManager::IsAssociable(VideoFileTypes[0]));
  ASSERT_GE(ImageFileTypes.size(), 2u);
  EXPECT_FALSE(TGlobalRegistryManager::IsAssociable(ImageFileTypes[1]));  // picture bit only
}

// The return value tells whether the key was found, not the value: a missing value in an existing
// key gives true and an empty text, while a missing key gives false and leaves the string
// untouched. The same entry can be read by its full path, with a leading backslash, but just in
// the current user's hive.
TEST_F(GlobalRegistryManagerTest, SettingsUnderTheCompanyKey) {
  ASSERT_TRUE(manager_->WriteSetting("TestCache", "Cache_Location", "/cache/a"));
  std::string value;
  ASSERT_TRUE(manager_->ReadSetting("TestCache", "Cache_Location", value));
  EXPECT_EQ(value, "/cache/a");
  value = "x";
  EXPECT_TRUE(manager_->ReadSetting("TestCache", "NoSuchValue", value));  // the key exists
  EXPECT_EQ(value, "");
  value = "x";
  EXPECT_FALSE(manager_->ReadSetting("NoSuchCache", "Cache_Location", value));
  EXPECT_EQ(value, "x");

  ASSERT_TRUE(manager_->ReadRegistryString("\\Software\\MOX Team Hollek\\TestCache", "Cache_Location", value,
                                           THive::CurrentUser));
  EXPECT_EQ(value, "/cache/a");
  EXPECT_FALSE(manager_->ReadRegistryString("\\Software\\MOX Team Hollek\\TestCache", "Cache_Location", value,
                                            THive::LocalMachine));
}

TEST_F(GlobalRegistryManagerTest, CreateOnceAndFree) {
  // Freeing first makes the test independent of an instance left from before. The global manager
  // is separate from the fixture's own, and a second create must keep the first object, since
  // others may hold its pointer.
  FreeGlobalRegistryManager();
  CreateGlobalRegistryManager();
  TGlobalRegistryManager* first = GlobalRegistryManager.get();
  ASSERT_NE(first, nullptr);
  CreateGlobalRegistryManager();
  EXPECT_EQ(GlobalRegistryManager.get(), first);
  FreeGlobalRegistryManager();
  EXPECT_EQ(GlobalRegistryManager.get(), nullptr);
}

}  // namespace
