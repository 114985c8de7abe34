// Video players on a scripted show clock: generated clips whose every picture carries its
// index as blocks, played through the pool as a frame-exact render does (wait until the
// pool has the frames for the time, then let it prepare them) and read back from the frame
// each player made current.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/Globale_Definitionen.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "media/KEL_MultibufferSampleList.h"
#include "media/KEL_VideoObjects_Manager.h"
#include "media/KEL_VideoTextureUpload.h"
#include "platform/RenderDevice.h"
#include "project/TimeSheduleEvent.h"
#include "tests/media/FakeReaderSource.h"
#include "tests/media/MediaClips.h"
#include "tests/media/ScriptedVideoShow.h"
#include "tests/support/SuiteTempEnvironment.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kVideoMs = 10000;  // 100-ns units per millisecond

class VideoPlayerTest : public TSuiteTempEnvironmentTest {
 protected:
  void SetUp() override {
    ProgramClosing = false;
    InitializeStreamingMediaUnit();
    pool_ = std::make_unique<TGlobal_VideoObjectsManager>(&show_);
  }
  void TearDown() override {
    pool_.reset();  // the players' hand-over holds the schedule
    show_.Schedule = nullptr;
    schedule_.reset();
    for (auto* object : objects_) delete object;
    FinalizeStreamingMediaUnit();
    ProgramClosing = true;
  }

  // A frame-coded clip of the given length, a keyframe every 12 frames.
  static fs::path CodedClip(int fps, int frames) { return CodedClipIn(env_->Root() / "tmp", fps, frames); }

  // The clip's video placed at startMS on the show for lengthMS, from playFromMS on.
  TKEL_StreamingMediaDataObject* Object(const fs::path& clip, int64_t startMS, int64_t lengthMS,
                                        int64_t playFromMS = 0, double rate = 1.0) {
    auto* object = new TKEL_StreamingMediaDataObject();
    objects_.push_back(object);
    object->AddUser(&objects_);  // as its command would
    object->SetSourceName(clip.string());
    object->SetVideoStreamIndex(0);
    object->SetPlaybackRate(rate);
    object->SetStartPosMS(startMS);
    object->SetEndPosMS(startMS + lengthMS);
    object->SetPlayFromPosMS(playFromMS);
    object->SetPlayToPosMS(0);
    object->SetLoadPosMS(0);
    return object;
  }

  // The render's step at show time ms: the players are woken (as the show's setters do),
  // the pool is asked until it has the frames, then it prepares them. The pool does not
  // wait for an object outside its time on the show, so the player's own test is asked
  // too. The wait is a bound for the player threads, not a pacing.
  int Step(TKEL_VideoOnTexture_Player* player, int64_t ms) {
    show_.ShowTime = ms * kVideoMs;
    pool_->WakeReadyPlayers();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const int64_t clock = ms * kVideoMs + std::llround(show_.VideoOffset.load() * 1000) * kVideoMs;
    while (!pool_->AreFramesReadyAt(ms * kVideoMs) || !player->Loaded.load() ||
           !player->VideoRenderer()->IsFrameReadyAt(player->MediaTimeAtClock(clock))) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "no frame for " << ms << " ms";
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pool_->PrepareAllFrames(10, true);
    const TKEL_VideoFrameBuffer* frame = player->VideoRenderer()->CurrentFrame();
    if (!frame) return -1;
    return ReadFrameCode(frame->Planes[0].data(), frame->Pitch(0), frame->Width, frame->Height);
  }

  // Show times stepped in turn, each with its play status: the frame shown (within one of
  // the expected, -1: the frame due then at 25 fps from startMS) and the seeks made so far.
  struct TShowCase {
    int64_t ms;
    uint8_t status;
    int expected;
    int seeksAfter;
  };
  void PlayShowCases(TKEL_VideoOnTexture_Player* player, const std::vector<TShowCase>& cases, int64_t startMS) {
    for (const TShowCase& c : cases) {
      show_.PlayStatus = c.status;
      const int got = Step(player, c.ms);
      ASSERT_GE(got, 0) << "at " << c.ms << " ms";
      const int want = c.expected >= 0 ? c.expected : Due(c.ms, startMS, 25);
      EXPECT_LE(std::abs(got - want), 1) << "at " << c.ms << " ms: frame " << got << " instead of " << want;
      EXPECT_EQ(player->SeekCount(), c.seeksAfter) << "at " << c.ms << " ms";
    }
  }

  // The frame due at show time ms: the media time over the frame period, to the nearest.
  static int Due(int64_t ms, int64_t startMS, int fps, double rate = 1.0, int64_t playFromMS = 0) {
    const double media = std::max<double>(0, double(playFromMS) + double(ms - startMS) * rate);
    return int(std::lround(media * fps / 1000.0));
  }

  // The show moves to ms and wakes the players, as the show's setters do.
  void MoveShowTo(int64_t ms) {
    show_.ShowTime = ms * kVideoMs;
    pool_->WakeReadyPlayers();
  }
  // One real-time pass: the engine makes due frames due, the render prepares.
  void RealTimePass() {
    schedule_->FireDueScheduleEvents(show_.ShowTime.load());
    pool_->PrepareAllFrames(10, false);
  }

  // The engine's schedule, for players that hand frames over at their show times.
  void UseSchedule() {
    schedule_ = std::make_unique<TTimeSheduleEventList>([this] { return show_.ShowTime.load(); });
    show_.Schedule = schedule_.get();
  }

