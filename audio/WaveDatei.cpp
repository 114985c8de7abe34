/*
 * Reads, writes and draws 16-bit PCM wave files of one or two channels. Open reads the header into
 * a TOpenedData, swaps it into the object, then opens or computes the waveform cache, which holds
 * the extremes of each 200 frames, and three coarser level files made from it. WriteFrames changes
 * the file first and the cache after it; GetPeaks draws from samples, cache or levels, depending
 * on how many frames fall on a column. writerLock_ guards the file and its sizes, readerLock_ the
 * second handle, cacheLock_ the cache and levels; nested locks are taken in the order cache,
 * writer, reader.
 */
#include "audio/WaveDatei.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

#include "audio/GlobalWaveDatei_Manager.h"
#include "foundation/CRC32.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/ProgressDisplay.h"
#include "foundation/UserDialogs.h"
#include "platform/DiskSpace.h"

namespace fs = std::filesystem;
using platform::RiffCode;
using platform::TRiffOpenMode;

namespace {

constexpr uint32_t kRiff = RiffCode("RIFF");
constexpr uint32_t kWave = RiffCode("WAVE");
constexpr uint32_t kFmt = RiffCode("fmt ");
constexpr uint32_t kData = RiffCode("data");
constexpr int64_t kRecordBytes = int64_t(sizeof(TWavePeakRecord));

bool HasWavExtension(const std::string& name) { return LowerCase(fs::path(name).extension().string()) == ".wav"; }

uint16_t Le16(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }
// The casts keep the top byte out of the sign bit of int. The bytes 44 AC 00 00 in hex give
// 0000AC44, which is 44100.
uint32_t Le32(const uint8_t* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

std::string FramesText(int64_t frames, uint32_t rate) {
  if (rate == 0) rate = 44100;
  // A rate of 0 was replaced above, so nothing divides by zero. 3000000 frames at 44100 Hz are
  // 68027 ms, shown as 1:08.027.
  const int64_t ms = frames * 1000 / rate;
  char text[40];
  std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return text;
}

void WaveLog(const std::string& text) { WaveManagerLog(text); }

}  // namespace

TWaveDatei::TWaveDatei(TGlobalWaveDateiManager* owner) : TDataFile(owner) {}

TWaveDatei::~TWaveDatei() { Close(); }

// ---------------------------------------------------------------------------------------
// Opening and closing

void TWaveDatei::Open(const std::string& fileName) {
  if (IsOpen() && SameTextLocked(GetFileName(), fileName)) return;
  Close();
  // The name is dropped before anything can fail: after an unsuccessful open the object is closed
  // and nameless, and IsOpen is how callers learn of it.
  SetFileName("");
  if (!HasWavExtension(fileName)) return;
  const bool recovered = RecoverInterruptedEdit(fileName);
  if (!OpenData(fileName)) return;
  CloseLevelFiles();
  OpenCache();
  // The cache followed the interrupted edit's frames.
  if (recovered) RebuildWaveformCache(0, GetSampleCount(), true);
  BuildLevelFiles(false);  // a rebuilt cache has built them already
}

// The header is read and checked on handles of its own; no lock is needed until the
// result takes the place of the file in use.
bool TWaveDatei::ReadData(const std::string& fileName, TOpenedData& d) {
  platform::TRiffFile& w = d.Writer;
  d.ReadOnly = false;
  // A file that cannot be written is still opened for reading; WriteFrames then refuses it.
  if (!w.Open(fileName, TRiffOpenMode::ReadWrite)) {
    if (!w.Open(fileName, TRiffOpenMode::ReadOnly)) return false;
    d.ReadOnly = true;
  }
  platform::TRiffChunk fmt;
  if (!w.Descend(d.Riff, kRiff, nullptr, kWave) || !w.Descend(fmt, kFmt, &d.Riff)) return false;
  uint8_t block[18] = {};
  const int64_t got = w.ReadAt(fmt.DataOffset, block, 18);
  if (got < 16) return false;
  d.FormatTag = Le16(block);
  d.Channels = Le16(block + 2);
  d.SamplesPerSec = Le32(block + 4);
  d.AvgBytesPerSec = Le32(block + 8);
  d.BlockAlign = Le16(block + 12);
  d.BitsPerSample = Le16(block + 14);
  d.ExtraSize = got >= 18 ? Le16(block + 16) : 0;
  if (d.FormatTag != 1 || d.BitsPerSample != 16) {
    w.Close();
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Only 16bit wave files in PCM format can be used.",
                                                 "Wrong WAVE-format", MessageTimeOutMs, 0);
    return false;
  }
  // The mixer and the editors know mono and stereo only; a file of more channels would
  // play its channels as interleaved stereo frames, and one without channels or rate
  // divides by zero.
  if (d.Channels < 1 || d.Channels > 2 || d.SamplesPerSec == 0) {
    w.Close();
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut(
        "Only mono and stereo wave files can be used (this file has " + std::to_string(d.Channels) +
            " channels at " + std::to_string(d.SamplesPerSec) + " Hz).",
        "Wrong WAVE-format", MessageTimeOutMs, 0);
    return false;
  }
  // Frames are counted by the channels, whatever the header's block align says.
  d.BlockAlign = uint16_t(d.Channels * 2);
  // Descend cuts the size to what the file holds; the chunks after it stay where they are.
  if (!w.Descend(d.Data, kData, &d.Riff)) return false;
  std::error_code ec;
  d.Stamp = fs::last_write_time(fs::path(fileName), ec);
  // A second handle with a lock of its own lets GetPeaks read samples without holding the writer
  // lock that ReadFrames and WriteFrames use.
  d.Reader.Open(fileName, TRiffOpenMode::ReadOnly);
  return true;
}

