// The marked area, the command selection and the edit commands of the main window: on a
// test timeline the area and selection commands, the group toggle, the split of a wave
// reference and the edits that wait; on a project loaded from its file undo and redo from the
// menu, cut, copy and paste, the transports made relative as an undo step, and the command
// editor dialog that goes with its project.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <filesystem>
#include <map>
#include <tuple>

#include "MainWindowTestSupport.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Globale_ProgramState.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "project/MehrSpur_Projekt.h"
#include "project/SearchPath_Manager.h"
#include "ui/CustomCommandEditor_DLG.h"
#include "ui/FileNotFound_DLG.h"

namespace mainwindowtest {
namespace {

namespace fs = std::filesystem;
using timelinetest::TTestBoxCommand;
using timelinetest::TTestSpurControl;

// The wave and Z-LNK classes as the peers answer for them: the test box commands stand in,
// their wave fields and transport flags kept here.
class TCommandKindPeers : public TRecordingPeers {
 public:
  struct TWave {
    // The fades are times in the unit of kSecond, whereas playFrom counts samples; the split test
    // adds a number of seconds times the sample rate to it.
    int64_t fadeIn = 0, fadeOut = 0, playFrom = 0;
  };
  // A command counts as a wave reference once it has an entry in waves. count() adds none, while
  // the operator[] in the getters and setters below does, so merely reading a fade turns a command
  // into a wave reference.
  bool IsWaveReference(const TCustomCommand* c) override { return waves.count(c) != 0; }
  int64_t GetWaveReferenceFadeOut(TCustomCommand& c) override { return waves[&c].fadeOut; }
  void SetWaveReferenceFadeOut(TCustomCommand& c, int64_t v) override { waves[&c].fadeOut = v; }
  void SetWaveReferenceFadeIn(TCustomCommand& c, int64_t v) override { waves[&c].fadeIn = v; }
  int64_t GetWaveReferencePlayFrom(TCustomCommand& c) override { return waves[&c].playFrom; }
  void SetWaveReferencePlayFrom(TCustomCommand& c, int64_t v) override { waves[&c].playFrom = v; }
  TCustomCommand* NewWaveReferenceLike(TCustomCommand& c) override {
    // The new command is made in the store of the one it resembles, so both parts of a split
    // belong to the same project.
    TCustomCommand* part = NewCommand<TTestBoxCommand>(c.Store());
    waves[part] = {9, 9, 9};  // whatever the split does not set stays visible
    return part;
  }
  // True for any command, so tests can use ordinary commands as transports.
  bool IsSlideTransportCommand(const TCustomCommand*) override { return true; }
  // Kept by GUID and not by pointer, so a test can compare the whole map with plain numbers.
  void SetTransportRelative(TCustomCommand& c, bool relative) override { relativeOf[c.CommandGUID()] = relative; }

  // The keys are plain pointers, so an entry means something only while its command lives.
  std::map<const TCustomCommand*, TWave> waves;
  std::map<int32_t, bool> relativeOf;
};

class EditTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    window_->show();
    control_ = OpenTestProject();
    control_->SetMax(600 * kSecond);
    // Four tracks allow the addresses 0 to 3 for the commands the tests add.
    for (int i = 0; i < 4; ++i) control_->AddTrackOfClass(-1, &TTestSpurControl::ClassDescriptor(), false, false);
    Start();
  }
  TCommandListmanager& Store() { return project_->Store(); }
  // The commands left (a deleted one is freed once the store is left).
  int32_t Live() {
    // The indexes are rebuilt first so that the walk sees the current list; commands marked as
    // deleted may still be in it and are not counted.
    Store().RebuildIndexes(true, false);
    int32_t count = 0;
    for (TCustomCommand* c = Store().GetFirstCommand(); c; c = c->NextCommand()) count += c->IsDeleted() ? 0 : 1;
    return count;
  }
  void SelectOnly(std::initializer_list<TCustomCommand*> commands) {
    Store().DeselectAll();
    // Adding to the selection is switched on just for the loop, so the commands add up, and off
    // again so that later selections in the test behave normally.
    Store().SetAddToSelection(true);
    for (TCustomCommand* c : commands) c->SetSelected(true);
    Store().SetAddToSelection(false);
  }

