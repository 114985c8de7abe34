#include "foundation/FileTypes.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every kind test, so that one table row can say which of them hold for a name.
enum TKind {
  kKnown,
  kKnownWithBackups,
  kProject,
  kProjectWithBackups,
  kProjectBackup,
  kConvertOnSave,
  kMacro,
  kMacroWithBackups,
  kImage,
  kVideoOrURL,
  kStreaming,
  kShader,
  kModel,
  kMP3,
  kWindowsMedia,
  kWave,
  kCurve,
  kUndo,
  kWarp,
  kSoftedgeMask,
  kKindCount
};

const char* const kKindNames[kKindCount] = {
    "IsKnownFileType",  "IsKnownFileType+backups", "IsProjectFile", "IsProjectFile+backups",
    "IsProjectBackupFile", "IsConvertOnSaveProjectFile", "IsMacroFile", "IsMacroFile+backups",
    "IsImageFile", "IsVideoFileOrURL", "IsStreamingMediaFile", "IsShaderFile", "Is3DModelFile",
    "IsMP3File", "IsWindowsMediaFile", "IsWaveFile", "IsCurveFile", "IsUndoFile", "IsWarpFile",
    "IsSoftedgeMaskFile"};

bool Test(TKind kind, const std::string& name) {
  switch (kind) {
    case kKnown: return IsKnownFileType(name, false);
    case kKnownWithBackups: return IsKnownFileType(name, true);
    case kProject: return IsProjectFile(name, false);
    case kProjectWithBackups: return IsProjectFile(name, true);
    case kProjectBackup: return IsProjectBackupFile(name);
    case kConvertOnSave: return IsConvertOnSaveProjectFile(name);
    case kMacro: return IsMacroFile(name, false);
    case kMacroWithBackups: return IsMacroFile(name, true);
    case kImage: return IsImageFile(name);
    case kVideoOrURL: return IsVideoFileOrURL(name);
    case kStreaming: return IsStreamingMediaFile(name);
    case kShader: return IsShaderFile(name);
    case kModel: return Is3DModelFile(name);
    case kMP3: return IsMP3File(name);
    case kWindowsMedia: return IsWindowsMediaFile(name);
    case kWave: return IsWaveFile(name);
    case kCurve: return IsCurveFile(name);
    case kUndo: return IsUndoFile(name);
    case kWarp: return IsWarpFile(name);
    case kSoftedgeMask: return IsSoftedgeMaskFile(name);
    case kKindCount: break;
  }
  return false;
}

struct TKindCase {
  std::string Name;
  std::set<TKind> True;  // every other test must answer false
};

// Checks all tests against one row, so a false positive anywhere is caught too.
void ExpectKinds(const TKindCase& c) {
  for (int k = 0; k < kKindCount; ++k) {
    const TKind kind = static_cast<TKind>(k);
    EXPECT_EQ(Test(kind, c.Name), c.True.count(kind) == 1) << kKindNames[k] << "(\"" << c.Name << "\")";
  }
}

const std::set<TKind> kPlainProject = {kKnown, kKnownWithBackups, kProject, kProjectWithBackups};
const std::set<TKind> kProjectBackupKinds = {kKnownWithBackups, kProjectWithBackups, kProjectBackup,
                                             kConvertOnSave};

class FileTypesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildFileTypeTables(); }
};

