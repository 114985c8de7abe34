// Loop players on an injected master tick: two pooled video players (on a fake source, or
// FFmpeg on a generated clip) take turns on the loop clock, and a client's loop player is
// steered in rate steps towards its server's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "media/KEL_AV_LoopAndPlaylist_Player.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "media/KEL_VideoObjects_Manager.h"
#include "media/KEL_VideoTextureUpload.h"
#include "platform/RenderDevice.h"
#include "tests/media/FakeReaderSource.h"
#include "tests/media/MediaClips.h"
#include "tests/media/ScriptedVideoShow.h"
#include "tests/support/TempEnvironment.h"

namespace {

constexpr int64_t kLoopMs = 10000;  // 100-ns units per millisecond
const platform::TGLName kLoopTexture{7, 1};

// What the loop players send: the server's states (with the tick they left at) and the
// client's status lines.
class TRecordingLoopNet final : public IKEL_LoopPlayersNetwork {
 public:
  struct TTimecode {
    uint32_t Tick;
    int32_t Id;
    uint8_t State;
    int64_t Position;
    float Rate;
    int64_t ActiveStart, OtherStart;
  };
  explicit TRecordingLoopNet(TScriptedVideoShow& show) : show_(show) {}
  bool IsServerEnabled() override { return Server; }
  bool IsClientEnabled() override { return Client; }
  void SendLoopPlayerTimecode(int32_t id, uint8_t state, int64_t position, float rate, int64_t activeStart,
                              int64_t otherStart) override {
    Sent.push_back({show_.Tick.load(), id, state, position, rate, activeStart, otherStart});
  }
  void SendClientStatusInfos(const std::string& text) override { Statuses.push_back(text); }
  bool Server = false, Client = false;
  std::deque<TTimecode> Sent;
  std::vector<std::string> Statuses;

 private:
  TScriptedVideoShow& show_;
};

// A recording upload: the frame code of every frame drawn (directly or from a stored
// picture) and how it was drawn, then drawn by the next upload when there is one.
class TRecordingLoopUpload final : public IKEL_VideoFrameUploader {
 public:
  explicit TRecordingLoopUpload(IKEL_VideoFrameUploader* next = nullptr) : next_(next) {}
  bool UploadFrame(const TKEL_VideoFrameBuffer& frame, const TKEL_VideoDestination& destination,
                   const TKEL_VideoDraw& draw) override {
    Record(Picture(frame), draw);
    return next_ ? next_->UploadFrame(frame, destination, draw) : true;
  }
  bool StoresFrames() const override { return next_ && next_->StoresFrames(); }
  bool StoreFrame(const TKEL_VideoFrameBuffer& frame, int32_t key, int32_t generation) override {
    stored_[key] = Picture(frame);
    return next_ && next_->StoreFrame(frame, key, generation);
  }
  bool DrawStored(int32_t key, const TKEL_VideoDestination& destination, const TKEL_VideoDraw& draw) override {
    Record(stored_[key], draw);
    ++StoredDraws;
    return next_ && next_->DrawStored(key, destination, draw);
  }
  void FreeStored(int32_t key) override {
    if (next_) next_->FreeStored(key);
  }
  void LockDevice() override {
    if (next_) next_->LockDevice();
  }
  void UnlockDevice() override {
    if (next_) next_->UnlockDevice();
  }
  void Clear() {
    StoredDraws = 0;
    Codes.clear();
    Draws.clear();
    BlockLuma.clear();
  }
  int StoredDraws = 0;  // of those from stored pictures
  std::vector<int> Codes;
  std::vector<TKEL_VideoDraw> Draws;
  std::vector<std::vector<uint8_t>> BlockLuma;

