// Mouse editing on the timeline: presses, drags and releases on the test tracks, their
// start delay, the undo steps they leave, the rubber band, the area edges and the fine
// steps.
#include <gtest/gtest.h>

#include "editor/MouseEditingSupport.h"
#include "project/Undo_Manager.h"

using namespace timelinetest;

namespace {

// The main window's answers the timeline asks for.
class TEditorWindow : public IMehrSpurEditorWindow {
 public:
  // The timeline asks this to decide whether an unfinished drag is saved during idle passes; tests
  // switch it through liveEditing.
  bool IsLiveEditingServer() override { return liveEditing; }
  void EditActualCommand() override { ++edits; }
  void TrackHintChanged(const std::string& hint) override { hints.push_back(hint); }
  bool liveEditing = false;
  int edits = 0;
  std::vector<std::string> hints;
};

// Tests that need the main window's answers install a local TEditorWindow. TearDown takes it out
// again before the base fixture runs its own, so no later test is answered by the window of a
// finished one.
class MehrSpurMouseTest : public EditingTimelineTest {
 protected:
  void TearDown() override {
    SetMehrSpurEditorWindow(nullptr);
    EditingTimelineTest::TearDown();
  }
  // Start and duration of a command.
  static std::pair<int64_t, int64_t> Times(TCustomCommand* c) { return {c->StartTime(), c->Duration()}; }
};

TEST_F(MehrSpurMouseTest, AClickWithoutMovementChangesNothingAndRecordsNoStep) {
  TTestBoxCommand* a = Add(0, 1 * kSecond, 1 * kSecond);
  TTestSpurControl* track = tracks_[0];
  const int32_t mid = X(a->StartTime() + a->Duration() / 2);
  // Hovering tells what a press would start.
  Move(track, mid, 10);
  EXPECT_EQ(Store().GetFocusedCommand(), a);
  EXPECT_EQ(control_->GetStartedMouseAction(), MouseActionMoveCommands);
  Press(track, mid, 10);
  EXPECT_EQ(control_->GetMouseAction(), MouseActionMoveCommands);
  EXPECT_TRUE(a->IsSelected());
  // A wobble inside the start delay is no movement.
  Wait(50);
  // 30 pixels would be a clear drag, but only 50 ms have passed since the press and the release
  // follows at 100 ms. Time decides here, not distance: the start delay is 200 ms.
  Move(track, mid + 30, 10);
  Wait(50);
  Release(track, mid + 30, 10);
  EXPECT_EQ(control_->GetMouseAction(), 0);
  EXPECT_EQ(Times(a), std::make_pair(1 * kSecond, 1 * kSecond));
  EXPECT_EQ(UndoCount(), 0);
  EXPECT_FALSE(control_->GetMouseEditChanged());
}

// Checks both sides of the start delay with the same drag: the move at 100 ms is ignored, the one
// at 250 ms acts.
TEST_F(MehrSpurMouseTest, AMoveActsOnlyAfterTheStartDelayAndIsOneUndoStep) {
  TTestBoxCommand* a = Add(0, 1 * kSecond, 1 * kSecond);
  TTestBoxCommand* b = Add(0, 5 * kSecond, 1 * kSecond);
  TTestSpurControl* track = tracks_[0];
  const int32_t mid = X(1500 * ShowTimePerMillisecond);
  Move(track, mid, 10);
  Press(track, mid, 10);
  Wait(100);
  Move(track, mid + 50, 10);
  EXPECT_EQ(a->StartTime(), 1 * kSecond);  // within 200 ms of the press
  Wait(150);
  Move(track, mid + 60, 10);
  // The offset counts from the press point, not from the last ignored move: the pointer went from
  // +50 to +60, yet the command moves by 60 pixels. The delay therefore swallows no distance.
  EXPECT_EQ(a->StartTime(), 1 * kSecond + 60 * kPixel);
  // The hint shows the command and its distance to the locator.
  EXPECT_NE(track->GetMouseHint().find("Dist. to Locator: "), std::string::npos);
  Wait(20);
  Release(track, mid + 60, 10);
  EXPECT_EQ(Times(a), std::make_pair(1 * kSecond + 60 * kPixel, 1 * kSecond));
  EXPECT_EQ(Times(b), std::make_pair(5 * kSecond, 1 * kSecond));
  ASSERT_EQ(UndoCount(), 2);  // the state before and after: one step
  EXPECT_EQ(LastUndoDescription(), "Move command(s)");
  // Undo(1) takes back the single step, and the indexes are rebuilt before the store is searched
  // by GUID.
  project_->UndoManager().Undo(1);
  Store().RebuildIndexes(true, true);
  TCustomCommand* restored = Store().FindByGUID(a->CommandGUID());
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(Times(restored), std::make_pair(1 * kSecond, 1 * kSecond));
  EXPECT_EQ(Times(Store().FindByGUID(b->CommandGUID())), std::make_pair(5 * kSecond, 1 * kSecond));
}

TEST_F(MehrSpurMouseTest, AResizeOfTheEndIsOneUndoStepThatUndoTakesBackExactly) {
  TTestBoxCommand* a = Add(0, 1 * kSecond, 1 * kSecond);
  // A neighbour well clear of the drag: one second is 100 pixels, so the new end lies at 2.4 s,
  // far from 4 s.
  Add(0, 4 * kSecond, 1 * kSecond);
  Select({a});
  TTestSpurControl* track = tracks_[0];
  const int32_t end = X(2 * kSecond);
  Move(track, end - 2, 10);
  Press(track, end - 2, 10);
  EXPECT_EQ(control_->GetMouseAction(), MouseActionMoveDuration);
  // The pointer was put on the end.
  EXPECT_EQ(track->mapFromGlobal(CurrentCursorPos()).x(), end);
  // Since the press moved the pointer from end - 2 onto the end itself, the drag to end + 40
  // lengthens the command by exactly 40 pixels, not 42.
  Wait(250);
  Move(track, end + 40, 10);
  Wait(20);
  Release(track, end + 40, 10);
  EXPECT_EQ(Times(a), std::make_pair(1 * kSecond, 1 * kSecond + 40 * kPixel));
  ASSERT_EQ(UndoCount(), 2);
  EXPECT_EQ(LastUndoDescription(), "Command: Move duration");
  project_->UndoManager().Undo(1);
  Store().RebuildIndexes(true, true);
  EXPECT_EQ(Times(Store().FindByGUID(a->CommandGUID())), std::make_pair(1 * kSecond, 1 * kSecond));
}

TEST_F(MehrSpurMouseTest, ARubberBandSelectsTheCommandsWhollyInsideAndCtrlAddsToTheSelection) {
  TTestBoxCommand* b = Add(0, 1 * kSecond, 1 * kSecond);
  TTestBoxCommand* c = Add(0, 3 * kSecond, 500 * ShowTimePerMillisecond);
  TTestBoxCommand* d = Add(0, 4 * kSecond, 2 * kSecond);  // only partly inside
  TTestBoxCommand* e = Add(1, 2 * kSecond, 1 * kSecond);  // on the row below
  TTestBoxCommand* f = Add(1, 7 * kSecond, 500 * ShowTimePerMillisecond);
  TTestSpurControl* track = tracks_[0];
  TTestSpurControl* below = tracks_[1];
  // The whole drag is sent to the first track, where the button went down, so the lower edge on
  // the second row has to be expressed in the first track's coordinates.
  const int32_t bottom = track->mapFromGlobal(below->mapToGlobal(QPoint(0, below->height() - 5))).y();
  Move(track, X(500 * ShowTimePerMillisecond), 5, Qt::ControlModifier);
  Press(track, X(500 * ShowTimePerMillisecond), 5, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(control_->GetMouseAction(), MouseActionRectangleSelect);
  Wait(250);
  Move(track, X(5 * kSecond), bottom, Qt::ControlModifier);
  // Drawn as an overlay over both rows.
  EXPECT_TRUE(control_->RubberBandShown());
  const QRect band = control_->RubberBandRect();
  EXPECT_EQ(band.width(), X(5 * kSecond) - X(500 * ShowTimePerMillisecond));
  EXPECT_GT(band.height(), track->height());
  Release(track, X(5 * kSecond), bottom, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_FALSE(control_->RubberBandShown());
  EXPECT_TRUE(b->IsSelected());
  EXPECT_TRUE(c->IsSelected());
  EXPECT_FALSE(d->IsSelected());
  EXPECT_TRUE(e->IsSelected());
  EXPECT_FALSE(f->IsSelected());
  // Selecting changes no command, so it leaves no undo step.
  EXPECT_EQ(UndoCount(), 0);

  // With Ctrl a second band adds f.
  Move(below, X(6500 * ShowTimePerMillisecond), 2, Qt::ControlModifier);
  Press(below, X(6500 * ShowTimePerMillisecond), 2, Qt::LeftButton, Qt::ControlModifier);
  Wait(250);
  Move(below, X(8 * kSecond), below->height() - 2, Qt::ControlModifier);
  Release(below, X(8 * kSecond), below->height() - 2, Qt::LeftButton, Qt::ControlModifier);
  // b, c and e stay selected from the first band and f joins them, which makes four.
  EXPECT_EQ(Store().SelectedCount(), 4);
  EXPECT_TRUE(f->IsSelected());

  // The rubber-band tool without Ctrl replaces the selection, once.
  control_->SetEditMode(3);
  Move(below, X(6500 * ShowTimePerMillisecond), 2);
  Press(below, X(6500 * ShowTimePerMillisecond), 2);
  Wait(250);
  Move(below, X(8 * kSecond), below->height() - 2);
  Release(below, X(8 * kSecond), below->height() - 2);
  EXPECT_EQ(Store().SelectedCount(), 1);
  EXPECT_TRUE(f->IsSelected());
  EXPECT_EQ(control_->GetEditMode(), 1);
}

TEST_F(MehrSpurMouseTest, TheAreaStartDraggedPastItsEndSwapsTheEdgesAndShiftMovesTheWholeArea) {
  control_->SetAreaStop(4 * kSecond);
  control_->SetAreaStart(2 * kSecond);
  TTestSpurControl* track = tracks_[0];
  // One pixel beside the edge is still close enough to catch it.
  Move(track, X(2 * kSecond) + 1, 10);
  EXPECT_EQ(control_->GetStartedMouseAction(), MouseActionMoveAreaStart);
  EXPECT_NE(track->GetMouseHint().find("Area-Start: "), std::string::npos);
  Press(track, X(2 * kSecond) + 1, 10);
  EXPECT_EQ(control_->GetMouseAction(), MouseActionMoveAreaStart);
  Wait(250);
  Move(track, X(5 * kSecond), 10);
  // The start is dragged from 2 s past the end at 4 s. The old end becomes the start and the
  // dragged edge the end, giving 4..5 s. The action changes with it, so the next move to 6 s
  // stretches the end and leaves the start alone.
  EXPECT_EQ(control_->GetAreaStart(), 4 * kSecond);
  EXPECT_EQ(control_->GetAreaStop(), 5 * kSecond);
  EXPECT_EQ(control_->GetMouseAction(), MouseActionMoveAreaEnd);
  Move(track, X(6 * kSecond), 10);
  EXPECT_EQ(control_->GetAreaStop(), 6 * kSecond);
  Release(track, X(6 * kSecond), 10);
  EXPECT_EQ(control_->GetMouseAction(), 0);

  // With Shift the area keeps its length.
  Move(track, X(4 * kSecond), 10, Qt::ShiftModifier);
  Press(track, X(4 * kSecond), 10, Qt::LeftButton, Qt::ShiftModifier);
  Wait(250);
  Move(track, X(7 * kSecond), 10, Qt::ShiftModifier);
  Release(track, X(7 * kSecond), 10, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(control_->GetAreaStart(), 7 * kSecond);
  EXPECT_EQ(control_->GetAreaStop(), 9 * kSecond);
  EXPECT_EQ(UndoCount(), 0);
}

TEST_F(MehrSpurMouseTest, APressOnAnEmptyPlaceGrabsTheLocatorAndANewAreaIsMarkedWithShift) {
  TTestSpurControl* track = tracks_[0];
  Move(track, X(3 * kSecond), 10);
  Press(track, X(3 * kSecond), 10);
  EXPECT_EQ(control_->GetMouseAction(), MouseActionMoveLocator);
  Wait(250);
  Move(track, X(6 * kSecond), 10);
  EXPECT_EQ(control_->GetLocator(), 6 * kSecond);
  // rfind with position 0 can match only at the beginning, so this checks that the hint starts
  // with the text.
  EXPECT_EQ(track->GetMouseHint().rfind("Locator: ", 0), 0u);
  Release(track, X(6 * kSecond), 10);

  // Shift + left starts a new area; Shift held on moves it whole, let go it sizes it.
  Move(track, X(1 * kSecond), 10, Qt::ShiftModifier);
  Press(track, X(1 * kSecond), 10, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(control_->GetMouseAction(), MouseActionMoveAreaEnd);
  Wait(250);
  // Shift is released before this move, so the end follows the pointer while the start stays where
  // the press put it, at 1 s.
  Move(track, X(2 * kSecond), 10);
  Release(track, X(2 * kSecond), 10);
  EXPECT_EQ(control_->GetAreaStart(), 1 * kSecond);
  EXPECT_EQ(control_->GetAreaStop(), 2 * kSecond);
  // The mark-area tool does it with the left button alone, once.
  control_->SetEditMode(2);
  Move(track, X(7 * kSecond), 10);
  Press(track, X(7 * kSecond), 10);
  // The tool is used up by the press itself; the drag already under way still marks its area.
  EXPECT_EQ(control_->GetEditMode(), 1);
  Wait(250);
  Move(track, X(9 * kSecond), 10);
  Release(track, X(9 * kSecond), 10);
  EXPECT_EQ(control_->GetAreaStart(), 7 * kSecond);
  EXPECT_EQ(control_->GetAreaStop(), 9 * kSecond);
}

TEST_F(MehrSpurMouseTest, WhilePlayingARightPressWithTheLeftHeldPausesAndTheLocatorMovesTheEngine) {
  // The engine has to know this timeline as its active one for the transport and the position to
  // work together with it. States used here: 3 is playing, 2 is paused.
  engine_->SetActiveMehrSpurControl(control_);
  engine_->SetTransportState(3);
  ASSERT_EQ(engine_->TransportState(), 3);
  int toggles = 0;
  control_->OnRightClickDuringLocatorDrag = [&] { ++toggles; };
  TTestSpurControl* track = tracks_[0];
  Move(track, X(3 * kSecond), 10);
  Press(track, X(3 * kSecond), 10);
  ASSERT_EQ(control_->GetMouseAction(), MouseActionMoveLocator);
  // While playing, the right press pauses the engine itself and does not call the handler, as the
  // total of one toggle further down confirms. The locator drag goes on, because the left button
  // is still held.
  Press(track, X(3 * kSecond), 10, Qt::RightButton);
  EXPECT_EQ(engine_->TransportState(), 2);
  EXPECT_EQ(control_->GetMouseAction(), MouseActionMoveLocator);
  Release(track, X(3 * kSecond), 10, Qt::RightButton);
  Wait(250);
  Move(track, X(4 * kSecond), 10);
  EXPECT_EQ(engine_->GetPosition(), 4 * kSecond);
  EXPECT_EQ(control_->GetLocator(), 4 * kSecond);
  // Paused, a right click during the drag goes to the main window (play and pause).
  Press(track, X(4 * kSecond), 10, Qt::RightButton);
  EXPECT_EQ(toggles, 1);
  Release(track, X(4 * kSecond), 10, Qt::RightButton);
  Release(track, X(4 * kSecond), 10);
  EXPECT_EQ(control_->GetMouseAction(), 0);
  // Takes the timeline out of the engine again before the fixture is torn down.
  engine_->SetActiveMehrSpurControl(nullptr);
}

TEST_F(MehrSpurMouseTest, CtrlAndAQuickClickOnASelectedCommandDeselectsIt) {
  TTestBoxCommand* a = Add(0, 1 * kSecond, 1 * kSecond);
  TTestBoxCommand* b = Add(0, 3 * kSecond, 1 * kSecond);
  Select({a, b});
  TTestSpurControl* track = tracks_[0];
  const int32_t mid = X(1500 * ShowTimePerMillisecond);
  Move(track, mid, 10, Qt::ControlModifier);
  ASSERT_EQ(Store().GetFocusedCommand(), a);
  Press(track, mid, 10, Qt::LeftButton, Qt::ControlModifier);
  // 100 ms stays inside the start delay, so press and release count as a click and not as a move.
  Wait(100);
  Release(track, mid, 10, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  // The focus goes too, although the pointer still rests on the command.
  EXPECT_EQ(Store().GetFocusedCommand(), nullptr);
}

TEST_F(MehrSpurMouseTest, XFineStepsByTheFineLengthAndWithoutOneFollowsTheMouse) {
  host_.xFine = true;
  TTestBoxCommand* a = Add(0, 1 * kSecond, 1 * kSecond);
  TTestSpurControl* track = tracks_[0];
  const int32_t mid = X(1500 * ShowTimePerMillisecond);
  // No fine length and no grid: no fine step to take (and none to divide by).
  Drag(track, {mid, 10}, {mid + 60, 10});
  EXPECT_EQ(a->StartTime(), 1 * kSecond + 60 * kPixel);

  engine_->SetXFineLength(double(500 * ShowTimePerMillisecond));
  // The command now starts at 1.6 s, so it is grabbed at its middle, 2.1 s.
  const int32_t at = X(a->StartTime() + 500 * ShowTimePerMillisecond);
  Move(track, at, 10);
  Press(track, at, 10);
  Wait(250);
  Move(track, at + 3, 10);  // less than 4 pixels: nothing
  EXPECT_EQ(a->StartTime(), 1 * kSecond + 60 * kPixel);
  Move(track, at + 60, 10);  // one fine step of 0.5 s
  // The start lands on a multiple of the fine length: from 1.6 s it goes to 2.0 s, not to 1.6 +
  // 0.5 = 2.1 s.
  EXPECT_EQ(a->StartTime(), 2 * kSecond);
  Release(track, at + 60, 10);
}

TEST_F(MehrSpurMouseTest, TheMagnetCatchesTheNeighboursEdge) {
  host_.snap = true;
  TTestBoxCommand* a = Add(0, 1 * kSecond, 1 * kSecond);
  Add(0, 3 * kSecond, 1 * kSecond);
  // Keeps the locator far away from the drag, so that the neighbour's edge is what the end meets.
  control_->SetLocator(50 * kSecond);
  TTestSpurControl* track = tracks_[0];
  const int32_t mid = X(1500 * ShowTimePerMillisecond);
  // Moved right by 95 pixels the end lands 5 pixels before the neighbour's start: caught.
  Drag(track, {mid, 10}, {mid + 95, 10});
  // Unsnapped, the end would be at 2.95 s; the magnet adds the missing 5 pixels and puts it on 3
  // s.
  EXPECT_EQ(a->StartTime() + a->Duration(), 3 * kSecond);
}

TEST_F(MehrSpurMouseTest, ALiveEditingServerSavesTheEditWhileItGoesOnAndItStaysOneStep) {
  TEditorWindow window;
  window.liveEditing = true;
  SetMehrSpurEditorWindow(&window);
  TTestBoxCommand* a = Add(0, 1 * kSecond, 1 * kSecond);
  TTestSpurControl* track = tracks_[0];
  const int32_t mid = X(1500 * ShowTimePerMillisecond);
  Move(track, mid, 10);
  EXPECT_FALSE(window.hints.empty());  // the hint follows the mouse
  Press(track, mid, 10);
  Wait(250);
  Move(track, mid + 20, 10);
  control_->IdleUpdate(TestTick() += 50);
  EXPECT_EQ(UndoCount(), 0);  // not before 100 ms after the movement
  // Now 150 ms after the movement, the idle pass saves the states before and after although the
  // button is still down.
  control_->IdleUpdate(TestTick() += 100);
  EXPECT_EQ(UndoCount(), 2);
  Move(track, mid + 40, 10);
  Release(track, mid + 40, 10);
  // The later move and the release add nothing to the count. The command ends at 1.4 s, and one
  // undo goes back to 1 s, not to the 1.2 s saved in between.
  EXPECT_EQ(UndoCount(), 2);
  EXPECT_EQ(a->StartTime(), 1 * kSecond + 40 * kPixel);
  project_->UndoManager().Undo(1);
  Store().RebuildIndexes(true, true);
  EXPECT_EQ(Store().FindByGUID(a->CommandGUID())->StartTime(), 1 * kSecond);
}

TEST_F(MehrSpurMouseTest, ADoubleClickOpensTheFocusedCommandsEditorElseDeselects) {
  TEditorWindow window;
  SetMehrSpurEditorWindow(&window);
  TTestBoxCommand* a = Add(0, 1 * kSecond, 1 * kSecond);
  TTestBoxCommand* b = Add(0, 3 * kSecond, 1 * kSecond);
  TTestSpurControl* track = tracks_[0];
  const int32_t mid = X(1500 * ShowTimePerMillisecond);
  Move(track, mid, 10);
  Press(track, mid, 10);
  Release(track, mid, 10);
  // In Qt the double click event takes the place of the second press, so only a release follows
  // it.
  Send(track, QEvent::MouseButtonDblClick, QPoint(mid, 10), Qt::LeftButton, {});
  Release(track, mid, 10);
  EXPECT_EQ(window.edits, 1);
  EXPECT_TRUE(a->IsSelected());
  Select({a, b});
  Move(track, X(6 * kSecond), 10);
  Send(track, QEvent::MouseButtonDblClick, QPoint(X(6 * kSecond), 10), Qt::LeftButton, {});
  Release(track, X(6 * kSecond), 10);
  EXPECT_EQ(window.edits, 1);
  // On an empty place the double click opens nothing, so the count stays at one, and it clears the
  // selection of both commands.
  EXPECT_EQ(Store().SelectedCount(), 0);
}

TEST_F(MehrSpurMouseTest, ADoubleClickOpensTheCommandUnderThePointerNotTheOneStillFocused) {
  TEditorWindow window;
  SetMehrSpurEditorWindow(&window);
  TTestBoxCommand* a = Add(0, 1 * kSecond, 1 * kSecond);
  TTestBoxCommand* b = Add(0, 3 * kSecond, 1 * kSecond);
  TTestSpurControl* track = tracks_[0];
  const struct {
    const char* name;
    int32_t x;
    // The command expected to open; null means that no editor opens and no command keeps the
    // focus.
    TCustomCommand* opened;
  } cases[] = {{"another command", X(3500 * ShowTimePerMillisecond), b}, {"empty place", X(6 * kSecond), nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window.edits = 0;
    // The hover gave a the focus; the pointer reached the double click without one more.
    Move(track, X(1500 * ShowTimePerMillisecond), 10);
    ASSERT_EQ(Store().GetFocusedCommand(), a);
    Select({a});
    // Sent without a Move before it, so a is still focused and selected when the event arrives.
    // The track has to look up the command at the event's own position.
    Send(track, QEvent::MouseButtonDblClick, QPoint(c.x, 10), Qt::LeftButton, {});
    Release(track, c.x, 10);
    EXPECT_EQ(window.edits, c.opened ? 1 : 0);
    EXPECT_EQ(Store().GetFocusedCommand(), c.opened);
    if (c.opened) EXPECT_TRUE(c.opened->IsSelected());
  }
}

TEST_F(MehrSpurMouseTest, APasteFollowsTheMouseFromThePressAndTheModeReturnsToEditing) {
  // The copy goes through this global manager and the paste reads the clipboard file, so both are
  // set up, with the file in the test's own directory, before mode 4 is used.
  GlobalMehrspurProjektDateiManager = std::make_unique<TGlobalMehrspurProjektDateiManager>();
  SetClipboardFileName((env_.Dir("data") / "Clipboard.MOX_Macro").string());
  InstallPasteEditMode(true);
  TTestBoxCommand* a = Add(0, 0, 1 * kSecond);
  Select({a});
  ASSERT_TRUE(GlobalMehrspurProjektDateiManager->CopySelected(project_.get()));
  // With the source deselected, the count of one after the press can come only from the pasted
  // command.
  Store().DeselectAll();
  control_->SetEditMode(4);
  ASSERT_EQ(control_->GetEditMode(), 4);
  TTestSpurControl* below = tracks_[1];
  Move(below, X(5 * kSecond), 10);
  Press(below, X(5 * kSecond), 10);
  EXPECT_EQ(control_->GetEditMode(), 1);
  EXPECT_EQ(control_->GetMouseAction(), MouseActionMoveCommands);
  ASSERT_EQ(Store().SelectedCount(), 1);
  TCustomCommand* pasted = Store().GetSelected(0);
  // The source starts at 0 s on the first track; the copy appears where the press was, at 5 s on
  // the second, and is at once held by a move action.
  EXPECT_EQ(pasted->StartTime(), 5 * kSecond);
  Wait(250);
  Move(below, X(6 * kSecond), 10);
  Release(below, X(6 * kSecond), 10);
  EXPECT_EQ(pasted->StartTime(), 6 * kSecond);
  EXPECT_EQ(pasted->Address(), 1);
  // Pasting and placing it are one step.
  EXPECT_EQ(UndoCount(), 2);
  const int32_t pastedGUID = pasted->CommandGUID();  // the undo frees the command
  project_->UndoManager().Undo(1);
  Store().RebuildIndexes(true, true);
  EXPECT_EQ(Store().FindByGUID(pastedGUID), nullptr);
  InstallPasteEditMode(false);
  // The file is deleted while the manager still exists and the name is still set; the name is
  // cleared last.
  GlobalMehrspurProjektDateiManager->DeleteClipboardFile();
  GlobalMehrspurProjektDateiManager.reset();
  ClearClipboardFileName();
}

}  // namespace
