#pragma once
// The base class of every timed command of a show, the base of commands that move
// together, and the unit-level helpers of the command model (sort order, the log, the
// clipboard file name). A command lives in a store (TCommandListmanager), which keeps it
// in the time-sorted list of its list class and address.
//
// Threads: the output threads read commands under the store's shared access; every
// change of a command's times, address, list membership or groups happens under the
// store's exclusive access, so a reader never meets a half-made change. The values that
// readers themselves compute on demand (the end time, the limited duration, the
// recompute flag) are atomics, and the guards against recursive recomputation are kept
// per thread.
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/KEL_Exceptions.h"
#include "project/BaseSpurControl.h"
#include "project/ClassDescriptors.h"

class TCommandList;
class TCommandListmanager;
class TCommandListKeeper;
class TKeeperOfCommandListKeeper;
class TCommandFrameBatch;
class TCustom_Device;
class TSectionItemDatei;
class TKELFileStream;

// Every time of a command lies in 0 .. MaxShowTime (100 ns units), so that a start plus a
// duration never overflows.
inline constexpr int64_t MaxShowTime = INT64_MAX / 1000;
inline constexpr int64_t ShowTimePerSecond = 10000000;
inline constexpr int64_t ShowTimePerMillisecond = 10000;

constexpr int64_t ClampShowTime(int64_t time) {
  return time < 0 ? 0 : (time > MaxShowTime ? MaxShowTime : time);
}

// A command record cannot be read (truncated, a value out of range).
class ECommandRecordError : public EKELException {
 public:
  using EKELException::EKELException;
};

// A binary record names a type number no registered class has. Binary records carry no
// length, so nothing after it can be read.
class EUnknownCommandType : public ECommandRecordError {
 public:
  explicit EUnknownCommandType(int32_t typeID);
  int32_t TypeID() const { return typeID_; }

 private:
  int32_t typeID_;
};

// The neighbours of a command in its list when an interactive edit or a scaling starts:
// the commands it must not run into.
struct TScalerNeighbours {
  int64_t PrevEnd = 0;            // end of the previous command; 0 without one
  int64_t NextStart = INT64_MAX;  // start of the next command; the largest value without one
  TCustomCommand* PrevNeighbour = nullptr;
  TCustomCommand* NextNeighbour = nullptr;
};

// The command scaler's snapshot of one command, taken when scaling starts, so that every
// apply pass maps from the times before scaling. A command class may use a subclass with
// inner times of its own (its descriptor's CreateScalerData). The command owns its
// snapshot; the store lists every snapshot so that the end of scaling frees them all.
class TCommandScalerData {
 public:
  TCommandScalerData() = default;
  virtual ~TCommandScalerData();  // leaves the store's list
  TCommandScalerData(const TCommandScalerData&) = delete;
  TCommandScalerData& operator=(const TCommandScalerData&) = delete;

  TCustomCommand* Command = nullptr;
  TCommandScalerData* Next = nullptr;  // the next snapshot of the store
  int64_t OrigStart = 0;               // StartTime before scaling
  int64_t OrigEnd = 0;                 // StartTime + Duration before scaling
  TScalerNeighbours Neighbours;

 private:
  friend class TCommandListmanager;
  TCommandScalerData* prev_ = nullptr;
  TCommandListmanager* store_ = nullptr;  // set while listed
};

// The record of a command while it is edited interactively.
class TCommandsInProgressObject {
 public:
  virtual ~TCommandsInProgressObject() = default;
  TCustomCommand* Command = nullptr;
  TCustomCommand* LinkedCommand = nullptr;  // a second command a track may attach
  uint8_t Mode = 0;  // 1 move, 2 move the start keeping the end, 3 move the end, 4 repaint only
  bool FollowAddress = false;  // takes part in address moves
  TScalerNeighbours Neighbours;  // at the start of the edit and after every reordering
};

// Paints the picture of an in-progress mode (1 moved, 2 its start moved, 3 its end moved,
// 4 repainted) into a command's rectangle; the timeline's unit installs it.
using TProgressIconPainter = void (*)(uint8_t mode, const TRect& rect, TTrackCanvas& canvas);
void SetProgressIconPainter(TProgressIconPainter painter);

