// The blacklist, the operator's unused list and the cached component lists.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/Globale_Definitionen.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "tests/media/MediaClips.h"
#include "tests/support/TempEnvironment.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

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
  EXPECT_EQ(ReadAll(ConfigurationPath / "Unused_Codecs.txt"), "decoder:h264\r\ndecoder:mpeg4\r\n");
  manager->RemoveUnusedCodec("decoder:h264");
  manager->LoadUnusedCodecs();
  EXPECT_TRUE(manager->IsUnusedCodec("decoder:h264"));

  const fs::path clip = env_.Root() / "tmp" / "clip.avi";
  MakeClip(clip, {true, false, 5});
  TKEL_MediaInformator info(nullptr, 0, "", -1);
  info.SetSourceName(clip.string());
  EXPECT_EQ(info.BuildGraph(nullptr, false, true), VFW_E_NO_AUDIO_HARDWARE) << "no allowed decoder";
  manager->RemoveUnusedCodec("decoder:mpeg4");
  ASSERT_EQ(info.BuildGraph(nullptr, false, true), S_OK);
  // A recorded decoder the operator refused since fails the first pass.
  manager->AddUnusedCodec("decoder:mpeg4");
  EXPECT_EQ(info.BuildGraph(nullptr, false, true), VFW_E_NO_AUDIO_HARDWARE);
}

TEST_F(FilterListsTest, ScanWritesItsFilesAndTrustsThemWhileTheyMatch) {
  auto* manager = GetStreamingMediaObjectsManager();
  manager->RescanFilters(false);
  EXPECT_FALSE(manager->LastScanUsedCache());
  const auto names = manager->GetFilterNames();
  ASSERT_FALSE(names.empty());
  const auto splitters = manager->GetSplitterNames();
  ASSERT_FALSE(splitters.empty());
  EXPECT_EQ(names[size_t(splitters[0].first)], splitters[0].second);
  const std::string splitterLines = ReadAll(ConfigurationPath / "CurrentSplitters.txt");
  char first[16];
  std::snprintf(first, sizeof first, "%.4d", splitters[0].first);
  EXPECT_EQ(splitterLines.substr(0, splitterLines.find("\r\n")), first + splitters[0].second);

  manager->RescanFilters(false);
  EXPECT_TRUE(manager->LastScanUsedCache());
  EXPECT_EQ(manager->GetSplitterNames(), splitters);

  // A component more or less on this machine: the cache no longer matches.
  const std::string filters = ReadAll(ConfigurationPath / "CurrentFilters.txt");
  WriteAll(ConfigurationPath / "CurrentFilters.txt", filters.substr(filters.find("\r\n") + 2));
  manager->RescanFilters(false);
  EXPECT_FALSE(manager->LastScanUsedCache());
  EXPECT_EQ(manager->GetFilterNames(), names);
}

// The media open dialog offers every streaming-media extension in its first line, then a
// line for each media type; the group header adds no bare "*".
TEST_F(FilterListsTest, TheOpenDialogFilterListsTheStreamingMediaTypes) {
  BuildFileTypeTables();
  const std::string filter = MediaOpenDialogFilter();
  const std::string head = "streamingMEDIA files (*.avi, *.wmv ...)|*.";
  ASSERT_EQ(filter.compare(0, head.size(), head), 0) << filter;
  EXPECT_NE(filter.find(";*.mp3"), std::string::npos);
  EXPECT_NE(filter.find("|AVI Video (.AVI)|*.avi"), std::string::npos);
  EXPECT_NE(filter.find("|MP3 Audio (.MP3)|*.mp3"), std::string::npos);
  EXPECT_EQ(filter.find(";*;"), std::string::npos);
  EXPECT_EQ(filter.find("|*|"), std::string::npos);
  // Pairs of description and pattern after the first line.
  EXPECT_EQ(std::count(filter.begin(), filter.end(), '|') % 2, 1);
  FinalizeStreamingMediaUnit();  // made again after the file types, as the program starts
  InitializeStreamingMediaUnit();
  TGlobal_streamingMEDIAObjectsManager* manager = GetStreamingMediaObjectsManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->OpenDialog.Filter, filter);
  EXPECT_EQ(manager->OpenDialog.DefaultExt, "");
  EXPECT_EQ(manager->OpenDialog.FilterIndex, 1);
}
