// The mixer's look-ahead over object load-object commands: a load-object command read from
// a project fixture plays a generated clip whose left channel counts its samples, mixed by
// a real mixer on scripted players with the master tick in the test's hand.
#include "presentation/LumaGRID_LoadObjectAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "audio/WaveMixerTestSupport.h"
#include "audio/WaveMixer_StreamingMedia.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_Definitionen.h"
#include "media/KEL_AudioStreamReader.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "project/CommandRecords.h"
#include "project/SearchPath_Manager.h"
#include "tests/media/MediaClips.h"
#include "tests/support/ShowTimeUnits.h"
#include "tests/support/TempEnvironment.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kLoaRate = 44100;
const fs::path kLoaFixtures = fs::path(ORVEL_FIXTURES_DIR) / "presentation";

// Joins the mixer fixture with the streaming media unit, the reader manager and a search path, so
// that a command loaded from a file can find its clip and be heard through the mixer. The clip is
// generated anew in the temporary data directory for each test.
class LoadObjectAudioTest : public ::testing::Test, public audiotest::TMixerFixture {
 protected:
  void SetUp() override {
    std::vector<const TCommandClassDescriptor*> classes = LumaGRIDCommandClasses();
    classes.push_back(&TWaveReferenceCommand::ClassDescriptor());
    classes.push_back(&TWaveVolumeCommand::ClassDescriptor());
    RegisterCommandClasses(classes);
    // ProgramClosing is global, so its old value is kept here and put back in TearDown.
    wasClosing_ = ProgramClosing;
    ProgramClosing = false;
    InitializeStreamingMediaUnit();
    InitUnit_AudioStreamReaderManager();
    // Reader ages are measured on the fixture's tick, so a test can let time pass by adding to it
    // instead of sleeping.
    SetAudioStreamReaderTickForTests([this] { return tick.load(); });
    side_ = std::make_unique<TWaveMixerStreamingMediaSide>(*mixer);
    SearchPathManager = std::make_unique<TSearchPathManager>(env_.Dir("config"), env_.Dir("prog"));
    ASSERT_TRUE(SearchPathManager->SetSearchPathText(env_.Dir("data").string()));
    TClipContent c;
    c.frames = 250;
    c.counting = true;
    c.audioSeconds = 10;
    MakeClip(env_.Dir("data") / "show-counting.avi", c);
  }
  // The order matters. The walk is detached and the mixer destroyed first, because walk_ is a
  // member of this class and would otherwise go before the mixer of the base fixture. The store is
  // emptied before the streaming media unit is finalized, so that the commands release their media
  // while the unit still exists.
  void TearDown() override {
    mixer->SetLoadObjectWalk(nullptr);
    mixer.reset();
    side_.reset();
    FinalizeUnit_AudioStreamReaderManager();
    SetAudioStreamReaderTickForTests({});
    store.reset();
    FinalizeStreamingMediaUnit();
    SearchPathManager.reset();
    ProgramClosing = wasClosing_;
  }

  TLumaGRIDObjectLoadObjectCommand* LoadFixture(const char* name) {
    TSectionItemDatei in;
    in.SetFileName(kLoaFixtures / name);
    EXPECT_TRUE(in.OpenForReading());
    // The version must be set before the command is read, since the reader interprets stored
    // values by it.
    in.Version = std::stold(in.ReadString("MOX Meridon 2 Multitrack Project", "Version", "0"));
    auto* c = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(LoadCommandFromSection(store.get(), in, "Command_0"));
    if (c) {
      c->GetCommandList();
      c->UpdateImageFiles(false, false);  // finds the clip on the search path
    }
    return c;
  }

