#pragma once
// The store of all commands of one project: every command in one linked list, and on top
// of it indexes rebuilt when stale: the time-sorted list of every (list class, address),
// the selection, the groups, the index by command GUID and the files the commands use.
//
// All threads that read or change commands go through the show-wide access lock, wrapped
// as BeginAccess and EndAccess: shared for reads, exclusive for changes. Edits only mark
// the indexes stale; they are rebuilt once, under exclusive access, when the owner
// (user-interface) thread leaves the store after an exclusive access with updates
// enabled, when an update bracket closes, or when an operation asks for it. Deleted
// commands are only marked and are freed by that rebuild. A thread with only shared
// access never sorts or rebuilds anything.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/KEL_Locks.h"
#include "platform/FolderChangeNotification.h"
#include "project/CommandList.h"
#include "project/CommandScaler.h"
#include "project/CommandSets.h"
#include "project/CustomCommand.h"

// Moving or deleting more selected commands than this is framed by one update bracket.
inline constexpr int32_t BulkEditThreshold = 100;

class ICommandEditingHost;  // unit InteractiveEditing

// What the store asks of its project and of the program around it. The project document
// implements it; without one the store has no timeline, no undo and no devices.
class ICommandStoreHost {
 public:
  virtual ~ICommandStoreHost() = default;
  virtual TBaseCustomMehrSpurControl* GetMultiTrackControl() { return nullptr; }
  virtual bool IsProjectLoading() { return false; }        // commands get no GUID at creation
  virtual bool IsEngineLoadingProject() { return false; }  // new commands are not listed for undo
  virtual bool IsRestoringUndo() { return false; }
  virtual int64_t GetEnginePosition() { return 0; }
  // The audio mixer's samples to show time (files of version 4.53 and older).
  virtual int64_t SamplesToRefTime(int64_t samples);
  virtual void ResetAllDevices(bool /*force*/) {}
  virtual void FreeReleasedMediaObjects(bool /*all*/) {}
  virtual void SaveUndoVersion(const std::string& /*caption*/, bool /*before*/, int32_t /*kind*/,
                               bool /*clearNew*/) {}
  virtual bool IsSingleModeActive() { return false; }
  // The main window's group action: its caption and hint (its toolbar refreshes).
  virtual void SetGroupActionTexts(const std::string& /*caption*/, const std::string& /*hint*/) {}
};

// What the changed-file scan asks of the renderer, the devices and the network server.
// Null without those subsystems: then nothing renders frame-exact or loads, no
// device has a current load command and no client is synchronised.
class ICommandStoreFileWatchHooks {
 public:
  virtual ~ICommandStoreFileWatchHooks() = default;
  virtual bool IsFrameExactRendering() { return false; }
  virtual bool IsLoadingObjects() { return false; }
  virtual bool IsTransportPlaying() { return false; }
  // The current load-object commands of the object and modifier devices at 0 .. 299.
  virtual void GetCurrentLoadObjectCommands(std::vector<TCustomCommand*>& /*commands*/) {}
  // The shader effect manager reloads all effects.
  virtual void ReloadAllEffects() {}
  // The network server sends the file to its clients.
  virtual void AddFileToSyncList(const std::string& /*fileName*/) {}
};

// The position of GetCommand: the current list and the count of commands before it.
struct TCommandIterator {
  TCommandListIterator Lists;
  TCommandList* List = nullptr;
  int32_t CountBefore = 0;
};

class TCommandListmanager {
 public:
  // host may be null; access null means the program's one show-wide lock.
  explicit TCommandListmanager(ICommandStoreHost* host = nullptr, TSyncThreadAccessManager* access = nullptr);
  ~TCommandListmanager();
  TCommandListmanager(const TCommandListmanager&) = delete;
  TCommandListmanager& operator=(const TCommandListmanager&) = delete;