 private:
  // A frame's code and the luma at the middle of each code block.
  struct TPicture {
    int Code = -1;
    std::vector<uint8_t> Luma;
  };
  static TPicture Picture(const TKEL_VideoFrameBuffer& frame) {
    TPicture p{ReadFrameCode(frame.Planes[0].data(), frame.Pitch(0), frame.Width, frame.Height), {}};
    const int block = frame.Width / kCodeBlocks;
    const uint8_t* row = frame.Planes[0].data() + size_t(frame.Height / 2) * size_t(frame.Pitch(0));
    for (int b = 0; b < kCodeBlocks; ++b) p.Luma.push_back(row[b * block + block / 2]);
    return p;
  }
  void Record(const TPicture& picture, const TKEL_VideoDraw& draw) {
    Codes.push_back(picture.Code);
    Draws.push_back(draw);
    BlockLuma.push_back(picture.Luma);
  }
  IKEL_VideoFrameUploader* next_;
  std::map<int32_t, TPicture> stored_;
};

class LoopPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramClosing = false;
    InitializeStreamingMediaUnit();
  }
  void TearDown() override {
    pools_.clear();
    for (auto* object : objects_) delete object;
    FinalizeStreamingMediaUnit();
    ProgramClosing = true;
  }

  TGlobal_VideoObjectsManager& Pool(IKEL_ReaderSource* source) {
    pools_.push_back(std::make_unique<TGlobal_VideoObjectsManager>(&show_, source));
    return *pools_.back();
  }

  // A looping object on its own clock, shown from 0 to 60 s.
  TKEL_StreamingMediaDataObject* LoopObject(const std::string& source, int64_t playToMS, int64_t crossfadeMS) {
    auto* object = new TKEL_StreamingMediaDataObject();
    objects_.push_back(object);
    object->AddUser(&objects_);
    object->SetSourceName(source);
    object->SetVideoStreamIndex(0);
    object->SetStartPosMS(0);
    object->SetEndPosMS(60000);
    object->SetPlayFromPosMS(0);
    object->SetPlayToPosMS(playToMS);
    object->SetLoadPosMS(0);
    object->UseOwnClock = true;
    object->Loop = true;
    object->Loop_CrossfadeTime = crossfadeMS * kLoopMs;
    return object;
  }

  // A bound for the player threads to open and start their graphs; not a pacing.
  static bool WaitForBothLoaded(TKEL_AV_LoopAndPlaylist_Player* loop) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      auto *a = loop->GetPlayer(0), *b = loop->GetPlayer(1);
      // Loaded, positioned and running: no open or first seek is still to come.
      if (a && b && a->Loaded.load() && b->Loaded.load() && a->CommandedState.load() == 3 &&
          b->CommandedState.load() == 3 && !a->ReloadRequired.load() && !b->ReloadRequired.load())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Both players loaded with the tick held, and the loop clock based at that tick.
  TKEL_AV_LoopAndPlaylist_Player* LoadedLoop(TGlobal_VideoObjectsManager& pool, int32_t owner, int64_t loopMS,
                                             int64_t crossfadeMS) {
    auto* loop = pool.AcquireLoopPlayer(LoopObject("fake-loop.avi", loopMS, crossfadeMS), kLoopTexture, owner, false);
    if (!loop || !WaitForBothLoaded(loop)) return nullptr;
    loop->ResyncClocks();
    return loop;
  }

  void SetTick(uint32_t tick) { show_.Tick = tick; }

  TScriptedVideoShow show_;
  TFakeReaderSource fake_, secondFake_;
  TRecordingLoopNet serverNet_{show_}, clientNet_{show_};
  std::vector<std::unique_ptr<TGlobal_VideoObjectsManager>> pools_;  // go before what they use
  std::vector<TKEL_StreamingMediaDataObject*> objects_;
};