  // Wakes the look-ahead and waits for its pass to leave count readers.
  void LookAheadUntil(int32_t count) {
    // The look-ahead runs apart from the test, so the count is polled and the pass triggered again
    // every millisecond, for at most 20 s. A failed ASSERT leaves just this helper, not the
    // calling test, which is why the caller checks the reader for null itself.
    TKEL_AudioStreamReaderManager* readers = GetAudioStreamReaderManager();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (readers->Count() != count && std::chrono::steady_clock::now() < until) {
      mixer->TriggerLookAhead();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(readers->Count(), count);
  }

  TTempEnvironment env_;
  bool wasClosing_ = false;
  std::unique_ptr<TWaveMixerStreamingMediaSide> side_;
  TLumaGRIDLoadObjectAudioWalk walk_;
};

TEST_F(LoadObjectAudioTest, AFixtureCommandsClipIsMixedThroughTheLookAhead) {
  TLumaGRIDObjectLoadObjectCommand* c = LoadFixture("project_load_object_audio.txt");
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->HasAudioStream());
  EXPECT_EQ(c->MediaData()->GetSourceName(), (env_.Dir("data") / "show-counting.avi").string());
  mixer->SetLoadObjectWalk(&walk_);
  mixer->SetPosition(Sec(4.5));
  LookAheadUntil(1);
  TKEL_AudioStreamReader* reader = GetAudioStreamReaderManager()->GetReader(0);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->Key, c);
  EXPECT_EQ(reader->Address.load(), 3);

  // Show 5 s is source 1 s (the fixture's play-from position).
  constexpr int32_t kBlock = 4410, kBlocks = 25;
  // 25 blocks of 4410 frames are 2.5 s, so the output covers show time 4.5 s to 7 s: 22050 silent
  // frames, then 2 s of the clip.
  const std::vector<int16_t> out = Mix(kBlock * kBlocks, kBlock);
  const int64_t first = int64_t(4.5 * kLoaRate), start = 5 * kLoaRate, playFrom = kLoaRate;
  int mismatches = 0;
  // The clip's counter wraps at 16 bits. The first audible frame is source sample 44100, which
  // reads as 44100 - 65536 = -21436; sample 98304 reads as -32768 and is expected as -32767 after
  // clipping. The output is interleaved stereo, so 2 * k picks the left channel.
  for (int64_t k = 0; k < int64_t(out.size() / 2); ++k) {
    const int64_t show = first + k;
    // The mixer clips to -32767.
    const int16_t want =
        show >= start ? int16_t(std::max<int32_t>(-32767, int16_t(uint16_t(playFrom + show - start)))) : int16_t(0);
    // At most three mismatches are printed, while the counter goes on to hold them all.
    if (out[size_t(2 * k)] != want && ++mismatches <= 3)
      ADD_FAILURE() << "show frame " << show << ": " << out[size_t(2 * k)] << " instead of " << want;
  }
  EXPECT_EQ(mismatches, 0);

  // Far from the command the next pass touches no reader, and the mixer frees it.
  mixer->SetPosition(Sec(200));
  Mix(kBlock, kBlock);
  // Moves the readers' clock on by hand, so that the unused reader counts as idle at the next
  // passes.
  tick += 4000;
  LookAheadUntil(0);
}

TEST_F(LoadObjectAudioTest, TheWalkPreparesOnlyCommandsWhoseAudioIsDue) {
  // Each command gets the default preload of 3 s, so one starting at 31.5 s already loads at 28.5
  // s and falls inside a window that ends at 30 s, while one starting at 45 s loads at 42 s and
  // does not.
  auto make = [&](int32_t address, double start, double duration, const char* source) {
    auto* c = NewCommand<TLumaGRIDObjectLoadObjectCommand>(store.get());
    c->SetAddress(address);
    c->SetStartTime(Sec(start));
    c->SetDuration(Sec(duration));
    c->GetCommandList();
    c->SetStreamAudio(true);
    c->MediaData()->SetSourceName(source);
    c->CommitMediaPositions();
    return c;
  };
  const std::string clip = (env_.Dir("data") / "show-counting.avi").string();
  struct {
    const char* name;
    TLumaGRIDObjectLoadObjectCommand* command;
    bool wanted;
  } cases[] = {
      {"inside the window", make(0, 12, 5, clip.c_str()), true},
      {"loading before the window ends", make(1, 31.5, 5, clip.c_str()), true},
      {"after the window", make(1, 45, 5, clip.c_str()), false},
      {"ended before the window", make(2, 0, 4, clip.c_str()), false},
      {"without a source", make(4, 12, 5, ""), false},
      {"loading where it plays to", make(5, 12, 5, clip.c_str()), false},
      {"on heads outside the preset", make(6, 12, 5, clip.c_str()), false},
      {"on one head of the preset", make(7, 12, 5, clip.c_str()), true},
  };
  // These indexes follow the order of the table above, so a row inserted before them would shift
  // the special settings onto the wrong cases. Playing up to the load position leaves nothing to
  // play.
  cases[5].command->MediaData()->SetPlayToPosMS(cases[5].command->MediaData()->GetLoadPosMS());
  cases[6].command->SetLoadOnHeadsString("2,3");
  cases[7].command->SetLoadOnHeadsString("3,1");
  // Head 1 alone passes the filter: the list "2,3" has no match, while in "3,1" one matching head
  // is enough.
  walk_.SetHeadFilter([](int32_t head) { return head == 1; });
  TCommandStoreAccess access(store.get(), false);
  walk_.PrepareReaders(*store, Sec(5), Sec(30), 7);
  TKEL_AudioStreamReaderManager* readers = GetAudioStreamReaderManager();
  std::vector<const void*> keys;
  for (int32_t i = 0; i < readers->Count(); ++i) keys.push_back(readers->GetReader(i)->Key);
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    // A reader's key is the address of its command. Counting the keys, rather than searching for
    // one, also catches a command that was given two readers.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), t.command), t.wanted ? 1 : 0);
  }
}

}  // namespace
