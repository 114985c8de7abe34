/*
 * Checks the wildcard matcher, the attribute masks and the file finder, the latter against a small
 * real folder tree. The fixture builds that tree afresh under /tmp and points the finder at its
 * root. A test then sets recursion, filter, attributes or callbacks, runs Execute and compares the
 * list, the counts and the size sum. The lists are compared element by element, so the order in
 * which files are found is part of what is checked.
 */
#include "foundation/FindFile.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A dot in the pattern does not always ask for a dot in the name: "*.*" takes "noext", while a
// trailing dot as in "rep*." takes "report" but not "report.doc". A question mark stands for
// exactly one character, so "a?c" rejects both "ac" and "abbc". Case is ignored beyond ASCII too,
// as "Ä" against "ä" shows, and an empty pattern matches nothing.
TEST(FindFileMask, WindowsWildcardRules) {
  struct {
    const char* Name;
    const char* Pattern;
    bool Matches;
  } const cases[] = {
      {"a.txt", "*.txt", true},        {"A.TXT", "*.txt", true},       {"a.txt", "*.*", true},
      {"noext", "*.*", true},          {".hidden", "*.*", true},       {"a.txt", "*", true},
      {"noext", "*.", true},           {"a.txt", "*.", false},         {"report", "rep*.", true},
      {"report.doc", "rep*.", false},  {"abc", "a?c", true},           {"abbc", "a?c", false},
      {"ac", "a?c", false},            {"abc", "a*", true},            {"b.txt", "a*", false},
      {"file.tar.gz", "*.gz", true},   {"file.tar.gz", "*.tar", false}, {"a.txt", "", false},
      {"Ärger.txt", "ä?ger.TXT", true}, {"x.MOX_Warp", "*.mox_warp", true}, {"a.txtx", "*.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesFileMask(c.Name, c.Pattern), c.Matches) << c.Name << " ~ " << c.Pattern;
}

// The options add up as bits: 1 + 2 + 4 + 32 = 39 for the four file attributes, 8 + 16 = 24 for
// volume and directory. A new finder starts with the first set, so it lists hidden files but no
// folders.
TEST(FindFileAttributes, MaskValues) {
  EXPECT_EQ(TAttrOptions({ffReadOnly, ffHidden, ffSystem, ffArchive}).Mask(), 1u + 2u + 4u + 32u);
  EXPECT_EQ(TAttrOptions({ffVolumeID, ffDirectory}).Mask(), 8u + 16u);
  EXPECT_EQ(TFindFile().Attributes, TAttrOptions({ffReadOnly, ffHidden, ffSystem, ffArchive}));
  EXPECT_EQ(TFindFile().Filter, "*.*");
}

// root: .hidden(7) a.txt(3) B.dat(5) noext(1), .hdir/f.txt(19), sub1/c.txt(11),
// sub1/deep/d.txt(13), sub2/e.TXT(17); link -> sub1 and sub1/up -> root are links to folders.
class FindFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/findfile_test_XXXXXX";
    // mkdtemp replaces the X characters in place, so the array must be writable and root_ can be
    // taken from it only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "sub1" / "deep");
    fs::create_directories(root_ / "sub2");
    fs::create_directories(root_ / ".hdir");
    Write(".hidden", 7);
    Write("a.txt", 3);
    Write("B.dat", 5);
    Write("noext", 1);
    Write(".hdir/f.txt", 19);
    Write("sub1/c.txt", 11);
    Write("sub1/deep/d.txt", 13);
    Write("sub2/e.TXT", 17);
    fs::create_directory_symlink(root_ / "sub1", root_ / "link");
    // This link closes a cycle: a search that followed it would come back to the root and on to
    // sub1 again without end.
    fs::create_directory_symlink(root_, root_ / "sub1" / "up");
    finder_.Directory = root_.string();
  }
  void TearDown() override {
    std::error_code ec;
    // The overload with an error code does not throw when something cannot be removed. Links are
    // removed as links and not followed, so the cycle does no harm here.
    fs::remove_all(root_, ec);
  }
  void Write(const std::string& name, size_t size) { std::ofstream(root_ / name) << std::string(size, 'x'); }
  std::string R(const std::string& name) const { return (root_ / name).string(); }

  fs::path root_;
  TFindFile finder_;
};

// "a.txt" comes before "B.dat", which plain byte order would reverse, so the sorting ignores case.
TEST_F(FindFileTest, OneFolderListsFilesAndHiddenButNoFolders) {
  finder_.Execute();
  EXPECT_EQ(finder_.Files, (std::vector<std::string>{R(".hidden"), R("a.txt"), R("B.dat"), R("noext")}));
  EXPECT_EQ(finder_.FileCount(), 4);
  EXPECT_EQ(finder_.FolderCount(), 0);
  EXPECT_EQ(finder_.SizeSum(), 7 + 3 + 5 + 1);
}

// With breadth-first order sub2 comes before sub1/deep although its name sorts later. Folder paths
// reach the callback with a trailing slash, which is why the root is written R(""): joining an
// empty name appends the separator.
TEST_F(FindFileTest, RecursionIsBreadthFirstAndSkipsLinkedFolders) {
  finder_.Recurse = true;
  std::vector<std::string> paths;
  finder_.OnNewPath = [&](TFindFile&, const std::string& path, bool&) { paths.push_back(path); };
  finder_.Execute();
  EXPECT_EQ(paths, (std::vector<std::string>{R("") , R(".hdir/"), R("sub1/"), R("sub2/"), R("sub1/deep/")}));
  EXPECT_EQ(finder_.Files,
            (std::vector<std::string>{R(".hidden"), R("a.txt"), R("B.dat"), R("noext"), R(".hdir/f.txt"),
                                      R("sub1/c.txt"), R("sub2/e.TXT"), R("sub1/deep/d.txt")}));
  EXPECT_EQ(finder_.FileCount(), 8);
  EXPECT_EQ(finder_.SizeSum(), 7 + 3 + 5 + 1 + 19 + 11 + 17 + 13);

  finder_.Execute();  // a second run starts afresh
  EXPECT_EQ(finder_.FileCount(), 8);
  EXPECT_EQ(finder_.Files.size(), 8u);
}

