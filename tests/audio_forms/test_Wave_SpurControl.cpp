// The wave track on the timeline: its class, the header's shared mixer state, and the
// drawing of waveforms, fades and the volume envelope at any track width.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "audio/AudioTestSupport.h"
#include "audio/DirectSound_Manager.h"
#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/forms/Wave_SpurControl.h"
#include "audio_forms/WaveTrackTestSupport.h"
#include "editor/MehrSpur_Component.h"
#include "editor/MouseEditingSupport.h"
#include "foundation/Global_StartupManager.h"
#include "ui/SchiebeRegler_Component.h"

using namespace timelinetest;

namespace {

// MI_Modes_Grid_Off as the main window answers it.
class TWaveGridWindow : public IMehrSpurEditorWindow {
 public:
  bool IsGridOff() override { return gridOff; }
  bool gridOff = false;
};

class WaveSpurControlTest : public WaveTrackTimelineTest {
 protected:
  void SetUp() override {
    WaveTrackTimelineTest::SetUp();
    StartupManager_InitUnit("AudioFormsTest");
    InitUnit_Wave_SpurControl();
    RegisterCommandClasses({&TWaveReferenceCommand::ClassDescriptor(), &TWaveVolumeCommand::ClassDescriptor(),
                            &TTestBoxCommand::ClassDescriptor()});
    GlobalWaveDateiManager = std::make_unique<TGlobalWaveDateiManager>();
    engine_->SetActiveMehrSpurControl(control_);
    mixer_ = dynamic_cast<TWaveMixer*>(engine_->WaveMixer());
    ASSERT_NE(mixer_, nullptr);
    mixer_->SetAddressMuted(0, false);
    track_ = AddWaveTrack(0);
  }
  void TearDown() override {
    if (engine_) engine_->SetActiveMehrSpurControl(nullptr);
    FinalizeUnit_Wave_SpurControl();
    StartupManager_FinalizeUnit("AudioFormsTest");
    WaveTrackTimelineTest::TearDown();
    GlobalWaveDateiManager.reset();
  }
  TWaveReferenceCommand* Reference(int64_t start, int64_t duration, const std::string& file) {
    auto* c = Add<TWaveReferenceCommand>(0, start, 0);
    c->SetWaveFile(file);
    c->SetDuration(duration);
    return c;
  }
  std::string ToneFile(double seconds) {
    audiotest::TWaveContent tone;
    tone.samples = audiotest::Sine(int32_t(seconds * 44100), 2, 441, 44100, 20000);
    return audiotest::WriteWave(env_.Dir("wave") / "tone.wav", tone).string();
  }
  // The track's commands painted into a picture of the clip width.
  QImage Paint(int32_t width, const QColor& background = Qt::black) {
    QImage image(width, track_->height(), QImage::Format_RGB32);
    image.fill(background);
    QPainter p(&image);
    TTrackCanvas canvas(p, QRect(0, 0, width, track_->height()));
    TCommandStoreAccess access(&Store(), false);
    track_->PaintCommands(canvas);
    return image;
  }
  static int YellowRows(const QImage& image, int x) {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) rows += image.pixelColor(x, y) == QColor(Qt::yellow);
    return rows;
  }

  TWaveMixer* mixer_ = nullptr;
  TWaveSpurControl* track_ = nullptr;
};

TEST_F(WaveSpurControlTest, TheClassMakesSoundTracksOfTheWaveCommands) {
  const TTrackClassDescriptor* trackClass = &TWaveSpurControl::ClassDescriptor();
  EXPECT_EQ(&WaveSpurControlClass(), trackClass);
  EXPECT_EQ(TWaveReferenceCommand::ClassDescriptor().GetSpurControlClass(), trackClass);
  EXPECT_EQ(TWaveSpurControl::ClassDescriptor().GetTrackTypeName(), "Sound");
  EXPECT_EQ(TWaveSpurControl::ClassDescriptor().GetMaxTrackAddress(), 7);
  TWaveVolumeCommand* point = Add<TWaveVolumeCommand>(0, kSecond, 0);
  EXPECT_EQ(track_->GetCommandListByIndex(1, 0), point->CommandList());
  FinalizeUnit_Wave_SpurControl();
  EXPECT_FALSE(WaveSpurControlClass().CanCreate()) << "the plain class stands in again";
  InitUnit_Wave_SpurControl();
  EXPECT_EQ(&WaveSpurControlClass(), trackClass);
}

