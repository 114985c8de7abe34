// The DMX track on the timeline: its class and unit, the header's value line, the inserts of
// the DMX insert mode on one track and on the selected devices' tracks (grouped, one undo
// step), the click handed to a command near the mouse, and dragging a command's value in its
// steps (tens, ones in Y-fine, snapping to 0, held at 255).
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QStringList>

#include "devices/DMX_Manager.h"
#include "devices/forms/DMX_SpurControl.h"
#include "editor/MehrSpur_Component.h"
#include "editor/MouseEditingSupport.h"
#include "editor/SubTracks_SpurControl.h"
#include "foundation/Global_StartupManager.h"
#include "project/CommandList.h"
#include "project/InteractiveEditing.h"
#include "project/MehrSpur_Projekt.h"
#include "project/Undo_Manager.h"

namespace {

using namespace timelinetest;

// MI_Modes_SwapYFineMode as the main window answers it.
class TDMXYFineWindow : public IMehrSpurEditorWindow {
 public:
  // Returns the public flag below, so a test can switch Y-fine between two drags without a main
  // window.
  bool IsYFineModeActive() override { return yFine; }
  bool yFine = false;
};

// Fixture with three DMX tracks at addresses 5, 6 and 9 on a real timeline. The engine gets its
// TDMXManager from AddOutputManagers, and each test works on tracks_ and manager_ by the same
// address.
class DMXSpurControlTest : public EditingTimelineTest {
 protected:
  void SetUp() override {
    EditingTimelineTest::SetUp();
    StartupManager_InitUnit("DMXFormsTest");
    InitUnit_SubTracks_SpurControl();
    InitUnit_DMX_SpurControl();
    RegisterCommandClasses({&TDMXFadeValueCommand::ClassDescriptor(), &TTestBoxCommand::ClassDescriptor()});
    engine_->SetActiveMehrSpurControl(control_);
    manager_ = dynamic_cast<TDMXManager*>(engine_->DMXManager());
    ASSERT_NE(manager_, nullptr);
    for (const int32_t address : {5, 6, 9}) {
      auto* track = static_cast<TDMXSpurControl*>(
          control_->AddTrackOfClass(-1, &TDMXSpurControl::ClassDescriptor(), false, false));
      ASSERT_NE(track, nullptr);
      track->SetAddress(address);
      // ClickTrack presses at y 30, half of this height.
      track->GetTrackPanel()->SetRowHeight(60);
      // A device that is not enabled evaluates to 0 whatever its commands say, so each one is
      // switched on here.
      manager_->Device(address).SetEnabled(true);
      tracks_[address] = track;
    }
    Settle();
  }
  void AddOutputManagers(TEngineOutputManagers& managers) override {
    managers.DMX = std::make_unique<TDMXManager>();
  }
  void TearDown() override {
    // The engine lets go of the control before the units are finalized, which happens in the
    // reverse order of SetUp.
    if (engine_) engine_->SetActiveMehrSpurControl(nullptr);
    FinalizeUnit_DMX_SpurControl();
    FinalizeUnit_SubTracks_SpurControl();
    StartupManager_FinalizeUnit("DMXFormsTest");
    EditingTimelineTest::TearDown();
  }
  // The live fade commands at one address, in list order. An address without a list gives an empty
  // vector, and deleted commands are skipped, so an undone insert does not count.
  std::vector<TDMXFadeValueCommand*> Commands(int32_t address) {
    std::vector<TDMXFadeValueCommand*> found;
    TCommandStoreAccess access(&Store(), false);
    if (TCommandList* list = Store().GetCommandList(&TDMXFadeValueCommand::ClassDescriptor(), address, false))
      for (int32_t i = 0; i < list->Size(); ++i)
        if (auto* c = dynamic_cast<TDMXFadeValueCommand*>(list->At(i)); c && !c->IsDeleted()) found.push_back(c);
    return found;
  }
  // A full click at one x. Every event carries the same point and keys, so no distance is dragged.
  void ClickTrack(TDMXSpurControl* track, int x, Qt::KeyboardModifiers keys = {}) {
    Move(track, x, 30, keys);
    Press(track, x, 30, Qt::LeftButton, keys);
    Wait(20);
    Release(track, x, 30, Qt::LeftButton, keys);
    Wait(300);
    Move(track, x, 30, keys);
    Settle();
  }
  // The control takes the mode before the tracks are told, so a track that asks the control in
  // EditModeChanged finds the new one.
  void InsertMode() {
    control_->SetEditMode(EditModeDMXInsertFades);
    for (auto& [address, track] : tracks_) track->EditModeChanged();
  }

