// The sample edits of a wave file. They work in place through ReadFrames and WriteFrames
// with one buffer of at most 800 bytes, so the cache records of every written frame
// follow as they go.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveDatei.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/ProgressDisplay.h"
#include "foundation/UserDialogs.h"
#include "platform/DiskSpace.h"

namespace {

namespace fs = std::filesystem;

// Caption shared by the message boxes that refuse an edit before it has changed anything.
constexpr const char* kEditErrorCaption = "Error editing wave-data";

// Runs f when the scope is left, by a return or by an exception. The edits hold one that calls
// EndEdit with landed captured by reference, so the value landed has at the exit decides between
// keeping the edit and undoing it. It must be a named local: a temporary would run f at once.
template <typename F>
struct TOnLeave {
  F f;
  ~TOnLeave() { f(); }
};
// Lets TOnLeave x{lambda} deduce F; before C++20 an aggregate has no such deduction of its own.
template <typename F>
TOnLeave(F) -> TOnLeave<F>;

// Shown for the whole edit, also when an exception passes.
class TEditProgress {
 public:
  // The display is shared, not owned: Begin here is paired with End in the destructor, so each
  // early return of an edit still closes it.
  TEditProgress(const std::string& caption, int64_t maximum) : display_(ProgressDisplay()) {
    display_.Begin(caption, maximum);
  }
  ~TEditProgress() { display_.End(); }
  // A copy would call End a second time for the same Begin.
  TEditProgress(const TEditProgress&) = delete;
  TEditProgress& operator=(const TEditProgress&) = delete;
  IProgressDisplay& Display() { return display_; }

 private:
  IProgressDisplay& display_;
};

// sample x factor / 1000, halves rounded away from zero, held to -32767..32767.
int16_t EditScaleSample(int32_t sample, int32_t factor) {
  // Rounding works on the magnitude, so that positive and negative samples behave alike: 3 at
  // factor 500 gives 1500, plus 500 is 2000, so 2; -3 gives -2.
  const int64_t product = int64_t(sample) * factor;
  const int64_t magnitude = (std::llabs(product) + 500) / 1000;
  const int64_t value = product < 0 ? -magnitude : magnitude;
  // The lower limit is -32767, so a sample of -32768 becomes -32767 even at factor 1000; all other
  // samples pass that factor unchanged.
  return int16_t(std::clamp<int64_t>(value, -32767, 32767));
}

// The sum is formed in 32 bits and limited only then, so 30000 + 10000 gives 32767 instead of
// wrapping to a negative sample.
int16_t EditMixSamples(int32_t a, int32_t b) { return int16_t(std::clamp(a + b, -32767, 32767)); }

// numerator / denominator rounded half away from zero (denominator > 0).
int64_t EditRoundDiv(int64_t numerator, int64_t denominator) {
  // Doubling both sides adds the half without losing it for odd denominators: 5 / 2 becomes (10 +
  // 2) / 4 = 3, and 7 / 3 becomes (14 + 3) / 6 = 2.
  const int64_t magnitude = (std::llabs(numerator) * 2 + denominator) / (2 * denominator);
  return numerator < 0 ? -magnitude : magnitude;
}

// Per mille to percent with the six decimals of %f: 755 gives 75.500000.
std::string EditPercentText(int64_t perMille) {
  char text[48];
  std::snprintf(text, sizeof text, "%f", double(perMille) / 10.0);
  return text;
}

void EditLog(const std::string& text) { WaveManagerLog(text); }

// Copies count frames from source at from to target at to in buffer-sized steps; the
// frames done, fewer at the first short read or write. onStep gets the frames done so far.
template <typename OnStep>
int32_t EditTransfer(TWaveDatei& source, int32_t from, TWaveDatei& target, int32_t to, int32_t count,
                     std::vector<int16_t>& buffer, int32_t step, OnStep onStep) {
  // The buffer holds 16-bit samples, so its size in bytes is twice its element count; step must
  // not ask for more frames than fit in it.
  const int32_t bytes = int32_t(buffer.size() * 2);
  int32_t done = 0;
  while (done < count) {
    const int32_t got = source.ReadFrames(from + done, std::min(step, count - done), bytes, buffer.data());
    // Nothing read, at the end of the data or on an error, ends the copy; the caller sees it
    // because the result stays below count.
    if (got <= 0) break;
    const int32_t put = target.WriteFrames(to + done, got, bytes, buffer.data());
    // A negative result of the write must not take back frames already counted.
    done += std::max(0, put);
    onStep(done);
    // A short write ends the copy: going on would leave a gap between the frames written and the
    // next ones.
    if (put < got) break;
  }
  return done;
}

// The journal: a magic, the file's size before the edit, pieces (offset, length, bytes)
// and an end mark. One without its end mark was cut short before the edit began.
constexpr char kJournalMagic[8] = {'O', 'R', 'V', 'W', 'J', 'N', 'L', '1'};
// Written after all pieces, so its presence at the very end of the journal shows that everything
// before it was written too.
constexpr char kJournalEnd[8] = {'J', 'N', 'L', 'D', 'O', 'N', 'E', '!'};
// Step size for copying into and out of the journal, not a limit for a recorded piece: a longer
// piece is moved in several steps through one buffer.
constexpr int64_t kJournalPiece = 65536;

// Appends at the descriptor's current position. A short write goes on with the rest, a signal
// repeats the call, and a write of no bytes counts as failure so that the loop cannot spin.
bool WriteWhole(int fd, const void* data, int64_t count) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (count > 0) {
    const ssize_t n = ::write(fd, p, size_t(count));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    count -= n;
  }
  return true;
}

