// The program's road on the offscreen platform: a project named on the command line opens
// in a sheet, a second start hands over another one, a dropped file opens a third; closing
// asks, saves the modified project on Yes and ends in the fixed order.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <map>

#include "MainWindowTestSupport.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "project/MehrSpur_Projekt.h"
#include "project/SearchPath_Manager.h"
#include "support/TestFiles.h"

namespace mainwindowtest {
namespace {

namespace fs = std::filesystem;

// Answers each question by its caption and records the questions in the event list.
class TScriptedDialogs : public IUserDialogs {
 public:
  int MessageBoxWithTimeOut(const std::string& text, const std::string& caption, uint32_t timeOutMs,
                            uint32_t) override {
    Events().push_back("question: " + caption + "|" + text + "|" + std::to_string(timeOutMs));
    for (const auto& [prefix, answer] : answers)
      if (caption.rfind(prefix, 0) == 0) return answer;
    return IDCANCEL;
  }
  int ExecuteDialogWithTimeOut(const std::string& caption, const std::string& text, uint32_t timeOutMs, bool,
                               bool) override {
    return MessageBoxWithTimeOut(text, caption, timeOutMs, 0);
  }
  std::map<std::string, int> answers;
};

class MainWindowEndToEndTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    SetUserDialogs(&scripted_);
    StartProjectServices();
    shows_ = env_.Dir("data") / "shows";
    fs::create_directories(shows_);
    for (const char* name : {"show_a", "show_b"})
      fs::copy_file(fs::path(ORVEL_FIXTURES_DIR) / "mainwindow" / (std::string(name) + ".MOX_Project_ORVEL"),
                    shows_ / (std::string(name) + ".MOX_Project_ORVEL"));
    fs::copy_file(shows_ / "show_b.MOX_Project_ORVEL", shows_ / "dropped.MOX_Project_ORVEL");
    MainWindowList.push_back(window_.get());
    window_->show();
  }
  void TearDown() override {
    window_.reset();
    StopProjectServices();
    MainWindowTest::TearDown();
  }
  void PassFor(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 50) Pass(50);
  }
  std::vector<std::string> SheetNames() const {
    std::vector<std::string> names;
    for (int32_t i = 0; i < window_->GetSheetCount(); ++i)
      if (TDateiSheet* s = window_->GetDateiSheet(i)) names.push_back(s->Caption());
    return names;
  }

  TScriptedDialogs scripted_;
  fs::path shows_;
};

TEST_F(MainWindowEndToEndTest, CommandLineHandOverDropAndClosingWithTheQuestion) {
  // The program's own start hands its command line over like a second start would.
  const std::string a = (shows_ / "show_a.MOX_Project_ORVEL").string();
  PassCommandLineFilesToOpen(false, {a});
  PassFor(1500);
  ASSERT_EQ(window_->GetSheetCount(), 2) << "the no-project page and the project";
  TMehrSpurControl* first = window_->ActiveMehrSpurControl();
  ASSERT_NE(first, nullptr);
  TMehrSpurProjekt* projectA = window_->ProjectOf(first);
  ASSERT_NE(projectA, nullptr);
  EXPECT_EQ(projectA->GetFileName(), a);
  EXPECT_EQ(first->GetTrackCount(), 2);
  EXPECT_EQ(first->GetAreaStart(), 10 * kSecond);
  EXPECT_EQ(engine_->ActiveControl(), first);
  EXPECT_EQ(window_->ProjectHistory().back(), a);
  EXPECT_TRUE(window_->Action("Action_Project_Saveproject")->isEnabled());

  // A second start with another project hands it over; it opens in a second sheet.
  const std::string b = (shows_ / "show_b.MOX_Project_ORVEL").string();
  PassCommandLineFilesToOpen(false, {b});
  PassFor(3000);  // a project that just opened holds the next poll back for 2 s
  TMehrSpurControl* second = window_->ActiveMehrSpurControl();
  ASSERT_NE(second, first);
  ASSERT_NE(window_->ProjectOf(second), nullptr);
  EXPECT_EQ(window_->ProjectOf(second)->GetFileName(), b);
  EXPECT_EQ(engine_->ActiveControl(), second);

  // A project file dropped from the desktop opens as well.
  const std::string dropped = (shows_ / "dropped.MOX_Project_ORVEL").string();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped))});
  QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(window_->ProjectOf(window_->ActiveMehrSpurControl())->GetFileName(), dropped);
  EXPECT_EQ(SheetNames(),
            (std::vector<std::string>{"dropped.MOX_Project_ORVEL", "show_a.MOX_Project_ORVEL",
                                      "show_b.MOX_Project_ORVEL"}));

  // Closing: the question, the modified project saved on Yes, then the fixed order.
  const auto saved = fs::last_write_time(a);
  projectA->SetLength(150 * kSecond);
  projectA->SetModified(true);
  scripted_.answers["Confirm closing software"] = IDOK;
  scripted_.answers["[show_a.MOX_Project_ORVEL] modified"] = IDYES;
  Events().clear();
  EXPECT_TRUE(window_->close());
  const size_t exit = IndexOf("question: Confirm closing software|Really exit ORVEL server?|10000");
  const size_t save = IndexOf("question: [show_a.MOX_Project_ORVEL] modified|Do you want to save changes before closing?|20000");
  const size_t first_step = IndexOf("Shutting down... (Saving window arrangement)...");
  const size_t projects = IndexOf("Shutting down... (Closing opened projects)...");
  const size_t engineGone = IndexOf("peer: FreeEngine");
  const size_t end = IndexOf("peer: TerminateApplication");
  ASSERT_NE(exit, std::string::npos);
  ASSERT_NE(save, std::string::npos);
  ASSERT_NE(first_step, std::string::npos);
  EXPECT_LT(exit, save);
  EXPECT_LT(save, first_step);
  EXPECT_LT(first_step, projects);
  EXPECT_LT(projects, engineGone);
  EXPECT_LT(engineGone, end);
  EXPECT_NE(fs::last_write_time(a), saved) << "saved on Yes";
  EXPECT_NE(ReadAll(a).find("Length=1500000000"), std::string::npos);
  EXPECT_EQ(window_->GetDateiSheet(0), nullptr);
  EXPECT_TRUE(window_->ShutdownDone());
}

