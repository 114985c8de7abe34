/*
 * Checks the log window against the program log behind it: the memo, the log's own lines and the
 * saved file must agree, newest entry first. Entries written on the test's own thread may show and
 * save at once, while those of other threads wait for IdleUpdate or FlushPendingEntries.
 * Destroying the window writes the file and the settings. A fake clock replaces the real one, so
 * the one-second limit can be tested without waiting.
 */
#include "ui/Form_Info.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <atomic>
#include <fstream>
#include <regex>
#include <thread>

#include "FormTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Atomic because logging threads may read the clock while a test moves it on.
std::atomic<uint32_t> gInfoNow{70000};
uint32_t FakeInfoNow() { return gInfoNow.load(); }

// Takes the number between " #" and ": ", or gives -1 if the line has none. The leading .+ is
// greedy, so the last such number in the line wins; messages used here must not contain one.
int EntryNumber(const std::string& line) {
  static const std::regex re(R"(^.+ #(\d+): .*$)");
  std::smatch m;
  return std::regex_match(line, m, re) ? std::stoi(m[1].str()) : -1;
}

std::vector<std::string> MemoLines(const TFormInfos& form) {
  std::vector<std::string> lines;
  const QString text = form.Memo_Log->toPlainText();
  // Splitting an empty text would give one empty line, so an empty memo is returned as no lines.
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split('\n')) lines.push_back(line.toStdString());
  return lines;
}

std::vector<std::string> FileLines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class LogWindowTest : public FormTestBase {
 protected:
  void SetUp() override {
    FormTestBase::SetUp();
    // Tests advance the clock, so it is set back before the log is reset and starts using it.
    gInfoNow = 70000;
    platform::SetTimeSourceForTests(&FakeInfoNow);
    ResetProgramLogForTests();
    // Swallows the lines; the tests look at the memo, ProgramLogLines or the file instead.
    previousSink_ = SetLogLineSink([](const std::string&, bool) {});
  }
  void TearDown() override {
    ResetProgramLogForTests();
    SetLogLineSink(previousSink_);
    FormTestBase::TearDown();
  }
  fs::path LogFile() const { return ProgramLogFileName(); }
  TLogLineSink previousSink_;
};

TEST_F(LogWindowTest, EntriesOfFourThreadsShowNumberedNewestFirstAndTrimmed) {
  TFormInfos form;
  EXPECT_EQ(form.GetTag(), 99999);
  EXPECT_EQ(form.GetCaption(), "Log");
  // Far below the 400 messages that follow, so trimming must take place.
  form.SpinEdit_MaxEntrys->setValue(50);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i) WriteLogLine("message " + std::to_string(i), true, "thread " + std::to_string(t));
    });
  for (std::thread& th : threads) th.join();
  EXPECT_TRUE(MemoLines(form).empty()) << "other threads' entries wait for the periodic update";

  form.IdleUpdate(nullptr, gInfoNow);
  const std::vector<std::string> lines = MemoLines(form);
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(lines, ProgramLogLines());
  const int newest = EntryNumber(lines.front());
  // The start entry has number 0, so 400 further messages bring the newest to at least 400.
  // Trimming does not renumber: the 50 lines count down without a gap from newest to newest - 49.
  EXPECT_GE(newest, 400);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(EntryNumber(lines[i]), newest - static_cast<int>(i));
  EXPECT_EQ(form.Panel_UpdateInfo->text(), "50");

  // More lines on top, the oldest cut at the bottom, the memo still equal to the log.
  for (int i = 0; i < 7; ++i) std::thread([i] { WriteLogLine("late " + std::to_string(i), true, ""); }).join();
  form.FlushPendingEntries();
  EXPECT_EQ(MemoLines(form), ProgramLogLines());
  EXPECT_EQ(EntryNumber(MemoLines(form).front()), newest + 7);
}