  TMehrSpurControl* control_ = nullptr;
};

TEST_F(EditTest, AreaCommandsAndWhatTheAreaButtonRepeats) {
  // A lambda and not a stored pair, so each check reads the area afresh.
  const auto area = [&] { return std::pair{control_->GetAreaStart(), control_->GetAreaStop()}; };
  control_->SetLocator(5 * kSecond);
  window_->Area_StartToLocator();
  EXPECT_EQ(area(), std::pair(5 * kSecond, control_->GetMax())) << "no area: from the locator to the end";
  window_->Area_UnMark();
  EXPECT_EQ(area(), std::pair(5 * kSecond, 5 * kSecond)) << "the area goes, its start stays";
  EXPECT_EQ(window_->DoLastTarget("Action_Tracks_Area_DoLastArea"), window_->Action("Action_Area_CreateWithTheMouse"));
  // The empty area still has its start at 5 s, yet it counts as no area: the new one begins at 0
  // and not at the old start.
  window_->Area_EndToLocator();
  EXPECT_EQ(area(), std::pair(int64_t(0), 5 * kSecond)) << "no area: from 0 to the locator";

  // Over the selected commands: 3 .. 12 s, also when the end lies before the old start.
  control_->SetAreaStart(50 * kSecond);
  control_->SetAreaStop(60 * kSecond);
  // The late command ends at 10 + 2 = 12 s and the early one begins at 3 s, so the area needs the
  // smallest start and the largest end of the selection. The late one is also added first, so
  // taking the first command's start would fail.
  TCustomCommand* late = project_->Add(0, 10 * kSecond, 2 * kSecond);
  TCustomCommand* early = project_->Add(1, 3 * kSecond, 1 * kSecond);
  window_->Area_OverSelectedCommands();
  EXPECT_EQ(area(), std::pair(50 * kSecond, 60 * kSecond)) << "nothing selected: unchanged";
  SelectOnly({late, early});
  window_->Area_OverSelectedCommands();
  EXPECT_EQ(area(), std::pair(3 * kSecond, 12 * kSecond));
  EXPECT_EQ(window_->DoLastTarget("Action_Tracks_Area_DoLastArea"), window_->Action("Action_Area_OverSelectedCommands"));

  window_->Area_MarkAll();
  EXPECT_EQ(area(), std::pair(int64_t(0), control_->GetMax()));
  window_->Area_StartToZero();
  control_->SetAreaStart(7 * kSecond);
  window_->Area_StopToEnd();
  EXPECT_EQ(area(), std::pair(7 * kSecond, control_->GetMax()));

  // The area button: no area command while the program is busy.
  SetProgramBusy(true);
  // Were it not refused, the area would shrink to 7 s .. 7 s.
  window_->Area_UnMark();
  SetProgramBusy(false);
  EXPECT_EQ(area(), std::pair(7 * kSecond, control_->GetMax()));
}

TEST_F(EditTest, SelectionCommandsAndTheirGuards) {
  TCustomCommand* a = project_->Add(0, 2 * kSecond, 1 * kSecond);
  TCustomCommand* b = project_->Add(1, 8 * kSecond, 1 * kSecond);
  TCustomCommand* c = project_->Add(2, 15 * kSecond, 1 * kSecond);
  window_->Select_All();
  EXPECT_EQ(Store().SelectedCount(), 3);
  window_->Select_None();
  EXPECT_EQ(Store().SelectedCount(), 0);
  EXPECT_EQ(window_->DoLastTarget("Action_Edit_Commands_Select_DoLastSelect"),
            window_->Action("Action_Commands_Select_None"));
  // At 7 s the locator lies after the first command, which ends at 3 s, and before the others,
  // which start at 8 and 15 s.
  control_->SetLocator(7 * kSecond);
  window_->Select_RightOfLocator();
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  EXPECT_TRUE(c->IsSelected());
  control_->SetAreaStart(1 * kSecond);
  control_->SetAreaStop(10 * kSecond);
  // The area from 1 to 10 s holds the first two commands. The third was selected until now and
  // must drop out, so the area replaces the selection and does not add to it.
  window_->Select_CommandsInArea();
  EXPECT_TRUE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  EXPECT_FALSE(c->IsSelected());
  // The area selection came last, yet the button still repeats the one before it.
  EXPECT_EQ(window_->DoLastTarget("Action_Edit_Commands_Select_DoLastSelect"),
            window_->Action("Action_Commands_Select_RightOfLocator"))
      << "the area selection is not remembered";

  // Nothing while a project loads; locked, the area selection still works.
  engine_->ProjectLoading = true;
  window_->Select_None();
  // The two are those of the area selection; the refused call leaves them as they were.
  EXPECT_EQ(Store().SelectedCount(), 2) << "SHIFT+A while a project loads";
  engine_->ProjectLoading = false;
  window_->Action_EditMode_LockExecute();  // locking deselects
  // With the end at 20 s the area also takes in the third command, which ends at 16 s, hence the
  // three selected below.
  control_->SetAreaStop(20 * kSecond);
  window_->Select_All();
  EXPECT_EQ(Store().SelectedCount(), 0) << "locked";
  window_->Select_CommandsInArea();
  EXPECT_EQ(Store().SelectedCount(), 3);
  window_->Select_RectangleWithMouse();
  // Mode 0 is the locked state, an unlocked project being in mode 1; the call must not lead out of
  // the lock.
  EXPECT_EQ(control_->GetEditMode(), 0);
}

