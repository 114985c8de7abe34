// The track and toolbar configurators: which tracks "Add" and "Remove" touch, the type
// boxes as a group that may have none chosen, and the tool bars' checks.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QTabWidget>
#include <filesystem>
#include <QListWidget>
#include <QPushButton>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>

#include "editor/MainWindowTestSupport.h"
#include "editor/TimelineFixture.h"
#include "editor/ProjektSettings_DLG.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "editor/ToolBar_Configurator_DLG.h"
#include "editor/Tracks_Configurator_DLG.h"

using namespace timelinetest;

namespace {

// Test tracks under the names of two real track types.
template <int N>
class TNamedTestTrack : public TTestSpurControl {
 public:
  // The descriptor is a function-local static, so each template argument has exactly one and its
  // address is the identity of the type. Rows() and the ChosenClass() checks compare these
  // addresses, so a copy of the descriptor would match nothing.
  static const TTestSpurControl::TClass& ClassDescriptor() {
    static const TTestSpurControl::TClass d(N == 0 ? "TWaveSpurControl" : "TDMXSpurControl",
                                            &TCustomSpurControl::ClassDescriptor(),
                                            &CreateSpurControlInRow<TNamedTestTrack>,
                                            &AppendSpurControlTo<TNamedTestTrack>);
    return d;
  }
  const TSpurControlClass& SpurClass() const override { return ClassDescriptor(); }
  using TTestSpurControl::TTestSpurControl;
};
using TWaveTrack = TNamedTestTrack<0>;
using TDMXTrack = TNamedTestTrack<1>;

// Indices into the window's CheckBoxes and GroupBoxes. They are not the 0 and 1 that pick the
// template argument or fill the tracks of the case table.
constexpr int kWave = 1, kDMX = 3;

// Gives the timeline fixture two further track classes and a launcher for the configurator window.
// Tests build tracks with Add(), open the window with Open(), click its boxes and buttons and read
// the outcome back as a string from Rows().
class TrackConfiguratorTest : public TimelineTest {
 protected:
  void SetUp() override {
    TimelineTest::SetUp();
    // Registered before any window is opened, because the window hides the group boxes of types
    // that are not registered.
    RegisterTrackClass(&TWaveTrack::ClassDescriptor());
    RegisterTrackClass(&TDMXTrack::ClassDescriptor());
  }
  void TearDown() override {
    // A test may leave its window open, so it goes before the base fixture takes the control down.
    // After CloseAndFree() the launcher returns null and the delete does nothing.
    delete launcher_.Form();
    TimelineTest::TearDown();
  }
  // Inserts at the current count, which is the end, so repeated calls give the tracks in the order
  // of the calls.
  TCustomSpurControl* Add(const TSpurControlClass& trackClass) {
    return control_->AddTrackOfClass(control_->GetTrackCount(), &trackClass, false, false);
  }
  // Returns null when the launcher refuses to open, as in locked mode, and the window already
  // there when one is open.
  TForm_ConfigurateTracks* Open() {
    launcher_.Execute(control_);
    return launcher_.Form();
  }
  // Each track as W (wave), D (DMX) or T (other); lower case when selected.
  std::string Rows() const {
    std::string out;
    for (int32_t i = 0; i < control_->GetTrackCount(); ++i) {
      TCustomSpurControl* t = control_->GetTrack(i);
      char c = &t->SpurClass() == &TWaveTrack::ClassDescriptor() ? 'W'
               : &t->SpurClass() == &TDMXTrack::ClassDescriptor() ? 'D'
                                                                   : 'T';
      // Adding 32 turns an ASCII capital into its small letter: a selected wave track gives 87 +
      // 32 = 119, which is 'w'.
      out += t->IsTrackSelected() ? char(c + 32) : c;
    }
    return out;
  }
  TConfigurateTracksDLG launcher_;
};

// A closed window frees itself.
void CloseAndFree(QWidget* form) {
  form->close();
  // Closing leaves the deletion as a posted event, and no event loop runs here to deliver it.
  // Sending it by hand makes the launcher forget the window at once, so the next Open() builds a
  // new one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

TEST_F(TrackConfiguratorTest, OpensOnceAndNotWhileLocked) {
  // With this marker as the password the lock engages without asking, so the test needs no answer
  // for a password question.
  project_->password = SilentLockMarker;
  control_->SetEditMode(EditModeLocked);
  ASSERT_EQ(control_->GetEditMode(), EditModeLocked);
  EXPECT_EQ(Open(), nullptr);
  control_->SetEditMode(EditModeEditing);
  TForm_ConfigurateTracks* form = Open();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Open(), form) << "a second request opens no second window";
  EXPECT_FALSE(form->Button_Add->isEnabled());
  for (QCheckBox* box : form->CheckBoxes) EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(form->ChosenClass(), nullptr);
  // Types the program does not have stay out.
  EXPECT_TRUE(form->GroupBoxes[kWave]->isVisibleTo(form));
  EXPECT_FALSE(form->GroupBoxes[2]->isVisibleTo(form)) << "no Z-LNK class here";
  CloseAndFree(form);
  EXPECT_FALSE(launcher_.IsOpen());
  EXPECT_EQ(launcher_.Form(), nullptr);
}

TEST_F(TrackConfiguratorTest, TheTypeBoxesAllowNoneChosen) {
  TForm_ConfigurateTracks* form = Open();
  QCheckBox* dmx = form->CheckBoxes[kDMX];
  // click() toggles the box and emits clicked() as a user's click does, where setChecked() would
  // not emit clicked().
  dmx->click();
  EXPECT_TRUE(dmx->isChecked());
  EXPECT_TRUE(form->Button_Add->isEnabled());
  EXPECT_EQ(form->ChosenClass(), &TDMXTrack::ClassDescriptor());
  form->CheckBoxes[kWave]->click();
  EXPECT_FALSE(dmx->isChecked());
  EXPECT_EQ(form->ChosenClass(), &TWaveTrack::ClassDescriptor());
  // This is where the boxes differ from an exclusive button group, in which a click on the checked
  // button changes nothing.
  form->CheckBoxes[kWave]->click();
  EXPECT_FALSE(form->CheckBoxes[kWave]->isChecked()) << "clicking the checked box leaves none";
  EXPECT_FALSE(form->Button_Add->isEnabled());
  EXPECT_EQ(form->ChosenClass(), nullptr);
}

TEST_F(TrackConfiguratorTest, AddAndRemoveFollowTheSelectionAndTheChosenType) {
  // One row per rule. The numbers in selected are positions in tracks, box is kWave, kDMX or -1,
  // and after is written in the letters of Rows(), so small letters there are tracks that stay
  // selected.
  struct Case {
    const char* name;
    std::vector<int> tracks;  // 0 wave, 1 DMX
    std::vector<int> selected;
    int box;  // -1 none
    bool add;
    const char* after;
  } cases[] = {
      {"none chosen, none selected: the last track goes", {0, 1, 0}, {}, -1, false, "WD"},
      {"two selected waves, DMX chosen: neither goes", {0, 0, 1}, {0, 1}, kDMX, false, "wwD"},
      {"selected of the chosen type go, the others stay", {0, 1, 0}, {0, 1, 2}, kWave, false, "d"},
      {"no selection: the last of the chosen type goes", {1, 0, 1, 0}, {}, kDMX, false, "DWW"},
      {"no tracks: nothing", {}, {}, -1, false, ""},
      {"add goes below the last selected track, which is deselected", {0, 0, 1}, {0}, kDMX, true, "WDWD"},
      {"add goes below the last track of the type", {1, 0, 1, 0}, {}, kDMX, true, "DWDDW"},
      {"add without either appends", {0, 0}, {}, kDMX, true, "WWD"},
  };
  // The cases share one control, so each first removes what the last one left. It goes from the
  // highest index down, which keeps the remaining indices valid.
  for (const Case& c : cases) {
    while (control_->GetTrackCount() > 0) control_->RemoveTrack(control_->GetTrackCount() - 1);
    for (int t : c.tracks) Add(t == 0 ? TWaveTrack::ClassDescriptor() : TDMXTrack::ClassDescriptor());
    for (int s : c.selected) control_->GetTrack(s)->SetTrackSelected(true);
    control_->MarkSelectedTracksDirty();
    TForm_ConfigurateTracks* form = Open();
    // With -1 no box is clicked, so Remove works from the selection alone or, without one, takes
    // the last track.
    if (c.box >= 0) form->CheckBoxes[size_t(c.box)]->click();
    if (c.add)
      form->Button_Add->click();
    else
      form->Button_Remove->click();
    // Two rows traced: "wWD" with DMX chosen gets the new track at index 1 and loses the
    // selection, which gives "WDWD". "DWDW" without a selection has its last DMX track at index 2,
    // so the new one lands at 3 and gives "DWDDW".
    EXPECT_EQ(Rows(), c.after) << c.name;
    EXPECT_EQ(form->Button_Remove->isEnabled(), control_->GetTrackCount() > 0) << c.name;
    CloseAndFree(form);
  }
}

namespace {

// Runs the toolbar window against a real main window. The launcher's form is deleted before the
// base fixture ends, as the form works on that main window's tool bars.
class ToolbarConfiguratorTest : public mainwindowtest::MainWindowTest {
 protected:
  void TearDown() override {
    delete launcher_.Form();
    mainwindowtest::MainWindowTest::TearDown();
  }
  TToolbarConfiguratorDLG launcher_;
};

}  // namespace

TEST_F(ToolbarConfiguratorTest, ChecksShowHideAndRefresh) {
  launcher_.Execute(window_.get());
  TForm_ToolbarConfigurator* form = launcher_.Form();
  ASSERT_NE(form, nullptr);
  launcher_.Execute(window_.get());
  EXPECT_EQ(launcher_.Form(), form);
  const std::vector<QToolBar*>& toolbars = window_->Toolbars();
  // Row i of the list stands for toolbars[i]. The steps below rely on that when they change a row
  // and look at the tool bar of the same index, or the other way round.
  ASSERT_EQ(form->CheckListBox_Toolbars->count(), int(toolbars.size()));
  EXPECT_EQ(form->CheckListBox_Toolbars->item(0)->text(), toolbars[0]->windowTitle());
  form->Button_HideAll->click();
  for (int i = 0; i < form->CheckListBox_Toolbars->count(); ++i)
    EXPECT_EQ(form->CheckListBox_Toolbars->item(i)->checkState(), Qt::Unchecked);
  form->Button_ShowAll->click();
  EXPECT_EQ(form->CheckListBox_Toolbars->item(1)->checkState(), Qt::Checked);
  // Changing a check acts on the tool bar straight away, with no button to confirm it.
  form->CheckListBox_Toolbars->item(1)->setCheckState(Qt::Unchecked);
  // isHidden() asks for the tool bar's own state. isVisible() would also be false whenever the
  // main window itself is not shown.
  EXPECT_TRUE(toolbars[1]->isHidden());
  // Another arrangement loaded meanwhile: "Refresh" shows it.
  toolbars[1]->show();
  // Both rows now disagree with their tool bars: row 0 is checked but hidden, row 1 unchecked but
  // shown. Refresh has to turn both over.
  toolbars[0]->hide();
  form->Button_Refresh->click();
  EXPECT_EQ(form->CheckListBox_Toolbars->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(form->CheckListBox_Toolbars->item(1)->checkState(), Qt::Checked);
  CloseAndFree(form);
  EXPECT_FALSE(launcher_.IsOpen());
}

namespace {

// Puts its own settings dialog in place of the program's global one and notes in pages_ which page
// each call would have shown.
class ProjectSettingsCallersTest : public mainwindowtest::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    StartProjectServices();
    const std::filesystem::path shows = env_.Dir("data") / "shows";
    std::filesystem::create_directories(shows);
    fileName_ = (shows / "show_a.MOX_Project_ORVEL").string();
    // The project is opened from a copy in the test's own data folder, so the fixture file is not
    // the one being worked on.
    std::filesystem::copy_file(std::filesystem::path(ORVEL_FIXTURES_DIR) / "mainwindow" / "show_a.MOX_Project_ORVEL",
                               fileName_);
    MainWindowList.push_back(window_.get());
    previous_ = ProjektSettingsDialog;
    ProjektSettingsDialog = &dialog_;
    // Takes the place of showing the form, which would wait for a user. It notes the current page
    // and answers as if cancelled.
    dialog_.RunForm = [this](TForm_ProjektSettingsDialog& f) {
      pages_.push_back(f.PageControl_ProjectSettings->currentIndex());
      return int(mrCancel);
    };
  }
  void TearDown() override {
    // The global pointer is put back first, because dialog_ dies with this fixture. The window
    // goes before the project services it runs on are stopped.
    ProjektSettingsDialog = previous_;
    window_.reset();
    StopProjectServices();
    MainWindowTest::TearDown();
  }
  std::string fileName_;
  TProjektSettingsDialog dialog_;
  TProjektSettingsDialog* previous_ = nullptr;
  std::vector<int> pages_;
};

}  // namespace

