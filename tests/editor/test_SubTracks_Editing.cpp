// Editing on sub-track tracks: presses offered to the commands of a range, the value change
// by mouse with its picker and its undo step, opening the rows of commands marked on row 0,
// and the group buttons.
#include <gtest/gtest.h>

#include "editor/MouseEditingSupport.h"
#include "project/Undo_Manager.h"
#include "ui/KEL_Components.h"

using namespace timelinetest;

namespace {

// Values with the defaults 1.0 and 0.5 (free-standing, for the value arithmetic).
class TDefaultsCommand : public TTestFadeCommand<2, false> {
 public:
  using TTestFadeCommand::TTestFadeCommand;
  float GetDefaultValue(int32_t index) const override { return index == 0 ? 1.0f : 0.5f; }
};

class SubTracksEditingTest : public EditingTimelineTest {
 protected:
  void SetUp() override {
    EditingTimelineTest::SetUp();
    sub_ = static_cast<TTestSubTracksSpurControl*>(
        control_->AddTrackOfClass(-1, &TTestSubTracksSpurControl::ClassDescriptor(), false, false));
    ASSERT_NE(sub_, nullptr);
    sub_->GetTrackPanel()->SetRowHeight(130);
    Settle();
    control_->SetViewLengthAndStart(int64_t(sub_->width()) * kPixel, 0);
    Settle();
  }
  int32_t RowMiddle(int32_t row) const {
    return (sub_->Settings()->GetSubTrackTop(row) + sub_->Settings()->GetSubTrackBottom(row)) / 2;
  }
  template <class T>
  T* AddValue(int64_t start, int64_t duration, float value) {
    T* command = Add<T>(0, start, duration);
    command->SetValue(0, value);
    return command;
  }

