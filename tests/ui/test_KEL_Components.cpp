/*
 * Checks the custom controls (digit-stepping edits, repeat, speed and drop-down buttons, a height
 * sizer, load meters and a file drop target) by sending Qt events straight to the widgets and
 * reading their state back. Tests that depend on time, held buttons or the cursor use a fixture
 * that replaces those sources with values the test sets, so no real pointer or waiting is
 * involved. Such a test moves the fake clock, calls the control's tick or feeds it a value, then
 * compares. Pure calculations are run from tables of cases. Held buttons are read from two places,
 * the event and the test setting, so a test that needs both sets both.
 */
#include "ui/KEL_Components.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <filesystem>
#include <optional>

#include "foundation/Globale_Definitionen.h"
#include "platform/PlatformTime.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"
#include "foundation/InputState.h"

namespace fs = std::filesystem;

namespace {

// Held in a global because the time source is installed as the address of a plain function, which
// cannot carry state of its own.
uint32_t gComponentsNow = 0;
uint32_t FakeComponentsNow() { return gComponentsNow; }

// The master tick under the test's hand, the program active, no button held.
class KELControlsTest : public ::testing::Test {
 protected:
  // Each test starts at tick 100000, which is why the failure messages further down subtract that
  // number to print the time elapsed since the start.
  void SetUp() override {
    savedActive_ = ApplicationIsActive;
    ApplicationIsActive = true;
    gComponentsNow = 100000;
    platform::SetTimeSourceForTests(&FakeComponentsNow);
    SetMouseButtonsForTests(Qt::NoButton);
  }
  // Also undoes the cursor and render-loop settings that just some tests make, so a test that
  // stops early at a failed ASSERT leaves nothing behind. The idle hook matters most: it captures
  // a local of the test body by reference and must not outlive it.
  void TearDown() override {
    platform::SetTimeSourceForTests(nullptr);
    SetMouseButtonsForTests(std::nullopt);
    SetCursorPosForTests(std::nullopt);
    SetWaitForRenderLoopIdleHook({});
    ApplicationIsActive = savedActive_;
  }
  // The activity flag is a global of the program, so its earlier value is kept here and put back
  // rather than assumed.
  bool savedActive_ = false;
};

// The position is in the widget's own coordinates and may lie outside it, as in a drag; the global
// position is derived from it. For a move, pass NoButton as the button and the held ones in
// buttons, as Qt does. Delivery is synchronous, so results can be checked right after the call.
void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Sends the press alone, without a release. The text matters for typed characters; arrow keys go
// without it.
void SendKey(QWidget* w, int key, const QString& text = {}) {
  QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &e);
}

// ---- Digit stepping ----

