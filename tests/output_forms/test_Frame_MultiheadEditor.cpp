// The multi-head preset editor frame on real preset files in a temporary presets folder,
// bound to a manager that drives the output and to one that does not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QWheelEvent>
#include <functional>
#include <QSpinBox>
#include <filesystem>

#include "output/OutputFakes.h"
#include "output/forms/Frame_MultiheadEditor.h"
#include "output/forms/Frame_Multihead_HeadPreset_Editor.h"
#include "output/forms/Frame_Multihead_MainConfigurator_Editor.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "support/CapturedDialogs.h"
#include "support/TempEnvironment.h"

namespace fs = std::filesystem;

namespace {

using TManager = TKEL_MultiAdapterPresentationConfiguration_Preset_Manager;
using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;

// Drives the preset editor frame by calling its handlers directly and checks the results in the
// managers, in the preset files and on the scroll bars. Bind attaches the frame to one of two
// managers that share a fake renderer: output_ is created as the one driving the output, server_
// as one that does not. An edit is made on a control and then carried into the bound manager by
// ApplyChanges, so a test has to call that before it looks at the manager. Choosing another entry
// in the selector writes the edited preset to its file.
class MultiheadEditorFrame : public ::testing::Test {
 protected:
  // The members are built in the order of their declaration: the folders need the root of env_,
  // and both managers need renderer_.
  MultiheadEditorFrame()
      : folders_(env_.Root()), output_(&renderer_, true), server_(&renderer_, false, "LAN_Server_Current") {
    // Dialogs are captured before the frame exists, so nothing it asks can stop the test waiting
    // for a user; the destructor puts the previous ones back while dialogs_ is still alive.
    previousDialogs_ = SetUserDialogs(&dialogs_);
    // A preset file of our own beside the built-in ones.
    TPreset own(&output_);
    own.SetName("Stage");
    own.SetHeadCount(4);
    EXPECT_TRUE(own.SaveToFile());
    // host_ owns the frame as its Qt parent, so it is not deleted here. host_ is declared after
    // the managers and so is destroyed before them, taking the frame along while its manager still
    // exists.
    frame_ = new TFrame_MultiheadEditor(&host_);
    host_.resize(700, 600);
    host_.show();
    QApplication::setActiveWindow(&host_);
  }
  ~MultiheadEditorFrame() override { SetUserDialogs(previousDialogs_); }
  void Bind(TManager& manager) {
    frame_->SetPresetManager(&manager);
    frame_->SetLive(true);
    frame_->ShowPreset(true);
  }
  int Entry(const std::string& name) {
    // Compares the end of the entry, so text in front of the name does not matter. The result is
    // -1 if nothing matches, which is why tests check it before choosing.
    return frame_->ComboBox_PresetSelector->findText(QString::fromStdString(name), Qt::MatchEndsWith);
  }
  // An edit of the settings page, as the operator makes it.
  void EditLines(int lines) {
    frame_->Frame_Settings->SpinEdit_Lines->setValue(lines);
    frame_->ApplyChanges(1000);
  }

