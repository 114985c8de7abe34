#pragma once
// Test track classes for the timeline, registered the way the track types register theirs:
// a track of simple box commands, and a sub-track track whose rows hold level and colour
// commands. A project stand-in around a store of its own. Header only, so that the
// screenshots and the benchmarks build the same fixture.
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QPainter>
#include <QVBoxLayout>
#include <memory>
#include <string>
#include <vector>

#include "editor/MehrSpur_Component.h"
#include "editor/SubTracks_SpurControl.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/CommandSnapshot.h"
#include "project/CustomCommand.h"
#include "project/SubTrackCommands.h"
#include "tests/support/CommandEdits.h"
#include "ui/KEL_Components.h"

namespace timelinetest {

constexpr int64_t kSecond = ShowTimePerSecond;
// Addresses 0 .. kTestMaxAddress of the box track class.
constexpr int32_t kTestMaxAddress = 31;

class TTestSpurControl;

// A command shown as a box from its start to its end on TTestSpurControl tracks.
class TTestBoxCommand : public TCustomCommand {
 public:
  class TClass : public TCommandClassDescriptor {
   public:
    using TCommandClassDescriptor::TCommandClassDescriptor;
    int32_t GetCommandTypeID() const override { return 9901; }
    int32_t GetMaxAddress() const override { return kTestMaxAddress; }
    const TCommandClassDescriptor* GetListClass() const override { return this; }
    const TTrackClassDescriptor* GetSpurControlClass() const override;
    std::string GetCommandName() const override { return "Test box"; }
  };
  using TCustomCommand::TCustomCommand;
  static const TClass& ClassDescriptor() {
    static const TClass d("TTestBoxCommand", &TCustomCommand::ClassDescriptor(), &CreateCommandOf<TTestBoxCommand>);
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }

  void Draw(TBaseCustomSpurControl& control, int32_t pass, TTrackCanvas& canvas) override {
    // Every track of the timeline is a TCustomSpurControl.
    auto* track = static_cast<TCustomSpurControl*>(&control);
    if (pass != 0 || IsDeleted()) return;
    const int32_t x1 = track->TimeToPixel(false, StartTime());
    const int32_t x2 = std::max(x1 + 1, track->TimeToPixel(false, StartTime() + Duration()));
    track->DrawCommandBox(canvas.Painter, x1, x2, 1, IsSelected() ? 2 : 0);
  }
};

class TTestSpurControl : public TCustomSpurControl {
 public:
  class TClass : public TSpurControlClass {
   public:
    using TSpurControlClass::TSpurControlClass;
    int32_t GetMaxTrackAddress() const override { return kTestMaxAddress; }
    int32_t GetCommandClassCount() const override { return 1; }
    TCommandList* GetCommandListByIndex(TCommandListmanager* store, int32_t classIndex,
                                        int32_t address) const override {
      return store && classIndex == 0 ? store->GetCommandList(&TTestBoxCommand::ClassDescriptor(), address, false)
                                      : nullptr;
    }
    std::string GetTrackTypeName() const override { return "Test"; }
  };
  static const TClass& ClassDescriptor() {
    static const TClass d("TTestSpurControl", &TCustomSpurControl::ClassDescriptor(),
                          &CreateSpurControlInRow<TTestSpurControl>, &AppendSpurControlTo<TTestSpurControl>);
    return d;
  }
  const TSpurControlClass& SpurClass() const override { return ClassDescriptor(); }

  explicit TTestSpurControl(TSpurPanel* row) : TCustomSpurControl(row) {
    AddressButton->show();
    CreateNameButton();
    if (GetNameButton()) GetNameButton()->setText("Test track");
    AlignHeaderControls();
  }

