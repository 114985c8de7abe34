/*
 * Reads and writes the section file of one show project, supplies its undo snapshots, and keeps
 * command store, timeline control and engine in step. A load runs from LoadFromFile through
 * ReadProjectFile to the settings, the tracks and then the commands, in one of two layouts chosen
 * by the file's version; a save runs from SaveToFile to WriteProjectFile. Both are refused while
 * the engine's loading flags are set, and both work under the project lock. Commands of unknown
 * type travel from load to save as raw lines. An undo restore arrives as callbacks in the order
 * begin, restore, end.
 */
#include "project/MehrSpur_Projekt.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <map>
#include <vector>

#include "foundation/Datei_Stream.h"
#include "foundation/FileTypes.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "foundation/ProgressDisplay.h"
#include "foundation/UserDialogs.h"
#include "project/ClassDescriptors.h"
#include "project/CommandRecords.h"
#include "project/CustomCommand.h"
#include "project/GlobalMedia_Manager.h"
#include "project/InteractiveEditing.h"
#include "project/SearchPath_Manager.h"

namespace fs = std::filesystem;

// The position in this table is the project type. ReadProjectFile stops at the first matching
// name, so "lumaGRID professional" gives type 4 although the name stands at 4 to 9.
// WriteProjectFile writes the entry at OwnProjectType.
const std::array<const char*, ProjectTypeCount> ProjectTypeNames = {
    "Cuewarden",
    "lumaGRID light",
    "lumaGRID basic",
    "lumaGRID standard",
    "lumaGRID professional",
    "lumaGRID professional",
    "lumaGRID professional",
    "lumaGRID professional",
    "lumaGRID professional",
    "lumaGRID professional",
    "lumaGRID server",
    "ORVEL",
    "ORVEL server",
};

namespace {

constexpr const char* kGlobalSettings = "Global_Settings";
constexpr const char* kProjectGlobals = "Project_Globals";
constexpr const char* kProjectLogSource = "MOX Project";
// A run of this many missing sections ends a list: a damaged count cannot keep a load busy.
constexpr int32_t kMaxMissingSections = 1000;
// The user-interface events are handled at most this often while commands are read.
constexpr auto kMessageInterval = std::chrono::milliseconds(20);
constexpr uint32_t kRendererWaitMs = 30000;

// Used while no window is set, so that callers of ProjectEditorWindow get a reference and need no
// null check.
IProjectEditorWindow gNullEditor;
std::atomic<IProjectEditorWindow*> gEditor{nullptr};
std::mutex gEditLockHooksLock;
TEditLockHooks gEditLockHooks;

// Program-wide guards: a nested SetLength does nothing; a change of the modified flag is
// ignored while the handler of an earlier one holds the block.
std::atomic<bool> gSetLengthBusy{false};
bool gModifiedBlock = false;

void LogProject(const std::string& text) { WriteLogLine(text, true, kProjectLogSource); }

std::mutex gLoadMigrationLock;
TLoadMigrationHook gLoadMigration;

// Returns a copy, so the hooks are called after the lock is released; a hook that itself calls
// SetEditLockHooks does not block on it.
TEditLockHooks EditLockHooks() {
  std::lock_guard guard(gEditLockHooksLock);
  return gEditLockHooks;
}

TGlobalMediaManager* Engine() { return GlobalMediaManager.load(); }

// A dynamic_cast of a null pointer gives null, so a manager that is absent and one that does not
// offer the interface T look the same to the caller.
template <class T, class M>
T* Find(M* manager) {
  return dynamic_cast<T*>(manager);
}

// The yes/no questions in this code go ahead only on IDYES, so a time-out or a closed dialog that
// returns another value counts as a refusal.
int Ask(const std::string& text, const std::string& caption, uint32_t flags) {
  return TMOXDialogWithTimeOut::MessageBoxWithTimeOut(text, caption, TMehrSpurProjekt::QuestionTimeOutMs, flags);
}

// The file's version in hundredths, so that 4.14 and 4.53 compare exactly.
int64_t Hundredths(long double version) { return std::llround(double(version) * 100.0); }

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Only the prefix is exchanged and the rest stays: "TProjektorSpurControl" with "TProjektor" and
// "TZLNK" becomes "TZLNKSpurControl". A text without the prefix comes back unchanged.
std::string ReplacePrefix(const std::string& text, const std::string& prefix, const std::string& replacement) {
  return StartsWith(text, prefix) ? replacement + text.substr(prefix.size()) : text;
}

// Handles the user-interface events now and then, so the window layer sees a pressed Esc.
class TMessagePump {
 public:
  void Tick() {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    next_ = now + kMessageInterval;
    QCoreApplication* app = QCoreApplication::instance();
    // Events are handled only on the thread the application object belongs to. On another thread,
    // or without an application object, the tick passes without doing anything.
    if (app && app->thread() == QThread::currentThread()) QCoreApplication::processEvents();
  }

 private:
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now() + kMessageInterval;
};

}  // namespace

// Null without an engine or when its manager does not offer the hooks; the callers in this code
// test for that before they use the result.
ILumaGRIDProjectHooks* LumaGRIDProjectHooks() {
  TGlobalMediaManager* e = Engine();
  return e ? Find<ILumaGRIDProjectHooks>(e->LumaGRIDManager()) : nullptr;
}

// Hands back the former window so that a caller can restore it later. Setting null brings the null
// editor back into use.
IProjectEditorWindow* SetProjectEditorWindow(IProjectEditorWindow* window) { return gEditor.exchange(window); }

IProjectEditorWindow& ProjectEditorWindow() {
  IProjectEditorWindow* editor = gEditor.load();
  return editor ? *editor : gNullEditor;
}

void SetLoadMigrationHook(TLoadMigrationHook hook) {
  std::lock_guard guard(gLoadMigrationLock);
  gLoadMigration = std::move(hook);
}

void SetEditLockHooks(TEditLockHooks hooks) {
  std::lock_guard guard(gEditLockHooksLock);
  gEditLockHooks = std::move(hooks);
}

int64_t CurrentUtcFileTime() {
  // 1601-01-01 to 1970-01-01 in 100 ns units.
  constexpr int64_t kEpochOffset = 116444736000000000LL;
  const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // Dividing nanoseconds by 100 gives the 100 ns units of the offset: one second after the start
  // of 1970 is 116444736010000000.
  return kEpochOffset + since1970.count() / 100;
}

// ---------------------------------------------------------------------------------------
// Life

std::unique_ptr<TMehrSpurProjekt> TMehrSpurProjekt::Create(TDataFileList* owner) {
  // The access is held until the constructor has finished and ends on return. When it is refused,
  // no project is made and the caller must cope with nullptr.
  TEngineAccess access(true);
  if (!access) {
    LogProject("Project not created: the show could not be entered");
    return nullptr;
  }
  return std::make_unique<TMehrSpurProjekt>(TCreateKey{}, owner);
}

