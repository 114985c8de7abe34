/*
 * Drives the time-out message box through whole count-downs without waiting in real time. The
 * tests move a fake millisecond clock by hand and then call the box's timer handler themselves, so
 * a tick sees exactly the time the test chose. Some tests set up a box directly and read its
 * widgets; others call the blocking dialog functions, and a zero-delay timer queued beforehand
 * acts on the box from inside its loop. The worker test delivers the queued window by sending
 * posted events. Clock, log sink, cursor position and last box bounds are global, so the fixture
 * sets them anew before each test.
 */
#include "ui/MOXDialogWithTimeOut.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <thread>

#include "FormTestSupport.h"
#include "foundation/Program_Log.h"
#include "ui/Form_MOX.h"

namespace {

// Present time in milliseconds as the box sees it. It stands still until a test adds to it, and it
// is atomic so that a read from the worker thread is no data race.
std::atomic<uint32_t> gDialogNow{100000};
uint32_t FakeDialogNow() { return gDialogNow.load(); }

class MessageBoxTest : public FormTestBase {
 protected:
  void SetUp() override {
    FormTestBase::SetUp();
    ProgramStarted = true;
    gDialogNow = 100000;
    platform::SetTimeSourceForTests(&FakeDialogNow);
    SetCursorPosForTests(QPoint(400, 300));
    LastMessageBoxBounds = QRect();
    // Lines can arrive from a worker thread, hence the lock. Lines that are not marked as logged
    // are dropped, so the tests can count entries and look at the last one.
    previousSink_ = SetLogLineSink([this](const std::string& line, bool logged) {
      std::lock_guard<std::mutex> guard(lock_);
      if (logged) log_.push_back(line);
    });
  }
  void TearDown() override {
    // The sink captures this fixture, so it has to be replaced before the fixture goes. The idle
    // hook is cleared below for the same reason: it holds a reference to a test's local counter.
    SetLogLineSink(previousSink_);
    SetUserDialogs(nullptr);
    SetMessageBoxIdleHook({});
    FormTestBase::TearDown();
  }
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> guard(lock_);
    return log_;
  }
  // Finds the boxes through the application's list of top-level windows, because the blocking
  // calls and the worker path create their box internally and hand out no pointer.
  static std::vector<TFormMOXDialogWithTimeOut*> VisibleBoxes() {
    std::vector<TFormMOXDialogWithTimeOut*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<TFormMOXDialogWithTimeOut*>(w); box && box->isVisible()) boxes.push_back(box);
    return boxes;
  }
  // Shown buttons from left to right as "caption=result".
  static std::vector<std::string> ShownButtons(TFormMOXDialogWithTimeOut& box) {
    std::vector<std::string> shown;
    // isHidden reads the button's own state, so this also works on a box that was never shown,
    // where isVisible would be false for every button.
    for (QPushButton* b : {box.Button_IgnoreCancel, box.Button_YesOK, box.Button_NoCancel})
      if (!b->isHidden()) shown.push_back(b->text().toStdString() + "=" + std::to_string(box.ButtonResult(b)));
    return shown;
  }

  TLogLineSink previousSink_;
  std::mutex lock_;
  std::vector<std::string> log_;
};

