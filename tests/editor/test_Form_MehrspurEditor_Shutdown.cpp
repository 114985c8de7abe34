// Closing the main window: the question, the close queries and the shut-down order, with
// recording stand-ins of the subsystems and windows.
#include <gtest/gtest.h>

#include "MainWindowTestSupport.h"

namespace mainwindowtest {
namespace {

// The main window is registered between two recording windows. Windows are closed from the end of
// the list, so the log must show FormLast, then the main window, then FormFirst.
class MainWindowShutdownTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    first_ = AddWindow("FormFirst", 10);
    MainWindowList.push_back(window_.get());
    last_ = AddWindow("FormLast", 20);
    window_->show();
    control_ = OpenTestProject();
    Start();
  }
  // Runs only the close query and returns its verdict. canClose starts as true, so a false result
  // can come only from a refusal on the way.
  bool Close() {
    bool canClose = true;
    window_->FormCloseQuery(window_.get(), canClose);
    return canClose;
  }
  // Looks up each text in the log and requires a strictly growing position from one to the next.
  // Other entries may lie between them: positions 3, 7, 9 pass, while 3, 7, 5 fail at the third. A
  // missing text ends this helper but not the calling test.
  static void ExpectInOrder(const std::vector<std::string>& texts) {
    size_t previous = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
      const size_t at = IndexOf(texts[i]);
      ASSERT_NE(at, std::string::npos) << texts[i];
      if (i > 0) {
        EXPECT_LT(previous, at) << texts[i - 1] << " before " << texts[i];
      }
      previous = at;
    }
  }

  TRecordingWindow* first_ = nullptr;
  TRecordingWindow* last_ = nullptr;
  TMehrSpurControl* control_ = nullptr;
};

TEST_F(MainWindowShutdownTest, AnAcceptedCloseShutsDownInTheFixedOrder) {
  dialogs_.messageAnswer = IDOK;
  EXPECT_TRUE(Close());
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], "Confirm closing software|Really exit ORVEL server?");
  EXPECT_EQ(dialogs_.lastTimeOutMs, 10000u);
  ExpectInOrder({
      "Shutting down... (Saving window arrangement)...",
      "MOX windowmanager: Saving window positions(-1) OK",
      "peer: WaveEditorStopAll",
      "Shutting down... (Stopping global media manager)...",
      "Shutting down... (Closing streamingMEDIA manager)...",
      "peer: SaveStreamingMediaSettings",
      "Shutting down... (Saving explorer cache)...",
      "peer: SaveExplorerCacheIndex",
      "Shutting down... (Saving texture cache)...",
      "peer: SaveTextureCacheIndex",
      "Shutting down... (Closing MOX NET server)...",
      "peer: MoxNetServerSaveSettingsAndStop",
      "Shutting down... (Closing MOX NET client)...",
      "peer: MoxNetClientSaveSettingsAndDisconnect",
      "Shutting down... (Closing opened projects)...",
      // Every program window saves its settings, from the last to the first.
      "Shutting down... (Closing FormLast)...",
      "window: SaveSettings FormLast",
      "Shutting down... (Closing ORVEL server)...",
      "Shutting down... (Closing FormFirst)...",
      "window: SaveSettings FormFirst",
      "peer: ResetTextureCacheBookkeeping",
      "Shutting down... (Closing global media manager)...",
      "peer: FreeEngine",
      "Shutting down... (Closing MOX NET adapter manager)...",
      "peer: FreeLANAdapterManager",
      "Shutting down... (Closing remote commands manager)...",
      "peer: FreeRemoteCommandsManager",
      "Shutting down... good bye... tschuess... (nearly done now)...",
      "peer: TerminateApplication",
  });
  // The last sheet index no longer yields a project, so the shutdown closed the project opened in
  // SetUp.
  EXPECT_EQ(window_->GetDateiSheet(window_->GetSheetCount() - 1), nullptr) << "every project sheet is closed";
  EXPECT_TRUE(ProgramClosing.load());
  EXPECT_TRUE(ShutdownBegun.load());
  EXPECT_EQ(PendingWindowArrangement.load(), 4);
  EXPECT_TRUE(MainWindowList.empty());
  EXPECT_FALSE(first_->isVisible());
  // The global pointer has to be cleared along with the engine, so that later readers find null
  // instead of a freed manager.
  EXPECT_EQ(GlobalMediaManager.load(), nullptr);
  EXPECT_TRUE(window_->ShutdownDone());
  // The arrangement of the exit was written.
  EXPECT_TRUE(std::filesystem::exists(TFormMehrspurEditor::WindowArrangementFileName(-1)));
}

