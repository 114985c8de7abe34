// The main window's value fields as the user types into them: the time texts they read, the
// locator that waits while the show plays, the area that moves whole with SHIFT, the grid
// offset kept whole, the fine steps, the values the refresh writes that never feed back, and
// the copy-and-paste menu of the fields.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <limits>

#include "MainWindowTestSupport.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"
#include "ui/KEL_Components.h"

namespace mainwindowtest {
namespace {


// Tests that type into the window's fields and read the result from the engine or the track
// control. The project and window are ready once SetUp has run, and the time format is pinned to 1
// because field texts depend on it.
class TimeFieldsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // TimeFormat is a global that outlives the test, so its value is kept here and written back in
    // TearDown.
    timeFormat_ = TimeFormat.load();
    TimeFormat = 1;
    window_->show();
    control_ = OpenTestProject();
    control_->SetMax(600 * kSecond);
    Start();
  }
  void TearDown() override {
    TimeFormat = timeFormat_;
    MainWindowTest::TearDown();
  }
  // As the user types: the whole text replaced, the field marked modified.
  static void Type(QLineEdit* field, const QString& text) {
    // Inserting over a full selection replaces the text and leaves the field modified;
    // QLineEdit::setText would clear that flag, and the entry would look like one written by the
    // program.
    field->selectAll();
    field->insert(text);
  }
  QAction* MenuItem(const char* name) {
    // Looked up by object name; the result is null when the menu holds no such item, so a test
    // should assert it once before using it.
    return window_->PopupMenu_CopyAndPaste_Anzeigen->findChild<QAction*>(name);
  }

  TMehrSpurControl* control_ = nullptr;
  uint8_t timeFormat_ = 1;
};

TEST_F(TimeFieldsTest, TheLocatorFieldReadsTheTimeTexts) {
  struct TCase {
    const char* text;
    bool taken;
    int64_t position;
  };
  // Worked values: "1:02:03.004" is 3600 + 120 + 3 seconds and 4 ms, so 3723004 ms. In "0:00:05,5"
  // the comma works as a decimal point and the 5 is half a second, giving 5500 ms and not 5005 ms.
  const TCase cases[] = {
      {"0:00:05.000", true, 5000 * kMs},
      {"1:02:03.004", true, 3723004 * kMs},
      {"00:07.250", true, 7250 * kMs},
      {"2500ms", true, 2500 * kMs},
      {"12345", true, 12345},  // a plain number counts in the show's 100 ns units
      {"0:00:05,5", true, 5500 * kMs},
      {"abc", false, 0},  // no time: nothing moves, nothing jumps to 0
      {"", false, 0},
  };
  for (const TCase& c : cases) {
    // No case expects 42 s, so a refused text can be told apart both from an accepted one and from
    // a jump to 0. Setting it on each round also keeps the cases independent.
    engine_->SetPosition(42 * kSecond);
    Type(window_->MouseUpDownEdit_ZeitAnzeige, c.text);
    EXPECT_EQ(engine_->GetPosition(), c.taken ? c.position : 42 * kSecond) << c.text;
  }
}

TEST_F(TimeFieldsTest, TheLocatorWaitsWhileTheShowPlaysAndTheRefreshNeverFeedsBack) {
  engine_->SetTransportState(3);
  Type(window_->MouseUpDownEdit_ZeitAnzeige, "0:00:05.000");
  // Only the typed position is ruled out here; the check does not fix where the playing locator
  // stands.
  EXPECT_NE(engine_->GetPosition(), 5000 * kMs) << "typed while playing";
  engine_->SetTransportState(1);
  // Once stopped, the very same text is taken, so the refusal above came from the transport state
  // and not from the text.
  Type(window_->MouseUpDownEdit_ZeitAnzeige, "0:00:05.000");
  EXPECT_EQ(engine_->GetPosition(), 5000 * kMs);

  // Written by the program (as the refresh does): not modified, not applied.
  window_->Edit_Anzeige_AreaStart->SetText("0:00:09.000");
  // 9 s differs from the locator's 5 s and from the area start and grid offset, both still 0, so a
  // value fed back from any of the three fields would show.
  window_->MouseUpDownEdit_Grid_Offset->SetText("0:00:09.000");
  window_->MouseUpDownEdit_ZeitAnzeige->SetText("0:00:09.000");
  EXPECT_EQ(control_->GetAreaStart(), 0);
  EXPECT_EQ(engine_->ProjectBlock.Grid_Offset, 0);
  EXPECT_EQ(engine_->GetPosition(), 5000 * kMs);
}