// Takes the undo and version limits from the engine and connects the undo manager to this object.
// The callbacks capture this, so the destructor clears them before the objects they use are gone.
TMehrSpurProjekt::TMehrSpurProjekt(TCreateKey, TDataFileList* owner) : TDataFile(owner) {
  std::lock_guard guard(lock_);
  if (TGlobalMediaManager* engine = Engine()) {
    undo_.SetLimit(engine->GlobalBlock.Undo_MaxUndo);
    versions_.SetMaxVersions(engine->GlobalBlock.Version_MaxVersion);
  }
  // Opening a missing file for reading therefore runs the whole new-project setup, dialogs
  // included, inside OpenForReading.
  section_.OnFileNotFound = [this](TSectionItemDatei&) { InitNewProjectTracks(); };
  store_ = std::make_unique<TCommandListmanager>(this);
  ownSettings_ = std::make_unique<TProjektSettingsClass>(this);
  undo_.OnSaveState = [this](TUndo_Manager&, TKELFileStream& stream, bool markModified, bool selectionOnly) {
    SaveUndoSnapshot(stream, markModified, selectionOnly);
  };
  undo_.OnBeginRestore = [this](TUndo_Manager&) { BeginUndoRestore(); };
  undo_.OnRestoreState = [this](TUndo_Manager&, TKELFileStream& stream, const std::string& caption) {
    RestoreUndoSnapshot(stream, caption);
  };
  undo_.OnEndRestore = [this](TUndo_Manager&) { EndUndoRestore(); };
  undo_.OnChanged = [this](TUndo_Manager&) { AfterUndo(); };
  // The MOX-NET clients mirror the played project only.
  undo_.OnNetEditExecute = [this](int32_t undoCount, int32_t slot) {
    TGlobalMediaManager* engine = Engine();
    if (engine && engine->MoxNetServer() && store_ && engine->ActiveStore() == store_.get())
      engine->MoxNetServer()->SendNETEditExecute(undoCount, slot);
  };
  UtcNow = CurrentUtcFileTime;
}

// The order matters. DetachControl clears a callback of the store and so needs the store alive.
// The undo and version limits go back into the engine's block, where the next project's
// constructor finds them. The undo callbacks are emptied before the store goes, because they reach
// into it.
TMehrSpurProjekt::~TMehrSpurProjekt() {
  TEngineAccess access(true);
  TCursorScope cursor;
  DetachControl();
  if (TGlobalMediaManager* engine = Engine()) {
    engine->ResetAllDevices(false);
    engine->GlobalBlock.Undo_MaxUndo = undo_.Limit();
    engine->GlobalBlock.Version_MaxVersion = versions_.MaxVersions();
  }
  OnSaved = nullptr;
  if (TDataFileList* list = Owner()) list->UnregisterFile(this);
  undo_.OnSaveState = nullptr;
  undo_.OnBeginRestore = nullptr;
  undo_.OnRestoreState = nullptr;
  undo_.OnEndRestore = nullptr;
  undo_.OnChanged = nullptr;
  undo_.OnNetEditExecute = nullptr;
  store_.reset();
}

// The saved position is a pair of write slot and undo count, handed out with the count first. It
// is 0, 0 after a load and follows each written file and each rename; the other three values are
// read live.
void TMehrSpurProjekt::GetNetEditBaseLevel(int32_t (&values)[5]) {
  values[0] = savedUndoPosition_.second;
  values[1] = savedUndoPosition_.first;
  values[2] = undo_.PresentSlot();
  values[3] = undo_.UndoCount();
  values[4] = undo_.RedoCount();
}

void TMehrSpurProjekt::SetFileName(const std::string& name) {
  if (name == GetFileName()) return;
  TDataFile::SetFileName(name);
  // The section file has its own name and is the one that gets opened, so it must change together
  // with the name in the base class. Otherwise a save would go to the old file.
  section_.SetFileName(name);
  const fs::path temp = TempPath.empty() ? fs::temp_directory_path() : TempPath;
  // Only the bare file name is joined to the temporary folder, so the undo snapshots do not land
  // in the folder of the show.
  undo_.RenameProjectSnapshots((temp / fs::path(name).filename()).string());
}

bool TMehrSpurProjekt::AttachControl(TBaseCustomMehrSpurControl* control) {
  if (!control) return false;
  control_ = control;
  control->SetProject(this);
  // Both lambdas keep the plain control pointer. DetachControl has to run before the control is
  // destroyed, since it is what removes them.
  OnLengthChanged = [control](TMehrSpurProjekt&) { control->UpdateMaxFromProject(); };
  store_->OnCommandAreaChanged = [control](const TTrackClassDescriptor* trackClass, int32_t address,
                                           const TCommandClassDescriptor* listClass, int64_t start, int64_t end) {
    control->InvalidateTracksCommandArea(trackClass, address, start, end, listClass);
  };
  return true;
}

void TMehrSpurProjekt::DetachControl() {
  TBaseCustomMehrSpurControl* control = control_;
  if (!control) return;
  // The engine must not play a project whose timeline or document is going away.
  TGlobalMediaManager* engine = Engine();
  // Either the control or this project's engine view may be what the engine holds, so both are
  // compared. A different active project is left playing.
  if (engine && (engine->ActiveControl() == control || engine->ActiveProject() == &engineView_))
    engine->SetActiveMehrSpurControl(nullptr);
  store_->OnCommandAreaChanged = nullptr;
  OnLengthChanged = nullptr;
  // Cleared before the control is told, so that a DetachControl called back from SetProject finds
  // nothing attached and returns at once.
  control_ = nullptr;
  control->SetProject(nullptr);
}

TCustomProjektSettingsClass* TMehrSpurProjekt::ProjectSettings() {
  // The control's settings come first; the project's own are used without a control or when it has
  // none. The answer can change when a control is attached or detached, so ask again instead of
  // keeping the pointer.
  if (control_)
    if (TCustomProjektSettingsClass* own = control_->GetProjectSettings()) return own;
  return ownSettings_.get();
}

// ---------------------------------------------------------------------------------------
// Length, modified flag, password

void TMehrSpurProjekt::SetLength(int64_t length) {
  // The exchange tests and sets the guard in one step. A handler of OnLengthChanged that sets the
  // length again therefore returns here instead of calling itself without end. The guard is shared
  // by all projects.
  if (gSetLengthBusy.exchange(true)) return;
  // Releasing the guard in a destructor covers a handler that throws; a guard left set would make
  // every later SetLength do nothing.
  struct TRelease {
    ~TRelease() { gSetLengthBusy.store(false); }
  } release;
  // Zero and negative lengths become 1, so the stored length is never empty.
  length = std::clamp<int64_t>(length, 1, MaxShowTime);
  length_.store(length);
  if (auto* settings = dynamic_cast<TProjektSettingsClass*>(ProjectSettings())) settings->Length = length;
  if (OnLengthChanged) OnLengthChanged(*this);
}

void TMehrSpurProjekt::ExtendLengthToCommands(bool force) {
  // Leaves ten seconds free after the last command. The end is first cut to MaxShowTime less ten
  // seconds, so the sum can reach MaxShowTime but not pass it. The length only grows here: a
  // project that is already longer keeps its length.
  const int64_t end = std::min(store_->GetLastCommandEnd(force), MaxShowTime - 10000 * ShowTimePerMillisecond) +
                      10000 * ShowTimePerMillisecond;
  if (end > GetLength()) SetLength(end);
}