TEST_F(FileTypesTest, EveryKindOfFileAnswersRight) {
  const std::vector<TKindCase> cases = {
      {"/shows/Gala.MOX_Project_ORVEL", kPlainProject},
      {"/shows/gala.mox_project_orvel", kPlainProject},
      {"/shows/Gala.MOX_Project_lumaGRID_professional", kPlainProject},
      {"/shows/Gala.MOX_PROJECT_LUMAGRID_LIGHT", kPlainProject},
      {"/shows/Gala.MOX_Project_Cuewarden", kPlainProject},
      {"/shows/old.mp", kPlainProject},
      {"/shows/Gala.MOX_Project_ORVEL_Backup_3", kProjectBackupKinds},
      {"/shows/Gala.MOX_Project_lumaGRID_light_Backup_Actual", kProjectBackupKinds},
      {"/m/Intro.MOX_Macro", {kKnown, kKnownWithBackups, kMacro, kMacroWithBackups}},
      {"/m/Intro.mox_macro_backup_9", {kKnownWithBackups, kMacroWithBackups}},
      {"/m/Intro.MOX_Macro_Backup_Actual", {kKnownWithBackups, kMacroWithBackups}},
      {"/c/fade.crv", {kKnown, kKnownWithBackups, kCurve}},
      {"/c/FADE.CRV", {kKnown, kKnownWithBackups, kCurve}},
      {"/p/logo.png", {kKnown, kKnownWithBackups, kImage}},
      {"/p/LOGO.PNG", {kKnown, kKnownWithBackups, kImage}},
      {"/p/photo.jpg", {kKnown, kKnownWithBackups, kImage}},
      {"/v/clip.avi", {kKnown, kKnownWithBackups, kVideoOrURL, kStreaming}},
      {"/v/clip.MKV", {kKnown, kKnownWithBackups, kVideoOrURL, kStreaming}},
      {"/v/clip.wmv", {kKnown, kKnownWithBackups, kVideoOrURL, kStreaming, kWindowsMedia}},
      {"/a/song.wma", {kKnown, kKnownWithBackups, kStreaming, kWindowsMedia}},
      {"/a/song.MP3", {kKnown, kKnownWithBackups, kStreaming, kMP3}},
      {"/a/song.mpeg3", {kKnown, kKnownWithBackups, kStreaming, kMP3}},
      {"/a/song.ogg", {kKnown, kKnownWithBackups, kStreaming}},
      {"/a/tracker.umx", {kKnown, kKnownWithBackups, kStreaming}},
      {"/a/beep.WAV", {kKnown, kKnownWithBackups, kStreaming, kWave}},
      {"/fx/glow.fx", {kKnown, kKnownWithBackups, kShader}},
      {"/3d/cube.X", {kKnown, kKnownWithBackups, kModel}},
      {"/u/Gala.U07", {kUndo}},
      {"/u/Gala.u123", {kUndo}},
      {"/u/Gala.uCurrent", {kUndo}},
      {"/u/Gala.UCURRENT", {kUndo}},
      {"/u/Gala.U7", {}},
      {"/u/Gala.u", {}},
      {"/u/Gala.uxx", {}},
      {"/w/left.MOX_Warp", {kWarp}},
      {"/w/left.mox_softedge_warp", {kWarp}},
      {"/w/left.MOX_Softedge_mask", {kSoftedgeMask}},
      {"/w/left.MOX Warp", {}},
      {"http://server/live/stream", {kVideoOrURL}},
      {"http://server/u/Gala.U07", {kVideoOrURL}},
      {"/d/readme.txt", {}},
      {"/d/noextension", {}},
      {"", {}},
  };
  for (const TKindCase& c : cases) ExpectKinds(c);
}

TEST_F(FileTypesTest, EveryBackupRowOfEveryProjectAndMacroTypeIsABackup) {
  const std::vector<std::string> suffixes = {"_Backup_Actual", "_Backup_0", "_Backup_1", "_Backup_2",
                                             "_Backup_3", "_Backup_4", "_Backup_5", "_Backup_6",
                                             "_Backup_7", "_Backup_8", "_Backup_9"};
  for (const TFileTypeDescr* project :
       {&ORVELProjectFileType, &LumaGRIDProfessionalProjectFileType, &LumaGRIDStandardProjectFileType,
        &LumaGRIDBasicProjectFileType, &LumaGRIDLightProjectFileType, &CuewardenProjectFileType})
    for (const std::string& suffix : suffixes) ExpectKinds({"/b/show" + project->Extension + suffix, kProjectBackupKinds});
  for (const std::string& suffix : suffixes)
    ExpectKinds({"/b/macro.MOX_Macro" + suffix, {kKnownWithBackups, kMacroWithBackups}});
}

