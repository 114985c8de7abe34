// Window and toolbar arrangements: files written and read back as fractions of the work
// area, the user arrangements with their names, the toolbar menu.
#include <gtest/gtest.h>

#include <QTabWidget>
#include <algorithm>

#include "ui/Form_MOX_ToolsWindow.h"
#include "ui/Form_Tools.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QToolBar>
#include <filesystem>
#include <functional>

#include "MainWindowTestSupport.h"
#include "editor/MehrspurEditor_ControlBar.h"
#include "foundation/KELIniFile.h"

namespace mainwindowtest {
namespace {

// The main window and one tool window stand at known places inside the work area, so a test can
// compare saved fractions and restored frames with work_. A test that needs a container or an
// output window registers it itself and takes it back before it ends.
class MainWindowArrangementTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    tool_ = AddWindow("FormSampleTool", 10);
    MainWindowList.push_back(window_.get());
    // The available geometry leaves out what the desktop reserves, such as a task bar, and its
    // origin need not be 0,0. That is why positions here add work_.left() or work_.top() and the
    // fractions subtract them again.
    work_ = QGuiApplication::primaryScreen()->availableGeometry();
    window_->setGeometry(work_.left() + 10, work_.top() + 20, 500, 400);
    window_->show();
    // Left edge at half the work area, a quarter wide: on an area 1920 wide starting at 0 the tool
    // runs from 960 to 1440, which the file holds as 0.5 and 0.75.
    tool_->setGeometry(work_.left() + work_.width() / 2, work_.top() + 50, work_.width() / 4, work_.height() / 3);
    tool_->show();
    // The pending show and move events are delivered first, so the frames the tests read
    // afterwards are settled.
    QApplication::processEvents();
  }
  // Looks only at the menu's own entries, not into submenus. The first match wins and a missing
  // name gives nullptr, so callers assert on the result before using it.
  static QAction* Find(QMenu* menu, const QString& name) {
    for (QAction* a : menu->actions())
      if (a->objectName() == name) return a;
    return nullptr;
  }

  TRecordingWindow* tool_ = nullptr;
  QRect work_;
};

TEST_F(MainWindowArrangementTest, TheExitArrangementRoundTripsAsFractionsOfTheWorkArea) {
  // Both frames are noted before the save, because they serve twice: for the fractions in the file
  // and for the places after the restore.
  const QRect toolRect = tool_->frameGeometry();
  const QRect mainRect = window_->frameGeometry();
  ASSERT_TRUE(window_->SaveWindowArrangement(-1));
  EXPECT_EQ(PendingWindowArrangement.load(), 0);
  const auto file = TFormMehrspurEditor::WindowArrangementFileName(-1);
  ASSERT_EQ(file.filename().string(), "WindowConfiguration-1.ini");
  // The file is opened separately here, so the keys themselves are checked and not only that the
  // program can read back its own output.
  TKELIniFile ini(file);
  const std::string section = "WindowSettingsNr-1";
  // A key is the window's object name followed by a suffix, so renaming a window orphans what was
  // saved for it.
  EXPECT_TRUE(ini.ReadBool(section, "FormSampleToolStored", false));
  // The default of -1 cannot be mistaken for the right answer, since the tool lies inside the work
  // area; a missing key therefore fails the check.
  EXPECT_DOUBLE_EQ(ini.ReadFloat(section, "FormSampleToolLeft", -1),
                   static_cast<double>(toolRect.left() - work_.left()) / work_.width());
  // Despite its name the Width key holds the right edge as a fraction, not the width. With a left
  // of 960 and a width of 480 on 1920 it is 1440 / 1920 = 0.75, where a true width would be 0.25.
  EXPECT_DOUBLE_EQ(ini.ReadFloat(section, "FormSampleToolWidth", -1),
                   static_cast<double>(toolRect.left() + toolRect.width() - work_.left()) / work_.width());
  EXPECT_TRUE(ini.ReadBool(section, "FormSampleToolIsVisible", false));
  // The default "x" tells a missing key from a stored empty string, which is what a window that is
  // not docked gets.
  EXPECT_EQ(ini.ReadString(section, "FormSampleToolDockedTo", "x"), "");
  // Toolbars are stored in the same section as the windows, under the same naming of keys.
  EXPECT_TRUE(ini.ReadBool(section, "ToolBar_FileStored", false));

  // Both windows are moved and resized and the tool is hidden, so the restore has to change place,
  // size and visibility; without this the checks below would pass even if it did nothing.
  tool_->setGeometry(1, 1, 50, 50);
  window_->setGeometry(3, 3, 300, 300);
  tool_->SetHiddenByUser(true);
  ASSERT_TRUE(window_->RestoreWindowArrangement(-1));
  EXPECT_EQ(tool_->frameGeometry(), toolRect);
  EXPECT_EQ(window_->frameGeometry(), mainRect);
  EXPECT_FALSE(tool_->HiddenByUser());
  EXPECT_TRUE(tool_->isVisible());
  EXPECT_NE(IndexOf("MOX windowmanager: Restoring window positions(-1) OK"), std::string::npos);
}

