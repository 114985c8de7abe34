/*
 * Plays audio CDs and media files from a dockable tool window through one MCI-style player object.
 * SwitchPlayer opens the source that the current page selects and fills the track list; with the
 * player on, a one-second timer calls StatusTick, which copies mode and times into the controls.
 * Buttons, track list and edited times act on the player, mostly through SeekTo, which ends with a
 * StatusTick. trackStarts_ holds the start of each track in milliseconds and runs parallel to the
 * rows of the track list, so both are filled and cleared together. InitUnit_Form_MediaPlayer
 * registers the sources and belongs before the first window, whose constructor asks once whether
 * CDs can be read.
 */
#include "ui/Form_MediaPlayer.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "media/MediaFile_MciSource.h"
#include "project/GlobalMedia_Manager.h"
#include "ui/KEL_Components.h"

using platform::TMciDeviceType;
using platform::TMciMode;

// The first window created enters itself here and takes itself out in its destructor; further
// windows leave the entry alone.
TFormMediaPlayer* FormMediaPlayer = nullptr;

namespace {
constexpr const char* kMediaPlayerSection = "MediaPlayer";
constexpr int64_t kStepMs = 1000;
constexpr int64_t kFastStepMs = 2000;
// The first 20 clicks of one press step by kStepMs, later ones by kFastStepMs.
constexpr int32_t kFastStepClicks = 20;
// Stepping back this far or further into a track returns to its start instead of going to the
// track before.
constexpr int64_t kRestartTrackMs = 500;
constexpr uint32_t kCannotPlayBoxMs = 10000;

TMouseUpDownEdit* TimeEdit(QWidget* parent, const char* name, const char* hint) {
  auto* edit = new TMouseUpDownEdit(parent);
  edit->setObjectName(name);
  edit->setToolTip(hint);
  edit->setText("00:00:0");
  edit->setStyleSheet("background: black; color: #40ff40;");
  return edit;
}

// Sets up a button the caller has created and hands the same pointer back. The repeat buttons
// ignore the result, as their members need the derived type.
TKELSpeedButton* Button(QWidget* parent, TKELSpeedButton* button, const char* name, const char* caption,
                        const char* hint) {
  button->setParent(parent);
  button->setObjectName(name);
  button->setText(caption);
  button->setToolTip(hint);
  return button;
}
}  // namespace

void LogMediaPlayerMessage(const std::string& text) { WriteLogLine(text, true, "MOX Media-Player"); }

