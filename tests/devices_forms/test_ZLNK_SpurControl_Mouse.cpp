// Mouse scripts on the Z-LNK track (offscreen, the test's master tick): the insert modes
// with their grouping and undo steps, the fade, flash and transport handles, the held-area
// block move, relay clicks, and presses that reach the fade under a bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "devices/ZLNK_Command.h"
#include "devices/ZLNK_Device.h"
#include "devices/ZLnk_Manager.h"
#include "devices/forms/ZLNK_SpurControl.h"
#include "editor/MehrSpur_Component.h"
#include "editor/MouseEditingSupport.h"
#include "foundation/Global_StartupManager.h"
#include "project/CommandList.h"

using namespace timelinetest;

namespace {

// MI_Modes_SwapYFineMode as the main window answers it.
class TZLNKYFineWindow : public IMehrSpurEditorWindow {
 public:
  // The track asks this through the window registered with SetMehrSpurEditorWindow; a test flips
  // yFine between two drags to compare the plain and the fine mode.
  bool IsYFineModeActive() override { return yFine; }
  bool yFine = false;
};

// The real bus manager, counting the direct updates of the device states.
class TZLNKMouseCountingBus : public TZLnkManager {
 public:
  // Counts first, then forwards to the real manager, so the device states are still worked out as
  // usual and the count covers forced and unforced calls alike.
  void UpdateDeviceStates(bool force) override {
    ++Updates;
    TZLnkManager::UpdateDeviceStates(force);
  }
  int Updates = 0;
};

// Fixture with one Z-LNK track on a timeline in editing mode. The helpers fall into three groups:
// Fade and All make and find commands, UndoTexts reads the undo menu, and Click and DragBy play
// whole mouse gestures with the waits between them.
class ZLNKMouseTest : public EditingTimelineTest {
 protected:
  void SetUp() override {
    TRS232Manager::SetRealDeviceFallback(false);
    EditingTimelineTest::SetUp();
    StartupManager_InitUnit("DevicesFormsMouseTest");
    // The track class and its command classes are registered before the track is added below;
    // StartupManager_InitUnit and its finalize call in TearDown use the same unit name and belong
    // together.
    InitUnit_ZLNK_SpurControl();
    RegisterCommandClasses(ZLNKCommandClasses());
    engine_->SetActiveMehrSpurControl(control_);
    track_ = static_cast<TZLNKSpurControl*>(
        control_->AddTrackOfClass(-1, &TZLNKSpurControl::ClassDescriptor(), false, false));
    ASSERT_NE(track_, nullptr);
    // At a height of 100 rows one pixel is one percent, with 100 % on row 0, so row 30 stands for
    // 70 %. Many expected values in the tests rest on this height.
    track_->GetTrackPanel()->SetRowHeight(100);
    Settle();
    control_->SetEditMode(EditModeEditing);
  }
  void AddOutputManagers(TEngineOutputManagers& managers) override {
    managers.ZLnk = std::make_unique<TZLNKMouseCountingBus>();
  }
  void TearDown() override {
    // The engine lets go of the control before the base fixture ends; the check covers a SetUp
    // that stopped before there was an engine.
    if (engine_) engine_->SetActiveMehrSpurControl(nullptr);
    FinalizeUnit_ZLNK_SpurControl();
    StartupManager_FinalizeUnit("DevicesFormsMouseTest");
    EditingTimelineTest::TearDown();
  }
  // The cast relies on AddOutputManagers having put the counting bus into the engine.
  TZLNKMouseCountingBus& Bus() { return *dynamic_cast<TZLNKMouseCountingBus*>(engine_->ZLnkManager()); }
  int H() const { return track_->height(); }
  TZLNKLampCommand* Fade(int32_t address, int64_t start, int64_t duration, int32_t level) {
    auto* fade = Add<TZLNKLampCommand>(address, start, duration);
    fade->SetDestBrightness(level);
    return fade;
  }
  // Lists are found by command class and device address, and one list can hold several types:
  // flashes are looked up in the lamp list. The dynamic_cast picks out T, deleted commands are
  // skipped, and a list that does not exist gives an empty result.
  template <class T>
  std::vector<T*> All(const TCommandClassDescriptor& listClass, int32_t address) {
    std::vector<T*> found;
    // The access object lives until the function returns, so the whole walk over the list happens
    // while it is held.
    TCommandStoreAccess access(&Store(), false);
    if (TCommandList* list = Store().GetCommandList(&listClass, address, false))
      for (int32_t i = 0; i < list->Size(); ++i)
        if (auto* c = dynamic_cast<T*>(list->At(i)); c && !c->IsDeleted()) found.push_back(c);
    return found;
  }
  std::vector<TZLNKLampCommand*> Fades(int32_t address = 0) {
    return All<TZLNKLampCommand>(TZLNKLampCommand::ClassDescriptor(), address);
  }
  // The descriptions of the undo steps, the newest first.
  std::vector<std::string> UndoTexts() {
    std::vector<std::string> texts;
    for (const auto& item : project_->UndoManager().UndoMenuItems()) {
      // The text starts after the first ")  ", three characters long, hence the + 3: "(x)  Text"
      // gives "Text". A caption without that mark is taken whole.
      const size_t at = item.Caption.find(")  ");
      texts.push_back(at == std::string::npos ? item.Caption : item.Caption.substr(at + 3));
    }
    return texts;
  }
  // A press and release in the current mode, then the button-free move that ends it.
  void Click(int x, int y, Qt::KeyboardModifiers keys = {}) {
    Move(track_, x, y, keys);
    Press(track_, x, y, Qt::LeftButton, keys);
    // A short hold, against 250 in DragBy, keeps the press a click instead of the start of a drag.
    Wait(20);
    Release(track_, x, y, Qt::LeftButton, keys);
    Wait(300);
    Move(track_, x, y, keys);
    Settle();
  }
  // A press, moves after the drag threshold (each relative to where the pointer is) and the release.
  void DragBy(int x, int y, std::vector<QPoint> steps, Qt::KeyboardModifiers keys = {}) {
    Move(track_, x, y, keys);
    Press(track_, x, y, Qt::LeftButton, keys);
    Wait(250);
    // The position is read again after the press because the track may have moved the pointer
    // itself: inserting a fade puts it on the new fade's end. Steps counted from x and y would
    // then miss the handle.
    QPoint at = track_->mapFromGlobal(CurrentCursorPos());
    for (const QPoint& step : steps) {
      at += step;
      Move(track_, at.x(), at.y(), keys);
      Wait(20);
      // Read back after each move too, as a handle may put the pointer elsewhere, such as the
      // slide handle returning it to its grab row. The next step and the release start from where
      // it really is.
      at = track_->mapFromGlobal(CurrentCursorPos());
    }
    Release(track_, at.x(), at.y(), Qt::LeftButton, keys);
    Wait(300);
    Move(track_, at.x(), at.y(), keys);
    Settle();
  }
  // The pointer in the track's own coordinates, so it can be compared with X() and with rows.
  QPoint Pointer() { return track_->mapFromGlobal(CurrentCursorPos()); }

