/*
 * Finds files whose stored path no longer fits the disk, and decides whether a file still missing
 * is put to the user. FindFile tries the name as spelled, then its cache, then a scan of the
 * flattened folder list, then one rebuild of that list with a second scan, and last the download
 * callback. Folder list, cache and rebuild time share one recursive lock. Execute runs that search
 * before it asks, and keeps declined names under a lock of its own. The dialog object refers to
 * the manager, so it is created after the manager and released before it.
 */
#include "project/SearchPath_Manager.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "project/GlobalMedia_Manager.h"

namespace fs = std::filesystem;

std::unique_ptr<TSearchPathManager> SearchPathManager;
std::unique_ptr<TFileNotFoundDLG> FileNotFoundDLG;

namespace {

constexpr uint32_t kDownloadTimeoutMs = 10000;

void LogSearchPath(const std::string& text) { WriteLogLine(text, true, TSearchPathManager::LogSource); }

bool IsDriveLetterAt(const std::string& s, size_t pos) {
  // The cast matters: isalpha is undefined for negative values, which a signed char gives for
  // bytes above 127.
  return s.size() >= pos + 2 && std::isalpha(static_cast<unsigned char>(s[pos])) && s[pos + 1] == ':';
}

std::string WithSlashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// A name without a folder found by the lookup is the same reference: only the folder came
// from the search, so the project is not changed by it.
bool ChangesReference(const std::string& requested, const std::string& found) {
  if (SameTextLocked(found, requested)) return false;
  // Asked for "logo.png" and found as "/media/show/logo.png" gives false. Asked for "old/logo.png"
  // with the same result gives true, because the request itself names a folder.
  if (requested.find_first_of("/\\") == std::string::npos &&
      SameTextLocked(fs::path(WithSlashes(found)).filename().string(), requested))
    return false;
  return true;
}

bool PathExists(const fs::path& p) {
  // With the error_code overload a path that cannot be examined counts as absent instead of
  // throwing.
  std::error_code ec;
  return fs::exists(p, ec);
}

bool IsRegularFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // getline cuts at "\n" only, so lines with Windows ends still carry their "\r". Empty lines in
    // the middle are kept; a line break at the very end adds no extra line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The local folder a search-folder line names (as spelled, else case-insensitively).
fs::path LocalFolder(const std::string& stored) {
  const std::string local = LocalPathFromStored(stored);
  if (local.empty()) return {};
  // A folder that does not resolve is returned as spelled; AddFolderTreeLocked skips it later if
  // it is not a directory.
  if (auto resolved = ResolvePathCaseInsensitive(fs::path(local))) return *resolved;
  return fs::path(local);
}

}  // namespace

std::string LocalPathFromStored(const std::string& stored) {
  if (stored.find("://") != std::string::npos) return stored;
  std::string s = WithSlashes(stored);
  // "C:\Show\a.png" ends as "/Show/a.png", and "C:a.png" as the relative "a.png".
  if (IsDriveLetterAt(s, 0)) s.erase(0, 2);
  return s;
}

fs::path CopyTargetBelow(const std::string& stored, const fs::path& destFolder) {
  if (stored.empty() || stored.find("://") != std::string::npos) return {};
  const fs::path dest = (destFolder / "").lexically_normal();
  const fs::path source = fs::path(LocalPathFromStored(stored)).lexically_normal();
  // Tested after normalising: "a/b/.." has become "a/", which has no file name and is refused.
  if (!source.has_filename() || source.filename() == "." || source.filename() == "..") return {};
  fs::path below = source;
  if (source.is_absolute()) {
    // With destFolder "/copy", the name "/copy/img/a.png" is cut to "img/a.png". "D:\img\a.png"
    // has become "/img/a.png", whose relative form starts with "..", so it only loses its root.
    // Both end at "/copy/img/a.png".
    const fs::path inside = source.lexically_relative(dest);
    below = !inside.empty() && *inside.begin() != ".." ? inside : source.relative_path();
  }
  // A relative name is taken below the folder; one that climbs out of it is refused.
  if (below.empty() || *below.begin() == ".." || below.is_absolute()) return {};
  const fs::path target = (dest / below).lexically_normal();
  // The joined path is compared with the folder once more, which also refuses a result equal to
  // the folder itself.
  const fs::path check = target.lexically_relative(dest);
  if (check.empty() || *check.begin() == ".." || check == ".") return {};
  return target;
}