TEST_F(MainWindowArrangementTest, AMissingArrangementFileIsReadFromTheGlobalSettings) {
  const std::string section = "WindowSettingsNr3";
  WriteGlobalBool(section, "FormSampleToolStored", true);
  WriteGlobalFloat(section, "FormSampleToolLeft", 0.5);
  WriteGlobalFloat(section, "FormSampleToolTop", 0.0);
  // Again a right edge: from 0.5 to 1.0 is the right half of the work area, 960 to 1920 on a width
  // of 1920, and not a window as wide as the whole area.
  WriteGlobalFloat(section, "FormSampleToolWidth", 1.0);
  WriteGlobalFloat(section, "FormSampleToolHeight", 0.5);
  // The fallback is read only when the file is absent, so a file left in the configuration
  // directory would make this test check something else.
  ASSERT_FALSE(std::filesystem::exists(TFormMehrspurEditor::WindowArrangementFileName(3)));
  ASSERT_TRUE(window_->RestoreWindowArrangement(3));
  EXPECT_EQ(tool_->frameGeometry().left(), work_.left() + work_.width() / 2);
  EXPECT_EQ(tool_->frameGeometry().left() + tool_->frameGeometry().width(), work_.left() + work_.width());
}

TEST_F(MainWindowArrangementTest, AUserArrangementIsNamedOrNotWrittenAtAll) {
  // Returning false stands for a cancelled question. The save must then leave no trace: no file,
  // no Stored flag and no enabled menu entry.
  window_->OnInputQuery = [](const std::string&, const std::string&, std::string&) { return false; };
  EXPECT_FALSE(window_->SaveWindowArrangement(2));
  EXPECT_FALSE(std::filesystem::exists(TFormMehrspurEditor::WindowArrangementFileName(2)));
  EXPECT_FALSE(ReadGlobalBool("WindowSettingsNr2", "Stored", false));
  EXPECT_FALSE(window_->Action("Action_WindowManager_Activate_User2")->isEnabled());

  std::string asked;
  // The last parameter works both ways: on entry it holds the suggested name, on return the chosen
  // one. Noting it before overwriting it shows what the user was offered.
  window_->OnInputQuery = [&asked](const std::string& caption, const std::string&, std::string& value) {
    asked = caption + "|" + value;
    value = "Rehearsal";
    return true;
  };
  EXPECT_TRUE(window_->SaveWindowArrangement(2));
  EXPECT_EQ(asked, "Saving window-arrangement|User 2");
  EXPECT_TRUE(std::filesystem::exists(TFormMehrspurEditor::WindowArrangementFileName(2)));
  // The name is kept in the global settings while the positions go to the arrangement's own file,
  // so a user arrangement lives in two places that have to agree.
  EXPECT_EQ(ReadGlobalString("WindowSettingsNr2", "Comment", ""), "Rehearsal");
  EXPECT_TRUE(window_->Action("Action_WindowManager_Activate_User2")->isEnabled());
  EXPECT_EQ(window_->Action("Action_WindowManager_Activate_User2")->text().toStdString(), "- Rehearsal");
  // The save entry takes the new name as well as the activate entry; a slot that was never saved,
  // such as number 4 below, shows its default name in brackets.
  EXPECT_EQ(window_->Action("Action_WindowManager_Save_User2")->text().toStdString(), "- Rehearsal");
  EXPECT_EQ(window_->Action("Action_WindowManager_Save_User4")->text().toStdString(), "- [User 4]");
}

