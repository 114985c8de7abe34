// Media audio in the mix: readers on generated clips whose left channel counts samples and
// whose right channel clicks once a second, mixed block by block as the wave mixer does at
// 44.1 kHz, each block waiting for its reader.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/Globale_Definitionen.h"
#include "media/KEL_AudioStreamReader.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "tests/media/MediaClips.h"
#include "tests/support/SuiteTempEnvironment.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kRate = 44100;
constexpr int64_t kUnitsPerSecond = 10000000;

int64_t FrameTime(int64_t frame) { return int64_t(double(frame) * double(kUnitsPerSecond) / kRate); }

class AudioStreamReaderTest : public TSuiteTempEnvironmentTest {
 protected:
  void SetUp() override {
    ProgramClosing = false;
    InitializeStreamingMediaUnit();
    manager_ = std::make_unique<TKEL_AudioStreamReaderManager>();
  }
  void TearDown() override {
    manager_.reset();
    for (auto* object : objects_) delete object;
    FinalizeStreamingMediaUnit();
    ProgramClosing = true;
  }

  static fs::path Clip(const std::string& name, const TClipContent& content) {
    const fs::path file = env_->Root() / "tmp" / name;
    if (!fs::exists(file)) MakeClip(file, content);
    return file;
  }
  static TClipContent Counting(bool video, double seconds, int rate = kRate, AVCodecID codec = AV_CODEC_ID_PCM_S16LE) {
    TClipContent c;
    c.video = video;
    c.frames = int(seconds * 25);
    c.counting = true;
    c.sampleRate = rate;
    c.audioCodec = codec;
    c.audioSeconds = seconds;
    return c;
  }

  // An object of the clip's audio placed at startMS on the show, from playFromMS on.
  TKEL_StreamingMediaDataObject* Object(const fs::path& clip, int64_t startMS, int64_t playFromMS, double rate = 1.0) {
    auto* object = new TKEL_StreamingMediaDataObject();
    objects_.push_back(object);
    object->SetSourceName(clip.string());
    object->SetAudioStreamIndex(0);
    object->SetPlaybackRate(rate);
    object->SetStartPosMS(startMS);
    object->SetEndPosMS(startMS + 600000);
    object->SetPlayFromPosMS(playFromMS);
    object->SetPlayToPosMS(0);
    object->SetLoadPosMS(1);  // differs from the play-to position, so the object gets a reader
    return object;
  }

  // One block of the mix from show frame `frame`: the look-ahead's pass, then the block.
  std::vector<int32_t> Block(TKEL_StreamingMediaDataObject* object, int64_t frame, int32_t frames) {
    ++passTick_;
    EXPECT_TRUE(manager_->PrepareReader(TKEL_AudioStreamReader::kStateActive, 0, passTick_, object, object));
    manager_->ReleaseUnused(passTick_);
    std::vector<int32_t> master(size_t(frames) * 2, 0);
    bool hasData = false, incomplete = false;
    const std::atomic<bool> abort{false};
    manager_->MixBlock(0, master.data(), frames, TKEL_MixFormat{kRate, 2}, FrameTime(frame),
                       FrameTime(frame + frames) + 1, 1.0, abort, GetMasterTickMS() + 10000, hasData, incomplete);
    EXPECT_FALSE(incomplete);
    return master;
  }

  // The left channel counts the source's samples: every mixed frame carries the count its
  // show time asks for.
  static void ExpectCounting(const std::vector<int32_t>& master, int64_t blockFrame, int64_t startFrame,
                             int64_t playFromFrame) {
    int mismatches = 0;
    for (size_t k = 0; k < master.size() / 2; ++k) {
      const int64_t g = blockFrame + int64_t(k);
      const int32_t expected = g < startFrame ? 0 : int16_t(uint16_t(playFromFrame + g - startFrame));
      if (master[2 * k] != expected && ++mismatches <= 3)
        ADD_FAILURE() << "frame " << g << ": " << master[2 * k] << " instead of " << expected;
    }
    EXPECT_EQ(mismatches, 0);
  }

  // Show frames of the clicks: the peaks of the right channel (a resampled or encoded click
  // spreads over a few frames and loses height).
  static std::vector<int64_t> Clicks(const std::vector<int32_t>& master, int64_t blockFrame) {
    std::vector<int64_t> clicks;
    const int64_t n = int64_t(master.size() / 2);
    for (int64_t k = 0; k < n; ++k) {
      const int32_t v = master[size_t(2 * k + 1)];
      if (v < kClickLevel / 5) continue;
      bool peak = true;
      for (int64_t j = std::max<int64_t>(0, k - 20); j < std::min(n, k + 21) && peak; ++j)
        peak = j == k || master[size_t(2 * j + 1)] < v || (j > k && master[size_t(2 * j + 1)] <= v);
      if (peak) clicks.push_back(blockFrame + k);
    }
    return clicks;
  }

