// The Z-LNK track on the offscreen timeline: its class and lists, and how each kind of
// command is drawn.
#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>
#include <QTimer>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <array>
#include <vector>

#include "devices/DeviceTestSupport.h"
#include "devices/SimulatedBus.h"
#include "devices/ZLNK_Command.h"
#include "devices/ZLNK_Device.h"
#include "devices/ZLnk_Manager.h"
#include "devices/forms/ZLNK_PaintBatch.h"
#include "devices/forms/ZLNK_SpurControl.h"
#include "editor/MouseEditingSupport.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"

using namespace timelinetest;

namespace {

// The tests fill the image with this before the track paints, so a pixel that still has this
// colour proves that no command was drawn there.
const QColor kBackground(40, 40, 40);
const QColor kYellow(255, 255, 0), kBlack(0, 0, 0), kGrey(128, 128, 128), kSilver(192, 192, 192);

// Puts one Z-LNK track at address 0 on the timeline, with a real bus manager behind it. Most
// drawing tests add commands, call Paint and then read single pixels back, so the times in them go
// through X() and the rows through H().
class ZLNKSpurControlTest : public EditingTimelineTest {
 protected:
  void SetUp() override {
    TRS232Manager::SetRealDeviceFallback(false);
    EditingTimelineTest::SetUp();
    StartupManager_InitUnit("DevicesFormsTest");
    // Has to come before the track is made: it makes the commands and the registry agree on this
    // track class. After FinalizeUnit_ZLNK_SpurControl they resolve to a different descriptor, as
    // the first test shows.
    InitUnit_ZLNK_SpurControl();
    RegisterCommandClasses(ZLNKCommandClasses());
    engine_->SetActiveMehrSpurControl(control_);
    // The cast is unchecked and holds because the descriptor passed in is that of TZLNKSpurControl
    // itself.
    track_ = static_cast<TZLNKSpurControl*>(
        control_->AddTrackOfClass(-1, &TZLNKSpurControl::ClassDescriptor(), false, false));
    ASSERT_NE(track_, nullptr);
    // A fixed row height gives the curves enough rows to tell levels apart. Settle follows so that
    // the new size is in force before a test reads H() or the width.
    track_->GetTrackPanel()->SetRowHeight(100);
    Settle();
  }
  void AddOutputManagers(TEngineOutputManagers& managers) override { managers.ZLnk = std::make_unique<TZLnkManager>(); }
  void TearDown() override {
    // TearDown also runs when SetUp stopped early, so the engine may be null here. The control is
    // taken off the engine while both still exist, before the base class clears up.
    if (engine_) engine_->SetActiveMehrSpurControl(nullptr);
    FinalizeUnit_ZLNK_SpurControl();
    StartupManager_FinalizeUnit("DevicesFormsTest");
    EditingTimelineTest::TearDown();
  }
  // The reference is valid because AddOutputManagers installs a TZLnkManager; with another manager
  // type the cast would give null.
  TZLnkManager& Bus() { return *dynamic_cast<TZLnkManager*>(engine_->ZLnkManager()); }
  TZLNKLampCommand* Fade(int64_t start, int64_t duration, int32_t level) {
    auto* fade = Add<TZLNKLampCommand>(0, start, duration);
    fade->SetDestBrightness(level);
    return fade;
  }
  // The whole lane painted into an image of the track's size.
  QImage Paint() {
    // The image is exactly as large as the track, so a track column or row is also the image's
    // pixel index and needs no offset.
    QImage image(track_->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(kBackground);
    QPainter painter(&image);
    TTrackCanvas canvas(painter, image.rect());
    track_->PaintCommands(canvas);
    return image;
  }
  // The same on a pixmap, whose pixels the track cannot reach: it gathers into a layer.
  QImage PaintOnAPixmap() {
    QPixmap pixmap(track_->size());
    pixmap.fill(kBackground);
    QPainter painter(&pixmap);
    TTrackCanvas canvas(painter, pixmap.rect());
    track_->PaintCommands(canvas);
    // The painter must let go of the pixmap before the pixels are read back.
    painter.end();
    return pixmap.toImage();
  }
  int H() const { return track_->height(); }

  // Made through control_, so the fixture does not delete it.
  TZLNKSpurControl* track_ = nullptr;
};

// A command finds its track through the class descriptor, and the registry finds the same
// descriptor by name. If the two disagreed, a command would look for a track of a class that the
// timeline does not hold.
TEST_F(ZLNKSpurControlTest, TheCommandsAndTheTrackNameOneRegisteredClass) {
  const TTrackClassDescriptor* trackClass = &TZLNKSpurControl::ClassDescriptor();
  EXPECT_EQ(TZLNKRelaisCommand::ClassDescriptor().GetSpurControlClass(), trackClass);
  EXPECT_EQ(FindTrackClassByName("TZLNKSpurControl"), trackClass);
  EXPECT_EQ(TZLNKSpurControl::ClassDescriptor().GetTrackTypeName(), "Z-LNK");
  // The highest address, not the count: addresses 0 to 63 make the 64 entries that the address
  // chooser lists as A0 to D15.
  EXPECT_EQ(TZLNKSpurControl::ClassDescriptor().GetMaxTrackAddress(), 63);
  EXPECT_EQ(TZLNKSpurControl::ClassDescriptor().GetCommandClassCount(), 7);
  auto* flash = Add<TZLNKFlashCommand>(0, 2 * kSecond, kSecond);
  auto* ir = Add<TZLNKIRCommand>(0, 3 * kSecond, 0);
  EXPECT_EQ(track_->GetCommandListByIndex(TZLNKSpurControl::ListFade, 0), flash->CommandList());
  EXPECT_EQ(track_->GetCommandListByIndex(TZLNKSpurControl::ListIR, 0), ir->CommandList());
  EXPECT_EQ(control_->FindTrack(flash->GetSpurControlClass(), 0, false), track_);
  // Finalizing swaps the descriptor behind ZLNKSpurControlClass for another one, which is still
  // found under the same name. Initializing again must bring back the track's own descriptor, and
  // it also leaves the unit as TearDown expects it.
  FinalizeUnit_ZLNK_SpurControl();
  EXPECT_NE(&ZLNKSpurControlClass(), trackClass);
  EXPECT_EQ(FindTrackClassByName("TZLNKSpurControl"), &ZLNKSpurControlClass());
  InitUnit_ZLNK_SpurControl();
  EXPECT_EQ(&ZLNKSpurControlClass(), trackClass);
}

TEST_F(ZLNKSpurControlTest, FadesDrawTheirCurveTheLevelTheyHoldAndAFadeThatChangesNothingIsCrossed) {
  Fade(1 * kSecond, kSecond, 100);
  Fade(3 * kSecond, kSecond, 0);
  Fade(5 * kSecond, kSecond, 60);
  QImage image = Paint();
  const int base = H() - 2;
  // Turns a level into a pixel row, counted up from the bottom. On a track 100 pixels high base is
  // 98, so level 100 lies at 98 - 97 = 1 and level 40 at 98 - 38 = 60, since the division drops
  // the remainder.
  auto row = [&](int level) { return base - level * (H() - 3) / 100; };
  // Rising, then held at 100 up to the next fade; falling and nothing after it; 60 held to the edge.
  EXPECT_EQ(image.pixelColor(X(1.5 * kSecond), base), kYellow);
  // Halfway up the rise the curve is still well below 90, so this row is untouched although the
  // base row of the same column is filled.
  EXPECT_EQ(image.pixelColor(X(1.5 * kSecond), row(90)), kBackground);
  EXPECT_EQ(image.pixelColor(X(2.5 * kSecond), row(95)), kYellow);
  EXPECT_EQ(image.pixelColor(X(3.5 * kSecond), row(40)), kYellow);
  // A held level of 0 draws nothing, not even in the base row.
  EXPECT_EQ(image.pixelColor(X(4.5 * kSecond), base), kBackground);
  EXPECT_EQ(image.pixelColor(X(6.5 * kSecond), row(55)), kYellow);
  EXPECT_EQ(image.pixelColor(X(6.5 * kSecond), row(65)), kBackground);
  // No fade follows the last one, so its held level has to reach the right edge of the track.
  EXPECT_EQ(image.pixelColor(track_->width() - 2, row(55)), kYellow);

  // 40 % after 40 %: a box with a silver cross.
  auto* first = Add<TZLNKLampCommand>(3, 1 * kSecond, kSecond);
  first->SetDestBrightness(40);
  Add<TZLNKLampCommand>(3, 3 * kSecond, 2 * kSecond)->SetDestBrightness(40);
  track_->SetAddress(3);
  image = Paint();
  int silver = 0;
  // Looks above the row of level 40, where the filled level itself cannot reach. The count is
  // compared with a threshold because the exact number of cross pixels depends on the zoom and the
  // height.
  for (int x = X(3 * kSecond); x <= X(5 * kSecond); ++x)
    for (int y = 0; y < row(40); ++y) silver += image.pixelColor(x, y) == kSilver;
  EXPECT_GT(silver, 150);
}

TEST_F(ZLNKSpurControlTest, ZoomedOutAFadeInsideTheNextOnesColumnIsLeftOutUnlessSelected) {
  // Zoomed out to a second a column, four fades in one column; the last holds its level after it.
  control_->SetViewLengthAndStart(int64_t(track_->width()) * kSecond, 0);
  const int64_t t0 = track_->PixelToTime(100, false);
  std::vector<TZLNKLampCommand*> fades;
  // The fades start 0, 0.1, 0.2 and 0.3 s after t0, last 0.05 s each and go to 20, 30, 40 and 50
  // %.
  for (int i = 0; i < 4; ++i) fades.push_back(Fade(t0 + i * kSecond / 10, kSecond / 20, 20 + 10 * i));
  const int32_t x = track_->TimeToPixel(false, t0);
  // A precondition of the test: the last fade ends at t0 + 0.35 s and must still fall into the
  // column where the first one starts. Otherwise no fade would be hidden by the next.
  ASSERT_EQ(x, track_->TimeToPixel(false, t0 + 3 * kSecond / 10 + kSecond / 20));
  fades[1]->SetSelected(true);
  const QImage image = Paint();
  // PixelStart serves as the trace of drawing: a drawn fade gets its column, a skipped one keeps
  // 0. Column x lies near 100, so the two cannot be mixed up.
  EXPECT_EQ(fades[0]->PixelStart, 0);  // left out
  EXPECT_EQ(fades[1]->PixelStart, x);
  EXPECT_EQ(fades[2]->PixelStart, 0);
  EXPECT_EQ(fades[3]->PixelStart, x);  // the last one of the column is drawn
  const int base = H() - 2;
  // Five columns further on, level 45 is yellow because the last fade holds 50 there. Leaving out
  // its neighbours must not lose the level that stays.
  EXPECT_EQ(image.pixelColor(x + 5, base - 45 * (H() - 3) / 100), kYellow);
}

// Gathering is a faster way to the same picture, so drawing each command in turn is the reference.
// The commands are mixed so that the order of drawing matters: where two overlap, a part painted
// too early or too late changes pixels.
TEST_F(ZLNKSpurControlTest, GatheredDrawingGivesThePictureOfDrawingEachCommandInTurn) {
  // Dense, touching and overlapping commands of every gathered kind, some selected, with
  // no-change fades, labelled transports and standby patterns between them.
  for (int i = 0; i < 240; ++i) {
    // A command starts every quarter second, so the 240 of them fill one minute.
    const int64_t t = i * kSecond / 4;
    switch (i % 6) {
      case 0:
      // The length varies against the quarter-second grid: at i = 0 the fade lasts 1/2 s and runs
      // over its follower, at i = 7 it lasts 1/4 s and just touches it. The remainder by 101 lets
      // the level take both ends, 0 and 100.
      case 1: Fade(t, kSecond / (i % 5 + 2), (i * 37) % 101)->SetSelected(i % 17 == 0); break;
      case 2: Fade(t, kSecond / 8, (i * 53) % 101); break;
      case 3: {
        auto* transport = Add<TZLNKTransportCommand>(0, t, kSecond / 5);
        transport->SetSlideNr(i % 80);
        transport->SetSelected(i % 19 == 0);
        break;
      }
      case 4: Add<TZLNKShutterCommand>(0, t, kSecond / (i % 3 + 2))->SetSelected(i % 23 == 0); break;
      default: Add<TZLNKStandbyCommand>(0, t, i % 4 == 0 ? kSecond / 3 : 0); break;
    }
  }
  // Sparse transports between fades and short shutters; zoomed out, many one column wide.
  for (int i = 0; i < 120; ++i) {
    const int64_t t = i * kSecond * 7 / 10;
    // Starts are 0.7 s apart. Every sixth command is a transport, so one comes each 4.2 s; the odd
    // ones are shutters of 0.1 s and the rest are fades, which leaves gaps between neighbours at
    // the finer zooms.
    if (i % 6 == 0) Add<TZLNKTransportCommand>(1, t, 0);
    else if (i % 2 == 1) Add<TZLNKShutterCommand>(1, t, kSecond / 10);
    else Add<TZLNKLampCommand>(1, t, kSecond / 2)->SetDestBrightness((i * 29) % 101);
  }
  // As long as the widest view below, which shows 5 s in each column over the full width, so that
  // view still lies within the project.
  project_->SetLength(int64_t(track_->width()) * 5 * kSecond);
  control_->SetMax(project_->GetLength());
  for (const int32_t address : {0, 1})
    for (const int64_t perColumn : {kSecond / 100, kSecond / 10, kSecond / 3, 2 * kSecond, 5 * kSecond}) {
      SCOPED_TRACE(testing::Message() << "address " << address << ", " << perColumn << " a column");
      track_->SetAddress(address);
      // Makes one column stand for exactly perColumn of time, whatever width the track has.
      control_->SetViewLengthAndStart(int64_t(track_->width()) * perColumn, 0);
      // Gather is a static switch shared by all tracks, so each round sets it back to true before
      // it ends. Both pictures are painted from the same commands and view, and nothing but the
      // switch differs.
      TZLNKPaintBatch::Gather = false;
      const QImage inTurn = Paint();
      TZLNKPaintBatch::Gather = true;
      // Compares the whole pictures with no tolerance, so a single differing pixel fails the
      // round.
      EXPECT_TRUE(Paint() == inTurn);
    }
}

TEST_F(ZLNKSpurControlTest, GatheredDrawingKeepsCutShuttersInProgressIconsOnImagesPixmapsAndTheWidget) {
  // Shutters cut by the next one over held fades, overlapping transports with their
  // afterglow, a standby pattern, fades in progress reaching under the next one, and a fade
  // whose next one lies far right of the view.
  std::vector<TCustomCommand*> inProgress;
  for (int i = 0; i < 90; ++i) {
    const int64_t t = i * kSecond / 2;
    Fade(t, kSecond / 3, (i * 41) % 101);
    // The three shutters start 0, 0.1 and 0.2 s after t and end at about 0.5, 0.74 and 0.99 s, so
    // each of the first two is still running when the next one cuts it. The last also runs over
    // the fade that starts at 0.5 s.
    if (i % 3 == 0)
      for (int k = 0; k < 3; ++k) Add<TZLNKShutterCommand>(0, t + k * kSecond / 10, kSecond / 2 + k * kSecond / 7);
    if (i % 4 == 1) Add<TZLNKTransportCommand>(0, t, kSecond / 3)->SetSlideNr(i % 90);
    // Starts 0.05 s before the fade of the same step. The first such i is 2, where t is 1 s, so
    // the start never becomes negative.
    if (i % 4 == 2) Add<TZLNKTransportCommand>(0, t - kSecond / 20, kSecond * 2);
    if (i % 15 == 7) Add<TZLNKStandbyCommand>(0, t, kSecond / 4);
    // Starts 0.25 s after t and lasts 0.4 s, so it ends at t + 0.65 s, beyond the next fade's
    // start at t + 0.5 s. This happens at i = 5, 16, 27 and so on up to 82, which gives eight
    // commands.
    if (i % 11 == 5) inProgress.push_back(Fade(t + kSecond / 4, kSecond * 2 / 5, 100 - i));
  }
  // An icon over the whole rectangle: its order against the parts around it shows.
  SetProgressIconPainter([](uint8_t, const TRect& r, TTrackCanvas& canvas) {
    // A QRect made of two corner points includes both of them, so the Right column and the Bottom
    // row are filled as well. The colour is opaque, so painting the icon before or after its
    // neighbours gives different pixels.
    canvas.Painter.fillRect(QRect(QPoint(r.Left, r.Top), QPoint(r.Right, r.Bottom)), QColor(255, 0, 255));
  });
  Store().ClearInProgress(inProgress[0]);  // an edit of these runs
  for (TCustomCommand* command : inProgress) ASSERT_TRUE(Store().SetCommandInProgress(command, 4));
  Fade(400 * kSecond, kSecond, 50);
  project_->SetLength(500 * kSecond);
  control_->SetMax(project_->GetLength());
  // The second start, 7 1/3 s, is not a whole number of columns at any of these zooms; at 1/10 s a
  // column it is 73.33. The commands are therefore also compared where the view cuts in at a
  // fraction of a column.
  for (const int64_t perColumn : {kSecond / 200, kSecond / 40, kSecond / 10, kSecond / 2})
    for (const int64_t start : {int64_t(0), 7 * kSecond + kSecond / 3}) {
      SCOPED_TRACE(testing::Message() << perColumn << " a column from " << start);
      control_->SetViewLengthAndStart(int64_t(track_->width()) * perColumn, start);
      Settle();
      TZLNKPaintBatch::Gather = false;
      const QImage inTurn = Paint();
      // The widget's own paint event is a third way to the screen, besides the image and the
      // pixmap. Each target is compared with its own reference, not with the other targets.
      const QImage widgetInTurn = track_->grab().toImage();
      const QImage pixmapInTurn = PaintOnAPixmap();
      TZLNKPaintBatch::Gather = true;
      EXPECT_TRUE(Paint() == inTurn);
      EXPECT_TRUE(track_->grab().toImage() == widgetInTurn);
      EXPECT_TRUE(PaintOnAPixmap() == pixmapInTurn);
    }
  Store().ClearInProgress(nullptr);
  // The icon painter is set through a free function and not on the fixture, so it would stay in
  // place for later tests if it were not taken back.
  SetProgressIconPainter(nullptr);
}

TEST_F(ZLNKSpurControlTest, ACurveScrolledByWholeColumnsMovesByThemAfterAnyEarlierPaint) {
  // A rising fade and a falling one; the view moves 30 columns on, and back.
  Fade(1 * kSecond, 2 * kSecond, 100);
  Fade(4 * kSecond, 3 * kSecond, 10);
  const QImage at0 = Paint();
  // The view keeps one kPixel of time in each column and starts 30 columns later, so what stood in
  // column c now stands in column c - 30.
  control_->SetViewLengthAndStart(int64_t(track_->width()) * kPixel, 30 * kPixel);
  Settle();
  const QImage at30 = Paint();
  // Compares the part that both views show. The 30 columns at the right edge came into view with
  // the scroll and have no counterpart in the first picture.
  EXPECT_TRUE(at30.copy(0, 0, at30.width() - 30, at30.height()) == at0.copy(30, 0, at0.width() - 30, at0.height()));
  control_->SetViewLengthAndStart(int64_t(track_->width()) * kPixel, 0);
  Settle();
  // Returning to the start must give the first picture exactly, so nothing kept from the scrolled
  // paint may show up here.
  EXPECT_TRUE(Paint() == at0);
}

TEST_F(ZLNKSpurControlTest, TransportsShowTheirAfterglowAndLabelShuttersRelaysAndCutStrings) {
  auto* transport = Add<TZLNKTransportCommand>(0, 1 * kSecond, 0);
  transport->SetIsRelative(true);
  transport->SetChainValues(0, 1);
  auto* tray = Add<TZLNKTransportCommand>(0, 6 * kSecond, 0);
  tray->SetChainValues(255, 0);
  // Marks the device's transport chain as out of date. Without it the paint below would have no
  // reason to work out the slide number and duration checked next.
  Bus().GetDevice(0).TransportStatesChanged = true;
  QImage image = Paint();
  EXPECT_EQ(transport->SlideNr(), 1);  // the chain was recomputed before painting
  // The command was added with duration 0; the recomputed transport lasts 1.8 s and so covers 1.0
  // to 2.8 s. The pixel at 1.4 s lies inside that span.
  EXPECT_EQ(transport->Duration(), 18 * kSecond / 10);
  EXPECT_EQ(image.pixelColor(X(1.4 * kSecond), 8), kBlack) << "the afterglow";
  bool label = false;
  for (int x = X(1.8 * kSecond); x < X(2.8 * kSecond); ++x)
    for (int y = 0; y < 14; ++y) {
      const QColor c = image.pixelColor(x, y);
      // Text edges blend with the ground, so any clearly yellowish pixel counts instead of the
      // exact colour. The search covers the top 14 rows of the transport's second part, from 1.8
      // to 2.8 s.
      label |= c.red() > 200 && c.green() > 200 && c.blue() < 100;
    }
  EXPECT_TRUE(label) << "a relative transport's number in yellow";

  // Relays: the rows of closed relays are grey up to the next relay command.
  using R = TZLNKRelaisCommand;
  auto* closing = Add<R>(1, 2 * kSecond, 0);
  closing->SetRelayAction(1, R::Close);
  Add<R>(1, 4 * kSecond, 0)->SetRelayAction(1, R::Open);
  Bus().GetDevice(1).RelayStatesChanged = true;
  track_->SetAddress(1);
  image = Paint();
  // Four relays share the height. On a track 100 pixels high r is 24, so the middle of relay index
  // 1 is row 36 and that of index 0 is row 12.
  const int r = (H() - 1) / 4;
  EXPECT_EQ(image.pixelColor(X(3 * kSecond), r + r / 2), kGrey);
  // Relay index 0 was never given an action, so its row stays empty while its neighbour is closed.
  EXPECT_EQ(image.pixelColor(X(3 * kSecond), r / 2), kBackground);
  EXPECT_EQ(image.pixelColor(X(5 * kSecond), r + r / 2), kBackground);

  // An RS-232 string cut by the next one: a black cross over its bar.
  auto* serial = Add<TZLNKRS232Command>(2, 1 * kSecond, 0);
  serial->SetData({1, 2, 3, 4, 5}, 20);
  Add<TZLNKRS232Command>(2, 2 * kSecond, 0);
  track_->SetAddress(2);
  image = Paint();
  // The two diagonals of a cross meet halfway along the bar, so the column midway between the two
  // strings must hit black somewhere in the bottom rows.
  const int xm = X(1 * kSecond) + (X(2 * kSecond) - X(1 * kSecond)) / 2;
  bool cross = false;
  for (int y = H() - 10; y < H(); ++y) cross |= image.pixelColor(xm, y) == kBlack;
  EXPECT_TRUE(cross);
}

}  // namespace

namespace {

// The same set-up under its own suite name, for the tests of the track's header controls.
class ZLNKTrackHeaderTest : public ZLNKSpurControlTest {};

TEST_F(ZLNKTrackHeaderTest, ADeviceTurningIntoARelayAdapterRebuildsTheHeader) {
  EXPECT_EQ(track_->ShownDeviceClass(), zdcProjector);
  EXPECT_NE(track_->OutputEdit(), nullptr);
  EXPECT_NE(track_->TrayEdit(), nullptr);
  EXPECT_NE(track_->BrightnessSlider(), nullptr);
  EXPECT_EQ(track_->RelayButtons()[0], nullptr);
  EXPECT_EQ(track_->DeviceTypeLabel()->text(), "not detected");
  Bus().GetDevice(0).SetDeviceClass(zdcRelay);
  // Changing the device class does not touch the header by itself here; this call compares and
  // rebuilds. The controls are then fetched again through the accessors, which give null for those
  // the new class does not have.
  track_->UpdateHeaderAndCursor();
  EXPECT_EQ(track_->OutputEdit(), nullptr);
  EXPECT_EQ(track_->TrayEdit(), nullptr);
  EXPECT_EQ(track_->BrightnessSlider(), nullptr);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(track_->RelayButtons()[size_t(i)], nullptr);
    // The buttons stand 33 pixels apart, at 0, 33, 66 and 99. The hints count from 1 while the
    // array counts from 0.
    EXPECT_EQ(track_->RelayButtons()[size_t(i)]->x(), i * 33);
    EXPECT_EQ(track_->RelayButtons()[size_t(i)]->toolTip(), QString("State of relays %1").arg(i + 1));
  }
  Bus().GetDevice(0).SetDeviceClass(zdcSerial);
  track_->UpdateHeaderAndCursor();
  EXPECT_EQ(track_->RelayButtons()[0], nullptr);
  EXPECT_NE(track_->StatusLabel(), nullptr);
}

// The selection on the bus forms the group that a header control drives, but it counts for this
// track just while the track's own device belongs to it.
TEST_F(ZLNKTrackHeaderTest, LiveControlsDriveEveryGroupedDeviceAndNothingWhilePlaying) {
  for (int32_t d : {0, 1, 2}) Bus().GetDevice(d).SetSelected(true);
  EXPECT_EQ(track_->GroupedDevices(), (std::vector<int32_t>{0, 1, 2}));
  // What was sent is what the manager mirrors from the frames it writes.
  track_->BrightnessMovedByUser(40);
  for (int32_t d : {0, 1, 2}) EXPECT_EQ(Bus().GetDevice(d).LastSentBrightness(), 40) << d;
  EXPECT_EQ(Bus().GetDevice(3).LastSentBrightness(), 0);
  // The track's own device not selected: only it.
  Bus().GetDevice(0).SetSelected(false);
  track_->BrightnessMovedByUser(70);
  EXPECT_EQ(Bus().GetDevice(0).LastSentBrightness(), 70);
  // Devices 1 and 2 are still selected, yet they keep the 40 from before: once device 0 has left
  // the selection, the slider no longer reaches them.
  EXPECT_EQ(Bus().GetDevice(1).LastSentBrightness(), 40);
  // While the show plays the header sends nothing.
  engine_->SetTransportState(3);
  track_->BrightnessMovedByUser(90);
  EXPECT_EQ(Bus().GetDevice(0).LastSentBrightness(), 70);
  engine_->SetTransportState(1);
}

TEST_F(ZLNKTrackHeaderTest, TrayAndOutputEditsStepAndTakeTypedNumbersForTheGroup) {
  for (int32_t d : {0, 1}) Bus().GetDevice(d).SetSelected(true);
  Bus().GetDevice(0).SetTraySize(10);
  Bus().GetDevice(1).SetTraySize(10);
  // Typed 4: a step of 4 from the track device's position, for each grouped device.
  track_->TrayEntered("4");
  // Device 0 stands at 0, so the typed 4 is a step of 4, and device 1 takes the same step from its
  // own 0.
  EXPECT_EQ(Bus().GetDevice(0).LastSentSlidePosition(), 4);
  EXPECT_EQ(Bus().GetDevice(1).LastSentSlidePosition(), 4);
  Bus().GetDevice(1).SetSelected(false);
  track_->TrayStepped(true);
  EXPECT_EQ(Bus().GetDevice(0).LastSentSlidePosition(), 5);
  EXPECT_EQ(Bus().GetDevice(1).LastSentSlidePosition(), 4);
  Bus().GetDevice(1).SetSelected(true);
  // Typed past the tray: at most its size; stepped: one past it at most.
  track_->TrayEntered("12");
  // Device 0 stands at 5 and device 1 at 4, so a typed 12 is a step of 7. That gives 12 and 11,
  // each then cut to the tray size of 10. Cutting the 12 to 10 first would make the step 5 and
  // leave device 1 at 9.
  EXPECT_EQ(Bus().GetDevice(0).LastSentSlidePosition(), 10);
  EXPECT_EQ(Bus().GetDevice(1).LastSentSlidePosition(), 10);
  track_->TrayStepped(true);
  track_->TrayStepped(true);
  // Two steps from 10 end at 11 and not at 12, so the second one is held at the limit.
  EXPECT_EQ(Bus().GetDevice(0).LastSentSlidePosition(), 11);
  track_->TrayEntered("-3");
  EXPECT_EQ(Bus().GetDevice(0).LastSentSlidePosition(), 0);
  // The output typed with its percent sign; only devices whose output differs are sent.
  Bus().GetDevice(1).SetOutput(60);
  track_->OutputEntered("60%");
  EXPECT_EQ(Bus().GetDevice(0).Settings().Output, 60);
  EXPECT_EQ(Bus().GetDevice(0).LastSentBrightness(), 60);
  // Device 1 is in the group but already had the output 60, so nothing was sent to it. Its last
  // sent brightness of 0 shows that.
  EXPECT_EQ(Bus().GetDevice(1).LastSentBrightness(), 0);
  engine_->SetTransportState(3);
  track_->TrayEntered("7");
  EXPECT_EQ(Bus().GetDevice(0).LastSentSlidePosition(), 0);
  engine_->SetTransportState(1);
}

TEST_F(ZLNKTrackHeaderTest, AProjectorsStatusLinesFollowTheTypeInTheHints) {
  TZLNKDevice& device = Bus().GetDevice(0);
  device.NoResponse = true;
  device.Lamp2Defect = true;
  device.StandbyOn = true;
  track_->UpdateAddressDisplay();
  const QString hint = "Scanned devicetype: not detected  \r\n ERROR: No projector connected or connected projector "
                       "is switched off.\r\n Lamp2 is defect.\r\n Standby-mode is on.";
  EXPECT_EQ(track_->DeviceTypeLabel()->text(), "not detected");
  EXPECT_EQ(track_->DeviceTypeLabel()->toolTip(), hint);
  // The name button ends with the same text as the type label, so the hint is compared as a whole,
  // including its two blanks after the type and its line breaks.
  EXPECT_TRUE(track_->GetNameButton()->toolTip().endsWith("\r\n " + hint));
  EXPECT_TRUE(track_->GetHeaderPanel()->toolTip().contains(" [0]\r\n Scanned devicetype"));
  // A jam before no answer; both lamps in one line; adapters have no status lines.
  device.MotorError = true;
  device.Lamp1Defect = true;
  track_->UpdateAddressDisplay();
  EXPECT_TRUE(track_->DeviceTypeLabel()->toolTip().contains("JAM"));
  // NoResponse is still set; the jam line takes its place instead of standing next to it.
  EXPECT_FALSE(track_->DeviceTypeLabel()->toolTip().contains("No projector"));
  EXPECT_TRUE(track_->DeviceTypeLabel()->toolTip().contains("Both lamps are defect. Change lamps!"));
  device.SetDeviceClass(zdcRelay);
  track_->UpdateAddressDisplay();
  // The error flags are all still set on the device, but a relay adapter's hint stops after its
  // type.
  EXPECT_EQ(track_->DeviceTypeLabel()->toolTip(), "Scanned devicetype: not detected  ");
}

TEST_F(ZLNKTrackHeaderTest, TheOutputReadsOnRedBelowFullAndTheChooserListsTheUsableAddresses) {
  Bus().GetDevice(0).SetOutput(80);
  track_->UpdateAddressDisplay();
  EXPECT_EQ(track_->OutputEdit()->text(), "80%");
  EXPECT_NE(track_->OutputEdit()->styleSheet().indexOf("red"), -1);
  Bus().GetDevice(0).SetOutput(100);
  track_->UpdateAddressDisplay();
  EXPECT_EQ(track_->OutputEdit()->styleSheet().indexOf("red"), -1);

  EXPECT_EQ(track_->BusAddressButton()->text(), "A0");
  TForm_SelectZLNKAddressDLG chooser;
  // A text that is no bus address is refused with false.
  EXPECT_FALSE(chooser.Populate("?"));
  ASSERT_TRUE(chooser.Populate("B3"));
  ASSERT_EQ(chooser.ListBox_AvailableAddresses->count(), 64);
  EXPECT_EQ(chooser.ListBox_AvailableAddresses->item(0)->text(), "A0");
  EXPECT_EQ(chooser.ListBox_AvailableAddresses->item(63)->text(), "D15");
  EXPECT_EQ(chooser.ChosenText(), "B3");
  // Sixteen addresses belong to each letter, so B3 is row 1 * 16 + 3 = 19. The row equals the
  // address number, which the scan test below relies on when it picks row 1 for A1.
  EXPECT_EQ(chooser.ListBox_AvailableAddresses->currentRow(), 19);
}

// "100%" stands whole in the output edit (a frameless line edit keeps 2 px either side),
// from its first character; the yellow slide number is on dark ground.
TEST_F(ZLNKTrackHeaderTest, TheOutputShowsAWholeHundredPercentAndTheSlideNumberIsOnDarkGround) {
  Bus().GetDevice(0).SetOutput(100);
  track_->UpdateAddressDisplay();
  TMouseUpDownEdit* output = track_->OutputEdit();
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->text(), "100%");
  EXPECT_LE(output->fontMetrics().horizontalAdvance("100%") + 4, output->width());
  EXPECT_EQ(output->cursorPosition(), 0);
  ASSERT_NE(track_->TrayEdit(), nullptr);
  EXPECT_NE(track_->TrayEdit()->styleSheet().indexOf("background-color: black"), -1);
  // The two edits must not overlap: the tray edit starts where the output edit ends, or further
  // right.
  EXPECT_GE(track_->TrayEdit()->x(), output->x() + output->width());
}