void TMehrSpurProjekt::SetModified(bool modified) {
  // The block is tested before the flag is stored, so a blocked change is dropped and not made up
  // for later. Setting the present value again calls no handler.
  if (modified == modified_.load() || gModifiedBlock) return;
  modified_.store(modified);
  if (!ShutdownBegun.load() && OnModifiedChanged) OnModifiedChanged(*this, gModifiedBlock);
}

std::string TMehrSpurProjekt::GetEditPassword() const {
  // The string is copied out under the lock, so a reader on another thread cannot meet it half
  // written.
  std::lock_guard guard(passwordLock_);
  return editPassword_;
}

void TMehrSpurProjekt::SetEditPassword(const std::string& password) {
  std::lock_guard guard(passwordLock_);
  editPassword_ = password;
}

void TMehrSpurProjekt::ApplyStoredEditPassword(TBaseCustomMehrSpurControl& control, const std::string& stored) {
  const TEditLockHooks hooks = EditLockHooks();
  // The marker stands in the password's place while the edit mode is switched to locked, and the
  // value from the file follows only afterwards. Swapping these steps would let SetEditMode see
  // the stored password instead of the marker.
  SetEditPassword(hooks.SilentLockMarker);
  control.SetEditMode(EditModeLocked);
  std::string value = stored;
  // A file that holds the password text itself: the next save writes its digest.
  if (!value.empty() && hooks.IsDigest && hooks.MakeDigest && !hooks.IsDigest(value)) value = hooks.MakeDigest(value);
  SetEditPassword(value);
}

// ---------------------------------------------------------------------------------------
// Hosts

bool TMehrSpurProjekt::IsProjectLoading() {
  TGlobalMediaManager* engine = Engine();
  // Covers this project's own reading as well as a load of any project that the engine has
  // flagged.
  return reading_.load() || (engine && engine->ProjectLoading.load());
}

bool TMehrSpurProjekt::IsMacroLoading() {
  TGlobalMediaManager* engine = Engine();
  return engine && engine->MacroLoading.load();
}

void TMehrSpurProjekt::SetMacroLoading(bool loading) {
  if (TGlobalMediaManager* engine = Engine()) engine->MacroLoading.store(loading);
}

void TMehrSpurProjekt::ShowError(const std::string& text, const std::string& caption) { Ask(text, caption, MB_OK); }

bool TMehrSpurProjekt::IsEngineLoadingProject() {
  TGlobalMediaManager* engine = Engine();
  return engine && engine->ProjectLoading.load();
}

int64_t TMehrSpurProjekt::GetEnginePosition() {
  TGlobalMediaManager* engine = Engine();
  return engine ? engine->GetPosition() : 0;
}

int64_t TMehrSpurProjekt::SamplesToRefTime(int64_t samples) {
  TGlobalMediaManager* engine = Engine();
  if (!engine) return ICommandStoreHost::SamplesToRefTime(samples);
  const double time = engine->SamplesToRefTime(samples);
  // The comparison is made in floating point before the cast, because converting a double beyond
  // the int64_t range is undefined.
  return ClampShowTime(time >= double(MaxShowTime) ? MaxShowTime : int64_t(time));
}

void TMehrSpurProjekt::FreeReleasedMediaObjects(bool all) {
  TGlobalMediaManager* engine = Engine();
  if (IStreamingMediaObjectsManager* media = engine ? engine->StreamingMediaObjectsManager() : nullptr)
    media->FreeReleasedMediaObjects(all);
}

void TMehrSpurProjekt::ResetAllDevices(bool force) {
  if (TGlobalMediaManager* engine = Engine()) engine->ResetAllDevices(force);
}

void TMehrSpurProjekt::SaveUndoVersion(const std::string& caption, bool before, int32_t kind, bool clearNew) {
  // The store passes (Prepare, ClearNew, SelectionOnly). A selection-only snapshot lists
  // identities, and restoring one deletes those commands: that is the state before new
  // commands and the state after a deletion, both asked for with ClearNew. The store's
  // group edits and the before-state of a deletion ask for it without ClearNew; written as
  // identities their undo or redo would delete the commands, so they keep the records.
  const bool markModified = kind != 0;
  // Kind 0 switches both flags off whatever clearNew says. With another kind, clearNew true asks
  // for identities only and clearNew false for the full records.
  undo_.SaveUndoVersion(caption, before, markModified, clearNew && markModified);
}

bool TMehrSpurProjekt::IsEngineActiveProject() const {
  TGlobalMediaManager* engine = Engine();
  return engine && engine->ActiveProject() == &engineView_;
}

// ---------------------------------------------------------------------------------------
// Reading

bool TMehrSpurProjekt::LoadFromFile(TBaseCustomMehrSpurControl* control) {
  TGlobalMediaManager* engine = Engine();
  // Events are handled while commands are read, so a second load can be asked for in the middle of
  // one. It is turned away here, before any state is touched.
  if (engine && (engine->ProjectLoading.load() || engine->MacroLoading.load())) return false;
  TEngineAccess access(true);
  if (!access) return false;
  // False starts the pause of the outputs and true ends it. The matching call comes after the
  // access is released, and no return stands between the two.
  if (engine) engine->BeginOrEndOutputUpdate(false);
  bool result = false;
  {
    std::lock_guard projectLock(lock_);
    if (engine) {
      engine->LoadChangedReferences.store(false);
      engine->ProjectLoading.store(true);
    }
    store_->BeginAccess(true);
    // Presses before the load do not count.
    EscapePressed.store(false);
    stopAnswered_ = false;
    newProject_ = false;
    // Without a control nothing is read and the result stays false; the lock, the flags and the
    // output pause are still wound up below.
    if (control) {
      TCursorScope cursor;
      TProgramBusyScope busy;
      savedUndoPosition_ = {0, 0};
      AttachControl(control);
      // An exception from the reading becomes a failed load here. Letting it out would skip
      // EndAccess, the restart of the outputs and the reset of the loading flags.
      try {
        result = ReadProjectFile(*control);
      } catch (const std::exception& e) {
        LogProject("Reading [" + GetFileName() + "] failed: " + e.what());
        result = false;
      }
    }
    store_->MarkListsChanged();
    store_->EndAccess(true);
  }
  if (engine) engine->ResetAllDevices(false);
  // The engine's access ends before the outputs restart.
  access.Release();
  if (engine) engine->BeginOrEndOutputUpdate(true);
  if (result) {
    store_->MarkListsChanged();
    // A new project set up from the dialogs has never been saved: it stays modified.
    SetModified((engine && engine->LoadChangedReferences.load()) || (newProject_ && IsModified()));
  }
  // The loading flag falls last, so a load or save asked for while the outputs restart or the
  // modified handler runs is still refused.
  if (engine) {
    engine->LoadChangedReferences.store(false);
    engine->ProjectLoading.store(false);
  }
  return result;
}

int64_t TMehrSpurProjekt::StoredTime(const std::string& key, int64_t def, bool samples) {
  // The default goes through the same conversion as a value from the file, so the caller must give
  // it in the file's own unit.
  const int64_t value = section_.ReadInt64(kGlobalSettings, key, def);
  return samples ? SamplesToRefTime(value) : value;
}

