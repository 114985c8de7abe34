// The copy-project dialog: its list and totals, the destination check, the question
// before an existing project copy, and Escape held during a copy.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <cstdlib>
#include <filesystem>

#include "editor/Export_CopyProject.h"
#include "foundation/FileTypes.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"
#include "foundation/Program_Log.h"
#include "support/CapturedDialogs.h"
#include "support/TestFiles.h"
#include "ui/FormTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Sets up a project file of 5000 bytes and an empty destination folder in the test's own
// directory. Message boxes are captured and answered from messageAnswer, and log lines are
// swallowed.
class CopyProjectDialogTest : public FormTestBase {
 protected:
  void SetUp() override {
    FormTestBase::SetUp();
    BuildFileTypeTables();
    savedSink_ = SetLogLineSink([](const std::string&, bool) {});
    savedDialogs_ = SetUserDialogs(&dialogs_);
    project_ = env_.Root() / "shows" / "show.MOX_Project_ORVEL";
    fs::create_directories(project_.parent_path());
    WriteAll(project_, std::string(5000, 'p'));
    dest_ = env_.Root() / "usb";
    fs::create_directories(dest_);
  }
  void TearDown() override {
    // Takes back the pretended keys, so an Escape held in one test does not cancel a copy in the
    // next.
    SetKeysDownForTests(std::nullopt);
    // The dialogs object is a member of this fixture, so the former dialogs return before it is
    // destroyed.
    SetUserDialogs(savedDialogs_);
    SetLogLineSink(savedSink_);
    FormTestBase::TearDown();
  }
  // Counts the captured messages with this caption. They are kept as "caption|text", and rfind()
  // from position 0 finds the prefix only at the very start.
  int Asked(const std::string& caption) {
    int n = 0;
    for (const std::string& m : dialogs_.messages) n += m.rfind(caption + "|", 0) == 0;
    return n;
  }
  void Destination(TFrame_Export_CopyProject& frame, const fs::path& text) {
    frame.Edit_Destination->setText(QString::fromStdString(text.string()));
    // setText() does not emit editingFinished(), so the handler for leaving the field is called
    // directly to run the destination check.
    frame.Edit_DestinationExit();
  }

  TCapturedDialogs dialogs_;
  IUserDialogs* savedDialogs_ = nullptr;
  TLogLineSink savedSink_;
  fs::path project_, dest_;
};

}  // namespace

TEST_F(CopyProjectDialogTest, AProjectWithoutUsedFilesListsOnlyItselfWithItsTotals) {
  TFrame_Export_CopyProject frame(project_.string(), nullptr);
  ASSERT_EQ(frame.Files().size(), 1u);
  EXPECT_EQ(frame.Files()[0].Size, 5000);
  // The size is cut to whole kilobytes and not rounded: 5000 / 1024 is 4.88 and shows as 4.
  EXPECT_EQ(frame.Panel_TotalBytes->text().toStdString(), "Total: 1 = 4 KB");
  EXPECT_EQ(frame.Panel_BytesToCopy->text().toStdString(), "To copy: 1 = 4 KB");
  frame.SelectAll(false);
  EXPECT_EQ(frame.Panel_BytesToCopy->text().toStdString(), "To copy: 0 = 0 KB");
  // Clearing the selection brings the bytes to copy down to 0 and leaves the file in the list.
  EXPECT_EQ(frame.SelectedBytes, 0);
  frame.SelectAll(true);
  EXPECT_EQ(frame.SelectedBytes, 5000);
}

TEST_F(CopyProjectDialogTest, TheDestinationCheck) {
  TFrame_Export_CopyProject frame(project_.string(), nullptr);
  const std::string copyName = "Copy of show.MOX_Project_ORVEL";
  Destination(frame, dest_ / "*.*");
  EXPECT_EQ(frame.ResultingLocation(), (dest_ / copyName).string()) << "a pattern names the copy";
  Destination(frame, dest_ / "night.txt");
  // Another extension is replaced by that of the project, so "night.txt" becomes a project file
  // named "night".
  EXPECT_EQ(frame.ResultingLocation(), (dest_ / "night.MOX_Project_ORVEL").string());
  EXPECT_EQ(frame.Label_Destination->text().toStdString(), frame.ResultingLocation());
  // A missing folder: unanswered, the copy goes to the export folder.
  dialogs_.messageAnswer = IDNO;
  Destination(frame, dest_ / "new" / "x.MOX_Project_ORVEL");
  EXPECT_EQ(Asked("Create new directory?"), 1);
  EXPECT_EQ(frame.ResultingLocation(), (ExportPath / copyName).string());
  EXPECT_FALSE(fs::exists(dest_ / "new"));
  dialogs_.messageAnswer = IDYES;
  // The text is entered again because the refused check has moved the resulting location to the
  // export folder.
  Destination(frame, dest_ / "new" / "x.MOX_Project_ORVEL");
  EXPECT_TRUE(fs::is_directory(dest_ / "new"));
  EXPECT_EQ(frame.ResultingLocation(), (dest_ / "new" / "x.MOX_Project_ORVEL").string());
}