TFormMediaPlayer::TFormMediaPlayer(QWidget* parent)
    : TFormMOXToolsWindow(parent, "MediaPlayer"), player_(std::make_unique<platform::TMciPlayer>()) {
  LogMediaPlayerMessage("Creating Mediaplayer window");
  SetCaption("Media-Player");
  SetTag(kTag);
  resize(300, 170);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ScrollBox_Contents = new QScrollArea(this);
  ScrollBox_Contents->setObjectName("ScrollBox_Contents");
  // The panel grows with the window, but not below its minimum of 279 x 124; in a smaller window
  // the scroll bars take over.
  ScrollBox_Contents->setWidgetResizable(true);
  layout->addWidget(ScrollBox_Contents);
  // Created without a parent, because setWidget below hands it to the scroll area, which then owns
  // it.
  Panel_MediaPlayer = new QWidget;
  Panel_MediaPlayer->setObjectName("Panel_MediaPlayer");
  Panel_MediaPlayer->setMinimumSize(279, 124);
  ScrollBox_Contents->setWidget(Panel_MediaPlayer);
  auto* grid = new QGridLayout(Panel_MediaPlayer);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setSpacing(2);

  PageControl_MediaPlayer = new QTabWidget(Panel_MediaPlayer);
  PageControl_MediaPlayer->setObjectName("PageControl_MediaPlayer");
  // Audio CDs only where a source reads them.
  if (platform::HasMciSource(TMciDeviceType::CDAudio)) {
    // The controls of this page exist only inside this block. Code that can run without a CD
    // source therefore tests their pointers or IsAudioCDPage() first.
    TabSheet_AudioCD = new QWidget;
    TabSheet_AudioCD->setObjectName("TabSheet_AudioCD");
    auto* cd = new QGridLayout(TabSheet_AudioCD);
    cd->setContentsMargins(2, 2, 2, 2);
    ComboBox_CDROMDrive = new QComboBox(TabSheet_AudioCD);
    ComboBox_CDROMDrive->setObjectName("ComboBox_CDROMDrive");
    ComboBox_CDROMDrive->setToolTip("Available CD-ROM drives");
    cd->addWidget(ComboBox_CDROMDrive, 0, 0, 1, 6);
    MouseUpDownEdit_TrackNr = TimeEdit(TabSheet_AudioCD, "MouseUpDownEdit_TrackNr", "Number of actual track / title");
    MouseUpDownEdit_TrackNr->setText("00");
    MouseUpDownEdit_TitlePosition = TimeEdit(TabSheet_AudioCD, "MouseUpDownEdit_TitlePosition", "Position in actual title");
    MouseUpDownEdit_TitleRest = TimeEdit(TabSheet_AudioCD, "MouseUpDownEdit_TitleRest", "Remaining time of actual title");
    cd->addWidget(new QLabel("Track:"), 1, 0);
    cd->addWidget(MouseUpDownEdit_TrackNr, 1, 1);
    cd->addWidget(new QLabel("Time:"), 1, 2);
    cd->addWidget(MouseUpDownEdit_TitlePosition, 1, 3);
    cd->addWidget(new QLabel("Rem.:"), 1, 4);
    cd->addWidget(MouseUpDownEdit_TitleRest, 1, 5);
    ListBox_AudioTracks = new QListWidget(TabSheet_AudioCD);
    ListBox_AudioTracks->setObjectName("ListBox_AudioTracks");
    ListBox_AudioTracks->setToolTip("list of tracks (Number, start-position, duration)");
    cd->addWidget(ListBox_AudioTracks, 2, 0, 1, 6);
    connect(ListBox_AudioTracks, &QListWidget::itemClicked, this, [this] {
      // The row is checked against trackStarts_, the vector it indexes, so a click without a
      // current row or without a matching track does nothing.
      const int row = ListBox_AudioTracks->currentRow();
      if (row >= 0 && row < int(trackStarts_.size())) SeekTo(trackStarts_[size_t(row)]);
    });
    PageControl_MediaPlayer->addTab(TabSheet_AudioCD, "Audio-CD");
  }
  TabSheet_MediaFile = new QWidget;
  TabSheet_MediaFile->setObjectName("TabSheet_MediaFile");
  auto* file = new QHBoxLayout(TabSheet_MediaFile);
  file->setContentsMargins(2, 2, 2, 2);
  Edit_MediaFile = new QLineEdit(TabSheet_MediaFile);
  Edit_MediaFile->setObjectName("Edit_MediaFile");
  Button_BrowseMediaFile = new QPushButton("Browse...", TabSheet_MediaFile);
  Button_BrowseMediaFile->setObjectName("Button_BrowseMediaFile");
  file->addWidget(Edit_MediaFile, 1);
  file->addWidget(Button_BrowseMediaFile);
  PageControl_MediaPlayer->addTab(TabSheet_MediaFile, "Media-file");
  OpenDialog_MediaFiles = std::make_unique<TKELOpenDialog>();
  grid->addWidget(PageControl_MediaPlayer, 0, 0, 1, 10);

  auto* buttons = new QHBoxLayout;
  SpeedButton_MediaPlayer_Backward = new TRepeatButton;
  SpeedButton_MediaPlayer_Vorward = new TRepeatButton;
  Button(Panel_MediaPlayer, SpeedButton_MediaPlayer_Backward, "SpeedButton_MediaPlayer_Backward", "<<", "step backward");
  Button(Panel_MediaPlayer, SpeedButton_MediaPlayer_Vorward, "SpeedButton_MediaPlayer_Vorward", ">>", "step vorward");
  SpeedButton_MediaPlayer_TrackBack = Button(Panel_MediaPlayer, new TKELSpeedButton, "SpeedButton_MediaPlayer_TrackBack", "|<", "previous title");
  SpeedButton_MediaPlayer_TrackNext = Button(Panel_MediaPlayer, new TKELSpeedButton, "SpeedButton_MediaPlayer_TrackNext", ">|", "next title");
  SpeedButton_MediaPlayerOnOff = Button(Panel_MediaPlayer, new TKELSpeedButton, "SpeedButton_MediaPlayerOnOff", "OFF", "Switch Media-player ON or OFF");
  SpeedButton_MediaPlayerOnOff->SetGroupIndex(2);
  // The button must be able to go up again by a click, because its handler takes GetDown() as the
  // wanted state.
  SpeedButton_MediaPlayerOnOff->SetAllowAllUp(true);
  SpeedButton_MediaPlayer_Eject = Button(Panel_MediaPlayer, new TKELSpeedButton, "SpeedButton_MediaPlayer_Eject", "Eject", "Eject");
  SpeedButton_MediaPlayer_Play = Button(Panel_MediaPlayer, new TKELSpeedButton, "SpeedButton_MediaPlayer_Play", "Play", "start playback");
  SpeedButton_MediaPlayer_Pause = Button(Panel_MediaPlayer, new TKELSpeedButton, "SpeedButton_MediaPlayer_Pause", "Pause", "pause playback");
  SpeedButton_MediaPlayer_Stop = Button(Panel_MediaPlayer, new TKELSpeedButton, "SpeedButton_MediaPlayer_Stop", "Stop", "stop playback");
  for (TKELSpeedButton* b : {SpeedButton_MediaPlayer_Play, SpeedButton_MediaPlayer_Pause, SpeedButton_MediaPlayer_Stop})
    b->SetGroupIndex(1);
  // The player begins stopped, and the buttons show it before the first StatusTick. Play, Pause
  // and Stop share one group, since StatusTick presses the button of the current mode and does not
  // raise the other two.
  SpeedButton_MediaPlayer_Stop->SetDown(true);
  SpeedButton_SnycMediaPlayer = Button(Panel_MediaPlayer, new TKELSpeedButton, "SpeedButton_SnycMediaPlayer", "Sync.",
                                       "Start / Stop MediaPlayer if recording in wave-editor is started / stopped.");
  SpeedButton_SnycMediaPlayer->SetGroupIndex(3);
  SpeedButton_SnycMediaPlayer->SetAllowAllUp(true);
  for (QWidget* b : std::initializer_list<QWidget*>{
           SpeedButton_MediaPlayer_Backward, SpeedButton_MediaPlayer_Vorward, SpeedButton_MediaPlayer_TrackBack,
           SpeedButton_MediaPlayer_TrackNext, SpeedButton_MediaPlayerOnOff, SpeedButton_MediaPlayer_Eject,
           SpeedButton_MediaPlayer_Play, SpeedButton_MediaPlayer_Pause, SpeedButton_MediaPlayer_Stop,
           SpeedButton_SnycMediaPlayer})
    buttons->addWidget(b);
  Panel_TotalTracks = new QLabel("--", Panel_MediaPlayer);
  Panel_TotalTracks->setObjectName("Panel_TotalTracks");
  Panel_TotalTracks->setToolTip("Total number of tracks");
  Panel_TotalTracks->setFrameShape(QFrame::Panel);
  buttons->addWidget(Panel_TotalTracks);
  buttons->addStretch();
  grid->addLayout(buttons, 1, 0, 1, 10);
  MouseUpDownEdit_Position = TimeEdit(Panel_MediaPlayer, "MouseUpDownEdit_Position", "absolute playback position");
  MouseUpDownEdit_Rest = TimeEdit(Panel_MediaPlayer, "MouseUpDownEdit_Rest", "Remaining total playback-time");
  auto* times = new QHBoxLayout;
  times->addWidget(new QLabel("Time:"));
  times->addWidget(MouseUpDownEdit_Position);
  times->addWidget(new QLabel("Remaining:"));
  times->addWidget(MouseUpDownEdit_Rest);
  grid->addLayout(times, 2, 0, 1, 10);

  // Runs only while the player is on: SwitchPlayer starts and stops it, and Eject reads its
  // activity as the on state.
  Timer_MediaPlayer = new QTimer(this);
  Timer_MediaPlayer->setInterval(1000);
  connect(Timer_MediaPlayer, &QTimer::timeout, this, [this] { StatusTick(); });

  connect(SpeedButton_MediaPlayerOnOff, &QAbstractButton::clicked, this,
          [this] { SwitchPlayer(SpeedButton_MediaPlayerOnOff->GetDown()); });
  connect(SpeedButton_MediaPlayer_Play, &QAbstractButton::clicked, this, [this] { Play(); });
  connect(SpeedButton_MediaPlayer_Pause, &QAbstractButton::clicked, this, [this] { Pause(); });
  connect(SpeedButton_MediaPlayer_Stop, &QAbstractButton::clicked, this, [this] { Stop(); });
  connect(SpeedButton_MediaPlayer_Eject, &QAbstractButton::clicked, this, [this] { Eject(); });
  connect(SpeedButton_MediaPlayer_TrackBack, &QAbstractButton::clicked, this, [this] { StepTrack(false); });
  connect(SpeedButton_MediaPlayer_TrackNext, &QAbstractButton::clicked, this, [this] { StepTrack(true); });
  // Pressing halts playback, clicks move the position and releasing resumes. A click that comes
  // after the release still works, because SeekTo restarts a playing device by itself.
  for (TRepeatButton* b : {SpeedButton_MediaPlayer_Backward, SpeedButton_MediaPlayer_Vorward}) {
    connect(b, &QAbstractButton::pressed, this, [this] { StepPressed(); });
    connect(b, &QAbstractButton::released, this, [this] { StepReleased(); });
    connect(b, &QAbstractButton::clicked, this, [this, b] { StepClick(b == SpeedButton_MediaPlayer_Vorward); });
  }
  connect(Button_BrowseMediaFile, &QPushButton::clicked, this, [this] { BrowseMediaFile(); });
  // A typed path counts as a chosen one: Enter shows it and switches on.
  connect(Edit_MediaFile, &QLineEdit::returnPressed, this, [this] { SwitchPlayer(true); });
  // Connected after the pages were added, so building the tabs does not call PageChanged while
  // other members are still unset.
  connect(PageControl_MediaPlayer, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
  // Without a CD page the first three pointers are skipped by the null test.
  for (TMouseUpDownEdit* e : {MouseUpDownEdit_TrackNr, MouseUpDownEdit_TitlePosition, MouseUpDownEdit_TitleRest,
                              MouseUpDownEdit_Position, MouseUpDownEdit_Rest})
    if (e) e->OnExit = [this](TMouseUpDownEdit* edit) { EditExit(edit); };

  // Drives by the CD source's list; the stored choice and file.
  if (ComboBox_CDROMDrive) {
    for (const std::string& drive : platform::MciDrives()) ComboBox_CDROMDrive->addItem(QString::fromStdString(drive));
    // The stored number is an index into a list that may have become shorter. With two drives a
    // stored 2 fails the test and the preselected drive stays.
    const int stored = ReadGlobalInteger(kMediaPlayerSection, "CD-ROM_DriveNr", 0);
    if (stored >= 0 && stored < ComboBox_CDROMDrive->count()) ComboBox_CDROMDrive->setCurrentIndex(stored);
  }
  Edit_MediaFile->setText(QString::fromStdString(ReadGlobalString(kMediaPlayerSection, "MediaFile", "")));
  // PageChanged returns to this page when a change is refused, so it needs a valid value before
  // the first change.
  lastPage_ = PageControl_MediaPlayer->currentIndex();
  if (!FormMediaPlayer) FormMediaPlayer = this;
  LogMediaPlayerMessage("Creating Mediaplayer window OK");
}

TFormMediaPlayer::~TFormMediaPlayer() {
  if (FormMediaPlayer == this) FormMediaPlayer = nullptr;
  // Releases the device or file while the player object still exists.
  player_->Close();
}

// Writes the values that the constructor reads back. The drive is left out when there is no CD
// page, so a stored choice stays as it was.
void TFormMediaPlayer::SaveSettings() {
  if (ComboBox_CDROMDrive) WriteGlobalInteger(kMediaPlayerSection, "CD-ROM_DriveNr", ComboBox_CDROMDrive->currentIndex());
  WriteGlobalString(kMediaPlayerSection, "MediaFile", Edit_MediaFile->text().toStdString());
  TFormMOXToolsWindow::SaveSettings();
}

bool TFormMediaPlayer::IsAudioCDPage() const {
  return TabSheet_AudioCD && PageControl_MediaPlayer->currentWidget() == TabSheet_AudioCD;
}

// True in the modes in which a position can be read and set. An open tray (TMciMode::Open) does
// not count, nor does a device that is still busy or closed.
bool TFormMediaPlayer::ReadyMode() {
  const TMciMode mode = player_->Mode();
  return mode == TMciMode::Stopped || mode == TMciMode::Playing || mode == TMciMode::Paused;
}

// An edit with the focus is left alone, or the timer would overwrite what the user is typing. Null
// edits are skipped, and a negative time, such as a rest just past the end, shows as zero.
void TFormMediaPlayer::ShowTime(TMouseUpDownEdit* edit, int64_t ms) {
  if (edit && !edit->hasFocus()) edit->SetText(QString::fromStdString(FormatMillisecondsHMS(std::max<int64_t>(ms, 0))));
}

// Opens or closes the source and brings the controls in line. A request to switch on that opens
// nothing falls through to the off branch, so button, timer and texts agree with the player.
// switching_ makes calls that arrive during a switch return at once.
void TFormMediaPlayer::SwitchPlayer(bool on) {
  if (switching_) return;
  switching_ = true;
  if (on) {
    player_->Close();
    // Switching on again (a closed tray) reads the disc anew.
    if (ListBox_AudioTracks) ListBox_AudioTracks->clear();
    trackStarts_.clear();
    // The index is -1 when no drive was found; nothing is opened then and the player ends up off.
    if (IsAudioCDPage() && ComboBox_CDROMDrive->currentIndex() >= 0) {
      player_->DeviceType = TMciDeviceType::CDAudio;
      player_->FileName = ComboBox_CDROMDrive->currentText().toStdString();
      player_->Open();
      // With the tray open there are no tracks to read, yet the player stays on. StatusTick
      // notices the open tray and calls this method again once it is closed.
      if (player_->IsOpen() && player_->Mode() != TMciMode::Open) {
        const int32_t tracks = player_->Tracks();
        const int64_t length = player_->Length();
        for (int32_t n = 1; n <= tracks; ++n) {
          const int64_t start = player_->TrackPosition(n);
          // Track numbers start at 1, and a track ends where the next begins, the last one at the
          // disc's length. With starts 0 and 180000 and a length of 400000, the tracks last 180000
          // and 220000 ms.
          const int64_t end = n < tracks ? player_->TrackPosition(n + 1) : length;
          ListBox_AudioTracks->addItem(QString::fromStdString(std::to_string(n) + " - [ " + FormatMillisecondsHMS(start) +
                                                              "  -  " + FormatMillisecondsMinSec(end - start) + " ]"));
          trackStarts_.push_back(start);
        }
      }
    } else if (!IsAudioCDPage() && !Edit_MediaFile->text().isEmpty()) {
      player_->DeviceType = TMciDeviceType::AutoSelect;
      player_->FileName = Edit_MediaFile->text().toStdString();
      if (std::string why; !player_->Open(why)) {
        // The operator learns why the player stays off, not only the log.
        if (why.empty()) why = "it cannot be opened";
        LogMediaPlayerMessage("Cannot open " + player_->FileName + ": " + why);
        TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Cannot play " + player_->FileName + ":\r\n" + why,
                                                     "Media-Player", kCannotPlayBoxMs, MB_ICONWARNING);
      }
    }
    // The outcome is taken from the player itself, which covers a missing choice as well as a
    // failed open.
    on = player_->IsOpen();
  }
  if (on) {
    Timer_MediaPlayer->start();
    SpeedButton_MediaPlayerOnOff->setText("ON");
    // Needed when the request did not come from the button, as with Enter in the path edit or
    // after browsing.
    SpeedButton_MediaPlayerOnOff->SetDown(true);
    Panel_TotalTracks->setText(QString::asprintf("%02d", player_->Tracks()));
  } else {
    Timer_MediaPlayer->stop();
    if (ListBox_AudioTracks) ListBox_AudioTracks->clear();
    // Cleared with the list box, so CurrentTrack gives -1 and track steps do nothing while the
    // player is off.
    trackStarts_.clear();
    player_->Close();
    SpeedButton_MediaPlayerOnOff->SetDown(false);
    SpeedButton_MediaPlayerOnOff->setText("OFF");
    MouseUpDownEdit_Position->SetText("OFF");
    MouseUpDownEdit_Rest->SetText("OFF");
    Panel_TotalTracks->setText("--");
  }
  switching_ = false;
}