// pread or pwrite until the whole count has moved (a short count goes on, EINTR repeats).
template <class Io, class Byte>
bool MoveWholeAt(Io io, int fd, int64_t offset, Byte* p, int64_t count) {
  // The offset is passed with each call and the descriptor's own position is neither used nor
  // moved. A result of 0, which for pread means the end of the file, is a failure because the full
  // count was asked for.
  while (count > 0) {
    const ssize_t n = io(fd, p, size_t(count), off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += n;
    count -= n;
  }
  return true;
}

// True only when all count bytes were there; a file that ends earlier gives false, with data
// partly filled.
bool ReadWholeAt(int fd, int64_t offset, void* data, int64_t count) {
  return MoveWholeAt(::pread, fd, offset, static_cast<uint8_t*>(data), count);
}

bool WriteWholeAt(int fd, int64_t offset, const void* data, int64_t count) {
  return MoveWholeAt(::pwrite, fd, offset, static_cast<const uint8_t*>(data), count);
}

// Puts the journal's pieces back into the file and gives it its old size.
bool ApplyJournal(int journal, int file) {
  // Magic, size and end mark are all checked before the file is touched, so a journal that does
  // not pass changes nothing.
  char magic[8];
  int64_t size = 0;
  if (!ReadWholeAt(journal, 0, magic, 8) || std::memcmp(magic, kJournalMagic, 8) != 0 ||
      !ReadWholeAt(journal, 8, &size, 8) || size < 0)
    return false;
  const off_t journalSize = ::lseek(journal, 0, SEEK_END);
  char end[8];
  // 24 bytes are the least a complete journal can have: 8 of magic, 8 of size and 8 of end mark,
  // with no piece between.
  if (journalSize < 24 || !ReadWholeAt(journal, journalSize - 8, end, 8) || std::memcmp(end, kJournalEnd, 8) != 0)
    return false;
  // The old size comes first: it drops what the edit appended, and after an edit that shortened
  // the file it makes room again, which the pieces then fill.
  if (::ftruncate(file, off_t(size)) != 0) return false;
  std::vector<uint8_t> buffer(static_cast<size_t>(kJournalPiece));
  int64_t at = 16;
  // Pieces lie between byte 16 and the end mark; each begins with 16 bytes of offset and length,
  // so a rest too short for these ends the loop.
  while (at + 16 <= journalSize - 8) {
    int64_t offset = 0, length = 0;
    if (!ReadWholeAt(journal, at, &offset, 8) || !ReadWholeAt(journal, at + 8, &length, 8) || offset < 0 || length < 0)
      return false;
    at += 16;
    for (int64_t done = 0; done < length;) {
      const int64_t n = std::min(kJournalPiece, length - done);
      // The journal is only read here, and each piece goes to a fixed offset. A run that fails
      // halfway can therefore be repeated from the start with the same result.
      if (!ReadWholeAt(journal, at + done, buffer.data(), n) || !WriteWholeAt(file, offset + done, buffer.data(), n))
        return false;
      done += n;
    }
    at += length;
  }
  // Success is reported only once the restored bytes are synced, because the caller removes the
  // journal on the strength of it.
  return ::fdatasync(file) == 0;
}

}  // namespace

// Works on the file by name with descriptors of its own, so it needs no open object. True means
// that bytes were put back and any layout read earlier may be out of date; false covers no
// journal, an incomplete one and a failed restore alike.
bool TWaveDatei::RecoverInterruptedEdit(const std::string& fileName) {
  const std::string journalName = EditJournalFileName(fileName);
  const int journal = ::open(journalName.c_str(), O_RDONLY | O_CLOEXEC);
  if (journal < 0) return false;
  char end[8] = {};
  const off_t journalSize = ::lseek(journal, 0, SEEK_END);
  // Checked here as well as in ApplyJournal, to tell two cases apart: an incomplete journal
  // belongs to an edit that had not begun and is simply removed, while a complete one that cannot
  // be applied has to be kept.
  const bool complete =
      journalSize >= 24 && ReadWholeAt(journal, journalSize - 8, end, 8) && std::memcmp(end, kJournalEnd, 8) == 0;
  bool restored = false;
  if (complete) {
    const int file = ::open(fileName.c_str(), O_RDWR | O_CLOEXEC);
    restored = file >= 0 && ApplyJournal(journal, file);
    if (file >= 0) ::close(file);
    if (!restored) {
      // Kept for the next try: the file may be in the middle of the edit.
      ::close(journal);
      EditLog("An interrupted edit of [" + fileName + "] could not be undone; its journal [" + journalName +
              "] is kept.");
      return false;
    }
    EditLog("An edit of [" + fileName + "] was interrupted: the file is back as it was before it.");
  }
  ::close(journal);
  std::error_code ec;
  fs::remove(journalName, ec);
  return restored;
}