TEST_F(MainWindowArrangementTest, ABlockedArrangementIsNeitherSavedNorRestored) {
  // Setting the number by hand puts the window manager in the state of an arrangement still under
  // way, without starting one.
  PendingWindowArrangement = 4;
  EXPECT_FALSE(window_->SaveWindowArrangement(-1));
  EXPECT_FALSE(window_->RestoreWindowArrangement(-1));
  // The refused calls must leave the number alone; if they reset it to 0, the next save or restore
  // would get through while number 4 is still pending.
  EXPECT_EQ(PendingWindowArrangement.load(), 4);
}

TEST_F(MainWindowArrangementTest, ToolbarArrangementsAndTheirMenu) {
  QToolBar* help = window_->Toolbar("ToolBar_Help");
  TMehrspurEditorControlBar* bar = window_->ControlBar_Oben();
  // The place is read before anything moves: it is compared with the stored value and then with
  // the place after the restore.
  const int left = bar->BandLeft(help);
  const int top = bar->BandTop(help);
  window_->OnInputQuery = [](const std::string&, const std::string&, std::string& value) {
    value = "Show night";
    return true;
  };
  ASSERT_TRUE(window_->SaveToolbarArrangement(2));
  EXPECT_TRUE(ReadGlobalBool("Toolbar-Arrangement2", "Stored", false));
  // Toolbar places are stored as the plain integers BandLeft and BandTop return, unlike window
  // places, which are fractions of the work area.
  EXPECT_EQ(ReadGlobalInteger("Toolbar-Arrangement2", "ToolBar_HelpLeft", -1), left);

  // Moved 400 to the right, one row down and hidden, so each of the three checks after the restore
  // depends on the restore having worked.
  bar->PlaceBand(help, left + 400, top + TMehrspurEditorControlBar::kRowHeight);
  help->hide();
  window_->RestoreToolbarArrangement(2);
  // isVisibleTo(bar) asks whether the toolbar would show if the bar did, so the answer does not
  // depend on the state of the windows above the bar.
  EXPECT_TRUE(help->isVisibleTo(bar));
  EXPECT_EQ(bar->BandLeft(help), left);
  EXPECT_EQ(bar->BandTop(help), top);

  // The popup handler runs before the entries are looked up, because their names, enabled state
  // and ticks are read as the user would find them on opening the menu.
  window_->PopupMenu_ToolbarsPopup();
  QAction* restore2 = Find(window_->PopupMenu_Toolbars, "MI_Toolbars_Restore2");
  QAction* restore3 = Find(window_->PopupMenu_Toolbars, "MI_Toolbars_Restore3");
  ASSERT_TRUE(restore2 && restore3);
  EXPECT_TRUE(restore2->isEnabled());
  EXPECT_EQ(restore2->text().toStdString(), "- Show night");
  EXPECT_FALSE(restore3->isEnabled()) << "never saved";
  EXPECT_EQ(restore3->text().toStdString(), "- [Empty-3]");
  // A toolbar's entry is named by the prefix PopupMenu_Toolbar_ and the toolbar's object name; it
  // is ticked here because the restore has shown the toolbar again.
  QAction* entry = Find(window_->PopupMenu_Toolbars, "PopupMenu_Toolbar_ToolBar_Help");
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->isChecked());
}