  TZLNKSpurControl* track_ = nullptr;
};

// The press alone creates the command and hands the still held button over to the end-point drag.
// That is why creation is checked before the release, and why the gesture leaves two undo steps
// while a plain click leaves one.
TEST_F(ZLNKMouseTest, AFadeInsertSwitchesTheLampAndTheDragAfterItIsASecondUndoStep) {
  control_->SetEditMode(EditModeZLNKInsertFades);
  // On an empty track: 100 %, the pointer on its end at its level.
  Move(track_, X(2 * kSecond), 50);
  Press(track_, X(2 * kSecond), 50);
  ASSERT_EQ(Fades().size(), 1u);
  TZLNKLampCommand* first = Fades()[0];
  EXPECT_EQ(first->StartTime(), 2 * kSecond);
  EXPECT_EQ(first->DestBrightness(), 100);
  EXPECT_EQ(Store().GetFocusedCommand(), first);
  // Row 0 is the 100 % level; the press was at row 50, so the pointer has been moved both sideways
  // and up.
  EXPECT_EQ(Pointer(), QPoint(X(first->StartTime() + first->Duration()), 0));
  EXPECT_EQ(control_->GetMouseAction(), MouseActionZLNKEndBrightnessAndDuration);
  // Dragging the end point: 50 px right and down to 70 %.
  const int64_t duration = first->Duration();
  Wait(250);
  // The x step counts from the pointer's new place on the fade's end, so 50 px lengthen the fade
  // by exactly 50 * kPixel; the row is absolute and sets the level.
  Move(track_, Pointer().x() + 50, 30);
  Wait(20);
  Release(track_, Pointer().x(), 30);
  Wait(300);
  Move(track_, Pointer().x(), 30);
  Settle();
  EXPECT_EQ(first->Duration(), duration + 50 * kPixel);
  EXPECT_EQ(first->DestBrightness(), TZLNKLampCommand::YToBrightness(30, H()));
  EXPECT_EQ(UndoTexts(), (std::vector<std::string>{"Z-LNK command: ChangedEndHelligkeitAndDauer",
                                                   "Z-LNK track: Created (Grouped) new fade commands"}));

  // After a lit lamp the next fade switches it off.
  control_->SetEditMode(EditModeZLNKInsertFades);
  // The fade at 2 s was left at 70 %, which counts as lit, so the one at 6 s gets 0.
  Click(X(6 * kSecond), 50);
  ASSERT_EQ(Fades().size(), 2u);
  EXPECT_EQ(Fades()[1]->DestBrightness(), 0);
  // Two steps from the first fade and its drag, plus one here: a click without a drag adds only
  // the creation.
  EXPECT_EQ(UndoTexts().size(), 3u);
  EXPECT_EQ(UndoTexts()[0], "Z-LNK track: Created (Grouped) new fade commands");
  // After a dark one, on again.
  control_->SetEditMode(EditModeZLNKInsertFlash);
  Click(X(9 * kSecond), 50);
  auto flashes = All<TZLNKFlashCommand>(TZLNKLampCommand::ClassDescriptor(), 0);
  ASSERT_EQ(flashes.size(), 1u);
  EXPECT_EQ(flashes[0]->DestBrightness(), 100);
  EXPECT_EQ(UndoTexts()[0], "Z-LNK track: Created (Grouped) new flash commands");

  // One undo takes the flash away again.
  project_->UndoManager().Undo(1);
  // The indexes are rebuilt after the undo and before All looks through the lists again.
  Store().RebuildIndexes(true, true);
  EXPECT_TRUE(All<TZLNKFlashCommand>(TZLNKLampCommand::ClassDescriptor(), 0).empty());
  EXPECT_EQ(Fades().size(), 2u);
}

// Only a fade that switches the lamp off brings a transport, so the slide changes in the dark. The
// transport belongs to the fade's group and keeps to its end while the end is dragged.
TEST_F(ZLNKMouseTest, TheSwitchingOffFadeTakesARelativeTransportAlongItsEnd) {
  Fade(0, 1 * kSecond, kSecond, 100);
  control_->SetEditMode(EditModeZLNKInsertFadesWithTransport);
  // The press makes the fade and its transport, then the 40 px drag lengthens the fade; the
  // transport has to start at the new end, not at the one the press gave.
  DragBy(X(4 * kSecond), 50, {QPoint(40, 0)});
  ASSERT_EQ(Fades().size(), 2u);
  TZLNKLampCommand* off = Fades()[1];
  EXPECT_EQ(off->DestBrightness(), 0);
  auto transports = All<TZLNKTransportCommand>(TZLNKTransportCommand::ClassDescriptor(), 0);
  ASSERT_EQ(transports.size(), 1u);
  EXPECT_TRUE(transports[0]->IsRelative());
  EXPECT_EQ(transports[0]->SlideSteps(), 1);
  EXPECT_EQ(transports[0]->StartTime(), off->StartTime() + off->Duration()) << "moved along with the end";
  EXPECT_EQ(transports[0]->GetInnermostGroupID(), off->GetInnermostGroupID());
  // Index 1, since the drag of the end put its own newer step at index 0.
  EXPECT_EQ(UndoTexts()[1], "Z-LNK track: Created (Grouped) new fade with transport commands");

  // Lit before: no transport.
  Fade(0, 10 * kSecond, kSecond, 0);
  control_->SetEditMode(EditModeZLNKInsertFadesWithTransport);
  // The fade at 10 s ends at 0, so the one inserted at 13 s goes up to 100, and the transport
  // count stays at the one made earlier.
  Click(X(13 * kSecond), 50);
  EXPECT_EQ(Fades().back()->DestBrightness(), 100);
  EXPECT_EQ(All<TZLNKTransportCommand>(TZLNKTransportCommand::ClassDescriptor(), 0).size(), 1u);
}

// Each insert mode is run with devices 0, 3 and 5 selected. A press must make one command per
// device, all at the same time, selected and in one group, with the focus on that of device 0,
// whose track was clicked.
TEST_F(ZLNKMouseTest, OneClickMakesAGroupedCommandPerSelectedDeviceAndFocusesTheOwnOne) {
  for (int32_t d : {0, 3, 5}) Bus().GetDevice(d).SetSelected(true);
  struct {
    int32_t Mode;
    const TCommandClassDescriptor* List;
    const char* Undo;
  } const cases[] = {
      {EditModeZLNKInsertTransport, &TZLNKTransportCommand::ClassDescriptor(),
       "Z-LNK track: Created (Grouped) new transport commands"},
      {EditModeZLNKInsertShutter, &TZLNKShutterCommand::ClassDescriptor(),
       "Z-LNK track: Created (Grouped) new shutter commands"},
      {EditModeZLNKInsertStandby, &TZLNKStandbyCommand::ClassDescriptor(),
       "Z-LNK track: Created (Grouped) new standby commands"},
      {EditModeZLNKInsertRelay, &TZLNKRelaisCommand::ClassDescriptor(),
       "Z-LNK track: Created (Grouped) new relay commands"},
      {EditModeZLNKInsertRS232, &TZLNKRS232Command::ClassDescriptor(),
       "Z-LNK track: Created (Grouped) new RS232 commands"},
      {EditModeZLNKInsertIR, &TZLNKIRCommand::ClassDescriptor(), "Z-LNK track: Created (Grouped) new IR commands"},
      {EditModeZLNKInsertFades, &TZLNKLampCommand::ClassDescriptor(),
       "Z-LNK track: Created (Grouped) new fade commands"},
  };
  int64_t at = 1 * kSecond;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Undo);
    control_->SetEditMode(uint8_t(c.Mode));
    Move(track_, X(at), 50);
    Press(track_, X(at), 50);
    std::vector<TCustomCommand*> made;
    // Checked while the button is still down, as the press has to do all of the creating.
    for (int32_t d : {0, 3, 5}) {
      auto found = All<TCustomCommand>(*c.List, d);
      ASSERT_EQ(found.size(), 1u) << d;
      made.push_back(found[0]);
      EXPECT_EQ(found[0]->StartTime(), at);
      EXPECT_TRUE(found[0]->IsSelected());
    }
    EXPECT_EQ(Store().GetFocusedCommand(), made[0]);
    // Without this check the two comparisons below would also hold for three ungrouped commands
    // sharing the ID -1.
    EXPECT_NE(made[0]->GetInnermostGroupID(), -1);
    EXPECT_EQ(made[1]->GetInnermostGroupID(), made[0]->GetInnermostGroupID());
    EXPECT_EQ(made[2]->GetInnermostGroupID(), made[0]->GetInnermostGroupID());
    EXPECT_EQ(UndoTexts()[0], c.Undo);
    Release(track_, X(at), 50);
    Wait(300);
    Move(track_, X(at), 50);
    Settle();
    // Clear the lists for the next mode.
    Store().DeselectAll();
    // With adding switched on, each SelectCommand joins the selection instead of replacing it, so
    // DeleteSelected removes all three commands. It is switched off again so the next mode starts
    // normally.
    Store().SetAddToSelection(true);
    for (TCustomCommand* m : made) Store().SelectCommand(m);
    Store().SetAddToSelection(false);
    Store().DeleteSelected(false, false);
    // The seven modes insert at 1, 3, 5 and so on up to 13 s.
    at += 2 * kSecond;
  }
  // Device 1 was not selected and must have received nothing.
  auto transports = All<TZLNKTransportCommand>(TZLNKTransportCommand::ClassDescriptor(), 1);
  EXPECT_TRUE(transports.empty());
}

