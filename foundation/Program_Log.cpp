/*
 * Keeps the program log in memory, shows it in an attached view and saves it to a file.
 * AddProgramLogEntry stamps a text and queues it as pending from whichever thread calls; a flush
 * moves the pending entries onto the shown lines, tells the view and, when a save is due, writes a
 * copy of the lines. The log lock is released before the view is called or the file is written, so
 * logging threads do not wait for either. WriteLogLine sits on top and also passes each line to a
 * display and a sink. After CloseProgramLog no entry is accepted.
 */
#include "foundation/Program_Log.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <fstream>
#include <mutex>
#include <system_error>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/UserInterfaceThread.h"

namespace fs = std::filesystem;

namespace {

// Everything the log keeps. Created on first use and never freed: threads may log while
// the process ends, after every static object of the program is gone.
struct TLogState {
  std::mutex lock;  // guards every field below up to the file fields
  bool started = false;
  bool closed = false;
  std::deque<std::string> pending;  // entries not yet shown, newest first
  size_t pendingBytes = 0;
  int32_t counter = 0;
  std::string lastText;
  std::deque<std::string> lines;  // the shown lines, newest first
  size_t lineBytes = 0;
  bool saveDirectly = true;
  int32_t maxEntries = kProgramLogDefaultMaxEntries;
  bool savedOnce = false;
  uint32_t lastSaveTick = 0;
  bool saveDue = false;  // a save put off by the once-a-second limit
  uint64_t saveGeneration = 0;
  IProgramLogView* view = nullptr;
  bool flushing = false;  // user-interface thread only: a view that logs does not re-enter

  std::mutex sinkLock;  // guards the sink and the displays
  TLogLineSink sink;
  TLogLineDisplay statusDisplay;
  TLogLineDisplay splashDisplay;

  std::mutex fileLock;  // serialises the file writes, taken without the log lock
  uint64_t writtenGeneration = 0;
};

TLogState& State() {
  static TLogState* state = new TLogState;
  return *state;
}

void DefaultSink(const std::string& line, bool) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::fprintf(stderr, "%02d:%02d:%02d.%03d %s\n", tm.tm_hour, tm.tm_min, tm.tm_sec,
               static_cast<int>(ms), line.c_str());
  std::fflush(stderr);
}

// The locale's time ("%X") and date-and-time ("%x %X") forms.
std::string NowText(bool withDate) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[128];
  // strftime returns 0 when the text does not fit the buffer; the result is then an empty string.
  const size_t n = std::strftime(buf, sizeof buf, withDate ? "%x %X" : "%X", &tm);
  return std::string(buf, n);
}

// A save is due when none was made yet or the last one is more than a second ago; the
// difference is taken modulo 2^32, so the tick's wrap does not stop the saves.
bool SaveIntervalPassed(const TLogState& s, uint32_t now) {
  // Last save at tick 4294967000, now at tick 1000: the difference is 1296 ms, so the next save is
  // due in spite of the wrap.
  return !s.savedOnce || static_cast<uint32_t>(now - s.lastSaveTick) > kProgramLogSaveIntervalMs;
}

void PushPendingUnlocked(TLogState& s, std::string entry) {
  s.pendingBytes += entry.size();
  s.pending.push_front(std::move(entry));
}

// Puts the start entry in front of whatever is logged first. It takes number 0 without touching
// the counter, so the first real entry is #1.
void StartUnlocked(TLogState& s) {
  if (s.started) return;
  s.started = true;
  PushPendingUnlocked(s, NowText(true) + " #0: FIRST entry - starting application :-)");
}

void CapPendingUnlocked(TLogState& s) {
  // Every entry gives at least one line, so entries beyond the maximum would be cut anyway.
  const size_t max = s.maxEntries > 0 ? static_cast<size_t>(s.maxEntries) : SIZE_MAX;
  // The oldest entries go first, from the back. The newest one stays even when it alone is above
  // the byte limit.
  while (s.pending.size() > 1 && (s.pending.size() > max || s.pendingBytes > kProgramLogMaxBytes)) {
    s.pendingBytes -= s.pending.back().size();
    s.pending.pop_back();
  }
}

