/*
 * Checks how a status text reaches the user: texts from the thread that owns the application
 * object are shown at once, while other threads' texts and empty ones wait until TakePendingText
 * fetches them. Two callbacks record what goes to the status bar and to the splash.
 */
#include "foundation/StatusText.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <thread>

#include "foundation/Globale_Definitionen.h"

namespace {

class StatusTextTest : public ::testing::Test {
 protected:
  void SetUp() override { started_ = ProgramStarted.exchange(true); }
  void TearDown() override { ProgramStarted = started_; }

  int argc_ = 1;
  char name_[8] = "test";
  char* argv_[1] = {name_};
  // argc_ and argv_ are declared earlier because the application refers to them for its whole
  // life.
  QCoreApplication app_{argc_, argv_};  // this thread is the user-interface thread
  bool started_ = false;
  std::vector<std::string> shown_, splash_;
  TStatusText status_{[this](const std::string& t) { shown_.push_back(t); },
                      [this](const std::string& t) { splash_.push_back(t); }};
};

TEST_F(StatusTextTest, OwnTextsShowAtOnceOnOneLineAndRepeatsDoNothing) {
  status_.SetStatusBarText("Saving\r\nshow.prj");
  status_.SetStatusBarText("Saving\r\nshow.prj");
  // Each line-break character becomes one space, so "\r\n" gives two, and a space is put in front.
  EXPECT_EQ(shown_, (std::vector<std::string>{" Saving  show.prj"}));
  std::string panel;
  EXPECT_FALSE(status_.TakePendingText(panel));
  status_.SetStatusBarText("");
  EXPECT_EQ(shown_.size(), 1u) << "an empty text waits for the idle loop";
  ASSERT_TRUE(status_.TakePendingText(panel));
  EXPECT_EQ(panel, "");
  EXPECT_TRUE(splash_.empty()) << "the program has started";
}

TEST_F(StatusTextTest, OtherThreadsTextsWaitForTheIdleLoop) {
  std::thread([this] { status_.SetStatusBarText("from a worker"); }).join();
  EXPECT_TRUE(shown_.empty());
  std::string panel;
  ASSERT_TRUE(status_.TakePendingText(panel));
  EXPECT_EQ(panel, " from a worker");
  EXPECT_FALSE(status_.TakePendingText(panel));
}

TEST_F(StatusTextTest, BeforeTheStartOwnTextsAlsoGoToTheSplash) {
  ProgramStarted = false;
  status_.SetStatusBarText("initializing Progress_Dlg...");
  std::thread([this] { status_.SetStatusBarText("worker"); }).join();
  // The splash gets the text without the leading space, and the worker's text does not reach it.
  EXPECT_EQ(splash_, (std::vector<std::string>{"initializing Progress_Dlg..."}));
}

}  // namespace
