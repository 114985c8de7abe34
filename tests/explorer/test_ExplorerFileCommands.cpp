// The explorer's file commands on real files, the clipboard's file lists and the two state
// files against their fixtures.
#include "explorer/ExplorerFileCommands.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include <linux/capability.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;
using namespace explorer_files;

namespace {

// Runs the explorer's file commands on folders in a temporary environment, then checks what is on
// disk besides the returned paths and failure texts. The fixture gives each test a source folder
// with one file and one filled sub-folder, and an empty target beside it. Where folder modes must
// bind, a guard lowers the thread's capabilities. Where a read-only or full medium is needed, one
// test starts this same binary under unshare, and a disabled test mounts and checks there; the two
// share a root path through an environment variable and report through marker folders and the exit
// status. The last tests write clipboard lists and state files and read them back.
const fs::path kFixtures = fs::path(ORVEL_FIXTURES_DIR) / "explorer";

// Bare names of the direct children, sorted because directory order is unspecified. A folder that
// is missing or cannot be opened gives an empty list instead of throwing, so an empty result alone
// does not prove that the folder exists.
std::vector<fs::path> Listing(const fs::path& folder) {
  std::vector<fs::path> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// This thread without its privileges for a block, so that a folder's modes hold for a
// test run as root too (the thread's permitted set keeps them for the way back).
class TWithoutPrivileges {
 public:
  // Clears only the effective set, and only for the calling thread, so the work under test has to
  // run on this thread within the guard's scope.
  TWithoutPrivileges() {
    // On failure dropped_ stays false and the destructor restores nothing, as saved_ would hold no
    // real state.
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    // The fields are effective, permitted and inheritable. The kernel lets a thread raise an
    // effective capability again only if it is still permitted, so zeroing the permitted set here
    // would make the way back impossible.
    __user_cap_data_struct none[2] = {{0, saved_[0].permitted, saved_[0].inheritable},
                                      {0, saved_[1].permitted, saved_[1].inheritable}};
    dropped_ = ::syscall(SYS_capset, &header_, none) == 0;
  }
  ~TWithoutPrivileges() {
    if (dropped_) ::syscall(SYS_capset, &header_, saved_);
  }

 private:
  // Version 3 carries 64 capability bits as two 32-bit halves, hence the arrays of two. Pid 0
  // means the calling thread.
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool dropped_ = false;
};

class ExplorerFileCommandsTest : public ::testing::Test {
 protected:
  // Tests rely on other_ starting empty: some compare its whole listing, others expect the first
  // paste to keep its plain names.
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
  // The accepted name has to stay last in the table: it takes a.wav away, and the refusals before
  // it would otherwise fail merely for want of a source.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::path renamed;
    EXPECT_EQ(RenameItem(folder_ / "a.wav", c.Name, &renamed), c.Renamed);
    if (c.Renamed) {
      EXPECT_EQ(renamed, folder_ / "b.wav");
    }
  }
  EXPECT_FALSE(fs::exists(folder_ / "a.wav"));
  // Checks the contents, as a rename that replaced the file would leave "a" under this name.
  EXPECT_EQ(ReadAll(folder_ / "taken.wav"), "t");
}

TEST_F(ExplorerFileCommandsTest, PasteCopiesOrMovesAndNeverOntoItself) {
  // Made while a.wav still exists and pasted along with it, so that a copy which followed the link
  // would show as a regular file.
  fs::create_symlink(folder_ / "a.wav", folder_ / "link.wav");
  // A copy elsewhere: files, folders with their contents, links as links.
  auto made = PasteItems({folder_ / "a.wav", folder_ / "sub", folder_ / "link.wav"}, other_, false);
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(ReadAll(other_ / "a.wav"), "a");
  EXPECT_EQ(ReadAll(other_ / "sub" / "inner.txt"), "inner");
  EXPECT_TRUE(fs::is_symlink(other_ / "link.wav"));
  // A copy into its own folder gets a free name.
  made = PasteItems({folder_ / "a.wav"}, folder_, false);
  // Stops the test before made[0] is read from an empty list.
  ASSERT_EQ(made.size(), 1u);
  // The number goes before the extension; for a folder, as with "sub (2)" below, it goes at the
  // end.
  EXPECT_EQ(made[0], folder_ / "a (2).wav");
  // Onto itself or into itself: left alone.
  EXPECT_TRUE(PasteItems({folder_ / "a.wav"}, folder_, true).empty());
  // A folder pasted into itself would have to contain its own copy, so both the move and the copy
  // return an empty list.
  EXPECT_TRUE(PasteItems({folder_ / "sub"}, folder_ / "sub", true).empty());
  EXPECT_TRUE(PasteItems({folder_ / "sub"}, folder_ / "sub", false).empty());
  // A move: the original goes, a taken name is not overwritten.
  made = PasteItems({folder_ / "a.wav", folder_ / "sub"}, other_, true);
  ASSERT_EQ(made.size(), 2u);
  // The first paste left a.wav and sub in other_, so the moved items have to take the next free
  // names.
  EXPECT_EQ(made[0], other_ / "a (2).wav");
  EXPECT_FALSE(fs::exists(folder_ / "a.wav"));
  EXPECT_EQ(ReadAll(other_ / "sub (2)" / "inner.txt"), "inner");
}

TEST_F(ExplorerFileCommandsTest, TrashNewFolderAndTemplatesFollowTheDesktopsFolders) {
  // The trash and the templates of a home in the temporary folder.
  const fs::path home = env_.Dir("home"), config = env_.Dir("config"), data = env_.Dir("data");
  fs::create_directories(home / "Vorlagen");
  // The value needs its $HOME replaced and its quotes removed, and the comment line before it has
  // to be skipped.
  WriteAll(config / "user-dirs.dirs", "# written by the desktop\nXDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n");
  WriteAll(home / "Vorlagen" / "Empty text.txt", "");
  WriteAll(home / "Vorlagen" / "Cue sheet.csv", "Time;Name\n");

  EXPECT_TRUE(MoveToTrash(folder_ / "a.wav"));
  EXPECT_FALSE(fs::exists(folder_ / "a.wav"));
  EXPECT_TRUE(fs::exists(data / "Trash" / "files" / "a.wav"));
  EXPECT_FALSE(MoveToTrash(folder_ / "gone.wav"));

  EXPECT_EQ(NewFolderIn(folder_), folder_ / "New folder");
  EXPECT_EQ(NewFolderIn(folder_), folder_ / "New folder (2)");
  // An empty path is the sign of failure; the missing parent is not created on the way.
  EXPECT_TRUE(NewFolderIn(folder_ / "missing").empty());

  EXPECT_EQ(TemplatesFolder(), home / "Vorlagen");
  const auto templates = TemplateFiles();
  ASSERT_EQ(templates.size(), 2u);
  // The templates come sorted by name: "Cue sheet.csv" was written second but is listed first.
  EXPECT_EQ(templates[0].filename(), "Cue sheet.csv");
  const fs::path made = NewFileFromTemplate(templates[0], folder_);
  EXPECT_EQ(made, folder_ / "Cue sheet.csv");
  EXPECT_EQ(ReadAll(made), "Time;Name\n");
  // The setting is looked up again at each call, so removing the file within the same process
  // brings back the default name.
  fs::remove(config / "user-dirs.dirs");
  EXPECT_EQ(TemplatesFolder(), home / "Templates");
}

// 82 CJK characters are 246 bytes: with ".trashinfo" longer than a name may be.
TEST_F(ExplorerFileCommandsTest, ALongNameGoesToTheTrashUnderAShortenedUniqueName) {
  std::string cjk;
  for (int i = 0; i < 82; ++i) cjk += "\xe9\x9f\xb3";  // U+97F3
  const fs::path data = env_.Dir("data");
  // The 246-byte name is too long once the 10 bytes of ".trashinfo" are added. The second is 80
  // whole characters plus ".wav", 244 bytes, which fits with one byte to spare until a second copy
  // needs a different name. The third fills the 255-byte limit by itself.
  for (const std::string& name : {cjk, cjk.substr(0, 240) + ".wav", std::string(255, 'x')}) {
    SCOPED_TRACE(name.size());
    // Trashing the same name twice forces a second, distinct entry: three names by two copies give
    // the six files and six infos expected below.
    for (int copy = 0; copy < 2; ++copy) {
      WriteAll(folder_ / name, "long " + std::to_string(copy));
      std::string why;
      ASSERT_TRUE(MoveToTrash(folder_ / name, &why)) << why;
      EXPECT_FALSE(fs::exists(folder_ / name));
    }
  }
  const auto files = Listing(data / "Trash" / "files");
  const auto infos = Listing(data / "Trash" / "info");
  ASSERT_EQ(files.size(), 6u);
  ASSERT_EQ(infos.size(), 6u);
  for (const fs::path& f : files) {
    // The 10 is the length of ".trashinfo", so a name in the trash may have at most 245 bytes.
    EXPECT_LE(f.string().size() + 10, 255u) << f;
    // A UTF-8 sequence cut in the middle decodes to a replacement character and does not come back
    // as the same bytes.
    EXPECT_TRUE(QString::fromStdString(f.string()).toUtf8().toStdString() == f.string()) << "cut at a character";
    const std::string info = ReadAll(data / "Trash" / "info" / (f.string() + ".trashinfo"));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=/", 0), 0u) << info;
    EXPECT_NE(info.find("\nDeletionDate="), std::string::npos);
  }
  // The entry names the item's whole original path.
  const std::string first = ReadAll(data / "Trash" / "info" / (files.front().string() + ".trashinfo"));
  // Takes the text between "Path=" and the end of its line. "Path=" stands at 13, after the header
  // line, so for "/ab" the value starts at 18, the newline is at 21 and the length is 21 - 13 - 5
  // = 3.
  const std::string path = first.substr(first.find("Path=") + 5, first.find('\n', first.find("Path=")) - first.find("Path=") - 5);
  const fs::path original = QUrl::fromPercentEncoding(QByteArray::fromStdString(path)).toStdString();
  EXPECT_EQ(original.parent_path(), folder_);
  // Shows that the entry keeps the unshortened name, since 245 is the most a trashed name may
  // have. The x name sorts first, its byte 0x78 being below the 0xe9 that starts the others.
  EXPECT_GT(original.filename().string().size(), 245u);
}

TEST_F(ExplorerFileCommandsTest, AFailedMoveOrCopyIsToldAndLeavesNothingAtTheTarget) {
  // A folder whose files cannot be removed (its modes, for this thread even when root).
  const fs::path locked = folder_ / "locked";
  fs::create_directories(locked);
  WriteAll(locked / "clip.wav", "clip");
  // Without write permission on the folder its file can still be read and copied but not unlinked,
  // which is the step a move needs. The file has to be written before this.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  std::vector<std::string> failures;
  std::vector<fs::path> made;
  {
    TWithoutPrivileges unprivileged;
    made = PasteItems({locked / "clip.wav"}, other_, true, &failures);
  }
  // Restored before the checks, so that a failed assertion does not leave behind a folder that
  // cannot be emptied.
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_TRUE(made.empty());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].rfind("clip.wav: cannot be moved", 0), 0u) << failures[0];
  EXPECT_EQ(ReadAll(locked / "clip.wav"), "clip");
  // The file could be read, so a copy was possible; none may remain once the original turns out to
  // be stuck.
  EXPECT_TRUE(Listing(other_).empty());
  failures.clear();
  EXPECT_TRUE(PasteItems({folder_ / "missing.wav"}, other_, true, &failures).empty());
  EXPECT_EQ(failures.size(), 1u);
}

