#pragma once
// A track, a timeline and an editing host for the tests of the scaler and of interactive
// editing: the track maps 1 pixel to 0.1 s from time 0 and keeps the mouse state the way
// the timeline's track does.
#include <deque>
#include <vector>

#include "CommandTestSupport.h"
#include "project/InteractiveEditing.h"

namespace cmdtest {

inline constexpr int64_t kTimePerPixel = Sec(0.1);

class TEditingHost : public ICommandEditingHost {
 public:
  explicit TEditingHost(TFakeHost& storeHost) : storeHost_(storeHost) {}
  bool IsControlKeyDown() override { return ctrl; }
  bool IsAltKeyDown() override { return alt; }
  bool IsSnapModeActive() override { return snap; }
  bool IsXFineModeActive() override { return xFine; }
  void SetSingleModeActive(bool active) override { storeHost_.singleMode = active; }
  bool IsDroppingCommands() override { return dropping; }
  void ExtendLengthToCommands(bool) override { ++lengthExtended; }

  bool ctrl = false, alt = false, snap = false, xFine = false, dropping = false;
  int lengthExtended = 0;

 private:
  TFakeHost& storeHost_;
};

class TEditingTrack : public TBaseCustomSpurControl, public IEditingSpurControl {
 public:
  TEditingTrack(TCommandListmanager& store, const TTrackClassDescriptor* trackClass, int32_t address, int32_t index)
      : store_(store), class_(trackClass), address_(address), index_(index) {}

  // TBaseCustomSpurControl
  const TTrackClassDescriptor& TrackClass() const override { return *class_; }
  int32_t GetTrackAddress() const override { return address_; }
  void SetTrackEnabled(bool) override {}
  int64_t PixelToTime(int32_t x, bool) override { return int64_t(x) * kTimePerPixel; }
  int32_t TimeToPixel(bool, int64_t time) override {
    return int32_t(std::clamp<int64_t>(time / kTimePerPixel, -10000, 10000));
  }
  int32_t TimeFloatToPixel(bool local, double time) override { return TimeToPixel(local, int64_t(time)); }
  void ScrollTimeIntoView(bool, bool, int64_t) override {}

  // IEditingSpurControl
  TPoint GetMousePoint() override { return mouse; }
  TPoint GetDownPoint() override { return down; }
  uint32_t GetKeyFlags() override { return keyFlags; }
  int32_t GetClientHeight() override { return 50; }
  int32_t GetTrackIndex() const override { return index_; }
  uint8_t GetMouseAction() override { return action; }
  void SetMouseAction(uint8_t value) override { action = value; }
  void SetWantedCursor(int16_t cursor) override { wantedCursor = cursor; }
  void MoveMouseToTime(bool moveCursor, int64_t time) override {
    mouseMovedTo = time;
    pointerMoved = moveCursor;
    mouse.X = TimeToPixel(true, time);
  }
  int64_t GetCommandGrip() override { return grip; }
  void SetCommandGrip(int64_t value) override { grip = value; }
  void SetDraggedCommandTimes(int64_t start, int64_t duration) override {
    draggedStart = start;
    draggedDuration = duration;
  }
  // Hands out the scripted offsets, one per call (0 when none are left).
  bool CalcCommandDragOffset(TCustomCommand*, int64_t& offset, int64_t commandStart, int64_t, bool, bool) override {
    dragOffsetStarts.push_back(commandStart);
    offset = 0;
    if (offsets.empty()) return false;
    offset = offsets.front();
    offsets.pop_front();
    return true;
  }
  int32_t GetCommandClassCount() const override { return int32_t(classes.size()); }
  TCommandList* GetCommandListByIndex(int32_t classIndex, int32_t address) const override {
    if (classIndex < 0 || classIndex >= int32_t(classes.size())) return nullptr;
    return store_.GetCommandList(classes[size_t(classIndex)], address, false);
  }

  // Presses a button at x (pixels) as a fresh mouse message.
  void Press(int32_t x, uint32_t flags = MK_LBUTTON) {
    mouse = down = TPoint{x, 10};
    keyFlags = flags;
  }

  TPoint mouse, down;
  uint32_t keyFlags = 0;
  uint8_t action = 0;
  int16_t wantedCursor = 0;
  int64_t grip = 0, mouseMovedTo = -1, draggedStart = -1, draggedDuration = -1;
  bool pointerMoved = false;
  std::deque<int64_t> offsets;
  std::vector<int64_t> dragOffsetStarts;
  std::vector<const TCommandClassDescriptor*> classes{&TTestCommand::ClassDescriptor()};

 private:
  TCommandListmanager& store_;
  const TTrackClassDescriptor* class_;
  int32_t address_;
  int32_t index_;
};

class TEditingTimeline : public TFakeTimeline, public IEditingMehrSpurControl {
 public:
  int64_t GetLocator() override { return locator; }
  TBaseCustomSpurControl* GetTrack(int32_t index) const override {
    return index >= 0 && index < int32_t(rows.size()) ? rows[size_t(index)] : nullptr;
  }
  int32_t GetTrackCount() const override { return int32_t(rows.size()); }
  void InvalidateTracksCommandArea(const TTrackClassDescriptor*, int32_t, int64_t from, int64_t to,
                                   const TCommandClassDescriptor*) override {
    areaRepaints.push_back({from, to});
  }
  void RepaintNow() override { ++immediateUpdates; }
  TBaseCustomSpurControl* GetCurrentTrack() override { return currentTrack; }
  int32_t GetAddressUnderMouse(const TTrackClassDescriptor*, int32_t def) override {
    return addressUnderMouse >= 0 ? addressUnderMouse : def;
  }

  int64_t locator = 0;
  TBaseCustomSpurControl* currentTrack = nullptr;
  std::vector<TBaseCustomSpurControl*> rows;
  std::vector<std::pair<int64_t, int64_t>> areaRepaints;
  int32_t addressUnderMouse = -1;
  int immediateUpdates = 0;
};

// A store with the editing host and the timeline attached, and one editing track per
// address 0..2 in rows 0..2.
class TEditingFixture : public TStoreFixture {
 public:
  TEditingFixture() {
    host.control = &timeline;
    store->SetEditingHost(&editing);
    for (int32_t address = 0; address < 3; ++address) {
      tracks.push_back(std::make_unique<TEditingTrack>(*store, &TestTrackClass(), address, address));
      timeline.rows.push_back(tracks.back().get());
    }
    timeline.currentTrack = tracks[0].get();
  }
  // The store goes first: it must not outlive the timeline and the host it reports to.
  ~TEditingFixture() { store.reset(); }

  TEditingTrack& Track(int32_t address = 0) { return *tracks[size_t(address)]; }

  // Starts an interactive edit on the first command and puts all of them in progress.
  void PutInProgress(std::initializer_list<TCustomCommand*> commands, uint8_t mode = InProgressMove) {
    store->ClearInProgress(*commands.begin());
    for (TCustomCommand* c : commands) store->SetCommandInProgress(c, mode);
  }
  void SelectOnly(std::initializer_list<TCustomCommand*> commands) {
    store->SetAddToSelection(false);
    store->DeselectAll();
    store->SetAddToSelection(true);
    for (TCustomCommand* c : commands) c->SetSelected(true);
    store->SetAddToSelection(false);
  }

  TEditingHost editing{host};
  TEditingTimeline timeline;
  std::vector<std::unique_ptr<TEditingTrack>> tracks;
};

}  // namespace cmdtest