TEST_F(LoopPlayerTest, ThePlayersTakeTurnsAndCrossFadeOnTheLoopClock) {
  TGlobal_VideoObjectsManager& pool = Pool(&fake_);
  const uint32_t t0 = show_.Tick.load();
  auto* loop = LoadedLoop(pool, 4, 4000, 1000);
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->GetLoopLength(), 4000 * kLoopMs);
  auto* p0 = loop->GetPlayer(0);
  auto* p1 = loop->GetPlayer(1);
  struct TCase {
    uint32_t ms;  // loop clock
    int32_t active;
    double alpha0, alpha1;
    int64_t clock0, clock1;  // each player's clock (ms)
  };
  const std::vector<TCase> cases = {
      {500, 0, 0.5, 0, 500, 0},        // the first pass fades in
      {2000, 0, 1, 0, 2000, 0},        // the second has not begun
      {3000, 1, 1, 0, 3000, 0},        // the cross-fade point: the second begins
      {3500, 1, 0.5, 0.5, 3500, 500},  {3750, 1, 0.25, 0.75, 3750, 750},
      {4000, 1, 0, 1, 0, 1000},        // the first pass is over: held at its start
      {6000, 0, 0, 1, 0, 3000},        // and begins again
      {6500, 0, 0.5, 0.5, 500, 3500},
  };
  auto walk = [&](const std::vector<TCase>& table) {
    for (const auto& c : table) {
      SetTick(t0 + c.ms);
      loop->ResyncClocks();
      EXPECT_EQ(loop->GetActiveIndex(), c.active) << c.ms;
      EXPECT_DOUBLE_EQ(p0->Alpha.load(), c.alpha0) << c.ms;
      EXPECT_DOUBLE_EQ(p1->Alpha.load(), c.alpha1) << c.ms;
      EXPECT_EQ(loop->ClockOf(p0), c.clock0 * kLoopMs) << c.ms;
      EXPECT_EQ(loop->ClockOf(p1), c.clock1 * kLoopMs) << c.ms;
    }
  };
  walk(cases);
  // The next pass end: the second player's, 500 ms from now.
  int64_t end = 0;
  EXPECT_EQ(pool.GetNextLoopEndTick(false, end), show_.Tick.load() + 500);
  EXPECT_EQ(end, 60000 * kLoopMs);
  // Backward from here: the first pass is within its cross-fade from its start, so the
  // second begins a loop length back and fades in from the loop's end.
  loop->SetRate(-1.0);
  EXPECT_DOUBLE_EQ(p0->LoopRate.load(), 1.0);  // written at its next clock
  walk({{6500, 1, 0.5, 0, 500, 4000},
        {6600, 1, 0.4, 0.1, 400, 3900},
        {6800, 1, 0.2, 0.3, 200, 3700},
        {7000, 1, 0, 0.5, 4000, 3500}});  // the first pass is over: held at the loop's end
  EXPECT_DOUBLE_EQ(p0->LoopRate.load(), -1.0);
  // Given back: both players return to the pool, detached.
  pool.ReleaseLoopPlayer(loop, true, true);
  EXPECT_EQ(pool.ReleaseLoopPlayer(loop, true, true), 1);  // gone already: nothing happens
  EXPECT_EQ(pool.LoopPlayerCount(), 0);
  EXPECT_EQ(pool.FreeCount(), TGlobal_VideoObjectsManager::PoolSize);
  EXPECT_EQ(p0->LoopPlayer.load(), nullptr);
  EXPECT_DOUBLE_EQ(p1->Alpha.load(), 1.0);
}

TEST_F(LoopPlayerTest, TheLoopTimesOfAnObject) {
  TGlobal_VideoObjectsManager& pool = Pool(&fake_);
  struct TCase {
    int64_t playToMS, crossfadeMS;
    bool loops;
    int64_t loopMS, crossfadeCutMS;
    bool secondPlayer;
  };
  const std::vector<TCase> cases = {
      {4000, 1000, true, 4000, 1000, true},
      {4000, 3000, true, 4000, 2000, true},  // longer than half the loop: cut to half
      {4000, 1000, false, 0, 0, false},      // not looping: one player
  };
  for (const auto& c : cases) {
    auto* object = LoopObject("fake-times.avi", c.playToMS, c.crossfadeMS);
    object->Loop = c.loops;
    auto* loop = pool.AcquireLoopPlayer(object, kLoopTexture, 1, false);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->GetLoopLength(), c.loopMS * kLoopMs) << c.crossfadeMS;
    EXPECT_EQ(loop->GetCrossfadeTime(), c.crossfadeCutMS * kLoopMs) << c.crossfadeMS;
    EXPECT_NE(loop->GetPlayer(0), nullptr);
    EXPECT_EQ(loop->GetPlayer(1) != nullptr, c.secondPlayer) << c.crossfadeMS;
    pool.ReleaseLoopPlayer(loop, false, true);
  }
  // No source name, or no pool player left: nothing, or a loop player short of players.
  EXPECT_EQ(pool.AcquireLoopPlayer(LoopObject("", 4000, 0), kLoopTexture, 1, false), nullptr);
  std::vector<TKEL_VideoOnTexture_Player*> taken;
  while (pool.FreeCount() > 1) taken.push_back(pool.AcquirePlayer(LoopObject("fake-x.avi", 0, 0), {}, 2, false));
  auto* shortOfOne = pool.AcquireLoopPlayer(LoopObject("fake-short.avi", 4000, 0), kLoopTexture, 3, false);
  ASSERT_NE(shortOfOne, nullptr);
  EXPECT_NE(shortOfOne->GetPlayer(0), nullptr);
  EXPECT_EQ(shortOfOne->GetPlayer(1), nullptr);
  EXPECT_EQ(shortOfOne->ClockOf(shortOfOne->GetPlayer(0)), 0);  // one player: held at the start
  pool.ReleaseLoopPlayer(shortOfOne, false, true);
  for (auto* p : taken) pool.ReleasePlayer(p, false);
  EXPECT_EQ(pool.FreeCount(), TGlobal_VideoObjectsManager::PoolSize);
}