// Must succeed before the first byte of the file changes. The writer lock is held throughout, so
// the size, the layout and the bytes copied belong to one state of the file.
bool TWaveDatei::BeginEdit(int64_t fromFrame, int64_t toFrame) {
  const std::string name = EditJournalFileName(GetFileName());
  std::lock_guard<std::recursive_mutex> guard(writerLock_);
  const int64_t fileSize = writer_.FileSize();
  if (!open_.load() || fileSize < 0) return false;
  // Frames become byte offsets held within the file: with the data at byte 44 and 4 bytes per
  // frame, frame 100 is byte 444.
  const int64_t from = std::clamp<int64_t>(dataOffset_ + std::max<int64_t>(0, fromFrame) * blockAlign_, 0, fileSize);
  // An edit that moves the frames or chunks behind its range passes a negative toFrame, as those
  // bytes change too; one that rewrites samples in place needs only its own range.
  const int64_t to = toFrame < 0 ? fileSize
                                 : std::clamp<int64_t>(dataOffset_ + toFrame * blockAlign_, from, fileSize);
  const int journal = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = journal >= 0;
  std::vector<uint8_t> buffer(static_cast<size_t>(kJournalPiece));
  // Records one piece as offset, length and bytes. A failure clears ok, which turns all later
  // writes into no-ops, so the steps below need no checks of their own.
  const auto piece = [&](int64_t offset, int64_t length) {
    ok = ok && WriteWhole(journal, &offset, 8) && WriteWhole(journal, &length, 8);
    for (int64_t done = 0; ok && done < length;) {
      const int64_t n = std::min(kJournalPiece, length - done);
      ok = writer_.ReadAt(offset + done, buffer.data(), n) == n && WriteWhole(journal, buffer.data(), n);
      done += n;
    }
  };
  ok = ok && WriteWhole(journal, kJournalMagic, 8) && WriteWhole(journal, &fileSize, 8);
  piece(0, std::min(dataOffset_, from));  // the header with the chunk sizes
  if (to > from) piece(from, to - from);
  // The sync has to finish before the edit starts: otherwise the file could be changed on disk
  // while the bytes needed to undo it were not yet there.
  ok = ok && WriteWhole(journal, kJournalEnd, 8) && ::fdatasync(journal) == 0;
  if (journal >= 0) ::close(journal);
  // A partial journal is of no use, as the edit will not run, so it is removed.
  if (!ok) {
    std::error_code ec;
    fs::remove(name, ec);
    return false;
  }
  // Set only on success; EndEdit takes an empty name to mean that there is nothing to finish.
  journal_ = name;
  return true;
}

bool TWaveDatei::StartEdit(int64_t fromFrame, int64_t toFrame) {
  if (BeginEdit(fromFrame, toFrame)) return true;
  TMOXDialogWithTimeOut::MessageBoxWithTimeOut(
      "The edit's journal could not be written beside [" + GetFileName() + "]. Nothing was changed.",
      kEditErrorCaption, MessageTimeOutMs, MB_OK);
  return false;
}

// Closes what BeginEdit started, usually from the TOnLeave of an edit, and so after the edit's log
// line and its rebuilding of the level files. Without a running edit it does nothing.
void TWaveDatei::EndEdit(bool landed) {
  if (journal_.empty()) return;
  if (!landed) {
    // What the edit wrote goes, and the file is read again as it now is.
    const std::string journal = journal_;
    // The member is cleared on this path whether or not the restore works; the copy above keeps
    // the name for the log.
    journal_.clear();
    // The restore writes past this object's handles, so the size and chunk layout held here may no
    // longer match the file. Reopen reads them again, and the whole cache is computed anew because
    // its records followed the edit's writes.
    if (RecoverInterruptedEdit(GetFileName())) {
      Reopen();
      RebuildWaveformCache(0, GetSampleCount(), false);
    } else {
      EditLog("The edit of [" + GetFileName() + "] could not be undone; its journal [" + journal + "] is kept.");
    }
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> guard(writerLock_);
    if (writer_.IsOpen()) {
      // Sizes and data are written out before the journal is removed below. In the other order an
      // interruption between the two would leave a half-finished file and nothing to restore it
      // from.
      if (written_) WriteSizesLocked();
      writer_.Flush();
    }
  }
  std::error_code ec;
  fs::remove(journal_, ec);
  journal_.clear();
}

