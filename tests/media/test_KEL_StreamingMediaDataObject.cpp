// The media object's stored forms against fixtures, its setters' rules, users and the
// registry that frees released objects.
#include <gtest/gtest.h>

#include "foundation/Datei_Stream.h"
#include "media/KEL_MediaComponents.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "media/KEL_StreamingMEDIA_Player.h"
#include "project/GlobalMedia_Manager.h"
#include "tests/support/TempEnvironment.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Checks a media object by filling it with values other than its defaults, saving it in the
// section and the stream form, comparing the bytes with stored fixtures and loading those fixtures
// into a second object. Other tests drive the setters with a player that counts its notifications,
// load damaged or older data, and follow objects from their first user to their removal from the
// registry. Each test on the media fixture runs between the unit's initialization and
// finalization, because the objects and their manager depend on it.
const fs::path kFixtures = fs::path(ORVEL_FIXTURES_DIR) / "media";

// Stands in for a real player without threads: it reports ready and running at once, its locks do
// nothing, and restarts and resyncs are only counted. A test can therefore read the counters
// directly after a setter returns.
class TCountingPlayer : public TKEL_streamingMEDIA_Player_BaseClass {
 public:
  bool IsReady() override { return true; }
  void SetMediaDataObject(TKEL_StreamingMediaDataObject* object) override { media = object; }
  TKEL_StreamingMediaDataObject* GetMediaDataObject() override { return media; }
  void RequestRestart() override { ++restarts; }
  bool WaitUntilRunning(uint32_t) override { return true; }
  void Lock() override {}
  void Unlock() override {}
  void TriggerResync(bool) override { ++resyncs; }
  TKEL_StreamingMediaDataObject* media = nullptr;
  int restarts = 0;
  int resyncs = 0;
};

// Every kind of value set to something other than its default.
void Fill(TKEL_StreamingMediaDataObject& o) {
  o.SetSourceName("D:\\Shows\\Opening\\clip.avi");
  o.SetLoadPosMS(500);
  o.SetStartPosMS(1500);
  o.SetPlayToPosMS(9000);
  o.SetPlayFromPosMS(250);
  o.SetPlaybackRate(1.25);
  o.SetVideoAspectRatio(16.0 / 9.0);
  o.SetAudioMasterVolumeFactor(0.75);
  // These two indices match the stream entries added further down: the video entry is 0 and the
  // audio entry is 1.
  o.SetVideoStreamIndex(0);
  o.SetAudioStreamIndex(1);
  o.VMBE_UseGlobalSettings = false;
  // In 100-ns units this is 80,000,000, which fits in 32 bits and so survives the stream form.
  // Larger lengths have their own test below.
  o.VMBE_BufferLengthTotal = 8000LL * 10000;
  o.VMBE_BufferStepOffset = 2500LL * 10000;
  o.VMBE_FrameBlendingTechnique = 3;
  o.UseOwnClock = true;
  o.Loop = true;
  o.Loop_CrossfadeTime = 300LL * 10000;
  TKEL_MediaInformator& info = *o.GetInformator();
  info.NeedsAnalysis = false;
  // The index goes in before the names, since setting a negative index empties the category and
  // filter names (see RulesOfTheRecord).
  info.PreferredVideoCodec.SetCategoryIndex(0);
  info.PreferredVideoCodec.SetCategoryName("decoders");
  info.PreferredVideoCodec.SetFilterName("decoder:mpeg4");
  info.PreferredVideoCodec.SetFilterCLSID(ComponentGUID("decoder:mpeg4"));
  info.PreferredVideoCodec.SetMediaFormatIndex_PreferredVideoOut(2);
  info.PreferredVideoCodec.SetMediaFormatDestX(640);
  info.PreferredVideoCodec.SetMediaFormatDestY(360);
  auto video = std::make_unique<TKEL_MediaStreamInfos>(0);
  video->IsVideo = true;
  video->VideoRect = TRect{0, 0, 320, 240};
  video->VideoAspectRatio = 4.0 / 3.0;
  video->Duration = 100000000;
  video->DurationMS = 10000;
  video->DurationSeconds = 10;
  video->FramerateFPS = 25;
  video->MediaType.Majortype = MEDIATYPE_Video;
  video->MediaType.Subtype = FourCCSubtype(0x44495658);
  video->MediaType.Formattype = FORMAT_VideoInfo;
  // Ownership moves to the informator, so the local pointer must not be used after this line.
  info.AddStreamInfos(std::move(video));
  auto audio = std::make_unique<TKEL_MediaStreamInfos>(1);
  audio->IsAudio = true;
  audio->FramerateFPS = 44100;
  audio->MediaType.Majortype = MEDIATYPE_Audio;
  info.AddStreamInfos(std::move(audio));
  TKEL_DSFilterID id{"demuxer:avi", ComponentGUID("demuxer:avi"), -1, {}, {}};
  info.AddUsedFilter(info.UsedSourceFilters, id);
  id = {"decoder:mpeg4", ComponentGUID("decoder:mpeg4"), -1, MEDIATYPE_Video, FourCCSubtype(0x44495658)};
  info.AddUsedFilter(info.UsedVideoFilters, id);
  // The count comes first because entry 0 is fetched and written through directly afterwards.
  o.SetFilterConfigCount(1);
  o.GetFilterConfig(0)->SetCategoryIndex(1);
  o.GetFilterConfig(0)->SetFilterName("filter:yadif");
}

