// Drag and drop onto tracks: a macro file previews under the mouse, follows it, stays when
// dropped (one undo step) and disappears when the drag leaves; project files are taken even
// on a locked timeline; header drags move tracks or select the tracks they pass.
#include <gtest/gtest.h>

#include <fstream>

#include "editor/MouseEditingSupport.h"
#include "foundation/FileTypes.h"
#include "project/CommandSnapshot.h"
#include "project/Undo_Manager.h"

using namespace timelinetest;
namespace fs = std::filesystem;

namespace {

// The sheets the main window would open for project files.
class TOpeningEditor : public IProjectEditorWindow {
 public:
  bool OpenProjectSheet(const std::string& fileName, bool) override {
    opened.push_back(fileName);
    return false;
  }
  std::vector<std::string> opened;
};

class MehrSpurDragDropTest : public EditingTimelineTest {
 protected:
  // A macro of two commands (0..1 s and 2..3 s at address 0), written and removed again.
  fs::path MakeMacro(const std::string& name) {
    TTestBoxCommand* a = Add(0, 0, 1 * kSecond);
    TTestBoxCommand* b = Add(0, 2 * kSecond, 1 * kSecond);
    Select({a, b});
    const fs::path file = env_.Dir("data") / name;
    EXPECT_TRUE(SaveMacro(*project_, file));
    Store().DeleteSelected(false, false);
    Store().RebuildIndexes(true, true);
    return file;
  }
  std::vector<TCustomCommand*> Commands() {
    std::vector<TCustomCommand*> all;
    for (TCustomCommand* c = Store().GetFirstCommand(); c; c = c->NextCommand())
      if (!c->IsDeleted()) all.push_back(c);
    std::sort(all.begin(), all.end(), [](TCustomCommand* a, TCustomCommand* b) { return a->StartTime() < b->StartTime(); });
    return all;
  }
  QPoint OnTrack(TCustomSpurControl* track, int64_t time) const { return QPoint(X(time), track->height() / 2); }
};

TEST_F(MehrSpurDragDropTest, ADroppedMacroPreviewsFollowsTheMouseAndStaysAsOneUndoStep) {
  const fs::path macro = MakeMacro("Two.MOX_Macro");
  ASSERT_TRUE(Commands().empty());
  auto data = FileList({macro});
  HoldButtons(Qt::LeftButton);
  TTestSpurControl* track = tracks_[0];
  EXPECT_TRUE(DragEnter(track, OnTrack(track, 5 * kSecond), data.get()));
  // The preview: the macro's commands, selected, at the mouse.
  std::vector<TCustomCommand*> preview = Commands();
  ASSERT_EQ(preview.size(), 2u);
  EXPECT_EQ(preview[0]->StartTime(), 5 * kSecond);
  EXPECT_EQ(preview[1]->StartTime(), 7 * kSecond);
  EXPECT_TRUE(preview[0]->IsSelected() && preview[1]->IsSelected());
  EXPECT_EQ(control_->PreviewMacroFile, macro.string());
  EXPECT_TRUE(Store().KeepEditedCommand());
  // It follows the mouse, along the track and onto the next one.
  EXPECT_TRUE(DragMove(track, OnTrack(track, 5 * kSecond), data.get()));
  EXPECT_TRUE(DragMove(track, OnTrack(track, 6 * kSecond), data.get()));
  EXPECT_EQ(preview[0]->StartTime(), 6 * kSecond);
  EXPECT_EQ(preview[1]->StartTime(), 8 * kSecond);
  TTestSpurControl* below = tracks_[1];
  DragLeave(track, below->mapToGlobal(OnTrack(below, 6 * kSecond)));
  EXPECT_EQ(Commands().size(), 2u);  // still in the timeline
  EXPECT_TRUE(DragEnter(below, OnTrack(below, 6 * kSecond), data.get()));
  EXPECT_TRUE(DragMove(below, OnTrack(below, 6500 * ShowTimePerMillisecond), data.get()));
  EXPECT_EQ(preview[0]->Address(), 1);
  EXPECT_EQ(preview[1]->Address(), 1);
  EXPECT_EQ(preview[0]->StartTime(), 6500 * ShowTimePerMillisecond);

  EXPECT_TRUE(Drop(below, OnTrack(below, 6500 * ShowTimePerMillisecond), data.get()));
  HoldButtons(Qt::NoButton);
  EXPECT_TRUE(control_->PreviewMacroFile.empty());
  EXPECT_FALSE(Store().KeepEditedCommand());
  ASSERT_EQ(Commands().size(), 2u);
  EXPECT_EQ(Store().SelectedCount(), 0);
  ASSERT_EQ(UndoCount(), 2);
  EXPECT_EQ(LastUndoDescription(), "Dropped macro: Two.MOX_Macro");
  // The idle pass leaves a dropped macro alone.
  control_->IdleUpdate(TestTick() += 200);
  EXPECT_EQ(Commands().size(), 2u);
  project_->UndoManager().Undo(1);
  Store().RebuildIndexes(true, true);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(MehrSpurDragDropTest, APreviewDraggedOutOfTheTimelineDisappears) {
  const fs::path macro = MakeMacro("Out.MOX_Macro");
  auto data = FileList({macro});
  HoldButtons(Qt::LeftButton);
  TTestSpurControl* track = tracks_[0];
  ASSERT_TRUE(DragEnter(track, OnTrack(track, 5 * kSecond), data.get()));
  ASSERT_EQ(Commands().size(), 2u);
  DragLeave(track, sheet_->mapToGlobal(QPoint(-200, -200)));
  EXPECT_TRUE(Commands().empty());
  EXPECT_FALSE(Store().KeepEditedCommand());
  EXPECT_EQ(Store().InProgressCount(), 0);
  EXPECT_EQ(UndoCount(), 0);
}

TEST_F(MehrSpurDragDropTest, OfTwoMacrosOnlyTheFirstPreviewsAndALockedTimelineTakesOnlyProjectFiles) {
  const fs::path first = MakeMacro("First.MOX_Macro");
  const fs::path second = env_.Dir("data") / "Second.MOX_Macro";
  fs::copy_file(first, second);
  HoldButtons(Qt::LeftButton);
  TTestSpurControl* track = tracks_[0];
  auto both = FileList({first, second});
  ASSERT_TRUE(DragEnter(track, OnTrack(track, 5 * kSecond), both.get()));
  EXPECT_EQ(Commands().size(), 2u);
  EXPECT_EQ(control_->PreviewMacroFile, first.string());
  DragLeave(track, sheet_->mapToGlobal(QPoint(-200, -200)));
  ASSERT_TRUE(Commands().empty());

  // Locked: a macro is refused without a hint.
  project_->SetEditPassword(SilentLockMarker);
  control_->SetEditMode(0);
  ASSERT_EQ(control_->GetEditMode(), 0);
  // The idle pass after the buttons came up forgets the preview that was not dropped.
  HoldButtons(Qt::NoButton);
  control_->IdleUpdate(TestTick() += 200);
  EXPECT_TRUE(control_->PreviewMacroFile.empty());
  HoldButtons(Qt::LeftButton);
  auto macroOnly = FileList({first});
  EXPECT_FALSE(DragEnter(track, OnTrack(track, 5 * kSecond), macroOnly.get()));
  EXPECT_TRUE(Commands().empty());
  EXPECT_TRUE(track->toolTip().isEmpty());
  DragLeave(track, sheet_->mapToGlobal(QPoint(-200, -200)));
  // A drag of no file list is told so.
  QMimeData text;
  text.setText("a selection");
  DragEnter(track, OnTrack(track, 5 * kSecond), &text);
  EXPECT_EQ(track->toolTip(), "Project locked!");
  DragLeave(track, sheet_->mapToGlobal(QPoint(-200, -200)));
  Store().SetKeepEditedCommand(false);

  // A project file first in the list is taken and opened at the drop.
  const fs::path show = env_.Dir("data") / "Show.MOX_Project_ORVEL";
  std::ofstream(show) << "[MOX Meridon 2 Multitrack Project]\r\n";
  TOpeningEditor editor;
  IProjectEditorWindow* previous = SetProjectEditorWindow(&editor);
  GlobalMehrspurProjektDateiManager = std::make_unique<TGlobalMehrspurProjektDateiManager>();
  auto mixed = FileList({show, first});
  EXPECT_TRUE(DragEnter(track, OnTrack(track, 5 * kSecond), mixed.get()));
  EXPECT_TRUE(Drop(track, OnTrack(track, 5 * kSecond), mixed.get()));
  EXPECT_EQ(editor.opened, std::vector<std::string>{show.string()});
  EXPECT_TRUE(Commands().empty());
  GlobalMehrspurProjektDateiManager.reset();
  SetProjectEditorWindow(previous);
}

TEST_F(MehrSpurDragDropTest, AnUnchangedDragStepIsAnsweredAsBefore) {
  const fs::path macro = MakeMacro("Same.MOX_Macro");
  auto data = FileList({macro});
  HoldButtons(Qt::LeftButton);
  TTestSpurControl* track = tracks_[0];
  ASSERT_TRUE(DragEnter(track, OnTrack(track, 5 * kSecond), data.get()));
  ASSERT_TRUE(DragMove(track, OnTrack(track, 6 * kSecond), data.get()));
  // Asked again with the same keys at the same point, the track types are not asked: the
  // answer stands although the timeline would refuse the macro now.
  project_->SetEditPassword(SilentLockMarker);
  control_->SetEditMode(0);
  EXPECT_TRUE(DragMove(track, OnTrack(track, 6 * kSecond), data.get()));
  EXPECT_FALSE(DragMove(track, OnTrack(track, 7 * kSecond), data.get()));
}

TEST_F(MehrSpurDragDropTest, APreviewRestingAtTheEdgeScrollsTheViewAndFollows) {
  const fs::path macro = MakeMacro("Edge.MOX_Macro");
  auto data = FileList({macro});
  HoldButtons(Qt::LeftButton);
  TTestSpurControl* track = tracks_[0];
  // Entered at the edge the drag does not scroll; once in the middle it is armed.
  ASSERT_TRUE(DragEnter(track, QPoint(track->width() - 5, 10), data.get()));
  EXPECT_FALSE(control_->AutoScrollArmed);
  EXPECT_EQ(control_->GetViewStart(), 0);
  ASSERT_TRUE(DragMove(track, QPoint(track->width() / 2, 10), data.get()));
  EXPECT_TRUE(control_->AutoScrollArmed);
  ASSERT_TRUE(DragMove(track, QPoint(track->width() - 10, 10), data.get()));
  Settle();
  const int64_t view = control_->GetViewStart();
  EXPECT_GT(view, 0);
  TCustomCommand* focused = Store().GetFocusedCommand();
  ASSERT_NE(focused, nullptr);
  const int64_t start = focused->StartTime();
  for (int i = 0; i < 3; ++i) {
    control_->IdleUpdate(TestTick() += 60);
    Settle();
  }
  EXPECT_GT(control_->GetViewStart(), view);
  EXPECT_GT(focused->StartTime(), start);
  EXPECT_GE(project_->GetLength(), focused->StartTime());
  DragLeave(track, sheet_->mapToGlobal(QPoint(-200, -200)));
}

TEST_F(MehrSpurDragDropTest, HeaderDragsMoveATrackWithCtrlAndSelectThePassedTracksWithout) {
  tracks_.push_back(AddTrack());
  tracks_.push_back(AddTrack());
  Settle();
  TTestSpurControl* first = tracks_[0];
  auto over = [&](TCustomSpurControl* target, THeaderPanel* dragged) {
    std::unique_ptr<QMimeData> data(dragged->MakeDragData());
    QDragMoveEvent event(QPoint(10, 5), Qt::MoveAction, data.get(), Qt::LeftButton, {});
    Deliver(target->GetHeaderPanel(), &event);
    return event.isAccepted();
  };
  // With Ctrl the dragged track moves to the header it is over.
  SetKeyboardModifiersForTests(Qt::ControlModifier);
  first->HeaderStartDrag();
  EXPECT_EQ(control_->HeaderDragMode, 1);
  EXPECT_TRUE(over(tracks_[2], first->GetHeaderPanel()));
  EXPECT_EQ(control_->GetTrack(2), first);
  EXPECT_EQ(control_->GetTrack(0), tracks_[1]);
  // Without Ctrl the dragged track's new selection goes to every track passed.
  SetKeyboardModifiersForTests(Qt::NoModifier);
  TCustomSpurControl* top = control_->GetTrack(0);
  top->HeaderStartDrag();
  EXPECT_EQ(control_->HeaderDragMode, 2);
  EXPECT_TRUE(top->IsTrackSelected());
  EXPECT_TRUE(over(control_->GetTrack(3), top->GetHeaderPanel()));
  for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(control_->GetTrack(i)->IsTrackSelected()) << i;
  // A header of another timeline is no header drag here.
  QMimeData foreign;
  foreign.setData(THeaderPanel::kDragFormat, "12345");
  EXPECT_EQ(top->GetHeaderPanel()->DraggedHeaderOf(&foreign), nullptr);
}

}  // namespace