std::string TWaveDatei::FormatFramePosition(int64_t frame) const {
  return FormatSamplePosition(int32_t(samplesPerSec_), TimeFormat.load(), false, frame);
}

int32_t TWaveDatei::EditBufferFrames(int64_t rangeFrames) const {
  // 800 bytes hold 200 stereo or 400 mono frames of 16 bits. A block size of 0 gives 0 here, which
  // the clamp below raises to 1, so a step is never empty and the copy loops advance.
  const int32_t full = blockAlign_ > 0 ? EditBufferBytes / blockAlign_ : 0;
  return int32_t(std::clamp<int64_t>(rangeFrames, 1, std::max(1, full)));
}

// The edits ran on to the first failed write and left a half-done file behind (audio
// twice or lost); a write-protected file or a disk without room is refused up front.
bool TWaveDatei::CheckEditable(int64_t framesAdded) {
  // The state is read under the lock but the box is shown after its release: the box may stay up
  // for 20 seconds, and reads that need the same lock would wait as long.
  bool writable;
  {
    std::lock_guard<std::recursive_mutex> guard(writerLock_);
    writable = open_.load() && !readOnly_ && writer_.IsWritable();
  }
  if (!writable) {
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut(
        "The file [" + GetFileName() + "] cannot be written. Nothing was changed.", kEditErrorCaption,
        MessageTimeOutMs, MB_OK);
    return false;
  }
  // When the free space cannot be asked, GetFreeDiskFrames gives the largest value and the edit
  // goes ahead.
  if (framesAdded > 0 && GetFreeDiskFrames() < framesAdded) {
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut(
        "Not enough free space on the disk of [" + GetFileName() + "] for " + std::to_string(framesAdded) +
            " more frames. Nothing was changed.",
        kEditErrorCaption, MessageTimeOutMs, MB_OK);
    return false;
  }
  return true;
}

void TWaveDatei::TruncateFile(int64_t bytePosition) {
  {
    std::lock_guard<std::recursive_mutex> guard(writerLock_);
    // The cut has to lie at or behind the start of the data and before the end of the file;
    // anything else is ignored without a message.
    if (!open_.load() || !writer_.IsWritable() || bytePosition < dataOffset_ || bytePosition >= writer_.FileSize())
      return;
    if (!writer_.Truncate(bytePosition)) {
      EditLog("Cutting [" + GetFileName() + "] failed: the file stays as it is.");
      return;
    }
    // Whole frames that still fit before the cut: with the data at byte 44 and 4 bytes per frame,
    // a cut at 1047 leaves 1003 bytes, so 250 frames or 1000 bytes.
    const int64_t room = (bytePosition - dataOffset_) / std::max<int64_t>(1, blockAlign_) * blockAlign_;
    // The minimum matters when chunks follow the data: the room then includes them, and the data
    // chunk must not grow over them.
    dataSize_ = std::min(dataSize_, room);
    WriteSizesLocked();
  }
  {
    std::lock_guard<std::recursive_mutex> c(cacheLock_);
    if (cache_.IsOpen() && cache_.IsWritable()) {
      // Only full records are kept: 1050 frames leave 5 records of 200 frames, 40 bytes.
      const int64_t wanted = int64_t(GetSampleCount() / FramesPerCacheRecord) * int64_t(sizeof(TWavePeakRecord));
      if (cache_.FileSize() > wanted) cache_.Truncate(wanted);
    }
  }
  BuildLevelFiles(true);
}

// The data chunk ends after frames; the chunks behind it move down with it, which a plain
// cut at the data's new end would drop.
bool TWaveDatei::ShrinkData(int32_t frames) {
  int64_t end = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(writerLock_);
    const int64_t newData = int64_t(std::max(0, frames)) * blockAlign_;
    // Nothing to shrink counts as success as long as the file is open; this never lengthens the
    // data.
    if (!open_.load() || newData >= dataSize_) return open_.load();
    const int64_t fileEnd = writer_.FileSize();
    // RIFF chunks start at even offsets, so a data chunk of odd length is followed by a pad byte
    // that its size does not count.
    const int64_t oldPadded = dataSize_ + (dataSize_ & 1);
    const int64_t newPadded = newData + (newData & 1);
    const int64_t trailing = std::max<int64_t>(0, fileEnd - (dataOffset_ + oldPadded));
    // The chunks move before any size changes, so a failure here returns with the old sizes still
    // valid. With the data at 44 shrinking from 4000 to 3000 bytes and 100 bytes behind it, those
    // move from 4044 to 3044 and the file is to end at 3144.
    if (trailing > 0 && !writer_.MoveBytes(dataOffset_ + oldPadded, dataOffset_ + newPadded, trailing)) return false;
    dataSize_ = newData;
    WriteSizesLocked();
    end = dataOffset_ + newPadded + trailing;
    if (end >= fileEnd) return true;
  }
  // Called after the lock is released, since it also rebuilds the level files and reads of frames
  // should not wait for that.
  TruncateFile(end);
  return true;
}