class TCustomCommand {
 public:
  // A command that knows its store but is not in it yet: create commands through
  // NewCommand or a class descriptor's Create, which link them in.
  explicit TCustomCommand(TCommandListmanager* store);
  virtual ~TCustomCommand();
  TCustomCommand(const TCustomCommand&) = delete;
  TCustomCommand& operator=(const TCustomCommand&) = delete;

  static const TCommandClassDescriptor& ClassDescriptor();
  // The class of this instance; every class overrides it.
  virtual const TCommandClassDescriptor& Descriptor() const { return ClassDescriptor(); }

  // ---- Times ----
  // Recomputes the limited duration and the end when a recompute is due; True when it did.
  virtual bool UpdateEndTime();
  // Magnet candidates of this command near time within the range.
  virtual int64_t GetSnapTime(int64_t& bestDistance, int64_t time, int64_t currentBest, int64_t rangeStart,
                              int64_t rangeEnd);
  // The room up to the next command of the list; MaxShowTime without one.
  virtual int64_t GetDurationLimit();
  virtual int64_t ApplyStartDelta(int64_t& delta);
  virtual int64_t ApplyDurationDelta(int64_t& delta);
  virtual std::string GetComment() const { return comment_; }
  virtual void SetStartTime(int64_t time);
  virtual void SetDuration(int64_t duration);
  virtual void SetAddress(int32_t address);
  virtual int64_t GetEndTime();
  // The start the lists are searched by; a class may report an earlier display start.
  virtual int64_t GetStartTime() const { return startTime_.load(std::memory_order_relaxed); }

