// Mouse editing on the wave track, by mouse scripts on the offscreen platform with the test's
// own master tick: the grips of a wave reference and their drags (file positions in the
// file's own frames), volume lines and volume points, the body, the insert modes 6, 7 and 8;
// every edit one undo step.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>

#include "audio/AudioTestSupport.h"
#include "audio/DirectSound_Manager.h"
#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/forms/Form_WaveEditor.h"
#include "audio/forms/Wave_SpurControl.h"
#include "audio/forms/WaveEditControl.h"
#include "audio_forms/WaveTrackTestSupport.h"
#include "editor/MouseEditingSupport.h"
#include "foundation/Global_StartupManager.h"

using namespace timelinetest;

namespace {

// Answers the editor's Y-fine question from a plain field, so a test can switch the mode while it
// runs. The other answers stay those of IMehrSpurEditorWindow.
class TWaveMouseEditorWindow : public IMehrSpurEditorWindow {
 public:
  bool IsYFineModeActive() override { return yFine; }
  bool yFine = false;
};

// Drives a wave track with scripted mouse events and then reads the commands, the cursor and the
// undo list. One pixel is 10 ms, so a command starting at 1 s begins at column 100. The track is
// 100 rows high, with the left channel's line above the middle and the right channel's below it.
// The columns and rows written in the tests rest on these two scales.
class WaveTrackMouseTest : public WaveTrackTimelineTest {
 protected:
  // The base SetUp comes first because engine_ and control_ are used below. The track is made
  // last, when the command classes, the file manager, the mixer and the editor window are in
  // place.
  void SetUp() override {
    WaveTrackTimelineTest::SetUp();
    StartupManager_InitUnit("AudioFormsMouseTest");
    InitUnit_Wave_SpurControl();
    RegisterCommandClasses({&TWaveReferenceCommand::ClassDescriptor(), &TWaveVolumeCommand::ClassDescriptor(),
                            &TTestBoxCommand::ClassDescriptor()});
    GlobalWaveDateiManager = std::make_unique<TGlobalWaveDateiManager>();
    engine_->SetActiveMehrSpurControl(control_);
    auto* mixer = dynamic_cast<TWaveMixer*>(engine_->WaveMixer());
    ASSERT_NE(mixer, nullptr);
    // Address 0 carries track_; address 1 is used by the second track of the Ctrl test.
    for (int32_t a = 0; a < 2; ++a) mixer->SetAddressMuted(a, false);
    SetMehrSpurEditorWindow(&window_);
    track_ = AddWaveTrack(0);
    // Stops here if the layout gives another height, since rows such as 25 for volume 512 hold for
    // 100 rows alone.
    ASSERT_EQ(track_->height(), 100);
  }
  // GoogleTest also runs this after a failed assertion in SetUp, hence the check of engine_. The
  // open-file query is static and may refer to locals of the finished test, and the editor window
  // pointer leads to window_, so both are cleared here.
  void TearDown() override {
    TWaveSpurControl::SetOpenWaveFileQuery(nullptr);
    SetMehrSpurEditorWindow(nullptr);
    if (engine_) engine_->SetActiveMehrSpurControl(nullptr);
    FinalizeUnit_Wave_SpurControl();
    StartupManager_FinalizeUnit("AudioFormsMouseTest");
    WaveTrackTimelineTest::TearDown();
    // Released after the base TearDown, so the manager is still there while the timeline is taken
    // down.
    GlobalWaveDateiManager.reset();
  }
  // A stereo tone (amplitude 20,000 of 32,767) at the rate.
  std::string Tone(double seconds, uint32_t rate) {
    audiotest::TWaveContent tone;
    tone.rate = rate;
    tone.samples = audiotest::Sine(int32_t(seconds * rate), 2, 441, rate, 20000);
    // Rate and whole seconds go into the name, so tones that differ in either do not overwrite
    // each other: 10 s at 48000 becomes tone48000_10.wav. Fractions of a second are cut off and do
    // not tell two files apart.
    const std::string name = "tone" + std::to_string(rate) + "_" + std::to_string(int(seconds)) + ".wav";
    return audiotest::WriteWave(env_.Dir("wave") / name, tone).string();
  }
  TWaveReferenceCommand* Reference(int64_t start, int64_t duration, const std::string& file) {
    auto* c = Add<TWaveReferenceCommand>(0, start, 0);
    // An empty name leaves the command without a file. The duration is set after the file, so the
    // caller's value stands whatever the file's length.
    if (!file.empty()) c->SetWaveFile(file);
    c->SetDuration(duration);
    return c;
  }
  TWaveVolumeCommand* Point(int64_t time, int32_t left, int32_t right) {
    auto* p = Add<TWaveVolumeCommand>(0, time, 0);
    p->SetVolumeL(left);
    p->SetVolumeR(right);
    return p;
  }
  void Focus(std::initializer_list<TCustomCommand*> selected, TCustomCommand* focused) {
    // Selection first, focus second: the named command then holds the focus whatever the selection
    // did to it.
    Select(selected);
    Store().SetFocusedCommand(focused);
  }
  // What a press at the point would start, as hovering there tells (from a neutral place,
  // since a body answers only after a hover that started nothing or a move).
  int32_t Started(QPoint p, Qt::KeyboardModifiers k = {}) {
    // Column 20 is 200 ms, ahead of the commands in the tests that call this, which start at 1 s
    // and 5 s.
    Move(track_, 20, 95);
    Move(track_, p.x(), p.y(), k);
    return control_->GetStartedMouseAction();
  }
  void Click(QPoint p, Qt::KeyboardModifiers k = {}) {
    // Hovers before pressing, as a real mouse would, and releases at the same point, so no drag
    // comes of it. The keys go with all three events.
    Move(track_, p.x(), p.y(), k);
    Press(track_, p.x(), p.y(), Qt::LeftButton, k);
    Wait(20);
    Release(track_, p.x(), p.y(), Qt::LeftButton, k);
  }
  QImage Paint() {
    QImage image(track_->width(), track_->height(), QImage::Format_RGB32);
    // A fixed black ground lets two pictures be compared as a whole, and lets a single pixel be
    // tested for the colour drawn there.
    image.fill(Qt::black);
    QPainter p(&image);
    TTrackCanvas canvas(p, image.rect());
    TCommandStoreAccess access(&Store(), false);
    track_->PaintCommands(canvas);
    return image;
  }
  // The middle is row 50 and volume 1024 reaches the edge, so a volume v stands v * 50 / 1024 rows
  // off the middle. For 768 that is 37 after truncation: row 13 for the left channel and row 87
  // for the right. One row is therefore worth about 20 volume units.
  static int32_t YL(int32_t v) { return TWaveVolumeCommand::LeftLineY(100, v); }
  static int32_t YR(int32_t v) { return TWaveVolumeCommand::RightLineY(100, v); }
  // One undo step more, under that name.
  void ExpectOneStep(int32_t before, const std::string& name) {
    // One undoable edit raises the count by two, so a gesture that left two edits behind would
    // show as four.
    EXPECT_EQ(UndoCount(), before + 2) << name;
    EXPECT_EQ(LastUndoDescription(), name);
  }

