/*
 * Drives the splash screen and the about box without waiting for real input or timers: mouse and
 * key events are sent straight to the form, and fades are stepped in loops. The splash tests work
 * on the global dialog that CreateSplashScreen sets up, while the others make a dialog of their
 * own. ProgramStarted, which the base fixture clears before each test, decides whether clicks
 * close the splash and whether log lines reach its hint text.
 */
#include "ui/AboutMeridon2_DLG.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <thread>

#include "FormTestSupport.h"
#include "foundation/Program_Log.h"

namespace {

class SplashTest : public FormTestBase {
 protected:
  void SetUp() override {
    FormTestBase::SetUp();
    // Swallows the log lines these tests write; the sink it replaces is put back in TearDown.
    previousSink_ = SetLogLineSink([](const std::string&, bool) {});
  }
  void TearDown() override {
    // The splash goes first, while this fixture's sink and the program flags are still in place;
    // the base restores the flags last.
    FreeSplashScreen();
    SetStartupProgressHook({});
    SetLogLineSink(previousSink_);
    FormTestBase::TearDown();
  }
  // Follows the global dialog, so it may be called only after CreateSplashScreen; tests with a
  // local dialog use that dialog's own Form().
  TForm_AboutDialog_Meridon2& Form() { return *AboutMeridon2Dialog->Form(); }
  std::string HintText() { return Form().Label_HintText->text().toStdString(); }

  // Press and release carry the same global point, so the pair is a click and not a drag.
  void Click(QPoint global) {
    const QPointF local = Form().mapFromGlobal(global);
    QMouseEvent press(QEvent::MouseButtonPress, local, local, QPointF(global), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&Form(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, QPointF(global), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&Form(), &release);
  }
  void Move(QPoint global, Qt::MouseButtons buttons) {
    const QPointF local = Form().mapFromGlobal(global);
    QMouseEvent move(QEvent::MouseMove, local, local, QPointF(global), Qt::NoButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&Form(), &move);
  }
  // Runs the fade to its end; the alphas it went through.
  std::vector<int> RunFade() {
    std::vector<int> alphas;
    // The bound of 100 ends the loop if a fade never finishes; the fade-out checked below needs
    // far fewer steps.
    for (int i = 0; i < 100 && Form().Fading(); ++i) {
      Form().FadeStep();
      alphas.push_back(Form().Alpha());
    }
    return alphas;
  }

  TLogLineSink previousSink_;
};

TEST_F(SplashTest, ShowsTheInitializingTextsOfTheStartingUnits) {
  CreateSplashScreen();
  ASSERT_TRUE(IsSplashVisible());
  EXPECT_EQ(Form().Alpha(), 255) << "the splash shows at once";
  EXPECT_EQ(HintText(), "starting...");
  EXPECT_TRUE(Form().Label_Compilation->text().startsWith("Compilation date: "));

  // The program's start-up hook hands the texts to the log routine, which shows them here.
  SetStartupProgressHook([](const std::string& text) { WriteLogLine(text, false, ""); });
  ASSERT_TRUE(StartupManager_InitUnit("Progress_Dlg"));
  EXPECT_EQ(HintText(), "initializing Progress_Dlg...");
  StartupManager_FinalizeUnit("Progress_Dlg");

  // The join ensures the line has been written before the check, so the old text still showing
  // means the new one waits in this thread's event queue. sendPostedEvents then delivers it.
  std::thread([] { WriteLogLine("Loading settings", true, "Setup"); }).join();
  EXPECT_EQ(HintText(), "initializing Progress_Dlg...") << "another thread's text is queued";
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(HintText(), "[Setup]: Loading settings");

  ProgramStarted = true;
  WriteLogLine("Main window ready", true, "");
  EXPECT_EQ(HintText(), "[Setup]: Loading settings") << "after the start the lines go to the status bar";
}

TEST_F(SplashTest, ClosesOnAClickOnlyAfterTheStartAndFadesOut) {
  CreateSplashScreen();
  const QPoint inside = Form().frameGeometry().center();
  Click(inside);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&Form(), &escape);
  EXPECT_TRUE(Form().isVisible()) << "clicks and keys do nothing while the program starts";
  EXPECT_FALSE(Form().Fading());

