// The blacklist, the operator's unused list and the cached component lists.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "tests/media/MediaClips.h"
#include "tests/support/TempEnvironment.h"
#include "tests/support/KilledSave.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

// Points the global configuration path into a temporary directory before the unit is initialised,
// and puts it back only after the unit is finalised. In that order nothing the manager reads or
// saves touches the real configuration. The directory object is a member, so it outlives TearDown.
class FilterListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ConfigurationPath;
    ConfigurationPath = env_.Root() / "prog" / "Configuration";
    InitializeStreamingMediaUnit();
  }
  void TearDown() override {
    FinalizeStreamingMediaUnit();
    ConfigurationPath = saved_;
  }
  TTempEnvironment env_;
  fs::path saved_;
};

TEST_F(FilterListsTest, Blacklist) {
  auto* manager = GetStreamingMediaObjectsManager();
  manager->AddUnusedCodec("decoder:h264");
  // The built-in refusals ignore case, as "BUFFERED" shows, while the operator's entries must
  // match letter for letter. That is why "DECODER:H264" passes although "decoder:h264" is refused.
  struct TCase {
    const char* name;
    bool allowed;
  } cases[] = {
      {"decoder:mpeg4", true},
      {"BDA Slip De-Framer", false},
      {"My BDA Tuner", true},  // "bda " only at the start
      {"filter:Buffer", false},
      {"demuxer:BUFFERED", false},
      {"Photo Story Source Filter x", false},
      {"decoder:h264", false},  // the operator's list, as written
      {"DECODER:H264", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsFilterAllowed(manager, c.name, false), c.allowed) << c.name;
}

TEST_F(FilterListsTest, UnusedCodecsFileRoundTripsAndRefusesADecoder) {
  auto* manager = GetStreamingMediaObjectsManager();
  manager->AddUnusedCodec("decoder:mpeg4");
  manager->AddUnusedCodec("decoder:h264");
  ASSERT_TRUE(manager->SaveUnusedCodecs());
  // The file is sorted, whatever the order of adding, and each line ends in CR LF.
  EXPECT_EQ(ReadAll(ConfigurationPath / "Unused_Codecs.txt"), "decoder:h264\r\ndecoder:mpeg4\r\n");
  // The removal changes the list in memory only. Loading brings the name back from the file, which
  // proves that the file was read.
  manager->RemoveUnusedCodec("decoder:h264");
  manager->LoadUnusedCodecs();
  EXPECT_TRUE(manager->IsUnusedCodec("decoder:h264"));

  const fs::path clip = env_.Root() / "tmp" / "clip.avi";
  MakeClip(clip, {true, false, 5});
  TKEL_MediaInformator info(nullptr, 0, "", -1);
  info.SetSourceName(clip.string());
  // The last two arguments ask for audio and for video. The clip's picture needs decoder:mpeg4,
  // which is still on the unused list, and the same result code serves for a picture that cannot
  // be decoded as for missing sound.
  EXPECT_EQ(info.BuildGraph(nullptr, false, true), VFW_E_NO_AUDIO_HARDWARE) << "no allowed decoder";
  manager->RemoveUnusedCodec("decoder:mpeg4");
  // This build succeeds and records decoder:mpeg4 in the informator, which sets up the refusal
  // below.
  ASSERT_EQ(info.BuildGraph(nullptr, false, true), S_OK);
  // A recorded decoder the operator refused since fails the first pass.
  manager->AddUnusedCodec("decoder:mpeg4");
  EXPECT_EQ(info.BuildGraph(nullptr, false, true), VFW_E_NO_AUDIO_HARDWARE);
}

TEST_F(FilterListsTest, TheSettingsListReplacesTheUnusedOnesSavesThemAndScansAgain) {
  auto* manager = GetStreamingMediaObjectsManager();
  manager->AddUnusedCodec("decoder:h264");
  // Scans once beforehand, so that component files exist and the later check on the cache means
  // something.
  manager->RescanFilters(false);
  ASSERT_FALSE(manager->GetSplitterNames().empty());
  const std::string splitter = manager->GetSplitterNames().front().second;
  // The new list takes the place of the old one, so decoder:h264 is no longer refused. The empty
  // entry must be dropped rather than saved as a blank line.
  ASSERT_TRUE(manager->SetUnusedCodecs({splitter, "", "device:v4l2"}));
  const std::string saved = ReadAll(ConfigurationPath / "Unused_Codecs.txt");
  EXPECT_NE(saved.find(splitter + "\r\n"), std::string::npos);
  EXPECT_NE(saved.find("device:v4l2\r\n"), std::string::npos);
  // The 13 is "device:v4l2" with its 11 characters and the line end's 2; the other 2 end the
  // splitter's line.
  EXPECT_EQ(saved.size(), splitter.size() + 2 + 13) << "no empty line";
  EXPECT_FALSE(manager->IsUnusedCodec("decoder:h264"));
  EXPECT_FALSE(manager->LastScanUsedCache()) << "enumerated again";
  const auto splitters = manager->GetSplitterNames();
  EXPECT_TRUE(std::none_of(splitters.begin(), splitters.end(), [&](const auto& s) { return s.second == splitter; }));
}

TEST(MediaComponentDescription, LongNameAndOptionsOfAComponentNothingForAnUnknownOne) {
  const std::string h264 = DescribeMediaComponent("decoder:h264");
  // rfind with start position 0 can match only at the beginning, so this is a prefix test: the
  // description opens with the component's own name on a line.
  EXPECT_EQ(h264.rfind("decoder:h264\n", 0), 0u);
  EXPECT_NE(h264.find("H.264"), std::string::npos) << h264;
  EXPECT_NE(DescribeMediaComponent("demuxer:mov").find("QuickTime"), std::string::npos);
  EXPECT_NE(DescribeMediaComponent("filter:scale").find("  -"), std::string::npos) << "its options";
  // Three kinds of unknown name: a known prefix with no such component, no prefix at all, and a
  // prefix with nothing after it. The answer to each is an empty text.
  for (const char* unknown : {"decoder:no-such-codec", "nothing", "filter:"}) EXPECT_EQ(DescribeMediaComponent(unknown), "");
}

TEST_F(FilterListsTest, ScanWritesItsFilesAndTrustsThemWhileTheyMatch) {
  auto* manager = GetStreamingMediaObjectsManager();
  manager->RescanFilters(false);
  // The configuration directory starts without component files, so the first scan has to
  // enumerate.
  EXPECT_FALSE(manager->LastScanUsedCache());
  const auto names = manager->GetFilterNames();
  ASSERT_FALSE(names.empty());
  const auto splitters = manager->GetSplitterNames();
  ASSERT_FALSE(splitters.empty());
  // A splitter's number is its index in the complete list of filter names, not its place among the
  // splitters.
  EXPECT_EQ(names[size_t(splitters[0].first)], splitters[0].second);
  const std::string splitterLines = ReadAll(ConfigurationPath / "CurrentSplitters.txt");
  char first[16];
  // A line is the index, padded with zeros to at least four digits, and directly after it the
  // name: index 37 with demuxer:avi would give "0037demuxer:avi".
  std::snprintf(first, sizeof first, "%.4d", splitters[0].first);
  EXPECT_EQ(splitterLines.substr(0, splitterLines.find("\r\n")), first + splitters[0].second);

  manager->RescanFilters(false);
  EXPECT_TRUE(manager->LastScanUsedCache());
  EXPECT_EQ(manager->GetSplitterNames(), splitters);

  // A component more or less on this machine: the cache no longer matches.
  const std::string filters = ReadAll(ConfigurationPath / "CurrentFilters.txt");
  // Cuts off the first line with its CR LF, so the file lists one component fewer than the machine
  // has.
  WriteAll(ConfigurationPath / "CurrentFilters.txt", filters.substr(filters.find("\r\n") + 2));
  manager->RescanFilters(false);
  EXPECT_FALSE(manager->LastScanUsedCache());
  // The shortened file was not used: the first component is back in the list.
  EXPECT_EQ(manager->GetFilterNames(), names);
}

// The media open dialog offers every streaming-media extension in its first line, then a
// line for each media type; the group header adds no bare "*".
TEST_F(FilterListsTest, TheOpenDialogFilterListsTheStreamingMediaTypes) {
  // The dialog's filter is built from these tables, so they have to be filled first.
  BuildFileTypeTables();
  const std::string filter = MediaOpenDialogFilter();
  const std::string head = "streamingMEDIA files (*.avi, *.wmv ...)|*.";
  // Compares just the beginning, since the extension that comes first in the pattern is left open.
  ASSERT_EQ(filter.compare(0, head.size(), head), 0) << filter;
  EXPECT_NE(filter.find(";*.mp3"), std::string::npos);
  EXPECT_NE(filter.find("|AVI Video (.AVI)|*.avi"), std::string::npos);
  EXPECT_NE(filter.find("|MP3 Audio (.MP3)|*.mp3"), std::string::npos);
  // A bare star could sit between two extensions or be a whole pattern; this line and the next
  // rule out one form each.
  EXPECT_EQ(filter.find(";*;"), std::string::npos);
  EXPECT_EQ(filter.find("|*|"), std::string::npos);
  // Pairs of description and pattern after the first line.
  EXPECT_EQ(std::count(filter.begin(), filter.end(), '|') % 2, 1);
  // The manager from SetUp was created before the tables were filled. The pointer has to be
  // fetched again afterwards, because finalising ends the old manager; TearDown then finalises the
  // new one.
  FinalizeStreamingMediaUnit();  // made again after the file types, as the program starts
  InitializeStreamingMediaUnit();
  TGlobal_streamingMEDIAObjectsManager* manager = GetStreamingMediaObjectsManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->OpenDialog.Filter, filter);
  EXPECT_EQ(manager->OpenDialog.DefaultExt, "");
  EXPECT_EQ(manager->OpenDialog.FilterIndex, 1);
}

