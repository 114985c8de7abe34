#pragma once
// The "Audio / Video export..." dialog: technique, file, area, video size, frame rate,
// source format, encoders, muxer and file sink, Windows Media formats and the audio block,
// and the run's progress. Modeless, at most one; its settings are kept in
// "AVI_Trackbouncing". "GO..." runs the export on this thread; while it runs, "BREAK",
// closing and Escape ask for the break.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "export/KEL_ExportDialogSettings.h"
#include "export/KEL_ExportFilterLists.h"
#include "export/KEL_ExportFrameConverter.h"
#include "export/KEL_ExportRun.h"
#include "ui/Form_StandardDLG.h"

class QCheckBox;
class QFormLayout;
class QSpinBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class TWaveMixer;

// The choosers of "AVI (1.0)": one choice of a list (and, for video, key frames, quality
// and data rate), with the stored choice preselected.
class TExportCodecChooser : public QDialog {
  Q_OBJECT

 public:
  TExportCodecChooser(QWidget* parent, const QString& title);
  void Finish();
  QSpinBox* Spin(const char* label, int min, int max, int value);
  QComboBox* List = nullptr;
  QSpinBox *KeyFrames = nullptr, *Quality = nullptr, *Rate = nullptr;

 private:
  QFormLayout* layout_;
};
std::unique_ptr<TExportCodecChooser> NewVideoCodecChooser(QWidget* parent, const TKEL_AVICompressOptions& options);
std::unique_ptr<TExportCodecChooser> NewAudioCodecChooser(QWidget* parent, int32_t sampleRate,
                                                          const std::string& presetName);

class TForm_TrackbounceToAVI_DLG : public TForm_StandardDLG, public IKEL_ExportRunHost {
  Q_OBJECT

 public:
  explicit TForm_TrackbounceToAVI_DLG(TWaveMixer* mixer, QWidget* parent = nullptr);
  ~TForm_TrackbounceToAVI_DLG() override;

  void InitializeForm();
  void Button_OKClick();
  void Button_CANCELClick();
  void Button_Teqnique_Click(TKEL_ExportTechnique technique);
  TKEL_ExportTechnique Technique() const;
  void AssignVideoSize(QObject* sender);
  void TakeAreaFromTimeline();
  void CheckBox_IncludeExcludeVideoAudioClick();
  void ApplyTechniqueFileExtension();
  void EnableSettingControls(bool enabled);
  // The frame-rate edit taken (not a number: the current rate).
  void FramerateChanged();
  // What the dialog holds, for the run and for the settings file.
  TKEL_ExportRunSettings RunSettings() const;
  void StoreSettings();
  TKEL_ExportRun& Run() { return *run_; }
  double FramesPerSecond() const { return fps_; }
  int32_t VideoWidth() const { return width_; }
  int32_t VideoHeight() const { return height_; }
  TKEL_ExportDialogSettings& Settings() { return settings_; }

  // ---- Controls ----
  QLineEdit* Edit_AVI_Filename = nullptr;
  QPushButton* Button_Browse_AVI_Filename = nullptr;
  QPushButton* Button_Teqnique_DS_AVI = nullptr;
  QPushButton* Button_Teqnique_DS_MPG = nullptr;
  QPushButton* Button_Teqnique_DS_WMV = nullptr;
  QPushButton* Button_Teqnique_VfW = nullptr;
  QPushButton* Button_Teqnique_DS_MP3 = nullptr;
  QPushButton* Button_Teqnique_DS_WAV = nullptr;
  QPushButton* Button_Teqnique_DS_WMA = nullptr;
  QLineEdit* MouseUpDownEdit_Area_From = nullptr;
  QLineEdit* MouseUpDownEdit_Area_To = nullptr;
  QLineEdit* MouseUpDownEdit_Area_Length = nullptr;
  QCheckBox* CheckBox_RestoreAreaAfterwards = nullptr;
  QCheckBox* CheckBox_IncludeVideo = nullptr;
  QCheckBox* CheckBox_IncludeAudio = nullptr;
  QComboBox* ComboBox_VideoSize = nullptr;
  QCheckBox* CheckBox_AlignVideoSize = nullptr;
  QComboBox* ComboBox_SizeAlignValue = nullptr;
  QPushButton* Button_ActivateSize = nullptr;
  QLineEdit* MouseUpDownEdit_Framerate = nullptr;
  QComboBox* ComboBox_Video_FPS_Presets = nullptr;
  QComboBox* ComboBox_SourceFormat = nullptr;
  QCheckBox* CheckBox_Preview = nullptr;
  QCheckBox* CheckBox_StretchToExtents = nullptr;
  QComboBox* ComboBox_DS_VideoCodec = nullptr;
  QComboBox* ComboBox_DS_AudioCodec = nullptr;
  QPushButton* Button_VideoCodecProperties = nullptr;  // "C"
  QPushButton* Button_AudioCodecProperties = nullptr;
  QComboBox* ComboBox_DS_VideoStreamConfig = nullptr;
  QComboBox* ComboBox_DS_AudioStreamConfig = nullptr;
  QWidget* Panel_DS_VideoStreamConfig = nullptr;
  QWidget* Panel_DS_AudioStreamConfig = nullptr;
  QWidget* Panel_AMVideoCompression = nullptr;
  QLineEdit* MouseUpDownEdit_AMVideoCompression_Quality = nullptr;
  QLineEdit* MouseUpDownEdit_AMVideoCompression_KeyframeInterval = nullptr;
  QPushButton* Button_DefaultQuality = nullptr;  // "D"
  QPushButton* Button_DefaultKeyframeInterval = nullptr;
  QComboBox* ComboBox_ASF_Video_Codec = nullptr;
  QLineEdit* MouseUpDownEdit_ASF_Video_Bitrate = nullptr;
  QLineEdit* MouseUpDownEdit_ASF_Video_Quality = nullptr;
  QComboBox* ComboBox_ASF_Audio_Codec = nullptr;
  QLineEdit* MouseUpDownEdit_AudioBufferSize = nullptr;
  QComboBox* ComboBox_AudioBufferSize_Presets = nullptr;
  QCheckBox* CheckBox_EnableLastBitEncoding = nullptr;
  QGroupBox* Group_MuxerAndFileSink = nullptr;
  QComboBox* ComboBox_MuxerList = nullptr;
  QComboBox* ComboBox_FileSinkFilterlist = nullptr;
  QWidget* Panel_VideoSettings = nullptr;
  QWidget* Panel_DS_VideoCodec = nullptr;
  QWidget* Panel_DS_AudioCodec = nullptr;
  QWidget* Panel_ASF_Video = nullptr;
  QWidget* Panel_ASF_Audio = nullptr;
  QWidget* Panel_AudioSettings = nullptr;
  QProgressBar* ProgressBar_Audio = nullptr;
  QProgressBar* ProgressBar_Video = nullptr;
  QLabel* Label_Audio_Infos = nullptr;
  QLabel* Label_Video_Infos = nullptr;
  QLabel* Label_CurrentAction = nullptr;
  QLabel* Label_EscapeInfo = nullptr;
  QTimer* Timer_EnableControls = nullptr;

