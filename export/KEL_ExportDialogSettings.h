#pragma once
// The export dialog's stored settings: section "AVI_Trackbouncing" of the global settings
// file, read when the dialog opens and written when it closes, in one fixed key order.
#include <cstdint>
#include <string>

#include "export/KEL_ExportWriters.h"

struct TKEL_ExportDialogSettings {
  static constexpr const char* Section = "AVI_Trackbouncing";
  static constexpr double MinFPS = 0.01, MaxFPS = 100;

  std::string FileName;  // empty: the export folder's "untitled lumaGRID Video.avi"
  int32_t Teqnique = 1;  // 0..6; other values select WAV
  int32_t SourceSurfaceFormat = 0;
  int32_t Audio_Used_DS_Codec = 0, Video_Used_DS_Codec = 0;
  int32_t Audio_Used_ASF_Codec = 0, Video_Used_ASF_Codec = 0;
  int32_t Video_Used_AVI_Codec = 0, Video_Used_MPG_Codec = 0;
  int32_t Audio_Used_AVI_Codec = 0, Audio_Used_MPG_Codec = 0, Audio_Used_MP3_Codec = 0, Audio_Used_WAV_Codec = 0;
  int32_t FormatIndex_DSAudioAVIFilters = 0, FormatIndex_DSAudioMPGFilters = 0;
  int32_t FormatIndex_DSAudioMP3Filters = 0, FormatIndex_DSAudioWAVFilters = 0;
  int32_t FormatIndex_DSVideoAVIFilters = 0, FormatIndex_DSVideoMPGFilters = 0;
  std::string Video_Used_ASF_Quality = "100", Video_Used_ASF_Bitrate = "3000";
  std::string AMVideoCompression_Quality = "-1", AMVideoCompression_KeyframeInterval = "-1";
  int32_t FileSinkIndex = -1, MuxerIndex = -1;
  int32_t AudioStreamConfigIndex = -1, VideoStreamConfigIndex = -1;
  bool Video_Included = true;
  std::string VideoSize;  // "WIDTHxHEIGHT"; without "x": the output window's client size
  bool VideoAlignSize = true;
  int32_t VideoAlignValue_Index = 3;
  double FPS = 30;
  TKEL_AVICompressOptions VideoCompressOptions;
  int32_t VideoCompressOptions_dwFlags = 0, VideoCompressOptions_dwInterleaveEvery = 0;
  bool Audio_Included = true;
  std::string AudioCompressor_PresetName;
  int32_t Audio_BuffersizeMS = 96;
  bool Audio_UseLBE = false;

  // Read defaults that are the dialog's: its edits' texts and the mixer's block length.
  void Read(int32_t mixerBlockSizeMS);
  void Write() const;
  // The file name, or the default in the export folder.
  std::string FileNameOrDefault() const;
  // The technique of the stored number (any other value selects WAV).
  TKEL_ExportTechnique Technique() const;
};
