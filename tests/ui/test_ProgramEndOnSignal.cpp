// A termination signal while a box or dialog holds its own loop: the box is answered with
// the answer that changes nothing, the code that asked goes on, and only then, from the main
// loop, does the program's exit run; all within a few seconds of the signal.
#include "ui/ProgramEndOnSignal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMenu>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "FormTestSupport.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "ui/Form_MOX.h"
#include "ui/MOXDialogWithTimeOut.h"

namespace {

using Clock = std::chrono::steady_clock;

class SignalEndTest : public FormTestBase {
 protected:
  void SetUp() override {
    FormTestBase::SetUp();
    ProgramStarted = true;
    previousSink_ = SetLogLineSink([](const std::string&, bool) {});
    previousDialogs_ = SetUserDialogs(&MOXUserDialogs());
  }
  void TearDown() override {
    UninstallTerminationSignalHandlers();
    SetUserDialogs(previousDialogs_);
    SetLogLineSink(previousSink_);
    FormTestBase::TearDown();
  }

  // In a main loop of its own: `ask` runs from it, a SIGTERM arrives once it waits, and the
  // handler ends the program as the program's own does. The events in their order.
  std::vector<std::string> RunAndSignal(const std::function<std::string()>& ask, int signal) {
    std::vector<std::string> events;
    QEventLoop mainLoop;
    EXPECT_TRUE(InstallTerminationSignalHandlers([&] {
      events.push_back("signal");
      EndProgramAfterOpenDialogs(nullptr, [&] {
        events.push_back("end");
        mainLoop.exit(0);
      });
    }));
    QTimer::singleShot(0, [&] { events.push_back("answered " + ask()); });
    QTimer::singleShot(300, [signal] { ::raise(signal); });
    QTimer::singleShot(30000, [&] {
      events.push_back("still running");
      CloseOpenDialogsForProgramEnd();
      mainLoop.exit(1);
    });
    const Clock::time_point start = Clock::now();
    mainLoop.exec();
    took_ = Clock::now() - start;
    return events;
  }

  Clock::duration took_{};
  TLogLineSink previousSink_;
  IUserDialogs* previousDialogs_ = nullptr;
};

TEST_F(SignalEndTest, ATimedBoxIsAnsweredWithItsSafeAnswerAndTheEndFollowsItsReturn) {
  struct TCase {
    uint32_t flags;
    int signal;
    int safe;
  };
  // "Confirm delete", "Save changes?" and a failure's OK: never the default Yes of the box.
  for (const TCase c : {TCase{MB_YESNO, SIGTERM, IDNO}, TCase{MB_YESNOCANCEL, SIGINT, IDCANCEL},
                        TCase{MB_OKCANCEL, SIGTERM, IDCANCEL}, TCase{MB_OK, SIGINT, IDOK}}) {
    SCOPED_TRACE(c.flags);
    int answer = -1;
    const auto events = RunAndSignal(
        [&] {
          answer = TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Delete the preset?", "Confirm delete", 20000, c.flags);
          return std::to_string(answer);
        },
        c.signal);
    EXPECT_EQ(events, (std::vector<std::string>{"signal", "answered " + std::to_string(c.safe), "end"}));
    EXPECT_LT(took_, std::chrono::seconds(5));
    UninstallTerminationSignalHandlers();
  }
}

TEST_F(SignalEndTest, AModalDialogIsCancelledAndTheEndFollowsItsReturn) {
  const auto events = RunAndSignal(
      [] {
        QDialog dialog;
        dialog.setWindowTitle("Settings");
        return std::to_string(dialog.exec());
      },
      SIGTERM);
  EXPECT_EQ(events, (std::vector<std::string>{"signal", "answered " + std::to_string(QDialog::Rejected), "end"}));
  EXPECT_LT(took_, std::chrono::seconds(5));
}

TEST_F(SignalEndTest, AnOpenMenuIsClosedAndTheEndFollowsItsReturn) {
  const auto events = RunAndSignal(
      [] {
        QMenu menu;
        menu.addAction("Cut");
        menu.addAction("Delete");
        QAction* chosen = menu.exec(QPoint(100, 100));
        return std::string(chosen ? "an action" : "none");
      },
      SIGTERM);
  EXPECT_EQ(events, (std::vector<std::string>{"signal", "answered none", "end"}));
  EXPECT_LT(took_, std::chrono::seconds(5));
}

// The asker that opens a second box on the first one's answer gets that one answered too.
TEST_F(SignalEndTest, ABoxOpenedOnTheAnswerOfAnotherIsAnsweredAsWell) {
  const auto events = RunAndSignal(
      [] {
        const int first = TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Really exit?", "Confirm", 20000, MB_OKCANCEL);
        const int second = TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Save changes?", "Modified", 20000, MB_YESNOCANCEL);
        return std::to_string(first) + "," + std::to_string(second);
      },
      SIGTERM);
  EXPECT_EQ(events, (std::vector<std::string>{"signal",
                                              "answered " + std::to_string(IDCANCEL) + "," + std::to_string(IDCANCEL),
                                              "end"}));
  EXPECT_LT(took_, std::chrono::seconds(5));
}

}  // namespace