TEST_F(LoopPlayerTest, TheServerSendsEveryLoopClockAtMostEvery200MsAndAtEachRateChange) {
  TGlobal_VideoObjectsManager& pool = Pool(&fake_);
  pool.SetLoopPlayersNetwork(&serverNet_);
  EXPECT_DOUBLE_EQ(pool.ChangeLoopPlayersRate(0.1), 1.0);  // none: the rate as it is
  auto* a = LoadedLoop(pool, 1, 4000, 0);
  auto* b = pool.AcquireLoopPlayer(LoopObject("fake-b.avi", 4000, 0), kLoopTexture, 2, false);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(pool.BroadcastLoopPlayerStates(true));  // not a server
  serverNet_.Server = true;
  const uint32_t t0 = show_.Tick.load();
  struct TCase {
    uint32_t ms;
    bool force;
    size_t sent;
  };
  // LastBroadcastTick starts at 0: the first broadcast goes at once.
  const std::vector<TCase> cases = {{0, false, 2}, {199, false, 0}, {199, true, 2}, {398, false, 0}, {399, false, 2}};
  for (const auto& c : cases) {
    SetTick(t0 + c.ms);
    serverNet_.Sent.clear();
    EXPECT_EQ(pool.BroadcastLoopPlayerStates(c.force), c.sent > 0) << c.ms;
    EXPECT_EQ(serverNet_.Sent.size(), c.sent) << c.ms;
  }
  // The rate keys: every loop player one step faster, each state sent at once.
  serverNet_.Sent.clear();
  EXPECT_DOUBLE_EQ(pool.ChangeLoopPlayersRate(0.1), 1.1);
  ASSERT_EQ(serverNet_.Sent.size(), 2u);
  EXPECT_FLOAT_EQ(serverNet_.Sent[0].Rate, 1.1f);
  EXPECT_EQ(serverNet_.Sent[0].Id, 1);
  EXPECT_EQ(serverNet_.Sent[0].State, 3);
  // Taking every video back takes the loop players back too.
  pool.CloseAllVideos();
  EXPECT_EQ(pool.LoopPlayerCount(), 0);
  EXPECT_EQ(pool.FreeCount(), TGlobal_VideoObjectsManager::PoolSize);
}

// A client's loop player at a known clock, and the master's message offsetMS from it.
class LoopPlayerSyncTest : public LoopPlayerTest {
 protected:
  void SetUp() override {
    LoopPlayerTest::SetUp();
    clientNet_.Client = true;
    pool_ = &Pool(&fake_);
    pool_->SetLoopPlayersNetwork(&clientNet_);
    loop_ = LoadedLoop(*pool_, 9, 4000, 0);
    ASSERT_NE(loop_, nullptr);
  }
  // The loop clock set to 2 s at rate 1, then a master message masterAheadMS ahead of it.
  void Message(int64_t masterAheadMS, int32_t accuracyMS, float masterRate = 1.0f, uint8_t state = 3,
               bool reset = true) {
    if (reset) {
      loop_->SetRate(1.0);
      loop_->SetClockBase(2000 * kLoopMs);
    }
    loop_->ResyncClocks();
    int64_t position = 0, active = 0, other = 0;
    uint8_t s;
    double rate;
    loop_->GetTimecode(s, position, rate, active, other);
    pool_->ApplyLoopSyncFromMaster(accuracyMS, 9, position + masterAheadMS * kLoopMs, masterRate, state, active, other);
  }