// All selected fades move by one common amount, limited by the fade that reaches the end of the
// range first, so the differences between their levels are kept.
TEST_F(ZLNKMouseTest, TheLevelDragMovesAllSelectedFadesAndStopsAtTheTop) {
  TZLNKLampCommand* grabbed = Fade(0, 1 * kSecond, kSecond, 50);
  TZLNKLampCommand* at30 = Fade(0, 3 * kSecond, kSecond, 30);
  TZLNKLampCommand* at90 = Fade(0, 5 * kSecond, kSecond, 90);
  Select({grabbed, at30, at90});
  // 3 px left of the fade's end lies the level handle; 2 px right of it, as used further down,
  // lies the end-point handle, which also changes the duration.
  const int xHandle = X(2 * kSecond) - 3;
  // 30 px up ask for +30, but the fade at 90 has only 10 left. All three therefore get +10: 50
  // becomes 60, 30 becomes 40 and 90 becomes 100.
  DragBy(xHandle, TZLNKLampCommand::BrightnessToY(50, H()), {QPoint(0, -30)});
  ASSERT_EQ(H(), 100) << "one percent a pixel";
  EXPECT_EQ(grabbed->DestBrightness(), 60);
  EXPECT_EQ(at30->DestBrightness(), 40);
  EXPECT_EQ(at90->DestBrightness(), 100);
  EXPECT_EQ(grabbed->Duration(), kSecond) << "the level handle leaves the duration";
  EXPECT_EQ(UndoTexts()[0], "Z-LNK command: Change brightness");
  // Over the level handle the pointer shows the vertical sizing cursor, right of the end the
  // end-point one.
  Move(track_, xHandle, TZLNKLampCommand::BrightnessToY(60, H()));
  EXPECT_EQ(track_->cursor().shape(), Qt::SizeVerCursor);
  Move(track_, X(2 * kSecond) + 2, TZLNKLampCommand::BrightnessToY(60, H()));
  EXPECT_EQ(track_->cursor().shape(), Qt::SizeAllCursor);
}