// Ignored unless the player is ready. The device is stopped for the seek and started again only if
// it was playing, so a paused one does not begin to sound. The closing StatusTick shows the new
// position without waiting for the timer.
void TFormMediaPlayer::SeekTo(int64_t milliseconds) {
  if (!ReadyMode()) return;
  const bool playing = player_->Mode() == TMciMode::Playing;
  player_->Stop();
  player_->Seek(milliseconds);
  if (playing) player_->Play();
  StatusTick();
}

// Searches from the last track down to the one that has begun. With starts 0 and 180000, position
// 179999 gives 0 and 180000 gives 1. A position before the first start still counts as track 0.
int32_t TFormMediaPlayer::CurrentTrack(int64_t position) const {
  int32_t track = int32_t(trackStarts_.size()) - 1;
  while (track > 0 && position < trackStarts_[size_t(track)]) --track;
  return track;  // 0-based; -1 without tracks
}

void TFormMediaPlayer::StepTrack(bool next) {
  // Without tracks (a media file, a data disc) there is nothing to step to.
  if (!ReadyMode() || trackStarts_.empty()) return;
  const int64_t position = player_->Position();
  const int32_t track = CurrentTrack(position);
  if (next) {
    // On the last track there is no next one, and the position stays.
    if (track + 1 < int32_t(trackStarts_.size())) SeekTo(trackStarts_[size_t(track + 1)]);
  } else if (track == 0 || position - trackStarts_[size_t(track)] >= kRestartTrackMs) {
    SeekTo(trackStarts_[size_t(track)]);
  } else {
    SeekTo(trackStarts_[size_t(track - 1)]);
  }
}

