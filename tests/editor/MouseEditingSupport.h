#pragma once
// A timeline showing a real project document (with its undo history) on the offscreen
// platform, and mouse scripts for it: every press, move and release sets the input
// helper's buttons, keys and pointer as a desktop would, and the master tick is the
// test's own clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/TimelineTestSupport.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Program_Log.h"
#include "platform/PlatformTime.h"
#include "project/GlobalMedia_Manager.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "project/InteractiveEditing.h"
#include "project/MehrSpur_Projekt.h"
#include "support/CapturedDialogs.h"
#include "support/CommandEdits.h"
#include "ui/FormTestSupport.h"
#include "foundation/InputState.h"

namespace timelinetest {

// 10 ms per pixel: every pixel is an exact time.
constexpr int64_t kPixel = 10 * ShowTimePerMillisecond;

inline std::atomic<uint32_t>& TestTick() {
  static std::atomic<uint32_t> tick{100000};
  return tick;
}
inline uint32_t TestTickSource() { return TestTick().load(); }

// The keys and modes the main window's host would answer.
class TTestEditingHost : public ICommandEditingHost {
 public:
  bool IsControlKeyDown() override { return CurrentKeyboardModifiers() & Qt::ControlModifier; }
  bool IsAltKeyDown() override { return CurrentKeyboardModifiers() & Qt::AltModifier; }
  bool IsSnapModeActive() override { return snap; }
  bool IsXFineModeActive() override { return xFine; }
  bool snap = false, xFine = false;
};

// A timeline on a sheet of its own and the program around a project document: an engine
// that runs no thread, the show-wide lock, the edit locks, captured dialogs and the list of
// open projects. The fixture makes the document.
class DocumentTimelineTest : public FormTestBase {
 protected:
  void SetUp() override {
    FormTestBase::SetUp();
    savedSink_ = SetLogLineSink([](const std::string&, bool) {});
    ShutdownBegun = false;
    if (!SyncThreadAccessManager) {
      SyncThreadAccessManager = std::make_unique<TSyncThreadAccessManager>();
      ownsAccess_ = true;
    }
    TEngineOutputManagers managers;
    AddOutputManagers(managers);
    engine_ = std::make_unique<TGlobalMediaManager>(false, std::move(managers), false);
    GlobalMediaManager.store(engine_.get());
    RegisterTimelineTestClasses();
    InstallEditLockHooks();
    previousDialogs_ = SetUserDialogs(&dialogs_);
    list_ = std::make_unique<TGlobalMehrspurProjektDateiManager>();
    sheet_ = MakeTimelineSheet(control_);
  }
  void TearDown() override {
    if (project_) project_->DetachControl();
    sheet_.reset();
    project_.reset();
    list_.reset();
    SetUserDialogs(previousDialogs_);
    UnregisterTimelineTestClasses();
    GlobalMediaManager.store(nullptr);
    engine_.reset();
    if (ownsAccess_) SyncThreadAccessManager.reset();
    SetLogLineSink(savedSink_);
    FormTestBase::TearDown();
  }
  // A fixture's own output managers, given to the engine it makes.
  virtual void AddOutputManagers(TEngineOutputManagers& /*managers*/) {}

  TLogLineSink savedSink_;
  TCapturedDialogs dialogs_;
  IUserDialogs* previousDialogs_ = nullptr;
  bool ownsAccess_ = false;
  std::unique_ptr<TGlobalMediaManager> engine_;
  std::unique_ptr<TGlobalMehrspurProjektDateiManager> list_;
  std::unique_ptr<QWidget> sheet_;
  TMehrSpurControl* control_ = nullptr;
  std::unique_ptr<TMehrSpurProjekt> project_;
};

// A new document with its undo history on the timeline, with two test tracks, 10 ms per
// pixel from 0.
class EditingTimelineTest : public DocumentTimelineTest {
 protected:
  void SetUp() override {
    DocumentTimelineTest::SetUp();
    previousHost_ = GetCommandEditingHost();
    SetCommandEditingHost(&host_);
    platform::SetTimeSourceForTests(&TestTickSource);
    project_ = TMehrSpurProjekt::Create(list_.get());
    ASSERT_TRUE(project_);
    project_->SetFileName((env_.Dir("data") / "Editing.MOX_Project_ORVEL").string());
    project_->UndoManager().TimeText = [] { return "12:00:00"; };
    project_->AttachControl(control_);
    control_->SetMax(project_->GetLength());
    tracks_.push_back(AddTrack());
    tracks_.push_back(AddTrack());
    sheet_->show();
    Settle();
    // 10 ms per pixel from 0.
    control_->SetViewLengthAndStart(int64_t(tracks_[0]->width()) * kPixel, 0);
    Settle();
  }
  void TearDown() override {
    SetCommandEditingHost(previousHost_);
    DocumentTimelineTest::TearDown();
  }