// The environment is a member, so the temporary folder exists before SetUp and outlasts TearDown.
// Objects local to a test body are destroyed before the unit is finalized.
class MediaObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { InitializeStreamingMediaUnit(); }
  void TearDown() override { FinalizeStreamingMediaUnit(); }
  fs::path Temp(const std::string& name) { return env_.Root() / "tmp" / name; }
  TTempEnvironment env_;
};

}  // namespace

TEST_F(MediaObjectTest, SectionFormMatchesTheFixtureAndRoundTrips) {
  TKEL_StreamingMediaDataObject original;
  Fill(original);
  TSectionItemDatei out;
  out.SetFileName(Temp("object.prj"));
  ASSERT_TRUE(out.OpenForWriting());
  original.SaveToSection(out, "Media");
  // Closed before the comparison, so that everything written is in the file when it is read back.
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(ReadAll(Temp("object.prj")), ReadAll(kFixtures / "media_object_4.97.prj"));

  TSectionItemDatei in;
  // The fixture is loaded, not the file just written, so writer and reader are each held to the
  // stored form and cannot drift together.
  in.SetFileName(kFixtures / "media_object_4.97.prj");
  ASSERT_TRUE(in.OpenForReading());
  // As in a project load: the recorded components exist here, so the stored streams stand.
  TGlobalMediaManager engine(false, {}, false);
  engine.ProjectLoading = true;
  // The global points at a local object until it is reset after the load. An ASSERT placed in
  // between could leave the test early with the global pointing at a destroyed engine.
  GlobalMediaManager = &engine;
  TKEL_StreamingMediaDataObject loaded;
  loaded.LoadFromSection(in, "Media");
  GlobalMediaManager = nullptr;
  loaded.SetLoadPosMS(original.GetLoadPosMS());  // the command's own time, not stored here
  EXPECT_TRUE(loaded.IsEqualTo(&original, false, true, true));
  // Files without this key give 4000 ms, so 2500 ms shows that the key was really read.
  EXPECT_EQ(loaded.VMBE_BufferStepOffset, 2500LL * 10000);
  EXPECT_EQ(loaded.GetDisplayName(), "clip.avi");
  EXPECT_EQ(loaded.GetInformator()->GetVideoStreamInfos(0).FramerateFPS, 25);
  EXPECT_EQ(loaded.GetFilterConfig(0)->FilterName, "filter:yadif");
}

TEST_F(MediaObjectTest, StreamFormMatchesTheFixtureAndRoundTrips) {
  TKEL_StreamingMediaDataObject original;
  Fill(original);
  {
    // The inner block ends the stream's life, which closes the file before its bytes are read
    // below.
    TKELFileStream out(Temp("object.bin"), -1, true, false);
    ASSERT_TRUE(original.SaveToStream(out));
  }
  const std::vector<char> bytes = FileBytes(Temp("object.bin"));
  EXPECT_EQ(bytes, FileBytes(kFixtures / "media_object.stream"));

  TKELFileStream in(kFixtures / "media_object.stream", 0, true, false);
  TKEL_StreamingMediaDataObject loaded;
  ASSERT_TRUE(loaded.LoadFromStream(in));
  // The reader must use up exactly what the writer produced: a field missed at the end would leave
  // bytes over.
  EXPECT_EQ(in.GetPosition(), in.GetSize());
  EXPECT_TRUE(loaded.IsEqualTo(&original, false, true, true));
  EXPECT_EQ(loaded.GetPlaybackRate(), 1.25);
  EXPECT_EQ(loaded.VMBE_BufferStepOffset, 2500LL * 10000);
  EXPECT_FALSE(loaded.GetInformator()->NeedsAnalysis);
}