TEST_F(EditTest, TheGroupToggleGroupsAMixedSelectionAndUngroupsOneGroup) {
  TCustomCommand* a = project_->Add(0, 2 * kSecond, 1 * kSecond);
  TCustomCommand* b = project_->Add(1, 8 * kSecond, 1 * kSecond);
  SelectOnly({a, b});
  // The same command is called three times on an unchanged selection. What it does depends on the
  // groups it finds: no common group makes one, exactly one common group is dissolved.
  window_->Edit_GroupUnGroup();
  EXPECT_GT(a->GetInnermostGroupID(), 0);
  EXPECT_EQ(a->GetInnermostGroupID(), b->GetInnermostGroupID());
  window_->Edit_GroupUnGroup();
  EXPECT_EQ(a->GetInnermostGroupID(), -1) << "exactly one group: ungrouped";
  EXPECT_EQ(b->GetInnermostGroupID(), -1);
  window_->Edit_GroupUnGroup();
  EXPECT_GT(a->GetInnermostGroupID(), 0) << "and grouped again";
  window_->Edit_TotalUngroup();
  // The whole list of groups is empty, which says more than an innermost group of -1 alone.
  EXPECT_TRUE(a->GroupIDs().empty());
}

TEST_F(EditTest, SplittingAWaveReferenceAtTheLocator) {
  TCommandKindPeers peers;
  SetMehrspurEditorPeers(&peers);
  TCustomCommand* wave = project_->Add(1, 20 * kSecond, 10 * kSecond);
  // In the order of the fields: fade-in, fade-out, start sample. All three differ from 0 and from
  // each other, so a mixed-up field shows.
  peers.waves[wave] = {500 * 10000, 2 * kSecond, 1000};
  SelectOnly({wave});
  // The split works on the focused command, so selecting it is not enough.
  Store().SetFocusedCommand(wave);

  // On the command's edges it is refused.
  for (const int64_t locator : {20 * kSecond, 30 * kSecond}) {
    // The command covers 20 to 30 s. At either edge one of the parts would have no length, so
    // neither edge counts as inside.
    control_->SetLocator(locator);
    EXPECT_FALSE(window_->LocatorInsideFocusedCommand());
    window_->MI_WRCommand_SplitatlocatorClick();
    EXPECT_EQ(wave->Duration(), 10 * kSecond) << locator;
  }

  // 4 s into the command: the first part keeps 4 of the 10 s and the new one gets the other 6,
  // starting at 24 s.
  control_->SetLocator(24 * kSecond);
  EXPECT_TRUE(window_->LocatorInsideFocusedCommand());
  window_->MI_WRCommand_SplitatlocatorClick();
  EXPECT_EQ(wave->StartTime(), 20 * kSecond);
  EXPECT_EQ(wave->Duration(), 4 * kSecond);
  EXPECT_EQ(peers.waves[wave].fadeOut, 0) << "the first part has no fade-out";
  EXPECT_FALSE(wave->IsSelected());
  ASSERT_EQ(Store().SelectedCount(), 1);
  TCustomCommand* part = Store().GetSelected(0);
  ASSERT_NE(part, wave);
  EXPECT_EQ(part->Address(), 1);
  EXPECT_EQ(part->StartTime(), 24 * kSecond);
  EXPECT_EQ(part->Duration(), 6 * kSecond);
  // The new part has to go on playing where the first one stops: at a rate of 48000 that is 1000 +
  // 4 * 48000 = 193000.
  EXPECT_EQ(peers.waves[part].playFrom, 1000 + 4 * engine_->MixerSampleRate()) << "4 s of samples on";
  EXPECT_EQ(peers.waves[part].fadeOut, 2 * kSecond) << "takes over the fade-out";
  // New parts start with 9 in each field, so the 0 proves that the split cleared the fade-in;
  // otherwise the sound would fade at the seam.
  EXPECT_EQ(peers.waves[part].fadeIn, 0);
  EXPECT_EQ(part->GetCommandList(), wave->GetCommandList());

  // Locked, nothing is split.
  Store().SetFocusedCommand(part);
  // 26 s lies inside the new part, which runs from 24 to 30 s, so only the lock can be what
  // prevents this split.
  control_->SetLocator(26 * kSecond);
  window_->Action_EditMode_LockExecute();
  window_->MI_WRCommand_SplitatlocatorClick();
  EXPECT_EQ(part->Duration(), 6 * kSecond);
  // The fixture's peers come back before the local ones go out of scope, as the registration holds
  // only a pointer.
  SetMehrspurEditorPeers(&peers_);
}

