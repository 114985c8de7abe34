// The thumbnail thread against a real cache and real picture files; the wakes are driven
// by hand (ProcessQueue) and the checks by a master tick given in.
#include "explorer/KELThumbThread.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "explorer/CachedFileInfosWithThumbs_Manager.h"
#include "explorer/ThumbnailCacheFixture.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// A list of items whose nodes can be recycled, recording the repaints asked for.
class TThumbTestList : public IThumbNodeList {
 public:
  // Both vectors get their final size here, because the records are given the addresses of the
  // nodes.
  explicit TThumbTestList(int count) : nodes_(size_t(count)), records_(size_t(count)) {
    for (int i = 0; i < count; ++i) records_[size_t(i)].Reset(&nodes_[size_t(i)], uint32_t(i));
  }
  // Indexes that Recycle has covered answer from shown_, later ones with their own node, and an
  // index past the items gives null.
  const void* NodeAt(uint32_t index) override { return index < shown_.size() ? shown_[index] : Slot(index); }
  // Compares addresses, so a node that does not belong to this list, such as the one given to
  // Recycle, has no record and yields null.
  TThumbnailData* RecordOf(const void* node) override {
    for (size_t i = 0; i < nodes_.size(); ++i)
      if (&nodes_[i] == node) return &records_[i];
    return nullptr;
  }
  // May be called from the thumbnail thread, hence the lock around the list the test reads.
  void InvalidateNode(const void* node) override {
    std::lock_guard<std::mutex> guard(lock_);
    invalidated_.push_back(node);
    changed_.notify_all();
  }
  // Item index now shows another node (scrolled away and reused).
  void Recycle(uint32_t index, const void* other) {
    // The index must be below the item count, because the gaps up to it are filled with the items'
    // own nodes.
    shown_.resize(std::max<size_t>(shown_.size(), index + 1), nullptr);
    for (size_t i = 0; i < shown_.size(); ++i)
      if (!shown_[i]) shown_[i] = &nodes_[i];
    shown_[index] = other;
  }
  TThumbnailData& Record(int i) { return records_[size_t(i)]; }
  const void* Node(int i) { return &nodes_[size_t(i)]; }
  // Returns a copy, so the test can look at it while the thread goes on adding.
  std::vector<const void*> Invalidated() {
    std::lock_guard<std::mutex> guard(lock_);
    return invalidated_;
  }
  // The condition is tested before the first wait, so repaints recorded earlier count too. Gives
  // false after 20 seconds.
  bool WaitForRepaints(size_t count) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(20), [&] { return invalidated_.size() >= count; });
  }

 private:
  const void* Slot(uint32_t index) { return index < nodes_.size() ? &nodes_[index] : nullptr; }
  std::vector<int> nodes_;
  std::vector<TThumbnailData> records_;
  // Empty until the first Recycle; until then all items show their own node.
  std::vector<const void*> shown_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<const void*> invalidated_;
};

class ThumbThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { cache_ = &cacheEnv_.Open(); }
  // Saves a square picture of one colour; calling it again with the same name overwrites the file,
  // which the recheck test uses to change a source.
  std::string Picture(const std::string& name, QColor color = Qt::red, int size = 40) {
    const fs::path p = env_.Dir("media") / name;
    fs::create_directories(p.parent_path());
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(color);
    EXPECT_TRUE(image.save(QString::fromStdString(p.string())));
    return p.string();
  }

  TThumbnailCacheEnvironment cacheEnv_;
  // Must stay below cacheEnv_, since members are initialised in the order of their declaration.
  TTempEnvironment& env_ = cacheEnv_.env;
  TCachedFileInfosWithThumbsManager* cache_ = nullptr;
  TProgramRunning running_;
};

