// The explorer's file commands on real files, the clipboard's file lists and the two state
// files against their fixtures.
#include "explorer/ExplorerFileCommands.h"

#include <gtest/gtest.h>

#include <QMimeData>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;
using namespace explorer_files;

namespace {

const fs::path kFixtures = fs::path(ORVEL_FIXTURES_DIR) / "explorer";

class ExplorerFileCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = env_.Dir("files");
    other_ = env_.Dir("other");
    fs::create_directories(folder_ / "sub");
    fs::create_directories(other_);
    WriteAll(folder_ / "a.wav", "a");
    WriteAll(folder_ / "sub" / "inner.txt", "inner");
  }
  TTempEnvironment env_;
  fs::path folder_, other_;
};

TEST_F(ExplorerFileCommandsTest, RenameRefusesWhatWouldLeaveTheFolderOrTakeAName) {
  WriteAll(folder_ / "taken.wav", "t");
  struct {
    const char* Name;
    bool Renamed;
  } const cases[] = {{"", false}, {".", false}, {"..", false}, {"../out.wav", false}, {"x/y.wav", false},
                     {"taken.wav", false}, {"b.wav", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::path renamed;
    EXPECT_EQ(RenameItem(folder_ / "a.wav", c.Name, &renamed), c.Renamed);
    if (c.Renamed) {
      EXPECT_EQ(renamed, folder_ / "b.wav");
    }
  }
  EXPECT_FALSE(fs::exists(folder_ / "a.wav"));
  EXPECT_EQ(ReadAll(folder_ / "taken.wav"), "t");
}

TEST_F(ExplorerFileCommandsTest, PasteCopiesOrMovesAndNeverOntoItself) {
  fs::create_symlink(folder_ / "a.wav", folder_ / "link.wav");
  // A copy elsewhere: files, folders with their contents, links as links.
  auto made = PasteItems({folder_ / "a.wav", folder_ / "sub", folder_ / "link.wav"}, other_, false);
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(ReadAll(other_ / "a.wav"), "a");
  EXPECT_EQ(ReadAll(other_ / "sub" / "inner.txt"), "inner");
  EXPECT_TRUE(fs::is_symlink(other_ / "link.wav"));
  // A copy into its own folder gets a free name.
  made = PasteItems({folder_ / "a.wav"}, folder_, false);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0], folder_ / "a (2).wav");
  // Onto itself or into itself: left alone.
  EXPECT_TRUE(PasteItems({folder_ / "a.wav"}, folder_, true).empty());
  EXPECT_TRUE(PasteItems({folder_ / "sub"}, folder_ / "sub", true).empty());
  EXPECT_TRUE(PasteItems({folder_ / "sub"}, folder_ / "sub", false).empty());
  // A move: the original goes, a taken name is not overwritten.
  made = PasteItems({folder_ / "a.wav", folder_ / "sub"}, other_, true);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0], other_ / "a (2).wav");
  EXPECT_FALSE(fs::exists(folder_ / "a.wav"));
  EXPECT_EQ(ReadAll(other_ / "sub (2)" / "inner.txt"), "inner");
}