// A read-only medium holding the user's trash, a move out of it and a move onto a full one,
// in a private mount namespace: the checks run in a child under unshare.
constexpr const char* kNamespaceChild = "ORVEL_EXPLORER_NAMESPACE_ROOT";

TEST_F(ExplorerFileCommandsTest, OnAReadOnlyOrFullMediumTrashMoveAndCopyAreRefusedAtOnce) {
  const std::string root = env_.Root().string();
  ::setenv(kNamespaceChild, root.c_str(), 1);
  // Names the disabled test below in full; renaming either one means changing both, or the child
  // runs no test and leaves no marker.
  std::string filter = "--gtest_filter=ExplorerFileCommandsTest.DISABLED_InANamespaceOfItsOwn";
  std::string disabled = "--gtest_also_run_disabled_tests";
  std::string self = fs::read_symlink("/proc/self/exe").string();
  // -r maps the user to root in a new user namespace, which permits mounting, and -m keeps those
  // mounts out of the system's own view.
  char* argv[] = {const_cast<char*>("unshare"), const_cast<char*>("-rm"), self.data(), disabled.data(), filter.data(),
                  nullptr};
  pid_t child = 0;
  // The child gets its copy of the environment here, so the variable can be unset right after. The
  // result is an error number, nonzero when unshare cannot be started.
  const int spawned = ::posix_spawnp(&child, "unshare", nullptr, nullptr, argv, environ);
  ::unsetenv(kNamespaceChild);
  if (spawned != 0) GTEST_SKIP() << "no unshare";
  int status = 0;
  bool ended = false;
  // 3000 rounds of 10 ms make the 30 s limit; a blocking wait would hang the whole run along with
  // a stuck child.
  for (int i = 0; i < 3000 && !ended; ++i) {
    // With WNOHANG the call returns 0 while the child is still running and its pid once it has
    // ended.
    ended = ::waitpid(child, &status, WNOHANG) == child;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "still busy after 30 s";
  }
  // Checked before the exit status, because unshare also exits nonzero when it is refused a
  // namespace, and that is a skip here, not a failure.
  if (!fs::exists(env_.Dir("child-ran")) || fs::exists(env_.Dir("no-namespace")))
    GTEST_SKIP() << "no private mount namespace here (unshare -rm)";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed (its output above)";
}