  TDMXManager* manager_ = nullptr;
  std::map<int32_t, TDMXSpurControl*> tracks_;
};

TEST_F(DMXSpurControlTest, CommandsAndTracksNameOneRegisteredClass) {
  const TTrackClassDescriptor* trackClass = &TDMXSpurControl::ClassDescriptor();
  EXPECT_EQ(TDMXFadeValueCommand::ClassDescriptor().GetSpurControlClass(), trackClass);
  EXPECT_EQ(FindTrackClassByName("TDMXSpurControl"), trackClass);
  EXPECT_TRUE(trackClass->CanCreate());
  EXPECT_EQ(TDMXSpurControl::ClassDescriptor().GetMaxTrackAddress(), 99);
  EXPECT_EQ(TDMXSpurControl::ClassDescriptor().GetTrackTypeName(), "DMX");
  EXPECT_EQ(TDMXFadeValueCommand::ClassDescriptor().GetSubTrackIndex(), 0);
  EXPECT_EQ(tracks_[5]->GetCommandClassCount(), 1);
  // The unit is taken down in the middle of the test and set up again two lines on, which leaves
  // TearDown a unit to finalize.
  FinalizeUnit_DMX_SpurControl();
  EXPECT_FALSE(DMXSpurControlClass().CanCreate()) << "the plain class stands in again";
  InitUnit_DMX_SpurControl();
  EXPECT_EQ(&DMXSpurControlClass(), trackClass);
}

TEST_F(DMXSpurControlTest, TheHeaderShowsTheDevicesValueAndName) {
  // A command of no length at time 0 has reached its value at once, so the evaluation at one
  // second gives the full 180.
  auto* set = Add<TDMXFadeValueCommand>(5, 0, 0);
  set->SetValue(0, 180);
  TDMXDevice& device = manager_->Device(5);
  // What the DMX thread does each pass.
  device.EvaluateAt(&Store(), kSecond);
  EXPECT_EQ(tracks_[5]->ValueLine(), "Value: 180");
  EXPECT_TRUE(device.Changed);
  tracks_[5]->UpdateHeaderAndCursor();
  EXPECT_FALSE(device.Changed) << "cleared once the header has taken it";
  EXPECT_FALSE(device.SettingsChanged);
  QImage image(tracks_[5]->GetHeaderPanel()->size(), QImage::Format_ARGB32);
  tracks_[5]->GetHeaderPanel()->render(&image);
  EXPECT_EQ(tracks_[5]->HeaderHint, "DMX-device 5\r\n Value: 180");
  EXPECT_EQ(tracks_[5]->GetNameButton()->text(), "DMX-device 5");
  // Disabling from the header drops the device.
  tracks_[5]->SetTrackEnabled(false);
  EXPECT_FALSE(device.Enabled());
  // The command with 180 is still in the store; the 0 comes from the disabled device alone.
  EXPECT_EQ(device.EvaluateAt(&Store(), kSecond), 0);
  tracks_[5]->UpdateHeaderHint();
  EXPECT_EQ(tracks_[5]->HeaderHint, "DMX status:");
}

// From track to device the selection passes at once. From device to track it arrives with
// UpdateHeaderAndCursor, so that is called before the track is asked.
TEST_F(DMXSpurControlTest, SelectionFollowsTheDevices) {
  tracks_[6]->SetTrackSelected(true);
  EXPECT_TRUE(manager_->Device(6).Selected());
  manager_->Device(9).SetSelected(true);
  tracks_[9]->UpdateHeaderAndCursor();
  EXPECT_TRUE(tracks_[9]->IsTrackSelected());
}

TEST_F(DMXSpurControlTest, AnInsertClickOnOneTrackMakesOneCommand) {
  InsertMode();
  ClickTrack(tracks_[5], X(3 * kSecond), Qt::ControlModifier);
  ASSERT_EQ(Commands(5).size(), 1u);
  EXPECT_TRUE(Commands(6).empty());
  EXPECT_EQ(Commands(5)[0]->StartTime(), 3 * kSecond);
  EXPECT_FLOAT_EQ(Commands(5)[0]->GetValue(0), 0.0f) << "the default values";
  EXPECT_EQ(Store().GetFocusedCommand(), Commands(5)[0]);
  // The grouped insert below also ends at 2, and there Undo(1) removes everything the click made,
  // so one click adds one entry.
  EXPECT_EQ(UndoCount(), 2);
  EXPECT_EQ(LastUndoDescription(), TDMXSpurControl::kInsertUndoName);
}

// The click lands on track 5 only; tracks 6 and 9 get their commands because they are selected,
// all at the clicked time.
TEST_F(DMXSpurControlTest, OnASelectedTrackTheSelectedDevicesGetGroupedCommandsInOneUndoStep) {
  for (const int32_t a : {5, 6, 9}) tracks_[a]->SetTrackSelected(true);
  InsertMode();
  ClickTrack(tracks_[5], X(2 * kSecond), Qt::ControlModifier);
  std::vector<TDMXFadeValueCommand*> made;
  for (const int32_t a : {5, 6, 9}) {
    ASSERT_EQ(Commands(a).size(), 1u) << a;
    made.push_back(Commands(a)[0]);
    EXPECT_EQ(made.back()->StartTime(), 2 * kSecond);
    EXPECT_TRUE(made.back()->IsSelected());
  }
  // -1 stands for no group. Without this check three ungrouped commands would pass the two
  // comparisons that follow.
  EXPECT_NE(made[0]->GetInnermostGroupID(), -1);
  EXPECT_EQ(made[0]->GetInnermostGroupID(), made[1]->GetInnermostGroupID());
  EXPECT_EQ(made[0]->GetInnermostGroupID(), made[2]->GetInnermostGroupID());
  EXPECT_EQ(UndoCount(), 2) << "one step";
  EXPECT_EQ(LastUndoDescription(), "DMX track: Created (Grouped) new fade-value commands");
  project_->UndoManager().Undo(1);
  // Commands() reads the store's lists, so they are rebuilt after the undo before it looks.
  Store().RebuildIndexes(true, true);
  for (const int32_t a : {5, 6, 9}) EXPECT_TRUE(Commands(a).empty()) << a;
}

TEST_F(DMXSpurControlTest, AClickNearACommandIsHandedToIt) {
  auto* command = Add<TDMXFadeValueCommand>(5, 3 * kSecond, kSecond);
  command->SetValue(0, 12);
  InsertMode();
  // A click on the command is the command's, also in the insert mode: no new command.
  ClickTrack(tracks_[5], X(3 * kSecond + kSecond / 2), Qt::ControlModifier);
  EXPECT_EQ(Commands(5).size(), 1u);
  EXPECT_TRUE(command->IsSelected());
}

// The 5 px either side choose the commands offered the click; each takes it only on its own
// hit range, a pixel beside a set command.
TEST_F(DMXSpurControlTest, AClickBesideASetCommandIsHandedToItAndFartherInserts) {
  auto* command = Add<TDMXFadeValueCommand>(5, 3 * kSecond, 0);  // a set command: no width of its own
  command->SetValue(0, 40);
  InsertMode();
  struct TCase {
    int dx;
    // The total expected at address 5 after this click, not the number added. The inserting case
    // comes last, so the earlier clicks meet the set command alone.
    size_t commands;
  };
  // Each click in turn, deselecting in between; a new command counts from then on.
  for (const TCase c : {TCase{1, 1}, TCase{-1, 1}, TCase{3, 2}}) {
    // Otherwise the selection left by the previous click would satisfy IsSelected() below.
    Store().DeselectAll();
    ClickTrack(tracks_[5], X(3 * kSecond) + c.dx, Qt::ControlModifier);
    EXPECT_EQ(Commands(5).size(), c.commands) << c.dx << " px";
    if (c.commands == 1) {
      EXPECT_TRUE(command->IsSelected()) << c.dx << " px";
    }
  }
  // The set command at 3 s comes first in the list, so index 1 is the new one, three pixels' worth
  // of time later.
  EXPECT_EQ(Commands(5)[1]->StartTime(), 3 * kSecond + 3 * kPixel);
}

TEST_F(DMXSpurControlTest, DraggingAValueMovesItInTensOrInOnesInYFineAndSnapsToZero) {
  TDMXYFineWindow window;
  // The window lives on this test's stack, so it is unregistered at the end before it goes out of
  // scope.
  SetMehrSpurEditorWindow(&window);
  auto* command = Add<TDMXFadeValueCommand>(5, 2 * kSecond, 2 * kSecond);
  auto* other = Add<TDMXFadeValueCommand>(6, 2 * kSecond, 2 * kSecond);
  struct TCase {
    float from;
    int pixelsUp;
    bool yFine;
    float expected, otherExpected;
  };
  // Ten pixels make one step. 50 dragged up 30 gives 80; in Y-fine 20 down takes off only 2,
  // giving 48. 15 less 10 leaves 5, which snaps to 0, and 250 plus 20 is held at 255. The other
  // command starts at 100 and is limited by its own value, so it still gets the whole 20 in the
  // last case.
  const TCase cases[] = {
      {50, 30, false, 80, 130},    // three steps of 10, the other selected command too
      {50, -20, true, 48, 98},     // Y-fine: steps of 1
      {15, -10, false, 0, 90},     // closer than a step to 0 becomes 0
      {250, 20, false, 255, 120},  // held at 255
  };
  for (const TCase& c : cases) {
    command->SetValue(0, c.from);
    // Set anew for each case, since the drag before has moved it.
    other->SetValue(0, 100);
    window.yFine = c.yFine;
    // Both are selected so the drag moves both; the focused one is the one whose picker is
    // grabbed.
    Select({command, other});
    Store().SetFocusedCommand(command);
    SetFadeValuesPickerMode(0);
    const QPoint at = FadeValuesPickerRect(*command, *tracks_[5]).center();
    Move(tracks_[5], at.x(), at.y());
    Press(tracks_[5], at.x(), at.y());
    EXPECT_EQ(control_->GetMouseAction(), 23) << c.from;
    Wait(250);
    // Screen y grows downward, so a positive pixelsUp is subtracted and raises the value.
    Move(tracks_[5], at.x(), at.y() - c.pixelsUp);
    // The release reports the starting height again, yet the expected values are those of the
    // move: the button coming up must not change them.
    Release(tracks_[5], at.x(), at.y());
    Settle();
    EXPECT_FLOAT_EQ(command->GetValue(0), c.expected) << c.from << " by " << c.pixelsUp;
    EXPECT_FLOAT_EQ(other->GetValue(0), c.otherExpected) << c.from << " by " << c.pixelsUp;
  }
  SetMehrSpurEditorWindow(nullptr);
}

}  // namespace