std::string ResolveStoredFile(const std::string& stored) {
  if (stored.empty() || IsURLOrNetworkPath(stored)) return {};
  const std::string local = LocalPathFromStored(stored);
  if (local.empty()) return {};
  if (auto resolved = ResolvePathCaseInsensitive(fs::path(local))) {
    // A directory with the wanted name does not count as a hit.
    if (IsRegularFile(*resolved)) return resolved->string();
  }
  return {};
}

// ---- TSearchPathManager ----

TSearchPathManager::TSearchPathManager(fs::path settingsFolder, fs::path oldFolder)
    : settingsFolder_(settingsFolder.empty() ? ConfigurationPath : std::move(settingsFolder)) {
  if (oldFolder.empty()) oldFolder = BasePath;
  std::error_code ec;
  const fs::path fileName = SearchPathFileName();
  const fs::path oldName = oldFolder / SearchPathFileTitle();
  // Nothing is moved when both places are the same path. Otherwise the former file wins: rename
  // and copy both replace a file already at the new place.
  if (!oldFolder.empty() && oldName != fileName && IsRegularFile(oldName)) {
    fs::create_directories(settingsFolder_, ec);
    fs::rename(oldName, fileName, ec);
    if (ec) {  // another file system: copy, then remove
      ec.clear();
      // The old file is removed only after a successful copy, so a failed one leaves the user's
      // list where it was.
      if (fs::copy_file(oldName, fileName, fs::copy_options::overwrite_existing, ec)) fs::remove(oldName, ec);
    }
  }
  if (!PathExists(fileName)) {
    fs::create_directories(settingsFolder_, ec);
    std::ofstream create(fileName, std::ios::binary);
  }
  std::ifstream in(fileName, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  for (const std::string& line : SplitLines(text.str())) {
    // Of equal lines the first keeps its place. The order matters, because folders are searched in
    // it and the first hit is taken when nothing else decides.
    if (std::none_of(searchFolders_.begin(), searchFolders_.end(),
                     [&](const std::string& s) { return SameTextLocked(s, line); }))
      searchFolders_.push_back(line);
  }
}

bool TSearchPathManager::SaveSearchFolders() const {
  const fs::path fileName = SearchPathFileName();
  // The list goes to a temporary file that then replaces the real one, so a failed write leaves
  // the previous list intact. The inner block closes the stream before the rename.
  const fs::path temp = fs::path(fileName.string() + ".tmp");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    for (const std::string& line : searchFolders_) out << line << "\r\n";
    // Buffered text reaches the disk here; without the flush a full disk could show only at
    // closing, after the test below.
    out.flush();
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(temp, fileName, ec);
  return !ec;
}

bool TSearchPathManager::SetSearchPathText(const std::string& text) {
  std::lock_guard guard(lock_);
  searchFolders_.clear();
  for (const std::string& line : SplitLines(text)) {
    if (std::none_of(searchFolders_.begin(), searchFolders_.end(),
                     [&](const std::string& s) { return SameTextLocked(s, line); }))
      searchFolders_.push_back(line);
  }
  // An empty expanded list makes the next scan rebuild it, whatever the rebuild time says.
  expandedFolders_.clear();
  expandedSet_.clear();
  return SaveSearchFolders();
}

std::string TSearchPathManager::GetSearchPathText() const {
  std::lock_guard guard(lock_);
  std::string text;
  // SplitLines turns this text back into the same lines, so it can be handed to SetSearchPathText
  // again.
  for (const std::string& line : searchFolders_) text += line + "\n";
  return text;
}

void TSearchPathManager::SetBaseFolder(const std::string& fileName) {
  std::string folder;
  if (fileName.empty()) {
    folder = BasePath.string();
  } else {
    // The argument is a file, and its folder is kept: "/shows/a/main.x" gives "/shows/a".
    folder = fs::path(LocalPathFromStored(fileName)).parent_path().string();
  }
  std::lock_guard guard(lock_);
  // Leaving early for an unchanged folder saves the full rebuild that an emptied list would cost.
  if (SameTextLocked(folder, baseFolder_)) return;
  baseFolder_ = folder;
  expandedFolders_.clear();
  expandedSet_.clear();
  ClearCacheLocked();
}

std::string TSearchPathManager::GetBaseFolder() const {
  std::lock_guard guard(lock_);
  return baseFolder_;
}

std::vector<std::string> TSearchPathManager::ExpandedFolders() const {
  std::lock_guard guard(lock_);
  return expandedFolders_;
}

void TSearchPathManager::AddFolderTree(const std::string& folder, bool recursive) {
  std::lock_guard guard(lock_);
  AddFolderTreeLocked(LocalFolder(folder), recursive);
  // When called from inside a running FindFile, the flag is left for that lookup, which clears it
  // at its outermost level.
  if (nestingDepth_ == 0) EscapePressed.store(false);
}

// Returns false only after an Esc, which ends the whole recursion. A missing folder returns true,
// so that its neighbours are still scanned.
bool TSearchPathManager::AddFolderTreeLocked(const fs::path& folder, bool recursive) {
  if (EscapePressed.load()) return false;
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return true;
  const std::string name = folder.lexically_normal().string();
  LogSearchPath("Updating searchpath [" + name + "]");
  // The set keeps a folder from being listed twice, while the vector keeps the search order.
  if (expandedSet_.insert(name).second) expandedFolders_.push_back(name);
  ClearCacheLocked();
  if (!recursive) return true;
  std::vector<fs::path> subFolders;
  // A read error ends the listing without throwing; subfolders gathered so far are still entered.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Linked folders are not entered: a link back up the tree would never end.
    if (it->is_directory(ec) && !it->is_symlink(ec)) subFolders.push_back(it->path());
  }
  // Directory iteration has no defined order. Sorting keeps the folder order, and with it the
  // choice among equal hits, the same from run to run.
  std::sort(subFolders.begin(), subFolders.end());
  for (const fs::path& sub : subFolders) {
    if (!AddFolderTreeLocked(sub, true)) return false;
  }
  return true;
}

