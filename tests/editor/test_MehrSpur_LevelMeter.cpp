// The timeline's master level meter, fed by the main loop from the mixer's peaks.
#include <gtest/gtest.h>

#include <QImage>

#include "MainWindowTestSupport.h"
#include "ui/WaveAussteuerung_Component.h"

namespace mainwindowtest {
namespace {

// Each test drives the real main loop with a fake mixer. SetUp shows the window first, because a
// hidden one feeds the meter nothing, and looks up the mixer after Start, through the engine that
// holds it.
class LevelMeterFeedTest : public MainWindowTest {
 protected:
  void AddOutputManagers(TEngineOutputManagers& managers) override {
    // The managers own the fake; mixer_ is a plain pointer to the same object, through which the
    // tests set the peaks.
    managers.WaveMixer = std::make_unique<TFakeWaveMixer>();
  }
  void SetUp() override {
    MainWindowTest::SetUp();
    window_->show();
    control_ = OpenTestProject();
    Start();
    mixer_ = dynamic_cast<TFakeWaveMixer*>(engine_->WaveMixer());
    ASSERT_NE(mixer_, nullptr);
    meter_ = control_->GetLevelMeter();
    ASSERT_NE(meter_, nullptr);
  }
  TMehrSpurControl* control_ = nullptr;
  TFakeWaveMixer* mixer_ = nullptr;
  TWaveAussteuerungControl* meter_ = nullptr;
};

TEST_F(LevelMeterFeedTest, TheMeterShowsTheMixersPeaksAndFallsBetweenThem) {
  EXPECT_EQ(meter_->parentWidget()->objectName(), "TopLeftPanel");
  EXPECT_TRUE(meter_->GetHorizontal());
  EXPECT_TRUE(meter_->GetIsStereo());
  mixer_->peakLeft = 12000;
  mixer_->peakRight = 8000;
  Pass(20);
  EXPECT_EQ(meter_->GetL(), 12000);
  EXPECT_EQ(meter_->GetR(), 8000);
  // The figures are 20 * log10(level / 32768): 12000 gives -8.73 and 8000 gives -12.25. After one
  // level the maximum equals the current value.
  EXPECT_EQ(meter_->Hint(), "[Max -8.73 dB -12.25 dB]\r\n[-8.73 dB -12.25 dB]");
  // Silence: both bars fall by the range (36408) per second of passes.
  mixer_->peakLeft = mixer_->peakRight = 0;
  Pass(100);
  // 100 ms of fall is 36408 / 10 = 3640.8, cut to 3640, so the left bar stands at 8360 and the
  // right one at 4360.
  EXPECT_EQ(meter_->GetL(), 12000 - 3640);
  EXPECT_EQ(meter_->GetR(), 8000 - 3640);
  // A hidden main window feeds nothing.
  window_->hide();
  mixer_->peakLeft = 30000;
  Pass(20);
  EXPECT_EQ(meter_->GetL(), 12000 - 3640);
}

TEST_F(LevelMeterFeedTest, SixteenBitLevelsNeverReachTheHighZone) {
  // Its zones: low (yellow) below 30000, normal (red) up to 32768, high (white) above it.
  ASSERT_EQ(meter_->GetBereich(), 36408);
  ASSERT_EQ(meter_->GetHighArea(), 32768);
  for (int32_t level = 0; level <= 32767; ++level) {
    // The top level 32767 has a colour of its own, so it is tested before the zones: 29999 is
    // yellow, 30000 red.
    const TColor expected = level == 32767  ? meter_->GetColorMaxValue()
                            : level < 30000 ? TWaveAussteuerungControl::kYellow
                                            : TWaveAussteuerungControl::kRed;
    ASSERT_EQ(meter_->LevelColor(level), expected) << level;
  }
  mixer_->peakLeft = mixer_->peakRight = 32767;
  Pass(20);
  const QImage image = meter_->grab().toImage();
  const QRect client = meter_->contentsRect();
  const int32_t highStart = meter_->LevelToPixel(32768);
  // Leaves at least three columns in the high zone, so the loop below cannot pass by checking
  // nothing.
  ASSERT_LT(highStart + 2, client.width());
  const QColor face = QColor::fromRgb(QRgb(ColorToRGB(clBtnFace)) | 0xFF000000u);
  const int32_t g = client.height() / 2;
  for (int32_t x = highStart; x < client.width(); ++x) {
    // With a height of 20, g is 10 and the rows read are 5, 13 and 9: upper bar, lower bar and the
    // scale between them.
    EXPECT_EQ(image.pixelColor(client.left() + x, client.top() + g / 2), face) << "left bar at " << x;
    EXPECT_EQ(image.pixelColor(client.left() + x, client.top() + g + 3), face) << "right bar at " << x;
    EXPECT_EQ(image.pixelColor(client.left() + x, client.top() + g - 1), QColor(Qt::white)) << "scale at " << x;
  }
}

}  // namespace
}  // namespace mainwindowtest