  // ---- Records ----
  virtual void ReadBinary(TKELFileStream& stream);
  virtual void WriteBinary(TKELFileStream& stream);
  virtual void SaveToSection(TSectionItemDatei& sectionFile, const std::string& section);
  // Whether the base record holds the comment under "Comment" (classes that store it in a
  // form of their own answer false).
  virtual bool SavesCommentKey() const { return true; }
  virtual void LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section);

  // ---- Scaler (unit CommandScaler) ----
  // Maps start and end through the store's scaler, from the snapshot's times.
  virtual void ApplyScaler();
  // Copies start, end and neighbours into the snapshot.
  virtual void StoreScalerData();
  virtual void FillScalerNeighbours(TScalerNeighbours& neighbours);
  // One pass of the store's scaler (ScalerPass: 0, 1 limit the target, 2 applies).
  virtual void ApplyScalerStep(bool repaint);

  // ---- Life and values ----
  // Marks the command deleted; the store frees it at its next rebuild.
  virtual void Delete();
  virtual void PreviewTick(uint32_t /*nowMs*/) {}
  virtual bool IsAddressAllowed(int32_t address);
  virtual void TakeOverValuesAtLocator();
  virtual void AssignFrom(TCustomCommand* source, bool withDuration);
  // The last sort key of commands of equal start, duration and previous position.
  virtual int32_t CompareSameTime(const TCustomCommand& /*other*/) const { return 0; }
  virtual std::string GetCaption(bool shortForm);
  // The hint while dragging in that mouse action (unit InteractiveEditing); Parts bit 0:
  // the caption and the mode's lines, bit 1: position and duration.
  virtual std::string GetHintText(int32_t dragMode, int32_t parts);
  virtual int64_t SnapToResolution(int64_t time) const;
  virtual bool UpdateDuration();
  virtual int64_t ClampMoveDelta(int64_t delta);
  virtual void MoveStartBy(int64_t delta);
  virtual void ChangeDurationBy(int64_t delta);
  virtual void MoveStartKeepEnd(int64_t delta);
  virtual bool AddUsedFiles(std::vector<std::string>& /*fileNames*/) { return false; }
  virtual void ReloadMedia() {}
  virtual bool UsesFile(const std::string& /*fileName*/) { return false; }
  virtual TCustom_Device* GetDevice() { return nullptr; }
  virtual void InvalidateArea();
  virtual void InvalidateTrack();
  virtual void Changed();
  virtual bool MoveToTime(int64_t time);
  virtual bool ResizeDuration(int64_t duration);
  virtual void ResolveReferences() {}
  virtual void UpdateReferences(int32_t /*addressDelta*/) {}
  virtual void ChangeAddress(int32_t address);
  virtual void ClampAddressDelta(int32_t& delta);

  // ---- Drawing and the mouse: the timeline's track classes fill these in ----
  virtual void Draw(TBaseCustomSpurControl& /*control*/, int32_t /*pass*/, TTrackCanvas& /*canvas*/) {}
  // While the command is edited interactively (and its class takes the icons,
  // GetProgressIconClass): the picture of its in-progress mode in `rect`.
  virtual void DrawProgressIcon(int32_t pass, const TRect& rect, TTrackCanvas& canvas);
  virtual void PopupAtCursor() {}
  // The base behaviour of these four lives in unit InteractiveEditing; they work on a track
  // that implements IEditingSpurControl and answer nothing for any other control.
  // The pixel range that counts as a hit near x, clipped by the neighbours.
  virtual bool GetHitRangeX(TBaseCustomSpurControl& control, int32_t x, int32_t& left, int32_t& right);
  virtual bool HitTest(TBaseCustomSpurControl& control, const TPoint& point, TRect& rect);
  virtual bool HitTestY(TBaseCustomSpurControl& /*control*/, int32_t /*top*/, int32_t /*bottom*/) {
    return true;
  }
  // A press at the track's mouse position: the drag mode it starts (0 none, 6 start, 7 end,
  // 8 move, with the right button on an edge the scaler); phase 0 or 2 looks at the edges.
  virtual int32_t HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase);
  // One mouse step in the track's drag mode; 1 when handled.
  virtual int32_t HandleMouseDrag(TBaseCustomSpurControl& control);
  virtual void GetPreviewRect(TBaseCustomSpurControl& /*control*/, TRect& rect) { rect = TRect{}; }

  // ---- Non-virtual operations ----
  // The command offset places away in its list (-1 previous, +1 next); nullptr at the ends.
  TCustomCommand* GetNeighbour(int32_t offset) const;
  // The effective start and duration become the requested ones; True when either differed.
  bool CommitEffectiveTimes();
  bool EnsureEndTime();
  void SetRecalcNeeded(bool value);
  void UpdatePreviousDuration();
  void UpdateNextDuration();
  int32_t GetInnermostGroupID() const { return groupIDs_.empty() ? -1 : groupIDs_.back(); }
  int32_t GetCommandGroupCount() const { return int32_t(groupIDs_.size()); }
  int32_t GetCommandGroupID(int32_t index) const;
  void AddCommandGroupID(int32_t groupID);
  void RemoveCommandGroupID(int32_t groupID);
  void ClearCommandGroupIDs();
  void SetSelected(bool selected);
  // The list of (list class, address), placing the command in it when it is not there.
  TCommandList* GetCommandList();
  bool NotBeingMoved() const { return !inProgress_ || inProgress_->Mode != 1; }
  void SetScalerData(std::unique_ptr<TCommandScalerData> data);
  void EnsureScalerData(bool refresh);
  void GetScalerEdges(bool& scaleStart, bool& scaleEnd) const;
  // Gives the command GUID, or the store's next free one when another command holds it.
  void SetCommandGUID(int32_t guid);
  void SetComment(const std::string& comment);
  static int64_t PickNearerSnapTime(int64_t& bestDistance, int64_t time, int64_t candidate, int64_t currentBest,
                                    int64_t rangeStart, int64_t rangeEnd);

  // ---- Fields ----
  TCommandListmanager* Store() const { return store_; }
  TCommandList* CommandList() const { return commandList_; }
  TCustomCommand* NextCommand() const { return next_; }
  TCustomCommand* PrevCommand() const { return prev_; }
  int32_t CommandGUID() const { return commandGUID_; }
  int32_t Address() const { return address_; }
  int32_t ListIndex() const { return listIndex_; }
  // Asks for the memory the list upkeep reads of the command (times, list and place), for
  // loops that walk a list and reach the command some entries later. A hint only.
  void PrefetchListFields() const {
    __builtin_prefetch(this);
    __builtin_prefetch(&listIndex_);
    __builtin_prefetch(&commandList_);
  }
  bool IsSelected() const { return selected_.load(std::memory_order_relaxed); }
  bool IsDeleted() const { return deleted_; }
  int64_t StartTime() const { return startTime_.load(std::memory_order_relaxed); }
  int64_t Duration() const { return duration_.load(std::memory_order_relaxed); }
  int64_t RequestedStart() const { return requestedStart_.load(std::memory_order_relaxed); }
  int64_t RequestedDuration() const { return requestedDuration_.load(std::memory_order_relaxed); }
  bool RecalcNeeded() const { return recalcNeeded_.load(std::memory_order_acquire); }
  const std::vector<int32_t>& GroupIDs() const { return groupIDs_; }
  int32_t SortedListSlot(int32_t which) const { return sortedListSlots_[which & 1]; }
  void SetSortedListSlot(int32_t which, int32_t position) { sortedListSlots_[which & 1] = position; }
  TCommandsInProgressObject* InProgress() const { return inProgress_; }
  TCommandScalerData* ScalerData() const { return scalerData_.get(); }

  // ---- Class-level answers of this instance's class ----
  int64_t GetTimeResolution() const { return Descriptor().GetTimeResolution(); }
  int32_t GetMinAddress() const { return Descriptor().GetMinAddress(); }
  int32_t GetMaxAddress() const { return Descriptor().GetMaxAddress(); }
  bool HasNoDuration() const { return Descriptor().HasNoDuration(); }
  const TCommandClassDescriptor* GetListClass() const { return Descriptor().GetListClass(); }
  const TTrackClassDescriptor* GetSpurControlClass() const { return Descriptor().GetSpurControlClass(); }
  int32_t GetCommandTypeID() const { return Descriptor().GetCommandTypeID(); }
  std::string GetCommandName() const { return Descriptor().GetCommandName(); }

 protected:
  // For a subclass's own record readers: values set as read, without moving the command.
  void SetTimesAsRead(int64_t requestedStart, int64_t startTime, int64_t requestedDuration, int64_t duration);

 private:
  friend class TCommandList;
  friend class TCommandListmanager;
  friend class TCommandListKeeper;
  friend class TKeeperOfCommandListKeeper;
  friend class TCommandFrameBatch;
  template <class T>
  friend T* NewCommand(TCommandListmanager* store);

  // Links the command into its store: the construction half of the virtual constructor.
  bool AttachToStore();
  void SetAddressWrapped(int64_t address);

  // Read on every look-up, so they come first, beside the class pointer.
  std::atomic<int64_t> startTime_{0};
  std::atomic<int64_t> duration_{0};
  std::atomic<int64_t> endTime_{0};
  std::atomic<int64_t> requestedStart_{0};
  std::atomic<int64_t> requestedDuration_{0};
  bool deleted_ = false;
  std::atomic<bool> recalcNeeded_{false};
  std::atomic<bool> selected_{false};
  bool linked_ = false;
  int32_t listIndex_ = -1;
  int32_t commandGUID_ = 0;
  int32_t address_ = -1;
  int32_t sortedListSlots_[2] = {-1, -1};
  TCommandListmanager* store_;
  TCommandList* commandList_ = nullptr;
  TCustomCommand* next_ = nullptr;
  TCustomCommand* prev_ = nullptr;
  TCommandsInProgressObject* inProgress_ = nullptr;  // owned by the store's in-progress records
  std::unique_ptr<TCommandScalerData> scalerData_;
  std::vector<int32_t> groupIDs_;  // outermost first
  std::string comment_;
};