TEST_F(FileTypesTest, AllFileTypesOrderAndCounts) {
  ASSERT_EQ(CurrentProjectFileType.size(), 1u);
  EXPECT_EQ(CurrentProjectFileType[0].Extension, ".MOX_Project_ORVEL");

  const std::vector<std::string> projects = {".MOX_Project_ORVEL", ".MOX_Project_lumaGRID_professional",
                                             ".MOX_Project_lumaGRID_standard", ".MOX_Project_lumaGRID_basic",
                                             ".MOX_Project_lumaGRID_light", ".MOX_Project_Cuewarden"};
  const size_t imageCount = ImageFileTypes.size();
  ASSERT_EQ(AllFileTypes.size(), 6 + 6 * 12 + 1 + 1 + 12 + 1 + 1 + imageCount + 44 + 17 + 2 + 2);
  for (size_t i = 0; i < projects.size(); ++i) {
    EXPECT_EQ(AllFileTypes[i].Extension, projects[i]);
    EXPECT_EQ(AllFileTypes[i].Flags, ftfRealFileType | ftfProject) << projects[i];
    // Each project's backups follow in the same order, twelve apiece.
    const size_t b = 6 + 12 * i;
    EXPECT_EQ(AllFileTypes[b].Extension, projects[i] + "_Backup_Actual");
    EXPECT_EQ(AllFileTypes[b].Description, "Backups of " + AllFileTypes[i].Description);
    EXPECT_EQ(AllFileTypes[b].Level, 0);
    EXPECT_TRUE(AllFileTypes[b].HasFlags(ftfGroupHeader | ftfBackup | ftfSaveAsCurrentType));
    EXPECT_EQ(AllFileTypes[b + 1].Description, "Backup copy of " + AllFileTypes[i].Description);
    EXPECT_EQ(AllFileTypes[b + 1].Level, 1);
    EXPECT_EQ(AllFileTypes[b + 1].Flags, ftfRealFileType | ftfProject | ftfBackup | ftfSaveAsCurrentType);
    EXPECT_EQ(AllFileTypes[b + 2].Extension, projects[i] + "_Backup_0");
    EXPECT_EQ(AllFileTypes[b + 11].Extension, projects[i] + "_Backup_9");
    EXPECT_EQ(AllFileTypes[b + 11].Description, "Backup 9 of " + AllFileTypes[i].Description);
    EXPECT_EQ(AllFileTypes[b + 11].IconResourceName, AllFileTypes[i].IconResourceName + "_Backup_9");
  }
  size_t i = 78;
  EXPECT_EQ(AllFileTypes[i++].Extension, ".mp");
  EXPECT_EQ(AllFileTypes[i++].Extension, ".MOX_Macro");
  EXPECT_EQ(AllFileTypes[i].Extension, ".MOX_Macro_Backup_Actual");
  EXPECT_TRUE(AllFileTypes[i].HasFlags(ftfMacro | ftfBackup | ftfGroupHeader));
  i += 12;
  EXPECT_EQ(AllFileTypes[i++].Extension, ".crv");
  EXPECT_EQ(AllFileTypes[i].Extension, ".wav");
  EXPECT_EQ(AllFileTypes[i++].Description, "Sound file (.WAV)");
  EXPECT_EQ(AllFileTypes[i].Description, "Image-files");
  i += imageCount;
  EXPECT_EQ(AllFileTypes[i].Description, "Video-files");
  EXPECT_EQ(AllFileTypes[i + 1].Extension, ".avi");
  i += 44;
  EXPECT_EQ(AllFileTypes[i].Description, "Audio-files");
  i += 17;
  EXPECT_EQ(AllFileTypes[i].Description, "Shader-files");
  EXPECT_EQ(AllFileTypes[i + 1].Extension, ".fx");
  EXPECT_EQ(AllFileTypes[i + 2].Description, "3DModel-files");
  EXPECT_EQ(AllFileTypes[i + 3].Extension, ".x");

  // Only backups are saved under the current type, and they start hidden and unlinked.
  for (const TFileTypeDescr& t : AllFileTypes) {
    const bool backup = (t.Flags & ftfBackup) != 0;
    EXPECT_EQ((t.Flags & ftfSaveAsCurrentType) != 0, backup) << t.Extension;
    if (backup) {
      EXPECT_FALSE(t.Listed) << t.Extension;
      EXPECT_FALSE(t.Associate) << t.Extension;
    }
    if (t.Extension.empty()) {
      EXPECT_EQ(t.Flags, ftfGroupHeader) << t.Description;
      EXPECT_EQ(t.Level, 0) << t.Description;
      EXPECT_TRUE(t.Listed) << t.Description;
    }
  }
}

TEST_F(FileTypesTest, TableSizesAndContents) {
  EXPECT_EQ(VideoFileTypes.size(), 44u);
  EXPECT_EQ(AudioFileTypes.size(), 17u);
  EXPECT_EQ(StreamingMediaFileTypes.size(), 1u + 44u + 17u);
  EXPECT_EQ(StreamingMediaFileTypes[1].Description, "Video-files");
  EXPECT_EQ(StreamingMediaFileTypes[45].Description, "Audio-files");
  EXPECT_EQ(WindowsMediaFileTypes.size(), 8u);
  EXPECT_EQ(MP3FileTypes.size(), 2u);
  EXPECT_EQ(ShaderFileTypes.size(), 2u);
  EXPECT_EQ(ModelFileTypes.size(), 2u);
  ASSERT_EQ(WaveFileTypes.size(), 1u);
  ASSERT_EQ(CurveFileTypes.size(), 1u);
  for (const TFileTypeDescr& t : WindowsMediaFileTypes) EXPECT_FALSE(t.Extension.empty());
  EXPECT_EQ(AudioFileTypes[1].Extension, ".wav");
  EXPECT_EQ(AudioFileTypes[1].Description, "Wave Audio (.WAV)");
  for (size_t i = 1; i < VideoFileTypes.size(); ++i) {
    EXPECT_EQ(VideoFileTypes[i].Flags, ftfRealFileType | ftfMedia | ftfVideo);
    EXPECT_EQ(VideoFileTypes[i].Level, 1);
  }

  // Picture types: header, then sorted capital extensions without duplicates.
  ASSERT_GE(ImageFileTypes.size(), 2u);
  EXPECT_EQ(ImageFileTypes[0].Description, "Image-files");
  std::vector<std::string> extensions;
  for (size_t i = 1; i < ImageFileTypes.size(); ++i) {
    const TFileTypeDescr& t = ImageFileTypes[i];
    EXPECT_EQ(t.Flags, ftfPicture);
    EXPECT_EQ(t.Level, 1);
    EXPECT_TRUE(t.Listed);
    EXPECT_EQ(t.Description, t.Extension.substr(1) + " image");
    EXPECT_EQ(t.Extension, [&] {
      std::string upper = t.Extension;
      std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
      return upper;
    }());
    extensions.push_back(t.Extension);
  }
  EXPECT_TRUE(std::is_sorted(extensions.begin(), extensions.end()));
  EXPECT_EQ(std::adjacent_find(extensions.begin(), extensions.end()), extensions.end());
  EXPECT_NE(std::find(extensions.begin(), extensions.end(), ".PNG"), extensions.end());
}