  std::unique_ptr<TKEL_AudioStreamReaderManager> manager_;
  std::vector<TKEL_StreamingMediaDataObject*> objects_;
  uint32_t passTick_ = 100;
};


TEST_F(AudioStreamReaderTest, AStartInsideABlockLandsSampleExactly) {
  for (const char* name : {"counting.avi", "counting.mkv"}) {
    SCOPED_TRACE(name);
    auto* object = Object(Clip(name, Counting(true, 10)), 2000, 0);
    const int64_t start = 2 * kRate;
    // Blocks of 10,000 frames: the object's start falls 8,200 frames into the ninth.
    for (int64_t frame = 70000; frame < 130000; frame += 10000) ExpectCounting(Block(object, frame, 10000), frame, start, 0);
    manager_->Clear();
  }
}

TEST_F(AudioStreamReaderTest, ALocateSeeksAndAShortStepBackReusesTheBuffer) {
  auto* object = Object(Clip("long.avi", Counting(false, 45)), 0, 1000);
  const int64_t playFrom = kRate;
  for (int64_t frame = 0; frame < 2 * kRate; frame += kRate / 2) ExpectCounting(Block(object, frame, kRate / 2), frame, 0, playFrom);
  TKEL_AudioStreamReader* reader = manager_->GetReader(0);
  ASSERT_NE(reader, nullptr);
  const int32_t seeks = reader->SeekCount();
  // 30 s ahead: a seek, and the count goes on from there.
  const int64_t far = 32 * kRate;
  ExpectCounting(Block(object, far, kRate), far, 0, playFrom);
  EXPECT_GT(reader->SeekCount(), seeks);
  ExpectCounting(Block(object, far + kRate, kRate), far + kRate, 0, playFrom);
  // Half a second back: what is buffered still covers it.
  const int32_t afterLocate = reader->SeekCount();
  ExpectCounting(Block(object, far + kRate / 2, kRate), far + kRate / 2, 0, playFrom);
  EXPECT_EQ(reader->SeekCount(), afterLocate);
}

TEST_F(AudioStreamReaderTest, RateAndSampleRateChangesKeepTheClicksInPlace) {
  struct TCase {
    const char* name;
    int rate;
    double playbackRate;
  };
  for (const TCase& c : {TCase{"fast.mkv", kRate, 2.0}, TCase{"rate48k.mkv", 48000, 1.0}}) {
    SCOPED_TRACE(c.name);
    auto* object = Object(Clip(c.name, Counting(false, 12, c.rate)), 1000, 0, c.playbackRate);
    std::vector<int64_t> clicks;
    for (int64_t frame = 0; frame < 6 * kRate; frame += kRate / 2)
      for (int64_t click : Clicks(Block(object, frame, kRate / 2), frame)) clicks.push_back(click);
    // A click a second of source time: on the show every 1 / rate seconds from the start.
    ASSERT_GE(clicks.size(), 4u);
    for (size_t i = 0; i < clicks.size(); ++i) {
      const double expected = kRate + double(i) * kRate / c.playbackRate;
      EXPECT_NEAR(double(clicks[i]), expected, 2.0) << "click " << i;
    }
    manager_->Clear();
  }
}

TEST_F(AudioStreamReaderTest, MP3ClicksKeepOneOffset) {
  if (!avcodec_find_encoder(AV_CODEC_ID_MP3)) GTEST_SKIP() << "no MP3 encoder in this FFmpeg";
  for (const char* name : {"mp3.mp4", "mp3.avi"}) {
    SCOPED_TRACE(name);
    auto* object = Object(Clip(name, Counting(false, 8, kRate, AV_CODEC_ID_MP3)), 0, 0);
    std::vector<int64_t> clicks;
    for (int64_t frame = 0; frame < 6 * kRate; frame += kRate / 2)
      for (int64_t click : Clicks(Block(object, frame, kRate / 2), frame)) clicks.push_back(click);
    ASSERT_GE(clicks.size(), 4u);
    const int64_t offset = clicks[1] - kRate;
    EXPECT_LT(std::llabs(offset), 1200);  // the encoder's delay
    for (size_t i = 1; i < clicks.size(); ++i) EXPECT_NEAR(double(clicks[i] - int64_t(i) * kRate), double(offset), 2.0);
    manager_->Clear();
  }
}

TEST_F(AudioStreamReaderTest, TheManagerKeepsOneReaderPerCommandWhileItIsTouched) {
  auto* object = Object(Clip("short.mkv", Counting(false, 3)), 0, 0);
  EXPECT_TRUE(manager_->PrepareReader(1, 0, 1, object, object));
  TKEL_AudioStreamReader* reader = manager_->GetReader(0);
  EXPECT_TRUE(manager_->PrepareReader(1, 0, 2, object, object));
  manager_->ReleaseUnused(2);
  EXPECT_EQ(manager_->Count(), 1);
  EXPECT_EQ(manager_->GetReader(0), reader);
  // A pass that does not touch it frees it.
  manager_->ReleaseUnused(3);
  EXPECT_EQ(manager_->Count(), 0);
  // Equal load and play-to positions: no reader, and an existing one goes.
  EXPECT_TRUE(manager_->PrepareReader(1, 0, 4, object, object));
  object->SetPlayToPosRefTime(object->GetLoadPosRefTime());
  EXPECT_FALSE(manager_->PrepareReader(1, 0, 5, object, object));
  EXPECT_EQ(manager_->Count(), 0);
  EXPECT_EQ(manager_->GetReader(0), nullptr);
}