TEST_F(LogWindowTest, OwnEntriesShowAndSaveAtOnceAtMostOnceASecond) {
  TFormInfos form;
  WriteLogLine("first", true, "");
  ASSERT_FALSE(MemoLines(form).empty());
  EXPECT_TRUE(MemoLines(form).front().ends_with(": first")) << "shown at once";
  const size_t saved = FileLines(LogFile()).size();
  EXPECT_EQ(saved, MemoLines(form).size()) << "and saved";

  // The first entry came at 70000, so 70400 is too early for a new display. At 71001 the third
  // goes through and brings the second along, hence two more lines in the file.
  gInfoNow += 400;
  WriteLogLine("second", true, "");
  EXPECT_TRUE(MemoLines(form).front().ends_with(": first")) << "within a second: left to the periodic update";
  gInfoNow += 601;
  WriteLogLine("third", true, "");
  EXPECT_TRUE(MemoLines(form).front().ends_with(": third"));
  EXPECT_EQ(FileLines(LogFile()).size(), saved + 2);
}

TEST_F(LogWindowTest, TheFileHasBothEndsAtExitAndLaterEntriesAreDroppedSafely) {
  {
    // The inner block destroys the window, and that is what writes the file and the settings.
    TFormInfos form;
    form.CheckBox_SaveDirectlyOnNewEntry->setChecked(false);
    form.SpinEdit_MaxEntrys->setValue(20000);
    WriteLogLine("one", true, "");
    form.IdleUpdate(nullptr, gInfoNow);
    EXPECT_FALSE(fs::exists(LogFile())) << "saved only at exit";
  }
  std::vector<std::string> lines = FileLines(LogFile());
  // At least the exit entry, "one" and the start entry; being newest first, the file has the exit
  // line on top.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(lines.front().ends_with(": Last entry - EXIT!!! ;-)")) << lines.front();
  EXPECT_TRUE(lines.back().ends_with(" #0: FIRST entry - starting application :-)")) << lines.back();
  // The defaults passed here differ from the expected values, so a setting that was not stored
  // fails the check.
  EXPECT_EQ(ReadGlobalBool("Log", "SaveItemsDirectlyToDisk", true), false);
  EXPECT_EQ(ReadGlobalInteger("Log", "NumMaxEntrys", 0), 20000);

  // Threads still logging late in the shut-down meet no freed log.
  std::vector<std::thread> late;
  for (int t = 0; t < 4; ++t)
    late.emplace_back([] {
      for (int i = 0; i < 200; ++i) WriteLogLine("late " + std::to_string(i), true, "x");
    });
  for (std::thread& th : late) th.join();
  // None of the 800 late entries may reach the file once the window is gone.
  EXPECT_EQ(FileLines(LogFile()), lines);

  // The next window reads the settings back.
  ResetProgramLogForTests();
  TFormInfos again;
  EXPECT_FALSE(again.CheckBox_SaveDirectlyOnNewEntry->isChecked());
  EXPECT_EQ(again.SpinEdit_MaxEntrys->value(), 20000);
  EXPECT_FALSE(GetProgramLogSaveDirectly());
}

TEST_F(LogWindowTest, ClearAndDefaultsAndTheWheel) {
  TFormInfos form;
  WriteLogLine("entry", true, "");
  form.FlushPendingEntries();
  ASSERT_FALSE(MemoLines(form).empty());
  form.Clearmessages1->trigger();
  EXPECT_TRUE(MemoLines(form).empty());
  EXPECT_TRUE(ProgramLogLines().empty());
  EXPECT_EQ(form.Panel_UpdateInfo->text(), "0");
  WriteLogLine("after clear", true, "");
  form.FlushPendingEntries();
  EXPECT_EQ(MemoLines(form).size(), 1u);

  // Moves both settings off their defaults, so that the double click has something to restore.
  form.SpinEdit_MaxEntrys->setValue(3);
  form.CheckBox_SaveDirectlyOnNewEntry->setChecked(false);
  // The click lands on the line edit inside the spin box, so the event is sent there. sendEvent
  // returns after delivery, and the values can be checked right away.
  QLineEdit* edit = form.SpinEdit_MaxEntrys->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
  QCoreApplication::sendEvent(edit, &dbl);
  EXPECT_EQ(form.SpinEdit_MaxEntrys->value(), 10000);
  EXPECT_TRUE(form.CheckBox_SaveDirectlyOnNewEntry->isChecked());
  // The log's own limit has to follow the spin box, not just the number displayed.
  EXPECT_EQ(GetProgramLogMaxEntries(), 10000);
  EXPECT_TRUE(form.FormMouseWheel(nullptr, Qt::NoModifier, 120, QPoint()));
}

}  // namespace