// The grid button's right click and the menu's action both open the project settings, on
// "Editor" and "Main" (neither matches a caption, so the remembered page shows).
TEST_F(ProjectSettingsCallersTest, TheGridButtonsRightClickAndTheMenuOpenTheDialog) {
  // A page number that shows whether a caption matched: a match would select that page and record
  // another number than 3.
  dialog_.Index_SettingsPage = 3;
  auto* grid = window_->findChild<QToolButton*>("ToolButton_Modes_Grid");
  ASSERT_NE(grid, nullptr);
  // A release carries the button that went up, while the set of buttons still held is empty by
  // then.
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::RightButton, Qt::NoButton,
                 Qt::NoModifier);
  QApplication::sendEvent(grid, &up);
  EXPECT_TRUE(pages_.empty()) << "no project open";
  ASSERT_NE(GlobalMehrspurProjektDateiManager->OpenProject(fileName_, false, false, false), nullptr);
  pages_.clear();  // a project opened from its file asks nothing
  QApplication::sendEvent(grid, &up);
  window_->Action("Action_Project_ProjectSettings")->trigger();
  // One entry for each caller: the right click on the grid button first, then the menu action.
  EXPECT_EQ(pages_, (std::vector<int>{3, 3})) << "\"Editor\" and \"Main\" keep the remembered page";
}
