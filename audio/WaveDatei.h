#pragma once
// One open wave file: a RIFF/WAVE file of 16-bit PCM, mono or stereo, shared by every
// command and control that uses it. It serves frames of its data chunk, keeps the chunk
// sizes right while it grows, and keeps a waveform cache beside it (".WIF": one envelope
// record per 200 frames) with three coarser temporary levels (".WI1" .. ".WI3", x20 each)
// for drawing at any zoom.
//
// Threads: the mixer reads frames on its player threads, a recorder writes them, the
// user-interface thread draws, measures and edits. The writer lock serialises the data
// handle, the reader lock the envelope query's handle, the cache lock the cache and level
// files. GetPeaks, RebuildWaveformCache and BuildLevelFiles are for the user-interface
// thread only (they share one scratch buffer).
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "foundation/DataFile.h"
#include "platform/RiffFile.h"

class IProgressDisplay;
class TGlobalWaveDateiManager;

enum TWaveDarstellung : uint8_t {
  Balken = 0,  // bars from the zero line: every envelope takes in 0
  Linie = 1,   // a line between the true minimum and maximum
};

// One envelope record, as the cache files store it (8 bytes, little-endian).
struct TWavePeakRecord {
  int16_t MaxL = 0;
  int16_t MinL = 0;
  int16_t MaxR = 0;
  int16_t MinR = 0;
};
static_assert(sizeof(TWavePeakRecord) == 8);

class TWaveDatei : public TDataFile {
 public:
  static constexpr int32_t FramesPerCacheRecord = 200;
  static constexpr int32_t LevelFactor = 20;
  static constexpr int32_t LevelCount = 3;
  static constexpr int32_t ReadPieceBytes = 65536;
  static constexpr uint32_t MessageTimeOutMs = 20000;

  explicit TWaveDatei(TGlobalWaveDateiManager* owner);
  ~TWaveDatei() override;

  // Opens a ".WAV" file; nothing happens when this file is open already. GetFileName tells
  // whether it opened (empty when not).
  void Open(const std::string& fileName);
  void Close();
  // Opens the file again as it is now; reads meanwhile get the frames of the file in use.
  void Reopen();
  // The file changed on disk since it opened, by another writer than this object: it is
  // opened again with the layout it has now and its waveform computed anew, and the log
  // names it. True when it was reopened. The new layout is read beside the old one and
  // takes its place in one step, so reads meanwhile still get the old file's frames.
  bool ReloadIfChanged();
  // While held, the layout (channels, rate, data chunk) and the frames read stay those of
  // one opening of the file: a reload takes its place only between holds. The holder may
  // read frames and the layout; it takes no other lock of this object.
  [[nodiscard]] std::unique_lock<std::recursive_mutex> HoldLayout() const {
    return std::unique_lock<std::recursive_mutex>(writerLock_);
  }
  // A new file of 200 silent frames, then opened. Channels 0 asks the format question
  // (SetNewWaveFormatQuery), preset with sampleRate; without one, or cancelled, False.
  bool CreateNewFile(const std::string& fileName, int32_t channels, bool overwrite, int32_t sampleRate);
  bool IsOpen() const { return open_.load(); }

  int32_t GetSampleCount();
  int64_t GetFileSize();
  int64_t GetLengthMS();
  bool IsStereo() const { return channels_ == 2; }
  uint16_t GetChannels() const { return channels_; }
  uint32_t GetSampleRate() const { return samplesPerSec_; }
  uint16_t GetBlockAlign() const { return blockAlign_; }
  uint16_t GetFormatTag() const { return formatTag_; }
  uint16_t GetBitsPerSample() const { return bitsPerSample_; }
  bool IsReadOnly() const { return readOnly_; }
  int64_t GetDataOffset() const { return dataOffset_; }
  // Free room on the file's disk in frames; the largest value when that cannot be asked.
  int64_t GetFreeDiskFrames();

  // Whole frames from startFrame of the data chunk: fewer at its end, 0 beyond it or on
  // an error. Any thread; no allocation.
  int32_t ReadFrames(int32_t startFrame, int32_t maxFrames, int32_t bufferBytes, void* buffer);
  // Writes at startFrame (beyond the end the data chunk grows, later chunks move up);
  // the frames written. Nothing without room on the disk.
  int32_t WriteFrames(int32_t startFrame, int32_t frameCount, int32_t bufferBytes, const void* buffer);