// A block runs from the first fade that lights the lamp to the one that brings it to 0, that one
// included. Grabbing the held level between two of its fades selects and moves the whole block.
TEST_F(ZLNKMouseTest, TheHeldAreaGrabsTheWholeLitBlock) {
  TZLNKLampCommand* before = Fade(0, 1 * kSecond, kSecond, 80);
  TZLNKLampCommand* grabbed = Fade(0, 3 * kSecond, kSecond, 60);
  TZLNKLampCommand* lit = Fade(0, 5 * kSecond, kSecond, 40);
  TZLNKLampCommand* dark = Fade(0, 7 * kSecond, kSecond, 0);
  TZLNKLampCommand* after = Fade(0, 9 * kSecond, kSecond, 100);
  // Nothing is selected beforehand, so the selection checked below can only come from the press.
  Select({});
  // Right of the grabbed fade's end, below its level.
  DragBy(X(4.5 * kSecond), H() - 20, {QPoint(100, 0)});
  for (TZLNKLampCommand* f : {before, grabbed, lit, dark}) EXPECT_TRUE(f->IsSelected());
  EXPECT_FALSE(after->IsSelected());
  // 100 px are one second here, so the block moves from 1 s to 2 s.
  EXPECT_EQ(before->StartTime(), 2 * kSecond);
  EXPECT_EQ(dark->StartTime(), 8 * kSecond);
  // The dark fade now ends at 9 s, exactly where this one starts; the neighbour is neither
  // selected nor pushed.
  EXPECT_EQ(after->StartTime(), 9 * kSecond);
}