bool TMehrSpurProjekt::LoadAbortRequested() {
  // A termination signal ends the load without a question: the program closes after it.
  if (ProgramClosing.load() || ProgramEndRequested.load()) return true;
  // The exchange uses the press up, so one Esc asks one question. After a No the reading goes on
  // until the key is pressed again.
  bool pressed = EscapePressed.exchange(false);
  // The progress window keeps its Esc until its next showing: it is asked about once.
  if (!pressed && !stopAnswered_ && ProgressDisplay().StopRequested()) {
    pressed = true;
    stopAnswered_ = true;
  }
  return pressed && Ask("Abort loading ?", "You pressed ESC", MB_YESNO) == IDYES;
}

bool TMehrSpurProjekt::ReadProjectFile(TBaseCustomMehrSpurControl& control) {
  std::error_code ec;
  const fs::path fileName = section_.GetFileName();
  // Taken before the opening, since OpenForReading returns false both for a missing file, which
  // counts as a successful new project, and for one that cannot be read, which is an error.
  const bool exists = fs::exists(fileName, ec);
  if (!section_.OpenForReading()) {
    // A missing file set up a new project (the file-not-found event).
    if (!exists) {
      newProject_ = true;
      return true;
    }
    ShowError("The project file could not be read:\r\n" + fileName.string(), "Error reading the project");
    return false;
  }
  reading_.store(true);
  section_.ShowProgress = true;
  control.SetControlVisible(false);
  // Whatever happens below: the timeline shows again and the file is closed.
  struct TReadEnd {
    TMehrSpurProjekt& project;
    TBaseCustomMehrSpurControl& control;
    bool done = false;
    // Works once only. The direct call before AfterLoad makes sure the file is closed and reading_
    // is off by then; the destructor serves the early returns and exceptions.
    void End() {
      if (done) return;
      done = true;
      control.SetControlVisible(true);
      project.section_.Close();
      project.section_.ShowProgress = false;
      project.reading_.store(false);
    }
    ~TReadEnd() { End(); }
  } readEnd{*this, control};

  // A file without a version reads as 0.0 and is tried only after a Yes. It then counts as the
  // oldest kind: its times are samples, old track names are replaced, the commands come from the
  // old layout and the bus addresses are converted.
  const double version = section_.ReadFloat(ProjectHeaderSection, "Version", 0.0);
  fileVersion_ = version;
  section_.Version = version;
  if (version == 0.0 &&
      Ask("May be the selected file is not a MOX-Meridon 2 project. Try reading anyway?", "Confirm action",
          MB_YESNO) != IDYES) {
    // An empty project under that name would overwrite the file at the next save.
    LogProject("Not read (declined): " + fileName.string());
    return false;
  }
  const int64_t v = Hundredths(version);

  // Stays at the own type when no name matches. The compared text includes the trailing space
  // after "-Project", just as WriteProjectFile writes it.
  projectType_ = OwnProjectType;
  const std::string fileType = section_.ReadString(ProjectHeaderSection, "Filetype", "ORVEL server-Project ");
  for (int32_t i = 0; i < ProjectTypeCount; ++i)
    if (SameTextLocked(fileType, std::string(ProjectTypeNames[size_t(i)]) + "-Project ")) {
      projectType_ = uint8_t(i);
      break;
    }

  ReadProjectSettings(control);
  ReadTracks(control);

  bool completed = false;
  store_->BeginOrEndUpdate(false);
  {
    struct TUpdateEnd {
      TCommandListmanager& store;
      bool ended = false;
      // BeginOrEndUpdate(false) opened the bracket and true closes it. The flag keeps the
      // destructor from closing it a second time after the normal End, while an exception from a
      // command reader still gets it closed.
      void End() {
        if (!ended) store.BeginOrEndUpdate(true);
        ended = true;
      }
      ~TUpdateEnd() { End(); }
    } updateEnd{*store_};
    // From version 4.14 on the commands are one flat list of "Command_n" sections; before that
    // they are grouped by class and address. Version 4.13 gives 413 and goes to the old reader.
    completed = v >= 414 ? ReadCommands() : ReadCommandsOldLayout();
    // Also after an abort: the commands read so far are placed and the store works on.
    store_->InvalidateAllCommands();
    updateEnd.End();
  }
  store_->RebuildIndexes(true, false);
  // The migration gets a complete set of commands or does not run at all. The hook is copied under
  // its lock and called outside it, so it may install another hook.
  if (completed) {
    TLoadMigrationHook migration;
    {
      std::lock_guard guard(gLoadMigrationLock);
      migration = gLoadMigration;
    }
    if (migration) migration(*store_, v);
  }
  readEnd.End();
  if (!completed) {
    LogProject("Loading aborted: " + fileName.string());
    return false;
  }
  AfterLoad(control);
  return true;
}

void TMehrSpurProjekt::ReadProjectSettings(TBaseCustomMehrSpurControl& control) {
  TCustomProjektSettingsClass* settings = ProjectSettings();
  settings->LoadFromSection(section_);
  settings->ApplyToEngine();

  if (ILumaGRIDProjectHooks* luma = LumaGRIDProjectHooks()) {
    const uint32_t start = GetMasterTickMS();
    // An enabled renderer gets up to 30 seconds to become ready, with its idle action run
    // meanwhile. After that the load goes on without it.
    while (luma->OutputEnabled() && !luma->RendererReady() && GetMasterTickMS() - start < kRendererWaitMs)
      luma->RendererIdleAction();
  }

  // The global keys come in one go, before the track sections that follow them.
  const bool samples = Hundredths(fileVersion_) <= 453;
  const std::string password = section_.ReadString(kGlobalSettings, "EnableEditPassword", "");
  // Files up to version 4.53 count times in samples and later ones in show time, so the default
  // length changes its unit along with the file. The same flag serves the two area limits below.
  const int64_t length = StoredTime("Length", samples ? 441000 : 30 * ShowTimePerSecond, samples);
  lastSaveDateTime_ = section_.ReadInt64(kGlobalSettings, "ProjectLastSaveDateTime", lastSaveDateTime_);
  const int64_t areaStart = StoredTime("Area_Start", 0, samples);
  const int64_t areaStop = StoredTime("Area_Stop", 0, samples);

  ApplyStoredEditPassword(control, password);
  // SetLength clamps the value, so the control is given GetLength() and not the number from the
  // file. With a stored length of 0 both end up at 1.
  SetLength(length);
  control.SetMax(GetLength());
  control.SetViewLengthAndStart(GetLength(), 0);
  control.SetLocator(0);
  control.SetAreaStart(areaStart);
  control.SetAreaStop(areaStop);
}

