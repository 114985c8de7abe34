// Reads an arbitrary settings file for the export dialog's stored values: nothing may
// crash, the frame rate and the preset name stay within their bounds, and the values
// written back read the same.
#include <cstdint>

#include "export/KEL_ExportDialogSettings.h"
#include "foundation/Globale_Definitionen.h"
#include "fuzz/SettingsFileInput.h"

namespace {
// FPS and AudioCompressor_PresetName take no part, so a true result says nothing about them; a
// newly added setting is compared only once it is listed here.
bool SameNumbers(const TKEL_ExportDialogSettings& a, const TKEL_ExportDialogSettings& b) {
  return a.Teqnique == b.Teqnique && a.SourceSurfaceFormat == b.SourceSurfaceFormat &&
         a.Video_Used_AVI_Codec == b.Video_Used_AVI_Codec && a.FileSinkIndex == b.FileSinkIndex &&
         a.MuxerIndex == b.MuxerIndex && a.Video_Included == b.Video_Included && a.VideoAlignSize == b.VideoAlignSize &&
         a.VideoAlignValue_Index == b.VideoAlignValue_Index &&
         a.VideoCompressOptions.fccHandler == b.VideoCompressOptions.fccHandler &&
         a.VideoCompressOptions.KeyFrameEvery == b.VideoCompressOptions.KeyFrameEvery &&
         a.VideoCompressOptions.Quality == b.VideoCompressOptions.Quality &&
         a.Audio_Included == b.Audio_Included && a.Audio_BuffersizeMS == b.Audio_BuffersizeMS &&
         a.Audio_UseLBE == b.Audio_UseLBE;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Has to come first: Read is given no path or data, so the input reaches it only through shared
  // state.
  SettingsFileInput("fuzz-export-settings", data, size);
  TKEL_ExportDialogSettings settings;
  settings.Read(96);
  // The negated form also traps on a NaN, which fails both comparisons; testing for below or above
  // the limits would let it pass.
  if (!(settings.FPS >= TKEL_ExportDialogSettings::MinFPS && settings.FPS <= TKEL_ExportDialogSettings::MaxFPS))
    __builtin_trap();
  if (settings.AudioCompressor_PresetName.size() > 128) __builtin_trap();
  // Compared as a number, so a value outside the enumerators is caught too.
  const int32_t technique = int32_t(settings.Technique());
  if (technique < 0 || technique > int32_t(TKEL_ExportTechnique::WAV)) __builtin_trap();
  (void)settings.FileNameOrDefault();
  settings.Write();
  // Sits between Write and the second Read so that back is filled from what was stored, not from
  // ini data still held in memory.
  FreeGlobalIniFile();
  TKEL_ExportDialogSettings back;
  // Same argument as the first Read, so a difference can't come from it.
  back.Read(96);
  if (!SameNumbers(settings, back)) __builtin_trap();
  return 0;
}