TEST_F(ThumbThreadTest, AWakeHandlesTenFilesInOrderAndOnlyWhileTheProgramRuns) {
  TThumbTestList list(12);
  // The false keeps the object from running by itself; the test calls ProcessQueue for each wake.
  TKELThumbThread thread(list, cache_, false);
  std::vector<std::string> files;
  for (int i = 0; i < 12; ++i) {
    files.push_back(Picture("p" + std::to_string(i) + ".png"));
    ASSERT_NE(cache_->GetThumbEntry(files.back(), true), nullptr);
    EXPECT_TRUE(thread.Add(files.back(), &list.Record(i)));
  }
  // Queued once, in any letter case.
  std::string shouted = files[0];
  // The last six characters are "p0.png", so only the letter case of the file name differs.
  shouted.replace(shouted.size() - 6, 6, "P0.PNG");
  EXPECT_FALSE(thread.Add(shouted, &list.Record(0)));
  EXPECT_EQ(thread.Count(), 12);

  // Either flag alone is enough to hold the queue: not yet started, or started but closing. The
  // files stay queued in both cases.
  struct {
    bool Started, Closing;
  } const idle[] = {{false, false}, {true, true}};
  for (const auto& c : idle) {
    ProgramStarted = c.Started;
    ProgramClosing = c.Closing;
    EXPECT_EQ(thread.ProcessQueue(), 0);
    EXPECT_EQ(thread.Count(), 12);
  }
  ProgramStarted = true;
  ProgramClosing = false;

  // Twelve files are queued and a wake takes ten, so two remain for the next.
  EXPECT_EQ(thread.ProcessQueue(), kThumbFilesPerWake);
  EXPECT_EQ(thread.Count(), 2);
  std::vector<const void*> order = list.Invalidated();
  ASSERT_EQ(order.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    // The repaints come in the order of the Add calls, so the queue is first in, first out.
    EXPECT_EQ(order[size_t(i)], list.Node(i));
    const TThumbnailData& r = list.Record(i);
    EXPECT_TRUE(r.ThumbReady && r.Processed);
    ASSERT_NE(r.Entry, nullptr);
    EXPECT_EQ(r.Entry->GetKeyFileName(), files[size_t(i)]);
    EXPECT_GE(r.Entry->ImageIndex, 0);
  }
  // Item 10 is the first one beyond the limit of ten.
  EXPECT_FALSE(list.Record(10).ThumbReady);
  EXPECT_EQ(thread.ProcessQueue(), 2);
  EXPECT_EQ(thread.Count(), 0);
  EXPECT_TRUE(list.Record(11).ThumbReady);
}

TEST_F(ThumbThreadTest, ARecycledNodeIsNotHandedItsEntryAndAFileWithoutEntryLeavesTheQueue) {
  TThumbTestList list(3);
  TKELThumbThread thread(list, cache_, false);
  const std::string scrolled = Picture("scrolled.png");
  const std::string text = (env_.Dir("media") / "notes.txt").string();
  WriteAll(text, "no picture");
  const std::string shown = Picture("shown.png");
  // Just this file gets its cache entry beforehand; the shown picture has to get one while the
  // queue is processed.
  ASSERT_NE(cache_->GetThumbEntry(scrolled, true), nullptr);
  thread.Add(scrolled, &list.Record(0));
  thread.Add(text, &list.Record(1));
  thread.Add(shown, &list.Record(2));
  int other = 0;
  // Item 0 now shows a node without a record here, as after scrolling, while its file is still
  // queued.
  list.Recycle(0, &other);

  // The text file counts as handled although no entry can be made for it; otherwise it would be
  // tried again at each wake.
  EXPECT_EQ(thread.ProcessQueue(), 3);
  EXPECT_EQ(thread.Count(), 0);
  EXPECT_FALSE(list.Record(0).ThumbReady);
  EXPECT_EQ(list.Record(0).Entry, nullptr);
  // Its picture was made all the same.
  EXPECT_GE(cache_->GetThumbEntry(scrolled, false)->ImageIndex, 0);
  // Processed without an entry tells the list that the work is done and there is no thumbnail to
  // wait for.
  EXPECT_TRUE(list.Record(1).Processed);
  EXPECT_EQ(list.Record(1).Entry, nullptr);
  ASSERT_NE(list.Record(2).Entry, nullptr) << "accepted by its extension, made on first request";
  // Node 0 is missing because it no longer belongs to the file that was finished.
  EXPECT_EQ(list.Invalidated(), (std::vector<const void*>{list.Node(1), list.Node(2)}));

  // Rebuilding with force writes the cache file again; Remove and Clear say what they did.
  const std::string jpeg = list.Record(2).Entry->GetCachedFilePath();
  // With the cached file gone, its return can come only from a rebuild.
  fs::remove(jpeg);
  EXPECT_TRUE(thread.AddForced(shown, &list.Record(2)));
  // AddForced takes back the finished state and marks the record; the mark is cleared when the
  // file has been processed.
  EXPECT_FALSE(list.Record(2).Processed);
  EXPECT_TRUE(list.Record(2).ForceRefresh);
  EXPECT_EQ(thread.ProcessQueue(), 1);
  EXPECT_TRUE(fs::exists(jpeg));
  EXPECT_FALSE(list.Record(2).ForceRefresh);
  thread.Add(shown, &list.Record(2));
  // The file left the queue in the first pass, so there is nothing to remove.
  EXPECT_FALSE(thread.Remove(scrolled));
  EXPECT_TRUE(thread.Remove(shown));
  // Remove took the last queued file, so Clear finds the queue empty and says so.
  EXPECT_FALSE(thread.Clear());
  thread.Add(shown, &list.Record(2));
  EXPECT_TRUE(thread.Clear());
}