TEST_F(TimeFieldsTest, TheAreaFieldsMoveTheWholeAreaWithShift) {
  // With the stop set first, the start does not pass it. The area now runs from 10 s to 20 s, and
  // its length of 10 s is what SHIFT must keep.
  control_->SetAreaStop(20 * kSecond);
  control_->SetAreaStart(10 * kSecond);
  SetKeyboardModifiersForTests(Qt::ShiftModifier);
  Type(window_->Edit_Anzeige_AreaStart, "0:00:12.000");
  EXPECT_EQ(control_->GetAreaStart(), 12 * kSecond);
  EXPECT_EQ(control_->GetAreaStop(), 22 * kSecond) << "the length is kept";
  // Typing the end moves the start as well: 30 s less the length of 10 s puts the start at 20 s.
  Type(window_->Edit_Anzeige_AreaEnd, "0:00:30.000");
  EXPECT_EQ(control_->GetAreaStop(), 30 * kSecond);
  EXPECT_EQ(control_->GetAreaStart(), 20 * kSecond);
  // Without SHIFT only the typed end moves, so the area shrinks from 10 s to 5 s.
  SetKeyboardModifiersForTests(Qt::NoModifier);
  Type(window_->Edit_Anzeige_AreaEnd, "0:00:25.000");
  EXPECT_EQ(control_->GetAreaStart(), 20 * kSecond);
  EXPECT_EQ(control_->GetAreaStop(), 25 * kSecond);
}

TEST_F(TimeFieldsTest, TheGridOffsetIsNeverCutToAWrappedValue) {
  Type(window_->MouseUpDownEdit_Grid_Length, "0:00:00.500");
  EXPECT_DOUBLE_EQ(engine_->ProjectBlock.Grid_Length, 500.0 * kMs);
  // This valid offset is also the fallback value for the refusal checked further down.
  Type(window_->MouseUpDownEdit_Grid_Offset, "0:00:01.500");
  EXPECT_EQ(engine_->ProjectBlock.Grid_Offset, 1500 * kMs);

  // 300 s is more than a 32-bit offset holds (about 214.7 s).
  Type(window_->MouseUpDownEdit_Grid_Offset, "0:05:00.000");
  // In 100 ns units this is 3,000,000,000, above the 32-bit maximum of 2,147,483,647. Cut to 32
  // bits it would wrap to -1,294,967,296.
  const int64_t wanted = 300 * kSecond;
  using TOffset = decltype(engine_->ProjectBlock.Grid_Offset);
  // The expectation follows the width of the field's type: a wide offset must hold the full 300 s,
  // a narrow one must still hold the 1.5 s typed before.
  if (static_cast<int64_t>(std::numeric_limits<TOffset>::max()) >= wanted)
    EXPECT_EQ(static_cast<int64_t>(engine_->ProjectBlock.Grid_Offset), wanted) << "kept whole";
  else
    EXPECT_EQ(static_cast<int64_t>(engine_->ProjectBlock.Grid_Offset), 1500 * kMs)
        << "an offset the grid cannot hold is refused, the one in use stays";
  EXPECT_NE(static_cast<int64_t>(engine_->ProjectBlock.Grid_Offset), static_cast<int64_t>(static_cast<int32_t>(wanted)))
      << "never the wrapped value";
}