  TRecordingLoopNet& net_ = clientNet_;
  TGlobal_VideoObjectsManager* pool_ = nullptr;
  TKEL_AV_LoopAndPlaylist_Player* loop_ = nullptr;
};

TEST_F(LoopPlayerSyncTest, RateStepsByTheDeviation) {
  struct TCase {
    int64_t masterAheadMS;
    double rate;
    const char* detail;
  };
  const std::vector<TCase> cases = {
      {1001, 2, "Catching up with 100%"},   {501, 1.5, "Catching up with 50%"},
      {101, 1.2, "Catching up with 20%"},   {51, 1.1, "Catching up with 10%"},
      {11, 1.01, "Catching up with 1%"},    {5, 1.005, "Catching up with 0.5%"},
      {3, 1.0025, "Catching up with 0.25%"},
      {-1001, 1 / 2.0, "Slowing down with 100%"}, {-501, 1 / 1.5, "Slowing down with 50%"},
      {-101, 1 / 1.2, "Slowing down with 20%"},   {-51, 1 / 1.1, "Slowing down with 10%"},
      {-11, 1 / 1.01, "Slowing down with 1%"},    {-5, 1 / 1.005, "Slowing down with 0.5%"},
      {-3, 1 / 1.0025, "Slowing down with 0.25%"},
      {2, 1, "In sync."},
  };
  for (const auto& c : cases) {
    Message(c.masterAheadMS, 1);
    EXPECT_NEAR(loop_->GetRate(), c.rate, 1e-6) << c.masterAheadMS;
    EXPECT_EQ(loop_->GetSyncDetail(), c.detail) << c.masterAheadMS;
    EXPECT_EQ(loop_->GetOffset(), -c.masterAheadMS);
  }
  EXPECT_EQ(loop_->GetSyncStatus(), "Playing, Accuracy: -2ms +-1ms");
  ASSERT_FALSE(net_.Statuses.empty());
  EXPECT_NE(net_.Statuses.back().find(" AVLivePlayer[9]Playing, Accuracy: -2ms +-1ms (In sync.)"), std::string::npos);
}

TEST_F(LoopPlayerSyncTest, HighPingHoldsTheCorrectionUntilItsTimeIsOver) {
  Message(200, 20);  // a correction: held for 1000 ms
  EXPECT_NEAR(loop_->GetRate(), 1.2, 1e-6);
  const uint32_t corrected = show_.Tick.load();
  Message(25, 20, 1.0f, 3, false);  // within the accuracy but large: kept
  EXPECT_EQ(loop_->GetSyncDetail(), "High ping");
  EXPECT_NEAR(loop_->GetRate(), 1.2, 1e-6);
  SetTick(corrected + 1000);
  Message(-25, 20, 1.0f, 3, false);  // the hold is over: the master's rate again
  EXPECT_EQ(loop_->GetSyncDetail(), "High ping");
  EXPECT_DOUBLE_EQ(loop_->GetRate(), 1.0);
  EXPECT_EQ(loop_->GetHoldUntilTick(), 0u);
}

TEST_F(LoopPlayerSyncTest, FarOffRepositionsAtTheNextMessageAndAStoppedMasterIsTakenAsItIs) {
  Message(6000, 30);
  EXPECT_EQ(loop_->GetSyncState(), 1);
  EXPECT_DOUBLE_EQ(loop_->GetRate(), 1.0);
  // The next message re-positions at the master's position plus the accuracy.
  int64_t position, active, other;
  uint8_t state;
  double rate;
  loop_->GetTimecode(state, position, rate, active, other);
  pool_->ApplyLoopSyncFromMaster(30, 9, 7000 * kLoopMs, 1.5f, 3, active, other);
  loop_->ResyncClocks();
  loop_->GetTimecode(state, position, rate, active, other);
  EXPECT_EQ(position, 7030 * kLoopMs);
  EXPECT_EQ(loop_->GetSyncState(), 3);
  EXPECT_DOUBLE_EQ(loop_->GetRate(), 1.5);
  EXPECT_EQ(loop_->GetSyncStatus(), "Starting, Accuracy: 0ms +-30ms");
  // A master at rate 0: position and rate as they are.
  Message(1234, 30, 0.0f, 3);
  EXPECT_DOUBLE_EQ(loop_->GetRate(), 0.0);
  EXPECT_EQ(loop_->GetSyncStatus().rfind("Position = ", 0), 0u);
  EXPECT_EQ(loop_->GetSyncDetail(), "In sync.");
}