  TKEL_VideoOnTexture_Player* Acquire(TKEL_StreamingMediaDataObject* object, int32_t owner = 0,
                                      const platform::TGLName& texture = {}) {
    return pool_->AcquirePlayer(object, texture, owner, false);
  }

  TScriptedVideoShow show_;
  std::unique_ptr<TTimeSheduleEventList> schedule_;
  std::unique_ptr<TGlobal_VideoObjectsManager> pool_;
  std::vector<TKEL_StreamingMediaDataObject*> objects_;
};


TEST_F(VideoPlayerTest, FramesFollowTheShowTimeAndSeekOnlyOnLargeJumps) {
  auto* player = Acquire(Object(CodedClip(25, 500), 1000, 20000));
  ASSERT_NE(player, nullptr);
  const std::vector<TShowCase> cases = {
      {0, 3, 0, 1},         // before the start: the first frame waits
      {1000, 3, -1, 1},     {1040, 3, -1, 1}, {1500, 3, -1, 1}, {1530, 2, -1, 1},
      {1530, 2, -1, 1},     // paused: the same frame
      {2700, 3, -1, 1},     // a step below the thresholds: no seek
      {12700, 3, -1, 2},    // +10 s: one seek
      {12740, 3, -1, 2},    {2740, 3, -1, 3},  // -10 s: one seek
      {2780, 3, -1, 3},     {30000, 3, 499, 4},  // past the end: the last frame holds
  };
  PlayShowCases(player, cases, 1000);
}

