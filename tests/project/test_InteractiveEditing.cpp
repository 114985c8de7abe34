/*
 * Checks how commands on a timeline answer the mouse: the press that picks an edge or the body,
 * the drag steps with their limits, snapping, scaling and the hint text. Commands move in two ways
 * here, either as a set with in-progress records that the store drags by one common delta, or as
 * the selection, shifted by the store or by the drag handler of the grabbed command. Deltas go in
 * by reference and come back limited, so the tests compare what was asked with what was applied.
 * Steps within a test build on each other: times, records, selection and the modifier flags in the
 * editing state carry over until they are reset. On the fake tracks one pixel stands for 0.1 s.
 */
#include <gtest/gtest.h>

#include "EditingTestSupport.h"
#include "foundation/Globale_ProgramState.h"
#include "project/GlobalMedia_Manager.h"

using namespace cmdtest;

namespace {

class InteractiveEditingTest : public ::testing::Test, public TEditingFixture {
 protected:
  // Drags the edited command's set by delta in drag mode 8; returns the delta applied.
  int64_t Drag(TCustomCommand* edited, int64_t delta, int32_t addressDelta = 0) {
    // The store writes the limited delta back into the local copy, which is what gets returned:
    // asking for -5 s with 1 s of room gives -1 s. A move limited to 0 still has to report true,
    // while a call for a command other than the edited one would fail here.
    EXPECT_TRUE(store->DragCommandsInProgress(edited, MouseActionMoveCommands, delta, addressDelta));
    return delta;
  }
  static int64_t End(const TCustomCommand* c) { return c->StartTime() + c->Duration(); }
};

// Records whether the store was held exclusively when the selection moved.
class TAccessRecordingCommand : public TTestCommand {
 public:
  using TTestCommand::TTestCommand;
  // A function-local static, so the descriptor is built once on first use and its address stays
  // valid for the commands that refer to it.
  static const TTestClass& ClassDescriptor() {
    static const TTestClass d("TAccessRecordingCommand", &TTestCommand::ClassDescriptor(),
                              &CreateCommandOf<TAccessRecordingCommand>, {907, 63, 1, false, false, &TestTrackClass()},
                              &TTestCommand::ClassDescriptor());
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  void MoveStartBy(int64_t delta) override {
    // Noted before the base class moves the command, so it shows the lock state at the moment the
    // start changes.
    exclusiveSeen.push_back(Store()->AccessManager().ExclusiveActive());
    TTestCommand::MoveStartBy(delta);
  }
  // One entry per call, so a comparison with a single true also proves that the command was moved
  // exactly once.
  std::vector<bool> exclusiveSeen;
};

TEST_F(InteractiveEditingTest, ThreeCommandsInProgressStopTogetherWhenTheFirstReachesZero) {
  TTestCommand* a = Add(0, Sec(1), Sec(1));
  TTestCommand* b = Add(0, Sec(3), Sec(1));
  TTestCommand* c = Add(0, Sec(5), Sec(1));
  // The first in the list becomes the edited command. Here that is c, the one farthest from zero,
  // so the limit has to come from another member of the set.
  PutInProgress({c, b, a});
  EXPECT_EQ(Drag(c, -Sec(5)), -Sec(1)) << "one shared delta: the first command limits all";
  EXPECT_EQ(a->StartTime(), 0);
  EXPECT_EQ(b->StartTime(), Sec(2));
  EXPECT_EQ(c->StartTime(), Sec(4));
  // a already stands at 0 and leaves no room, so the whole set stays although b and c could still
  // move.
  EXPECT_EQ(Drag(c, -Sec(1)), 0);
  int64_t delta = -Sec(1);
  int32_t noAddress = 0;
  EXPECT_FALSE(store->DragCommandsInProgress(a, MouseActionMoveCommands, delta, noAddress))
      << "only the edited command drags the set";
}

TEST_F(InteractiveEditingTest, ACommandInProgressStopsAtItsNeighbourOrJumpsIntoAFreeGap) {
  TTestCommand* first = Add(0, 0, Sec(1));
  TTestCommand* standing = Add(0, Sec(5), Sec(1));
  TTestCommand* moving = Add(0, Sec(6.5), Sec(1));
  PutInProgress({moving});
  TCommandList* list = List(0);

  // From 6.5 s the target would be 5.5 s, inside standing (5 to 6 s), so only the half second up
  // to its end is granted.
  EXPECT_EQ(Drag(moving, -Sec(1)), -Sec(0.5)) << "stops at the previous command's end";
  EXPECT_EQ(moving->StartTime(), Sec(6));
  // The target would be 0.7 to 1.7 s, which overlaps first (0 to 1 s). A jump needs the whole
  // target range free, and since the command already touches standing there is no shorter move
  // left.
  EXPECT_EQ(Drag(moving, -Sec(5.3)), 0) << "the gap before it is too small: it stays";
  // The target of 2 to 3 s lies completely between first and standing, so the jump is allowed.
  EXPECT_EQ(Drag(moving, -Sec(4)), -Sec(4)) << "jumps completely before it into free space";
  EXPECT_EQ(moving->StartTime(), Sec(2));
  EXPECT_EQ(list->At(1), moving) << "the list is sorted again";
  EXPECT_EQ(list->At(2), standing);
  EXPECT_EQ(standing->Duration(), Sec(1));
  // The limit is now the end of first at 1 s. Had the neighbours not been looked up again after
  // the jump, standing would still count as the one before it.
  EXPECT_EQ(Drag(moving, -Sec(1.5)), -Sec(1)) << "its neighbours are those of its new place";
  EXPECT_EQ(moving->StartTime(), first->Duration());

  // From 1 s the target would be 5.5 to 6.5 s, overlapping standing, so the command's end stops at
  // 5 s.
  EXPECT_EQ(Drag(moving, Sec(4.5)), Sec(3)) << "to the right it stops at the next start";
  EXPECT_EQ(End(moving), standing->StartTime());
  // From 4 s the target is 8 to 9 s, clear of standing's end at 6 s.
  EXPECT_EQ(Drag(moving, Sec(4)), Sec(4)) << "or jumps past it";
  EXPECT_EQ(moving->StartTime(), Sec(8));
  EXPECT_EQ(list->At(2), moving);
}

TEST_F(InteractiveEditingTest, TheMostConstrainedCommandLimitsTheOthersWithoutOverlaps) {
  // a could jump before x, but b is stopped by y after 0.8 s: with that delta a would
  // overlap x, so it stops at x's end and both move by 0.5 s. The records are kept by
  // identity; a is the one looked at first, so its first judgement is made on the delta
  // before b narrowed it.
  TTestCommand* x = Add(0, Sec(5), Sec(1));
  TTestCommand* y = Add(0, Sec(16.5), Sec(2.7));
  TTestCommand* u = Add(0, Sec(40), Sec(1));
  TTestCommand* v = Add(0, Sec(50), Sec(1));
  // std::less gives a total order even for pointers to unrelated objects, which the plain <
  // operator does not promise. a becomes the command with the lower address.
  TTestCommand* a = std::less<TTestCommand*>()(u, v) ? u : v;
  TTestCommand* b = a == u ? v : u;
  // Both were created far to the right, at 40 and 50 s, because their roles are known only once
  // the addresses are compared; now they take their real places.
  a->SetStartTime(Sec(6.5));
  b->SetStartTime(Sec(20));
  PutInProgress({a, b});
  // b alone has 20 - 19.2 = 0.8 s of room. With that, a would start at 5.7 s, inside x (5 to 6 s),
  // so its own limit of 6.5 - 6 = 0.5 s decides for both.
  EXPECT_EQ(Drag(a, -Sec(4)), -Sec(0.5));
  EXPECT_EQ(a->StartTime(), End(x));
  EXPECT_EQ(b->StartTime(), Sec(19.5));
  EXPECT_EQ(x->Duration(), Sec(1));
  EXPECT_EQ(y->Duration(), Sec(2.7));
}

TEST_F(InteractiveEditingTest, RecordModesLimitTheirOwnEdgeAndAltOrCtrlChangeTheRules) {
  TTestCommand* before = Add(0, Sec(1), Sec(1));
  TTestCommand* start = Add(0, Sec(3), Sec(2));
  TTestCommand* after = Add(0, Sec(6), Sec(1));
  // Despite its name, ClearInProgress with a command also starts a new edit with that command as
  // the edited one. It has to come before SetCommandInProgress, which is refused while no edit
  // runs.
  store->ClearInProgress(start);
  store->SetCommandInProgress(start, InProgressMoveStartKeepEnd);
  // before ends at 2 s, so the start moves from 3 to 2 s and the duration grows from 2 to 3 s.
  EXPECT_EQ(Drag(start, -Sec(5)), -Sec(1)) << "the start stops at the previous end";
  EXPECT_EQ(start->StartTime(), Sec(2));
  EXPECT_EQ(End(start), Sec(5)) << "the end stays";

  store->ClearInProgress(start);
  store->SetCommandInProgress(start, InProgressMoveEnd);
  EXPECT_EQ(Drag(start, Sec(5)), Sec(1)) << "the end stops at the next start";
  EXPECT_EQ(End(start), after->StartTime());
  // The end stood at 6 s after a start at 2 s, so 4 s is all that can be taken away.
  EXPECT_EQ(Drag(start, -Sec(9)), -Sec(4)) << "the duration stays at or above 0";
  EXPECT_EQ(start->Duration(), 0);

  // Alt: no limits at all.
  store->ClearInProgress(before);
  store->SetCommandInProgress(before, InProgressMove);
  editing.alt = true;
  // before moves from 1 to 5 s straight past start, which stands at 2 s; without Alt the
  // neighbours would be considered.
  EXPECT_EQ(Drag(before, Sec(4)), Sec(4));
  EXPECT_EQ(before->StartTime(), Sec(5));
  editing.alt = false;

  // Ctrl: the time stays, only the address changes (and a track is made for it).
  store->SetInProgressFlag(0, true);
  editing.ctrl = true;
  int64_t delta = Sec(3);
  int32_t addressDelta = 2;
  EXPECT_TRUE(store->DragCommandsInProgress(before, MouseActionMoveCommands, delta, addressDelta));
  // The time part is written back as 0 while the address part is kept, so the caller learns which
  // half of the drag took effect.
  EXPECT_EQ(delta, 0);
  EXPECT_EQ(before->StartTime(), Sec(5));
  EXPECT_EQ(before->Address(), 2);
  EXPECT_EQ(addressDelta, 2);
  EXPECT_NE(timeline.FindTrack(&TestTrackClass(), 2, false), nullptr);
  addressDelta = 100;
  // delta is still 0 from the call before. Address 2 + 100 would leave the class's range, so the
  // command gets the highest address instead.
  store->DragCommandsInProgress(before, MouseActionMoveCommands, delta, addressDelta);
  EXPECT_EQ(before->Address(), TTestCommand::ClassDescriptor().GetMaxAddress()) << "limited to the class's range";
}

TEST_F(InteractiveEditingTest, RecordsFollowTheirModesAndEndWithTheEdit) {
  TTestCommand* a = Add(0, Sec(1), Sec(1));
  TTestCommand* b = Add(0, Sec(3), Sec(1));
  TTestCommand* c = Add(0, Sec(5), Sec(1));
  // No edited command has been set yet, so no record is made.
  EXPECT_FALSE(store->SetCommandInProgress(a, InProgressMove)) << "only while an edit runs";

  store->ClearInProgress(a);
  EXPECT_EQ(store->EditedCommand(), a);
  EXPECT_TRUE(store->SetCommandInProgress(a, InProgressMoveStartKeepEnd));
  EXPECT_TRUE(store->SetCommandInProgress(a, InProgressMoveEnd)) << "changed away from a plain move";
  // Start and end edits of the same command add up to a move. Later requests for a single edge do
  // not narrow it again.
  EXPECT_EQ(a->InProgress()->Mode, InProgressMove) << "asked for two edits, it moves as a whole";
  EXPECT_FALSE(store->SetCommandInProgress(a, InProgressMoveStartKeepEnd)) << "it was a move";
  EXPECT_EQ(a->InProgress()->Mode, InProgressMove);
  EXPECT_FALSE(store->SetCommandInProgress(a, InProgressMove)) << "unchanged";
  // The result does not tell whether the mode changed: it is false here, yet the record switches
  // to repaint only, as the next line shows.
  EXPECT_FALSE(store->SetCommandInProgress(a, InProgressRepaintOnly)) << "it was a move";
  EXPECT_EQ(a->InProgress()->Mode, InProgressRepaintOnly);
  // Coming from repaint only, the edge mode is taken as it is and not merged into a move.
  EXPECT_TRUE(store->SetCommandInProgress(a, InProgressMoveEnd));
  EXPECT_EQ(a->InProgress()->Mode, InProgressMoveEnd);
  store->SetCommandInProgress(b, InProgressMove);
  store->SetCommandInProgress(c, InProgressMove);
  EXPECT_EQ(store->InProgressCount(), 3);
  // With three records the valid indexes are 0 to 2. Outside that range the record is null and the
  // mode is 0.
  EXPECT_EQ(store->GetInProgress(3), nullptr);
  EXPECT_EQ(store->GetInProgressMode(-1), 0);
  EXPECT_TRUE(store->IsCommandInProgress(b));
  host.singleMode = true;
  EXPECT_FALSE(store->IsCommandInProgress(b)) << "single mode edits one command alone";
  int64_t delta = Sec(1);
  int32_t noAddress = 0;
  // In single mode even the edited command does not drag the set.
  EXPECT_FALSE(store->DragCommandsInProgress(a, MouseActionMoveCommands, delta, noAddress));
  host.singleMode = false;
  EXPECT_FALSE(store->DragCommandsInProgress(b, MouseActionMoveCommands, delta, noAddress)) << "not the edited one";
  EXPECT_FALSE(store->DragCommandsInProgress(a, MouseActionMoveLocator, delta, noAddress));

  store->SelectInProgress();
  EXPECT_EQ(store->SelectedCount(), 3);
  EXPECT_FALSE(host.singleMode) << "single mode is restored";

  // A deletion rebuilds the store by force, which ends the edit.
  b->Delete();
  // The records of a and c go too, not just that of the deleted b, and the commands no longer
  // refer to them.
  EXPECT_EQ(store->InProgressCount(), 0);
  EXPECT_EQ(a->InProgress(), nullptr);
  EXPECT_EQ(store->EditedCommand(), nullptr);

  // While the store keeps its edited command, a deletion drops only that command's
  // record, and the edited command is forgotten when it is freed.
  TTestCommand* d = Add(0, Sec(7), Sec(1));
  // Needed for the next part: without this the deletion of c would end the whole edit as it did
  // for b.
  store->SetKeepEditedCommand(true);
  PutInProgress({a, c, d});
  const TCustomCommand* const freed = c;  // the forced rebuild frees it: only its address is compared
  c->Delete();
  EXPECT_EQ(store->InProgressCount(), 2);
  for (int32_t i = 0; i < store->InProgressCount(); ++i) EXPECT_NE(store->GetInProgress(i), freed);
  // c at 5 s stood directly before d at 7 s. A pointer left in d's record would refer to freed
  // memory at the next drag.
  EXPECT_EQ(d->InProgress()->Neighbours.PrevNeighbour, nullptr) << "the freed neighbour is forgotten";
  // The edit goes on with the two remaining records, from 1 to 0.5 s.
  EXPECT_EQ(Drag(a, -Sec(0.5)), -Sec(0.5));
  store->ClearInProgress(nullptr);
  EXPECT_EQ(store->EditedCommand(), a) << "kept through an end without a command";
  a->Delete();
  EXPECT_EQ(store->EditedCommand(), nullptr);
  EXPECT_EQ(store->InProgressCount(), 0);
  store->SetKeepEditedCommand(false);
}

TEST_F(InteractiveEditingTest, ShiftingTheSelectionHoldsTheStoreExclusivelyAndKeepsListsSorted) {
  auto* a = Add<TAccessRecordingCommand>(0, Sec(1), Sec(1));
  auto* b = Add<TAccessRecordingCommand>(0, Sec(2), Sec(1));
  TTestCommand* standing = Add(0, Sec(4), Sec(1));
  SelectOnly({a, b});
  // A shift of the selection knows no collision limits: the commands land at 6 and 7 s, beyond
  // standing at 4 to 5 s, which is why the list has to be sorted again.
  int64_t delta = Sec(5);
  store->ShiftSelectedTimes(delta);
  EXPECT_EQ(a->exclusiveSeen, std::vector<bool>{true});
  EXPECT_EQ(b->exclusiveSeen, std::vector<bool>{true});
  EXPECT_EQ(List(0)->At(0), standing) << "the moved commands passed it";
  EXPECT_EQ(a->StartTime(), Sec(6));
  EXPECT_EQ(a->Duration(), Sec(1));
  EXPECT_EQ(b->StartTime(), Sec(7));

  delta = -Sec(10);
  store->ShiftSelectedTimes(delta);
  // a stands at 6 s and is the earliest, so its room limits both commands.
  EXPECT_EQ(delta, -Sec(6)) << "no selected command starts before 0";
  EXPECT_EQ(a->StartTime(), 0);

  editing.ctrl = true;
  delta = Sec(1);
  store->ShiftSelectedTimes(delta);
  EXPECT_EQ(delta, 0) << "Ctrl keeps the times";
  // Ctrl is still held here; dropping overrides it, and a moves from 0 to 1 s.
  editing.dropping = true;
  delta = Sec(1);
  store->ShiftSelectedTimes(delta);
  EXPECT_EQ(a->StartTime(), Sec(1)) << "except while commands are being dropped";
  editing.ctrl = editing.dropping = false;

  // More than the bulk threshold: one update bracket, and the lists come out sorted.
  std::vector<TCustomCommand*> many;
  // Lets the SetSelected calls in the loop add up instead of each one replacing the selection
  // before it.
  store->SetAddToSelection(true);
  // The <= makes one command more than the threshold, so the bulk path is taken.
  for (int i = 0; i <= BulkEditThreshold; ++i) {
    TTestCommand* c = Add(1, Sec(i), Sec(0.5));
    c->SetSelected(true);
    many.push_back(c);
  }
  // Created while adding to the selection but not selected itself, so it stays at 200.5 s while
  // the others move around it.
  TTestCommand* fixed = Add(1, Sec(200.5), Sec(1));
  store->SetAddToSelection(false);
  delta = Sec(150);
  store->ShiftSelectedTimes(delta);
  // The bulk path switches updates off while it works; if it did not switch them back on, the
  // store would stay silent after the shift.
  EXPECT_TRUE(store->UpdatesEnabled());
  TCommandList* list = List(1);
  for (int32_t i = 1; i < list->Size(); ++i) EXPECT_LE(list->At(i - 1)->StartTime(), list->At(i)->StartTime());
  EXPECT_EQ(many.back()->StartTime(), Sec(250));
  // After the shift the commands start at 150, 151 and so on up to 250 s. Those from 150 to 200 s
  // are 51 and fill indexes 0 to 50, so the fixed one follows at 51.
  EXPECT_EQ(list->At(51), fixed);
}

TEST_F(InteractiveEditingTest, TheMagnetPrefersTheLocatorThenTheNearestEdge) {
  TTestCommand* dragged = Add(0, Sec(30), Sec(1));
  TTestCommand* near = Add(0, Sec(10), Sec(2));        // ends at 12 s
  TTestCommand* onRowBelow = Add(1, Sec(20.3), Sec(1));
  const float tpp = float(kTimePerPixel);  // 8 pixels catch 0.8 s

  EXPECT_EQ(store->SnapTime(dragged, true, Sec(12.3), tpp, true, 8), Sec(12.3)) << "snap mode off";
  editing.snap = true;
  // The end at 12 s is 0.3 s away and the start at 10 s is 2.3 s away, so only the end lies within
  // the 0.8 s reach.
  EXPECT_EQ(store->SnapTime(dragged, true, Sec(12.3), tpp, true, 8), Sec(12)) << "the nearer edge";
  EXPECT_EQ(store->SnapTime(dragged, true, Sec(12.3), 0.0f, true, 8), Sec(12.3)) << "no zoom";
  EXPECT_EQ(store->SnapTime(dragged, true, Sec(13.5), tpp, true, 8), Sec(13.5)) << "out of reach";

  timeline.locator = Sec(12.9);
  // The locator is 0.6 s away, twice as far as the edge at 12 s, but within reach it takes
  // precedence.
  EXPECT_EQ(store->SnapTime(dragged, true, Sec(12.3), tpp, true, 8), Sec(12.9)) << "the locator beats a nearer edge";
  EXPECT_EQ(store->SnapTime(nullptr, true, Sec(12.3), tpp, true, 8), Sec(12)) << "only a command snaps to it";
  timeline.locator = 0;

  store->BeginScaling(ScalerModeMoveOutside, false);
  store->SetScalerRange(false, nullptr, Sec(11.9), Sec(13), -1, -1);
  // The source start at 11.9 s and the command end at 12 s are both 0.05 s away; the scaler's edge
  // wins the tie.
  EXPECT_EQ(store->SnapTime(dragged, true, Sec(11.95), tpp, true, 8), Sec(11.9)) << "the scaler's source edge";
  store->EndScaling();

  near->SetSelected(true);
  EXPECT_EQ(store->SnapTime(dragged, true, Sec(12.3), tpp, true, 8), Sec(12.3)) << "selected commands move along";
  host.singleMode = true;
  // Here the selection does not follow the dragged command, so the selected neighbour is a fixed
  // target again.
  EXPECT_EQ(store->SnapTime(dragged, true, Sec(12.3), tpp, true, 8), Sec(12)) << "not in single mode";
  host.singleMode = false;
  store->ClearInProgress(near);
  store->SetCommandInProgress(near, InProgressMove);
  EXPECT_EQ(store->SnapTime(dragged, false, Sec(12.3), tpp, true, 8), Sec(12.3)) << "nor commands in progress";
  store->ClearInProgress(nullptr);

  EXPECT_EQ(store->SnapTime(dragged, false, Sec(20), tpp, true, 8), Sec(20.3)) << "the row below when its own has none";
  // Within 0.8 s of 20 s there is only this command's own start at 20.3 s. Snapping to it would
  // hold the command at its old place.
  EXPECT_EQ(store->SnapTime(onRowBelow, false, Sec(20), tpp, true, 8), Sec(20)) << "never the command itself";
}

// One mouse press with its expected outcome. wantResult is the part that was hit and wantAction
// the drag mode that starts; they differ for the right button, where hitting the end gives 7 but
// starts the scale mode 9.
struct TPressCase {
  const char* name;
  bool selected;
  int32_t x;
  uint32_t keys;
  int32_t phase;
  int32_t wantResult;
  uint8_t wantAction;
  int16_t wantCursor;
};

// A command at 10..20 s: pixels 100..200.
TEST_F(InteractiveEditingTest, APressPicksTheEdgeOrTheBodyOfACommand) {
  // The first two rows share pixel 195, 5 px inside the end: a selected command is resized there,
  // an unselected one is moved. Close to the edge, at 199 or 101, the right button scales.
  const TPressCase cases[] = {
      {"5 px inside the end of a selected command", true, 195, MK_LBUTTON, 0, 7, 7, crMoveDuration},
      {"the same on an unselected command moves it", false, 195, MK_LBUTTON, 0, 8, 8, crMoveX},
      {"near the start", true, 104, MK_LBUTTON, 0, 6, 6, crMoveStartPosition},
      {"the middle", true, 150, MK_LBUTTON, 0, 8, 8, crMoveX},
      {"the end with the right button scales", true, 199, MK_RBUTTON, 0, 7, 9, crMoveDuration},
      {"the start with the right button scales", true, 101, MK_RBUTTON, 0, 6, 9, crMoveStartPosition},
      {"phase 1 ignores the edges", true, 195, MK_LBUTTON, 1, 8, 8, crMoveX},
      {"phase 2 takes only edges", true, 150, MK_LBUTTON, 2, 0, 0, 0},
      {"outside the command", true, 230, MK_LBUTTON, 0, 0, 0, 0},
  };
  TTestCommand* command = Add(0, Sec(10), Sec(10));
  TEditingTrack& track = Track(0);
  for (const TPressCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The right-button rows leave the scaler running, which must not reach into the next row.
    store->EndScaling();
    SelectOnly({});
    if (c.selected) SelectOnly({command});
    // A press is refused while a drag mode is set, so the mode left by the row before has to go
    // first.
    track.action = 0;
    track.wantedCursor = 0;
    track.Press(c.x, c.keys);
    EXPECT_EQ(command->HandleMouseDown(track, c.phase), c.wantResult);
    EXPECT_EQ(track.action, c.wantAction);
    EXPECT_EQ(track.wantedCursor, c.wantCursor);
    // A miss has nothing more to check: neither the focus nor the selection is expected to change
    // hands.
    if (c.wantResult == 0) continue;
    EXPECT_EQ(store->GetFocusedCommand(), command);
    // The second row starts unselected, so this also shows that pressing a command selects it.
    // Scaling presses with the right button are left out of the check.
    if (c.keys == MK_LBUTTON || c.wantResult == 8) {
      EXPECT_TRUE(command->IsSelected());
    }
  }

  // The right button on the end scales the selection from its first start to this end.
  TTestCommand* earlier = Add(1, Sec(4), Sec(1));
  // The source range spans both tracks, from earlier's start at 4 s to the grabbed end at 20 s.
  SelectOnly({command, earlier});
  track.action = 0;
  track.Press(199, MK_RBUTTON);
  EXPECT_EQ(command->HandleMouseDown(track, 0), 7);
  EXPECT_TRUE(store->ScalerActive());
  // Grabbing the end keeps the left side fixed, so the anchor is not on the right.
  EXPECT_FALSE(store->IsScalerAnchoredRight());
  EXPECT_EQ(store->Scaler().SourceStart, Sec(4));
  EXPECT_EQ(store->Scaler().SourceEnd, Sec(20));
  // The press was at pixel 199, or 19.9 s. Moving the mouse to the exact edge keeps the missing
  // 0.1 s from entering the drag.
  EXPECT_EQ(track.mouseMovedTo, Sec(20)) << "the mouse is put on the end";
  EXPECT_TRUE(track.pointerMoved);

  // Grab offset of a move; a drag mode already running takes no new press.
  SelectOnly({});
  track.action = 0;
  track.Press(130);
  EXPECT_EQ(command->HandleMouseDown(track, 0), 8);
  // Pixel 130 is 13 s, 3 s behind the command's start at 10 s.
  EXPECT_EQ(track.grip, Sec(3));
  // The drag mode from the press above is still set, unlike in the loop, where it is reset.
  EXPECT_EQ(command->HandleMouseDown(track, 0), 0);

  // A point command is never resized.
  TPointCommand* point = Add<TPointCommand>(2, Sec(10), 0);
  SelectOnly({point});
  TEditingTrack& pointTrack = Track(2);
  pointTrack.Press(100);
  // With duration 0 both edges fall on pixel 100, where a longer command would be resized, yet the
  // press counts as a move.
  EXPECT_EQ(point->HandleMouseDown(pointTrack, 0), 8);

  // A control that is not an editing track, or of another track class, is never hit.
  TFakeTrack plain(&TestTrackClass(), 0);
  // Same class and address as the command, so only the missing editing interface can be the reason
  // for the miss.
  TRect rect;
  EXPECT_FALSE(command->HitTest(plain, TPoint{150, 10}, rect));
  TEditingTrack other(*store, &SnapTrackClass(), 0, 5);
  EXPECT_FALSE(command->HitTest(other, TPoint{150, 10}, rect));
  EXPECT_TRUE(command->HitTest(track, TPoint{150, 10}, rect));
  // 10 to 20 s at 0.1 s per pixel gives 100 to 200; the rectangle covers the track's height of 50.
  EXPECT_EQ(rect, (TRect{100, 0, 200, 50}));
}

TEST_F(InteractiveEditingTest, TheHitRangeEndsAtTheNeighboursUnlessHighlighted) {
  TTestCommand* a = Add(0, Sec(10), Sec(2));  // pixels 100..120
  TTestCommand* b = Add(0, Sec(12), Sec(2));  // pixels 120..140
  TEditingTrack& track = Track(0);
  // Starts without a highlight, since a highlighted command gets a wider range, as the later
  // checks show.
  store->SetHighlightedCommand(nullptr);
  int32_t left = 0, right = 0;
  EXPECT_TRUE(b->GetHitRangeX(track, 120, left, right));
  EXPECT_EQ(left, 120) << "raised to the previous end";
  // The end at pixel 140 plus one pixel of tolerance, as no neighbour follows.
  EXPECT_EQ(right, 141);
  EXPECT_FALSE(a->GetHitRangeX(track, 121, left, right)) << "lowered to the next start";
  store->SetHighlightedCommand(a);
  EXPECT_TRUE(a->GetHitRangeX(track, 126, left, right));
  // The highlighted command reaches 9 pixels past its start and 7 past its end, so pixel 126
  // belongs to it although b is drawn there.
  EXPECT_EQ(left, 91);
  EXPECT_EQ(right, 127);
  EXPECT_TRUE(b->GetHitRangeX(track, 119, left, right)) << "a highlighted neighbour does not clip";
  // One pixel before the start at 120, the plain tolerance. Clipping at a's end would have given
  // 120 and missed the press.
  EXPECT_EQ(left, 119);
}

TEST_F(InteractiveEditingTest, DragStepsMoveResizeAndScaleTheSelection) {
  TTestCommand* a = Add(0, Sec(10), Sec(2));
  TTestCommand* b = Add(1, Sec(14), Sec(2));
  TEditingTrack& track = Track(0);
  SelectOnly({a, b});

  track.action = MouseActionMoveCommands;
  track.Press(100);
  track.mouse.X = 110;
  track.grip = Sec(0.5);
  // The fake track hands out this offset in place of one worked out from the mouse.
  track.offsets = {Sec(1)};
  EXPECT_EQ(a->HandleMouseDrag(track), 1);
  EXPECT_EQ(track.draggedStart, Sec(10));
  EXPECT_EQ(a->StartTime(), Sec(11));
  EXPECT_EQ(b->StartTime(), Sec(15)) << "the selection moves together";
  // The new start at 11 s plus the grip of 0.5 s.
  EXPECT_EQ(track.mouseMovedTo, Sec(11.5)) << "the mouse keeps its grab offset";
  // The offset is asked for both edges, the start at 10 s and the end at 12 s, so that either can
  // snap.
  EXPECT_EQ(track.dragOffsetStarts, (std::vector<int64_t>{Sec(10), Sec(12)})) << "moving right the end leads";
  EXPECT_EQ(editing.lengthExtended, 1);

  track.action = MouseActionMoveDuration;
  track.offsets = {Sec(1)};
  a->HandleMouseDrag(track);
  EXPECT_EQ(a->Duration(), Sec(3));
  EXPECT_EQ(b->Duration(), Sec(3));
  // a is 3 s long by now, so -9 s is cut to -3 s. b gets the same change.
  track.offsets = {-Sec(9)};
  a->HandleMouseDrag(track);
  EXPECT_EQ(a->Duration(), 0) << "limited by the dragged command's own duration";

  // Back to 2 s, so that the start has room to move: a now covers 11 to 13 s and b 15 to 17 s.
  a->SetDuration(Sec(2));
  b->SetDuration(Sec(2));
  track.action = MouseActionMoveStart;
  // 5 s is cut to a's duration of 2 s. Both starts move by 2 s and both ends stay, which leaves
  // the commands with no length.
  track.offsets = {Sec(5)};
  a->HandleMouseDrag(track);
  EXPECT_EQ(a->StartTime(), Sec(13)) << "the start stops at the end";
  EXPECT_EQ(End(a), Sec(13));
  EXPECT_EQ(End(b), Sec(17));

  // Scaling: the free target edge follows the mouse and the selection is mapped.
  a->SetStartTime(Sec(10));
  a->SetDuration(Sec(2));
  b->SetStartTime(Sec(14));
  b->SetDuration(Sec(2));
  store->BeginScaling(ScalerModeMoveOutside, true);
  // -1 leaves a target edge at its source edge, so the target also begins as 10 to 16 s.
  store->SetScalerRange(false, nullptr, Sec(10), Sec(16), -1, -1);
  track.action = MouseActionScaleCommands;
  track.offsets = {Sec(6)};
  EXPECT_EQ(a->HandleMouseDrag(track), 1);
  // 16 + 6 = 22 s turns 6 s of source into 12 s of target, a factor of 2 from the fixed start at
  // 10 s. So 12 s maps to 14, 14 to 18 and 16 to 22.
  EXPECT_EQ(store->Scaler().TargetEnd, Sec(22));
  EXPECT_EQ(a->StartTime(), Sec(10));
  EXPECT_EQ(End(a), Sec(14));
  EXPECT_EQ(b->StartTime(), Sec(18));
  EXPECT_EQ(End(b), Sec(22));
  EXPECT_EQ(timeline.immediateUpdates, 1);

  TFakeTrack plain(&TestTrackClass(), 0);
  // A track without the editing interface gives no drag step, so the handler reports 0.
  EXPECT_EQ(a->HandleMouseDrag(plain), 0);
}

TEST_F(InteractiveEditingTest, TheHintShowsTheActionAndTheTimes) {
  TTestCommand* a = Add(0, Sec(10), Sec(2));
  a->SetComment("cue");
  // The expected times go through the program's own formatting, so the test pins the layout of the
  // hint and not the time format.
  auto t = [](int64_t time) { return TGlobalMediaManager::TimeToStr(time); };
  EXPECT_EQ(a->GetHintText(0, 3), "");
  // This form carries the caption, the action's name and the comment; the end position is 10 + 2 =
  // 12 s. The form asked for with 2 below holds just position and duration.
  EXPECT_EQ(a->GetHintText(MouseActionMoveDuration, 1),
            "[" + a->GetCaption(true) + "]\r\nChange duration (Right: Scale left aligned)\r\n Duration: " + t(Sec(2)) +
                " \r\n  (Endpos: " + t(Sec(12)) + ")\r\n\r\ncue\r\n");
  EXPECT_EQ(a->GetHintText(MouseActionMoveCommands, 2),
            "\r\n Position: " + t(Sec(10)) + "  \r\n Duration: " + t(Sec(2)) + "  ");
  store->BeginScaling(ScalerModeMoveOutside, true);
  // The target start of -1 stays at 10 s, so the factor is (14 - 10) / (12 - 10) = 2.
  store->SetScalerRange(false, nullptr, Sec(10), Sec(12), -1, Sec(14));
  const std::string scaling = a->GetHintText(MouseActionScaleCommands, 1);
  // Searches for parts of the text, leaving the rest of the hint open; the whole hint is printed
  // on failure.
  EXPECT_NE(scaling.find("Scaling / stretching\r\n - Factor: 2.00000\r\n"), std::string::npos) << scaling;
  EXPECT_NE(scaling.find(" - Source:\r\n    From: " + t(Sec(10)) + "  to  " + t(Sec(12))), std::string::npos);
  EXPECT_EQ(MouseActionName(MouseActionScaleCommands), "Scale command(s)");
  EXPECT_EQ(MouseActionName(37), "LoadObject command: Adjust streamingMEDIA Volume");
  // 38 lies just past the last named action, and a number without a name gives an empty text.
  EXPECT_EQ(MouseActionName(38), "");
}

}  // namespace