TEST_F(ZLNKTrackHeaderTest, TheIconFollowsTheDeviceClassAndTheProjectorsState) {
  TZLNKDevice& device = Bus().GetDevice(0);
  EXPECT_EQ(track_->IconName(), "IC_TRACK_ZLNKDEVICE_PROJEKTOR");
  // One row sets all seven states. In the upper rows the states of lower rank are set as well,
  // which proves the ranking: no answer beats standby, standby beats defective lamps, and high
  // light beats low.
  struct TCase {
    bool jam, noAnswer, standby, lamp1, lamp2, high, low;
    const char* icon;
  };
  // The first row of the table that applies wins.
  const TCase cases[] = {
      {true, true, true, true, true, true, true, "PROJEKTOR_FATALERROR"},
      {false, true, true, true, true, true, true, "PROJEKTOR_OFF"},
      {false, false, true, true, true, true, true, "PROJEKTOR_STANDBYACTIVE"},
      {false, false, false, true, true, true, true, "PROJEKTOR_L12DEF"},
      {false, false, false, true, false, true, true, "PROJEKTOR_L1DEF_HIGHLIGHT"},
      {false, false, false, false, true, true, false, "PROJEKTOR_L2DEF_HIGHLIGHT"},
      {false, false, false, false, false, true, true, "PROJEKTOR_HIGHLIGHT"},
      {false, false, false, true, false, false, true, "PROJEKTOR_L1DEF_ECONOMYLIGHT"},
      {false, false, false, false, true, false, true, "PROJEKTOR_L2DEF_ECONOMYLIGHT"},
      {false, false, false, false, false, false, true, "PROJEKTOR_ECONOMYLIGHT"},
      {false, false, false, true, false, false, false, "PROJEKTOR_L1DEF"},
      {false, false, false, false, true, false, false, "PROJEKTOR_L2DEF"},
      {false, false, false, false, false, false, false, "PROJEKTOR"},
  };
  // Each round writes all seven flags, so nothing is left over from the round before.
  for (const TCase& c : cases) {
    device.MotorError = c.jam;
    device.NoResponse = c.noAnswer;
    device.StandbyOn = c.standby;
    device.Lamp1Defect = c.lamp1;
    device.Lamp2Defect = c.lamp2;
    device.HighLightOn = c.high;
    device.LowLamp = c.low;
    track_->UpdateAddressDisplay();
    EXPECT_EQ(track_->IconName(), std::string("IC_TRACK_ZLNKDEVICE_") + c.icon);
    EXPECT_FALSE(ZLNKHeaderPicture(track_->IconName()).isNull()) << c.icon;
  }
  // The last projector case left all flags cleared, so the icon of an adapter follows from its
  // class here.
  for (const auto& [deviceClass, icon] : {std::pair{zdcAnalog, "0TO10V_ADAPTER"}, std::pair{zdcRelay, "RELAIS_ADAPTER"},
                                          std::pair{zdcSerial, "RS232_ADAPTER"}, std::pair{zdcInfrared, "IRA_ADAPTER"}}) {
    device.SetDeviceClass(deviceClass);
    track_->UpdateAddressDisplay();
    EXPECT_EQ(track_->IconName(), std::string("IC_TRACK_ZLNKDEVICE_") + icon);
    EXPECT_FALSE(ZLNKHeaderPicture(track_->IconName()).isNull()) << icon;
  }
}