// Breaks at CR, LF or CR LF, the pair counting as one break. "a\r\nb\n" gives "a", "b" and an
// empty last line; an empty text gives one empty line.
void SplitLines(const std::string& text, std::vector<std::string>& out) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    out.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  out.push_back(text.substr(start));
}

// The file's text and its generation, made under the log lock.
struct TFileImage {
  // Left false when no save is due; WriteFileImage then does nothing and reports success.
  bool wanted = false;
  uint64_t generation = 0;
  std::string text;
};

TFileImage MakeFileImageUnlocked(TLogState& s) {
  TFileImage image;
  image.wanted = true;
  // Numbered under the log lock, so a higher number means a later state of the lines, whichever
  // thread gets to write first.
  image.generation = ++s.saveGeneration;
  size_t size = 0;
  for (const std::string& line : s.lines) size += line.size() + 1;
  image.text.reserve(size);
  for (const std::string& line : s.lines) {
    image.text += line;
    image.text += '\n';
  }
  s.saveDue = false;
  s.savedOnce = true;
  // The interval runs from the making of the image, not from the end of the write.
  s.lastSaveTick = GetMasterTickMS();
  return image;
}

// Written to a side file that then replaces the log, so a crash leaves a whole file.
bool WriteFileImage(TLogState& s, const TFileImage& image) {
  if (!image.wanted) return true;
  const fs::path file = ProgramLogFileName();
  if (file.empty()) return false;
  std::lock_guard<std::mutex> guard(s.fileLock);
  // Example: images 5 and 6 are made by two threads and 6 gets the file lock first. When 5 gets
  // its turn it is skipped, otherwise older lines would replace newer ones.
  if (image.generation < s.writtenGeneration) return true;  // a newer image is already there
  // In the same directory as the log, so the rename stays within one file system.
  const fs::path temp = fs::path(file.string() + ".writing");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(image.text.data(), static_cast<std::streamsize>(image.text.size()));
    out.flush();
    // Checked after the flush, so a write that failed, on a full disk for instance, is noticed
    // before the good log is replaced.
    if (!out) {
      out.close();
      std::error_code ec;
      fs::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, file, ec);
  if (ec) {
    fs::remove(temp, ec);
    return false;
  }
  s.writtenGeneration = image.generation;
  return true;
}

// Moves the pending entries onto the lines. Returns whether anything was pending.
bool MovePendingUnlocked(TLogState& s, std::vector<std::string>& added, size_t& removed) {
  if (s.pending.empty()) return false;
  // Entries come newest first, but the lines within one entry keep their reading order.
  for (const std::string& entry : s.pending) SplitLines(entry, added);
  s.pending.clear();
  s.pendingBytes = 0;
  const size_t max = s.maxEntries > 0 ? static_cast<size_t>(s.maxEntries) : SIZE_MAX;
  if (added.size() > max) added.resize(max);
  s.lines.insert(s.lines.begin(), added.begin(), added.end());
  for (const std::string& line : added) s.lineBytes += line.size();
  const size_t before = s.lines.size();
  // Cuts the oldest lines and keeps at least one. With a maximum of 3, three lines shown and two
  // added, there are 5 lines, two are cut and removed becomes 2.
  while (s.lines.size() > 1 && (s.lines.size() > max || s.lineBytes > kProgramLogMaxBytes)) {
    s.lineBytes -= s.lines.back().size();
    s.lines.pop_back();
  }
  removed = before - s.lines.size();
  return true;
}