TEST_F(ExplorerFileCommandsTest, TrashNewFolderAndTemplatesFollowTheDesktopsFolders) {
  // The trash and the templates of a home in the temporary folder.
  const fs::path home = env_.Dir("home"), config = env_.Dir("config"), data = env_.Dir("data");
  fs::create_directories(home / "Vorlagen");
  WriteAll(config / "user-dirs.dirs", "# written by the desktop\nXDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n");
  WriteAll(home / "Vorlagen" / "Empty text.txt", "");
  WriteAll(home / "Vorlagen" / "Cue sheet.csv", "Time;Name\n");

  EXPECT_TRUE(MoveToTrash(folder_ / "a.wav"));
  EXPECT_FALSE(fs::exists(folder_ / "a.wav"));
  EXPECT_TRUE(fs::exists(data / "Trash" / "files" / "a.wav"));
  EXPECT_FALSE(MoveToTrash(folder_ / "gone.wav"));

  EXPECT_EQ(NewFolderIn(folder_), folder_ / "New folder");
  EXPECT_EQ(NewFolderIn(folder_), folder_ / "New folder (2)");
  EXPECT_TRUE(NewFolderIn(folder_ / "missing").empty());

  EXPECT_EQ(TemplatesFolder(), home / "Vorlagen");
  const auto templates = TemplateFiles();
  ASSERT_EQ(templates.size(), 2u);
  EXPECT_EQ(templates[0].filename(), "Cue sheet.csv");
  const fs::path made = NewFileFromTemplate(templates[0], folder_);
  EXPECT_EQ(made, folder_ / "Cue sheet.csv");
  EXPECT_EQ(ReadAll(made), "Time;Name\n");
  fs::remove(config / "user-dirs.dirs");
  EXPECT_EQ(TemplatesFolder(), home / "Templates");
}

TEST_F(ExplorerFileCommandsTest, ClipboardListsTellACutFromACopy) {
  for (const bool cut : {false, true}) {
    std::unique_ptr<QMimeData> data(FileListMimeData({folder_ / "a.wav", folder_ / "sub"}, cut));
    std::vector<fs::path> items;
    bool readCut = !cut;
    ASSERT_TRUE(ReadFileListMimeData(data.get(), items, readCut));
    EXPECT_EQ(readCut, cut);
    EXPECT_EQ(items, (std::vector<fs::path>{folder_ / "a.wav", folder_ / "sub"}));
  }
  QMimeData text;
  text.setText("no files");
  std::vector<fs::path> items;
  bool cut = true;
  EXPECT_FALSE(ReadFileListMimeData(&text, items, cut));
  EXPECT_FALSE(cut);
}

TEST_F(ExplorerFileCommandsTest, TheColumnsAndHistoryFilesReadTheirFixturesAndRoundTrip) {
  std::vector<TExplorerColumn> columns(8);
  ASSERT_TRUE(LoadColumnsFile(kFixtures / "ORVEL_server_ExplorerColumns.cfg", columns));
  EXPECT_EQ(columns[0], (TExplorerColumn{true, 220, 0}));
  EXPECT_EQ(columns[4], (TExplorerColumn{false, 120, 5}));
  EXPECT_EQ(columns[7], (TExplorerColumn{true, 90, 4}));
  const fs::path columnsCopy = folder_ / "columns.cfg";
  ASSERT_TRUE(SaveColumnsFile(columnsCopy, columns));
  std::vector<TExplorerColumn> again(8);
  ASSERT_TRUE(LoadColumnsFile(columnsCopy, again));
  EXPECT_EQ(again, columns);
  std::vector<TExplorerColumn> untouched(8);
  EXPECT_FALSE(LoadColumnsFile(folder_ / "none.cfg", untouched));
  EXPECT_EQ(untouched, std::vector<TExplorerColumn>(8));

  std::vector<std::string> locations;
  int current = -1;
  ASSERT_TRUE(LoadHistoryFile(kFixtures / "ORVEL_server_ExplorerHistory.cfg", locations, current, 20));
  EXPECT_EQ(locations, (std::vector<std::string>{"/srv/show/projects", "/srv/show/media", "/srv/show/media/clips"}));
  EXPECT_EQ(current, 1);
  const fs::path historyCopy = folder_ / "history.cfg";
  ASSERT_TRUE(SaveHistoryFile(historyCopy, locations, current));
  std::vector<std::string> read;
  int at = -1;
  ASSERT_TRUE(LoadHistoryFile(historyCopy, read, at, 2));
  EXPECT_EQ(read.size(), 2u) << "no more than the history's levels";
  EXPECT_EQ(at, 1);
}

}  // namespace
