#pragma once
// The tool window "Media-Player": plays an audio CD or one media file beside the show
// through the media control player and shows positions and track times. Its "Sync."
// button lets the wave editor start and stop it with a recording. User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/MciPlayer.h"
#include "ui/Form_MOX_ToolsWindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTimer;
class TKELOpenDialog;
class TKELSpeedButton;
class TMouseUpDownEdit;
class TRepeatButton;

class TFormMediaPlayer : public TFormMOXToolsWindow {
  Q_OBJECT

 public:
  static constexpr int32_t kTag = 500;
  explicit TFormMediaPlayer(QWidget* parent = nullptr);
  ~TFormMediaPlayer() override;

  void SaveSettings() override;
  bool FormMouseWheel(QObject* sender, Qt::KeyboardModifiers shift, int wheelDelta, QPoint mousePos) override;
  bool HasMouseWheelHandler() const override { return true; }

  void SwitchPlayer(bool on);
  void SeekTo(int64_t milliseconds);
  void StepTrack(bool next);
  // One tick of the status timer (tests call it directly).
  void StatusTick();
  // The transport buttons' actions.
  void Play();
  void Pause();
  void Stop();
  void Eject();
  // The step buttons: pressed, one click, released.
  void StepPressed();
  void StepClick(bool forward);
  void StepReleased();
  bool SyncDown() const;
  bool IsPlaying();
  platform::TMciPlayer& MediaPlayer() { return *player_; }
  bool IsAudioCDPage() const;

  QScrollArea* ScrollBox_Contents = nullptr;
  QWidget* Panel_MediaPlayer = nullptr;
  QTabWidget* PageControl_MediaPlayer = nullptr;
  QWidget* TabSheet_AudioCD = nullptr;  // only with a CD source
  QWidget* TabSheet_MediaFile = nullptr;
  QComboBox* ComboBox_CDROMDrive = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_TrackNr = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_TitlePosition = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_TitleRest = nullptr;
  QListWidget* ListBox_AudioTracks = nullptr;
  QLineEdit* Edit_MediaFile = nullptr;
  QPushButton* Button_BrowseMediaFile = nullptr;
  std::unique_ptr<TKELOpenDialog> OpenDialog_MediaFiles;
  TRepeatButton* SpeedButton_MediaPlayer_Backward = nullptr;
  TRepeatButton* SpeedButton_MediaPlayer_Vorward = nullptr;
  TKELSpeedButton* SpeedButton_MediaPlayer_TrackBack = nullptr;
  TKELSpeedButton* SpeedButton_MediaPlayer_TrackNext = nullptr;
  TKELSpeedButton* SpeedButton_MediaPlayerOnOff = nullptr;
  TKELSpeedButton* SpeedButton_MediaPlayer_Eject = nullptr;
  TKELSpeedButton* SpeedButton_MediaPlayer_Play = nullptr;
  TKELSpeedButton* SpeedButton_MediaPlayer_Pause = nullptr;
  TKELSpeedButton* SpeedButton_MediaPlayer_Stop = nullptr;
  TKELSpeedButton* SpeedButton_SnycMediaPlayer = nullptr;
  QLabel* Panel_TotalTracks = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_Position = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_Rest = nullptr;
  QTimer* Timer_MediaPlayer = nullptr;

 private:
  bool ReadyMode();
  int32_t CurrentTrack(int64_t position) const;
  void EditExit(TMouseUpDownEdit* edit);
  void BrowseMediaFile();
  void PageChanged();
  void ShowTime(TMouseUpDownEdit* edit, int64_t ms);

  std::unique_ptr<platform::TMciPlayer> player_;
  bool switching_ = false;
  std::vector<int64_t> trackStarts_;
  bool trayWasOpen_ = false;
  bool wasPlaying_ = false;
  int32_t clicks_ = 0;
  int lastPage_ = 0;
};

extern TFormMediaPlayer* FormMediaPlayer;
void LogMediaPlayerMessage(const std::string& text);
void InitUnit_Form_MediaPlayer();
void FinalizeUnit_Form_MediaPlayer();