bool FlushImpl(bool forceSave) {
  TLogState& s = State();
  std::vector<std::string> added;
  size_t removed = 0;
  size_t count = 0;
  IProgramLogView* view = nullptr;
  TFileImage image;
  bool moved = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // A view that logs from within ProgramLogChanged may end up here again; its entries stay
    // pending for a later flush.
    if (s.flushing) return false;
    moved = MovePendingUnlocked(s, added, removed);
    count = s.lines.size();
    view = s.view;
    if (forceSave || (moved && s.saveDirectly)) {
      // A forced save ignores both the interval and the saveDirectly setting. Otherwise a save
      // that comes too early is only marked, and ProgramLogIdleUpdate makes it later.
      if (forceSave || SaveIntervalPassed(s, GetMasterTickMS()))
        image = MakeFileImageUnlocked(s);
      else
        s.saveDue = true;
    }
    if (moved && view) s.flushing = true;
  }
  if (moved && view) {
    try {
      view->ProgramLogChanged(added, removed, count);
    } catch (...) {
      // The entries are kept in the lines; the window shows them with the next change.
    }
    // Reached after an exception of the view too; if flushing stayed set, no later flush would
    // move anything.
    std::lock_guard<std::mutex> guard(s.lock);
    s.flushing = false;
  }
  WriteFileImage(s, image);
  return moved;
}

}  // namespace

void WriteLogLine(const std::string& text, bool toProgramLog, const std::string& source) {
  try {
    const std::string line = source.empty() ? text : "[" + source + "]: " + text;
    // An empty text still goes to the display and the sink, but not into the program log.
    const bool logged = toProgramLog && !text.empty();
    if (logged) AddProgramLogEntry(line, "");
    TLogState& s = State();
    TLogLineSink sink;
    TLogLineDisplay display;
    {
      // The callbacks are copied under the lock and called without it, so one that logs or sets
      // another sink does not block on this mutex.
      std::lock_guard<std::mutex> guard(s.sinkLock);
      sink = s.sink;
      display = ProgramStarted.load() ? s.statusDisplay : s.splashDisplay;
    }
    if (display) display(line);
    if (sink)
      sink(line, logged);
    else
      DefaultSink(line, logged);
  } catch (...) {
    // Logging must never take the caller down.
  }
}

std::string LogExcerpt(std::string_view text, size_t maxCharacters) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A UTF-8 character starts at every byte that is no continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Cuts in front of the first character beyond the limit, never inside one. "größe" with a
    // limit of 3 gives "grö... (7 bytes)"; a text of exactly 3 characters comes back whole.
    if (characters++ == maxCharacters)
      return std::string(text.substr(0, i)) + "... (" + std::to_string(text.size()) + " bytes)";
  }
  return std::string(text);
}

void WriteEditorLogLine(const std::string& text) { WriteLogLine(text, true, "MOX Multitrack-Editor"); }

// Hands back the previous sink, so a caller can restore it later. With an empty sink the lines go
// to DefaultSink on stderr.
TLogLineSink SetLogLineSink(TLogLineSink sink) {
  TLogState& s = State();
  std::lock_guard<std::mutex> guard(s.sinkLock);
  TLogLineSink previous = std::move(s.sink);
  s.sink = std::move(sink);
  return previous;
}

void SetLogLineStatusDisplay(TLogLineDisplay display) {
  TLogState& s = State();
  std::lock_guard<std::mutex> guard(s.sinkLock);
  s.statusDisplay = std::move(display);
}

void SetLogLineSplashDisplay(TLogLineDisplay display) {
  TLogState& s = State();
  std::lock_guard<std::mutex> guard(s.sinkLock);
  s.splashDisplay = std::move(display);
}

void InitProgramLog() {
  TLogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.closed) StartUnlocked(s);
}

bool AddProgramLogEntry(const std::string& text, const std::string& source) {
  TLogState& s = State();
  bool flushNow = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.closed) return false;
    StartUnlocked(s);
    // Compared without time, number and source. A repeated text uses up no number, so the
    // numbering has no gaps.
    if (text.empty() || SameTextLocked(text, s.lastText)) return false;
    s.lastText = text;
    ++s.counter;
    std::string entry = NowText(false) + " #" + std::to_string(s.counter) + ": ";
    if (!source.empty()) entry += "[" + source + "]: ";
    entry += text;
    PushPendingUnlocked(s, std::move(entry));
    CapPendingUnlocked(s);
    // Only decided here: FlushImpl takes the same lock, which is not re-entrant. Entries that do
    // not meet these conditions, such as those from other threads, wait for a later flush.
    flushNow = !ProgramClosing.load() && s.view && s.saveDirectly && !s.flushing &&
               SaveIntervalPassed(s, GetMasterTickMS()) && OnUserInterfaceThread();
  }
  if (flushNow) FlushImpl(false);
  return true;
}