TEST_F(ZLNKTrackHeaderTest, TheEnabledButtonsGlyphAndHintTellTheDevicesState) {
  // COM1 is mapped to a pseudo-terminal, so the port can really be opened and closed without
  // hardware.
  devtest::TPty line;
  WriteGlobalString("SerialPorts", "COM1", line.Path());
  Bus().SetBlockCOMNumber(0, 1);
  struct TCase {
    bool enabled, portOpen, standbySent, globalStandby;
    uint8_t deviceClass;
    const char* glyph;
    const char* hint;
  };
  // The last row is disabled with its port closed and still shows the global standby, so that
  // state outranks both. The hint for a port error ends at an open bracket because more text
  // follows it, and so the hints are compared by their beginning.
  const TCase cases[] = {
      {true, true, false, false, zdcProjector, "BM_BUTTON_ENABLED",
       "Device is enabled\r\n (Projector will transport to zero and lamp will be switched off,\r\n  EKTAPRO\u00B4s enter "
       "standby-mode)"},
      {true, true, false, false, zdcAnalog, "BM_BUTTON_ENABLED", "Device is enabled"},
      {false, true, false, false, zdcProjector, "BM_BUTTON_DISABLED", "Device is disabled"},
      {true, true, true, false, zdcProjector, "BM_BUTTON_DEVICESTANDBY",
       "Device is enabled, but a \"standby-command\" is active"},
      {true, false, false, false, zdcProjector, "BM_BUTTON_COM_ERROR",
       "Device is enabled, but the selected COM-port is not OK ("},
      {false, false, false, true, zdcProjector, "BM_BUTTON_GLOBALSTANDBY",
       "\"Global-standby-mode\" is active\r\n (Click to switch off \"Global-standby-mode\")"},
  };
  TZLNKDevice& device = Bus().GetDevice(0);
  for (const TCase& c : cases) {
    // Switching the global standby sends to the devices and may open the ports: first.
    Bus().SetGlobalStandby(c.globalStandby);
    device.SetDeviceClass(c.deviceClass);
    track_->SetTrackEnabled(c.enabled);
    if (c.portOpen)
      Bus().OpenPorts();
    else
      Bus().ClosePorts();
    // The glyph depends on the port, so a port in the wrong state would make the checks below
    // meaningless.
    ASSERT_EQ(Bus().IsDevicePortOpen(0), c.portOpen) << c.glyph;
    // Set after the steps above, because what they send to the device could change the standby
    // state remembered for it.
    device.SetLastSentStandby(c.standbySent);
    track_->UpdateHeaderAndCursor();
    EXPECT_EQ(track_->EnabledGlyphName(), c.glyph);
    EXPECT_TRUE(track_->EnabledButton()->toolTip().startsWith(QString::fromUtf8(c.hint))) << c.glyph;
    EXPECT_TRUE(track_->EnabledButton()->text().isEmpty());
    EXPECT_FALSE(track_->EnabledButton()->icon().isNull());
  }
  Bus().SetGlobalStandby(false);
  // The port is closed while the pseudo-terminal behind it still exists; line goes away at the end
  // of the test.
  Bus().ClosePorts();
}