TEST_F(MessageBoxTest, FlagsChooseTheButtonsAndTheDefaultAnswer) {
  struct Case {
    uint32_t flags;
    std::vector<std::string> buttons;
    int answer;  // given by the time-out
  };
  // The low bits choose the buttons: 6 has only bit 1 of the lowest two and acts like 2, while 7
  // has both and acts like MB_YESNOCANCEL. The default does not follow the order on screen: Cancel
  // stands leftmost there, yet the first default is Yes and the second No. With a single OK,
  // MB_DEFBUTTON2 changes nothing.
  const Case cases[] = {
      {MB_OK, {"OK=1"}, IDOK},
      {MB_OK | MB_DEFBUTTON2, {"OK=1"}, IDOK},
      {MB_OKCANCEL, {"OK=1", "Cancel=2"}, IDOK},
      {2, {"Ignore=5", "Retry=4", "Abort=3"}, 4},
      {2 | MB_DEFBUTTON2, {"Ignore=5", "Retry=4", "Abort=3"}, 3},
      {MB_YESNOCANCEL, {"Cancel=2", "Yes=6", "No=7"}, IDYES},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, {"Cancel=2", "Yes=6", "No=7"}, IDNO},
      {MB_YESNO, {"Yes=6", "No=7"}, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, {"Yes=6", "No=7"}, IDNO},
      {5, {"Retry=4", "Cancel=2"}, 4},
      {6, {"Ignore=5", "Retry=4", "Abort=3"}, 4},  // bit 1 is tested before the value 5
      {7, {"Cancel=2", "Yes=6", "No=7"}, IDYES},
      {MB_YESNO | MB_ICONQUESTION, {"Yes=6", "No=7"}, IDYES},  // icon bits are ignored
  };
  for (const Case& c : cases) {
    TFormMOXDialogWithTimeOut box;
    box.SetupMessageBox("text", "caption", c.flags, 20000);
    EXPECT_EQ(ShownButtons(box), c.buttons) << "flags " << c.flags;
    // The free function and the box's own time-out are held to the same column, so the two cannot
    // drift apart.
    EXPECT_EQ(MessageBoxDefaultAnswer(c.flags), c.answer) << "flags " << c.flags;
    // One tick at 120000 ends a box set up at 100000, although no tick came before it: the count
    // starts at the set-up, not at the first tick.
    gDialogNow += 20000;
    box.Timer_TimOutTimer();
    EXPECT_EQ(box.result(), c.answer) << "flags " << c.flags;
    EXPECT_FALSE(box.TimerRunning());
    gDialogNow = 100000;
  }
}

TEST_F(MessageBoxTest, AnswersNoAfterTheTimeOutKeepsTheLoopRunningAndLogsTheAnswer) {
  int idlePasses = 0;
  SetMessageBoxIdleHook([&] { ++idlePasses; });
  std::vector<std::string> countdown;
  bool stillOpenJustBefore = false;
  // The call below blocks until the box is answered, so this step is queued first and runs inside
  // the box's loop. An ASSERT in here leaves only the lambda, not the test.
  QTimer::singleShot(0, [&] {
    std::vector<TFormMOXDialogWithTimeOut*> boxes = VisibleBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    TFormMOXDialogWithTimeOut* box = boxes[0];
    box->Timer_TimOutTimer();
    countdown.push_back(box->Label_TimeoutValue->text().toStdString());
    // 10000 of 20000 ms are left, so the label says 10 seconds and the bar stands at 50.
    gDialogNow += 10000;
    box->Timer_TimOutTimer();
    countdown.push_back(box->Label_TimeoutValue->text().toStdString());
    EXPECT_EQ(box->ProgressBar_TimeOut->value(), 50);
    gDialogNow += 9499;  // 501 ms left: rounds to 1 second
    box->Timer_TimOutTimer();
    stillOpenJustBefore = box->isVisible();
    // 19500 ms have now passed. As the seconds are rounded, the box closes half a second before
    // the full 20000 ms.
    gDialogNow += 1;  // 500 ms left: rounds to 0 (halves go to the even neighbour)
    box->Timer_TimOutTimer();
  });
  TMOXUserDialogs dialogs;
  const int answer = dialogs.MessageBoxWithTimeOut("Stop the show?", "Question", 20000, MB_YESNO | MB_DEFBUTTON2);
  EXPECT_EQ(answer, IDNO);
  EXPECT_TRUE(stillOpenJustBefore);
  EXPECT_EQ(countdown, (std::vector<std::string>{"20 secs...", "10 secs..."}));
  EXPECT_GE(idlePasses, 2) << "the show goes on while the box waits";
  const std::vector<std::string> log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Messagebox [Question - Stop the show?] -> No");
  // SetUp emptied the bounds, so a filled rectangle must come from this call.
  EXPECT_FALSE(LastMessageBoxBounds.isEmpty());
}

