// The reader manager's threads on a source without FFmpeg, so that the thread checker sees
// the readers, their graphs' decode threads and the mixer alone: the lock, the freeing of
// readers outside it and the join of each reader's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/Globale_Definitionen.h"
#include "media/KEL_AudioStreamReader.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "tests/media/FakeReaderSource.h"

namespace {

constexpr int32_t kFakeRate = TFakeReaderSource::kRate;

int64_t FakeFrameTime(int64_t frame) { return int64_t(double(frame) * 1e7 / kFakeRate); }

class ReaderThreadsOnAFakeSource : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramClosing = false;
    InitializeStreamingMediaUnit();
    source_ = std::make_unique<TFakeReaderSource>();
    manager_ = std::make_unique<TKEL_AudioStreamReaderManager>(source_.get());
  }
  void TearDown() override {
    manager_.reset();
    EXPECT_EQ(source_->GraphsAlive.load(), 0);
    for (auto* object : objects_) delete object;
    FinalizeStreamingMediaUnit();
    ProgramClosing = true;
  }

  TKEL_StreamingMediaDataObject* Object() {
    auto* object = new TKEL_StreamingMediaDataObject();
    objects_.push_back(object);
    object->SetSourceName("fake source");
    object->SetAudioStreamIndex(0);
    object->SetStartPosMS(0);
    object->SetEndPosMS(600000);
    object->SetPlayFromPosMS(0);
    object->SetPlayToPosMS(0);
    object->SetLoadPosMS(1);  // differs from the play-to position, so the object gets a reader
    return object;
  }

  // One block from show frame `frame`, as the wave mixer mixes it under the manager's lock.
  std::vector<int32_t> Mix(int64_t frame, int32_t frames, uint32_t waitMs, bool& hasData) {
    std::vector<int32_t> master(size_t(frames) * 2, 0);
    bool incomplete = false;
    const std::atomic<bool> abort{false};
    hasData = false;
    if (!manager_->Lock(10000)) return master;
    manager_->MixBlock(0, master.data(), frames, TKEL_MixFormat{kFakeRate, 2}, FakeFrameTime(frame),
                       FakeFrameTime(frame + frames) + 1, 1.0, abort, GetMasterTickMS() + waitMs, hasData, incomplete);
    manager_->Unlock();
    return master;
  }

  std::unique_ptr<TFakeReaderSource> source_;
  std::unique_ptr<TKEL_AudioStreamReaderManager> manager_;
  std::vector<TKEL_StreamingMediaDataObject*> objects_;
};

// The look-ahead makes and frees readers while a mixing thread walks them under the lock;
// afterwards a reader still plays the source's count sample-exactly.
TEST_F(ReaderThreadsOnAFakeSource, LookAheadAndMixRunTogether) {
  TKEL_StreamingMediaDataObject* object = Object();
  std::atomic<bool> done{false};
  std::thread mix([&] {
    bool hasData;
    for (int64_t frame = 0; !done; frame = (frame + kFakeRate / 10) % (3 * kFakeRate))
      Mix(frame, kFakeRate / 10, 200, hasData);
  });
  for (uint32_t pass = 1; pass <= 40; ++pass) {
    if (pass % 4 != 0) manager_->PrepareReader(TKEL_AudioStreamReader::kStateActive, 0, pass, object, object);
    manager_->ReleaseUnused(pass);
  }
  done = true;
  mix.join();

  ASSERT_TRUE(manager_->PrepareReader(TKEL_AudioStreamReader::kStateActive, 0, 41, object, object));
  bool hasData = false;
  const std::vector<int32_t> master = Mix(kFakeRate, kFakeRate / 2, 10000, hasData);
  EXPECT_TRUE(hasData);
  int mismatches = 0;
  for (size_t k = 0; k < master.size() / 2; ++k)
    if (master[2 * k] != int16_t(uint16_t(kFakeRate + int64_t(k))) && ++mismatches <= 3)
      ADD_FAILURE() << "frame " << kFakeRate + int64_t(k) << ": " << master[2 * k];
  EXPECT_EQ(mismatches, 0);
  manager_->Clear();
  EXPECT_EQ(manager_->Count(), 0);
}