TEST_F(MainWindowArrangementTest, HideAllThenShowAllBringsEveryToolbarBack) {
  TMehrspurEditorControlBar* bar = window_->ControlBar_Oben();
  std::vector<std::pair<int, int>> before;
  for (QToolBar* toolbar : window_->Toolbars()) {
    toolbar->show();
    before.emplace_back(bar->BandLeft(toolbar), bar->BandTop(toolbar));
  }
  bar->Relayout();
  // The places gathered while the toolbars were being shown are dropped, since the relayout may
  // move the bands. Only the places read after it are a fair reference.
  before.clear();
  for (QToolBar* toolbar : window_->Toolbars()) before.emplace_back(bar->BandLeft(toolbar), bar->BandTop(toolbar));
  window_->ShowHideAllToolbars(false);
  // isHidden tells that the toolbar itself was hidden, whereas isVisible would also be false when
  // only a parent is not shown.
  for (QToolBar* toolbar : window_->Toolbars()) EXPECT_TRUE(toolbar->isHidden()) << toolbar->objectName().toStdString();
  window_->ShowHideAllToolbars(true);
  // The index pairs each toolbar with its entry in before, so this relies on Toolbars() keeping
  // the same order between the two calls.
  for (size_t i = 0; i < window_->Toolbars().size(); ++i) {
    QToolBar* toolbar = window_->Toolbars()[i];
    EXPECT_FALSE(toolbar->isHidden());
    EXPECT_EQ(bar->BandTop(toolbar), before[i].second) << toolbar->objectName().toStdString();
    EXPECT_EQ(bar->BandLeft(toolbar), before[i].first) << toolbar->objectName().toStdString();
  }
}

TEST_F(MainWindowArrangementTest, ARightClickOnTheEmptyBarOpensTheToolbarMenu) {
  TMehrspurEditorControlBar* bar = window_->ControlBar_Oben();
  // The release handler receives only a position, so which buttons count is settled by the press
  // before it. The two calls belong together in this order.
  window_->ControlBar_ObenMouseDown(Qt::RightButton);
  // Two pixels in from the lower right corner lies a spot with no toolbar on it; the bar must
  // leave that corner free for this test to mean anything.
  window_->ControlBar_ObenMouseUp(QPoint(bar->width() - 2, bar->height() - 2));
  EXPECT_TRUE(window_->PopupMenu_Toolbars->isVisible());
  // Closed again, so that the two checks for a menu that stays shut do not see this one.
  window_->PopupMenu_Toolbars->hide();

  QToolBar* file = window_->Toolbar("ToolBar_File");
  window_->ControlBar_ObenMouseDown(Qt::RightButton);
  // geometry() is in the parent's coordinates, the same kind of position as the corner point
  // above, so the release falls on the toolbar and not at a spot of the window or screen.
  window_->ControlBar_ObenMouseUp(file->geometry().center());
  EXPECT_FALSE(window_->PopupMenu_Toolbars->isVisible()) << "a right click on a toolbar button";

  window_->ControlBar_ObenMouseDown(Qt::LeftButton | Qt::RightButton);
  window_->ControlBar_ObenMouseUp(QPoint(bar->width() - 2, bar->height() - 2));
  EXPECT_FALSE(window_->PopupMenu_Toolbars->isVisible()) << "not the right button alone";
}

