// The explorer on a real X server (ORVEL_TEST_X11=1 xvfb-run -a): its keys and a double
// click reach their commands from the server's own events, sent by xdotool.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QWindow>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include <xcb/xcb.h>

#include "explorer/ExplorerFileCommands.h"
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

// The explorer window at the folder "media" of a private environment, on the X server.
class ExplorerOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X server: ORVEL_TEST_X11=1 xvfb-run -a build/bin/tests_explorer_forms";
    cacheEnv.Open();
    running.emplace();
    ExplorerNotInitialized = true;
    folder = cacheEnv.env.Dir("media");
  }

  // Opens the explorer at `folder` (listing folders and all files where `listOfAll`) and
  // waits until the server shows it.
  void ShowExplorer(bool listOfAll) {
    WriteGlobalString("Explorer_ToolWindow", "ActualLocation", folder.string());
    if (listOfAll) {
      WriteGlobalBool("Explorer_ToolWindow", "SpeedButton_ShowFolders_Down", true);
      WriteGlobalBool("Explorer_ToolWindow", "SpeedButton_ShowAllFiles_Down", true);
      WriteGlobalBool("Explorer_ToolWindow", "MI_Files_View_List_Checked", true);
    }
    w = std::make_unique<TFormExplorer>(cacheEnv.cache.get(), false);
    w->InitializeExplorer();
    w->setGeometry(50, 50, 800, 500);
    w->show();
    ASSERT_TRUE(EventuallyTrue([&] { return w->windowHandle() && w->windowHandle()->isExposed(); }));
  }

  // The window's X id, as xdotool takes it.
  QString WindowId() const { return QString::number(w->windowHandle()->winId()); }

  // The window brought to the front by the server, and the keyboard focus in it on `widget`.
  void FocusOnX(QWidget* widget) {
    ASSERT_TRUE(XdoTool({"windowfocus", "--sync", WindowId()}));
    widget->setFocus();
    ASSERT_TRUE(EventuallyTrue([&] { return widget->hasFocus(); }));
  }

  TThumbnailCacheEnvironment cacheEnv;
  std::optional<TProgramRunning> running;
  fs::path folder;
  std::unique_ptr<TFormExplorer> w;
};

TEST_F(ExplorerOnX11, HistoryKeysRenameDeleteAndADoubleClickComeFromRealEvents) {
  fs::create_directories(folder / "Sub");
  WriteAll(folder / "a.wav", "a");
  WriteAll(folder / "b.wav", "b");
  ASSERT_NO_FATAL_FAILURE(ShowExplorer(true));
  TKELVirtualExplorerListviewWithThumbs& list = *w->ListView_Files;
  ASSERT_TRUE(w->BrowseTo((folder / "Sub").string()));
  ASSERT_TRUE(w->BrowseTo(folder.string()));
  ASSERT_NO_FATAL_FAILURE(FocusOnX(list.ListControl()));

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
  const QPoint at = view->viewport()->mapTo(w.get(), view->visualRect(view->model()->index(sub, 0)).center());
  ASSERT_TRUE(XdoTool({"mousemove", "--window", WindowId(), QString::number(at.x()), QString::number(at.y()), "click",
                       "--repeat", "2", "--delay", "60", "1"}));
  EXPECT_TRUE(EventuallyTrue([&] { return list.Folder() == (folder / "Sub").string(); })) << list.Folder();
}