  void SetDisplayMode(TWaveDarstellung mode);
  TWaveDarstellung GetDisplayMode() const;

  // Envelopes per pixel column firstIndex..lastIndex of items; positions are frames x
  // 10,000. True when a column got data.
  bool GetPeaks(TWavePeakRecord* items, int32_t firstIndex, int64_t endPos, int64_t startPos, int32_t lastIndex);
  void GetRangePeak(int32_t& peakL, int32_t& peakR, int32_t toFrame, int32_t fromFrame);
  int32_t TakeWritePeakL() { return writePeakL_.exchange(0); }
  int32_t TakeWritePeakR() { return writePeakR_.exchange(0); }

  void RebuildWaveformCache(int32_t fromFrame, int32_t toFrame, bool showProgress);
  void BuildLevelFiles(bool force);
  void CloseLevelFiles();
  // The level (0 the cache, 1..3 the level files, -1 the samples) and its span in frames
  // for columns columnWidth (frames x 10,000) wide, and the records per column.
  int32_t ChooseCacheLevel(int64_t columnWidth, int64_t& span, int32_t& recordsPerColumn) const;

  bool IsCompatibleFile(const std::string& fileName);
  std::string GetCacheFileName() const { return cacheFileName_; }
  bool HasCache() const { return cache_.IsOpen(); }
  bool LevelFileOpen(int32_t level) const { return level >= 1 && level <= LevelCount && levels_[level - 1].IsOpen(); }

  // ---- Edits of the samples (WaveDatei_Edit.cpp), on the user-interface thread ----
  // A range From..To is the frames From to To - 1; factors are per mille (1000 keeps the
  // level). Each edit first checks that the file can be written and that its disk holds
  // the frames the edit adds, else it shows a box and leaves the file as it was. A write
  // that fails midway stops the edit, which logs what it left as written.
  static constexpr int32_t EditBufferBytes = 800;
  bool DeleteRange(int32_t fromFrame, int32_t toFrame);
  bool SilenceRange(int32_t fromFrame, int32_t toFrame);
  // fileName is made anew with this file's format and holds exactly the copied frames.
  bool CopyRangeToFile(int32_t fromFrame, int32_t toFrame, const std::string& fileName);
  bool CutRangeToFile(int32_t fromFrame, int32_t toFrame, const std::string& fileName);
  // The frames inserted or written (0 on failure); atFrame is limited to 0..frame count.
  int32_t InsertFile(int32_t atFrame, const std::string& fileName);
  int32_t PasteOverwrite(int32_t atFrame, const std::string& fileName);
  int32_t PasteMix(int32_t atFrame, const std::string& fileName);
  bool Normalize(int32_t fromFrame, int32_t toFrame, int32_t value, bool toMaxValue, int32_t& peakFrame);
  bool Fade(int32_t fromFrame, int32_t toFrame, int32_t startPerMille, int32_t endPerMille);
  // Cuts the file at bytePosition (below its size, not into the header); the data chunk
  // ends there at the latest, the cache is cut to the frames and the level files rebuilt.
  void TruncateFile(int64_t bytePosition);
  // A frame position in the program's time format at the file's sample rate.
  std::string FormatFramePosition(int64_t frame) const;

  // The cache name in the temporary folder: its name part and a tag of the file's full
  // path, so that same-named files of different folders keep caches of their own.
  static std::filesystem::path TempCacheFileName(const std::string& waveFileName);
  // Where an edit keeps what it may change until it is done.
  static std::string EditJournalFileName(const std::string& waveFileName) { return waveFileName + ".journal"; }

