#include "foundation/DataFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Commands are only kept as pointers; distinct addresses stand in for them.
int gCommandSlots[16];
TCustomCommand* Command(int i) { return reinterpret_cast<TCustomCommand*>(&gCommandSlots[i]); }

std::atomic<int> gLiveFiles{0};

// A file that counts its instances and marks itself dead, so that a use after free shows.
class TTrackedFile : public TDataFile {
 public:
  static constexpr uint32_t kAlive = 0xA11FE;
  explicit TTrackedFile(TDataFileList* owner) : TDataFile(owner) { ++gLiveFiles; }
  ~TTrackedFile() override {
    magic.store(0xDEAD);
    if (Owner()) countsAtDestruction->push_back(Owner()->Count());
    --gLiveFiles;
  }
  std::atomic<uint32_t> magic{kAlive};
  std::vector<int>* countsAtDestruction = &ignored;
  std::vector<int> ignored;
};

class TTrackedList : public TDataFileList {
 public:
  TTrackedList() {
    SetItemClass([](TDataFileList& owner) { return new TTrackedFile(&owner); });
  }
  // Find-or-create as a manager does it: one step under the list lock.
  TTrackedFile* OpenFile(const std::string& name, TCustomCommand* command) {
    std::lock_guard<std::recursive_mutex> guard(ListLock());
    if (TDataFile* found = FindFileAndAddUser(name, command)) return static_cast<TTrackedFile*>(found);
    auto* file = static_cast<TTrackedFile*>(CreateItem());
    file->SetFileName(name);
    file->AddUser(command);
    maxListed = std::max(maxListed, Count());
    return file;
  }
  int maxListed = 0;
};

class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override { gLiveFiles = 0; }
  void TearDown() override { EXPECT_EQ(gLiveFiles.load(), 0); }
};

TEST_F(DataFileTest, SameCommandTwiceReleasedOnceKeepsTheFile) {
  TTrackedList list;
  TTrackedFile* file = list.OpenFile("a.crv", Command(0));
  EXPECT_EQ(file->AddUser(Command(0)), 1);
  file->ReleaseUser(Command(0));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(file->UserCount(), 1);
  EXPECT_FALSE(file->IsUnused());
  file->RemoveUser(Command(5));  // not a user: nothing changes
  EXPECT_EQ(file->UserCount(), 1);

  file->ReleaseUser(Command(0));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(gLiveFiles.load(), 0);
}

TEST_F(DataFileTest, LookUpIgnoresLetterCaseAndAddsTheUser) {
  TTrackedList list;
  TTrackedFile* file = list.OpenFile("/Show/Curve.CRV", Command(0));
  EXPECT_EQ(list.FindFileAndAddUser("/show/curve.crv", Command(1)), file);
  EXPECT_EQ(file->UserCount(), 2);
  EXPECT_EQ(list.FindFileAndAddUser("/show/other.crv", Command(2)), nullptr);
  EXPECT_FALSE(list.AcceptsFile("/show/curve.crv"));
  // Renaming to the same text keeps it; a different case is a different name.
  file->SetFileName("/Show/curve.crv");
  EXPECT_EQ(file->GetFileName(), "/Show/curve.crv");
  file->ReleaseUser(Command(0));
  file->ReleaseUser(Command(1));
}

TEST_F(DataFileTest, GetFileOutsideTheListIsNull) {
  TTrackedList list;
  TDataFile* first = list.CreateItem();
  TDataFile* second = list.CreateItem();
  EXPECT_EQ(list.RegisterFile(second), 1);  // already listed: its index, no second entry
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetFile(-1), nullptr);
  EXPECT_EQ(list.GetFile(list.Count()), nullptr);
  EXPECT_EQ(list.GetFile(0), first);
  EXPECT_EQ(list.GetFile(1), second);
}

TEST_F(DataFileTest, FreeingTheListFreesEveryFileAndEachLeavesItAsItGoes) {
  std::vector<int> counts;
  {
    TTrackedList list;
    for (int i = 0; i < 3; ++i) {
      auto* file = static_cast<TTrackedFile*>(list.CreateItem());
      file->countsAtDestruction = &counts;
      file->AddUser(Command(i));
    }
    EXPECT_EQ(gLiveFiles.load(), 3);
  }
  EXPECT_EQ(gLiveFiles.load(), 0);
  EXPECT_EQ(counts, (std::vector<int>{2, 1, 0}));
}

TEST_F(DataFileTest, FileOfNoListFreesItselfAtTheLastRelease) {
  auto* file = new TTrackedFile(nullptr);
  file->AddUser(Command(0));
  file->AddUser(Command(1));
  file->ReleaseUser(Command(1));
  EXPECT_EQ(gLiveFiles.load(), 1);
  file->ReleaseUser(Command(0));
  EXPECT_EQ(gLiveFiles.load(), 0);
}

// Threads open and release one shared file as fast as they can. Every look-up must return
// a live file, there is never more than one file of the name, and the last release of
// all frees it exactly once. Run under ThreadSanitizer too.
TEST(DataFileStress, ConcurrentFindAndReleaseNeverReturnsAFreedFile) {
  gLiveFiles = 0;
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  TTrackedList list;
  std::atomic<int> deadSeen{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kRounds; ++i) {
        TTrackedFile* file = list.OpenFile(i % 2 ? "Shared.wav" : "shared.WAV", Command(t));
        if (file->magic.load() != TTrackedFile::kAlive) ++deadSeen;
        if (i % 3 == 0) {  // a second reference of the same command now and then
          file->AddUser(Command(t));
          file->ReleaseUser(Command(t));
        }
        file->ReleaseUser(Command(t));
      }
    });
  }
  go = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(deadSeen.load(), 0);
  EXPECT_EQ(list.maxListed, 1);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(gLiveFiles.load(), 0);
}

}  // namespace