TEST_F(MainWindowArrangementTest, TheStandardArrangementPlacesTheMainWindowAndDocksTheToolWindows) {
  window_->WindowManager_ArrangeWindows_Standard(nullptr);
  // The number 3 stays set when the call returns, whereas a save of -1 leaves 0 behind.
  EXPECT_EQ(PendingWindowArrangement.load(), 3);
  const QRect r = window_->frameGeometry();
  EXPECT_EQ(r.left(), work_.left());
  // The right edge is rounded, not cut off: on a work area 1366 wide, 0.6 gives 819.6 and so 820.
  // The left edge is added after the rounding.
  EXPECT_EQ(r.left() + r.width(), work_.left() + static_cast<int>(std::lround(work_.width() * 0.6)));
  EXPECT_FALSE(window_->HiddenByUser());
}

// A window stored larger than the screen, or off it, comes back on the screen.
TEST_F(MainWindowArrangementTest, ARestoredWindowStaysOnTheWorkArea) {
  // A regular save comes first, so the file is complete and only the values of the main window are
  // changed below.
  ASSERT_TRUE(window_->SaveWindowArrangement(-1));
  {
    // The inner scope ends this ini object before the restore opens the same file.
    TKELIniFile ini(TFormMehrspurEditor::WindowArrangementFileName(-1));
    const std::string section = "WindowSettingsNr-1";
    const std::string name = window_->objectName().toStdString();
    ini.WriteFloat(section, name + "Left", -0.25);
    ini.WriteFloat(section, name + "Top", -0.1);
    // As this is the right edge, the stored window reaches from -0.25 to 1.6, that is 1.85 times
    // the work area: from -480 to 3072 on a width of 1920. It is both too large and off the screen
    // on either side.
    ini.WriteFloat(section, name + "Width", 1.6);
    ini.WriteFloat(section, name + "Height", 1.4);
    ini.WriteInteger(section, name + "State", 0);
  }
  ASSERT_TRUE(window_->RestoreWindowArrangement(-1));
  QApplication::processEvents();
  const QRect r = window_->frameGeometry();
  // All four edges are checked, since shifting the window alone would bring one edge in and push
  // the opposite one out.
  EXPECT_GE(r.left(), work_.left());
  EXPECT_GE(r.top(), work_.top());
  EXPECT_LE(r.left() + r.width(), work_.left() + work_.width());
  EXPECT_LE(r.top() + r.height(), work_.top() + work_.height());
}

// At the first start the Tools window keeps its place beside the tracks and below the
// output, also when a docked window would like to be wider.
TEST_F(MainWindowArrangementTest, TheStandardArrangementKeepsTheToolsWindowInItsPlace) {
  TFormMOXToolsContainer container;
  SetProgramWindow(TProgramWindowRole::ToolsContainer, &container);
  TFormMOXToolsWindow wide(nullptr, "FormWideTool");
  wide.SetCaption("Wide");
  // The minimum size is larger than the place meant for the container. On 1920 by 1080 the page
  // asks for 1440 by 810, while right of 0.6 and below 0.4 only 768 by 648 are left.
  wide.setMinimumSize(work_.width() * 3 / 4, work_.height() * 3 / 4);
  MainWindowList.push_back(&wide);
  container.show();
  container.DockWindow(&wide);
  window_->WindowManager_ArrangeWindows_Standard(nullptr);
  QApplication::processEvents();
  // The frame is copied before the clean-up, because undocking the page may change the container.
  const QRect tools = container.frameGeometry();
  // The list and the window role hold plain pointers to objects local to this test, so they are
  // cleared before those objects go out of scope.
  MainWindowList.erase(std::remove(MainWindowList.begin(), MainWindowList.end(), &wide), MainWindowList.end());
  container.UndockWindow(&wide);
  SetProgramWindow(TProgramWindowRole::ToolsContainer, nullptr);
  EXPECT_EQ(tools.left(), work_.left() + static_cast<int>(std::lround(work_.width() * 0.6)));
  EXPECT_EQ(tools.top(), work_.top() + static_cast<int>(std::lround(work_.height() * 0.4)));
  EXPECT_LE(tools.left() + tools.width(), work_.left() + work_.width());
  EXPECT_LE(tools.top() + tools.height(), work_.top() + work_.height());
}