// Shows the state of the player; called by the timer and after a seek. It also notices that a tray
// has been closed, by remembering in trayWasOpen_ that an earlier call found it open.
void TFormMediaPlayer::StatusTick() {
  if (ReadyMode()) {
    const TMciMode mode = player_->Mode();
    (mode == TMciMode::Playing  ? SpeedButton_MediaPlayer_Play
     : mode == TMciMode::Paused ? SpeedButton_MediaPlayer_Pause
                                : SpeedButton_MediaPlayer_Stop)
        ->SetDown(true);
    const int64_t length = player_->Length();
    int64_t position = player_->Position();
    ShowTime(MouseUpDownEdit_Rest, length - position);
    ShowTime(MouseUpDownEdit_Position, position);
    if (IsAudioCDPage()) {
      // The disc may be another one, so it is opened again and its tracks are read anew. The flag
      // is cleared first, so that this happens once for each closing.
      if (trayWasOpen_) {
        trayWasOpen_ = false;
        SwitchPlayer(true);
        // Opening the disc again may have changed the position, and the track is worked out from
        // it below.
        position = player_->Position();
      }
      // Looked up after the possible reopening, because that replaces trackStarts_.
      const int32_t track = CurrentTrack(position);
      if (track >= 0) {
        if (!MouseUpDownEdit_TrackNr->hasFocus())
          MouseUpDownEdit_TrackNr->SetText(QString::asprintf("%02d", track + 1));
        // Selecting the row from code does not emit itemClicked, so following the playback causes
        // no seek.
        ListBox_AudioTracks->setCurrentRow(track);
        const int64_t end = track + 1 < int32_t(trackStarts_.size()) ? trackStarts_[size_t(track + 1)] : length;
        ShowTime(MouseUpDownEdit_TitlePosition, position - trackStarts_[size_t(track)]);
        ShowTime(MouseUpDownEdit_TitleRest, end - position);
      }
    }
  } else if (player_->Mode() == TMciMode::Open) {
    MouseUpDownEdit_Position->SetText("MEDIA");
    MouseUpDownEdit_Rest->SetText("OPEN");
    // Kept until the device is ready again on the Audio-CD page.
    trayWasOpen_ = true;
  } else {
    MouseUpDownEdit_Position->SetText("NOT");
    MouseUpDownEdit_Rest->SetText("READY");
  }
}

