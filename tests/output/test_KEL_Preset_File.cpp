// The preset file: a file of the earlier program loads, a save reloads equal and a second
// save is byte-identical; a killed or refused save keeps the previous file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/CapturedDialogs.h"
#include "OutputFakes.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/KELIniFile.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"

namespace {

namespace fs = std::filesystem;
using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;
// The stem is also the name stored in the file. The overwrite test relies on that: a preset
// renamed to "Wall 4 heads" resolves to this very file.
const char* const kWallFixture = "Wall 4 heads.MOX_MultiHeadPreset";

// Answers as the self-closing box does when its time runs out: the default button.
class TTimedOutDialogs : public TCapturedDialogs {
 public:
  // Takes the place of the base's answer, so a test sees what happens when nobody reacts to the
  // question.
  int MessageBoxWithTimeOut(const std::string& text, const std::string& caption, uint32_t timeOutMs,
                            uint32_t flags) override {
    // Called for its record alone: the base notes the message and the time-out that the test
    // checks later. Its answer is dropped.
    TCapturedDialogs::MessageBoxWithTimeOut(text, caption, timeOutMs, flags);
    // The answer follows the flags: with 0x100 set the result is IDNO, without it IDYES.
    return (flags & 0x100) ? IDNO : IDYES;
  }
};

class PresetFile : public ::testing::Test {
 protected:
  // env_ is declared before folders_, so its root exists when the preset folders are created in
  // it. Destruction runs the other way round: the global paths are restored before env_ goes.
  PresetFile() : folders_(env_.Root()) {}
  fs::path Fixture(const char* name) {
    const fs::path to = MultiheadPresetsPath / name;
    fs::copy_file(fs::path(ORVEL_FIXTURES_DIR) / "output" / name, to, fs::copy_options::overwrite_existing);
    return to;
  }
  // Everything a preset stores, as texts.
  static std::vector<std::string> Stored(const TPreset& p) {
    // NumLines is listed by itself because the main line cannot stand for it: a preset with 3
    // lines still sends 1 there. Other settings are compared through the one-line texts, so a
    // field those texts leave out is not compared here.
    std::vector<std::string> v{p.Name, std::to_string(p.AdaptersCount()), std::to_string(p.NumLines),
                               std::to_string(p.Mode), p.PresetMainConfigToString()};
    // The prefix keeps a description line from being mistaken for a head line when two lists are
    // compared.
    for (const auto& line : p.Description) v.push_back("D:" + line);
    for (int32_t i = 0; i < p.AdaptersCount(); ++i) v.push_back(p.AdapterConfigToString(i));
    return v;
  }