bool TWaveDatei::DeleteRange(int32_t fromFrame, int32_t toFrame) {
  if (!IsOpen()) return false;
  const int32_t n = GetSampleCount();
  if (fromFrame < 0 || fromFrame >= toFrame || toFrame > n) return false;
  // The frames behind the range move down, so the journal runs from the first deleted frame to the
  // end of the file.
  if (!CheckEditable(0) || !StartEdit(fromFrame, -1)) return false;
  bool landed = false;
  // Declared after landed, which it refers to, and before the progress, which therefore ends
  // first. Each return below goes through EndEdit, and unless landed was set the file is put back.
  const TOnLeave commit{[this, &landed] { EndEdit(landed); }};
  const int32_t tail = n - toFrame;
  TEditProgress progress("Deleting wave-data...", tail);
  progress.Display().SetTexts("File: " + GetFileName(), "Deleting area from: " + FormatFramePosition(fromFrame) +
                                                            " to: " + FormatFramePosition(toFrame));
  const int32_t step = EditBufferFrames(tail);
  std::vector<int16_t> buffer(size_t(step) * channels_);
  // Copying forward onto a lower position is right although the areas may overlap, as each step is
  // read before its place is overwritten. Deleting 200 to 500 of 1000 frames moves 500..999 to
  // 200..699; the file is then cut to 700 frames.
  const int32_t f = EditTransfer(*this, toFrame, *this, fromFrame, tail, buffer, step,
                                 [&](int32_t done) { progress.Display().SetPosition(done); });
  if (f < tail) {
    // Not cut: the frames not yet moved stay, rather than being lost.
    EditLog("Deleting wave-data of [" + GetFileName() + "] stopped at a failed read or write after " +
            std::to_string(f) + " of " + std::to_string(tail) + " frames: the file goes back as it was.");
    return false;
  }
  landed = ShrinkData(n - (toFrame - fromFrame));
  if (!landed)
    EditLog("Deleting wave-data of [" + GetFileName() + "]: the file could not be cut after the moved frames; it goes "
            "back as it was.");
  return landed;
}

bool TWaveDatei::SilenceRange(int32_t fromFrame, int32_t toFrame) {
  // An empty range is accepted and returns true without a write, while a range may reach past the
  // end and lengthen the file.
  if (!IsOpen() || toFrame < fromFrame || fromFrame < 0) return false;
  // Only frames past the present end need room: silence from 900 to 1200 in a file of 1000 frames
  // adds 200. Growing moves the chunks behind the data, so the journal then covers the rest of the
  // file.
  if (!CheckEditable(std::max<int64_t>(0, int64_t(toFrame) - GetSampleCount())) ||
      !StartEdit(fromFrame, toFrame > GetSampleCount() ? -1 : toFrame))
    return false;
  bool landed = false;
  const TOnLeave commit{[this, &landed] { EndEdit(landed); }};
  const int32_t step = EditBufferFrames(toFrame - fromFrame);
  std::vector<int16_t> zeros(size_t(step) * channels_, 0);
  TEditProgress progress("Making silence...", toFrame - fromFrame);
  progress.Display().SetTexts("File: " + GetFileName(), "Making silence from: " + FormatFramePosition(fromFrame) +
                                                            " to: " + FormatFramePosition(toFrame));
  // The level files summarise the old samples, so they are closed for the writing and built anew
  // after the loop, also when it stopped early.
  CloseLevelFiles();
  int32_t current = fromFrame;
  while (current < toFrame) {
    const int32_t put = WriteFrames(current, std::min(step, toFrame - current), int32_t(zeros.size() * 2), zeros.data());
    if (put <= 0) break;
    current += put;
    progress.Display().SetPosition(current - fromFrame);
  }
  BuildLevelFiles(true);
  landed = current >= toFrame;
  if (!landed)
    EditLog("Making silence in [" + GetFileName() + "] stopped at a failed write: the file goes back as it was.");
  return landed;
}