  ICommandStoreHost& Host() const { return *host_; }
  TSyncThreadAccessManager& AccessManager() const { return access_; }
  TBaseCustomMehrSpurControl* GetMultiTrackControl() const { return host_->GetMultiTrackControl(); }

  // ---- Access and updates ----
  // slotHint caches the calling thread's slot (nullptr: a cell of the calling thread).
  // False on time-out; the store's own operations wait without limit.
  bool BeginAccess(bool exclusive, int32_t* slotHint = nullptr, uint32_t timeoutMs = INFINITE);
  void EndAccess(bool exclusive, int32_t* slotHint = nullptr);
  bool IsOwnerThread() const;
  bool BeginIteration(TCommandIterator& iterator, bool exclusive);
  void EndIteration(TCommandIterator& iterator, bool exclusive);
  bool UpdatesEnabled() const { return updateCount_.load(std::memory_order_acquire) == 0; }
  void BeginOrEndUpdate(bool endUpdate);
  void RebuildIndexes(bool force, bool evenWhileSuspended);
  void InvalidateAllCommands();
  // Some command changed address or the lists were rebuilt by force; reading clears it.
  bool FetchChangedFlag() { return commandsChanged_.exchange(false); }

  // ---- Commands and lists ----
  TCustomCommand* GetFirstCommand() const { return firstCommand_; }
  // Commands in the list of all commands (deleted ones count until the rebuild).
  int32_t CommandCount();
  // Some command that is not deleted matches.
  bool HoldsCommand(const std::function<bool(const TCustomCommand&)>& match);
  // The index-th placed command over all lists in list order; nullptr beyond the end.
  TCustomCommand* GetCommand(int32_t index, TCommandIterator& iterator);
  TCommandList* FirstCommandList(TCommandListIterator& iterator);
  TCommandList* NextCommandList(TCommandListIterator& iterator);
  TCommandList* GetCommandList(const TCommandClassDescriptor* listClass, int32_t address, bool createIfMissing);
  TCommandList* GetCommandListOf(TCustomCommand* command, bool createIfMissing);
  bool GetCommandAt(const TCommandClassDescriptor* listClass, int32_t address, int64_t time,
                    TCustomCommand*& command);
  bool IsTimeRangeFree(const TCommandClassDescriptor* listClass, int32_t address, int64_t start, int64_t end,
                       bool useEnd, TCustomCommand* exclude);
  int64_t GetLastCommandEnd(bool force);
  bool FindFirstCommandForControl(int64_t& time, int32_t& address, TBaseCustomSpurControl& control,
                                  bool selectedOnly);
  void DeleteAllCommands(bool rebuild);
  TKeeperOfCommandListKeeper& Keepers() { return keepers_; }

  // ---- Identity ----
  int32_t NextCommandGUID(bool advance);
  TCustomCommand* FindByGUID(int32_t guid);
  // The commands created since the last undo snapshot, by identity.
  std::vector<TCustomCommand*> GetNewCommands();
  void ClearNewCommands();

  // ---- Focus and repaint ----
  void SetFocusedCommand(TCustomCommand* command);
  TCustomCommand* GetFocusedCommand();
  void SetHighlightedCommand(TCustomCommand* command);
  TCustomCommand* GetHighlightedCommand();
  // Asks OnCommandAreaChanged to repaint; returns the track class that shows listClass.
  const TTrackClassDescriptor* NotifyCommandArea(const TCommandClassDescriptor* listClass, int32_t address,
                                                 int64_t start, int64_t end);
  void SetBulkInsertMode(bool active) { bulkInsert_.store(active); }
  bool BulkInsertMode() const { return bulkInsert_.load(); }
  void SetKeepEditedCommand(bool keep);
  bool KeepEditedCommand() const { return keepEditedCommand_.load(); }
  std::function<void(TCommandListmanager&)> OnFocusedCommandChanged;
  std::function<void(const TTrackClassDescriptor* trackClass, int32_t address,
                     const TCommandClassDescriptor* listClass, int64_t start, int64_t end)>
      OnCommandAreaChanged;

