// Media audio through the mixer's own blocks: a generated clip whose left channel counts
// its samples and whose right channel clicks once a second, mixed by player A of a real
// mixer at 44.1 kHz with the master tick in the test's hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "audio/WaveMixerTestSupport.h"
#include "audio/WaveMixer_StreamingMedia.h"
#include "foundation/Globale_Definitionen.h"
#include "media/KEL_AudioStreamReader.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "tests/media/MediaClips.h"
#include "tests/support/SuiteTempEnvironment.h"

using namespace audiotest;

namespace mediamixtest {

constexpr int32_t kMediaMixRate = 44100;

class WaveMixerMediaAudioTest : public TSuiteTempEnvironmentTest, public TMixerFixture {
 protected:
  void SetUp() override {
    wasClosing_ = ProgramClosing;
    ProgramClosing = false;
    InitializeStreamingMediaUnit();
    InitUnit_AudioStreamReaderManager();
    SetAudioStreamReaderTickForTests([this] { return tick.load(); });
    side_ = std::make_unique<TWaveMixerStreamingMediaSide>(*mixer);
  }
  void TearDown() override {
    side_.reset();
    FinalizeUnit_AudioStreamReaderManager();
    SetAudioStreamReaderTickForTests({});
    objects_.clear();
    FinalizeStreamingMediaUnit();
    ProgramClosing = wasClosing_;
  }

  // 10 s of video with counting 44.1 kHz PCM, made once for the suite.
  static std::string CountingClip() {
    const auto file = env_->Root() / "tmp" / "mixer-counting.avi";
    if (!std::filesystem::exists(file)) {
      std::filesystem::create_directories(file.parent_path());
      TClipContent c;
      c.frames = 250;
      c.counting = true;
      c.audioSeconds = 10;
      MakeClip(file, c);
    }
    return file.string();
  }

  // The clip's audio placed at startMS on the show, played from playFromMS of the source.
  TKEL_StreamingMediaDataObject* Object(int64_t startMS, int64_t playFromMS) {
    auto object = std::make_unique<TKEL_StreamingMediaDataObject>();
    object->SetSourceName(CountingClip());
    object->SetAudioStreamIndex(0);
    object->SetStartPosMS(startMS);
    object->SetEndPosMS(startMS + 600000);
    object->SetPlayFromPosMS(playFromMS);
    object->SetPlayToPosMS(0);
    object->SetLoadPosMS(1);  // differs from the play-to position, so the object gets a reader
    objects_.push_back(std::move(object));
    return objects_.back().get();
  }

  // Blocks of blockFrames from the mixer's position for a player, each after the pass that
  // the look-ahead would make for the load command of the object.
  std::vector<int16_t> MixMedia(TKEL_StreamingMediaDataObject* object, int32_t frames, int32_t blockFrames,
                                int32_t player = 0) {
    std::vector<int16_t> out(size_t(frames) * 2);
    std::vector<int16_t> block(size_t(blockFrames) * 2);
    for (int32_t done = 0; done < frames; done += blockFrames) {
      ++passTick_;
      TKEL_AudioStreamReaderManager* readers = GetAudioStreamReaderManager();
      EXPECT_TRUE(readers->PrepareReader(TKEL_AudioStreamReader::kStateActive, 0, passTick_, object, object));
      readers->ReleaseUnused(passTick_);
      int32_t written = 0, count = 0;
      mixer->MixBlock(mixer->GetWavePlayer(player), block.data(), blockFrames * 4, false, false, done == 0, written,
                      count);
      EXPECT_TRUE(mixer->MixComplete()) << "block at " << done;
      std::copy(block.begin(), block.end(), out.begin() + done * 2);
    }
    return out;
  }

  // The left channel a show frame must carry: the source's sample count at that show time,
  // plus what the wave tracks add, clipped as the mixer clips.
  static int16_t Expected(int64_t showFrame, int64_t startFrame, int64_t playFromFrame, int32_t extra = 0) {
    int32_t v = extra;
    const int64_t source = playFromFrame + showFrame - startFrame;
    if (showFrame >= startFrame && source < 10 * kMediaMixRate) v += int16_t(uint16_t(source));
    return int16_t(std::clamp(v, -32767, 32767));
  }

