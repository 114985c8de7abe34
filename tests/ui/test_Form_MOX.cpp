/*
 * Checks the base window, the dialog and the popup menu, with mouse buttons, cursor, clock and
 * main window replaced by fakes. The tests move, close or drop on real widgets, let processEvents
 * deliver the resulting events, and then call the idle update by hand, because that call is where
 * a form acts on a move it has noted. Much of the behaviour hangs on program-wide flags such as
 * ProgramStarted, ProgramClosing and ApplicationIsActive, so a test sets the flag before the call
 * that reads it. Values that a modal loop would hide are picked up by a zero timer that fires
 * inside the loop and then ends it.
 */
#include "ui/Form_MOX.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "FormTestSupport.h"
#include "foundation/Globale_ProgramState.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// The expected positions are all derived from this rectangle, so the tests hold for whatever
// screen size the platform reports.
QRect ScreenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Records each drop as one entry, so a test can tell how many drops arrived as well as which files
// each one held. The drop point is ignored.
class TDropForm : public TFormMOX {
 public:
  using TFormMOX::TFormMOX;
  void FilesDropped(const std::vector<std::string>& files, QPoint) override {
    drops.push_back(files);
  }
  std::vector<std::vector<std::string>> drops;
};

class FormMOXTest : public FormTestBase {};

// ---- Fitting ----

TEST(FormMOXGeometry, FitsAndShiftsBoundsIntoTheRectangle) {
  const QRect area(0, 0, 800, 600);
  // Each row gives one input and the result of both functions. They agree as long as the bounds
  // are no larger than the area: 200 wide at x = 700 ends at 900, so both move it left to 800 -
  // 200 = 600.
  struct Case {
    const char* what;
    QRect bounds;
    QRect fitted;   // FitBoundsIntoRect
    QRect shifted;  // ShiftBoundsIntoRect
  } cases[] = {
      {"inside stays", {100, 100, 200, 150}, {100, 100, 200, 150}, {100, 100, 200, 150}},
      {"half off right", {700, 100, 200, 150}, {600, 100, 200, 150}, {600, 100, 200, 150}},
      {"off left and top", {-50, -20, 200, 150}, {0, 0, 200, 150}, {0, 0, 200, 150}},
      {"off bottom", {100, 550, 200, 150}, {100, 450, 200, 150}, {100, 450, 200, 150}},
      // Too large: fitting shrinks it; shifting alone keeps its right and bottom edges inside.
      {"too large", {-50, -50, 1000, 700}, {0, 0, 800, 600}, {-200, -100, 1000, 700}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitBoundsIntoRect(c.bounds, area), c.fitted) << c.what;
    EXPECT_EQ(ShiftBoundsIntoRect(c.bounds, area), c.shifted) << c.what;
  }
}

TEST(FormMOXGeometry, PicksTheMonitorHoldingOrNearestThePoint) {
  // The second monitor is lower than the first, which leaves a strip under it that belongs to no
  // monitor. The point (3000, 1050) lies there and goes to index 1, which is far closer than the
  // first monitor's right edge.
  const std::vector<QRect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  struct Case {
    QPoint point;
    int index;
  } cases[] = {{{10, 10}, 0}, {{1919, 1079}, 0}, {{1920, 0}, 1}, {{3000, 1050}, 1},
               {{-500, 500}, 0}, {{2500, 1500}, 1}, {{1900, 1200}, 0}};
  // For points outside both monitors the distance decides: (1900, 1200) is about 120 below the
  // first monitor but about 177 below and 20 left of the second, so index 0 wins.
  for (const Case& c : cases)
    EXPECT_EQ(NearestMonitorIndex(monitors, c.point), c.index) << c.point.x() << "," << c.point.y();
  // With no monitors there is no valid index, so callers have to expect -1.
  EXPECT_EQ(NearestMonitorIndex({}, {0, 0}), -1);
}