void TSearchPathManager::SuspendQuestions(bool suspend) {
  if (suspend) {
    questionSuspendCount_.fetch_add(1);
    return;
  }
  int32_t count = questionSuspendCount_.load();
  // A failed exchange reloads count, and the loop ends at zero. A resume without a matching
  // suspend therefore cannot push the counter below zero and cancel out a later suspend.
  while (count > 0 && !questionSuspendCount_.compare_exchange_weak(count, count - 1)) {
  }
}

void TSearchPathManager::ResetNextRebuildTick() {
  std::lock_guard guard(lock_);
  nextRebuildTick_ = 0;
}

bool TSearchPathManager::BeforeNextRebuild(uint32_t now) const {
  // The tick wraps after 49 days; compare by difference.
  return static_cast<int32_t>(now - nextRebuildTick_) < 0;
}

void TSearchPathManager::RebuildLocked(uint32_t now) {
  expandedFolders_.clear();
  expandedSet_.clear();
  ClearCacheLocked();
  std::vector<fs::path> roots;
  // The project's folder comes first, then the program's folders, then the user's, so its files
  // come first among the candidates.
  roots.push_back(fs::path(baseFolder_));
  for (const fs::path* p : {&WarpPresetsPath, &SoftedgeMaskPresetsPath, &ProjectsPath, &MacrosPath,
                            &InstalledMacrosPath, &InstalledImagesPath})
    roots.push_back(*p);
  for (std::string& folder : searchFolders_) {
    if (folder.empty()) continue;
    // The loop variable is a reference, so the slash is added to the stored line and
    // GetSearchPathText returns it from then on.
    if (folder.back() != '\\' && folder.back() != '/') folder += '/';
    roots.push_back(LocalFolder(folder));
  }
  for (const fs::path& root : roots) {
    if (!AddFolderTreeLocked(root, true)) break;
  }
  // Set after an Esc too: a partial list then serves until the 300000 ms, five minutes, are over,
  // unless it is empty.
  nextRebuildTick_ = now + RebuildIntervalMs;
}