TEST_F(EditTest, PasteEntersThePlacingModeAndDeleteWaitsForAFreeCamera) {
  // The condition is set for the class and not for this control, so it is taken back below, or it
  // would reach into later tests.
  TMehrSpurControl::SetEditModeCondition(4, [](TMehrSpurControl&) { return true; });
  window_->Edit_Paste();
  EXPECT_EQ(control_->GetEditMode(), 4) << "also without a clipboard file: the mode decides";
  TMehrSpurControl::SetEditModeCondition(4, nullptr);
  control_->SetEditMode(1);

  class TCameraPeers : public TRecordingPeers {
   public:
    bool IsActualCameraFree() override { return free; }
    bool free = true;
  } peers;
  SetMehrspurEditorPeers(&peers);
  TCustomCommand* a = project_->Add(0, 2 * kSecond, 1 * kSecond);
  SelectOnly({a});
  window_->Edit_Delete();
  // The same key serves two purposes, so while the camera is free the command must survive.
  EXPECT_EQ(Live(), 1) << "DEL steers the free camera";
  peers.free = false;
  // Emptied so that the comparison below sees only what the second call asked.
  dialogs_.messages.clear();
  window_->Edit_Delete();
  EXPECT_EQ(Live(), 0);
  EXPECT_EQ(dialogs_.messages, std::vector<std::string>{"Are you sure?|All selected commands will be removed!"});
  SetMehrspurEditorPeers(&peers_);
}

TEST_F(EditTest, TheWindowAnswersTheCommandEditingOfEveryStore) {
  EXPECT_EQ(GetCommandEditingHost(), window_.get());
  // Used through the interface, as the stores do, so the test covers the path from a store to the
  // window's actions.
  ICommandEditingHost& host = Store().EditingHost();
  QAction* snap = window_->Action("Action_Modes_SwapSnapMode");
  snap->setChecked(true);
  EXPECT_TRUE(host.IsSnapModeActive());
  snap->setChecked(false);
  // The host's answer follows the tick of the action each time; a remembered value would still say
  // true here.
  EXPECT_FALSE(host.IsSnapModeActive());
  window_->Action("Action_Modes_SwapXFineMode")->setChecked(true);
  EXPECT_TRUE(host.IsXFineModeActive());
  // The other direction: a store switches the mode and the window's action takes on the tick.
  host.SetSingleModeActive(true);
  EXPECT_TRUE(window_->Action("Action_Modes_SingleMode")->isChecked());
  // The modifier is set through a test hook, so the result does not depend on the keyboard of the
  // machine.
  SetKeyboardModifiersForTests(Qt::ControlModifier);
  EXPECT_TRUE(host.IsControlKeyDown());
  engine_->MacroLoading = true;
  EXPECT_TRUE(host.IsDroppingCommands());
  engine_->MacroLoading = false;
}