TEST_F(WaveSpurControlTest, TracksOfOneAddressShareMuteVolumeAndBalance) {
  TWaveSpurControl* twin = AddWaveTrack(0);
  TWaveSpurControl* other = AddWaveTrack(1);
  mixer_->SetAddressVolume(1, 1024);
  mixer_->SetAddressMuted(1, false);
  int events = 0;
  const auto chained = twin->VolumeSlider()->OnValueChanged;
  twin->VolumeSlider()->OnValueChanged = [&](TSchiebeRegler* s, bool m) {
    ++events;
    chained(s, m);
  };
  track_->VolumeSlider()->SetValue(50);
  EXPECT_EQ(mixer_->GetAddressVolume(0), 512);
  EXPECT_EQ(twin->VolumeSlider()->GetValue(), 50);
  EXPECT_EQ(events, 0) << "the twin shows it without a second event";
  EXPECT_EQ(mixer_->GetAddressVolume(1), 1024);
  track_->BalanceSlider()->SetValue(-40);
  EXPECT_EQ(mixer_->GetAddressBalance(0), -40);
  EXPECT_EQ(twin->BalanceSlider()->GetValue(), -40);

  track_->MuteButtonClick();
  EXPECT_TRUE(mixer_->IsAddressMuted(0));
  EXPECT_FALSE(twin->IsTrackEnabled());
  EXPECT_TRUE(other->IsTrackEnabled());
  EXPECT_EQ(track_->PlayerButton()->text(), "A");
  mixer_->SetAddressPlayer(0, -1);
  track_->UpdateAddressDisplay();
  EXPECT_EQ(track_->PlayerButton()->text(), "ALL");
}

TEST_F(WaveSpurControlTest, AFourThousandPixelTrackPaintsItsWaveformToTheRightEdge) {
  // 10 ms per pixel: 40 s of tone over 4,000 columns, faded in over the first second.
  TWaveReferenceCommand* c = Reference(0, 40 * kSecond, ToneFile(40));
  c->SetFadeIn(kSecond);
  const QImage image = Paint(4000);
  EXPECT_EQ(track_->VolumeColumnsL().size(), 4000u);
  EXPECT_GT(YellowRows(image, 3995), 20) << "the waveform reaches the last columns";
  EXPECT_GT(YellowRows(image, 2000), YellowRows(image, 10)) << "the fade-in lowers the first columns";
}

TEST_F(WaveSpurControlTest, TheVolumeEnvelopeShapesTheWaveformAndAMissingFileDrawsALine) {
  Reference(0, 10 * kSecond, ToneFile(10));
  Add<TWaveVolumeCommand>(0, 0, 0);  // 1024
  TWaveVolumeCommand* low = Add<TWaveVolumeCommand>(0, 5 * kSecond, 0);
  low->SetVolumeL(256);
  low->SetVolumeR(256);
  const QImage image = Paint(1000);
  EXPECT_NEAR(track_->VolumeColumnsL()[250], 0.625, 0.01) << "half way down the ramp";
  EXPECT_LT(YellowRows(image, 700), YellowRows(image, 20) / 2 + 2);

  auto* missing = Reference(20 * kSecond, 5 * kSecond, (env_.Dir("wave") / "gone.wav").string());
  ASSERT_EQ(missing->GetWaveFile(), nullptr);
  const QImage line = Paint(3000);
  EXPECT_EQ(YellowRows(line, 2200), 1) << "a straight line on the middle";
  EXPECT_EQ(line.pixelColor(2200, track_->height() / 2), QColor(Qt::yellow));
}

// The outline looks raised: the upper line light, the lower dark, and a last segment that
// falls (or climbs) more steeply than it runs takes the other colour; its corners stand at
// the fade factors.
TEST_F(WaveSpurControlTest, TheOutlineIsRaisedAndItsSteepLastSegmentsSwapColour) {
  const QColor light(255, 255, 255), dark(128, 128, 128);
  struct TCase {
    int fadeOutPixels, fadeInPixels;
    QColor upperLast, lowerLast;
  };
  const TCase cases[] = {{100, 100, light, dark}, {5, 5, dark, light}};
  for (const TCase& c : cases) {
    const int h2 = 50, hL = 40, hR = 40, xs = 10, xe = 300;
    const TWaveOutline o = WaveOutlineOf(xs, xs + c.fadeInPixels, xe - c.fadeOutPixels, xe, h2, hL, hR, 0.0, 0.0, 1.0);
    EXPECT_EQ(o[0], QPoint(xs, h2));
    EXPECT_EQ(o[1], QPoint(xs + c.fadeInPixels, h2 - hL));
    EXPECT_EQ(o[6], QPoint(xe - c.fadeOutPixels, h2 + hR));
    QImage image(320, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
      QPainter p(&image);
      DrawWaveOutline(p, o, light, dark);
    }
    // The colour the segment's middle row is drawn in.
    const auto colourOf = [&](QPoint a, QPoint b) {
      const QPoint m = (a + b) / 2;
      for (int dx = -2; dx <= 2; ++dx)
        if (image.pixelColor(m.x() + dx, m.y()) != QColor(Qt::black)) return image.pixelColor(m.x() + dx, m.y());
      return QColor(Qt::black);
    };
    EXPECT_EQ(colourOf(o[0], o[1]), light) << c.fadeInPixels;
    EXPECT_EQ(colourOf(o[2], o[3]), c.upperLast) << c.fadeOutPixels;
    EXPECT_EQ(colourOf(o[6], o[7]), dark) << c.fadeOutPixels;
    EXPECT_EQ(colourOf(o[5], o[4]), c.lowerLast) << c.fadeInPixels;
  }
  // A corner's fade factor lifts it off the middle line.
  const TWaveOutline lifted = WaveOutlineOf(0, 10, 20, 30, 50, 40, 30, 0.5, 0.25, 1.0);
  EXPECT_EQ(lifted[0].y(), 30);
  EXPECT_EQ(lifted[3].y(), 40);
  EXPECT_EQ(lifted[4].y(), 65);
  EXPECT_EQ(lifted[7].y(), 58);
}

