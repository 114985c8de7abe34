// The main window's explorer actions: F6 brings the explorer, "Show project in explorer"
// shows the project's file selected in it, through the main window's peers.
#include <gtest/gtest.h>

#include <QAction>

#include <filesystem>
#include <memory>

#include "editor/MainWindowTestSupport.h"
#include "explorer/forms/Form_Explorer.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "support/TestFiles.h"

namespace mainwindowtest {
namespace {

namespace fs = std::filesystem;

// The program's peer: the file shown in the explorer.
class TExplorerPeers : public TRecordingPeers {
 public:
  // Answers false while no form is set. Otherwise the form is made visible before it is asked for
  // the file, and true says only that it was asked, not that the file got selected.
  bool ShowFileInExplorer(const std::string& fileName) override {
    if (!explorer) return false;
    explorer->show();
    explorer->ShowFile(fileName);
    return true;
  }
  TFormExplorer* explorer = nullptr;
};

class MainWindowExplorerTest : public MainWindowTest {
 protected:
  // The form is created and initialized before its raw pointer goes to the peers and the Explorer
  // window role, so neither can hand out a half-built form.
  void SetUp() override {
    MainWindowTest::SetUp();
    StartProjectServices();
    ExplorerNotInitialized = true;
    explorer_ = std::make_unique<TFormExplorer>(nullptr, false);
    explorer_->InitializeExplorer();
    explorerPeers_.explorer = explorer_.get();
    SetMehrspurEditorPeers(&explorerPeers_);
    SetProgramWindow(TProgramWindowRole::Explorer, explorer_.get());
  }
  // The window role and the peers let go of the form before it is destroyed, and window_ goes
  // before explorer_, so the peers never keep a pointer to a dead form.
  void TearDown() override {
    SetProgramWindow(TProgramWindowRole::Explorer, nullptr);
    SetMehrspurEditorPeers(&peers_);
    window_.reset();
    explorer_.reset();
    StopProjectServices();
    MainWindowTest::TearDown();
  }
  TExplorerPeers explorerPeers_;
  std::unique_ptr<TFormExplorer> explorer_;
};

TEST_F(MainWindowExplorerTest, F6ActivatesTheExplorerAndShowProjectInExplorerSelectsTheProjectsFile) {
  QAction* activate = window_->Action("Action_ShortCut_ActivateExplorer");
  QAction* showProject = window_->Action("Action_Project_ShowProjectInExplorer");
  ASSERT_NE(activate, nullptr);
  ASSERT_NE(showProject, nullptr);
  EXPECT_EQ(activate->shortcut(), QKeySequence(Qt::Key_F6));
  // Hidden first, so that being visible afterwards is the work of the action.
  explorer_->hide();
  activate->trigger();
  EXPECT_TRUE(explorer_->isVisible());

  const fs::path shows = env_.Dir("data") / "shows";
  fs::create_directories(shows);
  const fs::path file = shows / "show_a.MOX_Project_ORVEL";
  for (const char* name : {"show_a", "show_b"})
    fs::copy_file(fs::path(ORVEL_FIXTURES_DIR) / "mainwindow" / (std::string(name) + ".MOX_Project_ORVEL"),
                  shows / (std::string(name) + ".MOX_Project_ORVEL"));
  ASSERT_NE(GlobalMehrspurProjektDateiManager->OpenProject(file.string(), false, false, false), nullptr);
  Pass(20);  // the actions follow the open project
  ASSERT_TRUE(showProject->isEnabled());
  // The F6 step left the form visible; without hiding it again the visibility check below would
  // pass even if the peer had not shown it.
  explorer_->hide();
  showProject->trigger();
  EXPECT_TRUE(explorer_->isVisible());
  EXPECT_EQ(explorer_->ListView_Files->Folder(), shows.string());
  // The folder holds show_a and show_b, so a count of 1 together with the path check proves a
  // choice between two files.
  ASSERT_EQ(explorer_->SelectedFileCount(), 1);
  std::string selected;
  explorer_->GetSelectedFilePath(0, selected);
  EXPECT_EQ(selected, file.string());
}

}  // namespace
}  // namespace mainwindowtest
