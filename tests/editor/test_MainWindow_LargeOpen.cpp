// A project of 20,000 cues opened in the main window with the progress window showing, on
// the real clock: whole, and with Escape pressed midway. On a display:
//   xvfb-run -a env QT_QPA_PLATFORM=xcb build/bin/tests_editor --gtest_filter='MainWindowLargeOpenTest.*'
// prints the times (they are figures, not checked here).
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "MainWindowTestSupport.h"
#include "foundation/Global_StartupManager.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "project/MehrSpur_Projekt.h"
#include "ui/Progress_Dlg.h"

namespace mainwindowtest {
namespace {

namespace fs = std::filesystem;

constexpr int kLargeOpenCues = 20000;

// Yes to the question of a pressed Escape; every question is counted, with how far the
// progress window had come when it was asked.
class TStopLoadDialogs : public IUserDialogs {
 public:
  int MessageBoxWithTimeOut(const std::string& text, const std::string& caption, uint32_t, uint32_t) override {
    ++questions;
    if (ProgressDialog) {
      position = ProgressDialog->Position();
      maximum = ProgressDialog->Maximum();
    }
    return caption == "You pressed ESC" && text == "Abort loading ?" ? IDYES : IDCANCEL;
  }
  int ExecuteDialogWithTimeOut(const std::string& caption, const std::string& text, uint32_t timeOutMs, bool,
                               bool) override {
    return MessageBoxWithTimeOut(text, caption, timeOutMs, 0);
  }
  int questions = 0;
  int64_t position = 0, maximum = 0;
};

class MainWindowLargeOpenTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    platform::SetTimeSourceForTests(nullptr);  // the progress window paces itself on real time
    SetUserDialogs(&dialogs_);
    StartProjectServices();
    InitUnit_Progress_Dlg();
    MainWindowList.push_back(window_.get());
    window_->resize(1280, 720);
    window_->show();
    file_ = env_.Dir("data") / "Cues_20000.MOX_Project_ORVEL";
    WriteCues(file_);
  }
  void TearDown() override {
    window_.reset();
    FinalizeUnit_Progress_Dlg();
    StopProjectServices();
    MainWindowTest::TearDown();
  }
  // The project's text: one track, a cue every second.
  static void WriteCues(const fs::path& file) {
    std::ofstream out(file, std::ios::binary);
    out << "[MOX Meridon 2 Multitrack Project]\r\nFiletype=ORVEL server-Project \r\nVersion=4.97\r\n"
        << "[Global_Settings]\r\nLength=" << int64_t(kLargeOpenCues + 10) * kSecond << "\r\nTrackCount=1\r\n"
        << "[TrackInfos_0]\r\nType=TTestSpurControl\r\nAddress=0\r\nHeight=50\r\n"
        << "[Project_Globals]\r\nCommandCount=" << kLargeOpenCues << "\r\n";
    for (int i = 0; i < kLargeOpenCues; ++i)
      out << "[Command_" << i << "]\r\nType=9901\r\nCommandGUID=" << i + 1 << "\r\nAddress=0\r\nStartTime="
          << int64_t(i) * kSecond << "\r\nDuration=" << kSecond / 2 << "\r\n";
  }
  int64_t CommandsOpen() {
    TMehrSpurControl* control = window_->ActiveMehrSpurControl();
    TCommandListmanager* store = control ? control->Store() : nullptr;
    return store ? store->CommandCount() : 0;
  }
  double OpenSeconds() {
    const auto start = std::chrono::steady_clock::now();
    window_->OpenProject(file_.string());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  TStopLoadDialogs dialogs_;
  fs::path file_;
};

TEST_F(MainWindowLargeOpenTest, TwentyThousandCuesOpenAndEscapeMidwayStopsTheLoad) {
  const double whole = OpenSeconds();
  EXPECT_EQ(CommandsOpen(), kLargeOpenCues);
  EXPECT_EQ(dialogs_.questions, 0);
  std::printf("20000 cues opened in %.2f s on the \"%s\" platform\n", whole, qPrintable(QGuiApplication::platformName()));
  window_->CloseAllSheets();

  // Escape pressed once the progress window shows (the load handles the window events now
  // and then); its question answered Yes, the load stops and the project is not opened.
  QTimer escape;
  escape.setInterval(5);
  QObject::connect(&escape, &QTimer::timeout, [&] {
    if (!ProgressDialog || !ProgressDialog->Form()->isVisible() || ProgressDialog->Position() == 0) return;
    escape.stop();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &press);
  });
  escape.start();
  const double stopped = OpenSeconds();
  EXPECT_EQ(dialogs_.questions, 1);
  EXPECT_GT(dialogs_.position, 0);
  EXPECT_LT(dialogs_.position, dialogs_.maximum) << "asked before the end";
  EXPECT_EQ(CommandsOpen(), 0) << "the stopped project is not opened";
  std::printf("Escape at %lld of %lld: the load stopped after %.2f s\n", static_cast<long long>(dialogs_.position),
              static_cast<long long>(dialogs_.maximum), stopped);
}

}  // namespace
}  // namespace mainwindowtest