void TWaveDatei::TakeData(const std::string& fileName, TOpenedData& d) {
  std::lock_guard<std::recursive_mutex> guard(writerLock_);
  std::lock_guard<std::mutex> r(readerLock_);
  // Swapping leaves the old handles in d, so the caller decides when they close. Both locks are
  // held until all fields match the new file, so no read mixes the new offset with the old handle.
  writer_.Swap(d.Writer);
  reader_.Swap(d.Reader);
  std::swap(riffChunk_, d.Riff);
  std::swap(dataChunk_, d.Data);
  readOnly_ = d.ReadOnly;
  // The sizes of the file in use were written with its frames; another writer's file
  // is not given them.
  written_ = false;
  formatTag_ = d.FormatTag;
  channels_ = d.Channels;
  samplesPerSec_ = d.SamplesPerSec;
  avgBytesPerSec_ = d.AvgBytesPerSec;
  blockAlign_ = d.BlockAlign;
  bitsPerSample_ = d.BitsPerSample;
  extraSize_ = d.ExtraSize;
  dataOffset_ = dataChunk_.DataOffset;
  dataSize_ = int64_t(dataChunk_.Size);
  stamp_ = d.Stamp;
  SetFileName(fileName);
  folder_ = fs::path(fileName).parent_path();
  if (folder_.empty()) folder_ = ".";
  open_.store(true);
}

// The writer lock is given back before the cache opens: the cache lock comes first
// wherever both are held.
bool TWaveDatei::OpenData(const std::string& fileName) {
  TOpenedData data;
  if (!ReadData(fileName, data)) return false;
  TakeData(fileName, data);
  return true;
}

fs::path TWaveDatei::TempCacheFileName(const std::string& waveFileName) {
  // The tag is a checksum of the full path in lower case, so Song.wav in two folders gets two
  // caches, while another spelling in case or with dots leads to the same one.
  const fs::path full = fs::absolute(fs::path(waveFileName)).lexically_normal();
  char tag[16];
  std::snprintf(tag, sizeof tag, "_%08X", CalcCRC32(LowerCase(full.string())));
  return TempPath / (fs::path(waveFileName).stem().string() + tag + ".WIF");
}

bool TWaveDatei::CacheLengthFits() {
  // A rebuilt cache has frame count div 200 records; one written while recording may
  // have a record for the last partial piece.
  const int64_t size = cache_.FileSize();
  // 1050 frames make 5 whole records, so 5 or 6 are accepted. Contents are not compared.
  const int64_t records = GetSampleCount() / FramesPerCacheRecord;
  return size >= 0 && size % kRecordBytes == 0 && (size / kRecordBytes == records || size / kRecordBytes == records + 1);
}

bool TWaveDatei::OpenCache() {
  std::lock_guard<std::recursive_mutex> guard(cacheLock_);
  const std::string beside = fs::path(GetFileName()).replace_extension(".WIF").string();
  const std::string inTemp = TempCacheFileName(GetFileName()).string();
  // The place beside the wave file is tried first, then the temporary folder. In each, an existing
  // cache is opened before a new one is created, so one that fits is not computed again.
  for (const std::string& name : {beside, inTemp}) {
    // For a write-protected wave file the cache beside it is only read; if its length does not
    // fit, the one in the temporary folder is used.
    const bool tryReadOnly = readOnly_ && name == beside;
    if (cache_.Open(name, tryReadOnly ? TRiffOpenMode::ReadOnly : TRiffOpenMode::ReadWrite)) {
      // RebuildWaveformCache reopens the cache by this name, so it must be set first.
      cacheFileName_ = name;
      if (CacheLengthFits()) return true;
      // A cache of another length belongs to another state of the file: recompute it
      // where it can be written, else go on to the temporary folder.
      if (cache_.IsWritable()) {
        RebuildWaveformCache(0, GetSampleCount(), true);
        return true;
      }
      cache_.Close();
      continue;
    }
    if (cache_.Open(name, TRiffOpenMode::Create)) {
      cacheFileName_ = name;
      RebuildWaveformCache(0, GetSampleCount(), true);
      return true;
    }
  }
  // Without a cache the file still works: GetPeaks reads samples instead, and the empty name keeps
  // RebuildWaveformCache from creating a cache file.
  cacheFileName_.clear();
  return false;
}

