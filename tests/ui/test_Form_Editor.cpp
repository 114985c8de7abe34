/*
 * Checks how the editor keeps its file sheets: their order, the rule that a file is open once, the
 * hint text, and who may refuse a close. Sheets are opened through OpenFileSheet, which also
 * activates them, and the tests then compare tab order, active name and page count. Closing
 * depends on each sheet's OnCloseQuery hook and on the global ShutdownBegun, which the fixture
 * clears before and after each test.
 */
#include "ui/Form_Editor.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTabWidget>
#include <memory>
#include <string>
#include <vector>

#include "FormTestSupport.h"

namespace {

class FormEditorTest : public FormTestBase {
 protected:
  void SetUp() override {
    FormTestBase::SetUp();
    ShutdownBegun = false;
    editor_ = std::make_unique<TForm_Editor>();
  }
  void TearDown() override {
    // The editor is destroyed while ShutdownBegun still has the value the test left; the flag is
    // cleared afterwards so that the next test starts clean.
    editor_.reset();
    ShutdownBegun = false;
    FormTestBase::TearDown();
  }
  // Reads captions from left to right. A page for which GetDateiSheet gives null is skipped, so
  // the list can be shorter than GetSheetCount.
  std::vector<std::string> TabOrder() const {
    std::vector<std::string> names;
    for (int i = 0; i < editor_->GetSheetCount(); ++i)
      if (TDateiSheet* s = editor_->GetDateiSheet(i)) names.push_back(s->Caption());
    return names;
  }
  std::string ActiveName() const {
    TDateiSheet* sheet = editor_->ActiveDateiSheet();
    return sheet ? sheet->DateiName() : std::string("<none>");
  }

