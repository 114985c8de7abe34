#pragma once
// Finds files that projects name by a path that no longer exists (moved project, other
// machine, Windows paths): by name in the project's folder, the program's standard folders
// and the user's search folders, caching what it found. The missing-file dialog's logic
// sits here too; its window is reached through IFileNotFoundDialog.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// A stored path as a local candidate: "\" becomes "/", a leading drive "X:" is dropped.
// URLs come back unchanged.
std::string LocalPathFromStored(const std::string& stored);

// Where a copy of a show below destFolder keeps the file a project names: a folder that
// already lies inside destFolder stays relative to it, any other loses its drive and root.
// The mapping is lexical; an empty path refuses the name (a URL, no file name, or a name
// that climbs above destFolder).
std::filesystem::path CopyTargetBelow(const std::string& stored, const std::filesystem::path& destFolder);

// The existing local file a stored name means as spelled, or else case-insensitively folder
// by folder; empty when there is none.
std::string ResolveStoredFile(const std::string& stored);

class TSearchPathManager {
 public:
  static constexpr uint32_t RebuildIntervalMs = 300000;
  static constexpr const char* LogSource = "MOX Searchpath manager";

  // settingsFolder holds the search-path file; oldFolder is its former place (moved from
  // there). Empty folders mean ConfigurationPath and BasePath.
  explicit TSearchPathManager(std::filesystem::path settingsFolder = {}, std::filesystem::path oldFolder = {});

  static std::string SearchPathFileTitle() { return "ORVEL server_SearchPathes.txt"; }
  std::filesystem::path SearchPathFileName() const { return settingsFolder_ / SearchPathFileTitle(); }

  bool FindFile(std::string& fileName, bool allowRebuild, bool checkOpenProjects, bool outermostOnly,
                bool refreshFromServer);
  bool FindFileAs(const std::string& fileName, bool allowRebuild, bool checkOpenProjects, bool outermostOnly,
                  bool refreshFromServer, std::string& found);

  // The search folders as lines ("\n"); setting them saves the file. False when it could
  // not be written.
  bool SetSearchPathText(const std::string& text);
  std::string GetSearchPathText() const;
  void SetBaseFolder(const std::string& fileName);
  std::string GetBaseFolder() const;
  void AddFolderTree(const std::string& folder, bool recursive);

  void SuspendQuestions(bool suspend);
  bool QuestionsSuspended() const { return questionSuspendCount_.load() > 0; }
  bool RebuildAllowed() const { return DownloadBlockCount.load() < 1; }
  void ResetNextRebuildTick();

  std::vector<std::string> ExpandedFolders() const;
  std::atomic<int32_t> DownloadBlockCount{0};
  // Set from the user-interface thread (Esc) to stop a running scan or rebuild.
  std::atomic<bool> EscapePressed{false};

  // The MOX-NET client's download (FileName, foundLocally, timeoutMs) -> found. Not set on
  // a machine without the client.
  std::function<bool(std::string& fileName, bool foundLocally, uint32_t timeoutMs)> OnDownloadFromServer;

 private:
  bool AddFolderTreeLocked(const std::filesystem::path& folder, bool recursive);
  void RebuildLocked(uint32_t now);
  bool BeforeNextRebuild(uint32_t now) const;
  void ClearCacheLocked() { found_.clear(); }
  bool SaveSearchFolders() const;

  std::filesystem::path settingsFolder_;
  mutable std::recursive_mutex lock_;
  std::vector<std::string> searchFolders_;
  std::vector<std::string> expandedFolders_;
  std::set<std::string> expandedSet_;
  std::string baseFolder_;
  uint32_t nextRebuildTick_ = 0;
  std::atomic<int32_t> questionSuspendCount_{0};
  bool retryOnce_ = false;
  int32_t nestingDepth_ = 0;
  // Requested name (lower case) -> found file, empty when not found.
  std::map<std::string, std::string> found_;
};

// What the "File not found" window answers. CreateIt and CancelAll come from their own
// buttons; "Edit search-path" ends as Retry, "Select another file" as OK with its name.
enum class TFileNotFoundAnswer { OK, Cancel, CancelAll, Retry, CreateIt };

class IFileNotFoundDialog {
 public:
  virtual ~IFileNotFoundDialog() = default;
  // Shows the window modally for requested with editName in its edit field; the edit's
  // final text comes back in editName.
  virtual TFileNotFoundAnswer ShowModal(const std::string& requested, std::string& editName, bool allowCreate) = 0;
};

// Until the window exists: every question is answered "cancel".
class TNullFileNotFoundDialog : public IFileNotFoundDialog {
 public:
  TFileNotFoundAnswer ShowModal(const std::string&, std::string&, bool) override {
    return TFileNotFoundAnswer::Cancel;
  }
};

class TFileNotFoundDLG {
 public:
  static constexpr const char* LogSource = "File not found dialog: ";

  // Null dialog: the null one is used.
  TFileNotFoundDLG(TSearchPathManager& searchPaths, IFileNotFoundDialog* dialog = nullptr);

  bool Execute(std::string& fileName, bool allowCreate, bool useSearchPaths, bool showDialog);
  void ClearIgnoredFiles();
  void SetDialog(IFileNotFoundDialog* dialog);
  // Also true on a configured MOX-NET client: no dialog is shown there.
  std::function<bool()> IsConfiguredClient;

  std::atomic<bool> CancelAll{false};
  bool LastCancelled = false;
  bool IsDeclined(const std::string& fileName) const;

 private:
  TSearchPathManager& searchPaths_;
  TNullFileNotFoundDialog nullDialog_;
  IFileNotFoundDialog* dialog_;
  std::atomic<bool> showing_{false};
  mutable std::mutex lock_;
  std::set<std::string> declined_;  // lower case
};

// The program's instances (first instance only); null outside.
extern std::unique_ptr<TSearchPathManager> SearchPathManager;
extern std::unique_ptr<TFileNotFoundDLG> FileNotFoundDLG;

void InitUnit_SearchPath_Manager();
void FinalizeUnit_SearchPath_Manager();