  void PaintCommands(TTrackCanvas& canvas) override {
    PaintCommandList(GetCommandListByIndex(0, Address), canvas, PixelToTime(canvas.ClipRect.left() - 1, false),
                     PixelToTime(canvas.ClipRect.right() + 2, false), false);
  }
  // As the track types do: the press goes to the commands first.
  uint8_t BeginMouseAction() override {
    if (const uint8_t action = OfferPressToCommands()) return action;
    return TCustomSpurControl::BeginMouseAction();
  }
  void SetTrackEnabled(bool enabled) override { enabled_ = enabled; }
  bool IsTrackEnabled() override { return enabled_; }

 private:
  bool enabled_ = true;
};

inline const TTrackClassDescriptor* TTestBoxCommand::TClass::GetSpurControlClass() const {
  return &TTestSpurControl::ClassDescriptor();
}

// ---- A sub-track track: a group "Light" of a level and a colour row, and a plain row ----

class TTestSubTracksSpurControl;

template <int32_t Values, bool Levels>
class TTestFadeCommand : public TCustomSubTrackFadeValuesCommand {
 public:
  class TClass : public TCustomSubTrackFadeValuesCommand::TClass {
   public:
    TClass(std::string name, std::string commandName, int32_t typeID, TCommandClassDescriptor::TFactory factory)
        : TCustomSubTrackFadeValuesCommand::TClass(std::move(name), &TCustomSubTrackFadeValuesCommand::ClassDescriptor(),
                                                   factory),
          commandName_(std::move(commandName)),
          typeID_(typeID) {}
    int32_t* GetSubTrackIndexVar() const override { return &index_; }
    std::string GetCommandName() const override { return commandName_; }
    int32_t GetCommandTypeID() const override { return typeID_; }
    const TTrackClassDescriptor* GetSpurControlClass() const override;
    int32_t GetMaxAddress() const override { return 7; }

   private:
    std::string commandName_;
    int32_t typeID_;
    mutable int32_t index_ = 0;
  };

  explicit TTestFadeCommand(TCommandListmanager* store) : TCustomSubTrackFadeValuesCommand(store) { InitValues(); }
  int32_t GetValueCount() const override { return Values; }
  bool ShowsValueLevels() const override { return Levels; }
  float GetDefaultValue(int32_t) const override { return 0.0f; }
  bool CanEditValuesByMouse() const override { return true; }
  void Draw(TBaseCustomSpurControl& control, int32_t pass, TTrackCanvas& canvas) override {
    DrawSubTrackFadeValuesCommand(*this, control, pass, canvas);
  }
  bool HitTest(TBaseCustomSpurControl& control, const TPoint& point, TRect& rect) override {
    return FadeValuesHitTest(*this, control, point, rect);
  }
  bool HitTestY(TBaseCustomSpurControl& control, int32_t top, int32_t bottom) override {
    return FadeValuesHitTestY(*this, control, top, bottom);
  }
  int32_t HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase) override {
    return FadeValuesHandleMouseDown(*this, control, phase);
  }
  int32_t HandleMouseDrag(TBaseCustomSpurControl& control) override { return FadeValuesHandleMouseDrag(*this, control); }
  std::string GetHintText(int32_t kind, int32_t parts) override { return FadeValuesGetHintText(*this, kind, parts); }
};