void TFormMediaPlayer::Play() {
  // The program's own sound player is stopped first if it is busy. The manager may not exist,
  // hence the null test.
  if (TGlobalMediaManager* engine = GlobalMediaManager.load()) engine->StopIfSoundPlayerBusy(-1);
  const TMciMode mode = player_->Mode();
  if (mode == TMciMode::Stopped || mode == TMciMode::Paused) player_->Play();
  // Asked from the player rather than assumed, since starting may have failed. StepReleased uses
  // this flag to decide whether to resume.
  wasPlaying_ = player_->Mode() == TMciMode::Playing;
}

void TFormMediaPlayer::Pause() {
  if (TGlobalMediaManager* engine = GlobalMediaManager.load()) engine->StopIfSoundPlayerBusy(-1);
  const TMciMode mode = player_->Mode();
  if (mode == TMciMode::Stopped || mode == TMciMode::Playing) player_->Pause();
  // Cleared so that releasing a step button does not start a player that was paused in the
  // meantime; Stop does the same.
  wasPlaying_ = false;
}

void TFormMediaPlayer::Stop() {
  const TMciMode mode = player_->Mode();
  if (mode == TMciMode::Playing || mode == TMciMode::Paused) player_->Stop();
  wasPlaying_ = false;
}

// Works as a toggle for the tray: an open one is closed, otherwise the medium is ejected. Playback
// or pause is ended first, and the mode is then read again for the choice. Does nothing while the
// player is switched off.
void TFormMediaPlayer::Eject() {
  if (!Timer_MediaPlayer->isActive() || !player_->IsOpen()) return;
  if (ReadyMode()) player_->Stop();
  if (player_->Mode() == TMciMode::Open)
    player_->CloseDoor();
  else
    player_->Eject();
}