// ---- On a project loaded from its file ----

class EditProjectTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    StartProjectServices();
    // The clipboard is a file; this one lies in the test's own directory, so cutting and clearing
    // do not touch a user's clipboard.
    SetClipboardFileName((env_.Dir("config") / "Clipboard.MOX_Macro").string());
    const fs::path shows = env_.Dir("data") / "shows";
    fs::create_directories(shows);
    fileName_ = (shows / "show_a.MOX_Project_ORVEL").string();
    // The test works on a copy, since the project is opened for editing and the fixture has to
    // stay as it is.
    fs::copy_file(fs::path(ORVEL_FIXTURES_DIR) / "mainwindow" / "show_a.MOX_Project_ORVEL", fileName_);
    MainWindowList.push_back(window_.get());
    window_->show();
    // A failed ASSERT in SetUp makes the framework skip the test body, so the tests may use
    // control_ and project_ without checking them.
    ASSERT_NE(GlobalMehrspurProjektDateiManager->OpenProject(fileName_, false, false, false), nullptr);
    control_ = window_->ActiveMehrSpurControl();
    project_ = window_->ProjectOf(control_);
    ASSERT_NE(project_, nullptr);
    Start();
    window_->Action_EditMode_UnLockExecute();  // a project opens locked
    ASSERT_EQ(control_->GetEditMode(), 1);
    Pass(250);
    window_->FormActivate();  // the editor is the window used last
  }
  void TearDown() override {
    // The window, and with it the open project, goes first, while the services are still running.
    window_.reset();
    StopProjectServices();
    ClearClipboardFileName();
    MainWindowTest::TearDown();
  }
  using TCommandRecord = std::tuple<int32_t, int32_t, int64_t, int64_t>;  // GUID, address, start, duration
  // A comparable picture of the project: two calls give equal vectors when the same commands stand
  // at the same places. Sorting by GUID makes the order in the store irrelevant, which undo need
  // not restore.
  std::vector<TCommandRecord> Commands() {
    std::vector<TCommandRecord> records;
    TCommandListmanager& store = project_->Store();
    store.RebuildIndexes(true, false);
    for (TCustomCommand* c = store.GetFirstCommand(); c; c = c->NextCommand())
      if (!c->IsDeleted()) records.emplace_back(c->CommandGUID(), c->Address(), c->StartTime(), c->Duration());
    std::sort(records.begin(), records.end());
    return records;
  }
  // Searches the menu itself and not the window's actions, so an entry missing from the menu gives
  // nullptr even if its action exists.
  QAction* MenuAction(const char* menu, const char* name) {
    for (QAction* a : window_->Menu(menu)->actions())
      if (a->objectName() == name) return a;
    return nullptr;
  }

  std::string fileName_;
  TMehrSpurControl* control_ = nullptr;
  TMehrSpurProjekt* project_ = nullptr;
};

TEST_F(EditProjectTest, UndoAndRedoFromTheMenuRestoreTheExactCommands) {
  const std::vector<TCommandRecord> loaded = Commands();
  ASSERT_EQ(loaded.size(), 2u);
  window_->Action("Action_Commands_Select_All")->trigger();
  Pass(250);  // the refresh enables the commands on the selection
  window_->Action("Action_Edit_Delete")->trigger();  // asked and answered with OK
  EXPECT_TRUE(Commands().empty());
  Pass(250);
  QAction* undo = MenuAction("MI_Main_Edit", "Action_Edit_Undo");
  QAction* redo = MenuAction("MI_Main_Edit", "Action_Edit_Redo");
  ASSERT_NE(undo, nullptr);
  ASSERT_NE(redo, nullptr);
  // trigger() does nothing on a disabled action, so without this check a missing refresh would
  // look like a failing undo.
  ASSERT_TRUE(undo->isEnabled());
  undo->trigger();
  // The GUIDs are compared too, so undo must bring back the same commands and not new ones like
  // them.
  EXPECT_EQ(Commands(), loaded);
  Pass(250);
  ASSERT_TRUE(redo->isEnabled());
  redo->trigger();
  EXPECT_TRUE(Commands().empty());
  Pass(250);
  undo->trigger();
  EXPECT_EQ(Commands(), loaded);

  // Only while the editor was the window used last.
  TRecordingWindow* other = AddWindow("FormWaveEditor", 3);
  other->FormActivate();
  // The last step was an undo, so a redo is waiting; only the other window's activation can hold
  // it back.
  window_->Edit_Redo();
  EXPECT_EQ(Commands(), loaded) << "the wave editor was active last";
}

