#pragma once
// The project document: one show, kept in one project file and shown in one multi-track
// timeline. It owns its section file, its command store, its undo manager and its backup
// manager; it reads and writes the project file (every version the family wrote), keeps
// the length, the modified flag and the edit-lock password, sets up a new project's tracks
// and lends its store to the undo manager.
//
// Lock order: the engine's exclusive access, then the project's lock, then the store's
// access. Loading and saving run on the user-interface thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/DataFile.h"
#include "foundation/Datei_SectionItem.h"
#include "project/BaseSpurControl.h"
#include "project/CommandRecords.h"
#include "project/CommandList_Manager.h"
#include "project/CommandSnapshot.h"
#include "project/OutputManagerInterfaces.h"
#include "project/ProjektSettings.h"
#include "project/Undo_Manager.h"
#include "project/Versions_Manager.h"

class TMehrSpurProjekt;
class TKELFileStream;

// The project file's types: row i + "-Project " is the "Filetype" value; row 12 is the
// system's own (every file it writes), the others are the family's other editions.
inline constexpr int32_t ProjectTypeCount = 13;
inline constexpr int32_t OwnProjectType = 12;
extern const std::array<const char*, ProjectTypeCount> ProjectTypeNames;

inline constexpr const char* ProjectHeaderSection = "MOX Meridon 2 Multitrack Project";
inline constexpr const char* ProjectFileVersion = "4.97";

// The numbers of tracks the "Tracks" dialog asks for a new project.
struct TNewProjectTrackCounts {
  int32_t Wave = 0;
  int32_t ZLNK = 0;
  int32_t DMX = 0;
  int32_t LumaGRIDObject = 0;
  int32_t Control = 0;
};

// What the project document and the list of open projects ask of the main window. Without
// one installed the program answers as with a hidden main window that has no sheets.
class IProjectEditorWindow {
 public:
  virtual ~IProjectEditorWindow() = default;
  virtual bool IsMainWindowVisible() { return false; }
  // The project sheets, by file name. A refused rename answers false.
  virtual bool RenameFileSheet(const std::string& /*oldName*/, const std::string& /*newName*/) { return true; }
  virtual void CloseFileSheet(const std::string& /*fileName*/) {}
  virtual void ActivateSheetByFileName(const std::string& /*fileName*/) {}
  // A new sheet with a timeline and a project that loads the file; false on failure.
  virtual bool OpenProjectSheet(const std::string& /*fileName*/, bool /*fileExists*/) { return false; }
  virtual void InvalidateControlTrackCommander() {}
  // The address-insert tool button is down.
  virtual bool IsAddressInsertActive() { return false; }
  virtual bool IsSingleModeActive() { return false; }
  virtual bool IsLeftMouseButtonDown() { return false; }
  virtual void SetGroupActionTexts(const std::string& /*caption*/, const std::string& /*hint*/) {}
  // The "Tracks" dialog of a new project; false on Cancel.
  virtual bool ExecuteNewProjectDialog(TNewProjectTrackCounts& /*counts*/) { return false; }
  // The project settings dialog on the page of that caption; true on OK.
  virtual bool ExecuteProjectSettingsDialog(TMehrSpurProjekt& /*project*/, const std::string& /*page*/) {
    return false;
  }
  // This machine is set up as a MOX-NET client; ... and a server accepted it.
  virtual bool IsConfiguredMoxNetClient() { return false; }
  virtual bool IsAcceptedMoxNetClient() { return false; }
};
// nullptr restores the answers above; returns the previous one.
IProjectEditorWindow* SetProjectEditorWindow(IProjectEditorWindow* window);
IProjectEditorWindow& ProjectEditorWindow();

// The edit lock's password form and silent-lock marker belong to the timeline's edit lock,
// which installs them; the loader turns a password text stored in an old file into the
// digest. Without them a stored value is kept as it is.
struct TEditLockHooks {
  std::string SilentLockMarker;
  std::function<bool(const std::string& text)> IsDigest;
  std::function<std::string(const std::string& password)> MakeDigest;
};
void SetEditLockHooks(TEditLockHooks hooks);