TEST_F(FormMOXTest, WindowDraggedHalfOffItsMonitorIsFittedBackOnceTheButtonIsUp) {
  TFormMOX form(nullptr, "FormFitTest");
  form.resize(200, 150);
  form.show();
  const QRect area = ScreenArea();
  // The window is 200 wide, so with its left edge here 99 of its pixel columns lie beyond the
  // right edge of the area.
  form.move(area.right() - 100, area.top() + 100);
  QCoreApplication::processEvents();
  // The move has to be noted before the idle calls mean anything, hence an assertion that stops
  // the test.
  ASSERT_TRUE(form.BoundsChanged());

  // Still being dragged: left alone.
  SetMouseButtonsForTests(Qt::LeftButton);
  form.IdleUpdate(nullptr, 0);
  EXPECT_EQ(form.Bounds().left(), area.right() - 100);

  // The change noted during the drag is still pending, so the first idle call with the button up
  // does the fitting without another move.
  SetMouseButtonsForTests(Qt::NoButton);
  form.IdleUpdate(nullptr, 20);
  QCoreApplication::processEvents();
  // Only the horizontal position is corrected: the top was inside already and the size fits, so
  // both stay as they were.
  EXPECT_EQ(form.Bounds().right(), area.right());
  EXPECT_EQ(form.Bounds().top(), area.top() + 100);
  EXPECT_EQ(form.size(), QSize(200, 150));
  // The remembered bounds have to follow the fitted place, not the place where the window was
  // dropped.
  EXPECT_EQ(form.RememberedBounds(), form.Bounds());

  // Larger than the monitor: shrunk to it and placed on it.
  form.SetBounds(QRect(area.left() - 30, area.top() - 30, area.width() + 100, area.height() + 50));
  QCoreApplication::processEvents();
  form.IdleUpdate(nullptr, 40);
  QCoreApplication::processEvents();
  EXPECT_EQ(form.Bounds(), area);
  form.IdleUpdate(nullptr, 50);  // takes the notice of its own fitting; nothing moves
  EXPECT_EQ(form.Bounds(), area);
  EXPECT_FALSE(form.BoundsChanged());

  // A move while another program is active is not the user's doing here.
  form.resize(200, 150);
  QCoreApplication::processEvents();
  // Uses up the change left by the resize, so that the move below is the only one the last idle
  // call could act on.
  form.IdleUpdate(nullptr, 55);
  ApplicationIsActive = false;
  form.move(area.right() - 50, area.top());
  QCoreApplication::processEvents();
  // The program is active again before the idle call, so what counts is the state at the time of
  // the move, not at the time of the check.
  ApplicationIsActive = true;
  form.IdleUpdate(nullptr, 60);
  // The window still reaches 149 pixels past the right edge, which shows that no fitting took
  // place.
  EXPECT_EQ(form.Bounds().left(), area.right() - 50);
}

// ---- Dialogs ----

struct TOpened {
  QPoint pos;
  QRect frame;
  bool busy = false;
};

// Opens the dialog modally and returns what was true while it was open. The cursor is set first
// because the opening place depends on it. The timer fires inside the modal loop, fills the local
// result by reference and rejects the dialog; without the rejection ShowModal would not return.
TOpened RunDialog(TFormMOXDialog& dialog, QPoint cursor) {
  SetCursorPosForTests(cursor);
  TOpened opened;
  QTimer::singleShot(0, &dialog, [&] {
    opened.pos = dialog.pos();
    opened.frame = dialog.frameGeometry();
    opened.busy = IsMOXBusy();
    dialog.reject();
  });
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
  return opened;
}

