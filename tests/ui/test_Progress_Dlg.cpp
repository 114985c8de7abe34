/*
 * Checks the progress window from both sides: calls made on the user-interface thread, which take
 * effect at once, and calls from a worker, which change the window only when posted events are
 * delivered. A fake clock decides when the time line is recomputed and when a repaint is due, so
 * the tests advance it by hand between calls. Begins and ends are counted, and the window stays up
 * until the count returns to zero. The last test goes through the global display that the unit
 * installs and later takes back.
 */
#include "ui/Progress_Dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <atomic>
#include <thread>

#include "FormTestSupport.h"

namespace {

// Milliseconds. The value stays put during a test unless the test adds to it, so thousands of
// calls can fall into the same instant.
std::atomic<uint32_t> gProgressNow{50000};
uint32_t FakeProgressNow() { return gProgressNow.load(); }

class ProgressDialogTest : public FormTestBase {
 protected:
  void SetUp() override {
    FormTestBase::SetUp();
    gProgressNow = 50000;
    platform::SetTimeSourceForTests(&FakeProgressNow);
    // Created after the fake clock is in place, so the dialog never sees the real time.
    dialog_ = std::make_unique<TProgressDialog>();
  }
  void TearDown() override {
    // The window goes first, while what the base fixture set up still exists.
    dialog_.reset();
    FormTestBase::TearDown();
  }
  // Needs a living dialog_, so it must not be used once a test has reset the pointer.
  TForm_Progress_Dialog& Form() { return *dialog_->Form(); }
  std::string Percent() { return Form().Label_Progress->text().toStdString(); }
  std::unique_ptr<TProgressDialog> dialog_;
};

TEST_F(ProgressDialogTest, AWorkerDrivesTheWindowThroughTheUserInterfaceThread) {
  // Far beyond the range of the int that QProgressBar takes, so the position has to be scaled to
  // kBarLimit and cannot be passed on as it is.
  constexpr int64_t kMax = int64_t(1) << 40;
  std::thread worker([this] {
    dialog_->Begin("Loading show", kMax);
    dialog_->SetTexts("Reading section: [Tracks]", "Press ESC to stop");
    // 33 positions from 0 to 2^39; the last one is half of the maximum and is the one that shows
    // later.
    for (int64_t p = 0; p <= kMax / 2; p += kMax / 64) dialog_->SetPosition(p);
  });
  worker.join();
  EXPECT_FALSE(Form().isVisible()) << "the worker touched no window";
  // The text of a window that was never updated. A computed zero would read 0.00%.
  EXPECT_EQ(Percent(), "0%");
  // The active state is known right after Begin, before the window has appeared.
  EXPECT_TRUE(dialog_->IsActive());

  QCoreApplication::sendPostedEvents();
  ASSERT_TRUE(Form().isVisible());
  EXPECT_EQ(Percent(), "50.00%");
  EXPECT_EQ(Form().windowTitle(), "Loading show");
  EXPECT_EQ(Form().Panel1->text(), "Reading section: [Tracks]");
  EXPECT_EQ(Form().Panel2->text(), "Press ESC to stop");
  const QProgressBar& bar = *Form().Progressbar;
  EXPECT_EQ(bar.maximum(), TProgressDialog::kBarLimit);
  // The scaled value is a whole number, so it may miss the exact half by one.
  EXPECT_NEAR(bar.value(), bar.maximum() / 2.0, 1.0) << "the bar is half full";

  // Ended from a second thread, not the one that began: the count belongs to the dialog, not to a
  // thread.
  std::thread([this] { dialog_->End(); }).join();
  EXPECT_TRUE(Form().isVisible());
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(Form().isVisible());
  EXPECT_FALSE(dialog_->IsActive());
}

TEST_F(ProgressDialogTest, OwnCallsUpdateAtOnceAndNestedBeginsNeedTheirEnds) {
  dialog_->BeginProgress();
  dialog_->BeginProgress();
  EXPECT_TRUE(Form().isVisible()) << "shown without waiting for the event loop";
  dialog_->EndProgress(false);
  EXPECT_TRUE(Form().isVisible());
  dialog_->EndProgress(false);
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(dialog_->NestingCount(), 0);
  // With a count of -1 the next begin would only reach 0 and its window would not be held open.
  dialog_->EndProgress(false);
  EXPECT_EQ(dialog_->NestingCount(), 0) << "an extra end does not count below zero";

  dialog_->BeginProgress();
  dialog_->BeginProgress();
  dialog_->BeginProgress();
  // With true one call drops every open level, here from 3 to 0, where false takes off just one.
  dialog_->EndProgress(true);
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(dialog_->NestingCount(), 0);
  dialog_->BeginProgress();
  dialog_->HideIfUnused();
  EXPECT_TRUE(Form().isVisible()) << "still used";
  dialog_->EndProgress(false);
}

TEST_F(ProgressDialogTest, MaximumAndPositionAreClampedAndAPositionBeyondRaisesTheMaximum) {
  dialog_->BeginProgress();
  struct Step {
    int64_t max;  // -2: leave it
    int64_t position;
    int64_t expectMax, expectPosition;
    const char* percent;
  };
  // The steps build on each other. The last one sets no position: the 300 left by the step before
  // is cut to the new maximum of 200. A maximum of 0 followed by position 1 ends as 1 of 1, so the
  // percentage never divides by zero.
  const Step steps[] = {
      {1000, 250, 1000, 250, "25.00%"},
      {1000, -5, 1000, 0, "0.00%"},
      {1000, 1500, 1500, 1500, "100.00%"},
      {0, 1, 1, 1, "100.00%"},
      {400, 300, 400, 300, "75.00%"},
      {200, -2, 200, 200, "100.00%"},  // a smaller maximum cuts the position
  };
  for (const Step& s : steps) {
    dialog_->SetMax(s.max);
    // -2 as position means that none is set, which lets SetMax show its effect alone; -5 in the
    // table is passed on and clamped to 0.
    if (s.position != -2) dialog_->SetPosition(s.position);
    EXPECT_EQ(dialog_->Maximum(), s.expectMax) << s.percent;
    EXPECT_EQ(dialog_->Position(), s.expectPosition) << s.percent;
    EXPECT_EQ(Percent(), s.percent);
  }
  EXPECT_EQ(Form().Progressbar->value(), Form().Progressbar->maximum()) << "full";
  dialog_->EndProgress(true);
}

// A file's section step brings its texts and its position up together, through the
// interface the readers use.
TEST_F(ProgressDialogTest, ASectionStepShowsItsTextsAndPositionTogether) {
  IProgressDisplay& display = *dialog_;
  display.Begin("Reading: show.prj", 400);
  display.SetTextsAndPosition("Reading section: [Command_7]", "Press ESC to stop", 100);
  EXPECT_EQ(Form().Panel1->text(), "Reading section: [Command_7]");
  EXPECT_EQ(Form().Panel2->text(), "Press ESC to stop");
  EXPECT_EQ(dialog_->Position(), 100);
  EXPECT_EQ(Percent(), "25.00%");
  // 800 is twice the announced maximum. The maximum grows with it, so the window reads 100% and
  // not 200%.
  display.SetTextsAndPosition("Reading cached section: [Command_7]", "Press ESC to stop", 800);
  EXPECT_EQ(Form().Panel1->text(), "Reading cached section: [Command_7]");
  EXPECT_EQ(dialog_->Maximum(), 800) << "a position beyond raises the maximum";
  EXPECT_EQ(Percent(), "100.00%");
  display.End();
}

TEST_F(ProgressDialogTest, TextsSetWhileHiddenShowWithTheWindow) {
  dialog_->SetCaption("Saving");
  dialog_->SetText1("first");
  dialog_->SetText2("second");
  EXPECT_FALSE(Form().isVisible());
  dialog_->BeginProgress();
  EXPECT_EQ(Form().windowTitle(), "Saving");
  EXPECT_EQ(Form().Panel1->text(), "first");
  EXPECT_EQ(Form().Panel2->text(), "second");
  dialog_->EndProgress(false);
}

// The rest is estimated from the pace so far: 250 of 1000 in 2 s leaves 750, or 6 s. At 3 s with
// 600 done it is 3 * 400 / 600 = 2 s. The call at 2.5 s comes only 500 ms after the last time line
// and leaves the old text standing.
TEST_F(ProgressDialogTest, TheTimeLineIsRecomputedOncePerSecondWithTheRemainingTime) {
  dialog_->SetMax(1000);
  dialog_->BeginProgress();
  EXPECT_EQ(Form().Panel_TimeCalc->text(), "Time elapsed: 0:00:00 ") << "nothing done: no estimate";
  gProgressNow += 2000;
  dialog_->SetPosition(250);
  EXPECT_EQ(Form().Panel_TimeCalc->text(), "Time elapsed: 0:00:02   Remaining: 0:00:06");
  gProgressNow += 500;
  dialog_->SetPosition(500);
  EXPECT_EQ(Form().Panel_TimeCalc->text(), "Time elapsed: 0:00:02   Remaining: 0:00:06")
      << "within a second of the last time line";
  gProgressNow += 500;
  dialog_->SetPosition(600);
  EXPECT_EQ(Form().Panel_TimeCalc->text(), "Time elapsed: 0:00:03   Remaining: 0:00:02");
  dialog_->EndProgress(false);
}

// Counts the paints a widget gets.
class TPaintCounter : public QObject {
 public:
  explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  // Returning false lets the event go on to the widget, so counting does not suppress the paint.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A long load names every section it reads: the texts follow every call, the forced
// repaints come at most every 50 ms (the bar repaints itself only when it grows a pixel).
TEST_F(ProgressDialogTest, OwnCallsRepaintAtMostEveryFiftyMilliseconds) {
  // Against 2^50 even 6000 steps do not move the bar by one pixel, so its own repaints stay out of
  // this test.
  dialog_->SetMax(int64_t(1) << 50);
  dialog_->BeginProgress();
  QApplication::processEvents();  // shown and exposed
  // The showing itself may have repainted just now; one interval later the first call is due
  // again.
  gProgressNow += TProgressDialog::kRepaintIntervalMs;
  TPaintCounter text(Form().Panel1);
  const auto read = [&](int from, int to) {
    for (int n = from; n <= to; ++n) {
      dialog_->SetTexts("Reading section: [Command_" + std::to_string(n) + "]", "");
      dialog_->SetPosition(n);
    }
  };
  read(1, 1);
  // One forced pass may paint the label more than once, so later counts are compared with this
  // number and not with 1.
  const int onePass = text.paints;
  EXPECT_GT(onePass, 0) << "repainted at once";
  // No events are processed and the clock stands still, so a further paint could only come from a
  // forced repaint.
  read(2, 5000);
  EXPECT_EQ(Form().Panel1->text(), "Reading section: [Command_5000]") << "the texts follow at once";
  EXPECT_EQ(text.paints, onePass) << "no further repaint within 50 ms";
  gProgressNow += TProgressDialog::kRepaintIntervalMs;
  read(5001, 6000);
  EXPECT_GT(text.paints, onePass) << "the next 50 ms repaint again";
  EXPECT_LE(text.paints, 2 * onePass);
  dialog_->EndProgress(false);
}

// The window is shown without the focus: Escape pressed in any window of the program asks
// the work to stop, and goes no further.
TEST_F(ProgressDialogTest, EscapeInAnyWindowAsksToStopWhileTheWindowShows) {
  QWidget other;
  other.show();
  // Counts the key presses that get as far as the other window. The count stays at 1 once the
  // progress window takes Escape for itself.
  struct TKeySink : QObject {
    int keys = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress) ++keys;
      return false;
    }
  } sink;
  other.installEventFilter(&sink);
  const auto escape = [&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&other, &press);
  };
  escape();
  EXPECT_FALSE(dialog_->StopRequested()) << "no progress shown";
  EXPECT_EQ(sink.keys, 1);
  dialog_->BeginProgress();
  escape();
  EXPECT_TRUE(dialog_->StopRequested());
  EXPECT_EQ(sink.keys, 1) << "taken by the progress window";
  dialog_->EndProgress(false);
  dialog_->BeginProgress();
  EXPECT_FALSE(dialog_->StopRequested()) << "a new showing forgets it";
  dialog_->EndProgress(false);
}

TEST_F(ProgressDialogTest, TheUnitInstallsTheWindowAsTheProgramsProgressDisplay) {
  // Leaves the window created by the unit as the only one; TearDown later resets an empty pointer,
  // which does nothing.
  dialog_.reset();
  // Remembered so that the end of the test can prove that the unit puts back exactly the display
  // it replaced.
  IProgressDisplay* before = &ProgressDisplay();
  InitUnit_Progress_Dlg();
  ASSERT_NE(ProgressDialog, nullptr);
  EXPECT_EQ(&ProgressDisplay(), ProgressDialog);
  ProgressDisplay().Begin("Deleting unused cached fils...", 10);
  ProgressDisplay().SetPosition(5);
  EXPECT_EQ(ProgressDialog->Form()->Label_Progress->text(), "50.00%");
  ProgressDisplay().End();
  FinalizeUnit_Progress_Dlg();
  EXPECT_EQ(ProgressDialog, nullptr);
  EXPECT_EQ(&ProgressDisplay(), before) << "back to the silent display";
}

}  // namespace