// The period handle sits one effective period after the start on the bottom rows, the fade-in
// handle one effective fade-in after it on the top rows. Both are dragged well past their limits
// to see where they stop.
TEST_F(ZLNKMouseTest, FlashHandlesStayWithinTheirRanges) {
  auto* flash = Add<TZLNKFlashCommand>(0, 1 * kSecond, 2 * kSecond);
  flash->SetDestBrightness(100);
  flash->SetPeriod(kSecond / 2);
  flash->SetFadeIn(kSecond / 5);
  Select({flash});
  // The period handle, far left: the time resolution (a swing takes two at least).
  DragBy(X(1.5 * kSecond), H() - 2, {QPoint(-200, 0)});
  // The stored period may go down to a single time resolution, while the effective one, which also
  // places the handle, stays at two. The next drag therefore has to grab at EffectivePeriod, not
  // at Period.
  EXPECT_EQ(flash->Period(), flash->GetTimeResolution());
  EXPECT_EQ(flash->EffectivePeriod(), 2 * flash->GetTimeResolution());
  // Far right: the duration.
  DragBy(X(flash->StartTime() + flash->EffectivePeriod()), H() - 2, {QPoint(500, 0)});
  EXPECT_EQ(flash->EffectivePeriod(), flash->Duration());
  // The fade-in handle cannot pass the end.
  DragBy(X(flash->StartTime() + flash->EffectiveFadeIn()), 2, {QPoint(500, 0)});
  // The fade-in may fill the whole flash but not go beyond it.
  EXPECT_EQ(flash->FadeIn(), flash->Duration());
  EXPECT_EQ(UndoTexts()[0], "Z-LNK flash-command: Change fade-in");
}

