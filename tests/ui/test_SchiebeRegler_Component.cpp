/*
 * Tests the slider, its volume, balance and brightness forms and the decibel conversions behind
 * the volume hint. Mouse tests send events directly to a slider and set the reported button state
 * to match, because a drag also depends on which buttons are still held. Value changes are
 * recorded through the slider's callback with the flag that tells mouse from program, so a test
 * sees both the values and the absence of needless reports. The drawing tests grab the widget and
 * compare single pixels at positions worked out from range and width.
 */
#include "ui/SchiebeRegler_Component.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

#include "foundation/VolumeText.h"
#include "foundation/InputState.h"

namespace {

// One reported change. The defaulted comparison lets whole vectors of changes be compared, which
// checks order and number as well as the values.
struct TChange {
  int value;
  bool byMouse;
  bool operator==(const TChange&) const = default;
};

// Records every OnValueChanged; the mouse buttons are the test's.
class SchiebeReglerTest : public ::testing::Test {
 protected:
  void SetUp() override { SetMouseButtonsForTests(Qt::NoButton); }
  void TearDown() override {
    // An empty optional ends the override, so later tests do not inherit a button or cursor
    // position.
    SetMouseButtonsForTests(std::nullopt);
    SetCursorPosForTests(std::nullopt);
  }
  // The value is read inside the callback, so it must already be the new one when the event fires.
  // Tests call this after their first SetValue to keep the set-up out of the record.
  void Watch(TSchiebeRegler& slider) {
    slider.OnValueChanged = [this](TSchiebeRegler* s, bool byMouse) {
      changes.push_back({s->GetValue(), byMouse});
    };
  }
  // Sends a mouse event with the buttons held afterwards also reported by the input helper.
  static void Mouse(TSchiebeRegler& slider, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                    Qt::MouseButtons held) {
    // Set before the event is sent, so the handler finds the new state. On a release the button is
    // named in the event but is no longer among those held.
    SetMouseButtonsForTests(held);
    QMouseEvent e(type, QPointF(pos), QPointF(slider.mapToGlobal(pos)), button, held,
                  Qt::NoModifier);
    QApplication::sendEvent(&slider, &e);
  }
  std::vector<TChange> changes;
};

// ---- Volume texts ----

TEST(VolumeText, ConvertsBetweenPercentVolumeAndDecibels) {
  EXPECT_EQ(PercentToVolume1024(100), 1024);
  EXPECT_EQ(PercentToVolume1024(50), 512);
  EXPECT_EQ(PercentToVolume1024(200), 2048);
  // A result too large for int is held at INT_MAX.
  EXPECT_EQ(PercentToVolume1024(1e12), INT_MAX);
  EXPECT_EQ(Volume1024ToPercent(1024), 100);
  // Rounded, not cut off: 6 * 100 / 1024 is 0.59 and gives 1, while 5 gives 0.49 and so 0.
  EXPECT_EQ(Volume1024ToPercent(6), 1);
  EXPECT_EQ(Volume1024ToPercent(5), 0);

  // The text is 20 * log10(volume / 1024), so half the volume is -6.02 dB. Zero and negative
  // values have no logarithm and get the text for silence.
  struct Case {
    int32_t volume;
    const char* text;
  } texts[] = {{1024, "0.00 dB"},  {512, "-6.02 dB"},  {2048, "6.02 dB"},  {3072, "9.54 dB"},
               {1, "-60.21 dB"}, {0, "-inf. dB"},    {-5, "-inf. dB"}};
  for (const Case& c : texts) EXPECT_EQ(VolumeToDBText(c.volume), c.text) << c.volume;

  EXPECT_EQ(DBToVolume1024(0), 1024);
  EXPECT_EQ(DBToVolume1024(20 * std::log10(0.5)), 512);
  // 1024 * 10^-10 rounds to 0, so a very low level ends as silence.
  EXPECT_EQ(DBToVolume1024(-200), 0);
  EXPECT_EQ(DBToVolume1024(1000), INT_MAX);  // far above any mixer level, but no overflow
  EXPECT_EQ(DBToVolume1024(std::nan("")), 0);
}

// The unit, a plus sign and outer spaces are optional, but the rest must be one complete number
// with a decimal point. "+3" gives 1024 * 10^0.15, about 1446. Of the infinite values only the
// negative one is accepted, as silence.
TEST(VolumeText, ParsesDecibelTexts) {
  struct Case {
    const char* text;
    std::optional<int32_t> volume;
  } cases[] = {
      {"-6.02 dB", 512}, {"0 dB", 1024},    {" 6.02dB ", 2048}, {"+3", 1446},
      {"-inf. dB", 0},   {"abc", {}},       {"", {}},           {" dB", {}},
      {"1.5.2 dB", {}},  {"-6,02 dB", {}},  {"nan dB", {}},     {"inf", {}},
  };
  for (const Case& c : cases) {
    // A marker no case produces: a refused text must leave the caller's variable as it was.
    int32_t volume = -77;
    const bool ok = ParseDBText(c.text, volume);
    EXPECT_EQ(ok, c.volume.has_value()) << c.text;
    EXPECT_EQ(volume, c.volume.value_or(-77)) << c.text;
  }
}

// ---- Value and limits ----

TEST_F(SchiebeReglerTest, LimitsPushEachOtherApartAndKeepTheValueInside) {
  TSchiebeRegler slider;
  // A new slider holds -1, a value below its default range of 0 to 100.
  EXPECT_EQ(slider.GetValue(), -1);
  Watch(slider);
  slider.SetValue(50);
  slider.SetValue(50);
  slider.SetValue(150);
  slider.SetValue(170);  // still the maximum: no change to report
  EXPECT_EQ(changes, (std::vector<TChange>{{50, false}, {100, false}}));

  // The minimum passes the old maximum of 100, so the maximum moves to 151 to keep the range at
  // least one wide, and the value is lifted to 150.
  slider.SetMinValue(150);
  EXPECT_EQ(slider.GetMaxValue(), 151);
  EXPECT_EQ(slider.GetValue(), 150);
  // The same the other way round: the minimum gives way to 9 and the value comes down to 10.
  slider.SetMaxValue(10);
  EXPECT_EQ(slider.GetMinValue(), 9);
  EXPECT_EQ(slider.GetValue(), 10);

  changes.clear();
  slider.SetValueSilent(9);
  EXPECT_EQ(slider.GetValue(), 9);
  EXPECT_TRUE(changes.empty());
  slider.SetValue(10);  // the event is back after the silent set
  EXPECT_EQ(changes.size(), 1u);

  // There is no room for a minimum below INT_MIN, so here the maximum yields by one; computing
  // INT_MIN - 1 would overflow. The upper end mirrors this.
  slider.SetMaxValue(INT_MIN);
  EXPECT_EQ(slider.GetMinValue(), INT_MIN);
  EXPECT_EQ(slider.GetMaxValue(), INT_MIN + 1);
  slider.SetMinValue(INT_MAX);
  EXPECT_EQ(slider.GetMinValue(), INT_MAX - 1);
  EXPECT_EQ(slider.GetMaxValue(), INT_MAX);
}

TEST_F(SchiebeReglerTest, MapsPositionsToValuesBothWays) {
  TSchiebeRegler slider;
  slider.resize(200, 20);
  // A position outside the slider is not clamped here: 250 of 200 pixels gives 125, and -1 skips
  // the way back. Vertical sliders have their maximum at the top, so y = 150 of 200 means 25.
  struct Case {
    int min, max;
    bool vertical;
    QPoint point;
    int value;     // PositionToValue(point)
    int position;  // ValueToPosition(value), when value lies in the range
  } cases[] = {
      {0, 100, false, {0, 5}, 0, 0},        {0, 100, false, {100, 5}, 50, 100},
      {0, 100, false, {200, 5}, 100, 200},  {0, 100, false, {250, 5}, 125, -1},
      {-100, 100, false, {50, 5}, -50, 50}, {0, 100, true, {5, 0}, 100, 0},
      {0, 100, true, {5, 150}, 25, 150},    {0, 100, true, {5, 200}, 0, 200},
  };
  for (const Case& c : cases) {
    slider.SetMinValue(c.min);
    slider.SetMaxValue(c.max);
    slider.SetMinValue(c.min);
    slider.SetVertical(c.vertical);
    slider.resize(c.vertical ? QSize(20, 200) : QSize(200, 20));
    EXPECT_EQ(slider.PositionToValue(c.point), c.value) << c.point.x() << "," << c.point.y();
    if (c.position >= 0) {
      EXPECT_EQ(slider.ValueToPosition(c.value), c.position) << c.value;
    }
  }
}

// ---- Mouse ----

TEST_F(SchiebeReglerTest, AbsoluteDragSetsTheValueFromTheMousePosition) {
  TSchiebeRegler slider;
  slider.resize(200, 20);
  slider.SetValue(10);
  Watch(slider);
  // The press only starts the drag. At x = 40 it would stand for 20, yet no such change is
  // recorded.
  Mouse(slider, QEvent::MouseButtonPress, {40, 5}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(slider.IsDragging());
  Mouse(slider, QEvent::MouseMove, {150, 5}, Qt::NoButton, Qt::LeftButton);
  // Position 260 maps to 130, and setting the value cuts it to the maximum of 100.
  Mouse(slider, QEvent::MouseMove, {260, 5}, Qt::NoButton, Qt::LeftButton);
  Mouse(slider, QEvent::MouseButtonRelease, {260, 5}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(slider.IsDragging());
  Mouse(slider, QEvent::MouseMove, {20, 5}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(changes, (std::vector<TChange>{{75, true}, {100, true}}));

  // Buttons let go outside the window: the next move ends the drag.
  Mouse(slider, QEvent::MouseButtonPress, {40, 5}, Qt::LeftButton, Qt::LeftButton);
  // Stands for a release the slider never received. The move that discovers it ends the drag
  // without setting the 10 that x = 20 stands for.
  SetMouseButtonsForTests(Qt::NoButton);
  Mouse(slider, QEvent::MouseMove, {20, 5}, Qt::NoButton, Qt::NoButton);
  EXPECT_FALSE(slider.IsDragging());
  EXPECT_EQ(slider.GetValue(), 100);
}

TEST_F(SchiebeReglerTest, RelativeDragStepsEveryThreePixelsByTheButtonsIncrement) {
  TSchiebeRegler slider;
  slider.resize(100, 20);
  slider.SetAbsoluteMode(false);
  slider.SetValue(50);  // the anchor is the value's position, x = 50
  Watch(slider);
  Mouse(slider, QEvent::MouseButtonPress, {10, 5}, Qt::LeftButton, Qt::LeftButton);
  // 8 pixels hold two full steps of 3, and the left button counts 10 for each, so 50 becomes 70.
  // Where the press landed does not matter. The anchor then moves to the new value's position, x =
  // 70.
  Mouse(slider, QEvent::MouseMove, {58, 5}, Qt::NoButton, Qt::LeftButton);  // +8: 2 steps
  EXPECT_EQ(slider.GetValue(), 70);
  Mouse(slider, QEvent::MouseMove, {72, 5}, Qt::NoButton, Qt::LeftButton);  // from 70: 0
  EXPECT_EQ(slider.GetValue(), 70);
  Mouse(slider, QEvent::MouseMove, {64, 5}, Qt::NoButton, Qt::LeftButton);  // -6: 2 back
  EXPECT_EQ(slider.GetValue(), 50);
  Mouse(slider, QEvent::MouseButtonRelease, {64, 5}, Qt::LeftButton, Qt::NoButton);

  Mouse(slider, QEvent::MouseButtonPress, {10, 5}, Qt::RightButton, Qt::RightButton);
  // The right button counts 1 per step, so the same 8 pixels from x = 50 add only 2.
  Mouse(slider, QEvent::MouseMove, {58, 5}, Qt::NoButton, Qt::RightButton);
  EXPECT_EQ(slider.GetValue(), 52);
  Mouse(slider, QEvent::MouseButtonRelease, {58, 5}, Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(changes, (std::vector<TChange>{{70, true}, {50, true}, {52, true}}));

  slider.SetVertical(true);  // vertical: up is more
  slider.resize(20, 100);
  Mouse(slider, QEvent::MouseButtonPress, {5, 90}, Qt::LeftButton, Qt::LeftButton);
  // The value 52 lies at y = 48; 9 pixels up are three steps of 10 and give 82.
  Mouse(slider, QEvent::MouseMove, {5, 39}, Qt::NoButton, Qt::LeftButton);  // anchor y 48
  EXPECT_EQ(slider.GetValue(), 82);
}

TEST_F(SchiebeReglerTest, DoubleClickSetsTheStandardValue) {
  TSchiebeRegler slider;
  slider.resize(100, 20);
  slider.SetStandardValue(30);
  slider.SetValue(80);
  Watch(slider);
  // At x = 90 the standard value of 30 still wins, and the change is reported as made by the
  // mouse.
  Mouse(slider, QEvent::MouseButtonDblClick, {90, 5}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(changes, (std::vector<TChange>{{30, true}}));
  Mouse(slider, QEvent::MouseButtonRelease, {90, 5}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(slider.IsDragging());
}

// ---- The three forms ----

TEST_F(SchiebeReglerTest, HintsOfVolumeBalanceAndBrightness) {
  TVolumeRegler volume;
  TBalanceRegler balance;
  balance.SetMinValue(-100);
  balance.SetMaxValue(100);
  TBrightnessRegler brightness;
  // Raised above the default so that 200 percent, or 6.02 dB, is not cut off.
  volume.SetMaxValue(300);
  struct Case {
    TSchiebeRegler* slider;
    int value;
    const char* hint;
  } cases[] = {
      {&volume, 100, "Volume: 0.00 dB"},     {&volume, 50, "Volume: -6.02 dB"},
      {&volume, 200, "Volume: 6.02 dB"},     {&volume, 0, "Volume: -inf. dB"},
      {&balance, -50, "Balance 100:50"},     {&balance, 50, "Balance 50:100"},
      {&balance, 0, "Balance 100:100"},      {&balance, -100, "Balance 100:0"},
      {&brightness, 50, "Brightness: 50%"},
  };
  for (const Case& c : cases) {
    c.slider->SetValue(c.value);
    EXPECT_EQ(c.slider->toolTip().toStdString(), c.hint);
  }
}

TEST_F(SchiebeReglerTest, BalanceRangeAlwaysHoldsBothSidesOfZero) {
  // One side of the balance loses what the value says: -50 leaves the first number at 100 and
  // lowers the second to 50. That needs a range with room on both sides of zero. A minimum of 5
  // first pushes the maximum from 1 to 6 and is then itself held at -1, while the 6 remains.
  TBalanceRegler balance;
  balance.SetMaxValue(0);
  EXPECT_EQ(balance.GetMaxValue(), 1);
  balance.SetMinValue(5);
  EXPECT_EQ(balance.GetMinValue(), -1);
  EXPECT_EQ(balance.GetMaxValue(), 6);
}

// The bar area is the client inside a 1-pixel frame: x = 1 .. 100 for a 102-pixel slider.
QRgb PixelAt(TSchiebeRegler& slider, int barX) {
  const QImage image = slider.grab().toImage();
  // Skips the frame pixel and reads the middle row. The alpha byte is forced to opaque, because
  // qRgb colours are opaque and the grabbed image need not be.
  return image.pixel(1 + barX, image.height() / 2) | 0xFF000000u;
}

TEST_F(SchiebeReglerTest, BrightnessMarksTheRangeBeyondTheOutputLimit) {
  TBrightnessRegler slider;
  // Leaves 100 pixels inside the frame, so with a range of 0 to 100 one pixel is one percent.
  // Pixel 25 lies in the bar, 65 between the value and the limit, and 90 beyond the limit of 80.
  slider.resize(102, 12);
  slider.SetBalkenColor(0xFF1020F0);
  slider.SetOutputLimit(80);
  slider.SetValue(50);
  const QRgb bar = qRgb(0x10, 0x20, 0xF0);
  const QRgb limit = qRgb(0xFF, 0, 0);
  EXPECT_EQ(PixelAt(slider, 25), bar);
  EXPECT_NE(PixelAt(slider, 65), bar);
  EXPECT_NE(PixelAt(slider, 65), limit);
  EXPECT_EQ(PixelAt(slider, 90), limit);
  slider.SetOutputLimit(150);
  EXPECT_EQ(slider.GetOutputLimit(), 100);
}

TEST_F(SchiebeReglerTest, VolumeShowsTheBarBeyondTheStandardValueInRed) {
  TVolumeRegler slider;
  slider.resize(102, 12);
  // 100 pixels now cover 200 units. The standard value falls at pixel 50 and the value 150 at
  // pixel 75, so pixel 60 is in the red part and pixel 90 is past the end of the bar.
  slider.SetMaxValue(200);
  slider.SetStandardValue(100);
  slider.SetBalkenColor(0xFF1020F0);
  slider.SetValue(150);
  const QRgb bar = qRgb(0x10, 0x20, 0xF0);
  EXPECT_EQ(PixelAt(slider, 25), bar);
  EXPECT_EQ(PixelAt(slider, 60), qRgb(0xFF, 0, 0));
  EXPECT_NE(PixelAt(slider, 90), qRgb(0xFF, 0, 0));
  // With the value exactly at the standard nothing lies beyond it, so the red at pixel 49 can only
  // be the mark.
  slider.SetValue(100);
  EXPECT_EQ(PixelAt(slider, 49), qRgb(0xFF, 0, 0));  // the red mark at the standard value
  EXPECT_EQ(PixelAt(slider, 25), bar);
}

}  // namespace