TEST_F(MainWindowEndToEndTest, OpeningAnOpenProjectActivatesItsSheetAndSheetsStayWhilePlaying) {
  const std::string a = (shows_ / "show_a.MOX_Project_ORVEL").string();
  ASSERT_NE(GlobalMehrspurProjektDateiManager->OpenProject(a, false, false, false), nullptr);
  ASSERT_NE(GlobalMehrspurProjektDateiManager->OpenProject((shows_ / "show_b.MOX_Project_ORVEL").string(), false, false,
                                                         false),
            nullptr);
  const int sheets = window_->GetSheetCount();
  EXPECT_EQ(window_->OpenProject(a), nullptr) << "open already: its sheet comes to the front";
  EXPECT_EQ(window_->GetSheetCount(), sheets);
  EXPECT_EQ(window_->ActiveDateiSheet()->DateiName(), a);
  EXPECT_FALSE(ProjectLoadingOrClosing.load());

  // The sheets switch only while the show does not play.
  engine_->SetTransportState(3);
  bool allow = true;
  window_->PageControl_DateienChanging(allow);
  EXPECT_FALSE(allow);
  engine_->SetTransportState(2);
  allow = true;
  window_->PageControl_DateienChanging(allow);
  EXPECT_TRUE(allow);

}

TEST_F(MainWindowEndToEndTest, SavingThroughTheProjectCommandsAndTheUndoHint) {
  const std::string a = (shows_ / "show_a.MOX_Project_ORVEL").string();
  ASSERT_NE(GlobalMehrspurProjektDateiManager->OpenProject(a, false, false, false), nullptr);
  TMehrSpurControl* control = window_->ActiveMehrSpurControl();
  TMehrSpurProjekt* project = window_->ProjectOf(control);
  project->SetLength(200 * kSecond);
  project->SetModified(true);
  std::string text;
  window_->SheetCaptionExtension(text);
  EXPECT_EQ(text, " (44100 Hz) Modified!");
  window_->Project_Save();
  EXPECT_FALSE(project->IsModified());
  EXPECT_NE(ReadAll(a).find("Length=2000000000"), std::string::npos);
  EXPECT_TRUE(fs::exists(a + "_Backup_0")) << "the previous file is kept as a backup";

  // Save as: the second filter's extension replaces the typed one.
  window_->OnExecuteFileDialog = [this](TKELOpenDialog&, std::string& name, int32_t& filter) {
    name = (shows_ / "copy.txt").string();
    filter = 2;
    return true;
  };
  window_->Project_SaveAs();
  EXPECT_EQ(project->GetFileName(), (shows_ / "copy.MOX_Project_ORVEL").string());
  EXPECT_TRUE(fs::exists(project->GetFileName()));

  // The undo hint counts steps: a before and an after state make one.
  for (int i = 0; i < 7; ++i) project->UndoManager().SaveUndoVersion("Edit", i % 2 == 0, false, false);
  const int32_t count = project->UndoManager().UndoCount();
  ASSERT_GT(count, 1);
  Start();
  Pass(250);
  EXPECT_EQ(window_->Action("Action_Edit_Undo")->toolTip().toStdString(),
            "Undo the last editing\r\n" + std::to_string(count / 2) + " steps stored");
}

// A show closed at a position and another opened: the time field shows the new show's
// position, not the one it was left at.
TEST_F(MainWindowEndToEndTest, TheTimeFieldShowsTheOpenedShowsPositionAfterAClose) {
  PassCommandLineFilesToOpen(false, {(shows_ / "show_a.MOX_Project_ORVEL").string()});
  PassFor(1500);
  ASSERT_NE(window_->ActiveMehrSpurControl(), nullptr);
  engine_->SetPosition(60 * kSecond);
  PassFor(200);
  ASSERT_EQ(window_->MouseUpDownEdit_ZeitAnzeige->text().toStdString(), TGlobalMediaManager::TimeToStr(60 * kSecond));
  ASSERT_TRUE(window_->CloseActiveSheet());
  PassFor(200);
  PassCommandLineFilesToOpen(false, {(shows_ / "show_b.MOX_Project_ORVEL").string()});
  PassFor(3000);
  ASSERT_NE(window_->ActiveMehrSpurControl(), nullptr);
  EXPECT_EQ(engine_->GetPosition(), 0);
  EXPECT_EQ(window_->MouseUpDownEdit_ZeitAnzeige->text().toStdString(), TGlobalMediaManager::TimeToStr(0));
}

}  // namespace
}  // namespace mainwindowtest