void TWaveDatei::Close() {
  {
    std::lock_guard<std::recursive_mutex> guard(writerLock_);
    open_.store(false);
    {
      std::lock_guard<std::mutex> r(readerLock_);
      reader_.Close();
    }
    if (writer_.IsOpen()) {
      // Only a file that was written gets its sizes corrected: one that was only played
      // stays as it was, whatever its chunks say.
      if (writer_.IsWritable() && written_) WriteSizesLocked();
      writer_.Close();
    }
    dataOffset_ = 0;
    dataSize_ = 0;
  }
  // Taken after the writer lock is released. RebuildWaveformCache holds this lock while ReadFrames
  // waits for the writer lock, so nesting them the other way could block both threads forever.
  std::lock_guard<std::recursive_mutex> c(cacheLock_);
  cache_.Close();
  DeleteLevelFiles();
}

void TWaveDatei::Reopen() {
  const std::string name = GetFileName();
  // An object that failed to reopen has lost its name, so further calls do nothing. The cache is
  // accepted by its length here, which is why TTrackbounceToWave::Run removes the old one before
  // it calls this.
  if (name.empty() || !ReplaceData(name)) return;
  std::lock_guard<std::recursive_mutex> c(cacheLock_);
  OpenCacheAgain();
}

// Cache lock held: the waveform cache and its level files made anew for the file in use.
void TWaveDatei::OpenCacheAgain() {
  cache_.Close();
  DeleteLevelFiles();
  OpenCache();
  BuildLevelFiles(false);
}

// The file as it is now takes the place of the one in use in one step, so reads meanwhile
// still get the old file's frames; the object is closed when it no longer opens.
bool TWaveDatei::ReplaceData(const std::string& name) {
  TOpenedData data;
  if (!ReadData(name, data)) {
    Close();
    SetFileName("");
    return false;
  }
  TakeData(name, data);
  // The old file's handles go without its sizes: they were written with its frames, and
  // a file another program wrote must not get them.
  data.Writer.Close();
  data.Reader.Close();
  return true;
}

bool TWaveDatei::ReloadIfChanged() {
  const std::string name = GetFileName();
  if (name.empty()) return false;
  std::error_code ec;
  // Read before the lock is taken, so a slow disk does not hold up other threads. A file that has
  // vanished sets ec and counts as unchanged: the object goes on with its open handles.
  const fs::file_time_type now = fs::last_write_time(fs::path(name), ec);
  {
    std::lock_guard<std::recursive_mutex> guard(writerLock_);
    if (ec || now == stamp_) return false;
  }
  WaveManagerLog("Wave-file [" + name + "] changed on disk: reloaded.");
  if (!ReplaceData(name)) return true;
  // The cache describes the old samples, whatever its length.
  std::lock_guard<std::recursive_mutex> c(cacheLock_);
  if (cache_.IsOpen() && cache_.IsWritable()) {
    RebuildWaveformCache(0, GetSampleCount(), false);
  } else {
    OpenCacheAgain();
  }
  return true;
}

bool TWaveDatei::WriteSizesLocked() {
  // The RIFF chunk spans the whole file after its header; the data chunk what it holds.
  bool ok = true;
  // Writer lock held by the caller. A size is written only when it differs, so a header that
  // already fits is left alone.
  if (dataChunk_.Size != uint32_t(dataSize_)) {
    dataChunk_.Size = uint32_t(dataSize_);
    ok = writer_.WriteChunkSize(dataChunk_) && ok;
  }
  const int64_t riffSize = writer_.FileSize() - riffChunk_.DataOffset;
  // Only a RIFF chunk at the start of the file can span all of it; one whose size would not fit 32
  // bits keeps its old value.
  if (riffChunk_.HeaderOffset == 0 && riffSize >= 0 && riffSize + 4 <= int64_t(UINT32_MAX) &&
      riffChunk_.Size != uint32_t(riffSize)) {
    riffChunk_.Size = uint32_t(riffSize);
    ok = writer_.WriteChunkSize(riffChunk_) && ok;
  }
  return ok;
}

namespace {

std::mutex gNewWaveFormatLock;
TNewWaveFormatQuery gNewWaveFormatQuery;

TNewWaveFormatQuery NewWaveFormatQuery() {
  std::lock_guard<std::mutex> lock(gNewWaveFormatLock);
  // Returns a copy, so the query runs without the lock held and may take its time or install
  // another one.
  return gNewWaveFormatQuery;
}

}  // namespace

void SetNewWaveFormatQuery(TNewWaveFormatQuery query) {
  std::lock_guard<std::mutex> lock(gNewWaveFormatLock);
  gNewWaveFormatQuery = std::move(query);
}