namespace {

// Captions in menu order without the separators, so a whole menu can be compared as one joined
// string.
QStringList DMXMenuCaptions(QMenu* menu) {
  QStringList captions;
  for (QAction* entry : menu->actions())
    if (!entry->isSeparator()) captions << entry->text();
  return captions;
}

// The DMX track's popup and its header's, as the other tracks have theirs.
TEST_F(DMXSpurControlTest, TheTrackAndItsHeaderHaveTheirPopups) {
  // All three tracks share a single menu object.
  for (auto& [address, track] : tracks_) EXPECT_EQ(track->PopupMenu.data(), DMXSpurPopupMenu());
  EXPECT_EQ(DMXSpurPopupMenu()->objectName().toStdString(), "PopupMenu_DMXSpur");
  EXPECT_EQ(DMXMenuCaptions(DMXSpurPopupMenu()).join("|").toStdString(),
            "- DMX-track -|Normal editing|Insert DMX command|Rectangle select|Area|Save as macro...|Cut|Copy|Paste|"
            "Delete");
  QMenu* header = DMXSpurHeaderPopupMenu();
  EXPECT_EQ(header->objectName().toStdString(), "PopupMenu_HeaderPanel_DMXSpur");
  EXPECT_EQ(DMXMenuCaptions(header).join("|").toStdString(),
            "- DMX-track-header -|minimum size|standard size|big size|fit to window|(un)select track|"
            "(un)select all tracks|(un)select all DMX-tracks|Add / Remove tracks...");
  // The signal is emitted by hand in place of a right click. Control returns while the menu is
  // open, so its visibility can be checked and it can then be hidden.
  emit tracks_[6]->GetHeaderPanel()->customContextMenuRequested(QPoint(4, 4));
  Settle();
  EXPECT_TRUE(header->isVisible());
  header->hide();
}

}  // namespace