// Beside the count-down the bar shows the time left: full at the start, never an empty box.
TEST_F(MessageBoxTest, TheBarBesideTheCountDownHoldsTheTimeLeft) {
  TFormMOXDialogWithTimeOut box;
  box.SetupMessageBox("text", "caption", MB_YESNO, 20000);
  box.show();
  box.Timer_TimOutTimer();
  EXPECT_EQ(box.ProgressBar_TimeOut->value(), 100);
  // Drawn full: most of its columns differ from the empty bar's.
  const QImage full = box.ProgressBar_TimeOut->grab().toImage();
  // The same bar drawn at 0 gives the reference picture. Comparing the two along the middle row
  // needs no knowledge of the style's colours.
  box.ProgressBar_TimeOut->setValue(0);
  const QImage empty = box.ProgressBar_TimeOut->grab().toImage();
  box.ProgressBar_TimeOut->setValue(100);
  int filled = 0;
  for (int x = 0; x < full.width(); ++x)
    if (full.pixelColor(x, full.height() / 2) != empty.pixelColor(x, empty.height() / 2)) ++filled;
  EXPECT_GT(filled, full.width() / 2) << "the bar is drawn full";
  // A thin bar, centred on the row: not a blank button beside "Stop".
  EXPECT_LE(box.ProgressBar_TimeOut->height() * 2, box.Button_StopTimer->height());
  const int barMiddle = box.ProgressBar_TimeOut->geometry().center().y();
  EXPECT_NEAR(barMiddle, box.Button_StopTimer->geometry().center().y(), 2);
  gDialogNow += 5000;
  box.Timer_TimOutTimer();
  // 15000 of 20000 ms are left, which is 75 percent.
  EXPECT_EQ(box.ProgressBar_TimeOut->value(), 75);
}

TEST_F(MessageBoxTest, StopWaitsForTheUserAndTheCloseButtonIsRefusedWhileCounting) {
  TFormMOXDialogWithTimeOut box;
  box.SetupMessageBox("text", "caption", MB_YESNO, 2000);
  box.show();
  box.Timer_TimOutTimer();
  // close() asks the window through its close event, which the box may refuse; the click on No
  // further down ends it by a different path.
  box.close();
  EXPECT_TRUE(box.isVisible()) << "closing is refused while the count-down runs";
  box.Button_StopTimer->click();
  EXPECT_EQ(box.Label_TimeoutValue->text(), "never...");
  EXPECT_TRUE(box.Button_StopTimer->isHidden());
  EXPECT_EQ(box.ProgressBar_TimeOut->value(), 0);
  // Thirty times the 2000 ms time-out, so a count that was still running would surely end here.
  gDialogNow += 60000;
  box.Timer_TimOutTimer();
  EXPECT_TRUE(box.isVisible()) << "no time-out after Stop";
  box.Button_NoCancel->click();
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(box.result(), IDNO);
}

// Sends the key straight to the box and returns after it was handled, so the box needs no keyboard
// focus and the caller can check the outcome at once.
void PressEscape(QWidget& box) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&box, &press);
}

// Escape picks Cancel where the box has one, otherwise No, and a lone OK answers itself. The
// default button has no say in it. Abort, retry, ignore offers no such answer, so that box stays
// open.
TEST_F(MessageBoxTest, EscapeAnswersCancelOrNoAlsoWhileCountingDown) {
  struct TCase {
    uint32_t flags;
    int answer;  // 0: Escape does not close the box
  };
  for (const TCase c : {TCase{MB_OK, IDOK}, TCase{MB_OKCANCEL, IDCANCEL}, TCase{MB_YESNO, IDNO},
                        TCase{MB_YESNOCANCEL, IDCANCEL}, TCase{MB_YESNO | MB_DEFBUTTON2, IDNO},
                        TCase{0x05u /* retry, cancel */, IDCANCEL}, TCase{0x02u /* abort, retry, ignore */, 0}}) {
    SCOPED_TRACE(c.flags);
    TFormMOXDialogWithTimeOut box;
    box.SetupMessageBox("text", "caption", c.flags, 20000);
    box.show();
    box.Timer_TimOutTimer();
    // The count must be running here, as this is the state in which close() is refused; Escape has
    // to get through all the same.
    ASSERT_TRUE(box.TimerRunning());
    PressEscape(box);
    EXPECT_EQ(box.isVisible(), c.answer == 0);
    if (c.answer) EXPECT_EQ(box.result(), c.answer);
  }
  TFormMOXDialogWithTimeOut box;
  // The caption comes first here, while SetupMessageBox takes the text first.
  box.SetupExecuteDialog("caption", "text", false, true, 20000);
  box.show();
  box.Timer_TimOutTimer();
  PressEscape(box);
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(box.result(), mrNo);
}

// Zero means no time-out at all, not one that is due at once: the count never starts, and an hour
// on the clock leaves the box open.
TEST_F(MessageBoxTest, ATimeOutOfZeroWaits) {
  TFormMOXDialogWithTimeOut box;
  box.SetupMessageBox("text", "caption", MB_OK, 0);
  box.show();
  box.Timer_TimOutTimer();
  EXPECT_FALSE(box.TimerRunning());
  gDialogNow += 3600000;
  box.Timer_TimOutTimer();
  EXPECT_TRUE(box.isVisible());
  box.Button_YesOK->click();
  EXPECT_EQ(box.result(), IDOK);
}