bool TWaveDatei::CreateNewFile(const std::string& fileName, int32_t channels, bool overwrite, int32_t sampleRate) {
  Close();
  SetFileName("");
  if (!HasWavExtension(fileName)) return false;
  std::error_code ec;
  if (!overwrite && fs::exists(fileName, ec)) return false;
  // Zero channels means that the format is to be asked for. The range checks come after it, so
  // they cover the answers too.
  if (channels == 0) {
    const TNewWaveFormatQuery query = NewWaveFormatQuery();
    if (!query || !query(channels, sampleRate)) return false;
  }
  if (channels != 1 && channels != 2) return false;
  if (sampleRate <= 0) return false;
  {
    std::lock_guard<std::recursive_mutex> guard(writerLock_);
    platform::TRiffFile file;
    if (!file.Open(fileName, TRiffOpenMode::Create)) return false;
    const uint16_t align = uint16_t(channels * 2);
    std::vector<uint8_t> bytes;
    // A new file starts with 200 silent frames, one whole cache record. In stereo that is 800 data
    // bytes, a RIFF size of 838 and a file of 846 bytes.
    const uint32_t dataBytes = uint32_t(FramesPerCacheRecord) * align;
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    Put32(bytes, 4 + 8 + 18 + 8 + dataBytes);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(bytes, 18);
    Put16(bytes, 1);
    Put16(bytes, uint16_t(channels));
    Put32(bytes, uint32_t(sampleRate));
    Put32(bytes, uint32_t(sampleRate) * align);
    Put16(bytes, align);
    Put16(bytes, 16);
    Put16(bytes, 0);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    Put32(bytes, dataBytes);
    bytes.resize(bytes.size() + dataBytes, 0);
    if (file.Write(bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size())) return false;
  }
  Open(fileName);
  return IsOpen();
}

// ---------------------------------------------------------------------------------------
// Sizes

int32_t TWaveDatei::GetSampleCount() {
  std::lock_guard<std::recursive_mutex> guard(writerLock_);
  if (!open_.load() || blockAlign_ == 0) return 0;
  // A partial frame at the end is not counted: 1003 bytes in stereo are 250 frames. The cap keeps
  // the count within the 32-bit return type.
  return int32_t(std::min<int64_t>(dataSize_ / blockAlign_, INT32_MAX));
}

int64_t TWaveDatei::GetFileSize() {
  std::lock_guard<std::recursive_mutex> guard(writerLock_);
  return std::max<int64_t>(0, writer_.FileSize());
}

int64_t TWaveDatei::GetLengthMS() {
  if (samplesPerSec_ == 0) return 0;
  // Multiplied in 64 bits: a minute at 44100 Hz is 2646000 frames, and times 1000 that passes the
  // signed 32-bit range.
  return int64_t(GetSampleCount()) * 1000 / samplesPerSec_;
}

int64_t TWaveDatei::GetFreeDiskFrames() {
  const int64_t bytes = platform::AvailableDiskBytes(folder_);
  // Space that cannot be determined counts as unlimited, so writes are tried and not refused in
  // advance.
  if (bytes < 0 || blockAlign_ == 0) return std::numeric_limits<int64_t>::max();
  return std::max<int64_t>(0, bytes / blockAlign_);
}

// ---------------------------------------------------------------------------------------
// Frames

int32_t TWaveDatei::ReadFrames(int32_t startFrame, int32_t maxFrames, int32_t bufferBytes, void* buffer) {
  std::lock_guard<std::recursive_mutex> guard(writerLock_);
  if (!open_.load() || startFrame < 0 || maxFrames <= 0 || bufferBytes <= 0 || !buffer) return 0;
  const int64_t align = blockAlign_;
  const int64_t first = int64_t(startFrame) * align;
  if (first >= dataSize_) return 0;
  // Reads end at the data chunk's end, so chunks after it never pass for samples.
  int64_t want = std::min<int64_t>(int64_t(maxFrames) * align, int64_t(bufferBytes) / align * align);
  // With 1000 stereo frames in the file, a request for 300 from frame 900 is cut to 400 bytes, 100
  // frames.
  want = std::min(want, dataSize_ - first);
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < want) {
    const int64_t piece = std::min<int64_t>(ReadPieceBytes, want - done);
    const int64_t n = writer_.ReadAt(dataOffset_ + first + done, out + done, piece);
    if (n < 0) return 0;
    done += n;
    if (n < piece) break;
  }
  return int32_t(done / align);
}