TEST_F(ExplorerOnX11, ATypedLocationIsGoneToOnEnterOrAfterAPauseAtACompleteName) {
  fs::create_directories(folder / "srv" / "show" / "media");
  ASSERT_NO_FATAL_FAILURE(ShowExplorer(false));
  TKELVirtualExplorerListviewWithThumbs& list = *w->ListView_Files;
  QLineEdit* box = w->VirtualExplorerCombobox_Location;
  ASSERT_NO_FATAL_FAILURE(FocusOnX(box));
  ASSERT_TRUE(XdoTool({"key", "ctrl+a", "BackSpace"}));
  // Typed key by key, an idle pass 100 ms after each: no pause.
  uint32_t tick = 1000;
  const auto type = [&](const std::string& text) {
    for (const char c : text) {
      ASSERT_TRUE(XdoTool({"type", QString(QChar(c))}));
      EventuallyTrue([&] { return box->text().endsWith(QChar(c)); });
      w->IdleUpdate(nullptr, tick += 100);
    }
  };
  const std::string srv = (folder / "srv").string() + "/";
  type(srv);
  EXPECT_EQ(box->text().toStdString(), srv);
  EXPECT_EQ(list.Folder(), folder.string()) << "not gone while typing";
  // A pause at a complete name goes there, and the box keeps what was typed.
  w->IdleUpdate(nullptr, tick += kExplorerLocationPauseMs);
  EXPECT_EQ(list.Folder(), (folder / "srv").string());
  EXPECT_EQ(box->text().toStdString(), srv);
  type("show/med");
  w->IdleUpdate(nullptr, tick += 5 * kExplorerLocationPauseMs);
  EXPECT_EQ(list.Folder(), (folder / "srv").string()) << "a partial name is not gone to";
  type("ia");
  ASSERT_TRUE(XdoTool({"key", "Return"}));
  EXPECT_TRUE(EventuallyTrue([&] { return list.Folder() == (folder / "srv" / "show" / "media").string(); })) << list.Folder();
  EXPECT_EQ(box->text().toStdString(), (folder / "srv" / "show" / "media").string());
}

}  // namespace

namespace {

// Another program takes the desktop's clipboard at the server's present time and ends, as a
// program does where no clipboard manager keeps what it copied.
void AnotherProgramTakesTheClipboardAndEnds() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    screen->root_visual, 0, nullptr);
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 9, "CLIPBOARD"), nullptr);
  ASSERT_NE(atom, nullptr);
  xcb_set_selection_owner(c, window, atom->atom, XCB_CURRENT_TIME);
  free(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
  free(atom);
  xcb_disconnect(c);
}

// Copy and Paste where the desktop's clipboard does not take the copy (its last owner wrote
// it after the program's last event, and no clipboard manager holds anything).
TEST_F(ExplorerOnX11, CopyAndPasteOfAFileWorkWithoutAClipboardManager) {
  fs::create_directories(folder / "Target");
  WriteAll(folder / "a.wav", "a");
  ASSERT_NO_FATAL_FAILURE(ShowExplorer(true));
  TKELVirtualExplorerListviewWithThumbs& list = *w->ListView_Files;
  QListView* view = list.ListControl();
  const int a = list.IndexOfPath((folder / "a.wav").string());
  ASSERT_GE(a, 0);
  ASSERT_NO_FATAL_FAILURE(FocusOnX(view));
  list.SelectOnly(a);
  // A key of the operator's: the program's last event comes before the other program's copy.
  ASSERT_TRUE(XdoTool({"key", "shift"}));
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();

  // The server's clock counts milliseconds: the other program's copy a few later.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  AnotherProgramTakesTheClipboardAndEnds();
  QAction* copy = w->PopupMenu_FileCommands->findChild<QAction*>("MI_Files_Copy");
  ASSERT_NE(copy, nullptr);
  copy->trigger();
  std::vector<fs::path> onTheDesktop;
  bool cut = false;
  ASSERT_FALSE(explorer_files::ReadFileListMimeData(QApplication::clipboard()->mimeData(), onTheDesktop, cut))
      << "the desktop's clipboard took the copy after all";
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();

  ASSERT_TRUE(w->BrowseTo((folder / "Target").string()));
  view->setFocus();
  ASSERT_TRUE(EventuallyTrue([&] { return view->hasFocus(); }));
  ASSERT_TRUE(XdoTool({"key", "--clearmodifiers", "ctrl+v"}));
  EXPECT_TRUE(EventuallyTrue([&] { return fs::exists(folder / "Target" / "a.wav"); }));
  EXPECT_EQ(ReadAll(folder / "Target" / "a.wav"), "a");
  EXPECT_TRUE(fs::exists(folder / "a.wav")) << "a copy leaves the original";
}

}  // namespace