// The video input devices listed again: the first listing counts as a change, the same
// devices once more do not.
TEST_F(FilterListsTest, VideoInputDevicesChangedOnlyWhenTheirNumberChanges) {
  // A manager of its own, so that the first listing here really is its first.
  TGlobal_streamingMEDIAObjectsManager manager;
  EXPECT_TRUE(manager.VideoInputDevicesChanged());
  EXPECT_FALSE(manager.VideoInputDevicesChanged());
}

// The operator's list and the cached component lists, their writer killed mid-save: each
// file is the old list or the new one, and cut-off component lists are scanned again.
TEST_F(FilterListsTest, AKilledSaveLeavesTheOldListOrTheNew) {
  auto* manager = GetStreamingMediaObjectsManager();
  // The lists differ in length, 2000 and 4000 names, and each name carries its list's number, so
  // no name is in both and a mixture of the two cannot pass for either.
  std::vector<std::string> texts[2];
  for (int which = 0; which < 2; ++which)
    for (int i = 0; i < 2000 * (which + 1); ++i) texts[which].push_back("decoder:codec" + std::to_string(which) + "_" + std::to_string(i));
  auto contents = [&](int which) {
    std::vector<std::string> sorted = texts[which];
    // Sorted as text, like the saved file: "codec0_10" comes before "codec0_2".
    std::sort(sorted.begin(), sorted.end());
    std::string text;
    for (const auto& line : sorted) text += line + "\r\n";
    return text;
  };
  const std::string expected[2] = {contents(0), contents(1)};
  const fs::path file = ConfigurationPath / "Unused_Codecs.txt";
  std::mt19937 random = KilledSaveRandom();
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(KillASaveMidway(
        [&](int which) {
          // which ^ 1 is the other list, 1 for 0 and 0 for 1. Its names are taken out first, so
          // that the save writes exactly one of the two expected texts.
          for (const auto& name : texts[which ^ 1]) manager->RemoveUnusedCodec(name);
          for (const auto& name : texts[which]) manager->AddUnusedCodec(name);
          manager->SaveUnusedCodecs();
        },
        random, 5000))
        << round;
    const std::string found = ReadAll(file);
    // The whole text is compared, so an empty, shortened or mixed file fails.
    EXPECT_TRUE(found == expected[0] || found == expected[1]) << "round " << round << ": " << found.size() << " bytes";
  }

  manager->RescanFilters(true);
  const std::vector<std::string> scanned = manager->GetFilterNames();
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(KillASaveMidway(
        [&](int) {
          SetLogLineSink([](const std::string&, bool) {});  // the child's scans stay quiet
          // Passing false could accept the matching files as they are, leaving no write to
          // interrupt.
          manager->RescanFilters(true);
        },
        random, 5000))
        << round;
    // Whatever the moment, the next start takes the lists whole or scans again.
    manager->RescanFilters(false);
    // Both ways to the list are correct here, from the files or by a new scan, so the names are
    // compared and not the cache flag.
    EXPECT_EQ(manager->GetFilterNames(), scanned) << round;
  }
}