  TTempEnvironment env_;
  TPresetFolders folders_;
  TFakeOutputRenderer renderer_;
  TManager output_;
  TManager server_;
  TCapturedDialogs dialogs_;
  IUserDialogs* previousDialogs_ = nullptr;
  QWidget host_;
  TFrame_MultiheadEditor* frame_ = nullptr;
};

TEST_F(MultiheadEditorFrame, ChoosingAnotherPresetSavesTheEditedOneFirst) {
  Bind(output_);
  const int stage = Entry("Stage");
  ASSERT_GE(stage, 0);
  frame_->SelectorChosen(stage);
  EXPECT_EQ(frame_->WorkingPreset()->AdaptersCount(), 4);
  EditLines(2);
  EXPECT_TRUE(frame_->Unsaved());
  EXPECT_EQ(output_.CurrentPreset().NumLines, 2) << "every edit goes into the manager";
  const int clone = Entry("2-heads: Clone");
  ASSERT_GE(clone, 0);
  frame_->SelectorChosen(clone);
  EXPECT_FALSE(frame_->Unsaved());
  // A fresh preset is read from the file, so the 2 lines must have reached the disk and not just
  // the manager's memory.
  TPreset reread(&output_);
  reread.LoadFromFile(MultiheadPresetsPath / "Stage.MOX_MultiHeadPreset");
  EXPECT_EQ(reread.NumLines, 2);
  EXPECT_EQ(frame_->WorkingPreset()->AdaptersCount(), 2);
  // Dropping down rebuilds the list and shows the current preset's name.
  frame_->RefreshSelector(true);
  EXPECT_GE(Entry("Stage"), 0);
  EXPECT_TRUE(frame_->ComboBox_PresetSelector->currentText().endsWith("2-heads: Clone"));
  // Leaving the selector with a list preset's name copies it from the frame's manager.
  frame_->ComboBox_PresetSelector->setCurrentIndex(Entry("Stage"));
  frame_->SelectorLeft();
  EXPECT_EQ(frame_->WorkingPreset()->GetName(), "Stage");
  // Four heads tell the copied Stage preset from the clone chosen before, which has two.
  EXPECT_EQ(output_.CurrentPreset().AdaptersCount(), 4);
}

TEST_F(MultiheadEditorFrame, SaveAsWritesIntoThePresetsFolder) {
  Bind(output_);
  const fs::path elsewhere = env_.Root() / "elsewhere";
  fs::create_directories(elsewhere);
  // Stands in for the file dialog: it fills in a path in another folder and reports that a file
  // was chosen. The base name Balcony is kept, while the folder is replaced by the presets folder.
  frame_->ChooseSaveFile = [&](std::string& fileName) {
    fileName = (elsewhere / "Balcony.MOX_MultiHeadPreset").string();
    return true;
  };
  frame_->SaveAsClick();
  EXPECT_TRUE(fs::exists(MultiheadPresetsPath / "Balcony.MOX_MultiHeadPreset"));
  EXPECT_FALSE(fs::exists(elsewhere / "Balcony.MOX_MultiHeadPreset"));
  EXPECT_EQ(output_.CurrentPreset().GetName(), "Balcony");
  EXPECT_GE(Entry("Balcony"), 0);
}

TEST_F(MultiheadEditorFrame, TheServersManagerSetsChangedAndLeavesTheOutputAlone) {
  // Noted before the frame is bound, so that changes to the output caused by the binding itself
  // would show up as well.
  const int outputLines = output_.CurrentPreset().NumLines;
  const int outputChanges = output_.ChangeCount();
  Bind(server_);
  // Clears what the binding may have set, so the flag checked below comes from the edit alone.
  frame_->SetChanged(false);
  const int outputHeads = output_.CurrentPreset().AdaptersCount();
  // Two more than the output's heads makes the two managers differ, so an edit that went to the
  // wrong one is visible.
  frame_->Frame_Settings->SpinEdit_Heads->setValue(outputHeads + 2);
  frame_->ApplyChanges(1000);
  EXPECT_TRUE(frame_->Changed());
  EXPECT_EQ(server_.CurrentPreset().AdaptersCount(), outputHeads + 2);
  EXPECT_EQ(output_.CurrentPreset().AdaptersCount(), outputHeads);
  EXPECT_EQ(output_.CurrentPreset().NumLines, outputLines);
  EXPECT_EQ(output_.ChangeCount(), outputChanges);
  // A head's description highlight only: applied, and flagged as display only.
  frame_->SetChanged(false);
  TFrame_Multihead_HeadPreset_Editor* head = frame_->Frame_Heads->Frames.at(0);
  // The heads page has to be shown first, because a widget on a hidden page does not receive the
  // keyboard focus; the events then let the focus change arrive before the changes are applied.
  frame_->PageControl->setCurrentIndex(1);
  head->Edit_Description->setFocus();
  QApplication::processEvents();
  frame_->ApplyChanges(1100);
  EXPECT_TRUE(frame_->DisplayApplied());
  EXPECT_FALSE(frame_->Changed());
  EXPECT_TRUE(server_.CurrentPreset().GetHead(0)->ShowDescription);
}

// The wheel steps a sixth of its distance on either page, over the page's box or over the
// frame itself (what its buttons leave goes on to it); Shift scrolls sideways.
TEST_F(MultiheadEditorFrame, TheWheelScrollsTheBoxOfThePageShown) {
  Bind(output_);
  frame_->SelectorChosen(Entry("Stage"));
  // The small host makes the pages larger than their boxes, and the four heads of Stage add width
  // and height to the heads page; without that there would be nothing to scroll.
  host_.resize(480, 260);
  QScrollArea* settings = frame_->Frame_Settings->ScrollBox;
  QScrollArea* heads = frame_->Frame_Heads->ScrollBox_Heads;
  // Expected values are 30 minus a sixth of delta, kept within the bar's range: -120 gives 30 + 20
  // = 50, 120 gives 10, -60 gives 40, and 240 would give -10 and stops at 0.
  const struct {
    const char* what;
    QWidget* page;
    std::function<QWidget*()> over;
    QScrollBar* bar;
    int delta;
    bool shift;
    int expected;
  } cases[] = {
      {"settings box, down", frame_->Frame_Settings, [=] { return settings->viewport(); }, settings->verticalScrollBar(),
       -120, false, 50},
      {"settings box, up", frame_->Frame_Settings, [=] { return settings->viewport(); }, settings->verticalScrollBar(),
       240, false, 0},
      {"heads box, down", frame_->Frame_Heads, [=] { return heads->viewport(); }, heads->verticalScrollBar(), -120,
       false, 50},
      {"heads box, Shift", frame_->Frame_Heads, [=] { return heads->viewport(); }, heads->horizontalScrollBar(), -60,
       true, 40},
      {"the frame, heads page", frame_->Frame_Heads, [this] { return frame_; },
       heads->verticalScrollBar(), 120, false, 10},
      {"the frame, settings page", frame_->Frame_Settings, [this] { return frame_; },
       settings->verticalScrollBar(), -60, false, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    frame_->PageControl->setCurrentWidget(c.page);
    frame_->ApplyChanges(1000);
    QApplication::processEvents();
    ASSERT_TRUE(c.bar->isVisible());
    // With a maximum of at least 60, the largest expected value of 50 is not cut off by the end of
    // the range.
    ASSERT_GE(c.bar->maximum(), 60);
    c.bar->setValue(30);
    QWidget* over = c.over();
    const QPointF at(5, 5);
    // The turn is given on the vertical axis even with Shift held, so moving the horizontal bar
    // depends on the modifier and not on a sideways wheel.
    QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, c.delta), Qt::NoButton,
                      c.shift ? Qt::ShiftModifier : Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers the event before it returns, so the bar can be read at once.
    QApplication::sendEvent(over, &wheel);
    EXPECT_EQ(c.bar->value(), c.expected);
  }
}

}  // namespace