  // ---- Files the commands use ----
  void RequestFileWatchRebuild() { fileWatchChanged_.store(true); }
  int32_t FileUserCount();
  TCustomCommand* GetFileUser(int32_t index);
  std::vector<std::string> GetUsedFileNames();
  // A missing file found among the used names, in full or by its file part.
  bool ResolveUsedFileName(std::string& fileName);
  // The engine's user-interface tick: the focused command's preview, the folder poll
  // and a slice of the changed-file scan.
  void Tick(uint32_t nowMs);
  void SetFileWatchHooks(ICommandStoreFileWatchHooks* hooks) { fileWatchHooks_ = hooks; }
  ICommandStoreFileWatchHooks* FileWatchHooks() const { return fileWatchHooks_; }
  // The hooks every store made afterwards starts with: the program installs its own once,
  // before any project exists, and they outlive every store. Not owned.
  static void SetDefaultFileWatchHooks(ICommandStoreFileWatchHooks* hooks);
  static ICommandStoreFileWatchHooks* DefaultFileWatchHooks();

  // ---- Interactive editing and the scaler (units InteractiveEditing and CommandScaler) ----
  // What the editing asks of the program around the store (keys, editor modes, project
  // length); without one no key is held and every mode is off. Not owned.
  void SetEditingHost(ICommandEditingHost* host) { editingHost_ = host; }
  ICommandEditingHost& EditingHost() const;

  // Commands in progress: a set of commands that follows the mouse as one (a dropped or
  // pasted macro), each with its own mode (1 move, 2 start keeping the end, 3 end, 4
  // repaint only). Only while an edited command is set; True when the record was made
  // or its mode changed away from a move.
  bool SetCommandInProgress(TCustomCommand* command, uint8_t mode);
  // Ends the interactive edit (without a command also the scaling); command becomes the
  // edited command.
  void ClearInProgress(TCustomCommand* command);
  void RepaintInProgress();
  bool IsCommandInProgress(TCustomCommand* command);
  TCustomCommand* EditedCommand() const { return editedCommand_; }
  int32_t InProgressCount() const { return int32_t(inProgressRecords_.size()); }
  TCustomCommand* GetInProgress(int32_t index) const;
  uint8_t GetInProgressMode(int32_t index) const;
  void SetInProgressFlag(int32_t index, bool value);
  // Moves the commands in progress with the edited command by one shared delta, limited
  // by their neighbours; False when the edit is not one of commands in progress.
  bool DragCommandsInProgress(TCustomCommand* command, int32_t dragMode, int64_t& timeDelta,
                              int32_t& addressDelta);
  void ShiftSelectedTimes(int64_t& delta);
  void ShiftSelectedAddresses(int32_t& delta, TBaseCustomSpurControl* control, bool apply);
  // The magnet: time moved to the nearest locator, scaler edge or command edge within
  // pixelRange pixels; unchanged while the snap mode is off.
  int64_t SnapTime(TCustomCommand* command, bool ignoreSelected, int64_t time, float timePerPixel,
                   bool ignoreInProgress, int32_t pixelRange);
  // Selects every command in progress (the selection part of the groups unit uses it).
  void SelectInProgress();