// An output window that keeps an aspect: the arrangement gives it the bounds it fits into
// its box, so it does not grow over the Tools window below it later.
class TAspectOutputWindow : public TFormMOX, public IMOXOutputWindow {
 public:
  TAspectOutputWindow() : TFormMOX(nullptr, "FormLumaGRIDOutput") {}
  QWidget* OutputWindowWidget() override { return this; }
  bool IsOutputFullScreen() override { return false; }
  bool IsOutputFullScreenOrSwitching() override { return false; }
  void UpdateMouseCursorHiding(bool) override {}
  QRect MoveRectOffFullscreenMonitors(const QRect& rect) override { return rect; }
  // Half the width at the same corner is a result that differs clearly from the box, so the test
  // can tell whether the arrangement used the answer or its own box.
  QRect FitArrangedBounds(const QRect& box) override {
    // Every box asked for is kept, so the number of questions can be checked as well as the place.
    boxes.push_back(box);
    return QRect(box.topLeft(), QSize(box.width() / 2, box.height()));
  }
  std::vector<QRect> boxes;
};

TEST_F(MainWindowArrangementTest, TheStandardArrangementGivesTheOutputWindowItsFittedBox) {
  TAspectOutputWindow output;
  SetProgramWindow(TProgramWindowRole::OutputWindow, &output);
  SetMOXOutputWindow(&output);
  output.show();
  window_->WindowManager_ArrangeWindows_Standard(nullptr);
  // Both registrations are taken back before the first ASSERT, which would leave the test at once
  // and let them point to a destroyed window.
  SetMOXOutputWindow(nullptr);
  SetProgramWindow(TProgramWindowRole::OutputWindow, nullptr);
  // Has to be an ASSERT: front() on an empty vector is undefined. One entry also means the
  // arrangement asks for the fit just once.
  ASSERT_EQ(output.boxes.size(), 1u);
  const QRect box = output.boxes.front();
  EXPECT_EQ(box.left(), work_.left() + static_cast<int>(std::lround(work_.width() * 0.6)));
  // With a box 768 wide the window must end up 384 wide, at the box's upper left corner and in its
  // full height.
  EXPECT_EQ(output.Bounds(), QRect(box.topLeft(), QSize(box.width() / 2, box.height())));
}

// The Tools window's tabs keep their tag order, and the page left active is the one the
// restore selects, whatever order the windows dock in at the start.
TEST_F(MainWindowArrangementTest, TheToolsTabsComeBackAsTheyWereLeft) {
  TFormMOXToolsContainer container;
  SetProgramWindow(TProgramWindowRole::ToolsContainer, &container);
  std::vector<std::unique_ptr<TFormMOXToolsWindow>> tools;
  // The creation order C, A, B differs from the order of the tags 10, 20, 30, so a sorted result
  // cannot come about by chance.
  for (auto [name, tag] : {std::pair{"FormToolC", 30}, {"FormToolA", 10}, {"FormToolB", 20}}) {
    // Held by unique_ptr, the windows keep their addresses when the vector grows; MainWindowList
    // and the container refer to them by pointer.
    tools.push_back(std::make_unique<TFormMOXToolsWindow>(nullptr, name));
    tools.back()->SetCaption(name);
    tools.back()->SetTag(tag);
    MainWindowList.push_back(tools.back().get());
  }
  container.show();
  for (auto& t : tools) container.DockWindow(t.get());
  container.SortTabs();
  QTabWidget* pages = container.PageControl_ToolsWindow();
  // Joins the captions from left to right with a space after each one, so a single comparison
  // covers both the order and the number of tabs.
  const auto captions = [&] {
    std::string text;
    for (int i = 0; i < pages->count(); ++i) text += GetDockedFormCaption(pages->widget(i)) + " ";
    return text;
  };
  ASSERT_EQ(captions(), "FormToolA FormToolB FormToolC ");
  // B is a telling choice: it has index 1 in tag order but index 2 after the new docking, where
  // index 1 is A. Selecting by the index before the tabs are sorted would therefore bring up the
  // wrong page.
  pages->setCurrentIndex(1);  // B
  ASSERT_TRUE(window_->SaveWindowArrangement(-1));
  // The next start docks them in its own order.
  for (auto& t : tools) container.UndockWindow(t.get());
  for (auto& t : tools) container.DockWindow(t.get());
  // Docking alone does not sort, so the order found after the restore is the restore's own work.
  ASSERT_EQ(captions(), "FormToolC FormToolA FormToolB ");
  ASSERT_TRUE(window_->RestoreWindowArrangement(-1));
  EXPECT_EQ(captions(), "FormToolA FormToolB FormToolC ");
  EXPECT_EQ(GetDockedFormCaption(pages->currentWidget()), "FormToolB");
  for (auto& t : tools) {
    // Each window leaves the container and the list before the vector destroys it.
    container.UndockWindow(t.get());
    MainWindowList.erase(std::remove(MainWindowList.begin(), MainWindowList.end(), t.get()), MainWindowList.end());
  }
  SetProgramWindow(TProgramWindowRole::ToolsContainer, nullptr);
}