// Leaves this file untouched. A range past its end copies what there is and returns false, with
// the target holding just the frames copied.
bool TWaveDatei::CopyRangeToFile(int32_t fromFrame, int32_t toFrame, const std::string& fileName) {
  if (!IsOpen() || fromFrame < 0 || fromFrame >= toFrame) return false;
  if (IsFileInUse(fileName)) {
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut("The file [" + fileName + "] must be closed for copying", "WARNING",
                                                 MessageTimeOutMs, MB_OK);
    return false;
  }
  std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
  // A bare file name has no folder part; it lies in the current folder, so that one is asked for
  // its free space.
  if (folder.empty()) folder = ".";
  const int64_t freeBytes = platform::AvailableDiskBytes(folder);
  // The 200 extra frames are the silence that CreateNewFile puts into a new file before the copy
  // overwrites it.
  const int64_t needed = (int64_t(toFrame) - fromFrame + FramesPerCacheRecord) * blockAlign_;
  // A negative value means that the free space is not known, and the copy is tried anyway.
  if (freeBytes >= 0 && freeBytes < needed) {
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut(
        "Not enough free space on the disk of [" + fileName + "] for " + std::to_string(toFrame - fromFrame) +
            " frames. Nothing was copied.",
        kEditErrorCaption, MessageTimeOutMs, MB_OK);
    return false;
  }
  TWaveDatei target(dynamic_cast<TGlobalWaveDateiManager*>(Owner()));
  if (!target.CreateNewFile(fileName, channels_, true, int32_t(samplesPerSec_))) return false;
  const int32_t count = toFrame - fromFrame;
  TEditProgress progress("Copying wave-data...", count);
  progress.Display().SetTexts("File: " + GetFileName(), "Copying from: " + FormatFramePosition(fromFrame) +
                                                            " to: " + FormatFramePosition(toFrame));
  const int32_t step = EditBufferFrames(count);
  std::vector<int16_t> buffer(size_t(step) * channels_);
  const int32_t copied = EditTransfer(*this, fromFrame, target, 0, count, buffer, step,
                                      [&](int32_t done) { progress.Display().SetPosition(done); });
  // A new file starts with 200 silent frames: a shorter copy would carry the rest of that
  // silence into every paste.
  target.ShrinkData(copied);
  if (copied < count)
    EditLog("Copying wave-data of [" + GetFileName() + "] to [" + fileName + "] stopped at a failed read or write after " +
            std::to_string(copied) + " of " + std::to_string(count) + " frames.");
  return copied >= count;
}

bool TWaveDatei::CutRangeToFile(int32_t fromFrame, int32_t toFrame, const std::string& fileName) {
  if (!IsOpen()) return false;
  // Refused before the copy, so that a file that cannot lose the range leaves the
  // clipboard as it was.
  if (!CheckEditable(0)) return false;
  // The range is deleted only after all its frames have been copied; if the deletion then fails,
  // the copy stays.
  if (!CopyRangeToFile(fromFrame, toFrame, fileName)) return false;
  return DeleteRange(fromFrame, toFrame);
}

int32_t TWaveDatei::InsertFile(int32_t atFrame, const std::string& fileName) {
  if (!IsOpen()) return 0;
  if (!IsCompatibleFile(fileName)) {
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Number of channels or samplerate is different",
                                                 "Error inserting wave-data", MessageTimeOutMs, MB_OK);
    return 0;
  }
  TWaveDatei other(dynamic_cast<TGlobalWaveDateiManager*>(Owner()));
  other.Open(fileName);
  const int32_t n = GetSampleCount();
  const int32_t m = other.GetSampleCount();
  // Beyond the end the steps below would read the other file at negative frames.
  atFrame = std::clamp(atFrame, 0, n);
  // A file that did not open has no frames and ends here too. All frames from atFrame on change
  // their place, so the journal runs to the end of the file.
  if (m <= 0 || !CheckEditable(m) || !StartEdit(atFrame, -1)) return 0;
  bool landed = false;
  const TOnLeave commit{[this, &landed] { EndEdit(landed); }};

  const int32_t step = EditBufferFrames(m);
  std::vector<int16_t> buffer(size_t(step) * channels_);
  // The total is the m frames coming in plus the n - atFrame frames that move up, which is what
  // the transfers below add up to in either case.
  TEditProgress progress("Inserting wave-data...", int64_t(n) + m - atFrame);
  progress.Display().SetTexts("from file: " + fileName, "at position: " + FormatFramePosition(atFrame) +
                                                            "  (size: " + FormatFramePosition(m) + ")");
  int64_t position = 0;
  // Copies count frames forward; false at the first short read or write.
  const auto transfer = [&](TWaveDatei& source, int32_t from, int32_t to, int32_t count) {
    // EditTransfer counts from 0 on each call, so the progress is carried on from the sum of the
    // earlier transfers.
    const int64_t before = position;
    return EditTransfer(source, from, *this, to, count, buffer, step, [&](int32_t done) {
             position = before + done;
             progress.Display().SetPosition(position);
           }) == count;
  };
  bool complete;
  // Both cases write first at the old end n, so the file grows without a gap. With n 1000, atFrame
  // 900 and m 300, the other file's 100..299 go to 1000..1199, the own frames 900..999 to
  // 1200..1299, and the other's 0..99 to 900..999.
  if (n - m < atFrame) {
    // The inserted frames reach past the old end.
    complete = transfer(other, n - atFrame, n, m - (n - atFrame)) && transfer(*this, atFrame, atFrame + m, n - atFrame) &&
               transfer(other, 0, atFrame, n - atFrame);
  } else {
    // The last m frames go up first, to just behind the old end. With n 1000, atFrame 300 and m
    // 100, 900..999 go to 1000..1099, then 300..899 move up by 100, and the new frames fill
    // 300..399.
    complete = transfer(*this, n - m, n, m);
    // The frames between move up by m, backwards so that nothing is overwritten unread.
    for (int32_t end = n - m; complete && end > atFrame;) {
      // A piece is never longer than m, because step is not, so its target starts at or behind its
      // own end and the copy cannot overwrite what it still has to read.
      const int32_t piece = std::min(step, end - atFrame);
      complete = transfer(*this, end - piece, end - piece + m, piece);
      end -= piece;
    }
    complete = complete && transfer(other, 0, atFrame, m);
  }
  BuildLevelFiles(true);
  landed = complete;
  if (!complete) {
    EditLog("Inserting [" + fileName + "] into [" + GetFileName() + "] at frame " + std::to_string(atFrame) +
            " stopped at a failed read or write: the file goes back as it was.");
    return 0;
  }
  return m;
}

