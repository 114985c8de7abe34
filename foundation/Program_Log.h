#pragma once
// The program log: one list of numbered, time-stamped entries for the whole program,
// shown newest first by the log window and written to BasePath + ProgramName + ".log".
// Any thread may log. The log's state is created on first use and lives until the
// process ends, so a thread that logs late in the shut-down never meets freed memory;
// entries that arrive after the log was closed are dropped.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The one log routine of every subsystem. Line = "[" + source + "]: " + text when a
// source is given, else text. A non-empty text with toProgramLog goes to the program
// log. Every line is then shown: once the program has started (ProgramStarted) in the
// main window's status bar, before that on the start-up splash, through the display
// each of them installs; and it goes to the installed sink (by default standard error).
// Never fails and never throws.
void WriteLogLine(const std::string& text, bool toProgramLog, const std::string& source);

// WriteLogLine(text, true, "MOX Multitrack-Editor"): the multi-track editor's lines.
void WriteEditorLogLine(const std::string& text);

// Where finished lines go after the program log took them: (line, went to the log).
using TLogLineSink = std::function<void(const std::string& line, bool toProgramLog)>;
// Installs a sink and returns the previous one; an empty sink restores the default.
TLogLineSink SetLogLineSink(TLogLineSink sink);

// The status bar (after the start) and the splash (before it). Called on the logging
// thread, so each must be safe to call from any thread; empty removes it.
using TLogLineDisplay = std::function<void(const std::string& line)>;
void SetLogLineStatusDisplay(TLogLineDisplay display);
void SetLogLineSplashDisplay(TLogLineDisplay display);

inline constexpr int32_t kProgramLogDefaultMaxEntries = 10000;
inline constexpr int32_t kProgramLogMaxEntriesLimit = 100000;
inline constexpr uint32_t kProgramLogSaveIntervalMs = 1000;
// Whatever the maximum of entries, the log keeps at most this many bytes of text: the
// oldest entries and lines go first, the newest one always stays.
inline constexpr size_t kProgramLogMaxBytes = 16 * 1024 * 1024;

// A text from outside as a log line shows it: at most its first maxCharacters characters,
// and when cut, its length in bytes after them.
std::string LogExcerpt(std::string_view text, size_t maxCharacters = 200);

// Starts the log with its "FIRST entry" (number 0) when it has not started yet.
void InitProgramLog();
// Adds Text as the next numbered entry; "[" + source + "]: " goes before it when a source
// is given. Dropped (false): an empty text, a text equal to the last one (ignoring case),
// or any text once the log is closed. On the user-interface thread with a view attached
// and saving on every entry, it also shows the entries and saves, at most once a second.
bool AddProgramLogEntry(const std::string& text, const std::string& source);

// The log window's side. The view is told on the user-interface thread, outside the log
// lock, what changed: the lines added at the top (newest first) and how many of the
// oldest lines were cut from the bottom.
class IProgramLogView {
 public:
  virtual ~IProgramLogView() = default;
  virtual void ProgramLogChanged(const std::vector<std::string>& addedOnTop, size_t removedAtBottom,
                                 size_t lineCount) = 0;
};
// Attach (also starts the log) and detach on the user-interface thread.
void AttachProgramLogView(IProgramLogView* view);
void DetachProgramLogView(IProgramLogView* view);

// Settings of the log window; the maximum is clamped to 0..100000, 0 keeps every line.
void SetProgramLogSaveDirectly(bool saveDirectly);
bool GetProgramLogSaveDirectly();
void SetProgramLogMaxEntries(int32_t maxEntries);
int32_t GetProgramLogMaxEntries();

bool ProgramLogHasPending();
// Moves the pending entries onto the shown lines (an entry with line breaks gives one line
// each), cuts the lines to the maximum and tells the view. When saving on every entry, the
// file is written when the last save is more than a second ago, else at the next idle
// update after that. False when nothing was pending.
bool FlushProgramLog();
// The log window's periodic work: a flush when entries are pending, else a save that a
// flush had to put off.
void ProgramLogIdleUpdate();
// Clears the shown lines (the window's "Clear messages").
void ClearProgramLogLines();
// The shown lines, newest first.
std::vector<std::string> ProgramLogLines();
// Writes the shown lines to the log file now; false when it cannot be written.
bool SaveProgramLogFile();
// Ends the log at program exit: the "Last entry" on top, flushed, and the file written
// whatever the setting says. Later entries are dropped.
void CloseProgramLog();
bool IsProgramLogClosed();

// BasePath + ProgramName + ".log"; empty while those are not set.
std::filesystem::path ProgramLogFileName();

// Back to the state before the first entry (tests only; no view may be attached).
void ResetProgramLogForTests();