void TMehrSpurProjekt::ReadTracks(TBaseCustomMehrSpurControl& control) {
  const int64_t v = Hundredths(fileVersion_);
  const int64_t count = section_.ReadInt64(kGlobalSettings, "TrackCount", 0);
  const int64_t headerWidth = section_.ReadInt64(kGlobalSettings, "TrackHeaderPanelWidth", 100);
  int32_t missing = 0;
  for (int64_t i = 0; i < count; ++i) {
    const std::string section = "TrackInfos_" + std::to_string(i);
    if (!section_.SelectSection(section)) {
      // Only an unbroken run counts, as each section found sets the counter back to 0. A list with
      // scattered gaps is read to its end.
      if (++missing >= kMaxMissingSections) break;
      continue;
    }
    missing = 0;
    std::string type = section_.ReadString(section, "Type", "");
    // Each limit is the last version that still used the old class name, and a very old file
    // passes through all three steps. Without them AddTrackFromSection would be asked for a track
    // type under its former name.
    if (v <= 140) type = ReplacePrefix(type, "TProjektor", "TZLNK");
    if (v <= 300) type = ReplacePrefix(type, "TLumaGRIDSpurControl", "TLumaGRIDObjectSpurControl");
    if (v <= 414) type = ReplacePrefix(type, "TSpeakerSupportSpurControl", "TControlSpurControl");
    TBaseCustomSpurControl* track =
        control.AddTrackFromSection(control.GetTrackCount(), type, section, section_, false, false);
    if (!track) {
      LogProject("Track [" + section + "] of type [" + type + "] not created");
      continue;
    }
    track->LoadTrackSettings(section_, section);
    // The edit mode was set on the control in ReadProjectSettings, before this track existed, so
    // the track has to be told of it.
    track->EditModeChanged();
  }
  control.Relayout();
  // Clamped as 64 bits before the cast, so a number too large for 32 bits ends at the limit
  // instead of wrapping to another width.
  control.SetHeaderWidth(int32_t(std::clamp<int64_t>(headerWidth, INT32_MIN, INT32_MAX)));
  // The timeline appears with its tracks here, while the commands are still to be read.
  control.SetControlVisible(true);
  control.RepaintNow();
}

bool TMehrSpurProjekt::ReadCommands() {
  // Without the key the count is -1 and the loop does not run, so the project simply has no
  // commands.
  const int64_t count = section_.ReadInt64(kProjectGlobals, "CommandCount", -1);
  TMessagePump pump;
  ILumaGRIDProjectHooks* luma = LumaGRIDProjectHooks();
  // A minimised output window comes back once a load: each restore is a round trip to the
  // window system.
  if (luma && luma->OutputEnabled()) luma->RestoreMinimizedOutput();
  // Emptied first, so that commands kept from an earlier load are not written into this project's
  // file at the next save.
  keptCommands_.clear();
  TUnknownCommandTypes unknownTypes;
  int32_t missing = 0;
  for (int64_t n = 0; n < count; ++n) {
    pump.Tick();
    if (luma && luma->OutputEnabled()) luma->RendererIdleAction();
    const std::string section = "Command_" + std::to_string(n);
    if (section_.SelectSection(section)) {
      missing = 0;
      const int64_t type = section_.ReadInt64(section, "Type", -1);
      if (!IsUnknownCommandType(type))
        LoadCommandFromSection(store_.get(), section_, section);
      else
        KeepUnknownCommand(section, type, unknownTypes);
    } else if (++missing >= kMaxMissingSections) {
      LogProject("Commands end at [" + section + "]: " + std::to_string(missing) + " sections missing");
      break;
    }
    if (LoadAbortRequested()) return false;
  }
  ReportKeptUnknownCommands(unknownTypes);
  return true;
}

// A newer file's or a left-out track type's command: nothing of the file is lost. Its lines
// carry its type and every value, so it is written back as a command section of its own.
void TMehrSpurProjekt::KeepUnknownCommand(const std::string& section, int64_t type, TUnknownCommandTypes& types) {
  keptCommands_.push_back({type, section_.ReadSectionLines(section)});
  ++types[type];
}

void TMehrSpurProjekt::ReportKeptUnknownCommands(const TUnknownCommandTypes& types) {
  if (types.empty()) return;
  const std::string list = ListUnknownCommandTypes(types, "kept unchanged for the next save", LogProject);
  Ask(std::to_string(keptCommands_.size()) + " commands of a type this program does not know (" + list +
          ") are not shown. They are kept and saved back unchanged.",
      "Unknown commands", MB_OK);
}

// The file has no index of its lists, so every command class is tried with every address it
// allows. Address 3 of TControlCommand, for example, is counted in
// "TControlCommandList_for_Address_3" and its first command lies in "TControlCommand3_Nr_0". Lists
// that are absent give -1 and cost one lookup.
bool TMehrSpurProjekt::ReadCommandsOldLayout() {
  TMessagePump pump;
  keptCommands_.clear();
  TUnknownCommandTypes unknownTypes;
  for (const TCommandClassDescriptor* commandClass : CommandClassTable()) {
    const TCommandClassDescriptor* listClass = commandClass->GetListClass();
    for (int32_t address = commandClass->GetMinAddress(); address <= commandClass->GetMaxAddress(); ++address) {
      std::string name = commandClass->ClassName();
      const std::string suffix = "List_for_Address_" + std::to_string(address);
      int64_t count = section_.ReadInt64(name + suffix, "CommandCount", -1);
      // When the control list is absent at this address, the commands may lie under the other
      // class name. The changed name also builds the section names below, and it is set afresh for
      // the next address.
      if (count < 0 && listClass && listClass->ClassName() == "TControlCommand" && name == "TControlCommand") {
        name = "TSpeakerSupportCommand";
        count = section_.ReadInt64(name + suffix, "CommandCount", -1);
      }
      int32_t missing = 0;
      for (int64_t n = 0; n < count; ++n) {
        const std::string section = name + std::to_string(address) + "_Nr_" + std::to_string(n);
        // A command whose section is missing is not made up from defaults.
        if (!section_.SelectSection(section)) {
          if (++missing >= kMaxMissingSections) break;
          continue;
        }
        missing = 0;
        const int64_t type = section_.ReadInt64(section, "Type", -1);
        if (type >= 0 && IsUnknownCommandType(type)) {
          // Kept as in the newer layout; the rest of the list is read on.
          KeepUnknownCommand(section, type, unknownTypes);
          continue;
        }
        // The stored type picks the concrete class. Type -1 means that the key is absent, and the
        // class of the list is used. The test against INT32_MAX keeps the cast in the other branch
        // within range.
        const TCommandClassDescriptor* made =
            type < 0 || type > INT32_MAX ? listClass : FindCommandClassByTypeID(int32_t(type), listClass);
        if (!made || !made->CanCreate()) break;
        if (TCustomCommand* command = made->Create(store_.get())) {
          // One unreadable command costs only itself: it is logged and deleted, and the loop goes
          // on with the next number.
          try {
            command->LoadFromSection(section_, section);
          } catch (const std::exception& e) {
            LogProject("Command section [" + section + "] could not be read: " + e.what());
            delete command;
          }
        }
        pump.Tick();
        // The user's Yes ends the reading, not only this list.
        if (LoadAbortRequested()) return false;
      }
    }
  }
  ReportKeptUnknownCommands(unknownTypes);
  return true;
}