// With the grid on and its lines more than five pixels apart, each grid time is a silver
// line over the waveform's full faded height; with the grid off there is none.
TEST_F(WaveSpurControlTest, GridMarksCrossTheWaveformWhileTheGridIsOn) {
  TWaveGridWindow window;
  SetMehrSpurEditorWindow(&window);
  engine_->ProjectBlock.Grid_Length = double(kSecond);
  Reference(0, 10 * kSecond, ToneFile(10));
  const QColor silver(192, 192, 192);
  const auto silverRows = [&](const QImage& image, int x) {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) rows += image.pixelColor(x, y) == silver;
    return rows;
  };
  QImage image = Paint(1000);
  EXPECT_GT(silverRows(image, X(2 * kSecond)), 0);
  EXPECT_GT(silverRows(image, X(7 * kSecond)), 0);
  EXPECT_EQ(silverRows(image, X(2 * kSecond) + 1), 0);
  EXPECT_GT(YellowRows(image, X(2 * kSecond)), 0) << "the waveform stays over the mark";
  window.gridOff = true;
  image = Paint(1000);
  EXPECT_EQ(silverRows(image, X(2 * kSecond)), 0);
  // Lines five pixels apart or closer: no marks.
  window.gridOff = false;
  engine_->ProjectBlock.Grid_Length = double(5 * kPixel);
  image = Paint(1000);
  EXPECT_EQ(silverRows(image, X(2 * kSecond)), 0);
  engine_->ProjectBlock.Grid_Length = 0.0;
  SetMehrSpurEditorWindow(nullptr);
}

// The volume points shade what lies above the left line and below the right one (aqua by
// AND) and carry their handles, red when selected.
TEST_F(WaveSpurControlTest, VolumePointsShadeOutsideTheEnvelopeAndShowTheirHandles) {
  Add<TWaveVolumeCommand>(0, 0, 0);  // 1024
  TWaveVolumeCommand* low = Add<TWaveVolumeCommand>(0, 5 * kSecond, 0);
  low->SetVolumeL(256);
  low->SetVolumeR(512);
  Select({low});
  const QImage image = Paint(1000, Qt::white);
  const int h2 = track_->GetClientHeight() / 2, height = track_->GetClientHeight();
  const QColor aqua(0, 255, 255), white(255, 255, 255);
  const int yL = h2 - 256 * h2 / 1024 - 1, yR = h2 + 512 * h2 / 1024 + 1;
  EXPECT_EQ(image.pixelColor(800, 1), aqua) << "above the left line, after the last point";
  EXPECT_EQ(image.pixelColor(800, yL + 2), white);
  EXPECT_EQ(image.pixelColor(800, h2), white);
  EXPECT_EQ(image.pixelColor(800, yR - 2), white);
  EXPECT_EQ(image.pixelColor(800, height - 1), aqua) << "below the right line";
  // Half way down the ramp the left line stands at about 640.
  EXPECT_EQ(image.pixelColor(250, h2 - 640 * h2 / 1024 - 4), aqua);
  EXPECT_EQ(image.pixelColor(250, h2 - 640 * h2 / 1024 + 3), white);
  // The selected point's handles, centred on its two line points.
  const int x = X(5 * kSecond);
  EXPECT_EQ(image.pixelColor(x, yL), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(x, yR), QColor(255, 0, 0));
  EXPECT_FALSE(WaveVolumePointHandle(false).isNull());
  EXPECT_NE(WaveVolumePointHandle(false).pixelColor(3, 3), WaveVolumePointHandle(true).pixelColor(3, 3));
}

}  // namespace