void AttachProgramLogView(IProgramLogView* view) {
  TLogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.closed) StartUnlocked(s);
  s.view = view;
}

void DetachProgramLogView(IProgramLogView* view) {
  TLogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  // A view that was already replaced by another one cannot detach its successor.
  if (s.view == view) s.view = nullptr;
}

void SetProgramLogSaveDirectly(bool saveDirectly) {
  TLogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.saveDirectly = saveDirectly;
}

bool GetProgramLogSaveDirectly() {
  TLogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.saveDirectly;
}

void SetProgramLogMaxEntries(int32_t maxEntries) {
  TLogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  // 0 means no limit on the number, only the byte limit then holds; negative values become 0.
  // Lines already shown are cut with the next flush that moves entries.
  s.maxEntries = std::clamp(maxEntries, 0, kProgramLogMaxEntriesLimit);
  CapPendingUnlocked(s);
}

int32_t GetProgramLogMaxEntries() {
  TLogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.maxEntries;
}

bool ProgramLogHasPending() {
  TLogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return !s.pending.empty();
}

bool FlushProgramLog() { return FlushImpl(false); }

void ProgramLogIdleUpdate() {
  TLogState& s = State();
  TFileImage image;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // With entries pending, FlushImpl decides about the save itself. This branch catches up on a
    // save put off earlier when nothing new has come since.
    if (s.pending.empty()) {
      if (s.saveDue && !s.flushing && SaveIntervalPassed(s, GetMasterTickMS()))
        image = MakeFileImageUnlocked(s);
    }
  }
  if (image.wanted) {
    WriteFileImage(s, image);
    return;
  }
  FlushImpl(false);
}

// Clears only the shown lines: pending entries stay, the view is not told, and the file keeps its
// content until the next save.
void ClearProgramLogLines() {
  TLogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.lines.clear();
  s.lineBytes = 0;
}

std::vector<std::string> ProgramLogLines() {
  TLogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return {s.lines.begin(), s.lines.end()};
}

// Writes the shown lines at once, whatever the interval or saveDirectly say. Pending entries are
// not included; a caller who wants them flushes first.
bool SaveProgramLogFile() {
  TLogState& s = State();
  TFileImage image;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    image = MakeFileImageUnlocked(s);
  }
  return WriteFileImage(s, image);
}

void CloseProgramLog() {
  TLogState& s = State();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.closed) return;
    // Makes sure that a log without any entry still gets its first one before the last.
    StartUnlocked(s);
    ++s.counter;
    PushPendingUnlocked(s, NowText(true) + " #" + std::to_string(s.counter) + ": Last entry - EXIT!!! ;-)");
    // Nothing may come after the last entry.
    s.closed = true;
  }
  FlushImpl(true);
}

bool IsProgramLogClosed() {
  TLogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.closed;
}

fs::path ProgramLogFileName() {
  // Without both names there is no log file: the path is empty and WriteFileImage returns false.
  if (BasePath.empty() || ProgramName.empty()) return {};
  return BasePath / (ProgramName + ".log");
}

// The save generations go on counting. If only saveGeneration restarted at 0, new images would
// count as older than the written one and be skipped. The sink and the displays stay set as well.
void ResetProgramLogForTests() {
  TLogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.started = false;
  s.closed = false;
  s.pending.clear();
  s.pendingBytes = 0;
  s.counter = 0;
  s.lastText.clear();
  s.lines.clear();
  s.lineBytes = 0;
  s.saveDirectly = true;
  s.maxEntries = kProgramLogDefaultMaxEntries;
  s.savedOnce = false;
  s.lastSaveTick = 0;
  s.saveDue = false;
  s.view = nullptr;
  s.flushing = false;
}