bool TSearchPathManager::FindFileAs(const std::string& fileName, bool allowRebuild, bool checkOpenProjects,
                                    bool outermostOnly, bool refreshFromServer, std::string& found) {
  // Works on a copy, so the caller's name stays untouched; after a failure found holds that same
  // name.
  found = fileName;
  return FindFile(found, allowRebuild, checkOpenProjects, outermostOnly, refreshFromServer);
}

// The lock is held throughout, the download callback included. Being recursive it lets the
// callback search again on the same thread, while other threads wait. nestingDepth_ tells such
// inner calls from the outermost one.
bool TSearchPathManager::FindFile(std::string& fileName, bool allowRebuild, bool checkOpenProjects,
                                  bool outermostOnly, bool refreshFromServer) {
  (void)checkOpenProjects;  // no open-project lookup below the editor: an existing file is found
  if (fileName.empty()) return false;
  std::lock_guard guard(lock_);
  ++nestingDepth_;
  const bool outermost = nestingDepth_ == 1;
  const std::string requested = fileName;
  const std::string name = ExtractFileNameOrURL(fileName);
  bool result = false;
  bool searched = false;
  bool cachedMiss = false;
  bool answered = false;

  // These cases count as found with no check on disk, so a true result does not prove that a local
  // file exists.
  if (QuestionsSuspended() || name.empty() || IsURLOrNetworkPath(fileName)) {
    result = true;
    answered = true;
  }

  if (!answered) {
    retryOnce_ = true;
    if (const std::string existing = ResolveStoredFile(fileName); !existing.empty()) {
      fileName = existing;
      result = true;
      answered = true;
    }
  }

  if (!answered) {
    searched = true;
    // The key is the whole requested path, since two requests with the same file name but
    // different folders may lead to different files.
    const std::string key = LowerCase(requested);
    for (;;) {
      const uint32_t now = GetMasterTickMS();
      const bool mayRebuild = allowRebuild && !BeforeNextRebuild(now);
      if (auto it = found_.find(key); it != found_.end()) {
        // A cached hit counts only while its file still exists; otherwise the folders are scanned
        // again.
        if (!it->second.empty() && IsRegularFile(it->second)) {
          fileName = it->second;
          result = true;
          break;
        }
        // A known miss is answered without a scan until a rebuild is due, which spares repeated
        // scans for the same absent file.
        if (it->second.empty() && !mayRebuild) {
          fileName = requested;
          cachedMiss = true;
          break;
        }
      }
      std::vector<std::string> candidates;
      // The scan goes on after a hit because the choice below needs all candidates. Subfolders are
      // entries of their own, so each folder is checked only for a direct child.
      for (const std::string& folder : expandedFolders_) {
        if (EscapePressed.load()) break;
        LogSearchPath("Searching [" + name + "] in [" + folder + "/]");
        if (auto hit = ResolvePathCaseInsensitive(fs::path(folder) / name); hit && IsRegularFile(*hit))
          candidates.push_back(hit->string());
      }
      if (!candidates.empty()) {
        size_t pick = 0;
        if (candidates.size() > 1) {
          // The requested path decides: the longest tail of it (whole folder names) that
          // ends a candidate's path.
          std::string tail = LowerCase(WithSlashes(requested));
          bool decided = false;
          // Asked for "D:\Show\Img\a.png" with "/x/old/a.png" and "/y/img/a.png" as candidates,
          // "/show/img/a.png" ends neither, then "/img/a.png" ends the second, which is picked.
          // The slash in front keeps "/oldimg/a.png" from matching. A request without a folder
          // takes the first candidate.
          for (size_t sep = tail.find('/'); sep != std::string::npos && !decided; sep = tail.find('/')) {
            tail.erase(0, sep + 1);
            const std::string suffix = "/" + tail;
            for (size_t i = 0; i < candidates.size(); ++i) {
              const std::string c = LowerCase(candidates[i]);
              if (c.size() >= suffix.size() && c.compare(c.size() - suffix.size(), suffix.size(), suffix) == 0) {
                pick = i;
                decided = true;
                break;
              }
            }
          }
        }
        fileName = candidates[pick];
        result = true;
        break;
      }
      // An empty list is rebuilt even when allowRebuild is false or the interval is still running.
      if (!expandedFolders_.empty() && !mayRebuild) break;
      LogSearchPath("Searching [" + name + "] FAILED -> Rebuild searchpath list and retry...");
      RebuildLocked(now);
      // If no folder exists at all, the list stays empty after a rebuild and would ask for another
      // each time; this flag ends the loop after the second.
      if (!retryOnce_) break;
      retryOnce_ = false;
    }
  }

  // Runs for a miss, a cached one included, and also for a hit when a refresh is wanted and not
  // blocked. The callback's answer replaces the result, so false turns a local hit into a failure.
  if (OnDownloadFromServer && ((refreshFromServer && RebuildAllowed()) || !result) && !fileName.empty() &&
      !IsURLOrNetworkPath(fileName) && (!outermostOnly || outermost)) {
    result = OnDownloadFromServer(fileName, result, kDownloadTimeoutMs);
  }

  // A failed lookup leaves the name as it was asked for.
  if (!result || fileName.empty()) {
    if (!result) fileName = requested;
  }
  if (searched && !cachedMiss) {
    // An empty string records a miss. A request answered by a cached miss does not get here, so
    // its entry stays as it is.
    found_[LowerCase(requested)] = result ? fileName : std::string();
    if (result && ChangesReference(requested, fileName)) {
      if (TGlobalMediaManager* engine = GlobalMediaManager.load(); engine && engine->ProjectLoading.load())
        engine->LoadChangedReferences.store(true);
    }
    if (result)
      LogSearchPath("Searching OK for: [" + requested + "], found in [" + fileName + "]");
    else
      LogSearchPath("Searching FAILED for: [" + requested + "]");
  } else if (answered && result && ChangesReference(requested, fileName)) {
    // A name resolved without a search can differ as well: "D:\Show\a.png" resolved to
    // "/Show/a.png" counts as a changed reference.
    if (TGlobalMediaManager* engine = GlobalMediaManager.load(); engine && engine->ProjectLoading.load())
      engine->LoadChangedReferences.store(true);
  }
  // An Esc stops this lookup's scan only.
  if (--nestingDepth_ == 0) EscapePressed.store(false);
  return result;
}

