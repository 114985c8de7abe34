#pragma once
// The editing history of one project: every edit stores the state before it and after it
// as snapshot files in the temporary folder, on a ring of 2 x Limit slots (before-states
// on even, after-states on odd slots); undo and redo replay them through the project's
// restore events. The prepare file (".uCurrent") holds the before-state of the edit in
// progress until its after-call moves it into the ring.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TKELFileStream;
class TUndo_Manager;

class TUndo_Manager {
 public:
  using TSaveStateEvent =
      std::function<void(TUndo_Manager& sender, TKELFileStream& stream, bool markModified, bool selectionOnly)>;
  using TRestoreStateEvent =
      std::function<void(TUndo_Manager& sender, TKELFileStream& stream, const std::string& caption)>;
  using TNotifyEvent = std::function<void(TUndo_Manager& sender)>;
  // The MOX-NET server's notification: the undo count and the slot of the present state.
  using TNetEditEvent = std::function<void(int32_t undoCount, int32_t slot)>;

  // limit: the engine's undo-steps setting.
  explicit TUndo_Manager(int32_t limit = 2000);
  ~TUndo_Manager();  // deletes every snapshot file
  TUndo_Manager(const TUndo_Manager&) = delete;
  TUndo_Manager& operator=(const TUndo_Manager&) = delete;

  void SetLimit(int32_t value);  // 0 .. 1,000,000
  int32_t Limit() const { return limit_; }

  // Does nothing before the first RenameProjectSnapshots (no snapshot folder yet).
  void SaveUndoVersion(const std::string& description, bool prepare, bool markModified, bool selectionOnly);
  void Undo(int32_t steps);
  void Redo(int32_t steps);
  bool CanUndo() const { return undoCount_ > 1; }
  bool CanRedo() const { return redoCount_ > 0; }

  struct TMenuItem {
    std::string Caption;
    int32_t Tag;
  };
  // The entries of the undo and redo drop-down menus; Undo(Tag) / Redo(Tag) run one.
  std::vector<TMenuItem> UndoMenuItems();
  std::vector<TMenuItem> RedoMenuItems();

  // newBase: the temporary folder followed by the project's new file name.
  void RenameProjectSnapshots(const std::string& newBase);
  int32_t GetUndoCount() const;
  static std::filesystem::path MakeUndoFolderFileName(const std::filesystem::path& fileName);
  void DeleteAllSnapshots();

  // A MOX-NET client steps its copy of the project to the server's step (the server's
  // UndoCount) and slot (the slot of its present state), restoring the after-states on the
  // way forward and the before-states on the way back. The snapshot files come through
  // FindSnapshotFile (on a client the search paths fetch them from the server).
  void GotoUndoStep(int32_t step, int32_t slot);
  // The server's base level: the step and slot the client's copy stands at now.
  void SetNetBaseLevel(int32_t currentStep, int32_t currentSlot);
  // Looks a snapshot file up (it may change the name); the search paths unless set.
  std::function<bool(std::string& fileName)> FindSnapshotFile;
  // The server's announced step and slot, and the ones applied last (set by the client).
  int32_t NetTargetSlot = -1;
  int32_t NetAppliedStep = 0;
  int32_t NetAppliedSlot = -1;
  int32_t NetTargetStep = -1;
  int32_t NetCurrentStep() const { return netCurrentStep_; }
  int32_t NetCurrentSlot() const { return netCurrentSlot_; }
  bool NetBusy() const { return netBusy_; }

  std::filesystem::path SlotFileName(int32_t slot) const;
  const std::filesystem::path& CurrentFileName() const { return currentFileName_; }
  const std::string& BaseName() const { return baseName_; }
  int32_t UndoCount() const { return undoCount_; }
  int32_t RedoCount() const { return redoCount_; }
  int32_t WriteSlot() const { return writeSlot_; }
  // The slot of the present state as last announced to OnNetEditExecute; the write slot of
  // the last rename until a step is announced.
  int32_t PresentSlot() const { return presentSlot_; }
  const std::string& LastDescription() const { return lastDescription_; }
  bool Restoring() const { return restoring_; }

  TSaveStateEvent OnSaveState;
  TNotifyEvent OnBeginRestore;
  TRestoreStateEvent OnRestoreState;
  TNotifyEvent OnEndRestore;
  TNotifyEvent OnChanged;
  TNetEditEvent OnNetEditExecute;
  // The header's time text; the system's long time format unless a test sets it.
  std::function<std::string()> TimeText;

 private:
  int32_t NextSlot(int32_t slot) const;
  int32_t PreviousSlot(int32_t slot) const;
  int32_t RingSize() const { return 2 * limit_; }
  // Reads the slot's Prepare flag and header; restores it when restore is set.
  // Reads a snapshot's prepare flag and header; with restore it is applied (only when its flag
  // is the wanted one, when one is given) under the caption, or " [header] " without one.
  bool ReadSnapshot(const std::filesystem::path& file, bool restore, std::optional<bool> wantedPrepare,
                    const std::string* caption, bool& prepare, std::string& header);
  bool ReadSlot(int32_t slot, bool restore, bool& prepare, std::string& header);
  // Restores the file when its Prepare flag is wanted; false when it was not read.
  bool RestoreFileIf(const std::filesystem::path& file, bool wantedPrepare, const std::string& caption);
  std::filesystem::path NetSlotFileName(int32_t slot) const;
  void Notify(int32_t slot);

  int32_t limit_ = 0;
  int32_t undoCount_ = 0;
  int32_t redoCount_ = 0;
  int32_t writeSlot_ = 0;
  int32_t presentSlot_ = 0;
  std::string baseName_;
  std::filesystem::path currentFileName_;
  std::string lastDescription_;
  std::string lastStepDescription_;
  bool restoring_ = false;
  bool lastWasPrepare_ = false;
  std::string netBaseName_;
  int32_t netCurrentStep_ = 0;
  int32_t netCurrentSlot_ = 0;
  bool netBusy_ = false;
};