// Playback is halted for the whole press, so the SeekTo of a repeated click finds a stopped device
// and does not start it between steps. The count restarts so that every press begins with the
// short step.
void TFormMediaPlayer::StepPressed() {
  wasPlaying_ = player_->Mode() == TMciMode::Playing;
  if (wasPlaying_) player_->Stop();
  clicks_ = 0;
}

void TFormMediaPlayer::StepClick(bool forward) {
  ++clicks_;
  // The count is raised before the test, so click 21 is the first long one: 25 clicks move by 20 x
  // 1000 + 5 x 2000 = 30000 ms.
  const int64_t step = clicks_ > kFastStepClicks ? kFastStepMs : kStepMs;
  SeekTo(player_->Position() + (forward ? step : -step));
}

void TFormMediaPlayer::StepReleased() {
  if (wasPlaying_) player_->Play();
}

bool TFormMediaPlayer::SyncDown() const { return SpeedButton_SnycMediaPlayer->GetDown(); }

bool TFormMediaPlayer::IsPlaying() { return player_->Mode() == TMciMode::Playing; }

// Turns an edited time or track number into an absolute position. With a track from 180000 to
// 400000, which is also the total length, 10 seconds entered as title position seek to 190000, as
// title rest or total rest to 390000, and as absolute position to 10000. Text that cannot be
// parsed causes no seek.
void TFormMediaPlayer::EditExit(TMouseUpDownEdit* edit) {
  if (!edit->IsChanged()) return;
  int64_t ms = 0;
  const std::string text = edit->text().toStdString();
  const int64_t length = player_->Length();
  const int32_t track = CurrentTrack(player_->Position());
  // Without tracks, as with a media file, the limits are 0 and the total length.
  const int64_t trackStart = track >= 0 ? trackStarts_[size_t(track)] : 0;
  const int64_t trackEnd = track >= 0 && track + 1 < int32_t(trackStarts_.size()) ? trackStarts_[size_t(track + 1)] : length;
  if (edit == MouseUpDownEdit_TrackNr) {
    if (!trackStarts_.empty()) {
      // Text that is no number reads as 0 and becomes track 1; 99 on a disc of 12 tracks becomes
      // 12. The test for an empty list above is needed because the upper limit must not fall below
      // 1.
      const int n = std::clamp(edit->text().toInt(), 1, int(trackStarts_.size()));
      SeekTo(trackStarts_[size_t(n - 1)]);
    }
  } else if (ParseTimeText(ms, text, false)) {
    if (edit == MouseUpDownEdit_TitlePosition) SeekTo(trackStart + ms);
    else if (edit == MouseUpDownEdit_TitleRest) SeekTo(trackEnd - ms);
    else if (edit == MouseUpDownEdit_Position) SeekTo(ms);
    else if (edit == MouseUpDownEdit_Rest) SeekTo(length - ms);
  }
  // ShowTime skips a focused edit, so the focus is dropped to let the running time appear again.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
}

