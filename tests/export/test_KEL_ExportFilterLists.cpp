// The export dialog's lists from this machine's FFmpeg components, as a table of names.
#include "export/KEL_ExportFilterLists.h"

#include <gtest/gtest.h>

#include "foundation/Globale_Routines.h"
#include "media/KEL_FilterCategories.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "support/CapturedDialogs.h"

namespace {

bool Lists(const TKEL_ExportList& list, const std::string& codec) {
  for (const TKEL_ExportListEntry& e : list)
    if (e.Object >= 0 && LowerCase(e.Name).rfind(" " + codec + " ", 0) == 0) return true;
  return false;
}

TEST(ExportFilterLists, EncodersGoToTheListsOfTheirNamesAndFormats) {
  const TKEL_ExportFilterLists& l = ExportFilterLists();
  const struct {
    const char* Codec;
    bool AVIAudio, MPGAudio, MP3Audio, WAVAudio, AVIVideo, MPGVideo;
  } cases[] = {
      {"libmp3lame", true, true, true, true, false, false},
      {"pcm_s16le", true, false, false, true, false, false},
      {"mp2", true, true, false, false, false, false},
      {"aac", true, true, false, false, false, false},
      {"mpeg1video", false, false, false, false, true, true},
      {"mpeg2video", false, false, false, false, true, true},
      {"libx264", false, false, false, false, true, true},
      {"mjpeg", false, false, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Codec);
    EXPECT_EQ(Lists(l.AVIAudio, c.Codec), c.AVIAudio);
    EXPECT_EQ(Lists(l.MPGAudio, c.Codec), c.MPGAudio);
    EXPECT_EQ(Lists(l.MP3Audio, c.Codec), c.MP3Audio);
    EXPECT_EQ(Lists(l.WAVAudio, c.Codec), c.WAVAudio);
    EXPECT_EQ(Lists(l.AVIVideo, c.Codec), c.AVIVideo);
    EXPECT_EQ(Lists(l.MPGVideo, c.Codec), c.MPGVideo);
  }
  // The "none" entries first; the muxer scan finds the multiplexers.
  EXPECT_EQ(l.AVIAudio.front().Name, " - none, uncompressed -");
  EXPECT_EQ(l.WAVAudio.front().Name, " - none, unchanged -");
  EXPECT_EQ(l.Muxers.front().Object, -1);
  bool vob = false;
  for (const auto& e : l.Muxers) vob |= e.Name == "VOB multiplexer";
  EXPECT_TRUE(vob);
  for (const auto* list : {&l.AVIAudio, &l.MPGVideo, &l.Muxers})
    for (size_t i = 2; i < list->size(); ++i)
      EXPECT_LE(LowerCase((*list)[i - 1].Name), LowerCase((*list)[i].Name)) << "sorted";
}

// Each legacy filter looked at is told as it is scanned; the lists are those of the
// process's own scan.
TEST(ExportFilterLists, TheScanTellsEachFilterItLooksAt) {
  std::vector<std::string> told;
  const TKEL_ExportFilterLists l = BuildExportFilterLists([&](const std::string& text) { told.push_back(text); });
  const TKEL_FilterCategory& legacy = GetFilterCategory(TKEL_FilterCategoryKind::LegacyFilter);
  ASSERT_FALSE(told.empty());
  const std::string n = " / " + std::to_string(legacy.GetCount()) + "): \r";
  EXPECT_EQ(told.front().rfind("Scanning (", 0), 0u) << told.front();
  EXPECT_NE(told.front().find(n), std::string::npos) << told.front();
  bool vob = false;
  for (const std::string& t : told) vob |= t.size() > 16 && t.substr(t.size() - 16) == "\rVOB multiplexer";
  EXPECT_TRUE(vob);
  EXPECT_EQ(l.Muxers.size(), ExportFilterLists().Muxers.size());
  EXPECT_EQ(l.FileSinks.size(), ExportFilterLists().FileSinks.size());
}

// A filter that throws while it is made counts as none and the scan goes on; a failure of
// the scan itself ends it with "Error scanning filters", keeping what it found.
TEST(ExportFilterLists, AThrowingFilterIsNoneAFailingScanEndsWithTheBox) {
  TCapturedDialogs dialogs;
  IUserDialogs* saved = SetUserDialogs(&dialogs);
  const TGUID clsid = GUIDFromText("{65656565-3333-4444-5555-666666666666}");
  RegisterOwnFilterFactory({"Throwing writer", clsid, 0x200000, []() -> std::shared_ptr<TKEL_BaseFilter> {
                              throw std::runtime_error("cannot be made");
                            }});
  int told = 0;
  const TKEL_ExportFilterLists all = BuildExportFilterLists([&](const std::string&) { ++told; });
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(all.FileSinks.size(), ExportFilterLists().FileSinks.size()) << "the throwing one is none";
  const int allTold = told;
  told = 0;
  const TKEL_ExportFilterLists ended = BuildExportFilterLists([&](const std::string&) {
    if (++told == 2) throw std::runtime_error("label gone");
  });
  UnregisterOwnFilterFactory(clsid);
  SetUserDialogs(saved);
  ASSERT_GT(allTold, 2);
  EXPECT_EQ(told, 2) << "the scan ended at its failure";
  const std::vector<std::string> box{"Error scanning filters|label gone"};
  EXPECT_EQ(dialogs.messages, box);
  EXPECT_EQ(dialogs.lastTimeOutMs, 20000u);
  EXPECT_LT(ended.Muxers.size() + ended.FileSinks.size(), all.Muxers.size() + all.FileSinks.size());
  EXPECT_EQ(ended.AVIAudio.size(), all.AVIAudio.size()) << "the encoder lists are built still";
}

}  // namespace
