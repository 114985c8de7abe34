/*
 * Loads and saves the export dialog's choices as key and value pairs in one section of the global
 * settings, and derives the output file name and the technique from them. Read and Write must use
 * the same key names and value types, so a new setting needs a line in both. Read brings the frame
 * rate into range and resets the video compressor options; Write stores the members as they stand,
 * except for the options of an absent compressor. The two getters work on the members in memory
 * and do not touch the settings.
 */
#include "export/KEL_ExportDialogSettings.h"

#include <algorithm>

#include "foundation/Globale_Definitionen.h"

void TKEL_ExportDialogSettings::Read(int32_t mixerBlockSizeMS) {
  const char* s = Section;
  FileName = ReadGlobalString(s, "FileName", "");
  // The number is kept as stored, even outside 0..6. Technique() does the range check, so Write
  // puts an unknown number back unchanged.
  Teqnique = ReadGlobalInteger(s, "Teqnique", 1);
  SourceSurfaceFormat = ReadGlobalInteger(s, "SourceSurfaceFormat", 0);
  Audio_Used_DS_Codec = ReadGlobalInteger(s, "Audio_Used_DS_Codec", 0);
  Video_Used_DS_Codec = ReadGlobalInteger(s, "Video_Used_DS_Codec", 0);
  Audio_Used_ASF_Codec = ReadGlobalInteger(s, "Audio_Used_ASF_Codec", 0);
  Video_Used_ASF_Codec = ReadGlobalInteger(s, "Video_Used_ASF_Codec", 0);
  Video_Used_AVI_Codec = ReadGlobalInteger(s, "Video_Used_AVI_Codec", 0);
  Video_Used_MPG_Codec = ReadGlobalInteger(s, "Video_Used_MPG_Codec", 0);
  Audio_Used_AVI_Codec = ReadGlobalInteger(s, "Audio_Used_AVI_Codec", 0);
  Audio_Used_MPG_Codec = ReadGlobalInteger(s, "Audio_Used_MPG_Codec", 0);
  Audio_Used_MP3_Codec = ReadGlobalInteger(s, "Audio_Used_MP3_Codec", 0);
  Audio_Used_WAV_Codec = ReadGlobalInteger(s, "Audio_Used_WAV_Codec", 0);
  FormatIndex_DSAudioAVIFilters = ReadGlobalInteger(s, "FormatIndex_DSAudioAVIFilters", 0);
  FormatIndex_DSAudioMPGFilters = ReadGlobalInteger(s, "FormatIndex_DSAudioMPGFilters", 0);
  FormatIndex_DSAudioMP3Filters = ReadGlobalInteger(s, "FormatIndex_DSAudioMP3Filters", 0);
  FormatIndex_DSAudioWAVFilters = ReadGlobalInteger(s, "FormatIndex_DSAudioWAVFilters", 0);
  FormatIndex_DSVideoAVIFilters = ReadGlobalInteger(s, "FormatIndex_DSVideoAVIFilters", 0);
  FormatIndex_DSVideoMPGFilters = ReadGlobalInteger(s, "FormatIndex_DSVideoMPGFilters", 0);
  // This and the other texts that pass their own member as the default fall back to what the
  // object holds now. On a new object that is the initialiser, here "100"; on one already in use
  // it is the earlier value.
  Video_Used_ASF_Quality = ReadGlobalString(s, "Video_Used_ASF_Quality", Video_Used_ASF_Quality);
  Video_Used_ASF_Bitrate = ReadGlobalString(s, "Video_Used_ASF_Bitrate", Video_Used_ASF_Bitrate);
  AMVideoCompression_Quality = ReadGlobalString(s, "AMVideoCompression_Quality", AMVideoCompression_Quality);
  AMVideoCompression_KeyframeInterval =
      ReadGlobalString(s, "AMVideoCompression_KeyframeInterval", AMVideoCompression_KeyframeInterval);
  FileSinkIndex = ReadGlobalInteger(s, "FileSinkIndex", -1);
  MuxerIndex = ReadGlobalInteger(s, "MuxerIndex", -1);
  AudioStreamConfigIndex = ReadGlobalInteger(s, "AudioStreamConfigIndex", -1);
  VideoStreamConfigIndex = ReadGlobalInteger(s, "VideoStreamConfigIndex", -1);
  Video_Included = ReadGlobalBool(s, "Video_Included", true);
  VideoSize = ReadGlobalString(s, "VideoSize", VideoSize);
  VideoAlignSize = ReadGlobalBool(s, "VideoAlignSize", true);
  VideoAlignValue_Index = ReadGlobalInteger(s, "VideoAlignValue_Index", 3);
  // A stored 0 becomes 0.01 and a stored 250 becomes 100, so the rate is above zero for code that
  // divides by it.
  FPS = std::clamp(ReadGlobalFloat(s, "FPS", 30), MinFPS, MaxFPS);
  // Clearing first keeps the options of an earlier Read from surviving when the section now names
  // no compressor.
  VideoCompressOptions = {};
  VideoCompressOptions_dwFlags = VideoCompressOptions_dwInterleaveEvery = 0;
  // The code is unsigned but stored as a signed integer. The casts here and in Write undo each
  // other: 0xFFFFFFFF is written as -1 and read back as 0xFFFFFFFF.
  VideoCompressOptions.fccHandler = uint32_t(ReadGlobalInteger(s, "VideoCompressOptions_fccHandler", 0));
  // A zero handler means no compressor. The other option keys are then not read at all and stay
  // zero, whatever the section holds for them.
  if (VideoCompressOptions.fccHandler != 0) {
    VideoCompressOptions.KeyFrameEvery = ReadGlobalInteger(s, "VideoCompressOptions_dwKeyFrameEvery", 0);
    VideoCompressOptions.Quality = ReadGlobalInteger(s, "VideoCompressOptions_dwQuality", 0);
    VideoCompressOptions.BytesPerSecond = ReadGlobalInteger(s, "VideoCompressOptions_dwBytesPerSecond", 0);
    VideoCompressOptions_dwFlags = ReadGlobalInteger(s, "VideoCompressOptions_dwFlags", 0);
    VideoCompressOptions_dwInterleaveEvery = ReadGlobalInteger(s, "VideoCompressOptions_dwInterleaveEvery", 0);
  }
  Audio_Included = ReadGlobalBool(s, "Audio_Included", true);
  // At most 128 bytes of the name are kept; a shorter one passes through whole.
  AudioCompressor_PresetName = ReadGlobalString(s, "AudioCompressor_PresetName", "").substr(0, 128);
  // The mixer's block length applies just when the key is missing, and then replaces the member's
  // initial 96.
  Audio_BuffersizeMS = ReadGlobalInteger(s, "Audio_BuffersizeMS", mixerBlockSizeMS);
  Audio_UseLBE = ReadGlobalBool(s, "Audio_UseLBE", false);
}

