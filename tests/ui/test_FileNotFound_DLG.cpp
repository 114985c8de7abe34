/*
 * Drives the modal window with real button clicks and checks three results: the answer returned,
 * the file name handed back through edit, and the lines logged. Ask queues the test's callback so
 * that it runs inside the modal loop, and the callback must end the window by a button or reject,
 * since ShowModal blocks until then. The callbacks put on window_ stay in place from one Ask to
 * the next within a test.
 */
#include "ui/FileNotFound_DLG.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <fstream>

#include "FormTestSupport.h"
#include "foundation/Program_Log.h"

namespace fs = std::filesystem;

namespace {

class FileNotFoundWindowTest : public FormTestBase {
 protected:
  void SetUp() override {
    FormTestBase::SetUp();
    // The name on disk is in mixed case while the tests type INTRO.WAV, so a match proves that
    // case is ignored even where the file system tells the two apart.
    existing_ = env_.Dir("data") / "Intro.wav";
    std::ofstream(existing_) << "RIFF";
    previousSink_ = SetLogLineSink([this](const std::string& line, bool) { log_.push_back(line); });
  }
  void TearDown() override {
    // The sink's lambda holds this and writes to log_, so it has to be taken out before the
    // fixture goes away.
    SetLogLineSink(previousSink_);
    FormTestBase::TearDown();
  }
  // Shows the window for the request and lets act drive it once it is up.
  TFileNotFoundAnswer Ask(std::string& edit, bool allowCreate, std::function<void(TForm_FileNotFoundDLG&)> act) {
    // act is copied into both lambdas, and the zero timer delays it until the event loop runs,
    // when the window is up. With form as the timer's context, the call is dropped if the form is
    // destroyed first.
    window_.OnShowing = [act](TForm_FileNotFoundDLG& form) {
      QTimer::singleShot(0, &form, [&form, act] { act(form); });
    };
    return window_.ShowModal("D:\\Show\\Media\\INTRO.WAV", edit, allowCreate);
  }
  bool Logged(const std::string& line) const {
    // Compares whole lines including the prefix, so a partial text does not match.
    return std::find(log_.begin(), log_.end(), "[File not found dialog: ]: " + line) != log_.end();
  }

  fs::path existing_;
  TFileNotFoundDialogWindow window_;
  std::vector<std::string> log_;
  TLogLineSink previousSink_;
};

TEST_F(FileNotFoundWindowTest, ShowsTheRequestAndTakesOnlyAnExistingFile) {
  std::string edit = "D:\\Show\\Media\\INTRO.WAV";
  // Shows that the callback really ran; without it, the checks inside could be skipped unnoticed.
  bool checked = false;
  const TFileNotFoundAnswer answer = Ask(edit, false, [&](TForm_FileNotFoundDLG& form) {
    EXPECT_EQ(form.windowTitle(), "File not found");
    EXPECT_EQ(form.Label_FileToSearch->text(), "D:\\Show\\Media\\INTRO.WAV");
    EXPECT_FALSE(form.Button_OK->isEnabled());
    EXPECT_FALSE(form.Button_CreateIt->isEnabled());
    EXPECT_FALSE(form.Button_EditSearchPath->isEnabled());  // no settings dialog to open
    EXPECT_EQ(form.Button_CANCEL_All->text(), "... &All");
    EXPECT_EQ(form.Button_Retry->toolTip(), "Retry searching (downloading) the file...");
    form.Button_OK->click();  // refused: nothing exists under that name
    EXPECT_TRUE(form.isVisible());
    // The letter case of the typed name does not matter.
    form.Edit_FileName->setText(QString::fromStdString((existing_.parent_path() / "INTRO.WAV").string()));
    EXPECT_TRUE(form.Button_OK->isEnabled());
    EXPECT_EQ(form.Edit_FileName->width(), form.Panel_All_Settings->width() - 16);
    checked = true;
    form.Button_OK->click();
  });
  EXPECT_TRUE(checked);
  EXPECT_EQ(answer, TFileNotFoundAnswer::OK);
  // The caller gets the spelling that was typed, INTRO.WAV, not Intro.wav as on disk.
  EXPECT_EQ(edit, (existing_.parent_path() / "INTRO.WAV").string());
}

TEST_F(FileNotFoundWindowTest, EachButtonGivesItsAnswer) {
  struct TCase {
    const char* button;
    bool allowCreate;
    TFileNotFoundAnswer answer;
  };
  // CreateIt is the one case that passes allowCreate, because its button is disabled otherwise and
  // the click would do nothing.
  for (const TCase c : {TCase{"Button_CANCEL", false, TFileNotFoundAnswer::Cancel},
                        TCase{"Button_CANCEL_All", false, TFileNotFoundAnswer::CancelAll},
                        TCase{"Button_Retry", false, TFileNotFoundAnswer::Retry},
                        TCase{"Button_CreateIt", true, TFileNotFoundAnswer::CreateIt}}) {
    SCOPED_TRACE(c.button);
    std::string edit = "missing.wav";
    EXPECT_EQ(Ask(edit, c.allowCreate,
                  [&](TForm_FileNotFoundDLG& form) { form.findChild<QPushButton*>(c.button)->click(); }),
              c.answer);
  }
  // Esc cancels this request only.
  std::string edit = "missing.wav";
  EXPECT_EQ(Ask(edit, false, [](TForm_FileNotFoundDLG& form) { form.reject(); }), TFileNotFoundAnswer::Cancel);
}

TEST_F(FileNotFoundWindowTest, AnotherFileAndTheSearchPathsAreOfferedThroughTheirDialogs) {
  std::vector<std::string> asked;
  std::string pick;
  // Both callbacks capture by reference, so changing pick or settingsOk later changes what the
  // next click gets. pick is still unset at the first click, which counts as a cancelled choice.
  window_.SelectFile = [&](const std::string& folder, const std::string& name) {
    asked.push_back(folder + "|" + name);
    return pick;
  };
  int settingsRuns = 0;
  bool settingsOk = false;
  window_.EditSearchPath = [&] {
    ++settingsRuns;
    return settingsOk;
  };
  std::string edit = "D:\\Show\\Media\\INTRO.WAV";
  EXPECT_EQ(Ask(edit, false,
                [&](TForm_FileNotFoundDLG& form) {
                  form.Button_SelectAnotherFile->click();  // cancelled: the window stays
                  EXPECT_TRUE(form.isVisible());
                  form.Button_EditSearchPath->click();  // cancelled too
                  EXPECT_TRUE(form.isVisible());
                  pick = existing_.string();
                  form.Button_SelectAnotherFile->click();
                }),
            TFileNotFoundAnswer::OK);
  // The request is split into folder and name, and the folder arrives with forward slashes.
  EXPECT_EQ(asked.front(), "D:/Show/Media|INTRO.WAV");
  EXPECT_EQ(edit, existing_.string());
  EXPECT_TRUE(Logged("Select another file: " + existing_.string()));

  settingsOk = true;
  EXPECT_EQ(Ask(edit, false, [](TForm_FileNotFoundDLG& form) { form.Button_EditSearchPath->click(); }),
            TFileNotFoundAnswer::Retry);
  // One run was cancelled in the first Ask, the other accepted in the second.
  EXPECT_EQ(settingsRuns, 2);
  EXPECT_TRUE(Logged("Edited search path -> retry..."));
}

}  // namespace