TEST_F(MediaObjectTest, ShortOrImpossibleStreamFormsFailTheCopy) {
  const std::vector<char> bytes = FileBytes(kFixtures / "media_object.stream");
  // Every cut-off copy is refused; none reads past its end.
  for (size_t length = 0; length < bytes.size(); length += 7) {
    SCOPED_TRACE(length);
    // Lengths go 0, 7, 14 and so on, below the full size, so the empty file is covered and the
    // complete one is not.
    WriteAll(Temp("cut.bin"), std::string(bytes.begin(), bytes.begin() + long(length)));
    TKELFileStream in(Temp("cut.bin"), 0, true, false);
    TKEL_StreamingMediaDataObject loaded;
    EXPECT_FALSE(loaded.LoadFromStream(in));
  }
  // A count of filter configurations far beyond the bytes left.
  std::string huge(bytes.begin(), bytes.end());
  // The terms add up to byte 104, where the count lies in this fixture. If a field before it
  // changes size, the sum must follow, or the bytes below overwrite something else.
  const size_t countAt = 4 + 4 + 26 + 4 + 16 + 30 + 2 + 12 + 2 + 4;
  // Lowest byte first this reads 0x7FFFFFFF, or 2,147,483,647: the largest positive 32-bit value,
  // so a test for negative counts alone would let it through.
  huge[countAt] = '\xFF', huge[countAt + 1] = '\xFF', huge[countAt + 2] = '\xFF', huge[countAt + 3] = '\x7F';
  WriteAll(Temp("huge.bin"), huge);
  TKELFileStream in(Temp("huge.bin"), 0, true, false);
  TKEL_StreamingMediaDataObject loaded;
  EXPECT_FALSE(loaded.LoadFromStream(in));
  EXPECT_EQ(loaded.GetFilterConfigCount(), 0);
}