TEST_F(FormMOXTest, DialogsOpenAtTheCursorAndReopenExactlyAtTheLastPlace) {
  // The last dialog rectangle is shared by all dialogs, so one left by an earlier test could
  // decide where the first dialog opens.
  ResetLastDialogRectForTests();
  const QRect area = ScreenArea();
  const QPoint centre = area.center();
  TFormMOXDialog first;
  first.resize(200, 100);
  const TOpened a = RunDialog(first, centre);
  EXPECT_TRUE(a.busy);
  EXPECT_FALSE(IsMOXBusy());
  // Half of 200 x 100 is taken off the cursor position, which centres the dialog on it.
  EXPECT_EQ(a.pos, QPoint(centre.x() - 100, centre.y() - 50));

  // Same size, cursor still inside the last rectangle: exactly the same place.
  TFormMOXDialog second;
  second.resize(200, 100);
  // The offset (60, 30) is inside the last rectangle, which reaches about 100 and 50 from its
  // centre. Centring on the new cursor would have shifted the dialog by that offset, so an equal
  // position proves the reuse.
  EXPECT_EQ(RunDialog(second, centre + QPoint(60, 30)).pos, a.pos);

  // Another size: centred on the cursor.
  TFormMOXDialog other;
  other.resize(150, 80);
  EXPECT_EQ(RunDialog(other, centre + QPoint(60, 30)).pos,
            QPoint(centre.x() + 60 - 75, centre.y() + 30 - 40));

  // At the monitor's corner the dialog opens inside the work area, frame included.
  const TOpened corner = RunDialog(other, area.bottomRight());
  EXPECT_EQ(corner.frame.bottomRight(), area.bottomRight());
  // The frame is what gets remembered, not the client area, and it is the corrected place rather
  // than the one first computed from the cursor.
  EXPECT_EQ(LastDialogRect(), corner.frame);

  // Moved off the monitor while open: kept on it.
  other.show();
  other.move(area.right() - 20, area.top() + 10);
  // No idle call is made here: handling the events is enough to bring an open dialog back, whereas
  // the plain form above waits for its idle update.
  QCoreApplication::processEvents();
  EXPECT_EQ(other.frameGeometry().right(), area.right());
  other.hide();
}

// Set by the test and read through the function below, which serves as the program's time source.
uint32_t gFakeTick = 0;
uint32_t FakeTick() { return gFakeTick; }

// Stands for an output window that is never full screen and leaves rectangles alone, so nothing
// but the dialog's own state affects the check. It counts only those cursor updates that ask for
// the delay to be reset.
class TFakeOutputWindow : public IMOXOutputWindow {
 public:
  QWidget* OutputWindowWidget() override { return nullptr; }
  bool IsOutputFullScreen() override { return false; }
  bool IsOutputFullScreenOrSwitching() override { return false; }
  void UpdateMouseCursorHiding(bool resetDelay) override { resets += resetDelay ? 1 : 0; }
  QRect MoveRectOffFullscreenMonitors(const QRect& rect) override { return rect; }
  int resets = 0;
};

TEST_F(FormMOXTest, KeepOnTopCheckRunsEveryTwoSecondsOfTheMasterTickAcrossItsWrap) {
  platform::SetTimeSourceForTests(&FakeTick);
  TFakeOutputWindow output;
  SetMOXOutputWindow(&output);
  ProgramStarted = true;
  TFormMOXDialog dialog;
  dialog.resize(100, 60);
  dialog.show();
  // The new tick goes in first and is then read back through GetMasterTickMS, so the idle update
  // gets the time in the same way as the program does.
  auto idleAt = [](uint32_t tick) {
    gFakeTick = tick;
    IdleUpdateMOXDialogs(nullptr, GetMasterTickMS());
  };

  idleAt(0xFFFFF000u);  // the period starts here
  // One millisecond short of the period, so the dialog must still be an ordinary window.
  idleAt(0xFFFFF000u + 1999);
  EXPECT_FALSE(dialog.IsTopmostNow());
  idleAt(0xFFFFF000u + 2000);  // past the wrap of the 32-bit tick
  EXPECT_TRUE(dialog.IsTopmostNow());
  // Three idle calls but a single reset of the cursor delay.
  EXPECT_EQ(output.resets, 1);

  // Busy: made normal again at the next check, not before.
  dialog.SetBusy(true);
  // The second period runs from 2000 to 4000, so being busy has no effect yet at 3999.
  idleAt(0xFFFFF000u + 3999);
  EXPECT_TRUE(dialog.IsTopmostNow());
  idleAt(0xFFFFF000u + 4000);
  EXPECT_FALSE(dialog.IsTopmostNow());
  dialog.SetBusy(false);

  // Nothing happens before the program has started.
  TFormMOXDialog early;
  early.show();
  ProgramStarted = false;
  idleAt(0x100000);
  // The two calls are 5000 ms apart, well over a period, so only the cleared ProgramStarted can be
  // holding the check back.
  idleAt(0x100000 + 5000);
  EXPECT_FALSE(early.IsTopmostNow());
  early.hide();
  dialog.hide();
}