TEST_F(EditProjectTest, CutCopyAndTheClipboard) {
  window_->Select_All();
  window_->Edit_Copy();
  ASSERT_TRUE(GlobalMehrspurProjektDateiManager->ClipboardFileExists());
  EXPECT_EQ(Commands().size(), 2u);
  window_->Edit_Clearclipboard();
  EXPECT_FALSE(GlobalMehrspurProjektDateiManager->ClipboardFileExists());
  // Selected anew, so the cut does not depend on what the copy left of the selection.
  window_->Select_All();
  window_->Edit_Cut();
  EXPECT_TRUE(GlobalMehrspurProjektDateiManager->ClipboardFileExists());
  EXPECT_TRUE(Commands().empty());
  // Locked, nothing goes to the clipboard.
  window_->Edit_Clearclipboard();
  window_->Action_EditMode_LockExecute();
  window_->Edit_Copy();
  EXPECT_FALSE(GlobalMehrspurProjektDateiManager->ClipboardFileExists());
}

TEST_F(EditProjectTest, MakingTransportsRelativeIsAnUndoStep) {
  TCommandKindPeers peers;
  SetMehrspurEditorPeers(&peers);
  window_->Select_All();
  // The count is taken relative to this, so entries from opening the project do not matter.
  const int32_t before = project_->UndoManager().UndoCount();
  window_->MI_PSTCommand_SelectedToSlideStepsClick();
  // The keys are the GUIDs of the two loaded commands. Both appear because the peers accept any
  // command as a transport.
  EXPECT_EQ(peers.relativeOf, (std::map<int32_t, bool>{{1, true}, {2, true}}));
  EXPECT_EQ(project_->UndoManager().UndoCount(), before + 2) << "the state before and after";
  const auto items = project_->UndoManager().UndoMenuItems();
  ASSERT_FALSE(items.empty());
  // The newest step stands at the front. Searching within the caption allows for other text around
  // the description.
  EXPECT_NE(items.front().Caption.find("Z-LNK track: Selected transports are relative"), std::string::npos)
      << items.front().Caption;
  window_->MI_PSTCommand_SelectedToSlidePosClick();
  EXPECT_EQ(peers.relativeOf, (std::map<int32_t, bool>{{1, false}, {2, false}}));
  // Each of the two calls adds a pair of states, so 2 + 2 on top of the first count.
  EXPECT_EQ(project_->UndoManager().UndoCount(), before + 4);
  SetMehrspurEditorPeers(&peers_);
}

TEST_F(EditProjectTest, TheEditorDialogOfTheFocusedCommandGoesWithItsProject) {
  InitUnit_CustomCommandEditor_DLG();
  TCommandListmanager& store = project_->Store();
  TCustomCommand* first = store.GetFirstCommand();
  ASSERT_NE(first, nullptr);
  store.SetFocusedCommand(first);
  window_->EditActualCommand();
  TForm_CustomCommandEditor* dialog = OpenCommandEditorDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Editor, GetCustomCommandEditor()) << "a class without its own editor gets the plain one";
  EXPECT_EQ(dialog->Editor->Store(), &store);
  // A QPointer becomes null when its object is destroyed; the plain pointer must not be used once
  // the project is closed.
  QPointer<TForm_CustomCommandEditor> watched = dialog;
  window_->Project_Close();
  QApplication::processEvents();
  // processEvents does not carry out a deleteLater() posted at this level, so the deferred
  // deletions are sent explicitly; otherwise the closed dialog could still exist at the check.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watched.isNull()) << "the dialog closed before its project went";
  EXPECT_EQ(OpenCommandEditorDialog(), nullptr);
  FinalizeUnit_CustomCommandEditor_DLG();
}

}  // namespace
}  // namespace mainwindowtest