int32_t TWaveDatei::WriteFrames(int32_t startFrame, int32_t frameCount, int32_t bufferBytes, const void* buffer) {
  if (!open_.load() || readOnly_ || startFrame < 0 || frameCount <= 0 || !buffer || blockAlign_ == 0) return 0;
  const int64_t align = blockAlign_;
  // Only whole frames the buffer holds are written: 4001 bytes in stereo limit the count to 1000.
  frameCount = int32_t(std::min<int64_t>(frameCount, bufferBytes / align));
  if (frameCount <= 0) return 0;
  // Only growth needs room. With 1000 frames in the file, 300 frames from 900 on need space for
  // 200; a write within the present length passes even on a full disk.
  if (GetFreeDiskFrames() < int64_t(startFrame) + frameCount - GetSampleCount()) return 0;

  int32_t written = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(writerLock_);
    const int64_t fileEnd = writer_.FileSize();
    // RIFF chunks start at even offsets, so an odd data size is followed by a pad byte that its
    // chunk size does not count.
    const int64_t paddedData = dataSize_ + (dataSize_ & 1);
    const int64_t trailing = std::max<int64_t>(0, fileEnd - (dataOffset_ + paddedData));
    // The RIFF sizes are 32 bits: a write that would make the file larger than they
    // count writes what still fits.
    const int64_t riffRoom = int64_t(UINT32_MAX) + 8 - (dataOffset_ + trailing);
    const int64_t maxData = std::min<int64_t>(riffRoom, int64_t(UINT32_MAX)) / align * align;
    const int64_t first = int64_t(startFrame) * align;
    int64_t bytes = int64_t(frameCount) * align;
    if (first + bytes > maxData) bytes = std::max<int64_t>(0, (maxData - first) / align * align);
    if (bytes <= 0) return 0;
    // Set before the first byte is changed, so Close corrects the sizes even when this write fails
    // half way.
    written_ = true;
    const int64_t end = first + bytes;
    if (end > dataSize_) {
      const int64_t newPadded = end + (end & 1);
      // Chunks after the data move up byte for byte before the data grows into them.
      if (trailing > 0 && !writer_.MoveBytes(dataOffset_ + paddedData, dataOffset_ + newPadded, trailing)) return 0;
      if (first > dataSize_) {
        // A write past the end leaves silence between, not the bytes that stood there.
        static const std::array<uint8_t, 4096> zeros{};
        // Done after the move, in pieces of up to 4096 bytes, so the silence does not overwrite
        // the chunks that stood behind the data.
        for (int64_t at = dataSize_; at < first;) {
          const int64_t n = std::min<int64_t>(int64_t(zeros.size()), first - at);
          if (writer_.WriteAt(dataOffset_ + at, zeros.data(), n) != n) return 0;
          at += n;
        }
      }
      if (trailing > 0 && (end & 1)) {
        const uint8_t pad = 0;
        writer_.WriteAt(dataOffset_ + end, &pad, 1);
      }
    }
    const int64_t n = writer_.WriteAt(dataOffset_ + first, buffer, bytes);
    if (n <= 0) return 0;
    written = int32_t(n / align);
    // Grows by what was really written and never shrinks, so an overwrite inside the file keeps
    // the length.
    if (first + int64_t(written) * align > dataSize_) dataSize_ = first + int64_t(written) * align;
    WriteSizesLocked();
    // Our own writes are no change from outside.
    std::error_code ec;
    stamp_ = fs::last_write_time(fs::path(GetFileName()), ec);
  }

  // The cache follows in pieces of 200 frames counted from the write's first frame.
  std::lock_guard<std::recursive_mutex> c(cacheLock_);
  if (!cache_.IsOpen() || !cache_.IsWritable()) return written;
  const auto* samples = static_cast<const int16_t*>(buffer);
  const int32_t perFrame = channels_;
  int32_t peakL = 0;
  int32_t peakR = 0;
  for (int32_t piece = 0; piece < written; piece += FramesPerCacheRecord) {
    const int32_t frames = std::min(FramesPerCacheRecord, written - piece);
    TWavePeakRecord record;
    ComputeRecord(samples + int64_t(piece) * perFrame, frames, record);
    // A write of 500 frames at frame 400 gives pieces of 200, 200 and 100 frames, stored as
    // records 2, 3 and 4.
    const int64_t index = (int64_t(startFrame) + piece) / FramesPerCacheRecord;
    cache_.WriteAt(index * kRecordBytes, &record, kRecordBytes);
    peakL = std::max({peakL, std::abs(int32_t(record.MaxL)), std::abs(int32_t(record.MinL))});
    if (IsStereo()) peakR = std::max({peakR, std::abs(int32_t(record.MaxR)), std::abs(int32_t(record.MinR))});
  }
  int32_t old = writePeakL_.load();
  // Raises the stored peak only if this one is greater. A failed exchange loads the current value
  // into old, so a higher peak from another thread is kept.
  while (peakL > old && !writePeakL_.compare_exchange_weak(old, peakL)) {
  }
  old = writePeakR_.load();
  while (peakR > old && !writePeakR_.compare_exchange_weak(old, peakR)) {
  }
  return written;
}

void TWaveDatei::ComputeRecord(const int16_t* samples, int32_t frames, TWavePeakRecord& record) const {
  // The threshold sets where the extremes start. With 0, samples between 100 and 300 give 0 and
  // 300, a bar from the zero line; with 32767 they give 100 and 300.
  const int32_t t = displayThreshold_;
  int32_t maxL = -t, minL = t, maxR = -t, minR = t;
  for (int32_t i = 0; i < frames; ++i) {
    const int32_t l = samples[int64_t(i) * channels_];
    const int32_t r = channels_ == 2 ? samples[int64_t(i) * 2 + 1] : l;
    maxL = std::max(maxL, l);
    minL = std::min(minL, l);
    maxR = std::max(maxR, r);
    minR = std::min(minR, r);
  }
  record.MaxL = int16_t(std::clamp(maxL, -32768, 32767));
  record.MinL = int16_t(std::clamp(minL, -32768, 32767));
  record.MaxR = int16_t(std::clamp(maxR, -32768, 32767));
  record.MinR = int16_t(std::clamp(minR, -32768, 32767));
}