TEST(KELDigitStepping, StepsTheDigitLeftOfTheCaretWithCarryBorrowAndSign) {
  // The caret counts characters from the start, and the step acts on the character to its left. In
  // "9.9" with the caret at 3, the last 9 becomes 0, the carry passes the point, the first 9
  // becomes 0 and a 1 goes in front: "10.0". The caret moves on to 4 and so stays behind the same
  // digit.
  struct Case {
    const char* text;
    int caret;
    int direction;
    const char* expected;  // nullptr: refused, text and caret unchanged
    int expectedCaret;
  } cases[] = {
      {"00:09", 5, +1, "00:10", 5},
      {"00:10", 5, -1, "00:09", 5},
      {"01:00", 5, -1, "00:59", 5},   // borrow across ":" gives 5 in the tens of seconds
      {"1:00:00", 7, -1, "0:59:59", 7},
      {"12:34", 3, +1, "13:34", 3},   // caret behind ":" steps the digit before it
      {"9", 1, +1, "10", 2},          // leftmost carry puts a 1 in front
      {"99", 2, +1, "100", 3},
      {"9.9", 3, +1, "10.0", 4},      // carry over "."
      {"1.9", 3, +1, "2.0", 3},
      {"0", 1, -1, "-0", 2},          // below zero the sign flips ...
      {"-0", 2, -1, "-1", 2},         // ... and a further step down is -1
      {"-1", 2, +1, "-0", 2},
      {"-0", 2, +1, "0", 1},
      {"-9", 2, -1, "-10", 3},
      {"-10", 3, +1, "-09", 3},
      {"00:05", 4, -1, "-00:00", 5},  // 5 s less 10 s: sign flips, all digits zero
      {"5", 9, +1, "6", 1},           // caret beyond the end counts as the end
      {"", 0, +1, nullptr, 0},
      {"5", 0, +1, nullptr, 0},       // nothing left of the caret
      {"a:5", 1, +1, nullptr, 1},     // no digit there
      {".9", 2, +1, nullptr, 2},      // a carry with no digit to take it
  };
  for (const Case& c : cases) {
    // The function changes text and caret in place, so it gets copies and the table row stays
    // available for the comparison and the message.
    QString text = QString::fromLatin1(c.text);
    int caret = c.caret;
    const bool changed = StepDigitTextAtCaret(text, caret, c.direction);
    const QString what = QStringLiteral("%1 @%2 %3").arg(c.text).arg(c.caret).arg(c.direction);
    if (c.expected) {
      EXPECT_TRUE(changed) << what.toStdString();
      EXPECT_EQ(text, QString::fromLatin1(c.expected)) << what.toStdString();
      EXPECT_EQ(caret, c.expectedCaret) << what.toStdString();
    } else {
      // A refused step must leave both arguments untouched, so they are compared with the input of
      // the row.
      EXPECT_FALSE(changed) << what.toStdString();
      EXPECT_EQ(text, QString::fromLatin1(c.text)) << what.toStdString();
      EXPECT_EQ(caret, c.caret) << what.toStdString();
    }
  }
}

TEST_F(KELControlsTest, EditStepHoldsBackChangeSignalsAndPutsTheCaretBack) {
  QLineEdit edit(QStringLiteral("9:59"));
  int changeSignals = 0;
  int changedCalls = 0;
  QObject::connect(&edit, &QLineEdit::textChanged, [&] { ++changeSignals; });
  edit.setCursorPosition(1);
  // The 9 left of the caret carries into a new leading 1, which moves the caret from 1 to 2. The
  // callback replaces the textChanged signal held back during the step, so the caller hears of the
  // change once and not twice.
  EXPECT_TRUE(StepEditDigitAtCaret(&edit, [&](QLineEdit*) { ++changedCalls; }, +1));
  EXPECT_EQ(edit.text(), QStringLiteral("10:59"));
  EXPECT_EQ(edit.cursorPosition(), 2);
  EXPECT_EQ(changeSignals, 0);
  EXPECT_EQ(changedCalls, 1);

  edit.setText(QStringLiteral("ab"));
  changeSignals = 0;
  edit.setCursorPosition(2);
  // The character left of the caret is "b", so the step is refused; changedCalls still being 1
  // shows that a refusal does not run the callback.
  EXPECT_FALSE(StepEditDigitAtCaret(&edit, [&](QLineEdit*) { ++changedCalls; }, -1));
  EXPECT_EQ(edit.cursorPosition(), 2);
  EXPECT_EQ(changedCalls, 1);
}

// ---- Mouse up-down edit ----

TEST_F(KELControlsTest, UpDownEditTakesOnlyNumberCharactersAndSetsTheSignWithPlusMinus) {
  TMouseUpDownEdit edit;
  int changes = 0;
  edit.OnChange = [&](TMouseUpDownEdit*) { ++changes; };
  edit.setText(QStringLiteral("12"));
  // Drops whatever setText reported, so that the count covers the keys alone.
  changes = 0;
  edit.setCursorPosition(2);

  SendKey(&edit, Qt::Key_X, QStringLiteral("x"));
  EXPECT_EQ(edit.text(), QStringLiteral("12"));
  SendKey(&edit, Qt::Key_5, QStringLiteral("5"));
  EXPECT_EQ(edit.text(), QStringLiteral("125"));
  // The sign goes to the front although the caret is at the end; the caret shifts from 3 to 4 to
  // stay behind the last digit. Plus removes the sign and shifts it back.
  SendKey(&edit, Qt::Key_Minus, QStringLiteral("-"));
  EXPECT_EQ(edit.text(), QStringLiteral("-125"));
  EXPECT_EQ(edit.cursorPosition(), 4);
  SendKey(&edit, Qt::Key_Minus, QStringLiteral("-"));  // already negative
  EXPECT_EQ(edit.text(), QStringLiteral("-125"));
  SendKey(&edit, Qt::Key_Plus, QStringLiteral("+"));
  EXPECT_EQ(edit.text(), QStringLiteral("125"));
  EXPECT_EQ(edit.cursorPosition(), 3);
  SendKey(&edit, Qt::Key_Up);
  EXPECT_EQ(edit.text(), QStringLiteral("126"));
  EXPECT_EQ(changes, 4);  // "5", "-", "+", arrow up; each change reported once
  EXPECT_TRUE(edit.IsChanged());
  EXPECT_TRUE(edit.isModified());
}