// ---- TFileNotFoundDLG ----

TFileNotFoundDLG::TFileNotFoundDLG(TSearchPathManager& searchPaths, IFileNotFoundDialog* dialog)
    : searchPaths_(searchPaths), dialog_(dialog ? dialog : &nullDialog_) {}

// dialog_ is never null, so Execute calls it without a test. The dialog is not owned: it must
// outlive this object or be replaced first.
void TFileNotFoundDLG::SetDialog(IFileNotFoundDialog* dialog) { dialog_ = dialog ? dialog : &nullDialog_; }

void TFileNotFoundDLG::ClearIgnoredFiles() {
  std::lock_guard guard(lock_);
  declined_.clear();
}

bool TFileNotFoundDLG::IsDeclined(const std::string& fileName) const {
  std::lock_guard guard(lock_);
  return declined_.count(LowerCase(fileName)) > 0;
}

bool TFileNotFoundDLG::Execute(std::string& fileName, bool allowCreate, bool useSearchPaths, bool showDialog) {
  auto dlgLog = [](const std::string& text) { WriteLogLine(text, true, LogSource); };
  // A call that arrives while the window is open is refused instead of opening a second one.
  if (showing_.load() || fileName.empty()) {
    LastCancelled = true;
    return false;
  }
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  const bool macroLoading = engine && engine->MacroLoading.load();
  const bool loading = engine && (engine->ProjectLoading.load() || macroLoading);
  if (loading) {
    // During a load a name declined once is refused without another question. The first call
    // outside a load empties the list, so the user is asked again.
    if (IsDeclined(fileName)) {
      LastCancelled = true;
      return false;
    }
  } else {
    ClearIgnoredFiles();
  }
  if (IsURLOrNetworkPath(fileName)) {
    LastCancelled = false;
    return true;
  }
  const std::string requested = fileName;
  bool result = false;
  if (useSearchPaths) result = searchPaths_.FindFile(fileName, true, false, false, true);

  const bool client = IsConfiguredClient && IsConfiguredClient();
  if (!result && showDialog && !CancelAll.load() && !macroLoading && !client) {
    showing_.store(true);
    SetProgramBusy(true);
    // The dialog edits a copy; fileName takes it over only on OK.
    std::string edit = fileName;
    TFileNotFoundAnswer answer;
    for (;;) {
      dlgLog("Execute for: " + edit);
      answer = dialog_->ShowModal(requested, edit, allowCreate);
      if (answer == TFileNotFoundAnswer::Retry) {
        searchPaths_.ResetNextRebuildTick();
        std::string again = edit;
        if (searchPaths_.FindFile(again, true, false, false, true)) edit = again;
        // A true from FindFile is not enough, as it also stands for URLs and suspended questions.
        // Only an existing local file closes the window, otherwise it is shown again.
        if (!ResolveStoredFile(edit).empty()) answer = TFileNotFoundAnswer::OK;
      }
      if (answer == TFileNotFoundAnswer::CreateIt) {
        dlgLog("Create file: " + edit);
        // No file is created here; the caller gets true and the chosen name.
        answer = TFileNotFoundAnswer::OK;
      }
      if (answer == TFileNotFoundAnswer::CancelAll) {
        // Nothing in this class resets the flag, so no further missing file is asked about until
        // other code does.
        CancelAll.store(true);
        dlgLog("CANCEL ALL!!!");
        answer = TFileNotFoundAnswer::Cancel;
      }
      if (answer == TFileNotFoundAnswer::OK || answer == TFileNotFoundAnswer::Cancel) break;
    }
    if (answer == TFileNotFoundAnswer::OK) {
      fileName = edit;
      dlgLog("OK: " + edit);
      result = true;
    } else {
      {
        std::lock_guard guard(lock_);
        // Stored under the name first asked for, not the edited one, because that is what the next
        // request will bring.
        declined_.insert(LowerCase(requested));
      }
      dlgLog("CANCELED: " + edit);
    }
    SetProgramBusy(false);
    showing_.store(false);
  }
  if (!result && allowCreate) {
    // A new file may be created where its folder exists.
    const fs::path folder = fs::path(LocalPathFromStored(fileName)).parent_path();
    std::error_code ec;
    // A bare file name has no parent folder and is checked against the current folder.
    if (auto resolved = ResolvePathCaseInsensitive(folder.empty() ? fs::path(".") : folder))
      result = fs::is_directory(*resolved, ec);
  }
  LastCancelled = !result;
  return result;
}

void InitUnit_SearchPath_Manager() {
  if (StartupManager_InitUnit("SearchPath_Manager")) {
    SearchPathManager = std::make_unique<TSearchPathManager>();
    FileNotFoundDLG = std::make_unique<TFileNotFoundDLG>(*SearchPathManager);
  }
}

void FinalizeUnit_SearchPath_Manager() {
  if (IsFirstApplicationInstance()) {
    FileNotFoundDLG.reset();
    SearchPathManager.reset();
  }
  StartupManager_FinalizeUnit("SearchPath_Manager");
}