// ---------------------------------------------------------------------------------------
// Display mode and envelopes

void TWaveDatei::SetDisplayMode(TWaveDarstellung mode) { displayThreshold_ = mode == Linie ? 32767 : 0; }

TWaveDarstellung TWaveDatei::GetDisplayMode() const { return displayThreshold_ != 0 ? Linie : Balken; }

TWavePeakRecord TWaveDatei::Aggregate(const TWavePeakRecord* records, int32_t count) const {
  const int32_t t = displayThreshold_;
  int32_t maxL = -t, minL = t, maxR = -t, minR = t;
  for (int32_t i = 0; i < count; ++i) {
    maxL = std::max<int32_t>(maxL, records[i].MaxL);
    minL = std::min<int32_t>(minL, records[i].MinL);
    maxR = std::max<int32_t>(maxR, records[i].MaxR);
    minR = std::min<int32_t>(minR, records[i].MinR);
  }
  return {int16_t(maxL), int16_t(minL), int16_t(maxR), int16_t(minR)};
}

int32_t TWaveDatei::ChooseCacheLevel(int64_t columnWidth, int64_t& span, int32_t& recordsPerColumn) const {
  recordsPerColumn = 0;
  span = 0;
  // columnWidth is in ten-thousandths of a frame. Up to 200 frames per column a cache record is
  // too coarse, and -1 sends GetPeaks to the samples.
  if (columnWidth <= int64_t(FramesPerCacheRecord) * 10000) return -1;
  int32_t level = 0;
  span = FramesPerCacheRecord;
  int64_t levelSpan = int64_t(FramesPerCacheRecord) * LevelFactor * LevelFactor * LevelFactor;
  // Goes from the coarsest level to the finest and takes the first one that is open and whose
  // records are no wider than a column; with none, level 0, the cache itself, remains.
  for (int32_t n = LevelCount; n >= 1; --n) {
    if (columnWidth >= levelSpan * 10000 && levels_[n - 1].IsOpen()) {
      level = n;
      span = levelSpan;
      break;
    }
    levelSpan /= LevelFactor;
  }
  // At level 0 a column of 1000 frames takes 5 records. The upper limit of 200 is what scratch_
  // must be able to hold in GetPeaks.
  const double perColumn = std::nearbyint(double(columnWidth) / double(span) / 10000.0);
  recordsPerColumn = int32_t(std::clamp(perColumn, 1.0, 200.0));
  return level;
}

bool TWaveDatei::GetPeaks(TWavePeakRecord* items, int32_t firstIndex, int64_t endPos, int64_t startPos,
                          int32_t lastIndex) {
  if (!items || lastIndex < firstIndex) return false;
  const int64_t frames = GetSampleCount();
  const auto zeroAll = [&] {
    for (int32_t i = firstIndex; i <= lastIndex; ++i) items[i] = TWavePeakRecord{};
  };
  // The positions are ten-thousandths of a frame too. A range that misses the file, or a file of
  // fewer than two frames, clears the items, so no old values are drawn.
  if (!IsOpen() || frames <= 1 || endPos < startPos || startPos >= frames * 10000 || endPos <= 0) {
    zeroAll();
    return false;
  }
  // Distance between column starts: the last column begins at endPos. 1000 frames over the indexes
  // 0 to 10 give 100 frames per column. For a single column the divisor is 1 and the whole range
  // is its width.
  const int64_t w = std::llround(double(endPos - startPos) / double(std::max(1, lastIndex - firstIndex)));
  bool any = false;
  int64_t span = 0;
  int32_t perColumn = 0;
  const int32_t level = cache_.IsOpen() ? ChooseCacheLevel(w, span, perColumn) : -1;
  if (w > int64_t(FramesPerCacheRecord) * 10000 && level >= 0) {
    std::lock_guard<std::recursive_mutex> c(cacheLock_);
    platform::TRiffFile& file = level == 0 ? cache_ : levels_[level - 1];
    for (int32_t i = firstIndex; i <= lastIndex; ++i) {
      const int64_t p = startPos + w * (i - firstIndex);
      // Position 12345678 is frame 1235, which falls in record 6 of the cache at 200 frames a
      // record.
      const int64_t index = std::llround(double(p) / 10000.0) / span;
      const int64_t got = file.ReadAt(index * kRecordBytes, scratch_.data(), perColumn * kRecordBytes);
      const int32_t records = got > 0 ? int32_t(got / kRecordBytes) : 0;
      if (records == 0) {
        items[i] = TWavePeakRecord{};
        continue;
      }
      items[i] = Aggregate(scratch_.data(), records);
      any = true;
    }
    return any;
  }
  // One frame is added so that even a column narrower than a frame reads something; line mode
  // reads one more. A width of 100 frames gives 101 or 102, and 200 is the limit sampleScratch_
  // has to hold.
  int32_t perCol = int32_t(std::min<int64_t>(w / 10000 + 1 + (GetDisplayMode() == Linie ? 1 : 0), 200));
  std::lock_guard<std::mutex> r(readerLock_);
  for (int32_t i = firstIndex; i <= lastIndex; ++i) {
    const int64_t p = startPos + w * (i - firstIndex);
    const int64_t frame = std::llround(double(p) / 10000.0);
    items[i] = TWavePeakRecord{};
    if (frame < 0 || frame >= frames) continue;
    const int32_t n = int32_t(std::min<int64_t>(perCol, frames - frame));
    const int64_t got = reader_.ReadAt(dataOffset_ + frame * blockAlign_, sampleScratch_.data(), int64_t(n) * blockAlign_);
    if (got < blockAlign_) continue;
    ComputeRecord(sampleScratch_.data(), int32_t(got / blockAlign_), items[i]);
    any = true;
  }
  return any;
}