// The gesture is played step by step instead of with DragBy, because the mouse action and the
// pointer have to be checked while the button is down.
TEST_F(ZLNKMouseTest, TheSlideHandleStepsTenPixelsASlideAndTheEndEdgeMoves) {
  auto* transport = Add<TZLNKTransportCommand>(0, 2 * kSecond, kSecond);
  transport->SetSlideNr(5);
  Select({transport});
  const int grabRow = 8;
  Move(track_, X(2 * kSecond) + 2, grabRow);
  Press(track_, X(2 * kSecond) + 2, grabRow);
  EXPECT_EQ(control_->GetMouseAction(), MouseActionZLNKSlideNumber);
  Wait(250);
  // 25 px up give two whole steps of ten, so slide 5 becomes 7; the 5 px left over change nothing.
  Move(track_, X(2 * kSecond) + 2, grabRow - 25);
  EXPECT_EQ(transport->SlideNr(), 7);
  EXPECT_EQ(Pointer().y(), grabRow) << "back at the grab row";
  Release(track_, Pointer().x(), grabRow);
  Wait(300);
  Move(track_, Pointer().x(), grabRow);
  Settle();
  EXPECT_EQ(UndoTexts()[0], "Z-LNK transport-command: Change slide-no");

  // The end edge only moves it.
  Select({transport});
  const int64_t duration = transport->Duration();
  const int xEnd = X(transport->StartTime() + duration);
  // One pixel inside the end. On a fade such a drag would change the length; a transport keeps its
  // duration and its start moves by the 50 px.
  DragBy(xEnd - 1, grabRow, {QPoint(50, 0)});
  EXPECT_EQ(transport->Duration(), duration);
  EXPECT_EQ(transport->StartTime(), 2 * kSecond + 50 * kPixel);
}

// A plain click looks at the state a relay had before this command and sets the action that
// reverses it, or goes back to Unchange if an action is already set. With Shift the click steps
// through the actions whatever the state was.
TEST_F(ZLNKMouseTest, RelayClicksToggleTheResultAndShiftCyclesTheAction) {
  using R = TZLNKRelaisCommand;
  // The earlier command closes relay 2 at 1 s; the command under test at 3 s starts without an
  // action, so the relay is still closed there.
  auto* closing = Add<R>(0, 1 * kSecond, 0);
  closing->SetRelayAction(2, R::Close);
  auto* relay = Add<R>(0, 3 * kSecond, 0);
  // The device is marked as changed and recomputed by hand, so the clicks start from worked-out
  // states; the last part of the test leaves this out on purpose.
  Bus().GetDevice(0).RelayStatesChanged = true;
  Bus().GetDevice(0).RecomputeRelayStates();
  Select({relay});
  // The command has no duration, yet its box reaches to the right of its start, so 10 px in still
  // hits it.
  const int x = X(3 * kSecond) + 10;
  // Each relay has a quarter of the height: at 100 rows relay 2 starts at 50 and the click lands
  // on 53. The same sum gives 28 for relay 1 and 78 for relay 3.
  const int y = 2 * H() / 4 + 3;  // relay 2's top rows
  const uint8_t cycle[] = {R::Open, R::Close, R::Unchange};
  const int32_t steps = UndoCount();
  for (int i = 0; i < 3; ++i) {
    Click(x, y, Qt::ShiftModifier);
    EXPECT_EQ(relay->GetRelayAction(2), cycle[i]) << i;
  }
  EXPECT_EQ(UndoCount(), steps + 6) << "one step per click";
  EXPECT_EQ(UndoTexts()[0], "Z-LNK track: Change relay command state");
  // Closed before and kept closed: a plain click opens it; again: back to unchanged.
  Click(x, y);
  EXPECT_EQ(relay->GetRelayAction(2), R::Open);
  Click(x, y);
  EXPECT_EQ(relay->GetRelayAction(2), R::Unchange);
  // Open before (relay 1): a click closes it.
  Click(x, H() / 4 + 3);
  EXPECT_EQ(relay->GetRelayAction(1), R::Close);
  // A click changes only the relay of its own row.
  EXPECT_EQ(relay->GetRelayAction(2), R::Unchange);
  // The state before comes from the earlier actions, also before the device has recomputed
  // its states: relay 3 closed before, so a click opens it.
  closing->SetRelayAction(3, R::Close);
  // Shows that the stored state still says open. Had the click relied on it, the result would be
  // Close and not Open.
  ASSERT_EQ(closing->RelayStates[3], 0) << "not recomputed yet";
  Click(x, 3 * H() / 4 + 3);
  EXPECT_EQ(relay->GetRelayAction(3), R::Open);
}

