/*
 * Checks the samples that the mixer's MixBlock delivers, nearly all of them through the fixture's
 * Mix, which takes a frame count, a block size, a player and a direction. Each test places wave
 * references and volume points on addresses, sets gains or routing, mixes, and compares single
 * frames or whole mixes with values that can be worked out by hand. Later tests mix from several
 * threads, while the show closes or while a file is opened again. The operators new and delete
 * defined here replace those of the whole test program, so that the last test can count
 * allocations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <latch>
#include <thread>
#include <new>

#include "audio/WaveMixerTestSupport.h"
#include "platform/RiffFile.h"

// Allocations counted while a test asks for it: the mix must allocate nothing once running.
namespace {
// Both are atomic because operator new runs on every thread of the program, including the player
// threads started by the tests below.
std::atomic<bool> gCountAllocations{false};
std::atomic<int> gAllocations{0};
}  // namespace

// Counts first, then allocates. A size of 0 asks malloc for 1 byte, because malloc(0) may return
// null and would then be reported as bad_alloc although memory is left.
void* operator new(std::size_t size) {
  if (gCountAllocations.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The library's temporary buffers take the no-throw form: it must come from the same heap.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // Counted like the throwing form, so a temporary buffer taken during a mix shows up too. Failure
  // is returned as null, which callers of this form must expect.
  if (gCountAllocations.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
  return std::malloc(size ? size : 1);
}
// All three forms end in free, since both forms of new above take their memory from malloc; a
// mismatched pair would corrupt the heap.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace audiotest;

namespace {

constexpr int32_t kMixRate = 44100;
// In bytes, as MixBlock wants its size, such a block is 22050 * 4 = 88200: two channels of 16 bits
// for each frame.
constexpr int32_t kBlock = kMixRate / 2;  // 500 ms

// Samples are interleaved, so frame 4410 has its left sample at index 8820 and its right one at
// 8821.
int16_t L(const std::vector<int16_t>& v, int64_t frame) { return v[size_t(2 * frame)]; }
int16_t R(const std::vector<int16_t>& v, int64_t frame) { return v[size_t(2 * frame + 1)]; }

class MixBlockTest : public ::testing::Test, public TMixerFixture {};

TEST_F(MixBlockTest, ACommandInsideTheBlockStartsAtItsFrame) {
  // 0.1 s at 44100 Hz is frame 4410, well inside a block of 22050 frames, so frame 4409 must be
  // the last silent one.
  Reference(0, ConstantFile("c.wav", 2, 10000, -10000), Sec(0.1), Sec(1));
  const std::vector<int16_t> out = Mix(kBlock, kBlock);
  EXPECT_EQ(L(out, 4409), 0);
  EXPECT_EQ(R(out, 4409), 0);
  EXPECT_EQ(L(out, 4410), 10000);
  EXPECT_EQ(R(out, 4410), -10000);
  EXPECT_EQ(L(out, kBlock - 1), 10000);
}

TEST_F(MixBlockTest, FadesRampFromSilenceAndBackToIt) {
  // The file is one second longer than the reference, so the end of the sound comes from the
  // fade-out and not from running out of samples.
  TWaveReferenceCommand* c = Reference(0, ConstantFile("f.wav", 4, 16000, 16000), 0, Sec(3));
  c->SetFadeIn(Sec(1));
  c->SetFadeOut(Sec(1));
  const std::vector<int16_t> out = Mix(3 * kMixRate, kBlock);
  EXPECT_EQ(L(out, 0), 0) << "the first frame of a fade-in is silent";
  // Frame 22050 is half way up the one-second ramp, so half of 16000 is due. The tolerance leaves
  // room for rounding.
  EXPECT_NEAR(L(out, kMixRate / 2), 8000, 20);
  EXPECT_EQ(L(out, kMixRate + 10), 16000);
  // 2.5 s is half way down the ramp that starts at 2 s. One frame before the end about 16000 /
  // 44100, less than 1, is left.
  EXPECT_NEAR(L(out, kMixRate * 5 / 2), 8000, 20);
  EXPECT_LT(std::abs(L(out, 3 * kMixRate - 1)), 20) << "down to silence at the end";
}

TEST_F(MixBlockTest, GainsBalanceRoutingAndMute) {
  // The file holds one constant value, so it makes no difference which frames inside its second a
  // Mix covers.
  const std::string file = ConstantFile("g.wav", 1, 8000, 8000);
  // 1024 stands for unity in the gain and volume columns: a master of 2048 gives 8000 * 2 = 16000,
  // and a left volume of 256 gives 8000 / 4 = 2000. A balance to one side lowers only the other
  // side.
  struct {
    const char* name;
    int32_t master, volume, balance, player;
    bool muted;
    int32_t vl;
    int16_t wantL, wantR;
  } cases[] = {
      {"unity", 1024, 1024, 0, 0, false, 1024, 8000, 8000},
      {"master gain doubles", 2048, 1024, 0, 0, false, 1024, 16000, 16000},
      {"address volume halves", 1024, 512, 0, 0, false, 1024, 4000, 4000},
      {"balance +50 halves the left", 1024, 1024, 50, 0, false, 1024, 4000, 8000},
      {"balance -100 silences the right", 1024, 1024, -100, 0, false, 1024, 8000, 0},
      {"the command's left volume", 1024, 1024, 0, 0, false, 256, 2000, 8000},
      {"routed to all players", 1024, 1024, 0, -1, false, 1024, 8000, 8000},
      {"routed to player B only", 1024, 1024, 0, 1, false, 1024, 0, 0},
      {"muted", 1024, 1024, 0, 0, true, 1024, 0, 0},
  };
  TWaveReferenceCommand* c = Reference(0, file, 0, Sec(1));
  // Every row sets all six values anew, so no row depends on what the one before it left behind.
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    mixer->SetMasterGain(t.master);
    mixer->SetAddressVolume(0, t.volume);
    mixer->SetAddressBalance(0, t.balance);
    mixer->SetAddressPlayer(0, t.player);
    mixer->SetAddressMuted(0, t.muted);
    c->SetVolumeL(t.vl);
    const std::vector<int16_t> out = Mix(100, 100);
    EXPECT_EQ(L(out, 50), t.wantL);
    EXPECT_EQ(R(out, 50), t.wantR);
  }
  // Player B mixes what is routed to it.
  mixer->SetAddressPlayer(0, 1);
  // The last row of the table left the address muted, which would silence player B as well.
  mixer->SetAddressMuted(0, false);
  mixer->SetMasterGain(1024);
  EXPECT_EQ(L(Mix(100, 100, 1), 50), 8000);
  EXPECT_EQ(L(Mix(100, 100, 0), 50), 0);
}

TEST_F(MixBlockTest, AMonoFileFeedsBothChannels) {
  // The value given for the right channel is 0, so -12345 on the right can only come from the
  // file's single channel.
  Reference(2, ConstantFile("m.wav", 1, -12345, 0, 1), 0, Sec(1));
  const std::vector<int16_t> out = Mix(1000, 1000);
  EXPECT_EQ(L(out, 999), -12345);
  EXPECT_EQ(R(out, 999), -12345);
}

TEST_F(MixBlockTest, TheVolumeEnvelopeMovesLinearlyBetweenItsPoints) {
  Reference(0, ConstantFile("v.wav", 3, 10000, 10000), 0, Sec(3));
  // Half way between the points, at 1.5 s, the volume is (1024 + 512) / 2 = 768, and 10000 * 768 /
  // 1024 = 7500.
  Volume(0, Sec(1), 1024, 1024);
  Volume(0, Sec(2), 512, 512);
  const std::vector<int16_t> out = Mix(3 * kMixRate, kBlock);
  EXPECT_EQ(L(out, kMixRate / 2), 10000) << "before the first point its volume holds";
  EXPECT_NEAR(L(out, kMixRate * 3 / 2), 7500, 3) << "768 of 1024 half way";
  EXPECT_EQ(L(out, kMixRate * 2), 5000) << "a point's volume is reached at its start";
  EXPECT_EQ(L(out, kMixRate * 5 / 2), 5000) << "after the last point its volume holds";

  // One point at 10 s with half volume halves the track from the start.
  Reference(1, ConstantFile("w.wav", 1, 10000, 10000), 0, Sec(1));
  Volume(1, Sec(10), 512, 512);
  // The first reference also sounds at time 0 and would add its own 10000 to the frames checked
  // below.
  mixer->SetAddressMuted(0, true);
  // The position goes elsewhere before it goes to 0, so the second call is a real change of
  // position whatever the mix before left.
  mixer->SetPosition(Sec(0.001));
  mixer->SetPosition(0);
  EXPECT_EQ(L(Mix(100, 100), 10), 5000);
}

TEST_F(MixBlockTest, SumsAreClippedSymmetricallyAndPeaksCountBothSigns) {
  const std::string plus = ConstantFile("p.wav", 1, 20000, -20000);
  Reference(0, plus, 0, Sec(1));
  Reference(1, plus, 0, Sec(1));
  mixer->SetTransportState(3);
  const std::vector<int16_t> out = Mix(kMixRate / 10, kMixRate / 10);
  // 20000 + 20000 = 40000 exceeds 16 bits. The negative side stops at -32767 and not at -32768, so
  // both signs clip at the same magnitude.
  EXPECT_EQ(L(out, 100), 32767);
  EXPECT_EQ(R(out, 100), -32767);
  // The levels are asked for once the scripted player reports the mixed 4410 frames as played.
  // They are expected as 40000, above the 16-bit limit, so they must be taken from the sums before
  // clipping.
  Player(0).playedFrames = kMixRate / 10;
  int32_t left = 0, right = 0;
  mixer->GetPeakLevels(left, right);
  EXPECT_EQ(left, 40000);
  EXPECT_EQ(right, 40000) << "the negative sum shows too";
}

TEST_F(MixBlockTest, ReversePlayWritesTheSameFramesBackwards) {
  TWaveContent content;
  // The ramp makes each frame recognisable: the frame at 0.5 s carries its own number, 22050,
  // which the last check of this test confirms.
  content.samples = Ramp(kMixRate, 2);
  Reference(0, File("r.wav", content), 0, Sec(1));
  mixer->SetPosition(Sec(0.5));
  const std::vector<int16_t> forward = Mix(1000, 1000);
  // Reverse play starts where the forward block ended. The division rounds down, so one unit is
  // added to put the position at or past the frame boundary; short of it, the backward block could
  // begin one frame too early.
  mixer->SetPosition(Sec(0.5) + 1000 * ShowTimePerSecond / kMixRate + 1);
  const std::vector<int16_t> backward = Mix(1000, 1000, 0, true);
  // Backward frame 0 has to be forward frame 999, and backward frame 999 forward frame 0.
  for (int32_t i = 0; i < 1000; ++i) ASSERT_EQ(L(backward, i), L(forward, 999 - i)) << i;
  EXPECT_EQ(L(forward, 0), int16_t(kMixRate / 2));
}

TEST_F(MixBlockTest, ABlockWithNothingDueIsSilentAndStillFeedsTheLevelRing) {
  Reference(0, ConstantFile("late.wav", 1, 30000, 30000), Sec(10), Sec(1));
  mixer->SetTransportState(3);
  const std::vector<int16_t> out = Mix(kBlock, kBlock);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0), long(out.size()));
  Player(0).playedFrames = kBlock;
  // Starting at -1 shows that the zeros below were really written by GetPeakLevels and are not
  // just the initial values.
  int32_t left = -1, right = -1;
  mixer->GetPeakLevels(left, right);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 0);
}

TEST_F(MixBlockTest, AnyBlockSizeMixesTheSameFrames) {
  // Two faded references and an envelope on each of two addresses, edges off the blocks.
  TWaveContent content;
  // 20 s are enough for both references: the longer one takes 19.3 s, and the other 17.77 s after
  // a play-from of at most 1235 frames.
  content.samples = Sine(20 * kMixRate, 2, 441.3, kMixRate, 12000);
  const std::string file = File("s.wav", content);
  for (int32_t a = 0; a < 2; ++a) {
    // 0.3337 s is frame 14716.17, so the start does not even fall on a whole frame. Any rounding
    // that depends on where a block begins would show here.
    TWaveReferenceCommand* one = Reference(a, file, Sec(0.3337) + a * 13, Sec(17.77));
    one->SetFadeIn(Sec(2.221));
    one->SetFadeOut(Sec(3.013));
    one->SetPlayFromPosition(1234 + a);
    TWaveReferenceCommand* two = Reference(a, file, Sec(31.17), Sec(19.3));
    two->SetFadeIn(Sec(0.777));
    two->SetFadeOut(Sec(5.5));
    Volume(a, Sec(4.4441), 1024, 900);
    Volume(a, Sec(12.1), 300, 1024);
    Volume(a, Sec(40.03), 800, 100);
  }
  const int32_t frames = 60 * kMixRate;
  const std::vector<int16_t> a = Mix(frames, kBlock);
  // Each further mix has to cover the same 60 s, so the position is moved away and back to 0
  // before it.
  mixer->SetPosition(1);
  mixer->SetPosition(0);
  const std::vector<int16_t> b = Mix(frames, 25000);
  mixer->SetPosition(1);
  mixer->SetPosition(0);
  // 37 ms are 1631 frames after rounding down. With 22050 and 25000 frames before, the block edges
  // cut the fades and the envelopes at different places in each mix.
  const std::vector<int16_t> c = Mix(frames, 37 * kMixRate / 1000);
  ASSERT_EQ(a.size(), b.size());
  // The size itself means that no difference was found. The index counts samples of both channels,
  // so half of it is the frame.
  size_t firstDiffB = a.size(), firstDiffC = a.size();
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && firstDiffB == a.size()) firstDiffB = i;
    if (a[i] != c[i] && firstDiffC == a.size()) firstDiffC = i;
  }
  EXPECT_EQ(firstDiffB, a.size()) << "first difference at frame " << firstDiffB / 2;
  EXPECT_EQ(firstDiffC, a.size()) << "first difference at frame " << firstDiffC / 2;
  // Three silent mixes would be equal too; this makes sure there was sound to compare.
  EXPECT_NE(std::count(a.begin(), a.end(), 0), long(a.size()));
}

TEST_F(MixBlockTest, AFileAtAnotherRateKeepsItsPitchAndLength) {
  TWaveContent content;
  // Played frame for frame at 44100 Hz, this second would last 48000 frames and sound at 918.75
  // Hz, so both checks below would fail.
  content.rate = 48000;
  content.samples = Sine(48000, 2, 1000, 48000, 16000);
  // The reference is twice as long as the file, so the end of the sound is set by the file's
  // samples.
  Reference(0, File("k48.wav", content), 0, Sec(2));
  const std::vector<int16_t> out = Mix(2 * kMixRate, kBlock);
  int64_t lastSound = -1;
  int crossings = 0;
  for (int64_t i = 1; i < 2 * kMixRate; ++i) {
    if (L(out, i) != 0) lastSound = i;
    // A sine crosses zero twice in each period, so 1000 Hz give 2000 crossings in a second.
    // Counting stops 10 frames before the sound ends, to keep the cut-off from adding one.
    if ((L(out, i - 1) < 0) != (L(out, i) < 0) && i < kMixRate - 10) ++crossings;
  }
  EXPECT_NEAR(double(lastSound), double(kMixRate), 3) << "one second of the file lasts one second";
  EXPECT_NEAR(crossings, 2000, 4) << "1000 Hz stay 1000 Hz";
  // And the samples follow the sine.
  for (int64_t i = 100; i < 200; ++i)
    ASSERT_NEAR(L(out, i), 16000 * std::sin(2 * M_PI * 1000 * double(i) / kMixRate), 40) << i;
}

TEST_F(MixBlockTest, FourPlayersMixingAtOnceEachGetTheirOwnBlocks) {
  // Eight addresses: two on all players, one or two of each player's own; on each two
  // references whose 2 s fades cross over, read from inside their files, and volume points.
  const int32_t routing[WaveMixerAddressCount] = {-1, 0, 1, 2, 3, -1, 0, 2};
  for (int32_t a = 0; a < WaveMixerAddressCount; ++a) {
    TWaveContent content;
    // Each address has a frequency of its own, from 211.3 to 471 Hz, so a block that picks up
    // samples of another address cannot match.
    content.samples = Sine(7 * kMixRate, 2, 211.3 + 37.1 * a, kMixRate, 3000);
    const std::string file = File("a" + std::to_string(a) + ".wav", content);
    const int64_t first = Sec(1.0 + 0.1 * a);
    for (int32_t r = 0; r < 2; ++r) {
      // The references of address 0 run from 1 to 7 s and from 5 to 11 s, and their 2 s fades
      // cross between 5 and 7 s. The file's 7 s cover the 6 s played plus a play-from of at most
      // 7333 frames.
      TWaveReferenceCommand* c = Reference(a, file, first + r * Sec(4), Sec(6));
      c->SetFadeIn(Sec(2));
      c->SetFadeOut(Sec(2));
      c->SetPlayFromPosition(1000 * a + 333 * r);
    }
    Volume(a, Sec(2.5 + 0.05 * a), 1024, 800);
    Volume(a, Sec(6.0), 400, 1024);
    Volume(a, Sec(9.5 - 0.1 * a), 900, 300);
    mixer->SetAddressPlayer(a, routing[a]);
  }
  constexpr int32_t kFrames = 12 * kMixRate;
  constexpr int32_t kSmallBlock = kMixRate / 100;  // 10 ms: many blocks, many chances to meet
  std::array<std::vector<int16_t>, WaveMixerPlayerCount> alone, together;
  // These mixes, made one player after another, are the yardstick. The position is not set between
  // the runs, so the comparison also relies on each Mix covering the same frames again.
  for (int32_t p = 0; p < WaveMixerPlayerCount; ++p) alone[size_t(p)] = Mix(kFrames, kSmallBlock, p);
  // Two rounds of players; between them more threads than the show's lock has slots
  // read the show and end, as media players, exports and connections come and go.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Holds the threads back until all four have arrived, so that their mixes overlap instead of
    // running one after another.
    std::latch start(WaveMixerPlayerCount);
    std::vector<std::thread> threads;
    for (int32_t p = 0; p < WaveMixerPlayerCount; ++p)
      threads.emplace_back([&, p] {
        start.arrive_and_wait();
        // Each thread writes only the element of its own player, and the results are read after
        // the join, so the array needs no lock.
        together[size_t(p)] = Mix(kFrames, kSmallBlock, p);
      });
    for (std::thread& t : threads) t.join();
    for (int32_t p = 0; p < WaveMixerPlayerCount; ++p) {
      SCOPED_TRACE("player " + std::to_string(p));
      const auto diff = std::mismatch(alone[size_t(p)].begin(), alone[size_t(p)].end(), together[size_t(p)].begin());
      ASSERT_EQ(diff.first, alone[size_t(p)].end())
          << "first wrong frame " << (diff.first - alone[size_t(p)].begin()) / 2 << " of " << kFrames;
    }
    // Each thread ends before the next one starts, so only slots that outlive their threads could
    // run out here and disturb the next round.
    for (int32_t i = 0; i < TSyncThreadAccessManager::kMaxThreads; ++i)
      std::thread([&] { TCommandStoreAccess read(store.get(), false, 1000); }).join();
  }
  // The mixes are not silence where nothing overlaps.
  for (int32_t p = 0; p < WaveMixerPlayerCount; ++p)
    EXPECT_NE(std::count(alone[size_t(p)].begin(), alone[size_t(p)].end(), 0), long(alone[size_t(p)].size())) << p;
}

TEST_F(MixBlockTest, AShowClosingWhileFourPlayersMixIsFreedOnlyAfterTheirBlocks) {
  // The program's show-wide lock, shared by the store and the engine's callers; the closing
  // side frees the store under its exclusive hold, as a closing project does.
  struct TShowLock {
    // This initializer runs before the constructor's body, so the manager in use is kept before
    // the new one takes its place; the destructor puts it back.
    std::unique_ptr<TSyncThreadAccessManager> previous = std::move(SyncThreadAccessManager);
    TShowLock() { SyncThreadAccessManager = std::make_unique<TSyncThreadAccessManager>(); }
    ~TShowLock() { SyncThreadAccessManager = std::move(previous); }
  } showLock;
  std::atomic<TCommandListmanager*> shown{nullptr};
  mixer.reset();
  // The mixer gets its store through a callback that reads the atomic pointer, so clearing the
  // pointer is enough to take the show away from it.
  mixer = std::make_unique<TWaveMixer>(&sound, [this] { return tick.load(); }, [&] { return shown.load(); });
  // The new mixer knows nothing of what was set on the fixture's earlier one, so gain and mutes
  // are set again.
  mixer->SetMasterGain(1024);
  for (int32_t a = 0; a < WaveMixerAddressCount; ++a) mixer->SetAddressMuted(a, false);
  const std::string file = ConstantFile("close.wav", 1, 4000, -4000);
  constexpr int kBlocksAfterClose = 20;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    store = std::make_unique<TCommandListmanager>(&host, SyncThreadAccessManager.get());
    for (int32_t a = 0; a < WaveMixerPlayerCount; ++a) {
      Reference(a, file, 0, Sec(1));
      mixer->SetAddressPlayer(a, -1);
    }
    shown = store.get();
    // Counts the blocks of all players together: the close waits for 4 * 20 = 80 of them, however
    // they are shared out.
    std::atomic<int> blocks{0};
    std::atomic<bool> closed{false};
    std::vector<std::thread> players;
    for (int32_t p = 0; p < WaveMixerPlayerCount; ++p)
      players.emplace_back([&, p] {
        // Each player mixes on past the close: it must find no store, never the freed one.
        for (int after = 0; after < kBlocksAfterClose;) {
          // Read before the mix, so only blocks that begin after the close count towards the 20
          // that end the loop.
          const bool wasClosed = closed.load();
          Mix(64, 64, p);
          blocks.fetch_add(1);
          after += wasClosed;
        }
      });
    while (blocks.load() < WaveMixerPlayerCount * kBlocksAfterClose) std::this_thread::yield();
    bool exclusive = false;
    {
      // The pointer is cleared and the store freed under one exclusive hold. A block holding
      // shared access finishes first, and one that begins later finds null.
      TEngineAccess closing(true);
      exclusive = bool(closing);
      shown = nullptr;
      store.reset();
    }
    closed = true;
    for (std::thread& t : players) t.join();
    EXPECT_TRUE(exclusive);
  }
  // The mixer's callback refers to the local pointer above, so the mixer must go before that
  // pointer does.
  mixer.reset();
}

// The two states of a file that another program writes again: stereo 8000/-8000, and mono
// 3000 with a longer format chunk and a chunk before the data (so its samples start elsewhere).
std::string ReloadVersionBytes(bool second) {
  TWaveContent w;
  if (!second) {
    for (int32_t i = 0; i < kMixRate; ++i) w.samples.insert(w.samples.end(), {8000, -8000});
    return WaveBytes(w);
  }
  w.channels = 1;
  w.fmtSize = 18;
  w.samples.assign(size_t(kMixRate), int16_t(3000));
  std::string bytes = WaveBytes(w);
  // Goes in front of the data chunk's id and moves the samples 16 bytes back: 8 for the chunk
  // header and 8 for its content.
  bytes.insert(bytes.find("data"), Chunk("LIST", "INFOjunk"));
  // The RIFF size at offset 4 counts everything after the first 8 bytes, so it has to be written
  // again after the insertion.
  const uint32_t riff = uint32_t(bytes.size() - 8);
  std::memcpy(bytes.data() + 4, &riff, 4);
  return bytes;
}

TEST_F(MixBlockTest, AFileRewrittenInPlacePlaysWithItsNewLayout) {
  const std::string name = ConstantFile("re.wav", 1, 8000, -8000);
  TWaveReferenceCommand* c = Reference(0, name, 0, Sec(1));
  EXPECT_EQ(R(Mix(100, 100), 50), -8000);
  // Another program writes it again: mono, a longer format chunk and a chunk before the data.
  WriteAll(name, ReloadVersionBytes(true));
  // Moves the time stamp on by 2 s, so the change is visible even if both writes fall within the
  // file system's time resolution.
  fs::last_write_time(name, fs::last_write_time(name) + std::chrono::seconds(2));
  c->ReloadMedia();
  const std::vector<int16_t> out = Mix(1000, 1000);
  EXPECT_EQ(L(out, 0), 3000);
  EXPECT_EQ(R(out, 0), 3000) << "a mono file on both channels";
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 3000) << "no header bytes among the samples";
  EXPECT_FALSE(c->GetWaveFile()->IsStereo());
  int32_t peakL = 0, peakR = 0;
  c->GetWaveFile()->GetRangePeak(peakL, peakR, 4000, 0);
  EXPECT_EQ(peakL, 3000) << "the waveform shows the new samples";
  // Unchanged since, a second scan leaves it alone.
  EXPECT_FALSE(c->GetWaveFile()->ReloadIfChanged());
}

// 'A' or 'B' when every frame is that version's, '?' for silence or a mixture.
char MixedVersion(const std::vector<int16_t>& out) {
  // Compares every frame on both channels, so a single frame from the other version turns the
  // answer into '?'.
  const auto all = [&](int16_t l, int16_t r) {
    for (size_t i = 0; i < out.size(); i += 2)
      if (out[i] != l || out[i + 1] != r) return false;
    return true;
  };
  return all(8000, -8000) ? 'A' : all(3000, 3000) ? 'B' : '?';
}

TEST_F(MixBlockTest, ABlockMixedWhileItsFileOpensAgainHoldsTheOldFileOrTheNewOne) {
  constexpr int32_t kFrames = 4096;
  const std::string name = folder.File("live.wav").string();
  WriteAll(name, ReloadVersionBytes(false));
  TWaveReferenceCommand* c = Reference(0, name, 0, Sec(1));
  TWaveDatei* wave = c->GetWaveFile();
  ASSERT_EQ(MixedVersion(Mix(kFrames, kFrames)), 'A');
  auto stamp = fs::last_write_time(name);
  // Steps on from the last stamp and not from the clock, so quick rewrites still get times that
  // differ and rise.
  const auto nextStamp = [&] { fs::last_write_time(name, stamp += std::chrono::seconds(2)); };

  // A block mixed while the file opens again, rewritten in place: by the changed-file scan's
  // reload, and by a reopen (as after an export over it).
  for (const bool reload : {true, false}) {
    SCOPED_TRACE(reload ? "reload" : "reopen");
    // The first pass writes the second version and reloads; the next pass writes the first version
    // back and reopens. Hence 'B' and then 'A' at the end of the passes.
    WriteAll(name, ReloadVersionBytes(reload));
    nextStamp();
    const std::vector<int16_t> before = Mix(kFrames, kFrames);  // the open file's view of the new bytes
    std::future<std::vector<int16_t>> during;
    // Runs inside the open. The first open of this file starts a mix on another thread and waits
    // for it, so that block is mixed while the reopen is under way; later opens pass straight
    // through.
    platform::RiffFileOpenFaultHook = [&](const fs::path& path, int) {
      if (path == name && !during.valid()) {
        during = std::async(std::launch::async, [&] { return Mix(kFrames, kFrames); });
        // A guard, not a measure: a mix that waits for the reopen would hang the test.
        EXPECT_EQ(during.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the mix waited for the reopen";
      }
      return 0;
    };
    if (reload) EXPECT_TRUE(wave->ReloadIfChanged());
    else wave->Reopen();
    // The hook refers to locals of this pass, so it must be gone before they are.
    platform::RiffFileOpenFaultHook = nullptr;
    // Shows that the hook was reached at all; calling get on a future without a result to wait for
    // is undefined.
    ASSERT_TRUE(during.valid());
    EXPECT_EQ(during.get(), before) << "the file in use until the new one takes its place";
    EXPECT_EQ(MixedVersion(Mix(kFrames, kFrames)), reload ? 'B' : 'A');
  }

  {
    SCOPED_TRACE("blocks mixed on while the file is replaced and reloaded again and again");
    constexpr int kReloads = 20;
    std::atomic<int> blocks{0};
    std::atomic<bool> done{false};
    // Only the player thread appends, and the test reads it after the join, so it needs no lock.
    std::vector<char> seen;
    std::thread player([&] {
      while (!done.load()) {
        seen.push_back(MixedVersion(Mix(kFrames, kFrames)));
        blocks.fetch_add(1);
      }
    });
    // Even rounds write version A and odd ones B, ten each. Waiting for two more blocks matters:
    // the first may have begun before the reload, but the second began after it.
    for (int k = 0; k < kReloads; ++k) {
      // Written beside it and moved over it, the open file keeps its frames until the reload.
      const std::string next = name + ".new";
      WriteAll(next, ReloadVersionBytes(k % 2 == 1));
      fs::rename(next, name);
      nextStamp();
      EXPECT_TRUE(wave->ReloadIfChanged());
      // Each version is mixed at least once.
      const int until = blocks.load() + 2;
      while (blocks.load() < until) std::this_thread::yield();
    }
    done = true;
    player.join();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), '?'), 0) << std::string(seen.begin(), seen.end());
    EXPECT_GE(std::count(seen.begin(), seen.end(), 'A'), kReloads / 2);
    EXPECT_GE(std::count(seen.begin(), seen.end(), 'B'), kReloads / 2);
  }
}

TEST_F(MixBlockTest, NothingIsAllocatedAfterTheFirstBlock) {
  TWaveReferenceCommand* c = Reference(0, ConstantFile("n.wav", 3, 1000, 1000), Sec(0.2), Sec(2));
  c->SetFadeIn(Sec(0.5));
  Volume(0, Sec(1), 512, 512);
  std::vector<int16_t> block(size_t(kBlock) * 2);
  int32_t written = 0, count = 0;
  mixer->MixBlock(mixer->GetWavePlayer(0), block.data(), kBlock * 4, false, false, true, written, count);
  gAllocations.store(0);
  gCountAllocations.store(true);
  for (int i = 0; i < 4; ++i)
    mixer->MixBlock(mixer->GetWavePlayer(0), block.data(), kBlock * 4, false, false, false, written, count);
  // Counting stops before the checks, because the test macros may allocate themselves.
  gCountAllocations.store(false);
  EXPECT_EQ(gAllocations.load(), 0);
  // MixBlock reports the same block twice: 88200 bytes written and 22050 frames counted.
  EXPECT_EQ(written, kBlock * 4);
  EXPECT_EQ(count, kBlock);
}

}  // namespace