void TWaveDatei::GetRangePeak(int32_t& peakL, int32_t& peakR, int32_t toFrame, int32_t fromFrame) {
  TWavePeakRecord item;
  const int64_t start = int64_t(fromFrame) * 10000;
  const int64_t end = (int64_t(fromFrame) + std::max(1, toFrame - fromFrame)) * 10000;
  // One item makes a single column as wide as the range. Up to 200 frames the result comes from
  // the samples, above that from the cache or a level file if the cache is open.
  GetPeaks(&item, 0, end, start, 0);
  // Widened to 32 bits before the sign changes: -32768 gives 32768, which a signed 16-bit value
  // cannot hold.
  peakL = std::max<int32_t>(item.MaxL, -int32_t(item.MinL));
  peakR = std::max<int32_t>(item.MaxR, -int32_t(item.MinR));
}

void GetBufferPeaks(const TWaveDatei& waveFile, int32_t& peakL, int32_t& peakR, int32_t byteCount, const void* samples) {
  const auto* s = static_cast<const int16_t*>(samples);
  if (!waveFile.IsStereo()) {
    peakL = 0;
    const int32_t count = (std::max(0, byteCount) + 1) / 2;
    for (int32_t i = 0; i < count; ++i) peakL = std::max(peakL, std::abs(int32_t(s[i])));
    // Mono leaves peakR as the caller passed it in.
    return;
  }
  peakL = 0;
  peakR = 0;
  const int32_t frames = (std::max(0, byteCount) + 3) / 4;
  for (int32_t i = 0; i < frames; ++i) {
    peakL = std::max(peakL, std::abs(int32_t(s[2 * i])));
    peakR = std::max(peakR, std::abs(int32_t(s[2 * i + 1])));
  }
}

// ---------------------------------------------------------------------------------------
// Cache and level files

void TWaveDatei::RebuildWaveformCache(int32_t fromFrame, int32_t toFrame, bool showProgress) {
  // The level files summarise the cache, so they go before it changes and are made anew at the
  // end, even for a short range.
  CloseLevelFiles();
  const int32_t frames = GetSampleCount();
  // Both ends are rounded down to whole records: 450 to 1290 becomes 400 to 1200.
  fromFrame = std::max(0, fromFrame) / FramesPerCacheRecord * FramesPerCacheRecord;
  toFrame = std::min(toFrame, frames) / FramesPerCacheRecord * FramesPerCacheRecord;
  // A range inside one record, such as 450 to 550, becomes 400 to 400. The loop still recomputes
  // that record because it includes toFrame, but progress is off, as its share would divide by
  // zero.
  if (fromFrame >= toFrame) {
    toFrame = fromFrame;
    showProgress = false;
  }
  IProgressDisplay& progress = ProgressDisplay();
  constexpr int64_t kProgressMax = 500;
  const uint32_t rate = samplesPerSec_;
  if (showProgress) {
    progress.Begin("Calculating graphic-data...", kProgressMax);
    progress.SetTexts("File: " + GetFileName(), "From: " + FramesText(fromFrame, rate) + " to " +
                                                    FramesText(toFrame, rate) + ". Position: " + FramesText(fromFrame, rate));
  }
  {
    std::lock_guard<std::recursive_mutex> c(cacheLock_);
    if (!cacheFileName_.empty()) {
      cache_.Close();
      if (!cache_.Open(cacheFileName_, TRiffOpenMode::ReadWrite)) cache_.Open(cacheFileName_, TRiffOpenMode::Create);
    }
    if (cache_.IsOpen() && cache_.IsWritable()) {
      std::array<int16_t, 2 * FramesPerCacheRecord> block{};
      int64_t lastPosition = -1;
      // Up to and including toFrame: the last whole block when frames is a multiple of 200.
      for (int32_t frame = fromFrame; frame <= toFrame && frame + FramesPerCacheRecord <= frames;
           frame += FramesPerCacheRecord) {
        const int32_t got = ReadFrames(frame, FramesPerCacheRecord, int32_t(sizeof block), block.data());
        TWavePeakRecord record;
        ComputeRecord(block.data(), got, record);
        if (cache_.WriteAt(int64_t(frame / FramesPerCacheRecord) * kRecordBytes, &record, kRecordBytes) != kRecordBytes)
          break;
        if (showProgress && toFrame > fromFrame) {
          const int64_t position =
              std::llround(double(frame - fromFrame) / double(toFrame - fromFrame) * double(kProgressMax));
          if (position != lastPosition) {
            lastPosition = position;
            progress.SetPosition(position);
          }
        }
      }
      const int64_t wanted = int64_t(frames / FramesPerCacheRecord) * kRecordBytes;
      // Records left from a longer state of the file are cut off, so the length fits at the next
      // open.
      if (cache_.FileSize() > wanted) cache_.Truncate(wanted);
    }
  }
  if (showProgress) progress.End();
  BuildLevelFiles(true);
}