  std::unique_ptr<TForm_Editor> editor_;
};

TEST_F(FormEditorTest, SheetsSortByCaptionAndAFileIsOpenOnce) {
  TDateiSheet* b = editor_->OpenFileSheet("/shows/b.wav");
  ASSERT_NE(b, nullptr);
  TDateiSheet* a = editor_->OpenFileSheet("/shows/A.wav");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(TabOrder(), (std::vector<std::string>{"A.wav", "b.wav"}));
  EXPECT_EQ(ActiveName(), "/shows/A.wav");

  editor_->SetActivePage(b);
  // Null here does not mean that nothing happened: the file is already open under another letter
  // case, so no second sheet is made, but its sheet becomes active in place of b.
  EXPECT_EQ(editor_->OpenFileSheet("/shows/a.WAV"), nullptr);
  EXPECT_EQ(editor_->GetSheetCount(), 2);
  EXPECT_EQ(ActiveName(), "/shows/A.wav");
  EXPECT_TRUE(editor_->IsFileOpen("/SHOWS/B.WAV"));
  EXPECT_EQ(editor_->FindSheetByFileName("/shows/c.wav"), nullptr);

  // A later file sorts between them; a rename re-sorts.
  editor_->OpenFileSheet("/shows/aa.wav");
  EXPECT_EQ(TabOrder(), (std::vector<std::string>{"A.wav", "aa.wav", "b.wav"}));
  EXPECT_TRUE(editor_->RenameFileSheet("/shows/A.wav", "/shows/z.wav"));
  EXPECT_EQ(TabOrder(), (std::vector<std::string>{"aa.wav", "b.wav", "z.wav"}));
  // The clash is found regardless of case, as b.wav is open. This refusal and the next one must
  // leave the tab order untouched.
  EXPECT_FALSE(editor_->RenameFileSheet("/shows/z.wav", "/shows/B.wav")) << "another open file's name";
  EXPECT_FALSE(editor_->RenameFileSheet("/shows/none.wav", "/shows/x.wav"));
  EXPECT_EQ(TabOrder(), (std::vector<std::string>{"aa.wav", "b.wav", "z.wav"}));
}

TEST_F(FormEditorTest, HintAndCaptionCarryTheExtraTextOfTheActiveSheet) {
  // Set before the file is opened, because opening already builds the tool tip and the tab
  // caption. The extra text follows after a space.
  editor_->OnSheetHint = [](QObject*, std::string& extra) { extra = "(44100 Hz)"; };
  TDateiSheet* sheet = editor_->OpenFileSheet("/shows/Show.MOX_Project_ORVEL");
  EXPECT_EQ(editor_->PageControl_Dateien->toolTip().toStdString(),
            "Active: [/shows/Show.MOX_Project_ORVEL] (44100 Hz)");
  EXPECT_EQ(editor_->PageControl_Dateien->tabText(0).toStdString(), "Show.MOX_Project_ORVEL (44100 Hz)");
  // A Tag of -1 makes the update empty the tool tip, even though the hook would supply a new text.
  sheet->Tag = -1;
  editor_->OnSheetHint = [](QObject*, std::string& extra) { extra = "changed"; };
  editor_->UpdateActiveSheetHint();
  EXPECT_TRUE(editor_->PageControl_Dateien->toolTip().isEmpty());
}

TEST_F(FormEditorTest, ARefusingSheetStaysOpenAndClosingTheLastLeavesNoActivePage) {
  TDateiSheet* keep = editor_->OpenFileSheet("/shows/keep.wav");
  TDateiSheet* go = editor_->OpenFileSheet("/shows/go.wav");
  int asked = 0;
  keep->OnCloseQuery = [&](QObject*, bool& canClose) {
    ++asked;
    canClose = false;
  };
  go->OnCloseQuery = [&](QObject*, bool&) { ++asked; };

  // go agrees and is closed, keep refuses, and that one refusal makes the whole call return false.
  // Sheets closed before it stay closed.
  EXPECT_FALSE(editor_->CloseAllSheets());
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(TabOrder(), (std::vector<std::string>{"keep.wav"}));

  // Without its hook the sheet agrees to close. The hook also refers to the local counter, which
  // is gone by the time TearDown runs.
  keep->OnCloseQuery = nullptr;
  EXPECT_TRUE(editor_->CloseAllSheets());
  EXPECT_EQ(editor_->GetSheetCount(), 0);
  EXPECT_EQ(editor_->ActivePage(), nullptr);
}

TEST_F(FormEditorTest, ThePlaceholderPageEndsCloseAllAndGoesOnlyAtShutdown) {
  // A plain widget added straight to the tab control: it is no file sheet, yet GetSheetCount
  // includes it.
  auto* placeholder = new QLabel("No file");
  editor_->PageControl_Dateien->addTab(placeholder, "No file");
  editor_->OpenFileSheet("/shows/one.wav");
  // Closing the file sheet makes the placeholder the active page; it is not closed.
  EXPECT_FALSE(editor_->CloseAllSheets());
  EXPECT_EQ(editor_->GetSheetCount(), 1);
  // With its tab hidden no page is active: close-all ends successfully.
  editor_->OpenFileSheet("/shows/two.wav");
  editor_->PageControl_Dateien->setTabVisible(0, false);
  EXPECT_TRUE(editor_->CloseAllSheets());
  EXPECT_EQ(editor_->GetSheetCount(), 1);

  editor_->PageControl_Dateien->setTabVisible(0, true);
  ShutdownBegun = true;
  // During shutdown the placeholder is removed although the call returns false, so the result
  // alone does not tell whether a page went away.
  EXPECT_FALSE(editor_->CloseActiveSheet());
  EXPECT_EQ(editor_->GetSheetCount(), 0);
}

TEST_F(FormEditorTest, CloseQueryAsksEverySheetInOrderUntilOneRefuses) {
  ProgramExitConfirmed = true;
  std::vector<std::string> asked;
  for (const char* name : {"/a.wav", "/b.wav", "/c.wav"}) {
    TDateiSheet* sheet = editor_->OpenFileSheet(name);
    // name is captured by value because it changes with each pass of the loop, while asked is
    // shared by all three hooks.
    sheet->OnCloseQuery = [&asked, name](QObject*, bool& canClose) {
      asked.push_back(name);
      if (std::string(name) == "/b.wav") canClose = false;
    };
  }
  // Passed in as true and turned to false by the first refusal. /b.wav refuses, so /c.wav is not
  // asked.
  bool canClose = true;
  editor_->FormCloseQuery(editor_.get(), canClose);
  EXPECT_FALSE(canClose);
  EXPECT_EQ(asked, (std::vector<std::string>{"/a.wav", "/b.wav"}));
  EXPECT_EQ(editor_->GetSheetCount(), 3) << "asking closes nothing";
  // The hooks refer to the local asked, so they are dropped before the fixture destroys the
  // editor.
  for (int i = 0; i < editor_->GetSheetCount(); ++i) editor_->GetDateiSheet(i)->OnCloseQuery = nullptr;
}

// Saving the window settings during the run (a window arrangement) must not close the open
// files; at the exit it does.
TEST_F(FormEditorTest, SaveSettingsClosesSheetsOnlyOnceTheShutdownHasBegun) {
  editor_->OpenFileSheet("/shows/one.wav");
  editor_->OpenFileSheet("/shows/two.wav");
  editor_->SaveSettings();
  EXPECT_EQ(editor_->GetSheetCount(), 2);

  ShutdownBegun = true;
  editor_->SaveSettings();
  EXPECT_EQ(editor_->GetSheetCount(), 0);
}

TEST_F(FormEditorTest, ActivatingBySheetNameRunsTheChangeHookOnce) {
  // Overrides the virtual change hook just to count its calls, which is why this test makes its
  // own editor instead of using editor_.
  class TCountingEditor : public TForm_Editor {
   public:
    void ActiveSheetChanged() override { ++changes; }
    int changes = 0;
  };
  auto editor = std::make_unique<TCountingEditor>();
  editor->OpenFileSheet("/x.wav");
  editor->OpenFileSheet("/y.wav");
  // Opening sheets changes the active page as well, so the count restarts here. /y.wav is active
  // now, which makes the switch to /x.wav exactly one change.
  editor->changes = 0;
  EXPECT_TRUE(editor->ActivateSheetByFileName("/X.WAV"));
  EXPECT_EQ(editor->changes, 1);
  EXPECT_TRUE(editor->ActivateSheetByFileName("/x.wav"));
  EXPECT_EQ(editor->changes, 1) << "already active";
  EXPECT_FALSE(editor->ActivateSheetByFileName("/z.wav"));
}

}  // namespace
