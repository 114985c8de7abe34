#pragma once
// The export dialog's filter lists, built once a process from the filter categories by
// their names and the formats their output pins offer: file sinks, muxers, and the audio
// and video encoders each technique offers. Each entry's object is a list object (category
// tag low, index high) or -1 for a "none" entry. Sorted, without duplicates.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TKEL_ExportListEntry {
  std::string Name;
  int32_t Object = -1;
};
using TKEL_ExportList = std::vector<TKEL_ExportListEntry>;

struct TKEL_ExportFilterLists {
  TKEL_ExportList FileSinks, Muxers;
  TKEL_ExportList AVIAudio, MP3Audio, WAVAudio, MPGAudio;
  TKEL_ExportList AVIVideo, MPGVideo;
};

// Told before each legacy filter is looked at: "Scanning (i / n): \r<name>".
using TKEL_ExportScanProgress = std::function<void(const std::string& scanning)>;
// The lists of the filters this machine has (the first call builds them, telling progress).
const TKEL_ExportFilterLists& ExportFilterLists(const TKEL_ExportScanProgress& progress = {});
TKEL_ExportFilterLists BuildExportFilterLists(const TKEL_ExportScanProgress& progress);

// Name rules, on the lower-case name (tests read them as a table).
// An audio encoder's lists by name: "MPG" when the name points to MPEG, H.264 or AAC.
bool ExportAudioNameIsMPG(const std::string& lowerName);
bool ExportVideoNameIsMPG(const std::string& lowerName);
// The list a sorted, duplicate-free insert keeps.
void AddSortedUnique(TKEL_ExportList& list, const std::string& name, int32_t object);

// "AVI (1.0)": the compressors the video chooser offers (uncompressed first, FOURCC 0), by
// the encoders that have an AVI tag, and the audio formats its audio chooser offers at the
// mixer's rate (PCM first, then each encoder with an AVI tag at its bit rates).
struct TKEL_AVIVideoChoice {
  std::string Name;
  uint32_t FourCC = 0;
};
struct TKEL_AVIAudioChoice {
  std::string Name;
  uint16_t FormatTag = 1;
  uint32_t BytesPerSecond = 0;
};
std::vector<TKEL_AVIVideoChoice> ExportAVIVideoChoices();
std::vector<TKEL_AVIAudioChoice> ExportAVIAudioChoices(int32_t sampleRate);
