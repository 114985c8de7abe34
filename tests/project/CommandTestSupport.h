#pragma once
// Test command classes, registered the way the subsystems register theirs, a recording
// store host and a small timeline fake.
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Datei_Stream.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/CommandList_Manager.h"
#include "project/CommandRecords.h"
#include "project/CommandSnapshot.h"
#include "project/CustomCommand.h"
#include "support/CommandEdits.h"
#include "support/TestTrackClass.h"
#include "support/ShowTimeUnits.h"

#if defined(__SANITIZE_THREAD__)
#define ORVEL_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVEL_UNDER_TSAN 1
#endif
#endif
#ifndef ORVEL_UNDER_TSAN
#define ORVEL_UNDER_TSAN 0
#endif

namespace cmdtest {


inline std::atomic<int>& LiveCommands() {
  static std::atomic<int> count{0};
  return count;
}

inline const TTestTrackClass& TestTrackClass() {
  static const TTestTrackClass track("TTestSpurControl", 63);
  return track;
}
inline const TTestTrackClass& SnapTrackClass() {
  static const TTestTrackClass track("TSnapSpurControl", 7);
  return track;
}

struct TTestClassValues {
  int32_t TypeID;
  int32_t MaxAddress;
  int64_t Resolution;
  bool Point;
  bool EndLimited;
  const TTrackClassDescriptor* Track;
};

// One descriptor class for every test command class; listClass nullptr: the class itself.
class TTestClass : public TCommandClassDescriptor {
 public:
  TTestClass(std::string name, const TCommandClassDescriptor* base, TFactory factory, TTestClassValues values,
             const TCommandClassDescriptor* listClass = nullptr)
      : TCommandClassDescriptor(std::move(name), base, factory), values_(values), listClass_(listClass) {}
  int32_t GetCommandTypeID() const override { return values_.TypeID; }
  int32_t GetMaxAddress() const override { return values_.MaxAddress; }
  int64_t GetTimeResolution() const override { return values_.Resolution; }
  bool HasNoDuration() const override { return values_.Point; }
  bool LimitToNextCommandEnd() const override { return values_.EndLimited; }
  const TTrackClassDescriptor* GetSpurControlClass() const override { return values_.Track; }
  const TCommandClassDescriptor* GetListClass() const override { return listClass_ ? listClass_ : this; }
  std::string GetCommandName() const override { return ClassName().substr(1); }

