// Inserting commands with the mouse on the 3D tracks: a new object with its colour fades,
// commands fitted into an object, a group's rows, the selected tracks, the drag after the
// click, the view following an insert drag, and one undo step per insert.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

#include "foundation/InputState.h"
#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "presentation_forms/LumaGRIDTrackTestSupport.h"
#include "project/BaseSpurControl.h"
#include "project/Curve.h"
#include "project/CommandList.h"
#include "project/InteractiveEditing.h"

namespace {

using namespace lumagridtracktest;

// Makes one insert with the mouse through InsertAt and keeps what was seen right after the press,
// before the release or a drag could change it.
class LumaGRIDInsertTest : public LumaGRIDEditingTest {
 protected:
  // The insert modes are one-shot: every insert sets its mode again.
  void SetMode(int32_t mode) { mode_ = mode; }
  // A press into the row at time, released where the pointer is then (the insert puts it
  // on the new command's end) or dragged on to dragTo.
  void InsertAt(TLumaGRIDObjectSpurControl* track, const TCommandClassDescriptor& row, int64_t time,
                Qt::KeyboardModifiers keys = {}, int64_t dragTo = -1) {
    // Set for each insert, and the track is told of it before the pointer moves in.
    control_->SetEditMode(mode_);
    track->EditModeChanged();
    const int32_t y = RowY(track, row);
    Move(track, X(time), y, keys);
    Press(track, X(time), y, Qt::LeftButton, keys);
    lastAction_ = control_->GetMouseAction();
    viewStartAtPress_ = control_->GetViewStart();
    // The new command has the focus after the press. Its length is read now, because moving or
    // releasing the mouse can still set another one.
    TCustomCommand* focused = Store().GetFocusedCommand();
    pressDuration_ = focused ? focused->Duration() : -1;
    // Releasing at the place of the press would drag the end back to it and shorten the new
    // command, so the pointer's present place is used.
    QPoint at = track->mapFromGlobal(CurrentCursorPos());
    if (dragTo >= 0) {
      Wait(250);
      at = QPoint(X(dragTo), y);
      Move(track, at.x(), at.y(), keys);
      Wait(20);
    }
    Release(track, at.x(), at.y(), Qt::LeftButton, keys);
    Settle();
  }
  // The mode used by a test that doesn't call SetMode.
  int32_t mode_ = EditModeLumaGRIDInsertSingle;
  uint8_t lastAction_ = 0;
  int64_t pressDuration_ = -1;  // of the focused command, before the drag
  int64_t viewStartAtPress_ = 0;
};

using TLoad = TLumaGRIDObjectLoadObjectCommand;
using TColour = TLumaGRIDObjectFadeColorRGBCommand;
using TPosition = TLumaGRIDObjectFadePositionCommand;

TEST_F(LumaGRIDInsertTest, ANewObjectLastsSixSecondsAndFadesInAndOutUnlessShiftIsHeld) {
  SetMode(EditModeLumaGRIDInsertSingle);
  // Each case has a track of its own, so neither finds commands of the other. With SHIFT the
  // object comes without its two colour fades.
  struct {
    int32_t address;
    Qt::KeyboardModifiers keys;
    size_t colours;
  } const cases[] = {{4, {}, 2}, {7, Qt::ShiftModifier, 0}};
  for (const auto& c : cases) {
    const int32_t undoBefore = UndoCount();
    InsertAt(objects_[c.address], TLoad::ClassDescriptor(), 6 * kSecond, c.keys);
    const auto loads = Commands<TLoad>(c.address);
    ASSERT_EQ(loads.size(), 1u) << c.address;
    EXPECT_EQ(loads[0]->StartTime(), 6 * kSecond);
    // The drag follows at once, to the pixel the pointer was put on.
    EXPECT_NEAR(double(pressDuration_), double(6 * kSecond), double(kPixel)) << "2 x fade + show time, " << c.address;
    EXPECT_EQ(lastAction_, MouseActionMoveDuration) << "the drag sets the length";
    EXPECT_EQ(UndoCount(), undoBefore + 2) << "one step";
    EXPECT_EQ(LastUndoDescription(), TLumaGRIDCustomSpurControl::kInsertUndoName);
    const auto colours = Commands<TColour>(c.address);
    ASSERT_EQ(colours.size(), c.colours) << c.address;
    if (c.colours == 0) continue;
    // The object runs from 6 s to 12 s, with 2 s fades at both ends: 6 to 8 and 10 to 12.
    EXPECT_EQ(colours[0]->StartTime(), 6 * kSecond);
    EXPECT_EQ(colours[0]->Duration(), 2 * kSecond);
    EXPECT_EQ(colours[1]->StartTime(), 10 * kSecond);
    EXPECT_EQ(colours[1]->Duration(), 2 * kSecond);
    for (int32_t i = 0; i < 3; ++i) {
      // A fade's values are those it ends on: 1 for full light, 0 for dark.
      EXPECT_FLOAT_EQ(colours[0]->GetValue(i), 1.0f) << "fades in";
      EXPECT_FLOAT_EQ(colours[1]->GetValue(i), 0.0f) << "fades out";
    }
    // The fade areas of the object follow from the two colour commands.
    EXPECT_EQ(loads[0]->GetEffectiveFadeInArea(), 2 * kSecond);
    EXPECT_EQ(loads[0]->GetEffectiveFadeOutArea(), 2 * kSecond);
    EXPECT_EQ(Store().GetFocusedCommand(), loads[0]);
  }
}

TEST_F(LumaGRIDInsertTest, DuringAnInsertDragTheViewFollowsACommandEndingPastItAtMostEvery100ms) {
  SetMode(EditModeLumaGRIDInsertSingle);
  const int64_t length = control_->GetViewLength();
  // The click itself is in view, one second before its right edge; only the end of the new command
  // lies outside.
  const int64_t time = length - kSecond;  // the new commands end past the view
  struct {
    // The cases build on each other and their order matters. Unarmed, the view stays; armed, it
    // moves so that the click is in its middle. The third comes too soon after that move and stays
    // at 0; the fourth waits 100 ms first and moves again. In a view of 8 s, a click at 7 s would
    // give a start at 7 - 4 = 3 s.
    bool armed;
    uint32_t wait;
    int32_t address;
    const TCommandClassDescriptor& row;
    Qt::KeyboardModifiers keys;  // SHIFT: no closing command at the object's end
    int64_t viewStart;
  } const cases[] = {{false, 0, 4, TLoad::ClassDescriptor(), {}, 0},
                     {true, 0, 7, TLoad::ClassDescriptor(), {}, time - length / 2},
                     {true, 0, 12, TLoad::ClassDescriptor(), {}, 0},
                     {true, 100, 12, TPosition::ClassDescriptor(), Qt::ShiftModifier, time - length / 2}};
  for (const auto& c : cases) {
    // Back to the start each time, so that a view start other than 0 can only come from this
    // insert.
    control_->SetViewStart(0);
    control_->AutoScrollArmed = c.armed;
    Wait(c.wait);
    InsertAt(objects_[c.address], c.row, time, c.keys);
    EXPECT_EQ(viewStartAtPress_, c.viewStart) << c.address << " " << c.wait;
  }
  control_->AutoScrollArmed = false;
  // SHIFT kept the insert to one command, without the closing one.
  EXPECT_EQ(Commands<TPosition>(12).size(), 1u);
}

TEST_F(LumaGRIDInsertTest, ACommandIsFittedIntoItsObject) {
  // Body 8..16 s, preload from 5 s, fade-in to 10 s, fade-out from 14 s.
  TLoad* load = AddObject(4, 8 * kSecond, 8 * kSecond);
  ASSERT_EQ(load->GetFadeInEndTime(), 10 * kSecond);
  SetMode(EditModeLumaGRIDInsertSingle);
  // A click at 7 s, before the body, gives a point half a second ahead of it, at 7.5 s. At 9 s the
  // command is cut to 1 s by the end of the fade-in at 10 s, and at 15 s by the end of the object
  // at 16 s.
  struct {
    int64_t click;
    int64_t start, duration;
    size_t closing;  // companions at the object's end
  } const cases[] = {
      {7 * kSecond, 8 * kSecond - kSecond / 2, 0, 1},  // a point in the preload phase
      {9 * kSecond, 9 * kSecond, 1 * kSecond, 1},       // ends where the fade-in ends
      {15 * kSecond, 15 * kSecond, 1 * kSecond, 1},     // ends with the object
  };
  for (const auto& c : cases) {
    {
      TCommandStoreAccess access(&Store(), true);
      // The commands of the case before are removed, as they would be counted again and could
      // limit the next insert; the indexes are rebuilt before the access ends.
      for (TPosition* p : Commands<TPosition>(4)) p->Delete();
      Store().RebuildIndexes(true, true);
    }
    InsertAt(objects_[4], TPosition::ClassDescriptor(), c.click);
    const auto positions = Commands<TPosition>(4);
    ASSERT_EQ(positions.size(), 1 + c.closing) << c.click;
    EXPECT_EQ(positions[0]->StartTime(), c.start) << c.click;
    EXPECT_EQ(positions[0]->Duration(), c.duration) << c.click;
    if (c.closing) {
      // The closing point lies exactly on the object's end, 8 + 8 = 16 s, whatever the time of the
      // click.
      EXPECT_EQ(positions[1]->StartTime(), 16 * kSecond) << "a point back to the defaults at the end";
      EXPECT_EQ(positions[1]->Duration(), 0);
    }
  }
}

TEST_F(LumaGRIDInsertTest, AColourCommandToggles) {
  AddObject(4, 8 * kSecond, 8 * kSecond);
  SetMode(EditModeLumaGRIDInsertSingle);
  // The first colour of the address, none after it: dark.
  InsertAt(objects_[4], TColour::ClassDescriptor(), 10 * kSecond + 5000000);
  auto colours = Commands<TColour>(4);
  ASSERT_GE(colours.size(), 1u);
  EXPECT_FLOAT_EQ(colours[0]->GetValue(0), 0.0f);
  // After a dark colour: light.
  InsertAt(objects_[4], TColour::ClassDescriptor(), 13 * kSecond);
  // Read again, since the second insert changed the list; the index follows the start time.
  colours = Commands<TColour>(4);
  ASSERT_GE(colours.size(), 2u);
  EXPECT_EQ(colours[1]->StartTime(), 13 * kSecond);
  EXPECT_FLOAT_EQ(colours[1]->GetValue(0), 1.0f);
}

TEST_F(LumaGRIDInsertTest, AColourFadeEndingWhereTheFadeOutBeginsGetsItsClosingFade) {
  AddObject(4, 8 * kSecond, 8 * kSecond);
  // From 12.5 s the fade can run only to 14 s, where the last 2 s of the object begin, so it is
  // 1.5 s long. The closing command is then a fade over 14 to 16 s and not a point.
  InsertAt(objects_[4], TColour::ClassDescriptor(), 12 * kSecond + kSecond / 2);
  const auto colours = Commands<TColour>(4);
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_EQ(colours[0]->StartTime() + colours[0]->Duration(), 14 * kSecond) << "ends where the fade-out begins";
  EXPECT_EQ(colours[1]->StartTime(), 14 * kSecond);
  EXPECT_EQ(colours[1]->Duration(), 2 * kSecond) << "the object's fade-out, ending with the object";
  EXPECT_TRUE(colours[1]->HasDefaultValues());
}

TEST_F(LumaGRIDInsertTest, GroupModesFillTheGroupsRowsAsOneGroupAndNeverALoadObject) {
  TLumaGRIDObjectSpurControl* track = objects_[4];
  // With all rows shown, the row clicked on has a height and a place to press.
  track->ShowAllSubTracks(true);
  Settle();
  const auto& light = TLumaGRIDLightFadeColorCommand::ClassDescriptor();
  SetMode(EditModeLumaGRIDInsertGroup);
  InsertAt(track, light, 2 * kSecond);
  int32_t lightRows = 0, created = 0;
  std::set<int32_t> groups;
  for (const TCustomSubTrackCommand::TClass* row : track->SubTrackClass().GetSubTrackTable()) {
    // The table of rows may hold empty entries.
    if (!row) continue;
    // No list for a row and address counts as no commands.
    TCommandList* list = Store().GetCommandList(row, 4, false);
    const int32_t n = list ? list->Size() : 0;
    // Rows belong together when their group at level 1 is the same as that of the clicked row;
    // only these may get a command.
    if (row->GetSubTrackGroup(1) == light.GetSubTrackGroup(1)) {
      ++lightRows;
      EXPECT_EQ(n, 1) << row->GetCommandName();
    } else {
      EXPECT_EQ(n, 0) << row->GetCommandName();
    }
    // Collects the group ids of all new commands; a single id in the set means that they form one
    // group.
    for (int32_t i = 0; i < n; ++i) groups.insert(list->At(i)->GetInnermostGroupID());
    created += n;
  }
  // With fewer than two rows, the check for one common group would prove nothing.
  EXPECT_GE(lightRows, 2);
  EXPECT_EQ(groups.size(), 1u);
  // -1 is the id of commands in no group, which would also give a set of one.
  EXPECT_NE(*groups.begin(), -1);
  // Every row but the load-object ones, once; a second click at a covered time adds none.
  SetMode(EditModeLumaGRIDInsertComplete);
  InsertAt(objects_[12], TColour::ClassDescriptor(), 3 * kSecond);
  // The same click again: each row is covered at 3 s by now, so the counts of one below hold only
  // if nothing was added.
  InsertAt(objects_[12], TColour::ClassDescriptor(), 3 * kSecond);
  EXPECT_TRUE(Commands<TLoad>(12).empty());
  EXPECT_TRUE(Commands<TLumaGRIDModifierLoadObjectCommand>(12).empty());
  EXPECT_EQ(Commands<TColour>(12).size(), 1u);
  EXPECT_EQ(Commands<TLumaGRIDSceneCameraFadePositionCommand>(12).size(), 1u);
}

TEST_F(LumaGRIDInsertTest, AClickOnASelectedTrackInsertsOnEverySelectedTrackAndTheDragSetsTheLength) {
  for (auto& [address, track] : objects_) track->SetTrackSelected(true);
  SetMode(EditModeLumaGRIDInsertSingle);
  const int32_t undoBefore = UndoCount();
  // Pressed on one of the selected tracks at 2 s and dragged to 5 s, so each new command has to be
  // 3 s long, not only the one under the mouse.
  InsertAt(objects_[7], TPosition::ClassDescriptor(), 2 * kSecond, {}, 5 * kSecond);
  std::set<int32_t> groups;
  for (const int32_t address : {4, 7, 12}) {
    const auto positions = Commands<TPosition>(address);
    ASSERT_EQ(positions.size(), 1u) << address;
    groups.insert(positions[0]->GetInnermostGroupID());
    EXPECT_EQ(positions[0]->StartTime(), 2 * kSecond);
    EXPECT_EQ(positions[0]->Duration(), 3 * kSecond) << "dragged on together, " << address;
  }
  EXPECT_EQ(groups.size(), 1u) << "one group";
  // The focus goes to the command on the track that was clicked.
  EXPECT_EQ(Store().GetFocusedCommand(), Commands<TPosition>(7)[0]);
  // Two steps, at 2 each: the drag is recorded apart from the insert.
  EXPECT_EQ(UndoCount(), undoBefore + 4) << "the insert and the drag";
}

}  // namespace