// An unselected bar takes presses only on its frame. The standby bar covers 2 to 4 s of a fade
// from 1 to 5 s, so a press at 3 s can mean either of them, depending on the row.
TEST_F(ZLNKMouseTest, APressInsideAnUnselectedBarReachesTheFadeUnderIt) {
  TZLNKLampCommand* fade = Fade(0, 1 * kSecond, 4 * kSecond, 100);
  auto* standby = Add<TZLNKStandbyCommand>(0, 2 * kSecond, 2 * kSecond);
  Select({});
  Move(track_, X(3 * kSecond), H() - 10);
  Press(track_, X(3 * kSecond), H() - 10);
  EXPECT_EQ(Store().GetFocusedCommand(), fade);
  Release(track_, X(3 * kSecond), H() - 10);
  Wait(300);
  Move(track_, X(3 * kSecond), H() - 10);
  Select({});
  // Focus and selection are cleared so that the second press has to set the focus itself, and the
  // bar is unselected again as in the first half.
  Store().SetFocusedCommand(nullptr);
  // On its frame the bar takes it.
  Move(track_, X(3 * kSecond), 2);
  Press(track_, X(3 * kSecond), 2);
  EXPECT_EQ(Store().GetFocusedCommand(), standby);
  Release(track_, X(3 * kSecond), 2);
}

// Playback is never started here, so the new state can reach the devices only through the direct
// update the edit asks for.
TEST_F(ZLNKMouseTest, AMovedCommandReachesTheDevicesWhileTheShowStands) {
  TZLNKLampCommand* fade = Fade(0, 1 * kSecond, kSecond, 100);
  Select({});
  // Adding the commands may already have caused updates; counting starts with the drag.
  Bus().Updates = 0;
  DragBy(X(1.5 * kSecond), H() - 5, {QPoint(50, 0)});
  EXPECT_EQ(fade->StartTime(), 1 * kSecond + 50 * kPixel);
  EXPECT_GT(Bus().Updates, 0);
  // A click that moves nothing updates nothing.
  Bus().Updates = 0;
  // The click lands in the middle of the fade at its new place, so it does hit a command and still
  // must cause no update.
  Click(X(fade->StartTime() + kSecond / 2), H() - 5);
  EXPECT_EQ(Bus().Updates, 0);
}

// Y-fine: one percent a pixel at any track height, the pointer kept on the new level's row.
TEST_F(ZLNKMouseTest, YFineMovesTheLevelOnePercentAPixelAtAnyHeight) {
  // A taller row makes the two modes differ: at 200 rows a pixel is half a percent, while at the
  // fixture's 100 rows both would give the same level.
  track_->GetTrackPanel()->SetRowHeight(200);
  Settle();
  ASSERT_GT(H(), 150);
  TZLNKYFineWindow window;
  // The window is a local object, so it is taken out again at the end of the test before it goes
  // out of scope.
  SetMehrSpurEditorWindow(&window);
  TZLNKLampCommand* fade = Fade(0, 1 * kSecond, kSecond, 50);
  const int xHandle = X(2 * kSecond) - 3;
  const int y50 = TZLNKLampCommand::BrightnessToY(50, H());
  Select({fade});
  DragBy(xHandle, y50, {QPoint(0, -30)});
  const int32_t plain = fade->DestBrightness();
  EXPECT_EQ(plain, TZLNKLampCommand::YToBrightness(y50 - 30, H())) << "the level at the pointer";
  // 30 px at about half a percent each bring 50 to roughly 65, clearly short of the 80 that Y-fine
  // gives for the same drag.
  EXPECT_LT(plain, 80);
  // Back to 50, so the handle is on row y50 again and both drags start alike.
  fade->SetDestBrightness(50);
  window.yFine = true;
  Select({fade});
  DragBy(xHandle, y50, {QPoint(0, -30)});
  EXPECT_EQ(fade->DestBrightness(), 80);
  // At 200 rows the level 80 lies on row 40, while the drag alone would have left the pointer on
  // row 70; the track has moved it on to the handle.
  EXPECT_EQ(Pointer().y(), TZLNKLampCommand::BrightnessToY(80, H()));
  SetMehrSpurEditorWindow(nullptr);
}