  TTestSubTracksSpurControl* sub_ = nullptr;
};

TEST(SubTrackValuesByMouse, AStepStopsAtTheDefaultWhenItCrossesItAndTheLimitsHold) {
  TDefaultsCommand command(nullptr);
  struct {
    float Value;
    int64_t Steps;
    int32_t Index;
    float Expected;
  } cases[] = {
      {0.98f, 3, 0, 1.0f},   // crosses the default 1.0 upward
      {1.0f, 3, 0, 1.0f},    // starts at the default: held by the maximum
      {0.53f, -5, 1, 0.5f},  // crosses the default 0.5 downward
      {0.5f, -1, 1, 0.49f},  // from the default it moves on
      {0.02f, -5, 1, 0.0f},  // the minimum
      {0.2f, 2, 1, 0.22f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    EXPECT_NEAR(ChangeValueByMouse(command, c.Value, c.Steps, c.Index), c.Expected, 1e-6);
  }
}

TEST_F(SubTracksEditingTest, DraggingTheValuePickerChangesTheSelectedLevelsAsOneUndoStep) {
  auto* dragged = AddValue<TTestLevelCommand>(1 * kSecond, 1 * kSecond, 0.5f);
  auto* other = AddValue<TTestLevelCommand>(4 * kSecond, 1 * kSecond, 0.2f);
  auto* off = AddValue<TTestLevelCommand>(7 * kSecond, 1 * kSecond, 0.0f);
  Select({dragged, other, off});
  Store().SetFocusedCommand(dragged);
  SetFadeValuesPickerMode(0);
  const QRect picker = FadeValuesPickerRect(*dragged, *sub_);
  const QPoint at = picker.center();
  Move(sub_, at.x(), at.y());
  EXPECT_EQ(control_->GetStartedMouseAction(), 23);
  EXPECT_EQ(sub_->GetWantedCursor(), crLUMAGRID_EDIT4PARAMS_ALL);
  EXPECT_NE(sub_->GetMouseHint().find("Value_0: 0.5"), std::string::npos);
  Press(sub_, at.x(), at.y());
  EXPECT_EQ(control_->GetMouseAction(), 23);
  Wait(250);
  Move(sub_, at.x(), at.y() - 30);  // three steps up
  EXPECT_NEAR(dragged->GetValue(0), 0.53f, 1e-6);
  EXPECT_NEAR(other->GetValue(0), 0.23f, 1e-6);
  EXPECT_EQ(off->GetValue(0), 0.0f);  // a level that is off stays off
  // The pointer went back, so that the next ten pixels count anew.
  EXPECT_EQ(sub_->mapFromGlobal(CurrentCursorPos()).y(), at.y());
  Move(sub_, at.x(), at.y() - 14);
  EXPECT_NEAR(dragged->GetValue(0), 0.54f, 1e-6);
  Release(sub_, at.x(), at.y());
  ASSERT_EQ(UndoCount(), 2);
  EXPECT_EQ(LastUndoDescription(), "Mouse-editing lumaGRID-command: Changed value(s)");
  project_->UndoManager().Undo(1);
  Store().RebuildIndexes(true, true);
  auto value = [&](TCustomCommand* c) {
    return static_cast<TTestLevelCommand*>(Store().FindByGUID(c->CommandGUID()))->GetValue(0);
  };
  EXPECT_NEAR(value(dragged), 0.5f, 1e-6);
  EXPECT_NEAR(value(other), 0.2f, 1e-6);
}

TEST_F(SubTracksEditingTest, ThePickerChoosesTheOnlyValueThatDiffersAndTheRightButtonCyclesIt) {
  auto* colour = Add<TTestColourCommand>(0, 1 * kSecond, 1 * kSecond);
  colour->SetValue(1, 0.75f);
  Select({colour});
  Store().SetFocusedCommand(colour);
  SetFadeValuesPickerMode(0);
  const QPoint at = FadeValuesPickerRect(*colour, *sub_).center();
  Move(sub_, at.x(), at.y());
  EXPECT_EQ(GetFadeValuesPickerMode(), 2);  // value 1
  EXPECT_EQ(sub_->GetWantedCursor(), crLUMAGRID_EDIT4PARAMS_SECOND);
  // The right button, pressed during the drag, cycles the mode once; the drag then
  // changes only the value picked.
  Press(sub_, at.x(), at.y());
  Press(sub_, at.x(), at.y(), Qt::RightButton);
  EXPECT_EQ(GetFadeValuesPickerMode(), 3);
  Release(sub_, at.x(), at.y(), Qt::RightButton);
  EXPECT_EQ(GetFadeValuesPickerMode(), 3);
  Wait(250);
  Move(sub_, at.x(), at.y() - 20);
  Release(sub_, at.x(), at.y());
  EXPECT_NEAR(colour->GetValue(2), 0.02f, 1e-6);
  EXPECT_NEAR(colour->GetValue(1), 0.75f, 1e-6);
  EXPECT_EQ(colour->GetValue(0), 0.0f);
}

TEST_F(SubTracksEditingTest, APressInARangeGoesToTheLatestCommandFirstAndNotDuringAFileDrag) {
  auto* first = AddValue<TTestPositionCommand>(1 * kSecond, 1 * kSecond, 0.1f);
  auto* second = AddValue<TTestPositionCommand>(2 * kSecond, 1 * kSecond, 0.2f);
  TCommandList* list = first->CommandList();
  ASSERT_NE(list, nullptr);
  sub_->MousePoint = QPoint(X(2 * kSecond), RowMiddle(3));
  sub_->KeyFlags = 0;
  int32_t started = 0;
  EXPECT_TRUE(sub_->ClickCommandInRange(list, 1500 * ShowTimePerMillisecond, 2500 * ShowTimePerMillisecond, &started));
  EXPECT_EQ(started, MouseActionMoveCommands);
  EXPECT_EQ(Store().GetFocusedCommand(), second);
  EXPECT_FALSE(sub_->ClickCommandInRange(list, 0, 500 * ShowTimePerMillisecond));  // no command there
  Store().SetKeepEditedCommand(true);
  Store().SetFocusedCommand(nullptr);
  EXPECT_FALSE(sub_->ClickCommandInRange(list, 1500 * ShowTimePerMillisecond, 2500 * ShowTimePerMillisecond));
  Store().SetKeepEditedCommand(false);
  // The row under the mouse names what an insert would make.
  EXPECT_EQ(sub_->GetInsertHint().rfind("Insert Position\r\nat ", 0), 0u);
  sub_->MousePoint = QPoint(X(2 * kSecond), RowMiddle(2));
  EXPECT_EQ(sub_->GetInsertHint(), "Insert nothing");
  // A rubber band over the position row selects its commands lying inside it.
  sub_->SelectCommandsInRect(QRect(QPoint(X(500 * ShowTimePerMillisecond), sub_->Settings()->GetSubTrackTop(3)),
                                   QPoint(X(2500 * ShowTimePerMillisecond), sub_->height())));
  EXPECT_TRUE(first->IsSelected());
  EXPECT_FALSE(second->IsSelected());
}

TEST_F(SubTracksEditingTest, APressOnTheFixedFirstRowOpensTheRowsOfTheCommandsMarkedThere) {
  TSubTrackSettings& s = *sub_->Settings();
  s.SetFixedHeight(0, true);
  s.SetFixedPixels(0, 20);
  s.BeginUpdate();
  s.SetSubTrackVisible(1, false);
  s.SetSubTrackVisible(3, false);
  s.EndUpdate(true);
  Settle();
  Add<TTestColourCommand>(0, 2 * kSecond, 1 * kSecond);
  Add<TTestPositionCommand>(0, 2 * kSecond, 1 * kSecond);
  const int32_t x = X(2500 * ShowTimePerMillisecond);
  Move(sub_, x, 15);
  EXPECT_EQ(control_->GetStartedMouseAction(), 24);
  EXPECT_EQ(sub_->GetMouseHint().rfind("Open all used subtracks\r\nat position: ", 0), 0u);
  EXPECT_FALSE(s.IsSubTrackVisible(1));
  Press(sub_, x, 15);
  EXPECT_TRUE(s.IsSubTrackVisible(1));
  EXPECT_TRUE(s.IsSubTrackVisible(3));
  Release(sub_, x, 15);
}

TEST_F(SubTracksEditingTest, GroupButtonsShowHideAndIsolateTheirGroupOnEverySelectedTrackOfTheClass) {
  auto* second = static_cast<TTestSubTracksSpurControl*>(
      control_->AddTrackOfClass(-1, &TTestSubTracksSpurControl::ClassDescriptor(), false, false));
  ASSERT_NE(second, nullptr);
  Settle();
  sub_->SetTrackSelected(true);
  second->SetTrackSelected(true);
  TKELSpeedButton button(sub_->GetHeaderPanel());
  button.setProperty("tag", 0);
  button.setGeometry(0, 20, 20, 16);
  button.show();
  button.SetGroupIndex(7);
  button.SetAllowAllUp(true);
  SetCursorPosForTests(button.mapToGlobal(QPoint(5, 5)));
  button.SetDown(true);  // a pressed button hides its group
  sub_->GroupButtonClick(&button);
  EXPECT_FALSE(sub_->Settings()->IsSubTrackVisible(0));
  EXPECT_FALSE(sub_->Settings()->IsSubTrackVisible(1));
  EXPECT_TRUE(sub_->Settings()->IsSubTrackVisible(3));
  EXPECT_FALSE(second->Settings()->IsSubTrackVisible(0));
  button.SetDown(false);
  sub_->GroupButtonClick(&button);
  EXPECT_TRUE(sub_->Settings()->IsSubTrackVisible(1));
  EXPECT_TRUE(second->Settings()->IsSubTrackVisible(1));
  // With the mouse elsewhere the click changes nothing.
  SetCursorPosForTests(button.mapToGlobal(QPoint(100, 100)));
  button.SetDown(true);
  sub_->GroupButtonClick(&button);
  EXPECT_TRUE(sub_->Settings()->IsSubTrackVisible(1));
}

TEST_F(SubTracksEditingTest, TheEndOfACommandThatStretchesToItsNextIsNotDragged) {
  auto* a = AddValue<TTestPositionCommand>(1 * kSecond, 1 * kSecond, 0.1f);
  auto* b = AddValue<TTestPositionCommand>(3 * kSecond, 1 * kSecond, 0.2f);
  a->SetStretchToNext(true);
  ASSERT_EQ(a->StartTime() + a->Duration(), 3 * kSecond);
  Select({a, b});
  // A resize of the end, once the mouse moved: swallowed for a, the base's drag for b.
  sub_->MouseMoved = true;
  sub_->SetMouseAction(MouseActionMoveDuration);
  sub_->MousePoint = sub_->PrevMousePoint = QPoint(X(3 * kSecond) + 40, RowMiddle(3));
  EXPECT_EQ(a->HandleMouseDrag(*sub_), 1);
  EXPECT_EQ(sub_->GetDraggedCommandStart(), 0);  // the base never ran
  EXPECT_EQ(a->StartTime() + a->Duration(), 3 * kSecond);
  EXPECT_EQ(b->HandleMouseDrag(*sub_), 1);
  EXPECT_EQ(sub_->GetDraggedCommandStart(), 3 * kSecond);
  // Before the mouse moved, a sub-track command does not drag.
  sub_->MouseMoved = false;
  EXPECT_EQ(b->HandleMouseDrag(*sub_), 0);
  sub_->SetMouseAction(0);
}

}  // namespace