 private:
  TTestClassValues values_;
  const TCommandClassDescriptor* listClass_;
};

class TTestCommand : public TCustomCommand {
 public:
  explicit TTestCommand(TCommandListmanager* store) : TCustomCommand(store) { ++LiveCommands(); }
  ~TTestCommand() override { --LiveCommands(); }
  static const TTestClass& ClassDescriptor() {
    static const TTestClass d("TTestCommand", &TCustomCommand::ClassDescriptor(), &CreateCommandOf<TTestCommand>,
                              {901, 63, 1, false, false, &TestTrackClass()});
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
};

// 50 ms steps, addresses 0..7.
class TSnapCommand : public TTestCommand {
 public:
  using TTestCommand::TTestCommand;
  static const TTestClass& ClassDescriptor() {
    static const TTestClass d("TSnapCommand", &TTestCommand::ClassDescriptor(), &CreateCommandOf<TSnapCommand>,
                              {902, 7, 500000, false, false, &SnapTrackClass()});
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
};

class TPointCommand : public TTestCommand {
 public:
  using TTestCommand::TTestCommand;
  static const TTestClass& ClassDescriptor() {
    static const TTestClass d("TPointCommand", &TTestCommand::ClassDescriptor(), &CreateCommandOf<TPointCommand>,
                              {903, 63, 1, true, false, &TestTrackClass()});
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
};

// The duration runs up to the next command's end, not its start.
class TEndLimitedCommand : public TTestCommand {
 public:
  using TTestCommand::TTestCommand;
  static const TTestClass& ClassDescriptor() {
    static const TTestClass d("TEndLimitedCommand", &TTestCommand::ClassDescriptor(),
                              &CreateCommandOf<TEndLimitedCommand>, {904, 63, 1, false, true, &TestTrackClass()});
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
};

// Shares the lists of TTestCommand, as flash commands share the lamp commands' lists.
class TSharedListCommand : public TTestCommand {
 public:
  using TTestCommand::TTestCommand;
  static const TTestClass& ClassDescriptor() {
    static const TTestClass d("TSharedListCommand", &TTestCommand::ClassDescriptor(),
                              &CreateCommandOf<TSharedListCommand>, {905, 63, 1, false, false, &TestTrackClass()},
                              &TTestCommand::ClassDescriptor());
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
};

// Appends one Int32 of its own to the base record, as real classes do.
class TValueCommand : public TTestCommand {
 public:
  using TTestCommand::TTestCommand;
  static const TTestClass& ClassDescriptor() {
    static const TTestClass d("TValueCommand", &TTestCommand::ClassDescriptor(), &CreateCommandOf<TValueCommand>,
                              {906, 63, 1, false, false, &TestTrackClass()});
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  void WriteBinary(TKELFileStream& stream) override;
  void ReadBinary(TKELFileStream& stream) override;
  int32_t Value = 0;
};

inline void TValueCommand::WriteBinary(TKELFileStream& stream) {
  TTestCommand::WriteBinary(stream);
  stream.WriteInteger(Value);
}

inline void TValueCommand::ReadBinary(TKELFileStream& stream) {
  TTestCommand::ReadBinary(stream);
  RequireStreamBytes(stream, 4, "value");
  Value = stream.ReadInteger();
}

inline void RegisterTestClasses() {
  RegisterCommandClasses({&TTestCommand::ClassDescriptor(), &TSnapCommand::ClassDescriptor(),
                          &TPointCommand::ClassDescriptor(), &TEndLimitedCommand::ClassDescriptor(),
                          &TSharedListCommand::ClassDescriptor(), &TValueCommand::ClassDescriptor()});
}

class TFakeTimeline;

class TFakeHost : public ICommandStoreHost {
 public:
  TBaseCustomMehrSpurControl* GetMultiTrackControl() override { return control; }
  bool IsProjectLoading() override { return projectLoading; }
  int64_t GetEnginePosition() override { return enginePosition; }
  void ResetAllDevices(bool) override {
    ++deviceResets;
    if (onReset) onReset();
  }
  void SaveUndoVersion(const std::string& caption, bool before, int32_t kind, bool clearNew) override {
    undoSteps.push_back(caption + (before ? "|before|" : "|after|") + std::to_string(kind) + (clearNew ? "|1" : "|0"));
  }
  bool IsSingleModeActive() override { return singleMode; }
  void SetGroupActionTexts(const std::string& c, const std::string& h) override {
    caption = c;
    hint = h;
  }

  TBaseCustomMehrSpurControl* control = nullptr;
  bool projectLoading = false;
  bool singleMode = false;
  int64_t enginePosition = 0;
  int deviceResets = 0;
  std::function<void()> onReset;
  std::vector<std::string> undoSteps;
  std::string caption, hint;
};

class TFakeTrack : public TBaseCustomSpurControl {
 public:
  TFakeTrack(const TTrackClassDescriptor* trackClass, int32_t address) : class_(trackClass), address_(address) {}
  const TTrackClassDescriptor& TrackClass() const override { return *class_; }
  int32_t GetTrackAddress() const override { return address_; }
  void SetTrackEnabled(bool value) override { enabled = value; }
  int64_t PixelToTime(int32_t, bool) override { return 0; }
  int32_t TimeToPixel(bool, int64_t) override { return 0; }
  int32_t TimeFloatToPixel(bool, double) override { return 0; }
  void ScrollTimeIntoView(bool, bool, int64_t) override {}
  bool enabled = false;