  // ---- IKEL_ExportRunHost ----
  void SetFrameExactMode(bool on) override;
  void SetPresentEnabled(bool on) override;
  void SetRenderLoopIdleWait(bool on) override;
  int64_t RenderedFrameCount() override;
  int64_t RenderedFrameTime() override;
  bool WaitForRenderedFrame(uint32_t ms) override;
  void ResetFrameDoneEvent() override;
  void TriggerNextFrame() override;
  bool RendererInitializing() override;
  void RendererIdleAction(uint32_t nowMs) override;
  void GetFrameSize(int32_t& width, int32_t& height) override;
  bool CaptureFrame(uint32_t format, std::vector<uint8_t>& bits, int32_t& pitch) override;
  void SetScreenEnabled(bool on) override;
  void SetPlayStatus(uint8_t state) override;
  void RestorePlayStatus() override;
  void SetShowPosition(int64_t position) override;
  void SetAudioOutputEnabled(bool on) override;
  void SetScreenSaverInhibited(bool on) override;
  void ProcessMessagesAndIdle() override;
  void SetStatusText(const std::string& text) override;
  void AppendStatusText(const std::string& text) override;
  void ShowCurrentAction(const std::string& text) override;
  void ShowInfo(int32_t kind, const std::string& text) override;
  void ShowProgress(int32_t kind, int32_t value) override;
  void HighlightInfoLabel(int32_t kind) override;
  void ShowCancelCaption(const std::string& text) override;
  void ShowBlockLength(int32_t ms) override;
  void UpdateTimeDisplay() override;
  void SetStatusBarText(const std::string& text) override;
  bool ChooseVideoCompression(TKEL_AVICompressOptions& options) override;
  bool ChooseAudioFormat(const TKEL_WaveFormatEx& source, TKEL_WaveFormatEx& chosen) override;

  // The choosers of "AVI (1.0)" while open (screenshots and tests answer them).
  QDialog* OpenChooser = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;

 private:
  void FillCombo(QComboBox* combo, const TKEL_ExportList& list, int32_t index);
  int32_t SelectedObject(QComboBox* combo) const;
  void RememberEncoders();
  // The encoder's output capabilities, the technique's remembered one selected; the panel
  // shows only when there are any.
  void UpdateStreamConfigList(bool audio);
  // MPG: a muxer with several inputs, or a file sink with several pins, takes the streams
  // as they are: the encoder choices (and for the file sink the muxer list) are disabled.
  void MuxerOrFileSinkChanged();
  // The quality and key-frame edits, for a video encoder with compression settings only.
  void UpdateVideoCompressionPanel();
  void RememberStreamConfigs();
  int32_t* RememberedStreamConfig(bool audio);

  TWaveMixer* mixer_;
  std::unique_ptr<TKEL_ExportRun> run_;
  TKEL_ExportDialogSettings settings_;
  TKEL_ExportFrameConverter converter_;
  std::vector<uint8_t> drawn_;
  bool initializing_ = false, sizing_ = false;
  // The operator's "Include video": the box shows it where the technique has video and
  // stays unticked where not.
  bool videoIncluded_ = true;
  int64_t areaFrom_ = -1, areaTo_ = -1;
  int64_t savedAreaStart_ = 0, savedAreaStop_ = 0;
  double fps_ = 30;
  int32_t width_ = 640, height_ = 480;
  bool savedKeepAspect_ = false, savedScreenEnabled_ = false, savedStretch_ = false;
  std::string status_;
};

// The controller: one per process, it knows the open form.
class TTrackbounceToAVIDialog {
 public:
  // False when the form is already open; else creates and shows it and returns true.
  bool Execute();
  TForm_TrackbounceToAVI_DLG* Form = nullptr;
};

extern TTrackbounceToAVIDialog* TrackbounceToAVIDialog;
void InitUnit_TrackbounceToAVI_DLG();
void FinalizeUnit_TrackbounceToAVI_DLG();