  TWaveMouseEditorWindow window_;
  TWaveSpurControl* track_ = nullptr;
};

TEST_F(WaveTrackMouseTest, TheGripsOfAWideSelectedCommandAndItsBody) {
  // 1 s .. 3 s (pixels 100 .. 300), fades of 0.5 s (150, 250), volumes 768: the lines at 13 and 87.
  TWaveReferenceCommand* c = Reference(1 * kSecond, 2 * kSecond, Tone(10, 44100));
  c->SetFadeIn(kSecond / 2);
  c->SetFadeOut(kSecond / 2);
  c->SetVolumeL(768);
  c->SetVolumeR(768);
  Focus({c}, c);
  ASSERT_EQ(YL(768), 13);
  ASSERT_EQ(YR(768), 87);
  // The points lie a few pixels off the edges at 100 and 300 and the fade corners at 150 and 250,
  // so they test the reach of the grips and not just their exact spots. Columns 102 and 200 appear
  // at several rows because the row decides too: at 102 the bottom moves the file position, the
  // middle the start.
  const struct {
    QPoint at;
    int32_t action;
    int16_t cursor;
  } cases[] = {
      {{102, 97}, MouseActionWavePlayFrom, crMovePlayFromPosition},
      {{147, 15}, MouseActionWaveFadeIn, crMoveFadeIn},
      {{148, 85}, MouseActionWaveFadeIn, crMoveFadeIn},
      {{253, 15}, MouseActionWaveFadeOut, crMoveFadeOut},
      {{200, 14}, MouseActionWaveVolumeLeft, crMoveY},
      {{200, 86}, MouseActionWaveVolumeRight, crMoveY},
      {{298, 50}, MouseActionMoveDuration, crMoveDuration},
      {{102, 50}, MouseActionMoveStart, crMoveStartPosition},
      {{200, 50}, MouseActionMoveCommands, crMoveSample},
      {{200, 24}, MouseActionIdle, crDefault},  // inside the outline but beside the waveform
  };
  // For the idle case at row 24: the tone peaks at 20,000 of 32,767, which at volume 768 is about
  // 23 of the 37 rows up to the line. The waveform therefore ends near row 27, and row 24 falls
  // between it and the line at 13.
  for (const auto& k : cases) {
    EXPECT_EQ(Started(k.at), k.action) << k.at.x() << "," << k.at.y();
    if (k.action != MouseActionIdle) {
      EXPECT_EQ(track_->GetWantedCursor(), k.cursor) << k.at.x() << "," << k.at.y();
      EXPECT_EQ(Store().GetFocusedCommand(), c);
    }
  }
  // The focused command shows its grips; without the focus only the outline is drawn.
  Store().SetFocusedCommand(c);
  // The focus is the one thing the test changes between the two pictures, so a difference must
  // come from the grips.
  const QImage focused = Paint();
  Store().SetFocusedCommand(nullptr);
  EXPECT_NE(focused, Paint());
}

TEST_F(WaveTrackMouseTest, ANarrowCommandShowsNoGripsButShiftStillTakesThem) {
  // 100 ms: 10 pixels from x 500.
  TWaveReferenceCommand* c = Reference(5 * kSecond, kSecond / 10, Tone(10, 44100));
  Focus({c}, c);
  // Two pixels inside the start, the same distance at which the wide command offers its start
  // grip.
  EXPECT_EQ(Started({502, 50}), MouseActionMoveCommands) << "the body, no start grip";
  EXPECT_EQ(Started({502, 50}, Qt::ShiftModifier), MouseActionMoveStart);
  const QImage focused = Paint();
  Store().SetFocusedCommand(nullptr);
  EXPECT_EQ(focused, Paint()) << "no grips drawn";
  // The fuchsia outline of a narrow selected command.
  bool fuchsia = false;
  // Column 505 is the middle of the command's ten pixels. The whole column is searched, so the
  // check does not depend on the row of the outline.
  for (int y = 0; y < 100; ++y) fuchsia |= focused.pixelColor(505, y) == QColor(255, 0, 255);
  EXPECT_TRUE(fuchsia);
}

TEST_F(WaveTrackMouseTest, OnlyAPressOnTheWaveformSelectsACommand) {
  TWaveReferenceCommand* tone = Reference(1 * kSecond, 2 * kSecond, Tone(10, 44100));
  // Without a file the waveform is the middle line.
  TWaveReferenceCommand* silent = Reference(5 * kSecond, 2 * kSecond, "");
  // (Each click beside a waveform puts the locator there: the next click keeps away from it.)
  Click({150, 15});
  EXPECT_FALSE(tone->IsSelected()) << "beside the waveform, on the track's background";
  // The tone reaches about 30 rows to either side of row 50 at full volume, so row 40 hits it
  // while row 15 above did not. The command without a file is hit on row 50 and missed on row 40.
  Click({250, 40});
  EXPECT_TRUE(tone->IsSelected());
  Click({600, 40});
  EXPECT_FALSE(silent->IsSelected());
  Click({650, 50});
  EXPECT_TRUE(silent->IsSelected());
  EXPECT_EQ(UndoCount(), 0) << "clicks change nothing";
}

// The start grip moves the start as far as the file position can go, in the file's frames,
// and keeps the end and the fades.
TEST_F(WaveTrackMouseTest, TheStartGripMovesStartAndFilePositionTogether) {
  // Two rates show that the position counts the file's own frames: the same drag of 100 pixels,
  // one second, must give 44100 in one file and 48000 in the other.
  for (const uint32_t rate : {44100u, 48000u}) {
    SCOPED_TRACE(rate);
    TWaveReferenceCommand* c = Reference(2 * kSecond, 4 * kSecond, Tone(10, rate));
    c->SetFadeIn(kSecond / 2);
    c->SetFadeOut(kSecond / 4);
    Focus({c}, c);
    // Read anew in each round, because the undo list keeps the steps of the round before.
    int32_t steps = UndoCount();
    Drag(track_, {200, 50}, {300, 50});
    EXPECT_EQ(c->StartTime(), 3 * kSecond);
    EXPECT_EQ(c->GetPlayFromPosition(), int32_t(rate));
    EXPECT_EQ(c->GetEndTime(), 6 * kSecond);
    EXPECT_EQ(c->GetFadeIn(), kSecond / 2);
    EXPECT_EQ(c->GetFadeOut(), kSecond / 4);
    ExpectOneStep(steps, "Command: Move startposition");

    // Left beyond the file's first frame: it stops where the file starts.
    steps = UndoCount();
    // The mouse goes back 250 pixels, 2.5 s, but just one second of file lies before the current
    // position. The start therefore halts at 2 s instead of following the mouse to 0.5 s.
    Drag(track_, {300, 50}, {50, 50});
    EXPECT_EQ(c->GetPlayFromPosition(), 0);
    EXPECT_EQ(c->StartTime(), 2 * kSecond);
    EXPECT_EQ(c->GetEndTime(), 6 * kSecond);
    ExpectOneStep(steps, "Command: Move startposition");
    // Clears the track for the next rate, which puts its command at the same place. The indexes
    // are rebuilt while the access is still held.
    TCommandStoreAccess access(&Store(), true);
    c->Delete();
    Store().RebuildIndexes(true, true);
  }
}

TEST_F(WaveTrackMouseTest, ThePlayFromGripFollowsTheMouseAndKeepsTheStart) {
  TWaveReferenceCommand* c = Reference(2 * kSecond, 2 * kSecond, Tone(10, 48000));
  Focus({c}, c);
  const int32_t steps = UndoCount();
  // Written out instead of using Drag, because the position is also checked halfway through the
  // movement.
  Move(track_, 200, 97);
  Press(track_, 200, 97);
  EXPECT_EQ(control_->GetMouseAction(), MouseActionWavePlayFrom);
  Wait(250);
  Move(track_, 250, 97);
  EXPECT_EQ(c->GetPlayFromPosition(), 24000);
  Move(track_, 300, 97);
  // At 48000 frames a second, 50 pixels are 24000 frames and 100 pixels 48000. Adding the whole
  // distance from the press to the value already changed would give 72000.
  EXPECT_EQ(c->GetPlayFromPosition(), 48000) << "the mouse's way, not its distance added again";
  Wait(20);
  Release(track_, 300, 97);
  EXPECT_EQ(c->StartTime(), 2 * kSecond);
  EXPECT_EQ(c->Duration(), 2 * kSecond);
  ExpectOneStep(steps, "Wave-command: playfrom position");
}

TEST_F(WaveTrackMouseTest, TheRightButtonOnTheEndGripScalesTheCommandWithItsFades) {
  TWaveReferenceCommand* c = Reference(1 * kSecond, 2 * kSecond, Tone(10, 44100));
  c->SetFadeIn(kSecond / 2);
  Focus({c}, c);
  const int32_t steps = UndoCount();
  Move(track_, 298, 50);
  Press(track_, 298, 50, Qt::RightButton);
  EXPECT_EQ(control_->GetMouseAction(), MouseActionScaleCommands);
  Wait(250);
  // The end follows the pointer to column 400, 4 s, so the length grows from 2 s to 3 s. The same
  // factor of 1.5 takes the fade from 500 ms to 750 ms.
  Move(track_, 400, 50);
  Wait(20);
  Release(track_, 400, 50, Qt::RightButton);
  EXPECT_EQ(c->StartTime(), 1 * kSecond);
  EXPECT_EQ(c->Duration(), 3 * kSecond);
  EXPECT_EQ(c->GetFadeIn(), 750 * ShowTimePerMillisecond) << "the fade scales with the command";
  ExpectOneStep(steps, "Scale command(s)");
}

TEST_F(WaveTrackMouseTest, TheFadeGripsChangeTheFades) {
  TWaveReferenceCommand* c = Reference(1 * kSecond, 3 * kSecond, Tone(10, 44100));
  c->SetFadeIn(kSecond / 2);
  c->SetFadeOut(kSecond / 2);
  Focus({c}, c);
  int32_t steps = UndoCount();
  // The corner of the fade-in stands at column 150 and moves 30 pixels right, so the fade grows by
  // 300 ms to 800 ms.
  Drag(track_, {150, 2}, {180, 2});
  EXPECT_EQ(c->GetFadeIn(), 800 * ShowTimePerMillisecond);
  ExpectOneStep(steps, "Wave-command: fade in");
  steps = UndoCount();
  // The fade-out is measured back from the end at column 400: its corner moves from 350 to 330,
  // and the fade grows from 500 ms to 700 ms. Row 97 takes the corner on the lower line, where the
  // fade-in was taken on the upper one.
  Drag(track_, {350, 97}, {330, 97});
  EXPECT_EQ(c->GetFadeOut(), 700 * ShowTimePerMillisecond);
  ExpectOneStep(steps, "Wave-command: fade out");
  EXPECT_EQ(c->StartTime(), 1 * kSecond);
  EXPECT_EQ(c->Duration(), 3 * kSecond);
}

// X-fine: a grip moves by the project's fine length per step, whatever the mouse covered,
// and the pointer is put on the grip's new time.
TEST_F(WaveTrackMouseTest, InXFineModeTheGripsStepByTheFineLengthAndThePointerFollows) {
  TWaveReferenceCommand* c = Reference(1 * kSecond, 3 * kSecond, Tone(10, 44100));
  c->SetFadeIn(kSecond / 2);
  c->SetFadeOut(kSecond / 2);
  Focus({c}, c);
  engine_->ProjectBlock.XFine_Length = double(kSecond / 10);
  host_.xFine = true;
  // Presses, moves by dx and returns where the pointer was found afterwards. The track moves the
  // pointer itself in this mode, so the release uses the position read back; releasing at from.x()
  // + dx would add a mouse movement the test does not mean.
  const auto dragBy = [&](QPoint from, int dx) {
    Move(track_, from.x(), from.y());
    Press(track_, from.x(), from.y());
    Wait(250);
    Move(track_, from.x() + dx, from.y());
    Wait(20);
    const QPoint at = track_->mapFromGlobal(CurrentCursorPos());
    Release(track_, at.x(), at.y());
    Wait(300);
    Move(track_, at.x(), at.y());
    return at;
  };
  // The fade-in's grip 30 px right: one step of 100 ms, not 300 ms.
  QPoint at = dragBy({150, 2}, 30);
  EXPECT_EQ(c->GetFadeIn(), 600 * ShowTimePerMillisecond);
  EXPECT_EQ(at.x(), X(c->StartTime() + c->GetFadeIn()));
  // The end grip: the duration by one step, the pointer on the new end.
  at = dragBy({397, 50}, 40);
  EXPECT_EQ(c->Duration(), 3 * kSecond + kSecond / 10);
  EXPECT_EQ(at.x(), X(c->StartTime() + c->Duration()));
  EXPECT_EQ(c->StartTime(), 1 * kSecond);
  host_.xFine = false;
  engine_->ProjectBlock.XFine_Length = 0.0;
}

TEST_F(WaveTrackMouseTest, AVolumeLineFollowsTheMouseAndStopsWithTheOtherChannel) {
  // Left 1000 (line at row 2), right 1024.
  TWaveReferenceCommand* c = Reference(1 * kSecond, 3 * kSecond, Tone(10, 44100));
  c->SetVolumeL(1000);
  Focus({c}, c);
  ASSERT_EQ(YL(1000), 2);
  // Without Shift both channels move by the same amount, so the one that reaches 1024 first halts
  // the other. The right channel has no room left, and the left keeps its 1000 although the mouse
  // leaves the track at the top.
  Drag(track_, {250, 2}, {250, -40});
  EXPECT_EQ(c->GetVolumeL(), 1000) << "the right channel is at 1024 already";
  EXPECT_EQ(c->GetVolumeR(), 1024);
  Drag(track_, {250, 2}, {250, -40}, Qt::ShiftModifier);
  EXPECT_EQ(c->GetVolumeL(), 1024) << "Shift: the left channel alone";
  EXPECT_EQ(c->GetVolumeR(), 1024);
  const int32_t steps = UndoCount();
  // From row 0 to row 25 is half the way to the middle, which takes 512 off both channels.
  Drag(track_, {250, 0}, {250, 25});
  EXPECT_EQ(c->GetVolumeL(), 512);
  EXPECT_EQ(c->GetVolumeR(), 512);
  ExpectOneStep(steps, "Wave-command: volume L");
}

TEST_F(WaveTrackMouseTest, AVolumePointsLinesChangeItsVolumes) {
  TWaveVolumeCommand* p = Point(5 * kSecond, 512, 768);
  TWaveVolumeCommand* other = Point(7 * kSecond, 1024, 900);
  Focus({p, other}, p);
  ASSERT_EQ(YL(512), 25);
  int32_t steps = UndoCount();
  // Row 35 is 15 rows above the middle: 15 * 1024 / 50 gives 307, which is 205 less than 512. The
  // other selected point loses the same 205 from its left channel, and with Shift the right
  // channels stay.
  Drag(track_, {500, 25}, {500, 35}, Qt::ShiftModifier);
  EXPECT_EQ(p->GetVolumeL(), 307);
  EXPECT_EQ(p->GetVolumeR(), 768);
  EXPECT_EQ(other->GetVolumeL(), 1024 - 205) << "the selected point follows by as much";
  EXPECT_EQ(p->StartTime(), 5 * kSecond);
  ExpectOneStep(steps, "Volume-command: Move Left-channel");

  // Both channels, every selected point: they stop together when one reaches 1024.
  Drag(track_, {500, YL(307)}, {500, -100});
  EXPECT_EQ(other->GetVolumeR(), 1024);
  EXPECT_EQ(p->GetVolumeL(), 307 + 124);
  EXPECT_EQ(p->GetVolumeR(), 768 + 124);
  EXPECT_EQ(other->GetVolumeL(), 819 + 124);

  // Y-fine: one step per pixel.
  Focus({p}, p);
  window_.yFine = true;
  steps = UndoCount();
  // One pixel changes the volume by 1 here, where a row is otherwise worth about 20. The right
  // line lies below the middle, so moving down makes it louder, and the left channel rises along
  // with it from 431 to 432.
  Drag(track_, {500, YR(892)}, {500, YR(892) + 1});
  EXPECT_EQ(p->GetVolumeR(), 893);
  EXPECT_EQ(p->GetVolumeL(), 432);
  ExpectOneStep(steps, "Volume-command: Move Right-channel");
}

TEST_F(WaveTrackMouseTest, WithCtrlAVolumePointMovesToTheWaveTrackUnderTheMouse) {
  // Room for both wave tracks in the view.
  sheet_->resize(1000, 800);
  control_->resize(1000, 800);
  TWaveSpurControl* second = AddWaveTrack(1);
  // The row height is set again after the resize and the second track, since the press on row 25
  // counts on 100 rows.
  track_->GetTrackPanel()->SetRowHeight(100);
  Settle();
  ASSERT_EQ(track_->height(), 100);
  TWaveVolumeCommand* p = Point(5 * kSecond, 512, 512);
  Focus({p}, p);
  // The events keep going to the track that was pressed, so the second track's top is converted
  // into the first one's coordinates; adding 50 aims inside the second track.
  const int32_t down = track_->mapFromGlobal(second->mapToGlobal(QPoint(0, 0))).y();
  Move(track_, 500, 25);
  Press(track_, 500, 25);
  Wait(250);
  // Ctrl comes in with the move, not with the press. The press on row 25 took the left volume
  // line, yet the drag ends as a change of address from 0 to 1.
  Move(track_, 500, down + 50, Qt::ControlModifier);
  Wait(20);
  Release(track_, 500, down + 50, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(p->Address(), 1);
  EXPECT_EQ(p->GetVolumeL(), 512) << "the volumes stay";
  EXPECT_EQ(p->StartTime(), 5 * kSecond);
}

TEST_F(WaveTrackMouseTest, SelectedVolumePointsInsideTheFadesMoveWithTheGrips) {
  TWaveReferenceCommand* c = Reference(2 * kSecond, 4 * kSecond, Tone(10, 44100));
  c->SetFadeIn(kSecond);
  c->SetFadeOut(kSecond);
  // One point in the middle of each fade and one between them: the fades cover 2 s to 3 s and 5 s
  // to 6 s, and the points stand at 2.5 s, 4 s and 5.5 s.
  TWaveVolumeCommand* inFadeIn = Point(2500 * ShowTimePerMillisecond, 512, 512);
  TWaveVolumeCommand* between = Point(4 * kSecond, 512, 512);
  TWaveVolumeCommand* inFadeOut = Point(5500 * ShowTimePerMillisecond, 512, 512);
  Focus({c, inFadeIn, between, inFadeOut}, c);
  // The start moves by 50 pixels, and the point in the fade-in moves along by the same 500 ms. The
  // other points are selected too, so it is their place outside this fade that keeps them still.
  Drag(track_, {200, 50}, {250, 50});
  EXPECT_EQ(c->StartTime(), 2500 * ShowTimePerMillisecond);
  EXPECT_EQ(inFadeIn->StartTime(), 3 * kSecond);
  EXPECT_EQ(between->StartTime(), 4 * kSecond);
  Store().SetFocusedCommand(c);
  Drag(track_, {600, 50}, {650, 50});
  EXPECT_EQ(c->GetEndTime(), 6500 * ShowTimePerMillisecond);
  EXPECT_EQ(inFadeOut->StartTime(), 6 * kSecond);
  EXPECT_EQ(between->StartTime(), 4 * kSecond);
}

TEST_F(WaveTrackMouseTest, MovingAReferenceKeepsItsFilePosition) {
  TWaveReferenceCommand* c = Reference(1 * kSecond, 2 * kSecond, Tone(10, 48000));
  // One second into the file, so a position reset to zero by the move would be noticed. Dragging
  // the body shifts the start by 600 ms without touching it, unlike the start grip, which moves
  // both.
  c->SetPlayFromPosition(48000);
  const int32_t steps = UndoCount();
  Drag(track_, {200, 50}, {260, 50});
  EXPECT_EQ(c->StartTime(), 1600 * ShowTimePerMillisecond);
  EXPECT_EQ(c->Duration(), 2 * kSecond);
  EXPECT_EQ(c->GetPlayFromPosition(), 48000);
  ExpectOneStep(steps, "Move command(s)");
}

// A pasted reduction (its first volume point leads and is focused) follows the mouse.
TEST_F(WaveTrackMouseTest, APasteLedByAVolumePointFollowsTheMouse) {
  // The fixture does not make this manager, so the test sets it up, with a clipboard file in its
  // own folder, before anything is copied.
  GlobalMehrspurProjektDateiManager = std::make_unique<TGlobalMehrspurProjektDateiManager>();
  SetClipboardFileName((env_.Dir("data") / "Clipboard.MOX_Macro").string());
  InstallPasteEditMode(true);
  TWaveReferenceCommand* c = Reference(2 * kSecond, kSecond, Tone(10, 44100));
  // Half a second ahead of the reference, so this point is the earliest of the copied commands and
  // should land under the mouse.
  TWaveVolumeCommand* p = Point(1500 * ShowTimePerMillisecond, 257, 257);
  Select({c, p});
  ASSERT_TRUE(GlobalMehrspurProjektDateiManager->CopySelected(project_.get()));
  Store().DeselectAll();
  control_->SetEditMode(EditModePaste);
  ASSERT_EQ(control_->GetEditMode(), EditModePaste);
  Move(track_, X(5 * kSecond), 50);
  Press(track_, X(5 * kSecond), 50);
  // The originals were deselected before the paste, so these two are the pasted commands.
  ASSERT_EQ(Store().SelectedCount(), 2);
  ASSERT_NE(dynamic_cast<TWaveVolumeCommand*>(Store().GetFocusedCommand()), nullptr);
  Wait(250);
  Move(track_, X(6 * kSecond), 50);
  Release(track_, X(6 * kSecond), 50);
  std::vector<int64_t> starts;
  // Gathered from the selection and sorted, so the check does not depend on the order of the
  // selection. The point lands at 6 s under the mouse, and the reference keeps its distance of 500
  // ms.
  for (int32_t i = 0; i < Store().SelectedCount(); ++i) starts.push_back(Store().GetSelected(i)->StartTime());
  std::sort(starts.begin(), starts.end());
  EXPECT_EQ(starts, (std::vector<int64_t>{6 * kSecond, 6500 * ShowTimePerMillisecond}));
  // Undone while the manager still exists: the clipboard file is deleted through it, and the
  // pointer is reset after that.
  InstallPasteEditMode(false);
  GlobalMehrspurProjektDateiManager->DeleteClipboardFile();
  GlobalMehrspurProjektDateiManager.reset();
  ClearClipboardFileName();
}

TEST_F(WaveTrackMouseTest, InsertModeSevenMakesAVolumePointFromTheRow) {
  // Rows 25 and 75 are both 25 rows off the middle and so both mean 512. The half that is pressed
  // matters with Shift: just that half's channel takes the value, and the other gets 1024.
  const struct {
    int y;
    Qt::KeyboardModifiers keys;
    int32_t left, right;
  } cases[] = {
      {25, {}, 512, 512},
      {25, Qt::ShiftModifier, 512, 1024},
      {75, {}, 512, 512},
      {75, Qt::ShiftModifier, 1024, 512},
  };
  int32_t x = 100;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.y);
    control_->SetEditMode(EditModeWaveInsertVolumePoints);
    // The track is told of the mode directly, so its cursor can be read before the mouse moves.
    track_->EditModeChanged();
    EXPECT_EQ(track_->GetWantedCursor(), crInsertVolumePoint);
    const int32_t steps = UndoCount();
    Click({x, k.y}, k.keys);
    TCommandList* points = track_->GetCommandListByIndex(1, 0);
    ASSERT_NE(points, nullptr);
    // The column grows by 100 with each case, so the new point is the latest in time and stands
    // last in the list.
    auto* p = dynamic_cast<TWaveVolumeCommand*>(points->At(points->Size() - 1));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->StartTime(), x * kPixel);
    EXPECT_EQ(p->GetVolumeL(), k.left);
    EXPECT_EQ(p->GetVolumeR(), k.right);
    EXPECT_TRUE(p->IsSelected());
    ExpectOneStep(steps, "Wave-track: Create volume-point command");
    x += 100;
  }
  // The press goes on as a drag of the new point's line.
  control_->SetEditMode(EditModeWaveInsertVolumePoints);
  const int32_t steps = UndoCount();
  // The press makes the point at 512, and the move to row 35 takes both channels to 307. These are
  // two undo steps, so the count rises by four.
  Drag(track_, {600, 25}, {600, 35});
  TCommandList* points = track_->GetCommandListByIndex(1, 0);
  auto* dragged = dynamic_cast<TWaveVolumeCommand*>(points->At(points->Size() - 1));
  ASSERT_NE(dragged, nullptr);
  EXPECT_EQ(dragged->StartTime(), 600 * kPixel);
  EXPECT_EQ(dragged->GetVolumeL(), 307);
  EXPECT_EQ(dragged->GetVolumeR(), 307);
  EXPECT_EQ(UndoCount(), steps + 4) << "the new point, then its drag";
  EXPECT_EQ(LastUndoDescription(), "Volume-command: Move Left-channel");

  project_->UndoManager().Undo(1);
  Store().RebuildIndexes(true, true);
  // The list and the point are fetched again after the undo and the rebuild, instead of relying on
  // the earlier pointers. The second undo removes the point itself and leaves the four from the
  // loop.
  points = track_->GetCommandListByIndex(1, 0);
  auto* undone = dynamic_cast<TWaveVolumeCommand*>(points->At(points->Size() - 1));
  ASSERT_NE(undone, nullptr);
  EXPECT_EQ(undone->GetVolumeL(), 512) << "undo takes back the drag alone";
  project_->UndoManager().Undo(1);
  Store().RebuildIndexes(true, true);
  EXPECT_EQ(track_->GetCommandListByIndex(1, 0)->Size(), 4);
}