TEST_F(FileTypesTest, BuildingTwiceDoesNotDuplicate) {
  const size_t all = AllFileTypes.size(), streaming = StreamingMediaFileTypes.size();
  BuildFileTypeTables();
  EXPECT_EQ(AllFileTypes.size(), all);
  EXPECT_EQ(StreamingMediaFileTypes.size(), streaming);
}

TEST_F(FileTypesTest, AppendMarksConvertOnSaveInSourceAndCopy) {
  TFileTypeDescrs source = {MPProjectFileType, CurveFileType, MacroFileType};
  TFileTypeDescrs table;
  AppendFileTypes(table, source, 1, true);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_TRUE(table[0].HasFlags(ftfSaveAsCurrentType));
  EXPECT_TRUE(table[1].HasFlags(ftfSaveAsCurrentType));
  EXPECT_TRUE(source[0].HasFlags(ftfSaveAsCurrentType));
  EXPECT_TRUE(source[1].HasFlags(ftfSaveAsCurrentType));
  EXPECT_FALSE(source[2].HasFlags(ftfSaveAsCurrentType));  // beyond High
  AppendFileTypes(table, source, 2, false);
  EXPECT_EQ(table.size(), 5u);
}

TEST_F(FileTypesTest, HasFileTypeExtension) {
  EXPECT_TRUE(HasFileTypeExtension("/x/show.MP", MPProjectFileType));
  EXPECT_FALSE(HasFileTypeExtension("/x/show.mpx", MPProjectFileType));
  EXPECT_FALSE(HasFileTypeExtension("/x/show.mp", CurveFileType));
  EXPECT_FALSE(HasFileTypeExtension("/x/show", VideoFileTypes[0]));  // header: no extension
}

class FileTypesValidNameTest : public FileTypesTest {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/filetypes_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  std::string Touch(const std::string& name) {
    const fs::path p = folder_ / name;
    std::ofstream(p) << "x";
    return p.string();
  }
  fs::path folder_;
};

TEST_F(FileTypesValidNameTest, EmptyAcceptedExistenceThenKind) {
  const std::string shader = Touch("glow.fx");
  const std::string missingImage = (folder_ / "missing.png").string();
  struct {
    bool (*Check)(const std::string&, bool);
    std::string Name;
    bool MustExist;
    bool Expected;
  } const cases[] = {
      {IsValidShaderFileName, "", true, true},
      {IsValidImageFileName, "", true, true},
      {IsValidShaderFileName, shader, true, true},
      {IsValidImageFileName, shader, true, false},
      {IsValidImageFileName, missingImage, true, false},
      {IsValidImageFileName, missingImage, false, true},
      {IsValidWaveFileName, (folder_ / "a.wav").string(), false, true},
      {IsValidCurveFileName, (folder_ / "a.crv").string(), true, false},
      {IsValid3DModelFileName, (folder_ / "a.x").string(), false, true},
      {IsValidStreamingMediaFileName, "http://host/clip.mp4", true, true},
      {IsValidStreamingMediaFileName, "http://host/live", true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Check(c.Name, c.MustExist), c.Expected) << c.Name << " " << c.MustExist;
}

TEST(FileTypesIcons, PositionInResourceOrderOrZero) {
  EXPECT_EQ(GetIconResourceIndex("ICON_CURVE"), 0);
  SetProgramIconGroupNames({"MAINICON", "ICON_MP", "ICON_CURVE"});
  EXPECT_EQ(GetIconResourceIndex("icon_curve"), 2);
  EXPECT_EQ(GetIconResourceIndex("ICON_MP"), 1);
  EXPECT_EQ(GetIconResourceIndex("ICON_NONE"), 0);
  SetProgramIconGroupNames({});
  EXPECT_EQ(GetIconResourceIndex("ICON_MP"), 0);
}

}  // namespace
