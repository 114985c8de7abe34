// The explorer's folder watch on real folders, and a picture rewritten in place reaching
// the thumbnail thread at its next check.
#include "explorer/ExplorerFolderWatch.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "explorer/KELThumbThread.h"
#include "explorer/ThumbnailCacheFixture.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// The process's open inotify instances.
int InotifyDescriptors() {
  int count = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(fd.path(), ec).string() == "anon_inode:inotify") ++count;
  }
  return count;
}

void WritePicture(const fs::path& p, QColor color, int size) {
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(color);
  ASSERT_TRUE(image.save(QString::fromStdString(p.string())));
}

struct TOneItemList : IThumbNodeList {
  const void* NodeAt(uint32_t index) override { return index == 0 ? &node : nullptr; }
  TThumbnailData* RecordOf(const void* n) override { return n == &node ? &record : nullptr; }
  void InvalidateNode(const void*) override {}
  int node = 0;
  TThumbnailData record;
};

class ExplorerFolderWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = cacheEnv_.env.Dir("watched");
    fs::create_directories(root_ / "shown" / "inner");
  }
  TThumbnailCacheEnvironment cacheEnv_;
  TProgramRunning running_;
  fs::path root_;
};

TEST_F(ExplorerFolderWatchTest, TwoHundredFoldersShareOneSystemInstance) {
  TExplorerFolderWatch watch;
  for (int i = 0; i < 200; ++i) {
    const fs::path folder = root_ / "many" / std::to_string(i);
    fs::create_directories(folder);
    EXPECT_TRUE(watch.WatchFolder((folder / "clip.wav").string(), true)) << i;
  }
  EXPECT_FALSE(watch.WatchFolder((root_ / "many" / "7" / "other.wav").string(), true)) << "watched already";
  EXPECT_FALSE(watch.WatchFolder((root_ / "missing" / "x.wav").string(), true));
  EXPECT_GE(watch.Count(), 201);  // and every parent up to the root
  EXPECT_EQ(InotifyDescriptors(), 1);
  watch.Clear();
  EXPECT_EQ(InotifyDescriptors(), 0);
}

// Every parent up to "/" is watched for names, so the case table runs in a folder of its
// own; the parents above it (/var/tmp, /var, /) are written by whatever runs beside.
struct TQuietFolder {
  TQuietFolder() {
    char name[] = "/var/tmp/orvel-watch-XXXXXX";
    if (mkdtemp(name)) path = name;
  }
  ~TQuietFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  fs::path path;
};

TEST_F(ExplorerFolderWatchTest, ContentsRepaintNamesReReadAndParentsTellOnlyNames) {
  const TQuietFolder quiet;
  ASSERT_FALSE(quiet.path.empty());
  const fs::path root = quiet.path;
  const fs::path shown = root / "shown";
  fs::create_directories(shown / "inner");
  WriteAll(shown / "a.png", "x");
  struct {
    const char* Name;
    std::function<void()> Change;
    bool Content, Structure;
  } const cases[] = {
      {"nothing", [] {}, false, false},
      {"rewritten in place", [&] { WriteAll(shown / "a.png", "rewritten"); }, true, false},
      {"file created", [&] { WriteAll(shown / "b.png", "x"); }, true, true},
      {"sub-folder renamed", [&] { fs::rename(shown / "inner", shown / "renamed"); }, true, true},
      {"written beside, in a parent", [&] { WriteAll(root / "beside.txt", "x"); }, false, true},
      {"written in a parent, rewritten", [&] { WriteAll(root / "beside.txt", "again"); }, false, false},
      {"the shown folder renamed", [&] { fs::rename(shown, root / "moved"); }, true, true},
  };
  TExplorerFolderWatch watch;
  ASSERT_TRUE(watch.WatchFolder((shown / "a.png").string(), true));
  // The same parents above the case folder, watched beside: a name that came or went there
  // shows in both, and a poll it may have reached cannot tell "no names" (the contents are
  // the case folder's alone). What beside saw right after the last poll may have come
  // during it, too late for that poll: it counts for the next one as well. The changes
  // that keep names are made again until a poll no name from beside can have reached.
  TExplorerFolderWatch beside;
  ASSERT_TRUE(beside.WatchFolder(root.parent_path().string(), true));
  bool carried = false;
  const auto poll = [&](bool& noisy) {
    const TExplorerFolderWatch::TChanges changes = watch.Poll();
    const bool now = beside.Poll().Structure;
    noisy = carried || now;
    carried = now;
    return changes;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    bool noisy = false;
    for (int attempt = 0;; ++attempt) {
      ASSERT_LT(attempt, 50) << "the parents never stayed quiet";
      c.Change();
      const TExplorerFolderWatch::TChanges changes = poll(noisy);
      EXPECT_EQ(changes.Content, c.Content);
      if (c.Structure || !noisy) {
        EXPECT_EQ(changes.Structure, c.Structure);
        break;
      }
    }
    for (int attempt = 0;; ++attempt) {
      ASSERT_LT(attempt, 50) << "the parents never stayed quiet";
      const bool structure = poll(noisy).Structure;
      if (noisy) continue;
      EXPECT_FALSE(structure) << "re-armed";
      break;
    }
  }
}

TEST_F(ExplorerFolderWatchTest, APictureRewrittenInPlaceShowsAnewAtItsNextCheck) {
  TCachedFileInfosWithThumbsManager& cache = cacheEnv_.Open();
  const TQuietFolder quiet;  // the cache writes beside root_
  ASSERT_FALSE(quiet.path.empty());
  const fs::path file = quiet.path / "pic.png";
  // Time stamps of their own: a rewrite within the file system's clock step, at the same
  // size, would otherwise look like the picture already made.
  const auto made = fs::file_time_type::clock::now() - std::chrono::hours(1);
  WritePicture(file, Qt::red, 40);
  fs::last_write_time(file, made);
  // Only the picture's own folder: its parents are written by whatever runs beside.
  TExplorerFolderWatch watch;
  watch.WatchFolder(file.string(), false);
  TOneItemList list;
  list.record.Reset(&list.node, 0);
  TKELThumbThread thread(list, &cache, false);
  ASSERT_TRUE(thread.RequestIfDue(file.string(), list.record, 1000));
  ASSERT_EQ(thread.ProcessQueue(), 1);
  ASSERT_EQ(list.record.Entry->Width, 40);

  WritePicture(file, Qt::blue, 60);  // the same name: only the contents tell
  fs::last_write_time(file, made + std::chrono::seconds(10));
  const TExplorerFolderWatch::TChanges changes = watch.Poll();
  EXPECT_TRUE(changes.Content);
  EXPECT_FALSE(changes.Structure);
  // The repaint draws the item again: not before its check, then made anew.
  EXPECT_FALSE(thread.RequestIfDue(file.string(), list.record, 5999));
  EXPECT_TRUE(thread.RequestIfDue(file.string(), list.record, 6000));
  ASSERT_EQ(thread.ProcessQueue(), 1);
  EXPECT_EQ(list.record.Entry->Width, 60);
}

}  // namespace