TEST_F(WaveTrackMouseTest, InsertModeSixMakesAReferenceOfTheChosenFile) {
  const std::string file = Tone(4, 44100);
  Reference(8 * kSecond, kSecond, file);
  int asked = 0;
  bool answer = false;
  // The name is filled in even when the answer is false, which shows that the answer decides and
  // not the name.
  TWaveSpurControl::SetOpenWaveFileQuery([&](std::string& name) {
    ++asked;
    name = file;
    return answer;
  });
  control_->SetEditMode(EditModeWaveInsertSample);
  Click({300, 50});
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(track_->GetCommandListByIndex(0, 0)->Size(), 1) << "cancelled: nothing made";
  EXPECT_EQ(UndoCount(), 0);

  answer = true;
  control_->SetEditMode(EditModeWaveInsertSample);
  Click({600, 50});
  TCommandList* list = track_->GetCommandListByIndex(0, 0);
  ASSERT_EQ(list->Size(), 2);
  // The new command starts at 6 s, ahead of the one at 8 s, and so comes first in the list. The
  // file's 4 s would run to 10 s; the length is cut to 3 s because the next command ends at 9 s.
  auto* made = dynamic_cast<TWaveReferenceCommand*>(list->At(0));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->StartTime(), 6 * kSecond);
  EXPECT_EQ(made->GetPlayFromPosition(), 0);
  EXPECT_EQ(made->Duration(), 3 * kSecond) << "the file's length, up to the next command's end";
  EXPECT_TRUE(made->IsSelected());
  EXPECT_EQ(control_->GetEditMode(), EditModeEditing);
  ExpectOneStep(0, "Wave-track: Create wave-reference command");
}