  ProgramStarted = true;
  Click(inside);
  ASSERT_TRUE(Form().Fading());
  const std::vector<int> alphas = RunFade();
  ASSERT_GE(alphas.size(), 2u);
  EXPECT_EQ(alphas.front(), 240);
  // The last value is left out because the final step may be shorter than 15: the alphas run 240,
  // 225 and so on, and the end only has to be 1 or less.
  for (size_t i = 1; i + 1 < alphas.size(); ++i) EXPECT_EQ(alphas[i], alphas[i - 1] - 15);
  EXPECT_LE(alphas.back(), 1);
  EXPECT_FALSE(Form().isVisible());
  EXPECT_FALSE(IsSplashVisible());
}

TEST_F(SplashTest, DraggingMovesTheWindowAndTheReleaseDoesNotCloseIt) {
  CreateSplashScreen();
  ProgramStarted = true;
  const QPoint start = Form().pos();
  const QPoint grab = Form().frameGeometry().topLeft() + QPoint(100, 100);
  Move(grab, Qt::NoButton);
  const QPointF local = Form().mapFromGlobal(grab);
  QMouseEvent press(QEvent::MouseButtonPress, local, local, QPointF(grab), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&Form(), &press);
  Move(grab + QPoint(30, 20), Qt::LeftButton);
  EXPECT_EQ(Form().pos(), start + QPoint(30, 20));
  EXPECT_TRUE(Form().Dragging());
  // The local point from before the move still fits: the window has followed the mouse by (30,
  // 20), so the shifted global point lies at the same place inside it.
  QMouseEvent release(QEvent::MouseButtonRelease, local, local, QPointF(grab + QPoint(30, 20)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&Form(), &release);
  EXPECT_TRUE(Form().isVisible());
  EXPECT_FALSE(Form().Fading());
}

TEST_F(SplashTest, ATextSetWhileNotShowingIsIgnored) {
  // This dialog is never shown, so its label must keep the text it was created with.
  TAboutMeridon2Dialog dialog;
  dialog.SetProgressText("initializing Application...");
  EXPECT_EQ(dialog.Form()->Label_HintText->text(), "starting...");
  EXPECT_FALSE(dialog.IsShowing());
}

TEST_F(SplashTest, TheAboutBoxFadesInAndClosesOnAKey) {
  ProgramStarted = true;
  TAboutMeridon2Dialog dialog;
  TForm_AboutDialog_Meridon2* form = dialog.Form();
  std::vector<int> in;
  // ShowAboutModal does not return until the box closes, so this callback is queued beforehand and
  // runs inside the modal event loop. It must bring the box to its end itself, or the test would
  // hang there.
  QTimer::singleShot(0, [&] {
    EXPECT_EQ(form->Alpha(), 0) << "the fade starts from nothing";
    // Called directly in place of waiting for the timer; it starts the fade that the loop below
    // steps through.
    form->Timer_FadeInTimer();
    for (int i = 0; i < 100 && form->Fading(); ++i) {
      form->FadeStep();
      in.push_back(form->Alpha());
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(form, &enter);
    // The key only starts the fade-out; stepping it to the end closes the box and lets
    // ShowAboutModal return.
    for (int i = 0; i < 100 && form->Fading(); ++i) form->FadeStep();
  });
  EXPECT_TRUE(dialog.ShowAboutModal());
  EXPECT_FALSE(dialog.ShownAsSplash());
  // In steps of 10, 25 of them reach 250 and the 26th is cut off at 255.
  ASSERT_EQ(in.size(), 26u);
  EXPECT_EQ(in.front(), 10);
  EXPECT_EQ(in.back(), 255);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), mrOk);
}

}  // namespace
