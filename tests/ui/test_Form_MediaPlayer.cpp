// The media player window on a BIN/CUE image through libcdio (its door faked), with the
// status tick called by the test.
#include "ui/Form_MediaPlayer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QWindow>
#include <fstream>

#include "FormTestSupport.h"
#include "support/CapturedDialogs.h"
#include "support/CueImage.h"
#include "support/XInputSteps.h"
#include "foundation/Globale_Routines.h"
#include "media/MediaFile_MciSource.h"
#include "tests/media/MediaClips.h"
#include "ui/KEL_Components.h"

namespace fs = std::filesystem;
using platform::IMciSource;

namespace {

// The source that reports the door is owned by the player and out of the tests' reach, so the
// state is kept here. SetUp closes it for each test.
bool gPlayerTrayOpen = false;
// Tests only ever add to this clock, so time does not run backwards from one to the next.
uint32_t gPlayerNow = 100000;
uint32_t FakePlayerNow() { return gPlayerNow; }

// The button that changed is always the left one; buttons is the state after the event, so a press
// passes LeftButton and a release passes NoButton.
void SendPlayerMouse(QWidget* w, QEvent::Type type, Qt::MouseButtons buttons) {
  const QPoint pos(4, 4);
  QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// The image's source with a door the test opens and closes.
class TPlayerDoorSource : public IMciSource {
 public:
  // Takes over the opened image and forwards everything to it except the door. The other methods
  // use it unchecked, so it must not be null.
  explicit TPlayerDoorSource(std::unique_ptr<IMciSource> cd) : cd_(std::move(cd)) {}
  int64_t LengthMs() override { return cd_->LengthMs(); }
  std::vector<int64_t> TrackStartsMs() override { return cd_->TrackStartsMs(); }
  bool Seek(int64_t frame) override { return cd_->Seek(frame); }
  int32_t Read(int16_t* frames, int32_t count) override { return cd_->Read(frames, count); }
  bool TrayOpen() override { return gPlayerTrayOpen; }

 private:
  std::unique_ptr<IMciSource> cd_;
};

class MediaPlayerWindowTest : public FormTestBase {
 protected:
  void SetUp() override {
    FormTestBase::SetUp();
    gPlayerTrayOpen = false;
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // files.
    root = fs::temp_directory_path() / ("media_player_" + std::to_string(::getpid()));
    fs::create_directories(root);
    cue = testsupport::WriteThreeTrackCueImage(root);
    // The image, the source and the drive list are all in place before the form is built, so it
    // can find the drive from the start. If the image cannot be opened, null is passed on instead
    // of being wrapped.
    platform::RegisterMciSource(platform::TMciDeviceType::CDAudio, [](const std::string& name) -> std::unique_ptr<IMciSource> {
      auto cd = platform::OpenCDAudioMciSource(name);
      return cd ? std::make_unique<TPlayerDoorSource>(std::move(cd)) : nullptr;
    });
    platform::RegisterMciDrives([this] { return std::vector<std::string>{cue.string()}; });
    form = std::make_unique<TFormMediaPlayer>();
  }
  void TearDown() override {
    // The form goes first, since its player may still be reading the image that is deleted below.
    form.reset();
    // The registered function holds a pointer to this fixture, so it is replaced before the
    // fixture is destroyed.
    platform::RegisterMciDrives({});
    fs::remove_all(root);
    FormTestBase::TearDown();
  }
  // The visible page decides what SwitchPlayer opens, the disc or the typed file, so tests choose
  // it before switching on.
  void ShowPage(QWidget* page) { form->PageControl_MediaPlayer->setCurrentWidget(page); }

  fs::path root, cue;
  std::unique_ptr<TFormMediaPlayer> form;
};

TEST_F(MediaPlayerWindowTest, ListsTheTracksAndStepsBetweenThem) {
  ASSERT_NE(form->TabSheet_AudioCD, nullptr);
  ShowPage(form->TabSheet_AudioCD);
  ASSERT_EQ(form->ComboBox_CDROMDrive->count(), 1);
  form->SwitchPlayer(true);
  EXPECT_EQ(form->SpeedButton_MediaPlayerOnOff->text(), "ON");
  EXPECT_EQ(form->Panel_TotalTracks->text(), "03");
  ASSERT_EQ(form->ListBox_AudioTracks->count(), 3);
  // Each entry shows the start and then the length. The tracks start at 0, 180000 and 400000 ms,
  // and the last one runs 200000 ms, so the disc is 600000 ms long.
  EXPECT_EQ(form->ListBox_AudioTracks->item(0)->text(), "1 - [ 0:00:00  -  03:00 ]");
  EXPECT_EQ(form->ListBox_AudioTracks->item(2)->text(), "3 - [ 0:06:40  -  03:20 ]");

  // Stepping back from 190000, ten seconds into track 2, returns to its start at 180000; from
  // 180300, only 300 ms in, it goes on to the track before. Neither end wraps round: back from 0
  // stays at 0, and forward from the last track leaves 450000 as it is.
  struct TCase {
    int64_t at;
    bool next;
    int64_t to;
    const char* track;  // shown before the step
  } cases[] = {
      {190000, false, 180000, "02"}, {180300, false, 0, "02"}, {0, false, 0, "01"},
      {190000, true, 400000, "02"},  {450000, true, 450000, "03"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.at);
    form->SeekTo(c.at);
    EXPECT_EQ(form->MouseUpDownEdit_TrackNr->text(), c.track);
    form->StepTrack(c.next);
    EXPECT_EQ(form->MediaPlayer().Position(), c.to);
  }
  form->SeekTo(190000);
  // The title position counts from the start of the track, 190000 - 180000, and the rest counts to
  // the end of the disc, 600000 - 190000.
  EXPECT_EQ(form->MouseUpDownEdit_TitlePosition->text().toStdString(), FormatMillisecondsHMS(10000));
  EXPECT_EQ(form->MouseUpDownEdit_Rest->text().toStdString(), FormatMillisecondsHMS(410000));

  // A held step button: 1000 ms a click, 2000 ms after 20 clicks (21 repeats, then the
  // release's own click).
  form->SeekTo(0);
  // Installed before the press, so that the press and the repeats are timed by the same clock.
  platform::SetTimeSourceForTests(&FakePlayerNow);
  QWidget* step = form->SpeedButton_MediaPlayer_Vorward;
  SetMouseButtonsForTests(Qt::LeftButton);
  SendPlayerMouse(step, QEvent::MouseButtonPress, Qt::LeftButton);
  for (int i = 0; i < 21; ++i) {
    // The clock advances by exactly one interval before each tick, so each turn of the loop yields
    // one repeat.
    gPlayerNow += TRepeatButton::kRepeatIntervalMS;
    TRepeatButton::RepeatTimerTick(gPlayerNow);
  }
  SetMouseButtonsForTests(Qt::NoButton);
  SendPlayerMouse(step, QEvent::MouseButtonRelease, Qt::NoButton);
  // That makes 22 clicks: 20 x 1000 + 2 x 2000 = 24000.
  EXPECT_EQ(form->MediaPlayer().Position(), 24000);
}

TEST_F(MediaPlayerWindowTest, AnOpenTrayShowsAndClosingItReadsTheDiscAgain) {
  ShowPage(form->TabSheet_AudioCD);
  form->SwitchPlayer(true);
  gPlayerTrayOpen = true;
  // The door is noticed only when the status is polled, so the display changes with this call and
  // not with the assignment above.
  form->StatusTick();
  // The message is split over two fields, which read together as one.
  EXPECT_EQ(form->MouseUpDownEdit_Position->text(), "MEDIA");
  EXPECT_EQ(form->MouseUpDownEdit_Rest->text(), "OPEN");
  gPlayerTrayOpen = false;
  form->StatusTick();
  // No call to SwitchPlayer is needed: the tick that finds the door closed fills the track list
  // again and returns to track 1.
  EXPECT_EQ(form->ListBox_AudioTracks->count(), 3);
  EXPECT_EQ(form->MouseUpDownEdit_TrackNr->text(), "01");
  form->SwitchPlayer(false);
  EXPECT_EQ(form->MouseUpDownEdit_Position->text(), "OFF");
  EXPECT_EQ(form->Panel_TotalTracks->text(), "--");
}

TEST_F(MediaPlayerWindowTest, AnEmptyMediaFileLeavesThePlayerOff) {
  ShowPage(form->TabSheet_MediaFile);
  form->Edit_MediaFile->clear();
  form->SwitchPlayer(true);
  EXPECT_EQ(form->SpeedButton_MediaPlayerOnOff->text(), "OFF");
  // The button has to come up again as well; checking the caption alone would miss one that stays
  // pressed.
  EXPECT_FALSE(form->SpeedButton_MediaPlayerOnOff->GetDown());
  EXPECT_EQ(form->Panel_TotalTracks->text(), "--");
  form->StepTrack(true);  // no tracks: nothing happens
}

// A path typed into the field and Enter: a file with sound plays, one without tells why.
TEST_F(MediaPlayerWindowTest, ATypedPathSwitchesOnOrTellsWhyItCannotPlay) {
  TClipContent sound;
  sound.video = false;
  sound.audioSeconds = 1;
  MakeClip(root / "sound.wav", sound);
  TClipContent picture;
  picture.audio = false;
  MakeClip(root / "picture.avi", picture);
  RegisterMediaFileMciSource();
  TCapturedDialogs dialogs;
  // The dialogs object is local, so the previous handler is kept and put back at the end of the
  // test.
  IUserDialogs* before = SetUserDialogs(&dialogs);
  ShowPage(form->TabSheet_MediaFile);
  struct {
    const char* Name;
    bool On;
    const char* Why;
  } const cases[] = {{"sound.wav", true, ""},
                     {"picture.avi", false, "it holds no sound, only a picture stream"},
                     {"missing.wav", false, "the file does not exist"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Emptied for each row, so that the count of one further down refers to this file alone.
    dialogs.messages.clear();
    QLineEdit* edit = form->Edit_MediaFile;
    edit->setFocus();
    // Typing replaces a selection, so the path of the row before disappears with the first
    // character.
    edit->selectAll();
    const QString path = QString::fromStdString((root / c.Name).string());
    for (const QChar ch : path) {
      // The key code is 0 because the line edit inserts the text of the event, which spares a
      // mapping from characters to keys.
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(edit, &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    EXPECT_EQ(edit->text(), path);
    EXPECT_EQ(form->SpeedButton_MediaPlayerOnOff->text(), c.On ? "ON" : "OFF");
    // The player keeps the typed name even if the file could not be played.
    EXPECT_EQ(form->MediaPlayer().FileName, path.toStdString());
    if (c.On) {
      // The streamed part is evaluated only if the check fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
      form->StatusTick();
      EXPECT_EQ(form->MouseUpDownEdit_Position->text().toStdString(), FormatMillisecondsHMS(0));
    } else {
      ASSERT_EQ(dialogs.messages.size(), 1u);
      EXPECT_NE(dialogs.messages[0].find("Cannot play " + path.toStdString() + ":\r\n" + c.Why), std::string::npos)
          << dialogs.messages[0];
      EXPECT_EQ(form->MouseUpDownEdit_Position->text(), "OFF");
    }
  }
  SetUserDialogs(before);
}

using MediaPlayerOnX11 = MediaPlayerWindowTest;

// Held by the X pointer, the step button repeats on the real timer: 1000 ms a click for the
// first 20 clicks, 2000 ms after.
TEST_F(MediaPlayerOnX11, AHeldStepButtonRepeatsByTheTwentyClickRule) {
  if (QGuiApplication::platformName() != QLatin1String("xcb") || QStandardPaths::findExecutable("xdotool").isEmpty())
    GTEST_SKIP() << "needs an X server and xdotool: QT_QPA_PLATFORM=xcb xvfb-run -a build/bin/tests_ui";
  SetMouseButtonsForTests(std::nullopt);  // the live pointer holds the button
  ShowPage(form->TabSheet_AudioCD);
  form->SwitchPlayer(true);
  form->setGeometry(100, 100, 420, 300);
  form->show();
  // A window that is not yet on the screen would not receive the pointer's press.
  ASSERT_TRUE(WaitFor([&] { return form->windowHandle() && form->windowHandle()->isExposed(); }, 5000));
  QWidget* step = form->SpeedButton_MediaPlayer_Vorward;
  int clicks = 0;
  QObject::connect(form->SpeedButton_MediaPlayer_Vorward, &QAbstractButton::clicked, [&] { ++clicks; });
  const QPoint at = step->mapToGlobal(step->rect().center());
  ASSERT_TRUE(XDoTool({"mousemove", QString::number(at.x()), QString::number(at.y())}));
  ASSERT_TRUE(XDoTool({"mousedown", "1"}));
  // Waits for at least three clicks past the twentieth, so that the larger step takes part in the
  // result.
  EXPECT_TRUE(WaitFor([&] { return clicks >= 23; }, 10000));
  ASSERT_TRUE(XDoTool({"mouseup", "1"}));
  // The condition never holds, so this simply lets events run for 200 ms and the click of the
  // release gets counted.
  WaitFor([] { return false; }, 200);
  // The formula below holds only beyond 20 clicks; 23 of them, for example, give 20000 + 3 x 2000
  // = 26000.
  ASSERT_GT(clicks, 20);
  EXPECT_EQ(form->MediaPlayer().Position(), 20 * 1000 + (clicks - 20) * 2000);
}

}  // namespace