TEST_F(LoopPlayerSyncTest, WhatIsIgnored) {
  struct TCase {
    int32_t accuracyMS;
    bool busy, client;
    int64_t id;
  };
  // Accuracy of a second or more, a busy program, not a client, another player's number.
  const std::vector<TCase> cases = {{1000, false, true, 9}, {-1, false, true, 9}, {10, true, true, 9},
                                    {10, false, false, 9}, {10, false, true, 8}};
  for (const auto& c : cases) {
    loop_->SetRate(1.0);
    loop_->SetClockBase(2000 * kLoopMs);
    loop_->ResyncClocks();
    loop_->SetSyncDetail("");
    net_.Client = c.client;
    if (c.busy) SetProgramBusy(true);
    const bool taken = pool_->ApplyLoopSyncFromMaster(c.accuracyMS, int32_t(c.id), 0, 1.0f, 3, 0, 0);
    if (c.busy) SetProgramBusy(false);
    EXPECT_EQ(taken, c.client) << c.accuracyMS;
    EXPECT_DOUBLE_EQ(loop_->GetRate(), 1.0) << c.accuracyMS;
    EXPECT_EQ(loop_->GetSyncDetail(), "") << c.accuracyMS;
    if (c.client && c.id == 9) {
      EXPECT_EQ(loop_->GetSyncStatus(), "Error...") << c.accuracyMS;
    }
  }
}

TEST_F(LoopPlayerTest, AClientOverAJitteringLinkComesInStepWithItsServer) {
  TScriptedVideoShow& show = show_;
  TRecordingLoopNet& serverNet = serverNet_;
  serverNet.Server = true;
  clientNet_.Client = true;
  TGlobal_VideoObjectsManager& server = Pool(&fake_);
  TGlobal_VideoObjectsManager& client = Pool(&secondFake_);
  server.SetLoopPlayersNetwork(&serverNet);
  client.SetLoopPlayersNetwork(&clientNet_);
  auto* master = LoadedLoop(server, 5, 4000, 500);
  auto* follower = LoadedLoop(client, 5, 4000, 500);
  ASSERT_NE(master, nullptr);
  ASSERT_NE(follower, nullptr);
  follower->SetClockBase(-700 * kLoopMs);  // started 700 ms after the server
  uint32_t seed = 12345;
  auto jitter = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % 21;  // 0 to 20 ms
  };
  std::deque<std::pair<uint32_t, TRecordingLoopNet::TTimecode>> link;  // arrival tick, message
  int64_t worstAfterSync = 0;
  bool inSync = false;
  const uint32_t t0 = show.Tick.load();
  for (uint32_t ms = 10; ms <= 30000; ms += 10) {
    SetTick(t0 + ms);
    master->ResyncClocks();
    follower->ResyncClocks();
    server.IdleTick(t0 + ms);
    while (!serverNet.Sent.empty()) {
      link.emplace_back(t0 + ms + jitter(), serverNet.Sent.front());
      serverNet.Sent.pop_front();
    }
    while (!link.empty() && int32_t(show.Tick.load() - link.front().first) >= 0) {
      const auto& m = link.front().second;
      client.ApplyLoopSyncFromMaster(10, m.Id, m.Position, m.Rate, m.State, m.ActiveStart, m.OtherStart);
      link.pop_front();
      if (inSync) worstAfterSync = std::max<int64_t>(worstAfterSync, std::llabs(follower->GetOffset()));
      inSync = inSync || follower->GetSyncDetail() == "In sync.";
    }
  }
  EXPECT_TRUE(inSync);
  EXPECT_LE(worstAfterSync, 40);
}

