// The explorer on a real X server (ORVEL_TEST_X11=1 xvfb-run -a): its keys and a double
// click reach their commands from the server's own events, sent by xdotool.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QWindow>

#include <chrono>
#include <filesystem>
#include <thread>

#include "explorer/forms/Form_Explorer.h"
#include "explorer/ThumbnailCacheFixture.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Waits (events running) until the condition holds; false after about five seconds.
template <class TCondition>
bool EventuallyTrue(TCondition condition) {
  for (int i = 0; i < 5000; ++i) {
    QCoreApplication::processEvents();
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool XdoTool(const QStringList& arguments) { return QProcess::execute("xdotool", arguments) == 0; }

TEST(ExplorerOnX11, HistoryKeysRenameDeleteAndADoubleClickComeFromRealEvents) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs an X server: ORVEL_TEST_X11=1 xvfb-run -a build/bin/tests_explorer_forms";
  TThumbnailCacheEnvironment cacheEnv;
  cacheEnv.Open();
  TProgramRunning running;
  ExplorerNotInitialized = true;
  const fs::path folder = cacheEnv.env.Dir("media");
  fs::create_directories(folder / "Sub");
  WriteAll(folder / "a.wav", "a");
  WriteAll(folder / "b.wav", "b");
  WriteGlobalString("Explorer_ToolWindow", "ActualLocation", folder.string());
  WriteGlobalBool("Explorer_ToolWindow", "SpeedButton_ShowFolders_Down", true);
  WriteGlobalBool("Explorer_ToolWindow", "SpeedButton_ShowAllFiles_Down", true);
  WriteGlobalBool("Explorer_ToolWindow", "MI_Files_View_List_Checked", true);
  TFormExplorer w(cacheEnv.cache.get(), false);
  w.InitializeExplorer();
  w.setGeometry(50, 50, 800, 500);
  w.show();
  ASSERT_TRUE(EventuallyTrue([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }));
  TKELVirtualExplorerListviewWithThumbs& list = *w.ListView_Files;
  ASSERT_TRUE(w.BrowseTo((folder / "Sub").string()));
  ASSERT_TRUE(w.BrowseTo(folder.string()));
  const QString window = QString::number(w.windowHandle()->winId());
  ASSERT_TRUE(XdoTool({"windowfocus", "--sync", window}));
  list.ListControl()->setFocus();
  ASSERT_TRUE(EventuallyTrue([&] { return list.ListControl()->hasFocus(); }));

  ASSERT_TRUE(XdoTool({"key", "--clearmodifiers", "alt+Left"}));
  EXPECT_TRUE(EventuallyTrue([&] { return list.Folder() == (folder / "Sub").string(); })) << list.Folder();
  ASSERT_TRUE(XdoTool({"key", "--clearmodifiers", "alt+Right"}));
  EXPECT_TRUE(EventuallyTrue([&] { return list.Folder() == folder.string(); })) << list.Folder();

  list.ListControl()->setFocus();
  list.SelectOnly(list.IndexOfPath((folder / "a.wav").string()));
  ASSERT_TRUE(XdoTool({"key", "F2"}));
  ASSERT_TRUE(EventuallyTrue([&] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; })) << "the name in edit";
  ASSERT_TRUE(XdoTool({"key", "ctrl+a"}));
  ASSERT_TRUE(XdoTool({"type", "c.wav"}));
  ASSERT_TRUE(XdoTool({"key", "Return"}));
  EXPECT_TRUE(EventuallyTrue([&] { return fs::exists(folder / "c.wav"); }));

  list.ListControl()->setFocus();
  ASSERT_TRUE(EventuallyTrue([&] { return list.IndexOfPath((folder / "b.wav").string()) >= 0; }));
  list.SelectOnly(list.IndexOfPath((folder / "b.wav").string()));
  ASSERT_TRUE(XdoTool({"key", "Delete"}));
  EXPECT_TRUE(EventuallyTrue([&] { return !fs::exists(folder / "b.wav"); }));
  EXPECT_TRUE(fs::exists(cacheEnv.env.Dir("data") / "Trash" / "files" / "b.wav"));

  const int sub = list.IndexOfPath((folder / "Sub").string());
  ASSERT_GE(sub, 0);
  QListView* view = list.ListControl();
  const QPoint at = view->viewport()->mapTo(&w, view->visualRect(view->model()->index(sub, 0)).center());
  ASSERT_TRUE(XdoTool({"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y()), "click",
                       "--repeat", "2", "--delay", "60", "1"}));
  EXPECT_TRUE(EventuallyTrue([&] { return list.Folder() == (folder / "Sub").string(); })) << list.Folder();
}


TEST(ExplorerOnX11, ATypedLocationIsGoneToOnEnterOrAfterAPauseAtACompleteName) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs an X server: ORVEL_TEST_X11=1 xvfb-run -a build/bin/tests_explorer_forms";
  TThumbnailCacheEnvironment cacheEnv;
  cacheEnv.Open();
  TProgramRunning running;
  ExplorerNotInitialized = true;
  const fs::path folder = cacheEnv.env.Dir("media");
  fs::create_directories(folder / "srv" / "show" / "media");
  WriteGlobalString("Explorer_ToolWindow", "ActualLocation", folder.string());
  TFormExplorer w(cacheEnv.cache.get(), false);
  w.InitializeExplorer();
  w.setGeometry(50, 50, 800, 500);
  w.show();
  ASSERT_TRUE(EventuallyTrue([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }));
  TKELVirtualExplorerListviewWithThumbs& list = *w.ListView_Files;
  QLineEdit* box = w.VirtualExplorerCombobox_Location;
  ASSERT_TRUE(XdoTool({"windowfocus", "--sync", QString::number(w.windowHandle()->winId())}));
  box->setFocus();
  ASSERT_TRUE(EventuallyTrue([&] { return box->hasFocus(); }));
  ASSERT_TRUE(XdoTool({"key", "ctrl+a", "BackSpace"}));
  // Typed key by key, an idle pass 100 ms after each: no pause.
  uint32_t tick = 1000;
  const auto type = [&](const std::string& text) {
    for (const char c : text) {
      ASSERT_TRUE(XdoTool({"type", QString(QChar(c))}));
      EventuallyTrue([&] { return box->text().endsWith(QChar(c)); });
      w.IdleUpdate(nullptr, tick += 100);
    }
  };
  const std::string srv = (folder / "srv").string() + "/";
  type(srv);
  EXPECT_EQ(box->text().toStdString(), srv);
  EXPECT_EQ(list.Folder(), folder.string()) << "not gone while typing";
  // A pause at a complete name goes there, and the box keeps what was typed.
  w.IdleUpdate(nullptr, tick += kExplorerLocationPauseMs);
  EXPECT_EQ(list.Folder(), (folder / "srv").string());
  EXPECT_EQ(box->text().toStdString(), srv);
  type("show/med");
  w.IdleUpdate(nullptr, tick += 5 * kExplorerLocationPauseMs);
  EXPECT_EQ(list.Folder(), (folder / "srv").string()) << "a partial name is not gone to";
  type("ia");
  ASSERT_TRUE(XdoTool({"key", "Return"}));
  EXPECT_TRUE(EventuallyTrue([&] { return list.Folder() == (folder / "srv" / "show" / "media").string(); })) << list.Folder();
  EXPECT_EQ(box->text().toStdString(), (folder / "srv" / "show" / "media").string());
}

}  // namespace