TEST_F(TimeFieldsTest, FineStepFieldsAndActions) {
  Type(window_->MouseUpDownEdit_XFine, "0:00:00.120");
  EXPECT_DOUBLE_EQ(engine_->ProjectBlock.XFine_Length, 120.0 * kMs);
  window_->Action_Modes_XFine_IncrementExecute();
  EXPECT_DOUBLE_EQ(engine_->ProjectBlock.XFine_Length, 150.0 * kMs);
  window_->Action_Modes_XFine_ResetExecute();
  EXPECT_DOUBLE_EQ(engine_->ProjectBlock.XFine_Length, 100.0 * kMs);
  // From 100 ms, two decrements reach the floor of 1.0, which is one 100 ns unit and not 1 ms.
  window_->Action_Modes_XFine_DecrementExecute();
  window_->Action_Modes_XFine_DecrementExecute();
  EXPECT_DOUBLE_EQ(engine_->ProjectBlock.XFine_Length, 1.0) << "at least one unit";

  Type(window_->MouseUpDownEdit_YFine, "0.5");
  EXPECT_DOUBLE_EQ(engine_->ProjectBlock.YFine_Multiplikator, 0.5);
  // The field takes the new text but the multiplier stays at 0.5, so the step up below starts from
  // 0.5 and not from 0.7.
  SetMouseButtonsForTests(Qt::LeftButton);
  Type(window_->MouseUpDownEdit_YFine, "0.7");
  EXPECT_DOUBLE_EQ(engine_->ProjectBlock.YFine_Multiplikator, 0.5) << "not while the button is held";
  SetMouseButtonsForTests(Qt::NoButton);
  // True steps up and false steps down, each by a factor of ten: 0.5, 5, 0.5. The increment action
  // uses the same factor, which is why a multiplier of 0 cannot leave 0.
  window_->MouseUpDownEdit_YFineMouseUpDown(true);
  EXPECT_DOUBLE_EQ(engine_->ProjectBlock.YFine_Multiplikator, 5.0);
  EXPECT_EQ(window_->MouseUpDownEdit_YFine->text(), "5");
  window_->MouseUpDownEdit_YFineMouseUpDown(false);
  EXPECT_DOUBLE_EQ(engine_->ProjectBlock.YFine_Multiplikator, 0.5);

  window_->Action_Modes_YFine_IncrementExecute();
  EXPECT_DOUBLE_EQ(engine_->ProjectBlock.YFine_Multiplikator, 5.0);
  window_->Action_Modes_YFine_ResetExecute();
  EXPECT_DOUBLE_EQ(engine_->ProjectBlock.YFine_Multiplikator, 0.1);
  engine_->SetYFineMultiplier(0.0);
  window_->Action_Modes_YFine_IncrementExecute();
  EXPECT_DOUBLE_EQ(engine_->ProjectBlock.YFine_Multiplikator, 0.0) << "0 stays 0";

  // With both fine modes on, the refresh enables their steps and shows the values.
  window_->Action("Action_Modes_SwapXFineMode")->setChecked(true);
  window_->Action("Action_Modes_SwapYFineMode")->setChecked(true);
  Pass(250);
  EXPECT_TRUE(window_->Action("Action_Modes_XFine_Increment")->isEnabled());
  EXPECT_TRUE(window_->Action("Action_Modes_YFine_Reset")->isEnabled());
  // The expected 1.0 is the floor left by the two decrements above.
  EXPECT_EQ(window_->MouseUpDownEdit_XFine->text().toStdString(), TGlobalMediaManager::TimeFloatToStr(1.0));
}

// The grid and fine-step fields take their room from the status text, never from the
// window: a long status text does not widen the window when they show.
TEST_F(TimeFieldsTest, ShowingTheGridAndFineFieldsKeepsTheWindowsWidth) {
  window_->resize(900, 600);
  Pass(250);
  // The width is read back rather than taken as 900, since a window's minimum size can make it
  // wider than asked.
  const int width = window_->width();
  window_->SetStatusBarText(std::string(400, 'W'));
  Pass(250);
  window_->Action("Action_Modes_Grid_ShowOnly")->trigger();
  window_->Action("Action_Modes_SwapXFineMode")->setChecked(true);
  window_->Action("Action_Modes_SwapYFineMode")->setChecked(true);
  Pass(250);
  // If the grid panel stayed hidden, the width checks would pass without proving anything.
  ASSERT_TRUE(window_->Panel_Unten_Grid->isVisible());
  EXPECT_EQ(window_->width(), width);
  // The size hint shows what the layout demands, even if the window has not been resized to it
  // yet.
  EXPECT_LE(window_->minimumSizeHint().width(), width);
  window_->Action("Action_Modes_Grid_Off")->trigger();
  window_->Action("Action_Modes_SwapXFineMode")->setChecked(false);
  window_->Action("Action_Modes_SwapYFineMode")->setChecked(false);
  Pass(250);
  EXPECT_EQ(window_->width(), width);
}