// A generated clip whose length only its open tells: the first player's open gives the
// loop its length and its second player, and the frames drawn turn over at the pass.
class LoopPlayerClipTest : public LoopPlayerTest {
 protected:
  static void SetUpTestSuite() { env_ = new TTempEnvironment(); }
  static void TearDownTestSuite() {
    delete env_;
    env_ = nullptr;
  }
  static std::filesystem::path Clip() { return CodedClipIn(env_->Root() / "tmp", 25, 50); }
  // The loop clock at the tick, once every player has its frame for it; then one frame
  // preparation.
  void PrepareAt(TGlobal_VideoObjectsManager& pool, TRecordingLoopUpload& upload, uint32_t tick) {
    SetTick(tick);
    pool.WakeReadyPlayers();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pool.AreFramesReadyAt(0) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    upload.Clear();
    pool.PrepareAllFrames(10, true);
  }
  static TTempEnvironment* env_;
};

TTempEnvironment* LoopPlayerClipTest::env_ = nullptr;

// Frame by frame and in real time alike: on the loop clock the players hand their frames
// over as the clock reaches them.
TEST_F(LoopPlayerClipTest, TheFramesDrawnTurnOverAtThePass) {
  for (const bool frameExact : {true, false}) {
    SCOPED_TRACE(frameExact ? "frame by frame" : "in real time");
    show_.FrameExact = frameExact;
    TGlobal_VideoObjectsManager& pool = Pool(nullptr);
    TRecordingLoopUpload upload;
    pool.SetUploader(&upload);
    auto* loop = pool.AcquireLoopPlayer(LoopObject(Clip().string(), 0, 0), kLoopTexture, 2, false);
    ASSERT_NE(loop, nullptr);
    ASSERT_TRUE(WaitForBothLoaded(loop));
    EXPECT_EQ(loop->GetLoopLength(), 2000 * kLoopMs);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(loop->GetPlayer(i)->VideoRenderer()->PolledHandOver()) << i;
    loop->ResyncClocks();
    const uint32_t t0 = show_.Tick.load();
    // The loop clock, and the frame drawn then (-1: none; the texture keeps the last one).
    const std::vector<std::pair<uint32_t, int>> cases = {
        {40, 1},   {400, 10},   {1000, 25}, {1960, 49},
        {2000, -1},  // the pass turns: the one ending and the one beginning are both at weight 0
        {2040, 1},   {2440, 11}, {3960, 49}, {4000, -1}, {4040, 1}, {4080, 2},
    };
    for (const auto& [ms, code] : cases) {
      PrepareAt(pool, upload, t0 + ms);
      if (code < 0) {
        EXPECT_TRUE(upload.Codes.empty()) << ms;
        continue;
      }
      ASSERT_EQ(upload.Codes.size(), 1u) << ms;  // one player drawn
      EXPECT_EQ(upload.Codes[0], code) << ms;
    }
    pool.ReleaseLoopPlayer(loop, true, true);
    pool.SetUploader(nullptr);
  }
}

// A second object's texture, added while the loop's length is still unknown, reaches the
// second player too, which comes only once the first one's open has told the length.
TEST_F(LoopPlayerClipTest, ATextureAddedBeforeTheSecondPlayerCameReachesItToo) {
  TGlobal_VideoObjectsManager& pool = Pool(nullptr);
  auto* loop = pool.AcquireLoopPlayer(LoopObject(Clip().string(), 0, 0), kLoopTexture, 2, true);
  ASSERT_NE(loop, nullptr);
  const platform::TGLName second{8, 1};
  loop->AddDestinationTexture(second, false);
  ASSERT_TRUE(WaitForBothLoaded(loop));
  for (int i = 0; i < 2; ++i) {
    const std::vector<TKEL_VideoDestination> d = loop->GetPlayer(i)->Destinations();
    ASSERT_EQ(d.size(), 2u) << "player " << i;
    EXPECT_EQ(d[0].Texture.Name, kLoopTexture.Name);
    EXPECT_TRUE(d[0].ClipToVideo && !d[0].Added);
    EXPECT_EQ(d[1].Texture.Name, second.Name);
    EXPECT_TRUE(!d[1].ClipToVideo && d[1].Added);
  }
}