TEST_F(FormMOXTest, PopupMenuCountsAsBusyWhileOpen) {
  TMOXPopupMenu menu;
  menu.addAction("Item");
  bool busyInside = false;
  // Popup blocks until the menu closes, so the busy state is read from a timer inside its loop.
  // Closing the menu without choosing an item makes Popup return null.
  QTimer::singleShot(0, &menu, [&] {
    busyInside = IsMOXBusy();
    menu.close();
  });
  EXPECT_EQ(menu.Popup(20, 20), nullptr);
  EXPECT_TRUE(busyInside);
  EXPECT_FALSE(IsMOXBusy());

  // Opened without waiting, it counts until it closes, and only once.
  menu.popup(QPoint(20, 20));
  // The menu is visible already, so this call must not count a second time; if it did, the single
  // hide below would leave the program busy.
  menu.show();
  EXPECT_TRUE(IsMOXBusy());
  menu.hide();
  EXPECT_FALSE(IsMOXBusy());
}

// ---- Closing ----

TEST_F(FormMOXTest, ClosingHidesTheWindowUnlessTheExitIsConfirmed) {
  struct Case {
    const char* what;
    bool exitConfirmed, sessionEnding, programClosing, busy, withMainWindow;
    // closes is the return value of close(), and it is separate from visibility: in the first row
    // close() returns false and yet the window is gone, because it hides itself and notes that the
    // user did it.
    bool closes, visibleAfter, hiddenByUser;
    int mainWindowShown;
  } cases[] = {
      {"user closes", false, false, false, false, true, false, false, true, 1},
      {"no main window yet", false, false, false, false, false, false, false, true, 0},
      {"busy program keeps it", false, false, false, true, true, false, true, false, 0},
      {"exit confirmed at shut-down", true, false, true, false, true, true, false, false, 0},
      {"session ends", false, true, true, false, true, true, false, false, 0},
      // Confirmed but the shut-down has not begun: the close action is none.
      {"confirmed, not closing", true, false, false, false, true, false, true, false, 0},
  };
  for (const Case& c : cases) {
    mainWindow_.shown = 0;
    // Without a main window the form still hides; there is just nothing to show in its place, so
    // the count stays at 0.
    SetMOXMainWindow(c.withMainWindow ? &mainWindow_ : nullptr);
    ProgramExitConfirmed = c.exitConfirmed;
    WindowsSessionEnding = c.sessionEnding;
    ProgramClosing = c.programClosing;
    if (c.busy) SetProgramBusy(true);
    {
      // A new form for each row, so that the hidden-by-user mark of one row cannot reach the next.
      TFormMOX form(nullptr, "FormCloseTest");
      form.show();
      EXPECT_EQ(form.close(), c.closes) << c.what;
      EXPECT_EQ(form.isVisible(), c.visibleAfter) << c.what;
      EXPECT_EQ(form.HiddenByUser(), c.hiddenByUser) << c.what;
      EXPECT_EQ(mainWindow_.shown, c.mainWindowShown) << c.what;
      ProgramClosing = true;  // lets the form go without a question
      form.close();
    }
    // The busy state is taken back once the form is gone; otherwise the following rows would be
    // refused for being busy.
    if (c.busy) SetProgramBusy(false);
  }
}