  // The scaler.
  void BeginScaling(int32_t mode, bool noRepaint);
  void EndScaling();
  // Negative target edges take the source edges; data nullptr: the store's scaler.
  void SetScalerRange(bool anchorRight, TScalerData* data, int64_t sourceStart, int64_t sourceEnd,
                      int64_t targetStart, int64_t targetEnd);
  bool SetScalerTarget(bool notify, int64_t targetStart, int64_t targetEnd);
  // Moves the free edge of the target: its start when anchored right, else its end.
  bool MoveScalerTargetEdge(int64_t delta);
  bool IsScalerAnchoredRight() const { return scaler_.AnchorRight; }
  int64_t ScaleTime(bool applyOutsideRule, bool& outside, int64_t time) const;
  // One limiting check of an edge at newTime + offset (minTime, maxTime: -1 when none).
  bool ApplyScalerToCommand(TCustomCommand* command, bool outside, int64_t newTime, int64_t origTime,
                            int64_t offset, int64_t minTime, int64_t maxTime);
  const TScalerData& Scaler() const { return scaler_; }
  int32_t ScalerMode() const { return scalerMode_; }
  void SetScalerMode(int32_t mode) { scalerMode_ = mode; }
  int32_t ScalerPass() const { return scalerPass_; }
  void SetScalerPass(int32_t pass) { scalerPass_ = pass; }
  bool ScaleStartOnly() const { return scaleStartOnly_; }
  void SetScaleStartOnly(bool value) { scaleStartOnly_ = value; }
  bool ScalerActive() const { return scalerActive_; }
  bool ScalerNoRepaint() const { return scalerNoRepaint_; }
  bool ScalerSingleMode() const { return scalerSingleMode_; }
  // The snapshots of the current scaling, newest first.
  TCommandScalerData* ScalerSnapshots() const { return scalerSnapshots_; }

 private:
  friend class TCommandScalerData;
  TCommandsInProgressObject* FindInProgressRecord(const TCustomCommand* command, size_t* position) const;
  // Delete of a command in progress: only its record goes.
  void RemoveInProgress(TCustomCommand* command);
  // A command leaves the store: no record, edit or neighbour field may keep it.
  void ForgetEditedCommand(TCustomCommand* command);
  void RefillInProgressNeighbours();
  void LinkScalerSnapshot(TCommandScalerData* data, TCustomCommand* command);
  void UnlinkScalerSnapshot(TCommandScalerData* data);
  bool SetScalerTargetOf(TScalerData& data, bool notify, int64_t targetStart, int64_t targetEnd);
  bool LimitScalerTarget(int64_t limit, bool outside, int64_t newTime, int64_t origTime, int64_t offset);
  void RepaintScalerRange(int64_t from, int64_t to);
  void SnapToTrackCommands(TBaseCustomSpurControl& track, TCustomCommand* command, bool ignoreSelected,
                           bool ignoreInProgress, int64_t time, int64_t rangeStart, int64_t rangeEnd,
                           int64_t& best, int64_t& bestDistance);

  ICommandEditingHost* editingHost_ = nullptr;
  std::vector<std::unique_ptr<TCommandsInProgressObject>> inProgressRecords_;  // by command identity
  TCustomCommand* editedCommand_ = nullptr;
  TScalerData scaler_;
  int32_t scalerMode_ = ScalerModeScaleAll;
  int32_t scalerPass_ = ScalerPassApply;
  bool scaleStartOnly_ = false;
  bool scalerActive_ = false;
  bool scalerNoRepaint_ = false;
  bool scalerSingleMode_ = false;
  TCommandScalerData* scalerSnapshots_ = nullptr;

 public:

  // ---- Selection ----
  void SelectCommand(TCustomCommand* command);
  void DeselectCommand(TCustomCommand* command);
  void DeselectAll();
  void SelectAllOnTracks(const TCommandClassDescriptor* listClass);
  void SelectTimeRange(int64_t fromTime, int64_t toTime);
  int32_t SelectedCount();
  TCustomCommand* GetSelected(int32_t index);
  // Selected commands whose class inherits from commandClass, in selection order.
  TCustomCommand* FindFirstSelectedOfClass(const TCommandClassDescriptor* commandClass, int32_t& iterator);
  TCustomCommand* FindNextSelectedOfClass(const TCommandClassDescriptor* commandClass, int32_t& iterator);
  int64_t GetSelectionEnd(int64_t def);
  int64_t GetSelectionStart(int64_t def);
  int64_t GetSelectionRawStart(int64_t def);
  bool CommitSelectedTimes();
  void DeleteSelected(bool ask, bool withUndo);
  void GetSelectedIndexList(std::vector<int32_t>& list);
  void SelectByIndexList(const std::vector<int32_t>& list);
  bool UpdateSelectedListMarks();
  void EnsureTracksForCommands(bool selected, bool inProgress);
  void SetAddToSelection(bool value) { addToSelection_.store(value); }
  bool AddToSelection() const { return addToSelection_.load(); }