namespace {

// With the curve files' manager, which the commands open their curves through.
class LumaGRIDCurveDropTest : public LumaGRIDInsertTest {
 protected:
  void SetUp() override {
    // Set up before the base fixture and taken down after it, so that the manager outlasts the
    // commands using it.
    InitUnit_Curve();
    LumaGRIDInsertTest::SetUp();
  }
  void TearDown() override {
    LumaGRIDInsertTest::TearDown();
    FinalizeUnit_Curve();
  }
};

TEST_F(LumaGRIDCurveDropTest, ACurveDroppedOnOneOfTheSelectedFadesGoesToAllOfThem) {
  TPosition* a = Add<TPosition>(4, 2 * kSecond, kSecond);
  TPosition* b = Add<TPosition>(4, 5 * kSecond, kSecond);
  TColour* c = Add<TColour>(7, 2 * kSecond, kSecond);
  // On the same track but not selected, to show that the drop goes by the selection and not by the
  // track.
  TPosition* lone = Add<TPosition>(4, 8 * kSecond, kSecond);
  Select({a, b, c});
  control_->SetEditMode(EditModeEditing);
  const std::string curve = (std::filesystem::path(ORVEL_FIXTURES_DIR) / "curves" / "default.CRV").string();
  TLumaGRIDObjectSpurControl* track = objects_[4];
  const int32_t y = RowY(track, TPosition::ClassDescriptor());
  // The curve stands second, behind a file of another kind, so it has to be searched for in the
  // list.
  const auto files = FileList({"notes.txt", curve});
  const auto noCurve = FileList({"notes.txt"});
  // The place is right, over a fade; only the missing curve file makes the track refuse.
  EXPECT_FALSE(DragEnter(track, QPoint(X(5 * kSecond + kSecond / 2), y), noCurve.get())) << "no curve file";
  DragLeave(track, QPoint(-5000, -5000));
  EXPECT_FALSE(DragEnter(track, QPoint(X(12 * kSecond), y), files.get())) << "over no command";
  // A refused enter doesn't end the drag: the answer is worked out again at each move, and 5.5 s
  // lies on the second fade.
  EXPECT_TRUE(DragMove(track, QPoint(X(5 * kSecond + kSecond / 2), y), files.get())) << "over a fade";
  EXPECT_TRUE(Drop(track, QPoint(X(5 * kSecond + kSecond / 2), y), files.get()));
  // The list names the common base type because the three commands differ in type. The third one
  // lies on another track than the drop, and gets the curve too.
  for (TLumaGRIDCustomFadeValuesCommand* fade : std::initializer_list<TLumaGRIDCustomFadeValuesCommand*>{a, b, c})
    EXPECT_EQ(fade->CurveFileName(), curve);
  EXPECT_EQ(lone->CurveFileName(), "");
  EXPECT_EQ(LastUndoDescription(), "lumaGRID-track: Assign curve to selected commands");
  // A fade that is not selected takes it alone.
  DragEnter(track, QPoint(X(8 * kSecond + kSecond / 2), y), files.get());
  Drop(track, QPoint(X(8 * kSecond + kSecond / 2), y), files.get());
  EXPECT_EQ(lone->CurveFileName(), curve);
}

}  // namespace
