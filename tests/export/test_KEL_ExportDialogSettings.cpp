// The export dialog's section of the global settings file: defaults, limits and the keys in
// their order.
#include "export/KEL_ExportDialogSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/Globale_Definitionen.h"
#include "support/TempEnvironment.h"

namespace {

class ExportDialogSettingsTest : public ::testing::Test {
 protected:
  ExportDialogSettingsTest() { InitGlobaleDefinitionen(); }
  ~ExportDialogSettingsTest() override { FinalizeGlobaleDefinitionen(); }
  // The keys of the section as the file holds them.
  std::vector<std::string> StoredKeys() {
    FinalizeGlobaleDefinitionen();  // writes the file
    std::vector<std::string> keys;
    std::ifstream in(ConfigurationPath / (ProgramName + ".INI"));
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] == '[') inside = line == std::string("[") + TKEL_ExportDialogSettings::Section + "]";
      else if (inside && line.find('=') != std::string::npos) keys.push_back(line.substr(0, line.find('=')));
    }
    InitGlobaleDefinitionen();
    return keys;
  }
  TTempEnvironment env;
};

TEST_F(ExportDialogSettingsTest, FirstOpeningGivesTheDefaults) {
  TKEL_ExportDialogSettings s;
  s.Read(120);
  EXPECT_EQ(s.Technique(), TKEL_ExportTechnique::AVI20);
  EXPECT_EQ(s.SourceSurfaceFormat, 0);
  EXPECT_DOUBLE_EQ(s.FPS, 30);
  EXPECT_TRUE(s.VideoAlignSize);
  EXPECT_EQ(s.VideoAlignValue_Index, 3);
  EXPECT_TRUE(s.Video_Included);
  EXPECT_TRUE(s.Audio_Included);
  EXPECT_EQ(s.Audio_BuffersizeMS, 120) << "the mixer's block length";
  EXPECT_EQ(s.FileSinkIndex, -1);
  EXPECT_EQ(s.AMVideoCompression_Quality, "-1");
  EXPECT_EQ(s.Video_Used_ASF_Bitrate, "3000");
  EXPECT_EQ(s.FileNameOrDefault(), (ExportPath / "untitled lumaGRID Video.avi").string());
}

TEST_F(ExportDialogSettingsTest, StoredValuesAreLimited) {
  const struct {
    double Stored, Read;
  } rates[] = {{250, 100}, {0.001, 0.01}, {29.97, 29.97}};
  for (const auto& c : rates) {
    WriteGlobalFloat(TKEL_ExportDialogSettings::Section, "FPS", c.Stored);
    TKEL_ExportDialogSettings s;
    s.Read(96);
    EXPECT_DOUBLE_EQ(s.FPS, c.Read) << c.Stored;
  }
  for (int32_t stored : {-1, 7, 42}) {
    WriteGlobalInteger(TKEL_ExportDialogSettings::Section, "Teqnique", stored);
    TKEL_ExportDialogSettings s;
    s.Read(96);
    EXPECT_EQ(s.Technique(), TKEL_ExportTechnique::WAV) << stored;
  }
}

TEST_F(ExportDialogSettingsTest, RoundTripInKeyOrder) {
  TKEL_ExportDialogSettings s;
  s.FileName = "/shows/out.mpg";
  s.Teqnique = 4;
  s.FPS = 29.97;
  s.VideoSize = "640x360";
  s.MuxerIndex = 2;
  s.Audio_UseLBE = true;
  s.AudioCompressor_PresetName = "PCM 44.100 kHz";
  s.VideoCompressOptions = {0x34363248, 25, 7500, 100000};
  s.VideoCompressOptions_dwFlags = 3;
  s.Write();
  TKEL_ExportDialogSettings r;
  r.Read(96);
  EXPECT_EQ(r.FileName, s.FileName);
  EXPECT_EQ(r.Technique(), TKEL_ExportTechnique::MPG);
  EXPECT_DOUBLE_EQ(r.FPS, 29.97);
  EXPECT_EQ(r.VideoSize, "640x360");
  EXPECT_EQ(r.MuxerIndex, 2);
  EXPECT_TRUE(r.Audio_UseLBE);
  EXPECT_EQ(r.AudioCompressor_PresetName, s.AudioCompressor_PresetName);
  EXPECT_EQ(r.VideoCompressOptions.fccHandler, 0x34363248u);
  EXPECT_EQ(r.VideoCompressOptions.Quality, 7500);
  EXPECT_EQ(r.VideoCompressOptions_dwFlags, 3);
  const std::vector<std::string> order = {
      "FileName", "Teqnique", "SourceSurfaceFormat", "Audio_Used_DS_Codec", "Video_Used_DS_Codec",
      "Audio_Used_ASF_Codec", "Video_Used_ASF_Codec", "Video_Used_AVI_Codec", "Video_Used_MPG_Codec",
      "Audio_Used_AVI_Codec", "Audio_Used_MPG_Codec", "Audio_Used_MP3_Codec", "Audio_Used_WAV_Codec",
      "FormatIndex_DSAudioAVIFilters", "FormatIndex_DSAudioMPGFilters", "FormatIndex_DSAudioMP3Filters",
      "FormatIndex_DSAudioWAVFilters", "FormatIndex_DSVideoAVIFilters", "FormatIndex_DSVideoMPGFilters",
      "Video_Used_ASF_Quality", "Video_Used_ASF_Bitrate", "AMVideoCompression_Quality",
      "AMVideoCompression_KeyframeInterval", "FileSinkIndex", "MuxerIndex", "AudioStreamConfigIndex",
      "VideoStreamConfigIndex", "Video_Included", "VideoSize", "VideoAlignSize", "VideoAlignValue_Index", "FPS",
      "VideoCompressOptions_fccHandler", "VideoCompressOptions_dwKeyFrameEvery", "VideoCompressOptions_dwQuality",
      "VideoCompressOptions_dwBytesPerSecond", "VideoCompressOptions_dwFlags",
      "VideoCompressOptions_dwInterleaveEvery", "Audio_Included", "AudioCompressor_PresetName",
      "Audio_BuffersizeMS", "Audio_UseLBE"};
  EXPECT_EQ(StoredKeys(), order);
  // Without a compressor the options are stored as zero.
  s.VideoCompressOptions.fccHandler = 0;
  s.Write();
  EXPECT_EQ(ReadGlobalInteger(TKEL_ExportDialogSettings::Section, "VideoCompressOptions_dwQuality", -5), 0);
  EXPECT_EQ(ReadGlobalInteger(TKEL_ExportDialogSettings::Section, "VideoCompressOptions_dwFlags", -5), 0);
}

}  // namespace