  // ---- Groups ----
  bool FindFirstInGroup(TCustomCommand* command, TSortedCommandListSearchStruct& search, bool anyGroup);
  bool FindNextInGroup(TSortedCommandListSearchStruct& search);
  bool SelectionHasMixedGroups();
  bool IsSelectionOneGroup();
  bool CanUngroupSelection() { return IsSelectionOneGroup(); }
  void GroupSelected(bool withUndo, const std::string& undoCaption);
  void UngroupSelected();
  void TotalUngroupSelected();
  void RebuildGroups();
  bool GetGroupIDRange(int32_t& minID, int32_t& maxID, bool selectedOnly);
  void UpdateGroupActionHint();

  // ---- Change marks (set by the commands and lists) ----
  void MarkListsChanged() { keepers_.MarkListsChanged(); }
  void MarkTracksChanged();
  bool GroupsChanged() const { return groupsChanged_.load(); }
  bool SelectionChanged() const { return selectionChanged_.load(); }

  // The selected commands, gathered in one access after the selection is settled (which
  // may upgrade to exclusive access): no pointer is held across that upgrade, as a loop
  // over GetSelected would hold the ones it already has.
  std::vector<TCustomCommand*> SelectedCommands();

 private:
  void ForEachListOnSelectedTracks(TBaseCustomMehrSpurControl& control,
                                   const std::function<void(TCommandList&)>& visit);
  friend class TCustomCommand;
  friend class TCommandList;
  friend class TKeeperOfCommandListKeeper;
  friend class TCommandFrameBatch;
  friend class TCommandStoreAccess;

  // 0: not held; 1: entered through the lock; 2: nested in the thread's own access.
  int32_t EnterScope(bool exclusive, int32_t* slotHint, uint32_t timeoutMs);
  void LeaveScope(int32_t how, bool exclusive, int32_t* slotHint);
  void OnExclusiveAccessEnd();
  int32_t& ThreadDepth() const;
  bool AnyChangedFlag() const;
  void RebuildSelection();
  void RebuildFileWatch();
  void UpdateWatchedFolders();  // under fileWatchLock_, from RebuildFileWatch
  void PollChangeNotifications();
  void TickFileWatch(uint32_t nowMs);
  void ScanCommandForChangedFiles(TCustomCommand* command);
  void EnsureSelection();
  void EnsureGroups();
  void RaiseNextGUID(int32_t guid);
  void LinkCommand(TCustomCommand* command);
  void UnlinkCommand(TCustomCommand* command);
  // The store frees the deleted commands (or all, at its end); their own bookkeeping waits.
  bool BulkFreeing() const { return bulkFreeing_; }
  void ForgetFreedCommands();

  ICommandStoreHost* host_;
  TSyncThreadAccessManager& access_;
  TSyncThreadAccessManager::TNotifyEvent onExclusiveEnd_;
  const int32_t ownerThread_;

  TCustomCommand* firstCommand_ = nullptr;
  std::atomic<bool> countChanged_{false};
  std::atomic<int32_t> commandCountCache_{0};
  std::atomic<bool> resetRequested_{false};
  std::atomic<bool> groupsChanged_{false};
  std::atomic<bool> selectionChanged_{false};
  std::atomic<bool> selectionMarksChanged_{false};
  std::atomic<bool> groupHintChanged_{false};
  std::atomic<bool> fileWatchChanged_{false};
  std::atomic<bool> commandsChanged_{false};
  std::atomic<bool> addToSelection_{false};
  std::atomic<bool> bulkInsert_{false};
  std::atomic<bool> keepEditedCommand_{false};
  std::atomic<int32_t> updateCount_{0};
  std::atomic<int64_t> lastEnd_{0};
  std::atomic<bool> lastEndChanged_{false};
  std::atomic<int32_t> nextGUID_{1};
  std::atomic<TCustomCommand*> focusedCommand_{nullptr};
  std::atomic<TCustomCommand*> highlightedCommand_{nullptr};