class TTestLevelCommand : public TTestFadeCommand<1, true> {
 public:
  using TTestFadeCommand::TTestFadeCommand;
  static const TClass& ClassDescriptor() {
    static const TClass d("TTestLevelCommand", "Light: Level", 9911, &CreateCommandOf<TTestLevelCommand>);
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
};

class TTestColourCommand : public TTestFadeCommand<3, true> {
 public:
  using TTestFadeCommand::TTestFadeCommand;
  static const TClass& ClassDescriptor() {
    static const TClass d("TTestColourCommand", "Light: Colour", 9912, &CreateCommandOf<TTestColourCommand>);
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
};

class TTestPositionCommand : public TTestFadeCommand<2, false> {
 public:
  using TTestFadeCommand::TTestFadeCommand;
  static const TClass& ClassDescriptor() {
    static const TClass d("TTestPositionCommand", "Position", 9913, &CreateCommandOf<TTestPositionCommand>);
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
};

class TTestSubTracksSpurControl : public TCustomSubTracksSpurControl {
 public:
  class TClass : public TCustomSubTracksSpurControl::TClass {
   public:
    using TCustomSubTracksSpurControl::TClass::TClass;
    int32_t GetMaxTrackAddress() const override { return 7; }
    const TSubTrackClassList& GetSubTrackTable() const override { return Table(); }
    const TSubTrackClassList& GetSubTrackCommandClasses() const override { return Classes(); }
    std::string GetTrackTypeName() const override { return "Test sub-tracks"; }
  };
  static TSubTrackClassList& Table() {
    static TSubTrackClassList table = {&TTestLevelCommand::ClassDescriptor(), &TTestColourCommand::ClassDescriptor(),
                                       nullptr, &TTestPositionCommand::ClassDescriptor()};
    return table;
  }
  static TSubTrackClassList& Classes() {
    static TSubTrackClassList classes;
    return classes;
  }
  static const TClass& ClassDescriptor() {
    static const TClass d("TTestSubTracksSpurControl", &CustomSubTracksSpurControlClass(),
                          &CreateSpurControlInRow<TTestSubTracksSpurControl>,
                          &AppendSpurControlTo<TTestSubTracksSpurControl>);
    return d;
  }
  const TSpurControlClass& SpurClass() const override { return ClassDescriptor(); }

  explicit TTestSubTracksSpurControl(TSpurPanel* row) : TCustomSubTracksSpurControl(row, ClassDescriptor()) {}
  uint8_t BeginMouseAction() override {
    if (const uint8_t action = OfferPressToRowCommands()) return action;
    return TCustomSubTracksSpurControl::BeginMouseAction();
  }
};

template <int32_t Values, bool Levels>
const TTrackClassDescriptor* TTestFadeCommand<Values, Levels>::TClass::GetSpurControlClass() const {
  return &TTestSubTracksSpurControl::ClassDescriptor();
}

// Registers the test track and command classes (and the base track class).
inline void RegisterTimelineTestClasses() {
  RegisterTrackClass(&TCustomSpurControl::ClassDescriptor());
  RegisterTrackClass(&TTestSpurControl::ClassDescriptor());
  RegisterTrackClass(&TTestSubTracksSpurControl::ClassDescriptor());
  RegisterCommandClasses({&TTestBoxCommand::ClassDescriptor(), &TTestLevelCommand::ClassDescriptor(),
                          &TTestColourCommand::ClassDescriptor(), &TTestPositionCommand::ClassDescriptor()});
  TTestSubTracksSpurControl::Classes().clear();
  RegisterSubTrackClasses(TTestSubTracksSpurControl::Table(), TTestSubTracksSpurControl::Classes());
}

inline void UnregisterTimelineTestClasses() {
  UnregisterCommandClasses();
  UnregisterTrackClasses();
}

// The project a timeline shows in tests: a store of its own, the length, the modified
// flag and the edit password.
class TTestTimelineProject : public IMehrSpurControlProject, public ICommandStoreHost {
 public:
  TTestTimelineProject() : store_(std::make_unique<TCommandListmanager>(this, &access_)) {
    // As the project document does once it binds its timeline.
    store_->OnCommandAreaChanged = [this](const TTrackClassDescriptor* trackClass, int32_t address,
                                          const TCommandClassDescriptor* listClass, int64_t start, int64_t end) {
      if (control) control->InvalidateTracksCommandArea(trackClass, address, start, end, listClass);
    };
  }
  ~TTestTimelineProject() override { store_.reset(); }