// "Stay on top" in the Windows menu switches the main window's stay-on-top and back; the window
// stays shown and the entry shows the state.
TEST_F(MainWindowArrangementTest, StayOnTopFromTheWindowsMenuTogglesTheMainWindowsStyle) {
  QMenu* windows = window_->Menu("MI_Main_Windows");
  ASSERT_NE(windows, nullptr);
  QAction* entry = window_->Action("Action_Windows_Stayontop");
  ASSERT_TRUE(windows->actions().contains(entry));
  for (bool onTop : {true, false}) {
    SCOPED_TRACE(onTop);
    windows->popup(QPoint(10, 10));
    QApplication::processEvents();
    ASSERT_TRUE(entry->isVisible());
    ASSERT_TRUE(entry->isEnabled());
    windows->setActiveAction(entry);
    // Return on the active entry takes the same path as a user at the keyboard, including the
    // closing of the menu, which a direct trigger() of the action would skip.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(windows, &enter);
    QApplication::processEvents();
    EXPECT_FALSE(windows->isVisible());
    EXPECT_EQ(bool(window_->windowFlags() & Qt::WindowStaysOnTopHint), onTop);
    EXPECT_EQ(entry->isChecked(), onTop);
    // Qt hides a visible window when its window flags change, so the toggle has to show it again;
    // this check catches it when that step is missing.
    EXPECT_TRUE(window_->isVisible());
  }
}

// The save button's drop-down arrow opens the export entries, the very actions of the menu's
// "Export" branch; its face still saves.
TEST_F(MainWindowArrangementTest, TheSaveButtonsArrowOpensTheExportEntries) {
  auto* button = window_->findChild<QToolButton*>("ToolButton_Project_Save");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->defaultAction(), window_->Action("Action_Project_Saveproject"));
  ASSERT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
  QList<QAction*> exports;
  // Separators are left out here but not when the button's menu is read, so that menu must hold
  // the export entries and no separators.
  for (QAction* a : window_->Menu("MI_Project_Export")->actions())
    if (!a->isSeparator()) exports.push_back(a);
  // Two empty lists would compare equal even if the arrow opened nothing.
  ASSERT_FALSE(exports.isEmpty());
  QList<QAction*> shown;
  // Opening a tool button's menu does not return until the menu is closed. The timer is set before
  // the click, so it fires inside that wait, reads the entries and closes the menu; without it the
  // click would hang.
  QTimer::singleShot(0, window_.get(), [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      // Another popup would be closed too, but its entries not recorded, so the final comparison
      // would fail and the test still end.
      if (menu == button->menu()) shown = menu->actions();
      menu->close();
    }
  });
  // On the arrow, at the button's right edge.
  const QPointF at(button->width() - 3, button->height() / 2);
  LeftClickAt(button, at);
  QApplication::processEvents();
  // The lists compare pointers, so copies with the same text would not pass.
  EXPECT_EQ(shown, exports);
}

}  // namespace
}  // namespace mainwindowtest