// The grid fields' yellow (show only) and lime (snap) texts stand on a dark field.
TEST_F(TimeFieldsTest, TheGridFieldsDrawTheirColouredTextOnADarkField) {
  for (const char* mode : {"Action_Modes_Grid_ShowOnly", "Action_Modes_Grid_ON"}) {
    window_->Action(mode)->trigger();
    Pass(250);
    for (QLineEdit* field : {static_cast<QLineEdit*>(window_->MouseUpDownEdit_Grid_Offset),
                             static_cast<QLineEdit*>(window_->MouseUpDownEdit_Grid_Length)}) {
      ASSERT_TRUE(field->isVisible()) << mode;
      const QImage image = field->grab().toImage();
      // The text's colour and the field's: the text must be found, and far from the field.
      const QColor text = field->palette().color(QPalette::Text);
      // Four pixels from the right edge at half height is taken as plain background, which holds
      // as long as the text does not reach that far.
      const QColor base = image.pixelColor(image.width() - 4, image.height() / 2);
      EXPECT_LT(base.lightness(), 80) << mode << ": the field is dark";
      // The difference is signed: the text has to be lighter than the field, not merely different
      // from it.
      EXPECT_GT(text.lightness() - base.lightness(), 80) << mode;
      // Pure yellow (255, 255, 0) and pure lime (0, 255, 0) both have lightness 127 and no blue,
      // so they pass. White and light grey fail on their blue part.
      bool textFound = false;
      for (int y = 0; y < image.height() && !textFound; ++y)
        for (int x = 0; x < image.width() && !textFound; ++x)
          textFound = image.pixelColor(x, y).lightness() > 120 && image.pixelColor(x, y).blue() < 100;
      EXPECT_TRUE(textFound) << mode << ": yellow or lime text drawn";
    }
  }
}

TEST_F(TimeFieldsTest, TheCopyAndPasteMenuOfTheFields) {
  engine_->SetPosition(7 * kSecond);
  // The popup handler is given the field the menu belongs to and sets the items for it, so it has
  // to run before an item is checked or triggered.
  window_->PopupMenu_CopyAndPaste_AnzeigenPopup(window_->MouseUpDownEdit_ZeitAnzeige);
  ASSERT_NE(MenuItem("MI_CopyLocatorposition"), nullptr);
  EXPECT_FALSE(MenuItem("MI_CopyLocatorposition")->isEnabled()) << "not on the locator field itself";
  window_->PopupMenu_CopyAndPaste_AnzeigenPopup(window_->Edit_Anzeige_AreaEnd);
  EXPECT_TRUE(MenuItem("MI_CopyLocatorposition")->isEnabled());
  // The item acts on the field of the last popup, here the area's end, and so changes the area and
  // not the locator.
  MenuItem("MI_CopyLocatorposition")->trigger();
  EXPECT_EQ(control_->GetAreaStop(), 7 * kSecond) << "applied as if typed";

  QApplication::clipboard()->setText("0:00:03.000");
  window_->PopupMenu_CopyAndPaste_AnzeigenPopup(window_->Edit_Anzeige_AreaStart);
  EXPECT_TRUE(MenuItem("MI_PasteAnzeige")->isEnabled());
  MenuItem("MI_PasteAnzeige")->trigger();
  EXPECT_EQ(control_->GetAreaStart(), 3 * kSecond);

  window_->MI_CopyAnzeigeClick(window_->Edit_Anzeige_AreaEnd);
  EXPECT_EQ(QApplication::clipboard()->text(), window_->Edit_Anzeige_AreaEnd->text());
  // The paste item's state is worked out when the menu pops up, so the popup is run again after
  // the clipboard is emptied.
  QApplication::clipboard()->clear();
  window_->PopupMenu_CopyAndPaste_AnzeigenPopup(window_->Edit_Anzeige_AreaStart);
  EXPECT_FALSE(MenuItem("MI_PasteAnzeige")->isEnabled()) << "nothing to paste";
}

}  // namespace
}  // namespace mainwindowtest