 private:
  // A file's data side as opened and checked, not yet in use.
  struct TOpenedData {
    platform::TRiffFile Writer;
    platform::TRiffFile Reader;
    platform::TRiffChunk Riff;
    platform::TRiffChunk Data;
    bool ReadOnly = false;
    uint16_t FormatTag = 0, Channels = 0, BlockAlign = 0, BitsPerSample = 0, ExtraSize = 0;
    uint32_t SamplesPerSec = 0, AvgBytesPerSec = 0;
    std::filesystem::file_time_type Stamp{};
  };
  static bool ReadData(const std::string& fileName, TOpenedData& data);
  // The opened file takes the place of the one in use (whose handles go to data).
  void TakeData(const std::string& fileName, TOpenedData& data);
  bool ReplaceData(const std::string& name);
  bool OpenData(const std::string& fileName);
  bool OpenCache();
  void OpenCacheAgain();  // cache lock held
  bool CacheLengthFits();
  bool WriteSizesLocked();
  void ComputeRecord(const int16_t* samples, int32_t frames, TWavePeakRecord& record) const;
  void DeleteLevelFiles();
  TWavePeakRecord Aggregate(const TWavePeakRecord* records, int32_t count) const;
  // Edit helpers (WaveDatei_Edit.cpp).
  bool CheckEditable(int64_t framesAdded);
  bool ShrinkData(int32_t frames);
  int32_t EditBufferFrames(int64_t rangeFrames) const;
  int32_t PasteFile(int32_t atFrame, const std::string& fileName, bool mix);
  // An edit lands whole or not at all: before it changes a byte, the header and the bytes
  // it may change (fromFrame to toFrame, or to the file's end when toFrame is below 0) are
  // kept in a journal beside the file until EndEdit.
  // An open that finds a journal puts those bytes back (true when it did).
  bool BeginEdit(int64_t fromFrame, int64_t toFrame);
  // Landed: the journal goes; otherwise the file is put back from it first.
  void EndEdit(bool landed);
  bool StartEdit(int64_t fromFrame, int64_t toFrame);  // BeginEdit, or a box saying nothing changed
  static bool RecoverInterruptedEdit(const std::string& fileName);
  std::string journal_;  // of the edit running, empty between edits
  template <typename FactorAt>
  bool ScaleRange(int32_t fromFrame, int32_t toFrame, FactorAt factorAt, IProgressDisplay& progress);

  std::string cacheFileName_;
  std::filesystem::path folder_;  // of the wave file, for the free-space query
  std::atomic<int32_t> writePeakL_{0};
  std::atomic<int32_t> writePeakR_{0};
  uint16_t displayThreshold_ = 0;
  bool readOnly_ = true;
  std::atomic<bool> open_{false};

  platform::TRiffFile writer_;  // owns the chunks; under writerLock_
  platform::TRiffFile reader_;  // the envelope query's handle; under readerLock_
  platform::TRiffFile cache_;   // under cacheLock_
  std::array<platform::TRiffFile, LevelCount> levels_;
  std::array<std::string, LevelCount> levelNames_;

  int64_t dataOffset_ = 0;
  int64_t dataSize_ = 0;  // bytes of the data chunk, never past the end of the file
  bool written_ = false;  // frames were written since the file opened; under writerLock_
  std::filesystem::file_time_type stamp_{};  // the file's time as opened or last written here
  platform::TRiffChunk riffChunk_;
  platform::TRiffChunk dataChunk_;

  uint16_t formatTag_ = 0;
  uint16_t channels_ = 0;
  uint32_t samplesPerSec_ = 0;
  uint32_t avgBytesPerSec_ = 0;
  uint16_t blockAlign_ = 0;
  uint16_t bitsPerSample_ = 0;
  uint16_t extraSize_ = 0;

  mutable std::recursive_mutex writerLock_;
  std::mutex readerLock_;
  std::recursive_mutex cacheLock_;
  std::array<TWavePeakRecord, 200> scratch_{};
  std::array<int16_t, 2 * 202> sampleScratch_{};
};

// The question for a new file's format (the wave editor's new-file dialog): channels and
// sampleRate come in as presets and go out as the choice; false when cancelled.
using TNewWaveFormatQuery = std::function<bool(int32_t& channels, int32_t& sampleRate)>;
void SetNewWaveFormatQuery(TNewWaveFormatQuery query);

// Peaks of a block of samples in the file's channel layout: mono sets peakL only.
void GetBufferPeaks(const TWaveDatei& waveFile, int32_t& peakL, int32_t& peakR, int32_t byteCount,
                    const void* samples);
