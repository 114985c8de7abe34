/*
 * Checks the container that holds tool windows as tabs: their order, which one is active, the
 * shortcuts of their menus and the closing of the container. Docking adds a tab at once, while
 * sorting and choosing a new active tab wait for the container's idle update, so the tests call it
 * between steps. The fixture owns both the windows and the container, and the container has to go
 * first.
 */
#include "ui/Form_Tools.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <memory>

#include "FormTestSupport.h"
#include "ui/Form_MOX_ToolsWindow.h"

namespace {

class FormToolsTest : public FormTestBase {
 protected:
  void SetUp() override {
    FormTestBase::SetUp();
    container_ = std::make_unique<TFormMOXToolsContainer>();
  }
  void TearDown() override {
    // Set before anything is destroyed, so that the windows are taken down as part of a program
    // shut-down.
    ProgramClosing = true;
    container_.reset();  // hands the docked windows back before they go
    windows_.clear();
    FormTestBase::TearDown();
  }
  TFormMOXToolsWindow* AddWindow(const char* caption, int32_t tag) {
    // The fixture keeps ownership and returns a bare pointer, which stays valid as the vector
    // grows because only the owning pointers move.
    windows_.push_back(std::make_unique<TFormMOXToolsWindow>(nullptr, caption));
    TFormMOXToolsWindow* w = windows_.back().get();
    w->SetCaption(caption);
    w->SetTag(tag);
    return w;
  }
  std::vector<std::string> TabCaptions() const {
    std::vector<std::string> captions;
    QTabWidget* pages = container_->PageControl_ToolsWindow();
    for (int i = 0; i < pages->count(); ++i) captions.push_back(pages->tabText(i).toStdString());
    return captions;
  }
  std::string ActiveCaption() const {
    return GetDockedFormCaption(container_->PageControl_ToolsWindow()->currentWidget());
  }