  TTestSpurControl* AddTrack() {
    return static_cast<TTestSpurControl*>(
        control_->AddTrackOfClass(-1, &TTestSpurControl::ClassDescriptor(), false, false));
  }
  TCommandListmanager& Store() { return project_->Store(); }

  template <class T = TTestBoxCommand>
  T* Add(int32_t address, int64_t start, int64_t duration) {
    TCommandStoreAccess access(&Store(), true);
    return PlaceCommand<T>(&Store(), address, start, duration);
  }
  void Select(std::initializer_list<TCustomCommand*> commands) { SelectOnly(Store(), commands); }
  static int32_t X(int64_t time) { return int32_t(time / kPixel); }

  // ---- Mouse scripts ----
  void Wait(uint32_t ms) { TestTick() += ms; }
  void Send(QWidget* widget, QEvent::Type type, QPoint point, Qt::MouseButton button, Qt::KeyboardModifiers keys) {
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) held_ |= button;
    if (type == QEvent::MouseButtonRelease) held_ &= ~Qt::MouseButtons(button);
    SetMouseButtonsForTests(held_);
    SetKeyboardModifiersForTests(keys);
    const QPoint global = widget->mapToGlobal(point);
    SetCursorPosForTests(global);
    QMouseEvent event(type, QPointF(point), QPointF(global), button, held_, keys);
    QApplication::sendEvent(widget, &event);
  }
  void Press(QWidget* w, int x, int y, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers k = {}) {
    Send(w, QEvent::MouseButtonPress, QPoint(x, y), b, k);
  }
  void Move(QWidget* w, int x, int y, Qt::KeyboardModifiers k = {}) {
    Send(w, QEvent::MouseMove, QPoint(x, y), Qt::NoButton, k);
  }
  void Release(QWidget* w, int x, int y, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers k = {}) {
    Send(w, QEvent::MouseButtonRelease, QPoint(x, y), b, k);
  }
  // A press, one move after the start delay and the release: one mouse edit.
  void Drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers k = {}) {
    Move(w, from.x(), from.y(), k);
    Press(w, from.x(), from.y(), Qt::LeftButton, k);
    Wait(250);
    Move(w, to.x(), to.y(), k);
    Wait(20);
    Release(w, to.x(), to.y(), Qt::LeftButton, k);
  }
  int32_t UndoCount() { return project_->UndoManager().UndoCount(); }
  // The description of the newest undo step (as its menu entry shows it).
  std::string LastUndoDescription() {
    const auto items = project_->UndoManager().UndoMenuItems();
    if (items.empty()) return {};
    const std::string& caption = items.front().Caption;
    const size_t at = caption.find(")  ");
    return at == std::string::npos ? caption : caption.substr(at + 3);
  }

  // ---- Drag scripts ----
  // Straight to the widget: the application would route the moves to the target of the last
  // accepted enter, which outlives the test's widgets.
  static void Deliver(QWidget* w, QEvent* event) { static_cast<QObject*>(w)->event(event); }
  static std::unique_ptr<QMimeData> FileList(const std::vector<std::filesystem::path>& files) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const auto& f : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f.string())));
    data->setUrls(urls);
    return data;
  }
  bool DragEnter(QWidget* w, QPoint p, const QMimeData* data, Qt::KeyboardModifiers k = {}) {
    SetCursorPosForTests(w->mapToGlobal(p));
    QDragEnterEvent event(p, Qt::CopyAction | Qt::LinkAction, data, held_, k);
    Deliver(w, &event);
    return event.isAccepted() && event.dropAction() != Qt::IgnoreAction;
  }
  bool DragMove(QWidget* w, QPoint p, const QMimeData* data, Qt::KeyboardModifiers k = {}) {
    SetCursorPosForTests(w->mapToGlobal(p));
    QDragMoveEvent event(p, Qt::CopyAction | Qt::LinkAction, data, held_, k);
    Deliver(w, &event);
    return event.isAccepted();
  }
  void DragLeave(QWidget* w, QPoint globalCursor) {
    SetCursorPosForTests(globalCursor);
    QDragLeaveEvent event;
    Deliver(w, &event);
  }
  bool Drop(QWidget* w, QPoint p, const QMimeData* data) {
    SetCursorPosForTests(w->mapToGlobal(p));
    QDropEvent event(QPointF(p), Qt::CopyAction | Qt::LinkAction, data, held_, {});
    Deliver(w, &event);
    return event.isAccepted();
  }
  void HoldButtons(Qt::MouseButtons buttons) {
    held_ = buttons;
    SetMouseButtonsForTests(held_);
  }

  ICommandEditingHost* previousHost_ = nullptr;
  TTestEditingHost host_;
  std::vector<TTestSpurControl*> tracks_;
  Qt::MouseButtons held_ = Qt::NoButton;
};

}  // namespace timelinetest