TEST_F(KELControlsTest, UpDownEditDoesNotReportASignFlipBetweenZeroTexts) {
  TMouseUpDownEdit edit;
  edit.setText(QStringLiteral("00:00"));
  int changes = 0;
  edit.OnChange = [&](TMouseUpDownEdit*) { ++changes; };
  edit.setCursorPosition(5);
  // Stepping down from zero flips the sign and leaves the digits alone. The text differs but the
  // value is still zero, so neither OnChange nor IsChanged may show it; the next step, to
  // "-00:01", is the first real change.
  SendKey(&edit, Qt::Key_Down);
  EXPECT_EQ(edit.text(), QStringLiteral("-00:00"));
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(edit.IsChanged());
  SendKey(&edit, Qt::Key_Down);
  EXPECT_EQ(edit.text(), QStringLiteral("-00:01"));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(edit.IsChanged());
}

TEST_F(KELControlsTest, UpDownEditStepsOncePerDragBeyondStepsPixel) {
  QWidget host;
  TMouseUpDownEdit edit(&host);
  edit.setGeometry(0, 0, 120, 20);
  host.show();
  // The setter limits the distance to 1 to 100 pixels: 0 becomes 1 and 500 becomes 100.
  edit.SetStepsPixel(0);
  EXPECT_EQ(edit.GetStepsPixel(), 1);
  edit.SetStepsPixel(500);
  EXPECT_EQ(edit.GetStepsPixel(), 100);
  edit.SetStepsPixel(10);
  edit.setText(QStringLiteral("5"));
  std::vector<bool> steps;
  // Records the direction, then hands over to DefaultMouseUpDown, which makes the step in the
  // text. True means up, that is, towards smaller y.
  edit.OnMouseUpDown = [&](QObject* sender, bool up) {
    steps.push_back(up);
    TMouseUpDownEdit::DefaultMouseUpDown(sender, up);
  };
  int exits = 0;
  edit.OnExit = [&](TMouseUpDownEdit*) { ++exits; };

  SendMouse(&edit, QEvent::MouseButtonPress, {110, 10}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(edit.IsDragging());
  EXPECT_EQ(edit.cursor().shape(), Qt::BlankCursor);
  SendMouse(&edit, QEvent::MouseMove, {110, 5}, Qt::NoButton, Qt::LeftButton);    // 5 px
  // Exactly 10 pixels from the press at y 10 is not enough: the distance has to exceed the
  // setting.
  SendMouse(&edit, QEvent::MouseMove, {110, 0}, Qt::NoButton, Qt::LeftButton);    // 10 px
  EXPECT_TRUE(steps.empty());
  // 25 pixels is more than twice the setting and still gives one step, since a single move steps
  // at most once here.
  SendMouse(&edit, QEvent::MouseMove, {110, -15}, Qt::NoButton, Qt::LeftButton);  // 25 px
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_TRUE(steps[0]);
  EXPECT_EQ(edit.text(), QStringLiteral("6"));
  // The next step is measured from the middle of the edit, where the mouse was put back.
  SendMouse(&edit, QEvent::MouseMove, {110, 15}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(steps.size(), 1u);
  SendMouse(&edit, QEvent::MouseMove, {110, 21}, Qt::NoButton, Qt::LeftButton);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_FALSE(steps[1]);
  EXPECT_EQ(edit.text(), QStringLiteral("5"));
  EXPECT_FALSE(edit.hasSelectedText());
  EXPECT_EQ(exits, 0);
  SendMouse(&edit, QEvent::MouseButtonRelease, {110, 21}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(edit.IsDragging());
  EXPECT_EQ(exits, 1);  // a drag that stepped ends like leaving the edit
  EXPECT_NE(edit.cursor().shape(), Qt::BlankCursor);
}

// ---- Repeat button ----

TEST_F(KELControlsTest, RepeatButtonClicksEveryFiftyMsOfTheMasterTickWhileHeld) {
  TRepeatButton button;
  button.resize(20, 20);
  int clicks = 0;
  QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });

  // Set along with the press event because the repeat timer has no event to look at: a tick learns
  // from this setting whether the button is still held.
  SetMouseButtonsForTests(Qt::LeftButton);
  SendMouse(&button, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(TRepeatButton::IsRepeatTimerRunning());
  // Elapsed times are 49, 50, 99, 100 and 150 ms, giving 0, 1, 1, 2 and 3 clicks. The 49 ms rows
  // check that no repeat comes a millisecond early.
  struct Step {
    uint32_t advance;
    int clicks;
  } steps[] = {{49, 0}, {1, 1}, {49, 1}, {1, 2}, {50, 3}};
  for (const Step& s : steps) {
    gComponentsNow += s.advance;
    TRepeatButton::RepeatTimerTick(gComponentsNow);
    EXPECT_EQ(clicks, s.clicks) << "at +" << gComponentsNow - 100000;
  }
  // Once the button is up, the next tick still clicks but does not start the timer again.
  SetMouseButtonsForTests(Qt::NoButton);
  // The tick at 200 ms brings the fourth click and finds the button up, so the timer stops and the
  // tick 50 ms later adds nothing.
  gComponentsNow += 50;
  TRepeatButton::RepeatTimerTick(gComponentsNow);
  EXPECT_EQ(clicks, 4);
  EXPECT_FALSE(TRepeatButton::IsRepeatTimerRunning());
  gComponentsNow += 50;
  TRepeatButton::RepeatTimerTick(gComponentsNow);
  EXPECT_EQ(clicks, 4);
  SendMouse(&button, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(clicks, 5);  // the ordinary click on release

  // Released before the first repeat: only the ordinary click.
  SetMouseButtonsForTests(Qt::LeftButton);
  SendMouse(&button, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  gComponentsNow += 20;
  // The setting goes up before the release event, so both sources agree by the time the button
  // handles it. The later tick at 100 ms must not click, which leaves the one click of the
  // release: 5 becomes 6.
  SetMouseButtonsForTests(Qt::NoButton);
  SendMouse(&button, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(TRepeatButton::IsRepeatTimerRunning());
  gComponentsNow += 100;
  TRepeatButton::RepeatTimerTick(gComponentsNow);
  EXPECT_EQ(clicks, 6);
}

// ---- Speed buttons ----

TEST_F(KELControlsTest, SpeedButtonShowsTheImageOfItsStateAndGroupsAreExclusive) {
  // Declared before its buttons so that they are destroyed first; a QWidget deletes the children
  // it still has, which would be fatal for objects on the stack.
  QWidget bar;
  TKELImageList images;
  for (int i = 0; i < 3; ++i) {
    QPixmap p(8, 8);
    p.fill(Qt::black);
    images.Add(p);
  }
  TKELSpeedButton a(&bar);
  TKELSpeedButton b(&bar);
  for (TKELSpeedButton* button : {&a, &b}) {
    button->SetImageList(&images);
    button->SetImageIndex(0);
    button->SetImageIndexDown(1);
  }
  // Indexes are limited to the list: with three images 7 becomes 2, and anything negative becomes
  // -1, which stands for no image.
  a.SetImageIndex(7);
  EXPECT_EQ(a.GetImageIndex(), 2);
  a.SetImageIndex(-5);
  EXPECT_EQ(a.GetImageIndex(), -1);
  EXPECT_EQ(a.GetShownImageIndex(), -1);
  a.SetImageIndex(0);

  a.SetDown(true);  // without a group a button does not stay down
  EXPECT_FALSE(a.GetDown());
  EXPECT_EQ(a.GetShownImageIndex(), 0);

  a.SetGroupIndex(1);
  b.SetGroupIndex(1);
  a.SetDown(true);
  EXPECT_EQ(a.GetShownImageIndex(), 1);
  // Clicking b has to release a, its neighbour under the same parent with the same group index,
  // and a must go back to its normal image as well.
  b.click();
  EXPECT_TRUE(b.GetDown());
  EXPECT_FALSE(a.GetDown());
  EXPECT_EQ(a.GetShownImageIndex(), 0);
  b.click();  // without AllowAllUp the down button stays down
  EXPECT_TRUE(b.GetDown());
  // Set on b alone, which is the button clicked next; with it a second click may leave the whole
  // group up.
  b.SetAllowAllUp(true);
  b.click();
  EXPECT_FALSE(b.GetDown());
  EXPECT_EQ(b.GetShownImageIndex(), 0);
}

TEST_F(KELControlsTest, ResetHotSpeedButtonsUnmarksOnlyAutoUnBorderButtons) {
  QWidget bar;
  TKELSpeedButton autoButton(&bar);
  TKELSpeedButton plainButton(&bar);
  autoButton.SetAutoUnBorder(true);
  // Keeps the real pointer out of the test, where it might happen to rest over one of the buttons.
  SetCursorPosForTests(QPoint(-10000, -10000));  // over nothing
  autoButton.SetHot(true);
  plainButton.SetHot(true);
  QEnterEvent enterAuto(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  // The enter event is what registers the button for ResetHotSpeedButtons; calling SetHot alone
  // marks it without going through that path.
  QApplication::sendEvent(&autoButton, &enterAuto);
  ResetHotSpeedButtons();
  EXPECT_FALSE(autoButton.IsHot());

  QEnterEvent enterPlain(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&plainButton, &enterPlain);
  EXPECT_TRUE(plainButton.IsHot());
  ResetHotSpeedButtons();
  EXPECT_TRUE(plainButton.IsHot());  // dropped from the list, left as it is
}

TEST_F(KELControlsTest, RightClickRunsOnRightClickAndSwallowsTheContextMenu) {
  TKELSpeedButton button;
  button.resize(20, 20);
  int rightClicks = 0;
  int clicks = 0;
  button.OnRightClick = [&](TKELSpeedButton*) { ++rightClicks; };
  QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
  SendMouse(&button, QEvent::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::RightButton);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), button.mapToGlobal(QPoint(5, 5)));
  // Qt events start out accepted, so the flag is cleared first; isAccepted afterwards then proves
  // that the button took the event.
  menu.ignore();
  QApplication::sendEvent(&button, &menu);
  SendMouse(&button, QEvent::MouseButtonRelease, {5, 5}, Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(rightClicks, 1);
  EXPECT_TRUE(menu.isAccepted());
  EXPECT_EQ(clicks, 0);
}

// ---- Drop-down button ----

TEST_F(KELControlsTest, DropDownButtonShowsItsPanelAndClicksTheButtonReleasedOn) {
  QWidget form;
  form.resize(400, 300);
  TDropDownButton drop(&form);
  drop.setGeometry(100, 10, 40, 20);
  // The panel and its choice are on the heap because their parents own and delete them, unlike the
  // drop-down button on the stack.
  auto* panel = new QWidget(&form);
  panel->resize(120, 30);
  auto* choice = new TKELSpeedButton(panel);
  choice->setGeometry(0, 0, 30, 30);
  choice->setToolTip(QStringLiteral("choice"));
  int choiceClicks = 0;
  QObject::connect(choice, &QAbstractButton::clicked, [&] { ++choiceClicks; });
  drop.setToolTip(QStringLiteral("drop"));
  drop.SetDropDownPanel(panel);
  // A child reports isVisible only while its ancestors are shown, so the checks on the scroller
  // need the form on screen.
  form.show();

  SendMouse(&drop, QEvent::MouseButtonPress, {20, 10}, Qt::LeftButton, Qt::LeftButton);
  ASSERT_TRUE(drop.IsDropped());
  ASSERT_NE(drop.GetScroller(), nullptr);
  EXPECT_TRUE(drop.GetScroller()->isVisible());
  // Centred under the button, one pixel wider than the panel.
  EXPECT_EQ(drop.GetScroller()->geometry(), QRect(60, 30, 121, 30));

  // While a button is held, Qt keeps sending mouse events to the widget that was pressed. The
  // point over the choice is therefore converted to the drop-down button's coordinates, and the
  // move and release go to that button.
  const QPoint overChoice = drop.mapFromGlobal(choice->mapToGlobal(QPoint(15, 15)));
  SendMouse(&drop, QEvent::MouseMove, overChoice, Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(choice->GetDown());
  EXPECT_EQ(drop.toolTip(), QStringLiteral("choice"));
  SendMouse(&drop, QEvent::MouseButtonRelease, overChoice, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(choiceClicks, 1);
  EXPECT_FALSE(choice->GetDown());
  // A speed button without a group does not stay down, yet the choice was down under the mouse;
  // whatever made that possible must be gone afterwards.
  EXPECT_EQ(choice->GetGroupIndex(), 0);
  EXPECT_FALSE(drop.IsDropped());
  EXPECT_FALSE(drop.GetScroller()->isVisible());
  EXPECT_EQ(drop.toolTip(), QStringLiteral("drop"));
}

// ---- Height sizer ----

TEST_F(KELControlsTest, HeightSizerChangesItsOwnersHeightButNotBelowTwoPixels) {
  QWidget owner;
  owner.resize(200, 100);
  owner.show();
  THeightSizer sizer(&owner);
  int sized = 0;
  sizer.OnSized = [&](THeightSizer*) { ++sized; };
  // The sizer is a strip two pixels high along the lower edge of its owner: 100 - 2 = 98.
  EXPECT_EQ(sizer.geometry(), QRect(0, 98, 200, 2));

  // The position in the events stays at {10, 1}; the distance comes from the cursor setting. The
  // sizer moves with the edge it drags, so local coordinates would shift during the drag while
  // screen coordinates do not.
  auto drag = [&](int fromY, int toY) {
    SetCursorPosForTests(QPoint(10, fromY));
    SendMouse(&sizer, QEvent::MouseButtonPress, {10, 1}, Qt::LeftButton, Qt::LeftButton);
    SetCursorPosForTests(QPoint(10, toY));
    SendMouse(&sizer, QEvent::MouseMove, {10, 1}, Qt::NoButton, Qt::LeftButton);
    SendMouse(&sizer, QEvent::MouseButtonRelease, {10, 1}, Qt::LeftButton, Qt::NoButton);
  };
  drag(500, 530);  // no base control: nothing happens
  EXPECT_EQ(owner.height(), 100);
  EXPECT_EQ(sized, 0);

  sizer.SetBaseControl(&owner);
  drag(500, 530);
  EXPECT_EQ(owner.height(), 130);
  EXPECT_EQ(sizer.geometry(), QRect(0, 128, 200, 2));
  // 200 pixels up from a height of 130 would give -70, so the result stops at the minimum. The
  // count of 2 covers this drag and the one before, not the drag without a base control.
  drag(500, 300);
  EXPECT_EQ(owner.height(), THeightSizer::kMinimumParentHeight);
  EXPECT_EQ(sized, 2);
}

// ---- Load meters ----

TEST(KELLoadMeter, ShowsTheNewestValueOfEachPixelColumnAndKeepsTheMaximum) {
  QWidget owner;
  TKELSingleValueInformator meter(&owner);
  meter.resize(100, 40);
  meter.SetUnitText(" kB/s");
  meter.SetCaption("   CPU");
  EXPECT_EQ(meter.GetCaption(), "CPU");
  EXPECT_TRUE(meter.GetShownValues().empty());
  // A maximum below 1 is raised to 1, which keeps the scaling from dividing by zero.
  meter.SetMaxValue(0);
  EXPECT_EQ(meter.GetMaxValue(), 1);

  for (int i = 0; i < 3; ++i) meter.AddValue(i);
  std::vector<TInformatorValue> shown = meter.GetShownValues();
  ASSERT_EQ(shown.size(), 3u);  // not wrapped yet: only what was added
  EXPECT_EQ(shown[0].Value1, 2);
  EXPECT_EQ(shown[2].Value1, 0);

  // Far more values than the 100 pixels of width, so old ones fall out. Newest comes first: the
  // front is 299 * 100 = 29900 and the back, 99 entries older, is 200 * 100 = 20000.
  for (int i = 3; i < 300; ++i) meter.AddValue(i * 100);
  shown = meter.GetShownValues();
  ASSERT_EQ(shown.size(), 100u);
  EXPECT_EQ(shown.front().Value1, 29900);
  EXPECT_EQ(shown.back().Value1, 20000);
  EXPECT_EQ(meter.GetMaxValue(), 29900);
  EXPECT_EQ(meter.GetMaxText(), "Max: 29,900 kB/s");
  meter.SetMaxValue(5);  // never below what the history holds
  EXPECT_EQ(meter.GetMaxValue(), 29900);
  meter.SetMaxValue(50000);
  EXPECT_EQ(meter.GetMaxValue(), 50000);

  // Value 2 belongs to the entry that the next AddValue fills.
  meter.SetValue2(7);
  // Fills in value 1 of the entry that already holds the 7, so both come back as one pair.
  meter.AddValue(1);
  EXPECT_EQ(meter.GetShownValues().front(), (TInformatorValue{1, 7}));
  EXPECT_EQ(meter.GetMaxValue2(), 7);
}

TEST_F(KELControlsTest, LoadMeterHalvesAStaleMaximumOnlyInAutoScaleMode) {
  QWidget owner;
  TKELSingleValueInformator scaled(&owner);
  TKELSingleValueInformator fixed(&owner);
  for (auto* meter : {&scaled, &fixed}) meter->resize(10, 20);  // a history of ten
  scaled.SetAutoScale(true);
  auto feed = [&](int64_t value) {
    scaled.AddValue(value);
    fixed.AddValue(value);
  };
  // Both meters get identical values, so a difference in their maximum can come from the
  // auto-scale setting alone.
  feed(1000);
  for (int i = 0; i < 10; ++i) feed(10);  // the 1000 has left the history
  // Elapsed times are 4999, 5000, 5001, 9999 and 10000 ms. The maximum halves once per full 5000
  // ms, 1000 to 500 to 250, and does not drop at once to the 10 that the history now holds.
  struct Step {
    uint32_t advance;
    int64_t max;
  } steps[] = {{4999, 1000}, {1, 500}, {1, 500}, {4998, 500}, {1, 250}};
  for (const Step& s : steps) {
    gComponentsNow += s.advance;
    feed(10);
    EXPECT_EQ(scaled.GetMaxValue(), s.max) << "at +" << gComponentsNow - 100000;
    EXPECT_EQ(fixed.GetMaxValue(), 1000);
  }
}

TEST(KELLoadMeter, ScalesValuesToThePlotHeight) {
  // Plain scaling is value * height / max: 50 of 100 on 20 pixels gives 10. 1 of 100 would round
  // to 0 and is raised to 2, 100 of 100 would give 20 and is cut to 19.
  struct Case {
    int64_t value, max;
    int plotHeight, expected;
  } cases[] = {
      {0, 100, 20, 0},    {1, 100, 20, 2},   // a value above 0 shows at least 2 pixels
      {50, 100, 20, 10},  {100, 100, 20, 19},  // at most one below the top
      {500, 100, 20, 19}, {5, 0, 20, 19},   // a maximum below 1 counts as 1
  };
  for (const Case& c : cases)
    EXPECT_EQ(TKELSingleValueInformator::ScaleToPlot(c.value, c.max, c.plotHeight), c.expected)
        << c.value << "/" << c.max;
}

TEST_F(KELControlsTest, MultiMeterSplitsItsWidthAndSharesTheChangedFlag) {
  QWidget host;
  TKELMultiValueInformator panel(&host);
  panel.setGeometry(0, 0, 150, 30);
  host.show();
  ASSERT_EQ(panel.GetCount(), 1);

  panel.Lock();
  panel.SetCount(3);  // the feeder's calls inside Lock and Unlock take the lock again
  panel.Unlock();
  ASSERT_EQ(panel.GetCount(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(panel.GetInformator(i)->geometry(), QRect(i * 50, 0, 50, 30));
  EXPECT_EQ(panel.GetInformator(3), nullptr);
  EXPECT_EQ(panel.GetInformator(-1), nullptr);

  panel.SetChangedFlag(true);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(panel.GetInformator(i)->GetChangedFlag());
  std::vector<uint32_t> waits;
  // Installed just before the one paint to be watched, so waits holds nothing from the painting
  // that showing the host may have caused.
  SetWaitForRenderLoopIdleHook([&](uint32_t ms) { waits.push_back(ms); });
  TKELSingleValueInformator* first = panel.GetInformator(0);
  first->AddValue(5);
  // Renders the meter into a pixmap at once, which runs its painting without waiting for the event
  // loop.
  first->grab();
  EXPECT_EQ(waits, std::vector<uint32_t>{100});  // the renderer gets its frame first
  EXPECT_FALSE(first->GetChangedFlag());          // painting clears the meter's flag ...
  EXPECT_TRUE(panel.GetChangedFlag());            // ... the owner clears the panel's

  panel.SetCount(0);
  EXPECT_EQ(panel.GetCount(), 0);
  panel.resize(200, 30);  // nothing to divide among
}

// ---- Drop target ----

TEST_F(KELControlsTest, DropTargetHandsResolvedFileNamesToTheEditUnderTheMouse) {
  TTempEnvironment env;
  // Canonical, because the manager resolves links: if the temporary directory itself were reached
  // through one, the expected names would not match.
  const fs::path dir = fs::canonical(env.Dir("tmp"));
  WriteAll(dir / "a.wav", "a");
  WriteAll(dir / "b.wav", "b");
  fs::create_symlink(dir / "a.wav", dir / "link.wav");

  QWidget owner;
  owner.resize(300, 100);
  auto* edit = new QLineEdit(&owner);
  edit->setGeometry(10, 10, 100, 20);
  owner.show();
  TKELOLEDropTargetManager manager(&owner);
  std::vector<TDragState> states;
  QStringList dropped;
  // The first handler is asked during the drag and accepts by returning true; the second receives
  // the files on the drop. The edit spans x 10 to 110 and y 10 to 30, so (20, 20) is over it and
  // (200, 80) is not.
  manager.SetEditHandlers(
      edit,
      [&](QLineEdit*, const QStringList&, QPoint, TDragState state) {
        states.push_back(state);
        return true;
      },
      [&](QLineEdit*, const QStringList& files, QPoint) { dropped = files; });

  QMimeData data;
  auto url = [&](const char* name) { return QUrl::fromLocalFile(QString::fromStdString((dir / name).string())); };
  // The link comes before its own target on purpose: it resolves to a.wav, and the later a.wav is
  // then a duplicate. The order of first appearance is kept, b before a.
  data.setUrls({url("b.wav"), url("link.wav"), url("a.wav")});
  const QStringList expected = {QString::fromStdString((dir / "b.wav").string()),
                                QString::fromStdString((dir / "a.wav").string())};

  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
  QApplication::sendEvent(&owner, &enter);
  EXPECT_EQ(manager.GetFileList(), expected);  // the link became its target, once
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_EQ(enter.dropAction(), Qt::LinkAction);

  QDragMoveEvent away(QPoint(200, 80), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                      Qt::NoModifier);
  // The mouse is still over the owner but has left the edit, so the edit's handler gets a leave
  // and the move is refused.
  QApplication::sendEvent(&owner, &away);
  EXPECT_FALSE(away.isAccepted());
  EXPECT_EQ(states, (std::vector<TDragState>{TDragState::dsDragEnter, TDragState::dsDragLeave}));

  QDropEvent drop(QPointF(20, 20), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                  Qt::NoModifier);
  // The drop follows the leave with no move in between, so the edit has to be found from the
  // drop's own position.
  QApplication::sendEvent(&owner, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(dropped, expected);
}

}  // namespace