// Cancelling the dialog leaves path and player as they were. A chosen file is opened at once, even
// when the player was off.
void TFormMediaPlayer::BrowseMediaFile() {
  OpenDialog_MediaFiles->SetFileName(Edit_MediaFile->text().toStdString());
  if (!OpenDialog_MediaFiles->Execute()) return;
  Edit_MediaFile->setText(QString::fromStdString(OpenDialog_MediaFiles->GetFileName()));
  SwitchPlayer(true);
}

void TFormMediaPlayer::PageChanged() {
  // No source change while the device plays.
  if (player_->Mode() == TMciMode::Playing) {
    // Signals are held back while the old page is restored, or setCurrentIndex would call
    // PageChanged again from within itself.
    const QSignalBlocker hold(PageControl_MediaPlayer);
    PageControl_MediaPlayer->setCurrentIndex(lastPage_);
    return;
  }
  lastPage_ = PageControl_MediaPlayer->currentIndex();
  // SwitchPlayer chooses the source by the current page, so a player that is on is closed and
  // opened again for the new page. If that page has nothing to open, it ends up off.
  if (SpeedButton_MediaPlayerOnOff->GetDown()) {
    SwitchPlayer(false);
    SwitchPlayer(true);
  }
}

bool TFormMediaPlayer::FormMouseWheel(QObject*, Qt::KeyboardModifiers shift, int wheelDelta, QPoint) {
  // Returning false leaves the wheel unhandled here, so a control that has the keys, such as an
  // edit, can make use of it.
  if (ActiveControlTakesKeys()) return false;
  return ScrollBoxByWheel(ScrollBox_Contents->verticalScrollBar(), ScrollBox_Contents->horizontalScrollBar(),
                          shift.testFlag(Qt::ShiftModifier), wheelDelta, 3);
}

// Must run before a media player window is built: a CD source registered later would not add the
// Audio-CD page to an existing window.
void InitUnit_Form_MediaPlayer() {
  platform::RegisterCDAudioMciSource();
  RegisterMediaFileMciSource();
}
void FinalizeUnit_Form_MediaPlayer() {}