TEST_F(MainWindowShutdownTest, ACancelledQuestionKeepsEverythingAndThenProjectsAreAskedAgain) {
  int asked = 0;
  bool refuse = true;
  // As a project does: no question once the program closes.
  window_->ActiveDateiSheet()->OnCloseQuery = [&](QObject*, bool& canClose) {
    if (ProgramClosing.load()) return;
    ++asked;
    if (refuse) canClose = false;
  };
  dialogs_.messageAnswer = IDCANCEL;
  EXPECT_FALSE(Close());
  EXPECT_EQ(asked, 0) << "the projects are asked only after the question";
  EXPECT_FALSE(ProgramClosing.load());
  EXPECT_EQ(IndexOf("Shutting down"), std::string::npos);

  dialogs_.messageAnswer = IDOK;
  EXPECT_FALSE(Close()) << "the project refuses";
  EXPECT_EQ(asked, 1);
  // The flag must still be false after a refusal; if it stayed set, the handler would return early
  // and the next close would not ask the project.
  EXPECT_FALSE(ProgramClosing.load());
  refuse = false;
  EXPECT_TRUE(Close());
  EXPECT_EQ(asked, 2) << "a refused close asks the projects again";
}

TEST_F(MainWindowShutdownTest, ARefusingWindowKeepsTheProgramRunningAndSavesNothing) {
  last_->refuseClose = true;
  dialogs_.messageAnswer = IDOK;
  EXPECT_FALSE(Close());
  // The windows are asked before anything is written, so one refusal leaves neither a saved
  // arrangement nor a begun shutdown.
  EXPECT_EQ(IndexOf("Saving window positions"), std::string::npos);
  EXPECT_EQ(IndexOf("Shutting down"), std::string::npos);
  EXPECT_FALSE(ProgramClosing.load());
  EXPECT_NE(GlobalMediaManager.load(), nullptr);
  // The idle loop runs on.
  Pass(100);
  // The last idle pass may lie at most one tick behind the test clock, which shows that the loop
  // ran right up to the end of the 100.
  EXPECT_GE(window_->LastIdlePassTick(), gClock - 1);
}

TEST_F(MainWindowShutdownTest, TheSessionEndClosesWithoutTheQuestionAndAnOpeningProjectRefuses) {
  // While this flag is set the close is refused before the question, so the message list stays
  // empty. It is a global and must be reset before the second half.
  ProjectLoadingOrClosing = true;
  EXPECT_FALSE(Close());
  EXPECT_TRUE(dialogs_.messages.empty());
  ProjectLoadingOrClosing = false;

  // The session end goes through the whole shutdown inside this call, as the logged
  // TerminateApplication shows.
  EXPECT_TRUE(window_->WMQueryEndSession());
  EXPECT_TRUE(dialogs_.messages.empty()) << "no question while the session ends";
  EXPECT_NE(IndexOf("WM_QUERYENDSESSION received -> Shutdown system or abort?"), std::string::npos);
  EXPECT_NE(IndexOf("peer: TerminateApplication"), std::string::npos);
}

TEST_F(MainWindowShutdownTest, AQuestionThatTimesOutAnswersOK) {
  // IDTIMEOUT is a different value from IDOK, so the close query has to accept both; an unattended
  // machine can then still shut down.
  dialogs_.messageAnswer = IDTIMEOUT;
  EXPECT_TRUE(Close());
}

}  // namespace
}  // namespace mainwindowtest