// Creates a command of class T linked into store (free-standing without one); nullptr when
// the store's access could not be taken.
template <class T>
T* NewCommand(TCommandListmanager* store) {
  T* command = new T(store);
  if (store && !command->AttachToStore()) {
    delete command;
    return nullptr;
  }
  return command;
}

// The factory a class descriptor holds.
template <class T>
TCustomCommand* CreateCommandOf(TCommandListmanager* store) {
  return NewCommand<T>(store);
}

// Commands whose classes form one move group: dragging one moves the selected commands of
// all these classes together.
class TCustomMoveDauerAndStartZeitWithOthersCommand : public TCustomCommand {
 public:
  class TClass : public TCommandClassDescriptor {
   public:
    using TCommandClassDescriptor::TCommandClassDescriptor;
    const TCommandClassDescriptor* GetMoveGroupClass() const override;
  };
  using TCustomCommand::TCustomCommand;
  static const TClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
};

// The class-level type number (-1 for no class).
int32_t GetCommandTypeID(const TCommandClassDescriptor* commandClass);
// The order of every time-sorted list: start, duration, previous position, then the
// class's own tie-break; -1, 0 or 1.
int32_t CompareCommands(const TCustomCommand& a, const TCustomCommand& b);
void LogCommandListManager(const std::string& text);

// The file behind the command clipboard. An empty name takes the stored setting; a name
// whose folder does not exist falls back to the default in the settings folder.
std::string GetClipboardFileName();
void SetClipboardFileName(const std::string& fileName);
void ClearClipboardFileName();