void TMehrSpurProjekt::AfterLoad(TBaseCustomMehrSpurControl& control) {
  if (TGlobalMediaManager* engine = Engine()) {
    // Waits until the commands are in the store, because the bus managers are given the store to
    // look at. Find gives null for a manager that is absent or does not offer the interface.
    for (IProjectSettingsManager* bus :
         {Find<IProjectSettingsManager>(engine->ZLnkManager()), Find<IProjectSettingsManager>(engine->DMXManager())})
      if (bus) bus->ProjectCommandsRead(*store_);
  }
  control.UpdateZoomFactors();
  ProjectSettings()->ApplyToEngine();
  // The settings go to the engine and come back: after ApplyToEngine the control, or ownSettings_
  // when the control has no settings, takes over what the engine now holds.
  const auto takeEngineSettings = [&] {
    control.UpdateProjectSettingsFromEngine();
    if (!control.GetProjectSettings()) ownSettings_->FetchFromEngine();
  };
  takeEngineSettings();
  if (ILumaGRIDProjectHooks* luma = LumaGRIDProjectHooks()) luma->LoadAllShaderEffects();
  for (int32_t i = 0; i < control.GetTrackCount(); ++i)
    if (TBaseCustomSpurControl* track = control.GetTrack(i)) track->UpdateSubTrackLayout(true, true);
  if (Hundredths(fileVersion_) <= 130) {
    TGlobalMediaManager* engine = Engine();
    if (auto* zlnk = engine ? Find<IZLnkDeviceAddresses>(engine->ZLnkManager()) : nullptr) {
      // Old files count bus addresses in blocks of 16, the bus in blocks of 32.
      for (int32_t d = 0; d < zlnk->DeviceCount(); ++d) {
        const int32_t a = zlnk->GetDeviceAddress(d);
        // The block number is doubled and the place within the block stays: address 5 remains 5,
        // and 18 becomes 1 * 32 + 2 = 34.
        zlnk->SetDeviceAddress(d, (a / 16) * 32 + a % 16);
      }
    }
    // Fetched again because the first round took place before the addresses changed; the settings
    // would otherwise keep the old ones and put them into the next save.
    takeEngineSettings();
  }
}

// ---------------------------------------------------------------------------------------
// Writing

void TMehrSpurProjekt::SaveProjectThumbnail(TMehrSpurProjekt* /*project*/, const fs::path& fileName) {
  ILumaGRIDProjectHooks* luma = LumaGRIDProjectHooks();
  if (!luma) return;
  const fs::path folder = fileName.parent_path() / "MOX thumbnails";
  std::error_code ec;
  // The error code keeps a failure from throwing, and a folder that already exists is no error.
  // The result is not needed, as a screenshot that cannot be stored is logged below.
  fs::create_directories(folder, ec);
  // The whole file name stays in front of ".jpg", so two projects that differ only in their
  // extension get separate pictures.
  if (!luma->TakeScreenshot(folder / (fileName.filename().string() + ".jpg")))
    LogProject("No thumbnail for " + fileName.string());
}

bool TMehrSpurProjekt::SaveToFile(TBaseCustomMehrSpurControl* control) {
  TGlobalMediaManager* engine = Engine();
  if (engine && (engine->ProjectLoading.load() || engine->MacroLoading.load())) return false;
  if (!control) return false;

  // Backups and the files of other editions are saved under the system's own extension.
  std::string fileName = GetFileName();
  if (IsProjectBackupFile(fileName) || IsConvertOnSaveProjectFile(fileName)) {
    const std::string extension = CurrentProjectFileType.empty() ? ORVELProjectFileType.Extension
                                                                 : CurrentProjectFileType.front().Extension;
    const std::string newName = fs::path(fileName).replace_extension(extension).string();
    // A sheet already open under the new name is closed before SaveAs moves this project to it.
    // SaveAs only changes names; the writing comes further down and uses the name read back after
    // it.
    ProjectEditorWindow().CloseFileSheet(newName);
    if (!SaveAs(newName)) return false;
    fileName = GetFileName();
  }
  // The picture shows what the engine puts out, so it belongs only to the project the engine is
  // playing.
  if (IsEngineActiveProject()) SaveProjectThumbnail(this, fileName);

  bool result = false;
  {
    TCursorScope cursor;
    control_ = control;
    // The managers hold this project's settings while it is written. Both this and the
    // rebuild need the show exclusively, so they come before the project's lock and the
    // store's shared access.
    if (!IsEngineActiveProject()) ProjectSettings()->ApplyToEngine();
    store_->RebuildIndexes(false, true);
    std::lock_guard projectLock(lock_);
    TCommandStoreAccess access(store_.get(), false);
    if (!access) return false;
    // Has to come before the writing, while the file on disk is still that of the last save;
    // afterwards there would be nothing old left to copy.
    versions_.MakeBackupCopies(fileName);
    try {
      result = WriteProjectFile(*control);
    } catch (const std::exception& e) {
      LogProject("Saving [" + fileName + "] failed: " + e.what());
      result = false;
    }
  }
  // Called only after a successful save, and after the project lock and the store access have been
  // given up, so the handler does not run inside them.
  if (result && OnSaved) OnSaved(*this, fileName);
  return result;
}

bool TMehrSpurProjekt::WriteProjectFile(TBaseCustomMehrSpurControl& control) {
  section_.ShowProgress = true;
  struct TProgressOff {
    TSectionItemDatei& file;
    ~TProgressOff() { file.ShowProgress = false; }
  } progressOff{section_};
  if (!section_.OpenForWriting()) return false;

  // Type and version are those of this program and not the ones read, because everything below is
  // written in the present layout whatever file the project came from.
  section_.WriteString(ProjectHeaderSection, "Filetype", std::string(ProjectTypeNames[OwnProjectType]) + "-Project ");
  section_.WriteString(ProjectHeaderSection, "Version", ProjectFileVersion);
  ProjectSettings()->SaveToSection(section_);

  lastSaveDateTime_ = UtcNow ? UtcNow() : CurrentUtcFileTime();
  const int32_t trackCount = control.GetTrackCount();
  section_.WriteInt64(kGlobalSettings, "Length", GetLength());
  section_.WriteInt64(kGlobalSettings, "ProjectLastSaveDateTime", lastSaveDateTime_);
  section_.WriteString(kGlobalSettings, "EnableEditPassword", GetEditPassword());
  section_.WriteInt64(kGlobalSettings, "Area_Start", control.GetAreaStart());
  section_.WriteInt64(kGlobalSettings, "Area_Stop", control.GetAreaStop());
  section_.WriteInt64(kGlobalSettings, "TrackCount", trackCount);
  section_.WriteInt64(kGlobalSettings, "TrackHeaderPanelWidth", control.GetHeaderWidth());

  for (int32_t i = 0; i < trackCount; ++i) {
    const std::string section = "TrackInfos_" + std::to_string(i);
    TBaseCustomSpurControl* track = control.GetTrack(i);
    // A null track still gets its section, with an empty type, so that the numbers of the later
    // sections stay in line with TrackCount.
    section_.WriteString(section, "Type", track ? track->TrackClass().ClassName() : std::string());
    if (track) track->SaveTrackSettings(section_, section);
  }

  // These are plain pointers to commands in the store, so the iteration stays open until the last
  // of them has been written.
  std::vector<TCustomCommand*> commands;
  {
    TCommandIterator iterator;
    store_->BeginIteration(iterator, false);
    for (int32_t i = 0;; ++i) {
      TCustomCommand* command = store_->GetCommand(i, iterator);
      if (!command) break;
      if (!command->IsDeleted()) commands.push_back(command);
    }
    // The kept commands are counted too and numbered after the known ones: 120 commands and 3 kept
    // ones give a count of 123, with the kept ones in "Command_120" to "Command_122". Deleted
    // commands were left out before, so the numbers have no gaps.
    section_.WriteInt64(kProjectGlobals, "CommandCount", int64_t(commands.size() + keptCommands_.size()));
    IProgressDisplay& progress = ProgressDisplay();
    progress.Begin("Writing: " + fs::path(GetFileName()).filename().string(), int64_t(commands.size()));
    struct TProgressEnd {
      IProgressDisplay& progress;
      ~TProgressEnd() { progress.End(); }
    } progressEnd{progress};
    std::string section;
    for (size_t n = 0; n < commands.size(); ++n) {
      section = "Command_" + std::to_string(n);
      commands[n]->SaveToSection(section_, section);
      // The display moves on every 256th command only, which keeps it from slowing the writing.
      if ((n & 255) == 0) progress.SetPosition(int64_t(n));
    }
    for (size_t k = 0; k < keptCommands_.size(); ++k)
      section_.WriteSectionLines("Command_" + std::to_string(commands.size() + k), keptCommands_[k].Lines);
    store_->EndIteration(iterator, false);
  }
  // Only a file that reached its place counts as saved.
  if (!section_.Close()) return false;
  SetModified(false);
  savedUndoPosition_ = {undo_.WriteSlot(), undo_.UndoCount()};
  return true;
}