// Common body of PasteOverwrite and PasteMix; it replaces frames in place and moves none of them,
// but may lengthen the file. The result is all m frames or 0, as a partial paste is undone.
int32_t TWaveDatei::PasteFile(int32_t atFrame, const std::string& fileName, bool mix) {
  if (!IsOpen() || atFrame < 0 || !IsCompatibleFile(fileName)) return 0;
  TWaveDatei other(dynamic_cast<TGlobalWaveDateiManager*>(Owner()));
  other.Open(fileName);
  const int32_t m = other.GetSampleCount();
  // Pasting 300 frames at 900 into 1000 frames adds 200 and journals to the end of the file; at
  // 500 it adds none and journals only 500 to 800.
  if (m <= 0 || !CheckEditable(std::max<int64_t>(0, int64_t(atFrame) + m - GetSampleCount())) ||
      !StartEdit(atFrame, int64_t(atFrame) + m > GetSampleCount() ? -1 : int64_t(atFrame) + m))
    return 0;
  bool landed = false;
  const TOnLeave commit{[this, &landed] { EndEdit(landed); }};
  const int32_t step = EditBufferFrames(m);
  std::vector<int16_t> buffer(size_t(step) * channels_);
  std::vector<int16_t> mine(mix ? buffer.size() : 0);
  const int32_t bytes = int32_t(buffer.size() * 2);
  TEditProgress progress("Merging wave-data...", m);
  progress.Display().SetTexts("from file: " + fileName, "at position: " + FormatFramePosition(atFrame) +
                                                            "  (size: " + FormatFramePosition(m) + ")");
  int32_t done = 0;
  while (done < m) {
    const int32_t got = other.ReadFrames(done, std::min(step, m - done), bytes, buffer.data());
    if (got <= 0) break;
    if (mix) {
      // Frames this file lacks stay the other file's.
      const int32_t have = ReadFrames(atFrame + done, got, bytes, mine.data());
      // Only the frames actually read from this file are mixed; where it ends within a step, the
      // rest of the buffer is written as it came from the other file.
      for (size_t i = 0; i < size_t(have) * channels_; ++i) buffer[i] = EditMixSamples(buffer[i], mine[i]);
    }
    const int32_t put = WriteFrames(atFrame + done, got, bytes, buffer.data());
    done += std::max(0, put);
    progress.Display().SetPosition(done);
    // The next step would read on from done, but a short write already means that the paste cannot
    // land, so the loop ends and EndEdit undoes it.
    if (put < got) break;
  }
  BuildLevelFiles(true);
  landed = done >= m;
  if (!landed) {
    EditLog("Merging [" + fileName + "] into [" + GetFileName() + "] at frame " + std::to_string(atFrame) +
            " stopped at a failed read or write after " + std::to_string(done) + " of " + std::to_string(m) +
            " frames: the file goes back as it was.");
    return 0;
  }
  return m;
}

int32_t TWaveDatei::PasteOverwrite(int32_t atFrame, const std::string& fileName) {
  return PasteFile(atFrame, fileName, false);
}

int32_t TWaveDatei::PasteMix(int32_t atFrame, const std::string& fileName) { return PasteFile(atFrame, fileName, true); }

// Shared by Normalize and Fade, which check that the file can be written before they call it.
// factorAt gets the frame's index within the range, starting at 0, and returns per mille. A range
// past the end of the data runs out of frames to read, does not land and is undone.
template <typename FactorAt>
bool TWaveDatei::ScaleRange(int32_t fromFrame, int32_t toFrame, FactorAt factorAt, IProgressDisplay& progress) {
  if (!StartEdit(fromFrame, toFrame)) return false;
  bool landed = false;
  const TOnLeave commit{[this, &landed] { EndEdit(landed); }};
  const int32_t step = EditBufferFrames(toFrame - fromFrame);
  std::vector<int16_t> buffer(size_t(step) * channels_);
  const int32_t bytes = int32_t(buffer.size() * 2);
  int32_t at = fromFrame;
  while (at < toFrame) {
    const int32_t got = ReadFrames(at, std::min(step, toFrame - at), bytes, buffer.data());
    if (got <= 0) break;
    for (int32_t i = 0; i < got; ++i) {
      // Asked once per frame and used for all its channels, so the balance between left and right
      // stays.
      const int32_t factor = factorAt(at + i - fromFrame);
      for (int32_t c = 0; c < channels_; ++c) {
        int16_t& s = buffer[size_t(i) * channels_ + c];
        s = EditScaleSample(s, factor);
      }
    }
    const int32_t put = WriteFrames(at, got, bytes, buffer.data());
    at += std::max(0, put);
    progress.SetPosition(at - fromFrame);
    if (put < got) break;
  }
  BuildLevelFiles(true);
  landed = at >= toFrame;
  if (!landed)
    EditLog("Changing the level in [" + GetFileName() + "] stopped at a failed read or write: the file goes back as "
            "it was.");
  return landed;
}