TEST_F(ExplorerFileCommandsTest, DISABLED_InANamespaceOfItsOwn) {
  // The parent's root, not this process's own env_, so that the marker folders land where the
  // parent looks for them.
  const char* given = std::getenv(kNamespaceChild);
  ASSERT_NE(given, nullptr);
  const fs::path root = given, medium = root / "medium", tiny = root / "tiny", here = root / "here";
  // Made before any mount is tried: it tells the parent that unshare worked and the test was
  // reached.
  fs::create_directories(root / "child-ran");
  for (const fs::path& p : {medium, tiny, here}) fs::create_directories(p);
  if (::mount("none", medium.c_str(), "tmpfs", 0, "size=1m") != 0 ||
      ::mount("none", tiny.c_str(), "tmpfs", 0, "size=64k") != 0) {
    // Returns without a failure, so the exit status alone would look like success; this marker
    // turns it into a skip.
    fs::create_directories(root / "no-namespace");
    return;
  }
  // The per-user trash at the top of a medium. Under the mapping to root the id is 0, giving
  // ".Trash-0".
  const fs::path trash = medium / (".Trash-" + std::to_string(::getuid()));
  fs::create_directories(trash / "files");
  fs::create_directories(trash / "info");
  WriteAll(medium / "clip.wav", "clip");
  fs::create_directories(medium / "folder");
  WriteAll(medium / "folder" / "inner.txt", "inner");
  // Everything on the medium, its trash folders included, has to exist before this remount, since
  // nothing can be created afterwards.
  ASSERT_EQ(::mount(nullptr, medium.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);

  std::string why;
  EXPECT_FALSE(MoveToTrash(medium / "clip.wav", &why));
  EXPECT_NE(why.find("Read-only"), std::string::npos) << why;
  // No info entry may be left for an item that never reached the trash.
  EXPECT_TRUE(Listing(trash / "info").empty());
  EXPECT_EQ(ReadAll(medium / "clip.wav"), "clip");

  std::vector<std::string> failures;
  EXPECT_TRUE(PasteItems({medium / "clip.wav", medium / "folder"}, here, true, &failures).empty());
  EXPECT_EQ(failures.size(), 2u);
  EXPECT_TRUE(Listing(here).empty()) << "nothing copied for a move that cannot remove its original";
  EXPECT_EQ(ReadAll(medium / "folder" / "inner.txt"), "inner");

  // 200 KiB against a medium of 64 KiB, so the copy starts but cannot finish.
  const std::string big(200 * 1024, 'b');
  WriteAll(here / "big.wav", big);
  fs::create_directories(here / "takes");
  // Small enough to fit, so the folder can fail with part of its contents already copied, and that
  // part has to go too.
  WriteAll(here / "takes" / "small.wav", "s");
  WriteAll(here / "takes" / "big.wav", big);
  // Both rounds use the same sources and target, which works only because a failed round leaves
  // tiny empty and the originals in place.
  for (const bool move : {true, false}) {
    SCOPED_TRACE(move ? "move" : "copy");
    failures.clear();
    EXPECT_TRUE(PasteItems({here / "big.wav", here / "takes"}, tiny, move, &failures).empty());
    EXPECT_EQ(failures.size(), 2u);
    EXPECT_TRUE(Listing(tiny).empty()) << "the partial copies went again";
    EXPECT_EQ(ReadAll(here / "big.wav"), big);
    EXPECT_EQ(ReadAll(here / "takes" / "big.wav"), big);
  }
}

TEST_F(ExplorerFileCommandsTest, ClipboardListsTellACutFromACopy) {
  for (const bool cut : {false, true}) {
    // The caller owns the returned object, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(FileListMimeData({folder_ / "a.wav", folder_ / "sub"}, cut));
    std::vector<fs::path> items;
    // Starts as the opposite of the expected value, so a reader that left it unset would be
    // noticed.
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
  // The flag went in as true: a refused read still resets it to false.
  EXPECT_FALSE(cut);
}

TEST_F(ExplorerFileCommandsTest, TheColumnsAndHistoryFilesReadTheirFixturesAndRoundTrip) {
  // The caller sizes the list before loading; eight entries are filled from the fixture.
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
  // A failed load leaves the given columns as they were, so a caller's defaults survive a missing
  // file.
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
  // A limit of 2 on three saved locations cuts the list, while the current index 1 still points
  // inside it and is kept.
  ASSERT_TRUE(LoadHistoryFile(historyCopy, read, at, 2));
  EXPECT_EQ(read.size(), 2u) << "no more than the history's levels";
  EXPECT_EQ(at, 1);
}

}  // namespace
