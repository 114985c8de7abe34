/*
 * Finds or opens projects for the whole program and moves selected commands between them through a
 * macro file. OpenProject first settles the file name, asking the user if need be, and looks for a
 * sheet that is open already; only when a new sheet is really needed does it stop the show, unload
 * the 3D objects and take the show-wide exclusive access. The main window builds the sheet, and
 * the result is then read back from the list inherited from TDataFileList, whose lock guards each
 * walk over it. Copy, cut and paste share one clipboard file, which the destructor deletes.
 */
#include "project/GlobalMehrspurProjektDatei_Manager.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "foundation/FileTypes.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "project/CustomCommand.h"
#include "project/GlobalMedia_Manager.h"
#include "project/MehrSpur_Projekt.h"
#include "project/SearchPath_Manager.h"

namespace fs = std::filesystem;

std::unique_ptr<TGlobalMehrspurProjektDateiManager> GlobalMehrspurProjektDateiManager;

namespace {

// The 3D output's unloading before a project opens.
constexpr auto kUnloadWait = std::chrono::milliseconds(500);

// The error code overload keeps a bad path or a missing drive from throwing; both count as not
// there, as do an empty name and a folder.
bool FileExists(const std::string& name) {
  std::error_code ec;
  return !name.empty() && fs::is_regular_file(name, ec);
}

// Cuts after the last separator of either kind: "D:\Show/a.x" gives "a.x", and a name that ends in
// a separator gives an empty text.
std::string NamePart(const std::string& fileName) {
  const size_t slash = fileName.find_last_of("\\/");
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// Raises a counter for a scope.
class TCountScope {
 public:
  // The flag is kept for the destructor, so the counter falls exactly when it was raised, on each
  // way out of the scope.
  TCountScope(std::atomic<int32_t>& counter, bool active) : counter_(counter), active_(active) {
    if (active_) ++counter_;
  }
  ~TCountScope() {
    if (active_) --counter_;
  }

 private:
  std::atomic<int32_t>& counter_;
  bool active_;
};

}  // namespace

TGlobalMehrspurProjektDateiManager::TGlobalMehrspurProjektDateiManager() {
  SetItemClass([](TDataFileList& owner) -> TDataFile* { return TMehrSpurProjekt::Create(&owner).release(); });
}

TGlobalMehrspurProjektDateiManager::~TGlobalMehrspurProjektDateiManager() {
  DeleteClipboardFile();
  FreeAllFiles();
}

// The lock covers only the copying. The pointers are bare, so a caller may use them only as long
// as those projects stay open.
std::vector<TMehrSpurProjekt*> TGlobalMehrspurProjektDateiManager::Projects() {
  std::lock_guard guard(ListLock());
  std::vector<TMehrSpurProjekt*> result;
  for (int i = 0; i < Count(); ++i)
    if (auto* project = dynamic_cast<TMehrSpurProjekt*>(GetFile(i))) result.push_back(project);
  return result;
}

TMehrSpurProjekt* TGlobalMehrspurProjektDateiManager::FindOpenProject(const std::string& fileName, bool nameOnly) {
  const std::string wanted = nameOnly ? NamePart(fileName) : fileName;
  // Without this test an empty name would match a project that has no file name yet.
  if (wanted.empty()) return nullptr;
  std::lock_guard guard(ListLock());
  for (int i = 0; i < Count(); ++i) {
    auto* project = dynamic_cast<TMehrSpurProjekt*>(GetFile(i));
    if (!project) continue;
    const std::string name = project->GetFileName();
    // The first match in list order wins. With nameOnly, "D:\New\a.x" finds an open "E:\Old\A.x";
    // without it the folders must agree too.
    if (SameTextLocked(nameOnly ? NamePart(name) : name, wanted)) return project;
  }
  return nullptr;
}

TMehrSpurProjekt* TGlobalMehrspurProjektDateiManager::OpenProject(std::string fileName, bool searchIfMissing,
                                                                  bool createIfMissing, bool refreshFromServer,
                                                                  bool* opened) {
  TProgramBusyScope busy;
  if (opened) *opened = false;
  TSearchPathManager* searchPaths = SearchPathManager.get();
  // Files found here are not fetched again from a MOX-NET server.
  TCountScope downloadBlock(searchPaths ? searchPaths->DownloadBlockCount : LongPathCacheBypassCount,
                            searchPaths && !refreshFromServer);
  TLongPathCacheBypass bypass;
  IProjectEditorWindow& editor = ProjectEditorWindow();

  TMehrSpurProjekt* match = nullptr;
  for (;;) {
    fileName = ConvertToLongPathFileName(fileName);
    if (searchPaths) searchPaths->SetBaseFolder(fileName);
    if (FileNotFoundDLG) FileNotFoundDLG->ClearIgnoredFiles();
    if (searchIfMissing && !FileExists(fileName) && searchPaths)
      searchPaths->FindFile(fileName, false, false, false, refreshFromServer);
    // Without a search the name part alone is enough to find an open project, and the loop ends
    // after this first round; with a search the full name must match, since the file has just been
    // looked for.
    match = FindOpenProject(fileName, !searchIfMissing);
    if (match || !searchIfMissing || FileExists(fileName)) break;
    // With no visible main window there is nobody to ask, so a missing file ends the call here.
    if (!editor.IsMainWindowVisible()) return nullptr;
    if (!FileNotFoundDLG || !FileNotFoundDLG->Execute(fileName, createIfMissing, searchIfMissing, false)) return nullptr;
    // A file that is there now goes round again, so its name is made long, the base folder follows
    // it and the open projects are checked for it. One that is still missing leaves the loop, and
    // createIfMissing decides below.
    if (!FileExists(fileName)) break;
  }
  // An open project only has its sheet brought forward; opened stays false and the show keeps
  // running.
  if (match) {
    editor.ActivateSheetByFileName(match->GetFileName());
    return match;
  }
  const bool exists = FileExists(fileName);
  // The last refusal before anything is disturbed: the show is stopped and objects are unloaded
  // only after this point.
  if (!createIfMissing && !exists) return nullptr;

  TGlobalMediaManager* engine = GlobalMediaManager.load();
  // Stop also cancels a pending start, which a plain stop request would wait behind, so the show
  // cannot start again while the project is being exchanged.
  if (engine && !ProgramClosing.load()) engine->Stop();
  ILumaGRIDProjectHooks* luma = LumaGRIDProjectHooks();
  if (engine && engine->LumaGRIDManager()) engine->LumaGRIDManager()->GlobalFreezeScreen();
  if (luma) {
    // The loader is held before the unloading and released again below, whether or not a sheet was
    // made. A new return between the two would leave it suspended.
    luma->SuspendObjectLoader(true);
    luma->UnloadAllObjects();
    std::this_thread::sleep_for(kUnloadWait);
  }
  TMehrSpurProjekt* result = nullptr;
  // The access can time out, after 10 seconds by default; then no sheet is made and the caller
  // gets nullptr. The new project is looked up by its full name, and that lookup alone decides
  // whether opening worked.
  if (TGlobalMediaManager::BeginAccess(true)) {
    editor.OpenProjectSheet(fileName, exists);
    result = FindOpenProject(fileName, false);
    TGlobalMediaManager::EndAccess(true);
  }
  if (result && opened) *opened = true;
  if (luma) luma->SuspendObjectLoader(false);
  return result;
}

bool TGlobalMehrspurProjektDateiManager::IsProjectFileName(const std::string& fileName) {
  return IsProjectFile(fileName, true) || HasFileTypeExtension(fileName, MacroFileType);
}

// The folder in fileName is ignored, and the text changes only on success, so a caller may go on
// with its own name after false.
bool TGlobalMehrspurProjektDateiManager::ResolveOpenProjectName(std::string& fileName) {
  const std::string name = NamePart(fileName);
  if (name.empty()) return false;
  if (TMehrSpurProjekt* project = FindOpenProject(name, true)) {
    fileName = project->GetFileName();
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Clipboard

bool TGlobalMehrspurProjektDateiManager::CanCopy(TMehrSpurProjekt* project) {
  return project && project->Store().SelectedCount() > 0;
}

bool TGlobalMehrspurProjektDateiManager::CanPaste(TMehrSpurProjekt* project) {
  return project && ClipboardFileExists();
}

bool TGlobalMehrspurProjektDateiManager::CopySelected(TMehrSpurProjekt* project) {
  if (!CanCopy(project)) return false;
  LogCommandListManager("copying selected commands to clipboard...");
  const bool ok = SaveMacro(*project, GetClipboardFileName());
  if (!ok) LogCommandListManager("copying selected commands to clipboard FAILED");
  return ok;
}

bool TGlobalMehrspurProjektDateiManager::CutSelected(TMehrSpurProjekt* project) {
  if (!CopySelected(project)) return false;
  project->Store().DeleteSelected(false, true);
  return true;
}

bool TGlobalMehrspurProjektDateiManager::Paste(TMehrSpurProjekt* project, int32_t insertAddress, int64_t insertTime,
                                               TBaseCustomSpurControl* control) {
  if (!CanPaste(project)) return false;
  LogCommandListManager("pasting selected commands from clipboard...");
  // The undo steps below are stored whatever LoadMacro returned; its result only goes back to the
  // caller.
  const bool result = project->LoadMacro(GetClipboardFileName(), insertAddress, insertTime, control, false,
                                         ProjectEditorWindow().IsAddressInsertActive());
  TUndo_Manager& undo = project->UndoManager();
  undo.SaveUndoVersion("Paste clipboard", true, true, true);
  undo.SaveUndoVersion("Paste clipboard", false, true, false);
  return result;
}

bool TGlobalMehrspurProjektDateiManager::ClipboardFileExists() { return FileExists(GetClipboardFileName()); }

// Also runs from the destructor, so a file that cannot be removed is passed over without an
// exception.
void TGlobalMehrspurProjektDateiManager::DeleteClipboardFile() {
  const std::string name = GetClipboardFileName();
  if (!FileExists(name)) return;
  TLongPathCacheBypass bypass;
  std::error_code ec;
  fs::remove(name, ec);
}

void InitUnit_GlobalMehrspurProjektDatei_Manager() {
  if (IsFirstApplicationInstance()) GlobalMehrspurProjektDateiManager = std::make_unique<TGlobalMehrspurProjektDateiManager>();
}

// Destroys the list, which deletes the clipboard file and frees the projects still open; after
// this the pointer is null again.
void FinalizeUnit_GlobalMehrspurProjektDatei_Manager() { GlobalMehrspurProjektDateiManager.reset(); }