TEST_F(CopyProjectDialogTest, AnExistingProjectCopyIsOverwrittenOnlyOnOK) {
  TFrame_Export_CopyProject frame(project_.string(), nullptr);
  Destination(frame, dest_ / "copy.MOX_Project_ORVEL");
  // The older copy is written after the destination check, so the question about it has to come
  // from Execute_CopyFiles().
  WriteAll(dest_ / "copy.MOX_Project_ORVEL", "older copy");
  dialogs_.messageAnswer = IDCANCEL;
  // False means that the copy did not start. A copy that starts and is then cancelled returns true
  // and sets Cancelled, as the Escape tests show.
  EXPECT_FALSE(frame.Execute_CopyFiles());
  EXPECT_EQ(Asked("Overwrite and proceed?"), 1);
  // The second button is the default, so a box closed without a choice does not overwrite.
  EXPECT_EQ(dialogs_.lastFlags & MB_DEFBUTTON2, MB_DEFBUTTON2) << "a time-out keeps it";
  EXPECT_EQ(ReadAll(dest_ / "copy.MOX_Project_ORVEL"), "older copy");
  dialogs_.messageAnswer = IDOK;
  EXPECT_TRUE(frame.Execute_CopyFiles());
  EXPECT_EQ(ReadAll(dest_ / "copy.MOX_Project_ORVEL"), std::string(5000, 'p'));
  EXPECT_EQ(Asked("Copying files"), 1);
}

TEST_F(CopyProjectDialogTest, EscapeHeldCancelsTheCopy) {
  TFrame_Export_CopyProject frame(project_.string(), nullptr);
  Destination(frame, dest_ / "copy.MOX_Project_ORVEL");
  SetKeysDownForTests(std::set<int>{Qt::Key_Escape});
  EXPECT_TRUE(frame.Execute_CopyFiles());
  EXPECT_TRUE(frame.Cancelled);
  // The cancelled copy leaves no partial file under the destination's name.
  EXPECT_FALSE(fs::exists(dest_ / "copy.MOX_Project_ORVEL"));
  EXPECT_EQ(Asked("Canceled copying files"), 1);
}

// Under an X server (ORVEL_TEST_X11=1 with QT_QPA_PLATFORM=xcb): xdotool holds Escape on the
// server while the copy holds the user-interface thread.
TEST_F(CopyProjectDialogTest, OnX11EscapeHeldOnTheServerCancelsTheCopy) {
  // Both conditions are needed, since the key is pressed on the X server and a run on another
  // platform plugin would not see it.
  if (!::getenv("ORVEL_TEST_X11") || QGuiApplication::platformName() != "xcb")
    GTEST_SKIP() << "needs an X server and xdotool: QT_QPA_PLATFORM=xcb ORVEL_TEST_X11=1 xvfb-run -a build/bin/tests_editor";
  // Three chunks long, so the copy takes several steps and can notice the key between them. The
  // file is written before the frame is built, which lists the project with its size.
  WriteAll(project_, std::string(3 * TCopyProjectRun::kChunkBytes, 'p'));
  TFrame_Export_CopyProject frame(project_.string(), nullptr);
  Destination(frame, dest_ / "copy.MOX_Project_ORVEL");
  WriteAll(dest_ / "copy.MOX_Project_ORVEL", "older copy");
  dialogs_.messageAnswer = IDOK;
  // Without xdotool the test stops here, before any copy is made.
  ASSERT_EQ(std::system("xdotool keydown Escape"), 0);
  const bool ran = frame.Execute_CopyFiles();
  // The key is released before the checks, so that it does not stay down on the server for what
  // runs next.
  std::system("xdotool keyup Escape");
  EXPECT_TRUE(ran);
  EXPECT_TRUE(frame.Cancelled);
  // Cancelling after the user agreed to overwrite still leaves the older copy whole.
  EXPECT_EQ(ReadAll(dest_ / "copy.MOX_Project_ORVEL"), "older copy");
}
