// Rotating backup copies of a project file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "foundation/Datei_SectionItem.h"
#include "project/Versions_Manager.h"

namespace fs = std::filesystem;

namespace {

// Saves a small project file repeatedly through TVersions_Manager and the section file writer,
// then checks which earlier contents the numbered backups hold. SaveProject fixes the order the
// tests rely on: rotate the backups, then replace the file. The last test does the same in a
// forked child that a hook kills at a chosen point, and the parent examines what is left on disk.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The project writer's order: backups first, then the file through the section file.
void SaveProject(TVersions_Manager& versions, const fs::path& file, const std::string& value) {
  // Has to run before the write, because it copies the file while that still holds the previous
  // version.
  versions.MakeBackupCopies(file);
  TSectionItemDatei section;
  section.SetFileName(file);
  // A failed ASSERT leaves just this helper; the calling test goes on.
  ASSERT_TRUE(section.OpenForWriting());
  section.WriteString("Project", "Value", value);
  ASSERT_TRUE(section.Close());
}

class VersionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("versions_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = dir_ / "Show.MOX_Project_ORVEL";
  }
  void TearDown() override {
    // Both hooks are process-wide, so they are cleared for the tests that follow.
    VersionsManagerFaultHook = nullptr;
    SectionFileSaveHook = nullptr;
    fs::remove_all(dir_);
  }
  int CopyCount() {
    int n = 0;
    // Ten numbers cover the largest setting, 9, plus one.
    for (int i = 0; i <= 9; ++i) n += fs::exists(TVersions_Manager::BackupFileName(file_, i));
    return n;
  }
  fs::path dir_, file_;
};

TEST_F(VersionsTest, KeepsTheSettingPlusOneCopiesNewestFirst) {
  for (const int32_t maxVersions : {0, 2, 5}) {
    SCOPED_TRACE(maxVersions);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    TVersions_Manager versions(maxVersions);
    // Eight saves write v0 to v7. The first finds no file to copy, so seven rotations take place,
    // enough to fill the six copies of setting 5. The file ends as v7, copy 0 as v6 and copy 5 as
    // v1.
    for (int save = 0; save < 8; ++save) SaveProject(versions, file_, "v" + std::to_string(save));
    EXPECT_EQ(CopyCount(), maxVersions + 1);
    // Copy i is the file as it was before the (i + 1)-th latest save.
    for (int i = 0; i <= maxVersions; ++i) {
      TSectionItemDatei section;
      section.SetFileName(TVersions_Manager::BackupFileName(file_, i));
      ASSERT_TRUE(section.OpenForReading());
      EXPECT_EQ(section.ReadString("Project", "Value", ""), "v" + std::to_string(6 - i));
    }
    // No file with the _Backup_New suffix may remain after a finished rotation.
    EXPECT_FALSE(fs::exists(fs::path(file_.string() + "_Backup_New")));
  }
}

TEST_F(VersionsTest, TheSettingIsClampedAndAMissingFileMakesNoCopy) {
  // The setting is held within 0 to 9.
  EXPECT_EQ(TVersions_Manager(-3).MaxVersions(), 0);
  EXPECT_EQ(TVersions_Manager(12).MaxVersions(), 9);
  TVersions_Manager versions(2);
  versions.MakeBackupCopies(file_);
  EXPECT_EQ(CopyCount(), 0);
  EXPECT_EQ(TVersions_Manager::BackupFileName(file_, 0).filename(), "Show.MOX_Project_ORVEL_Backup_0");
}

// A save killed at any point keeps the previous file and every backup but the oldest whole.
TEST_F(VersionsTest, KilledSaveLeavesThePreviousFileAndItsBackups) {
  struct TPoint {
    bool inBackup;
    const char* name;
  };
  // The first four points lie in the rotation, the last three in the section file's save. Both
  // have a point called copied, so inBackup decides which hook is armed.
  const TPoint points[] = {{true, "copied"},   {true, "shifted 1"}, {true, "shifted 0"}, {true, "done"},
                           {false, "written"}, {false, "copied"},   {false, "synced"}};
  for (const TPoint& point : points) {
    SCOPED_TRACE(point.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    TVersions_Manager versions(2);
    for (int save = 0; save < 4; ++save) SaveProject(versions, file_, "v" + std::to_string(save));
    const std::string previous = ReadText(file_);
    std::set<std::string> olderCopies;  // copies 0 .. N - 1 survive a rotation
    // Four saves leave v3 in the file and v2, v1, v0 in copies 0 to 2. Copy 2 is left out because
    // the rotation may already have dropped it.
    for (int i = 0; i < versions.MaxVersions(); ++i) olderCopies.insert(ReadText(TVersions_Manager::BackupFileName(file_, i)));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto kill = [&](const char* reached) {
        // SIGKILL can't be caught, so no destructor or buffer flush runs, as in a real crash. The
        // hooks are set in the child and don't affect the parent.
        if (std::string(reached) == point.name) ::kill(::getpid(), SIGKILL);
      };
      if (point.inBackup)
        VersionsManagerFaultHook = kill;
      else
        SectionFileSaveHook = kill;
      versions.MakeBackupCopies(file_);
      TSectionItemDatei section;
      section.SetFileName(file_);
      if (section.OpenForWriting()) {
        section.WriteString("Project", "Value", "interrupted");
        section.Close();
      }
      ::_exit(3);  // the point was never reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that misses its point exits normally with code 3 and fails here, so a renamed point
    // can't pass unnoticed.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "fault point not reached";

    EXPECT_EQ(ReadText(file_), previous);
    // Contents are compared without regard to their number, since a kill between two shifts can
    // leave a copy under its old or its new one.
    std::set<std::string> copies;
    for (int i = 0; i <= versions.MaxVersions(); ++i) {
      const fs::path copy = TVersions_Manager::BackupFileName(file_, i);
      if (fs::exists(copy)) copies.insert(ReadText(copy));
    }
    for (const std::string& older : olderCopies) EXPECT_TRUE(copies.count(older)) << older;
    // The next save after the crash rotates normally.
    SaveProject(versions, file_, "after");
    // Whatever the crash left, the next save puts the surviving file into copy 0 and keeps at most
    // three copies.
    EXPECT_EQ(ReadText(TVersions_Manager::BackupFileName(file_, 0)), previous);
    EXPECT_LE(CopyCount(), versions.MaxVersions() + 1);
  }
}

}  // namespace