// With toMaxValue, value is the peak to reach and a first pass finds the factor; without it, value
// is the factor itself in per mille, and peakFrame is left as it was.
bool TWaveDatei::Normalize(int32_t fromFrame, int32_t toFrame, int32_t value, bool toMaxValue, int32_t& peakFrame) {
  if (!IsOpen() || fromFrame < 0 || fromFrame >= toFrame) return false;
  if (!CheckEditable(0)) return false;
  value = std::clamp(value, 0, 32767);
  TEditProgress progress("Normalizing wave-data...", toFrame - fromFrame);
  const std::string rangeText = "From " + FormatFramePosition(fromFrame) + " to " + FormatFramePosition(toFrame) + ".";
  int32_t factor = value;
  if (toMaxValue) {
    progress.Display().SetTexts("to max-value of " + std::to_string(value) + ". Searching maximum to calculate factor...",
                                rangeText);
    const int32_t step = EditBufferFrames(toFrame - fromFrame);
    std::vector<int16_t> buffer(size_t(step) * channels_);
    // Starts at 1 so that a silent range does not divide by zero; its samples stay 0 whatever the
    // factor.
    int32_t peak = 1;
    peakFrame = fromFrame;
    for (int32_t at = fromFrame; at < toFrame;) {
      const int32_t got = ReadFrames(at, std::min(step, toFrame - at), int32_t(buffer.size() * 2), buffer.data());
      // Leaving here needs no undoing: this pass only reads, and the journal is not begun until
      // ScaleRange.
      if (got <= 0) return false;
      for (int32_t i = 0; i < got; ++i)
        for (int32_t c = 0; c < channels_; ++c) {
          const int32_t a = std::abs(int32_t(buffer[size_t(i) * channels_ + c]));
          // Strictly greater, so of several equal peaks the first one is reported.
          if (a > peak) {
            peak = a;
            peakFrame = at + i;
          }
        }
      at += got;
      progress.Display().SetPosition(at - fromFrame);
    }
    // A target of 30000 with a peak of 20000 gives 1500 per mille. The limit of 32767 caps the
    // gain at about 32.8 times, so a very quiet range may stay below the target: a peak of 100
    // ends at 3277.
    factor = int32_t(std::min<int64_t>(EditRoundDiv(int64_t(value) * 1000, peak), 32767));
    // The second pass covers the same number of frames, so the display starts again from 0.
    progress.Display().SetPosition(0);
  }
  progress.Display().SetTexts("to: " + EditPercentText(factor) + " percent.", rangeText);
  return ScaleRange(fromFrame, toFrame, [factor](int32_t) { return factor; }, progress.Display());
}

bool TWaveDatei::Fade(int32_t fromFrame, int32_t toFrame, int32_t startPerMille, int32_t endPerMille) {
  if (!IsOpen() || fromFrame < 0 || fromFrame >= toFrame) return false;
  if (!CheckEditable(0)) return false;
  startPerMille = std::clamp(startPerMille, 0, 32767);
  endPerMille = std::clamp(endPerMille, 0, 32767);
  TEditProgress progress("Fading wave-data...", toFrame - fromFrame);
  progress.Display().SetTexts("From " + EditPercentText(startPerMille) + " to: " + EditPercentText(endPerMille) + " percent.",
                              "From " + FormatFramePosition(fromFrame) + " to " + FormatFramePosition(toFrame) + ".");
  const int64_t length = int64_t(toFrame) - fromFrame;
  // Negative when fading out; EditRoundDiv rounds by magnitude, so falling and rising fades step
  // alike.
  const int64_t span = int64_t(endPerMille) - startPerMille;
  // The factor runs in a straight line from the start value and would reach the end value at the
  // frame just behind the range: 1000 to 0 over 4 frames uses 1000, 750, 500 and 250. The product
  // is formed in 64 bits, as a long range times the span does not fit in 32.
  return ScaleRange(
      fromFrame, toFrame, [&](int32_t i) { return int32_t(startPerMille + EditRoundDiv(int64_t(i) * span, length)); },
      progress.Display());
}