// ---- Settings ----

TEST_F(FormMOXTest, SettingsRoundTripThroughTheIniFile) {
  const fs::path ini = ConfigurationPath / (ProgramName + ".INI");
  {
    TFormMOX form(nullptr, "FormSettingsTest");
    form.SetCaptionPanelActive(true);
    form.SetCaptionPanelDistanceFromRightBorder(37);
    form.SaveSettings();
  }
  // The key in the file is the form's name, an underscore and the setting, so two forms with
  // different names do not share a value.
  EXPECT_NE(ReadAll(ini).find("FormSettingsTest_CaptionPanelDistanceFromRightBorder=37"),
            std::string::npos);
  // Shares nothing with the first form but its name, so the 37 can only come from the stored
  // settings.
  TFormMOX again(nullptr, "FormSettingsTest");
  again.SetCaptionPanelActive(true);
  EXPECT_EQ(again.CaptionPanelDistanceFromRightBorder(), 37);

  // The shadow setting is stored and reaches the program's floating windows only.
  const bool before = GetMOXFormWindowShadows();
  TFormMOX floating(nullptr, "FormShadowTest");
  floating.show();
  // The setting reaches windows through this list, so the form has to be entered by hand.
  MainWindowList = {&floating};
  SetMOXFormWindowShadows(!before);
  EXPECT_NE(ReadAll(ini).find(std::string("ShowMOXFormWindowShadows=") + (before ? "0" : "1")),
            std::string::npos);
  // The Qt flag is the reverse of the setting. If shadows were on before, they are now off and the
  // flag is set, which equals before.
  EXPECT_EQ(floating.windowFlags().testFlag(Qt::NoDropShadowWindowHint), before);
  // Qt hides a window when its flags are changed, so the form has to be shown again after the
  // switch.
  EXPECT_TRUE(floating.isVisible());
  SetMOXFormWindowShadows(before);
  EXPECT_EQ(floating.windowFlags().testFlag(Qt::NoDropShadowWindowHint), !before);
  // The list holds a bare pointer to a local form, so it is emptied while that form still exists.
  MainWindowList.clear();
}

// ---- Drops ----

void SendDrop(QWidget& target, const QList<QUrl>& urls, bool& accepted, Qt::DropAction& action) {
  QMimeData data;
  data.setUrls(urls);
  const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  QDragEnterEvent enter(QPoint(5, 5), offered, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &enter);
  accepted = enter.isAccepted();
  if (!accepted) return;
  QDropEvent drop(QPointF(5, 5), offered, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &drop);
  accepted = drop.isAccepted();
  action = drop.dropAction();
}