// Brings the commands of an older file up to the newer layout, after they are all read and
// placed; the subsystem that owns them installs it, and it answers to the file versions it
// knows (version in hundredths, 408 for 4.08). An aborted load does not call it.
using TLoadMigrationHook = std::function<void(TCommandListmanager& store, int64_t versionHundredths)>;
void SetLoadMigrationHook(TLoadMigrationHook hook);

// What the project asks of the output managers beyond their engine interfaces; found on
// the managers the engine owns, absent until their subsystems are there.
class ILumaGRIDProjectHooks {
 public:
  virtual ~ILumaGRIDProjectHooks() = default;
  virtual bool OutputEnabled() { return false; }
  virtual bool RendererReady() { return true; }
  virtual void RendererIdleAction() {}
  // A minimised output window is restored and the program comes to the front.
  virtual void RestoreMinimizedOutput() {}
  virtual void LockRendering() {}
  virtual void UnlockRendering() {}
  virtual void SuspendObjectLoader(bool /*suspend*/) {}
  virtual void UnloadAllObjects() {}
  virtual void LoadAllShaderEffects() {}
  // After a macro's commands were inserted (and selected): their draw orders go above the
  // project's.
  virtual void ShiftDrawOrders(TCommandListmanager& /*store*/) {}
  // A screenshot of the largest size into the file; false when none was made.
  virtual bool TakeScreenshot(const std::filesystem::path& /*fileName*/) { return false; }
};
// The hooks of the engine's output manager; nullptr without an engine or without hooks.
ILumaGRIDProjectHooks* LumaGRIDProjectHooks();
class IWaveMixerChannels {
 public:
  virtual ~IWaveMixerChannels() = default;
  virtual void SetChannelMuted(int32_t address, bool muted) = 0;
};
class IZLnkDeviceAddresses {
 public:
  virtual ~IZLnkDeviceAddresses() = default;
  virtual int32_t DeviceCount() = 0;
  virtual int32_t GetDeviceAddress(int32_t device) = 0;
  virtual void SetDeviceAddress(int32_t device, int32_t address) = 0;
};

