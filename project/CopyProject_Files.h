#pragma once
// Copies a project file and the files its commands use into another folder, for the
// copy-project export and the project settings' "Copy project..." function. Every target
// lies inside the destination folder: names that climb out of it, and folders that a link
// leads out of it, are refused. A file is written beside its target, synced and renamed
// over it, so a failed or cancelled copy keeps what was there. User-interface thread: the
// questions and the progress window run on it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Globale_FileRoutines.h"

// The progress window of a run: three lines, a bar over the selected bytes.
class TCommandListmanager;

// The project file first, then every file the store's commands use, sorted without
// duplicates (under the store's read access); an empty project name is left out.
std::vector<std::string> ProjectFileList(TCommandListmanager* store, const std::string& projectFile);

class ICopyProjectProgress {
 public:
  virtual ~ICopyProjectProgress() = default;
  virtual void Open(const std::string& line1, int64_t maximum) = 0;
  virtual void SetLines(const std::string& line1, const std::string& line2, const std::string& line3) = 0;
  virtual void SetPosition(int64_t position) = 0;
  virtual void Close() = 0;
};

// One listed file, with the size and last-write time its file-information entry holds.
struct TCopyProjectFile {
  std::string Source;
  int64_t Size = 0;
  TFileTime LastWrite;
  bool Checked = true;
};

enum class TCopyProjectRules {
  // The export dialog: a target of the same size and time is overwritten without asking;
  // a failed copy is skipped or asked about; folders go below the destination.
  Export,
  // The settings dialog's function: an identical target is skipped; failures stop the run;
  // project files go straight into the destination.
  Settings,
};

struct TCopyProjectOptions {
  TCopyProjectRules Rules = TCopyProjectRules::Export;
  std::filesystem::path DestFolder;
  // Export: the file name the project itself is copied under.
  std::string ResultingLocation;
  bool OverwriteAll = false;
  bool IgnoreErrors = false;
  std::string LogSource;
  // Held Escape cancels the run (nullptr: never).
  std::function<bool()> EscapeHeld;
  // nullptr: no progress window.
  ICopyProjectProgress* Progress = nullptr;
};

struct TCopyProjectResult {
  bool Cancelled = false;
  bool Stopped = false;  // ended by a failure that ends the run
  int32_t Copied = 0;
  int32_t Skipped = 0;
};

class TCopyProjectRun {
 public:
  static constexpr uint32_t kQuestionTimeOutMs = 20000;
  static constexpr int64_t kChunkBytes = 1 << 20;

  explicit TCopyProjectRun(TCopyProjectOptions options);
  virtual ~TCopyProjectRun() = default;

  TCopyProjectResult Run(const std::vector<TCopyProjectFile>& files);
  int64_t CopiedBytes() const { return copiedBytes_; }

  // The target of one source (empty: refused, reason logged).
  std::filesystem::path TargetOf(const std::string& source);

 protected:
  // Reads up to size bytes at offset; -1 on a read error. Tests inject faults here.
  virtual int64_t ReadChunk(int fd, char* buffer, int64_t size, int64_t offset);

 private:
  enum class TCopyOutcome { Copied, Failed, Cancelled };
  void Log(const std::string& text) const;
  // The target's folder lies inside the destination folder, links followed.
  bool InsideDestination(const std::filesystem::path& folder) const;
  bool MakeFolder(const std::filesystem::path& folder);
  TCopyOutcome CopyOneFile(const std::string& source, const std::filesystem::path& target, bool withProgress);
  bool AskOverwrite(const std::string& source, const std::filesystem::path& target);

  TCopyProjectOptions options_;
  std::filesystem::path realDest_;
  int64_t copiedBytes_ = 0;
  int64_t runTotal_ = 0;
};