namespace mainwindowtest {
namespace {

// Ticked in the toolbar menu (a right click on the empty bar, then a click on its entry)
// after the standard arrangement, which parks the toolbars it leaves hidden far below, the
// empty "Project: Settings" toolbar comes in the row below the others; the timeline keeps
// its height.
TEST_F(MainWindowArrangementTest, ShowingTheProjectSettingsToolbarKeepsTheTimeline) {
  window_->resize(900, 600);
  OpenTestProject();
  Start();
  TMehrspurEditorControlBar* bar = window_->ControlBar_Oben();
  QMenu* menu = window_->PopupMenu_Toolbars;
  // Opens the menu as a user does and clicks the entry the predicate accepts; if several match,
  // the last one counts. An ASSERT in here ends only this lambda, so the test itself runs on after
  // such a failure.
  const auto clickInMenu = [&](const std::function<bool(QAction*)>& which) {
    window_->ControlBar_ObenMouseDown(Qt::RightButton);
    window_->ControlBar_ObenMouseUp(QPoint(bar->width() - 2, bar->height() - 2));
    ASSERT_TRUE(menu->isVisible());
    QAction* entry = nullptr;
    for (QAction* a : menu->actions())
      if (which(a)) entry = a;
    ASSERT_NE(entry, nullptr);
    const QPointF at = menu->actionGeometry(entry).center();
    LeftClickAt(menu, at);
    for (int i = 0; i < 3; ++i) Pass(1100);
    QApplication::processEvents();
  };
  // This entry is found by its visible text, the toolbar entries by object name, so a change of
  // the wording breaks this step.
  clickInMenu([](QAction* a) { return a->text() == "...standard arrangement"; });
  QWidget* timeline = window_->PageControl_Dateien;
  // The references are taken after the standard arrangement, because that is what sets the rows
  // and with them the timeline's height.
  const int before = timeline->height();
  const int rowsBottom = bar->BandsBottom();
  ASSERT_GT(before, 200);
  QToolBar* settings = window_->Toolbar("ToolBar_Settings");
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(settings->isHidden()) << "not in the standard arrangement";
  clickInMenu([](QAction* a) { return a->objectName() == "PopupMenu_Toolbar_ToolBar_Settings"; });
  ASSERT_TRUE(settings->isVisibleTo(window_.get()));
  // With the rows ending at 60 the toolbar may begin at 62 at most. Were it still at its parking
  // place far below, the bar would grow down to it and squeeze the timeline.
  EXPECT_LE(bar->BandTop(settings), rowsBottom + 2) << "at most the next row";
  EXPECT_LE(window_->ScrollBox_Oben()->height(), bar->BandsBottom() + 16);
  // One row more, and the bar's own scroll bar when the rows grow wider than the window.
  EXPECT_GE(timeline->height(), before - TMehrspurEditorControlBar::kRowHeight - 16)
      << "the bar is " << window_->ScrollBox_Oben()->height() << " high, the settings toolbar at "
      << bar->BandTop(settings);
  // Unticked, the rows close up again.
  clickInMenu([](QAction* a) { return a->objectName() == "PopupMenu_Toolbar_ToolBar_Settings"; });
  EXPECT_TRUE(settings->isHidden());
  // No tolerance this time: after hiding the toolbar, rows and timeline must be exactly where they
  // were, so repeated ticking cannot eat up height bit by bit.
  EXPECT_EQ(bar->BandsBottom(), rowsBottom);
  EXPECT_EQ(timeline->height(), before);
}

}  // namespace
}  // namespace mainwindowtest