  std::vector<std::unique_ptr<TFormMOXToolsWindow>> windows_;
  std::unique_ptr<TFormMOXToolsContainer> container_;
};

TEST_F(FormToolsTest, TabsSortByTagAtTheFirstUpdateAfterStartKeepingEqualTagsInOrder) {
  container_->show();
  for (auto [caption, tag] : {std::pair{"Player", 500}, {"Log", 99999}, {"Explorer", 100},
                              {"Server", 500}})
    container_->DockWindow(AddWindow(caption, tag));
  // Each newly docked window becomes the active one, so the last of the four is in front.
  EXPECT_EQ(ActiveCaption(), "Server");
  EXPECT_EQ(windows_[0]->DockedIn(), container_.get());

  container_->IdleUpdate(nullptr, 0);  // not started yet: nothing moves
  EXPECT_EQ(TabCaptions(), (std::vector<std::string>{"Player", "Log", "Explorer", "Server"}));

  ProgramStarted = true;
  windows_[1]->SetCaption("Log window");  // tab captions follow at the sort
  container_->IdleUpdate(nullptr, 20);
  // The tags in order are 100, 500, 500 and 99999. Player and Server share 500 and keep the order
  // in which they were docked.
  EXPECT_EQ(TabCaptions(),
            (std::vector<std::string>{"Explorer", "Player", "Server", "Log window"}));
  // Sorting moves Server from the last place to the third, and the active tab has to follow the
  // window rather than the index.
  EXPECT_EQ(ActiveCaption(), "Server");
  EXPECT_FALSE(container_->ResortRequested());

  // A window docked later with the smallest tag goes first at the next update.
  container_->DockWindow(AddWindow("Remote", 1));
  container_->IdleUpdate(nullptr, 40);
  EXPECT_EQ(TabCaptions().front(), "Remote");

  // Undocked, it floats again.
  container_->UndockWindow(windows_.back().get());
  EXPECT_TRUE(windows_.back()->isWindow());
  EXPECT_EQ(windows_.back()->DockedIn(), nullptr);
  // Five windows were docked and one was taken out.
  EXPECT_EQ(container_->PageControl_ToolsWindow()->count(), 4);
}

TEST_F(FormToolsTest, HidingTheActiveWindowActivatesTheFirstVisibleNotUserHiddenOne) {
  ProgramStarted = true;
  container_->show();
  TFormMOXToolsWindow* a = AddWindow("A", 1);
  TFormMOXToolsWindow* b = AddWindow("B", 2);
  TFormMOXToolsWindow* c = AddWindow("C", 3);
  TFormMOXToolsWindow* d = AddWindow("D", 4);
  b->SetHiddenByUser(true);  // docked hidden
  for (TFormMOXToolsWindow* w : {a, b, c, d}) container_->DockWindow(w);
  container_->IdleUpdate(nullptr, 0);
  QTabBar* tabs = container_->PageControl_ToolsWindow()->tabBar();
  // Tab 1 belongs to B, which was marked as hidden before docking: it gets a tab, but an invisible
  // one.
  EXPECT_FALSE(tabs->isTabVisible(1));
  EXPECT_EQ(ActiveCaption(), "D");

  a->SetHiddenByUser(true);  // still shown, but the user closed it
  // The tab disappears at once, but another window becomes active only at the next idle update.
  d->hide();
  EXPECT_FALSE(tabs->isTabVisible(3));
  container_->IdleUpdate(nullptr, 20);
  // A is passed over because of the user's mark, B because it is hidden as well, which leaves C as
  // the first candidate.
  EXPECT_EQ(ActiveCaption(), "C");

  d->show();
  EXPECT_TRUE(tabs->isTabVisible(3));
}

TEST_F(FormToolsTest, ShortcutOfTheDockedWindowsMenusRunsWhileTheContainerHasTheFocus) {
  TFormMOXToolsWindow* w = AddWindow("Player", 500);
  auto* menuBar = new QMenuBar(w);
  QMenu* file = menuBar->addMenu("File");
  // Placed one level down, so the search has to go into submenus.
  QAction* open = file->addMenu("Recent")->addAction("Open");
  open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  QAction* disabled = file->addAction("Off");
  disabled->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  disabled->setEnabled(false);
  auto* popup = new QMenu(w);
  QAction* play = popup->addAction("Play");
  play->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
  w->SetMainMenu(menuBar);
  w->SetPopupMenu(popup);
  container_->DockWindow(w);
  int opens = 0, plays = 0, offs = 0;
  QObject::connect(open, &QAction::triggered, [&] { ++opens; });
  QObject::connect(play, &QAction::triggered, [&] { ++plays; });
  QObject::connect(disabled, &QAction::triggered, [&] { ++offs; });

  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers held;  // what the keyboard state says
    bool handled;
    // Running totals over the rows, not counts for a single key press.
    int opens, plays;
  } cases[] = {
      {Qt::Key_L, Qt::ControlModifier, true, 1, 0},
      {Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, true, 1, 1},
      {Qt::Key_K, Qt::ControlModifier, false, 1, 1},
      {Qt::Key_D, Qt::ControlModifier, true, 1, 1},  // found, but not run
      {Qt::Key_L, Qt::NoModifier, false, 1, 1},
  };
  for (const Case& c : cases) {
    // The held modifiers are given both here and in the event, so the two agree.
    SetKeyboardModifiersForTests(c.held);
    QKeyEvent press(QEvent::KeyPress, c.key, c.held);
    EXPECT_EQ(container_->FormShortCut(press), c.handled) << c.key;
    EXPECT_EQ(opens, c.opens) << c.key;
    EXPECT_EQ(plays, c.plays) << c.key;
  }
  // The disabled action's key counts as handled but must not trigger it.
  EXPECT_EQ(offs, 0);

  // Through the container's key handling.
  SetKeyboardModifiersForTests(Qt::ControlModifier);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier);
  QCoreApplication::sendEvent(container_.get(), &press);
  // One more than the single run in the table, this time by way of an ordinary key event.
  EXPECT_EQ(opens, 2);
}

TEST_F(FormToolsTest, ClosingTheContainerAsksTheMainWindowWhenItIsDockedElsewhere) {
  SetMOXMainWindow(&mainWindow_);
  container_->show();
  // The main window is not docked elsewhere here, so closing only hides the container and asks
  // nobody.
  EXPECT_FALSE(container_->close());
  EXPECT_FALSE(container_->isVisible());
  EXPECT_EQ(mainWindow_.closeQueries, 0);

  mainWindow_.docked = true;
  mainWindow_.closeQueryAnswer = true;  // the user confirms the exit
  container_->show();
  ProgramClosing = true;
  // Now the main window is asked once, and its consent lets the close go through.
  EXPECT_TRUE(container_->close());
  EXPECT_EQ(mainWindow_.closeQueries, 1);
}

}  // namespace