  TTempEnvironment env_;
  TPresetFolders folders_;
};

TEST_F(PresetFile, FileOfTheEarlierProgramLoads) {
  TPreset p;
  p.LoadFromFile(Fixture(kWallFixture));
  EXPECT_EQ(p.Name, "Wall 4 heads");
  ASSERT_EQ(p.Description.size(), 1u);
  // The accent is expected as the UTF-8 bytes C2 B4. The hex escape ends at the "s", which is not
  // a hex digit.
  EXPECT_EQ(p.Description[0], "Four projectors on two lines, AR\xC2\xB4s fixed");
  ASSERT_EQ(p.AdaptersCount(), 4);
  EXPECT_EQ(p.NumLines, 2);
  EXPECT_EQ(p.Mode, 1);
  EXPECT_EQ(p.AutoOffset_ViewPlanePositionX, 1.5f);
  // Exact comparison: 1.1 has no exact binary form, so the loaded text must end up as the same
  // float as the literal.
  EXPECT_EQ(p.UserViewportZoomFactorX, 1.1f);
  EXPECT_TRUE(p.Enable_UserViewportZoomFactor);
  EXPECT_EQ(p.SoftedgeCorrectionOffsetCenterBrightness, 3);
  EXPECT_DOUBLE_EQ(p.SoftedgeCorrectionOffset, 0.1);
  const auto& h = p.Heads;
  EXPECT_EQ(h[3].ViewportAdjustment, 8);
  EXPECT_TRUE(h[2].BlackHead);
  EXPECT_EQ(h[3].HeadIndex, 3);
  EXPECT_EQ(h[1].HeadDescription, "Beamer 2");
  EXPECT_FLOAT_EQ(h[1].Offset_ViewPlanePositionX, 0.75f);
  EXPECT_FLOAT_EQ(h[2].Offset_ViewPlanePositionY, 0.125f);
  EXPECT_FLOAT_EQ(h[0].Offset_ViewZoomX, 2.5f);
  EXPECT_EQ(h[1].Offset_CamViewingAngle, 0.1f);
  EXPECT_DOUBLE_EQ(h[1].SoftedgeCorrection_Left, -0.05);
  EXPECT_TRUE(h[0].WARP_Enabled);
  EXPECT_EQ(h[0].WARP_Name, "Dome left");
  EXPECT_EQ(h[1].SoftedgeMask_Name[1], "Gamma 2");
  EXPECT_EQ(h[2].SoftedgeMask_Name[3], "Default");  // key missing
  // An empty mask warp name is replaced by one built from head and edge: head 2, edge 1 gives
  // "Mask H2_Left".
  EXPECT_EQ(h[2].SoftedgeMaskWarp_Name[1], "Mask H2_Left");  // stored empty
  // Edge 0 is the centre and gets no "Default", unlike edge 3 of head 2 above.
  EXPECT_EQ(h[0].SoftedgeMask_Name[0], "");
}

TEST_F(PresetFile, SavedPresetReloadsEqualAndSavesByteIdentical) {
  TPreset p;
  p.LoadFromFile(Fixture(kWallFixture));
  p.Description.push_back("Second line; with a semicolon");
  // A line break inside a value would split the entry in a line-based file, so it has to survive
  // the trip in some stored form.
  p.Heads[0].HeadDescription = "Left\r\ntop";
  const fs::path a = MultiheadPresetsPath / "a.MOX_MultiHeadPreset";
  const fs::path b = MultiheadPresetsPath / "b.MOX_MultiHeadPreset";
  ASSERT_TRUE(p.SaveToFile(a));
  TPreset q;
  q.LoadFromFile(a);
  EXPECT_EQ(Stored(q), Stored(p));
  EXPECT_EQ(q.Description.size(), 2u);
  EXPECT_EQ(q.Heads[0].HeadDescription, "Left\r\ntop");
  ASSERT_TRUE(q.SaveToFile(b));
  // The two saves went to different files, so equal bytes also show that the content does not
  // depend on the target's name.
  EXPECT_EQ(ReadAll(b), ReadAll(a));
  // Saving over the file again replaces it whole: no key is kept twice.
  ASSERT_TRUE(q.SaveToFile(a));
  EXPECT_EQ(ReadAll(a), ReadAll(b));
}

TEST_F(PresetFile, MissingKeysKeepOrDefault) {
  const fs::path f = MultiheadPresetsPath / "sparse.MOX_MultiHeadPreset";
  WriteAll(f, "[MAPCP_GlobalSettings]\r\nName=Sparse\r\n[AdapterSettings0]\r\nBlackHead=1\r\n");
  TPreset p;
  // Starts with more heads than the file describes. Its single adapter section must bring the
  // count down from 3 to 1.
  p.SetHeadCount(3);
  // The file has no key for this angle, so the value set before loading must still be there
  // afterwards.
  p.Heads[0].Offset_CamViewingAngle = 12.5f;
  p.LoadFromFile(f);
  EXPECT_EQ(p.AdaptersCount(), 1);
  EXPECT_TRUE(p.Heads[0].BlackHead);
  EXPECT_EQ(p.Heads[0].Offset_CamViewingAngle, 12.5f);
  EXPECT_EQ(p.Heads[0].SoftedgeMask_Name[3], "Default");
  EXPECT_EQ(p.Heads[0].SoftedgeMaskWarp_Name[1], "Mask H0_Left");
}

TEST_F(PresetFile, SaveDropsALeadingMoxAndRefusesBuiltInAndSubsetPresets) {
  TPreset p;
  p.Name = "MOX Wall";
  // Without a path the target comes from the name, after the leading "MOX " is cut: "MOX Wall" is
  // written as Wall.MOX_MultiHeadPreset.
  ASSERT_TRUE(p.SaveToFile());
  EXPECT_EQ(p.Name, "Wall");
  EXPECT_TRUE(fs::exists(MultiheadPresetsPath / "Wall.MOX_MultiHeadPreset"));
  p.Locked = true;
  EXPECT_FALSE(p.SaveToFile(MultiheadPresetsPath / "x.MOX_MultiHeadPreset"));
  // Cleared so that the second refusal can come from SubsetOfHeads alone.
  p.Locked = false;
  p.SubsetOfHeads = true;
  EXPECT_FALSE(p.SaveToFile(MultiheadPresetsPath / "x.MOX_MultiHeadPreset"));
  EXPECT_FALSE(fs::exists(MultiheadPresetsPath / "x.MOX_MultiHeadPreset"));
}

// A name is a file name: separators and a drive colon never reach the path.
TEST_F(PresetFile, NamesStayInThePresetFolder) {
  // An absolute name matters most here: joining a folder with "/tmp/evil" in std::filesystem
  // discards the folder altogether.
  for (const char* name : {"../evil", "/tmp/evil", "a\\..\\evil", "C:evil"}) {
    TPreset p;
    p.Name = name;
    EXPECT_EQ(p.GetFileName().parent_path(), MultiheadPresetsPath) << name;
  }
  TPreset locked;
  locked.Name = "MOX 2-heads: Clone";
  locked.Locked = true;
  // A locked preset keeps its "MOX " in the file name, and the colon becomes an underscore.
  EXPECT_EQ(locked.GetFileName().filename(), "MOX 2-heads_ Clone.MOX_MultiHeadPreset");
}

TEST_F(PresetFile, TimedOutOverwriteQuestionKeepsTheFile) {
  TTimedOutDialogs dialogs;
  IUserDialogs* previous = SetUserDialogs(&dialogs);
  const fs::path f = Fixture(kWallFixture);
  const std::string before = ReadAll(f);
  TPreset p;
  // Set directly, so that the SetName call below is a real change and raises NameChanged, which
  // the overwrite question depends on.
  p.Name = "Other";
  p.SetName("Wall 4 heads");  // renamed onto an existing file
  ASSERT_TRUE(p.NameChanged);
  EXPECT_FALSE(p.SaveToFile());
  // dialogs is a local object and must not stay installed. The ASSERT_EQ below leaves the test at
  // once when it fails, so the previous dialogs return first.
  SetUserDialogs(previous);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  // rfind with position 0 tests for a prefix. A message is recorded as caption, bar, text.
  EXPECT_EQ(dialogs.messages[0].rfind("File already exists|Overwrite", 0), 0u);
  EXPECT_EQ(dialogs.lastTimeOutMs, 20000u);
  EXPECT_EQ(ReadAll(f), before);
}

TEST_F(PresetFile, KilledSaveLeavesThePreviousFile) {
  const fs::path f = Fixture(kWallFixture);
  for (const char* point : {"written", "synced"}) {
    TPreset p;
    p.LoadFromFile(f);
    // Two heads instead of four make the new content differ from the old. Otherwise a save that
    // did replace the file would go unnoticed.
    p.SetHeadCount(2);
    ExpectKilledSaveKeepsTheFile(f, point, [&] { p.SaveToFile(f); });
  }
}

// While a preset file is written, long names are not answered from the cache; the count
// falls back after the save, also after one that throws.
TEST_F(PresetFile, ASaveCountsAsFileWorkWhileItLasts) {
  TPreset p;
  p.LoadFromFile(Fixture(kWallFixture));
  ASSERT_EQ(LongPathCacheBypassCount.load(), 0);
  int32_t during = 0;
  // The hook runs in the middle of the save, the one moment when the raised count can be seen.
  KELIniFileSaveHook = [&](const char*) { during = LongPathCacheBypassCount.load(); };
  p.SaveToFile(MultiheadPresetsPath / "counted.MOX_MultiHeadPreset");
  // The hook refers to a local variable, so it must be gone before a later save calls it.
  KELIniFileSaveHook = nullptr;
  EXPECT_EQ(during, 1);
  EXPECT_EQ(LongPathCacheBypassCount.load(), 0);
  // A directory with content stands where the file should go. A file cannot replace it, so the
  // save has to fail.
  fs::create_directories(MultiheadPresetsPath / "blocked.MOX_MultiHeadPreset" / "inside");
  EXPECT_THROW(p.SaveToFile(MultiheadPresetsPath / "blocked.MOX_MultiHeadPreset"), std::exception);
  EXPECT_EQ(LongPathCacheBypassCount.load(), 0);
}

// A save that cannot replace its target throws (the manager reports it) and leaves what
// stands there.
TEST_F(PresetFile, RefusedWriteThrowsAndKeepsTheTarget) {
  TPreset p;
  p.LoadFromFile(Fixture(kWallFixture));
  const fs::path blocked = MultiheadPresetsPath / "blocked.MOX_MultiHeadPreset";
  fs::create_directories(blocked / "inside");
  EXPECT_THROW(p.SaveToFile(blocked), std::exception);
  EXPECT_TRUE(fs::is_directory(blocked / "inside"));
  // The name with ".tmp~" appended must not remain beside the target after the failure.
  EXPECT_FALSE(fs::exists(blocked.string() + ".tmp~"));
}

}  // namespace