// Rendering in real time a jump back seeks once, to where the show will be 5 s later; the
// render passes on the way there make no further seek, though the frame shown is later.
TEST_F(VideoPlayerTest, InRealTimeAJumpBackSeeksOnceToTheLeadAhead) {
  show_.FrameExact = false;
  auto* player = Acquire(Object(CodedClip(25, 500), 0, 20000));
  ASSERT_NE(player, nullptr);
  EXPECT_LE(std::abs(Step(player, 12000) - 300), 1);
  const int seeks = player->SeekCount();
  show_.ShowTime = 2000 * kVideoMs;
  pool_->WakeReadyPlayers();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((player->VideoRenderer()->EarliestStored() > 7000 * kVideoMs ||
          player->VideoRenderer()->EarliestStored() < 6900 * kVideoMs) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_EQ(player->SeekCount(), seeks + 1);
  for (int64_t ms = 2100; ms < 7000; ms += 100) {
    show_.ShowTime = ms * kVideoMs;
    pool_->WakeReadyPlayers();
    pool_->AreFramesReadyAt(ms * kVideoMs);
    pool_->PrepareAllFrames(10, false);
    std::this_thread::yield();
  }
  EXPECT_LE(std::abs(Step(player, 7000) - Due(7000, 0, 25)), 1);
  EXPECT_EQ(player->SeekCount(), seeks + 1);
}

// Paused at a spot, played on, then stopped and sent back to that spot: the frame of the
// spot comes again, though the player's last seek went there (the frames held since are
// the played ones).
TEST_F(VideoPlayerTest, PlayedOnFromASeekAndSentBackThereShowsThatSpotAgain) {
  auto* player = Acquire(Object(CodedClip(25, 500), 0, 20000));
  ASSERT_NE(player, nullptr);
  show_.PlayStatus = 2;
  ASSERT_LE(std::abs(Step(player, 4000) - 100), 1);
  show_.PlayStatus = 3;
  for (int64_t ms = 4040; ms <= 6000; ms += 40) ASSERT_GE(Step(player, ms), 0) << ms;
  ASSERT_LE(std::abs(Step(player, 6000) - 150), 1);
  show_.PlayStatus = 1;
  EXPECT_LE(std::abs(Step(player, 4000) - 100), 1);
  pool_->ReleasePlayer(player, true);
}

// In real time with the engine's schedule each frame waits for its show time and is handed
// over then; the test plays the engine's passes and the render's.
TEST_F(VideoPlayerTest, InRealTimeFramesAreHandedOverAtTheirShowTimes) {
  show_.FrameExact = false;
  UseSchedule();
  auto* player = Acquire(Object(CodedClip(25, 500), 0, 20000));
  ASSERT_NE(player, nullptr);
  for (int64_t ms = 0; ms <= 2000; ms += 40) {
    MoveShowTo(ms);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int code = -1;
    while (std::abs(code - Due(ms, 0, 25)) > 1 && std::chrono::steady_clock::now() < deadline) {
      RealTimePass();
      if (const TKEL_VideoFrameBuffer* f = player->VideoRenderer()->CurrentFrame())
        code = ReadFrameCode(f->Planes[0].data(), f->Pitch(0), f->Width, f->Height);
      std::this_thread::yield();
    }
    ASSERT_LE(std::abs(code - Due(ms, 0, 25)), 1) << "at " << ms << " ms";
  }
  EXPECT_TRUE(player->VideoRenderer()->HandOver());
  EXPECT_EQ(player->SeekCount(), 1);
  pool_->ReleasePlayer(player, true);
}

// Past the end of an object shorter than its clip the last frame holds: the frames the
// decoder read beyond the object's end are no reason to seek back, pass after pass.
TEST_F(VideoPlayerTest, InRealTimePastAnObjectsEndTheLastFrameHoldsWithoutSeeking) {
  show_.FrameExact = false;
  UseSchedule();
  auto* player = Acquire(Object(CodedClip(25, 500), 0, 1000));
  ASSERT_NE(player, nullptr);
  for (int64_t ms = 0; ms <= 2000; ms += 20) {
    MoveShowTo(ms);
    // A few passes at each time, as a render's and the engine's would make.
    for (int pass = 0; pass < 5; ++pass) {
      RealTimePass();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  EXPECT_EQ(player->SeekCount(), 1);
}

TEST_F(VideoPlayerTest, FrameExactStepsDeliverEveryFrameOnceAtBothRates) {
  for (int fps : {25, 30}) {
    auto* object = Object(CodedClip(fps, 60), 0, 60000);
    auto* player = Acquire(object);
    ASSERT_NE(player, nullptr);
    std::vector<int> shown;
    for (int i = 0; i < 50; ++i) shown.push_back(Step(player, int64_t(std::llround(i * 1000.0 / fps))));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(shown[size_t(i)], i) << fps << " fps, step " << i;
    EXPECT_TRUE(player->VideoRenderer()->PolledHandOver());  // each frame handed over at its time
    pool_->ReleasePlayer(player, true);
  }
}

// A show stopped in real time holds frame 0 with frame 1 waiting on the engine's schedule;
// a frame-exact render from there (an export from where the show stands) gets every frame
// at once: frame 1 waits on under the frame-by-frame hand-over, not lost to it.
TEST_F(VideoPlayerTest, FrameExactFromAStoppedShowInRealTimeGetsEveryFrame) {
  show_.FrameExact = false;
  show_.PlayStatus = 1;
  UseSchedule();
  auto* player = Acquire(Object(CodedClip(25, 60), 0, 60000));
  ASSERT_NE(player, nullptr);
  MoveShowTo(0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int code = -1;
  while ((code != 0 || schedule_->ScheduleCount() != 1) && std::chrono::steady_clock::now() < deadline) {
    RealTimePass();
    if (const TKEL_VideoFrameBuffer* f = player->VideoRenderer()->CurrentFrame())
      code = ReadFrameCode(f->Planes[0].data(), f->Pitch(0), f->Width, f->Height);
    std::this_thread::yield();
  }
  ASSERT_EQ(code, 0);
  ASSERT_EQ(schedule_->ScheduleCount(), 1) << "frame 1 waits for its show time";
  show_.FrameExact = true;
  show_.PlayStatus = 3;
  for (int i = 0; i < 25; ++i) ASSERT_EQ(Step(player, i * 40), i) << "step " << i;
  pool_->ReleasePlayer(player, true);
}

// A playing player's frames claim the renderer's timing slot at their interval and make it
// the pool's timing player; a paused one's claims do not.
TEST_F(VideoPlayerTest, APlayingPlayersFramesMakeItThePoolsTimingPlayer) {
  std::atomic<int> claims{0};
  std::atomic<float> period{0};
  pool_->SetVideoTimingSlot([&](uint32_t& ticket, float, float periodMs) {
    ++claims;
    period = periodMs;
    ticket = 1;
    return true;
  });
  for (const uint8_t status : {2, 3}) {
    SCOPED_TRACE(int(status));
    pool_->SetTimingPlayer(-1);
    claims = 0;
    show_.PlayStatus = status;
    auto* player = Acquire(Object(CodedClip(25, 60), 0, 60000));
    ASSERT_NE(player, nullptr);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Step(player, 40 * i), i);
    EXPECT_GE(claims.load(), 10);
    EXPECT_EQ(pool_->TimingPlayer() == player->Number, status == 3);
    if (status == 3) {
      EXPECT_FLOAT_EQ(period.load(), 40.0f);
    }
    pool_->ReleasePlayer(player, true);
  }
}

TEST_F(VideoPlayerTest, PlayedBackwardTheFramesDescendFromWindowsBeforeTheShownOne) {
  auto* player = Acquire(Object(CodedClip(25, 500), 0, 20000));
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(Step(player, 4000), 100);
  const int seeks = player->SeekCount();
  std::vector<int> shown;
  for (int i = 1; i <= 40; ++i) shown.push_back(Step(player, 4000 - 40 * i));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(shown[size_t(i)], 99 - i) << "step " << i;
  // A window of the store's length at a time (after the two readings that turn the
  // direction), not a seek per frame.
  const int windows = player->SeekCount() - seeks;
  EXPECT_GE(windows, 40 / TKEL_VideoRenderFilter::kDefaultCapacity);
  EXPECT_LE(windows, 40 / (TKEL_VideoRenderFilter::kDefaultCapacity - 2) + 3);
}

TEST_F(VideoPlayerTest, RateAndRateChangesRepositionAndAnOffsetShiftsTheFrames) {
  auto* object = Object(CodedClip(25, 500), 0, 40000, 0, 0.5);
  auto* player = Acquire(object);
  ASSERT_NE(player, nullptr);
  for (int64_t ms : {0, 400, 2000, 4000}) EXPECT_LE(std::abs(Step(player, ms) - Due(ms, 0, 25, 0.5)), 1) << ms;
  const int seeks = player->SeekCount();
  object->SetPlaybackRate(1.0);
  pool_->WakeReadyPlayers();
  for (int i = 0; i < 20000 && player->SeekCount() == seeks; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int64_t ms : {4000, 4040, 6000}) EXPECT_LE(std::abs(Step(player, ms) - Due(ms, 0, 25, 1.0)), 1) << ms;
  EXPECT_EQ(player->SeekCount(), seeks + 1);
  // Half a second of video offset: 12 or 13 frames later.
  const int before = Step(player, 6000);
  show_.VideoOffset = 0.5;
  const int after = Step(player, 6000);
  EXPECT_GE(after - before, 12);
  EXPECT_LE(after - before, 13);
}

TEST_F(VideoPlayerTest, TheObjectsAdditionalVideoFilterRunsInThePlayersGraph) {
  auto* object = Object(CodedClip(25, 60), 0, 60000);
  object->GetAdditionalVideoFilterConfig()->SetFilterName("filter:hflip");
  auto* player = Acquire(object);
  ASSERT_NE(player, nullptr);
  // Mirrored, the blocks read backwards: the index with its 16 bits reversed.
  auto reversed = [](int code) {
    int r = 0;
    for (int b = 0; b < kCodeBlocks; ++b) r |= ((code >> b) & 1) << (kCodeBlocks - 1 - b);
    return r;
  };
  for (int64_t ms : {0, 400, 1200}) EXPECT_LE(std::abs(reversed(Step(player, ms)) - Due(ms, 0, 25)), 1) << ms;
  // Another filter is another graph: the player opens it anew.
  object->GetAdditionalVideoFilterConfig()->SetFilterName("filter:vflip");
  pool_->WakeReadyPlayers();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int code = -1;
  while (code != Due(1600, 0, 25) && std::chrono::steady_clock::now() < deadline) code = Step(player, 1600);
  EXPECT_EQ(code, Due(1600, 0, 25)) << "upside down the blocks read as they are";
}

TEST_F(VideoPlayerTest, WhatTheOpenLearnsGoesBackIntoTheObjectOnceWithAQueuedModifiedMark) {
  std::atomic<int> queued{0};
  std::atomic<bool> fromOtherThread{false};
  const std::thread::id testThread = std::this_thread::get_id();
  SetProjectModifiedQueue([&] {
    fromOtherThread = std::this_thread::get_id() != testThread;
    ++queued;
  });
  auto* object = Object(CodedClip(25, 60), 0, 60000);
  object->GetInformator()->ClearUsedFilterIDs(true, true, true);  // as a project from elsewhere
  auto* player = Acquire(object);
  ASSERT_NE(player, nullptr);
  Step(player, 0);
  EXPECT_GT(object->GetInformator()->GetUsedVideoFilterCount(), 0) << "the open's findings are in the object";
  Step(player, 400);
  Step(player, 800);
  EXPECT_EQ(queued.load(), 1);
  EXPECT_TRUE(fromOtherThread.load());
  pool_.reset();
  SetProjectModifiedQueue({});
}

// The render thread's side on Mesa: what the pool prepared is what the texture shows.
TEST_F(VideoPlayerTest, ThePreparedFrameReachesTheDestinationTexture) {
  auto device = platform::CreateEGLRenderDevice();
  platform::TDeviceParams params;
  params.BackBufferWidth = params.BackBufferHeight = params.TargetWidth = params.TargetHeight = 16;
  if (!platform::Succeeded(device->Create(params, 1)) || !device->MakeCurrent() || !device->DrawsWithGL())
    GTEST_SKIP() << "no EGL surfaceless OpenGL 3.3 context";
  {
    TKEL_VideoTextureUploader uploader;
    pool_->SetUploader(&uploader);
    const platform::TGLName texture = device->CreateTexture(320, 240, nullptr);
    auto* player = Acquire(Object(CodedClip(25, 500), 0, 20000), 0, texture);
    ASSERT_NE(player, nullptr);
    for (int64_t ms : {0, 2000, 2040, 9000}) {
      const int code = Step(player, ms);
      std::vector<uint8_t> rgba, red(320 * 240);
      ASSERT_TRUE(device->ReadTexture(texture, rgba));
      for (size_t i = 0; i < red.size(); ++i) red[i] = rgba[4 * i];
      EXPECT_EQ(ReadFrameCode(red.data(), 320, 320, 240), code) << ms;
      EXPECT_LE(std::abs(code - Due(ms, 0, 25)), 1) << ms;
    }
    pool_->ReleasePlayer(player, true);
    pool_->SetUploader(nullptr);
  }
  device->Release();
}

// An object takes its player back and frees its texture under the device lock while the
// render waits for that lock: the texture it had is not drawn into once the render has it.
TEST_F(VideoPlayerTest, ATextureGoneWhileTheRenderWaitsForTheDeviceIsNotDrawnInto) {
  class TWaitingUpload final : public IKEL_VideoFrameUploader {
   public:
    bool UploadFrame(const TKEL_VideoFrameBuffer&, const TKEL_VideoDestination& d, const TKEL_VideoDraw&) override {
      Drawn.push_back(d.Texture.Name);
      return true;
    }
    void LockDevice() override {
      if (OnLock) OnLock();
      OnLock = nullptr;
    }
    std::function<void()> OnLock;
    std::vector<uint32_t> Drawn;
  } upload;
  pool_->SetUploader(&upload);
  auto* player = Acquire(Object(CodedClip(25, 500), 0, 20000), 0, platform::TGLName{41, 1});
  ASSERT_NE(player, nullptr);
  Step(player, 0);
  ASSERT_EQ(upload.Drawn, std::vector<uint32_t>{41});
  upload.Drawn.clear();
  upload.OnLock = [player] { player->SetDestinationTexture(platform::TGLName{42, 1}, false); };
  Step(player, 1000);
  EXPECT_EQ(upload.Drawn, std::vector<uint32_t>{42});
  pool_->ReleasePlayer(player, true);
  pool_->SetUploader(nullptr);
}

// What the renderer's image objects see of a media object.
TEST_F(VideoPlayerTest, TheImageObjectsViewOfAMediaObject) {
  auto* object = Object(CodedClip(25, 60), 1000, 2000);
  const IKEL_MediaDataObject& media = *object;
  const IKEL_MediaDataObject::TStreams streams = media.Streams();
  EXPECT_TRUE(streams.HasVideo);
  EXPECT_FALSE(streams.HasAudio);
  EXPECT_FALSE(streams.Loop);
  EXPECT_EQ(streams.VideoWidth, 320);
  EXPECT_EQ(streams.VideoHeight, 240);
  EXPECT_EQ(streams.SourceFileName, CodedClip(25, 60).string());
  TKEL_StreamingMediaDataObject moved;
  moved.Assign(object, true, true, false);
  moved.SetStartPosMS(5000);
  EXPECT_TRUE(media.IsEqualTo(moved, true, false, true));
  EXPECT_FALSE(media.IsEqualTo(moved, false, false, true));
  object->UseOwnClock = true;
  EXPECT_TRUE(media.Streams().Loop) << "own-clock media go to a loop player";
  // The last user gone through the renderer's side: released.
  TKEL_StreamingMediaDataObject lone;
  IKEL_MediaDataObject& asMedia = lone;
  int user = 0;
  asMedia.AddUser(&user);
  asMedia.RemoveUser(&user);
  EXPECT_TRUE(asMedia.IsReleased());
}

TEST_F(VideoPlayerTest, ThePoolServesThirtyAndHandsTheLastReleasedOutFirst) {
  auto* object = Object(CodedClip(25, 60), 100000, 1000);
  object->SetLoadPosMS(100000);  // far from the show time: nothing opens
  EXPECT_TRUE(pool_->AreFramesReadyAt(0));
  std::vector<TKEL_VideoOnTexture_Player*> players;
  for (int i = 0; i < TGlobal_VideoObjectsManager::PoolSize; ++i) players.push_back(Acquire(object, i));
  for (auto* p : players) ASSERT_NE(p, nullptr);
  EXPECT_EQ(Acquire(object, 30), nullptr);
  EXPECT_EQ(show_.Registered.load(), TGlobal_VideoObjectsManager::PoolSize);  // the renderer counts them
  pool_->ReleasePlayer(players[7], false);
  pool_->ReleasePlayer(players[7], false);  // twice: still one free entry
  EXPECT_EQ(pool_->FreeCount(), 1);
  pool_->ReleasePlayer(players[3], false);
  EXPECT_EQ(Acquire(object), players[3]);
  EXPECT_EQ(Acquire(object), players[7]);
  EXPECT_EQ(Acquire(object), nullptr);
  TKEL_StreamingMediaDataObject nameless;
  pool_->ReleasePlayer(players[1], false);
  EXPECT_EQ(Acquire(&nameless), nullptr);
  EXPECT_EQ(show_.Registered.load(), TGlobal_VideoObjectsManager::PoolSize - 1);
}

// The object's own multi-buffer settings: on, two seconds long (50 frames at 25 fps).
void UseMultibuffer(TKEL_StreamingMediaDataObject* object, int64_t lengthMs = 2000) {
  object->VMBE_UseGlobalSettings = false;
  object->VMBE_ON = true;
  object->VMBE_BufferLengthTotal = lengthMs * kVideoMs;
  object->VMBE_BufferStepOffset = lengthMs / 3 * kVideoMs;
}

// A media object on the global settings takes the renderer's multi-buffer values: its
// switch, the buffer's length in frames and the step by which backward play places its
// windows (one seek per window: a shorter step, more windows).
TEST_F(VideoPlayerTest, OnTheGlobalSettingsTheMultiBufferTakesTheRenderersLengthAndStep) {
  struct TCase {
    bool on;
    int64_t lengthMs, stepMs;
    int windows;
  };
  std::vector<TCase> cases = {{false, 3000, 400, 0}, {true, 3000, 400, 0}, {true, 3000, 1000, 0}};
  for (TCase& c : cases) {
    pool_ = std::make_unique<TGlobal_VideoObjectsManager>(&show_);  // each case a player of its own
    show_.MultibufferOn = c.on;
    show_.MultibufferLength = c.lengthMs * kVideoMs;
    show_.MultibufferStep = c.stepMs * kVideoMs;
    auto* object = Object(CodedClip(25, 500), 0, 20000);
    ASSERT_TRUE(object->VMBE_UseGlobalSettings);
    auto* player = Acquire(object);
    ASSERT_NE(player, nullptr);
    for (int i = 0; i <= 200; i += 2) ASSERT_EQ(Step(player, 40 * i), i) << "forward step " << i;
    EXPECT_EQ(player->VideoRenderer()->MultibufferEnabled(), c.on);
    if (!c.on) continue;
    EXPECT_EQ(player->VideoRenderer()->Multibuffer().Capacity(), c.lengthMs / 40) << c.lengthMs;
    const int seeks = player->SeekCount();
    for (int i = 1; i <= 150; ++i) ASSERT_EQ(Step(player, 8000 - 40 * i), 200 - i) << "backward step " << i;
    c.windows = player->SeekCount() - seeks;
    EXPECT_LE(c.windows, int(6000 / c.stepMs) + 2) << c.stepMs;
  }
  EXPECT_GT(cases[1].windows, cases[2].windows + 2) << "the step sets the windows";
  EXPECT_GE(cases[2].windows, 2);
  // More memory to keep free than the machine has: the buffer is refused, the play goes on
  // from the store.
  pool_ = std::make_unique<TGlobal_VideoObjectsManager>(&show_);
  show_.MultibufferKeepFreeMB = int64_t(1) << 30;
  auto* player = Acquire(Object(CodedClip(25, 500), 0, 20000));
  ASSERT_NE(player, nullptr);
  for (int i = 0; i <= 20; ++i) ASSERT_EQ(Step(player, 40 * i), i);
  EXPECT_FALSE(player->VideoRenderer()->MultibufferEnabled());
  show_.MultibufferKeepFreeMB = 500;
}

TEST_F(VideoPlayerTest, WithTheMultiBufferFramesFollowTheShowTimeAndJumpsWithinItSeekNot) {
  auto* object = Object(CodedClip(25, 500), 1000, 20000);
  UseMultibuffer(object);
  auto* player = Acquire(object);
  ASSERT_NE(player, nullptr);
  const std::vector<TShowCase> cases = {
      {0, 3, 0, 1},  // before the start: the first frame waits
      {1000, 3, -1, 1}, {1040, 3, -1, 1}, {1500, 3, -1, 1}, {1530, 2, -1, 1},
      {1530, 2, -1, 1},                    // paused: the same frame
      {2700, 3, -1, 1},                    // ahead within reach: decoded on, no seek
      {2300, 3, -1, 1},                    // back within the frames kept behind: no seek
      {12700, 3, -1, 2}, {12740, 3, -1, 2},  // +10 s: beyond reach, one seek
      {2740, 3, -1, 3}, {2780, 3, -1, 3},  // -10 s: before the buffer, one seek
      {30000, 3, 499, 4},                  // past the end: the last frame holds
  };
  PlayShowCases(player, cases, 1000);
  EXPECT_TRUE(player->VideoRenderer()->MultibufferEnabled());
  EXPECT_LE(player->VideoRenderer()->Multibuffer().Count(), 50);
  EXPECT_EQ(player->GetStatusText(), "") << "no status text while the information display is off";
  show_.InfoOverlay = true;
  Step(player, 30040);
  EXPECT_NE(player->GetStatusText().find(" [MB: "), std::string::npos) << player->GetStatusText();
}

// With the multi-buffer the texture shows the two frames around the media time blended by
// its place between them, shaped by the object's technique, also after a new device has
// taken the pictures stored on the old one.
TEST_F(VideoPlayerTest, WithTheMultiBufferTheTextureShowsTheFramesAroundTheTimeBlended) {
  auto device = platform::CreateEGLRenderDevice();
  platform::TDeviceParams params;
  params.BackBufferWidth = params.BackBufferHeight = params.TargetWidth = params.TargetHeight = 16;
  int32_t generation = 1;
  if (!platform::Succeeded(device->Create(params, generation)) || !device->MakeCurrent() || !device->DrawsWithGL())
    GTEST_SKIP() << "no EGL surfaceless OpenGL 3.3 context";
  constexpr int64_t kBlendFramePeriod = 40 * kVideoMs;
  const int64_t steps[4] = {1600, 1610, 1620, 1630};  // frame 15 and a quarter on, a half, ...
  struct TCase {
    int32_t technique;
    int newer[4];  // frame 16's weight in per cent at each step
  };
  const std::vector<TCase> cases = {
      {2, {0, 25, 50, 75}},  // linear, the older frame alone at the first draw
      {3, {0, 0, 0, 71}},    // the older alone up to the middle, then a sine
      {6, {0, 0, 100, 100}},  // the nearer alone
  };
  TKEL_VideoTextureUploader uploader;
  pool_->SetUploader(&uploader);
  for (const TCase& c : cases) {
    platform::TGLName texture = device->CreateTexture(320, 240, nullptr);
    auto* object = Object(CodedClip(25, 500), 1000, 20000);
    UseMultibuffer(object);
    object->VMBE_FrameBlendingTechnique = uint8_t(c.technique);
    auto* player = Acquire(object, 0, texture);
    ASSERT_NE(player, nullptr);
    // The code row's blocks: frame 15 is 0000000000001111, frame 16 0000000000010000.
    auto expectBlend = [&](int step) {
      std::vector<uint8_t> rgba;
      ASSERT_TRUE(device->ReadTexture(texture, rgba));
      ASSERT_EQ(rgba.size(), size_t(320 * 240 * 4));
      const int newer = c.newer[step], older = 100 - newer;
      for (int b = 0; b < kCodeBlocks; ++b) {
        const int expected = ((b >= 12) * older + (b == 11) * newer) * 255 / 100;
        EXPECT_NEAR(rgba[size_t(120 * 320 + b * 20 + 10) * 4], expected, 12)
            << "technique " << c.technique << " at " << steps[step] << " ms, block " << b;
      }
    };
    for (int step = 0; step < 4; ++step) {
      // Both frames decoded before the render's step (a bound on the decoder, no pacing).
      MoveShowTo(steps[step]);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!player->VideoRenderer()->Multibuffer().HoldsFrameFor(16 * kBlendFramePeriod) &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Step(player, steps[step]);
      expectBlend(step);
    }
    if (c.technique == 2) {
      EXPECT_EQ(player->Blender.BlendFactorText(), "0.75");
    }
    device->Release();
    ASSERT_TRUE(platform::Succeeded(device->Create(params, ++generation)) && device->MakeCurrent());
    texture = device->CreateTexture(320, 240, nullptr);
    player->SetDestinationTexture(texture, false);
    for (int prepare = 0; prepare < 2; ++prepare) pool_->PrepareAllFrames(10, true);
    expectBlend(3);
    pool_->ReleasePlayer(player, true);
    pool_->PrepareAllFrames(10, true);  // the render thread frees the back buffers
    EXPECT_FALSE(player->Blender.Newest().Valid);
    device->DeleteTexture(texture);
  }
  pool_->SetUploader(nullptr);
  device->Release();
}

TEST_F(VideoPlayerTest, WithTheMultiBufferFrameExactStepsDeliverEveryFrameAndBackwardWindowsLieBeforeTheShownOne) {
  auto* object = Object(CodedClip(25, 500), 0, 20000);
  UseMultibuffer(object);
  auto* player = Acquire(object);
  ASSERT_NE(player, nullptr);
  std::vector<int> shown;
  for (int i = 0; i < 100; ++i) shown.push_back(Step(player, 40 * i));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(shown[size_t(i)], i) << "forward step " << i;
  EXPECT_EQ(player->SeekCount(), 1);
  const int seeks = player->SeekCount();
  shown.clear();
  for (int i = 1; i <= 80; ++i) shown.push_back(Step(player, 4000 - 40 * i));
  for (int i = 0; i < 80; ++i) EXPECT_EQ(shown[size_t(i)], 99 - i) << "backward step " << i;
  // Windows of a third of the buffer (16 frames) each, not a seek per frame.
  const int windows = player->SeekCount() - seeks;
  EXPECT_GE(windows, 2);
  EXPECT_LE(windows, 80 / 16 + 2);
}

// Played backward and sent inside and outside the frames held, the render gets the frame
// of each show time; a frame that the buffer holds back asks the player to fill (close the
// window delivered, place the next), and each such request is answered well before its
// second is out.
TEST_F(VideoPlayerTest, WithTheMultiBufferBackwardPlayAndJumpsAreFilledThroughRefillRequests) {
  auto* object = Object(CodedClip(25, 500), 0, 20000);
  UseMultibuffer(object, 2000);
  auto* player = Acquire(object);
  ASSERT_NE(player, nullptr);
  for (int i = 0; i <= 150; i += 5) ASSERT_EQ(Step(player, 40 * i), i) << "forward " << i;
  // Runs of backward steps, each from a jump: within the frames held, before them, far
  // ahead of them, from the media's last frame (the window there ends with the stream), and
  // back near the start.
  struct TRun {
    int from, to;
  };
  for (const TRun r : {TRun{149, 100}, TRun{104, 90}, TRun{40, 20}, TRun{300, 260}, TRun{499, 460}, TRun{30, 5}}) {
    for (int i = r.from; i >= r.to; --i) ASSERT_EQ(Step(player, 40 * i), i) << "backward run from " << r.from;
  }
  EXPECT_GT(player->FillRequestCount(), 0);
  EXPECT_EQ(player->FillRequestsTimedOut(), 0);
}

TEST_F(VideoPlayerTest, TheMultiBuffersTrimFreesFramesBehindThePlayAndThePlayGoesOn) {
  auto* object = Object(CodedClip(25, 500), 0, 20000);
  UseMultibuffer(object);
  auto* player = Acquire(object);
  ASSERT_NE(player, nullptr);
  for (int64_t ms = 0; ms <= 1600; ms += 40) ASSERT_EQ(Step(player, ms), Due(ms, 0, 25));
  TKEL_MultibufferSampleList& buffer = player->VideoRenderer()->Multibuffer();
  // The decoder fills two thirds of the capacity ahead of the play and is held then: the
  // figures are read once it is, so that no frame enters between them and the trim (a
  // bound on the decoder, not a pacing).
  const int32_t capacity = buffer.Capacity();
  const int64_t aheadLimit = (1600 + int64_t(capacity - capacity / 3) * 40) * kVideoMs;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (buffer.NewestTime() < aheadLimit && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(buffer.NewestTime(), aheadLimit) << "the decoder stops at the play-ahead limit";
  const int32_t held = buffer.Count();
  const int64_t bytes = buffer.BufferBytes();
  const int seeks = player->SeekCount();
  const int64_t freed = pool_->TrimMultiBuffers();
  EXPECT_GT(freed, 0);
  EXPECT_EQ(freed, bytes - buffer.BufferBytes());
  EXPECT_LT(buffer.Count(), held);
  EXPECT_EQ(buffer.Capacity(), buffer.Count());
  // What went is behind the play: the frame shown and those ahead stay, so the play goes on
  // without a seek.
  EXPECT_LE(buffer.OldestTime(), 1600 * kVideoMs);
  EXPECT_EQ(buffer.NewestTime(), aheadLimit);
  for (int64_t ms = 1640; ms <= 2400; ms += 40) EXPECT_EQ(Step(player, ms), Due(ms, 0, 25)) << ms;
  EXPECT_EQ(player->SeekCount(), seeks);
}

TEST_F(VideoPlayerTest, ThePoolTellsLoadingRestartsByVideoFilterAndReleasesEveryPlayer) {
  EXPECT_FALSE(pool_->AnyPlayerLoading());
  auto* object = Object(CodedClip(25, 500), 0, 20000);
  UseMultibuffer(object);
  auto* player = Acquire(object);
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(pool_->AnyPlayerLoading());  // no frame yet
  ASSERT_EQ(Step(player, 400), 10);
  auto settled = [&](auto condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return condition();
  };
  EXPECT_TRUE(settled([&] { return !pool_->AnyPlayerLoading(); }));
  show_.ShowTime = 15000 * kVideoMs;  // beyond the buffer's reach
  EXPECT_TRUE(pool_->AnyPlayerLoading());
  ASSERT_EQ(Step(player, 15000), Due(15000, 0, 25));

  // Another filter's change leaves the player alone; its own filter's, or any, reopens it.
  TKEL_DSFilterID used;
  ASSERT_TRUE(object->GetInformator()->GetUsedVideoFilterID(0, used));
  TGUID other = used.CLSID;
  other.Data1 ^= 1;
  pool_->RestartPlayersUsingVideoFilter(&other);
  EXPECT_FALSE(player->ReloadRequired.load());
  for (const TGUID* id : {static_cast<const TGUID*>(&used.CLSID), static_cast<const TGUID*>(nullptr)}) {
    const int seeks = player->SeekCount();
    pool_->RestartPlayersUsingVideoFilter(id);
    EXPECT_TRUE(settled([&] { return player->SeekCount() > seeks; })) << "a new graph is positioned anew";
    EXPECT_EQ(Step(player, 15040), Due(15040, 0, 25));
  }

  EXPECT_TRUE(pool_->ReleaseAllPlayers(false));  // only woken
  EXPECT_TRUE(player->InUse.load());
  EXPECT_TRUE(pool_->ReleaseAllPlayers(true));
  EXPECT_FALSE(player->InUse.load());
  EXPECT_FALSE(player->Loaded.load());
  EXPECT_TRUE(player->NoGraphEvent.IsSet());
  EXPECT_EQ(pool_->FreeCount(), TGlobal_VideoObjectsManager::PoolSize);
}

// The threads without FFmpeg (whose own decoder threads the thread checker cannot follow):
// players handed out, stepped, taken back and handed out again while their graphs run.
class VideoPlayerThreadsOnAFakeSource : public VideoPlayerTest {
 protected:
  void SetUp() override {
    VideoPlayerTest::SetUp();
    pool_ = std::make_unique<TGlobal_VideoObjectsManager>(&show_, &fake_);
  }
  TFakeReaderSource fake_;
};

TEST_F(VideoPlayerThreadsOnAFakeSource, HandOutStepsAndTakeBackRunTogether) {
  auto* a = Acquire(Object("fake-a.avi", 0, 10000), 1);
  auto* b = Acquire(Object("fake-b.avi", 400, 10000), 2);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 20; ++i) {
    const int64_t ms = 400 + 40 * i;
    EXPECT_EQ(Step(a, ms), Due(ms, 0, 25)) << ms;
    EXPECT_EQ(b->VideoRenderer()->CurrentFrame() ? ReadFrameCode(b->VideoRenderer()->CurrentFrame()->Planes[0].data(), 32, 32, 2) : -1,
              Due(ms, 400, 25))
        << ms;
    if (i == 10) {
      pool_->ReleasePlayer(b, false);  // taken back while it plays, and at once handed out again
      EXPECT_EQ(Acquire(Object("fake-b.avi", 400, 10000), 2), b);
    }
  }
  pool_->ReleasePlayer(a, true);
  EXPECT_EQ(show_.Registered.load(), 1);
}

// A capture runs with the no-wait store: while the render takes none of its frames, the
// capture goes on and its frames are dropped, where a file's decoder waits for the render.
TEST_F(VideoPlayerThreadsOnAFakeSource, ACaptureIsNotHeldByARenderThatTakesNoFrames) {
  auto* object = Object("fake-live", 0, 10000);
  object->SetSourceType(1);
  object->SetSourceName("fake-live");
  auto* player = Acquire(object, 1);
  ASSERT_NE(player, nullptr);
  const int32_t capacity = player->VideoRenderer()->Capacity();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (player->VideoRenderer()->DroppedFrames() < 2 * capacity && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(player->VideoRenderer()->LiveSource());
  EXPECT_GE(player->VideoRenderer()->DroppedFrames(), 2 * capacity) << "the capture went on";
  pool_->ReleasePlayer(player, true);
  // The same player on a file: its frames wait again.
  auto* file = Acquire(Object("fake-file.avi", 0, 10000), 1);
  ASSERT_EQ(file, player);
  EXPECT_EQ(Step(file, 400), 10);
  EXPECT_FALSE(file->VideoRenderer()->LiveSource());
}

}  // namespace