// X-fine: the end steps by the project's fine length, and the pointer follows the end.
TEST_F(ZLNKMouseTest, XFineStepsTheEndByTheFineLengthAndThePointerFollowsIt) {
  // A tenth of a second equals 10 px here, so a fine step cannot be mistaken for the 50 px of the
  // drag.
  engine_->ProjectBlock.XFine_Length = double(kSecond / 10);
  host_.xFine = true;
  TZLNKLampCommand* fade = Fade(0, 1 * kSecond, kSecond, 60);
  Select({fade});
  const int y = TZLNKLampCommand::BrightnessToY(60, H());
  // DragBy sends this as one move, and one move makes one fine step however wide it is: 1 s
  // becomes 1.1 s.
  DragBy(X(2 * kSecond) + 2, y, {QPoint(50, 0)});
  EXPECT_EQ(fade->Duration(), kSecond + kSecond / 10) << "one fine step, not the 50 px";
  // The end-point handle also sets the level; the row did not change, so neither may the level.
  EXPECT_EQ(fade->DestBrightness(), 60);
  EXPECT_EQ(Pointer().x(), X(fade->StartTime() + fade->Duration()));
  // A flash's fade-in handle: the same steps, the pointer on the handle.
  auto* flash = Add<TZLNKFlashCommand>(0, 4 * kSecond, 2 * kSecond);
  flash->SetDestBrightness(100);
  flash->SetPeriod(kSecond / 2);
  flash->SetFadeIn(kSecond / 5);
  Select({flash});
  DragBy(X(flash->StartTime() + flash->EffectiveFadeIn()), 2, {QPoint(60, 0)});
  // One step again, 0.2 s plus 0.1 s, although the move was 60 px wide.
  EXPECT_EQ(flash->FadeIn(), kSecond / 5 + kSecond / 10);
  EXPECT_EQ(Pointer().x(), X(flash->StartTime() + flash->EffectiveFadeIn()));
  host_.xFine = false;
}

// The editor that opens is that of the command under the pointer, whatever was focused.
class TZLNKEditWindow : public IMehrSpurEditorWindow {
 public:
  // Notes which command has the focus at the moment the editor is asked for, as that is the
  // command it would open.
  void EditActualCommand() override { opened.push_back(store ? store->GetFocusedCommand() : nullptr); }
  TCommandListmanager* store = nullptr;
  std::vector<TCustomCommand*> opened;
};

// The flash is first clicked and left selected and focused, then a mark elsewhere is
// double-clicked. The mark must have taken the focus by the time the editor opens, and the editor
// may open only once.
TEST_F(ZLNKMouseTest, ADoubleClickOnAMarkOpensThatMarksEditorNotTheSelectedFlashs) {
  TZLNKEditWindow window;
  window.store = &Store();
  SetMehrSpurEditorWindow(&window);
  auto* flash = Add<TZLNKFlashCommand>(0, 2 * kSecond, kSecond);
  auto* rs232 = Add<TZLNKRS232Command>(0, 6 * kSecond, 0);
  auto* ir = Add<TZLNKIRCommand>(0, 8 * kSecond, 0);
  Settle();
  // The list's type is written out because the two pointers differ in type and a plain braced list
  // would not deduce a common one.
  for (TCustomCommand* mark : std::initializer_list<TCustomCommand*>{rs232, ir}) {
    SCOPED_TRACE(mark == rs232 ? "RS-232" : "infrared");
    window.opened.clear();
    // The flash hovered, clicked and still selected.
    TRect box;
    // Rows are tried from the top until the command's own HitTest accepts one, so the test does
    // not depend on where a box is drawn; the check after the loop fails if no row did.
    int32_t y = 0;
    const int32_t flashX = X(2500 * ShowTimePerMillisecond);
    while (y < H() && !flash->HitTest(*track_, TPoint{flashX, y}, box)) ++y;
    ASSERT_LT(y, H());
    Move(track_, flashX, y);
    Press(track_, flashX, y);
    Release(track_, flashX, y);
    // Without the flash selected and focused the rest would prove nothing, hence the hard
    // assertions.
    ASSERT_TRUE(flash->IsSelected());
    ASSERT_EQ(Store().GetFocusedCommand(), flash);
    // A point of the mark's box.
    const int32_t x = X(mark->StartTime());
    int32_t my = 0;
    while (my < H() && !mark->HitTest(*track_, TPoint{x, my}, box)) ++my;
    ASSERT_LT(my, H());
    // A pause keeps the click on the flash and the first press on the mark from counting as one
    // gesture.
    Wait(600);
    Move(track_, x, my);
    Press(track_, x, my);
    Release(track_, x, my);
    // Qt reports the second press of a double click as MouseButtonDblClick, so the order is press,
    // release, double click, release.
    Send(track_, QEvent::MouseButtonDblClick, QPoint(x, my), Qt::LeftButton, {});
    Release(track_, x, my);
    ASSERT_EQ(window.opened.size(), 1u);
    EXPECT_EQ(window.opened[0], mark);
    Wait(600);
  }
  SetMehrSpurEditorWindow(nullptr);
}

}  // namespace