bool TMehrSpurProjekt::SaveAs(const std::string& newName) {
  TGlobalMediaManager* engine = Engine();
  if (engine && (engine->ProjectLoading.load() || engine->MacroLoading.load())) return false;
  const std::string oldName = GetFileName();
  IProjectEditorWindow& editor = ProjectEditorWindow();
  // An unchanged name counts as done, without the question about overwriting. A configured MOX-NET
  // client also gets true, but keeps its old name, so read the name back after the call.
  if (SameTextLocked(newName, oldName) || editor.IsConfiguredMoxNetClient()) return true;
  std::error_code ec;
  if (fs::exists(newName, ec) &&
      Ask("Overwrite file: " + newName + " ?", "Project already exists!", MB_YESNO) != IDYES)
    return false;
  // The editor goes first: if it refuses, the project, the section file and the undo snapshots
  // still carry the old name.
  if (!editor.RenameFileSheet(oldName, newName)) {
    Ask("Could not rename [" + oldName + "] to [" + newName + "]", "Error renaming the project", MB_OK);
    return false;
  }
  Rename(newName);
  return true;
}

void TMehrSpurProjekt::Rename(const std::string& newName) {
  if (newName == GetFileName()) return;
  SetFileName(newName);
  savedUndoPosition_ = {undo_.WriteSlot(), undo_.UndoCount()};
}

std::string TMehrSpurProjekt::SaveToBackupCopy() {
  if (!control_) return {};
  const fs::path fileName = GetFileName();
  fs::path fresh = fileName;
  // The operator += appends text without a separator, so "Show.x" becomes "Show.x_Backup_New"
  // beside the project file.
  fresh += "_Backup_New";
  bool written = false;
  {
    std::lock_guard projectLock(lock_);
    TCommandStoreAccess access(store_.get(), false);
    if (!access) return {};
    // Only the section file is pointed at the other name for the length of one write; the
    // project's own name stays. The catch below lets the name be put back after a failed write, so
    // that the next save goes to the project file again.
    section_.SetFileName(fresh);
    try {
      written = WriteProjectFile(*control_);
    } catch (const std::exception& e) {
      LogProject("Saving [" + fresh.string() + "] failed: " + e.what());
    }
    section_.SetFileName(fileName);
  }
  std::error_code ec;
  // The section file's own copy of what it wrote belongs to no file of the show.
  fs::remove(fs::path(fresh.string() + "_Backup_Actual"), ec);
  if (!written) {
    fs::remove(fresh, ec);
    return {};
  }
  // Only a completely written copy joins the backups. The returned name is that of backup 0, and
  // an empty string tells the caller that there is no copy.
  versions_.AddNewestCopy(fileName, fresh);
  return TVersions_Manager::BackupFileName(fileName, 0).string();
}

void TMehrSpurProjekt::CloseQuery(bool& canClose) {
  // canClose is only ever turned from true to false here, so a refusal that came before this call
  // stands and no question is asked.
  if (!canClose || !IsModified() || ProgramClosing.load()) return;
  if (ProgramEndRequested.load()) {
    // A termination signal answers no question: the file stays as last saved and the
    // edits are kept beside it.
    const std::string copy = SaveToBackupCopy();
    LogProject(copy.empty() ? "Unsaved changes of [" + GetFileName() + "] lost: no backup copy could be written"
                            : "Unsaved changes of [" + GetFileName() + "] kept in the backup copy [" + copy + "]");
    return;
  }
  IProjectEditorWindow& editor = ProjectEditorWindow();
  // With the main window hidden nobody can answer, so the preset Yes saves the changes without a
  // question.
  int answer = IDYES;
  if (editor.IsMainWindowVisible()) {
    if (IsEngineActiveProject() && editor.IsAcceptedMoxNetClient())
      answer = IDNO;  // the server's project
    else
      answer = Ask("Do you want to save changes before closing?",
                   "[" + fs::path(GetFileName()).filename().string() + "] modified", MB_YESNOCANCEL);
  }
  if (answer == IDYES) {
    // A save that failed keeps the project open: closing would lose the changes.
    if (!control_ || !SaveToFile(control_)) canClose = false;
  } else if (answer != IDNO) {
    // Cancel, or the question timed out.
    canClose = false;
  }
}

// ---------------------------------------------------------------------------------------
// A new project

void TMehrSpurProjekt::InitNewProjectTracks() {
  TBaseCustomMehrSpurControl* control = control_;
  if (!control) return;
  IProjectEditorWindow& editor = ProjectEditorWindow();
  TNewProjectTrackCounts counts;
  // After a cancelled dialog the project has no tracks and is not marked modified, yet the load
  // still succeeds, because ReadProjectFile treats the missing file as a new project.
  if (!editor.ExecuteNewProjectDialog(counts)) return;
  TGlobalMediaManager* engine = Engine();
  control->SetControlVisible(false);
  IWaveMixerChannels* mixer = engine ? Find<IWaveMixerChannels>(engine->WaveMixer()) : nullptr;
  const auto append = [&](const char* className, int32_t count, bool wave) {
    const TTrackClassDescriptor* trackClass = FindTrackClassByName(className);
    if (!trackClass) {
      if (count > 0) LogProject(std::string("No track class ") + className + " for the new project");
      return;
    }
    for (int32_t address = 0; address < count; ++address) {
      TBaseCustomSpurControl* track = control->AddTrack(control->GetTrackCount(), trackClass, false, false);
      if (!track) break;
      // The tracks of one type get the addresses 0 to count - 1. The same number serves as the
      // mixer channel for the wave tracks, whose channels are unmuted here.
      track->SetAddress(address);
      if (wave && mixer) mixer->SetChannelMuted(address, false);
    }
  };
  append("TControlSpurControl", counts.Control, false);
  append("TWaveSpurControl", counts.Wave, true);
  append("TZLNKSpurControl", counts.ZLNK, false);
  append("TDMXSpurControl", counts.DMX, false);
  // One global track serves all the object tracks and comes only with them: 5 object tracks give 1
  // global track, and 0 give none.
  append("TLumaGRIDGlobalSpurControl", counts.LumaGRIDObject > 0 ? 1 : 0, false);
  append("TLumaGRIDObjectSpurControl", counts.LumaGRIDObject, false);

  TCustomProjektSettingsClass* settings = ProjectSettings();
  if (engine && engine->NewProjectSetup.load()) settings->LoadFromSection(section_);
  SetLength(NewProjectLength);
  // Only an accepted dialog sends the settings to the engine and reads them back, in the same
  // order as in AfterLoad. After a cancel the engine keeps what it had.
  if (editor.ExecuteProjectSettingsDialog(*this, "Screen")) {
    settings->ApplyToEngine();
    control->UpdateProjectSettingsFromEngine();
    if (!control->GetProjectSettings()) ownSettings_->FetchFromEngine();
  }
  control->SetViewLengthAndStart(GetLength(), 0);
  control->SetLocator(0);
  control->SetControlVisible(true);
  control->Relayout();
  control->RepaintNow();
  // LoadFromFile keeps this flag for a new project, so closing it asks whether to save.
  SetModified(true);
}