// Re-entrant for its holder, which mixes under it; refused to every other thread meanwhile.
TEST_F(ReaderThreadsOnAFakeSource, TheLockIsReentrantForItsHolderAlone) {
  auto otherThreadTakes = [&] {
    bool taken = false;
    std::thread([&] {
      taken = manager_->Lock(0);
      if (taken) manager_->Unlock();
    }).join();
    return taken;
  };
  TKEL_StreamingMediaDataObject* object = Object();
  ASSERT_TRUE(manager_->PrepareReader(TKEL_AudioStreamReader::kStateActive, 0, 1, object, object));
  ASSERT_TRUE(manager_->Lock(0));
  ASSERT_TRUE(manager_->Lock(0));
  bool hasData = false;
  Mix(0, kFakeRate / 10, 10000, hasData);  // a third level, taken and given back by the mix
  EXPECT_TRUE(hasData);
  EXPECT_FALSE(otherThreadTakes());
  manager_->Unlock();
  EXPECT_FALSE(otherThreadTakes());
  manager_->Unlock();
  EXPECT_TRUE(otherThreadTakes());
}

// Freeing a reader waits for its thread, here held in an open until the graph is stopped:
// on every path the manager's lock stays free meanwhile, and the open has ended and the
// graph is gone when the free returns.
TEST_F(ReaderThreadsOnAFakeSource, ReadersAreFreedOutsideTheLockAndJoinTheirThread) {
  enum class TPath { NoLongerWanted, Untouched, Cleared, ManagerDestroyed };
  const struct {
    const char* label;
    TPath path;
  } cases[] = {
      {"no longer wanted", TPath::NoLongerWanted},
      {"untouched by a pass", TPath::Untouched},
      {"cleared", TPath::Cleared},
      {"manager destroyed", TPath::ManagerDestroyed},
  };
  source_->HoldOpenUntilStopped = true;
  std::atomic<TKEL_AudioStreamReaderManager*> probed{nullptr};
  std::atomic<int> lockFree{0}, lockHeld{0};
  // The probe waits for the lock: a reader thread may hold it a moment on a busy machine;
  // the bound only ends a wait on the thread that stops the graph while holding it.
  source_->OnStop = [&] {
    bool taken = false;
    std::thread([&] {
      taken = probed.load()->Lock(10000);
      if (taken) probed.load()->Unlock();
    }).join();
    ++(taken ? lockFree : lockHeld);
  };
  struct TForgetProbe {
    TFakeReaderSource& source;
    ~TForgetProbe() { source.OnStop = nullptr; }
  } forget{*source_};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (!manager_) manager_ = std::make_unique<TKEL_AudioStreamReaderManager>(source_.get());
    probed = manager_.get();
    lockFree = lockHeld = 0;
    source_->OpensEnded = 0;
    source_->ResetHeldOpens();
    TKEL_StreamingMediaDataObject* object = Object();
    ASSERT_TRUE(manager_->PrepareReader(TKEL_AudioStreamReader::kStateActive, 0, 1, object, object));
    ASSERT_TRUE(source_->WaitForHeldOpen());
    const int freeBefore = lockFree.load();
    switch (c.path) {
      case TPath::NoLongerWanted:
        object->SetPlayToPosRefTime(object->GetLoadPosRefTime());
        EXPECT_FALSE(manager_->PrepareReader(TKEL_AudioStreamReader::kStateActive, 0, 2, object, object));
        break;
      case TPath::Untouched:
        manager_->ReleaseUnused(2);
        break;
      case TPath::Cleared:
        manager_->Clear();
        break;
      case TPath::ManagerDestroyed:
        manager_.reset();
        break;
    }
    EXPECT_GT(lockFree.load(), freeBefore) << "the free stopped the graph";
    EXPECT_EQ(lockHeld.load(), 0);
    EXPECT_EQ(source_->OpensEnded.load(), 1);
    EXPECT_EQ(source_->GraphsAlive.load(), 0);
    if (manager_) {
      EXPECT_EQ(manager_->Count(), 0);
    }
  }
}

}  // namespace
