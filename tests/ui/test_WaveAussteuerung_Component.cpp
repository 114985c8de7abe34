// The level meter on an injected master tick: the linear fall, the held peak's expiry, the
// zone colours as painted, the click that resets the maxima and the limits of its settings.
#include "ui/WaveAussteuerung_Component.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include "FormTestSupport.h"
#include "platform/PlatformTime.h"

namespace {

uint32_t gMeterNow = 0;
uint32_t MeterTick() { return gMeterNow; }

class WaveAussteuerungTest : public FormTestBase {
 protected:
  void SetUp() override {
    FormTestBase::SetUp();
    gMeterNow = 500000;
    platform::SetTimeSourceForTests(&MeterTick);
  }
  static QColor Rgb(TColor color) { return QColor::fromRgb(QRgb(ColorToRGB(color)) | 0xFF000000u); }
  // The meter painted at its size (the frame is one pixel).
  static QImage Painted(TWaveAussteuerungControl& meter) { return meter.grab().toImage(); }
};

TEST_F(WaveAussteuerungTest, AFullScaleLevelFallsToZeroInOneSecondWhateverTheCallRate) {
  for (uint32_t step : {1u, 3u, 7u, 20u, 50u, 333u, 1000u}) {
    gMeterNow = 500000;
    TWaveAussteuerungControl meter;
    meter.SetLevels(32768, 32768);
    ASSERT_EQ(meter.GetL(), 32768);
    uint32_t elapsed = 0;
    while (elapsed < 1000) {
      gMeterNow += step;
      elapsed += step;
      meter.SetLevels(0, -5);  // a negative level counts as 0
      // Linear at Bereich per Indolence ms, with no drift from the call rate.
      const int64_t expected = std::max<int64_t>(0, 32768 - int64_t(elapsed) * 32768 / 1000);
      ASSERT_EQ(meter.GetL(), expected) << "every " << step << " ms, after " << elapsed << " ms";
      ASSERT_EQ(meter.GetR(), expected) << "every " << step << " ms, after " << elapsed << " ms";
    }
    EXPECT_EQ(meter.GetL(), 0) << "every " << step << " ms";
  }
}

TEST_F(WaveAussteuerungTest, AHeldPeakDropsOnTheFirstCallAfterItsExpiryThenFollowsTheLevel) {
  TWaveAussteuerungControl meter;
  meter.SetIsStereo(true);
  meter.SetLevels(20000, 100);
  const uint32_t start = gMeterNow;
  for (uint32_t t = 100; t <= 1000; t += 100) {
    gMeterNow = start + t;
    meter.SetLevels(1000, 100);
    ASSERT_EQ(meter.HeldPeak(0), 20000) << t << " ms";
  }
  EXPECT_EQ(meter.GetL(), 1000);
  gMeterNow = start + 1001;
  meter.SetLevels(1000, 100);
  EXPECT_EQ(meter.HeldPeak(0), 1000);
  EXPECT_EQ(meter.HeldPeak(1), 100);
  EXPECT_EQ(meter.OverallMaximum(0), 20000) << "the overall maximum stays";
  // The new held peak is itself held again for the hold time.
  gMeterNow += 500;
  meter.SetLevels(0, 0);
  EXPECT_EQ(meter.HeldPeak(0), 1000);
  EXPECT_EQ(meter.Hint(), "[Max -4.29 dB -50.31 dB]\r\n[-30.31 dB -50.31 dB]");
}

TEST_F(WaveAussteuerungTest, LevelsArePaintedInTheirZoneColours) {
  struct TCase {
    int32_t level;
    TColor colour;
  };
  const TCase cases[] = {
      {32767, TWaveAussteuerungControl::kWhite},  // MaxValue
      {30001, TWaveAussteuerungControl::kRed},    // above HighArea
      {30000, TWaveAussteuerungControl::kYellow},
      {5000, TWaveAussteuerungControl::kYellow},
      {4999, TWaveAussteuerungControl::kLime},  // below LowArea
  };
  for (const TCase& c : cases) {
    TWaveAussteuerungControl meter;
    meter.SetHorizontal(true);
    meter.resize(202, 12);  // a 200-pixel client width
    meter.SetColor(0x00000080);
    meter.SetL(c.level);
    EXPECT_EQ(meter.LevelColor(c.level), c.colour) << c.level;
    const QImage image = Painted(meter);
    const int32_t end = meter.LevelToPixel(c.level);
    EXPECT_EQ(image.pixelColor(1 + end / 2, 6), Rgb(c.colour)) << c.level;
    if (end < 199) {
      EXPECT_EQ(image.pixelColor(1 + end + 1, 6), Rgb(0x00000080)) << c.level << ": beyond the level";
    }
  }
}

TEST_F(WaveAussteuerungTest, AClickResetsTheOverallMaxima) {
  TWaveAussteuerungControl meter;
  meter.SetIsStereo(true);
  meter.resize(100, 20);
  meter.SetLevels(32767, 16384);
  EXPECT_EQ(meter.Hint(), "[Max 0.00 dB -6.02 dB]\r\n[0.00 dB -6.02 dB]");
  EXPECT_EQ(meter.toolTip().toStdString(), meter.Hint());
  const QPointF at(50, 10);
  QMouseEvent press(QEvent::MouseButtonPress, at, meter.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, meter.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&meter, &press);
  QApplication::sendEvent(&meter, &release);
  EXPECT_EQ(meter.OverallMaximum(0), 0);
  EXPECT_EQ(meter.OverallMaximum(1), 0);
  EXPECT_EQ(meter.Hint(), "[Max -inf. dB -inf. dB]\r\n[0.00 dB -6.02 dB]");
  // The maxima only rise with a held peak: once the old ones have expired.
  gMeterNow += 500;
  meter.SetLevels(100, 200);
  EXPECT_EQ(meter.OverallMaximum(0), 0);
  gMeterNow += 501;
  meter.SetLevels(100, 200);
  EXPECT_EQ(meter.OverallMaximum(0), 100);
  EXPECT_EQ(meter.OverallMaximum(1), 200);
}

TEST_F(WaveAussteuerungTest, SettingsAreKeptWithinTheirLimits) {
  TWaveAussteuerungControl meter;
  meter.SetIndolence(20);
  EXPECT_EQ(meter.GetIndolence(), 50);
  meter.SetIndolence(20000);
  EXPECT_EQ(meter.GetIndolence(), 10000);
  meter.SetTimerRes(5000);
  EXPECT_EQ(meter.GetTimerRes(), 1000);
  meter.SetTimerRes(5);
  EXPECT_EQ(meter.GetTimerRes(), 50);
  // A direct level is limited to the range and lifts the held peak and the maximum.
  meter.SetL(40000);
  EXPECT_EQ(meter.GetL(), 32768);
  EXPECT_EQ(meter.HeldPeak(0), 32768);
  EXPECT_EQ(meter.OverallMaximum(0), 32768);
  meter.SetL(-3);
  EXPECT_EQ(meter.GetL(), 0);
  EXPECT_EQ(meter.HeldPeak(0), 32768);
}

TEST_F(WaveAussteuerungTest, AStereoVerticalMeterSplitsItsWidthAroundTheZoneScale) {
  TWaveAussteuerungControl meter;
  meter.SetIsStereo(true);
  meter.resize(22, 102);  // client 20 x 100: g = 10
  meter.SetColor(0x00000080);
  meter.SetL(16384);  // half: from row 50 down
  const QImage image = Painted(meter);
  // Inside the frame: left bar columns 0..7, lines at 8 and 10, the scale at 9, right bar 11..19.
  const auto at = [&](int x, int y) { return image.pixelColor(1 + x, 1 + y); };
  EXPECT_EQ(at(4, 75), Rgb(TWaveAussteuerungControl::kYellow));
  EXPECT_EQ(at(4, 25), Rgb(0x00000080));
  EXPECT_EQ(at(15, 75), Rgb(0x00000080)) << "the right bar is empty";
  EXPECT_EQ(at(8, 50), Rgb(0x00000080));
  EXPECT_EQ(at(10, 50), Rgb(0x00000080));
  EXPECT_EQ(at(9, 95), Rgb(TWaveAussteuerungControl::kLime)) << "low zone at the bottom";
  EXPECT_EQ(at(9, 50), Rgb(TWaveAussteuerungControl::kYellow));
  EXPECT_EQ(at(9, 2), Rgb(TWaveAussteuerungControl::kRed)) << "high zone at the top";
  EXPECT_EQ(meter.PaintedLevelPixel(0), 50);
}

}  // namespace