TEST_F(ThumbThreadTest, AFinishedThumbnailIsCheckedAgainstItsSourceEveryFiveSeconds) {
  // The second start lies 4096 ticks before the 32 bit wrap, so start + 5000 becomes 904. A plain
  // comparison of the two ticks would give the wrong answer there.
  for (const uint32_t start : {1000u, 0xFFFFF000u}) {  // the second check lies past the tick's wrap
    SCOPED_TRACE(start);
    TThumbTestList list(1);
    TKELThumbThread thread(list, cache_, false);
    const std::string file = Picture("checked" + std::to_string(start) + ".png");
    TThumbnailData& record = list.Record(0);
    EXPECT_TRUE(thread.RequestIfDue(file, record, start));
    // The check time is set when the file is asked for, not when its picture is finished.
    EXPECT_EQ(record.NextCheck, start + kThumbRecheckMs);
    EXPECT_FALSE(thread.RequestIfDue(file, record, start + 100)) << "asked already, not finished";
    ASSERT_EQ(thread.ProcessQueue(), 1);
    ASSERT_TRUE(record.ThumbReady);

    // Offsets from start, run in this order. The check at 5000 finds nothing new and moves the
    // next one to 10000, so the change made at 9999 goes unseen until then.
    struct {
      uint32_t After;
      bool Rewrite;
      bool Queued;
    } const steps[] = {
        {4999, false, false},  // not due
        {5000, false, false},  // due, unchanged: the next check moves on
        {9999, true, false},   // changed, but the check moved to 10000
        {10000, false, true},  // due and changed
    };
    for (const auto& s : steps) {
      // Another colour and 50 instead of 40 pixels; the width shows below that the entry was made
      // from the new file.
      if (s.Rewrite) Picture("checked" + std::to_string(start) + ".png", Qt::blue, 50);
      EXPECT_EQ(thread.RequestIfDue(file, record, start + s.After), s.Queued) << s.After;
    }
    // Due again at start + 15000, counted from the check that queued the file.
    EXPECT_EQ(record.NextCheck, start + 10000 + kThumbRecheckMs);
    ASSERT_EQ(thread.ProcessQueue(), 1);
    EXPECT_EQ(record.Entry->Width, 50);

    ProgramClosing = true;
    // Reset so that the refusal at 20000, well past the due time, comes from ProgramClosing and
    // not from an earlier request.
    record.Requested = 0;
    EXPECT_FALSE(thread.RequestIfDue(file, record, start + 20000));
    // The next start value needs a running program again.
    ProgramClosing = false;
  }
}

TEST_F(ThumbThreadTest, ShownItemsWhoseSlotsWentWithAnEmptiedListAreMadeAgainAtOnce) {
  // Reopens the cache with three picture slots for the four files below, so they cannot all keep
  // one.
  cache_ = &cacheEnv_.Open(3);
  TThumbTestList list(4);
  TKELThumbThread thread(list, cache_, false);
  std::vector<std::string> files;
  for (int i = 0; i < 4; ++i) files.push_back(Picture("s" + std::to_string(i) + ".png"));
  // Items 0 and 1 are shown; 2 and 3 (another list's) fill the list, so it is emptied.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(thread.RequestIfDue(files[size_t(i)], list.Record(i), 1000));
  ASSERT_EQ(thread.ProcessQueue(), 4);
  // A negative index means the entry exists but its picture has no slot in the list.
  for (int i = 0; i < 2; ++i) ASSERT_LT(list.Record(i).Entry->ImageIndex, 0) << i;

  // Drawn again long before their next check: queued, and given a slot.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(thread.RequestIfDue(files[size_t(i)], list.Record(i), 1100)) << i;
  EXPECT_FALSE(thread.RequestIfDue(files[3], list.Record(3), 1100)) << "it kept its slot";
  ASSERT_EQ(thread.ProcessQueue(), 2);
  for (int i = 0; i < 2; ++i) {
    // With a slot again and the next check still seconds away, a further request has nothing to
    // do.
    EXPECT_GE(list.Record(i).Entry->ImageIndex, 0) << i;
    EXPECT_FALSE(thread.RequestIfDue(files[size_t(i)], list.Record(i), 1200)) << i;
  }
}

TEST_F(ThumbThreadTest, TheThreadWakesForQueuedFilesAndEndsWithWorkLeft) {
  // Declared before the thread object, so the list outlives the thread that calls into it.
  TThumbTestList list(25);
  std::vector<std::string> files;
  for (int i = 0; i < 25; ++i) files.push_back(Picture("t" + std::to_string(i) + ".png"));
  {
    // Without the third argument the thread runs by itself; ten files a wake means at least three
    // wakes for 25.
    TKELThumbThread thread(list, cache_);
    for (int i = 0; i < 25; ++i) thread.Add(files[size_t(i)], &list.Record(i));
    ASSERT_TRUE(list.WaitForRepaints(25)) << list.Invalidated().size();
    EXPECT_EQ(thread.Count(), 0);
    for (int i = 0; i < 25; ++i) EXPECT_NE(list.Record(i).Entry, nullptr) << i;
    // Work left at the end is dropped, not waited for.
    ProgramClosing = true;
    // Queued after closing was set, so the destructor at the end of the block has to end the
    // thread with all 25 still waiting.
    for (int i = 0; i < 25; ++i) thread.AddForced(files[size_t(i)], &list.Record(i));
  }
  // Still the repaints of the first round: none of the forced files was processed.
  EXPECT_EQ(list.Invalidated().size(), 25u);
}

}  // namespace