  // ---- IEngineProject / IMehrSpurControlProject ----
  TCommandListmanager* CommandStore() override { return store_.get(); }
  using IMehrSpurControlProject::SetModified;
  int64_t GetProjectLength() const override { return length; }
  void SetLength(int64_t value) override { length = value; }
  bool IsModified() override { return modified; }
  void SetModified(bool value) override { modified = value; }
  std::string GetEditPassword() override { return password; }
  void SetEditPassword(const std::string& value) override { password = value; }
  bool LoadMacro(const std::filesystem::path& fileName, int32_t insertAddress, int64_t insertTime,
                 TBaseCustomSpurControl* track, bool shiftAddresses) override {
    return ::LoadMacro(snapshot_, fileName, insertAddress, insertTime, track, false, shiftAddresses);
  }
  // The project as the macro files see it.
  ICommandSnapshotProject& SnapshotProject() { return snapshot_; }

  // ---- ICommandStoreHost ----
  TBaseCustomMehrSpurControl* GetMultiTrackControl() override { return control; }

  TCommandListmanager& Store() { return *store_; }

  // A command of class T at the address, placed in its list.
  template <class T = TTestBoxCommand>
  T* Add(int32_t address, int64_t start, int64_t duration) {
    return PlaceCommand<T>(store_.get(), address, start, duration);
  }

  TBaseCustomMehrSpurControl* control = nullptr;
  int64_t length = 600 * kSecond;
  bool modified = false;
  std::string password;

 private:
  class TSnapshotView : public ICommandSnapshotProject {
   public:
    explicit TSnapshotView(TTestTimelineProject& project) : project_(project) {}
    TCommandListmanager& CommandStore() override { return project_.Store(); }
    int64_t GetLength() override { return project_.length; }
    void SetLength(int64_t value) override { project_.length = value; }
    int64_t GetLastSaveDateTime() override { return 0; }
    void SetModified(bool value) override { project_.modified = value; }

   private:
    TTestTimelineProject& project_;
  };

  TSyncThreadAccessManager access_;
  std::unique_ptr<TCommandListmanager> store_;
  TSnapshotView snapshot_{*this};
};

// The layout and the pending paints done.
inline void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// What the window system shows of a widget now (its window's backing store), beside what a
// fresh paint of it gives (QWidget::grab): the two differ where a repaint was missed.
inline QImage OnScreen(QWidget* widget) {
  QWidget* top = widget->window();
  const QPoint at = widget->mapTo(top, QPoint(0, 0));
  QScreen* screen = top->screen() ? top->screen() : QGuiApplication::primaryScreen();
  return screen->grabWindow(top->winId(), at.x(), at.y(), widget->width(), widget->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}
inline QImage FreshPaint(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }
// The columns in which the two images differ (empty when they agree); the last two rows are
// the row panel's frame, which a grab of the track alone does not draw.
inline std::vector<int> DifferingColumns(const QImage& a, const QImage& b) {
  std::vector<int> columns;
  if (a.size() != b.size()) return {-1};
  for (int x = 0; x < a.width(); ++x)
    for (int y = 0; y < a.height() - 2; ++y)
      if (a.pixel(x, y) != b.pixel(x, y)) {
        columns.push_back(x);
        break;
      }
  return columns;
}

// A 1000 x 400 sheet of its own with a timeline of its size on it.
inline std::unique_ptr<QWidget> MakeTimelineSheet(TMehrSpurControl*& control) {
  auto sheet = std::make_unique<QWidget>();
  sheet->resize(1000, 400);
  control = new TMehrSpurControl(sheet.get());
  control->resize(1000, 400);
  return sheet;
}

// A timeline filling the sheet (its layout's only widget), showing a new test project that
// it owns.
inline TTestTimelineProject* AddTestTimeline(QWidget* sheet, TMehrSpurControl*& control) {
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  control = new TMehrSpurControl(sheet);
  layout->addWidget(control);
  control->resize(sheet->size());
  auto* project = new TTestTimelineProject;
  project->control = control;
  control->AttachProject(project, true);
  return project;
}

}  // namespace timelinetest