// Plain files are listed even when just ffDirectory is asked for; the mask adds hidden entries and
// folders to them. A link to a folder counts as a folder, so the second case has link, sub1 and
// sub2, and the third adds .hdir. One finder serves all cases, which relies on Execute clearing
// earlier results.
TEST_F(FindFileTest, AttributeMaskDecidesHiddenAndFolders) {
  struct {
    TAttrOptions Attributes;
    std::vector<std::string> Files;
    int64_t FileCount, FolderCount;
  } const cases[] = {
      {{ffReadOnly, ffArchive}, {R("a.txt"), R("B.dat"), R("noext")}, 3, 0},
      {{ffDirectory}, {R("a.txt"), R("B.dat"), R("link"), R("noext"), R("sub1"), R("sub2")}, 3, 3},
      {{ffHidden, ffDirectory},
       {R(".hdir"), R(".hidden"), R("a.txt"), R("B.dat"), R("link"), R("noext"), R("sub1"), R("sub2")},
       4,
       4},
  };
  for (const auto& c : cases) {
    finder_.Attributes = c.Attributes;
    finder_.Execute();
    EXPECT_EQ(finder_.Files, c.Files) << c.Attributes.Mask();
    EXPECT_EQ(finder_.FileCount(), c.FileCount) << c.Attributes.Mask();
    EXPECT_EQ(finder_.FolderCount(), c.FolderCount) << c.Attributes.Mask();
  }
}

// The filter decides which files are listed, not which folders are entered: "sub1" does not match
// "*.txt", yet its files are found.
TEST_F(FindFileTest, FilterAppliesInEveryFolder) {
  finder_.Recurse = true;
  finder_.Filter = "*.txt";
  finder_.Execute();
  EXPECT_EQ(finder_.Files, (std::vector<std::string>{R("a.txt"), R(".hdir/f.txt"), R("sub1/c.txt"),
                                                      R("sub2/e.TXT"), R("sub1/deep/d.txt")}));
  finder_.Recurse = false;
  finder_.Filter = "*.";
  finder_.Execute();
  EXPECT_EQ(finder_.Files, (std::vector<std::string>{R("noext")}));
}

// The callback runs before the files of its folder are added, so an abort in the first call leaves
// an empty list. BeforeExecute and AfterExecute still run once each.
TEST_F(FindFileTest, AbortOnFirstFolderGivesNothing) {
  for (bool recurse : {false, true}) {
    int before = 0, after = 0;
    finder_.Recurse = recurse;
    finder_.BeforeExecute = [&](TFindFile&) { ++before; };
    finder_.AfterExecute = [&](TFindFile&) { ++after; };
    finder_.OnNewPath = [](TFindFile&, const std::string&, bool& abort) { abort = true; };
    finder_.Execute();
    EXPECT_TRUE(finder_.Files.empty()) << recurse;
    EXPECT_EQ(finder_.FileCount(), 0);
    EXPECT_EQ(finder_.SizeSum(), 0);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
  }
}

TEST_F(FindFileTest, AbortLaterKeepsWhatWasFound) {
  finder_.Recurse = true;
  int folders = 0;
  // The first call yields 1 == 2, so the root is listed; the second, for .hdir, aborts and f.txt
  // stays out.
  finder_.OnNewPath = [&](TFindFile&, const std::string&, bool& abort) { abort = ++folders == 2; };
  finder_.Execute();
  EXPECT_EQ(finder_.Files, (std::vector<std::string>{R(".hidden"), R("a.txt"), R("B.dat"), R("noext")}));
  EXPECT_EQ(folders, 2);
}

TEST_F(FindFileTest, EmptyOrMissingDirectoryFindsNothing) {
  // Filling the list first shows that the later runs clear old results, even when there is no
  // folder to search.
  finder_.Execute();
  ASSERT_FALSE(finder_.Files.empty());
  for (const std::string& dir : {std::string(), R("missing")}) {
    finder_.Directory = dir;
    finder_.Recurse = true;
    finder_.Execute();
    EXPECT_TRUE(finder_.Files.empty()) << dir;
    EXPECT_EQ(finder_.FileCount(), 0) << dir;
  }
}

// A link to a folder passes as a folder, a plain file does not. Forcing a path makes all missing
// levels, accepts a trailing slash and succeeds on a folder that is already there, but fails when
// a part of the path is a file.
TEST_F(FindFileTest, FolderWrappers) {
  EXPECT_TRUE(DirectoryExistsWrapper(root_.string()));
  EXPECT_TRUE(DirectoryExistsWrapper(R("link")));
  EXPECT_FALSE(DirectoryExistsWrapper(R("a.txt")));
  EXPECT_FALSE(DirectoryExistsWrapper(R("missing")));
  EXPECT_FALSE(DirectoryExistsWrapper(""));
  EXPECT_TRUE(ForceDirectoriesWrapper(R("x/y/z/")));
  EXPECT_TRUE(DirectoryExistsWrapper(R("x/y/z")));
  EXPECT_TRUE(ForceDirectoriesWrapper(R("sub1")));
  EXPECT_FALSE(ForceDirectoriesWrapper(R("a.txt/inner")));
  EXPECT_FALSE(ForceDirectoriesWrapper(""));
}

}  // namespace