// No range check happens here: a frame rate set outside MinFPS..MaxFPS is stored as it is and
// brought into range by the next Read.
void TKEL_ExportDialogSettings::Write() const {
  const char* s = Section;
  const auto integer = [s](const char* key, int32_t value) { WriteGlobalInteger(s, key, value); };
  WriteGlobalString(s, "FileName", FileName);
  integer("Teqnique", Teqnique);
  integer("SourceSurfaceFormat", SourceSurfaceFormat);
  integer("Audio_Used_DS_Codec", Audio_Used_DS_Codec);
  integer("Video_Used_DS_Codec", Video_Used_DS_Codec);
  integer("Audio_Used_ASF_Codec", Audio_Used_ASF_Codec);
  integer("Video_Used_ASF_Codec", Video_Used_ASF_Codec);
  integer("Video_Used_AVI_Codec", Video_Used_AVI_Codec);
  integer("Video_Used_MPG_Codec", Video_Used_MPG_Codec);
  integer("Audio_Used_AVI_Codec", Audio_Used_AVI_Codec);
  integer("Audio_Used_MPG_Codec", Audio_Used_MPG_Codec);
  integer("Audio_Used_MP3_Codec", Audio_Used_MP3_Codec);
  integer("Audio_Used_WAV_Codec", Audio_Used_WAV_Codec);
  integer("FormatIndex_DSAudioAVIFilters", FormatIndex_DSAudioAVIFilters);
  integer("FormatIndex_DSAudioMPGFilters", FormatIndex_DSAudioMPGFilters);
  integer("FormatIndex_DSAudioMP3Filters", FormatIndex_DSAudioMP3Filters);
  integer("FormatIndex_DSAudioWAVFilters", FormatIndex_DSAudioWAVFilters);
  integer("FormatIndex_DSVideoAVIFilters", FormatIndex_DSVideoAVIFilters);
  integer("FormatIndex_DSVideoMPGFilters", FormatIndex_DSVideoMPGFilters);
  WriteGlobalString(s, "Video_Used_ASF_Quality", Video_Used_ASF_Quality);
  WriteGlobalString(s, "Video_Used_ASF_Bitrate", Video_Used_ASF_Bitrate);
  WriteGlobalString(s, "AMVideoCompression_Quality", AMVideoCompression_Quality);
  WriteGlobalString(s, "AMVideoCompression_KeyframeInterval", AMVideoCompression_KeyframeInterval);
  integer("FileSinkIndex", FileSinkIndex);
  integer("MuxerIndex", MuxerIndex);
  integer("AudioStreamConfigIndex", AudioStreamConfigIndex);
  integer("VideoStreamConfigIndex", VideoStreamConfigIndex);
  WriteGlobalBool(s, "Video_Included", Video_Included);
  WriteGlobalString(s, "VideoSize", VideoSize);
  WriteGlobalBool(s, "VideoAlignSize", VideoAlignSize);
  integer("VideoAlignValue_Index", VideoAlignValue_Index);
  WriteGlobalFloat(s, "FPS", FPS);
  // Without a compressor the whole set of options is stored as zero.
  const bool compressor = VideoCompressOptions.fccHandler != 0;
  integer("VideoCompressOptions_fccHandler", int32_t(VideoCompressOptions.fccHandler));
  // The zeros go to the settings alone. The method is const, so option values left in the object
  // without a handler stay there, but the next Read does not bring them back.
  integer("VideoCompressOptions_dwKeyFrameEvery", compressor ? VideoCompressOptions.KeyFrameEvery : 0);
  integer("VideoCompressOptions_dwQuality", compressor ? VideoCompressOptions.Quality : 0);
  integer("VideoCompressOptions_dwBytesPerSecond", compressor ? VideoCompressOptions.BytesPerSecond : 0);
  integer("VideoCompressOptions_dwFlags", compressor ? VideoCompressOptions_dwFlags : 0);
  integer("VideoCompressOptions_dwInterleaveEvery", compressor ? VideoCompressOptions_dwInterleaveEvery : 0);
  WriteGlobalBool(s, "Audio_Included", Audio_Included);
  WriteGlobalString(s, "AudioCompressor_PresetName", AudioCompressor_PresetName);
  integer("Audio_BuffersizeMS", Audio_BuffersizeMS);
  WriteGlobalBool(s, "Audio_UseLBE", Audio_UseLBE);
}

// The default is put together on each call and not stored in FileName, so an empty name stays
// empty in the settings and follows ExportPath if that changes.
std::string TKEL_ExportDialogSettings::FileNameOrDefault() const {
  return FileName.empty() ? (ExportPath / "untitled lumaGRID Video.avi").string() : FileName;
}

// The check must come before the cast, as the number may come straight from the settings: 6 is
// cast, while 7 and -1 both give WAV.
TKEL_ExportTechnique TKEL_ExportDialogSettings::Technique() const {
  return Teqnique >= 0 && Teqnique <= 6 ? TKEL_ExportTechnique(Teqnique) : TKEL_ExportTechnique::WAV;
}