// The OK button of this dialog carries 6, the value of IDYES, and not the 1 it has in a message
// box. That is why the log entry ends in Yes though the caption reads OK.
TEST_F(MessageBoxTest, ExecuteDialogAnswersSixForOkAndLogsIt) {
  QTimer::singleShot(0, [] {
    std::vector<TFormMOXDialogWithTimeOut*> boxes = VisibleBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(ShownButtons(*boxes[0]), (std::vector<std::string>{"OK=6", "Cancel=7"}));
    boxes[0]->Button_YesOK->click();
  });
  TMOXUserDialogs dialogs;
  EXPECT_EQ(dialogs.ExecuteDialogWithTimeOut("Cache", "Move the cache?", 20000, false, false), IDYES);
  const std::vector<std::string> log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Dialog Execute [Cache - Move the cache?] -> Yes");
}

TEST_F(MessageBoxTest, ASecondBoxOverThePlaceOfTheFirstOpensExactlyThere) {
  QRect first;
  {
    TFormMOXDialogWithTimeOut box;
    box.SetupMessageBox("first", "caption", MB_OK, 20000);
    box.show();
    first = box.frameGeometry();
    box.Button_YesOK->click();
    // Written by hand because this box was only set up and shown; after the blocking call the
    // bounds are already filled.
    LastMessageBoxBounds = box.frameGeometry();
  }
  // Five pixels inside the first box: opening at the mouse instead of at the old place would shift
  // the corner and fail the check.
  SetCursorPosForTests(first.topLeft() + QPoint(5, 5));
  TFormMOXDialogWithTimeOut second;
  second.SetupMessageBox("second", "caption", MB_OK, 20000);
  EXPECT_EQ(second.frameGeometry().topLeft(), first.topLeft());

  SetCursorPosForTests(QPoint(10000, 10000));  // far off: placed at the mouse, kept on the monitor
  TFormMOXDialogWithTimeOut third;
  third.SetupMessageBox("third", "caption", MB_OK, 20000);
  const QRect area = MonitorRectNearestTo(QPoint(10000, 10000), false);
  EXPECT_TRUE(area.contains(third.frameGeometry())) << "inside the work area";
}

// A worker must never wait for the user-interface thread, so it gets the default answer
// immediately and the window is only queued. The two equal questions give two answers and two log
// entries but a single pending box.
TEST_F(MessageBoxTest, AWorkerGetsTheDefaultAtOnceAndTheBoxShowsOnTheUserInterfaceThread) {
  SetUserDialogs(&MOXUserDialogs());
  int answers[2] = {0, 0};
  // The user-interface thread waits in join and runs no events: a worker that waited for it
  // would never return.
  std::thread worker([&] {
    for (int& a : answers)
      a = TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Port lost", "RS232", 20000, MB_YESNO | MB_DEFBUTTON2);
  });
  worker.join();
  EXPECT_EQ(answers[0], IDNO);
  EXPECT_EQ(answers[1], IDNO);
  EXPECT_TRUE(VisibleBoxes().empty()) << "no window is made on the worker";
  EXPECT_EQ(PendingWorkerMessageBoxes(), 1) << "the same open question is queued once";
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Messagebox [RS232 - Port lost] (asked on a worker thread, answered at once) -> No");

  // Runs what the worker queued. It returns with the box still open, so this box, unlike one from
  // the blocking call, holds no loop of its own.
  QCoreApplication::sendPostedEvents();
  std::vector<TFormMOXDialogWithTimeOut*> boxes = VisibleBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  TFormMOXDialogWithTimeOut* box = boxes[0];
  EXPECT_EQ(box->thread(), QCoreApplication::instance()->thread());
  EXPECT_EQ(box->windowTitle(), "RS232");
  EXPECT_EQ(box->Label_MessageText->text(), "Port lost");
  box->Timer_TimOutTimer();
  gDialogNow += 20000;
  box->Timer_TimOutTimer();
  EXPECT_FALSE(box->isVisible());
  log = Log();
  // The late answer is only logged; the worker has long gone on with the default.
  EXPECT_EQ(log.back(), "Messagebox [RS232 - Port lost] (shown for a worker thread) -> No");
  EXPECT_EQ(PendingWorkerMessageBoxes(), 0);
  // No event loop runs here, so deferred deletions have to be asked for by their type. Anything
  // given to deleteLater then goes before the fixture is torn down.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