TEST_F(FormMOXTest, UriListDropReachesFilesDroppedWithLinksResolved) {
  const fs::path dir = env_.Dir("tmp");
  const fs::path media = dir / "clip.wav";
  std::ofstream(media) << "x";
  std::ofstream(dir / "plain.jpg") << "x";
  fs::create_directory(dir / "sub");
  fs::create_symlink(media, dir / "sub" / "link.wav");
  // The target is never created, so this link leads nowhere and has to be left out of the result.
  fs::create_symlink(dir / "gone.wav", dir / "dangling.wav");
  const fs::path project = dir / "show.MOX_Project_ORVEL";
  std::ofstream(project) << "x";

  const QList<QUrl> mediaUrls = {
      QUrl::fromLocalFile(QString::fromStdString((dir / "sub" / "link.wav").string())),
      QUrl::fromLocalFile(QString::fromStdString((dir / "plain.jpg").string())),
      QUrl::fromLocalFile(QString::fromStdString((dir / "dangling.wav").string())),
      QUrl("https://example.org/remote.wav")};

  TDropForm form(nullptr, "FormDropTest");
  form.SetAcceptFileDrops(true);
  bool accepted = false;
  Qt::DropAction action = Qt::IgnoreAction;
  SendDrop(form, mediaUrls, accepted, action);
  EXPECT_TRUE(accepted);
  ASSERT_EQ(form.drops.size(), 1u);
  // Two of the four entries remain, in their dropped order: the link is replaced by the file it
  // points to, while the dangling link and the web address are left out.
  EXPECT_EQ(form.drops[0],
            (std::vector<std::string>{fs::canonical(media).string(), (dir / "plain.jpg").string()}));

  // The project-aware target: offered from the next activation on, for project files only.
  TDropForm projects(nullptr, "FormProjectDropTest");
  projects.SetAcceptOLEDrop(true);
  QList<QUrl> withProject = mediaUrls;
  withProject.append(QUrl::fromLocalFile(QString::fromStdString(project.string())));
  // The list does hold a project, so the refusal comes only from the form not having been
  // activated since the setting was made.
  SendDrop(projects, withProject, accepted, action);
  EXPECT_FALSE(accepted);
  projects.FormActivate();
  SendDrop(projects, mediaUrls, accepted, action);
  EXPECT_FALSE(accepted);
  EXPECT_TRUE(projects.drops.empty());
  SendDrop(projects, withProject, accepted, action);
  EXPECT_TRUE(accepted);
  // Copy, move and link were all offered; a project drop settles on link.
  EXPECT_EQ(action, Qt::LinkAction);
  ASSERT_EQ(projects.drops.size(), 1u);
  // The two usable media files come along with the project, which makes three.
  EXPECT_EQ(projects.drops[0].size(), 3u);
  EXPECT_EQ(projects.drops[0].back(), project.string());
  EXPECT_EQ(GetLastActiveMOXForm(), &projects);
}

// ---- Keys ----

TEST_F(FormMOXTest, SystemAndMediaKeysGoToTheMainWindow) {
  TFormMOX form(nullptr, "FormKeyTest");
  SetMOXMainWindow(&mainWindow_);
  struct Case {
    Qt::KeyboardModifiers modifiers;
    Qt::Key key;
    bool takenAsShortcut;
    bool forwarded;
  } cases[] = {
      {Qt::AltModifier, Qt::Key_P, true, false},  // a main-window shortcut
      {Qt::AltModifier, Qt::Key_Q, false, true},  // no shortcut: handed on
      {Qt::NoModifier, Qt::Key_MediaPlay, false, true},
      {Qt::NoModifier, Qt::Key_A, false, false},  // stays in the window
      {Qt::ControlModifier, Qt::Key_P, false, false},
  };
  for (const Case& c : cases) {
    mainWindow_.shortcutTests.clear();
    mainWindow_.forwarded.clear();
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
    // A key event starts out accepted, so it is cleared first; otherwise isAccepted would be true
    // even if the form did nothing.
    press.ignore();
    QCoreApplication::sendEvent(&form, &press);
    // Taken as a shortcut means all three at once: the event was accepted, the main window was
    // asked, and the key was not forwarded as well.
    const bool taken =
        press.isAccepted() && !mainWindow_.shortcutTests.empty() && mainWindow_.forwarded.empty();
    EXPECT_EQ(taken, c.takenAsShortcut) << c.key;
    EXPECT_EQ(!mainWindow_.forwarded.empty(), c.forwarded) << c.key;
  }

  // The main window's own keys are not sent back to it.
  mainWindow_.widget = &form;
  mainWindow_.forwarded.clear();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::AltModifier);
  QCoreApplication::sendEvent(&form, &press);
  EXPECT_TRUE(mainWindow_.forwarded.empty());
  // The fake main window outlives the local form, so the pointer is cleared before the form goes.
  mainWindow_.widget = nullptr;
}

}  // namespace