// Within the cross-fade both players draw into the texture, the first replacing it with
// its frame at its weight and the second adding its own: on Mesa the code blocks read back
// as the weighted sum of the two frames, not as either one. With the multi-buffer each
// player's picture is itself a blend of two frames.
TEST_F(LoopPlayerClipTest, TheCrossFadeFrameIsABlendOfBothPasses) {
  std::unique_ptr<platform::IRenderDevice> device = platform::CreateEGLRenderDevice();
  platform::TDeviceParams params;
  params.BackBufferWidth = params.BackBufferHeight = params.TargetWidth = params.TargetHeight = 16;
  if (!platform::Succeeded(device->Create(params, 1)) || !device->MakeCurrent() || !device->DrawsWithGL())
    GTEST_SKIP() << "no EGL surfaceless OpenGL 3.3 context";
  for (const bool multibuffer : {false, true}) {
    const platform::TGLName texture = device->CreateTexture(320, 240, nullptr);
    TKEL_VideoTextureUploader gl;
    TRecordingLoopUpload upload(&gl);
    TGlobal_VideoObjectsManager& pool = Pool(nullptr);
    pool.SetUploader(&upload);
    TKEL_StreamingMediaDataObject* object = LoopObject(Clip().string(), 0, 400);
    object->VMBE_UseGlobalSettings = false;
    object->VMBE_ON = multibuffer;
    object->VMBE_BufferLengthTotal = 2000 * kLoopMs;
    auto* loop = pool.AcquireLoopPlayer(object, texture, 2, false);
    ASSERT_NE(loop, nullptr);
    ASSERT_TRUE(WaitForBothLoaded(loop));
    loop->ResyncClocks();
    const uint32_t t0 = show_.Tick.load();
    // The first pass alone, then the second begins 400 ms before the first one ends.
    for (uint32_t ms : {40u, 1000u, 1600u}) PrepareAt(pool, upload, t0 + ms);
    PrepareAt(pool, upload, t0 + 1710);  // weights 0.725 and 0.275
    ASSERT_GE(upload.Draws.size(), 2u) << multibuffer;
    EXPECT_TRUE(upload.Draws[0].Opaque) << multibuffer;
    double total = 0;
    for (size_t k = 0; k < upload.Draws.size(); ++k) {
      total += upload.Draws[k].Alpha;
      if (k > 0) {
        EXPECT_FALSE(upload.Draws[k].Opaque) << multibuffer;
      }
    }
    EXPECT_NEAR(total, 1.0, 1e-9) << multibuffer;
    EXPECT_EQ(upload.StoredDraws > 0, multibuffer) << "drawn from the back buffers";
    if (!multibuffer) {
      ASSERT_EQ(upload.Draws.size(), 2u);
      const int ending = upload.Draws[0].Alpha > 0.5 ? 0 : 1;
      EXPECT_NEAR(upload.Draws[size_t(ending)].Alpha, 0.725, 1e-9);
      EXPECT_NEAR(upload.Codes[size_t(ending)], 42, 1);
      EXPECT_NEAR(upload.Codes[size_t(1 - ending)], 2, 1);
    }

    std::vector<uint8_t> rgba;
    ASSERT_TRUE(device->ReadTexture(texture, rgba));
    ASSERT_EQ(rgba.size(), size_t(320 * 240 * 4));
    auto toRGB = [](int y) { return std::clamp(1.164383 * (y - 16), 0.0, 255.0); };
    int between = 0;
    for (int b = 0; b < kCodeBlocks; ++b) {
      double expected = 0;
      for (size_t k = 0; k < upload.Draws.size(); ++k)
        expected += std::lround(upload.Draws[k].Alpha * 255.0) / 255.0 * toRGB(upload.BlockLuma[k][size_t(b)]);
      const int x = b * (320 / kCodeBlocks) + 320 / kCodeBlocks / 2;
      EXPECT_NEAR(rgba[(size_t(120) * 320 + size_t(x)) * 4], expected, 4) << multibuffer << " block " << b;
      if (expected > 40 && expected < 215) ++between;
    }
    EXPECT_GT(between, 0) << multibuffer;  // some block is neither frame's
    pool.ReleaseLoopPlayer(loop, true, true);
    pool.PrepareAllFrames(10, true);  // the stored pictures go on the render thread
    pool.SetUploader(nullptr);
    device->DeleteTexture(texture);
  }
  device->Release();
}

}  // namespace