  TGroupedCommandList groupedList_{0};
  TSingleCommandList selection_;
  TKeeperOfCommandListKeeper keepers_{this};
  std::unordered_map<int32_t, TCustomCommand*> guidIndex_;
  std::set<TCustomCommand*> newCommands_;

  // Files the commands use; their own lock, taken inside the show-wide one.
  std::recursive_mutex fileWatchLock_;
  TSingleCommandList fileUsers_;
  std::vector<std::string> usedFileNames_;  // sorted, case-insensitive, no duplicates
  struct TShortName {
    std::string Name;
    int32_t FullIndex;
  };
  std::vector<TShortName> usedFileShortNames_;  // sorted, case-insensitive
  struct TWatchedFolder {
    std::string Folder;
    std::unique_ptr<platform::TFolderChangeNotification> Notification;
  };
  std::vector<TWatchedFolder> watchedFolders_;  // sorted, case-insensitive
  std::vector<std::string> changedFolders_;     // sorted, case-insensitive
  int32_t scanIndex_ = -1;                      // counting down; INT32_MAX: a scan is requested
  int32_t lastLoggedScanIndex_ = -1;  // the step the log last named
  uint32_t nextScanTick_ = 0;
  uint32_t nextFolderCheckTick_ = 0;
  std::filesystem::file_time_type referenceTime_ = std::filesystem::file_time_type::clock::now();
  std::filesystem::file_time_type scanStartTime_{};
  ICommandStoreFileWatchHooks* fileWatchHooks_ = nullptr;
  std::vector<TCustomCommand*> scannedFirst_;     // the load commands scanned at the scan's start
  std::vector<std::string> changedDuringScan_;    // folders that signalled while a scan ran

  // The decision to rebuild and the guards against nested rebuilds.
  std::mutex rebuildLock_;
  std::atomic<bool> rebuildGuard_{false};
  std::atomic<bool> rebuildPending_{false};
  std::atomic<bool> groupsGuard_{false};
  std::atomic<bool> selectionGuard_{false};
  std::atomic<bool> fileWatchGuard_{false};
  bool bulkFreeing_ = false;
};

// Holds the store's access for a scope. Not held without a store or on time-out.
// A thread already inside the store (exclusively, for an exclusive scope) only counts.
class TCommandStoreAccess {
 public:
  TCommandStoreAccess(TCommandListmanager* store, bool exclusive, uint32_t timeoutMs = INFINITE,
                      int32_t* slotHint = nullptr)
      : store_(store), exclusive_(exclusive), slotHint_(slotHint),
        how_(store ? store->EnterScope(exclusive, slotHint, timeoutMs) : 0) {}
  ~TCommandStoreAccess() {
    if (how_) store_->LeaveScope(how_, exclusive_, slotHint_);
  }
  TCommandStoreAccess(const TCommandStoreAccess&) = delete;
  TCommandStoreAccess& operator=(const TCommandStoreAccess&) = delete;
  explicit operator bool() const { return how_ != 0; }

 private:
  TCommandListmanager* store_;
  bool exclusive_;
  int32_t* slotHint_;
  int32_t how_;
};

// The store of the engine's active project: a command without store raises its next
// free GUID. Set by the engine.
TCommandListmanager* GetActiveCommandStore();
void SetActiveCommandStore(TCommandListmanager* store);

// Start and end of the unit, called from the program entry: the clipboard file name
// gets its default at the start; the command class table is released at the end.
void InitUnit_CommandList_Manager();
void FinalizeUnit_CommandList_Manager();