TEST_F(MediaObjectTest, OlderFilesAreFixedUp) {
  struct TCase {
    long double version;
    bool captureKeysRead;
    bool aspectReset;
  } cases[] = {{4.400L, true, true}, {4.401L, false, true}, {4.52L, false, true}, {4.53L, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(double(c.version));
    TSectionItemDatei in;
    in.SetFileName(kFixtures / "media_object_4.400.prj");
    // The same file is read each time with only the version replaced, so differing results come
    // from the version rules and not from the content.
    in.Version = c.version;
    ASSERT_TRUE(in.OpenForReading());
    TKEL_StreamingMediaDataObject loaded;
    loaded.LoadFromSection(in, "Media");
    const auto* source = loaded.GetSourceFilterConfig();
    EXPECT_EQ(source->CategoryIndex, c.captureKeysRead ? 2 : -1);
    EXPECT_EQ(loaded.GetSplitterFilterConfig()->CategoryIndex, c.captureKeysRead ? 3 : -1);
    EXPECT_EQ(loaded.GetVideoAspectRatio(), c.aspectReset ? 0.0 : 1.5);
    EXPECT_EQ(loaded.VMBE_BufferStepOffset, 4000LL * 10000) << "files without the key keep 4000 ms";
  }
}

TEST_F(MediaObjectTest, SettersKeepTheirRules) {
  TKEL_StreamingMediaDataObject o;
  TCountingPlayer player;
  o.SetPlayer(&player);
  o.SetPlaybackRate(0);
  // The rate is limited to 0.1 through 10, so 0 and 25 end at the two bounds instead of being
  // refused.
  EXPECT_EQ(o.GetPlaybackRate(), 0.1);
  o.SetPlaybackRate(25);
  EXPECT_EQ(o.GetPlaybackRate(), 10);
  o.SetPlayFromPosMS(-5);
  EXPECT_EQ(o.GetPlayFromPosMS(), 0);
  EXPECT_EQ(o.GetPlayFromPosRefTime(), 0);
  o.SetPlayToPosRefTime(123456789);
  // 123456789 / 10000 is 12345.6789, and the fraction is cut off, not rounded.
  EXPECT_EQ(o.GetPlayToPosMS(), 12345);
  // Taken here because the setters above may already have notified the attached player.
  const int before = player.restarts;
  o.SetStartPosMS(700);
  o.SetStartPosMS(700);
  EXPECT_EQ(player.restarts, before + 1) << "the same value notifies once";
  EXPECT_EQ(player.resyncs, player.restarts);

  o.SetSourceName("C:\\Media\\clip.avi");
  EXPECT_EQ(o.GetDisplayName(), "clip.avi");
  o.SetSourceName("rtsp://127.0.0.1/live");
  EXPECT_EQ(o.GetDisplayName(), "rtsp://127.0.0.1/live");
  o.SetSourceType(1);
  EXPECT_EQ(o.GetSourceName(), "") << "a URL is no device";
  o.SetSourceName("Cam");
  o.SetSourceIndex(2);
  EXPECT_EQ(o.GetDisplayName(), "Live: Cam (2)");
  o.SetSourceType(0);
  EXPECT_EQ(o.GetSourceName(), "") << "a device name is no file";
  EXPECT_EQ(o.GetSourceIndex(), -1);
  // The player is declared after the object and so is destroyed first. Detaching it keeps the
  // object from holding a dead pointer during its own destruction.
  o.SetPlayer(nullptr);
}

TEST_F(MediaObjectTest, BufferLengthBeyondThirtyTwoBitsDoesNotSurviveTheStreamForm) {
  TKEL_StreamingMediaDataObject o;
  o.SetSourceName("/media/clip.avi");
  o.GetInformator()->NeedsAnalysis = false;
  // This is 2,148,000,000 units, 516,353 above the largest signed 32-bit value.
  o.VMBE_BufferLengthTotal = 214800LL * 10000;
  {
    TKELFileStream out(Temp("long.bin"), -1, true, false);
    ASSERT_TRUE(o.SaveToStream(out));
  }
  TKELFileStream in(Temp("long.bin"), 0, true, false);
  TKEL_StreamingMediaDataObject copy;
  ASSERT_TRUE(copy.LoadFromStream(in));
  // Pins the limit of the stored form. Widening the field would also change the stream's bytes and
  // break the fixture comparison above.
  EXPECT_NE(copy.VMBE_BufferLengthTotal, o.VMBE_BufferLengthTotal);
}

TEST_F(MediaObjectTest, ReleasedObjectsAreFreedWhenDeletionsArePending) {
  auto* manager = GetStreamingMediaObjectsManager();
  auto* released = new TKEL_StreamingMediaDataObject();
  auto* kept = new TKEL_StreamingMediaDataObject();
  // The IDs are read while both objects live, since later checks must not touch a freed object.
  const uint64_t releasedID = released->GetRegistryID(), keptID = kept->GetRegistryID();
  // Only the addresses of these variables matter: they identify the users.
  int user1 = 0, user2 = 0;
  released->AddUser(&user1);
  kept->AddUser(&user2);
  manager->FreeReleasedMediaObjects(false);
  EXPECT_EQ(manager->GetRegisteredCount(), 2) << "nothing pending";

  TKEL_StreamingMediaDataObject* ref = released;
  // Removing the last user clears the caller's reference and marks the object released but does
  // not free it, so the other pointer stays usable until the manager's next pass.
  released->RemoveUser(&user1, ref);
  EXPECT_EQ(ref, nullptr);
  EXPECT_TRUE(released->IsReleased());
  EXPECT_TRUE(manager->GetDeletionsPending());
  TKEL_StreamingMediaDataObject* again = released;
  released->RemoveUser(&user1, again);
  EXPECT_EQ(again, released) << "a second call does nothing";

  // From here on the released pointer dangles, and only its ID may be used.
  manager->FreeReleasedMediaObjects(false);
  EXPECT_TRUE(manager->IsMediaObjectUnregistered(releasedID));
  EXPECT_FALSE(manager->IsMediaObjectUnregistered(keptID));
  // A new object, maybe at the freed address, never passes for the freed one.
  auto* fresh = new TKEL_StreamingMediaDataObject();
  EXPECT_NE(fresh->GetRegistryID(), releasedID);
  EXPECT_TRUE(manager->IsMediaObjectUnregistered(releasedID));
  // Passing true also frees the objects that were never released, one of which still has a user.
  // The registry does the deleting, so the test has no delete of its own.
  manager->FreeReleasedMediaObjects(true);  // shut-down: every object
  EXPECT_EQ(manager->GetRegisteredCount(), 0);
}

TEST(FilterConfiguration, RulesOfTheRecord) {
  TKEL_DShowFilterConfiguration c(nullptr);
  c.SetCategoryIndex(2);
  c.SetCategoryName("decoders");
  c.SetFilterName("decoder:h264");
  c.SetCategoryCLSID(ComponentGUID("decoders"));
  // A negative index is stored as -1 and empties both names.
  c.SetCategoryIndex(-7);
  EXPECT_EQ(c.CategoryIndex, -1);
  EXPECT_EQ(c.CategoryName, "");
  EXPECT_EQ(c.FilterName, "");
  c.SetFilterName("decoder:h264");
  c.Clear();
  EXPECT_EQ(c.CategoryCLSID, ComponentGUID("decoders")) << "Clear keeps the category class id";
  TKEL_DShowFilterConfiguration d(nullptr);
  d.SetCategoryCLSID(ComponentGUID("decoders"));
  // Assign reports whether anything changed. The cleared record equals a new one with the same
  // category class id, so Clear has reset the filter name set just before it.
  EXPECT_FALSE(d.Assign(&c)) << "equal";
  EXPECT_EQ(TKEL_DShowFilterConfiguration::MakeKey("DSFC_CategoryIndex_", "0", false), "DSFC_CategoryIndex_0");
}