TEST_F(ZLNKTrackHeaderTest, TheFocusControlSendsTheDirectionOfTheDragEachTick) {
  TZLNKDevice& device = Bus().GetDevice(0);
  ASSERT_NE(track_->FocusControl(), nullptr);
  EXPECT_TRUE(track_->FocusControl()->isHidden()) << "no remote-focus type scanned";
  EXPECT_EQ(track_->OutputEdit()->x(), 0);
  // Scanned types are kept by bus address and not by device number, so the device's address is
  // looked up first.
  Bus().ScannedTypes[size_t(Bus().GetDeviceAddress(0))] = 5;
  device.NoResponse = true;
  track_->UpdateAddressDisplay();
  EXPECT_TRUE(track_->FocusControl()->isHidden()) << "no projector answers";
  device.NoResponse = false;
  track_->UpdateAddressDisplay();
  QLabel* focus = track_->FocusControl();
  ASSERT_FALSE(focus->isHidden());
  EXPECT_EQ(focus->geometry(), QRect(0, 17, 17, 16));
  EXPECT_EQ(focus->text(), "<>");
  // The output edit makes room for the 17 pixel wide focus control. It stands at 0 while that
  // control is hidden and at 18 when it shows.
  EXPECT_EQ(track_->OutputEdit()->x(), 18);
  EXPECT_EQ(track_->DeviceTypeLabel()->text(), ZLNKDeviceInfo(5).Name);
  EXPECT_EQ(track_->FocusTimer()->interval(), 100);

  Press(focus, 8, 8);
  EXPECT_TRUE(track_->FocusTimer()->isActive());
  // The screen position of the press is the reference for each tick: the pointer's side of it
  // gives the direction, and the tick puts the pointer back there.
  const QPoint pressed = focus->mapToGlobal(QPoint(8, 8));
  struct TStep {
    int dx;
    const char* text;
    int32_t sent;
  };
  // Only a change of direction is sent; the pointer goes back to the press each tick.
  const TStep steps[] = {{-6, "<<", zdFocusForward}, {-2, "<<", zdFocusForward}, {0, "<>", zdFocusStop},
                         {9, ">>", zdFocusBackward}};
  for (const TStep& s : steps) {
    SetCursorPosForTests(pressed + QPoint(s.dx, 0));
    // The tick is called directly instead of waiting for the 100 ms timer, so each step is exactly
    // one tick.
    track_->FocusTick();
    EXPECT_EQ(focus->text(), s.text) << s.dx;
    EXPECT_EQ(track_->LastFocusCommand(), s.sent) << s.dx;
    EXPECT_EQ(CurrentCursorPos(), pressed);
  }
  Release(focus, 8, 8);
  EXPECT_FALSE(track_->FocusTimer()->isActive());
  // The last step left the drive running backward, so the release itself has to send the stop.
  EXPECT_EQ(track_->LastFocusCommand(), zdFocusStop);
  EXPECT_EQ(focus->text(), "<>");

  // Not while the show plays.
  engine_->SetTransportState(3);
  Press(focus, 8, 8);
  EXPECT_FALSE(track_->FocusTimer()->isActive());
  Release(focus, 8, 8);
  engine_->SetTransportState(1);
  // A relay adapter has none.
  device.SetDeviceClass(zdcRelay);
  track_->UpdateHeaderAndCursor();
  // Null and not just hidden: the rebuilt header of a relay adapter has no focus control at all.
  EXPECT_EQ(track_->FocusControl(), nullptr);
}