// ---------------------------------------------------------------------------------------
// Snapshot, macro, undo

void TMehrSpurProjekt::WriteCommandsBinary(TKELFileStream& stream, bool markModified, int32_t kind) {
  ::WriteCommandsBinary(*this, stream, markModified, kind);
}

bool TMehrSpurProjekt::ReadCommandsBinary(TKELFileStream& stream, bool full, const std::string& caption) {
  TGlobalMediaManager* engine = Engine();
  ILumaGRIDProjectHooks* luma = full ? LumaGRIDProjectHooks() : nullptr;
  // A full read makes its own preparations and undoes them in reverse order below. An undo restore
  // passes false, because BeginUndoRestore has already made them for the whole sequence of
  // snapshots.
  if (full) {
    if (luma) luma->LockRendering();
    if (engine) engine->BeginOrEndOutputUpdate(false);
    if (FileNotFoundDLG) FileNotFoundDLG->CancelAll.store(false);
    if (SearchPathManager) SearchPathManager->SuspendQuestions(true);
  }
  bool result = false;
  {
    TCursorScope cursor;
    result = ::ReadCommandsBinary(*this, stream, full, caption);
  }
  if (full) {
    if (SearchPathManager) SearchPathManager->SuspendQuestions(false);
    // Reset once more, so that a cancel given during this read does not carry over to the next
    // one.
    if (FileNotFoundDLG) FileNotFoundDLG->CancelAll.store(false);
    if (engine) engine->BeginOrEndOutputUpdate(true);
    if (luma) luma->UnlockRendering();
  }
  return result;
}

bool TMehrSpurProjekt::LoadMacro(const fs::path& fileName, int32_t insertAddress, int64_t insertTime,
                                 TBaseCustomSpurControl* control, bool shiftDrawOrders, bool shiftAddresses) {
  // Tested before the project lock is taken, so a macro asked for during a load is refused at
  // once.
  if (IsProjectLoading() || IsMacroLoading()) return false;
  std::lock_guard projectLock(lock_);
  const bool loaded = ::LoadMacro(*this, fileName, insertAddress, insertTime, control, shiftDrawOrders, shiftAddresses);
  if (loaded && shiftDrawOrders)
    if (ILumaGRIDProjectHooks* luma = LumaGRIDProjectHooks()) luma->ShiftDrawOrders(CommandStore());
  return loaded;
}

void TMehrSpurProjekt::SaveUndoSnapshot(TKELFileStream& stream, bool clearNew, bool selectionOnly) {
  ::WriteCommandsBinary(*this, stream, clearNew, selectionOnly ? SnapshotCommandIdentities : SnapshotCommandSet);
  if (!clearNew) return;
  TBaseCustomMehrSpurControl* control = control_;
  // Without a control the snapshot is treated as one taken in idle editing, so the new marks are
  // cleared.
  const int32_t mode = control ? control->GetEditMode() : EditModeEditing;
  const bool idle = !control || control->GetMouseAction() == MouseActionIdle;
  // The marks on new commands are removed only between mouse actions in editing mode, in paste
  // mode or during a bulk insert. In the middle of a mouse action they stay, so the commands still
  // count as new for a later snapshot.
  if ((idle && mode == EditModeEditing) || mode == EditModePaste || store_->BulkInsertMode()) {
    store_->ClearNewCommands();
    if (control) control->ClearMouseEditChanged();
  }
}

void TMehrSpurProjekt::BeginUndoRestore() {
  if (undoRestoreActive_) return;
  undoRestoreActive_ = true;
  if (ILumaGRIDProjectHooks* luma = LumaGRIDProjectHooks()) luma->LockRendering();
  if (TGlobalMediaManager* engine = Engine()) engine->BeginOrEndOutputUpdate(false);
  if (!store_->BeginAccess(true)) return;
  undoRestoreLocked_ = true;
  if (FileNotFoundDLG) FileNotFoundDLG->CancelAll.store(false);
  SetProgramBusy(true);
  PushCursor(crHourGlass);
  // Remembered in a member because the client state may have changed by the time EndUndoRestore
  // runs; each suspension must be matched by exactly one release.
  undoQuestionsSuspended_ = SearchPathManager && !ProjectEditorWindow().IsAcceptedMoxNetClient();
  if (undoQuestionsSuspended_) SearchPathManager->SuspendQuestions(true);
  SetModified(true);
  store_->BeginOrEndUpdate(false);
}

void TMehrSpurProjekt::RestoreUndoSnapshot(TKELFileStream& stream, const std::string& caption) {
  if (undoRestoreActive_) ReadCommandsBinary(stream, false, caption);
}

void TMehrSpurProjekt::EndUndoRestore() {
  if (!undoRestoreActive_) return;
  // True only when BeginUndoRestore got the store access. Otherwise just the steps taken before
  // that request are undone, which are the rendering lock and the output pause.
  if (undoRestoreLocked_) {
    store_->MarkListsChanged();
    store_->BeginOrEndUpdate(true);
    if (undoQuestionsSuspended_ && SearchPathManager) SearchPathManager->SuspendQuestions(false);
    undoQuestionsSuspended_ = false;
    PopCursor();
    if (FileNotFoundDLG) FileNotFoundDLG->CancelAll.store(false);
    SetProgramBusy(false);
    // The indexes are rebuilt while the exclusive access is still held, so no other user of the
    // store meets the restored lists with the old indexes.
    store_->RebuildIndexes(true, true);
    store_->EndAccess(true);
  }
  if (control_) control_->RefreshTrackHeaders();
  if (TGlobalMediaManager* engine = Engine()) engine->BeginOrEndOutputUpdate(true);
  if (ILumaGRIDProjectHooks* luma = LumaGRIDProjectHooks()) luma->UnlockRendering();
  // Cleared only after outputs and renderer are running again; until then another BeginUndoRestore
  // returns without effect.
  undoRestoreActive_ = false;
  undoRestoreLocked_ = false;
}

void TMehrSpurProjekt::AfterUndo() {
  // Only views are refreshed here, so a project without a timeline has nothing to do.
  if (!control_) return;
  ProjectEditorWindow().InvalidateControlTrackCommander();
  control_->MarkTracksChanged();
}