 private:
  const TTrackClassDescriptor* class_;
  int32_t address_;
};

class TFakeTimeline : public TBaseCustomMehrSpurControl {
 public:
  TBaseCustomSpurControl* FindTrack(const TTrackClassDescriptor* trackClass, int32_t address, bool create) override {
    for (auto& t : tracks)
      if (&t->TrackClass() == trackClass && t->GetTrackAddress() == address) return t.get();
    if (!create) return nullptr;
    tracks.push_back(std::make_unique<TFakeTrack>(trackClass, address));
    return tracks.back().get();
  }
  TBaseCustomSpurControl* AddTrack(int32_t, const TTrackClassDescriptor* trackClass, bool, bool) override {
    int32_t next = 0;
    for (auto& t : tracks)
      if (&t->TrackClass() == trackClass) next = std::max(next, t->GetTrackAddress() + 1);
    tracks.push_back(std::make_unique<TFakeTrack>(trackClass, next));
    return tracks.back().get();
  }
  void SetCurrentTrack(TBaseCustomSpurControl* track) override { current = track; }
  bool AnyTrackSelected() override { return !selectedTracks.empty(); }
  bool IsTrackSelectedAt(const TTrackClassDescriptor* trackClass, int32_t address) override {
    for (auto& [c, a] : selectedTracks)
      if (c == trackClass && a == address) return true;
    return false;
  }
  void MarkTracksChanged() override { ++tracksChanged; }
  void InvalidateAllTracks() override { ++allRepaints; }
  void InvalidateTrackTime(const TTrackClassDescriptor*, int32_t, int64_t, int64_t) override { ++trackRepaints; }
  int32_t GetEditMode() override { return editMode; }
  bool IsPreviewingMacro() override { return false; }
  bool IsControlVisible() override { return visible; }
  void SetControlVisible(bool value) override { visible = value; }
  void ArrangeTrackPanels() override { ++arranged; }

  std::vector<std::unique_ptr<TFakeTrack>> tracks;
  std::vector<std::pair<const TTrackClassDescriptor*, int32_t>> selectedTracks;
  TBaseCustomSpurControl* current = nullptr;
  int32_t editMode = 1;
  bool visible = true;
  int tracksChanged = 0, allRepaints = 0, trackRepaints = 0, arranged = 0;
};

// A store of its own with its own show-wide lock; the test classes registered.
class TStoreFixture {
 public:
  TStoreFixture() { RegisterTestClasses(); }
  ~TStoreFixture() {
    store.reset();
    UnregisterCommandClasses();
  }

  // A command of class T at address from start for duration, placed in its list.
  template <class T = TTestCommand>
  T* Add(int32_t address, int64_t start, int64_t duration) {
    return PlaceCommand<T>(store.get(), address, start, duration);
  }
  TCommandList* List(int32_t address, const TCommandClassDescriptor* listClass = &TTestCommand::ClassDescriptor()) {
    return store->GetCommandList(listClass, address, false);
  }

  TSyncThreadAccessManager access;
  TFakeHost host;
  std::unique_ptr<TCommandListmanager> store = std::make_unique<TCommandListmanager>(&host, &access);
};

// A project around a store, as the snapshot, macro and undo code see it; errors are kept.
class TTestProject : public ICommandSnapshotProject {
 public:
  explicit TTestProject(TCommandListmanager& store) : store_(store) {}
  TCommandListmanager& CommandStore() override { return store_; }
  int64_t GetLength() override { return length; }
  void SetLength(int64_t value) override { length = value; }
  int64_t GetLastSaveDateTime() override { return 4711; }
  void SetModified(bool value) override { modified = value; }
  void ShowError(const std::string& text, const std::string& caption) override {
    errors.push_back(caption + "|" + text);
  }
  int64_t length = Sec(60);
  bool modified = false;
  std::vector<std::string> errors;

 private:
  TCommandListmanager& store_;
};

}  // namespace cmdtest