TEST_F(WaveTrackMouseTest, InsertModeSixAsksWithTheWaveEditorsOpenDialog) {
  TFormWaveEditor editor(nullptr, GlobalWaveDateiManager.get());
  std::vector<std::string> asked;
  // No query is set in this test, so the question reaches the editor's dialog. The hook takes the
  // place of running it: it notes the title and answers false, which counts as cancelled.
  editor.RunOpenDialog = [&](TKELOpenDialog& dialog) {
    asked.push_back(dialog.windowTitle().toStdString());
    return false;
  };
  control_->SetEditMode(EditModeWaveInsertSample);
  Click({300, 50});
  EXPECT_EQ(asked, std::vector<std::string>{"Open a wave file..."});
  EXPECT_EQ(UndoCount(), 0) << "cancelled: nothing made";
}

TEST_F(WaveTrackMouseTest, InsertModeEightNeedsASelectedReferenceAndAddsAGroupedReduction) {
  TWaveReferenceCommand* c = Reference(5 * kSecond, 2 * kSecond, Tone(10, 44100));
  // The mode is refused at once, while the mode is being set, and the control is back in editing
  // without a click.
  control_->SetEditMode(EditModeWaveAutoFadeDown);
  EXPECT_EQ(control_->GetEditMode(), EditModeEditing) << "no selected wave reference";
  Focus({c}, c);
  control_->SetEditMode(EditModeWaveAutoFadeDown);
  ASSERT_EQ(control_->GetEditMode(), EditModeWaveAutoFadeDown);
  track_->EditModeChanged();
  EXPECT_EQ(track_->GetWantedCursor(), crAutoFadeDown);
  // The click at 1.5 s lies away from the reference. The points are placed by the selected
  // reference and not by the mouse.
  Click({150, 50});
  TCommandList* points = track_->GetCommandListByIndex(1, 0);
  ASSERT_NE(points, nullptr);
  ASSERT_EQ(points->Size(), 4);
  // The reference covers 5 s to 7 s. The volume falls to 257 over the second before it, stays
  // there for its length and returns to 1024 over the second after it.
  const std::pair<int64_t, int32_t> expected[] = {
      {4 * kSecond, 1024}, {5 * kSecond, 257}, {7 * kSecond, 257}, {8 * kSecond, 1024}};
  for (int i = 0; i < 4; ++i) {
    auto* p = dynamic_cast<TWaveVolumeCommand*>(points->At(i));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->StartTime(), expected[i].first);
    EXPECT_EQ(p->GetVolumeL(), expected[i].second);
    EXPECT_EQ(p->GetVolumeR(), expected[i].second);
    EXPECT_TRUE(p->IsSelected());
    EXPECT_EQ(p->GetInnermostGroupID(), c->GetInnermostGroupID());
  }
  // Needed beside the comparison in the loop: equal numbers would also come out if neither the
  // points nor the reference were in a group and both gave -1.
  EXPECT_NE(c->GetInnermostGroupID(), -1);
  EXPECT_EQ(control_->GetEditMode(), EditModeEditing);
  EXPECT_NE(LastUndoDescription().find("Volume auto-fade-down function"), std::string::npos);
}