  bool wasClosing_ = false;
  std::unique_ptr<TWaveMixerStreamingMediaSide> side_;
  std::vector<std::unique_ptr<TKEL_StreamingMediaDataObject>> objects_;
  uint32_t passTick_ = 100;
};


TEST_F(WaveMixerMediaAudioTest, TheCountingChannelLandsWhereTheShowTimeSays) {
  struct {
    const char* name;
    int64_t startMS, playFromMS, positionMS;
    int32_t blockFrames;
  } cases[] = {
      {"a start inside a block", 2000, 0, 1500, 10000},
      {"played from 3 s of the source", 1000, 3000, 900, 4410},
      {"located into the middle, odd blocks", 1000, 0, 6000, 7777},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    TKEL_StreamingMediaDataObject* object = Object(t.startMS, t.playFromMS);
    mixer->SetPosition(Sec(double(t.positionMS) / 1000.0));
    const int32_t frames = t.blockFrames * (2 * kMediaMixRate / t.blockFrames + 1);
    const std::vector<int16_t> out = MixMedia(object, frames, t.blockFrames);
    const int64_t first = t.positionMS * kMediaMixRate / 1000;
    const int64_t start = t.startMS * kMediaMixRate / 1000;
    const int64_t playFrom = t.playFromMS * kMediaMixRate / 1000;
    int mismatches = 0;
    bool sawAudio = false;
    for (int64_t k = 0; k < frames; ++k) {
      const int16_t want = Expected(first + k, start, playFrom);
      sawAudio |= want != 0;
      if (out[size_t(2 * k)] != want && ++mismatches <= 3)
        ADD_FAILURE() << "show frame " << first + k << ": " << out[size_t(2 * k)] << " instead of " << want;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(sawAudio);
    // The clicks sit on the source's whole seconds.
    int clicks = 0;
    for (int64_t k = 0; k < frames; ++k) {
      if (out[size_t(2 * k + 1)] <= kClickLevel / 2) continue;
      ++clicks;
      EXPECT_EQ((playFrom + first + k - start) % kMediaMixRate, 0) << "show frame " << first + k;
    }
    EXPECT_GE(clicks, 1);
    GetAudioStreamReaderManager()->Clear();
  }
}

TEST_F(WaveMixerMediaAudioTest, MediaAudioAddsToTheWaveTracksOnPlayerAOnly) {
  Reference(0, ConstantFile("under.wav", 3, 100, 0), 0, Sec(3));
  mixer->SetAddressPlayer(0, -1);  // the wave track plays on every player
  TKEL_StreamingMediaDataObject* object = Object(500, 0);
  mixer->SetPosition(Sec(0.25));
  const int32_t frames = kMediaMixRate;
  const std::vector<int16_t> a = MixMedia(object, frames, kMediaMixRate / 10, 0);
  const std::vector<int16_t> b = MixMedia(object, frames, kMediaMixRate / 10, 1);
  const int64_t first = kMediaMixRate / 4;
  for (int64_t k = 0; k < frames; k += 97) {
    ASSERT_EQ(a[size_t(2 * k)], Expected(first + k, kMediaMixRate / 2, 0, 100)) << k;
    ASSERT_EQ(b[size_t(2 * k)], 100) << "player B hears only the wave track, frame " << k;
  }
}

TEST_F(WaveMixerMediaAudioTest, AChangedObjectWhilePausedRefillsThePlayersHalfASecondLater) {
  TKEL_StreamingMediaDataObject* object = Object(0, 0);
  mixer->SetTransportState(2);
  ASSERT_EQ(mixer->GetTransportState(), 2);
  const int32_t refills = Player(0).refills;
  const int32_t wakes = Player(0).wakes;
  object->NotifyChanged();  // the mix position lies inside the object's span
  ASSERT_NE(mixer->PausedRefreshDueTick(), 0u);
  mixer->IdleTick(tick.load() + 499);
  EXPECT_EQ(Player(0).refills, refills);
  mixer->IdleTick(tick.load() + 500);
  EXPECT_EQ(Player(0).refills, refills + 1);
  EXPECT_EQ(Player(0).wakes, wakes + 1);
  EXPECT_EQ(mixer->GetTransportState(), 2) << "the pause stays";
  mixer->IdleTick(tick.load() + 2000);
  EXPECT_EQ(Player(0).refills, refills + 1) << "once per request";

  // Stopped or playing, a change asks for no refresh.
  mixer->SetTransportState(1);
  object->NotifyChanged();
  EXPECT_EQ(mixer->PausedRefreshDueTick(), 0u);
}

}  // namespace mediamixtest