// Counts the mouse messages that reach it.
class TZLNKMouseProbe : public QWidget {
 public:
  using QWidget::QWidget;
  int moves = 0, presses = 0, releases = 0;

 protected:
  void mouseMoveEvent(QMouseEvent*) override { ++moves; }
  void mousePressEvent(QMouseEvent*) override { ++presses; }
  void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

TEST_F(ZLNKTrackHeaderTest, AfterTheFocusDragMovesAndRightButtonMessagesAreDroppedFor10ms) {
  Bus().ScannedTypes[size_t(Bus().GetDeviceAddress(0))] = 5;
  track_->UpdateAddressDisplay();
  QLabel* focus = track_->FocusControl();
  ASSERT_FALSE(focus->isHidden());
  TZLNKMouseProbe probe;
  probe.resize(50, 50);
  // Without mouse tracking Qt gives a widget no move messages while no button is held, and the
  // move count would stay 0 for the wrong reason.
  probe.setMouseTracking(true);
  // Sends one move, a right click and a left click after the given wait. If all arrive the counts
  // are 1, 2, 2; if moves and the right button are dropped, just the left click remains and they
  // are 0, 1, 1.
  auto deliver = [&](uint32_t after) {
    probe.moves = probe.presses = probe.releases = 0;
    Wait(after);
    Move(&probe, 5, 5);
    Press(&probe, 5, 5, Qt::RightButton);
    Release(&probe, 5, 5, Qt::RightButton);
    Press(&probe, 5, 5);
    Release(&probe, 5, 5);
    return std::array<int, 3>{probe.moves, probe.presses, probe.releases};
  };
  EXPECT_EQ(deliver(0), (std::array<int, 3>{1, 2, 2})) << "before any drag";
  Press(focus, 8, 8);
  Release(focus, 8, 8);
  EXPECT_EQ(deliver(0), (std::array<int, 3>{0, 1, 1})) << "at the release: the left button alone";
  // The waits add up from the release: 0 + 10 = 10 ms is still inside the time, and 1 ms more is
  // outside it, so the limit itself belongs to the dropping.
  EXPECT_EQ(deliver(10), (std::array<int, 3>{0, 1, 1})) << "10 ms on";
  EXPECT_EQ(deliver(1), (std::array<int, 3>{1, 2, 2})) << "later";
  // A second drag drops them again.
  Press(focus, 8, 8);
  Release(focus, 8, 8);
  EXPECT_EQ(deliver(5), (std::array<int, 3>{0, 1, 1}));
  // Again 5 + 6 = 11 ms after the release, which shows that the second drag started the time anew.
  EXPECT_EQ(deliver(6), (std::array<int, 3>{1, 2, 2}));
}

// The header reads the scan: a projector with a jammed tray on a pseudo-terminal, then the
// bus-address chooser moves the device and scans its new address.
TEST_F(ZLNKTrackHeaderTest, AScannedProjectorWithAMotorErrorShowsItsTypeFocusAndJam) {
  devtest::TPty pty;
  WriteGlobalString("SerialPorts", "COM1", pty.Path());
  Bus().SetBlockCOMNumber(0, 1);
  Bus().SetPortsOpen(true);
  // Answers on the far side of the pseudo-terminal. It is declared after pty and so is destroyed
  // before it.
  devtest::TAnsweringBus adapters(pty.FarSide());
  devtest::TSimulatedAdapter projector = devtest::SimulatedProjector(0, 0x43, 0x10, 0x00);  // Ektapro 4020
  projector.SystemStatus = {0x07, 0xC0, 0x40};  // tray transport motor error
  adapters.Add(projector);
  adapters.Add(devtest::SimulatedAdapter(1, 14, false));  // a relay adapter at A1
  ASSERT_TRUE(Bus().ScanDevice(0));
  // The scan fills the manager and the device; the header takes the result over when it is
  // updated.
  track_->UpdateAddressDisplay();
  EXPECT_EQ(track_->DeviceTypeLabel()->text(), "Ektapro 4020");
  ASSERT_NE(track_->FocusControl(), nullptr);
  EXPECT_FALSE(track_->FocusControl()->isHidden());
  EXPECT_EQ(track_->FocusControl()->pos(), QPoint(0, 17));
  EXPECT_EQ(track_->OutputEdit()->x(), 18) << "the output edit moves right of the focus control";
  EXPECT_TRUE(track_->DeviceTypeLabel()->toolTip().startsWith("Scanned devicetype: Ektapro 4020  Version 3.10"));
  EXPECT_TRUE(track_->DeviceTypeLabel()->toolTip().contains(
      "\r\n FATAL ERROR: Projector indicates JAM. Turn it off and check the tray!"));
  EXPECT_EQ(track_->IconName(), "IC_TRACK_ZLNKDEVICE_PROJEKTOR_FATALERROR");

  // The chooser: A1 picked, the device moves there and that address is scanned.
  QTimer::singleShot(0, [] {
    // ChooseBusAddress blocks in a modal dialog. The zero timer was started before it, so it fires
    // inside the dialog's own event loop, where the chooser is the active modal widget and can be
    // operated.
    auto* chooser = qobject_cast<TForm_SelectZLNKAddressDLG*>(QApplication::activeModalWidget());
    ASSERT_NE(chooser, nullptr);
    chooser->ListBox_AvailableAddresses->setCurrentRow(1);
    chooser->accept();
  });
  // Returns after the lambda has accepted the dialog. The move to A1 and the scan there are
  // finished by then, so the results can be read at once.
  track_->ChooseBusAddress();
  EXPECT_EQ(Bus().GetDeviceAddress(0), 1);
  EXPECT_EQ(Bus().GetScannedType(1), 19);
  EXPECT_EQ(track_->BusAddressButton()->text(), "A1");
  EXPECT_EQ(track_->DeviceTypeLabel()->text(), "Relay adapter");
  // Closes the port while the pseudo-terminal and the simulated adapters are still there.
  Bus().SetPortsOpen(false);
}

}  // namespace