TEST_F(WaveTrackMouseTest, DroppedWaveFilesAndTheWaveEditorsRangeBecomeReferences) {
  const std::string tone = Tone(4, 44100);
  TCustomSpurControl& track = *track_;  // the timeline's view of the track
  control_->SetEditMode(EditModeEditing);
  const int32_t commands = Store().CommandCount();
  int32_t before = UndoCount();
  bool accept = false;
  track.DragOverFileList(track_, {"clip.mp3"}, 100, 50, 2, accept);
  EXPECT_FALSE(accept);
  // Dropped although the hover refused it, so the drop must turn the file down by itself.
  track.DropFileList(track_, {"clip.mp3"}, 100, 50);
  EXPECT_EQ(Store().CommandCount(), commands) << "no wave file, no command";
  EXPECT_EQ(UndoCount(), before);

  track.DragOverFileList(track_, {"clip.mp3", tone}, 100, 50, 2, accept);
  EXPECT_TRUE(accept);
  // The wave file is second in the list, so the file that cannot be used is passed over and does
  // not spoil the drop. Column 100 makes the start 1 s.
  track.DropFileList(track_, {"clip.mp3", tone}, 100, 50);
  auto* whole = dynamic_cast<TWaveReferenceCommand*>(Store().GetFocusedCommand());
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->StartTime(), 1 * kSecond);
  EXPECT_EQ(whole->GetPlayFromPosition(), 0);
  ExpectOneStep(before, "Wave-track: Dropping wave-file");

  // The wave editor's marked range: one second from frame 44,100.
  TWaveEditControl edit(nullptr, GlobalWaveDateiManager.get());
  edit.SetDateiName(tone);
  edit.SetMarkedSampleStart(44100);
  edit.SetMarkedSampleStop(88200);
  before = UndoCount();
  // The same file is dropped as before, but between BeginFileDrag and EndFileDrag. That is what
  // makes the command take the marked frames 44100 to 88200, one second, instead of starting at
  // frame 0.
  edit.BeginFileDrag();
  track.DragOverFileList(track_, {tone}, 200, 50, 2, accept);
  EXPECT_TRUE(accept);
  track.DropFileList(track_, {tone}, 200, 50);
  edit.EndFileDrag();
  auto* range = dynamic_cast<TWaveReferenceCommand*>(Store().GetFocusedCommand());
  ASSERT_NE(range, nullptr);
  // The focus must have gone to a new command; otherwise the checks below would read the first
  // drop again.
  ASSERT_NE(range, whole);
  EXPECT_EQ(range->GetPlayFromPosition(), 44100);
  EXPECT_EQ(range->Duration(), kSecond);
  ExpectOneStep(before, "Wave-track: Dropping wave-file");
}

}  // namespace