class TMehrSpurProjekt : public TDataFile,
                         public ICommandSnapshotProject,
                         public ICommandStoreHost,
                         public IProjektSettingsOwner {
 public:
  static constexpr int64_t InitialLength = 600000 * ShowTimePerMillisecond;
  static constexpr int64_t NewProjectLength = 60000 * ShowTimePerMillisecond;
  static constexpr uint32_t QuestionTimeOutMs = 20000;

  // Set up inside the engine's exclusive access; nullptr (nothing set up) when that access
  // is not had within its time-out.
  static std::unique_ptr<TMehrSpurProjekt> Create(TDataFileList* owner);
  ~TMehrSpurProjekt() override;

  // The section file and the undo snapshots follow the name.
  void SetFileName(const std::string& name) override;

  // ---- The timeline ----
  // The timeline must outlive the project, or let it go first with DetachControl.
  bool AttachControl(TBaseCustomMehrSpurControl* control);
  // The timeline goes: the engine stops playing it, and the project no longer reaches it.
  void DetachControl();
  TBaseCustomMehrSpurControl* Control() const { return control_; }
  // The snapshot of the engine's settings this project keeps (the timeline's own when it
  // has one).
  TCustomProjektSettingsClass* ProjectSettings();

  // ---- The file ----
  // False when the load was refused (another load running, no engine access, no timeline),
  // the file could not be read or was declined, or the user aborted it (the commands read
  // so far stay). A missing file sets up a new project.
  bool LoadFromFile(TBaseCustomMehrSpurControl* control);
  // False when nothing or not all was written or the file could not be replaced; the
  // project then stays modified and the file as it was.
  bool SaveToFile(TBaseCustomMehrSpurControl* control);
  bool SaveAs(const std::string& newName);
  void Rename(const std::string& newName);
  void CloseQuery(bool& canClose);
  // The section file's file-not-found event.
  void InitNewProjectTracks();
  // A screenshot of the 3D output beside the file ("MOX thumbnails").
  static void SaveProjectThumbnail(TMehrSpurProjekt* project, const std::filesystem::path& fileName);

  // ---- Length and modified flag ----
  int64_t GetLength() override { return length_.load(); }
  void SetLength(int64_t length) override;
  void ExtendLengthToCommands(bool force) override;
  void SetModified(bool modified) override;
  bool IsModified() const { return modified_.load(); }
  int64_t GetLastSaveDateTime() override { return lastSaveDateTime_; }
  uint8_t ProjectType() const { return projectType_; }
  long double FileVersion() const { return fileVersion_; }
  bool IsReading() const { return reading_.load(); }

  // ---- Edit lock ----
  std::string GetEditPassword() const;
  void SetEditPassword(const std::string& password);

  // ---- Snapshot and macro ----
  void WriteCommandsBinary(TKELFileStream& stream, bool markModified, int32_t kind);
  bool ReadCommandsBinary(TKELFileStream& stream, bool full, const std::string& caption);
  bool LoadMacro(const std::filesystem::path& fileName, int32_t insertAddress, int64_t insertTime,
                 TBaseCustomSpurControl* control, bool shiftDrawOrders, bool shiftAddresses);

  // ---- The undo manager's events ----
  void SaveUndoSnapshot(TKELFileStream& stream, bool clearNew, bool selectionOnly);
  void BeginUndoRestore();
  void RestoreUndoSnapshot(TKELFileStream& stream, const std::string& caption);
  void EndUndoRestore();
  void AfterUndo();
  bool UndoRestoreActive() const { return undoRestoreActive_; }

  // ---- Owned parts ----
  TCommandListmanager& Store() { return *store_; }
  TUndo_Manager& UndoManager() { return undo_; }
  TVersions_Manager& VersionsManager() { return versions_; }
  TSectionItemDatei& SectionFile() { return section_; }
  // The undo manager's position at the last save or rename (write slot, undo count).
  std::pair<int32_t, int32_t> SavedUndoPosition() const { return savedUndoPosition_; }
  // What a MOX-NET client takes as its undo base, in the order it reads them: the undo
  // count and write slot of the last save or rename, the present state's slot and undo
  // count, and the redo count.
  void GetNetEditBaseLevel(int32_t (&values)[5]);
  // The project as the engine plays it.
  IEngineProject* EngineProject() { return &engineView_; }

  // ---- Events and hooks ----
  // While block is true further changes of the flag are ignored.
  std::function<void(TMehrSpurProjekt& sender, bool& block)> OnModifiedChanged;
  std::function<void(TMehrSpurProjekt& sender)> OnLengthChanged;
  std::function<void(TMehrSpurProjekt& sender, const std::string& fileName)> OnSaved;
  // The current UTC time as a FILETIME (100 ns since 1601); tests fix it.
  std::function<int64_t()> UtcNow;
  // Set by the window layer's key filter when Esc is pressed; a load then asks whether to
  // stop. Cleared at the start of every load.
  std::atomic<bool> EscapePressed{false};

  // ---- ICommandSnapshotProject ----
  TCommandListmanager& CommandStore() override { return *store_; }
  void SetReading(bool reading) override { reading_.store(reading); }
  bool IsProjectLoading() override;
  bool IsMacroLoading() override;
  void SetMacroLoading(bool loading) override;
  void SaveThumbnail(const std::filesystem::path& fileName) override { SaveProjectThumbnail(this, fileName); }
  void ShowError(const std::string& text, const std::string& caption) override;
  bool IsLeftMouseButtonDown() override { return ProjectEditorWindow().IsLeftMouseButtonDown(); }

  // ---- ICommandStoreHost ----
  TBaseCustomMehrSpurControl* GetMultiTrackControl() override { return control_; }
  bool IsEngineLoadingProject() override;
  bool IsRestoringUndo() override { return undoRestoreActive_; }
  int64_t GetEnginePosition() override;
  int64_t SamplesToRefTime(int64_t samples) override;
  void FreeReleasedMediaObjects(bool all) override;
  void ResetAllDevices(bool force) override;
  void SaveUndoVersion(const std::string& caption, bool before, int32_t kind, bool clearNew) override;
  bool IsSingleModeActive() override { return ProjectEditorWindow().IsSingleModeActive(); }
  void SetGroupActionTexts(const std::string& caption, const std::string& hint) override {
    ProjectEditorWindow().SetGroupActionTexts(caption, hint);
  }

  // ---- IProjektSettingsOwner ----
  TBaseCustomMehrSpurControl* SettingsControl() override { return control_; }
  int64_t GetProjectLength() override { return GetLength(); }
  void SetProjectLength(int64_t length) override { SetLength(length); }
  bool ProjectModified() override { return IsModified(); }
  void SetProjectModified(bool modified) override { SetModified(modified); }
  int32_t ProjectFileType() override { return projectType_; }

 private:
  struct TCreateKey {};

 public:
  TMehrSpurProjekt(TCreateKey, TDataFileList* owner);

 private:
  class TEngineView : public IEngineProject {
   public:
    explicit TEngineView(TMehrSpurProjekt& project) : project_(project) {}
    TCommandListmanager* CommandStore() override { return project_.store_.get(); }
    void SetModified() override { project_.SetModified(true); }
    int64_t GetProjectLength() const override { return project_.length_.load(); }

   private:
    TMehrSpurProjekt& project_;
  };

  // Steps of LoadFromFile; false when the reading ended without the project (declined,
  // unreadable, aborted).
  bool ReadProjectFile(TBaseCustomMehrSpurControl& control);
  void ReadProjectSettings(TBaseCustomMehrSpurControl& control);
  void ReadTracks(TBaseCustomMehrSpurControl& control);
  // False when the user aborted.
  bool ReadCommands();
  bool ReadCommandsOldLayout();
  // Esc was pressed (or the program closes) and the user wants the load to stop.
  bool LoadAbortRequested();
  void AfterLoad(TBaseCustomMehrSpurControl& control);
  bool WriteProjectFile(TBaseCustomMehrSpurControl& control);
  // The project as it stands written as the newest backup copy, the file itself left as
  // last saved; the copy's name, or empty when it could not be written.
  std::string SaveToBackupCopy();
  void ApplyStoredEditPassword(TBaseCustomMehrSpurControl& control, const std::string& stored);
  int64_t StoredTime(const std::string& key, int64_t def, bool samples);
  bool IsEngineActiveProject() const;

  std::unique_ptr<TCommandListmanager> store_;
  TUndo_Manager undo_;
  TVersions_Manager versions_;
  TSectionItemDatei section_;
  std::unique_ptr<TProjektSettingsClass> ownSettings_;
  TEngineView engineView_{*this};
  TBaseCustomMehrSpurControl* control_ = nullptr;

  std::recursive_mutex lock_;  // ProjectLock
  std::atomic<int64_t> length_{InitialLength};
  std::atomic<bool> modified_{false};
  std::atomic<bool> reading_{false};
  int64_t lastSaveDateTime_ = 0;
  uint8_t projectType_ = OwnProjectType;
  long double fileVersion_ = 4.97L;
  std::pair<int32_t, int32_t> savedUndoPosition_{0, 0};
  mutable std::mutex passwordLock_;
  std::string editPassword_;
  bool undoRestoreActive_ = false;
  bool undoRestoreLocked_ = false;
  bool undoQuestionsSuspended_ = false;
  bool stopAnswered_ = false;
  bool newProject_ = false;
  // Command sections of a type this program does not know, as read: a save writes them
  // back unchanged after the known commands.
  struct TKeptCommandSection {
    int64_t Type = -1;
    std::vector<std::string> Lines;
  };
  std::vector<TKeptCommandSection> keptCommands_;
  void KeepUnknownCommand(const std::string& section, int64_t type, TUnknownCommandTypes& types);
  void ReportKeptUnknownCommands(const TUnknownCommandTypes& types);

 public:
  int32_t KeptUnknownCommandCount() const { return int32_t(keptCommands_.size()); }
};

// FILETIME (100 ns since 1601-01-01 UTC) of the system clock.
int64_t CurrentUtcFileTime();