void TWaveDatei::DeleteLevelFiles() {
  // Cache lock held by the callers. A name is set only for a file this object created, so nothing
  // else is removed.
  for (int32_t n = 0; n < LevelCount; ++n) {
    levels_[n].Close();
    if (!levelNames_[n].empty()) {
      std::error_code ec;
      fs::remove(levelNames_[n], ec);
      levelNames_[n].clear();
    }
  }
}

void TWaveDatei::CloseLevelFiles() {
  std::lock_guard<std::recursive_mutex> c(cacheLock_);
  DeleteLevelFiles();
}

void TWaveDatei::BuildLevelFiles(bool force) {
  std::lock_guard<std::recursive_mutex> c(cacheLock_);
  if (!cache_.IsOpen()) return;
  if (!force && levels_[0].IsOpen() && levels_[1].IsOpen() && levels_[2].IsOpen()) return;
  DeleteLevelFiles();
  WaveLog("Creating temporary graphic files...");
  if (GetFreeDiskFrames() < GetSampleCount() / 2000) {
    WaveLog("no free space on disk...");
    // Missing level files only cost speed: ChooseCacheLevel passes over closed ones and uses the
    // cache.
    return;
  }
  // Read in runs of many groups: one level of a long file has millions of records.
  constexpr int32_t kGroupsPerRun = 512;
  std::vector<TWavePeakRecord> run(size_t(LevelFactor) * kGroupsPerRun);
  for (int32_t n = 1; n <= LevelCount; ++n) {
    char ext[8];
    std::snprintf(ext, sizeof ext, ".WI%d", n);
    const std::string name = fs::path(cacheFileName_).replace_extension(ext).string();
    if (!levels_[n - 1].Open(name, TRiffOpenMode::Create)) {
      DeleteLevelFiles();
      return;
    }
    levelNames_[n - 1] = name;
    // Each level is made from the one before it, so its records span LevelFactor times as many
    // frames.
    platform::TRiffFile& source = n == 1 ? cache_ : levels_[n - 2];
    std::vector<TWavePeakRecord> out;
    bool last = false;
    int64_t written = 0;
    for (int64_t at = 0; !last; at += int64_t(run.size()) * kRecordBytes) {
      const int64_t got = source.ReadAt(at, run.data(), int64_t(run.size()) * kRecordBytes);
      const int32_t records = got > 0 ? int32_t(got / kRecordBytes) : 0;
      // A run that is not full is the last. When the records fill the runs exactly, one more read
      // returns none and ends the loop.
      last = records < int32_t(run.size());
      out.clear();
      for (int32_t g = 0; g < records; g += LevelFactor) {
        // Each group's own extremes, starting from its first record.
        const int32_t end = std::min(records, g + LevelFactor);
        TWavePeakRecord r = run[size_t(g)];
        for (int32_t i = g + 1; i < end; ++i) {
          r.MaxL = std::max(r.MaxL, run[size_t(i)].MaxL);
          r.MinL = std::min(r.MinL, run[size_t(i)].MinL);
          r.MaxR = std::max(r.MaxR, run[size_t(i)].MaxR);
          r.MinR = std::min(r.MinR, run[size_t(i)].MinR);
        }
        out.push_back(r);
      }
      const int64_t bytes = int64_t(out.size()) * kRecordBytes;
      if (bytes > 0 && levels_[n - 1].WriteAt(written, out.data(), bytes) != bytes) {
        DeleteLevelFiles();
        WaveLog("no free space on disk...");
        return;
      }
      written += bytes;
    }
  }
}

bool TWaveDatei::IsCompatibleFile(const std::string& fileName) {
  TWaveDatei other(dynamic_cast<TGlobalWaveDateiManager*>(Owner()));
  other.Open(fileName);
  // A file that failed to open has no name left and is not compatible. Otherwise channels, rate
  // and block align decide; length plays no part.
  return other.IsOpen() && other.GetFileName() == fileName && other.channels_ == channels_ &&
         other.samplesPerSec_ == samplesPerSec_ && other.blockAlign_ == blockAlign_;
}