TEST_F(AudioStreamReaderTest, AVideoOnlyFileOrAMissingFileAddsNothing) {
  auto* video = Object(Clip("videoonly.avi", TClipContent{true, false, 25}), 0, 0);
  auto* missing = Object(env_->Root() / "tmp" / "nothere.avi", 0, 0);
  for (auto* object : {video, missing}) {
    const std::vector<int32_t> master = Block(object, 0, kRate / 2);
    for (int32_t v : master) ASSERT_EQ(v, 0);
    TKEL_AudioStreamReader* reader = manager_->GetReader(0);
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader->IsIncomplete());
    manager_->Clear();
  }
}

}  // namespace

namespace {

// The look-ahead makes and frees readers while a mixing thread walks them under the
// manager's lock: readers are freed outside it, and each joins its thread.
TEST_F(AudioStreamReaderTest, ThreadsLookAheadAndMixRunTogether) {
  auto* object = Object(Clip("threads.avi", Counting(false, 4)), 0, 0);
  std::atomic<bool> done{false};
  std::thread mix([&] {
    std::vector<int32_t> master(size_t(kRate / 10) * 2);
    const std::atomic<bool> abort{false};
    for (int64_t frame = 0; !done; frame = (frame + kRate / 10) % (3 * kRate)) {
      if (!manager_->Lock(10000)) continue;
      bool hasData = false, incomplete = false;
      manager_->MixBlock(0, master.data(), kRate / 10, TKEL_MixFormat{kRate, 2}, FrameTime(frame),
                         FrameTime(frame + kRate / 10) + 1, 1.0, abort, GetMasterTickMS() + 200, hasData, incomplete);
      manager_->Unlock();
    }
  });
  for (uint32_t pass = 1; pass <= 40; ++pass) {
    if (pass % 4 != 0) manager_->PrepareReader(1, 0, pass, object, object);
    manager_->ReleaseUnused(pass);
  }
  done = true;
  mix.join();
  manager_->Clear();
  EXPECT_EQ(manager_->Count(), 0);
}

}  // namespace

namespace {

TEST_F(AudioStreamReaderTest, FreeingAllMediaObjectsLeavesAReadersOwnCopy) {
  auto* object = Object(Clip("copy.avi", Counting(false, 4)), 0, 0);
  ExpectCounting(Block(object, 0, kRate / 2), 0, 0, 0);
  GetStreamingMediaObjectsManager()->FreeReleasedMediaObjects(true);
  objects_.clear();  // freed with every other object
  // The reader plays on from its copy, and frees it itself.
  std::vector<int32_t> master(size_t(kRate / 2) * 2, 0);
  bool hasData = false, incomplete = false;
  const std::atomic<bool> abort{false};
  manager_->MixBlock(0, master.data(), kRate / 2, TKEL_MixFormat{kRate, 2}, FrameTime(kRate / 2),
                     FrameTime(kRate) + 1, 1.0, abort, GetMasterTickMS() + 10000, hasData, incomplete);
  EXPECT_TRUE(hasData);
  ExpectCounting(master, kRate / 2, 0, 0);
  manager_.reset();
}

// What a reader's build learns of a never analysed object goes back into it, and the
// project is marked modified through the queue to the user-interface thread, called once
// from the reader's own thread.
TEST_F(AudioStreamReaderTest, WhatABuildLearnsQueuesTheModifiedMark) {
  std::atomic<int> queued{0};
  std::atomic<bool> fromOtherThread{false};
  const std::thread::id testThread = std::this_thread::get_id();
  SetProjectModifiedQueue([&] {
    fromOtherThread = std::this_thread::get_id() != testThread;
    ++queued;
  });
  TKEL_StreamingMediaDataObject* object = Object(Clip("learned.avi", Counting(true, 2)), 0, 0);
  TKEL_StreamingMediaDataObject before;
  before.Assign(object, true, true, false);
  Block(object, 0, 4410);  // waits for the build
  EXPECT_FALSE(before.IsEqualTo(object, false, false, true)) << "the build's findings are in the object";
  EXPECT_EQ(queued.load(), 1);
  EXPECT_TRUE(fromOtherThread.load());
  Block(object, 4410, 4410);
  EXPECT_EQ(queued.load(), 1) << "a second block learns nothing new";
  manager_.reset();
  SetProjectModifiedQueue({});
}

}  // namespace
